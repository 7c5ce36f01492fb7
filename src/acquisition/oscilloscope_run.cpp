// The oscilloscope run of run control: its start, stop and tick.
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

// ---------------------------------------------------------------- oscilloscope run

bool RunController::startOscil() {
    config::Configuration& cfg = m_state.configuration();
    m_filter.reset();
    m_startTime = base::oleNow();
    m_totalBlocks = 0;
    m_host.setItemChecked("menuStartOscil", true);
    m_host.appendLog("\r\n启动双踪示波器于:" + base::formatLong(m_startTime));
    m_viewValid = false;
    if (m_net->networkMode() == NetworkMode::Console) {
        m_mode = AcquisitionMode::Remote;
        m_processed = 0;
        m_ringValid = false;
        m_net->consoleConnect();
    } else {
        if (m_borrowed) {
            m_host.appendLog("注：试图按非本机配置进行启动...");
            restoreMachineConfig();
        }
        config::ChannelModel& m = cfg.channels;
        m.rebuildLineStart();
        cfg.card.NumChn = static_cast<int16_t>(m.numChn());
        const config::CardCapacity cap = m_driver.capacity(m_state.instance());
        if (cap.hasSwitchInputs()) cfg.card.BegChn = static_cast<int16_t>(m.Analog_Num);
        cfg.card.ChnFrq = config::channelFrequency(cfg.card, m.Analog_Num, cap, daChannels());
        const bool simulated = cfg.card.SimulateAD == 1 || !m_driver.bound();
        if (!m_driver.bound() && cfg.card.SimulateAD != 1) {
            abortStart("未安装AD板驱动程序!");
            return false;
        }
        m_mode = simulated ? AcquisitionMode::Simulated : AcquisitionMode::Snapshot;
        postNotice("初始化AD板...");
        m_runState = RunState::Oscilloscope;
        if (!startChecks(true)) {
            abortStart("系统参数设置错误!");
            return false;
        }
        if (simulated) {
            if (!prepareSimulated()) return false;
        } else {
            const CardDriverEntries& e = m_driver.entries();
            config::CardSettings& c = cfg.card;
            if (e.Initial(c.IOBase, c.IRQNum, c.PhysAddr, 0) == 0) {
                abortStart(e.GetLastADError ? "AD板初始化错误,原因:" + m_driver.lastErrorText()
                                            : "AD板初始化错误!");
                return false;
            }
            setUpPid();
            c.ChnFrq = config::channelFrequency(
                c, cfg.channels.Analog_Num, m_driver.capacity(m_state.instance()), daChannels());
            postNotice("AD板准备工作...");
            m_stamp = base::oleNow();
            if (!e.StartSnapshot || !e.StartSnapshot(c.NumBuf, 4 * m_cardFrames, c.BegChn, c.NumChn,
                                                     c.FrqSamp, c.DriverStartParam, c.AmpGain, 0)) {
                abortStart(e.GetLastADError ? "AD板启动错误,原因:" + m_driver.lastErrorText()
                                            : "AD板启动错误!");
                return false;
            }
        }
        config::normaliseOscilAtRunStart(cfg.oscil, cfg.channels.Analog_Num, cfg.channels.SW_Num,
                                         cfg.card.VZero, cfg.card.VMax);
        m_host.startTimer(TimerId::TimerOscil, config::oscilTimerPeriod(cfg.oscil.Interval));
        if (m_net->networkMode() == NetworkMode::Station) m_net->stationRunStarted();
    }
    m_runState = RunState::Oscilloscope;
    m_host.setItemCaption("menuStartOscil", "停止双踪示波器");
    m_host.setItemChecked("ToolButtonStartOscil", true);
    m_host.setItemHint("ToolButtonStartOscil", "停止双踪示波器");
    m_host.setPanel(kPanelRunKind, "监控");
    postNotice("双踪示波器开始工作!");
    setMonitoring(true);
    m_paused = false;
    m_host.setItemVisible("ToolButtonPause", true);
    m_host.setItemVisible("menuPause", true);
    m_host.setItemChecked("menuPause", false);
    m_host.setItemCaption("menuPause", "暂停双踪示波器(&P)");
    m_host.setItemHint("ToolButtonPause", "暂停双踪示波器");
    for (const char* item :
         {"menuViewAnalog", "menuViewSwitch", "menuViewTrace", "menuViewTraceP", "menuViewScope",
          "ScrollBarYOffset", "ScrollBarChannel", "ToolButtonYExpand", "ToolButtonYCompress"})
        m_host.setItemVisible(item, false);
    m_host.setItemVisible("menuViewOscilTool", true);
    // The panel and the drawing work with settings every run can draw with
    // (a console's too, before its station's configuration arrives).
    config::normaliseOscilAtRunStart(cfg.oscil, cfg.channels.Analog_Num, cfg.channels.SW_Num,
                                     cfg.card.VZero, cfg.card.VMax);
    m_host.oscilLayout(true);
    return true;
}

void RunController::stopOscil() {
    m_host.appendLog("停止双踪示波器于:" + base::formatLong(base::oleNow()));
    m_host.setItemChecked("menuStartOscil", false);
    if (m_mode == AcquisitionMode::Remote) {
        m_net->consoleClose();
    } else {
        if (m_mode == AcquisitionMode::Simulated) {
            m_sim.closeReplay();
        } else {
            const CardDriverEntries& e = m_driver.entries();
            if (e.StopIntr) e.StopIntr();
            if (m_state.pidControl() && e.DisablePID) e.DisablePID();
        }
        m_host.stopTimer(TimerId::TimerOscil);
        if (m_net->networkMode() == NetworkMode::Station) m_net->stationRunStopped();
    }
    postNotice("双踪示波器被停止!");
    m_host.setItemCaption("menuStartOscil", "启动双踪示波器");
    m_runState = RunState::Idle;
    m_host.setPanel(kPanelRunKind, "预备");
    m_host.setItemVisible("ToolButtonPause", false);
    m_host.setItemVisible("menuPause", false);
    m_paused = false;
    m_host.setItemChecked("ToolButtonStartOscil", false);
    m_host.setItemHint("ToolButtonStartOscil", "启动双踪示波器");
    m_host.runStopped(RunSummary{m_processed, m_totalBlocks, m_elapsed});
    if (m_state.commandLine().quitWhenIdle) quitProgram();
}

void RunController::oscilTick() {
    if (m_runState != RunState::Oscilloscope || m_paused || m_mode == AcquisitionMode::Remote)
        return;
    if (m_mode == AcquisitionMode::Simulated) {
        m_buffers.header() = static_cast<uint16_t>(m_buffers.header() + 1);
        m_sim.nextBlock(m_buffers.frames(), m_simParams);
    } else if (!fetchSnapshot()) {
        return;
    }
    m_stamp = base::oleNow() - m_run.numSamp / m_run.rate / kSecondsPerDay;
    if (m_net->networkMode() == NetworkMode::Station)
        m_net->stationSendBlock(m_buffers.blockWords(), false);
    processBlock();
    ++m_processed;
    m_viewValid = true;
    m_repaintRequested = true;
    if (m_sim.replayFinished()) {
        m_sim.closeReplay();
        stopOscil();
    }
}

// ---------------------------------------------------------------- console role

}  // namespace movanta::acquisition
