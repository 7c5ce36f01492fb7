// movanta-rec: record files for scripts. Prints a record's header, its
// configuration, its consistency and its samples as CSV; exports a record
// as COMTRADE and imports COMTRADE files as records.
//
// Exit status: 0 success, 1 a file that cannot be read or used, 2 bad
// arguments, 3 a partial result: samples exported from a damaged record,
// or an import that left part of the file out (see kUsageText).
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include <unistd.h>
#include <string_view>
#include <vector>

#include "base/gbk.h"
#include "base/ole_date.h"
#include "config/channel_model.h"
#include "config/config_record.h"
#include "config/settings.h"
#include "recording/history.h"
#include "recording/comtrade.h"
#include "recording/record_file.h"
#ifdef MOVANTA_REC_PLOT
#include "plot.h"
#endif

namespace {

using namespace movanta;
using recording::FileSource;
using recording::RecordDamage;
using recording::RecordHeader;

constexpr int kOk = 0;
constexpr int kFileError = 1;
constexpr int kUsage = 2;
constexpr int kDamaged = 3;

constexpr const char* kUsageText =
    "usage: movanta-rec info FILE | config FILE | check FILE... | "
    "csv FILE [--raw] [--blocks FIRST:LAST] | repair FILE OUT\n"
    "       movanta-rec comtrade RECORD [-o BASE] [--rev 1999|2013]\n"
    "         [--format ascii|binary|binary32|float32] [--cff] [--encoding gbk|utf-8]\n"
    "         [--blocks FIRST:LAST] [--station TEXT] [--device TEXT]\n"
    "       movanta-rec import FILE.cfg|FILE.cff [-o RECORD] [--encoding gbk|utf-8|latin-1]\n"
    "       movanta-rec plot FILE -o OUT.pdf|OUT.svg|OUT.png [--from-block N --blocks M]\n"
    "         [--size WxH]\n"
    "  info     the header fields, the user text and the consistency of a record\n"
    "  config   the configuration record of a record or configuration file\n"
    "  check    one line per file: OK or what is wrong\n"
    "  csv      the samples in engineering units; --raw gives the A/D codes\n"
    "           (switch channels are 0 or 1 either way)\n"
    "  comtrade the record as COMTRADE: BASE.cfg, BASE.dat and BASE.hdr (the\n"
    "           user text), or BASE.cff with --cff; BASE is RECORD without its\n"
    "           extension unless -o gives it. Defaults: revision 1999 (2013 with\n"
    "           --cff), BINARY; 1999 texts in GBK, 2013 texts in UTF-8. The\n"
    "           written files are listed on standard output\n"
    "  import   a COMTRADE file (.cfg with its .dat and .hdr, or .cff) as a\n"
    "           record file, by default F<trigger time>.DAT in the current\n"
    "           folder (never over an existing file); its name is printed\n"
    "  plot     every channel of the record (or of blocks N to N+M-1) drawn\n"
    "           as the window draws it: an A4 page (PDF, with the page frame)\n"
    "           or a picture of WxH pixels (SVG or PNG, 1600x900 by default)\n"
    "  repair   a continuous file whose run ended without its close (a crash,\n"
    "           a power cut): OUT gets every whole block of it, as a record\n"
    "exit status: 0 done; 1 a file that cannot be read or is not a usable\n"
    "  record (check: any file not OK), or a COMTRADE file that is refused; 2\n"
    "  bad arguments; 3 csv or comtrade of a damaged record: every whole block\n"
    "  that could be read was exported, and a warning on standard error names\n"
    "  the part that is missing; or an import that left channels or samples\n"
    "  out, each named in a warning\n";

int usage(const std::string& why = {}) {
    if (!why.empty()) std::fprintf(stderr, "movanta-rec: %s\n", why.c_str());
    std::fputs(kUsageText, stderr);
    return kUsage;
}

int fileError(const std::string& file, const std::string& why) {
    std::fprintf(stderr, "movanta-rec: %s: %s\n", file.c_str(), why.c_str());
    return kFileError;
}

// A file whose header cannot be a record's: its fields are noise, so none
// of them is printed.
int notARecord(const std::string& file, const std::string& why) {
    return fileError(file, "not a record file (" + why + ")");
}

void warning(const std::string& file, const std::string& what) {
    std::fprintf(stderr, "movanta-rec: %s: warning: %s\n", file.c_str(), what.c_str());
}

// Numbers are printed the same whatever the locale.
std::string num(double v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 9);
    return std::string(buf, r.ptr);
}
std::string num(float v) {  // shortest text that reads back to the same float
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// One value per line: backslash, CR and LF are escaped so that a text never
// breaks the name=value line structure.
std::string escapeLine(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        if (c == '\\') out += "\\\\";
        else if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else out += c;
    }
    return out;
}

