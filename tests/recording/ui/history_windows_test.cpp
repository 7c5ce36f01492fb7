// The history dialog, the save dialog and the test condition window, driven
// by their object names the way a user drives them: first on a small window
// context whose ring and view the test sets, then in the real main window
// with run control and fault recording behind it.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <memory>

#include "../../app/recorder_program.h"
#include "../../config/ui/dialog_input.h"
#include "../../config/ui/window_test_support.h"
#include "../record_fixture.h"
#include "acquisition/card_driver.h"
#include "acquisition/fault_stage.h"
#include "acquisition/program_state.h"
#include "acquisition/run_controller.h"
#include "app/controller_bridge.h"
#include "app/form_main.h"
#include "base/gbk.h"
#include "base/ole_date.h"
#include "config/config_files.h"
#include "config/config_record.h"
#include "config/ui/command_registry.h"
#include "display/record_view.h"
#include "display/ui/waveform_view.h"
#include "recording/history.h"
#include "recording/record_file.h"
#include "recording/ui/form_exp_text.h"
#include "recording/ui/form_fault.h"
#include "recording/ui/form_file_info.h"
#include "recording/ui/history_windows.h"
#include "recording/ui/recording_windows.h"

using namespace movanta;
using movanta::recording::fixture::Bytes;
using movanta::testing::child;
using movanta::testing::click;
using movanta::testing::keepShot;
using movanta::testing::ScriptedPrompts;
using movanta::testing::TestWindowContext;
using movanta::testing::typeAndLeave;
namespace fs = std::filesystem;

namespace {

QString u(const char* s) {
    return QString::fromUtf8(s);
}
QString u(const std::string& s) {
    return QString::fromStdString(s);
}

const double kTrigger = base::toOleDate({2004, 7, 12, 23, 52, 22, 0});
constexpr const char* kName = "F20040712235222.DAT";

/// A context whose block ring, view and fault recording the test sets.
class HistoryContext : public TestWindowContext {
public:
    HistoryContext() : TestWindowContext(0) {}
    const display::ViewModel* viewModel() const override { return &view; }
    configui::BlockRing blockRing() override { return ring; }
    void setTestCondition(const std::string& text) override { testCondition = text; }

    display::ViewModel view;
    configui::BlockRing ring;
    std::string testCondition;
};

/// Records of 2 analog and 3 switch channels (3 words a frame), 4 frames a
/// block, 1000 Hz, the trigger in block 1 at frame 2; the context's
/// configuration describes the same blocks.
struct Fixture {
    HistoryContext ctx;
    ScriptedPrompts prompts;
    configui::CommandRegistry reg;
    fs::path records;
    config::Configuration recCfg = recording::fixture::makeConfig(2, 3, 4);
    config::ConfigRecord recImage = config::packConfigRecord(recCfg, 0);

    Fixture() {
        records = ctx.folder() / "records";
        fs::create_directories(records);
        ctx.cfg.SavePath = records.string() + "/";
        ctx.cfg.channels.Analog_Num = 2;
        ctx.cfg.channels.SW_Num = 3;
        ctx.cfg.card.NumChn = 3;
        ctx.cfg.card.NumSamp = 4;
        ctx.cfg.card.ChnFrq = 1000.0f;
        recordingui::registerHistoryWindows(ctx, reg);
    }

    recording::RecordHeader header(int blocks) const {
        recording::RecordHeader h = recording::fixture::headerFor(recCfg, blocks);
        h.TriggerTime = kTrigger;
        return h;
    }
    Bytes data(const recording::RecordHeader& h) const {
        return recording::fixture::patternData(static_cast<std::size_t>(h.DataBytes));
    }
    Bytes record(const recording::RecordHeader& h, const std::string& text = "试验记录") const {
        const std::string gbk = base::utf8ToGbk(text);
        return recording::fixture::assemble(h, data(h), recImage, static_cast<int32_t>(gbk.size()),
                                            gbk);
    }
    void write(const std::string& name, const Bytes& b) const {
        recording::fixture::writeFile(records / name, b);
    }

