/*
 * The second waveform window: a toolbar, a waveform view with three scroll bars and a status line,
 * and menus built from the `secondDispMenus()` table. It follows the main window's view: the main
 * view's `bufferChanged` and `refreshed` signals reach `mainBufferChanged` and `mainViewDrawn`,
 * and both call `follow`, which takes the main buffer when it differs from this window's buffer.
 * Every menu and tool item goes through `runCommand`. That method handles the window's own items,
 * then the marks, then `runViewCommand`, and `applyResult` shows the outcome. Settings are read in
 * the constructor and written by `storeSettings`, and a range between the marks can be handed to
 * or taken from the main view.
 */
#include "display/ui/form_second_disp.h"

#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "acquisition/run_controller.h"
#include "analysis/ui/form_cur_chn_prop.h"
#include "config/ui/command_registry.h"
#include "config/ui/form_dialog.h"
#include "config/ui/form_page.h"
#include "config/ui/window_context.h"
#include "display/hand_over.h"
#include "display/ui/view_scroll_bars.h"
#include "display/ui/waveform_view.h"

namespace movanta::display {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

/// The picture popup's twins of the window's items.
constexpr std::pair<const char*, const char*> kTwins[] = {
    {"menuScope1P", "menuScopeChannel"},         {"menuScope4P", "menuScope4"},
    {"menuScope8P", "menuScope8"},               {"menuScope16P", "menuScope16"},
    {"menuScopeAllP", "menuScopeAll"},           {"menuScopePageP", "menuScopePage"},
    {"menuScopeVPageP", "menuScopeVPage"},       {"menuViewXScaleP", "menuViewXScale"},
    {"menuViewScaleAlwaysP", "menuViewScaleAlways"}, {"menuViewGridLineP", "menuViewGridLine"},
    {"menuViewGridPointP", "menuViewGridPoint"},
};

// `name` is both the action's object name and the command passed to `runCommand`, `text` is the
// button text and `hint` its tooltip.
struct ToolItem {
    const char* name;
    const char* text;
    const char* hint;
};
// Only "ToolButton1" has its own branch in `runCommand` (refresh); the X/Y buttons fall through to
// the marks and then to `runViewCommand`.
constexpr ToolItem kToolItems[] = {
    {"ToolButtonXExpand", "X展", "X向展宽"},   {"ToolButtonXCompress", "X缩", "X向压缩"},
    {"ToolButtonYExpand", "Y放", "Y向放大"},   {"ToolButtonYCompress", "Y缩", "Y向缩小"},
    {"ToolButton1", "刷新", "刷新波形"},
};

}  // namespace

TFormSecondDisp::TFormSecondDisp(configui::WindowContext& ctx, QWidget* parent)
    : AuxWindow(ctx, QStringLiteral("FormSecondDisp"), "SecondDisp", QString::fromUtf8(kSecondDispCaption),
                parent) {
    // Settings come first because the view's V page, view state, label transparency and top-most
    // flag are all taken from them below.
    m_settings = readSecondDispSettings(ctx.store(), ctx.configuration().channels);
    setWasOpenAtExit(m_settings.IdOpenAtExit != 0);
    // `buildBody` must run before `buildMenus`: the X menu is hooked to `m_scrollX`, which
    // `buildBody` creates.
    buildBody();
    buildMenus();
    m_view->setConfiguration(&ctx.configuration());
    m_view->setTriggerPageTitle(QString::fromUtf8(kTriggerPageTitleSecond));
    // The model is given the address of `m_settings.vp`, so `editVPage` can assign a new page
    // there and then call `showVPage`.
    m_view->viewModel().setVPage(&m_settings.vp);
    m_view->viewState() = secondViewState(m_settings);
    MarkHooks hooks;
    hooks.context = &ctx;
    // Notices from the marks go to the status line, and commands from the marks re-enter
    // `runCommand` like menu items.
    hooks.notice = [this](const std::string& text) { m_status->setText(qs(text)); };
    hooks.command = [this](const std::string& name) { runCommand(name); };
    m_view->setMarkHooks(std::move(hooks));
    MarkState marks;
    marks.labelsTransparent = m_settings.IDTraceTrans != 0;
    m_view->setMarks(marks);
    if (QAction* a = m_view->backgroundMenu()->findChild<QAction*>(QStringLiteral("menuCurChnProp")))
        a->setEnabled(true);
    setTopMost(m_settings.SecondDispTopMost != 0);
    const ViewState& vs = m_view->viewState();
    // The caption shows the current division count, e.g. with 10 divisions it reads "X刻度数(=10)".
    if (QAction* a = findChild<QAction*>(QStringLiteral("menuDispScale")))
        a->setText(QStringLiteral("X刻度数(=%1)").arg(vs.xDivisions));
    // Only in free-width zoom does the any-zoom item take the model's caption; otherwise it keeps
    // its table caption.
    if (vs.xZoom == kFreeWidth)
        if (QAction* a = findChild<QAction*>(QStringLiteral("menuXZoomAny")))
            a->setText(qs(m_view->viewModel().xZoomAnyCaption()));
    syncChecks();
    syncScrollBars();
    resize(640, 440);
}

