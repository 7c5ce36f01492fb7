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
#include <QTableWidget>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "../config/test_support.h"
#include "../config/ui/dialog_input.h"
#include "../config/ui/window_test_support.h"
#include "acquisition/card_driver.h"
#include "acquisition/fault_stage.h"
#include "acquisition/program_state.h"
#include "acquisition/run_controller.h"
#include "analysis/ui/analysis_windows.h"
#include "analysis/ui/form_cur_chn_prop.h"
#include "app/controller_bridge.h"
#include "config/config_record.h"
#include "recording/history.h"
#include "recording/record_file.h"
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

/// The record file of the check: channel "Ua" a sine of `kAmp1` V at
/// `kFrq` Hz with its phase `kPhase1` at frame 0, plus a third harmonic of
/// `kAmp3` V; "Ub" a sine of `kAmp2` V with phase 0; then one channel of
/// each converted kind on a constant code. `kFrq` is the record's line
/// frequency, a whole number of frames per cycle; the amplitudes are large
/// enough that the file's 12-bit codes hold the sines to a display digit.
constexpr double kRecordRate = 19200.0, kFrq = 60.0;
constexpr double kAmp1 = 4.0, kPhase1 = 30.0, kAmp3 = 0.5, kPhase3 = 10.0, kAmp2 = 2.5;
constexpr int kRecordBlocks = 10, kRecordPerBlock = 1920;

struct KindChannel {
    const char* name;
    config::ChannelKind kind;
    float coeB;
    uint16_t code;
    const char* units;
    const char* shown;  // what the instantaneous value reads
};
// Ambient 20 °C; the full-scale code 4095 is 5 V at the input.
const KindChannel kKinds[] = {
    {"TKc", config::ChannelKind::ThermoKComp, 0.00082f, 4095, "℃", "100.00℃"},  // 4.1 mV
    {"TK", config::ChannelKind::ThermoK, 0.00066f, 4095, "℃", "100.00℃"},       // 3.3 mV + 0.8 mV at 20 °C
    {"TJ", config::ChannelKind::ThermoJ, 0.0002f, 4095, "℃", "50.00℃"},         // 1 mV: 30 °C + 20 °C
    {"TJc", config::ChannelKind::ThermoJComp, 0.0002f, 4095, "℃", "30.00℃"},
    {"Pt", config::ChannelKind::PtResistance, 27.702f, 4095, "℃", "100.00℃"},   // 138.51 Ω
    {"Pt300", config::ChannelKind::PtResistance, 60.0f, 4095, "℃", "249.00℃"},  // 300 Ω, beyond the table
    {"Per", config::ChannelKind::Period, 1000.0f, 960, "ms", "50.00ms"},         // 960 frames at 19.2 kHz
};

double radians(double degrees) { return degrees * 3.14159265358979323846 / 180.0; }

uint16_t sineCode(double volts) { return static_cast<uint16_t>(std::lround(2048.0 + volts / 5.0 * 2047.0)); }

