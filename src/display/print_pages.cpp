/*
 * Plans printed output: it keeps the print properties in range, stores and loads them through a
 * settings key, and copies part of them into the configuration. It splits the on-screen frames
 * into overlapping waveform pages, either as a set number of pages (dividedPages) or at a fixed
 * time scale (fixedScalePages with fixedScalePageCount). printDialogFigures repeats the
 * fixed-scale arithmetic for the dialog's figures. Pages of text and cover text are split into
 * rows, and trigger details, headers, footers and file names become strings. pageMarkPlace places
 * a mark and its label on a printed page.
 */
#include "display/print_pages.h"

#include <algorithm>
#include <cmath>

#include "base/numbers.h"
#include "base/ole_date.h"
#include "base/settings_store.h"

namespace movanta::display {

namespace {

// Truncation saturates: NaN and values at or below −2³¹ give INT32_MIN, and values at or above
// INT32_MAX give INT32_MAX.
int32_t truncTo32(double v) {
    if (!(v > -2147483648.0)) return INT32_MIN;
    if (v >= 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(std::trunc(v));
}

}  // namespace

PrintProp normalisePrintProp(PrintProp p, double pageWidthCm, double pageHeightCm) {
    // A scale count below 3 becomes 5, and line width is kept within 1…100.
    if (p.PrintScaleNum < 3) p.PrintScaleNum = 5;
    if (p.LineWidth <= 0) p.LineWidth = 1;
    if (p.LineWidth > 100) p.LineWidth = 100;
    auto margin = [](double v, double most) {
        // A NaN or negative margin becomes 0; otherwise it is capped at the page dimension.
        if (!(v >= 0.0)) return 0.0;
        return std::min(v, std::max(0.0, most));
    };
    p.PageSpaceLeftCM = margin(p.PageSpaceLeftCM, pageWidthCm);
    p.PageSpaceRightCM = margin(p.PageSpaceRightCM, pageWidthCm);
    p.PageSpaceUpCM = margin(p.PageSpaceUpCM, pageHeightCm);
    p.PageSpaceBottomCM = margin(p.PageSpaceBottomCM, pageHeightCm);
    if (!(p.LineSpaceCM >= 0.0)) p.LineSpaceCM = 0.0;
    if (p.WavePage <= 0) p.WavePage = 1;
    // The negated test also sends NaN to 1.
    if (!(p.PerPointCM > 0.0)) p.PerPointCM = 1.0;
    if (std::isnan(p.PerSampTime)) p.PerSampTime = 1.0;
    // NaN becomes 1 first; the absolute value then makes any negative time positive.
    p.PerSampTime = std::fabs(p.PerSampTime);
    return p;
}

PrintProp loadPrintProp(const base::SettingsKey& k) {
    // Reads the same names savePrintProp writes, so a saved PrintProp loads back. Ranges are not
    // checked here; normalisePrintProp does that.
    PrintProp p;
    p.PageHeader = k.readText("PageHeader", "");
    p.PageFooter = k.readText("PageFooter", "");
    p.IDIncludeDate = k.readInt("IDIncludeDate", 1) != 0;
    p.IDIncludePageNo = k.readInt("IDIncludePageNo", 1) != 0;
    p.PrintScaleNum = k.readInt("PrintScaleNum", 8);
    p.WavePrintPreviewScale = k.readInt("WavePrintPreviewScale", 0) != 0;
    p.LineWidth = k.readInt("LineWidth", 1);
    p.PageSpaceLeftCM = k.readFloat("PageSpaceLeftCM", 1.0);
    p.PageSpaceRightCM = k.readFloat("PageSpaceRightCM", 1.0);
    p.PageSpaceUpCM = k.readFloat("PageSpaceUpCM", 1.0);
    p.PageSpaceBottomCM = k.readFloat("PageSpaceBottomCM", 1.0);
    p.LineSpaceCM = k.readFloat("LineSpaceCM", 0.0);
    p.WavePage = k.readInt("WavePage", 1);
    p.IDWaveColor = k.readInt("IDWaveColor", 0) != 0;
    p.IDGraphInst = k.readInt("IDGraphInst", 0) != 0;
    p.IDFixedScale = k.readInt("IDFixedScale", 0) != 0;
    p.PerPointCM = k.readFloat("PerPointCM", 1.0);
    p.PerSampTime = k.readFloat("PerSampTime", 200.0);
    p.IDAutoCover = k.readInt("IDAutoCover", 0) != 0;
    p.IDSpecialCover = k.readInt("IDSpecialCover", 0) != 0;
    p.CoverPageTextFile = k.readText("CoverPageTextFile", "");
    p.CoverPageProgFile = k.readText("CoverPageProgFile", "");
    p.CoverPageDataFile = k.readText("CoverPageDataFile", "");
    return p;
}

void savePrintProp(base::SettingsKey& k, const PrintProp& p) {
    k.writeText("PageHeader", p.PageHeader);
    k.writeText("PageFooter", p.PageFooter);
    // Flags are stored as integers, and loadPrintProp reads nonzero as true.
    k.writeInt("IDIncludeDate", p.IDIncludeDate);
    k.writeInt("IDIncludePageNo", p.IDIncludePageNo);
    k.writeInt("PrintScaleNum", p.PrintScaleNum);
    k.writeInt("WavePrintPreviewScale", p.WavePrintPreviewScale);
    k.writeInt("LineWidth", p.LineWidth);
    k.writeFloat("PageSpaceLeftCM", p.PageSpaceLeftCM);
    k.writeFloat("PageSpaceRightCM", p.PageSpaceRightCM);
    k.writeFloat("PageSpaceUpCM", p.PageSpaceUpCM);
    k.writeFloat("PageSpaceBottomCM", p.PageSpaceBottomCM);
    k.writeFloat("LineSpaceCM", p.LineSpaceCM);
    k.writeInt("WavePage", p.WavePage);
    k.writeInt("IDWaveColor", p.IDWaveColor);
    k.writeInt("IDGraphInst", p.IDGraphInst);
    k.writeInt("IDFixedScale", p.IDFixedScale);
    k.writeFloat("PerPointCM", p.PerPointCM);
    k.writeFloat("PerSampTime", p.PerSampTime);
    k.writeInt("IDAutoCover", p.IDAutoCover);
    k.writeInt("IDSpecialCover", p.IDSpecialCover);
    k.writeText("CoverPageTextFile", p.CoverPageTextFile);
    k.writeText("CoverPageProgFile", p.CoverPageProgFile);
    k.writeText("CoverPageDataFile", p.CoverPageDataFile);
}

void copyToConfiguration(const PrintProp& p, config::PrintSettings& out) {
    // Only part of the properties is copied: header, footer, line width, preview scale, special
    // cover and cover files stay out. Lengths are narrowed to float.
    out.IDIncludeDate = p.IDIncludeDate;
    out.IDIncludePageNo = p.IDIncludePageNo;
    out.PrintScaleNum = p.PrintScaleNum;
    out.PageSpaceLeftCM = static_cast<float>(p.PageSpaceLeftCM);
    out.PageSpaceRightCM = static_cast<float>(p.PageSpaceRightCM);
    out.PageSpaceUpCM = static_cast<float>(p.PageSpaceUpCM);
    out.PageSpaceBottomCM = static_cast<float>(p.PageSpaceBottomCM);
    out.LineSpaceCM = static_cast<float>(p.LineSpaceCM);
    out.PerPointCM = static_cast<float>(p.PerPointCM);
    out.PerSampTime = static_cast<float>(p.PerSampTime);
    out.WavePage = p.WavePage;
    out.IDWaveColor = p.IDWaveColor;
    out.IDGraphInst = p.IDGraphInst;
    out.IDFixedScale = p.IDFixedScale;
    out.IDAutoCover = p.IDAutoCover;
}

// 0.3937 inches per cm, so 600 dpi gives 236.22 pixels per cm.
double pixelsPerCm(double dpi) { return dpi * 0.3937; }

int32_t cmToPixels(double cm, double ppcm) { return truncTo32(cm * ppcm); }

std::vector<PageRange> dividedPages(int32_t xStart, int32_t displayWidth, int32_t wavePage,
                                    int32_t scaleNum) {
    const int64_t DW = std::max(1, displayWidth);
    int64_t N = std::max(1, wavePage);
    if (N == 1) return {PageRange{xStart, static_cast<int32_t>(DW), 0}};
    auto framesPerPage = [&](int64_t pages) {
        // N pages, each advancing 9/10 of a page, span about DW frames when a page holds 10 × DW /
        // (9N + 1) + 1 frames, but never fewer than scaleNum.
        return std::max<int64_t>(10 * DW / (9 * pages + 1) + 1, scaleNum);
    };
    // More pages than the screen holds would start pages past its end.
    while (N > 1 && framesPerPage(N) * (N - 1) * 9 / 10 >= DW) --N;
    const int64_t f = framesPerPage(N);
    std::vector<PageRange> pages;
    pages.reserve(static_cast<std::size_t>(N));
    for (int64_t k = 0; k < N; ++k) {
        PageRange r;
        // Page k starts 9/10 of a page after page k − 1. With DW = 1000 and N = 3, f = 358 and the
        // pages start at 0, 322 and 644. max(…, k) still advances a frame when f × 9 / 10 rounds
        // to 0.
        r.xStart = static_cast<int32_t>(xStart + std::max(f * k * 9 / 10, k));
        r.width = static_cast<int32_t>(f);
        // The overlap with the next page, here 358 − 322 = 36 frames; the last page has none.
        r.tailMarks = k + 1 < N ? static_cast<int32_t>(f - f * 9 / 10) : 0;
        pages.push_back(r);
    }
    return pages;
}

int32_t fixedScalePageCount(int32_t displayWidth, int32_t framesPerPage) {
    const int64_t f = std::max(1, framesPerPage);
    const int64_t DW = displayWidth;
    // Pages start at ceil(DW / f) and grow while the last page ends before DW, up to `most`. With
    // DW = 1000 and f = 200 the step is 180: 5 pages end at 920, 6 end at 1100, so 6 pages.
    const int64_t i0 = (DW + f - 1) / f;
    // An empty or negative width still gives one page.
    if (i0 <= 0) return 1;
    const int64_t most = (DW * 10 / 9 + f) / f;
    // A page advances by at least one frame, also at one frame per page.
    const int64_t step = std::max<int64_t>(1, f * 9 / 10);
    int64_t i = i0;
    while (i < most && step * (i - 1) + f < DW) ++i;
    return static_cast<int32_t>(std::max<int64_t>(1, i));
}

FixedScalePlan fixedScalePages(const FixedScaleInput& in) {
    FixedScalePlan p;
    // Samples per unit is the unit time in ms × rate / 1000, rounded, at least 1: 200 ms at 1000
    // Hz gives 200.
    p.samplesPerUnit = std::max(1, truncTo32(in.perSampTimeMs * in.rate * 0.001 + 0.5));
    p.unitWidth = std::max(1, truncTo32(in.perPointCm * in.pixelsPerCm));
    // Plot width (at least 10) × samples per unit / unit width. 2000 px, 200 samples and a 236 px
    // unit give 1694 frames.
    const int64_t f = static_cast<int64_t>(std::max(10, in.plotWidth)) * p.samplesPerUnit /
                      p.unitWidth;
    p.framesPerPage = static_cast<int32_t>(std::clamp<int64_t>(f, 1, INT32_MAX));
    const int32_t count = fixedScalePageCount(in.displayWidth, p.framesPerPage);
    const int64_t step = std::max<int64_t>(1, static_cast<int64_t>(p.framesPerPage) * 9 / 10);
    for (int32_t k = 0; k < count; ++k) {
        PageRange r;
        const int64_t x = in.xStart + step * k;
        r.xStart = static_cast<int32_t>(std::min<int64_t>(x, INT32_MAX));
        r.width = p.framesPerPage;
        // When the buffer's frame count is known, a page past its end is trimmed to end there,
        // keeping at least one frame.
        if (in.frames > 0 && x + r.width > in.frames)
            r.width = static_cast<int32_t>(std::max<int64_t>(1, in.frames - x));
        r.tailMarks = k + 1 < count ? static_cast<int32_t>(p.framesPerPage - step) : 0;
        p.pages.push_back(r);
    }
    return p;
}

TextPagePlan planTextPages(int32_t pageHeight, int32_t top, int32_t bottom, int32_t lineHeight,
                           int64_t lines) {
    TextPagePlan p;
    const int64_t h = std::max(1, lineHeight);
    p.rows = static_cast<int32_t>(
        std::max<int64_t>(1, (static_cast<int64_t>(pageHeight) - top - bottom) / h - 2));
    // This is floor(lines / rows) + 1: 0 lines give 1 page and 100 lines at 50 rows give 3.
    p.pages = static_cast<int32_t>((std::max<int64_t>(0, lines) + p.rows) / p.rows);
    return p;
}

std::string pageHeaderText(const PrintProp& p, double now) {
    std::string s = p.PageHeader;
    if (p.IDIncludeDate) s += "  打印日期 " + base::formatLong(now);
    return s;
}

std::string pageFooterText(const PrintProp& p, int32_t page, int32_t pages) {
    std::string s = p.PageFooter;
    if (p.IDIncludePageNo)
        s += "《第 " + std::to_string(page) + "/" + std::to_string(pages) + " 页》";
    return s;
}

std::vector<std::string> triggerInfoLines(const TriggerInfoInput& in) {
    // Without a valid algorithm, only the fixed lines and the notice after them are returned.
    std::vector<std::string> l = {"", "  模拟量启动录波记录波形！", "",
                                  "启动算法编号：" + std::to_string(in.algorithmNo)};
    if (!in.algorithmValid) {
        l.push_back("但算法号不再有效！");
        return l;
    }
    const config::TriggerAlgorithm& a = in.algorithm;
    const config::AlgorithmTypeInfo& type = config::algorithmType(a.Type);
    l.push_back("算法名称：" + a.name());
    l.push_back(std::string("算法类型：") + type.name);
    l.push_back("");
    l.push_back("算法依据通道数：" + std::to_string(a.usedChannels()));
    for (int j = 0; j < a.usedChannels(); ++j) {
        const int32_t ch = a.Channel[j];
        // A channel number outside the name list prints an empty name.
        const std::string name = ch >= 0 && ch < static_cast<int32_t>(in.channelNames.size())
                                     ? in.channelNames[ch]
                                     : std::string{};
        // A missing role, set-point name or unit prints as an empty string.
        const char* role = type.roles[j] ? type.roles[j] : "";
        l.push_back("  " + std::string(role) + ": 通道号: " + std::to_string(ch) + ": " + name);
    }
    l.push_back("");
    l.push_back("算法使用启动阈值数：" + std::to_string(a.setPoints()));
    for (int j = 0; j < a.setPoints(); ++j) {
        const char* label = type.setPointNames[j] ? type.setPointNames[j] : "";
        const char* unit = type.units[j] ? type.units[j] : "";
        l.push_back("  " + std::string(label) + ": " + base::formatFixed(a.SetPoint[j], 2) + unit);
    }
    const double rate = in.rate > 0 ? in.rate : 1.0;
    // The trigger frame is block × frames per block + offset. Times before and after it count
    // uncompressed blocks only. At 1000 Hz, 100 frames per block, block 2, offset 30 and 10 blocks
    // with none compressed give 230 ms before and 770 ms after.
    const int64_t triggerFrame =
        static_cast<int64_t>(in.triggerBlock) * in.framesPerBlock + in.triggerOffset;
    const double pre = static_cast<double>(triggerFrame) * 1000.0 / rate;
    const double post = (static_cast<double>(in.recordBlocks - in.compressedBlocks) *
                             in.framesPerBlock -
                         static_cast<double>(triggerFrame)) *
                        1000.0 / rate;
    l.push_back("");
    l.push_back("触发前记录时间要求：" + std::to_string(a.PreRecordTime) + " ms");
    l.push_back("   触发前记录时间实际=" + base::formatFixed(pre, 0) + " ms");
    l.push_back("触发后记录时间要求：" + std::to_string(a.RecordTime) + " ms");
    l.push_back("   触发后记录时间实际=" + base::formatFixed(post, 0) + " ms");
    l.push_back("触发后压缩记录时间要求：" + std::to_string(a.CompressRecordTime) + " ms");
    if (in.compressedBlocks > 0) {
        // Each compressed block stands for compressRatio times its frames.
        const double compressed = static_cast<double>(in.compressedBlocks) * in.compressRatio *
                                  in.framesPerBlock * 1000.0 / rate;
        l.push_back("   触发后压缩记录时间实际=" + base::formatFixed(compressed, 0) + " ms");
    }
    return l;
}

std::string printJobName(std::string_view title) { return std::string(title) + "打印任务"; }

std::string printLogLine(bool automatic, double now) {
    return std::string(automatic ? "\r\n 自动" : "\r\n 手动") + "打印波形于:" +
           base::formatLong(now);
}

std::string printFileName(double now) { return "P" + base::formatCompact(now) + ".pdf"; }

std::string freePrintFilePath(const std::string& folder, double now,
                              const std::function<bool(const std::string&)>& taken) {
    // One second as a fraction of a day, the unit of `now` as used here.
    constexpr double kSecond = 1.0 / 86400.0;
    std::string path = folder + printFileName(now);
    // Tries the following 3599 seconds and returns the last name tried, even if it is taken.
    for (int k = 1; k < 3600 && taken(path); ++k) path = folder + printFileName(now + k * kSecond);
    return path;
}

PrintDialogFigures printDialogFigures(const PrintDialogInput& in) {
    PrintDialogFigures f;
    const PrintProp& p = in.prop;
    const double ppcm = in.pixelsPerCm > 0 ? in.pixelsPerCm : 1.0;
    // The plot width is the page minus both margins in pixels and the scale, at least 10. The
    // frames per page repeat fixedScalePages' arithmetic.
    const int64_t wp = static_cast<int64_t>(in.pageWidth) - cmToPixels(p.PageSpaceLeftCM, ppcm) -
                       cmToPixels(p.PageSpaceRightCM, ppcm) - in.scaleWidth;
    f.plotWidth = static_cast<int32_t>(std::clamp<int64_t>(wp, 10, INT32_MAX));
    FixedScalePlan plan;
    plan.samplesPerUnit = std::max(1, truncTo32(p.PerSampTime * in.rate * 0.001 + 0.5));
    plan.unitWidth = std::max(1, truncTo32(p.PerPointCM * ppcm));
    plan.framesPerPage = static_cast<int32_t>(std::clamp<int64_t>(
        static_cast<int64_t>(f.plotWidth) * plan.samplesPerUnit / plan.unitWidth, 1, INT32_MAX));
    f.samplesPerUnit = plan.samplesPerUnit;
    f.framesPerPage = plan.framesPerPage;
    // Fixed scale counts the pages the screen needs; otherwise the set page count is used, at
    // least 1.
    f.pageCount = p.IDFixedScale ? fixedScalePageCount(in.displayWidth, plan.framesPerPage)
                                 : std::max(1, p.WavePage);
    // The preview page is 0-based and is shown 1-based in the hint.
    f.previewPage = std::clamp(in.previewPage, 0, f.pageCount - 1);
    f.pageWidthLabel = "页波形宽度=" + base::formatFixed(f.plotWidth / ppcm, 2) + "cm";
    f.rateHint = "注：采样频率=" + base::formatFixed(in.rate, 2) + "Hz";
    f.samplesHint = "等价采样点数=" + std::to_string(f.samplesPerUnit);
    f.framesLabel = "每页打印" + std::to_string(f.framesPerPage) + "采样点";
    f.pagesLabel = "注：需打印" + std::to_string(f.pageCount) + "页";
    f.previewHint = "右键选择页数(" + std::to_string(f.previewPage + 1) + "/" +
                    std::to_string(f.pageCount) + "页)";
    return f;
}

// Splits at '\n' and wraps every 127 characters, counting a UTF-8 sequence as one. Blank lines
// stay as empty strings, and a final '\n' adds no empty line.
std::vector<std::string> coverLines(std::string_view text) {
    constexpr std::size_t kLine = 127;
    std::vector<std::string> out;
    std::string line;
    std::size_t chars = 0;
    auto flush = [&] {
        out.push_back(line);
        line.clear();
        chars = 0;
    };
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            flush();
            ++i;
            continue;
        }
        // One character: a UTF-8 sequence is never split.
        std::size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        // A sequence cut off by the end of the text keeps only the bytes present.
        n = std::min(n, text.size() - i);
        // The line is flushed before appending, so a line of exactly 127 characters wraps only
        // when another character follows.
        if (chars == kLine) flush();
        line.append(text.substr(i, n));
        ++chars;
        i += n;
    }
    if (!line.empty()) flush();
    // Each line drops a trailing '\r' left by "\r\n" line ends.
    for (auto& l : out)
        if (!l.empty() && l.back() == '\r') l.pop_back();
    return out;
}

