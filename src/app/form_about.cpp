#include "app/form_about.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtGlobal>

#include "acquisition/program_state.h"
#include "build_info.h"

namespace movanta::app {

namespace {
/// The terms the program is given under; the owner's choice, stated once here.
constexpr const char* kLicence = "许可: 专有软件, 保留所有权利";
}  // namespace

QStringList aboutLines(const std::string& title) {
    return {
        QString::fromUtf8(acquisition::kStartUpText) + QStringLiteral(" (") + QString::fromStdString(title) +
            QStringLiteral(")"),
        QStringLiteral("版本 ") + QString::fromUtf8(acquisition::kProgramVersion),
        QStringLiteral("构建 %1 (%2), Qt %3")
            .arg(QStringLiteral(MOVANTA_BUILD_REVISION), QStringLiteral(MOVANTA_BUILD_DATE),
                 QString::fromLatin1(qVersion())),
        QString::fromUtf8(kLicence),
    };
}

TFormAbout::TFormAbout(const std::string& title, QWidget* parent) : QDialog(parent) {
    setObjectName("FormAbout");
    setWindowTitle(QStringLiteral("关于本程序"));
    auto* layout = new QVBoxLayout(this);
    const QStringList lines = aboutLines(title);
    const char* const names[] = {"LabelProgram", "LabelVersion", "LabelBuild", "LabelLicence"};
    for (int i = 0; i < lines.size(); ++i) {
        auto* label = new QLabel(lines[i], this);
        label->setObjectName(names[i]);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        if (i == 0) {
            QFont f = label->font();
            f.setPointSizeF(f.pointSizeF() * 1.4);
            f.setBold(true);
            label->setFont(f);
        }
        layout->addWidget(label);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->setObjectName("ButtonBox");
    buttons->button(QDialogButtonBox::Ok)->setObjectName("ButtonOK");
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addSpacing(8);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

}  // namespace movanta::app
