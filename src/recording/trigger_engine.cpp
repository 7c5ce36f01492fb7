// Trigger evaluation of one block: switch channels, peak/trough algorithms on
// raw samples and the analog algorithms on the half-cycle grid, in integer
// arithmetic on the 16-bit codes.
#include "recording/trigger_engine.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "base/numbers.h"
#include "recording/fourier12.h"
#include "recording/trigger_engine_impl.h"

namespace movanta::recording {

using detail::EngineState;
using detail::Group;
using detail::Item;
using detail::Prepared;
using detail::Series;
using detail::SwitchWord;
using detail::Tracker;

struct TriggerEngine::Impl {
    EngineState e;
};

namespace {

/// a² + b² with the wrap of 32-bit unsigned arithmetic: large series values
/// give squares beyond 32 bits, and the thresholds are set for that range.
inline uint32_t magnitude(int32_t a, int32_t b) {
    const uint64_t aa = static_cast<uint64_t>(static_cast<int64_t>(a) * a);
    const uint64_t bb = static_cast<uint64_t>(static_cast<int64_t>(b) * b);
    return static_cast<uint32_t>(aa + bb);
}

/// 12-point fundamental; x[0] newest, δ apart.
inline void fundamental(const int32_t* x, Item& it) {
    const Fourier12 f = fourier12Fundamental(x);
    it.a = f.a;
    it.b = f.b;
    it.m = magnitude(it.a, it.b);
}

inline void thirdHarmonic(const int32_t* x, Item& it) {
    const Fourier12 f = fourier12Third(x);
    it.a = f.a;
    it.b = f.b;
    it.m = magnitude(it.a, it.b);
}

inline int32_t saturate32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

inline bool below09(double value, double threshold) { return value < 0.9 * threshold; }
inline bool above11(double value, double threshold) { return value > 1.1 * threshold; }

class BlockEvaluator {
public:
    BlockEvaluator(EngineState& e, const uint16_t* w, TriggerRecord& rec, bool idle)
        : e(e), w(w), rec(rec), idle(idle) {}

    void switches();
    void peaks();
    void analog();

private:
    EngineState& e;
    const uint16_t* w;  // the window
    TriggerRecord& rec;
    bool idle;  // false: a record is in progress or being written, nothing can fire

    bool held() const { return !idle || rec.recording != 0; }

    /// Word `word` of frame s (s < 0 reaches into the history).
    uint16_t at(int32_t s, int32_t word) const {
        return w[(static_cast<std::ptrdiff_t>(e.H) + s) * e.numChn + word];
    }

    void trackers();
    void combined(int32_t s);
    void items(int32_t s);
    void algorithms(int32_t s);
    bool condition(const Prepared& p, bool release, bool& skip) const;
    void fire(int k, const Prepared& p, int32_t s);
    /// Starts a record for analog algorithm k at frame s.
    void startRecord(int k, const Prepared& p, int32_t s, int32_t preMs);