/// Writes the record file into `dir` with the program's writer and reads
/// it back with its reader.
recording::HistoryRecord writeAndLoadRecord(const config::Configuration& base,
                                            const std::filesystem::path& path) {
    config::Configuration c = base;
    c.channels.Analog_Num = 2 + static_cast<int>(std::size(kKinds));
    c.channels.SW_Num = 0;
    c.channels.applyOneChannelPerLine();
    c.channels.ACFrq = static_cast<float>(kFrq);
    c.channels.EnvTemp = 20.0f;
    c.card.VZero = 2048.0f;
    c.card.VMax = 4095.0f;
    c.card.NumChn = static_cast<int16_t>(c.channels.numChn());
    c.card.NumSamp = kRecordPerBlock;
    c.card.ChnFrq = static_cast<float>(kRecordRate);
    c.channels.analog[0].ChnName = "Ua";
    c.channels.analog[1].ChnName = "Ub";
    for (std::size_t i = 0; i < std::size(kKinds); ++i) {
        config::AnalogChannel& a = c.channels.analog[2 + i];
        a.ChnName = kKinds[i].name;
        a.ChnIDDC = static_cast<int32_t>(kKinds[i].kind);
        a.ChnCoeA = 0.0f;
        a.ChnCoeB = kKinds[i].coeB;
        a.ChnUnits = kKinds[i].units;
        a.ChnDigiPoint = 2;
    }
    const int stride = c.channels.numChn();
    const int frames = kRecordBlocks * kRecordPerBlock;
    std::vector<uint16_t> words(static_cast<std::size_t>(frames) * stride);
    for (int j = 0; j < frames; ++j) {
        const double wt = 2 * 3.14159265358979323846 * kFrq * j / kRecordRate;
        uint16_t* w = &words[static_cast<std::size_t>(j) * stride];
        w[0] = sineCode(kAmp1 * std::sin(wt + radians(kPhase1)) + kAmp3 * std::sin(3 * wt + radians(kPhase3)));
        w[1] = sineCode(kAmp2 * std::sin(wt));
        for (std::size_t i = 0; i < std::size(kKinds); ++i) w[2 + i] = kKinds[i].code;
    }
    const config::ConfigRecord image = config::packConfigRecord(c, 1);
    const auto bytes = std::as_bytes(std::span(words));
    const std::span<const uint8_t> raw(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    recording::SaveRequest req;
    req.blocks = kRecordBlocks;
    req.firstFrameTime = 45000.25;
    const recording::DataPieces pieces =
        recording::blockPieces(raw, int64_t{kRecordPerBlock} * stride * 2, kRecordBlocks, 0, kRecordBlocks);
    std::string why;
    if (!recording::writeSavedRecord(path.string(), image, {static_cast<float>(kRecordRate), 1, 0}, req,
                                     pieces, "正弦", &why))
        qFatal("the record was not written: %s", why.c_str());
    recording::FileSource src(path.string());
    recording::LoadOutcome out = recording::loadHistoryRecord(src, true, 0, 0);
    if (!out.record) qFatal("the record was not read back");
    return std::move(*out.record);
}

/// The number a label value starts with ("2.8504V" → 2.8504, "∠41.63°" → 41.63).
double number(const QString& value) {
    static const QRegularExpression re(QStringLiteral("^∠?(-?[0-9]+\\.?[0-9]*)"));
    const auto m = re.match(value);
    return m.hasMatch() ? m.captured(1).toDouble() : std::nan("");
}

}  // namespace

