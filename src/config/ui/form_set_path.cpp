#include "config/ui/form_set_path.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStorageInfo>
#include <QStyle>
#include <QVBoxLayout>

#include "config/ui/window_context.h"

namespace movanta::configui {

namespace {

constexpr int kPathRole = Qt::UserRole;

QString cleanDir(const QString& dir) {
    return QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
}

/// The file systems a user keeps files on: the root, and every mounted
/// volume outside the kernel's own trees.
QStringList driveRoots() {
    QStringList roots{QStringLiteral("/")};
    for (const QStorageInfo& v : QStorageInfo::mountedVolumes()) {
        if (!v.isValid() || !v.isReady()) continue;
        const QString root = v.rootPath();
        static const QStringList kernel = {QStringLiteral("/proc"), QStringLiteral("/sys"),
                                           QStringLiteral("/dev"),  QStringLiteral("/run"),
                                           QStringLiteral("/boot"), QStringLiteral("/snap")};
        bool system = false;
        for (const QString& k : kernel) system = system || root == k || root.startsWith(k + u'/');
        // Removable media are mounted below /run/media.
        if (system && !root.startsWith(QStringLiteral("/run/media/"))) continue;
        if (!roots.contains(root)) roots << root;
    }
    return roots;
}

}  // namespace

// ---------------------------------------------------------------- directory list

DirectoryListBox::DirectoryListBox(QWidget* parent) : QListWidget(parent) {
    setObjectName(QStringLiteral("DirectoryListBox1"));
    connect(this, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { setDirectory(item->data(kPathRole).toString()); });
    m_dir = cleanDir(QDir::currentPath());
    fill();
}

bool DirectoryListBox::setDirectory(const QString& dir) {
    if (dir.isEmpty() || !QFileInfo(dir).isDir()) return false;
    const QString clean = cleanDir(dir);
    if (clean == m_dir) return true;
    m_dir = clean;
    fill();
    emit directoryChanged(m_dir);
    return true;
}

void DirectoryListBox::fill() {
    clear();
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    // The path from the root down, each level indented under its parent.
    const QStringList parts = m_dir.split(u'/', Qt::SkipEmptyParts);
    QString path = QStringLiteral("/");
    auto add = [this](const QString& name, const QString& full, int depth, const QIcon& icon) {
        auto* item = new QListWidgetItem(icon, QString(depth * 2, u' ') + name, this);
        item->setData(kPathRole, full);
        return item;
    };
    QListWidgetItem* current = add(QStringLiteral("/"), path, 0, open);
    for (int i = 0; i < parts.size(); ++i) {
        path = path == QStringLiteral("/") ? path + parts[i] : path + u'/' + parts[i];
        current = add(parts[i], path, i + 1, open);
    }
    const QDir here(m_dir);
    for (const QString& sub :
         here.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase))
        add(sub, here.filePath(sub), static_cast<int>(parts.size()) + 1, closed);
    setCurrentItem(current);
}

// ---------------------------------------------------------------- dialog

TFormSetPath::TFormSetPath(WindowContext& ctx, QWidget* parent)
    : TFormDialog(ctx, "SetPath", parent) {
    setWindowTitle(QStringLiteral("指定路径"));
    m_drives = new QComboBox(this);
    m_drives->setObjectName(QStringLiteral("DriveComboBox1"));
    m_drives->addItems(driveRoots());
    m_list = new DirectoryListBox(this);
    m_path = new QLabel(this);
    m_path->setObjectName(QStringLiteral("LabelPath"));
    m_path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_path->setWordWrap(true);
    m_path->setMinimumWidth(320);

    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("ButtonOK"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("ButtonCancel"));
    auto* progPath = new QPushButton(QStringLiteral("运行目录"), this);
    progPath->setObjectName(QStringLiteral("ButtonProgPath"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(progPath, &QPushButton::clicked, this,
            [this] { setDirectory(context().programDir()); });

    auto* grid = new QGridLayout;
    grid->addWidget(labelFor(m_drives, QStringLiteral("盘符:")), 0, 0);
    grid->addWidget(m_drives, 0, 1);
    grid->addWidget(labelFor(m_list, QStringLiteral("目录:")), 1, 0, Qt::AlignTop);
    grid->addWidget(m_list, 1, 1);
    grid->addWidget(m_path, 2, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(progPath);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(grid, 1);
    outer->addLayout(buttons);
    resize(420, 360);

    connect(m_list, &DirectoryListBox::directoryChanged, this, &TFormSetPath::directoryChanged);
    connect(m_drives, &QComboBox::activated, this, &TFormSetPath::driveChosen);
    directoryChanged(m_list->directory());
}

bool TFormSetPath::setDirectory(const std::string& dir) {
    return m_list->setDirectory(QString::fromStdString(dir));
}

std::string TFormSetPath::directory() const {
    return m_list->directory().toStdString();
}

void TFormSetPath::directoryChanged(const QString& dir) {
    m_path->setText(dir);
    // The box shows the file system the directory lies on.
    const int at = m_drives->findText(QStorageInfo(dir).rootPath());
    m_drives->setCurrentIndex(at >= 0 ? at : 0);
}

void TFormSetPath::driveChosen(int index) {
    if (!m_list->setDirectory(m_drives->itemText(index))) directoryChanged(m_list->directory());
}

}  // namespace movanta::configui
