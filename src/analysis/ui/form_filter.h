// The digital filter dialog "数字滤波面板": the filter type, channels and
// time span, the low-pass filter's cut-off, order, window and IIR
// coefficient, and the FIR response picture. "滤波" filters the shown record
// in place (off the user-interface thread, with progress) and keeps the
// dialog open; the settings live under `\FilterSetting`.
#pragma once

#include <vector>

#include "analysis/digital_filter.h"
#include "config/ui/form_dialog.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QTabWidget;

namespace movanta::configui {
class CommandRegistry;
}

namespace movanta::analysisui {

/// The FIR response picture: |H| over 0 … π, the cut-off marked.
class FilterResponseView : public QWidget {
    Q_OBJECT
public:
    explicit FilterResponseView(QWidget* parent = nullptr);
    void setResponse(std::vector<double> magnitudes, double cutoffFraction);
    const std::vector<double>& magnitudes() const { return m_mag; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::vector<double> m_mag;
    double m_cutoff = 0.0;  // ωc / π
};

class TFormFilter : public configui::TFormDialog {
    Q_OBJECT
public:
    explicit TFormFilter(configui::WindowContext& ctx, QWidget* parent = nullptr);
    ~TFormFilter() override;

    /// The settings as the dialog holds them now.
    analysis::FilterSettings settings() const;
    /// "滤波": filters the shown record. False when nothing was filtered
    /// (no record, cancelled, or the record changed meanwhile).
    bool runFilter();

protected:
    void showEvent(QShowEvent* e) override;
    void done(int result) override;

private:
    void buildLayout();
    void load(const analysis::FilterSettings& s);
    void updatePages();
    void channelLeft(QLineEdit* edit);
    void cutoffLeft();
    void orderLeft();
    void coefficientLeft();
    void showResponse();
    double sampleRate() const;

    QTabWidget* m_pages = nullptr;
    QWidget* m_general = nullptr;
    QWidget* m_lowPassPage = nullptr;
    QWidget* m_responsePage = nullptr;
    QButtonGroup* m_type = nullptr;
    QButtonGroup* m_channels = nullptr;
    QButtonGroup* m_span = nullptr;
    QButtonGroup* m_lowPassType = nullptr;
    QButtonGroup* m_window = nullptr;
    QLineEdit* m_filterChn = nullptr;
    QLineEdit* m_saveChn = nullptr;
    QCheckBox* m_saveTo = nullptr;
    QCheckBox* m_integer = nullptr;
    QLineEdit* m_cutoff = nullptr;
    QLineEdit* m_order = nullptr;
    QLineEdit* m_coeA = nullptr;
    QLabel* m_rateLabel = nullptr;
    QGroupBox* m_windowGroup = nullptr;
    QGroupBox* m_iirGroup = nullptr;
    FilterResponseView* m_response = nullptr;
};

/// `menuDigiFilter`: the dialog over a stored record while no run is active.
void registerFilterWindow(configui::WindowContext& ctx, configui::CommandRegistry& reg);

}  // namespace movanta::analysisui
