// The card dialog driven as a user drives it: typed fields, the simulated
// source's popup, the block-rate question, and what OK and Cancel leave in
// the settings.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>

#include "config/config_record.h"
#include "config/ui/command_registry.h"
#include "config/ui/config_windows.h"
#include "config/ui/form_conf_ad.h"
#include "recording/record_file.h"
#include "dialog_input.h"
#include "window_test_support.h"

using namespace movanta;
using configui::TFormConfAD;
using movanta::testing::ScriptedPrompts;
using movanta::testing::TestWindowContext;

namespace {

QString u(const char* s) {
    return QString::fromUtf8(s);
}

/// A card driver that delivers FrqSamp / channels per channel.
void bindDriver(TestWindowContext& ctx) {
    config::CardCapacity& cap = ctx.loadContextToChange().capacity;
    cap.bound = true;
    cap.channelFrq = [](int32_t n, int32_t f) { return n > 0 ? static_cast<float>(f) / n : 0.0f; };
}

/// A small valid record whose configuration has 2 analog channels at 1000 Hz.
std::string writeRecord(const std::filesystem::path& folder, const std::string& name) {
    config::Configuration cfg;
    cfg.setDefaults(config::CardCapacity{}, config::Instance{});
    cfg.cardName = "OtherCard";
    cfg.channels.Analog_Num = 2;
    cfg.channels.SW_Num = 0;
    cfg.channels.applyOneChannelPerLine();
    cfg.card.NumChn = 2;
    cfg.card.NumSamp = 4;
    cfg.card.FrqSamp = 2000;
    cfg.card.ChnFrq = 1000.0f;
    cfg.card.SimulateAD = 0;
    const auto rec = config::packConfigRecord(cfg, 1);
    recording::RecordHeader h;
    h.FrameWords = 2;
    h.Total_Line = cfg.channels.Total_Line;
    h.Analog_Num = 2;
    h.NumSamp = 4;
    h.SampleRate = 1000.0f;
    h.ADBit = cfg.card.ADBit;
    h.TriggerTime = 38180.5;
    h.TotalBlocks = 2;
    h.DataBytes = static_cast<int32_t>(h.expectedDataBytes());
    std::vector<uint8_t> data(static_cast<std::size_t>(h.DataBytes), 0x10);
    const std::string path = (folder / name).string();
    if (!recording::writeRecordFile(path, h, data, {}, rec, "test")) return {};
    return path;
}

struct Dialog {
    explicit Dialog(TestWindowContext& ctx) : form(std::make_unique<TFormConfAD>(ctx)) {
        form->prepare();
        form->show();
    }
    QLineEdit* edit(const char* name) const {
        return form->findChild<QLineEdit*>(QString::fromLatin1(name));
    }
    QCheckBox* box(const char* name) const {
        return form->findChild<QCheckBox*>(QString::fromLatin1(name));
    }
    QAction* item(const char* name) const {
        return form->simulatePopup()->findChild<QAction*>(QString::fromLatin1(name));
    }
    QPushButton* ok() const { return form->findChild<QPushButton*>(QStringLiteral("ButtonOK")); }
    void type(const char* name, const QString& text) const {
        QLineEdit* e = edit(name);
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Backspace);
        QTest::keyClicks(e, text);  // as typed: the live texts follow
    }
    /// Focus leaves the field.
    void leave(const char* name) const { QMetaObject::invokeMethod(edit(name), "editingFinished"); }
    std::unique_ptr<TFormConfAD> form;
};

}  // namespace

class FormConfADTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QApplication::setFont(QFont(QStringLiteral("WenQuanYi Micro Hei"), 9)); }
    void okStoresTheTypedValues_data();
    void okStoresTheTypedValues();
    void aFieldThatIsNotANumberKeepsTheDialogOpenAndChangesNothing();
    void fastBlocksAreQuestionedAndCancelKeepsTheDialogOpen();
    void cancelChangesNothing();
    void okFollowsTheRunAndTheLock_data();
    void okFollowsTheRunAndTheLock();
    void openingWithoutADriver();
    void openingWithADriverAndLiveFrequency();
    void leavingFieldsRoundsAndClamps();
    void simulatedSourcePopup();
    void aReplayedRecordIsBorrowedAfterOk();
    void aBorrowedConfigurationIsNeverWritten();
    void menuOpensTheDialogAndPlaceIsKept();
};

void FormConfADTest::okStoresTheTypedValues_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");  // the settings file line
    QTest::newRow("port in hex") << "Edit_IOBase"
                                 << "2A0"
                                 << R"("IOBase"=dword:000002a0)";
    QTest::newRow("memory in hex") << "Edit_PhysAddr"
                                   << "C8000"
                                   << R"("PhysAddr"=dword:000c8000)";
    QTest::newRow("IRQ beyond 15") << "Edit_IRQNum"
                                   << "16"
                                   << R"("IRQNum"=dword:00000005)";
    QTest::newRow("first channel beyond 32") << "Edit_BegChn"
                                             << "33"
                                             << R"("BegChn"=dword:00000000)";
    QTest::newRow("one buffer") << "Edit_NumBuf"
                                << "1"
                                << R"("NumBuf"=dword:00000005)";
    QTest::newRow("block rounded up") << "Edit_NumSamp"
                                      << "60"
                                      << R"("NumSamp"=dword:00000100)";
    QTest::newRow("frequency 0") << "Edit_FrqSamp"
                                 << "0"
                                 << R"("FrqSamp"=dword:00000001)";
    QTest::newRow("gain unreadable") << "Edit_AmpGain"
                                     << "x"
                                     << R"("AmpGain"=dword:00000001)";
    QTest::newRow("words beyond the card") << "Edit_NumChn"
                                           << "500"
                                           << R"("NumChn"=dword:00000070)";
    QTest::newRow("16-bit card") << "Edit_ADBit"
                                 << "16"
                                 << R"("ADBit"=dword:00000010)";
    QTest::newRow("A/D bits unreadable") << "Edit_ADBit"
                                         << "?"
                                         << R"("ADBit"=dword:0000000c)";
    QTest::newRow("filter unreadable") << "Edit_FilterCoe"
                                       << "abc"
                                       << R"("FilterCoe"=dword:000003b6)";
    QTest::newRow("resampling too far") << "Edit_ResampNum"
                                        << "5000"
                                        << R"("ResampNum"=dword:000003e8)";
}

void FormConfADTest::okStoresTheTypedValues() {
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    TestWindowContext ctx;
    ScriptedPrompts prompts;
    Dialog d(ctx);
    d.type(field.toLatin1().constData(), typed);
    QTest::mouseClick(d.ok(), Qt::LeftButton);
    QVERIFY2(prompts.messages.empty(),
             prompts.messages.empty() ? "" : prompts.messages.front().c_str());
    QVERIFY(!d.form->isVisible());
    QCOMPARE(ctx.saves, 1);
    QCOMPARE(ctx.drops, 1);
    const QString file = QString::fromStdString(ctx.settingsFile());
    QVERIFY2(file.contains(stored, Qt::CaseInsensitive), qPrintable(file));
}

