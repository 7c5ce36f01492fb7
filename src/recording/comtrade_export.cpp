// A record (a file, or the record the window shows) as COMTRADE files.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>

#include "base/bytes.h"
#include "base/gbk.h"
#include "base/ole_date.h"
#include "base/output_file.h"
#include "config/config_record.h"
#include "config/settings.h"
#include "recording/comtrade.h"
#include "recording/comtrade_dat.h"
#include "recording/comtrade_mapping.h"

namespace movanta::recording::comtrade {

namespace {

/// Frames read and written at a time: about a megabyte.
constexpr int64_t kChunkBytes = 1 << 20;
/// The largest time stamp written: a binary file holds 32 bits, and
/// 0xFFFFFFFF marks a missing one; readers that take them as signed stop at 2^31 − 1.
constexpr double kMaxStamp = 2147483647.0;

/// What is exported: the frames of a record and what places them in time.
struct Source {
    /// The record's geometry and times as its file gives them.
    RecordHeader header;
    std::span<const uint8_t> configRecord;
    std::string userText;  // UTF-8
    int64_t firstFrame = 0;  // the first exported frame, counted in the file
    int64_t frames = 0;
    /// Frames first … first + count − 1 (counted in the file) as words.
    std::function<bool(int64_t first, int64_t count, std::vector<uint16_t>& out)> read;
    std::string recordPath;  // the record file, never to be written over
};

/// "+8", "-5h30", "0": the 2013 time code of a UTC offset.
std::string timeCode(int minutes) {
    if (minutes == 0) return "0";
    const int m = std::abs(minutes);
    std::string s = (minutes < 0 ? "-" : "+") + std::to_string(m / 60);
    if (m % 60 != 0) s += "h" + std::string(m % 60 < 10 ? "0" : "") + std::to_string(m % 60);
    return s;
}

/// This machine's UTC offset at a local date-time.
int localOffsetMinutes(double oleLocal) {
    const base::DateTimeFields f = base::fromOleDate(oleLocal);
    std::tm t{};
    t.tm_year = f.year - 1900;
    t.tm_mon = f.month - 1;
    t.tm_mday = f.day;
    t.tm_hour = f.hour;
    t.tm_min = f.minute;
    t.tm_sec = f.second;
    t.tm_isdst = -1;
    const std::time_t when = std::mktime(&t);
    std::tm local{};
    if (when == static_cast<std::time_t>(-1) || !localtime_r(&when, &local)) return 0;
    return static_cast<int>(local.tm_gmtoff / 60);
}

/// The record's frames as words, from its file block by block.
std::function<bool(int64_t, int64_t, std::vector<uint16_t>&)> fileReader(const RecordSource& src,
                                                                       const RecordHeader& h) {
    return [&src, h](int64_t first, int64_t count, std::vector<uint16_t>& out) {
        const int64_t n = h.NumSamp;
        const int64_t words = h.FrameWords;
        const int64_t b0 = first / n;
        const int64_t b1 = (first + count - 1) / n;
        const auto bytes = readData(src, h, b0, b1);
        if (!bytes) return false;
        const std::size_t skip = static_cast<std::size_t>((first - b0 * n) * words);
        out.resize(static_cast<std::size_t>(count * words));
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = base::getU16le(&(*bytes)[2 * (skip + i)]);
        return true;
    };
}

class Exporter {
public:
    static ExportResult run(const Source& s, const std::string& base, const ExportOptions& o) {
        return Exporter(s, base, o).exportAll();
    }

private:
    Exporter(const Source& s, const std::string& base, const ExportOptions& o)
        : m_s(s), m_base(base), m_o(o) {}

