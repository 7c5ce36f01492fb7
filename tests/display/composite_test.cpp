#include "display/composite.h"
#include "display/composite_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include <unistd.h>

#include "base/bytes.h"
#include "base/settings_store.h"

using namespace movanta;
using namespace movanta::display;

namespace {

config::Configuration configWith(int analog, int sw) {
    config::Configuration cfg;
    cfg.channels.setDefaults(2048.0f);
    cfg.channels.Analog_Num = analog;
    cfg.channels.SW_Num = sw;
    for (int i = 0; i < analog; ++i) {
        cfg.channels.analog[i].ChnName = "Ua" + std::to_string(i);
        cfg.channels.analog[i].ChnUnits = "kV";
        cfg.channels.analog[i].ChnIDDC = 1;
        cfg.channels.analog[i].ChnCoeA = 0.0f;
        cfg.channels.analog[i].ChnCoeB = 1.0f;
    }
    for (int k = 0; k < sw; ++k) cfg.channels.sw[k].SWName = "开关" + std::to_string(k);
    return cfg;
}

CompositeItem item(int32_t channel, int32_t valueKind, int32_t alarmKind = 0, double v1 = 0.0, double v2 = 1.0) {
    CompositeItem it;
    it.channel = channel;
    it.valueKind = valueKind;
    it.alarmKind = alarmKind;
    it.value1 = v1;
    it.value2 = v2;
    return it;
}

std::vector<uint8_t> readAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class TempDir {
public:
    TempDir() {
        m_path = std::filesystem::temp_directory_path() /
                 ("movanta-composite-" + std::to_string(::getpid()) + "-" + std::to_string(s_next++));
        std::filesystem::create_directories(m_path);
    }
    ~TempDir() { std::filesystem::remove_all(m_path); }
    const std::filesystem::path& path() const { return m_path; }

private:
    static inline int s_next = 0;
    std::filesystem::path m_path;
};

}  // namespace

TEST(CompositeFile, DefaultDefinitionIsItsTwoHundredTwelveBytes) {
    const config::Configuration cfg = configWith(4, 0);
    const CompositeDefinition d = defaultCompositeDefinition(cfg.channels);
    const std::vector<uint8_t> bytes = serializeCompositeFile(d);
    ASSERT_EQ(bytes.size(), 212u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "CPDF");
    EXPECT_EQ(base::getU32le(&bytes[4]), 4u);
    EXPECT_EQ(base::getU32le(&bytes[8]), 2u);
    EXPECT_EQ(base::getU32le(&bytes[12]), 30u);
    EXPECT_EQ(base::getU32le(&bytes[16]), 7u);
    for (int i = 0; i < 4; ++i) {
        const uint8_t* p = &bytes[20 + 48 * i];
        EXPECT_EQ(base::getU32le(p), static_cast<uint32_t>(i));
        EXPECT_EQ(base::getU32le(p + 4), 2u);
        EXPECT_EQ(base::getU32le(p + 8), static_cast<uint32_t>(i % 3 + 1));
        EXPECT_EQ(base::getU32le(p + 12), 0u);
        const std::string label = "Ua" + std::to_string(i) + "kV";
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 16)), label);
        for (int k = static_cast<int>(label.size()); k < 16; ++k) EXPECT_EQ(p[16 + k], 0) << k;
        EXPECT_EQ(base::getF64le(p + 32), 0.05);
        EXPECT_EQ(base::getF64le(p + 40), 0.4);
    }
    const auto back = parseCompositeFile(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(serializeCompositeFile(*back), bytes);
}

TEST(CompositeFile, ValidFilesRoundTripByteForByte) {
    // Random valid files, junk after each label's terminator included.
    std::mt19937 rng(23);
    for (int round = 0; round < 200; ++round) {
        const int n = 1 + static_cast<int>(rng() % 40);
        std::vector<uint8_t> bytes(20 + 48 * n);
        base::ByteWriter w(bytes);
        w.bytes(std::vector<uint8_t>{'C', 'P', 'D', 'F'});
        w.i32(n);
        w.i32(1 + static_cast<int32_t>(rng() % 8));
        w.i32(6 + static_cast<int32_t>(rng() % 100));
        w.i32(1 + static_cast<int32_t>(rng() % 40));
        for (int i = 0; i < n; ++i) {
            w.i32(static_cast<int32_t>(rng() % 300) - 10);
            w.i32(static_cast<int32_t>(rng() % 11));
            w.i32(static_cast<int32_t>(rng() % 4));
            w.i32(static_cast<int32_t>(rng() % 5));
            std::array<uint8_t, 16> label{};
            const int len = static_cast<int>(rng() % 16);
            for (int k = 0; k < len; ++k) label[k] = static_cast<uint8_t>('A' + rng() % 26);
            for (int k = len + 1; k < 16; ++k) label[k] = static_cast<uint8_t>(rng());
            w.bytes(label);
            w.f64(std::uniform_real_distribution<double>(-1e6, 1e6)(rng));
            w.f64(std::uniform_real_distribution<double>(-1e6, 1e6)(rng));
        }
        ASSERT_FALSE(w.overflow());
        const auto d = parseCompositeFile(bytes);
        ASSERT_TRUE(d) << round;
        ASSERT_EQ(serializeCompositeFile(*d), bytes) << round;
    }
}

