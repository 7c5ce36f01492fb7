// The processing windows in the real main window: after a recorder run on
// the simulated source (50 Hz), the numeric engine's window starts the
// engine, sends the ring and shows each analysis in the spectrum window;
// the standalone library's window computes the same from the same ring.
// The engine works on its own thread: a killed engine during a run loses no
// block and the next start works. Skipped where octave-cli is not installed.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <dirent.h>
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "../../app/recorder_program.h"
#include "../../config/ui/dialog_input.h"
#include "app/form_main.h"
#include "extproc/eng_movanta_abi.h"
#include "extproc/ui/extproc_windows.h"
#include "extproc/ui/form_processing.h"
#include "extproc/ui/form_spectrum.h"

using namespace movanta;
using movanta::testing::child;
using movanta::testing::click;
using movanta::testing::keepShot;

namespace {

QString u(const char* s) {
    return QString::fromUtf8(s);
}

double peakFrequency(const extprocui::SpectrumResult& r) {
    const auto top = std::max_element(r.y.begin() + 1, r.y.end());
    return r.x[static_cast<std::size_t>(top - r.y.begin())];
}

bool allFinite(const std::vector<double>& v) {
    return !v.empty() && std::all_of(v.begin(), v.end(), [](double d) { return std::isfinite(d); });
}

// The engine children of this process (octave-cli started by the bridge).
std::vector<pid_t> engineChildren() {
    std::vector<pid_t> pids;
    DIR* d = opendir("/proc");
    if (!d) return pids;
    while (dirent* e = readdir(d)) {
        const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
        if (pid <= 0) continue;
        std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
        std::string line;
        std::getline(stat, line);
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        const std::string comm = line.substr(line.find('(') + 1, close - line.find('(') - 1);
        char state = 0;
        int ppid = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) != 2) continue;
        if (ppid == getpid() && comm.rfind("octave", 0) == 0 && state != 'Z') pids.push_back(pid);
    }
    closedir(d);
    return pids;
}

struct Program : movanta::testing::RecorderProgram {
    explicit Program(const std::vector<std::filesystem::path>& driverFolders = {})
        : RecorderProgram({}, {}, driverFolders, [](app::TFormMain& f) {
              extprocui::registerExtprocWindows(f, f.commands(), {std::filesystem::path(ENGINE_DIR)}, true);
          }) {}
    // A recorder run of `n` blocks, stopped again.
    void run(int n) {
        item("menuStartMovanta")->trigger();
        blocks(n);
        item("menuStartMovanta")->trigger();
    }
    extprocui::TFormMatEng* engineWindow() {
        item("menuMatlabEngine")->trigger();
        auto* w = form->findChild<extprocui::TFormMatEng*>("FormMatEng");
        if (!w || !w->isVisible()) qFatal("no engine window");
        return w;
    }
    extprocui::TFormSpectrum* spectrum() { return form->findChild<extprocui::TFormSpectrum*>("FormSpectrum"); }
};

QString status(QWidget& w) {
    return child<QLabel>(w, "StatusBar1")->text();
}

// Clicks and waits until the engine's answer is applied.
// Either panel: its calls go out on a worker thread.
template <typename Panel>
bool clickAndWait(Panel& w, const char* button) {
    click(w, button);
    return QTest::qWaitFor([&] { return !w.busy(); }, 120000);
}

// Makes the running engine hang inside the power spectrum; its processes.
std::vector<pid_t> hangEngineInPowerSpectrum() {
    void* bridge = dlopen(ENGINE_DIR "/EngMovanta.so", RTLD_NOW | RTLD_NOLOAD);
    if (!bridge) return {};
    auto sendCmd = reinterpret_cast<MovantaSendCmdFn>(dlsym(bridge, "SendCmd"));
    const bool sent = sendCmd && sendCmd("pwelch = @(varargin) pause(600);") == 1;
    dlclose(bridge);
    return sent ? engineChildren() : std::vector<pid_t>{};
}

void setChannel(QWidget& w, const char* edit, int channel) {
    auto* e = child<QLineEdit>(w, edit);
    e->setText(QString::number(channel));
    e->setModified(true);  // as typed
    emit e->editingFinished();
}

}  // namespace

class ProcessingWindowsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        if (std::system("command -v octave-cli > /dev/null 2>&1") != 0) QSKIP("octave-cli is not installed");
    }
    void powerSpectrumOfTheSimulatedSource();
    void everyAnalysisShowsItsCurve_data();
    void everyAnalysisShowsItsCurve();
    void killedEngineDuringARunLosesNoBlock();
    void killedEngineDuringACardRunLosesNoBlock();
    void channelsFollowTheOscilloscopeTraces();
    void spectrumPagesMenusAndCopy();
    void engineDrawsItsOwnFigure();
};

