/*
 * Runs the print output dialog: content, page and cover tabs, plus a preview button whose
 * right-click menu moves between preview pages. The working `PrintProp` `m_prop` is loaded from
 * the settings store under "PrintProp". It is copied into the configuration's print settings
 * whenever it changes (construction, `setProp`, `apply`) and written back by `storeSettings`,
 * which the destructor calls. `typed` reads the widgets over `m_prop` and normalises them against
 * the page size from the owner's hooks. `refreshFigures` feeds those typed values to
 * `printDialogFigures` for the labels, hints and preview page. `prepare` should run before each
 * showing to set the caption and visible parts and to clear `m_coverSkip`.
 */
#include "display/ui/form_print_prop.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <fstream>

#include "base/numbers.h"
#include "base/settings_store.h"
#include "config/ui/widgets.h"
#include "config/ui/window_context.h"
#include "display/ui/print_prompts.h"

namespace movanta::display {

using configui::namedEdit;
using configui::qs;

namespace {

// Two decimals for the fields in centimetres, e.g. 1.5 becomes "1.50".
std::string cm(double v) { return base::formatFixed(v, 2); }

/// The preview button: its right button opens the page menu.
class PreviewButton : public QPushButton {
public:
    using QPushButton::QPushButton;
    // Not owned by the button. While it is null, a right click does nothing.
    QMenu* menu = nullptr;

protected:
    void contextMenuEvent(QContextMenuEvent* e) override {
        if (menu) menu->popup(e->globalPos());
    }
};

}  // namespace

TFormPrintProp::TFormPrintProp(configui::WindowContext& ctx, QWidget* parent)
    : TFormDialog(ctx, "PageProp", parent) {
    // The dialog's name; its place is kept under the page dialog's name.
    setObjectName(QStringLiteral("FormPrintProp"));
    setWindowTitle(QStringLiteral("打印输出设置"));
    build();
    // The widgets exist before the values are loaded, and the configuration receives them before
    // the fields show them.
    m_prop = loadPrintProp(base::SettingsKey(ctx.store(), "PrintProp"));
    // Configuration files and records carry the print values in force.
    copyToConfiguration(m_prop, ctx.configuration().print);
    loadFields();
}

// Settings are saved on destruction whichever button closed the dialog, but only as last applied
// to `m_prop`.
TFormPrintProp::~TFormPrintProp() { storeSettings(); }

void TFormPrintProp::storeSettings() {
    base::SettingsKey k(context().store(), "PrintProp");
    savePrintProp(k, m_prop);
    // Saving the key alone is not enough; the store itself is flushed here.
    context().store().save();
}

void TFormPrintProp::build() {
    auto* top = new QVBoxLayout(this);
    m_printerName = configui::namedWidget<QLabel>(this, "LabelPrinterName");
    top->addWidget(m_printerName);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("PageControl1"));
    top->addWidget(m_tabs);

    // ------------------------------------------------ 内容属性
    auto* content = new QWidget(m_tabs);
    content->setObjectName(QStringLiteral("TabSheetContent"));
    auto* cl = new QVBoxLayout(content);
    auto* texts = new QFormLayout;
    m_header = namedEdit(content, "EditPageHeader");
    m_footer = namedEdit(content, "EditPageFooter");
    texts->addRow(labelFor(m_header, QStringLiteral("页眉文字")), m_header);
    texts->addRow(labelFor(m_footer, QStringLiteral("页脚文字")), m_footer);
    cl->addLayout(texts);
    auto* checks = new QHBoxLayout;
    m_includeDate = configui::namedWidget<QCheckBox>(content, "CheckBoxIncludeDate", QStringLiteral("包含打印日期"));
    m_includePageNo = configui::namedWidget<QCheckBox>(content, "CheckBoxIncludePageNo", QStringLiteral("包含页号"));
    checks->addWidget(m_includeDate);
    checks->addWidget(m_includePageNo);
    checks->addStretch();
    cl->addLayout(checks);