void FormConfADTest::aFieldThatIsNotANumberKeepsTheDialogOpenAndChangesNothing() {
    const char* fields[] = {"Edit_IOBase", "Edit_PhysAddr", "Edit_IRQNum",  "Edit_BegChn",
                            "Edit_NumChn", "Edit_NumBuf",   "Edit_NumSamp", "Edit_FrqSamp"};
    for (const char* field : fields) {
        TestWindowContext ctx;
        ScriptedPrompts prompts;
        const std::string before = ctx.settingsFile();
        const config::CardSettings card = ctx.cfg.card;
        Dialog d(ctx);
        d.type("Edit_NumSamp", u("1000"));  // a valid change that must not be taken either
        d.type(field, u("1O"));
        QTest::mouseClick(d.ok(), Qt::LeftButton);
        QCOMPARE(prompts.messages.size(), std::size_t{1});
        QVERIFY2(prompts.messages[0].find("'1O'") != std::string::npos,
                 prompts.messages[0].c_str());
        QVERIFY2(d.form->isVisible(), field);
        QCOMPARE(ctx.cfg.card.NumSamp, card.NumSamp);
        QCOMPARE(ctx.cfg.card.IOBase, card.IOBase);
        QCOMPARE(ctx.saves, 0);
        QCOMPARE(ctx.settingsFile(), before);
    }
}

void FormConfADTest::fastBlocksAreQuestionedAndCancelKeepsTheDialogOpen() {
    TestWindowContext ctx;
    bindDriver(ctx);
    ctx.cfg.card.SimulateAD = 0;
    ScriptedPrompts prompts;
    Dialog d(ctx);
    d.type("Edit_NumChn", u("1"));
    d.type("Edit_NumSamp", u("1024"));
    d.type("Edit_FrqSamp", u("60000"));  // 60000 / 1024 blocks a second
    prompts.answers = {false};
    QTest::mouseClick(d.ok(), Qt::LeftButton);
    QCOMPARE(prompts.questions,
             std::vector<std::string>{
                 "请再次确认: 对当前采集率来说，录波器方式下每通道采样数可能太小，继续否？"});
    QVERIFY(d.form->isVisible());
    QCOMPARE(ctx.cfg.card.FrqSamp, 10000);
    QCOMPARE(ctx.saves, 0);
    prompts.answers = {true};
    QTest::mouseClick(d.ok(), Qt::LeftButton);
    QVERIFY(!d.form->isVisible());
    QCOMPARE(ctx.cfg.card.FrqSamp, 60000);
    QCOMPARE(ctx.cfg.card.SimulateAD, 0);
    QCOMPARE(ctx.cfg.card.ChnFrq, 15000.0f);  // the driver's answer for the 4 analog channels
    // With the simulated source the blocks come as fast as asked: no question.
    Dialog again(ctx);
    again.box("CheckBoxSimulateAD")->setChecked(true);
    again.type("Edit_FrqSamp", u("90000"));
    QTest::mouseClick(again.ok(), Qt::LeftButton);
    QCOMPARE(prompts.questions.size(), std::size_t{2});
    QCOMPARE(ctx.cfg.card.FrqSamp, 90000);
}

void FormConfADTest::cancelChangesNothing() {
    TestWindowContext ctx;
    ScriptedPrompts prompts;
    ctx.saveSettings();
    ctx.saves = 0;
    const std::string before = ctx.settingsFile();
    const config::CardSettings card = ctx.cfg.card;
    Dialog d(ctx);
    d.type("Edit_NumSamp", u("4000"));
    d.type("Edit_FrqSamp", u("20000"));
    d.item("menuSimulateRandom")->trigger();
    prompts.texts = {std::string("250")};
    d.item("menuSimulateInterval")->trigger();
    QCOMPARE(d.item("menuSimulateInterval")->text(), u("仿真数据块时延(250ms)"));
    QTest::mouseClick(d.form->findChild<QPushButton*>(QStringLiteral("ButtonCancel")),
                      Qt::LeftButton);
    QVERIFY(!d.form->isVisible());
    QCOMPARE(ctx.cfg.card.NumSamp, card.NumSamp);
    QCOMPARE(ctx.cfg.card.FrqSamp, card.FrqSamp);
    QCOMPARE(ctx.cfg.card.SimulateRandom, card.SimulateRandom);
    QCOMPARE(ctx.cfg.card.SimulateInterval, card.SimulateInterval);
    QCOMPARE(ctx.saves + ctx.drops + ctx.borrows, 0);
    QCOMPARE(ctx.settingsFile(), before);
    // Opened again, the popup shows the stored choices, not the cancelled ones.
    Dialog again(ctx);
    QCOMPARE(again.item("menuSimulateInterval")->text(), u("仿真数据块时延(0ms)"));
    QVERIFY(!again.item("menuSimulateRandom")->isChecked());
}

