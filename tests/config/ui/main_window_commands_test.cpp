// The card dialog, the group dialog and the file commands in the real main window, with run
// control behind it: the menu items follow the run, the lock and the
// borrowed configuration, and what a dialog confirms reaches the settings file.
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <memory>

#include "acquisition/card_driver.h"
#include "acquisition/program_state.h"
#include "acquisition/run_controller.h"
#include "app/controller_bridge.h"
#include "app/form_main.h"
#include "config/config_files.h"
#include "config/config_record.h"
#include "config/ui/config_windows.h"
#include "config/ui/form_conf_ad.h"
#include "config/ui/form_group.h"
#include "window_test_support.h"

using namespace movanta;
using movanta::testing::ScriptedPrompts;

namespace {

QString u(const char* s) {
    return QString::fromUtf8(s);
}

/// The program as `main` puts it together, without a card driver.
struct MainWindow {
    explicit MainWindow(bool locked) {
        acquisition::CommandLine cl;
        cl.configLock = locked;
        cl.settingsDir = (dir.path() / "root").string();
        state = std::make_unique<acquisition::ProgramState>(cl, dir.path().string() + "/",
                                                            driver.capacity(config::Instance{}));
        state->load();
        form = std::make_unique<app::TFormMain>(*state, bridge);
        controller = std::make_unique<acquisition::RunController>(*form, *state, driver);
        form->setController(controller.get());
        bridge.setController(controller.get());
        configui::registerConfigWindows(*form, form->commands());
        controller->create();
        controller->onTimer2();
        form->refreshCommandStates();
    }
    ~MainWindow() {
        bridge.setController(nullptr);
        form->setController(nullptr);
    }
    bool enabled(const char* name) const { return form->item(name)->isEnabled(); }
    std::string settingsFile() const {
        std::ifstream in(state->store().filePath());
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    /// Runs `act` on the card dialog once the menu item opened it.
    void inCardDialog(const std::function<void(configui::TFormConfAD&)>& act) {
        QTimer::singleShot(0, [this, act] {
            auto* d = form->findChild<configui::TFormConfAD*>();
            QVERIFY(d && d->isVisible());
            act(*d);
            if (d->isVisible()) d->reject();
        });
        form->item("menuADConfig")->trigger();
    }

    movanta::testing::TempDir dir;
    acquisition::CardDriver driver;
    std::unique_ptr<acquisition::ProgramState> state;
    app::ControllerBridge bridge;
    std::unique_ptr<app::TFormMain> form;
    std::unique_ptr<acquisition::RunController> controller;
};

}  // namespace

class MainWindowCommandsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QApplication::setFont(app::TFormMain::appFont());
        m_cwd = std::filesystem::current_path();
    }
    // The program makes its save path current; the test's folder goes away.
    void cleanup() { std::filesystem::current_path(m_cwd); }
    void menuItemsFollowTheRunAndTheLock();
    void cardDialogConfirmedReachesTheSettingsFile();
    void anotherCardsFileIsBorrowedAndRestored();
    void savePathIsLogged();
    void groupDialogFollowsTheRunAndTheLockAndIsSaved();

private:
    std::filesystem::path m_cwd;
};

void MainWindowCommandsTest::menuItemsFollowTheRunAndTheLock() {
    for (const bool locked : {false, true}) {
        MainWindow w(locked);
        QVERIFY(w.enabled("menuADConfig"));
        QVERIFY(w.enabled("menuSaveConfig"));
        QVERIFY(w.enabled("menuSetSavePath"));
        QCOMPARE(w.enabled("menuLoadConfig"), !locked);
        // The card dialog opens in the lock, but its OK is disabled.
        bool okEnabled = true;
        w.inCardDialog([&](configui::TFormConfAD& d) {
            okEnabled = d.findChild<QPushButton*>(QStringLiteral("ButtonOK"))->isEnabled();
        });
        QCOMPARE(okEnabled, !locked);
        if (locked) continue;
        // A recorder run on the simulated source: loading waits for idle.
        w.controller->menuStartMovantaClick();
        QCOMPARE(w.controller->runState(), acquisition::RunState::Recorder);
        w.form->refreshCommandStates();
        QVERIFY(!w.enabled("menuLoadConfig"));
        QVERIFY(w.enabled("menuADConfig"));
        w.inCardDialog([&](configui::TFormConfAD& d) {
            okEnabled = d.findChild<QPushButton*>(QStringLiteral("ButtonOK"))->isEnabled();
        });
        QVERIFY(!okEnabled);
        w.controller->menuStartMovantaClick();
        w.form->refreshCommandStates();
        QVERIFY(w.enabled("menuLoadConfig"));
    }
}

void MainWindowCommandsTest::cardDialogConfirmedReachesTheSettingsFile() {
    MainWindow w(false);
    ScriptedPrompts prompts;
    w.inCardDialog([](configui::TFormConfAD& d) {
        d.findChild<QLineEdit*>(QStringLiteral("Edit_NumSamp"))->setText(QStringLiteral("2000"));
        d.findChild<QLineEdit*>(QStringLiteral("Edit_FrqSamp"))->setText(QStringLiteral("25000"));
        d.findChild<QPushButton*>(QStringLiteral("ButtonOK"))->click();
    });
    const QString file = QString::fromStdString(w.settingsFile());
    QVERIFY2(file.contains(u(R"("NumSamp"=dword:000007d0)"), Qt::CaseInsensitive),
             qPrintable(file));
    QVERIFY(file.contains(u(R"("FrqSamp"=dword:000061a8)"), Qt::CaseInsensitive));
    QCOMPARE(w.state->configuration().card.ChnFrq, 25000.0f);
}

