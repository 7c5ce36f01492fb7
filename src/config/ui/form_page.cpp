#include "config/ui/form_page.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "base/numbers.h"
#include "config/config_files.h"
#include "config/dialog_rules.h"
#include "config/ui/command_registry.h"
#include "config/ui/window_context.h"
#include "config/ui/widgets.h"
#include "display/view_model.h"

namespace movanta::configui {

namespace {


enum Column { ColOrder = 0, ColName = 1, ColNumber = 2 };

TFormPage::AlgorithmChooser g_chooser;

/// Until the algorithm picker takes its place: an input box for the number.
std::optional<int> askAlgorithmNumber(QWidget* parent, const config::TriggerSettings& triggers, int proposed) {
    const auto text = Prompts::current().inputText(
        parent, "选择启动/触发算法号", "算法号(0~" + std::to_string(triggers.Algorithm_Num - 1) + "):",
        std::to_string(proposed));
    if (!text) return std::nullopt;
    // As in the picker, text that is not a number counts as 0.
    return base::intOr(*text, 0);
}

QTableWidget* makeGrid(QWidget* parent, const char* name, const QString& accessibleName) {
    auto* g = new QTableWidget(0, 3, parent);
    g->setObjectName(name);
    g->setHorizontalHeaderLabels({QStringLiteral("显示顺序"), QStringLiteral("通道名称"), QStringLiteral("通道号")});
    g->verticalHeader()->setVisible(false);
    g->verticalHeader()->setDefaultSectionSize(g->fontMetrics().height() + 8);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setAccessibleName(accessibleName);
    g->setColumnWidth(ColOrder, 64);
    g->setColumnWidth(ColName, 110);
    g->horizontalHeader()->setStretchLastSection(true);
    g->setContextMenuPolicy(Qt::ActionsContextMenu);
    return g;
}

}  // namespace

void TFormPage::setAlgorithmChooser(AlgorithmChooser chooser) { g_chooser = std::move(chooser); }

TFormPage::TFormPage(WindowContext& ctx, QWidget* parent) : TFormDialog(ctx, "Page", parent) {
    setWindowTitle(QStringLiteral("选择万能页显示通道"));

    m_editAnalogNum = new QLineEdit(this);
    m_editAnalogNum->setObjectName("EditAnalogNum");
    m_editBinNum = new QLineEdit(this);
    m_editBinNum->setObjectName("EditBinNum");
    for (QLineEdit* e : {m_editAnalogNum, m_editBinNum}) {
        e->setMaximumWidth(80);
        connect(e, &QLineEdit::editingFinished, this, &TFormPage::applyCounts);
    }

    m_gridAnalog = makeGrid(this, "GridAnalog", QStringLiteral("模拟量通道"));
    m_gridBin = makeGrid(this, "GridBin", QStringLiteral("开关量通道"));
    for (const Kind k : {Kind::Analog, Kind::Switch}) {
        QTableWidget* g = grid(k);
        auto* fill = new QAction(QStringLiteral("以第1通道为准顺序增加通道号"), g);
        fill->setObjectName(k == Kind::Analog ? "menuFillAnalog" : "menuFillBin");
        connect(fill, &QAction::triggered, this, [this, k] { fillFromFirst(k); });
        g->addAction(fill);
        connect(g, &QTableWidget::cellChanged, this, [this, k](int row, int column) {
            if (!m_filling && column == ColNumber) showName(k, row);
        });
    }

    auto button = [this](const char* name, const QString& text, void (TFormPage::*slot)()) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };
    QPushButton* algorithm = button("ButtonAlgorithm", QStringLiteral("算法n"), &TFormPage::fromAlgorithm);
    QPushButton* save = button("ButtonSaveFile", QStringLiteral("存配置"), &TFormPage::saveFile);
    QPushButton* read = button("ButtonLoadFile", QStringLiteral("读配置"), &TFormPage::loadFile);
    auto* restore = new QPushButton(QStringLiteral("恢复"), this);
    restore->setObjectName("ButtonRestore");
    connect(restore, &QPushButton::clicked, this, [this] { load(m_original); });
    QPushButton* ok = button("ButtonOK", QStringLiteral("确定"), &TFormPage::confirm);
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName("ButtonCancel");
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    m_recent = new QListWidget(this);
    m_recent->setObjectName("ListBoxRecentFile");
    m_recent->setMaximumHeight(m_recent->fontMetrics().height() * 6 + 8);
    m_recent->setToolTip(QStringLiteral("双击读取"));
    connect(m_recent, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { readFile(item->text().toStdString()); });

