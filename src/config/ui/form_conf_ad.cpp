#include "config/ui/form_conf_ad.h"

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <memory>

#include "base/numbers.h"
#include "config/config_record.h"
#include "config/ui/command_registry.h"
#include "config/ui/window_context.h"
#include "config/ui/widgets.h"
#include "recording/history.h"

namespace movanta::configui {

namespace {


constexpr const char* kRecordFilter = "历史数据文件 (*.DAT)|*.DAT|所有文件 (*.*)|*.*";

/// The status line: a long text (a record's path) is shortened in the middle
/// on screen rather than widening the dialog; the whole text is its tool tip.
class StatusLine : public QLabel {
public:
    explicit StatusLine(QWidget* parent) : QLabel(parent) {
        setFrameShape(QFrame::Panel);
        setFrameShadow(QFrame::Sunken);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    void setStatusText(const QString& t) {
        setText(t);
        setToolTip(t);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        drawFrame(&p);
        const QRect r = contentsRect().adjusted(4, 0, -4, 0);
        p.drawText(r, Qt::AlignVCenter | Qt::AlignLeft,
                   fontMetrics().elidedText(text(), Qt::ElideMiddle, r.width()));
    }
};

}  // namespace

TFormConfAD::TFormConfAD(WindowContext& ctx, QWidget* parent) : TFormDialog(ctx, "ConfAD", parent) {
    setWindowTitle(QStringLiteral("配置AD采集板"));
    buildLayout();
    guardOk(m_ok, true, true);
}

void TFormConfAD::buildLayout() {
    m_card = namedEdit(this, "Edit_ADCard");
    m_card->setReadOnly(true);
    m_ioBase = namedEdit(this, "Edit_IOBase");
    m_physAddr = namedEdit(this, "Edit_PhysAddr");
    m_irq = namedEdit(this, "Edit_IRQNum");
    m_numBuf = namedEdit(this, "Edit_NumBuf");
    m_begChn = namedEdit(this, "Edit_BegChn");
    m_numChn = namedEdit(this, "Edit_NumChn");
    m_ampGain = namedEdit(this, "Edit_AmpGain");
    m_numSamp = namedEdit(this, "Edit_NumSamp");
    m_frqSamp = namedEdit(this, "Edit_FrqSamp");
    m_adBit = namedEdit(this, "Edit_ADBit");

    // The simulated source: its check box, and the popup that chooses what it delivers.
    m_simulate = new QCheckBox(QStringLiteral("使用虚拟AD板"), this);
    m_simulate->setObjectName(QStringLiteral("CheckBoxSimulateAD"));
    m_popup = new QMenu(this);
    m_popup->setObjectName(QStringLiteral("PopupMenuSimulate"));
    auto item = [this](const char* name, const QString& caption, void (TFormConfAD::*slot)()) {
        QAction* a = m_popup->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    m_periodic = item("menuSimulatePeriodic", QStringLiteral("自动周期性数据"),
                      &TFormConfAD::periodicChosen);
    m_periodic->setCheckable(true);
    m_random = m_popup->addAction(QStringLiteral("周期数据加随机野点"));
    m_random->setObjectName(QStringLiteral("menuSimulateRandom"));
    m_random->setCheckable(true);
    m_popup->addSeparator();
    m_file = item("menuSimulateFile", QStringLiteral("以前记录的数据"), &TFormConfAD::fileChosen);
    m_file->setCheckable(true);
    m_shown = item("menuSimulateShown", QStringLiteral("当前显示的历史数据"),
                   &TFormConfAD::shownRecordChosen);
    m_popup->addSeparator();
    m_interval = item("menuSimulateInterval", qs(config::simulateIntervalCaption(0)),
                      &TFormConfAD::intervalChosen);
    // Right-clicking the check box opens the popup; the arrow beside it opens
    // it too, also while the box cannot be changed (no card driver).
    m_simulate->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_simulate, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { m_popup->exec(m_simulate->mapToGlobal(at)); });
    m_simulateMenu = new QToolButton(this);
    m_simulateMenu->setObjectName(QStringLiteral("ButtonSimulate"));
    m_simulateMenu->setArrowType(Qt::DownArrow);
    m_simulateMenu->setPopupMode(QToolButton::InstantPopup);
    m_simulateMenu->setMenu(m_popup);
    m_simulateMenu->setAccessibleName(QStringLiteral("仿真数据"));
    connect(m_simulate, &QCheckBox::toggled, this, &TFormConfAD::simulateToggled);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    auto row = [&](int r, int column, QWidget* field, const QString& caption,
                   const char* labelName = nullptr) {
        QLabel* l = labelFor(field, caption, labelName);
        grid->addWidget(l, r, column * 3);
        grid->addWidget(field, r, column * 3 + 1);
        return l;
    };
    row(0, 0, m_card, QStringLiteral("AD板名称"));
    auto* simulateRow = new QHBoxLayout;
    simulateRow->addWidget(m_simulate);
    simulateRow->addWidget(m_simulateMenu);
    simulateRow->addStretch(1);
    grid->addLayout(simulateRow, 0, 3, 1, 2);
    row(1, 0, m_ioBase, QStringLiteral("IO基地址(Hex)"));
    row(1, 1, m_physAddr, QStringLiteral("内存地址(Hex)"));
    row(2, 0, m_irq, QStringLiteral("占用IRQ号"));
    row(2, 1, m_numBuf, QStringLiteral("中断缓冲区数"));
    row(3, 0, m_begChn, QStringLiteral("起始通道号"));
    row(3, 1, m_numChn, QStringLiteral("采样通道数"));
    row(4, 0, m_ampGain, QStringLiteral("程控放大倍数"));
    row(4, 1, m_adBit, QStringLiteral("AD芯片位数"));
    m_numSampLabel = row(5, 0, m_numSamp, QStringLiteral("每通道采样数(每块)"), "LabelNumSamp");
    row(5, 1, m_frqSamp, QStringLiteral("名义采样频率(Hz)"));
    grid->setColumnMinimumWidth(2, 16);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(4, 1);

    // The on-line filter and the on-line resampler: a check box, its number
    // on the right, and a second row below.
    auto optionBox = [this](QCheckBox*& check, const char* checkName, const QString& checkCaption,
                            QLineEdit*& field, const char* fieldName, const QString& fieldCaption) {
        check = new QCheckBox(checkCaption, this);
        check->setObjectName(QString::fromLatin1(checkName));
        field = namedEdit(this, fieldName);
        field->setMaximumWidth(80);
        auto* box = new QFrame(this);
        box->setFrameShape(QFrame::StyledPanel);
        auto* g = new QGridLayout(box);
        g->addWidget(check, 0, 0);
        g->addWidget(labelFor(field, fieldCaption), 0, 1, Qt::AlignRight);
        g->addWidget(field, 0, 2);
        g->setColumnStretch(0, 1);
        return std::pair{box, g};
    };
    auto [filterBox, filterGrid] =
        optionBox(m_filter, "CheckBoxOnlineFilter", QStringLiteral("使能模拟通道在线IIR滤波"),
                  m_filterCoe, "Edit_FilterCoe", QStringLiteral("系数Coe*1000:"));
    auto* formula =
        new QLabel(QStringLiteral("IIR滤波公式:y(i)=y(i-1)*Coe+x(i)*(1-Coe)"), filterBox);
    formula->setObjectName(QStringLiteral("LabelFilterFormula"));
    filterGrid->addWidget(formula, 1, 0, 1, 3);

    auto [resampBox, resampGrid] =
        optionBox(m_resamp, "CheckBoxOnlineResamp", QStringLiteral("使能在线重采样"), m_resampNum,
                  "Edit_ResampNum", QStringLiteral("重采样压缩倍数："));
    m_keepLast = new QRadioButton(QStringLiteral("保留最后1点"), this);
    m_keepLast->setObjectName(QStringLiteral("RadioButtonKeepLast"));
    m_keepMean = new QRadioButton(QStringLiteral("保留平均值"), this);
    m_keepMean->setObjectName(QStringLiteral("RadioButtonKeepMean"));
    auto* modes = new QHBoxLayout;
    modes->addWidget(m_keepLast);
    modes->addWidget(m_keepMean);
    modes->addStretch(1);
    resampGrid->addLayout(modes, 1, 0, 1, 3);

    m_status = new StatusLine(this);
    m_status->setObjectName(QStringLiteral("StatusBar1"));

    m_ok = new QPushButton(QStringLiteral("确定"), this);
    m_ok->setObjectName(QStringLiteral("ButtonOK"));
    m_ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("ButtonCancel"));
    connect(m_ok, &QPushButton::clicked, this, &TFormConfAD::okClicked);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);

