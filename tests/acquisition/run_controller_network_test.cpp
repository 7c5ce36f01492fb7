// Run control in the network roles: a station's blocks on the link, a
// console running on the station's configuration and blocks.
#include <gtest/gtest.h>

#include "run_controller_fixture.h"

namespace movanta::acquisition {
namespace {

using namespace rctest;

// Drives a RunController built by the shared fixture in its two network roles and checks what
// reaches the fake link m_net. As a station, a menu toggle opens the link with the block size.
// Each block, whether it comes from the card's notify path or from the oscilloscope timer, then
// goes on the link before its report, and stopping closes the link. As a console, a toggle only
// connects. consoleConfiguration must come first, and consoleBlock then takes only blocks of the
// station's size. The console's sequence tracking and the fact that its block path allocates
// nothing are checked as well.
TEST_F(RunControllerTest, AStationSendsEachCardBlockBeforeProcessingIt) {
    make(true, NetworkMode::Station);
    startUp();
    m_ctl->menuStartMovantaClick();
    ASSERT_EQ(m_ctl->runState(), RunState::Recorder);
    // A block is one leading sequence word followed by NumChn × NumSamp sample words, and the link
    // is told its size at two bytes per word; for example, 4 channels of 100 samples give 401
    // words and 802 bytes.
    const std::size_t words = static_cast<std::size_t>(cfg().card.NumChn) * cfg().card.NumSamp + 1;
    EXPECT_EQ(m_net.events, std::vector<std::string>{"started"});
    EXPECT_EQ(m_net.blockBytesAtStart, words * 2);

    g_card.sequences = {7};
    m_ctl->onNotify();
    g_card.sequences = {8};
    m_ctl->onNotify();
    // The order shows that every block is on the link before the controller processes and reports
    // it.
    const std::vector<std::string> expected{"started", "block 7", "report 7", "block 8", "report 8"};
    EXPECT_EQ(m_net.events, expected);
    ASSERT_EQ(m_net.sent.size(), 2u);
    for (std::size_t b = 0; b < 2; ++b) {
        const auto& s = m_net.sent[b];
        EXPECT_TRUE(s.recorderRun);
        ASSERT_EQ(s.words.size(), words);
        // Word 0 carries the card's sequence number, so it is 7 for the first block and 8 for the
        // second.
        EXPECT_EQ(s.words[0], 7 + b);
        // The card's data, as the card wrote it into the block.
        for (std::size_t i = 1; i < words; ++i)
            ASSERT_EQ(s.words[i], 2048 + i % 7) << "block " << b << ", word " << i;
    }
    EXPECT_EQ(m_net.lastReportState, static_cast<int>(RunState::Recorder));

    // The second click toggles the run off, which closes the link; no further block is sent.
    m_ctl->menuStartMovantaClick();
    EXPECT_EQ(m_ctl->runState(), RunState::Idle);
    EXPECT_EQ(m_net.events.back(), "stopped");
    EXPECT_EQ(m_net.sent.size(), 2u);
}

TEST_F(RunControllerTest, AStationsOscilloscopeRunSendsItsBlocksUnpackedAndIgnoresTheRecorderSwitch) {
    // With the first argument false the run uses the simulated source, which the oscilloscope
    // timer feeds.
    make(false, NetworkMode::Station);
    startUp();
    m_ctl->menuStartOscilClick();
    ASSERT_EQ(m_ctl->runState(), RunState::Oscilloscope);
    EXPECT_EQ(m_ctl->mode(), AcquisitionMode::Simulated);
    tick();
    EXPECT_EQ(m_host.panels[kPanelNotice], "双踪示波器开始工作!");
    EXPECT_EQ(m_host.timers.count(static_cast<int>(TimerId::TimerOscil)), 1u);
    EXPECT_EQ(m_net.events, std::vector<std::string>{"started"});
    const std::size_t words = static_cast<std::size_t>(cfg().card.NumChn) * cfg().card.NumSamp + 1;
    EXPECT_EQ(m_net.blockBytesAtStart, words * 2);

    // Each timer tick produces one simulated block, and the blocks are numbered from 0.
    for (int i = 0; i < 3; ++i) m_ctl->onTimerOscil();
    const std::vector<std::string> expected{"started", "block 0", "report 0", "block 1",
                                            "report 1", "block 2", "report 2"};
    EXPECT_EQ(m_net.events, expected);
    for (const auto& s : m_net.sent) {
        EXPECT_FALSE(s.recorderRun);  // never packed
        EXPECT_EQ(s.words.size(), words);
    }
    EXPECT_EQ(m_net.lastReportState, static_cast<int>(RunState::Oscilloscope));
    EXPECT_EQ(m_ctl->processedBlocks(), 3);

    // The recorder switch does nothing while the oscilloscope runs.
    const std::size_t logLines = m_host.log.size();
    m_ctl->menuStartMovantaClick();
    EXPECT_EQ(m_ctl->runState(), RunState::Oscilloscope);
    EXPECT_EQ(m_host.log.size(), logLines);
    EXPECT_EQ(m_net.events.size(), expected.size());

    m_ctl->menuStartOscilClick();
    EXPECT_EQ(m_ctl->runState(), RunState::Idle);
    EXPECT_EQ(m_net.events.back(), "stopped");
    EXPECT_EQ(m_host.timers.count(static_cast<int>(TimerId::TimerOscil)), 0u);
    // Stopping writes exactly one run summary.
    EXPECT_EQ(m_host.summaries.size(), 1u);
    m_ctl->onTimerOscil();  // a late tick sends nothing
    EXPECT_EQ(m_net.sent.size(), 3u);
}

TEST_F(RunControllerTest, AConsoleRunsOnTheStationsConfigurationAndBlocks) {
    make(false, NetworkMode::Console);
    startUp();
    const std::size_t ownBytes = m_ctl->blockBytes();
    // The station's configuration differs from ours in its block size.
    config::Configuration station = cfg();
    // Doubling NumSamp doubles the data part, so the station's block size differs from ownBytes
    // and a block of the console's own size can be told apart from it.
    station.card.NumSamp = static_cast<int16_t>(2 * cfg().card.NumSamp);
    station.channels.analog[0].ChnName = "站通道";
    const config::ConfigRecord record = config::packConfigRecord(station, 0);

    // Both switches start a console run; the data come from the station.
    struct Run {
        void (RunController::*toggle)();
        RunState state;
    };
    // Each switch is driven through a member pointer, so the same checks run for a console
    // recorder and a console oscilloscope.
    for (const Run run : {Run{&RunController::menuStartMovantaClick, RunState::Recorder},
                          Run{&RunController::menuStartOscilClick, RunState::Oscilloscope}}) {
        SCOPED_TRACE(static_cast<int>(run.state));
        m_net.events.clear();
        // The report counter runs on across both passes, so each pass takes its own baseline.
        const int reports = m_net.reports;
        (m_ctl.get()->*run.toggle)();
        ASSERT_EQ(m_ctl->runState(), run.state);
        EXPECT_EQ(m_ctl->mode(), AcquisitionMode::Remote);
        EXPECT_EQ(m_net.events, std::vector<std::string>{"connect"});
        EXPECT_EQ(m_host.timers.count(static_cast<int>(TimerId::TimerOscil)), 0u);  // no local source

        // Nothing is taken before the station's configuration.
        m_ctl->consoleBlock(stationBlock(ownBytes, 1));
        EXPECT_EQ(m_ctl->processedBlocks(), 0);

        // Accepting the record borrows the station's configuration. cfg() now holds the station's
        // NumSamp and channel names, and blockBytes is recomputed from them.
        ASSERT_TRUE(m_ctl->consoleConfiguration(record));
        EXPECT_TRUE(m_ctl->borrowed());
        EXPECT_EQ(m_host.captions["menuSysParam"], "远程参数(&P)");
        EXPECT_EQ(cfg().card.NumSamp, station.card.NumSamp);
        EXPECT_EQ(cfg().channels.analog[0].ChnName, "站通道");
        EXPECT_TRUE(m_host.logContains("采集站配置:AD板总通道=" + std::to_string(station.card.NumChn) + "; "));
        const std::size_t bytes = m_ctl->blockBytes();
        ASSERT_EQ(bytes, (static_cast<std::size_t>(station.card.NumChn) * station.card.NumSamp + 1) * 2);

        const std::vector<uint8_t> block = stationBlock(bytes, 41);
        m_ctl->consoleBlock(block);
        EXPECT_EQ(m_ctl->processedBlocks(), 1);
        EXPECT_EQ(m_net.reports, reports + 1);
        EXPECT_EQ(m_net.lastReport, 41);
        EXPECT_EQ(m_net.lastReportState, static_cast<int>(run.state));
        // The block is taken word for word, little-endian.
        const auto words = m_ctl->buffers().blockWords();
        ASSERT_EQ(words.size() * 2, bytes);
        for (std::size_t i = 0; i < words.size(); ++i)
            ASSERT_EQ(words[i], block[2 * i] | block[2 * i + 1] << 8) << "word " << i;

        // A block of any other size is not the station's: it is dropped.
        for (const std::size_t wrong : {bytes - 2, bytes + 2, ownBytes, std::size_t{0}}) {
            m_ctl->consoleBlock(stationBlock(wrong, 42));
            EXPECT_EQ(m_ctl->processedBlocks(), 1) << wrong;
            EXPECT_EQ(m_net.lastReport, 41) << wrong;
        }

        (m_ctl.get()->*run.toggle)();
        EXPECT_EQ(m_ctl->runState(), RunState::Idle);
        EXPECT_EQ(m_net.events.back(), "close");
    }
    // A console never puts blocks of its own on the link.
    EXPECT_TRUE(m_net.sent.empty());
}

TEST_F(RunControllerTest, AConsoleJoiningPartWayLosesNothingUntilAGap) {
    make(false, NetworkMode::Console);
    // The stages object counts in gaps every sequence gap the controller reports to it.
    TriggeringStages stages;
    stages.triggering = false;
    m_ctl->setStages(&stages);
    startUp();
    m_ctl->menuStartMovantaClick();
    // The station has been running for a while; every (re)connection
    // brings its configuration first.
    for (const uint16_t first : {500, 65535, 7}) {
        SCOPED_TRACE(first);
        ASSERT_TRUE(m_ctl->consoleConfiguration(config::packConfigRecord(cfg(), 0)));
        const int32_t processed = m_ctl->processedBlocks();
        const int64_t total = m_ctl->totalBlocks();
        for (uint16_t i = 0; i < 3; ++i)
            m_ctl->consoleBlock(stationBlock(m_ctl->blockBytes(), static_cast<uint16_t>(first + i)));
        EXPECT_EQ(stages.gaps, 0);
        EXPECT_EQ(m_ctl->processedBlocks() - processed, 3);
        EXPECT_EQ(m_ctl->totalBlocks() - total, 3);
    }
    // A gap after that is a loss, and counts into the total.
    const int64_t total = m_ctl->totalBlocks();
    // After 7, 8 and 9 the next expected number is 10. Block 12 skips 10 and 11, so one gap is
    // reported and the total grows by 3: the two lost blocks plus block 12.
    m_ctl->consoleBlock(stationBlock(m_ctl->blockBytes(), 12));
    EXPECT_EQ(stages.gaps, 1);
    EXPECT_EQ(m_ctl->totalBlocks() - total, 3);
}

TEST_F(RunControllerTest, TheConsoleBlockPathAllocatesNothing) {
    make(false, NetworkMode::Console);
    startUp();
    m_ctl->menuStartMovantaClick();
    ASSERT_TRUE(m_ctl->consoleConfiguration(config::packConfigRecord(cfg(), 0)));
    cfg().view.IDMonitor = 0;  // also the "SeqNo=" notice path
    std::vector<uint8_t> block = stationBlock(m_ctl->blockBytes(), 0);
    m_net.keepEvents = false;
    m_ctl->consoleBlock(block);  // first block: any lazy set-up of the clock happens here
    const long before = g_allocations.load();
    for (int i = 1; i <= 1000; ++i) {
        // Bytes 0 and 1 hold the sequence number little-endian, so each pass numbers the block i
        // while reusing the same buffer.
        block[0] = static_cast<uint8_t>(i);
        block[1] = static_cast<uint8_t>(i >> 8);
        m_ctl->consoleBlock(block);
    }
    // Any allocation inside the controller during the 1000 blocks would raise the fixture's global
    // counter.
    EXPECT_EQ(g_allocations.load() - before, 0);
    // 1001 is the first block plus the 1000 in the loop.
    EXPECT_EQ(m_ctl->processedBlocks(), 1001);
    EXPECT_EQ(m_net.reports, 1001);
    EXPECT_EQ(m_net.lastReport, 1000);
}

}  // namespace
}  // namespace movanta::acquisition
