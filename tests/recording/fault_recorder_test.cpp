#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "base/ole_date.h"
#include "recording/fault_recorder.h"
#include "recording/record_file.h"
#include "recording/record_writer.h"

namespace movanta::recording {
namespace {

namespace fs = std::filesystem;

/// A fresh directory under the test's temporary area.
struct TempDir {
    std::string path;
    TempDir() {
        char tmpl[] = "/tmp/fault_recorder_XXXXXX";
        path = std::string(::mkdtemp(tmpl)) + "/";
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// ---------------------------------------------------------------- planning

TEST(RecordPlanning, BlockCountsAndTheirLimits) {
    struct Case {
        const char* what;
        int pre, post, cmp, offset, n, maxBlock, ratio;
        double fs;
        RecordPlan want;
    };
    const Case cases[] = {
        {"long post, large ring", 120, 5200, 0, 120, 300, 200, 1, 10000, {4, 174, 0}},
        {"post cut to the ring", 120, 5200, 0, 120, 300, 100, 1, 10000, {4, 92, 0}},
        {"small ring keeps four blocks free", 120, 5200, 0, 120, 300, 20, 1, 10000, {4, 12, 0}},
        {"long pre leaves two full-rate blocks", 510, 5200, 0, 0, 300, 20, 1, 10000, {17, 2, 0}},
        {"pre needing more than the ring", 2000, 100, 0, 0, 300, 20, 1, 10000, {18, 2, 0}},
        {"offset covers the pre time", 10, 100, 0, 200, 300, 200, 1, 10000, {0, 4, 0}},
        {"compressed tail", 120, 5200, 3000, 120, 300, 200, 10, 10000, {4, 174, 10}},
        {"compressed tail cut", 120, 5200, 3000, 120, 300, 185, 10, 10000, {4, 174, 5}},
        {"little room for a tail", 120, 5200, 3000, 120, 300, 100, 10, 10000, {4, 92, 2}},
        {"no room for a tail", 510, 5200, 3000, 0, 300, 20, 10, 10000, {17, 2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(planRecord(c.pre, c.post, c.cmp, c.offset, c.fs, c.n, c.maxBlock, c.ratio), c.want);
    }
}

// ---------------------------------------------------------------- compression

TEST(CompressedTail, AnalogAndSwitchReductions) {
    // 1 analog channel, 1 switch word (SW_Num 16), 12 frames, r = 4: three
    // compressed frames from groups {0..3}, {4..7}, {8..11}.
    config::ChannelModel cm;
    cm.setDefaults(2048.0f);
    cm.Analog_Num = 1;
    cm.SW_Num = 16;
    const uint16_t analog[12] = {10, 40, 20, 30, 7, 5, 9, 3, 100, 200, 300, 401};
    // Switch bit 0: rising inside group 1, high throughout group 2; bit 1:
    // falling inside group 0 (from the previous frame's 1).
    const int bit0[12] = {0, 0, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1};
    const int bit1[12] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    std::vector<uint16_t> block;
    for (int f = 0; f < 12; ++f) {
        block.push_back(analog[f]);
        block.push_back(static_cast<uint16_t>(bit0[f] | (bit1[f] << 1)));
    }
    const std::vector<uint16_t> previous = {0, 0x2};  // bit 1 high before the block
    struct Case {
        int analogKind;
        std::array<uint16_t, 3> analog;
        int switchKind;
        std::array<int, 3> bit0, bit1;
    };
    const Case cases[] = {
        {0, {20, 9, 300}, 0, {0, 1, 1}, {0, 0, 0}},   // frame j·r + r/2
        {2, {25, 6, 250}, 1, {0, 0, 1}, {0, 0, 0}},   // mean / 1 in all frames
        {3, {40, 9, 401}, 2, {0, 1, 1}, {1, 0, 0}},   // largest / 1 in any frame
        {4, {10, 3, 100}, 3, {0, 1, 1}, {0, 0, 0}},   // smallest / rising edge
        {5, {40, 3, 401}, 4, {0, 1, 0}, {1, 0, 0}},   // alternating / falling edge,
                                                      // bit 1 from the frame before the block
        {9, {40, 3, 401}, 7, {0, 0, 1}, {1, 0, 0}},   // alternating for any higher kind
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.analogKind);
        cm.analog[0].ChnACompressType = c.analogKind;
        cm.sw[0].SWBCompressType = c.switchKind;
        cm.sw[1].SWBCompressType = c.switchKind;
        CompressLayout L{2, 12, 4, 12, 2048, &cm};
        std::vector<uint16_t> out(6, 0xEEEE);
        compressBlock(block, previous, L, out);
        for (int j = 0; j < 3; ++j) {
            SCOPED_TRACE(j);
            EXPECT_EQ(out[static_cast<std::size_t>(j * 2)], c.analog[static_cast<std::size_t>(j)]);
            EXPECT_EQ(out[static_cast<std::size_t>(j * 2 + 1)] & 1, c.bit0[static_cast<std::size_t>(j)]);
            EXPECT_EQ((out[static_cast<std::size_t>(j * 2 + 1)] >> 1) & 1, c.bit1[static_cast<std::size_t>(j)]);
        }
    }
}

TEST(CompressedTail, FundamentalRmsOfASine) {
    // P = 24 (δ = 2), r = 8, 48 frames: each compressed frame is the RMS of
    // the fundamental plus the zero code; cycles past the block end are
    // taken one cycle earlier.
    config::ChannelModel cm;
    cm.setDefaults(2048.0f);
    cm.Analog_Num = 1;
    cm.SW_Num = 0;
    cm.analog[0].ChnACompressType = 1;
    std::vector<uint16_t> block(48);
    for (int f = 0; f < 48; ++f)
        block[static_cast<std::size_t>(f)] =
            static_cast<uint16_t>(std::lround(2048 + 1000 * std::sin(2 * std::numbers::pi * f / 24 + 0.3)));
    CompressLayout L{1, 48, 8, 24, 2048, &cm};
    std::vector<uint16_t> out(6);
    compressBlock(block, {}, L, out);
    for (uint16_t v : out) EXPECT_NEAR(v, 2048 + 707, 3);
}

// ---------------------------------------------------------------- recorder rig

/// The block loop around a fault recorder: history window, ring, stamps.
struct Rig {
    config::Configuration cfg;
    std::vector<std::string> log;
    std::vector<std::string> panel;
    std::vector<RecordDescription> finished;
    std::vector<HistoryRecord> copies;  // each finished record as the view takes it
    FaultRecorder rec;
    TempDir dir;
    std::vector<uint16_t> ring, window;
    int H = 0;
    long long blocks = 0;
    double t0 = base::toOleDate({2024, 3, 1, 10, 0, 0, 0});
    double secondsPerBlock = 1.0;
    // Waits for the writer after every block, so that a record is always
    // handed over when it ends (how fast the writer is does not matter then).
    bool syncWriter = false;

    static config::Configuration base(int analog, int sw, int numSamp, int maxBlock) {
        config::Configuration c;
        c.channels.setDefaults(2048.0f);
        c.channels.Analog_Num = analog;
        c.channels.SW_Num = sw;
        c.card.NumChn = static_cast<int16_t>(c.channels.numChn());
        c.card.NumSamp = numSamp;
        c.card.ChnFrq = 12000.0f;
        c.card.VZero = 2048.0f;
        c.card.VMax = 4095.0f;
        c.recorder.MaxBlock = maxBlock;
        c.triggers.Algorithm_Num = 0;
        c.triggers.IDStartBin = sw > 0 ? 1 : 0;
        c.triggers.IDPreventSameAlgorithm = 0;
        return c;
    }

    explicit Rig(config::Configuration c)
        : cfg(std::move(c)),
          rec(cfg, FaultRecorder::Hooks{[this](const std::string& l) { log.push_back(l); },
                                        [this] { log.clear(); },
                                        [this](const std::string& p) { panel.push_back(p); },
                                        [this](const RecordDescription& d) {
                                            finished.push_back(d);
                                            copies.push_back(rec.copyFinished(d));
                                        }}) {}

    int numChn() const { return cfg.card.NumChn; }
    int n() const { return cfg.card.NumSamp; }

    void start() {
        rec.runStarting();
        const auto prep = rec.prepareTriggers();
        ASSERT_FALSE(prep.refused) << prep.notice;
        H = prep.historyFrames;
        ring.assign(static_cast<std::size_t>(numChn()) * n() * cfg.recorder.MaxBlock + 1, 2048);
        window.assign(static_cast<std::size_t>(numChn()) * (H + n()), 2048);
        RecorderRun run;
        run.ring = ring;
        run.numChn = numChn();
        run.numSamp = n();
        run.ringBlocks = cfg.recorder.MaxBlock;
        run.directory = dir.path;
        ASSERT_TRUE(rec.runPrepared(run));
    }
    /// One block whose frames `fill` sets (frame, word) → code.
    template <class Fill>
    void feed(Fill fill) {
        const std::size_t w = static_cast<std::size_t>(numChn());
        std::memmove(window.data(), window.data() + static_cast<std::size_t>(n()) * w, static_cast<std::size_t>(H) * w * 2);
        uint16_t* frames = window.data() + static_cast<std::size_t>(H) * w;
        for (int f = 0; f < n(); ++f)
            for (std::size_t c = 0; c < w; ++c) frames[static_cast<std::size_t>(f) * w + c] = fill(f, static_cast<int>(c));
        const double stamp = t0 + static_cast<double>(blocks) * secondsPerBlock / 86400.0;
        rec.block({frames, w * static_cast<std::size_t>(n())}, window, stamp, true);
        ++blocks;
        if (syncWriter) rec.waitForWriter();
    }
    void feedQuiet(int count) {
        for (int i = 0; i < count; ++i) feed([](int, int c) { return static_cast<uint16_t>(c == 0 ? 2048 : 0); });
    }
    std::vector<std::string> files() const { return listRecordFiles(dir.path); }
    RecordHeader header(const std::string& name) const {
        FileSource f(dir.path + name);
        return readHeader(f).value_or(RecordHeader{});
    }
};

TEST(FaultRecorder, SwitchTriggerAtFrameOneMovesIntoThePreviousBlock) {
    // Switch channel 0 (word 1, bit 0) rises two frames before the end of
    // block 5: the rising edge fires at frame 1 of block 6, the record marks
    // the first high frame, NumSamp − 2 of block 5.
    auto c = Rig::base(1, 16, 240, 40);
    c.channels.sw[0].SWStartID = 3;
    c.channels.sw[0].SWPreRecordTime = 100;  // 1200 samples: 5 blocks before frame 1
    c.channels.sw[0].SWRecordTime = 50;
    c.channels.sw[0].SWCompressRecordTime = 0;
    Rig rig(c);
    rig.start();
    const long long change = 6LL * 240 - 2;
    for (int b = 0; b < 20; ++b) {
        const long long base = static_cast<long long>(b) * 240;
        rig.feed([&](int f, int w) { return static_cast<uint16_t>(w == 0 ? 2048 : (base + f >= change ? 1 : 0)); });
    }
    ASSERT_EQ(rig.finished.size(), 1u);
    const RecordDescription& d = rig.finished[0];
    EXPECT_EQ(d.kind, 1);
    EXPECT_EQ(d.offset, 238);
    EXPECT_EQ(d.triggerBlock, 5);
    // Planned with offset 1: B_pre = ⌈(1200 − 1)/240⌉ = 5, B_post = ⌈(600 + 1)/240⌉ = 3;
    // the earlier trigger block takes one of the pre blocks and adds one after.
    EXPECT_EQ(d.plan.pre, 4);
    EXPECT_EQ(d.plan.post, 4);
    EXPECT_NE(std::find(rig.log.begin(), rig.log.end(), "  开关量通道 0上升沿触发记录!"), rig.log.end());
    rig.rec.waitForWriter();
    const auto names = rig.files();
    ASSERT_EQ(names.size(), 1u);
    const RecordHeader h = rig.header(names[0]);
    EXPECT_EQ(h.PreBlocks, 4);
    EXPECT_EQ(h.TriggerOffset, 238);
    EXPECT_EQ(h.TotalBlocks, 8);
    EXPECT_EQ(h.TriggerKind, 1);
    EXPECT_TRUE(checkRecord(FileSource(rig.dir.path + names[0])).ok);
    // The trigger block of the file is ring block 5: its frame 238 is the first high one.
    FileSource f(rig.dir.path + names[0]);
    const auto data = readData(f, h, 4, 4);
    ASSERT_TRUE(data);
    const std::size_t w = 2;
    auto word = [&](int frame) { return (*data)[(static_cast<std::size_t>(frame) * w + 1) * 2]; };
    EXPECT_EQ(word(237), 0);
    EXPECT_EQ(word(238), 1);
    // The user text: test condition (empty), the description, the time.
    const auto text = readUserText(f, h);
    ASSERT_TRUE(text);
    EXPECT_NE(text->gbk.find("[2024-03-01 10:00:06]"), std::string::npos);
}

/// A switch channel that changes in every block: it fires whenever allowed.
config::Configuration everyBlockTrigger(int maxBlock) {
    auto c = Rig::base(1, 16, 240, maxBlock);
    c.channels.sw[0].SWStartID = 5;
    c.channels.sw[0].SWPreRecordTime = 0;
    c.channels.sw[0].SWRecordTime = 10;
    c.channels.sw[0].SWCompressRecordTime = 0;
    c.recorder.FaultBlockNum = 2;
    return c;
}
uint16_t toggling(long long block, int w) { return static_cast<uint16_t>(w == 0 ? 2048 : ((block / 1) % 2)); }

TEST(FaultRecorder, TriggerCountLimit) {
    struct Case {
        int range;
        int blocks;
        int wantRecords;
    };
    // Each record takes 2 blocks plus the idle block that fires; one block per second.
    const Case cases[] = {
        {0, 40, 3},   // disabled for the rest of the run
        {30, 40, 6},  // three in the first 30 s, then three more
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        auto cfg = everyBlockTrigger(20);
        cfg.triggers.TriggerUpNum = 3;
        cfg.triggers.TriggerTimeRange = c.range;
        Rig rig(cfg);
        rig.syncWriter = true;
        rig.start();
        for (int b = 0; b < c.blocks; ++b) {
            const long long bb = b;
            rig.feed([&](int, int w) { return toggling(bb, w); });
        }
        EXPECT_EQ(static_cast<int>(rig.finished.size()), c.wantRecords);
        const auto limitLines = std::count(rig.log.begin(), rig.log.end(), "提示：触发记录总次数超过3,屏蔽自动触发功能!");
        if (c.range == 0) {
            EXPECT_GT(limitLines, 20);
            EXPECT_FALSE(rig.rec.triggeringEnabled());
            // A manual trigger still records.
            EXPECT_TRUE(rig.rec.requestManualTrigger());
            rig.feedQuiet(4);
            ASSERT_EQ(static_cast<int>(rig.finished.size()), 4);
            EXPECT_EQ(rig.finished.back().kind, 0);
            EXPECT_EQ(rig.panel.back(), "监控");
            EXPECT_EQ(rig.finished.back().text, "\r\n手动触发记录功能[2024-03-01 10:00:40]");
        } else {
            EXPECT_EQ(limitLines, 0);
            // The fourth record fired only once 30 s had passed since the first.
            ASSERT_GE(rig.finished.size(), 4u);
            EXPECT_GE((rig.finished[3].triggerTime - rig.finished[0].triggerTime) * 86400.0, 30.0 - 1e-6);
        }
    }
}

TEST(FaultRecorder, LostBlocksWarnClearTheLongLogAndMarkTheRecord) {
    auto cfg = everyBlockTrigger(20);
    cfg.channels.sw[0].SWStartID = 0;  // nothing fires by itself
    cfg.triggers.IDStartBin = 0;
    Rig rig(cfg);
    rig.start();
    rig.rec.requestManualTrigger();
    rig.feedQuiet(1);
    EXPECT_EQ(rig.rec.state(), RecordState::Recording);
    rig.rec.dataLost();
    rig.feedQuiet(3);
    ASSERT_EQ(rig.finished.size(), 1u);
    EXPECT_TRUE(rig.finished[0].dataGap);
    for (int i = 0; i < 130; ++i) rig.rec.dataLost();
    // 15 characters a warning: the log is cleared whenever it passes 1000.
    EXPECT_LE(rig.log.size(), 1000u / 15 + 1);
    rig.rec.waitForWriter();
    const auto names = rig.files();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(rig.header(names[0]).DataGap, 1);
}

TEST(FaultRecorder, CompressedTailOfAManualRecordAndTheDroppedTail) {
    struct Case {
        int ratio;
        int wantCompressed;
        bool dropped;
    };
    const Case cases[] = {{4, 2, false}, {7, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ratio);
        auto cfg = everyBlockTrigger(20);
        cfg.triggers.IDStartBin = 0;
        cfg.card.NumSamp = 240;
        cfg.channels.CompressRatio = c.ratio;
        cfg.recorder.FaultBlockNum = 3;
        cfg.recorder.CompressFaultBlockNum = 2;
        cfg.channels.analog[0].ChnACompressType = 3;
        Rig rig(cfg);
        rig.start();
        rig.feedQuiet(2);
        rig.rec.requestManualTrigger();
        long long b = 0;
        for (int i = 0; i < 3 + 2 * c.ratio + 2; ++i, ++b)
            rig.feed([&](int f, int w) { return static_cast<uint16_t>(w == 0 ? 1000 + (b * 240 + f) % 997 : 0); });
        ASSERT_EQ(rig.finished.size(), 1u);
        EXPECT_EQ(rig.finished[0].plan.compressed, c.wantCompressed);
        const bool logged = std::find(rig.log.begin(), rig.log.end(),
                                      "  压缩记录的条件(每块采样数与压缩倍数)不满足！") != rig.log.end();
        EXPECT_EQ(logged, c.dropped);
        rig.rec.waitForWriter();
        const auto names = rig.files();
        ASSERT_EQ(names.size(), 1u);
        const RecordHeader h = rig.header(names[0]);
        EXPECT_EQ(h.TotalBlocks, 1 + 3 + c.wantCompressed);
        EXPECT_EQ(h.CompressedBlocks, c.wantCompressed);
        EXPECT_EQ(h.CompressRatio, c.ratio);
        EXPECT_TRUE(checkRecord(FileSource(rig.dir.path + names[0])).ok);
    }
}

/// Manual records of 3 full-rate and 2 compressed blocks (4:1) of 240
/// frames in a ring of 20; nothing triggers by itself.
config::Configuration manualWithTail() {
    auto cfg = everyBlockTrigger(20);
    cfg.triggers.IDStartBin = 0;
    cfg.card.NumSamp = 240;
    cfg.channels.CompressRatio = 4;
    cfg.recorder.FaultBlockNum = 3;
    cfg.recorder.CompressFaultBlockNum = 2;
    return cfg;
}

TEST(FaultRecorder, FinishedRecordCopyMatchesItsFileAcrossTheRingEnd) {
    // 17 blocks before the trigger in a ring of 20: the record wraps.
    auto cfg = manualWithTail();
    cfg.channels.analog[0].ChnACompressType = 3;
    Rig rig(cfg);
    rig.start();
    long long b = 0;
    const auto ramp = [&](int f, int w) { return static_cast<uint16_t>(w == 0 ? 1000 + (b * 240 + f) % 997 : w); };
    for (int i = 0; i < 17; ++i, ++b) rig.feed(ramp);
    rig.rec.requestManualTrigger();
    for (int i = 0; i < 3 + 2 * 4 + 2; ++i, ++b) rig.feed(ramp);
    ASSERT_EQ(rig.copies.size(), 1u);
    const HistoryRecord& copy = rig.copies[0];
    const RecordDescription& d = rig.finished[0];
    ASSERT_GT(d.triggerBlock + d.recorded, 20) << "the record must pass the ring's end";
    EXPECT_EQ(copy.blocks, d.plan.pre + d.recorded);
    EXPECT_EQ(copy.triggerBlock, d.plan.pre);
    EXPECT_EQ(copy.triggerOffset, d.offset);
    EXPECT_EQ(copy.framesPerBlock, 240);
    EXPECT_EQ(copy.frameWords, rig.numChn());
    EXPECT_EQ(copy.compressedBlocks, 2);
    EXPECT_EQ(copy.compressedTailStart, copy.blocks - 2);
    EXPECT_EQ(copy.compressRatio, 4);
    EXPECT_EQ(copy.triggerTime, d.triggerTime);

    rig.rec.waitForWriter();
    const auto names = rig.files();
    ASSERT_EQ(names.size(), 1u);
    const LoadOutcome loaded = loadHistoryRecord(FileSource(rig.dir.path + names[0]), true, 0, 0);
    ASSERT_TRUE(loaded.record);
    EXPECT_EQ(loaded.record->blocks, copy.blocks);
    EXPECT_EQ(loaded.record->compressedTailStart, copy.compressedTailStart);
    EXPECT_TRUE(loaded.record->words == copy.words);
}

TEST(FaultRecorder, TheRingEndsInACompressedTailUntilTheNextBlock) {
    Rig rig(manualWithTail());
    rig.start();
    rig.feedQuiet(2);
    EXPECT_EQ(rig.rec.ringTailStart(), std::nullopt);
    rig.rec.requestManualTrigger();
    for (int i = 0; i < 40 && rig.finished.empty(); ++i) {
        rig.feedQuiet(1);
        if (rig.finished.empty()) {
            EXPECT_EQ(rig.rec.ringTailStart(), std::nullopt);
        }
    }
    ASSERT_EQ(rig.finished.size(), 1u);
    const RecordDescription& d = rig.finished[0];
    ASSERT_EQ(d.plan.compressed, 2);
    ASSERT_EQ(rig.rec.ringTailStart(), d.firstCompressed);
    // Saving the whole ring now names the record's two compressed blocks.
    RingState ring;
    ring.hasData = true;
    ring.maxBlock = 20;
    ring.writeIndex = rig.rec.writeIndex();
    ring.tailStart = rig.rec.ringTailStart();
    EXPECT_EQ(planRingSave(ring, {}).request->compressedBlocks, 2);
    rig.feedQuiet(1);
    EXPECT_EQ(rig.rec.ringTailStart(), std::nullopt);

    EXPECT_FALSE(rig.rec.dataGap());
    rig.rec.dataLost();
    EXPECT_TRUE(rig.rec.dataGap());
}

TEST(FaultRecorder, StoppingClosesTheRecordInProgress) {
    auto cfg = everyBlockTrigger(20);
    cfg.triggers.IDStartBin = 0;
    cfg.recorder.FaultBlockNum = 10;
    Rig rig(cfg);
    rig.start();
    rig.feedQuiet(3);
    rig.rec.requestManualTrigger();
    rig.feedQuiet(4);
    EXPECT_EQ(rig.rec.state(), RecordState::Recording);
    rig.rec.runStopping();
    rig.rec.waitForWriter();
    const auto names = rig.files();
    ASSERT_EQ(names.size(), 1u);
    const RecordHeader h = rig.header(names[0]);
    EXPECT_EQ(h.PreBlocks, 1);
    EXPECT_EQ(h.TotalBlocks, 5);
    EXPECT_TRUE(checkRecord(FileSource(rig.dir.path + names[0])).ok);
}

// ---------------------------------------------------------------- file limit

TEST(RecordFileLimit, DeletesOnlyUsableFilesWithTheEarliestTriggerTimes) {
    TempDir dir;
    const int count = 402;
    auto name = [](int i) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "F20240101%06d.DAT", i);
        return std::string(buf);
    };
    for (int i = 0; i < count; ++i) {
        RecordHeader h;
        h.FrameWords = 4;
        h.NumSamp = 10;
        h.TotalBlocks = 2;
        h.DataBytes = 160;
        h.TriggerTime = 1000.0 + i;
        if (i == 0) h.Magic = {'X', 'V'};         // not a record of ours
        if (i == 1) h.DataBytes = 162;            // geometry does not add up
        if (i == 10) h.TriggerTime = 1.0;         // the earliest usable one
        if (i == 401) h.TriggerTime = 0.5;        // earlier still, but past the first 400
        const auto bytes = packRecordHeader(h);
        FILE* f = std::fopen((dir.path + name(i)).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    // Names that are not record names are neither counted nor deleted.
    std::fclose(std::fopen((dir.path + "F2024.DAT").c_str(), "wb"));
    std::fclose(std::fopen((dir.path + "G20240101000000.DAT").c_str(), "wb"));

    const auto deleted = enforceFileLimit(dir.path, 400);
    EXPECT_EQ(deleted, (std::vector<std::string>{name(10), name(2)}));
    EXPECT_EQ(listRecordFiles(dir.path).size(), 400u);
    EXPECT_TRUE(fs::exists(dir.path + name(0)));
    EXPECT_TRUE(fs::exists(dir.path + name(1)));
    EXPECT_TRUE(fs::exists(dir.path + name(401)));
    EXPECT_TRUE(enforceFileLimit(dir.path, 400).empty());
}

TEST(RecordFileLimit, AFileJustSavedIsKeptHoweverEarlyItsData) {
    TempDir dir;
    const char* names[] = {"F20240101000000.DAT", "F20240102000000.DAT", "F20240103000000.DAT"};
    const double times[] = {5.0, 2.0, 9.0};  // the second holds the earliest data
    for (int i = 0; i < 3; ++i) {
        RecordHeader h;
        h.FrameWords = 1;
        h.NumSamp = 1;
        h.TriggerTime = times[i];
        const auto bytes = packRecordHeader(h);
        FILE* f = std::fopen((dir.path + names[i]).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    EXPECT_EQ(enforceFileLimit(dir.path, 2, names[1]), (std::vector<std::string>{names[0]}));
    EXPECT_TRUE(fs::exists(dir.path + names[1]));
}

TEST(RecordFileLimit, ListingIsInNameOrder) {
    TempDir dir;
    for (const char* n : {"F20240103000000.DAT", "F20240101000000.DAT", "F20240102000000.DAT"})
        std::fclose(std::fopen((dir.path + n).c_str(), "wb"));
    EXPECT_EQ(listRecordFiles(dir.path),
              (std::vector<std::string>{"F20240101000000.DAT", "F20240102000000.DAT", "F20240103000000.DAT"}));
}

// ---------------------------------------------------------------- stress

TEST(FaultRecorderStress, EveryWrittenBlockIsAProducedBlockInOrder) {
    // A small ring, triggers as often as the settings allow (automatic on
    // every idle block, manual requests in between), blocks fed as fast as
    // possible: the writer falls behind and the ring wraps over finished
    // records. Every block of every file must be one of the blocks produced,
    // consecutive and unchanged.
    auto cfg = everyBlockTrigger(15);
    cfg.channels.sw[0].SWPreRecordTime = 300;  // 3600 samples: 15 blocks, cut to the ring
    cfg.channels.sw[0].SWRecordTime = 100;
    cfg.card.NumSamp = 240;
    cfg.recorder.FileNum = 100000;
    Rig rig(cfg);
    rig.start();
    const int total = 600;
    const std::size_t w = static_cast<std::size_t>(rig.numChn());
    std::map<std::vector<uint16_t>, long long> produced;
    for (long long b = 0; b < total; ++b) {
        auto fill = [&](int f, int c) -> uint16_t {
            if (c == 0) return static_cast<uint16_t>(f == 0 ? b & 0xFFFF : (b * 31 + f) & 0xFFFF);
            return static_cast<uint16_t>((b % 2) | ((f == 1 ? b >> 16 : b * 7 + f) & 0xFFFE));
        };
        std::vector<uint16_t> frames(w * static_cast<std::size_t>(rig.n()));
        for (int f = 0; f < rig.n(); ++f)
            for (std::size_t c = 0; c < w; ++c) frames[static_cast<std::size_t>(f) * w + c] = fill(f, static_cast<int>(c));
        produced.emplace(frames, b);
        if (b % 7 == 3) rig.rec.requestManualTrigger();
        rig.feed(fill);
    }
    rig.rec.runStopping();
    rig.rec.waitForWriter();
    EXPECT_EQ(rig.rec.failedFiles(), 0);
    const auto names = rig.files();
    ASSERT_EQ(static_cast<int>(names.size()), static_cast<int>(rig.finished.size()));
    ASSERT_GT(names.size(), 30u);
    const std::size_t blockBytes = w * static_cast<std::size_t>(rig.n()) * 2;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        FileSource f(rig.dir.path + name);
        ASSERT_TRUE(checkRecord(f).ok);
        const auto h = readHeader(f);
        ASSERT_TRUE(h);
        EXPECT_LE(h->TotalBlocks, 15);
        const auto data = readAllData(f, *h);
        ASSERT_TRUE(data);
        long long previous = -1;
        for (int k = 0; k < h->TotalBlocks; ++k) {
            std::vector<uint16_t> blk(blockBytes / 2);
            std::memcpy(blk.data(), data->data() + static_cast<std::size_t>(k) * blockBytes, blockBytes);
            const auto it = produced.find(blk);
            ASSERT_NE(it, produced.end()) << "block " << k << " was never produced";
            if (previous >= 0) EXPECT_EQ(it->second, previous + 1) << "block " << k;
            previous = it->second;
        }
        // The trigger block of the file is the block whose time the name carries.
        const long long triggerBlock = previous - (h->TotalBlocks - 1 - h->PreBlocks);
        EXPECT_EQ(name, recordFileName(rig.t0 + static_cast<double>(triggerBlock) / 86400.0));
    }
}

}  // namespace
}  // namespace movanta::recording
