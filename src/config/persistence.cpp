/*
 * Loads and saves the whole Configuration as named values under keys of a settings store: a key
 * named after the card, a per-instance child of it for the channel model, and the Color, Movanta,
 * FormSize, OscilTool, RemoteControl, Algorithm, ScheduleSave and optional PID keys. Each loader
 * repairs what it reads with clamps, fixed fallbacks or values derived from the card. loadAll must
 * run in its set order, because later keys take their fallbacks and bounds from earlier ones: the
 * card's zero code and the analog and switch counts. saveAll leaves out the window state, the
 * oscilloscope key and the continuous-save values. Those are written only by saveWindowState and
 * saveContinuousSaveValues, and StartNum is written by loadAll.
 */
#include "config/persistence.h"

#include <algorithm>

#include "base/bytes.h"
#include "base/gbk.h"
#include "base/numbers.h"
#include "config/algorithm_store.h"
#include "config/schedule_table.h"

namespace movanta::config {

using base::SettingsKey;
using base::SettingsStore;

namespace {

// Indices are 0-based here, so idx("AName", 3) is "AName3", unlike the 1-based trace names of the
// oscilloscope key.
std::string idx(const char* name, int i) { return name + std::to_string(i); }

float readFloat32(const SettingsKey& k, const char* name, float def) {
    return static_cast<float>(k.readFloat(name, def));
}

/// Texts held in char[40] fields keep 39 GBK bytes.
std::string readName(const SettingsKey& k, const std::string& name, const std::string& def) {
    return base::cutToGbkBytes(k.readText(name, def), kNameBytes);
}

// Each value takes 4 little-endian bytes, so 3 values give 12 bytes.
std::vector<uint8_t> packInts(const int32_t* values, std::size_t count) {
    std::vector<uint8_t> out(count * 4);
    for (std::size_t i = 0; i < count; ++i)
        base::putU32le(&out[i * 4], static_cast<uint32_t>(values[i]));
    return out;
}

/// Reads up to `count` int32 entries of a binary value into `list`; entries
/// the value does not hold keep their contents.
void unpackInts(const std::optional<std::vector<uint8_t>>& bytes, int32_t* list, int count) {
    // An absent value leaves every entry as it was.
    if (!bytes) return;
    // Only whole entries count, capped at count: 10 bytes with count 5 read 2 entries and drop the
    // last 2 bytes.
    const int have = static_cast<int>(std::min<std::size_t>(bytes->size() / 4, count));
    for (int i = 0; i < have; ++i) list[i] = static_cast<int32_t>(base::getU32le(&(*bytes)[i * 4]));
}

// Keeps an index within 0 … count-1, and an empty range gives 0: 9 with count 4 gives 3.
int32_t clampEntry(int32_t v, int32_t count) { return std::clamp(v, 0, std::max(0, count - 1)); }

// The first analogCount entries index analog channels and the next switchCount index switch
// channels, and neither loop passes the list's size.
void clampVPageEntries(VPage& p, const ChannelModel& m) {
    for (int i = 0; i < p.analogCount && i < kVPageListSize; ++i)
        p.list[i] = clampEntry(p.list[i], m.Analog_Num);
    for (int i = p.analogCount; i < p.analogCount + p.switchCount && i < kVPageListSize; ++i)
        p.list[i] = clampEntry(p.list[i], m.SW_Num);
}

}  // namespace

// ---------------------------------------------------------------- card key

void loadCardKey(SettingsKey k, Configuration& cfg, const LoadContext& ctx) {
    CardSettings& c = cfg.card;
    const CardCapacity& cap = ctx.capacity;
    // Stored numbers are cast to the field widths, so out-of-range values wrap rather than clamp.
    c.IOBase = static_cast<uint16_t>(k.readInt("IOBase", 320));
    c.PhysAddr = k.readInt("PhysAddr", 0xD8000);
    c.IRQNum = static_cast<uint16_t>(k.readInt("IRQNum", 5));
    c.NumBuf = static_cast<int16_t>(k.readInt("NumBuf", 10));
    c.NumSamp = k.readInt("NumSamp", 300);
    c.BegChn = static_cast<int16_t>(k.readInt("BegChn", 0));
    c.NumChn = static_cast<int16_t>(k.readInt("NumChn", 16));
    c.FrqSamp = k.readInt("FrqSamp", 10000);
    c.AmpGain = static_cast<int16_t>(k.readInt("AmpGain", 1));
    // Without a driver there is nothing to acquire from but the simulated source.
    c.SimulateAD = cap.bound ? k.readInt("SimulateAD", 0) : 1;
    c.SimulateRandom = k.readInt("SimulateRandom", 0);
    c.SimulateType = k.readInt("SimulateType", 0);
    // Negative intervals become 0; FilterCoe stays within 1 … 999, ResampNum within 2 … 1000, and
    // any ResampMode other than 1 becomes 2.
    c.SimulateInterval = std::max(0, k.readInt("SimulateInterval", 0));
    c.SimulateFile = k.readText("SimulateFile", "");
    c.OnlineFilter = k.readInt("OnlineFilter", 0);
    c.FilterCoe = std::clamp(k.readInt("FilterCoe", 950), 1, 999);
    c.OnlineResamp = k.readInt("OnlineResamp", 0);
    c.ResampNum = std::clamp(k.readInt("ResampNum", 2), 2, 1000);
    c.ResampMode = k.readInt("ResampMode", 1) == 1 ? 1 : 2;

    // With a driver, the codes come from the card and any stored ADBit is ignored; the card named
    // "ADCard" reads its bit count (8 … 16) and derives both codes; any other card gets fixed
    // 12-bit-style codes.
    if (cap.bound) {
        c.VZero = cap.zeroCode;
        c.VMax = cap.fullScaleCode;
        c.ADBit = adBitFromZeroCode(c.VZero);
    } else if (cfg.cardName == "ADCard") {
        c.ADBit = std::clamp(k.readInt("ADBit", 12), 8, 16);
        c.VZero = zeroCodeFromAdBit(c.ADBit);
        c.VMax = fullScaleFromAdBit(c.ADBit);
    } else {
        c.VZero = 2048.0f;
        c.VMax = 4095.0f;
        c.ADBit = adBitFromZeroCode(c.VZero);
    }

    c.AutoSendIOCtl = k.readInt("AutoSendIOCtl", 0);
    c.IOCtl_OutSize = k.readInt("IOCtl_OutSize", 0);
    c.Num_IOCtl = std::max(0, k.readInt("Num_IOCtl", 0));
    // Cleared first, so a block from an earlier load never survives when the count is 0 or the
    // value is absent.
    c.IOCtlData.clear();
    if (c.Num_IOCtl > 0) {
        auto data = k.readBinary("IOCtlData");
        if (data) c.IOCtlData = std::move(*data);
        // The count never promises more bytes than are held, so that sending
        // the block cannot read past it.
        if (c.IOCtlData.size() > static_cast<std::size_t>(c.Num_IOCtl))
            c.IOCtlData.resize(static_cast<std::size_t>(c.Num_IOCtl));
        // The count ends equal to the bytes held: a count of 8 with 5 stored bytes becomes 5, and
        // a missing block makes it 0.
        c.Num_IOCtl = static_cast<int32_t>(c.IOCtlData.size());
    }
}

void saveCardKey(SettingsKey k, const Configuration& cfg, const LoadContext& ctx) {
    const CardSettings& c = cfg.card;
    k.writeInt("IOBase", c.IOBase);
    k.writeInt("PhysAddr", c.PhysAddr);
    k.writeInt("IRQNum", c.IRQNum);
    k.writeInt("NumBuf", c.NumBuf);
    k.writeInt("NumSamp", c.NumSamp);
    k.writeInt("BegChn", c.BegChn);
    k.writeInt("NumChn", c.NumChn);
    k.writeInt("FrqSamp", c.FrqSamp);
    k.writeInt("AmpGain", c.AmpGain);
    k.writeInt("SimulateAD", c.SimulateAD);
    k.writeInt("SimulateRandom", c.SimulateRandom);
    k.writeInt("SimulateType", c.SimulateType);
    k.writeInt("SimulateInterval", c.SimulateInterval);
    k.writeText("SimulateFile", c.SimulateFile);
    k.writeInt("OnlineFilter", c.OnlineFilter);
    k.writeInt("FilterCoe", c.FilterCoe);
    k.writeInt("OnlineResamp", c.OnlineResamp);
    k.writeInt("ResampNum", c.ResampNum);
    k.writeInt("ResampMode", c.ResampMode);
    // Written only without a driver, mirroring loadCardKey, which reads it only then.
    if (!ctx.capacity.bound) k.writeInt("ADBit", c.ADBit);
    k.writeInt("AutoSendIOCtl", c.AutoSendIOCtl);
    k.writeInt("IOCtl_OutSize", c.IOCtl_OutSize);
    k.writeInt("Num_IOCtl", c.Num_IOCtl);
    if (c.Num_IOCtl > 0) {
        std::vector<uint8_t> data = c.IOCtlData;
        // Pads with zeros or cuts, so the stored block always has exactly Num_IOCtl bytes.
        data.resize(static_cast<std::size_t>(c.Num_IOCtl), 0);
        k.writeBinary("IOCtlData", std::move(data));
    }
}

// ---------------------------------------------------------------- line key

void loadLineKey(SettingsKey k, Configuration& cfg, const LoadContext& ctx) {
    ChannelModel& m = cfg.channels;
    // Only variant 0 stores bus and line counts; other variants have no buses and one line per
    // group.
    const bool lineVariant = ctx.instance.variant == 0;
    // The fallbacks are the model's current values, set by channels.setDefaults before loadAll
    // calls this.
    m.Total_Line = std::clamp(k.readInt("Total_Line", m.Total_Line), 0, kMaxLines);
    m.Analog_Num = std::clamp(k.readInt("Analog_Num", m.Analog_Num), 0, kMaxAnalog);
    m.SW_Num = std::clamp(k.readInt("SW_Num", m.SW_Num), 0, kMaxSwitch);
    if (lineVariant) {
        m.Bus_Num = k.readInt("Bus_Num", m.Bus_Num);
        m.Line_Num = k.readInt("Line_Num", m.Line_Num);
    } else {
        m.Bus_Num = 0;
        m.Line_Num = m.Total_Line;
    }
    m.TotalPages = std::max(1, k.readInt("TotalPages", 1));
    m.ACFrq = readFloat32(k, "ACFrq", m.ACFrq);
    // The negated test also replaces NaN with 50.
    if (!(m.ACFrq > 0.001f)) m.ACFrq = 50.0f;
    m.EnvTemp = readFloat32(k, "EnvTemp", m.EnvTemp);
    m.CompressRatio = std::max(1, k.readInt("CompressRatio", 1));
    m.CompressType = k.readInt("CompressType", 0);
    // An out-of-range type becomes 1, not the fallback 0.
    if (m.CompressType < 0 || m.CompressType > 4) m.CompressType = 1;

    for (int n = 0; n < m.Total_Line; ++n) {
        LineGroup& g = m.lines[n];
        g.AName = k.readText(idx("AName", n), "Group" + std::to_string(n));
        g.Units = k.readText(idx("Units", n), "V");
        g.APhaseNum = k.readInt(idx("APhaseNum", n), 4);
        g.AStartID = k.readInt(idx("AStartID", n), 1);
    }
    // Results are cleared for every group, not only for the loaded ones.
    for (auto& g : m.lines) {
        g.resultsA.fill(0.0f);
        g.resultI = 0;
        g.resultsB.fill(0.0f);
    }

    // The axial zero fallback comes from the card's zero code, so loadCardKey must already have
    // run.
    const int32_t axialZero = base::truncToInt(cfg.card.VZero);
    // All slots get these values first, so channels beyond Analog_Num still have a weight and an
    // axial zero.
    for (int i = 0; i < kMaxAnalog; ++i) {
        m.analog[i].ChnYWeight = 100;
        m.analog[i].ChnAxialZero = axialZero;
    }
    for (int i = 0; i < m.Analog_Num; ++i) {
        AnalogChannel& c = m.analog[i];
        c.ChnName = readName(k, idx("ChnName", i), "Chn" + std::to_string(i));
        c.ChnUnits = readName(k, idx("ChnUnits", i), "V");
        c.ChnGroupNo = k.readInt(idx("ChnGroupNo", i), i / 4);
        c.ChnIDDC = k.readInt(idx("ChnIDDC", i), 1);
        c.ChnPageNo = k.readInt(idx("ChnPageNo", i), 0);
        c.ChnACompressType = k.readInt(idx("ChnACompressType", i), 0);
        c.ChnDigiPoint = k.readInt(idx("ChnDigiPoint", i), 4);
        c.ChnAxialZero = k.readInt(idx("ChnAxialZero", i), axialZero);
        // Y weights are kept at 5 or more, for analog and switch channels alike.
        c.ChnYWeight = std::max(5, k.readInt(idx("ChnYWeight", i), 100));
        c.ChnCoeA = readFloat32(k, idx("ChnCoeA", i).c_str(), 0.0f);
        c.ChnCoeB = readFloat32(k, idx("ChnCoeB", i).c_str(), 1.0f);
        c.ChnPreAmp = readFloat32(k, idx("ChnPreAmp", i).c_str(), 1.0f);
    }
    for (int s = 0; s < m.SW_Num; ++s) {
        SwitchChannel& c = m.sw[s];
        c.SWName = readName(k, idx("SWName", s), "SW" + std::to_string(s));
        c.SWStartID = k.readInt(idx("SWStartID", s), 0);
        c.SWPreRecordTime = k.readInt(idx("SWPreRecordTime", s), 120);
        c.SWRecordTime = k.readInt(idx("SWRecordTime", s), 520);
        c.SWCompressRecordTime = k.readInt(idx("SWCompressRecordTime", s), 0);
        c.SWPageNo = k.readInt(idx("SWPageNo", s), 0);
        c.SWBCompressType = k.readInt(idx("SWBCompressType", s), 0);
        c.SWYWeight = std::max(5, k.readInt(idx("SWYWeight", s), 50));
    }

    auto order = k.readBinary("GridOrder");
    // A stored order is used only if it holds exactly 2 bytes per entry; otherwise the order is 0,
    // 1, 2 … in sequence.
    if (order && order->size() == cfg.gridOrder.size() * 2) {
        for (std::size_t i = 0; i < cfg.gridOrder.size(); ++i)
            cfg.gridOrder[i] = base::getU16le(&(*order)[i * 2]);
    } else {
        for (std::size_t i = 0; i < cfg.gridOrder.size(); ++i)
            cfg.gridOrder[i] = static_cast<uint16_t>(i);
    }
}

void saveLineKey(SettingsKey k, const Configuration& cfg, const LoadContext& ctx) {
    const ChannelModel& m = cfg.channels;
    // Mirrors loadLineKey: only variant 0 keeps bus and line counts.
    if (ctx.instance.variant == 0) {
        k.writeInt("Bus_Num", m.Bus_Num);
        k.writeInt("Line_Num", m.Line_Num);
    }
    k.writeInt("Total_Line", m.Total_Line);
    k.writeInt("Analog_Num", m.Analog_Num);
    k.writeInt("SW_Num", m.SW_Num);
    k.writeInt("TotalPages", m.TotalPages);
    k.writeFloat("ACFrq", m.ACFrq);
    k.writeFloat("EnvTemp", m.EnvTemp);
    k.writeInt("CompressRatio", m.CompressRatio);
    k.writeInt("CompressType", m.CompressType);
    // Each loop stops at the table's size, even if a count exceeds it.
    for (int n = 0; n < std::min(m.Total_Line, kMaxLines); ++n) {
        const LineGroup& g = m.lines[n];
        k.writeText(idx("AName", n), g.AName);
        k.writeText(idx("Units", n), g.Units);
        k.writeInt(idx("APhaseNum", n), g.APhaseNum);
        k.writeInt(idx("AStartID", n), g.AStartID);
    }
    for (int i = 0; i < std::min(m.Analog_Num, kMaxAnalog); ++i) {
        const AnalogChannel& c = m.analog[i];
        k.writeText(idx("ChnName", i), c.ChnName);
        k.writeText(idx("ChnUnits", i), c.ChnUnits);
        k.writeInt(idx("ChnGroupNo", i), c.ChnGroupNo);
        k.writeInt(idx("ChnIDDC", i), c.ChnIDDC);
        k.writeInt(idx("ChnPageNo", i), c.ChnPageNo);
        k.writeInt(idx("ChnACompressType", i), c.ChnACompressType);
        k.writeInt(idx("ChnDigiPoint", i), c.ChnDigiPoint);
        k.writeInt(idx("ChnAxialZero", i), c.ChnAxialZero);
        k.writeInt(idx("ChnYWeight", i), c.ChnYWeight);
        k.writeFloat(idx("ChnCoeA", i), c.ChnCoeA);
        k.writeFloat(idx("ChnCoeB", i), c.ChnCoeB);
        k.writeFloat(idx("ChnPreAmp", i), c.ChnPreAmp);
    }
    for (int s = 0; s < std::min(m.SW_Num, kMaxSwitch); ++s) {
        const SwitchChannel& c = m.sw[s];
        k.writeText(idx("SWName", s), c.SWName);
        k.writeInt(idx("SWStartID", s), c.SWStartID);
        k.writeInt(idx("SWPreRecordTime", s), c.SWPreRecordTime);
        k.writeInt(idx("SWRecordTime", s), c.SWRecordTime);
        k.writeInt(idx("SWCompressRecordTime", s), c.SWCompressRecordTime);
        k.writeInt(idx("SWPageNo", s), c.SWPageNo);
        k.writeInt(idx("SWBCompressType", s), c.SWBCompressType);
        k.writeInt(idx("SWYWeight", s), c.SWYWeight);
    }
    // Each entry is 2 little-endian bytes, the size loadLineKey checks for.
    std::vector<uint8_t> order(cfg.gridOrder.size() * 2);
    for (std::size_t i = 0; i < cfg.gridOrder.size(); ++i) base::putU16le(&order[i * 2], cfg.gridOrder[i]);
    k.writeBinary("GridOrder", std::move(order));
}

// ---------------------------------------------------------------- colour key

void loadColorKey(SettingsKey k, Configuration& cfg) {
    cfg.SavePath = k.readText("SavePath", "");
    ColorScheme& cs = cfg.channels.colors;
    // Listed slots fall back to 0x008000 when their value is missing.
    int32_t num = std::clamp(k.readInt("ColorNum", 0), 0, kColorSlots);
    for (int i = 0; i < num; ++i) {
        cs.rows[0][i] = static_cast<uint32_t>(k.readInt(idx("Color", i), 0x008000));
        cs.rows[1][i] = static_cast<uint32_t>(k.readInt(idx("Color_", i), 0x008000));
    }
    // With fewer than 4 colours stored, slots from num to 3 get defaults and num becomes 4; for
    // example, a stored 2 reads slots 0 and 1 and fills the rest from defaultColor.
    if (num < 4) {
        for (int i = num; i < 4; ++i)
            for (int row = 0; row < 2; ++row) cs.rows[row][i] = defaultColor(row, i);
        num = 4;
    }
    for (int i = num; i < kColorSlots; ++i)
        for (int row = 0; row < 2; ++row) cs.rows[row][i] = defaultColor(row, i);
    // The count is never below kMinColorNum, even if fewer slots were stored.
    cs.ColorNum = std::max(num, kMinColorNum);

    cs.screenFont.name = k.readText("ScreenFontName", kDefaultFontName);
    cs.screenFont.size = k.readInt("ScreenFontSize", kDefaultFontSize);
    cs.metaFont.name = k.readText("WMFFontName", kDefaultFontName);
    cs.metaFont.size = k.readInt("WMFFontSize", kDefaultPrinterFontSize);
    cs.printerFont.name = k.readText("PrinterFontName", kDefaultFontName);
    cs.printerFont.size = k.readInt("PrinterFontSize", kDefaultPrinterFontSize);

    PrintSettings& p = cfg.print;
    p.GraphMetaFile = k.readInt("GraphMetaFile", 1);
    p.SizeScreen = k.readInt("SizeScreen", 1);
    p.IsColor = k.readInt("IsColor", 1);
    p.WMFScaleNum = k.readInt("WMFScaleNum", 8);
    p.IDBGWhite = k.readInt("IDBGWhite", 0);
    p.IDIncludeInst = k.readInt("IDIncludeInst", 1);
    p.WMFLineWidth = k.readInt("WMFLineWidth", 1);
}

void saveColorKey(SettingsKey k, const Configuration& cfg) {
    k.writeText("SavePath", cfg.SavePath);
    const ColorScheme& cs = cfg.channels.colors;
    // Clamped so that a count out of range never indexes past the rows.
    const int num = std::clamp(cs.ColorNum, 0, kColorSlots);
    k.writeInt("ColorNum", num);
    for (int i = 0; i < num; ++i) {
        k.writeInt(idx("Color", i), static_cast<int32_t>(cs.rows[0][i]));
        k.writeInt(idx("Color_", i), static_cast<int32_t>(cs.rows[1][i]));
    }
    k.writeText("ScreenFontName", cs.screenFont.name);
    k.writeInt("ScreenFontSize", cs.screenFont.size);
    k.writeText("WMFFontName", cs.metaFont.name);
    k.writeInt("WMFFontSize", cs.metaFont.size);
    k.writeText("PrinterFontName", cs.printerFont.name);
    k.writeInt("PrinterFontSize", cs.printerFont.size);
    const PrintSettings& p = cfg.print;
    k.writeInt("GraphMetaFile", p.GraphMetaFile);
    k.writeInt("SizeScreen", p.SizeScreen);
    k.writeInt("IsColor", p.IsColor);
    k.writeInt("WMFScaleNum", p.WMFScaleNum);
    k.writeInt("IDBGWhite", p.IDBGWhite);
    k.writeInt("IDIncludeInst", p.IDIncludeInst);
    k.writeInt("WMFLineWidth", p.WMFLineWidth);
}

// ---------------------------------------------------------------- recorder key

namespace {

// Table of the integer view and mark values, so that load and save list each
// name once.
struct IntField {
    // Each row sets exactly one of view and mark; load and save choose by testing view.
    const char* name;
    int32_t ViewSettings::* view;
    int32_t MarkSettings::* mark;
};

constexpr IntField kViewMarkInts[] = {
    {"IDTrace", &ViewSettings::IDTrace, nullptr},
    {"IDTraceTrans", &ViewSettings::IDTraceTrans, nullptr},
    {"AutoPlayInterval", &ViewSettings::AutoPlayInterval, nullptr},
    {"AutoPlayInc", &ViewSettings::AutoPlayInc, nullptr},
    {"IDPhase", &ViewSettings::IDPhase, nullptr},
    {"IDScope", &ViewSettings::IDScope, nullptr},
    {"BegDispChannel", &ViewSettings::BegDispChannel, nullptr},
    {"DispScale", &ViewSettings::DispScale, nullptr},
    {"XAxialTime", &ViewSettings::XAxialTime, nullptr},
    {"AbsoluteTime", &ViewSettings::AbsoluteTime, nullptr},
    {"XZoom", &ViewSettings::XZoom, nullptr},
    {"DisplayWidth", &ViewSettings::DisplayWidth, nullptr},
    {"YZoom", &ViewSettings::YZoom, nullptr},
    {"IDDC", &ViewSettings::IDDC, nullptr},
    {"IDMonitor", &ViewSettings::IDMonitor, nullptr},
    {"IDViewXScale", &ViewSettings::IDViewXScale, nullptr},
    {"IDViewScaleAlways", &ViewSettings::IDViewScaleAlways, nullptr},
    {"IDViewGridLine", &ViewSettings::IDViewGridLine, nullptr},
    {"IDViewGridPoint", &ViewSettings::IDViewGridPoint, nullptr},
    {"Mark1", nullptr, &MarkSettings::Mark1},
    {"Mark2", nullptr, &MarkSettings::Mark2},
    {"Mark1_V", nullptr, &MarkSettings::Mark1_V},
    {"Mark2_V", nullptr, &MarkSettings::Mark2_V},
    {"MarkType1", nullptr, &MarkSettings::MarkType1},
    {"MarkType2", nullptr, &MarkSettings::MarkType2},
    {"MarkAnalSpeedNumP1", nullptr, &MarkSettings::MarkAnalSpeedNumP1},
    {"MarkAnalSpeedNumP2", nullptr, &MarkSettings::MarkAnalSpeedNumP2},
    {"MarkAnalSpeedNumS1", nullptr, &MarkSettings::MarkAnalSpeedNumS1},
    {"MarkAnalSpeedNumS2", nullptr, &MarkSettings::MarkAnalSpeedNumS2},
    {"MarkAnalSpeedThresholdV", nullptr, &MarkSettings::MarkAnalSpeedThresholdV},
    {"MarkInc1", nullptr, &MarkSettings::MarkInc1},
    {"MarkInc2", nullptr, &MarkSettings::MarkInc2},
    {"MarkHarmonics1", nullptr, &MarkSettings::MarkHarmonics1},
    {"MarkHarmonics2", nullptr, &MarkSettings::MarkHarmonics2},
    {"MarkAlgorithm1", nullptr, &MarkSettings::MarkAlgorithm1},
    {"MarkAlgorithm2", nullptr, &MarkSettings::MarkAlgorithm2},
    {"MarkRatioN2", nullptr, &MarkSettings::MarkRatioN2},
    {"MarkRatioRN2", nullptr, &MarkSettings::MarkRatioRN2},
    {"MarkPeriodN2", nullptr, &MarkSettings::MarkPeriodN2},
};

}  // namespace

void loadMovantaKey(SettingsKey k, Configuration& cfg) {
    RecorderSettings& r = cfg.recorder;
    r.WinTitle = k.readText("WinTitle", r.WinTitle);
    r.StartNum = k.readInt("StartNum", 0);
    r.MaxBlock = k.readInt("MaxBlock", 200);
    // Fault blocks are capped at MaxBlock - 10, and a negative result becomes 1: a MaxBlock of 15
    // caps 10 at 5, and a MaxBlock of 5 gives -5, so 1.
    r.FaultBlockNum = std::min(k.readInt("FaultBlockNum", 10), r.MaxBlock - 10);
    if (r.FaultBlockNum < 0) r.FaultBlockNum = 1;
    // Compressed fault blocks take what is left, less 5, and never go below 0: MaxBlock 200 with
    // 10 fault blocks allows up to 185.
    r.CompressFaultBlockNum =
        std::max(0, std::min(k.readInt("CompressFaultBlockNum", 0), r.MaxBlock - r.FaultBlockNum - 5));
    r.FileNum = std::max(20, k.readInt("FileNum", 400));
    r.EndBlock = std::max(0, k.readInt("EndBlock", 0));
    r.MovantaDispFrq = std::clamp(k.readInt("MovantaDispFrq", 1000), 50, 15000);
    r.AutoPrint = k.readInt("AutoPrint", 0);
    r.ServerIP = k.readText("ServerIP", "127.0.0.1");
    // An emptied address falls back to the loopback address; the two server flags become 0 or 1.
    if (r.ServerIP.empty()) r.ServerIP = "127.0.0.1";
    r.AutoStart = k.readInt("AutoStart", 0);
    r.AutoRestoreCfg = k.readInt("AutoRestoreCfg", 1);
    r.NetworkStatus = k.readInt("NetworkStatus", 0);
    r.ServerCompress = k.readInt("ServerCompress", 0) != 0 ? 1 : 0;
    r.ServerDPCM = k.readInt("ServerDPCM", 1) != 0 ? 1 : 0;
    // A store that has the value keeps it, even empty (every peer).
    r.RemoteAllow = k.has("RemoteAllow") ? k.readText("RemoteAllow", "") : std::string(kLoopbackPeers);

    // Fallbacks come from default-constructed structs, so the table's names need no literal
    // defaults.
    const ViewSettings viewDefaults;
    const MarkSettings markDefaults;
    for (const IntField& f : kViewMarkInts) {
        if (f.view) cfg.view.*f.view = k.readInt(f.name, viewDefaults.*f.view);
        else cfg.marks.*f.mark = k.readInt(f.name, markDefaults.*f.mark);
    }
    ViewSettings& v = cfg.view;
    // The clamps run after the table loop, because the loop reads raw values.
    v.AutoPlayInterval = std::clamp(v.AutoPlayInterval, 100, 10000);
    v.AutoPlayInc = std::clamp(v.AutoPlayInc, 2, 10);
    if (v.DispScale < 3) v.DispScale = 5;
    // Absolute time needs a time axis, so it forces XAxialTime on.
    if (v.AbsoluteTime) v.XAxialTime = 1;
    cfg.marks.MarkAnalSpeedScale = static_cast<float>(k.readFloat("MarkAnalSpeedScale", 1.0));
    // An emptied unit would leave the speed readouts without one.
    cfg.marks.MarkSpeedUnit = k.readText("MarkSpeedUnit", "r/min");
    if (cfg.marks.MarkSpeedUnit.empty()) cfg.marks.MarkSpeedUnit = "r/min";

    // Continuous saving: the names and the interval come back, the two
    // choices do not (a start never saves continuously by surprise).
    r.ContinuousSaveFile = k.readText("ContinuousSaveFile", "F001.DAT");
    // An emptied file name falls back to the default, and a period of 0 or less becomes 1.
    if (r.ContinuousSaveFile.empty()) r.ContinuousSaveFile = "F001.DAT";
    r.SafeSaveFileName = k.readText("SafeSaveFileName", "F001-BAK.DAT");
    if (r.SafeSaveFileName.empty()) r.SafeSaveFileName = "F001-BAK.DAT";
    r.SafeSaveTime = k.readInt("SafeSaveTime", 10);
    if (r.SafeSaveTime <= 0) r.SafeSaveTime = 1;
    r.idSafeSave = 0;
    r.idContinuousSave = 0;
}

// The only writer of these values, since saveMovantaKey leaves them out.
void saveContinuousSaveValues(SettingsKey k, const Configuration& cfg) {
    const RecorderSettings& r = cfg.recorder;
    k.writeText("ContinuousSaveFile", r.ContinuousSaveFile);
    k.writeText("SafeSaveFileName", r.SafeSaveFileName);
    k.writeInt("SafeSaveTime", r.SafeSaveTime);
    k.writeInt("idSafeSave", r.idSafeSave);
    k.writeInt("idContinuousSave", r.idContinuousSave);
}

void loadScheduleSaveKey(SettingsKey k, Configuration& cfg) {
    // The scheme count stays within 0 … kScheduleSchemes.
    cfg.schedule.NumScheduleSave = std::clamp(k.readInt("NumScheduleSave", 1), 0, kScheduleSchemes);
    cfg.schedule.idMaskScheduleSave = k.readInt("idMaskScheduleSave", 0);
    // Kept as stored; the scheduler checks each entry before using it.
    const auto table = k.readBinary("ScheduleSetting");
    // A table is taken as stored only if its size is exact; any other size gives the initial
    // table.
    if (table && table->size() == kScheduleEntriesSize)
        std::copy(table->begin(), table->end(), cfg.scheduleEntries.begin());
    else
        packScheduleTable(initialScheduleTable(), cfg.scheduleEntries);
}

void saveScheduleSaveKey(SettingsKey k, const Configuration& cfg) {
    k.writeInt("NumScheduleSave", cfg.schedule.NumScheduleSave);
    k.writeInt("idMaskScheduleSave", cfg.schedule.idMaskScheduleSave);
    k.writeBinary("ScheduleSetting",
                  std::vector<uint8_t>(cfg.scheduleEntries.begin(), cfg.scheduleEntries.end()));
}

void saveMovantaKey(SettingsKey k, const Configuration& cfg) {
    const RecorderSettings& r = cfg.recorder;
    k.writeText("WinTitle", r.WinTitle);
    // StartNum is not written here; loadAll writes it as it loads.
    k.writeInt("MaxBlock", r.MaxBlock);
    k.writeInt("FaultBlockNum", r.FaultBlockNum);
    k.writeInt("CompressFaultBlockNum", r.CompressFaultBlockNum);
    k.writeInt("FileNum", r.FileNum);
    k.writeInt("EndBlock", r.EndBlock);
    k.writeInt("MovantaDispFrq", r.MovantaDispFrq);
    k.writeInt("AutoPrint", r.AutoPrint);
    k.writeText("ServerIP", r.ServerIP);
    k.writeInt("AutoStart", r.AutoStart);
    k.writeInt("AutoRestoreCfg", r.AutoRestoreCfg);
    // Any status other than 1 or 2 is saved as 0.
    k.writeInt("NetworkStatus", r.NetworkStatus == 1 || r.NetworkStatus == 2 ? r.NetworkStatus : 0);
    k.writeInt("ServerCompress", r.ServerCompress);
    k.writeInt("ServerDPCM", r.ServerDPCM);
    k.writeText("RemoteAllow", r.RemoteAllow);
    for (const IntField& f : kViewMarkInts)
        k.writeInt(f.name, f.view ? cfg.view.*f.view : cfg.marks.*f.mark);
    k.writeFloat("MarkAnalSpeedScale", cfg.marks.MarkAnalSpeedScale);
    k.writeText("MarkSpeedUnit", cfg.marks.MarkSpeedUnit);
}

// ---------------------------------------------------------------- window state

void loadFormSizeKey(SettingsKey k, Configuration& cfg) {
    WindowGeometry& g = cfg.mainWindow;
    // The geometry held before loading is the fallback; sizes below 200 are raised to 200.
    const WindowGeometry designed = g;
    g.top = k.readInt("FormMain_Top", designed.top);
    g.left = k.readInt("FormMain_Left", designed.left);
    g.width = std::max(200, k.readInt("FormMain_Width", designed.width));
    g.height = std::max(200, k.readInt("FormMain_Height", designed.height));

    ChannelModel& m = cfg.channels;
    VPage& cur = m.vpage;
    // The current page shows at least one analog channel, and both counts stay within the model's
    // counts.
    cur.analogCount = std::clamp(k.readInt("VPAnalog", 1), 1, std::max(1, m.Analog_Num));
    cur.switchCount = std::clamp(k.readInt("VPBin", 0), 0, std::max(0, m.SW_Num));
    unpackInts(k.readBinary("VP"), cur.list.data(), cur.analogCount + cur.switchCount);
    clampVPageEntries(cur, m);

    for (int n = 0; n < kVPageCount; ++n) {
        // Each saved page starts as a copy of the current page and takes its stored counts and
        // list only when these are in range.
        VPage slot = cur;
        const int32_t a = k.readInt(idx("VPAnalog", n), 0);
        // Accepted analog counts run from 1 to Analog_Num - 1: with 8 analog channels a stored 8
        // is refused and the slot stays a copy.
        if (a >= 1 && a <= m.Analog_Num - 1) {
            slot.analogCount = a;
            const int32_t b = k.readInt(idx("VPBin", n), -1);
            // If the switch count is refused, the slot keeps the stored analog count but the
            // current page's switch count and list.
            if (b >= 0 && b <= m.SW_Num - 1) {
                slot.switchCount = b;
                unpackInts(k.readBinary(idx("VP", n)), slot.list.data(), a + b);
            }
        }
        clampVPageEntries(slot, m);
        m.vpages[n] = slot;
    }
    // The page number stays within 0 … kVPageCount - 1.
    m.VPageNum = std::clamp(k.readInt("VPageNum", 0), 0, kVPageCount - 1);

    cfg.recentPageFiles.clear();
    // Up to six names are read, and empty ones are skipped, so the list closes up.
    for (int i = 0; i < 6; ++i) {
        std::string f = k.readText(idx("RecentPageFile", i), "");
        if (!f.empty()) cfg.recentPageFiles.push_back(std::move(f));
    }
}

void saveWindowState(SettingsStore& store, const Configuration& cfg) {
    SettingsKey k = store.key("FormSize");
    k.writeInt("FormMain_Top", cfg.mainWindow.top);
    k.writeInt("FormMain_Left", cfg.mainWindow.left);
    k.writeInt("FormMain_Width", cfg.mainWindow.width);
    k.writeInt("FormMain_Height", cfg.mainWindow.height);
    const ChannelModel& m = cfg.channels;
    auto writePage = [&](const VPage& p, const std::string& a, const std::string& b,
                         const std::string& list) {
        // The number of list entries written stays within 0 … kVPageListSize, even if the counts
        // exceed it.
        const int count = std::clamp(p.analogCount + p.switchCount, 0, kVPageListSize);
        k.writeInt(a, p.analogCount);
        k.writeInt(b, p.switchCount);
        k.writeBinary(list, packInts(p.list.data(), static_cast<std::size_t>(count)));
    };
    writePage(m.vpage, "VPAnalog", "VPBin", "VP");
    for (int n = 0; n < kVPageCount; ++n)
        writePage(m.vpages[n], idx("VPAnalog", n), idx("VPBin", n), idx("VP", n));
    k.writeInt("VPageNum", m.VPageNum);
    // All six names are always written, with empty text past the list's end, so a shorter list
    // clears stale names.
    for (int i = 0; i < 6; ++i)
        k.writeText(idx("RecentPageFile", i),
                    i < static_cast<int>(cfg.recentPageFiles.size()) ? cfg.recentPageFiles[i] : "");
    // The oscilloscope key is saved with the window state, not by saveAll.
    saveOscilKey(store.key("OscilTool"), cfg.oscil);
}

WindowGeometry readFormGeometry(SettingsStore& store, const std::string& formName,
                                const WindowGeometry& designed) {
    SettingsKey k = store.key("FormSize");
    // The prefix is "Form" plus the form name, so "Main" reads the same values as the main
    // window's geometry.
    const std::string p = "Form" + formName;
    return WindowGeometry{k.readInt(p + "_Top", designed.top), k.readInt(p + "_Left", designed.left),
                          k.readInt(p + "_Width", designed.width),
                          k.readInt(p + "_Height", designed.height)};
}

void writeFormGeometry(SettingsStore& store, const std::string& formName, const WindowGeometry& g) {
    SettingsKey k = store.key("FormSize");
    const std::string p = "Form" + formName;
    k.writeInt(p + "_Top", g.top);
    k.writeInt(p + "_Left", g.left);
    k.writeInt(p + "_Width", g.width);
    k.writeInt(p + "_Height", g.height);
}

// A 1024 × 768 screen with a 300 × 200 window at top 700, left -50 moves top to 568 and left to 0;
// a window 1000 high gets top 0 and height 768.
WindowGeometry fitToScreen(WindowGeometry g, int screenWidth, int screenHeight, int minSize) {
    g.width = std::max(g.width, minSize);
    g.height = std::max(g.height, minSize);
    // Move first, then clamp to the origin, then shrink, so a window larger than the screen ends
    // at the origin with the screen's size.
    if (g.top + g.height > screenHeight) g.top = screenHeight - g.height;
    if (g.left + g.width > screenWidth) g.left = screenWidth - g.width;
    g.top = std::max(g.top, 0);
    g.left = std::max(g.left, 0);
    if (g.top + g.height > screenHeight) g.height = screenHeight - g.top;
    if (g.left + g.width > screenWidth) g.width = screenWidth - g.left;
    return g;
}

// ---------------------------------------------------------------- all

void normaliseAfterLoad(Configuration& cfg, const CardCapacity& cap) {
    ChannelModel& m = cfg.channels;
    m.applyOneChannelPerLine();
    // The card's channel count follows the normalised model.
    cfg.card.NumChn = static_cast<int16_t>(m.numChn());
    // With switch inputs, BegChn is set to the analog channel count.
    if (cap.hasSwitchInputs()) cfg.card.BegChn = static_cast<int16_t>(m.Analog_Num);
}

namespace {

void loadRemoteControlKey(SettingsKey k, RemoteControlSettings& r) {
    r.RemoteIP = k.readText("RemoteIP", "127.0.0.1");
    // Empty addresses fall back to the loopback address, as in the recorder key.
    if (r.RemoteIP.empty()) r.RemoteIP = "127.0.0.1";
    r.RServerIP = k.readText("RServerIP", "127.0.0.1");
    if (r.RServerIP.empty()) r.RServerIP = "127.0.0.1";
    r.TopMost = k.readInt("TopMost", 0);
}

void saveRemoteControlKey(SettingsKey k, const RemoteControlSettings& r) {
    k.writeText("RemoteIP", r.RemoteIP);
    k.writeText("RServerIP", r.RServerIP);
    k.writeInt("TopMost", r.TopMost);
}

void loadPidKey(SettingsKey k, PidSettings& p) {
    const PidSettings d;
    p.PIDMode = k.readInt("PIDMode", d.PIDMode);
    p.IOBaseDA = static_cast<uint16_t>(k.readInt("IOBaseDA", d.IOBaseDA));
    p.DABit = static_cast<uint16_t>(k.readInt("DABit", d.DABit));
    p.IOBaseIO = static_cast<uint16_t>(k.readInt("IOBaseIO", d.IOBaseIO));
    p.DANumChn = k.readInt("DANumChn", d.DANumChn);
    // At least one output channel is kept.
    if (p.DANumChn <= 0) p.DANumChn = 1;
    p.ADiChn = k.readInt("ADiChn", d.ADiChn);
    p.DAiChn = k.readInt("DAiChn", d.DAiChn);
    p.DAEnable = k.readInt("DAEnable", d.DAEnable);
    p.SV = readFloat32(k, "SV", d.SV);
    p.M = readFloat32(k, "M", d.M);
    p.Kp = readFloat32(k, "Kp", d.Kp);
    p.Ti = readFloat32(k, "Ti", d.Ti);
    p.Td = readFloat32(k, "Td", d.Td);
}

void savePidKey(SettingsKey k, const PidSettings& p) {
    k.writeInt("PIDMode", p.PIDMode);
    k.writeInt("IOBaseDA", p.IOBaseDA);
    k.writeInt("DABit", p.DABit);
    k.writeInt("IOBaseIO", p.IOBaseIO);
    k.writeInt("DANumChn", p.DANumChn);
    k.writeInt("ADiChn", p.ADiChn);
    k.writeInt("DAiChn", p.DAiChn);
    k.writeInt("DAEnable", p.DAEnable);
    k.writeFloat("SV", p.SV);
    k.writeFloat("M", p.M);
    k.writeFloat("Kp", p.Kp);
    k.writeFloat("Ti", p.Ti);
    k.writeFloat("Td", p.Td);
}

}  // namespace

void loadAll(SettingsStore& store, Configuration& cfg, const LoadContext& ctx) {
    // Defaults come first, so each loader's fallbacks are already in place.
    cfg.setDefaults(ctx.capacity, ctx.instance);
    SettingsKey cardKey = store.key(cfg.cardName);
    loadCardKey(cardKey, cfg, ctx);
    // Channel defaults need the zero code, which is known only after the card key is loaded.
    cfg.channels.setDefaults(cfg.card.VZero);
    loadColorKey(store.key("Color"), cfg);
    SettingsKey movanta = store.key("Movanta");
    loadMovantaKey(movanta, cfg);
    // The start count goes up and is saved to the store before the remaining keys are read.
    cfg.recorder.StartNum += 1;
    movanta.writeInt("StartNum", cfg.recorder.StartNum);
    store.save();
    // The line key is a child of the card key, named by the instance.
    loadLineKey(cardKey.child(ctx.instance.lineKeyName()), cfg, ctx);
    normaliseAfterLoad(cfg, ctx.capacity);
    // The channel frequency is worked out from the card settings after they are normalised.
    cfg.card.ChnFrq = channelFrequency(cfg.card, cfg.channels.Analog_Num, ctx.capacity);
    // The window state comes after the line key because page bounds use Analog_Num and SW_Num.
    loadFormSizeKey(store.key("FormSize"), cfg);
    loadRemoteControlKey(store.key("RemoteControl"), cfg.remote);
    loadOscilKey(store.key("OscilTool"), cfg.oscil);
    loadAlgorithmKey(store.key("Algorithm"), cfg.triggers);
    loadScheduleSaveKey(store.key("ScheduleSave"), cfg);
    // PID values are read only when the instance has the PID option; saveAll writes them under the
    // same condition.
    if (ctx.instance.pidOption) loadPidKey(store.key("PID"), cfg.pid);
}

void saveAll(SettingsStore& store, const Configuration& cfg, const LoadContext& ctx) {
    // Window state, the oscilloscope key and the continuous-save values are not saved here; they
    // have their own writers.
    SettingsKey cardKey = store.key(cfg.cardName);
    saveCardKey(cardKey, cfg, ctx);
    saveLineKey(cardKey.child(ctx.instance.lineKeyName()), cfg, ctx);
    saveColorKey(store.key("Color"), cfg);
    saveMovantaKey(store.key("Movanta"), cfg);
    saveAlgorithmKey(store.key("Algorithm"), cfg.triggers);
    if (ctx.instance.pidOption) savePidKey(store.key("PID"), cfg.pid);
    saveRemoteControlKey(store.key("RemoteControl"), cfg.remote);
    saveScheduleSaveKey(store.key("ScheduleSave"), cfg);
}

}  // namespace movanta::config
