// The marks of the waveform view: drawn over the waveform picture after
// every copy of it and after every change of a mark, so that moving a mark
// repaints only the columns and rows the marks leave and reach, and the
// labels, never the waveforms.
#include <QActionGroup>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "config/ui/form_dialog.h"
#include "config/ui/window_context.h"
#include "display/mark_menus.h"
#include "display/oscil_marks.h"
#include "display/ui/form_anal_speed_conf.h"
#include "display/ui/waveform_view.h"

namespace movanta::display {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

QColor colourOf(uint32_t v) { return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF); }

/// The lines of a mark text (lines end in LF CR).
QStringList textLines(const std::string& text) {
    return qs(text).split(QString::fromLatin1(kLineBreak));
}

/// The items of the picture's popup that the main window runs, with their
/// captions: the popup twins of the scope modes and the scale switches, and
/// the current channels' properties.
struct WindowItem {
    const char* name;
    const char* caption;
    bool radio;
};
constexpr WindowItem kScopeTwins[] = {
    {"menuScope1P", "单通道显示", true},     {"menuScope4P", "4通道显示", true},
    {"menuScope8P", "8通道显示", true},      {"menuScope16P", "16通道显示", true},
    {"menuScopeAllP", "全部通道显示", true}, {"menuScopePageP", "按页显示", true},
    {"menuScopeVPageP", "编辑万能页...", false},
};
constexpr WindowItem kScaleTwins[] = {
    {"menuViewXScaleP", "详细X刻度", false},
    {"menuViewScaleAlwaysP", "始终显示刻度值", false},
    {"menuViewGridLineP", "无网格线", false},
    {"menuViewGridPointP", "网格虚线", false},
};
constexpr const char* kCurrentChannels = "修改当前通道属性";  // menuCurChnProp
constexpr const char* kShowMarks = "显示标线";                // menuViewTrace(P)

/// A mark's label: a plain-text QLabel, found by its name and read through
/// its text (its accessible name), but measured and painted line by line.
/// With a hundred traces on screen the label of a dragged mark changes on
/// every mouse move, and laying the whole text out as one block, as a
/// label does, would cost more than everything else the move does. Each
/// line is shaped once, for its width and its painting, and kept while it
/// reads the same; lines that hang below the picture are not shaped at all,
/// and the label is as wide as the lines that can be seen.
class MarkLabel : public QLabel {
public:
    explicit MarkLabel(QWidget* parent) : QLabel(parent) { setTextFormat(Qt::PlainText); }

    int lineSpacing() const { return std::max(1, QFontMetrics(font()).lineSpacing()); }

    /// Takes the lines; the first `seen` of them are on the picture.
    void setLines(const QStringList& lines, int seen) {
        bool changed = text().isEmpty() || static_cast<std::size_t>(lines.size()) != m_lines.size();
        m_lines.resize(static_cast<std::size_t>(lines.size()));
        const int shown = std::clamp(seen, 0, static_cast<int>(lines.size()));
        int width = 0;
        for (std::size_t i = 0; i < m_lines.size(); ++i) {
            Line& l = m_lines[i];
            const QString& t = lines[static_cast<qsizetype>(i)];
            if (l.text != t || !l.shaped) {
                if (l.text != t) {
                    l.text = t;
                    l.layout.reset();
                    changed = true;
                }
                if (static_cast<int>(i) < shown) shape(l);
            }
            if (static_cast<int>(i) < shown) width = std::max(width, l.width);
        }
        const QSize size(width + 2, static_cast<int>(m_lines.size()) * lineSpacing());
        if (!changed && size == m_size) return;
        m_size = size;
        if (changed) setText(lines.join(QLatin1Char('\n')));
        resize(m_size);
        update();
    }
    QSize sizeHint() const override { return m_size; }
    QSize minimumSizeHint() const override { return m_size; }

protected:
    void changeEvent(QEvent* e) override {
        // Lines shaped in another font are shaped again.
        if (e->type() == QEvent::FontChange)
            for (Line& l : m_lines) l.layout.reset(), l.shaped = false;
        QLabel::changeEvent(e);
    }
    void paintEvent(QPaintEvent* e) override {
        // Only the lines the event exposes: a long label reaches far below
        // the picture.
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        const int spacing = lineSpacing();
        const int count = static_cast<int>(m_lines.size());
        const int first = std::max(0, e->rect().top() / spacing);
        const int last = std::min(count - 1, e->rect().bottom() / spacing);
        for (int i = first; i <= last; ++i) {
            Line& l = m_lines[static_cast<std::size_t>(i)];
            shape(l);
            l.layout->draw(&p, QPointF(1, i * spacing));
        }
    }

private:
    struct Line {
        QString text;
        std::unique_ptr<QTextLayout> layout;
        bool shaped = false;
        int width = 0;
    };
    void shape(Line& l) const {
        if (l.shaped && l.layout) return;
        l.layout = std::make_unique<QTextLayout>(l.text, font());
        l.layout->setCacheEnabled(true);
        l.layout->beginLayout();
        const QTextLine line = l.layout->createLine();
        l.layout->endLayout();
        l.width = line.isValid() ? static_cast<int>(std::ceil(line.naturalTextWidth())) : 0;
        l.shaped = true;
    }

