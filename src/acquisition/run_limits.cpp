/*
 * Checks a run's buffer geometry and settings against fixed limits and a memory budget, and
 * returns the event-log line that names the first setting out of range. checkRun tests the
 * channels, the samples per block, the ring length and the sampling frequency, then compares the
 * total bytes from runBufferBytes with the limit that runMemoryLimit derives from physical memory.
 * lineTableProblem separately checks that the line table covers exactly the analog channels.
 */
#include "acquisition/run_limits.h"

#include <unistd.h>

#include <limits>

#include "base/numbers.h"

namespace movanta::acquisition {

namespace {

// Binary megabytes with one decimal: 1572864 bytes gives 1.5.
std::string megabytes(uint64_t bytes) { return base::formatFixed(static_cast<double>(bytes) / (1 << 20), 1); }

}  // namespace

uint64_t runBufferBytes(const RunRequest& r) {
    const auto sizes = BlockBuffers::wordsFor(r.geometry);
    // Sizes the buffers cannot express count as UINT64_MAX, so any nonzero memory limit refuses
    // them.
    if (!sizes) return std::numeric_limits<uint64_t>::max();
    const uint64_t bytes = static_cast<uint64_t>(sizes->total()) * 2;
    uint64_t total = 0;
    // Halving undoes the doubling only when the doubling did not wrap, and the sum with the other
    // users' bytes is checked for overflow the same way.
    if (bytes / 2 != sizes->total() || __builtin_add_overflow(bytes, r.otherBytes, &total))
        return std::numeric_limits<uint64_t>::max();
    return total;
}

std::string checkRun(const RunRequest& r) {
    const BufferGeometry& g = r.geometry;
    if (g.numChn < 1)
        return "\r\n错误：没有采样通道(模拟通道数=" + std::to_string(r.analogNum) +
               ", 开关量个数=" + std::to_string(r.swNum) + ")!";
    if (g.numChn > r.maxFrameWords)
        return "\r\n错误：采样通道数NumChn=" + std::to_string(g.numChn) + "超过AD板的最大通道数" +
               std::to_string(r.maxFrameWords) + "!";
    // The largest block the link carries, counted in frames of this width;
    // with resampling the card delivers ResampNum frames for each one kept.
    const uint64_t frameBytes = static_cast<uint64_t>(g.numChn) * 2;
    const uint64_t resamp = static_cast<uint64_t>(std::max(r.resampNum, 1));
    // For 32 channels the frames are 64 bytes, so 4194302 / 64 = 65535 frames, or 16383 with
    // ResampNum 4.
    const int64_t maxSamp = static_cast<int64_t>((kMaxBlockBytes - 2) / frameBytes / resamp);
    if (g.numSamp < 1 || g.numSamp > maxSamp || g.cardFrames > static_cast<int64_t>(maxSamp * resamp))
        return "\r\n错误：每通道采样数NumSamp=" + std::to_string(g.numSamp) + "超出范围(1.." +
               std::to_string(maxSamp) + ")!";
    if (r.maxBlock > kMaxRingBlocks)
        return "\r\n错误：内存缓冲区块数MaxBlock=" + std::to_string(r.maxBlock) + "超出范围(1.." +
               std::to_string(kMaxRingBlocks) + ")!";
    if (r.localSource && r.frqSamp <= 0)
        return "\r\n错误：名义采样频率FrqSamp=" + std::to_string(r.frqSamp) + "必须大于0!";
    const uint64_t bytes = runBufferBytes(r);
    if (r.memoryLimit > 0 && bytes > r.memoryLimit)
        return "\r\n错误：采样缓冲区需要" + megabytes(bytes) + "MB内存, 超过限额" + megabytes(r.memoryLimit) +
               "MB(物理内存的1/4), 请减小内存缓冲区块数MaxBlock或每通道采样数NumSamp!";
    return {};
}

std::string lineTableProblem(const config::ChannelModel& m) {
    if (m.Total_Line < 0 || m.Total_Line > config::kMaxLines)
        return "\r\n错误：线路数Total_Line=" + std::to_string(m.Total_Line) + "超出范围(0.." +
               std::to_string(config::kMaxLines) + ")!";
    // The range check above has to come first because Total_Line indexes lineStart here.
    const int32_t covered = m.lineStart[static_cast<std::size_t>(m.Total_Line)];
    if (covered == m.Analog_Num) return {};
    return "\r\n错误：" + std::to_string(m.Total_Line) + "个线路共含" + std::to_string(covered) +
           "个模拟通道, 而模拟通道数Analog_Num=" + std::to_string(m.Analog_Num) + "!";
}

uint64_t runMemoryLimit() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    // Returns 0 when the page counts are unavailable, and checkRun treats 0 as no limit.
    if (pages <= 0 || pageSize <= 0) return 0;
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize) / 4;
}

}  // namespace movanta::acquisition
