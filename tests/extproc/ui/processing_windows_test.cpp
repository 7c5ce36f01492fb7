// The processing windows in the real main window: after a recorder run on
// the simulated source (50 Hz), the numeric engine's window starts the
// engine, sends the ring and shows the power spectrum, whose peak lies at
// 50 Hz; the standalone library's window computes the same from the same
// ring. Skipped where octave-cli is not installed.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "../../app/recorder_program.h"
#include "../../config/ui/dialog_input.h"
#include "app/form_main.h"
#include "extproc/ui/extproc_windows.h"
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

}  // namespace

class ProcessingWindowsTest : public QObject {
    Q_OBJECT
private slots:
    void powerSpectrumOfTheSimulatedSource();
};

void ProcessingWindowsTest::powerSpectrumOfTheSimulatedSource() {
    if (std::system("command -v octave-cli > /dev/null 2>&1") != 0)
        QSKIP("octave-cli is not installed");
    movanta::testing::RecorderProgram p;
    extprocui::registerExtprocWindows(*p.form, p.form->commands(),
                                      {std::filesystem::path(ENGINE_DIR)}, true);
    p.form->refreshCommandStates();
    p.item("menuStartMovanta")->trigger();
    p.blocks(12);
    p.item("menuStartMovanta")->trigger();

    QVERIFY(p.item("menuMatlabEngine")->isEnabled());
    p.item("menuMatlabEngine")->trigger();
    auto* eng = p.form->findChild<QWidget*>("FormMatEng");
    QVERIFY(eng && eng->isVisible());
    click(*eng, "ButtonStart");
    click(*eng, "ButtonSend");
    // Results shown in the spectrum window, not drawn by the engine.
    child<QCheckBox>(*eng, "CheckBoxDirectDisp")->setChecked(true);
    click(*eng, "ButtonPSD");
    QCOMPARE(child<QLabel>(*eng, "StatusBar1")->text(), u("功率谱图形已显示!"));
    auto* spectrum = p.form->findChild<extprocui::TFormSpectrum*>("FormSpectrum");
    QVERIFY(spectrum && spectrum->resultPresent());
    const double engine = peakFrequency(spectrum->result());
    QVERIFY2(std::abs(engine - 50.0) < 5.0, qPrintable(QString::number(engine)));
    keepShot(*eng, u("FormMatEng"));
    keepShot(*spectrum, u("FormSpectrum"));
    click(*eng, "ButtonExit");

    // The standalone library on the same ring.
    QVERIFY(p.item("menuMatlabLib")->isEnabled());
    p.item("menuMatlabLib")->trigger();
    auto* lib = p.form->findChild<QWidget*>("FormMatLib");
    QVERIFY(lib && lib->isVisible());
    click(*lib, "ButtonPSD");
    QVERIFY(spectrum->resultPresent());
    QVERIFY2(std::abs(peakFrequency(spectrum->result()) - engine) < 1e-6,
             qPrintable(QString::number(peakFrequency(spectrum->result()))));
    keepShot(*lib, u("FormMatLib"));
    click(*lib, "ButtonExit");
}

QTEST_MAIN(ProcessingWindowsTest)
#include "processing_windows_test.moc"
