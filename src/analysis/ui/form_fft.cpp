#include "analysis/ui/form_fft.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "base/numbers.h"
#include "base/settings_store.h"
#include "config/ui/command_registry.h"
#include "config/ui/window_context.h"
#include "display/view_model.h"

namespace movanta::analysisui {

namespace {

/// The samples the main view shows: its X start and display width.
class ViewSource : public analysis::SpectrumSource {
public:
    ViewSource(const display::ViewModel& vm, const config::Configuration& cfg) : m_vm(vm), m_cfg(cfg) {
        const auto& s = vm.state();
        const int32_t frames = vm.buffer().frames;
        m_first = std::clamp<int64_t>(s.xStart, 0, std::max(0, frames - 1));
        m_count = std::max<int64_t>(0, std::min<int64_t>(s.displayWidth, frames - m_first));
        m_span = static_cast<double>(cfg.card.VMax) - cfg.card.VZero;
        if (m_span == 0.0) m_span = 1.0;
    }
    int64_t count() const override { return m_count; }
    void codes(int ch, int64_t first, int n, uint16_t* out) const override {
        const auto& b = m_vm.buffer();
        for (int i = 0; i < n; ++i)
            out[i] = b.words[static_cast<std::size_t>(b.bufferFrame(m_first + first + i)) * b.stride + ch];
    }
    void values(int ch, int64_t first, int n, double* out) const override {
        const auto& a = m_cfg.channels.analog[ch];
        const auto& b = m_vm.buffer();
        for (int i = 0; i < n; ++i) {
            const double code =
                b.words[static_cast<std::size_t>(b.bufferFrame(m_first + first + i)) * b.stride + ch];
            out[i] = a.ChnCoeA + a.ChnCoeB * (code - m_cfg.card.VZero) / m_span * 5.0;
        }
    }

private:
    const display::ViewModel& m_vm;
    const config::Configuration& m_cfg;
    int64_t m_first = 0, m_count = 0;
    double m_span = 1.0;
};

double shown(double v, bool log) { return log ? 10.0 * std::log10(std::max(v, 1e-15)) : v; }

}  // namespace

FftPlot::FftPlot(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PaintBoxFFT"));
    setMinimumSize(520, 300);
}

void FftPlot::setResult(const analysis::SpectrumResult* r, bool logAxis) {
    m_result = r;
    m_log = logAxis;
    update();
}

void FftPlot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const QFontMetrics fm(font());
    const QRect plot = rect().adjusted(60, 10, -12, -fm.height() - 10);
    p.setPen(Qt::black);
    p.drawRect(plot);
    if (!m_result || !m_result->valid || m_result->points < 2) return;
    double lo = 1e300, hi = -1e300;
    for (const auto& c : m_result->curves)
        for (double v : c.values) {
            lo = std::min(lo, shown(v, m_log));
            hi = std::max(hi, shown(v, m_log));
        }
    if (!(hi > lo)) hi = lo + 1.0;
    const int n = m_result->points;
    const double x0 = m_result->xFirst, x1 = m_result->xFirst + (n - 1) * m_result->xStep;
    // Grid and axis texts: five divisions each way.
    p.setPen(QPen(QColor(200, 200, 200), 0, Qt::DotLine));
    for (int k = 1; k < 5; ++k) {
        const int x = plot.left() + plot.width() * k / 5, y = plot.top() + plot.height() * k / 5;
        p.drawLine(x, plot.top(), x, plot.bottom());
        p.drawLine(plot.left(), y, plot.right(), y);
    }
    p.setPen(Qt::black);
    for (int k = 0; k <= 5; ++k) {
        const int x = plot.left() + plot.width() * k / 5;
        const QString t = QString::number(x0 + (x1 - x0) * k / 5, 'g', 4);
        p.drawText(x - fm.horizontalAdvance(t) / 2, plot.bottom() + fm.ascent() + 3, t);
        const int y = plot.bottom() - plot.height() * k / 5;
        const QString v = QString::number(lo + (hi - lo) * k / 5, 'g', 3);
        p.drawText(plot.left() - fm.horizontalAdvance(v) - 4, y + fm.ascent() / 2, v);
    }
    static const QColor colours[] = {Qt::blue, Qt::red, QColor(0, 140, 0), Qt::magenta,
                                     QColor(200, 120, 0), Qt::darkCyan, Qt::darkYellow, Qt::black};
    int k = 0;
    for (const auto& c : m_result->curves) {
        QPainterPath path;
        for (int i = 0; i < n; ++i) {
            const double x = plot.left() + plot.width() * static_cast<double>(i) / (n - 1);
            const double y = plot.bottom() - plot.height() * (shown(c.values[i], m_log) - lo) / (hi - lo);
            if (i == 0)
                path.moveTo(x, y);
            else
                path.lineTo(x, y);
        }
        const QColor colour = colours[k % 8];
        p.setPen(colour);
        p.drawPath(path);
        p.drawText(plot.right() - 160, plot.top() + fm.height() * (k + 1), QString::fromUtf8(c.caption.data(), static_cast<qsizetype>(c.caption.size())));
        ++k;
    }
}

