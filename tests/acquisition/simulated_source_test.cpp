// The simulated source: synthetic signals worked out by hand from their
// formulas, and the replay of record files with every refusal.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "acquisition/simulated_source.h"
#include "base/bytes.h"
#include "config/config_record.h"
#include "config/settings.h"
#include "recording/record_file.h"

using namespace movanta;
using namespace movanta::acquisition;
namespace fs = std::filesystem;

namespace {

using Frames = std::vector<uint16_t>;

// Builds parameters directly, without a configuration, and packs the switch channels 16 to a word,
// so the word count is analog + ceil(switches / 16). For example, 2 analog channels and 5 switches
// give 2 + (5 + 15) div 16 = 3 words per frame. With zero code 2048 and full scale 4095, the
// sine's amplitude is 2047 × 0.05 ≈ 102 codes.
SimulationParams params(int analog, int switches, int numSamp, int pointsPerCycle) {
    SimulationParams p;
    p.numSamp = numSamp;
    p.analog = analog;
    p.switches = switches;
    p.numChn = analog + (switches + 15) / 16;
    p.zeroCode = 2048.0;
    p.fullScaleCode = 4095.0;
    p.pointsPerCycle = pointsPerCycle;
    return p;
}

/// A block with a sentinel word on either side, to catch writes outside frames 0 … F − 1.
struct Block {
    // Allocates numChn × numSamp words plus two, all set to 0xBEEF. frames() starts one word in,
    // so a fill of exactly one block leaves the first and last words untouched.
    explicit Block(const SimulationParams& p) : words(static_cast<std::size_t>(p.numChn) * p.numSamp + 2, 0xBEEF) {}
    uint16_t* frames() { return words.data() + 1; }
    // Frames are interleaved: frame f, word w sits at f × numChn + w past the leading sentinel.
    uint16_t at(const SimulationParams& p, int frame, int word) const { return words[1 + frame * p.numChn + word]; }
    bool sentinelsIntact() const { return words.front() == 0xBEEF && words.back() == 0xBEEF; }
    // Returns the block without its two sentinels, for comparing whole blocks.
    Frames content() const { return Frames(words.begin() + 1, words.end() - 1); }
    Frames words;
};

// Gives the expected sine code for analog word j at frame k of a block whose first frame has
// counter t. The phase index is taken modulo pp, which is never below 3, so pp div 3 is at least
// one frame between channels. The angle step still uses pointsPerCycle itself, and the result is
// truncated toward zero, as the cast would do.
uint16_t sine(const SimulationParams& p, int64_t t, int k, int j) {
    const int64_t pp = std::max(p.pointsPerCycle, 3);
    const double omega = 8.0 * std::atan(1.0) / p.pointsPerCycle;
    const double v = p.zeroCode + std::sin(omega * static_cast<double>((t + k + (pp / 3) * j) % pp)) *
                                      (p.fullScaleCode - p.zeroCode) * 0.1 * 0.5;
    return static_cast<uint16_t>(std::trunc(v));
}

// Gives the expected sawtooth for word i. The phase is (t + k + 2i) mod (f div 5 + 17) − f div 10,
// scaled by half the span over f div 2. With f = 300 that is mod 77, minus 30, over 150.
double rampValue(double lo, double hi, int f, int64_t t, int k, int i) {
    const double phase = static_cast<double>((t + k + 2 * i) % (f / 5 + 17) - f / 10);
    return std::trunc(lo + (hi - lo) * 0.5 * phase / (f / 2));
}

}  // namespace

// Words 0 and 1 carry the sine with a phase offset between them. The single switch word alternates
// 0x5555 and 0xAAAA every 6 frames, by the parity of (t + 2 + k) div 6.
TEST(SimulatedSignals, TwoAnalogChannelsAndOneSwitchWord) {
    const auto p = params(2, 5, 300, 200);
    SimulatedSource src;
    Block b(p);
    for (int block = 0; block < 3; ++block) {
        // The counter is read before the fill because every expected value depends on the block's
        // first frame.
        const int64_t t = src.frameCounter();
        src.nextBlock(b.frames(), p);
        for (int k = 0; k < p.numSamp; ++k) {
            ASSERT_EQ(b.at(p, k, 0), sine(p, t, k, 0)) << k;
            ASSERT_EQ(b.at(p, k, 1), sine(p, t, k, 1)) << k;
            ASSERT_EQ(b.at(p, k, 2), ((t + 2 + k) / 6) % 2 ? 0xAAAA : 0x5555) << k;
        }
        // Each synthetic block advances the counter by exactly numSamp, so the signals run on
        // across blocks.
        EXPECT_EQ(src.frameCounter(), t + p.numSamp);
        EXPECT_TRUE(b.sentinelsIntact());
    }
    // Hand-checked values at t = 0: the second phase starts 66 frames on.
    SimulatedSource fresh;
    // A new source starts its counter at 0, which the hand-worked values below assume.
    fresh.nextBlock(b.frames(), p);
    EXPECT_EQ(b.at(p, 0, 0), 2048);
    EXPECT_EQ(b.at(p, 50, 0), 2150);  // a quarter cycle: 2048 + 2047 × 0.05 = 2150.35
    EXPECT_EQ(b.at(p, 0, 2), 0x5555);
    EXPECT_EQ(b.at(p, 4, 2), 0xAAAA);  // (0 + 2 + 4) div 6 = 1
}

