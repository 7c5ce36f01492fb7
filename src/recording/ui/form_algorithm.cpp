#include "recording/ui/form_algorithm.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>

#include "base/settings_store.h"
#include "config/ui/command_registry.h"
#include "config/ui/window_context.h"
#include "recording/algorithm_file.h"

namespace movanta::recordingui {

namespace {

QString u(const std::string& s) {
    return QString::fromStdString(s);
}
QString u(const char* s) {
    return QString::fromUtf8(s);
}

constexpr const char* kFileFilter = "算法文件 (*.alg)|*.alg|所有文件 (*.*)|*.*";
constexpr const char* kWidthNames[] = {"Grid2Width1", "Grid2Width2"};
// Widths of the detail grid's columns before the user sets their own: the
// role and set point names, the value, the remark.
constexpr int kDetailWidths[] = {118, 112, 200};

bool editable(recording::DetailRow kind) {
    using K = recording::DetailRow;
    return kind == K::Channel || kind == K::SetPoint || kind == K::Time ||
           kind == K::AssociatedAnalog || kind == K::AssociatedSwitch;
}

/// A table row is one shown row; the grid's row 0 (the titles) is the
/// table's header.
int tableRow(int gridRow) {
    return gridRow - 1;
}
int gridRow(int tableRow) {
    return tableRow + 1;
}

}  // namespace

/// The value column's editor: reports each keystroke so that the remark
/// column can follow the typed channel, and can be finished from outside
/// (a command given while a cell is still being edited takes its text).
class DetailDelegate : public QStyledItemDelegate {
public:
    using Typed = std::function<void(int row, const QString& text)>;
    DetailDelegate(QObject* parent, Typed typed)
        : QStyledItemDelegate(parent), m_typed(std::move(typed)) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* w = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            const int row = index.row();
            connect(edit, &QLineEdit::textEdited, edit,
                    [this, row](const QString& t) { m_typed(row, t); });
        }
        m_open = w;
        return w;
    }

    void destroyEditor(QWidget* editor, const QModelIndex& index) const override {
        if (m_open == editor) m_open = nullptr;
        QStyledItemDelegate::destroyEditor(editor, index);
    }

    /// Commits and closes an open editor.
    void finish() {
        if (!m_open) return;
        QWidget* w = m_open;
        emit commitData(w);
        emit closeEditor(w, QAbstractItemDelegate::NoHint);
    }

private:
    Typed m_typed;
    mutable QPointer<QWidget> m_open;
};

