#include "analysis/ui/form_fft.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "base/settings_store.h"
#include "config/ui/command_registry.h"
#include "config/ui/window_context.h"
#include "display/view_model.h"
#include "display/view_spectrum_source.h"

namespace movanta::analysisui {

namespace {

QString text(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

const QColor kCurveColours[] = {QColor(0, 0, 255), QColor(220, 0, 0),   QColor(0, 140, 0),
                                QColor(200, 0, 200), QColor(200, 120, 0), QColor(0, 150, 150),
                                QColor(128, 128, 0), QColor(100, 100, 100)};

double seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// ------------------------------------------------------------------ plot

FftPlot::FftPlot(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PaintBoxFFT"));
    setMinimumSize(480, 260);
    setMouseTracking(false);
}

void FftPlot::resizeEvent(QResizeEvent*) { render(m_result, m_s, m_x); }

void FftPlot::render(const analysis::SpectrumResult* r, const analysis::RawFftSettings& s,
                     analysis::XWindow x) {
    m_result = r;
    m_s = s;
    m_x = x;
    const qreal dpr = devicePixelRatioF();
    m_picture = QImage(size() * dpr, QImage::Format_RGB32);
    m_picture.setDevicePixelRatio(dpr);
    const bool white = s.WhiteBG != 0;
    const QColor bg = white ? Qt::white : Qt::black, fg = white ? Qt::black : Qt::white;
    const QColor gridColour = white ? QColor(190, 190, 190) : QColor(90, 90, 90);
    m_picture.fill(bg);
    QPainter p(&m_picture);
    p.setFont(font());
    const QFontMetrics fm(font());
    const int left = fm.horizontalAdvance(QStringLiteral("-000.000")) + 8;
    m_plot = QRect(left, fm.height() + 6, width() - left - 12, height() - 3 * fm.height() - 12);
    p.setPen(fg);
    p.drawRect(m_plot);
    if (!r || !r->valid || r->points < 1 || r->curves.empty() || m_plot.width() < 10 || m_plot.height() < 10) {
        update();
        return;
    }
    const bool log = s.LogAxial != 0;
    const int curves = static_cast<int>(r->curves.size());
    // Power and phase have nothing in common to share an axis.
    const bool separate = (s.MultiAxial != 0 || r->type == analysis::FftResultType::PowerPhase) && curves > 1;
    const int bands = separate ? curves : 1;
    const double x0 = analysis::pointX(*r, x.first);
    const double x1 = analysis::pointX(*r, x.first + std::max(1, x.count - 1));
    auto px = [&](double xv) { return m_plot.left() + (xv - x0) / (x1 - x0 == 0 ? 1.0 : x1 - x0) * m_plot.width(); };

    // X divisions across the whole height.
    const auto xs = analysis::divisions(std::min(x0, x1), std::max(x0, x1), std::max(2, m_plot.width() / 90));
    const double xStep = xs.size() > 1 ? xs[1] - xs[0] : 1.0;
    for (const double v : xs) {
        const int xp = static_cast<int>(std::lround(px(v)));
        if (s.XGridOn) {
            p.setPen(QPen(gridColour, 0, Qt::DotLine));
            p.drawLine(xp, m_plot.top(), xp, m_plot.bottom());
        }
        p.setPen(fg);
        p.drawLine(xp, m_plot.bottom(), xp, m_plot.bottom() + 3);
        const QString t = QString::fromStdString(analysis::divisionText(v, xStep));
        const int w = fm.horizontalAdvance(t);
        p.drawText(std::clamp(xp - w / 2, 0, width() - w - 1), m_plot.bottom() + 4 + fm.ascent(), t);
    }
    const QString xCap = QString::fromStdString(analysis::xAxisCaption(*r));
    p.drawText(m_plot.right() - fm.horizontalAdvance(xCap), m_plot.bottom() + 6 + fm.height() + fm.ascent(), xCap);
    p.drawText(2, fm.ascent() + 2, QString::fromStdString(analysis::yAxisCaption(*r, log)));

    for (int band = 0; band < bands; ++band) {
        const int top = m_plot.top() + m_plot.height() * band / bands;
        const int bottom = m_plot.top() + m_plot.height() * (band + 1) / bands;
        const QRect area(m_plot.left(), top, m_plot.width(), bottom - top);
        if (band > 0) {
            p.setPen(fg);
            p.drawLine(area.left(), top, area.right(), top);
        }
        const analysis::YRange y = analysis::shownRange(*r, x, band, !separate, log, s.YZoomRawFFT);
        auto py = [&](double v) {
            return area.bottom() - (analysis::shownValue(v, log) - y.lo) / (y.hi - y.lo) * (area.height() - 1);
        };
        const auto ys = analysis::divisions(y.lo, y.hi, std::max(1, area.height() / 40));
        const double yStep = ys.size() > 1 ? ys[1] - ys[0] : 1.0;
        for (const double v : ys) {
            const int yp = static_cast<int>(std::lround(area.bottom() - (v - y.lo) / (y.hi - y.lo) * (area.height() - 1)));
            if (s.YGridOn) {
                p.setPen(QPen(gridColour, 0, Qt::DotLine));
                p.drawLine(area.left(), yp, area.right(), yp);
            }
            p.setPen(fg);
            p.drawLine(area.left() - 3, yp, area.left(), yp);
            const QString t = QString::fromStdString(analysis::divisionText(v, yStep));
            p.drawText(area.left() - 5 - fm.horizontalAdvance(t), std::clamp(yp + fm.ascent() / 2, fm.ascent(), height()), t);
        }
        p.save();
        p.setClipRect(area.adjusted(0, 0, 1, 1));
        const int first = separate ? band : 0, last = separate ? band + 1 : curves;
        for (int c = first; c < last; ++c) {
            const auto& v = r->curves[c].values;
            QPainterPath path;
            const int end = std::min<int>(x.first + x.count, static_cast<int>(v.size()));
            for (int i = x.first; i < end; ++i) {
                const QPointF pt(px(analysis::pointX(*r, i)), std::clamp(py(v[i]), -1e6, 1e6));
                if (i == x.first) path.moveTo(pt);
                else path.lineTo(pt);
            }
            p.setPen(QPen(kCurveColours[c % 8], 0));
            p.drawPath(path);
        }
        p.restore();
        // Captions at the band's top right.
        for (int c = first; c < last; ++c) {
            const QString cap = text(r->curves[c].caption);
            p.setPen(kCurveColours[c % 8]);
            p.drawText(area.right() - fm.horizontalAdvance(cap) - 4, area.top() + fm.ascent() + 2 + fm.height() * (c - first), cap);
        }
    }
    update();
}

void FftPlot::setCursorPoint(int point) {
    m_cursor = point;
    update();
}

void FftPlot::cursorTo(int xPixel) {
    if (!m_result || !m_result->valid || m_x.count < 1 || m_plot.width() <= 0) return;
    const double f = std::clamp((xPixel - m_plot.left()) / static_cast<double>(m_plot.width()), 0.0, 1.0);
    setCursorPoint(std::clamp(m_x.first + static_cast<int>(std::lround(f * (m_x.count - 1))), 0, m_result->points - 1));
}

void FftPlot::mousePressEvent(QMouseEvent* e) { cursorTo(static_cast<int>(e->position().x())); }
void FftPlot::mouseMoveEvent(QMouseEvent* e) {
    if (e->buttons() & Qt::LeftButton) cursorTo(static_cast<int>(e->position().x()));
}

void FftPlot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, m_picture);
    if (!m_s.InstValueOn || !m_result || !m_result->valid || m_cursor < m_x.first ||
        m_cursor >= m_x.first + m_x.count || m_x.count < 1)
        return;
    const double f = m_x.count > 1 ? static_cast<double>(m_cursor - m_x.first) / (m_x.count - 1) : 0.0;
    const int xp = m_plot.left() + static_cast<int>(std::lround(f * m_plot.width()));
    const bool white = m_s.WhiteBG != 0;
    p.setPen(QPen(white ? QColor(200, 160, 0) : QColor(255, 255, 0), 0));
    p.drawLine(xp, m_plot.top(), xp, m_plot.bottom());
    const auto lines = analysis::readoutLines(*m_result, m_cursor, m_s.LogAxial != 0);
    const QFontMetrics fm(font());
    int w = 0;
    for (const auto& l : lines) w = std::max(w, fm.horizontalAdvance(QString::fromStdString(l)));
    QRect box(xp + 6, m_plot.top() + 4, w + 8, fm.height() * static_cast<int>(lines.size()) + 4);
    if (box.right() > m_plot.right()) box.moveRight(xp - 6);
    if (!m_s.InstTransparentOn) {
        p.fillRect(box, white ? QColor(255, 255, 225) : QColor(40, 40, 40));
        p.setPen(white ? Qt::black : Qt::white);
        p.drawRect(box);
    }
    p.setPen(white ? Qt::black : Qt::white);
    for (std::size_t k = 0; k < lines.size(); ++k)
        p.drawText(box.left() + 4, box.top() + 2 + fm.ascent() + fm.height() * static_cast<int>(k),
                   QString::fromStdString(lines[k]));
}

// ------------------------------------------------------------ number page

void FftNumbers::show(const analysis::SpectrumResult* r, bool log) {
    beginResetModel();
    m_result = r;
    m_log = log;
    endResetModel();
}
int FftNumbers::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || !m_result || !m_result->valid ? 0 : m_result->points;
}
int FftNumbers::columnCount(const QModelIndex& parent) const {
    return parent.isValid() || !m_result || !m_result->valid ? 0 : 1 + static_cast<int>(m_result->curves.size());
}
QVariant FftNumbers::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !m_result) return {};
    return QString::fromStdString(analysis::numberCell(*m_result, index.row(), index.column(), m_log));
}
QVariant FftNumbers::headerData(int section, Qt::Orientation o, int role) const {
    if (role != Qt::DisplayRole || !m_result) return {};
    if (o == Qt::Vertical) return section;
    if (section == 0) return QString::fromStdString(analysis::xAxisCaption(*m_result));
    return section - 1 < static_cast<int>(m_result->curves.size()) ? text(m_result->curves[section - 1].caption)
                                                                   : QVariant();
}

