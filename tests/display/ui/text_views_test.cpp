// The text views in the real main window: the grid with its popup, modes,
// display-order moves and files, the report view, and the save and copy
// commands with their refusals.
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTableWidget>
#include <QtTest>

#include <fstream>
#include <sstream>

#include "../../app/recorder_program.h"
#include "../../config/ui/dialog_input.h"
#include "../../config/ui/window_test_support.h"
#include "base/gbk.h"
#include "config/ui/config_file_commands.h"
#include "display/ui/text_views.h"
#include "display/ui/waveform_view.h"

using namespace movanta;

namespace {

/// A shown fault record: 3 blocks of 20 frames, Chn0 counting up from the
/// zero code, Chn1 down from full scale; the trigger at frame 25.
recording::HistoryRecord sampleRecord(const config::Configuration& cfg) {
    recording::HistoryRecord r;
    r.frameWords = cfg.channels.numChn();
    r.framesPerBlock = 20;
    r.blocks = 3;
    r.sampleRate = 1000.0f;
    // Block 1, offset 5 puts the trigger at frame index 20 + 5 = 25, which the grid numbers 26 and
    // reads as time 0.
    r.triggerBlock = 1;
    r.triggerOffset = 5;
    r.text = "故障记录 甲";
    // Each of the 60 frames (3 blocks of 20) gets one word per channel: word 0 is 2048 + q, word 1
    // is 4095 − q, and every later word is 0xFFFF on odd frames and 0 on even ones. So frame index
    // 25 gives 2073 and 4070.
    for (int q = 0; q < 60; ++q)
        for (int w = 0; w < r.frameWords; ++w)
            r.words.push_back(static_cast<uint16_t>(w == 0 ? 2048 + q : w == 1 ? 4095 - q : (q % 2 ? 0xFFFF : 0)));
    return r;
}

// Four analog and three switch channels, so the grid holds 2 header rows plus 7 channel rows. The
// identity gridOrder starts every test from the default display order.
void configure(config::Configuration& c) {
    c.channels.Analog_Num = 4;
    c.channels.SW_Num = 3;
    c.channels.applyOneChannelPerLine();
    for (int ch = 0; ch < 4; ++ch) c.channels.analog[ch].ChnName = "电压" + std::to_string(ch);
    c.channels.analog[0].ChnUnits = "kV";
    for (int k = 0; k < 3; ++k) c.channels.sw[k].SWName = "开关" + std::to_string(k);
    for (std::size_t i = 0; i < c.gridOrder.size(); ++i) c.gridOrder[i] = static_cast<uint16_t>(i);
}

// p must stay declared first, because tv and grid are bound from p.form when the fixture is built.
struct Shown {
    testing::RecorderProgram p{{}, configure};
    display::TextViews& tv = *p.form->textViews();
    QTableWidget& grid = *tv.grid();

    Shown() {
        p.form->resize(900, 600);
        p.form->show();
        p.form->showStoredRecord(sampleRecord(p.state->configuration()), recording::ShownSource::Fault, {});
        // Painted before any check reads the grid, since the grid's columns follow the traces
        // drawn on screen.
        p.form->repaint();
    }
    // A missing item yields an empty string, so a comparison fails instead of dereferencing null.
    QString cell(int r, int c) const {
        const QTableWidgetItem* i = grid.item(r, c);
        return i ? i->text() : QString();
    }
    void popup(const char* name) { p.form->findChild<QMenu*>("PopupMenuGrid")->findChild<QAction*>(name)->trigger(); }
};

}  // namespace

class TextViewsTest : public QObject {
    Q_OBJECT
private slots:
    void gridModesAndRows();
    void displayOrderMovesAndFiles();
    void reportAndCopies();
    void saveAsTextAndRefusals();
};