TFormAlgorithm::TFormAlgorithm(configui::WindowContext& ctx, QWidget* parent)
    : TFormDialog(ctx, "Algorithm", parent) {
    setWindowTitle(u("录波启动算法设置"));
    setMinimumSize(150, 150);

    // The count and the list of algorithms.
    m_count = new QLineEdit(this);
    m_count->setObjectName("Edit_Algorithm_Num");
    m_count->setMaximumWidth(60);
    QLabel* countLabel = labelFor(m_count, u("使用启动算法数目"), "Label_Algorithm_Num");

    m_top = new QTableWidget(3, 1, this);
    m_top->setObjectName("Grid_Algorithm");
    m_top->setAccessibleName(u("录波启动算法"));
    m_top->horizontalHeader()->hide();
    const int rowHeight = fontMetrics().height() + 8;
    m_top->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_top->verticalHeader()->setDefaultSectionSize(rowHeight);
    m_top->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_top->setSelectionBehavior(QAbstractItemView::SelectColumns);
    m_top->setSelectionMode(QAbstractItemView::SingleSelection);
    m_top->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_top->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_top->setFixedHeight(2 * m_top->frameWidth() +
                          3 * m_top->verticalHeader()->defaultSectionSize() +
                          m_top->horizontalScrollBar()->sizeHint().height());

    // The selected algorithm.
    m_selectedLabel = new QLabel(this);
    m_selectedLabel->setObjectName("Label_Algorithm_No");
    m_type = new QComboBox(this);
    m_type->setObjectName("ComboBox1");
    for (const std::string& name : recording::offeredTypes()) m_type->addItem(u(name));
    QLabel* typeLabel = labelFor(m_type, u("算法类型:"), "Label_Type");

    m_detail = new QTableWidget(0, 3, this);
    m_detail->setObjectName("Grid_Algorithm_Detail");
    m_detail->setAccessibleName(u("算法参数"));
    m_detail->verticalHeader()->hide();
    m_detail->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_detail->verticalHeader()->setDefaultSectionSize(rowHeight);
    m_detail->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_detail->horizontalHeader()->setStretchLastSection(false);
    m_detail->setSelectionMode(QAbstractItemView::SingleSelection);
    m_detail->setEditTriggers(QAbstractItemView::DoubleClicked |
                              QAbstractItemView::SelectedClicked |
                              QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    for (int c = 0; c < 3; ++c) m_detail->setColumnWidth(c, kDetailWidths[c]);
    m_delegate = new DetailDelegate(this, [this](int row, const QString& text) {
        if (auto hint = m_editor.detailHint(gridRow(row), text.toStdString(), channels()))
            setDetailHint(gridRow(row), *hint);
    });
    m_detail->setItemDelegateForColumn(1, m_delegate);

    // The reference list and the trigger settings.
    m_analogList = new QComboBox(this);
    m_analogList->setObjectName("ComboBoxAnalog");
    m_analogList->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_analogList->setMinimumContentsLength(14);
    QLabel* analogLabel = labelFor(m_analogList, u("模拟通道查询"), "Label_Analog");
    m_binary = new QCheckBox(u("使能开关量启动"), this);
    m_binary->setObjectName("CheckBox_Binary");
    m_analog = new QCheckBox(u("使能模拟量启动"), this);
    m_analog->setObjectName("CheckBox_Analog");
    m_same = new QCheckBox(u("禁止重复启动"), this);
    m_same->setObjectName("CheckBox_SameAlgorithm");
    auto field = [this](const char* name, const char* hint) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        e->setMaximumWidth(70);
        if (hint) e->setToolTip(u(hint));
        return e;
    };
    m_timeRange = field("EditTriggerTimeRange", "0表示整个录波过程");
    m_upNum = field("EditTriggerUpNum", "0表示不限制触发次数上限");
    m_confirmNum = field("EditTriggerNum", nullptr);

    auto button = [this](const char* name, const char* caption) {
        auto* b = new QPushButton(u(caption), this);
        b->setObjectName(name);
        // Enter in a field finishes that field; it does not close the dialog.
        b->setAutoDefault(false);
        return b;
    };
    m_ok = button("ButtonOK", "确认");
    QPushButton* cancel = button("ButtonCancel", "取消");
    QPushButton* summary = button("ButtonSummary", "总结");
    QPushButton* save = button("ButtonSave", "存文件");
    m_read = button("ButtonRead", "文件读");

    // Layout: the count and the list across the top; below, the selected
    // algorithm on the left and the trigger settings and commands on the right.
    auto* countRow = new QHBoxLayout;
    countRow->addWidget(countLabel);
    countRow->addWidget(m_count);
    countRow->addStretch(1);

    auto* typeRow = new QHBoxLayout;
    typeRow->addWidget(m_selectedLabel);
    typeRow->addSpacing(16);
    typeRow->addWidget(typeLabel);
    typeRow->addWidget(m_type);
    typeRow->addStretch(1);
    auto* left = new QVBoxLayout;
    left->addLayout(typeRow);
    left->addWidget(m_detail, 1);

    auto* settings = new QFormLayout;
    settings->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    auto note = [this](const char* text) {
        auto* l = new QLabel(u(text), this);
        l->setEnabled(false);  // drawn as a remark
        return l;
    };
    settings->addRow(labelFor(m_timeRange, u("限定时间(秒)内"), "Label_TriggerTimeRange"),
                     m_timeRange);
    settings->addRow(note("0表示整个录波过程"));
    settings->addRow(labelFor(m_upNum, u("触发次数上限"), "Label_TriggerUpNum"), m_upNum);
    settings->addRow(note("0表示不限制触发次数上限"));
    settings->addRow(labelFor(m_confirmNum, u("触发验证次数"), "Label_TriggerNum"), m_confirmNum);

    auto* commands = new QGridLayout;
    commands->addWidget(summary, 0, 0);
    commands->addWidget(save, 0, 1);
    commands->addWidget(m_read, 0, 2);
    commands->addWidget(m_ok, 1, 0, 1, 2);
    commands->addWidget(cancel, 1, 2);

    auto* right = new QVBoxLayout;
    right->addWidget(analogLabel);
    right->addWidget(m_analogList);
    right->addSpacing(8);
    right->addWidget(m_binary);
    right->addWidget(m_analog);
    right->addWidget(m_same);
    right->addSpacing(8);
    right->addLayout(settings);
    right->addStretch(1);
    right->addLayout(commands);

    auto* body = new QHBoxLayout;
    body->addLayout(left, 1);
    body->addLayout(right);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(countRow);
    layout->addWidget(m_top);
    layout->addLayout(body, 1);

    connect(m_count, &QLineEdit::editingFinished, this, &TFormAlgorithm::Edit_Algorithm_NumExit);
    connect(m_top, &QTableWidget::currentCellChanged, this, [this](int, int column, int, int) {
        if (!m_filling && column >= 0) Grid_AlgorithmClick(column + 1);
    });
    connect(m_type, &QComboBox::activated, this, &TFormAlgorithm::ComboBox1Click);
    connect(m_detail, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (!m_filling && item->column() == 1) m_detailEdited = true;
    });
    connect(m_ok, &QPushButton::clicked, this, &TFormAlgorithm::ButtonOKClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(summary, &QPushButton::clicked, this, &TFormAlgorithm::ButtonSummaryClick);
    connect(save, &QPushButton::clicked, this, &TFormAlgorithm::ButtonSaveClick);
    connect(m_read, &QPushButton::clicked, this, &TFormAlgorithm::ButtonReadClick);

    guardOk(m_ok, true, true);
    m_folder = ctx.programDir();
    resize(780, 560);
}

