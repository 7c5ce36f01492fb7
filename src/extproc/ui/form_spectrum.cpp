/*
 * Shows one analysis result either as a graph with two draggable cursor readouts or as a table of
 * point, X and Y values, and only one of the two pages is visible at a time. present() stores the
 * result, finds its Y range, resets the scroll bars, the axis and both zoom factors, then shows
 * the window. Menu actions and scroll bars mostly just set m_repaint, and a 100 ms timer, running
 * only while the window is shown, repaints the paint box or refills the table for whichever page
 * is visible. paintGraph serves the paint box, render() and the clipboard copy alike, and it
 * records the plot frame in m_frame, which the mouse handlers use to turn pixels into point
 * indices.
 */
#include "extproc/ui/form_spectrum.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <array>
#include <cmath>
#include <cstdio>

#include "config/ui/widgets.h"
#include "display/ui/picture_clipboard.h"
#include "extproc/analysis_commands.h"

namespace movanta::extprocui {

using namespace movanta::extproc;

namespace {

// Converts a UTF-8 std::string to a QString; every Chinese caption in this file passes through it.
QString u(const std::string& s) { return QString::fromUtf8(s.c_str()); }

// Formats with printf's %g at the given number of significant digits, so general(0.000123456, 3)
// gives "0.000123" and general(1234567, 3) gives "1.23e+06".
std::string general(double v, int digits) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*g", digits, v);
    return buf;
}

}  // namespace

// Drawing surface of the graph page; it reads and writes the form's state directly (m_present,
// m_frame, the cursors and m_dragging) rather than keeping its own.
class SpectrumPaintBox : public QWidget {
public:
    explicit SpectrumPaintBox(TFormSpectrum* form) : QWidget(form), m_form(form) {
        setObjectName(QStringLiteral("PaintBox1"));
        setMinimumSize(120, 100);
        // With tracking off, Qt delivers mouseMoveEvent only while a button is held, so the
        // cursors move only during a drag.
        setMouseTracking(false);
    }

protected:
    // Black until a result is present; otherwise the graph is painted first, because that call
    // refreshes m_frame, which the readout then uses.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (!m_form->m_present) {
            p.fillRect(rect(), Qt::black);
            return;
        }
        m_form->paintGraph(p, size(), false);
        drawReadout(p);
    }
    void mousePressEvent(QMouseEvent* e) override {
        // The right button is left to the context menu, and no cursor is grabbed while the readout
        // is switched off.
        if (e->button() == Qt::RightButton || !m_form->m_present || !m_form->m_readout) return;
        const Frame& f = m_form->m_frame;
        const Visible v = m_form->visible();
        if (f.width <= 0 || v.count <= 0) return;
        // x is clamped only on the left, but g is clamped below, and y is kept inside the plot so
        // the readout box stays near it.
        int x = std::max(int(e->position().x()), f.left);
        int y = std::clamp(int(e->position().y()), f.top, f.top + f.height);
        // Point under the pointer: with 200 visible points, a 400-pixel frame and x 100 pixels
        // right of f.left, g = 200*100/400 = 50.
        int g = std::clamp(v.count * (x - f.left) / f.width, 0, v.count - 1);
        // m_dragging holds the cursor's index plus one; mouseReleaseEvent sets it back to 0, so
        // mouseMoveEvent moves nothing between drags.
        m_form->m_dragging = nearerCursor(g, m_form->m_cursor[0], m_form->m_cursor[1]);
        move(x, y);
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (m_form->m_dragging) move(int(e->position().x()), int(e->position().y()));
    }
    void mouseReleaseEvent(QMouseEvent*) override { m_form->m_dragging = 0; }

