#include "config/ui/form_calibrate.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <QApplication>

#include <algorithm>
#include <new>
#include <span>

#include "base/numbers.h"
#include "base/settings_store.h"
#include "config/config_files.h"
#include "config/ui/command_registry.h"
#include "config/ui/form_geometry.h"
#include "config/ui/widgets.h"
#include "config/ui/window_context.h"
#include "recording/channel_calibration.h"
#include "recording/channel_value.h"

namespace movanta::configui {

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

constexpr int kTickMs = 100;
const char* const kStartCaption[2] = {"采下限信号", "采上限信号"};
const char* const kStopCaption[2] = {"停下限信号", "停上限信号"};
const char* const kPwmNames[4] = {"油门下限PWM(%)", "励磁下限PWM(%)", "油门上限PWM(%)", "励磁上限PWM(%)"};
const int kPwmUnreadable[4] = {10, 10, 60, 98};
const char* const kAutoNames[2] = {"自动输出下限信号", "自动输出上限信号"};

const char* const kHeader[2][TFormCalibrate::kColumns] = {
    {"通道", "通道", "目标", "通道", "平均", "下限", "目标值", "上限", "目标值", "校准结果", "系数B"},
    {"序号", "名称", "单位", "类型", "点数", "AD(V)", "", "AD(V)", "", "系数A", ""},
};
// Wide enough for the captions and for a coefficient of 9 significant digits.
constexpr int kDesignedWidths[TFormCalibrate::kColumns] = {44, 96, 56, 70, 52, 72, 72, 72, 72, 110, 110};

std::string widthName(int column) { return "GridCalibrateWidth" + std::to_string(column); }

/// The rows' channel order lasts while the program runs.
std::vector<int>& programRowOrder() {
    static std::vector<int> order;
    return order;
}

void normalise(std::vector<int>& order, int count) {
    config::GridOrder g{};
    const int n = std::clamp(count, 0, static_cast<int>(g.size()));
    const std::vector<int> old = order;
    for (int i = 0; i < n; ++i) g[i] = static_cast<uint16_t>(i < static_cast<int>(old.size()) ? old[i] : i);
    config::normaliseGridOrder(g, n);
    order.assign(g.begin(), g.begin() + n);
}

}  // namespace

