// The analysis commands in the real main window, end to end: a record file
// is loaded, synchronised, filtered and integrated through the menu items
// and dialogs, and what the view then shows is written as a record file the
// way a saved view is written. The samples read back from those files must
// match, word for word, the plain models applied to the original file's
// samples.
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <memory>

#include "../../app/recorder_program.h"
#include "../../config/ui/dialog_input.h"
#include "../analysis_reference.h"
#include "analysis/ui/analysis_windows.h"
#include "analysis/ui/form_digi_integrate.h"
#include "analysis/ui/form_filter.h"
#include "analysis_test_support.h"
#include "app/form_main.h"
#include "display/ui/waveform_view.h"
#include "recording/history.h"
#include "recording/record_file.h"

using namespace movanta;
using testing::child;

namespace {

QString u(const char* s) {
    return QString::fromUtf8(s);
}

constexpr int kFrames = 1000, kPerBlock = 100, kStride = 4;

/// The program as `main` puts it together, with the analysis commands:
/// 3 analog channels and 16 switch channels at 10 kHz.
struct MainWindow {
    MainWindow()
        : program({},
                  [](config::Configuration& c) {
                      c.channels.Analog_Num = 3;
                      c.channels.SW_Num = 16;
                      c.channels.applyOneChannelPerLine();
                      c.card.NumChn = kStride;
                      c.card.NumSamp = kPerBlock;
                      c.card.VZero = 2048.0f;
                      c.card.VMax = 4095.0f;
                  },
                  {},
                  [](app::TFormMain& f) { analysisui::registerAnalysisWindows(f, f.commands()); }),
          dir(program.dir),
          state(program.state),
          form(program.form) {}

    /// Writes what the view shows as a record file, with the configuration
    /// in force, and reads its samples back.
    std::vector<uint16_t> saveShownAndReadBack(const std::string& name) {
        const recording::HistoryRecord& r = *form->shownData().record();
        const std::string path = (dir.path() / name).string();
        const config::ConfigRecord image = config::packConfigRecord(state->configuration(), 1);
        const auto bytes = std::as_bytes(std::span(r.words));
        const std::span<const uint8_t> raw(reinterpret_cast<const uint8_t*>(bytes.data()),
                                           bytes.size());
        const int64_t blockBytes = int64_t{r.framesPerBlock} * r.frameWords * 2;
        const recording::DataPieces pieces =
            recording::blockPieces(raw, blockBytes, r.blocks, 0, r.blocks);
        recording::SaveRequest req;
        req.blocks = r.blocks;
        req.firstFrameTime = r.triggerTime;
        if (!recording::writeSavedRecord(path, image, {r.sampleRate, 1, 0}, req, pieces, "保存"))
            return {};
        recording::FileSource src(path);
        recording::LoadOutcome out = recording::loadHistoryRecord(src, true, 0, 0);
        if (!out.record) return {};
        savedConfig = config::summarizeConfigRecord(out.record->configRecord);
        return out.record->words;
    }

    template <typename T>
    void inDialog(const char* command, const std::function<void(T&)>& act) const {
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<T*>(QApplication::activeModalWidget());
            QVERIFY(d);
            QApplication::setActiveWindow(d);
            QVERIFY(QTest::qWaitForWindowActive(d));
            act(*d);
            if (d->isVisible()) d->reject();
        });
        form->item(command)->trigger();
    }

    testing::RecorderProgram program;
    const testing::TempDir& dir;
    const std::unique_ptr<acquisition::ProgramState>& state;
    const std::unique_ptr<app::TFormMain>& form;
    config::ConfigRecordSummary savedConfig;
};

/// A record's samples: three noisy sines and a toggling switch word.
uint16_t sample(int j, int k) {
    if (k == 3) return static_cast<uint16_t>(j % 3 ? 0x00F0 : 0x0F0F);
    const double v = 2048 + 1500 * std::sin(2 * 3.14159265358979 * 50 * j / 10000.0 + 2.1 * k) +
                     (j * 7919 + k) % 41;
    return static_cast<uint16_t>(std::lround(v));
}

std::vector<int64_t> column(const std::vector<uint16_t>& w, int stride, int k) {
    std::vector<int64_t> x;
    for (std::size_t j = k; j < w.size(); j += stride) x.push_back(w[j]);
    return x;
}

}  // namespace

class AnalysisMainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QApplication::setFont(app::TFormMain::appFont()); }
    void synchronisedFilteredAndIntegratedFilesMatchTheFormulas();
};

