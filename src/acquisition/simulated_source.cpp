#include "acquisition/simulated_source.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <sys/stat.h>

#include "base/bytes.h"
#include "recording/record_file.h"

namespace movanta::acquisition {

namespace {

const char* const kFileMissing = "虚拟AD板所需波形文件不存在!";
const char* const kFileSize = "虚拟AD板所需波形文件大小不对!";
const char* const kFileFormat = "虚拟AD板所需波形文件格式不对!";

/// Truncates toward zero and keeps the result a code: odd settings (a zero
/// code near the end of the range, a tiny magnification) saturate instead of
/// wrapping round into a different code.
inline uint16_t toCode(double v) {
    if (!(v > 0.0)) return 0;  // negative, zero or not a number
    if (v >= 65535.0) return 65535;
    return static_cast<uint16_t>(v);  // truncation toward zero
}

/// The ramp of the saw-tooth signals. F div 2 is taken as at least 1 (here and
/// in the test fill, which also takes F div 5 as at least 1), so that blocks of
/// fewer than 5 frames still give a defined, bounded signal.
struct Ramp {
    int64_t period;  // F div 5 + 17
    int64_t offset;  // F div 10
    double half;     // F div 2
};

/// Next value of a fixed-seed linear congruential generator, 0 … 32767.
inline int nextRandom(uint32_t& state) {
    state = state * 1103515245u + 12345u;
    return static_cast<int>((state >> 16) & 0x7FFF);
}

}  // namespace

SimulationParams SimulationParams::from(const config::Configuration& cfg) {
    SimulationParams p;
    p.numSamp = cfg.card.NumSamp;
    p.numChn = cfg.channels.numChn();
    p.analog = cfg.channels.Analog_Num;
    p.switches = cfg.channels.SW_Num;
    p.totalLine = cfg.channels.Total_Line;
    p.adBit = cfg.card.ADBit;
    p.zeroCode = cfg.card.VZero;
    p.fullScaleCode = cfg.card.VMax;
    p.pointsPerCycle = config::pointsPerCycle(cfg.card.ChnFrq, cfg.channels.ACFrq);
    p.random = cfg.card.SimulateRandom != 0;
    p.channels = &cfg.channels;
    return p;
}

SimulatedSource::~SimulatedSource() { closeReplay(); }

void SimulatedSource::closeReplay() {
    if (m_file) std::fclose(m_file);
    m_file = nullptr;
}

bool SimulatedSource::prepare(int simulateType, const std::string& file, const SimulationParams& p) {
    m_error.clear();
    closeReplay();
    m_blocksReplayed = 0;
    m_fileBlocks = 0;
    if (simulateType == 0) return true;

    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (f == nullptr) {
        m_error = kFileMissing;
        return false;
    }
    // Blocks are read whole, straight into the block buffer: a stdio buffer
    // would only add a copy (and could hold bytes the file no longer has).
    std::setvbuf(f, nullptr, _IONBF, 0);
    auto fail = [&](const char* notice) {
        std::fclose(f);
        m_error = notice;
        return false;
    };

    struct stat st {};
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) return fail(kFileMissing);
    const int64_t fileSize = st.st_size;

    uint8_t raw[recording::kRecordHeaderSize];
    if (std::fread(raw, 1, sizeof raw, f) != sizeof raw) return fail(kFileSize);
    auto h = recording::unpackRecordHeader(raw);
    if (!h) return fail(kFileSize);
    // A continuous file keeps its configuration record in front of the data.
    h->layout = recording::recordLayout(recording::FileSource(file), *h);

    if (h->Magic[0] != 'M' || h->Magic[1] != 'V' || h->ADBit != p.adBit || h->FrameWords != p.numChn ||
        h->Total_Line != p.totalLine || h->Analog_Num != p.analog || h->SW_Num != p.switches ||
        h->NumSamp != p.numSamp)
        return fail(kFileFormat);
    if (h->HeaderSize != static_cast<int32_t>(recording::kRecordHeaderSize)) return fail(kFileFormat);
    // The blocks replayed are read from the sample data only: a total block
    // count that the sample data do not hold would replay the configuration
    // record as waveforms.
    if (h->TotalBlocks < 0 || h->DataBytes < 0 || h->expectedDataBytes() != h->DataBytes)
        return fail(kFileFormat);

    const int64_t textAt = static_cast<int64_t>(h->textOffset());
    int64_t tail = 0;
    if (textAt + 4 <= fileSize) {
        uint8_t len[4];
        if (fseeko(f, static_cast<off_t>(textAt), SEEK_SET) != 0 || std::fread(len, 1, 4, f) != 4)
            return fail(kFileSize);
        tail = 4 + static_cast<int64_t>(static_cast<int32_t>(base::getU32le(len)));
    }
    if (fileSize != textAt + tail) return fail(kFileSize);

    if (fseeko(f, static_cast<off_t>(h->dataOffset()), SEEK_SET) != 0) return fail(kFileSize);
    m_file = f;
    m_fileBlocks = h->TotalBlocks;
    m_blocksReplayed = 0;
    return true;
}