TFormCalibrate::TFormCalibrate(WindowContext& ctx, QWidget* parent)
    : TFormDialog(ctx, "Calibrate", parent), m_order(programRowOrder()) {
    setWindowTitle(u("通道校准平台"));
    auto* note = new QLabel(u("注: 目标值=系数A+AD电压*系数B, 温度再经非线性变换"), this);
    note->setObjectName("LabelNote");

    m_grid = new QTableWidget(kHeaderRows, kColumns, this);
    m_grid->setObjectName("GridCalibrate");
    m_grid->setAccessibleName(u("通道校准表"));
    m_grid->verticalHeader()->hide();
    // The two title rows are the grid's first rows; the header is only a
    // thin strip to drag the column widths by.
    QHeaderView* header = m_grid->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(false);
    header->setFixedHeight(6);
    m_grid->setHorizontalHeaderLabels(QStringList(kColumns, QString()));
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::SelectedClicked);
    for (int r = 0; r < kHeaderRows; ++r)
        for (int c = 0; c < kColumns; ++c) {
            auto* item = new QTableWidgetItem(u(kHeader[r][c]));
            item->setFlags(Qt::ItemIsEnabled);
            item->setBackground(palette().button());
            item->setTextAlignment(Qt::AlignCenter);
            m_grid->setItem(r, c, item);
        }
    const base::SettingsKey size = context().store().key("FormSize");
    for (int c = 0; c < kColumns; ++c) {
        const int stored = c >= 1 ? size.readInt(widthName(c), 0) : 0;
        m_grid->setColumnWidth(c, stored > 0 ? stored : kDesignedWidths[c]);
    }
    // A double click on a kind cycles it; a drag in the number column moves
    // the row's channel.
    connect(m_grid, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
        if (column != ColKind || row < kHeaderRows) return;
        const int kind = config::channelKindFromText(cell(row, ColKind).toStdString());
        setCell(row, ColKind, QString::fromStdString(config::channelKindText(config::nextChannelKind(kind))));
    });

    connect(m_grid, &QTableWidget::cellPressed, this, [this](int row, int column) {
        m_dragFrom = column == ColNumber && row >= kHeaderRows ? row - kHeaderRows : -1;
    });
    connect(m_grid, &QTableWidget::cellEntered, this, [this](int row, int) {
        if (m_dragFrom < 0 || row < kHeaderRows || !(QApplication::mouseButtons() & Qt::LeftButton)) return;
        moveRow(m_dragFrom, row - kHeaderRows);
        m_dragFrom = row - kHeaderRows;
    });

    for (int i = 0; i < 2; ++i) {
        m_test[i] = new QPushButton(u(kStartCaption[i]), this);
        m_test[i]->setObjectName(i == 0 ? "ButtonTest1" : "ButtonTest2");
        m_test[i]->setContextMenuPolicy(Qt::CustomContextMenu);
        m_popup[i] = new QMenu(this);
        m_popup[i]->setObjectName(i == 0 ? "PopupMenuLow" : "PopupMenuHigh");
        for (int k = 0; k < 2; ++k) {
            const int slot = 2 * i + k;
            m_pwm[slot] = m_popup[i]->addAction(QString());
            m_pwm[slot]->setObjectName(QStringLiteral("MenuPWM%1").arg(slot + 1));
            connect(m_pwm[slot], &QAction::triggered, this, [this, slot] { editPwm(slot); });
        }
        m_auto[i] = m_popup[i]->addAction(u(kAutoNames[i]));
        m_auto[i]->setObjectName(i == 0 ? "MenuAutoLow" : "MenuAutoHigh");
        m_auto[i]->setCheckable(true);
        connect(m_test[i], &QPushButton::customContextMenuRequested, this,
                [this, i](const QPoint& at) { m_popup[i]->popup(m_test[i]->mapToGlobal(at)); });
        connect(m_test[i], &QPushButton::clicked, this, [this, i] { buttonTest(i + 1); });
    }
    refreshPwmCaptions();
    m_calculate = new QPushButton(u("算校准系数"), this);
    m_calculate->setObjectName("ButtonCalculate");
    m_store = new QPushButton(u("存结果"), this);
    m_store->setObjectName("ButtonCalibrate");
    m_unity = new QPushButton(u("系数=1"), this);
    m_unity->setObjectName("ButtonCoeff");
    m_cancel = new QPushButton(u("退出"), this);
    m_cancel->setObjectName("ButtonCancel");
    connect(m_calculate, &QPushButton::clicked, this, &TFormCalibrate::calculate);
    connect(m_store, &QPushButton::clicked, this, &TFormCalibrate::store);
    connect(m_unity, &QPushButton::clicked, this, &TFormCalibrate::unity);
    connect(m_cancel, &QPushButton::clicked, this, &TFormCalibrate::cancel);

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {m_test[0], m_test[1], m_calculate, m_store, m_unity, m_cancel}) buttons->addWidget(b);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(note);
    layout->addWidget(m_grid, 1);
    layout->addLayout(buttons);
    int width = 0;
    for (int c = 0; c < kColumns; ++c) width += m_grid->columnWidth(c);
    resize(width + 40, 460);

    m_timer.setInterval(kTickMs);
    connect(&m_timer, &QTimer::timeout, this, &TFormCalibrate::captureTick);
}

TFormCalibrate::~TFormCalibrate() {
    if (m_state != 0) stopCapture();
}

QString TFormCalibrate::cell(int row, int column) const {
    const QTableWidgetItem* item = m_grid->item(row, column);
    return item ? item->text() : QString();
}

void TFormCalibrate::setCell(int row, int column, const QString& text) {
    QTableWidgetItem* item = m_grid->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        // Only the points and the targets are typed; the kind is cycled.
        const bool typed = column == ColPoints || column == ColLowTarget || column == ColHighTarget ||
                           column == ColA || column == ColB;
        item->setFlags(typed ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable
                             : Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        m_grid->setItem(row, column, item);
    }
    item->setText(text);
}

