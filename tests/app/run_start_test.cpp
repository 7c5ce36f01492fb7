// Starting runs from the real main window on small cards: every small
// channel count the settings can hold starts a recorder and an oscilloscope
// run on the simulated source, and a channel model whose lines do not
// account for exactly its analog channels is refused with the reason in the
// event log, until the counts agree again. Messages are answered by the
// scripted prompts, so a refusal is seen instead of waiting for a person.
#include <QAction>
#include <QLabel>
#include <QPlainTextEdit>
#include <QtTest/QtTest>

#include <cstdio>
#include <string>

#include "../config/ui/dialog_input.h"
#include "../config/ui/window_test_support.h"
#include "config/ui/config_windows.h"
#include "display/ui/waveform_view.h"
#include "recorder_program.h"

using namespace movanta;
using acquisition::RunState;
using movanta::testing::ScriptedPrompts;

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

/// The stored line settings of a card with `analog` channels and `sw`
/// switch inputs; everything else takes its default.
std::string storedCounts(int analog, int sw) {
    char text[128];
    std::snprintf(text, sizeof text, "[ADCard\\Group]\n\"Analog_Num\"=dword:%08x\n\"SW_Num\"=dword:%08x\n",
                  static_cast<unsigned>(analog), static_cast<unsigned>(sw));
    return text;
}

/// The AC trigger settings with the algorithm on `channel`.
std::string acTriggerOn(int channel) {
    std::string s = testing::kAcTriggerSettings;
    const std::string from = "\"Channel0_0\"=dword:00000000";
    char to[64];
    std::snprintf(to, sizeof to, "\"Channel0_0\"=dword:%08x", static_cast<unsigned>(channel));
    s.replace(s.find(from), from.size(), to);
    return s;
}

QString log(const testing::RecorderProgram& p) { return p.form->memo()->toPlainText(); }

/// A start through the menu, and the display tick that shows its notice.
void click(testing::RecorderProgram& p, const char* item) {
    p.item(item)->trigger();
    p.controller->onTimer2();
}

}  // namespace

class RunStartTest : public QObject {
    Q_OBJECT
private slots:
    void smallCardsStart_data();
    void smallCardsStart();
    void linesThatMissAnalogChannelsRefuseTheStart();
};

void RunStartTest::smallCardsStart_data() {
    QTest::addColumn<int>("analog");
    QTest::addColumn<int>("sw");
    QTest::addColumn<QString>("triggers");
    QTest::addColumn<QString>("logged");
    const QString none;
    const QString noTriggers = u("注：未启用记录启动算法！");
    QTest::newRow("1 analog") << 1 << 0 << none << noTriggers;
    QTest::newRow("2 analog") << 2 << 0 << none << noTriggers;
    QTest::newRow("3 analog") << 3 << 0 << none << noTriggers;
    QTest::newRow("4 analog") << 4 << 0 << none << noTriggers;
    QTest::newRow("3 analog, 3 switches") << 3 << 3 << none << noTriggers;
    QTest::newRow("3 analog, 17 switches: two switch words") << 3 << 17 << none << noTriggers;
    QTest::newRow("1 analog, 16 switches") << 1 << 16 << none << noTriggers;
    QTest::newRow("switches only") << 0 << 3 << none << noTriggers;
    QTest::newRow("1 analog, AC trigger on it")
        << 1 << 0 << QString::fromStdString(acTriggerOn(0)) << u("注：已启用记录启动算法！");
    // An algorithm on a channel the card no longer has is left out; the run
    // still starts.
    QTest::newRow("3 analog, AC trigger on channel 3")
        << 3 << 0 << QString::fromStdString(acTriggerOn(3)) << u("错误: 启动算法0,第1通道: 3 非法!");
}

