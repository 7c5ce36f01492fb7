// The network roles on Qt sockets: the station's listener on port 2000 and
// its consoles, the console's connection to a station, and the controlled
// side's listener on port 2001. Everything runs on the main thread between
// other events; nothing here waits. The protocol machines themselves are
// the Qt-free readers and encoders of src/net; this class owns the sockets,
// the role switches and the event-log lines, and calls the run controller.
//
// Works the same with and without windows: the station, client and remote
// panels only read its state and call its switches.
#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/host.h"
#include "acquisition/network_port.h"
#include "net/console_reader.h"
#include "net/remote_control.h"
#include "net/station_link.h"
#include "net/ui/peer_allow.h"

class QTcpServer;
class QTcpSocket;

namespace movanta::acquisition {
class ProgramState;
class RunController;
}  // namespace movanta::acquisition

namespace movanta::netui {

/// One row of the station's connection table.
struct ConsoleRow {
    QString handle;    // socket descriptor, 8 hexadecimal digits
    QString address;   // peer address in dotted form
    QString state;     // "连接成功" / "失去连接"
    QString sent;      // last block number sent, empty before the first
    QString acked;     // last block number acknowledged, empty before the first
};

class NetworkService : public QObject, public acquisition::NetworkPort {
    Q_OBJECT
public:
    NetworkService(acquisition::Host& host, acquisition::ProgramState& state, uint16_t stationPort,
                   uint16_t controlPort, QObject* parent = nullptr);
    ~NetworkService() override;

    void setController(acquisition::RunController* controller) { m_controller = controller; }
    /// The console switch's address dialog: edits the address in place and
    /// returns false when cancelled. Without one (headless) the switch goes
    /// ahead with the stored address.
    void setAddressDialog(std::function<bool(std::string& address)> dialog) {
        m_addressDialog = std::move(dialog);
    }

    // NetworkPort
    acquisition::NetworkMode networkMode() const override { return m_mode; }
    void restoreRole() override;
    void consoleConnect() override;
    void consoleClose() override;
    void stationRunStarted() override;
    void stationRunStopped() override;
    void stationSendBlock(std::span<const uint16_t> block, bool recorderRun) override;
    void blockReport(uint16_t sequence, int runState) override;

    // The role switches (menus, remote control, automation). Each does
    // nothing while a run is active.
    void menuAloneClick();
    void menuServerClick();
    void menuClientClick(bool showDialog);
    /// Opens or closes the control listener.
    void menuEnableRemoteClick();
    /// At start-up: opens the control listener without a message on failure.
    void openControlListener();
    bool remoteEnabled() const;
    /// Sets the role's menu checks and status panel again (after a menu
    /// click the toolkit may have changed a check on its own).
    void showRole() { setMode(m_mode); }

    // The station window's view.
    std::vector<ConsoleRow> consoleRows() const;
    bool compress() const;
    bool predictive() const;
    void setCompress(bool on);
    void setPredictive(bool on);

    /// The port the station listens on: the one asked for, or the one the
    /// system chose when asked for 0. 0 while no listener is open.
    uint16_t stationListenPort() const;

signals:
    /// The station window is to be shown (entering the station role) or hidden.
    void stationWindowRequested(bool show);
    /// The connection table changed (connect, disconnect, error).
    void consolesChanged();
    /// A block went to, or was acknowledged by, the console in table row `row` (1-based).
    void consoleSent(int row, const QString& number);
    void consoleAcked(int row, const QString& number);
    void ratioChanged(const QString& text);

private:
    /// An event-log line, after the start-up lines when start-up is not complete.
    void note(const std::string& line);
    /// Once, when the control port first opens: the RemoteAllow entries that
    /// are not addresses, and how to open the ports to the network when
    /// only this machine may connect.
    void reportAccess();
    struct Console;
    struct Control;

    bool runActive() const;
    void setMode(acquisition::NetworkMode mode);
    void leaveStation();
    bool allowed(QTcpSocket* socket, const char* port);

    // station
    void onConsoleConnected();
    Console* findConsole(quint64 id);
    void onConsoleReadable(quint64 id);
    void onConsoleGone(quint64 id);
    void sendToConsoles(std::span<const uint8_t> bytes);
    void dropSlowConsoles();
    void updateSendBound();
    std::span<const uint8_t> packedConfiguration();

    // console
    void onStationReadable();
    void onStationEvent(const net::ConsoleEvent& e);
    void onStationError();

    // controlled side
    void onControlConnected();
    Control* findControl(quint64 id);
    void onControlReadable(quint64 id);
    void onControlGone(quint64 id);
    void onCommand(Control* c, const net::RemoteCommand& cmd);

    acquisition::Host& m_host;
    acquisition::ProgramState& m_state;
    acquisition::RunController* m_controller = nullptr;
    std::function<bool(std::string&)> m_addressDialog;
    uint16_t m_stationPort;
    uint16_t m_controlPort;
    acquisition::NetworkMode m_mode = acquisition::NetworkMode::Alone;
    PeerAllowList m_allow;
    QStringList m_rejectedPeers;  // entries of RemoteAllow that are not addresses
    bool m_accessReported = false;

    QTcpServer* m_stationServer = nullptr;
    std::vector<std::unique_ptr<Console>> m_consoles;
    quint64 m_nextId = 1;  // connections are named by id: a pointer may be reused
    net::StationBlockEncoder m_encoder;
    std::vector<uint8_t> m_message;  // one block message, sized per run
    std::vector<uint8_t> m_coded;    // predictive-coding scratch
    std::vector<uint8_t> m_configMessage;
    std::size_t m_sendBound = 0;

    QTcpSocket* m_station = nullptr;  // the console's connection
    std::unique_ptr<net::ConsoleReader> m_reader;
    std::vector<uint8_t> m_readBuffer;

    QTcpServer* m_controlServer = nullptr;
    std::vector<std::unique_ptr<Control>> m_controls;
};

}  // namespace movanta::netui
