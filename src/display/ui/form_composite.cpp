/*
 * Implements the composite real-time panel and its configuration dialog. TFormComposite loads its
 * definition file at construction, or falls back to a default built from the channels and logs
 * where a faulty file was set aside. It computes item values from incoming sample blocks, at most
 * once per refresh interval, and CompositePaintBox draws them through an off-screen image.
 * TFormConfComposite edits a copy of the definition in a table with one column per item, and OK
 * passes that table back through setDefinition. storeSettings writes the settings and the
 * definition file as the program ends.
 */
#include "display/ui/form_composite.h"

#include <QAction>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "base/gbk.h"
#include "base/numbers.h"
#include "config/ui/command_registry.h"
#include "config/ui/widgets.h"
#include "config/ui/window_context.h"
#include "display/composite_file.h"

namespace movanta::display {

namespace {
QString qs(const std::string& s) { return QString::fromStdString(s); }
std::string str(const QString& s) { return s.toStdString(); }
constexpr const char* kCpdFilter = "组合显示定义文件 (*.CPD)|*.CPD|所有文件 (*.*)|*.*";
}  // namespace

/// The panel's paint box: the grid of items drawn into a bitmap, which is
/// then copied to the window.
class CompositePaintBox : public QWidget {
public:
    CompositePaintBox(TFormComposite& form, QWidget* parent) : QWidget(parent), m_form(form) {
        setObjectName("PaintBoxComposite");
        // Each paint covers the whole widget with the image, so Qt need not clear the background
        // first.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    QFont valueFont() const {
        QFont f = font();
        // The value font is never smaller than kMinCompositeFont, whatever the definition holds.
        f.setPointSize(std::max(kMinCompositeFont, m_form.definition().fontSize));
        f.setBold(true);
        return f;
    }
    CompositeLayout layout() const {
        const QFontMetrics fm(valueFont());
        // The cell sizes come from the value font's digits: the advance of '0' as the character
        // width, and the ink height of '2' plus the descent as the value height.
        return compositeLayout(m_form.definition(), fm.horizontalAdvance(QLatin1Char('0')),
                               fm.boundingRect(QLatin1Char('2')).height() + fm.descent());
    }
    QSize sizeHint() const override {
        const CompositeLayout l = layout();
        const int labelH = QFontMetrics(labelFont()).height();
        // Each row is the value height plus one label line. The +1 keeps the right and bottom
        // frame lines inside the widget: 3 columns of 120 pixels hint 361 pixels.
        return {l.columns * l.cellWidth + 1, l.rows * (l.rowHeight + labelH) + 1};
    }

protected:
    QFont labelFont() const {
        QFont f = font();
        // Labels use half the value size, never below 3 points: size 20 gives 10 and size 5 gives
        // 3.
        f.setPointSize(std::max(3, m_form.definition().fontSize / 2));
        return f;
    }
    void paintEvent(QPaintEvent*) override {
        // expandedTo keeps the image at least 1×1 while the widget has no area yet.
        const QSize size = this->size().expandedTo(QSize(1, 1));
        // The image is reallocated only when the size changes; otherwise it is reused and fully
        // refilled below.
        if (m_image.size() != size) m_image = QImage(size, QImage::Format_RGB32);
        // A nonzero CompositePal means white background, so the "黑色本底" item is checked when it is
        // 0.
        const bool white = m_form.settings().CompositePal != 0;
        const QColor bg = white ? Qt::white : Qt::black;
        const QColor frame = white ? QColor(128, 128, 128) : QColor(0, 128, 0);
        const QColor normal = white ? QColor(0, 0, 160) : QColor(0, 255, 0);
        const QColor label = white ? Qt::black : QColor(255, 255, 0);
        QPainter p(&m_image);
        p.fillRect(m_image.rect(), bg);
        const CompositeLayout l = layout();
        const int labelH = QFontMetrics(labelFont()).height();
        const int cellH = l.rowHeight + labelH;
        const auto& items = m_form.definition().items;
        const auto& values = m_form.values();
        for (std::size_t i = 0; i < items.size(); ++i) {
            // Items fill rows left to right: with 4 columns, item 6 lands in row 1, column 2.
            const int row = static_cast<int>(i) / l.columns;
            const int col = static_cast<int>(i) % l.columns;
            const QRect cell(col * l.cellWidth, row * cellH, l.cellWidth, cellH);
            p.setPen(frame);
            p.drawRect(cell);
            p.setFont(labelFont());
            p.setPen(label);
            // The label's baseline sits one ascent below the cell's top, inset 3 pixels from the
            // left.
            p.drawText(cell.adjusted(3, 1, -2, 0).topLeft() + QPoint(0, QFontMetrics(labelFont()).ascent()),
                       qs(items[i].label));
            // values can hold fewer entries than items (it is cleared by setDefinition until the
            // next block), and then only frames and labels are drawn.
            if (i < values.size()) {
                p.setFont(valueFont());
                p.setPen(values[i].alarm ? QColor(255, 0, 0) : normal);
                // The value is right-aligned in the band under the label, 2 pixels in from the
                // cell's right edge.
                p.drawText(QRect(cell.left(), cell.top() + labelH, cell.width() - 2, l.rowHeight),
                           Qt::AlignRight | Qt::AlignVCenter, qs(values[i].text));
            }
        }
        p.end();
        QPainter w(this);
        // The finished image reaches the widget in one draw, so the grid is never shown half
        // drawn.
        w.drawImage(0, 0, m_image);
    }

private:
    TFormComposite& m_form;
    QImage m_image;
};

// ---------------------------------------------------------------- TFormComposite

TFormComposite::TFormComposite(configui::WindowContext& ctx, QWidget* parent)
    : AuxWindow(ctx, QStringLiteral("FormComposite"), "Composite", QStringLiteral("组合显示实时值"), parent) {
    m_settings = readCompositeSettings(ctx.store());
    // The stored flag tells AuxWindows whether to reopen the panel at the first tick.
    setWasOpenAtExit(m_settings.IDOpenAtExit != 0);
    const CompositeLoad load = loadCompositeFile(definitionPath());
    if (load.status == CompositeLoadStatus::Loaded) {
        m_def = load.definition;
    } else {
        m_def = defaultCompositeDefinition(ctx.configuration().channels);
        // With the file name reset, storeSettings at exit writes this default definition to the
        // default file.
        m_settings.CompositeDefFile = kDefaultCompositeFile;
        // The log names the copy only when the loader reports that a faulty file was set aside.
        if (!load.keptAside.empty())
            ctx.appendLog("\r\n组合显示定义文件有误，已另存为 " + load.keptAside.string());
    }

    QMenu* menu = menuBar()->addMenu(QStringLiteral("显示"));
    menu->setObjectName("PopupMenuComposite");
    // The order matters: syncMenu addresses the top-most, black background, auto view and interval
    // items as m_actions[0] to [3].
    m_actions = {
        addItem("menuTopMost", QStringLiteral("顶层窗口"), true, &TFormComposite::menuTopMostClick),
        addItem("menuBlackBG", QStringLiteral("黑色本底"), true, &TFormComposite::menuBlackBGClick),
        addItem("menuAutoView", QStringLiteral("启动时自动显示"), true, &TFormComposite::menuAutoViewClick),
        addItem("menuInterval", QString(), false, &TFormComposite::menuIntervalClick),
        addItem("menuSelectFile", QStringLiteral("选择显示定义文件"), false, &TFormComposite::menuSelectFileClick),
        addItem("menuConfig", QStringLiteral("组合显示配置面板"), false, &TFormComposite::menuConfigClick),
    };
    for (QAction* a : m_actions) menu->addAction(a);

    m_box = new CompositePaintBox(*this, this);
    body()->addWidget(m_box);
    // The same six actions also serve as the paint box's right-click menu.
    m_box->setContextMenuPolicy(Qt::ActionsContextMenu);
    for (QAction* a : m_actions) m_box->addAction(a);

    m_timer.setObjectName("TimerComposite");
    // The timer only raises a flag; the next onBlock does the work with that block's data, so
    // values are computed at most once per interval.
    connect(&m_timer, &QTimer::timeout, this, [this] { m_timerFired = true; });
    // The stored value is the opposite of what the menu item shows.
    setTopMost(m_settings.FormCompositeTopMost == 0);
    syncMenu();
    fitToPanel();
}

TFormComposite::~TFormComposite() = default;

QAction* TFormComposite::addItem(const char* name, const QString& caption, bool checkable,
                                 void (TFormComposite::*fn)()) {
    auto* a = new QAction(caption, this);
    a->setObjectName(name);
    a->setCheckable(checkable);
    // Each action calls its member handler through the captured member pointer.
    connect(a, &QAction::triggered, this, [this, fn] { (this->*fn)(); });
    return a;
}

std::string TFormComposite::definitionPath() const {
    return compositeFilePath(m_settings.CompositeDefFile, context().programDir()).string();
}

void TFormComposite::syncMenu() {
    // Checked when the stored value is 0, matching the inverted top-most state set in the
    // constructor.
    m_actions[0]->setChecked(m_settings.FormCompositeTopMost == 0);
    m_actions[1]->setChecked(m_settings.CompositePal == 0);
    m_actions[2]->setChecked(m_settings.IDAutoView != 0);
    m_actions[3]->setText(QStringLiteral("显示刷新间隔(%1ms)").arg(m_settings.DisplayInterval));
}

void TFormComposite::syncTimer() {
    // The timer runs only while the panel is visible and the interval is nonzero; with interval 0,
    // onBlock skips the flag check and every block updates.
    if (isVisible() && m_settings.DisplayInterval != 0) {
        // The timer is restarted only when the interval changed or it stopped, so repeated calls
        // do not keep resetting the countdown.
        if (m_timer.interval() != m_settings.DisplayInterval || !m_timer.isActive())
            m_timer.start(m_settings.DisplayInterval);
    } else {
        m_timer.stop();
    }
}

void TFormComposite::fitToPanel() {
    m_box->setMinimumSize(m_box->sizeHint());
    m_box->update();
    // The minimum size always follows the definition, but the window is resized to fit only while
    // hidden, so an open window keeps the user's size.
    if (!isVisible()) adjustSize();
}

void TFormComposite::showEvent(QShowEvent* e) {
    AuxWindow::showEvent(e);
    // Raising the flag lets the first block after a show paint at once instead of waiting a whole
    // interval.
    m_timerFired = true;
    syncTimer();
}

void TFormComposite::hideEvent(QHideEvent* e) {
    AuxWindow::hideEvent(e);
    syncTimer();
}

void TFormComposite::onBlock(std::span<const uint16_t> frames, int32_t stride, double sampleRate) {
    if (!isVisible()) return;
    // The flag is cleared only when a block is used, so blocks arriving between ticks are skipped.
    if (m_settings.DisplayInterval != 0 && !m_timerFired) return;
    m_timerFired = false;
    m_values = compositeValues(m_def, context().configuration(), {frames, stride, sampleRate});
    m_box->update();
}

void TFormComposite::setDefinition(CompositeDefinition d) {
    // If no items remain after limiting, the channel default replaces the definition, so the panel
    // never shows an empty grid.
    limitCompositeDefinition(d);
    if (d.items.empty()) d = defaultCompositeDefinition(context().configuration().channels);
    m_def = std::move(d);
    // The old values belong to the old items; until the next block (taken at once because of the
    // flag) only labels and frames are painted.
    m_values.clear();
    m_timerFired = true;
    fitToPanel();
}

bool TFormComposite::loadDefinitionFile(const std::string& file) {
    const CompositeLoad load = loadCompositeFile(file);
    // On failure the current definition and file name stay as they were.
    if (load.status != CompositeLoadStatus::Loaded) {
        configui::Prompts::current().message(this, "不是组合显示定义文件: " + file, "操作失败");
        return false;
    }
    // The file name changes only on success, so storeSettings writes back to the file that was
    // actually loaded.
    m_settings.CompositeDefFile = file;
    setDefinition(load.definition);
    return true;
}

void TFormComposite::acquisitionStarting() {
    // Only when auto view is on, and without taking the focus from the window in use.
    if (m_settings.IDAutoView && !isVisible()) openQuietly();
}

void TFormComposite::setIntervalText(const std::string& text) {
    m_settings.DisplayInterval = compositeIntervalFromText(text);
    m_timerFired = true;
    syncMenu();
    syncTimer();
}

void TFormComposite::menuTopMostClick() {
    // Toggles the stored value; the window is top-most when the stored value is 0.
    m_settings.FormCompositeTopMost = m_settings.FormCompositeTopMost ? 0 : 1;
    setTopMost(m_settings.FormCompositeTopMost == 0);
    syncMenu();
}

void TFormComposite::menuBlackBGClick() {
    m_settings.CompositePal = m_settings.CompositePal ? 0 : 1;
    syncMenu();
    m_box->update();
}

void TFormComposite::menuAutoViewClick() {
    m_settings.IDAutoView = m_settings.IDAutoView ? 0 : 1;
    syncMenu();
}

void TFormComposite::menuIntervalClick() {
    const auto typed = configui::Prompts::current().inputText(this, "显示刷新间隔", "显示刷新间隔(ms):",
                                                              std::to_string(m_settings.DisplayInterval));
    if (typed) setIntervalText(*typed);
}

void TFormComposite::menuSelectFileClick() {
    const auto file =
        configui::Prompts::current().openFile(this, "选择显示定义文件", kCpdFilter, context().programDir());
    if (file) loadDefinitionFile(*file);
}

void TFormComposite::menuConfigClick() {
    // The dialog works on a copy filled from m_def; only its OK button applies it, through
    // setDefinition, and cancelling leaves the panel unchanged.
    TFormConfComposite dlg(context(), *this, this);
    dlg.fill(m_def);
    dlg.exec();
}

void TFormComposite::storeSettings() {
    // wasOpenAtExit is recorded by AuxWindow::programClosing just before it calls this method.
    m_settings.IDOpenAtExit = wasOpenAtExit() ? 1 : 0;
    writeCompositeSettings(context().store(), m_settings);
    // The definition is written on every exit; a failure is reported only on stderr.
    if (!saveCompositeFile(definitionPath(), m_def))
        std::fprintf(stderr, "movanta: the composite definition %s could not be written\n", definitionPath().c_str());
}

// ---------------------------------------------------------------- TFormConfComposite

TFormConfComposite::TFormConfComposite(configui::WindowContext& ctx, TFormComposite& panel, QWidget* parent)
    : configui::TFormDialog(ctx, "ConfComposite", parent), m_panel(panel) {
    setWindowTitle(QStringLiteral("组合显示配置面板"));
    auto* top = new QHBoxLayout;
    auto edit = [this, top](const char* name, const QString& caption) {
        auto* e = configui::namedEdit(this, name);
        // Each header edit is at most 60 pixels wide and sits beside its label in the top row.
        e->setMaximumWidth(60);
        top->addWidget(labelFor(e, caption));
        top->addWidget(e);
        return e;
    };
    m_itemNum = edit("EditItemNum", QStringLiteral("显示项数"));
    m_colNum = edit("EditColNum", QStringLiteral("每行个数"));
    m_fontSize = edit("EditFontSize", QStringLiteral("字体大小"));
    m_charNum = edit("EditCharNum", QStringLiteral("字符数"));
    top->addStretch();
    // Finishing an edit of the item count rebuilds the table's columns to that count.
    connect(m_itemNum, &QLineEdit::editingFinished, this, &TFormConfComposite::itemCountEdited);

    // Rows are fixed, one per property; fill resets the columns to one per item.
    m_grid = new QTableWidget(RowCount, 1, this);
    m_grid->setObjectName("Grid1");
    m_grid->setVerticalHeaderLabels({QStringLiteral("项号"), QStringLiteral("通道类型"), QStringLiteral("通道名称"),
                                     QStringLiteral("通道号"), QStringLiteral("标签"), QStringLiteral("小数位数"),
                                     QStringLiteral("显示值类型"), QStringLiteral("报警类型"), QStringLiteral("值1"),
                                     QStringLiteral("值2")});
    m_grid->horizontalHeader()->setDefaultSectionSize(110);
    // Double click is left out of the triggers, leaving it to cellDoubleClicked.
    m_grid->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed |
                            QAbstractItemView::SelectedClicked);
    connect(m_grid, &QTableWidget::cellDoubleClicked, this, &TFormConfComposite::cellDoubleClicked);

