#include "automation/fault_recorder_service.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QThread>

#include <functional>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "acquisition/program_state.h"
#include "acquisition/run_controller.h"
#include "acquisition/run_limits.h"
#include "base/atomic_file.h"
#include "base/numbers.h"
#include "net/ui/network_service.h"

namespace movanta::automation {

using acquisition::RunState;

QString busName(int instance) {
    QString name = QStringLiteral("MovantaSafeSave.FaultRecorder");
    if (instance == 1 || instance == 2) name += QString::number(instance);
    return name;
}

// ------------------------------------------------------------------ activation file

std::string activationFilePath(const QString& name) {
    std::string base;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home) base = std::string(home) + "/.local/share";
    else base = ".";
    return base + "/dbus-1/services/" + name.toStdString() + ".service";
}

namespace {

/// The bus reads Exec like a shell: quote what a shell would split or expand.
std::string quoted(const std::string& arg) {
    const bool plain = !arg.empty() && arg.find_first_of(" \t\n'\"\\$`;&|<>*?()[]{}#~") == std::string::npos;
    if (plain) return arg;
    std::string out = "'";
    for (char c : arg) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool isServingSwitch(const std::string& arg) {
    if (arg.size() < 2 || (arg[0] != '-' && arg[0] != '/')) return false;
    const std::string name = upper(arg.substr(1));
    return name == "REGSERVER" || name == "UNREGSERVER" || name == "AUTOMATION" || name == "EMBEDDING";
}

}  // namespace

std::vector<std::string> activationArguments(const std::vector<std::string>& args) {
    std::vector<std::string> out;
    for (const std::string& a : args)
        if (!isServingSwitch(a) && a != "--start" && a != "--quit-when-idle") out.push_back(a);
    return out;
}

std::string activationFileText(const QString& name, const std::string& program, const std::vector<std::string>& args) {
    std::string exec = quoted(program);
    for (const std::string& a : args) exec += " " + quoted(a);
    exec += " -AUTOMATION";
    return "[D-BUS Service]\nName=" + name.toStdString() + "\nExec=" + exec + "\n";
}

bool writeActivationFile(const QString& name, const std::string& program, const std::vector<std::string>& args,
                         std::string& error) {
    const std::filesystem::path path = activationFilePath(name);
    const std::string text = activationFileText(name, program, args);
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream old;
        if (in) old << in.rdbuf();
        if (in && old.str() == text) return true;
    }
    if (base::writeFileAtomically(path, text)) return true;
    error = "cannot write " + path.string();
    return false;
}

bool removeActivationFile(const QString& name, std::string& error) {
    std::error_code ec;
    std::filesystem::remove(activationFilePath(name), ec);
    if (ec) {
        error = ec.message();
        return false;
    }
    return true;
}

// ------------------------------------------------------------------ service

FaultRecorderService::FaultRecorderService(acquisition::ProgramState& state, acquisition::RunController& controller,
                                           netui::NetworkService& network, int maxSwitchInputs, QObject* parent)
    : QObject(parent), m_state(state), m_controller(controller), m_network(network), m_maxSwitch(maxSwitchInputs) {}

