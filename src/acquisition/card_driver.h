// Binding of the card driver: the entries of a driver library resolved by
// name into one table, the card's capacity, and the texts of its error codes.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "acquisition/card_driver_abi.h"
#include "base/dynlib.h"
#include "config/settings.h"

namespace movanta::acquisition {

struct CardDriverEntries {
    MovantaConfigInfoFn ConfigInfo = nullptr;
    MovantaInitialFn Initial = nullptr;
    MovantaChannelFrqFn ChannelFrq = nullptr;
    MovantaRegisterNotifyFn RegisterNotify = nullptr;
    MovantaStartIntrFn StartIntr = nullptr;
    MovantaStartSnapshotFn StartSnapshot = nullptr;
    MovantaQueryBufFn QueryBuf = nullptr;
    MovantaADResultFn ADResult = nullptr;
    MovantaGetSnapshotFn GetSnapshot = nullptr;
    MovantaStopIntrFn StopIntr = nullptr;
    MovantaGetLastADErrorFn GetLastADError = nullptr;
    MovantaIOCtlFn IOCtl = nullptr;
    MovantaGetADPropStrSizeFn GetADPropStrSize = nullptr;
    MovantaGetADPropStringFn GetADPropString = nullptr;
    MovantaCardSpecSettingFn CardSpecSetting = nullptr;
    MovantaGetCardSpecSettingNameFn GetCardSpecSettingName = nullptr;
    MovantaInitialDAFn InitialDA = nullptr;
    MovantaSetupPIDFn SetupPID = nullptr;
    MovantaDisablePIDFn DisablePID = nullptr;
    MovantaInPortFn inportb = nullptr, inport = nullptr, inportdw = nullptr;
    MovantaOutPortFn outportb = nullptr, outport = nullptr, outportdw = nullptr;
    MovantaPortAvailableFn PortAvailable = nullptr;
};

/// Finds an exported entry of a library by name; nullptr when it has none.
using EntryLookup = std::function<void*(const char* name)>;

/// Binds the card's entries through `card` and the port entries through
/// `ports`, by their exported names. Returns the names that were not found.
std::vector<std::string> bindDriverEntries(const EntryLookup& card, const EntryLookup& ports,
                                           CardDriverEntries& e);

class CardDriver {
public:
    /// Loads "ADCard"/"ADCtrl" + digit + ".so" from `folders` (then the
    /// system's path) and binds its entries; the port entries come from
    /// "IOTools.so" when the driver has none (or there is no driver). Never fails: an unbound driver
    /// leaves the simulated source to stand in.
    void load(const config::Instance& inst, const std::vector<std::filesystem::path>& folders);
    /// Binds entries from an already resolved table (tests).
    void bindEntries(const CardDriverEntries& e, std::string libraryPath = {});
    void unload();

    /// Bound when both `Initial` and `ChannelFrq` exist.
    bool bound() const { return m_e.Initial && m_e.ChannelFrq; }
    const CardDriverEntries& entries() const { return m_e; }
    const std::string& libraryPath() const { return m_path; }

    /// The card name and capacity: from ConfigInfo when the driver has it,
    /// else "ADCard" + digit, 112, 1024, 2048.0, 4095.0, 192.
    config::CardCapacity capacity(const config::Instance& inst) const;

    /// "AD板初始化错误,原因：" style texts: the driver's error text for the
    /// last error, or empty when the driver cannot say.
    std::string lastErrorText() const;

    bool hasPortEntries() const { return m_e.outportb != nullptr; }
    bool hasPropertyText() const { return m_e.GetADPropStrSize && m_e.GetADPropString; }

private:
    base::DynamicLibrary m_lib;
    base::DynamicLibrary m_ioTools;
    CardDriverEntries m_e;
    std::string m_path;
};

/// The text of a driver error code; "未定义的错误类型" for unknown codes.
const char* driverErrorText(int32_t code);

}  // namespace movanta::acquisition
