#include "net/ui/form_remote_control.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QStatusBar>
#include <QTcpSocket>
#include <QUrl>
#include <QVBoxLayout>

#include "acquisition/host.h"
#include "acquisition/program_state.h"
#include "acquisition/run_controller.h"
#include "base/ole_date.h"
#include "config/config_record.h"
#include "config/ui/form_geometry.h"
#include "net/ui/form_server.h"

namespace movanta::netui {

namespace {

QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
QString u(const char* s) { return QString::fromUtf8(s); }

const char* const kConnect = "与对方建立连接";
const char* const kAbort = "中止与对方连接";
const char* const kReady = "准备就绪!";
/// Shown for a received record that cannot be applied, as for one of the
/// other recorder variant.
const char* const kBadConfig = "接收配置信息有误,如录波器与示波器混淆";

/// An IP address, or something that can be looked up as a host name.
bool plausibleAddress(const QString& text) {
    if (text.isEmpty()) return false;
    if (!QHostAddress(text).isNull()) return true;
    QUrl url;
    url.setHost(text, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty();
}

}  // namespace

TFormRemoteControl::TFormRemoteControl(acquisition::ProgramState& state, acquisition::RunController& controller,
                                       acquisition::Host& host, uint16_t controlPort, QWidget* parent)
    : QWidget(parent, Qt::Window),
      m_state(state),
      m_controller(controller),
      m_host(host),
      m_port(controlPort),
      m_machine(state.instance().titleText(), [this](const net::ControllerEvent& e) { onEvent(e); }) {
    setObjectName("FormRemoteControl");
    setWindowTitle(u("遥控操作面板"));
    setAttribute(Qt::WA_QuitOnClose, false);
    config::RemoteControlSettings& remote = m_state.configuration().remote;

    m_socket = new QTcpSocket(this);
    m_socket->setObjectName("ClientSocket_Control");
    connect(m_socket, &QTcpSocket::connected, this, &TFormRemoteControl::onConnected);
    connect(m_socket, &QTcpSocket::readyRead, this, &TFormRemoteControl::onReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &TFormRemoteControl::onDisconnected);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &TFormRemoteControl::onError);

    m_edit = new QLineEdit(qs(remote.RemoteIP), this);
    m_edit->setObjectName("Edit_RemoteIP");
    connect(m_edit, &QLineEdit::editingFinished, this,
            [this] { m_state.configuration().remote.RemoteIP = m_edit->text().trimmed().toStdString(); });
    m_floating = new QCheckBox(u("浮动"), this);
    m_floating->setObjectName("CheckBox1");

    m_connect = addButton("ButtonConnect", kConnect);
    connect(m_connect, &QPushButton::clicked, this, &TFormRemoteControl::connectClick);
    const int variant = m_state.instance().variant;
    auto command = [this](const char* name, const std::string& caption, net::ControlCode code) {
        QPushButton* b = addButton(name, caption);
        connect(b, &QPushButton::clicked, this, [this, code] { send(m_machine.command(code)); });
        m_commands.push_back(b);
    };
    QPushButton* sendConfig = addButton("ButtonSendConfig", "传送本机配置");
    connect(sendConfig, &QPushButton::clicked, this, [this, variant] {
        send(m_machine.sendConfig(config::packConfigRecord(m_state.configuration(), variant)));
    });
    m_commands.push_back(sendConfig);
    command("ButtonGetConfig", "读取对方配置", net::ControlCode::GetConfig);
    command("ButtonStartMovanta", m_machine.buttonCaptionStartRecorder(), net::ControlCode::ToggleRecorder);
    command("ButtonStartOscil", "遥启/停双踪示波器", net::ControlCode::ToggleOscil);
    command("ButtonSetAsServer", "置现场采集站方式", net::ControlCode::SetAsServer);
    QPushButton* setAsClient = addButton("ButtonSetAsClient", "置远程控制台方式");
    connect(setAsClient, &QPushButton::clicked, this, &TFormRemoteControl::setAsClientClick);
    m_commands.push_back(setAsClient);
    command("ButtonSetAsAlone", "置脱机工作方式", net::ControlCode::SetAsAlone);
    command("ButtonQuery", "查询对方状态", net::ControlCode::QueryStatus);
    QPushButton* exit = addButton("ButtonExit", "退出");
    connect(exit, &QPushButton::clicked, this, &TFormRemoteControl::exitClick);

