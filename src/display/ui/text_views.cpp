/*
 * Provides the numeric grid view of the shown waveform, with its scroll bar and context menu, and
 * switches the main window between waveform, grid and event-log views. refill reads the view model
 * and configuration, works out the visible columns, has fillGrid build the cells, writes them into
 * the table, then runs fitColumns and syncScrollBar. m_gridStart and m_visible carry the grid
 * position between calls, and m_filling marks the writes refill makes itself. Cell edits and row
 * drags change the configuration's gridOrder, then refill later from the event loop.
 * registerCommands must run before the menu commands reach this object.
 */
#include "display/ui/text_views.h"

#include <QAction>
#include <QActionGroup>
#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

#include "analysis/ui/long_work.h"
#include "config/ui/command_registry.h"
#include "config/ui/form_dialog.h"
#include "config/ui/window_context.h"
#include "display/oscilloscope.h"
#include "display/ui/waveform_view.h"

namespace movanta::display {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// Pixel widths: value columns by default, and the first column whenever the grid changes shape.
constexpr int kDefaultColumnWidth = 72;
constexpr int kFirstColumnWidth = 110;

struct PopupItem {
    const char* name;
    const char* caption;
};
// The index of each entry is cast to GridValueMode and compared with it, so the entries must keep
// the enum's order.
constexpr PopupItem kModeItems[] = {
    {"menuGridEng", "显示工程值"},
    {"menuGridDirectValue", "直接采集量"},
    {"menuGridHex", "显示AD值(Hex)"},
};

}  // namespace

TextViews::TextViews(configui::WindowContext& ctx, configui::CommandRegistry& commands,
                     WaveformView& view, QWidget* waveformPanel, QWidget* reportPanel,
                     QPlainTextEdit* memo, QWidget* parent)
    : QObject(parent),
      m_ctx(ctx),
      m_commands(commands),
      m_view(view),
      m_waveformPanel(waveformPanel),
      m_reportPanel(reportPanel),
      m_memo(memo) {
    m_panel = new QWidget(parent);
    m_panel->setObjectName("Panel_Grid");
    auto* layout = new QVBoxLayout(m_panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_grid = new QTableWidget(m_panel);
    m_grid->setObjectName("Grid1");
    m_grid->setAccessibleName(QStringLiteral("数字显示"));
    m_grid->horizontalHeader()->hide();
    m_grid->horizontalHeader()->setDefaultSectionSize(kDefaultColumnWidth);
    m_grid->verticalHeader()->setSectionsMovable(true);
    // Row height is the font height plus 6 pixels.
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 6);
    // The value columns narrow so that the display-order column fits
    // beside them; wider values than that make the grid scroll to it.
    m_grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // Only cells that refill flags editable (the order column) accept these triggers.
    m_grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
    // Viewport resizes come to eventFilter.
    m_grid->viewport()->installEventFilter(this);
    m_scroll = new QScrollBar(Qt::Horizontal, m_panel);
    m_scroll->setObjectName("HScrollBar_Grid");
    m_scroll->setAccessibleName(QStringLiteral("数字显示起点"));
    layout->addWidget(m_grid, 1);
    layout->addWidget(m_scroll);
    m_panel->hide();
    buildPopup();

    connect(m_grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { m_popup->popup(m_grid->viewport()->mapToGlobal(at)); });
    connect(m_grid, &QTableWidget::cellChanged, this, &TextViews::cellEdited);
    connect(m_grid->verticalHeader(), &QHeaderView::sectionMoved, this,
            [this](int, int from, int to) { rowDragged(from, to); });
    // A start moved by the user is clamped to the frames and visible count. Changes refill makes
    // itself are ignored.
    connect(m_scroll, &QScrollBar::valueChanged, this, [this](int v) {
        if (m_filling) return;
        const ViewModel* vm = m_ctx.viewModel();
        m_gridStart = gridStartFor(v, vm && vm->valid() ? vm->buffer().frames : 0, m_visible);
        m_ctx.requestRepaint();
        refill();
    });
    // With the grid on screen every new picture refills it.
    connect(&m_view, &WaveformView::refreshed, this, [this] {
        // Skipped unless the grid is both the chosen view kind and on screen.
        if (m_view.viewState().viewKind == 1 && m_panel->isVisible()) refill();
    });
}

