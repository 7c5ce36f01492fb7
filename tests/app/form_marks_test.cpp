// The marks in the real main window: read on the simulated source through
// their labels, hidden during a run, and kept in the settings across a
// restart. Runs on the offscreen platform; run control is driven by calling
// its timer handlers directly.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <filesystem>
#include <memory>

#include "../config/test_support.h"
#include "../config/ui/window_test_support.h"
#include "acquisition/card_driver.h"
#include "acquisition/fault_stage.h"
#include "acquisition/program_state.h"
#include "acquisition/run_controller.h"
#include "app/controller_bridge.h"
#include "app/form_main.h"
#include "display/ui/form_anal_speed_conf.h"
#include "display/ui/waveform_view.h"

using namespace movanta;
using acquisition::RunState;
using app::TFormMain;

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

/// A window with run control on the settings root `root` (the simulated
/// source with its defaults: 10 kHz, 50 Hz, coefficients 0 and 1).
struct Program {
    explicit Program(const std::filesystem::path& root) {
        acquisition::CommandLine cl;
        cl.settingsDir = root.string();
        config::Instance inst;
        state = std::make_unique<acquisition::ProgramState>(cl, root.string() + "/", driver.capacity(inst));
        state->load();
        state->configuration().SavePath = root.string() + "/";
        form = std::make_unique<TFormMain>(*state, bridge);
        stage = std::make_unique<acquisition::FaultStage>(state->configuration(), *form, 0);
        controller = std::make_unique<acquisition::RunController>(*form, *state, driver);
        controller->setStages(stage.get());
        form->setController(controller.get());
        form->setFaultStage(stage.get());
        bridge.setController(controller.get());
        form->setLiveSource(TFormMain::ringSource(*controller, *stage, *state));
        form->resize(1000, 700);
    }
    ~Program() {
        if (controller->runState() != RunState::Idle) controller->menuStartMovantaClick();
        stage->waitForWriter();
        bridge.setController(nullptr);
        form->setController(nullptr);
    }
    /// Window creation and the first housekeeping tick.
    void startUp() {
        controller->create();
        controller->onTimer2();
    }
    QAction* item(const char* name) const { return form->item(name); }
    display::WaveformView& view() const { return *form->waveformView(); }
    QString label(int mark) const { return view().markLabel(mark)->text(); }
    /// The value the label of `mark` shows for `channel`.
    QString value(int mark, const QString& channel) const {
        for (const QString& line : label(mark).split(QLatin1Char('\n')))
            if (line.startsWith(channel + u(": "))) return line.mid(channel.size() + 2);
        return {};
    }
    double angle(int mark, const QString& channel) const {
        static const QRegularExpression re(u("^∠([0-9.]+)°$"));
        const auto m = re.match(value(mark, channel));
        return m.hasMatch() ? m.captured(1).toDouble() : -1.0;
    }

    acquisition::CardDriver driver;
    std::unique_ptr<acquisition::ProgramState> state;
    app::ControllerBridge bridge;
    std::unique_ptr<TFormMain> form;
    std::unique_ptr<acquisition::FaultStage> stage;
    std::unique_ptr<acquisition::RunController> controller;
};

}  // namespace

class FormMarksTest : public QObject {
    Q_OBJECT
private slots:
    void simulatedSourceReadsThroughTheLabels();
    void markSettingsSurviveARestart();
    void mainMenuSwitchesAndTheirTwinsStayInStep();
};

void FormMarksTest::simulatedSourceReadsThroughTheLabels() {
    movanta::testing::TempDir dir;
    Program p(dir.path() / "root");
    p.form->show();
    p.startUp();
    p.item("menuScope4")->trigger();  // Chn0 … Chn3 on screen
    p.item("menuStartMovanta")->trigger();
    QCOMPARE(p.controller->runState(), RunState::Recorder);
    // More blocks than a screen (a quarter of the ring) holds.
    for (int i = 0; i < 80; ++i) p.controller->onTimerOscil();
    p.controller->onTimer2();
    // During the run the texts go on the picture, not into the labels.
    QVERIFY(!p.view().markLabel(1)->isVisible());
    QVERIFY(p.view().overlay().textsOnPicture);
    p.item("menuStartMovanta")->trigger();
    QCOMPARE(p.controller->runState(), RunState::Idle);
    QVERIFY(p.view().viewModel().valid());
    QVERIFY(p.view().markLabel(1)->isVisible());

    p.view().markMenu(1)->findChild<QAction*>("menuMarkEffective1")->trigger();
    QVERIFY2(p.label(1).contains(u("\nChn0: 0.1768V\n")), qPrintable(p.label(1)));
    p.view().markMenu(1)->findChild<QAction*>("menuMark1PerFrq1")->trigger();
    QVERIFY2(p.label(1).contains(u("\nChn0: 50.00 Hz\n")), qPrintable(p.label(1)));
    // The simulated phases lie trunc(200 / 3) = 66 frames of 200 apart: 118.8°.
    p.view().markMenu(1)->findChild<QAction*>("menuMarkPhase1")->trigger();
    const double a0 = p.angle(1, u("Chn0")), a1 = p.angle(1, u("Chn1"));
    QVERIFY2(a0 >= 0 && a1 >= 0, qPrintable(p.label(1)));
    QVERIFY2(std::abs(std::fmod(a1 - a0 + 360.0, 360.0) - 118.8) < 0.05, qPrintable(p.label(1)));
    // The notice of the marks' distance reaches the status bar, but does not
    // replace a notice before it was shown.
    p.controller->onTimer2();
    QVERIFY2(p.form->panel(5)->text().endsWith(u("被停止!")), qPrintable(p.form->panel(5)->text()));
    QTest::mouseClick(&p.view(), Qt::LeftButton, {}, QPoint(300, 100));
    p.controller->onTimer2();
    QVERIFY2(p.form->panel(5)->text().startsWith(u("两标线时差△T=")), qPrintable(p.form->panel(5)->text()));
}