void RunStartTest::smallCardsStart() {
    QFETCH(int, analog);
    QFETCH(int, sw);
    QFETCH(QString, triggers);
    QFETCH(QString, logged);
    ScriptedPrompts prompts;
    testing::RecorderProgram p(triggers.toStdString() + storedCounts(analog, sw));
    QCOMPARE(p.state->configuration().channels.Analog_Num, analog);
    p.form->resize(800, 600);
    p.form->show();

    click(p, "menuStartMovanta");
    QCOMPARE(p.controller->runState(), RunState::Recorder);
    QVERIFY(p.item("menuStartMovanta")->isChecked());
    QVERIFY2(log(p).contains(logged), qPrintable(log(p)));
    p.blocks(12);
    p.form->repaint();
    // The live view shows the card's channels: every block was taken.
    const display::ViewModel& vm = p.form->waveformView()->viewModel();
    QVERIFY(vm.valid());
    QCOMPARE(vm.tables().analog, analog);
    QCOMPARE(vm.tables().binary, sw);
    QCOMPARE(vm.buffer().stride, analog + (sw + 15) / 16);
    testing::keepShot(*p.form, QStringLiteral("FormMain_%1analog_%2switch").arg(analog).arg(sw));
    click(p, "menuStartMovanta");
    QCOMPARE(p.controller->runState(), RunState::Idle);

    click(p, "menuStartOscil");
    QCOMPARE(p.controller->runState(), RunState::Oscilloscope);
    for (int i = 0; i < 5; ++i) {
        p.controller->onTimerOscil();
        p.controller->onTimer2();
    }
    p.form->repaint();
    click(p, "menuStartOscil");
    QCOMPARE(p.controller->runState(), RunState::Idle);
    QCOMPARE(prompts.messages, std::vector<std::string>{});
}

void RunStartTest::linesThatMissAnalogChannelsRefuseTheStart() {
    {
        // Counts a test sets before start-up are normalised as stored ones.
        ScriptedPrompts prompts;
        testing::RecorderProgram p({}, [](config::Configuration& c) { c.channels.Analog_Num = 3; });
        click(p, "menuStartMovanta");
        QCOMPARE(p.controller->runState(), RunState::Recorder);
        QCOMPARE(prompts.messages, std::vector<std::string>{});
    }
    // An automation client puts `Analog_Num` unchanged and leaves
    // `Total_Line` as it was: the 4 lines of the default card then hold
    // channels the card no longer has, or miss one it has now.
    struct Case {
        int analog;
        const char* logged;
    };
    for (const Case c : {Case{3, "错误：4个线路共含4个模拟通道, 而模拟通道数Analog_Num=3!"},
                         Case{5, "错误：4个线路共含4个模拟通道, 而模拟通道数Analog_Num=5!"}}) {
        ScriptedPrompts prompts;
        testing::RecorderProgram p({}, {}, {}, [](app::TFormMain& form) {
            configui::registerConfigWindows(form, form.commands());
        });
        config::ChannelModel& m = p.state->configuration().channels;
        m.Analog_Num = c.analog;
        for (const char* start : {"menuStartMovanta", "menuStartOscil"}) {
            prompts.messages.clear();
            click(p, start);
            QCOMPARE(p.controller->runState(), RunState::Idle);
            QVERIFY(!p.item(start)->isChecked());
            QCOMPARE(prompts.messages, std::vector<std::string>{"启动记录示波器失败: 模拟通道线路配置错误!"});
            QCOMPARE(p.form->panel(5)->text(), u("系统参数设置错误!"));
            QVERIFY2(log(p).contains(u(c.logged)), qPrintable(log(p)));
        }

        // The group dialog's OK makes the lines agree with the channels.
        p.item("menuBusConfig")->trigger();
        auto* group = p.form->findChild<QDialog*>("FormGroup");
        QVERIFY(group && group->isVisible());
        testing::click(*group, "ButtonOK");
        QVERIFY(!group->isVisible());
        QCOMPARE(m.Total_Line, c.analog);
        prompts.messages.clear();
        click(p, "menuStartMovanta");
        QCOMPARE(p.controller->runState(), RunState::Recorder);
        QVERIFY(prompts.messages.empty());
        p.blocks(3);
        QCOMPARE(p.form->waveformView()->viewModel().tables().analog, c.analog);
    }
}

QTEST_MAIN(RunStartTest)
#include "run_start_test.moc"
