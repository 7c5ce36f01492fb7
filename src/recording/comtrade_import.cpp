// COMTRADE files of other recorders as record files of this recorder.
//
// Two passes over the data: the first learns each channel's range, whether
// its values are integers and whether any are missing (and, for data timed
// by time stamps alone, whether the steps are uniform); the second writes
// the codes. Memory stays bounded by a batch, whatever the file's size.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <numeric>

#include "base/bytes.h"
#include "base/gbk.h"
#include "base/ole_date.h"
#include "config/config_record.h"
#include "config/settings.h"
#include "recording/comtrade.h"
#include "recording/comtrade_mapping.h"
#include "recording/comtrade_text.h"

namespace movanta::recording::comtrade {

namespace {

/// The largest block the recorder replays (the run start refuses larger).
constexpr int64_t kMaxBlockBytes = 4 << 20;
/// Frames per block at the most: blocks stay a size the window and the
/// history dialog's block ranges handle well.
constexpr int64_t kMaxFramesPerBlock = 4096;
constexpr double kUniformSteps = 0.01;  // time stamps this close to their mean step

struct Stats {
    double min = INFINITY;
    double max = -INFINITY;
    bool integral = true;
};

/// How one channel's values become codes.
struct Mapping {
    bool exact = true;   // code = x + offset
    int64_t offset = 0;
    double a = 1.0;      // quantised: code = round((a·x + b − A) / q) + zero code
    double b = 0.0;
    double A = 0.0;
    double q = 1.0;
    float coeA = 0.0f;
    float coeB = 1.0f;
};

std::string fmt(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", v);
    return buf;
}

/// The largest divisor of `g` not above `limit` (at least 1).
int64_t largestDivisor(int64_t g, int64_t limit) {
    if (g <= limit) return std::max<int64_t>(g, 1);
    int64_t best = 1;
    for (int64_t d = 1; d * d <= g; ++d) {
        if (g % d != 0) continue;
        if (d <= limit) best = std::max(best, d);
        if (g / d <= limit) best = std::max(best, g / d);
    }
    return best;
}

class Importer {
public:
    Importer(const ImportInput& in, const std::string& recordPath, const ImportOptions& o)
        : m_in(in), m_path(recordPath), m_o(o) {}

    /// Each step refuses with its message or leaves what the next one needs.
    ImportResult run() {
        if (!configuration() || !firstPass() || !timing() || !blocks() || !channels() ||
            !times() || !secondPass())
            return std::move(m_r);
        m_r.ok = true;
        m_r.recordPath = m_path;
        return std::move(m_r);
    }

private:
    bool fail(const std::string& name, const std::string& what) {
        m_r.ok = false;
        m_r.error = name.empty() ? what : name + ": " + what;
        return false;
    }
    void warn(const std::string& name, const std::string& what, bool partial = false) {
        m_r.warnings.push_back(name.empty() ? what : name + ": " + what);
        if (partial) m_r.partial = true;
    }

    bool configuration() {
        ConfigParse p = parseConfig(m_in.cfg, m_o.encoding, m_in.cfgFirstLine);
        for (const auto& w : p.warnings) warn(m_in.cfgName, w);
        if (!p.config) return fail(m_in.cfgName, p.error);
        m_c = std::move(*p.config);
        if (m_in.datFormat && *m_in.datFormat != m_c.format)
            warn(m_in.datName, std::string("the data part is headed ") + dataFormatName(*m_in.datFormat) +
                                   ", the configuration says " + dataFormatName(m_c.format) +
                                   "; read as the configuration says");
        m_layout = {m_c.format, static_cast<int64_t>(m_c.analog.size()), static_cast<int64_t>(m_c.digital.size())};
        m_analog = static_cast<int>(std::min<int64_t>(m_layout.analog, config::kMaxAnalog));
        m_digital = static_cast<int>(std::min<int64_t>(m_layout.digital, config::kMaxSwitch));
        m_words = (m_digital + 15) / 16;
        if (m_layout.analog > m_analog)
            warn(m_in.cfgName, "analog channels " + std::to_string(m_analog + 1) + " to " +
                                   std::to_string(m_layout.analog) + " (" + m_c.analog[static_cast<std::size_t>(m_analog)].id +
                                   " …) left out: a record holds " + std::to_string(config::kMaxAnalog), true);
        if (m_layout.digital > m_digital)
            warn(m_in.cfgName, "digital channels " + std::to_string(m_digital + 1) + " to " +
                                   std::to_string(m_layout.digital) + " (" + m_c.digital[static_cast<std::size_t>(m_digital)].id +
                                   " …) left out: a record holds " + std::to_string(config::kMaxSwitch), true);
        return true;
    }

