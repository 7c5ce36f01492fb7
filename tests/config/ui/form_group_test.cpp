// The group dialog "通道组设置" and the channel and switch dialogs opened from
// it, driven by their object names the way a person uses them: what OK
// stores (in the model and in the settings file), what a refusal and Cancel
// leave alone, the lock and run rules, and the places kept between openings.
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "base/gbk.h"
#include "config/ui/command_registry.h"
#include "config/ui/config_windows.h"
#include "config/ui/form_bin.h"
#include "config/ui/form_channel.h"
#include "config/ui/fonts.h"
#include "config/ui/form_group.h"
#include "dialog_input.h"
#include "window_test_support.h"

using namespace movanta;
using movanta::testing::child;
using movanta::testing::click;
using movanta::testing::doubleClickCell;
using movanta::testing::keepShot;
using movanta::testing::ScriptedPrompts;
using movanta::testing::settle;
using movanta::testing::TestWindowContext;
using movanta::testing::typeAndLeave;

namespace {

QString u(const char* s) {
    return QString::fromUtf8(s);
}

QLineEdit* visibleEditor(QTableWidget* grid) {
    for (QLineEdit* e : grid->viewport()->findChildren<QLineEdit*>())
        if (e->isVisible()) return e;
    return nullptr;
}

QString cell(QTableWidget* grid, int row, int column) {
    const QTableWidgetItem* item = grid->item(row, column);
    return item ? item->text() : QString();
}

/// Types into a cell through its editor and confirms with Enter; true when
/// the cell took the text. Chinese text comes whole from an input method, so
/// it is committed into the editor rather than typed key by key.
bool typed(QTableWidget* grid, int row, int column, const QString& text) {
    QTableWidgetItem* item = grid->item(row, column);
    if (!item) return false;
    grid->setCurrentCell(row, column);
    grid->editItem(item);
    QLineEdit* editor = visibleEditor(grid);
    if (!editor) return false;
    editor->selectAll();
    editor->insert(text);
    QTest::keyClick(editor, Qt::Key_Return);
    settle();
    return item->text() == text;
}

/// The settings as the file on disk holds them now.
config::Configuration reread(TestWindowContext& ctx) {
    base::SettingsStore store(ctx.folder() / "reread",
                              ctx.loadContext().instance.settingsKeyPath());
    store.parse(ctx.settingsFile());
    config::Configuration cfg;
    config::loadAll(store, cfg, ctx.loadContext());
    return cfg;
}

}  // namespace

class FormGroupTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QApplication::setFont(configui::withUnitSigns(
            QFont(QString::fromLatin1(config::kDefaultFontName), config::kDefaultFontSize)));
    }
    void opensFromTheMenuWithTheModelsValues();
    void okStoresWhatIsTyped_data();
    void okStoresWhatIsTyped();
    void refusedSwitchCountThenCancelLeavesTheSettingsFile();
    void channelDialogEditsTheCopyThatOkHandsOver();
    void switchDialogEditsTheCopyThatOkHandsOver();
    void cancelInTheChannelDialogsChangesNothing();
    void okFollowsTheLockAndTheRunState();
    void afterCloseWarnsOfATooNarrowFrame();
    void placesSurviveAReopen();
};

