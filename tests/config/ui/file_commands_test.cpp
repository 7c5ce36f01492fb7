// The file commands of the settings menu as a user runs them: configuration
// files, display-order files and the save path, with scripted file choosers
// over temporary files.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <functional>

#include "base/bytes.h"
#include "config/config_files.h"
#include "config/config_record.h"
#include "config/ui/command_registry.h"
#include "config/ui/config_windows.h"
#include "config/ui/form_set_path.h"
#include "dialog_input.h"
#include "window_test_support.h"

using namespace movanta;
using configui::TFormSetPath;
using movanta::testing::ScriptedPrompts;
using movanta::testing::TestWindowContext;

namespace {

QString u(const char* s) {
    return QString::fromUtf8(s);
}
namespace fs = std::filesystem;

std::vector<uint8_t> readBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
void writeBytes(const fs::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

/// A configuration file of `cfg` with 6 analog channels.
fs::path configFile(const fs::path& folder, const std::string& cardName) {
    config::Configuration cfg;
    cfg.setDefaults(config::CardCapacity{}, config::Instance{});
    cfg.cardName = cardName;
    cfg.channels.Analog_Num = 6;
    cfg.channels.applyOneChannelPerLine();
    cfg.card.NumChn = 6;
    cfg.card.FrqSamp = 4000;
    const fs::path p = folder / (cardName + ".FCG");
    writeBytes(p, config::makeConfigFile(config::packConfigRecord(cfg, 1)));
    return p;
}

/// The commands as the main window has them.
struct Commands {
    explicit Commands(TestWindowContext& ctx) { configui::registerConfigWindows(ctx, reg); }
    configui::CommandRegistry reg;
};

/// Restores the process's current directory after a test moved it.
struct KeepCwd {
    fs::path cwd = fs::current_path();
    ~KeepCwd() { fs::current_path(cwd); }
};

}  // namespace

class FileCommandsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QApplication::setFont(QFont(QStringLiteral("WenQuanYi Micro Hei"), 9)); }
    void commandsAreEnabledWhenTheirRulesAllow_data();
    void commandsAreEnabledWhenTheirRulesAllow();
    void savedConfigurationLoadsBackAndIsSaved();
    void brokenConfigurationFilesChangeNothing_data();
    void brokenConfigurationFilesChangeNothing();
    void anotherCardsConfigurationIsAskedForAndBorrowed();
    void loadingIsRefusedDuringARunAndInTheLock();
    void aFileThatCannotBeCreatedIsReported();
    void displayOrderFiles();
    void savePathChosenCancelledAndRefused();
    void directoryDialog();
};

void FileCommandsTest::commandsAreEnabledWhenTheirRulesAllow_data() {
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<bool>("borrowed");
    QTest::addColumn<int>("network");
    QTest::addColumn<QString>("enabled");  // the registered commands enabled, in name order
    const QString all =
        u("menuADConfig menuGridLoadOrder menuGridSaveOrder menuLoadConfig menuSaveConfig "
          "menuSetSavePath");
    const QString noLoad =
        u("menuADConfig menuGridLoadOrder menuGridSaveOrder menuSaveConfig menuSetSavePath");
    QTest::newRow("idle") << false << false << false << 0 << all;
    QTest::newRow("borrowed") << false << false << true << 0 << all;
    QTest::newRow("station") << false << false << false << 1 << all;
    QTest::newRow("console") << false << false << false << 2 << all;
    // During a run the save path and the card dialog still open: they say
    // themselves what they refuse.
    QTest::newRow("run active") << true << false << false << 0 << noLoad;
    QTest::newRow("-L") << false << true << false << 0 << noLoad;
}

