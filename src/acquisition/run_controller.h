// Run control: the recorder's life cycle around acquisition, and block
// intake. A humble object: it talks to the window only through `Host`, and
// the window's timers and the driver's notifications call in.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "acquisition/block_buffers.h"
#include "acquisition/block_stages.h"
#include "acquisition/card_driver.h"
#include "acquisition/host.h"
#include "acquisition/network_port.h"
#include "acquisition/online_filter.h"
#include "acquisition/program_state.h"
#include "acquisition/simulated_source.h"
#include "config/config_record.h"

namespace movanta::acquisition {

/// Date-times count days; block time stamps step in seconds.
inline constexpr double kSecondsPerDay = 86400.0;

enum class RunState : int { Idle = 0, Recorder = 1, Oscilloscope = 2 };

/// What the block loop takes from the settings, fixed when a run's buffers
/// are made. A window, a remote controller or an automation client may
/// change the settings while a run is active; the loop keeps reading and
/// writing the buffers it has, with the geometry they were made for.
struct RunSettings {
    int numChn = 0;
    int numSamp = 0;
    int cardFrames = 0;  // Fd
    int analogNum = 0;
    int numBuf = 0;
    int maxBlock = 0;
    bool filter = false;
    int filterCoe = 0;
    bool resample = false;
    int resampNum = 1;
    bool resampKeepLast = true;
    double rate = 1.0;  // per-channel frames per second
};
/// Where a run's blocks come from: the card's ring or snapshots, the
/// simulated source, or a station over the network (console role).
enum class AcquisitionMode { Ring, Snapshot, Simulated, Remote };

/// "采样0m 3s", "共1h 2m 3s", "2d 3h 4m 5s".
std::string elapsedText(int64_t seconds);
/// The same into `out`, without allocating when `out` has room.
void formatElapsed(int64_t seconds, std::string& out);

class RunController {
public:
    RunController(Host& host, ProgramState& state, CardDriver& driver);
    /// The card driver the runs use (the calibration platform reads it directly).
    CardDriver& driver() { return m_driver; }
    ~RunController();
    RunController(const RunController&) = delete;
    RunController& operator=(const RunController&) = delete;

    void setStages(BlockStages* stages) { m_stages = stages ? stages : &m_noStages; }
    void setNetwork(NetworkPort* net) { m_net = net ? net : &m_noNetwork; }
    /// Called, in the order added, after each intake of card data in a
    /// recorder run (not for blocks from a station, not in an oscilloscope
    /// run): the automation notifications, the second waveform window.
    void addAfterIntake(std::function<void()> fn) { m_afterIntake.push_back(std::move(fn)); }

    /// The rest of window creation: status bar, relabelled menus, caption.
    void create();
    /// `Timer2`, every 100 ms.
    void onTimer2();
    /// `TimerOscil`: simulated blocks and snapshots.
    void onTimerOscil();
    /// The driver's notification descriptor became readable.
    void onNotify();

    void menuStartMovantaClick();
    /// The oscilloscope toggle: idle → start, oscilloscope run → stop,
    /// recorder run → nothing.
    void menuStartOscilClick();
    /// Stops whichever run is active (a console's failure, the exit).
    void stopActiveRun();
    void menuMonitorClick();
    /// The live view back on screen (a record was shown over it), with
    /// monitoring on.
    void showLiveView();
    void menuRestoreConfigClick();
    void menuPauseClick();
    /// `menuTriggerFault` / `ToolButtonTriggerFault`: a manual fault record.
    void menuTriggerFaultClick();
    /// Keeps the machine configuration and marks the configuration as borrowed.
    void borrow();
    /// Closing the program: stop a run, restore a borrowed configuration, save.
    bool close();

    /// A line for the event log right after the start-up lines.
    void addStartUpNote(std::string line) { m_startUpNotes.push_back(std::move(line)); }
    /// A line for the event log: kept for after the start-up lines while
    /// start-up is not complete (the first housekeeping tick writes the log
    /// afresh), appended at once after it.
    void logLine(std::string line);
    void postNotice(const std::string& text) { m_notice = text; m_noticePending = true; }
    /// A notice that must be read (a lost record): the running block
    /// number does not replace it for a few seconds.
    void postWarning(const std::string& text);
    void postElapsed(const std::string& text) { m_elapsed = text; m_elapsedPending = true; }