    auto* outer = new QVBoxLayout(this);
    outer->addLayout(grid);
    outer->addWidget(filterBox);
    outer->addWidget(resampBox);
    outer->addLayout(buttons);
    outer->addWidget(m_status);

    connect(m_numChn, &QLineEdit::textEdited, this, &TFormConfAD::numChnEdited);
    connect(m_frqSamp, &QLineEdit::textEdited, this, &TFormConfAD::showFrequency);
    connect(m_resampNum, &QLineEdit::textEdited, this, &TFormConfAD::showFrequency);
    connect(m_resamp, &QCheckBox::toggled, this, &TFormConfAD::showFrequency);
    connect(m_adBit, &QLineEdit::textEdited, this, &TFormConfAD::adBitEdited);
    connect(m_numSamp, &QLineEdit::editingFinished, this, &TFormConfAD::numSampLeft);
    connect(m_filterCoe, &QLineEdit::editingFinished, this, &TFormConfAD::filterCoeLeft);
    connect(m_resampNum, &QLineEdit::editingFinished, this, &TFormConfAD::resampNumLeft);
}

// ---------------------------------------------------------------- opening

void TFormConfAD::prepare() {
    WindowContext& ctx = context();
    const config::Configuration& cfg = ctx.configuration();
    const config::CardSettings& c = cfg.card;
    const config::CardCapacity& cap = ctx.loadContext().capacity;
    m_filling = true;

    // The popup starts from the stored choices.
    m_simulateType = c.SimulateType;
    m_simulateFile = c.SimulateFile;
    m_simulateInterval = c.SimulateInterval;
    m_interval->setText(qs(config::simulateIntervalCaption(m_simulateInterval)));
    m_random->setChecked(c.SimulateRandom != 0);
    updatePopupChecks();

    m_card->setText(qs(cfg.cardName));
    // The frequency in force; a borrowed configuration keeps its own.
    const double frequency =
        ctx.borrowed() ? c.ChnFrq : config::channelFrequency(c, cfg.channels.Analog_Num, cap);
    setStatus(config::cardDialogOpeningFrequencyText(frequency));

    m_ioBase->setText(qs(base::formatHex(c.IOBase, 0)));
    m_physAddr->setText(qs(base::formatHex(static_cast<uint32_t>(c.PhysAddr), 0)));
    m_irq->setText(QString::number(c.IRQNum));
    m_numBuf->setText(QString::number(c.NumBuf));
    m_begChn->setText(QString::number(c.BegChn));
    m_numChn->setText(QString::number(c.NumChn));
    m_ampGain->setText(QString::number(c.AmpGain));
    m_numSamp->setText(QString::number(c.NumSamp));
    m_frqSamp->setText(QString::number(c.FrqSamp));
    m_adBit->setText(QString::number(c.ADBit));
    m_adBit->setReadOnly(cap.bound);
    m_filterCoe->setText(QString::number(c.FilterCoe));
    m_resampNum->setText(QString::number(c.ResampNum));
    (c.ResampMode == 1 ? m_keepLast : m_keepMean)->setChecked(true);
    m_numSampLabel->setToolTip(qs(config::blockSizeHint(cap.minBlockWords, c.NumChn)));

    // Without a driver there is nothing but the simulated source.
    const bool simulate = c.SimulateAD == 1 || !cap.bound;
    m_simulate->setEnabled(cap.bound);
    m_simulate->setChecked(simulate);
    m_filter->setChecked(c.OnlineFilter != 0);
    m_resamp->setChecked(c.OnlineResamp != 0);
    simulateToggled(simulate);
    if (!cap.bound) setStatus(config::kNoDriverText);
    if (config::adBitMismatch(c)) setStatus(config::kAdBitMismatchText);
    if (c.ADBit >= 17) {
        m_simulate->setChecked(true);
        setStatus(config::adBitTooLargeHint(c.ADBit));
    }
    m_shown->setVisible(!ctx.shownRecordFile().empty());
    m_filling = false;
}