    // Kept as a member so `prepare` can hide the whole wave part for text and log prints.
    m_waveGroup = new QGroupBox(content);
    m_waveGroup->setObjectName(QStringLiteral("GroupBoxWave"));
    auto* wg = new QGridLayout(m_waveGroup);
    m_scaleNum = namedEdit(m_waveGroup, "EditScaleNum");
    m_lineWidth = namedEdit(m_waveGroup, "EditLineWidth");
    m_wavePage = namedEdit(m_waveGroup, "EditWavePage");
    m_waveColor = configui::namedWidget<QCheckBox>(m_waveGroup, "CheckBoxWaveColor", QStringLiteral("彩色图形"));
    m_graphInst = configui::namedWidget<QCheckBox>(m_waveGroup, "CheckBoxGraphInst", QStringLiteral("包含瞬时标线"));
    m_fixScale = configui::namedWidget<QCheckBox>(m_waveGroup, "CheckBoxFixScale", QStringLiteral("固定比例"));
    m_perPoint = namedEdit(m_waveGroup, "EditPerPoint");
    m_perTime = namedEdit(m_waveGroup, "EditPerTime");
    wg->addWidget(labelFor(m_scaleNum, QStringLiteral("波形刻度轴数")), 0, 0);
    wg->addWidget(m_scaleNum, 0, 1);
    wg->addWidget(labelFor(m_lineWidth, QStringLiteral("线宽")), 0, 2);
    wg->addWidget(m_lineWidth, 0, 3);
    wg->addWidget(m_waveColor, 1, 0, 1, 2);
    wg->addWidget(m_graphInst, 1, 2, 1, 2);
    wg->addWidget(m_fixScale, 2, 0, 1, 2);
    // The labels are kept as members so `showFixedScale` can swap which of them is visible.
    m_wavePageLabel = labelFor(m_wavePage, QStringLiteral("满页打印页数："), "LabelWavePage");
    wg->addWidget(m_wavePageLabel, 3, 0);
    wg->addWidget(m_wavePage, 3, 1);
    m_perPointLabel = labelFor(m_perPoint, QStringLiteral("每"), "LabelPerPoint");
    m_perPointTail = configui::namedWidget<QLabel>(m_waveGroup, "LabelPerPointUnit", QStringLiteral("cm波形代表:"));
    auto* perPoint = new QHBoxLayout;
    perPoint->addWidget(m_perPointLabel);
    perPoint->addWidget(m_perPoint);
    perPoint->addWidget(m_perPointTail);
    wg->addLayout(perPoint, 4, 0, 1, 2);
    m_perTimeLabel = labelFor(m_perTime, QStringLiteral("采样时间(ms):"), "LabelPerTime");
    wg->addWidget(m_perTimeLabel, 4, 2);
    wg->addWidget(m_perTime, 4, 3);
    m_pageWidth = configui::namedWidget<QLabel>(m_waveGroup, "LabelPageWidth");
    m_numSamp = configui::namedWidget<QLabel>(m_waveGroup, "LabelNumSamp");
    wg->addWidget(m_pageWidth, 5, 0, 1, 2);
    wg->addWidget(m_numSamp, 5, 2, 1, 2);
    m_actualPages = configui::namedWidget<QLabel>(m_waveGroup, "LabelActualPages");
    wg->addWidget(m_actualPages, 6, 0, 1, 4);
    cl->addWidget(m_waveGroup);
    cl->addStretch();
    m_tabs->addTab(content, QStringLiteral("内容属性"));

