#include "config/ui/form_channel.h"

#include <algorithm>

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStringList>
#include <QTableWidget>
#include <QVBoxLayout>

#include "config/dialog_rules.h"
#include "config/ui/channel_dialog_parts.h"

namespace movanta::configui {

namespace {

constexpr int kColumnWidth = 84;

/// The row titles stand in the vertical header, so that they stay in view
/// while the columns of a hundred channels scroll past.
void setRowTitles(QTableWidget* grid, const QStringList& titles) {
    grid->setRowCount(static_cast<int>(titles.size()));
    grid->setVerticalHeaderLabels(titles);
    grid->horizontalHeader()->hide();
}

}  // namespace

TFormChannel::TFormChannel(WindowContext& ctx, QWidget* parent)
    : TFormDialog(ctx, "Channel", parent) {
    setWindowTitle(u8("模拟量设置"));

    auto* heading = new QLabel(u8("通道属性(工程值=系数A+系数B*电压):"), this);
    heading->setObjectName("LabelHeading");

    m_grid = makeChannelGrid(this, "Grid1");
    m_grid->setToolTip(u8("双击通道属性和压缩方式,可改变之"));
    m_grid->setAccessibleName(u8("模拟量设置"));
    QStringList titles;
    for (const char* t : config::kChannelRowTitles) titles << u8(t);
    setRowTitles(m_grid, titles);
    m_grid->horizontalHeader()->setDefaultSectionSize(kColumnWidth);

    m_prop = new QLabel(this);
    m_prop->setObjectName("LabelChnProp");

    m_lines = makeChannelGrid(this, "Grid2");
    m_lines->setAccessibleName(u8("通道组名称"));
    setRowTitles(m_lines, {u8("通道组"), u8("组名称")});
    m_lines->horizontalHeader()->setDefaultSectionSize(kColumnWidth);
    // Two rows and the scroll bar: the line names take no more room than that.
    m_lines->setFixedHeight(m_lines->verticalHeader()->defaultSectionSize() * 2 +
                            m_lines->horizontalScrollBar()->sizeHint().height() +
                            2 * m_lines->frameWidth());

    // The line names stand under their channels.
    const int titleWidth = std::max(m_grid->verticalHeader()->sizeHint().width(),
                                    m_lines->verticalHeader()->sizeHint().width());
    m_grid->verticalHeader()->setFixedWidth(titleWidth);
    m_lines->verticalHeader()->setFixedWidth(titleWidth);
    connect(m_grid->horizontalScrollBar(), &QScrollBar::valueChanged,
            m_lines->horizontalScrollBar(), &QScrollBar::setValue);
    connect(m_lines->horizontalScrollBar(), &QScrollBar::valueChanged,
            m_grid->horizontalScrollBar(), &QScrollBar::setValue);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(m_grid, 1);
    layout->addWidget(m_lines);
    layout->addLayout(closeButtons(this, m_prop, m_ok));

    connect(m_grid, &QTableWidget::currentCellChanged, this,
            [this](int, int c) { showColumnLabel(c); });
    connect(m_grid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (item->column() == m_grid->currentColumn()) showColumnLabel(item->column());
    });
    connect(m_grid, &QTableWidget::cellDoubleClicked, this, &TFormChannel::onDoubleClick);
    connect(m_ok, &QPushButton::clicked, this, &TFormChannel::onOk);

    resize(760, 430);
}

void TFormChannel::openFor(config::Configuration& cfg, int count) {
    m_cfg = &cfg;
    const config::ChannelModel& m = cfg.channels;
    count = std::clamp(count, 0, config::kMaxAnalog);
    m_grid->setColumnCount(count);
    m_lines->setColumnCount(count);
    for (int c = 0; c < count; ++c) {
        const config::ChannelColumn col = config::channelColumnFor(m.analog[c], c);
        for (int row = 0; row < config::kChannelRows; ++row)
            setGridCell(m_grid, row, c, col[row], row != config::kChnRowNumber);
        setGridCell(m_lines, 0, c, std::to_string(c), false);
        setGridCell(m_lines, 1, c, m.lines[c].AName);
    }
    if (count > 0) m_grid->setCurrentCell(config::kChnRowName, 0);
    showColumnLabel(count > 0 ? 0 : -1);
    open();
}

config::ChannelColumn TFormChannel::column(int c) const {
    config::ChannelColumn col;
    for (int row = 0; row < config::kChannelRows; ++row) col[row] = gridCellText(m_grid, row, c);
    return col;
}

void TFormChannel::showColumnLabel(int c) {
    if (!m_cfg || c < 0 || c >= m_grid->columnCount()) {
        m_prop->clear();
        return;
    }
    m_prop->setText(
        QString::fromStdString(config::channelColumnLabel(c, column(c), m_cfg->card.VMax)));
}

void TFormChannel::onDoubleClick(int row, int c) {
    const double zero = m_cfg ? m_cfg->card.VZero : 2048.0;
    stepOrEdit(m_grid, row, c, [row, zero](const std::string& t) {
        return config::channelCellDoubleClick(row, t, zero);
    });
}

void TFormChannel::onOk() {
    if (!m_cfg) return;
    std::vector<config::ChannelColumn> columns;
    std::vector<std::string> names;
    for (int c = 0; c < m_grid->columnCount(); ++c) {
        columns.push_back(column(c));
        names.push_back(gridCellText(m_lines, 1, c));
    }
    config::confirmChannelDialog(*m_cfg, columns, names);
    accept();
}

}  // namespace movanta::configui