void FormGroupTest::opensFromTheMenuWithTheModelsValues() {
    TestWindowContext ctx;
    ScriptedPrompts prompts;
    ctx.cfg.channels.ACFrq = 60.0f;
    ctx.cfg.channels.EnvTemp = -102.0f;
    ctx.cfg.channels.analog[2].ChnName = "室温";
    ctx.cfg.card.ChnFrq = 10000.0f;
    configui::CommandRegistry reg;
    configui::registerConfigWindows(ctx, reg);
    // The dialog may always be opened; its OK says whether it may apply.
    ctx.running = true;
    ctx.locked = true;
    QVERIFY(reg.enabled("menuBusConfig"));
    QVERIFY(reg.run("menuBusConfig"));
    auto* d = ctx.mainWindow()->findChild<configui::TFormGroup*>("FormGroup");
    QVERIFY(d && d->isVisible());
    QCOMPARE(d->windowTitle(), u("通道组设置"));
    QCOMPARE(child<QLineEdit>(*d, "Edit_Group")->text(), u("4"));
    QCOMPARE(child<QLineEdit>(*d, "Edit_Analog")->text(), u("4"));
    QCOMPARE(child<QLineEdit>(*d, "Edit_Binary")->text(), u("0"));
    QCOMPARE(child<QLineEdit>(*d, "Edit_ACFrq")->text(), u("60.00"));
    QCOMPARE(child<QLineEdit>(*d, "EditEnvTemp")->text(), u("-102.00"));
    QCOMPARE(child<QLineEdit>(*d, "Edit_TotalPages")->text(), u("1"));
    QCOMPARE(child<QLineEdit>(*d, "Edit_SampPerPeriod")->text(), u("166"));
    QVERIFY(child<QLineEdit>(*d, "Edit_SampPerPeriod")->isReadOnly());
    QCOMPARE(child<QLineEdit>(*d, "EditEnvTemp")->toolTip(), u("<=-100时用室温探头:室温"));
    QCOMPARE(child<QLineEdit>(*d, "Edit_Analog")->accessibleName(), u("模拟通道数"));
    // Points per cycle and the probe follow what is typed.
    typeAndLeave(child<QLineEdit>(*d, "Edit_ACFrq"), u("50"));
    QCOMPARE(child<QLineEdit>(*d, "Edit_SampPerPeriod")->text(), u("200"));
    typeAndLeave(child<QLineEdit>(*d, "Edit_ACFrq"), u("0"));
    QCOMPARE(child<QLineEdit>(*d, "Edit_SampPerPeriod")->text(), u("10000000"));
    typeAndLeave(child<QLineEdit>(*d, "EditEnvTemp"), u("-104"));
    QCOMPARE(child<QLineEdit>(*d, "EditEnvTemp")->toolTip(), u("<=-100时用室温探头:?"));
    QCOMPARE(child<QLineEdit>(*d, "EditEnvTemp")->accessibleName(), u("环境温度(℃)"));
    // Opening again while it is open keeps what was typed.
    QVERIFY(reg.run("menuBusConfig"));
    QCOMPARE(child<QLineEdit>(*d, "EditEnvTemp")->text(), u("-104"));
    click(*d, "ButtonCancel");
    QVERIFY(!d->isVisible());
}

void FormGroupTest::okStoresWhatIsTyped_data() {
    QTest::addColumn<QString>("analog");
    QTest::addColumn<QString>("binary");
    QTest::addColumn<QString>("acFrq");
    QTest::addColumn<QString>("envTemp");
    QTest::addColumn<QString>("pages");
    QTest::addColumn<bool>("bound");
    QTest::addColumn<int>("maxSwitch");
    QTest::addColumn<int>("maxWords");
    QTest::addColumn<QString>("refusal");  // empty: accepted
    // What the model and the settings file hold afterwards.
    QTest::addColumn<int>("analogNum");
    QTest::addColumn<int>("swNum");
    QTest::addColumn<int>("numChn");
    QTest::addColumn<double>("acFrqStored");
    QTest::addColumn<double>("envStored");
    QTest::addColumn<int>("pagesStored");
    QTest::addColumn<bool>("viewDropped");

    QTest::newRow("8 analog, 17 switches")
        << u("8") << u("17") << u("60") << u("-103") << u("3") << false << 192 << 112 << QString()
        << 8 << 17 << 10 << 60.0 << -103.0 << 3 << true;
    QTest::newRow("counts unchanged")
        << u("4") << u("0") << u("50.00") << u("20.00") << u("2") << false << 192 << 112
        << QString() << 4 << 0 << 4 << 50.0 << 20.0 << 2 << false;
    QTest::newRow("unreadable values take defaults")
        << u("4") << u("x") << u("abc") << u("?") << u("0") << false << 192 << 112 << QString() << 4
        << 0 << 4 << 50.0 << 20.0 << 1 << false;
    QTest::newRow("too low a frequency")
        << u("4") << u("250") << u("0") << u("-1e300") << u("-2") << false << 192 << 112
        << QString() << 4 << 192 << 16 << 0.001 << -3.4028234663852886e38 << 1 << true;
    QTest::newRow("101 analog channels")
        << u("101") << u("17") << u("60") << u("0") << u("3") << false << 192 << 112
        << u("不允许退出: 模拟通道线路配置错误!") << 4 << 0 << 4 << 50.0 << 20.0 << 1 << false;
    QTest::newRow("negative analog count")
        << u("-1") << u("0") << u("60") << u("0") << u("3") << false << 192 << 112
        << u("不允许退出: 模拟通道线路配置错误!") << 4 << 0 << 4 << 50.0 << 20.0 << 1 << false;
    QTest::newRow("card takes 16 switches")
        << u("8") << u("17") << u("60") << u("0") << u("3") << true << 16 << 112
        << u("不允许退出: 采集卡不支持这么多开关量通道!") << 4 << 0 << 16 << 50.0 << 20.0 << 1
        << false;
    QTest::newRow("frame wider than the card")
        << u("8") << u("17") << u("60") << u("0") << u("3") << false << 192 << 9
        << u("不允许退出: AD板总通道数超过了 9") << 4 << 0 << 4 << 50.0 << 20.0 << 1 << false;
}

