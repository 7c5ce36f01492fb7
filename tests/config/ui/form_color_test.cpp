// The colour scheme dialog: typed colours and counts, the colour and font
// choosers, defaults, OK and Cancel, and its place.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "config/ui/command_registry.h"
#include "config/ui/form_color.h"
#include "dialog_input.h"
#include "window_test_support.h"

using namespace movanta;
using namespace movanta::testing;
using configui::TFormColor;

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

/// Scripted prompts that also answer the colour and font choosers.
class ChooserPrompts : public movanta::testing::ScriptedPrompts {
public:
    std::optional<uint32_t> chooseColor(QWidget*, const std::string& title, uint32_t color) override {
        titles.push_back(title);
        offered.push_back(color);
        if (colors.empty()) return std::nullopt;
        const auto c = colors.front();
        colors.pop_front();
        return c;
    }
    std::optional<config::FontSpec> chooseFont(QWidget*, const std::string& title,
                                               const config::FontSpec&) override {
        titles.push_back(title);
        if (fonts.empty()) return std::nullopt;
        const auto f = fonts.front();
        fonts.pop_front();
        return f;
    }
    std::deque<std::optional<uint32_t>> colors;
    std::deque<std::optional<config::FontSpec>> fonts;
    std::vector<uint32_t> offered;
};

}  // namespace

class FormColorTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QApplication::setFont(QFont(u("WenQuanYi Micro Hei"), 9)); }
    void showsTheSchemeInUse();
    void typedColoursAndCountsAreStoredOnOk_data();
    void typedColoursAndCountsAreStoredOnOk();
    void cancelChangesNothing();
    void sampleLabelsOpenTheColourChooser();
    void defaultsRestoreTheEntriesInUse();
    void fontsAreEditedDirectly();
    void borrowedConfigurationIsNotWritten();
    void placeAndColumnWidthsSurviveAReopen();
    void menuCommandOpensTheDialog();
};

void FormColorTest::showsTheSchemeInUse() {
    TestWindowContext ctx;
    ctx.cfg.channels.Analog_Num = 14;
    ctx.cfg.channels.SW_Num = 3;
    ctx.cfg.channels.colors.ColorNum = 20;
    TFormColor d(ctx);
    d.load();
    d.show();
    QCOMPARE(d.windowTitle(), u("系统配色方案"));
    QCOMPARE(child<QLineEdit>(d, "EditColorNum")->text(), u("20"));
    QCOMPARE(child<QLabel>(d, "LabelNote")->text(), u("注:每曲线1色需18种方案"));
    auto* grid = child<QTableWidget>(d, "GridColor");
    QCOMPARE(grid->rowCount(), 20);
    QStringList headers;
    for (int c = 0; c < grid->columnCount(); ++c) headers << grid->horizontalHeaderItem(c)->text();
    QCOMPARE(headers, (QStringList{u("颜色序号"), u("用途"), u("黑底颜色值(Hex)"), u("白底颜色值(Hex)")}));
    QCOMPARE(grid->item(0, 1)->text(), u("刻度线颜色"));
    QCOMPARE(grid->item(2, 1)->text(), u("红标线颜色"));
    // 16 trace colours: trace entry 4 draws analog channels 0 and 16 and switch channel 0.
    QCOMPARE(grid->item(4, 1)->text(), u("0号曲线: 0,*0"));
    QCOMPARE(grid->item(7, 0)->text(), u("7"));
    QCOMPARE(grid->item(0, 2)->text(), u("00008000"));  // the default axis colour, black background
    QCOMPARE(grid->item(4, 3)->text(), u("00FF0000"));  // first trace, white background
    QVERIFY(!(grid->item(0, 1)->flags() & Qt::ItemIsEditable));
    QCOMPARE(child<QLabel>(d, "LabelColorNum")->buddy(), child<QLineEdit>(d, "EditColorNum"));
    keepShot(d, u("FormColor"));
    d.reject();
}

