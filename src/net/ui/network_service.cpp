#include "net/ui/network_service.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <bit>
#include <cstring>

#include "acquisition/program_state.h"
#include "acquisition/run_controller.h"
#include "base/bytes.h"
#include "base/numbers.h"
#include "base/ole_date.h"
#include "config/config_record.h"

namespace movanta::netui {

using acquisition::NetworkMode;
using acquisition::RunState;

// Blocks go on the wire exactly as they lie in memory, which is the link's
// byte order only on a little-endian machine.
static_assert(std::endian::native == std::endian::little);

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;
/// What a console may leave unread: a few seconds of blocks, never less than
/// a handful of the largest messages.
constexpr double kBoundSeconds = 4.0;
constexpr std::size_t kBoundMinMessages = 16;
constexpr std::size_t kBoundCeiling = std::size_t{256} << 20;
/// Acknowledgements are two bytes; a console that sends much more is not
/// speaking the link's language.
constexpr qint64 kMaxAckBacklog = 64 * 1024;

std::string now() { return base::formatLong(base::oleNow()); }

std::span<const uint8_t> bytesOf(const net::ControlBytes& b) { return {b.data(), b.size()}; }

void writeAll(QTcpSocket* s, std::span<const uint8_t> bytes) {
    s->write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

/// Lets go of a connection: no more calls from it, closed now, freed once
/// the event that may still be using it is over.
void discard(QObject* owner, QTcpSocket* s) {
    if (!s) return;
    s->disconnect(owner);
    s->abort();
    s->deleteLater();
}

}  // namespace

struct NetworkService::Console {
    quint64 id = 0;
    QPointer<QTcpSocket> socket;
    QString handle;
    QString address;
    QString sent;
    QString acked;
    bool dropping = false;
};

struct NetworkService::Control {
    quint64 id = 0;
    QPointer<QTcpSocket> socket;
    QString address;
    std::unique_ptr<net::RemoteControlledReader> reader;
};

NetworkService::NetworkService(acquisition::Host& host, acquisition::ProgramState& state, uint16_t stationPort,
                               uint16_t controlPort, QObject* parent)
    : QObject(parent), m_host(host), m_state(state), m_stationPort(stationPort), m_controlPort(controlPort) {
    m_allow = PeerAllowList::parse(QString::fromStdString(state.configuration().recorder.RemoteAllow),
                                   &m_rejectedPeers);
    m_readBuffer.resize(kReadChunk);
    m_configMessage.resize(net::kConfigurationMessageSize);
    m_reader = std::make_unique<net::ConsoleReader>([this](const net::ConsoleEvent& e) { onStationEvent(e); });
}

NetworkService::~NetworkService() {
    // Sockets are children of this object; make sure none calls back while
    // the members it would use are being destroyed.
    for (auto& c : m_consoles)
        if (c->socket) c->socket->disconnect(this);
    for (auto& c : m_controls)
        if (c->socket) c->socket->disconnect(this);
    if (m_station) m_station->disconnect(this);
}

bool NetworkService::runActive() const {
    return m_controller && m_controller->runState() != RunState::Idle;
}

void NetworkService::setMode(NetworkMode mode) {
    m_mode = mode;
    m_host.setItemChecked("menuAlone", mode == NetworkMode::Alone);
    m_host.setItemChecked("menuServer", mode == NetworkMode::Station);
    m_host.setItemChecked("menuClient", mode == NetworkMode::Console);
    static const char* const kPanel[] = {"脱机", "现场", "远程"};
    m_host.setPanel(acquisition::kPanelNetwork, kPanel[static_cast<int>(mode)]);
    m_state.configuration().recorder.NetworkStatus = static_cast<int32_t>(mode);
}

bool NetworkService::allowed(QTcpSocket* socket, const char* port) {
    if (m_allow.allows(socket->peerAddress())) return true;
    m_host.appendLog("\r\n拒绝连接: " + displayAddress(socket->peerAddress()).toStdString() + " (端口" + port +
                     ", 不在允许连接的地址中) 于:" + now());
    discard(this, socket);
    return false;
}

// ------------------------------------------------------------------ roles

void NetworkService::restoreRole() {
    const int32_t saved = m_state.configuration().recorder.NetworkStatus;
    if (saved == 1) menuServerClick();
    else if (saved == 2) menuClientClick(false);
    else setMode(NetworkMode::Alone);
}

void NetworkService::leaveStation() {
    if (m_mode != NetworkMode::Station) return;
    if (m_stationServer) {
        m_stationServer->close();
        m_stationServer->deleteLater();
        m_stationServer = nullptr;
    }
    for (auto& c : m_consoles)
        discard(this, c->socket);
    m_consoles.clear();
    emit consolesChanged();
    emit stationWindowRequested(false);
}

void NetworkService::menuAloneClick() {
    if (runActive()) return;
    leaveStation();
    if (m_mode != NetworkMode::Alone) setMode(NetworkMode::Alone);
}

void NetworkService::menuServerClick() {
    if (runActive()) return;
    if (m_mode != NetworkMode::Station) {
        auto* server = new QTcpServer(this);
        if (!server->listen(QHostAddress::Any, m_stationPort)) {
            note("\r\n采集站端口" + std::to_string(m_stationPort) + "不能打开(" +
                 server->errorString().toStdString() + ")");
            delete server;
            if (m_controller) m_controller->postNotice("设置现场采集站失败,因端口已被占用!");
            menuAloneClick();
            return;
        }
        m_stationServer = server;
        connect(server, &QTcpServer::newConnection, this, &NetworkService::onConsoleConnected);
    }
    setMode(NetworkMode::Station);
    emit stationWindowRequested(true);
}

void NetworkService::menuClientClick(bool showDialog) {
    if (runActive()) return;
    std::string& ip = m_state.configuration().recorder.ServerIP;
    std::string address = ip;
    if (showDialog && m_addressDialog) {
        if (!m_addressDialog(address)) return;
        ip = address;
    }
    leaveStation();
    setMode(NetworkMode::Console);
    if (m_controller)
        m_controller->postNotice("请启动" + m_state.instance().titleText() + "以与采集站" + ip + "连接");
}

// ------------------------------------------------------------------ station

std::span<const uint8_t> NetworkService::packedConfiguration() {
    const config::ConfigRecord rec =
        config::packConfigRecord(m_state.configuration(), m_state.instance().variant);
    net::writeConfigurationMessage(rec, m_configMessage);
    return m_configMessage;
}

void NetworkService::updateSendBound() {
    const config::CardSettings& c = m_state.configuration().card;
    const std::size_t s = m_controller ? m_controller->blockBytes() : 0;
    const std::size_t message = net::blockMessageCapacity(s);
    double perSecond = 0.0;
    if (c.NumSamp > 0 && c.ChnFrq > 0) perSecond = c.ChnFrq / c.NumSamp * static_cast<double>(message);
    const std::size_t bySeconds = static_cast<std::size_t>(std::min(perSecond * kBoundSeconds, 1e12));
    m_sendBound = std::min(kBoundCeiling,
                           std::max({bySeconds, kBoundMinMessages * message, std::size_t{1} << 20}) +
                               net::kConfigurationMessageSize);
}

void NetworkService::onConsoleConnected() {
    while (m_stationServer && m_stationServer->hasPendingConnections()) {
        QTcpSocket* socket = m_stationServer->nextPendingConnection();
        if (!socket) break;
        if (!allowed(socket, "2000")) continue;
        socket->setParent(this);
        auto console = std::make_unique<Console>();
        Console* c = console.get();
        c->id = m_nextId++;
        c->socket = socket;
        c->handle = QStringLiteral("%1").arg(static_cast<qulonglong>(socket->socketDescriptor()), 8, 16,
                                              QLatin1Char('0')).toUpper();
        c->address = displayAddress(socket->peerAddress());
        m_consoles.push_back(std::move(console));
        // Writes to every console happen in loops over the list; a failing
        // socket may report it inside such a write, so its removal waits
        // for the loop to end.
        const quint64 id = c->id;
        connect(socket, &QTcpSocket::readyRead, this, [this, id] { onConsoleReadable(id); });
        connect(socket, &QTcpSocket::disconnected, this, [this, id] { onConsoleGone(id); }, Qt::QueuedConnection);
        connect(socket, &QTcpSocket::errorOccurred, this, [this, id] { onConsoleGone(id); }, Qt::QueuedConnection);
        if (m_sendBound == 0) updateSendBound();
        writeAll(socket, packedConfiguration());
        // The idle notice follows a second later, if no run has started by
        // then; the wait must not hold up blocks to the other consoles.
        QTimer::singleShot(1000, socket, [this, socket] {
            if (!runActive() && socket->state() == QAbstractSocket::ConnectedState)
                writeAll(socket, net::kStationIdleMessage);
        });
        QTimer::singleShot(0, this, [this] { emit consolesChanged(); });
    }
}

NetworkService::Console* NetworkService::findConsole(quint64 id) {
    for (auto& c : m_consoles)
        if (c->id == id) return c.get();
    return nullptr;
}

void NetworkService::onConsoleReadable(quint64 id) {
    Console* c = findConsole(id);
    if (!c || !c->socket) return;
    QTcpSocket* s = c->socket;
    if (s->bytesAvailable() > kMaxAckBacklog) {
        m_host.appendLog("\r\n控制台 " + c->address.toStdString() + " 发送的数据无法识别, 断开连接于:" + now());
        s->abort();
        return;
    }
    // Only whole acknowledgements are taken; the newest one is shown.
    uint8_t ack[2];
    bool any = false;
    while (s->bytesAvailable() >= 2 && s->read(reinterpret_cast<char*>(ack), 2) == 2) any = true;
    if (!any) return;
    const auto it = std::find_if(m_consoles.begin(), m_consoles.end(), [c](const auto& p) { return p.get() == c; });
    if (it == m_consoles.end()) return;
    c->acked = QString::number(base::getU16le(ack));
    emit consoleAcked(static_cast<int>(it - m_consoles.begin()) + 1, c->acked);
}

void NetworkService::onConsoleGone(quint64 id) {
    const auto it = std::find_if(m_consoles.begin(), m_consoles.end(), [id](const auto& p) { return p->id == id; });
    if (it == m_consoles.end()) return;
    discard(this, (*it)->socket);
    m_consoles.erase(it);
    QTimer::singleShot(0, this, [this] { emit consolesChanged(); });
}

uint16_t NetworkService::stationListenPort() const {
    return m_stationServer ? m_stationServer->serverPort() : 0;
}

std::vector<ConsoleRow> NetworkService::consoleRows() const {
    std::vector<ConsoleRow> rows;
    for (const auto& c : m_consoles) {
        const bool known = c->socket && !c->socket->peerAddress().isNull();
        rows.push_back({c->handle, c->address, known ? QStringLiteral("连接成功") : QStringLiteral("失去连接"),
                        c->sent, c->acked});
    }
    return rows;
}

void NetworkService::stationRunStarted() {
    updateSendBound();
    const std::size_t s = m_controller ? m_controller->blockBytes() : 0;
    if (s > 0 && s <= net::kMaxLinkBlockBytes) {
        // Sized once per run: the block loop itself allocates nothing.
        m_message.resize(net::blockMessageCapacity(s));
        m_coded.resize(s);
    }
    if (m_consoles.empty()) return;
    sendToConsoles(packedConfiguration());
}

void NetworkService::stationRunStopped() { sendToConsoles(net::kStationStoppedMessage); }

void NetworkService::sendToConsoles(std::span<const uint8_t> bytes) {
    for (auto& c : m_consoles)
        if (c->socket && c->socket->state() == QAbstractSocket::ConnectedState) writeAll(c->socket, bytes);
    dropSlowConsoles();
}

void NetworkService::dropSlowConsoles() {
    bool dropped = false;
    for (auto& c : m_consoles) {
        if (!c->socket || c->dropping || static_cast<std::size_t>(c->socket->bytesToWrite()) <= m_sendBound)
            continue;
        // A console that stops reading would make the station hold every
        // block for it; it is let go so that the others keep full rate.
        m_host.appendLog("\r\n控制台 " + c->address.toStdString() + " 接收过慢, 未发送数据超过 " +
                         std::to_string(m_sendBound / 1024) + " KB, 断开连接于:" + now());
        c->dropping = true;
        dropped = true;
    }
    if (!dropped) return;
    std::vector<quint64> slow;
    for (auto& c : m_consoles)
        if (c->dropping) slow.push_back(c->id);
    for (quint64 id : slow) onConsoleGone(id);
}

void NetworkService::stationSendBlock(std::span<const uint16_t> block, bool recorderRun) {
    if (m_consoles.empty() || block.empty()) return;
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(block.data()), block.size() * 2);
    const config::Configuration& cfg = m_state.configuration();
    const net::BlockShape shape{cfg.card.NumChn, cfg.card.NumSamp, cfg.channels.Analog_Num};
    net::SendOptions options;
    options.compress = recorderRun && cfg.recorder.ServerCompress != 0;
    options.predictive = cfg.recorder.ServerDPCM != 0;
    const auto msg = m_encoder.encode(shape, bytes, options, m_message, m_coded);
    if (!msg) return;
    if (msg->ratioPercent) {
        emit ratioChanged(QStringLiteral("压缩比：%1%").arg(*msg->ratioPercent));
    }
    const QString number = QString::number(block[0]);
    for (std::size_t i = 0; i < m_consoles.size(); ++i) {
        Console& c = *m_consoles[i];
        if (!c.socket || c.socket->state() != QAbstractSocket::ConnectedState) continue;
        writeAll(c.socket, msg->bytes);
        c.sent = number;
        emit consoleSent(static_cast<int>(i) + 1, number);
    }
    dropSlowConsoles();
}