QString TFormConfAD::statusText() const {
    return m_status->text();
}

void TFormConfAD::setStatus(const std::string& text) {
    static_cast<StatusLine*>(m_status)->setStatusText(qs(text));
}

void TFormConfAD::updatePopupChecks() {
    m_periodic->setChecked(m_simulateType == 0);
    m_file->setChecked(m_simulateType == 1);
}

// ---------------------------------------------------------------- editing

void TFormConfAD::simulateToggled(bool on) {
    // The simulated source delivers blocks as they are: no filter, no resampling.
    if (on) {
        m_filter->setChecked(false);
        m_resamp->setChecked(false);
    }
    m_filter->setEnabled(!on);
    m_resamp->setEnabled(!on);
}

int32_t TFormConfAD::typedNumChn() const {
    const config::CardCapacity& cap = context().loadContext().capacity;
    const int32_t n = base::intOr(text(m_numChn), context().configuration().card.NumChn);
    return std::clamp(n, 1, std::max(1, cap.maxFrameWords));
}

void TFormConfAD::showFrequency() {
    if (m_filling) return;
    const config::Configuration& cfg = context().configuration();
    const int32_t frq = std::max(1, base::intOr(text(m_frqSamp), cfg.card.FrqSamp));
    const double f = config::cardDialogFrequency(
        cfg, context().loadContext().capacity, context().borrowed(), typedNumChn(), frq,
        m_resamp->isChecked(), config::resampNumOnLeave(text(m_resampNum)));
    setStatus(config::cardDialogFrequencyText(f));
}