private:
    // Sets the dragged cursor's box top 8 pixels below the pointer and its point index by the same
    // proportion as the press: width 400, count 200, x−left 101 gives 50, which drawReadout puts
    // back at left+100, so the line snaps to the point's pixel.
    void move(int x, int y) {
        const Frame& f = m_form->m_frame;
        const Visible v = m_form->visible();
        const int c = m_form->m_dragging - 1;
        m_form->m_cursorTop[c] = y + 8;
        // A zero-width frame sends the cursor to index 0 instead of dividing by zero.
        m_form->m_cursor[c] = std::clamp(f.width > 0 ? (x - f.left) * v.count / f.width : 0, 0, v.count - 1);
        update();
    }
    // For each of the two cursors, draws a vertical line and a three-line box (point index, X, Y),
    // and readoutBoxes places the boxes from the line positions, text widths and stored tops.
    void drawReadout(QPainter& p) {
        if (!m_form->m_readout || !m_form->m_range.valid) return;
        const Frame& f = m_form->m_frame;
        const Visible v = m_form->visible();
        if (v.count <= 0) return;
        const QFontMetrics fm = p.fontMetrics();
        const int th = fm.height();
        const QColor colours[2] = {QColor(255, 0, 0), QColor(0, 128, 0)};
        QString lines[2][3];
        std::array<int, 2> xs{}, widths{};
        for (int c = 0; c < 2; ++c) {
            // Stored cursors may come from a wider view (a lower zoom), so they are clamped to the
            // points visible now.
            const int k = std::clamp(m_form->m_cursor[c], 0, v.count - 1);
            xs[c] = f.left + k * f.width / v.count;
            // Absolute index into the result: the visible part's first point plus the cursor's
            // offset.
            const int i = v.first + k;
            const double y = m_form->m_r.y[size_t(i)];
            lines[c][0] = u("点:" + std::to_string(i));
            lines[c][1] = u("X值:" + general(m_form->m_r.x[size_t(i)], 7));
            // In dB mode Y is shown as 10·log10(y), the same conversion the axis and the table
            // use.
            lines[c][2] = m_form->m_db ? u("Y值(dB):" + general(10 * std::log10(y), 7)) : u("Y值:" + general(y, 7));
            for (const QString& l : lines[c]) widths[c] = std::max(widths[c], fm.horizontalAdvance(l));
        }
        const std::array<Box, 2> boxes =
            readoutBoxes(f, xs, widths, {m_form->m_cursorTop[0], m_form->m_cursorTop[1]}, th);
        for (int c = 0; c < 2; ++c) {
            p.setPen(colours[c]);
            p.drawLine(xs[c], f.top, xs[c], f.top + f.height);
            for (int l = 0; l < 3; ++l) {
                QRect r(boxes[c].left, boxes[c].top + l * th, widths[c], th);
                // With a transparent background only the text is drawn, over the curve.
                if (!m_form->m_transparent) p.fillRect(r, Qt::white);
                p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, lines[c][l]);
            }
        }
    }
    TFormSpectrum* m_form;
};