void FormConfADTest::okFollowsTheRunAndTheLock_data() {
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("idle") << false << false << true;
    QTest::newRow("run active") << true << false << false;
    QTest::newRow("-L") << false << true << false;
}

void FormConfADTest::okFollowsTheRunAndTheLock() {
    QFETCH(bool, running);
    QFETCH(bool, locked);
    QFETCH(bool, enabled);
    TestWindowContext ctx;
    ScriptedPrompts prompts;
    ctx.running = running;
    ctx.locked = locked;
    Dialog d(ctx);
    QCOMPARE(d.ok()->isEnabled(), enabled);
    d.type("Edit_NumSamp", u("2000"));
    d.ok()->click();  // a disabled button does nothing
    QCOMPARE(ctx.cfg.card.NumSamp, enabled ? 2000 : 300);
    QCOMPARE(ctx.saves, enabled ? 1 : 0);
}

void FormConfADTest::openingWithoutADriver() {
    TestWindowContext ctx;
    ScriptedPrompts prompts;
    ctx.cfg.card.SimulateAD = 0;
    ctx.cfg.card.OnlineFilter = 1;
    ctx.cfg.card.IOBase = 0x2A0;
    Dialog d(ctx);
    QCOMPARE(d.edit("Edit_ADCard")->text(), u("ADCard"));
    QVERIFY(d.edit("Edit_ADCard")->isReadOnly());
    QCOMPARE(d.edit("Edit_IOBase")->text(), u("2A0"));
    QCOMPARE(d.edit("Edit_PhysAddr")->text(), u("D8000"));
    QCOMPARE(d.edit("Edit_NumChn")->text(), u("4"));
    // No driver: the simulated source is forced, and nothing filters its blocks.
    QCOMPARE(d.form->statusText(), u("未安装AD板驱动程序!"));
    QVERIFY(d.box("CheckBoxSimulateAD")->isChecked());
    QVERIFY(!d.box("CheckBoxSimulateAD")->isEnabled());
    QVERIFY(!d.box("CheckBoxOnlineFilter")->isChecked());
    QVERIFY(!d.box("CheckBoxOnlineFilter")->isEnabled());
    QVERIFY(!d.box("CheckBoxOnlineResamp")->isEnabled());
    QVERIFY(!d.edit("Edit_ADBit")->isReadOnly());
    QCOMPARE(d.form->findChild<QLabel*>(QStringLiteral("LabelNumSamp"))->toolTip(),
             u("最小值=256"));
    QVERIFY(d.form->findChild<QToolButton*>(QStringLiteral("ButtonSimulate"))->isEnabled());
    QVERIFY(!d.item("menuSimulateShown")->isVisible());
    // A zero code that does not belong to ADBit is pointed out.
    ctx.cfg.card.VZero = 4096.0f;
    Dialog mismatch(ctx);
    QCOMPARE(mismatch.form->statusText(), u("警告：ADBit与VZero不匹配!"));
    // Typing more than 16 bits forces the simulated source and says why.
    mismatch.type("Edit_ADBit", u("18"));
    QCOMPARE(mismatch.form->statusText(), u("提示：要求AD位数<=16,但实际为18"));
    QTest::mouseClick(mismatch.ok(), Qt::LeftButton);
    QCOMPARE(ctx.cfg.card.ADBit, 16);
    QCOMPARE(ctx.cfg.card.VZero, 32768.0f);
    QCOMPARE(ctx.cfg.card.SimulateAD, 1);
    QCOMPARE(ctx.cfg.card.OnlineFilter, 0);
}

