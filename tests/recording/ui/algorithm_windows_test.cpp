// The trigger algorithm dialog and the algorithm picker, driven by their
// object names the way a user drives them.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>

#include "../../config/ui/window_test_support.h"
#include "acquisition/card_driver.h"
#include "acquisition/program_state.h"
#include "acquisition/run_controller.h"
#include "app/controller_bridge.h"
#include "app/form_main.h"
#include "config/algorithm_store.h"
#include "config/ui/command_registry.h"
#include "recording/algorithm_file.h"
#include "recording/ui/form_algorithm.h"
#include "recording/ui/form_sel_algorithm.h"
#include "recording/ui/recording_windows.h"

using namespace movanta;
using movanta::recordingui::TFormAlgorithm;
using movanta::recordingui::TFormSelAlgorithm;
using movanta::testing::ScriptedPrompts;
using movanta::testing::TestWindowContext;

namespace {

QString u(const char* s) {
    return QString::fromUtf8(s);
}

/// A context with 8 analog and 17 switch channels, the menu command
/// registered, and prompts that answer from a script.
struct Fixture {
    TestWindowContext ctx;
    ScriptedPrompts prompts;
    configui::CommandRegistry reg;

    Fixture() {
        config::ChannelModel& m = ctx.cfg.channels;
        m.Analog_Num = 8;
        m.SW_Num = 17;
        m.analog[0].ChnName = "Ua";
        m.analog[0].ChnIDDC = 0;
        m.analog[0].ChnCoeB = 1.0f;
        m.analog[0].ChnUnits = "V";
        m.analog[2].ChnName = "Ia";
        m.sw[16].SWName = "开关16";
        recordingui::registerRecordingWindows(ctx, reg);
    }

    /// Opens the dialog through its menu command.
    TFormAlgorithm* open() {
        reg.run("menuAlgorithm");
        auto* d = ctx.mainWindow()->findChild<TFormAlgorithm*>("FormAlgorithm");
        return d && d->isVisible() ? d : nullptr;
    }

    /// The algorithm list as the settings file holds it now.
    config::TriggerSettings stored() {
        base::SettingsStore store(ctx.folder() / "root",
                                  ctx.loadContext().instance.settingsKeyPath());
        store.load();
        config::TriggerSettings t;
        config::loadAlgorithmKey(store.key("Algorithm"), t);
        return t;
    }
};

template <typename T>
T* child(QWidget* w, const char* name) {
    T* c = w->findChild<T*>(QString::fromLatin1(name));
    if (!c) qWarning("no %s", name);
    return c;
}

QTableWidget* detail(QWidget* d) {
    return child<QTableWidget>(d, "Grid_Algorithm_Detail");
}

/// The text of row `row` (numbered as the grid's rows, 0 = the titles) of the detail grid.
QString cell(QWidget* d, int row, int column) {
    const QTableWidgetItem* item = detail(d)->item(row - 1, column);
    return item ? item->text() : QString();
}

/// Types into a value cell of the detail grid; `hint` receives the remark
/// column as it stands before the cell is left.
void typeInto(QWidget* d, int row, const QString& text, QString* hint = nullptr) {
    QTableWidget* g = detail(d);
    g->setCurrentCell(row - 1, 1);
    g->editItem(g->item(row - 1, 1));
    auto* editor = qobject_cast<QLineEdit*>(g->indexWidget(g->model()->index(row - 1, 1)));
    QVERIFY2(editor, "no editor");
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Delete);
    QTest::keyClicks(editor, text);
    if (hint) *hint = cell(d, row, 2);
    QTest::keyClick(editor, Qt::Key_Return);
    // The editor commits on the next turn of the event loop.
    QCoreApplication::processEvents();
    QVERIFY(!g->indexWidget(g->model()->index(row - 1, 1)));
}

void chooseType(QWidget* d, const char* name) {
    auto* box = child<QComboBox>(d, "ComboBox1");
    const int i = box->findText(u(name));
    QVERIFY(i >= 0);
    box->setCurrentIndex(i);
    emit box->activated(i);
}

