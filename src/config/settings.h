// Card, recorder, view and print settings, the instance and the whole
// configuration the main program owns.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "config/channel_model.h"
#include "config/oscil_settings.h"
#include "config/trigger_algorithm.h"

namespace movanta::config {

/// What the card driver reports about itself once at start-up; the values
/// stand for a card without a driver when `bound` is false.
struct CardCapacity {
    bool bound = false;
    std::string cardName = "ADCard";
    int32_t maxFrameWords = 112;
    int32_t minBlockWords = 1024;
    int32_t maxSwitch = 192;
    float zeroCode = 2048.0f;
    float fullScaleCode = 4095.0f;
    /// The driver's channel-frequency query (analog channels, FrqSamp); empty without a driver.
    std::function<float(int32_t, int32_t)> channelFrq;
    bool hasSwitchInputs() const { return maxSwitch != 0; }
};

struct CardSettings {
    uint16_t IOBase = 0x140;
    int32_t PhysAddr = 0xD8000;
    uint16_t IRQNum = 5;
    int16_t NumBuf = 10;
    int16_t BegChn = 0;
    int16_t NumChn = 16;
    int16_t AmpGain = 1;
    int32_t NumSamp = 300;
    int32_t FrqSamp = 10000;
    int32_t DriverStartParam = 5000;
    int32_t SimulateAD = 0;
    int32_t SimulateType = 0;
    int32_t SimulateRandom = 0;
    int32_t SimulateInterval = 0;
    std::string SimulateFile;
    int32_t ADBit = 12;
    float VZero = 2048.0f;  // A/D code of 0 V
    float VMax = 4095.0f;   // A/D code of +5 V
    float ChnFrq = 10000.0f;  // per-channel sampling frequency
    int32_t OnlineFilter = 0;
    int32_t FilterCoe = 950;
    int32_t OnlineResamp = 0;
    int32_t ResampNum = 2;
    int32_t ResampMode = 1;
    int32_t AutoSendIOCtl = 0;
    int32_t IOCtl_OutSize = 0;
    int32_t Num_IOCtl = 0;
    std::vector<uint8_t> IOCtlData;
};

/// `ADBit` that goes with a zero code: 128 → 8 … 32768 → 16, anything else 8.
int32_t adBitFromZeroCode(float zeroCode);
/// Zero and full-scale codes of a resolution: 2^(bits−1) and 2^bits − 1.
float zeroCodeFromAdBit(int32_t bits);
float fullScaleFromAdBit(int32_t bits);

/// Points per cycle = trunc(per-channel frequency / ACFrq), at least 1.
int32_t pointsPerCycle(double channelFrq, double acFrq);

/// Per-channel sampling frequency: the driver's query for (`Analog_Num`
/// less `daChannels`, `FrqSamp`) when bound, else `FrqSamp`; divided by
/// `ResampNum` with resampling on; a result that is not ≥ 0 becomes 1.
float channelFrequency(const CardSettings& card, int32_t analogNum, const CardCapacity& cap,
                       int32_t daChannels = 0);

/// The peers of this machine only.
inline constexpr const char* kLoopbackPeers = "127.0.0.0/8, ::1";

struct RecorderSettings {
    std::string WinTitle;
    int32_t StartNum = 0;
    int32_t MaxBlock = 200;
    int32_t FaultBlockNum = 10;
    int32_t CompressFaultBlockNum = 0;
    int32_t FileNum = 400;
    int32_t EndBlock = 0;
    int32_t MovantaDispFrq = 1000;
    int32_t AutoPrint = 0;
    std::string ServerIP = "127.0.0.1";
    int32_t AutoStart = 0;
    int32_t AutoRestoreCfg = 1;
    int32_t NetworkStatus = 0;
    // Station role: pack blocks of recorder runs, predictive coding first.
    int32_t ServerCompress = 0;
    int32_t ServerDPCM = 1;
    /// Peers allowed on the station and control ports: addresses or CIDR
    /// prefixes, comma-separated; empty allows every peer. A new settings
    /// store allows only this machine, so that a fresh install cannot be
    /// started and stopped from the network.
    std::string RemoteAllow = kLoopbackPeers;

