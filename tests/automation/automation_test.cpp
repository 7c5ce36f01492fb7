// A client program drives a headless recorder over a private session bus
// (the test runs under dbus-run-session): runs, the block, the neutral
// values for bad indexes, the notifications and the errors.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kName = QStringLiteral("MovantaSafeSave.FaultRecorder");
const QString kPath = QStringLiteral("/FaultRecorder");
const QString kIface = QStringLiteral("Movanta.IFaultRecorder");

}  // namespace

class AutomationTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void recorderRunGivesBlockAndEvents();
    void oscilloscopeRunSendsNoEvents();
    void badIndexesAndTypes();

public slots:
    void onBlockEvent(int handle, uint msg, uint wParam, uint lParam) {
        m_events.append({handle, msg, wParam, lParam});
    }

private:
    QDBusMessage call(const QString& method, const QVariantList& args = {}) {
        QDBusMessage m = QDBusMessage::createMethodCall(kName, kPath, kIface, method);
        m.setArguments(args);
        return QDBusConnection::sessionBus().call(m, QDBus::Block, 20000);
    }
    QVariant get(const QString& property) {
        QDBusMessage m = QDBusMessage::createMethodCall(kName, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                        QStringLiteral("Get"));
        m << kIface << property;
        const QDBusMessage r = QDBusConnection::sessionBus().call(m, QDBus::Block, 20000);
        if (r.type() != QDBusMessage::ReplyMessage) return {};
        return r.arguments().value(0).value<QDBusVariant>().variant();
    }
    QDBusMessage set(const QString& property, const QVariant& value) {
        QDBusMessage m = QDBusMessage::createMethodCall(kName, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                        QStringLiteral("Set"));
        m << kIface << property << QVariant::fromValue(QDBusVariant(value));
        return QDBusConnection::sessionBus().call(m, QDBus::Block, 20000);
    }
    bool waitIdle() {
        return QTest::qWaitFor([this] { return get(QStringLiteral("SampStatus")).toInt() == 0; }, 20000);
    }

    struct Event {
        int handle;
        uint msg, wParam, lParam;
    };
    QTemporaryDir m_dir;
    QProcess m_recorder;
    QList<Event> m_events;
};

void AutomationTest::initTestCase() {
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "no session bus: run under dbus-run-session");
    const QString exe = qEnvironmentVariable("MOVANTA_EXE");
    QVERIFY2(!exe.isEmpty(), "MOVANTA_EXE names the program");
    const QString root = m_dir.filePath(QStringLiteral("root"));
    QDir().mkpath(root + QStringLiteral("/SOFTWARE"));
    // Twenty blocks per recorder run, then the run stops by itself.
    QFile reg(root + QStringLiteral("/SOFTWARE/Movanta.reg"));
    QVERIFY(reg.open(QIODevice::WriteOnly));
    reg.write("[Movanta]\n\"EndBlock\"=dword:00000014\n[ADCard]\n\"SimulateInterval\"=dword:00000014\n");
    // Oscilloscope settings a run cannot draw with: a zoom outside the
    // table and a lock level beyond full scale.
    reg.write("[OscilTool]\n\"YZoom1\"=dword:00000003\n\"FixVolt\"=dword:00001770\n");
    reg.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("xdg")));
    m_recorder.setProcessEnvironment(env);
    m_recorder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_recorder.start(exe, {QStringLiteral("--headless"), QStringLiteral("--settings-dir"), root, QStringLiteral("-F"),
                           QStringLiteral("--station-port"), QStringLiteral("0"), QStringLiteral("--control-port"),
                           QStringLiteral("0")});
    QVERIFY(m_recorder.waitForStarted());
    QVERIFY(QTest::qWaitFor(
        [] { return QDBusConnection::sessionBus().interface()->isServiceRegistered(kName).value(); }, 15000));
    QVERIFY(QDBusConnection::sessionBus().connect(kName, kPath, kIface, QStringLiteral("BlockEvent"), this,
                                                  SLOT(onBlockEvent(int, uint, uint, uint))));
}