void FormConfADTest::openingWithADriverAndLiveFrequency() {
    TestWindowContext ctx;
    bindDriver(ctx);
    ScriptedPrompts prompts;
    ctx.cfg.card.SimulateAD = 0;
    ctx.cfg.channels.SW_Num = 17;  // two switch words
    ctx.cfg.card.OnlineResamp = 1;
    ctx.cfg.card.ResampNum = 4;
    Dialog d(ctx);
    // 10000 Hz over the 4 analog channels, resampled by 4.
    QCOMPARE(d.form->statusText(), u("每通道采样频率=625.000 Hz"));
    QVERIFY(d.box("CheckBoxSimulateAD")->isEnabled());
    QVERIFY(!d.box("CheckBoxSimulateAD")->isChecked());
    QVERIFY(d.box("CheckBoxOnlineResamp")->isChecked());
    QVERIFY(d.edit("Edit_ADBit")->isReadOnly());
    movanta::testing::keepShot(*d.form, u("FormConfAD"));
    d.type("Edit_NumChn", u("10"));  // 8 analog words
    QCOMPARE(d.form->statusText(), u("每通道采样频率=312.5 Hz"));
    QCOMPARE(d.form->findChild<QLabel*>(QStringLiteral("LabelNumSamp"))->toolTip(),
             u("最小值=102"));
    d.type("Edit_FrqSamp", u("8000"));
    QCOMPARE(d.form->statusText(), u("每通道采样频率=250 Hz"));
    d.type("Edit_ResampNum", u("5"));
    QCOMPARE(d.form->statusText(), u("每通道采样频率=200 Hz"));
    // Checking the simulated source clears and locks the filter and the resampler.
    d.box("CheckBoxSimulateAD")->setChecked(true);
    QVERIFY(!d.box("CheckBoxOnlineResamp")->isChecked());
    QVERIFY(!d.box("CheckBoxOnlineResamp")->isEnabled());
    QTest::mouseClick(d.box("CheckBoxOnlineFilter"), Qt::LeftButton);
    QVERIFY(!d.box("CheckBoxOnlineFilter")->isChecked());
    d.box("CheckBoxSimulateAD")->setChecked(false);
    QVERIFY(d.box("CheckBoxOnlineResamp")->isEnabled());
    // A borrowed configuration is not the card's: the typed frequency is shown.
    ctx.isBorrowed = true;
    Dialog borrowed(ctx);
    borrowed.type("Edit_FrqSamp", u("3000"));
    QCOMPARE(borrowed.form->statusText(), u("每通道采样频率=750 Hz"));
}

void FormConfADTest::leavingFieldsRoundsAndClamps() {
    TestWindowContext ctx;
    ScriptedPrompts prompts;
    Dialog d(ctx);
    struct Case {
        const char* field;
        const char* typed;
        const char* shown;
    };
    const Case cases[] = {
        {"Edit_NumSamp", "60", "256"},                                      // 4 words × 256 = 1024
        {"Edit_NumSamp", "300", "300"},    {"Edit_NumSamp", "abc", "abc"},  // OK names it
        {"Edit_FilterCoe", "0", "1"},      {"Edit_FilterCoe", "x", "950"},
        {"Edit_FilterCoe", "1200", "999"}, {"Edit_ResampNum", "1", "2"},
        {"Edit_ResampNum", "", "2"},       {"Edit_ResampNum", "70", "70"},
    };
    for (const Case& c : cases) {
        d.type(c.field, u(c.typed));
        d.leave(c.field);
        QCOMPARE(d.edit(c.field)->text(), u(c.shown));
    }
    d.type("Edit_NumChn", u("16"));
    d.type("Edit_NumSamp", u("60"));
    d.leave("Edit_NumSamp");
    QCOMPARE(d.edit("Edit_NumSamp")->text(), u("64"));
}

