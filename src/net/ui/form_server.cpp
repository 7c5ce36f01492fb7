#include "net/ui/form_server.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "base/settings_store.h"
#include "config/ui/form_geometry.h"
#include "net/ui/network_service.h"

namespace movanta::netui {

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

const char* const kTitles[TFormServer::kColumns] = {"连接标志", "控制台名称", "状态", "发送块号", "被接收块号"};
const char* const kZeroRatio = "压缩比：0%";
const char* const kBecomeNormal = "成为普通窗口";
const char* const kBecomeTopmost = "成为顶层窗口";

std::string gridWidthName(int column) { return "ServerGridWidth" + std::to_string(column); }

}  // namespace

// ---------------------------------------------------------------- window

TFormServer::TFormServer(NetworkService& net, base::SettingsStore& store, QWidget* parent)
    : QWidget(parent, Qt::Tool), m_net(net), m_store(store) {
    setObjectName("FormServer");
    setWindowTitle(u("采集站服务器状态"));
    setMinimumSize(150, 150);
    // Only the main window ends the program; a station window left open
    // must not keep it running.
    setAttribute(Qt::WA_QuitOnClose, false);

    m_grid = new QTableWidget(1, kColumns, this);
    m_grid->setObjectName("GridServer");
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->hide();
    // The titles are the table's first row, so the header is only a thin
    // strip to drag the column widths by.
    QHeaderView* header = m_grid->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(false);
    header->setFixedHeight(6);
    m_grid->setHorizontalHeaderLabels(QStringList(kColumns, QString()));
    for (int c = 0; c < kColumns; ++c) setCell(0, c, u(kTitles[c]));
    // A column is at least as wide as its title, unless a width was stored.
    const base::SettingsKey size = m_store.key("FormSize");
    int columnsWidth = 0;
    for (int c = 0; c < kColumns; ++c) {
        int w = size.readInt(gridWidthName(c), 0);
        if (w <= 0) {
            m_grid->resizeColumnToContents(c);
            w = std::max(header->defaultSectionSize(), m_grid->columnWidth(c));
        }
        m_grid->setColumnWidth(c, w);
        columnsWidth += w;
    }

    m_compress = new QCheckBox(u("压缩传送"), this);
    m_compress->setObjectName("CheckBoxCompress");
    m_dpcm = new QCheckBox(u("预测编码"), this);
    m_dpcm->setObjectName("CheckBoxDPCM");
    m_ratio = new QLabel(u(kZeroRatio), this);
    m_ratio->setObjectName("LabelRatio");
    m_compress->setChecked(m_net.compress());
    m_dpcm->setChecked(m_net.predictive());
    m_dpcm->setEnabled(m_compress->isChecked());

    auto* hideButton = new QPushButton(u("隐藏窗口"), this);
    hideButton->setObjectName("ButtonHide");
    auto* freshButton = new QPushButton(u("刷新状态"), this);
    freshButton->setObjectName("ButtonFresh");
    m_topmost = new QPushButton(u(kBecomeTopmost), this);
    m_topmost->setObjectName("ButtonTopmost");

    auto* switches = new QHBoxLayout;
    switches->addWidget(m_compress);
    switches->addWidget(m_dpcm);
    switches->addWidget(m_ratio, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(hideButton);
    buttons->addWidget(freshButton);
    buttons->addWidget(m_topmost);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_grid, 1);
    layout->addLayout(switches);
    layout->addLayout(buttons);

    connect(m_compress, &QCheckBox::toggled, this, [this](bool on) {
        m_net.setCompress(on);
        m_dpcm->setEnabled(on);
        if (!on) m_ratio->setText(u(kZeroRatio));
    });
    connect(m_dpcm, &QCheckBox::toggled, this, [this](bool on) { m_net.setPredictive(on); });
    connect(hideButton, &QPushButton::clicked, this, &QWidget::hide);
    connect(freshButton, &QPushButton::clicked, this, &TFormServer::refresh);
    connect(m_topmost, &QPushButton::clicked, this, [this] { setTopmost(!m_onTop); });
    connect(header, &QHeaderView::sectionResized, this, [this](int column, int, int width) {
        m_store.key("FormSize").writeInt(gridWidthName(column), width);
    });

    connect(&m_net, &NetworkService::stationWindowRequested, this, [this](bool show) {
        if (show) {
            refresh();
            this->show();
        } else {
            hide();
        }
    });
    connect(&m_net, &NetworkService::consolesChanged, this, &TFormServer::refresh);
    connect(&m_net, &NetworkService::consoleSent, this, [this](int row, const QString& text) {
        if (row >= 1 && row < m_grid->rowCount()) setCell(row, 3, text);
    });
    connect(&m_net, &NetworkService::consoleAcked, this, [this](int row, const QString& text) {
        if (row >= 1 && row < m_grid->rowCount()) setCell(row, 4, text);
    });
    connect(&m_net, &NetworkService::ratioChanged, m_ratio, &QLabel::setText);

    // Wide enough for every column with its title, until the user places it.
    const QMargins margins = layout->contentsMargins();
    const int tableWidth = columnsWidth + 2 * m_grid->frameWidth() +
                           m_grid->verticalScrollBar()->sizeHint().width();
    resize(std::max(460, tableWidth + margins.left() + margins.right()), 240);
    m_placed = configui::restoreFormGeometry(*this, m_store, "Server", 150);
    refresh();
}

