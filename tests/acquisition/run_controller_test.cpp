/*
 * Exercises RunController through the shared fixture, which provides a fake card g_card, a
 * recording host m_host and command-line options m_cl. make builds the controller and startUp
 * starts it. Menu clicks toggle the recorder, the oscilloscope and the live view, while onNotify,
 * onTimerOscil, intake and tick feed blocks and timer ticks. The tests pin down the elapsed-time
 * text, the ways a run stops, PID and device-data set-up at the start, the counting of sequence
 * gaps and batched backlogs, and the refusal of bad settings before any buffer is allocated. They
 * also check that a running block keeps its shape when settings change and that the block loop
 * allocates nothing.
 */
#include <gtest/gtest.h>

#include "run_controller_fixture.h"

namespace movanta::acquisition {
namespace {

using namespace rctest;

// Below one hour the text gives minutes and seconds with one prefix. From 3600 s it adds hours and
// uses another prefix, and from 86400 s days lead with no prefix, so 86400 + 3661 is 1 d 1 h 1 m 1
// s. Negative input prints as zero.
TEST(ElapsedText, Forms) {
    EXPECT_EQ(elapsedText(0), "采样0m 0s");
    EXPECT_EQ(elapsedText(3599), "采样59m 59s");
    EXPECT_EQ(elapsedText(3600), "共1h 0m 0s");
    EXPECT_EQ(elapsedText(86399), "共23h 59m 59s");
    EXPECT_EQ(elapsedText(86400 + 3661), "1d 1h 1m 1s");
    EXPECT_EQ(elapsedText(-5), "采样0m 0s");
}

TEST_F(RunControllerTest, SimulatedRunStopsAfterEndBlock) {
    // The start option makes startUp begin recording with no menu click.
    m_cl.start = true;
    make(false);
    // The simulated run must stop itself at block 100, even though the test gives it 150 ticks.
    cfg().recorder.EndBlock = 100;
    startUp();
    ASSERT_EQ(m_ctl->runState(), RunState::Recorder);
    EXPECT_EQ(m_ctl->mode(), AcquisitionMode::Simulated);
    EXPECT_TRUE(m_host.logContains("启动录波器于:"));
    EXPECT_EQ(m_host.log.front(), "网络录波器/示波器 2.1版本。");
    EXPECT_EQ(m_host.timers.at(static_cast<int>(TimerId::TimerOscil)), 30);  // 300 frames at 10 kHz
    EXPECT_EQ(m_host.checked["menuStartMovanta"], true);
    EXPECT_EQ(m_host.captions["menuStartMovanta"], "停止录波器");
    for (int i = 0; i < 150; ++i) m_ctl->onTimerOscil();
    EXPECT_EQ(m_ctl->runState(), RunState::Idle);
    EXPECT_EQ(m_ctl->processedBlocks(), 100);
    // The single summary has processed and total equal, because the simulated source leaves no
    // sequence gaps.
    ASSERT_EQ(m_host.summaries.size(), 1u);
    EXPECT_EQ(m_host.summaries[0].processedBlocks, 100);
    EXPECT_EQ(m_host.summaries[0].totalBlocks, 100);
    EXPECT_EQ(m_host.timers.count(static_cast<int>(TimerId::TimerOscil)), 0u);
    EXPECT_TRUE(m_host.logContains("停止录波器于:"));
    EXPECT_EQ(m_host.panels[kPanelRunKind], "预备");
    EXPECT_EQ(m_host.checked["menuStartMovanta"], false);
}

TEST_F(RunControllerTest, PidControlChecksItsOutputChannelsAndDrivesTheCard) {
    m_cl.pidOption = true;
    make(true);
    startUp();
    // Four analog channels, one per line, sampled at 8000 Hz; these are set after startUp so that
    // they apply to the runs below.
    cfg().channels.Analog_Num = 4;
    cfg().channels.applyOneChannelPerLine();
    cfg().card.FrqSamp = 8000;

    // With the option but without PID control the controller is switched off.
    m_ctl->menuStartMovantaClick();
    ASSERT_EQ(m_ctl->runState(), RunState::Recorder);
    // The stop only switches the PID controller off, because nothing was set up at the start.
    m_ctl->menuStartMovantaClick();
    EXPECT_EQ(g_card.services, std::vector<std::string>{"DisablePID"});

    // As many output channels as analog ones leaves nothing to measure.
    g_card.services.clear();
    m_state->setPidControl(true);
    cfg().pid.DANumChn = 4;
    // DANumChn 4 equals Analog_Num 4, so the start is refused and nothing reaches the card.
    m_ctl->menuStartMovantaClick();
    EXPECT_EQ(m_ctl->runState(), RunState::Idle);
    EXPECT_TRUE(m_host.logContains("错误：PID控制方式DA通道数设置错误!"));
    EXPECT_TRUE(g_card.services.empty());

    // One output channel: D/A and PID set up at the start, the controller
    // off at the stop; T is the period of the channels left.
    cfg().pid.DANumChn = 1;
    cfg().pid.DAiChn = 0;
    cfg().pid.ADiChn = 2;
    m_ctl->menuStartMovantaClick();
    ASSERT_EQ(m_ctl->runState(), RunState::Recorder);
    m_ctl->menuStartMovantaClick();
    // On the start click InitialDA comes before SetupPID, and DisablePID follows on the stop
    // click.
    EXPECT_EQ(g_card.services, (std::vector<std::string>{"InitialDA 272 1 8 272",
                                                         "SetupPID 1 0 2 0 T=0.125000", "DisablePID"}));
}

TEST_F(RunControllerTest, TheCardsOwnPanelAndPropertyItemsFollowItsEntries) {
    make(true);
    // Without these driver entries the card's own menu items stay hidden.
    EXPECT_FALSE(m_host.visible["menuCardSetting"]);
    EXPECT_FALSE(m_host.visible["menuADPropString"]);
    EXPECT_FALSE(m_host.visible["menuPIDConfig"]);
    CardDriverEntries e = m_driver.entries();
    e.CardSpecSetting = fakeCardSpecSetting;
    e.GetADPropStrSize = fakePropSize;
    e.GetADPropString = fakePropString;
    m_driver.bindEntries(e);
    // The controller reads the entries in create, so it is rebuilt once they are bound.
    m_ctl = std::make_unique<RunController>(m_host, *m_state, m_driver);
    m_ctl->create();
    EXPECT_TRUE(m_host.visible["menuCardSetting"]);
    EXPECT_EQ(m_host.captions["menuCardSetting"], "ADCard专用配置面板");
    EXPECT_TRUE(m_host.visible["menuADPropString"]);
    EXPECT_TRUE(m_host.visible["menuSepProp"]);
    EXPECT_EQ(propertyMessage(m_driver, "ADCard").text, "text");
    EXPECT_EQ(propertyMessage(m_driver, "ADCard").caption, "ADCard属性说明");
    // The driver's own caption wins.
    e.GetCardSpecSettingName = fakeSettingName;
    m_driver.bindEntries(e);
    // Calling create again picks up the new entry, and the caption now comes from fakeSettingName
    // instead of the card name.
    m_ctl->create();
    EXPECT_EQ(m_host.captions["menuCardSetting"], "卡的面板");
}

TEST_F(RunControllerTest, TheFirstTickSendsTheStoredDeviceDataWhenAsked) {
    make(true);
    // AutoSendIOCtl asks for the stored bytes to be sent on the first tick; the fake records them
    // followed by the output size.
    cfg().card.AutoSendIOCtl = 1;
    cfg().card.Num_IOCtl = 3;
    cfg().card.IOCtlData = {1, 2, 3};
    cfg().card.IOCtl_OutSize = 3;
    startUp();
    EXPECT_EQ(g_card.services, std::vector<std::string>{"IOCtl 1 2 3 / 3"});
    EXPECT_TRUE(m_host.logContains("自动发送设备专用数据: 发送设备数据成功!"));

    // Not asked: nothing sent.
    g_card.services.clear();
    // The rebuilt controller does not have AutoSendIOCtl set, so its startUp sends nothing.
    make(true);
    startUp();
    EXPECT_TRUE(g_card.services.empty());
}

TEST_F(RunControllerTest, FirstBlockAndSequenceGapsCountIntoTheElapsedTime) {
    make(true);
    startUp();
    m_ctl->menuStartMovantaClick();
    ASSERT_EQ(m_ctl->runState(), RunState::Recorder);
    // With a card the recorder runs in Ring mode. It registers once with the card, and the host
    // watches the controller's notify descriptor.
    EXPECT_EQ(m_ctl->mode(), AcquisitionMode::Ring);
    EXPECT_EQ(g_card.registered, 1);
    EXPECT_EQ(m_host.watchedFd, m_ctl->notifyDescriptor());

    // The first block counts as one, whatever its sequence number.
    g_card.sequences = {0};
    m_ctl->onNotify();
    EXPECT_EQ(m_ctl->totalBlocks(), 1);
    EXPECT_EQ(m_ctl->elapsed(), "采样0m 0s");

    // 1 arrives, 2 and 3 are lost, then 4: the gap of two adds three.
    g_card.sequences = {1};
    m_ctl->onNotify();
    g_card.sequences = {4};
    m_ctl->onNotify();
    // 0 gives a total of 1 and 1 gives 2; 4 skips 2 and 3, so the total becomes 5.
    EXPECT_EQ(m_ctl->totalBlocks(), 5);
    // A gap across the wrap from 65535 to 0 counts the same way.
    g_card.sequences = {65534};
    m_ctl->onNotify();
    g_card.sequences = {65535};
    m_ctl->onNotify();
    g_card.sequences = {1};
    m_ctl->onNotify();
    // After 4, block 65534 skips 5..65533 and adds 65530, 65535 adds 1, and 1 skips 0 and adds 2.
    // Six blocks were processed in all.
    EXPECT_EQ(m_ctl->totalBlocks(), 5 + 65530 + 1 + 2);
    EXPECT_EQ(m_ctl->processedBlocks(), 6);

    m_ctl->menuStartMovantaClick();
    EXPECT_EQ(m_ctl->runState(), RunState::Idle);
    // Stopping stops and unregisters the card once each, and the host stops watching the
    // descriptor (-1).
    EXPECT_EQ(g_card.stops, 1);
    EXPECT_EQ(g_card.unregistered, 1);
    EXPECT_EQ(m_host.watchedFd, -1);
}

TEST_F(RunControllerTest, ABacklogIsWorkedOffInLimitedBatches) {
    make(true);
    startUp();
    m_ctl->menuStartMovantaClick();
    for (uint16_t s = 0; s < 20; ++s) g_card.sequences.push_back(s);
    m_ctl->onNotify();  // NumBuf 10: at most 5 blocks per call
    EXPECT_EQ(m_ctl->processedBlocks(), 5);
    m_ctl->onNotify();
    EXPECT_EQ(m_ctl->processedBlocks(), 10);
    // With 7 waiting the call goes on, with 5 waiting it stops.
    g_card.sequences.resize(8);
    m_ctl->onNotify();
    EXPECT_EQ(m_ctl->processedBlocks(), 13);
}

TEST_F(RunControllerTest, DriverFailuresAbortTheStartWithTheDriversReason) {
    make(true);
    startUp();
    // initialResult 0 makes initialisation fail, and the notice carries the reason the controller
    // looks up for lastError 106.
    g_card.initialResult = 0;
    g_card.lastError = 106;
    m_ctl->menuStartMovantaClick();
    EXPECT_EQ(m_ctl->runState(), RunState::Idle);
    EXPECT_EQ(m_host.checked["menuStartMovanta"], false);
    tick();
    EXPECT_EQ(m_host.panels[kPanelNotice], "AD板初始化错误,原因：采集板硬件不存在");

    g_card.initialResult = 1;
    // Initialisation now succeeds but the start fails; the notice gives the reason for lastError
    // 16.
    g_card.startResult = 0;
    g_card.lastError = 16;
    m_ctl->menuStartMovantaClick();
    EXPECT_EQ(m_ctl->runState(), RunState::Idle);
    tick();
    EXPECT_EQ(m_host.panels[kPanelNotice], "AD板启动错误,原因:采样频率FrqSamp太小");

    g_card.startResult = 1;  // the next click starts again
    m_ctl->menuStartMovantaClick();
    EXPECT_EQ(m_ctl->runState(), RunState::Recorder);
}

TEST_F(RunControllerTest, ASilentDriverIsPolledFromTheFifthSilentSecond) {
    make(true);
    startUp();
    m_ctl->menuStartMovantaClick();
    // With endless set, fetches counts each time the controller polls the card.
    g_card.endless = true;
    const int before = g_card.fetches;
    tick(9);  // the rest of the first second
    // Ten ticks make a second, and the card is not polled in silent seconds one to four.
    for (int second = 1; second <= 4; ++second) {
        tick(10);
        EXPECT_EQ(g_card.fetches, before) << second;
    }
    // The fifth silent second polls once, and the block fetched then is processed.
    tick(10);
    EXPECT_EQ(g_card.fetches, before + 1);
    EXPECT_EQ(m_ctl->processedBlocks(), 1);
    tick(10);  // a block was handed on: silence counts afresh
    EXPECT_EQ(g_card.fetches, before + 1);
}

TEST_F(RunControllerTest, AReplayedRecordStopsAfterItsLastBlockWhateverEndBlockSays) {
    make(false);
    config::Configuration& c = cfg();
    // A record of 3 blocks made with this configuration.
    const int words = c.card.NumChn * c.card.NumSamp;
    // Three blocks of NumChn × NumSamp words at two bytes each, every byte 0x08.
    std::vector<uint8_t> data(static_cast<std::size_t>(words) * 2 * 3, 0x08);
    recording::RecordHeader h;
    // The header copies the block layout from the current configuration, so the record matches it.
    h.FrameWords = static_cast<int16_t>(c.card.NumChn);
    h.Total_Line = c.channels.Total_Line;
    h.Analog_Num = c.channels.Analog_Num;
    h.SW_Num = c.channels.SW_Num;
    h.NumSamp = c.card.NumSamp;
    h.SampleRate = c.card.ChnFrq;
    h.ADBit = c.card.ADBit;
    h.TotalBlocks = 3;
    h.DataBytes = static_cast<int32_t>(data.size());
    const auto path = (m_dir.path() / "F20240101120000.DAT").string();
    config::Configuration recorded = c;
    recorded.channels.analog[0].ChnName = "录制通道";
    recorded.card.SimulateAD = 0;  // taken from a real card
    const config::ConfigRecord rec = config::packConfigRecord(recorded, 0);
    ASSERT_TRUE(recording::writeRecordFile(path, h, data, {}, rec, ""));
    // SimulateType 1 replays SimulateFile. EndBlock 1 is below the record's 3 blocks, so the stop
    // must come from the end of the record.
    c.card.SimulateType = 1;
    c.card.SimulateFile = path;
    c.recorder.EndBlock = 1;

    m_ctl->menuStartMovantaClick();
    ASSERT_EQ(m_ctl->runState(), RunState::Recorder);
    EXPECT_TRUE(m_ctl->borrowed());  // the record's configuration is in force
    EXPECT_EQ(c.channels.analog[0].ChnName, "录制通道");
    // The record says SimulateAD 0, but the borrowed configuration keeps simulation on.
    EXPECT_EQ(c.card.SimulateAD, 1);
    // At most ten ticks are given, and the loop ends once the run stops itself.
    for (int i = 0; i < 10 && m_ctl->runState() == RunState::Recorder; ++i) m_ctl->onTimerOscil();
    EXPECT_EQ(m_ctl->processedBlocks(), 3);
    EXPECT_EQ(m_ctl->runState(), RunState::Idle);
    EXPECT_TRUE(m_ctl->close());  // closing restores the machine configuration
    EXPECT_EQ(c.channels.analog[0].ChnName, "Chn0");
}

TEST_F(RunControllerTest, AMissingReplayFileRefusesTheStart) {
    make(false);
    cfg().card.SimulateType = 1;
    cfg().card.SimulateFile = (m_dir.path() / "missing.DAT").string();
    m_ctl->menuStartMovantaClick();
    EXPECT_EQ(m_ctl->runState(), RunState::Idle);
    tick();
    EXPECT_EQ(m_host.panels[kPanelNotice], "虚拟AD板所需波形文件不存在!");
}

TEST_F(RunControllerTest, AbsurdSettingsAreRefusedBeforeAnythingIsAllocated) {
    // what names the case in the trace, set spoils one setting, and logged is a fragment expected
    // in the log.
    struct Case {
        const char* what;
        void (*set)(config::Configuration&);
        const char* logged;
    };
    const Case cases[] = {
        {"huge block", [](config::Configuration& c) { c.card.NumSamp = 0x7fffffff; },
         "错误：每通道采样数NumSamp=2147483647超出范围(1.."},
        {"negative block", [](config::Configuration& c) { c.card.NumSamp = -5; },
         "错误：每通道采样数NumSamp=-5超出范围"},
        {"huge ring", [](config::Configuration& c) { c.recorder.MaxBlock = 0x100000; },
         "错误：内存缓冲区块数MaxBlock=1048576超出范围(1..65535)!"},
        {"no frequency", [](config::Configuration& c) { c.card.FrqSamp = 0; },
         "错误：名义采样频率FrqSamp=0必须大于0!"},
        {"negative frequency", [](config::Configuration& c) { c.card.FrqSamp = -100; },
         "错误：名义采样频率FrqSamp=-100必须大于0!"},
        {"no channels",
         [](config::Configuration& c) {
             c.channels.Analog_Num = 0;
             c.channels.SW_Num = 0;
         },
         "错误：没有采样通道(模拟通道数=0, 开关量个数=0)!"},
        // Within every range, but beyond the run's share of memory: the
        // writer's buffers count too.
        {"beyond memory", [](config::Configuration& c) { c.recorder.MaxBlock = 60000; },
         "MB(物理内存的1/4), 请减小内存缓冲区块数MaxBlock或每通道采样数NumSamp!"},
    };
    make(true);
    startUp();
    // Memory is capped at 64 MiB (64 << 20 = 67108864 bytes), so the MaxBlock 60000 case exceeds
    // the run's share while the unchanged settings fit.
    m_ctl->setMemoryLimit(64u << 20);
    const config::Configuration good = cfg();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts again from the good configuration and spoils just one setting.
        cfg() = good;
        c.set(cfg());
        m_host.log.clear();
        // g_largestAllocation keeps the largest single allocation. Staying under 1 MiB shows that
        // no block buffer was made before the refusal.
        g_largestAllocation = 0;
        m_ctl->menuStartMovantaClick();
        EXPECT_EQ(m_ctl->runState(), RunState::Idle);
        tick();
        EXPECT_EQ(m_host.panels[kPanelNotice], "系统参数设置错误!");
        EXPECT_TRUE(m_host.logContains(c.logged)) << ::testing::PrintToString(m_host.log);
        EXPECT_TRUE(m_host.messages.empty()) << m_host.messages.front();
        EXPECT_LT(g_largestAllocation.load(), std::size_t{1} << 20);
        // registered stays 0, because the refusal comes before the card is started.
        EXPECT_EQ(g_card.registered, 0);  // the card was never started
    }
    // The oscilloscope checks its block the same way.
    cfg() = good;
    // The same oversized NumSamp is refused on the oscilloscope path as well.
    cfg().card.NumSamp = 0x7fffffff;
    m_ctl->menuStartOscilClick();
    EXPECT_EQ(m_ctl->runState(), RunState::Idle);
    EXPECT_LT(g_largestAllocation.load(), std::size_t{1} << 20);
    // The same settings within bounds start.
    cfg() = good;
    // The good settings start normally, so the refusals left no state behind.
    m_ctl->menuStartMovantaClick();
    EXPECT_EQ(m_ctl->runState(), RunState::Recorder);
}

TEST_F(RunControllerTest, SettingsChangedDuringARunLeaveItsBlocksAlone) {
    // The stage records the frame count of every block passed to faultRecording.
    struct SizeStages : BlockStages {
        std::vector<std::size_t> sizes;
        void faultRecording(const BlockContext& ctx, std::span<uint16_t>) override { sizes.push_back(ctx.frames.size()); }
    } stages;
    make(true);
    m_ctl->setStages(&stages);
    startUp();
    cfg().card.OnlineFilter = 1;
    m_ctl->menuStartMovantaClick();
    ASSERT_EQ(m_ctl->runState(), RunState::Recorder);
    const std::size_t words = static_cast<std::size_t>(cfg().card.NumChn) * cfg().card.NumSamp;
    const std::size_t bytes = m_ctl->blockBytes();
    // A window or a remote controller changes the block while it runs.
    cfg().card.NumSamp *= 4;
    cfg().card.NumChn = 50;
    cfg().card.OnlineResamp = 1;
    cfg().card.ResampNum = 7;
    g_card.endless = true;
    for (int i = 0; i < 20; ++i) m_ctl->intake();
    ASSERT_EQ(stages.sizes.size(), 20u);
    for (const std::size_t s : stages.sizes) EXPECT_EQ(s, words);
    EXPECT_EQ(m_ctl->blockBytes(), bytes);
    // The buffer still holds the start's sample words plus the sequence word.
    EXPECT_EQ(m_ctl->buffers().blockWords().size(), words + 1);
}

TEST_F(RunControllerTest, TheBlockLoopAllocatesNothing) {
    make(true);
    startUp();
    // OnlineFilter puts the filter into the loop whose allocations are measured.
    cfg().card.OnlineFilter = 1;
    m_ctl->menuStartMovantaClick();
    ASSERT_EQ(m_ctl->runState(), RunState::Recorder);
    g_card.endless = true;
    m_ctl->intake();  // first block: any lazy set-up of the clock happens here
    cfg().view.IDMonitor = 0;  // also the "SeqNo=" notice path
    const long before = g_allocations.load();
    for (int i = 0; i < 1000; ++i) m_ctl->intake();
    // Any allocation during the 1000 intakes would raise the global counter. 1001 blocks counts
    // the first intake.
    EXPECT_EQ(g_allocations.load() - before, 0);
    EXPECT_EQ(m_ctl->processedBlocks(), 1001);
}

TEST_F(RunControllerTest, MonitoringToggleAndCaption) {
    make(false);
    startUp();
    EXPECT_EQ(m_host.caption, "录波器--实时波形");
    m_ctl->menuMonitorClick();
    // Turning the view off also changes the window caption, the monitor panel and the menu
    // caption.
    EXPECT_EQ(m_host.caption, "录波器--无显示");
    EXPECT_EQ(m_host.panels[kPanelMonitor], "无");
    EXPECT_EQ(m_host.captions["menuMonitor"], "实时波形隐藏");
    m_ctl->menuMonitorClick();
    EXPECT_EQ(m_host.panels[kPanelMonitor], "实时");
    // The second click turns the view back on and stores IDMonitor 1.
    EXPECT_EQ(cfg().view.IDMonitor, 1);
}

TEST_F(RunControllerTest, TheLiveViewStaysAsTheUserChoseIt) {
    struct Case {
        // userOn is the user's live-view choice before the run, and onDuringRun is what the run
        // shows.
        bool userOn, triggering;
        bool onDuringRun;
    };
    // Without triggers a run always shows the live view; with triggers the
    // user's choice holds. Either way the choice is what is kept.
    const Case cases[] = {{false, true, false}, {true, true, true}, {false, false, true}, {true, false, true}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "user " << c.userOn << ", triggering " << c.triggering);
        m_host = RecordingHost{};
        // Each case uses its own settings directory, so one case's stored choice is not read by
        // the next.
        m_cl.settingsDir = (m_dir.path() / ("root" + std::to_string(n++))).string();
        make(false);
        TriggeringStages stages;
        stages.triggering = c.triggering;
        m_ctl->setStages(&stages);
        startUp();
        // The view starts on, as the caption check in the test above shows, so one click turns it
        // off.
        if (!c.userOn) m_ctl->menuMonitorClick();
        m_ctl->menuStartMovantaClick();
        ASSERT_EQ(m_ctl->runState(), RunState::Recorder);
        EXPECT_EQ(cfg().view.IDMonitor != 0, c.onDuringRun);
        EXPECT_EQ(m_host.checked["ToolButtonMonitor"], c.onDuringRun);
        EXPECT_EQ(m_host.panels[kPanelMonitor], c.onDuringRun ? "实时" : "无");
        m_ctl->menuStartMovantaClick();
        ASSERT_TRUE(m_ctl->close());
        // After stop and close, the kept IDMonitor is the user's choice, even where the run forced
        // the view on.
        EXPECT_EQ(cfg().view.IDMonitor != 0, c.userOn);
        // The controller is destroyed before the next case builds a new one.
        m_ctl.reset();
    }
}