std::string csvField(std::string_view s) {
    if (s.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(s);
    std::string out = "\"";
    for (char c : s) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

void line(const char* name, const std::string& value) {
    std::printf("%s=%s\n", name, value.c_str());
}

// Standard output must have reached its destination (a full disk or a
// closed pipe is a failure for a script).
int finish(int status) {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "movanta-rec: write error on standard output\n");
        return kFileError;
    }
    return status;
}

// --- info -------------------------------------------------------------------

int cmdInfo(const std::string& file) {
    FileSource src(file);
    if (!src.isOpen()) return fileError(file, src.error());
    // A damaged record is still described, with the damage in Check=.
    const auto check = recording::checkRecord(src);
    if (check.damage == RecordDamage::NotARecord) return notARecord(file, check.reason);
    const RecordHeader h = *recording::readHeader(src);
    const auto i = [](int64_t v) { return std::to_string(v); };
    line("HeaderSize", i(h.HeaderSize));
    line("Major", i(h.Major));
    line("Minor", i(h.Minor));
    line("FrameWords", i(h.FrameWords));
    line("Total_Line", i(h.Total_Line));
    line("Analog_Num", i(h.Analog_Num));
    line("SW_Num", i(h.SW_Num));
    line("NumSamp", i(h.NumSamp));
    line("SampleRate", num(h.SampleRate));
    line("ADBit", i(h.ADBit));
    line("TriggerTime", base::formatLongMs(h.TriggerTime));
    line("PreBlocks", i(h.PreBlocks));
    line("TriggerOffset", i(h.TriggerOffset));
    line("TotalBlocks", i(h.TotalBlocks));
    line("DataBytes", i(h.DataBytes));
    line("CompressRatio", i(h.CompressRatio));
    line("CompressType", i(h.CompressType));
    line("CompressedBlocks", i(h.CompressedBlocks));
    line("DataGap", i(h.DataGap));
    line("TriggerKind", i(h.TriggerKind));
    line("TriggerChannel", i(h.TriggerChannel));
    line("AlgorithmNo", i(h.AlgorithmNo));
    line("TriggerType", i(h.TriggerType));
    std::string text;
    if (auto t = recording::readUserText(src, h)) text = base::gbkToUtf8(t->gbk);
    line("UserText", escapeLine(text));
    line("Check", check.ok ? std::string("OK") : check.reason);
    return finish(kOk);
}

// --- config -----------------------------------------------------------------

constexpr std::size_t kConfigFileSize = 4 + config::kConfigRecordSize;  // "FCfg" + record

int cmdConfig(const std::string& file) {
    FileSource src(file);
    if (!src.isOpen()) return fileError(file, src.error());
    std::vector<uint8_t> rec;
    std::array<uint8_t, 4> tag{};
    if (src.readAt(0, tag) && std::memcmp(tag.data(), "FCfg", 4) == 0) {
        if (src.size() != kConfigFileSize)
            return fileError(file, "configuration file size " + std::to_string(src.size()) +
                                       " expected " + std::to_string(kConfigFileSize));
        rec.resize(config::kConfigRecordSize);
        if (!src.readAt(4, rec)) return fileError(file, "read error");
    } else {
        const auto check = recording::checkRecord(src);
        if (check.damage == RecordDamage::NotARecord)
            return fileError(file, "neither a configuration file nor a record file (" +
                                       check.reason + ")");
        if (check.damage == RecordDamage::Blocks)
            return fileError(file, "no configuration record (" + check.reason + ")");
        auto r = recording::readConfiguration(src, *recording::readHeader(src));
        if (!r) return fileError(file, "configuration record incomplete");
        rec = std::move(*r);
    }
    config::describeConfigRecord(rec, [](const std::string& name, const std::string& value) {
        std::printf("%s=%s\n", name.c_str(), escapeLine(value).c_str());
    });
    // Listed anyway, so that a broken record can be looked at; the status
    // tells a script that it is not usable.
    if (!config::checkConfigRecord(rec)) {
        std::fprintf(stderr, "movanta-rec: %s: configuration record invalid\n", file.c_str());
        return finish(kFileError);
    }
    return finish(kOk);
}

