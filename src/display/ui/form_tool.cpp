/*
 * Builds the oscilloscope panel and keeps its controls in step with the configuration's
 * oscilloscope settings. Each control's handler writes one setting through the oscil* rules,
 * redraws the affected widgets from the settings through syncTrace or syncLock, and calls changed
 * to ask the context for a repaint. The sync functions and loadFromSettings write to the widgets
 * with m_loading set. Handlers that check the flag then return at once instead of writing the
 * displayed values back into the settings. The X-Y and FFT boxes mirror other top-level windows
 * found by object name, and are refreshed when the panel is shown and when it is activated.
 */
#include "display/ui/form_tool.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include "config/persistence.h"
#include "config/ui/window_context.h"
#include "display/oscilloscope.h"

namespace movanta::display {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }
QString u(const char* s) { return QString::fromUtf8(s); }

// Reads a colour packed with red in the low byte, green in the next and blue in the third, so
// 0x0000FF names pure red "#ff0000" and 0xFF0000 pure blue.
QString colourName(uint32_t bgr) {
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF).name();
}

/// The offset popups: "置0", then up and down by 1, 2, 4 and 8 divisions.
struct OffsetItem {
    const char* name;
    const char* caption;
    int k;
    bool up;
};
// Each entry is one popup item: its object-name suffix, its caption, a number of divisions k and a
// direction. A k of 0 sets the offset to zero whatever the direction.
constexpr OffsetItem kOffsetItems[] = {
    {"Zero", "置0", 0, true},          {"Up1", "上移一格", 1, true},   {"Up2", "上移二格", 2, true},
    {"Up4", "上移四格", 4, true},      {"Up8", "上移八格", 8, true},   {"Down1", "下移一格", 1, false},
    {"Down2", "下移二格", 2, false},   {"Down4", "下移四格", 4, false}, {"Down8", "下移八格", 8, false},
};

}  // namespace

// The up button emits +1 and the down button -1. With auto-repeat, a held button keeps emitting
// clicked, so holding it steps the value repeatedly.
UpDown::UpDown(const QString& name, QWidget* parent) : QWidget(parent) {
    setObjectName(name);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    for (const int d : {1, -1}) {
        auto* b = new QToolButton(this);
        b->setArrowType(d > 0 ? Qt::UpArrow : Qt::DownArrow);
        b->setAccessibleName(d > 0 ? u("加一") : u("减一"));
        b->setAutoRepeat(true);
        b->setFixedSize(16, 11);
        l->addWidget(b);
        connect(b, &QToolButton::clicked, this, [this, d] { emit stepped(d); });
    }
}