    ExportResult exportAll() {
        if (auto p = exportOptionsProblem(m_o)) {
            fail(*p);
            return m_result;
        }
        if (!describe()) return m_result;
        const bool header = !m_s.userText.empty();
        m_result.files = exportPaths(m_base, m_o, header);
        for (const std::string& path : m_result.files) {
            if (!m_s.recordPath.empty() && base::sameFile(path, m_s.recordPath)) {
                fail(path + " is the record itself; choose another name");
                return m_result;
            }
        }
        if (!write(header)) return m_result;
        m_result.ok = true;
        m_result.samples = m_s.frames;
        if (m_moved > 0)
            m_result.warnings.push_back(
                std::to_string(m_moved) + " values of code 0 in 16-bit channels written as code 1: "
                "BINARY keeps -32768 for missing values (BINARY32 keeps every code)");
        return std::move(m_result);
    }

    bool fail(const std::string& why) {
        m_result.ok = false;
        m_result.error = why;
        m_result.files.clear();
        return false;
    }

    // The configuration file's contents, and how frames become samples.
    bool describe() {
        const RecordHeader& h = m_s.header;
        config::Configuration cfg;
        cfg.setDefaults(config::CardCapacity{}, config::Instance{});
        if (!config::applyConfigRecord(m_s.configRecord, cfg)) return fail("configuration record invalid");
        const auto summary = config::summarizeConfigRecord(m_s.configRecord);
        const int analog = std::clamp(h.Analog_Num, 0, config::kMaxAnalog);
        const int digital = std::clamp(h.SW_Num, 0, config::kMaxSwitch);
        if (analog + (digital + 15) / 16 > h.FrameWords || h.NumSamp <= 0)
            return fail("frames of " + std::to_string(h.FrameWords) + " words cannot hold " +
                         std::to_string(analog) + " analog and " + std::to_string(digital) +
                         " switch channels");
        if (!(h.SampleRate > 0.0f) || !std::isfinite(h.SampleRate))
            return fail("sample rate not usable");
        if (m_s.frames <= 0) return fail("no frames to export");
        const double zero = cfg.card.VZero;
        const double full = cfg.card.VMax;
        const int bits = std::clamp(cfg.card.ADBit, 8, 16);
        if (!(full > zero)) return fail("full-scale code not above the zero code");
        const int32_t offset = 1 << (bits - 1);
        const bool binary16 = m_o.format == DataFormat::Binary && bits == 16;

        Config& c = m_cfg;
        c.revision = m_o.revision;
        c.station = m_o.station.empty() ? config::Instance{0, summary.variant, false}.titleText()
                                        : m_o.station;
        c.device = !m_o.device.empty() ? m_o.device
                   : !summary.cardName.empty() ? summary.cardName : std::string("Movanta");
        for (int i = 0; i < analog; ++i) {
            const config::AnalogChannel& ch = cfg.channels.analog[static_cast<std::size_t>(i)];
            AnalogChannel a;
            a.id = ch.ChnName.empty() ? "Chn" + std::to_string(i) : ch.ChnName;
            a.unit = ch.ChnUnits;
            a.ccbm = kindNote(ch.ChnIDDC);
            a.a = 5.0 * ch.ChnCoeB / (full - zero);
            a.b = ch.ChnCoeA + a.a * (offset - zero);
            a.min = binary16 ? -32767.0 : -static_cast<double>(offset);
            a.max = offset - 1.0;
            c.analog.push_back(a);
        }
        for (int k = 0; k < digital; ++k) {
            DigitalChannel d;
            d.id = cfg.channels.sw[static_cast<std::size_t>(k)].SWName;
            if (d.id.empty()) d.id = "SW" + std::to_string(k);
            c.digital.push_back(d);
        }
        c.lineFrequency = cfg.channels.ACFrq > 0.001f ? cfg.channels.ACFrq : 50.0;

        // Rates: the record's rate, and a compressed tail at its reduced rate.
        const int64_t n = h.NumSamp;
        const int64_t compressed = std::clamp(h.CompressedBlocks, 0, std::max(0, h.TotalBlocks));
        m_axis.rate = h.SampleRate;
        m_axis.ratio = std::max(1, h.CompressRatio);
        m_axis.tailStart = compressed > 0 ? (h.TotalBlocks - compressed) * n
                                          : std::numeric_limits<int64_t>::max();
        const int64_t first = m_s.firstFrame;
        const int64_t end = first + m_s.frames;
        const int64_t before = std::clamp(m_axis.tailStart - first, int64_t{0}, m_s.frames);
        if (before > 0) c.rates.push_back({h.SampleRate, before});
        if (before < m_s.frames) {
            const double tailRate = static_cast<double>(h.SampleRate) / static_cast<double>(m_axis.ratio);
            if (c.rates.empty() || tailRate != c.rates.back().rate) c.rates.push_back({tailRate, m_s.frames});
            else c.rates.back().endSample = m_s.frames;
        }
        c.totalSamples = m_s.frames;

        // Times: the trigger time is the first frame of the trigger block.
        const int64_t blockStart = std::clamp<int64_t>(int64_t{h.PreBlocks} * n, 0, int64_t{h.TotalBlocks} * n);
        const int64_t triggerFrame = blockStart + std::clamp<int64_t>(h.TriggerOffset, 0, n - 1);
        const int64_t tt = base::oleToMicroseconds(h.TriggerTime);
        auto at = [&](int64_t i) {
            return tt + std::llround((m_axis.seconds(i) - m_axis.seconds(blockStart)) * 1e6);
        };
        c.first = {true, at(first), 6};
        c.trigger = {true, at(triggerFrame), 6};
        const double span = (m_axis.seconds(end - 1) - m_axis.seconds(first)) * 1e6;
        c.timeMultiplier = span > kMaxStamp ? std::ceil(span / kMaxStamp) : 1.0;
        c.format = m_o.format;
        if (c.revision >= 2013) {
            c.timeCode = timeCode(m_o.utcOffsetMinutes.value_or(localOffsetMinutes(h.TriggerTime)));
            c.localCode = c.timeCode;
            // The recorder's clock gives no quality indication.
            c.tmqCode = "0";
            c.leapSecond = "0";
        }
        m_encoding.format = m_o.format;
        m_encoding.analog = analog;
        m_encoding.digital = digital;
        m_encoding.frameWords = h.FrameWords;
        m_encoding.codeOffset = offset;
        return true;
    }

