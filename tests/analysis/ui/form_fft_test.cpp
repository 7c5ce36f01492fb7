// The spectrum window in the real main window on the simulated source: the
// power spectrum's peak, recomputation during a recorder run, the zooms,
// the readout line, the number page, the clipboard and the stored settings.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

#include <cmath>
#include <functional>

#include "../../app/recorder_program.h"
#include "../../config/ui/dialog_input.h"
#include "analysis/ui/analysis_windows.h"
#include "analysis/ui/form_fft.h"
#include "display/ui/waveform_view.h"

using namespace movanta;

namespace {

struct Program : testing::RecorderProgram {
    explicit Program(const std::string& settings = {},
                     const std::function<void(config::Configuration&)>& adjust = {})
        : RecorderProgram(settings, adjust, {}, [](app::TFormMain& f) {
              analysisui::registerAnalysisWindows(f, f.commands());
          }) {
        fft = form->findChild<analysisui::TFormFFT*>();
        // As the program wires it: the window follows the main view's pictures.
        if (fft)
            QObject::connect(form->waveformView(), &display::WaveformView::refreshed, fft,
                             &analysisui::TFormFFT::mainViewDrawn);
        form->resize(1000, 700);
        form->show();
    }
    template <typename T>
    T* field(const char* name) const {
        return fft->findChild<T*>(QString::fromUtf8(name));
    }
    int32_t stored(const char* name) const {
        return base::SettingsKey(state->store(), "RawFFT").readInt(name, -12345);
    }
    analysisui::TFormFFT* fft = nullptr;
};

QString u(const char* s) { return QString::fromUtf8(s); }

QStringList captions(const analysis::SpectrumResult& r) {
    QStringList out;
    for (const auto& c : r.curves) out << QString::fromUtf8(c.caption.data(), static_cast<qsizetype>(c.caption.size()));
    return out;
}

/// Types into a box and ends the edit with Enter.
void enter(QLineEdit* edit, const QString& text) {
    edit->setText(text);
    QTest::keyClick(edit, Qt::Key_Return);
}

}  // namespace

class FormFftTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QApplication::setFont(app::TFormMain::appFont()); }
    void powerSpectrumOfTheSimulatedSourcePeaksAt50Hz();
    void recomputesPerPictureOnlyWhenAskedDuringARun();
    void zoomsReadoutNumberPageAndClipboard();
    void directCorrelationsGoInStepsAndAreDroppedByTheNextComputation();
    void settingsAreReadAtCreationAndWrittenBack();
    void oscilloscopeRunTakesTheTracesChannels();
    void everyResultOnBothBackgrounds();
};

void FormFftTest::powerSpectrumOfTheSimulatedSourcePeaksAt50Hz() {
    Program p;
    QVERIFY(p.fft);
    QVERIFY(!p.fft->isVisible());  // made hidden with the main window
    p.item("menuStartMovanta")->trigger();
    p.blocks(30);
    p.item("menuViewFFT")->trigger();
    QCOMPARE(p.fft->objectName(), QStringLiteral("FormFFT"));
    QCOMPARE(p.fft->windowTitle(), QStringLiteral("内置FFT谱分析面板"));
    QVERIFY(p.fft->isVisible());
    p.fft->paintNow();
    const auto& r = p.fft->result();
    QVERIFY(r.valid);
    QCOMPARE(r.type, analysis::FftResultType::Power);
    QVERIFY(!r.curves.empty());
    // The peak is the bin nearest to 50 Hz at the default length.
    QVERIFY2(std::fabs(p.fft->peakX() - 50.0) <= r.xStep / 2,
             qPrintable(QStringLiteral("peak %1 Hz, %2 Hz per bin").arg(p.fft->peakX()).arg(r.xStep)));
    QVERIFY(p.field<QLabel>("LabelReadout")->text().startsWith(QStringLiteral("峰值频率: ")));
    testing::keepShot(*p.fft, QStringLiteral("TFormFFT"));
    // A typed length is normalised when the field is left, and computed at.
    auto* length = p.field<QLineEdit>("EditFFTLength");
    length->setText(QStringLiteral("3000"));
    emit length->editingFinished();
    QCOMPARE(length->text(), QStringLiteral("2048"));
    QCOMPARE(p.fft->result().points, 1025);
    QVERIFY(std::fabs(p.fft->peakX() - 50.0) <= p.fft->result().xStep / 2);
    // In dB, every curve on a common axis and then on axes of their own.
    p.field<QCheckBox>("CheckBoxLogAxial")->setChecked(true);
    p.field<QCheckBox>("CheckBoxMultiAxial")->setChecked(true);
    p.fft->paintNow();
    testing::keepShot(*p.fft, QStringLiteral("TFormFFT_dB_axes"));
    p.item("menuStartMovanta")->trigger();
}