// Builds the graph page and the number page in one vertical layout, then the context menus, then
// the repaint timer, which the show and hide events start and stop.
TFormSpectrum::TFormSpectrum(configui::WindowContext& ctx, QWidget* parent)
    : TFormDialog(ctx, "Spectrum", parent) {
    setWindowTitle(u("频谱分析波形显示"));
    setModal(false);
    resize(427, 393);
    setMinimumSize(150, 150);

    m_graphPage = new QWidget(this);
    m_graphPage->setObjectName(QStringLiteral("Panel1"));
    m_box = new SpectrumPaintBox(this);
    // The box takes the form in its constructor to reach its state, then is moved into the graph
    // page so the grid layout can place it.
    m_box->setParent(m_graphPage);
    m_xBar = new QScrollBar(Qt::Horizontal, m_graphPage);
    m_xBar->setObjectName(QStringLiteral("ScrollBarXPosition"));
    m_yBar = new QScrollBar(Qt::Vertical, m_graphPage);
    m_yBar->setObjectName(QStringLiteral("ScrollBarYPosition"));
    // The Y bar's 0..99 range is the position space that snapYPosition, yPageStep and yScale work
    // in.
    m_yBar->setRange(0, 99);
    auto* g = new QGridLayout(m_graphPage);
    g->setContentsMargins(0, 0, 0, 0);
    g->setSpacing(0);
    g->addWidget(m_box, 0, 0);
    g->addWidget(m_yBar, 0, 1);
    g->addWidget(m_xBar, 1, 0);

    m_numberPage = new QWidget(this);
    m_numberPage->setObjectName(QStringLiteral("Panel2"));
    m_grid = new QTableWidget(m_numberPage);
    m_grid->setObjectName(QStringLiteral("StringGrid1"));
    m_grid->setAccessibleName(u("谱分析数据"));
    m_grid->horizontalHeader()->hide();
    m_grid->verticalHeader()->hide();
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Wide enough for a value with eight significant digits and its sign.
    m_grid->horizontalHeader()->setDefaultSectionSize(
        m_grid->fontMetrics().horizontalAdvance(QStringLiteral("-88.888888")) + 12);
    m_gridStart = new QScrollBar(Qt::Horizontal, m_numberPage);
    m_gridStart->setObjectName(QStringLiteral("ScrollBarGridStart"));
    auto* n = new QGridLayout(m_numberPage);
    n->setContentsMargins(0, 0, 0, 0);
    n->setSpacing(0);
    n->addWidget(m_grid, 0, 0, 1, 2);
    n->addWidget(m_gridStart, 1, 0);
    // The corner right of the start scroll bar is the panel itself: a click
    // there turns back to the graph, as the corner between the graph page's
    // scroll bars turns to the numbers.
    n->setColumnMinimumWidth(1, m_yBar->sizeHint().width());
    m_numberPage->hide();
    // The filter catches clicks on the page margins, which switch pages, and resizes of the number
    // page, which refit the table.
    m_graphPage->installEventFilter(this);
    m_numberPage->installEventFilter(this);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 8, 8);
    outer->addWidget(m_graphPage);
    outer->addWidget(m_numberPage);

    // The context menu of the paint box.
    auto* menu = new QMenu(this);
    // Adds an action with its object name and check state and returns it so the caller can connect
    // it.
    auto act = [this](QMenu* m, const char* name, const char* caption, bool checkable, bool checked) {
        QAction* a = m->addAction(u(caption));
        a->setObjectName(QString::fromLatin1(name));
        a->setCheckable(checkable);
        a->setChecked(checked);
        return a;
    };
    connect(act(menu, "menuCopyGraph", "拷贝图形到剪贴板", false, false), &QAction::triggered, this,
            &TFormSpectrum::copyGraph);
    // Changing a window flag hides a shown Qt window, so show() brings it back.
    connect(act(menu, "menuTopWin", "顶层窗口", true, false), &QAction::toggled, this, [this](bool on) {
        setWindowFlag(Qt::WindowStaysOnTopHint, on);
        show();
    });
    // Checked means the graph page is visible; eventFilter and this menu item both switch pages
    // only through this action's toggled signal.
    m_pic = act(menu, "menuPic", "显示图形", true, true);
    connect(m_pic, &QAction::toggled, this, [this](bool on) { showPage(on); });
    menu->addSeparator();
    // The group keeps the two axis items exclusive; triggered is used rather than toggled, so the
    // setChecked calls inside setAxis do not call it again.
    auto* axis = new QActionGroup(this);
    m_linear = act(menu, "menuLinearAxis", "线性坐标", true, true);
    m_halfLog = act(menu, "menuHalfLog", "半对数坐标", true, false);
    axis->addAction(m_linear);
    axis->addAction(m_halfLog);
    connect(m_linear, &QAction::triggered, this, [this] { setAxis(false); });
    connect(m_halfLog, &QAction::triggered, this, [this] { setAxis(true); });
    menu->addSeparator();
    // The grid-line switches only mark the graph for repaint; the timer redraws it within one
    // tick.
    connect(act(menu, "menuXGrid", "X网格线", true, true), &QAction::toggled, this, [this](bool on) {
        m_xGrid = on;
        m_repaint = true;
    });
    connect(act(menu, "menuYGrid", "Y网格线", true, true), &QAction::toggled, this, [this](bool on) {
        m_yGrid = on;
        m_repaint = true;
    });
    connect(act(menu, "menuInstValue", "瞬时值读数", true, true), &QAction::toggled, this, [this](bool on) {
        m_readout = on;
        m_box->update();
    });
    connect(act(menu, "menuTextBG", "读数底色透明", true, true), &QAction::toggled, this, [this](bool on) {
        m_transparent = on;
        if (m_readout) m_box->update();
    });
    m_box->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_box, &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint& at) { menu->popup(m_box->mapToGlobal(at)); });

    // The number page's menu: blocks and data columns.
    auto* gridMenu = new QMenu(this);
    const struct {
        const char* name;
        const char* caption;
        int rows, columns;
    } steps[] = {{"menuAddRow1", "增加1行", 1, 0},     {"menuAddRow2", "增加2行", 2, 0},
                 {"menuSubRow1", "减少1行", -1, 0},    {"menuSubRow2", "减少2行", -2, 0},
                 {"menuAddColumn1", "增加1列", 0, 1},  {"menuAddColumn2", "增加2列", 0, 2},
                 {"menuSubColumn1", "减少1列", 0, -1}, {"menuSubColumn2", "减少2列", 0, -2}};
    // rows and columns are copied into the lambda, so each menu item keeps its own step after the
    // table goes out of scope.
    for (const auto& st : steps) {
        const int rows = st.rows, columns = st.columns;
        connect(act(gridMenu, st.name, st.caption, false, false), &QAction::triggered, this, [this, rows, columns] {
            // Each item steps its own dimension only.
            setGridLayout(columns ? stepNumberPage(m_columns, columns, kMinColumns, kMaxColumns) : m_columns,
                          rows ? stepNumberPage(m_blocks, rows, kMinBlocks, kMaxBlocks) : m_blocks);
        });
    }
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_grid, &QWidget::customContextMenuRequested, this,
            [this, gridMenu](const QPoint& at) { gridMenu->popup(m_grid->viewport()->mapToGlobal(at)); });

    // The zoom menus of the scroll bars.
    auto* xMenu = new QMenu(this);
    auto* xGroup = new QActionGroup(this);
    // setXFactor and setYFactor repeat these seven values in this order and index m_xZoom and
    // m_yZoom by position, so all three lists must match.
    const int factors[] = {1, 2, 5, 10, 20, 50, 100};
    for (int z : factors) {
        const std::string caption = z == 1 ? "X向全显示" : "X向" + std::to_string(z) + "倍展宽";
        QAction* a = act(xMenu, ("menuXZoom" + std::to_string(z)).c_str(), caption.c_str(), true, z == 1);
        xGroup->addAction(a);
        connect(a, &QAction::triggered, this, [this, z] { setXFactor(z); });
        m_xZoom.push_back(a);
    }
    m_xZoomAny = act(xMenu, "menuXZoomAny", "X向展开?倍()", true, false);
    xGroup->addAction(m_xZoomAny);
    // Asks for any integer factor, prefilled with the current one, and cancelling the prompt
    // leaves everything as it was.
    connect(m_xZoomAny, &QAction::triggered, this, [this] {
        const auto answer = configui::Prompts::current().inputText(this, "请输入X方向显示放大倍数",
                                                                   "X方向展开倍数:  ", std::to_string(m_xFactor));
        if (!answer) return;
        const std::string typed = *answer;
        char* end = nullptr;
        long z = std::strtol(typed.c_str(), &end, 10);
        // strtol must consume the whole text: "12abc" and "" are both rejected.
        if (typed.empty() || *end) return;  // no integer: the factor stays
        // Clamping to ±1000000 before narrowing keeps an oversized long from wrapping in int;
        // clampTypedXFactor then limits it against the point count.
        setXFactor(clampTypedXFactor(int(std::clamp(z, -1000000L, 1000000L)), int(m_r.y.size())));
    });
    connect(act(xMenu, "menuSetGridStart", "改网格显示起点为图形起点", false, false), &QAction::triggered, this,
            [this] { m_gridStart->setValue(m_xBar->value()); });
    m_xBar->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_xBar, &QWidget::customContextMenuRequested, this,
            [this, xMenu](const QPoint& at) { xMenu->popup(m_xBar->mapToGlobal(at)); });
    auto* yMenu = new QMenu(this);
    auto* yGroup = new QActionGroup(this);
    for (int z : factors) {
        QAction* a = act(yMenu, ("menuYZoom" + std::to_string(z)).c_str(),
                         ("波形放大倍数" + std::to_string(z)).c_str(), true, z == 1);
        yGroup->addAction(a);
        connect(a, &QAction::triggered, this, [this, z] { setYFactor(z); });
        m_yZoom.push_back(a);
    }
    m_yBar->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_yBar, &QWidget::customContextMenuRequested, this,
            [this, yMenu](const QPoint& at) { yMenu->popup(m_yBar->mapToGlobal(at)); });

    // Scrolling along X matters only while the graph page is shown.
    connect(m_xBar, &QScrollBar::valueChanged, this, [this] {
        if (m_present && m_pic->isChecked()) m_repaint = true;
    });
    // An unsnapped position is replaced by its snapped value; that setValue emits again with the
    // snapped value, which then passes the check and marks one repaint.
    connect(m_yBar, &QScrollBar::valueChanged, this, [this](int v) {
        const int snapped = snapYPosition(v, m_yFactor);
        if (snapped != v) m_yBar->setValue(snapped);
        else if (m_present) m_repaint = true;
    });
    // The table is refilled at once rather than on the timer.
    connect(m_gridStart, &QScrollBar::valueChanged, this, [this] { fillGrid(); });

    // Repaint requests from menus and scroll bars are gathered here and drawn at most once per 100
    // ms tick.
    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("Timer1"));
    m_timer->setInterval(100);
    connect(m_timer, &QTimer::timeout, this, &TFormSpectrum::onTimer);
}