namespace {

constexpr char kIntrospection[] =
        "<interface name=\"Movanta.IFaultRecorder\">\n"
        "<annotation name=\"Movanta.HelpString\" value=\"Dispatch interface for FaultRecorder Object\"/>\n"
        "<annotation name=\"Movanta.Note\" value=\"Setting puts store the value as given, are not saved and are refused with an error while a run is active.\"/>\n"
        "<property name=\"ADCardName\" type=\"s\" access=\"readwrite\">\n"
        "<annotation name=\"Movanta.HelpString\" value=\"get current used ADCard Name\"/>\n"
        "</property>\n"
        "<property name=\"IOBase\" type=\"q\" access=\"readwrite\">\n"
        "<annotation name=\"Movanta.HelpString\" value=\"ADCard I/O base address\"/>\n"
        "</property>\n"
        "<property name=\"IRQNum\" type=\"q\" access=\"readwrite\">\n"
        "<annotation name=\"Movanta.HelpString\" value=\"ADCard IRQ Num\"/>\n"
        "</property>\n"
        "<property name=\"PhysAddr\" type=\"i\" access=\"readwrite\">\n"
        "<annotation name=\"Movanta.HelpString\" value=\"ADCard Physical memory base address\"/>\n"
        "</property>\n"
        "<property name=\"FrqSamp\" type=\"i\" access=\"readwrite\">\n"
        "<annotation name=\"Movanta.HelpString\" value=\"ADCard Samp Frequency(in Hz)\"/>\n"
        "</property>\n"
        "<property name=\"NumSamp\" type=\"i\" access=\"readwrite\">\n"
        "<annotation name=\"Movanta.HelpString\" value=\"ADCard Number of Sample per Block\"/>\n"
        "</property>\n"
        "<property name=\"ChnFrq\" type=\"d\" access=\"readwrite\">\n"
        "<annotation name=\"Movanta.HelpString\" value=\"ADCard Actual Sampling Frequency per Channel\"/>\n"
        "<annotation name=\"Movanta.Note\" value=\"Reads the per-channel sampling rate in force; a put stores it until the next run start recomputes it.\"/>\n"
        "</property>\n"
        "<property name=\"BegChn\" type=\"n\" access=\"readwrite\">\n"
        "<annotation name=\"Movanta.HelpString\" value=\"ADCard Beginning channel\"/>\n"
        "</property>\n"
        "<property name=\"NumChn\" type=\"n\" access=\"readwrite\">\n"
        "<annotation name=\"Movanta.HelpString\" value=\"ADCard Total Sample Channel\"/>\n"
        "</property>\n"
        "<property name=\"Total_Line\" type=\"i\" access=\"readwrite\">\n"
        "<annotation name=\"Movanta.HelpString\" value=\"Movanta  Total Lines\"/>\n"
        "</property>\n"
        "<property name=\"Analog_Num\" type=\"i\" access=\"readwrite\">\n"
        "<annotation name=\"Movanta.HelpString\" value=\"Movanta  Total Analog Channels \"/>\n"
        "</property>\n"
        "<property name=\"SW_Num\" type=\"i\" access=\"readwrite\">\n"
        "<annotation name=\"Movanta.HelpString\" value=\"Movanta  Total Binary Channels \"/>\n"
        "</property>\n"
        "<property name=\"MaxBlock\" type=\"i\" access=\"readwrite\">\n"
        "<annotation name=\"Movanta.HelpString\" value=\"Movanta  Max Buffer Block \"/>\n"
        "</property>\n"
        "<property name=\"FaultBlock\" type=\"i\" access=\"readwrite\">\n"
        "<annotation name=\"Movanta.HelpString\" value=\"Movanta  Fault Block Number\"/>\n"
        "</property>\n"
        "<property name=\"FileNum\" type=\"i\" access=\"readwrite\">\n"
        "<annotation name=\"Movanta.HelpString\" value=\"Movanta  Max Fault File Number\"/>\n"
        "</property>\n"
        "<property name=\"VMax\" type=\"d\" access=\"readwrite\">\n"
        "<annotation name=\"Movanta.HelpString\" value=\"ADCard Max Voltage Value\"/>\n"
        "<annotation name=\"Movanta.Note\" value=\"Reads the full-scale A/D code; a put is accepted and changes nothing.\"/>\n"
        "</property>\n"
        "<property name=\"VZero\" type=\"d\" access=\"readwrite\">\n"
        "<annotation name=\"Movanta.HelpString\" value=\"ADCard 0-Voltage Value\"/>\n"
        "<annotation name=\"Movanta.Note\" value=\"Reads the zero A/D code; a put is accepted and changes nothing.\"/>\n"
        "</property>\n"
        "<property name=\"MaxBinChn\" type=\"i\" access=\"readwrite\">\n"
        "<annotation name=\"Movanta.HelpString\" value=\"ADCard Max  binary channel number\"/>\n"
        "<annotation name=\"Movanta.Note\" value=\"Reads the card's largest number of switch inputs; a put is accepted and changes nothing.\"/>\n"
        "</property>\n"
        "<property name=\"SampStatus\" type=\"i\" access=\"read\">\n"
        "<annotation name=\"Movanta.HelpString\" value=\"Movanta  Sample Status\"/>\n"
        "<annotation name=\"Movanta.Note\" value=\"0 idle, 1 recorder running, 2 oscilloscope running.\"/>\n"
        "</property>\n"
        "<property name=\"SeqNo\" type=\"q\" access=\"read\">\n"
        "<annotation name=\"Movanta.HelpString\" value=\"Movanta  current SeqNo\"/>\n"
        "</property>\n"
        "<property name=\"HasContent\" type=\"n\" access=\"read\">\n"
        "<annotation name=\"Movanta.HelpString\" value=\"ID for ADBuf contain AD Result\"/>\n"
        "<annotation name=\"Movanta.Note\" value=\"1 once a block has entered the block buffer since the last run start prepared it, else 0.\"/>\n"
        "</property>\n"
        "<method name=\"StartMovanta\">\n"
        "<annotation name=\"Movanta.HelpString\" value=\"Start Movanta\"/>\n"
        "<annotation name=\"Movanta.Note\" value=\"Starts the recorder when idle; an error carries the reason when the start fails.\"/>\n"
        "</method>\n"
        "<method name=\"StopMovanta\">\n"
        "<annotation name=\"Movanta.HelpString\" value=\"Stop Movanta\"/>\n"
        "</method>\n"
        "<method name=\"DoServer\">\n"
        "<annotation name=\"Movanta.HelpString\" value=\"Make Movanta as Server\"/>\n"
        "</method>\n"
        "<method name=\"DoClient\">\n"
        "<arg name=\"ServerIP0\" type=\"s\" direction=\"in\"/>\n"
        "<annotation name=\"Movanta.HelpString\" value=\"Make Movanta as Client\"/>\n"
        "</method>\n"
        "<method name=\"DoAlone\">\n"
        "<annotation name=\"Movanta.HelpString\" value=\"Make Movanta working alone\"/>\n"
        "</method>\n"
        "<method name=\"GetBlockString\">\n"
        "<arg name=\"Buf\" type=\"s\" direction=\"out\"/>\n"
        "<annotation name=\"Movanta.HelpString\" value=\"Get a block ADResult in String Format\"/>\n"
        "<annotation name=\"Movanta.Note\" value=\"The block sequence number then every sample, 4 upper-case hexadecimal digits each.\"/>\n"
        "</method>\n"
        "<method name=\"RegisterEvent\">\n"
        "<arg name=\"EventNum\" type=\"i\" direction=\"in\"/>\n"
        "<arg name=\"Handle\" type=\"i\" direction=\"in\"/>\n"
        "<arg name=\"wMsg0\" type=\"u\" direction=\"in\"/>\n"
        "<arg name=\"wParam0\" type=\"u\" direction=\"in\"/>\n"
        "<arg name=\"lParam0\" type=\"u\" direction=\"in\"/>\n"
        "<annotation name=\"Movanta.HelpString\" value=\"Register a GetBlockString event(0--3)\"/>\n"
        "<annotation name=\"Movanta.Note\" value=\"After each intake of card data in a recorder run, BlockEvent is emitted for every entry with a handle and a message.\"/>\n"
        "</method>\n"
        "<method name=\"GetOneValue\">\n"
        "<arg name=\"ADValue\" type=\"q\" direction=\"out\"/>\n"
        "<arg name=\"iChn\" type=\"i\" direction=\"in\"/>\n"
        "<arg name=\"iPoint\" type=\"i\" direction=\"in\"/>\n"
        "<annotation name=\"Movanta.Note\" value=\"Out of range: the zero code.\"/>\n"
        "</method>\n"
        "<method name=\"StartOscil\">\n"
        "</method>\n"
        "<method name=\"StopOscil\">\n"
        "</method>\n"
        "<signal name=\"BlockEvent\"><arg name=\"handle\" type=\"i\"/><arg name=\"wMsg\" type=\"u\"/><arg name=\"wParam\" type=\"u\"/><arg name=\"lParam\" type=\"u\"/></signal>\n"
        "</interface>\n";

/// The object path on the bus. Messages are handed to the service on the
/// main thread, between other events, whatever thread the bus library
/// received them on.
class BusObject : public QDBusVirtualObject {
public:
    explicit BusObject(FaultRecorderService& service) : QDBusVirtualObject(&service), m_service(service) {}

    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        message.setDelayedReply(true);
        QMetaObject::invokeMethod(&m_service, [this, message] { m_service.dispatch(message); }, Qt::QueuedConnection);
        return true;
    }
    QString introspect(const QString&) const override { return FaultRecorderService::introspectionXml(); }

private:
    FaultRecorderService& m_service;
};

}  // namespace