void FormFftTest::recomputesPerPictureOnlyWhenAskedDuringARun() {
    Program p;
    p.item("menuViewFFT")->trigger();
    const int shown = p.fft->computations();
    p.item("menuStartMovanta")->trigger();
    p.blocks(3);
    // The first picture of the run computes; without the option the rest do not.
    const int atStart = p.fft->computations();
    QCOMPARE(atStart, shown + 1);
    p.blocks(10);
    QCOMPARE(p.fft->computations(), atStart);
    p.field<QCheckBox>("CheckBoxRealtimeSpectrum")->setChecked(true);
    QCOMPARE(p.stored("RealtimeSpectrum"), 1);
    p.blocks(10);
    // Each picture's step takes at most a tenth of a block period; the
    // window's own timer carries an unfinished computation on.
    QTRY_VERIFY(p.fft->computations() > atStart);
    p.item("menuStartMovanta")->trigger();
    // Idle: pictures no longer recompute.
    const int stopped = p.fft->computations();
    p.form->waveformView()->refreshed();
    QCOMPARE(p.fft->computations(), stopped);
}

void FormFftTest::zoomsReadoutNumberPageAndClipboard() {
    Program p;
    p.item("menuStartMovanta")->trigger();
    p.blocks(30);
    p.item("menuStartMovanta")->trigger();
    p.item("menuViewFFT")->trigger();
    p.fft->paintNow();
    const auto& r = p.fft->result();
    QVERIFY(r.valid);
    auto* scroll = p.field<QScrollBar>("ScrollBarX");
    QVERIFY(!scroll->isEnabled());
    // X magnification 4: a quarter of the points, the rest behind the scroll bar.
    p.field<QSpinBox>("SpinEditXZoom")->setValue(4);
    QVERIFY(scroll->isEnabled());
    QCOMPARE(scroll->maximum(), r.points - r.points / 4);
    p.field<QSpinBox>("SpinEditYZoom")->setValue(10);
    testing::keepShot(*p.fft, QStringLiteral("TFormFFT_zoomed"));
    // A fixed point count instead.
    p.field<QCheckBox>("CheckBoxXPoint")->setChecked(true);
    p.field<QSpinBox>("SpinEditXPoint")->setValue(40);
    QCOMPARE(scroll->maximum(), r.points - 40);
    // The readout line starts at the peak; a click moves it.
    analysisui::FftPlot* plot = p.fft->plot();
    QCOMPARE(plot->cursorPoint(), analysis::peakPoint(r));
    QTest::mouseClick(plot, Qt::LeftButton, {}, QPoint(plot->width() - 20, plot->height() / 2));
    QVERIFY(plot->cursorPoint() > analysis::peakPoint(r));
    p.field<QCheckBox>("CheckBoxInstTransparent")->setChecked(false);
    p.field<QCheckBox>("CheckBoxWhiteBG")->setChecked(false);
    testing::keepShot(*p.fft, QStringLiteral("TFormFFT_points_black"));
    // The number page lists every point.
    auto* pages = p.field<QTabWidget>("PageControlFFT");
    pages->setCurrentIndex(1);
    p.fft->paintNow();
    auto* table = p.field<QTableView>("GridFFT");
    QCOMPARE(table->model()->rowCount(), r.points);
    QCOMPARE(table->model()->columnCount(), 1 + static_cast<int>(r.curves.size()));
    QCOMPARE(table->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("频率(Hz)"));
    testing::keepShot(*p.fft, QStringLiteral("TFormFFT_numbers"));
    // The clipboard: the numbers as a text table, the picture as a bitmap.
    p.fft->copyToClipboard(true);
    const QString numbers = QApplication::clipboard()->text();
    QVERIFY(numbers.startsWith(QStringLiteral("频率(Hz)\t")));
    QCOMPARE(numbers.count(QStringLiteral("\r\n")), r.points + 1);
    pages->setCurrentIndex(0);
    p.fft->copyToClipboard(false);
    const QImage picture = QApplication::clipboard()->image();
    QVERIFY(!picture.isNull());
    QCOMPARE(picture.size(), plot->picture().size());
}