    DatScanner scanner(bool timestamps) const {
        return DatScanner(*m_in.dat, m_in.datRange, m_layout, m_analog, m_words, timestamps,
                          m_c.totalSamples > 0 ? m_c.totalSamples : -1, m_in.datFirstLine);
    }

    // Ranges, integers, missing values and the time stamps' steps.
    bool firstPass() {
        m_stats.assign(static_cast<std::size_t>(m_analog), Stats{});
        const bool stamps = m_c.rates.empty();
        DatScanner scan = scanner(stamps);
        SampleBatch b;
        double prev = NAN;
        while (scan.next(b)) {
            for (int s = 0; s < b.count; ++s) {
                for (int c = 0; c < m_analog; ++c) {
                    Stats& st = m_stats[static_cast<std::size_t>(c)];
                    double x;
                    if (b.integer) {
                        const int32_t v = b.ints[static_cast<std::size_t>(s) * m_analog + c];
                        if (v == kMissingInt) {
                            m_missing = true;
                            continue;
                        }
                        x = v;
                    } else {
                        x = b.reals[static_cast<std::size_t>(s) * m_analog + c];
                        if (std::isnan(x)) {
                            m_missing = true;
                            continue;
                        }
                        if (st.integral && x != std::floor(x)) st.integral = false;
                    }
                    st.min = std::min(st.min, x);
                    st.max = std::max(st.max, x);
                }
                if (stamps) {
                    const double t = b.timestamps[static_cast<std::size_t>(s)];
                    const int64_t i = m_samples + s;
                    if (std::isnan(t))
                        return fail(m_in.datName, "sample " + std::to_string(i + 1) +
                                                      " has no time stamp, and the configuration gives no sampling rate");
                    if (i == 0) m_firstStamp = t;
                    if (i > 0) {
                        const double step = t - prev;
                        if (step < m_minStep) m_minStep = step, m_minAt = i;
                        if (step > m_maxStep) m_maxStep = step, m_maxAt = i;
                    }
                    prev = t;
                    m_lastStamp = t;
                }
            }
            m_samples += b.count;
        }
        if (!scan.error().empty()) return fail(m_in.datName, scan.error());
        for (const auto& w : scan.warnings()) warn(m_in.datName, w, true);
        if (m_samples == 0) return fail(m_in.datName, "no samples");
        if (scan.moreData())
            warn(m_in.datName, "samples beyond the " + std::to_string(m_c.totalSamples) +
                                   " the configuration announces left out", true);
        if (m_c.totalSamples > m_samples)
            warn(m_in.datName, "holds " + std::to_string(m_samples) + " of the " +
                                   std::to_string(m_c.totalSamples) + " samples the configuration announces", true);
        return true;
    }