ViewModel& TFormSecondDisp::viewModel() { return m_view->viewModel(); }

void TFormSecondDisp::buildBody() {
    auto* tools = new QToolBar(this);
    tools->setObjectName("ToolBar1");
    tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (const ToolItem& t : kToolItems) {
        QAction* a = tools->addAction(QString::fromUtf8(t.text));
        a->setObjectName(t.name);
        a->setToolTip(QString::fromUtf8(t.hint));
        // The tool button widget gets the same object name as its action, so either can be found
        // by name.
        if (QWidget* w = tools->widgetForAction(a)) w->setObjectName(t.name);
        const std::string name = t.name;
        // The lambda holds its own `std::string` copy of the name to pass to `runCommand`.
        connect(a, &QAction::triggered, this, [this, name] { runCommand(name); });
    }
    body()->addWidget(tools);

    auto* holder = new QWidget(this);
    holder->setObjectName("PanelView");
    m_view = new WaveformView(holder);
    m_view->setObjectName("PaintBoxView");
    // Each bar's value goes to a model setter, and `applyResult` then resyncs all three bars from
    // the model.
    const ViewScrollBars bars = addViewScrollBars(holder, m_view);
    m_scrollX = bars.x;
    m_scrollYOffset = bars.yOffset;
    m_scrollChannel = bars.channel;
    // Stretch 1 lets the view take all spare height between toolbar and status line.
    body()->addWidget(holder, 1);
    m_status = new QLabel(this);
    m_status->setObjectName("LabelStatus");
    m_status->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    body()->addWidget(m_status);

    connect(m_scrollX, &QScrollBar::valueChanged, this,
            [this](int v) { applyResult(viewModel().setXPosition(v)); });
    connect(m_scrollYOffset, &QScrollBar::valueChanged, this,
            [this](int v) { applyResult(viewModel().setYOffsetPosition(v)); });
    connect(m_scrollChannel, &QScrollBar::valueChanged, this,
            [this](int v) { applyResult(viewModel().setChannelScroll(v)); });
    connect(m_view, &WaveformView::markSwitchesChanged, this, &TFormSecondDisp::syncChecks);
}