void AutomationTest::cleanupTestCase() {
    m_recorder.terminate();
    QVERIFY(m_recorder.waitForFinished(20000));
    // The oscilloscope run normalised its settings, and the exit kept them.
    QFile reg(m_dir.filePath(QStringLiteral("root/SOFTWARE/Movanta.reg")));
    QVERIFY(reg.open(QIODevice::ReadOnly));
    const QByteArray text = reg.readAll();
    const QByteArray oscil = text.mid(text.indexOf("[OscilTool]"));
    QVERIFY(oscil.contains("\"YZoom1\"=dword:000007d0"));
    QVERIFY(oscil.contains("\"FixVolt\"=dword:00000800"));
}

void AutomationTest::recorderRunGivesBlockAndEvents() {
    m_events.clear();
    call(QStringLiteral("RegisterEvent"), {0, 77, 1025u, 5u, 6u});
    // Index 4 is outside the table: success, and nothing stored.
    const QDBusMessage r4 = call(QStringLiteral("RegisterEvent"), {4, 99, 1u, 1u, 1u});
    QCOMPARE(r4.type(), QDBusMessage::ReplyMessage);
    // A client that registers and leaves without clearing its entry takes
    // the entry with it.
    {
        QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("other"));
        QDBusMessage m = QDBusMessage::createMethodCall(kName, kPath, kIface, QStringLiteral("RegisterEvent"));
        m.setArguments({2, 33, 9u, 0u, 0u});
        QCOMPARE(other.call(m, QDBus::Block, 20000).type(), QDBusMessage::ReplyMessage);
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("other"));
    QTest::qWait(300);

    QCOMPARE(call(QStringLiteral("StartMovanta")).type(), QDBusMessage::ReplyMessage);
    QCOMPARE(get(QStringLiteral("SampStatus")).toInt(), 1);
    // A start while the recorder runs does nothing; so does StopOscil.
    QCOMPARE(call(QStringLiteral("StopOscil")).type(), QDBusMessage::ReplyMessage);
    QCOMPARE(get(QStringLiteral("SampStatus")).toInt(), 1);
    QVERIFY(waitIdle());
    QTest::qWait(300);  // the last signals are on their way

    QCOMPARE(m_events.size(), 20);  // one per block of the run
    for (const Event& e : m_events) {
        QCOMPARE(e.handle, 77);
        QCOMPARE(e.msg, 1025u);
        QCOMPARE(e.wParam, 5u);
        QCOMPARE(e.lParam, 6u);
    }

    // The run has stopped: the block stays as the last one left it.
    const int numChn = get(QStringLiteral("NumChn")).toInt();
    const int numSamp = get(QStringLiteral("NumSamp")).toInt();
    const QString text = call(QStringLiteral("GetBlockString")).arguments().value(0).toString();
    QCOMPARE(text.size(), (numChn * numSamp + 1) * 4);
    QCOMPARE(text.left(4).toUInt(nullptr, 16), get(QStringLiteral("SeqNo")).toUInt());
    QCOMPARE(get(QStringLiteral("SeqNo")).toUInt(), 19u);
    QCOMPARE(get(QStringLiteral("HasContent")).toInt(), 1);
    for (const auto& [c, p] : {std::pair{0, 0}, std::pair{numChn - 1, 0}, std::pair{1, numSamp / 2},
                               std::pair{numChn - 1, numSamp - 1}}) {
        const int at = 1 + c + numChn * p;
        const QDBusMessage v = call(QStringLiteral("GetOneValue"), {c, p});
        QCOMPARE(v.arguments().value(0).toUInt(), text.mid(at * 4, 4).toUInt(nullptr, 16));
    }
    call(QStringLiteral("RegisterEvent"), {0, 0, 0u, 0u, 0u});
}