    std::vector<Line> m_lines;
    QSize m_size;
};

}  // namespace

// ---------------------------------------------------------------- building

void WaveformView::buildMarkWidgets() {
    for (int k = 0; k < 2; ++k) {
        const int mark = k + 1;
        auto* label = new MarkLabel(this);
        label->setObjectName(QStringLiteral("Label_Mark%1").arg(mark));
        // The text is the label's accessible name; the description says
        // which mark it belongs to.
        label->setAccessibleDescription(mark == 1 ? QStringLiteral("黄标线")
                                                  : QStringLiteral("红标线"));
        label->installEventFilter(this);
        label->hide();
        m_labels[k] = label;

        auto* menu = new QMenu(this);
        menu->setObjectName(QStringLiteral("PopupMenuMark%1").arg(mark));
        auto* group = new QActionGroup(menu);
        group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
        for (const MarkTypeItem& it : markTypeItems(m_marks, mark)) {
            QAction* a = menu->addAction(qs(it.caption));
            a->setObjectName(qs(it.objectName));
            a->setCheckable(true);
            a->setVisible(it.visible);
            group->addAction(a);
            const int32_t type = it.type;
            connect(a, &QAction::triggered, this, [this, mark, type] { chooseMarkType(mark, type); });
        }
        menu->addSeparator();
        const std::string origin = "menuMarkTimeOrig" + std::to_string(mark);
        QAction* a = menu->addAction(qs(kMarkTimeZero));
        a->setObjectName(qs(origin));
        connect(a, &QAction::triggered, this, [this, origin] { runMarkCommand(origin); });
        connect(menu, &QMenu::aboutToShow, this, &WaveformView::syncMarkItems);
        m_markMenus[k] = menu;
    }

    m_backgroundMenu = new QMenu(this);
    m_backgroundMenu->setObjectName(QStringLiteral("PopupMenuWave"));
    auto own = [this](const char* name, const char* caption, bool checkable = false) {
        QAction* a = m_backgroundMenu->addAction(qs(caption));
        a->setObjectName(QString::fromLatin1(name));
        a->setCheckable(checkable);
        const std::string n = name;
        connect(a, &QAction::triggered, this, [this, n] { runMarkCommand(n); });
    };
    auto window = [this](const WindowItem& it, QActionGroup* group) {
        QAction* a = m_backgroundMenu->addAction(qs(it.caption));
        a->setObjectName(QString::fromLatin1(it.name));
        a->setCheckable(group != nullptr || std::string(it.name).starts_with("menuView"));
        if (group) group->addAction(a);
        const std::string n = it.name;
        connect(a, &QAction::triggered, this, [this, n] {
            if (m_hooks.command) m_hooks.command(n);
        });
        return a;
    };
    own("menuChangeYellowMark", kChangeYellowMark);
    own("menuChangeRedMark", kChangeRedMark);
    own("menuViewTraceP", kShowMarks, true);
    m_backgroundMenu->addSeparator();
    auto* scopes = new QActionGroup(m_backgroundMenu);
    for (const WindowItem& it : kScopeTwins) window(it, it.radio ? scopes : nullptr);
    m_backgroundMenu->addSeparator();
    for (const WindowItem& it : kScaleTwins) window(it, nullptr);
    m_backgroundMenu->addSeparator();
    // The channel properties dialog registers its command under this name;
    // until one does, the item stays disabled.
    window({"menuCurChnProp", kCurrentChannels, false}, nullptr)->setEnabled(false);
    connect(m_backgroundMenu, &QMenu::aboutToShow, this, &WaveformView::syncMarkItems);
    syncMarkItems();
}

