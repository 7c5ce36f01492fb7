// The main window. It hosts run control: the status bar, the event log and
// the recorder's commands; the waveform view is added around it.
#pragma once

#include <QMainWindow>

#include <array>
#include <map>
#include <string>

#include "acquisition/host.h"

class QAction;
class QLabel;
class QPlainTextEdit;

namespace movanta::acquisition {
class ProgramState;
class RunController;
}  // namespace movanta::acquisition

namespace movanta::app {

class ControllerBridge;

class TFormMain : public QMainWindow, public acquisition::Host {
    Q_OBJECT
public:
    TFormMain(acquisition::ProgramState& state, ControllerBridge& bridge, QWidget* parent = nullptr);

    void setController(acquisition::RunController* controller) { m_controller = controller; }

    // Host
    void setPanel(int panel, const std::string& text) override;
    void setWindowCaption(const std::string& caption) override;
    void setLogText(const std::string& text) override;
    void appendLog(const std::string& line) override;
    void message(const std::string& text, const std::string& caption) override;
    bool question(const std::string& text, const std::string& caption, bool defaultAnswer) override;
    void setItemCaption(std::string_view item, const std::string& caption) override;
    void setItemHint(std::string_view item, const std::string& hint) override;
    void setItemChecked(std::string_view item, bool checked) override;
    void setItemVisible(std::string_view item, bool visible) override;
    void setItemEnabled(std::string_view item, bool enabled) override;
    void startTimer(acquisition::TimerId id, int periodMs) override;
    void stopTimer(acquisition::TimerId id) override;
    void watchNotify(int fd) override;
    void repaint() override;
    void quit() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QAction* action(std::string_view item);

    acquisition::ProgramState& m_state;
    ControllerBridge& m_bridge;
    acquisition::RunController* m_controller = nullptr;
    QPlainTextEdit* m_memo1 = nullptr;  // the event log (`Memo1`)
    std::array<QLabel*, 6> m_panels{};
    std::map<std::string, QAction*, std::less<>> m_actions;
    bool m_closing = false;
};

}  // namespace movanta::app