    // One rate, or a rate and a slower final rate that divides it.
    bool timing() {
        if (m_c.rates.empty()) {
            if (m_samples < 2)
                return fail(m_in.datName, "a single sample timed by its time stamp alone has no rate");
            const double mean = (m_lastStamp - m_firstStamp) / static_cast<double>(m_samples - 1);
            if (!(mean > 0))
                return fail(m_in.datName, "the time stamps do not increase");
            if (m_minStep < mean * (1 - kUniformSteps) || m_maxStep > mean * (1 + kUniformSteps)) {
                const bool low = mean - m_minStep > m_maxStep - mean;
                const int64_t at = low ? m_minAt : m_maxAt;
                return fail(m_in.datName, "time stamps not uniform: the step from sample " + std::to_string(at) +
                                              " to " + std::to_string(at + 1) + " is " + fmt(low ? m_minStep : m_maxStep) +
                                              ", the mean step " + fmt(mean) + " (more than 1 % apart)");
            }
            m_rate = 1.0 / (mean * m_c.timeStampUnit());
            m_plain = m_samples;
        } else {
            // The announced rates, cut to the samples present.
            std::vector<std::pair<double, int64_t>> segs;
            int64_t start = 0;
            for (const RateSegment& r : m_c.rates) {
                const int64_t n = std::min(r.endSample, m_samples) - start;
                if (n > 0) segs.emplace_back(r.rate, n);
                start = std::max(start, std::min(r.endSample, m_samples));
            }
            if (start < m_samples)  // endsamp short of the data: the last rate goes on
                segs.back().second += m_samples - start;
            auto same = [](double x, double y) { return std::fabs(x - y) <= 1e-9 * std::max(x, y); };
            m_rate = segs.front().first;
            std::size_t i = 0;
            while (i < segs.size() && same(segs[i].first, m_rate)) m_plain += segs[i++].second;
            if (i < segs.size()) {
                const double slow = segs[i].first;
                const double ratio = m_rate / slow;
                const double whole = std::round(ratio);
                int64_t tail = 0;
                while (i < segs.size() && same(segs[i].first, slow)) tail += segs[i++].second;
                if (i < segs.size() || whole < 2 || std::fabs(ratio - whole) > 1e-6 * ratio) {
                    std::string rates;
                    for (const auto& s : segs) rates += (rates.empty() ? "" : ", ") + fmt(s.first) + " Hz";
                    return fail(m_in.cfgName, "sampling rates " + rates +
                                                  ": a record holds one rate and an optional slower final rate that divides it");
                }
                m_ratio = static_cast<int64_t>(whole);
                m_tail = tail;
            }
        }
        if (!(m_rate > 0) || !std::isfinite(m_rate) || m_rate > 1e9)
            return fail(m_in.cfgName, "sampling rate " + fmt(m_rate) + " Hz is not usable");
        return true;
    }

    // Frames per block: a block size that divides both the full-rate part
    // and the compressed tail, so that the tail is whole blocks.
    bool blocks() {
        const int64_t words = m_analog + m_words;
        const int64_t g = m_tail > 0 ? std::gcd(m_plain, m_tail) : m_samples;
        m_frames = largestDivisor(g, std::max<int64_t>(1, std::min(kMaxFramesPerBlock, kMaxBlockBytes / (2 * words))));
        const int64_t bytes = m_samples * words * 2;
        if (bytes > std::numeric_limits<int32_t>::max())
            return fail(m_in.datName, std::to_string(m_samples) + " samples of " + std::to_string(words) +
                                          " words exceed the 2 GiB a record holds");
        return true;
    }