void TextViews::buildPopup() {
    m_popup = new QMenu(m_panel);
    m_popup->setObjectName("PopupMenuGrid");
    auto* group = new QActionGroup(m_popup);
    // Three actions in an exclusive group, the first checked.
    for (int i = 0; i < 3; ++i) {
        QAction* a = m_popup->addAction(QString::fromUtf8(kModeItems[i].caption));
        a->setObjectName(kModeItems[i].name);
        a->setCheckable(true);
        a->setChecked(i == 0);
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this, i] { setMode(static_cast<GridValueMode>(i)); });
    }
    m_popup->addSeparator();
    auto add = [this](const char* name, const char* caption, auto&& fn) {
        QAction* a = m_popup->addAction(QString::fromUtf8(caption));
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, fn);
        return a;
    };
    add("menuGridExpand", "增加首列行宽", [this] {
        m_grid->setColumnWidth(0, m_grid->columnWidth(0) + 10);
        fitColumns();
    });
    add("menuGridCompress", "减少首列行宽", [this] {
        // Never narrower than 10 pixels.
        m_grid->setColumnWidth(0, std::max(10, m_grid->columnWidth(0) - 10));
        fitColumns();
    });
    m_popup->addSeparator();
    // Resets the order to identity, e.g. a size of 4 gives 0,1,2,3.
    add("menuGridDefOrder", "置缺省显示顺序", [this] {
        auto& order = m_ctx.configuration().gridOrder;
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint16_t>(i);
        m_ctx.requestRepaint();
        refill();
    });
    // The display-order files are the configuration's commands.
    add("menuGridLoadOrder", "读显示顺序文件", [this] {
        // Loading changes the order, so the grid is refilled. Saving leaves it as it is.
        m_commands.run("menuGridLoadOrder");
        refill();
    });
    add("menuGridSaveOrder", "存显示顺序文件", [this] { m_commands.run("menuGridSaveOrder"); });
    m_popup->addSeparator();
    // Marks are 1-based from xStart: xStart 100 with mark1 5 gives start 104, and 0 gives xStart
    // itself. setGridStart clamps the result.
    auto startAt = [this](int which) {
        const ViewModel* vm = m_ctx.viewModel();
        if (!vm || !vm->valid()) return;
        const ViewState& s = vm->state();
        const int32_t mark = which == 1 ? s.mark1 : which == 2 ? s.mark2 : 1;
        setGridStart(s.xStart + mark - 1);
    };
    add("menuGridXAsPicX", "首列取画面起点", [startAt] { startAt(0); });
    add("menuGridXAsMark1", "首列取标线1处", [startAt] { startAt(1); });
    add("menuGridXAsMark2", "首列取标线2处", [startAt] { startAt(2); });
}

void TextViews::registerCommands() {
    m_commands.add("menuViewWave", [this] { showViewKind(0); });
    m_commands.add("menuViewText", [this] { showViewKind(1); });
    m_commands.add("menuViewReport", [this] { showViewKind(2); });
    m_commands.add("menuSaveAsText", [this] { menuSaveAsTextClick(); });
    m_commands.add("menuCopyText", [this] { menuCopyTextClick(); });
    m_commands.add("menuCopyReport", [this] { menuCopyReportClick(); });
}

void TextViews::showViewKind(int kind) {
    // Out-of-range kinds become 0 or 2.
    kind = std::clamp(kind, 0, 2);
    m_view.viewState().viewKind = kind;
    // The log stays under the waveform and the grid; the report view gives
    // it the whole window.
    m_waveformPanel->setVisible(kind == 0);
    m_panel->setVisible(kind == 1);
    m_reportPanel->setVisible(true);
    if (auto* splitter = qobject_cast<QSplitter*>(m_panel->parentWidget())) {
        // The panel that comes into view takes the place of the one that left.
        QList<int> sizes = splitter->sizes();
        int total = 0;
        for (const int v : sizes) total += v;
        const int wave = splitter->indexOf(m_waveformPanel), grid = splitter->indexOf(m_panel),
                  report = splitter->indexOf(m_reportPanel);
        if (wave >= 0 && grid >= 0 && report >= 0) {
            // The report view gives the log everything. Otherwise its current size is held between
            // an eighth and a third: with total 800 and log 50, the log gets 100 and the shown
            // panel 700.
            const int log = kind == 2 ? total : std::clamp(sizes[report], total / 8, total / 3);
            sizes[wave] = kind == 0 ? total - log : 0;
            sizes[grid] = kind == 1 ? total - log : 0;
            sizes[report] = log;
            splitter->setSizes(sizes);
        }
    }
    const char* names[] = {"menuViewWave", "menuViewText", "menuViewReport"};
    // Check marks follow the menu actions found by name on the main window.
    for (int k = 0; k < 3; ++k)
        if (auto* a = m_ctx.mainWindow()->findChild<QAction*>(names[k])) a->setChecked(k == kind);
    if (kind == 1) refill();
    if (kind == 0) m_ctx.requestRepaint();
}

