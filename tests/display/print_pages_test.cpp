// Printed pages: division of a screen, fixed-scale pages, text pages, the
// page frame's texts, the trigger information and the settings' rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "base/ole_date.h"
#include "base/settings_store.h"
#include "display/print_pages.h"

using namespace movanta;
using namespace movanta::display;

namespace {

TEST(PrintPages, DividedPagesOverlapByATenth) {
    struct Case {
        int32_t xStart, width, wavePage, scaleNum;
        std::vector<PageRange> pages;
    } cases[] = {
        // One page: the screen unchanged.
        {100, 1000, 1, 8, {{100, 1000, 0}}},
        // 358 frames per page at 0, 322 and 644; 36 frames repeated by the next.
        {0, 1000, 3, 8, {{0, 358, 36}, {322, 358, 36}, {644, 358, 0}}},
        {500, 1000, 3, 8, {{500, 358, 36}, {822, 358, 36}, {1144, 358, 0}}},
        // At least PrintScaleNum frames a page.
        {0, 20, 2, 15, {{0, 15, 2}, {13, 15, 0}}},
        // More pages than the screen holds: cut to those that start on it.
        {0, 10, 50, 8, {{0, 8, 1}, {7, 8, 0}}},
        // Zero and negative page counts print one page.
        {0, 1000, 0, 8, {{0, 1000, 0}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dividedPages(c.xStart, c.width, c.wavePage, c.scaleNum), c.pages)
            << c.width << " " << c.wavePage;
}

TEST(PrintPages, FixedScale) {
    // 1 cm per 200 ms at 1000 frames per second, a 7000-pixel plot, 118
    // pixels per cm: 11 864 frames per page; 30 000 frames need 3 pages,
    // since 10 677 × 2 + 11 864 ≥ 30 000.
    FixedScaleInput in;
    in.plotWidth = 7000;
    in.perSampTimeMs = 200;
    in.rate = 1000;
    in.perPointCm = 1.0;
    in.pixelsPerCm = 118;
    in.xStart = 0;
    in.displayWidth = 30000;
    in.frames = 30000;
    const FixedScalePlan p = fixedScalePages(in);
    EXPECT_EQ(p.samplesPerUnit, 200);
    EXPECT_EQ(p.unitWidth, 118);
    EXPECT_EQ(p.framesPerPage, 11864);
    ASSERT_EQ(p.pages.size(), 3u);
    EXPECT_EQ(p.pages[1], (PageRange{10677, 11864, 1187}));
    // The last page runs past the buffer: its width shrinks to what is left.
    EXPECT_EQ(p.pages[2], (PageRange{21354, 8646, 0}));

    struct Count {
        int32_t width, f, pages;
    } counts[] = {{30000, 11864, 3}, {11864, 11864, 1}, {11865, 11864, 2}, {0, 100, 1},
                  {-5, 100, 1},      {1000, 1, 1000}};
    for (const auto& c : counts)
        EXPECT_EQ(fixedScalePageCount(c.width, c.f), c.pages) << c.width << " " << c.f;
}

TEST(PrintPages, TextPages) {
    // 2000 pixels of page, 100 of margins, lines 50 high: R = 36 − 2 = 34.
    TextPagePlan p = planTextPages(2000, 100, 100, 50, 33);
    EXPECT_EQ(p.rows, 34);
    EXPECT_EQ(p.pages, 1);  // the title and 33 lines fill page 0
    EXPECT_EQ(p.lineAt(0, 0), -1);
    EXPECT_EQ(p.lineAt(0, 33), 32);
    EXPECT_EQ(planTextPages(2000, 100, 100, 50, 34).pages, 2);
    EXPECT_EQ(p.lineAt(1, 0), 33);  // page 1 holds R lines
    // Rows per page at least 1, even on a page too small for a line.
    p = planTextPages(40, 10, 10, 50, 3);
    EXPECT_EQ(p.rows, 1);
    EXPECT_EQ(p.pages, 4);
    EXPECT_EQ(planTextPages(2000, 0, 0, 0, 10).rows, 1998);
}

TEST(PrintPages, HeaderFooterAndNames) {
    const double t = base::toOleDate({2024, 3, 15, 12, 34, 56, 0});
    PrintProp p;
    p.PageHeader = "页眉";
    p.PageFooter = "页脚";
    EXPECT_EQ(pageHeaderText(p, t), "页眉  打印日期 2024-03-15 12:34:56");
    EXPECT_EQ(pageFooterText(p, 2, 5), "页脚《第 2/5 页》");
    p.IDIncludeDate = false;
    p.IDIncludePageNo = false;
    EXPECT_EQ(pageHeaderText(p, t), "页眉");
    EXPECT_EQ(pageFooterText(p, 2, 5), "页脚");
    EXPECT_EQ(printFileName(t), "P20240315123456.pdf");
    EXPECT_EQ(printJobName("录波器"), "录波器打印任务");
    EXPECT_EQ(printLogLine(true, t), "\r\n 自动打印波形于:2024-03-15 12:34:56");
    EXPECT_EQ(printLogLine(false, t), "\r\n 手动打印波形于:2024-03-15 12:34:56");
    EXPECT_EQ(pixelsPerCm(300), 300 * 0.3937);
    EXPECT_EQ(cmToPixels(1.0, pixelsPerCm(300)), 118);
}

TEST(PrintPages, SettingsNormalisedAndKept) {
    PrintProp p;
    p.PrintScaleNum = 2;
    p.LineWidth = 0;
    p.PageSpaceLeftCM = -1;
    p.PageSpaceRightCM = 50;
    p.PageSpaceUpCM = 40;
    p.LineSpaceCM = -0.5;
    p.WavePage = -3;
    p.PerPointCM = 0;
    p.PerSampTime = -150;
    PrintProp n = normalisePrintProp(p, 21.0, 29.7);
    EXPECT_EQ(n.PrintScaleNum, 5);
    EXPECT_EQ(n.LineWidth, 1);
    EXPECT_EQ(n.PageSpaceLeftCM, 0.0);
    EXPECT_EQ(n.PageSpaceRightCM, 21.0);
    EXPECT_EQ(n.PageSpaceUpCM, 29.7);
    EXPECT_EQ(n.LineSpaceCM, 0.0);
    EXPECT_EQ(n.WavePage, 1);
    EXPECT_EQ(n.PerPointCM, 1.0);
    EXPECT_EQ(n.PerSampTime, 150.0);
    p.LineWidth = 500;
    EXPECT_EQ(normalisePrintProp(p, 21, 29.7).LineWidth, 100);

    const auto dir = std::filesystem::temp_directory_path() / "movanta_print_prop_test";
    std::filesystem::remove_all(dir);
    n.PageHeader = "测试\"页眉\"";
    n.IDFixedScale = true;
    n.PerSampTime = 12.5;
    {
        base::SettingsStore store(dir, "\\SOFTWARE\\Movanta");
        base::SettingsKey k(store, "PrintProp");
        savePrintProp(k, n);
        ASSERT_TRUE(store.save());
    }
    base::SettingsStore store(dir, "\\SOFTWARE\\Movanta");
    ASSERT_TRUE(store.load());
    const PrintProp back = loadPrintProp(base::SettingsKey(store, "PrintProp"));
    EXPECT_EQ(back.PageHeader, n.PageHeader);
    EXPECT_TRUE(back.IDFixedScale);
    EXPECT_EQ(back.PerSampTime, 12.5);
    EXPECT_EQ(back.PageSpaceRightCM, 21.0);
    // A missing key gives the defaults.
    const PrintProp def = loadPrintProp(base::SettingsKey(store, "Nothing"));
    EXPECT_EQ(def.WavePage, 1);
    EXPECT_EQ(def.PerSampTime, 200.0);
    EXPECT_TRUE(def.IDIncludeDate);
    std::filesystem::remove_all(dir);
}

TEST(PrintPages, TriggerInformation) {
    TriggerInfoInput in;
    in.algorithmNo = 0;
    in.algorithmValid = true;
    in.algorithm = config::defaultAlgorithm(0);
    in.algorithm.Type = 0;
    in.algorithm.UsedChn = 1;
    in.algorithm.Channel[0] = 2;
    in.algorithm.PreRecordTime = 100;
    in.channelNames = {"Ua", "Ub", "Uc"};
    in.rate = 1000;
    in.framesPerBlock = 100;
    in.recordBlocks = 10;
    in.triggerBlock = 1;
    in.triggerOffset = 20;
    const auto lines = triggerInfoLines(in);
    ASSERT_GE(lines.size(), 8u);
    EXPECT_EQ(lines[1], "  模拟量启动录波记录波形！");
    EXPECT_EQ(lines[3], "启动算法编号：0");
    EXPECT_EQ(lines[4], "算法名称：" + in.algorithm.name());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "算法依据通道数：1"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "触发前记录时间要求：100 ms"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "   触发前记录时间实际=120 ms"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "   触发后记录时间实际=880 ms"), lines.end());
    bool channelLine = false;
    for (const auto& l : lines) channelLine |= l.ends_with(": 通道号: 2: Uc");
    EXPECT_TRUE(channelLine);
    // No compressed blocks: no actual compressed time.
    for (const auto& l : lines) EXPECT_EQ(l.find("触发后压缩记录时间实际"), std::string::npos);
    in.compressedBlocks = 2;
    in.compressRatio = 10;
    EXPECT_EQ(triggerInfoLines(in).back(), "   触发后压缩记录时间实际=2000 ms");

    in.algorithmValid = false;
    EXPECT_EQ(triggerInfoLines(in).back(), "但算法号不再有效！");
}

}  // namespace

