/*
 * Resolves a card driver's exported C entries by name into one table that the rest of the program
 * calls, and derives the card's name, capacity and error texts from that table. load first
 * unloads, then opens the instance's driver library. Port entries come from that library, or from
 * IOTools.so when it lacks outportb; with no driver at all, only the port library is tried.
 * bindDriverEntries does the lookups and bindEntries stores the table and path. capacity,
 * lastErrorText and the accessors read only what the last load or bindEntries stored.
 */
#include "acquisition/card_driver.h"

#include <cstring>
#include <type_traits>

#include "base/gbk.h"

namespace movanta::acquisition {

std::vector<std::string> bindDriverEntries(const EntryLookup& card, const EntryLookup& ports,
                                           CardDriverEntries& e) {
    std::vector<std::string> missing;
    // Casts each found address to the exact function-pointer type of the field it fills (the
    // field's type with the reference stripped), and records the name when the lookup gives
    // nullptr; a driver lacking only GetSnapshot yields a list holding just "GetSnapshot".
    auto bind = [&missing](const EntryLookup& lookup, const char* name, auto& out) {
        out = reinterpret_cast<std::remove_reference_t<decltype(out)>>(lookup(name));
        if (out == nullptr) missing.emplace_back(name);
    };
    bind(card, "ConfigInfo", e.ConfigInfo);
    bind(card, "Initial", e.Initial);
    bind(card, "ChannelFrq", e.ChannelFrq);
    bind(card, "RegisterNotify", e.RegisterNotify);
    bind(card, "StartIntr", e.StartIntr);
    bind(card, "StartSnapshot", e.StartSnapshot);
    bind(card, "QueryBuf", e.QueryBuf);
    bind(card, "ADResult", e.ADResult);
    bind(card, "GetSnapshot", e.GetSnapshot);
    bind(card, "StopIntr", e.StopIntr);
    bind(card, "GetLastADError", e.GetLastADError);
    bind(card, "IOCtl", e.IOCtl);
    bind(card, "GetADPropStrSize", e.GetADPropStrSize);
    bind(card, "GetADPropString", e.GetADPropString);
    bind(card, "CardSpecSetting", e.CardSpecSetting);
    bind(card, "GetCardSpecSettingName", e.GetCardSpecSettingName);
    bind(card, "InitialDA", e.InitialDA);
    bind(card, "SetupPID", e.SetupPID);
    bind(card, "DisablePID", e.DisablePID);
    bind(ports, "inportb", e.inportb);
    bind(ports, "inport", e.inport);
    bind(ports, "inportdw", e.inportdw);
    bind(ports, "outportb", e.outportb);
    bind(ports, "outport", e.outport);
    bind(ports, "outportdw", e.outportdw);
    // Optional: only a port library can say whether the process may use a port.
    if (void* f = ports("PortAvailable")) e.PortAvailable = reinterpret_cast<MovantaPortAvailableFn>(f);
    // PortAvailable is looked up outside bind, so its absence never appears in the returned list.
    return missing;
}

void CardDriver::load(const config::Instance& inst, const std::vector<std::filesystem::path>& folders) {
    // Unloading first clears the table and both libraries, so a failed load leaves no entries from
    // an earlier driver.
    unload();
    if (!m_lib.load(inst.driverLibraryName(), folders)) {
        // The port tool works without a card driver, through the port library.
        if (m_ioTools.load("IOTools.so", folders)) {
            CardDriverEntries e;
            // The card lookup answers nullptr for every name, so Initial and ChannelFrq stay empty
            // and bound() is false; only port entries can be filled. If IOTools.so also fails to
            // load, the table stays as unload() cleared it.
            bindDriverEntries([](const char*) -> void* { return nullptr; },
                              [this](const char* name) { return m_ioTools.symbol(name); }, e);
            bindEntries(e);
        }
        return;
    }
    const base::DynamicLibrary* ports = &m_lib;
    // If IOTools.so does not load either, ports stays the driver and the port entries come out
    // empty.
    if (!m_lib.symbol("outportb") && m_ioTools.load("IOTools.so", folders)) ports = &m_ioTools;
    CardDriverEntries e;
    // Entries a driver does not export stay empty; callers check each one.
    bindDriverEntries([this](const char* name) { return m_lib.symbol(name); },
                      [ports](const char* name) { return ports->symbol(name); }, e);
    // The list of missing names is not used here; the library path is stored only in this branch,
    // so libraryPath() is empty in the port-only case.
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
        // Each output starts at its default, so a driver that leaves a value untouched reports
        // 112, 1024, 2048, 4095 or 192 for it; the two scratch values and ConfigInfo's result are
        // discarded.
        int32_t maxWords = 112, scratch1 = 0, scratch2 = 0, minBlock = 1024, maxSwitch = 192;
        float zero = 2048.0f, full = 4095.0f;
        m_e.ConfigInfo(name, &maxWords, &scratch1, &scratch2, &minBlock, &zero, &full, &maxSwitch);
        name[16] = '\0';  // a driver that fills all 16 bytes must not run us off the buffer
        // An empty name keeps the instance's default card name; otherwise all 16 bytes are read as
        // a GBK field.
        if (name[0] != '\0')
            cap.cardName = base::getGbkField(std::span<const uint8_t>(reinterpret_cast<uint8_t*>(name), 16));
        cap.maxFrameWords = maxWords;
        cap.minBlockWords = minBlock;
        cap.zeroCode = zero;
        cap.fullScaleCode = full;
        cap.maxSwitch = maxSwitch;
    }
    if (cap.bound) {
        // bound() guarantees ChannelFrq is set here; the pointer is captured by value, so the
        // lambda does not refer back to this object.
        const MovantaChannelFrqFn frq = m_e.ChannelFrq;
        cap.channelFrq = [frq](int32_t n, int32_t f) { return frq(n, f); };
    }
    return cap;
}

std::string CardDriver::lastErrorText() const {
    // Without GetLastADError there is no code to translate, so the text is empty.
    if (!m_e.GetLastADError) return {};
    return driverErrorText(m_e.GetLastADError());
}

const char* driverErrorText(int32_t code) {
    // The cases follow the MovantaCardError values; any unlisted code, negative ones included,
    // falls to the default text.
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
