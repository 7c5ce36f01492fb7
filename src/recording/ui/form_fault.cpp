#include "recording/ui/form_fault.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

#include "config/ui/widgets.h"
#include "config/ui/window_context.h"

namespace movanta::recordingui {

namespace {

QString u(const char* s) {
    return QString::fromUtf8(s);
}

constexpr const char* kConfigFilter = "配置文件 (*.fcg)|*.fcg|所有文件 (*.*)|*.*";
constexpr const char* kRepairTitle = "选择要修复的数据文件配套的配置文件";

}  // namespace

QString memoText(const std::string& stored) {
    QString t = QString::fromStdString(stored);
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    return t;
}

std::string storedText(const QString& memo) {
    QString t = memo;
    t.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return t.toStdString();
}

QPushButton* namedButton(QWidget* parent, const char* text, const char* objectName) {
    auto* b = new QPushButton(u(text), parent);
    b->setObjectName(QString::fromLatin1(objectName));
    b->setAutoDefault(false);
    return b;
}

TFormFault::TFormFault(configui::WindowContext& ctx, QWidget* parent)
    : TFormDialog(ctx, "Fault", parent), m_browser(ctx.programDir()) {
    setWindowTitle(u("历史数据库管理"));

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("FileListBox1"));
    m_list->setMinimumWidth(190);
    m_name = configui::namedEdit(this, "EditFileName");
    m_report = new QPlainTextEdit(this);
    m_report->setObjectName(QStringLiteral("Memo1"));
    m_report->setReadOnly(true);
    m_report->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_user = new QPlainTextEdit(this);
    m_user->setObjectName(QStringLiteral("Memo2"));
    m_user->setTabChangesFocus(true);
    m_all = new QCheckBox(u("显示全范围"), this);
    m_all->setObjectName(QStringLiteral("CheckBoxDispAll"));
    m_begin = configui::namedEdit(this, "EditBeginBlock");
    m_end = configui::namedEdit(this, "EditEndBlock");
    for (QLineEdit* e : {m_begin, m_end}) e->setMaximumWidth(90);

    auto* ok = namedButton(this, "确定", "ButtonOK");
    ok->setDefault(true);
    auto* cancel = namedButton(this, "取消", "ButtonCancel");
    auto* remove = namedButton(this, "删除文件", "ButtonDelete");
    auto* update = namedButton(this, "更新标识", "ButtonUpdateUserInfo");
    m_fix = namedButton(this, "修复文件", "ButtonFixFile");
    m_fix->setEnabled(false);

    // The files on the left, the report and the record's text on the right,
    // the range and the buttons below.
    auto* left = new QVBoxLayout;
    left->addWidget(labelFor(m_name, u("文件名:")));
    left->addWidget(m_name);
    left->addWidget(labelFor(m_list, u("历史数据文件:")));
    left->addWidget(m_list, 1);
    auto* right = new QVBoxLayout;
    right->addWidget(labelFor(m_report, u("文件检查结果:")));
    right->addWidget(m_report, 3);
    auto* userRow = new QHBoxLayout;
    userRow->addWidget(labelFor(m_user, u("说明信息:")));
    userRow->addStretch(1);
    userRow->addWidget(update);
    right->addLayout(userRow);
    right->addWidget(m_user, 2);
    auto* top = new QHBoxLayout;
    top->addLayout(left, 2);
    top->addLayout(right, 3);

    auto* range = new QHBoxLayout;
    range->addWidget(m_all);
    range->addSpacing(12);
    range->addWidget(labelFor(m_begin, u("从块"), "LabelBeginBlock"));
    range->addWidget(m_begin);
    range->addWidget(labelFor(m_end, u("到块"), "LabelEndBlock"));
    range->addWidget(m_end);
    range->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(remove);
    buttons->addWidget(m_fix);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(top, 1);
    outer->addLayout(range);
    outer->addLayout(buttons);
    resize(660, 460);

