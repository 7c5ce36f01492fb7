#include "config/ui/form_bin.h"

#include <algorithm>

#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QTableWidget>
#include <QVBoxLayout>

#include "base/settings_store.h"
#include "config/dialog_rules.h"
#include "config/ui/channel_dialog_parts.h"
#include "config/ui/window_context.h"

namespace movanta::configui {

namespace {

std::string widthName(int column) {
    return "FormBin_GridColWidth" + std::to_string(column);
}

}  // namespace

TFormBin::TFormBin(WindowContext& ctx, QWidget* parent) : TFormDialog(ctx, "Bin", parent) {
    setWindowTitle(u8("开关量设置"));

    m_grid = makeChannelGrid(this, "Grid1");
    m_grid->setToolTip(u8("双击启动方式和压缩方式,改变之"));
    m_grid->setAccessibleName(u8("开关量设置"));
    m_grid->setColumnCount(config::kSwitchColumns);
    QStringList titles;
    for (const char* t : config::kSwitchColumnTitles) titles << u8(t);
    m_grid->setHorizontalHeaderLabels(titles);
    m_grid->verticalHeader()->hide();
    // A column is as wide as it was left; at first wide enough for its title.
    const base::SettingsKey size = ctx.store().key("FormSize");
    const QFontMetrics fm(m_grid->horizontalHeader()->font());
    for (int c = 0; c < config::kSwitchColumns; ++c) {
        const int fit = std::max(64, fm.horizontalAdvance(titles[c]) + 16);
        const int w = size.readInt(widthName(c), fit);
        m_grid->setColumnWidth(c, w > 0 ? w : fit);
    }

    auto* legend =
        new QLabel(u8("启动标志=0/1/2/3/4/5: 不/高电平/低电平/上沿/下沿/异动 (变位)"), this);
    legend->setObjectName("LabelLegend");
    legend->setToolTip(u8("启动标志:0-4;压缩类型:0-5"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_grid, 1);
    layout->addLayout(closeButtons(this, legend, m_ok));

    // The switch settings are among those the configuration lock keeps.
    guardOk(m_ok, true, false);

    connect(m_grid, &QTableWidget::cellDoubleClicked, this, &TFormBin::onDoubleClick);
    connect(m_ok, &QPushButton::clicked, this, &TFormBin::onOk);

    int width = 2 * m_grid->frameWidth() + 40;
    for (int c = 0; c < config::kSwitchColumns; ++c) width += m_grid->columnWidth(c);
    resize(std::max(width, 600), 420);
}

void TFormBin::openFor(config::Configuration& cfg, int count) {
    m_cfg = &cfg;
    count = std::clamp(count, 0, config::kMaxSwitch);
    m_grid->setRowCount(count);
    for (int k = 0; k < count; ++k) {
        const config::SwitchRow row = config::switchRowFor(cfg.channels.sw[k], k);
        for (int c = 0; c < config::kSwitchColumns; ++c)
            setGridCell(m_grid, k, c, row[c], c != config::kSwColNumber);
    }
    if (count > 0) m_grid->setCurrentCell(0, config::kSwColName);
    open();
}

void TFormBin::onDoubleClick(int row, int column) {
    stepOrEdit(m_grid, row, column,
               [column](const std::string& t) { return config::switchCellDoubleClick(column, t); });
}

void TFormBin::onOk() {
    if (!m_cfg || !okAllowed()) return;
    std::vector<config::SwitchRow> rows;
    for (int k = 0; k < m_grid->rowCount(); ++k) {
        config::SwitchRow row;
        for (int c = 0; c < config::kSwitchColumns; ++c) row[c] = gridCellText(m_grid, k, c);
        rows.push_back(row);
    }
    config::confirmSwitchDialog(*m_cfg, rows);
    accept();
}

void TFormBin::done(int result) {
    base::SettingsKey size = context().store().key("FormSize");
    for (int c = 0; c < config::kSwitchColumns; ++c)
        size.writeInt(widthName(c), m_grid->columnWidth(c));
    TFormDialog::done(result);
}

}  // namespace movanta::configui
