// The built-in spectrum window: the chosen result over the samples the main
// view shows, computed by `analysis::SpectrumEngine`, drawn as curves with
// axes, zooms and a readout line, or listed on the number page.
#pragma once

#include <QAbstractTableModel>
#include <QImage>
#include <QWidget>

#include <memory>

#include "analysis/spectrum.h"
#include "analysis/spectrum_view.h"
#include "config/ui/form_dialog.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QSpinBox;
class QTabWidget;
class QTableView;
class QTimer;

namespace movanta::base {
class SettingsStore;
}
namespace movanta::configui {
class CommandRegistry;
}

namespace movanta::analysisui {

/// The paint box: the picture drawn off screen after each computation and
/// the readout line drawn over it.
class FftPlot : public QWidget {
public:
    explicit FftPlot(QWidget* parent = nullptr);
    /// Draws the result into the picture as the settings say.
    void render(const analysis::SpectrumResult* r, const analysis::RawFftSettings& s,
                analysis::XWindow x);
    const QImage& picture() const { return m_picture; }
    /// The readout line's point (−1: none yet).
    int cursorPoint() const { return m_cursor; }
    void setCursorPoint(int point);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;

private:
    void cursorTo(int px);

    const analysis::SpectrumResult* m_result = nullptr;
    analysis::RawFftSettings m_s;
    analysis::XWindow m_x;
    QImage m_picture;
    QRect m_plot;  // the curves' area in the picture
    int m_cursor = -1;
};

/// The number page's rows: X, then one column per curve.
class FftNumbers : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    void show(const analysis::SpectrumResult* r, bool log);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

private:
    const analysis::SpectrumResult* m_result = nullptr;
    bool m_log = false;
};

class TFormFFT : public configui::TFormDialog {
    Q_OBJECT
public:
    TFormFFT(configui::WindowContext& ctx, QWidget* parent = nullptr);
    ~TFormFFT() override;

    /// Computes the chosen result over what the main view shows.
    void compute();
    const analysis::SpectrumResult& result() const { return m_engine->result(); }
    const analysis::RawFftSettings& settings() const { return m_s; }
    /// X of the largest value of the first curve (Hz for the spectra).
    double peakX() const;
    /// Draws a fresh result now (the 100 ms timer does it otherwise).
    void paintNow();
    FftPlot* plot() const { return m_plot; }
    /// Copies the number page as text (`number`) or the picture.
    void copyToClipboard(bool number);
    /// How many computations ran (the recorder's recomputations among them).
    int computations() const { return m_computations; }

public slots:
    /// The main view drew a new picture: during a recorder run with
    /// `RealtimeSpectrum` the result follows it; the first picture of a new
    /// run computes anyway.
    void mainViewDrawn();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void buildControls();
    void syncControls();
    void settingsChanged(bool recompute);
    /// Fills the request from the settings and the channels the main view
    /// shows; false when it shows nothing.
    bool prepareRequest();
    /// One step of the spread recomputation, begun at `start` (seconds).
    void stepComputation(double start);
    /// Copies the screen's channels of the request and begins a spread
    /// computation over the copy; the time after the copy (seconds).
    double beginSpread();
    /// The step timer at the time the budget allows.
    void scheduleStep(double now);
    void writeSettings();
    void redraw();
    void syncScrollBar();

    configui::WindowContext& m_ctx;
    base::SettingsStore* m_store;
    std::unique_ptr<analysis::SpectrumEngine> m_engine;
    analysis::RawFftSettings m_s;
    analysis::SpectrumRequest m_request;
    analysis::RecomputeBudget m_budget;
    analysis::SpectrumSnapshot m_snapshot;  // what a spread recomputation reads
    double m_slice = 0.0;                    // seconds a step of it may take
    bool m_fresh = false;
    int m_computations = 0;
    bool m_runWasActive = false;
    bool m_startPending = false;
    bool m_syncing = false;

    QComboBox* m_resultType = nullptr;
    QComboBox* m_windowType = nullptr;
    QLineEdit* m_length = nullptr;
    QLineEdit* m_bandN = nullptr;
    QCheckBox* m_topmost = nullptr;
    QCheckBox* m_multiAxial = nullptr;
    QCheckBox* m_overlap = nullptr;
    QCheckBox* m_log = nullptr;
    QCheckBox* m_realtime = nullptr;
    QCheckBox* m_xGrid = nullptr;
    QCheckBox* m_yGrid = nullptr;
    QCheckBox* m_instValue = nullptr;
    QCheckBox* m_instTransparent = nullptr;
    QCheckBox* m_whiteBG = nullptr;
    QCheckBox* m_byPoints = nullptr;
    QSpinBox* m_xZoom = nullptr;
    QSpinBox* m_yZoom = nullptr;
    QSpinBox* m_xPoints = nullptr;
    QLabel* m_readout = nullptr;
    QTabWidget* m_pages = nullptr;
    FftPlot* m_plot = nullptr;
    QScrollBar* m_scroll = nullptr;
    QTableView* m_table = nullptr;
    FftNumbers* m_numbers = nullptr;
    QTimer* m_timer = nullptr;
    QTimer* m_stepTimer = nullptr;  // the next step of a spread recomputation
};

void registerFftWindow(configui::WindowContext& ctx, configui::CommandRegistry& reg);

}  // namespace movanta::analysisui