// ----------------------------------------------------------------- window

TFormFFT::TFormFFT(configui::WindowContext& ctx, QWidget* parent)
    : configui::TFormDialog(ctx, "FFT", parent), m_ctx(ctx), m_store(&ctx.store()),
      m_engine(std::make_unique<analysis::SpectrumEngine>()) {
    setWindowTitle(QStringLiteral("内置FFT谱分析面板"));
    setModal(false);
    m_s = analysis::readRawFft(base::SettingsKey(*m_store, "RawFFT"));
    m_request.channels.reserve(analysis::kSpectrumMaxCurves);
    m_request.names.reserve(analysis::kSpectrumMaxCurves);
    buildControls();
    syncControls();
    if (m_s.idTopmost) setWindowFlag(Qt::WindowStaysOnTopHint, true);
    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("TimerFFT"));
    m_timer->setInterval(100);
    connect(m_timer, &QTimer::timeout, this, [this] {
        if (m_fresh) paintNow();
        else if (m_engine->busy() && m_engine->units() > 0 &&
                 !analysis::recomputedDuringRun(m_request.result))
            m_readout->setText(QStringLiteral("正在计算: %1%").arg(100 * m_engine->unitsDone() / m_engine->units()));
    });
    m_timer->start();
    m_stepTimer = new QTimer(this);
    m_stepTimer->setObjectName(QStringLiteral("TimerFFTStep"));
    m_stepTimer->setSingleShot(true);
    connect(m_stepTimer, &QTimer::timeout, this, [this] {
        if (m_engine->busy()) stepComputation(seconds());
    });
    resize(940, 600);
}

