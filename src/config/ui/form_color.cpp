#include "config/ui/form_color.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <memory>

#include "base/settings_store.h"
#include "config/dialog_rules.h"
#include "config/ui/command_registry.h"
#include "config/ui/window_context.h"
#include "config/ui/widgets.h"

namespace movanta::configui {

namespace {


QColor toQColor(uint32_t c) {
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

enum Column { ColNumber = 0, ColPurpose = 1, ColBlack = 2, ColWhite = 3 };
constexpr int kDesignedWidths[4] = {64, 230, 120, 120};

/// The row of the scheme a colour column edits.
int rowOf(int column) { return column == ColBlack ? 0 : 1; }

}  // namespace

TFormColor::TFormColor(WindowContext& ctx, QWidget* parent) : TFormDialog(ctx, "Color", parent) {
    setWindowTitle(QStringLiteral("系统配色方案"));

    m_editColorNum = new QLineEdit(this);
    m_editColorNum->setObjectName("EditColorNum");
    m_editColorNum->setMaximumWidth(80);
    connect(m_editColorNum, &QLineEdit::editingFinished, this, &TFormColor::applyColorNum);
    m_labelNote = new QLabel(this);
    m_labelNote->setObjectName("LabelNote");

    m_grid = new QTableWidget(0, 4, this);
    m_grid->setObjectName("GridColor");
    m_grid->setHorizontalHeaderLabels({QStringLiteral("颜色序号"), QStringLiteral("用途"),
                                       QStringLiteral("黑底颜色值(Hex)"), QStringLiteral("白底颜色值(Hex)")});
    m_grid->verticalHeader()->setVisible(false);
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 8);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setAccessibleName(QStringLiteral("系统配色方案"));
    // Column widths are kept between runs like the window's place.
    base::SettingsKey sizes = ctx.store().key("FormSize");
    m_grid->setColumnWidth(ColNumber, kDesignedWidths[ColNumber]);
    for (int c = 1; c < 4; ++c)
        m_grid->setColumnWidth(c, std::max(20, sizes.readInt("GridColorWidth" + std::to_string(c), kDesignedWidths[c])));
    connect(m_grid, &QTableWidget::cellChanged, this, &TFormColor::cellEdited);
    connect(m_grid, &QTableWidget::currentCellChanged, this, &TFormColor::refreshSamples);

    auto sample = [this](const char* name, const QString& tip) {
        auto* l = new QLabel(this);
        l->setObjectName(name);
        l->setAlignment(Qt::AlignCenter);
        l->setMinimumHeight(32);
        l->setAutoFillBackground(true);
        l->setToolTip(tip);
        l->setAccessibleName(tip);
        l->installEventFilter(this);
        return l;
    };
    m_sampleBlack = sample("LabelBlack", QStringLiteral("黑底颜色(双击选择)"));
    m_sampleWhite = sample("LabelWhite", QStringLiteral("白底颜色(双击选择)"));

    auto* screenFont = new QPushButton(QStringLiteral("屏幕字体..."), this);
    screenFont->setObjectName("ButtonScreenFont");
    connect(screenFont, &QPushButton::clicked, this, [this] { chooseFont(true); });
    auto* printerFont = new QPushButton(QStringLiteral("打印字体..."), this);
    printerFont->setObjectName("ButtonPrinterFont");
    connect(printerFont, &QPushButton::clicked, this, [this] { chooseFont(false); });
    auto* restore = new QPushButton(QStringLiteral("缺省值"), this);
    restore->setObjectName("ButtonRestore");
    connect(restore, &QPushButton::clicked, this, &TFormColor::restoreDefaults);
    m_ok = new QPushButton(QStringLiteral("确定"), this);
    m_ok->setObjectName("ButtonOK");
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &TFormColor::confirm);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName("ButtonCancel");
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* top = new QHBoxLayout;
    top->addWidget(labelFor(m_editColorNum, QStringLiteral("配色总方案数(&N):"), "LabelColorNum"));
    top->addWidget(m_editColorNum);
    top->addSpacing(16);
    top->addWidget(m_labelNote, 1);
    auto* samples = new QHBoxLayout;
    samples->addWidget(m_sampleBlack, 1);
    samples->addWidget(m_sampleWhite, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(screenFont);
    buttons->addWidget(printerFont);
    buttons->addWidget(restore);
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_grid, 1);
    layout->addLayout(samples);
    layout->addLayout(buttons);
    resize(600, 480);
}

void TFormColor::load() {
    m_work = context().configuration().channels.colors;
    m_fontChanged = false;
    m_labelNote->setText(qs(config::colorNoteText(context().configuration().channels.Analog_Num)));
    m_editColorNum->setText(QString::number(m_work.ColorNum));
    fillGrid();
    if (m_grid->rowCount() > 0) m_grid->setCurrentCell(0, ColBlack);
    refreshSamples();
}

int TFormColor::selectedEntry() const {
    const int row = m_grid->currentRow();
    return row >= 0 && row < m_grid->rowCount() ? row : 0;
}