    recordingui::TFormFault* openFault() {
        reg.run("menuSelectFault");
        auto* d = ctx.mainWindow()->findChild<recordingui::TFormFault*>("FormFault");
        return d && d->isVisible() ? d : nullptr;
    }
    recordingui::TFormFileInfo* fileInfo() {
        auto* d = ctx.mainWindow()->findChild<recordingui::TFormFileInfo*>("FormFileInfo");
        return d && d->isVisible() ? d : nullptr;
    }
};

QListWidget* list(QWidget& d) {
    return child<QListWidget>(d, "FileListBox1");
}
QStringList names(QWidget& d) {
    QStringList out;
    for (int i = 0; i < list(d)->count(); ++i) out << list(d)->item(i)->text();
    return out;
}
void select(QWidget& d, const char* name) {
    const auto found = list(d)->findItems(u(name), Qt::MatchExactly);
    QVERIFY2(!found.isEmpty(), name);
    list(d)->setCurrentItem(found.front());
}
QString report(QWidget& d) {
    return child<QPlainTextEdit>(d, "Memo1")->toPlainText();
}
QString userText(QWidget& d) {
    return child<QPlainTextEdit>(d, "Memo2")->toPlainText();
}
/// Types a text (any characters) into a field as an input method does, and leaves it.
void enter(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    edit->insert(text);
    QTest::keyClick(edit, Qt::Key_Tab);
}
QString field(QWidget& d, const char* name) {
    return child<QLineEdit>(d, name)->text();
}

/// The sample bytes of blocks first … last of `data` (`blockBytes` each).
Bytes blocksOf(const Bytes& data, std::size_t blockBytes, int first, int last) {
    return Bytes(data.begin() + static_cast<std::ptrdiff_t>(first * blockBytes),
                 data.begin() + static_cast<std::ptrdiff_t>((last + 1) * blockBytes));
}
Bytes dataOfFile(const Bytes& file, const recording::RecordHeader& h) {
    return Bytes(file.begin() + 92, file.begin() + 92 + h.DataBytes);
}
/// What `movanta-rec COMMAND FILE` prints; empty when it fails.
QString recordTool(const char* command, const fs::path& file) {
    QProcess tool;
    tool.start(u(MOVANTA_REC), {u(command), u(file.string())});
    if (!tool.waitForFinished(30000) || tool.exitCode() != 0) return {};
    return QString::fromUtf8(tool.readAllStandardOutput());
}
std::string userTextOf(const fs::path& file) {
    recording::FileSource src(file.string());
    const auto h = recording::readHeader(src);
    if (!h) return "(no header)";
    const auto t = recording::readUserText(src, *h);
    return t ? base::gbkToUtf8(t->gbk) : "(no text)";
}

}  // namespace

class HistoryWindowsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QApplication::setFont(app::TFormMain::appFont());
        m_cwd = fs::current_path();
    }
    // A save makes the record directory current; the test's folder goes away.
    void cleanup() { fs::current_path(m_cwd); }

    void checkReportOfEachKindOfFile();
    void blocksThreeToFiveOfATenBlockRecord();
    void deleteAsksFirst();
    void updatingTheUserText();
    void repairOfACutRecord();
    void savingTheRing();
    void savingTheDisplayedRangeOfALoadedRecord();
    void saveDialogNamesAndRefusals();
    void testConditionWindow();
    void inTheRealMainWindow();

private:
    fs::path m_cwd;
};