QString FaultRecorderService::introspectionXml() { return QString::fromUtf8(kIntrospection); }

bool FaultRecorderService::registerOnBus(bool quitWhenClientsLeave, QString& error) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        error = QStringLiteral("没有会话总线");
        return false;
    }
    auto* object = new BusObject(*this);
    if (!bus.registerVirtualObject(QString::fromLatin1(kObjectPath), object)) {
        error = bus.lastError().message();
        delete object;
        return false;
    }
    const QString name = busName(m_state.instance().number);
    if (!bus.registerService(name)) {
        error = name + QStringLiteral(" 已被占用");
        bus.unregisterObject(QString::fromLatin1(kObjectPath));
        delete object;
        return false;
    }
    m_busObject = object;
    m_quitWhenClientsLeave = quitWhenClientsLeave;
    m_watcher = new QDBusServiceWatcher(this);
    m_watcher->setConnection(bus);
    m_watcher->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, &FaultRecorderService::clientGone);
    return true;
}

void FaultRecorderService::noteCaller(const QString& client) {
    if (client.isEmpty() || m_clients.contains(client)) return;
    m_clients.insert(client);
    if (m_watcher) m_watcher->addWatchedService(client);
}

void FaultRecorderService::clientGone(const QString& name) {
    if (!m_clients.remove(name)) return;
    if (m_watcher) m_watcher->removeWatchedService(name);
    // Its notifications would go on being announced for nobody.
    for (Entry& e : m_entries)
        if (!e.owner.isEmpty() && e.owner == name) e = Entry{};
    // Started by the bus for its clients: with the last one gone, end like
    // the exit command (a run is stopped, the settings saved).
    if (m_quitWhenClientsLeave && m_clients.isEmpty()) QCoreApplication::quit();
}