    // Codes and coefficients of each analog channel.
    bool channels() {
        // A file that declares the signed range of an n-bit converter for
        // every channel (as this recorder's exports do) keeps that converter.
        m_bits = 16;
        for (int n = 8; n <= 16 && m_analog > 0; ++n) {
            const double k = std::ldexp(1.0, n - 1);
            bool all = true;
            for (int c = 0; c < m_analog && all; ++c) {
                const AnalogChannel& ch = m_c.analog[static_cast<std::size_t>(c)];
                const Stats& st = m_stats[static_cast<std::size_t>(c)];
                all = (ch.min == -k || ch.min == -k + 1) && ch.max == k - 1 && st.integral &&
                      (st.min >= -k || std::isinf(st.min)) && (st.max <= k - 1 || std::isinf(st.max));
            }
            if (all) {
                m_bits = n;
                break;
            }
        }
        m_zero = std::ldexp(1.0, m_bits - 1);
        m_full = std::ldexp(1.0, m_bits) - 1;
        const double span = m_full - m_zero;
        m_maps.resize(static_cast<std::size_t>(m_analog));
        for (int c = 0; c < m_analog; ++c) {
            const AnalogChannel& ch = m_c.analog[static_cast<std::size_t>(c)];
            const Stats& st = m_stats[static_cast<std::size_t>(c)];
            Mapping& m = m_maps[static_cast<std::size_t>(c)];
            m.a = ch.a;
            m.b = ch.b;
            const bool none = std::isinf(st.min);  // every value missing
            if (ch.a == 0.0 || none) {
                // A constant channel: every code the zero code.
                m.exact = false;
                m.coeA = static_cast<float>(none ? 0.0 : ch.b);
                m.coeB = 1.0f;
                m.A = m.coeA;
                m.a = 0.0;
                m.b = m.coeA;
                m.q = 5.0 / span;
            } else if (st.integral && st.max - st.min <= 65535.0) {
                m.exact = true;
                m.offset = m_bits < 16 || (st.min >= -32768 && st.max <= 32767) ? static_cast<int64_t>(m_zero)
                                                                                   : -static_cast<int64_t>(st.min);
                m.coeB = static_cast<float>(ch.a * span / 5.0);
                m.coeA = static_cast<float>(ch.b + ch.a * (m_zero - static_cast<double>(m.offset)));
            } else {
                // The finest step 16 bits allow over the channel's values,
                // with a few codes to spare for the offset's rounding.
                const double v1 = ch.a * st.min + ch.b;
                const double v2 = ch.a * st.max + ch.b;
                const double lo = std::min(v1, v2), hi = std::max(v1, v2);
                m.exact = false;
                m.coeB = static_cast<float>((hi - lo) / 65532.0 * span / 5.0);
                m.coeA = static_cast<float>((lo + hi) / 2.0);
                if (m.coeB == 0.0f) m.coeB = 1.0f;
                m.q = static_cast<double>(m.coeB) * 5.0 / span;
                m.A = m.coeA;
            }
            if (!std::isfinite(m.coeA) || !std::isfinite(m.coeB))
                return fail(m_in.cfgName, "analog channel " + std::to_string(c + 1) + " (" + ch.id +
                                              "): values beyond what the record's coefficients hold");
        }
        return true;
    }

    // The trigger point in the frames, and the record's trigger time.
    bool times() {
        m_axis.rate = m_rate;
        if (m_tail > 0) {
            m_axis.tailStart = m_plain;
            m_axis.ratio = m_ratio;
        }
        int64_t t0 = 0;
        if (m_c.first.present) {
            t0 = m_c.first.us;
        } else if (m_c.trigger.present) {
            t0 = m_c.trigger.us;
        } else {
            t0 = base::oleToMicroseconds(m_o.fallbackTime);
            warn(m_in.cfgName, "no dates; the file's own date is taken as the trigger time");
        }
        int64_t trigger = 0;
        if (m_c.trigger.present && m_c.first.present) {
            trigger = m_axis.frameAt(static_cast<double>(m_c.trigger.us - m_c.first.us) * 1e-6);
            if (trigger < 0 || trigger >= m_samples) {
                warn(m_in.cfgName, std::string("the trigger time lies ") + (trigger < 0 ? "before the first" : "after the last") +
                                       " sample; the trigger point is put there");
                trigger = std::clamp<int64_t>(trigger, 0, m_samples - 1);
            }
        }
        m_preBlocks = trigger / m_frames;
        m_triggerOffset = trigger % m_frames;
        m_triggerTime = base::microsecondsToOle(t0 + std::llround(m_axis.seconds(m_preBlocks * m_frames) * 1e6));
        return true;
    }