    auto* buttons = new QHBoxLayout;
    auto button = [this, buttons](const char* name, const QString& caption, void (TFormConfComposite::*fn)()) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        // With autoDefault off, focus never makes one of these buttons the dialog's default.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, fn] { (this->*fn)(); });
        buttons->addWidget(b);
        return b;
    };
    button("ButtonSave", QStringLiteral("存入文件"), &TFormConfComposite::ButtonSaveClick);
    button("ButtonLoad", QStringLiteral("更换文件"), &TFormConfComposite::ButtonLoadClick);
    button("ButtonDefault", QStringLiteral("缺省定义"), &TFormConfComposite::ButtonDefaultClick);
    buttons->addStretch();
    QPushButton* ok = button("ButtonOK", QStringLiteral("确认"), &TFormConfComposite::ButtonOKClick);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName("ButtonCancel");
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    guardOk(ok, true, false);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_grid);
    layout->addLayout(buttons);
    resize(620, 400);
}

void TFormConfComposite::fillColumn(int column, const CompositeItem& it) {
    const config::ChannelModel& m = context().configuration().channels;
    const int32_t c = clampCompositeChannel(m, it.channel);
    // Channel numbers count analog channels first: with 16 analog channels, channel 18 is binary
    // channel 2.
    const bool analog = c < m.Analog_Num;
    auto set = [this, column](int row, const QString& text, bool editable) {
        auto* cell = new QTableWidgetItem(text);
        if (!editable) cell->setFlags(cell->flags() & ~Qt::ItemIsEditable);
        m_grid->setItem(row, column, cell);
    };
    set(0, QString::number(column + 1), false);
    set(1, analog ? QStringLiteral("模拟量") : QStringLiteral("开关量"), false);
    set(2, qs(analog ? m.analog[c].ChnName : m.sw[std::max(0, c - m.Analog_Num)].SWName), false);
    set(RowChannel, QString::number(it.channel), true);
    set(RowLabel, qs(it.label), true);
    set(RowDecimals, QString::number(it.decimals), true);
    set(RowValueKind, QString::fromUtf8(kCompositeValueKindText[std::clamp(it.valueKind, 0, 3)]), false);
    set(RowAlarmKind, QString::fromUtf8(kCompositeAlarmKindText[std::clamp(it.alarmKind, 0, 4)]), false);
    set(RowValue1, qs(base::formatGeneral(it.value1, 15)), true);
    set(RowValue2, qs(base::formatGeneral(it.value2, 15)), true);
}