void FormConfADTest::simulatedSourcePopup() {
    TestWindowContext ctx;
    ScriptedPrompts prompts;
    const std::string record = writeRecord(ctx.folder(), "F20040712235222.DAT");
    QVERIFY(!record.empty());
    const std::string junk = (ctx.folder() / "junk.DAT").string();
    std::ofstream(junk) << "not a record";
    Dialog d(ctx);
    QVERIFY(d.item("menuSimulatePeriodic")->isChecked());

    // A file that is not a record is refused and changes nothing.
    prompts.files = {junk};
    d.item("menuSimulateFile")->trigger();
    QCOMPARE(prompts.titles.back(), std::string("选定波形文件"));
    QCOMPARE(prompts.messages, std::vector<std::string>{"操作失败: 所选记录文件格式不对!"});
    QVERIFY(!d.item("menuSimulateFile")->isChecked());
    // A cancelled chooser changes nothing either.
    d.item("menuSimulateFile")->trigger();
    QVERIFY(d.item("menuSimulatePeriodic")->isChecked());
    // Without a shown record there is nothing to take.
    d.item("menuSimulateShown")->trigger();
    QCOMPARE(prompts.messages.back(), std::string("不能操作: 没有选中历史数据文件!"));
    // The shown record: offered only while one is shown.
    ctx.shownRecord = record;
    Dialog shown(ctx);
    QVERIFY(shown.item("menuSimulateShown")->isVisible());
    shown.item("menuSimulateShown")->trigger();
    QCOMPARE(shown.form->statusText(), u("仿真数据自:") + QString::fromStdString(record));
    QVERIFY(shown.item("menuSimulateFile")->isChecked());
    QVERIFY(!shown.item("menuSimulatePeriodic")->isChecked());
    shown.item("menuSimulatePeriodic")->trigger();
    QVERIFY(shown.item("menuSimulatePeriodic")->isChecked());
    QVERIFY(!shown.item("menuSimulateFile")->isChecked());

    // The block delay: negative becomes 0, a cancelled box keeps the value.
    struct Case {
        std::optional<std::string> typed;
        const char* caption;
    };
    const Case cases[] = {{"-5", "仿真数据块时延(0ms)"},
                          {"120", "仿真数据块时延(120ms)"},
                          {std::nullopt, "仿真数据块时延(120ms)"}};
    for (const Case& c : cases) {
        prompts.texts = {c.typed};
        d.item("menuSimulateInterval")->trigger();
        QCOMPARE(d.item("menuSimulateInterval")->text(), u(c.caption));
    }
    QCOMPARE(prompts.titles.back(), std::string("请设定仿真数据块产生速度(0ms表示实际速度)"));
    d.item("menuSimulateRandom")->trigger();
    QTest::mouseClick(d.ok(), Qt::LeftButton);
    QCOMPARE(ctx.cfg.card.SimulateInterval, 120);
    QCOMPARE(ctx.cfg.card.SimulateRandom, 1);
    QCOMPARE(ctx.cfg.card.SimulateType, 0);
    QCOMPARE(ctx.borrows, 0);
    movanta::testing::keepShot(*shown.form, u("FormConfAD_Replay"));
    QMenu* popup = shown.form->simulatePopup();
    popup->popup(shown.form->mapToGlobal(QPoint(20, 20)));
    movanta::testing::keepShot(*popup, u("PopupMenuSimulate"));
    popup->hide();
}

