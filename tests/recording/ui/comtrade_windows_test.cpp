// COMTRADE from the real main window: a fault the recorder just took goes
// out through "导出COMTRADE…" and comes back through "打开记录文件…" with
// every sample word; the commands follow the run, and the export dialog
// refuses what it cannot write.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <filesystem>
#include <fstream>

#include "../../app/recorder_program.h"
#include "../../config/ui/dialog_input.h"
#include "../../config/ui/window_test_support.h"
#include "acquisition/fault_stage.h"
#include "acquisition/run_controller.h"
#include "app/form_main.h"
#include "config/ui/command_registry.h"
#include "recording/comtrade.h"
#include "recording/history.h"
#include "recording/ui/comtrade_windows.h"
#include "recording/ui/recording_windows.h"

using namespace movanta;
using movanta::testing::child;
using movanta::testing::click;
using movanta::testing::keepShot;
using movanta::testing::ScriptedPrompts;
namespace fs = std::filesystem;

namespace {

QString u(const char* s) {
    return QString::fromUtf8(s);
}

struct Program : movanta::testing::RecorderProgram {
    Program()
        : RecorderProgram({}, [](config::Configuration& c) {
              c.recorder.MaxBlock = 30;
              c.recorder.FaultBlockNum = 4;
          }, {}, [](app::TFormMain& f) { recordingui::registerRecordingWindows(f, f.commands()); }) {}
    recordingui::TFormExportComtrade* exportForm() const {
        auto* w = form->findChild<recordingui::TFormExportComtrade*>("FormExportComtrade");
        return w && w->isVisible() ? w : nullptr;
    }
    /// Records a manual fault and leaves it shown.
    void recordFault() {
        item("menuStartMovanta")->trigger();
        blocks(3);
        item("menuTriggerFault")->trigger();
        for (int i = 0; i < 40 && !form->showingRecord(); ++i) blocks(1);
        blocks(2);
        item("menuStartMovanta")->trigger();
        stage->waitForWriter();
    }
};

}  // namespace

class ComtradeWindowsTest : public QObject {
    Q_OBJECT
private slots:
    void outAndBackThroughTheWindow();
    void theDialogsChoicesAndRefusals();
};

void ComtradeWindowsTest::outAndBackThroughTheWindow() {
    Program p;
    ScriptedPrompts prompts;
    QVERIFY(!p.item("menuExportComtrade")->isEnabled());
    QVERIFY(p.item("menuOpenRecordFile")->isEnabled());

    p.item("menuStartMovanta")->trigger();
    QVERIFY(!p.item("menuOpenRecordFile")->isEnabled());
    QVERIFY(!p.item("menuExportComtrade")->isEnabled());
    p.item("menuStartMovanta")->trigger();
    p.recordFault();
    QVERIFY(p.form->showingRecord());
    QVERIFY(p.item("menuExportComtrade")->isEnabled());
    const recording::HistoryRecord taken = *p.form->shownData().record();

    // Out: the whole record, 2013 FLOAT32 in one .cff.
    p.item("menuExportComtrade")->trigger();
    auto* d = p.exportForm();
    QVERIFY(d);
    const fs::path base = p.dir.path() / "out" / "fault";
    fs::create_directories(base.parent_path());
    child<QLineEdit>(*d, "EditFileName")->setText(u((base.string() + ".cfg").c_str()));
    child<QComboBox>(*d, "ComboRevision")->setCurrentIndex(1);
    child<QComboBox>(*d, "ComboFormat")->setCurrentIndex(3);
    child<QCheckBox>(*d, "CheckCff")->setChecked(true);
    QVERIFY(!child<QComboBox>(*d, "ComboEncoding")->isEnabled());
    keepShot(*d, u("FormExportComtrade"));
    click(*d, "ButtonOK");
    QVERIFY(!p.exportForm());
    QVERIFY2(prompts.messages.empty(),
             prompts.messages.empty() ? "" : prompts.messages.front().c_str());
    QVERIFY(fs::exists(base.string() + ".cff"));
    QVERIFY(!fs::exists(base.string() + ".cfg"));
    QVERIFY(p.form->memo()->toPlainText().contains(u("导出COMTRADE文件: ") +
                                                   u((base.string() + ".cff").c_str())));

    // Back: the .cff opens as the shown record with the same words.
    p.item("ToolButtonMonitor")->trigger();
    QVERIFY(!p.form->showingRecord());
    prompts.files = {base.string() + ".cff"};
    p.item("menuOpenRecordFile")->trigger();
    QVERIFY(p.form->showingRecord());
    const recording::HistoryRecord& back = *p.form->shownData().record();
    QCOMPARE(back.frameWords, taken.frameWords);
    QCOMPARE(static_cast<int64_t>(back.blocks) * back.framesPerBlock,
             static_cast<int64_t>(taken.blocks) * taken.framesPerBlock);
    QVERIFY(back.words == taken.words);
    QCOMPARE(back.sampleRate, taken.sampleRate);

    // A file that is no record says why and leaves the view alone.
    const fs::path junk = p.dir.path() / "junk.cfg";
    std::ofstream(junk) << "not,a\r\ncomtrade\r\n";
    prompts.files = {junk.string()};
    p.item("menuOpenRecordFile")->trigger();
    QCOMPARE(prompts.messages.size(), std::size_t(1));
    QVERIFY(prompts.messages.front().rfind("不能打开文件: ", 0) == 0);
    QVERIFY(p.form->showingRecord());
}

