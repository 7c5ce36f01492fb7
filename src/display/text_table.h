// The numbers behind the waveform as text: the cells of the text grid
// (`Grid1`), the display-order moves of its rows, and the tab-separated
// text table that is saved to a file or put on the clipboard. Plain C++:
// the window only shows what these return.
//
// The table is written in chunks of whole lines through a sink, so that a
// file export of a long record never holds the table in memory and a
// clipboard copy can stop at a size limit.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_files.h"
#include "config/settings.h"
#include "display/view_model.h"

namespace movanta::display {

/// The grid's value modes (radio items of its popup).
enum class GridValueMode : int32_t { Engineering = 0, Direct = 1, Hex = 2 };

// ---------------------------------------------------------------- grid

/// The grid's value columns at a client width: n = trunc(width / column
/// width) − 2, at least 4; n + 3 columns in all (name, kind, n values,
/// display order); the scroll bar's large step n − 1.
struct GridLayout {
    int32_t visible = 4;
    int32_t columns = 7;
    int32_t largeStep = 3;
};
GridLayout gridLayout(int32_t clientWidth, int32_t defaultColumnWidth);
/// The width of each of the n value columns, so that the display-order
/// column lies within the client beside them: (client − the name, kind and
/// order columns' widths) / n, no wider than the default width and never
/// narrower than the widest value `needed` (the grid then scrolls to it).
int32_t gridValueColumnWidth(int32_t clientWidth, int32_t fixedWidths, int32_t visible,
                             int32_t defaultColumnWidth, int32_t needed);

/// Column 1 of a row: the unit (engineering), "直接AD", "Hex", or "开关量"
/// for a binary row. `channel` counts analog channels first, then binary.
std::string gridKindText(const config::Configuration& cfg, int32_t channel, GridValueMode mode);

/// The cell of analog channel `ch` for `word`: the value by the channel's
/// kind fixed with `ChnDigiPoint` decimals; the voltage with 4 decimals (5
/// above 12 bits; kinds 2 and 3 the word in decimal, kind 9 nothing); or
/// the word as 4 hexadecimal digits. `ambient` is the ambient temperature
/// of the frame (thermocouple kinds).
std::string gridAnalogCell(const config::Configuration& cfg, const config::AnalogChannel& ch,
                           uint16_t word, GridValueMode mode, double sampleRate, double ambient);

/// Row 0 of view frame q (0-based): (source index − trigger frame) × 1000 /
/// rate, 7 significant digits and 4 decimals, fixed with a compressed tail,
/// general otherwise.
std::string gridTimeText(const ViewBuffer& buf, int64_t q);

/// One filled grid: header cells and, per row (2 + display order), the
/// texts of columns 0 .. n + 2.
struct GridContents {
    int32_t columns = 0;
    std::vector<std::vector<std::string>> rows;  // rows[r][c]
};

struct GridInput {
    const config::Configuration* config = nullptr;
    const ViewModel* view = nullptr;
    int32_t gridStart = 0;  // first shown view frame − 1 … as the scroll bar holds it
    int32_t visible = 4;    // n
    GridValueMode mode = GridValueMode::Engineering;
    config::GridOrder order{};
};

/// The whole grid: time row, frame row, a row per channel at 2 + its
/// (normalised) display order, the display-order column. Without a valid
/// view only the fixed cells are filled.
GridContents fillGrid(const GridInput& in);

/// The grid start the horizontal scroll bar's position gives:
/// min(position, frames − n), at least 0.
int32_t gridStartFor(int32_t position, int32_t frames, int32_t visible);

/// Moves the channel at row r0 to row r1 (clamped to 0 … count − 1); the
/// rows in between shift by one. Returns false when nothing moved.
bool moveGridRow(config::GridOrder& order, int32_t count, int32_t r0, int32_t r1);

/// Typed text of the display-order column: a number, else 0.
int32_t typedGridRow(std::string_view text);

// ---------------------------------------------------------------- text table

/// What a text table is made of. The pointers are borrowed for the call.
struct TextTableInput {
    const config::Configuration* config = nullptr;
    const ViewBuffer* buffer = nullptr;
    int32_t xStart = 0;
    int32_t displayWidth = 0;
    /// The traces: analog channel numbers, binary channel b as analog + b.
    std::vector<int32_t> traces;
    GridValueMode mode = GridValueMode::Engineering;
    /// The oscilloscope's table: the second line carries one unit cell only,
    /// and a trace's name, unit, coefficients and decimals are those of the
    /// channel the channel order lists at its position.
    bool oscilloscope = false;
    /// Lines per chunk handed to the sink.
    int32_t chunkFrames = 12;
};

/// Receives the table in pieces of whole lines (UTF-8); returning false
/// stops the table there.
using TextSink = std::function<bool(std::string_view)>;

/// Writes the table: the name line, the unit line, a line per frame, each
/// after CR LF. Returns false when the sink stopped it.
bool writeTextTable(const TextTableInput& in, const TextSink& sink);

/// The bytes the table will take, roughly (for a refusal before it is built).
uint64_t estimatedTableBytes(const TextTableInput& in);

/// The clipboard takes tables up to this size.
inline constexpr uint64_t kClipboardTableLimit = 50ull * 1024 * 1024;

// Texts of the commands.
inline constexpr const char* kNoSaveDuringRun = "提示：采集过程中不能存盘！";
inline constexpr const char* kNoWaveData = "无显示波形数据";
inline constexpr const char* kCannotSaveCaption = "警告!不能存盘";
inline constexpr const char* kSaveTextTitle = "指定要保存的文本方式数据文件名";
inline constexpr const char* kSaveTextFilter =
    "数据文件 (*.txt)|*.txt|EXCEL文件 (*.xls)|*.xls|所有文件 (*.*)|*.*";
inline constexpr const char* kFileFailed = "文件操作失败!";
inline constexpr const char* kFileFailedCaption = "保存结果错误";
inline constexpr const char* kNoWaveToCopy = "提示：没有波形！";
inline constexpr const char* kTextCopied = "提示：波形文字已在剪贴板！";
inline constexpr const char* kReportCopied = "提示：运行日志已在剪贴板！";
inline constexpr const char* kTableTooLarge =
    "提示：数字表格超过50MB，不能放入剪贴板，请缩短显示范围或按文本存盘！";

/// The file's head: the source's description, then CR CR LF.
std::string textFileHead(const std::string& description);

enum class TextExport { Written, Failed, Cancelled };

/// Writes the head and the table to `path` in GBK, chunk by chunk, never
/// holding the table in memory; the file appears only when it is whole.
/// `progress` (frames done, frames in all) may stop it.
TextExport exportTextTable(const std::string& path, const std::string& description,
                           const TextTableInput& in,
                           const std::function<bool(int64_t, int64_t)>& progress = {});

/// The table as one UTF-8 text, or nothing when it would exceed `limit`
/// bytes (the clipboard's refusal).
std::optional<std::string> textTableWithin(const TextTableInput& in, uint64_t limit);

}  // namespace movanta::display