void TextViews::setMode(GridValueMode mode) {
    m_mode = mode;
    // Keeps the check marks right when the mode is set from outside the menu.
    for (int i = 0; i < 3; ++i)
        if (auto* a = m_popup->findChild<QAction*>(kModeItems[i].name))
            a->setChecked(static_cast<int>(mode) == i);
    refill();
}

void TextViews::setGridStart(int32_t start) {
    const ViewModel* vm = m_ctx.viewModel();
    const int32_t frames = vm && vm->valid() ? vm->buffer().frames : 0;
    // With no valid view, frames is 0 and gridStartFor clamps against that.
    m_gridStart = gridStartFor(start, frames, m_visible);
    m_ctx.requestRepaint();
    refill();
}

int32_t TextViews::channelCount() const {
    const auto& m = m_ctx.configuration().channels;
    // Each count is clamped to its array bound and to at least 0. The sum is the number of order
    // rows.
    return std::clamp(m.Analog_Num, 0, config::kMaxAnalog) + std::clamp(m.SW_Num, 0, config::kMaxSwitch);
}

void TextViews::syncScrollBar() {
    const ViewModel* vm = m_ctx.viewModel();
    const int32_t frames = vm && vm->valid() ? vm->buffer().frames : 0;
    const QSignalBlocker block(m_scroll);
    // The last position shows the last frames: 1000 frames with 20 visible gives a maximum of 980.
    // A page step one short of visible keeps one column overlap.
    m_scroll->setRange(0, std::max(0, frames - m_visible));
    m_scroll->setPageStep(std::max(1, m_visible - 1));
    m_scroll->setValue(m_gridStart);
}

void TextViews::refill() {
    config::Configuration& cfg = m_ctx.configuration();
    const GridLayout layout = gridLayout(m_grid->viewport()->width(), kDefaultColumnWidth);
    m_visible = layout.visible;
    const ViewModel* vm = m_ctx.viewModel();
    // The frames or the visible count may have changed since the start was last clamped.
    if (vm && vm->valid()) m_gridStart = gridStartFor(m_gridStart, vm->buffer().frames, m_visible);
    // The order is fitted to the current channel count before fillGrid uses it.
    config::normaliseGridOrder(cfg.gridOrder, channelCount());
    GridInput in;
    in.config = &cfg;
    in.view = vm;
    in.gridStart = m_gridStart;
    in.visible = m_visible;
    in.mode = m_mode;
    in.order = cfg.gridOrder;
    const GridContents g = fillGrid(in);

    // The blocker stops cellChanged, and m_filling still covers slots reached some other way
    // during the writes.
    m_filling = true;
    const QSignalBlocker block(m_grid);
    const int rows = static_cast<int>(g.rows.size());
    // The first column width is reset only on a shape change, so a width set from the popup
    // survives ordinary refills.
    const bool reshaped = m_grid->rowCount() != rows || m_grid->columnCount() != g.columns;
    m_grid->setRowCount(rows);
    m_grid->setColumnCount(g.columns);
    if (reshaped) m_grid->setColumnWidth(0, kFirstColumnWidth);
    const int orderCol = g.columns - 1;
    const QColor fixed = m_grid->palette().color(QPalette::Button);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < g.columns; ++c) {
            QTableWidgetItem* item = m_grid->item(r, c);
            if (!item) {
                item = new QTableWidgetItem;
                m_grid->setItem(r, c, item);
            }
            const QString text = qs(g.rows[r][c]);
            if (item->text() != text) item->setText(text);
            // Rows 0 and 1 are headings. Only the order column below them can be edited.
            const bool editable = r >= 2 && c == orderCol;
            item->setFlags(editable ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable
                                    : Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            // Heading rows, the first two columns and the order column get the button colour.
            const bool isFixed = r < 2 || c < 2 || c == orderCol;
            item->setBackground(isFixed ? QBrush(fixed) : QBrush());
            item->setTextAlignment(c < 2 ? Qt::AlignLeft | Qt::AlignVCenter
                                         : Qt::AlignRight | Qt::AlignVCenter);
        }
    }
    m_filling = false;
    fitColumns();
    syncScrollBar();
}

