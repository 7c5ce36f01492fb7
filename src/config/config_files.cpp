#include "config/config_files.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "base/bytes.h"
#include "base/numbers.h"

namespace movanta::config {

namespace {

constexpr const char* kCaptionConfigFile = "打开配置文件错误";
constexpr const char* kCaptionGridFile = "打开显示顺序文件错误";
constexpr uint8_t kConfigMagic[4] = {'F', 'C', 'f', 'g'};
constexpr uint8_t kGridMagic[4] = {'G', 'O', 'R', 'D'};

bool startsWith(std::span<const uint8_t> bytes, const uint8_t (&magic)[4]) {
    return bytes.size() >= 4 && std::memcmp(bytes.data(), magic, 4) == 0;
}

}  // namespace

std::optional<std::vector<uint8_t>> readSmallFile(const std::string& path, std::size_t maxBytes,
                                                  bool* tooLarge) {
    if (tooLarge) *tooLarge = false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<uint8_t> bytes;
    char buf[8192];
    while (in) {
        in.read(buf, sizeof buf);
        const auto n = static_cast<std::size_t>(in.gcount());
        if (bytes.size() + n > maxBytes) {
            // Never hold more than the format can have: a larger file is
            // simply of the wrong size.
            if (tooLarge) *tooLarge = true;
            bytes.resize(maxBytes + 1);
            return bytes;
        }
        bytes.insert(bytes.end(), buf, buf + n);
    }
    if (in.bad()) return std::nullopt;
    return bytes;
}

bool writeWholeFile(const std::string& path, std::span<const uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    return static_cast<bool>(out);
}

// ---------------------------------------------------------------- .FCG

std::vector<uint8_t> makeConfigFile(std::span<const uint8_t, kConfigRecordSize> record) {
    std::vector<uint8_t> file(kConfigFileSize);
    std::memcpy(file.data(), kConfigMagic, 4);
    std::memcpy(file.data() + 4, record.data(), record.size());
    return file;
}

ConfigFileError checkConfigFile(std::span<const uint8_t> file) {
    if (file.size() != kConfigFileSize) return ConfigFileError::Size;
    if (!startsWith(file, kConfigMagic)) return ConfigFileError::Magic;
    if (!checkConfigRecord(configFileRecord(file))) return ConfigFileError::Invalid;
    return ConfigFileError::None;
}

bool loadConfigFileCommand(const std::string& path, Configuration& cfg, bool borrowedInForce,
                           CommandUi& ui, const std::function<void()>& borrow,
                           const std::function<bool()>& stillAllowed) {
    const auto file = readSmallFile(path, kConfigFileSize);
    if (!file) return false;  // a file that cannot be opened ends the command silently
    switch (checkConfigFile(*file)) {
        case ConfigFileError::Size: ui.message({"文件大小不对!", kCaptionConfigFile}); return false;
        case ConfigFileError::Magic: ui.message({"文件头标志错误!", kCaptionConfigFile}); return false;
        case ConfigFileError::Invalid: ui.message({"配置信息非法!", kCaptionConfigFile}); return false;
        case ConfigFileError::None: break;
    }
    const auto record = configFileRecord(*file);
    const bool foreign = !borrowedInForce && recordCardNameField(record) != cardNameField(cfg.cardName);
    if (foreign && !ui.askYesNo({"请确认 仍使用新配置？", "配置文件与当前AD板可能不兼容"})) return false;
    // A run may have started while the question was open: its buffers were
    // made for the settings in force, which must not change under it.
    if (stillAllowed && !stillAllowed()) {
        ui.message({kRunActiveNotice, kCaptionConfigFile});
        return false;
    }
    if (foreign && borrow) borrow();
    if (!applyConfigRecord(record, cfg)) {
        ui.message({"警告!!!配置信息有误,本程序要重新配置!", "使用配置文件中消息失败"});
        return false;
    }
    ui.message({"新配置已生效!", "读取配置文件成功"});
    return true;
}

bool saveConfigFileCommand(const std::string& path, const Configuration& cfg, int variant,
                           CommandUi& ui) {
    const ConfigRecord record = packConfigRecord(cfg, variant);
    if (!writeWholeFile(path, makeConfigFile(record))) {
        ui.message({"不能创建新文件!", kCaptionConfigFile});
        return false;
    }
    ui.message({"现在用户可以把配置信息文件妥善保管!", "配置信息已存盘"});
    return true;
}

bool applyDefaultConfigFile(const std::string& folder, Configuration& cfg) {
    std::string dir = folder;
    if (!dir.empty() && dir.back() != '/') dir += '/';
    for (const std::string& name : {cfg.cardName + ".FCG", std::string("Default.FCG")}) {
        const auto file = readSmallFile(dir + name, kConfigFileSize);
        if (!file) continue;
        if (file->size() != kConfigFileSize || !startsWith(*file, kConfigMagic)) return false;
        const auto record = configFileRecord(*file);
        if (base::getU32le(record.data()) != kConfigRecordSize) return false;
        return applyConfigRecord(record, cfg);
    }
    return false;
}

// ---------------------------------------------------------------- .grd

std::vector<uint8_t> makeGridOrderFile(const GridOrder& order) {
    std::vector<uint8_t> file(kGridOrderFileSize);
    std::memcpy(file.data(), kGridMagic, 4);
    for (std::size_t i = 0; i < order.size(); ++i) base::putU16le(&file[4 + 2 * i], order[i]);
    return file;
}

std::optional<GridOrder> parseGridOrderFile(std::span<const uint8_t> file, DialogMessage* error) {
    auto fail = [&](const char* text) -> std::optional<GridOrder> {
        if (error) *error = {text, kCaptionGridFile};
        return std::nullopt;
    };
    if (file.size() != kGridOrderFileSize) return fail("文件大小不对!");
    if (!startsWith(file, kGridMagic)) return fail("文件头标志错误!");
    GridOrder order;
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = base::getU16le(&file[4 + 2 * i]);
    return order;
}

std::optional<GridOrder> loadGridOrderCommand(const std::string& path, CommandUi& ui) {
    const auto file = readSmallFile(path, kGridOrderFileSize);
    if (!file) return std::nullopt;
    DialogMessage error;
    auto order = parseGridOrderFile(*file, &error);
    if (!order) ui.message(error);
    return order;
}

bool saveGridOrderCommand(const std::string& path, const GridOrder& order, CommandUi& ui) {
    if (!writeWholeFile(path, makeGridOrderFile(order))) {
        ui.message({"不能创建新文件!", kCaptionGridFile});
        return false;
    }
    return true;
}

void normaliseGridOrder(GridOrder& order, int count) {
    count = std::clamp(count, 0, static_cast<int>(order.size()));
    if (count == 0) return;
    // The stored values are signed 16-bit positions.
    for (int i = 0; i < count; ++i)
        order[i] = static_cast<uint16_t>(std::clamp<int>(static_cast<int16_t>(order[i]), 0, count - 1));
    for (int i = 1; i < count; ++i) {
        // At most `count` steps: among count values one is always free.
        for (int step = 0; step < count; ++step) {
            if (std::find(order.begin(), order.begin() + i, order[i]) == order.begin() + i) break;
            order[i] = static_cast<uint16_t>(order[i] == 0 ? count - 1 : order[i] - 1);
        }
    }
}

// ---------------------------------------------------------------- .vpc

std::string makeVpcText(const std::string& analogCount, const std::string& switchCount,
                        const std::vector<std::string>& analogRows,
                        const std::vector<std::string>& switchRows) {
    std::string text = "VPC\r\n" + analogCount + " " + switchCount + "\r\n";
    for (const auto& row : analogRows) text += row + "\r\n";
    for (const auto& row : switchRows) text += row + "\r\n";
    return text;
}

namespace {

/// Splits on LF, dropping a CR before it.
std::vector<std::string_view> textLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return lines;
}

}  // namespace

