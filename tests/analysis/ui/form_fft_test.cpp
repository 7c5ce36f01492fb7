// The spectrum window in the real main window: the power spectrum of the
// simulated source, opened through its menu command during a recorder run.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QtTest>

#include <cmath>

#include "../../app/recorder_program.h"
#include "analysis/ui/analysis_windows.h"
#include "analysis/ui/form_fft.h"

using namespace movanta;

class FormFftTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QApplication::setFont(app::TFormMain::appFont()); }
    void powerSpectrumOfTheSimulatedSourcePeaksAt50Hz();
};

void FormFftTest::powerSpectrumOfTheSimulatedSourcePeaksAt50Hz() {
    testing::RecorderProgram p;
    analysisui::registerAnalysisWindows(*p.form, p.form->commands());
    p.form->refreshCommandStates();
    p.form->resize(1000, 700);
    p.form->show();
    p.item("menuStartMovanta")->trigger();
    p.blocks(30);
    p.item("menuViewFFT")->trigger();
    auto* fft = p.form->findChild<analysisui::TFormFFT*>();
    QVERIFY(fft);
    QCOMPARE(fft->objectName(), QStringLiteral("FormFFT"));
    QCOMPARE(fft->windowTitle(), QStringLiteral("内置FFT谱分析面板"));
    QVERIFY(fft->isVisible());
    const auto& r = fft->result();
    QVERIFY(r.valid);
    QCOMPARE(r.type, analysis::FftResultType::Power);
    QVERIFY(!r.curves.empty());
    // The peak lies in the bin of 50 Hz.
    QVERIFY2(std::fabs(fft->peakX() - 50.0) <= r.xStep,
             qPrintable(QStringLiteral("peak %1 Hz, %2 Hz per bin").arg(fft->peakX()).arg(r.xStep)));
    // A typed length is normalised when the field is left.
    auto* length = fft->findChild<QLineEdit*>(QStringLiteral("EditFFTLength"));
    QVERIFY(length);
    length->setText(QStringLiteral("3000"));
    emit length->editingFinished();
    QCOMPARE(length->text(), QStringLiteral("2048"));
    QVERIFY(std::fabs(fft->peakX() - 50.0) <= fft->result().xStep);
    if (const QByteArray shots = qgetenv("MOVANTA_SHOTS"); !shots.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(shots));
        fft->grab().save(QString::fromLocal8Bit(shots) + "/TFormFFT.png");
        p.form->grab().save(QString::fromLocal8Bit(shots) + "/TFormMain_fft.png");
    }
    p.item("menuStartMovanta")->trigger();
}

QTEST_MAIN(FormFftTest)
#include "form_fft_test.moc"
