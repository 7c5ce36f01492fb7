// The auxiliary windows driven by their object names: the composite panel
// and its configuration window, their settings and definition file after
// the program ends, and reopening at the first housekeeping tick.
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <filesystem>
#include <fstream>

#include "../config/ui/dialog_input.h"
#include "../config/ui/window_test_support.h"
#include "base/settings_store.h"
#include "display/composite_file.h"
#include "display/ui/aux_windows.h"
#include "display/ui/form_composite.h"

using namespace movanta;
using namespace movanta::display;
using movanta::testing::child;
using movanta::testing::click;
using movanta::testing::doubleClickCell;
using movanta::testing::keepShot;
using movanta::testing::ScriptedPrompts;
using movanta::testing::settle;
using movanta::testing::TestWindowContext;
using movanta::testing::typeAndLeave;

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

QString cell(QTableWidget* grid, int row, int column) {
    const QTableWidgetItem* item = grid->item(row, column);
    return item ? item->text() : QString();
}

/// Four analog channels with names, two switch channels.
void name(TestWindowContext& ctx) {
    config::ChannelModel& m = ctx.cfg.channels;
    m.Analog_Num = 4;
    m.SW_Num = 2;
    for (int i = 0; i < 4; ++i) {
        m.analog[i].ChnName = "Ia" + std::to_string(i);
        m.analog[i].ChnUnits = "A";
        m.analog[i].ChnIDDC = 1;
        m.analog[i].ChnCoeA = 0.0f;
        m.analog[i].ChnCoeB = 1.0f;
    }
    m.sw[0].SWName = "断路器";
    m.sw[1].SWName = "刀闸";
}

/// Frames of 5 words (4 analog, 1 switch word) holding `code` in every analog word.
std::vector<uint16_t> block(uint16_t code, int rows = 4) {
    std::vector<uint16_t> f;
    for (int r = 0; r < rows; ++r) f.insert(f.end(), {code, code, code, code, 0x0001});
    return f;
}

}  // namespace

class AuxUiTest : public QObject {
    Q_OBJECT
private slots:
    void compositeShowsBlocksWithAlarmColour();
    void compositeIntervalTimer();
    void configurationWindowEditsAndFiles();
    void compositeAfterExitAndReopen();
};

void AuxUiTest::compositeShowsBlocksWithAlarmColour() {
    TestWindowContext ctx;
    name(ctx);
    TFormComposite form(ctx, nullptr);
    QCOMPARE(form.objectName(), u("FormComposite"));
    QCOMPARE(form.windowTitle(), u("组合显示实时值"));
    QVERIFY(!form.isVisible());
    QCOMPARE(form.definition().items.size(), 4u);
    QCOMPARE(form.definition().items[2].label, std::string("Ia2A"));
    // Menu items show the opposite of the stored top-most and palette values.
    QVERIFY(!child<QAction>(form, "menuTopMost")->isChecked());
    QVERIFY(child<QAction>(form, "menuBlackBG")->isChecked());
    QVERIFY(child<QAction>(form, "menuAutoView")->isChecked());
    QCOMPARE(child<QAction>(form, "menuInterval")->text(), u("显示刷新间隔(1000ms)"));

    // Hidden: blocks are ignored.
    const auto high = block(4095);
    form.onBlock(high, 5, 1000.0);
    QVERIFY(form.values().empty());

    // Every block while shown with interval 0; channel 0 over 4 V is red.
    CompositeDefinition d = form.definition();
    d.items[0].alarmKind = static_cast<int32_t>(CompositeAlarmKind::Above);
    d.items[0].value1 = 4.0;
    d.items.push_back(CompositeItem{4, 0, 1, 0, "断路器", 0, 1});
    form.setDefinition(d);
    form.setIntervalText("0");
    form.open();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.onBlock(high, 5, 1000.0);
    QCOMPARE(form.values().size(), 5u);
    QCOMPARE(form.values()[0].text, std::string("5.00"));
    QVERIFY(form.values()[0].alarm);
    QCOMPARE(form.values()[4].text, std::string("1=高"));
    QVERIFY(!form.values()[1].alarm);
    const QImage shot = child<QWidget>(form, "PaintBoxComposite")->grab().toImage();
    bool red = false;
    for (int y = 0; y < shot.height() && !red; ++y)
        for (int x = 0; x < shot.width() / 2 && !red; ++x) red = shot.pixelColor(x, y) == QColor(255, 0, 0);
    QVERIFY(red);
    keepShot(form, "FormComposite");

    // The next block below the bound: no longer red.
    form.onBlock(block(2048), 5, 1000.0);
    QCOMPARE(form.values()[0].text, std::string("0.00"));
    QVERIFY(!form.values()[0].alarm);
}

