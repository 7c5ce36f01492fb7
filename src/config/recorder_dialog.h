// The recorder dialog "录波器缓冲区设置" as plain rules: the texts it shows
// while fields are edited, and its continuous-saving group (the block
// fields it adjusts, the default backup name, the size line and OK). The
// window only shows what these return.
#pragma once

#include <cstdint>
#include <string>

#include "config/settings.h"

namespace movanta::config {

/// A duration in the dialog's texts: "12.50s" below a minute, else whole
/// units as "1h2m3.00s" (leading zero units left out).
std::string recorderDurationText(double seconds);

/// What the dialog's fields hold while they are edited (texts as typed).
struct RecorderFieldsText {
    std::string maxBlock, faultBlockNum, compressFaultBlockNum, compressRatio, endBlock;
};

/// The live texts: the status line, and the hints of the fault-block,
/// compressed-block and block-limit fields.
struct RecorderLiveTexts {
    std::string status;
    std::string faultHint, compressHint, endBlockHint;
    bool showDisplayRefresh = false;  // typed MaxBlock is 1: the refresh field instead of EndBlock
};
RecorderLiveTexts recorderLiveTexts(const Configuration& cfg, const RecorderFieldsText& typed);

/// The hint of the `EndBlock` label when the dialog opens.
std::string endBlockLabelHint(const Configuration& cfg);
inline constexpr const char* kEndBlockFieldHint = "记录此块数时自动停止，0表示不限制";

/// `CheckBoxContinuousSave` checked: the block fields' new texts (MaxBlock
/// kept above 1, else 10; EndBlock kept above 0, else MaxBlock's).
struct ContinuousBlockFields {
    std::string maxBlock, endBlock;
};
ContinuousBlockFields continuousBlockFields(const std::string& maxBlock, const std::string& endBlock);

/// "以当前时间": "F" + yyyymmddhhnnss + ".DAT" of `now`.
std::string currentTimeFileName(double now);
/// "使用缺省名称": "_BAK" before the file name's last "." (F001.DAT gives
/// F001_BAK.DAT); a name without "." gets "_BAK" in front. Only the last
/// path element is looked at, so a dot or the place of a folder is kept.
std::string defaultBackupFileName(const std::string& file);

/// The status line while continuous saving is checked.
std::string continuousStatusText(const Configuration& cfg, const std::string& endBlockText);

/// OK of the continuous-saving group, after the recorder fields were taken.
struct ContinuousDialogInput {
    bool continuous = false, backup = false;
    std::string minutes, file, backupFile;
};
struct ContinuousDialogResult {
    std::string minutesText;  // written back into its field
    bool switchedOff = false;  // refused: the check box is cleared
    bool ask = false;          // the message box below is shown
    std::string message, caption;
};
ContinuousDialogResult confirmContinuousSave(Configuration& cfg, const ContinuousDialogInput& in);

}  // namespace movanta::config
