#include "config/ui/form_fbuff.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

#include "base/numbers.h"
#include "base/ole_date.h"
#include "config/dialog_rules.h"
#include "config/ui/command_registry.h"
#include "config/ui/widgets.h"
#include "config/ui/window_context.h"

namespace movanta::configui {

namespace {

constexpr const char* kDatFilter = "AD记录文件 (*.dat)|*.dat|所有文件 (*.*)|*.*";

QPushButton* namedButton(QWidget* parent, const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

QCheckBox* namedCheck(QWidget* parent, const char* name, const QString& caption) {
    auto* c = new QCheckBox(caption, parent);
    c->setObjectName(QString::fromLatin1(name));
    return c;
}

}  // namespace

TFormFBuff::TFormFBuff(WindowContext& ctx, QWidget* parent) : TFormDialog(ctx, "FBuff", parent) {
    setWindowTitle(QStringLiteral("录波器缓冲区设置"));
    buildLayout();
    guardOk(m_ok, true, true);
}

void TFormFBuff::buildLayout() {
    m_numChn = namedEdit(this, "EditNumChn", true);
    m_numSamp = namedEdit(this, "EditNumSamp", true);
    m_chnFrq = namedEdit(this, "EditChnFrq", true);
    m_maxBlock = namedEdit(this, "EditMaxBlock");
    m_faultBlocks = namedEdit(this, "EditFaultBlockNum");
    m_compressBlocks = namedEdit(this, "EditCompressFaultBlockNum");
    m_compressRatio = namedEdit(this, "EditCompressRatio");
    m_compressType = new QComboBox(this);
    m_compressType->setObjectName(QStringLiteral("ComboBoxCompressType"));
    for (const char* t : {"区间交流有效值", "区间中点值", "区间平均值", "区间最大值", "区间最小值"})
        m_compressType->addItem(QString::fromUtf8(t));
    m_fileNum = namedEdit(this, "EditFileNum");
    m_endBlock = namedEdit(this, "EditEndBlock");
    m_endBlock->setToolTip(QString::fromUtf8(config::kEndBlockFieldHint));
    m_dispFrq = namedEdit(this, "EditMovantaDispFrq");
    m_startNum = namedEdit(this, "EditStartNum");
    m_autoStart = namedCheck(this, "CheckBoxAutoStart", QStringLiteral("启动自动录波"));
    m_autoRestore = namedCheck(this, "CheckBoxAutoRestoreCfg", QStringLiteral("退出自动恢复原配置"));
    m_autoPrint = namedCheck(this, "CheckBoxAutoPrint", QStringLiteral("故障自动打印波形"));

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    auto row = [&](int r, int column, QWidget* field, const QString& caption, const char* labelName = nullptr) {
        QLabel* l = labelFor(field, caption, labelName);
        grid->addWidget(l, r, column * 3);
        grid->addWidget(field, r, column * 3 + 1);
        return l;
    };
    row(0, 0, m_numChn, QStringLiteral("采样通道数"));
    row(0, 1, m_numSamp, QStringLiteral("每通道采样数(每块)"));
    row(1, 0, m_chnFrq, QStringLiteral("每通道采样频率(Hz)"));
    row(1, 1, m_maxBlock, QStringLiteral("内存缓冲区块数"));
    row(2, 0, m_faultBlocks, QStringLiteral("故障记录块数"));
    row(2, 1, m_compressBlocks, QStringLiteral("压缩记录块数"));
    row(3, 0, m_compressRatio, QStringLiteral("压缩记录的压缩比例"));
    row(3, 1, m_compressType, QStringLiteral("压缩方式"));
    row(4, 0, m_fileNum, QStringLiteral("保留的最大文件数"));
    m_endBlockLabel = row(4, 1, m_endBlock, QStringLiteral("处理块数上限"), "LabelEndBlock");
    // The refresh field takes the block limit's place for a one-block ring.
    m_dispFrqLabel = labelFor(m_dispFrq, QStringLiteral("显示刷新时间(ms)"), "LabelMovantaDispFrq");
    grid->addWidget(m_dispFrqLabel, 5, 3);
    grid->addWidget(m_dispFrq, 5, 4);
    row(5, 0, m_startNum, QStringLiteral("启动次数统计"));
    grid->setColumnMinimumWidth(2, 16);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(4, 1);
    auto* checks = new QHBoxLayout;
    checks->addWidget(m_autoStart);
    checks->addWidget(m_autoRestore);
    checks->addWidget(m_autoPrint);
    checks->addStretch(1);

    // Continuous saving and its backup.
    auto* group = new QGroupBox(this);
    group->setObjectName(QStringLiteral("GroupBoxContinuousSave"));
    m_continuous = namedCheck(group, "CheckBoxContinuousSave", QStringLiteral("连续记录到文件"));
    m_file = namedEdit(group, "EditFileName");
    m_file->setAccessibleName(QStringLiteral("连续记录文件名"));
    m_open = namedButton(group, "ButtonOpen", QStringLiteral("选新文件名"));
    m_curTime = namedButton(group, "ButtonCurTime", QStringLiteral("以当前时间"));
    m_safeSave = namedCheck(group, "CheckBoxSafeSave", QStringLiteral("定时备份时间(分)"));
    m_safeTime = namedEdit(group, "EditSafeSaveTime");
    m_safeTime->setAccessibleName(QStringLiteral("定时备份时间(分)"));
    m_safeTime->setMaximumWidth(60);
    m_bakFile = namedEdit(group, "EditSafeSaveFileName");
    m_safeLabel = new QLabel(QStringLiteral("备份文件名"), group);
    m_safeLabel->setObjectName(QStringLiteral("LabelSafeSave"));
    m_safeLabel->setBuddy(m_bakFile);
    m_newBak = namedButton(group, "ButtonNewBakFile", QStringLiteral("选新文件名"));
    m_defaultBak = namedButton(group, "ButtonDefaultBAKFile", QStringLiteral("使用缺省名称"));
    auto* g = new QGridLayout(group);
    g->addWidget(m_continuous, 0, 0);
    g->addWidget(m_file, 0, 1);
    g->addWidget(m_open, 0, 2);
    g->addWidget(m_curTime, 0, 3);
    auto* safeRow = new QHBoxLayout;
    safeRow->addWidget(m_safeSave);
    safeRow->addWidget(m_safeTime);
    safeRow->addStretch(1);
    g->addLayout(safeRow, 1, 0, 1, 4);
    g->addWidget(m_safeLabel, 2, 0);
    g->addWidget(m_bakFile, 2, 1);
    g->addWidget(m_newBak, 2, 2);
    g->addWidget(m_defaultBak, 2, 3);
    g->setColumnStretch(1, 1);
    for (QWidget* w : {static_cast<QWidget*>(m_file), static_cast<QWidget*>(m_bakFile),
                       static_cast<QWidget*>(m_safeLabel)})
        w->installEventFilter(this);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("StatusBar1"));
    m_status->setFrameShape(QFrame::Panel);
    m_status->setFrameShadow(QFrame::Sunken);
    m_status->setMinimumWidth(520);

