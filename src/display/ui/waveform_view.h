// The waveform picture: `paintWaveforms` draws the current view into any
// QPainter (the window's bitmap, a printer page, an SVG generator), and
// `WaveformView` is the main window's paint box around it.
#pragma once

#include <QFont>
#include <QImage>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include "config/settings.h"
#include "display/band_layout.h"
#include "display/decimation.h"
#include "display/view_model.h"

class QPainter;

namespace movanta::display {

struct RenderInput {
    const config::Configuration* config = nullptr;
    const ViewModel* view = nullptr;
    bool colour = true;     // colour drawing; false draws black on white
    qreal penWidth = 1.0;   // trace pen width on printer pages and SVG
    int tailMarkCount = 0;  // frames at the screen's end marked in the scale strip
    QFont font;
};

/// Reusable work space of the drawing, so that a redraw allocates nothing
/// once it has run at a size.
struct RenderScratch {
    Decimation analog, binary;
    std::vector<QLine> lines;
    std::vector<QPoint> points;
    std::vector<QPoint> dots;  // of a dotted grid line
};

/// Draws the view into `rect`. Never reads outside the view buffer's words,
/// whatever its header says. Returns the channels drawn.
DisplayedChannels paintWaveforms(QPainter& p, QRect rect, const RenderInput& in,
                                 RenderScratch* scratch = nullptr);

class WaveformView : public QWidget {
    Q_OBJECT
public:
    explicit WaveformView(QWidget* parent = nullptr);

    /// The configuration whose channel model, card codes and colours are used.
    void setConfiguration(const config::Configuration* c);
    /// Shows a new buffer (the words stay owned by the caller) and rebuilds the view.
    void setBuffer(const ViewBuffer& b);
    void clearBuffer();

    ViewModel& viewModel() { return m_model; }
    ViewState& viewState() { return m_model.state(); }
    const ViewState& viewState() const { return m_model.state(); }

    /// Raises the repaint request; the picture is redrawn at most once per 100 ms.
    void requestRepaint();
    /// Redraws now when a repaint is requested (the display timer's entry).
    void refreshIfRequested();
    /// Redraws now.
    void refresh();

    /// Pixel columns of the plot at the view's present size (the width the
    /// X divisions are limited by).
    int plotWidth() const;

    const DisplayedChannels& displayedChannels() const { return m_displayed; }
    const QImage& picture() const { return m_image; }

signals:
    /// A new picture was drawn (the text grid follows it).
    void refreshed();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    const config::Configuration* m_config = nullptr;
    ViewModel m_model;
    QImage m_image;
    QTimer m_timer;
    RenderScratch m_scratch;
    DisplayedChannels m_displayed;
};

}  // namespace movanta::display
