#include "analysis/ui/form_cur_chn_prop.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <memory>

#include "analysis/ui/dialog_parts.h"
#include "config/ui/channel_dialog_parts.h"
#include "config/ui/command_registry.h"
#include "config/ui/widgets.h"
#include "config/ui/window_context.h"
#include "display/view_model.h"

namespace movanta::analysisui {

using configui::qs;

namespace {

/// A grid whose column 0 holds the row captions; columns 1 … hold channels.
QTableWidget* grid(QWidget* parent, const char* name, const QString& accessible) {
    QTableWidget* g = configui::makeChannelGrid(parent, name);
    g->setAccessibleName(accessible);
    g->horizontalHeader()->hide();
    g->verticalHeader()->hide();
    return g;
}

template <std::size_t Rows>
void fillGrid(QTableWidget* g, const std::array<const char*, Rows>& titles,
              const std::vector<std::array<std::string, Rows>>& columns) {
    g->clearContents();
    g->setRowCount(static_cast<int>(Rows));
    g->setColumnCount(static_cast<int>(columns.size()) + 1);
    for (int r = 0; r < static_cast<int>(Rows); ++r) {
        configui::setGridCell(g, r, 0, titles[static_cast<std::size_t>(r)], false);
        // Row 0, the channel number, is not stored.
        for (int c = 0; c < static_cast<int>(columns.size()); ++c)
            configui::setGridCell(g, r, c + 1,
                                  columns[static_cast<std::size_t>(c)][static_cast<std::size_t>(r)],
                                  r != 0);
    }
    g->resizeColumnsToContents();
    for (int c = 1; c < g->columnCount(); ++c)
        g->setColumnWidth(c, std::max(g->columnWidth(c), 90));
}

template <std::size_t Rows>
std::vector<std::array<std::string, Rows>> readGrid(const QTableWidget* g) {
    std::vector<std::array<std::string, Rows>> columns(
        static_cast<std::size_t>(std::max(0, g->columnCount() - 1)));
    for (std::size_t c = 0; c < columns.size(); ++c)
        for (std::size_t r = 0; r < Rows; ++r)
            columns[c][r] = configui::gridCellText(g, static_cast<int>(r), static_cast<int>(c) + 1);
    return columns;
}

}  // namespace

TFormCurChnProp::TFormCurChnProp(configui::WindowContext& ctx, QWidget* parent)
    : TFormDialog(ctx, "CurChnProp", parent) {
    setWindowTitle(QStringLiteral("当前显示通道属性"));
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("PageControlProp"));
    m_analog = grid(m_tabs, "GridAnalogProp", QStringLiteral("模拟通道属性"));
    m_analog->setToolTip(qs(analysis::kCurChnPropHint).replace(u'\r', u'\n'));
    m_binary = grid(m_tabs, "GridBinProp", QStringLiteral("开关量通道属性"));
    m_tabs->addTab(m_analog, QStringLiteral("模拟通道属性"));
    m_tabs->addTab(m_binary, QStringLiteral("开关量通道属性"));
    connect(m_analog, &QTableWidget::cellDoubleClicked, this, &TFormCurChnProp::cellDoubleClicked);
    connect(m_binary, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
        configui::stepOrEdit(m_binary, row, column,
                             [](const std::string&) { return std::optional<std::string>(); });
    });

    QPushButton* ok = nullptr;
    QHBoxLayout* buttons = confirmCancelRow(this, ok);
    connect(ok, &QPushButton::clicked, this, &TFormCurChnProp::okClicked);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(m_tabs, 1);
    outer->addLayout(buttons);
    resize(640, 400);
}

void TFormCurChnProp::prepare(const std::vector<int32_t>& entries, int32_t analogCount) {
    const config::ChannelModel& m = context().configuration().channels;
    m_channels = analysis::propChannels(entries, analogCount, m);
    std::vector<analysis::AnalogPropColumn> analog;
    for (int32_t ch : m_channels.analog)
        analog.push_back(analysis::analogPropColumn(m.analog[static_cast<std::size_t>(ch)], ch));
    std::vector<analysis::BinaryPropColumn> binary;
    for (int32_t ch : m_channels.binary)
        binary.push_back(analysis::binaryPropColumn(m.sw[static_cast<std::size_t>(ch)], ch));
    fillGrid(m_analog, analysis::kAnalogPropTitles, analog);
    fillGrid(m_binary, analysis::kBinaryPropTitles, binary);
    // A tab without channels is not shown; the analog one comes first.
    m_tabs->setTabVisible(0, !analog.empty());
    m_tabs->setTabVisible(1, !binary.empty());
    m_tabs->setCurrentIndex(analog.empty() ? 1 : 0);
}

void TFormCurChnProp::cellDoubleClicked(int row, int column) {
    if (column == 0) return;
    const double zero = context().configuration().card.VZero;
    configui::stepOrEdit(m_analog, row, column, [row, zero](const std::string& t) {
        return analysis::analogPropDoubleClick(row, t, zero);
    });
}

void TFormCurChnProp::okClicked() {
    configui::WindowContext& ctx = context();
    analysis::confirmCurChnProp(ctx.configuration(), m_channels,
                                readGrid<analysis::kAnalogPropRows>(m_analog),
                                readGrid<analysis::kBinaryPropRows>(m_binary));
    ctx.saveSettings();
    accept();
}

void registerCurChnPropWindow(configui::WindowContext& ctx, configui::CommandRegistry& reg) {
    auto form = std::make_shared<QPointer<TFormCurChnProp>>();
    auto viewValid = [&ctx] {
        const display::ViewModel* vm = ctx.viewModel();
        return vm && vm->valid();
    };
    reg.add(
        "menuCurChnProp",
        [&ctx, form, viewValid] {
            if (!viewValid()) return;
            if (!*form) *form = new TFormCurChnProp(ctx, ctx.mainWindow());
            const display::DisplayedChannels shown = ctx.displayedChannels();
            (*form)->prepare(shown.channels, shown.analog);
            (*form)->exec();
            // OK or cancel: the channels are drawn again from the model.
            ctx.rebuildView();
        },
        viewValid);
}

}  // namespace movanta::analysisui