    config::ConfigRecord configRecord() const {
        config::Configuration cfg;
        cfg.setDefaults(config::CardCapacity{}, config::Instance{});
        cfg.cardName = m_c.device.empty() ? std::string("COMTRADE") : base::cutToGbkBytes(m_c.device, 15);
        config::CardSettings& card = cfg.card;
        card.ADBit = m_bits;
        card.VZero = static_cast<float>(m_zero);
        card.VMax = static_cast<float>(m_full);
        card.NumSamp = static_cast<int32_t>(m_frames);
        card.NumChn = static_cast<int16_t>(m_analog + m_words);
        card.FrqSamp = static_cast<int32_t>(std::min(std::round(m_rate), 2e9));
        card.ChnFrq = static_cast<float>(m_rate);
        config::ChannelModel& model = cfg.channels;
        model.Analog_Num = m_analog;
        model.SW_Num = m_digital;
        model.applyOneChannelPerLine();
        model.ACFrq = m_c.lineFrequency > 0.001 ? static_cast<float>(m_c.lineFrequency) : 50.0f;
        model.CompressRatio = static_cast<int32_t>(m_ratio);
        model.CompressType = m_tail > 0 ? 1 : 0;  // a slower rate keeps one sample of each interval
        for (int c = 0; c < m_analog; ++c) {
            const AnalogChannel& ch = m_c.analog[static_cast<std::size_t>(c)];
            config::AnalogChannel& a = model.analog[static_cast<std::size_t>(c)];
            a.ChnName = ch.id.empty() ? "Chn" + std::to_string(c) : ch.id;
            a.ChnUnits = ch.unit;
            a.ChnCoeA = m_maps[static_cast<std::size_t>(c)].coeA;
            a.ChnCoeB = m_maps[static_cast<std::size_t>(c)].coeB;
            a.ChnIDDC = kindFromNote(ch.ccbm).value_or(static_cast<int32_t>(config::ChannelKind::DC));
            a.ChnAxialZero = static_cast<int32_t>(m_zero);
        }
        for (int k = 0; k < m_digital; ++k) {
            const std::string& id = m_c.digital[static_cast<std::size_t>(k)].id;
            model.sw[static_cast<std::size_t>(k)].SWName = id.empty() ? "SW" + std::to_string(k) : id;
        }
        // A COMTRADE file comes from a fault recorder.
        return config::packConfigRecord(cfg, 0);
    }

    RecordHeader header() const {
        RecordHeader h;
        h.FrameWords = static_cast<int16_t>(m_analog + m_words);
        h.Total_Line = m_analog;
        h.Analog_Num = m_analog;
        h.SW_Num = m_digital;
        h.NumSamp = static_cast<int32_t>(m_frames);
        h.SampleRate = static_cast<float>(m_rate);
        h.ADBit = m_bits;
        h.TriggerTime = m_triggerTime;
        h.PreBlocks = static_cast<int32_t>(m_preBlocks);
        h.TriggerOffset = static_cast<int32_t>(m_triggerOffset);
        h.TotalBlocks = static_cast<int32_t>(m_samples / m_frames);
        h.DataBytes = static_cast<int32_t>(h.expectedDataBytes());
        h.CompressRatio = static_cast<int32_t>(m_ratio);
        h.CompressType = m_tail > 0 ? 1 : 0;
        h.CompressedBlocks = static_cast<int32_t>(m_tail / m_frames);
        h.DataGap = m_missing ? 1 : 0;
        return h;
    }

    std::string userText() const {
        if (m_in.hdr) {
            const std::string_view raw(reinterpret_cast<const char*>(m_in.hdr->data()), m_in.hdr->size());
            // A header of blank lines says nothing.
            if (raw.find_first_not_of(" \t\r\n") != std::string_view::npos)
                return decodeText(raw, m_o.encoding.value_or(detectEncoding(raw)));
        }
        return "导入的COMTRADE记录\r\n厂站: " + m_c.station + "\r\n装置: " + m_c.device + "\r\n";
    }

