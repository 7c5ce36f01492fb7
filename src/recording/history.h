// Record files outside a run: the history dialog's check report, delete,
// user-text update and repair; loading a record (whole or a block range)
// for the view; the two save commands; the record acceptance check; and the
// persistent test condition text and save-dialog text.
//
// Everything here is plain logic: it returns the texts, messages and values
// the windows show, and the windows only display them. Record files are
// untrusted input: every read is checked against the real file size first,
// nothing is allocated beyond what the file holds, and no field is trusted
// to index anything before it was clamped.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/settings_store.h"
#include "config/dialog_rules.h"
#include "recording/record_file.h"

namespace movanta::recording {

using config::DialogMessage;

// ---------------------------------------------------------------- check report

/// Why the last check failed (0 after an OK check).
enum class CheckResult : int {
    None = 0,
    BadName = 1,     // the file could not be opened
    BadMagic = 2,    // shorter than a header, or bytes 8 and 9 are not "MV"
    BadHeader = 3,   // DataBytes disagrees with the block geometry
    Repairable = 5,  // configuration record invalid or missing, or size mismatch
};

struct HistoryCheck {
    std::string report;    // the report window's text
    std::string userText;  // the user-text window (UTF-8)
    bool valid = false;    // the check ended with OK
    CheckResult result = CheckResult::None;
    bool fixEnabled = false;
    /// Total blocks of the header when it could be read.
    std::optional<int32_t> blockCount;
    bool readError = false;  // a read or memory failure cut the check short
    /// Where the file keeps its parts (a continuous file: configuration first).
    RecordLayout layout = RecordLayout::Record;
};

/// The check report of one file. `src` is null when the file could not be
/// opened. `fileName` is the name shown in the report.
HistoryCheck checkHistoryFile(const RecordSource* src, const std::string& fileName);

/// The trigger time as the report and the log show it: "yyyy-mm-dd" and
/// "hh:nn:ss".
std::string historyDate(double t);
std::string historyTime(double t);
/// "yyyy-mm-dd hh:nn:ss".
std::string historyDateTime(double t);

// ---------------------------------------------------------------- acceptance check

/// Whether `src` is an acceptable current-version record for replay:
/// a complete header with size 92 and magic "MV", a configuration record
/// whose size field is 39784 and whose A/D bits b and full-scale code F
/// satisfy 8 ≤ b ≤ 32 and 2^b = F + 1, and a file size that accounts for
/// every byte. `configOut` receives the configuration bytes as far as they
/// could be read, whatever the outcome.
bool acceptRecord(const RecordSource& src, std::span<uint8_t, kRecordConfigSize> configOut);
bool acceptRecordFile(const std::string& path, std::span<uint8_t, kRecordConfigSize> configOut);

// ---------------------------------------------------------------- block range

/// A range field read as a number: an unreadable text is 0, a number beyond
/// 32 bits saturates.
int64_t readBlockField(const std::string& text);

struct BlockRange {
    int32_t first = 0;
    int32_t last = 0;
    /// The texts to put into the fields, set only when they differ from what
    /// the fields hold.
    std::optional<std::string> firstText;
    std::optional<std::string> lastText;
};

/// The range rules: first clamped to 0 … blockCount − 1, last likewise and
/// not below first. A record without blocks gives 0 … 0.
BlockRange clampBlockRange(const std::string& firstText, const std::string& lastText,
                           int32_t blockCount);

// ---------------------------------------------------------------- history record

/// What loading hands to the view.
struct HistoryRecord {
    RecordHeader header;          // the file's header as read
    std::vector<uint16_t> words;  // blocks × framesPerBlock × frameWords sample words
    int32_t firstFileBlock = 0;   // file block of the first loaded block
    int32_t blocks = 0;
    int32_t framesPerBlock = 0;
    int32_t frameWords = 0;
    int32_t triggerBlock = 0;   // within the loaded blocks
    int32_t triggerOffset = 0;  // within the trigger block
    double triggerTime = 0.0;
    float sampleRate = 0.0f;
    int32_t compressRatio = 1;
    int32_t compressType = 0;
    int32_t compressedBlocks = 0;      // the record's count (0 for a range)
    int32_t compressedTailStart = -1;  // loaded block where the compressed tail begins, −1 none
    int32_t triggerKind = 0;
    int32_t triggerChannel = 0;
    int32_t algorithmNo = 0;
    int32_t triggerType = 0;
    std::string text;                   // the record's text (UTF-8), the view's description
    std::vector<uint8_t> configRecord;  // the 39784 bytes to borrow and apply