bool FaultRecorderService::inRange(const char* name, int64_t v, int64_t lo, int64_t hi) {
    if (v >= lo && v <= hi) return true;
    // The channel model's tables have fixed sizes and a run needs blocks:
    // a value outside these bounds is refused rather than stored.
    fail(std::string("参数超出范围: ") + name + "=" + std::to_string(v) + ", 应为" + std::to_string(lo) + ".." +
         std::to_string(hi));
    return false;
}

bool FaultRecorderService::settingsLocked() {
    if (m_controller.runState() == RunState::Idle) return false;
    fail("提示:采样期间不许修改");
    return true;
}

void FaultRecorderService::blockIntake() {
    if (!m_busObject) return;
    for (const Entry& e : m_entries) {
        if (e.handle == 0 || e.msg == 0) continue;
        QDBusMessage signal =
            QDBusMessage::createSignal(QString::fromLatin1(kObjectPath), QString::fromLatin1(kInterface),
                                       QStringLiteral("BlockEvent"));
        signal << e.handle << e.msg << e.wParam << e.lParam;
        QDBusConnection::sessionBus().send(signal);
    }
}

// ------------------------------------------------------------------ properties

namespace {
config::Configuration& cfgOf(acquisition::ProgramState& s) { return s.configuration(); }
}  // namespace