// Consuming the press stops the page from handling it further; a click on the graph page unchecks
// m_pic, which shows the numbers, and a click on the number page shows the graph.
bool TFormSpectrum::eventFilter(QObject* watched, QEvent* e) {
    // A click on a page outside its paint box or grid turns to the other page.
    if (e->type() == QEvent::MouseButtonPress && (watched == m_graphPage || watched == m_numberPage)) {
        m_pic->setChecked(watched == m_numberPage);
        return true;
    }
    // A number page resize refits the table before the event goes on to the base filter.
    if (e->type() == QEvent::Resize && watched == m_numberPage) fitGridToPage();
    return TFormDialog::eventFilter(watched, e);
}

// Picks the column and block counts that fit the table's current size, given its cell width and
// row height.
void TFormSpectrum::fitGridToPage() {
    const NumberPage np = numberPageForSize(m_grid->width(), m_grid->height(),
                                            m_grid->horizontalHeader()->defaultSectionSize(),
                                            m_grid->verticalHeader()->defaultSectionSize());
    setGridLayout(np.columns, np.blocks);
}

// Two label columns come before the data columns, and each block has three rows: point index, X
// and Y. A refill is marked only while the table is on show.
void TFormSpectrum::setGridLayout(int columns, int blocks) {
    m_columns = columns;
    m_blocks = blocks;
    m_grid->setColumnCount(2 + m_columns);
    m_grid->setRowCount(3 * m_blocks);
    if (m_present && !m_pic->isChecked()) m_repaint = true;
}