    uint16_t code(int c, double x, bool missing) const {
        const Mapping& m = m_maps[static_cast<std::size_t>(c)];
        if (missing) return static_cast<uint16_t>(m_zero);
        if (m.exact) return static_cast<uint16_t>(static_cast<int64_t>(x) + m.offset);
        const double v = m.a * x + m.b;
        const double k = std::round((v - m.A) / m.q) + m_zero;
        return static_cast<uint16_t>(std::clamp(k, 0.0, 65535.0));
    }

    // The codes, written block after block.
    bool secondPass() {
        const RecordHeader h = header();
        const auto rec = configRecord();
        if (auto p = headerProblem(h)) return fail(m_in.cfgName, "no record can hold this file (" + *p + ")");
        if (!config::checkConfigRecord(rec)) return fail(m_in.cfgName, "no record can hold this file");
        m_r.header = h;
        RecordFileWriter writer;
        const bool write = !m_path.empty();
        if (write && !writer.open(m_path, h)) return fail(m_path, writer.error());
        const uint16_t lastMask =
            m_digital % 16 == 0 ? uint16_t{0xFFFF} : static_cast<uint16_t>((1u << (m_digital % 16)) - 1);
        const std::size_t words = static_cast<std::size_t>(m_analog + m_words);
        DatScanner scan = scanner(false);
        SampleBatch b;
        std::vector<uint8_t> out;
        int64_t samples = 0;
        while (scan.next(b)) {
            const int count = static_cast<int>(std::min<int64_t>(b.count, m_samples - samples));
            out.resize(static_cast<std::size_t>(count) * words * 2);
            uint8_t* p = out.data();
            for (int s = 0; s < count; ++s) {
                const std::size_t row = static_cast<std::size_t>(s) * static_cast<std::size_t>(m_analog);
                for (int c = 0; c < m_analog; ++c, p += 2) {
                    uint16_t v;
                    if (b.integer) {
                        const int32_t x = b.ints[row + c];
                        v = code(c, x, x == kMissingInt);
                    } else {
                        const double x = b.reals[row + c];
                        v = code(c, x, std::isnan(x));
                    }
                    base::putU16le(p, v);
                }
                const uint16_t* d = b.digital.data() + static_cast<std::size_t>(s) * m_words;
                for (int w = 0; w < m_words; ++w, p += 2)
                    base::putU16le(p, w == m_words - 1 ? static_cast<uint16_t>(d[w] & lastMask) : d[w]);
            }
            samples += count;
            if (write && !writer.writeData(out)) return fail(m_path, writer.error());
        }
        if (!scan.error().empty()) return fail(m_in.datName, scan.error());
        if (samples != m_samples) return fail(m_in.datName, "the data changed while they were read");
        if (write && !writer.finish(rec, userText())) return fail(m_path, writer.error());
        return true;
    }

