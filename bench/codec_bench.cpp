// Cost of packing and unpacking one block of the largest frame (112 words ×
// 600 frames, 134 402 bytes) for the data link, on simulated-source-like
// data (sines with a little noise on 100 analog columns, slowly changing
// switch words) and on noise, with and without predictive coding. The
// predictive coding (or its inverse) is counted in the packing (unpacking)
// time; zlib works on the same bytes the packer gets.
//
// Reported besides the time:
//   ratio_vs_zlib1, ratio_vs_zlib6  packing time over that of compress2 at
//                                   level 1 and 6, same iteration
//   ratio_vs_inflate                unpacking time over that of uncompress
//   packed_pct, zlib1_pct, zlib6_pct  stream size in % of the raw block
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "bench_baseline.h"
#include "net/lzss.h"
#include "net/predictive_coding.h"

using namespace movanta;
using namespace movanta::net;

namespace {

constexpr BlockShape kShape{112, 600, 100};

std::vector<uint8_t> makeBlock(bool noise) {
    std::mt19937 rng(42);
    std::vector<uint8_t> b(kShape.bytes());
    b[0] = 0x34;
    b[1] = 0x12;
    std::size_t at = 2;
    for (int s = 0; s < kShape.frames; ++s)
        for (int k = 0; k < kShape.words; ++k) {
            uint16_t w;
            if (noise)
                w = static_cast<uint16_t>(rng());
            else if (k < kShape.analog)
                w = static_cast<uint16_t>(
                    2048 +
                    std::lround((300 + 15 * k) * std::sin(2 * M_PI * 50 * s / 12000.0 + 0.7 * k)) +
                    static_cast<int>(rng() % 7) - 3);
            else
                w = static_cast<uint16_t>((k == 101 && s > 250) ? 0x0004 : (k == 110 ? 0x8001 : 0));
            b[at++] = static_cast<uint8_t>(w);
            b[at++] = static_cast<uint8_t>(w >> 8);
        }
    return b;
}

void BM_Codec(benchmark::State& state) {
    const bool noise = state.range(0) != 0;
    const bool predictive = state.range(1) != 0;
    const std::vector<uint8_t> block = makeBlock(noise);
    const std::size_t size = block.size();
    std::vector<uint8_t> coded(size), packed(lzssMaxPackedSize(size)), unpacked(size),
        restored(size);
    std::vector<uint8_t> z(compressBound(size)), zback(size);
    LzssPacker packer;

    double packT = 0, unpackT = 0, z1T = 0, z6T = 0, infT = 0;
    std::size_t packedLen = 0, z1Len = 0, z6Len = 0;
    for (auto _ : state) {
        double t = bench::threadCpuSeconds();
        const uint8_t* input = block.data();
        if (predictive) {
            if (!predictiveEncode(kShape, block, coded)) std::abort();
            input = coded.data();
        }
        const auto len = packer.pack(std::span(input, size), packed);
        if (!len) std::abort();
        packedLen = *len;
        packT += bench::threadCpuSeconds() - t;

        t = bench::threadCpuSeconds();
        const auto n = lzssUnpack(std::span(packed).first(packedLen), unpacked);
        if (!n || *n != size) std::abort();
        if (predictive && !predictiveDecode(kShape, unpacked, restored)) std::abort();
        benchmark::DoNotOptimize(restored.data());
        unpackT += bench::threadCpuSeconds() - t;

        uLongf zl = z.size();
        t = bench::threadCpuSeconds();
        if (compress2(z.data(), &zl, input, size, 1) != Z_OK) std::abort();
        z1T += bench::threadCpuSeconds() - t;
        z1Len = zl;

        zl = z.size();
        t = bench::threadCpuSeconds();
        if (compress2(z.data(), &zl, input, size, 6) != Z_OK) std::abort();
        z6T += bench::threadCpuSeconds() - t;
        z6Len = zl;

        uLongf back = zback.size();
        t = bench::threadCpuSeconds();
        if (uncompress(zback.data(), &back, z.data(), zl) != Z_OK || back != size) std::abort();
        infT += bench::threadCpuSeconds() - t;
    }
    const std::vector<uint8_t>& fed = predictive ? coded : block;
    if (std::memcmp(unpacked.data(), fed.data(), size) != 0)
        state.SkipWithError("round trip failed");
    state.counters["ratio_vs_zlib1"] = packT / z1T;
    state.counters["ratio_vs_zlib6"] = packT / z6T;
    state.counters["ratio_vs_inflate"] = unpackT / infT;
    state.counters["packed_pct"] =
        100.0 * static_cast<double>(packedLen) / static_cast<double>(size);
    state.counters["zlib1_pct"] = 100.0 * static_cast<double>(z1Len) / static_cast<double>(size);
    state.counters["zlib6_pct"] = 100.0 * static_cast<double>(z6Len) / static_cast<double>(size);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

BENCHMARK(BM_Codec)
    ->ArgNames({"noise", "predictive"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