bool NetworkService::compress() const { return m_state.configuration().recorder.ServerCompress != 0; }
bool NetworkService::predictive() const { return m_state.configuration().recorder.ServerDPCM != 0; }
void NetworkService::setCompress(bool on) {
    m_state.configuration().recorder.ServerCompress = on ? 1 : 0;
    if (!on) {
        emit ratioChanged(QStringLiteral("压缩比：0%"));
    }
}
void NetworkService::setPredictive(bool on) { m_state.configuration().recorder.ServerDPCM = on ? 1 : 0; }

// ------------------------------------------------------------------ console

void NetworkService::consoleConnect() {
    consoleClose();
    const std::string ip = m_state.configuration().recorder.ServerIP;
    m_reader->reset();
    m_station = new QTcpSocket(this);
    connect(m_station, &QTcpSocket::connected, this, [this, ip] {
        if (m_controller) m_controller->postNotice("与采集站" + ip + "连接成功");
    });
    connect(m_station, &QTcpSocket::readyRead, this, &NetworkService::onStationReadable);
    connect(m_station, &QTcpSocket::errorOccurred, this, &NetworkService::onStationError);
    m_station->connectToHost(QString::fromStdString(ip), m_stationPort);
    if (m_controller) m_controller->postNotice("正与采集站" + ip + "连接...");
}

