// Scheduled saving: when schemes fall due, what their files hold, the slots'
// limits and failures, the stored table read from untrusted bytes, and the
// rules of the schedule panel. Its own program: the files of a scheme are
// made in the current directory (the record directory in the program), and
// failing writes are made in a forked child under a file-size limit.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <random>

#include "base/bytes.h"
#include "base/ole_date.h"
#include "config/config_record.h"
#include "config/schedule_table.h"
#include "recording/continuous_save.h"
#include "recording/schedule_dialog.h"
#include "recording/schedule_save.h"
#include "record_fixture.h"

namespace movanta::recording {
namespace {

namespace fs = std::filesystem;
using config::ScheduleEntry;

// One second as a fraction of a day, the unit of the OLE dates used as block stamps, so 50 ms is
// 0.05 × kSecond.
constexpr double kSecond = 1.0 / 86400.0;

// An OLE date (days as a double) from calendar fields, with the milliseconds optional.
double at(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
    return base::toOleDate(base::DateTimeFields{y, mo, d, h, mi, s, ms});
}

// A type 1 (at-time) scheme. The cases use kind 0 with an hour for daily, kind 1 with hour −1 for
// hourly, and kind 2 with hour and minute −1 for every minute. The other fields keep the
// ScheduleEntry defaults.
ScheduleEntry atTime(int kind, int h, int m, int s) {
    ScheduleEntry e;
    e.type = 1;
    e.timeKind = static_cast<uint8_t>(kind);
    e.hour = static_cast<int16_t>(h);
    e.minute = static_cast<int16_t>(m);
    e.second = static_cast<int16_t>(s);
    return e;
}

// A type 2 (periodic) scheme: h:m:s is the period, `duration` the seconds each occurrence records,
// and `backup` sets safeBackup to 1.
ScheduleEntry periodic(int h, int m, int s, double duration, bool backup = false) {
    ScheduleEntry e;
    e.type = 2;
    e.hour = static_cast<int16_t>(h);
    e.minute = static_cast<int16_t>(m);
    e.second = static_cast<int16_t>(s);
    e.duration = duration;
    e.safeBackup = backup ? 1 : 0;
    return e;
}

/// A working directory of its own for the files of the schemes.
struct InTempDir {
    // Two random_device draws name the directory. The process then changes into it, so the scheme
    // files, written by relative name, land there and nowhere else.
    InTempDir() : previous(fs::current_path()) {
        std::random_device rd;
        path = fs::temp_directory_path() / ("movanta-sch-" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(path);
        fs::current_path(path);
    }
    // The previous directory comes back before the removal, so later tests do not run inside a
    // deleted directory. The error_code overload keeps the destructor from throwing.
    ~InTempDir() {
        fs::current_path(previous);
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    // Sorted by bytes, so the expected lists are fixed. '-' sorts before '.', so "F…-0-2.DAT" and
    // "F…-0-BAK.DAT" come before "F…-0.DAT".
    std::vector<std::string> files() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(path)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    fs::path previous, path;
};

/// 2 analog channels and 1 switch word, 600 frames a block at 12 kHz.
struct ScheduledRun {
    // numChn is 3 here, and block() builds 3 words a frame. 600 frames at 12 kHz make a 50 ms
    // block. Mask 0 leaves scheduling on; the masked case below shows a mask of 1 turns it off.
    ScheduledRun() {
        cfg = fixture::makeConfig(2, 1, 600);
        cfg.card.ChnFrq = 12000.0f;
        cfg.schedule.NumScheduleSave = 1;
        cfg.schedule.idMaskScheduleSave = 0;
    }
    // Unused entries keep the initial table's values, and the count follows the number of schemes
    // given.
    void setSchemes(const std::vector<ScheduleEntry>& schemes) {
        config::ScheduleTable t = config::initialScheduleTable();
        for (std::size_t i = 0; i < schemes.size(); ++i) t[i] = schemes[i];
        config::packScheduleTable(t, cfg.scheduleEntries);
        cfg.schedule.NumScheduleSave = static_cast<int32_t>(schemes.size());
    }
    // The record is packed again on each call, so it reflects any change made to cfg since. The
    // block length given is 600 / 12000 = 0.05 s.
    bool prepare(ScheduleSaveObj& s, int32_t maxBlock = 200) {
        rec = config::packConfigRecord(cfg, 0);
        return s.prepare(cfg, true, maxBlock, 600.0 / 12000.0, rec);
    }
    // Word i of block k is k × 31 + i, cut to 16 bits. The first word, k × 31, lets firstBlockOf
    // recover k by dividing by 31, which holds while k × 31 stays below 65536 (k ≤ 2114). The
    // tests stay far below that.
    std::vector<uint16_t> block(int64_t k) const {
        std::vector<uint16_t> b(3 * 600);
        for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint16_t>(k * 31 + static_cast<int64_t>(i));
        return b;
    }
    /// Blocks first … last − 1, stamped `start` + k × 50 ms.
    void feed(ScheduleSaveObj& s, double start, int64_t first, int64_t last) const {
        // Each stamp comes from k, not from the position in this call. A second call starting at
        // `first` = 100 therefore continues the same timeline. CheckDue runs before WriteBlock, so
        // the block in which a scheme falls due is the first one its file holds.
        for (int64_t k = first; k < last; ++k) {
            const double t = start + static_cast<double>(k) * 0.05 * kSecond;
            s.CheckDue(t);
            s.WriteBlock(block(k), t);
        }
    }
    config::Configuration cfg;
    config::ConfigRecord rec{};
};

/// The first block a file holds, found by its words.
int64_t firstBlockOf(const std::string& file, const ScheduledRun& run, int32_t blocks) {
    // Block 0's first word gives k. Every one of the `blocks` blocks is then compared word by word
    // with run.block(k + j), so a match also proves the blocks are consecutive. Any missing header
    // or data, wrong size (2 bytes a word) or differing word gives −1.
    FileSource src(file);
    const auto h = readHeader(src);
    if (!h) return -1;
    const auto d = readData(src, *h, 0, 0);
    if (!d) return -1;
    const int64_t k = base::getU16le(d->data()) / 31;
    for (int32_t j = 0; j < blocks; ++j) {
        const auto w = run.block(k + j);
        const auto dj = readData(src, *h, j, j);
        if (!dj || dj->size() != w.size() * 2) return -1;
        for (std::size_t i = 0; i < w.size(); ++i)
            if (base::getU16le(&(*dj)[2 * i]) != w[i]) return -1;
    }
    return k;
}

// ---------------------------------------------------------------- due times

TEST(ScheduleDue, AtTimeSchemesAcrossMidnightHoursAndMinutes) {
    // p is the previous block's stamp and t the current one; a time is due when it lies in (p, t].
    // For example, daily 10:00:01 is due for t = 10:00:01 but not for p = 10:00:01. Cases with p =
    // 0.0 stand for a run's first block.
    const double p = at(2024, 5, 6, 23, 59, 59, 300), t = at(2024, 5, 7, 0, 0, 0, 100);
    struct Case {
        const char* what;
        ScheduleEntry e;
        double p, t;
        bool due;
    } cases[] = {
        // Midnight between the blocks, the time late in the day: b moves on a day.
        {"daily 23:59:59.5 (at 23:59:59)", atTime(0, 23, 59, 59), p, t, false},
        {"daily 23:59:59 in the block before", atTime(0, 23, 59, 59), at(2024, 5, 6, 23, 59, 58, 900), p, true},
        // Midnight between the blocks, the time early in the day: a moves back.
        {"daily 00:00:00", atTime(0, 0, 0, 0), p, t, true},
        {"daily 00:00:01", atTime(0, 0, 0, 1), p, t, false},
        {"daily 08:00 in a run started at 10:00", atTime(0, 8, 0, 0), 0.0, at(2024, 5, 6, 10, 0, 0), true},
        {"daily 12:00 between 10:00:00 and 10:00:01", atTime(0, 12, 0, 0), at(2024, 5, 6, 10, 0, 0),
         at(2024, 5, 6, 10, 0, 1), false},
        {"daily 10:00:01 reached", atTime(0, 10, 0, 1), at(2024, 5, 6, 10, 0, 0, 500), at(2024, 5, 6, 10, 0, 1),
         true},
        {"daily 10:00:01 already passed", atTime(0, 10, 0, 1), at(2024, 5, 6, 10, 0, 1),
         at(2024, 5, 6, 10, 0, 1, 500), false},
        {"hourly at 05:00, first block at 10:30", atTime(1, -1, 5, 0), 0.0, at(2024, 5, 6, 10, 30, 0), true},
        {"hourly at 45:00, first block at 10:30", atTime(1, -1, 45, 0), 0.0, at(2024, 5, 6, 10, 30, 0), false},
        {"hourly at 00:00 across the hour", atTime(1, -1, 0, 0), at(2024, 5, 6, 10, 59, 59, 900),
         at(2024, 5, 6, 11, 0, 0, 100), true},
        {"hourly at 59:59.9 across the hour", atTime(1, -1, 59, 59), at(2024, 5, 6, 10, 59, 59, 950),
         at(2024, 5, 6, 11, 0, 0, 100), false},
        {"every minute at 30 s", atTime(2, -1, -1, 30), at(2024, 5, 6, 10, 0, 29, 980), at(2024, 5, 6, 10, 0, 30, 30),
         true},
        {"every minute at 0 s across the minute", atTime(2, -1, -1, 0), at(2024, 5, 6, 10, 0, 59, 980),
         at(2024, 5, 6, 10, 1, 0, 30), true},
        {"every minute at 10 s, first block at 40 s", atTime(2, -1, -1, 10), 0.0, at(2024, 5, 6, 10, 0, 40), true},
    };
    // Each entry is checked first, as a stored entry is before use.
    for (const Case& c : cases) {
        EXPECT_EQ(atTimeDue(config::checkedScheduleEntry(c.e), c.p, c.t), c.due) << c.what;
    }
}

TEST(ScheduleDue, BlockCountsAndNames) {
    struct Case {
        double duration, block;
        int32_t target;
    } targets[] = {{3600.0, 0.3, 12000}, {1.5, 0.05, 30}, {0.01, 0.3, 1}, {172800.0, 0.05, 3456000}, {1.0, 0.0, 1}};
    for (const auto& c : targets) EXPECT_EQ(scheduleTargetBlocks(c.duration, c.block), c.target) << c.duration;
    // Backup blocks are minutes × 60 / block length, never fewer than 2. For example 600 / 0.25 =
    // 2400, while 60 / 100 and 60 / 60 both give 2.
    struct Backup {
        int32_t minutes;
        double block;
        int32_t blocks;
    } backups[] = {{1, 0.3, 200}, {1, 100.0, 2}, {10, 0.25, 2400}, {1, 60.0, 2}};
    for (const auto& c : backups) EXPECT_EQ(scheduleBackupBlocks(c.minutes, c.block), c.blocks) << c.block;

    // Names are "F", then yyyymmddhhmmss, "-" and the scheme index; the backup adds "-BAK" before
    // ".DAT".
    const double t = at(2024, 5, 6, 7, 8, 9);
    EXPECT_EQ(scheduleFileName(t, 3), "F20240506070809-3.DAT");
    EXPECT_EQ(scheduleBackupName(t, 3), "F20240506070809-3-BAK.DAT");
}

// ---------------------------------------------------------------- the object

// Periodic grid times fall on block boundaries here (blocks of 50 ms), so a
// scheme falls due in the block of its grid time or, by the rounding of
// the day fractions, in the one after it.
bool dueAround(int64_t first, int64_t k) { return first == k || first == k + 1; }

/// Every minute at second 1; in a run whose first block is stamped
/// 07:00:00.52 it falls due in block 10 (07:00:01.02), clear of any edge.
ScheduleEntry everyMinuteAtOne(double duration, bool backup = false) {
    // An at-time scheme of kind 2 at second 1, with `duration` seconds to record and an optional
    // backup.
    ScheduleEntry e = atTime(2, -1, -1, 1);
    e.duration = duration;
    e.safeBackup = backup ? 1 : 0;
    return e;
}
// Block 9 is stamped 07:00:00.97 and block 10 07:00:01.02, so second 1 falls in (p, t] of block
// 10.
double sevenOClock() { return at(2024, 5, 6, 7, 0, 0, 520); }

TEST(ScheduleSaveObj, APeriodicSchemeWritesAFileEveryPeriodOfItsDuration) {
    // Every 3 s for 1.5 s, blocks of 600 frames at 12 kHz (50 ms): a file of
    // 30 blocks at 3 s, 6 s and 9 s of an 11-second run, none in the first block.
    InTempDir dir;
    ScheduledRun run;
    run.setSchemes({periodic(0, 0, 3, 1.5)});
    ScheduleSaveObj s;
    std::vector<std::string> log;
    s.setLog([&](const std::string& l) { log.push_back(l); });
    // prepare must succeed before any block is fed; it reads the schemes from cfg.
    ASSERT_TRUE(run.prepare(s));
    const double start = at(2024, 5, 6, 7, 8, 0);
    // 220 blocks of 50 ms are 11 s, so grid times at 3, 6 and 9 s fall at blocks 60, 120 and 180.
    run.feed(s, start, 0, 220);
    // CloseAll closes whatever is still open; every slot is free after it.
    s.CloseAll();
    EXPECT_EQ(s.activeSlots(), 0);
    const auto files = dir.files();
    ASSERT_EQ(files, (std::vector<std::string>{"F20240506070803-0.DAT", "F20240506070806-0.DAT",
                                               "F20240506070809-0.DAT"}));
    const int64_t grid[] = {60, 120, 180};
    for (std::size_t i = 0; i < files.size(); ++i) {
        FileSource src(files[i]);
        ASSERT_TRUE(checkRecord(src).ok) << files[i];
        const auto h = readHeader(src);
        EXPECT_EQ(h->TotalBlocks, 30) << files[i];
        EXPECT_EQ(h->layout, RecordLayout::Continuous);
        const int64_t first = firstBlockOf(files[i], run, 30);
        EXPECT_TRUE(dueAround(first, grid[i])) << files[i] << " starts with block " << first;
        // The header's trigger time is the stamp of the file's first block.
        EXPECT_NEAR(h->TriggerTime, start + static_cast<double>(first) * 0.05 * kSecond, 1e-9);
        // Each file carries the configuration record that prepare was given.
        EXPECT_EQ(*readConfiguration(src, *h), fixture::Bytes(run.rec.begin(), run.rec.end()));
    }
    EXPECT_TRUE(log.empty()) << log.front();
}

TEST(ScheduleSaveObj, SchedulingIsOffWhenMaskedUnusedOrWithoutARing) {
    struct Case {
        const char* what;
        int32_t mask, count, maxBlock;
        uint8_t type;
    } cases[] = {
        {"masked", 1, 1, 200, 2},
        {"no schemes in use", 0, 0, 200, 2},
        {"the scheme in use has no type", 0, 1, 200, 0},
        {"one-block ring", 0, 1, 1, 2},
    };
    // Each case gets its own directory and run. Feeding after a failed prepare must write no file,
    // so CheckDue and WriteBlock do nothing unprepared.
    for (const Case& c : cases) {
        InTempDir dir;
        ScheduledRun run;
        ScheduleEntry e = periodic(0, 0, 1, 0.5);
        e.type = c.type;
        run.setSchemes({e});
        // This overrides the count setSchemes set, so the "no schemes in use" case keeps one entry
        // in the table.
        run.cfg.schedule.NumScheduleSave = c.count;
        run.cfg.schedule.idMaskScheduleSave = c.mask;
        ScheduleSaveObj s;
        EXPECT_FALSE(run.prepare(s, c.maxBlock)) << c.what;
        run.feed(s, at(2024, 5, 6, 7, 8, 0), 0, 100);
        s.CloseAll();
        EXPECT_TRUE(dir.files().empty()) << c.what;
    }
}

TEST(ScheduleSaveObj, APeriodicGridFollowsTheClockWhenItJumps) {
    // Every 10 s for one block. The clock jumps ahead an hour: the grid time
    // passed in the jump falls due at once and the grid goes on from there
    // (it is not left behind, never to fall due again); a clock that goes
    // back starts the grid again at that block.
    InTempDir dir;
    ScheduledRun run;
    // A 0.05 s duration makes one block a file.
    run.setSchemes({periodic(0, 0, 10, 0.05)});
    ScheduleSaveObj s;
    ASSERT_TRUE(run.prepare(s));
    const double start = at(2024, 5, 6, 7, 0, 0);
    // 390 blocks run from 07:00:00 to 07:00:19.45; only the grid time 07:00:10 falls due.
    run.feed(s, start, 0, 390);
    // The clock jumps to 08:00:00.013; the extra 13 ms puts the stamps off whole seconds. The
    // passed grid time is due in the first block (file 080000), then 08:00:10.
    run.feed(s, start + 3600.013 * kSecond, 0, 300);
    // Back to 06:50:00: the grid starts again at that block, so only 06:50:10 falls due in the
    // 10.45 s fed.
    run.feed(s, start - 600.0 * kSecond, 0, 210);
    s.CloseAll();
    EXPECT_EQ(dir.files(), (std::vector<std::string>{"F20240506065010-0.DAT", "F20240506070010-0.DAT",
                                                     "F20240506080000-0.DAT", "F20240506080010-0.DAT"}));
}

TEST(ScheduleSaveObj, AtMostTwentyFilesAndTheSkippedOccurrencesAreLogged) {
    // Ten schemes every second, each for 100 s: after the second round
    // every slot is taken, and the third round's occurrences are skipped.
    InTempDir dir;
    ScheduledRun run;
    // Each occurrence lasts 100 s, far longer than the 3.5 s fed, so no file closes before
    // CloseAll.
    run.setSchemes(std::vector<ScheduleEntry>(10, periodic(0, 0, 1, 100.0)));
    ScheduleSaveObj s;
    std::vector<std::string> log;
    s.setLog([&](const std::string& l) { log.push_back(l); });
    ASSERT_TRUE(run.prepare(s));
    // Rounds at 1 s and 2 s open 10 files each and fill the kSlots slots. Each of the 10 schemes
    // in the 3 s round logs one skip, scheme 0 first.
    run.feed(s, at(2024, 5, 6, 7, 0, 0), 0, 70);  // due at 1, 2 and 3 s
    EXPECT_EQ(s.activeSlots(), ScheduleSaveObj::kSlots);
    ASSERT_EQ(log.size(), 10u);
    EXPECT_EQ(log.front(), "\r\n定时记录: 20个文件正在记录, 方案0本次未能记录!");
    s.CloseAll();
    EXPECT_EQ(s.activeSlots(), 0);
    EXPECT_EQ(dir.files().size(), 20u);
    for (const std::string& f : dir.files()) EXPECT_TRUE(checkRecord(FileSource(f)).ok) << f;
}

TEST(ScheduleSaveObj, ARunThatStopsClosesEveryFileWithItsBackup) {
    InTempDir dir;
    ScheduledRun run;
    run.setSchemes({everyMinuteAtOne(60.0, true)});
    ScheduleSaveObj s;
    ASSERT_TRUE(run.prepare(s));
    // Blocks 10 to 49 are written, 40 in all, to the file and to its backup.
    run.feed(s, sevenOClock(), 0, 50);  // due in block 10: 40 blocks written
    EXPECT_EQ(s.activeSlots(), 1);
    s.CloseAll();
    EXPECT_EQ(dir.files(), (std::vector<std::string>{"F20240506070001-0-BAK.DAT", "F20240506070001-0.DAT"}));
    for (const std::string& f : dir.files()) {
        FileSource src(f);
        EXPECT_TRUE(checkRecord(src).ok) << f;
        EXPECT_EQ(readHeader(src)->TotalBlocks, 40) << f;
        // The backup holds the same 40 blocks from block 10 as the main file.
        EXPECT_EQ(firstBlockOf(f, run, 40), 10) << f;
    }
    // The next run starts with every slot free.
    ASSERT_TRUE(run.prepare(s));
    EXPECT_EQ(s.activeSlots(), 0);
}

TEST(ScheduleSaveObj, AFailingSlotIsLoggedEndsOnTimeAndTheNextOccurrenceSavesAgain) {
    // A file-size limit lets the first file take only 10 blocks; the slot
    // logs where it failed, still closes at its 30th block, and the next
    // occurrence (the limit lifted) writes a whole file.
    InTempDir dir;
    ScheduledRun run;
    run.setSchemes({periodic(0, 0, 3, 1.5)});
    // A block is 3 × 600 words of 2 bytes = 3600 bytes. The limit leaves room for 10 blocks and
    // half of the 11th after the header and configuration record.
    const uint64_t limit = kRecordHeaderSize + kRecordConfigSize + 10 * 3600 + 1800;
    // The file-size limit and the ignored SIGXFSZ apply only to the child. With SIGXFSZ ignored, a
    // write past the limit fails instead of ending the process. The child ends with _exit,
    // skipping exit handlers. Exit codes 2 to 6 each name the check that failed, and the parent
    // requires 0.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        ScheduleSaveObj s;
        std::vector<std::string> log;
        s.setLog([&](const std::string& l) { log.push_back(l); });
        if (!run.prepare(s)) ::_exit(2);
        rlimit lim{};
        ::getrlimit(RLIMIT_FSIZE, &lim);
        rlimit small = lim;
        small.rlim_cur = limit;
        if (::setrlimit(RLIMIT_FSIZE, &small) != 0) ::_exit(3);
        const double start = at(2024, 5, 6, 7, 8, 0);
        run.feed(s, start, 0, 100);  // the file of 3 s: blocks 60 … 89
        // The 3 s file spans blocks 60 to 89, so by block 99 it must have closed at its 30th block
        // despite failing at its 11th write.
        if (s.activeSlots() != 0) ::_exit(4);
        // rfind with position 0 tests that the message starts with the prefix. The failure logs
        // exactly once, naming block 10, the first block that did not fit.
        if (log.size() != 1 || log[0].rfind("\r\n定时记录文件写入失败于块10: ", 0) != 0) {
            for (const auto& l : log) std::fprintf(stderr, "log: %s\n", l.c_str());
            ::_exit(5);
        }
        ::setrlimit(RLIMIT_FSIZE, &lim);
        run.feed(s, start, 100, 160);  // the file of 6 s
        s.CloseAll();
        ::_exit(log.size() == 1 ? 0 : 6);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    // The cut file still passes checkRecord, and its header counts only the 10 blocks written.
    FileSource cut("F20240506070803-0.DAT");
    EXPECT_TRUE(checkRecord(cut).ok);
    EXPECT_EQ(readHeader(cut)->TotalBlocks, 10);
    FileSource whole("F20240506070806-0.DAT");
    EXPECT_TRUE(checkRecord(whole).ok);
    EXPECT_EQ(readHeader(whole)->TotalBlocks, 30);
    EXPECT_TRUE(dueAround(firstBlockOf("F20240506070806-0.DAT", run, 30), 120));
}

TEST(ScheduleSaveObj, ALongSchemeContinuesInFollowOnFiles) {
    InTempDir dir;
    ScheduledRun run;
    run.setSchemes({everyMinuteAtOne(2.0)});
    ScheduleSaveObj s;
    // 15 × 3600 bytes hold 15 blocks of data, so the 40-block occurrence needs three files.
    s.setMaxDataBytes(15 * 3600);
    std::vector<std::string> log;
    s.setLog([&](const std::string& l) { log.push_back(l); });
    ASSERT_TRUE(run.prepare(s));
    // The occurrence covers blocks 10 to 49, inside the 61 blocks fed.
    run.feed(s, sevenOClock(), 0, 61);  // due in block 10, 40 blocks
    s.CloseAll();
    EXPECT_EQ(dir.files(), (std::vector<std::string>{"F20240506070001-0-2.DAT", "F20240506070001-0-3.DAT",
                                                     "F20240506070001-0.DAT"}));
    const struct {
        const char* file;
        int32_t blocks;
        int64_t first;
    } parts[] = {{"F20240506070001-0.DAT", 15, 10}, {"F20240506070001-0-2.DAT", 15, 25}, {"F20240506070001-0-3.DAT", 10, 40}};
    for (const auto& p : parts) {
        EXPECT_TRUE(checkRecord(FileSource(p.file)).ok) << p.file;
        EXPECT_EQ(readHeader(FileSource(p.file))->TotalBlocks, p.blocks) << p.file;
        EXPECT_EQ(firstBlockOf(p.file, run, p.blocks), p.first) << p.file;
    }
    // One message for each follow-on file, the first naming "-2".
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "\r\n定时记录续写到：F20240506070001-0-2.DAT");
}

// ---------------------------------------------------------------- the stored table

TEST(ScheduleTable, UntrustedBytesAreMadeSafeBeforeUse) {
    // In the cases below, an unknown type becomes 0 with the times kept, and daily times are
    // clamped (hour 99 to 23, second 75 to 59). An unknown kind is inferred from the −1 fields.
    // Periodic times drop negatives and a zero period becomes 1 s. A duration that is NaN or
    // negative becomes 1 s, and one above 172800 s is cut to it. A backup interval below 1 becomes
    // 1, and any nonzero flag becomes 1.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    auto entry = [](uint8_t type, uint8_t kind, int h, int m, int s, double d, int backup = 1, uint8_t flag = 0) {
        ScheduleEntry e;
        e.type = type;
        e.timeKind = kind;
        e.hour = static_cast<int16_t>(h);
        e.minute = static_cast<int16_t>(m);
        e.second = static_cast<int16_t>(s);
        e.duration = d;
        e.backupMinutes = static_cast<int16_t>(backup);
        e.safeBackup = flag;
        return e;
    };
    struct Case {
        const char* what;
        ScheduleEntry in, out;
    } cases[] = {
        {"unknown type", entry(7, 0, 1, 2, 3, 5.0), entry(0, 0, 1, 2, 3, 5.0)},
        {"daily out of the day", entry(1, 0, 99, -4, 75, 5.0), entry(1, 0, 23, 0, 59, 5.0)},
        {"unknown kind, minute −1", entry(1, 9, -1, -1, 30, 5.0), entry(1, 2, -1, -1, 30, 5.0)},
        {"unknown kind, hour −1", entry(1, 9, -1, 20, 30, 5.0), entry(1, 1, -1, 20, 30, 5.0)},
        {"hourly keeps no hour", entry(1, 1, 5, 20, 30, 5.0), entry(1, 1, -1, 20, 30, 5.0)},
        {"periodic of no time", entry(2, 3, 0, 0, 0, 5.0), entry(2, 0, 0, 0, 1, 5.0)},
        {"periodic negative", entry(2, 0, -1, -5, 7, 5.0), entry(2, 0, 0, 0, 7, 5.0)},
        {"duration not a number", entry(2, 0, 0, 0, 3, nan), entry(2, 0, 0, 0, 3, 1.0)},
        {"duration negative", entry(2, 0, 0, 0, 3, -4.0), entry(2, 0, 0, 0, 3, 1.0)},
        {"duration beyond 48 h", entry(2, 0, 0, 0, 3, 1e12), entry(2, 0, 0, 0, 3, 172800.0)},
        {"backup flag and interval", entry(2, 0, 0, 0, 3, 5.0, -5, 9), entry(2, 0, 0, 0, 3, 5.0, 1, 1)},
    };
    for (const Case& c : cases) EXPECT_EQ(config::checkedScheduleEntry(c.in), c.out) << c.what;