void FileCommandsTest::commandsAreEnabledWhenTheirRulesAllow() {
    QFETCH(bool, running);
    QFETCH(bool, locked);
    QFETCH(bool, borrowed);
    QFETCH(int, network);
    QFETCH(QString, enabled);
    TestWindowContext ctx;
    Commands c(ctx);
    ctx.running = running;
    ctx.locked = locked;
    ctx.isBorrowed = borrowed;
    ctx.network = network;
    const std::vector<std::string> mine = {"menuADConfig",      "menuGridLoadOrder",
                                           "menuGridSaveOrder", "menuLoadConfig",
                                           "menuSaveConfig",    "menuSetSavePath"};
    QStringList on;
    for (const std::string& name : mine) {
        QVERIFY2(c.reg.has(name), name.c_str());
        if (c.reg.enabled(name)) on << QString::fromStdString(name);
    }
    QCOMPARE(on.join(u' '), enabled);
}

void FileCommandsTest::savedConfigurationLoadsBackAndIsSaved() {
    TestWindowContext ctx;
    ScriptedPrompts prompts;
    Commands c(ctx);
    ctx.cfg.channels.analog[1].ChnName = "Ua";
    ctx.cfg.card.FrqSamp = 5000;
    const fs::path file = ctx.folder() / "machine.FCG";
    prompts.files = {file.string()};
    QVERIFY(c.reg.run("menuSaveConfig"));
    QCOMPARE(prompts.titles, std::vector<std::string>{"指定要保存的配置文件名"});
    QCOMPARE(prompts.messages,
             std::vector<std::string>{"配置信息已存盘: 现在用户可以把配置信息文件妥善保管!"});
    const auto bytes = readBytes(file);
    QCOMPARE(bytes.size(), config::kConfigFileSize);
    QCOMPARE(std::string(bytes.begin(), bytes.begin() + 4), std::string("FCfg"));
    QCOMPARE(ctx.saves + ctx.drops, 0);  // saving a file changes nothing

    ctx.cfg.channels.analog[1].ChnName = "changed";
    ctx.cfg.card.FrqSamp = 9000;
    prompts.files = {file.string()};
    QVERIFY(c.reg.run("menuLoadConfig"));
    QCOMPARE(prompts.titles.back(), std::string("选定要读取的配置文件"));
    QCOMPARE(prompts.messages.back(), std::string("读取配置文件成功: 新配置已生效!"));
    QVERIFY(prompts.questions.empty());  // the same card
    QCOMPARE(ctx.cfg.channels.analog[1].ChnName, std::string("Ua"));
    QCOMPARE(ctx.cfg.card.FrqSamp, 5000);
    QCOMPARE(ctx.borrows, 0);
    QCOMPARE(ctx.drops, 1);
    QCOMPARE(ctx.saves, 1);
    QVERIFY(QString::fromStdString(ctx.settingsFile())
                .contains(u(R"("FrqSamp"=dword:00001388)"), Qt::CaseInsensitive));
    // A cancelled chooser does nothing.
    QVERIFY(c.reg.run("menuLoadConfig"));
    QVERIFY(c.reg.run("menuSaveConfig"));
    QCOMPARE(prompts.messages.size(), std::size_t{2});
    QCOMPARE(ctx.drops, 1);
}

void FileCommandsTest::brokenConfigurationFilesChangeNothing_data() {
    QTest::addColumn<int>("damage");
    QTest::addColumn<QString>("message");
    QTest::newRow("one byte short") << 0 << u("打开配置文件错误: 文件大小不对!");
    QTest::newRow("one byte long") << 1 << u("打开配置文件错误: 文件大小不对!");
    QTest::newRow("magic") << 2 << u("打开配置文件错误: 文件头标志错误!");
    QTest::newRow("ADBit 7") << 3 << u("打开配置文件错误: 配置信息非法!");
}

void FileCommandsTest::brokenConfigurationFilesChangeNothing() {
    QFETCH(int, damage);
    QFETCH(QString, message);
    TestWindowContext ctx;
    ScriptedPrompts prompts;
    Commands c(ctx);
    const fs::path file = configFile(ctx.folder(), "ADCard");
    auto bytes = readBytes(file);
    switch (damage) {
        case 0:
            bytes.pop_back();
            break;
        case 1:
            bytes.push_back(0);
            break;
        case 2:
            bytes[3] = 'G';
            break;
        case 3:
            base::putU32le(&bytes[4 + 72], 7);
            break;
    }
    writeBytes(file, bytes);
    const std::string before = ctx.settingsFile();
    const int analog = ctx.cfg.channels.Analog_Num;
    prompts.files = {file.string()};
    c.reg.run("menuLoadConfig");
    QCOMPARE(prompts.messages, std::vector<std::string>{message.toStdString()});
    QCOMPARE(ctx.cfg.channels.Analog_Num, analog);
    QCOMPARE(ctx.saves + ctx.drops + ctx.borrows, 0);
    QCOMPARE(ctx.settingsFile(), before);
}