const config::ChannelModel& TFormAlgorithm::channels() const {
    return context().configuration().channels;
}

void TFormAlgorithm::prepare() {
    configui::WindowContext& ctx = context();
    m_editor.open(ctx.configuration().triggers);
    m_count->setText(QString::number(m_editor.count()));

    m_analogList->clear();
    const int analog = std::clamp(channels().Analog_Num, 0, config::kMaxAnalog);
    for (int c = 0; c < analog; ++c)
        m_analogList->addItem(u(recording::channelListEntry(c, channels())));

    fillTopGrid();
    showSelection();

    const recording::TriggerFields f = recording::triggerFields(ctx.configuration().triggers);
    m_binary->setChecked(f.startBinary);
    m_analog->setChecked(f.startAnalog);
    m_same->setChecked(f.preventSameAlgorithm);
    m_timeRange->setText(u(f.timeRange));
    m_upNum->setText(u(f.upNum));
    m_confirmNum->setText(u(f.confirmNum));

    // OK follows the lock and the run state each time the dialog is shown;
    // reading a file would replace the list as OK does.
    m_read->setEnabled(!ctx.configLocked());
}

void TFormAlgorithm::showEvent(QShowEvent* e) {
    TFormDialog::showEvent(e);
    if (!m_widthsRestored) {
        m_widthsRestored = true;
        const base::SettingsKey size = context().store().key("FormSize");
        for (int c = 1; c <= 2; ++c) {
            const int w = size.readInt(kWidthNames[c - 1], 0);
            if (w > 0) m_detail->setColumnWidth(c, w);
        }
        // Until the user sets it, the remark column takes the room that is left.
        if (size.readInt(kWidthNames[1], 0) <= 0) {
            layout()->activate();
            const int left =
                m_detail->viewport()->width() - m_detail->columnWidth(0) - m_detail->columnWidth(1);
            m_detail->setColumnWidth(2, std::max(left, kDetailWidths[2]));
        }
    }
}

void TFormAlgorithm::done(int result) {
    if (isVisible()) {
        base::SettingsKey size = context().store().key("FormSize");
        for (int c = 1; c <= 2; ++c) size.writeInt(kWidthNames[c - 1], m_detail->columnWidth(c));
    }
    TFormDialog::done(result);
}

// ---------------------------------------------------------------- grids