// Does nothing unless a result is present and the graph page is showing.
void TFormSpectrum::copyGraph() {
    if (!m_present || !m_pic->isChecked()) return;
    // The bitmap and a vector picture of the same graph, in colour at the
    // paint box's size; the pasting program takes the kind it can use.
    display::copyPictureSvg(
        m_box->size(),
        [this](QPainter& p, QSize size) {
            p.setFont(m_box->font());
            paintGraph(p, size, false);
        },
        u(m_r.title));
    // The copy's paintGraph call overwrote m_frame, so a repaint has the box draw again and set it
    // from its own painter.
    m_repaint = true;
}

void TFormSpectrum::showEvent(QShowEvent* e) {
    TFormDialog::showEvent(e);
    m_timer->start();
}

void TFormSpectrum::hideEvent(QHideEvent* e) {
    m_timer->stop();
    TFormDialog::hideEvent(e);
}

// Which run of points is on screen, from the X bar's position, the count the X factor allows and
// the total.
Visible TFormSpectrum::visible() const {
    return visiblePart(m_xBar->value(), m_visibleCount, int(m_r.y.size()));
}

// m_present is cleared first, so the setAxis and setXFactor calls and the scroll bar signals below
// do not draw a half-updated result; it is set again only if the result has points.
void TFormSpectrum::present(SpectrumResult r, bool dbAxis) {
    m_present = false;
    m_r = std::move(r);
    const int n = int(m_r.y.size());
    // The range gives the lows and highs that scale the graph, plus the valid and positive flags
    // that decide whether anything is drawn and whether dB is allowed.
    m_range = findYRange(m_r.y);
    m_grid->setColumnCount(2 + m_columns);
    m_grid->setRowCount(3 * m_blocks);  // one series: (1 + 2) rows a block
    // With n = 0 both maxima are 0, so the bars cannot move.
    m_xBar->setMaximum(std::max(0, n - 1));
    m_gridStart->setMaximum(std::max(0, n - 1));
    m_visibleCount = n;
    setAxis(dbAxis);
    // Both factors go back to 1, so the whole curve is seen at its normal height.
    setXFactor(1);
    setYFactor(1);
    m_present = n > 0;
    m_repaint = true;
    // Showing a hidden window starts the timer through showEvent, which draws the pending repaint.
    if (isHidden()) show();
}

