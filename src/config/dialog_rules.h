// What the configuration dialogs do when confirmed, as plain functions: typed
// texts in, new model values or the message to show out. The windows only
// collect the texts and show what comes back.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "config/settings.h"

namespace movanta::config {

/// A message box to show: text and caption.
struct DialogMessage {
    std::string text;
    std::string caption;
    bool operator==(const DialogMessage&) const = default;
};

/// The notice of a settings change refused because a run is active.
inline constexpr const char* kRunActiveNotice = "提示:采样期间不许修改";

/// The caption of messages that keep a dialog open.
inline constexpr const char* kCaptionNotAllowed = "不允许退出";

// ---------------------------------------------------------------- group dialog

struct GroupDialogInput {
    std::string analog;      // Edit_Analog
    std::string binary;      // Edit_Binary
    std::string acFrq;       // Edit_ACFrq
    std::string envTemp;     // EditEnvTemp
    std::string totalPages;  // Edit_TotalPages
};

/// The group dialog's fields as it opens: the counts, `ACFrq` and `EnvTemp`
/// with two decimals, `TotalPages`.
GroupDialogInput groupDialogFields(const ChannelModel& m);

/// OK of the group dialog. Every field is checked before anything changes:
/// a refusal returns the message that keeps the dialog open and leaves `cfg`
/// exactly as it was; nothing means the model took all the typed values.
std::optional<DialogMessage> confirmGroupDialog(Configuration& cfg, const GroupDialogInput& in,
                                                const CardCapacity& cap);

/// The check after the group dialog closed: NumChn must hold every analog channel.
std::optional<DialogMessage> groupDialogAfterClose(const Configuration& cfg);

/// `Edit_SampPerPeriod` for a typed line frequency.
int32_t groupDialogPointsPerCycle(const Configuration& cfg, const std::string& typedAcFrq);

/// The group dialog and the channel and switch dialogs opened from it edit a
/// copy of the configuration, so that Cancel leaves everything as it was; a
/// confirmed dialog hands its counts, line values, channels, switch channels
/// and lines, and the frame layout of the card settings, over to `cfg`.
void takeGroupDialogEdits(Configuration& cfg, const Configuration& edited);

/// A channel count typed into the group dialog, as the channel and switch
/// dialogs are opened for it: unreadable text keeps `current`, then 0..`max`.
int32_t groupDialogTypedCount(const std::string& text, int32_t current, int32_t max);

/// `TotalPages` as typed: unreadable or below 1 gives 1.
int32_t groupDialogTotalPages(const std::string& text);

/// The hint of `EditEnvTemp` for a typed ambient temperature: the ambient
/// probe's channel name, or "?" when no existing channel is meant.
std::string groupDialogProbeHint(const ChannelModel& m, const std::string& typedEnvTemp);

// ---------------------------------------------------------------- channel dialogs

/// Rows of one column of the analog channel grid.
enum ChannelRow : int {
    kChnRowNumber = 0,
    kChnRowName,
    kChnRowPage,
    kChnRowUnits,
    kChnRowCoeA,
    kChnRowCoeB,
    kChnRowKind,
    kChnRowPreAmp,
    kChnRowCompress,
    kChnRowDigits,
    kChnRowAxialZero,
    kChnRowYWeight,
};
inline constexpr int kChannelRows = 12;
/// The row titles of the analog channel grid.
extern const std::array<const char*, kChannelRows> kChannelRowTitles;

/// One column of the analog channel grid: rows 0..11 (row 0, the number, is read-only).
using ChannelColumn = std::array<std::string, kChannelRows>;

/// The column the grid shows for channel `index`.
ChannelColumn channelColumnFor(const AnalogChannel& c, int index);

/// `LabelChnProp` for a column as it is typed now.
std::string channelColumnLabel(int channel, const ChannelColumn& col, double fullScaleCode);

/// A double-click on a cell of `row`: the kind and compression texts step on,
/// the zero-line row takes trunc(zero code), the height share 100. Nothing for
/// the other rows (they are edited).
std::optional<std::string> channelCellDoubleClick(int row, const std::string& text,
                                                  double zeroCode);

/// OK of the analog channel dialog for channels 0..columns.size()−1; the line
/// names come from the group grid. A coefficient or magnification still
/// showing the text it was shown with keeps its stored value exactly; a
/// `ChnCoeB` or `ChnPreAmp` of 0 takes the default 1, since both divide.
void confirmChannelDialog(Configuration& cfg, const std::vector<ChannelColumn>& columns,
                          const std::vector<std::string>& lineNames);

/// Columns of the switch grid.
enum SwitchColumn : int {
    kSwColNumber = 0,
    kSwColName,
    kSwColStart,
    kSwColPreTime,
    kSwColTime,
    kSwColCompressTime,
    kSwColPage,
    kSwColCompress,
    kSwColYWeight,
};
inline constexpr int kSwitchColumns = 9;
extern const std::array<const char*, kSwitchColumns> kSwitchColumnTitles;

/// One row of the switch grid: 序号, 名称, 启动标志, 预记录时间ms, 记录时间ms,
/// 压缩记录时间ms, 所属页号, 压缩记录方式, 显示高度份额.
using SwitchRow = std::array<std::string, kSwitchColumns>;

/// The row the grid shows for switch channel `index`.
SwitchRow switchRowFor(const SwitchChannel& c, int index);

/// A double-click on a cell of `column`: the start flag and the compression
/// texts step on; nothing for the other columns.
std::optional<std::string> switchCellDoubleClick(int column, const std::string& text);

void confirmSwitchDialog(Configuration& cfg, const std::vector<SwitchRow>& rows);

// ---------------------------------------------------------------- colour dialog

/// A typed hexadecimal colour; unreadable text gives 0x008000.
uint32_t parseColorHex(const std::string& text);
/// `EditColorNum` on leaving: 16..72, unreadable text keeps `current`.
int32_t colorNumOnLeave(const std::string& text, int32_t current);
/// The "用途" column: the four fixed entries, then N + "号曲线".
std::string colorEntryPurpose(int entry);
/// `LabelNote`.
std::string colorNoteText(int32_t analogNum);
/// A colour as the grid shows it: 8 hexadecimal digits, upper case.
std::string colorHexText(uint32_t color);
/// The channels drawn in trace entry `entry` (4 and above) when `colorNum`
/// colours are in use: analog channels entry − 4, entry − 4 + (colorNum − 4),
/// … below `Analog_Num`, then the switch channels with the same numbers below
/// `SW_Num`, marked "*": "0,12,*0,*12". Empty for entries 0..3.
std::string colorEntryChannels(const ChannelModel& m, int entry, int32_t colorNum);
/// "缺省值": the default colours for entries 0..colorNum−1 of both rows.
void restoreDefaultColors(ColorScheme& scheme, int32_t colorNum);

// ---------------------------------------------------------------- VPage dialog

/// Row counts for typed counts: analog 0..Analog_Num, switch 0..SW_Num, and
/// one analog row when both would be empty.
std::pair<int32_t, int32_t> vpageRowCounts(const ChannelModel& m, const std::string& analog,
                                           const std::string& binary);

/// The channel numbers of the VPage dialog's two grids.
struct VPageRows {
    std::vector<int32_t> analog;
    std::vector<int32_t> sw;
    bool operator==(const VPageRows&) const = default;
};

/// The number a row's typed text stands for: the text read as a whole
/// number, else the row index (as OK reads it).
int32_t vpageRowNumber(const std::string& text, int row);
/// A grid's rows for a new count: rows past the count are dropped, new rows
/// take the channel after the last one, wrapping at `channels`.
void resizeVPageRows(std::vector<int32_t>& rows, int32_t count, int32_t channels);
/// "以第1通道为准顺序增加通道号": the rows below the first take consecutive
/// channel numbers after it, wrapping at the grid's own channel count.
void fillVPageRowsFromFirst(std::vector<int32_t>& rows, int32_t channels);
/// "算法n": the algorithm's analog channels and associated analog channels,
/// then its associated switch channels, with the dialog's count limits.
VPageRows vpageRowsFromAlgorithm(const TriggerAlgorithm& a, const ChannelModel& m);
/// OK of the VPage dialog from the channel-number column of both grids.
VPage confirmVPageDialog(const ChannelModel& m, const std::vector<std::string>& analogRows,
                         const std::vector<std::string>& switchRows);

// ---------------------------------------------------------------- card dialog

struct CardDialogInput {
    bool simulate = false;        // "使用虚拟AD板"
    bool simulateRandom = false;  // "周期数据加随机野点"
    std::string ioBase, physAddr, irq, begChn, numChn, numBuf, numSamp, frqSamp, ampGain, adBit;
    bool onlineFilter = false;
    bool onlineResamp = false;
    std::string filterCoe, resampNum;
    bool resampKeepLast = true;  // "保留最后1点" (else "保留平均值")
    /// The simulated-source popup's choices; nothing keeps the stored value.
    std::optional<int32_t> simulateType;
    std::optional<std::string> simulateFile;
    std::optional<int32_t> simulateInterval;
};

enum class CardDialogOutcome { Applied, Error, Question };

struct CardDialogResult {
    CardDialogOutcome outcome = CardDialogOutcome::Applied;
    DialogMessage message;  // the error, or the question to ask (OK/Cancel)
};

/// OK of the card dialog. A field that must be a number and is not gives
/// Error and changes nothing. When blocks would come faster than 50 a second
/// and `blockRateConfirmed` is false, the result is the Question and nothing
/// changes: ask it, and on OK call again with `blockRateConfirmed` = true.
CardDialogResult confirmCardDialog(Configuration& cfg, const CardDialogInput& in,
                                   const CardCapacity& cap, bool borrowed,
                                   bool blockRateConfirmed);

/// The per-channel frequency the card dialog shows for typed values.
double cardDialogFrequency(const Configuration& cfg, const CardCapacity& cap, bool borrowed,
                           int32_t numChn, int32_t frqSamp, bool resamp, int32_t resampNum);

/// Block size rounded up so that numChn × numSamp ≥ the minimum block words.
int32_t roundBlockSize(int32_t numSamp, int32_t numChn, int32_t minBlockWords);

/// `ADBit` of 17 or more forces the simulated source; the hint it shows.
std::string adBitTooLargeHint(int32_t adBit);

/// The status line when the dialog opens: "每通道采样频率=" + 3 decimals + " Hz".
std::string cardDialogOpeningFrequencyText(double frequency);
/// The status line while the fields are edited: general format, 4 digits.
std::string cardDialogFrequencyText(double frequency);
/// The hint of the block-size label: "最小值=" + trunc(minimum block words / numChn).
std::string blockSizeHint(int32_t minBlockWords, int32_t numChn);
/// trunc(zero code) ≠ 2^(ADBit−1): the codes do not belong to the resolution.
bool adBitMismatch(const CardSettings& card);
inline constexpr const char* kAdBitMismatchText = "警告：ADBit与VZero不匹配!";
/// The status line when no card driver is bound and the simulated source is forced.
inline constexpr const char* kNoDriverText = "未安装AD板驱动程序!";

/// The filter and resampling fields on leaving: 1..999 (unreadable → 950)
/// and 2..1000 (unreadable → 2).
int32_t filterCoeOnLeave(const std::string& text);
int32_t resampNumOnLeave(const std::string& text);

/// The block delay typed into the input box: negative → 0, unreadable → 0.
int32_t simulateIntervalFromText(const std::string& text);
/// The delay item of the simulated-source popup: "仿真数据块时延(" + ms + "ms)".
std::string simulateIntervalCaption(int32_t ms);

/// The per-channel sampling frequency after OK. `oldFrqSamp` and `oldChnFrq`
/// are the values in force before the dialog's values were taken (for a
/// replayed record: the record's own). With a borrowed configuration or
/// without a driver the old frequency is scaled by the new `FrqSamp`; else
/// the driver is asked. A result that is not ≥ 0 becomes 1.
float cardDialogChannelFrequency(const Configuration& cfg, const CardCapacity& cap, bool borrowed,
                                 int32_t oldFrqSamp, float oldChnFrq);

// ---------------------------------------------------------------- recorder dialog

struct RecorderDialogInput {
    int compressType = -1;  // list index, −1 none
    std::string compressRatio, maxBlock, faultBlockNum, compressFaultBlockNum, fileNum,
        endBlock, dispFrq;
    bool autoStart = false, autoRestoreCfg = true, autoPrint = false;
};

/// OK of the recorder dialog; returns true when `MaxBlock` changed (the view
/// is then dropped).
bool confirmRecorderDialog(Configuration& cfg, const RecorderDialogInput& in);

/// `CompressRatio` for a typed ratio: 1 means one frame per cycle; with type 0
/// a ratio below a cycle is raised to it.
int32_t compressRatioFor(int32_t typed, int32_t compressType, int32_t pointsPerCycle);

/// The recorder dialog's status line when it opens.
std::string recorderSummary(const Configuration& cfg);

}  // namespace movanta::config
