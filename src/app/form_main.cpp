#include "app/form_main.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>

#include "acquisition/program_state.h"
#include "acquisition/run_controller.h"
#include "app/controller_bridge.h"
#include "config/persistence.h"

namespace movanta::app {

namespace {
QString qs(const std::string& s) { return QString::fromStdString(s); }
/// Multi-line texts carry CR LF; widgets want line feeds.
QString lines(const std::string& s) { return qs(s).replace(QStringLiteral("\r\n"), QStringLiteral("\n")); }
}  // namespace

TFormMain::TFormMain(acquisition::ProgramState& state, ControllerBridge& bridge, QWidget* parent)
    : QMainWindow(parent), m_state(state), m_bridge(bridge) {
    setObjectName("FormMain");
    setWindowTitle(QString::fromUtf8(acquisition::kStartUpText));
    m_memo1 = new QPlainTextEdit(this);
    m_memo1->setObjectName("Memo1");
    m_memo1->setReadOnly(true);
    m_memo1->setPlainText(QStringLiteral("No Faults detected!"));
    setCentralWidget(m_memo1);

    auto addAction = [this](QMenu* menu, const char* name, const QString& text, auto handler) {
        auto* a = menu->addAction(text);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, handler);
        m_actions[name] = a;
        return a;
    };
    QMenu* file = menuBar()->addMenu(QStringLiteral("文件(&F)"));
    addAction(file, "menuExit", QStringLiteral("退出(&X)"), [this] { close(); });
    QMenu* actions = menuBar()->addMenu(QStringLiteral("动作(&A)"));
    const QString title = qs(state.instance().titleText());
    addAction(actions, "menuStartMovanta", QStringLiteral("启动") + title + QStringLiteral("(&S)"), [this] {
        if (m_controller) m_controller->menuStartMovantaClick();
    })->setCheckable(true);
    addAction(actions, "menuMonitor", QStringLiteral("实时监控波形"), [this] {
        if (m_controller) m_controller->menuMonitorClick();
    })->setCheckable(true);
    addAction(actions, "menuTriggerFault", QStringLiteral("手动触发记录(&T)"), [this] {
        if (m_controller) m_controller->menuTriggerFaultClick();
    });
    addAction(actions, "menuPause", QStringLiteral("暂停"), [this] {
        if (m_controller) m_controller->menuPauseClick();
    })->setCheckable(true);
    QMenu* params = menuBar()->addMenu(QStringLiteral("系统参数(&P)"));
    m_actions["menuSysParam"] = params->menuAction();
    addAction(params, "menuRestoreConfig", QStringLiteral("恢复本机配置(&R)"), [this] {
        if (m_controller) m_controller->menuRestoreConfigClick();
    })->setVisible(false);

    QToolBar* tools = addToolBar(QStringLiteral("工具"));
    auto* start = tools->addAction(QStringLiteral("启动"));
    start->setCheckable(true);
    start->setToolTip(QStringLiteral("启动") + title);
    connect(start, &QAction::triggered, this, [this, start] {
        start->setChecked(!start->isChecked());  // the controller sets the pressed state
        if (m_controller) m_controller->menuStartMovantaClick();
    });
    m_actions["ToolButtonStartMovanta"] = start;

    for (int i = 0; i < 6; ++i) {
        m_panels[i] = new QLabel(this);
        statusBar()->addWidget(m_panels[i], i == 5 ? 1 : 0);
    }

    config::WindowGeometry g = state.configuration().mainWindow;
    const auto screens = QGuiApplication::screens();
    if (screens.size() == 1) {
        const QRect s = screens.front()->availableGeometry();
        g = config::fitToScreen(g, s.width(), s.height(), 200);
    }
    setGeometry(g.left, g.top, g.width, g.height);
}

QAction* TFormMain::action(std::string_view item) {
    const auto it = m_actions.find(item);
    return it == m_actions.end() ? nullptr : it->second;
}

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
    const auto def = defaultAnswer ? QMessageBox::Ok : QMessageBox::Cancel;
    return QMessageBox::question(this, qs(caption), lines(text), QMessageBox::Ok | QMessageBox::Cancel, def) ==
           QMessageBox::Ok;
}

void TFormMain::setItemCaption(std::string_view item, const std::string& caption) {
    if (QAction* a = action(item)) a->setText(qs(caption));
}
void TFormMain::setItemHint(std::string_view item, const std::string& hint) {
    if (QAction* a = action(item)) a->setToolTip(qs(hint));
}
void TFormMain::setItemChecked(std::string_view item, bool checked) {
    if (QAction* a = action(item)) a->setChecked(checked);
}
void TFormMain::setItemVisible(std::string_view item, bool visible) {
    if (QAction* a = action(item)) a->setVisible(visible);
}
void TFormMain::setItemEnabled(std::string_view item, bool enabled) {
    if (QAction* a = action(item)) a->setEnabled(enabled);
}
void TFormMain::startTimer(acquisition::TimerId id, int periodMs) { m_bridge.startTimer(id, periodMs); }
void TFormMain::stopTimer(acquisition::TimerId id) { m_bridge.stopTimer(id); }
void TFormMain::watchNotify(int fd) { m_bridge.watchNotify(fd); }
void TFormMain::repaint() { update(); }
void TFormMain::quit() { close(); }

void TFormMain::closeEvent(QCloseEvent* event) {
    if (!m_closing) {
        m_closing = true;
        const QRect r = geometry();
        m_state.configuration().mainWindow = {r.top(), r.left(), r.width(), r.height()};
        if (m_controller && !m_controller->close())
            std::fprintf(stderr, "movanta: the settings could not be saved\n");
    }
    event->accept();
}

}  // namespace movanta::app
