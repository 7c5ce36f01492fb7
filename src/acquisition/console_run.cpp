// The console role's part of run control: a run on the station's
// configuration and blocks.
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

bool RunController::consoleConfiguration(std::span<const uint8_t> record) {
    if (m_runState == RunState::Idle || m_mode != AcquisitionMode::Remote) return false;
    config::Configuration& cfg = m_state.configuration();
    if (!m_borrowed) borrow();
    // A record the apply refuses would leave the old configuration in force
    // while the station's blocks follow the new one: stop rather than
    // misread them.
    const bool applied = config::applyConfigRecord(record, cfg);
    m_host.setItemCaption("menuSysParam", "远程参数(&P)");
    m_host.setItemVisible("menuRestoreConfig", true);
    if (!applied) {
        stopActiveRun();
        postNotice("接收到错误的配置信息,停止!");
        return false;
    }
    m_viewValid = false;
    if (!startChecks(m_runState == RunState::Oscilloscope)) {
        stopActiveRun();
        postNotice("系统参数设置错误!");
        return false;
    }
    if (m_runState == RunState::Recorder) {
        if (!m_triggering) setMonitoring(true);
        m_host.setPanel(kPanelRunKind, m_triggering ? "录波" : "监控");
    }
    const config::ChannelModel& m = cfg.channels;
    postNotice("开始从采集站" + cfg.recorder.ServerIP + "接受采样数据...");
    m_host.appendLog("采集站配置:AD板总通道=" + std::to_string(cfg.card.NumChn) +
                     "; 母线+线路=" + std::to_string(m.Total_Line) + ";\r\n 模拟通道数=" +
                     std::to_string(m.Analog_Num) + "; 开关量通道数=" + std::to_string(m.SW_Num) +
                     ";\r\n 通道采样率=" + base::formatFixed(cfg.card.ChnFrq, 1) + " Hz" +
                     ";\r\n AD板采样最大值=" + base::formatFixed(cfg.card.VMax, 0) +
                     " (代表采样精度)");
    return true;
}

void RunController::consoleBlock(std::span<const uint8_t> block) {
    if (m_runState == RunState::Idle || m_mode != AcquisitionMode::Remote || !m_ringValid) return;
    std::span<uint16_t> words = m_buffers.blockWords();
    // The reader sizes blocks from the same record; a mismatch means the
    // configuration in force is not the station's, and the block is dropped.
    if (block.size() != words.size() * 2) return;
    for (std::size_t i = 0; i < words.size(); ++i) words[i] = base::getU16le(&block[2 * i]);
    const config::Configuration& cfg = m_state.configuration();
    m_stamp = base::oleNow() - m_run.numSamp / m_run.rate / kSecondsPerDay;
    processBlock();
    ++m_processed;
    if (m_runState == RunState::Oscilloscope || cfg.view.IDMonitor) {
        m_viewValid = true;
        m_repaintRequested = true;
    }
    // An unattended console ends its run like a local recorder.
    if (m_runState == RunState::Recorder && cfg.recorder.EndBlock > 0 &&
        m_processed >= cfg.recorder.EndBlock)
        stopRecorder();
}

}  // namespace movanta::acquisition