TEST(CompositeFile, RefusedAndLimitedFiles) {
    const config::Configuration cfg = configWith(4, 0);
    const std::vector<uint8_t> good = serializeCompositeFile(defaultCompositeDefinition(cfg.channels));
    auto with = [&good](std::size_t offset, int32_t v) {
        std::vector<uint8_t> b = good;
        base::putU32le(&b[offset], static_cast<uint32_t>(v));
        return b;
    };
    // Refused: 19 bytes, no magic, item count 0 or negative, short by a byte,
    // a count whose size does not fit in 32 bits.
    EXPECT_FALSE(parseCompositeFile(std::span(good).first(19)));
    EXPECT_FALSE(parseCompositeFile(with(0, 0x46445043 + 1)));
    EXPECT_FALSE(parseCompositeFile(with(4, 0)));
    EXPECT_FALSE(parseCompositeFile(with(4, -1)));
    EXPECT_FALSE(parseCompositeFile(std::span(good).first(211)));
    EXPECT_FALSE(parseCompositeFile(with(4, 0x7FFFFFFF)));
    EXPECT_FALSE(parseCompositeFile(with(4, 89478486)));  // 48 × n wraps past 2^32

    struct Case {
        std::size_t offset;
        int32_t stored;
        int32_t CompositeDefinition::*field;
        int32_t expected;
    };
    const Case header[] = {
        {8, 0, &CompositeDefinition::columns, 1},      {8, -5, &CompositeDefinition::columns, 1},
        {12, 5, &CompositeDefinition::fontSize, 6},    {12, 100000, &CompositeDefinition::fontSize, 200},
        {16, 0, &CompositeDefinition::charCount, 7},   {16, 99999, &CompositeDefinition::charCount, 40},
    };
    for (const Case& c : header) {
        const auto d = parseCompositeFile(with(c.offset, c.stored));
        ASSERT_TRUE(d) << c.offset;
        EXPECT_EQ((*d).*(c.field), c.expected) << c.offset << " " << c.stored;
    }
    // Item fields beyond what the panel can show are held to it.
    auto d = parseCompositeFile(with(20 + 4, 1000));
    EXPECT_EQ(d->items[0].decimals, 10);
    d = parseCompositeFile(with(20 + 8, 7));
    EXPECT_EQ(d->items[0].valueKind, 0);
    d = parseCompositeFile(with(20 + 12, -3));
    EXPECT_EQ(d->items[0].alarmKind, 0);

    // A label filling all 16 bytes reads 15 of them.
    std::vector<uint8_t> full = good;
    std::fill_n(&full[20 + 16], 16, uint8_t{'x'});
    d = parseCompositeFile(full);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->items[0].label, std::string(15, 'x'));
    const auto written = serializeCompositeFile(*d);
    EXPECT_EQ(written[20 + 31], 0);

    // More items than the panel holds: the first 512 are taken.
    std::vector<uint8_t> many(20 + 48 * 600, 0);
    std::copy_n(good.begin(), 20, many.begin());
    base::putU32le(&many[4], 600);
    d = parseCompositeFile(many);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->items.size(), 512u);
}