TEST(SimulatedSignals, SineRepeatsEveryCycle) {
    // Three analog words and no switch word. With 20 points per cycle, pp div 3 = 6.
    const auto p = params(3, 0, 100, 20);
    SimulatedSource src;
    Block b(p);
    src.nextBlock(b.frames(), p);
    for (int k = 0; k + 20 < p.numSamp; ++k)
        for (int j = 0; j < 3; ++j) ASSERT_EQ(b.at(p, k, j), b.at(p, k + 20, j)) << k << "," << j;
    // The three phases are p div 3 = 6 frames apart.
    for (int k = 0; k + 6 < p.numSamp; ++k) ASSERT_EQ(b.at(p, k, 1), b.at(p, k + 6, 0)) << k;
}

TEST(SimulatedSignals, TwoPointsPerCycleShiftOneFrame) {
    // A cycle of 2 points is widened to pp = 3 for the phase, so pp div 3 = 1. Word j then equals
    // word 0 taken j frames later.
    const auto p = params(3, 0, 30, 2);
    SimulatedSource src;
    Block b(p);
    src.nextBlock(b.frames(), p);
    for (int k = 0; k + 2 < p.numSamp; ++k) {
        ASSERT_EQ(b.at(p, k, 1), b.at(p, k + 1, 0)) << k;
        ASSERT_EQ(b.at(p, k, 2), b.at(p, k + 2, 0)) << k;
    }
}

TEST(SimulatedSignals, SawToothOnTheOtherAnalogChannels) {
    // Six analog channels and one switch word give 7 words. Only words 3 to 5 are checked as ramps
    // here.
    const auto p = params(6, 16, 300, 200);
    SimulatedSource src;
    Block b(p);
    src.nextBlock(b.frames(), p);
    // Channel 3, frame 0: (0 + 0 + 6) mod 77 − 30 = −24 → 2048 − 2047 × 0.5 × 24 / 150 = 1884.24.
    EXPECT_EQ(b.at(p, 0, 3), 1884);
    // The counter now stands at 300, which shifts the ramp phase by 300 frames.
    src.nextBlock(b.frames(), p);  // t = 300 now
    // Expected with f = numSamp = 300 and the card's zero and full-scale codes as the ramp's ends.
    for (int i = 3; i < 6; ++i)
        for (int k = 0; k < p.numSamp; ++k) ASSERT_EQ(b.at(p, k, i), rampValue(2048, 4095, 300, 300, k, i));
}

TEST(SimulatedSignals, CountAndRawChannelsUseTheirOwnRange) {
    // In the expected ranges the zero and full-scale codes are divided by ChnPreAmp. For example,
    // 2048 / 2 = 1024 and 4095 / 2 = 2047.5, while 2048 / 0.5 = 4096 and 4095 / 0.5 = 8190.
    config::ChannelModel channels;
    channels.analog[0].ChnIDDC = static_cast<int32_t>(config::ChannelKind::Count);
    channels.analog[0].ChnPreAmp = 2.0f;
    channels.analog[4].ChnIDDC = static_cast<int32_t>(config::ChannelKind::Raw);
    channels.analog[4].ChnPreAmp = 0.5f;
    auto p = params(5, 0, 300, 200);
    p.channels = &channels;
    SimulatedSource src;
    Block b(p);
    src.nextBlock(b.frames(), p);
    for (int k = 0; k < p.numSamp; ++k) {
        ASSERT_EQ(b.at(p, k, 0), rampValue(1024, 2047.5, 300, 0, k, 0)) << k;
        ASSERT_EQ(b.at(p, k, 4), rampValue(4096, 8190, 300, 0, k, 4)) << k;
        ASSERT_EQ(b.at(p, k, 1), sine(p, 0, k, 1)) << k;  // DC channels keep their signal
        ASSERT_EQ(b.at(p, k, 3), rampValue(2048, 4095, 300, 0, k, 3)) << k;
    }
}