    auto* grids = new QGridLayout;
    auto* countA = new QHBoxLayout;
    countA->addWidget(labelFor(m_editAnalogNum, QStringLiteral("模拟量通道数(&A):"), "LabelAnalogNum"));
    countA->addWidget(m_editAnalogNum);
    countA->addStretch(1);
    auto* countB = new QHBoxLayout;
    countB->addWidget(labelFor(m_editBinNum, QStringLiteral("开关量通道数(&B):"), "LabelBinNum"));
    countB->addWidget(m_editBinNum);
    countB->addStretch(1);
    grids->addLayout(countA, 0, 0);
    grids->addLayout(countB, 0, 1);
    grids->addWidget(m_gridAnalog, 1, 0);
    grids->addWidget(m_gridBin, 1, 1);
    auto* files = new QHBoxLayout;
    files->addWidget(algorithm);
    files->addWidget(save);
    files->addWidget(read);
    files->addWidget(restore);
    files->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grids, 1);
    layout->addLayout(files);
    layout->addWidget(labelFor(m_recent, QStringLiteral("最近使用的万能页配置文件(&R):"), "LabelRecentFile"));
    layout->addWidget(m_recent);
    layout->addLayout(buttons);
    resize(620, 560);
}

void TFormPage::load(const config::VPage& vp) {
    m_original = vp;
    m_result = vp;
    const config::ChannelModel& m = context().configuration().channels;
    // The counts obey today's channel counts, which may have changed since
    // the VPage was made.
    const auto [a, b] = config::vpageRowCounts(m, std::to_string(vp.analogCount), std::to_string(vp.switchCount));
    const int from = std::clamp(vp.analogCount, 0, config::kVPageListSize);
    std::vector<int32_t> analog(vp.list.begin(), vp.list.begin() + std::min(a, config::kVPageListSize));
    std::vector<int32_t> sw;
    for (int k = 0; k < b && from + k < config::kVPageListSize; ++k) sw.push_back(vp.list[from + k]);
    config::resizeVPageRows(analog, a, m.Analog_Num);
    config::resizeVPageRows(sw, b, m.SW_Num);
    setRows(Kind::Analog, analog);
    setRows(Kind::Switch, sw);
    setCountTexts(analog.size(), sw.size());
    fillRecent();
}

int32_t TFormPage::channels(Kind k) const {
    const config::ChannelModel& m = context().configuration().channels;
    return k == Kind::Analog ? m.Analog_Num : m.SW_Num;
}

std::vector<std::string> TFormPage::texts(Kind k) const {
    QTableWidget* g = grid(k);
    std::vector<std::string> out;
    for (int r = 0; r < g->rowCount(); ++r) {
        const QTableWidgetItem* item = g->item(r, ColNumber);
        out.push_back(item ? item->text().toStdString() : std::string());
    }
    return out;
}

std::vector<int32_t> TFormPage::numbers(Kind k) const {
    const std::vector<std::string> t = texts(k);
    std::vector<int32_t> out;
    for (std::size_t r = 0; r < t.size(); ++r) out.push_back(config::vpageRowNumber(t[r], static_cast<int>(r)));
    return out;
}

void TFormPage::setRows(Kind k, const std::vector<int32_t>& rows, std::size_t from) {
    QTableWidget* g = grid(k);
    m_filling = true;
    g->setRowCount(static_cast<int>(rows.size()));
    for (std::size_t i = from; i < rows.size(); ++i) {
        const int r = static_cast<int>(i);
        auto* order = new QTableWidgetItem(QString::number(r + 1));
        order->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        g->setItem(r, ColOrder, order);
        auto* name = new QTableWidgetItem;
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        g->setItem(r, ColName, name);
        g->setItem(r, ColNumber, new QTableWidgetItem(QString::number(rows[i])));
        showName(k, r);
    }
    m_filling = false;
}

void TFormPage::showName(Kind k, int row) {
    QTableWidget* g = grid(k);
    QTableWidgetItem* name = g->item(row, ColName);
    const QTableWidgetItem* number = g->item(row, ColNumber);
    if (!name || !number) return;
    const auto n = base::parseInt(number->text().toStdString());
    const config::ChannelModel& m = context().configuration().channels;
    std::string text;
    if (n && *n >= 0 && *n < channels(k))
        text = k == Kind::Analog ? m.analog[static_cast<std::size_t>(*n)].ChnName : m.sw[static_cast<std::size_t>(*n)].SWName;
    const bool filling = m_filling;
    m_filling = true;
    name->setText(qs(text));
    m_filling = filling;
}

void TFormPage::setCountTexts(std::size_t analog, std::size_t sw) {
    m_editAnalogNum->setText(QString::number(analog));
    m_editBinNum->setText(QString::number(sw));
}

void TFormPage::applyCounts() {
    const config::ChannelModel& m = context().configuration().channels;
    const auto [a, b] =
        config::vpageRowCounts(m, m_editAnalogNum->text().toStdString(), m_editBinNum->text().toStdString());
    for (const auto& [k, count] : {std::pair{Kind::Analog, a}, std::pair{Kind::Switch, b}}) {
        std::vector<int32_t> rows = numbers(k);
        const std::size_t kept = std::min(rows.size(), static_cast<std::size_t>(count));
        config::resizeVPageRows(rows, count, channels(k));
        // Rows that stay keep what was typed in them.
        setRows(k, rows, kept);
    }
    setCountTexts(static_cast<std::size_t>(a), static_cast<std::size_t>(b));
}