    m_ok = namedButton(this, "ButtonOK", QStringLiteral("确定"));
    m_ok->setDefault(true);
    auto* cancel = namedButton(this, "ButtonCancel", QStringLiteral("取消"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);

    auto* top = new QVBoxLayout(this);
    top->addLayout(grid);
    top->addLayout(checks);
    top->addWidget(group);
    top->addWidget(m_status);
    top->addLayout(buttons);

    for (QLineEdit* e : {m_maxBlock, m_faultBlocks, m_compressBlocks, m_compressRatio, m_endBlock})
        connect(e, &QLineEdit::textChanged, this, &TFormFBuff::fieldsEdited);
    connect(m_startNum, &QLineEdit::editingFinished, this, &TFormFBuff::startNumLeft);
    connect(m_continuous, &QCheckBox::toggled, this, &TFormFBuff::continuousToggled);
    connect(m_safeSave, &QCheckBox::toggled, this, &TFormFBuff::updateBackupControls);
    connect(m_open, &QPushButton::clicked, this, &TFormFBuff::chooseFile);
    connect(m_newBak, &QPushButton::clicked, this, &TFormFBuff::chooseBackupFile);
    connect(m_defaultBak, &QPushButton::clicked, this, &TFormFBuff::defaultBackupName);
    connect(m_curTime, &QPushButton::clicked, this,
            [this] { m_file->setText(qs(config::currentTimeFileName(base::oleNow()))); });
    connect(m_ok, &QPushButton::clicked, this, &TFormFBuff::okClicked);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormFBuff::prepare() {
    const config::Configuration& cfg = context().configuration();
    const config::RecorderSettings& r = cfg.recorder;
    m_filling = true;
    m_numChn->setText(QString::number(cfg.card.NumChn));
    m_numSamp->setText(QString::number(cfg.card.NumSamp));
    m_chnFrq->setText(qs(base::formatGeneral(cfg.card.ChnFrq, 7)));
    m_maxBlock->setText(QString::number(r.MaxBlock));
    m_faultBlocks->setText(QString::number(r.FaultBlockNum));
    m_compressBlocks->setText(QString::number(r.CompressFaultBlockNum));
    m_compressRatio->setText(QString::number(cfg.channels.CompressRatio));
    m_compressType->setCurrentIndex(cfg.channels.CompressType >= 0 && cfg.channels.CompressType <= 4
                                        ? cfg.channels.CompressType
                                        : 0);
    m_fileNum->setText(QString::number(r.FileNum));
    m_endBlock->setText(QString::number(r.EndBlock));
    m_dispFrq->setText(QString::number(r.MovantaDispFrq));
    m_startNum->setText(QString::number(r.StartNum));
    m_autoStart->setChecked(r.AutoStart != 0);
    m_autoRestore->setChecked(r.AutoRestoreCfg != 0);
    m_autoPrint->setChecked(r.AutoPrint != 0);
    m_file->setText(qs(r.ContinuousSaveFile));
    m_bakFile->setText(qs(r.SafeSaveFileName));
    m_safeTime->setText(QString::number(r.SafeSaveTime));
    m_continuous->setChecked(r.idContinuousSave != 0);
    m_safeSave->setChecked(r.idContinuousSave != 0 && r.idSafeSave != 0);
    updateBackupControls();
    m_endBlockLabel->setToolTip(qs(config::endBlockLabelHint(cfg)));
    const bool oneBlock = r.MaxBlock == 1;
    m_dispFrq->setVisible(oneBlock);
    m_dispFrqLabel->setVisible(oneBlock);
    m_endBlock->setVisible(!oneBlock);
    m_endBlockLabel->setVisible(!oneBlock);
    m_status->setText(qs(r.idContinuousSave ? config::continuousStatusText(cfg, text(m_endBlock))
                                            : config::recorderSummary(cfg)));
    m_filling = false;
}

QString TFormFBuff::statusText() const { return m_status->text(); }

void TFormFBuff::fieldsEdited() {
    if (m_filling) return;
    const config::Configuration& cfg = context().configuration();
    const config::RecorderLiveTexts t = config::recorderLiveTexts(
        cfg, {text(m_maxBlock), text(m_faultBlocks), text(m_compressBlocks), text(m_compressRatio), text(m_endBlock)});
    m_status->setText(qs(m_continuous->isChecked() ? config::continuousStatusText(cfg, text(m_endBlock)) : t.status));
    m_faultBlocks->setToolTip(qs(t.faultHint));
    m_compressBlocks->setToolTip(qs(t.compressHint));
    m_endBlockLabel->setToolTip(qs(t.endBlockHint));
    m_dispFrq->setVisible(t.showDisplayRefresh);
    m_dispFrqLabel->setVisible(t.showDisplayRefresh);
    m_endBlock->setVisible(!t.showDisplayRefresh);
    m_endBlockLabel->setVisible(!t.showDisplayRefresh);
}

void TFormFBuff::continuousToggled(bool on) {
    if (on && !m_filling) {
        const config::ContinuousBlockFields f = config::continuousBlockFields(text(m_maxBlock), text(m_endBlock));
        m_maxBlock->setText(qs(f.maxBlock));
        m_endBlock->setText(qs(f.endBlock));
    }
    if (!on) m_safeSave->setChecked(false);
    updateBackupControls();
    fieldsEdited();
}

void TFormFBuff::updateBackupControls() {
    const bool on = m_continuous->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(m_safeSave), static_cast<QWidget*>(m_safeTime),
                       static_cast<QWidget*>(m_safeLabel), static_cast<QWidget*>(m_bakFile),
                       static_cast<QWidget*>(m_newBak), static_cast<QWidget*>(m_defaultBak)})
        w->setEnabled(on);
}

bool TFormFBuff::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == m_file) chooseFile();
        else if (watched == m_bakFile && m_bakFile->isEnabled()) chooseBackupFile();
        else if (watched == m_safeLabel && m_safeLabel->isEnabled()) defaultBackupName();
        else return TFormDialog::eventFilter(watched, event);
        return true;
    }
    return TFormDialog::eventFilter(watched, event);
}