void TFormColor::fillGrid() {
    m_filling = true;
    const config::ChannelModel& m = context().configuration().channels;
    m_grid->setRowCount(m_work.ColorNum);
    for (int e = 0; e < m_work.ColorNum; ++e) {
        std::string purpose = config::colorEntryPurpose(e);
        if (const std::string ch = config::colorEntryChannels(m, e, m_work.ColorNum); !ch.empty())
            purpose += ": " + ch;
        auto fixed = [&](int column, const std::string& text) {
            auto* item = new QTableWidgetItem(qs(text));
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            m_grid->setItem(e, column, item);
        };
        fixed(ColNumber, std::to_string(e));
        fixed(ColPurpose, purpose);
        m_grid->item(e, ColPurpose)->setToolTip(qs(purpose));
        for (const int column : {ColBlack, ColWhite}) {
            const uint32_t c = m_work.rows[rowOf(column)][e];
            auto* item = new QTableWidgetItem(qs(config::colorHexText(c)));
            item->setData(Qt::DecorationRole, toQColor(c));
            m_grid->setItem(e, column, item);
        }
    }
    m_filling = false;
}

void TFormColor::refreshSamples() {
    const int e = selectedEntry();
    const QString text = qs(config::colorEntryPurpose(e));
    auto paint = [&](QLabel* l, uint32_t color, Qt::GlobalColor background) {
        QPalette p = l->palette();
        p.setColor(QPalette::Window, background);
        p.setColor(QPalette::WindowText, toQColor(color));
        l->setPalette(p);
        l->setText(text);
    };
    paint(m_sampleBlack, m_work.rows[0][e], Qt::black);
    paint(m_sampleWhite, m_work.rows[1][e], Qt::white);
}

void TFormColor::applyColorNum() {
    const int32_t n = config::colorNumOnLeave(m_editColorNum->text().toStdString(), m_work.ColorNum);
    m_editColorNum->setText(QString::number(n));
    if (n == m_work.ColorNum) return;
    const int current = selectedEntry();
    m_work.ColorNum = n;
    fillGrid();
    m_grid->setCurrentCell(std::min(current, n - 1), ColBlack);
    refreshSamples();
}

void TFormColor::cellEdited(int row, int column) {
    if (m_filling || (column != ColBlack && column != ColWhite) || row < 0 || row >= m_work.ColorNum) return;
    QTableWidgetItem* item = m_grid->item(row, column);
    if (!item) return;
    const uint32_t c = config::parseColorHex(item->text().toStdString());
    m_work.rows[rowOf(column)][row] = c;
    // The cell shows what was stored.
    m_filling = true;
    item->setText(qs(config::colorHexText(c)));
    item->setData(Qt::DecorationRole, toQColor(c));
    m_filling = false;
    refreshSamples();
}

void TFormColor::chooseColor(int row) {
    const int e = selectedEntry();
    const std::string title = (row == 0 ? "黑底颜色: " : "白底颜色: ") + config::colorEntryPurpose(e);
    const auto c = Prompts::current().chooseColor(this, title, m_work.rows[row][e]);
    if (!c) return;
    m_work.rows[row][e] = *c;
    if (QTableWidgetItem* item = m_grid->item(e, row == 0 ? ColBlack : ColWhite)) {
        m_filling = true;
        item->setText(qs(config::colorHexText(*c)));
        item->setData(Qt::DecorationRole, toQColor(*c));
        m_filling = false;
    }
    refreshSamples();
}

void TFormColor::chooseFont(bool screen) {
    config::ColorScheme& live = context().configuration().channels.colors;
    config::FontSpec& font = screen ? live.screenFont : live.metaFont;
    const auto f = Prompts::current().chooseFont(this, screen ? "屏幕字体" : "打印字体", font);
    if (!f) return;
    font = *f;
    m_fontChanged = true;
}

void TFormColor::restoreDefaults() {
    config::restoreDefaultColors(m_work, m_work.ColorNum);
    const int current = selectedEntry();
    fillGrid();
    m_grid->setCurrentCell(current, ColBlack);
    refreshSamples();
}

void TFormColor::confirm() {
    // A count typed and confirmed with Enter counts as left.
    applyColorNum();
    config::ColorScheme& live = context().configuration().channels.colors;
    live.ColorNum = m_work.ColorNum;
    live.rows = m_work.rows;
    accept();
}

bool TFormColor::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == m_sampleBlack) {
            chooseColor(0);
            return true;
        }
        if (watched == m_sampleWhite) {
            chooseColor(1);
            return true;
        }
    }
    return TFormDialog::eventFilter(watched, event);
}

void TFormColor::done(int result) {
    base::SettingsKey sizes = context().store().key("FormSize");
    for (int c = 1; c < 4; ++c) sizes.writeInt("GridColorWidth" + std::to_string(c), m_grid->columnWidth(c));
    TFormDialog::done(result);
    if (result == QDialog::Accepted || m_fontChanged) {
        context().rebuildView();
        context().saveSettings();
    }
    m_fontChanged = false;
}

void registerColorWindow(WindowContext& ctx, CommandRegistry& reg) {
    auto form = std::make_shared<QPointer<TFormColor>>();
    reg.add("menuColor", [&ctx, form] {
        if (!*form) *form = new TFormColor(ctx);
        TFormColor* d = *form;
        d->load();
        d->exec();
    });
}

}  // namespace movanta::configui