void MainWindowCommandsTest::anotherCardsFileIsBorrowedAndRestored() {
    MainWindow w(false);
    ScriptedPrompts prompts;
    config::Configuration other;
    other.setDefaults(config::CardCapacity{}, config::Instance{});
    other.cardName = "PCI-9111";
    other.channels.Analog_Num = 7;
    other.channels.applyOneChannelPerLine();
    const std::filesystem::path path = w.dir.path() / "other.FCG";
    {
        const auto bytes = config::makeConfigFile(config::packConfigRecord(other, 1));
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    w.state->saveSettings();
    const std::string before = w.settingsFile();
    prompts.files = {path.string()};
    prompts.answers = {true};
    w.form->item("menuLoadConfig")->trigger();
    QCOMPARE(prompts.messages.back(), std::string("读取配置文件成功: 新配置已生效!"));
    QCOMPARE(w.state->configuration().channels.Analog_Num, 7);
    QVERIFY(w.state->borrowed());
    QCOMPARE(w.form->item("menuSysParam")->text(), u("临时参数(&P)"));
    QVERIFY(w.form->item("menuRestoreConfig")->isVisible());
    QCOMPARE(w.settingsFile(), before);
    // The card dialog confirmed now does not write the borrowed configuration.
    w.inCardDialog([](configui::TFormConfAD& d) {
        d.findChild<QLineEdit*>(QStringLiteral("Edit_NumSamp"))->setText(QStringLiteral("4000"));
        d.findChild<QPushButton*>(QStringLiteral("ButtonOK"))->click();
    });
    QCOMPARE(w.state->configuration().card.NumSamp, 4000);
    QCOMPARE(w.settingsFile(), before);
    // Restored: the machine's own configuration and menu again.
    w.form->item("menuRestoreConfig")->trigger();
    QCOMPARE(w.state->configuration().channels.Analog_Num, 4);
    QCOMPARE(w.state->configuration().card.NumSamp, 300);
    QCOMPARE(w.form->item("menuSysParam")->text(), u("系统参数(&P)"));
    QVERIFY(!w.form->item("menuRestoreConfig")->isVisible());
}

void MainWindowCommandsTest::savePathIsLogged() {
    MainWindow w(false);
    const std::filesystem::path records = w.dir.path() / "records";
    std::filesystem::create_directories(records);
    QTimer::singleShot(0, [&] {
        auto* d = w.form->findChild<configui::TFormDialog*>(QStringLiteral("FormSetPath"));
        QVERIFY(d && d->isVisible());
        d->reject();  // the path stays, and is still made current and logged
    });
    w.state->configuration().SavePath = records.string() + "/";
    w.form->item("menuSetSavePath")->trigger();
    QVERIFY(w.form->memo()->toPlainText().contains(
        QString::fromStdString("采样数据存盘路径为：" + records.string() + "/")));
    QCOMPARE(std::filesystem::current_path(), records);
}

void MainWindowCommandsTest::groupDialogFollowsTheRunAndTheLockAndIsSaved() {
    for (const bool locked : {false, true}) {
        MainWindow w(locked);
        ScriptedPrompts prompts;
        // It always opens; its OK says whether it may apply.
        QVERIFY(w.enabled("menuBusConfig"));
        w.form->item("menuBusConfig")->trigger();
        auto* d = w.form->findChild<configui::TFormGroup*>(QStringLiteral("FormGroup"));
        QVERIFY(d && d->isVisible());
        auto* ok = d->findChild<QPushButton*>(QStringLiteral("ButtonOK"));
        QCOMPARE(ok->isEnabled(), !locked);
        d->findChild<QLineEdit*>(QStringLiteral("Edit_Analog"))->setText(QStringLiteral("8"));
        d->findChild<QLineEdit*>(QStringLiteral("Edit_Binary"))->setText(QStringLiteral("17"));
        QTest::mouseClick(ok, Qt::LeftButton);
        QCOMPARE(d->isVisible(), locked);
        if (locked) {
            d->reject();
            QCOMPARE(w.state->configuration().channels.Analog_Num, 4);
            continue;
        }
        const QString file = QString::fromStdString(w.settingsFile());
        QVERIFY2(file.contains(u(R"("Analog_Num"=dword:00000008)"), Qt::CaseInsensitive),
                 qPrintable(file));
        QVERIFY(file.contains(u(R"("SW_Num"=dword:00000011)"), Qt::CaseInsensitive));
        // During a run the dialog shows the settings but cannot change them.
        w.controller->menuStartMovantaClick();
        QCOMPARE(w.controller->runState(), acquisition::RunState::Recorder);
        w.form->refreshCommandStates();
        QVERIFY(w.enabled("menuBusConfig"));
        w.form->item("menuBusConfig")->trigger();
        QVERIFY(d->isVisible());
        QVERIFY(!ok->isEnabled());
        d->reject();
        w.controller->menuStartMovantaClick();
    }
}

QTEST_MAIN(MainWindowCommandsTest)
#include "main_window_commands_test.moc"