void HistoryWindowsTest::checkReportOfEachKindOfFile() {
    Fixture f;
    const recording::RecordHeader h = f.header(10);
    const Bytes good = f.record(h);
    f.write(kName, good);
    Bytes magic = good;
    magic[8] = 'X';
    f.write("F1MAGIC.DAT", magic);
    recording::RecordHeader wrong = h;
    wrong.DataBytes += 2;
    Bytes header = good;
    const auto packed = recording::packRecordHeader(wrong);
    std::copy(packed.begin(), packed.end(), header.begin());
    f.write("F2HEADER.DAT", header);
    Bytes config = good;
    base::putU32le(&config[92 + static_cast<std::size_t>(h.DataBytes)],
                   5);  // the record's size field
    f.write("F3CONFIG.DAT", config);
    Bytes bigger = good;
    bigger.push_back(0);
    f.write("F4SIZE.DAT", bigger);
    Bytes cut = good;
    cut.resize(92 + 24 * 5 / 2);  // two and a half blocks
    f.write("F5CUT.DAT", cut);
    recording::fixture::writeFile(f.records / "notes.txt", Bytes{1, 2, 3});

    auto* d = f.openFault();
    QVERIFY(d);
    QCOMPARE(d->windowTitle(), u("历史数据库管理"));
    // Record files of the save path only, in name order; nothing named yet.
    QCOMPARE(names(*d), QStringList({u("F1MAGIC.DAT"), u("F20040712235222.DAT"), u("F2HEADER.DAT"),
                                     u("F3CONFIG.DAT"), u("F4SIZE.DAT"), u("F5CUT.DAT")}));
    QCOMPARE(field(*d, "EditFileName"), u("F*.DAT"));
    QCOMPARE(report(*d), u("非法的文件名!"));

    const QString unusable = u("结论: 本历史数据文件不可用(未知格式)!\n\n历史数据库:");
    const struct {
        const char* name;
        QString starts, ends;
        bool fix;
        QString user;
    } cases[] = {
        {kName,
         u("结论: "
           "可使用本历史数据文件!\n\n历史数据库:F20040712235222.DAT\n记录日期为:2004-07-12,23:52:"
           "22\n"
           " 文件版本为:2.1\n AD板总通道数=3,每块采样数=4,AD芯片位数=12,"),
         u("\n 记录触发类型: 手动\n 要求数据容量=0KB\n\nOK! 文件内部格式正确!\n"), false,
         u("试验记录")},
        {"F1MAGIC.DAT",
         unusable + u("F1MAGIC.DAT\n文件头标志错误!"),
         u("文件头标志错误!"),
         false,
         {}},
        {"F2HEADER.DAT",
         unusable + u("F2HEADER.DAT\n记录日期为:"),
         u("\n错误:文件头格式错误"),
         false,
         {}},
        {"F3CONFIG.DAT",
         unusable + u("F3CONFIG.DAT\n"),
         u("\n错误:文件配置信息格式错误"),
         true,
         {}},
        {"F4SIZE.DAT", unusable + u("F4SIZE.DAT\n"), u("\n错误:文件尺寸不匹配"), true,
         u("试验记录")},
        {"F5CUT.DAT", unusable + u("F5CUT.DAT\n"), u("\n错误:文件配置信息格式错误"), true, {}},
    };
    for (const auto& c : cases) {
        select(*d, c.name);
        QCOMPARE(field(*d, "EditFileName"), u(c.name));
        QVERIFY2(report(*d).startsWith(c.starts), qPrintable(report(*d)));
        QVERIFY2(report(*d).endsWith(c.ends), qPrintable(report(*d)));
        QCOMPARE(child<QPushButton>(*d, "ButtonFixFile")->isEnabled(), c.fix);
        QCOMPARE(userText(*d), c.user);
        if (std::string(c.name) == kName) keepShot(*d, u("FormFault"));
    }
    // A typed name is checked as it is typed.
    typeAndLeave(child<QLineEdit>(*d, "EditFileName"), u("nothere.DAT"));
    QCOMPARE(report(*d), u("非法的文件名!"));
    // OK needs a usable file; the dialog stays.
    click(*d, "ButtonOK");
    QCOMPARE(f.prompts.messages, std::vector<std::string>{"确定操作无效: 未选定有效文件"});
    QVERIFY(d->isVisible());
    QVERIFY(!f.ctx.shown.storedRecordShown());
    d->resize(700, 500);
    click(*d, "ButtonCancel");
    QVERIFY(!d->isVisible());
    QVERIFY(!f.ctx.shown.storedRecordShown());
    // The dialog's place is kept under \FormSize.
    QCOMPARE(f.ctx.store().key("FormSize").readInt("FormFault_Width", -1), 700);
    QCOMPARE(f.ctx.store().key("FormSize").readInt("FormFault_Height", -1), 500);
}

