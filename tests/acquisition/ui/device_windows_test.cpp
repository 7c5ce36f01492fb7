// The card's service windows driven by object names, on the loopback card
// driver: device data sent and echoed (and traced by the driver), stored
// with OK; the PID dialog's rules and its control switch; the port tool
// writing and reading the card's ports and refusing what is not an address.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "../../config/ui/dialog_input.h"
#include "../../config/ui/window_test_support.h"
#include "acquisition/card_driver.h"
#include "acquisition/program_state.h"
#include "acquisition/ui/device_windows.h"
#include "config/ui/command_registry.h"

using namespace movanta;
using movanta::testing::child;
using movanta::testing::click;
using movanta::testing::keepShot;
using movanta::testing::ScriptedPrompts;
using movanta::testing::TestWindowContext;
using movanta::testing::typeAndLeave;
using movanta::testing::typeIntoCell;
namespace fs = std::filesystem;

namespace {

// Turns the UTF-8 literals used for the Chinese captions into QString.
QString u(const char* s) {
    return QString::fromUtf8(s);
}

// Reads the loopback driver's trace file as text; a missing file gives an empty string.
std::string readAll(const fs::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

/// The loopback driver bound as the program binds a card, with its trace.
struct Fixture {
    // The context, prompts, driver, state and registry together stand in for the program's wiring
    // of a card to its windows.
    TestWindowContext ctx;
    ScriptedPrompts prompts;
    acquisition::CardDriver driver;
    std::unique_ptr<acquisition::ProgramState> state;
    configui::CommandRegistry reg;
    fs::path trace;

    // The trace path is put in the environment before the loopback driver is loaded. The
    // destructor removes it, so the variable does not outlast this fixture.
    explicit Fixture(bool pidOption = false) {
        trace = ctx.folder() / "trace.txt";
        ::setenv("MOVANTA_LOOPBACK_TRACE", trace.c_str(), 1);
        config::Instance inst;
        driver.load(inst, {fs::path(LOOPBACK_DIR)});
        acquisition::CommandLine cl;
        cl.settingsDir = (ctx.folder() / "state").string();
        cl.pidOption = pidOption;
        // The state is sized by the capacity the loaded driver reports for the instance.
        state = std::make_unique<acquisition::ProgramState>(cl, ctx.folder().string() + "/",
                                                            driver.capacity(inst));
        // Registers the device windows' commands in reg, so tests open windows with reg.run(name).
        acquisitionui::registerDeviceWindows(ctx, reg, driver, *state, {});
    }
    ~Fixture() { ::unsetenv("MOVANTA_LOOPBACK_TRACE"); }
    template <typename T>
    T* window(const char* name) {
        // The window is found by object name and counted only while visible, so a closed dialog
        // yields null.
        auto* w = ctx.mainWindow()->findChild<T*>(QString::fromLatin1(name));
        return w && w->isVisible() ? w : nullptr;
    }
};

}  // namespace

// Each private slot is run as one test case by QTEST_MAIN.
class DeviceWindowsTest : public QObject {
    Q_OBJECT
private slots:
    void deviceDataSentEchoedAndStored();
    void pidDialogRules();
    void portToolOnTheLoopbackCard();
};

// Column 3 takes a character and column 1 shows its hex code: 'A' gives 41. A value too large for
// a byte is held at FF, which is 255 in column 2.
void DeviceWindowsTest::deviceDataSentEchoedAndStored() {
    Fixture f;
    QVERIFY(f.driver.bound());
    f.reg.run("menuIOCtl");
    auto* d = f.window<acquisitionui::TFormIOCtl>("FormIOCtl");
    QVERIFY(d);
    QCOMPARE(d->statusText(), u("还未送设备数据到AD驱动程序!"));
    // Counts 0: nothing goes to the driver.
    click(*d, "ButtonIOCtl");
    QCOMPARE(d->statusText(), u("没有设备数据!"));

    // Setting the count to 3 makes the grid three rows, labelled 字节0 to 字节2.
    typeAndLeave(child<QLineEdit>(*d, "Edit_Num_IOCtl"), u("3"));
    auto* grid = child<QTableWidget>(*d, "Grid_IOCtlData");
    QCOMPARE(grid->rowCount(), 3);
    QCOMPARE(grid->item(2, 0)->text(), u("字节2"));
    typeIntoCell(grid, 0, 1, u("1"));
    typeIntoCell(grid, 1, 2, u("2"));
    typeIntoCell(grid, 2, 3, u("A"));
    QCOMPARE(grid->item(2, 1)->text(), u("41"));
    typeIntoCell(grid, 2, 1, u("300"));
    QCOMPARE(grid->item(2, 1)->text(), u("FF"));
    QCOMPARE(grid->item(2, 2)->text(), u("255"));
    typeIntoCell(grid, 2, 1, u("3"));
    // The driver is asked for 3 reply bytes. The loopback driver echoes the bytes it was sent.
    typeAndLeave(child<QLineEdit>(*d, "Edit_OutSize"), u("3"));
    click(*d, "ButtonIOCtl");
    QCOMPARE(d->statusText(), u("发送设备数据成功!"));
    QVERIFY(d->showingReply());
    auto* reply = child<QTableWidget>(*d, "GridOutBuf");
    QCOMPARE(reply->rowCount(), 3);
    QCOMPARE(reply->item(0, 1)->text(), u("01"));
    QCOMPARE(reply->item(2, 1)->text(), u("03"));
    QCOMPARE(child<QLabel>(*d, "LabelContent")->text(), u("返回专用数据内容(按字节排列)"));
    // The trace line holds the count, the bytes in hex and the reply size.
    QVERIFY2(readAll(f.trace).find("IOCtl 3 [01 02 03] 3") != std::string::npos,
             readAll(f.trace).c_str());

    // The conversion aid.
    child<QComboBox>(*d, "ComboBoxKind")->setCurrentIndex(3);
    // Kind index 3 with 1.5 gives the IEEE single 0x3FC00000, whose upper bytes C0 and 3F land in
    // BYTE2 and BYTE3.
    typeAndLeave(child<QLineEdit>(*d, "Edit_Data"), u("1.5"));
    click(*d, "ButtonToBytes");
    QCOMPARE(child<QLineEdit>(*d, "Edit_BYTE2")->text(), u("C0"));
    QCOMPARE(child<QLineEdit>(*d, "Edit_BYTE3")->text(), u("3F"));
    keepShot(*d, u("FormIOCtl"));

    child<QCheckBox>(*d, "CheckBoxAutoSend")->click();
    // OK closes the dialog and stores the count, bytes, reply size and auto-send flag. These reach
    // the card settings and the settings file.
    click(*d, "ButtonOK");
    QVERIFY(!d->isVisible());
    const config::CardSettings& c = f.ctx.cfg.card;
    QCOMPARE(c.Num_IOCtl, 3);
    QCOMPARE(c.IOCtlData, (std::vector<uint8_t>{1, 2, 3}));
    QCOMPARE(c.IOCtl_OutSize, 3);
    QCOMPARE(c.AutoSendIOCtl, 1);
    const std::string file = f.ctx.settingsFile();
    QVERIFY2(file.find("\"Num_IOCtl\"=dword:00000003") != std::string::npos, file.c_str());
}

void DeviceWindowsTest::pidDialogRules() {
    // The PID command is enabled only when the fixture passes pidOption and no run is active.
    Fixture f(true);
    QVERIFY(f.reg.enabled("menuPIDConfig"));
    f.ctx.running = true;
    QVERIFY(!f.reg.enabled("menuPIDConfig"));
    f.ctx.running = false;
    f.reg.run("menuPIDConfig");
    auto* d = f.window<acquisitionui::TFormPID>("FormPID");
    QVERIFY(d);
    QCOMPARE(child<QLineEdit>(*d, "EditIOBaseDA")->text(), u("110"));
    // The period for 10 kHz is shown with four decimals.
    QCOMPARE(child<QLineEdit>(*d, "EditT")->text(), u("0.1000"));  // 10 kHz
    QVERIFY(!child<QCheckBox>(*d, "CheckBoxPID")->isChecked());
    child<QLineEdit>(*d, "EditDANumChn")->setText(u("3"));
    child<QLineEdit>(*d, "EditDAiChn")->setText(u("5"));
    child<QLineEdit>(*d, "EditKp")->setText(u("x"));
    child<QCheckBox>(*d, "CheckBoxPID")->setChecked(true);
    keepShot(*d, u("FormPID"));
    // OK brings the values into range: a channel of 5 with 3 channels becomes 2, the last channel,
    // and a Kp that is not a number ends up as 1.0.
    click(*d, "ButtonOK");
    QCOMPARE(f.ctx.cfg.pid.DANumChn, 3);
    QCOMPARE(f.ctx.cfg.pid.DAiChn, 2);
    QCOMPARE(f.ctx.cfg.pid.Kp, 1.0f);
    // Checking CheckBoxPID turns on PID control in the program state.
    QVERIFY(f.state->pidControl());

    // Under the configuration lock OK does nothing.
    f.ctx.locked = true;
    // With the configuration lock set, the dialog still opens but its OK button is disabled.
    f.reg.run("menuPIDConfig");
    d = f.window<acquisitionui::TFormPID>("FormPID");
    QVERIFY(d);
    QVERIFY(!child<QPushButton>(*d, "ButtonOK")->isEnabled());
    click(*d, "ButtonCancel");
}

void DeviceWindowsTest::portToolOnTheLoopbackCard() {
    Fixture f;
    f.reg.run("menuIOPanel");
    auto* d = f.window<acquisitionui::TFormIOPanel>("FormIOPanel");
    QVERIFY(d);
    QCOMPARE(d->statusText(), u("提示：已准备好端口I/O操作"));
    // No locator library here: its group says so and is disabled.
    auto* pci = child<QGroupBox>(*d, "GroupBoxPCI");
    QVERIFY(!pci->isEnabled());
    QVERIFY(pci->title().endsWith(u("(不可用)")));

    auto* base = child<QLineEdit>(*d, "EditIOBase");
    auto* value = child<QLineEdit>(*d, "EditWriteHex");
    auto* read = child<QLineEdit>(*d, "EditReadHex");
    // Addresses and values are read as hex, with or without 0x.
    base->setText(u("100"));
    value->setText(u("1234"));
    click(*d, "ButtonOutport");
    click(*d, "ButtonInportb");
    // The word 0x1234 written at 0x100 reads back little-endian: 34 at 0x100 and 12 at 0x101.
    QCOMPARE(read->text(), u("34"));
    base->setText(u("0x101"));
    click(*d, "ButtonInportb");
    QCOMPARE(read->text(), u("12"));
    base->setText(u("100"));
    click(*d, "ButtonInport");
    QCOMPARE(read->text(), u("1234"));

    // Not an address: nothing is written, and the tool says so.
    base->setText(u("0x0x100"));
    // 0x0x100 is refused as an address, so no write happens and the byte at 0x100 still reads 34.
    value->setText(u("FF"));
    click(*d, "ButtonOutportb");
    QVERIFY(d->statusText().contains(u("未操作端口")));
    base->setText(u("100"));
    click(*d, "ButtonInportb");
    QCOMPARE(read->text(), u("34"));
    keepShot(*d, u("FormIOPanel"));

    // Closing the tool stores the last address and value typed. 0xFF is stored even though that
    // write was refused.
    d->close();
    const base::SettingsKey key = f.ctx.store().key("IOPanel");
    QCOMPARE(key.readInt("IOBase", 0), 0x100);
    QCOMPARE(key.readInt("WriteHex", 0), 0xFF);
}

QTEST_MAIN(DeviceWindowsTest)
#include "device_windows_test.moc"
