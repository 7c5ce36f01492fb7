#include "analysis/ui/form_digi_integrate.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <memory>
#include <new>

#include "analysis/ui/dialog_parts.h"
#include "analysis/ui/long_work.h"
#include "base/numbers.h"
#include "config/ui/channel_dialog_parts.h"
#include "config/ui/command_registry.h"
#include "config/ui/widgets.h"
#include "config/ui/window_context.h"
#include "display/view_model.h"

namespace movanta::analysisui {

using configui::qs;

namespace {

int32_t zeroCode(const config::Configuration& cfg) {
    return base::truncToInt(cfg.card.VZero);
}
int32_t fullScale(const config::Configuration& cfg) {
    return base::truncToInt(cfg.card.VMax);
}

/// Cells a user types into: the zero, coefficient, name and unit of every
/// part, the divisor of the integral and difference, the difference's lag.
bool editable(int gridRow, int column) {
    const int part = gridRow % 4;  // 0 copy, 1 integral, 2 difference, 3 empty
    if (part == 3 || column < 3 || column > 8) return false;
    if (part == 0) return column >= 5;
    if (part == 1) return column != 4;  // remove-mean flips on a double click
    return true;
}

}  // namespace

TFormDigiIntegrate::TFormDigiIntegrate(configui::WindowContext& ctx, QWidget* parent)
    : TFormDialog(ctx, "DigiIntegrate", parent) {
    setWindowTitle(QStringLiteral("数值积分与差分配置平台"));
    m_grid = configui::makeChannelGrid(this, "GridDIDef");
    m_grid->setAccessibleName(QStringLiteral("积分与差分通道定义"));
    m_grid->setColumnCount(analysis::kIntegrateColumns);
    QStringList header;
    for (const std::string& h : analysis::integrateHeader()) header << qs(h);
    m_grid->setHorizontalHeaderLabels(header);
    m_grid->verticalHeader()->hide();
    m_grid->setToolTip(QStringLiteral("双击\"存在\"或\"去均值\"可改变之"));
    connect(m_grid, &QTableWidget::cellDoubleClicked, this, &TFormDigiIntegrate::cellDoubleClicked);

    QPushButton* ok = nullptr;
    QHBoxLayout* buttons = confirmCancelRow(this, ok);
    connect(ok, &QPushButton::clicked, this, &TFormDigiIntegrate::okClicked);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(m_grid, 1);
    outer->addLayout(buttons);
    resize(760, 460);
}

analysis::IntegrateSource TFormDigiIntegrate::source() const {
    const recording::HistoryRecord* rec = context().shownData().record();
    if (!rec) return {};
    const int32_t frames = static_cast<int32_t>(
        std::min<int64_t>(static_cast<int64_t>(rec->blocks) * rec->framesPerBlock, INT32_MAX));
    int32_t x = 0, w = frames;
    if (const display::ViewModel* vm = context().viewModel(); vm && vm->valid()) {
        x = vm->state().xStart;
        w = vm->state().displayWidth;
    }
    return analysis::screenSource(rec->words, rec->frameWords, frames, rec->framesPerBlock, x, w);
}

void TFormDigiIntegrate::showEvent(QShowEvent* e) {
    const config::Configuration& cfg = context().configuration();
    m_defs = analysis::defaultDerivations(cfg.channels, source(), zeroCode(cfg), fullScale(cfg));
    fill();
    TFormDialog::showEvent(e);
}

void TFormDigiIntegrate::fill() {
    const std::vector<analysis::IntegrateRow> rows = analysis::integrateRows(m_defs);
    m_grid->clearContents();
    m_grid->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r)
        for (int c = 0; c < analysis::kIntegrateColumns; ++c)
            configui::setGridCell(m_grid, r, c,
                                  rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)],
                                  editable(r, c));
    m_grid->resizeColumnsToContents();
    for (int c = 7; c <= 8; ++c) m_grid->setColumnWidth(c, std::max(m_grid->columnWidth(c), 120));
}

void TFormDigiIntegrate::cellDoubleClicked(int row, int column) {
    // The grid's rows are counted after the header row.
    configui::stepOrEdit(m_grid, row, column, [row, column](const std::string& t) {
        return analysis::integrateCellDoubleClick(row + 1, column, t);
    });
}

void TFormDigiIntegrate::okClicked() {
    std::vector<analysis::IntegrateRow> rows(static_cast<std::size_t>(m_grid->rowCount()));
    for (int r = 0; r < m_grid->rowCount(); ++r)
        for (int c = 0; c < analysis::kIntegrateColumns; ++c)
            rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] =
                configui::gridCellText(m_grid, r, c);
    m_defs = analysis::readIntegrateRows(rows, m_defs);
    accept();
}

void registerIntegrateWindow(configui::WindowContext& ctx, configui::CommandRegistry& reg) {
    auto form = std::make_shared<QPointer<TFormDigiIntegrate>>();
    reg.add("menuDigiIntegrate", [&ctx, form] {
        if (!ctx.shownData().storedRecordShown() || ctx.runActive()) {
            ctx.postNotice(analysis::kIntegrateNeedsRecord);
            return;
        }
        if (!*form) *form = new TFormDigiIntegrate(ctx, ctx.mainWindow());
        TFormDigiIntegrate* d = *form;
        if (d->exec() != QDialog::Accepted) return;
        const std::vector<analysis::ChannelDerivation> defs = d->derivations();
        if (const auto notice = analysis::partCountNotice(analysis::countParts(defs))) {
            ctx.postNotice(*notice);
            return;
        }
        const recording::HistoryRecord* rec = ctx.shownData().record();
        if (!rec) return;
        const config::Configuration& cfg = ctx.configuration();
        const int32_t Z = zeroCode(cfg), F = fullScale(cfg);
        // The worker reads its own copy of the frames it derives from.
        analysis::IntegrateSource src = d->source();
        const auto from =
            static_cast<std::size_t>(src.firstFrame) * static_cast<std::size_t>(src.stride);
        const auto count =
            static_cast<std::size_t>(src.frames) * static_cast<std::size_t>(src.stride);
        std::vector<uint16_t> frames;
        try {
            frames.assign(rec->words.begin() + static_cast<std::ptrdiff_t>(from),
                          rec->words.begin() + static_cast<std::ptrdiff_t>(from + count));
        } catch (const std::bad_alloc&) {
            ctx.postNotice(analysis::kIntegrateNoMemory);
            return;
        }
        analysis::IntegrateSource copy = src;
        copy.words = frames;
        copy.firstFrame = 0;
        std::vector<uint16_t> derived;
        bool outOfMemory = false;
        const bool completed = runWithProgress(
            ctx.mainWindow(), QStringLiteral("数值积分与差分"), QStringLiteral("正在计算…"),
            [&](const analysis::ProgressFn& progress) {
                const bool ok = analysis::computeDerivations(copy, defs, Z, F, derived, progress);
                outOfMemory = !ok && derived.empty();
                return ok;
            });
        if (!completed) {
            if (outOfMemory) ctx.postNotice(analysis::kIntegrateNoMemory);
            return;
        }
        const config::Configuration analysisCfg = analysis::analysisConfiguration(cfg, defs);
        recording::HistoryRecord set = analysis::analysisRecord(
            *rec, src, analysisCfg, ctx.loadContext().instance.variant, std::move(derived));
        ctx.showStoredRecord(std::move(set), recording::ShownSource::Analysis, {});
    });
}

}  // namespace movanta::analysisui