void TFormSecondDisp::buildMenus() {
    for (const SecondDispMenu& def : secondDispMenus()) {
        QMenu* menu = menuBar()->addMenu(QString::fromUtf8(def.caption));
        menu->setObjectName(def.name);
        QActionGroup* group = nullptr;
        // Consecutive radio items share one `QActionGroup`; a separator (null name) or a non-radio
        // item ends the group. E.g. radio, radio, separator, radio gives two groups.
        for (const SecondDispItem& it : def.items) {
            if (!it.name) {
                menu->addSeparator();
                group = nullptr;
                continue;
            }
            QAction* a = menu->addAction(QString::fromUtf8(it.caption));
            a->setObjectName(it.name);
            a->setCheckable(it.checkable);
            if (it.radio) {
                if (!group) group = new QActionGroup(menu);
                group->addAction(a);
            } else {
                group = nullptr;
            }
            const std::string name = it.name;
            connect(a, &QAction::triggered, this, [this, name] { runCommand(name); });
        }
        if (std::string_view(def.name) == "PopupMenuX") {
            // The X menu is also the X scroll bar's popup.
            m_scrollX->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(m_scrollX, &QWidget::customContextMenuRequested, menu,
                    [this, menu](const QPoint& at) { menu->popup(m_scrollX->mapToGlobal(at)); });
        }
        // Checks are refreshed from the view state each time a menu opens, so they reflect changes
        // made elsewhere.
        connect(menu, &QMenu::aboutToShow, this, &TFormSecondDisp::syncChecks);
    }
}

// ---------------------------------------------------------------- commands

void TFormSecondDisp::runCommand(const std::string& command) {
    std::string name = command;
    // A popup twin runs as its window item, e.g. "menuScope4P" becomes "menuScope4".
    for (const auto& [twin, item] : kTwins)
        if (name == twin) name = item;
    ViewModel& vm = viewModel();
    if (name == "menuTopMost") {
        m_settings.SecondDispTopMost = m_settings.SecondDispTopMost ? 0 : 1;
        setTopMost(m_settings.SecondDispTopMost != 0);
    } else if (name == "menuAutoView") {
        m_settings.IdAutoView = m_settings.IdAutoView ? 0 : 1;
    } else if (name == "menuMapToMainDisp") {
        handRangeToMain();
    } else if (name == "menuScopeVPage") {
        editVPage();
    } else if (name == "menuCurChnProp") {
        editShownChannels();
    } else if (name == "ToolButton1") {
        m_view->refresh();
    } else if (!m_view->runMarkCommand(name)) {
        ViewCommandEnv env;
        env.askText = [this](const std::string& title, const std::string& prompt, const std::string& value) {
            return configui::Prompts::current().inputText(this, title, prompt, value);
        };
        env.oscilloscope = context().oscilloscopeRunning();
        env.plotWidth = m_view->plotWidth();
        std::string captionItem;
        // `captionItem` names the item whose text `applyResult` replaces with the result's
        // caption.
        if (const auto r = runViewCommand(vm, name, env, &captionItem)) {
            applyResult(*r, captionItem);
            // The idle picture takes a new background at once.
            if (name == "menuWhiteBG" && !vm.valid()) m_view->refresh();
        }
    }
    // Checks are resynced after every command, including toggles of `m_settings` flags.
    syncChecks();
}

void TFormSecondDisp::applyResult(const CommandResult& r, const std::string& captionItem) {
    if (!r.notice.empty()) m_status->setText(qs(r.notice));
    // A caption is applied only when both the result's caption and the item name are non-empty, to
    // every action in any menu with that object name.
    if (!r.caption.empty() && !captionItem.empty())
        for (QMenu* menu : menuBar()->findChildren<QMenu*>())
            for (QAction* a : menu->actions())
                if (a->objectName().toStdString() == captionItem) a->setText(qs(r.caption));
    if (r.repaint) m_view->requestRepaint();
    // Scroll bars are resynced whether or not a repaint was asked for.
    syncScrollBars();
}

