// The VPage dialog: row counts, typed channel numbers, the fill commands,
// VPage files with their recent list, OK and Cancel, and the commands that
// edit and switch VPages.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <fstream>

#include "config/ui/command_registry.h"
#include "config/ui/form_page.h"
#include "dialog_input.h"
#include "window_test_support.h"

using namespace movanta;
using namespace movanta::testing;
using configui::TFormPage;

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

/// A grid's column as one text: "2 0 1".
QString column(QWidget& d, const char* grid, int c) {
    auto* g = child<QTableWidget>(d, grid);
    QStringList out;
    for (int r = 0; r < g->rowCount(); ++r) out << (g->item(r, c) ? g->item(r, c)->text() : u("-"));
    return out.join(u' ');
}

config::VPage vpage(std::vector<int32_t> analog, std::vector<int32_t> sw) {
    config::VPage p;
    p.analogCount = static_cast<int32_t>(analog.size());
    p.switchCount = static_cast<int32_t>(sw.size());
    std::copy(analog.begin(), analog.end(), p.list.begin());
    std::copy(sw.begin(), sw.end(), p.list.begin() + analog.size());
    return p;
}

/// The analog then switch entries of a VPage: "2 0 1 | 4".
QString entries(const config::VPage& p) {
    QStringList a, s;
    for (int i = 0; i < p.analogCount; ++i) a << QString::number(p.list[i]);
    for (int i = 0; i < p.switchCount; ++i) s << QString::number(p.list[p.analogCount + i]);
    return a.join(u' ') + u(" | ") + s.join(u' ');
}

/// A context with 4 analog and 17 switch channels.
void channels(TestWindowContext& ctx, int analog = 4, int sw = 17) {
    ctx.cfg.channels.Analog_Num = analog;
    ctx.cfg.channels.SW_Num = sw;
}


}  // namespace

class FormPageTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QApplication::setFont(QFont(u("WenQuanYi Micro Hei"), 9)); }
    void showsACopyOfTheVPage();
    void countsSetTheRows_data();
    void countsSetTheRows();
    void okReturnsTheTypedChannels_data();
    void okReturnsTheTypedChannels();
    void popupFillsFromTheFirstRow();
    void algorithmFillsTheLists();
    void vpcFileRoundTripAndRecentList();
    void vpcFileFailures();
    void restoreReloadsTheCopy();
    void placeSurvivesAReopen();
    void editCommandCopiesBackOnlyOnOk();
    void vpageItemsSwitchTheWorkingCopy();
};

void FormPageTest::showsACopyOfTheVPage() {
    TestWindowContext ctx;
    channels(ctx);
    ctx.cfg.channels.analog[2].ChnName = "Ua";
    ctx.cfg.channels.sw[4].SWName = "开关4";
    ctx.cfg.recentPageFiles = {"/data/b.vpc", "/data/a.vpc"};
    TFormPage d(ctx);
    d.load(vpage({2, 0, 1}, {4}));
    d.show();
    QCOMPARE(d.windowTitle(), u("选择万能页显示通道"));
    QCOMPARE(child<QLineEdit>(d, "EditAnalogNum")->text(), u("3"));
    QCOMPARE(child<QLineEdit>(d, "EditBinNum")->text(), u("1"));
    auto* grid = child<QTableWidget>(d, "GridAnalog");
    QStringList headers;
    for (int c = 0; c < grid->columnCount(); ++c) headers << grid->horizontalHeaderItem(c)->text();
    QCOMPARE(headers, (QStringList{u("显示顺序"), u("通道名称"), u("通道号")}));
    QCOMPARE(column(d, "GridAnalog", 0), u("1 2 3"));
    QCOMPARE(column(d, "GridAnalog", 1), u("Ua Chn0 Chn1"));
    QCOMPARE(column(d, "GridAnalog", 2), u("2 0 1"));
    QCOMPARE(column(d, "GridBin", 1), u("开关4"));
    QCOMPARE(child<QListWidget>(d, "ListBoxRecentFile")->count(), 2);
    QCOMPARE(child<QLabel>(d, "LabelAnalogNum")->buddy(), child<QLineEdit>(d, "EditAnalogNum"));
    // The name follows a typed number; a channel that does not exist has none.
    typeIntoCell(grid, 1, 2, u("3"));
    QCOMPARE(column(d, "GridAnalog", 1), u("Ua Chn3 Chn1"));
    typeIntoCell(grid, 1, 2, u("9"));
    QCOMPARE(grid->item(1, 1)->text(), QString());
    keepShot(d, u("FormPage"));
    d.reject();
}