void AutomationTest::oscilloscopeRunSendsNoEvents() {
    call(QStringLiteral("RegisterEvent"), {1, 55, 7u, 0u, 0u});
    m_events.clear();
    QCOMPARE(call(QStringLiteral("StartOscil")).type(), QDBusMessage::ReplyMessage);
    QCOMPARE(get(QStringLiteral("SampStatus")).toInt(), 2);
    // The recorder cannot start over an oscilloscope run.
    call(QStringLiteral("StartMovanta"));
    QCOMPARE(get(QStringLiteral("SampStatus")).toInt(), 2);
    const uint seq = get(QStringLiteral("SeqNo")).toUInt();
    QVERIFY(QTest::qWaitFor([&] { return get(QStringLiteral("SeqNo")).toUInt() != seq; }, 10000));
    QTest::qWait(300);
    QCOMPARE(call(QStringLiteral("StopOscil")).type(), QDBusMessage::ReplyMessage);
    QCOMPARE(get(QStringLiteral("SampStatus")).toInt(), 0);
    QVERIFY(m_events.isEmpty());
    call(QStringLiteral("RegisterEvent"), {1, 0, 0u, 0u, 0u});
}

void AutomationTest::badIndexesAndTypes() {
    const int numChn = get(QStringLiteral("NumChn")).toInt();
    const uint zero = static_cast<uint>(get(QStringLiteral("VZero")).toDouble());
    for (const auto& [c, p] : {std::pair{numChn, 0}, std::pair{0, -1}, std::pair{-1, 0}, std::pair{0, 1 << 30}}) {
        const QDBusMessage v = call(QStringLiteral("GetOneValue"), {c, p});
        QCOMPARE(v.type(), QDBusMessage::ReplyMessage);
        QCOMPARE(v.arguments().value(0).toUInt(), zero);
    }
    // Wrong argument types are refused, not guessed at.
    QCOMPARE(call(QStringLiteral("GetOneValue"), {QStringLiteral("x"), 0}).type(), QDBusMessage::ErrorMessage);
    QCOMPARE(set(QStringLiteral("NumSamp"), QVariant::fromValue<quint16>(7)).type(), QDBusMessage::ErrorMessage);
    QCOMPARE(set(QStringLiteral("SampStatus"), 1).type(), QDBusMessage::ErrorMessage);
    // Values no run could use are refused with the bounds, and nothing changes.
    const struct {
        const char* name;
        int value;
        const char* text;
    } outside[] = {
        {"NumSamp", -5, "参数超出范围: NumSamp=-5, 应为1..2097151"},
        {"NumSamp", 0, "参数超出范围: NumSamp=0, 应为1..2097151"},
        {"FrqSamp", 0, "参数超出范围: FrqSamp=0, 应为1..2147483647"},
        {"Analog_Num", -1, "参数超出范围: Analog_Num=-1, 应为0..100"},
        {"Analog_Num", 101, "参数超出范围: Analog_Num=101, 应为0..100"},
        {"SW_Num", 193, "参数超出范围: SW_Num=193, 应为0..192"},
        {"Total_Line", -1, "参数超出范围: Total_Line=-1, 应为0..100"},
        {"MaxBlock", 0x100000, "参数超出范围: MaxBlock=1048576, 应为1..65535"},
    };
    for (const auto& o : outside) {
        const QString name = QString::fromLatin1(o.name);
        const int before = get(name).toInt();
        const QDBusMessage r = set(name, o.value);
        QCOMPARE(r.type(), QDBusMessage::ErrorMessage);
        QCOMPARE(r.errorMessage(), QString::fromUtf8(o.text));
        QCOMPARE(get(name).toInt(), before);
    }
    // Settings are taken while idle and refused during a run.
    QCOMPARE(set(QStringLiteral("FileNum"), 123).type(), QDBusMessage::ReplyMessage);
    QCOMPARE(get(QStringLiteral("FileNum")).toInt(), 123);
    QCOMPARE(call(QStringLiteral("StartMovanta")).type(), QDBusMessage::ReplyMessage);
    const QDBusMessage locked = set(QStringLiteral("NumSamp"), 600);
    QCOMPARE(locked.type(), QDBusMessage::ErrorMessage);
    QCOMPARE(locked.errorMessage(), QStringLiteral("提示:采样期间不许修改"));
    call(QStringLiteral("StopMovanta"));
    QVERIFY(waitIdle());
}

QTEST_GUILESS_MAIN(AutomationTest)
#include "automation_test.moc"