std::optional<VpcContent> parseVpcText(std::string_view text) {
    const auto lines = textLines(text);
    if (lines.size() < 2 || lines[0] != "VPC") return std::nullopt;
    const std::string_view counts = lines[1];
    const auto blank = counts.find(' ');
    if (blank == std::string_view::npos) return std::nullopt;
    const auto a = base::parseInt(counts.substr(0, blank));
    const auto b = base::parseInt(counts.substr(blank + 1));
    if (!a || !b || *a < 0 || *b < 0) return std::nullopt;
    VpcContent vpc;
    vpc.analogCount = *a;
    vpc.switchCount = *b;
    // Only as many numbers as the file really holds; a count never makes us
    // reserve more than the text's own size.
    std::size_t line = 2;
    for (int32_t k = 0; k < *a && line < lines.size(); ++k, ++line)
        vpc.analog.push_back(base::parseInt(lines[line]).value_or(-1));
    for (int32_t k = 0; k < *b && line < lines.size(); ++k, ++line)
        vpc.sw.push_back(base::parseInt(lines[line]).value_or(-1));
    return vpc;
}

namespace {

void takeNumbers(std::vector<int32_t>& rows, const std::vector<int32_t>& numbers, int32_t channels) {
    for (std::size_t k = 0; k < numbers.size() && k < rows.size(); ++k)
        if (static_cast<int32_t>(k) < channels && numbers[k] >= 0 && numbers[k] < channels)
            rows[k] = numbers[k];
}

}  // namespace

VPageRows applyVpc(const VpcContent& vpc, const ChannelModel& m, VPageRows rows) {
    const auto [a, b] = vpageRowCounts(m, std::to_string(vpc.analogCount), std::to_string(vpc.switchCount));
    resizeVPageRows(rows.analog, a, m.Analog_Num);
    resizeVPageRows(rows.sw, b, m.SW_Num);
    takeNumbers(rows.analog, vpc.analog, m.Analog_Num);
    takeNumbers(rows.sw, vpc.sw, m.SW_Num);
    return rows;
}

bool saveVpcCommand(const std::string& path, const std::string& text, CommandUi& ui) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    if (!writeWholeFile(path, std::span<const uint8_t>(bytes, text.size()))) {
        ui.message({"不能创建新文件!", kCaptionConfigFile});
        return false;
    }
    return true;
}

std::optional<VpcContent> loadVpcCommand(const std::string& path) {
    // A VPage file holds at most 2 + 292 short lines; anything much larger is
    // not one, and is not read into memory whole.
    constexpr std::size_t kMaxVpcBytes = 64 * 1024;
    bool tooLarge = false;
    const auto bytes = readSmallFile(path, kMaxVpcBytes, &tooLarge);
    if (!bytes || tooLarge) return std::nullopt;
    return parseVpcText(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

void addRecentPageFile(std::vector<std::string>& recent, const std::string& file) {
    std::erase(recent, file);
    recent.insert(recent.begin(), file);
    if (recent.size() > 6) recent.resize(6);
}

}  // namespace movanta::config
