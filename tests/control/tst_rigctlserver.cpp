#include <QtTest>

#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <cerrno>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "control/rigctlserver.h"
#include "core/commands.h"
#include "core/commandstatestore.h"

// The server against a command sink that stores what it is sent, the way the
// controller does, so that answers read back what earlier lines changed.
class TestRigctlServer : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void pipelinedLinesAreAnsweredInOrder();
    void refusedKeyingIsNotAvailable();
    void twoClientsShareTheRadio();
    void garbageGetsAnErrorAndTheConnectionStays();
    void overlongLineClosesOnlyThatConnection();
    void quitClosesAfterTheAnswersBefore();
    void badFrequencyLeavesRadioAlone();
    void halfClosingClientGetsEveryAnswer_data();
    void halfClosingClientGetsEveryAnswer();
    void floodWithoutReadingIsAnsweredCompletely();
    void senderOutsideTheListIsRefused();
    void portComesFromTheSettings();
    void hamlibClientDrivesTheRadio();
    void modeSetOnOneConnectionIsReadOnAnother_data();
    void modeSetOnOneConnectionIsReadOnAnother();
    void hamlibClientReadsBackWhatItSet();

private:
    void makeServer();
    std::unique_ptr<QTcpSocket> connectClient(const QHostAddress& from = QHostAddress());
    // Reads until the given number of line feeds has arrived.
    static QByteArray readLines(QTcpSocket* socket, int count);
    // Runs Hamlib's rigctl against the server, each run a connection of its
    // own; its exit code, output and error output.
    struct ClientRun {
        int exitCode = -1;
        QByteArray output;
        QByteArray errors;
    };
    ClientRun runHamlibClient(const QString& rigctl, const QStringList& arguments);

    QTemporaryDir settingsDir;
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<CommandStateStore> store;
    std::unique_ptr<RigctlServer> server;
    QList<QList<int>> received;
};

void TestRigctlServer::init()
{
    QVERIFY(settingsDir.isValid());
    settings = std::make_unique<QSettings>(settingsDir.filePath("orvo.conf"), QSettings::IniFormat);
    settings->clear();
    store = std::make_unique<CommandStateStore>(settings.get(), StateCommandCount);
    received.clear();
}

void TestRigctlServer::cleanup()
{
    server.reset();
    store.reset();
    settings.reset();
}

void TestRigctlServer::makeServer()
{
    server = std::make_unique<RigctlServer>(settings.get(), [this](int id) { return store->get(id); });
    connect(server.get(), &RigctlServer::command, this, [this](int origin, int cmd, int par) {
        received.append({ origin, cmd, par });
        store->set(cmd, par);
    });
    QVERIFY(server->listen(QHostAddress::Any, 0));
}

std::unique_ptr<QTcpSocket> TestRigctlServer::connectClient(const QHostAddress& from)
{
    auto socket = std::make_unique<QTcpSocket>();
    if (!from.isNull())
        socket->bind(from);
    socket->connectToHost(QHostAddress::LocalHost, server->serverPort());
    QElapsedTimer timer;
    timer.start();
    while (socket->state() != QAbstractSocket::ConnectedState && timer.elapsed() < 5000)
        QTest::qWait(1);
    return socket;
}

QByteArray TestRigctlServer::readLines(QTcpSocket* socket, int count)
{
    QByteArray data;
    QElapsedTimer timer;
    timer.start();
    // The server lives in this thread: wait with the event loop running.
    while (data.count('\n') < count && timer.elapsed() < 10000) {
        QTest::qWait(1);
        data += socket->readAll();
    }
    return data;
}

void TestRigctlServer::pipelinedLinesAreAnsweredInOrder()
{
    makeServer();
    auto client = connectClient();
    client->write("F 14074000.000000\nf\nM USB 2400\nm\nT 1\nt\nT 0\nt\n");
    QCOMPARE(readLines(client.get(), 9), QByteArray("RPRT 0\n14074000\nRPRT 0\nUSB\n2400\nRPRT 0\n1\nRPRT 0\n0\n"));

    const int control = CommandOrigin::Control;
    const QList<QList<int>> expected { { control, RX_FREQ, 14074000 }, { control, TX_FREQ, 14074000 },
        { control, MODE, 1 }, { control, FILTER_RX_HI, 2700 }, { control, TX, 1 }, { control, TX, 0 } };
    QCOMPARE(received, expected);
}