void FormConfADTest::aReplayedRecordIsBorrowedAfterOk() {
    TestWindowContext ctx;
    ScriptedPrompts prompts;
    const std::string record = writeRecord(ctx.folder(), "F20040712235222.DAT");
    Dialog d(ctx);
    prompts.files = {record};
    d.item("menuSimulateFile")->trigger();
    d.type("Edit_NumSamp", u("512"));
    QTest::mouseClick(d.ok(), Qt::LeftButton);
    QVERIFY(!d.form->isVisible());
    // The user's own choice reached the settings before the record covered it.
    const QString file = QString::fromStdString(ctx.settingsFile());
    QVERIFY(file.contains(u(R"("SimulateType"=dword:00000001)")));
    QVERIFY(file.contains(u(R"("NumSamp"=dword:00000200)")));
    QVERIFY(file.contains(QString::fromStdString("\"SimulateFile\"=\"" + record + "\"")));
    // Then the record's configuration is in force, borrowed, with its own frequency.
    QCOMPARE(ctx.borrows, 1);
    QVERIFY(ctx.isBorrowed);
    QCOMPARE(ctx.cfg.cardName, std::string("OtherCard"));
    QCOMPARE(ctx.cfg.channels.Analog_Num, 2);
    QCOMPARE(ctx.cfg.card.NumSamp, 4);
    QCOMPARE(ctx.cfg.card.ChnFrq, 1000.0f);
    QCOMPARE(ctx.cfg.card.SimulateAD, 1);  // the record's card is not here
    QCOMPARE(ctx.cfg.card.SimulateType, 1);
    QCOMPARE(ctx.drops, 1);
}

void FormConfADTest::aBorrowedConfigurationIsNeverWritten() {
    TestWindowContext ctx;
    ScriptedPrompts prompts;
    ctx.saveSettings();
    ctx.saves = 0;
    ctx.isBorrowed = true;
    ctx.cfg.card.ChnFrq = 3000.0f;  // a record's: 10000 Hz over more channels
    const std::string before = ctx.settingsFile();
    Dialog d(ctx);
    d.type("Edit_FrqSamp", u("20000"));
    QTest::mouseClick(d.ok(), Qt::LeftButton);
    QVERIFY(!d.form->isVisible());
    QCOMPARE(ctx.cfg.card.FrqSamp, 20000);
    QCOMPARE(ctx.cfg.card.ChnFrq, 6000.0f);  // the borrowed ratio kept
    QCOMPARE(ctx.settingsFile(), before);
    QCOMPARE(ctx.drops, 1);
}

void FormConfADTest::menuOpensTheDialogAndPlaceIsKept() {
    TestWindowContext ctx;
    ScriptedPrompts prompts;
    configui::CommandRegistry reg;
    configui::registerConfigWindows(ctx, reg);
    QVERIFY(reg.enabled("menuADConfig"));
    ctx.running = true;
    ctx.locked = true;
    QVERIFY(reg.enabled("menuADConfig"));  // it opens; only its OK is disabled
    ctx.running = false;
    ctx.locked = false;
    QRect placed;
    QTimer::singleShot(0, [&] {
        auto* form = ctx.mainWindow()->findChild<TFormConfAD*>();
        QVERIFY(form && form->isVisible());
        QCOMPARE(form->windowTitle(), u("配置AD采集板"));
        form->setGeometry(20, 30, form->width() + 40, form->height() + 20);
        placed = form->geometry();
        auto* numSamp = form->findChild<QLineEdit*>(QStringLiteral("Edit_NumSamp"));
        numSamp->setText(QStringLiteral("1000"));
        form->findChild<QPushButton*>(QStringLiteral("ButtonOK"))->click();
    });
    QVERIFY(reg.run("menuADConfig"));
    QCOMPARE(ctx.cfg.card.NumSamp, 1000);
    QCOMPARE(ctx.saves, 1);
    // Reopened, it comes back where it was left; so does a new window.
    QRect again;
    QTimer::singleShot(0, [&] {
        auto* form = ctx.mainWindow()->findChild<TFormConfAD*>();
        again = form->geometry();
        form->reject();
    });
    reg.run("menuADConfig");
    QCOMPARE(again, placed);
    TFormConfAD fresh(ctx);
    fresh.prepare();
    fresh.show();
    QCOMPARE(fresh.geometry(), placed);
    fresh.reject();
}

QTEST_MAIN(FormConfADTest)
#include "form_conf_ad_test.moc"