void WaveformView::setMarkHooks(MarkHooks hooks) {
    m_hooks = std::move(hooks);
}

void WaveformView::setMarks(const MarkState& marks) {
    m_marks = marks;
    m_marks.dragState = 0;
    syncMarkItems();
    redrawOverlay(false);
    emit markSwitchesChanged();
}

void WaveformView::syncMarkItems() {
    for (int k = 0; k < 2; ++k) {
        const int mark = k + 1;
        for (const MarkTypeItem& it : markTypeItems(m_marks, mark)) {
            if (auto* a = m_markMenus[k]->findChild<QAction*>(qs(it.objectName))) {
                a->setText(qs(it.caption));
                a->setChecked(it.type == m_marks.type(mark));
            }
        }
        if (auto* a = m_markMenus[k]->findChild<QAction*>(
                QStringLiteral("menuMarkTimeOrig%1").arg(mark)))
            a->setEnabled(m_model.valid());
    }
    if (auto* a = m_backgroundMenu->findChild<QAction*>(QStringLiteral("menuViewTraceP")))
        a->setChecked(m_model.state().marksShown);
}

// ---------------------------------------------------------------- commands

void WaveformView::restoreMarkTypes() {
    for (const int mark : {1, 2}) chooseMarkType(mark, restoredMarkType(mark, m_marks.type(mark)), true);
}

bool WaveformView::runMarkCommand(const std::string& name) {
    ViewState& s = m_model.state();
    if (name == "menuViewTrace" || name == "menuViewTraceP") {
        s.marksShown = !s.marksShown;
    } else if (name == "menuBGTrans") {
        m_marks.labelsTransparent = !m_marks.labelsTransparent;
    } else if (name == "menuViewV") {
        m_marks.horizontalLines = !m_marks.horizontalLines;
    } else if (name == "menuChangeYellowMark" || name == "menuChangeRedMark") {
        // The mark's popup opens beside its label (or its line, when the
        // label is hidden).
        const int mark = name == "menuChangeRedMark" ? 2 : 1;
        const QLabel* label = markLabel(mark);
        const QPoint at = label->isVisible()
                              ? label->mapToGlobal(QPoint(label->width(), 0))
                              : mapToGlobal(QPoint(m_overlay.lines[mark - 1].x + 8,
                                                   std::max(0, m_labelTops[mark - 1])));
        openMarkMenu(mark, at);
        return true;
    } else if (name == "menuMarkTimeOrig1" || name == "menuMarkTimeOrig2") {
        // The time scale and the marks' times change: the picture is drawn again.
        if (m_model.moveTriggerToMark(name.back() == '2' ? 2 : 1)) requestRepaint();
        return true;
    } else {
        for (const int mark : {1, 2})
            for (const MarkTypeItem& it : markTypeItems(m_marks, mark))
                if (it.objectName == name) {
                    chooseMarkType(mark, it.type);
                    return true;
                }
        return false;
    }
    syncMarkItems();
    redrawOverlay(name == "menuViewV");
    emit markSwitchesChanged();
    return true;
}

void WaveformView::openMarkMenu(int mark, QPoint global) {
    syncMarkItems();
    markMenu(mark)->popup(global);
}

void WaveformView::askMarkParameter(int mark, int32_t type) {
    const MarkPrompt prompt = markTypePrompt(m_marks, mark, type, false);
    switch (prompt.kind) {
        case MarkPromptKind::None:
            break;
        case MarkPromptKind::InputBox:
            // A cancelled box keeps the parameter, as a text that is not a number does.
            if (const auto typed = configui::Prompts::current().inputText(window(), prompt.title,
                                                                         prompt.prompt, prompt.value))
                applyMarkPromptText(m_marks, mark, type, *typed);
            break;
        case MarkPromptKind::AlgorithmDialog:
            if (m_hooks.chooseAlgorithm && m_config)
                if (const auto chosen = m_hooks.chooseAlgorithm(m_marks.algorithm(mark)))
                    applyMarkAlgorithm(m_marks, mark, *chosen,
                                       std::clamp(m_config->triggers.Algorithm_Num, 0,
                                                  config::kMaxAlgorithms));
            break;
        case MarkPromptKind::SpeedDialog:
            if (m_hooks.context && m_config)
                TFormAnalSpeedConf::edit(*m_hooks.context, m_marks, mark, m_config->card.VZero,
                                         m_config->card.VMax, window());
            break;
    }
}