TFormFFT::TFormFFT(configui::WindowContext& ctx, QWidget* parent)
    : configui::TFormDialog(ctx, "FFT", parent), m_ctx(ctx),
      m_engine(std::make_unique<analysis::SpectrumEngine>()) {
    setWindowTitle(QStringLiteral("内置FFT谱分析面板"));
    setModal(false);
    auto* grid = new QGridLayout(this);
    m_result = new QComboBox(this);
    m_result->setObjectName(QStringLiteral("ComboBoxResultType"));
    for (int i = 0; i < analysis::kFftResultTypes; ++i)
        m_result->addItem(QString::fromUtf8(analysis::fftResultText(i).data(),
                                            static_cast<int>(analysis::fftResultText(i).size())));
    m_window = new QComboBox(this);
    m_window->setObjectName(QStringLiteral("ComboBoxWindowType"));
    for (int i = 0; i < analysis::kFftWindowTypes; ++i)
        m_window->addItem(QString::fromUtf8(analysis::fftWindowText(i).data(),
                                            static_cast<int>(analysis::fftWindowText(i).size())));
    m_length = new QLineEdit(this);
    m_length->setObjectName(QStringLiteral("EditFFTLength"));
    m_overlap = new QCheckBox(QStringLiteral("分段数据重叠"), this);
    m_overlap->setObjectName(QStringLiteral("CheckBoxDataOverlap"));
    m_log = new QCheckBox(QStringLiteral("显示对数结果"), this);
    m_log->setObjectName(QStringLiteral("CheckBoxLogAxial"));
    m_readout = new QLabel(this);
    m_readout->setObjectName(QStringLiteral("LabelReadout"));
    m_plot = new FftPlot(this);
    grid->addWidget(labelFor(m_result, QStringLiteral("结果:"), "LabelResultType"), 0, 0);
    grid->addWidget(m_result, 0, 1);
    grid->addWidget(labelFor(m_window, QStringLiteral("窗函数:"), "LabelWindowType"), 0, 2);
    grid->addWidget(m_window, 0, 3);
    grid->addWidget(labelFor(m_length, QStringLiteral("FFT长度:"), "LabelFFTLength"), 0, 4);
    grid->addWidget(m_length, 0, 5);
    grid->addWidget(m_overlap, 1, 0, 1, 2);
    grid->addWidget(m_log, 1, 2, 1, 2);
    grid->addWidget(m_readout, 1, 4, 1, 2);
    grid->addWidget(m_plot, 2, 0, 1, 6);
    grid->setRowStretch(2, 1);
    readSettings();
    connect(m_result, &QComboBox::currentIndexChanged, this, &TFormFFT::compute);
    connect(m_window, &QComboBox::currentIndexChanged, this, &TFormFFT::compute);
    connect(m_overlap, &QCheckBox::toggled, this, &TFormFFT::compute);
    connect(m_log, &QCheckBox::toggled, this, &TFormFFT::compute);
    connect(m_length, &QLineEdit::editingFinished, this, [this] {
        m_length->setText(QString::number(analysis::fftLengthFromText(m_length->text().toStdString())));
        compute();
    });
    resize(760, 480);
}

TFormFFT::~TFormFFT() { writeSettings(); }

