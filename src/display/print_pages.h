// Printed pages: the print settings with their normalisation, how a screen
// of waveform is divided over pages (freely or at a fixed time scale), the
// page frame's header and footer texts, text pages, and the trigger
// information page of a record an algorithm started. Plain C++: the Qt side
// only draws what these return.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "config/settings.h"
#include "config/trigger_algorithm.h"

namespace movanta::base {
class SettingsKey;
}

namespace movanta::display {

/// The print settings (`\PrintProp`); lengths in centimetres.
struct PrintProp {
    std::string PageHeader, PageFooter;
    bool IDIncludeDate = true;
    bool IDIncludePageNo = true;
    int32_t PrintScaleNum = 8;
    bool WavePrintPreviewScale = false;
    int32_t LineWidth = 1;
    double PageSpaceLeftCM = 1.0, PageSpaceRightCM = 1.0, PageSpaceUpCM = 1.0,
           PageSpaceBottomCM = 1.0;
    double LineSpaceCM = 0.0;
    int32_t WavePage = 1;
    bool IDWaveColor = false;
    bool IDGraphInst = false;
    bool IDFixedScale = false;
    double PerPointCM = 1.0;
    double PerSampTime = 200.0;
    bool IDAutoCover = false;
    bool IDSpecialCover = false;
    std::string CoverPageTextFile, CoverPageProgFile, CoverPageDataFile;
};

/// The values as the dialog would apply them: divisions below 3 → 5, line
/// width 1 … 100, margins 0 … the page size (cm), line spacing ≥ 0, pages
/// ≥ 1, cm per unit > 0 (else 1), the time per unit made positive.
PrintProp normalisePrintProp(PrintProp p, double pageWidthCm, double pageHeightCm);

/// Reads and writes the values of the `\PrintProp` key `k`.
PrintProp loadPrintProp(const base::SettingsKey& k);
void savePrintProp(base::SettingsKey& k, const PrintProp& p);

/// The print values the configuration record carries, as `p` has them.
void copyToConfiguration(const PrintProp& p, config::PrintSettings& out);

/// Printer pixels per cm from its resolution in pixels per inch, and a
/// length in cm as whole pixels (truncated).
double pixelsPerCm(double dpi);
int32_t cmToPixels(double cm, double pixelsPerCm);

/// One waveform page: its screen (X start, display width) and the frames at
/// its end that the next page repeats (the tail mark count).
struct PageRange {
    int32_t xStart = 0;
    int32_t width = 0;
    int32_t tailMarks = 0;
    bool operator==(const PageRange&) const = default;
};

/// Divided pages: `wavePage` pages over the screen (xStart, displayWidth),
/// overlapping by a tenth, each at least `scaleNum` frames wide. The page
/// count is kept to what the screen holds: no page starts past its end.
std::vector<PageRange> dividedPages(int32_t xStart, int32_t displayWidth, int32_t wavePage,
                                    int32_t scaleNum);

/// Fixed-scale pages: every page `perPointCm` cm of paper for
/// `perSampTimeMs` ms of signal.
struct FixedScaleInput {
    int32_t plotWidth = 0;  // page width − margins − the scale's S, in pixels
    double perSampTimeMs = 200.0;
    double rate = 1000.0;   // frames per second
    double perPointCm = 1.0;
    double pixelsPerCm = 118.0;
    int32_t xStart = 0;
    int32_t displayWidth = 0;
    int32_t frames = 0;     // frames of the buffer
};
struct FixedScalePlan {
    int32_t samplesPerUnit = 1;  // n
    int32_t unitWidth = 1;       // u, pixels
    int32_t framesPerPage = 1;   // f
    std::vector<PageRange> pages;
};
FixedScalePlan fixedScalePages(const FixedScaleInput& in);
/// The fixed-scale page count of a screen of `displayWidth` frames at f
/// frames per page.
int32_t fixedScalePageCount(int32_t displayWidth, int32_t framesPerPage);

/// Text pages: R rows of height h per page (the title takes the first row of
/// page 0), P pages for `lines` lines. R is at least 1.
struct TextPagePlan {
    int32_t rows = 1;
    int32_t pages = 1;
    /// Line index shown in row r of page p, −1 for the title row.
    int64_t lineAt(int32_t page, int32_t row) const {
        return static_cast<int64_t>(row) + static_cast<int64_t>(page) * rows - 1;
    }
};
TextPagePlan planTextPages(int32_t pageHeight, int32_t top, int32_t bottom, int32_t lineHeight,
                           int64_t lines);

/// The header: `PageHeader`, then "  打印日期 " and the date-time
/// "yyyy-mm-dd hh:nn:ss" when asked. `now` is a date-time in days.
std::string pageHeaderText(const PrintProp& p, double now);
/// The footer: `PageFooter`, then "《第 k/N 页》" (k from 1) when asked.
std::string pageFooterText(const PrintProp& p, int32_t page, int32_t pages);

/// What the trigger information of a record needs.
struct TriggerInfoInput {
    int32_t algorithmNo = 0;
    bool algorithmValid = false;
    config::TriggerAlgorithm algorithm;
    std::vector<std::string> channelNames;  // by analog channel number
    double rate = 1000.0;
    int32_t recordBlocks = 0, compressedBlocks = 0, compressRatio = 1;
    int32_t framesPerBlock = 0, triggerBlock = 0, triggerOffset = 0;
};
inline constexpr const char* kTriggerInfoTitle = "录波启动算法信息";
std::vector<std::string> triggerInfoLines(const TriggerInfoInput& in);

/// Job name and event-log line of a waveform print.
std::string printJobName(std::string_view title);
std::string printLogLine(bool automatic, double now);

/// The name of a print that goes to a file: "P" + yyyymmddhhnnss + ".pdf".
std::string printFileName(double now);
/// The path of a print file in `folder` (ending in '/'): the name of `now`,
/// or of the first later second whose name `taken` says is free, so that a
/// second print within the same second does not overwrite the first.
std::string freePrintFilePath(const std::string& folder, double now,
                              const std::function<bool(const std::string&)>& taken);

/// What the print dialog computes and shows for the settings as typed.
struct PrintDialogInput {
    PrintProp prop;        // normalised
    int32_t pageWidth = 0, pageHeight = 0;  // printer pixels
    double pixelsPerCm = 118.0;
    int32_t scaleWidth = 4;  // the scale strip S of the printed picture
    double rate = 1000.0;    // frames per second of the view
    int32_t xStart = 0, displayWidth = 0, frames = 0;
    int32_t previewPage = 0;
};
struct PrintDialogFigures {
    int32_t plotWidth = 10;      // Wp, pixels
    int32_t samplesPerUnit = 1;  // n
    int32_t framesPerPage = 1;   // f
    int32_t pageCount = 1;
    int32_t previewPage = 0;     // limited to 0 … pageCount − 1
    std::string pageWidthLabel;  // "页波形宽度=" … "cm"
    std::string rateHint;        // "注：采样频率=" … "Hz"
    std::string samplesHint;     // "等价采样点数=" n
    std::string framesLabel;     // "每页打印" f "采样点"
    std::string pagesLabel;      // "注：需打印" count "页"
    std::string previewHint;     // "右键选择页数(" k "/" count "页)"
};
PrintDialogFigures printDialogFigures(const PrintDialogInput& in);

/// The lines of a cover text: each line at most 127 characters (a longer
/// one continues on the next), without its line break.
std::vector<std::string> coverLines(std::string_view text);

/// A mark on a printed waveform picture. Positions and rows are the
/// picture's own pixels (0 at its top-left).
struct PageMarkInput {
    int32_t position = 1;     // frames from the page's X start, from 1
    int32_t pageWidth = 1;    // the page's display width in frames
    int32_t S = 4, U = 2;     // the picture's left and top margins
    int32_t plotWidth = 1;    // Wm: the width the positions spread over
    int32_t pictureWidth = 1, pictureHeight = 1;
    int32_t screenRow = 0;    // label top (divided) or mark row (fixed scale) on screen
    int32_t screenHeight = 2; // plot height on screen
    bool fixedScale = false;
    int mark = 1;             // 1 or 2
    int32_t textWidth = 0;    // widest line of the label
    int32_t textHeight = 0;   // all its lines
};
struct PageMarkPlace {
    bool shown = false;
    int32_t x = 0;
    int32_t textLeft = 0, textTop = 0;
};
PageMarkPlace pageMarkPlace(const PageMarkInput& in);

/// The graph options (`\Color`) as the graph options dialog applies them:
/// divisions below 4 → 4, line width ≤ 0 → 1.
struct GraphOptions {
    bool metafile = true;
    int32_t sizeChoice = 1;  // 0 screen, 1 printer page, 2 custom
    bool colour = true;
    int32_t scaleNum = 8;
    bool whiteBackground = false;
    bool includeMarks = true;
    int32_t lineWidth = 1;
    int32_t width = 100, height = 100;  // the custom size, for this run only
};
GraphOptions normaliseGraphOptions(GraphOptions g);

}  // namespace movanta::display