void TextViewsTest::gridModesAndRows() {
    Shown s;
    s.p.item("menuViewText")->trigger();
    QVERIFY(s.p.item("menuViewText")->isChecked());
    QVERIFY(s.p.form->findChild<QWidget*>("Panel_Grid")->isVisible());
    QVERIFY(!s.p.form->findChild<QWidget*>("PanelView")->isVisible());
    // Column 0 is the name, column 1 the units, then n value columns, and last the display-order
    // column at n + 2.
    const int n = s.grid.columnCount() - 3;
    QVERIFY(n >= 4);
    QCOMPARE(s.grid.rowCount(), 2 + 4 + 3);
    QCOMPARE(s.cell(0, 0), QStringLiteral("  \\时间"));
    QCOMPARE(s.cell(0, n + 2), QStringLiteral("显示顺序"));
    QCOMPARE(s.cell(2, 0), QStringLiteral("电压0"));
    QCOMPARE(s.cell(2, 1), QStringLiteral("kV"));
    // Row 6 = 2 header rows + 4 analog rows, the first switch, whose units cell reads 开关量 rather
    // than a unit.
    QCOMPARE(s.cell(6, 1), QStringLiteral("开关量"));
    // The scroll bar walks the grid start; the trigger frame (26) reads 0.
    s.tv.gridScrollBar()->setValue(25);
    QCOMPARE(s.cell(1, 2), QStringLiteral("26"));
    QCOMPARE(s.cell(0, 2), QStringLiteral("0"));
    QCOMPARE(s.cell(0, 3), QStringLiteral("1"));
    QCOMPARE(s.cell(2, 2), QStringLiteral("0.0611"));  // (2073 − 2048) / 2047 × 5
    // The switch follows the alternating words: frame index 25 is odd, so it reads 1, and index 26
    // reads 0.
    QCOMPARE(s.cell(6, 2), QStringLiteral("1"));
    QCOMPARE(s.cell(6, 3), QStringLiteral("0"));
    s.popup("menuGridHex");
    QCOMPARE(s.cell(2, 1), QStringLiteral("Hex"));
    // 2073 in hex is 0x819, padded to four digits.
    QCOMPARE(s.cell(2, 2), QStringLiteral("0819"));
    s.popup("menuGridDirectValue");
    QCOMPARE(s.cell(2, 1), QStringLiteral("直接AD"));
    // Row 3 is channel 1 at frame index 25: 4095 − 25 = 4070, and (4070 − 2048) / 2047 × 5 ≈
    // 4.9389.
    QCOMPARE(s.cell(3, 2), QStringLiteral("4.9389"));
    // The grid's first column from the marks and the picture.
    s.p.form->waveformView()->viewState().mark1 = 7;
    s.popup("menuGridXAsMark1");
    // With mark1 at 7, the grid starts six frames past the picture's xStart.
    QCOMPARE(s.tv.gridStart(), s.p.form->waveformView()->viewState().xStart + 6);
    // The display-order column lies within the grid at this size, its
    // values whole (no column is narrower than its widest text).
    QCoreApplication::processEvents();
    const QRect order = s.grid.visualItemRect(s.grid.item(2, n + 2));
    QVERIFY2(order.right() < s.grid.viewport()->width(),
             qPrintable(QStringLiteral("%1 of %2").arg(order.right()).arg(s.grid.viewport()->width())));
    for (int r = 0; r < s.grid.rowCount(); ++r)
        for (int c = 2; c < n + 2; ++c)
            QVERIFY(s.grid.fontMetrics().horizontalAdvance(s.cell(r, c)) < s.grid.columnWidth(c));
    testing::keepShot(*s.p.form, QStringLiteral("Panel_Grid"));
    const int before = s.grid.columnWidth(0);
    s.popup("menuGridExpand");
    QCOMPARE(s.grid.columnWidth(0), before + 10);
}

void TextViewsTest::displayOrderMovesAndFiles() {
    Shown s;
    s.p.item("menuViewText")->trigger();
    // The display-order column is always the last one.
    const int orderCol = s.grid.columnCount() - 1;
    // Typing 0 into the order cell of the row-5 channel moves it to the top.
    s.grid.item(2 + 5, orderCol)->setText(QStringLiteral("0"));
    QTRY_COMPARE(s.cell(2, 0), QStringLiteral("开关1"));
    QCOMPARE(s.cell(3, 0), QStringLiteral("电压0"));
    auto& order = s.p.state->configuration().gridOrder;
    QCOMPARE(order[5], uint16_t(0));
    QCOMPARE(order[0], uint16_t(1));
    // Text that is not a number counts as 0.
    s.grid.item(2 + 6, orderCol)->setText(QStringLiteral("x"));
    QTRY_COMPARE(s.cell(2, 0), QStringLiteral("开关2"));
    // Dragging a row moves its channel.
    s.grid.verticalHeader()->moveSection(2 + 0, 2 + 3);
    QTRY_COMPARE(s.cell(2 + 3, 0), QStringLiteral("开关2"));
    QCOMPARE(s.cell(2 + 0, 0), QStringLiteral("开关1"));

    // Saved and read back through the popup; the default order in between.
    testing::ScriptedPrompts prompts;
    // Without these registrations the popup's save and load items would have no file commands to
    // run.
    configui::registerFileCommands(*s.p.form, s.p.form->commands());
    const std::string file = (s.p.dir.path() / "order.grd").string();
    // A copy, because order is a reference that the default-order step rewrites.
    const auto saved = order;
    prompts.files.push_back(file);
    s.popup("menuGridSaveOrder");
    s.popup("menuGridDefOrder");
    QCOMPARE(s.cell(2, 0), QStringLiteral("电压0"));
    prompts.files.push_back(file);
    s.popup("menuGridLoadOrder");
    QVERIFY(order == saved);
    QCOMPARE(s.cell(2 + 3, 0), QStringLiteral("开关2"));
    // An empty message list means neither the save nor the load reported a failure.
    QVERIFY(prompts.messages.empty());
}

