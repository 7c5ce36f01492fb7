// The history dialog driven by its object names the way a user drives it, on
// a small window context: the check report of each kind of file, loading a
// range of blocks, deleting, updating the user text and repairing a cut
// record. The save dialog and the real main window have sources of their own.
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <vector>

#include "config/config_files.h"
#include "history_windows_fixture.h"
#include "recording/history.h"

using namespace movanta;
using namespace movanta::testing::historywindows;

namespace {

QStringList names(QWidget& d) {
    QStringList out;
    for (int i = 0; i < list(d)->count(); ++i) out << list(d)->item(i)->text();
    return out;
}
QString report(QWidget& d) {
    return child<QPlainTextEdit>(d, "Memo1")->toPlainText();
}
QString userText(QWidget& d) {
    return child<QPlainTextEdit>(d, "Memo2")->toPlainText();
}

}  // namespace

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

QTEST_MAIN(HistoryWindowsTest)
