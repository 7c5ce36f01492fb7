#include "analysis/ui/form_filter.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

#include "analysis/ui/long_work.h"
#include "base/numbers.h"
#include "config/ui/command_registry.h"
#include "config/ui/widgets.h"
#include "config/ui/window_context.h"
#include "display/view_model.h"

namespace movanta::analysisui {

using configui::qs;
using configui::text;

namespace {

/// Radio buttons in a group box, numbered in order; returns the group.
QButtonGroup* radios(QGroupBox* box, QBoxLayout* layout,
                     std::initializer_list<std::pair<const char*, const char*>> items) {
    auto* group = new QButtonGroup(box);
    int id = 0;
    for (const auto& [name, caption] : items) {
        auto* r = new QRadioButton(QString::fromUtf8(caption), box);
        r->setObjectName(QString::fromLatin1(name));
        group->addButton(r, id++);
        layout->addWidget(r);
    }
    return group;
}

void check(QButtonGroup* g, int id) {
    if (QAbstractButton* b = g->button(id)) b->setChecked(true);
}

}  // namespace

// ---------------------------------------------------------------- response picture

FilterResponseView::FilterResponseView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PaintBoxResponse"));
    setMinimumSize(320, 170);
    setAccessibleName(QStringLiteral("滤波器频率响应曲线H(w)"));
}

void FilterResponseView::setResponse(std::vector<double> magnitudes, double cutoffFraction) {
    m_mag = std::move(magnitudes);
    m_cutoff = cutoffFraction;
    update();
}

void FilterResponseView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    // The frequency axis spans the width less 30 pixels, π at its right end;
    // the baseline lies 30 pixels above the bottom, a magnitude of 1 is 100
    // pixels above it.
    const int x0 = 15, x1 = width() - 15, base = height() - 30;
    const double span = std::max(1, x1 - x0);
    p.setPen(Qt::black);
    p.drawLine(x0, base, x1, base);
    p.drawLine(x0, base, x0, std::max(0, base - 110));
    p.setPen(QColor(128, 128, 128));
    p.drawLine(x0, base - 100, x1, base - 100);
    auto tick = [&](double fraction, const QString& label) {
        const int x = x0 + static_cast<int>(std::lround(fraction * span));
        p.drawLine(x, base, x, base + 4);
        const int w = p.fontMetrics().horizontalAdvance(label);
        p.drawText(std::clamp(x - w / 2, 0, std::max(0, width() - w)),
                   base + 6 + p.fontMetrics().ascent(), label);
    };
    p.setPen(Qt::black);
    tick(0.5, QStringLiteral("0.5pi"));
    tick(1.0, QStringLiteral("pi"));
    p.setPen(Qt::red);
    tick(std::clamp(m_cutoff, 0.0, 1.0), QStringLiteral("wc"));
    if (m_mag.empty()) return;
    p.setPen(QPen(Qt::blue, 1.5));
    p.setRenderHint(QPainter::Antialiasing);
    const double n = static_cast<double>(m_mag.size());
    QPolygonF line;
    for (std::size_t k = 0; k < m_mag.size(); ++k) {
        const double x = x0 + (k + 1) / n * span;
        const double y = base - std::min(m_mag[k], 3.0) * 100.0;
        line << QPointF(x, y);
    }
    p.drawPolyline(line);
}

// ---------------------------------------------------------------- dialog

TFormFilter::TFormFilter(configui::WindowContext& ctx, QWidget* parent)
    : TFormDialog(ctx, "Filter", parent) {
    setWindowTitle(QStringLiteral("数字滤波面板"));
    buildLayout();
    analysis::FilterSettings s;
    s.load(ctx.store());
    load(s);
}

TFormFilter::~TFormFilter() = default;

