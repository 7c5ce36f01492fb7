// The save dialog and the test condition window on a small window context:
// saving the ring and the displayed range of a loaded record, the names and
// refusals of the save dialog, and the test condition reaching fault
// recording as it is typed.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <vector>

#include "display/record_view.h"
#include "history_windows_fixture.h"
#include "recording/history.h"
#include "recording/ui/form_exp_text.h"

using namespace movanta;
using namespace movanta::testing::historywindows;

namespace {

/// Types a text (any characters) into a field as an input method does, and leaves it.
void enter(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    edit->insert(text);
    QTest::keyClick(edit, Qt::Key_Tab);
}

}  // namespace

void HistoryWindowsTest::savingTheRing() {
    Fixture f;
    // A ring of 6 blocks whose oldest slot is 4, after a run with lost blocks.
    const int M = 6;
    std::vector<uint16_t> ring(static_cast<std::size_t>(M) * 12);
    for (std::size_t i = 0; i < ring.size(); ++i) ring[i] = static_cast<uint16_t>(1000 + i);
    const double stamp = base::toOleDate({2024, 5, 6, 7, 8, 9, 0});
    configui::BlockRing& r = f.ctx.ring;
    r.words = ring;
    r.numChn = 3;
    r.numSamp = 4;
    r.latestStamp = stamp;
    r.state.hasData = true;
    r.state.maxBlock = M;
    r.state.writeIndex = 4;
    r.state.dataGap = 1;

    f.reg.run("menuSave");
    recordingui::TFormFileInfo* d = f.fileInfo();
    QVERIFY(d);
    QCOMPARE(d->windowTitle(), u("保存采样结果"));
    QCOMPARE(child<QLabel>(*d, "LabelPath")->text(),
             u("当前路径：") + u(f.records.string()) + u("/"));
    // The name proposed is made from the present time.
    const QString proposed = field(*d, "EditFileName");
    QVERIFY2(proposed.size() == 19 && proposed.startsWith(u("F")) && proposed.endsWith(u(".DAT")),
             qPrintable(proposed));
    QCOMPARE(child<QPlainTextEdit>(*d, "MemoUserInfo")->toPlainText(), u("用户保存当前波形!\n"));
    QApplication::processEvents();
    keepShot(*d, u("FormFileInfo"));
    enter(child<QLineEdit>(*d, "EditFileName"), u("环形.DAT"));
    child<QPlainTextEdit>(*d, "MemoUserInfo")->setPlainText(u("环形缓冲\n测试"));
    click(*d, "ButtonOK");
    QVERIFY(!f.fileInfo());

    const Bytes file = recording::fixture::readFile(f.records / "环形.DAT");
    QVERIFY(recording::checkRecordBytes(file).ok);
    const auto h = recording::unpackRecordHeader(file);
    QVERIFY(h);
    QCOMPARE(h->TotalBlocks, M);
    QCOMPARE(h->PreBlocks, 0);
    QCOMPARE(h->TriggerOffset, 0);
    QCOMPARE(h->TriggerKind, 0);
    QCOMPARE(h->CompressedBlocks, 0);
    QCOMPARE(h->DataGap, 1);
    QCOMPARE(h->FrameWords, int16_t{3});
    QCOMPARE(h->NumSamp, 4);
    QCOMPARE(h->SampleRate, 1000.0f);
    // Without a picture the time is the latest block's.
    QCOMPARE(h->TriggerTime, stamp);
    // The oldest slot first.
    const Bytes data = dataOfFile(file, *h);
    for (int i = 0; i < M; ++i) {
        const int slot = (4 + i) % M;
        QVERIFY(std::equal(data.begin() + i * 24, data.begin() + (i + 1) * 24,
                           reinterpret_cast<const uint8_t*>(ring.data() + slot * 12)));
    }
    QCOMPARE(userTextOf(f.records / "环形.DAT"), std::string("环形缓冲\r\n测试"));
    QCOMPARE(f.ctx.log, std::vector<std::string>{"\r\n当前缓冲区波形存盘于:2024-05-06 07:08:09"});
    QCOMPARE(f.ctx.notices, std::vector<std::string>{"保存的波形文件名为: 环形.DAT"});
    // The text stays for the next save and goes into the settings.
    QCOMPARE(f.ctx.store().key("FormSize").readText("InputUserInfo", ""),
             std::string("环形缓冲\r\n测试"));

    // A ring that ends in a compressed tail counts it in the file.
    r.state.tailStart = 2;  // slots 2 and 3 of the ring (the last written)
    r.compressRatio = 4;
    f.reg.run("menuSave");
    QVERIFY(f.fileInfo());
    typeAndLeave(child<QLineEdit>(*f.fileInfo(), "EditFileName"), u("tail.DAT"));
    click(*f.fileInfo(), "ButtonOK");
    const auto th =
        recording::unpackRecordHeader(recording::fixture::readFile(f.records / "tail.DAT"));
    QVERIFY(th);
    QCOMPARE(th->CompressedBlocks, 2);
    QCOMPARE(th->CompressRatio, 4);

    // Refusals: during a run, with no data of a run, and with a configuration
    // that does not describe the ring's blocks.
    f.ctx.log.clear();
    f.ctx.notices.clear();
    f.ctx.running = true;
    f.reg.run("menuSave");
    QVERIFY(!f.fileInfo());
    QCOMPARE(f.ctx.notices, std::vector<std::string>{"提示：采集过程中不能存盘！"});
    f.ctx.running = false;
    r.state.hasData = false;
    f.reg.run("menuSave");
    QVERIFY(!f.fileInfo());
    r.state.hasData = true;
    f.ctx.cfg.card.NumChn = 4;
    f.reg.run("menuSave");
    QVERIFY(!f.fileInfo());
    QCOMPARE(f.prompts.messages,
             (std::vector<std::string>{"实时波形缓冲区内无波形数据: 警告!不能存盘",
                                       "实时波形缓冲区内无波形数据: 警告!不能存盘"}));
    QVERIFY(f.ctx.log.empty());
}

