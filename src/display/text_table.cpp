/*
 * Builds the value grid and the tab-separated text table of a view buffer's frames, and writes
 * that table to a GBK file or to a string with a size limit. Both read a frame's words through
 * bufferFrame and wordAt. Analog words are shown by GridValueMode: hex or raw, direct volts, or
 * engineering values from ChannelValue with the frame's ambient temperature. A binary channel
 * shows one bit of its word. writeTextTable hands its text to a sink in pieces; exportTextTable
 * converts and writes each piece with progress and cancel, and textTableWithin gathers pieces up
 * to a byte limit. moveGridRow edits the row order the grid uses.
 */
#include "display/text_table.h"

#include <algorithm>
#include <cmath>

#include "base/gbk.h"
#include "base/numbers.h"
#include "base/output_file.h"
#include "display/scales.h"
#include "recording/channel_value.h"

namespace movanta::display {

namespace {

// Keeps the decimal count handed to formatFixed within 0 … 18.
int decimalsOf(const config::AnalogChannel& ch) { return std::clamp(ch.ChnDigiPoint, 0, 18); }

// A linear map with VZero at 0 V and VMax at 5 V, e.g. VZero 2048 and VMax 4096 put word 3072 at
// 2.5 V. A zero span is treated as 1 so the division stays defined.
double voltsOf(const config::CardSettings& card, double word) {
    const double z0 = card.VZero;
    double span = static_cast<double>(card.VMax) - z0;
    if (span == 0.0) span = 1.0;
    return (word - z0) / span * 5.0;
}

/// Milliseconds of view frame q from the trigger point.
double frameMs(const ViewBuffer& buf, int64_t q) {
    // The view frame is first taken back through the tail compression to a source sample, then
    // measured from the trigger, e.g. source 750 with trigger 500 at 1000 Hz gives 250 ms.
    const double src = sourceIndex(q, buf.tailStartFrame(), buf.compressionRatio);
    return (src - buf.triggerFrame()) * 1000.0 / buf.sampleRate;
}

/// The ambient temperature at one buffer frame (the reference channel's
/// value when the settings name one).
double ambientAt(const config::Configuration& cfg, const ViewBuffer& buf,
                 const recording::ConversionParams& p, int64_t bufferFrame) {
    // A frame whose words would run past the buffer falls back to the configured EnvTemp.
    const auto at = static_cast<std::size_t>(bufferFrame) * static_cast<std::size_t>(buf.stride);
    if (at + static_cast<std::size_t>(buf.stride) > buf.words.size())
        return cfg.channels.EnvTemp;
    return recording::ambientTemperature(cfg.channels, p,
                                         buf.words.subspan(at, static_cast<std::size_t>(buf.stride)));
}

uint16_t wordAt(const ViewBuffer& buf, int64_t bufferFrame, int32_t word) {
    // A word outside the stride or a frame outside the buffer reads as 0.
    if (word < 0 || word >= buf.stride) return 0;
    const auto at = static_cast<std::size_t>(bufferFrame) * static_cast<std::size_t>(buf.stride) +
                    static_cast<std::size_t>(word);
    return at < buf.words.size() ? buf.words[at] : 0;
}

/// What a trace reads: its word (and bit for a binary channel) and the
/// channel whose name, unit and coefficients describe it.
struct TraceSource {
    bool binary = false;
    int32_t word = 0;
    int32_t bit = 0;
    const config::AnalogChannel* analog = nullptr;
    const config::SwitchChannel* sw = nullptr;
};

// Trace numbers below the analog count are analog words; the rest are switches, e.g. n 6 with 4
// analog channels is switch 2, its word and bit taken from the channel model.
TraceSource traceSource(const config::Configuration& cfg, int32_t n, bool oscilloscope) {
    const config::ChannelModel& m = cfg.channels;
    const int32_t analog = std::clamp(m.Analog_Num, 0, config::kMaxAnalog);
    TraceSource t;
    if (n < analog) {
        t.word = n;
        int32_t described = n;
        // The oscilloscope names a trace after the channel the channel order
        // lists at its number.
        if (oscilloscope) described = std::clamp(m.channelOrder[std::clamp(n, 0, config::kMaxAnalog - 1)], 0, analog - 1);
        // In oscilloscope mode the word stays n and only the describing channel comes from
        // channelOrder, limited to the analog range.
        t.analog = &m.analog[std::clamp(described, 0, config::kMaxAnalog - 1)];
        return t;
    }
    const int32_t b = std::clamp(n - analog, 0, config::kMaxSwitch - 1);
    t.binary = true;
    t.word = m.switchWord(b);
    t.bit = config::ChannelModel::switchBit(b);
    t.sw = &m.sw[b];
    return t;
}

std::string traceName(const TraceSource& t) { return t.binary ? t.sw->SWName : t.analog->ChnName; }

// Each cell starts with its own tab so it can be appended after the previous one; only engineering
// mode uses the channel's unit.
std::string unitCell(const TraceSource& t, GridValueMode mode) {
    if (t.binary) return "\t[开关量]";
    if (mode == GridValueMode::Hex) return "\t[原始值]";
    if (mode == GridValueMode::Direct) return "\t[直接AD]V";
    return "\t" + t.analog->ChnUnits;
}

}  // namespace

// ---------------------------------------------------------------- grid

GridLayout gridLayout(int32_t clientWidth, int32_t defaultColumnWidth) {
    // Example: client 800 and column 80 give 10 − 2 = 8 visible columns, 11 columns in all (two
    // label columns and one order column added) and a large step of 7; narrow clients still get 4
    // visible.
    GridLayout g;
    const int32_t w = std::max(1, defaultColumnWidth);
    g.visible = std::max(4, clientWidth / w - 2);
    g.columns = g.visible + 3;
    g.largeStep = g.visible - 1;
    return g;
}

int32_t gridValueColumnWidth(int32_t clientWidth, int32_t fixedWidths, int32_t visible,
                             int32_t defaultColumnWidth, int32_t needed) {
    // The column takes its share of the free width, capped at the default, but never less than
    // `needed` or 1, e.g. (900 − 180) / 8 = 90 with default 80 gives 80, or 95 if 95 is needed.
    const int32_t fits = (clientWidth - fixedWidths) / std::max(1, visible);
    return std::max({1, needed, std::min(defaultColumnWidth, fits)});
}

// Any channel at or past Analog_Num counts as binary, whatever the mode.
std::string gridKindText(const config::Configuration& cfg, int32_t channel, GridValueMode mode) {
    if (channel >= cfg.channels.Analog_Num) return "开关量";
    if (mode == GridValueMode::Direct) return "直接AD";
    if (mode == GridValueMode::Hex) return "Hex";
    return cfg.channels.analog[std::clamp(channel, 0, config::kMaxAnalog - 1)].ChnUnits;
}

std::string gridAnalogCell(const config::Configuration& cfg, const config::AnalogChannel& ch,
                           uint16_t word, GridValueMode mode, double sampleRate, double ambient) {
    switch (mode) {
    case GridValueMode::Hex:
        return base::formatHex(word, 4);
    case GridValueMode::Direct:
        // ChnIDDC 2 or 3 shows the raw decimal word and 9 an empty cell; other channels get volts
        // with 5 decimals above 12 ADC bits, else 4.
        if (ch.ChnIDDC == 2 || ch.ChnIDDC == 3) return std::to_string(word);
        if (ch.ChnIDDC == 9) return {};
        return base::formatFixed(voltsOf(cfg.card, word), cfg.card.ADBit > 12 ? 5 : 4);
    case GridValueMode::Engineering:
        break;
    }
    const auto p = recording::conversionParams(cfg.card, sampleRate);
    return base::formatFixed(recording::ChannelValue(ch, word, p, ambient), decimalsOf(ch));
}

std::string gridTimeText(const ViewBuffer& buf, int64_t q) {
    // With a compressed tail the time is fixed to 4 decimals; otherwise it has 7 significant
    // digits.
    const double ms = frameMs(buf, q);
    return buf.hasCompressedTail ? base::formatFixed(ms, 4) : base::formatGeneral(ms, 7);
}

int32_t gridStartFor(int32_t position, int32_t frames, int32_t visible) {
    // Keeps the last page full, e.g. 100 frames, 8 visible and position 95 give 92; fewer frames
    // than visible give 0.
    return std::max(0, std::min(position, frames - visible));
}

// Rows 0 and 1 are headers and row 2 + r holds the channel shown at display row r. Column 0 has
// the name, 1 the unit, 2 … n + 1 one frame each and n + 2 the row number. Names and units are
// filled even without a valid view.
GridContents fillGrid(const GridInput& in) {
    GridContents g;
    const int32_t n = std::max(1, in.visible);
    g.columns = n + 3;
    const config::Configuration& cfg = *in.config;
    const config::ChannelModel& m = cfg.channels;
    const int32_t analog = std::clamp(m.Analog_Num, 0, config::kMaxAnalog);
    const int32_t binary = std::clamp(m.SW_Num, 0, config::kMaxSwitch);
    const int32_t count = analog + binary;
    g.rows.assign(static_cast<std::size_t>(2 + count),
                  std::vector<std::string>(static_cast<std::size_t>(g.columns)));
    const int32_t orderCol = n + 2;
    g.rows[0][0] = "  \\时间";
    g.rows[0][1] = "(ms)";
    g.rows[1][0] = "通道";
    g.rows[1][1] = "单位\\点";
    g.rows[0][orderCol] = "显示顺序";
    g.rows[1][orderCol] = "(行)";

    config::GridOrder order = in.order;
    // The order is normalised for `count` entries before its values are used as row indexes.
    config::normaliseGridOrder(order, count);
    // Entry k of the display order: analog channels in line order, then the
    // binary channels.
    const ChannelTables* tables = in.view ? &in.view->tables() : nullptr;
    // The view's own channel order is used where it has an entry; otherwise the model's.
    auto analogAt = [&](int32_t k) {
        if (tables && k < static_cast<int32_t>(tables->channelOrder.size()))
            return std::clamp(tables->channelOrder[k], 0, analog - 1);
        return std::clamp(m.channelOrder[k], 0, analog - 1);
    };
    std::vector<int32_t> channelOfRow(static_cast<std::size_t>(count));
    for (int32_t k = 0; k < count; ++k) {
        // A binary entry keeps k, which is already the analog count plus its switch index, as
        // later lines expect.
        const int32_t channel = k < analog ? analogAt(k) : k;
        const int32_t row = 2 + order[k];
        channelOfRow[order[k]] = channel;
        auto& cells = g.rows[row];
        cells[0] = channel < analog ? m.analog[channel].ChnName : m.sw[channel - analog].SWName;
        cells[1] = gridKindText(cfg, channel, in.mode);
        cells[orderCol] = std::to_string(order[k]);
    }

    if (!in.view || !in.view->valid()) return g;
    const ViewBuffer& buf = in.view->buffer();
    const int32_t frames = buf.frames;
    const auto params = recording::conversionParams(cfg.card, buf.sampleRate);
    for (int32_t i = 1; i <= std::min(n, frames); ++i) {
        // Frame numbers are 1-based and wrap past the end, e.g. 100 frames, gridStart 97 and
        // column i 5 give r 102, then 2.
        int64_t r = static_cast<int64_t>(i) + in.gridStart;
        if (r > frames) r -= frames;
        const int64_t q = r - 1;
        const int64_t f = buf.bufferFrame(q);
        const std::size_t col = static_cast<std::size_t>(i + 1);
        g.rows[1][col] = std::to_string(r);
        g.rows[0][col] = gridTimeText(buf, q);
        const double ambient = ambientAt(cfg, buf, params, f);
        for (int32_t row = 0; row < count; ++row) {
            const int32_t channel = channelOfRow[row];
            std::string& cell = g.rows[2 + row][col];
            if (channel < analog) {
                cell = gridAnalogCell(cfg, m.analog[channel], wordAt(buf, f, channel), in.mode,
                                      buf.sampleRate, ambient);
            } else {
                const int32_t b = channel - analog;
                const uint16_t w = wordAt(buf, f, m.switchWord(b));
                // The channel's bit of its shared word gives "1" or "0".
                cell = (w >> config::ChannelModel::switchBit(b)) & 1 ? "1" : "0";
            }
        }
    }
    return g;
}

// Moves display row r0 to r1 and shifts the rows between by one. Example: [0,1,2,3] with r0 3 and
// r1 1 gives [0,2,3,1]. r1 is limited into range; an r0 out of range, equal to r1 or shown by no
// entry returns false with the order unchanged.
bool moveGridRow(config::GridOrder& order, int32_t count, int32_t r0, int32_t r1) {
    count = std::clamp(count, 0, static_cast<int32_t>(order.size()));
    if (count == 0) return false;
    r1 = std::clamp(r1, 0, count - 1);
    if (r0 < 0 || r0 >= count || r1 == r0) return false;
    int32_t moving = -1;
    for (int32_t k = 0; k < count; ++k)
        if (order[k] == r0) moving = k;
    if (moving < 0) return false;
    for (int32_t k = 0; k < count; ++k) {
        const int32_t r = order[k];
        if (r1 < r0 && r >= r1 && r < r0) order[k] = static_cast<uint16_t>(r + 1);
        if (r1 > r0 && r > r0 && r <= r1) order[k] = static_cast<uint16_t>(r - 1);
    }
    order[moving] = static_cast<uint16_t>(r1);
    return true;
}

// The text goes to base::intOr with 0 as its second argument.
int32_t typedGridRow(std::string_view text) { return base::intOr(text, 0); }

// ---------------------------------------------------------------- text table

std::string textFileHead(const std::string& description) { return description + "\r\r\n"; }

// Lines are the frames from xStart, at most displayWidth, at 16 bytes plus 10 per trace, e.g. 1000
// lines and 4 traces give 56 000.
uint64_t estimatedTableBytes(const TextTableInput& in) {
    if (!in.buffer) return 0;
    const int64_t lines = std::max(0, std::min(in.displayWidth, in.buffer->frames - in.xStart));
    return static_cast<uint64_t>(lines) * (16 + 10 * in.traces.size());
}

// A header line of names, a line of units, then one line per frame holding its time with 2
// decimals, its 1-based frame number and a cell per trace. Each line starts with CR LF, so the
// text ends without one. A sink that returns false stops the table and makes it return false.
bool writeTextTable(const TextTableInput& in, const TextSink& sink) {
    const config::Configuration& cfg = *in.config;
    const ViewBuffer& buf = *in.buffer;
    std::vector<TraceSource> traces;
    for (const int32_t n : in.traces) traces.push_back(traceSource(cfg, n, in.oscilloscope));

    std::string text = "时间\t通道名：";
    for (const auto& t : traces) text += "\t" + traceName(t);
    text += "\r\n(ms)\t点\\单位：";
    // The oscilloscope header has one unit cell, that of the last trace.
    if (in.oscilloscope) {
        if (!traces.empty()) text += unitCell(traces.back(), in.mode);
    } else {
        for (const auto& t : traces) text += unitCell(t, in.mode);
    }
    // With no valid buffer only the two header lines are handed over.
    if (!buf.valid()) return sink(text);

    const auto params = recording::conversionParams(cfg.card, buf.sampleRate);
    const int32_t first = std::clamp(in.xStart, 0, buf.frames);
    const int32_t last = std::min<int64_t>(static_cast<int64_t>(first) + std::max(0, in.displayWidth),
                                           buf.frames);
    const int32_t chunk = std::max(1, in.chunkFrames);
    int32_t inChunk = 0;
    for (int32_t q = first; q < last; ++q) {
        const int64_t f = buf.bufferFrame(q);
        const double ambient = ambientAt(cfg, buf, params, f);
        text += "\r\n";
        text += base::formatFixed(frameMs(buf, q), 2);
        text += '\t';
        text += std::to_string(q + 1);
        for (const auto& t : traces) {
            text += '\t';
            const uint16_t w = wordAt(buf, f, t.word);
            if (t.binary) {
                // Hex mode writes the word in decimal here, and Direct mode uses the channel's
                // decimals.
                text += (w >> t.bit) & 1 ? "高电平" : "低电平";
            } else if (in.mode == GridValueMode::Hex) {
                text += std::to_string(w);
            } else if (in.mode == GridValueMode::Direct) {
                text += base::formatFixed(voltsOf(cfg.card, w), decimalsOf(*t.analog));
            } else {
                text += base::formatFixed(recording::ChannelValue(*t.analog, w, params, ambient),
                                          decimalsOf(*t.analog));
            }
        }
        // After every `chunk` frames the text so far goes to the sink; the header travels with the
        // first piece.
        if (++inChunk == chunk) {
            if (!sink(text)) return false;
            text.clear();
            inChunk = 0;
        }
    }
    // Text is empty only when the last frame ended a piece; a table with no frames still hands
    // over its header.
    return text.empty() || sink(text);
}

// The head line is written first, then the table in pieces, each converted to GBK. Open, write or
// commit failures give Failed, a progress callback returning false gives Cancelled, and the file
// is committed only after the whole table.
TextExport exportTextTable(const std::string& path, const std::string& description,
                           const TextTableInput& in,
                           const std::function<bool(int64_t, int64_t)>& progress) {
    base::OutputFile file;
    if (!file.open(path)) return TextExport::Failed;
    if (!file.write(base::utf8ToGbk(textFileHead(description)))) return TextExport::Failed;
    const int64_t total =
        in.buffer ? std::max<int64_t>(0, std::min<int64_t>(in.displayWidth, in.buffer->frames - in.xStart)) : 0;
    int64_t done = 0;
    bool cancelled = false;
    TextTableInput chunked = in;
    // The file buffers its writes: larger pieces cost fewer conversions.
    chunked.chunkFrames = std::max(256, in.chunkFrames);
    const bool whole = writeTextTable(chunked, [&](std::string_view text) {
        if (!file.write(base::utf8ToGbk(text))) return false;
        done += chunked.chunkFrames;
        // `done` grows by a whole piece each time, so it is capped at `total` for the last,
        // shorter piece.
        if (progress && !progress(std::min(done, total), total)) {
            cancelled = true;
            return false;
        }
        return true;
    });
    if (cancelled) return TextExport::Cancelled;
    if (!whole || !file.commit()) return TextExport::Failed;
    return TextExport::Written;
}

// Each line needs at least 8 bytes plus 2 per trace, e.g. 10 000 lines and 3 traces give 140 000;
// a table over the limit by that bound is refused at once. Otherwise the sink refuses any piece
// that would cross the limit, and the result is nullopt.
std::optional<std::string> textTableWithin(const TextTableInput& in, uint64_t limit) {
    // Every line takes at least CR LF, a time, a frame number and a cell per
    // trace: a table surely too large is refused before any of it is built.
    if (in.buffer) {
        const int64_t lines = std::max<int64_t>(0, std::min<int64_t>(in.displayWidth, in.buffer->frames - in.xStart));
        if (static_cast<uint64_t>(lines) * (8 + 2 * in.traces.size()) > limit) return std::nullopt;
    }
    std::string out;
    const bool whole = writeTextTable(in, [&](std::string_view text) {
        if (out.size() + text.size() > limit) return false;
        out += text;
        return true;
    });
    if (!whole) return std::nullopt;
    return out;
}

}  // namespace movanta::display