    // ------------------------------------------------ 页面设置
    auto* page = new QWidget(m_tabs);
    page->setObjectName(QStringLiteral("TabSheetPage"));
    auto* pl = new QGridLayout(page);
    m_spaceUp = namedEdit(page, "EditSpaceUp");
    m_spaceBottom = namedEdit(page, "EditSpaceBottom");
    m_spaceLeft = namedEdit(page, "EditSpaceLeft");
    m_spaceRight = namedEdit(page, "EditSpaceRight");
    m_lineSpace = namedEdit(page, "EditLineSpace");
    pl->addWidget(labelFor(m_spaceUp, QStringLiteral("页边距(cm):上")), 0, 0);
    pl->addWidget(m_spaceUp, 0, 1);
    pl->addWidget(labelFor(m_spaceBottom, QStringLiteral("下")), 0, 2);
    pl->addWidget(m_spaceBottom, 0, 3);
    pl->addWidget(labelFor(m_spaceLeft, QStringLiteral("左")), 1, 0, Qt::AlignRight);
    pl->addWidget(m_spaceLeft, 1, 1);
    pl->addWidget(labelFor(m_spaceRight, QStringLiteral("右")), 1, 2);
    pl->addWidget(m_spaceRight, 1, 3);
    pl->addWidget(labelFor(m_lineSpace, QStringLiteral("文字行间距(cm)")), 2, 0);
    pl->addWidget(m_lineSpace, 2, 1);
    auto* fonts = new QHBoxLayout;
    auto* printerFont = configui::namedWidget<QPushButton>(page, "ButtonPrinterFont", QStringLiteral("打印机字体"));
    auto* waveFont = configui::namedWidget<QPushButton>(page, "ButtonWaveFont", QStringLiteral("设置波形字体"));
    auto* printerProperty = configui::namedWidget<QPushButton>(page, "ButtonPrinterProperty", QStringLiteral("打印机设置"));
    fonts->addWidget(printerFont);
    fonts->addWidget(waveFont);
    fonts->addWidget(printerProperty);
    fonts->addStretch();
    pl->addLayout(fonts, 3, 0, 1, 4);
    pl->setRowStretch(4, 1);
    m_tabs->addTab(page, QStringLiteral("页面设置"));

    // ------------------------------------------------ 封面设置
    auto* cover = new QWidget(m_tabs);
    cover->setObjectName(QStringLiteral("TabSheetCover"));
    auto* vl = new QGridLayout(cover);
    m_autoCover = configui::namedWidget<QCheckBox>(cover, "CheckBoxAutoCover", QStringLiteral("自动打印封面页"));
    m_specialCover = configui::namedWidget<QCheckBox>(cover, "CheckBoxSpecialCover", QStringLiteral("专用封面"));
    vl->addWidget(m_autoCover, 0, 0, 1, 2);
    vl->addWidget(m_specialCover, 0, 2);
    m_textFile = namedEdit(cover, "EditTextFile", true);
    m_progFile = namedEdit(cover, "EditProgFile", true);
    m_dataFile = namedEdit(cover, "EditDataFile", true);
    auto* selText = configui::namedWidget<QPushButton>(cover, "ButtonSelectTextFile", QStringLiteral("文本封面"));
    auto* selProg = configui::namedWidget<QPushButton>(cover, "ButtonSelectProgram", QStringLiteral("封面打印程序"));
    auto* selData = configui::namedWidget<QPushButton>(cover, "ButtonSelectDataFile", QStringLiteral("封面数据文件"));
    m_textFile->setAccessibleName(selText->text());
    m_progFile->setAccessibleName(selProg->text());
    m_dataFile->setAccessibleName(selData->text());
    vl->addWidget(selText, 1, 0);
    vl->addWidget(m_textFile, 1, 1, 1, 2);
    vl->addWidget(selProg, 2, 0);
    vl->addWidget(m_progFile, 2, 1, 1, 2);
    vl->addWidget(selData, 3, 0);
    vl->addWidget(m_dataFile, 3, 1, 1, 2);
    auto* create = configui::namedWidget<QPushButton>(cover, "ButtonCreateTextFile", QStringLiteral("建立文本"));
    auto* special = configui::namedWidget<QPushButton>(cover, "ButtonSpecialPrint", QStringLiteral("专用封面打印"));
    auto* coverButtons = new QHBoxLayout;
    coverButtons->addWidget(create);
    coverButtons->addWidget(special);
    coverButtons->addStretch();
    vl->addLayout(coverButtons, 4, 0, 1, 3);
    vl->setRowStretch(5, 1);
    vl->setColumnStretch(1, 1);
    m_tabs->addTab(cover, QStringLiteral("封面设置"));