    const Item& item(const Prepared& p, int j) const {
        return e.items[static_cast<std::size_t>(p.item[static_cast<std::size_t>(j)])];
    }
};

// Switch channels, 16 at a time per frame word: h[k] holds the word of frame
// s − k, so each level and edge condition is a handful of bit operations.
void BlockEvaluator::switches() {
    const int32_t n = e.numSamp;
    const int32_t H = e.H;
    const bool cont = e.continuity > 0;
    // Seed frames −1 … −8 from the window, or from the frames kept from
    // the previous block where the window's history is shorter.
    for (std::size_t i = 0; i < e.switchWords.size(); ++i) {
        const SwitchWord& sw = e.switchWords[i];
        const auto& kept = e.switchHistory[static_cast<std::size_t>(sw.word - e.switchBase)];
        auto& h = e.switchRegs[i];
        // Before the shift of frame 0, h[k − 1] holds frame −k.
        for (int k = 1; k <= 8; ++k)
            h[static_cast<std::size_t>(k - 1)] = k <= H ? at(-k, sw.word) : kept[static_cast<std::size_t>(k - 1)];
    }
    for (int32_t s = 0; s < n; ++s) {
        for (std::size_t i = 0; i < e.switchWords.size(); ++i) {
            SwitchWord& sw = e.switchWords[i];
            auto& h = e.switchRegs[i];
            for (int k = 7; k > 0; --k) h[static_cast<std::size_t>(k)] = h[static_cast<std::size_t>(k - 1)];
            const uint32_t h0 = h[0] = at(s, sw.word);
            const uint32_t hi03 = h0 & h[1] & h[2] & h[3];
            const uint32_t lo03 = ~(h0 | h[1] | h[2] | h[3]) & 0xFFFFu;
            const uint32_t hi47 = h[4] & h[5] & h[6] & h[7];
            const uint32_t lo47 = ~(h[4] | h[5] | h[6] | h[7]) & 0xFFFFu;
            uint32_t allowed = 0;
            if (cont || s >= 7) allowed = 0xFFFFu;
            else if (s >= 3) allowed = sw.type[1] | sw.type[2] | sw.type[5];
            else if (s >= 1) allowed = sw.type[5];
            uint32_t fires = (hi03 & sw.type[1]) | (lo03 & sw.type[2]) |
                             (lo47 & hi03 & (sw.type[3] | sw.type[5])) |
                             (hi47 & lo03 & (sw.type[4] | sw.type[5]));
            fires &= allowed;
            const uint32_t blocked = sw.blocked;
            if (blocked != 0) {
                // Repeat blocking of level channels: N frames in the
                // non-firing level release the channel.
                for (uint32_t bits = blocked; bits != 0; bits &= bits - 1) {
                    const int bit = std::countr_zero(bits);
                    const int c = sw.firstChannel + bit;
                    const bool high = (h0 >> bit) & 1u;
                    const bool quiet = (sw.type[1] >> bit) & 1u ? !high : high;
                    int32_t& counter = e.switchBlocking[static_cast<std::size_t>(c)];
                    if (quiet) --counter;
                    else counter = e.N;
                    if (counter <= 0) sw.blocked = static_cast<uint16_t>(sw.blocked & ~(1u << bit));
                }
                fires &= ~blocked;
            }
            if (fires != 0 && !held()) {
                const int bit = std::countr_zero(fires);
                const int c = sw.firstChannel + bit;
                const auto cu = static_cast<std::size_t>(c);
                rec.recording = 1;
                rec.kind = 1;
                rec.offset = s;
                rec.channel = c;
                rec.algorithm = 0;
                rec.type = e.switchType[cu];
                rec.postMs = e.switchPostMs[cu];
                rec.compressedMs = e.switchCompressedMs[cu];
                rec.preMs = e.switchPreMs[cu];
                e.switchBlocking[cu] = e.N;
                if (e.prevent && (rec.type == 1 || rec.type == 2))
                    sw.blocked = static_cast<uint16_t>(sw.blocked | (1u << bit));
            }
        }
    }
}

void BlockEvaluator::peaks() {
    const int32_t n = e.numSamp;
    for (int32_t s = 0; s < n; ++s) {
        for (int32_t k : e.peakAlgs) {
            const Prepared& p = e.algs[static_cast<std::size_t>(k)];
            const uint16_t x = at(s, p.ch[0]);
            const bool holds = p.type == 1 ? x > p.level : x < p.level;
            int32_t& count = e.confirmation[static_cast<std::size_t>(k)];
            if (!holds) {
                count = 0;
                continue;
            }
            ++count;
            if (count >= e.N) {
                startRecord(k, p, s, p.preMs);
                return;
            }
        }
    }
}

// Rising crossings of the zero code, one per ⌊2P/3⌋ + 1 frames at most.
void BlockEvaluator::trackers() {
    const int32_t n = e.numSamp;
    const int64_t gap = 2LL * e.P / 3 + 1;
    const uint32_t z = static_cast<uint32_t>(e.Z);
    for (Tracker& t : e.trackers) {
        uint32_t prev;
        if (e.continuity == 0) {
            t.carried = 0;
            prev = n > 0 ? at(0, t.channel) : 0;
        } else {
            const int32_t keep = std::min(t.servesRate ? detail::kRateCarry : detail::kPeriodCarry,
                                          t.carried + t.current);
            const int32_t from = t.carried + t.current - keep;
            for (int32_t i = 0; i < keep; ++i)
                t.pos[static_cast<std::size_t>(i)] = t.pos[static_cast<std::size_t>(from + i)] - n;
            t.carried = keep;
            prev = at(-1, t.channel);
        }
        t.current = 0;
        t.seen = 0;
        const std::size_t cap = t.pos.size();
        int64_t s = 0;
        while (s < n) {
            const uint32_t x = at(static_cast<int32_t>(s), t.channel);
            if (prev < z && z <= x) {
                const std::size_t idx = static_cast<std::size_t>(t.carried + t.current);
                if (idx < cap) {
                    t.pos[idx] = s;
                    ++t.current;
                }
                s += gap;
                if (s < n) prev = at(static_cast<int32_t>(s - 1), t.channel);
            } else {
                prev = x;
                ++s;
            }
        }
    }
}

void BlockEvaluator::combined(int32_t s) {
    const int32_t d = e.delta;
    for (Series& sr : e.series) {
        auto& v = sr.slot;
        if (sr.kind == detail::kNegativeSequence) {
            std::copy(v.begin() + 6, v.end(), v.begin());
            for (int32_t L = 0; L < 6; ++L) {
                const int32_t t = s - L * d;
                const int32_t t2 = t - 2 * d;
                v[static_cast<std::size_t>(23 - L)] =
                    static_cast<int32_t>(at(t, sr.a)) - at(t, sr.b) + at(t2, sr.b) - at(t2, sr.c);
            }
        } else {
            std::copy(v.begin() + 18, v.end(), v.begin() + 12);
            const auto& in = e.series[static_cast<std::size_t>(sr.input)].slot;
            for (int L = 0; L < 6; ++L)
                v[static_cast<std::size_t>(23 - L)] = in[static_cast<std::size_t>(23 - L)] - in[static_cast<std::size_t>(12 - L)];
        }
    }
}

void BlockEvaluator::items(int32_t s) {
    const int32_t d = e.delta;
    const int64_t phase = static_cast<int64_t>(e.continuity) + s;
    const int64_t ratePeriod = 32LL * e.P;
    const bool rateTime = phase % ratePeriod == 0;
    for (Tracker& t : e.trackers) {
        while (t.seen < t.current && t.pos[static_cast<std::size_t>(t.carried + t.seen)] <= s) ++t.seen;
    }
    int32_t x[12];
    for (const Group& g : e.groups) {
        if (g.grid) {
            if (g.series) {
                const auto& v = e.series[static_cast<std::size_t>(g.source)].slot;
                for (int k = 0; k < 12; ++k) x[k] = v[static_cast<std::size_t>(23 - k)];
            } else {
                const uint16_t* p = w + (static_cast<std::ptrdiff_t>(e.H) + s) * e.numChn + g.source;
                const std::ptrdiff_t step = static_cast<std::ptrdiff_t>(d) * e.numChn;
                for (int k = 0; k < 12; ++k) x[k] = p[-k * step];
            }
        }
        int32_t dc = 0;
        if (g.dc)
            dc = (static_cast<int32_t>(at(s, g.source)) + at(s - 1, g.source) + at(s - 2, g.source) +
                  at(s - 3, g.source)) >> 2;
        for (int32_t oi = g.begin; oi < g.end; ++oi) {
            Item& it = e.items[static_cast<std::size_t>(e.order[static_cast<std::size_t>(oi)])];
            switch (it.kind) {
            case detail::kFundamental: fundamental(x, it); break;
            case detail::kThirdHarmonic: thirdHarmonic(x, it); break;
            case detail::kDcMean: it.value = dc; break;
            case detail::kPeriod: {
                const Tracker& t = e.trackers[static_cast<std::size_t>(it.source)];
                const int32_t j = t.seen;
                if (t.carried + j < 9) {
                    it.value = saturate32(8LL * e.P);
                } else {
                    const int64_t* c = t.pos.data() + t.carried;  // c[i]: crossing i, negative into the carried
                    it.value = saturate32(c[j - 1] - c[j - 9]);
                }
                break;
            }
            case detail::kFrequencyRate: {
                if (!rateTime) break;
                const Tracker& t = e.trackers[static_cast<std::size_t>(it.source)];
                const int32_t j = t.seen;
                if (t.carried + j < 65) {
                    it.rate = 0.0f;
                } else {
                    const int64_t* c = t.pos.data() + t.carried;
                    const double t64 = static_cast<double>(c[j - 1] - c[j - 65]);
                    double pmax = 0.0, pmin = 0.0;
                    for (int i = 0; i <= 52; i += 4) {
                        const double p = static_cast<double>(c[j - 1 - i] - c[j - 9 - i]);
                        if (i == 0 || p > pmax) pmax = p;
                        if (i == 0 || p < pmin) pmin = p;
                    }
                    it.rate = static_cast<float>((pmax - pmin) / (t64 * pmax * pmin));
                }
                break;
            }
            default: break;
            }
        }
    }
}

// Fire condition (release = false) or release condition (release = true) of
// an algorithm; `skip` says that the algorithm is not looked at this point.
bool BlockEvaluator::condition(const Prepared& p, bool release, bool& skip) const {
    const auto& T = p.t;
    auto u = [](int32_t v) { return static_cast<uint32_t>(v); };
    auto m = [&](int j) { return item(p, j).m; };
    switch (p.type) {
    case 3: case 9: {
        const int64_t dv = item(p, 0).value;
        return release ? 10 * dv < 9 * static_cast<int64_t>(T[0]) : dv > T[0];
    }
    case 4: {
        const int64_t dv = item(p, 0).value;
        return release ? 10 * dv > 11 * static_cast<int64_t>(T[0]) : dv < T[0];
    }
    case 5: case 7: case 18: case 10:
        return release ? below09(m(0), u(T[0])) : m(0) > u(T[0]);
    case 6:
        return release ? above11(m(0), u(T[0])) : m(0) < u(T[0]);
    case 8: case 11: case 12:
        if (release)
            return below09(m(0), u(T[0])) && below09(m(1), u(T[1])) && below09(m(2), u(T[2]));
        return m(0) > u(T[0]) || m(1) > u(T[1]) || m(2) > u(T[2]);
    case 13: {
        const uint32_t m3n = m(2);
        if (m3n == 0) {
            skip = true;
            return false;
        }
        const uint32_t m3s = m(1);
        const float ratio = static_cast<float>(m3s) / static_cast<float>(m3n);
        if (release) return below09(m(0), u(T[0])) && below09(ratio, p.tf2);
        return m(0) > u(T[0]) || (m3s > u(T[1]) && ratio > p.tf2);
    }
    case 14: {
        const Item &ua = item(p, 0), &ub = item(p, 1), &ia = item(p, 2), &ib = item(p, 3);
        const int64_t pw = static_cast<int64_t>(ua.a - ub.a) * (ia.a - ib.a) +
                           static_cast<int64_t>(ua.b - ub.b) * (ia.b - ib.b);
        return release ? (10 * pw > 11 * static_cast<int64_t>(T[0]) && pw > 0) : pw < T[0];
    }
    case 15: {
        const int64_t per = item(p, 0).value;
        return release ? 10 * per < 9 * static_cast<int64_t>(T[0]) : (per > T[0] && m(1) > u(T[1]));
    }
    case 16: {
        const double per = item(p, 1).value;
        const double prod = static_cast<double>(m(0)) * per * per;
        return release ? below09(prod, p.td0) : prod > p.td0;
    }
    case 17: {
        if (release) return 10 * static_cast<int64_t>(item(p, 3).value) > 11 * static_cast<int64_t>(T[1]);
        const Item &ua = item(p, 0), &ub = item(p, 1), &uc = item(p, 2);
        const Item &ia = item(p, 4), &ib = item(p, 5), &ic = item(p, 6);
        const int64_t a1 = static_cast<int64_t>(ua.a) - ub.a, b1 = static_cast<int64_t>(ua.b) - ub.b;
        const int64_t a2 = a1 - uc.a, b2 = b1 - uc.b;
        const int64_t q = -((static_cast<int64_t>(ua.b) * ia.a - static_cast<int64_t>(ua.a) * ia.b) +
                            (b1 * ib.a - a1 * ib.b) + (b2 * ic.a - a2 * ic.b));
        return item(p, 3).value < T[1] && q < T[2];
    }
    case 19:
        return release ? below09(m(1), u(T[1])) : (m(0) < u(T[0]) && m(1) > u(T[1]));
    case 20:
        return release ? (below09(m(0), u(T[0])) && below09(m(1), u(T[1])))
                       : (m(0) > u(T[0]) || m(1) > u(T[1]));
    case 21: {
        const float r = item(p, 0).rate;
        if (release) return below09(r, p.tf0);
        return r > p.tf0 && m(1) > u(T[1]) && m(2) > u(T[2]) && m(3) > u(T[3]);
    }
    case 22: {
        const Item &du = item(p, 0), &di = item(p, 1);
        if (release) return below09(du.m, u(T[0])) && below09(di.m, u(T[1]));
        const int64_t dir = static_cast<int64_t>(du.a) * di.a + static_cast<int64_t>(du.b) * di.b;
        return (du.m > u(T[0]) || di.m > u(T[1])) && dir > T[2];
    }
    default:
        skip = true;
        return false;
    }
}

void BlockEvaluator::startRecord(int k, const Prepared& p, int32_t s, int32_t preMs) {
    rec.recording = 1;
    rec.kind = 2;
    rec.offset = s;
    rec.channel = p.ch[0];
    rec.algorithm = k;
    rec.type = p.type;
    rec.postMs = p.postMs;
    rec.compressedMs = p.compressedMs;
    rec.preMs = preMs;
}

void BlockEvaluator::fire(int k, const Prepared& p, int32_t s) {
    startRecord(k, p, s, p.firePreMs);
    e.blocking[static_cast<std::size_t>(k)] = e.N;
}

void BlockEvaluator::algorithms(int32_t s) {
    const int64_t phase = static_cast<int64_t>(e.continuity) + s;
    if (phase + 1 < e.historyNeed) return;
    const bool rateTime = phase % (32LL * e.P) == 0;
    for (int32_t k : e.analogAlgs) {
        const Prepared& p = e.algs[static_cast<std::size_t>(k)];
        if (p.type == 21 && !rateTime) continue;
        int32_t& blocking = e.blocking[static_cast<std::size_t>(k)];
        int32_t& count = e.confirmation[static_cast<std::size_t>(k)];
        bool skip = false;
        if (e.prevent && blocking > 0) {
            const bool released = condition(p, true, skip);
            if (skip) continue;
            if (released) --blocking;
            else blocking = e.N;
        } else if (!held()) {
            const bool holds = condition(p, false, skip);
            if (skip) continue;
            if (!holds) {
                count = 0;
                continue;
            }
            ++count;
            if (count >= e.N) fire(k, p, s);
        }
    }
}

void BlockEvaluator::analog() {
    trackers();
    const int32_t n = e.numSamp;
    const int32_t step = std::max(1, e.P / 2);
    for (int32_t s = 0; s < n; s += step) {
        if (held() && !e.prevent) break;
        combined(s);
        items(s);
        algorithms(s);
    }
}

}  // namespace

TriggerEngine::TriggerEngine() : m(std::make_unique<Impl>()) { m->e.clear(); }
TriggerEngine::~TriggerEngine() = default;

TriggerPreparationResult TriggerEngine::prepare(const TriggerInput& in) {
    return detail::prepareEngine(m->e, in);
}

void TriggerEngine::evaluateBlock(std::span<const uint16_t> window, bool idle, bool suppressed,
                                  TriggerRecord& record) {
    EngineState& e = m->e;
    if (!e.triggering || e.refused || e.numSamp <= 0 || e.numChn <= 0) return;
    const std::size_t need = (static_cast<std::size_t>(e.H) + static_cast<std::size_t>(e.numSamp)) * static_cast<std::size_t>(e.numChn);
    if (window.size() < need) return;
    BlockEvaluator ev(e, window.data(), record, idle);
    if (idle) {
        if (!suppressed) {
            if (e.switchEnabled) ev.switches();
            if (e.peakPresent && record.recording == 0) ev.peaks();
            if (e.analogReady && (record.recording == 0 || e.prevent)) ev.analog();
        }
    } else if (e.prevent) {
        // A record is in progress: only the repeat-blocking counters move.
        if (e.switchEnabled) ev.switches();
        if (e.analogReady) ev.analog();
    }
    // Keep the last frames of the switch words for a history shorter than
    // the edge conditions look back.
    if (!e.switchHistory.empty()) {
        const int32_t first = e.switchBase;
        for (std::size_t i = 0; i < e.switchHistory.size(); ++i) {
            auto& kept = e.switchHistory[i];
            std::array<uint16_t, 8> next{};
            for (int k = 1; k <= 8; ++k) {
                const int32_t f = e.numSamp - k;  // frame, relative to this block
                next[static_cast<std::size_t>(k - 1)] =
                    f >= -e.H ? window[static_cast<std::size_t>(static_cast<int64_t>(e.H) + f) * static_cast<std::size_t>(e.numChn) +
                                       static_cast<std::size_t>(first) + i]
                              : kept[static_cast<std::size_t>(-f - e.H - 1)];
            }
            kept = next;
        }
    }
}

void TriggerEngine::addContinuity(int32_t samples) {
    EngineState& e = m->e;
    const int64_t sum = static_cast<int64_t>(e.continuity) + samples;
    e.continuity = (sum < 0 || sum > 0x7FFFF000LL) ? static_cast<int32_t>(std::min<int64_t>(100LL * e.P, 0x7FFFF000LL))
                                                   : static_cast<int32_t>(sum);
}

void TriggerEngine::resetContinuity() { m->e.continuity = 0; }

void TriggerEngine::clearConfirmation() {
    std::fill(m->e.confirmation.begin(), m->e.confirmation.end(), 0);
}

TriggerCounters TriggerEngine::counters() const {
    TriggerCounters c;
    c.confirmation = m->e.confirmation;
    c.algorithmBlocking = m->e.blocking;
    c.switchBlocking = m->e.switchBlocking;
    c.continuity = m->e.continuity;
    return c;
}

int32_t TriggerEngine::continuity() const { return m->e.continuity; }

int TriggerEngine::itemCount() const { return static_cast<int>(m->e.items.size()); }

TriggerItemState TriggerEngine::item(int index) const {
    TriggerItemState s;
    if (index < 0 || index >= itemCount()) return s;
    const Item& it = m->e.items[static_cast<std::size_t>(index)];
    s.source = it.source;
    s.kind = it.kind;
    s.a = it.a;
    s.b = it.b;
    s.m = it.m;
    s.value = it.value;
    s.rate = it.rate;
    return s;
}

}  // namespace movanta::recording