// The settings are written at every change as well: the program writes its
// settings file when the main window closes, before its windows are destroyed.
TFormFFT::~TFormFFT() { writeSettings(); }

void TFormFFT::writeSettings() {
    base::SettingsKey k(*m_store, "RawFFT");
    analysis::writeRawFft(k, m_s);
}

void TFormFFT::buildControls() {
    auto* top = new QGridLayout(this);
    auto check = [this](const char* caption, const char* name) {
        auto* c = new QCheckBox(QString::fromUtf8(caption), this);
        c->setObjectName(QString::fromUtf8(name));
        return c;
    };
    auto spin = [this](const char* name, int lo, int hi) {
        auto* s = new QSpinBox(this);
        s->setObjectName(QString::fromUtf8(name));
        s->setRange(lo, hi);
        return s;
    };
    m_resultType = new QComboBox(this);
    m_resultType->setObjectName(QStringLiteral("ComboBoxResultType"));
    for (int i = 0; i < analysis::kFftResultTypes; ++i) m_resultType->addItem(text(analysis::fftResultText(i)));
    m_windowType = new QComboBox(this);
    m_windowType->setObjectName(QStringLiteral("ComboBoxWindowType"));
    for (int i = 0; i < analysis::kFftWindowTypes; ++i) m_windowType->addItem(text(analysis::fftWindowText(i)));
    m_length = new QLineEdit(this);
    m_length->setObjectName(QStringLiteral("EditFFTLength"));
    m_length->setMaximumWidth(80);
    m_bandN = new QLineEdit(this);
    m_bandN->setObjectName(QStringLiteral("EditBandN"));
    m_bandN->setMaximumWidth(50);
    m_readout = new QLabel(this);
    m_readout->setObjectName(QStringLiteral("LabelReadout"));
    m_readout->setMinimumWidth(180);

    auto* row = new QHBoxLayout;
    row->addWidget(labelFor(m_resultType, QStringLiteral("结果:"), "LabelResultType"));
    row->addWidget(m_resultType);
    row->addSpacing(8);
    row->addWidget(labelFor(m_windowType, QStringLiteral("窗函数:"), "LabelWindowType"));
    row->addWidget(m_windowType);
    row->addSpacing(8);
    row->addWidget(labelFor(m_length, QStringLiteral("FFT长度:"), "LabelFFTLength"));
    row->addWidget(m_length);
    row->addSpacing(8);
    row->addWidget(labelFor(m_bandN, QStringLiteral("倍频程N:"), "LabelBandN"));
    row->addWidget(m_bandN);
    row->addSpacing(8);
    row->addWidget(m_readout, 1);
    top->addLayout(row, 0, 0, 1, 2);

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControlFFT"));
    auto* graph = new QWidget(m_pages);
    graph->setObjectName(QStringLiteral("TabSheetGraph"));
    auto* gl = new QVBoxLayout(graph);
    gl->setContentsMargins(0, 0, 0, 0);
    gl->setSpacing(0);
    m_plot = new FftPlot(graph);
    m_scroll = new QScrollBar(Qt::Horizontal, graph);
    m_scroll->setObjectName(QStringLiteral("ScrollBarX"));
    gl->addWidget(m_plot, 1);
    gl->addWidget(m_scroll);
    m_pages->addTab(graph, QStringLiteral("图形"));
    m_table = new QTableView(m_pages);
    m_table->setObjectName(QStringLiteral("GridFFT"));
    m_numbers = new FftNumbers(m_table);
    m_table->setModel(m_numbers);
    m_table->horizontalHeader()->setDefaultSectionSize(130);
    m_pages->addTab(m_table, QStringLiteral("数据"));
    top->addWidget(m_pages, 1, 0);

    auto* side = new QVBoxLayout;
    m_realtime = check("录波器下实时谱分析", "CheckBoxRealtimeSpectrum");
    m_overlap = check("分段数据重叠", "CheckBoxDataOverlap");
    m_log = check("显示对数结果", "CheckBoxLogAxial");
    m_multiAxial = check("各通道分轴显示", "CheckBoxMultiAxial");
    m_xGrid = check("X网格线", "CheckBoxXGrid");
    m_yGrid = check("Y网格线", "CheckBoxYGrid");
    m_instValue = check("瞬时标线", "CheckBoxInstValue");
    m_instTransparent = check("读数本底透明", "CheckBoxInstTransparent");
    m_whiteBG = check("白色背景", "CheckBoxWhiteBG");
    m_topmost = check("顶层窗口", "CheckBoxTopmost");
    m_byPoints = check("按点数显示", "CheckBoxXPoint");
    m_xZoom = spin("SpinEditXZoom", 1, analysis::kXZoomMax);
    m_yZoom = spin("SpinEditYZoom", 1, analysis::kYZoomMax);
    m_xPoints = spin("SpinEditXPoint", analysis::kXPointMin, 1 << 20);
    for (QWidget* w : {static_cast<QWidget*>(m_realtime), static_cast<QWidget*>(m_overlap),
                       static_cast<QWidget*>(m_log), static_cast<QWidget*>(m_multiAxial),
                       static_cast<QWidget*>(m_xGrid), static_cast<QWidget*>(m_yGrid),
                       static_cast<QWidget*>(m_instValue), static_cast<QWidget*>(m_instTransparent),
                       static_cast<QWidget*>(m_whiteBG), static_cast<QWidget*>(m_topmost)})
        side->addWidget(w);
    auto* zooms = new QGridLayout;
    zooms->addWidget(labelFor(m_xZoom, QStringLiteral("X放大:"), "LabelXZoom"), 0, 0);
    zooms->addWidget(m_xZoom, 0, 1);
    zooms->addWidget(labelFor(m_yZoom, QStringLiteral("Y放大:"), "LabelYZoom"), 1, 0);
    zooms->addWidget(m_yZoom, 1, 1);
    zooms->addWidget(m_byPoints, 2, 0, 1, 2);
    zooms->addWidget(labelFor(m_xPoints, QStringLiteral("X点数:"), "LabelXPoint"), 3, 0);
    zooms->addWidget(m_xPoints, 3, 1);
    side->addLayout(zooms);
    side->addStretch(1);
    auto* copyPicture = new QPushButton(QStringLiteral("拷贝图形到剪贴板"), this);
    copyPicture->setObjectName(QStringLiteral("ButtonCopyGraph"));
    auto* copyNumbers = new QPushButton(QStringLiteral("拷贝数据到剪贴板"), this);
    copyNumbers->setObjectName(QStringLiteral("ButtonCopyData"));
    side->addWidget(copyPicture);
    side->addWidget(copyNumbers);
    top->addLayout(side, 1, 1);
    top->setRowStretch(1, 1);
    top->setColumnStretch(0, 1);

    auto onCheck = [this](QCheckBox* box, int32_t analysis::RawFftSettings::*member, bool recompute) {
        connect(box, &QCheckBox::toggled, this, [this, member, recompute](bool on) {
            if (m_syncing) return;
            m_s.*member = on ? 1 : 0;
            settingsChanged(recompute);
        });
    };
    onCheck(m_overlap, &analysis::RawFftSettings::DataOverlap, true);
    onCheck(m_realtime, &analysis::RawFftSettings::RealtimeSpectrum, false);
    onCheck(m_log, &analysis::RawFftSettings::LogAxial, false);
    onCheck(m_multiAxial, &analysis::RawFftSettings::MultiAxial, false);
    onCheck(m_xGrid, &analysis::RawFftSettings::XGridOn, false);
    onCheck(m_yGrid, &analysis::RawFftSettings::YGridOn, false);
    onCheck(m_instValue, &analysis::RawFftSettings::InstValueOn, false);
    onCheck(m_instTransparent, &analysis::RawFftSettings::InstTransparentOn, false);
    onCheck(m_whiteBG, &analysis::RawFftSettings::WhiteBG, false);
    onCheck(m_byPoints, &analysis::RawFftSettings::idXPointRawFFT, false);
    connect(m_topmost, &QCheckBox::toggled, this, [this](bool on) {
        if (m_syncing) return;
        m_s.idTopmost = on ? 1 : 0;
        const bool shown = isVisible();
        setWindowFlag(Qt::WindowStaysOnTopHint, on);  // hides the window
        if (shown) show();
        settingsChanged(false);
    });
    auto onSpin = [this](QSpinBox* box, int32_t analysis::RawFftSettings::*member) {
        connect(box, &QSpinBox::valueChanged, this, [this, member](int v) {
            if (m_syncing) return;
            m_s.*member = v;
            settingsChanged(false);
        });
    };
    onSpin(m_xZoom, &analysis::RawFftSettings::XZoomRawFFT);
    onSpin(m_yZoom, &analysis::RawFftSettings::YZoomRawFFT);
    onSpin(m_xPoints, &analysis::RawFftSettings::XPointRawFFT);
    connect(m_resultType, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (m_syncing) return;
        m_s.FFTResultType = i;
        settingsChanged(true);
    });
    connect(m_windowType, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (m_syncing) return;
        m_s.FFTWindowType = i;
        settingsChanged(true);
    });
    connect(m_length, &QLineEdit::editingFinished, this, [this] {
        m_s.FFTLength = analysis::fftLengthFromText(m_length->text().trimmed().toStdString());
        m_length->setText(QString::number(m_s.FFTLength));
        settingsChanged(true);
    });
    connect(m_bandN, &QLineEdit::editingFinished, this, [this] {
        m_s.BandN = analysis::bandNFromText(m_bandN->text().trimmed().toStdString());
        m_bandN->setText(QString::number(m_s.BandN));
        settingsChanged(m_s.FFTResultType == static_cast<int>(analysis::FftResultType::Octave));
    });
    connect(m_scroll, &QScrollBar::valueChanged, this, [this] { redraw(); });
    connect(m_pages, &QTabWidget::currentChanged, this, [this] { compute(); });
    connect(copyPicture, &QPushButton::clicked, this, [this] { copyToClipboard(false); });
    connect(copyNumbers, &QPushButton::clicked, this, [this] { copyToClipboard(true); });
}