TFormTool::TFormTool(configui::WindowContext& ctx, QWidget* parent)
    : TFormDialog(ctx, "OscilTool", parent) {
    setWindowTitle(u("示波器操作面板"));
    setWindowFlag(Qt::Tool, true);
    setModal(false);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setSpacing(3);
    // Both trace groups are created by buildTrace, which must run before the grid below can place
    // them in row 0.
    buildTrace(0);
    buildTrace(1);
    grid->addWidget(m_trace[0].group, 0, 0);
    grid->addWidget(m_trace[1].group, 0, 1);

    auto* lock = new QGroupBox(u("锁相"), this);
    lock->setObjectName("GroupBoxFix");
    auto* lg = new QGridLayout(lock);
    lg->setContentsMargins(3, 3, 3, 3);
    lg->setSpacing(2);
    m_fixChn = new QPushButton(u("踪1"), lock);
    m_fixChn->setObjectName("ButtonFixChn");
    m_fixChn->setToolTip(u("锁相通道"));
    m_fixMode = new QPushButton(u("无"), lock);
    m_fixMode->setObjectName("ButtonFixMode");
    m_fixMode->setToolTip(u("锁相方式"));
    m_fixVoltEdit = new QLineEdit(lock);
    m_fixVoltEdit->setObjectName("EditFixVolt");
    m_fixVoltEdit->setToolTip(u("阈值AD电压:V"));
    m_fixVolt = new QScrollBar(Qt::Vertical, lock);
    m_fixVolt->setObjectName("VScrollBarFixVolt");
    m_fixVolt->setToolTip(u("锁相电平"));
    m_fixVolt->setAccessibleName(u("锁相电平"));
    m_interval = new QLineEdit(lock);
    m_interval->setObjectName("Edit_Interval");
    m_interval->setToolTip(u("刷新周期ms"));
    lg->addWidget(m_fixChn, 0, 0);
    lg->addWidget(m_fixMode, 0, 1);
    lg->addWidget(labelFor(m_fixVoltEdit, u("电平V"), "LabelFixVolt"), 1, 0);
    lg->addWidget(m_fixVoltEdit, 1, 1);
    lg->addWidget(labelFor(m_interval, u("周期ms"), "LabelInterval"), 2, 0);
    lg->addWidget(m_interval, 2, 1);
    // The lock level scroll bar spans all three rows in column 2, beside the lock buttons and
    // edits.
    lg->addWidget(m_fixVolt, 0, 2, 3, 1);
    grid->addWidget(lock, 1, 0, 1, 2);

    auto box = [this](const char* name, const char* caption, const char* hint = nullptr) {
        auto* b = new QCheckBox(u(caption), this);
        b->setObjectName(name);
        if (hint) b->setToolTip(u(hint));
        return b;
    };
    m_measTime = box("CheckBoxMeasureTime", "时间标线");
    m_measVolt = box("CheckBoxMeasureVolt", "电压标线");
    m_zoom = box("CheckBoxZoom", "波形局部", "细化时标线之间波形");
    m_add = box("CheckBoxAdd", "信号叠加");
    m_sub = box("CheckBoxSub", "信号相减");
    m_xy = box("CheckBoxXY", "X-Y图");
    m_fft = box("CheckBoxFFT", "FFT");
    m_top = box("CheckBoxTop", "浮动", "选中时本面板浮动");
    QCheckBox* boxes[] = {m_measTime, m_measVolt, m_zoom, m_add, m_sub, m_xy, m_fft, m_top};
    // The eight boxes fill two columns from row 2: index i goes to row 2 + i/2, column i%2, so the
    // X-Y box (i = 5) lands at row 4, column 1 and the floating box (i = 7) at row 5, column 1.
    for (int i = 0; i < 8; ++i) grid->addWidget(boxes[i], 2 + i / 2, i % 2);

    // Trace controls.
    for (int t = 0; t < 2; ++t) {
        TraceControls& c = m_trace[t];
        connect(c.use, &QCheckBox::toggled, this, [this, t](bool on) {
            if (m_loading) return;
            // oscilSetTraceUse is given the whole settings and the analog channel count rather
            // than one trace, so both traces and the lock group are redrawn afterwards.
            oscilSetTraceUse(settings(), t, on, context().configuration().channels.Analog_Num);
            syncTrace(0);
            syncTrace(1);
            syncLock();
            changed();
        });
        connect(c.chn, &QLineEdit::editingFinished, this, [this, t] {
            if (m_loading) return;
            // The typed text becomes a channel through oscilTypedChannel against the count of
            // analog plus switch channels. syncTrace then writes the resulting number back into
            // the edit, replacing what was typed.
            settings().trace[t].chn = oscilTypedChannel(m_trace[t].chn->text().trimmed().toStdString(), channelCount());
            syncTrace(t);
            changed();
        });
        connect(c.chnStep, &UpDown::stepped, this, [this, t](int d) {
            settings().trace[t].chn = oscilStepChannel(settings().trace[t].chn, d, channelCount());
            syncTrace(t);
            changed();
        });
        connect(c.acdc, &QPushButton::clicked, this, [this, t] {
            settings().trace[t].acdc = oscilNextCoupling(settings().trace[t].acdc);
            syncTrace(t);
            changed();
        });
        connect(c.neg, &QPushButton::clicked, this, [this, t] {
            settings().trace[t].neg = settings().trace[t].neg ? 0 : 1;
            syncTrace(t);
            changed();
        });
        connect(c.zoomStep, &UpDown::stepped, this, [this, t](int d) {
            // The zoom moves through an index held between 1 and 11, so stepping up at 11 or down
            // at 1 leaves the zoom where it is. The index is then turned back into a zoom value.
            const int32_t index = std::clamp(oscilIndexOfZoom(settings().trace[t].yZoom) + d, 1, 11);
            settings().trace[t].yZoom = oscilZoomOfIndex(index);
            syncTrace(t);
            changed();
        });
        connect(c.offset, &QScrollBar::valueChanged, this, [this, t](int v) {
            if (m_loading) return;
            // The scroll value is stored as the offset directly and only its hint is refreshed,
            // without syncTrace, since the bar already shows the value.
            settings().trace[t].yOffset = v;
            m_trace[t].offset->setToolTip(qs(oscilOffsetHint(v)));
            changed();
        });
    }
    connect(m_fixChn, &QPushButton::clicked, this, [this] {
        oscilToggleLockTrace(settings());
        syncLock();
        changed();
    });
    connect(m_fixMode, &QPushButton::clicked, this, [this] {
        // The lock mode cycles 0 to 4 and wraps to 0, and a negative or larger stored mode also
        // restarts at 0: 2 becomes 3, and 4 becomes 0. Passing false stores the mode without
        // asking for a repaint.
        settings().FixMode = settings().FixMode >= 4 || settings().FixMode < 0 ? 0 : settings().FixMode + 1;
        syncLock();
        changed(false);
    });
    connect(m_fixVolt, &QScrollBar::valueChanged, this, [this](int v) {
        if (m_loading) return;
        const auto& card = context().configuration().card;
        // The scroll position becomes a lock level through the card's zero and full-scale codes.
        // syncLock then refreshes the edit's volts to match.
        settings().FixVolt = oscilLevelFromScroll(v, card.VZero, card.VMax);
        syncLock();
        changed();
    });
    connect(m_fixVoltEdit, &QLineEdit::editingFinished, this, [this] {
        if (m_loading) return;
        const auto& card = context().configuration().card;
        // The typed volts are converted against the current level, passed as a 16-bit value, and
        // the card's codes. syncLock then shows the resulting level in both the bar and the edit.
        settings().FixVolt = oscilLevelFromVolts(m_fixVoltEdit->text().trimmed().toStdString(),
                                                 static_cast<uint16_t>(settings().FixVolt), card.VZero, card.VMax);
        syncLock();
        changed();
    });
    connect(m_interval, &QLineEdit::editingFinished, this, [this] {
        if (m_loading) return;
        // The period is normalised by typedOscilInterval and written back into the edit. It asks
        // for no repaint and goes only to the interval handler, when one is set.
        settings().Interval = config::typedOscilInterval(m_interval->text().trimmed().toStdString());
        m_interval->setText(QString::number(settings().Interval));
        if (m_onInterval) m_onInterval(settings().Interval);
    });
    // Each simple box copies its check state into one settings field through the setter passed in.
    // The setter is copied into the connected lambda, so the temporary lambdas passed below may
    // end with the call.
    auto flag = [this](QCheckBox* b, auto&& set, bool repaint = true) {
        connect(b, &QCheckBox::toggled, this, [this, set, repaint](bool on) {
            if (m_loading) return;
            set(settings(), on);
            changed(repaint);
        });
    };
    flag(m_measTime, [](config::OscilSettings& s, bool on) { s.MeasTime = on; });
    flag(m_measVolt, [](config::OscilSettings& s, bool on) { s.MeasVolt = on; });
    flag(m_zoom, [](config::OscilSettings& s, bool on) { s.detail = on; });
    flag(m_add, [](config::OscilSettings& s, bool on) { s.sum = on; });
    flag(m_sub, [](config::OscilSettings& s, bool on) { s.difference = on; });
    connect(m_top, &QCheckBox::toggled, this, [this](bool on) {
        if (m_loading) return;
        settings().Topmost = on;
        const bool shown = isVisible();
        // Changing a window flag hides a visible widget in Qt, so the panel is shown again only if
        // it was visible before.
        setWindowFlag(Qt::WindowStaysOnTopHint, on);
        if (shown) show();
    });
    // Checked, the box runs the window's own command, which shows it;
    // cleared, it closes the window. A window without a command leaves the
    // box cleared.
    for (const AuxBox& a : auxBoxes())
        connect(a.box, &QCheckBox::toggled, this, [this, a](bool on) {
            if (m_loading) return;
            if (on) {
                if (!m_command || !m_command(a.command)) {
                    // Blocking signals keeps the unchecking from re-entering this handler, which
                    // would otherwise take the close branch.
                    const QSignalBlocker block(a.box);
                    a.box->setChecked(false);
                }
            } else if (QWidget* w = auxWindow(a.window)) {
                w->close();
            }
        });

    // The place the panel was designed at, unless one is stored.
    setGeometry(406, 266, 209, 309);
    // The panel ends at least the designed 209 by 309, and grows to the layout's size hint where
    // that is larger in either direction.
    resize(sizeHint().expandedTo(QSize(209, 309)));
    // The controls are filled from the settings last, after every handler is connected; m_loading
    // keeps the checking handlers from writing the values back.
    loadFromSettings();
}