    RunState runState() const { return m_runState; }
    /// The pause of the oscilloscope (and of snapshot acquisition) is on.
    bool paused() const { return m_paused; }
    NetworkMode networkMode() const { return m_net->networkMode(); }
    /// A window changed the configuration so that the view no longer fits:
    /// the view and the ring of the last run are not shown any more.
    void dropView();
    AcquisitionMode mode() const { return m_mode; }
    bool borrowed() const { return m_borrowed; }
    int32_t processedBlocks() const { return m_processed; }
    int64_t totalBlocks() const { return m_totalBlocks; }
    const std::string& elapsed() const { return m_elapsed; }
    /// The latest deferred notice (shown or still pending).
    const std::string& lastNotice() const { return m_notice; }
    /// The block buffer holds a block taken since the run's buffers were
    /// prepared.
    bool hasBlockContent() const { return m_hasContent; }
    /// The block ring holds the data of the current or last run (not
    /// dropped since by a new start or a configuration change).
    bool ringHoldsRun() const { return m_ringValid && m_hasContent; }
    /// The current block, header word first; empty before the first run.
    std::span<const uint16_t> currentBlock();
    double blockTimeStamp() const { return m_stamp; }
    BlockBuffers& buffers() { return m_buffers; }
    /// The bytes one run's buffers may take (a share of physical memory;
    /// 0 for no limit).
    void setMemoryLimit(uint64_t bytes) { m_memoryLimit = bytes; }
    int notifyDescriptor() const { return m_notifyFd; }

    /// Block intake, one call (notification, timer or watchdog).
    void intake();

    // Console role: what the station sends.
    /// A station's configuration record that passed the reader's checks:
    /// borrow, apply, run the start checks. False when the run was stopped.
    bool consoleConfiguration(std::span<const uint8_t> record);
    /// One whole block from the station (header word first, S bytes).
    void consoleBlock(std::span<const uint8_t> block);
    /// Raw block size S of the configuration in force.
    std::size_t blockBytes() const;

private:
    void showPendingNotices();
    void quitProgram();
    void housekeeping();
    void firstHousekeeping();
    void watchdog();
    bool startRecorder();
    void stopRecorder();
    void enterRecorderRun(const std::string& title);
    bool startOscil();
    void stopOscil();
    void oscilTick();
    bool fetchSnapshot();
    /// The on-line filter and resampling of a card block, as the run began.
    void filterAndResample();
    bool cardStart();
    /// Card start with the PID option: the D/A and the PID controller set
    /// up when PID control is on, else the controller switched off.
    void setUpPid();
    /// The analog channels the card gives to D/A output (taken off the rate's channel count).
    int32_t daChannels() const;
    /// The first housekeeping tick sends the stored device-specific data.
    void autoSendDeviceData();
    bool prepareSimulated();
    bool startChecks(bool oscilloscope);
    /// What the stages learn of a run whose buffers are prepared.
    RunStart runStart(bool oscilloscope) const;
    /// The buffers a run of the settings in force needs.
    BufferGeometry runGeometry(bool oscilloscope) const;
    /// False (with the reason in the event log) when the settings ask for
    /// buffers beyond what a run may take.
    bool runFits(bool oscilloscope);
    void abortStart(const std::string& notice);
    void restoreMachineConfig();
    void setMonitoring(bool on);
    void updateCaption();
    void processBlock();
    void finishBatch();
    double rate() const;

    Host& m_host;
    ProgramState& m_state;
    CardDriver& m_driver;
    BlockStages m_noStages;
    BlockStages* m_stages = &m_noStages;
    NetworkPort m_noNetwork;
    NetworkPort* m_net = &m_noNetwork;
    std::vector<std::function<void()>> m_afterIntake;
    std::vector<std::string> m_startUpNotes;

    RunState m_runState = RunState::Idle;
    AcquisitionMode m_mode = AcquisitionMode::Simulated;
    bool m_borrowed = false;
    std::optional<config::ConfigRecord> m_machineConfig;
    bool m_triggering = false;
    bool m_paused = false;
    bool m_viewValid = false;
    bool m_repaintRequested = false;
    bool m_ringValid = false;
    bool m_hasContent = false;
    bool m_sequenceStarted = false;  // a block of this run's sequence went through
    bool m_userMonitor = true;        // the live view as the user last chose it

    int m_tick = 0;
    bool m_firstHousekeepingDone = false;
    int32_t m_silentTicks = 0;

    std::string m_notice, m_elapsed;
    double m_warningUntil = 0.0;  // date-time until which a warning holds the notice panel
    bool m_noticePending = false, m_elapsedPending = false;

    BlockBuffers m_buffers;
    OnlineFilter m_filter;
    SimulatedSource m_sim;
    SimulationParams m_simParams;
    RunSettings m_run;     // fixed at the run's start
    int m_cardFrames = 0;  // Fd
    int m_history = 0;     // H
    int m_notifyFd = -1;
    uint64_t m_memoryLimit = 0;

    int32_t m_processed = 0;
    uint16_t m_lastSeq = 0xFFFF;
    int64_t m_totalBlocks = 0;
    double m_startTime = 0.0;
    double m_stamp = 0.0;
    double m_pidPeriod = 1.0;  // ms, the PID controller's sampling interval T
};

}  // namespace movanta::acquisition