void TFormFFT::syncControls() {
    m_syncing = true;
    m_resultType->setCurrentIndex(m_s.FFTResultType);
    m_windowType->setCurrentIndex(m_s.FFTWindowType);
    m_length->setText(QString::number(m_s.FFTLength));
    m_bandN->setText(QString::number(m_s.BandN));
    m_topmost->setChecked(m_s.idTopmost);
    m_multiAxial->setChecked(m_s.MultiAxial);
    m_overlap->setChecked(m_s.DataOverlap);
    m_log->setChecked(m_s.LogAxial);
    m_realtime->setChecked(m_s.RealtimeSpectrum);
    m_xGrid->setChecked(m_s.XGridOn);
    m_yGrid->setChecked(m_s.YGridOn);
    m_instValue->setChecked(m_s.InstValueOn);
    m_instTransparent->setChecked(m_s.InstTransparentOn);
    m_whiteBG->setChecked(m_s.WhiteBG);
    m_byPoints->setChecked(m_s.idXPointRawFFT);
    m_xZoom->setValue(m_s.XZoomRawFFT);
    m_yZoom->setValue(m_s.YZoomRawFFT);
    m_xPoints->setValue(m_s.XPointRawFFT);
    m_syncing = false;
}

void TFormFFT::settingsChanged(bool recompute) {
    m_s = analysis::normalised(m_s);
    writeSettings();
    if (recompute)
        compute();
    else
        redraw();
}

