// "关于本程序": the program's name, version, the revision it was built from
// and its licence.
#pragma once

#include <QDialog>

#include <string>

namespace movanta::app {

class TFormAbout : public QDialog {
    Q_OBJECT
public:
    /// `title` is the recorder's title text ("录波器", "2#记录示波器", …).
    explicit TFormAbout(const std::string& title, QWidget* parent = nullptr);
};

/// The lines the window shows, in order: name, version, build, licence.
QStringList aboutLines(const std::string& title);

}  // namespace movanta::app
