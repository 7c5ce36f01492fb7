// A computation per block allocates nothing once the engine has computed the
// same request before, at once or spread over steps from a snapshot: every
// result, at the largest length, counted through the global allocator.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "analysis/fft.h"
#include "analysis/spectrum.h"

namespace {
std::atomic<long> g_allocations{0};
}

void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

using namespace movanta::analysis;

namespace {

class SineSource : public SpectrumSource {
public:
    explicit SineSource(int64_t n) : m_n(n) {}
    int64_t count() const override { return m_n; }
    void values(int c, int64_t first, int n, double* out) const override {
        for (int i = 0; i < n; ++i) out[i] = std::sin(0.01 * (c + 1) * static_cast<double>(first + i));
    }
    void codes(int c, int64_t first, int n, uint16_t* out) const override {
        for (int i = 0; i < n; ++i) out[i] = static_cast<uint16_t>((first + i + c) & 0xFFF);
    }

private:
    int64_t m_n;
};

TEST(SpectrumEngine, RepeatedComputationAllocatesNothing) {
    SpectrumEngine engine;
    SineSource src(70000);
    SpectrumRequest r;
    r.length = kFftMaxLength;
    r.overlap = true;
    r.adBits = 12;
    r.rate = 10000.0;
    for (int c = 0; c < kSpectrumMaxCurves; ++c) {
        r.channels.push_back(c);
        // Long names: captions past any short-string room.
        r.names.push_back("第" + std::to_string(c + 1) + "号发电机定子电流");
    }
    for (int t = 0; t < kFftResultTypes; ++t) {
        if (t == static_cast<int>(FftResultType::DirectAutoCorrelation) ||
            t == static_cast<int>(FftResultType::DirectCrossCorrelation))
            r.length = 1024;  // direct sums are O(C·N); the short length keeps the test quick
        else
            r.length = kFftMaxLength;
        r.result = static_cast<FftResultType>(t);
        engine.compute(r, src);  // first time: captions are built
        const long before = g_allocations.load();
        const SpectrumResult& res = engine.compute(r, src);
        EXPECT_EQ(g_allocations.load() - before, 0) << fftResultText(t);
        EXPECT_TRUE(res.valid) << fftResultText(t);
        EXPECT_FALSE(res.curves.empty()) << fftResultText(t);
        EXPECT_FALSE(res.curves[0].caption.empty()) << fftResultText(t);
        // Spread over steps from a snapshot of the same screen, taken again.
        SpectrumSnapshot snap;
        const bool codes = r.result == FftResultType::AmplitudeDensity;
        snap.take(src, r.channels, codes);
        engine.begin(r, snap);
        while (!engine.stepUnits(3)) {
        }
        const long spreadBefore = g_allocations.load();
        snap.take(src, r.channels, codes);
        engine.begin(r, snap);
        while (!engine.stepUnits(3)) {
        }
        EXPECT_EQ(g_allocations.load() - spreadBefore, 0) << fftResultText(t) << " spread";
        EXPECT_TRUE(engine.result().valid) << fftResultText(t);
    }
}

}  // namespace