void setCount(QWidget* d, const QString& text) {
    auto* edit = child<QLineEdit>(d, "Edit_Algorithm_Num");
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

void click(QWidget* d, const char* button) {
    child<QAbstractButton>(d, button)->click();
}

void saveShot(QWidget* w, const QString& name) {
    // MOVANTA_SHOTS=DIR keeps a picture of the window for a person to look at.
    if (const QString shots = qEnvironmentVariable("MOVANTA_SHOTS"); !shots.isEmpty())
        w->grab().save(shots + u("/") + name + u(".png"));
}

/// Every caption of `w` fits the room its layout gives it.
void verifyNothingClipped(QWidget* w) {
    for (QWidget* c : w->findChildren<QWidget*>()) {
        if (!c->isVisible()) continue;
        const bool captioned = qobject_cast<QLabel*>(c) || qobject_cast<QAbstractButton*>(c) ||
                               qobject_cast<QComboBox*>(c) || qobject_cast<QLineEdit*>(c);
        if (!captioned) continue;
        const QSize need = c->minimumSizeHint();
        QVERIFY2(
            c->width() >= need.width() && c->height() >= need.height(),
            qPrintable(c->objectName() + u(" is cut: ") + QString::number(c->width()) + u("x") +
                       QString::number(c->height()) + u(" < ") + QString::number(need.width()) +
                       u("x") + QString::number(need.height())));
        QVERIFY2(w->rect().contains(QRect(c->mapTo(w, QPoint(0, 0)), c->size())),
                 qPrintable(c->objectName() + u(" lies outside the window")));
    }
}

/// The names and values of the detail grid are shown whole.
void verifyDetailCellsWhole(QWidget* d) {
    QTableWidget* g = detail(d);
    for (int r = 0; r < g->rowCount(); ++r) {
        for (int c = 0; c < 2; ++c) {
            const QTableWidgetItem* item = g->item(r, c);
            if (!item) continue;
            const int need = QFontMetrics(item->font()).horizontalAdvance(item->text()) + 8;
            QVERIFY2(need <= g->columnWidth(c), qPrintable(item->text() + u(" is cut")));
        }
    }
}

}  // namespace

class AlgorithmWindowsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QApplication::setFont(QFont(u("WenQuanYi Micro Hei"), 9)); }
    void anAcOverThresholdAlgorithmOnChannel0ReachesTheSettings();
    void refusedValuesKeepTheDialogOpenAndChangeNothing_data();
    void refusedValuesKeepTheDialogOpenAndChangeNothing();
    void lockAndRunState();
    void cancelChangesNothingButTheSettingsAreWritten();
    void switchingAlgorithmsKeepsWhatWasTyped();
    void algorithmFilesRoundTrip();
    void pickerChoosesOneAlgorithm();
    void placeAndColumnWidthsSurviveAReopen();
    void nothingIsClippedAtTheDefaultSize();
    void theMainWindowsMenuItemOpensItWhileIdle();
};