// --- repair -----------------------------------------------------------------

int cmdRepair(const std::string& file, const std::string& out) {
    FileSource src(file);
    if (!src.isOpen()) return fileError(file, src.error());
    const auto h = recording::readHeader(src);
    if (!h) return notARecord(file, "no header");
    if (h->layout != recording::RecordLayout::Continuous) return fileError(file, "not a continuous file");
    if (auto err = recording::repairContinuousFile(file, out)) return fileError(out, *err);
    FileSource fixed(out);
    const auto fh = recording::readHeader(fixed);
    std::printf("%s: %d whole blocks\n", out.c_str(), fh ? fh->TotalBlocks : 0);
    return finish(kOk);
}

// --- check ------------------------------------------------------------------

int cmdCheck(const std::vector<std::string>& files) {
    bool allOk = true;
    for (const auto& file : files) {
        FileSource src(file);
        std::string result;
        if (!src.isOpen()) {
            result = "cannot open (" + src.error() + ")";
        } else {
            const auto c = recording::checkRecord(src);
            result = c.ok ? "OK" : c.reason;
        }
        if (result != "OK") allOk = false;
        std::printf("%s: %s\n", file.c_str(), result.c_str());
    }
    return finish(allOk ? kOk : kFileError);
}

// --- csv --------------------------------------------------------------------

struct BlockRange {
    int64_t first = 0;
    int64_t last = -1;
};

std::optional<BlockRange> parseBlocks(std::string_view s) {
    const auto colon = s.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    auto parse = [](std::string_view t) -> std::optional<int64_t> {
        int64_t v = 0;
        if (t.empty()) return std::nullopt;
        auto r = std::from_chars(t.data(), t.data() + t.size(), v);
        if (r.ec != std::errc() || r.ptr != t.data() + t.size() || v < 0) return std::nullopt;
        return v;
    };
    const auto a = parse(s.substr(0, colon));
    const auto b = parse(s.substr(colon + 1));
    if (!a || !b || *a > *b) return std::nullopt;
    return BlockRange{*a, *b};
}

// "blocks 7 to 9" or "block 9".
std::string blockSpan(int64_t first, int64_t last) {
    if (first == last) return "block " + std::to_string(first);
    return "blocks " + std::to_string(first) + " to " + std::to_string(last);
}