void FileCommandsTest::anotherCardsConfigurationIsAskedForAndBorrowed() {
    TestWindowContext ctx;
    ScriptedPrompts prompts;
    Commands c(ctx);
    ctx.saveSettings();
    ctx.saves = 0;
    const std::string before = ctx.settingsFile();
    const fs::path file = configFile(ctx.folder(), "PCI-9111");
    const std::string question = "配置文件与当前AD板可能不兼容: 请确认 仍使用新配置？";
    // No: nothing changes.
    prompts.files = {file.string()};
    prompts.answers = {false};
    c.reg.run("menuLoadConfig");
    QCOMPARE(prompts.questions, std::vector<std::string>{question});
    QCOMPARE(ctx.cfg.channels.Analog_Num, 4);
    QCOMPARE(ctx.borrows + ctx.drops + ctx.saves, 0);
    // Yes: the machine's own configuration is kept aside, the file's is in force
    // and is not written into the settings.
    prompts.files = {file.string()};
    prompts.answers = {true};
    c.reg.run("menuLoadConfig");
    QCOMPARE(ctx.borrows, 1);
    QVERIFY(ctx.isBorrowed);
    QCOMPARE(ctx.cfg.channels.Analog_Num, 6);
    QCOMPARE(ctx.cfg.cardName, std::string("PCI-9111"));
    QCOMPARE(ctx.drops, 1);
    QCOMPARE(ctx.settingsFile(), before);
    // While borrowed, another card's file is not asked about again.
    prompts.files = {configFile(ctx.folder(), "Other").string()};
    c.reg.run("menuLoadConfig");
    QCOMPARE(prompts.questions.size(), std::size_t{2});
    QCOMPARE(ctx.cfg.cardName, std::string("Other"));
    QCOMPARE(ctx.borrows, 1);
}

void FileCommandsTest::loadingIsRefusedDuringARunAndInTheLock() {
    for (const bool running : {true, false}) {
        TestWindowContext ctx;
        ScriptedPrompts prompts;
        Commands c(ctx);
        ctx.running = running;
        ctx.locked = !running;
        prompts.files = {configFile(ctx.folder(), "ADCard").string()};
        c.reg.run("menuLoadConfig");
        QVERIFY(prompts.titles.empty());  // no chooser was shown
        QCOMPARE(ctx.cfg.channels.Analog_Num, 4);
        // Saving a file is allowed in both.
        prompts.files = {(ctx.folder() / "x.FCG").string()};
        c.reg.run("menuSaveConfig");
        QVERIFY(fs::exists(ctx.folder() / "x.FCG"));
    }
}

void FileCommandsTest::aFileThatCannotBeCreatedIsReported() {
    TestWindowContext ctx;
    ScriptedPrompts prompts;
    Commands c(ctx);
    const std::string nowhere = (ctx.folder() / "missing" / "x").string();
    prompts.files = {nowhere + ".FCG", nowhere + ".grd"};
    c.reg.run("menuSaveConfig");
    c.reg.run("menuGridSaveOrder");
    QCOMPARE(prompts.messages, (std::vector<std::string>{"打开配置文件错误: 不能创建新文件!",
                                                         "打开显示顺序文件错误: 不能创建新文件!"}));
}

