/*
 * Builds and runs the graph options dialog. `build` lays out the widgets and wires them, and
 * `loadFields` fills them. `options` reads the stored print settings plus the custom size, `typed`
 * reads the widgets, and both pass through `normaliseGraphOptions`; OK hands `typed` to `store`.
 * `prepare` must run before each showing: it installs the owning window's hooks and reloads the
 * fields, and `pictureSize`, the printer-page toggle and Preview all read those hooks.
 * `followChoices` keeps the enabled and read-only states in step with the radio buttons.
 */
#include "display/ui/form_graph_type.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "base/numbers.h"
#include "config/ui/widgets.h"
#include "config/ui/window_context.h"

namespace movanta::display {

using configui::namedEdit;

TFormGraphType::TFormGraphType(configui::WindowContext& ctx, QWidget* parent)
    : TFormDialog(ctx, "GraphType", parent) {
    setWindowTitle(QStringLiteral("图形格式选项"));
    // `build` must come before `loadFields`, which writes into the widgets it creates. At this
    // point the hooks are still empty, so the size fields show the custom size.
    build();
    loadFields();
}

void TFormGraphType::build() {
    auto* top = new QVBoxLayout(this);
    // Radio buttons are exclusive only among siblings, so each group box makes its own set of
    // choices: picture kind here, size and colour below.
    auto* kind = new QGroupBox(this);
    kind->setObjectName(QStringLiteral("GroupBoxType"));
    auto* kl = new QHBoxLayout(kind);
    m_bitmap = configui::namedWidget<QRadioButton>(kind, "RadioButtonBitmap", QStringLiteral("当前位图(Bitmap)"));
    m_metafile = configui::namedWidget<QRadioButton>(kind, "RadioButtonMetafile", QStringLiteral("位元图(MetaFile)"));
    kl->addWidget(m_bitmap);
    kl->addWidget(m_metafile);
    top->addWidget(kind);

    auto* size = new QGroupBox(this);
    size->setObjectName(QStringLiteral("GroupBoxSize"));
    m_sizeGroup = size;
    auto* sl = new QGridLayout(size);
    m_screen = configui::namedWidget<QRadioButton>(size, "RadioButtonScreen", QStringLiteral("屏幕图形大小"));
    m_printerPage = configui::namedWidget<QRadioButton>(size, "RadioButtonPrinterPage", QStringLiteral("打印机纸张"));
    m_userSize = configui::namedWidget<QRadioButton>(size, "RadioButtonUserSize", QStringLiteral("自定义大小"));
    // The order screen, printer page, user size matches `sizeChoice` 0, 1 and 2 as read in `typed`
    // and `loadFields`.
    sl->addWidget(m_screen, 0, 0, 1, 2);
    sl->addWidget(m_printerPage, 1, 0, 1, 2);
    sl->addWidget(m_userSize, 2, 0, 1, 2);
    m_width = namedEdit(size, "EditWidth");
    m_height = namedEdit(size, "EditHeight");
    sl->addWidget(labelFor(m_width, QStringLiteral("宽(单位:点)")), 3, 0);
    sl->addWidget(m_width, 3, 1);
    sl->addWidget(labelFor(m_height, QStringLiteral("高(单位:点)")), 4, 0);
    sl->addWidget(m_height, 4, 1);
    top->addWidget(size);

    auto* colour = new QGroupBox(this);
    colour->setObjectName(QStringLiteral("GroupBoxColor"));
    m_colourGroup = colour;
    auto* cl = new QHBoxLayout(colour);
    m_colour = configui::namedWidget<QRadioButton>(colour, "RadioButtonColor", QStringLiteral("彩色"));
    m_mono = configui::namedWidget<QRadioButton>(colour, "RadioButtonMonochrome", QStringLiteral("单色"));
    cl->addWidget(m_colour);
    cl->addWidget(m_mono);
    top->addWidget(colour);

    auto* more = new QGridLayout;
    m_scaleNum = namedEdit(this, "EditScaleNum");
    m_lineWidth = namedEdit(this, "EditLineWidth");
    more->addWidget(labelFor(m_scaleNum, QStringLiteral("刻度线数")), 0, 0);
    more->addWidget(m_scaleNum, 0, 1);
    more->addWidget(labelFor(m_lineWidth, QStringLiteral("曲线宽度")), 1, 0);
    more->addWidget(m_lineWidth, 1, 1);
    m_bg = new QCheckBox(QStringLiteral("白色背景"), this);
    m_bg->setObjectName(QStringLiteral("CheckBoxBG"));
    m_includeInst = new QCheckBox(QStringLiteral("画瞬时标线"), this);
    m_includeInst->setObjectName(QStringLiteral("CheckBoxIncludeInst"));
    more->addWidget(m_bg, 2, 0, 1, 2);
    more->addWidget(m_includeInst, 3, 0, 1, 2);
    top->addLayout(more);

    auto* buttons = new QHBoxLayout;
    auto* preview = configui::namedWidget<QPushButton>(this, "ButtonPreview", QStringLiteral("预览(&P)"));
    auto* font = configui::namedWidget<QPushButton>(this, "ButtonWMFFont", QStringLiteral("设置位元图字体"));
    auto* ok = configui::namedWidget<QPushButton>(this, "ButtonOK", QStringLiteral("确定(&O)"));
    auto* cancel = configui::namedWidget<QPushButton>(this, "ButtonCancel", QStringLiteral("取消(&C)"));
    ok->setDefault(true);
    buttons->addWidget(preview);
    buttons->addWidget(font);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    top->addLayout(buttons);

    // Each toggle refreshes the enabled and read-only states. A switch fires twice (one button
    // off, one on), which does no harm because `followChoices` only reads the current checks.
    for (QRadioButton* r : {m_bitmap, m_metafile, m_screen, m_printerPage, m_userSize})
        connect(r, &QRadioButton::toggled, this, [this] { followChoices(); });
    // The width and height fields are filled only when the printer page becomes checked and the
    // owner gave a page-size hook; otherwise they keep their text.
    connect(m_printerPage, &QRadioButton::toggled, this, [this](bool on) {
        if (!on || !m_hooks.printerPageSize) return;
        const QSize s = m_hooks.printerPageSize();
        m_width->setText(QString::number(s.width()));
        m_height->setText(QString::number(s.height()));
    });
    connect(preview, &QPushButton::clicked, this, &TFormGraphType::ButtonPreviewClick);
    connect(font, &QPushButton::clicked, this, [this] {
        // The font is written into the configuration as soon as it is chosen, so Cancel does not
        // undo it.
        config::FontSpec& f = context().configuration().channels.colors.metaFont;
        if (auto chosen = configui::Prompts::current().chooseFont(this, "字体", f)) f = *chosen;
    });
    // Only OK stores the typed values; Cancel leaves the print settings as they were.
    connect(ok, &QPushButton::clicked, this, [this] {
        store(typed());
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

GraphOptions TFormGraphType::options() const {
    const config::PrintSettings& p = context().configuration().print;
    GraphOptions g;
    g.metafile = p.GraphMetaFile != 0;
    g.sizeChoice = p.SizeScreen;
    g.colour = p.IsColor != 0;
    g.scaleNum = p.WMFScaleNum;
    g.whiteBackground = p.IDBGWhite != 0;
    g.includeMarks = p.IDIncludeInst != 0;
    g.lineWidth = p.WMFLineWidth;
    // The size comes from `m_custom`, not the configuration. It starts at 100×100 and is kept only
    // for this program run.
    g.width = m_custom.width();
    g.height = m_custom.height();
    return normaliseGraphOptions(g);
}

void TFormGraphType::store(const GraphOptions& in) {
    // The input is normalised again, so callers may pass raw values.
    const GraphOptions g = normaliseGraphOptions(in);
    config::PrintSettings& p = context().configuration().print;
    p.GraphMetaFile = g.metafile ? 1 : 0;
    p.SizeScreen = g.sizeChoice;
    p.IsColor = g.colour ? 1 : 0;
    p.WMFScaleNum = g.scaleNum;
    p.IDBGWhite = g.whiteBackground ? 1 : 0;
    p.IDIncludeInst = g.includeMarks ? 1 : 0;
    p.WMFLineWidth = g.lineWidth;
    // The custom size is replaced only when the user-size choice is stored. Picking the screen
    // size and later going back to user size brings the earlier custom size back.
    if (g.sizeChoice == 2) m_custom = QSize(g.width, g.height);
}

GraphOptions TFormGraphType::typed() const {
    // Starting from `options` keeps the stored values of any field the form does not show.
    // Unreadable fields fall back to 8 divisions, width 1 and 100×100.
    GraphOptions g = options();
    g.metafile = m_metafile->isChecked();
    // If no size button is checked, the choice falls to 2, the user size.
    g.sizeChoice = m_screen->isChecked() ? 0 : m_printerPage->isChecked() ? 1 : 2;
    g.colour = m_colour->isChecked();
    g.scaleNum = base::intOr(configui::text(m_scaleNum), 8);
    g.lineWidth = base::intOr(configui::text(m_lineWidth), 1);
    g.whiteBackground = m_bg->isChecked();
    g.includeMarks = m_includeInst->isChecked();
    g.width = base::intOr(configui::text(m_width), 100);
    g.height = base::intOr(configui::text(m_height), 100);
    return normaliseGraphOptions(g);
}

QSize TFormGraphType::pictureSize(const GraphOptions& g) const {
    // Each side is raised to at least 10, so a 5×300 screen plot gives 10×300. Without the
    // matching hook, or for user size, the typed width and height are used.
    if (g.sizeChoice == 0 && m_hooks.screenSize.isValid()) return m_hooks.screenSize.expandedTo(QSize(10, 10));
    if (g.sizeChoice == 1 && m_hooks.printerPageSize) return m_hooks.printerPageSize().expandedTo(QSize(10, 10));
    return QSize(g.width, g.height);
}

void TFormGraphType::loadFields() {
    const GraphOptions g = options();
    m_bitmap->setChecked(!g.metafile);
    m_metafile->setChecked(g.metafile);
    m_screen->setChecked(g.sizeChoice == 0);
    m_printerPage->setChecked(g.sizeChoice == 1);
    m_userSize->setChecked(g.sizeChoice == 2);
    m_colour->setChecked(g.colour);
    m_mono->setChecked(!g.colour);
    m_scaleNum->setText(QString::number(g.scaleNum));
    m_lineWidth->setText(QString::number(g.lineWidth));
    m_bg->setChecked(g.whiteBackground);
    m_includeInst->setChecked(g.includeMarks);
    // The width and height fields show the size the choice resolves to. For the screen choice they
    // hold the plot's size, read-only.
    const QSize s = pictureSize(g);
    m_width->setText(QString::number(s.width()));
    m_height->setText(QString::number(s.height()));
    followChoices();
}

void TFormGraphType::followChoices() {
    // The bitmap is the screen's picture as it is: no size, colour or width.
    const bool meta = m_metafile->isChecked();
    m_sizeGroup->setEnabled(meta);
    m_colourGroup->setEnabled(meta);
    m_lineWidth->setEnabled(meta);
    const bool custom = m_userSize->isChecked();
    m_width->setReadOnly(!custom);
    m_height->setReadOnly(!custom);
}

void TFormGraphType::prepare(const QString& caption, Hooks hooks) {
    // The hooks are replaced before the fields are reloaded, so `pictureSize` uses this window's
    // screen and page sizes.
    m_hooks = std::move(hooks);
    setWindowTitle(caption);
    loadFields();
}

void TFormGraphType::ButtonPreviewClick() {
    // Preview runs only for the vector picture and only with a hook. It uses the typed values
    // without storing them.
    if (!m_metafile->isChecked() || !m_hooks.preview) return;
    m_hooks.preview(typed());
}

}  // namespace movanta::display