int cmdCsv(const std::string& file, bool raw, std::optional<BlockRange> blocks) {
    FileSource src(file);
    if (!src.isOpen()) return fileError(file, src.error());
    const auto check = recording::checkRecord(src);
    if (check.damage == RecordDamage::NotARecord) return notARecord(file, check.reason);
    const RecordHeader h = *recording::readHeader(src);

    BlockRange range{0, static_cast<int64_t>(h.TotalBlocks) - 1};
    if (blocks) {
        if (blocks->last >= h.TotalBlocks)
            return usage("blocks " + std::to_string(blocks->first) + ":" +
                         std::to_string(blocks->last) + " outside 0:" +
                         std::to_string(static_cast<int64_t>(h.TotalBlocks) - 1));
        range = *blocks;
    }

    // The configuration record names the channels and converts their codes.
    // A record cut in its blocks has none, and one that is invalid or
    // disagrees with the header describes nothing reliably: such a record
    // still gives its codes, under the channels' default names.
    config::Configuration cfg;
    cfg.setDefaults(config::CardCapacity{}, config::Instance{});
    std::string damage;  // the warning, empty for a consistent record
    switch (check.damage) {
        case RecordDamage::None:
        case RecordDamage::NotARecord:
            break;
        case RecordDamage::UserText:
            damage = "user text damaged (" + check.reason + "); the samples are whole";
            break;
        case RecordDamage::Blocks:
        case RecordDamage::Configuration: {
            std::string what = check.reason;
            if (check.damage == RecordDamage::Blocks)
                what += ": " + blockSpan(check.wholeBlocks, h.TotalBlocks - int64_t{1}) +
                        ", the configuration record and the user text are missing";
            if (!raw)
                return fileError(file, what + "; engineering values need the configuration "
                                              "record (--raw exports the codes)");
            damage = what + "; channels carry their default names";
            break;
        }
    }
    if (damage.empty() || check.damage == RecordDamage::UserText) {
        const auto rec = recording::readConfiguration(src, h);
        if (!rec || !config::applyConfigRecord(*rec, cfg))
            return fileError(file, "configuration record cannot be applied");
    }
    // The whole blocks of the range that the file holds.
    const int64_t lastPresent = std::min(range.last, check.wholeBlocks - 1);

    const int analog = h.Analog_Num;
    const int switches = h.SW_Num;
    const int words = h.FrameWords;
    const int64_t frames = h.NumSamp;
    // The consistency rules compare the frame words with the card's channel
    // count, not with the channels: a frame too short for its channels would
    // make every row read past its frame. (The counts themselves are within
    // the channel tables: readHeader() refuses others.)
    if (analog + (switches + 15) / 16 > words)
        return fileError(file, "frame of " + std::to_string(words) + " words cannot hold " +
                                   std::to_string(analog) + " analog and " +
                                   std::to_string(switches) + " switch channels");
    if (!(h.SampleRate > 0.0f) || !std::isfinite(h.SampleRate))
        return fileError(file, "sample rate " + num(h.SampleRate) + " not usable");

    std::string out = "t_s";
    // Codes have no unit: a unit in the heading would pass them off as values.
    for (int c = 0; c < analog; ++c) {
        const auto& ch = cfg.channels.analog[static_cast<std::size_t>(c)];
        out += ',' + csvField(raw ? ch.ChnName + " (code)" : ch.ChnName + " [" + ch.ChnUnits + "]");
    }
    for (int k = 0; k < switches; ++k)
        out += ',' + csvField(cfg.channels.sw[static_cast<std::size_t>(k)].SWName);
    out += '\n';
    std::fwrite(out.data(), 1, out.size(), stdout);

    // Time of a frame: frames before the trigger frame count 1/rate each;
    // in the compressed tail each frame stands for CompressRatio frames.
    const double rate = h.SampleRate;
    const int64_t triggerFrame = static_cast<int64_t>(h.PreBlocks) * frames + h.TriggerOffset;
    const int64_t compressedBlocks =
        std::clamp<int64_t>(h.CompressedBlocks, 0, h.TotalBlocks);
    const int64_t plainFrames = (h.TotalBlocks - compressedBlocks) * frames;
    const int64_t ratio = std::max<int32_t>(h.CompressRatio, 1);
    const double zero = cfg.card.VZero;
    const double fullScale = cfg.card.VMax;

    // Warned before the samples, so that a reader of a long export sees it
    // without waiting for the end.
    if (!damage.empty()) warning(file, damage);
    for (int64_t b = range.first; b <= lastPresent; ++b) {
        const auto data = recording::readData(src, h, b, b);
        if (!data) return fileError(file, "block " + std::to_string(b) + " cannot be read");
        out.clear();
        for (int64_t f = 0; f < frames; ++f) {
            const int64_t index = b * frames + f;
            const int64_t equivalent =
                index < plainFrames ? index : plainFrames + (index - plainFrames) * ratio;
            out += num(static_cast<double>(equivalent - triggerFrame) / rate);
            const uint8_t* frame = data->data() + static_cast<std::size_t>(f * words * 2);
            auto word = [frame](int w) {
                return static_cast<uint16_t>(frame[2 * w] | (frame[2 * w + 1] << 8));
            };
            for (int c = 0; c < analog; ++c) {
                out += ',';
                const uint16_t code = word(c);
                if (raw) {
                    out += std::to_string(code);
                } else {
                    out += num(config::engineeringValue(cfg.channels.analog[static_cast<std::size_t>(c)],
                                                        code, zero, fullScale));
                }
            }
            for (int k = 0; k < switches; ++k) {
                out += ',';
                out += (word(analog + k / 16) >> (k % 16)) & 1 ? '1' : '0';
            }
            out += '\n';
        }
        std::fwrite(out.data(), 1, out.size(), stdout);
    }
    return finish(damage.empty() ? kOk : kDamaged);
}