TEST(SimulatedSignals, OddSettingsSaturateInsteadOfWrapping) {
    config::ChannelModel channels;
    channels.analog[3].ChnIDDC = static_cast<int32_t>(config::ChannelKind::Count);
    channels.analog[3].ChnPreAmp = 0.01f;  // the range lies far above the largest code
    channels.analog[4].ChnIDDC = static_cast<int32_t>(config::ChannelKind::Raw);
    channels.analog[4].ChnPreAmp = 0.0f;
    // Codes beyond 16 bits: the sine's peak of 65000 + 0.05 × 135000 = 71750 and the Count range
    // starting at 6.5 million must both stop at 65535. Neither may wrap to a small value.
    auto p = params(5, 0, 300, 200);
    p.channels = &channels;
    p.zeroCode = 65000;
    p.fullScaleCode = 200000;
    SimulatedSource src;
    Block b(p);
    src.nextBlock(b.frames(), p);
    for (int k = 0; k < p.numSamp; ++k) {
        EXPECT_GE(b.at(p, k, 0), 58000) << k;  // sine around 65000 ± 6750, cut at the top
        EXPECT_EQ(b.at(p, k, 3), 65535) << k;
    }
}

TEST(SimulatedSignals, RandomSpikes) {
    // Two sources with the same parameters differ only in whether random is on for their call.
    // Every word where they disagree is therefore a spike.
    auto p = params(4, 16, 300, 200);
    SimulatedSource quiet, noisy;
    Block q(p), n(p);
    for (int block = 0; block < 5; ++block) {
        quiet.nextBlock(q.frames(), p);
        EXPECT_EQ(quiet.spikePosition(), 0) << "no spikes, no movement";
        // p is shared between the two sources, so random is switched on only around the noisy
        // source's call.
        p.random = true;
        noisy.nextBlock(n.frames(), p);
        p.random = false;
        const int64_t s = noisy.spikePosition();
        EXPECT_GE(s, 0);
        // The spike position counts analog words only: 4 channels × 300 frames.
        EXPECT_LT(s, 4 * 300);
        int spikes = 0;
        for (int k = 0; k < p.numSamp; ++k) {
            for (int c = 0; c < p.numChn; ++c) {
                if (q.at(p, k, c) == n.at(p, k, c)) continue;
                ASSERT_LT(c, 4) << "spikes fall on analog words only";
                // A spike lies between the zero code and the zero code plus 0.8 of the span, 2048
                // to 3685.6.
                EXPECT_GE(n.at(p, k, c), 2048);
                EXPECT_LE(n.at(p, k, c), 2048 + 0.8 * 2047);
                ++spikes;
            }
        }
        EXPECT_GT(spikes, 0);
        // step = max(5 × 200, 150) = 1000: about 2.4 spikes per 1200 words on average.
        EXPECT_LT(spikes, 400);
    }
}

TEST(SimulatedSignals, FewerThanFiveFramesStayDefined) {
    // Blocks of 1 to 4 frames with one point per cycle and random on. Here f div 2 can be 0 and f
    // div 5 + 17 is 17, yet neither the source nor testFill may write outside the block.
    for (const int f : {1, 2, 3, 4}) {
        config::ChannelModel channels;
        channels.analog[3].ChnIDDC = static_cast<int32_t>(config::ChannelKind::Count);
        auto p = params(4, 16, f, 1);
        p.channels = &channels;
        p.random = true;
        SimulatedSource src;
        Block b(p);
        for (int block = 0; block < 50; ++block) src.nextBlock(b.frames(), p);
        EXPECT_TRUE(b.sentinelsIntact());
        EXPECT_EQ(src.frameCounter(), 50 * f);
        // (t + k + 2i) mod 17 − 0 over F div 2 taken as 1: ramp −… + within the clamp.
        SimulatedSource::testFill(b.frames(), p);
        EXPECT_TRUE(b.sentinelsIntact());
    }
}