void TFormPage::fillFromFirst(Kind k) {
    std::vector<int32_t> rows = numbers(k);
    config::fillVPageRowsFromFirst(rows, channels(k));
    setRows(k, rows, 1);
}

void TFormPage::fromAlgorithm() {
    const config::TriggerSettings& t = context().configuration().triggers;
    if (t.Algorithm_Num <= 0) {
        showMessage("因为未定义启动/触发算法", "不能选择算法");
        return;
    }
    const int count = std::min(t.Algorithm_Num, config::kMaxAlgorithms);
    const int proposed = std::clamp(m_lastAlgorithm, 0, count - 1);
    const auto chosen = g_chooser ? g_chooser(this, t, proposed) : askAlgorithmNumber(this, t, proposed);
    if (!chosen) return;
    m_lastAlgorithm = std::clamp(*chosen, 0, count - 1);
    const config::VPageRows rows = config::vpageRowsFromAlgorithm(
        t.algorithms[static_cast<std::size_t>(m_lastAlgorithm)], context().configuration().channels);
    setRows(Kind::Analog, rows.analog);
    setRows(Kind::Switch, rows.sw);
    setCountTexts(rows.analog.size(), rows.sw.size());
}

std::string TFormPage::folder() const {
    const auto& recent = context().configuration().recentPageFiles;
    if (recent.empty()) return {};
    return std::filesystem::path(recent.front()).parent_path().string();
}

void TFormPage::saveFile() {
    applyCounts();
    const auto path = Prompts::current().saveFile(this, config::kVpcSaveTitle, config::kVpcFilter,
                                                  config::kVpcSuffix, folder());
    if (!path) return;
    const std::string text = config::makeVpcText(m_editAnalogNum->text().toStdString(),
                                                 m_editBinNum->text().toStdString(), texts(Kind::Analog),
                                                 texts(Kind::Switch));
    PromptCommandUi ui(this);
    if (config::saveVpcCommand(*path, text, ui)) rememberFile(*path);
}

void TFormPage::loadFile() {
    const auto path = Prompts::current().openFile(this, config::kVpcOpenTitle, config::kVpcFilter, folder());
    if (path) readFile(*path);
}

void TFormPage::readFile(const std::string& path) {
    const auto vpc = config::loadVpcCommand(path);
    if (!vpc) return;
    applyCounts();
    const config::VPageRows rows =
        config::applyVpc(*vpc, context().configuration().channels, {numbers(Kind::Analog), numbers(Kind::Switch)});
    setRows(Kind::Analog, rows.analog);
    setRows(Kind::Switch, rows.sw);
    setCountTexts(rows.analog.size(), rows.sw.size());
    rememberFile(path);
}

void TFormPage::rememberFile(const std::string& path) {
    config::addRecentPageFile(context().configuration().recentPageFiles, path);
    fillRecent();
}

void TFormPage::fillRecent() {
    m_recent->clear();
    for (const std::string& f : context().configuration().recentPageFiles) m_recent->addItem(qs(f));
}

void TFormPage::confirm() {
    applyCounts();
    m_result = config::confirmVPageDialog(context().configuration().channels, texts(Kind::Analog),
                                          texts(Kind::Switch));
    accept();
}

// ---------------------------------------------------------------- commands

namespace {

/// Checks the radio item of the VPage in use in the main window's menu.
void checkVPageItem(WindowContext& ctx) {
    QWidget* main = ctx.mainWindow();
    if (!main) return;
    const int n = std::clamp(ctx.configuration().channels.VPageNum, 0, config::kVPageCount - 1);
    if (auto* a = main->findChild<QAction*>(QStringLiteral("menuVPage%1").arg(n + 1))) a->setChecked(true);
}

}  // namespace

void registerPageWindow(WindowContext& ctx, CommandRegistry& reg, PageViewHooks hooks) {
    const std::function<bool()> editable = hooks.editable ? hooks.editable : [] { return true; };
    const std::function<void()> show = hooks.showVPage ? hooks.showVPage : [&ctx] { ctx.rebuildView(); };
    auto form = std::make_shared<QPointer<TFormPage>>();
    auto edit = [&ctx, form, editable, show] {
        if (!editable()) return;
        if (!*form) *form = new TFormPage(ctx);
        TFormPage* d = *form;
        d->load(ctx.configuration().channels.vpage);
        if (d->exec() != QDialog::Accepted) return;
        ctx.configuration().channels.vpage = d->editedVPage();
        show();
    };
    for (const char* name : {"menuScopeVPage", "menuScopeVPageP", "ToolButtonVPage"}) reg.add(name, edit, editable);

    for (int n = 0; n < config::kVPageCount; ++n) {
        reg.add("menuVPage" + std::to_string(n + 1), [&ctx, show, n] {
            display::switchVPage(ctx.configuration().channels, n);
            checkVPageItem(ctx);
            show();
        });
    }
    checkVPageItem(ctx);
}

}  // namespace movanta::configui