void TFormAlgorithm::fillTopGrid() {
    m_filling = true;
    const std::vector<recording::GridRow> cols = m_editor.topGridColumns();
    const int n = static_cast<int>(cols.size()) - 1;
    m_top->clearContents();
    m_top->setColumnCount(n);
    QStringList titles;
    for (const std::string& t : cols[0]) titles << u(t);
    m_top->setVerticalHeaderLabels(titles);
    for (int c = 0; c < n; ++c) {
        for (int r = 0; r < 3; ++r) {
            auto* item = new QTableWidgetItem(
                u(cols[static_cast<std::size_t>(c + 1)][static_cast<std::size_t>(r)]));
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            m_top->setItem(r, c, item);
        }
    }
    m_top->resizeColumnsToContents();
    for (int c = 0; c < n; ++c) m_top->setColumnWidth(c, std::max(m_top->columnWidth(c), 72));
    m_filling = false;
}

void TFormAlgorithm::showSelection() {
    m_filling = true;
    const int selected = m_editor.selected();
    const int column = std::min(selected, m_top->columnCount() - 1);
    m_top->setCurrentCell(0, column);
    m_top->scrollToItem(m_top->item(0, column));
    m_selectedLabel->setText(u(m_editor.selectedLabel()));
    // A type the box does not offer (from the store, a file or a peer) is
    // shown with no entry and kept as it is.
    m_type->setCurrentIndex(recording::offeredTypeIndex(m_editor.record(selected).Type));
    m_filling = false;
    fillDetailGrid();
}

void TFormAlgorithm::fillDetailGrid() {
    m_filling = true;
    const std::vector<recording::GridRow> rows = m_editor.detailGrid(channels());
    QStringList titles;
    for (const std::string& t : rows[0]) titles << u(t);
    m_detail->setHorizontalHeaderLabels(titles);
    m_detail->clearContents();
    m_detail->setRowCount(static_cast<int>(rows.size()) - 1);

    const QBrush fixed = palette().brush(QPalette::Button);
    QFont bold = font();
    bold.setBold(true);
    for (int r = 1; r < static_cast<int>(rows.size()); ++r) {
        const recording::DetailRow kind = m_editor.detailRowKind(r);
        for (int c = 0; c < 3; ++c) {
            auto* item = new QTableWidgetItem(
                u(rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]));
            Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
            if (c == 1 && editable(kind)) flags |= Qt::ItemIsEditable;
            item->setFlags(flags);
            if (kind == recording::DetailRow::Heading) {
                item->setFont(bold);
                item->setBackground(fixed);
            } else if (c == 0) {
                item->setBackground(fixed);
            }
            m_detail->setItem(tableRow(r), c, item);
        }
    }
    m_filling = false;
    m_detailEdited = false;
}

void TFormAlgorithm::setDetailHint(int row, const std::string& text) {
    QTableWidgetItem* item = m_detail->item(tableRow(row), 2);
    if (!item) return;
    m_filling = true;
    item->setText(u(text));
    m_filling = false;
}

// ---------------------------------------------------------------- handlers

bool TFormAlgorithm::Grid_Algorithm_DetailExit() {
    if (!m_detailEdited) return true;
    std::vector<recording::GridRow> rows(static_cast<std::size_t>(m_detail->rowCount()) + 1);
    for (int r = 0; r < m_detail->rowCount(); ++r)
        for (int c = 0; c < 3; ++c)
            if (const QTableWidgetItem* item = m_detail->item(r, c))
                rows[static_cast<std::size_t>(gridRow(r))][static_cast<std::size_t>(c)] =
                    item->text().toStdString();
    if (const auto refusal = m_editor.takeOverDetail(rows, channels())) {
        showMessage(*refusal);
        m_detail->setCurrentCell(tableRow(refusal->row), 1);
        m_detail->setFocus();
        return false;
    }
    // What the record now holds: bad channels as 0, the associated lists
    // without the channels that were dropped.
    fillDetailGrid();
    return true;
}

bool TFormAlgorithm::takeOverPending() {
    m_delegate->finish();
    if (!Grid_Algorithm_DetailExit()) return false;
    if (m_count->text() != QString::number(m_editor.count())) Edit_Algorithm_NumExit();
    return true;
}

void TFormAlgorithm::Edit_Algorithm_NumExit() {
    if (m_count->text() == QString::number(m_editor.count())) return;
    // The detail grid belongs to the selection, which the count may change.
    m_delegate->finish();
    if (!Grid_Algorithm_DetailExit()) return;
    m_editor.changeCount(m_count->text().toStdString());
    m_count->setText(QString::number(m_editor.count()));
    fillTopGrid();
    showSelection();
}