void AuxUiTest::compositeIntervalTimer() {
    TestWindowContext ctx;
    name(ctx);
    TFormComposite form(ctx, nullptr);
    QVERIFY(!form.intervalTimerRunning());  // hidden
    form.open();
    QVERIFY(form.intervalTimerRunning());
    // The first block after opening is shown; the next waits for the timer.
    form.onBlock(block(3000), 5, 1000.0);
    const std::string first = form.values()[0].text;
    form.onBlock(block(4095), 5, 1000.0);
    QCOMPARE(form.values()[0].text, first);

    ScriptedPrompts prompts;
    struct Case {
        const char* typed;
        const char* caption;
        bool running;
    };
    for (const Case& c : {Case{"20", "显示刷新间隔(50ms)", true}, Case{"x", "显示刷新间隔(1000ms)", true},
                          Case{"0", "显示刷新间隔(0ms)", false}}) {
        prompts.texts.push_back(std::string(c.typed));
        child<QAction>(form, "menuInterval")->trigger();
        QCOMPARE(child<QAction>(form, "menuInterval")->text(), u(c.caption));
        QCOMPARE(form.intervalTimerRunning(), c.running);
    }
    form.setIntervalText("100");
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
        form.onBlock(block(4095), 5, 1000.0);
        return form.values()[0].text == "5.00";
    }()), 5000);
    form.hide();
    QVERIFY(!form.intervalTimerRunning());
}