void TFormConfAD::numChnEdited() {
    m_numSampLabel->setToolTip(
        qs(config::blockSizeHint(context().loadContext().capacity.minBlockWords, typedNumChn())));
    showFrequency();
}

void TFormConfAD::adBitEdited() {
    const auto bits = base::parseInt(text(m_adBit));
    if (bits && *bits >= 17) {
        m_simulate->setChecked(true);
        setStatus(config::adBitTooLargeHint(*bits));
    }
}

void TFormConfAD::numSampLeft() {
    const auto n = base::parseInt(text(m_numSamp));
    if (!n) return;  // OK names the field that is not a number
    const int32_t rounded =
        config::roundBlockSize(*n, typedNumChn(), context().loadContext().capacity.minBlockWords);
    if (rounded != *n) m_numSamp->setText(QString::number(rounded));
}

void TFormConfAD::filterCoeLeft() {
    m_filterCoe->setText(QString::number(config::filterCoeOnLeave(text(m_filterCoe))));
}

void TFormConfAD::resampNumLeft() {
    m_resampNum->setText(QString::number(config::resampNumOnLeave(text(m_resampNum))));
}

// ---------------------------------------------------------------- popup

void TFormConfAD::periodicChosen() {
    m_simulateType = 0;
    updatePopupChecks();
}

void TFormConfAD::fileChosen() {
    updatePopupChecks();  // a checkable item toggled itself
    const auto path =
        Prompts::current().openFile(this, "选定波形文件", kRecordFilter, std::string());
    if (path) takeRecordFile(*path);
}

void TFormConfAD::shownRecordChosen() {
    const std::string shown = context().shownRecordFile();
    if (shown.empty()) {
        showMessage("没有选中历史数据文件!", "不能操作");
        return;
    }
    takeRecordFile(shown);
}

void TFormConfAD::takeRecordFile(const std::string& path) {
    std::array<uint8_t, recording::kRecordConfigSize> image{};
    if (!recording::acceptRecordFile(path, image)) {
        showMessage("所选记录文件格式不对!", "操作失败");
        return;
    }
    m_simulateType = 1;
    m_simulateFile = path;
    updatePopupChecks();
    setStatus("仿真数据自:" + path);
}

