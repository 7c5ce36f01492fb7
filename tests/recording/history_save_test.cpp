// Saving the ring or the displayed range to a record file: the blocks and
// their times, the compressed tail, the refusals and the typed names; and
// the test condition and save texts kept in the settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "base/ole_date.h"
#include "base/settings_store.h"
#include "history_fixture.h"

namespace movanta::recording::historytest {
namespace {

// ---------------------------------------------------------------- saving

TEST(HistorySave, RingRefusals) {
    RingState ring;
    // While acquisition runs, a save gives only a notice and no request.
    ring.runActive = true;
    auto p = planRingSave(ring, {});
    EXPECT_EQ(p.notice, "提示：采集过程中不能存盘！");
    EXPECT_FALSE(p.request);
    ring.runActive = false;
    // Not running but with no data, the save gives a message box instead.
    p = planRingSave(ring, {});
    EXPECT_EQ(p.messageBox, (DialogMessage{"警告!不能存盘", "实时波形缓冲区内无波形数据"}));
    EXPECT_FALSE(p.request);

    RangeSaveInput in;
    // A range save is refused the same way while running, and without a view buffer it gets its
    // own message.
    in.runActive = true;
    EXPECT_EQ(planRangeSave(in).notice, "提示：采集过程中不能存盘！");
    in.runActive = false;
    EXPECT_EQ(planRangeSave(in).messageBox, (DialogMessage{"无显示波形数据", "警告!不能存盘"}));
}

TEST(HistorySave, RingCompressedCounts) {
    const struct {
        int32_t write;
        std::optional<int32_t> tail;
        int32_t expected;
    } cases[] = {
        {5, std::nullopt, 0},
        {5, 2, 3},   // last 4 and tail 2 lie after the wrap: slots 12 … 14
        {0, 6, 4},   // last 9, tail 6: slots 6 … 9
        {5, 8, 7},   // last 14, tail 8
        {5, 4, 1},   // tail at the last block
        {5, 5, 10},  // tail at the oldest block: every saved block
        {3, 12, 0},  // tail index outside the ring
    };
    for (const auto& t : cases) {
        RingState ring;
        ring.hasData = true;
        ring.maxBlock = 10;
        ring.writeIndex = t.write;
        ring.tailStart = t.tail;
        const auto p = planRingSave(ring, {});
        ASSERT_TRUE(p.request);
        // A ring save starts at the write index and always covers `maxBlock` blocks.
        EXPECT_EQ(p.request->startBlock, t.write);
        EXPECT_EQ(p.request->blocks, 10);
        EXPECT_EQ(p.request->compressedBlocks, t.expected) << t.write << " " << t.tail.value_or(-1);
    }
}

TEST_F(HistoryDir, SavingTheRingInOneAndTwoPieces) {
    Rec r;
    const int32_t M = 6;
    const int64_t bb = r.h.blockBytes();
    // Write index 0 gives one contiguous piece. Write index 4 wraps into slots 4 … 5 and then 0 …
    // 3.
    for (int32_t write : {0, 4}) {
        SCOPED_TRACE(write);
        RingState ring;
        ring.hasData = true;
        ring.maxBlock = M;
        ring.writeIndex = write;
        // The data gap is carried into the saved header.
        ring.dataGap = 1;
        ViewTime view;
        view.referenceTime = base::toOleDate({2024, 5, 6, 7, 8, 9, 0});
        view.framesPerBlock = 4;
        view.blockCount = M;
        view.firstBlock = write;
        view.triggerBlock = write;  // the trigger 3 frames after the view's start
        view.triggerOffset = 3;
        // One frame a second, so each frame is 1/86400 of a day.
        view.sampleRate = 1.0;
        const auto p = planRingSave(ring, view);
        ASSERT_TRUE(p.request);
        // The trigger is 3 frames into the first saved block, so the first frame lies 3 s before
        // the reference time.
        EXPECT_DOUBLE_EQ(p.request->firstFrameTime, view.referenceTime - 3.0 / 86400.0);
        const auto pieces = blockPieces(r.data, bb, M, p.request->startBlock, p.request->blocks);
        ASSERT_TRUE(pieces.ok);
        EXPECT_EQ(pieces.second.empty(), write == 0);
        const fs::path file = m_dir / recordFileName(p.request->firstFrameTime);
        ASSERT_TRUE(
            writeSavedRecord(file.string(), r.config, {1000.0f, 1, 0}, *p.request, pieces, "保存"));
        const Bytes saved = readFile(file);
        EXPECT_TRUE(checkRecordBytes(saved).ok);
        const auto h = *unpackRecordHeader(saved);
        // A ring save is written as a manual record with no pre-blocks and trigger offset 0,
        // whatever the view's trigger.
        EXPECT_EQ(h.TotalBlocks, M);
        EXPECT_EQ(h.PreBlocks, 0);
        EXPECT_EQ(h.TriggerOffset, 0);
        EXPECT_EQ(h.TriggerKind, 0);
        EXPECT_EQ(h.DataGap, 1);
        // The oldest slot first.
        for (int32_t i = 0; i < M; ++i) {
            const auto slot = static_cast<std::size_t>((write + i) % M);
            EXPECT_TRUE(std::equal(saved.begin() + 92 + i * bb, saved.begin() + 92 + (i + 1) * bb,
                                   r.data.begin() + slot * bb));
        }
        EXPECT_EQ(ringSaveLogLine(p.request->firstFrameTime),
                  "\r\n当前缓冲区波形存盘于:2024-05-06 07:08:06");
        // The file name is built from the first frame time.
        EXPECT_EQ(saveNotice(p.request->firstFrameTime), "保存的波形文件名为: F20240506070806.DAT");
    }
}

TEST(HistorySave, OscilloscopeBuffersHoldOneBlock) {
    RingState ring;
    ring.hasData = true;
    ring.oscilloscope = true;
    ring.maxBlock = 10;
    ring.writeIndex = 7;
    // In oscilloscope mode the save is block 0 alone, whatever the write index or display start.
    const auto p = planRingSave(ring, {});
    ASSERT_TRUE(p.request);
    EXPECT_EQ(p.request->startBlock, 0);
    EXPECT_EQ(p.request->blocks, 1);
    RangeSaveInput in;
    in.hasViewBuffer = true;
    in.oscilloscope = true;
    in.xStart = 30;
    in.displayWidth = 100;
    in.view.framesPerBlock = 4;
    in.view.blockCount = 1;
    const auto q = planRangeSave(in);
    ASSERT_TRUE(q.request);
    EXPECT_EQ(q.request->startBlock, 0);
    EXPECT_EQ(q.request->blocks, 1);
}

TEST(HistorySave, DisplayedRange) {
    const struct {
        int32_t x, width, viewFirst;
        std::optional<int32_t> tail;
        int32_t first, blocks, compressed;
    } cases[] = {
        {0, 4, 0, {}, 0, 1, 0},   {2, 8, 0, {}, 0, 3, 0},  // frames 2..9: blocks 0..2
        {4, 8, 7, {}, 8, 2, 0},                            // blocks 8..9
        {4, 12, 7, {}, 8, 3, 0},                           // blocks 8, 9, 0: wraps
        {0, 40, 3, {}, 3, 10, 0},                          // the whole buffer
        // A tail at buffer block 5 with the view starting at block 7: the
        // tail is the view's last 2 blocks (5 and 6).
        {0, 4, 7, 5, 7, 1, 0},    // block 7: before the tail
        {0, 12, 7, 5, 7, 3, 0},   // blocks 7 … 9
        {20, 12, 7, 5, 2, 3, 0},  // blocks 2 … 4 end before the tail
        {24, 12, 7, 5, 3, 3, 1},  // blocks 3 … 5 end in its first block
        {0, 12, 3, 5, 3, 3, 1},   // view from block 3: the tail is 5 … 2, blocks 3 … 5 hold one
        {24, 16, 0, 8, 6, 4, 2},  // blocks 6 … 9 reach into the tail at 8
        {36, 4, 0, 8, 9, 1, 1},   // one block inside the tail
        {0, 40, 0, 8, 0, 10, 2},  // the whole buffer: the whole tail
        {0, 8, 0, 12, 0, 2, 0},   // a tail block outside the buffer is ignored
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(std::to_string(t.x) + "+" + std::to_string(t.width) + "@" +
                     std::to_string(t.viewFirst));
        RangeSaveInput in;
        in.hasViewBuffer = true;
        in.xStart = t.x;
        in.displayWidth = t.width;
        in.tailBlock = t.tail;
        in.view.framesPerBlock = 4;
        in.view.blockCount = 10;
        in.view.firstBlock = t.viewFirst;
        in.view.triggerBlock = 9;
        in.view.triggerOffset = 1;
        in.view.sampleRate = 2.0;
        in.view.referenceTime = 1000.0;
        const auto p = planRangeSave(in);
        ASSERT_TRUE(p.request);
        EXPECT_EQ(p.request->startBlock, t.first);
        EXPECT_EQ(p.request->blocks, t.blocks);
        EXPECT_EQ(p.request->compressedBlocks, t.compressed);
        // `d` is the frame distance from the first saved block's start to the trigger at block 9,
        // frame 1. At 2 frames a second, the first frame lies `d`/2 s before the reference.
        const int64_t d = (9 - t.first) * 4 + 1;
        EXPECT_DOUBLE_EQ(p.request->firstFrameTime, 1000.0 - d / 2.0 / 86400.0);
    }
    EXPECT_EQ(rangeSaveLogLine(base::toOleDate({2024, 1, 1, 0, 0, 1, 0})),
              "\r\n当前显示范围波形存盘于:2024-01-01 00:00:01");
}

TEST(HistorySave, FrameTimeWrapsForATriggerBeforeTheBlock) {
    ViewTime v;
    v.referenceTime = 100.0;
    v.framesPerBlock = 10;
    v.blockCount = 5;
    v.triggerBlock = 1;
    v.triggerOffset = 0;
    v.sampleRate = 86400.0;  // one frame a second of day fraction 1/86400²
    // Block 3 comes after trigger block 1, so the distance wraps around the 5-block view: blocks
    // 3, 4, 0 lie 30 frames before the trigger, that is −20 + 50.
    EXPECT_DOUBLE_EQ(frameTimeOfBlock(v, 3), 100.0 - (-20 + 50) / 86400.0 / 86400.0);
    v.sampleRate = 0.0;
    // A sample rate of 0 leaves the time at the reference.
    EXPECT_DOUBLE_EQ(frameTimeOfBlock(v, 3), 100.0);
}

TEST(HistorySave, BlockPiecesRefuseWhatTheBufferLacks) {
    const Bytes buf(100);
    // 11 blocks of 10 bytes need 110 bytes, more than the 100 held.
    EXPECT_FALSE(blockPieces(buf, 10, 11, 0, 1).ok);
    // Start block 10 lies outside a 10-block ring.
    EXPECT_FALSE(blockPieces(buf, 10, 10, 10, 1).ok);
    // More blocks asked for than the ring holds.
    EXPECT_FALSE(blockPieces(buf, 10, 10, 0, 11).ok);
    // A block size of zero is refused.
    EXPECT_FALSE(blockPieces(buf, 0, 10, 0, 1).ok);
    // Start 8 with 5 blocks wraps. Blocks 8 … 9 give 20 bytes and blocks 0 … 2 give 30.
    const auto p = blockPieces(buf, 10, 10, 8, 5);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.first.size(), 20u);
    EXPECT_EQ(p.second.size(), 30u);
}

TEST(HistorySave, TypedFileNames) {
    const DialogMessage refused{"非法的文件名!", "保存采样结果"};
    const struct {
        const char* name;
        bool ok;
    } cases[] = {
        {"F20240101000000.DAT", true}, {"试验 1.dat", true}, {"noext", true},
        {"", false},                   {"../F1.DAT", false}, {"..", false},
        {"a/b.DAT", false},            {"/tmp/x.DAT", false}, {"a\\b.DAT", false},
        {"F..DAT", false},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        if (t.ok)
            EXPECT_EQ(checkSaveFileName(t.name), std::nullopt);
        else
            EXPECT_EQ(checkSaveFileName(t.name), refused);
    }
    // The name follows the question after `\r\n`.
    EXPECT_EQ(overwriteQuestion("F1.DAT"),
              (DialogMessage{"文件已存在,是否覆盖?\r\nF1.DAT", "保存采样结果"}));
    EXPECT_EQ(saveFailedMessage("F1.DAT", "Permission denied"),
              (DialogMessage{"文件操作失败!\r\nF1.DAT\r\nPermission denied", "保存采样结果"}));
}

TEST_F(HistoryDir, SavedBlocksThatTheConfigurationDoesNotDescribeAreRefused) {
    Rec r;  // 3 words a frame, 4 frames a block
    SaveRequest req;
    req.blocks = 2;
    // Two blocks of 5 frames × 3 words × 2 bytes = 60 bytes. These do not fit the configuration's
    // 24-byte blocks.
    const Bytes other(2 * 5 * 3 * 2);  // blocks of 5 frames
    const auto pieces = blockPieces(other, 5 * 3 * 2, 2, 0, 2);
    ASSERT_TRUE(pieces.ok);
    std::string why;
    EXPECT_FALSE(writeSavedRecord((m_dir / "F1.DAT").string(), r.config, {1000.0f, 1, 0}, req,
                                  pieces, "x", &why));
    // The refusal fills in a reason and leaves no file behind.
    EXPECT_FALSE(why.empty());
    EXPECT_FALSE(fs::exists(m_dir / "F1.DAT"));
}

// ---------------------------------------------------------------- persistent texts

TEST_F(HistoryDir, TestConditionTextAndSaveDialogDefaults) {
    {
        // A store in the test's own folder, so the first load sees only defaults.
        base::SettingsStore store(m_dir, "\\SOFTWARE\\Movanta2");
        ASSERT_TRUE(store.load());
        HistoryTexts t;
        t.load(store);
        EXPECT_EQ(t.expText, "缺省试验条件");
        EXPECT_EQ(t.userInfo, "用户保存当前波形!\r\n");
        t.setExpText("110kV 线路\r\n第二次");
        t.userInfo = "手动保存信息!\r\n";
        t.save(store);
        ASSERT_TRUE(store.save());
    }
    {
        base::SettingsStore store(m_dir, "\\SOFTWARE\\Movanta2");
        ASSERT_TRUE(store.load());
        // The test condition text is kept as `ExpText` under the `FormSize` key.
        EXPECT_EQ(store.key("FormSize").readText("ExpText", ""), "110kV 线路\r\n第二次");
        HistoryTexts t;
        t.load(store);
        EXPECT_EQ(t.expText, "110kV 线路\r\n第二次");
        // After a reload `userInfo` is `kManualSaveInfo`, whatever was assigned before saving.
        EXPECT_EQ(t.userInfo, kManualSaveInfo);
        t.setExpText("");
        t.userInfo.clear();
        t.save(store);
        // Empty texts saved and read back from the same store come back as the defaults.
        HistoryTexts again;
        again.load(store);
        EXPECT_EQ(again.expText, "缺省试验条件");
        EXPECT_EQ(again.userInfo, "用户保存当前波形!\r\n");
    }
    EXPECT_EQ(saveDialogPathLabel("/data"), "当前路径：/data");
    EXPECT_EQ(saveDialogDefaultName(base::toOleDate({2004, 7, 12, 23, 52, 22, 0})),
              "F20040712235222.DAT");
    // The first path is used when it exists; otherwise the fallback is used.
    EXPECT_EQ(saveDirectory(m_dir.string(), "/start"), m_dir.string());
    EXPECT_EQ(saveDirectory((m_dir / "missing").string(), "/start"), "/start");
}

}  // namespace
}  // namespace movanta::recording::historytest