void TextViewsTest::reportAndCopies() {
    Shown s;
    s.p.item("menuViewReport")->trigger();
    QVERIFY(s.p.form->findChild<QWidget*>("Panel_Report")->isVisible());
    QVERIFY(!s.p.form->findChild<QWidget*>("Panel_Grid")->isVisible());
    QVERIFY(!s.p.form->findChild<QWidget*>("PanelView")->isVisible());
    testing::keepShot(*s.p.form, QStringLiteral("Panel_Report"));
    s.p.form->appendLog("第二行");
    s.p.item("menuCopyReport")->trigger();
    const QString log = QGuiApplication::clipboard()->text();
    QVERIFY(log.endsWith(QStringLiteral("\r\n第二行")));
    // Every line break in the copied log must be CR LF; a bare LF fails this pattern.
    QVERIFY(!log.contains(QRegularExpression(QStringLiteral("[^\r]\n"))));
    QCOMPARE(QString::fromStdString(s.p.controller->lastNotice()), QStringLiteral("提示：运行日志已在剪贴板！"));

    s.p.item("menuViewWave")->trigger();
    QVERIFY(s.p.form->findChild<QWidget*>("PanelView")->isVisible());
    // Copying the text works from the waveform view too, not only while the grid is shown.
    s.p.item("menuCopyText")->trigger();
    QCOMPARE(QString::fromStdString(s.p.controller->lastNotice()), QStringLiteral("提示：波形文字已在剪贴板！"));
    const QString table = QGuiApplication::clipboard()->text();
    QVERIFY(table.startsWith(QStringLiteral("时间\t通道名：\t电压0")));
    // The first data line is the trigger frame: time 0.00, frame 26, channel 0 at 0.0611.
    QVERIFY(table.contains(QStringLiteral("\r\n0.00\t26\t0.0611")));
}

void TextViewsTest::saveAsTextAndRefusals() {
    // Declared outside the inner block so its recorded messages outlive the program that has no
    // record shown.
    testing::ScriptedPrompts prompts;
    {
        testing::RecorderProgram p{{}, configure};
        p.item("menuCopyText")->trigger();
        QCOMPARE(QString::fromStdString(p.controller->lastNotice()), QStringLiteral("提示：没有波形！"));
        p.item("menuSaveAsText")->trigger();
        QCOMPARE(prompts.messages.back(), std::string("警告!不能存盘: 无显示波形数据"));
    }
    Shown s;
    // A file that cannot be made.
    prompts.files.push_back((s.p.dir.path() / "no-such-folder" / "x.txt").string());
    s.p.item("menuSaveAsText")->trigger();
    QCOMPARE(prompts.messages.back(), std::string("保存结果错误: 文件操作失败!"));
    QCOMPARE(prompts.titles.back(), std::string("指定要保存的文本方式数据文件名"));
    // Written: the record's text, CR CR LF, then the table in GBK.
    const std::string out = (s.p.dir.path() / "t.xls").string();
    prompts.files.push_back(out);
    // The message count taken here shows that the successful save adds no message.
    const std::size_t messages = prompts.messages.size();
    s.p.item("menuSaveAsText")->trigger();
    QCOMPARE(prompts.messages.size(), messages);
    std::ifstream in(out, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string text = base::gbkToUtf8(bytes.str());
    // The file is decoded from GBK first. The record's text is followed by CR CR LF, then the
    // table header.
    QVERIFY(text.starts_with("故障记录 甲\r\r\n时间\t通道名：\t"));
    QVERIFY(text.find("\r\n0.00\t26\t") != std::string::npos);
    // Never while a run is active.
    s.p.item("menuStartMovanta")->trigger();
    s.p.item("menuSaveAsText")->trigger();
    QCOMPARE(QString::fromStdString(s.p.controller->lastNotice()), QStringLiteral("提示：采集过程中不能存盘！"));
}

QTEST_MAIN(TextViewsTest)
#include "text_views_test.moc"