void TFormTool::buildTrace(int t) {
    TraceControls& c = m_trace[t];
    const QString n = QString::number(t + 1);
    c.group = new QGroupBox(u(t == 0 ? "踪1" : "踪2"), this);
    // Object names carry the trace number 1 or 2: for trace index 1 they are "GroupBoxChn2",
    // "EditChn2" and "menuYOffset2Up4".
    c.group->setObjectName("GroupBoxChn" + n);
    auto* g = new QGridLayout(c.group);
    g->setContentsMargins(3, 3, 3, 3);
    g->setSpacing(2);
    c.use = new QCheckBox(u("使用"), c.group);
    c.use->setObjectName("CheckBoxUseChn" + n);
    c.chn = new QLineEdit(c.group);
    c.chn->setObjectName("EditChn" + n);
    c.chn->setAccessibleName(u("AD通道"));
    c.chn->setMaximumWidth(40);
    c.chnStep = new UpDown("UpDownChn" + n, c.group);
    c.acdc = new QPushButton(u("交"), c.group);
    c.acdc->setObjectName("ButtonACDC" + n);
    c.acdc->setToolTip(u("交/直/地"));
    c.neg = new QPushButton(u("正"), c.group);
    c.neg->setObjectName("ButtonNegative" + n);
    c.neg->setToolTip(u("正/负相"));
    for (QPushButton* b : {c.acdc, c.neg}) b->setMaximumWidth(30);
    c.zoom = new QLabel(u("2.000"), c.group);
    c.zoom->setObjectName("LabelYZoom" + n);
    c.zoom->setToolTip(u("每格AD电压V"));
    c.zoomStep = new UpDown("UpDownYZoom" + n, c.group);
    c.offset = new QScrollBar(Qt::Vertical, c.group);
    c.offset->setObjectName("VScrollBarYOffset" + n);
    c.offset->setAccessibleName(u("Y偏移"));
    // The bar spans minus to plus kOscilOffsetLimit, and its value is the stored offset itself.
    c.offset->setRange(-config::kOscilOffsetLimit, config::kOscilOffsetLimit);
    c.offset->setContextMenuPolicy(Qt::CustomContextMenu);
    c.offsetMenu = new QMenu(c.offset);
    c.offsetMenu->setObjectName("PopupMenuYOffset" + n);
    for (const OffsetItem& it : kOffsetItems) {
        QAction* a = c.offsetMenu->addAction(u(it.caption));
        a->setObjectName(QStringLiteral("menuYOffset%1").arg(t + 1) + u(it.name));
        // The item is captured by value, so each action keeps its own k and direction.
        connect(a, &QAction::triggered, this, [this, t, it] { offsetStep(t, it.k, it.up); });
    }
    // The popup opens at the click point mapped to screen coordinates, since popup takes a global
    // position.
    connect(c.offset, &QWidget::customContextMenuRequested, this,
            [this, t](const QPoint& at) { m_trace[t].offsetMenu->popup(m_trace[t].offset->mapToGlobal(at)); });
    g->addWidget(c.use, 0, 0, 1, 2);
    g->addWidget(c.chn, 1, 0);
    g->addWidget(c.chnStep, 1, 1);
    g->addWidget(c.acdc, 2, 0);
    g->addWidget(c.neg, 2, 1);
    g->addWidget(c.zoom, 3, 0);
    g->addWidget(c.zoomStep, 3, 1);
    g->addWidget(c.offset, 0, 2, 4, 1);
}

