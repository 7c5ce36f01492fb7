// What the group, channel and switch dialogs share: grids whose cells hold
// typed text, with a read-only number column or row and a double-click that
// either steps a cell's value or opens its editor; and the OK/Cancel row.
#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <string>

class QDialog;
class QHBoxLayout;
class QPushButton;
class QTableWidget;
class QWidget;

namespace movanta::configui {

/// A grid whose cells are edited by typing; a double-click is left to
/// `onDoubleClick` (see `stepOrEdit`).
QTableWidget* makeChannelGrid(QWidget* parent, const char* objectName);

/// Sets a cell's text; a read-only cell is greyed like a title.
void setGridCell(QTableWidget* grid, int row, int column, const std::string& text,
                 bool editable = true);
std::string gridCellText(const QTableWidget* grid, int row, int column);

/// A double-click on a cell: the cell takes the text `step` returns for it,
/// or, when it returns nothing, its editor opens.
void stepOrEdit(QTableWidget* grid, int row, int column,
                const std::function<std::optional<std::string>(const std::string&)>& step);

/// The closing row: `leading` (a note, or nothing) on the left, then OK
/// ("确定", `ButtonOK`, the default button, returned in `ok`) and Cancel
/// ("取消", `ButtonCancel`), which rejects the dialog.
QHBoxLayout* closeButtons(QDialog* dialog, QWidget* leading, QPushButton*& ok);

inline QString u8(const char* s) {
    return QString::fromUtf8(s);
}

}  // namespace movanta::configui
