// TFormFileInfo, "保存采样结果": the name and the user text of a record file
// the user saves (the whole block ring or the displayed range). OK leaves
// only with a name the record directory can take, and an existing file is
// replaced only when the user says so.
#pragma once

#include <string>

#include "config/ui/form_dialog.h"
#include "recording/history.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace movanta::recordingui {

class TFormFileInfo : public configui::TFormDialog {
    Q_OBJECT
public:
    /// `texts` holds the user text between saves (and at the program's end)
    /// and the test condition text "试验信息" copies.
    TFormFileInfo(configui::WindowContext& ctx, recording::HistoryTexts& texts,
                  QWidget* parent = nullptr);

    /// Before each save: the directory the file goes to and the name
    /// proposed for it ("F" + `now` as yyyymmddhhnnss + ".DAT").
    void prepare(const std::string& directory, double now);

    /// Where the file goes, ending in '/'.
    const std::string& directory() const { return m_dir; }
    std::string fileName() const;
    /// The user text as stored (CR LF line breaks).
    std::string userText() const;

private:
    void ButtonOKClick();

    recording::HistoryTexts& m_texts;
    std::string m_dir;
    QLabel* m_path = nullptr;
    QLineEdit* m_name = nullptr;
    QPlainTextEdit* m_info = nullptr;
};

}  // namespace movanta::recordingui