// Returns the configuration's oscilloscope settings by reference, so every handler edits the
// shared configuration in place.
config::OscilSettings& TFormTool::settings() { return context().configuration().oscil; }

int32_t TFormTool::channelCount() const {
    const auto& m = context().configuration().channels;
    // Each count is clamped to its own range before the sum, so a negative switch count adds
    // nothing and an oversized analog count adds at most kMaxAnalog.
    return std::clamp(m.Analog_Num, 0, config::kMaxAnalog) + std::clamp(m.SW_Num, 0, config::kMaxSwitch);
}

void TFormTool::changed(bool repaint) {
    // No repaint is requested while the controls are being filled from the settings, or when the
    // caller passes false.
    if (repaint && !m_loading) context().requestRepaint();
}

void TFormTool::offsetStep(int t, int k, bool up) {
    // The settings index is clamped to 0 or 1. A k of 0 zeroes the offset; otherwise oscilOffsetUp
    // or oscilOffsetDown moves it by k divisions of the trace's zoom.
    config::OscilTrace& tr = settings().trace[std::clamp(t, 0, 1)];
    tr.yOffset = k == 0 ? 0 : up ? oscilOffsetUp(tr.yOffset, tr.yZoom, k) : oscilOffsetDown(tr.yOffset, tr.yZoom, k);
    syncTrace(t);
    changed();
}

