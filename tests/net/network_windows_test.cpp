// The network windows on the offscreen platform: the station window over a
// network service, and the controller's panel against a small controlled
// side made of a bare listening socket in the test.
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <memory>

#include "../acquisition/recording_host.h"
#include "../config/test_support.h"
#include "acquisition/card_driver.h"
#include "acquisition/program_state.h"
#include "acquisition/run_controller.h"
#include "base/ole_date.h"
#include "config/config_record.h"
#include "net/remote_control.h"
#include "net/ui/form_client.h"
#include "net/ui/form_remote_control.h"
#include "net/ui/form_server.h"
#include "net/ui/network_service.h"

using namespace movanta;
using net::ControlCode;
using netui::TFormClient;
using netui::TFormRemoteControl;
using netui::TFormServer;

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }
QString qs(const std::string& s) { return QString::fromStdString(s); }

/// An instance on a fresh settings root, without a card driver, with its
/// run controller and network service.
struct Program {
    Program() {
        acquisition::CommandLine cl;
        cl.settingsDir = (dir.path() / "root").string();
        config::Instance inst;
        inst.number = cl.instance;
        inst.variant = cl.variant;
        state = std::make_unique<acquisition::ProgramState>(cl, dir.path().string() + "/", driver.capacity(inst));
        state->load();
        controller = std::make_unique<acquisition::RunController>(host, *state, driver);
        service = std::make_unique<netui::NetworkService>(host, *state, 0, 0);
        service->setController(controller.get());
    }
    config::Configuration& cfg() { return state->configuration(); }
    /// An oscilloscope run on the simulated source.
    void startOscil() {
        controller->create();
        controller->onTimer2();
        controller->menuStartOscilClick();
        QCOMPARE(controller->runState(), acquisition::RunState::Oscilloscope);
    }
    base::SettingsKey formSize() { return state->store().key("FormSize"); }

    movanta::testing::TempDir dir;
    movanta::testing::RecordingHost host;
    acquisition::CardDriver driver;
    std::unique_ptr<acquisition::ProgramState> state;
    std::unique_ptr<acquisition::RunController> controller;
    std::unique_ptr<netui::NetworkService> service;
};

/// The controlled side as the panel sees it: one listening socket and the
/// connection it accepted.
struct Peer {
    Peer() { QVERIFY(server.listen(QHostAddress::LocalHost, 0)); }
    uint16_t port() const { return server.serverPort(); }

    bool accept() {
        if (!QTest::qWaitFor([&] { return server.hasPendingConnections(); }, 5000)) return false;
        socket.reset(server.nextPendingConnection());
        return socket != nullptr;
    }
    void send(std::span<const uint8_t> bytes) {
        socket->write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        socket->flush();
    }
    void send(const net::ControlBytes& rec) { send(std::span<const uint8_t>(rec)); }
    /// Everything the panel sent: waits for `n` bytes, then a little longer
    /// so that anything beyond them shows too.
    QByteArray receive(qint64 n) {
        (void)QTest::qWaitFor([&] { return socket->bytesAvailable() >= n; }, 5000);
        QTest::qWait(50);
        return socket->readAll();
    }

    QTcpServer server;
    std::unique_ptr<QTcpSocket> socket;
};

net::ControlRecord recordOf(const QByteArray& bytes) {
    return net::readControlRecord(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())));
}

QPushButton* button(QWidget& w, const char* name) {
    auto* b = w.findChild<QPushButton*>(name);
    if (!b) qFatal("no button %s", name);
    return b;
}

bool waitStatus(TFormRemoteControl& panel, const QString& text) {
    return QTest::qWaitFor([&] { return panel.statusText() == text; }, 5000);
}

const char* const kCommandButtons[] = {"ButtonSendConfig", "ButtonGetConfig",   "ButtonStartMovanta",
                                       "ButtonStartOscil", "ButtonSetAsServer", "ButtonSetAsClient",
                                       "ButtonSetAsAlone", "ButtonQuery"};

/// The connect button's caption and the command buttons follow the connection.
void verifyConnectedLook(TFormRemoteControl& panel, bool connected) {
    QCOMPARE(button(panel, "ButtonConnect")->text(), connected ? u("中止与对方连接") : u("与对方建立连接"));
    for (const char* name : kCommandButtons) QVERIFY2(button(panel, name)->isEnabled() == connected, name);
    QVERIFY(button(panel, "ButtonExit")->isEnabled());
}

}  // namespace

