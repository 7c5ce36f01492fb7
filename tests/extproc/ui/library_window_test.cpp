// The standalone library's window with a slow library: its entries are the
// real SignalPrcs.so behind a stand-in that holds the call until the test
// lets it go. While the call is out the window's thread runs on (events,
// block intake, the view), the window's buttons are disabled, and the call
// reads the section as it was at the click even though intake rewrites the
// view's ring meanwhile. The result arrives after, as a fast call gives it.
// A window hidden or destroyed with a call out neither crashes nor brings
// the spectrum window back.
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "../../app/recorder_program.h"
#include "../../config/ui/dialog_input.h"
#include "base/dynlib.h"
#include "display/view_model.h"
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

// The stand-in's hold: the call enters, then waits for the test to let it
// go. A window that called on its own thread would wait here until the
// bound and show a failure, never a hang.
std::atomic<bool> g_hold{false}, g_entered{false};
MovantaSendADToMatlabArrayFn g_realPrepare = nullptr;

int32_t heldPrepare(const uint16_t* ring, int32_t c1, int32_t c2, int32_t blockFrames, int32_t ringFrames,
                    int32_t firstBlock, int32_t stride, int32_t channels, const float* offsets,
                    const float* coefficients, int32_t start, int32_t points, float rate, float zero,
                    float full) {
    g_entered = true;
    for (int i = 0; g_hold && i < 30000; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (g_hold) return 0;
    return g_realPrepare(ring, c1, c2, blockFrames, ringFrames, firstBlock, stride, channels, offsets,
                         coefficients, start, points, rate, zero, full);
}

struct Program : movanta::testing::RecorderProgram {
    Program() {
        library = std::make_shared<base::DynamicLibrary>();
        if (!library->load("SignalPrcs.so", {std::filesystem::path(SIGNAL_PRCS_DIR)})) qFatal("no SignalPrcs.so");
        g_realPrepare = library->function<MovantaSendADToMatlabArrayFn>("SendADToMatlabArray");
        extprocui::LibraryEntries e;
        e.library = library;
        e.SendADToMatlabArray = heldPrepare;
        e.SaveAD = library->function<MovantaSaveADFn>("SaveAD");
        e.CalcPSD = library->function<MovantaCalcOneFn>("CalcPSD");
        spectrum = new extprocui::TFormSpectrum(*form, form.get());
        window = new extprocui::TFormMatLib(*form, e, spectrum, form.get());
        // A stopped run's ring on screen.
        item("menuStartMovanta")->trigger();
        blocks(12);
        item("menuStartMovanta")->trigger();
        window->show();
        g_hold = false;
        g_entered = false;
    }
    std::shared_ptr<base::DynamicLibrary> library;
    extprocui::TFormSpectrum* spectrum = nullptr;
    QPointer<extprocui::TFormMatLib> window;
};

// The words of the view's ring as they are now.
std::vector<uint16_t> ringNow(Program& p) {
    const std::span<const uint16_t> w = p.form->viewModel()->buffer().words;
    return {w.begin(), w.end()};
}

QString status(QWidget& w) {
    return child<QLabel>(w, "StatusBar1")->text();
}

// Starts a power spectrum whose library call is held, and waits until the
// call is out.
bool startHeld(Program& p) {
    g_entered = false;
    g_hold = true;
    click(*p.window, "ButtonPSD");
    return QTest::qWaitFor([] { return g_entered.load(); }, 10000);
}

}  // namespace

class LibraryWindowTest : public QObject {
    Q_OBJECT
private slots:
    void slowCallLeavesWindowAndIntakeRunning();
    void windowHiddenOrDestroyedWithACallOut();
};

void LibraryWindowTest::slowCallLeavesWindowAndIntakeRunning() {
    Program p;
    // A call that is not held (its result usually applied before the click
    // returns).
    click(*p.window, "ButtonPSD");
    QVERIFY(QTest::qWaitFor([&] { return !p.window->busy(); }, 30000));
    QCOMPARE(status(*p.window), u("功率谱图形已显示!"));
    QVERIFY(p.spectrum->resultPresent());
    const extprocui::SpectrumResult fast = p.spectrum->result();
    const std::vector<uint16_t> atClick = ringNow(p);

    QVERIFY(startHeld(p));
    QVERIFY(p.window->busy());
    QCOMPARE(status(*p.window), u("提示:正在计算 Chn0 的功率谱..."));
    for (const char* b : {"ButtonPSD", "ButtonCPSD", "ButtonCohere", "ButtonTransfer", "ButtonAutoCorr", "ButtonCorr",
                          "ButtonSaveAD"})
        QVERIFY2(!child<QPushButton>(*p.window, b)->isEnabled(), b);
    QVERIFY(child<QPushButton>(*p.window, "ButtonExit")->isEnabled());
    QCOMPARE(p.window->cursor().shape(), Qt::BusyCursor);
    keepShot(*p.window, u("FormMatLib-busy"));
    // A click while busy starts nothing.
    click(*p.window, "ButtonPSD");
    // The window's thread runs on: timers fire, a new run takes its blocks
    // and the view follows the ring.
    bool fired = false;
    QTimer::singleShot(0, p.window, [&] { fired = true; });
    QVERIFY(QTest::qWaitFor([&] { return fired; }, 5000));
    p.item("menuStartMovanta")->trigger();
    p.blocks(7);
    QCOMPARE(p.controller->processedBlocks(), 7);
    QVERIFY(p.window->busy());
    QVERIFY(ringNow(p) != atClick);
    // A channel typed meanwhile is for the next analysis.
    auto* chn1 = child<QLineEdit>(*p.window, "EditChn1");
    chn1->setText(QStringLiteral("1"));
    chn1->setModified(true);
    emit chn1->editingFinished();

    g_hold = false;
    QVERIFY(QTest::qWaitFor([&] { return !p.window->busy(); }, 30000));
    p.item("menuStartMovanta")->trigger();
    QCOMPARE(status(*p.window), u("功率谱图形已显示!"));
    // The section as it was at the click, not the ring intake wrote since.
    QVERIFY(p.spectrum->resultPresent());
    QCOMPARE(p.spectrum->result().y, fast.y);
    QCOMPARE(p.spectrum->result().x, fast.x);
    QCOMPARE(p.spectrum->result().title, fast.title);
    QVERIFY(child<QPushButton>(*p.window, "ButtonPSD")->isEnabled());
    QVERIFY(child<QPushButton>(*p.window, "ButtonSaveAD")->isEnabled());
    QCOMPARE(p.window->cursor().shape(), Qt::ArrowCursor);
}

void LibraryWindowTest::windowHiddenOrDestroyedWithACallOut() {
    Program p;
    // Hidden: the call returns into a hidden window, which does not show its
    // result (the spectrum window went with it).
    QVERIFY(startHeld(p));
    click(*p.window, "ButtonExit");
    QVERIFY(!p.window->isVisible());
    g_hold = false;
    QVERIFY(QTest::qWaitFor([&] { return !p.window->busy(); }, 30000));
    QVERIFY(!p.spectrum->isVisible());
    QVERIFY(!p.spectrum->resultPresent());

    // Destroyed: the window waits for the call, whose outcome then goes
    // nowhere.
    p.window->show();
    QVERIFY(startHeld(p));
    std::thread letGo([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        g_hold = false;
    });
    delete p.window.data();
    letGo.join();
    QVERIFY(p.window.isNull());
    QTest::qWait(10);  // any outcome still queued would arrive now
    QVERIFY(!p.spectrum->resultPresent());
}

QTEST_MAIN(LibraryWindowTest)
#include "library_window_test.moc"