void AlgorithmWindowsTest::anAcOverThresholdAlgorithmOnChannel0ReachesTheSettings() {
    Fixture f;
    TFormAlgorithm* d = f.open();
    QVERIFY(d);
    QVERIFY(d->isModal());
    QCOMPARE(d->windowTitle(), u("录波启动算法设置"));
    QCOMPARE(child<QLineEdit>(d, "Edit_Algorithm_Num")->text(), u("0"));
    QCOMPARE(child<QComboBox>(d, "ComboBoxAnalog")->count(), 8);
    QCOMPARE(child<QComboBox>(d, "ComboBoxAnalog")->itemText(0), u("0: Ua [交]"));
    QCOMPARE(child<QComboBox>(d, "ComboBox1")->count(), 7);

    setCount(d, u("1"));
    QVERIFY(d->isVisible());  // Enter finishes the field, it does not close the dialog
    auto* top = child<QTableWidget>(d, "Grid_Algorithm");
    QCOMPARE(top->columnCount(), 1);
    QCOMPARE(top->item(1, 0)->text(), u("启动算法0"));
    QCOMPARE(top->verticalHeaderItem(2)->text(), u("算法类型"));
    QCOMPARE(child<QLabel>(d, "Label_Algorithm_No")->text(), u("0号启动算法:"));

    chooseType(d, "交流信号过大");
    QCOMPARE(top->item(2, 0)->text(), u("交流信号过大"));
    QCOMPARE(detail(d)->rowCount(), 1 + 1 + 17 - 1);
    QCOMPARE(cell(d, 2, 0), u("AC"));
    QCOMPARE(cell(d, 4, 0), u("交流有效值阈值"));
    QCOMPARE(cell(d, 7, 2), u("5200ms"));

    QString hint;
    typeInto(d, 2, u("0"), &hint);
    QCOMPARE(hint, u("[交] Ua: *1.00V"));
    typeInto(d, 2, u("9"), &hint);
    QCOMPARE(hint, u("非法通道值"));
    typeInto(d, 2, u("0"));
    typeInto(d, 4, u("57.5"));
    typeInto(d, 10, u("2"));
    typeInto(d, 11, u("0"));  // the algorithm's own channel: dropped
    typeInto(d, 15, u("16"), &hint);
    QCOMPARE(hint, u("开关16"));
    child<QCheckBox>(d, "CheckBox_Binary")->setChecked(true);
    child<QLineEdit>(d, "EditTriggerNum")->setText(u("25"));
    child<QLineEdit>(d, "EditTriggerUpNum")->setText(u("-3"));

    click(d, "ButtonSummary");
    QVERIFY(QApplication::clipboard()->text().startsWith(
        u("录波启动算法一览表:\r\n\r\n第0号算法: [类型]交流信号过大\r\n  启动依据通道:\r\n   AC: "
          "[第0通道]Ua [交流]")));
    // The summary took the grid over: what the record holds is shown.
    QCOMPARE(cell(d, 10, 1), u("2"));
    QCOMPARE(cell(d, 11, 1), QString());
    QCOMPARE(f.ctx.cfg.triggers.Algorithm_Num, 0);  // nothing is live before OK

    click(d, "ButtonOK");
    QVERIFY(!d->isVisible());
    QCOMPARE(child<QLineEdit>(d, "EditTriggerNum")->text(), u("10"));
    QCOMPARE(child<QLineEdit>(d, "EditTriggerUpNum")->text(), u("0"));
    const config::TriggerSettings& live = f.ctx.cfg.triggers;
    QCOMPARE(live.Algorithm_Num, 1);
    const config::TriggerAlgorithm& a = live.algorithms[0];
    const config::TriggerAlgorithm expected{.Type = 5,
                                            .Name = config::defaultAlgorithm(0).Name,
                                            .UsedChn = 1,
                                            .Channel = {0},
                                            .SetPointNum = 1,
                                            .SetPoint = {57.5f},
                                            .PreRecordTime = 120,
                                            .RecordTime = 5200,
                                            .CompressRecordTime = 0,
                                            .AssAnalogChnNum = 1,
                                            .AssAnalogChn = {2},
                                            .AssSWChnNum = 1,
                                            .AssSWChn = {16}};
    QVERIFY(a == expected);
    QCOMPARE(live.IDStartBin, 1);
    QCOMPARE(live.ConfirmTriggerNum, 10);
    QCOMPARE(live.TriggerUpNum, 0);

    // Closing writes the settings; the file holds the algorithm under its names.
    QCOMPARE(f.ctx.saves, 1);
    QVERIFY(f.ctx.settingsFile().find("\"Type0\"=dword:00000005") != std::string::npos);
    const config::TriggerSettings stored = f.stored();
    QCOMPARE(stored.Algorithm_Num, 1);
    QVERIFY(stored.algorithms[0] == a);
    QCOMPARE(stored.ConfirmTriggerNum, 10);
    QCOMPARE(stored.IDStartBin, 1);
}

void AlgorithmWindowsTest::refusedValuesKeepTheDialogOpenAndChangeNothing_data() {
    // An over-current algorithm: channels in rows 2..4, the set point in
    // row 6, the times in rows 8..10.
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("text");
    QTest::newRow("set point") << 6 << u("abc");
    QTest::newRow("set point beyond a float") << 6 << u("1e39");
    QTest::newRow("empty set point") << 6 << QString();
    QTest::newRow("fractional time") << 9 << u("12.5");
}

