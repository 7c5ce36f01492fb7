// The channel calibration platform on the loopback card driver: known DC
// levels captured as the lower and upper signal give the coefficients in the
// grid and, once stored, in the channel model and the settings file; the
// capture refusals, the other buttons and the kind cycling.
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest/QtTest>

#include <cstdlib>
#include <filesystem>

#include "acquisition/card_driver.h"
#include "config/persistence.h"
#include "config/ui/command_registry.h"
#include "config/ui/form_calibrate.h"
#include "dialog_input.h"
#include "window_test_support.h"

#ifndef LOOPBACK_PATH
#error "LOOPBACK_PATH must name the built ADCard.so"
#endif

using namespace movanta;
using configui::TFormCalibrate;

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

/// A context with the loopback driver bound: three analog channels at
/// 10 kHz (200 points a cycle), channel 0 a DC channel, channel 1 an AC one.
class LoopbackContext : public testing::TestWindowContext {
public:
    LoopbackContext() {
        driver.load(config::Instance{}, {std::filesystem::path(LOOPBACK_PATH).parent_path()});
        cfg.card.SimulateAD = 0;
        cfg.card.NumChn = 3;
        cfg.card.NumSamp = 300;
        cfg.card.FrqSamp = 10000;
        cfg.card.ChnFrq = 10000.0f;
        cfg.card.VZero = 2048.0f;
        cfg.card.VMax = 4095.0f;
        cfg.channels.Analog_Num = 3;
        cfg.channels.SW_Num = 0;
        cfg.channels.ACFrq = 50.0f;
        cfg.channels.analog[0].ChnIDDC = 1;
        cfg.channels.analog[1].ChnIDDC = 0;
        cfg.channels.analog[2].ChnIDDC = 3;
    }
    configui::CardSnapshotEntries cardSnapshot() override {
        if (!driver.bound()) return {};
        const auto& e = driver.entries();
        return {e.Initial, e.StartSnapshot, e.GetSnapshot, e.StopIntr};
    }
    acquisition::CardDriver driver;
};

/// The loopback card puts `volts` of DC on every analog input (dithered to
/// the exact mean) from its next start on.
void setLevel(double volts) {
    qputenv("MOVANTA_LOOPBACK_SPEED", "0");
    qputenv("MOVANTA_LOOPBACK_AMPLITUDE", "0");
    qputenv("MOVANTA_LOOPBACK_OFFSET", QByteArray::number(volts / 5.0 * 2047.0, 'f', 6));
}

struct Platform {
    Platform() {
        configui::registerCalibrateWindow(ctx, reg);
        QVERIFY(ctx.driver.bound());
    }
    TFormCalibrate* open() {
        reg.run("menuChannelCalibration");
        return ctx.mainWindow()->findChild<TFormCalibrate*>("FormCalibrate");
    }
    LoopbackContext ctx;
    configui::CommandRegistry reg;
};

QPushButton* button(QWidget* w, const char* name) { return w->findChild<QPushButton*>(name); }
QString cell(TFormCalibrate* d, int dataRow, int column) {
    const QTableWidgetItem* item = d->grid()->item(TFormCalibrate::kHeaderRows + dataRow, column);
    return item ? item->text() : QString();
}
void type(TFormCalibrate* d, int dataRow, int column, const char* text) {
    d->grid()->item(TFormCalibrate::kHeaderRows + dataRow, column)->setText(u(text));
}

}  // namespace

class FormCalibrateTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { qunsetenv("MOVANTA_LOOPBACK_FAIL_INITIAL"); }
    void dcChannelFromTwoKnownLevels();
    void captureIsRefusedDuringARunAndWithTheSimulatedSource();
    void captureFailuresAreMessages();
    void kindsCycleUnityAndTheAcRow();
    void rowsMoveWithTheirChannel();
};