void ProcessingWindowsTest::powerSpectrumOfTheSimulatedSource() {
    Program p;
    p.run(12);
    QVERIFY(p.item("menuMatlabEngine")->isEnabled());
    auto* eng = p.engineWindow();
    QVERIFY(clickAndWait(*eng, "ButtonStart"));
    QVERIFY(clickAndWait(*eng, "ButtonSend"));
    QCOMPARE(status(*eng), u("变量名有:采样值AD(iPoint,iChn),采样时间Fs,ChnName(),ChnUint()"));
    // Results shown in the spectrum window, not drawn by the engine.
    child<QCheckBox>(*eng, "CheckBoxDirectDisp")->setChecked(true);
    QVERIFY(clickAndWait(*eng, "ButtonPSD"));
    QCOMPARE(status(*eng), u("功率谱图形已显示!"));
    auto* spectrum = p.spectrum();
    QVERIFY(spectrum && spectrum->resultPresent());
    const double engine = peakFrequency(spectrum->result());
    QVERIFY2(std::abs(engine - 50.0) < 5.0, qPrintable(QString::number(engine)));
    spectrum->onTimer();
    keepShot(*eng, u("FormMatEng"));
    keepShot(*spectrum, u("FormSpectrum"));
    click(*eng, "ButtonExit");

    // The standalone library on the same ring.
    QVERIFY(p.item("menuMatlabLib")->isEnabled());
    p.item("menuMatlabLib")->trigger();
    auto* lib = p.form->findChild<extprocui::TFormMatLib*>("FormMatLib");
    QVERIFY(lib && lib->isVisible());
    QVERIFY(clickAndWait(*lib, "ButtonPSD"));
    QVERIFY(spectrum->resultPresent());
    QVERIFY2(std::abs(peakFrequency(spectrum->result()) - engine) < 1e-6,
             qPrintable(QString::number(peakFrequency(spectrum->result()))));
    keepShot(*lib, u("FormMatLib"));
    click(*lib, "ButtonExit");
}

// Each analysis of a channel with itself has a known shape; one of two
// different channels is checked for range and its peak.
void ProcessingWindowsTest::everyAnalysisShowsItsCurve_data() {
    QTest::addColumn<int>("second");
    QTest::newRow("a channel with itself") << 0;
    QTest::newRow("two channels") << 1;
}

void ProcessingWindowsTest::everyAnalysisShowsItsCurve() {
    QFETCH(int, second);
    Program p;
    p.run(12);
    auto* eng = p.engineWindow();
    QVERIFY(clickAndWait(*eng, "ButtonStart"));
    child<QCheckBox>(*eng, "CheckBoxDirectDisp")->setChecked(true);
    setChannel(*eng, "EditChn2", second);
    auto* spectrum = p.spectrum();
    const bool same = second == 0;

    struct Case {
        const char* button;
        const char* shown;
        bool db;  // the axis the window asks for (dB falls back to linear on values ≤ 0)
    } cases[] = {{"ButtonCPSD", "互功率谱图形已显示!", true},   {"ButtonCohere", "相干函数图形已显示!", false},
                 {"ButtonTransfer", "传递函数图形已显示!", true}, {"ButtonAutoCorr", "自相关函数图形已显示!", true},
                 {"ButtonCorr", "相关函数图形已显示!", true}};
    for (const Case& c : cases) {
        QVERIFY2(clickAndWait(*eng, c.button), c.button);
        QCOMPARE(status(*eng), u(c.shown));
        QVERIFY2(spectrum->resultPresent() && spectrum->isVisible(), c.button);
        const extprocui::SpectrumResult& r = spectrum->result();
        QVERIFY2(allFinite(r.y) && allFinite(r.x), c.button);
        QCOMPARE(r.x.size(), r.y.size());
        QVERIFY2(std::is_sorted(r.x.begin(), r.x.end()), c.button);
        const std::string b = c.button;
        if (b == "ButtonCPSD") {
            QVERIFY(std::all_of(r.y.begin(), r.y.end(), [](double v) { return v >= 0; }));  // magnitudes
            // The bin nearest 50 Hz (256 FFT points).
            QVERIFY2(std::abs(peakFrequency(r) - 50.0) <= r.x[1] - r.x[0],
                     qPrintable(QString::number(peakFrequency(r))));
        } else if (b == "ButtonCohere") {
            QVERIFY(!spectrum->dbMode());
            for (double v : r.y) QVERIFY2(v >= -1e-9 && v <= 1 + 1e-9, qPrintable(QString::number(v)));
            if (same)
                for (double v : r.y) QVERIFY2(std::abs(v - 1) < 1e-9, qPrintable(QString::number(v)));
        } else if (b == "ButtonTransfer") {
            if (same)
                for (double v : r.y) QVERIFY2(std::abs(v - 1) < 1e-9, qPrintable(QString::number(v)));
        } else {
            // Normalised correlation over lags in seconds, symmetric about 0.
            QVERIFY(r.x.front() < 0 && r.x.back() > 0);
            QVERIFY(std::abs(r.x.front() + r.x.back()) < 1e-9);
            for (double v : r.y) QVERIFY2(std::abs(v) <= 1 + 1e-9, qPrintable(QString::number(v)));
            if (same || b == "ButtonAutoCorr") {
                const auto zero = std::min_element(r.x.begin(), r.x.end(),
                                                   [](double a, double b) { return std::abs(a) < std::abs(b); });
                QVERIFY(std::abs(r.y[size_t(zero - r.x.begin())] - 1) < 1e-9);
            }
        }
        spectrum->onTimer();
        keepShot(*spectrum, u("FormSpectrum-") + QString::fromLatin1(c.button + 6) +
                                (same ? u("") : u("-2")));
    }
}