void FileCommandsTest::displayOrderFiles() {
    TestWindowContext ctx;
    ScriptedPrompts prompts;
    Commands c(ctx);
    ctx.cfg.channels.Analog_Num = 2;
    ctx.cfg.channels.SW_Num = 1;  // three channels shown
    const fs::path saved = ctx.folder() / "order.grd";
    for (int i = 0; i < 292; ++i) ctx.cfg.gridOrder[i] = static_cast<uint16_t>(291 - i);
    prompts.files = {saved.string()};
    c.reg.run("menuGridSaveOrder");
    QCOMPARE(prompts.titles, std::vector<std::string>{"指定要保存的显示顺序文件名"});
    QVERIFY(prompts.messages.empty());
    const auto bytes = readBytes(saved);
    QCOMPARE(bytes.size(), config::kGridOrderFileSize);
    QCOMPARE(std::string(bytes.begin(), bytes.begin() + 4), std::string("GORD"));
    QCOMPARE(base::getU16le(&bytes[4]), uint16_t{291});

    // 0, 0, 2 for three channels: each channel keeps a row of its own.
    config::GridOrder order{};
    order[1] = 0;
    order[2] = 2;
    order[200] = 77;  // beyond the channels shown: kept as read
    const fs::path loaded = ctx.folder() / "dup.grd";
    writeBytes(loaded, config::makeGridOrderFile(order));
    prompts.files = {loaded.string()};
    c.reg.run("menuGridLoadOrder");
    QCOMPARE(prompts.titles.back(), std::string("选定要读取的显示顺序文件"));
    QCOMPARE(ctx.cfg.gridOrder[0], uint16_t{0});
    QCOMPARE(ctx.cfg.gridOrder[1], uint16_t{2});
    QCOMPARE(ctx.cfg.gridOrder[2], uint16_t{1});
    QCOMPARE(ctx.cfg.gridOrder[200], uint16_t{77});
    QCOMPARE(ctx.rebuilds, 1);

    // A file of the wrong size or kind changes nothing.
    auto wrong = config::makeGridOrderFile(order);
    wrong.push_back(0);
    writeBytes(loaded, wrong);
    const config::GridOrder before = ctx.cfg.gridOrder;
    prompts.files = {loaded.string()};
    c.reg.run("menuGridLoadOrder");
    wrong.pop_back();
    wrong[0] = 'X';
    writeBytes(saved, wrong);
    prompts.files = {saved.string()};
    c.reg.run("menuGridLoadOrder");
    QCOMPARE(prompts.messages, (std::vector<std::string>{"打开显示顺序文件错误: 文件大小不对!",
                                                         "打开显示顺序文件错误: 文件头标志错误!"}));
    QVERIFY(ctx.cfg.gridOrder == before);
    QCOMPARE(ctx.rebuilds, 1);
}

void FileCommandsTest::savePathChosenCancelledAndRefused() {
    KeepCwd keep;
    TestWindowContext ctx;
    ScriptedPrompts prompts;
    Commands c(ctx);
    const fs::path records = ctx.folder() / "records";
    fs::create_directories(records / "2024");
    const std::string recordsDir = records.string() + "/";

    // During a run: only the notice.
    ctx.running = true;
    c.reg.run("menuSetSavePath");
    QCOMPARE(ctx.notices, std::vector<std::string>{"提示:采样期间不许修改"});
    QVERIFY(!ctx.mainWindow()->findChild<TFormSetPath*>());
    ctx.running = false;

    // 确定: the directory shown becomes the save path, current at once.
    auto whileOpen = [&](std::function<void(TFormSetPath&)> act) {
        QTimer::singleShot(0, [&ctx, act] {
            auto* form = ctx.mainWindow()->findChild<TFormSetPath*>();
            QVERIFY(form && form->isVisible());
            act(*form);
        });
        c.reg.run("menuSetSavePath");
    };
    whileOpen([&](TFormSetPath& form) {
        QCOMPARE(form.windowTitle(), u("指定路径"));
        QVERIFY(form.setDirectory(records.string()));
        form.findChild<QPushButton*>(QStringLiteral("ButtonOK"))->click();
    });
    QCOMPARE(ctx.cfg.SavePath, recordsDir);
    QCOMPARE(ctx.notices.back(), "提示:存盘位置为: " + recordsDir);
    QCOMPARE(ctx.log, std::vector<std::string>{"\r\n 采样数据存盘路径为：" + recordsDir});
    QCOMPARE(fs::current_path(), records);
    QCOMPARE(ctx.saves, 0);  // stored with the next saving of all settings

    // 取消: the path stays, and is still reported and made current. The list
    // opens at the save path.
    fs::current_path(ctx.folder());
    whileOpen([&](TFormSetPath& form) {
        QCOMPARE(form.directory(), records.string());
        QVERIFY(form.setDirectory((records / "2024").string()));
        form.findChild<QPushButton*>(QStringLiteral("ButtonCancel"))->click();
    });
    QCOMPARE(ctx.cfg.SavePath, recordsDir);
    QCOMPARE(ctx.notices.back(), "提示:存盘位置为: " + recordsDir);
    QCOMPARE(ctx.log.back(), "\r\n 采样数据存盘路径为：" + recordsDir);
    QCOMPARE(fs::current_path(), records);

    // A save path that is gone: the list stays where it was, and the program
    // directory takes the records for the time being.
    ctx.cfg.SavePath = (ctx.folder() / "gone").string() + "/";
    whileOpen([&](TFormSetPath& form) {
        QCOMPARE(form.directory(), (records / "2024").string());
        form.reject();
    });
    QCOMPARE(ctx.cfg.SavePath, (ctx.folder() / "gone").string() + "/");
    QCOMPARE(ctx.log.back(), "\r\n 采样数据存盘路径为：" + ctx.programDir());
    QCOMPARE(fs::current_path().string() + "/", ctx.programDir());
}