void FormGroupTest::okStoresWhatIsTyped() {
    QFETCH(QString, analog);
    QFETCH(QString, binary);
    QFETCH(QString, acFrq);
    QFETCH(QString, envTemp);
    QFETCH(QString, pages);
    QFETCH(bool, bound);
    QFETCH(int, maxSwitch);
    QFETCH(int, maxWords);
    QFETCH(QString, refusal);
    QFETCH(int, analogNum);
    QFETCH(int, swNum);
    QFETCH(int, numChn);
    QFETCH(double, acFrqStored);
    QFETCH(double, envStored);
    QFETCH(int, pagesStored);
    QFETCH(bool, viewDropped);

    TestWindowContext ctx;
    ScriptedPrompts prompts;
    ctx.loadContextToChange().capacity.bound = bound;
    ctx.loadContextToChange().capacity.maxSwitch = maxSwitch;
    ctx.loadContextToChange().capacity.maxFrameWords = maxWords;
    const std::string before = testing::channelSnapshot(ctx.cfg);
    const std::string fileBefore = ctx.settingsFile();

    configui::TFormGroup d(ctx);
    d.openDialog();
    typeAndLeave(child<QLineEdit>(d, "Edit_Analog"), analog);
    typeAndLeave(child<QLineEdit>(d, "Edit_Binary"), binary);
    typeAndLeave(child<QLineEdit>(d, "Edit_ACFrq"), acFrq);
    typeAndLeave(child<QLineEdit>(d, "EditEnvTemp"), envTemp);
    typeAndLeave(child<QLineEdit>(d, "Edit_TotalPages"), pages);
    click(d, "ButtonOK");

    if (!refusal.isEmpty()) {
        QCOMPARE(prompts.messages, std::vector<std::string>{refusal.toStdString()});
        QVERIFY(d.isVisible());
        QVERIFY(testing::channelSnapshot(ctx.cfg) == before);
        QCOMPARE(ctx.saves, 0);
        // Pressing OK again after Cancel is no longer possible; Cancel leaves it all.
        click(d, "ButtonCancel");
        QVERIFY(!d.isVisible());
        QVERIFY(testing::channelSnapshot(ctx.cfg) == before);
        QVERIFY(ctx.settingsFile() == fileBefore);
        return;
    }
    QVERIFY(prompts.messages.empty());
    QVERIFY(!d.isVisible());
    QCOMPARE(ctx.saves, 1);
    QCOMPARE(ctx.drops, viewDropped ? 1 : 0);
    QCOMPARE(ctx.rebuilds, viewDropped ? 0 : 1);
    const config::Configuration stored = reread(ctx);
    QCOMPARE(stored.channels.Analog_Num, analogNum);
    QCOMPARE(stored.channels.Total_Line, analogNum);
    QCOMPARE(stored.channels.SW_Num, swNum);
    QCOMPARE(int(stored.card.NumChn), numChn);
    // The line frequency and temperature as the model holds them (loading
    // takes a stored frequency not above 0.001 as 50).
    QCOMPARE(ctx.cfg.channels.ACFrq, float(acFrqStored));
    QCOMPARE(ctx.cfg.channels.EnvTemp, float(envStored));
    if (acFrqStored > 0.001) QCOMPARE(stored.channels.ACFrq, float(acFrqStored));
    QCOMPARE(stored.channels.EnvTemp, float(envStored));
    QCOMPARE(stored.channels.TotalPages, pagesStored);
    QCOMPARE(ctx.cfg.channels.Analog_Num, analogNum);
    QCOMPARE(int(ctx.cfg.card.NumChn), numChn);
}

