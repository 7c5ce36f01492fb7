#include "recording/ui/form_exp_text.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "config/ui/window_context.h"
#include "recording/ui/form_fault.h"

namespace movanta::recordingui {

TFormExpText::TFormExpText(configui::WindowContext& ctx, recording::HistoryTexts& texts,
                           QWidget* parent)
    : TFormDialog(ctx, "ExpText", parent), m_texts(texts) {
    setWindowTitle(QStringLiteral("试验条件输入"));
    setModal(false);
    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(QStringLiteral("MemoExpText"));
    m_memo->setTabChangesFocus(true);
    m_memo->setPlainText(memoText(m_texts.expText));
    m_memo->setAccessibleName(QStringLiteral("试验条件"));
    auto* hide = namedButton(this, "隐藏窗口", "ButtonHide");
    m_topMost = new QCheckBox(QStringLiteral("顶层窗口"), this);
    m_topMost->setObjectName(QStringLiteral("CheckBoxTopMost"));

    auto* row = new QHBoxLayout;
    row->addWidget(m_topMost);
    row->addStretch(1);
    row->addWidget(hide);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(m_memo, 1);
    outer->addLayout(row);
    resize(420, 240);

    connect(m_memo, &QPlainTextEdit::textChanged, this, [this] { MemoExpTextChange(); });
    // Closing the window only hides it; its place is kept.
    connect(hide, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_topMost, &QCheckBox::toggled, this, [this] { CheckBoxTopMostClick(); });
}

void TFormExpText::MemoExpTextChange() {
    m_texts.setExpText(storedText(m_memo->toPlainText()));
    m_texts.save(context().store());
    // The next fault record already carries the text as it stands now.
    context().setTestCondition(m_texts.expText);
}

void TFormExpText::CheckBoxTopMostClick() {
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, m_topMost->isChecked());
    // A changed window flag hides the window until it is shown again.
    if (visible) show();
}

}  // namespace movanta::recordingui