void TFormTool::syncTrace(int t) {
    // The previous m_loading is saved and restored rather than cleared. When loadFromSettings
    // calls this with the flag already set, it stays set for the rest of the load.
    const bool loading = m_loading;
    m_loading = true;
    const config::OscilTrace& tr = settings().trace[t];
    TraceControls& c = m_trace[t];
    const auto& m = context().configuration().channels;
    c.use->setChecked(tr.use);
    c.chn->setText(QString::number(tr.chn));
    c.chn->setToolTip(qs(oscilChannelHint(m, tr.chn)));
    c.acdc->setText(u(oscilCouplingCaption(tr.acdc)));
    c.neg->setText(u(oscilPolarityCaption(tr.neg)));
    c.zoom->setText(qs(oscilZoomLabel(tr.yZoom)));
    // The page step is one division at the current zoom, so a click in the bar's trough moves the
    // offset by one division.
    c.offset->setPageStep(oscilOffsetDivision(tr.yZoom));
    c.offset->setValue(tr.yOffset);
    c.offset->setToolTip(qs(oscilOffsetHint(tr.yOffset)));
    m_loading = loading;
}

void TFormTool::syncLock() {
    const bool loading = m_loading;
    m_loading = true;
    const config::OscilSettings& s = settings();
    const auto& card = context().configuration().card;
    m_fixChn->setText(u("踪") + QString::number(s.FixChn));
    m_fixMode->setText(u(oscilLockModeCaption(s.FixMode)));
    const double full = card.VMax;
    // The bar runs from 0 to the card's full-scale code, truncated to int and never below 0. Its
    // page step is 5% of that and at least 1, so a full scale of 4095 gives 204.
    m_fixVolt->setRange(0, std::max(0, static_cast<int>(full)));
    m_fixVolt->setPageStep(std::max(1, static_cast<int>(0.05 * full)));
    // The stored level is clamped into 0..0xFFFF before it is narrowed to 16 bits, so a negative
    // level shows as 0 and a larger one as 65535.
    const auto level = static_cast<uint16_t>(std::clamp(s.FixVolt, 0, 0xFFFF));
    m_fixVolt->setValue(oscilScrollOfLevel(level, full));
    m_fixVoltEdit->setText(qs(oscilLevelText(level, card.VZero, card.VMax)));
    m_loading = loading;
}