class FormMarksTest : public QObject {
    Q_OBJECT
private slots:
    void simulatedSourceReadsThroughTheLabels();
    void markSettingsSurviveARestart();
    void mainMenuSwitchesAndTheirTwinsStayInStep();
    void aRecordFileReadsItsKnownSineAndItsChannelKinds();
    void thePicturesPopupOpensTheShownChannelsProperties();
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

void FormMarksTest::aRecordFileReadsItsKnownSineAndItsChannelKinds() {
    movanta::testing::TempDir dir;
    Program p(dir.path() / "root");
    movanta::testing::ScriptedPrompts prompts;
    p.form->show();
    p.startUp();
    const std::filesystem::path file = dir.path() / "F20240101120000.DAT";
    recording::HistoryRecord record = writeAndLoadRecord(p.state->configuration(), file);
    p.form->showStoredRecord(std::move(record), recording::ShownSource::File, file.string());
    QVERIFY(p.view().viewModel().valid());
    p.item("menuScopeAll")->trigger();
    p.view().refresh();

    // Mark1 by the mouse, a tenth into the screen (nearer Mark1 at 5 than
    // Mark2 at 3000 of 4800); Mark2 stays as it is.
    QTest::mouseClick(&p.view(), Qt::LeftButton, {}, QPoint(p.view().width() / 10, 120));
    const display::ViewState& vs = p.view().viewState();
    const int frame = vs.mark1 - 1 + vs.xStart;  // the mark's frame in the record
    QVERIFY2(frame > 320, qPrintable(QString::number(frame)));

    // One display digit: 4 decimals for values, 2 for hertz and degrees.
    auto near = [&p](const char* item, const char* channel, double exact, double digit) {
        p.view().markMenu(1)->findChild<QAction*>(item)->trigger();
        const QString v = p.value(1, u(channel));
        QVERIFY2(std::abs(number(v) - exact) <= digit * 1.0001,
                 qPrintable(u(item) + u(" ") + u(channel) + u(": ") + v + u(" against ") +
                            QString::number(exact, 'f', 6)));
    };
    const double sqrt2 = std::sqrt(2.0);
    near("menuMarkEffective1", "Ua", std::sqrt(kAmp1 * kAmp1 / 2 + kAmp3 * kAmp3 / 2), 1e-4);
    near("menuMarkEffective1", "Ub", kAmp2 / sqrt2, 1e-4);
    prompts.texts = {std::string("1"), std::string("3")};
    near("menuMarkHarmonicsN1", "Ua", kAmp1 / sqrt2, 1e-4);
    near("menuMarkHarmonicsN1", "Ua", kAmp3 / sqrt2, 1e-4);
    QCOMPARE(prompts.texts.size(), std::size_t(0));
    near("menuMark1PerFrq1", "Ua", kFrq, 0.01);
    near("menuMark2PerFrq1", "Ub", kFrq, 0.01);
    near("menuMark4PerFrq1", "Ua", kFrq, 0.01);
    // The phase of a sine at the mark's frame.
    const double turn = 360.0 * kFrq * frame / kRecordRate;
    near("menuMarkPhase1", "Ua", std::fmod(turn + kPhase1, 360.0), 0.01);
    near("menuMarkPhase1", "Ub", std::fmod(turn, 360.0), 0.01);
    QVERIFY(p.label(1).startsWith(u("相位角度:")));

    // The converted kinds, read as instantaneous values.
    p.view().markMenu(2)->findChild<QAction*>("menuMarkInst2")->trigger();
    for (const KindChannel& k : kKinds) QCOMPARE(p.value(2, u(k.name)), u(k.shown));
    movanta::testing::keepShot(*p.form, u("FormMain_marksOnRecord"));
}

void FormMarksTest::thePicturesPopupOpensTheShownChannelsProperties() {
    movanta::testing::TempDir dir;
    Program p(dir.path() / "root");
    analysisui::registerAnalysisWindows(*p.form, p.form->commands());
    p.form->show();
    p.startUp();
    QMenu* popup = p.view().backgroundMenu();
    // Nothing on screen yet: no channels to show.
    QTest::mousePress(&p.view(), Qt::RightButton, {}, QPoint(300, 100));
    QVERIFY(popup->isVisible());
    QVERIFY(!p.item("menuCurChnProp")->isEnabled());
    popup->hide();

    const std::filesystem::path file = dir.path() / "F20240101120000.DAT";
    p.form->showStoredRecord(writeAndLoadRecord(p.state->configuration(), file),
                             recording::ShownSource::File, file.string());
    p.item("menuScope4")->trigger();
    p.view().refresh();
    QTest::mousePress(&p.view(), Qt::RightButton, {}, QPoint(300, 100));
    QVERIFY(popup->isVisible());
    QVERIFY(p.item("menuCurChnProp")->isEnabled());
    QStringList columns;
    QTimer::singleShot(0, [&columns] {
        auto* d = qobject_cast<analysisui::TFormCurChnProp*>(QApplication::activeModalWidget());
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), u("当前显示通道属性"));
        auto* grid = d->findChild<QTableWidget*>("GridAnalogProp");
        QVERIFY(grid);
        // Each column: the channel's number and name.
        for (int c = 1; c < grid->columnCount(); ++c)
            columns << (grid->item(0, c) ? grid->item(0, c)->text() : QString()) + u("|") +
                           (grid->item(1, c) ? grid->item(1, c)->text() : QString());
        movanta::testing::keepShot(*d, u("FormCurChnProp_fromPopup"));
        d->reject();
    });
    popup->findChild<QAction*>("menuCurChnProp")->trigger();
    popup->hide();
    // The four channels on screen, by name.
    QVERIFY2(columns.size() == 4 && columns.join(u(",")).contains(u("Ua")) &&
                 columns.join(u(",")).contains(u("TKc")),
             qPrintable(columns.join(u(","))));
}

QTEST_MAIN(FormMarksTest)
#include "form_marks_test.moc"
