// Continuous and scheduled saving in a recorder run: the question and its
// answer, the files a run leaves, failures at the start and during the
// run, and the command line's one-start choice. The runs use the simulated
// source, whose blocks the files must hold in order.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "acquisition/recorder_stages.h"
#include "acquisition/run_controller.h"
#include "acquisition/simulated_source.h"
#include "base/bytes.h"
#include "config/schedule_table.h"
#include "recording/record_file.h"
#include "recording_host.h"
#include "../config/test_support.h"

namespace movanta::acquisition {
namespace {

namespace fs = std::filesystem;
using movanta::testing::RecordingHost;
using movanta::testing::TempDir;

/// A host whose questions get a chosen answer.
struct AnsweringHost : RecordingHost {
    bool answer = true;
    std::vector<std::string> questionCaptions;
    bool question(const std::string& text, const std::string& caption, bool) override {
        questions.push_back(text);
        questionCaptions.push_back(caption);
        return answer;
    }
};

TEST(ContinuousTexts, SizeQuestionAndBackupInterval) {
    // 17 words, 300 frames, 1000 blocks: (17 × 300 × 2 × 1000 + 39876) div 1000.
    const std::string size = continuousSizeText(17, 300, 1000, 1000.0);
    EXPECT_EQ(size.rfind("存盘文件大小:10239KB, 记录时间约", 0), 0u) << size;
    EXPECT_EQ(continuousSizeText(16, 300, 0, 10000.0).rfind("存盘文件大小:39KB", 0), 0u);

    ContinuousChoice c{"/r/F001.DAT", "", 10};
    EXPECT_EQ(continuousQuestion(c, "T"),
              std::make_pair(std::string("真要保存到 /r/F001.DAT ?\r\nT"), std::string("您要自动连续保存AD数据")));
    c.backup = "/r/F001-BAK.DAT";
    EXPECT_EQ(continuousQuestion(c, "T"),
              std::make_pair(std::string("真要保存到 /r/F001.DAT ?\r\n  且每10分钟自动备份到/r/F001-BAK.DAT\r\nT"),
                             std::string("您要自动连续保存、并安全备份AD数据")));

    struct Case {
        int32_t minutes, numSamp;
        double rate;
        int32_t blocks;
    } cases[] = {{10, 250, 1000.0, 2400}, {1, 600, 12000.0, 1200}, {1, 1000, 10.0, 1}, {10, 300, 0.0, 2}};
    for (const Case& k : cases) EXPECT_EQ(continuousBackupBlocks(k.minutes, k.numSamp, k.rate), k.blocks) << k.rate;
}

class SaveStagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_cl.settingsDir = (m_dir.path() / "root").string();
        m_cl.variant = 0;
        m_records = m_dir.path().string() + "/records/";
        fs::create_directories(m_records);
    }
    void make() {
        config::Instance inst;
        m_state = std::make_unique<ProgramState>(m_cl, m_dir.path().string() + "/", m_driver.capacity(inst));
        m_state->load();
        m_stages = std::make_unique<RecorderStages>(m_state->configuration(), m_host, 0);
        m_stages->applyCommandLine(m_state->commandLine(), m_dir.path().string() + "/");
        m_ctl = std::make_unique<RunController>(m_host, *m_state, m_driver);
        m_ctl->setStages(m_stages->stages());
        m_ctl->create();
        config::Configuration& c = cfg();
        c.SavePath = m_records;
        c.card.NumSamp = 400;
        c.recorder.EndBlock = 25;
        m_ctl->onTimer2();  // start-up
    }
    config::Configuration& cfg() { return m_state->configuration(); }
    void chooseContinuous(const std::string& file, const std::string& backup = {}) {
        cfg().recorder.idContinuousSave = 1;
        cfg().recorder.ContinuousSaveFile = file;
        cfg().recorder.idSafeSave = backup.empty() ? 0 : 1;
        cfg().recorder.SafeSaveFileName = backup;
        cfg().recorder.SafeSaveTime = 1;
    }
    /// Starts a recorder run and takes blocks until it stops by itself.
    bool run() {
        m_ctl->menuStartMovantaClick();
        if (m_ctl->runState() != RunState::Recorder) return false;
        for (int i = 0; i < 1000 && m_ctl->runState() == RunState::Recorder; ++i) m_ctl->onTimerOscil();
        return m_ctl->runState() == RunState::Idle;
    }
    /// Blocks of the file equal the simulated source's blocks `first` on.
    ::testing::AssertionResult holdsSourceBlocks(const std::string& file, int32_t blocks, int64_t first = 0) {
        recording::FileSource src(file);
        const auto h = recording::readHeader(src);
        if (!h) return ::testing::AssertionFailure() << file << ": no header";
        if (h->TotalBlocks != blocks) return ::testing::AssertionFailure() << file << ": " << h->TotalBlocks << " blocks";
        SimulatedSource sim;
        const SimulationParams p = SimulationParams::from(cfg());
        std::vector<uint16_t> frames(static_cast<std::size_t>(p.numChn) * static_cast<std::size_t>(p.numSamp));
        for (int64_t k = 0; k < first; ++k) sim.nextBlock(frames.data(), p);
        for (int32_t k = 0; k < blocks; ++k) {
            sim.nextBlock(frames.data(), p);
            const auto d = recording::readData(src, *h, k, k);
            if (!d || d->size() != frames.size() * 2) return ::testing::AssertionFailure() << file << ": block " << k;
            for (std::size_t i = 0; i < frames.size(); ++i)
                if (base::getU16le(&(*d)[2 * i]) != frames[i])
                    return ::testing::AssertionFailure() << file << ": block " << k << " word " << i << " differs";
        }
        return ::testing::AssertionSuccess();
    }
    /// Deferred notices are shown on the next housekeeping tick.
    bool hasNotice(const std::string& n) {
        m_ctl->onTimer2();
        return std::find(m_host.notices.begin(), m_host.notices.end(), n) != m_host.notices.end();
    }