void FormFftTest::directCorrelationsGoInStepsAndAreDroppedByTheNextComputation() {
    Program p;
    p.item("menuStartMovanta")->trigger();
    p.blocks(30);
    p.item("menuStartMovanta")->trigger();
    p.item("menuViewFFT")->trigger();
    auto* type = p.field<QComboBox>("ComboBoxResultType");
    // The direct sums go in steps through the window's timer (the engine's
    // tests show the steps add up to the sums at once).
    type->setCurrentIndex(static_cast<int>(analysis::FftResultType::DirectAutoCorrelation));
    QTRY_COMPARE(p.fft->result().type, analysis::FftResultType::DirectAutoCorrelation);
    QVERIFY(p.fft->result().valid);
    QCOMPARE(p.fft->result().points, 513);
    QCOMPARE(p.fft->result().curves[0].values[0], 1.0);
    // Begun again, and dropped by a change: the power spectrum computed at
    // once stays.
    type->setCurrentIndex(static_cast<int>(analysis::FftResultType::DirectCrossCorrelation));
    type->setCurrentIndex(static_cast<int>(analysis::FftResultType::Power));
    QCOMPARE(p.fft->result().type, analysis::FftResultType::Power);
    QTest::qWait(300);
    QCOMPARE(p.fft->result().type, analysis::FftResultType::Power);
}

void FormFftTest::settingsAreReadAtCreationAndWrittenBack() {
    const std::string stored = R"([RawFFT]
"FFTLength"=dword:00000bb8
"FFTWindowType"=dword:00000001
"FFTResultType"=dword:00000009
"LogAxial"=dword:00000001
"XZoomRawFFT"=dword:00001388
"XPointRawFFT"=dword:00000005
"BandN"=dword:0000000b
"WhiteBG"=dword:00000000
)";
    {
        Program p(stored);
        QCOMPARE(p.field<QLineEdit>("EditFFTLength")->text(), QStringLiteral("2048"));
        QCOMPARE(p.field<QComboBox>("ComboBoxWindowType")->currentText(), QStringLiteral("Hamming窗"));
        QCOMPARE(p.field<QComboBox>("ComboBoxResultType")->currentText(), QStringLiteral("1/N倍频谱"));
        QVERIFY(p.field<QCheckBox>("CheckBoxLogAxial")->isChecked());
        QVERIFY(!p.field<QCheckBox>("CheckBoxWhiteBG")->isChecked());
        QCOMPARE(p.field<QSpinBox>("SpinEditXZoom")->value(), 1000);
        QCOMPARE(p.field<QSpinBox>("SpinEditXPoint")->value(), 20);
        QCOMPARE(p.field<QLineEdit>("EditBandN")->text(), QStringLiteral("10"));
        p.field<QCheckBox>("CheckBoxTopmost")->setChecked(true);
        p.field<QCheckBox>("CheckBoxXGrid")->setChecked(false);
        // The program writes its settings file on exit.
        QVERIFY(p.state->store().save());
        base::SettingsStore file(p.dir.path() / "root", "\\SOFTWARE\\Movanta");
        QVERIFY(file.load());
        const base::SettingsKey key = file.key("RawFFT");
        for (const char* name : {"idTopmost", "FFTLength", "FFTWindowType", "FFTResultType", "MultiAxial",
                                 "DataOverlap", "LogAxial", "RealtimeSpectrum", "XGridOn", "YGridOn",
                                 "InstValueOn", "InstTransparentOn", "WhiteBG", "XZoomRawFFT", "YZoomRawFFT",
                                 "XPointRawFFT", "idXPointRawFFT", "BandN"})
            QVERIFY2(key.has(name), name);
        analysis::RawFftSettings want;
        want.idTopmost = 1;
        want.FFTLength = 2048;
        want.FFTWindowType = 1;
        want.FFTResultType = 9;
        want.LogAxial = 1;
        want.XGridOn = 0;
        want.WhiteBG = 0;
        want.XZoomRawFFT = 1000;
        want.XPointRawFFT = 20;
        want.BandN = 10;
        QVERIFY(analysis::readRawFft(key) == want);
    }
}