TEST(SimulatedSignals, NoAnalogChannelsNoSpikes) {
    // Two switch words and no analog word: random is on but there is nowhere to put a spike. At t
    // = 0 the first switch word is 0x5555, since (0 + 2 + 0) div 6 is even.
    auto p = params(0, 32, 10, 50);
    p.random = true;
    SimulatedSource src;
    Block b(p);
    src.nextBlock(b.frames(), p);
    EXPECT_EQ(src.spikePosition(), 0);
    EXPECT_EQ(b.at(p, 0, 0), 0x5555);
}

TEST(SimulatedSignals, TestFill) {
    // testFill needs no source or counter. Every word, switch words included, is the ramp (i + 2c)
    // mod 60 − 30 times 2047 / 150 about 2048.
    const auto p = params(3, 16, 300, 200);
    Block b(p);
    SimulatedSource::testFill(b.frames(), p);
    for (int i = 0; i < p.numSamp; ++i) {
        for (int c = 0; c < p.numChn; ++c) {
            const double v = 2047.0 * static_cast<double>((i + 2 * c) % 60 - 30) / 150 + 2048;
            ASSERT_EQ(b.at(p, i, c), static_cast<uint16_t>(std::trunc(v))) << i << "," << c;
        }
    }
    EXPECT_EQ(b.at(p, 0, 1), 1665);  // 2047 × (2 − 30) / 150 + 2048 = 1665.9
    EXPECT_TRUE(b.sentinelsIntact());
}

TEST(SimulationParams, FromConfiguration) {
    // SimulationParams::from keeps a pointer to cfg.channels, so the parameters must not outlive
    // cfg.
    config::Configuration cfg;
    cfg.card.NumSamp = 400;
    cfg.card.ADBit = 16;
    cfg.card.VZero = 32768;
    cfg.card.VMax = 65535;
    cfg.card.ChnFrq = 5000;
    cfg.card.SimulateRandom = 1;
    cfg.channels.Analog_Num = 7;
    cfg.channels.SW_Num = 17;
    cfg.channels.Total_Line = 3;
    cfg.channels.ACFrq = 60;
    const auto p = SimulationParams::from(cfg);
    EXPECT_EQ(p.numSamp, 400);
    // 7 analog words + (17 + 15) div 16 = 2 switch words = 9.
    EXPECT_EQ(p.numChn, 9);
    EXPECT_EQ(p.analog, 7);
    EXPECT_EQ(p.switches, 17);
    EXPECT_EQ(p.totalLine, 3);
    EXPECT_EQ(p.adBit, 16);
    EXPECT_EQ(p.zeroCode, 32768);
    EXPECT_EQ(p.fullScaleCode, 65535);
    // 5000 Hz over 60 Hz is 83.3 points per cycle, kept as 83.
    EXPECT_EQ(p.pointsPerCycle, 83);
    EXPECT_TRUE(p.random);
    EXPECT_EQ(p.channels, &cfg.channels);
}

// ---------------------------------------------------------------- replay