    TempDir m_dir;
    std::string m_records;
    CommandLine m_cl;
    CardDriver m_driver;
    AnsweringHost m_host;
    std::unique_ptr<ProgramState> m_state;
    std::unique_ptr<RecorderStages> m_stages;
    std::unique_ptr<RunController> m_ctl;
};

TEST_F(SaveStagesTest, ARunSavesEveryBlockToTheFileInTheRecordDirectory) {
    make();
    chooseContinuous("F001.DAT", "F001-BAK.DAT");
    ASSERT_TRUE(run());
    ASSERT_EQ(m_host.questions.size(), 1u);
    EXPECT_EQ(m_host.questionCaptions[0], "您要自动连续保存、并安全备份AD数据");
    EXPECT_EQ(m_host.questions[0].rfind("真要保存到 F001.DAT ?\r\n  且每1分钟自动备份到F001-BAK.DAT\r\n存盘文件大小:", 0), 0u)
        << m_host.questions[0];
    EXPECT_TRUE(m_host.logContains("\r\n连续保存采集结果到：F001.DAT\r\n 并每1分钟备份到：F001-BAK.DAT"));
    EXPECT_TRUE(hasNotice("连续存盘成功完成！"));
    for (const char* f : {"F001.DAT", "F001-BAK.DAT"}) {
        EXPECT_TRUE(recording::checkRecord(recording::FileSource(m_records + f)).ok) << f;
        EXPECT_TRUE(holdsSourceBlocks(m_records + f, 25)) << f;
    }
    // The files keep the configuration the run started on.
    recording::FileSource src(m_records + "F001.DAT");
    const auto rec = recording::readConfiguration(src, *recording::readHeader(src));
    ASSERT_TRUE(rec);
    EXPECT_EQ(config::summarizeConfigRecord(std::span<const uint8_t, config::kConfigRecordSize>(rec->data(), rec->size())).numSamp,
              400);
}

TEST_F(SaveStagesTest, CancellingTheQuestionStartsNothingAndMakesNoFile) {
    make();
    chooseContinuous("F001.DAT");
    m_host.answer = false;
    m_ctl->menuStartMovantaClick();
    EXPECT_EQ(m_ctl->runState(), RunState::Idle);
    ASSERT_EQ(m_host.questionCaptions.size(), 1u);
    EXPECT_EQ(m_host.questionCaptions[0], "您要自动连续保存AD数据");
    EXPECT_FALSE(fs::exists(m_records + "F001.DAT"));
    EXPECT_EQ(m_host.checked["menuStartMovanta"], false);
    // Answered yes, the same choice saves.
    m_host.answer = true;
    ASSERT_TRUE(run());
    EXPECT_TRUE(holdsSourceBlocks(m_records + "F001.DAT", 25, 0));
}

TEST_F(SaveStagesTest, AFileThatCannotBeMadeRefusesTheStart) {
    make();
    chooseContinuous(m_records + "no/such/F001.DAT");
    m_ctl->menuStartMovantaClick();
    EXPECT_EQ(m_ctl->runState(), RunState::Idle);
    ASSERT_EQ(m_host.messages.size(), 1u);
    EXPECT_EQ(m_host.messages[0], "出错提示: 打开连续保存文件失败！");
    EXPECT_TRUE(m_host.logContains("no/such/F001.DAT"));
    // A backup that cannot be made refuses it as well, and leaves no main file open.
    chooseContinuous("F002.DAT", m_records + "no/such/B.DAT");
    m_ctl->menuStartMovantaClick();
    EXPECT_EQ(m_ctl->runState(), RunState::Idle);
    EXPECT_EQ(m_host.messages.size(), 2u);
    chooseContinuous("F002.DAT");
    ASSERT_TRUE(run());
    EXPECT_TRUE(holdsSourceBlocks(m_records + "F002.DAT", 25));
}