void AuxUiTest::configurationWindowEditsAndFiles() {
    TestWindowContext ctx;
    name(ctx);
    ScriptedPrompts prompts;
    TFormComposite panel(ctx, nullptr);
    TFormConfComposite dlg(ctx, panel, nullptr);
    QCOMPARE(dlg.objectName(), u("FormConfComposite"));
    QCOMPARE(dlg.windowTitle(), u("组合显示配置面板"));
    dlg.fill(panel.definition());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QTableWidget* grid = child<QTableWidget>(dlg, "Grid1");
    QCOMPARE(grid->columnCount(), 4);
    keepShot(dlg, "FormConfComposite");

    // Row 6 cycles the value kinds, row 7 the alarm kinds.
    QCOMPARE(cell(grid, 6, 0), u("块内平均值"));
    const char* values[] = {"块内最大值", "块内最小值", "最新值", "块内平均值"};
    for (const char* v : values) {
        doubleClickCell(grid, 6, 0);
        settle();
        QCOMPARE(cell(grid, 6, 0), u(v));
    }
    const char* alarms[] = {"小于值1", "大于值1", "在值1与值2之间", "在值1与值2之外", "不报警"};
    for (const char* a : alarms) {
        doubleClickCell(grid, 7, 1);
        settle();
        QCOMPARE(cell(grid, 7, 1), u(a));
    }
    doubleClickCell(grid, 7, 1);  // 小于值1
    settle();
    // Another row re-reads the channel number, held within the channels, and its label.
    grid->item(3, 2)->setText("99");
    doubleClickCell(grid, 8, 2);
    settle();
    QCOMPARE(cell(grid, 3, 2), u("5"));
    QCOMPARE(cell(grid, 4, 2), u("刀闸"));

    // More items: new columns count their channels from 0.
    typeAndLeave(child<QLineEdit>(dlg, "EditItemNum"), "6");
    QCOMPARE(grid->columnCount(), 6);
    QCOMPARE(cell(grid, 3, 4), u("0"));
    QCOMPARE(cell(grid, 3, 5), u("1"));
    QCOMPARE(cell(grid, 6, 5), u("最新值"));  // a new item starts at the latest value
    child<QLineEdit>(dlg, "EditColNum")->setText("0");
    child<QLineEdit>(dlg, "EditFontSize")->setText("abc");

    // Saved to a file and read back: the same definition.
    const std::string file = (ctx.folder() / "panel.CPD").string();
    prompts.files.push_back(file);
    click(dlg, "ButtonSave");
    const CompositeLoad saved = loadCompositeFile(file);
    QVERIFY(saved.status == CompositeLoadStatus::Loaded);
    QCOMPARE(saved.definition.items.size(), 6u);
    QCOMPARE(saved.definition.columns, 3);
    QCOMPARE(saved.definition.fontSize, 12);
    QCOMPARE(saved.definition.items[1].alarmKind, 1);
    click(dlg, "ButtonDefault");
    QCOMPARE(grid->columnCount(), 4);
    prompts.files.push_back(file);
    click(dlg, "ButtonLoad");
    QCOMPARE(grid->columnCount(), 6);
    click(dlg, "ButtonOK");
    QVERIFY(panel.definition() == saved.definition);
    QCOMPARE(serializeCompositeFile(panel.definition()), serializeCompositeFile(saved.definition));

    // The configuration lock keeps the panel as it is.
    ctx.locked = true;
    TFormConfComposite locked(ctx, panel, nullptr);
    locked.fill(defaultCompositeDefinition(ctx.cfg.channels));
    locked.show();
    QVERIFY(!child<QPushButton>(locked, "ButtonOK")->isEnabled());
    locked.ButtonOKClick();
    QCOMPARE(panel.definition().items.size(), 6u);
}

void AuxUiTest::compositeAfterExitAndReopen() {
    TestWindowContext ctx;
    name(ctx);
    const std::filesystem::path def = std::filesystem::path(ctx.programDir()) / "CompositeDef.CPD";
    {
        TFormComposite form(ctx, nullptr);
        form.setIntervalText("300");
        child<QAction>(form, "menuBlackBG")->trigger();
        form.open();
        form.programClosing();
    }
    QCOMPARE(std::filesystem::file_size(def), std::uintmax_t{212});
    base::SettingsKey k = ctx.store().key("CompositeParam");
    QCOMPARE(k.readInt("DisplayInterval", -1), 300);
    QCOMPARE(k.readInt("CompositePal", -1), 1);
    QCOMPARE(k.readInt("IDOpenAtExit", -1), 1);
    QCOMPARE(k.readText("CompositeDefFile", "?"), std::string("CompositeDef.CPD"));
    QVERIFY(ctx.store().key("FormSize").has("FormComposite_Top"));

    // A damaged definition file: the default is shown, the file kept aside.
    { std::ofstream(def, std::ios::binary) << "CPDF"; }
    TFormComposite again(ctx, nullptr);
    QCOMPARE(again.definition().items.size(), 4u);
    QVERIFY(std::filesystem::exists(def.string() + ".bad"));
    AuxWindows aux;
    aux.add(&again);
    QVERIFY(!again.isVisible());
    aux.housekeepingTick();
    QVERIFY(again.isVisible());
    again.hide();
    aux.housekeepingTick();  // only the first tick reopens
    QVERIFY(!again.isVisible());
}

QTEST_MAIN(AuxUiTest)
#include "aux_ui_test.moc"