void FormColorTest::typedColoursAndCountsAreStoredOnOk_data() {
    QTest::addColumn<QString>("count");     // typed into EditColorNum
    QTest::addColumn<int>("colorNum");      // ColorNum after OK
    QTest::addColumn<QString>("black5");    // typed into entry 5, black background
    QTest::addColumn<uint>("stored");       // what entry 5 holds after OK
    QTest::newRow("hex digits") << u("24") << 24 << u("123abc") << 0x123ABCu;
    QTest::newRow("0x prefix") << u("16") << 16 << u("0x00FF00") << 0x00FF00u;
    QTest::newRow("too few") << u("10") << 16 << u("FF") << 0xFFu;
    QTest::newRow("too many") << u("99") << 72 << u("00000001") << 1u;
    QTest::newRow("not a number") << u("zz") << 16 << u("xyz") << 0x008000u;
}

void FormColorTest::typedColoursAndCountsAreStoredOnOk() {
    QFETCH(QString, count);
    QFETCH(int, colorNum);
    QFETCH(QString, black5);
    QFETCH(uint, stored);
    TestWindowContext ctx;
    TFormColor d(ctx);
    d.load();
    d.show();
    QVERIFY(QTest::qWaitForWindowActive(&d));
    auto* edit = child<QLineEdit>(d, "EditColorNum");
    typeAndLeave(edit, count);
    QCOMPARE(edit->text(), QString::number(colorNum));  // clamped on leaving
    auto* grid = child<QTableWidget>(d, "GridColor");
    QCOMPARE(grid->rowCount(), colorNum);
    typeIntoCell(grid, 5, 2, black5);
    QCOMPARE(grid->item(5, 2)->text(), QString::fromStdString(config::colorHexText(stored)));
    typeIntoCell(grid, colorNum - 1, 3, u("ABCDEF"));
    QCOMPARE(ctx.saves, 0);
    click(d, "ButtonOK");
    QCOMPARE(d.result(), int(QDialog::Accepted));
    const config::ColorScheme& cs = ctx.cfg.channels.colors;
    QCOMPARE(cs.ColorNum, colorNum);
    QCOMPARE(cs.rows[0][5], uint32_t(stored));
    QCOMPARE(cs.rows[1][colorNum - 1], 0xABCDEFu);
    QCOMPARE(ctx.saves, 1);
    QCOMPARE(ctx.rebuilds, 1);
    const QString file = QString::fromStdString(ctx.settingsFile());
    for (const QString& value : {u("\"ColorNum\"=dword:%1").arg(colorNum, 8, 16, QChar(u'0')),
                                 u("\"Color5\"=dword:%1").arg(stored, 8, 16, QChar(u'0'))})
        QVERIFY2(file.contains(value, Qt::CaseInsensitive), qPrintable(value));
}

void FormColorTest::cancelChangesNothing() {
    TestWindowContext ctx;
    ctx.saveSettings();
    ctx.saves = 0;
    const config::ColorScheme before = ctx.cfg.channels.colors;
    const std::string fileBefore = ctx.settingsFile();
    ChooserPrompts prompts;
    prompts.colors = {0x0000FFu};
    TFormColor d(ctx);
    d.load();
    d.show();
    QVERIFY(QTest::qWaitForWindowActive(&d));
    typeAndLeave(child<QLineEdit>(d, "EditColorNum"), u("40"));
    auto* grid = child<QTableWidget>(d, "GridColor");
    typeIntoCell(grid, 1, 2, u("FFFFFF"));
    grid->setCurrentCell(3, 2);
    QTest::mouseDClick(child<QLabel>(d, "LabelBlack"), Qt::LeftButton);
    click(d, "ButtonRestore");
    typeIntoCell(grid, 6, 3, u("000001"));
    QCOMPARE(d.working().ColorNum, 40);
    click(d, "ButtonCancel");
    QCOMPARE(d.result(), int(QDialog::Rejected));
    const config::ColorScheme& cs = ctx.cfg.channels.colors;
    QCOMPARE(cs.ColorNum, before.ColorNum);
    QVERIFY(cs.rows == before.rows);
    QCOMPARE(ctx.saves, 0);
    QCOMPARE(ctx.rebuilds, 0);
    QCOMPARE(ctx.settingsFile(), fileBefore);

    // Opened again, it shows the configuration, not what was cancelled.
    d.load();
    QCOMPARE(child<QLineEdit>(d, "EditColorNum")->text(), QString::number(before.ColorNum));
    QCOMPARE(grid->item(1, 2)->text(), QString::fromStdString(config::colorHexText(before.rows[0][1])));
}