void TFormFBuff::chooseFile() {
    if (auto f = Prompts::current().saveFile(this, "选定连续记录AD数据文件名", kDatFilter, "DAT", text(m_file)))
        m_file->setText(qs(*f));
}

void TFormFBuff::chooseBackupFile() {
    if (auto f = Prompts::current().saveFile(this, "选定连续记录时备份AD数据文件名", kDatFilter, "DAT",
                                             text(m_bakFile)))
        m_bakFile->setText(qs(*f));
}

void TFormFBuff::defaultBackupName() { m_bakFile->setText(qs(config::defaultBackupFileName(text(m_file)))); }

void TFormFBuff::startNumLeft() {
    const auto n = base::parseInt(text(m_startNum));
    config::Configuration& cfg = context().configuration();
    if (!n || *n == cfg.recorder.StartNum) return;
    cfg.recorder.StartNum = *n;
    context().store().key("Movanta").writeInt("StartNum", *n);
    context().store().save();
}

void TFormFBuff::okClicked() {
    if (!okAllowed()) return;
    WindowContext& ctx = context();
    config::Configuration& cfg = ctx.configuration();
    config::RecorderDialogInput in;
    in.compressType = m_compressType->currentIndex();
    in.compressRatio = text(m_compressRatio);
    in.maxBlock = text(m_maxBlock);
    in.faultBlockNum = text(m_faultBlocks);
    in.compressFaultBlockNum = text(m_compressBlocks);
    in.fileNum = text(m_fileNum);
    in.endBlock = text(m_endBlock);
    in.dispFrq = text(m_dispFrq);
    in.autoStart = m_autoStart->isChecked();
    in.autoRestoreCfg = m_autoRestore->isChecked();
    in.autoPrint = m_autoPrint->isChecked();
    const bool maxBlockChanged = config::confirmRecorderDialog(cfg, in);
    const config::ContinuousDialogResult c = config::confirmContinuousSave(
        cfg, {m_continuous->isChecked(), m_safeSave->isChecked(), text(m_safeTime), text(m_file), text(m_bakFile)});
    m_safeTime->setText(qs(c.minutesText));
    if (c.switchedOff) m_continuous->setChecked(false);
    if (c.ask) showMessage(c.message, c.caption);
    accept();
    ctx.saveSettings();
    if (maxBlockChanged) ctx.dropView();
}

// ---------------------------------------------------------------- command

void registerFBuff(WindowContext& ctx, CommandRegistry& reg) {
    auto form = std::make_shared<QPointer<TFormFBuff>>();
    reg.add("menuMovantaConfig", [&ctx, form] {
        // The run uses the values it started with; they change between runs.
        if (ctx.runActive()) return;
        if (!*form) *form = new TFormFBuff(ctx, ctx.mainWindow());
        (*form)->prepare();
        (*form)->exec();
    });
}

}  // namespace movanta::configui