    // ------------------------------------------------ buttons
    auto* buttons = new QHBoxLayout;
    // A plain click previews the current page; a right click opens the page menu through `menu`.
    auto* preview = new PreviewButton(QStringLiteral("打印预览"), this);
    preview->setObjectName(QStringLiteral("ButtonPreview"));
    m_preview = preview;
    m_previewMenu = new QMenu(this);
    m_previewMenu->setObjectName(QStringLiteral("PopupMenuPreview"));
    preview->menu = m_previewMenu;
    for (auto [name, caption] : {std::pair{"menuPreviewPrevPage", "上一页"}, {"menuPreviewNextPage", "下一页"},
                                 {"menuPreviewFirstPage", "首页"}, {"menuPreviewLastPage", "末页"}}) {
        QAction* a = m_previewMenu->addAction(QString::fromUtf8(caption));
        a->setObjectName(QString::fromLatin1(name));
        // The action's object name is passed on, and `movePreview` chooses by comparing that
        // string, so the names here and there must match.
        connect(a, &QAction::triggered, this, [this, name] { movePreview(name); });
    }
    m_previewMenu->addSeparator();
    QAction* scale = m_previewMenu->addAction(QStringLiteral("按比例显示"));
    scale->setObjectName(QStringLiteral("menuPreviewScale"));
    scale->setCheckable(true);
    connect(scale, &QAction::triggered, this, [this](bool on) {
        // The flag goes straight into `m_prop`. `ButtonPreviewClick` then applies the typed
        // values, and since `typed` starts from `m_prop` the flag is kept.
        m_prop.WavePrintPreviewScale = on;
        ButtonPreviewClick();
    });
    auto* ok = configui::namedWidget<QPushButton>(this, "ButtonOK", QStringLiteral("确认"));
    auto* cancel = configui::namedWidget<QPushButton>(this, "ButtonCancel", QStringLiteral("取消"));
    ok->setDefault(true);
    buttons->addWidget(preview);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    top->addLayout(buttons);