void TextViews::fitColumns() {
    const int columns = m_grid->columnCount();
    // With fewer than four columns there is no value column between the first two and the order
    // column.
    if (columns < 4) return;
    const QFontMetrics fm(m_grid->font());
    const int orderCol = columns - 1;
    // The order column fits its heading or three digits, plus 12 pixels.
    const int orderWidth = std::max(fm.horizontalAdvance(QStringLiteral("显示顺序")),
                                    fm.horizontalAdvance(QStringLiteral("000"))) + 12;
    // The widest value: only the longest texts are measured (the columns
    // hold numbers, whose width follows their length).
    qsizetype chars = 0;
    // The first pass finds the longest text. The second measures only texts at most one character
    // shorter than that.
    for (int r = 0; r < m_grid->rowCount(); ++r)
        for (int c = 2; c < orderCol; ++c)
            if (const QTableWidgetItem* item = m_grid->item(r, c)) chars = std::max(chars, item->text().size());
    int widest = 0;
    for (int r = 0; r < m_grid->rowCount(); ++r)
        for (int c = 2; c < orderCol; ++c)
            if (const QTableWidgetItem* item = m_grid->item(r, c); item && item->text().size() + 1 >= chars)
                widest = std::max(widest, fm.horizontalAdvance(item->text()));
    // gridValueColumnWidth picks the value width from the viewport, the fixed columns, the number
    // of value columns, the default and this need plus 10 pixels.
    const int needed = widest + 10;
    const int fixedWidths = m_grid->columnWidth(0) + m_grid->columnWidth(1) + orderWidth;
    const int width = gridValueColumnWidth(m_grid->viewport()->width(), fixedWidths, orderCol - 2,
                                           kDefaultColumnWidth, needed);
    // Widths are set only when they differ.
    if (m_grid->columnWidth(orderCol) != orderWidth) m_grid->setColumnWidth(orderCol, orderWidth);
    for (int c = 2; c < orderCol; ++c)
        if (m_grid->columnWidth(c) != width) m_grid->setColumnWidth(c, width);
}

void TextViews::cellEdited(int row, int column) {
    // Edits made by refill, in heading rows or outside the order column are ignored. row - 2 is
    // the position in the order.
    if (m_filling || row < 2 || column != m_grid->columnCount() - 1) return;
    const QTableWidgetItem* item = m_grid->item(row, column);
    // A missing item parses as an empty string.
    const int32_t r1 = typedGridRow(item ? item->text().trimmed().toStdString() : std::string());
    moveGridRow(m_ctx.configuration().gridOrder, channelCount(), row - 2, r1);
    m_ctx.requestRepaint();
    // Not from inside the edit that is ending.
    QTimer::singleShot(0, this, [this] { refill(); });
}

void TextViews::rowDragged(int from, int to) {
    {
        // The grid keeps its rows in place: the order moves, the cells follow.
        const QSignalBlocker block(m_grid->verticalHeader());
        // The visual move is undone with the header's signals blocked, so this does not call
        // itself again. Only gridOrder records the move.
        m_grid->verticalHeader()->moveSection(to, from);
    }
    // Dragging a heading row changes nothing. A drop onto a heading row counts as position 0.
    if (from >= 2 && to >= 0)
        moveGridRow(m_ctx.configuration().gridOrder, channelCount(), from - 2, std::max(0, to - 2));
    m_ctx.requestRepaint();
    QTimer::singleShot(0, this, [this] { refill(); });
}