void HistoryWindowsTest::savingTheDisplayedRangeOfALoadedRecord() {
    Fixture f;
    // A 10-block record whose last 2 blocks are compressed 2:1.
    recording::RecordHeader h = f.header(10);
    h.CompressedBlocks = 2;
    h.CompressRatio = 2;
    h.DataGap = 1;
    f.write(kName, f.record(h));
    recording::LoadOutcome loaded = recording::loadHistoryRecord(
        recording::FileSource((f.records / kName).string()), true, 0, 0);
    QVERIFY(loaded.record);
    f.ctx.shown.show(std::move(*loaded.record), recording::ShownSource::File,
                     (f.records / kName).string());
    f.ctx.view.setBuffer(display::recordView(*f.ctx.shown.record()));
    // Frames 24 … 39 on screen: blocks 6 … 9, the last two compressed.
    f.ctx.view.state().xStart = 24;
    f.ctx.view.state().displayWidth = 16;

    f.reg.run("ToolButtonSaveCurrent");
    QVERIFY(f.fileInfo());
    typeAndLeave(child<QLineEdit>(*f.fileInfo(), "EditFileName"), u("range.DAT"));
    click(*f.fileInfo(), "ButtonOK");
    const Bytes file = recording::fixture::readFile(f.records / "range.DAT");
    QVERIFY(recording::checkRecordBytes(file).ok);
    const auto s = recording::unpackRecordHeader(file);
    QVERIFY(s);
    QCOMPARE(s->TotalBlocks, 4);
    QCOMPARE(s->CompressedBlocks, 2);
    QCOMPARE(s->CompressRatio, 2);
    QCOMPARE(s->DataGap, 1);
    QCOMPARE(s->PreBlocks, 0);
    QCOMPARE(s->TriggerKind, 0);
    // Block 6 starts 22 frames (at 1000 Hz) before the record's trigger
    // point, counted round the buffer as the view's time zero is.
    const double first = kTrigger - 22.0 / 1000.0 / 86400.0;
    QCOMPARE(s->TriggerTime, first);
    QVERIFY(dataOfFile(file, *s) == blocksOf(f.data(h), 24, 6, 9));
    const QString info = recordTool("info", f.records / "range.DAT");
    for (const char* want : {"\nPreBlocks=0\n", "\nTriggerOffset=0\n", "\nTotalBlocks=4\n", "\nDataBytes=96\n",
                             "\nCompressRatio=2\n", "\nCompressedBlocks=2\n", "\nDataGap=1\n",
                             "\nTriggerKind=0\n", "\nUserText=用户保存当前波形!\\r\\n\n", "\nCheck=OK\n"})
        QVERIFY2(info.contains(u(want)), qPrintable(info));
    QCOMPARE(f.ctx.log, std::vector<std::string>{recording::rangeSaveLogLine(first)});
    QCOMPARE(f.ctx.notices, std::vector<std::string>{"保存的波形文件名为: range.DAT"});

    // The saved range loads as a record of its own.
    const auto again = recording::loadHistoryRecord(
        recording::FileSource((f.records / "range.DAT").string()), true, 0, 0);
    QVERIFY(again.record);
    QCOMPARE(again.record->compressedTailStart, 2);

    // Without a picture there is nothing to save.
    f.ctx.view.clearBuffer();
    f.reg.run("menuSaveCurrent");
    QVERIFY(!f.fileInfo());
    QCOMPARE(f.prompts.messages, std::vector<std::string>{"警告!不能存盘: 无显示波形数据"});
}