void SimulatedSource::testFill(uint16_t* frames, const SimulationParams& p) {
    if (frames == nullptr || p.numSamp <= 0 || p.numChn <= 0) return;
    const int f = p.numSamp;
    const int64_t period = std::max(f / 5, 1);
    const int64_t offset = f / 10;
    const double half = std::max(f / 2, 1);
    const double span = p.fullScaleCode - p.zeroCode;
    for (int i = 0; i < f; ++i) {
        uint16_t* frame = frames + static_cast<std::size_t>(i) * static_cast<std::size_t>(p.numChn);
        for (int c = 0; c < p.numChn; ++c) {
            const int64_t phase = (i + 2 * static_cast<int64_t>(c)) % period - offset;
            frame[c] = toCode(span * static_cast<double>(phase) / half + p.zeroCode);
        }
    }
}

void SimulatedSource::nextBlock(uint16_t* frames, const SimulationParams& p) {
    if (frames == nullptr || p.numSamp <= 0 || p.numChn <= 0) return;
    if (!m_file) {
        synthesise(frames, p);
        return;
    }
    const std::size_t words = static_cast<std::size_t>(p.numChn) * static_cast<std::size_t>(p.numSamp);
    std::size_t got = 0;
    if (m_blocksReplayed < m_fileBlocks) {
        got = std::fread(frames, sizeof(uint16_t), words, m_file);
        if constexpr (std::endian::native == std::endian::big) {
            for (std::size_t i = 0; i < got; ++i) frames[i] = static_cast<uint16_t>((frames[i] >> 8) | (frames[i] << 8));
        }
        ++m_blocksReplayed;
    }
    if (got < words) {
        // The file ended early (or every block has been delivered): the rest
        // reads as 0 V and the replay counts as finished, so the run stops.
        std::fill(frames + got, frames + words, toCode(std::trunc(p.zeroCode)));
        m_blocksReplayed = std::max(m_blocksReplayed, m_fileBlocks);
    }
}

void SimulatedSource::synthesise(uint16_t* frames, const SimulationParams& p) {
    const int f = p.numSamp;
    const int w = p.numChn;
    const int a = std::clamp(p.analog, 0, w);
    const double z = p.zeroCode;
    const double s = p.fullScaleCode;
    const int bigP = std::max(p.pointsPerCycle, 1);
    const int64_t pp = std::max(bigP, 3);
    const int64_t phaseStep = pp / 3;
    const double omega = 8.0 * std::atan(1.0) / bigP;
    const Ramp ramp{f / 5 + 17, f / 10, static_cast<double>(std::max(f / 2, 1))};
    const int64_t t = m_t;
    auto at = [&](int k, int c) -> uint16_t& {
        return frames[static_cast<std::size_t>(k) * static_cast<std::size_t>(w) + static_cast<std::size_t>(c)];
    };
    auto rampPhase = [&](int k, int i) {
        return static_cast<double>((t + k + 2 * static_cast<int64_t>(i)) % ramp.period - ramp.offset);
    };

    // 1. Three sine phases, p div 3 frames apart, ±5 % of the span.
    for (int j = 0; j < std::min(3, w); ++j) {
        for (int k = 0; k < f; ++k) {
            const double x = static_cast<double>((t + k + phaseStep * j) % pp);
            at(k, j) = toCode(z + std::sin(omega * x) * (s - z) * 0.1 * 0.5);
        }
    }
    // 2. Saw-tooth on the other analog channels.
    for (int i = std::min(3, w); i < a; ++i) {
        for (int k = 0; k < f; ++k) at(k, i) = toCode(z + (s - z) * 0.5 * rampPhase(k, i) / ramp.half);
    }
    // 3. Switch words alternating every 6 frames.
    for (int c = a; c < w; ++c) {
        for (int k = 0; k < f; ++k) at(k, c) = ((t + c + k) / 6) % 2 != 0 ? 0xAAAA : 0x5555;
    }
    // 4. Random spikes on the analog channels.
    const int64_t analogWords = static_cast<int64_t>(a) * f;
    if (p.random && analogWords > 0) {
        const double step = static_cast<double>(std::max<int64_t>(5 * pp, f / 2));
        int64_t pos = m_spike;
        while (pos < analogWords) {
            const int r1 = nextRandom(m_random);
            const int r2 = nextRandom(m_random);
            at(static_cast<int>(pos % f), static_cast<int>(pos / f)) = toCode(z + r1 * (s - z) * 0.8 / 32767);
            pos = static_cast<int64_t>(std::trunc(static_cast<double>(pos) + r2 * step / 32767));
        }
        m_spike = pos % analogWords;
    }
    // 5. Count and raw channels: the saw-tooth within their own range.
    if (p.channels != nullptr) {
        const int n = std::min<int>(a, static_cast<int>(p.channels->analog.size()));
        for (int i = 0; i < n; ++i) {
            const auto& ch = p.channels->analog[static_cast<std::size_t>(i)];
            const auto kind = static_cast<config::ChannelKind>(ch.ChnIDDC);
            if (kind != config::ChannelKind::Count && kind != config::ChannelKind::Raw) continue;
            const double lo = z / ch.ChnPreAmp;
            const double hi = s / ch.ChnPreAmp;
            for (int k = 0; k < f; ++k) at(k, i) = toCode(lo + (hi - lo) * 0.5 * rampPhase(k, i) / ramp.half);
        }
    }
    // 6.
    m_t = t + f;
}

}  // namespace movanta::acquisition
