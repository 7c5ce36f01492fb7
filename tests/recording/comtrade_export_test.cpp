// Records as COMTRADE: the exact bytes of a small record's exports, and the
// way back (record → COMTRADE → record) in every revision and format.
#include <gtest/gtest.h>

#include <fstream>

#include "base/gbk.h"
#include "comtrade_fixture.h"
#include "recording/comtrade.h"

namespace movanta::recording::comtrade {
namespace {

using test::TempDir;
using test::TestRecord;

// ---------------------------------------------------------------- golden files

/// Two analog channels (an AC current with a name in Chinese, a K-type
/// thermocouple whose name holds a comma), three switch channels, 4 frames
/// a block, 3 blocks of which the last is a tail compressed 2:1, the
/// trigger in block 1 at frame 1; codes that reach 0 and 4095.
TestRecord goldenRecord() {
    TestRecord r;
    r.cfg = fixture::makeConfig(2, 3, 4);
    r.cfg.channels.applyOneChannelPerLine();
    r.cfg.channels.CompressRatio = 2;
    auto& a0 = r.cfg.channels.analog[0];
    a0.ChnName = "A相电流";
    a0.ChnUnits = "A";
    a0.ChnCoeA = 0.5f;
    a0.ChnCoeB = 2.0f;
    a0.ChnIDDC = 0;
    auto& a1 = r.cfg.channels.analog[1];
    a1.ChnName = "炉温,1";
    a1.ChnUnits = "V";
    a1.ChnCoeB = 0.01f;
    a1.ChnIDDC = 4;
    r.cfg.channels.sw[0].SWName = "断路器";
    r.cfg.channels.sw[2].SWName = "保护动作";
    r.header = fixture::headerFor(r.cfg, 3);
    r.header.Total_Line = 2;
    r.header.TriggerTime = base::toOleDate({2024, 3, 15, 12, 34, 56, 789});
    r.header.PreBlocks = 1;
    r.header.TriggerOffset = 1;
    r.header.CompressedBlocks = 1;
    r.header.CompressRatio = 2;
    for (int i = 0; i < 12; ++i) {
        r.frames.push_back(static_cast<uint16_t>(i == 0 ? 0 : i == 1 ? 4095 : (i * 331) % 4096));
        r.frames.push_back(static_cast<uint16_t>(2048 + i * 10));
        r.frames.push_back(static_cast<uint16_t>((i % 8) | 0xFFF8));  // bits above SW2 are no channel
    }
    r.text = "故障录波\r\n第二行";
    return r;
}

struct GoldenCase {
    const char* name;
    int revision;
    DataFormat format;
    bool cff;
    int utcOffset;
};

class GoldenExport : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenExport, WritesTheKnownBytes) {
    const GoldenCase& c = GetParam();
    TempDir dir;
    goldenRecord().write(dir / "F20240315123456.DAT");
    ExportOptions o;
    o.revision = c.revision;
    o.format = c.format;
    o.cff = c.cff;
    o.utcOffsetMinutes = c.utcOffset;
    const auto r = exportRecordFile(dir / "F20240315123456.DAT", dir / c.name, o);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.warnings.empty());
    EXPECT_EQ(r.files, exportPaths(dir / c.name, o, true));
    const std::string goldenDir = std::string(COMTRADE_TEST_DIR) + "/golden/";
    const bool update = std::getenv("MOVANTA_UPDATE_GOLDEN") != nullptr;
    for (const std::string& file : r.files) {
        const std::string name = std::filesystem::path(file).filename().string();
        const auto written = fixture::readFile(file);
        if (update) fixture::writeFile(goldenDir + name, written);
        EXPECT_EQ(written, fixture::readFile(goldenDir + name)) << name << " differs from its golden file";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Comtrade, GoldenExport,
    ::testing::Values(GoldenCase{"r1999_binary", 1999, DataFormat::Binary, false, 0},
                      GoldenCase{"r1999_ascii", 1999, DataFormat::Ascii, false, 0},
                      GoldenCase{"r2013_binary32", 2013, DataFormat::Binary32, false, 480},
                      GoldenCase{"r2013_float32", 2013, DataFormat::Float32, true, -330}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- round trip

struct TripCase {
    const char* name;
    int revision;
    DataFormat format;
    bool cff;
};

struct TripRecord {
    const char* name;
    int analog, switches, bits, frames, blocks, compressed, ratio;
};

class RoundTrip : public ::testing::TestWithParam<std::tuple<TripCase, TripRecord>> {};

TEST_P(RoundTrip, KeepsEveryCode) {
    const auto& [t, shape] = GetParam();
    TempDir dir;
    TestRecord rec = test::makeRecord(shape.analog, shape.switches, shape.bits, shape.frames,
                                      shape.blocks, shape.compressed, shape.ratio, 7);
    if (shape.analog > 1) rec.cfg.channels.analog[1].ChnIDDC = 8;  // Pt: a kind that travels in ccbm
    rec.write(dir / "in.DAT");
    ExportOptions o;
    o.revision = t.revision;
    o.format = t.format;
    o.cff = t.cff;
    const auto out = exportRecordFile(dir / "in.DAT", dir / "x", o);
    ASSERT_TRUE(out.ok) << out.error;
    const auto in = importComtrade(out.files[0], dir / "back.DAT");
    ASSERT_TRUE(in.ok) << in.error;
    EXPECT_FALSE(in.partial);

    FileSource back(dir / "back.DAT");
    ASSERT_TRUE(checkRecord(back).ok);
    const auto load = loadHistoryRecord(back, true, 0, 0);
    ASSERT_TRUE(load.record);
    const HistoryRecord& h = *load.record;
    config::Configuration cfg;
    ASSERT_TRUE(config::applyConfigRecord(h.configRecord, cfg));

    // The frames of a compressed tail come back as a tail; the block size
    // is the import's choice, the trigger frame and its time are the record's.
    const auto frameOf = [](const RecordHeader& x, int64_t blocks) { return blocks * x.NumSamp; };
    EXPECT_EQ(frameOf(h.header, h.header.TotalBlocks), rec.frameCount());
    EXPECT_EQ(frameOf(h.header, h.header.CompressedBlocks), frameOf(rec.header, rec.header.CompressedBlocks));
    if (rec.header.CompressedBlocks > 0) {
        EXPECT_EQ(h.header.CompressRatio, rec.header.CompressRatio);
    }
    EXPECT_EQ(frameOf(h.header, h.header.PreBlocks) + h.header.TriggerOffset,
              frameOf(rec.header, rec.header.PreBlocks) + rec.header.TriggerOffset);
    const auto triggerPoint = [](const RecordHeader& x) {
        return x.TriggerTime + x.TriggerOffset / static_cast<double>(x.SampleRate) / 86400.0;
    };
    EXPECT_NEAR(triggerPoint(h.header), triggerPoint(rec.header), 2e-6 / 86400);
    EXPECT_EQ(h.header.SampleRate, rec.header.SampleRate);
    if (shape.analog > 0) {
        EXPECT_EQ(cfg.card.ADBit, rec.cfg.card.ADBit);
        EXPECT_EQ(cfg.card.VZero, rec.cfg.card.VZero);
    }
    EXPECT_EQ(h.text, rec.text);

    // BINARY holds no -32768: a 16-bit code 0 comes back as 1.
    const bool zeroMoves = t.format == DataFormat::Binary && shape.bits == 16;
    int64_t moved = 0;
    ASSERT_EQ(h.words.size(), rec.frames.size());
    for (int64_t f = 0; f < rec.frameCount(); ++f) {
        for (int c = 0; c < shape.analog; ++c) {
            const uint16_t want = rec.code(f, c);
            const uint16_t got = h.words[static_cast<std::size_t>(f * h.frameWords + c)];
            if (zeroMoves && want == 0 && got == 1) {
                ++moved;
                continue;
            }
            ASSERT_EQ(got, want) << "frame " << f << " channel " << c;
        }
        for (int k = 0; k < shape.switches; ++k)
            ASSERT_EQ((h.words[static_cast<std::size_t>(f * h.frameWords + shape.analog + k / 16)] >> (k % 16)) & 1,
                      rec.bit(f, k))
                << "frame " << f << " switch " << k;
    }
    EXPECT_EQ(moved > 0, zeroMoves);
    EXPECT_EQ(out.warnings.size(), zeroMoves ? 1u : 0u);
    for (int c = 0; c < shape.analog; ++c) {
        const auto& a = rec.cfg.channels.analog[static_cast<std::size_t>(c)];
        const auto& b = cfg.channels.analog[static_cast<std::size_t>(c)];
        EXPECT_EQ(b.ChnName, a.ChnName);
        EXPECT_EQ(b.ChnUnits, a.ChnUnits);
        EXPECT_EQ(b.ChnCoeA, a.ChnCoeA) << "channel " << c;
        EXPECT_EQ(b.ChnCoeB, a.ChnCoeB) << "channel " << c;
        EXPECT_EQ(b.ChnIDDC, a.ChnIDDC) << "channel " << c;
    }
    for (int k = 0; k < shape.switches; ++k)
        EXPECT_EQ(cfg.channels.sw[static_cast<std::size_t>(k)].SWName, rec.cfg.channels.sw[static_cast<std::size_t>(k)].SWName);
}

INSTANTIATE_TEST_SUITE_P(
    Comtrade, RoundTrip,
    ::testing::Combine(
        ::testing::Values(TripCase{"r1999_ascii", 1999, DataFormat::Ascii, false},
                          TripCase{"r1999_binary", 1999, DataFormat::Binary, false},
                          TripCase{"r2013_binary", 2013, DataFormat::Binary, false},
                          TripCase{"r2013_binary32", 2013, DataFormat::Binary32, false},
                          TripCase{"r2013_float32", 2013, DataFormat::Float32, false},
                          TripCase{"cff_ascii", 2013, DataFormat::Ascii, true},
                          TripCase{"cff_binary32", 2013, DataFormat::Binary32, true}),
        ::testing::Values(TripRecord{"bits12_tail", 3, 20, 12, 30, 6, 2, 3},
                          TripRecord{"bits16", 4, 17, 16, 50, 4, 0, 1},
                          TripRecord{"bits8_full", 100, 192, 8, 10, 3, 0, 1},
                          TripRecord{"switches_only", 0, 5, 12, 8, 2, 0, 1})),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

// ---------------------------------------------------------------- ranges and refusals

TEST(ComtradeExport, ABlockRangeKeepsItsPlaceInTime) {
    TempDir dir;
    TestRecord rec = test::makeRecord(2, 0, 12, 10, 5, 0, 1, 3);
    rec.write(dir / "in.DAT");
    const auto out = exportRecordFile(dir / "in.DAT", dir / "x", {}, 2, 3);
    ASSERT_TRUE(out.ok) << out.error;
    EXPECT_EQ(out.samples, 20);
    const auto in = importComtrade(dir / "x.cfg", dir / "back.DAT");
    ASSERT_TRUE(in.ok) << in.error;
    // The trigger (block 1, frame 3) lies before the range: the import puts
    // it at the range's first frame, and the time of that frame is kept.
    EXPECT_EQ(in.header.PreBlocks, 0);
    EXPECT_EQ(in.header.TriggerOffset, 0);
    const double frame20 = rec.header.TriggerTime + 10.0 / 2500.0 / 86400.0;
    EXPECT_NEAR(in.header.TriggerTime, frame20, 2e-6 / 86400);
}

TEST(ComtradeExport, RefusesWhatItCannotWriteTruly) {
    TempDir dir;
    TestRecord rec = test::makeRecord(1, 0, 12, 4, 2, 0, 1, 1);
    rec.write(dir / "rec.DAT");
    struct Case {
        ExportOptions o;
        const char* error;
    };
    ExportOptions b32;
    b32.format = DataFormat::Binary32;
    ExportOptions cff1999;
    cff1999.cff = true;
    ExportOptions gbk2013;
    gbk2013.revision = 2013;
    gbk2013.encoding = TextEncoding::Gbk;
    for (const Case& c : {Case{b32, "BINARY32 needs revision 2013"}, Case{cff1999, ".cff needs revision 2013"},
                          Case{gbk2013, "revision 2013 files are UTF-8"}}) {
        const auto r = exportRecordFile(dir / "rec.DAT", dir / "x", c.o);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, c.error);
    }
    // A record cut in its blocks, and an export that would overwrite the
    // record (on a file system that ignores case, x.dat is X.DAT).
    auto bytes = fixture::readFile(dir / "rec.DAT");
    bytes.resize(100);
    fixture::writeFile(dir / "cut.DAT", bytes);
    const auto cut = exportRecordFile(dir / "cut.DAT", dir / "y", {});
    EXPECT_FALSE(cut.ok);
    EXPECT_NE(cut.error.find("not a whole record"), std::string::npos) << cut.error;
    std::filesystem::create_hard_link(dir / "rec.DAT", dir / "z.dat");
    const auto self = exportRecordFile(dir / "rec.DAT", dir / "z", {});
    EXPECT_FALSE(self.ok);
    EXPECT_NE(self.error.find("is the record itself"), std::string::npos) << self.error;
    EXPECT_EQ(fixture::readFile(dir / "rec.DAT"), fixture::readFile(dir / "z.dat"));
    EXPECT_FALSE(std::filesystem::exists(dir / "z.cfg"));
}

TEST(ComtradeExport, ReportsProgressAndACancelLeavesNothing) {
    TempDir dir;
    TestRecord rec = test::makeRecord(1, 0, 12, 4, 2, 0, 1, 1);
    rec.write(dir / "rec.DAT");
    ExportOptions o;
    int64_t last = -1, total = -1;
    o.progress = [&](int64_t done, int64_t all) {
        EXPECT_GT(done, last);
        last = done;
        total = all;
        return true;
    };
    const auto whole = exportRecordFile(dir / "rec.DAT", dir / "whole", o);
    ASSERT_TRUE(whole.ok) << whole.error;
    EXPECT_EQ(last, total);
    EXPECT_EQ(total, whole.samples);

    o.progress = [](int64_t, int64_t) { return false; };
    const auto stopped = exportRecordFile(dir / "rec.DAT", dir / "stopped", o);
    EXPECT_FALSE(stopped.ok);
    EXPECT_TRUE(stopped.cancelled);
    EXPECT_TRUE(stopped.files.empty());
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().rfind("stopped", 0), std::string::npos) << e.path();
}

TEST(ComtradeExport, TheWindowProposesAndTakesBaseNames) {
    EXPECT_EQ(proposedExportBase("/d/rec/F20230315120000.DAT", "/other", 0.0), "/d/rec/F20230315120000");
    // 2023-03-15 12:00:00 as a date-time.
    EXPECT_EQ(proposedExportBase("", "/d/rec", 45000.5), "/d/rec/F20230315120000");
    EXPECT_EQ(proposedExportBase("", "/d/rec/", 45000.5), "/d/rec/F20230315120000");
    for (const auto& [chosen, base] : std::vector<std::pair<std::string, std::string>>{
             {"/x/a.cfg", "/x/a"}, {"/x/a.CFF", "/x/a"}, {"/x/a.Dat", "/x/a"}, {"/x/a.hdr", "/x/a"},
             {"/x/a", "/x/a"}, {"/x/a.b.c", "/x/a.b.c"}, {"/x/a.cfg.txt", "/x/a.cfg.txt"}})
        EXPECT_EQ(exportBaseOf(chosen), base) << chosen;
}

TEST(ComtradeExport, TheWindowsRecordExportsLikeItsFile) {
    // A record shown in the window (loaded, or just taken by a run without
    // a file) exports the same bytes as its file.
    TempDir dir;
    TestRecord rec = goldenRecord();
    rec.write(dir / "rec.DAT");
    const auto file = exportRecordFile(dir / "rec.DAT", dir / "a", {});
    ASSERT_TRUE(file.ok) << file.error;
    FileSource src(dir / "rec.DAT");
    auto loaded = loadHistoryRecord(src, true, 0, 0);
    ASSERT_TRUE(loaded.record);
    const auto viaLoad = exportHistoryRecord(*loaded.record, loaded.record->configRecord, dir / "b", {});
    ASSERT_TRUE(viaLoad.ok) << viaLoad.error;
    HistoryRecord taken = *loaded.record;
    taken.header = RecordHeader{};  // as the fault recorder hands it over
    taken.configRecord.clear();
    const auto viaRun = exportHistoryRecord(taken, loaded.record->configRecord, dir / "c", {});
    ASSERT_TRUE(viaRun.ok) << viaRun.error;
    for (const char* ext : {".cfg", ".dat", ".hdr"}) {
        EXPECT_EQ(fixture::readFile(dir / (std::string("b") + ext)), fixture::readFile(dir / (std::string("a") + ext))) << ext;
        EXPECT_EQ(fixture::readFile(dir / (std::string("c") + ext)), fixture::readFile(dir / (std::string("a") + ext))) << ext;
    }
}

}  // namespace
}  // namespace movanta::recording::comtrade
