// Run start of triggering: run constants, the check of every algorithm, the
// computation items, combined series and frequency trackers, and the working
// thresholds in A/D units.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>

#include "base/numbers.h"
#include "config/settings.h"
#include "recording/trigger_engine_impl.h"

namespace movanta::recording::detail {

namespace {

using config::ChannelModel;
using config::TriggerAlgorithm;
using config::TriggerSettings;

const char* const kEnabledText = "\r\n 注：已启用记录启动算法！";
const char* const kDisabledText = "\r\n 注：未启用记录启动算法！";
const char* const kRefusalNotice = "启动失败，由于采样块数与启动算法冲突。";

/// A real as float32 without leaving the type's range (NaN gives 0).
float toFloat(double v) {
    // NaN becomes 0, and infinities or out-of-range values are clamped to ±FLT_MAX so the
    // narrowing cast stays defined. For example, 1e40 becomes FLT_MAX and −inf becomes −FLT_MAX.
    if (std::isnan(v)) return 0.0f;
    return static_cast<float>(std::clamp(v, -static_cast<double>(FLT_MAX),
                                         static_cast<double>(FLT_MAX)));
}

// Copies the int32 bit pattern into a float slot, so a reader that copies the bits back gets the
// integer unchanged rather than a converted float value.
void putInt(TriggerAlgorithm& a, int slot, int32_t v) { std::memcpy(&a.SetPoint[slot], &v, 4); }
void putFloat(TriggerAlgorithm& a, int slot, float v) { a.SetPoint[slot] = v; }
// A double covers two consecutive float slots, so the slot given must leave room for one more slot
// after it. Type 16 writes at slot 4 and so overwrites slots 4 and 5.
void putDouble(TriggerAlgorithm& a, int slot, double v) {
    static_assert(sizeof(double) == 2 * sizeof(float));
    std::memcpy(&a.SetPoint[slot], &v, 8);
}

/// Channels whose ChnCoeB a type divides by when its set points are converted.
std::vector<int> convertedChannels(int type) {
    switch (type) {
    case 1: case 2: case 3: case 4: case 9:
    case 5: case 6: case 7: case 18: case 10: case 15: case 16: return {0};
    case 8: case 11: case 12: case 21: return {0, 1, 2};
    case 13: case 19: case 20: return {0, 1};
    case 14: return {0, 2};
    case 17: return {0, 3, 4};
    case 22: return {0, 3};
    default: return {};
    }
}

/// Set points a type converts.
int convertedSetPoints(int type) {
    switch (type) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 9: case 10:
    case 11: case 12: case 14: case 16: case 18: return 1;
    case 15: case 19: case 20: case 21: return 2;
    case 13: case 17: case 22: return 3;
    default: return 0;
    }
}

// Types 3 … 22 get computation items and thresholds. Types 1 and 2 are peak/trough and are handled
// only by peakThresholds.
bool isAnalogType(int type) { return type >= 3 && type <= 22; }

class Preparer {
public:
    // Dereferences in.channels and in.triggers, so both must be non-null; prepareEngine returns
    // before this point when either is null.
    Preparer(EngineState& e, const TriggerInput& in, TriggerPreparationResult& r)
        : e(e), cm(*in.channels), ts(*in.triggers), r(r) {}

    void run();

private:
    EngineState& e;
    const ChannelModel& cm;
    TriggerSettings& ts;
    TriggerPreparationResult& r;

