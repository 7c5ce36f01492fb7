// COMTRADE export and import of a 100-channel record of 1 000 000 frames
// (1000 blocks of 1000 frames, 200 MB of samples), file to file.
//
// Reported besides the time:
//   ratio_vs_copy  time of the export (record → .cfg + .dat) or the import
//                  (.cfg + .dat → record) over that of a plain copy of the
//                  input file (read and written a megabyte at a time), both
//                  measured in the same iteration.
//
// The argument chooses the data file format: 0 BINARY (the default format),
// 1 ASCII.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "bench_baseline.h"
#include "config/config_record.h"
#include "recording/comtrade.h"
#include "recording/record_file.h"

namespace {

using namespace movanta;
using namespace movanta::recording;
using bench::secondsBetween;

// The record: 100 analog channels, 1000 blocks of 1000 frames at 10 kHz.
constexpr int kAnalog = 100;
constexpr int kFrames = 1000;
constexpr int kBlocks = 1000;

/// The baseline: the bytes of `from` written to `to`, a megabyte at a time.
void plainCopy(const std::string& from, const std::string& to) {
    const int in = ::open(from.c_str(), O_RDONLY);
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char> buf(1 << 20);
    for (;;) {
        const ssize_t n = ::read(in, buf.data(), buf.size());
        if (n <= 0) break;
        benchmark::DoNotOptimize(::write(out, buf.data(), static_cast<std::size_t>(n)));
    }
    ::close(in);
    ::close(out);
}

/// A record of smooth signals with a little noise, as a recorder takes them.
std::string makeRecord(const std::string& dir) {
    config::Configuration cfg;
    cfg.setDefaults(config::CardCapacity{}, config::Instance{});
    cfg.channels.Analog_Num = kAnalog;
    cfg.channels.applyOneChannelPerLine();
    cfg.card.NumChn = kAnalog;
    cfg.card.NumSamp = kFrames;
    const auto rec = config::packConfigRecord(cfg, 0);
    RecordHeader h;
    h.FrameWords = kAnalog;
    h.Total_Line = kAnalog;
    h.Analog_Num = kAnalog;
    h.NumSamp = kFrames;
    h.SampleRate = 10000.0f;
    h.ADBit = cfg.card.ADBit;
    h.TriggerTime = 45000.5;
    h.PreBlocks = 10;
    h.TotalBlocks = kBlocks;
    h.DataBytes = static_cast<int32_t>(h.expectedDataBytes());
    std::vector<uint8_t> data(static_cast<std::size_t>(h.DataBytes));
    std::mt19937 rng(5);
    for (std::size_t i = 0; i < data.size() / 2; ++i) {
        const std::size_t frame = i / kAnalog;
        const int code = 2048 + static_cast<int>((frame * (i % kAnalog + 1)) % 1500) - 750 + static_cast<int>(rng() % 7);
        base::putU16le(&data[2 * i], static_cast<uint16_t>(code));
    }
    const std::string path = dir + "/F20230315120000.DAT";
    writeRecordFile(path, h, data, {}, rec, "benchmark");
    return path;
}

struct Fixture {
    std::string dir;
    std::string record;
    Fixture() {
        char tmpl[] = "/tmp/comtrade_bench_XXXXXX";
        dir = ::mkdtemp(tmpl);
        record = makeRecord(dir);
    }
    ~Fixture() { std::filesystem::remove_all(dir); }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

comtrade::ExportOptions options(const benchmark::State& state) {
    comtrade::ExportOptions o;
    o.format = state.range(0) == 0 ? comtrade::DataFormat::Binary : comtrade::DataFormat::Ascii;
    return o;
}

void BM_ComtradeExport(benchmark::State& state) {
    Fixture& f = fixture();
    const auto o = options(state);
    double work = 0.0, copy = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const auto r = comtrade::exportRecordFile(f.record, f.dir + "/x", o);
        const auto t1 = std::chrono::steady_clock::now();
        plainCopy(f.record, f.dir + "/copy");
        const auto t2 = std::chrono::steady_clock::now();
        if (!r.ok) state.SkipWithError(r.error.c_str());
        work += secondsBetween(t0, t1);
        copy += secondsBetween(t1, t2);
        for (const auto& file : r.files) std::filesystem::remove(file);
        std::filesystem::remove(f.dir + "/copy");
    }
    state.counters["ratio_vs_copy"] = copy > 0 ? work / copy : 0.0;
    state.counters["realtime_factor"] = work > 0 ? state.iterations() * (kFrames * kBlocks / 10000.0) / work : 0.0;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFrames * kBlocks * kAnalog * 2);
}
BENCHMARK(BM_ComtradeExport)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ComtradeImport(benchmark::State& state) {
    Fixture& f = fixture();
    const auto o = options(state);
    const auto exported = comtrade::exportRecordFile(f.record, f.dir + "/in", o);
    if (!exported.ok) {
        state.SkipWithError(exported.error.c_str());
        return;
    }
    double work = 0.0, copy = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const auto r = comtrade::importComtrade(f.dir + "/in.cfg", f.dir + "/back.DAT");
        const auto t1 = std::chrono::steady_clock::now();
        plainCopy(f.dir + "/in.dat", f.dir + "/copy");
        const auto t2 = std::chrono::steady_clock::now();
        if (!r.ok) state.SkipWithError(r.error.c_str());
        work += secondsBetween(t0, t1);
        copy += secondsBetween(t1, t2);
        std::filesystem::remove(f.dir + "/back.DAT");
        std::filesystem::remove(f.dir + "/copy");
    }
    for (const auto& file : exported.files) std::filesystem::remove(file);
    state.counters["ratio_vs_copy"] = copy > 0 ? work / copy : 0.0;
    state.counters["realtime_factor"] = work > 0 ? state.iterations() * (kFrames * kBlocks / 10000.0) / work : 0.0;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFrames * kBlocks * kAnalog * 2);
}
BENCHMARK(BM_ComtradeImport)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