void TFormFFT::showEvent(QShowEvent* e) {
    configui::TFormDialog::showEvent(e);
    compute();
}

void TFormFFT::mainViewDrawn() {
    const bool run = m_ctx.runActive();
    if (run && !m_runWasActive) m_startPending = true;
    m_runWasActive = run;
    if (!isVisible()) return;
    // A new run's first picture with data in it.
    const display::ViewModel* vm = m_ctx.viewModel();
    if (m_startPending && run && vm && vm->valid()) {
        m_startPending = false;
        m_budget.reset();
        compute();
        return;
    }
    if (!run || !m_s.RealtimeSpectrum) return;
    if (!analysis::recomputedDuringRun(static_cast<analysis::FftResultType>(m_s.FFTResultType))) return;
    // However long the case, recomputing never takes more than a tenth of
    // the time between the pictures it follows, and no step of it more than
    // a tenth of a block period.
    const double now = seconds();
    if (!m_budget.due(now)) return;
    if (!m_engine->busy()) {
        if (!prepareRequest()) return;
        // A copy of a large screen may take most of the step: the units wait
        // for the next one.
        const double copied = beginSpread();
        if (copied - now >= m_slice) {
            m_budget.spent(now, copied);
            scheduleStep(copied);
            return;
        }
    }
    stepComputation(now);
}