void TFormFFT::readSettings() {
    base::SettingsKey k(m_ctx.store(), "RawFFT");
    m_length->setText(QString::number(analysis::normaliseFftLength(k.readInt("FFTLength", 1024))));
    m_window->setCurrentIndex(std::clamp(k.readInt("FFTWindowType", 0), 0, analysis::kFftWindowTypes - 1));
    m_result->setCurrentIndex(std::clamp(k.readInt("FFTResultType", 0), 0, analysis::kFftResultTypes - 1));
    m_overlap->setChecked(k.readInt("DataOverlap", 0) != 0);
    m_log->setChecked(k.readInt("LogAxial", 0) != 0);
}

void TFormFFT::writeSettings() {
    base::SettingsKey k(m_ctx.store(), "RawFFT");
    k.writeInt("FFTLength", analysis::fftLengthFromText(m_length->text().toStdString()));
    k.writeInt("FFTWindowType", m_window->currentIndex());
    k.writeInt("FFTResultType", m_result->currentIndex());
    k.writeInt("DataOverlap", m_overlap->isChecked());
    k.writeInt("LogAxial", m_log->isChecked());
}

void TFormFFT::showEvent(QShowEvent* e) {
    configui::TFormDialog::showEvent(e);
    compute();
}

void TFormFFT::compute() {
    const display::ViewModel* vm = m_ctx.viewModel();
    if (!vm || !vm->valid()) {
        m_plot->setResult(nullptr, false);
        return;
    }
    const config::Configuration& cfg = m_ctx.configuration();
    analysis::SpectrumRequest r;
    r.result = static_cast<analysis::FftResultType>(m_result->currentIndex());
    r.window = static_cast<analysis::FftWindowType>(m_window->currentIndex());
    r.length = analysis::fftLengthFromText(m_length->text().toStdString());
    r.overlap = m_overlap->isChecked();
    r.rate = vm->buffer().sampleRate;
    r.adBits = cfg.card.ADBit;
    r.vZero = cfg.card.VZero;
    r.vMax = cfg.card.VMax;
    // The analog channels the view shows, in display order, at most eight.
    const display::DisplayedChannels shownChannels = m_ctx.displayedChannels();
    for (const int32_t ch : shownChannels.channels) {
        if (ch < 0 || ch >= std::min(cfg.channels.Analog_Num, vm->buffer().stride)) continue;
        if (static_cast<int>(r.channels.size()) == analysis::kSpectrumMaxCurves) break;
        r.channels.push_back(ch);
        r.names.push_back(cfg.channels.analog[ch].ChnName);
    }
    if (!r.channels.empty()) {
        r.coeA = cfg.channels.analog[r.channels[0]].ChnCoeA;
        r.coeB = cfg.channels.analog[r.channels[0]].ChnCoeB;
    }
    ViewSource src(*vm, cfg);
    m_engine->compute(r, src);
    m_plot->setResult(&m_engine->result(), m_log->isChecked());
    const auto& res = m_engine->result();
    m_readout->setText(res.valid && analysis::fftResultIsSpectrum(r.result)
                           ? QStringLiteral("峰值频率: %1 Hz").arg(peakX(), 0, 'f', 2)
                           : QString());
}

double TFormFFT::peakX() const {
    const auto& r = m_engine->result();
    if (!r.valid || r.curves.empty()) return 0.0;
    const auto v = r.curves[0].values;
    // Bin 0 (the mean) is left out of the spectra's peak.
    const std::size_t from = analysis::fftResultIsSpectrum(r.type) && v.size() > 1 ? 1 : 0;
    const auto it = std::max_element(v.begin() + from, v.end());
    return r.xFirst + r.xStep * static_cast<double>(it - v.begin());
}

void registerFftWindow(configui::WindowContext& ctx, configui::CommandRegistry& reg) {
    auto form = std::make_shared<QPointer<TFormFFT>>();
    reg.add("menuViewFFT", [&ctx, form] {
        if (!*form) *form = new TFormFFT(ctx, ctx.mainWindow());
        (*form)->show();
        (*form)->raise();
        (*form)->compute();
    });
}

}  // namespace movanta::analysisui