void TFormConfComposite::fill(const CompositeDefinition& d) {
    // The copy keeps every item field the table does not show; readBack starts each existing
    // column from it.
    m_edit = d;
    m_itemNum->setText(QString::number(d.items.size()));
    m_colNum->setText(QString::number(d.columns));
    m_fontSize->setText(QString::number(d.fontSize));
    m_charNum->setText(QString::number(d.charCount));
    // The column count follows the item count, dropping any columns past it.
    m_grid->setColumnCount(static_cast<int>(d.items.size()));
    QStringList heads;
    for (std::size_t i = 0; i < d.items.size(); ++i) heads << QStringLiteral("第%1项").arg(i + 1);
    m_grid->setHorizontalHeaderLabels(heads);
    for (std::size_t i = 0; i < d.items.size(); ++i) fillColumn(static_cast<int>(i), d.items[i]);
}

CompositeDefinition TFormConfComposite::readBack() {
    // Only columns, font size and character count are taken from the header; the number of items
    // is the table's column count.
    const CompositeHeader h = compositeHeaderFromText(
        {str(m_itemNum->text()), str(m_colNum->text()), str(m_fontSize->text()), str(m_charNum->text())});
    CompositeDefinition d;
    d.columns = h.columns;
    d.fontSize = h.fontSize;
    d.charCount = h.charCount;
    const config::ChannelModel& m = context().configuration().channels;
    auto cell = [this](int row, int col) {
        const QTableWidgetItem* it = m_grid->item(row, col);
        return it ? str(it->text()) : std::string();
    };
    for (int col = 0; col < m_grid->columnCount(); ++col) {
        // Columns beyond the kept copy start from a default item.
        CompositeItem it = col < static_cast<int>(m_edit.items.size()) ? m_edit.items[col] : CompositeItem{};
        // Text that is not a number counts as channel 0 before clamping.
        it.channel = clampCompositeChannel(m, base::intOr(cell(RowChannel, col), 0));
        // The label is cut to kCompositeLabelBytes bytes of GBK.
        it.label = base::cutToGbkBytes(cell(RowLabel, col), kCompositeLabelBytes);
        it.decimals = std::clamp(base::intOr(cell(RowDecimals, col), 0), 0, kMaxCompositeDecimals);
        const std::string vk = cell(RowValueKind, col), ak = cell(RowAlarmKind, col);
        it.valueKind = 0;
        // Text matching no kind leaves kind 0.
        for (int k = 0; k < 4; ++k)
            if (vk == kCompositeValueKindText[k]) it.valueKind = k;
        it.alarmKind = 0;
        for (int k = 0; k < 5; ++k)
            if (ak == kCompositeAlarmKindText[k]) it.alarmKind = k;
        it.value1 = base::doubleOr(cell(RowValue1, col), 0.0);
        // Unreadable values fall back to 0 and 1.
        it.value2 = base::doubleOr(cell(RowValue2, col), 1.0);
        d.items.push_back(std::move(it));
    }
    return d;
}