void TFormTool::loadFromSettings() {
    // m_loading covers the whole load and is cleared at the end rather than restored.
    m_loading = true;
    const config::Configuration& cfg = context().configuration();
    const config::OscilSettings& s = cfg.oscil;
    syncTrace(0);
    syncTrace(1);
    syncLock();
    m_interval->setText(QString::number(s.Interval));
    m_measTime->setChecked(s.MeasTime);
    m_measVolt->setChecked(s.MeasVolt);
    m_zoom->setChecked(s.detail);
    m_add->setChecked(s.sum);
    m_sub->setChecked(s.difference);
    m_top->setChecked(s.Topmost);
    setWindowFlag(Qt::WindowStaysOnTopHint, s.Topmost != 0);
    // With fewer than two analog channels, trace 2's controls are disabled while its settings stay
    // as they are.
    m_trace[1].group->setEnabled(cfg.channels.Analog_Num >= 2);
    // The channel boxes in the trace colours, on the picture's background.
    const ViewModel* vm = context().viewModel();
    const bool white = vm && vm->state().whiteBackground;
    // Row 1 of the colour table is used on a white background and row 0 otherwise; with no view
    // model, the black row is used. Entries 4 and 5 colour the two channel edits, 9 the sum box
    // and 10 the difference box.
    const auto& colours = cfg.channels.colors.rows[white ? 1 : 0];
    for (int t = 0; t < 2; ++t)
        m_trace[t].chn->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; }")
                                          .arg(white ? u("white") : u("black"), colourName(colours[4 + t])));
    m_add->setStyleSheet(QStringLiteral("QCheckBox { color: %1; }").arg(colourName(colours[9])));
    m_sub->setStyleSheet(QStringLiteral("QCheckBox { color: %1; }").arg(colourName(colours[10])));
    m_loading = false;
}

void TFormTool::storePlace() {
    const QRect r = geometry();
    // The geometry is written in the order top, left, width, height, under the form's name.
    config::writeFormGeometry(context().store(), formName(), {r.top(), r.left(), r.width(), r.height()});
}

std::array<TFormTool::AuxBox, 2> TFormTool::auxBoxes() const {
    // Each box is paired with the command that opens its window and the object name that auxWindow
    // looks the window up by.
    return {AuxBox{m_xy, "menuViewXY", "FormXYDisplay"}, AuxBox{m_fft, "menuViewFFT", "FormFFT"}};
}

QWidget* TFormTool::auxWindow(const char* objectName) {
    // The first top-level widget with that object name wins. When none exists, the result is
    // nullptr and a cleared box closes nothing.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(objectName)) return w;
    return nullptr;
}

void TFormTool::syncAuxBoxes() {
    // The boxes say whether the X-Y and spectrum windows are open.
    for (const AuxBox& a : auxBoxes()) {
        // Signals are blocked while the box is set, so reflecting the window's state neither runs
        // its command nor closes the window.
        const QSignalBlocker block(a.box);
        const QWidget* w = auxWindow(a.window);
        a.box->setChecked(w && w->isVisible());
    }
}

void TFormTool::showEvent(QShowEvent* e) {
    TFormDialog::showEvent(e);
    syncAuxBoxes();
}

bool TFormTool::event(QEvent* e) {
    // Activation resyncs the boxes, since the X-Y or spectrum window may have been opened or
    // closed elsewhere while the panel was inactive.
    if (e->type() == QEvent::WindowActivate) syncAuxBoxes();
    return TFormDialog::event(e);
}

void TFormTool::hideEvent(QHideEvent* e) {
    // The place is stored each time the panel is hidden, before the base class handles the event.
    storePlace();
    TFormDialog::hideEvent(e);
}

}  // namespace movanta::display