void TFormCalibrate::load() {
    const config::Configuration& cfg = context().configuration();
    const int analog = std::clamp(cfg.channels.Analog_Num, 0, config::kMaxAnalog);
    normalise(m_order, analog);
    m_grid->setRowCount(kHeaderRows + analog);
    m_dcOffsets.assign(static_cast<std::size_t>(analog), 0.0f);
    m_dataCaptured = false;
    const bool running = context().runActive();
    for (int r = 0; r < analog; ++r) fillRow(r, running);
    const bool canCapture = !running && cfg.card.SimulateAD == 0 && context().cardSnapshot().complete();
    for (QPushButton* b : m_test) b->setEnabled(canCapture);
    // During a run the dialog stays on top without blocking the main window.
    setWindowModality(running ? Qt::NonModal : Qt::ApplicationModal);
    setWindowFlag(Qt::WindowStaysOnTopHint, running);
}

void TFormCalibrate::fillRow(int r, bool runActive) {
    const config::Configuration& cfg = context().configuration();
    const int ch = m_order[static_cast<std::size_t>(r)];
    const config::AnalogChannel& a = cfg.channels.analog[static_cast<std::size_t>(ch)];
    const int row = kHeaderRows + r;
    setCell(row, ColNumber, QString::number(ch));
    setCell(row, ColName, QString::fromStdString(a.ChnName));
    setCell(row, ColUnit, QString::fromStdString(a.ChnUnits));
    setCell(row, ColKind, QString::fromStdString(recording::calibrationKindText(a.ChnIDDC)));
    setCell(row, ColPoints, QString::number(recording::calibrationPoints(cfg.card.ChnFrq, cfg.channels.ACFrq)));
    if (!m_grid->item(row, ColLowVolts)) setCell(row, ColLowVolts, QString());
    if (!m_grid->item(row, ColHighVolts)) setCell(row, ColHighVolts, QString());
    if (!runActive || !m_grid->item(row, ColLowTarget)) {
        setCell(row, ColLowTarget, QString());
        setCell(row, ColHighTarget, QString());
    }
    setCell(row, ColA, QString::fromStdString(recording::coefficientText(a.ChnCoeA)));
    setCell(row, ColB, QString::fromStdString(recording::coefficientText(a.ChnCoeB)));
}

void TFormCalibrate::moveRow(int from, int to) {
    const int n = static_cast<int>(m_order.size());
    if (from < 0 || from >= n || to < 0 || to >= n || from == to) return;
    // The rows between shift by one, as in the display order.
    const int ch = m_order[static_cast<std::size_t>(from)];
    m_order.erase(m_order.begin() + from);
    m_order.insert(m_order.begin() + to, ch);
    normalise(m_order, n);
    // The cells travel with their channel.
    const int lo = std::min(from, to), hi = std::max(from, to);
    std::vector<std::vector<QString>> cells;
    for (int r = lo; r <= hi; ++r) {
        std::vector<QString> row;
        for (int c = 0; c < kColumns; ++c) row.push_back(cell(kHeaderRows + r, c));
        cells.push_back(row);
    }
    std::vector<float> offsets(m_dcOffsets.begin() + lo, m_dcOffsets.begin() + hi + 1);
    if (from < to) {
        std::rotate(cells.begin(), cells.begin() + 1, cells.end());
        std::rotate(offsets.begin(), offsets.begin() + 1, offsets.end());
    } else {
        std::rotate(cells.rbegin(), cells.rbegin() + 1, cells.rend());
        std::rotate(offsets.rbegin(), offsets.rbegin() + 1, offsets.rend());
    }
    for (int r = lo; r <= hi; ++r) {
        for (int c = 0; c < kColumns; ++c) setCell(kHeaderRows + r, c, cells[static_cast<std::size_t>(r - lo)][static_cast<std::size_t>(c)]);
        m_dcOffsets[static_cast<std::size_t>(r)] = offsets[static_cast<std::size_t>(r - lo)];
    }
}

int TFormCalibrate::pointsOf(int r) const {
    bool ok = false;
    const int n = cell(kHeaderRows + r, ColPoints).trimmed().toInt(&ok);
    return ok && n >= 1 ? n : 10;
}

// ---------------------------------------------------------------- capturing

void TFormCalibrate::buttonTest(int which) {
    if (m_state == which) {
        stopCapture();
        return;
    }
    if (m_state != 0) stopCapture();
    startCapture(which);
}