void NetworkService::consoleClose() {
    m_reader->stopped();
    if (!m_station) return;
    m_station->disconnect(this);
    // The acknowledgement of the last block may still be queued.
    m_station->flush();
    m_station->abort();
    m_station->deleteLater();
    m_station = nullptr;
}

void NetworkService::onStationReadable() {
    // One pass takes everything waiting: the reader handles any number of
    // messages, and parts of them, per piece.
    while (m_station && m_station->bytesAvailable() > 0) {
        const qint64 n = m_station->read(reinterpret_cast<char*>(m_readBuffer.data()),
                                         static_cast<qint64>(m_readBuffer.size()));
        if (n <= 0) break;
        if (m_mode != NetworkMode::Console || !runActive()) continue;  // read and discard
        const auto result = m_reader->feed(std::span<const uint8_t>(m_readBuffer.data(), static_cast<std::size_t>(n)));
        if (result.outcome == net::ConsoleReader::Outcome::Drop) {
            m_host.appendLog("\r\n采集站数据无法识别(" + std::string(result.text) + "), 断开连接于:" + now());
            consoleClose();
            return;
        }
        if (result.outcome == net::ConsoleReader::Outcome::Stop) return;
    }
}

void NetworkService::onStationEvent(const net::ConsoleEvent& e) {
    using K = net::ConsoleEventKind;
    switch (e.kind) {
    case K::Configuration:
        if (m_controller) m_controller->consoleConfiguration(e.data);
        break;
    case K::StationStarted:
    case K::StationIdle:
        if (m_controller) m_controller->postNotice(std::string(e.text));
        break;
    case K::StationStopped:
        if (m_controller) m_controller->postNotice(std::string(e.text));
        m_host.appendLog("\r\n采集站停止采样于:" + now());
        break;
    case K::Block: {
        // The acknowledgement goes out before the block is processed.
        const uint8_t ack[2] = {static_cast<uint8_t>(e.sequence), static_cast<uint8_t>(e.sequence >> 8)};
        if (m_station) writeAll(m_station, ack);
        if (m_controller) m_controller->consoleBlock(e.data);
        break;
    }
    case K::ConfigRejected:
        if (m_controller) {
            m_controller->stopActiveRun();
            m_controller->postNotice(std::string(e.text));
        }
        break;
    case K::Drop:
        break;  // reported by onStationReadable
    }
}