void AlgorithmWindowsTest::refusedValuesKeepTheDialogOpenAndChangeNothing() {
    QFETCH(int, row);
    QFETCH(QString, text);
    Fixture f;
    config::TriggerAlgorithm& a = f.ctx.cfg.triggers.algorithms[0];
    a.Type = 11;
    a.UsedChn = 3;
    a.SetPointNum = 1;
    a.SetPoint[0] = 1.5f;
    a.RecordTime = 5200;
    f.ctx.cfg.triggers.Algorithm_Num = 1;
    const config::TriggerSettings before = f.ctx.cfg.triggers;
    const std::string fileBefore = f.ctx.settingsFile();

    TFormAlgorithm* d = f.open();
    QVERIFY(d);
    typeInto(d, 2, u("3"));
    typeInto(d, row, text);
    child<QLineEdit>(d, "EditTriggerNum")->setText(u("7"));
    click(d, "ButtonOK");

    QVERIFY(d->isVisible());
    QCOMPARE(f.prompts.messages.size(), std::size_t{1});
    QCOMPARE(QString::fromStdString(f.prompts.messages[0]),
             u("错误: '") + text + u("' 不是有效的数值"));
    QCOMPARE(detail(d)->currentRow(), row - 1);  // the user is put on the value
    QCOMPARE(detail(d)->currentColumn(), 1);
    QCOMPARE(cell(d, row, 1), text);  // as typed, to be corrected
    QVERIFY(f.ctx.cfg.triggers.algorithms == before.algorithms);
    QCOMPARE(f.ctx.cfg.triggers.ConfirmTriggerNum, before.ConfirmTriggerNum);
    QCOMPARE(f.ctx.saves, 0);
    QCOMPARE(f.ctx.settingsFile(), fileBefore);

    // Choosing another algorithm is refused the same way; once corrected, OK applies.
    setCount(d, u("2"));
    QCOMPARE(f.prompts.messages.size(), std::size_t{2});
    QCOMPARE(child<QLineEdit>(d, "Edit_Algorithm_Num")->text(), u("2"));
    QCOMPARE(d->editor().count(), 1);
    typeInto(d, row, u("4"));
    click(d, "ButtonOK");
    QVERIFY(!d->isVisible());
    QCOMPARE(f.ctx.cfg.triggers.Algorithm_Num, 2);
    QCOMPARE(f.ctx.cfg.triggers.algorithms[0].Channel[0], 3);
    QCOMPARE(f.ctx.cfg.triggers.ConfirmTriggerNum, 7);
    QCOMPARE(f.ctx.saves, 1);
}

void AlgorithmWindowsTest::lockAndRunState() {
    Fixture f;
    QVERIFY(f.reg.enabled("menuAlgorithm"));
    f.ctx.running = true;
    QVERIFY(!f.reg.enabled("menuAlgorithm"));
    QVERIFY(!f.open());  // during a run the command does nothing
    f.ctx.running = false;

    // The "-L" lock: the dialog shows the settings, OK and reading a file are disabled.
    f.ctx.locked = true;
    f.ctx.cfg.triggers.ConfirmTriggerNum = 6;
    TFormAlgorithm* d = f.open();
    QVERIFY(d);
    QCOMPARE(child<QLineEdit>(d, "EditTriggerNum")->text(), u("6"));
    QVERIFY(!child<QPushButton>(d, "ButtonOK")->isEnabled());
    QVERIFY(!child<QPushButton>(d, "ButtonRead")->isEnabled());
    QVERIFY(child<QPushButton>(d, "ButtonSave")->isEnabled());
    click(d, "ButtonCancel");
    QCOMPARE(f.ctx.cfg.triggers.Algorithm_Num, 0);

    // Unlocked again, and a borrowed configuration: OK applies, nothing is written.
    f.ctx.locked = false;
    f.ctx.isBorrowed = true;
    const std::string fileBefore = f.ctx.settingsFile();
    d = f.open();
    QVERIFY(child<QPushButton>(d, "ButtonOK")->isEnabled());
    QVERIFY(child<QPushButton>(d, "ButtonRead")->isEnabled());
    setCount(d, u("3"));
    click(d, "ButtonOK");
    QCOMPARE(f.ctx.cfg.triggers.Algorithm_Num, 3);
    QCOMPARE(f.ctx.settingsFile(), fileBefore);
}