void TFormCalibrate::startCapture(int which) {
    const config::CardSettings& card = context().configuration().card;
    const CardSnapshotEntries e = context().cardSnapshot();
    if (!e.complete()) return;
    int m = std::max(1, card.NumSamp);
    for (int r = 0; r < static_cast<int>(m_order.size()); ++r) m = std::max(m, pointsOf(r));
    const int numChn = std::max<int>(card.NumChn, 1);
    try {
        m_buffer.assign(static_cast<std::size_t>(numChn) * static_cast<std::size_t>(m) + 3, 0);
    } catch (const std::bad_alloc&) {
        showMessage("分配内存失败!", "AD板不能采集数据!");
        return;
    }
    m_frames = m;
    if (e.initial(card.IOBase, card.IRQNum, card.PhysAddr, 0) == 0) {
        showMessage("采集板参数设置错误或AD板不存在!", "初始化AD板错误");
        return;
    }
    if (e.startSnapshot(card.NumBuf, 4 * m, card.BegChn, card.NumChn, card.FrqSamp, card.DriverStartParam,
                        card.AmpGain, 0) == 0) {
        showMessage("采集板的采集参数设置错误!", "启动AD板错误");
        return;
    }
    m_test[which - 1]->setText(u(kStopCaption[which - 1]));
    m_state = which;
    m_captured = 0;
    if (which == 1) std::fill(m_dcOffsets.begin(), m_dcOffsets.end(), 0.0f);
    m_timer.start();
}

void TFormCalibrate::stopCapture() {
    const CardSnapshotEntries e = context().cardSnapshot();
    if (e.stopIntr) e.stopIntr();
    m_timer.stop();
    for (int i = 0; i < 2; ++i) m_test[i]->setText(u(kStartCaption[i]));
    m_state = 0;
}

void TFormCalibrate::captureTick() {
    if (m_state == 0 || m_frames <= 0) return;
    const CardSnapshotEntries e = context().cardSnapshot();
    if (!e.getSnapshot) return;
    int32_t count = 0;
    if (e.getSnapshot(m_buffer.data(), m_frames, &count) != 1) return;
    const config::Configuration& cfg = context().configuration();
    const int numChn = std::max<int>(cfg.card.NumChn, 1);
    // Only the frames the driver says it copied, and never more than the buffer holds.
    m_captured = std::clamp(count, 0, m_frames);
    m_dataCaptured = true;
    const std::span<const uint16_t> words(m_buffer.data() + 1, static_cast<std::size_t>(m_captured) * numChn);
    for (int r = 0; r < static_cast<int>(m_order.size()); ++r) {
        recording::CaptureInput in;
        in.words = words;
        in.stride = numChn;
        in.channel = m_order[static_cast<std::size_t>(r)];
        in.points = pointsOf(r);
        in.kind = config::channelKindFromText(cell(kHeaderRows + r, ColKind).toStdString());
        in.zeroCode = cfg.card.VZero;
        in.fullScaleCode = cfg.card.VMax;
        in.channelFrq = cfg.card.ChnFrq;
        in.ampGain = cfg.card.AmpGain;
        const recording::CaptureValue v = recording::captureValue(in);
        if (v.points == 0) continue;
        const QString text = QString::fromStdString(recording::captureText(v.value));
        if (m_state == 1) {
            setCell(kHeaderRows + r, ColLowVolts, text);
            if (in.kind == 0) m_dcOffsets[static_cast<std::size_t>(r)] = static_cast<float>(v.dcOffset);
        } else {
            setCell(kHeaderRows + r, ColHighVolts, in.kind == 0 ? QString() : text);
        }
    }
}

// ---------------------------------------------------------------- computing and storing