void FormGroupTest::refusedSwitchCountThenCancelLeavesTheSettingsFile() {
    TestWindowContext ctx;
    ScriptedPrompts prompts;
    ctx.loadContextToChange().capacity.bound = true;
    ctx.loadContextToChange().capacity.maxSwitch = 16;
    const std::string fileBefore = ctx.settingsFile();
    configui::TFormGroup d(ctx);
    d.openDialog();
    typeAndLeave(child<QLineEdit>(d, "Edit_Analog"), u("8"));
    typeAndLeave(child<QLineEdit>(d, "Edit_Binary"), u("17"));
    typeAndLeave(child<QLineEdit>(d, "Edit_TotalPages"), u("4"));
    click(d, "ButtonBinary");  // takes the typed pages into the dialog's copy
    configui::TFormBin* bin = d.switchDialog();
    QVERIFY(bin && bin->isVisible());
    click(*bin, "ButtonOK");
    click(d, "ButtonOK");
    QCOMPARE(prompts.messages,
             std::vector<std::string>{"不允许退出: 采集卡不支持这么多开关量通道!"});
    QVERIFY(d.isVisible());
    QCOMPARE(ctx.cfg.channels.SW_Num, 0);
    QCOMPARE(int(ctx.cfg.card.NumChn), 4);
    QCOMPARE(ctx.cfg.channels.TotalPages, 1);
    click(d, "ButtonCancel");
    QCOMPARE(ctx.cfg.channels.SW_Num, 0);
    QCOMPARE(ctx.cfg.channels.Analog_Num, 4);
    QCOMPARE(ctx.cfg.channels.TotalPages, 1);
    QCOMPARE(ctx.saves, 0);
    QVERIFY(ctx.settingsFile() == fileBefore);
    QCOMPARE(ctx.rebuilds, 1);
    QCOMPARE(ctx.drops, 0);
}

