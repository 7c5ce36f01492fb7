// The card's services in run control: the device-specific data sent at
// start-up, and the D/A and PID set-up of a card start.
#include "acquisition/run_controller.h"

#include <algorithm>
#include <string>
#include <vector>

#include "acquisition/device_services.h"

namespace movanta::acquisition {

void RunController::autoSendDeviceData() {
    const config::CardSettings& c = m_state.configuration().card;
    const CardDriverEntries& e = m_driver.entries();
    // The card is initialised with the configured I/O base, IRQ and physical address before any
    // data goes out; a zero result logs the failure and sends nothing.
    if (e.Initial(c.IOBase, c.IRQNum, c.PhysAddr, 0) == 0) {
        m_host.appendLog("\r\n自动发送设备专用数据: AD板初始化错误!");
        return;
    }
    std::vector<uint8_t> bytes = c.IOCtlData;
    // Stored bytes are cut or zero-padded to Num_IOCtl clamped to 0..kMaxDeviceDataBytes: three
    // stored bytes with Num_IOCtl 5 send those three and two zeros.
    bytes.resize(static_cast<std::size_t>(std::clamp(c.Num_IOCtl, 0, kMaxDeviceDataBytes)), 0);
    const DeviceDataOutcome out =
        sendDeviceData(m_driver, c.SimulateAD == 1, bytes, c.IOCtl_OutSize);
    std::string line = "\r\n自动发送设备专用数据: ";
    if (!out.warning.empty()) line += out.warning + " ";
    m_host.appendLog(line + out.status);
}

int32_t RunController::daChannels() const {
    // 0 whenever PID control is off, whatever DANumChn holds.
    return m_state.pidControl() ? m_state.configuration().pid.DANumChn : 0;
}

void RunController::setUpPid() {
    const CardDriverEntries& e = m_driver.entries();
    const config::PidSettings& p = m_state.configuration().pid;
    if (m_state.pidControl()) {
        if (e.InitialDA) e.InitialDA(p.IOBaseDA, p.DANumChn, p.DABit, p.IOBaseIO);
        // m_pidPeriod goes out as the t argument, converted to float.
        if (e.SetupPID)
            e.SetupPID(p.PIDMode, p.DAEnable, p.ADiChn, p.DAiChn, p.SV, p.M, p.Kp,
                       static_cast<float>(m_pidPeriod), p.Ti, p.Td);
    } else if (m_state.instance().pidOption && e.DisablePID) {
        // Only an instance started with the PID option disables PID, and only when the driver
        // exports DisablePID.
        e.DisablePID();
    }
}

}  // namespace movanta::acquisition