void TestRigctlServer::refusedKeyingIsNotAvailable()
{
    // A router that refuses to key: TX stays 0 whatever is asked.
    server = std::make_unique<RigctlServer>(settings.get(), [this](int id) { return store->get(id); });
    connect(server.get(), &RigctlServer::command, this, [this](int origin, int cmd, int par) {
        received.append({ origin, cmd, par });
        if (cmd != TX)
            store->set(cmd, par);
    });
    QVERIFY(server->listen(QHostAddress::Any, 0));
    auto client = connectClient();
    client->write("T 1\nt\nT 3\nT 0\nL MICGAIN 0.25\nl MICGAIN\n");
    QCOMPARE(readLines(client.get(), 6), QByteArray("RPRT -11\n0\nRPRT -11\nRPRT 0\nRPRT 0\n0.250980\n"));
    QCOMPARE(store->get(MIC), 64);
}

void TestRigctlServer::twoClientsShareTheRadio()
{
    makeServer();
    auto first = connectClient();
    auto second = connectClient();
    QTRY_COMPARE(server->connectionCount(), 2);

    first->write("F 7074000\n");
    QCOMPARE(readLines(first.get(), 1), QByteArray("RPRT 0\n"));
    second->write("f\n");
    QCOMPARE(readLines(second.get(), 1), QByteArray("7074000\n"));
    // The signal strength the controller last echoed reaches every client.
    server->observe(CommandOrigin::Control, RSSI, -93);
    first->write("l STRENGTH\n");
    second->write("l STRENGTH\n");
    QCOMPARE(readLines(first.get(), 1), QByteArray("-20\n"));
    QCOMPARE(readLines(second.get(), 1), QByteArray("-20\n"));

    first->disconnectFromHost();
    QTRY_COMPARE(server->connectionCount(), 1);
    second->write("t\n");
    QCOMPARE(readLines(second.get(), 1), QByteArray("0\n"));
}

void TestRigctlServer::garbageGetsAnErrorAndTheConnectionStays()
{
    makeServer();
    auto client = connectClient();
    client->write(QByteArray("\x00\xff\x01garbage\r\nfoo bar\n\\get_freqq\nF 7.1MHz\n\nf\n", 43));
    QCOMPARE(readLines(client.get(), 5), QByteArray("RPRT -4\nRPRT -4\nRPRT -4\nRPRT -1\n7100000\n"));
    QCOMPARE(client->state(), QAbstractSocket::ConnectedState);
    QVERIFY(received.isEmpty());
}

void TestRigctlServer::overlongLineClosesOnlyThatConnection()
{
    makeServer();
    auto good = connectClient();
    auto endless = connectClient();
    QTRY_COMPARE(server->connectionCount(), 2);

    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("rig control: 127\\.0\\.0\\.1:\\d+ sent a line longer than"));
    endless->write(QByteArray(100000, 'F'));
    QTRY_COMPARE(endless->state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(server->connectionCount(), 1);

    good->write("f\n");
    QCOMPARE(readLines(good.get(), 1), QByteArray("7100000\n"));
}

// Hamlib's invalid-argument answer, one warning line each, and no command.
void TestRigctlServer::badFrequencyLeavesRadioAlone()
{
    makeServer();
    auto client = connectClient();
    const QString warning = QStringLiteral("rig control: 127.0.0.1:%1: set_freq with %2, not a frequency from 1 to "
                                           "61440000 Hz; the radio stays where it is");
    // A terminal escape from the peer reaches the log escaped, never raw.
    for (const char* shown : { "\"0\"", "\"abc\"", "\"61440001\"", "no number", "\"\\x1b[2J\"" })
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning.arg(client->localPort()).arg(QLatin1String(shown))));
    client->write("F 0\nF abc\nF 61440001\nF\nF \x1b[2J\nf\n");
    QCOMPARE(readLines(client.get(), 6), QByteArray("RPRT -1\nRPRT -1\nRPRT -1\nRPRT -1\nRPRT -1\n7100000\n"));
    QVERIFY(received.isEmpty());
}

namespace {
// A one-shot script's client, as "printf 'f\\n' | socat - TCP:..." is: it
// connects, sends its lines, closes its sending side at once and reads until
// the server closes. Plain sockets, so the end of input reaches the server
// with (or right behind) the lines.
QByteArray halfClosingExchange(quint16 port, const QByteArray& lines)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return "no socket";
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QByteArray received;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || ::send(fd, lines.constData(), size_t(lines.size()), MSG_NOSIGNAL) != lines.size()
        || ::shutdown(fd, SHUT_WR) != 0) {
        ::close(fd);
        return "connect or send failed";
    }
    QElapsedTimer timer;
    timer.start();
    // The server lives in this thread: read with the event loop running.
    while (timer.elapsed() < 10000) {
        char buffer[256];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            received.append(buffer, int(n));
            continue;
        }
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            break;
        QTest::qWait(1);
    }
    ::close(fd);
    return received;
}
} // namespace

void TestRigctlServer::halfClosingClientGetsEveryAnswer_data()
{
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<QByteArray>("answers");
    QTest::newRow("read") << QByteArray("f\n") << QByteArray("7100000\n");
    QTest::newRow("set and read") << QByteArray("F 14074000\nf\n") << QByteArray("RPRT 0\n14074000\n");
}