void FormPageTest::countsSetTheRows_data() {
    QTest::addColumn<QString>("analog");
    QTest::addColumn<QString>("binary");
    QTest::addColumn<QString>("analogRows");  // channel numbers after leaving the fields
    QTest::addColumn<QString>("binaryRows");
    // Starting from analog 2 0, switch 15: new rows take the next channels, wrapping.
    QTest::newRow("more") << u("4") << u("4") << u("2 0 1 2") << u("15 16 0 1");
    QTest::newRow("clamped") << u("9") << u("99") << u("2 0 1 2") << u("15 16 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14");
    QTest::newRow("fewer") << u("1") << u("0") << u("2") << u("");
    QTest::newRow("both empty") << u("0") << u("0") << u("0") << u("");  // one analog row, from scratch
    QTest::newRow("switch only") << u("-3") << u("2") << u("") << u("15 16");
    QTest::newRow("not numbers") << u("x") << u("y") << u("0") << u("");
}

void FormPageTest::countsSetTheRows() {
    QFETCH(QString, analog);
    QFETCH(QString, binary);
    QFETCH(QString, analogRows);
    QFETCH(QString, binaryRows);
    TestWindowContext ctx;
    channels(ctx);
    TFormPage d(ctx);
    d.load(vpage({2, 0}, {15}));
    d.show();
    QVERIFY(QTest::qWaitForWindowActive(&d));
    // A number typed in a row that stays is kept as typed.
    typeIntoCell(child<QTableWidget>(d, "GridAnalog"), 0, 2, u("2"));
    typeAndLeave(child<QLineEdit>(d, "EditAnalogNum"), analog);
    typeAndLeave(child<QLineEdit>(d, "EditBinNum"), binary);
    QCOMPARE(column(d, "GridAnalog", 2), analogRows);
    QCOMPARE(column(d, "GridBin", 2), binaryRows);
    QCOMPARE(child<QLineEdit>(d, "EditAnalogNum")->text(),
             QString::number(analogRows.isEmpty() ? 0 : analogRows.split(u' ').size()));
    QCOMPARE(column(d, "GridBin", 0).split(u' ', Qt::SkipEmptyParts).size(),
             binaryRows.split(u' ', Qt::SkipEmptyParts).size());
    d.reject();
}

void FormPageTest::okReturnsTheTypedChannels_data() {
    QTest::addColumn<QStringList>("analog");  // typed into the channel-number column
    QTest::addColumn<QStringList>("binary");
    QTest::addColumn<QString>("result");
    QTest::newRow("as typed") << QStringList{u("3"), u("1")} << QStringList{u("16")} << u("3 1 | 16");
    QTest::newRow("clamped") << QStringList{u("-1"), u("7")} << QStringList{u("20")} << u("0 3 | 16");
    QTest::newRow("unreadable: row index") << QStringList{u("a"), u("b")} << QStringList{u("?")} << u("0 1 | 0");
}

void FormPageTest::okReturnsTheTypedChannels() {
    QFETCH(QStringList, analog);
    QFETCH(QStringList, binary);
    QFETCH(QString, result);
    TestWindowContext ctx;
    channels(ctx);
    TFormPage d(ctx);
    d.load(vpage({0, 0}, {0}));
    d.show();
    for (int r = 0; r < analog.size(); ++r) typeIntoCell(child<QTableWidget>(d, "GridAnalog"), r, 2, analog[r]);
    for (int r = 0; r < binary.size(); ++r) typeIntoCell(child<QTableWidget>(d, "GridBin"), r, 2, binary[r]);
    click(d, "ButtonOK");
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(entries(d.editedVPage()), result);
}

void FormPageTest::popupFillsFromTheFirstRow() {
    TestWindowContext ctx;
    channels(ctx, 4, 17);
    TFormPage d(ctx);
    d.load(vpage({2, 2, 2, 2}, {15, 0, 0}));
    d.show();
    child<QAction>(d, "menuFillAnalog")->trigger();
    QCOMPARE(column(d, "GridAnalog", 2), u("2 3 0 1"));
    QCOMPARE(column(d, "GridAnalog", 1), u("Chn2 Chn3 Chn0 Chn1"));
    // The switch grid counts its own channels.
    child<QAction>(d, "menuFillBin")->trigger();
    QCOMPARE(column(d, "GridBin", 2), u("15 16 0"));
    QCOMPARE(child<QTableWidget>(d, "GridAnalog")->actions().front()->text(), u("以第1通道为准顺序增加通道号"));
    d.reject();
}

