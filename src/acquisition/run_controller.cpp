/*
 * Drives the main window's run life cycle: window setup, a display timer that repaints, shows
 * queued panel texts and runs housekeeping, recorder start and stop, the live-view switch and
 * swapping in a borrowed configuration. A recorder start goes through numbered steps: a console
 * hands over to the network, a replayed record may lend its configuration, channel counts and
 * frequency are set, the acquisition mode is chosen, startChecks sizes and prepares buffers and
 * stages, continuous saving may refuse, and then either a simulated timer or the card is started.
 * Every visible change goes through m_host; m_stages hears each run event in the order start,
 * prepared, checked, starting, stopping and stopped.
 */
#include "acquisition/run_controller.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "acquisition/device_services.h"
#include "acquisition/run_limits.h"
#include "base/bytes.h"
#include "base/numbers.h"
#include "base/ole_date.h"
#include "config/config_files.h"
#include "config/save_path.h"
#include "recording/record_file.h"

namespace movanta::acquisition {

namespace {

// At the 100 ms Timer2 period set in create, this makes housekeeping run about once a second.
constexpr int kHousekeepingEvery = 10;  // Timer2 ticks

}  // namespace

// A negative input is shown as zero. For example, 93784 s gives d=1, h=2, m=3, s=4 and prints "1d
// 2h 3m 4s"; 3725 s has no days, so the hour form is used; anything under an hour shows only
// minutes and seconds.
void formatElapsed(int64_t seconds, std::string& out) {
    if (seconds < 0) seconds = 0;
    const long long d = seconds / 86400, h = seconds / 3600 % 24, m = seconds / 60 % 60,
                    s = seconds % 60;
    char buf[96];
    if (d > 0)
        std::snprintf(buf, sizeof buf, "%lldd %lldh %lldm %llds", d, h, m, s);
    else if (h > 0)
        std::snprintf(buf, sizeof buf, "共%lldh %lldm %llds", h, m, s);
    else
        std::snprintf(buf, sizeof buf, "采样%lldm %llds", m, s);
    // The result is written into a caller's string, so a reserved buffer such as m_elapsed is
    // reused without a new allocation.
    out.assign(buf);
}

std::string elapsedText(int64_t seconds) {
    std::string out;
    formatElapsed(seconds, out);
    return out;
}

RunController::RunController(Host& host, ProgramState& state, CardDriver& driver)
    : m_host(host), m_state(state), m_driver(driver) {
    // The driver announces blocks by writing to this descriptor; reading it
    // wakes block intake on the main thread.
    m_notifyFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // The limit is read once here and is used by every runFits check.
    m_memoryLimit = runMemoryLimit();
    // Notices are rewritten for every block; room for them now means no
    // allocation then.
    m_notice.reserve(256);
    m_elapsed.reserve(256);
}

RunController::~RunController() {
    if (m_notifyFd >= 0) ::close(m_notifyFd);
}

// A non-positive ChnFrq would make the block period and the PID period divide by zero, so 1.0 is
// used instead.
double RunController::rate() const {
    const double f = m_state.configuration().card.ChnFrq;
    return f > 0.0 ? f : 1.0;
}

// ---------------------------------------------------------------- window life

void RunController::create() {
    // Sets up the idle window: status panels, hidden line views, variant-1 captions, the
    // configuration lock, the card menus and the monitor check taken from the saved setting. It
    // ends by starting Timer2, which drives repaints, notices and housekeeping.
    const config::Configuration& cfg = m_state.configuration();
    const std::string title = m_state.instance().titleText();
    m_host.setPanel(kPanelDateTime, base::formatLong(m_state.startTime()));
    m_host.setPanel(kPanelRunKind, "预备");
    m_host.setPanel(kPanelMonitor, cfg.view.IDMonitor ? "实时" : "无");
    m_host.setPanel(kPanelNetwork, "脱机");
    m_host.setPanel(kPanelElapsed, "累计采样时间");
    // Every channel forms its own line, so the line views have nothing to show.
    for (const char* item :
         {"menuViewPhase", "menuPhaseSingle", "menuPhaseMultiple", "menuScopeLine"})
        m_host.setItemVisible(item, false);
    // Variant 1 relabels the fault menus as history-data menus and hides fault analysis and
    // locating.
    if (m_state.instance().variant == 1) {
        m_host.setItemCaption("menuStartMovanta", "启动" + title + "(&S)");
        m_host.setItemCaption("menuFault", "历史数据管理(&M)");
        m_host.setItemCaption("menuSelectFault", "选历史数据(&S)");
        m_host.setItemCaption("menuMovantaConfig", title + "设置(&f)");
        m_host.setItemHint("ToolButtonStartMovanta", "启动" + title);
        m_host.setItemVisible("menuAnalysisFault", false);
        m_host.setItemVisible("menuLocate", false);
    }
    // With the configuration lock on the command line, no other configuration file can be loaded.
    if (m_state.commandLine().configLock) m_host.setItemEnabled("menuLoadConfig", false);
    // The card's services: the PID dialog with the PID option, the driver's
    // own panel and its property text when it offers them.
    m_host.setItemVisible("menuPIDConfig", m_state.instance().pidOption);
    // An empty caption means the driver offers no panel of its own for this card, so the menu item
    // stays hidden.
    const std::string panel = cardSettingCaption(m_driver, cfg.cardName);
    m_host.setItemVisible("menuCardSetting", !panel.empty());
    if (!panel.empty()) m_host.setItemCaption("menuCardSetting", panel);
    m_host.setItemVisible("menuADPropString", m_driver.hasPropertyText());
    m_host.setItemVisible("menuSepProp", m_driver.hasPropertyText());
    // m_userMonitor keeps the user's own choice apart from what runs set; close writes it back to
    // IDMonitor.
    m_userMonitor = cfg.view.IDMonitor != 0;
    m_host.setItemChecked("menuMonitor", m_userMonitor);
    m_host.setItemChecked("ToolButtonMonitor", m_userMonitor);
    updateCaption();
    m_host.startTimer(TimerId::Timer2, 100);
}

void RunController::postWarning(const std::string& text) {
    postNotice(text);
    constexpr double kWarningSeconds = 5.0;
    // Times are OLE dates counted in days, so 5 s is added as 5/86400 of a day.
    m_warningUntil = base::oleNow() + kWarningSeconds / kSecondsPerDay;
}

void RunController::logLine(std::string line) {
    // Until the first housekeeping has set the log text, lines are queued as start-up notes;
    // firstHousekeeping appends them after the start-up log.
    if (m_firstHousekeepingDone)
        m_host.appendLog(line);
    else
        addStartUpNote(std::move(line));
}

void RunController::updateCaption() {
    const config::Configuration& cfg = m_state.configuration();
    const bool on = cfg.view.IDMonitor != 0;
    std::string suffix = on ? "--实时波形" : "--无显示";
    // The oscilloscope caption replaces only the live-view text; with the view off, the no-display
    // text stays.
    if (on && m_runState == RunState::Oscilloscope) suffix = "--双踪示波器";
    m_host.setWindowCaption(cfg.recorder.WinTitle + suffix);
}

void RunController::onTimer2() {
    // However many requests came in since the last tick, at most one repaint happens per tick, and
    // only while the view holds valid data.
    if (m_viewValid && m_repaintRequested) {
        m_repaintRequested = false;
        m_host.repaint();
    }
    showPendingNotices();
    if (m_tick++ % kHousekeepingEvery == 0) housekeeping();
}

void RunController::showPendingNotices() {
    // Panels change only here and before quitting, so notices that are rewritten for every block
    // cost one panel update per tick.
    if (m_noticePending) {
        m_noticePending = false;
        m_host.setPanel(kPanelNotice, m_notice);
    }
    if (m_elapsedPending) {
        m_elapsedPending = false;
        m_host.setPanel(kPanelElapsed, m_elapsed);
    }
}

void RunController::quitProgram() {
    // The program ends before the next display tick: show what is pending,
    // so that a log records why it ended.
    showPendingNotices();
    // Pending texts are shown before quitting because no further tick would show them.
    m_host.quit();
}

void RunController::housekeeping() {
    m_host.setPanel(kPanelDateTime, base::formatLong(base::oleNow()));
    m_stages->housekeeping();
    m_host.housekeeping();
    // The first housekeeping does the start-up work; every later one runs the watchdog instead.
    if (!m_firstHousekeepingDone) {
        m_firstHousekeepingDone = true;
        firstHousekeeping();
    } else {
        watchdog();
    }
}

void RunController::firstHousekeeping() {
    config::Configuration& cfg = m_state.configuration();
    // With the reset option, the program only takes over the defaults and quits; nothing is
    // started, and the exit save writes the defaults.
    if (m_state.commandLine().reset) {
        // After a reset the default configuration file, if there is one,
        // becomes the configuration that the exit then saves.
        postNotice("系统缺省配置");
        config::applyDefaultConfigFile(m_state.programDir(), cfg);
        quitProgram();
        return;
    }
    // More than 16 AD bits switches this session to simulated acquisition.
    if (cfg.card.ADBit > 16) {
        m_host.message(
            "当前版本录波器要求AD位数<=16\r\n但实际AD位数为" + std::to_string(cfg.card.ADBit),
            "提示");
        cfg.card.SimulateAD = 1;
    }
    // VZero must equal half the code range. For example, ADBit 12 expects 2048 and ADBit 16
    // expects 32768. The clamp keeps the shift between 0 and 30 for out-of-range ADBit values.
    if (base::truncToInt(cfg.card.VZero) != (1 << std::clamp(cfg.card.ADBit - 1, 0, 30)))
        postNotice("警告：ADBit与VZero不匹配!");
    // The first line replaces the log text; the remaining lines, and then the notes queued by
    // logLine, are appended.
    const auto log = m_state.startUpLog();
    m_host.setLogText(log.front());
    for (std::size_t i = 1; i < log.size(); ++i) m_host.appendLog(log[i]);
    for (const std::string& line : m_startUpNotes) m_host.appendLog(line);
    m_net->restoreRole();
    // Device data are sent automatically only while nothing runs and a driver is bound.
    if (cfg.card.AutoSendIOCtl && m_runState == RunState::Idle && m_driver.bound())
        autoSendDeviceData();
    // The about form is hidden before an automatic or command-line start.
    if (cfg.recorder.AutoStart || m_state.commandLine().start) {
        m_host.setItemVisible("FormAbout", false);
        startRecorder();
    }
    // Nothing running to wait for (no start asked, or the start failed).
    if (m_state.commandLine().quitWhenIdle && m_runState == RunState::Idle) quitProgram();
}

// ---------------------------------------------------------------- commands

void RunController::menuStartMovantaClick() {
    // The recorder and the oscilloscope exclude each other: each menu does nothing while the other
    // run is active, and otherwise toggles its own run.
    if (m_runState == RunState::Oscilloscope) return;
    if (m_runState == RunState::Recorder)
        stopRecorder();
    else
        startRecorder();
}

void RunController::menuStartOscilClick() {
    if (m_runState == RunState::Recorder) return;
    if (m_runState == RunState::Oscilloscope)
        stopOscil();
    else
        startOscil();
}

void RunController::stopActiveRun() {
    if (m_runState == RunState::Recorder)
        stopRecorder();
    else if (m_runState == RunState::Oscilloscope)
        stopOscil();
}

void RunController::abortStart(const std::string& notice) {
    // An empty notice leaves the panel text unchanged.
    if (!notice.empty()) postNotice(notice);
    // Files a stage opened for this start are closed again.
    m_stages->recorderStartFailed();
    m_host.setItemChecked("menuStartMovanta", false);
    m_host.setItemChecked("menuStartOscil", false);
    // Both start menus are unchecked and the state is Idle again, so either run can be started
    // next.
    m_runState = RunState::Idle;
}

bool RunController::startRecorder() {
    config::Configuration& cfg = m_state.configuration();
    const std::string title = m_state.instance().titleText();

    // 1–3
    m_filter.reset();
    config::makeSavePathCurrent(cfg.SavePath, m_state.programDir());
    // The start time and block total belong to this run; runStart passes the start time on to the
    // stages.
    m_startTime = base::oleNow();
    m_totalBlocks = 0;
    m_stages->runStarting();
    m_host.setItemChecked("menuSelectFault", false);
    updateCaption();
    m_host.appendLog("\r\n启动" + title + "于:" + base::formatLong(m_startTime));
    m_viewValid = false;

    // 4. A console's blocks, and its configuration, come from the station;
    //    the start checks run when that configuration arrives.
    if (m_net->networkMode() == NetworkMode::Console) {
        // A console checks no sizes and starts no card here; enterRecorderRun marks the run as
        // started while the station's configuration is still on its way.
        m_mode = AcquisitionMode::Remote;
        m_triggering = false;
        m_processed = 0;
        m_ringValid = false;
        m_net->consoleConnect();
        enterRecorderRun(title);
        return true;
    }

    // 5. A replayed record brings its own configuration.
    if (cfg.card.SimulateAD == 1 && cfg.card.SimulateType == 1) {
        // Only SimulateAD 1 with SimulateType 1 reads a record. A file that fails to open, read or
        // pass the check leaves the configuration unchanged.
        recording::FileSource file(cfg.card.SimulateFile);
        if (file.isOpen()) {
            if (const auto h = recording::readHeader(file)) {
                const auto rec = recording::readConfiguration(file, *h);
                if (rec && config::checkConfigRecord(*rec)) {
                    // borrow packs the machine's configuration before the record overwrites it,
                    // which lets restoreMachineConfig bring it back later.
                    borrow();
                    // The record says which card took the data; the data now
                    // come from the simulated source, which must stay chosen.
                    const int32_t simulateAD = cfg.card.SimulateAD;
                    config::applyConfigRecord(*rec, cfg);
                    cfg.card.SimulateAD = simulateAD;
                }
            }
        }
    }
    // 6.
    if (m_borrowed) {
        m_host.appendLog("注：试图正按非本机配置进行启动...");
        // A borrowed configuration is kept only for a simulated start with a non-zero type; any
        // other start goes back to the machine's own configuration.
        if (!(cfg.card.SimulateAD == 1 && cfg.card.SimulateType != 0)) restoreMachineConfig();
    }
    // 7.
    config::ChannelModel& m = cfg.channels;
    // The channel count comes from the line table rebuilt just before. With switch inputs, the
    // card's first channel comes right after the analog ones.
    m.rebuildLineStart();
    cfg.card.NumChn = static_cast<int16_t>(m.numChn());
    const config::CardCapacity cap = m_driver.capacity(m_state.instance());
    if (cap.hasSwitchInputs()) cfg.card.BegChn = static_cast<int16_t>(m.Analog_Num);
    // A borrowed configuration keeps the frequency its record carried.
    if (!m_borrowed)
        cfg.card.ChnFrq = config::channelFrequency(cfg.card, m.Analog_Num, cap, daChannels());
    // 8.
    const bool simulated = cfg.card.SimulateAD == 1 || !m_driver.bound();
    // Without a bound driver and without SimulateAD 1 the start ends here, so after this check
    // "simulated" means SimulateAD is 1.
    if (!m_driver.bound() && cfg.card.SimulateAD != 1) {
        abortStart("未安装AD板驱动程序!");
        return false;
    }
    // A MaxBlock below 2 picks Snapshot, which TimerOscil polls; 2 or more picks Ring, whose
    // blocks arrive through the notify descriptor.
    m_mode = simulated
                 ? AcquisitionMode::Simulated
                 : (cfg.recorder.MaxBlock < 2 ? AcquisitionMode::Snapshot : AcquisitionMode::Ring);
    // 9.
    postNotice("初始化AD板...");
    // The state is set before the checks so that everything they consult sees a recorder run;
    // abortStart sets Idle again on failure.
    m_runState = RunState::Recorder;  // the checks prepare a recorder run
    if (!startChecks(false)) {
        abortStart("系统参数设置错误!");
        return false;
    }
    // 10. Continuous saving asks and opens its file, or refuses the start.
    //     Without it the live view is on unless triggers run; with triggers
    //     it stays as the user chose it.
    const StartAnswer saving = m_stages->recorderStarting(runStart(false));
    if (saving.refused) {
        // The stage said why; the run is simply not started.
        abortStart("");
        // The empty notice clears the initialising text that abortStart left in place.
        postNotice("");
        return false;
    }
    // For example, without triggers the view is switched on; with triggers it follows
    // m_userMonitor.
    if (!saving.saving) setMonitoring(!m_triggering || m_userMonitor);
    // 11.
    if (simulated) {
        if (!m_borrowed)
            cfg.card.ChnFrq = config::channelFrequency(cfg.card, m.Analog_Num, cap, daChannels());
        if (!prepareSimulated()) return false;
        int period = cfg.card.SimulateInterval;
        // The default period is one block's duration: a rate of 1000 Hz with NumSamp 500 gives 500
        // ms.
        if (period <= 0) period = static_cast<int>(1000.0 / rate() * cfg.card.NumSamp);
        // MaxBlock 1 uses the display frequency instead, and any period is raised to at least 5
        // ms.
        if (cfg.recorder.MaxBlock == 1) period = cfg.recorder.MovantaDispFrq;
        m_host.startTimer(TimerId::TimerOscil, std::max(period, 5));
    } else if (!cardStart()) {
        return false;
    }
    // 12.
    m_paused = false;
    // Pause is offered only for snapshot-sized runs, where MaxBlock is below 2.
    const bool pausable = cfg.recorder.MaxBlock < 2;
    m_host.setItemVisible("ToolButtonPause", pausable);
    m_host.setItemVisible("menuPause", pausable);
    m_host.setItemChecked("menuPause", false);
    // A station tells the network only after its local source has started.
    if (m_net->networkMode() == NetworkMode::Station) m_net->stationRunStarted();
    enterRecorderRun(title);
    return true;
}

void RunController::enterRecorderRun(const std::string& title) {
    // 13.
    m_runState = RunState::Recorder;
    m_host.setItemChecked("menuStartMovanta", true);
    m_host.setItemCaption("menuStartMovanta", "停止" + title);
    m_host.setItemChecked("ToolButtonStartMovanta", true);
    m_host.setItemHint("ToolButtonStartMovanta", "停止" + title);
    m_host.setPanel(kPanelRunKind, m_triggering ? "录波" : "监控");
    postNotice(title + "开始工作!");
    // 14. Leave the oscilloscope layout.
    m_host.setItemVisible("menuViewOscilTool", false);
    for (const char* item :
         {"menuViewAnalog", "menuViewSwitch", "menuViewTrace", "menuViewTraceP", "menuViewScope",
          "ScrollBarYOffset", "ScrollBarChannel", "ToolButtonYExpand", "ToolButtonYCompress"})
        m_host.setItemVisible(item, true);
    m_host.setItemVisible("PanelOscil", false);
    // The host switches back to the recorder layout after the oscilloscope items are hidden.
    m_host.oscilLayout(false);
}

bool RunController::prepareSimulated() {
    const config::Configuration& cfg = m_state.configuration();
    // The parameters are taken from the configuration as it is now, which may be borrowed.
    m_simParams = SimulationParams::from(cfg);
    if (!m_sim.prepare(cfg.card.SimulateType, cfg.card.SimulateFile, m_simParams)) {
        abortStart(m_sim.error());
        return false;
    }
    postNotice("虚拟的AD板准备工作...");
    // The first block is numbered 0.
    m_buffers.header() = 0xFFFF;
    // The frames are filled before the first timer tick, so the view has content from the start.
    SimulatedSource::testFill(m_buffers.frames(), m_simParams);
    return true;
}

bool RunController::cardStart() {
    config::Configuration& cfg = m_state.configuration();
    const CardDriverEntries& e = m_driver.entries();
    config::CardSettings& c = cfg.card;
    // A return of 0 from Initial means failure; the driver's reason is added only when it provides
    // GetLastADError.
    if (e.Initial(c.IOBase, c.IRQNum, c.PhysAddr, 0) == 0) {
        abortStart(e.GetLastADError ? "AD板初始化错误,原因：" + m_driver.lastErrorText()
                                    : "AD板初始化错误!");
        return false;
    }
    const bool ring = cfg.recorder.MaxBlock > 1;
    // Only ring runs register the descriptor; snapshot runs are polled by TimerOscil.
    if (ring && e.RegisterNotify) {
        // Blocks announced before a previous run's stop must not count now.
        uint64_t stale;
        // The descriptor is non-blocking, so the loop stops as soon as no count is left.
        while (::read(m_notifyFd, &stale, sizeof stale) == sizeof stale) {
        }
        e.RegisterNotify(1, m_notifyFd, 0x101, 0x30, 0);
        m_host.watchNotify(m_notifyFd);
    }
    // PID setup and the frequency calculation happen before either start call.
    setUpPid();
    c.ChnFrq = config::channelFrequency(c, cfg.channels.Analog_Num,
                                        m_driver.capacity(m_state.instance()), daChannels());
    postNotice("AD板准备工作...");
    m_stamp = base::oleNow();
    int32_t ok = 0;
    if (!ring) {
        if (e.StartSnapshot)
            ok = e.StartSnapshot(c.NumBuf, 4 * m_cardFrames, c.BegChn, c.NumChn, c.FrqSamp,
                                 c.DriverStartParam, c.AmpGain, 0);
        // The snapshot poll timer starts only after the driver has accepted the start.
        if (ok) m_host.startTimer(TimerId::TimerOscil, cfg.recorder.MovantaDispFrq);
    } else if (e.StartIntr) {
        ok = e.StartIntr(c.NumBuf, m_cardFrames, c.BegChn, c.NumChn, c.FrqSamp, c.DriverStartParam,
                         c.AmpGain);
    }
    // A failed ring start also stops watching the descriptor registered above.
    if (!ok) {
        if (ring) m_host.watchNotify(-1);
        abortStart(e.GetLastADError ? "AD板启动错误,原因:" + m_driver.lastErrorText()
                                    : "AD板启动错误!");
        return false;
    }
    return true;
}

bool RunController::startChecks(bool oscilloscope) {
    config::Configuration& cfg = m_state.configuration();
    const std::string failCaption = "启动" + m_state.instance().titleText() + "失败";
    // Per-run counters and trigger state start out cleared; only prepareTriggers can turn
    // triggering on.
    m_processed = 0;
    m_triggering = false;
    m_history = 0;
    // PID control needs both the dialog flag and the PID option. Its period is one sample in
    // milliseconds, for example 2 ms at 500 Hz.
    if (m_state.pidControl()) {
        const std::string problem = pidStartProblem(cfg.pid, cfg.channels.Analog_Num);
        if (!problem.empty()) {
            m_host.appendLog(problem);
            return false;
        }
        m_pidPeriod = 1000.0 / rate();
    }
    // Sizes are checked before trigger preparation, which sizes its own
    // buffers from the block, and again with the history it asks for.
    if (!runFits(oscilloscope)) return false;
    // Triggers are prepared only for recorder runs whose ring has more than one block.
    if (!oscilloscope && cfg.recorder.MaxBlock > 1) {
        const TriggerPreparation prep = m_stages->prepareTriggers();
        for (const std::string& line : prep.log) m_host.appendLog(line);
        if (!prep.notice.empty()) postNotice(prep.notice);
        if (!prep.ok) return false;
        m_history = prep.historyFrames;
        m_triggering = prep.triggeringEnabled;
    }
    if (!runFits(oscilloscope)) return false;
    const BufferGeometry g = runGeometry(oscilloscope);
    m_cardFrames = g.cardFrames;
    const config::CardSettings& c = cfg.card;
    // m_run is what runStart reports to the stages; an oscilloscope run always counts as MaxBlock
    // 1.
    m_run = RunSettings{c.NumChn,
                        c.NumSamp,
                        g.cardFrames,
                        cfg.channels.Analog_Num,
                        c.NumBuf,
                        oscilloscope ? 1 : cfg.recorder.MaxBlock,
                        c.OnlineFilter != 0,
                        c.FilterCoe,
                        c.OnlineResamp != 0,
                        c.ResampNum,
                        c.ResampMode == 1,
                        rate()};
    m_host.buffersReallocated();
    m_hasContent = false;
    // The host is told of the reallocation and m_hasContent is cleared before the buffers are
    // prepared, so nothing shows the old buffers as content.
    if (!m_buffers.prepare(g)) {
        m_host.message("内存缓冲区分配失败!", failCaption);
        return false;
    }
    // 0xFFFF together with a sequence not yet started marks that no block number has been seen in
    // this run.
    m_lastSeq = 0xFFFF;
    m_sequenceStarted = false;
    // The table is built from the lines as they are now: a console's lines
    // came with its station's record. The log says which counts disagree;
    // the box stays as short as it is.
    cfg.channels.rebuildLineStart();
    // A failed line check is logged in detail, and the message box carries only the short caption.
    if (const std::string problem = lineTableProblem(cfg.channels); !problem.empty()) {
        m_host.appendLog(problem);
        m_host.message("模拟通道线路配置错误!", failCaption);
        return false;
    }
    if (!m_stages->runPrepared(m_buffers.ring(), g, !oscilloscope)) {
        m_host.message("内存缓冲区分配失败!", failCaption);
        return false;
    }
    // The ring becomes valid only once every check has passed; setMonitoring can then show it
    // while idle.
    m_ringValid = true;
    m_stages->startChecked(runStart(oscilloscope));
    return true;
}

RunStart RunController::runStart(bool oscilloscope) const {
    RunStart r;
    r.recorderRun = !oscilloscope;
    r.numChn = m_run.numChn;
    r.numSamp = m_run.numSamp;
    r.maxBlock = m_run.maxBlock;
    r.rate = m_run.rate;
    r.endBlock = m_state.configuration().recorder.EndBlock;
    r.startTime = m_startTime;
    return r;
}

BufferGeometry RunController::runGeometry(bool oscilloscope) const {
    const config::Configuration& cfg = m_state.configuration();
    const config::CardSettings& c = cfg.card;
    // Resampling multiplies the card frames only for a non-simulated source. For example, NumSamp
    // 1000 with ResampNum 4 gives 4000 card frames, and ResampNum 0 counts as 1.
    const bool resampled = c.OnlineResamp && m_mode != AcquisitionMode::Simulated;
    const int64_t cardFrames =
        static_cast<int64_t>(c.NumSamp) * (resampled ? std::max(c.ResampNum, 1) : 1);
    BufferGeometry g;
    g.numChn = c.NumChn;
    g.numSamp = c.NumSamp;
    // The 64-bit product is clamped into the int range before it is stored.
    g.cardFrames = static_cast<int>(std::clamp<int64_t>(cardFrames, 0, INT32_MAX));
    g.history = m_history;
    g.ringBlocks = oscilloscope ? 1 : std::max(1, cfg.recorder.MaxBlock);
    // VZero is clamped into 0..65535 so that the zero code fits a 16-bit sample.
    g.zeroCode = static_cast<uint16_t>(std::clamp(base::truncToInt(c.VZero), 0, 65535));
    return g;
}

bool RunController::runFits(bool oscilloscope) {
    const config::Configuration& cfg = m_state.configuration();
    RunRequest r;
    r.geometry = runGeometry(oscilloscope);
    r.analogNum = cfg.channels.Analog_Num;
    r.swNum = cfg.channels.SW_Num;
    r.maxBlock = oscilloscope ? 1 : cfg.recorder.MaxBlock;
    // ResampNum counts only when resampling actually widened the block beyond NumSamp.
    r.resampNum = r.geometry.cardFrames > r.geometry.numSamp ? cfg.card.ResampNum : 1;
    r.frqSamp = cfg.card.FrqSamp;
    r.localSource = m_mode != AcquisitionMode::Remote;
    r.maxFrameWords = m_driver.capacity(m_state.instance()).maxFrameWords;
    r.memoryLimit = m_memoryLimit;
    // What the stages allocate is only asked for sizes that passed the
    // range checks, so that its arithmetic stays small.
    std::string problem = checkRun(r);
    if (problem.empty()) {
        // On the second pass the stages' own bytes are added to the sizes already checked.
        r.otherBytes = m_stages->runBytes(r.geometry, !oscilloscope);
        problem = checkRun(r);
    }
    if (problem.empty()) return true;
    m_host.appendLog(problem);
    return false;
}

void RunController::stopRecorder() {
    config::Configuration& cfg = m_state.configuration();
    const std::string title = m_state.instance().titleText();
    m_host.appendLog("停止" + title + "于:" + base::formatLong(base::oleNow()));
    m_host.setItemChecked("menuStartMovanta", false);
    m_host.setItemVisible("ToolButtonPause", false);
    m_host.setItemVisible("menuPause", false);
    // A remote run only closes the console connection; local runs stop their timer or the card and
    // tell a station that the run has ended.
    if (m_mode == AcquisitionMode::Remote) {
        m_net->consoleClose();
    } else {
        if (m_mode == AcquisitionMode::Simulated) {
            m_host.stopTimer(TimerId::TimerOscil);
            m_sim.closeReplay();
        } else {
            const CardDriverEntries& e = m_driver.entries();
            if (e.StopIntr) e.StopIntr();
            // After the card is stopped, PID is disabled only when PID control is on.
            if (m_state.pidControl() && e.DisablePID) e.DisablePID();
            if (m_mode == AcquisitionMode::Snapshot) m_host.stopTimer(TimerId::TimerOscil);
            // Only ring runs registered a notify target, so only they unregister it here.
            if (e.RegisterNotify && m_mode == AcquisitionMode::Ring)
                e.RegisterNotify(1, 0, 0, 0, 0);
            m_host.watchNotify(-1);
        }
        if (m_net->networkMode() == NetworkMode::Station) m_net->stationRunStopped();
    }
    // The stages stop before the state turns Idle and before recorderStopped gives its saving
    // notice.
    m_stages->runStopping();
    postNotice(title + "被停止!");
    m_host.setItemCaption("menuStartMovanta", "启动" + title);
    m_runState = RunState::Idle;
    m_host.setItemChecked("ToolButtonStartMovanta", false);
    m_host.setItemHint("ToolButtonStartMovanta", "启动" + title);
    m_host.setPanel(kPanelRunKind, "预备");
    // 7. Continuous saving ends with its notice, and the live view returns.
    const StopAnswer saved = m_stages->recorderStopped();
    if (!saved.notice.empty()) postNotice(saved.notice);
    // The live view returns only when the stage asks for it and it is currently off.
    if (saved.monitoringOn && !cfg.view.IDMonitor) setMonitoring(true);
    m_host.runStopped(RunSummary{m_processed, m_totalBlocks, m_elapsed});
    // With quit-when-idle, the end of the run ends the program.
    if (m_state.commandLine().quitWhenIdle) quitProgram();
}

void RunController::menuMonitorClick() {
    // Toggles the current setting and records the result as the user's choice.
    const bool on = m_state.configuration().view.IDMonitor == 0;
    m_userMonitor = on;
    setMonitoring(on);
}

void RunController::setMonitoring(bool on) {
    config::Configuration& cfg = m_state.configuration();
    cfg.view.IDMonitor = on ? 1 : 0;
    m_host.setItemChecked("menuMonitor", on);
    m_host.setItemChecked("ToolButtonMonitor", on);
    const char* text = on ? "实时监控波形" : "实时波形隐藏";
    m_host.setItemCaption("menuMonitor", text);
    m_host.setItemHint("ToolButtonMonitor", text);
    m_host.setPanel(kPanelMonitor, on ? "实时" : "无");
    if (on) {
        // The block numbers shown while the view was off are stale now.
        if (m_notice.rfind("SeqNo=", 0) == 0) postNotice("");
        m_host.setItemChecked("menuSelectFault", false);
        // The view counts as valid only during a run or while an idle ring still holds data.
        if (m_runState != RunState::Idle || m_ringValid) {
            m_viewValid = true;
            m_repaintRequested = true;
        }
    } else if (m_runState != RunState::Oscilloscope) {
        m_viewValid = false;
    }
    updateCaption();
}

void RunController::showLiveView() {
    setMonitoring(true);
}

void RunController::dropView() {
    m_viewValid = false;
    m_repaintRequested = false;
    // An idle ring is dropped together with the view; a running one keeps filling.
    if (m_runState == RunState::Idle) m_ringValid = false;
}

void RunController::menuPauseClick() {
    // Redraw is requested below, even though the still picture shows no new data.
    m_paused = !m_paused;
    m_host.setItemChecked("menuPause", m_paused);
    m_host.setItemChecked("ToolButtonPause", m_paused);
    m_host.setItemCaption("menuPause", m_paused ? "继续双踪示波器(&C)" : "暂停双踪示波器(&P)");
    m_host.setItemHint("ToolButtonPause", m_paused ? "继续双踪示波器" : "暂停双踪示波器");
    // The still picture carries the marks' labels instead of the running
    // texts; without a redraw they would wait for a tick that never comes.
    m_repaintRequested = true;
}

void RunController::borrow() {
    // Only the first borrow packs the machine's configuration, so a second borrowed record cannot
    // replace the saved one.
    if (!m_borrowed) {
        m_machineConfig =
            config::packConfigRecord(m_state.configuration(), m_state.instance().variant);
        m_host.setItemCaption("menuSysParam", "临时参数(&P)");
        m_host.setItemVisible("menuRestoreConfig", true);
    }
    m_borrowed = true;
    m_state.setBorrowed(true);
}

void RunController::restoreMachineConfig() {
    if (!m_borrowed) return;
    if (m_machineConfig) config::applyConfigRecord(*m_machineConfig, m_state.configuration());
    m_machineConfig.reset();
    m_borrowed = false;
    m_state.setBorrowed(false);
    m_host.setItemCaption("menuSysParam", "系统参数(&P)");
    m_host.setItemVisible("menuRestoreConfig", false);
    // The live view is invalidated because it shows data of the configuration that is gone.
    m_viewValid = false;
    // The ring holds data of the configuration that is gone.
    if (m_runState == RunState::Idle) m_ringValid = false;
}

void RunController::menuRestoreConfigClick() {
    // The menu does nothing during a run or when no configuration is borrowed.
    if (m_runState == RunState::Idle && m_borrowed) restoreMachineConfig();
}

void RunController::menuTriggerFaultClick() {
    // A manual trigger reaches the stages only during a recorder run.
    if (m_runState == RunState::Recorder) m_stages->manualTrigger();
}

bool RunController::close() {
    // The order is: stop, wait for the writer, restore, record the monitor choice, then save.
    // Restoring first clears the borrowed flag, so the exit saves the machine's own configuration.
    stopActiveRun();
    m_runState = RunState::Idle;
    // A record closed by the stop (or still being written) must reach its file.
    m_stages->waitForWriter();
    restoreMachineConfig();
    // A run may have switched the live view on by itself; what is kept is
    // what the user chose.
    m_state.configuration().view.IDMonitor = m_userMonitor ? 1 : 0;
    return m_state.saveOnExit();
}

}  // namespace movanta::acquisition