void FormGroupTest::channelDialogEditsTheCopyThatOkHandsOver() {
    TestWindowContext ctx;
    ScriptedPrompts prompts;
    configui::TFormGroup d(ctx);
    d.openDialog();
    typeAndLeave(child<QLineEdit>(d, "Edit_Analog"), u("8"));
    typeAndLeave(child<QLineEdit>(d, "Edit_TotalPages"), u("0"));
    keepShot(d, u("FormGroup"));
    click(d, "ButtonAnalog");
    QCOMPARE(child<QLineEdit>(d, "Edit_TotalPages")->text(), u("1"));  // below 1 is 1
    configui::TFormChannel* ch = d.channelDialog();
    QVERIFY(ch && ch->isVisible());
    QCOMPARE(ch->windowTitle(), u("模拟量设置"));
    auto* grid = child<QTableWidget>(*ch, "Grid1");
    QCOMPARE(grid->columnCount(), 8);
    QCOMPARE(grid->rowCount(), 12);
    QCOMPARE(grid->verticalHeaderItem(6)->text(), u("通道类型"));
    QCOMPARE(grid->toolTip(), u("双击通道属性和压缩方式,可改变之"));
    QCOMPARE(cell(grid, 0, 7), u("7"));
    QVERIFY(!(grid->item(0, 7)->flags() & Qt::ItemIsEditable));
    QCOMPARE(cell(grid, 1, 7), u("Chn7"));
    QCOMPARE(cell(grid, 5, 7), u("1"));
    QCOMPARE(cell(grid, 7, 7), u("1.0000"));
    QCOMPARE(cell(grid, 6, 7), u("直流"));
    // Typing and double-clicking, column 5.
    const QString longName =
        u("发电机定子绕组温度测点一号发电机定子绕组温度测点");  // 24 characters
    QVERIFY(typed(grid, 1, 5, longName));
    QVERIFY(typed(grid, 3, 5, u("kA")));
    QVERIFY(typed(grid, 4, 5, u("-0.5")));
    QVERIFY(typed(grid, 5, 5, u("0")));  // would divide: the default 1
    QVERIFY(typed(grid, 7, 5, u("0")));
    QVERIFY(typed(grid, 2, 5, u("3")));  // beyond the pages: the last page
    doubleClickCell(grid, 6, 5);
    QCOMPARE(cell(grid, 6, 5), u("计数"));
    QCOMPARE(child<QLabel>(*ch, "LabelChnProp")->text(),
             u("通道5: (0~4095)计数通道; 压缩记录方式：区间中点值"));
    doubleClickCell(grid, 8, 5);
    QCOMPARE(cell(grid, 8, 5), u("有效值"));
    // Again on the cell now selected: it steps on, and no editor opens behind the step.
    doubleClickCell(grid, 8, 5);
    QCOMPARE(cell(grid, 8, 5), u("平均值"));
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    QVERIFY(!visibleEditor(grid));
    QVERIFY(typed(grid, 10, 5, u("70000")));
    doubleClickCell(grid, 10, 5);
    QCOMPARE(cell(grid, 10, 5), u("2048"));
    QVERIFY(typed(grid, 11, 5, u("3")));
    doubleClickCell(grid, 11, 5);
    QCOMPARE(cell(grid, 11, 5), u("100"));
    QVERIFY(typed(grid, 6, 6, u("周期")));  // entered by typing only
    // A double-click on an ordinary cell opens its editor rather than changing it.
    doubleClickCell(grid, 1, 4);
    QCOMPARE(cell(grid, 1, 4), u("Chn4"));
    QLineEdit* editor = visibleEditor(grid);
    QVERIFY(editor);
    QTest::keyClick(editor, Qt::Key_Escape);
    settle();
    auto* lines = child<QTableWidget>(*ch, "Grid2");
    QCOMPARE(lines->columnCount(), 8);
    QVERIFY(typed(lines, 1, 5, u("1号机")));
    grid->scrollToTop();
    keepShot(*ch, u("FormChannel"));
    click(*ch, "ButtonOK");
    QVERIFY(!ch->isVisible());
    // Nothing has reached the configuration in force yet.
    QCOMPARE(ctx.cfg.channels.analog[5].ChnName, std::string("Chn5"));
    QCOMPARE(d.working().channels.analog[5].ChnUnits, std::string("kA"));

    click(d, "ButtonOK");
    QVERIFY(!d.isVisible());
    QVERIFY(prompts.messages.empty());
    const config::Configuration stored = reread(ctx);
    const config::AnalogChannel& a = stored.channels.analog[5];
    QCOMPARE(base::utf8ToGbk(a.ChnName).size(), std::size_t(38));  // 19 characters, none split
    QCOMPARE(QString::fromStdString(a.ChnName), longName.left(19));
    QCOMPARE(a.ChnUnits, std::string("kA"));
    QCOMPARE(a.ChnCoeA, -0.5f);
    QCOMPARE(a.ChnCoeB, 1.0f);
    QCOMPARE(a.ChnPreAmp, 1.0f);
    QCOMPARE(a.ChnPageNo, 0);
    QCOMPARE(a.ChnIDDC, 2);
    QCOMPARE(a.ChnACompressType, 2);
    QCOMPARE(a.ChnAxialZero, 2048);
    QCOMPARE(a.ChnYWeight, 100);
    QCOMPARE(stored.channels.analog[6].ChnIDDC, 9);
    QCOMPARE(stored.channels.Analog_Num, 8);
    QCOMPARE(stored.channels.lines[5].AName, std::string("1号机"));
    QCOMPARE(ctx.drops, 1);
}

