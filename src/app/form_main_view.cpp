// The main window's view commands (display, X and Y menus, the picture's
// popup) and the oscilloscope's layout of the window.
#include "app/form_main.h"

#include <QAction>
#include <QInputDialog>
#include <QScrollBar>
#include <QSignalBlocker>

#include "acquisition/run_controller.h"
#include "config/ui/widgets.h"
#include "display/ui/form_tool.h"
#include "display/ui/waveform_view.h"

namespace movanta::app {

namespace {
// Pairs a menu item name with the scope mode it selects. runViewCommand dispatches on these names,
// and syncViewChecks checks every entry whose mode equals the view's scope, so an entry added here
// is both handled and kept checked.
struct ScopeItem {
    const char* name;
    display::ScopeMode mode;
};
// Menu items and popup twins share modes, so one setScopeMode call checks both. For example,
// choosing "menuScope4P" sets Group4, and syncViewChecks then checks "menuScope4" as well.
constexpr ScopeItem kScopeItems[] = {
    {"menuScopeChannel", display::ScopeMode::Channel}, {"menuScopeLine", display::ScopeMode::Line},
    {"menuScope4", display::ScopeMode::Group4},        {"menuScope8", display::ScopeMode::Group8},
    {"menuScope16", display::ScopeMode::Group16},      {"menuScopeAll", display::ScopeMode::All},
    {"menuScopeOverall", display::ScopeMode::AnalogBinary}, {"menuScopePage", display::ScopeMode::Page},
    // Their twins on the picture's popup menu.
    {"menuScope1P", display::ScopeMode::Channel},      {"menuScope4P", display::ScopeMode::Group4},
    {"menuScope8P", display::ScopeMode::Group8},       {"menuScope16P", display::ScopeMode::Group16},
    {"menuScopeAllP", display::ScopeMode::All},        {"menuScopePageP", display::ScopeMode::Page},
};
// Item names are built by appending the factor, giving "menuXZoom1" through "menuXZoom16". Both
// the dispatch and the check marks use this table.
constexpr int32_t kXZoomSteps[] = {1, 2, 4, 8, 16};
}  // namespace


// A replaced asker takes precedence over the Qt input box. Cancelling yields nullopt, so callers
// can tell a cancel apart from an empty answer.
std::optional<std::string> TFormMain::askText(const std::string& title, const std::string& prompt,
                                              const std::string& value) {
    if (m_askText) return m_askText(title, prompt, value);
    bool ok = false;
    const QString text = QInputDialog::getText(this, configui::qs(title), configui::qs(prompt), QLineEdit::Normal,
                                               configui::qs(value), &ok);
    if (!ok) return std::nullopt;
    return text.toStdString();
}

// Tries the name against the display commands in a fixed order and returns false when none
// matches, so the caller can try other handlers. Each handled branch passes its CommandResult
// through apply, which shows the result and then re-syncs the check marks.
bool TFormMain::runViewCommand(const std::string& name) {
    display::ViewModel& vm = m_view->viewModel();
    const display::ViewState& vs = vm.state();
    // Commands whose effect differs while the run is in oscilloscope state get this flag. It is
    // false when no controller is set.
    const bool oscilloscope = m_controller && m_controller->runState() == acquisition::RunState::Oscilloscope;
    // Returns true so that every branch can end with `return apply(...)`.
    auto apply = [&](const display::CommandResult& r, std::string_view captionItem = {}) {
        applyResult(r, captionItem);
        syncViewChecks();
        return true;
    };

    for (const ScopeItem& s : kScopeItems)
        if (name == s.name) return apply(vm.setScopeMode(s.mode));
    if (name == "menuViewAnalog") return apply(vm.setBinaryView(false));
    if (name == "menuViewSwitch") return apply(vm.setBinaryView(true));
    if (name == "menuPhaseSingle") return apply(vm.setPhaseMode(display::PhaseMode::Single));
    if (name == "menuPhaseMultiple") return apply(vm.setPhaseMode(display::PhaseMode::Multiple));
    if (name == "menuViewIn1Axial") return apply(vm.toggleAllOnOneAxis());

    // X
    for (const int32_t n : kXZoomSteps)
        if (name == "menuXZoom" + std::to_string(n)) return apply(vm.setXZoom(n));
    // A cancelled prompt still applies an empty result, which re-syncs the scroll bars and checks.
    // It returns true because the command was taken.
    if (name == "menuXZoomAny") {
        if (const auto text = askText(display::kFreeWidthTitle, vm.freeWidthPrompt(),
                                      std::to_string(vs.displayWidth)))
            return apply(vm.setFreeWidthText(*text), "menuXZoomAny");
        return apply({});
    }
    // Commands that change the shown width hand their new caption to the free-width item
    // "menuXZoomAny".
    if (name == "menuXZoomMark") return apply(vm.zoomToMarks(oscilloscope, false), "menuXZoomAny");
    if (name == "menuXScaleLarge" || name == "ToolButtonXExpand") return apply(vm.xExpand(), "menuXZoomAny");
    if (name == "menuXScaleCompress" || name == "ToolButtonXCompress")
        return apply(vm.xCompress(), "menuXZoomAny");

    // Y
    for (const int32_t n : display::kYZooms)
        if (name == "menuYZoom" + std::to_string(n)) return apply(vm.setYZoom(n));
    if (name == "menuYScaleExpand" || name == "ToolButtonYExpand") return apply(vm.yExpand(oscilloscope));
    if (name == "menuYScaleCompress" || name == "ToolButtonYCompress") return apply(vm.yCompress(oscilloscope));
    if (name == "menuDC") return apply(vm.setDCDisplay(true));
    if (name == "menuAC") return apply(vm.setDCDisplay(false));

    // The X-divisions text is checked against the view's current plot width.
    if (name == "menuDispScale") {
        if (const auto text = askText(display::kDivisionsTitle, display::kDivisionsPrompt,
                                      std::to_string(vs.xDivisions))) {
            display::CommandResult r = vm.setXDivisionsText(*text, m_view->plotWidth());
            r.repaint = true;  // the scale changes even without a buffer
            return apply(r, "menuDispScale");
        }
        return apply({});
    }
    // Toggled directly on the state rather than through a model command. A repaint is requested
    // only when the model holds a valid buffer.
    if (name == "menuWhiteBG") {
        vm.state().whiteBackground = !vs.whiteBackground;
        // Without a buffer the idle picture takes the new background at once.
        if (!vm.valid()) m_view->refresh();
        display::CommandResult r;
        r.repaint = vm.valid();
        return apply(r);
    }
    // Scale and grid switches.
    const std::pair<const char*, bool display::ViewState::*> switches[] = {
        {"menuViewXScale", &display::ViewState::detailedScale},
        {"menuViewScaleAlways", &display::ViewState::scaleAlways},
        {"menuViewGridLine", &display::ViewState::gridLinesOff},
        {"menuViewGridPoint", &display::ViewState::dottedGrid},
    };
    // Each switch matches both its menu name and its popup twin with a "P" suffix. For example,
    // "menuViewGridLineP" flips gridLinesOff. With a valid buffer, both the state's repaint flag
    // and the result's are set.
    for (const auto& [item, flag] : switches) {
        if (name == item || name == std::string(item) + "P") {
            vm.state().*flag = !(vs.*flag);
            display::CommandResult r;
            if (vm.valid()) {
                vm.state().repaint = true;
                r.repaint = true;
            }
            return apply(r);
        }
    }
    // Handled only to force a repaint.
    if (name == "ToolButton1") {
        display::CommandResult r;
        r.repaint = true;
        return apply(r);
    }
    // The marks' switches and popup items.
    if (m_view->runMarkCommand(name)) {
        syncViewChecks();
        return true;
    }

    // Screens
    if (name == "menuPreviousConf") return apply(vm.previousScreen(), "menuXZoomAny");
    if (name == "menuNextConf") return apply(vm.nextScreen(), "menuXZoomAny");

    // Playback
    if (name == "menuPlayForward" || name == "ToolButtonPlayForward" || name == "menuPlayBack" ||
        name == "ToolButtonPlayBack") {
        // Any name containing "Forward" gives direction 1, and the others give 2. For example,
        // "ToolButtonPlayBack" gives 2.
        const int32_t direction = name.find("Forward") != std::string::npos ? 1 : 2;
        const display::CommandResult r = vm.startPlayback(direction, runActive());
        // `vs` refers to the model's state, so it already shows what startPlayback set. The timer
        // starts with the current playInterval, and apply stops it again if playback is 0.
        if (vs.playback != 0) m_timerPlay->start(vs.playInterval);
        return apply(r);
    }
    if (name == "menuSpeedPlay") return apply(vm.speedUpPlayback(), "menuPlayInterval");
    if (name == "menuSlowPlay") return apply(vm.slowDownPlayback(), "menuPlayInterval");
    if (name == "menuPlayInterval") {
        if (const auto text = askText(display::kPlayIntervalTitle, display::kPlayIntervalPrompt,
                                      std::to_string(vs.playInterval)))
            return apply(vm.setPlayIntervalText(*text), "menuPlayInterval");
        return apply({});
    }
    if (name == "menuPlayInc") {
        if (const auto text = askText(display::kPlayIncTitle, display::kPlayIncPrompt,
                                      std::to_string(vs.playDivisor)))
            return apply(vm.setPlayDivisorText(*text), "menuPlayInc");
        return apply({});
    }
    // Not a view command, so the caller may handle it.
    return false;
}

// When a controller exists, the notice is posted through it; otherwise it goes straight to the
// notice panel. A caption is applied only when the caller names an item.
void TFormMain::applyResult(const display::CommandResult& r, std::string_view captionItem) {
    if (!r.notice.empty()) {
        if (m_controller) m_controller->postNotice(r.notice);
        else setPanel(acquisition::kPanelNotice, r.notice);
    }
    if (!r.caption.empty() && !captionItem.empty()) setItemCaption(captionItem, r.caption);
    // The play timer stops when the result says playback stopped, or whenever the view state shows
    // no playback. This makes any command that ends playback also end the ticks.
    if (r.playbackStopped || m_view->viewState().playback == 0) m_timerPlay->stop();
    if (r.repaint) m_view->requestRepaint();
    // A negative position means the scroll position is unchanged. The signal blocker keeps
    // setValue from firing the scroll bar's own handler back into the view.
    if (r.scrollPosition >= 0) {
        const QSignalBlocker block(m_scrollX);
        m_scrollX->setValue(r.scrollPosition);
    }
    syncScrollBars();
}

// One playback step is drawn at once with refresh. The copy clears repaint so that applyResult
// does not also queue a second repaint. applyResult stops the timer once playback reaches 0.
void TFormMain::onTimerPlay() {
    const display::CommandResult r = m_view->viewModel().playbackTick(runActive());
    if (r.repaint) m_view->refresh();  // playback draws at once
    display::CommandResult shown = r;
    shown.repaint = false;
    applyResult(shown);
}

// Recomputes every check mark from the current view state, so it can be called after any command
// without tracking what changed.
void TFormMain::syncViewChecks() {
    const display::ViewState& s = m_view->viewState();
    for (const ScopeItem& it : kScopeItems) setItemChecked(it.name, s.scope == it.mode);
    setItemChecked("menuViewAnalog", !s.binaryView);
    setItemChecked("menuViewSwitch", s.binaryView);
    setItemChecked("menuPhaseSingle", s.phase == display::PhaseMode::Single);
    setItemChecked("menuPhaseMultiple", s.phase == display::PhaseMode::Multiple);
    setItemChecked("menuViewIn1Axial", s.allOnOneAxis);
    for (const int32_t n : kXZoomSteps) setItemChecked("menuXZoom" + std::to_string(n), s.xZoom == n);
    setItemChecked("menuXZoomAny", s.xZoom == display::kFreeWidth);
    for (const int32_t n : display::kYZooms) setItemChecked("menuYZoom" + std::to_string(n), s.yZoom == n);
    setItemChecked("menuDC", s.dcDisplay);
    setItemChecked("menuAC", !s.dcDisplay);
    setItemChecked("menuWhiteBG", s.whiteBackground);
    setItemChecked("menuViewTrace", s.marksShown);
    setItemChecked("menuViewTraceP", s.marksShown);
    setItemChecked("menuBGTrans", m_view->marks().labelsTransparent);
    setItemChecked("menuViewV", m_view->marks().horizontalLines);
    // Each switch and its popup twin stay in step.
    for (const std::string n : {"menuViewXScale", "menuViewScaleAlways", "menuViewGridLine", "menuViewGridPoint"}) {
        const bool on = n == "menuViewXScale"        ? s.detailedScale
                        : n == "menuViewScaleAlways" ? s.scaleAlways
                        : n == "menuViewGridLine"    ? s.gridLinesOff
                                                     : s.dottedGrid;
        setItemChecked(n, on);
        setItemChecked(n + "P", on);
    }
}

// ---------------------------------------------------------------- oscilloscope layout

display::TFormTool* TFormMain::oscilTool() {
    // The tool is made on the first call only. Its interval handler restarts TimerOscil only while
    // the run is in oscilloscope state. Its commands go through the window's registry, and it
    // stores its place when the window closes.
    if (!m_tool) {
        m_tool = new display::TFormTool(*this, this);
        m_tool->setIntervalHandler([this](int ms) {
            if (m_controller && m_controller->runState() == acquisition::RunState::Oscilloscope)
                startTimer(acquisition::TimerId::TimerOscil, ms);
        });
        m_tool->setCommandHandler([this](const std::string& name) { return m_commands.run(name); });
        connect(this, &TFormMain::closing, m_tool, &display::TFormTool::storePlace);
    }
    return m_tool;
}

// Both paths end by re-syncing checks and scroll bars, because the layout changes what the view
// and its scroll bars show.
void TFormMain::oscilLayout(bool on) {
    m_oscilLayout = on;
    config::Configuration& cfg = m_state.configuration();
    if (on) {
        // The one block of the run on screen at once; at full width the lock
        // has no room to move the screen, so the picture shows half of it.
        if (m_liveSource && !m_shown.storedRecordShown())
            if (const auto b = m_liveSource()) m_view->setBuffer(*b);
        display::ViewModel& vm = m_view->viewModel();
        // For example, a 4096-frame buffer shown 4096 frames wide is switched to X zoom 2.
        if (vm.valid() && vm.state().displayWidth == vm.buffer().frames) applyResult(vm.setXZoom(2));
        // The view treats the oscilloscope as running only while the run is in oscilloscope state
        // and not paused.
        m_view->setOscilloscope(&cfg.oscil, [this] {
            return m_controller && m_controller->runState() == acquisition::RunState::Oscilloscope &&
                   !m_controller->paused();
        });
        // Settings are loaded before the tool is shown.
        oscilTool()->loadFromSettings();
        oscilTool()->show();
    } else {
        m_view->setOscilloscope(nullptr);
        if (m_tool) m_tool->hide();
        // Turning the layout off shows these items again and hides the oscilloscope tool's menu
        // item.
        for (const char* name : {"menuViewAnalog", "menuViewSwitch", "menuViewTrace", "menuViewTraceP",
                                 "menuViewScope", "ScrollBarYOffset", "ScrollBarChannel", "ToolButtonYExpand",
                                 "ToolButtonYCompress"})
            setItemVisible(name, true);
        setItemVisible("menuViewOscilTool", false);
    }
    syncViewChecks();
    syncScrollBars();
}

}  // namespace movanta::app
