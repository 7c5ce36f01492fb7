#include "config/settings.h"

#include <cmath>

#include "base/numbers.h"
#include "config/schedule_table.h"

namespace movanta::config {

int32_t adBitFromZeroCode(float zeroCode) {
    const int32_t z = base::truncToInt(zeroCode);
    for (int32_t bits = 8; bits <= 16; ++bits)
        if (z == (1 << (bits - 1))) return bits;
    return 8;
}

float zeroCodeFromAdBit(int32_t bits) {
    bits = std::clamp(bits, 1, 31);
    return static_cast<float>(1u << (bits - 1));
}

float fullScaleFromAdBit(int32_t bits) {
    bits = std::clamp(bits, 1, 31);
    return static_cast<float>((1u << bits) - 1u);
}

int32_t pointsPerCycle(double channelFrq, double acFrq) {
    if (!(acFrq > 0.0)) return 1;
    return std::max(1, base::truncToInt(channelFrq / acFrq));
}

float channelFrequency(const CardSettings& card, int32_t analogNum, const CardCapacity& cap,
                       int32_t daChannels) {
    double f = (cap.bound && cap.channelFrq) ? cap.channelFrq(analogNum - daChannels, card.FrqSamp)
                                             : static_cast<double>(card.FrqSamp);
    if (card.OnlineResamp && card.ResampNum != 0) f /= card.ResampNum;
    if (!(f >= 0.0)) f = 1.0;
    return static_cast<float>(f);
}

std::string Instance::titleText() const {
    std::string title = variant == 0 ? "录波器" : "记录示波器";
    return number == 0 ? title : std::to_string(number) + "#" + title;
}

std::string Instance::driverLibraryName() const {
    return std::string(pidOption ? "ADCtrl" : "ADCard") + digit() + ".so";
}

void Configuration::setDefaults(const CardCapacity& cap, const Instance& inst) {
    cardName = cap.cardName;
    card = CardSettings{};
    card.VZero = cap.zeroCode;
    card.VMax = cap.fullScaleCode;
    card.ADBit = adBitFromZeroCode(card.VZero);
    channels.setDefaults(card.VZero);
    recorder = RecorderSettings{};
    recorder.WinTitle = inst.titleText();
    view = ViewSettings{};
    marks = MarkSettings{};
    print = PrintSettings{};
    triggers = TriggerSettings{};
    pid = PidSettings{};
    packScheduleTable(initialScheduleTable(), scheduleEntries);
    schedule = ScheduleSettings{};
    recordReserved = 0;
    SavePath.clear();
    mainWindow = WindowGeometry{100, 100, 1000, 700};
    for (int i = 0; i < kVPageListSize; ++i) gridOrder[i] = static_cast<uint16_t>(i);
    recentPageFiles.clear();
}

}  // namespace movanta::config