void FormPageTest::algorithmFillsTheLists() {
    TestWindowContext ctx;
    channels(ctx, 8, 17);
    ScriptedPrompts prompts;
    TFormPage d(ctx);
    d.load(vpage({0}, {}));
    d.show();
    click(d, "ButtonAlgorithm");
    QCOMPARE(prompts.messages, (std::vector<std::string>{"不能选择算法: 因为未定义启动/触发算法"}));
    QVERIFY(prompts.titles.empty());

    config::TriggerSettings& t = ctx.cfg.triggers;
    t.Algorithm_Num = 2;
    t.algorithms[0].UsedChn = 1;
    t.algorithms[0].Channel[0] = 7;
    config::TriggerAlgorithm& a = t.algorithms[1];
    a.UsedChn = 2;
    a.Channel = {3, 4, 0, 0, 0, 0, 0, 0};
    a.AssAnalogChnNum = 1;
    a.AssAnalogChn = {6, 0, 0, 0};
    a.AssSWChnNum = 2;
    a.AssSWChn = {16, 2, 0, 0};
    prompts.texts = {std::string("1"), std::nullopt, std::string("99"), std::string("abc")};
    click(d, "ButtonAlgorithm");
    QCOMPARE(column(d, "GridAnalog", 2), u("3 4 6"));
    QCOMPARE(column(d, "GridBin", 2), u("16 2"));
    QCOMPARE(child<QLineEdit>(d, "EditAnalogNum")->text(), u("3"));
    QCOMPARE(child<QLineEdit>(d, "EditBinNum")->text(), u("2"));
    click(d, "ButtonAlgorithm");  // cancelled: nothing changes
    QCOMPARE(column(d, "GridAnalog", 2), u("3 4 6"));
    click(d, "ButtonAlgorithm");  // beyond the list: the last algorithm
    QCOMPARE(column(d, "GridAnalog", 2), u("3 4 6"));
    click(d, "ButtonAlgorithm");  // not a number: algorithm 0
    QCOMPARE(column(d, "GridAnalog", 2), u("7"));
    QCOMPARE(column(d, "GridBin", 2), QString());
    QCOMPARE(prompts.titles.size(), std::size_t(4));

    // The algorithm picker can take the input box's place.
    int proposed = -1;
    TFormPage::setAlgorithmChooser([&](QWidget*, const config::TriggerSettings& ts, int p) -> std::optional<int> {
        proposed = p;
        return ts.Algorithm_Num - 1;
    });
    click(d, "ButtonAlgorithm");
    TFormPage::setAlgorithmChooser({});
    QCOMPARE(proposed, 0);  // the last one chosen
    QCOMPARE(column(d, "GridAnalog", 2), u("3 4 6"));
    click(d, "ButtonOK");
    QCOMPARE(entries(d.editedVPage()), u("3 4 6 | 16 2"));
}