// --- comtrade and import ---------------------------------------------------------

namespace ct = recording::comtrade;

/// RECORD without its extension.
std::string stemOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
    return path.substr(0, dot);
}

std::optional<ct::TextEncoding> encodingArg(const std::string& s) {
    std::string v;
    for (char c : s) v += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (v == "gbk") return ct::TextEncoding::Gbk;
    if (v == "utf-8" || v == "utf8") return ct::TextEncoding::Utf8;
    if (v == "latin-1" || v == "latin1" || v == "iso-8859-1") return ct::TextEncoding::Latin1;
    return std::nullopt;
}

int cmdComtrade(const std::vector<std::string>& args) {
    std::optional<std::string> record;
    std::string base;
    ct::ExportOptions o;
    bool revGiven = false;
    std::optional<BlockRange> blocks;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size()) return std::nullopt;
            return args[++i];
        };
        if (a == "-o" || a == "--rev" || a == "--format" || a == "--encoding" || a == "--blocks" ||
            a == "--station" || a == "--device") {
            const auto v = value();
            if (!v) return usage(a + " needs a value");
            if (a == "-o") {
                base = *v;
                const std::string ext = v->size() > 4 ? v->substr(v->size() - 4) : "";
                if (ext == ".cfg" || ext == ".cff" || ext == ".CFG" || ext == ".CFF") base = v->substr(0, v->size() - 4);
            } else if (a == "--rev") {
                if (*v != "1999" && *v != "2013") return usage("--rev is 1999 or 2013");
                o.revision = std::stoi(*v);
                revGiven = true;
            } else if (a == "--format") {
                const auto f = ct::dataFormatFromName(*v);
                if (!f) return usage("--format is ascii, binary, binary32 or float32");
                o.format = *f;
            } else if (a == "--encoding") {
                const auto e = encodingArg(*v);
                if (!e || *e == ct::TextEncoding::Latin1) return usage("--encoding is gbk or utf-8");
                o.encoding = e;
            } else if (a == "--blocks") {
                blocks = parseBlocks(*v);
                if (!blocks) return usage("bad block range " + *v);
            } else if (a == "--station") {
                o.station = *v;
            } else {
                o.device = *v;
            }
        } else if (a == "--cff") {
            o.cff = true;
        } else if (a.rfind("-", 0) == 0 || record) {
            return usage("unexpected argument " + a);
        } else {
            record = a;
        }
    }
    if (!record) return usage("comtrade needs a RECORD");
    // A single file is a 2013 form; the newer formats too.
    if (!revGiven && (o.cff || o.format == ct::DataFormat::Binary32 || o.format == ct::DataFormat::Float32))
        o.revision = 2013;
    if (auto p = ct::exportOptionsProblem(o)) return usage(*p);
    if (base.empty()) base = stemOf(*record);
    const auto r = blocks ? ct::exportRecordFile(*record, base, o, blocks->first, blocks->last)
                          : ct::exportRecordFile(*record, base, o);
    if (!r.ok) {
        std::fprintf(stderr, "movanta-rec: %s\n", r.error.c_str());
        return kFileError;
    }
    bool damaged = false;
    for (const auto& w : r.warnings) {
        warning(*record, w);
        damaged = damaged || w.rfind("user text damaged", 0) == 0;
    }
    for (const auto& f : r.files) std::printf("%s\n", f.c_str());
    return finish(damaged ? kDamaged : kOk);
}

