// The spectrum display window: one result of the processing windows as a
// curve with labelled axes (graph page) or as a table (number page).
#pragma once

#include <QPointer>
#include <QWidget>
#include <string>
#include <vector>

#include "config/ui/form_dialog.h"
#include "extproc/spectrum_layout.h"

class QAction;
class QMenu;
class QScrollBar;
class QTableWidget;
class QTimer;

namespace movanta::extprocui {

struct SpectrumResult {
    std::vector<double> y, x;
    int kind = 0;
    std::string title, xLabel, yLabel;
};

class SpectrumPaintBox;

class TFormSpectrum : public configui::TFormDialog {
    Q_OBJECT
public:
    explicit TFormSpectrum(configui::WindowContext& ctx, QWidget* parent = nullptr);

    /// Drops the shown result while a new one is computed.
    void clearResult() { m_present = false; }
    /// Shows a new result: dB axis or linear, full X range, Y factor 1.
    void present(SpectrumResult r, bool dbAxis);
    bool resultPresent() const { return m_present; }
    const SpectrumResult& result() const { return m_r; }
    bool dbMode() const { return m_db; }

    /// Paints the graph page into an image of the given size (tests, copy).
    QImage render(QSize size, bool monochrome = false) const;

    /// Timer tick: refreshes the shown page when a repaint is requested.
    void onTimer();
    void setXFactor(int z);
    void setYFactor(int z);
    /// Copies the graph page to the clipboard: a bitmap and an SVG picture.
    void copyGraph();
    int gridColumns() const { return m_columns; }
    int gridBlocks() const { return m_blocks; }

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void setGridLayout(int columns, int blocks);
    void fitGridToPage();
    friend class SpectrumPaintBox;
    void setAxis(bool db);
    void fillGrid();
    void showPage(bool graph);
    void paintGraph(QPainter& p, QSize size, bool monochrome) const;
    extproc::Visible visible() const;

    SpectrumResult m_r;
    extproc::YRange m_range;
    bool m_present = false, m_repaint = false, m_db = false;
    bool m_xGrid = true, m_yGrid = true, m_readout = true, m_transparent = true;
    int m_xFactor = 1, m_yFactor = 1, m_visibleCount = 100;
    int m_columns = 5, m_blocks = 3;
    int m_cursor[2] = {0, 50}, m_cursorTop[2] = {50, 50};
    int m_dragging = 0;
    mutable extproc::Frame m_frame;

    SpectrumPaintBox* m_box = nullptr;
    QScrollBar* m_xBar = nullptr;
    QScrollBar* m_yBar = nullptr;
    QScrollBar* m_gridStart = nullptr;
    QTableWidget* m_grid = nullptr;
    QWidget* m_graphPage = nullptr;
    QWidget* m_numberPage = nullptr;
    QTimer* m_timer = nullptr;
    QAction *m_pic = nullptr, *m_linear = nullptr, *m_halfLog = nullptr, *m_xZoomAny = nullptr;
    std::vector<QAction*> m_xZoom, m_yZoom;
};

}  // namespace movanta::extprocui