    void log(std::string s) { r.log.push_back(std::move(s)); }
    double coeA(int c) const { return cm.analog[static_cast<std::size_t>(c)].ChnCoeA; }
    double coeB(int c) const { return cm.analog[static_cast<std::size_t>(c)].ChnCoeB; }
    double span() const { return e.FSf - e.Zf; }
    // Converts a value to an amplitude in A/D codes: span·v/(ChnCoeB·5). For example, span 2047,
    // ChnCoeB 1 and v 5 give 2047.
    double amp(double v, int c) const { return span() * v / (coeB(c) * 5.0); }
    // Twice the squared amplitude, truncated. For example, amp 100 gives 20000.
    int32_t sq(double v, int c) const { return base::truncToInt(2.0 * amp(v, c) * amp(v, c)); }
    // Gives an absolute code, offset from the zero code. For example, Zf 2048, span 2047, ChnCoeA
    // 0, ChnCoeB 1 and v 2.5 give 3071.5 before truncToInt.
    int32_t raw(double v, int c) const {
        return base::truncToInt(e.Zf + (v - coeA(c)) * span() / (coeB(c) * 5.0));
    }
    // Converts the amplitude on c1 a second time with c2's coefficient:
    // span·amp(v,c1)/(ChnCoeB(c2)·5).
    int32_t pr(double v, int c1, int c2) const {
        return base::truncToInt(span() * amp(v, c1) / (coeB(c2) * 5.0));
    }

    bool checkAlgorithms();
    void peakThresholds();
    bool registerAll();
    void thresholds();
    void group();