    // 20 bytes an entry, little-endian, in the stored order.
    const ScheduleEntry e = entry(1, 2, -1, -1, 30, 1.5, 10, 1);
    // Byte 0 is the type and byte 1 the kind. Byte 2 holds the backup flag (1 here) and byte 3 is
    // 0. Then come hour, minute, second and backup minutes as 16-bit words, and the duration as an
    // 8-byte IEEE double (1.5 is F8 3F in the top bytes).
    const auto b = config::packScheduleEntry(e);
    const uint8_t expected[20] = {1, 2, 1, 0, 0xFF, 0xFF, 0xFF, 0xFF, 30, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F};
    EXPECT_TRUE(std::equal(b.begin(), b.end(), expected));
    EXPECT_EQ(config::unpackScheduleEntry(b), e);
    const config::ScheduleTable initial = config::initialScheduleTable();
    // Each initial entry is empty: type 0, second 1, duration 1 s, interval 1, no backup flag.
    for (const ScheduleEntry& i : initial) EXPECT_EQ(i, entry(0, 0, 0, 0, 1, 1.0));
}

// ---------------------------------------------------------------- the panel's rules

ScheduleColumn column(const char* type, const char* h, const char* m, const char* s, const char* dh,
                      const char* dm, const char* ds, const char* backup = "0", const char* minutes = "1") {
    // Row order: scheme number, type text, hour, minute, second, duration hours, minutes and
    // seconds, backup flag, backup minutes.
    return {"0", type, h, m, s, dh, dm, ds, backup, minutes};
}

TEST(SchedulePanel, OkTakesEachColumnByItsRules) {
    struct Case {
        const char* what;
        ScheduleColumn col;
        uint8_t type, kind;
        int16_t h, m, s;
        double duration;
        uint8_t backup;
        int16_t minutes;
    } cases[] = {
        {"daily", column("定时", "8", "30", "0", "0", "10", "0"), 1, 0, 8, 30, 0, 600.0, 0, 1},
        {"hourly: no hour", column("定时", "x", "30", "-5", "0", "0", "2.5"), 1, 1, -1, 30, 0, 2.5, 0, 1},
        {"every minute: no minute", column("定时", "3", "", "15", "1", "0", "0"), 1, 2, -1, -1, 15, 3600.0, 0, 1},
        {"periodic, negatives to 0", column("周期", "-1", "-2", "5", "0", "0", "1"), 2, 0, 0, 0, 5, 1.0, 0, 1},
        {"periodic of nothing: 1 s", column("周期", "0", "0", "0", "0", "0", "1"), 2, 0, 0, 0, 1, 1.0, 0, 1},
        {"anything else: none", column("每天", "1", "2", "3", "0", "0", "1"), 0, 0, 1, 2, 3, 1.0, 0, 1},
        {"48 h passes", column("周期", "0", "0", "1", "48", "0", "0"), 2, 0, 0, 0, 1, 172800.0, 0, 1},
        {"49 h becomes 47", column("周期", "0", "0", "1", "49", "0", "0"), 2, 0, 0, 0, 1, 169200.0, 0, 1},
        {"beyond 172800 s", column("周期", "0", "0", "1", "48", "0", "1"), 2, 0, 0, 0, 1, 172799.0, 0, 1},
        {"minutes and seconds cut", column("周期", "0", "0", "1", "0", "75", "60"), 2, 0, 0, 0, 1, 3599.99, 0, 1},
        {"nothing: 1 s", column("周期", "0", "0", "1", "x", "-3", "-1"), 2, 0, 0, 0, 1, 1.0, 0, 1},
        {"backup any number but 0", column("周期", "0", "0", "1", "0", "0", "1", "2", "0"), 2, 0, 0, 0, 1, 1.0, 1, 1},
        {"backup text is none", column("周期", "0", "0", "1", "0", "0", "1", "yes", "x"), 2, 0, 0, 0, 1, 1.0, 0, 1},
        {"backup interval", column("周期", "0", "0", "1", "0", "0", "1", "1", "15"), 2, 0, 0, 0, 1, 1.0, 1, 15},
    };
    // "定时" gives type 1 and "周期" type 2; any other text gives 0. For type 1, an unreadable hour
    // makes the scheme hourly, and an empty minute makes it every minute with hour −1. The
    // duration is h × 3600 + m × 60 + s; for example 1 h gives 3600.
    for (const Case& c : cases) {
        const ScheduleEntry e = scheduleEntryFromColumn(c.col, ScheduleEntry{});
        EXPECT_EQ(e.type, c.type) << c.what;
        // Only type 1 rows give an expected kind, so only they are checked for it.
        if (c.type == 1) {
            EXPECT_EQ(e.timeKind, c.kind) << c.what;
        }
        EXPECT_EQ(e.hour, c.h) << c.what;
        EXPECT_EQ(e.minute, c.m) << c.what;
        EXPECT_EQ(e.second, c.s) << c.what;
        EXPECT_NEAR(e.duration, c.duration, 1e-9) << c.what;
        EXPECT_EQ(e.safeBackup, c.backup) << c.what;
        EXPECT_EQ(e.backupMinutes, c.minutes) << c.what;
    }
}

TEST(SchedulePanel, ColumnsPromptsCountAndConfirm) {
    // The column shows a stored scheme by the same rules, the duration split.
    ScheduleEntry e = periodic(1, 2, 3, 3723.25, true);
    e.backupMinutes = 5;
    // 3723.25 s splits into 1 h, 2 min and 3.25 s.
    const ScheduleColumn col = scheduleColumnFor(e, 4);
    EXPECT_EQ(col, (ScheduleColumn{"4", "周期", "1", "2", "3", "1", "2", "3.25", "1", "5"}));
    // Reading the column back gives the checked form of the entry.
    EXPECT_EQ(scheduleEntryFromColumn(col, ScheduleEntry{}), config::checkedScheduleEntry(e));
    EXPECT_EQ(kScheduleRowTitles[0], std::string("方案编号"));
    EXPECT_EQ(kScheduleRowTitles[9], std::string("备份间隔(min)"));

    struct Prompt {
        ScheduleColumn col;
        const char* text;
    } prompts[] = {
        {column("空", "1", "2", "3", "0", "0", "1"), "方案2: 空"},
        {column("定时", "x", "", "15", "0", "0", "1"), "方案2: 在每分的15秒时刻保存"},
        {column("定时", "", "4", "15", "0", "0", "1"), "方案2: 在每小时的4分15秒时刻保存"},
        {column("定时", "7", "4", "15", "0", "0", "1", "1"), "方案2: 在每天的7时4分15秒时刻保存(安全备份)"},
        {column("周期", "0", "10", "0", "0", "0", "1", "1"), "方案2: 每过0时10分0秒保存1次(安全备份)"},
        {column("周期", "0", "10", "0", "0", "0", "1", "2"), "方案2: 每过0时10分0秒保存1次"},
    };
    // The prompt uses the scheme number passed (2), not the column's number field. Backup "1" adds
    // "(安全备份)" and "2" does not.
    for (const Prompt& p : prompts) EXPECT_EQ(schedulePrompt(2, p.col), p.text);

    // The type text cycles through 空, 定时 and 周期; unknown text restarts at 定时.
    EXPECT_EQ(nextScheduleTypeText("空"), "定时");
    EXPECT_EQ(nextScheduleTypeText("定时"), "周期");
    EXPECT_EQ(nextScheduleTypeText("周期"), "空");
    EXPECT_EQ(nextScheduleTypeText("?"), "定时");
    // Above 10 the count is cut to 10, and a negative count gives 0. Unreadable text keeps the
    // current count, 3 here.
    EXPECT_EQ(scheduleCountOnLeave("12", 3), 10);
    EXPECT_EQ(scheduleCountOnLeave("-1", 3), 0);
    EXPECT_EQ(scheduleCountOnLeave("abc", 3), 3);

    // OK: the count (unreadable → 0), the columns given, the mask; the
    // schemes beyond the columns keep what they had.
    config::Configuration cfg;
    cfg.setDefaults(config::CardCapacity{}, config::Instance{});
    config::ScheduleTable t = config::initialScheduleTable();
    t[5] = periodic(0, 0, 9, 2.0);
    config::packScheduleTable(t, cfg.scheduleEntries);
    // Two columns for a count of 2. The last argument sets the mask: true gives 1 and false gives
    // 0.
    confirmScheduleDialog(cfg, "2", {column("周期", "0", "0", "3", "0", "0", "1.5"), column("定时", "8", "0", "0", "0", "1", "0")},
                          true);
    EXPECT_EQ(cfg.schedule.NumScheduleSave, 2);
    EXPECT_EQ(cfg.schedule.idMaskScheduleSave, 1);
    const config::ScheduleTable after = config::unpackScheduleTable(cfg.scheduleEntries);
    EXPECT_EQ(after[0], periodic(0, 0, 3, 1.5));
    EXPECT_EQ(after[1].type, 1);
    // The second column's 1 min gives a 60 s duration.
    EXPECT_EQ(after[1].duration, 60.0);
    // Schemes beyond the columns given keep their stored values.
    EXPECT_EQ(after[5], periodic(0, 0, 9, 2.0));
    // Unreadable count text here gives 0, unlike scheduleCountOnLeave, which keeps the old count.
    confirmScheduleDialog(cfg, "many", {}, false);
    EXPECT_EQ(cfg.schedule.NumScheduleSave, 0);
    EXPECT_EQ(cfg.schedule.idMaskScheduleSave, 0);
}

}  // namespace
}  // namespace movanta::recording