void FileCommandsTest::directoryDialog() {
    KeepCwd keep;
    TestWindowContext ctx;
    const fs::path base = ctx.folder() / "data";
    fs::create_directories(base / "b");
    fs::create_directories(base / "A");
    std::ofstream(base / "file.txt") << "x";
    {
        TFormSetPath form(ctx);
        form.show();
        QVERIFY(form.setDirectory(base.string()));
        QVERIFY(!form.setDirectory((base / "file.txt").string()));
        QVERIFY(!form.setDirectory((base / "none").string()));
        QCOMPARE(form.directory(), base.string());
        auto* label = form.findChild<QLabel*>(QStringLiteral("LabelPath"));
        QCOMPARE(label->text(), QString::fromStdString(base.string()));
        // The path from the root, then the sub-directories (no files).
        auto* list = form.findChild<QListWidget*>(QStringLiteral("DirectoryListBox1"));
        QStringList rows;
        for (int i = 0; i < list->count(); ++i) rows << list->item(i)->text().trimmed();
        QCOMPARE(rows.first(), u("/"));
        QCOMPARE(rows.mid(rows.size() - 3), (QStringList{u("data"), u("A"), u("b")}));
        QCOMPARE(list->currentItem()->text().trimmed(), u("data"));
        // Opening an entry moves the list there; so does an ancestor.
        emit list->itemActivated(list->item(list->count() - 1));
        QCOMPARE(form.directory(), (base / "b").string());
        QCOMPARE(label->text(), QString::fromStdString((base / "b").string()));
        emit list->itemActivated(list->item(0));
        QCOMPARE(form.directory(), std::string("/"));
        QCOMPARE(form.findChild<QComboBox*>(QStringLiteral("DriveComboBox1"))->currentText(),
                 u("/"));
        // "运行目录" goes to the program directory.
        form.findChild<QPushButton*>(QStringLiteral("ButtonProgPath"))->click();
        QCOMPARE(form.directory() + "/", ctx.programDir());
        QVERIFY(form.setDirectory(base.string()));
        movanta::testing::keepShot(form, u("FormSetPath"));
        form.setGeometry(30, 40, 500, 420);
        form.accept();
    }
    // Its place is kept under \FormSize.
    const config::WindowGeometry g = config::readFormGeometry(ctx.store(), "SetPath", {});
    QCOMPARE(g, (config::WindowGeometry{40, 30, 500, 420}));
    TFormSetPath again(ctx);
    again.show();
    QCOMPARE(again.geometry(), QRect(30, 40, 500, 420));
    again.reject();
}

QTEST_MAIN(FileCommandsTest)
#include "file_commands_test.moc"
