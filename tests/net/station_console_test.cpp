/*
 * Tests the station-to-console link end to end. A default configuration record fixes the block
 * shape, and StationBlockEncoder turns synthetic blocks into raw, packed or predicted-and-packed
 * messages. These are joined with configuration, idle and stopped messages into one stream. The
 * stream is fed to a ConsoleReader whole, one byte at a time or in seeded random chunks, and the
 * events its sink receives are copied into Seen records and compared with an expected list.
 * Further cases cover malformed pieces after a configuration, streams cut short, configurations
 * that halt the reader until reset(), a sink that calls stopped() in the middle of a piece, and
 * random noise.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "config/config_record.h"
#include "config/settings.h"
#include "net/console_reader.h"
#include "net/lzss.h"
#include "net/station_link.h"

namespace movanta::net {
namespace {

using Bytes = std::vector<uint8_t>;

// Every test derives its shape from this one record, so the blocks it builds have the size the
// reader computes when it parses the same record from a configuration message.
config::ConfigRecord defaultRecord() {
    config::Configuration cfg;
    cfg.setDefaults(config::CardCapacity{}, config::Instance{});
    return config::packConfigRecord(cfg, 1);
}

// Puts the record summary's channel, sample and analog counts into the shape that sets block size
// and word layout for makeBlock, the encoder and predictiveDecode.
BlockShape shapeOf(const config::ConfigRecord& rec) {
    const auto sum = config::summarizeConfigRecord(rec);
    return BlockShape{sum.numChn, sum.numSamp, sum.analogNum};
}

// Holds owned copies of an event's text and data so they can be compared after the feed call
// returns; the defaulted == compares all four fields, so a wrong sequence or a stray text also
// fails the match.
struct Seen {
    ConsoleEventKind kind;
    std::string text;
    Bytes data;
    uint16_t sequence;
    bool operator==(const Seen&) const = default;
};

// events is declared before reader, so it exists when the sink first runs; the sink captures this,
// so a copied or moved Collector would leave its reader appending to the original's events.
struct Collector {
    std::vector<Seen> events;
    ConsoleReader reader{[this](const ConsoleEvent& e) {
        events.push_back(Seen{e.kind, std::string(e.text), Bytes(e.data.begin(), e.data.end()), e.sequence});
    }};
};

// Whole makes one feed call, Bytewise one call per byte, and Random uses chunks of 1 to 20000
// bytes drawn from a seeded mt19937, so a failing split can be replayed.
enum class Split { Whole, Bytewise, Random };

// Only the result of the last feed call is returned, so an outcome reached earlier counts only if
// the reader keeps reporting it; a non-Whole split of an empty stream returns a default Result.
ConsoleReader::Result feedSplit(ConsoleReader& reader, const Bytes& stream, Split split, unsigned seed = 1) {
    ConsoleReader::Result last;
    if (split == Split::Whole) return reader.feed(stream);
    std::mt19937 rng(seed);
    std::size_t pos = 0;
    while (pos < stream.size()) {
        std::size_t n = 1;
        if (split == Split::Random) n = std::uniform_int_distribution<std::size_t>(1, 20000)(rng);
        // Clamps the last chunk: with 30000 bytes and draws of 20000 and then 15000, the second
        // chunk is cut to 10000.
        n = std::min(n, stream.size() - pos);
        last = reader.feed(std::span<const uint8_t>(stream).subspan(pos, n));
        pos += n;
    }
    return last;
}

void append(Bytes& to, std::span<const uint8_t> what) {
    to.insert(to.end(), what.begin(), what.end());
}

// Fails the test without aborting if the writer does not fill exactly kConfigurationMessageSize
// bytes; a buffer one byte shorter makes it return 0, as checked below.
Bytes configurationMessage(const config::ConfigRecord& rec) {
    Bytes out(kConfigurationMessageSize);
    EXPECT_EQ(writeConfigurationMessage(rec, out), kConfigurationMessageSize);
    return out;
}

// Blocks of various kinds: smooth analog with steady switches, all-equal,
// noise, and analog ramps that wrap around 16 bits.
Bytes makeBlock(const BlockShape& shape, int pattern, uint16_t sequence, unsigned seed) {
    // Layout: a little-endian 16-bit sequence in bytes 0 and 1, then frames × words little-endian
    // 16-bit words, frame by frame; the writes below need shape.bytes() to reach 2 + 2 × frames ×
    // words.
    Bytes b(shape.bytes());
    b[0] = static_cast<uint8_t>(sequence);
    b[1] = static_cast<uint8_t>(sequence >> 8);
    std::mt19937 rng(seed);
    for (int s = 0; s < shape.frames; ++s) {
        for (int k = 0; k < shape.words; ++k) {
            uint16_t v = 0;
            switch (pattern) {
                // Pattern 0 keeps analog words near 2048, e.g. frame 3, word 1 gives 2048 + 6 % 50
                // = 2054, while every switch word stays 0x00F0.
                case 0: v = k < shape.analog ? static_cast<uint16_t>(2048 + (s * (k + 1)) % 50) : 0x00F0; break;
                case 1: v = 0x0800; break;
                // The noise depends only on the seed, so the same seed rebuilds the same block.
                case 2: v = static_cast<uint16_t>(rng()); break;
                // Pattern 3 wraps: word 0 reads 65535 at frame 5 and 6 at frame 6, since 65500 +
                // 42 overflows the 16-bit cast.
                default: v = static_cast<uint16_t>(65500 + s * 7 + k); break;
            }
            // E.g. frame 1, word 2 lands at byte 2 + 2 × (words + 2).
            const std::size_t at = 2 + 2 * (static_cast<std::size_t>(s) * shape.words + k);
            b[at] = static_cast<uint8_t>(v);
            b[at + 1] = static_cast<uint8_t>(v >> 8);
        }
    }
    return b;
}

TEST(StationLink, MessagesAndSendDecision) {
    const auto rec = defaultRecord();
    const BlockShape shape = shapeOf(rec);
    const std::size_t s = shape.bytes();
    ASSERT_GT(s, 4u);

    const Bytes cfgMsg = configurationMessage(rec);
    // A configuration message is kind byte 3 followed by the record unchanged; the idle and
    // stopped notices start with kinds 2 and 4.
    EXPECT_EQ(cfgMsg[0], 3);
    EXPECT_TRUE(std::equal(rec.begin(), rec.end(), cfgMsg.begin() + 1));
    EXPECT_EQ(kStationIdleMessage[0], 2);
    EXPECT_EQ(kStationStoppedMessage[0], 4);
    Bytes tooSmall(kConfigurationMessageSize - 1);
    EXPECT_EQ(writeConfigurationMessage(rec, tooSmall), 0u);

    struct Case {
        const char* name;
        int pattern;
        SendOptions options;
        LinkKind kind;
        std::optional<int> ratioIfRaw;  // the ratio when the block goes out raw
    };
    // With the first option off, the block goes raw and no ratio is reported. With it on, the
    // second option adds predictive coding before packing, and noise falls back to raw with a
    // ratio of 0.
    const Case cases[] = {
        {"off smooth", 0, {false, true}, LinkKind::RawBlock, std::nullopt},
        {"off noise", 2, {false, false}, LinkKind::RawBlock, std::nullopt},
        {"packed smooth", 0, {true, false}, LinkKind::PackedBlock, {}},
        {"packed flat", 1, {true, false}, LinkKind::PackedBlock, {}},
        {"predicted smooth", 0, {true, true}, LinkKind::PredictedPackedBlock, {}},
        {"predicted wrap", 3, {true, true}, LinkKind::PredictedPackedBlock, {}},
        {"packed noise", 2, {true, false}, LinkKind::RawBlock, 0},
        {"predicted noise", 2, {true, true}, LinkKind::RawBlock, 0},
    };
    StationBlockEncoder encoder;
    Bytes out(blockMessageCapacity(s));
    Bytes coded(s);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes block = makeBlock(shape, c.pattern, 0x1234, 7);
        // Each case finishes its checks on msg before the next encode call, which writes into the
        // same out and coded buffers.
        const auto msg = encoder.encode(shape, block, c.options, out, coded);
        ASSERT_TRUE(msg.has_value());
        EXPECT_EQ(msg->kind, c.kind);
        ASSERT_FALSE(msg->bytes.empty());
        EXPECT_EQ(msg->bytes[0], static_cast<uint8_t>(c.kind));
        if (c.kind == LinkKind::RawBlock) {
            ASSERT_EQ(msg->bytes.size(), 1 + s);
            EXPECT_TRUE(std::equal(block.begin(), block.end(), msg->bytes.begin() + 1));
            EXPECT_EQ(msg->ratioPercent, c.ratioIfRaw);
            continue;
        }
        // A packed message is the kind byte, a 4-byte little-endian stream length and the LZSS
        // stream. The ratio is the integer percentage saved, e.g. s = 1000 and len = 640 give 36.
        const auto len = static_cast<std::size_t>(msg->bytes[1] | msg->bytes[2] << 8 | msg->bytes[3] << 16 |
                                                  msg->bytes[4] << 24);
        ASSERT_EQ(msg->bytes.size(), 5 + len);
        ASSERT_LT(len, s);
        EXPECT_EQ(msg->ratioPercent, static_cast<int>((s - len) * 100 / s));
        // The stream unpacks to the block (or its predictive coding).
        Bytes unpacked(s + 1), decoded(s);
        const auto n = lzssUnpack(msg->bytes.subspan(5), unpacked);
        ASSERT_EQ(n, s);
        unpacked.resize(s);
        if (c.kind == LinkKind::PredictedPackedBlock) {
            // In predicted messages the LZSS payload is the predictive coding of the block, so it
            // must decode back to the original bytes.
            ASSERT_TRUE(predictiveDecode(shape, unpacked, decoded));
            EXPECT_EQ(decoded, block);
        } else {
            EXPECT_EQ(unpacked, block);
        }
    }

    // Wrong sizes are refused rather than overrun.
    const Bytes block = makeBlock(shape, 0, 1, 1);
    // Each call below is short by one byte in one place: the message buffer, the coding scratch
    // when prediction is on, or the block itself measured against the shape.
    Bytes shortOut(blockMessageCapacity(s) - 1), shortCoded(s - 1);
    EXPECT_FALSE(encoder.encode(shape, block, {}, shortOut, coded).has_value());
    EXPECT_FALSE(encoder.encode(shape, block, {true, true}, out, shortCoded).has_value());
    EXPECT_FALSE(encoder.encode(shape, Bytes(block.begin(), block.end() - 1), {}, out, coded).has_value());
}

TEST(StationConsole, StreamsArriveBitForBitWhateverTheSplit) {
    const auto rec = defaultRecord();
    const BlockShape shape = shapeOf(rec);
    const std::size_t s = shape.bytes();

    struct Case {
        const char* name;
        SendOptions options;
        LinkKind expected;  // kind of the smooth blocks
    };
    const Case cases[] = {
        {"raw", {false, true}, LinkKind::RawBlock},
        {"packed", {true, false}, LinkKind::PackedBlock},
        {"predicted packed", {true, true}, LinkKind::PredictedPackedBlock},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The station's whole output to one console: connect, idle, run
        // start with a fresh record, blocks, stop.
        Bytes stream = configurationMessage(rec);
        append(stream, kStationIdleMessage);
        append(stream, configurationMessage(rec));
        StationBlockEncoder encoder;
        Bytes out(blockMessageCapacity(s)), coded(s);
        std::vector<Bytes> blocks;
        for (int i = 0; i < 8; ++i) {
            const int pattern = i % 4;
            // Sequences run 65533, 65534, 65535, 0, 1, …, 4, checking that the reader reports the
            // wrapped values from the block header unchanged.
            const uint16_t seq = static_cast<uint16_t>(65533 + i);  // wraps to 0
            blocks.push_back(makeBlock(shape, pattern, seq, 100 + i));
            const auto msg = encoder.encode(shape, blocks.back(), c.options, out, coded);
            ASSERT_TRUE(msg.has_value());
            // Only smooth blocks have a fixed kind; noise may fall back to raw.
            if (pattern == 0) {
                EXPECT_EQ(msg->kind, c.expected);
            }
            append(stream, msg->bytes);
        }
        append(stream, kStationStoppedMessage);

        std::vector<Seen> expected;
        // Each configuration message yields two events: StationStarted with its fixed text, then
        // Configuration carrying the record bytes.
        expected.push_back({ConsoleEventKind::StationStarted, "采集站开始采样!", {}, 0});
        expected.push_back({ConsoleEventKind::Configuration, "", Bytes(rec.begin(), rec.end()), 0});
        expected.push_back({ConsoleEventKind::StationIdle, "采集站还未开始采样!", {}, 0});
        expected.push_back({ConsoleEventKind::StationStarted, "采集站开始采样!", {}, 0});
        expected.push_back({ConsoleEventKind::Configuration, "", Bytes(rec.begin(), rec.end()), 0});
        for (const Bytes& b : blocks)
            expected.push_back({ConsoleEventKind::Block, "", b, static_cast<uint16_t>(b[0] | b[1] << 8)});
        expected.push_back({ConsoleEventKind::StationStopped, "采集站停止采样!", {}, 0});

        for (Split split : {Split::Whole, Split::Bytewise, Split::Random}) {
            for (unsigned seed : {1u, 2u, 3u}) {
                // Only the random split varies its seed; the trace value is split × 10 + seed,
                // e.g. 23 for Random with seed 3.
                if (split != Split::Random && seed > 1) continue;
                SCOPED_TRACE(static_cast<int>(split) * 10 + static_cast<int>(seed));
                Collector col;
                const auto result = feedSplit(col.reader, stream, split, seed);
                EXPECT_EQ(result.outcome, ConsoleReader::Outcome::Continue);
                ASSERT_EQ(col.events.size(), expected.size());
                for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_TRUE(col.events[i] == expected[i]) << i;
                // The reader's block size must match the one derived here from the same record.
                EXPECT_EQ(col.reader.blockBytes(), s);
            }
        }
    }
}

// Streams that follow a good configuration; each ends with an idle notice so
// that the reader's position after the odd part shows.
TEST(StationConsole, OddInputAfterConfiguration) {
    const auto rec = defaultRecord();
    const BlockShape shape = shapeOf(rec);
    const std::size_t s = shape.bytes();
    const Bytes block = makeBlock(shape, 0, 0xBEEF, 5);
    // Kinds 0, 6 and 255 below are read as raw blocks, so the full block follows the kind byte.
    auto withKind = [&](uint8_t kind) {
        Bytes m{kind};
        append(m, block);
        return m;
    };
    // Only the kind and a 4-byte little-endian length are written, with no payload; the unsigned
    // cast keeps the bit pattern, so -5 becomes FB FF FF FF.
    auto withLength = [](uint8_t kind, int32_t len) {
        const auto u = static_cast<uint32_t>(len);
        return Bytes{kind, static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
                     static_cast<uint8_t>(u >> 24)};
    };
    // A packed stream of the wrong length: one byte short of the block.
    LzssPacker packer;
    Bytes shortStream(lzssMaxPackedSize(s));
    // Packs only the block's first s − 2 bytes, giving a valid stream that unpacks to fewer than s
    // bytes.
    const auto shortLen = packer.pack(std::span<const uint8_t>(block).first(s - 2), shortStream);
    ASSERT_TRUE(shortLen.has_value());
    shortStream.resize(*shortLen);
    Bytes wrongLength = withLength(1, static_cast<int32_t>(shortStream.size()));
    append(wrongLength, shortStream);

    struct Case {
        const char* name;
        Bytes input;
        int blocks;  // blocks expected before the idle notice
    };
    // Kinds 1 and 5 carry a length header. The negative, zero, s and INT32_MAX lengths below yield
    // no event, and the idle notice right after the header still parses, so the reader resumes
    // there.
    const Case cases[] = {
        {"kind 6 is a raw block", withKind(6), 1},
        {"kind 255 is a raw block", withKind(255), 1},
        {"kind 0", withKind(0), 1},
        {"negative length ignored", withLength(1, -5), 0},
        {"most negative length ignored", withLength(5, INT32_MIN), 0},
        {"zero length ignored", withLength(5, 0), 0},
        {"length S ignored", withLength(1, static_cast<int32_t>(s)), 0},
        {"huge length ignored", withLength(1, INT32_MAX), 0},
        {"stream of the wrong length dropped silently", wrongLength, 0},
    };
    for (const Case& c : cases) {
        for (Split split : {Split::Whole, Split::Bytewise}) {
            SCOPED_TRACE(c.name);
            Collector col;
            Bytes stream = configurationMessage(rec);
            append(stream, c.input);
            append(stream, kStationIdleMessage);
            const auto result = feedSplit(col.reader, stream, split);
            EXPECT_EQ(result.outcome, ConsoleReader::Outcome::Continue);
            // The events are Started, Configuration, the expected blocks, then Idle.
            ASSERT_EQ(col.events.size(), 3u + c.blocks);
            EXPECT_EQ(col.events[0].kind, ConsoleEventKind::StationStarted);
            EXPECT_EQ(col.events[1].kind, ConsoleEventKind::Configuration);
            for (int i = 0; i < c.blocks; ++i) {
                EXPECT_EQ(col.events[2 + i].kind, ConsoleEventKind::Block);
                EXPECT_EQ(col.events[2 + i].data, block);
                EXPECT_EQ(col.events[2 + i].sequence, 0xBEEF);
            }
            EXPECT_EQ(col.events.back().kind, ConsoleEventKind::StationIdle);
        }
    }
}

TEST(StationConsole, TruncatedStreamWaitsWithoutEvents) {
    const auto rec = defaultRecord();
    const BlockShape shape = shapeOf(rec);
    StationBlockEncoder encoder;
    Bytes out(blockMessageCapacity(shape.bytes())), coded(shape.bytes());
    const Bytes block = makeBlock(shape, 0, 9, 9);
    for (SendOptions options : {SendOptions{false, false}, SendOptions{true, false}, SendOptions{true, true}}) {
        const auto msg = encoder.encode(shape, block, options, out, coded);
        ASSERT_TRUE(msg.has_value());
        Bytes stream = configurationMessage(rec);
        append(stream, msg->bytes);
        // The cuts remove the last 1, 2 or 5 bytes, or all of the block message but its kind byte;
        // the reader must hold the partial piece without events until the tail arrives.
        for (std::size_t cut : {std::size_t{1}, std::size_t{2}, std::size_t{5}, msg->bytes.size() - 1}) {
            Collector col;
            const Bytes head(stream.begin(), stream.end() - static_cast<std::ptrdiff_t>(cut));
            EXPECT_EQ(feedSplit(col.reader, head, Split::Random, 4).outcome, ConsoleReader::Outcome::Continue);
            ASSERT_EQ(col.events.size(), 2u);
            EXPECT_EQ(col.events[1].kind, ConsoleEventKind::Configuration);
            // The rest completes the block.
            col.reader.feed(std::span<const uint8_t>(stream).last(cut));
            ASSERT_EQ(col.events.size(), 3u);
            EXPECT_EQ(col.events[2].data, block);
        }
    }
}

// Both helpers write four bytes at a byte offset in native byte order; the offsets used are the
// record fields named by the cases below.
void putInt32(config::ConfigRecord& rec, std::size_t at, int32_t v) {
    std::memcpy(rec.data() + at, &v, 4);
}
void putFloat(config::ConfigRecord& rec, std::size_t at, float v) {
    std::memcpy(rec.data() + at, &v, 4);
}

TEST(StationConsole, BadConfigurationsAndEarlyBlocks) {
    const auto good = defaultRecord();
    auto badSize = good;
    putInt32(badSize, 0, 39783);
    auto badFullScale = good;
    putFloat(badFullScale, 68, 4000.0f);
    auto badAdBit = good;
    putInt32(badAdBit, 72, 40);
    auto hugeBlock = good;
    putInt32(hugeBlock, 44, 1 << 30);
    auto noFrames = good;
    putInt32(noFrames, 44, 0);
    auto noWords = good;
    std::memset(noWords.data() + 36, 0, 2);

    struct Case {
        const char* name;
        Bytes stream;
        ConsoleReader::Outcome outcome;
        ConsoleEventKind last;
        std::string text;
    };
    // Field values the reader refuses stop it with ConfigRejected and a fixed text. A shape it
    // cannot use, or a block before any configuration, drops with a Drop event whose non-empty
    // text is not compared.
    const Case cases[] = {
        {"size field", configurationMessage(badSize), ConsoleReader::Outcome::Stop,
         ConsoleEventKind::ConfigRejected, "接收到错误的配置信息,停止!"},
        {"full-scale code", configurationMessage(badFullScale), ConsoleReader::Outcome::Stop,
         ConsoleEventKind::ConfigRejected, "接收到错误的配置信息,停止!"},
        {"A/D bits", configurationMessage(badAdBit), ConsoleReader::Outcome::Stop,
         ConsoleEventKind::ConfigRejected, "接收到错误的配置信息,停止!"},
        {"huge block", configurationMessage(hugeBlock), ConsoleReader::Outcome::Drop, ConsoleEventKind::Drop, ""},
        {"no frames", configurationMessage(noFrames), ConsoleReader::Outcome::Drop, ConsoleEventKind::Drop, ""},
        {"no words", configurationMessage(noWords), ConsoleReader::Outcome::Drop, ConsoleEventKind::Drop, ""},
        {"raw block first", Bytes{0, 1, 2, 3}, ConsoleReader::Outcome::Drop, ConsoleEventKind::Drop, ""},
        {"packed block first", Bytes{5, 4, 0, 0, 0}, ConsoleReader::Outcome::Drop, ConsoleEventKind::Drop, ""},
    };
    for (const Case& c : cases) {
        for (Split split : {Split::Whole, Split::Bytewise}) {
            SCOPED_TRACE(c.name);
            Collector col;
            Bytes stream = c.stream;
            // The halted reader never reaches the trailing good configuration, so the last event
            // stays the failure.
            append(stream, configurationMessage(good));  // ignored once halted
            const auto result = feedSplit(col.reader, stream, split);
            EXPECT_EQ(result.outcome, c.outcome);
            ASSERT_FALSE(col.events.empty());
            EXPECT_EQ(col.events.back().kind, c.last);
            EXPECT_FALSE(col.events.back().text.empty());
            if (!c.text.empty()) {
                EXPECT_EQ(col.events.back().text, c.text);
                EXPECT_EQ(result.text, c.text);
            }
            EXPECT_EQ(result.text.find('\n'), std::string_view::npos);
            // Halted until reset; then the good record goes through.
            const std::size_t count = col.events.size();
            // A halted reader repeats its outcome and emits nothing until reset(); after reset()
            // the good record is accepted.
            EXPECT_EQ(col.reader.feed(configurationMessage(good)).outcome, c.outcome);
            EXPECT_EQ(col.events.size(), count);
            col.reader.reset();
            EXPECT_EQ(col.reader.feed(configurationMessage(good)).outcome, ConsoleReader::Outcome::Continue);
            EXPECT_EQ(col.events.back().kind, ConsoleEventKind::Configuration);
        }
    }
}

TEST(StationConsole, SinkMayResetInTheMiddleOfAPiece) {
    const auto rec = defaultRecord();
    // The sink needs the reader it belongs to, so the pointer is filled in after construction and
    // before the first feed.
    ConsoleReader* reader = nullptr;
    std::vector<ConsoleEventKind> kinds;
    ConsoleReader r([&](const ConsoleEvent& e) {
        kinds.push_back(e.kind);
        if (e.kind == ConsoleEventKind::StationIdle) reader->stopped();  // the run stops
    });
    reader = &r;
    Bytes stream = configurationMessage(rec);
    append(stream, kStationIdleMessage);
    append(stream, kStationStoppedMessage);  // discarded with the rest of the piece
    EXPECT_EQ(r.feed(stream).outcome, ConsoleReader::Outcome::Continue);
    EXPECT_EQ(kinds, (std::vector<ConsoleEventKind>{ConsoleEventKind::StationStarted, ConsoleEventKind::Configuration,
                                                    ConsoleEventKind::StationIdle}));
    // After the stop the reader expects a bare record.
    EXPECT_EQ(r.feed(rec).outcome, ConsoleReader::Outcome::Continue);
    EXPECT_EQ(kinds.back(), ConsoleEventKind::Configuration);
}

TEST(StationConsole, RandomBytesNeverCrash) {
    const auto rec = defaultRecord();
    std::mt19937 rng(2024);
    for (int round = 0; round < 60; ++round) {
        Collector col;
        // Even rounds configure the reader first, so noise can be read as blocks; odd rounds hit
        // an unconfigured reader.
        if (round % 2 == 0) col.reader.feed(configurationMessage(rec));
        Bytes noise(std::uniform_int_distribution<std::size_t>(1, 60000)(rng));
        for (auto& b : noise) b = static_cast<uint8_t>(rng());
        // Bias towards the packed kinds and short lengths now and then.
        if (round % 3 == 0)
            for (std::size_t i = 0; i + 5 < noise.size(); i += 97) {
                noise[i] = static_cast<uint8_t>(1 + 4 * (rng() & 1));
                noise[i + 1] = static_cast<uint8_t>(rng());
                noise[i + 2] = static_cast<uint8_t>(rng() & 0x1F);
                noise[i + 3] = 0;
                noise[i + 4] = 0;
            }
        const auto result = feedSplit(col.reader, noise, Split::Random, round);
        // Whatever the noise, every block event must have the size the current configuration
        // gives, and any non-Continue outcome must carry text.
        for (const Seen& e : col.events) {
            if (e.kind == ConsoleEventKind::Block) {
                EXPECT_EQ(e.data.size(), col.reader.blockBytes());
            }
        }
        if (result.outcome != ConsoleReader::Outcome::Continue) {
            EXPECT_FALSE(result.text.empty());
        }
    }
}

}  // namespace
}  // namespace movanta::net
