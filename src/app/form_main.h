// The main window. For now it shows the event log; the run controls, views
// and menus of the recorder are added around it.
#pragma once

#include <QMainWindow>

#include <string>
#include <vector>

class QPlainTextEdit;

namespace movanta::acquisition {
class ProgramState;
}

namespace movanta::app {

class TFormMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TFormMain(acquisition::ProgramState& state, QWidget* parent = nullptr);

    /// The start-up log replaces the placeholder text; later lines are appended.
    void showStartUpLog(const std::vector<std::string>& lines);
    void appendLog(const QString& line);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    acquisition::ProgramState& m_state;
    QPlainTextEdit* m_memo1 = nullptr;  // the event log (`Memo1`)
};

}  // namespace movanta::app
