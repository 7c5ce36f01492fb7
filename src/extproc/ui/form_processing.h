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
class ProcessingWorker;

/// What an analysis hands to the engine or the library: a copy of the
/// section on screen with the channel tables, taken on the window's thread,
/// so that the worker thread never reads the live ring that block intake
/// writes. The copy is a ring of exactly the section's frames, starting at
/// its first frame (empty, with no points, when the section does not lie
/// inside the view's ring).
struct SectionCopy {
    std::vector<uint16_t> words;
    int32_t blockFrames = 0, stride = 0, channels = 0, points = 0;
    float rate = 0, zeroCode = 0, fullScaleCode = 0;
    bool raw = false;
    std::vector<std::string> names, units;
    std::vector<float> offsets, coefficients;
};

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
    /// Shows a result under the names of the channels it was computed for
    /// (the entries may have changed while the call was out).
    void present(extproc::Analysis a, const std::string& name1, const std::string& name2, std::vector<double> y,
                 std::vector<double> x);
    void showSpectrumItem(bool visible);
    /// While the oscilloscope runs, the channel entries take its traces'
    /// channels.
    void followOscilloscope();
    /// The section on screen, or false with the status "错误!无AD数据!".
    bool takeSection(SectionCopy& s);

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
    EngineEntries m_e;
    bool m_started = false, m_sent = false, m_busy = false;
    QPushButton *m_start = nullptr, *m_send = nullptr, *m_dispSpect = nullptr;
    std::vector<QPushButton*> m_analyses;
    QCheckBox *m_direct = nullptr, *m_orig = nullptr;
    std::unique_ptr<ProcessingWorker> m_worker;  // last: joined before the widgets go
};

struct LibraryEntries {
    /// Keeps the library loaded while a window or a call out holds its entries.
    std::shared_ptr<const base::DynamicLibrary> library;
    MovantaSendADToMatlabArrayFn SendADToMatlabArray = nullptr;
    MovantaSaveADFn SaveAD = nullptr;
    MovantaCalcOneFn CalcPSD = nullptr, CalcPBurg = nullptr, CalcAutoCorr = nullptr;
    MovantaCalcTwoFn CalcCPSD = nullptr, CalcCohere = nullptr, CalcTFE = nullptr, CalcCorr = nullptr;
};

/// The standalone library's window. Its calls run on its own worker
/// thread, one at a time (the library keeps one prepared array and one
/// result): a call that answers at once is applied at once; while a slower
/// one is out the buttons are disabled and the cursor busy, and block
/// intake goes on.
class TFormMatLib : public ProcessingPanel {
    Q_OBJECT
public:
    TFormMatLib(configui::WindowContext& ctx, LibraryEntries e, TFormSpectrum* spectrum, QWidget* parent = nullptr);
    ~TFormMatLib() override;

    void analyse(extproc::Analysis a);
    void ButtonSaveADClick();
    /// A library call is out.
    bool busy() const { return m_busy; }

private:
    void setBusy(bool on);
    LibraryEntries m_e;
    bool m_ready = false, m_busy = false, m_saveADOn = false;
    std::vector<QPushButton*> m_analyses;
    QPushButton* m_saveAD = nullptr;
    std::unique_ptr<ProcessingWorker> m_worker;  // last: joined before the widgets go
};

}  // namespace movanta::extprocui
