#include "app/form_main.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>

#include "acquisition/program_state.h"
#include "config/persistence.h"

namespace movanta::app {

TFormMain::TFormMain(acquisition::ProgramState& state, QWidget* parent)
    : QMainWindow(parent), m_state(state) {
    setObjectName("FormMain");
    setWindowTitle(QString::fromUtf8(acquisition::kStartUpText));
    m_memo1 = new QPlainTextEdit(this);
    m_memo1->setObjectName("Memo1");
    m_memo1->setReadOnly(true);
    m_memo1->setPlainText(QStringLiteral("No Faults detected!"));
    setCentralWidget(m_memo1);

    config::WindowGeometry g = state.configuration().mainWindow;
    const auto screens = QGuiApplication::screens();
    if (screens.size() == 1) {
        const QRect s = screens.front()->availableGeometry();
        g = config::fitToScreen(g, s.width(), s.height(), 200);
    }
    setGeometry(g.left, g.top, g.width, g.height);
}

void TFormMain::showStartUpLog(const std::vector<std::string>& lines) {
    m_memo1->clear();
    for (const auto& line : lines) appendLog(QString::fromStdString(line));
}

void TFormMain::appendLog(const QString& line) { m_memo1->appendPlainText(line); }

void TFormMain::closeEvent(QCloseEvent* event) {
    const QRect r = geometry();
    m_state.configuration().mainWindow = {r.top(), r.left(), r.width(), r.height()};
    event->accept();
}

}  // namespace movanta::app