void FormGroupTest::switchDialogEditsTheCopyThatOkHandsOver() {
    TestWindowContext ctx;
    ScriptedPrompts prompts;
    configui::TFormGroup d(ctx);
    d.openDialog();
    typeAndLeave(child<QLineEdit>(d, "Edit_Binary"), u("0"));
    click(d, "ButtonBinary");
    QVERIFY(!d.switchDialog());  // no switch channels: nothing to open
    typeAndLeave(child<QLineEdit>(d, "Edit_Binary"), u("17"));
    typeAndLeave(child<QLineEdit>(d, "Edit_TotalPages"), u("2"));
    click(d, "ButtonBinary");
    configui::TFormBin* bin = d.switchDialog();
    QVERIFY(bin && bin->isVisible());
    QCOMPARE(bin->windowTitle(), u("开关量设置"));
    auto* grid = child<QTableWidget>(*bin, "Grid1");
    QCOMPARE(grid->rowCount(), 17);
    QCOMPARE(grid->columnCount(), 9);
    QCOMPARE(grid->horizontalHeaderItem(5)->text(), u("压缩记录时间ms"));
    QCOMPARE(cell(grid, 16, 1), u("SW16"));
    QCOMPARE(cell(grid, 16, 2), u("不启动"));
    QCOMPARE(cell(grid, 16, 3), u("120"));
    QCOMPARE(cell(grid, 16, 4), u("520"));
    QCOMPARE(cell(grid, 16, 8), u("50"));
    QVERIFY(typed(grid, 16, 1, u("1号断路器")));
    doubleClickCell(grid, 16, 2);
    doubleClickCell(grid, 16, 2);
    doubleClickCell(grid, 16, 2);
    QCOMPARE(cell(grid, 16, 2), u("上升沿"));
    QVERIFY(typed(grid, 16, 3, u("200")));
    QVERIFY(typed(grid, 16, 5, u("abc")));
    QVERIFY(typed(grid, 16, 6, u("1")));
    doubleClickCell(grid, 16, 7);
    QCOMPARE(cell(grid, 16, 7), u("低电平"));
    QVERIFY(typed(grid, 16, 8, u("9999")));
    QVERIFY(typed(grid, 0, 2, u("变位")));
    keepShot(*bin, u("FormBin"));
    click(*bin, "ButtonOK");
    QVERIFY(!bin->isVisible());
    QCOMPARE(ctx.cfg.channels.sw[16].SWName, std::string("SW16"));
    click(d, "ButtonOK");
    const config::Configuration stored = reread(ctx);
    QCOMPARE(stored.channels.SW_Num, 17);
    QCOMPARE(int(stored.card.NumChn), 6);
    const config::SwitchChannel& s = stored.channels.sw[16];
    QCOMPARE(s.SWName, std::string("1号断路器"));
    QCOMPARE(s.SWStartID, 3);
    QCOMPARE(s.SWPreRecordTime, 200);
    QCOMPARE(s.SWRecordTime, 520);
    QCOMPARE(s.SWCompressRecordTime, 0);
    QCOMPARE(s.SWPageNo, 1);
    QCOMPARE(s.SWBCompressType, 1);
    QCOMPARE(s.SWYWeight, 2000);
    QCOMPARE(stored.channels.sw[0].SWStartID, 5);
}

void FormGroupTest::cancelInTheChannelDialogsChangesNothing() {
    TestWindowContext ctx;
    ScriptedPrompts prompts;
    const std::string before = testing::channelSnapshot(ctx.cfg);
    configui::TFormGroup d(ctx);
    d.openDialog();
    typeAndLeave(child<QLineEdit>(d, "Edit_Binary"), u("3"));
    click(d, "ButtonAnalog");
    auto* grid = child<QTableWidget>(*d.channelDialog(), "Grid1");
    QVERIFY(typed(grid, 1, 0, u("改过")));
    click(*d.channelDialog(), "ButtonCancel");
    QCOMPARE(d.working().channels.analog[0].ChnName, std::string("Chn0"));
    click(d, "ButtonBinary");
    QVERIFY(typed(child<QTableWidget>(*d.switchDialog(), "Grid1"), 2, 1, u("改过")));
    click(*d.switchDialog(), "ButtonCancel");
    QCOMPARE(d.working().channels.sw[2].SWName, std::string("SW2"));
    // Confirmed in the channel dialog, then the group dialog cancelled: nothing is taken.
    click(d, "ButtonAnalog");
    QVERIFY(typed(grid, 1, 0, u("改过")));
    click(*d.channelDialog(), "ButtonOK");
    QCOMPARE(d.working().channels.analog[0].ChnName, std::string("改过"));
    click(d, "ButtonCancel");
    QVERIFY(testing::channelSnapshot(ctx.cfg) == before);
    QCOMPARE(ctx.saves, 0);
    // Opened again, the dialogs show the configuration in force.
    d.openDialog();
    QCOMPARE(child<QLineEdit>(d, "Edit_Binary")->text(), u("0"));
    click(d, "ButtonAnalog");
    QCOMPARE(cell(grid, 1, 0), u("Chn0"));
    click(*d.channelDialog(), "ButtonCancel");
    click(d, "ButtonCancel");
}

