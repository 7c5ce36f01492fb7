// The recorder dialog's rules for continuous saving and its live texts,
// the continuous and scheduled settings as stored, and the command line's
// continuous options.
#include <gtest/gtest.h>

#include "acquisition/command_line.h"
#include "base/ole_date.h"
#include "config/persistence.h"
#include "config/recorder_dialog.h"
#include "config/schedule_table.h"
#include "test_support.h"

namespace movanta::config {
namespace {

Configuration defaults() {
    Configuration cfg;
    cfg.setDefaults(CardCapacity{}, Instance{});
    return cfg;
}

TEST(RecorderDialog, ContinuousSavingAdjustsTheBlockFields) {
    struct Case {
        const char *maxBlock, *endBlock, *wantMax, *wantEnd;
    } cases[] = {
        {"200", "500", "200", "500"},  // both kept
        {"1", "0", "10", "10"},        // a one-block ring becomes 10, the limit follows
        {"abc", "-3", "10", "10"},     // unreadable
        {"50", "0", "50", "50"},       // the limit takes the ring's value
        {"2", "x", "2", "2"},
    };
    for (const Case& c : cases) {
        const ContinuousBlockFields f = continuousBlockFields(c.maxBlock, c.endBlock);
        EXPECT_EQ(f.maxBlock, c.wantMax) << c.maxBlock << "/" << c.endBlock;
        EXPECT_EQ(f.endBlock, c.wantEnd) << c.maxBlock << "/" << c.endBlock;
    }
}

TEST(RecorderDialog, NamesForTheFileAndItsBackup) {
    struct Case {
        const char *file, *backup;
    } cases[] = {
        {"F001.DAT", "F001_BAK.DAT"},
        {"run.1.dat", "run.1_BAK.dat"},
        {"F001", "_BAKF001"},                        // no "." : "_BAK" in front of the name
        {"/data.d/F001", "/data.d/_BAKF001"},        // a folder's dot is not the name's
        {"/data/F001.DAT", "/data/F001_BAK.DAT"},
    };
    for (const Case& c : cases) EXPECT_EQ(defaultBackupFileName(c.file), c.backup) << c.file;
    EXPECT_EQ(currentTimeFileName(base::toOleDate({2024, 5, 6, 7, 8, 9, 0})), "F20240506070809.DAT");
}

TEST(RecorderDialog, SizeLineAndLiveTexts) {
    Configuration cfg = defaults();
    cfg.card.NumChn = 17;
    cfg.card.NumSamp = 300;
    cfg.card.ChnFrq = 1000.0f;
    // (1000 × 17 × 300 × 2 + 39876) div 1000; 1000 blocks of 0.3 s.
    EXPECT_EQ(continuousStatusText(cfg, "1000"), " 连续记录文件大小:10239KB, 等价采样时间：5m0.00s");
    EXPECT_EQ(continuousStatusText(cfg, "??"), " 连续记录文件大小:141KB, 等价采样时间：3.00s");  // counts as 10

    cfg.recorder.MaxBlock = 200;
    cfg.channels.CompressRatio = 20;
    const RecorderLiveTexts t = recorderLiveTexts(cfg, {"100", "10", "5", "20", "0"});
    EXPECT_EQ(t.status, "实时波形内存=1020KB, 等价采样时间=30.00s, 手动记录时间=33.30s");
    EXPECT_EQ(t.faultHint, "等价采样时间3.00s");
    EXPECT_EQ(t.compressHint, "等价压缩时间30.00s");
    EXPECT_EQ(t.endBlockHint, "处理数据无限制");
    EXPECT_FALSE(t.showDisplayRefresh);
    EXPECT_EQ(recorderLiveTexts(cfg, {"1", "", "", "", "1000"}).endBlockHint, "约10.2MB数据");
    EXPECT_TRUE(recorderLiveTexts(cfg, {"1", "", "", "", "1000"}).showDisplayRefresh);

    cfg.recorder.EndBlock = 0;
    EXPECT_EQ(endBlockLabelHint(cfg), "处理无限制");
    cfg.recorder.EndBlock = 1000;
    EXPECT_EQ(endBlockLabelHint(cfg), "约10.2MB数据");
    EXPECT_EQ(recorderDurationText(7322.5), "2h2m2.50s");
}

TEST(RecorderDialog, OkTakesTheContinuousChoiceOrRefusesIt) {
    struct Case {
        const char* what;
        int32_t maxBlock, endBlock;
        bool continuous, backup;
        const char* minutes;
        bool on, backupOn, ask;
        int32_t wantMinutes;
        const char* message;
    } cases[] = {
        {"saving", 200, 100, true, true, "5", true, true, true, 5, "请确保磁盘空间、记录长度等参数适当！"},
        {"no limit", 200, 0, true, true, "5", false, false, true, 5,
         "由于内存缓冲区块数＝1\n 或处理块上限=0\n而屏蔽自动连续存盘功能！"},
        {"one-block ring", 1, 100, true, false, "x", false, false, true, 1,
         "由于内存缓冲区块数＝1\n 或处理块上限=0\n而屏蔽自动连续存盘功能！"},
        {"off", 200, 100, false, true, "-4", false, false, false, 1, ""},
    };
    for (const Case& c : cases) {
        Configuration cfg = defaults();
        cfg.recorder.MaxBlock = c.maxBlock;
        cfg.recorder.EndBlock = c.endBlock;
        const ContinuousDialogResult r =
            confirmContinuousSave(cfg, {c.continuous, c.backup, c.minutes, "G.DAT", "G-B.DAT"});
        EXPECT_EQ(cfg.recorder.idContinuousSave, c.on ? 1 : 0) << c.what;
        EXPECT_EQ(cfg.recorder.idSafeSave, c.backupOn ? 1 : 0) << c.what;
        EXPECT_EQ(r.switchedOff, c.continuous && !c.on) << c.what;
        EXPECT_EQ(r.ask, c.ask) << c.what;
        EXPECT_EQ(r.message, c.message) << c.what;
        if (c.ask) {
            EXPECT_EQ(r.caption, "您选择了自动连续存盘功能") << c.what;
        }
        EXPECT_EQ(cfg.recorder.SafeSaveTime, c.wantMinutes) << c.what;
        EXPECT_EQ(r.minutesText, std::to_string(c.wantMinutes)) << c.what;
        EXPECT_EQ(cfg.recorder.ContinuousSaveFile, "G.DAT") << c.what;
        EXPECT_EQ(cfg.recorder.SafeSaveFileName, "G-B.DAT") << c.what;
    }
}

TEST(SavingSettings, ChoicesAreNotRestoredAndStoredValuesAreChecked) {
    movanta::testing::TempDir dir;
    auto store = movanta::testing::storeFromText(
        dir.path(),
        "[Movanta]\n\"idContinuousSave\"=dword:00000001\n\"idSafeSave\"=dword:00000001\n"
        "\"ContinuousSaveFile\"=\"\"\n\"SafeSaveFileName\"=\"/d/B.DAT\"\n\"SafeSaveTime\"=dword:fffffffb\n"
        "[ScheduleSave]\n\"NumScheduleSave\"=dword:0000000c\n\"ScheduleSetting\"=hex:01,02,03\n");
    Configuration cfg;
    loadAll(store, cfg, movanta::testing::unboundContext());
    EXPECT_EQ(cfg.recorder.idContinuousSave, 0);
    EXPECT_EQ(cfg.recorder.idSafeSave, 0);
    EXPECT_EQ(cfg.recorder.ContinuousSaveFile, "F001.DAT");
    EXPECT_EQ(cfg.recorder.SafeSaveFileName, "/d/B.DAT");
    EXPECT_EQ(cfg.recorder.SafeSaveTime, 1);
    EXPECT_EQ(cfg.schedule.NumScheduleSave, 10);
    // A table of the wrong size is not taken: the initial entries stand.
    EXPECT_EQ(unpackScheduleTable(cfg.scheduleEntries), initialScheduleTable());

    // What is stored comes back (the choices as written at exit).
    ScheduleTable t = initialScheduleTable();
    t[3].type = 2;
    t[3].duration = 1.5;
    packScheduleTable(t, cfg.scheduleEntries);
    cfg.schedule.idMaskScheduleSave = 1;
    cfg.recorder.ContinuousSaveFile = "/d/C.DAT";
    saveAll(store, cfg, movanta::testing::unboundContext());
    saveContinuousSaveValues(store.key("Movanta"), cfg);
    Configuration back;
    loadAll(store, back, movanta::testing::unboundContext());
    EXPECT_EQ(unpackScheduleTable(back.scheduleEntries), t);
    EXPECT_EQ(back.schedule.idMaskScheduleSave, 1);
    EXPECT_EQ(back.recorder.ContinuousSaveFile, "/d/C.DAT");
}

TEST(SavingSettings, TheCommandLinesContinuousOptions) {
    using acquisition::parseCommandLine;
    const auto cl = parseCommandLine({"--continuous", "c.DAT", "--backup", "b.DAT", "--backup-minutes", "3"});
    EXPECT_TRUE(cl.errors.empty());
    EXPECT_EQ(cl.continuousFile, "c.DAT");
    EXPECT_EQ(cl.backupFile, "b.DAT");
    EXPECT_EQ(cl.backupMinutes, 3);
    struct Case {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"--backup", "b.DAT"}, "--backup needs --continuous"},
        {{"--continuous", "c.DAT", "--backup-minutes", "3"}, "--backup-minutes needs --backup"},
        {{"--continuous", "c", "--backup", "b", "--backup-minutes", "0"}, "--backup-minutes: not a number"},
        {{"--continuous", "c", "--backup", "b", "--backup-minutes", "x"}, "--backup-minutes: not a number"},
        {{"--continuous"}, "--continuous"},
    };
    for (const Case& c : cases) {
        const auto r = parseCommandLine(c.args);
        ASSERT_FALSE(r.errors.empty()) << c.error;
        EXPECT_NE(r.errors[0].find(c.error), std::string::npos) << r.errors[0];
    }
}

}  // namespace
}  // namespace movanta::config