void WaveformView::chooseMarkType(int mark, int32_t type, bool startup) {
    mark = mark == 2 ? 2 : 1;
    if (!startup) askMarkParameter(mark, type);
    setMarkType(m_marks, mark, type);
    syncMarkItems();
    redrawOverlay(!startup);
}

// ---------------------------------------------------------------- overlay

MarkInputs WaveformView::markInputs() const {
    MarkInputs in;
    in.view = &m_model;
    in.marks = &m_marks;
    in.config = m_config;
    in.displayed = &m_displayed;
    in.verdicts = m_verdicts;
    in.plotWidth = m_geometry.imageWidth - m_geometry.S - 1;
    return in;
}

void WaveformView::updateOverlay() {
    redrawOverlay(false);
}

void WaveformView::redrawOverlay(bool markEdited, int dragMark, int dragRow, bool dragStep) {
    const QRegion before = overlayRegion(m_overlay);
    if (!m_config || !m_model.valid() || m_image.isNull()) {
        m_overlay = MarkOverlay{};
        for (QLabel* l : m_labels) l->hide();
        update(before);
        return;
    }
    limitMarks(m_model.state(), m_marks, m_geometry);
    if (m_oscil) {
        // The oscilloscope's own marks: its time and voltage switches, its
        // traces' readings, the texts on the picture while the run goes on.
        m_overlay = oscilMarkOverlay(markInputs(), *m_oscil, m_geometry, m_lockActive && m_lockActive());
        placeLabels(dragMark, dragRow);
        update(before + overlayRegion(m_overlay));
        // Every picture of the running oscilloscope posts its notice again:
        // the start's notice gives way to it once it has been seen.
        postNotice(true);
        return;
    }
    configui::WindowContext* ctx = m_hooks.context;
    const bool run = ctx && ctx->runActive();
    const bool monitoring = !ctx || ctx->configuration().view.IDMonitor != 0;
    // A step of a drag moves one mark over the same screen: the other
    // mark's text stands.
    m_overlay = dragStep ? markOverlay(markInputs(), m_geometry, run, monitoring, &m_overlay, dragMark)
                         : markOverlay(markInputs(), m_geometry, run, monitoring);
    placeLabels(dragMark, dragRow);
    update(before + overlayRegion(m_overlay));
    postNotice(markEdited);
}

void WaveformView::postNotice(bool markEdited) {
    // The notice says something new only when the marks or the screen
    // changed; a redraw of the same marks leaves other notices standing.
    if (!m_overlay.notice.empty() && (markEdited || m_overlay.notice != m_lastNotice)) {
        m_lastNotice = m_overlay.notice;
        if (m_hooks.notice) m_hooks.notice(m_lastNotice);
    }
}

QRegion WaveformView::overlayRegion(const MarkOverlay& o) const {
    QRegion r;
    if (!o.drawn) return r;
    if (o.vertical)
        for (const MarkLine& l : o.lines) r += QRect(l.x, l.top, 1, l.bottom - l.top + 1);
    if (o.horizontal) {
        for (const int32_t row : o.rows) r += QRect(o.left, row, o.right - o.left + 1, 1);
        if (o.segment)
            r += QRect(QPoint(o.lines[0].x, o.rows[0]), QPoint(o.lines[1].x, o.rows[1])).normalized();
    }
    if (o.textsOnPicture)
        for (const QRect& t : m_textRects) r += t;
    return r;
}