    // What the main window shows once the view took the record.
    std::string statusText() const { return "历史"; }
    std::string notice() const;         // "显示历史数据:" + date-time
    std::string captionSuffix() const;  // "--历史数据:" + date-time
    std::string eventLogLine() const;
    /// Trigger kinds 1 and 2 select the trigger page.
    bool showsTriggerPage() const { return triggerKind == 1 || triggerKind == 2; }
};

enum class LoadFailure { None, Memory, Read };

struct LoadOutcome {
    std::optional<HistoryRecord> record;
    LoadFailure failure = LoadFailure::None;
    std::string notice;  // the deferred notice of a failure
};

/// Loads blocks first … last (or all blocks when `wholeRange`). The file is
/// checked again first, since it may have changed after the dialog closed.
LoadOutcome loadHistoryRecord(const RecordSource& src, bool wholeRange, int32_t first,
                              int32_t last);
/// Status panel 2 after a failed load.
std::string loadFailureStatus(bool liveMonitoring);

/// The reason texts of fault recording.
std::string switchReasonText(int32_t swStartId);
std::string algorithmReasonText(int32_t type);

// ---------------------------------------------------------------- history dialog

/// The history dialog's state, kept while the program runs.
class HistoryBrowser {
public:
    explicit HistoryBrowser(std::string directory);

    const std::string& directory() const { return m_dir; }
    void setDirectory(std::string dir) { m_dir = std::move(dir); }
    /// Directory + "/" (unless it ends with one) + the file name field.
    std::string selectedPath() const;
    const std::string& fileName() const { return m_fileName; }

    /// When the dialog opens for loading: "显示全范围" checked, repair
    /// disabled, the range rules run. Returns the name to select in the list.
    std::string open();

    /// The file name field changed: the check report of the named file.
    const HistoryCheck& setFileName(const std::string& name);
    const HistoryCheck& check() const { return m_check; }
    bool valid() const { return m_check.valid; }
    int32_t blockCount() const { return m_blockCount; }

    // The range fields.
    bool wholeRange() const { return m_wholeRange; }
    bool rangeFieldsEnabled() const { return !m_wholeRange; }
    void setWholeRange(bool on);
    void setFirstText(const std::string& t);
    void setLastText(const std::string& t);
    const std::string& firstText() const { return m_firstText; }
    const std::string& lastText() const { return m_lastText; }
    const std::string& rangeHint() const { return m_hint; }
    int32_t first() const { return m_first; }
    int32_t last() const { return m_last; }

    /// OK or double click: the message to show (the dialog stays), or
    /// nothing when the dialog closes with OK.
    std::optional<DialogMessage> confirm();
    const std::string& rememberedName() const { return m_remembered; }

    /// Deletes the checked file; the message when there is none.
    std::optional<DialogMessage> deleteFile();
    /// Replaces the checked file's user text; the message on failure.
    std::optional<DialogMessage> updateUserText(const std::string& textUtf8);

    /// Whether the repair may go on to ask for a configuration file; the
    /// message when it may not.
    std::optional<DialogMessage> repairAllowed() const;
    /// A record file is repaired with a configuration file the user
    /// chooses; a continuous file with its own configuration record.
    bool repairNeedsConfigFile() const;
    /// Repairs with the chosen configuration file (ignored for a continuous
    /// file). Returns the message to show for a wrong configuration file;
    /// otherwise the report says how it went and, on success, the new file
    /// is checked at once.
    std::optional<DialogMessage> repair(const std::string& configFilePath);

private:
    void runRangeRules();

