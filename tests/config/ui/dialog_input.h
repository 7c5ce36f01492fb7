// Driving a dialog as a user does: finding controls by name, typing into
// fields and grid cells, clicking buttons; and keeping a picture of it.
#pragma once

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace movanta::testing {

template <typename T>
T* child(QWidget& w, const char* name) {
    T* c = w.findChild<T*>(QString::fromLatin1(name));
    if (!c) qFatal("no child %s", name);
    return c;
}

inline void click(QWidget& w, const char* button) {
    QTest::mouseClick(child<QPushButton>(w, button), Qt::LeftButton);
}

/// A view commits an edited cell, and drops its editor, from the event loop.
inline void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

/// Types into a cell through its editor and confirms with Enter.
inline void typeIntoCell(QTableWidget* grid, int row, int column, const QString& text) {
    grid->setCurrentCell(row, column);
    grid->editItem(grid->item(row, column));
    auto* editor = grid->viewport()->findChild<QLineEdit*>();
    QVERIFY(editor);
    editor->selectAll();
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    settle();
}

/// A double-click as the mouse makes it: press, release, then the second press as a double-click.
inline void doubleClickCell(QTableWidget* grid, int row, int column) {
    QTableWidgetItem* item = grid->item(row, column);
    grid->scrollToItem(item);
    const QPoint at = grid->visualItemRect(item).center();
    QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, at);
}

/// Types into a field and leaves it with Tab.
inline void typeAndLeave(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Tab);
}

/// MOVANTA_SHOTS=DIR keeps a picture of the window, `name`.png, for a person to look at.
inline void keepShot(QWidget& w, const QString& name) {
    if (const QString shots = qEnvironmentVariable("MOVANTA_SHOTS"); !shots.isEmpty())
        w.grab().save(shots + QStringLiteral("/") + name + QStringLiteral(".png"));
}

}  // namespace movanta::testing