void ComtradeWindowsTest::theDialogsChoicesAndRefusals() {
    Program p;
    ScriptedPrompts prompts;
    p.recordFault();
    p.item("menuExportComtrade")->trigger();
    auto* d = p.exportForm();
    QVERIFY(d);
    // The name proposed lies in the record directory, named by the trigger time.
    const QString proposed = child<QLineEdit>(*d, "EditFileName")->text();
    QVERIFY2(proposed.startsWith(u(p.records().string().c_str())) && proposed.endsWith(u(".cfg")),
             qPrintable(proposed));
    // 1999 has neither the 32-bit formats nor the single file; its texts are GBK or UTF-8.
    auto* revision = child<QComboBox>(*d, "ComboRevision");
    auto* format = child<QComboBox>(*d, "ComboFormat");
    revision->setCurrentIndex(1);
    format->setCurrentIndex(2);
    revision->setCurrentIndex(0);
    QCOMPARE(format->currentIndex(), 0);
    QVERIFY(!child<QCheckBox>(*d, "CheckCff")->isEnabled());
    QVERIFY(child<QComboBox>(*d, "ComboEncoding")->isEnabled());

    // A folder that is not there is refused; an existing file is replaced
    // only when the user says so.
    auto* file = child<QLineEdit>(*d, "EditFileName");
    file->setText(u((p.dir.path() / "nowhere" / "x.cfg").string().c_str()));
    click(*d, "ButtonOK");
    QVERIFY(p.exportForm());
    QCOMPARE(prompts.messages.size(), std::size_t(1));
    QVERIFY(prompts.messages.front().rfind("导出COMTRADE失败: 文件夹不存在!", 0) == 0);
    const fs::path existing = p.dir.path() / "x.dat";
    std::ofstream(existing) << "keep";
    file->setText(u((p.dir.path() / "x.cfg").string().c_str()));
    prompts.answers = {false};
    click(*d, "ButtonOK");
    QVERIFY(p.exportForm());
    QCOMPARE(fs::file_size(existing), std::uintmax_t(4));
    prompts.answers = {true};
    click(*d, "ButtonOK");
    QVERIFY(!p.exportForm());
    QVERIFY(fs::file_size(existing) > 4);
    QVERIFY(fs::exists(p.dir.path() / "x.cfg"));

    // The choices come back with the next export.
    p.item("menuExportComtrade")->trigger();
    d = p.exportForm();
    QVERIFY(d);
    QCOMPARE(child<QComboBox>(*d, "ComboRevision")->currentIndex(), 0);
    click(*d, "ButtonCancel");
}

QTEST_MAIN(ComtradeWindowsTest)
#include "comtrade_windows_test.moc"
