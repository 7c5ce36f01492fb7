/*
 * Plots the main view's channels against each other: the first source channel gives X, and each
 * further one gives a Y curve drawn in its main-view colour. drawPicture renders the frame, grid,
 * scale labels, captions and curves into the paint box's cached image. That happens on resize, on
 * a menu toggle, when the followed main view is refreshed while this window is visible, and when
 * the command opens the window. The instant cross and its two value texts are painted over the
 * image on each paint, so moving the cross needs only an update. Menu flags live in XYSettings,
 * read at construction and written by storeSettings.
 */
#include "display/ui/form_xy_display.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "config/ui/command_registry.h"
#include "config/ui/window_context.h"
#include "display/ui/waveform_view.h"

namespace movanta::display {

namespace {
QString qs(const std::string& s) { return QString::fromStdString(s); }
/// The colour the main view gives trace index `index` on this background.
QColor traceColour(const config::Configuration& cfg, bool white, int32_t index) {
    // Row 1 of the colour table is the white-background row. xyColourEntry picks the entry the
    // main view uses for that trace index, and the value's low byte is red.
    const uint32_t c = cfg.channels.colors.rows[white ? 1 : 0][xyColourEntry(cfg.channels, index)];
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}
}  // namespace

class XYPaintBox : public QWidget {
public:
    XYPaintBox(TFormXYDisplay& form, QWidget* parent) : QWidget(parent), m_form(form) {
        setObjectName("PaintBoxXY");
        // The widget is fully covered by the cached image, which is kept at the widget's size, so
        // Qt need not erase it before painting.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMinimumSize(200, 200);
    }
    void redraw() {
        // The size is raised to at least 1 by 1, so a collapsed widget still gets a drawable
        // image. The image is reallocated only when the size changes.
        const QSize size = this->size().expandedTo(QSize(1, 1));
        if (m_image.size() != size) m_image = QImage(size, QImage::Format_RGB32);
        m_form.drawPicture(m_image);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.drawImage(0, 0, m_image);
        // The cross appears only with instant crosses on and cursor texts present.
        // updateCursorTexts leaves the texts empty until a cursor has been placed.
        if (!m_form.m_settings.IdInstCross || m_form.m_cursorTexts[0].empty()) return;
        const XYGeometry& g = m_form.m_geometry;
        // A u or v of 0 marks the frame's centre: with L 50 and W 300, u = 0 gives x 200 and u =
        // -0.5 gives the left edge at 50.
        const int cx = g.L + static_cast<int>(g.W * (m_form.m_cursor.u + 0.5));
        const int cy = g.T + static_cast<int>(g.H * (m_form.m_cursor.v + 0.5));
        p.setPen(Qt::red);
        p.drawLine(g.L, cy, g.L + g.W, cy);
        p.drawLine(cx, g.T, cx, g.T + g.H);
        const QFontMetrics fm(font());
        const int w = std::max(fm.horizontalAdvance(qs(m_form.m_cursorTexts[0])),
                               fm.horizontalAdvance(qs(m_form.m_cursorTexts[1])));
        // The texts sit right of and below the cross. They flip to its left when the wider text
        // would pass the frame's right edge, and above it when both lines would pass the bottom.
        const int x = cx + 3 + w > g.L + g.W ? cx - 3 - w : cx + 3;
        const int y = cy + 2 * fm.height() > g.T + g.H ? cy - 2 * fm.height() : cy;
        p.drawText(x, y + fm.ascent(), qs(m_form.m_cursorTexts[0]));
        p.drawText(x, y + fm.height() + fm.ascent(), qs(m_form.m_cursorTexts[1]));
    }
    void resizeEvent(QResizeEvent*) override { redraw(); }
    void mousePressEvent(QMouseEvent* e) override { m_form.setCursorAt(e->pos().x(), e->pos().y()); }
    void mouseMoveEvent(QMouseEvent* e) override {
        // A move places the cursor only while a mouse button is held.
        if (e->buttons() != Qt::NoButton) m_form.setCursorAt(e->pos().x(), e->pos().y());
    }

private:
    TFormXYDisplay& m_form;
    QImage m_image;
};

TFormXYDisplay::TFormXYDisplay(configui::WindowContext& ctx, QWidget* parent)
    : AuxWindow(ctx, QStringLiteral("FormXYDisplay"), "XYDisp", QStringLiteral("X-Y图"), parent) {
    m_settings = readXYSettings(ctx.store());
    setWasOpenAtExit(m_settings.IdOpenAtExit != 0);
    QMenu* menu = menuBar()->addMenu(QStringLiteral("显示"));
    menu->setObjectName("PopupMenuXY");
    struct Item {
        const char* name;
        const char* caption;
        int32_t XYSettings::*field;
    };
    const Item items[] = {
        {"menuTopMost", "顶层窗口", &XYSettings::XYDispTopMost}, {"menuAutoView", "启动时自动显示", &XYSettings::IdAutoView},
        {"menuScatter", "散点图", &XYSettings::IdScatter},       {"menuWhiteBG", "白色背景", &XYSettings::IdWhiteBG},
        {"menuInstCross", "瞬时标线", &XYSettings::IdInstCross},
    };
    for (const Item& it : items) {
        auto* a = new QAction(QString::fromUtf8(it.caption), this);
        a->setObjectName(it.name);
        a->setCheckable(true);
        // The stored top-most value is the opposite of what the menu item shows.
        a->setChecked(it.field == &XYSettings::XYDispTopMost ? m_settings.*it.field == 0 : m_settings.*it.field != 0);
        const auto field = it.field;
        // The member pointer is captured, so each action toggles its own field.
        connect(a, &QAction::triggered, this, [this, field] { toggle(field); });
        menu->addAction(a);
        m_actions.push_back(a);
    }
    auto* copy = new QAction(QStringLiteral("拷贝图形到剪贴板"), this);
    copy->setObjectName("menuCopy");
    connect(copy, &QAction::triggered, this, &TFormXYDisplay::copyToClipboard);
    menu->addAction(copy);
    m_box = new XYPaintBox(*this, this);
    body()->addWidget(m_box);
    // A stored XYDispTopMost of 0 means top-most, matching the inverted check state above.
    setTopMost(m_settings.XYDispTopMost == 0);
    resize(420, 400);
}

void TFormXYDisplay::toggle(int32_t XYSettings::*field) {
    // Any nonzero value becomes 0 and 0 becomes 1. The picture is redrawn whichever field changed.
    m_settings.*field = m_settings.*field ? 0 : 1;
    if (field == &XYSettings::XYDispTopMost) setTopMost(m_settings.XYDispTopMost == 0);
    static_cast<XYPaintBox*>(m_box)->redraw();
}

void TFormXYDisplay::follow(const WaveformView* view) {
    m_view = view;
    // Refreshes are followed only for a non-null view. Whether that view has an oscilloscope also
    // decides the source in takeSource.
    if (view) connect(view, &WaveformView::refreshed, this, &TFormXYDisplay::mainViewDrawn);
}

void TFormXYDisplay::mainViewDrawn() {
    if (isVisible()) static_cast<XYPaintBox*>(m_box)->redraw();
}

bool TFormXYDisplay::takeSource() {
    const ViewModel* view = context().viewModel();
    // With no valid view model, the source is emptied and false is returned, so drawPicture leaves
    // only the filled background.
    if (!view || !view->valid()) {
        m_source = {};
        return false;
    }
    // An oscilloscope on the followed view supplies the source; otherwise it comes from the view
    // state and the context's displayed channels. At least two channels are needed, one for X and
    // one for Y.
    if (m_view && m_view->oscilloscope()) m_source = xyOscilSource(*m_view->oscilloscope());
    else m_source = xyViewSource(view->state(), context().displayedChannels());
    return m_source.channels.size() >= 2;
}

void TFormXYDisplay::updateCursorTexts() {
    // Texts are cleared unless crosses are on, a cursor has been placed and the source has two
    // channels, so paintEvent then draws no cross.
    if (!m_settings.IdInstCross || !m_cursorPlaced || m_source.channels.size() < 2) {
        m_cursorTexts = {};
        return;
    }
    m_cursorTexts = xyCursorTexts(context().configuration().channels, m_source.channels[0], m_source.channels[1],
                                  m_source.x, m_source.y, m_cursor);
}

void TFormXYDisplay::setCursorAt(int x, int y) {
    // The source is retaken first, so the position is read against the current channels, using
    // m_geometry from the last drawPicture. Only update follows, which repaints the cached image
    // and the cross without recomputing the curves.
    if (!m_settings.IdInstCross || !takeSource()) return;
    m_cursor = xyCursorAt(m_geometry, x, y);
    m_cursorPlaced = true;
    updateCursorTexts();
    m_box->update();
}

void TFormXYDisplay::drawPicture(QImage& image) {
    const bool white = m_settings.IdWhiteBG != 0;
    QPainter p(&image);
    p.setFont(font());
    p.fillRect(image.rect(), white ? Qt::white : Qt::black);
    const QFontMetrics fm(font());
    // The frame is laid out from the width of a sample scale label and the font height before the
    // source check. The geometry used by setCursorAt therefore follows every redraw, even when
    // nothing is plotted.
    m_geometry = xyGeometry(image.width(), image.height(), fm.horizontalAdvance(QStringLiteral("-5.00V")),
                            fm.height());
    const XYGeometry& g = m_geometry;
    const QColor ink = white ? Qt::black : Qt::white;
    const config::Configuration& cfg = context().configuration();
    const ViewModel* view = context().viewModel();
    if (!takeSource()) {
        // Old curves and texts are dropped, so a later paint shows neither stale points nor a
        // cross.
        for (auto& c : m_curves) c.clear();
        m_cursorTexts = {};
        return;
    }
    const std::vector<int32_t>& ch = m_source.channels;
    // Frame, dotted grid, scale values.
    p.setPen(ink);
    p.drawRect(g.L, g.T, g.W, g.H);
    // Grid lines sit at 10%, 30%, 50%, 70% and 90% of the frame. Y labels are taken in reverse,
    // index 4 - k, because screen y grows downward, so the top line (k = 0) gets the last Y label.
    const double fr[] = {0.1, 0.3, 0.5, 0.7, 0.9};
    const auto xs = xyScaleLabels(cfg.channels, ch[0], m_source.x);
    const auto ys = xyScaleLabels(cfg.channels, ch[1], m_source.y);
    for (int k = 0; k < 5; ++k) {
        const int x = g.L + static_cast<int>(g.W * fr[k]);
        const int y = g.T + static_cast<int>(g.H * fr[k]);
        p.setPen(QPen(ink, 1, Qt::DotLine));
        p.drawLine(x, g.T, x, g.T + g.H);
        p.drawLine(g.L, y, g.L + g.W, y);
        p.setPen(ink);
        const QString xl = qs(xs[k]);
        p.drawText(x - fm.horizontalAdvance(xl) / 2, g.T + g.H + fm.ascent() + 2, xl);
        const QString yl = qs(ys[4 - k]);
        p.drawText(std::max(0, g.L - 2 - fm.horizontalAdvance(yl)), y + fm.ascent() / 2, yl);
    }
    // Captions.
    const XYCaptions caps = xyCaptions(cfg.channels, ch);
    const int captionY = g.T + g.H + fm.height() + fm.ascent() + 4;
    // With one Y channel, the X caption ends just left of the centre and the Y caption starts 4
    // pixels right of it in the trace colour. With more, the X caption is centred and each Y
    // caption is stacked down the frame's top-left corner.
    if (ch.size() == 2) {
        const QString x = qs(caps.x), y = qs(caps.y[0]);
        const int centre = g.L + g.W / 2;
        p.drawText(centre - fm.horizontalAdvance(x), captionY, x);
        p.setPen(traceColour(cfg, white, m_source.colours[0]));
        p.drawText(centre + 4, captionY, y);
    } else {
        const QString x = qs(caps.x);
        p.drawText(g.L + (g.W - fm.horizontalAdvance(x)) / 2, captionY, x);
        for (std::size_t i = 0; i < caps.y.size(); ++i) {
            p.setPen(traceColour(cfg, white, m_source.colours[i]));
            p.drawText(g.L + 3, g.T + 2 + fm.ascent() + static_cast<int>(i) * fm.height(), qs(caps.y[i]));
        }
    }
    // Curves, each in the colour its channel has in the main view.
    XYMap map;
    map.g = g;
    map.x = m_source.x;
    map.y = m_source.y;
    map.zeroCode = cfg.card.VZero;
    map.fullScaleCode = cfg.card.VMax;
    // xyCurves fills m_curves with points relative to the frame's top-left corner, mapped through
    // the X and Y scales and the card's zero and full-scale codes.
    xyCurves(map, cfg.channels, *view, ch, m_curves);
    for (std::size_t i = 0; i < m_curves.size(); ++i) {
        p.setPen(traceColour(cfg, white, m_source.colours[i]));
        const auto& c = m_curves[i];
        for (std::size_t k = 0; k < c.size(); ++k) {
            const QPoint here(g.L + c[k].x, g.T + c[k].y);
            // In scatter mode every point is a dot. Otherwise the first point is a dot and each
            // later one is joined by a line to its predecessor.
            if (m_settings.IdScatter || k == 0) p.drawPoint(here);
            else p.drawLine(QPoint(g.L + c[k - 1].x, g.T + c[k - 1].y), here);
        }
    }
    // The cursor texts are recomputed from the new source, so the values shown match the picture
    // just drawn.
    updateCursorTexts();
}

void TFormXYDisplay::copyToClipboard() {
    // A fresh image at the box's current size is drawn for the clipboard, apart from the box's
    // cached image; drawing it also refreshes m_geometry and m_curves.
    QImage image(m_box->size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    drawPicture(image);
    QApplication::clipboard()->setImage(image);
}

void TFormXYDisplay::storeSettings() {
    // Whether the window was open at exit is copied into IdOpenAtExit before the settings are
    // written.
    m_settings.IdOpenAtExit = wasOpenAtExit() ? 1 : 0;
    writeXYSettings(context().store(), m_settings);
}

void registerXYCommand(TFormXYDisplay& form, configui::CommandRegistry& reg) {
    reg.add("menuViewXY", [&form] {
        form.open();
        // mainViewDrawn redraws only a visible window, so it is called after open to draw the
        // picture at once.
        form.mainViewDrawn();
    });
}

}  // namespace movanta::display