bool TextViews::eventFilter(QObject* watched, QEvent* event) {
    // Resizes are handled only while the grid is shown.
    if (watched == m_grid->viewport() && event->type() == QEvent::Resize && m_panel->isVisible()) {
        const GridLayout layout = gridLayout(m_grid->viewport()->width(), kDefaultColumnWidth);
        // A change in the visible count needs new cells. Otherwise only the widths change. Either
        // runs after the resize is finished.
        QTimer::singleShot(0, this, [this, more = layout.visible != m_visible] {
            if (more) refill();
            else fitColumns();
        });
    }
    return QObject::eventFilter(watched, event);
}

TextTableInput TextViews::tableInput() const {
    TextTableInput in;
    const config::Configuration& cfg = m_ctx.configuration();
    in.config = &cfg;
    const ViewModel* vm = m_ctx.viewModel();
    // Without a view model only the configuration is set.
    if (!vm) return in;
    in.buffer = &vm->buffer();
    in.xStart = vm->state().xStart;
    in.displayWidth = vm->state().displayWidth;
    in.mode = m_mode;
    // Oscilloscope traces are used when the mode callback is set and returns true. Otherwise the
    // displayed channels are used.
    if (m_oscilMode && m_oscilMode()) {
        in.oscilloscope = true;
        in.traces = oscilTableTraces(cfg.oscil, cfg.channels.Analog_Num);
    } else {
        in.traces = m_ctx.displayedChannels().channels;
    }
    return in;
}

void TextViews::menuSaveAsTextClick() {
    QWidget* parent = m_ctx.mainWindow();
    // Saving is refused while a run is active.
    if (m_ctx.runActive()) {
        m_ctx.postNotice(kNoSaveDuringRun);
        return;
    }
    const ViewModel* vm = m_ctx.viewModel();
    if (!vm || !vm->valid()) {
        configui::Prompts::current().message(parent, kNoWaveData, kCannotSaveCaption);
        return;
    }
    const std::string& savePath = m_ctx.configuration().SavePath;
    const auto path = configui::Prompts::current().saveFile(
        parent, kSaveTextTitle, kSaveTextFilter, "TXT", savePath.empty() ? m_ctx.programDir() : savePath);
    if (!path) return;
    // The work runs off this thread on its own copy: nothing the window
    // does meanwhile (a record shown, a run started) can pull the words away.
    struct Job {
        config::Configuration cfg;
        std::vector<uint16_t> words;
        ViewBuffer buffer;
        TextTableInput in;
        std::string description;
        TextExport result = TextExport::Failed;
    };
    // Shared so that the worker and this function both keep the job alive. result is read after
    // runWithProgress.
    auto job = std::make_shared<Job>();
    job->in = tableInput();
    job->cfg = m_ctx.configuration();
    job->words.assign(vm->buffer().words.begin(), vm->buffer().words.end());
    job->buffer = vm->buffer();
    // tableInput pointed at the live configuration and buffer. These lines point it at the job's
    // own copies.
    job->buffer.words = job->words;
    job->in.config = &job->cfg;
    job->in.buffer = &job->buffer;
    job->description = vm->buffer().description;
    const std::string target = *path;
    analysisui::runWithProgress(parent, QStringLiteral("当前显示内容按文本存盘"),
                                QStringLiteral("正在写文本文件..."),
                                [job, target](const analysis::ProgressFn& progress) {
                                    job->result = exportTextTable(target, job->description, job->in, progress);
                                    // Only a cancel reports false. A failed write is reported
                                    // below.
                                    return job->result != TextExport::Cancelled;
                                });
    if (job->result == TextExport::Failed)
        configui::Prompts::current().message(parent, kFileFailed, kFileFailedCaption);
}

void TextViews::menuCopyTextClick() {
    const ViewModel* vm = m_ctx.viewModel();
    if (!vm || !vm->valid()) {
        m_ctx.postNotice(kNoWaveToCopy);
        return;
    }
    const TextTableInput in = tableInput();
    // Nothing comes back when the table exceeds kClipboardTableLimit.
    const auto text = textTableWithin(in, kClipboardTableLimit);
    if (!text) {
        m_ctx.postNotice(kTableTooLarge);
        return;
    }
    QGuiApplication::clipboard()->setText(QString::fromStdString(*text));
    m_ctx.postNotice(kTextCopied);
}

void TextViews::menuCopyReportClick() {
    QString text = m_memo->toPlainText();
    // Line breaks become CR LF in the clipboard text.
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    QGuiApplication::clipboard()->setText(text);
    m_ctx.postNotice(kReportCopied);
}

}  // namespace movanta::display