QString FaultRecorderService::adCardName() const { return QString::fromStdString(m_state.configuration().cardName); }
void FaultRecorderService::setAdCardName(const QString& v) {
    if (settingsLocked()) return;
    // The name keys the settings: at most 15 characters.
    cfgOf(m_state).cardName = v.left(15).toStdString();
}
quint16 FaultRecorderService::ioBase() const { return m_state.configuration().card.IOBase; }
void FaultRecorderService::setIoBase(quint16 v) {
    if (!settingsLocked()) cfgOf(m_state).card.IOBase = v;
}
quint16 FaultRecorderService::irqNum() const { return m_state.configuration().card.IRQNum; }
void FaultRecorderService::setIrqNum(quint16 v) {
    if (!settingsLocked()) cfgOf(m_state).card.IRQNum = v;
}
int FaultRecorderService::physAddr() const { return m_state.configuration().card.PhysAddr; }
void FaultRecorderService::setPhysAddr(int v) {
    if (!settingsLocked()) cfgOf(m_state).card.PhysAddr = v;
}
int FaultRecorderService::frqSamp() const { return m_state.configuration().card.FrqSamp; }
void FaultRecorderService::setFrqSamp(int v) {
    if (!settingsLocked() && inRange("FrqSamp", v, 1, INT32_MAX)) cfgOf(m_state).card.FrqSamp = v;
}
int FaultRecorderService::numSamp() const { return m_state.configuration().card.NumSamp; }
void FaultRecorderService::setNumSamp(int v) {
    // The upper bound of one channel's block; the start checks the block
    // of the channels then in force.
    if (!settingsLocked() && inRange("NumSamp", v, 1, acquisition::kMaxNumSamp)) cfgOf(m_state).card.NumSamp = v;
}
double FaultRecorderService::chnFrq() const { return m_state.configuration().card.ChnFrq; }
void FaultRecorderService::setChnFrq(double v) {
    if (!settingsLocked()) cfgOf(m_state).card.ChnFrq = static_cast<float>(v);
}
qint16 FaultRecorderService::begChn() const { return m_state.configuration().card.BegChn; }
void FaultRecorderService::setBegChn(qint16 v) {
    if (!settingsLocked()) cfgOf(m_state).card.BegChn = v;
}
qint16 FaultRecorderService::numChn() const { return m_state.configuration().card.NumChn; }
void FaultRecorderService::setNumChn(qint16 v) {
    if (!settingsLocked() && inRange("NumChn", v, 1, INT16_MAX)) cfgOf(m_state).card.NumChn = v;
}
int FaultRecorderService::totalLine() const { return m_state.configuration().channels.Total_Line; }
void FaultRecorderService::setTotalLine(int v) {
    if (!settingsLocked() && inRange("Total_Line", v, 0, config::kMaxLines))
        cfgOf(m_state).channels.Total_Line = v;
}
int FaultRecorderService::analogNum() const { return m_state.configuration().channels.Analog_Num; }
void FaultRecorderService::setAnalogNum(int v) {
    if (!settingsLocked() && inRange("Analog_Num", v, 0, config::kMaxAnalog))
        cfgOf(m_state).channels.Analog_Num = v;
}
int FaultRecorderService::swNum() const { return m_state.configuration().channels.SW_Num; }
void FaultRecorderService::setSwNum(int v) {
    if (!settingsLocked() && inRange("SW_Num", v, 0, config::kMaxSwitch)) cfgOf(m_state).channels.SW_Num = v;
}
int FaultRecorderService::maxBlock() const { return m_state.configuration().recorder.MaxBlock; }
void FaultRecorderService::setMaxBlock(int v) {
    if (!settingsLocked() && inRange("MaxBlock", v, 1, acquisition::kMaxRingBlocks))
        cfgOf(m_state).recorder.MaxBlock = v;
}
int FaultRecorderService::faultBlock() const { return m_state.configuration().recorder.FaultBlockNum; }
void FaultRecorderService::setFaultBlock(int v) {
    if (!settingsLocked()) cfgOf(m_state).recorder.FaultBlockNum = v;
}
int FaultRecorderService::fileNum() const { return m_state.configuration().recorder.FileNum; }
void FaultRecorderService::setFileNum(int v) {
    if (!settingsLocked()) cfgOf(m_state).recorder.FileNum = v;
}
double FaultRecorderService::vMax() const { return m_state.configuration().card.VMax; }
double FaultRecorderService::vZero() const { return m_state.configuration().card.VZero; }
int FaultRecorderService::maxBinChn() const { return m_maxSwitch; }
int FaultRecorderService::sampStatus() const { return static_cast<int>(m_controller.runState()); }
quint16 FaultRecorderService::seqNo() const {
    const auto block = m_controller.currentBlock();
    return block.empty() ? 0 : block[0];
}
qint16 FaultRecorderService::hasContent() const { return m_controller.hasBlockContent() ? 1 : 0; }

