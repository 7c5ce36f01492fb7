// movanta-rec: record files for scripts. Prints a record's header, its
// configuration, its consistency and its samples as CSV.
//
// Exit status: 0 success, 1 a file that cannot be read or used, 2 bad
// arguments.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/gbk.h"
#include "base/ole_date.h"
#include "config/channel_model.h"
#include "config/config_record.h"
#include "config/settings.h"
#include "recording/record_file.h"

namespace {

using namespace movanta;
using recording::FileSource;
using recording::RecordHeader;

constexpr int kOk = 0;
constexpr int kFileError = 1;
constexpr int kUsage = 2;

constexpr const char* kUsageText =
    "usage: movanta-rec info FILE | config FILE | check FILE... | "
    "csv FILE [--raw] [--blocks FIRST:LAST]\n";

int usage(const std::string& why = {}) {
    if (!why.empty()) std::fprintf(stderr, "movanta-rec: %s\n", why.c_str());
    std::fputs(kUsageText, stderr);
    return kUsage;
}

int fileError(const std::string& file, const std::string& why) {
    std::fprintf(stderr, "movanta-rec: %s: %s\n", file.c_str(), why.c_str());
    return kFileError;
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
    std::array<uint8_t, recording::kRecordHeaderSize> bytes{};
    if (!src.readAt(0, bytes)) {
        line("Check", "header incomplete");
        return finish(kFileError);
    }
    const RecordHeader h = *recording::unpackRecordHeader(bytes);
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
    if (h.isCurrent()) {
        if (auto t = recording::readUserText(src, h)) text = base::gbkToUtf8(t->gbk);
    }
    line("UserText", escapeLine(text));
    const auto check = recording::checkRecord(src);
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
        const auto h = recording::readHeader(src);
        if (!h) return fileError(file, "neither a record file nor a configuration file");
        auto r = recording::readConfiguration(src, *h);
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

int cmdCsv(const std::string& file, bool raw, std::optional<BlockRange> blocks) {
    FileSource src(file);
    if (!src.isOpen()) return fileError(file, src.error());
    const auto check = recording::checkRecord(src);
    if (!check.ok) return fileError(file, check.reason);
    const RecordHeader h = *recording::readHeader(src);
    const auto rec = recording::readConfiguration(src, h);
    config::Configuration cfg;
    cfg.setDefaults(config::CardCapacity{}, config::Instance{});
    if (!rec || !config::applyConfigRecord(*rec, cfg))
        return fileError(file, "configuration record cannot be applied");

    BlockRange range{0, static_cast<int64_t>(h.TotalBlocks) - 1};
    if (blocks) {
        if (blocks->last >= h.TotalBlocks)
            return usage("blocks " + std::to_string(blocks->first) + ":" +
                         std::to_string(blocks->last) + " outside 0:" +
                         std::to_string(static_cast<int64_t>(h.TotalBlocks) - 1));
        range = *blocks;
    }

    const int analog = h.Analog_Num;
    const int switches = h.SW_Num;
    const int words = h.FrameWords;
    const int64_t frames = h.NumSamp;
    // The consistency rules compare the frame words with the card's channel
    // count, not with the channels: a frame too short for its channels would
    // make every row read past its frame.
    if (analog < 0 || analog > config::kMaxAnalog || switches < 0 ||
        switches > config::kMaxSwitch || analog + (switches + 15) / 16 > words)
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

    for (int64_t b = range.first; b <= range.last; ++b) {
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
    return finish(kOk);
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
    return usage("unknown command " + cmd);
}