namespace {

TEST(PrintDialog, FiguresFollowTheSettings) {
    // A4 landscape at 300 dpi: 3507 pixels, 118.11 pixels per cm.
    PrintDialogInput in;
    in.pageWidth = 3507;
    in.pixelsPerCm = pixelsPerCm(300);
    in.rate = 1000.0;
    in.displayWidth = 30000;
    in.frames = 30000;
    in.previewPage = 9;
    in.prop.IDFixedScale = true;
    const PrintDialogFigures f = printDialogFigures(in);
    // 3507 − 2 × 118 − 4 = 3267 pixels; 200 samples per 118 pixels.
    EXPECT_EQ(f.plotWidth, 3267);
    EXPECT_EQ(f.samplesPerUnit, 200);
    EXPECT_EQ(f.framesPerPage, 3267 * 200 / 118);
    EXPECT_EQ(f.pageCount, fixedScalePageCount(30000, f.framesPerPage));
    EXPECT_EQ(f.pageWidthLabel, "页波形宽度=27.66cm");
    EXPECT_EQ(f.rateHint, "注：采样频率=1000.00Hz");
    EXPECT_EQ(f.samplesHint, "等价采样点数=200");
    EXPECT_EQ(f.framesLabel, "每页打印5537采样点");
    EXPECT_EQ(f.pagesLabel, "注：需打印" + std::to_string(f.pageCount) + "页");
    // The preview page is kept on the pages there are.
    EXPECT_EQ(f.previewPage, f.pageCount - 1);
    EXPECT_EQ(f.previewHint, "右键选择页数(" + std::to_string(f.pageCount) + "/" +
                                 std::to_string(f.pageCount) + "页)");

    in.prop.IDFixedScale = false;
    in.prop.WavePage = 3;
    in.previewPage = -4;
    const PrintDialogFigures d = printDialogFigures(in);
    EXPECT_EQ(d.pageCount, 3);
    EXPECT_EQ(d.previewHint, "右键选择页数(1/3页)");
}

TEST(PrintDialog, CoverLinesAreCutAt127Characters) {
    const std::string longLine(130, 'x');
    const std::string chinese = std::string(126, 'a') + "封面";  // 128 characters
    const auto lines = coverLines("标题\r\n\n" + longLine + "\n" + chinese);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "标题");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], std::string(127, 'x'));
    EXPECT_EQ(lines[3], "xxx");
    EXPECT_EQ(lines[4], std::string(126, 'a') + "封");
    EXPECT_EQ(lines[5], "面");
    EXPECT_TRUE(coverLines("").empty());
}