    TextEncoding encoding() const {
        return m_o.revision >= 2013 ? TextEncoding::Utf8 : m_o.encoding.value_or(TextEncoding::Gbk);
    }

    // The samples, a chunk at a time, to `out`.
    bool writeSamples(base::OutputFile& out) {
        const int64_t words = m_s.header.FrameWords;
        const int64_t n = m_s.header.NumSamp;
        const int64_t chunk = n * std::max<int64_t>(1, kChunkBytes / (n * words * 2));
        const double unit = 1e6 * m_cfg.timeMultiplier;
        const double t0 = m_axis.seconds(m_s.firstFrame);
        std::vector<uint16_t> frames;
        std::vector<int64_t> stamps;
        std::vector<uint8_t> bytes;
        for (int64_t done = 0; done < m_s.frames;) {
            const int64_t count = std::min(chunk, m_s.frames - done);
            const int64_t from = m_s.firstFrame + done;
            if (!m_s.read(from, count, frames))
                return fail("frames " + std::to_string(from) + " to " + std::to_string(from + count - 1) +
                             " cannot be read");
            stamps.resize(static_cast<std::size_t>(count));
            for (int64_t i = 0; i < count; ++i)
                stamps[static_cast<std::size_t>(i)] = std::llround((m_axis.seconds(from + i) - t0) * unit);
            bytes.clear();
            m_moved += encodeSamples(m_encoding, frames, done + 1, stamps, bytes);
            if (!out.write(bytes)) return fail(out.target() + ": " + out.error());
            done += count;
            if (m_o.progress && !m_o.progress(done, m_s.frames)) {
                fail("export cancelled");
                m_result.cancelled = true;
                return false;
            }
        }
        return true;
    }