double TFormFFT::beginSpread() {
    // The screen moves on with every block: the computation reads a copy of
    // it, taken now, for as many steps as it needs.
    const display::ViewModel& vm = *m_ctx.viewModel();
    m_snapshot.take(display::ViewSpectrumSource(vm, m_ctx.configuration()), m_request.channels,
                    m_request.result == analysis::FftResultType::AmplitudeDensity);
    const auto& b = vm.buffer();
    // Idle, there are no blocks to keep up with: steps as long as a window
    // stays responsive with.
    m_slice = m_ctx.runActive() ? analysis::recomputeSliceSeconds(
                                      b.sampleRate > 0 ? b.samplesPerBlock / b.sampleRate : 0.0)
                                : 0.02;
    m_engine->begin(m_request, m_snapshot);
    return seconds();
}

void TFormFFT::stepComputation(double start) {
    using Clock = analysis::SpectrumEngine::Clock;
    const Clock::time_point deadline(std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(start + m_slice)));
    if (m_engine->step(deadline)) {
        ++m_computations;
        m_fresh = true;
    }
    const double end = seconds();
    m_budget.spent(start, end);
    if (m_engine->busy()) scheduleStep(end);
}

void TFormFFT::scheduleStep(double now) {
    // During a run the window takes at most a tenth of the time; idle, the
    // next step follows the events that came meanwhile.
    const double wait = m_ctx.runActive() ? m_budget.next() - now : 0.0;
    m_stepTimer->start(std::max(0, static_cast<int>(std::ceil(wait * 1000.0))));
}

