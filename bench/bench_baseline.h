// The baseline the benchmarks measure against in the same run: the CPU time
// of one plain copy of a block, so that results are ratios that do not
// depend on the machine.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <map>
#include <random>
#include <vector>

namespace movanta::bench {

/// Wall-clock seconds from `a` to `b`, for work that waits on files.
inline double secondsBetween(std::chrono::steady_clock::time_point a,
                             std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

inline double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

inline void copyWords(const std::vector<uint16_t>& from, std::vector<uint16_t>& to) {
    std::memcpy(to.data(), from.data(), std::min(from.size(), to.size()) * sizeof(uint16_t));
    benchmark::ClobberMemory();
}

/// CPU seconds of one copy of `words` 16-bit words: the best of seven
/// rounds of `copies` copies, measured once per size and run (large sizes
/// take fewer copies a round).
inline double copySeconds(std::size_t words, int copies = 500) {
    static std::map<std::size_t, double> measured;
    if (const auto it = measured.find(words); it != measured.end()) return it->second;
    std::mt19937 rng(1);
    std::vector<uint16_t> from(words), to(words);
    for (auto& w : from) w = static_cast<uint16_t>(rng() & 0x0FFF);
    double best = 1e9;
    for (int round = 0; round < 7; ++round) {
        const double start = threadCpuSeconds();
        for (int i = 0; i < copies; ++i) copyWords(from, to);
        best = std::min(best, (threadCpuSeconds() - start) / copies);
    }
    benchmark::DoNotOptimize(to.data());
    return measured[words] = best;
}

}  // namespace movanta::bench