    const ImportInput& m_in;
    std::string m_path;
    ImportOptions m_o;
    ImportResult m_r;
    Config m_c;
    SampleLayout m_layout;
    int m_analog = 0;  // channels kept
    int m_digital = 0;
    int m_words = 0;   // switch words of a frame
    std::vector<Stats> m_stats;
    bool m_missing = false;
    int64_t m_samples = 0;
    double m_firstStamp = 0, m_lastStamp = 0;
    double m_minStep = INFINITY, m_maxStep = -INFINITY;
    int64_t m_minAt = 0, m_maxAt = 0;
    double m_rate = 0;
    int64_t m_plain = 0;  // samples at the full rate
    int64_t m_tail = 0;   // samples of the compressed tail
    int64_t m_ratio = 1;
    int64_t m_frames = 1;  // per block
    int m_bits = 16;
    double m_zero = 32768, m_full = 65535;
    std::vector<Mapping> m_maps;
    TimeAxis m_axis;
    int64_t m_preBlocks = 0, m_triggerOffset = 0;
    double m_triggerTime = 0;
};

/// Reads a small text file whole (a .cfg or .hdr); empty on failure.
std::optional<std::vector<uint8_t>> readSmall(const std::string& path, std::string& why) {
    constexpr uint64_t kMaxText = 64u << 20;
    FileSource f(path);
    if (!f.isOpen()) {
        why = path + ": " + f.error();
        return std::nullopt;
    }
    if (f.size() > kMaxText) {
        why = path + ": larger than " + std::to_string(kMaxText) + " bytes";
        return std::nullopt;
    }
    std::vector<uint8_t> bytes(static_cast<std::size_t>(f.size()));
    if (!f.readAt(0, bytes)) {
        why = path + ": cannot be read";
        return std::nullopt;
    }
    return bytes;
}

/// The modification time of a file as a local date-time (now when unknown).
double fileTime(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return base::oleNow();
    std::tm t{};
    localtime_r(&st.st_mtime, &t);
    return base::toOleDate({t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, 0});
}

std::string extensionOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return upper(path.substr(dot + 1));
}

}  // namespace

ImportResult importComtradeParts(const ImportInput& in, const std::string& recordPath,
                                 const ImportOptions& o) {
    return Importer(in, recordPath, o).run();
}

std::string findCompanion(const std::string& cfgPath, const char* extension) {
    const auto dot = cfgPath.find_last_of('.');
    const auto slash = cfgPath.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    const std::string stem = cfgPath.substr(0, dot);
    const std::string ext = cfgPath.substr(dot + 1);
    // The companion's extension in the case of the given one.
    const bool lowerCase = !ext.empty() && ext[0] >= 'a' && ext[0] <= 'z';
    std::string want = extension;
    for (char& c : want) c = lowerCase ? static_cast<char>(std::tolower(static_cast<unsigned char>(c)))
                                       : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const std::string& e : {want, std::string(extension), upper(extension)}) {
        const std::string candidate = stem + "." + e;
        if (FileSource(candidate).isOpen()) return candidate;
    }
    // Any case, as a file copied from another system may have it.
    std::error_code ec;
    const std::filesystem::path p(cfgPath);
    const std::string name = upper(p.stem().string() + "." + extension);
    for (const auto& entry : std::filesystem::directory_iterator(
             p.parent_path().empty() ? std::filesystem::path(".") : p.parent_path(), ec)) {
        if (upper(entry.path().filename().string()) == name && entry.is_regular_file(ec))
            return entry.path().string();
    }
    return {};
}