bool TFormFFT::prepareRequest() {
    const display::ViewModel* vm = m_ctx.viewModel();
    if (!vm || !vm->valid()) return false;
    const config::Configuration& cfg = m_ctx.configuration();
    analysis::SpectrumRequest& r = m_request;
    r.result = static_cast<analysis::FftResultType>(m_s.FFTResultType);
    r.window = static_cast<analysis::FftWindowType>(m_s.FFTWindowType);
    r.length = m_s.FFTLength;
    r.overlap = m_s.DataOverlap != 0;
    r.bandN = m_s.BandN;
    r.rate = vm->buffer().sampleRate;
    r.adBits = cfg.card.ADBit;
    r.vZero = cfg.card.VZero;
    r.vMax = cfg.card.VMax;
    // The analog channels the view shows, in display order, at most eight;
    // the names are assigned in place so that a recomputation per block
    // keeps their room.
    r.channels.clear();
    const display::DisplayedChannels shownChannels = m_ctx.displayedChannels();
    for (const int32_t ch : shownChannels.channels) {
        if (ch < 0 || ch >= std::min(cfg.channels.Analog_Num, vm->buffer().stride)) continue;
        if (static_cast<int>(r.channels.size()) == analysis::kSpectrumMaxCurves) break;
        const std::size_t k = r.channels.size();
        r.channels.push_back(ch);
        if (r.names.size() <= k) r.names.emplace_back();
        r.names[k].assign(cfg.channels.analog[ch].ChnName);
    }
    if (!r.channels.empty()) {
        r.coeA = cfg.channels.analog[r.channels[0]].ChnCoeA;
        r.coeB = cfg.channels.analog[r.channels[0]].ChnCoeB;
    }
    return true;
}