void NetworkService::onStationError() {
    if (!m_station) return;
    // A station that closes the connection in order is not an error: the
    // run keeps waiting for data.
    if (m_station->error() == QAbstractSocket::RemoteHostClosedError) return;
    const std::string ip = m_state.configuration().recorder.ServerIP;
    if (m_controller) {
        m_controller->stopActiveRun();
        m_controller->postNotice("与采集站" + ip + "失去连接");
    }
    consoleClose();
}

// ------------------------------------------------------------------ controlled side

void NetworkService::note(const std::string& line) {
    if (m_controller) m_controller->logLine(line);
    else m_host.appendLog(line);
}

void NetworkService::reportAccess() {
    if (m_accessReported) return;
    m_accessReported = true;
    for (const QString& r : m_rejectedPeers) note("\r\n允许连接的地址无效: " + r.toStdString());
    if (m_allow.loopbackOnly())
        note("\r\n注：端口" + std::to_string(m_stationPort) + "和" + std::to_string(m_controlPort) +
             "只接受本机的连接; 要从网络连接, 在设置\\Movanta的RemoteAllow中列出允许的地址"
             "(例如\"10.1.2.0/24\", 或\"0.0.0.0/0, ::/0\"允许所有地址)");
}

void NetworkService::openControlListener() {
    if (m_controlServer) return;
    reportAccess();
    auto* server = new QTcpServer(this);
    if (!server->listen(QHostAddress::Any, m_controlPort)) {
        note("\r\n遥控端口" + std::to_string(m_controlPort) + "不能打开(" + server->errorString().toStdString() +
             "), 不接收遥控指令");
        delete server;
        m_host.setItemChecked("menuEnableRemote", false);
        return;
    }
    m_controlServer = server;
    connect(server, &QTcpServer::newConnection, this, &NetworkService::onControlConnected);
    m_host.setItemChecked("menuEnableRemote", true);
}