    auto* statusBar = new QStatusBar(this);
    statusBar->setObjectName("StatusBar1");
    statusBar->setSizeGripEnabled(false);
    m_status = new QLabel(u(kReady), statusBar);
    m_status->setObjectName("StatusPanel0");
    statusBar->addWidget(m_status, 1);

    auto* top = new QHBoxLayout;
    top->addWidget(m_edit, 1);
    top->addWidget(m_floating);
    auto* grid = new QGridLayout;
    grid->addWidget(m_connect, 0, 0, 1, 2);
    const int n = static_cast<int>(m_commands.size());
    for (int i = 0; i < n; ++i) grid->addWidget(m_commands[static_cast<std::size_t>(i)], 1 + i / 2, i % 2);
    grid->addWidget(exit, 1 + (n + 1) / 2, 0, 1, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addWidget(statusBar);

    setConnectedLook(false);
    m_floating->setChecked(remote.TopMost != 0);
    setFloating(remote.TopMost != 0);
    connect(m_floating, &QCheckBox::toggled, this, &TFormRemoteControl::setFloating);

    resize(360, 300);
    m_placed = configui::restoreFormGeometry(*this, m_state.store(), "RemoteControl", 150);
}

TFormRemoteControl::~TFormRemoteControl() {
    if (m_placed) configui::storeFormGeometry(*this, m_state.store(), "RemoteControl");
    // The socket goes with the window's children, after this object's own
    // parts: none of its last signals may reach the panel.
    m_socket->disconnect(this);
    m_socket->abort();
}

QPushButton* TFormRemoteControl::addButton(const char* name, const std::string& caption) {
    auto* b = new QPushButton(qs(caption), this);
    b->setObjectName(name);
    return b;
}

QString TFormRemoteControl::statusText() const { return m_status->text(); }

void TFormRemoteControl::showStatus(std::string_view text) { m_status->setText(qs(text)); }

void TFormRemoteControl::setConnectedLook(bool connected) {
    m_connect->setText(u(connected ? kAbort : kConnect));
    for (QPushButton* b : m_commands) b->setEnabled(connected);
}

void TFormRemoteControl::setFloating(bool on) {
    m_state.configuration().remote.TopMost = on ? 1 : 0;
    if (windowFlags().testFlag(Qt::WindowStaysOnTopHint) == on) return;
    const bool shown = isVisible();
    // Changing the flag re-creates the native window, which hides it.
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (shown) show();
}

// ---------------------------------------------------------------- buttons

void TFormRemoteControl::connectClick() {
    if (m_connected) {
        dropConnection();
        return;
    }
    // A press during a connection attempt starts over, at the address now
    // in the edit: an attempt at a host that does not answer can take minutes.
    if (m_socket->state() != QAbstractSocket::UnconnectedState) {
        m_dropping = true;
        m_socket->abort();
        m_dropping = false;
    }
    const QString text = m_edit->text().trimmed();
    m_state.configuration().remote.RemoteIP = text.toStdString();
    if (!plausibleAddress(text)) {
        m_machine.disconnect();
        showStatus("对方IP地址无效!");
        return;
    }
    showStatus(m_machine.connecting());
    m_socket->connectToHost(text, m_port);
}

void TFormRemoteControl::exitClick() {
    if (m_machine.state() != net::RemoteController::State::NotConnected ||
        m_socket->state() != QAbstractSocket::UnconnectedState)
        dropConnection();
    hide();
    showStatus(kReady);
}

void TFormRemoteControl::setAsClientClick() {
    // Nothing to ask for while a reply is awaited: the command would not go.
    if (m_machine.state() != net::RemoteController::State::Idle) return;
    config::RemoteControlSettings& remote = m_state.configuration().remote;
    bool ok = false;
    const QString text = QInputDialog::getText(this, u("请输入参数"), u("现场采集站IP地址:  "), QLineEdit::Normal,
                                               qs(remote.RServerIP), &ok);
    if (ok) remote.RServerIP = text.toStdString();
    send(m_machine.setAsClient(remote.RServerIP));
}

void TFormRemoteControl::send(std::optional<net::RemoteController::Outgoing> out) {
    if (!out) return;
    m_socket->write(reinterpret_cast<const char*>(out->bytes.data()), static_cast<qint64>(out->bytes.size()));
    showStatus(out->text);
}

void TFormRemoteControl::dropConnection() {
    m_connected = false;
    const std::string_view text = m_machine.disconnect();
    if (m_socket->state() != QAbstractSocket::UnconnectedState) {
        m_dropping = true;
        m_socket->abort();
        m_dropping = false;
    }
    setConnectedLook(false);
    showStatus(text);
}

// ---------------------------------------------------------------- socket

void TFormRemoteControl::onConnected() {
    m_connected = true;
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    setConnectedLook(true);
    showStatus(m_machine.connected());
}

void TFormRemoteControl::onReadyRead() {
    const QByteArray bytes = m_socket->readAll();
    m_machine.feed(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                            static_cast<std::size_t>(bytes.size())));
}

void TFormRemoteControl::onDisconnected() {
    if (m_dropping || !m_connected) return;
    dropConnection();
    showStatus("对方断开连接!");
}

void TFormRemoteControl::onError(QAbstractSocket::SocketError error) {
    // The peer closing is reported as a disconnect; our own abort is no error.
    if (m_dropping || error == QAbstractSocket::RemoteHostClosedError) return;
    if (m_connected || m_machine.state() != net::RemoteController::State::NotConnected) dropConnection();
    showStatus("网络发生错误!");
}

// ---------------------------------------------------------------- replies

void TFormRemoteControl::onEvent(const net::ControllerEvent& e) {
    switch (e.kind) {
        case net::ControllerEventKind::StatusText:
            showStatus(e.text);
            break;
        case net::ControllerEventKind::Disconnect:
            dropConnection();
            showStatus(e.text);
            break;
        case net::ControllerEventKind::Configuration:
            onConfiguration(e.data);
            break;
        case net::ControllerEventKind::Status:
            onStatus(e);
            break;
    }
}

void TFormRemoteControl::onConfiguration(std::span<const uint8_t> record) {
    config::Configuration& cfg = m_state.configuration();
    const net::ReceivedConfigVerdict verdict =
        net::judgeReceivedConfig(record, m_state.instance().variant, m_controller.borrowed(), cfg.cardName);
    if (verdict.action == net::ReceivedConfigAction::Refuse) {
        showStatus(verdict.text);
        return;
    }
    // A record the apply would refuse must not leave this instance marked
    // as running on a borrowed configuration it never took.
    if (!config::checkConfigRecord(record)) {
        showStatus(kBadConfig);
        return;
    }
    // The run's buffers and blocks are shaped by the configuration in force.
    if (m_controller.runState() != acquisition::RunState::Idle) {
        showStatus("提示:采样期间不许修改");
        return;
    }
    if (verdict.action == net::ReceivedConfigAction::ApplyBorrowed) m_controller.borrow();
    config::applyConfigRecord(record, cfg);
    if (m_controller.borrowed()) {
        m_host.setItemCaption("menuSysParam", "远程参数(&P)");
        m_host.setItemVisible("menuRestoreConfig", true);
    }
    showStatus(verdict.text);
}

void TFormRemoteControl::onStatus(const net::ControllerEvent& e) {
    const std::string when = base::formatLong(e.status.startTime);
    QString body = qs(net::statusBoxText(e.status, when));
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Shown without a local event loop: the peer's reports keep arriving
    // while the box is open.
    auto* box = new QMessageBox(QMessageBox::Information, qs(net::kStatusBoxCaption), body, QMessageBox::Ok, this);
    box->setObjectName("StatusBox");
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    showStatus(e.text);
}

// ---------------------------------------------------------------- window

void TFormRemoteControl::showEvent(QShowEvent* e) {
    m_placed = true;
    QWidget::showEvent(e);
}

void TFormRemoteControl::closeEvent(QCloseEvent* e) {
    // Closing the panel is leaving it: a hidden panel must not keep the
    // peer under control, where no other controller can reach it.
    exitClick();
    e->accept();
}

// The store is written to disk when the main window closes, before this
// window is destroyed: the place is kept up to date as it changes.
void TFormRemoteControl::moveEvent(QMoveEvent* e) {
    QWidget::moveEvent(e);
    if (isVisible()) configui::storeFormGeometry(*this, m_state.store(), "RemoteControl");
}

void TFormRemoteControl::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    if (isVisible()) configui::storeFormGeometry(*this, m_state.store(), "RemoteControl");
}

}  // namespace movanta::netui