void TFormConfComposite::cellDoubleClicked(int row, int column) {
    // Guards against a column index outside the table.
    if (column < 0 || column >= m_grid->columnCount()) return;
    QTableWidgetItem* cell = m_grid->item(row, column);
    if (row == RowValueKind || row == RowAlarmKind) {
        const bool value = row == RowValueKind;
        const int n = value ? 4 : 5;
        int k = 0;
        for (int i = 0; i < n; ++i)
            if (cell && str(cell->text()) == (value ? kCompositeValueKindText[i] : kCompositeAlarmKindText[i])) k = i;
        // Cycles to the next kind, wrapping: alarm kind 4 goes to 0, and unmatched text, counted
        // as 0, goes to 1.
        k = (k + 1) % n;
        if (cell) cell->setText(QString::fromUtf8(value ? kCompositeValueKindText[k] : kCompositeAlarmKindText[k]));
        return;
    }
    // Any other row: the channel number again, and the channel's label.
    CompositeDefinition d = readBack();
    // The index is valid: readBack yields one item per table column, and the column was checked
    // above.
    CompositeItem it = d.items[static_cast<std::size_t>(column)];
    it.label = compositeChannelLabel(context().configuration().channels, it.channel);
    // m_edit is updated only for columns it already holds; newer columns live only in the table.
    if (static_cast<std::size_t>(column) < m_edit.items.size()) m_edit.items[column] = it;
    fillColumn(column, it);
}

