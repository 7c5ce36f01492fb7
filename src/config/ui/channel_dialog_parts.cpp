#include "config/ui/channel_dialog_parts.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPalette>
#include <QPushButton>
#include <QTableWidget>

namespace movanta::configui {

QTableWidget* makeChannelGrid(QWidget* parent, const char* objectName) {
    auto* grid = new QTableWidget(parent);
    grid->setObjectName(QString::fromLatin1(objectName));
    // Typing starts editing; a double-click belongs to the dialog, which
    // steps the kind and compression cells instead of editing them.
    grid->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed |
                          QAbstractItemView::SelectedClicked);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows as high as a line of text, so that the twelve rows of a channel fit at once.
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 8);
    return grid;
}

void setGridCell(QTableWidget* grid, int row, int column, const std::string& text, bool editable) {
    QTableWidgetItem* item = grid->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        grid->setItem(row, column, item);
    }
    item->setText(QString::fromStdString(text));
    if (editable) {
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable);
    } else {
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        item->setBackground(grid->palette().brush(QPalette::Button));
    }
}

std::string gridCellText(const QTableWidget* grid, int row, int column) {
    const QTableWidgetItem* item = grid->item(row, column);
    return item ? item->text().toStdString() : std::string();
}

void stepOrEdit(QTableWidget* grid, int row, int column,
                const std::function<std::optional<std::string>(const std::string&)>& step) {
    QTableWidgetItem* item = grid->item(row, column);
    if (!item) return;
    if (const auto next = step(item->text().toStdString())) {
        item->setText(QString::fromStdString(*next));
        return;
    }
    if (item->flags() & Qt::ItemIsEditable) grid->editItem(item);
}

QHBoxLayout* closeButtons(QDialog* dialog, QWidget* leading, QPushButton*& ok) {
    ok = new QPushButton(u8("确定"), dialog);
    ok->setObjectName("ButtonOK");
    ok->setDefault(true);
    auto* cancel = new QPushButton(u8("取消"), dialog);
    cancel->setObjectName("ButtonCancel");
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    auto* row = new QHBoxLayout;
    if (leading)
        row->addWidget(leading, 1);
    else
        row->addStretch(1);
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}

}  // namespace movanta::configui