void FormFftTest::oscilloscopeRunTakesTheTracesChannels() {
    // Channels 1 and 2 trade places in the channel order: the oscilloscope
    // reads trace channel n at word n and describes it by the channel the
    // order lists at n.
    // Blocks of 2000 frames, the whole block on screen: ten cycles of the
    // simulated source's 50 Hz.
    Program p("[ADCard]\n\"NumSamp\"=dword:000007d0\n", [](config::Configuration& c) {
        const char* names[] = {"甲相电压", "乙相电压", "丙相电压", "零序电流"};
        for (int i = 0; i < 4; ++i) c.channels.analog[i].ChnName = names[i];
        std::swap(c.channels.channelOrder[1], c.channels.channelOrder[2]);
    });
    p.item("menuStartOscil")->trigger();
    p.item("menuXZoom1")->trigger();
    p.blocks(3);
    auto* chn1 = p.form->findChild<QLineEdit*>("EditChn1");
    auto* chn2 = p.form->findChild<QLineEdit*>("EditChn2");
    QVERIFY(chn1 && chn2);
    // Trace 1 on channel 2 (a sine), trace 2 on channel 0: trace order, not
    // channel order.
    enter(chn1, u("2"));
    enter(chn2, u("0"));
    p.blocks(1);
    p.item("menuViewFFT")->trigger();
    p.fft->paintNow();
    QCOMPARE(captions(p.fft->result()), QStringList({u("乙相电压:功率谱"), u("甲相电压:功率谱")}));
    QVERIFY2(std::fabs(p.fft->peakX() - 50.0) <= p.fft->result().xStep / 2,
             qPrintable(QStringLiteral("peak %1 Hz").arg(p.fft->peakX())));
    auto* result = p.field<QComboBox>("ComboBoxResultType");
    result->setCurrentIndex(static_cast<int>(analysis::FftResultType::Transfer));
    QCOMPARE(captions(p.fft->result()), QStringList({u("乙相电压-甲相电压:传递函数")}));
    // Both traces on one channel: the pair is that channel with itself, its
    // coherence 1 at every bin with power in it.
    enter(chn2, u("2"));
    result->setCurrentIndex(static_cast<int>(analysis::FftResultType::Coherence));
    const auto& r = p.fft->result();
    QCOMPARE(captions(r), QStringList({u("乙相电压-乙相电压:相干")}));
    for (const double v : r.curves[0].values) QVERIFY2(std::fabs(v - 1.0) < 1e-6, qPrintable(QString::number(v)));
    p.fft->paintNow();
    testing::keepShot(*p.fft, QStringLiteral("TFormFFT_oscil_coherence"));
    // Trace 2 out of use: trace 1's channel alone.
    p.form->findChild<QCheckBox*>("CheckBoxUseChn2")->click();
    result->setCurrentIndex(static_cast<int>(analysis::FftResultType::Power));
    QCOMPARE(captions(p.fft->result()), QStringList({u("乙相电压:功率谱")}));
    p.item("menuStartOscil")->trigger();
}

void FormFftTest::everyResultOnBothBackgrounds() {
    Program p;
    p.item("menuScopeAll")->trigger();
    p.item("menuStartMovanta")->trigger();
    p.blocks(p.controller->buffers().geometry().ringBlocks + 1);  // the whole screen filled
    p.item("menuStartMovanta")->trigger();
    p.item("menuViewFFT")->trigger();
    p.fft->resize(900, 560);
    auto* result = p.field<QComboBox>("ComboBoxResultType");
    // Four analog channels: one curve each, two for power and phase, one per pair.
    const int curves[analysis::kFftResultTypes] = {4, 8, 2, 2, 2, 4, 2, 4, 2, 4, 4};
    for (int t = 0; t < analysis::kFftResultTypes; ++t) {
        result->setCurrentIndex(t);
        // The direct correlations arrive after their steps.
        QTRY_COMPARE(p.fft->result().type, static_cast<analysis::FftResultType>(t));
        for (const bool white : {true, false}) {
            p.field<QCheckBox>("CheckBoxWhiteBG")->setChecked(white);
            p.field<QCheckBox>("CheckBoxLogAxial")->setChecked(!white);
            p.fft->paintNow();
            const auto& r = p.fft->result();
            QVERIFY2(r.valid, qPrintable(result->currentText()));
            QCOMPARE(static_cast<int>(r.curves.size()), curves[t]);
            testing::keepShot(*p.fft, QStringLiteral("TFormFFT_r%1_%2").arg(t).arg(white ? "white" : "black_dB"));
        }
    }
}

QTEST_MAIN(FormFftTest)
#include "form_fft_test.moc"