// ------------------------------------------------------------------ methods

void FaultRecorderService::StartMovanta() {
    if (m_controller.runState() != RunState::Idle) return;
    m_controller.menuStartMovantaClick();
    // A refused start must not read as success to the caller.
    if (m_controller.runState() == RunState::Idle)
        fail(m_controller.lastNotice().empty() ? std::string("启动失败") : m_controller.lastNotice());
}

void FaultRecorderService::StopMovanta() {
    if (m_controller.runState() == RunState::Recorder) m_controller.menuStartMovantaClick();
}

void FaultRecorderService::StartOscil() {
    if (m_controller.runState() != RunState::Idle) return;
    m_controller.menuStartOscilClick();
    if (m_controller.runState() == RunState::Idle)
        fail(m_controller.lastNotice().empty() ? std::string("启动失败") : m_controller.lastNotice());
}

void FaultRecorderService::StopOscil() {
    if (m_controller.runState() == RunState::Oscilloscope) m_controller.menuStartOscilClick();
}

void FaultRecorderService::DoServer() {
    m_network.menuServerClick();
}

void FaultRecorderService::DoClient(const QString& ServerIP0) {
    m_state.configuration().recorder.ServerIP = ServerIP0.toStdString();
    m_network.menuClientClick(false);
}

void FaultRecorderService::DoAlone() {
    m_network.menuAloneClick();
}

QString FaultRecorderService::GetBlockString() {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const auto block = m_controller.currentBlock();
    const config::CardSettings& c = m_state.configuration().card;
    // Before the first run there is no block: the configured shape, all zero.
    const std::size_t words =
        !block.empty() ? block.size()
                       : 1 + static_cast<std::size_t>(std::max<int>(c.NumChn, 0)) * std::max(c.NumSamp, 0);
    QString text(static_cast<qsizetype>(words * 4), QChar(u'0'));
    QChar* out = text.data();
    for (std::size_t i = 0; i < block.size(); ++i) {
        const uint16_t w = block[i];
        out[4 * i] = QLatin1Char(kHex[w >> 12]);
        out[4 * i + 1] = QLatin1Char(kHex[(w >> 8) & 15]);
        out[4 * i + 2] = QLatin1Char(kHex[(w >> 4) & 15]);
        out[4 * i + 3] = QLatin1Char(kHex[w & 15]);
    }
    return text;
}

quint16 FaultRecorderService::GetOneValue(int iChn, int iPoint) {
    const config::CardSettings& c = m_state.configuration().card;
    const auto block = m_controller.currentBlock();
    if (iChn >= 0 && iChn < c.NumChn && iPoint >= 0 && iPoint < c.NumSamp) {
        const std::size_t at = 1 + static_cast<std::size_t>(iChn) + static_cast<std::size_t>(c.NumChn) * iPoint;
        if (at < block.size()) return block[at];
    }
    return static_cast<quint16>(base::truncToInt(c.VZero));
}

void FaultRecorderService::RegisterEvent(int EventNum, int Handle, uint wMsg0, uint wParam0, uint lParam0,
                                         const QString& owner) {
    if (EventNum < 0 || EventNum >= static_cast<int>(m_entries.size())) return;
    m_entries[static_cast<std::size_t>(EventNum)] = Entry{Handle, wMsg0, wParam0, lParam0, owner};
}

// ------------------------------------------------------------------ dispatch