void TFormCalibrate::calculate() {
    const config::Configuration& cfg = context().configuration();
    const int numChn = std::max<int>(cfg.card.NumChn, 1);
    // The newest captured frame holds the ambient probe's reading.
    std::span<const uint16_t> newest;
    if (m_dataCaptured && m_captured > 0)
        newest = std::span<const uint16_t>(m_buffer.data() + 1 + static_cast<std::size_t>(m_captured - 1) * numChn,
                                           static_cast<std::size_t>(numChn));
    const double ambient = recording::ambientTemperature(
        cfg.channels, recording::conversionParams(cfg.card, cfg.card.ChnFrq), newest);
    for (int r = 0; r < static_cast<int>(m_order.size()); ++r) {
        const int row = kHeaderRows + r;
        recording::CalibrationRow in;
        in.kind = config::channelKindFromText(cell(row, ColKind).toStdString());
        in.lowVolts = cell(row, ColLowVolts).toStdString();
        in.lowTarget = cell(row, ColLowTarget).toStdString();
        in.highVolts = cell(row, ColHighVolts).toStdString();
        in.highTarget = cell(row, ColHighTarget).toStdString();
        in.dcOffset = m_dcOffsets[static_cast<std::size_t>(r)];
        in.ambient = ambient;
        const recording::Coefficients c = recording::computeCoefficients(in);
        if (c.lowVolts) setCell(row, ColLowVolts, QString::fromStdString(*c.lowVolts));
        if (c.lowTarget) setCell(row, ColLowTarget, QString::fromStdString(*c.lowTarget));
        if (c.highVolts) setCell(row, ColHighVolts, QString::fromStdString(*c.highVolts));
        if (c.highTarget) setCell(row, ColHighTarget, QString::fromStdString(*c.highTarget));
        if (c.skipped) continue;
        if (c.failed) {
            showMessage("问题发生第" + std::to_string(r) + "通道", "计算刻度系数失败");
            continue;
        }
        setCell(row, ColA, QString::fromStdString(recording::coefficientText(c.A)));
        setCell(row, ColB, QString::fromStdString(recording::coefficientText(c.B)));
    }
}

void TFormCalibrate::store() {
    config::Configuration& cfg = context().configuration();
    for (int r = 0; r < static_cast<int>(m_order.size()); ++r) {
        const int row = kHeaderRows + r;
        config::AnalogChannel& a = cfg.channels.analog[static_cast<std::size_t>(m_order[static_cast<std::size_t>(r)])];
        bool okA = false, okB = false;
        const double A = cell(row, ColA).trimmed().toDouble(&okA);
        const double B = cell(row, ColB).trimmed().toDouble(&okB);
        a.ChnCoeA = static_cast<float>(okA ? A : 0.0);
        a.ChnCoeB = static_cast<float>(okB ? B : 1.0);
        setCell(row, ColLowTarget, QString());
        setCell(row, ColHighTarget, QString());
    }
    // The view shows values with the new coefficients.
    context().rebuildView();
}

void TFormCalibrate::unity() {
    for (int r = 0; r < static_cast<int>(m_order.size()); ++r) {
        setCell(kHeaderRows + r, ColA, QStringLiteral("0.0"));
        setCell(kHeaderRows + r, ColB, QStringLiteral("1.0"));
    }
}

// ---------------------------------------------------------------- closing

void TFormCalibrate::finish() {
    if (m_state != 0) stopCapture();
    storeColumnWidths();
}

void TFormCalibrate::storeColumnWidths() {
    base::SettingsKey size = context().store().key("FormSize");
    for (int c = 1; c < kColumns; ++c) size.writeInt(widthName(c), m_grid->columnWidth(c));
}

void TFormCalibrate::cancel() {
    finish();
    TFormDialog::reject();
}

void TFormCalibrate::reject() {
    finish();
    TFormDialog::reject();
}

void TFormCalibrate::closeEvent(QCloseEvent* e) {
    finish();
    TFormDialog::closeEvent(e);
}

// ---------------------------------------------------------------- PWM popups

void TFormCalibrate::refreshPwmCaptions() {
    for (int k = 0; k < 4; ++k)
        m_pwm[k]->setText(QString::fromUtf8(kPwmNames[k]) + QStringLiteral("=") + QString::number(m_pwmValues[k]));
}

void TFormCalibrate::editPwm(int slot) {
    const auto typed = Prompts::current().inputText(this, kPwmNames[slot], kPwmNames[slot],
                                                    std::to_string(m_pwmValues[slot]));
    if (!typed) return;
    bool ok = false;
    const int v = QString::fromStdString(*typed).trimmed().toInt(&ok);
    m_pwmValues[slot] = ok ? v : kPwmUnreadable[slot];
    refreshPwmCaptions();
}

// ---------------------------------------------------------------- registration

void registerCalibrateWindow(WindowContext& ctx, CommandRegistry& reg) {
    auto form = std::make_shared<QPointer<TFormCalibrate>>();
    reg.add("menuChannelCalibration", [&ctx, form] {
        if (!*form) *form = new TFormCalibrate(ctx, ctx.mainWindow());
        TFormCalibrate* d = *form;
        if (d->isVisible()) {
            d->raise();
            return;
        }
        d->load();
        d->show();
        d->raise();
        d->activateWindow();
    });
}

}  // namespace movanta::configui