// Both axis items are set here, so the menu matches the axis even when a dB request was refused.
void TFormSpectrum::setAxis(bool db) {
    // A value not above zero has no dB value: the linear axis stays.
    m_db = db && m_range.positive;
    m_linear->setChecked(!m_db);
    m_halfLog->setChecked(m_db);
    if (m_present) m_repaint = true;
}

// The visible count comes from visibleCountForFactor, and the page step from xLargeStep, at least
// 1. A factor not in the list checks the free-entry item and writes the factor into its caption,
// e.g. 3 gives "X向展开?倍(3)".
void TFormSpectrum::setXFactor(int z) {
    const int n = int(m_r.y.size());
    m_xFactor = z;
    m_visibleCount = visibleCountForFactor(n, z);
    m_xBar->setPageStep(std::max(1, xLargeStep(m_visibleCount)));
    for (size_t i = 0; i < m_xZoom.size(); ++i) m_xZoom[i]->setChecked(false);
    const int factors[] = {1, 2, 5, 10, 20, 50, 100};
    bool listed = false;
    // Seven is the length of factors and of m_xZoom as the constructor fills it.
    for (size_t i = 0; i < 7; ++i)
        if (factors[i] == z) m_xZoom[i]->setChecked(listed = true);
    m_xZoomAny->setChecked(!listed);
    m_xZoomAny->setText(u("X向展开?倍(" + std::to_string(z) + ")"));
    if (m_present && m_pic->isChecked()) m_repaint = true;
}

// The single step equals the page step, so one arrow click moves a whole page, and the current
// position is snapped to the new step.
void TFormSpectrum::setYFactor(int z) {
    m_yFactor = z;
    m_yBar->setPageStep(yPageStep(z));
    m_yBar->setSingleStep(yPageStep(z));
    m_yBar->setValue(snapYPosition(m_yBar->value(), z));
    const int factors[] = {1, 2, 5, 10, 20, 50, 100};
    for (size_t i = 0; i < 7; ++i) m_yZoom[i]->setChecked(factors[i] == z);
    if (m_present) m_repaint = true;
}

