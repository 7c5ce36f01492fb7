#include "recording/ui/form_sel_algorithm.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "config/ui/window_context.h"
#include "recording/algorithm_editor.h"

namespace movanta::recordingui {

TFormSelAlgorithm::TFormSelAlgorithm(configui::WindowContext& ctx, QWidget* parent)
    : TFormDialog(ctx, "SelAlgorithm", parent) {
    setWindowTitle(QStringLiteral("选择启动/触发算法号"));

    m_list = new QComboBox(this);
    m_list->setObjectName("ComboBoxAlgorithmList");
    m_list->setAccessibleName(windowTitle());
    m_list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_list->setMinimumContentsLength(28);
    // The number travels through this hidden field, as callers expect it.
    m_number = new QLineEdit(this);
    m_number->setObjectName("EditAlgorithmNo");
    m_number->setAccessibleName(QStringLiteral("算法号"));
    m_number->hide();
    m_channels = new QLabel(this);
    m_channels->setObjectName("LabelChnNum");
    m_associated = new QLabel(this);
    m_associated->setObjectName("LabelAss");

    auto* ok = new QPushButton(QStringLiteral("确认"), this);
    ok->setObjectName("ButtonOK");
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName("ButtonCancel");
    cancel->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(m_number);
    layout->addWidget(m_channels);
    layout->addWidget(m_associated);
    layout->addStretch(1);
    layout->addLayout(buttons);

    connect(m_list, &QComboBox::currentIndexChanged, this,
            &TFormSelAlgorithm::ComboBoxAlgorithmListChange);
    connect(m_number, &QLineEdit::editingFinished, this, &TFormSelAlgorithm::EditAlgorithmNoChange);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(380, 150);
}

int TFormSelAlgorithm::algorithmNum() const {
    return std::clamp(context().configuration().triggers.Algorithm_Num, 0, config::kMaxAlgorithms);
}

void TFormSelAlgorithm::propose(int proposed) {
    const config::TriggerSettings& t = context().configuration().triggers;
    {
        const QSignalBlocker quiet(m_list);
        m_list->clear();
        for (int i = 0; i < algorithmNum(); ++i)
            m_list->addItem(QString::fromStdString(
                recording::pickerEntry(i, t.algorithms[static_cast<std::size_t>(i)])));
    }
    m_number->setText(QString::number(proposed));
    EditAlgorithmNoChange();
}

int TFormSelAlgorithm::chosen() const {
    return recording::clampPickedNumber(m_number->text().toStdString(), algorithmNum());
}

void TFormSelAlgorithm::ComboBoxAlgorithmListChange(int index) {
    if (index < 0 || index >= algorithmNum()) {
        m_channels->clear();
        m_associated->clear();
        return;
    }
    const config::TriggerAlgorithm& a =
        context().configuration().triggers.algorithms[static_cast<std::size_t>(index)];
    m_number->setText(QString::number(index));
    m_channels->setText(QString::fromStdString(recording::pickerChannelLabel(index, a)));
    m_associated->setText(QString::fromStdString(recording::pickerAssociatedLabel(a)));
}

void TFormSelAlgorithm::EditAlgorithmNoChange() {
    const int n = chosen();
    m_number->setText(QString::number(n));
    if (algorithmNum() == 0) {
        ComboBoxAlgorithmListChange(-1);
        return;
    }
    if (m_list->currentIndex() == n)
        ComboBoxAlgorithmListChange(n);
    else
        m_list->setCurrentIndex(n);
}

std::optional<int> TFormSelAlgorithm::pick(configui::WindowContext& ctx, int proposed,
                                           QWidget* parent) {
    TFormSelAlgorithm d(ctx, parent);
    d.propose(proposed);
    if (d.exec() != QDialog::Accepted) return std::nullopt;
    return d.chosen();
}

}  // namespace movanta::recordingui