void TFormFilter::buildLayout() {
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl1"));

    // The filter, its channels and its time span.
    m_general = new QWidget(m_pages);
    m_general->setObjectName(QStringLiteral("TabSheetGeneral"));
    auto* typeBox = new QGroupBox(QStringLiteral("滤波器类型"), m_general);
    typeBox->setObjectName(QStringLiteral("GroupFilterType"));
    auto* typeLayout = new QVBoxLayout(typeBox);
    m_type = radios(typeBox, typeLayout,
                    {{"RadioSpike", "中值滤波"},
                     {"RadioLowPass", "低通滤波"},
                     {"RadioHighPass", "高通滤波"},
                     {"RadioBandPass", "带通滤波"},
                     {"RadioBandStop", "带阻滤波"}});
    for (int id : {2, 3, 4}) m_type->button(id)->setEnabled(false);

    auto* chnBox = new QGroupBox(QStringLiteral("滤波通道范围"), m_general);
    chnBox->setObjectName(QStringLiteral("GroupFilterChn"));
    auto* chnLayout = new QVBoxLayout(chnBox);
    m_channels = radios(
        chnBox, chnLayout,
        {{"RadioAllChn", "所有通道"}, {"RadioShownChn", "显示通道"}, {"RadioOneChn", "指定通道"}});
    m_filterChn = configui::namedEdit(chnBox, "EditFilterChn");
    m_filterChn->setAccessibleName(QStringLiteral("指定通道"));
    chnLayout->addWidget(m_filterChn);

    auto* spanBox = new QGroupBox(QStringLiteral("滤波时间范围"), m_general);
    spanBox->setObjectName(QStringLiteral("GroupFilterTime"));
    auto* spanLayout = new QVBoxLayout(spanBox);
    m_span = radios(spanBox, spanLayout,
                    {{"RadioWholeView", "全部数据"},
                     {"RadioScreen", "当前屏幕"},
                     {"RadioMarks", "两标线之间"}});
    spanLayout->addStretch();

    m_saveTo = new QCheckBox(QStringLiteral("拷贝到"), m_general);
    m_saveTo->setObjectName(QStringLiteral("CheckBoxSaveTo"));
    m_saveChn = configui::namedEdit(m_general, "EditSaveChn");
    m_saveChn->setAccessibleName(QStringLiteral("拷贝到通道"));

    auto* general = new QGridLayout(m_general);
    general->addWidget(typeBox, 0, 0, 2, 1);
    general->addWidget(chnBox, 0, 1);
    general->addWidget(spanBox, 0, 2);
    auto* saveRow = new QHBoxLayout;
    saveRow->addWidget(m_saveTo);
    saveRow->addWidget(m_saveChn);
    saveRow->addStretch();
    general->addLayout(saveRow, 1, 1, 1, 2);
    m_pages->addTab(m_general, QStringLiteral("滤波器总属性"));

    // The low-pass filter.
    m_lowPassPage = new QWidget(m_pages);
    m_lowPassPage->setObjectName(QStringLiteral("TabSheetLowPass"));
    m_rateLabel = new QLabel(m_lowPassPage);
    m_rateLabel->setObjectName(QStringLiteral("LabelSampleRate"));
    m_cutoff = configui::namedEdit(m_lowPassPage, "EditLowPassFrq");
    m_order = configui::namedEdit(m_lowPassPage, "EditLowPassOrder");
    auto* kindBox = new QGroupBox(QStringLiteral("类型"), m_lowPassPage);
    kindBox->setObjectName(QStringLiteral("GroupLowPassType"));
    auto* kindLayout = new QVBoxLayout(kindBox);
    m_lowPassType = radios(kindBox, kindLayout, {{"RadioFIR", "FIR"}, {"RadioIIR", "IIR"}});
    kindLayout->addStretch();
    m_windowGroup = new QGroupBox(QStringLiteral("窗口类型"), m_lowPassPage);
    m_windowGroup->setObjectName(QStringLiteral("GroupWindow"));
    auto* windowLayout = new QVBoxLayout(m_windowGroup);
    m_window = radios(m_windowGroup, windowLayout,
                      {{"RadioRectangle", "Rectangle"},
                       {"RadioTriangle", "Triangle"},
                       {"RadioHanning", "Hanning"},
                       {"RadioHamming", "Hamming"},
                       {"RadioBlackman", "Blackman"}});
    m_iirGroup = new QGroupBox(QStringLiteral("IIR"), m_lowPassPage);
    m_iirGroup->setObjectName(QStringLiteral("GroupIIR"));
    m_coeA = configui::namedEdit(m_iirGroup, "EditIIRCoeA");
    auto* coeLabel = new QLabel(QStringLiteral("系数a="), m_iirGroup);
    coeLabel->setBuddy(m_coeA);
    m_coeA->setAccessibleName(QStringLiteral("系数a"));
    auto* formula = new QLabel(QStringLiteral("公式:y[k] = y[k-1]*a+x[k]*(1-a)"), m_iirGroup);
    formula->setObjectName(QStringLiteral("LabelFormula"));
    m_integer = new QCheckBox(QStringLiteral("整数运算"), m_iirGroup);
    m_integer->setObjectName(QStringLiteral("CheckBoxIntegerOP"));
    auto* iirLayout = new QGridLayout(m_iirGroup);
    iirLayout->addWidget(coeLabel, 0, 0);
    iirLayout->addWidget(m_coeA, 0, 1);
    iirLayout->addWidget(formula, 1, 0, 1, 2);
    iirLayout->addWidget(m_integer, 2, 0, 1, 2);
    iirLayout->setRowStretch(3, 1);

    auto* lowPass = new QGridLayout(m_lowPassPage);
    lowPass->addWidget(m_rateLabel, 0, 0, 1, 2);
    lowPass->addWidget(labelFor(m_cutoff, QStringLiteral("低通截止频率(Hz)")), 1, 0);
    lowPass->addWidget(m_cutoff, 1, 1);
    lowPass->addWidget(labelFor(m_order, QStringLiteral("滤波器阶数:")), 2, 0);
    lowPass->addWidget(m_order, 2, 1);
    lowPass->addWidget(kindBox, 3, 0, 1, 2);
    lowPass->addWidget(m_windowGroup, 0, 2, 4, 1);
    lowPass->addWidget(m_iirGroup, 0, 3, 4, 1);
    lowPass->setRowStretch(4, 1);
    m_pages->addTab(m_lowPassPage, QStringLiteral("低通滤波器"));

    // The FIR response.
    m_responsePage = new QWidget(m_pages);
    m_responsePage->setObjectName(QStringLiteral("TabSheetResponse"));
    auto* responseTitle = new QLabel(QStringLiteral("滤波器频率响应曲线H(w)"), m_responsePage);
    responseTitle->setObjectName(QStringLiteral("LabelResponse"));
    m_response = new FilterResponseView(m_responsePage);
    auto* response = new QVBoxLayout(m_responsePage);
    response->addWidget(responseTitle);
    response->addWidget(m_response, 1);
    m_pages->addTab(m_responsePage, QStringLiteral("滤波器效果"));

    auto* ok = new QPushButton(QStringLiteral("滤波"), this);
    ok->setObjectName(QStringLiteral("ButtonOK"));
    ok->setAutoDefault(false);
    auto* cancel = new QPushButton(QStringLiteral("退出"), this);
    cancel->setObjectName(QStringLiteral("ButtonCancel"));
    cancel->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(m_pages, 1);
    outer->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, [this] { runFilter(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_type, &QButtonGroup::idClicked, this, [this] { updatePages(); });
    connect(m_lowPassType, &QButtonGroup::idClicked, this, [this] { updatePages(); });
    connect(m_window, &QButtonGroup::idClicked, this, [this] { showResponse(); });
    connect(m_filterChn, &QLineEdit::editingFinished, this, [this] { channelLeft(m_filterChn); });
    connect(m_saveChn, &QLineEdit::editingFinished, this, [this] { channelLeft(m_saveChn); });
    connect(m_cutoff, &QLineEdit::editingFinished, this, &TFormFilter::cutoffLeft);
    connect(m_order, &QLineEdit::editingFinished, this, &TFormFilter::orderLeft);
    connect(m_coeA, &QLineEdit::editingFinished, this, &TFormFilter::coefficientLeft);
    connect(m_pages, &QTabWidget::currentChanged, this, [this](int i) {
        if (m_pages->widget(i) == m_responsePage) showResponse();
    });
}

void TFormFilter::load(const analysis::FilterSettings& s) {
    check(m_type, s.FilterType);
    check(m_channels, s.FilterChnType);
    check(m_span, s.FilterTimeType);
    check(m_lowPassType, s.LowPassType);
    check(m_window, s.LowPassWindowType);
    m_cutoff->setText(qs(analysis::cutoffText(s.LowPassFrq)));
    m_order->setText(QString::number(s.LowPassOrder));
    m_coeA->setText(qs(analysis::coefficientText(s.IIRCoeA)));
    m_filterChn->setText(QStringLiteral("0"));
    m_saveChn->setText(QStringLiteral("0"));
    updatePages();
}

analysis::FilterSettings TFormFilter::settings() const {
    analysis::FilterSettings s;
    s.FilterType = std::max(0, m_type->checkedId());
    s.FilterChnType = std::max(0, m_channels->checkedId());
    s.FilterTimeType = std::max(0, m_span->checkedId());
    s.LowPassType = std::max(0, m_lowPassType->checkedId());
    s.LowPassWindowType = std::max(0, m_window->checkedId());
    s.LowPassFrq = analysis::typedCutoff(text(m_cutoff));
    s.LowPassOrder = analysis::typedOrder(text(m_order));
    s.IIRCoeA = analysis::typedIirCoefficient(text(m_coeA));
    return s;
}

void TFormFilter::updatePages() {
    const bool lowPass = m_type->checkedId() == static_cast<int>(analysis::FilterType::LowPass);
    const bool fir = m_lowPassType->checkedId() != static_cast<int>(analysis::LowPassKind::Iir);
    m_pages->setTabVisible(m_pages->indexOf(m_lowPassPage), lowPass);
    m_pages->setTabVisible(m_pages->indexOf(m_responsePage), lowPass && fir);
    m_windowGroup->setVisible(fir);
    m_iirGroup->setVisible(!fir);
}

double TFormFilter::sampleRate() const {
    const recording::HistoryRecord* rec = context().shownData().record();
    if (rec && rec->sampleRate > 0.0f) return rec->sampleRate;
    return context().configuration().card.ChnFrq;
}

void TFormFilter::channelLeft(QLineEdit* edit) {
    const config::ChannelModel& m = context().configuration().channels;
    const int32_t ch = analysis::typedFilterChannel(text(edit), m.Analog_Num);
    edit->setText(QString::number(ch));
    const std::string name =
        ch < m.Analog_Num ? m.analog[static_cast<std::size_t>(ch)].ChnName : std::string();
    edit->setToolTip(qs(analysis::channelNameHint(name)));
}

void TFormFilter::cutoffLeft() {
    const auto typed = base::parseDouble(text(m_cutoff));
    if (!typed || *typed < 0.0)
        m_cutoff->setText(qs(analysis::cutoffText(analysis::typedCutoff(text(m_cutoff)))));
    showResponse();
}

void TFormFilter::orderLeft() {
    const int32_t order = analysis::typedOrder(text(m_order));
    if (base::parseInt(text(m_order)) != order) m_order->setText(QString::number(order));
    showResponse();
}

void TFormFilter::coefficientLeft() {
    const double a = analysis::typedIirCoefficient(text(m_coeA));
    if (base::parseDouble(text(m_coeA)) != a) m_coeA->setText(qs(analysis::coefficientText(a)));
}

void TFormFilter::showResponse() {
    if (!m_pages->isTabVisible(m_pages->indexOf(m_responsePage))) return;
    const analysis::FilterSettings s = settings();
    const double fs = sampleRate();
    const double fc = fs > 0.0 ? std::min(s.LowPassFrq, fs / 2.0) : s.LowPassFrq;
    const std::vector<float> taps = analysis::designFir(
        s.LowPassOrder, fc, fs, static_cast<analysis::FirWindow>(s.LowPassWindowType));
    m_response->setResponse(analysis::firResponse(taps), fs > 0.0 ? 2.0 * fc / fs : 0.0);
}

void TFormFilter::showEvent(QShowEvent* e) {
    // Each time the dialog comes up: the first page, and channel entries
    // that still name channels of the configuration now in force.
    m_pages->setCurrentIndex(0);
    channelLeft(m_filterChn);
    channelLeft(m_saveChn);
    m_rateLabel->setText(qs(analysis::sampleRateLabel(sampleRate())));
    TFormDialog::showEvent(e);
}

void TFormFilter::done(int result) {
    // Kept in the store at every close; the store is written at exit.
    settings().save(context().store());
    TFormDialog::done(result);
}

bool TFormFilter::runFilter() {
    configui::WindowContext& ctx = context();
    recording::ShownData& shown = ctx.shownData();
    recording::HistoryRecord* rec = shown.editableRecord();
    if (ctx.runActive() || !rec) {
        ctx.postNotice(analysis::kFilterRefused);
        return false;
    }
    channelLeft(m_filterChn);
    channelLeft(m_saveChn);
    cutoffLeft();
    orderLeft();
    coefficientLeft();

    const config::Configuration& cfg = ctx.configuration();
    const int32_t stride = rec->frameWords;
    const int32_t frames = stride > 0 ? static_cast<int32_t>(std::min<int64_t>(
                                            static_cast<int64_t>(rec->blocks) * rec->framesPerBlock,
                                            static_cast<int64_t>(rec->words.size()) / stride))
                                      : 0;
    analysis::FilterRequest r;
    r.settings = settings();
    r.filterChannelText = text(m_filterChn);
    r.saveChannelText = text(m_saveChn);
    r.saveTo = m_saveTo->isChecked();
    r.integer = m_integer->isChecked();
    r.analog = std::min(cfg.channels.Analog_Num, stride);
    r.frames = frames;
    r.sampleRate = sampleRate();
    r.fullScale = base::truncToInt(cfg.card.VMax);
    r.displayWidth = frames;
    if (const display::ViewModel* vm = ctx.viewModel(); vm && vm->valid()) {
        r.xStart = vm->state().xStart;
        r.displayWidth = vm->state().displayWidth;
        r.mark1 = vm->state().mark1;
        r.mark2 = vm->state().mark2;
    }
    const display::DisplayedChannels shownChannels = ctx.displayedChannels();
    for (int32_t i = 0;
         i < shownChannels.analog && i < static_cast<int32_t>(shownChannels.channels.size()); ++i)
        r.displayedAnalog.push_back(shownChannels.channels[static_cast<std::size_t>(i)]);

    const analysis::FilterPreparation prep = analysis::prepareFilter(r);
    if (prep.cutoffText) m_cutoff->setText(qs(*prep.cutoffText));
    if (prep.warning) showMessage(*prep.warning);
    if (prep.plan.empty()) {
        ctx.requestRepaint();
        return false;
    }

    const analysis::FilterPlan& plan = prep.plan;
    return rewriteShownWords(
        ctx, this, windowTitle(), QStringLiteral("正在滤波…"),
        [&](std::vector<uint16_t>& words, const analysis::ProgressFn& progress) {
            return analysis::applyFilter(words, stride, frames, plan, progress);
        });
}

void registerFilterWindow(configui::WindowContext& ctx, configui::CommandRegistry& reg) {
    auto form = std::make_shared<QPointer<TFormFilter>>();
    reg.add("menuDigiFilter", [&ctx, form] {
        if (ctx.runActive() || !ctx.shownData().storedRecordShown()) {
            ctx.postNotice(analysis::kFilterRefused);
            return;
        }
        if (!*form) *form = new TFormFilter(ctx, ctx.mainWindow());
        (*form)->exec();
    });
}

}  // namespace movanta::analysisui