void TFormAlgorithm::Grid_AlgorithmClick(int column) {
    const int wanted = std::max(column - 1, 0);
    if (wanted == m_editor.selected()) return;
    if (!takeOverPending() || wanted >= m_top->columnCount()) {
        // Stay on the algorithm whose values are still being edited.
        m_filling = true;
        m_top->setCurrentCell(0, std::min(m_editor.selected(), m_top->columnCount() - 1));
        m_filling = false;
        return;
    }
    m_editor.selectColumn(column);
    showSelection();
}

void TFormAlgorithm::ComboBox1Click(int index) {
    if (!takeOverPending()) {
        m_type->setCurrentIndex(
            recording::offeredTypeIndex(m_editor.record(m_editor.selected()).Type));
        return;
    }
    if (!m_editor.chooseType(m_type->itemText(index).toStdString(), index)) return;
    fillTopGrid();
    showSelection();
}

void TFormAlgorithm::ButtonOKClick() {
    // A disabled button can still be reached by a shortcut.
    if (!okAllowed()) return;
    if (!takeOverPending()) return;
    recording::TriggerFields f;
    f.startBinary = m_binary->isChecked();
    f.startAnalog = m_analog->isChecked();
    f.preventSameAlgorithm = m_same->isChecked();
    f.timeRange = m_timeRange->text().toStdString();
    f.upNum = m_upNum->text().toStdString();
    f.confirmNum = m_confirmNum->text().toStdString();
    const recording::TriggerFields cleaned =
        m_editor.confirm(context().configuration().triggers, f);
    m_timeRange->setText(u(cleaned.timeRange));
    m_upNum->setText(u(cleaned.upNum));
    m_confirmNum->setText(u(cleaned.confirmNum));
    accept();
}

void TFormAlgorithm::ButtonSummaryClick() {
    if (!takeOverPending()) return;
    QApplication::clipboard()->setText(u(m_editor.summary(channels())));
}

void TFormAlgorithm::ButtonSaveClick() {
    if (!takeOverPending()) return;
    const auto file = configui::Prompts::current().saveFile(this, "指定要保存的算法文件名",
                                                            kFileFilter, "ALG", m_folder);
    if (!file) return;
    m_folder = std::filesystem::path(*file).parent_path().string();
    if (const auto failed = recording::writeAlgorithmFile(*file, m_editor.inForce()))
        showMessage(*failed);
}

void TFormAlgorithm::ButtonReadClick() {
    if (context().configLocked()) return;
    if (!takeOverPending()) return;
    const auto file = configui::Prompts::current().openFile(this, "选定要读取的算法配置文件名",
                                                            kFileFilter, m_folder);
    if (!file) return;
    m_folder = std::filesystem::path(*file).parent_path().string();
    const auto contents = recording::readAlgorithmFile(*file);
    if (!contents) return;  // a file that cannot be opened: nothing happens
    if (contents->message) {
        showMessage(*contents->message);
        return;
    }
    if (!m_editor.takeFile(*contents)) return;
    m_count->setText(QString::number(m_editor.count()));
    fillTopGrid();
    showSelection();
}

// ---------------------------------------------------------------- command

void registerAlgorithmWindow(configui::WindowContext& ctx, configui::CommandRegistry& reg) {
    auto window = std::make_shared<QPointer<TFormAlgorithm>>();
    reg.add(
        "menuAlgorithm",
        [&ctx, window] {
            if (ctx.runActive()) return;
            if (!*window) {
                *window = new TFormAlgorithm(ctx, ctx.mainWindow());
                // Closed by either button: the settings are written (unless a
                // borrowed configuration is in force).
                QObject::connect(*window, &QDialog::finished, *window,
                                 [&ctx] { ctx.saveSettings(); });
            }
            TFormAlgorithm* w = *window;
            if (!w->isVisible()) {
                w->prepare();
                w->setWindowModality(Qt::ApplicationModal);
                w->show();
            }
            w->raise();
            w->activateWindow();
        },
        [&ctx] { return !ctx.runActive(); });
}

}  // namespace movanta::recordingui