void ProcessingWindowsTest::killedEngineDuringARunLosesNoBlock() {
    Program p;
    p.run(12);
    auto* eng = p.engineWindow();
    QVERIFY(clickAndWait(*eng, "ButtonStart"));
    child<QCheckBox>(*eng, "CheckBoxDirectDisp")->setChecked(true);
    // The engine is made to hang inside the power spectrum.
    const std::vector<pid_t> engines = hangEngineInPowerSpectrum();
    QCOMPARE(engines.size(), size_t(1));

    // A recorder run whose blocks are fed by hand: exactly the blocks fed
    // must arrive, while the analysis is out.
    p.item("menuStartMovanta")->trigger();
    p.bridge.stopTimer(acquisition::TimerId::TimerOscil);
    p.blocks(5);
    click(*eng, "ButtonPSD");
    QVERIFY(eng->busy());
    QVERIFY(!child<QPushButton>(*eng, "ButtonPSD")->isEnabled());
    QVERIFY(!child<QPushButton>(*eng, "ButtonStart")->isEnabled());
    for (int i = 0; i < 20; ++i) {
        p.blocks(1);
        QTest::qWait(20);
    }
    QVERIFY(eng->busy());  // the engine still hangs: intake went on beside it
    QCOMPARE(::kill(engines[0], SIGKILL), 0);
    p.blocks(5);
    QVERIFY(QTest::qWaitFor([&] { return !eng->busy(); }, 60000));
    p.blocks(5);
    QCOMPARE(p.controller->processedBlocks(), 35);
    QCOMPARE(p.controller->totalBlocks(), int64_t(35));  // the sequence has no gap
    p.item("menuStartMovanta")->trigger();
    QCOMPARE(status(*eng), u("错误: 计算功率谱失败!"));
    QVERIFY(!eng->started());
    QCOMPARE(child<QPushButton>(*eng, "ButtonStart")->text(), u("启动MATLAB"));
    QVERIFY(!child<QPushButton>(*eng, "ButtonPSD")->isEnabled());
    QVERIFY(QTest::qWaitFor([] { return engineChildren().empty(); }, 5000));

    // The next start is a fresh engine that works.
    QVERIFY(clickAndWait(*eng, "ButtonStart"));
    QCOMPARE(status(*eng), u("MATLAB已启动,请先送AD结果给MATLAB."));
    QVERIFY(clickAndWait(*eng, "ButtonPSD"));
    QCOMPARE(status(*eng), u("功率谱图形已显示!"));
    QVERIFY(std::abs(peakFrequency(p.spectrum()->result()) - 50.0) < 5.0);
    QCOMPARE(engineChildren().size(), size_t(1));
}