void FormColorTest::sampleLabelsOpenTheColourChooser() {
    TestWindowContext ctx;
    ChooserPrompts prompts;
    prompts.colors = {0x0000FFu, std::nullopt, 0x112233u};
    TFormColor d(ctx);
    d.load();
    d.show();
    auto* grid = child<QTableWidget>(d, "GridColor");
    auto* white = child<QLabel>(d, "LabelWhite");
    auto* black = child<QLabel>(d, "LabelBlack");
    grid->setCurrentCell(5, 1);
    QCOMPARE(d.selectedEntry(), 5);
    QTest::mouseClick(black, Qt::LeftButton);  // a single click chooses nothing
    QVERIFY(prompts.offered.empty());
    QCOMPARE(white->text(), u("1号曲线"));
    QTest::mouseDClick(white, Qt::LeftButton);
    QCOMPARE(prompts.offered.back(), config::defaultColor(1, 5));  // the chooser starts from the entry's colour
    QCOMPARE(grid->item(5, 3)->text(), u("000000FF"));
    QCOMPARE(white->palette().color(QPalette::WindowText), QColor(255, 0, 0));  // red is the low byte
    QTest::mouseDClick(black, Qt::LeftButton);  // cancelled: nothing changes
    QCOMPARE(grid->item(5, 2)->text(), QString::fromStdString(config::colorHexText(config::defaultColor(0, 5))));
    grid->setCurrentCell(0, 0);
    QTest::mouseDClick(black, Qt::LeftButton);
    QCOMPARE(grid->item(0, 2)->text(), u("00112233"));
    QCOMPARE(prompts.titles, (std::vector<std::string>{"白底颜色: 1号曲线", "黑底颜色: 1号曲线", "黑底颜色: 刻度线颜色"}));
    click(d, "ButtonOK");
    QCOMPARE(ctx.cfg.channels.colors.rows[1][5], 0x0000FFu);
    QCOMPARE(ctx.cfg.channels.colors.rows[0][0], 0x112233u);
    QCOMPARE(ctx.cfg.channels.colors.rows[0][5], config::defaultColor(0, 5));
}

void FormColorTest::defaultsRestoreTheEntriesInUse() {
    TestWindowContext ctx;
    config::ColorScheme& cs = ctx.cfg.channels.colors;
    cs.ColorNum = 18;
    for (auto& row : cs.rows) row.fill(0x010203);
    TFormColor d(ctx);
    d.load();
    d.show();
    click(d, "ButtonRestore");
    QCOMPARE(child<QTableWidget>(d, "GridColor")->item(17, 3)->text(),
             QString::fromStdString(config::colorHexText(config::defaultColor(1, 17))));
    click(d, "ButtonOK");
    for (int row = 0; row < 2; ++row) {
        for (int e = 0; e < 18; ++e) QCOMPARE(cs.rows[row][e], config::defaultColor(row, e));
        QCOMPARE(cs.rows[row][18], 0x010203u);  // not in use: kept
    }
}

void FormColorTest::fontsAreEditedDirectly() {
    TestWindowContext ctx;
    ChooserPrompts prompts;
    prompts.fonts = {config::FontSpec{"Noto Sans", 12, 1 | 2}, config::FontSpec{"DejaVu Serif", 8, 4}, std::nullopt};
    const config::FontSpec printer = ctx.cfg.channels.colors.printerFont;
    TFormColor d(ctx);
    d.load();
    d.show();
    click(d, "ButtonScreenFont");
    QCOMPARE(ctx.cfg.channels.colors.screenFont.name, std::string("Noto Sans"));
    QCOMPARE(ctx.cfg.channels.colors.screenFont.size, 12);
    QCOMPARE(ctx.cfg.channels.colors.screenFont.style, 3);
    click(d, "ButtonPrinterFont");  // the metafile font
    QCOMPARE(ctx.cfg.channels.colors.metaFont.name, std::string("DejaVu Serif"));
    QCOMPARE(ctx.cfg.channels.colors.metaFont.size, 8);
    click(d, "ButtonScreenFont");  // cancelled
    QCOMPARE(ctx.cfg.channels.colors.screenFont.name, std::string("Noto Sans"));
    QCOMPARE(ctx.cfg.channels.colors.printerFont.name, printer.name);
    QCOMPARE(prompts.titles, (std::vector<std::string>{"屏幕字体", "打印字体", "屏幕字体"}));
    // The font chooser confirmed the fonts: cancelling the colours keeps
    // them, shows them and writes them.
    click(d, "ButtonCancel");
    QCOMPARE(ctx.saves, 1);
    QCOMPARE(ctx.rebuilds, 1);
    QVERIFY(ctx.settingsFile().find("\"ScreenFontName\"=\"Noto Sans\"") != std::string::npos);
    QVERIFY(ctx.settingsFile().find("\"WMFFontSize\"=dword:00000008") != std::string::npos);
    // Opened again without choosing a font, Cancel writes nothing.
    d.load();
    d.show();
    click(d, "ButtonCancel");
    QCOMPARE(ctx.saves, 1);
}