void TFormSpectrum::showPage(bool graph) {
    m_graphPage->setVisible(graph);
    m_numberPage->setVisible(!graph);
    if (m_present) m_repaint = true;
}

// The flag is cleared before drawing, and update() only schedules the box's paintEvent.
void TFormSpectrum::onTimer() {
    if (!m_present || !m_repaint) return;
    m_repaint = false;
    if (m_pic->isChecked()) m_box->update();
    else fillGrid();
}

// Each block shows m_columns consecutive points: with f = 10 and 5 columns, block 1, column 2 is
// point 10+2+5 = 17. Points past the end still get their index in the first row but no X or Y.
void TFormSpectrum::fillGrid() {
    if (!m_present) return;
    const int n = int(m_r.y.size());
    const int f = gridFirstPoint(m_gridStart->value(), n, m_columns, m_blocks);
    // Removes the previous items, so cells no longer filled come out blank.
    m_grid->clearContents();
    auto put = [this](int row, int col, const std::string& s) {
        m_grid->setItem(row, col, new QTableWidgetItem(u(s)));
    };
    for (int b = 0; b < m_blocks; ++b) {
        put(3 * b, 1, "点");
        put(3 * b + 1, 0, kindLabel(m_r.kind));
        put(3 * b + 1, 1, m_r.xLabel);
        put(3 * b + 2, 0, m_r.title);
        put(3 * b + 2, 1, m_r.yLabel + (m_db ? "(dB)" : ""));
        for (int j = 0; j < m_columns; ++j) {
            const int i = f + j + b * m_columns;
            put(3 * b, 2 + j, std::to_string(i));
            if (i >= n) continue;
            put(3 * b + 1, 2 + j, general(m_r.x[size_t(i)], 8));
            const double y = m_r.y[size_t(i)];
            put(3 * b + 2, 2 + j, general(m_db ? 10 * std::log10(y) : y, 8));
        }
    }
}

// Paints the graph into an image of any size; monochrome turns the grey surround white and the
// curve black.
QImage TFormSpectrum::render(QSize size, bool monochrome) const {
    QImage img(size, QImage::Format_RGB32);
    QPainter p(&img);
    p.setFont(m_box->font());
    paintGraph(p, size, monochrome);
    return img;
}

