#include "config/ui/form_group.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "config/dialog_rules.h"
#include "config/ui/channel_dialog_parts.h"
#include "config/ui/command_registry.h"
#include "config/ui/form_bin.h"
#include "config/ui/form_channel.h"
#include "config/ui/window_context.h"
#include "config/ui/widgets.h"

namespace movanta::configui {

TFormGroup::TFormGroup(WindowContext& ctx, QWidget* parent)
    : TFormDialog(ctx, "Group", parent), m_work(std::make_unique<config::Configuration>()) {
    setWindowTitle(u8("通道组设置"));

    m_group = namedEdit(this, "Edit_Group", true);
    m_analog = namedEdit(this, "Edit_Analog");
    m_binary = namedEdit(this, "Edit_Binary");
    m_acFrq = namedEdit(this, "Edit_ACFrq");
    m_envTemp = namedEdit(this, "EditEnvTemp");
    m_totalPages = namedEdit(this, "Edit_TotalPages");
    m_sampPerPeriod = namedEdit(this, "Edit_SampPerPeriod", true);

    auto* form = new QFormLayout;
    form->addRow(labelFor(m_group, u8("模拟通道组"), "LabelGroup"), m_group);
    form->addRow(labelFor(m_analog, u8("模拟通道数"), "LabelAnalog"), m_analog);
    form->addRow(labelFor(m_binary, u8("开关量个数"), "LabelBinary"), m_binary);
    form->addRow(labelFor(m_acFrq, u8("交流频率Hz"), "LabelACFrq"), m_acFrq);
    form->addRow(labelFor(m_sampPerPeriod, u8("周波采样数"), "LabelSampPerPeriod"),
                 m_sampPerPeriod);
    form->addRow(labelFor(m_envTemp, u8("环境温度(℃)"), "LabelEnvTemp"), m_envTemp);
    form->addRow(labelFor(m_totalPages, u8("图形分页数"), "LabelTotalPages"), m_totalPages);

    auto* analogButton = new QPushButton(u8("模拟量设置"), this);
    analogButton->setObjectName("ButtonAnalog");
    auto* binaryButton = new QPushButton(u8("开关量设置"), this);
    binaryButton->setObjectName("ButtonBinary");

    auto* channelButtons = new QHBoxLayout;
    channelButtons->addWidget(analogButton);
    channelButtons->addWidget(binaryButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(channelButtons);
    layout->addStretch(1);
    layout->addLayout(closeButtons(this, nullptr, m_ok));

    // The settings change only while no run is active, and never under the lock.
    guardOk(m_ok, true, true);

    setMinimumWidth(300);

    connect(m_acFrq, &QLineEdit::textChanged, this, &TFormGroup::refreshHints);
    connect(m_envTemp, &QLineEdit::textChanged, this, &TFormGroup::refreshHints);
    connect(analogButton, &QPushButton::clicked, this, &TFormGroup::onAnalog);
    connect(binaryButton, &QPushButton::clicked, this, &TFormGroup::onBinary);
    connect(m_ok, &QPushButton::clicked, this, &TFormGroup::onOk);
    connect(this, &QDialog::finished, this, &TFormGroup::afterClose);
}

TFormGroup::~TFormGroup() = default;

void TFormGroup::openDialog() {
    if (isVisible()) {
        raise();
        activateWindow();
        return;
    }
    fill();
    open();
}

void TFormGroup::fill() {
    *m_work = context().configuration();
    const config::ChannelModel& m = m_work->channels;
    m_analogBefore = m.Analog_Num;
    m_switchBefore = m.SW_Num;
    const config::GroupDialogInput shown = config::groupDialogFields(m);
    m_group->setText(QString::number(m.Total_Line));
    m_analog->setText(qs(shown.analog));
    m_binary->setText(qs(shown.binary));
    m_acFrq->setText(qs(shown.acFrq));
    m_envTemp->setText(qs(shown.envTemp));
    m_totalPages->setText(qs(shown.totalPages));
    refreshHints();
}

void TFormGroup::refreshHints() {
    m_sampPerPeriod->setText(
        QString::number(config::groupDialogPointsPerCycle(*m_work, text(m_acFrq))));
    const QString hint = qs(config::groupDialogProbeHint(m_work->channels, text(m_envTemp)));
    m_envTemp->setToolTip(hint);
    if (QWidget* label = findChild<QWidget*>("LabelEnvTemp")) label->setToolTip(hint);
}

void TFormGroup::storeTypedPages() {
    const int32_t pages = config::groupDialogTotalPages(text(m_totalPages));
    m_work->channels.TotalPages = pages;
    m_totalPages->setText(QString::number(pages));
}

void TFormGroup::onAnalog() {
    storeTypedPages();
    const int count = config::groupDialogTypedCount(text(m_analog), m_work->channels.Analog_Num,
                                                    config::kMaxAnalog);
    if (count <= 0) return;
    if (!m_channel) m_channel = new TFormChannel(context(), this);
    m_channel->openFor(*m_work, count);
}

void TFormGroup::onBinary() {
    storeTypedPages();
    const int count =
        config::groupDialogTypedCount(text(m_binary), m_work->channels.SW_Num, config::kMaxSwitch);
    if (count <= 0) return;
    if (!m_bin) m_bin = new TFormBin(context(), this);
    m_bin->openFor(*m_work, count);
}

void TFormGroup::onOk() {
    if (!okAllowed()) return;
    const config::GroupDialogInput typed{text(m_analog), text(m_binary), text(m_acFrq),
                                         text(m_envTemp), text(m_totalPages)};
    if (const auto refusal =
            config::confirmGroupDialog(*m_work, typed, context().loadContext().capacity)) {
        showMessage(*refusal);
        return;
    }
    config::takeGroupDialogEdits(context().configuration(), *m_work);
    accept();
}

void TFormGroup::afterClose(int result) {
    WindowContext& ctx = context();
    const config::Configuration& cfg = ctx.configuration();
    if (const auto m = config::groupDialogAfterClose(cfg)) showMessage(*m);
    // Cancel leaves the configuration as it was, so there is nothing to write.
    if (result == QDialog::Accepted) ctx.saveSettings();
    if (cfg.channels.Analog_Num == m_analogBefore && cfg.channels.SW_Num == m_switchBefore)
        ctx.rebuildView();
    else
        ctx.dropView();
}

void registerGroupWindows(WindowContext& ctx, CommandRegistry& reg) {
    auto form = std::make_shared<QPointer<TFormGroup>>();
    reg.add("menuBusConfig", [&ctx, form] {
        if (!*form) *form = new TFormGroup(ctx, ctx.mainWindow());
        (*form)->openDialog();
    });
}

}  // namespace movanta::configui