void AnalysisMainWindowTest::synchronisedFilteredAndIntegratedFilesMatchTheFormulas() {
    MainWindow w;
    testing::InputPrompts prompts;
    QVERIFY(w.form->item("menuSynchron")->isEnabled());
    QVERIFY(w.form->item("menuDigiFilter")->isEnabled());
    QVERIFY(w.form->item("menuDigiIntegrate")->isEnabled());

    // The record file, written and loaded as the history dialog loads it.
    recording::HistoryRecord made =
        testing::makeRecord(w.state->configuration(), kFrames, kPerBlock, 10000.0f, sample);
    const std::vector<uint16_t> original = made.words;
    w.form->showStoredRecord(std::move(made), recording::ShownSource::Fault, {});
    const std::vector<uint16_t> fileWords = w.saveShownAndReadBack("F20240101120000.DAT");
    QVERIFY(fileWords == original);
    recording::FileSource file((w.dir.path() / "F20240101120000.DAT").string());
    recording::LoadOutcome loaded = recording::loadHistoryRecord(file, true, 0, 0);
    QVERIFY(loaded.record);
    w.form->showStoredRecord(std::move(*loaded.record), recording::ShownSource::File,
                             (w.dir.path() / "F20240101120000.DAT").string());

    // Synchronised with the default delay, 100 µs / 4 words.
    prompts.texts.push_back(std::string("25.00"));
    w.form->item("menuSynchron")->trigger();
    QCOMPARE(prompts.inputs.size(), std::size_t{1});

    // The FIR low-pass, order 33, Hamming, 1 kHz, every channel, whole view.
    w.inDialog<analysisui::TFormFilter>("menuDigiFilter", [](analysisui::TFormFilter& d) {
        child<QRadioButton>(d, "RadioLowPass")->click();
        child<QRadioButton>(d, "RadioAllChn")->click();
        child<QRadioButton>(d, "RadioWholeView")->click();
        child<QTabWidget>(d, "PageControl1")->setCurrentIndex(1);
        child<QRadioButton>(d, "RadioFIR")->click();
        child<QRadioButton>(d, "RadioHamming")->click();
        testing::typeAndLeave(child<QLineEdit>(d, "EditLowPassOrder"), u("33"));
        testing::typeAndLeave(child<QLineEdit>(d, "EditLowPassFrq"), u("1000"));
        testing::click(d, "ButtonOK");
    });
    std::vector<uint16_t> expected = original;
    testing::referenceSynchronise(expected, kStride, kFrames, 3, 100, 25, 4095);
    const std::vector<float> taps = testing::referenceTaps(33, 1000.0, 10000.0, 3);
    for (int ch = 0; ch < 3; ++ch)
        testing::referenceFir(expected, kStride, kFrames, ch, taps, 0, kFrames - 1, 4095.0f);
    QVERIFY(w.saveShownAndReadBack("filtered.DAT") == expected);

    // Integration over the whole record: channel 0 copied, the integral of
    // channel 1 with its default divisor, the difference of channel 2 at lag 2.
    w.form->item("menuXZoom1")->trigger();
    int64_t divisor1 = 0, divisor2 = 0;
    w.inDialog<analysisui::TFormDigiIntegrate>("menuDigiIntegrate",
                                               [&](analysisui::TFormDigiIntegrate& d) {
                                                   auto* g = child<QTableWidget>(d, "GridDIDef");
                                                   testing::doubleClickCell(g, 4, 2);
                                                   testing::doubleClickCell(g, 5, 2);
                                                   testing::doubleClickCell(g, 8, 2);
                                                   testing::doubleClickCell(g, 10, 2);
                                                   testing::typeIntoCell(g, 10, 4, u("2"));
                                                   divisor1 = g->item(5, 3)->text().toLongLong();
                                                   divisor2 = g->item(10, 3)->text().toLongLong();
                                                   testing::click(d, "ButtonOK");
                                               });
    QCOMPARE(divisor1, testing::referenceDivisor(column(expected, kStride, 1), 2048, 4095, true));
    QCOMPARE(divisor2, testing::referenceDivisor(column(expected, kStride, 2), 2048, 4095, false));
    QVERIFY(w.form->windowTitle().endsWith(u("--数值积分差分分析数据")));
    QCOMPARE(w.form->item("menuSysParam")->text(), u("临时参数(&P)"));
    QVERIFY(w.form->item("menuRestoreConfig")->isVisible());
    QCOMPARE(w.state->configuration().cardName, std::string("DIComboChn"));
    QCOMPARE(w.form->waveformView()->viewModel().state().scope, display::ScopeMode::All);
    QCOMPARE(w.form->waveformView()->viewModel().state().displayWidth, kFrames);

    const std::vector<uint16_t> set = w.saveShownAndReadBack("analysis.DAT");
    QCOMPARE(w.savedConfig.cardName, std::string("DIComboChn"));
    QCOMPARE(w.savedConfig.analogNum, 3);
    QCOMPARE(w.savedConfig.numSamp, kPerBlock);
    const std::vector<uint16_t> i1 =
        testing::referenceIntegral(column(expected, kStride, 1), 2048, 4095, divisor1, true);
    const std::vector<uint16_t> d2 =
        testing::referenceDifference(column(expected, kStride, 2), 2048, 4095, divisor2, 2);
    QCOMPARE(set.size(), std::size_t{3 * kFrames});
    for (int j = 0; j < kFrames; ++j) {
        QCOMPARE(set[j * 3 + 0], expected[j * kStride + 0]);
        QCOMPARE(set[j * 3 + 1], i1[j]);
        QCOMPARE(set[j * 3 + 2], d2[j]);
    }

    // Restoring the machine's configuration drops the set.
    w.form->item("menuRestoreConfig")->trigger();
    QVERIFY(!w.form->showingRecord());
    QCOMPARE(w.state->configuration().channels.Analog_Num, 3);
    QVERIFY(w.state->configuration().cardName != "DIComboChn");
}

QTEST_MAIN(AnalysisMainWindowTest)
#include "analysis_main_window_test.moc"
