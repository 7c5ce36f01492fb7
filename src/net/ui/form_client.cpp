#include "net/ui/form_client.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "config/ui/form_geometry.h"

namespace movanta::netui {

namespace {
QString u(const char* s) { return QString::fromUtf8(s); }
}  // namespace

TFormClient::TFormClient(base::SettingsStore& store, QWidget* parent) : QDialog(parent), m_store(store) {
    setObjectName("FormClient");
    setWindowTitle(u("连接到远程采集站"));
    setModal(true);

    auto* label = new QLabel(u("远程采集站地址:"), this);
    label->setObjectName("Label1");
    m_edit = new QLineEdit(this);
    m_edit->setObjectName("Edit_Server");
    label->setBuddy(m_edit);
    auto* ok = new QPushButton(u("确定"), this);
    ok->setObjectName("ButtonOK");
    ok->setDefault(true);
    auto* cancel = new QPushButton(u("取消"), this);
    cancel->setObjectName("ButtonCancel");

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_edit);
    layout->addStretch(1);
    layout->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(300, 120);
}

bool TFormClient::askAddress(QWidget* parent, base::SettingsStore& store, std::string& address) {
    TFormClient dialog(store, parent);
    dialog.m_edit->setText(QString::fromStdString(address));
    dialog.m_edit->selectAll();
    configui::restoreFormGeometry(dialog, store, "Client", 100);
    if (dialog.exec() != QDialog::Accepted) return false;
    address = dialog.m_edit->text().trimmed().toStdString();
    return true;
}

void TFormClient::done(int result) {
    configui::storeFormGeometry(*this, m_store, "Client");
    QDialog::done(result);
}

}  // namespace movanta::netui
