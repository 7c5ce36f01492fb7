#include "config/config_record.h"

#include <algorithm>
#include <cstdio>

#include "base/bytes.h"
#include "base/gbk.h"

namespace movanta::config {

using base::ByteReader;
using base::ByteWriter;

namespace {

// Offsets of the record's parts.
constexpr std::size_t kColorArea = 80;
constexpr std::size_t kColorAreaSize = 576;
constexpr std::size_t kLineTable = 744;
constexpr std::size_t kLines = 1568;
constexpr std::size_t kRecorder = 29824;

void putText(ByteWriter& w, const std::string& utf8, std::size_t field) {
    std::vector<uint8_t> bytes(field);
    base::putGbkField(bytes, utf8);
    w.bytes(bytes);
}

std::string getText(ByteReader& r, std::size_t field) { return base::getGbkField(r.bytes(field)); }

uint8_t styleBits(int32_t style) { return static_cast<uint8_t>(style & 0x0F); }

/// Index into the colour image of 144 entries: black row, then white row.
uint32_t& colorImage(ColorScheme& cs, int j) { return cs.rows[j < kColorSlots ? 0 : 1][j % kColorSlots]; }
uint32_t colorImage(const ColorScheme& cs, int j) { return cs.rows[j < kColorSlots ? 0 : 1][j % kColorSlots]; }

}  // namespace

// ---------------------------------------------------------------- pack

void packConfigRecord(const Configuration& cfg, int variant, std::span<uint8_t, kConfigRecordSize> out) {
    std::fill(out.begin(), out.end(), 0);
    ByteWriter w(out);
    const CardSettings& c = cfg.card;
    const ChannelModel& m = cfg.channels;
    const ColorScheme& cs = m.colors;

    w.i32(static_cast<int32_t>(kConfigRecordSize));
    w.i16(2);
    w.i16(1);
    w.i32(variant);
    putText(w, cfg.cardName, 16);
    w.u16(c.IOBase);
    w.u16(c.IRQNum);
    w.i16(c.NumBuf);
    w.i16(c.BegChn);
    w.i16(c.NumChn);
    w.i16(c.AmpGain);
    w.i32(c.PhysAddr);
    w.i32(c.NumSamp);
    w.i32(c.FrqSamp);
    w.i32(c.DriverStartParam);
    w.i32(c.SimulateAD);
    w.f32(c.ChnFrq);
    w.f32(c.VZero);
    w.f32(c.VMax);
    w.i32(c.ADBit);
    w.i32(cs.ColorNum);

    // Only the first ColorNum × 8 bytes of the colour image travel.
    const int colorWords = std::clamp(cs.ColorNum, 0, kColorSlots) * 2;
    for (int j = 0; j < colorWords; ++j) w.u32(colorImage(cs, j));
    w.seek(kColorArea + kColorAreaSize);

    putText(w, cs.screenFont.name, 16);
    putText(w, cs.metaFont.name, 16);
    putText(w, cs.printerFont.name, 16);
    w.i32(cs.screenFont.size);
    w.i32(cs.metaFont.size);
    w.i32(cs.printerFont.size);
    w.u8(styleBits(cs.screenFont.style));
    w.u8(styleBits(cs.metaFont.style));
    w.u8(styleBits(cs.printerFont.style));
    w.u8(0);

    w.i32(m.Bus_Num);
    w.i32(m.Line_Num);
    w.i32(m.Total_Line);
    w.i32(m.Analog_Num);
    w.i32(m.SW_Num);
    w.i32(cfg.recordReserved);
    for (int32_t v : m.lineStart) w.i32(v);
    for (int32_t v : m.channelOrder) w.i32(v);
    w.f32(m.ACFrq);
    w.f32(m.EnvTemp);
    w.i32(m.TotalPages);
    w.i32(m.CompressRatio);
    w.i32(m.CompressType);

    for (const LineGroup& g : m.lines) {
        putText(w, g.AName, 32);
        putText(w, g.Units, 16);
        w.i32(g.reserved);
        w.i32(g.APhaseNum);
        w.i32(g.AStartID);
        w.bytes(std::span<const uint8_t>(g.members.data(), 4));
    }
    for (const SwitchChannel& s : m.sw) {
        putText(w, s.SWName, 32);
        w.i32(s.reserved1);
        w.i32(s.SWStartID);
        w.i32(s.reserved2);
        w.i32(s.SWPageNo);
        w.i32(s.SWPreRecordTime);
        w.i32(s.SWRecordTime);
        w.i32(s.SWCompressRecordTime);
        w.i32(s.SWBCompressType);
        w.i32(s.SWYWeight);
    }
    for (const AnalogChannel& a : m.analog) {
        putText(w, a.ChnName, 32);
        putText(w, a.ChnUnits, 16);
        w.i32(a.ChnGroupNo);
        w.f32(a.ChnCoeA);
        w.f32(a.ChnCoeB);
        w.i32(a.ChnPageNo);
        w.i32(a.ChnIDDC);
        w.f32(a.ChnPreAmp);
        w.i32(a.ChnACompressType);
        w.i32(a.ChnDigiPoint);
        w.i32(a.ChnYWeight);
        w.i32(a.ChnAxialZero);
    }

    const RecorderSettings& r = cfg.recorder;
    w.i32(r.MaxBlock);
    w.i32(r.FaultBlockNum);
    w.i32(r.CompressFaultBlockNum);
    w.i32(r.FileNum);
    w.i32(r.MovantaDispFrq);
    w.i32(cfg.view.XZoom);
    w.i32(cfg.view.DisplayWidth);
    const TriggerSettings& t = cfg.triggers;
    w.i32(t.Algorithm_Num);
    w.i32(t.TriggerUpNum);
    w.i32(t.TriggerTimeRange);
    for (int i = 0; i < kMaxAlgorithms; ++i) {
        std::array<uint8_t, kAlgorithmRecordSize> rec;
        packAlgorithm(t.algorithms[i], rec);
        w.bytes(rec);
    }
    w.i32(t.IDStartBin);
    w.i32(t.IDStartAnalog);
    w.i32(t.IDPreventSameAlgorithm);

    const PidSettings& p = cfg.pid;
    w.i32(p.PIDMode);
    w.u16(p.IOBaseDA);
    w.u16(p.DABit);
    w.u16(p.IOBaseIO);
    w.zeros(6);
    w.i32(p.ADiChn);
    w.i32(p.DAiChn);
    w.i32(p.DAEnable);
    w.f32(p.SV);
    w.f32(p.M);
    w.f32(p.Kp);
    w.f32(p.Ti);
    w.f32(p.Td);

    const PrintSettings& pr = cfg.print;
    w.i32(pr.IDIncludeDate);
    w.i32(pr.IDIncludePageNo);
    w.i32(pr.PrintScaleNum);
    w.f32(pr.PageSpaceLeftCM);
    w.f32(pr.PageSpaceRightCM);
    w.f32(pr.PageSpaceUpCM);
    w.f32(pr.PageSpaceBottomCM);
    w.f32(pr.LineSpaceCM);
    w.f32(pr.PerPointCM);
    w.f32(pr.PerSampTime);
    w.i32(pr.WavePage);
    w.i32(pr.IDWaveColor);
    w.i32(pr.IDGraphInst);
    w.i32(pr.IDFixedScale);
    w.i32(pr.IDAutoCover);
    w.bytes(cfg.scheduleEntries);
}

ConfigRecord packConfigRecord(const Configuration& cfg, int variant) {
    ConfigRecord rec;
    packConfigRecord(cfg, variant, rec);
    return rec;
}

// ---------------------------------------------------------------- check

ConfigRecordSummary summarizeConfigRecord(std::span<const uint8_t> rec) {
    ConfigRecordSummary s;
    if (rec.size() < kConfigRecordSize) return s;
    ByteReader r(rec);
    s.size = r.i32();
    r.seek(8);
    s.variant = r.i32();
    s.cardName = getText(r, 16);
    r.seek(36);
    s.numChn = r.i16();
    r.seek(44);
    s.numSamp = r.i32();
    r.seek(60);
    s.chnFrq = r.f32();
    s.zeroCode = r.f32();
    s.fullScaleCode = r.f32();
    s.adBit = r.i32();
    r.seek(728);
    s.totalLine = r.i32();
    s.analogNum = r.i32();
    s.swNum = r.i32();
    return s;
}

bool checkConfigRecord(std::span<const uint8_t> rec) {
    if (rec.size() < kConfigRecordSize) return false;
    const ConfigRecordSummary s = summarizeConfigRecord(rec);
    ByteReader r(rec);
    r.seek(76);
    const int32_t colorNum = r.i32();
    return s.size == static_cast<int32_t>(kConfigRecordSize) && (s.variant == 0 || s.variant == 1) &&
           s.adBit >= 8 && s.adBit <= 16 && colorNum >= 4 && colorNum <= kColorSlots &&
           s.numChn >= 0 && s.analogNum >= 0 && s.analogNum <= kMaxAnalog && s.swNum >= 0 &&
           s.swNum <= kMaxSwitch && s.zeroCode < s.fullScaleCode;
}

std::array<uint8_t, 16> cardNameField(const std::string& utf8Name) {
    std::array<uint8_t, 16> f{};
    base::putGbkField(f, utf8Name);
    return f;
}

std::array<uint8_t, 16> recordCardNameField(std::span<const uint8_t> rec) {
    std::array<uint8_t, 16> f{};
    if (rec.size() >= 28) std::copy_n(rec.begin() + 12, 16, f.begin());
    return f;
}

// ---------------------------------------------------------------- apply

bool applyConfigRecord(std::span<const uint8_t> rec, Configuration& cfg) {
    if (!checkConfigRecord(rec)) return false;
    ByteReader r(rec.first(kConfigRecordSize));
    CardSettings& c = cfg.card;
    ChannelModel& m = cfg.channels;
    ColorScheme& cs = m.colors;

    r.seek(12);
    cfg.cardName = getText(r, 16);
    c.IOBase = r.u16();
    c.IRQNum = r.u16();
    c.NumBuf = r.i16();
    c.BegChn = r.i16();
    c.NumChn = r.i16();
    c.AmpGain = r.i16();
    c.PhysAddr = r.i32();
    c.NumSamp = r.i32();
    c.FrqSamp = r.i32();
    c.DriverStartParam = r.i32();
    c.SimulateAD = r.i32();
    c.ChnFrq = r.f32();
    c.VZero = r.f32();
    c.VMax = r.f32();
    c.ADBit = r.i32();
    cs.ColorNum = r.i32();
    for (int j = 0; j < cs.ColorNum * 2; ++j) colorImage(cs, j) = r.u32();

    r.seek(kColorArea + kColorAreaSize);
    cs.screenFont.name = getText(r, 16);
    cs.metaFont.name = getText(r, 16);
    cs.printerFont.name = getText(r, 16);
    cs.screenFont.size = r.i32();
    cs.metaFont.size = r.i32();
    cs.printerFont.size = r.i32();
    cs.screenFont.style = r.u8();
    cs.metaFont.style = r.u8();
    cs.printerFont.style = r.u8();

    RecorderSettings& rs = cfg.recorder;
    r.seek(kRecorder);
    rs.MaxBlock = r.i32();
    rs.FaultBlockNum = r.i32();
    rs.CompressFaultBlockNum = r.i32();
    rs.FileNum = r.i32();
    rs.MovantaDispFrq = r.i32();

    r.seek(720);
    m.Bus_Num = r.i32();
    m.Line_Num = r.i32();
    m.Total_Line = r.i32();
    m.Analog_Num = r.i32();
    m.SW_Num = r.i32();
    cfg.recordReserved = r.i32();
    r.seek(1548);
    m.ACFrq = r.f32();
    m.EnvTemp = r.f32();
    m.TotalPages = r.i32();
    m.CompressRatio = r.i32();
    m.CompressType = r.i32();
    r.seek(kLineTable);
    for (int32_t& v : m.lineStart) v = r.i32();
    for (int32_t& v : m.channelOrder) v = r.i32();

    r.seek(kLines);
    for (LineGroup& g : m.lines) {
        g.AName = getText(r, 32);
        g.Units = getText(r, 16);
        g.reserved = r.i32();
        g.APhaseNum = r.i32();
        g.AStartID = r.i32();
        const auto members = r.bytes(4);
        std::copy(members.begin(), members.end(), g.members.begin());
    }
    for (SwitchChannel& s : m.sw) {
        s.SWName = getText(r, 32);
        s.reserved1 = r.i32();
        s.SWStartID = r.i32();
        s.reserved2 = r.i32();
        s.SWPageNo = r.i32();
        s.SWPreRecordTime = r.i32();
        s.SWRecordTime = r.i32();
        s.SWCompressRecordTime = r.i32();
        s.SWBCompressType = r.i32();
        s.SWYWeight = r.i32();
    }
    for (AnalogChannel& a : m.analog) {
        a.ChnName = getText(r, 32);
        a.ChnUnits = getText(r, 16);
        a.ChnGroupNo = r.i32();
        a.ChnCoeA = r.f32();
        a.ChnCoeB = r.f32();
        a.ChnPageNo = r.i32();
        a.ChnIDDC = r.i32();
        a.ChnPreAmp = r.f32();
        a.ChnACompressType = r.i32();
        a.ChnDigiPoint = r.i32();
        a.ChnYWeight = r.i32();
        a.ChnAxialZero = r.i32();
    }

    TriggerSettings& t = cfg.triggers;
    r.seek(kRecorder + 28);
    t.Algorithm_Num = r.i32();
    t.TriggerUpNum = r.i32();
    t.TriggerTimeRange = r.i32();
    for (TriggerAlgorithm& a : t.algorithms)
        a = unpackAlgorithm(r.bytes(kAlgorithmRecordSize).first<kAlgorithmRecordSize>());
    // A count beyond the list would make every reader index past it.
    t.Algorithm_Num = std::clamp(t.Algorithm_Num, 0, kMaxAlgorithms);
    t.IDStartBin = r.i32();
    t.IDStartAnalog = r.i32();
    t.IDPreventSameAlgorithm = r.i32();

    PidSettings& p = cfg.pid;
    p.PIDMode = r.i32();
    p.IOBaseDA = r.u16();
    p.DABit = r.u16();
    p.IOBaseIO = r.u16();
    r.skip(6);
    p.ADiChn = r.i32();
    p.DAiChn = r.i32();
    p.DAEnable = r.i32();
    p.SV = r.f32();
    p.M = r.f32();
    p.Kp = r.f32();
    p.Ti = r.f32();
    p.Td = r.f32();

    PrintSettings& pr = cfg.print;
    pr.IDIncludeDate = r.i32();
    pr.IDIncludePageNo = r.i32();
    pr.PrintScaleNum = r.i32();
    pr.PageSpaceLeftCM = r.f32();
    pr.PageSpaceRightCM = r.f32();
    pr.PageSpaceUpCM = r.f32();
    pr.PageSpaceBottomCM = r.f32();
    pr.LineSpaceCM = r.f32();
    pr.PerPointCM = r.f32();
    pr.PerSampTime = r.f32();
    pr.WavePage = r.i32();
    pr.IDWaveColor = r.i32();
    pr.IDGraphInst = r.i32();
    pr.IDFixedScale = r.i32();
    pr.IDAutoCover = r.i32();
    const auto schedule = r.bytes(kScheduleEntriesSize);
    std::copy(schedule.begin(), schedule.end(), cfg.scheduleEntries.begin());
    return r.ok();
}

// ---------------------------------------------------------------- describe

namespace {

std::string floatText(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
    return buf;
}

/// Walks the raw record and names each field as the configuration names it.
class Describer {
public:
    Describer(std::span<const uint8_t> rec,
              const std::function<void(const std::string&, const std::string&)>& out)
        : m_r(rec), m_out(out) {}

