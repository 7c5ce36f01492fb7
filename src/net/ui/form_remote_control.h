// The controller's panel: operates another instance over its control port.
// The panel owns the connection and the controller machine; every socket
// event is handled on the main thread as it comes, nothing waits for the
// peer. A received configuration is applied to this instance's own
// configuration, borrowed when it comes from another card.
#pragma once

#include <QAbstractSocket>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "net/remote_control.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTcpSocket;

namespace movanta::acquisition {
class Host;
class ProgramState;
class RunController;
}  // namespace movanta::acquisition

namespace movanta::netui {

class TFormRemoteControl : public QWidget {
    Q_OBJECT
public:
    TFormRemoteControl(acquisition::ProgramState& state, acquisition::RunController& controller,
                       acquisition::Host& host, uint16_t controlPort, QWidget* parent = nullptr);
    ~TFormRemoteControl() override;

    /// The text of the status bar.
    QString statusText() const;
    const net::RemoteController& machine() const { return m_machine; }
    QTcpSocket* socket() const { return m_socket; }

protected:
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    QPushButton* addButton(const char* name, const std::string& caption);
    void connectClick();
    void exitClick();
    void setAsClientClick();
    /// Closes the connection from this side and shows "准备就绪!".
    void dropConnection();
    void setConnectedLook(bool connected);
    void setFloating(bool on);
    void send(std::optional<net::RemoteController::Outgoing> out);
    void showStatus(std::string_view text);

    void onConnected();
    void onReadyRead();
    void onDisconnected();
    void onError(QAbstractSocket::SocketError error);
    void onEvent(const net::ControllerEvent& e);
    void onConfiguration(std::span<const uint8_t> record);
    void onStatus(const net::ControllerEvent& e);

    acquisition::ProgramState& m_state;
    acquisition::RunController& m_controller;
    acquisition::Host& m_host;
    uint16_t m_port;
    net::RemoteController m_machine;

    QTcpSocket* m_socket = nullptr;
    bool m_connected = false;  // the connection is up (greeting or not)
    bool m_dropping = false;   // our own abort: its signals are not the peer's doing
    bool m_placed = false;     // stored or shown: a place worth keeping

    QLineEdit* m_edit = nullptr;
    QCheckBox* m_floating = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_connect = nullptr;
    std::vector<QPushButton*> m_commands;  // enabled only while connected
};

}  // namespace movanta::netui