void TFormSecondDisp::syncChecks() {
    const ViewState& v = m_view->viewState();
    for (const SecondDispMenu& def : secondDispMenus())
        for (const SecondDispItem& it : def.items)
            if (it.name && it.checkable)
                if (QAction* a = menuBar()->findChild<QAction*>(QString::fromLatin1(it.name)))
                    a->setChecked(secondDispItemChecked(it.name, v, m_view->marks(), m_settings));
    // Hand-over, V page and channel items are enabled only while the view holds data and the
    // oscilloscope is not running.
    const bool valid = m_view->viewModel().valid();
    for (const char* name : {"menuMapToMainDisp", "menuScopeVPage", "menuCurChnProp"})
        if (QAction* a = menuBar()->findChild<QAction*>(QString::fromLatin1(name)))
            a->setEnabled(valid && !context().oscilloscopeRunning());
}

void TFormSecondDisp::syncScrollBars() {
    syncViewScrollBars(m_view->viewModel(), m_scrollX, m_scrollYOffset, m_scrollChannel);
}

void TFormSecondDisp::editVPage() {
    ViewModel& vm = viewModel();
    if (!vm.valid() || context().oscilloscopeRunning()) return;
    configui::TFormPage dialog(context(), this);
    dialog.load(m_settings.vp);
    // On cancel, neither the settings nor the view change.
    if (dialog.exec() != QDialog::Accepted) return;
    m_settings.vp = dialog.editedVPage();
    applyResult(vm.showVPage());
}

void TFormSecondDisp::editShownChannels() {
    if (!viewModel().valid()) return;
    // The dialog's result is not checked; `context().rebuildView()` runs after both OK and cancel.
    analysisui::TFormCurChnProp dialog(context(), this);
    const DisplayedChannels shown = m_view->displayedChannels();
    dialog.prepare(shown.channels, shown.analog);
    dialog.exec();
    // OK or cancel: both windows draw the channels again from the model.
    context().rebuildView();
    // The channel tables are rebuilt from the configured channels and this window's own V page.
    viewModel().tables() = buildChannelTables(context().configuration().channels, m_settings.vp);
    m_view->requestRepaint();
}

// ---------------------------------------------------------------- the main view

void TFormSecondDisp::follow() {
    ViewModel& vm = viewModel();
    const ViewModel* main = context().viewModel();
    // Without valid main data this window drops its buffer and flags a repaint, but only if it was
    // showing data, so repeated calls do nothing.
    if (!main || !main->valid()) {
        if (vm.valid()) {
            vm.clearBuffer();
            vm.state().repaint = true;
            syncScrollBars();
        }
        return;
    }
    const ViewBuffer& b = main->buffer();
    const ViewBuffer& mine = vm.buffer();
    // "Same words" means the same data pointer and size, stride, frame count and source kind.
    const bool sameWords = vm.valid() && mine.words.data() == b.words.data() &&
                           mine.words.size() == b.words.size() && mine.stride == b.stride &&
                           mine.frames == b.frames && mine.source == b.source;
    // With the same place too (first block, trigger block, offset and trigger mark count) there is
    // nothing to take.
    const bool samePlace = sameWords && mine.firstBlock == b.firstBlock && mine.triggerBlock == b.triggerBlock &&
                           mine.triggerOffset == b.triggerOffset &&
                           mine.triggerMarks.size() == b.triggerMarks.size();
    if (samePlace) return;
    // A live source always takes the new buffer without keeping x. For a non-live record with the
    // same words, x is kept: if `xStart` was 1200, `setXPosition(1200)` restores it after
    // `setBuffer`.
    if (sameWords && b.source != SourceKind::Live) {
        // The same record with a new time zero or trigger points: the
        // screen stays where it is.
        const int32_t x = vm.state().xStart;
        vm.setBuffer(b);
        vm.setXPosition(x);
    } else {
        vm.setBuffer(b);
    }
    syncScrollBars();
}

void TFormSecondDisp::mainViewDrawn() {
    // While hidden, the redraw mark is also cleared, so drops made while hidden do not cause a
    // redraw later.
    if (!isVisible()) {
        // A hidden window keeps no view of words that may be freed.
        if (viewModel().valid()) {
            m_view->clearBuffer();
            syncScrollBars();
        }
        m_marked = false;
        return;
    }
    follow();
    // `m_marked` is set by `markForRedraw` after each intake; only then, or when the model asks
    // for a repaint, does the window refresh.
    if (m_marked || viewModel().state().repaint) {
        m_marked = false;
        m_view->refresh();
    }
}