    void i32(const std::string& name) { m_out(name, std::to_string(m_r.i32())); }
    void i16(const std::string& name) { m_out(name, std::to_string(m_r.i16())); }
    void u16(const std::string& name) { m_out(name, std::to_string(m_r.u16())); }
    void u8(const std::string& name) { m_out(name, std::to_string(m_r.u8())); }
    void f32(const std::string& name) { m_out(name, floatText(m_r.f32())); }
    void text(const std::string& name, std::size_t field) { m_out(name, getText(m_r, field)); }
    void hex(const std::string& name, std::size_t n) {
        static const char* digits = "0123456789abcdef";
        std::string s;
        for (uint8_t b : m_r.bytes(n)) {
            s += digits[b >> 4];
            s += digits[b & 15];
        }
        m_out(name, s);
    }
    void seek(std::size_t pos) { m_r.seek(pos); }
    int32_t peekI32(std::size_t pos) {
        ByteReader r = m_r;
        r.seek(pos);
        return r.i32();
    }

private:
    ByteReader m_r;
    const std::function<void(const std::string&, const std::string&)>& m_out;
};

std::string at(const char* name, int i) { return std::string(name) + "[" + std::to_string(i) + "]"; }

}  // namespace

void describeConfigRecord(std::span<const uint8_t> rec,
                          const std::function<void(const std::string&, const std::string&)>& out) {
    if (rec.size() < kConfigRecordSize) return;
    Describer d(rec.first(kConfigRecordSize), out);
    d.i32("RecordSize");
    d.i16("RecordMagic1");
    d.i16("RecordMagic2");
    d.i32("Variant");
    d.text("ADCardName", 16);
    d.u16("IOBase");
    d.u16("IRQNum");
    d.i16("NumBuf");
    d.i16("BegChn");
    d.i16("NumChn");
    d.i16("AmpGain");
    d.i32("PhysAddr");
    d.i32("NumSamp");
    d.i32("FrqSamp");
    d.i32("DriverStartParam");
    d.i32("SimulateAD");
    d.f32("ChnFrq");
    d.f32("VZero");
    d.f32("VMax");
    d.i32("ADBit");
    const int32_t colorNum = d.peekI32(76);
    d.i32("ColorNum");
    const int colorWords = std::clamp(colorNum, 0, kColorSlots) * 2;
    for (int j = 0; j < colorWords; ++j) {
        if (j < kColorSlots) d.i32(at("Color", j));
        else d.i32(at("Color_", j - kColorSlots));
    }
    d.seek(kColorArea + kColorAreaSize);
    d.text("ScreenFontName", 16);
    d.text("WMFFontName", 16);
    d.text("PrinterFontName", 16);
    d.i32("ScreenFontSize");
    d.i32("WMFFontSize");
    d.i32("PrinterFontSize");
    d.u8("ScreenFontStyle");
    d.u8("WMFFontStyle");
    d.u8("PrinterFontStyle");
    d.seek(720);
    d.i32("Bus_Num");
    d.i32("Line_Num");
    d.i32("Total_Line");
    d.i32("Analog_Num");
    d.i32("SW_Num");
    d.i32("Reserved740");
    for (int i = 0; i <= kMaxLines; ++i) d.i32(at("LineStart", i));
    for (int i = 0; i < kMaxAnalog; ++i) d.i32(at("ChannelOrder", i));
    d.f32("ACFrq");
    d.f32("EnvTemp");
    d.i32("TotalPages");
    d.i32("CompressRatio");
    d.i32("CompressType");
    for (int i = 0; i < kMaxLines; ++i) {
        d.text(at("AName", i), 32);
        d.text(at("Units", i), 16);
        d.i32(at("LineReserved", i));
        d.i32(at("APhaseNum", i));
        d.i32(at("AStartID", i));
        d.hex(at("Members", i), 4);
    }
    for (int k = 0; k < kMaxSwitch; ++k) {
        d.text(at("SWName", k), 32);
        d.i32(at("SWReserved1", k));
        d.i32(at("SWStartID", k));
        d.i32(at("SWReserved2", k));
        d.i32(at("SWPageNo", k));
        d.i32(at("SWPreRecordTime", k));
        d.i32(at("SWRecordTime", k));
        d.i32(at("SWCompressRecordTime", k));
        d.i32(at("SWBCompressType", k));
        d.i32(at("SWYWeight", k));
    }
    for (int c = 0; c < kMaxAnalog; ++c) {
        d.text(at("ChnName", c), 32);
        d.text(at("ChnUnits", c), 16);
        d.i32(at("ChnGroupNo", c));
        d.f32(at("ChnCoeA", c));
        d.f32(at("ChnCoeB", c));
        d.i32(at("ChnPageNo", c));
        d.i32(at("ChnIDDC", c));
        d.f32(at("ChnPreAmp", c));
        d.i32(at("ChnACompressType", c));
        d.i32(at("ChnDigiPoint", c));
        d.i32(at("ChnYWeight", c));
        d.i32(at("ChnAxialZero", c));
    }
    d.i32("MaxBlock");
    d.i32("FaultBlockNum");
    d.i32("CompressFaultBlockNum");
    d.i32("FileNum");
    d.i32("MovantaDispFrq");
    d.i32("XZoom");
    d.i32("DisplayWidth");
    d.i32("Algorithm_Num");
    d.i32("TriggerUpNum");
    d.i32("TriggerTimeRange");
    for (int i = 0; i < kMaxAlgorithms; ++i) {
        const std::string a = at("Algorithm", i) + ".";
        d.i32(a + "Type");
        d.text(a + "Name", 16);
        d.i32(a + "UsedChn");
        for (int j = 0; j < kMaxAlgorithmChannels; ++j) d.i32(a + at("Channel", j));
        d.i32(a + "SetPointNum");
        for (int j = 0; j < kSetPointSlots; ++j) d.f32(a + at("SetPoint", j));
        d.i32(a + "PreRecordTime");
        d.i32(a + "RecordTime");
        d.i32(a + "CompressRecordTime");
        d.i32(a + "AssAnalogChnNum");
        for (int j = 0; j < kMaxAssociated; ++j) d.i32(a + at("AssAnalogChn", j));
        d.i32(a + "AssSWChnNum");
        for (int j = 0; j < kMaxAssociated; ++j) d.i32(a + at("AssSWChn", j));
    }
    d.i32("IDStartBin");
    d.i32("IDStartAnalog");
    d.i32("IDPreventSameAlgorithm");
    d.i32("PIDMode");
    d.u16("IOBaseDA");
    d.u16("DABit");
    d.u16("IOBaseIO");
    d.seek(39492);
    d.i32("ADiChn");
    d.i32("DAiChn");
    d.i32("DAEnable");
    d.f32("SV");
    d.f32("M");
    d.f32("Kp");
    d.f32("Ti");
    d.f32("Td");
    d.i32("IDIncludeDate");
    d.i32("IDIncludePageNo");
    d.i32("PrintScaleNum");
    d.f32("PageSpaceLeftCM");
    d.f32("PageSpaceRightCM");
    d.f32("PageSpaceUpCM");
    d.f32("PageSpaceBottomCM");
    d.f32("LineSpaceCM");
    d.f32("PerPointCM");
    d.f32("PerSampTime");
    d.i32("WavePage");
    d.i32("IDWaveColor");
    d.i32("IDGraphInst");
    d.i32("IDFixedScale");
    d.i32("IDAutoCover");
    for (int i = 0; i < 10; ++i) d.hex(at("Schedule", i), 20);
}

}  // namespace movanta::config