void HistoryWindowsTest::saveDialogNamesAndRefusals() {
    Fixture f;
    std::vector<uint16_t> ring(24, 7);
    f.ctx.ring.words = ring;
    f.ctx.ring.numChn = 3;
    f.ctx.ring.numSamp = 4;
    f.ctx.ring.state.hasData = true;
    f.ctx.ring.state.maxBlock = 2;
    auto open = [&f] {
        f.reg.run("menuSave");
        return f.fileInfo();
    };
    auto name = [&f](const char* n) {
        typeAndLeave(child<QLineEdit>(*f.fileInfo(), "EditFileName"), u(n));
    };

    // Cancel writes and logs nothing.
    QVERIFY(open());
    name("cancelled.DAT");
    click(*f.fileInfo(), "ButtonCancel");
    QVERIFY(!fs::exists(f.records / "cancelled.DAT"));
    QVERIFY(f.ctx.log.empty() && f.ctx.notices.empty());

    // A name that leaves the record directory is refused; the dialog stays.
    QVERIFY(open());
    for (const char* bad : {"../up.DAT", "sub/x.DAT", "", ".."}) {
        name(bad);
        click(*f.fileInfo(), "ButtonOK");
        QVERIFY(f.fileInfo());
        QCOMPARE(f.prompts.messages.back(), std::string("保存采样结果: 非法的文件名!"));
    }
    QVERIFY(!fs::exists(f.ctx.folder() / "up.DAT"));
    QCOMPARE(f.prompts.messages.size(), std::size_t(4));

    // An existing file is replaced only when the user says so (No is the default).
    recording::fixture::writeFile(f.records / "old.DAT", Bytes{1, 2, 3});
    name("old.DAT");
    f.prompts.answers = {false};
    click(*f.fileInfo(), "ButtonOK");
    QVERIFY(f.fileInfo());
    QCOMPARE(f.prompts.questions,
             std::vector<std::string>{"保存采样结果: 文件已存在,是否覆盖?\r\nold.DAT"});
    QCOMPARE(recording::fixture::readFile(f.records / "old.DAT"), (Bytes{1, 2, 3}));
    f.prompts.answers = {true};
    click(*f.fileInfo(), "ButtonOK");
    QVERIFY(!f.fileInfo());
    QVERIFY(recording::checkRecordBytes(recording::fixture::readFile(f.records / "old.DAT")).ok);

    // A file that cannot be created is reported, and nothing is logged for it.
    f.ctx.log.clear();
    fs::create_directory(f.records / "adir.DAT");
    QVERIFY(open());
    name("adir.DAT");
    f.prompts.answers = {true};
    click(*f.fileInfo(), "ButtonOK");
    QVERIFY2(f.prompts.messages.back().rfind("保存采样结果: 文件操作失败!\r\nadir.DAT", 0) == 0,
             f.prompts.messages.back().c_str());
    QVERIFY(f.ctx.log.empty());

    // The two text buttons.
    QVERIFY(open());
    auto* memo = child<QPlainTextEdit>(*f.fileInfo(), "MemoUserInfo");
    click(*f.fileInfo(), "ButtonDefaultInfo");
    QCOMPARE(memo->toPlainText(), u("手动保存信息!\n"));
    click(*f.fileInfo(), "ButtonExpInfo");
    QCOMPARE(memo->toPlainText(), u("缺省试验条件"));
    f.fileInfo()->resize(480, 330);
    click(*f.fileInfo(), "ButtonCancel");
    QCOMPARE(f.ctx.store().key("FormSize").readInt("FormFileInfo_Width", -1), 480);
}

void HistoryWindowsTest::testConditionWindow() {
    Fixture f;
    // Fault recording has the text from the start.
    QCOMPARE(f.ctx.testCondition, std::string("缺省试验条件"));
    f.reg.run("menuExpCondition");
    auto* d = f.ctx.mainWindow()->findChild<recordingui::TFormExpText*>("FormExpText");
    QVERIFY(d && d->isVisible());
    QCOMPARE(d->windowTitle(), u("试验条件输入"));
    QVERIFY(!d->isModal());
    auto* memo = child<QPlainTextEdit>(*d, "MemoExpText");
    QCOMPARE(memo->toPlainText(), u("缺省试验条件"));
    keepShot(*d, u("FormExpText"));

    // Every edit reaches fault recording at once.
    memo->setFocus();
    memo->selectAll();
    QTest::keyClicks(memo, u("110kV"));
    QCOMPARE(f.ctx.testCondition, std::string("110kV"));
    QTest::keyClick(memo, Qt::Key_Return);
    memo->insertPlainText(u("第二次"));  // as an input method enters it
    QCOMPARE(f.ctx.testCondition, std::string("110kV\r\n第二次"));
    QCOMPARE(f.ctx.store().key("FormSize").readText("ExpText", ""), std::string("110kV\r\n第二次"));

    auto* top = child<QCheckBox>(*d, "CheckBoxTopMost");
    QCOMPARE(top->text(), u("顶层窗口"));
    top->click();
    QVERIFY(d->windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(d->isVisible());
    top->click();
    QVERIFY(!(d->windowFlags() & Qt::WindowStaysOnTopHint));
    QCOMPARE(child<QPushButton>(*d, "ButtonHide")->text(), u("隐藏窗口"));
    click(*d, "ButtonHide");
    QVERIFY(!d->isVisible());
    f.reg.run("menuExpCondition");
    QVERIFY(d->isVisible());
    QCOMPARE(memo->toPlainText(), u("110kV\n第二次"));
    // The place of the open window is kept when the main window closes.
    d->move(123, 77);
    f.ctx.mainWindow()->close();
    QCOMPARE(f.ctx.store().key("FormSize").readInt("FormExpText_Left", -1), d->geometry().left());
}