    // Continuous saving, chosen in the recorder dialog. The two choices are
    // off at every program start; the names and the interval are kept.
    std::string ContinuousSaveFile = "F001.DAT";  // relative names lie in the record directory
    std::string SafeSaveFileName = "F001-BAK.DAT";
    int32_t SafeSaveTime = 10;  // backup interval in minutes, ≥ 1
    int32_t idSafeSave = 0;
    int32_t idContinuousSave = 0;
};

/// Scheduled saving (`\ScheduleSave`): how many of the ten schemes are in
/// use and whether scheduled saving is switched off.
struct ScheduleSettings {
    int32_t NumScheduleSave = 1;  // 0 … 10
    int32_t idMaskScheduleSave = 0;
};

/// The remote-control panel's settings (`\RemoteControl`).
struct RemoteControlSettings {
    std::string RemoteIP = "127.0.0.1";
    std::string RServerIP = "127.0.0.1";
    int32_t TopMost = 0;
};

/// What the main window shows; kept between runs of the program.
struct ViewSettings {
    int32_t IDTrace = 1;
    int32_t IDTraceTrans = 1;
    int32_t AutoPlayInterval = 500;
    int32_t AutoPlayInc = 9;
    int32_t IDPhase = 0;
    int32_t IDScope = 0;
    int32_t BegDispChannel = 0;
    int32_t DispScale = 5;
    int32_t XAxialTime = 1;
    int32_t AbsoluteTime = 0;
    int32_t XZoom = 4;
    int32_t DisplayWidth = 100;
    int32_t YZoom = 1;
    int32_t IDDC = 0;
    int32_t IDMonitor = 1;
    int32_t IDViewXScale = 1;
    int32_t IDViewScaleAlways = 0;
    int32_t IDViewGridLine = 0;
    int32_t IDViewGridPoint = 0;
};

struct MarkSettings {
    int32_t Mark1 = 5, Mark2 = 3000;
    int32_t Mark1_V = 10, Mark2_V = 3000;
    int32_t MarkType1 = 0, MarkType2 = 0;
    int32_t MarkAnalSpeedNumP1 = 1, MarkAnalSpeedNumP2 = 1;
    int32_t MarkAnalSpeedNumS1 = 1, MarkAnalSpeedNumS2 = 1;
    int32_t MarkAnalSpeedThresholdV = 0;
    float MarkAnalSpeedScale = 1.0f;
    std::string MarkSpeedUnit = "r/min";
    int32_t MarkInc1 = 1, MarkInc2 = 2;
    int32_t MarkHarmonics1 = 2, MarkHarmonics2 = 2;
    int32_t MarkAlgorithm1 = 0, MarkAlgorithm2 = 0;
    int32_t MarkRatioN2 = 10, MarkRatioRN2 = 10, MarkPeriodN2 = 10;
    bool operator==(const MarkSettings&) const = default;
};

/// Print and metafile options: those kept with the colour scheme, then the
/// print page values that travel in the configuration record.
struct PrintSettings {
    int32_t GraphMetaFile = 1;
    int32_t SizeScreen = 1;
    int32_t IsColor = 1;
    int32_t WMFScaleNum = 8;
    int32_t IDBGWhite = 0;
    int32_t IDIncludeInst = 1;
    int32_t WMFLineWidth = 1;

    int32_t IDIncludeDate = 1;
    int32_t IDIncludePageNo = 1;
    int32_t PrintScaleNum = 8;
    float PageSpaceLeftCM = 1.0f;
    float PageSpaceRightCM = 1.0f;
    float PageSpaceUpCM = 1.0f;
    float PageSpaceBottomCM = 1.0f;
    float LineSpaceCM = 0.0f;
    float PerPointCM = 1.0f;
    float PerSampTime = 200.0f;
    int32_t WavePage = 1;
    int32_t IDWaveColor = 0;
    int32_t IDGraphInst = 0;
    int32_t IDFixedScale = 0;
    int32_t IDAutoCover = 0;
};

/// PID and D/A output settings (with the PID option).
struct PidSettings {
    int32_t PIDMode = 1;
    uint16_t IOBaseDA = 272;
    uint16_t DABit = 8;
    uint16_t IOBaseIO = 272;
    int32_t DANumChn = 1;  // not in the configuration record
    int32_t ADiChn = 0;
    int32_t DAiChn = 0;
    int32_t DAEnable = 0;
    float SV = 1.0f;
    float M = 1.0f;
    float Kp = 1.0f;
    float Ti = 1.0f;
    float Td = 1.0f;
};

/// The ten scheduled-saving entries, 20 bytes each, kept as they are.
inline constexpr std::size_t kScheduleEntriesSize = 200;

struct WindowGeometry {
    int32_t top = 0, left = 0, width = 0, height = 0;
    bool operator==(const WindowGeometry&) const = default;
};

/// The program instance and variant chosen on the command line.
struct Instance {
    int number = 0;    // 0, 1 or 2
    int variant = 1;   // 0 fault recorder, 1 recording oscilloscope
    bool pidOption = false;

    std::string digit() const { return number == 0 ? std::string() : std::to_string(number); }
    /// "\SOFTWARE\Movanta" + digit.
    std::string settingsKeyPath() const { return "\\SOFTWARE\\Movanta" + digit(); }
    /// "录波器" or "记录示波器", prefixed with "1#" or "2#" for instances 1 and 2.
    std::string titleText() const;
    /// "ADCard"/"ADCtrl" + digit + ".so".
    std::string driverLibraryName() const;
    /// The card name when no driver answers: "ADCard" + digit.
    std::string defaultCardName() const { return "ADCard" + digit(); }
    /// Line settings live under "Line" (variant 0) or "Group" (variant 1).
    const char* lineKeyName() const { return variant == 0 ? "Line" : "Group"; }
};

/// Everything the settings hold for the main program.
struct Configuration {
    std::string cardName = "ADCard";
    CardSettings card;
    ChannelModel channels;
    RecorderSettings recorder;
    RemoteControlSettings remote;
    ViewSettings view;
    MarkSettings marks;
    PrintSettings print;
    TriggerSettings triggers;
    PidSettings pid;
    std::array<uint8_t, kScheduleEntriesSize> scheduleEntries{};
    ScheduleSettings schedule;
    /// A record field with no meaning here, carried from record to record.
    int32_t recordReserved = 0;
    std::string SavePath;  // ends in '/'; empty means the program directory
    WindowGeometry mainWindow{100, 100, 1000, 700};
    std::array<uint16_t, kVPageListSize> gridOrder{};  // `GridOrder`
    std::vector<std::string> recentPageFiles;          // up to 6
    OscilSettings oscil;                               // `\OscilTool`, kept with the window state

    /// Defaults for a card with the given capacity (before anything is read).
    void setDefaults(const CardCapacity& cap, const Instance& inst);
};

}  // namespace movanta::config
