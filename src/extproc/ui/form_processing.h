// TFormMatEng and TFormMatLib: one or two channels of the shown section
// through an analysis, the result handed to the spectrum window.
#pragma once

#include <QPointer>
#include <memory>
#include <string>
#include <vector>

#include "base/dynlib.h"
#include "config/ui/form_dialog.h"
#include "extproc/analysis_commands.h"
#include "extproc/eng_movanta_abi.h"
#include "extproc/signal_prcs_abi.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace movanta::extprocui {

class TFormSpectrum;

/// The channel and FFT controls both windows share.
class ProcessingPanel : public configui::TFormDialog {
    Q_OBJECT
public:
    ProcessingPanel(configui::WindowContext& ctx, std::string formName, TFormSpectrum* spectrum, QWidget* parent);
    void setStatus(const std::string& text);
    std::string status() const;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    std::string channelName(int c) const;
    int channels() const;
    bool viewHasWave() const;
    void present(extproc::Analysis a, std::vector<double> y, std::vector<double> x);
    void showSpectrumItem(bool visible);
    /// While the oscilloscope runs, the channel entries take its traces'
    /// channels.
    void followOscilloscope();

    QLineEdit *m_chn1 = nullptr, *m_chn2 = nullptr, *m_fft = nullptr;
    QLabel* m_status = nullptr;
    int m_c1 = 0, m_c2 = 1;
    TFormSpectrum* m_spectrum;
    QWidget* m_controls = nullptr;

private:
    void channelEdited(int which);
};

struct EngineEntries {
    MovantaInitialEngineFn InitialEngine = nullptr;
    MovantaCloseEngineFn CloseEngine = nullptr;
    MovantaSendADToMatlabFn SendADToMatlab = nullptr;
    MovantaSendOrigADToMatlabFn SendOrigADToMatlab = nullptr;
    MovantaSendCmdFn SendCmd = nullptr;
    MovantaGetMatlabVarSizeFn GetMatlabVarSize = nullptr;
    MovantaGetMatlabDoubleVarFn GetMatlabDoubleVar = nullptr;
    MovantaGetMatlabComplexVarFn GetMatlabComplexVar = nullptr;
    bool complete() const {
        return InitialEngine && CloseEngine && SendADToMatlab && SendOrigADToMatlab && SendCmd &&
               GetMatlabVarSize && GetMatlabDoubleVar && GetMatlabComplexVar;
    }
};

class EngineWorker;

/// What a send hands to the engine: a copy of the section on screen with the
/// channel tables, so that the engine's thread never reads the live ring.
struct EngineSection {
    std::vector<uint16_t> words;
    int32_t blockFrames = 0, stride = 0, channels = 0, points = 0;
    float rate = 0, zeroCode = 0, fullScaleCode = 0;
    bool raw = false;
    std::vector<std::string> names, units;
    std::vector<float> offsets, coefficients;
};

/// The numeric engine's window. Every engine call runs on its worker
/// thread: the window's buttons are disabled and its cursor busy while a
/// call is out, and the outcome is applied when it comes back.
class TFormMatEng : public ProcessingPanel {
    Q_OBJECT
public:
    TFormMatEng(configui::WindowContext& ctx, EngineEntries e, TFormSpectrum* spectrum, QWidget* parent = nullptr);
    ~TFormMatEng() override;

    void ButtonStartClick();
    void ButtonSendClick();
    void analyse(extproc::Analysis a);
    bool started() const { return m_started; }
    /// An engine call is out.
    bool busy() const { return m_busy; }

private:
    void enableAnalyses(bool on);
    void setBusy(bool on);
    void markStopped();
    /// The section on screen, or false with the status "错误!无AD数据!".
    bool takeSection(EngineSection& s);
    EngineEntries m_e;
    bool m_started = false, m_sent = false, m_busy = false;
    QPushButton *m_start = nullptr, *m_send = nullptr, *m_dispSpect = nullptr;
    std::vector<QPushButton*> m_analyses;
    QCheckBox *m_direct = nullptr, *m_orig = nullptr;
    std::unique_ptr<EngineWorker> m_worker;  // last: joined before the widgets go
};

struct LibraryEntries {
    MovantaSendADToMatlabArrayFn SendADToMatlabArray = nullptr;
    MovantaSaveADFn SaveAD = nullptr;
    MovantaCalcOneFn CalcPSD = nullptr, CalcPBurg = nullptr, CalcAutoCorr = nullptr;
    MovantaCalcTwoFn CalcCPSD = nullptr, CalcCohere = nullptr, CalcTFE = nullptr, CalcCorr = nullptr;
};

class TFormMatLib : public ProcessingPanel {
    Q_OBJECT
public:
    TFormMatLib(configui::WindowContext& ctx, LibraryEntries e, TFormSpectrum* spectrum, QWidget* parent = nullptr);

    bool prepare();
    void analyse(extproc::Analysis a);
    void ButtonSaveADClick();

private:
    LibraryEntries m_e;
    bool m_ready = false;
    QPushButton* m_saveAD = nullptr;
};

}  // namespace movanta::extprocui