    int item(int32_t source, int32_t kind);
    int series(int32_t kind, int32_t a, int32_t b, int32_t c);
    int tracker(int32_t channel, bool rate);
};

// Searches linearly on (source, kind), so algorithms that read the same quantity share one item
// and itemCount counts it once. Nothing caps the number of items.
int Preparer::item(int32_t source, int32_t kind) {
    for (std::size_t i = 0; i < e.items.size(); ++i)
        if (e.items[i].source == source && e.items[i].kind == kind) return static_cast<int>(i);
    Item it;
    it.source = source;
    it.kind = kind;
    e.items.push_back(it);
    return static_cast<int>(e.items.size()) - 1;
}

// Deduplicates on kind and all three channels in order, so (1,2,3) and (2,1,3) become separate
// series. Once kMaxSeries series exist, any new one returns −1.
int Preparer::series(int32_t kind, int32_t a, int32_t b, int32_t c) {
    for (std::size_t i = 0; i < e.series.size(); ++i) {
        const Series& s = e.series[i];
        if (s.kind == kind && s.a == a && s.b == b && s.c == c) return static_cast<int>(i);
    }
    if (static_cast<int>(e.series.size()) >= kMaxSeries) return -1;
    Series s;
    s.kind = kind;
    s.a = a;
    s.b = b;
    s.c = c;
    // Callers pass an increment's source as analogNum + series index, so this subtraction recovers
    // the index of the series it reads.
    if (kind == kIncrement) s.input = a - e.analogNum;
    e.series.push_back(s);
    return static_cast<int>(e.series.size()) - 1;
}

// Keeps one tracker per channel. A later request with rate set switches servesRate on for the
// existing tracker, and the flag is never switched off. A new channel beyond kMaxTrackers returns
// −1.
int Preparer::tracker(int32_t channel, bool rate) {
    for (std::size_t i = 0; i < e.trackers.size(); ++i) {
        if (e.trackers[i].channel == channel) {
            if (rate) e.trackers[i].servesRate = true;
            return static_cast<int>(i);
        }
    }
    if (static_cast<int>(e.trackers.size()) >= kMaxTrackers) return -1;
    Tracker t;
    t.channel = channel;
    t.servesRate = rate;
    e.trackers.push_back(std::move(t));
    return static_cast<int>(e.trackers.size()) - 1;
}

// Channel numbers, coefficients and set points. An algorithm is checked for
// every channel its type reads, even when a record from elsewhere carries a
// smaller UsedChn, so that no channel number is used unchecked.
bool Preparer::checkAlgorithms() {
    for (int k = 0; k < e.algorithmNum; ++k) {
        const TriggerAlgorithm& a = ts.algorithms[static_cast<std::size_t>(k)];
        const int type = a.Type;
        const int typeChannels =
            (type >= 0 && type < config::kAlgorithmTypeCount) ? config::algorithmType(type).channelCount : 0;
        // Checks the larger of the record's used channels and the type's own channel count, capped
        // at the array size.
        const int n = std::max(a.usedChannels(), std::min(typeChannels, config::kMaxAlgorithmChannels));
        for (int j = 0; j < n; ++j) {
            const int32_t c = a.Channel[static_cast<std::size_t>(j)];
            // The first out-of-range channel logs a line and stops the whole analog preparation,
            // so later algorithms go unchecked.
            if (c < 0 || c >= e.analogNum) {
                log("\r\n 错误: 启动算法" + std::to_string(k) + ",第" + std::to_string(j + 1) + "通道: " +
                    std::to_string(c) + " 非法!");
                return false;
            }
        }
        for (int j = 0; j < convertedSetPoints(type); ++j) {
            const float v = a.SetPoint[static_cast<std::size_t>(j)];
            // A type 15 first set point of 0 is rejected because thresholds divides 8·rate by it.
            if (!std::isfinite(v) || (type == 15 && j == 0 && v == 0.0f)) {
                log("\r\n 错误: 启动算法" + std::to_string(k) + ",整定值非法!");
                return false;
            }
        }
        for (int j : convertedChannels(type)) {
            const int32_t c = a.Channel[static_cast<std::size_t>(j)];
            const double b = coeB(c);
            // amp, raw and pr divide by ChnCoeB, so a zero or non-finite value would give an
            // infinite or NaN threshold.
            if (b == 0.0 || !std::isfinite(b)) {
                log("\r\n 错误: 启动算法" + std::to_string(k) + ",通道" + std::to_string(c) + "系数B为0!");
                return false;
            }
        }
    }
    return true;
}

// Runs before registerAll, so peak/trough levels and peakPresent remain in place even when a later
// step stops the preparation.
void Preparer::peakThresholds() {
    bool any = false;
    for (int k = 0; k < e.algorithmNum; ++k) {
        TriggerAlgorithm& a = ts.algorithms[static_cast<std::size_t>(k)];
        if (a.Type != 1 && a.Type != 2) continue;
        const int c = a.Channel[0];
        // Converts through uint32, so the uint16 keeps the low 16 bits of the int32. For example,
        // a raw code of −5 becomes 65531.
        const uint16_t level = static_cast<uint16_t>(static_cast<uint32_t>(raw(a.SetPoint[0], c)));
        // Zeroes slots 4 onward before writing the level, so no threshold from an earlier run
        // stays in the live record.
        for (int slot = 4; slot < config::kSetPointSlots; ++slot) putInt(a, slot, 0);
        putInt(a, 4, level);
        Prepared& p = e.algs[static_cast<std::size_t>(k)];
        p.level = level;
        e.peakAlgs.push_back(k);
        any = true;
    }
    if (any) {
        e.peakPresent = true;
        log("\r\n 提示:有峰值或谷值启动算法!");
    }
}

// Fills each analog algorithm's item list, and the order of the add calls fixes the item positions
// inside it. A full series or tracker table logs a line and returns false.
bool Preparer::registerAll() {
    const int32_t an = e.analogNum;
    for (int k = 0; k < e.algorithmNum; ++k) {
        const TriggerAlgorithm& a = ts.algorithms[static_cast<std::size_t>(k)];
        const int type = a.Type;
        if (!isAnalogType(type)) continue;
        Prepared& p = e.algs[static_cast<std::size_t>(k)];
        p.items = 0;
        auto ch = [&](int j) { return a.Channel[static_cast<std::size_t>(j)]; };
        // p.item holds 7 entries, which is exactly what type 17 adds; no other type adds more.
        auto add = [&](int32_t source, int32_t kind) { p.item[static_cast<std::size_t>(p.items++)] = item(source, kind); };
        const std::string head = "\r\n 提示:算法" + std::to_string(k);
        switch (type) {
        case 3: case 4: case 9:
            add(ch(0), kDcMean);
            break;
        case 5: case 6: case 7: case 18:
            add(ch(0), kFundamental);
            break;
        case 8: case 11: case 12:
            for (int j = 0; j < 3; ++j) add(ch(j), kFundamental);
            break;
        case 10: {
            const int s = series(kNegativeSequence, ch(0), ch(1), ch(2));
            if (s < 0) {
                log(head + ": 总组合通道数多于" + std::to_string(kMaxSeries));
                return false;
            }
            // A series item's source is analogNum + series index, which keeps it apart from
            // channel numbers.
            add(an + s, kFundamental);
            break;
        }
        case 13:
            add(ch(0), kFundamental);
            add(ch(0), kThirdHarmonic);
            add(ch(1), kThirdHarmonic);
            break;
        case 14:
            for (int j = 0; j < 4; ++j) add(ch(j), kFundamental);
            break;
        case 15: case 16: case 21: {
            // Only type 21 asks for a rate-serving tracker; types 15 and 16 share that channel's
            // tracker for the period.
            const int t = tracker(ch(0), type == 21);
            if (t < 0) {
                log(head + (type == 15 ? ": 求频率的通道数太多!" : ": 求频率的通道太多!"));
                return false;
            }
            p.tracker = t;
            // Type 15 lists the period item first and type 16 lists the fundamental first, so
            // their item slots are swapped.
            if (type == 15) {
                add(t, kPeriod);
                add(ch(0), kFundamental);
            } else if (type == 16) {
                add(ch(0), kFundamental);
                add(t, kPeriod);
            } else {
                add(t, kFrequencyRate);
                for (int j = 0; j < 3; ++j) add(ch(j), kFundamental);
            }
            break;
        }
        case 17:
            add(ch(0), kFundamental);
            add(ch(1), kFundamental);
            add(ch(2), kFundamental);
            add(ch(3), kDcMean);
            add(ch(4), kFundamental);
            add(ch(5), kFundamental);
            add(ch(6), kFundamental);
            break;
        case 19: case 20:
            add(ch(0), kFundamental);
            add(ch(1), kFundamental);
            break;
        case 22:
            // Each half builds the negative sequence of channels 3h … 3h+2, then an increment
            // series that reads it, and registers the fundamental of that increment.
            for (int half = 0; half < 2; ++half) {
                const int ns = series(kNegativeSequence, ch(3 * half), ch(3 * half + 1), ch(3 * half + 2));
                const int inc = ns < 0 ? -1 : series(kIncrement, an + ns, 0, 0);
                if (inc < 0) {
                    log(head + ": 组合通道数超过" + std::to_string(kMaxSeries));
                    return false;
                }
                add(an + inc, kFundamental);
            }
            break;
        default:
            break;
        }
    }
    return true;
}

// Clears slots 4 onward and writes T0 … T3 into slots 4, 6, 8 and 10. It records each type's
// history need, which defaults to P. For example, with P 240: type 10 needs 280, types 15, 16 and
// 21 need 360, and type 22 needs 520.
void Preparer::thresholds() {
    const int32_t P = e.P;
    const int32_t d = P / 12;
    const double rate = e.rate;
    for (int k = 0; k < e.algorithmNum; ++k) {
        TriggerAlgorithm& a = ts.algorithms[static_cast<std::size_t>(k)];
        const int type = a.Type;
        if (!isAnalogType(type)) continue;
        Prepared& p = e.algs[static_cast<std::size_t>(k)];
        auto ch = [&](int j) { return a.Channel[static_cast<std::size_t>(j)]; };
        const double sp0 = a.SetPoint[0], sp1 = a.SetPoint[1], sp2 = a.SetPoint[2];
        for (int slot = 4; slot < config::kSetPointSlots; ++slot) putInt(a, slot, 0);
        std::array<int32_t, 4> t{};
        int64_t need = P;
        switch (type) {
        case 3: case 4: case 9:
            t[0] = raw(sp0, ch(0));
            need = 4;
            break;
        case 5: case 6: case 7: case 18:
            t[0] = sq(sp0, ch(0));
            break;
        case 8: case 11: case 12:
            for (int j = 0; j < 3; ++j) t[static_cast<std::size_t>(j)] = sq(sp0, ch(j));
            break;
        case 10:
            // Eighteen times the squared amplitude, which is nine times sq. For example, amp 100
            // gives 180000.
            t[0] = base::truncToInt(18.0 * amp(sp0, ch(0)) * amp(sp0, ch(0)));
            need = P + 2LL * d;
            break;
        case 13: {
            t[0] = sq(sp0, ch(0));
            t[1] = sq(sp1, ch(0));
            // Takes the coefficient ratio times SetPoint[2] and stores its square as a float in
            // slot 8. That slot already held this type's T2, which is always 0.
            const double ratio = coeB(ch(0)) / coeB(ch(1)) * sp2;
            p.tf2 = toFloat(ratio * ratio);
            break;
        }
        case 14:
            t[0] = pr(sp0, ch(0), ch(2));
            break;
        case 15:
            // Eight times the rate over the set point. For example, rate 12000 and set point 48
            // give 2000.
            t[0] = base::truncToInt(8.0 * rate / sp0);
            t[1] = sq(sp1, ch(0));
            need = 3LL * P / 2;
            break;
        case 16: {
            // 2·(8·rate·amp)², kept as a double. It replaces T0, which is 0 for this type, in
            // slots 4 and 5.
            const double x = 8.0 * rate * amp(sp0, ch(0));
            p.td0 = 2.0 * x * x;
            need = 3LL * P / 2;
            break;
        }
        case 17:
            t[0] = sq(sp0, ch(0));
            t[1] = raw(sp1, ch(3));
            t[2] = pr(sp2, ch(0), ch(4));
            break;
        case 19: case 20:
            t[0] = sq(sp0, ch(0));
            t[1] = sq(sp1, ch(1));
            break;
        case 21:
            // Guarded so that a zero or negative rate gives 0 rather than a division by zero. T0
            // is 0 for this type, so slot 4 carries the float while T1 … T3 sit in slots 6, 8 and
            // 10.
            p.tf0 = rate > 0.0 ? toFloat(sp0 / (8.0 * rate * rate)) : 0.0f;
            for (int j = 0; j < 3; ++j) t[static_cast<std::size_t>(j + 1)] = sq(sp1, ch(j));
            need = 3LL * P / 2;
            break;
        case 22:
            t[0] = base::truncToInt(18.0 * amp(sp0, ch(0)) * amp(sp0, ch(0)));
            t[1] = base::truncToInt(18.0 * amp(sp1, ch(3)) * amp(sp1, ch(3)));
            // Converts the third set point with channel 3's amplitude and then channel 0's
            // coefficient, times 18.
            t[2] = base::truncToInt(18.0 * span() * amp(sp2, ch(3)) / (coeB(ch(0)) * 5.0));
            need = 2LL * P + 2LL * d;
            break;
        default:
            break;
        }
        p.t = t;
        for (int j = 0; j < 4; ++j) putInt(a, 4 + 2 * j, t[static_cast<std::size_t>(j)]);
        if (type == 13) putFloat(a, 8, p.tf2);
        if (type == 16) putDouble(a, 4, p.td0);
        if (type == 21) putFloat(a, 4, p.tf0);
        // historyNeed keeps the largest need over all analog algorithms.
        e.historyNeed = std::max(e.historyNeed, base::truncToInt(static_cast<double>(need)));
        // Every analog type except the DC-mean types 3, 4 and 9 sets fourier, which turns on the P
        // and block-size checks in prepareEngine.
        if (type != 3 && type != 4 && type != 9) e.fourier = true;
        e.analogAlgs.push_back(k);
    }
}

// Items grouped by source: analog channels in channel order (period and rate
// items go with their tracker's channel), then the combined series.
void Preparer::group() {
    // Makes a pass over analog channels and then a pass over series. Each item maps to exactly one
    // (source, series) pair, so it lands in one group only, and sources without items get no
    // group.
    const int32_t an = e.analogNum;
    auto sourceOf = [&](const Item& it) -> std::pair<int, bool> {
        // A period or rate item's source is a tracker index, so it is mapped to the tracker's
        // channel and joins that channel's group.
        if (it.kind == kPeriod || it.kind == kFrequencyRate)
            return {e.trackers[static_cast<std::size_t>(it.source)].channel, false};
        if (it.source >= an) return {it.source - an, true};
        return {it.source, false};
    };
    for (int pass = 0; pass < 2; ++pass) {
        const bool ser = pass == 1;
        const int count = ser ? static_cast<int>(e.series.size()) : an;
        for (int src = 0; src < count; ++src) {
            Group g;
            g.source = src;
            g.series = ser;
            g.begin = static_cast<int32_t>(e.order.size());
            for (std::size_t i = 0; i < e.items.size(); ++i) {
                const auto [s, isSer] = sourceOf(e.items[i]);
                if (s != src || isSer != ser) continue;
                e.order.push_back(static_cast<int32_t>(i));
                const int kind = e.items[i].kind;
                if (kind == kFundamental || kind == kThirdHarmonic) g.grid = true;
                if (kind == kDcMean) g.dc = true;
            }
            g.end = static_cast<int32_t>(e.order.size());
            if (g.end > g.begin) e.groups.push_back(g);
        }
    }
}

// Keeps its order because each step depends on the one before: registration must precede the
// history sizes, thresholds and grouping. An early return leaves analogReady false, and
// prepareEngine then drops the analog part.
void Preparer::run() {
    // Channel check, bad settings, peak/trough thresholds.
    if (!checkAlgorithms()) return;
    peakThresholds();
    if (!registerAll()) return;
    // Reached when the algorithms hold no analog type that registers an item.
    if (e.items.empty()) {
        log("\r\n 注:无有效的启动算法需处理!");
        return;
    }
    try {
        // Crossings of one block: at least ⌊2P/3⌋ + 1 frames apart.
        const int64_t gap = 2LL * e.P / 3 + 1;
        const std::size_t perBlock = static_cast<std::size_t>(e.numSamp / gap + 2);
        // Sized once here so that evaluating a block never allocates.
        for (Tracker& t : e.trackers) t.pos.assign(kRateCarry + perBlock, 0);
        e.order.reserve(e.items.size());
        e.groups.reserve(static_cast<std::size_t>(e.analogNum) + e.series.size());
        e.analogAlgs.reserve(static_cast<std::size_t>(e.algorithmNum));
    } catch (const std::bad_alloc&) {
        log("\r\n 警告:设置算法数据时分配内存失败!");
        return;
    }
    thresholds();
    group();
    // Counters start from zero for each run that prepares successfully.
    std::fill(e.confirmation.begin(), e.confirmation.end(), 0);
    std::fill(e.blocking.begin(), e.blocking.end(), 0);
    std::fill(e.switchBlocking.begin(), e.switchBlocking.end(), 0);
    e.analogReady = true;
}

// Switch words follow the analog words in each frame. For example, SW_Num 20 needs (20+15)/16 = 2
// words, but if only one frame word remains after the analog words, switchNum is trimmed to 16.
void prepareSwitches(EngineState& e, const ChannelModel& cm) {
    // A switch channel is usable when its frame word lies within the frame.
    const int32_t analogWords = std::clamp<int32_t>(cm.Analog_Num, 0, config::kMaxAnalog);
    e.switchNum = std::clamp<int32_t>(cm.SW_Num, 0, config::kMaxSwitch);
    e.switchBase = analogWords;
    bool any = false;
    for (int c = 0; c < e.switchNum; ++c)
        if (cm.sw[static_cast<std::size_t>(c)].SWStartID != 0) any = true;
    // Only ever clears the flag that prepareEngine set from IDStartBin; it never sets it.
    if (e.switchNum == 0 || !any) e.switchEnabled = false;
    const int32_t words = std::max(0, std::min((e.switchNum + 15) / 16, e.numChn - analogWords));
    e.switchNum = std::min(e.switchNum, words * 16);
    e.switchType.assign(config::kMaxSwitch, 0);
    e.switchPreMs.assign(config::kMaxSwitch, 0);
    e.switchPostMs.assign(config::kMaxSwitch, 0);
    e.switchCompressedMs.assign(config::kMaxSwitch, 0);
    e.switchWords.clear();
    e.switchHistory.assign(static_cast<std::size_t>(words), {});
    const uint16_t z = static_cast<uint16_t>(static_cast<uint32_t>(e.Z));
    // Until real frames arrive, the eight history frames of each word read as the zero code.
    for (auto& h : e.switchHistory) h.fill(z);  // the window starts filled with the zero code
    // Three sample periods in ms. For example, rate 10000 gives 0.3, so a pre-record time of 100
    // rounds to 100.
    const double threeSamples = (e.rate > 0.0 && std::isfinite(e.rate)) ? 3000.0 / e.rate : 0.0;
    for (int w = 0; w < words; ++w) {
        SwitchWord sw;
        sw.word = analogWords + w;
        sw.firstChannel = w * 16;
        bool armed = false;
        for (int bit = 0; bit < 16 && w * 16 + bit < e.switchNum; ++bit) {
            const int c = w * 16 + bit;
            const config::SwitchChannel& ch = cm.sw[static_cast<std::size_t>(c)];
            const int32_t type = ch.SWStartID;
            // A SWStartID outside 1 … 5, including 0, leaves the channel unarmed, with its type
            // and times kept at 0.
            if (type < 1 || type > 5) continue;
            e.switchType[static_cast<std::size_t>(c)] = type;
            sw.type[type] = static_cast<uint16_t>(sw.type[type] | (1u << bit));
            e.switchPreMs[static_cast<std::size_t>(c)] =
                base::truncToInt(std::round(static_cast<double>(ch.SWPreRecordTime) + threeSamples));
            e.switchPostMs[static_cast<std::size_t>(c)] = ch.SWRecordTime;
            e.switchCompressedMs[static_cast<std::size_t>(c)] = ch.SWCompressRecordTime;
            armed = true;
        }
        // Keeps only words with at least one armed channel, and switchRegs is sized to match them.
        if (armed) e.switchWords.push_back(sw);
    }
    e.switchRegs.assign(e.switchWords.size(), {});
}

}  // namespace