// Every line read is answered before the connection closes, twenty runs in
// a row: the answer must not race the client's end of input.
void TestRigctlServer::halfClosingClientGetsEveryAnswer()
{
    QFETCH(QByteArray, lines);
    QFETCH(QByteArray, answers);
    makeServer();
    for (int run = 1; run <= 20; ++run) {
        store->set(RX_FREQ, 7100000);
        QCOMPARE(halfClosingExchange(server->serverPort(), lines), answers);
        QTRY_COMPARE(server->connectionCount(), 0);
    }
}

void TestRigctlServer::quitClosesAfterTheAnswersBefore()
{
    makeServer();
    auto client = connectClient();
    client->write("f\nq\nT 1\n");
    QTRY_COMPARE(client->state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(client->readAll(), QByteArray("7100000\nRPRT 0\n"));
    QVERIFY(received.isEmpty());
    QTRY_COMPARE(server->connectionCount(), 0);
}

void TestRigctlServer::floodWithoutReadingIsAnsweredCompletely()
{
    // Far more answers than the server keeps pending: it pauses and resumes
    // as the client reads, and loses none.
    makeServer();
    auto client = connectClient();
    constexpr int lines = 100000;
    QByteArray flood;
    for (int i = 0; i < lines; ++i)
        flood += "f\n";
    client->write(flood);
    const QByteArray replies = readLines(client.get(), lines);
    QCOMPARE(replies.count('\n'), lines);
    QCOMPARE(replies.count("7100000\n"), lines);
}

void TestRigctlServer::senderOutsideTheListIsRefused()
{
    settings->setValue("Remote/allowedSenders", QStringList { "127.0.0.1" });
    makeServer();

    QTest::ignoreMessage(QtDebugMsg,
        QRegularExpression(
            "rig control: connection from 127\\.0\\.0\\.2:\\d+ refused \\(not in Remote/allowedSenders\\)"));
    auto stranger = connectClient(QHostAddress("127.0.0.2"));
    stranger->write("T 1\n");
    QTRY_COMPARE(stranger->state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(stranger->readAll(), QByteArray());
    QVERIFY(received.isEmpty());
    QCOMPARE(server->connectionCount(), 0);

    auto local = connectClient(QHostAddress("127.0.0.1"));
    local->write("t\n");
    QCOMPARE(readLines(local.get(), 1), QByteArray("0\n"));
}

void TestRigctlServer::portComesFromTheSettings()
{
    settings->setValue("Remote/rigctlPort", 0);
    RigctlServer off(settings.get(), [](int) { return 0; });
    QVERIFY(off.start());
    QCOMPARE(off.serverPort(), quint16(0));

    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 freePort = probe.serverPort();
    probe.close();
    settings->setValue("Remote/rigctlPort", freePort);
    RigctlServer on(settings.get(), [](int) { return 0; });
    QVERIFY(on.start());
    QCOMPARE(on.serverPort(), freePort);

    // Without the key the default is used, and the file stays without it.
    settings->remove("Remote/rigctlPort");
    QTcpServer occupant;
    const bool defaultFree = occupant.listen(QHostAddress::Any, RigctlServer::defaultPort);
    RigctlServer byDefault(settings.get(), [](int) { return 0; });
    if (defaultFree)
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("rig control: cannot listen on TCP port 4532"));
    QVERIFY(!byDefault.start() || !defaultFree);
    QVERIFY(!settings->contains("Remote/rigctlPort"));
}

void TestRigctlServer::hamlibClientDrivesTheRadio()
{
    const QString rigctl = QStandardPaths::findExecutable("rigctl");
    if (rigctl.isEmpty())
        QSKIP("Hamlib's rigctl is not installed (Debian package libhamlib-utils)");
    makeServer();
    server->observe(CommandOrigin::Control, RSSI, -80);

    QProcess client;
    client.start(rigctl,
        { "-m", "2", "-r", QStringLiteral("127.0.0.1:%1").arg(server->serverPort()), "F", "14074000", "f", "M", "USB",
            "2400", "m", "M", "CW", "500", "m", "T", "1", "t", "T", "0", "t", "l", "STRENGTH" });
    // Not waitForFinished(): the server needs this thread's event loop.
    QTRY_COMPARE_WITH_TIMEOUT(client.state(), QProcess::NotRunning, 20000);
    QCOMPARE(client.exitCode(), 0);
    const QList<QByteArray> lines = client.readAllStandardOutput().trimmed().split('\n');
    QCOMPARE(lines, (QList<QByteArray> { "14074000", "USB", "2400", "CW", "500", "1", "0", "-7" }));

    QCOMPARE(store->get(RX_FREQ), 14074000);
    QCOMPARE(store->get(TX_FREQ), 14074000);
    QCOMPARE(store->get(MODE), 3);
    QCOMPARE(store->get(FILTER_RX_LO), 500);
    QCOMPARE(store->get(FILTER_RX_HI), 2700);
    QVERIFY(received.contains(QList<int> { CommandOrigin::Control, TX, 1 }));
    QCOMPARE(store->get(TX), 0);
    QTRY_COMPARE(server->connectionCount(), 0);
}

void TestRigctlServer::modeSetOnOneConnectionIsReadOnAnother_data()
{
    QTest::addColumn<QByteArray>("set");
    QTest::addColumn<QByteArray>("read");

    // The store raises AM's high edge of 1350 to 1500, its lowest.
    QTest::newRow("AM 2700") << QByteArray("M AM 2700\n") << QByteArray("AM\n2700\n");
    QTest::newRow("USB 1000") << QByteArray("M USB 1000\n") << QByteArray("USB\n1000\n");
    QTest::newRow("CW 2400") << QByteArray("\\set_mode CW 2400\n") << QByteArray("CW\n2400\n");
    QTest::newRow("PKTUSB, width kept") << QByteArray("M PKTUSB -1\n") << QByteArray("PKTUSB\n2700\n");
    QTest::newRow("AM 2700, then AM unchanged width") << QByteArray("M AM 2700\nM AM -1\n") << QByteArray("AM\n2700\n");
}

void TestRigctlServer::modeSetOnOneConnectionIsReadOnAnother()
{
    QFETCH(QByteArray, set);
    QFETCH(QByteArray, read);

    makeServer();
    auto setter = connectClient();
    setter->write(set);
    const int answers = set.count('\n');
    QCOMPARE(readLines(setter.get(), answers), QByteArray("RPRT 0\n").repeated(answers));
    setter->write("m\n");
    QCOMPARE(readLines(setter.get(), 2), read);
    setter->disconnectFromHost();
    QTRY_COMPARE(server->connectionCount(), 0);

    // A poll later, on a connection of its own, as fldigi and WSJT-X do.
    QTest::qWait(600);
    auto poller = connectClient();
    poller->write("m\n");
    QCOMPARE(readLines(poller.get(), 2), read);
}

TestRigctlServer::ClientRun TestRigctlServer::runHamlibClient(const QString& rigctl, const QStringList& arguments)
{
    QProcess client;
    client.start(
        rigctl, QStringList { "-m", "2", "-r", QStringLiteral("127.0.0.1:%1").arg(server->serverPort()) } + arguments);
    // Not waitForFinished(): the server needs this thread's event loop.
    QElapsedTimer timer;
    timer.start();
    while (client.state() != QProcess::NotRunning && timer.elapsed() < 20000)
        QTest::qWait(10);
    return { client.state() == QProcess::NotRunning ? client.exitCode() : -1, client.readAllStandardOutput(),
        client.readAllStandardError() };
}

void TestRigctlServer::hamlibClientReadsBackWhatItSet()
{
    const QString rigctl = QStandardPaths::findExecutable("rigctl");
    if (rigctl.isEmpty())
        QSKIP("Hamlib's rigctl is not installed (Debian package libhamlib-utils)");
    makeServer();

    // Each line is a run of its own: Hamlib's client answers a read right
    // after a set from its own cache, a new connection asks the server.
    const struct {
        QStringList arguments;
        QByteArray output;
    } runs[] = {
        { { "M", "AM", "2700" }, "" },
        { { "m" }, "AM\n2700\n" },
        { { "M", "PKTUSB", "-1" }, "" },
        { { "m" }, "PKTUSB\n1200\n" },
        { { "M", "PKTAM", "0" }, "" },
        // Hamlib prints PKTAM in its own spelling.
        { { "m" }, "AM-D\n3000\n" },
        { { "M", "USB", "2400" }, "" },
        { { "m" }, "USB\n2400\n" },
    };
    for (const auto& run : runs) {
        const ClientRun result = runHamlibClient(rigctl, QStringList { "-v" } + run.arguments);
        const QByteArray what = run.arguments.join(' ').toUtf8() + ": " + result.errors;
        QVERIFY2(result.exitCode == 0, what.constData());
        // "-v" adds a line of its own to the output.
        QCOMPARE(result.output.mid(result.output.indexOf('\n') + 1), run.output);
        // The server answers "q" before it closes, as Hamlib's own does.
        QVERIFY2(!result.errors.contains("close error"), what.constData());
    }
    QCOMPARE(store->get(MODE), 1);
    QCOMPARE(store->get(FILTER_RX_HI), 2700);
    QTRY_COMPARE(server->connectionCount(), 0);
}

QTEST_GUILESS_MAIN(TestRigctlServer)
#include "tst_rigctlserver.moc"