// m_frame is written during a const paint, so the mouse handlers always work from the geometry of
// the last painted graph.
void TFormSpectrum::paintGraph(QPainter& p, QSize size, bool monochrome) const {
    const QFontMetrics fm = p.fontMetrics();
    const int th = fm.height();
    // The right margin holds the half of the last X label that lies past
    // the plot's right edge.
    const int labelWidth = fm.horizontalAdvance(QStringLiteral("10.000"));
    const Frame f = plotFrame(size.width(), size.height(), th, labelWidth, labelWidth / 2);
    m_frame = f;
    p.fillRect(QRect(QPoint(0, 0), size), monochrome ? QColor(Qt::white) : QColor(128, 128, 128));
    p.fillRect(QRect(f.left, f.top, f.width, f.height), Qt::white);
    p.setPen(Qt::black);
    // When the Y range is invalid, only a notice is drawn: no axes, ticks or curve.
    if (!m_range.valid) {
        p.drawText(0, 5 + fm.ascent(), u("存在无效数据"));
        return;
    }
    p.drawText(0, 5 + fm.ascent(), u(m_r.yLabel + (m_db ? "(dB)" : "")));
    auto centred = [&](const std::string& s, int y) {
        const QString t = u(s);
        p.drawText(std::max(0, f.left + f.width / 2 - fm.horizontalAdvance(t) / 2), y + fm.ascent(), t);
    };
    centred(m_r.title, 2);
    centred(m_r.xLabel, size.height() - th - 2);

    auto shown = [this](double v) { return m_db ? 10 * std::log10(v) : v; };
    // yScale works on the shown values, already in dB when that axis is on, together with the Y
    // factor and the Y bar position, and yields the division count, step and bottom value.
    const YScale s = yScale(shown(m_range.lo), shown(m_range.hi), m_yFactor, m_yBar->value());
    const int q = s.divisions;
    for (int r = 0; r <= q; ++r) {
        double v = r * s.stepShown + s.bottomShown;
        // Sums such as r*step+bottom can leave a tiny remainder like 1e-17 where zero is meant; it
        // is shown as 0.
        if (std::abs(v) < 1e-13) v = 0;
        p.drawText(0, f.top + (f.height - f.height * r / q) - th / 2 + fm.ascent(), u(general(v, 6)));
    }
    QPen dash(Qt::black);
    dash.setStyle(Qt::DashLine);
    // Ten ticks per division: in dB mode they sit at log10(i+1) of the division, crowding towards
    // its top, while the linear axis spaces them by tenths. Division lines above the bottom get 20
    // pixels and a dashed grid line, the middle tick 15, the rest 10.
    for (int r = 0; r < q; ++r)
        for (int i = 0; i < 10; ++i) {
            const int y = m_db ? f.top + int(f.height - f.height * (r + std::log10(i + 1.0)) / q)
                               : f.top + (f.height - f.height * (10 * r + i) / (10 * q));
            const int len = i == 5 ? 15 : (i == 0 && r >= 1 ? 20 : 10);
            p.drawLine(f.left, y, f.left + len, y);
            if (len == 20 && m_yGrid) {
                p.setPen(dash);
                p.drawLine(f.left + 20, y, f.left + f.width, y);
                p.setPen(Qt::black);
            }
        }

    // The X scale spans the first and last visible X values, so zooming and scrolling change the
    // labels.
    const Visible v = visible();
    if (v.count <= 0) return;
    const double x0 = m_r.x[size_t(v.first)], x1 = m_r.x[size_t(v.first + v.count - 1)];
    const XScale xs = xScale(x0, x1);
    if (xs.drawn) {
        std::vector<QString> texts;
        std::vector<int> centres, widths;
        for (int r = 0; r <= xs.divisions; ++r) {
            const double val = xs.first + r * xs.step;
            // Labels outside the visible X span are dropped.
            if (val < x0 || val > x1) continue;
            texts.push_back(u(general(val, 8)));
            centres.push_back(f.left + int((val - x0) / (x1 - x0) * f.width));
            widths.push_back(fm.horizontalAdvance(texts.back()));
        }
        // Only labels given a left edge are drawn.
        const auto lefts = xLabelLefts(centres, widths, size.width());
        for (size_t i = 0; i < texts.size(); ++i)
            if (lefts[i]) p.drawText(*lefts[i], f.top + f.height + 5 + fm.ascent(), texts[i]);
        for (int r = 0; r <= xs.divisions; ++r)
            for (int i = 0; i < 10; ++i) {
                const double val = (r + 0.1 * i) * xs.step + xs.first;
                if (val < x0 || val > x1) continue;
                const int x = f.left + int((val - x0) / (x1 - x0) * f.width);
                const int len = i == 0 ? 20 : (i == 5 ? 15 : 10);
                p.drawLine(x, f.top + f.height, x, f.top + f.height - len);
                if (len == 20 && m_xGrid) {
                    p.setPen(dash);
                    p.drawLine(x, f.top + f.height - 20, x, f.top);
                    p.setPen(Qt::black);
                }
            }
    }
    p.drawRect(f.left, f.top, f.width, f.height);
    p.setPen(monochrome ? QColor(Qt::black) : QColor(Qt::blue));
    QPoint last;
    // The curve is a polyline through every visible point, each placed by curvePoint in the frame
    // on the same Y scale as the labels.
    for (int k = 0; k < v.count; ++k) {
        const Pixel px = curvePoint(f, k, v.count, shown(m_r.y[size_t(v.first + k)]), s);
        const QPoint pt(px.x, px.y);
        if (k > 0) p.drawLine(last, pt);
        last = pt;
    }
}

}  // namespace movanta::extprocui