TEST_F(RunControllerTest, TheBlockNumberNoticeGoesWhenTheLiveViewReturns) {
    make(true);
    TriggeringStages stages;  // so that the run keeps the live view off
    m_ctl->setStages(&stages);
    startUp();
    // The view is turned off before the run, and the triggering stages let that choice hold during
    // it.
    m_ctl->menuMonitorClick();
    m_ctl->menuStartMovantaClick();
    g_card.sequences = {0, 1, 2};
    for (int i = 0; i < 3; ++i) m_ctl->onNotify();
    tick();
    // With the view off, the notice shows the last sequence number.
    EXPECT_EQ(m_host.panels[kPanelNotice], "SeqNo=2");
    m_ctl->menuMonitorClick();
    tick();
    // Turning the view back on clears the notice at the next tick.
    EXPECT_EQ(m_host.panels[kPanelNotice], "");
}

TEST_F(RunControllerTest, ResetAppliesTheDefaultFileAndEnds) {
    // The reset option makes startUp apply the default file and quit the host once.
    m_cl.reset = true;
    make(false);
    startUp();
    EXPECT_EQ(m_host.quits, 1);
    tick();
    EXPECT_EQ(m_host.panels[kPanelNotice], "系统缺省配置");
}

}  // namespace
}  // namespace movanta::acquisition
