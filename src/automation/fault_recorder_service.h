// The recorder as an automation server on the D-Bus session bus: bus name
// "MovantaSafeSave.FaultRecorder" (with the instance digit for instances 1
// and 2), object /FaultRecorder, interface Movanta.IFaultRecorder. Test
// benches start and stop runs, switch the network role, read and set the
// card and recorder settings, read the newest block and are told when
// blocks arrive.
//
// Every call is delivered by the main loop between other events, so it never
// overlaps block intake, socket events or timers; a start or stop returns
// when it is done.
#pragma once

#include <QObject>
#include <QSet>
#include <QString>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class QDBusMessage;
class QDBusServiceWatcher;

namespace movanta::acquisition {
class ProgramState;
class RunController;
class CardDriver;
}  // namespace movanta::acquisition

namespace movanta::netui {
class NetworkService;
}

namespace movanta::automation {

inline constexpr char kInterface[] = "Movanta.IFaultRecorder";
inline constexpr char kObjectPath[] = "/FaultRecorder";
inline constexpr char kErrorName[] = "Movanta.IFaultRecorder.Error";

/// "MovantaSafeSave.FaultRecorder", "…FaultRecorder1", "…FaultRecorder2".
QString busName(int instance);

/// The user's activation file for `busName`:
/// $XDG_DATA_HOME/dbus-1/services/<bus name>.service (XDG_DATA_HOME
/// defaults to ~/.local/share).
std::string activationFilePath(const QString& busName);
/// The file's text: the service's name and a command line that starts the
/// program with `args` and -AUTOMATION.
std::string activationFileText(const QString& busName, const std::string& program,
                               const std::vector<std::string>& args);
/// Writes the file when its text differs; false with `error` set on failure.
bool writeActivationFile(const QString& busName, const std::string& program,
                         const std::vector<std::string>& args, std::string& error);
bool removeActivationFile(const QString& busName, std::string& error);

/// The program's arguments that an activated instance should run with:
/// everything but the registration and serving switches and the options that
/// start or end a run by themselves.
std::vector<std::string> activationArguments(const std::vector<std::string>& args);

class FaultRecorderService : public QObject {
    Q_OBJECT


public:
    FaultRecorderService(acquisition::ProgramState& state, acquisition::RunController& controller,
                         netui::NetworkService& network, int maxSwitchInputs, QObject* parent = nullptr);

    /// Claims the bus name and exports the object. `served`: the program was
    /// started by the bus for a client (-AUTOMATION) and ends when the last
    /// client that used it has left. Returns false with `error` set when
    /// there is no session bus or the name is taken.
    bool registerOnBus(bool quitWhenClientsLeave, QString& error);

    /// After each intake of card data in a recorder run: one BlockEvent per
    /// registered entry with a handle and a message.
    void blockIntake();

    // Properties.
    QString adCardName() const;
    void setAdCardName(const QString& v);
    quint16 ioBase() const;
    void setIoBase(quint16 v);
    quint16 irqNum() const;
    void setIrqNum(quint16 v);
    int physAddr() const;
    void setPhysAddr(int v);
    int frqSamp() const;
    void setFrqSamp(int v);
    int numSamp() const;
    void setNumSamp(int v);
    double chnFrq() const;
    void setChnFrq(double v);
    qint16 begChn() const;
    void setBegChn(qint16 v);
    qint16 numChn() const;
    void setNumChn(qint16 v);
    int totalLine() const;
    void setTotalLine(int v);
    int analogNum() const;
    void setAnalogNum(int v);
    int swNum() const;
    void setSwNum(int v);
    int maxBlock() const;
    void setMaxBlock(int v);
    int faultBlock() const;
    void setFaultBlock(int v);
    int fileNum() const;
    void setFileNum(int v);
    double vMax() const;
    void setVMax(double) {}
    double vZero() const;
    void setVZero(double) {}
    int maxBinChn() const;
    void setMaxBinChn(int) {}
    int sampStatus() const;
    quint16 seqNo() const;
    qint16 hasContent() const;

    // Methods.
    void StartMovanta();
    void StopMovanta();
    void StartOscil();
    void StopOscil();
    void DoServer();
    void DoClient(const QString& ServerIP0);
    void DoAlone();
    QString GetBlockString();
    quint16 GetOneValue(int iChn, int iPoint);
    void RegisterEvent(int EventNum, int Handle, uint wMsg0, uint wParam0, uint lParam0,
                       const QString& owner = {});

    /// The failure of the last call, for the bus's error reply; cleared by
    /// takeFailure().
    std::string takeFailure() { return std::exchange(m_failure, std::string()); }
    /// A client made a call: a served program ends when the last one leaves.
    void noteCaller(const QString& client);

    /// Answers one message for the object path (runs on the main thread).
    void dispatch(const QDBusMessage& message);
    /// The interface description with the help texts as annotations.
    static QString introspectionXml();

private:
    struct Entry {
        int handle = 0;
        uint msg = 0, wParam = 0, lParam = 0;
        QString owner;  // the client that registered it
    };

    /// Settings change only while idle: a new block shape under a running
    /// acquisition would overrun its buffers.
    bool settingsLocked();
    void fail(const std::string& text) { m_failure = text; }
    /// False (and the failure set) when a put's value lies outside lo..hi.
    bool inRange(const char* name, int64_t v, int64_t lo, int64_t hi);
    void clientGone(const QString& name);

    acquisition::ProgramState& m_state;
    acquisition::RunController& m_controller;
    netui::NetworkService& m_network;
    int m_maxSwitch;
    std::array<Entry, 4> m_entries{};
    bool m_quitWhenClientsLeave = false;
    QSet<QString> m_clients;
    QDBusServiceWatcher* m_watcher = nullptr;
    std::string m_failure;
    QObject* m_busObject = nullptr;
};

}  // namespace movanta::automation
