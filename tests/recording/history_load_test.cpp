// Loading a history record, whole or as a range of blocks: its trigger point,
// compressed tail and text, the event log line and the load failures.
#include <gtest/gtest.h>

#include <string>

#include "base/gbk.h"
#include "history_fixture.h"

namespace movanta::recording::historytest {
namespace {

// ---------------------------------------------------------------- loading

TEST(HistoryLoad, WholeRecord) {
    Rec r;
    // Switch-channel trigger on channel 3 with type 4, and two compressed blocks at ratio 2 with
    // compress type 1.
    r.h.TriggerKind = 1;
    r.h.TriggerChannel = 3;
    r.h.TriggerType = 4;
    r.h.CompressedBlocks = 2;
    r.h.CompressRatio = 2;
    r.h.CompressType = 1;
    // The file stores GBK bytes; the loaded `text` is compared against UTF-8.
    r.text = base::utf8ToGbk("试验\r\n开关量");
    // The length field counts the encoded bytes, not the characters.
    r.length = static_cast<int32_t>(r.text.size());
    const Bytes b = r.bytes();
    const auto out = loadHistoryRecord(BufferSource(b), true, 3, 4);
    ASSERT_TRUE(out.record);
    const HistoryRecord& h = *out.record;
    // All six blocks come back, from file block 0 to 5.
    EXPECT_EQ(h.words, r.words(0, 5));
    EXPECT_EQ(h.blocks, 6);
    EXPECT_EQ(h.triggerBlock, 1);
    EXPECT_EQ(h.triggerOffset, 2);
    EXPECT_EQ(h.compressedBlocks, 2);
    // The tail start is 6 blocks − 2 compressed = block 4.
    EXPECT_EQ(h.compressedTailStart, 4);
    EXPECT_EQ(h.compressRatio, 2);
    EXPECT_EQ(h.compressType, 1);
    EXPECT_EQ(h.sampleRate, 1000.0f);
    EXPECT_EQ(h.text, "试验\r\n开关量");
    EXPECT_TRUE(std::equal(h.configRecord.begin(), h.configRecord.end(), r.config.begin()));
    EXPECT_EQ(h.configRecord.size(), kRecordConfigSize);
    EXPECT_TRUE(h.showsTriggerPage());
    EXPECT_EQ(h.notice(), "显示历史数据:2004-07-12 23:52:22");
    EXPECT_EQ(h.captionSuffix(), "--历史数据:2004-07-12 23:52:22");
    // Switch-channel type 4 reads as a falling edge.
    EXPECT_EQ(h.eventLogLine(),
              "\r\n选中历史数据:2004-07-12 23:52:22\r\n 触发类型为: 开关量通道第 3 号\r\n "
              "触发类型: 下降沿");
    // The borrowed configuration applies.
    config::Configuration cfg;
    // The copied configuration applies back, giving the 2 analog channels of `makeConfig(2, 3,
    // 4)`.
    EXPECT_TRUE(config::applyConfigRecord(h.configRecord, cfg));
    EXPECT_EQ(cfg.channels.Analog_Num, 2);
}

TEST(HistoryLoad, EventLogLines) {
    // Kind 0 prints only the manual trigger. Kind 1 adds the channel and a trigger type. Kind 2
    // adds the channel, the algorithm number and an algorithm type.
    const struct {
        int32_t kind, channel, algorithm, type;
        const char* line;
    } cases[] = {
        {0, 0, 0, 0, "手动"},
        {1, 2, 0, 1, "开关量通道第 2 号\r\n 触发类型: 高电平"},
        {2, 5, 3, 22, "模拟量通道第 5 号\r\n 算法编号第3号\r\n 算法类型: 负序增量方向"},
        {2, 1, 1, 1, "模拟量通道第 1 号\r\n 算法编号第1号\r\n 算法类型: 超过峰值"},
    };
    for (const auto& t : cases) {
        HistoryRecord h;
        h.triggerTime = base::toOleDate({2024, 1, 2, 3, 4, 5, 0});
        h.triggerKind = t.kind;
        h.triggerChannel = t.channel;
        h.algorithmNo = t.algorithm;
        h.triggerType = t.type;
        EXPECT_EQ(h.eventLogLine(),
                  std::string("\r\n选中历史数据:2024-01-02 03:04:05\r\n 触发类型为: ") + t.line);
    }
}

TEST(HistoryLoad, BlockRanges) {
    // `pre` and `offset` place the trigger in the file, and the expected trigger is relative to
    // the range. The two compressed blocks of six are file blocks 4 and 5. So range 3 … 5 has its
    // tail at range block 1, and range 5 … 5 at block 0.
    const struct {
        int32_t pre, offset, compressed, first, last;
        int32_t triggerBlock, triggerOffset, tailStart;
    } cases[] = {
        {1, 2, 0, 3, 5, 0, 0, -1},  // trigger before the range
        {1, 2, 0, 0, 2, 1, 2, -1},  // trigger inside
        {4, 2, 0, 1, 4, 3, 2, -1},
        {5, 2, 0, 0, 2, 2, 3, -1},  // trigger after the range: its last frame
        {1, 2, 2, 0, 2, 1, 2, -1},  // range ends before the tail
        {1, 2, 2, 3, 5, 0, 0, 1},   // tail at file block 4
        {1, 2, 2, 5, 5, 0, 0, 0},   // range inside the tail
        {1, 9, 0, 0, 5, 1, 3, -1},  // an offset beyond the block is clamped
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(std::to_string(t.first) + ".." + std::to_string(t.last));
        Rec r;
        r.h.PreBlocks = t.pre;
        r.h.TriggerOffset = t.offset;
        r.h.CompressedBlocks = t.compressed;
        const Bytes b = r.bytes();
        const auto out = loadHistoryRecord(BufferSource(b), false, t.first, t.last);
        ASSERT_TRUE(out.record);
        // A range of `first` … `last` holds `last` − `first` + 1 blocks.
        EXPECT_EQ(out.record->blocks, t.last - t.first + 1);
        EXPECT_EQ(out.record->firstFileBlock, t.first);
        EXPECT_EQ(out.record->words, r.words(t.first, t.last));
        EXPECT_EQ(out.record->triggerBlock, t.triggerBlock);
        EXPECT_EQ(out.record->triggerOffset, t.triggerOffset);
        // Range loads always report zero compressed blocks; the tail is given only by its start,
        // with −1 meaning none.
        EXPECT_EQ(out.record->compressedBlocks, 0);
        EXPECT_EQ(out.record->compressedTailStart, t.tailStart);
    }
}

TEST(HistoryLoad, TextAndFailures) {
    Rec r;
    // Without a length field the loaded text is a fixed default.
    r.length.reset();
    auto out = loadHistoryRecord(BufferSource(r.bytes()), true, 0, 0);
    ASSERT_TRUE(out.record);
    EXPECT_EQ(out.record->text, "历史数据文件!\r\n");

    Bytes cut = Rec().bytes();
    // 10 bytes off the end removes the 6 bytes of length and text plus 4 bytes of configuration,
    // so the load fails with a read failure.
    cut.resize(cut.size() - 10);
    out = loadHistoryRecord(BufferSource(cut), true, 0, 0);
    EXPECT_FALSE(out.record);
    EXPECT_EQ(out.failure, LoadFailure::Read);
    EXPECT_EQ(out.notice, "读历史数据文件失败!");
    // The status text depends only on the flag.
    EXPECT_EQ(loadFailureStatus(true), "实时");
    EXPECT_EQ(loadFailureStatus(false), "无");
}

}  // namespace
}  // namespace movanta::recording::historytest