void AlgorithmWindowsTest::cancelChangesNothingButTheSettingsAreWritten() {
    Fixture f;
    f.ctx.cfg.triggers.Algorithm_Num = 2;
    f.ctx.cfg.triggers.algorithms[1].Type = 3;
    const config::TriggerSettings before = f.ctx.cfg.triggers;
    TFormAlgorithm* d = f.open();
    QVERIFY(d);
    setCount(d, u("5"));
    child<QTableWidget>(d, "Grid_Algorithm")->setCurrentCell(0, 1);
    QCOMPARE(child<QLabel>(d, "Label_Algorithm_No")->text(), u("1号启动算法:"));
    QCOMPARE(child<QComboBox>(d, "ComboBox1")->currentText(), u("直流信号过大"));
    chooseType(d, "峰值超过");
    typeInto(d, 2, u("1"));
    child<QCheckBox>(d, "CheckBox_Analog")->setChecked(false);
    child<QLineEdit>(d, "EditTriggerTimeRange")->setText(u("30"));
    click(d, "ButtonCancel");

    QVERIFY(!d->isVisible());
    QVERIFY(f.ctx.cfg.triggers.algorithms == before.algorithms);
    QCOMPARE(f.ctx.cfg.triggers.Algorithm_Num, 2);
    QCOMPARE(f.ctx.cfg.triggers.IDStartAnalog, 1);
    QCOMPARE(f.ctx.cfg.triggers.TriggerTimeRange, 0);
    QCOMPARE(f.ctx.saves, 1);
    QCOMPARE(f.stored().Algorithm_Num, 2);
    QCOMPARE(f.stored().algorithms[1].Type, 3);

    // Opening again starts from the live list, not from what was cancelled;
    // the selection stays where it was.
    d = f.open();
    QCOMPARE(child<QLineEdit>(d, "Edit_Algorithm_Num")->text(), u("2"));
    QCOMPARE(child<QLabel>(d, "Label_Algorithm_No")->text(), u("1号启动算法:"));
    QCOMPARE(child<QComboBox>(d, "ComboBox1")->currentText(), u("直流信号过大"));
    QCOMPARE(child<QCheckBox>(d, "CheckBox_Analog")->isChecked(), true);
    click(d, "ButtonCancel");
}

void AlgorithmWindowsTest::switchingAlgorithmsKeepsWhatWasTyped() {
    Fixture f;
    f.ctx.cfg.triggers.Algorithm_Num = 2;
    f.ctx.cfg.triggers.algorithms[1].Type = 20;  // not offered by the type box
    f.ctx.cfg.triggers.algorithms[1].UsedChn = 2;
    f.ctx.cfg.triggers.algorithms[1].SetPointNum = 2;
    TFormAlgorithm* d = f.open();
    auto* top = child<QTableWidget>(d, "Grid_Algorithm");
    chooseType(d, "直流信号过小");
    typeInto(d, 4, u("0.25"));
    top->setCurrentCell(2, 1);  // the other algorithm: the grid is taken over first
    QCOMPARE(d->editor().record(0).SetPoint[0], 0.25f);
    QCOMPARE(child<QComboBox>(d, "ComboBox1")->currentIndex(), -1);
    QCOMPARE(cell(d, 2, 0), u("间隙I0"));
    QCOMPARE(detail(d)->rowCount(), 2 + 2 + 17 - 1);
    top->setCurrentCell(0, 0);
    QCOMPARE(cell(d, 4, 1), u("0.25"));
    QCOMPARE(child<QComboBox>(d, "ComboBox1")->currentText(), u("直流信号过小"));
    click(d, "ButtonOK");
    QCOMPARE(f.ctx.cfg.triggers.algorithms[0].Type, 4);
    QCOMPARE(f.ctx.cfg.triggers.algorithms[1].Type, 20);  // shown and kept as it was
}

