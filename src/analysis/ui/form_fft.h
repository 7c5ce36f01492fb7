// The built-in spectrum window: the chosen result over the samples the main
// view shows, computed by `analysis::SpectrumEngine` and drawn as curves.
#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

#include "analysis/spectrum.h"
#include "config/ui/form_dialog.h"

class QComboBox;
class QCheckBox;
class QLabel;
class QLineEdit;

namespace movanta::configui {
class CommandRegistry;
}

namespace movanta::analysisui {

/// The paint box of the spectrum window.
class FftPlot : public QWidget {
public:
    explicit FftPlot(QWidget* parent = nullptr);
    void setResult(const analysis::SpectrumResult* r, bool logAxis);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    const analysis::SpectrumResult* m_result = nullptr;
    bool m_log = false;
};

class TFormFFT : public configui::TFormDialog {
    Q_OBJECT
public:
    TFormFFT(configui::WindowContext& ctx, QWidget* parent = nullptr);
    ~TFormFFT() override;

    /// Computes the chosen result over what the main view shows and draws it.
    void compute();
    const analysis::SpectrumResult& result() const { return m_engine->result(); }
    /// X of the largest value of the first curve (Hz for the spectra).
    double peakX() const;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void readSettings();
    void writeSettings();

    configui::WindowContext& m_ctx;
    std::unique_ptr<analysis::SpectrumEngine> m_engine;
    QComboBox* m_window = nullptr;
    QComboBox* m_result = nullptr;
    QLineEdit* m_length = nullptr;
    QCheckBox* m_overlap = nullptr;
    QCheckBox* m_log = nullptr;
    QLabel* m_readout = nullptr;
    FftPlot* m_plot = nullptr;
};

void registerFftWindow(configui::WindowContext& ctx, configui::CommandRegistry& reg);

}  // namespace movanta::analysisui