bool NetworkService::remoteEnabled() const { return m_controlServer != nullptr; }

void NetworkService::menuEnableRemoteClick() {
    if (m_controlServer) {
        m_controlServer->close();
        m_controlServer->deleteLater();
        m_controlServer = nullptr;
        for (auto& c : m_controls)
            discard(this, c->socket);
        m_controls.clear();
        m_host.setItemChecked("menuEnableRemote", false);
        return;
    }
    openControlListener();
    if (!m_controlServer) m_host.message("端口被占用,比如本程序的另一个实例已在运行!", "不能接收遥控指令");
}

void NetworkService::onControlConnected() {
    while (m_controlServer && m_controlServer->hasPendingConnections()) {
        QTcpSocket* socket = m_controlServer->nextPendingConnection();
        if (!socket) break;
        if (!allowed(socket, "2001")) continue;
        socket->setParent(this);
        auto control = std::make_unique<Control>();
        Control* c = control.get();
        c->id = m_nextId++;
        c->socket = socket;
        c->address = displayAddress(socket->peerAddress());
        c->reader = std::make_unique<net::RemoteControlledReader>(
            [this, c](const net::RemoteCommand& cmd) { onCommand(c, cmd); });
        m_controls.push_back(std::move(control));
        const quint64 id = c->id;
        connect(socket, &QTcpSocket::readyRead, this, [this, id] { onControlReadable(id); });
        connect(socket, &QTcpSocket::disconnected, this, [this, id] { onControlGone(id); }, Qt::QueuedConnection);
        connect(socket, &QTcpSocket::errorOccurred, this, [this, id] { onControlGone(id); }, Qt::QueuedConnection);
        const int32_t count = static_cast<int32_t>(m_controls.size());
        writeAll(socket, bytesOf(c->reader->connected(count)));
        if (c->reader->serving())
            m_host.appendLog(net::controlTakenLogLine(c->address.toStdString(), now()));
    }
}

NetworkService::Control* NetworkService::findControl(quint64 id) {
    for (auto& c : m_controls)
        if (c->id == id) return c.get();
    return nullptr;
}