void AlgorithmWindowsTest::algorithmFilesRoundTrip() {
    Fixture f;
    f.ctx.cfg.triggers.Algorithm_Num = 3;
    f.ctx.cfg.triggers.algorithms[2].Type = 6;
    f.ctx.cfg.triggers.algorithms[2].UsedChn = 1;
    f.ctx.cfg.triggers.algorithms[2].Channel[0] = 2;
    f.ctx.cfg.triggers.algorithms[2].SetPointNum = 1;
    const std::string file = (f.ctx.folder() / "机组一.alg").string();
    TFormAlgorithm* d = f.open();
    QVERIFY(d);

    // Cancelled chooser: nothing.
    click(d, "ButtonSave");
    QVERIFY(!std::filesystem::exists(file));
    f.prompts.files.push_back(file);
    click(d, "ButtonSave");
    QCOMPARE(std::filesystem::file_size(file), std::uintmax_t{8 + 3 * 160});
    QCOMPARE(f.prompts.titles.back(), std::string("指定要保存的算法文件名"));

    // Change everything, then read the file back into the edit copy.
    setCount(d, u("0"));
    QCOMPARE(child<QTableWidget>(d, "Grid_Algorithm")->columnCount(), 1);
    f.prompts.files.push_back(file);
    click(d, "ButtonRead");
    QCOMPARE(f.prompts.titles.back(), std::string("选定要读取的算法配置文件名"));
    QCOMPARE(child<QLineEdit>(d, "Edit_Algorithm_Num")->text(), u("3"));
    auto* top = child<QTableWidget>(d, "Grid_Algorithm");
    QCOMPARE(top->columnCount(), 3);
    QCOMPARE(top->item(2, 2)->text(), u("交流信号过小"));
    QVERIFY(d->editor().record(2) == f.ctx.cfg.triggers.algorithms[2]);

    // A file that is not an algorithm file is refused with its message and changes nothing.
    const std::string bad = (f.ctx.folder() / "bad.alg").string();
    std::ofstream(bad, std::ios::binary) << "ALGX" << std::string(4, '\0');
    f.prompts.files.push_back(bad);
    setCount(d, u("1"));
    click(d, "ButtonRead");
    QCOMPARE(f.prompts.messages.back(), std::string("打开算法配置文件错误: 文件头标志错误!"));
    QCOMPARE(d->editor().count(), 1);

    // A file that cannot be written is reported.
    f.prompts.files.push_back((f.ctx.folder() / "no" / "x.alg").string());
    click(d, "ButtonSave");
    QCOMPARE(f.prompts.messages.back(), std::string("打开配置文件错误: 不能创建新文件!"));
    click(d, "ButtonCancel");
}