void FormCalibrateTest::dcChannelFromTwoKnownLevels() {
    Platform p;
    testing::ScriptedPrompts prompts;
    TFormCalibrate* d = p.open();
    QVERIFY(d && d->isVisible());
    QCOMPARE(d->windowTitle(), u("通道校准平台"));
    QCOMPARE(cell(d, 0, TFormCalibrate::ColKind), u("直流"));
    QCOMPARE(cell(d, 1, TFormCalibrate::ColKind), u("直流"));  // an AC channel is calibrated with DC
    QCOMPARE(cell(d, 0, TFormCalibrate::ColPoints), u("200"));
    QCOMPARE(cell(d, 0, TFormCalibrate::ColB), u("1"));

    setLevel(1.0);
    QPushButton* low = button(d, "ButtonTest1");
    QPushButton* high = button(d, "ButtonTest2");
    QVERIFY(low->isEnabled());
    low->click();
    QCOMPARE(d->captureState(), 1);
    QCOMPARE(low->text(), u("停下限信号"));
    // The 100 ms timer reads the card until it has delivered a snapshot.
    QTRY_COMPARE(cell(d, 0, TFormCalibrate::ColLowVolts), u("1.0000"));

    // The other button first stops the running capture.
    setLevel(4.0);
    high->click();
    QCOMPARE(d->captureState(), 2);
    QCOMPARE(low->text(), u("采下限信号"));
    QCOMPARE(high->text(), u("停上限信号"));
    QTRY_COMPARE(cell(d, 0, TFormCalibrate::ColHighVolts), u("4.0000"));
    QCOMPARE(cell(d, 0, TFormCalibrate::ColLowVolts), u("1.0000"));
    high->click();
    QCOMPARE(d->captureState(), 0);
    QCOMPARE(high->text(), u("采上限信号"));

    type(d, 0, TFormCalibrate::ColLowTarget, "0");
    type(d, 0, TFormCalibrate::ColHighTarget, "300");
    button(d, "ButtonCalculate")->click();
    QCOMPARE(cell(d, 0, TFormCalibrate::ColA), u("-100"));
    QCOMPARE(cell(d, 0, TFormCalibrate::ColB), u("100"));
    // Rows without targets keep their coefficients.
    QCOMPARE(cell(d, 2, TFormCalibrate::ColB), u("1"));
    QVERIFY(prompts.messages.empty());
    testing::keepShot(*d, "FormCalibrate");

    // Nothing reaches the channels before "存结果".
    QCOMPARE(p.ctx.cfg.channels.analog[0].ChnCoeB, 1.0f);
    button(d, "ButtonCalibrate")->click();
    QCOMPARE(p.ctx.cfg.channels.analog[0].ChnCoeA, -100.0f);
    QCOMPARE(p.ctx.cfg.channels.analog[0].ChnCoeB, 100.0f);
    QCOMPARE(cell(d, 0, TFormCalibrate::ColLowTarget), QString());
    QCOMPARE(cell(d, 0, TFormCalibrate::ColHighTarget), QString());

    d->grid()->setColumnWidth(TFormCalibrate::ColA, 123);
    button(d, "ButtonCancel")->click();
    QVERIFY(!d->isVisible());

    // The settings written at the program's end hold the coefficients.
    QVERIFY(p.ctx.saveSettings());
    base::SettingsStore again(p.ctx.store().filePath().parent_path().parent_path(),
                              p.ctx.loadContext().instance.settingsKeyPath());
    QVERIFY(again.load());
    config::Configuration read;
    config::loadAll(again, read, p.ctx.loadContext());
    QCOMPARE(read.channels.analog[0].ChnCoeA, -100.0f);
    QCOMPARE(read.channels.analog[0].ChnCoeB, 100.0f);
    QCOMPARE(again.key("FormSize").readInt("GridCalibrateWidth9", 0), 123);
    QVERIFY(again.key("FormSize").has("FormCalibrate_Width"));
}

void FormCalibrateTest::captureIsRefusedDuringARunAndWithTheSimulatedSource() {
    Platform p;
    testing::ScriptedPrompts prompts;
    p.ctx.running = true;
    TFormCalibrate* d = p.open();
    QVERIFY(!button(d, "ButtonTest1")->isEnabled());
    QVERIFY(!button(d, "ButtonTest2")->isEnabled());
    QCOMPARE(d->windowModality(), Qt::NonModal);
    // Computing and storing still work.
    type(d, 0, TFormCalibrate::ColLowVolts, "1");
    type(d, 0, TFormCalibrate::ColLowTarget, "0");
    type(d, 0, TFormCalibrate::ColHighVolts, "3");
    type(d, 0, TFormCalibrate::ColHighTarget, "10");
    button(d, "ButtonCalculate")->click();
    button(d, "ButtonCalibrate")->click();
    QCOMPARE(p.ctx.cfg.channels.analog[0].ChnCoeB, 5.0f);
    button(d, "ButtonCancel")->click();

    p.ctx.running = false;
    p.ctx.cfg.card.SimulateAD = 1;
    d = p.open();
    QVERIFY(!button(d, "ButtonTest1")->isEnabled());
    QCOMPARE(d->windowModality(), Qt::ApplicationModal);
    button(d, "ButtonCancel")->click();
}

void FormCalibrateTest::captureFailuresAreMessages() {
    Platform p;
    testing::ScriptedPrompts prompts;
    TFormCalibrate* d = p.open();
    qputenv("MOVANTA_LOOPBACK_FAIL_INITIAL", "3");
    button(d, "ButtonTest1")->click();
    QCOMPARE(d->captureState(), 0);
    QCOMPARE(prompts.messages.back(), std::string("初始化AD板错误: 采集板参数设置错误或AD板不存在!"));
    qunsetenv("MOVANTA_LOOPBACK_FAIL_INITIAL");

    // A card that cannot take the frame: 200 words a frame is beyond it.
    p.ctx.cfg.card.NumChn = 200;
    button(d, "ButtonTest2")->click();
    QCOMPARE(d->captureState(), 0);
    QCOMPARE(prompts.messages.back(), std::string("启动AD板错误: 采集板的采集参数设置错误!"));
    QCOMPARE(button(d, "ButtonTest2")->text(), u("采上限信号"));
    button(d, "ButtonCancel")->click();
}