void FormColorTest::borrowedConfigurationIsNotWritten() {
    TestWindowContext ctx;
    ctx.saveSettings();
    ctx.saves = 0;
    const std::string fileBefore = ctx.settingsFile();
    ctx.isBorrowed = true;
    TFormColor d(ctx);
    d.load();
    d.show();
    click(d, "ButtonRestore");
    typeIntoCell(child<QTableWidget>(d, "GridColor"), 2, 2, u("00ABCDEF"));
    click(d, "ButtonOK");
    QCOMPARE(ctx.cfg.channels.colors.rows[0][2], 0xABCDEFu);  // in force …
    QCOMPARE(ctx.rebuilds, 1);
    QCOMPARE(ctx.settingsFile(), fileBefore);  // … but not in the machine's settings
}

void FormColorTest::placeAndColumnWidthsSurviveAReopen() {
    TestWindowContext ctx;
    {
        TFormColor d(ctx);
        d.load();
        d.show();
        d.setGeometry(130, 80, 640, 500);
        child<QTableWidget>(d, "GridColor")->setColumnWidth(1, 301);
        child<QTableWidget>(d, "GridColor")->setColumnWidth(3, 99);
        d.reject();
    }
    QCOMPARE(ctx.store().key("FormSize").readInt("GridColorWidth1", 0), 301);
    QCOMPARE(ctx.store().key("FormSize").readInt("GridColorWidth3", 0), 99);
    TFormColor again(ctx);
    again.load();
    again.show();
    QCOMPARE(again.geometry(), QRect(130, 80, 640, 500));
    QCOMPARE(child<QTableWidget>(again, "GridColor")->columnWidth(1), 301);
    QCOMPARE(child<QTableWidget>(again, "GridColor")->columnWidth(3), 99);
    again.reject();
}

void FormColorTest::menuCommandOpensTheDialog() {
    TestWindowContext ctx;
    configui::CommandRegistry reg;
    configui::registerColorWindow(ctx, reg);
    QVERIFY(reg.enabled("menuColor"));
    bool seen = false;
    auto answer = [&](const char* button) {
        QTimer::singleShot(0, [&, button] {
            auto* d = ctx.mainWindow()->findChild<TFormColor*>();
            QVERIFY(d && d->isVisible());
            seen = true;
            typeIntoCell(child<QTableWidget>(*d, "GridColor"), 1, 2, u("00FF00FF"));
            click(*d, button);
        });
    };
    answer("ButtonOK");
    QVERIFY(reg.run("menuColor"));
    QVERIFY(seen);
    QCOMPARE(ctx.cfg.channels.colors.rows[0][1], 0xFF00FFu);
    QCOMPARE(ctx.saves, 1);
    // The same window comes back, with the configuration's colours.
    ctx.cfg.channels.colors.rows[0][1] = 0x777777;
    seen = false;
    answer("ButtonCancel");
    QVERIFY(reg.run("menuColor"));
    QVERIFY(seen);
    QCOMPARE(ctx.mainWindow()->findChildren<TFormColor*>().size(), 1);
    QCOMPARE(ctx.cfg.channels.colors.rows[0][1], 0x777777u);
}

QTEST_MAIN(FormColorTest)
#include "form_color_test.moc"