void AlgorithmWindowsTest::pickerChoosesOneAlgorithm() {
    Fixture f;
    config::TriggerSettings& t = f.ctx.cfg.triggers;
    t.Algorithm_Num = 3;
    t.algorithms[1].Type = 5;
    t.algorithms[1].UsedChn = 1;
    t.algorithms[1].setName("过压");
    t.algorithms[2].Type = 11;
    t.algorithms[2].UsedChn = 3;
    t.algorithms[2].AssAnalogChnNum = 2;
    t.algorithms[2].AssSWChnNum = 1;

    TFormSelAlgorithm p(f.ctx);
    QCOMPARE(p.windowTitle(), u("选择启动/触发算法号"));
    p.propose(1);
    auto* list = child<QComboBox>(&p, "ComboBoxAlgorithmList");
    auto* number = child<QLineEdit>(&p, "EditAlgorithmNo");
    QCOMPARE(list->count(), 3);
    QCOMPARE(list->itemText(1), u("1: 过压,类型:交流信号过大"));
    QCOMPARE(list->currentIndex(), 1);
    QCOMPARE(child<QLabel>(&p, "LabelChnNum")->text(), u("注：算法 1 使用 1 通道"));
    list->setCurrentIndex(2);
    QCOMPARE(number->text(), u("2"));
    QCOMPARE(child<QLabel>(&p, "LabelAss")->text(), u("关联2模拟通道,1开关通道"));
    QCOMPARE(p.chosen(), 2);

    struct Case {
        const char* typed;
        int selected;
    };
    for (const Case c : {Case{"9", 2}, Case{"-4", 0}, Case{"x", 0}, Case{"1", 1}}) {
        number->setText(u(c.typed));
        emit number->editingFinished();
        QCOMPARE(list->currentIndex(), c.selected);
        QCOMPARE(number->text(), QString::number(c.selected));
    }

    // pick(): modal; OK gives the chosen number, Cancel nothing.
    auto answer = [](const char* button, int index) {
        QTimer::singleShot(0, [button, index] {
            auto* d = qobject_cast<TFormSelAlgorithm*>(QApplication::activeModalWidget());
            QVERIFY(d);
            if (index >= 0) child<QComboBox>(d, "ComboBoxAlgorithmList")->setCurrentIndex(index);
            if (index == 2) saveShot(d, u("FormSelAlgorithm"));
            click(d, button);
        });
    };
    answer("ButtonOK", 2);
    QCOMPARE(TFormSelAlgorithm::pick(f.ctx, 0), std::optional<int>(2));
    answer("ButtonOK", -1);
    QCOMPARE(TFormSelAlgorithm::pick(f.ctx, 17),
             std::optional<int>(2));  // proposed beyond the list
    answer("ButtonCancel", 1);
    QCOMPARE(TFormSelAlgorithm::pick(f.ctx, 0), std::nullopt);
    t.Algorithm_Num = 0;
    answer("ButtonOK", -1);
    QCOMPARE(TFormSelAlgorithm::pick(f.ctx, 5), std::optional<int>(0));
}

void AlgorithmWindowsTest::placeAndColumnWidthsSurviveAReopen() {
    Fixture f;
    TFormAlgorithm* d = f.open();
    QVERIFY(d);
    d->setGeometry(40, 30, 700, 500);
    detail(d)->setColumnWidth(1, 77);
    detail(d)->setColumnWidth(2, 155);
    click(d, "ButtonCancel");
    QCOMPARE(f.ctx.store().key("FormSize").readInt("FormAlgorithm_Width", 0), 700);
    QCOMPARE(f.ctx.store().key("FormSize").readInt("Grid2Width1", 0), 77);
    QCOMPARE(f.ctx.store().key("FormSize").readInt("Grid2Width2", 0), 155);
    QVERIFY(f.ctx.settingsFile().find("\"Grid2Width2\"=dword:0000009b") != std::string::npos);

    // A new main window (a new program) restores both.
    Fixture g;
    g.ctx.store().key("FormSize").writeInt("FormAlgorithm_Top", 30);
    g.ctx.store().key("FormSize").writeInt("FormAlgorithm_Left", 40);
    g.ctx.store().key("FormSize").writeInt("FormAlgorithm_Width", 700);
    g.ctx.store().key("FormSize").writeInt("FormAlgorithm_Height", 500);
    g.ctx.store().key("FormSize").writeInt("Grid2Width1", 77);
    g.ctx.store().key("FormSize").writeInt("Grid2Width2", 155);
    d = g.open();
    QCOMPARE(d->geometry(), QRect(40, 30, 700, 500));
    QCOMPARE(detail(d)->columnWidth(1), 77);
    QCOMPARE(detail(d)->columnWidth(2), 155);
    click(d, "ButtonCancel");
}

