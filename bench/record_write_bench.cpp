// Cost of writing one fault record through the record writer: 200 blocks of
// the largest frame (112 words × 600 frames, 26.9 MB of samples), header,
// configuration record and user text, file limit applied afterwards.
//
// Reported besides the time:
//   ratio_vs_write  time of the record writer (hand-over to written file)
//                   over that of one plain write() of the same bytes to a
//                   new file, both measured in the same iteration.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_baseline.h"
#include "config/config_record.h"
#include "recording/record_file.h"
#include "recording/record_writer.h"

using namespace movanta;
using namespace movanta::recording;

namespace {

constexpr int kWords = 112;
constexpr int kFrames = 600;
constexpr int kBlocks = 200;
constexpr std::size_t kDataWords = static_cast<std::size_t>(kWords) * kFrames * kBlocks;

void BM_RecordWrite(benchmark::State& state) {
    char tmpl[] = "/tmp/record_write_bench_XXXXXX";
    const std::string dir = std::string(::mkdtemp(tmpl)) + "/";
    RecordWriter writer;
    writer.allocate(1, kDataWords);
    config::Configuration cfg;
    cfg.channels.setDefaults(2048.0f);
    cfg.channels.Analog_Num = 100;
    cfg.channels.SW_Num = 192;
    cfg.card.NumChn = kWords;
    cfg.card.NumSamp = kFrames;
    const config::ConfigRecord configRecord = config::packConfigRecord(cfg, 0);

    RecordHeader h;
    h.FrameWords = kWords;
    h.Analog_Num = 100;
    h.SW_Num = 192;
    h.NumSamp = kFrames;
    h.SampleRate = 12000.0f;
    h.ADBit = 12;
    h.TriggerTime = 45000.5;
    h.PreBlocks = 4;
    h.TotalBlocks = kBlocks;
    h.DataBytes = static_cast<int32_t>(kDataWords * 2);
    const std::string text = "\r\n模拟量通道:0(Ua),第0算法:交流信号过大 触发记录[2023-03-15 12:00:00]";

    // The same bytes in one buffer for the plain write.
    std::vector<uint8_t> plain;
    {
        const auto hb = packRecordHeader(h);
        plain.insert(plain.end(), hb.begin(), hb.end());
        plain.resize(plain.size() + kDataWords * 2, 0x5A);
        plain.insert(plain.end(), configRecord.begin(), configRecord.end());
        plain.resize(plain.size() + 4 + text.size(), 0x20);
    }

    double writerTime = 0.0, plainTime = 0.0;
    for (auto _ : state) {
        const int buffer = writer.acquireWait();
        std::memset(writer.buffer(buffer), 0x5A, kDataWords * 2);
        WriteJob job;
        job.directory = dir;
        job.header = h;
        job.buffer = buffer;
        job.dataWords = kDataWords;
        job.configRecord = configRecord;
        job.userText = text;
        const auto t0 = std::chrono::steady_clock::now();
        writer.submit(std::move(job));
        writer.waitIdle();
        const auto t1 = std::chrono::steady_clock::now();
        const std::string path = dir + "plain.bin";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const ssize_t n = ::write(fd, plain.data(), plain.size());
        ::close(fd);
        const auto t2 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(n);
        writerTime += bench::secondsBetween(t0, t1);
        plainTime += bench::secondsBetween(t1, t2);
        std::filesystem::remove(path);
        std::filesystem::remove(dir + recordFileName(h.TriggerTime));
    }
    state.counters["ratio_vs_write"] = plainTime > 0 ? writerTime / plainTime : 0.0;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(plain.size()));
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_RecordWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