class NetworkWindowsTest : public QObject {
    Q_OBJECT
private slots:
    // ------------------------------------------------------------ station window
    void serverTableWithoutConsoles();
    void compressSwitchGovernsPredictiveCodingAndRatio_data();
    void compressSwitchGovernsPredictiveCodingAndRatio();
    void serverWindowHidesOnCloseAndFollowsTheService();
    void serverGeometryRoundTripsThroughTheStore();
    void serverWindowShowsEveryTitle();

    // ------------------------------------------------------------ address dialog
    void addressDialogEditsTheAddress_data();
    void addressDialogEditsTheAddress();

    // ------------------------------------------------------------ remote panel
    void panelDrivesTheControlledSide();
    void greetingOfATakenPeerDisconnects();
    void failedConnectSaysWhy_data();
    void failedConnectSaysWhy();
    void receivedConfiguration_data();
    void receivedConfiguration();
};

// ---------------------------------------------------------------- station window

void NetworkWindowsTest::serverTableWithoutConsoles() {
    Program p;
    TFormServer form(*p.service, p.state->store());
    QCOMPARE(form.windowTitle(), u("采集站服务器状态"));
    QTableWidget* grid = form.grid();
    QCOMPARE(grid->objectName(), u("GridServer"));
    QCOMPARE(grid->columnCount(), 5);
    QCOMPARE(grid->rowCount(), 2);
    const char* const titles[] = {"连接标志", "控制台名称", "状态", "发送块号", "被接收块号"};
    for (int c = 0; c < 5; ++c) QCOMPARE(grid->item(0, c)->text(), u(titles[c]));
    QCOMPARE(grid->item(1, 1)->text(), QString());
    QCOMPARE(grid->item(1, 2)->text(), u("无连接"));

    // Block numbers land in the row the service names; a refresh keeps the titles.
    emit p.service->consoleSent(1, QStringLiteral("17"));
    emit p.service->consoleAcked(1, QStringLiteral("16"));
    QCOMPARE(grid->item(1, 3)->text(), QStringLiteral("17"));
    QCOMPARE(grid->item(1, 4)->text(), QStringLiteral("16"));
    emit p.service->consolesChanged();
    QCOMPARE(grid->rowCount(), 2);
    QCOMPARE(grid->item(0, 4)->text(), u("被接收块号"));
    QCOMPARE(grid->item(1, 2)->text(), u("无连接"));
}

void NetworkWindowsTest::compressSwitchGovernsPredictiveCodingAndRatio_data() {
    QTest::addColumn<bool>("compressAtStart");
    QTest::addColumn<bool>("predictiveAtStart");
    QTest::newRow("off, predictive") << false << true;
    QTest::newRow("on, plain") << true << false;
}

void NetworkWindowsTest::compressSwitchGovernsPredictiveCodingAndRatio() {
    QFETCH(bool, compressAtStart);
    QFETCH(bool, predictiveAtStart);
    Program p;
    p.cfg().recorder.ServerCompress = compressAtStart;
    p.cfg().recorder.ServerDPCM = predictiveAtStart;
    TFormServer form(*p.service, p.state->store());
    QCheckBox* compress = form.compressBox();
    QCheckBox* dpcm = form.predictiveBox();
    QCOMPARE(compress->text(), u("压缩传送"));
    QCOMPARE(dpcm->text(), u("预测编码"));
    QCOMPARE(compress->isChecked(), compressAtStart);
    QCOMPARE(dpcm->isChecked(), predictiveAtStart);
    QCOMPARE(dpcm->isEnabled(), compressAtStart);
    QCOMPARE(form.ratioLabel()->text(), u("压缩比：0%"));

    // Each switch reaches the service at once.
    compress->click();
    QCOMPARE(p.service->compress(), !compressAtStart);
    QCOMPARE(dpcm->isEnabled(), !compressAtStart);
    if (!compress->isChecked()) compress->click();
    QVERIFY(dpcm->isEnabled());
    dpcm->click();
    QCOMPARE(p.service->predictive(), !predictiveAtStart);
    QCOMPARE(dpcm->isChecked(), !predictiveAtStart);

    // Switching packing off clears a ratio shown from an earlier run.
    emit p.service->ratioChanged(u("压缩比：37%"));
    QCOMPARE(form.ratioLabel()->text(), u("压缩比：37%"));
    compress->click();
    QVERIFY(!p.service->compress());
    QVERIFY(!dpcm->isEnabled());
    QCOMPARE(form.ratioLabel()->text(), u("压缩比：0%"));
}