void TFormFFT::compute() {
    // Computed at once: a spread computation still going on is dropped.
    if (m_stepTimer) m_stepTimer->stop();
    if (!prepareRequest()) {
        m_request.channels.clear();  // nothing shown: an empty result
        m_engine->compute(m_request, analysis::EmptySpectrumSource{});
        m_fresh = true;
        return;
    }
    if (!analysis::recomputedDuringRun(m_request.result)) {
        // The direct correlations' sums grow with the samples times the
        // lags (seconds over a long screen): spread over steps, with their
        // progress in the readout, and dropped by the next computation.
        beginSpread();
        stepComputation(seconds());
        return;
    }
    m_engine->compute(m_request, display::ViewSpectrumSource(*m_ctx.viewModel(), m_ctx.configuration()));
    ++m_computations;
    m_fresh = true;
}

void TFormFFT::syncScrollBar() {
    const auto& r = m_engine->result();
    const analysis::XWindow x = analysis::shownPoints(r.valid ? r.points : 0, m_s, m_scroll->value());
    const QSignalBlocker block(m_scroll);
    m_scroll->setRange(0, std::max(0, (r.valid ? r.points : 0) - x.count));
    m_scroll->setPageStep(std::max(1, x.count));
    m_scroll->setSingleStep(std::max(1, x.count / 10));
    m_scroll->setEnabled(m_scroll->maximum() > 0);
}

void TFormFFT::redraw() {
    const auto& r = m_engine->result();
    syncScrollBar();
    const analysis::XWindow x = analysis::shownPoints(r.valid ? r.points : 0, m_s, m_scroll->value());
    m_plot->render(&r, m_s, x);
    if (m_plot->cursorPoint() < 0 || m_plot->cursorPoint() >= r.points) {
        const int peak = analysis::peakPoint(r);
        m_plot->setCursorPoint(peak);
    }
}

void TFormFFT::paintNow() {
    m_fresh = false;
    const auto& r = m_engine->result();
    redraw();
    if (m_pages->currentWidget() == m_table) m_numbers->show(&r, m_s.LogAxial != 0);
    else m_numbers->show(nullptr, false);
    const bool spectrum = analysis::fftResultIsSpectrum(r.type);
    m_readout->setText(r.valid && spectrum ? QStringLiteral("峰值频率: %1 Hz").arg(peakX(), 0, 'f', 2) : QString());
}

double TFormFFT::peakX() const {
    const auto& r = m_engine->result();
    const int k = analysis::peakPoint(r);
    return k < 0 ? 0.0 : analysis::pointX(r, k);
}

void TFormFFT::copyToClipboard(bool number) {
    if (m_fresh) paintNow();
    QClipboard* cb = QApplication::clipboard();
    if (number)
        cb->setText(QString::fromStdString(analysis::numberTable(m_engine->result(), m_s.LogAxial != 0)));
    else
        cb->setImage(m_plot->picture());
}

void registerFftWindow(configui::WindowContext& ctx, configui::CommandRegistry& reg) {
    auto form = std::make_shared<QPointer<TFormFFT>>();
    // Made hidden with the main window, so that its settings are read once
    // and its result can follow the recorder.
    if (ctx.mainWindow()) *form = new TFormFFT(ctx, ctx.mainWindow());
    reg.add("menuViewFFT", [&ctx, form] {
        if (!*form) *form = new TFormFFT(ctx, ctx.mainWindow());
        (*form)->show();
        (*form)->raise();
    });
}

}  // namespace movanta::analysisui
