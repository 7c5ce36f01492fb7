// The history and save windows in the real main window, with run control and
// fault recording behind them: the test condition heading a record, the
// record shown through the history dialog, and both kinds of save.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <fstream>
#include <iterator>
#include <vector>

#include "../../app/recorder_program.h"
#include "acquisition/run_controller.h"
#include "display/ui/waveform_view.h"
#include "history_windows_fixture.h"
#include "recording/history.h"
#include "recording/ui/form_exp_text.h"
#include "recording/ui/recording_windows.h"

using namespace movanta;
using namespace movanta::testing::historywindows;
using movanta::testing::ScriptedPrompts;

// ---------------------------------------------------------------- the real window

namespace {

/// The program with the recording windows, a ring of 30 blocks and manual
/// records of 4 blocks.
struct Program : movanta::testing::RecorderProgram {
    Program()
        : RecorderProgram({}, [](config::Configuration& c) {
              c.recorder.MaxBlock = 30;
              c.recorder.FaultBlockNum = 4;
          }, {}, [](app::TFormMain& f) { recordingui::registerRecordingWindows(f, f.commands()); }) {}
    template <typename T>
    T* window(const char* name) const {
        auto* w = form->findChild<T*>(QString::fromLatin1(name));
        return w && w->isVisible() ? w : nullptr;
    }
    std::string settingsFile() const {
        std::ifstream in(state->store().filePath());
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

}  // namespace

void HistoryWindowsTest::inTheRealMainWindow() {
    Program p;
    ScriptedPrompts prompts;
    QVERIFY(p.item("menuSelectFault")->isEnabled());
    QVERIFY(p.item("ToolButtonSaveCurrent")->isEnabled());
    QVERIFY(!p.item("menuSelectFault")->isChecked());

    // The test condition typed while the recorder runs heads the next record.
    p.item("menuExpCondition")->trigger();
    auto* exp = p.window<recordingui::TFormExpText>("FormExpText");
    QVERIFY(exp);
    child<QPlainTextEdit>(*exp, "MemoExpText")->setPlainText(u("一号机试验\n甩负荷"));
    p.item("menuStartMovanta")->trigger();
    QCOMPARE(p.controller->runState(), acquisition::RunState::Recorder);
    QVERIFY(!p.item("menuSelectFault")->isEnabled());
    p.blocks(3);
    p.item("menuSave")->trigger();
    QCOMPARE(p.controller->lastNotice(), std::string("提示：采集过程中不能存盘！"));
    QVERIFY(!p.window<recordingui::TFormFileInfo>("FormFileInfo"));
    p.item("menuTriggerFault")->trigger();
    for (int i = 0; i < 40 && !p.form->showingRecord(); ++i) p.blocks(1);
    QVERIFY(p.form->showingRecord());
    QVERIFY(p.item("menuSelectFault")->isChecked());
    p.blocks(2);
    p.item("menuStartMovanta")->trigger();
    p.stage->waitForWriter();
    const auto files = recording::listHistoryFiles(p.records().string());
    QCOMPARE(files.size(), std::size_t(1));
    const std::string text = userTextOf(p.records() / files.front());
    QVERIFY2(text.rfind("一号机试验\r\n甩负荷\r\n手动触发记录功能[", 0) == 0, text.c_str());

    // The record file through the history dialog: shown with its own
    // configuration, logged, and menuSelectFault checked.
    p.item("ToolButtonMonitor")->trigger();  // back to the live ring
    QVERIFY(!p.form->showingRecord());
    QVERIFY(!p.item("menuSelectFault")->isChecked());
    p.item("ToolButtonSelectFault")->trigger();
    auto* d = p.window<recordingui::TFormFault>("FormFault");
    QVERIFY(d);
    select(*d, files.front().c_str());
    click(*d, "ButtonOK");
    QVERIFY(p.form->showingRecord());
    QCOMPARE(p.form->shownRecordFile(), (p.records() / files.front()).string());
    QVERIFY(p.item("menuSelectFault")->isChecked());
    QCOMPARE(p.form->panel(2)->text(), u("历史"));
    const std::string when = recording::historyDateTime(p.form->shownData().record()->triggerTime);
    QCOMPARE(p.form->windowTitle(), u("一号站--历史数据:") + u(when));
    QVERIFY(p.form->memo()->toPlainText().contains(u("选中历史数据:") + u(when) +
                                                   u("\n 触发类型为: 手动")));
    QCOMPARE(p.item("menuSysParam")->text(), u("临时参数(&P)"));
    QVERIFY(p.item("menuRestoreConfig")->isVisible());

    // The displayed range of it, and the ring of the run.
    p.item("ToolButtonSaveCurrent")->trigger();
    auto* info = p.window<recordingui::TFormFileInfo>("FormFileInfo");
    QVERIFY(info);
    typeAndLeave(child<QLineEdit>(*info, "EditFileName"), u("view.DAT"));
    click(*info, "ButtonOK");
    const Bytes view = recording::fixture::readFile(p.records() / "view.DAT");
    QVERIFY(recording::checkRecordBytes(view).ok);
    const display::ViewModel& vm = p.form->waveformView()->viewModel();
    const int n = vm.buffer().samplesPerBlock;
    const int shownBlocks =
        (vm.state().xStart + vm.state().displayWidth - 1) / n - vm.state().xStart / n + 1;
    QCOMPARE(recording::unpackRecordHeader(view)->TotalBlocks, shownBlocks);
    QVERIFY(p.form->memo()->toPlainText().contains(u("当前显示范围波形存盘于:")));

    p.item("menuSave")->trigger();
    info = p.window<recordingui::TFormFileInfo>("FormFileInfo");
    QVERIFY(info);
    typeAndLeave(child<QLineEdit>(*info, "EditFileName"), u("ring.DAT"));
    click(*info, "ButtonOK");
    const Bytes ring = recording::fixture::readFile(p.records() / "ring.DAT");
    QVERIFY(recording::checkRecordBytes(ring).ok);
    QCOMPARE(recording::unpackRecordHeader(ring)->TotalBlocks, 30);
    QVERIFY(p.form->memo()->toPlainText().contains(u("当前缓冲区波形存盘于:")));
    QVERIFY(prompts.messages.empty());

    // At the program's end the test condition is in the settings file.
    p.form->close();
    QVERIFY2(p.settingsFile().find("\"ExpText\"=\"一号机试验\\r\\n甩负荷\"") != std::string::npos,
             p.settingsFile().c_str());
}