void FormPageTest::vpcFileRoundTripAndRecentList() {
    TestWindowContext ctx;
    channels(ctx, 4, 17);
    ScriptedPrompts prompts;
    const std::string first = (ctx.folder() / "first.vpc").string();
    TFormPage d(ctx);
    d.load(vpage({3, 1}, {16, 5}));
    d.show();
    prompts.files = {first};
    click(d, "ButtonSaveFile");
    QCOMPARE(prompts.titles.back(), std::string("指定要保存的万能页配置文件名"));
    {
        std::ifstream in(first, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        QCOMPARE(QString::fromStdString(text), u("VPC\r\n2 2\r\n3\r\n1\r\n16\r\n5\r\n"));
    }
    QCOMPARE(ctx.cfg.recentPageFiles, (std::vector<std::string>{first}));

    // Something else, then the file is read back.
    typeAndLeave(child<QLineEdit>(d, "EditAnalogNum"), u("1"));
    typeAndLeave(child<QLineEdit>(d, "EditBinNum"), u("0"));
    typeIntoCell(child<QTableWidget>(d, "GridAnalog"), 0, 2, u("0"));
    prompts.files = {first};
    click(d, "ButtonLoadFile");
    QCOMPARE(prompts.titles.back(), std::string("选定要读取的万能页配置文件"));
    QCOMPARE(column(d, "GridAnalog", 2), u("3 1"));
    QCOMPARE(column(d, "GridBin", 2), u("16 5"));
    QCOMPARE(child<QLineEdit>(d, "EditBinNum")->text(), u("2"));

    // A file naming channels that do not exist here leaves those rows as they were.
    const std::string other = (ctx.folder() / "other.vpc").string();
    std::ofstream(other, std::ios::binary) << "VPC\n3 1\n7\n2\n0\n40\n";
    prompts.files = {other};
    click(d, "ButtonLoadFile");
    QCOMPARE(column(d, "GridAnalog", 2), u("3 2 0"));  // 7: row kept; the new row took the next channel first
    QCOMPARE(column(d, "GridBin", 2), u("16"));
    auto* recent = child<QListWidget>(d, "ListBoxRecentFile");
    QCOMPARE(recent->count(), 2);
    QCOMPARE(recent->item(0)->text(), QString::fromStdString(other));

    // A double click on a recent file reads it.
    QListWidgetItem* item = recent->item(1);
    const QPoint at = recent->visualItemRect(item).center();
    QTest::mousePress(recent->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(recent->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(column(d, "GridAnalog", 2), u("3 1"));
    QCOMPARE(recent->item(0)->text(), QString::fromStdString(first));

    // Six at most, newest first.
    for (int i = 0; i < 6; ++i) {
        const std::string f = (ctx.folder() / ("n" + std::to_string(i) + ".vpc")).string();
        prompts.files = {f};
        click(d, "ButtonSaveFile");
    }
    QCOMPARE(recent->count(), 6);
    QCOMPARE(recent->item(0)->text(), QString::fromStdString((ctx.folder() / "n5.vpc").string()));
    QVERIFY(prompts.messages.empty());
    d.reject();
}

void FormPageTest::vpcFileFailures() {
    TestWindowContext ctx;
    channels(ctx);
    ScriptedPrompts prompts;
    TFormPage d(ctx);
    d.load(vpage({1, 2}, {3}));
    d.show();
    const std::string bad = (ctx.folder() / "bad.vpc").string();
    std::ofstream(bad, std::ios::binary) << "VPX\r\n1 0\r\n0\r\n";
    const std::string negative = (ctx.folder() / "negative.vpc").string();
    std::ofstream(negative, std::ios::binary) << "VPC\r\n-1 0\r\n";
    prompts.files = {bad, negative, (ctx.folder() / "missing.vpc").string(), std::nullopt};
    for (int i = 0; i < 4; ++i) click(d, "ButtonLoadFile");
    QCOMPARE(column(d, "GridAnalog", 2), u("1 2"));  // nothing happened
    QCOMPARE(column(d, "GridBin", 2), u("3"));
    QVERIFY(ctx.cfg.recentPageFiles.empty());
    QVERIFY(prompts.messages.empty());

    prompts.files = {(ctx.folder() / "no" / "such" / "folder.vpc").string(), std::nullopt};
    click(d, "ButtonSaveFile");
    click(d, "ButtonSaveFile");  // cancelled: no message
    QCOMPARE(prompts.messages, (std::vector<std::string>{"打开配置文件错误: 不能创建新文件!"}));
    QVERIFY(ctx.cfg.recentPageFiles.empty());
    d.reject();
}

void FormPageTest::restoreReloadsTheCopy() {
    TestWindowContext ctx;
    channels(ctx);
    TFormPage d(ctx);
    d.load(vpage({1, 2}, {3}));
    d.show();
    typeAndLeave(child<QLineEdit>(d, "EditAnalogNum"), u("4"));
    typeIntoCell(child<QTableWidget>(d, "GridBin"), 0, 2, u("9"));
    click(d, "ButtonRestore");
    QCOMPARE(column(d, "GridAnalog", 2), u("1 2"));
    QCOMPARE(column(d, "GridBin", 2), u("3"));
    QCOMPARE(child<QLineEdit>(d, "EditAnalogNum")->text(), u("2"));
    d.reject();
}

void FormPageTest::placeSurvivesAReopen() {
    TestWindowContext ctx;
    {
        TFormPage d(ctx);
        d.load(vpage({0}, {}));
        d.show();
        d.setGeometry(90, 70, 700, 540);
        d.accept();
    }
    TFormPage again(ctx);
    again.load(vpage({0}, {}));
    again.show();
    QCOMPARE(again.geometry(), QRect(90, 70, 700, 540));
    again.reject();
}

void FormPageTest::editCommandCopiesBackOnlyOnOk() {
    TestWindowContext ctx;
    channels(ctx);
    ctx.cfg.channels.vpage = vpage({1}, {});
    configui::CommandRegistry reg;
    bool viewEditable = true;
    int shown = 0;
    configui::registerPageWindow(ctx, reg, {[&] { return viewEditable; }, [&] { ++shown; }});
    auto answer = [&](const char* button, const QString& analogCount) {
        QTimer::singleShot(0, [&, button, analogCount] {
            TFormPage* d = nullptr;
            for (TFormPage* f : ctx.mainWindow()->findChildren<TFormPage*>())
                if (f->isVisible()) d = f;
            QVERIFY(d);
            QCOMPARE(child<QLineEdit>(*d, "EditAnalogNum")->text(),
                     QString::number(ctx.cfg.channels.vpage.analogCount));
            typeAndLeave(child<QLineEdit>(*d, "EditAnalogNum"), analogCount);
            click(*d, button);
        });
    };
    answer("ButtonCancel", u("3"));
    QVERIFY(reg.run("ToolButtonVPage"));
    QCOMPARE(entries(ctx.cfg.channels.vpage), u("1 | "));
    QCOMPARE(shown, 0);

    answer("ButtonOK", u("3"));
    QVERIFY(reg.run("menuScopeVPage"));
    QCOMPARE(entries(ctx.cfg.channels.vpage), u("1 2 3 | "));
    QCOMPARE(shown, 1);

    // Without a view to show it in, the command is disabled and opens nothing.
    viewEditable = false;
    QVERIFY(!reg.enabled("menuScopeVPage"));
    QVERIFY(!reg.enabled("ToolButtonVPage"));
    QVERIFY(reg.run("menuScopeVPage"));
    QCOMPARE(shown, 1);

    // Registered without the view's hooks, OK rebuilds the view tables.
    configui::CommandRegistry plain;
    configui::registerPageWindow(ctx, plain);
    answer("ButtonOK", u("1"));
    QVERIFY(plain.run("menuScopeVPage"));
    QCOMPARE(entries(ctx.cfg.channels.vpage), u("1 | "));
    QCOMPARE(ctx.rebuilds, 1);
}

void FormPageTest::vpageItemsSwitchTheWorkingCopy() {
    TestWindowContext ctx;
    channels(ctx);
    config::ChannelModel& m = ctx.cfg.channels;
    for (int n = 0; n < config::kVPageCount; ++n) m.vpages[n] = vpage({n}, {});
    m.vpage = vpage({3, 2}, {1});  // edited since VPage 1 was loaded
    m.VPageNum = 0;
    // The main window's radio items.
    QList<QAction*> items;
    for (int n = 1; n <= 5; ++n) {
        auto* a = new QAction(ctx.mainWindow());
        a->setObjectName(QStringLiteral("menuVPage%1").arg(n));
        a->setCheckable(true);
        items << a;
    }
    m.VPageNum = 2;
    configui::CommandRegistry reg;
    int shown = 0;
    configui::registerPageWindow(ctx, reg, {{}, [&] { ++shown; }});
    QVERIFY(items[2]->isChecked());  // the VPage in use when the program starts
    m.VPageNum = 0;

    QVERIFY(reg.run("menuVPage4"));
    QCOMPARE(m.VPageNum, 3);
    QCOMPARE(entries(m.vpage), u("3 | "));
    QCOMPARE(entries(m.vpages[0]), u("3 2 | 1"));  // the working copy went back to its slot
    QVERIFY(items[3]->isChecked());
    QCOMPARE(shown, 1);
    QVERIFY(reg.run("menuVPage1"));
    QCOMPARE(entries(m.vpage), u("3 2 | 1"));
    QVERIFY(items[0]->isChecked());
    QCOMPARE(shown, 2);
}

QTEST_MAIN(FormPageTest)
#include "form_page_test.moc"
