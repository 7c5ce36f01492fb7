// The files a configuration is exchanged in: configuration files (.FCG), the
// display-order file (.grd) and the VPage file (.vpc), with the logic of the
// menu commands that read and write them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "config/config_record.h"
#include "config/dialog_rules.h"

namespace movanta::config {

inline constexpr std::size_t kConfigFileSize = 39788;  // "FCfg" + record
inline constexpr std::size_t kGridOrderFileSize = 588; // "GORD" + 292 int16

/// What a file command needs from the window it runs in.
class CommandUi {
public:
    virtual ~CommandUi() = default;
    virtual void message(const DialogMessage& m) = 0;
    /// A Yes/No question; true for Yes.
    virtual bool askYesNo(const DialogMessage& m) = 0;
};

/// Reads a whole small file; nothing when it cannot be opened or is larger
/// than `maxBytes` (the caller then reports a wrong size).
std::optional<std::vector<uint8_t>> readSmallFile(const std::string& path, std::size_t maxBytes,
                                                  bool* tooLarge = nullptr);
/// Writes a file atomically enough for settings-like files: false when it
/// cannot be created or written.
bool writeWholeFile(const std::string& path, std::span<const uint8_t> bytes);

// ---------------------------------------------------------------- .FCG

std::vector<uint8_t> makeConfigFile(std::span<const uint8_t, kConfigRecordSize> record);

enum class ConfigFileError { None, Size, Magic, Invalid };
/// Checks a configuration file's bytes in the order size, magic, record.
ConfigFileError checkConfigFile(std::span<const uint8_t> file);
/// The record inside a configuration file that passed `checkConfigFile`.
inline std::span<const uint8_t> configFileRecord(std::span<const uint8_t> file) {
    return file.subspan(4, kConfigRecordSize);
}

/// `menuLoadConfig` after the file was chosen. `borrow` is called before
/// the record is applied when the user accepts a record of another card.
/// `stillAllowed`, when given, is asked right before anything changes (a
/// run may have started while a question was open); false refuses.
/// Returns true when the configuration was replaced.
bool loadConfigFileCommand(const std::string& path, Configuration& cfg, bool borrowedInForce,
                           CommandUi& ui, const std::function<void()>& borrow,
                           const std::function<bool()>& stillAllowed = {});

/// `menuSaveConfig` after the file was chosen.
bool saveConfigFileCommand(const std::string& path, const Configuration& cfg, int variant,
                           CommandUi& ui);

/// The default configuration applied after a reset: card name + ".FCG",
/// else "Default.FCG", in `folder`. True when a record was applied.
bool applyDefaultConfigFile(const std::string& folder, Configuration& cfg);

// ---------------------------------------------------------------- .grd

using GridOrder = std::array<uint16_t, kVPageListSize>;

std::vector<uint8_t> makeGridOrderFile(const GridOrder& order);
/// The display order in a file's bytes; on failure the message to show.
std::optional<GridOrder> parseGridOrderFile(std::span<const uint8_t> file, DialogMessage* error);
/// Reads a display-order file; on failure shows the message and returns nothing.
std::optional<GridOrder> loadGridOrderCommand(const std::string& path, CommandUi& ui);
bool saveGridOrderCommand(const std::string& path, const GridOrder& order, CommandUi& ui);

/// Makes the first `count` entries a permutation of 0..count−1: each value
/// clamped, then a value equal to an earlier one is decreased (wrapping from
/// 0 to count−1) until it is unique.
void normaliseGridOrder(GridOrder& order, int count);

// ---------------------------------------------------------------- .vpc

struct VpcContent {
    int32_t analogCount = 0;
    int32_t switchCount = 0;
    std::vector<int32_t> analog;  // as many numbers as the file holds, up to analogCount
    std::vector<int32_t> sw;
};

/// The text of a VPage file (CR LF line ends). `analogRows` and `switchRows`
/// are the channel-number column texts of the dialog's grids.
std::string makeVpcText(const std::string& analogCount, const std::string& switchCount,
                        const std::vector<std::string>& analogRows,
                        const std::vector<std::string>& switchRows);
/// Nothing when the first line is not "VPC" or a count is missing or negative.
std::optional<VpcContent> parseVpcText(std::string_view text);

/// The dialog's rows after reading a VPage file: counts with their clamping,
/// new rows filled with the next channel numbers, and each number taken only
/// when it names an existing channel.
VPageRows applyVpc(const VpcContent& vpc, const ChannelModel& m, VPageRows rows);

inline constexpr const char* kVpcSaveTitle = "指定要保存的万能页配置文件名";
inline constexpr const char* kVpcOpenTitle = "选定要读取的万能页配置文件";
inline constexpr const char* kVpcFilter = "万能页配置文件 (*.vpc)|*.vpc|所有文件 (*.*)|*.*";
inline constexpr const char* kVpcSuffix = "VPC";

/// "存配置" after the file was chosen: writes `text` (from `makeVpcText`);
/// "不能创建新文件!" when the file cannot be created.
bool saveVpcCommand(const std::string& path, const std::string& text, CommandUi& ui);
/// "读配置" after the file was chosen: nothing (and no message) when the file
/// cannot be read or is not a VPage file.
std::optional<VpcContent> loadVpcCommand(const std::string& path);

/// Adds a file to the recent VPage files: newest first, at most 6, no repeats.
void addRecentPageFile(std::vector<std::string>& recent, const std::string& file);

}  // namespace movanta::config