void NetworkWindowsTest::serverWindowHidesOnCloseAndFollowsTheService() {
    Program p;
    TFormServer form(*p.service, p.state->store());
    QVERIFY(!form.isVisible());
    emit p.service->stationWindowRequested(true);
    QVERIFY(form.isVisible());
    form.close();
    QVERIFY(!form.isVisible());
    emit p.service->stationWindowRequested(true);
    QVERIFY(form.isVisible());

    // Stay-on-top toggles, keeping the window shown.
    QPushButton* topmost = form.topmostButton();
    QCOMPARE(topmost->text(), u("成为顶层窗口"));
    topmost->click();
    QCOMPARE(topmost->text(), u("成为普通窗口"));
    QVERIFY(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(form.isVisible());
    topmost->click();
    QCOMPARE(topmost->text(), u("成为顶层窗口"));
    QVERIFY(!form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    button(form, "ButtonHide")->click();
    QVERIFY(!form.isVisible());
    emit p.service->stationWindowRequested(true);
    emit p.service->stationWindowRequested(false);
    QVERIFY(!form.isVisible());
}

void NetworkWindowsTest::serverGeometryRoundTripsThroughTheStore() {
    Program p;
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    base::SettingsKey k = p.formSize();
    // A window never shown has no place to keep.
    { TFormServer form(*p.service, p.state->store()); }
    QVERIFY(!k.has("FormServer_Top"));

    // Stored right of the screen's edge: pulled back so that it ends there.
    k.writeInt("FormServer_Top", 40);
    k.writeInt("FormServer_Left", screen.right() + 500);
    k.writeInt("FormServer_Width", 300);
    k.writeInt("FormServer_Height", 200);
    k.writeInt("ServerGridWidth2", 123);
    {
        TFormServer form(*p.service, p.state->store());
        QCOMPARE(form.geometry(), QRect(screen.left() + screen.width() - 300, screen.top() + 40, 300, 200));
        QCOMPARE(form.grid()->columnWidth(2), 123);
        form.grid()->setColumnWidth(4, 77);
        form.setGeometry(screen.left() + 10, screen.top() + 20, 250, 180);
    }
    QCOMPARE(k.readInt("FormServer_Left", -1), screen.left() + 10);
    QCOMPARE(k.readInt("FormServer_Top", -1), screen.top() + 20);
    QCOMPARE(k.readInt("FormServer_Width", -1), 250);
    QCOMPARE(k.readInt("FormServer_Height", -1), 180);
    QCOMPARE(k.readInt("ServerGridWidth2", -1), 123);
    QCOMPARE(k.readInt("ServerGridWidth4", -1), 77);
}

void NetworkWindowsTest::serverWindowShowsEveryTitle() {
    Program p;
    TFormServer form(*p.service, p.state->store());
    emit p.service->stationWindowRequested(true);
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTableWidget* grid = form.grid();
    const QFontMetrics fm(grid->font());
    int columns = 0;
    for (int c = 0; c < 5; ++c) {
        QVERIFY(grid->columnWidth(c) > fm.horizontalAdvance(grid->item(0, c)->text()));
        columns += grid->columnWidth(c);
    }
    QVERIFY(grid->viewport()->width() >= columns);  // the last title is not cut
}

// ---------------------------------------------------------------- address dialog

void NetworkWindowsTest::addressDialogEditsTheAddress_data() {
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("address");
    QTest::newRow("ok") << true << QStringLiteral(" 10.0.0.7 ") << QStringLiteral("10.0.0.7");
    QTest::newRow("cancel") << false << QStringLiteral("10.0.0.7") << QStringLiteral("192.168.1.5");
}

void NetworkWindowsTest::addressDialogEditsTheAddress() {
    QFETCH(bool, ok);
    QFETCH(QString, typed);
    QFETCH(QString, address);
    Program p;
    std::string value = "192.168.1.5";
    QString shown;
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<TFormClient*>(w);
            if (!dialog || !dialog->isVisible()) continue;
            shown = dialog->addressEdit()->text();
            QCOMPARE(dialog->windowTitle(), u("连接到远程采集站"));
            dialog->addressEdit()->setText(typed);
            button(*dialog, ok ? "ButtonOK" : "ButtonCancel")->click();
        }
    });
    QCOMPARE(TFormClient::askAddress(nullptr, p.state->store(), value), ok);
    QCOMPARE(shown, QStringLiteral("192.168.1.5"));
    QCOMPARE(qs(value), address);
    QVERIFY(p.formSize().has("FormClient_Width"));
}