void TFormConfAD::intervalChosen() {
    const auto typed =
        Prompts::current().inputText(this, "请设定仿真数据块产生速度(0ms表示实际速度)",
                                     "时延(ms):   ", std::to_string(m_simulateInterval));
    if (!typed) return;
    m_simulateInterval = config::simulateIntervalFromText(*typed);
    m_interval->setText(qs(config::simulateIntervalCaption(m_simulateInterval)));
}

// ---------------------------------------------------------------- OK

config::CardDialogInput TFormConfAD::collect() const {
    config::CardDialogInput in;
    in.simulate = m_simulate->isChecked();
    in.simulateRandom = m_random->isChecked();
    in.ioBase = text(m_ioBase);
    in.physAddr = text(m_physAddr);
    in.irq = text(m_irq);
    in.begChn = text(m_begChn);
    in.numChn = text(m_numChn);
    in.numBuf = text(m_numBuf);
    in.numSamp = text(m_numSamp);
    in.frqSamp = text(m_frqSamp);
    in.ampGain = text(m_ampGain);
    in.adBit = text(m_adBit);
    in.onlineFilter = m_filter->isChecked();
    in.onlineResamp = m_resamp->isChecked();
    in.filterCoe = text(m_filterCoe);
    in.resampNum = text(m_resampNum);
    in.resampKeepLast = m_keepLast->isChecked();
    in.simulateType = m_simulateType;
    in.simulateFile = m_simulateFile;
    in.simulateInterval = m_simulateInterval;
    return in;
}

void TFormConfAD::okClicked() {
    if (!okAllowed()) return;
    WindowContext& ctx = context();
    config::Configuration& cfg = ctx.configuration();
    const config::CardCapacity& cap = ctx.loadContext().capacity;
    const config::CardDialogInput in = collect();
    const int32_t oldFrqSamp = cfg.card.FrqSamp;
    const float oldChnFrq = cfg.card.ChnFrq;
    config::CardDialogResult r = config::confirmCardDialog(cfg, in, cap, ctx.borrowed(), false);
    if (r.outcome == config::CardDialogOutcome::Question) {
        if (!askOkCancel(r.message.text, r.message.caption)) return;
        // A run may have started while the question was open; its buffers
        // were made for the settings in force.
        if (!okAllowed()) return;
        r = config::confirmCardDialog(cfg, in, cap, ctx.borrowed(), true);
    }
    if (r.outcome != config::CardDialogOutcome::Applied) {
        showMessage(r.message);
        return;
    }
    accept();
    afterOk(oldFrqSamp, oldChnFrq);
}

void TFormConfAD::afterOk(int32_t oldFrqSamp, float oldChnFrq) {
    WindowContext& ctx = context();
    config::Configuration& cfg = ctx.configuration();
    const config::CardCapacity& cap = ctx.loadContext().capacity;
    cfg.card.ChnFrq =
        config::cardDialogChannelFrequency(cfg, cap, ctx.borrowed(), oldFrqSamp, oldChnFrq);
    // What the user confirmed is this machine's own setting: keep it before a
    // replayed record's configuration covers it. A configuration that is
    // already borrowed is never written (it would replace the machine's own).
    ctx.saveSettings();
    if (cfg.card.SimulateAD == 1 && cfg.card.SimulateType == 1) {
        std::array<uint8_t, recording::kRecordConfigSize> image{};
        if (recording::acceptRecordFile(cfg.card.SimulateFile, image) &&
            config::checkConfigRecord(image)) {
            ctx.borrow();
            // The record names the card that took the data; the data now come
            // from the simulated source, which must stay chosen. Its frequency
            // is the record's own.
            const int32_t simulateAD = cfg.card.SimulateAD;
            config::applyConfigRecord(image, cfg);
            cfg.card.SimulateAD = simulateAD;
        }
    }
    ctx.dropView();
}

// ---------------------------------------------------------------- command

void registerConfAD(WindowContext& ctx, CommandRegistry& reg) {
    auto form = std::make_shared<QPointer<TFormConfAD>>();
    reg.add("menuADConfig", [&ctx, form] {
        if (!*form) *form = new TFormConfAD(ctx, ctx.mainWindow());
        (*form)->prepare();
        (*form)->exec();
    });
}

}  // namespace movanta::configui