namespace {

struct Property {
    const char* name;
    const char* signature;
    bool writable;
    std::function<QVariant(FaultRecorderService&)> get;
    std::function<void(FaultRecorderService&, const QVariant&)> set;
};

template <typename T, typename S>
Property rw(const char* name, const char* sig, T (FaultRecorderService::*get)() const, S setter) {
    return {name, sig, true, [get](FaultRecorderService& s) { return QVariant::fromValue((s.*get)()); },
            [setter](FaultRecorderService& s, const QVariant& v) { (s.*setter)(v.value<T>()); }};
}

template <typename T>
Property ro(const char* name, const char* sig, T (FaultRecorderService::*get)() const) {
    return {name, sig, false, [get](FaultRecorderService& s) { return QVariant::fromValue((s.*get)()); }, {}};
}

const std::vector<Property>& properties() {
    using S = FaultRecorderService;
    static const std::vector<Property> table = {
        rw("ADCardName", "s", &S::adCardName, &S::setAdCardName),
        rw("IOBase", "q", &S::ioBase, &S::setIoBase),
        rw("IRQNum", "q", &S::irqNum, &S::setIrqNum),
        rw("PhysAddr", "i", &S::physAddr, &S::setPhysAddr),
        rw("FrqSamp", "i", &S::frqSamp, &S::setFrqSamp),
        rw("NumSamp", "i", &S::numSamp, &S::setNumSamp),
        rw("ChnFrq", "d", &S::chnFrq, &S::setChnFrq),
        rw("BegChn", "n", &S::begChn, &S::setBegChn),
        rw("NumChn", "n", &S::numChn, &S::setNumChn),
        rw("Total_Line", "i", &S::totalLine, &S::setTotalLine),
        rw("Analog_Num", "i", &S::analogNum, &S::setAnalogNum),
        rw("SW_Num", "i", &S::swNum, &S::setSwNum),
        rw("MaxBlock", "i", &S::maxBlock, &S::setMaxBlock),
        rw("FaultBlock", "i", &S::faultBlock, &S::setFaultBlock),
        rw("FileNum", "i", &S::fileNum, &S::setFileNum),
        rw("VMax", "d", &S::vMax, &S::setVMax),
        rw("VZero", "d", &S::vZero, &S::setVZero),
        rw("MaxBinChn", "i", &S::maxBinChn, &S::setMaxBinChn),
        ro("SampStatus", "i", &S::sampStatus),
        ro("SeqNo", "q", &S::seqNo),
        ro("HasContent", "n", &S::hasContent),
    };
    return table;
}

const Property* findProperty(const QString& name) {
    for (const Property& p : properties())
        if (name == QLatin1String(p.name)) return &p;
    return nullptr;
}

QString signatureOf(const QVariant& v) {
    return QString::fromLatin1(QDBusMetaType::typeToSignature(v.metaType()));
}

}  // namespace