    connect(m_name, &QLineEdit::textChanged, this, [this] {
        if (!m_filling) EditFileNameChange();
    });
    connect(m_list, &QListWidget::currentTextChanged, this, [this] {
        if (!m_filling) FileListBox1Change();
    });
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { ButtonOKClick(); });
    connect(ok, &QPushButton::clicked, this, [this] { ButtonOKClick(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(remove, &QPushButton::clicked, this, [this] { ButtonDeleteClick(); });
    connect(update, &QPushButton::clicked, this, [this] { ButtonUpdateUserInfoClick(); });
    connect(m_fix, &QPushButton::clicked, this, [this] { ButtonFixFileClick(); });
    connect(m_all, &QCheckBox::toggled, this, [this] {
        if (!m_filling) CheckBoxDispAllClick();
    });
    connect(m_begin, &QLineEdit::textChanged, this, [this] {
        if (!m_filling) EditBeginBlockChange();
    });
    connect(m_end, &QLineEdit::textChanged, this, [this] {
        if (!m_filling) EditEndBlockChange();
    });
}

void TFormFault::openForLoading(const std::string& directory) {
    m_browser.setDirectory(directory);
    const std::string remembered = m_browser.open();
    {
        const QSignalBlocker block(m_all);
        m_all->setChecked(m_browser.wholeRange());
    }
    m_fix->setEnabled(false);
    refreshList();
    selectName(remembered);
}

void TFormFault::refreshList() {
    m_filling = true;
    m_list->clear();
    for (const std::string& name : recording::listHistoryFiles(m_browser.directory()))
        m_list->addItem(configui::qs(name));
    m_list->setCurrentRow(-1);
    m_filling = false;
}

void TFormFault::selectName(const std::string& name) {
    m_filling = true;
    const QString n = configui::qs(name);
    const auto found = m_list->findItems(n, Qt::MatchExactly);
    m_list->setCurrentItem(found.isEmpty() ? nullptr : found.front());
    if (!found.isEmpty()) m_list->scrollToItem(found.front());
    m_name->setText(n);
    m_filling = false;
    EditFileNameChange();
}

void TFormFault::FileListBox1Change() {
    // The list writes the chosen name into the name field, which checks it.
    if (QListWidgetItem* item = m_list->currentItem()) m_name->setText(item->text());
}

void TFormFault::EditFileNameChange() {
    m_browser.setFileName(configui::text(m_name));
    showCheck();
}

void TFormFault::showCheck() {
    const recording::HistoryCheck& c = m_browser.check();
    m_filling = true;
    m_report->setPlainText(memoText(c.report));
    m_user->setPlainText(memoText(c.userText));
    m_filling = false;
    m_fix->setEnabled(c.fixEnabled);
    showRange();
}

void TFormFault::showRange() {
    m_filling = true;
    // A field is rewritten only when the rules changed its text, so that the
    // cursor stays where the user types.
    if (m_begin->text() != configui::qs(m_browser.firstText()))
        m_begin->setText(configui::qs(m_browser.firstText()));
    if (m_end->text() != configui::qs(m_browser.lastText()))
        m_end->setText(configui::qs(m_browser.lastText()));
    const QString hint = configui::qs(m_browser.rangeHint());
    m_begin->setToolTip(hint);
    m_end->setToolTip(hint);
    m_begin->setEnabled(m_browser.rangeFieldsEnabled());
    m_end->setEnabled(m_browser.rangeFieldsEnabled());
    m_filling = false;
}

void TFormFault::CheckBoxDispAllClick() {
    m_browser.setWholeRange(m_all->isChecked());
    showRange();
}

void TFormFault::EditBeginBlockChange() {
    m_browser.setFirstText(configui::text(m_begin));
    showRange();
}

void TFormFault::EditEndBlockChange() {
    m_browser.setLastText(configui::text(m_end));
    showRange();
}

void TFormFault::ButtonOKClick() {
    if (const auto m = m_browser.confirm()) {
        showMessage(*m);
        return;
    }
    showRange();
    accept();
}

void TFormFault::ButtonDeleteClick() {
    if (!m_browser.valid()) {
        if (const auto m = m_browser.deleteFile()) showMessage(*m);
        return;
    }
    // A record is gone for good once deleted: ask first, No being the answer
    // a stray Enter gives.
    const std::string name = m_browser.fileName();
    if (!configui::Prompts::current().yesNo(this, "确实要删除文件 " + name + " 吗?", "删除文件",
                                            false))
        return;
    const int row = m_list->currentRow();
    if (const auto m = m_browser.deleteFile()) {
        showMessage(*m);
        return;
    }
    refreshList();
    // The file that took the deleted one's place in the list is checked next.
    if (m_list->count() > 0) {
        const int next = std::clamp(row < 0 ? 0 : row, 0, m_list->count() - 1);
        selectName(m_list->item(next)->text().toStdString());
    } else {
        selectName(name);
    }
}

void TFormFault::ButtonUpdateUserInfoClick() {
    if (const auto m = m_browser.updateUserText(storedText(m_user->toPlainText()))) showMessage(*m);
}

void TFormFault::ButtonFixFileClick() {
    if (const auto m = m_browser.repairAllowed()) {
        showMessage(*m);
        return;
    }
    const auto chosen = configui::Prompts::current().openFile(this, kRepairTitle, kConfigFilter,
                                                              m_browser.directory());
    if (!chosen) return;
    const std::string damaged = m_browser.fileName();
    if (const auto m = m_browser.repair(*chosen)) {
        showMessage(*m);
        return;
    }
    refreshList();
    if (m_browser.fileName() != damaged) {
        // The new file is named in the name field and reported at once.
        selectName(m_browser.fileName());
    } else {
        showCheck();  // the report says why nothing was written
    }
}

}  // namespace movanta::recordingui
