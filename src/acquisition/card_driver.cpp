#include "acquisition/card_driver.h"

#include <cstring>

#include "base/gbk.h"

namespace movanta::acquisition {

namespace {

template <typename Fn>
void bindEntry(const base::DynamicLibrary& lib, const char* name, Fn& out) {
    out = lib.function<Fn>(name);
}

}  // namespace

void CardDriver::load(const config::Instance& inst, const std::vector<std::filesystem::path>& folders) {
    unload();
    if (!m_lib.load(inst.driverLibraryName(), folders)) return;
    CardDriverEntries e;
    bindEntry(m_lib, "ConfigInfo", e.ConfigInfo);
    bindEntry(m_lib, "Initial", e.Initial);
    bindEntry(m_lib, "ChannelFrq", e.ChannelFrq);
    bindEntry(m_lib, "RegisterNotify", e.RegisterNotify);
    bindEntry(m_lib, "StartIntr", e.StartIntr);
    bindEntry(m_lib, "StartSnapshot", e.StartSnapshot);
    bindEntry(m_lib, "QueryBuf", e.QueryBuf);
    bindEntry(m_lib, "ADResult", e.ADResult);
    bindEntry(m_lib, "GetSnapshot", e.GetSnapshot);
    bindEntry(m_lib, "StopIntr", e.StopIntr);
    bindEntry(m_lib, "GetLastADError", e.GetLastADError);
    bindEntry(m_lib, "IOCtl", e.IOCtl);
    bindEntry(m_lib, "GetADPropStrSize", e.GetADPropStrSize);
    bindEntry(m_lib, "GetADPropString", e.GetADPropString);
    bindEntry(m_lib, "CardSpecSetting", e.CardSpecSetting);
    bindEntry(m_lib, "GetCardSpecSettingName", e.GetCardSpecSettingName);
    bindEntry(m_lib, "InitialDA", e.InitialDA);
    bindEntry(m_lib, "SetupPID", e.SetupPID);
    bindEntry(m_lib, "DisablePID", e.DisablePID);
    const base::DynamicLibrary* ports = &m_lib;
    if (!m_lib.symbol("outportb") && m_ioTools.load("IOTools.so", folders)) ports = &m_ioTools;
    bindEntry(*ports, "inportb", e.inportb);
    bindEntry(*ports, "inport", e.inport);
    bindEntry(*ports, "inportdw", e.inportdw);
    bindEntry(*ports, "outportb", e.outportb);
    bindEntry(*ports, "outport", e.outport);
    bindEntry(*ports, "outportdw", e.outportdw);
    bindEntries(e, m_lib.path());
}

void CardDriver::bindEntries(const CardDriverEntries& e, std::string libraryPath) {
    m_e = e;
    m_path = std::move(libraryPath);
}

void CardDriver::unload() {
    m_e = CardDriverEntries{};
    m_path.clear();
    m_ioTools.unload();
    m_lib.unload();
}

config::CardCapacity CardDriver::capacity(const config::Instance& inst) const {
    config::CardCapacity cap;
    cap.bound = bound();
    cap.cardName = inst.defaultCardName();
    if (cap.bound && m_e.ConfigInfo) {
        char name[17] = {};
        int32_t maxWords = 112, scratch1 = 0, scratch2 = 0, minBlock = 1024, maxSwitch = 192;
        float zero = 2048.0f, full = 4095.0f;
        m_e.ConfigInfo(name, &maxWords, &scratch1, &scratch2, &minBlock, &zero, &full, &maxSwitch);
        name[16] = '\0';  // a driver that fills all 16 bytes must not run us off the buffer
        if (name[0] != '\0')
            cap.cardName = base::getGbkField(std::span<const uint8_t>(reinterpret_cast<uint8_t*>(name), 16));
        cap.maxFrameWords = maxWords;
        cap.minBlockWords = minBlock;
        cap.zeroCode = zero;
        cap.fullScaleCode = full;
        cap.maxSwitch = maxSwitch;
    }
    if (cap.bound) {
        const MovantaChannelFrqFn frq = m_e.ChannelFrq;
        cap.channelFrq = [frq](int32_t n, int32_t f) { return frq(n, f); };
    }
    return cap;
}

std::string CardDriver::lastErrorText() const {
    if (!m_e.GetLastADError) return {};
    return driverErrorText(m_e.GetLastADError());
}

const char* driverErrorText(int32_t code) {
    switch (code) {
        case 0: return "无错误";
        case 1: return "DLL驱动程序不存在";
        case 2: return "内核驱动程序不存在";
        case 3: return "驱动程序未初始化";
        case 4: return "驱动程序未开始工作";
        case 10: return "缓冲区块数NumBuf太小";
        case 11: return "每块采样数NumSamp太小";
        case 12: return "通道数NumChn太小";
        case 13: return "提示信息编号NotifyNo错误";
        case 14: return "通道数NumChn太大";
        case 15: return "开始通道或开关量数BegChn错误";
        case 16: return "采样频率FrqSamp太小";
        case 17: return "采样频率FrqSamp太大";
        case 18: return "采样缓冲区是空的";
        case 19: return "程控放大倍数AmpGain错误";
        case 101: return "初始化命令数据块大小错误";
        case 102: return "驱动程序已经开始工作";
        case 103: return "无IO资源";
        case 104: return "无内存Mem资源";
        case 105: return "无IRQ资源";
        case 106: return "采集板硬件不存在";
        case 107: return "内核驱动程序未初始化";
        case 108: return "驱动命令数据块大小错误";
        case 109: return "分配缓冲区内存失败";
        case 110: return "驱动程序还未工作";
        case 111: return "不是多缓冲区采集方式";
        case 112: return "接受数据缓冲区太小";
        case 113: return "不是单缓冲区采集方式";
        case 114: return "IOCtl的参数不支持";
        case 115: return "提示注册RegisterNotify数据块大小错误";
        case 116: return "用户模式到内核驱动程序的数据结构不匹配";
        case 1000: return "其它错误";
        default: return "未定义的错误类型";
    }
}

}  // namespace movanta::acquisition