int cmdImport(const std::vector<std::string>& args) {
    std::optional<std::string> file;
    std::string out;
    ct::ImportOptions o;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-o" || a == "--encoding") {
            if (i + 1 >= args.size()) return usage(a + " needs a value");
            const std::string v = args[++i];
            if (a == "-o") {
                out = v;
            } else {
                o.encoding = encodingArg(v);
                if (!o.encoding) return usage("--encoding is gbk, utf-8 or latin-1");
            }
        } else if (a.rfind("-", 0) == 0 || file) {
            return usage("unexpected argument " + a);
        } else {
            file = a;
        }
    }
    if (!file) return usage("import needs a FILE.cfg or FILE.cff");
    // Without -o the record takes the recorder's name for it, known only
    // once the trigger time is read: it is written under a temporary name
    // and linked to its own, which never replaces an existing record.
    std::string target = out;
    if (out.empty()) {
        char pattern[] = "movanta-import-XXXXXX";
        const int fd = ::mkstemp(pattern);
        if (fd < 0) return fileError(".", std::strerror(errno));
        ::close(fd);
        target = pattern;
    }
    const auto r = ct::importComtrade(*file, target, o);
    if (!r.ok) {
        if (out.empty()) ::unlink(target.c_str());
        std::fprintf(stderr, "movanta-rec: %s\n", r.error.c_str());
        return kFileError;
    }
    for (const auto& w : r.warnings) std::fprintf(stderr, "movanta-rec: warning: %s\n", w.c_str());
    if (out.empty()) {
        out = recording::recordFileName(r.header.TriggerTime);
        // A link never replaces a file; where the file system has no links,
        // a rename after a look does nearly as well.
        bool placed = ::link(target.c_str(), out.c_str()) == 0;
        int err = errno;
        if (!placed && err != EEXIST && ::access(out.c_str(), F_OK) != 0) {
            placed = ::rename(target.c_str(), out.c_str()) == 0;
            err = errno;
        }
        ::unlink(target.c_str());
        if (!placed)
            return fileError(out, err == EEXIST || ::access(out.c_str(), F_OK) == 0
                                      ? std::string("exists; choose another name with -o")
                                      : std::string(std::strerror(err)));
    }
    std::printf("%s\n", out.c_str());
    return finish(r.partial ? kDamaged : kOk);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return usage();
    const std::string cmd = args[0];
    if (cmd == "-h" || cmd == "--help") {
        std::fputs(kUsageText, stdout);
        return finish(kOk);
    }
    if (cmd == "info" || cmd == "config") {
        if (args.size() != 2) return usage();
        return cmd == "info" ? cmdInfo(args[1]) : cmdConfig(args[1]);
    }
    if (cmd == "check") {
        if (args.size() < 2) return usage();
        return cmdCheck({args.begin() + 1, args.end()});
    }
    if (cmd == "csv") {
        std::optional<std::string> file;
        bool raw = false;
        std::optional<BlockRange> blocks;
        for (std::size_t i = 1; i < args.size(); ++i) {
            if (args[i] == "--raw") {
                raw = true;
            } else if (args[i] == "--blocks") {
                if (i + 1 >= args.size()) return usage("--blocks needs FIRST:LAST");
                blocks = parseBlocks(args[++i]);
                if (!blocks) return usage("bad block range " + args[i]);
            } else if (args[i].rfind("--", 0) == 0 || file) {
                return usage("unexpected argument " + args[i]);
            } else {
                file = args[i];
            }
        }
        if (!file) return usage();
        return cmdCsv(*file, raw, blocks);
    }
    if (cmd == "repair") {
        if (args.size() != 3) return usage();
        return cmdRepair(args[1], args[2]);
    }
    if (cmd == "comtrade") return cmdComtrade(args);
    if (cmd == "import") return cmdImport(args);
#ifdef MOVANTA_REC_PLOT
    if (cmd == "plot") {
        const int status = cmdPlot(args);
        if (status == kUsage) std::fputs(kUsageText, stderr);
        return finish(status);
    }
#endif
    return usage("unknown command " + cmd);
}
