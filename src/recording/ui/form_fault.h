// TFormFault, "历史数据库管理": the record files of the record directory, the
// check report of the one named, its block range, and deleting, relabelling
// and repairing it. The rules are the history browser's; this window shows
// what it reports and hands it what the user typed.
#pragma once

#include <QString>

#include <string>

#include "config/ui/form_dialog.h"
#include "recording/history.h"

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace movanta::recordingui {

/// Texts in records and settings break lines with CR LF; text boxes with LF.
QString memoText(const std::string& stored);
std::string storedText(const QString& memo);
/// A push button with its object name that Enter does not press unless it
/// is the dialog's default.
QPushButton* namedButton(QWidget* parent, const char* text, const char* objectName);

class TFormFault : public configui::TFormDialog {
    Q_OBJECT
public:
    explicit TFormFault(configui::WindowContext& ctx, QWidget* parent = nullptr);

    /// Opening for loading: the list shows `directory`, "显示全范围" is
    /// checked, repair is off until a check allows it, and the name
    /// confirmed last is selected (and checked afresh).
    void openForLoading(const std::string& directory);

    const recording::HistoryBrowser& browser() const { return m_browser; }

private:
    // Handlers, named after the components they belong to.
    void EditFileNameChange();
    void FileListBox1Change();
    void ButtonOKClick();
    void ButtonDeleteClick();
    void ButtonUpdateUserInfoClick();
    void ButtonFixFileClick();
    void CheckBoxDispAllClick();
    void EditBeginBlockChange();
    void EditEndBlockChange();

    /// Fills the list from the directory; keeps the name field as it is.
    void refreshList();
    /// Puts `name` into the name field and checks it, also when the field
    /// already holds it (the file may have changed).
    void selectName(const std::string& name);
    /// The report, the user text, the repair button and the range fields
    /// from the browser.
    void showCheck();
    void showRange();

    recording::HistoryBrowser m_browser;
    QListWidget* m_list = nullptr;
    QLineEdit* m_name = nullptr;
    QPlainTextEdit* m_report = nullptr;
    QPlainTextEdit* m_user = nullptr;
    QCheckBox* m_all = nullptr;
    QLineEdit* m_begin = nullptr;
    QLineEdit* m_end = nullptr;
    QPushButton* m_fix = nullptr;
    bool m_filling = false;  // the window itself is writing its fields
};

}  // namespace movanta::recordingui