// Restores defaults and sizes the per-algorithm and per-switch vectors to their maxima, so nothing
// from an earlier run survives.
void EngineState::clear() {
    *this = EngineState{};
    algs.assign(config::kMaxAlgorithms, Prepared{});
    confirmation.assign(config::kMaxAlgorithms, 0);
    blocking.assign(config::kMaxAlgorithms, 0);
    switchBlocking.assign(config::kMaxSwitch, 0);
}

TriggerPreparationResult prepareEngine(EngineState& e, const TriggerInput& in) {
    e.clear();
    TriggerPreparationResult r;
    // With a missing input, the result has triggering off and the state is left cleared.
    if (in.channels == nullptr || in.triggers == nullptr) return r;
    const ChannelModel& cm = *in.channels;
    TriggerSettings& ts = *in.triggers;

    // Step 1: run constants.
    e.rate = in.sampleRate;
    e.P = config::pointsPerCycle(in.sampleRate, cm.ACFrq);
    e.delta = e.P / 12;
    e.Zf = in.zeroCode;
    e.FSf = in.fullScaleCode;
    e.Z = base::truncToInt(in.zeroCode);
    // For example, ConfirmTriggerNum 0 becomes 1 and 15 becomes 10.
    e.N = std::clamp<int32_t>(ts.ConfirmTriggerNum, 1, 10);
    e.prevent = ts.IDPreventSameAlgorithm != 0;
    e.numSamp = std::max(0, in.numSamp);
    e.numChn = std::max(0, in.numChn);
    // Bounded by the frame's channel count as well as kMaxAnalog, so the channel checks never
    // accept a word outside the frame.
    e.analogNum = std::clamp<int32_t>(std::min(cm.Analog_Num, e.numChn), 0, config::kMaxAnalog);
    e.algorithmNum = std::clamp<int32_t>(ts.Algorithm_Num, 0, config::kMaxAlgorithms);
    r.pointsPerCycle = e.P;
    // A configured ratio of 1 or less falls back to P.
    r.compressRatio = cm.CompressRatio <= 1 ? e.P : cm.CompressRatio;

    // Step 2.
    e.switchEnabled = ts.IDStartBin != 0;
    e.continuity = 0;

    // Prepares triggering only when the recorder runs with more than one block; otherwise H is 0
    // and triggering stays off.
    if (in.recorderRun && in.maxBlock > 1) {
        // Pre-trigger time of a confirmed analog trigger: the N − 1 half cycles.
        const double confirmMs = (e.rate > 0.0 && std::isfinite(e.rate))
                                     ? static_cast<double>(e.N - 1) * e.P * 1000.0 / (2.0 * e.rate)
                                     : 0.0;
        if (e.algorithmNum > 0 && ts.IDStartAnalog != 0) {
            Preparer(e, in, r).run();
            if (!e.analogReady) {  // a stopped preparation leaves only the peak/trough part
                e.analogAlgs.clear();
                e.historyNeed = 0;
                e.fourier = false;
            }
        }
        // Runs for every algorithm, even after a stopped preparation. For example, a PreRecordTime
        // of 100 with 20 ms of confirmation hands over 120.
        for (int k = 0; k < e.algorithmNum; ++k) {
            const config::TriggerAlgorithm& a = ts.algorithms[static_cast<std::size_t>(k)];
            Prepared& p = e.algs[static_cast<std::size_t>(k)];
            p.type = a.Type;
            for (int j = 0; j < config::kMaxAlgorithmChannels; ++j) p.ch[static_cast<std::size_t>(j)] = a.Channel[static_cast<std::size_t>(j)];
            p.preMs = a.PreRecordTime;
            p.postMs = a.RecordTime;
            p.compressedMs = a.CompressRecordTime;
            p.firePreMs = base::truncToInt(std::round(static_cast<double>(a.PreRecordTime) + confirmMs));
        }
        prepareSwitches(e, cm);

        if (e.analogReady && e.fourier) {
            // For example, P 200 fails because 200 % 12 is 8, while P 240 passes.
            if (e.P < 12 || e.P % 12 != 0) {
                r.log.push_back("\r\n 警告：录波启动要求每周波采样点为12的整数倍!");
                e.analogReady = false;
            }
            e.delta = e.P / 12;
            // With P 240, a NumSamp of 600 passes (600 ≥ 480 and 600 % 120 = 0); 540 fails and 360
            // fails.
            if (e.analogReady && (e.numSamp < 2LL * e.P || e.numSamp % (e.P / 2) != 0)) {
                r.log.push_back("\r\n 警告：交流量启动时每块采样数应为" + std::to_string(e.P / 2) + "的整数倍!");
                e.analogReady = false;
            }
        }
        // fourier was already cleared if the Preparer stopped, so only the P and block-size checks
        // lead here. The whole run is refused, switch and peak triggering included.
        if (!e.analogReady && e.fourier) {
            r.notice = kRefusalNotice;
            r.refused = true;
            e.refused = true;
            e.analogReady = false;
            e.switchEnabled = false;
            e.peakPresent = false;
            r.pointsPerCycle = e.P;
            return r;
        }
        // Any one source of triggering is enough to enable it.
        if (e.analogReady || e.peakPresent || e.switchEnabled) {
            r.log.push_back(kEnabledText);
            e.triggering = true;
            std::fill(e.confirmation.begin(), e.confirmation.end(), 0);
        } else {
            r.log.push_back(kDisabledText);
        }
        if (e.analogReady) {
            // Never shorter than the furthest look back of the evaluators
            // (four frames of the DC mean, one before a tracker's block).
            e.H = std::max<int32_t>(base::truncToInt(3.0 * e.P / 2.0), 4);
        } else if (e.switchEnabled) {
            e.H = 4;
        } else {
            e.H = 0;
        }
    } else {
        e.H = 0;
        e.triggering = false;
    }
    // Continuity always starts at zero, whether or not triggering is enabled.
    e.continuity = 0;

    r.historyFrames = e.H;
    r.triggeringEnabled = e.triggering;
    r.analogReady = e.analogReady;
    r.peakTroughPresent = e.peakPresent;
    r.switchEnabled = e.switchEnabled;
    // The history need is reported only when the analog part is ready; otherwise it is 0.
    r.historyNeed = e.analogReady ? e.historyNeed : 0;
    return r;
}

}  // namespace movanta::recording::detail
