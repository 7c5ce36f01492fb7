#include "app/form_main.h"

#include "app/auto_print.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "acquisition/fault_stage.h"
#include "acquisition/program_state.h"
#include "acquisition/run_controller.h"
#include "app/controller_bridge.h"
#include "app/form_about.h"
#include "app/main_menus.h"
#include "analysis/integrate.h"
#include "config/ui/fonts.h"
#include "config/ui/form_dialog.h"
#include "config/ui/form_page.h"
#include "display/record_view.h"
#include "display/scales.h"
#include "display/ui/form_tool.h"
#include "display/ui/print_service.h"
#include "display/ui/text_views.h"
#include "display/ui/view_scroll_bars.h"
#include "display/ui/waveform_view.h"
#include "config/config_record.h"
#include "config/persistence.h"
#include "recording/history.h"

namespace movanta::app {

namespace {
QString qs(const std::string& s) { return QString::fromStdString(s); }
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
/// Multi-line texts carry CR LF; widgets want line feeds.
QString lines(const std::string& s) { return qs(s).replace(QStringLiteral("\r\n"), QStringLiteral("\n")); }

/// Extra width of the narrow status-bar panels beyond their longest text.
constexpr int kPanelPadding = 9;
}  // namespace

QFont TFormMain::appFont() {
    return configui::withUnitSigns(QFont(QStringLiteral("WenQuanYi Micro Hei"), 9));
}

TFormMain::TFormMain(acquisition::ProgramState& state, ControllerBridge& bridge, QWidget* parent)
    : QMainWindow(parent), m_state(state), m_bridge(bridge) {
    setObjectName("FormMain");
    setFont(appFont());
    setWindowTitle(QString::fromUtf8(acquisition::kStartUpText));
    setMinimumSize(200, 200);

    // The waveform view with its scroll bars above the event log.
    m_splitter = new QSplitter(Qt::Vertical, this);
    m_splitter->setObjectName("SplitterView");
    auto* holder = new QWidget(m_splitter);
    holder->setObjectName("PanelView");
    auto* view = new display::WaveformView(holder);
    view->setObjectName("PaintBoxView");
    view->setMinimumHeight(40);
    view->setConfiguration(&state.configuration());
    view->viewState() = display::stateFromSettings(state.configuration().view, state.configuration().marks);
    m_view = view;
    display::MarkHooks marks;
    marks.context = this;
    marks.notice = [this](const std::string& text) { postMarkNotice(text); };
    marks.command = [this](const std::string& name) { runCommand(name); };
    view->setMarkHooks(std::move(marks));
    view->setMarks(display::markStateFromSettings(state.configuration().marks, state.configuration().view));
    connect(view, &display::WaveformView::markSwitchesChanged, this, &TFormMain::syncViewChecks);
    // The picture's popup carries window commands (the current channels'
    // properties): their states are checked when it opens, as a menu's are.
    connect(view->backgroundMenu(), &QMenu::aboutToShow, this, &TFormMain::refreshCommandStates);
    auto* report = new QWidget(m_splitter);
    report->setObjectName("Panel_Report");
    auto* reportLayout = new QVBoxLayout(report);
    reportLayout->setContentsMargins(0, 0, 0, 0);
    m_memo1 = new QPlainTextEdit(report);
    m_memo1->setObjectName("Memo1");
    m_memo1->setReadOnly(true);
    m_memo1->setPlainText(QStringLiteral("No Faults detected!"));
    reportLayout->addWidget(m_memo1);
    buildScrollBars(holder);
    m_textViews = new display::TextViews(*this, m_commands, *view, holder, report, m_memo1, m_splitter);
    m_textViews->setOscilloscopeMode([this] { return m_oscilLayout; });
    m_textViews->registerCommands();
    m_print = new display::PrintService(*this, m_commands, *view, *m_textViews, m_memo1, this);
    m_commands.add("menuViewOscilTool", [this] {
        oscilTool()->show();
        oscilTool()->raise();
    });
    // The oscilloscope's lock moves the screen as it draws, on whatever
    // asked for the picture: the X bar follows the same picture.
    connect(view, &display::WaveformView::refreshed, this, [this] {
        if (m_oscilLayout) syncScrollBars();
    });
    m_splitter->addWidget(holder);
    m_splitter->addWidget(m_textViews->gridPanel());
    m_splitter->addWidget(report);
    m_splitter->setStretchFactor(0, 4);
    m_splitter->setStretchFactor(1, 4);
    m_splitter->setStretchFactor(2, 1);
    m_splitter->setSizes({400, 400, 100});
    setCentralWidget(m_splitter);

    m_timerPlay = new QTimer(this);
    m_timerPlay->setObjectName("TimerPlay");
    connect(m_timerPlay, &QTimer::timeout, this, &TFormMain::onTimerPlay);

    m_about = new TFormAbout(m_state.instance().titleText(), this);
    m_widgets["FormAbout"] = m_about;

    buildMenus();
    buildToolBar();
    buildStatusBar();
    placeOnScreen();
    syncViewChecks();
    syncScrollBars();
    const display::ViewState& vs = m_view->viewState();
    setItemCaption("menuPlayInterval", "播放时间间隔(" + std::to_string(vs.playInterval) + "ms)");
    setItemCaption("menuPlayInc", "每次移动整屏的1/" + std::to_string(vs.playDivisor));
    setItemCaption("menuDispScale", "X刻度数(=" + std::to_string(vs.xDivisions) + ")");
    if (vs.xZoom == display::kFreeWidth) setItemCaption("menuXZoomAny", m_view->viewModel().xZoomAnyCaption());
}

TFormMain::~TFormMain() = default;

// ---------------------------------------------------------------- building

void TFormMain::buildMenus() {
    const std::string title = m_state.instance().titleText();
    for (const MainMenu& def : mainMenus()) {
        QMenu* top = menuBar()->addMenu(qs(std::string(def.caption)));
        top->setObjectName(QString::fromUtf8(def.name) + QStringLiteral("Popup"));
        top->setAttribute(Qt::WA_WindowPropagation);
        top->menuAction()->setObjectName(def.name);
        // A command's state can change without a command (a run ends, a
        // remote controller starts one): check them when a menu opens.
        connect(top, &QMenu::aboutToShow, this, &TFormMain::refreshCommandStates);
        m_items[def.name] = top->menuAction();

        std::vector<QMenu*> stack{top};
        QActionGroup* group = nullptr;
        for (const MenuItem& it : def.items) {
            QMenu* menu = stack.back();
            if (!(it.flags & kExclusive)) group = nullptr;
            QAction* a = nullptr;
            switch (it.kind) {
            case ItemKind::SubmenuBegin: {
                QMenu* sub = menu->addMenu(qs(expandCaption(it.caption, title)));
                sub->setAttribute(Qt::WA_WindowPropagation);
                stack.push_back(sub);
                a = sub->menuAction();
                break;
            }
            case ItemKind::SubmenuEnd:
                if (stack.size() > 1) stack.pop_back();
                group = nullptr;
                continue;
            case ItemKind::Separator:
                a = menu->addSeparator();
                break;
            case ItemKind::Command: {
                a = menu->addAction(qs(expandCaption(it.caption, title)));
                a->setCheckable(it.flags & kCheckable);
                a->setChecked(it.flags & kChecked);
                if (it.flags & kExclusive) {
                    if (!group) group = new QActionGroup(menu);
                    group->addAction(a);
                }
                // Every command reaches runCommand; one that neither the window
                // nor a registered window handles stays disabled.
                const std::string name = it.name;
                connect(a, &QAction::triggered, this, [this, name] { runCommand(name); });
                if (!(it.flags & kWired)) a->setEnabled(false);
                break;
            }
            }
            if (it.flags & kHidden) a->setVisible(false);
            if (*it.name) {
                a->setObjectName(it.name);
                m_items[it.name] = a;
            }
        }
    }
}

void TFormMain::buildToolBar() {
    const std::string title = m_state.instance().titleText();
    QToolBar* bar = addToolBar(QStringLiteral("工具栏"));
    bar->setObjectName("ToolBar1");
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (const ToolButton& def : toolButtons()) {
        if (!*def.name) {
            bar->addSeparator();
            continue;
        }
        QAction* a = bar->addAction(QString::fromUtf8(def.text));
        a->setObjectName(def.name);
        a->setToolTip(qs(expandCaption(def.hint, title)));
        a->setCheckable(def.flags & kCheckable);
        if (def.flags & kHidden) a->setVisible(false);
        const std::string name = def.name;
        connect(a, &QAction::triggered, this, [this, name] { runCommand(name); });
        if (!(def.flags & kWired)) a->setEnabled(false);
        if (QWidget* w = bar->widgetForAction(a)) w->setObjectName(def.name);
        m_items[def.name] = a;
    }
}

void TFormMain::buildScrollBars(QWidget* holder) {
    const display::ViewScrollBars bars = display::addViewScrollBars(holder, m_view);
    m_scrollX = bars.x;
    m_scrollYOffset = bars.yOffset;
    m_scrollChannel = bars.channel;
    for (QScrollBar* bar : {m_scrollX, m_scrollYOffset, m_scrollChannel})
        m_widgets[bar->objectName().toStdString()] = bar;

    // A position the model corrects (beyond the end, inside a line) is set
    // back on the bar by the sync that follows every command.
    connect(m_scrollX, &QScrollBar::valueChanged, this, [this](int v) {
        applyResult(m_view->viewModel().setXPosition(v));
    });
    connect(m_scrollYOffset, &QScrollBar::valueChanged, this, [this](int v) {
        applyResult(m_view->viewModel().setYOffsetPosition(v));
    });
    connect(m_scrollChannel, &QScrollBar::valueChanged, this, [this](int v) {
        applyResult(m_view->viewModel().setChannelScroll(v));
    });
}

void TFormMain::syncScrollBars() {
    if (!m_scrollX) return;
    display::syncViewScrollBars(m_view->viewModel(), m_scrollX, m_scrollYOffset, m_scrollChannel);
}

void TFormMain::buildStatusBar() {
    statusBar()->setObjectName("StatusBar1");
    statusBar()->setSizeGripEnabled(false);
    const QFontMetrics fm(font());
    const int narrow = fm.horizontalAdvance(QStringLiteral("预备")) + kPanelPadding;
    const int elapsed = fm.horizontalAdvance(QStringLiteral("累计采样时间")) + kPanelPadding;
    for (int i = 0; i < 6; ++i) {
        auto* label = new QLabel(this);
        label->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        if (i >= 1 && i <= 3) label->setFixedWidth(narrow);
        else if (i == 4) label->setFixedWidth(elapsed);
        m_panels[i] = label;
        statusBar()->addWidget(label, i == 5 ? 1 : 0);
    }
}

void TFormMain::placeOnScreen() {
    config::WindowGeometry g = m_state.configuration().mainWindow;
    QScreen* screen = QGuiApplication::screenAt(QPoint(g.left + g.width / 2, g.top + g.height / 2));
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (screen) {
        // The stored place is pulled back onto the one screen it lies on
        // most, counted from that screen's corner.
        const QRect s = screen->availableGeometry();
        g.left -= s.left();
        g.top -= s.top();
        g = config::fitToScreen(g, s.width(), s.height(), 200);
        g.left += s.left();
        g.top += s.top();
    }
    setGeometry(g.left, g.top, std::max(g.width, 200), std::max(g.height, 200));
}

// ---------------------------------------------------------------- commands

void TFormMain::runCommand(const std::string& name) {
    // A checkable command's state is the controller's to set: undo the
    // toggle the click made before the controller decides.
    if (QAction* a = item(name); a && a->isCheckable()) a->setChecked(!a->isChecked());
    if (name == "menuExit") {
        close();
        return;
    }
    if (name == "menuAbout") {
        m_about->show();
        m_about->raise();
        m_about->activateWindow();
        return;
    }
    if (runViewCommand(name)) return;
    if (m_commands.run(name)) {
        refreshCommandStates();
        return;
    }
    if (m_commandHandler && m_commandHandler(name)) return;
    if (!m_controller) return;
    if (name == "menuStartMovanta" || name == "ToolButtonStartMovanta") {
        m_controller->menuStartMovantaClick();
        if (m_controller->runState() != acquisition::RunState::Idle) leaveRecord();
    } else if (name == "menuMonitor" || name == "ToolButtonMonitor") {
        if (m_shown.storedRecordShown() && m_state.configuration().view.IDMonitor) {
            // A record covers the live view, which is still on: the click
            // brings the live picture back rather than switching it off.
            leaveRecord();
            m_controller->showLiveView();
        } else {
            m_controller->menuMonitorClick();
            if (m_state.configuration().view.IDMonitor) leaveRecord();
            else if (!m_shown.storedRecordShown() && m_controller->runState() != acquisition::RunState::Oscilloscope)
                dropLivePicture();
        }
    }
    else if (name == "menuStartOscil" || name == "ToolButtonStartOscil") {
        m_controller->menuStartOscilClick();
        if (m_controller->runState() != acquisition::RunState::Idle) leaveRecord();
    }
    else if (name == "menuTriggerFault" || name == "ToolButtonTriggerFault") m_controller->menuTriggerFaultClick();
    else if (name == "menuPause" || name == "ToolButtonPause") m_controller->menuPauseClick();
    else if (name == "menuRestoreConfig") {
        m_controller->menuRestoreConfigClick();
        if (!m_controller->borrowed()) {
            // Data an analysis made stand on the configuration that is gone.
            if (m_shown.storedRecordShown() && m_shown.source() == recording::ShownSource::Analysis) leaveRecord();
            if (!m_shown.storedRecordShown()) dropLivePicture();
        }
    }
    // A start or stop changes what the windows' commands may do.
    refreshCommandStates();
}

std::function<std::optional<display::ViewBuffer>()> TFormMain::ringSource(acquisition::RunController& controller,
                                                                         acquisition::FaultStage& triggers,
                                                                         acquisition::ProgramState& state) {
    return [&controller, &triggers, &state]() -> std::optional<display::ViewBuffer> {
        if (controller.runState() == acquisition::RunState::Idle && !controller.ringHoldsRun()) return std::nullopt;
        // The ring's own geometry: the settings may already describe the
        // next run (a station's record, an automation put).
        const acquisition::BufferGeometry& g = controller.buffers().geometry();
        const bool oscil = g.ringBlocks <= 1 || controller.runState() == acquisition::RunState::Oscilloscope;
        return display::liveRingView(controller.buffers().ring(), g.numChn, g.numSamp, std::max(1, g.ringBlocks),
                                     oscil ? 0 : triggers.recorder().writeIndex(),
                                     state.configuration().card.ChnFrq);
    };
}

void TFormMain::dropLivePicture() {
    m_view->clearBuffer();
    m_view->refresh();
    syncScrollBars();
}

// ---------------------------------------------------------------- fault records

void TFormMain::setFaultStage(acquisition::FaultStage* stage) {
    m_faultStage = stage;
    if (!stage) return;
    stage->setRecordFinishedHandler([this, stage](const recording::RecordDescription& d) {
        // The ring slots hold the record only until the ring wraps past them:
        // copy them now, on the thread that stores the blocks.
        auto record = std::make_shared<recording::HistoryRecord>(stage->recorder().copyFinished(d));
        QMetaObject::invokeMethod(this, [this, record] { showRecord(std::move(*record)); },
                                  Qt::AutoConnection);
    });
}

void TFormMain::showRecord(recording::HistoryRecord record) {
    showStoredRecord(std::move(record), recording::ShownSource::Fault, {});
    // Printed as shown, from a copy of the view.
    if (m_state.configuration().recorder.AutoPrint != 0 && m_shown.record()) m_print->autoPrint();
}

void TFormMain::showStoredRecord(recording::HistoryRecord record, recording::ShownSource source,
                                 const std::string& file) {
    if (record.words.empty() || record.blocks <= 0) return;
    m_timerPlay->stop();
    if (source != recording::ShownSource::Fault) {
        // A record from elsewhere brings its own configuration and rate: the
        // machine's own is kept aside until it is restored.
        config::Configuration& cfg = m_state.configuration();
        if (m_controller) m_controller->borrow();
        config::applyConfigRecord(record.configRecord, cfg);
        if (record.sampleRate > 0.0f) cfg.card.ChnFrq = record.sampleRate;
        if (source == recording::ShownSource::File) appendLog(record.eventLogLine());
    }
    // A stored record brings the normal layout back.
    if (m_oscilLayout) oscilLayout(false);
    const auto previous = m_shown.show(std::move(record), source, file);
    const recording::HistoryRecord& rec = *m_shown.record();
    // The view lets go of the previous words here, before they are freed.
    m_view->setBuffer(display::recordView(rec, viewSourceKind()));
    display::ViewModel& vm = m_view->viewModel();
    if (source == recording::ShownSource::Analysis) {
        // An analysis set is new data as a whole: every channel, the full range.
        if (vm.state().binaryView) vm.setBinaryView(false);
        vm.setScopeMode(display::ScopeMode::All);
        vm.setXZoom(1);
    } else {
        // Scroll so that the trigger point lies in the screen's middle.
        if (vm.valid()) vm.setXPosition(vm.buffer().triggerFrame() - vm.state().displayWidth / 2);
        if (vm.valid() && rec.showsTriggerPage()) showTriggerPage(rec);
    }
    m_view->requestRepaint();
    if (source == recording::ShownSource::Analysis) {
        // A set made from another set says so once.
        std::string caption = windowTitle().toStdString();
        if (!caption.ends_with(analysis::kAnalysisCaptionSuffix)) caption += analysis::kAnalysisCaptionSuffix;
        setWindowCaption(caption);
    } else {
        setPanel(acquisition::kPanelMonitor, rec.statusText());
        if (m_controller) m_controller->postNotice(rec.notice());
        else setPanel(acquisition::kPanelNotice, rec.notice());
        setWindowCaption(m_state.configuration().recorder.WinTitle + rec.captionSuffix());
    }
    // Checked while a stored record (not the live ring) is shown.
    setItemChecked("menuSelectFault", true);
    syncViewChecks();
    syncScrollBars();
}

void TFormMain::showTriggerPage(const recording::HistoryRecord& rec) {
    display::ViewModel& vm = m_view->viewModel();
    const int32_t analog = vm.tables().analog;
    std::vector<int32_t> entries;
    int32_t binary = 0;
    if (rec.triggerKind == 1) {
        // The switch channel that fired, numbered after the analog channels.
        entries.push_back(analog + rec.triggerChannel);
        binary = 1;
    } else if (rec.triggerKind == 2) {
        if (rec.algorithmNo < 0 || rec.algorithmNo >= config::kMaxAlgorithms) return;
        const config::TriggerAlgorithm& a = m_state.configuration().triggers.algorithms[rec.algorithmNo];
        for (int i = 0; i < a.usedChannels(); ++i) entries.push_back(a.Channel[i]);
        for (int i = 0; i < a.associatedAnalog(); ++i) entries.push_back(a.AssAnalogChn[i]);
        for (int i = 0; i < a.associatedSwitch(); ++i) {
            entries.push_back(analog + a.AssSWChn[i]);
            ++binary;
        }
    }
    // Channels outside the buffer's model are dropped by the model.
    vm.showTriggerPage(std::move(entries), binary);
}

void TFormMain::leaveRecord() {
    if (!m_shown.storedRecordShown()) return;
    m_timerPlay->stop();
    // The live source (or nothing) takes the view at the next display tick.
    m_view->clearBuffer();
    m_shown.clear();
    setItemChecked("menuSelectFault", false);
    syncScrollBars();
}

display::SourceKind TFormMain::viewSourceKind() const {
    return m_shown.source() == recording::ShownSource::File ? display::SourceKind::Record
                                                           : display::SourceKind::Fault;
}

void TFormMain::shownDataChanged() {
    const recording::HistoryRecord* rec = m_shown.record();
    if (!rec) return;
    // The words were rewritten in place, or the record replaced: the view
    // reads them again and keeps its place on screen.
    display::ViewModel& vm = m_view->viewModel();
    const int32_t x = vm.state().xStart;
    m_view->setBuffer(display::recordView(*rec, viewSourceKind()));
    if (vm.valid()) vm.setXPosition(x);
    m_view->requestRepaint();
    syncScrollBars();
}

display::DisplayedChannels TFormMain::displayedChannels() const { return m_view->displayedChannels(); }
void TFormMain::requestRepaint() { m_view->requestRepaint(); }
bool TFormMain::oscilloscopeRunning() const {
    return m_controller && m_controller->runState() == acquisition::RunState::Oscilloscope;
}
const config::OscilSettings* TFormMain::oscilloscopeView() const { return m_view->oscilloscope(); }
void TFormMain::showRangeInView(int32_t x, int32_t width) {
    applyResult(m_view->viewModel().showHandedOverRange(x, width), "menuXZoomAny");
    syncViewChecks();
}
configui::CardSnapshotEntries TFormMain::cardSnapshot() {
    if (!m_controller || !m_controller->driver().bound()) return {};
    const acquisition::CardDriverEntries& e = m_controller->driver().entries();
    return {e.Initial, e.StartSnapshot, e.GetSnapshot, e.StopIntr};
}
void TFormMain::setTriggerMarks(std::vector<display::TriggerMark> marks) {
    display::ViewModel& vm = m_view->viewModel();
    if (vm.valid()) vm.setTriggerMarks(std::move(marks));
}

QWidget* TFormMain::itemWidget(std::string_view name) const {
    if (const auto it = m_widgets.find(name); it != m_widgets.end()) return it->second;
    return nullptr;
}

QAction* TFormMain::item(std::string_view name) const {
    if (const auto it = m_items.find(name); it != m_items.end()) return it->second;
    // Items of widgets added later (the view's popup menus) are found by name.
    return findChild<QAction*>(qs(name));
}

// ---------------------------------------------------------------- Host

void TFormMain::setPanel(int panel, const std::string& text) {
    if (panel >= 0 && panel < 6) m_panels[panel]->setText(qs(text));
}
void TFormMain::setWindowCaption(const std::string& caption) { setWindowTitle(qs(caption)); }
void TFormMain::setLogText(const std::string& text) { m_memo1->setPlainText(lines(text)); }
void TFormMain::appendLog(const std::string& line) { m_memo1->appendPlainText(lines(line)); }

// Through the window prompts, like every dialog's boxes, so that a script
// can answer them where no person is.
void TFormMain::message(const std::string& text, const std::string& caption) {
    configui::Prompts::current().message(this, text, caption);
}

bool TFormMain::question(const std::string& text, const std::string& caption, bool defaultAnswer) {
    return configui::Prompts::current().yesNo(this, text, caption, defaultAnswer);
}

void TFormMain::setItemCaption(std::string_view name, const std::string& caption) {
    if (QAction* a = item(name)) a->setText(qs(caption));
}
void TFormMain::setItemHint(std::string_view name, const std::string& hint) {
    if (QAction* a = item(name)) {
        a->setToolTip(qs(hint));
        a->setStatusTip(qs(hint));
    }
}
void TFormMain::setItemChecked(std::string_view name, bool checked) {
    if (QAction* a = item(name)) a->setChecked(checked);
}
void TFormMain::setItemVisible(std::string_view name, bool visible) {
    if (QAction* a = item(name)) a->setVisible(visible);
    else if (QWidget* w = itemWidget(name)) w->setVisible(visible);
}
void TFormMain::setItemEnabled(std::string_view name, bool enabled) {
    if (QAction* a = item(name)) a->setEnabled(enabled);
    else if (QWidget* w = itemWidget(name)) w->setEnabled(enabled);
}
void TFormMain::startTimer(acquisition::TimerId id, int periodMs) { m_bridge.startTimer(id, periodMs); }
void TFormMain::stopTimer(acquisition::TimerId id) { m_bridge.stopTimer(id); }
void TFormMain::watchNotify(int fd) { m_bridge.watchNotify(fd); }
void TFormMain::repaint() {
    // The display tick asks for a new picture: take the ring as it stands now,
    // unless a record is shown.
    if (m_liveSource && !m_shown.storedRecordShown()) {
        if (const auto buffer = m_liveSource()) m_view->setBuffer(*buffer);
        else m_view->clearBuffer();
    }
    m_view->refresh();
    // After the picture: the oscilloscope's lock chooses the screen's start
    // as it draws, and the bar shows where that put it.
    syncScrollBars();
}
void TFormMain::buffersReallocated() {
    // A shown record is a copy and stays; only a view of the ring is dropped.
    if (!m_shown.storedRecordShown()) {
        m_view->clearBuffer();
        syncScrollBars();
    }
}
void TFormMain::runStopped(const acquisition::RunSummary&) {
    refreshCommandStates();
    // The mark labels come back over the last run's picture.
    m_view->updateOverlay();
}

void TFormMain::housekeeping() {
    refreshCommandStates();
    if (!m_marksRestored) {
        // Start-up ends here: the stored mark types are set up without
        // asking for their parameters.
        m_marksRestored = true;
        m_view->restoreMarkTypes();
    }
    emit housekeepingTick();
}
void TFormMain::quit() { close(); }

void TFormMain::registerViewHooks() {
    configui::PageViewHooks hooks;
    hooks.editable = [this] {
        return m_view->viewModel().valid() &&
               !(m_controller && m_controller->runState() == acquisition::RunState::Oscilloscope);
    };
    hooks.showVPage = [this] {
        applyResult(m_view->viewModel().showVPage());
        syncViewChecks();
    };
    configui::registerPageWindow(*this, m_commands, std::move(hooks));
}

void TFormMain::refreshCommandStates() {
    m_commands.forEach([this](const std::string& name, bool enabled) { setItemEnabled(name, enabled); });
}

// ---------------------------------------------------------------- WindowContext

config::Configuration& TFormMain::configuration() { return m_state.configuration(); }
base::SettingsStore& TFormMain::store() { return m_state.store(); }
const config::LoadContext& TFormMain::loadContext() const { return m_state.loadContext(); }
const std::string& TFormMain::programDir() const { return m_state.programDir(); }
bool TFormMain::runActive() const {
    return m_controller && m_controller->runState() != acquisition::RunState::Idle;
}
int TFormMain::networkMode() const { return m_controller ? static_cast<int>(m_controller->networkMode()) : 0; }
bool TFormMain::borrowed() const { return m_state.borrowed(); }
void TFormMain::borrow() {
    if (m_controller) m_controller->borrow();
}
bool TFormMain::configLocked() const { return m_state.commandLine().configLock; }
bool TFormMain::saveSettings() { return m_state.saveSettings(); }
void TFormMain::dropView() {
    if (m_controller) m_controller->dropView();
    if (m_shown.storedRecordShown()) {
        m_timerPlay->stop();
        m_view->clearBuffer();
        m_shown.clear();
        setItemChecked("menuSelectFault", false);
    }
    dropLivePicture();
}
void TFormMain::rebuildView() {
    display::ViewModel& vm = m_view->viewModel();
    if (!vm.valid()) {
        m_view->refresh();  // the idle picture takes new colours too
        return;
    }
    vm.tables() = display::buildChannelTables(m_state.configuration().channels);
    m_view->requestRepaint();
}
void TFormMain::postNotice(const std::string& text) {
    if (m_controller) m_controller->postNotice(text);
    else setPanel(acquisition::kPanelNotice, text);
}
void TFormMain::postMarkNotice(const std::string& text) {
    // A notice not yet shown (a start, a record shown, a warning) was posted
    // for the user to read; the marks' notice must not replace it unseen.
    const QLabel* shown = m_panels[acquisition::kPanelNotice];
    if (m_controller && shown && m_controller->lastNotice() != shown->text().toStdString()) return;
    postNotice(text);
}
void TFormMain::setAlgorithmChooser(std::function<std::optional<int>(int proposed)> chooser) {
    display::MarkHooks hooks = m_view->markHooks();
    hooks.chooseAlgorithm = std::move(chooser);
    m_view->setMarkHooks(std::move(hooks));
}
void TFormMain::setAlgorithmVerdicts(display::AlgorithmVerdicts verdicts) {
    m_view->setAlgorithmVerdicts(std::move(verdicts));
}
std::string TFormMain::shownRecordFile() const { return m_shown.file(); }
const display::ViewModel* TFormMain::viewModel() const { return &m_view->viewModel(); }

configui::BlockRing TFormMain::blockRing() {
    configui::BlockRing r;
    if (!m_controller) return r;
    acquisition::BlockBuffers& b = m_controller->buffers();
    const acquisition::BufferGeometry& g = b.geometry();
    r.words = b.ring();
    r.numChn = g.numChn;
    r.numSamp = g.numSamp;
    r.latestStamp = m_controller->blockTimeStamp();
    recording::RingState& s = r.state;
    s.runActive = runActive();
    s.hasData = m_controller->ringHoldsRun();
    s.oscilloscope = g.ringBlocks <= 1 || m_controller->runState() == acquisition::RunState::Oscilloscope;
    s.maxBlock = std::max(1, g.ringBlocks);
    r.compressRatio = std::max(1, m_state.configuration().channels.CompressRatio);
    if (m_faultStage && !s.oscilloscope) {
        const recording::FaultRecorder& rec = m_faultStage->recorder();
        r.compressRatio = rec.compressRatio();
        s.writeIndex = rec.writeIndex();
        s.tailStart = rec.ringTailStart();
        s.dataGap = rec.dataGap() ? 1 : 0;
    }
    return r;
}

void TFormMain::setTestCondition(const std::string& text) {
    if (m_faultStage) m_faultStage->setTestCondition(text);
}

void TFormMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (m_everShown) return;
    m_everShown = true;
    // A settings file may hold more X divisions than any plot on this
    // screen can show; the drawing limits them, and so do the caption and
    // what is saved. (The plot's own width is not settled before the first
    // layout, so the screen's width bounds it here.)
    display::ViewState& vs = m_view->viewModel().state();
    const int widest = screen() ? screen()->availableGeometry().width() : m_view->plotWidth();
    const int32_t drawn = display::drawnXDivisions(vs.xDivisions, std::max(widest, m_view->plotWidth()));
    if (drawn != vs.xDivisions) {
        vs.xDivisions = drawn;
        setItemCaption("menuDispScale", "X刻度数(=" + std::to_string(drawn) + ")");
    }
}

void TFormMain::closeEvent(QCloseEvent* event) {
    if (!m_closing) {
        m_closing = true;
        emit closing();
        const QRect r = isMaximized() || isMinimized() ? normalGeometry() : geometry();
        m_state.configuration().mainWindow = {r.top(), r.left(), r.width(), r.height()};
        display::stateToSettings(m_view->viewState(), m_state.configuration().view,
                                 m_state.configuration().marks);
        display::markStateToSettings(m_view->marks(), m_state.configuration().marks,
                                     m_state.configuration().view);
        if (m_controller && !m_controller->close())
            std::fprintf(stderr, "movanta: the settings could not be saved\n");
    }
    event->accept();
}

}  // namespace movanta::app