    // Both buttons apply the values; only OK prints.
    connect(ok, &QPushButton::clicked, this, [this] {
        apply();
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, [this] {
        apply();
        reject();
    });
    connect(preview, &QPushButton::clicked, this, &TFormPrintProp::ButtonPreviewClick);
    connect(selText, &QPushButton::clicked, this, &TFormPrintProp::ButtonSelectTextFileClick);
    connect(selProg, &QPushButton::clicked, this, &TFormPrintProp::ButtonSelectProgramClick);
    connect(selData, &QPushButton::clicked, this, &TFormPrintProp::ButtonSelectDataFileClick);
    connect(create, &QPushButton::clicked, this, &TFormPrintProp::ButtonCreateTextFileClick);
    connect(special, &QPushButton::clicked, this, &TFormPrintProp::ButtonSpecialPrintClick);
    connect(printerProperty, &QPushButton::clicked, this, &TFormPrintProp::ButtonPrinterPropertyClick);
    // Both font buttons write the chosen font into the configuration at once, outside `m_prop`.
    auto font = [this](config::FontSpec& f) {
        if (auto chosen = configui::Prompts::current().chooseFont(this, "字体", f)) f = *chosen;
    };
    connect(printerFont, &QPushButton::clicked, this,
            [this, font] { font(context().configuration().channels.colors.printerFont); });
    connect(waveFont, &QPushButton::clicked, this,
            [this, font] { font(context().configuration().channels.colors.metaFont); });
    connect(m_fixScale, &QCheckBox::toggled, this, [this](bool on) {
        showFixedScale(on);
        refreshFigures();
    });
    // `textEdited` fires for the user's typing only, not for `setText`, so `loadFields` does not
    // set off a refresh. The line-spacing field is not among these.
    for (QLineEdit* e : {m_spaceUp, m_spaceBottom, m_spaceLeft, m_spaceRight, m_perPoint, m_perTime, m_wavePage})
        connect(e, &QLineEdit::textEdited, this, &TFormPrintProp::refreshFigures);
}

void TFormPrintProp::showFixedScale(bool on) {
    // Fixed scale shows the per-centimetre, sample time and frame figures and hides the full-page
    // count; without it the reverse is shown.
    m_wavePageLabel->setVisible(!on);
    m_wavePage->setVisible(!on);
    for (QWidget* w : std::initializer_list<QWidget*>{m_perPointLabel, m_perPoint, m_perPointTail, m_perTimeLabel,
                                                      m_perTime, m_pageWidth, m_numSamp})
        w->setVisible(on);
}

void TFormPrintProp::setProp(const PrintProp& p) {
    // Copies into the configuration and the fields but does not refresh the figures or save the
    // store.
    m_prop = p;
    copyToConfiguration(m_prop, context().configuration().print);
    loadFields();
}

void TFormPrintProp::loadFields() {
    // Fields are filled from `m_prop`, never from the configuration.
    const PrintProp& p = m_prop;
    m_header->setText(qs(p.PageHeader));
    m_footer->setText(qs(p.PageFooter));
    m_includeDate->setChecked(p.IDIncludeDate);
    m_includePageNo->setChecked(p.IDIncludePageNo);
    m_scaleNum->setText(QString::number(p.PrintScaleNum));
    m_lineWidth->setText(QString::number(p.LineWidth));
    m_spaceUp->setText(qs(cm(p.PageSpaceUpCM)));
    m_spaceBottom->setText(qs(cm(p.PageSpaceBottomCM)));
    m_spaceLeft->setText(qs(cm(p.PageSpaceLeftCM)));
    m_spaceRight->setText(qs(cm(p.PageSpaceRightCM)));
    m_lineSpace->setText(qs(cm(p.LineSpaceCM)));
    m_wavePage->setText(QString::number(p.WavePage));
    m_waveColor->setChecked(p.IDWaveColor);
    m_graphInst->setChecked(p.IDGraphInst);
    m_fixScale->setChecked(p.IDFixedScale);
    showFixedScale(p.IDFixedScale);
    // Fifteen significant digits, so the scale values read back as typed instead of being rounded
    // like the margins.
    m_perPoint->setText(qs(base::formatGeneral(p.PerPointCM, 15)));
    m_perTime->setText(qs(base::formatGeneral(p.PerSampTime, 15)));
    m_autoCover->setChecked(p.IDAutoCover);
    m_specialCover->setChecked(p.IDSpecialCover);
    m_textFile->setText(qs(p.CoverPageTextFile));
    m_progFile->setText(qs(p.CoverPageProgFile));
    m_dataFile->setText(qs(p.CoverPageDataFile));
    // The scale action is found by its object name; without it the check is simply not shown.
    if (auto* a = m_previewMenu->findChild<QAction*>(QStringLiteral("menuPreviewScale")))
        a->setChecked(p.WavePrintPreviewScale);
}

PrintProp TFormPrintProp::typed() const {
    // Starting from `m_prop` keeps values with no field, such as the preview-scale flag.
    // Unreadable counts fall back to 8, 1 and 1, and the scale values to 1.0.
    PrintProp p = m_prop;
    auto t = [](const QLineEdit* e) { return configui::text(e); };
    p.PageHeader = t(m_header);
    p.PageFooter = t(m_footer);
    p.IDIncludeDate = m_includeDate->isChecked();
    p.IDIncludePageNo = m_includePageNo->isChecked();
    p.PrintScaleNum = base::intOr(t(m_scaleNum), 8);
    p.LineWidth = base::intOr(t(m_lineWidth), 1);
    // A margin that is not a number stays as it was.
    p.PageSpaceUpCM = base::doubleOr(t(m_spaceUp), p.PageSpaceUpCM);
    p.PageSpaceBottomCM = base::doubleOr(t(m_spaceBottom), p.PageSpaceBottomCM);
    p.PageSpaceLeftCM = base::doubleOr(t(m_spaceLeft), p.PageSpaceLeftCM);
    p.PageSpaceRightCM = base::doubleOr(t(m_spaceRight), p.PageSpaceRightCM);
    p.LineSpaceCM = base::doubleOr(t(m_lineSpace), p.LineSpaceCM);
    p.WavePage = base::intOr(t(m_wavePage), 1);
    p.IDWaveColor = m_waveColor->isChecked();
    p.IDGraphInst = m_graphInst->isChecked();
    p.IDFixedScale = m_fixScale->isChecked();
    p.PerPointCM = base::doubleOr(t(m_perPoint), 1.0);
    p.PerSampTime = base::doubleOr(t(m_perTime), 1.0);
    p.IDAutoCover = m_autoCover->isChecked();
    p.IDSpecialCover = m_specialCover->isChecked();
    p.CoverPageTextFile = t(m_textFile);
    p.CoverPageProgFile = t(m_progFile);
    p.CoverPageDataFile = t(m_dataFile);
    // The page the margins may not pass.
    if (m_hooks.figures) {
        const PrintDialogInput in = m_hooks.figures();
        // The page is measured in centimetres: for example, 3508 px at 118.1 px/cm gives about
        // 29.7. A rate of zero or less counts as 1 to avoid dividing by zero. Without a hook, a
        // 29.7 × 21.0 cm page is assumed.
        const double ppcm = in.pixelsPerCm > 0 ? in.pixelsPerCm : 1.0;
        p = normalisePrintProp(p, in.pageWidth / ppcm, in.pageHeight / ppcm);
    } else {
        p = normalisePrintProp(p, 29.7, 21.0);
    }
    return p;
}

void TFormPrintProp::apply() {
    // The order matters. The typed values become `m_prop` and go to the configuration, the fields
    // are reloaded so they show the normalised values, and only then are the figures recomputed.
    m_prop = typed();
    copyToConfiguration(m_prop, context().configuration().print);
    loadFields();
    refreshFigures();
}

void TFormPrintProp::refreshFigures() {
    // Uses the values as typed, not yet applied. Without a figures hook, a default input is used.
    PrintDialogInput in = m_hooks.figures ? m_hooks.figures() : PrintDialogInput{};
    in.prop = typed();
    in.previewPage = m_previewPage;
    m_figures = printDialogFigures(in);
    // The preview page is carried into each computation, and the result's page replaces it.
    m_previewPage = m_figures.previewPage;
    m_pageWidth->setText(qs(m_figures.pageWidthLabel));
    m_perTimeLabel->setToolTip(qs(m_figures.rateHint));
    m_perTime->setToolTip(qs(m_figures.samplesHint));
    m_numSamp->setText(qs(m_figures.framesLabel));
    m_actualPages->setText(qs(m_figures.pagesLabel));
    m_preview->setToolTip(qs(m_figures.previewHint));
    showPrinterName();
}

void TFormPrintProp::showPrinterName() {
    const QString name = m_hooks.printerName ? m_hooks.printerName() : QString();
    // An empty or missing name shows the default-printer text.
    m_printerName->setText(QStringLiteral("打印机名称：") + (name.isEmpty() ? QStringLiteral("缺省打印机") : name));
}

void TFormPrintProp::prepare(int viewKind) {
    m_viewKind = viewKind;
    const char* captions[] = {"打印页属性--波形曲线", "打印页属性--波形文字", "打印页属性--运行日志"};
    // Out-of-range kinds take the nearest caption: below 0 the wave caption, above 2 the log
    // caption. Only kind 0 shows the wave settings and the preview button.
    setWindowTitle(QString::fromUtf8(captions[std::clamp(viewKind, 0, 2)]));
    m_waveGroup->setVisible(viewKind == 0);
    m_preview->setVisible(viewKind == 0);
    // `m_coverSkip` stays set after a cover program started and is cleared only here.
    m_coverSkip = false;  // cleared whenever the dialog opens
    loadFields();
    refreshFigures();
}

void TFormPrintProp::ButtonPreviewClick() {
    // Preview applies first, so the edited values reach `m_prop` and the configuration even if the
    // dialog is later cancelled.
    apply();
    if (m_hooks.preview) m_hooks.preview(m_previewPage);
}

void TFormPrintProp::movePreview(const char* itemName) {
    const std::string n = itemName;
    // The page stays within 0..pageCount−1 from the last refresh. With 3 pages, "next" on page 2
    // stays on 2, and "previous" on page 0 stays on 0. A page count of 0 gives last = 0.
    const int last = std::max(0, m_figures.pageCount - 1);
    if (n == "menuPreviewPrevPage") m_previewPage = std::max(0, m_previewPage - 1);
    else if (n == "menuPreviewNextPage") m_previewPage = std::min(last, m_previewPage + 1);
    else if (n == "menuPreviewFirstPage") m_previewPage = 0;
    else if (n == "menuPreviewLastPage") m_previewPage = last;
    ButtonPreviewClick();
}

void TFormPrintProp::ButtonSelectTextFileClick() {
    // The filter lists description and pattern in pairs separated by '|'. The current field text
    // is the starting file, and a cancelled prompt leaves the field as it was.
    if (auto f = configui::Prompts::current().openFile(this, "选定封面文本文件名",
                                                       "封面文本文件 (*.txt)|*.txt|所有文件 (*.*)|*.*",
                                                       configui::text(m_textFile)))
        m_textFile->setText(qs(*f));
}

void TFormPrintProp::ButtonSelectProgramClick() {
    if (auto f = configui::Prompts::current().openFile(this, "选定封面打印程序名", "封面打印程序(*.exe)|*.exe|所有文件 (*.*)|*",
                                                       configui::text(m_progFile)))
        m_progFile->setText(qs(*f));
}

void TFormPrintProp::ButtonSelectDataFileClick() {
    if (auto f = configui::Prompts::current().openFile(
            this, "选定封面打印程序用数据文件名",
            "文本文件 (*.txt)|*.txt|Word文件 (*.doc)|*.doc|所有文件 (*.*)|*.*", configui::text(m_dataFile)))
        m_dataFile->setText(qs(*f));
}

void TFormPrintProp::ButtonCreateTextFileClick() {
    // The cover text in the desktop's editor, which this window does not
    // wait for; a cover not yet named is named and made first.
    std::string file = configui::text(m_textFile);
    if (file.empty()) {
        auto f = configui::Prompts::current().saveFile(this, "选定封面文本文件名",
                                                       "封面文本文件 (*.txt)|*.txt|所有文件 (*.*)|*.*", "TXT", "");
        // A cancelled save prompt does nothing.
        if (!f) return;
        file = *f;
        // Opening in append mode creates a missing file without truncating an existing one. The
        // temporary stream closes at the end of the statement, before the editor opens the file.
        if (!QFileInfo::exists(qs(file))) std::ofstream(file, std::ios::app);
        m_textFile->setText(qs(file));
    }
    PrintPrompts::current().openTextEditor(qs(file));
}

void TFormPrintProp::ButtonSpecialPrintClick() {
    const QString program = m_progFile->text();
    // With no program named, nothing starts. The data file is passed as the only argument, and
    // only when one is given.
    if (program.isEmpty()) return;
    QStringList args;
    if (!m_dataFile->text().isEmpty()) args << m_dataFile->text();
    // The program and its data file as they are, never through a shell.
    if (PrintPrompts::current().startDetached(program, args)) m_coverSkip = true;
}

void TFormPrintProp::ButtonPrinterPropertyClick() {
    if (m_hooks.printerSetup) m_hooks.printerSetup();
    // The printer setup may change the page and the printer, so the figures and the printer name
    // are recomputed afterwards.
    refreshFigures();
}

}  // namespace movanta::display