    bool write(bool header) {
        const TextEncoding e = encoding();
        const std::string cfgText = writeConfig(m_cfg, e);
        const std::string hdrText = encodeText(m_s.userText, e);
        std::vector<std::unique_ptr<base::OutputFile>> files;
        auto open = [&](const std::string& path) -> base::OutputFile* {
            files.push_back(std::make_unique<base::OutputFile>());
            if (!files.back()->open(path)) {
                fail(path + ": " + files.back()->error());
                return nullptr;
            }
            return files.back().get();
        };
        const auto& paths = m_result.files;
        if (m_o.cff) {
            base::OutputFile* f = open(paths[0]);
            if (!f) return false;
            const SampleLayout layout{m_o.format, m_encoding.analog, m_encoding.digital};
            std::optional<uint64_t> bytes;
            if (m_o.format != DataFormat::Ascii) bytes = layout.binaryBytes() * static_cast<uint64_t>(m_s.frames);
            // Each part ends with a line break, so that the next heading
            // begins a line; a reader takes that one break off the header text.
            const std::string head = cffHeading("CFG") + "\r\n" + cfgText + cffHeading("INF") + "\r\n" +
                                     cffHeading("HDR") + "\r\n" + hdrText + "\r\n" +
                                     cffHeading("DAT", m_o.format, bytes) + "\r\n";
            if (!f->write(head)) return fail(paths[0] + ": " + f->error());
            if (!writeSamples(*f)) return false;
        } else {
            base::OutputFile* cfgFile = open(paths[0]);
            base::OutputFile* datFile = cfgFile ? open(paths[1]) : nullptr;
            if (!datFile) return false;
            if (!cfgFile->write(cfgText)) return fail(paths[0] + ": " + cfgFile->error());
            if (!writeSamples(*datFile)) return false;
            if (header) {
                base::OutputFile* hdrFile = open(paths[2]);
                if (!hdrFile) return false;
                if (!hdrFile->write(hdrText)) return fail(paths[2] + ": " + hdrFile->error());
            }
        }
        for (auto& f : files)
            if (!f->commit()) return fail(f->target() + ": " + f->error());
        return true;
    }

    const Source& m_s;
    std::string m_base;
    ExportOptions m_o;
    ExportResult m_result;
    Config m_cfg;
    TimeAxis m_axis;
    FrameEncoding m_encoding;
    int64_t m_moved = 0;
};

}  // namespace

std::optional<std::string> exportOptionsProblem(const ExportOptions& o) {
    if (o.revision != 1999 && o.revision != 2013) return "revision " + std::to_string(o.revision) + " is not 1999 or 2013";
    if (o.revision == 1999 && (o.format == DataFormat::Binary32 || o.format == DataFormat::Float32))
        return std::string(dataFormatName(o.format)) + " needs revision 2013";
    if (o.cff && o.revision != 2013) return std::string(".cff needs revision 2013");
    if (o.revision == 2013 && o.encoding && *o.encoding != TextEncoding::Utf8)
        return std::string("revision 2013 files are UTF-8");
    if (o.encoding && *o.encoding == TextEncoding::Latin1) return std::string("exports are GBK or UTF-8");
    return std::nullopt;
}

std::vector<std::string> exportPaths(const std::string& base, const ExportOptions& o, bool header) {
    if (o.cff) return {base + ".cff"};
    std::vector<std::string> out{base + ".cfg", base + ".dat"};
    if (header) out.push_back(base + ".hdr");
    return out;
}

std::string proposedExportBase(const std::string& shownFile, const std::string& directory,
                               double triggerTime) {
    if (!shownFile.empty()) {
        const std::filesystem::path p(shownFile);
        return (p.parent_path() / p.stem()).string();
    }
    std::string dir = directory;
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir + "F" + base::formatCompact(triggerTime);
}

std::string exportBaseOf(const std::string& chosen) {
    const std::filesystem::path p(chosen);
    std::string ext = p.extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".cfg" || ext == ".cff" || ext == ".dat" || ext == ".hdr")
        return (p.parent_path() / p.stem()).string();
    return chosen;
}