// ---------------------------------------------------------------- remote panel

void NetworkWindowsTest::panelDrivesTheControlledSide() {
    Program p;
    Peer peer;
    p.cfg().remote.RemoteIP = "127.0.0.1";
    TFormRemoteControl panel(*p.state, *p.controller, p.host, peer.port());
    const QString title = qs(p.state->instance().titleText());
    QCOMPARE(panel.windowTitle(), u("遥控操作面板"));
    QCOMPARE(button(panel, "ButtonStartMovanta")->text(), u("遥启/停") + title);
    verifyConnectedLook(panel, false);

    button(panel, "ButtonConnect")->click();
    QCOMPARE(panel.statusText(), u("等待被控方响应..."));
    QVERIFY(peer.accept());
    QVERIFY(waitStatus(panel, u("等待对方返回状态...")));
    verifyConnectedLook(panel, true);
    peer.send(net::greetingRecord(1));
    QVERIFY(waitStatus(panel, u("遥控对方成功!")));

    // One command at a time: the recorder toggle pressed while the status
    // is awaited sends nothing.
    button(panel, "ButtonQuery")->click();
    QCOMPARE(panel.statusText(), u("正在取对方工作状态..."));
    button(panel, "ButtonStartMovanta")->click();
    const QByteArray query = peer.receive(12);
    QCOMPARE(query.size(), 12);
    QCOMPARE(recordOf(query).code, static_cast<int32_t>(ControlCode::QueryStatus));

    net::ControlledStatus status;
    status.variant = 1;
    status.runState = net::kRunIdle;
    status.networkMode = net::kModeStation;
    status.startTime = base::toOleDate({2024, 3, 5, 7, 8, 9, 0});
    status.startNum = 12;
    status.cardName = "ADCard";
    const net::StatusBytes statusBytes = net::packStatusRecord(status);
    peer.send(std::span<const uint8_t>(statusBytes));
    QVERIFY(waitStatus(panel, u("取对方工作状态成功!")));
    auto* box = panel.findChild<QMessageBox*>();
    QVERIFY(box);
    QCOMPARE(box->windowTitle(), qs(std::string(net::kStatusBoxCaption)));
    QVERIFY2(box->text().contains(QStringLiteral("2024-03-05 07:08:09")), qPrintable(box->text()));
    QVERIFY(box->text().contains(u("这是第 12 次运行!")));
    box->close();

    button(panel, "ButtonStartMovanta")->click();
    QCOMPARE(panel.statusText(), u("正在启动对方") + title + u("..."));
    const QByteArray toggle = peer.receive(12);
    QCOMPARE(toggle.size(), 12);
    QCOMPARE(recordOf(toggle).code, static_cast<int32_t>(ControlCode::ToggleRecorder));
    peer.send(net::packControlRecord(ControlCode::ToggleRecorder, net::kRunRecorder));
    QVERIFY(waitStatus(panel, u("对方") + title + u("已启动!")));

    // The per-block report of the running peer.
    peer.send(net::statusReportRecord(41, net::kRunRecorder));
    QVERIFY(waitStatus(panel, u("受控方为录波器，SeqNo=41")));

    // The peer leaves.
    peer.socket->disconnectFromHost();
    QVERIFY(waitStatus(panel, u("对方断开连接!")));
    verifyConnectedLook(panel, false);
    QCOMPARE(panel.machine().state(), net::RemoteController::State::NotConnected);
}

void NetworkWindowsTest::greetingOfATakenPeerDisconnects() {
    Program p;
    Peer peer;
    p.cfg().remote.RemoteIP = "127.0.0.1";
    TFormRemoteControl panel(*p.state, *p.controller, p.host, peer.port());
    button(panel, "ButtonConnect")->click();
    QVERIFY(peer.accept());
    QVERIFY(waitStatus(panel, u("等待对方返回状态...")));
    peer.send(net::greetingRecord(2));
    QVERIFY(waitStatus(panel, u("对方已被别人控制!")));
    verifyConnectedLook(panel, false);
    QCOMPARE(panel.socket()->state(), QAbstractSocket::UnconnectedState);
    QVERIFY(QTest::qWaitFor([&] { return peer.socket->state() == QAbstractSocket::UnconnectedState; }, 5000));

    // The panel connects again afterwards.
    button(panel, "ButtonConnect")->click();
    QVERIFY(peer.accept());
    QVERIFY(waitStatus(panel, u("等待对方返回状态...")));
    peer.send(net::greetingRecord(1));
    QVERIFY(waitStatus(panel, u("遥控对方成功!")));
    // Pressed again, the connect button disconnects.
    button(panel, "ButtonConnect")->click();
    QCOMPARE(panel.statusText(), u("准备就绪!"));
    verifyConnectedLook(panel, false);
}