TEST(PrintDialog, MarkPlaceOnAPage) {
    struct Case {
        int32_t position, textWidth, screenRow;
        bool fixed;
        int mark;
        bool shown;
        int32_t x, left, top;
    } cases[] = {
        // Outside the page: no mark.
        {0, 50, 100, false, 1, false, 0, 0, 0},
        {1001, 50, 100, false, 1, false, 0, 0, 0},
        // First frame at S; the label 8 pixels right of it.
        {1, 50, 100, false, 1, true, 4, 12, 200},
        // The last frame: the label goes left of the line.
        {1000, 50, 100, false, 2, true, 4 + 999 * 995 / 1000, 4 + 999 * 995 / 1000 - 58, 200},
        // Scaled from the screen's 500 rows to the picture's 1000.
        // The text's last row 1 pixel above the picture's last row 999.
        {500, 50, 499, false, 1, true, 4 + 499 * 995 / 1000, 4 + 499 * 995 / 1000 + 8, 999 - 40},
        // Near the top: at least U + 1 for Mark1, U for Mark2.
        {10, 50, 0, false, 1, true, 4 + 9 * 995 / 1000, 4 + 9 * 995 / 1000 + 8, 3},
        {10, 50, 0, false, 2, true, 4 + 9 * 995 / 1000, 4 + 9 * 995 / 1000 + 8, 2},
        // Fixed scale keeps 9 pixels below the text.
        {10, 50, 499, true, 1, true, 4 + 9 * 995 / 1000, 4 + 9 * 995 / 1000 + 8, 999 - 8 - 40},
    };
    for (const auto& c : cases) {
        PageMarkInput in;
        in.position = c.position;
        in.pageWidth = 1000;
        in.plotWidth = 995;
        in.pictureWidth = 1000;
        in.pictureHeight = 1000;
        in.screenHeight = 500;
        in.screenRow = c.screenRow;
        in.fixedScale = c.fixed;
        in.mark = c.mark;
        in.textWidth = c.textWidth;
        in.textHeight = 40;
        const PageMarkPlace p = pageMarkPlace(in);
        EXPECT_EQ(p.shown, c.shown) << c.position;
        if (!c.shown) continue;
        EXPECT_EQ(p.x, c.x) << c.position;
        EXPECT_EQ(p.textLeft, c.left) << c.position;
        EXPECT_EQ(p.textTop, c.top) << c.position << " " << c.screenRow;
    }
}

TEST(PrintDialog, GraphOptionsNormalised) {
    GraphOptions g;
    g.scaleNum = 3;
    g.lineWidth = 0;
    g.width = -5;
    g = normaliseGraphOptions(g);
    EXPECT_EQ(g.scaleNum, 4);
    EXPECT_EQ(g.lineWidth, 1);
    EXPECT_EQ(g.width, 100);
    g.scaleNum = 12;
    EXPECT_EQ(normaliseGraphOptions(g).scaleNum, 12);
}

}  // namespace

namespace {

TEST(PrintDialog, PrintFileNamesNeverOverwrite) {
    const double t = base::toOleDate({2026, 12, 13, 11, 25, 59, 0});
    std::set<std::string> taken;
    auto isTaken = [&](const std::string& p) { return taken.count(p) > 0; };
    EXPECT_EQ(freePrintFilePath("/r/", t, isTaken), "/r/P20261213112559.pdf");
    taken = {"/r/P20261213112559.pdf", "/r/P20261213112600.pdf"};
    // The next free second, across the minute.
    EXPECT_EQ(freePrintFilePath("/r/", t, isTaken), "/r/P20261213112601.pdf");
}

}  // namespace