TEST(CompositeFile, DamagedFileIsKeptAsideAndWritesAreWhole) {
    TempDir dir;
    const auto file = dir.path() / "CompositeDef.CPD";
    EXPECT_EQ(loadCompositeFile(file).status, CompositeLoadStatus::Missing);
    {
        const std::string seven("CPDF\x01\x00\x00", 7);
        std::ofstream(file, std::ios::binary) << seven;
    }
    const CompositeLoad bad = loadCompositeFile(file);
    EXPECT_EQ(bad.status, CompositeLoadStatus::Damaged);
    EXPECT_EQ(bad.keptAside, dir.path() / "CompositeDef.CPD.bad");
    EXPECT_EQ(readAll(bad.keptAside).size(), 7u);

    const config::Configuration cfg = configWith(4, 2);
    CompositeDefinition d = defaultCompositeDefinition(cfg.channels);
    d.items[1].label = "电压一二三四五六七";  // 18 GBK bytes: cut to 7 characters
    limitCompositeDefinition(d);
    EXPECT_EQ(d.items[1].label, "电压一二三四五");
    ASSERT_TRUE(saveCompositeFile(file, d));
    const CompositeLoad back = loadCompositeFile(file);
    ASSERT_EQ(back.status, CompositeLoadStatus::Loaded);
    EXPECT_EQ(serializeCompositeFile(back.definition), serializeCompositeFile(d));
    EXPECT_EQ(back.definition.items[1].label, d.items[1].label);
    EXPECT_EQ(readAll(bad.keptAside).size(), 7u);

    EXPECT_EQ(compositeFilePath("", "/opt/movanta/"), std::filesystem::path("/opt/movanta/CompositeDef.CPD"));
    EXPECT_EQ(compositeFilePath("a/b.CPD", "/opt/movanta/"), std::filesystem::path("/opt/movanta/a/b.CPD"));
    EXPECT_EQ(compositeFilePath("/data/x.CPD", "/opt/movanta/"), std::filesystem::path("/data/x.CPD"));
}

TEST(CompositeValues, BinaryStatisticsAndTexts) {
    // Two analog words, one switch word; switch channel 3 is bit 3.
    const config::Configuration cfg = configWith(2, 4);
    struct Case {
        std::vector<bool> rows;
        int32_t valueKind;
        const char* text;
    };
    const Case cases[] = {
        {{true, false, true, false, true}, 1, "1=高"},   // three of five
        {{true, false, true, false}, 1, "1=高"},         // two of four: a tie counts as set
        {{true, false, false, false, true}, 1, "0=低"},  // two of five
        {{false, false, false, true}, 2, "1=高"},        // any
        {{false, false, false, false}, 2, "0=低"},
        {{true, true, true, false}, 3, "0=低"},          // every row
        {{true, true, true, true}, 3, "1=高"},
        {{true, true, false}, 0, "0=低"},                // the last row
        {{false, false, true}, 0, "1=高"},
    };
    for (const Case& c : cases) {
        std::vector<uint16_t> frames;
        for (bool set : c.rows) frames.insert(frames.end(), {2048, 2048, static_cast<uint16_t>(set ? 0x0008 : 0xFFF7)});
        CompositeDefinition d;
        d.items = {item(2 + 3, c.valueKind)};
        const auto v = compositeValues(d, cfg, {frames, 3, 1000.0});
        EXPECT_EQ(v[0].text, c.text) << c.valueKind << " rows " << c.rows.size();
    }
}

TEST(CompositeValues, AnalogStatisticsConvertedAndChannelsHeld) {
    const config::Configuration cfg = configWith(2, 4);
    // Channel 0 alternates 2048/4095; channel 1 climbs.
    std::vector<uint16_t> frames;
    for (int r = 0; r < 8; ++r)
        frames.insert(frames.end(), {static_cast<uint16_t>(r % 2 ? 4095 : 2048),
                                     static_cast<uint16_t>(2048 + 100 * r), 0x0008});
    CompositeDefinition d;
    d.items = {item(0, 1), item(1, 0), item(1, 2), item(1, 3), item(99, 0), item(-4, 2)};
    d.items[1].decimals = 3;
    d.items[2].decimals = 0;
    const auto v = compositeValues(d, cfg, {frames, 3, 1000.0});
    EXPECT_EQ(v[0].text, "2.50");                                    // mean of 2048/4095
    EXPECT_EQ(v[1].text, "1.710");                                   // last: 2748 → 700/2047 × 5
    EXPECT_EQ(v[2].text, "2");                                       // max 2748
    EXPECT_EQ(v[3].text, "0.00");                                    // min 2048
    EXPECT_EQ(v[4].text, "1=高");                                    // past the last binary channel
    EXPECT_EQ(v[5].text, "5.00");                                    // below 0: channel 0, max 4095

    // A frame too short for the channel's word shows nothing, and never reads past it.
    const auto shortFrames = compositeValues(d, cfg, {std::span(frames).first(2 * 2), 2, 1000.0});
    EXPECT_EQ(shortFrames[4].text, "");
    EXPECT_FALSE(shortFrames[4].alarm);
}

