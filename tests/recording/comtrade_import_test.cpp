// COMTRADE files of other recorders as records: the public sample files
// with their known values, the variants real files have, and a table of
// malformed files, each refused with a message that says where.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "base/gbk.h"
#include "comtrade_fixture.h"
#include "recording/comtrade.h"

namespace movanta::recording::comtrade {
namespace {

using test::TempDir;

void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

/// x.cfg and x.dat in `dir`; the path of x.cfg.
std::string writePair(const TempDir& dir, const std::string& cfg, const std::string& dat) {
    writeText(dir / "x.cfg", cfg);
    writeText(dir / "x.dat", dat);
    return dir / "x.cfg";
}

/// An imported record and what it shows.
struct Imported {
    ImportResult result;
    std::optional<HistoryRecord> record;
    config::Configuration cfg;

    double value(int channel, int64_t frame) const {
        const uint16_t code = record->words[static_cast<std::size_t>(frame * record->frameWords + channel)];
        return config::engineeringValue(cfg.channels.analog[static_cast<std::size_t>(channel)], code,
                                        cfg.card.VZero, cfg.card.VMax);
    }
    int bit(int k, int64_t frame) const {
        const int analog = cfg.channels.Analog_Num;
        return (record->words[static_cast<std::size_t>(frame * record->frameWords + analog + k / 16)] >> (k % 16)) & 1;
    }
    int64_t frames() const { return int64_t{record->blocks} * record->framesPerBlock; }
    int64_t triggerFrame() const {
        return int64_t{record->triggerBlock} * record->framesPerBlock + record->triggerOffset;
    }
    bool warned(const std::string& text) const {
        for (const auto& w : result.warnings)
            if (w.find(text) != std::string::npos) return true;
        return false;
    }
};

Imported importAndLoad(const std::string& path, const std::string& record, const ImportOptions& o = {}) {
    Imported out;
    out.result = importComtrade(path, record, o);
    if (!out.result.ok) return out;
    FileSource src(record);
    EXPECT_TRUE(checkRecord(src).ok) << checkRecord(src).reason;
    out.record = loadHistoryRecord(src, true, 0, 0).record;
    EXPECT_TRUE(out.record);
    if (out.record) {
        EXPECT_TRUE(config::applyConfigRecord(out.record->configRecord, out.cfg));
    }
    return out;
}

// ---------------------------------------------------------------- sample files

struct Value {
    int channel;
    int64_t frame;
    double expected;
};

struct SampleCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> files;  // sample file → name in the folder
    const char* open;
    int analog, digital;
    int64_t samples;
    double rate;
    int64_t triggerFrame;
    int bits;
    int gap;
    std::vector<Value> values;
    double tolerance;
    std::vector<std::tuple<int, int64_t, int>> bits_;  // switch channel, frame, bit
    std::vector<std::string> text;  // in the record's text
};

// The ASCII samples' values: a × stored value + b with a = 0.1138916015625,
// b = 0.05694580078125.
double ascii(double x) { return x * 0.1138916015625 + 0.05694580078125; }
// The tolerance of a 16-bit integer channel: the float32 coefficients.
constexpr double kIntegerTolerance = 1e-5;

const std::vector<Value> kAsciiValues = {{0, 0, ascii(-83)}, {1, 0, ascii(68)}, {3, 39, ascii(-110)},
                                         {2, 17, ascii(16)}};
const std::vector<std::tuple<int, int64_t, int>> kAsciiBits = {{3, 9, 0}, {3, 10, 1}, {0, 12, 0}, {0, 13, 1}};

class SampleFiles : public ::testing::TestWithParam<SampleCase> {};

TEST_P(SampleFiles, ImportWithTheirKnownValues) {
    const SampleCase& c = GetParam();
    TempDir dir;
    for (const auto& [from, to] : c.files)
        std::filesystem::copy_file(std::string(COMTRADE_TEST_DIR) + "/" + from, dir / to);
    const Imported r = importAndLoad(dir / c.open, dir / "rec.DAT");
    ASSERT_TRUE(r.result.ok) << r.result.error;
    ASSERT_TRUE(r.record);
    EXPECT_FALSE(r.result.partial);
    EXPECT_EQ(r.cfg.channels.Analog_Num, c.analog);
    EXPECT_EQ(r.cfg.channels.SW_Num, c.digital);
    EXPECT_EQ(r.frames(), c.samples);
    EXPECT_DOUBLE_EQ(r.record->sampleRate, static_cast<float>(c.rate));
    EXPECT_EQ(r.triggerFrame(), c.triggerFrame);
    EXPECT_EQ(r.cfg.card.ADBit, c.bits);
    EXPECT_EQ(r.record->header.DataGap, c.gap);
    for (const Value& v : c.values)
        EXPECT_NEAR(r.value(v.channel, v.frame), v.expected, c.tolerance) << "channel " << v.channel << " frame " << v.frame;
    for (const auto& [k, frame, bit] : c.bits_) EXPECT_EQ(r.bit(k, frame), bit) << "switch " << k << " frame " << frame;
    for (const auto& t : c.text) EXPECT_NE(r.record->text.find(t), std::string::npos) << r.record->text;
}

INSTANTIATE_TEST_SUITE_P(
    Comtrade, SampleFiles,
    ::testing::Values(
        SampleCase{"ascii_2013", {{"sample_ascii.cfg", "s.cfg"}, {"sample_ascii.dat", "s.dat"}}, "s.cfg", 4, 4, 40,
                   1200, 4, 16, 0, kAsciiValues, kIntegerTolerance, kAsciiBits, {"SMARTSTATION", "IED123"}},
        SampleCase{"ascii_cff", {{"sample_ascii.cff", "s.cff"}}, "s.cff", 4, 4, 40, 1200, 4, 16, 0, kAsciiValues,
                   kIntegerTolerance, kAsciiBits, {"SMARTSTATION"}},
        SampleCase{"ascii_dos_end", {{"sample_sub_char.cfg", "s.cfg"}, {"sample_ascii.dat", "s.dat"}}, "s.cfg", 4, 4,
                   40, 1200, 4, 16, 0, kAsciiValues, kIntegerTolerance, kAsciiBits, {}},
        // 99999 marks a missing value: the zero code, whose value is b.
        SampleCase{"ascii_missing", {{"sample_ascii.cfg", "s.cfg"}, {"sample_ascii_missing.dat", "s.dat"}}, "s.cfg",
                   4, 4, 40, 1200, 4, 16, 1, {{0, 1, ascii(0)}, {1, 2, ascii(0)}, {0, 0, ascii(-83)}},
                   kIntegerTolerance, {}, {}},
        SampleCase{"utf8_names", {{"sample_ascii_utf-8.cfg", "s.cfg"}, {"sample_ascii.dat", "s.dat"}}, "s.cfg", 4, 4,
                   40, 1200, 4, 16, 0, kAsciiValues, kIntegerTolerance, {},
                   // The record keeps its texts in GBK, which has no Hangul.
                   {"厂站: SMARTSTATION testing text encoding: hgvcj???387\r\n装置: IED123"}},
        SampleCase{"latin1_ascii", {{"sample_iso8859-1.cfg", "s.cfg"}, {"sample_iso8859-1.dat", "s.dat"}}, "s.cfg", 4,
                   4, 40, 1200, 4, 16, 0, kAsciiValues, kIntegerTolerance, {}, {"厂站: Esta", "装置: Oscilógrafo"}},
        SampleCase{"latin1_binary", {{"sample_iso8859-1_bin.cfg", "s.cfg"}, {"sample_iso8859-1_bin.dat", "s.dat"}},
                   "s.cfg", 4, 4, 40, 1200, 39, 16, 0,
                   {{0, 0, -15665 * 0.000832454560204436 + 3.64453125},
                    {2, 2, 0 * 6.60402365089114E-05 + 0.05694580078125},
                    {3, 1, -14347 * 0.000643023355481506 + 8.59881591796875}},
                   kIntegerTolerance, {}, {"Oscilógrafo"}},
        SampleCase{"binary_1999", {{"sample_bin.cfg", "s.cfg"}, {"sample_bin.dat", "s.dat"}}, "s.cfg", 4, 16, 5, 15360,
                   1, 16, 0, {{0, 3, -23425 * 0.000361849}, {0, 0, -24979 * 0.000361849}, {3, 0, 12313 * 0.000016493}},
                   1e-6, {{15, 4, 0}}, {"station", "equipment"}},
        SampleCase{"binary_missing", {{"sample_bin.cfg", "s.cfg"}, {"sample_bin_missing.dat", "s.dat"}}, "s.cfg", 4,
                   16, 5, 15360, 1, 16, 1, {{0, 0, 0.0}, {1, 1, 0.0}, {0, 1, -24571 * 0.000361849}}, 1e-6, {}, {}},
        SampleCase{"binary_2013", {{"sample_2013_bin.cfg", "s.cfg"}, {"sample_2013_bin.dat", "s.dat"}}, "s.cfg", 4, 16,
                   5, 15360, 1, 16, 0, {{0, 3, -23425 * 0.000361849}}, 1e-6, {}, {}},
        // FLOAT32 values take the finest step 16 bits allow over their
        // range (44.93 − 2.81) / 65532: within half of it.
        SampleCase{"float32_cff", {{"sample_float32.cff", "s.cff"}}, "s.cff", 1, 1, 301, 100, 150, 16, 0,
                   {{0, 0, 2.8096930980682373}, {0, 150, 18.185054779052734}, {0, 300, 44.93144607543945},
                    {0, 100, 11.654534339904785}},
                   (44.93144607543945 - 2.8096930980682373) / 131064 + 1e-6, {{0, 0, 0}}, {"EXAMPLE"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- variants real files have

struct VariantCase {
    const char* name;
    std::string cfg;
    std::string dat;
    int64_t samples;
    double rate;
    int64_t triggerFrame;
    int64_t tailFrames;
    std::vector<Value> values;
    const char* warning;  // a warning that must be given, or nullptr for none
    bool partial;
};

const char* kAnalog1 = "1,Ua,,,kV,0.5,1,0,-32767,32767,1,1,P\r\n";
const char* kDates = "01/02/2020,10:00:00.000000\r\n01/02/2020,10:00:00.002000\r\n";

std::string binarySample(uint32_t n, uint32_t t, int16_t x, uint16_t d) {
    std::string s(12, '\0');
    auto* p = reinterpret_cast<uint8_t*>(s.data());
    base::putU32le(p, n);
    base::putU32le(p + 4, t);
    base::putU16le(p + 8, static_cast<uint16_t>(x));
    base::putU16le(p + 10, d);
    return s;
}

std::string binaryData(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += binarySample(static_cast<uint32_t>(i + 1), 0, static_cast<int16_t>(i * 10), 1);
    return s;
}

std::string asciiData(int n, const char* eol = "\r\n") {
    std::string s;
    for (int i = 1; i <= n; ++i) s += std::to_string(i) + "," + std::to_string(i * 1000) + "," + std::to_string(i * 10) + ",1" + eol;
    return s;
}

std::string cfg1999(const std::string& rates, const char* ft = "ASCII") {
    return std::string("S,D,1999\r\n2,1A,1D\r\n") + kAnalog1 + "1,Trip,,,0\r\n50\r\n" + rates + kDates + ft + "\r\n1\r\n";
}

class Variants : public ::testing::TestWithParam<VariantCase> {};

TEST_P(Variants, Import) {
    const VariantCase& c = GetParam();
    TempDir dir;
    const Imported r = importAndLoad(writePair(dir, c.cfg, c.dat), dir / "rec.DAT");
    ASSERT_TRUE(r.result.ok) << r.result.error;
    ASSERT_TRUE(r.record);
    EXPECT_EQ(r.result.partial, c.partial);
    if (c.warning) {
        EXPECT_TRUE(r.warned(c.warning)) << "no warning '" << c.warning << "'";
    } else {
        EXPECT_TRUE(r.result.warnings.empty()) << r.result.warnings.front();
    }
    EXPECT_EQ(r.frames(), c.samples);
    EXPECT_NEAR(r.record->sampleRate, c.rate, c.rate * 1e-6);
    EXPECT_EQ(r.triggerFrame(), c.triggerFrame);
    EXPECT_EQ(int64_t{r.record->header.CompressedBlocks} * r.record->framesPerBlock, c.tailFrames);
    for (const Value& v : c.values) EXPECT_NEAR(r.value(v.channel, v.frame), v.expected, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(
    Comtrade, Variants,
    ::testing::Values(
        // 1991: no year, shorter channel lines, mm/dd/yy, no time multiplier,
        // LF line ends; empty time stamps, sample numbers from 0.
        VariantCase{"rev1991_lf",
                    "S,D\n2,1A,1D\n1,Ua,,,kV,0.5,1,0,-32767,32767\n1,Trip,0\n60\n1\n1000,3\n02/01/20,10:00:00.000000\n"
                    "02/01/20,10:00:00.001000\nASCII\n",
                    "0,,10,1\n1,,20,0\n2,,30,1\n", 3, 1000, 1, 0, {{0, 2, 16}}, nullptr, false},
        VariantCase{"rev2001_dos_end", "S,D,2001\r\n2,1A,1D\r\n" + std::string(kAnalog1) + "1,Trip,,,0\r\n50\r\n1\r\n1000,4\r\n" + kDates + "BINARY\r\n1\r\n",
                    binaryData(4) + "\x1A\x1A", 4, 1000, 2, 0, {{0, 3, 16}}, nullptr, false},
        VariantCase{"stamps_only_uniform", cfg1999("0\r\n0,5\r\n"),
                    "1,0,10,1\r\n2,1000,20,1\r\n3,2001,30,1\r\n4,2999,40,1\r\n5,4000,50,1\r\n", 5, 1000, 2, 0, {},
                    nullptr, false},
        VariantCase{"stamps_only_no_count_line", cfg1999("0\r\n"), "1,0,10,1\r\n2,500,20,1\r\n3,1000,30,1\r\n", 3,
                    2000, 3 - 1, 0, {}, "lies after the last", false},
        VariantCase{"one_rate_in_two_lines", cfg1999("2\r\n1000,3\r\n1000,6\r\n"), asciiData(6), 6, 1000, 2, 0, {},
                    nullptr, false},
        VariantCase{"slower_final_rate", cfg1999("2\r\n4000,8\r\n2000,12\r\n"), asciiData(12), 12, 4000, 8, 4, {},
                    nullptr, false},
        VariantCase{"endsamp_per_rate", cfg1999("2\r\n4000,8\r\n1000,4\r\n"), asciiData(12), 12, 4000, 7, 4, {},
                    "read as sample counts per rate", false},
        VariantCase{"unknown_year", "S,D,2005\r\n1,1A,0D\r\n" + std::string(kAnalog1) + "50\r\n1\r\n1000,2\r\n" + kDates + "ASCII\r\n1\r\n",
                    "1,0,4\r\n2,1000,6\r\n", 2, 1000, 1, 0, {{0, 1, 4}}, "unknown revision year 2005", false},
        VariantCase{"swapped_date", "S,D,1999\r\n1,1A,0D\r\n" + std::string(kAnalog1) + "50\r\n1\r\n1000,2\r\n02/13/2020,10:00:00\r\n02/13/2020,10:00:00.001\r\nASCII\r\n1\r\n",
                    "1,0,4\r\n2,1000,6\r\n", 2, 1000, 1, 0, {}, "day and month read the other way round", false},
        VariantCase{"more_samples_than_announced", cfg1999("1\r\n1000,4\r\n"), asciiData(6), 4, 1000, 2, 0, {},
                    "samples beyond the 4", true},
        VariantCase{"fewer_samples_than_announced", cfg1999("1\r\n1000,8\r\n"), asciiData(5), 5, 1000, 2, 0, {},
                    "holds 5 of the 8 samples", true},
        VariantCase{"cut_last_binary_sample", cfg1999("1\r\n1000,4\r\n", "BINARY"), binaryData(4) + "abc", 4, 1000, 2, 0,
                    {}, "3 bytes after the last whole sample left out", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ComtradeImport, KeepsTheFirstChannelsARecordHolds) {
    TempDir dir;
    std::string cfg = "S,D,1999\r\n294,101A,193D\r\n";
    for (int i = 1; i <= 101; ++i) cfg += std::to_string(i) + ",A" + std::to_string(i) + ",,,V,1,0,0,-32767,32767,1,1,P\r\n";
    for (int i = 1; i <= 193; ++i) cfg += std::to_string(i) + ",D" + std::to_string(i) + ",,,0\r\n";
    cfg += std::string("50\r\n1\r\n1000,2\r\n") + kDates + "BINARY\r\n1\r\n";
    writeText(dir / "w.cfg", cfg);
    std::string dat;
    for (uint32_t n = 1; n <= 2; ++n) {
        std::string s(8 + 101 * 2 + 13 * 2, '\0');
        auto* p = reinterpret_cast<uint8_t*>(s.data());
        base::putU32le(p, n);
        for (int c = 0; c < 101; ++c) base::putU16le(p + 8 + 2 * c, static_cast<uint16_t>(c * 100 + n));
        for (int w = 0; w < 13; ++w) base::putU16le(p + 8 + 202 + 2 * w, 0xFFFF);
        dat += s;
    }
    writeText(dir / "w.dat", dat);
    const Imported r = importAndLoad(dir / "w.cfg", dir / "rec.DAT");
    ASSERT_TRUE(r.result.ok) << r.result.error;
    EXPECT_TRUE(r.result.partial);
    EXPECT_TRUE(r.warned("analog channels 101 to 101 (A101 …) left out"));
    EXPECT_TRUE(r.warned("digital channels 193 to 193 (D193 …) left out"));
    EXPECT_EQ(r.cfg.channels.Analog_Num, 100);
    EXPECT_EQ(r.cfg.channels.SW_Num, 192);
    EXPECT_EQ(r.cfg.channels.analog[99].ChnName, "A100");
    EXPECT_NEAR(r.value(99, 1), 9902, 1e-3);
    EXPECT_EQ(r.bit(191, 1), 1);
}

TEST(ComtradeImport, WideOrRealValuesTakeTheFinestStepOverTheirRange) {
    // BINARY32 values spanning 200001 codes, and a FLOAT32 channel that
    // never changes: no 16-bit code holds the first exactly.
    TempDir dir;
    const std::string cfg = "S,D,2013\r\n2,2A,0D\r\n1,W,,,A,0.001,-50,0,-2147483647,2147483647,1,1,P\r\n"
                            "2,C,,,V,1,0,0,-1,1,1,1,P\r\n50\r\n1\r\n1000,5\r\n" +
                            std::string(kDates) + "BINARY32\r\n1\r\n0,0\r\n0,0\r\n";
    const int32_t wide[] = {0, 200000, 12345, 99999, 150001};
    std::string dat;
    for (int i = 0; i < 5; ++i) {
        std::string s(16, '\0');
        auto* p = reinterpret_cast<uint8_t*>(s.data());
        base::putU32le(p, static_cast<uint32_t>(i + 1));
        base::putU32le(p + 8, static_cast<uint32_t>(wide[i]));
        base::putU32le(p + 12, 7);
        dat += s;
    }
    const Imported r = importAndLoad(writePair(dir, cfg, dat), dir / "rec.DAT");
    ASSERT_TRUE(r.result.ok) << r.result.error;
    const double step = 200000 * 0.001 / 65532;
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(r.value(0, i), wide[i] * 0.001 - 50, step / 2 + 1e-9) << i;
        EXPECT_NEAR(r.value(1, i), 7.0, 1e-6) << i;
    }
    EXPECT_EQ(r.record->header.DataGap, 0);
}

TEST(ComtradeImport, NamesInGbkAndTheEncodingCanBeChosen) {
    TempDir dir;
    const std::string cfg = base::utf8ToGbk("华东站,录波装置1,1999\r\n1,1A,0D\r\n1,A相电压,A,,千伏,1,0,0,-32767,32767,1,1,P\r\n50\r\n1\r\n1000,1\r\n") +
                            kDates + "ASCII\r\n1\r\n";
    writeText(dir / "g.cfg", cfg);
    writeText(dir / "g.dat", "1,0,7\r\n");
    const Imported r = importAndLoad(dir / "g.cfg", dir / "rec.DAT");
    ASSERT_TRUE(r.result.ok) << r.result.error;
    EXPECT_EQ(r.cfg.channels.analog[0].ChnName, "A相电压");
    EXPECT_EQ(r.cfg.channels.analog[0].ChnUnits, "千伏");
    EXPECT_EQ(r.cfg.cardName, "录波装置1");
    ImportOptions latin;
    latin.encoding = TextEncoding::Latin1;
    const Imported l = importAndLoad(dir / "g.cfg", dir / "rec2.DAT", latin);
    ASSERT_TRUE(l.result.ok);
    EXPECT_NE(l.cfg.channels.analog[0].ChnName, "A相电压");
}

TEST(ComtradeImport, EncodingDetection) {
    struct Case {
        std::string bytes;
        TextEncoding want;
    };
    for (const Case& c : {Case{"plain ASCII", TextEncoding::Utf8}, Case{"A相电压", TextEncoding::Utf8},
                          Case{base::utf8ToGbk("A相电压,千伏"), TextEncoding::Gbk},
                          Case{"Oscil\xF3grafo", TextEncoding::Latin1},  // ó before an ASCII letter
                          Case{"Esta\xE7\xE3o,Oscil\xF3grafo", TextEncoding::Latin1},
                          Case{"caf\xE9", TextEncoding::Latin1},  // ends in a lead byte
                          Case{"\x80\x81", TextEncoding::Latin1}})
        EXPECT_EQ(detectEncoding(c.bytes), c.want) << c.bytes;
}

TEST(ComtradeImport, AsciiLinesCutByTheReadingChunks) {
    // A CR LF split between two reads of a megabyte, and many lines after it.
    TempDir dir;
    std::string dat;
    int n = 0;
    while (dat.size() < (1u << 20) + 50000) {
        ++n;
        dat += std::to_string(n) + "," + std::to_string((n - 1) * 1000) + "," + std::to_string(n % 1000) + "," +
               std::to_string(n % 2) + "\r\n";
    }
    const std::size_t cut = dat.find("\r\n", (1u << 20) - 40);
    dat.insert(0, std::string((1u << 20) - 1 - cut, ' '));  // leading blanks of the first field
    ASSERT_EQ(dat.substr((1u << 20) - 1, 2), "\r\n");
    writeText(dir / "c.dat", dat);
    writeText(dir / "c.cfg", cfg1999("1\r\n1000," + std::to_string(n) + "\r\n"));
    const Imported r = importAndLoad(dir / "c.cfg", dir / "rec.DAT");
    ASSERT_TRUE(r.result.ok) << r.result.error;
    ASSERT_EQ(r.frames(), n);
    for (int64_t f = 0; f < n; f += 997) {
        ASSERT_NEAR(r.value(0, f), 0.5 * ((f + 1) % 1000) + 1, 1e-4) << f;
        ASSERT_EQ(r.bit(0, f), (f + 1) % 2) << f;
    }
}

// ---------------------------------------------------------------- malformed files

struct BadCase {
    const char* name;
    std::string cfg;
    std::string dat;
    const char* file;   // the file the message names: "x.cfg" or "x.dat"
    const char* error;  // what it says after the file name
};

class Malformed : public ::testing::TestWithParam<BadCase> {};

TEST_P(Malformed, IsRefusedWithItsPlace) {
    const BadCase& c = GetParam();
    TempDir dir;
    const ImportResult r = importComtrade(writePair(dir, c.cfg, c.dat), dir / "rec.DAT");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, (dir / c.file) + ": " + c.error);
    EXPECT_FALSE(std::filesystem::exists(dir / "rec.DAT"));
    // Nothing half-written is left beside it either.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

const std::string kHead = "S,D,1999\r\n2,1A,1D\r\n" + std::string(kAnalog1) + "1,Trip,,,0\r\n";

INSTANTIATE_TEST_SUITE_P(
    Comtrade, Malformed,
    ::testing::Values(
        BadCase{"empty", "", "", "x.cfg", "line 1: the file ends before the station line"},
        BadCase{"counts", "S,D,1999\r\nx,y,z\r\n", "", "x.cfg", "line 2: channel counts 'TT,##A,##D' expected, found 'x,y,z'"},
        BadCase{"no_channels", "S,D,1999\r\n0,0A,0D\r\n50\r\n", "", "x.cfg", "line 2: no channels"},
        BadCase{"channel_lines_missing", "S,D,1999\r\n3,2A,1D\r\n" + std::string(kAnalog1), "", "x.cfg",
                "line 2: 2 analog and 1 digital channels announced, but the file ends after 1 more lines"},
        BadCase{"short_analog_line", "S,D,1999\r\n1,1A,0D\r\n1,Ua,,,kV\r\n", "", "x.cfg",
                "line 3: analog channel 1: 5 fields, 10 or 13 expected"},
        BadCase{"multiplier", "S,D,1999\r\n1,1A,0D\r\n1,Ua,,,kV,x,1,0,-1,1,1,1,P\r\n", "", "x.cfg",
                "line 3: analog channel 1: multiplier a is not a number: 'x'"},
        BadCase{"nrates", kHead + "50\r\nz\r\n", "", "x.cfg", "line 6: number of sampling rates 'z' not in 0..999"},
        BadCase{"rate_line", kHead + "50\r\n1\r\n1000\r\n", "", "x.cfg", "line 7: sampling rate 'samp,endsamp' expected"},
        BadCase{"negative_rate", kHead + "50\r\n1\r\n-5,3\r\n", "", "x.cfg", "line 7: negative sampling rate"},
        BadCase{"no_type", kHead + "50\r\n1\r\n1000,2\r\n" + kDates, "", "x.cfg",
                "line 10: the file ends before the data file type"},
        BadCase{"type", kHead + "50\r\n1\r\n1000,2\r\n" + kDates + "HEX\r\n", "", "x.cfg",
                "line 10: data file type 'HEX' is not ASCII, BINARY, BINARY32 or FLOAT32"},
        BadCase{"faster_final_rate", cfg1999("2\r\n1000,3\r\n3000,6\r\n"), asciiData(6), "x.cfg",
                "sampling rates 1000 Hz, 3000 Hz: a record holds one rate and an optional slower final rate that divides it"},
        BadCase{"rate_not_dividing", cfg1999("2\r\n1000,3\r\n400,6\r\n"), asciiData(6), "x.cfg",
                "sampling rates 1000 Hz, 400 Hz: a record holds one rate and an optional slower final rate that divides it"},
        BadCase{"few_fields", cfg1999("1\r\n1000,2\r\n"), "1,0,5,1\r\n2,1000,6\r\n", "x.dat",
                "line 2: 3 fields, 4 expected (sample number, time stamp, 1 analog, 1 digital)"},
        BadCase{"value", cfg1999("1\r\n1000,2\r\n"), "1,0,5,1\r\n2,1000,abc,1\r\n", "x.dat",
                "line 2: analog value 1 'abc' is not a number"},
        BadCase{"digital", cfg1999("1\r\n1000,2\r\n"), "1,0,5,2\r\n", "x.dat", "line 1: digital value 1 '2' is not 0 or 1"},
        BadCase{"stamp", cfg1999("0\r\n0,2\r\n"), "1,0,5,1\r\n2,x,6,1\r\n", "x.dat", "line 2: time stamp 'x' is not a number"},
        BadCase{"steps_not_uniform", cfg1999("0\r\n0,4\r\n"), "1,0,5,1\r\n2,1000,5,1\r\n3,2500,5,1\r\n4,3000,5,1\r\n",
                "x.dat", "time stamps not uniform: the step from sample 2 to 3 is 1500, the mean step 1000 (more than 1 % apart)"},
        BadCase{"stamp_missing", cfg1999("0\r\n0,2\r\n"), "1,0,5,1\r\n2,,6,1\r\n", "x.dat",
                "sample 2 has no time stamp, and the configuration gives no sampling rate"},
        BadCase{"single_stamped_sample", cfg1999("0\r\n0,1\r\n"), "1,0,5,1\r\n", "x.dat",
                "a single sample timed by its time stamp alone has no rate"},
        BadCase{"no_samples", cfg1999("1\r\n1000,2\r\n", "BINARY"), "", "x.dat", "no samples"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ComtradeImport, RefusesFilesThatAreNotThere) {
    TempDir dir;
    writeText(dir / "alone.cfg", cfg1999("1\r\n1000,2\r\n"));
    EXPECT_EQ(importComtrade(dir / "alone.cfg", dir / "r.DAT").error, (dir / "alone.cfg") + ": no data file (.dat) beside it");
    writeText(dir / "x.cff", "S,D,2013\r\n");
    EXPECT_EQ(importComtrade(dir / "x.cff", dir / "r.DAT").error,
              (dir / "x.cff") + ": line 1: not a .cff: it does not begin with '--- file type: CFG ---'");
    writeText(dir / "y.cff", "--- file type: CFG ---\r\n" + cfg1999("1\r\n1000,2\r\n") + "--- file type: HDR ---\r\n");
    EXPECT_EQ(importComtrade(dir / "y.cff", dir / "r.DAT").error, (dir / "y.cff") + ": the .cff has no DAT part");
    // A .dat in capitals beside a lower-case .cfg is found.
    writeText(dir / "z.cfg", cfg1999("1\r\n1000,2\r\n"));
    writeText(dir / "z.DAT", asciiData(2));
    EXPECT_TRUE(importComtrade(dir / "z.cfg", dir / "r.DAT").ok);
}

TEST(ComtradeImport, TheRecordNamedMayNotBeTheFileImported) {
    TempDir dir;
    writeText(dir / "s.cfg", cfg1999("1\r\n1000,2\r\n"));
    writeText(dir / "s.dat", asciiData(2));
    const auto r = importComtrade(dir / "s.cfg", dir / "s.dat");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(test::readText(dir / "s.dat"), asciiData(2));
}

// ---------------------------------------------------------------- opening at start-up

TEST(ComtradeOpen, ARecordOrACOMTRADEFileOpensForTheView) {
    TempDir dir;
    const std::string tmp = dir / "tmp";
    std::filesystem::create_directory(tmp);
    const char* oldTmp = std::getenv("TMPDIR");
    const std::string saved = oldTmp ? oldTmp : "";
    ::setenv("TMPDIR", tmp.c_str(), 1);
    std::filesystem::copy_file(std::string(COMTRADE_TEST_DIR) + "/sample_bin.cfg", dir / "s.cfg");
    std::filesystem::copy_file(std::string(COMTRADE_TEST_DIR) + "/sample_bin.dat", dir / "s.dat");

    const OpenedRecord viaCfg = openForView(dir / "s.cfg", "");
    ASSERT_TRUE(viaCfg.record) << viaCfg.error;
    config::Configuration cfg;
    ASSERT_TRUE(config::applyConfigRecord(viaCfg.record->configRecord, cfg));
    EXPECT_EQ(cfg.channels.analog[0].ChnName, "VA");
    EXPECT_EQ(cfg.channels.sw[15].SWName, "ST_16");
    EXPECT_TRUE(viaCfg.recordPath.empty());
    EXPECT_TRUE(std::filesystem::is_empty(tmp)) << "the temporary record stays";

    const OpenedRecord viaDat = openForView(dir / "s.dat", dir / "kept.DAT");
    ASSERT_TRUE(viaDat.record) << viaDat.error;
    EXPECT_EQ(viaDat.recordPath, dir / "kept.DAT");
    const OpenedRecord viaRecord = openForView(dir / "kept.DAT", "");
    ASSERT_TRUE(viaRecord.record) << viaRecord.error;
    EXPECT_EQ(viaRecord.record->words, viaCfg.record->words);

    writeText(dir / "notes.txt", "hello");
    EXPECT_EQ(openForView(dir / "notes.txt", "").error,
              (dir / "notes.txt") + ": neither a record file nor a COMTRADE file (.cfg, .cff)");
    EXPECT_NE(openForView(dir / "absent.cfg", "").error, "");
    if (oldTmp) ::setenv("TMPDIR", saved.c_str(), 1);
    else ::unsetenv("TMPDIR");
}

}  // namespace
}  // namespace movanta::recording::comtrade