void AlgorithmWindowsTest::nothingIsClippedAtTheDefaultSize() {
    Fixture f;
    config::TriggerSettings& t = f.ctx.cfg.triggers;
    t.Algorithm_Num = 12;
    for (int i = 0; i < 12; ++i) t.algorithms[static_cast<std::size_t>(i)].Type = i;
    // The tallest detail grid: seven channels and three set points.
    t.algorithms[11].Type = 17;
    t.algorithms[11].UsedChn = 7;
    t.algorithms[11].SetPointNum = 3;
    t.algorithms[0].Type = 5;
    t.algorithms[0].UsedChn = 1;
    t.algorithms[0].SetPointNum = 1;
    t.algorithms[0].SetPoint[0] = 57.5f;
    t.algorithms[0].RecordTime = 5200;
    t.algorithms[0].AssAnalogChnNum = 1;
    t.algorithms[0].AssAnalogChn[0] = 2;
    TFormAlgorithm* d = f.open();
    QVERIFY(d);
    QTest::qWait(10);
    QVERIFY(d->screen()->availableGeometry().contains(d->frameGeometry()));
    verifyNothingClipped(d);
    verifyDetailCellsWhole(d);
    // The detail grid shows its three columns whole.
    QTableWidget* g = detail(d);
    QVERIFY(g->horizontalHeader()->length() <= g->viewport()->width());
    QVERIFY(g->horizontalHeader()->length() >= g->viewport()->width() - 2);  // and fills it
    saveShot(d, u("FormAlgorithm"));

    child<QTableWidget>(d, "Grid_Algorithm")->setCurrentCell(0, 11);
    QCOMPARE(cell(d, 5, 0), u("U-L"));
    QCOMPARE(detail(d)->rowCount(), 7 + 3 + 17 - 1);
    QTest::qWait(10);
    verifyNothingClipped(d);
    verifyDetailCellsWhole(d);
    saveShot(d, u("FormAlgorithm_type17"));
    click(d, "ButtonCancel");

    TFormSelAlgorithm p(f.ctx);
    p.propose(0);
    p.show();
    QTest::qWait(10);
    verifyNothingClipped(&p);
    p.reject();
}

void AlgorithmWindowsTest::theMainWindowsMenuItemOpensItWhileIdle() {
    // The program's own window and run control, on a fresh settings root
    // without a card driver (the simulated source runs).
    movanta::testing::TempDir dir;
    acquisition::CommandLine cl;
    cl.settingsDir = (dir.path() / "root").string();
    acquisition::CardDriver driver;
    acquisition::ProgramState state(cl, dir.path().string() + "/",
                                    driver.capacity(config::Instance{}));
    state.load();
    app::ControllerBridge bridge;
    app::TFormMain form(state, bridge);
    acquisition::RunController controller(form, state, driver);
    form.setController(&controller);
    bridge.setController(&controller);
    recordingui::registerRecordingWindows(form, form.commands());
    form.refreshCommandStates();
    controller.create();
    controller.onTimer2();

    QAction* menu = form.item("menuAlgorithm");
    QVERIFY(menu && menu->isEnabled());
    menu->trigger();
    auto* d = form.findChild<TFormAlgorithm*>("FormAlgorithm");
    QVERIFY(d && d->isVisible());
    setCount(d, u("1"));
    chooseType(d, "交流信号过大");
    typeInto(d, 2, u("0"));
    typeInto(d, 4, u("2.5"));
    click(d, "ButtonOK");
    QVERIFY(!d->isVisible());
    QCOMPARE(state.configuration().triggers.algorithms[0].Type, 5);
    base::SettingsStore reread(dir.path() / "root", state.loadContext().instance.settingsKeyPath());
    reread.load();
    config::TriggerSettings stored;
    config::loadAlgorithmKey(reread.key("Algorithm"), stored);
    QCOMPARE(stored.Algorithm_Num, 1);
    QCOMPARE(stored.algorithms[0].SetPoint[0], 2.5f);

    // A recorder run with the new algorithm: the command does nothing, and
    // the item is disabled by the next housekeeping tick.
    form.item("menuStartMovanta")->trigger();
    QCOMPARE(controller.runState(), acquisition::RunState::Recorder);
    menu->trigger();
    QVERIFY(!d->isVisible());
    for (int tick = 0; tick < 10; ++tick) controller.onTimer2();
    QVERIFY(!menu->isEnabled());
    form.item("menuStartMovanta")->trigger();
    QCOMPARE(controller.runState(), acquisition::RunState::Idle);
    QVERIFY(menu->isEnabled());
    bridge.setController(nullptr);
    form.setController(nullptr);
}

QTEST_MAIN(AlgorithmWindowsTest)
#include "algorithm_windows_test.moc"