void WaveformView::placeLabels(int dragMark, int dragRow) {
    const QFontMetrics fm(font());
    const int spacing = std::max(1, fm.lineSpacing());
    for (int k = 0; k < 2; ++k) {
        auto* label = static_cast<MarkLabel*>(m_labels[k]);
        if (m_overlay.texts[k].empty() ||
            (!m_overlay.labelsVisible && !m_overlay.textsOnPicture)) {
            label->hide();
            continue;
        }
        const QStringList lines = textLines(m_overlay.texts[k]);
        const int height = static_cast<int>(lines.size()) * spacing;
        const int row = k + 1 == dragMark ? dragRow : m_overlay.rows[k];
        if (m_labelTops[k] < 0 || k + 1 == dragMark)
            m_labelTops[k] = markLabelTop(row, height, m_geometry.imageHeight, 0);
        // The lines that start on the picture; the text's width is theirs.
        const int seen = std::max(0, (m_geometry.imageHeight - m_labelTops[k] + spacing - 1) / spacing);
        int width = 0;
        if (m_overlay.labelsVisible) {
            const MarkTextStyle& st = m_overlay.labelStyles[k];
            QPalette pal = label->palette();
            pal.setColor(QPalette::WindowText, colourOf(st.text));
            pal.setColor(QPalette::Window, colourOf(st.background));
            if (pal != label->palette()) label->setPalette(pal);
            label->setAutoFillBackground(!st.transparent);
            label->setLines(lines, seen);
            width = label->width();
        } else {
            for (int i = 0; i < std::min(seen, static_cast<int>(lines.size())); ++i)
                width = std::max(width, fm.horizontalAdvance(lines[i]));
        }
        const int left = markLabelLeft(m_overlay.lines[k].x, width, m_geometry.imageWidth, 0);
        m_textRects[k] = QRect(left, m_labelTops[k], width, height);
        if (m_overlay.labelsVisible) {
            label->move(m_textRects[k].topLeft());
            label->show();
        } else {
            label->hide();
        }
    }
}

void WaveformView::paintOverlay(QPainter& p) const {
    const MarkOverlay& o = m_overlay;
    if (!o.drawn) return;
    p.setRenderHint(QPainter::Antialiasing, false);
    // Straight lines one pixel wide are filled rectangles: a fill clips to
    // the few pixels a move exposes, where a stroked line walks its length.
    if (o.vertical)
        for (const MarkLine& l : o.lines)
            p.fillRect(QRect(l.x, l.top, 1, l.bottom - l.top + 1), colourOf(l.colour));
    if (o.horizontal) {
        for (int k = 0; k < 2; ++k)
            p.fillRect(QRect(o.left, o.rows[k], o.right - o.left + 1, 1), colourOf(o.lines[k].colour));
        if (o.segment) {
            p.setPen(colourOf(o.lines[0].colour));
            p.drawLine(o.lines[0].x, o.rows[0], o.lines[1].x, o.rows[1]);
        }
    }
    if (!o.textsOnPicture) return;
    // During a live run the texts go on the picture, line by line.
    const QFontMetrics fm(font());
    for (int k = 0; k < 2; ++k) {
        if (o.texts[k].empty()) continue;
        const MarkTextStyle& st = o.pictureStyles[k];
        int y = m_textRects[k].top();
        for (const QString& line : textLines(o.texts[k])) {
            const QRect box(m_textRects[k].left(), y, fm.horizontalAdvance(line), fm.lineSpacing());
            if (!st.transparent) p.fillRect(box, colourOf(st.background));
            p.setPen(colourOf(st.text));
            p.drawText(box.left(), box.top() + fm.ascent(), line);
            y += fm.lineSpacing();
        }
    }
}

// ---------------------------------------------------------------- mouse

void WaveformView::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::RightButton) {
        syncMarkItems();
        m_backgroundMenu->popup(e->globalPosition().toPoint());
        return;
    }
    if (e->button() != Qt::LeftButton || !m_model.valid() || m_image.isNull()) return;
    const QPoint at = e->position().toPoint();
    const MarkMove mv = markMouseDown(m_model.state(), m_marks, at.x(), at.y(), m_geometry);
    redrawOverlay(true, mv.xMark, mv.row);
}

void WaveformView::mouseMoveEvent(QMouseEvent* e) {
    if (!m_model.valid() || m_image.isNull()) return;
    const QPoint at = e->position().toPoint();
    const MarkMove mv = markMouseMove(m_model.state(), m_marks, at.x(), at.y(), m_geometry);
    if (mv.moved) redrawOverlay(true, mv.xMark, mv.row, true);
}

void WaveformView::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) markMouseUp(m_marks);
}

bool WaveformView::eventFilter(QObject* watched, QEvent* event) {
    const int k = watched == m_labels[0] ? 0 : watched == m_labels[1] ? 1 : -1;
    if (k < 0 || event->type() != QEvent::MouseButtonPress) return QWidget::eventFilter(watched, event);
    const auto* e = static_cast<QMouseEvent*>(event);
    if (e->button() == Qt::LeftButton) {
        markLabelClick(m_model.state(), m_marks, k + 1);
        redrawOverlay(true);
    } else if (e->button() == Qt::RightButton) {
        openMarkMenu(k + 1, e->globalPosition().toPoint());
    }
    return true;
}

}  // namespace movanta::display