TEST(CompositeValues, AlarmBoundsAreInclusive) {
    struct Case {
        int32_t kind;
        double v;
        bool alarm;
    };
    const Case cases[] = {
        {0, -100, false}, {1, 0.05, true},  {1, 0.051, false}, {2, 0.05, true},  {2, 0.049, false},
        {3, 0.05, true},  {3, 0.4, true},   {3, 0.41, false},  {3, 0.049, false}, {4, 0.05, true},
        {4, 0.4, true},   {4, 0.2, false},  {4, 0.41, true},   {5, 0.3, false},
    };
    for (const Case& c : cases) EXPECT_EQ(analogAlarm(c.kind, c.v, 0.05, 0.4), c.alarm) << c.kind << " " << c.v;
    EXPECT_TRUE(binaryAlarm(1, false));
    EXPECT_FALSE(binaryAlarm(1, true));
    EXPECT_TRUE(binaryAlarm(2, true));
    EXPECT_FALSE(binaryAlarm(3, true));
    EXPECT_FALSE(binaryAlarm(4, false));

    // Through a block: red while the value is over the bound.
    const config::Configuration cfg = configWith(1, 0);
    std::vector<uint16_t> frames = {2048, 3071};
    CompositeDefinition d;
    d.items = {item(0, 0, 2, 2.0), item(0, 0, 2, 3.0)};
    const auto v = compositeValues(d, cfg, {frames, 1, 1000.0});
    EXPECT_TRUE(v[0].alarm);
    EXPECT_FALSE(v[1].alarm);
}

TEST(CompositeRules, IntervalsHeadersLayoutAndSettings) {
    struct IntervalCase {
        const char* text;
        int32_t ms;
    };
    for (const IntervalCase& c : {IntervalCase{"0", 0}, {"1", 50}, {"49", 50}, {"-20", 50}, {"50", 50},
                                  {"250", 250}, {"abc", 1000}, {"", 1000}, {"99999999999", 1000}})
        EXPECT_EQ(compositeIntervalFromText(c.text), c.ms) << c.text;

    struct HeaderCase {
        CompositeHeaderText text;
        CompositeHeader h;
    };
    const HeaderCase headers[] = {
        {{"4", "2", "30", "7"}, {4, 2, 30, 7}},
        {{"0", "x", "y", "z"}, {1, 3, 12, 7}},
        {{"-3", "0", "-1", "0"}, {1, 3, 12, 3}},
        {{"100000", "1000", "3", "1000"}, {512, 64, 6, 40}},
    };
    for (const HeaderCase& c : headers) {
        const CompositeHeader h = compositeHeaderFromText(c.text);
        EXPECT_EQ(h.itemCount, c.h.itemCount) << c.text.itemCount;
        EXPECT_EQ(h.columns, c.h.columns) << c.text.columns;
        EXPECT_EQ(h.fontSize, c.h.fontSize) << c.text.fontSize;
        EXPECT_EQ(h.charCount, c.h.charCount) << c.text.charCount;
    }

    CompositeDefinition d;
    d.columns = 3;
    d.charCount = 7;
    d.items.resize(7);
    const CompositeLayout l = compositeLayout(d, 20, 30);
    EXPECT_EQ(l.cellWidth, 142);
    EXPECT_EQ(l.rowHeight, 45);
    EXPECT_EQ(l.rows, 3);

    const config::Configuration cfg = configWith(2, 3);
    resizeCompositeItems(d, 9, cfg.channels);
    ASSERT_EQ(d.items.size(), 9u);
    EXPECT_EQ(d.items[7].channel, 0);
    EXPECT_EQ(d.items[8].channel, 1);
    EXPECT_EQ(d.items[8].label, "Ua1kV");
    EXPECT_EQ(compositeChannelLabel(cfg.channels, 3), "开关1");
    EXPECT_EQ(compositeChannelLabel(cfg.channels, 50), "开关2");

    TempDir dir;
    base::SettingsStore store(dir.path(), "\\SOFTWARE\\Movanta");
    CompositeSettings s = readCompositeSettings(store);
    EXPECT_EQ(s.FormCompositeTopMost, 1);
    EXPECT_EQ(s.CompositeDefFile, "CompositeDef.CPD");
    EXPECT_EQ(s.IDAutoView, 1);
    EXPECT_EQ(s.DisplayInterval, 1000);
    s.DisplayInterval = 0;
    s.CompositeDefFile = "";
    s.IDOpenAtExit = 1;
    writeCompositeSettings(store, s);
    const CompositeSettings back = readCompositeSettings(store);
    EXPECT_EQ(back.DisplayInterval, 0);
    EXPECT_EQ(back.CompositeDefFile, "CompositeDef.CPD");
    EXPECT_EQ(back.IDOpenAtExit, 1);
}