// Unlike `mainViewDrawn`, this only follows the buffer and never refreshes the picture.
void TFormSecondDisp::mainBufferChanged() {
    if (isVisible()) {
        follow();
    } else if (viewModel().valid()) {
        viewModel().clearBuffer();
        syncScrollBars();
    }
}

void TFormSecondDisp::markForRedraw() { m_marked = true; }

void TFormSecondDisp::showEvent(QShowEvent* e) {
    AuxWindow::showEvent(e);
    // A window that was hidden holds no buffer, so it catches up with the main view before
    // drawing.
    follow();
    syncChecks();
    m_view->refresh();
}

bool TFormSecondDisp::handOverAllowed() const {
    const ViewModel* main = context().viewModel();
    return main && main->valid() && !context().oscilloscopeRunning();
}

namespace {
/// The range between the marks of a view (marks limited to its screen).
XRange rangeBetweenMarks(const ViewModel& vm) {
    const ViewState& s = vm.state();
    // Width is at least 1 and both marks are clamped to 1..width. E.g. with `displayWidth` 640 and
    // mark2 at 900, mark2 becomes 640; with width 0 both marks become 1.
    const int32_t width = std::max(1, s.displayWidth);
    return handOverRange(s.xStart, width, std::clamp(s.mark1, 1, width), std::clamp(s.mark2, 1, width),
                         vm.buffer().frames);
}
}  // namespace

bool TFormSecondDisp::takeRangeFromMain() {
    if (!isVisible() || !handOverAllowed()) return false;
    // `follow` runs first so this window's buffer matches the main one before the range is shown
    // in it.
    follow();
    const XRange r = rangeBetweenMarks(*context().viewModel());
    // The any-zoom item takes the caption that results from showing the handed-over range.
    applyResult(viewModel().showHandedOverRange(r.xStart, r.width), "menuXZoomAny");
    syncChecks();
    return true;
}

bool TFormSecondDisp::handRangeToMain() {
    if (!handOverAllowed() || !viewModel().valid()) return false;
    const XRange r = rangeBetweenMarks(viewModel());
    context().showRangeInView(r.xStart, r.width);
    return true;
}

void TFormSecondDisp::storeSettings() {
    // The view state and marks are copied into `m_settings` before the open flag is set and
    // everything is written.
    storeSecondViewState(m_view->viewState(), m_view->marks(), m_settings);
    m_settings.IdOpenAtExit = wasOpenAtExit() ? 1 : 0;
    writeSecondDispSettings(context().store(), m_settings);
}

void attachSecondDisp(TFormSecondDisp& form, configui::CommandRegistry& reg, WaveformView& mainView,
                      acquisition::RunController& controller) {
    QObject::connect(&mainView, &WaveformView::bufferChanged, &form, &TFormSecondDisp::mainBufferChanged);
    QObject::connect(&mainView, &WaveformView::refreshed, &form, &TFormSecondDisp::mainViewDrawn);
    // After each intake the form is marked, and the main view's next `refreshed` signal then
    // refreshes it.
    controller.addAfterIntake([&form] { form.markForRedraw(); });
    reg.add("menuViewSecondDisp", [&form] { form.open(); });
    // The second lambda tests the same conditions that `takeRangeFromMain` checks: the form is
    // visible, the main view holds data and the oscilloscope is not running.
    reg.add(
        "menuMapToSecondDisp", [&form] { form.takeRangeFromMain(); },
        [&form] {
            const ViewModel* main = form.context().viewModel();
            return form.isVisible() && main && main->valid() && !form.context().oscilloscopeRunning();
        });
}

}  // namespace movanta::display