void TFormConfComposite::itemCountEdited() {
    // The typed count is normalised and written back into its edit.
    const int32_t n = compositeHeaderFromText({str(m_itemNum->text()), "", "", ""}).itemCount;
    m_itemNum->setText(QString::number(n));
    CompositeDefinition d = readBack();
    resizeCompositeItems(d, n, context().configuration().channels);
    // A column count that is not a number keeps the value parsed into the header.
    d.columns = base::intOr(str(m_colNum->text()), d.columns);
    // fill rewrites all four header edits, so the other three texts are saved and put back exactly
    // as the user typed them.
    const QString cols = m_colNum->text(), font = m_fontSize->text(), chars = m_charNum->text();
    fill(d);
    m_colNum->setText(cols);
    m_fontSize->setText(font);
    m_charNum->setText(chars);
}

void TFormConfComposite::ButtonSaveClick() {
    const auto file = configui::Prompts::current().saveFile(this, "存入文件", kCpdFilter, "CPD",
                                                            context().programDir());
    if (!file) return;
    // The table is brought to the typed item count before it is saved; the panel itself stays
    // unchanged.
    itemCountEdited();
    if (!saveCompositeFile(*file, readBack()))
        showMessage("文件写入失败: " + *file, "操作失败");
}

void TFormConfComposite::ButtonLoadClick() {
    const auto file = configui::Prompts::current().openFile(this, "更换文件", kCpdFilter, context().programDir());
    if (!file) return;
    const CompositeLoad load = loadCompositeFile(*file);
    if (load.status != CompositeLoadStatus::Loaded) {
        showMessage("不是组合显示定义文件: " + *file, "操作失败");
        return;
    }
    // Loading only refills the dialog; the panel's definition and file name change only through
    // OK, and the file name not even then.
    fill(load.definition);
}

// The default also fills only the dialog, until OK.
void TFormConfComposite::ButtonDefaultClick() { fill(defaultCompositeDefinition(context().configuration().channels)); }

void TFormConfComposite::ButtonOKClick() {
    if (!okAllowed()) return;
    // A pending edit of the item count is applied before the table is read back.
    itemCountEdited();
    m_panel.setDefinition(readBack());
    accept();
}

void registerCompositeCommand(TFormComposite& form, configui::CommandRegistry& reg) {
    // The command holds the form by reference, so the form must outlive the registry.
    reg.add("menuViewComposite", [&form] { form.open(); });
}

}  // namespace movanta::display