void HistoryWindowsTest::blocksThreeToFiveOfATenBlockRecord() {
    Fixture f;
    const recording::RecordHeader h = f.header(10);  // trigger in block 1
    f.write(kName, f.record(h));
    auto* d = f.openFault();
    QVERIFY(d);
    select(*d, kName);
    auto* all = child<QCheckBox>(*d, "CheckBoxDispAll");
    auto* begin = child<QLineEdit>(*d, "EditBeginBlock");
    auto* end = child<QLineEdit>(*d, "EditEndBlock");
    QCOMPARE(all->text(), u("显示全范围"));
    QVERIFY(all->isChecked());
    QVERIFY(!begin->isEnabled() && !end->isEnabled());
    QCOMPARE(begin->text(), u("0"));
    QCOMPARE(end->text(), u("9"));
    QCOMPARE(begin->toolTip(), u("范围为0~9"));
    QCOMPARE(end->toolTip(), u("范围为0~9"));

    all->click();
    QVERIFY(begin->isEnabled() && end->isEnabled());
    // The range rules as the user types: beyond the record, and a first
    // block after the last one.
    typeAndLeave(end, u("12"));
    QCOMPARE(end->text(), u("9"));
    typeAndLeave(begin, u("7"));
    typeAndLeave(end, u("5"));
    QCOMPARE(end->text(), u("7"));
    typeAndLeave(begin, u("3"));
    typeAndLeave(end, u("5"));
    QCOMPARE(begin->text(), u("3"));
    QCOMPARE(end->text(), u("5"));
    click(*d, "ButtonOK");
    QVERIFY(!d->isVisible());

    const recording::HistoryRecord* r = f.ctx.shown.record();
    QVERIFY(r);
    QCOMPARE(f.ctx.shown.source(), recording::ShownSource::File);
    QCOMPARE(f.ctx.shown.file(), (f.records / kName).string());
    QCOMPARE(f.ctx.borrows, 1);
    QCOMPARE(r->blocks, 3);
    QCOMPARE(r->firstFileBlock, 3);
    // The trigger lies before the range: the range's first frame.
    QCOMPARE(r->triggerBlock, 0);
    QCOMPARE(r->triggerOffset, 0);
    const Bytes want = blocksOf(f.data(h), 24, 3, 5);
    QCOMPARE(r->words.size(), want.size() / 2);
    QVERIFY(std::equal(r->words.begin(), r->words.end(),
                       reinterpret_cast<const uint16_t*>(want.data())));
    QCOMPARE(r->text, std::string("试验记录"));

    // Opened again: the file confirmed last is selected, the whole range checked.
    d = f.openFault();
    QVERIFY(d);
    QCOMPARE(list(*d)->currentItem()->text(), u(kName));
    QVERIFY(all->isChecked());
    QVERIFY(report(*d).startsWith(u("结论: 可使用")));
    // A double click in the list loads the whole record.
    emit list(*d)->itemDoubleClicked(list(*d)->currentItem());
    QVERIFY(!d->isVisible());
    QCOMPARE(f.ctx.shown.record()->blocks, 10);
    QCOMPARE(f.ctx.shown.record()->triggerBlock, 1);
    QCOMPARE(f.ctx.shown.record()->triggerOffset, 2);

    // Nothing is loaded, and the dialog does not open, while a run is active.
    f.ctx.running = true;
    QVERIFY(!f.reg.enabled("menuSelectFault"));
    QVERIFY(!f.reg.enabled("ToolButtonSelectFault"));
}

void HistoryWindowsTest::deleteAsksFirst() {
    Fixture f;
    f.write("F1.DAT", f.record(f.header(2)));
    f.write("F2.DAT", f.record(f.header(2)));
    Bytes bad = f.record(f.header(2));
    bad[9] = 'X';
    f.write("F3.DAT", bad);
    auto* d = f.openFault();
    QVERIFY(d);

    select(*d, "F3.DAT");
    click(*d, "ButtonDelete");
    QCOMPARE(f.prompts.messages, std::vector<std::string>{"删除操作无效: 未选定有效文件"});
    QVERIFY(f.prompts.questions.empty());
    QVERIFY(fs::exists(f.records / "F3.DAT"));

    select(*d, "F1.DAT");
    f.prompts.answers = {false};
    click(*d, "ButtonDelete");
    QCOMPARE(f.prompts.questions, std::vector<std::string>{"删除文件: 确实要删除文件 F1.DAT 吗?"});
    QVERIFY(fs::exists(f.records / "F1.DAT"));
    f.prompts.answers = {true};
    click(*d, "ButtonDelete");
    QVERIFY(!fs::exists(f.records / "F1.DAT"));
    // The list no longer holds it; the next file is named and checked.
    QCOMPARE(names(*d), QStringList({u("F2.DAT"), u("F3.DAT")}));
    QCOMPARE(field(*d, "EditFileName"), u("F2.DAT"));
    QVERIFY(report(*d).startsWith(u("结论: 可使用")));
}