ExportResult exportRecordFile(const std::string& recordPath, const std::string& base,
                              const ExportOptions& o, int64_t firstBlock, int64_t lastBlock) {
    ExportResult r;
    FileSource src(recordPath);
    if (!src.isOpen()) {
        r.error = recordPath + ": " + src.error();
        return r;
    }
    const RecordCheck check = checkRecord(src);
    if (check.damage != RecordDamage::None && check.damage != RecordDamage::UserText) {
        r.error = recordPath + ": not a whole record (" + check.reason + ")";
        return r;
    }
    const RecordHeader h = *readHeader(src);
    const auto config = readConfiguration(src, h);
    if (!config) {
        r.error = recordPath + ": configuration record cannot be read";
        return r;
    }
    if (lastBlock < 0) lastBlock = int64_t{h.TotalBlocks} - 1;
    if (firstBlock < 0 || firstBlock > lastBlock || lastBlock >= h.TotalBlocks) {
        r.error = recordPath + ": blocks " + std::to_string(firstBlock) + " to " + std::to_string(lastBlock) +
                  " are not among its " + std::to_string(h.TotalBlocks) + " blocks";
        return r;
    }
    Source s;
    s.header = h;
    s.configRecord = *config;
    if (check.damage == RecordDamage::None) {
        if (const auto t = readUserText(src, h)) s.userText = base::gbkToUtf8(t->gbk);
    }
    s.firstFrame = firstBlock * h.NumSamp;
    s.frames = (lastBlock - firstBlock + 1) * h.NumSamp;
    s.read = fileReader(src, h);
    s.recordPath = recordPath;
    r = Exporter::run(s, base, o);
    if (check.damage == RecordDamage::UserText)
        r.warnings.push_back("user text damaged (" + check.reason + "); no header text exported");
    return r;
}

ExportResult exportHistoryRecord(const HistoryRecord& rec, std::span<const uint8_t> configRecord,
                                 const std::string& base, const ExportOptions& o,
                                 int64_t firstFrame, int64_t lastFrame) {
    const int64_t loaded = static_cast<int64_t>(rec.blocks) * rec.framesPerBlock;
    if (lastFrame < 0 || lastFrame >= loaded) lastFrame = loaded - 1;
    firstFrame = std::max<int64_t>(0, firstFrame);
    Source s;
    // A record loaded from its file knows the file's geometry, so that a
    // range keeps its place in time; a record just taken is its own file.
    const bool fromFile = rec.header.TotalBlocks > 0 && rec.header.NumSamp == rec.framesPerBlock &&
                          rec.header.FrameWords == rec.frameWords;
    if (fromFile) {
        s.header = rec.header;
    } else {
        const auto summary = config::summarizeConfigRecord(configRecord);
        RecordHeader& h = s.header;
        h.FrameWords = static_cast<int16_t>(rec.frameWords);
        h.Analog_Num = summary.analogNum;
        h.SW_Num = summary.swNum;
        h.NumSamp = rec.framesPerBlock;
        h.SampleRate = rec.sampleRate;
        h.TriggerTime = rec.triggerTime;
        h.PreBlocks = rec.triggerBlock;
        h.TriggerOffset = rec.triggerOffset;
        h.TotalBlocks = rec.blocks;
        h.CompressRatio = rec.compressRatio;
        h.CompressedBlocks = rec.compressedTailStart >= 0 ? rec.blocks - rec.compressedTailStart : 0;
    }
    const int64_t offset = fromFile ? static_cast<int64_t>(rec.firstFileBlock) * rec.framesPerBlock : 0;
    s.configRecord = configRecord;
    s.userText = rec.text;
    s.firstFrame = offset + firstFrame;
    s.frames = std::max<int64_t>(0, lastFrame - firstFrame + 1);
    const int64_t words = rec.frameWords;
    s.read = [&rec, offset, words](int64_t first, int64_t count, std::vector<uint16_t>& out) {
        const int64_t from = (first - offset) * words;
        if (from < 0 || from + count * words > static_cast<int64_t>(rec.words.size())) return false;
        out.assign(rec.words.begin() + from, rec.words.begin() + from + count * words);
        return true;
    };
    return Exporter::run(s, base, o);
}

}  // namespace movanta::recording::comtrade
