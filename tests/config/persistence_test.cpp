#include <gtest/gtest.h>

#include "base/settings_store.h"
#include "config/persistence.h"
#include "test_support.h"

namespace movanta::config {
namespace {

using movanta::testing::storeFromText;
using movanta::testing::TempDir;
using movanta::testing::unboundContext;

Configuration loaded(base::SettingsStore& store, const LoadContext& ctx) {
    Configuration cfg;
    loadAll(store, cfg, ctx);
    return cfg;
}

TEST(Persistence, EmptyStoreGivesTheDefaultModel) {
    TempDir dir;
    base::SettingsStore store(dir.path(), "\\SOFTWARE\\Movanta");
    const Configuration cfg = loaded(store, unboundContext());
    const ChannelModel& m = cfg.channels;
    EXPECT_EQ(m.Analog_Num, 4);
    EXPECT_EQ(m.SW_Num, 0);
    EXPECT_EQ(m.TotalPages, 1);
    EXPECT_EQ(m.colors.ColorNum, 16);
    EXPECT_EQ(cfg.card.NumChn, 4);
    EXPECT_EQ(m.Total_Line, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(m.analog[i].ChnName, "Chn" + std::to_string(i));
        EXPECT_EQ(m.analog[i].ChnUnits, "V");
        EXPECT_EQ(m.analog[i].ChnIDDC, static_cast<int>(ChannelKind::DC));
        EXPECT_EQ(m.analog[i].ChnGroupNo, i);
        EXPECT_EQ(m.analog[i].ChnAxialZero, 2048);
    }
    EXPECT_EQ(m.lineStart[m.Total_Line], m.Analog_Num);
    EXPECT_EQ(cfg.recorder.RemoteAllow, "127.0.0.0/8, ::1");  // a fresh install: this machine only
    EXPECT_EQ(cfg.card.SimulateAD, 1);  // no driver: the simulated source stands in
    EXPECT_EQ(cfg.card.BegChn, 4);      // the default card reports switch inputs
    EXPECT_EQ(cfg.recorder.WinTitle, "记录示波器");
    EXPECT_EQ(cfg.recorder.StartNum, 1);
    // The start counter is written back at once.
    base::SettingsStore reread(dir.path(), "\\SOFTWARE\\Movanta");
    ASSERT_TRUE(reread.load());
    EXPECT_EQ(reread.key("Movanta").readInt("StartNum", 0), 1);
}

/// A configuration in which every saved value differs from its default.
Configuration distinctive(const LoadContext& ctx) {
    Configuration c;
    c.setDefaults(ctx.capacity, ctx.instance);
    c.card.IOBase = 0x2A0;
    c.card.PhysAddr = 0xC8000;
    c.card.IRQNum = 11;
    c.card.NumBuf = 7;
    c.card.NumSamp = 512;
    c.card.FrqSamp = 25600;
    c.card.AmpGain = 4;
    c.card.SimulateAD = 1;
    c.card.SimulateRandom = 1;
    c.card.SimulateType = 1;
    c.card.SimulateInterval = 250;
    c.card.SimulateFile = "/data/记录/F20240101120000.DAT";
    c.card.OnlineFilter = 1;
    c.card.FilterCoe = 900;
    c.card.OnlineResamp = 1;
    c.card.ResampNum = 4;
    c.card.ResampMode = 2;
    c.card.AutoSendIOCtl = 1;
    c.card.IOCtl_OutSize = 3;
    c.card.Num_IOCtl = 3;
    c.card.IOCtlData = {1, 2, 3};
    ChannelModel& m = c.channels;
    m.Analog_Num = 6;
    m.Total_Line = 6;
    m.SW_Num = 20;
    m.TotalPages = 3;
    m.ACFrq = 60.0f;
    m.EnvTemp = -101.0f;
    m.CompressRatio = 7;
    m.CompressType = 3;
    for (int i = 0; i < 6; ++i) {
        AnalogChannel& a = m.analog[i];
        a.ChnName = "电压U" + std::to_string(i);
        a.ChnUnits = "kV";
        a.ChnCoeA = 0.25f * i;
        a.ChnCoeB = 1.5f + i;
        a.ChnIDDC = i % 10;
        a.ChnPageNo = i % 3;
        a.ChnPreAmp = 2.5f;
        a.ChnACompressType = 5;
        a.ChnDigiPoint = 2;
        a.ChnYWeight = 150;
        a.ChnAxialZero = 1000 + i;
        m.lines[i].AName = "线路" + std::to_string(i);
        m.lines[i].Units = "A";
    }
    for (int k = 0; k < 20; ++k) {
        SwitchChannel& s = m.sw[k];
        s.SWName = "开关" + std::to_string(k);
        s.SWStartID = k % 6;
        s.SWPreRecordTime = 100 + k;
        s.SWRecordTime = 600 + k;
        s.SWCompressRecordTime = 10 * k;
        s.SWPageNo = k % 3;
        s.SWBCompressType = k % 6;
        s.SWYWeight = 70;
    }
    m.colors.ColorNum = 20;
    m.colors.rows[0][2] = 0x123456;
    m.colors.rows[1][19] = 0xABCDEF;
    m.colors.screenFont = {"Noto Sans CJK SC", 11, 0};
    c.print.WMFScaleNum = 4;
    c.print.IDBGWhite = 1;
    c.SavePath = "/srv/records/";
    RecorderSettings& r = c.recorder;
    r.WinTitle = "一号机组";
    r.MaxBlock = 300;
    r.FaultBlockNum = 40;
    r.CompressFaultBlockNum = 12;
    r.FileNum = 50;
    r.EndBlock = 9000;
    r.MovantaDispFrq = 500;
    r.AutoPrint = 1;
    r.ServerIP = "10.0.0.7";
    r.AutoStart = 1;
    r.AutoRestoreCfg = 0;
    r.NetworkStatus = 2;
    c.view.IDScope = 5;
    c.view.XZoom = 8;
    c.view.IDMonitor = 0;
    c.marks.Mark2 = 777;
    c.marks.MarkAnalSpeedScale = 0.5f;
    c.marks.MarkSpeedUnit = "Hz";
    c.mainWindow = {10, 20, 800, 600};
    c.gridOrder[0] = 5;
    c.gridOrder[5] = 0;
    m.vpage.analogCount = 3;
    m.vpage.switchCount = 2;
    m.vpage.list[0] = 5;
    m.vpage.list[3] = 19;
    m.vpages[2].analogCount = 2;
    m.vpages[2].switchCount = 1;
    m.vpages[2].list[0] = 4;
    m.vpages[2].list[2] = 7;
    m.VPageNum = 2;
    c.recentPageFiles = {"/tmp/a.vpc", "/tmp/b.vpc"};
    return c;
}

void expectSameSettings(const Configuration& a, const Configuration& b) {
    EXPECT_EQ(a.card.IOBase, b.card.IOBase);
    EXPECT_EQ(a.card.PhysAddr, b.card.PhysAddr);
    EXPECT_EQ(a.card.IRQNum, b.card.IRQNum);
    EXPECT_EQ(a.card.NumBuf, b.card.NumBuf);
    EXPECT_EQ(a.card.NumSamp, b.card.NumSamp);
    EXPECT_EQ(a.card.FrqSamp, b.card.FrqSamp);
    EXPECT_EQ(a.card.AmpGain, b.card.AmpGain);
    EXPECT_EQ(a.card.SimulateRandom, b.card.SimulateRandom);
    EXPECT_EQ(a.card.SimulateType, b.card.SimulateType);
    EXPECT_EQ(a.card.SimulateInterval, b.card.SimulateInterval);
    EXPECT_EQ(a.card.SimulateFile, b.card.SimulateFile);
    EXPECT_EQ(a.card.OnlineFilter, b.card.OnlineFilter);
    EXPECT_EQ(a.card.FilterCoe, b.card.FilterCoe);
    EXPECT_EQ(a.card.OnlineResamp, b.card.OnlineResamp);
    EXPECT_EQ(a.card.ResampNum, b.card.ResampNum);
    EXPECT_EQ(a.card.ResampMode, b.card.ResampMode);
    EXPECT_EQ(a.card.AutoSendIOCtl, b.card.AutoSendIOCtl);
    EXPECT_EQ(a.card.IOCtl_OutSize, b.card.IOCtl_OutSize);
    EXPECT_EQ(a.card.Num_IOCtl, b.card.Num_IOCtl);
    EXPECT_EQ(a.card.IOCtlData, b.card.IOCtlData);
    const ChannelModel& m = a.channels;
    const ChannelModel& n = b.channels;
    EXPECT_EQ(m.Analog_Num, n.Analog_Num);
    EXPECT_EQ(m.SW_Num, n.SW_Num);
    EXPECT_EQ(m.TotalPages, n.TotalPages);
    EXPECT_EQ(m.ACFrq, n.ACFrq);
    EXPECT_EQ(m.EnvTemp, n.EnvTemp);
    EXPECT_EQ(m.CompressRatio, n.CompressRatio);
    EXPECT_EQ(m.CompressType, n.CompressType);
    for (int i = 0; i < m.Analog_Num; ++i) {
        const AnalogChannel& x = m.analog[i];
        const AnalogChannel& y = n.analog[i];
        EXPECT_EQ(x.ChnName, y.ChnName);
        EXPECT_EQ(x.ChnUnits, y.ChnUnits);
        EXPECT_EQ(x.ChnCoeA, y.ChnCoeA);
        EXPECT_EQ(x.ChnCoeB, y.ChnCoeB);
        EXPECT_EQ(x.ChnIDDC, y.ChnIDDC);
        EXPECT_EQ(x.ChnPageNo, y.ChnPageNo);
        EXPECT_EQ(x.ChnPreAmp, y.ChnPreAmp);
        EXPECT_EQ(x.ChnACompressType, y.ChnACompressType);
        EXPECT_EQ(x.ChnDigiPoint, y.ChnDigiPoint);
        EXPECT_EQ(x.ChnYWeight, y.ChnYWeight);
        EXPECT_EQ(x.ChnAxialZero, y.ChnAxialZero);
        EXPECT_EQ(m.lines[i].AName, n.lines[i].AName);
        EXPECT_EQ(m.lines[i].Units, n.lines[i].Units);
    }
    for (int k = 0; k < m.SW_Num; ++k) {
        const SwitchChannel& x = m.sw[k];
        const SwitchChannel& y = n.sw[k];
        EXPECT_EQ(x.SWName, y.SWName);
        EXPECT_EQ(x.SWStartID, y.SWStartID);
        EXPECT_EQ(x.SWPreRecordTime, y.SWPreRecordTime);
        EXPECT_EQ(x.SWRecordTime, y.SWRecordTime);
        EXPECT_EQ(x.SWCompressRecordTime, y.SWCompressRecordTime);
        EXPECT_EQ(x.SWPageNo, y.SWPageNo);
        EXPECT_EQ(x.SWBCompressType, y.SWBCompressType);
        EXPECT_EQ(x.SWYWeight, y.SWYWeight);
    }
    EXPECT_EQ(m.colors.ColorNum, n.colors.ColorNum);
    EXPECT_EQ(m.colors.rows, n.colors.rows);
    EXPECT_EQ(m.colors.screenFont.name, n.colors.screenFont.name);
    EXPECT_EQ(m.colors.screenFont.size, n.colors.screenFont.size);
    EXPECT_EQ(a.print.WMFScaleNum, b.print.WMFScaleNum);
    EXPECT_EQ(a.print.IDBGWhite, b.print.IDBGWhite);
    EXPECT_EQ(a.SavePath, b.SavePath);
    EXPECT_EQ(a.recorder.WinTitle, b.recorder.WinTitle);
    EXPECT_EQ(a.recorder.MaxBlock, b.recorder.MaxBlock);
    EXPECT_EQ(a.recorder.FaultBlockNum, b.recorder.FaultBlockNum);
    EXPECT_EQ(a.recorder.CompressFaultBlockNum, b.recorder.CompressFaultBlockNum);
    EXPECT_EQ(a.recorder.FileNum, b.recorder.FileNum);
    EXPECT_EQ(a.recorder.EndBlock, b.recorder.EndBlock);
    EXPECT_EQ(a.recorder.MovantaDispFrq, b.recorder.MovantaDispFrq);
    EXPECT_EQ(a.recorder.AutoPrint, b.recorder.AutoPrint);
    EXPECT_EQ(a.recorder.ServerIP, b.recorder.ServerIP);
    EXPECT_EQ(a.recorder.AutoStart, b.recorder.AutoStart);
    EXPECT_EQ(a.recorder.AutoRestoreCfg, b.recorder.AutoRestoreCfg);
    EXPECT_EQ(a.recorder.NetworkStatus, b.recorder.NetworkStatus);
    EXPECT_EQ(a.view.IDScope, b.view.IDScope);
    EXPECT_EQ(a.view.XZoom, b.view.XZoom);
    EXPECT_EQ(a.view.IDMonitor, b.view.IDMonitor);
    EXPECT_EQ(a.marks.Mark2, b.marks.Mark2);
    EXPECT_EQ(a.marks.MarkAnalSpeedScale, b.marks.MarkAnalSpeedScale);
    EXPECT_EQ(a.marks.MarkSpeedUnit, b.marks.MarkSpeedUnit);
    EXPECT_EQ(a.mainWindow, b.mainWindow);
    EXPECT_EQ(a.gridOrder, b.gridOrder);
    EXPECT_EQ(m.vpage.analogCount, n.vpage.analogCount);
    EXPECT_EQ(m.vpage.switchCount, n.vpage.switchCount);
    for (int i = 0; i < m.vpage.analogCount + m.vpage.switchCount; ++i)
        EXPECT_EQ(m.vpage.list[i], n.vpage.list[i]) << i;
    EXPECT_EQ(m.vpages[2].analogCount, n.vpages[2].analogCount);
    EXPECT_EQ(m.vpages[2].list[0], n.vpages[2].list[0]);
    EXPECT_EQ(m.vpages[2].list[2], n.vpages[2].list[2]);
    EXPECT_EQ(m.VPageNum, n.VPageNum);
    EXPECT_EQ(a.recentPageFiles, b.recentPageFiles);
}

TEST(Persistence, EverySettingRoundTripsThroughTheStoreFile) {
    for (int variant : {0, 1}) {
        TempDir dir;
        const LoadContext ctx = unboundContext(variant);
        const Configuration original = distinctive(ctx);
        {
            base::SettingsStore store(dir.path(), "\\SOFTWARE\\Movanta");
            saveAll(store, original, ctx);
            saveWindowState(store, original);
            ASSERT_TRUE(store.save());
        }
        base::SettingsStore store(dir.path(), "\\SOFTWARE\\Movanta");
        ASSERT_TRUE(store.load());
        EXPECT_FALSE(store.damaged());
        const Configuration back = loaded(store, ctx);
        SCOPED_TRACE(variant);
        expectSameSettings(original, back);
        EXPECT_NE(store.key(variant == 0 ? "ADCard\\Line" : "ADCard\\Group").readInt("Analog_Num", -1), -1);
    }
}

TEST(Persistence, HandEditedFileLoadsWithDefaultsAndNoCrash) {
    TempDir dir;
    base::SettingsStore store = storeFromText(dir.path(),
        "[adcard\\group]\n"
        "\"ANALOG_NUM\"=dword:00000008\n"
        "\"ACFrq\"=dword:0000003c\n"              // a float stored as an integer
        "this line is garbage\n"
        "\"ChnName2\"=\"第二通道\"\n"
        "\"chnyweight3\"=dword:00000001\n"
        "\"ChnCoeB1\"=hex:00,00,00,00,00,00,00,40\n"  // 2.0
        "\"ChnCoeA1\"=hex:00,00\n"                 // wrong length
        "\"SW_Num\"=dword:000000ff\n"
        "[Movanta]\n"
        "\"MaxBlock\"=dword:0000000f\n"
        "\"ResampMode\"=dword:00000000\n"
        "\"WinTitle\"=\"\"\n"
        "\"RemoteAllow\"=\"\"\n");
    EXPECT_TRUE(store.damaged());
    const Configuration cfg = loaded(store, unboundContext());
    const ChannelModel& m = cfg.channels;
    // Writing the start counter back kept the person's file aside first.
    EXPECT_TRUE(std::filesystem::exists(store.filePath().string() + ".bad"));
    EXPECT_EQ(m.Analog_Num, 8);
    EXPECT_EQ(m.ACFrq, 50.0f);
    EXPECT_EQ(m.analog[2].ChnName, "第二通道");
    EXPECT_EQ(m.analog[5].ChnName, "Chn5");
    EXPECT_EQ(m.analog[3].ChnYWeight, 5);
    EXPECT_EQ(m.analog[1].ChnCoeB, 2.0f);
    EXPECT_EQ(m.analog[1].ChnCoeA, 0.0f);
    EXPECT_EQ(m.SW_Num, 192);
    EXPECT_EQ(cfg.recorder.MaxBlock, 15);
    EXPECT_EQ(cfg.recorder.FaultBlockNum, 5);
    EXPECT_LE(cfg.recorder.CompressFaultBlockNum, 5);
    EXPECT_EQ(cfg.recorder.WinTitle, "记录示波器");
    EXPECT_EQ(cfg.recorder.RemoteAllow, "");  // a store that has the value keeps it
}

TEST(Persistence, MarkSettingsKeepEveryFieldAndTakeTheirDefaults) {
    TempDir dir;
    {
        // Nothing stored: the defaults; an emptied speed unit reads "r/min".
        base::SettingsStore store =
            storeFromText(dir.path(), "[Movanta]\n\"MarkSpeedUnit\"=\"\"\n");
        const Configuration cfg = loaded(store, unboundContext());
        EXPECT_EQ(cfg.marks, MarkSettings{});
        EXPECT_EQ(cfg.marks.MarkSpeedUnit, "r/min");
        EXPECT_EQ(cfg.view.IDTrace, 1);
        EXPECT_EQ(cfg.view.IDTraceTrans, 1);
    }
    Configuration c;
    c.setDefaults(unboundContext().capacity, unboundContext().instance);
    MarkSettings& m = c.marks;
    m = {.Mark1 = 7,
         .Mark2 = 70,
         .Mark1_V = 11,
         .Mark2_V = 111,
         .MarkType1 = 19,
         .MarkType2 = 17,
         .MarkAnalSpeedNumP1 = 3,
         .MarkAnalSpeedNumP2 = 4,
         .MarkAnalSpeedNumS1 = 5,
         .MarkAnalSpeedNumS2 = 6,
         .MarkAnalSpeedThresholdV = 2500,
         .MarkAnalSpeedScale = 0.25f,
         .MarkSpeedUnit = "转/分",
         .MarkInc1 = 3,
         .MarkInc2 = 4,
         .MarkHarmonics1 = 0,
         .MarkHarmonics2 = 5,
         .MarkAlgorithm1 = 2,
         .MarkAlgorithm2 = 3,
         .MarkRatioN2 = 20,
         .MarkRatioRN2 = 30,
         .MarkPeriodN2 = 40};
    c.view.IDTrace = 0;
    c.view.IDTraceTrans = 0;
    {
        base::SettingsStore store(dir.path(), "\\SOFTWARE\\Movanta");
        saveAll(store, c, unboundContext());
        ASSERT_TRUE(store.save());
    }
    base::SettingsStore store(dir.path(), "\\SOFTWARE\\Movanta");
    ASSERT_TRUE(store.load());
    const Configuration back = loaded(store, unboundContext());
    EXPECT_EQ(back.marks, c.marks);  // type 19 too: it restarts as 0 only in the window
    EXPECT_EQ(back.view.IDTrace, 0);
    EXPECT_EQ(back.view.IDTraceTrans, 0);
}

TEST(Persistence, CardValueRules) {
    TempDir dir;
    {
        base::SettingsStore store = storeFromText(dir.path(),
            "[ADCard]\n\"ADBit\"=dword:00000010\n\"ResampMode\"=dword:00000000\n"
            "\"FilterCoe\"=dword:00000000\n\"ResampNum\"=dword:00002710\n");
        const Configuration cfg = loaded(store, unboundContext());
        EXPECT_EQ(cfg.card.ADBit, 16);
        EXPECT_EQ(cfg.card.VZero, 32768.0f);
        EXPECT_EQ(cfg.card.VMax, 65535.0f);
        EXPECT_EQ(cfg.card.ResampMode, 2);
        EXPECT_EQ(cfg.card.FilterCoe, 1);
        EXPECT_EQ(cfg.card.ResampNum, 1000);
        EXPECT_EQ(cfg.channels.analog[0].ChnAxialZero, 32768);
    }
    {
        // Another card name: the stored resolution is not consulted.
        base::SettingsStore store = storeFromText(dir.path(), "[ADCard1]\n\"ADBit\"=dword:00000010\n");
        const Configuration cfg = loaded(store, unboundContext(1, 1));
        EXPECT_EQ(cfg.card.ADBit, 12);
        EXPECT_EQ(cfg.card.VZero, 2048.0f);
    }
    {
        // A bound driver supplies the codes; the resolution follows them.
        LoadContext ctx = unboundContext();
        ctx.capacity.bound = true;
        ctx.capacity.cardName = "PCI9111";
        ctx.capacity.zeroCode = 8192.0f;
        ctx.capacity.fullScaleCode = 16383.0f;
        ctx.capacity.channelFrq = [](int32_t n, int32_t f) { return static_cast<float>(f) / n; };
        base::SettingsStore store = storeFromText(dir.path(), "[PCI9111]\n\"ADBit\"=dword:00000010\n");
        const Configuration cfg = loaded(store, ctx);
        EXPECT_EQ(cfg.card.ADBit, 14);
        EXPECT_EQ(cfg.card.SimulateAD, 0);
        EXPECT_FLOAT_EQ(cfg.card.ChnFrq, 2500.0f);
    }
}

TEST(Persistence, DeviceDataIsWrittenOnlyWhenThereIsSome) {
    TempDir dir;
    base::SettingsStore store = storeFromText(dir.path(),
        "[ADCard]\n\"Num_IOCtl\"=dword:00000000\n\"IOCtlData\"=hex:01,02\n");
    LoadContext ctx = unboundContext();
    Configuration cfg = loaded(store, ctx);
    EXPECT_TRUE(cfg.card.IOCtlData.empty());
    saveAll(store, cfg, ctx);
    EXPECT_EQ(store.key("ADCard").readBinary("IOCtlData"), (std::vector<uint8_t>{1, 2}));

    // A count larger than the stored bytes never promises more than is held.
    base::SettingsStore lying = storeFromText(dir.path(),
        "[ADCard]\n\"Num_IOCtl\"=dword:7fffffff\n\"IOCtlData\"=hex:01,02\n");
    cfg = loaded(lying, ctx);
    EXPECT_EQ(cfg.card.Num_IOCtl, 2);
    EXPECT_EQ(cfg.card.IOCtlData.size(), 2u);
}

TEST(Persistence, ColourRowsAreFilled) {
    TempDir dir;
    base::SettingsStore store = storeFromText(dir.path(),
        "[Color]\n\"ColorNum\"=dword:00000002\n\"Color0\"=dword:00000001\n\"Color_1\"=dword:00000002\n");
    const ColorScheme cs = loaded(store, unboundContext()).channels.colors;
    EXPECT_EQ(cs.ColorNum, 16);
    EXPECT_EQ(cs.rows[0][0], 1u);
    EXPECT_EQ(cs.rows[1][1], 2u);
    EXPECT_EQ(cs.rows[0][1], 0x008000u);  // in use but missing
    for (int e = 2; e < kColorSlots; ++e) {
        EXPECT_EQ(cs.rows[0][e], defaultColor(0, e)) << e;
        EXPECT_EQ(cs.rows[1][e], defaultColor(1, e)) << e;
    }
}

TEST(Persistence, VPageSlotsAreTakenOnlyWithinTheCounts) {
    TempDir dir;
    base::SettingsStore store = storeFromText(dir.path(),
        "[ADCard\\Group]\n\"Analog_Num\"=dword:00000004\n\"SW_Num\"=dword:00000003\n"
        "[FormSize]\n"
        "\"VPAnalog\"=dword:00000002\n\"VPBin\"=dword:00000001\n"
        "\"VP\"=hex:03,00,00,00,63,00,00,00,02,00,00,00\n"          // 99 is clamped to 3
        "\"VPAnalog0\"=dword:00000004\n\"VPBin0\"=dword:00000000\n"  // = Analog_Num: not taken
        "\"VPAnalog1\"=dword:00000001\n\"VPBin1\"=dword:00000002\n\"VP1\"=hex:01,00,00,00,00,00,00,00,ff,ff,ff,ff\n"
        "\"VPAnalog2\"=dword:00000003\n"                               // switch count missing
        "\"VPageNum\"=dword:00000009\n");
    const ChannelModel m = loaded(store, unboundContext()).channels;
    EXPECT_EQ(m.vpage.analogCount, 2);
    EXPECT_EQ(m.vpage.switchCount, 1);
    EXPECT_EQ(m.vpage.list[0], 3);
    EXPECT_EQ(m.vpage.list[1], 3);
    EXPECT_EQ(m.vpage.list[2], 2);
    EXPECT_EQ(m.vpages[0], m.vpage);
    EXPECT_EQ(m.vpages[1].analogCount, 1);
    EXPECT_EQ(m.vpages[1].switchCount, 2);
    EXPECT_EQ(m.vpages[1].list[0], 1);
    EXPECT_EQ(m.vpages[1].list[2], 0);  // −1 clamped
    EXPECT_EQ(m.vpages[2].analogCount, 3);
    EXPECT_EQ(m.vpages[2].switchCount, m.vpage.switchCount);
    EXPECT_EQ(m.VPageNum, 4);
}

TEST(Persistence, FitToScreen) {
    struct Case {
        WindowGeometry in;
        WindowGeometry out;
    };
    const Case cases[] = {
        {{10, 10, 800, 600}, {10, 10, 800, 600}},
        {{700, 10, 800, 600}, {168, 10, 800, 600}},    // reaches below: moved up
        {{10, 1500, 800, 600}, {10, 224, 800, 600}},   // beyond the right edge: moved left
        {{-50, -50, 100, 100}, {0, 0, 200, 200}},      // too small and off screen
        {{0, 0, 3000, 2000}, {0, 0, 1024, 768}},       // larger than the screen
    };
    for (const Case& c : cases) EXPECT_EQ(fitToScreen(c.in, 1024, 768, 200), c.out);
}

}  // namespace
}  // namespace movanta::config