    std::string m_dir;
    std::string m_fileName;
    std::string m_remembered = "F*.DAT";
    HistoryCheck m_check;
    int32_t m_blockCount = 0;
    bool m_wholeRange = true;
    std::string m_firstText = "0";
    std::string m_lastText = "0";
    std::string m_hint;
    int32_t m_first = 0;
    int32_t m_last = 0;
};

/// "F20040712235222.DAT" → "F20040712235222-Fix.DAT".
std::string repairedFileName(const std::string& name);

/// The repair itself: the damaged file's whole blocks (no more than its
/// header counts), the chosen configuration record and the repair text,
/// written to `outPath`. Returns the report text on failure.
std::optional<std::string> repairRecordFile(const std::string& damagedPath,
                                            std::span<const uint8_t> configRecord,
                                            const std::string& outPath);

/// The whole blocks a repair keeps of a continuous file: as many as the
/// file size holds after its configuration record (the header counts only
/// those of the last backup when the run ended without closing the file),
/// or the header's count for a file that is consistent.
int64_t continuousBlocksToKeep(const RecordSource& src, const RecordHeader& h);

/// The repair of a continuous file: its whole blocks, its own configuration
/// record and the repair text, written to `outPath` as a record file.
/// Returns the report text on failure.
std::optional<std::string> repairContinuousFile(const std::string& damagedPath, const std::string& outPath);

/// The history list: every file of a directory whose name ends in ".DAT"
/// (any case), repaired "-Fix" files included, sorted by name.
std::vector<std::string> listHistoryFiles(const std::string& dir);

// ---------------------------------------------------------------- saving

inline constexpr const char* kNoSaveDuringRun = "提示：采集过程中不能存盘！";

/// What the writer receives for a saved file.
struct SaveRequest {
    int32_t startBlock = 0;  // first source block (slot of the ring or view buffer)
    int32_t blocks = 0;
    int32_t compressedBlocks = 0;
    int32_t dataGap = 0;
    double firstFrameTime = 0.0;  // date-time of the first saved frame
};

/// Either a message (box or notice) or the request.
struct SavePlan {
    std::optional<DialogMessage> messageBox;
    std::string notice;  // deferred notice when the save is refused
    std::optional<SaveRequest> request;
};

/// The view's time state, for the date-time of the first saved frame.
struct ViewTime {
    double referenceTime = 0.0;  // trigger time of a loaded record, else latest block's stamp
    int32_t triggerBlock = 0;    // buffer block of the view's trigger point
    int32_t triggerOffset = 0;
    int32_t firstBlock = 0;  // the view's first block in its buffer
    int32_t blockCount = 0;  // blocks of the view's buffer
    int32_t framesPerBlock = 0;
    double sampleRate = 0.0;
};
/// The reference time minus d / rate seconds, d the frames from `fromBlock`
/// to the trigger point (plus the buffer's frames when negative).
double frameTimeOfBlock(const ViewTime& v, int32_t fromBlock);

struct RingState {
    bool runActive = false;
    bool hasData = false;  // data of a run since the last start, not invalidated
    bool oscilloscope = false;
    int32_t writeIndex = 0;
    int32_t maxBlock = 0;
    std::optional<int32_t> tailStart;  // first block of a compressed tail the ring ends in
    int32_t dataGap = 0;
};
/// The whole ring, oldest slot first. When the ring ends in a compressed
/// tail, the saved file counts every block from the tail's first slot
/// through the last slot written as compressed.
SavePlan planRingSave(const RingState& ring, const ViewTime& view);

struct RangeSaveInput {
    bool runActive = false;
    bool hasViewBuffer = false;
    bool oscilloscope = false;
    int32_t xStart = 0;        // X start of the display, frames
    int32_t displayWidth = 0;  // frames
    ViewTime view;
    /// Buffer block where the view's compressed tail begins, when it has one.
    std::optional<int32_t> tailBlock;
    int32_t dataGap = 0;
};
/// The blocks under the displayed range. The compressed tail lies at the end
/// of the view, so a saved range holds compressed blocks only when it reaches
/// into the tail; the file counts those it holds.
SavePlan planRangeSave(const RangeSaveInput& in);

/// The event-log line and the notice after a save.
std::string ringSaveLogLine(double firstFrameTime);
std::string rangeSaveLogLine(double firstFrameTime);
std::string saveNotice(double firstFrameTime);

/// The source bytes of `blocks` blocks from `startBlock` of a buffer of
/// `bufferBlocks` blocks, in one piece or two when the range wraps. Empty
/// spans when the range does not fit the buffer.
struct DataPieces {
    std::span<const uint8_t> first;
    std::span<const uint8_t> second;
    bool ok = false;
};
DataPieces blockPieces(std::span<const uint8_t> buffer, int64_t blockBytes, int32_t bufferBlocks,
                       int32_t startBlock, int32_t blocks);

/// The header of a saved file for the configuration record in force.
struct SaveFormat {
    float sampleRate = 0.0f;
    int32_t compressRatio = 1;
    int32_t compressType = 0;
};
RecordHeader savedRecordHeader(std::span<const uint8_t> configRecord, const SaveFormat& fmt,
                               const SaveRequest& req);
/// Writes a saved record: pre-trigger blocks 0, trigger offset 0, trigger
/// kind 0. `why` (when given) says what failed.
bool writeSavedRecord(const std::string& path, std::span<const uint8_t> configRecord,
                      const SaveFormat& fmt, const SaveRequest& req, const DataPieces& pieces,
                      const std::string& userTextUtf8, std::string* why = nullptr);

/// A name typed into the save dialog names a file in the record directory:
/// an empty name, a path separator or ".." is refused with the message.
std::optional<DialogMessage> checkSaveFileName(const std::string& name);
/// The question before an existing file is overwritten (the answer defaults to No).
DialogMessage overwriteQuestion(const std::string& name);
/// A saved file that could not be written.
DialogMessage saveFailedMessage(const std::string& name, const std::string& why);

// ---------------------------------------------------------------- texts kept between runs

inline constexpr const char* kDefaultExpText = "缺省试验条件";
inline constexpr const char* kDefaultUserInfo = "用户保存当前波形!\r\n";
inline constexpr const char* kManualSaveInfo = "手动保存信息!\r\n";

/// The test condition text and the save dialog's user text, kept under
/// \FormSize as `ExpText` and `InputUserInfo`.
struct HistoryTexts {
    std::string expText = kDefaultExpText;
    std::string userInfo = kDefaultUserInfo;

    void load(base::SettingsStore& store);
    /// At program end; the caller saves the store.
    void save(base::SettingsStore& store) const;
    /// Every change of the test condition window's text.
    void setExpText(std::string t) { expText = std::move(t); }
};

/// The save dialog's texts.
std::string saveDialogPathLabel(const std::string& currentDir);
std::string saveDialogDefaultName(double now);
/// The directory a range save writes into: the save path when it is a
/// directory, else the start directory.
std::string saveDirectory(const std::string& savePath, const std::string& startDir);

}  // namespace movanta::recording