void FormGroupTest::okFollowsTheLockAndTheRunState() {
    struct Case {
        bool locked, running;
        bool groupOk, switchOk;
    };
    const Case cases[] = {
        {false, false, true, true},
        {true, false, false, false},
        {false, true, false, true},
    };
    for (const Case& c : cases) {
        TestWindowContext ctx;
        ScriptedPrompts prompts;
        ctx.locked = c.locked;
        ctx.running = c.running;
        configui::TFormGroup d(ctx);
        d.openDialog();
        QCOMPARE(child<QPushButton>(d, "ButtonOK")->isEnabled(), c.groupOk);
        typeAndLeave(child<QLineEdit>(d, "Edit_Binary"), u("2"));
        click(d, "ButtonBinary");
        QCOMPARE(child<QPushButton>(*d.switchDialog(), "ButtonOK")->isEnabled(), c.switchOk);
        click(*d.switchDialog(), "ButtonCancel");
        click(d, "ButtonAnalog");
        QVERIFY(child<QPushButton>(*d.channelDialog(), "ButtonOK")->isEnabled());
        click(*d.channelDialog(), "ButtonCancel");
        typeAndLeave(child<QLineEdit>(d, "Edit_Analog"), u("8"));
        click(d, "ButtonOK");
        QCOMPARE(d.isVisible(), !c.groupOk);
        QCOMPARE(ctx.cfg.channels.Analog_Num, c.groupOk ? 8 : 4);
        if (d.isVisible()) click(d, "ButtonCancel");
    }
    // A run starting while the dialog is open: OK refuses even when it is
    // reached while still enabled.
    TestWindowContext ctx;
    ScriptedPrompts prompts;
    configui::TFormGroup d(ctx);
    d.openDialog();
    ctx.running = true;
    typeAndLeave(child<QLineEdit>(d, "Edit_Analog"), u("8"));
    QMetaObject::invokeMethod(child<QPushButton>(d, "ButtonOK"), "click");
    QVERIFY(d.isVisible());
    QCOMPARE(ctx.cfg.channels.Analog_Num, 4);
    click(d, "ButtonCancel");
}

void FormGroupTest::afterCloseWarnsOfATooNarrowFrame() {
    TestWindowContext ctx;
    ScriptedPrompts prompts;
    ctx.cfg.card.NumChn = 2;  // as a card dialog may have left it
    configui::TFormGroup d(ctx);
    d.openDialog();
    click(d, "ButtonCancel");
    QCOMPARE(prompts.messages,
             std::vector<std::string>{"模拟通道设置错误: 模拟通道数大于AD板总通道数!"});
    prompts.messages.clear();
    // OK makes the frame hold every channel again.
    d.openDialog();
    click(d, "ButtonOK");
    QVERIFY(prompts.messages.empty());
    QCOMPARE(int(ctx.cfg.card.NumChn), 4);
}

void FormGroupTest::placesSurviveAReopen() {
    TestWindowContext ctx;
    ScriptedPrompts prompts;
    QRect groupPlace(130, 90, 360, 380), binPlace(60, 70, 700, 300);
    {
        configui::TFormGroup d(ctx);
        d.openDialog();
        d.setGeometry(groupPlace);
        typeAndLeave(child<QLineEdit>(d, "Edit_Binary"), u("4"));
        click(d, "ButtonBinary");
        d.switchDialog()->setGeometry(binPlace);
        child<QTableWidget>(*d.switchDialog(), "Grid1")->setColumnWidth(1, 150);
        click(*d.switchDialog(), "ButtonCancel");
        click(d, "ButtonOK");  // writes the settings file
    }
    QCOMPARE(ctx.store().key("FormSize").readInt("FormBin_GridColWidth1", 0), 150);
    QCOMPARE(ctx.store().key("FormSize").readInt("FormGroup_Left", 0), 130);
    QVERIFY(ctx.settingsFile().find("FormBin_GridColWidth1") != std::string::npos);
    configui::TFormGroup d(ctx);
    d.openDialog();
    QCOMPARE(d.geometry(), groupPlace);
    click(d, "ButtonBinary");
    QCOMPARE(d.switchDialog()->geometry(), binPlace);
    auto* grid = child<QTableWidget>(*d.switchDialog(), "Grid1");
    QCOMPARE(grid->columnWidth(1), 150);
    // Untouched columns are at least as wide as their titles.
    const QFontMetrics fm(grid->horizontalHeader()->font());
    for (int c = 2; c < grid->columnCount(); ++c)
        QVERIFY(grid->columnWidth(c) >=
                fm.horizontalAdvance(grid->horizontalHeaderItem(c)->text()));
    click(*d.switchDialog(), "ButtonCancel");
    click(d, "ButtonCancel");
}

QTEST_MAIN(FormGroupTest)
#include "form_group_test.moc"