// The same on the loopback card, which delivers its blocks in real time
// into a ring of a few blocks and loses the oldest when the program does not
// take them: the sequence numbers of the run show no gap.
void ProcessingWindowsTest::killedEngineDuringACardRunLosesNoBlock() {
    Program p({std::filesystem::path(LOOPBACK_DIR)});
    QVERIFY(p.driver.bound());
    p.item("menuStartMovanta")->trigger();
    QVERIFY(QTest::qWaitFor([&] { return p.controller->processedBlocks() >= 3; }, 10000));
    p.item("menuStartMovanta")->trigger();
    auto* eng = p.engineWindow();
    QVERIFY(clickAndWait(*eng, "ButtonStart"));
    child<QCheckBox>(*eng, "CheckBoxDirectDisp")->setChecked(true);
    const std::vector<pid_t> engines = hangEngineInPowerSpectrum();
    QCOMPARE(engines.size(), size_t(1));

    p.item("menuStartMovanta")->trigger();
    // The view shows the new run's ring from its next display tick on.
    QVERIFY(QTest::qWaitFor(
        [&] { return p.controller->processedBlocks() >= 2 && p.form->viewModel() && p.form->viewModel()->valid(); },
        10000));
    click(*eng, "ButtonPSD");
    QVERIFY2(eng->busy(), qPrintable(status(*eng)));
    // More blocks than the card's ring holds arrive while the engine hangs.
    const int32_t before = p.controller->processedBlocks();
    const int ring = p.state->configuration().card.NumBuf;
    QVERIFY(QTest::qWaitFor([&] { return p.controller->processedBlocks() >= before + 2 * ring; }, 60000));
    QVERIFY(eng->busy());
    QCOMPARE(::kill(engines[0], SIGKILL), 0);
    QVERIFY(QTest::qWaitFor([&] { return !eng->busy(); }, 60000));
    QTest::qWait(200);
    p.item("menuStartMovanta")->trigger();
    QCOMPARE(status(*eng), u("错误: 计算功率谱失败!"));
    QVERIFY(p.controller->processedBlocks() >= before + 2 * ring);
    QCOMPARE(p.controller->totalBlocks(), int64_t(p.controller->processedBlocks()));
}

void ProcessingWindowsTest::channelsFollowTheOscilloscopeTraces() {
    Program p;
    config::OscilSettings& o = p.state->configuration().oscil;
    o.trace[0].chn = 2, o.trace[0].use = 1;
    o.trace[1].chn = 3, o.trace[1].use = 1;
    p.item("menuStartOscil")->trigger();
    QVERIFY(p.controller->runState() == acquisition::RunState::Oscilloscope);
    p.blocks(2);
    auto* eng = p.engineWindow();
    QCOMPARE(child<QLineEdit>(*eng, "EditChn1")->text(), u("2"));
    QCOMPARE(child<QLineEdit>(*eng, "EditChn2")->text(), u("3"));
    eng->hide();
    // Only the second trace on: it becomes the processing channel.
    o.trace[0].use = 0;
    eng->show();
    QCOMPARE(child<QLineEdit>(*eng, "EditChn1")->text(), u("3"));
    QCOMPARE(child<QLineEdit>(*eng, "EditChn2")->text(), u("3"));
    p.item("menuStartOscil")->trigger();
    QVERIFY(p.controller->runState() == acquisition::RunState::Idle);
    // Without the oscilloscope the entries stay as typed.
    eng->hide();
    setChannel(*eng, "EditChn1", 1);
    eng->show();
    QCOMPARE(child<QLineEdit>(*eng, "EditChn1")->text(), u("1"));
}

