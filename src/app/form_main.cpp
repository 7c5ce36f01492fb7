#include "app/form_main.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

#include <cstdio>
#include <vector>

#include "acquisition/program_state.h"
#include "acquisition/run_controller.h"
#include "app/controller_bridge.h"
#include "app/main_menus.h"
#include "display/ui/waveform_view.h"
#include "config/persistence.h"

namespace movanta::app {

namespace {
QString qs(const std::string& s) { return QString::fromStdString(s); }
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
/// Multi-line texts carry CR LF; widgets want line feeds.
QString lines(const std::string& s) { return qs(s).replace(QStringLiteral("\r\n"), QStringLiteral("\n")); }

/// Extra width of the narrow status-bar panels beyond their longest text.
constexpr int kPanelPadding = 9;
}  // namespace

QFont TFormMain::appFont() { return QFont(QStringLiteral("WenQuanYi Micro Hei"), 9); }

TFormMain::TFormMain(acquisition::ProgramState& state, ControllerBridge& bridge, QWidget* parent)
    : QMainWindow(parent), m_state(state), m_bridge(bridge) {
    setObjectName("FormMain");
    setFont(appFont());
    setWindowTitle(QString::fromUtf8(acquisition::kStartUpText));
    setMinimumSize(200, 200);

    // The waveform view above the event log.
    m_splitter = new QSplitter(Qt::Vertical, this);
    m_splitter->setObjectName("SplitterView");
    auto* view = new display::WaveformView(m_splitter);
    view->setObjectName("PaintBoxView");
    view->setMinimumHeight(40);
    view->setConfiguration(&state.configuration());
    view->viewState() = display::stateFromSettings(state.configuration().view, state.configuration().marks);
    m_view = view;
    m_memo1 = new QPlainTextEdit(m_splitter);
    m_memo1->setObjectName("Memo1");
    m_memo1->setReadOnly(true);
    m_memo1->setPlainText(QStringLiteral("No Faults detected!"));
    m_splitter->addWidget(view);
    m_splitter->addWidget(m_memo1);
    m_splitter->setStretchFactor(0, 4);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({400, 100});
    setCentralWidget(m_splitter);

    buildMenus();
    buildToolBar();
    buildStatusBar();
    placeOnScreen();
}

// ---------------------------------------------------------------- building

void TFormMain::buildMenus() {
    const std::string title = m_state.instance().titleText();
    for (const MainMenu& def : mainMenus()) {
        QMenu* top = menuBar()->addMenu(qs(std::string(def.caption)));
        top->setObjectName(QString::fromUtf8(def.name) + QStringLiteral("Popup"));
        top->setAttribute(Qt::WA_WindowPropagation);
        top->menuAction()->setObjectName(def.name);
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
                const std::string name = it.name;
                if (it.flags & kWired) connect(a, &QAction::triggered, this, [this, name] { runCommand(name); });
                else a->setEnabled(false);  // its subsystem is not part of the program yet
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
        if (def.flags & kWired) connect(a, &QAction::triggered, this, [this, name] { runCommand(name); });
        else a->setEnabled(false);
        if (QWidget* w = bar->widgetForAction(a)) w->setObjectName(def.name);
        m_items[def.name] = a;
    }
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
    if (!m_controller) return;
    if (name == "menuStartMovanta" || name == "ToolButtonStartMovanta") m_controller->menuStartMovantaClick();
    else if (name == "menuMonitor" || name == "ToolButtonMonitor") m_controller->menuMonitorClick();
    else if (name == "menuTriggerFault" || name == "ToolButtonTriggerFault") m_controller->menuTriggerFaultClick();
    else if (name == "menuPause" || name == "ToolButtonPause") m_controller->menuPauseClick();
    else if (name == "menuRestoreConfig") m_controller->menuRestoreConfigClick();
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

void TFormMain::message(const std::string& text, const std::string& caption) {
    QMessageBox::information(this, qs(caption), lines(text));
}

bool TFormMain::question(const std::string& text, const std::string& caption, bool defaultAnswer) {
    const auto def = defaultAnswer ? QMessageBox::Yes : QMessageBox::No;
    return QMessageBox::question(this, qs(caption), lines(text), QMessageBox::Yes | QMessageBox::No, def) ==
           QMessageBox::Yes;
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
}
void TFormMain::setItemEnabled(std::string_view name, bool enabled) {
    if (QAction* a = item(name)) a->setEnabled(enabled);
}
void TFormMain::startTimer(acquisition::TimerId id, int periodMs) { m_bridge.startTimer(id, periodMs); }
void TFormMain::stopTimer(acquisition::TimerId id) { m_bridge.stopTimer(id); }
void TFormMain::watchNotify(int fd) { m_bridge.watchNotify(fd); }
void TFormMain::repaint() {
    // The display tick asks for a new picture: take the ring as it stands now.
    if (m_liveSource) {
        if (const auto buffer = m_liveSource()) m_view->setBuffer(*buffer);
        else m_view->clearBuffer();
    }
    m_view->refresh();
}
void TFormMain::buffersReallocated() { m_view->clearBuffer(); }
void TFormMain::quit() { close(); }

void TFormMain::closeEvent(QCloseEvent* event) {
    if (!m_closing) {
        m_closing = true;
        const QRect r = isMaximized() || isMinimized() ? normalGeometry() : geometry();
        m_state.configuration().mainWindow = {r.top(), r.left(), r.width(), r.height()};
        display::stateToSettings(m_view->viewState(), m_state.configuration().view,
                                 m_state.configuration().marks);
        if (m_controller && !m_controller->close())
            std::fprintf(stderr, "movanta: the settings could not be saved\n");
    }
    event->accept();
}

}  // namespace movanta::app