void HistoryWindowsTest::updatingTheUserText() {
    Fixture f;
    f.write(kName, f.record(f.header(3), "旧的说明"));
    auto* d = f.openFault();
    QVERIFY(d);
    select(*d, kName);
    QCOMPARE(userText(*d), u("旧的说明"));
    child<QPlainTextEdit>(*d, "Memo2")->setPlainText(u("新的说明\n第二行"));
    click(*d, "ButtonUpdateUserInfo");
    QVERIFY(f.prompts.messages.empty());
    QCOMPARE(userTextOf(f.records / kName), std::string("新的说明\r\n第二行"));
    QVERIFY(recording::checkRecord(recording::FileSource((f.records / kName).string())).ok);
    typeAndLeave(child<QLineEdit>(*d, "EditFileName"), u(kName));
    QCOMPARE(userText(*d), u("新的说明\n第二行"));

    typeAndLeave(child<QLineEdit>(*d, "EditFileName"), u("nothere.DAT"));
    click(*d, "ButtonUpdateUserInfo");
    QCOMPARE(f.prompts.messages, std::vector<std::string>{"更新说明信息无效: 未选定有效文件"});
}

void HistoryWindowsTest::repairOfACutRecord() {
    Fixture f;
    const recording::RecordHeader h = f.header(10);
    Bytes cut = f.record(h);
    cut.resize(92 + 24 * 6 +
               11);  // cut inside block 6 while it was written: no configuration record
    f.write(kName, cut);
    recording::fixture::writeFile(f.records / "F.fcg", config::makeConfigFile(f.recImage));
    recording::fixture::writeFile(f.records / "short.fcg", Bytes(100, 0));

    auto* d = f.openFault();
    QVERIFY(d);
    select(*d, kName);
    auto* fix = child<QPushButton>(*d, "ButtonFixFile");
    QVERIFY(fix->isEnabled());
    // The chooser cancelled: nothing happens.
    click(*d, "ButtonFixFile");
    QCOMPARE(f.prompts.titles, std::vector<std::string>{"选择要修复的数据文件配套的配置文件"});
    QVERIFY(!fs::exists(f.records / "F20040712235222-Fix.DAT"));
    // A file that is not a configuration file is refused.
    f.prompts.files = {(f.records / "short.fcg").string()};
    click(*d, "ButtonFixFile");
    QCOMPARE(f.prompts.messages, std::vector<std::string>{"打开配置文件错误: 文件大小不对!"});
    QVERIFY(!fs::exists(f.records / "F20040712235222-Fix.DAT"));

    f.prompts.files = {(f.records / "F.fcg").string()};
    click(*d, "ButtonFixFile");
    const fs::path fixed = f.records / "F20040712235222-Fix.DAT";
    QVERIFY(fs::exists(fixed));
    // The new file is named and reported at once.
    QCOMPARE(field(*d, "EditFileName"), u("F20040712235222-Fix.DAT"));
    QVERIFY(names(*d).contains(u("F20040712235222-Fix.DAT")));
    QVERIFY2(report(*d).startsWith(u("结论: 可使用本历史数据文件!")), qPrintable(report(*d)));
    QCOMPARE(userText(*d), u("修复的历史数据文件"));
    QVERIFY(!fix->isEnabled());
    // The six whole blocks are kept.
    const Bytes bytes = recording::fixture::readFile(fixed);
    const auto fh = recording::unpackRecordHeader(bytes);
    QVERIFY(fh);
    QCOMPARE(fh->TotalBlocks, 6);
    QVERIFY(dataOfFile(bytes, *fh) == blocksOf(f.data(h), 24, 0, 5));

    // The record tool accepts the repaired file.
    const QString checked = recordTool("check", f.records / "F20040712235222-Fix.DAT");
    QVERIFY2(checked.endsWith(u(": OK\n")), qPrintable(checked));
}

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

QTEST_MAIN(HistoryWindowsTest)
#include "history_windows_test.moc"
