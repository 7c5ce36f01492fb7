#include "recording/ui/form_file_info.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <filesystem>

#include "config/save_path.h"
#include "config/ui/widgets.h"
#include "config/ui/window_context.h"
#include "recording/ui/form_fault.h"

namespace movanta::recordingui {

namespace {

QString u(const char* s) {
    return QString::fromUtf8(s);
}

}  // namespace

TFormFileInfo::TFormFileInfo(configui::WindowContext& ctx, recording::HistoryTexts& texts,
                             QWidget* parent)
    : TFormDialog(ctx, "FileInfo", parent), m_texts(texts) {
    setWindowTitle(u("保存采样结果"));
    m_path = new QLabel(this);
    m_path->setObjectName(QStringLiteral("LabelPath"));
    m_path->setWordWrap(true);
    m_path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_name = configui::namedEdit(this, "EditFileName");
    m_info = new QPlainTextEdit(this);
    m_info->setObjectName(QStringLiteral("MemoUserInfo"));
    m_info->setTabChangesFocus(true);
    m_info->setPlainText(memoText(m_texts.userInfo));

    auto* defaults = namedButton(this, "缺省信息", "ButtonDefaultInfo");
    auto* exp = namedButton(this, "试验信息", "ButtonExpInfo");
    auto* ok = namedButton(this, "确定", "ButtonOK");
    ok->setDefault(true);
    auto* cancel = namedButton(this, "取消", "ButtonCancel");

    auto* outer = new QVBoxLayout(this);
    outer->addWidget(m_path);
    outer->addWidget(labelFor(m_name, u("请选择文件名"), "LabelFileName"));
    outer->addWidget(m_name);
    auto* infoRow = new QHBoxLayout;
    infoRow->addWidget(labelFor(m_info, u("请输入自定义标识信息："), "LabelUserInfo"));
    infoRow->addStretch(1);
    infoRow->addWidget(defaults);
    infoRow->addWidget(exp);
    outer->addLayout(infoRow);
    outer->addWidget(m_info, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    outer->addLayout(buttons);
    resize(460, 320);

    connect(defaults, &QPushButton::clicked, this,
            [this] { m_info->setPlainText(memoText(recording::kManualSaveInfo)); });
    connect(exp, &QPushButton::clicked, this,
            [this] { m_info->setPlainText(memoText(m_texts.expText)); });
    // The text stays for the next save and is kept at the program's end.
    connect(m_info, &QPlainTextEdit::textChanged, this, [this] {
        m_texts.userInfo = storedText(m_info->toPlainText());
        m_texts.save(context().store());
    });
    connect(ok, &QPushButton::clicked, this, [this] { ButtonOKClick(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormFileInfo::prepare(const std::string& directory, double now) {
    m_dir = config::withTrailingSlash(directory);
    m_path->setText(configui::qs(recording::saveDialogPathLabel(directory)));
    m_name->setText(configui::qs(recording::saveDialogDefaultName(now)));
    m_name->selectAll();
    m_name->setFocus();
}

std::string TFormFileInfo::fileName() const {
    return m_name->text().trimmed().toStdString();
}

std::string TFormFileInfo::userText() const {
    return storedText(m_info->toPlainText());
}

void TFormFileInfo::ButtonOKClick() {
    const std::string name = fileName();
    if (const auto m = recording::checkSaveFileName(name)) {
        showMessage(*m);
        m_name->setFocus();
        return;
    }
    std::error_code ec;
    if (std::filesystem::exists(m_dir + name, ec)) {
        const config::DialogMessage q = recording::overwriteQuestion(name);
        if (!configui::Prompts::current().yesNo(this, q.text, q.caption, false)) {
            m_name->setFocus();
            return;
        }
    }
    accept();
}

}  // namespace movanta::recordingui