void ProcessingWindowsTest::spectrumPagesMenusAndCopy() {
    Program p;
    p.run(12);
    p.item("menuMatlabLib")->trigger();
    auto* lib = p.form->findChild<extprocui::TFormMatLib*>("FormMatLib");
    QVERIFY(lib);
    QVERIFY(clickAndWait(*lib, "ButtonPSD"));
    auto* s = p.spectrum();
    QVERIFY(s->resultPresent() && s->isVisible());

    // Copy: a bitmap and an SVG picture of the graph.
    QApplication::clipboard()->clear();
    child<QAction>(*s, "menuCopyGraph")->trigger();
    const QMimeData* copied = QApplication::clipboard()->mimeData();
    QVERIFY(copied && copied->hasImage());
    QVERIFY(copied->data(QStringLiteral("image/svg+xml")).contains("<svg"));

    // A click on the graph panel outside the paint box turns to the numbers.
    auto* graph = child<QWidget>(*s, "Panel1");
    auto* numbers = child<QWidget>(*s, "Panel2");
    QTest::mouseClick(graph, Qt::LeftButton, {}, QPoint(graph->width() - 2, graph->height() - 2));
    QVERIFY(!child<QAction>(*s, "menuPic")->isChecked());
    QVERIFY(numbers->isVisible() && !graph->isVisible());
    QTest::qWait(50);  // the page takes its size, and its grid the layout that fits
    s->onTimer();
    auto* grid = child<QTableWidget>(*s, "StringGrid1");
    QCOMPARE(grid->columnCount(), 2 + s->gridColumns());
    QCOMPARE(grid->rowCount(), 3 * s->gridBlocks());
    QCOMPARE(grid->item(0, 1)->text(), u("点"));
    QCOMPARE(grid->item(1, 0)->text(), u("功率谱"));
    QCOMPARE(grid->item(0, 2)->text(), u("0"));
    QVERIFY(grid->item(2, 1)->text().endsWith(u("(dB)")));
    keepShot(*s, u("FormSpectrum-numbers"));

    // The number page's menu: blocks and columns within their bounds.
    const int blocks = s->gridBlocks(), columns = s->gridColumns();
    child<QAction>(*s, "menuAddRow2")->trigger();
    child<QAction>(*s, "menuAddColumn1")->trigger();
    QCOMPARE(s->gridBlocks(), blocks + 2);
    QCOMPARE(s->gridColumns(), extproc::stepNumberPage(columns, 1, extproc::kMinColumns, extproc::kMaxColumns));
    for (int i = 0; i < 15; ++i) child<QAction>(*s, "menuAddRow2")->trigger();
    QCOMPARE(s->gridBlocks(), 20);
    QCOMPARE(grid->rowCount(), 60);
    s->onTimer();
    // Block b starts at point b × columns.
    QCOMPARE(grid->item(3, 2)->text(), QString::number(s->gridColumns()));
    QCOMPARE(grid->item(5, 2)->text().isEmpty(), false);

    // A click on the number panel outside the grid turns back to the graph.
    QTest::mouseClick(numbers, Qt::LeftButton, {}, QPoint(numbers->width() - 2, numbers->height() - 2));
    QVERIFY(child<QAction>(*s, "menuPic")->isChecked());
    QVERIFY(graph->isVisible() && !numbers->isVisible());
    click(*lib, "ButtonExit");
}

// "独立图形" off: the engine draws the power spectrum in a figure of its own.
// Needs a display (run under xvfb-run); the engine's plots need its default
// font (fonts-freefont-otf).
void ProcessingWindowsTest::engineDrawsItsOwnFigure() {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) QSKIP("no display for the engine's figure");
    Program p;
    p.run(12);
    auto* eng = p.engineWindow();
    QVERIFY(clickAndWait(*eng, "ButtonStart"));
    QVERIFY(!child<QCheckBox>(*eng, "CheckBoxDirectDisp")->isChecked());
    QVERIFY(clickAndWait(*eng, "ButtonPSD"));
    QCOMPARE(status(*eng), u("提示:正在计算 Chn0 的功率谱..."));
    // The engine holds a figure with the curve in it.
    void* bridge = dlopen(ENGINE_DIR "/EngMovanta.so", RTLD_NOW | RTLD_NOLOAD);
    QVERIFY(bridge);
    auto sendCmd = reinterpret_cast<MovantaSendCmdFn>(dlsym(bridge, "SendCmd"));
    auto size = reinterpret_cast<MovantaGetMatlabVarSizeFn>(dlsym(bridge, "GetMatlabVarSize"));
    auto read = reinterpret_cast<MovantaGetMatlabDoubleVarFn>(dlsym(bridge, "GetMatlabDoubleVar"));
    QVERIFY(sendCmd("drawn = [numel(findobj(0, 'type', 'figure')), numel(findobj(0, 'type', 'line'))];") == 1);
    double drawn[2] = {0, 0};
    QCOMPARE(size("drawn"), 2);
    QCOMPARE(read(drawn, "drawn"), 1);
    dlclose(bridge);
    QCOMPARE(drawn[0], 1.0);
    QVERIFY(drawn[1] >= 1);
    // And the figure is a window on the display.
    if (std::system("command -v xwininfo > /dev/null 2>&1") == 0)
        QVERIFY(QTest::qWaitFor([] { return std::system("xwininfo -root -tree | grep -q 'Figure 1'") == 0; }, 10000));
    if (const QString shots = qEnvironmentVariable("MOVANTA_SHOTS"); !shots.isEmpty())
        std::system(qPrintable(u("import -window root ") + shots + u("/EngineFigure.png 2> /dev/null")));
}

QTEST_MAIN(ProcessingWindowsTest)
#include "processing_windows_test.moc"