void NetworkWindowsTest::failedConnectSaysWhy_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("listening");
    QTest::addColumn<QString>("status");
    QTest::newRow("not an address") << QStringLiteral("a b") << true << u("对方IP地址无效!");
    QTest::newRow("empty") << QString() << true << u("对方IP地址无效!");
    QTest::newRow("nobody listening") << QStringLiteral("127.0.0.1") << false << u("网络发生错误!");
}

void NetworkWindowsTest::failedConnectSaysWhy() {
    QFETCH(QString, address);
    QFETCH(bool, listening);
    QFETCH(QString, status);
    Program p;
    Peer peer;
    const uint16_t port = peer.port();
    if (!listening) peer.server.close();
    TFormRemoteControl panel(*p.state, *p.controller, p.host, port);
    auto* edit = panel.findChild<QLineEdit*>("Edit_RemoteIP");
    QVERIFY(edit);
    edit->setText(address);
    button(panel, "ButtonConnect")->click();
    QVERIFY2(waitStatus(panel, status), qPrintable(panel.statusText()));
    QCOMPARE(p.cfg().remote.RemoteIP, address.toStdString());
    verifyConnectedLook(panel, false);
    QCOMPARE(panel.machine().state(), net::RemoteController::State::NotConnected);
}

void NetworkWindowsTest::receivedConfiguration_data() {
    QTest::addColumn<int>("variant");
    QTest::addColumn<bool>("running");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("applied");
    QTest::newRow("another card") << 1 << false << u("接收远程配置信息成功!") << true;
    QTest::newRow("the other recorder variant") << 0 << false << u("接收配置信息有误,如录波器与示波器混淆") << false;
    // The run's blocks are shaped by the configuration in force.
    QTest::newRow("during a run") << 1 << true << u("提示:采样期间不许修改") << false;
}

void NetworkWindowsTest::receivedConfiguration() {
    QFETCH(int, variant);
    QFETCH(bool, running);
    QFETCH(QString, status);
    QFETCH(bool, applied);
    Program p;
    if (running) p.startOscil();
    p.host.captions.clear();
    Peer peer;
    p.cfg().remote.RemoteIP = "127.0.0.1";
    const std::string ownCard = p.cfg().cardName;
    TFormRemoteControl panel(*p.state, *p.controller, p.host, peer.port());
    button(panel, "ButtonConnect")->click();
    QVERIFY(peer.accept());
    QVERIFY(waitStatus(panel, u("等待对方返回状态...")));
    peer.send(net::greetingRecord(1));
    QVERIFY(waitStatus(panel, u("遥控对方成功!")));

    button(panel, "ButtonGetConfig")->click();
    QCOMPARE(panel.statusText(), u("正在等待配置信息..."));
    QCOMPARE(recordOf(peer.receive(12)).code, static_cast<int32_t>(ControlCode::GetConfig));
    config::Configuration theirs = p.cfg();
    theirs.cardName = "PeerCard";
    const config::ConfigRecord record = config::packConfigRecord(theirs, variant);
    // In pieces, as the network may deliver it.
    peer.send(std::span<const uint8_t>(record).first(1000));
    QTest::qWait(20);
    peer.send(std::span<const uint8_t>(record).subspan(1000));
    QVERIFY2(waitStatus(panel, status), qPrintable(panel.statusText()));

    QCOMPARE(p.cfg().cardName, applied ? std::string("PeerCard") : ownCard);
    QCOMPARE(p.controller->borrowed(), applied);
    QCOMPARE(p.state->borrowed(), applied);
    if (applied) {
        QCOMPARE(p.host.captions["menuSysParam"], std::string("远程参数(&P)"));
        QVERIFY(p.host.visible["menuRestoreConfig"]);
    } else {
        QVERIFY(!p.host.captions.count("menuSysParam"));
    }
    // The connection stays usable.
    verifyConnectedLook(panel, true);
    QCOMPARE(panel.machine().state(), net::RemoteController::State::Idle);
}

QTEST_MAIN(NetworkWindowsTest)
#include "network_windows_test.moc"
