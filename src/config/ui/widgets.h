// Small pieces every window uses: text conversion and named fields.
#pragma once

#include <QLineEdit>
#include <QString>

#include <string>

namespace movanta::configui {

inline QString qs(const std::string& s) { return QString::fromStdString(s); }
/// The text typed into a field, as the logic takes it.
inline std::string text(const QLineEdit* e) { return e->text().toStdString(); }

/// A one-line field with its object name (the name tests and automation find).
inline QLineEdit* namedEdit(QWidget* parent, const char* objectName, bool readOnly = false) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(objectName));
    e->setReadOnly(readOnly);
    return e;
}

/// A widget with a caption (button, check box, radio button, label) and
/// its object name.
template <class W>
W* namedWidget(QWidget* parent, const char* objectName, const QString& caption = {}) {
    auto* w = new W(caption, parent);
    w->setObjectName(QString::fromLatin1(objectName));
    return w;
}

}  // namespace movanta::configui