PageMarkPlace pageMarkPlace(const PageMarkInput& in) {
    PageMarkPlace r;
    const int64_t width = std::max(1, in.pageWidth);
    // A position outside 1…pageWidth leaves the mark hidden.
    if (in.position < 1 || in.position > width) return r;
    r.shown = true;
    // The position is scaled from page frames to plot pixels: S = 50, plot width 1000, page width
    // 500 and position 251 give x = 550.
    r.x = static_cast<int32_t>(in.S + (static_cast<int64_t>(in.position) - 1) *
                                          std::max(1, in.plotWidth) / width);
    // The label sits 8 pixels right of the line when it fits in the picture, otherwise 8 pixels
    // left.
    r.textLeft = r.x + 8 + in.textWidth <= in.pictureWidth ? r.x + 8 : r.x - in.textWidth - 8;
    const int64_t span = std::max(1, in.screenHeight - 1);
    const int64_t h = std::max(0, in.pictureHeight - 1);
    // The screen row is scaled to the picture height. Mark 1's label stays at least one row below
    // the plot top U and mark 2's at U.
    int64_t top = in.fixedScale ? in.screenRow * h / span : h * in.screenRow / span;
    top = std::max<int64_t>(top, in.mark == 1 ? in.U + 1 : in.U);
    // Lines that would pass the bottom (fixed scale: come within 8 pixels
    // of it) move up to end 1 (9) pixels above it.
    const int64_t bottom = static_cast<int64_t>(in.pictureHeight) - 1;
    if (!in.fixedScale && top + in.textHeight - 1 > bottom) top = bottom - in.textHeight;
    if (in.fixedScale && top + in.textHeight - 1 > bottom - 8) top = bottom - 8 - in.textHeight;
    // A label taller than the picture is kept from starting above row 0.
    r.textTop = static_cast<int32_t>(std::max<int64_t>(0, top));
    return r;
}

GraphOptions normaliseGraphOptions(GraphOptions g) {
    // The scale count is at least 4, line width positive, size choice 0…2, and a missing width or
    // height becomes 100.
    if (g.scaleNum < 4) g.scaleNum = 4;
    if (g.lineWidth <= 0) g.lineWidth = 1;
    g.sizeChoice = std::clamp(g.sizeChoice, 0, 2);
    if (g.width <= 0) g.width = 100;
    if (g.height <= 0) g.height = 100;
    return g;
}

}  // namespace movanta::display