void FormCalibrateTest::kindsCycleUnityAndTheAcRow() {
    Platform p;
    testing::ScriptedPrompts prompts;
    TFormCalibrate* d = p.open();
    QTableWidget* g = d->grid();
    // 直流 → 计数 → 原始量 → K型热偶 → 补偿K型 → Pt热电阻 → 交流 → 直流.
    const char* cycle[] = {"计数", "原始量", "K型热偶", "补偿K型", "Pt热电阻", "交流", "直流"};
    for (const char* next : cycle) {
        emit g->cellDoubleClicked(TFormCalibrate::kHeaderRows + 1, TFormCalibrate::ColKind);
        QCOMPARE(cell(d, 1, TFormCalibrate::ColKind), u(next));
    }
    emit g->cellDoubleClicked(TFormCalibrate::kHeaderRows + 1, TFormCalibrate::ColName);  // not the kind
    QCOMPARE(cell(d, 1, TFormCalibrate::ColKind), u("直流"));
    for (int i = 0; i < 6; ++i)
        emit g->cellDoubleClicked(TFormCalibrate::kHeaderRows + 1, TFormCalibrate::ColKind);
    QCOMPARE(cell(d, 1, TFormCalibrate::ColKind), u("交流"));

    // An AC row with no measured voltage gets B = 1; equal voltages on a DC
    // row give the message and leave the row as it was.
    type(d, 1, TFormCalibrate::ColLowTarget, "100");
    type(d, 0, TFormCalibrate::ColLowVolts, "2.5");
    type(d, 0, TFormCalibrate::ColHighVolts, "2.5");
    type(d, 0, TFormCalibrate::ColLowTarget, "0");
    type(d, 0, TFormCalibrate::ColHighTarget, "300");
    type(d, 0, TFormCalibrate::ColA, "7");
    button(d, "ButtonCalculate")->click();
    QCOMPARE(cell(d, 1, TFormCalibrate::ColB), u("1"));
    QCOMPARE(cell(d, 1, TFormCalibrate::ColLowVolts), u("0.0"));  // it was empty
    QCOMPARE(prompts.messages.back(), std::string("计算刻度系数失败: 问题发生第0通道"));
    QCOMPARE(cell(d, 0, TFormCalibrate::ColA), u("7"));

    button(d, "ButtonCoeff")->click();
    for (int r = 0; r < 3; ++r) {
        QCOMPARE(cell(d, r, TFormCalibrate::ColA), u("0.0"));
        QCOMPARE(cell(d, r, TFormCalibrate::ColB), u("1.0"));
    }

    // The popups: PWM percentages shown in their captions.
    auto* popup = d->findChild<QMenu*>("PopupMenuLow");
    QVERIFY(popup);
    QAction* pwm = d->findChild<QAction*>("MenuPWM1");
    QCOMPARE(pwm->text(), u("油门下限PWM(%)=10"));
    prompts.texts.push_back(std::string("35"));
    pwm->trigger();
    QCOMPARE(pwm->text(), u("油门下限PWM(%)=35"));
    QAction* upper = d->findChild<QAction*>("MenuPWM3");
    prompts.texts.push_back(std::string("viel"));
    upper->trigger();
    QCOMPARE(upper->text(), u("油门上限PWM(%)=60"));
    QVERIFY(d->findChild<QAction*>("MenuAutoHigh")->isCheckable());
    button(d, "ButtonCancel")->click();
}

void FormCalibrateTest::rowsMoveWithTheirChannel() {
    Platform p;
    TFormCalibrate* d = p.open();
    type(d, 0, TFormCalibrate::ColLowTarget, "11");
    d->moveRow(0, 2);
    QCOMPARE(d->rowOrder(), (std::vector<int>{1, 2, 0}));
    QCOMPARE(cell(d, 2, TFormCalibrate::ColNumber), u("0"));
    QCOMPARE(cell(d, 2, TFormCalibrate::ColLowTarget), u("11"));
    QCOMPARE(cell(d, 0, TFormCalibrate::ColNumber), u("1"));
    button(d, "ButtonCancel")->click();
    // The order lasts while the program runs.
    d = p.open();
    QCOMPARE(cell(d, 0, TFormCalibrate::ColNumber), u("1"));
    d->moveRow(2, 0);
    QCOMPARE(d->rowOrder(), (std::vector<int>{0, 1, 2}));
    button(d, "ButtonCancel")->click();
}

QTEST_MAIN(FormCalibrateTest)
#include "form_calibrate_test.moc"
