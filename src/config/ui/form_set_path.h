// The directory dialog "指定路径" in which the record directory is chosen: a
// box of mounted file systems, the directory list and the path shown.
#pragma once

#include <QListWidget>

#include <string>

#include "config/ui/form_dialog.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace movanta::configui {

/// A directory list: the path from the root down to the current directory,
/// then its sub-directories. Double-click or Enter opens the entry.
class DirectoryListBox : public QListWidget {
    Q_OBJECT
public:
    explicit DirectoryListBox(QWidget* parent = nullptr);

    /// Moves the list to `dir`; false (and nothing changes) when it is not a
    /// directory.
    bool setDirectory(const QString& dir);
    const QString& directory() const { return m_dir; }

signals:
    void directoryChanged(const QString& dir);

private:
    void fill();
    QString m_dir;
};

class TFormSetPath : public TFormDialog {
    Q_OBJECT
public:
    explicit TFormSetPath(WindowContext& ctx, QWidget* parent = nullptr);

    /// Moves the list to `dir`; a directory that does not exist is ignored.
    bool setDirectory(const std::string& dir);
    /// The directory shown.
    std::string directory() const;

private:
    void directoryChanged(const QString& dir);
    void driveChosen(int index);

    QComboBox* m_drives = nullptr;
    DirectoryListBox* m_list = nullptr;
    QLabel* m_path = nullptr;
};

}  // namespace movanta::configui