void FaultRecorderService::dispatch(const QDBusMessage& msg) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    const auto error = [&](const QString& name, const QString& text) { bus.send(msg.createErrorReply(name, text)); };
    const auto invalidArgs = [&](const QString& text) {
        error(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"), text);
    };
    noteCaller(msg.service());
    const QString iface = msg.interface();
    const QString member = msg.member();
    const QString sig = msg.signature();
    const QVariantList args = msg.arguments();
    const QString ours = QString::fromLatin1(kInterface);

    if (iface == QLatin1String("org.freedesktop.DBus.Introspectable") && member == QLatin1String("Introspect")) {
        const QString xml = QStringLiteral(
            "<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"
            "\"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n<node>\n") +
            introspectionXml() +
            QStringLiteral(
                "<interface name=\"org.freedesktop.DBus.Properties\">"
                "<method name=\"Get\"><arg name=\"interface_name\" type=\"s\" direction=\"in\"/>"
                "<arg name=\"property_name\" type=\"s\" direction=\"in\"/><arg name=\"value\" type=\"v\" direction=\"out\"/></method>"
                "<method name=\"Set\"><arg name=\"interface_name\" type=\"s\" direction=\"in\"/>"
                "<arg name=\"property_name\" type=\"s\" direction=\"in\"/><arg name=\"value\" type=\"v\" direction=\"in\"/></method>"
                "<method name=\"GetAll\"><arg name=\"interface_name\" type=\"s\" direction=\"in\"/>"
                "<arg name=\"values\" type=\"a{sv}\" direction=\"out\"/></method></interface>\n"
                "<interface name=\"org.freedesktop.DBus.Introspectable\"><method name=\"Introspect\">"
                "<arg name=\"xml_data\" type=\"s\" direction=\"out\"/></method></interface>\n</node>\n");
        bus.send(msg.createReply(xml));
        return;
    }

    if (iface == QLatin1String("org.freedesktop.DBus.Properties")) {
        if (member == QLatin1String("GetAll") && sig == QLatin1String("s")) {
            QVariantMap all;
            if (args[0].toString() == ours)
                for (const Property& p : properties()) all.insert(QLatin1String(p.name), p.get(*this));
            bus.send(msg.createReply(QVariant::fromValue(all)));
            return;
        }
        if ((member == QLatin1String("Get") && sig == QLatin1String("ss")) ||
            (member == QLatin1String("Set") && sig == QLatin1String("ssv"))) {
            const Property* p = args[0].toString() == ours ? findProperty(args[1].toString()) : nullptr;
            if (!p) {
                invalidArgs(QStringLiteral("no property %1 on %2").arg(args[1].toString(), args[0].toString()));
                return;
            }
            if (member == QLatin1String("Get")) {
                bus.send(msg.createReply(QVariant::fromValue(QDBusVariant(p->get(*this)))));
                return;
            }
            if (!p->writable) {
                error(QStringLiteral("org.freedesktop.DBus.Error.PropertyReadOnly"),
                      QStringLiteral("%1 is read-only").arg(QLatin1String(p->name)));
                return;
            }
            const QVariant value = args[2].value<QDBusVariant>().variant();
            if (signatureOf(value) != QLatin1String(p->signature)) {
                invalidArgs(QStringLiteral("%1 takes type '%2', not '%3'")
                                .arg(QLatin1String(p->name), QLatin1String(p->signature), signatureOf(value)));
                return;
            }
            p->set(*this, value);
            const std::string failure = takeFailure();
            if (!failure.empty()) error(QString::fromLatin1(kErrorName), QString::fromStdString(failure));
            else bus.send(msg.createReply());
            return;
        }
        error(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
              QStringLiteral("no method %1(%2) on org.freedesktop.DBus.Properties").arg(member, sig));
        return;
    }

    if (!iface.isEmpty() && iface != ours) {
        error(QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface"), QStringLiteral("no interface %1").arg(iface));
        return;
    }
    struct Method {
        const char* name;
        const char* in;
        std::function<QVariantList()> call;
    };
    const Method methods[] = {
        {"StartMovanta", "", [this] { StartMovanta(); return QVariantList{}; }},
        {"StopMovanta", "", [this] { StopMovanta(); return QVariantList{}; }},
        {"StartOscil", "", [this] { StartOscil(); return QVariantList{}; }},
        {"StopOscil", "", [this] { StopOscil(); return QVariantList{}; }},
        {"DoServer", "", [this] { DoServer(); return QVariantList{}; }},
        {"DoClient", "s", [this, &args] { DoClient(args[0].toString()); return QVariantList{}; }},
        {"DoAlone", "", [this] { DoAlone(); return QVariantList{}; }},
        {"GetBlockString", "", [this] { return QVariantList{GetBlockString()}; }},
        {"GetOneValue", "ii",
         [this, &args] { return QVariantList{QVariant::fromValue(GetOneValue(args[0].toInt(), args[1].toInt()))}; }},
        {"RegisterEvent", "iiuuu",
         [this, &args, &msg] {
             RegisterEvent(args[0].toInt(), args[1].toInt(), args[2].toUInt(), args[3].toUInt(), args[4].toUInt(),
                           msg.service());
             return QVariantList{};
         }},
    };
    for (const Method& m : methods) {
        if (member != QLatin1String(m.name)) continue;
        if (sig != QLatin1String(m.in)) {
            invalidArgs(QStringLiteral("%1 takes (%2), not (%3)").arg(member, QLatin1String(m.in), sig));
            return;
        }
        const QVariantList out = m.call();
        const std::string failure = takeFailure();
        if (!failure.empty()) error(QString::fromLatin1(kErrorName), QString::fromStdString(failure));
        else bus.send(msg.createReply(out));
        return;
    }
    error(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
          QStringLiteral("no method %1 on %2").arg(member, ours));
}

}  // namespace movanta::automation