TEST_F(SaveStagesTest, AStartThatFailsAfterTheFileIsOpenClosesIt) {
    // The replayed file is missing: the start fails after the continuous
    // file was opened. The file is complete (no blocks), and the next start
    // saves again instead of finding the saving still active.
    make();
    chooseContinuous("F001.DAT");
    cfg().card.SimulateAD = 1;
    cfg().card.SimulateType = 1;
    cfg().card.SimulateFile = m_records + "missing.DAT";
    m_ctl->menuStartMovantaClick();
    EXPECT_EQ(m_ctl->runState(), RunState::Idle);
    EXPECT_TRUE(hasNotice("虚拟AD板所需波形文件不存在!"));
    EXPECT_FALSE(m_stages->continuous().save().active());
    recording::FileSource empty(m_records + "F001.DAT");
    EXPECT_TRUE(recording::checkRecord(empty).ok);
    EXPECT_EQ(recording::readHeader(empty)->TotalBlocks, 0);
    cfg().card.SimulateType = 0;
    ASSERT_TRUE(run());
    EXPECT_TRUE(hasNotice("连续存盘成功完成！"));
}

TEST_F(SaveStagesTest, WritesThatFailAreLoggedEveryBlockAndTheNextRunSavesAgain) {
    // In a child under a file-size limit of 10 and a half blocks.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        make();
        chooseContinuous("F001.DAT");
        const uint64_t block = static_cast<uint64_t>(cfg().channels.numChn()) * 400 * 2;
        rlimit lim{};
        ::getrlimit(RLIMIT_FSIZE, &lim);
        rlimit small = lim;
        small.rlim_cur = recording::kRecordHeaderSize + recording::kRecordConfigSize + 10 * block + block / 2;
        if (::setrlimit(RLIMIT_FSIZE, &small) != 0) ::_exit(2);
        if (!run()) ::_exit(3);
        int lines = 0;
        for (const auto& l : m_host.log)
            if (l == "\r\n连续记录到 10 块时失败！") ++lines;
        if (lines != 15) {
            std::fprintf(stderr, "%d failure lines\n", lines);
            ::_exit(4);
        }
        if (!m_host.logContains("\r\n连续保存失败: ") || !m_host.logContains("F001.DAT")) ::_exit(5);
        if (!hasNotice("连续存盘失败于块10")) ::_exit(6);
        if (m_stages->continuous().save().active()) ::_exit(7);
        recording::FileSource cut(m_records + "F001.DAT");
        if (!recording::checkRecord(cut).ok || recording::readHeader(cut)->TotalBlocks != 10) ::_exit(8);
        if (!holdsSourceBlocks(m_records + "F001.DAT", 10)) ::_exit(9);
        // Room again: the next run saves as ever.
        ::setrlimit(RLIMIT_FSIZE, &lim);
        if (!run() || !hasNotice("连续存盘成功完成！")) ::_exit(10);
        if (!holdsSourceBlocks(m_records + "F001.DAT", 25, 25)) ::_exit(11);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(SaveStagesTest, TheCommandLineSavesOneStartWithoutAsking) {
    m_cl.continuousFile = "cont.DAT";
    make();
    ASSERT_TRUE(run());
    EXPECT_TRUE(m_host.questions.empty());
    // A relative name is taken from the directory the program started in.
    const std::string file = m_dir.path().string() + "/cont.DAT";
    EXPECT_TRUE(m_host.logContains("\r\n连续保存采集结果到：" + file));
    EXPECT_TRUE(holdsSourceBlocks(file, 25));
    EXPECT_FALSE(fs::exists(m_records + "cont.DAT"));
    // The next start keeps to the dialog's choice (off).
    fs::remove(file);
    ASSERT_TRUE(run());
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(SaveStagesTest, ScheduledSavingIsPreparedAtTheStartAndWritesItsFiles) {
    // Every day at 00:00:01 for 0.2 s: in the first block of a run the
    // previous block time is 0, so a time of day already passed falls due
    // at once, and the file takes 5 blocks of 40 ms.
    make();
    config::ScheduleTable t = config::initialScheduleTable();
    t[0].type = 1;
    t[0].timeKind = 0;
    t[0].hour = 0;
    t[0].minute = 0;
    t[0].second = 1;
    t[0].duration = 0.2;
    config::packScheduleTable(t, cfg().scheduleEntries);
    cfg().schedule.NumScheduleSave = 1;
    ASSERT_TRUE(run());
    EXPECT_TRUE(m_host.logContains("\r\n 注：已启用定时记录功能！"));
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(m_records)) files.push_back(e.path().filename().string());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].size(), std::string("F20240506070809-0.DAT").size());
    EXPECT_EQ(files[0].substr(15), "-0.DAT");
    EXPECT_TRUE(recording::checkRecord(recording::FileSource(m_records + files[0])).ok);
    EXPECT_TRUE(holdsSourceBlocks(m_records + files[0], 5));
    // Masked: nothing.
    fs::remove(m_records + files[0]);
    cfg().schedule.idMaskScheduleSave = 1;
    m_host.log.clear();
    ASSERT_TRUE(run());
    EXPECT_FALSE(m_host.logContains("已启用定时记录功能"));
    EXPECT_TRUE(fs::is_empty(m_records));
}

}  // namespace
}  // namespace movanta::acquisition