void FormMarksTest::markSettingsSurviveARestart() {
    movanta::testing::TempDir dir;
    {
        Program p(dir.path() / "root");
        movanta::testing::ScriptedPrompts prompts;
        p.startUp();
        prompts.texts = {std::string("3")};
        p.item("menuMarkHarmonicsN1")->trigger();
        QTimer::singleShot(0, [] {
            auto* d = qobject_cast<display::TFormAnalSpeedConf*>(QApplication::activeModalWidget());
            QVERIFY(d);
            d->findChild<QLineEdit*>("EditNumP")->setText(u("4"));
            QTest::mouseClick(d->findChild<QPushButton*>("ButtonOK"), Qt::LeftButton);
        });
        p.item("menuMarkAnalSpeed2")->trigger();
        p.item("menuBGTrans")->trigger();
        QCOMPARE(p.view().marks().type(1), 12);
        QCOMPARE(p.view().marks().type(2), 19);
        QVERIFY(!p.item("menuBGTrans")->isChecked());
        p.item("menuExit")->trigger();
    }
    Program p(dir.path() / "root");
    movanta::testing::ScriptedPrompts prompts;
    // The parameter items show the stored parameters from the start.
    QCOMPARE(p.item("menuMarkHarmonicsN1")->text(), u("n次谐波量(n=3)"));
    QVERIFY(!p.item("menuBGTrans")->isChecked());
    p.startUp();
    // The first housekeeping tick restores the types without asking; the
    // analog speed restarts as the instantaneous value.
    QVERIFY(prompts.titles.empty());
    QCOMPARE(p.view().marks().type(1), 12);
    QCOMPARE(p.view().marks().type(2), 0);
    QVERIFY(p.item("menuMarkHarmonicsN1")->isChecked());
    QVERIFY(p.item("menuMarkInst2")->isChecked());
    QVERIFY(!p.item("menuMarkAnalSpeed2")->isChecked());
    QCOMPARE(p.view().marks().settings.MarkAnalSpeedNumP2, 4);
    QVERIFY(!p.view().marks().labelsTransparent);
}

void FormMarksTest::mainMenuSwitchesAndTheirTwinsStayInStep() {
    movanta::testing::TempDir dir;
    Program p(dir.path() / "root");
    p.startUp();
    QVERIFY(p.item("menuViewTrace")->isEnabled() && p.item("menuViewTrace")->isChecked());
    p.item("menuViewTrace")->trigger();
    QVERIFY(!p.view().viewState().marksShown);
    QVERIFY(!p.item("menuViewTrace")->isChecked());
    QVERIFY(!p.item("menuViewTraceP")->isChecked());
    p.item("menuViewTraceP")->trigger();
    QVERIFY(p.view().viewState().marksShown);
    QVERIFY(p.item("menuViewTrace")->isChecked());
    p.item("menuViewV")->trigger();
    QVERIFY(p.view().marks().horizontalLines && p.item("menuViewV")->isChecked());
    // The picture's popup runs the window's scope commands.
    p.item("menuScope4P")->trigger();
    QCOMPARE(p.view().viewState().scope, display::ScopeMode::Group4);
    QVERIFY(p.item("menuScope4")->isChecked() && p.item("menuScope4P")->isChecked());
    p.item("menuViewGridLineP")->trigger();
    QVERIFY(p.view().viewState().gridLinesOff && p.item("menuViewGridLine")->isChecked());
    // The channel properties item waits for its dialog's command.
    QVERIFY(!p.item("menuCurChnProp")->isEnabled());
    bool ran = false;
    p.form->commands().add("menuCurChnProp", [&ran] { ran = true; }, [] { return true; });
    p.form->refreshCommandStates();
    QVERIFY(p.item("menuCurChnProp")->isEnabled());
    p.item("menuCurChnProp")->trigger();
    QVERIFY(ran);
}

QTEST_MAIN(FormMarksTest)
#include "form_marks_test.moc"
