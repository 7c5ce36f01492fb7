// The console's address dialog: which station to connect to.
#pragma once

#include <QDialog>

#include <string>

class QLineEdit;
class QPushButton;

namespace movanta::base {
class SettingsStore;
}

namespace movanta::netui {

class TFormClient : public QDialog {
    Q_OBJECT
public:
    TFormClient(base::SettingsStore& store, QWidget* parent = nullptr);

    /// Shows the dialog modally with `address` in the edit, at its stored
    /// place. OK copies the edit's text back (without surrounding blanks)
    /// and returns true; cancelling returns false and leaves `address` as
    /// it was.
    static bool askAddress(QWidget* parent, base::SettingsStore& store, std::string& address);

    QLineEdit* addressEdit() const { return m_edit; }

    /// Closing by either button stores the dialog's place.
    void done(int result) override;

private:
    base::SettingsStore& m_store;
    QLineEdit* m_edit = nullptr;
};

}  // namespace movanta::netui
