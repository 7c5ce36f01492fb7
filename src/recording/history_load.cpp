// Loading a record for the view, the two save commands and the texts kept
// between runs.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <new>

#include "base/bytes.h"
#include "base/gbk.h"
#include "base/ole_date.h"
#include "config/config_record.h"
#include "recording/history.h"

namespace movanta::recording {

// ---------------------------------------------------------------- reason texts

std::string switchReasonText(int32_t swStartId) {
    static const char* const kTexts[] = {"高电平", "低电平", "上升沿", "下降沿", "变位"};
    // Ids 1 to 5 index the table from zero, so 3 gives the third text; zero, negatives and
    // anything above 5 get the fallback text instead of reading outside the array.
    if (swStartId >= 1 && swStartId <= 5) return kTexts[swStartId - 1];
    return "未知";
}

std::string algorithmReasonText(int32_t type) {
    static const char* const kTexts[] = {
        "超过峰值",     "低于谷值",       "直流信号过大",   "直流信号过小", "交流信号过大",
        "交流信号过小", "单元件横差启动", "定子对称过负荷", "转子过电流",   "负序过电流",
        "过电流",       "过电压",         "定子接地",       "逆功率",       "低频率",
        "过激磁",       "低励及失磁",     "主变零序过流",   "主变零序过压", "主变间隙过流过压",
        "机组振荡",     "负序增量方向"};
    // Same mapping for the 22 algorithm types: type 1 is the first entry and type 22 the last;
    // every other value gets the fallback text.
    if (type >= 1 && type <= 22) return kTexts[type - 1];
    return "未知";
}

// ---------------------------------------------------------------- history record

std::string HistoryRecord::notice() const {
    return "显示历史数据:" + historyDateTime(triggerTime);
}

std::string HistoryRecord::captionSuffix() const {
    return "--历史数据:" + historyDateTime(triggerTime);
}

std::string HistoryRecord::eventLogLine() const {
    std::string line = "\r\n选中历史数据:" + historyDateTime(triggerTime) + "\r\n 触发类型为: ";
    // Kind 0 adds only a fixed text. Kind 1 adds the switch channel and the switch reason for
    // triggerType. Kind 2 adds the analog channel, the algorithm number and the algorithm reason.
    // Any other kind adds a warning text.
    switch (triggerKind) {
        case 0:
            line += "手动";
            break;
        case 1:
            line += "开关量通道第 " + std::to_string(triggerChannel) + " 号" +
                    "\r\n 触发类型: " + switchReasonText(triggerType);
            break;
        case 2:
            line += "模拟量通道第 " + std::to_string(triggerChannel) + " 号" + "\r\n 算法编号第" +
                    std::to_string(algorithmNo) + "号" +
                    "\r\n 算法类型: " + algorithmReasonText(triggerType);
            break;
        default:
            line += "未知(警告!)";
            break;
    }
    return line;
}

std::string loadFailureStatus(bool liveMonitoring) {
    return liveMonitoring ? "实时" : "无";
}

LoadOutcome loadHistoryRecord(const RecordSource& src, bool wholeRange, int32_t first,
                              int32_t last) {
    LoadOutcome out;
    // Every error path returns through this lambda, so a failed outcome always has its record
    // cleared. Its notice tells a memory failure apart from any other failure.
    auto fail = [&](LoadFailure f) {
        out.failure = f;
        out.notice = f == LoadFailure::Memory ? "分配内存失败!" : "读历史数据文件失败!";
        out.record.reset();
        return out;
    };
    try {
        // The dialog checked the file, but it may have changed since; the
        // view must never get a record whose parts do not fit together.
        if (!checkRecord(src).ok) return fail(LoadFailure::Read);
        const auto h = readHeader(src);
        if (!h) return fail(LoadFailure::Read);
        const int32_t total = h->TotalBlocks;
        // A file with no blocks takes this branch because std::clamp with a high bound of -1 would
        // be below its low bound of 0. Here first = 0 and last = -1 give zero blocks. Otherwise,
        // with 10 blocks, a request of -3..20 becomes 0..9, and last is never below first.
        if (wholeRange || total == 0) {
            first = 0;
            last = total - 1;
        } else {
            first = std::clamp(first, 0, total - 1);
            last = std::clamp(last, first, total - 1);
        }
        const int32_t blocks = last - first + 1;
        std::optional<std::vector<uint8_t>> data;
        if (blocks > 0) {
            data = readData(src, *h, first, last);
            if (!data) return fail(LoadFailure::Read);
        } else {
            // An empty vector keeps the later data-> uses valid when there is nothing to read.
            data.emplace();
        }
        auto configRecord = readConfiguration(src, *h);
        if (!configRecord) return fail(LoadFailure::Read);

        HistoryRecord r;
        r.header = *h;
        // Bytes are paired little-endian into 16-bit words; an odd trailing byte is dropped.
        r.words.resize(data->size() / 2);
        for (std::size_t i = 0; i < r.words.size(); ++i)
            r.words[i] = base::getU16le(&(*data)[2 * i]);
        // Frees the byte copy before the configuration and text are moved in, so both buffers are
        // not held for longer than needed.
        data.reset();
        r.firstFileBlock = first;
        r.blocks = std::max(0, blocks);
        r.framesPerBlock = h->NumSamp;
        r.frameWords = h->FrameWords;
        r.triggerTime = h->TriggerTime;
        r.sampleRate = h->SampleRate;
        r.compressRatio = h->CompressRatio;
        r.compressType = h->CompressType;
        r.triggerKind = h->TriggerKind;
        r.triggerChannel = h->TriggerChannel;
        r.algorithmNo = h->AlgorithmNo;
        r.triggerType = h->TriggerType;

        // The trigger point must lie inside the loaded blocks: before the
        // range it is the range's first frame, after it the last frame.
        const int32_t lastFrame = std::max(0, h->NumSamp - 1);
        // tb is the trigger block relative to the loaded range. With PreBlocks 5 and first 2 it is
        // 3. With first 7 it is -2, which pins the trigger to block 0, frame 0. With first 0 and
        // only 3 blocks loaded, 5 >= 3 pins it to block 2, last frame.
        const int64_t tb = static_cast<int64_t>(h->PreBlocks) - first;
        if (r.blocks == 0 || tb < 0) {
            r.triggerBlock = 0;
            r.triggerOffset = 0;
        } else if (tb >= r.blocks) {
            r.triggerBlock = r.blocks - 1;
            r.triggerOffset = lastFrame;
        } else {
            r.triggerBlock = static_cast<int32_t>(tb);
            r.triggerOffset = std::clamp(h->TriggerOffset, 0, lastFrame);
        }

        // The compressed tail: the last C blocks of the file, placed in the
        // loaded blocks (nothing when the range ends before it).
        const int32_t C = std::clamp(h->CompressedBlocks, 0, total);
        // Only a whole-range load reports the compressed block count; a partial load reports 0,
        // but its tail start below is still placed.
        r.compressedBlocks = wholeRange ? C : 0;
        if (C > 0) {
            // Example: total 10, C 3, first 4, 6 blocks loaded gives start 3. With first 8, start
            // is -1, so the tail begins at loaded block 0. A tail that begins at or past the end
            // of the loaded blocks gives -1.
            const int64_t start = static_cast<int64_t>(total - C) - first;
            r.compressedTailStart =
                start >= r.blocks ? -1 : static_cast<int32_t>(std::max<int64_t>(0, start));
        }

        r.configRecord = std::move(*configRecord);
        const auto text = readUserText(src, *h);
        // The stored text is used only when the file gave a length for it; otherwise a fixed
        // default text takes its place.
        if (text && text->lengthPresent)
            r.text = base::gbkToUtf8(text->gbk);
        else
            r.text = "历史数据文件!\r\n";
        out.record = std::move(r);
        return out;
    } catch (const std::bad_alloc&) {
        return fail(LoadFailure::Memory);
    }
}

// ---------------------------------------------------------------- saving

double frameTimeOfBlock(const ViewTime& v, int32_t fromBlock) {
    // d counts frames from the start of fromBlock to the trigger. A negative d means the trigger
    // lies earlier in the ring, so one full ring is added. Example: trigger block 2, offset 10,
    // fromBlock 5, 100 frames per block, 8 blocks: d = -290 + 800 = 510.
    const int64_t n = std::max(0, v.framesPerBlock);
    int64_t d = (static_cast<int64_t>(v.triggerBlock) - fromBlock) * n + v.triggerOffset;
    if (d < 0) d += static_cast<int64_t>(std::max(0, v.blockCount)) * n;
    // A rate that is zero, negative, NaN or infinite leaves the reference time unchanged rather
    // than dividing by it.
    if (!(v.sampleRate > 0.0) || !std::isfinite(v.sampleRate)) return v.referenceTime;
    // Times are counted in days, so seconds are divided by 86400. At 1000 Hz, 510 frames move the
    // time back 0.51 s.
    return v.referenceTime - static_cast<double>(d) / v.sampleRate / 86400.0;
}

SavePlan planRingSave(const RingState& ring, const ViewTime& view) {
    SavePlan p;
    // A running acquisition blocks saving with only a notice; no request is produced.
    if (ring.runActive) {
        p.notice = kNoSaveDuringRun;
        return p;
    }
    if (!ring.hasData || ring.maxBlock <= 0) {
        p.messageBox = DialogMessage{"警告!不能存盘", "实时波形缓冲区内无波形数据"};
        return p;
    }
    SaveRequest r;
    r.dataGap = ring.dataGap;
    r.firstFrameTime = frameTimeOfBlock(view, view.firstBlock);
    // Oscilloscope mode saves a single block from slot 0.
    if (ring.oscilloscope) {
        r.startBlock = 0;
        r.blocks = 1;
    } else {
        const int64_t M = ring.maxBlock;
        // The double modulo keeps the write slot in 0..M-1 even for a negative index, so -1 with M
        // = 8 gives 7. The save starts at the write slot and takes all M blocks, oldest first.
        const int64_t w = ((ring.writeIndex % M) + M) % M;
        r.startBlock = static_cast<int32_t>(w);
        r.blocks = ring.maxBlock;
        if (ring.tailStart && *ring.tailStart >= 0 && *ring.tailStart < M) {
            // Indices below the write index lie after the wrap. The tail runs
            // from its first slot through the last slot written, both counted:
            // a count one short would show a block of compressed frames as
            // full-rate data.
            int64_t last = w == 0 ? M - 1 : w - 1;
            int64_t tail = *ring.tailStart;
            if (last < w) last += M;
            if (tail < w) tail += M;
            const int64_t from = std::max(w, tail);
            r.compressedBlocks = last >= from ? static_cast<int32_t>(last - from + 1) : 0;
        }
    }
    p.request = r;
    return p;
}

SavePlan planRangeSave(const RangeSaveInput& in) {
    SavePlan p;
    if (in.runActive) {
        p.notice = kNoSaveDuringRun;
        return p;
    }
    const ViewTime& v = in.view;
    if (!in.hasViewBuffer || v.framesPerBlock <= 0 || v.blockCount <= 0) {
        p.messageBox = DialogMessage{"无显示波形数据", "警告!不能存盘"};
        return p;
    }
    SaveRequest r;
    r.dataGap = in.dataGap;
    const int64_t count = v.blockCount;
    if (in.oscilloscope) {
        r.startBlock = 0;
        r.blocks = 1;
    } else {
        const int64_t n = v.framesPerBlock;
        const int64_t x = std::max(0, in.xStart);
        const int64_t width = std::max(1, in.displayWidth);
        // The view start is wrapped into 0..count-1 so the sums below stay in range.
        const int64_t viewFirst = ((static_cast<int64_t>(v.firstBlock) % count) + count) % count;
        // Example: 100 frames per block, 8 blocks, view start 6, x 250, width 300. The first block
        // is (2 + 6) % 8 = 0, the last is (5 + 6) % 8 = 3, and 4 blocks are saved.
        const int64_t first = (x / n + viewFirst) % count;
        const int64_t last = ((x + width - 1) / n + viewFirst) % count;
        int64_t blocks = last - first + 1;
        // A non-positive count means the range wraps, as with first 7 and last 1: -5 + 8 = 3. A
        // width covering the whole ring gives 0 + 8.
        if (blocks <= 0) blocks += count;
        r.startBlock = static_cast<int32_t>(first);
        r.blocks = static_cast<int32_t>(blocks);
        if (in.tailBlock && *in.tailBlock >= 0 && *in.tailBlock < count) {
            // Positions in view order: the tail runs from its first block to
            // the view's end, so the saved blocks at or after it are the
            // file's trailing compressed blocks.
            auto viewPos = [&](int64_t b) { return ((b - viewFirst) % count + count) % count; };
            const int64_t from = viewPos(first);
            const int64_t to = from + blocks - 1;
            const int64_t tail = viewPos(*in.tailBlock);
            r.compressedBlocks = to >= tail ? static_cast<int32_t>(to - std::max(from, tail) + 1) : 0;
        }
    }
    // Unlike the ring save, the time is taken from the first saved block, not from the view's
    // first block.
    r.firstFrameTime = frameTimeOfBlock(v, r.startBlock);
    p.request = r;
    return p;
}

std::string ringSaveLogLine(double t) {
    return "\r\n当前缓冲区波形存盘于:" + historyDateTime(t);
}
std::string rangeSaveLogLine(double t) {
    return "\r\n当前显示范围波形存盘于:" + historyDateTime(t);
}
std::string saveNotice(double t) {
    // Built with recordFileName, the same function saveDialogDefaultName uses.
    return "保存的波形文件名为: " + recordFileName(t);
}

DataPieces blockPieces(std::span<const uint8_t> buffer, int64_t blockBytes, int32_t bufferBlocks,
                       int32_t startBlock, int32_t blocks) {
    DataPieces p;
    // Any bad size or range gives pieces whose ok flag is not set.
    if (blockBytes <= 0 || bufferBlocks <= 0 || startBlock < 0 || startBlock >= bufferBlocks ||
        blocks <= 0 || blocks > bufferBlocks)
        return p;
    // Checks that the buffer holds every block by dividing, so bufferBlocks × blockBytes is never
    // formed and cannot overflow.
    if (static_cast<uint64_t>(bufferBlocks) > buffer.size() / static_cast<uint64_t>(blockBytes))
        return p;
    // Example: 8 blocks, start 6, 4 blocks. The first piece is slots 6 and 7, and the second is
    // slots 0 and 1 from the buffer's start. Without a wrap the second piece is empty.
    const int64_t firstBlocks = std::min<int64_t>(blocks, bufferBlocks - startBlock);
    p.first = buffer.subspan(static_cast<std::size_t>(startBlock * blockBytes),
                             static_cast<std::size_t>(firstBlocks * blockBytes));
    p.second = buffer.first(static_cast<std::size_t>((blocks - firstBlocks) * blockBytes));
    p.ok = true;
    return p;
}

RecordHeader savedRecordHeader(std::span<const uint8_t> configRecord, const SaveFormat& fmt,
                               const SaveRequest& req) {
    // Starts from the header that the configuration summary gives, then overrides the timing and
    // block fields. The saved record always has its trigger at block 0, frame 0, stamped with the
    // first frame's time, and trigger kind 0.
    RecordHeader h = headerForConfiguration(config::summarizeConfigRecord(configRecord));
    h.SampleRate = fmt.sampleRate;
    h.TriggerTime = req.firstFrameTime;
    h.PreBlocks = 0;
    h.TriggerOffset = 0;
    h.TotalBlocks = req.blocks;
    const int64_t bytes = h.expectedDataBytes();
    // A size that is negative or does not fit in int32 is stored as -1, and writeSavedRecord
    // refuses it.
    h.DataBytes = bytes >= 0 && bytes <= std::numeric_limits<int32_t>::max()
                      ? static_cast<int32_t>(bytes)
                      : -1;
    h.CompressRatio = fmt.compressRatio;
    h.CompressType = fmt.compressType;
    h.CompressedBlocks = req.compressedBlocks;
    h.DataGap = req.dataGap;
    h.TriggerKind = 0;
    return h;
}

bool writeSavedRecord(const std::string& path, std::span<const uint8_t> configRecord,
                      const SaveFormat& fmt, const SaveRequest& req, const DataPieces& pieces,
                      const std::string& userTextUtf8, std::string* why) {
    const RecordHeader h = savedRecordHeader(configRecord, fmt, req);
    // The header's byte count must equal the two pieces together; `why` may be null, in which case
    // no reason is written.
    if (!pieces.ok || h.DataBytes < 0 ||
        static_cast<uint64_t>(h.DataBytes) != pieces.first.size() + pieces.second.size()) {
        // The configuration in force does not describe these blocks.
        if (why) *why = "数据与配置不符";
        return false;
    }
    return writeRecordFile(path, h, pieces.first, pieces.second, configRecord, userTextUtf8, why);
}

std::optional<DialogMessage> checkSaveFileName(const std::string& name) {
    // The dialog saves into the record directory only: a separator or ".."
    // would reach another directory.
    if (name.empty() || name.find('/') != std::string::npos ||
        name.find('\\') != std::string::npos || name.find("..") != std::string::npos)
        return DialogMessage{"非法的文件名!", "保存采样结果"};
    return std::nullopt;
}

DialogMessage overwriteQuestion(const std::string& name) {
    return {"文件已存在,是否覆盖?\r\n" + name, "保存采样结果"};
}

DialogMessage saveFailedMessage(const std::string& name, const std::string& why) {
    std::string text = "文件操作失败!\r\n" + name;
    // The reason line is added only when there is one.
    if (!why.empty()) text += "\r\n" + why;
    return {text, "保存采样结果"};
}

// ---------------------------------------------------------------- texts kept between runs

void HistoryTexts::load(base::SettingsStore& store) {
    // Both texts live under the same key and value names that save writes, so they carry over
    // between runs.
    const auto k = store.key("FormSize");
    expText = k.readText("ExpText", kDefaultExpText);
    userInfo = k.readText("InputUserInfo", kDefaultUserInfo);
}

void HistoryTexts::save(base::SettingsStore& store) const {
    auto k = store.key("FormSize");
    k.writeText("ExpText", expText);
    k.writeText("InputUserInfo", userInfo);
}

std::string saveDialogPathLabel(const std::string& currentDir) {
    return "当前路径：" + currentDir;
}

std::string saveDialogDefaultName(double now) {
    return recordFileName(now);
}

std::string saveDirectory(const std::string& savePath, const std::string& startDir) {
    std::error_code ec;
    // The error_code overload keeps a failed check from throwing; a failure counts as not a
    // directory and falls back to startDir.
    if (!savePath.empty() && std::filesystem::is_directory(savePath, ec)) return savePath;
    return startDir;
}

}  // namespace movanta::recording