ImportResult importComtrade(const std::string& path, const std::string& recordPath,
                            const ImportOptions& options) {
    ImportResult r;
    ImportOptions o = options;
    if (o.fallbackTime == 0.0) o.fallbackTime = fileTime(path);
    std::string cfgPath = path;
    const std::string ext = extensionOf(path);
    if (ext == "CFF") {
        FileSource src(path);
        if (!src.isOpen()) {
            r.error = path + ": " + src.error();
            return r;
        }
        if (!recordPath.empty() && base::sameFile(path, recordPath)) {
            r.error = recordPath + " is the file to import";
            return r;
        }
        const CffParts parts = splitCff(src);
        if (!parts.error.empty()) {
            r.error = path + ": " + parts.error;
            return r;
        }
        ImportInput in;
        in.cfg = parts.cfg;
        in.cfgFirstLine = 2;
        in.cfgName = in.datName = path;
        in.dat = &src;
        in.datRange = parts.dat;
        in.datFirstLine = parts.datFirstLine;
        in.datFormat = parts.datFormat;
        if (!parts.hdr.empty()) in.hdr = std::span<const uint8_t>(parts.hdr);
        // The writer ends the header text with one line break before the next heading.
        std::span<const uint8_t> hdr = parts.hdr;
        if (!hdr.empty() && hdr.back() == '\n') hdr = hdr.first(hdr.size() - 1);
        if (!hdr.empty() && hdr.back() == '\r') hdr = hdr.first(hdr.size() - 1);
        if (in.hdr) in.hdr = hdr;
        r = importComtradeParts(in, recordPath, o);
        for (const auto& w : parts.warnings) r.warnings.insert(r.warnings.begin(), path + ": " + w);
        return r;
    }
    if (ext == "DAT") {
        // The data file of a pair: its configuration beside it.
        cfgPath = findCompanion(path, "cfg");
        if (cfgPath.empty()) {
            r.error = path + ": no configuration file (.cfg) beside it";
            return r;
        }
    }
    std::string why;
    const auto cfg = readSmall(cfgPath, why);
    if (!cfg) {
        r.error = why;
        return r;
    }
    const std::string datPath = ext == "DAT" ? path : findCompanion(cfgPath, "dat");
    if (datPath.empty()) {
        r.error = cfgPath + ": no data file (.dat) beside it";
        return r;
    }
    FileSource dat(datPath);
    if (!dat.isOpen()) {
        r.error = datPath + ": " + dat.error();
        return r;
    }
    for (const std::string& p : {cfgPath, datPath}) {
        if (!recordPath.empty() && base::sameFile(p, recordPath)) {
            r.error = recordPath + " is a file of the COMTRADE record to import";
            return r;
        }
    }
    std::optional<std::vector<uint8_t>> hdr;
    if (const std::string hdrPath = findCompanion(cfgPath, "hdr"); !hdrPath.empty()) {
        hdr = readSmall(hdrPath, why);
        if (!hdr) r.warnings.push_back(why + "; the header text is left out");
    }
    ImportInput in;
    in.cfg = *cfg;
    in.cfgName = cfgPath;
    in.dat = &dat;
    in.datRange = {0, dat.size()};
    in.datName = datPath;
    if (hdr) in.hdr = std::span<const uint8_t>(*hdr);
    ImportResult out = importComtradeParts(in, recordPath, o);
    out.warnings.insert(out.warnings.begin(), r.warnings.begin(), r.warnings.end());
    return out;
}

OpenedRecord openForView(const std::string& path, const std::string& importTo) {
    OpenedRecord out;
    {
        FileSource src(path);
        if (!src.isOpen()) {
            out.error = path + ": " + src.error();
            return out;
        }
        if (readHeader(src) || recogniseRecord(src) != RecordVersion::Unknown) {
            const RecordCheck check = checkRecord(src);
            if (!check.ok) {
                out.error = path + ": not a usable record (" + check.reason + ")";
                return out;
            }
            LoadOutcome load = loadHistoryRecord(src, true, 0, 0);
            if (!load.record) out.error = path + ": " + load.notice;
            out.record = std::move(load.record);
            out.recordPath = path;
            return out;
        }
    }
    const std::string ext = extensionOf(path);
    if (ext != "CFG" && ext != "CFF" && ext != "DAT") {
        out.error = path + ": neither a record file nor a COMTRADE file (.cfg, .cff)";
        return out;
    }
    std::string target = importTo;
    if (target.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/movanta-import-XXXXXX";
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0) {
            out.error = "no temporary record can be made: " + std::string(std::strerror(errno));
            return out;
        }
        ::close(fd);
        target = pattern;
    }
    const ImportResult r = importComtrade(path, target);
    out.notes = r.warnings;
    if (r.ok) {
        FileSource src(target);
        LoadOutcome load = loadHistoryRecord(src, true, 0, 0);
        if (!load.record) out.error = target + ": " + load.notice;
        out.record = std::move(load.record);
    } else {
        out.error = r.error;
    }
    if (importTo.empty()) ::unlink(target.c_str());
    else if (r.ok) out.recordPath = target;
    return out;
}

}  // namespace movanta::recording::comtrade