void NetworkService::onControlReadable(quint64 id) {
    Control* c = findControl(id);
    if (!c) return;
    QPointer<QTcpSocket> s = c->socket;
    while (s && s->bytesAvailable() > 0) {
        const qint64 n = s->read(reinterpret_cast<char*>(m_readBuffer.data()), static_cast<qint64>(m_readBuffer.size()));
        if (n <= 0) break;
        // A command may switch roles or stop runs; the connection may be
        // gone when it returns.
        const auto result = c->reader->feed(std::span<const uint8_t>(m_readBuffer.data(), static_cast<std::size_t>(n)));
        if (!s || !findControl(id)) return;
        if (result.outcome == net::RemoteControlledReader::Outcome::Drop) {
            m_host.appendLog("\r\n遥控方 " + c->address.toStdString() + " 的指令无法识别(" + std::string(result.text) +
                             "), 断开连接于:" + now());
            onControlGone(id);
            return;
        }
    }
}

void NetworkService::onControlGone(quint64 id) {
    const auto it = std::find_if(m_controls.begin(), m_controls.end(), [id](const auto& p) { return p->id == id; });
    if (it == m_controls.end()) return;
    Control* c = it->get();
    if (c->reader->disconnected(static_cast<int32_t>(m_controls.size())))
        m_host.appendLog(net::controlReleasedLogLine(c->address.toStdString(), now()));
    discard(this, c->socket);
    m_controls.erase(it);
}

void NetworkService::onCommand(Control* c, const net::RemoteCommand& cmd) {
    using net::ControlCode;
    QTcpSocket* s = c->socket;
    if (!s || !m_controller) return;
    config::Configuration& cfg = m_state.configuration();
    const auto mode = [this] { return static_cast<int32_t>(m_mode); };
    switch (cmd.code) {
    case ControlCode::SendConfig: {
        // A new block shape under a running acquisition would corrupt its
        // buffers: the record is only taken while idle.
        const bool applied = !runActive() && config::applyConfigRecord(cmd.configuration, cfg);
        writeAll(s, bytesOf(net::packControlRecord(ControlCode::SendConfig, applied ? 1 : 0)));
        break;
    }
    case ControlCode::GetConfig: {
        const config::ConfigRecord rec = config::packConfigRecord(cfg, m_state.instance().variant);
        writeAll(s, rec);
        break;
    }
    case ControlCode::ToggleRecorder:
        m_controller->menuStartMovantaClick();
        if (c->socket)
            writeAll(s, bytesOf(net::packControlRecord(cmd.code, static_cast<int32_t>(m_controller->runState()))));
        break;
    case ControlCode::ToggleOscil:
        m_controller->menuStartOscilClick();
        if (c->socket)
            writeAll(s, bytesOf(net::packControlRecord(cmd.code, static_cast<int32_t>(m_controller->runState()))));
        break;
    case ControlCode::SetAsServer:
        menuServerClick();
        writeAll(s, bytesOf(net::packControlRecord(cmd.code, mode())));
        break;
    case ControlCode::SetAsClient:
        // An empty address keeps the stored one and the current role.
        if (!cmd.address.empty()) {
            cfg.recorder.ServerIP = cmd.address;
            menuClientClick(false);
        }
        writeAll(s, bytesOf(net::packControlRecord(cmd.code, mode())));
        break;
    case ControlCode::SetAsAlone:
        menuAloneClick();
        writeAll(s, bytesOf(net::packControlRecord(cmd.code, mode())));
        break;
    case ControlCode::QueryStatus: {
        net::ControlledStatus st;
        st.variant = m_state.instance().variant;
        st.runState = static_cast<int32_t>(m_controller->runState());
        st.networkMode = mode();
        st.startTime = m_state.startTime();
        st.startNum = cfg.recorder.StartNum;
        st.cardName = cfg.cardName;
        writeAll(s, net::packStatusRecord(st));
        break;
    }
    default:
        break;
    }
}

void NetworkService::blockReport(uint16_t sequence, int runState) {
    const int32_t count = static_cast<int32_t>(m_controls.size());
    for (auto& c : m_controls) {
        if (!c->socket || !c->reader->serving()) continue;
        if (const auto report = c->reader->blockReport(sequence, runState, count)) writeAll(c->socket, bytesOf(*report));
    }
}

}  // namespace movanta::netui
