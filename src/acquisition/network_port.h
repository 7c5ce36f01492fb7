// What run control needs from the network roles: where blocks go in the
// station role, where they come from in the console role, and the remote
// controller's per-block report. The default is the stand-alone recorder:
// every call does nothing.
#pragma once

#include <cstdint>
#include <span>

namespace movanta::acquisition {

enum class NetworkMode : int { Alone = 0, Station = 1, Console = 2 };

class NetworkPort {
public:
    virtual ~NetworkPort() = default;

    virtual NetworkMode networkMode() const { return NetworkMode::Alone; }
    /// The first housekeeping tick: take up the role saved at the last exit.
    virtual void restoreRole() {}

    /// Console role: a run starts (connect to the station) or stops (close).
    virtual void consoleConnect() {}
    virtual void consoleClose() {}

    /// Station role: a run started or stopped; every console is told.
    virtual void stationRunStarted() {}
    virtual void stationRunStopped() {}
    /// Station role: one block, header word first, as it goes into the
    /// block processing. Oscilloscope blocks are never packed.
    virtual void stationSendBlock(std::span<const uint16_t> block, bool recorderRun) {
        (void)block, (void)recorderRun;
    }

    /// The start of every block's processing while a run is active: the
    /// remote controller's status report.
    virtual void blockReport(uint16_t sequence, int runState) { (void)sequence, (void)runState; }
};

}  // namespace movanta::acquisition