namespace {

// These are the error texts prepare leaves in error(), compared verbatim below.
const std::string kMissing = "虚拟AD板所需波形文件不存在!";
const std::string kSize = "虚拟AD板所需波形文件大小不对!";
const std::string kFormat = "虚拟AD板所需波形文件格式不对!";

class Replay : public ::testing::Test {
protected:
    // Two random_device draws name the temporary directory, so runs in parallel do not share
    // files.
    void SetUp() override {
        std::random_device rd;
        m_dir = fs::temp_directory_path() / ("movanta-acq-" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(m_dir);
        m_cfg.setDefaults(config::CardCapacity{}, config::Instance{});
        // 3 analog channels and 20 switches make 3 + 2 = 5 words per frame. With 50 frames that is
        // 250 words, or 500 bytes, per block.
        m_cfg.channels.Analog_Num = 3;
        m_cfg.channels.SW_Num = 20;
        // The card's channel count is set to match the channel model, so the header written below
        // agrees with m_p.
        m_cfg.card.NumChn = static_cast<int16_t>(m_cfg.channels.numChn());
        m_cfg.card.NumSamp = 50;
        m_p = SimulationParams::from(m_cfg);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

    /// A record of `blocks` blocks of random codes; the blocks are kept in m_data.
    std::string writeRecord(int blocks, const std::string& text = "录波") {
        // The header fields are taken from m_p, so that prepare's comparison of header against
        // parameters passes.
        recording::RecordHeader h;
        h.FrameWords = static_cast<int16_t>(m_p.numChn);
        h.Total_Line = m_cfg.channels.Total_Line;
        h.Analog_Num = m_p.analog;
        h.SW_Num = m_p.switches;
        h.NumSamp = m_p.numSamp;
        h.SampleRate = 10000.0f;
        h.ADBit = m_cfg.card.ADBit;
        h.TotalBlocks = blocks;
        h.DataBytes = static_cast<int32_t>(h.expectedDataBytes());
        m_data.assign(static_cast<std::size_t>(h.DataBytes) / 2, 0);
        // A fixed seed makes the random codes the same on every call. m_data keeps them for
        // comparing replayed blocks.
        std::mt19937 rng(7);
        for (auto& w : m_data) w = static_cast<uint16_t>(rng());
        std::vector<uint8_t> bytes(static_cast<std::size_t>(h.DataBytes));
        for (std::size_t i = 0; i < m_data.size(); ++i) base::putU16le(&bytes[2 * i], m_data[i]);
        const auto rec = config::packConfigRecord(m_cfg, 0);
        // The name is fixed, so each call overwrites the previous record.
        const std::string path = (m_dir / "F20240102030405.DAT").string();
        EXPECT_TRUE(recording::writeRecordFile(path, h, bytes, {}, rec, text));
        return path;
    }

    std::vector<uint8_t> readAll(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::string writeBytes(const std::vector<uint8_t>& bytes, const char* name) {
        const std::string path = (m_dir / name).string();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    fs::path m_dir;
    config::Configuration m_cfg;
    SimulationParams m_p;
    Frames m_data;
};

}  // namespace

TEST_F(Replay, TenBlocksComeBackBlockByBlock) {
    // Ten blocks must come back in file order, one per nextBlock.
    const std::string path = writeRecord(10);
    SimulatedSource src;
    ASSERT_TRUE(src.prepare(1, path, m_p)) << src.error();
    EXPECT_TRUE(src.replaying());
    const std::size_t words = static_cast<std::size_t>(m_p.numChn) * m_p.numSamp;
    Block b(m_p);
    for (int block = 0; block < 10; ++block) {
        EXPECT_FALSE(src.replayFinished()) << block;
        src.nextBlock(b.frames(), m_p);
        ASSERT_EQ(b.content(), Frames(m_data.begin() + block * words, m_data.begin() + (block + 1) * words))
            << "block " << block;
        EXPECT_TRUE(b.sentinelsIntact());
    }
    EXPECT_TRUE(src.replayFinished());
    // Replaying leaves the synthetic frame counter at 0.
    EXPECT_EQ(src.frameCounter(), 0) << "replayed blocks are not synthesised";
    // Asked once more (the run should have stopped), it gives 0 V and reads nothing.
    src.nextBlock(b.frames(), m_p);
    // Past the last block, the fill is the zero code 2048 in every word.
    EXPECT_EQ(b.content(), Frames(words, 2048));
    src.closeReplay();
    // closeReplay clears both the replaying and the finished flags.
    EXPECT_FALSE(src.replaying());
    EXPECT_FALSE(src.replayFinished());
}

TEST_F(Replay, FileEndingAfterTheConfigurationRecordIsAccepted) {
    auto bytes = readAll(writeRecord(2, ""));
    // The file must be longer than a 92-byte header, a 39784-byte configuration record and a
    // 4-byte text length. The two blocks of data make it so.
    ASSERT_GT(bytes.size(), 92u + 39784u + 4u);
    bytes.resize(bytes.size() - 4);  // drop the zero text length
    SimulatedSource src;
    EXPECT_TRUE(src.prepare(1, writeBytes(bytes, "notext.DAT"), m_p)) << src.error();
}

TEST_F(Replay, PreparingAgainStartsOver) {
    const std::string path = writeRecord(3);
    SimulatedSource src;
    ASSERT_TRUE(src.prepare(1, path, m_p));
    Block b(m_p);
    src.nextBlock(b.frames(), m_p);
    src.nextBlock(b.frames(), m_p);
    // A second prepare on the same file rewinds, so the next block is block 0 again.
    ASSERT_TRUE(src.prepare(1, path, m_p));
    src.nextBlock(b.frames(), m_p);
    EXPECT_EQ(b.content(), Frames(m_data.begin(), m_data.begin() + m_p.numChn * m_p.numSamp));
    // Synthetic runs need no file, and a synthetic prepare closes a replay.
    EXPECT_TRUE(src.prepare(0, "", m_p));
    EXPECT_FALSE(src.replaying());
}

TEST_F(Replay, ShortReadFillsTheZeroCodeAndFinishes) {
    const std::string path = writeRecord(4);
    SimulatedSource src;
    ASSERT_TRUE(src.prepare(1, path, m_p));
    // The file loses its tail while it is being replayed.
    const std::size_t blockBytes = static_cast<std::size_t>(m_p.numChn) * m_p.numSamp * 2;
    // The file is cut after the header, one full block and 10 bytes of the next block, while the
    // replay is already prepared.
    fs::resize_file(path, 92 + blockBytes + 10);
    Block b(m_p);
    src.nextBlock(b.frames(), m_p);
    EXPECT_FALSE(src.replayFinished());
    src.nextBlock(b.frames(), m_p);
    // The second block gets only its first 10 bytes, 5 words, and the replay is marked finished.
    EXPECT_TRUE(src.replayFinished());
    const Frames got = b.content();
    // blockBytes / 2 words in is the first word of block 1 in m_data.
    EXPECT_EQ(got[0], m_data[blockBytes / 2]);
    EXPECT_EQ(got[4], m_data[blockBytes / 2 + 4]);
    EXPECT_TRUE(std::all_of(got.begin() + 5, got.end(), [](uint16_t w) { return w == 2048; }));
    EXPECT_TRUE(b.sentinelsIntact());
}

TEST_F(Replay, MissingFile) {
    SimulatedSource src;
    EXPECT_FALSE(src.prepare(1, (m_dir / "none.DAT").string(), m_p));
    EXPECT_EQ(src.error(), kMissing);
    EXPECT_FALSE(src.replaying());
}

TEST_F(Replay, WrongSizes) {
    const auto good = readAll(writeRecord(2));
    struct Case {
        const char* name;
        std::size_t keep;  // bytes kept (or, when larger, grown to)
    };
    // Each case makes a file that is too short or too long by some amount. All of them must be
    // refused with the size text.
    const Case cases[] = {
        {"empty", 0},
        {"91 header bytes", 91},
        {"header only", 92},
        {"one sample byte missing", good.size() - 1 - 4 - 6},  // text "录波" is 4 GBK bytes
        {"one byte of text missing", good.size() - 1},
        {"one byte too many", good.size() + 1},
        {"half a length field", good.size() - 4 - 4 + 2},
    };
    for (const auto& c : cases) {
        auto bytes = good;
        // resize pads with zero bytes when keep exceeds the file's length.
        bytes.resize(c.keep, 0);
        SimulatedSource src;
        EXPECT_FALSE(src.prepare(1, writeBytes(bytes, "cut.DAT"), m_p)) << c.name;
        EXPECT_EQ(src.error(), kSize) << c.name;
        EXPECT_FALSE(src.replaying()) << c.name;
    }
}

TEST_F(Replay, HeaderMismatchIsAFormatError) {
    const auto good = readAll(writeRecord(2));
    struct Patch {
        const char* name;
        std::size_t offset;
        int size;
        int32_t value;
    };
    const Patch patches[] = {
        {"header size", 0, 4, 84},
        {"magic M", 8, 1, 'N'},
        {"magic V", 9, 1, 'W'},
        {"frame words", 10, 2, 6},
        {"line count", 12, 4, 2},
        {"analog channels", 16, 4, 4},
        {"switch channels", 20, 4, 21},
        {"frames per block", 24, 4, 51},
        {"A/D bits", 32, 4, 16},
        {"total blocks beyond the sample data", 52, 4, 3},
    };
    for (const auto& c : patches) {
        auto bytes = good;
        // The patch size selects a one-byte write or a little-endian 16- or 32-bit write.
        if (c.size == 1) bytes[c.offset] = static_cast<uint8_t>(c.value);
        if (c.size == 2) base::putU16le(&bytes[c.offset], static_cast<uint16_t>(c.value));
        if (c.size == 4) base::putU32le(&bytes[c.offset], static_cast<uint32_t>(c.value));
        SimulatedSource src;
        EXPECT_FALSE(src.prepare(1, writeBytes(bytes, "patched.DAT"), m_p)) << c.name;
        EXPECT_EQ(src.error(), kFormat) << c.name;
        EXPECT_FALSE(src.replaying()) << c.name;
    }
    // Format is checked before size: a wrong header on a short file is a format error.
    auto bytes = good;
    // Byte 8 is the first magic byte. Cutting the file to 200 bytes also makes it the wrong size.
    bytes[8] = 'X';
    bytes.resize(200);
    SimulatedSource src;
    EXPECT_FALSE(src.prepare(1, writeBytes(bytes, "both.DAT"), m_p));
    EXPECT_EQ(src.error(), kFormat);
}