TFormServer::~TFormServer() {
    // A window never shown has no place of its own; the system's placement
    // stays in charge next time.
    if (m_placed) storeGeometry();
}

void TFormServer::storeGeometry() {
    configui::storeFormGeometry(*this, m_store, "Server");
    base::SettingsKey size = m_store.key("FormSize");
    for (int c = 0; c < kColumns; ++c) size.writeInt(gridWidthName(c), m_grid->columnWidth(c));
}

void TFormServer::setCell(int row, int column, const QString& text) {
    if (QTableWidgetItem* item = m_grid->item(row, column)) {
        item->setText(text);
        return;
    }
    m_grid->setItem(row, column, new QTableWidgetItem(text));
}

void TFormServer::refresh() {
    const std::vector<ConsoleRow> rows = m_net.consoleRows();
    if (rows.empty()) {
        m_grid->setRowCount(2);
        for (int c = 0; c < kColumns; ++c) setCell(1, c, c == 2 ? u("无连接") : QString());
        return;
    }
    m_grid->setRowCount(static_cast<int>(rows.size()) + 1);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ConsoleRow& r = rows[i];
        const int row = static_cast<int>(i) + 1;
        setCell(row, 0, r.handle);
        setCell(row, 1, r.address);
        setCell(row, 2, r.state);
        setCell(row, 3, r.sent);
        setCell(row, 4, r.acked);
    }
}

void TFormServer::setTopmost(bool on) {
    m_onTop = on;
    const bool shown = isVisible();
    // Changing the flag re-creates the native window, which hides it.
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (shown) show();
    m_topmost->setText(u(on ? kBecomeNormal : kBecomeTopmost));
}

bool TFormServer::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate) refresh();
    return QWidget::event(e);
}

void TFormServer::showEvent(QShowEvent* e) {
    m_placed = true;
    QWidget::showEvent(e);
}

void TFormServer::closeEvent(QCloseEvent* e) {
    // The station keeps serving; closing only puts the window away.
    e->ignore();
    hide();
}

// The store is written to disk when the main window closes, before this
// window is destroyed: the place is kept up to date as it changes so that
// it is in the store by then.
void TFormServer::moveEvent(QMoveEvent* e) {
    QWidget::moveEvent(e);
    if (isVisible()) configui::storeFormGeometry(*this, m_store, "Server");
}

void TFormServer::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    if (isVisible()) configui::storeFormGeometry(*this, m_store, "Server");
}

}  // namespace movanta::netui
