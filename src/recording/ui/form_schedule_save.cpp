#include "recording/ui/form_schedule_save.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

#include "config/schedule_table.h"
#include "config/ui/command_registry.h"
#include "config/ui/widgets.h"
#include "config/ui/window_context.h"

namespace movanta::recordingui {

using configui::qs;

namespace {

QTableWidgetItem* fixedItem(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

}  // namespace

TFormScheduleSave::TFormScheduleSave(configui::WindowContext& ctx, QWidget* parent)
    : TFormDialog(ctx, "ScheduleSave", parent) {
    setWindowTitle(QStringLiteral("定时记录设定面板"));
    buildLayout();
}

void TFormScheduleSave::buildLayout() {
    m_count = configui::namedEdit(this, "EditScheduleNum");
    m_count->setMaximumWidth(60);
    m_mask = new QCheckBox(QStringLiteral("屏蔽定时记录"), this);
    m_mask->setObjectName(QStringLiteral("CheckBoxMaskSchedule"));
    m_grid = new QTableWidget(recording::kScheduleRows, 1, this);
    m_grid->setObjectName(QStringLiteral("GridSchedule"));
    m_grid->setAccessibleName(QStringLiteral("定时记录方案"));
    m_grid->horizontalHeader()->hide();
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setDefaultSectionSize(64);
    m_grid->verticalHeader()->setDefaultSectionSize(24);
    for (int r = 0; r < recording::kScheduleRows; ++r)
        m_grid->setItem(r, 0, fixedItem(QString::fromUtf8(recording::kScheduleRowTitles[static_cast<std::size_t>(r)])));
    m_grid->setColumnWidth(0, 110);
    m_grid->setMinimumSize(110 + 64 * 5 + 8, 24 * recording::kScheduleRows + 6);
    m_prompt = new QLabel(this);
    m_prompt->setObjectName(QStringLiteral("LabelPrompt"));
    m_prompt->setMinimumWidth(360);

    m_ok = new QPushButton(QStringLiteral("确定"), this);
    m_ok->setObjectName(QStringLiteral("ButtonOK"));
    m_ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("ButtonCancel"));
    cancel->setAutoDefault(false);

    auto* top = new QHBoxLayout;
    top->addWidget(labelFor(m_count, QStringLiteral("方案数(0-10)")));
    top->addWidget(m_count);
    top->addSpacing(16);
    top->addWidget(m_mask);
    top->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_prompt, 1);
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    auto* v = new QVBoxLayout(this);
    v->addLayout(top);
    v->addWidget(m_grid, 1);
    v->addLayout(buttons);
    resize(720, 380);

    connect(m_count, &QLineEdit::editingFinished, this, &TFormScheduleSave::countLeft);
    connect(m_grid, &QTableWidget::cellDoubleClicked, this, &TFormScheduleSave::cellDoubleClicked);
    connect(m_grid, &QTableWidget::cellClicked, this, [this](int, int column) { columnChosen(column); });
    connect(m_grid, &QTableWidget::currentCellChanged, this, [this](int, int column) { columnChosen(column); });
    connect(m_ok, &QPushButton::clicked, this, &TFormScheduleSave::okClicked);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormScheduleSave::prepare() {
    const config::Configuration& cfg = context().configuration();
    m_grid->setColumnCount(1);
    m_shownCount = 0;
    setSchemeCount(std::clamp(cfg.schedule.NumScheduleSave, 0, config::kScheduleSchemes));
    m_count->setText(QString::number(m_shownCount));
    m_mask->setChecked(cfg.schedule.idMaskScheduleSave != 0);
    m_prompt->clear();
}

void TFormScheduleSave::setSchemeCount(int n) {
    // Columns that stay keep what was typed; new ones show their stored scheme.
    const config::ScheduleTable table = config::unpackScheduleTable(context().configuration().scheduleEntries);
    const int had = m_grid->columnCount() - 1;
    m_grid->setColumnCount(n + 1);
    for (int i = had; i < n; ++i) {
        const recording::ScheduleColumn col = recording::scheduleColumnFor(table[static_cast<std::size_t>(i)], i);
        for (int r = 0; r < recording::kScheduleRows; ++r) {
            auto* item = new QTableWidgetItem(qs(col[static_cast<std::size_t>(r)]));
            item->setTextAlignment(Qt::AlignCenter);
            // The number is fixed; the type changes by double-click only.
            if (r == recording::kSchRowNumber || r == recording::kSchRowType)
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            m_grid->setItem(r, i + 1, item);
        }
    }
    m_shownCount = n;
}

void TFormScheduleSave::countLeft() {
    const int32_t n = recording::scheduleCountOnLeave(configui::text(m_count), m_shownCount);
    m_count->setText(QString::number(n));
    if (n != m_shownCount) setSchemeCount(n);
}

void TFormScheduleSave::cellDoubleClicked(int row, int column) {
    if (row != recording::kSchRowType || column < 1) return;
    QTableWidgetItem* item = m_grid->item(row, column);
    item->setText(qs(recording::nextScheduleTypeText(item->text().toStdString())));
    columnChosen(column);
}

recording::ScheduleColumn TFormScheduleSave::columnText(int column) const {
    recording::ScheduleColumn col;
    for (int r = 0; r < recording::kScheduleRows; ++r) {
        const QTableWidgetItem* item = m_grid->item(r, column);
        col[static_cast<std::size_t>(r)] = item ? item->text().trimmed().toStdString() : std::string();
    }
    return col;
}

void TFormScheduleSave::columnChosen(int column) {
    if (column < 1 || column > m_shownCount) return;
    m_prompt->setText(qs(recording::schedulePrompt(column - 1, columnText(column))));
}

void TFormScheduleSave::okClicked() {
    countLeft();
    std::vector<recording::ScheduleColumn> columns;
    for (int c = 1; c <= m_shownCount; ++c) columns.push_back(columnText(c));
    recording::confirmScheduleDialog(context().configuration(), configui::text(m_count), columns, m_mask->isChecked());
    accept();
}

void registerScheduleSave(configui::WindowContext& ctx, configui::CommandRegistry& reg) {
    auto form = std::make_shared<QPointer<TFormScheduleSave>>();
    reg.add("menuScheduleSave", [&ctx, form] {
        if (!*form) *form = new TFormScheduleSave(ctx, ctx.mainWindow());
        (*form)->prepare();
        (*form)->exec();
    });
}

}  // namespace movanta::recordingui
