// TFormExpText, "试验条件输入": the test condition text, edited while the
// recorder runs. Every change heads the user text of the fault records from
// then on. The window is not modal and may stay above the others.
#pragma once

#include "config/ui/form_dialog.h"
#include "recording/history.h"

class QCheckBox;
class QPlainTextEdit;

namespace movanta::recordingui {

class TFormExpText : public configui::TFormDialog {
    Q_OBJECT
public:
    TFormExpText(configui::WindowContext& ctx, recording::HistoryTexts& texts,
                 QWidget* parent = nullptr);

private:
    void MemoExpTextChange();
    void CheckBoxTopMostClick();

    recording::HistoryTexts& m_texts;
    QPlainTextEdit* m_memo = nullptr;
    QCheckBox* m_topMost = nullptr;
};

}  // namespace movanta::recordingui
