#include "sdr/serverconnection.h"

#include "blackholeport.h"
#include "loopbackpeer.h"
#include "messagelog.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

// The connection both back-ends hold, against real sockets on 127.0.0.1: a
// loopback peer that accepts, a port that never answers, a port that refuses.

namespace {

const QString Localhost = QStringLiteral("127.0.0.1");

// The order in which a connection came up and went down, as "up" and "down".
class Events : public QObject {
public:
    explicit Events(ServerConnection& connection)
    {
        connect(&connection, &ServerConnection::connected, this, [this] { seen << QStringLiteral("up"); });
        connect(&connection, &ServerConnection::disconnected, this, [this] { seen << QStringLiteral("down"); });
    }
    QStringList seen;
};

} // namespace

class TestServerConnection : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void carriesBytesBothWays();
    void timeoutEndsTheAttempt();
    void closedAttemptReportsNothing();
    void endOfConnection_data();
    void endOfConnection();
    void reopenReplacesTheConnection();
    void reopenAbandonsAPendingAttempt();
    void refusedAttempt();
    void spectrumRequests();
    void retryDelays_data();
    void retryDelays();
    void droppedConnectionComesBack();
    void serverAwayBacksOffUntilItReturns();
    void userCloseEndsReconnecting();
    void noReconnectionUnlessAsked_data();
    void noReconnectionUnlessAsked();
};

void TestServerConnection::initTestCase()
{
    MessageLog::install();
}

void TestServerConnection::init()
{
    MessageLog::clear();
}

void TestServerConnection::carriesBytesBothWays()
{
    LoopbackPeer peer;
    ServerConnection connection("connect to", nullptr);
    QSignalSpy readable(&connection, &ServerConnection::readyRead);
    QVERIFY(!connection.isWanted());
    connection.open(Localhost, peer.port());
    QCOMPARE(MessageLog::lines().first(), QStringLiteral("connect to 127.0.0.1 %1").arg(peer.port()));
    QVERIFY(connection.isWanted());
    QVERIFY(!connection.isConnected());
    QTRY_VERIFY(connection.isConnected());
    QTRY_VERIFY(peer.hasClient());

    connection.write("abc", 3);
    connection.write(QByteArray("def"));
    QTRY_COMPARE(peer.received(), QByteArray("abcdef"));

    peer.send("answer");
    QTRY_COMPARE(connection.bytesAvailable(), qint64(6));
    QVERIFY(!readable.isEmpty());
    char text[16] = {};
    QCOMPARE(connection.read(text, sizeof text), qint64(6));
    QCOMPARE(QByteArray(text), QByteArray("answer"));
}

// An attempt nobody answers ends after a second as if given up; the user
// still wants the connection, and the next one is to start the streams.
void TestServerConnection::timeoutEndsTheAttempt()
{
    BlackholePort blackhole;
    if (!blackhole.isValid())
        QSKIP("the kernel accepted a connection beyond a full backlog");
    ServerConnection connection("connect to", "close req");
    Events events(connection);
    connection.setStartWanted(false);
    connection.startSpectrumRequests(50);
    QElapsedTimer clock;
    clock.start();
    connection.open(Localhost, blackhole.port());
    QTRY_COMPARE_WITH_TIMEOUT(events.seen, QStringList { "down" }, 3000);
    QVERIFY2(clock.elapsed() >= 950, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(MessageLog::only({ "connect timeout", "close req", "disconnected" }),
        QStringList({ "connect timeout", "close req", "disconnected" }));
    QVERIFY(connection.isWanted());
    QVERIFY(!connection.isConnected());
    QVERIFY(connection.startWanted());
    QVERIFY(!connection.spectrumRequestsRunning());

    // The time-out came once: the abandoned attempt says nothing more.
    QTest::qWait(300);
    QCOMPARE(events.seen, QStringList { "down" });

    // Only the back-end clears the start flag, never a connection.
    LoopbackPeer peer;
    connection.open(Localhost, peer.port());
    QTRY_COMPARE(events.seen, QStringList({ "down", "up" }));
    QVERIFY(connection.startWanted());
}

// Given up before it connects, an attempt reports nothing, not even a
// time-out: another back-end may be connected by then.
void TestServerConnection::closedAttemptReportsNothing()
{
    BlackholePort blackhole;
    if (!blackhole.isValid())
        QSKIP("the kernel accepted a connection beyond a full backlog");
    ServerConnection connection("connect to", nullptr);
    Events events(connection);
    connection.open(Localhost, blackhole.port());
    QTest::qWait(100);
    connection.close();
    QVERIFY(!connection.isWanted());
    QVERIFY(connection.startWanted());
    QTest::qWait(1300);
    QCOMPARE(events.seen, QStringList {});
    QVERIFY(!MessageLog::lines().contains("connect timeout"));
}

void TestServerConnection::endOfConnection_data()
{
    QTest::addColumn<bool>("userCloses");
    QTest::addColumn<bool>("stillWanted");
    QTest::addColumn<bool>("startWanted");
    QTest::addColumn<QString>("firstLine");

    // The server's drop leaves the user's wish and the start flag alone: a
    // later reconnection would pick both up.
    QTest::newRow("server drops it") << false << true << false << QStringLiteral("disconnected");
    QTest::newRow("user closes it") << true << false << true << QStringLiteral("close req");
}

void TestServerConnection::endOfConnection()
{
    QFETCH(bool, userCloses);
    QFETCH(bool, stillWanted);
    QFETCH(bool, startWanted);
    QFETCH(QString, firstLine);

    LoopbackPeer peer;
    ServerConnection connection("connect to", "close req");
    Events events(connection);
    connection.open(Localhost, peer.port());
    QTRY_COMPARE(events.seen, QStringList { "up" });
    connection.setStartWanted(false);
    connection.startSpectrumRequests(1000);
    MessageLog::clear();

    if (userCloses)
        connection.close();
    else
        peer.dropClient();
    QTRY_COMPARE(events.seen.value(1), QStringLiteral("down"));
    QVERIFY(!connection.isConnected());
    QCOMPARE(connection.isWanted(), stillWanted);
    QCOMPARE(connection.startWanted(), startWanted);
    QCOMPARE(MessageLog::lines().first(), firstLine);
    // Only a close stops the spectrum requests; what a drop does with them is
    // the back-end's choice.
    QCOMPARE(connection.spectrumRequestsRunning(), !userCloses);
}

// Opening while connected closes the old connection first, reports its end,
// and carries on over a new socket.
void TestServerConnection::reopenReplacesTheConnection()
{
    LoopbackPeer first;
    LoopbackPeer second;
    ServerConnection connection("connect", nullptr);
    Events events(connection);
    connection.open(Localhost, first.port());
    QTRY_VERIFY(first.hasClient());
    QTRY_COMPARE(events.seen, QStringList { "up" });

    // The pause before the new attempt runs on the event loop: open() itself
    // returns at once, so the window never freezes for it.
    QElapsedTimer opening;
    opening.start();
    connection.open(Localhost, second.port());
    QVERIFY2(opening.elapsed() < ServerConnection::ReconnectPauseMs,
        qPrintable(QStringLiteral("open() took %1 ms").arg(opening.elapsed())));
    QTRY_COMPARE(events.seen, QStringList({ "up", "down", "up" }));
    QTRY_VERIFY(!first.hasClient());
    QTRY_VERIFY(second.hasClient());
    connection.write(QByteArray("new"));
    QTRY_COMPARE(second.received(), QByteArray("new"));
    QCOMPARE(first.received(), QByteArray());

    // Bytes from the old peer can no longer arrive; the new one's do.
    first.send("old");
    second.send("fresh");
    QTRY_COMPARE(connection.bytesAvailable(), qint64(5));
    QTest::qWait(50);
    QCOMPARE(connection.bytesAvailable(), qint64(5));
    QCOMPARE(events.seen.size(), 3);
}

// A new attempt while the old one still hangs: the old socket is gone with
// its time-out, and the new attempt has a full second of its own.
void TestServerConnection::reopenAbandonsAPendingAttempt()
{
    BlackholePort blackhole;
    if (!blackhole.isValid())
        QSKIP("the kernel accepted a connection beyond a full backlog");
    LoopbackPeer peer;
    ServerConnection connection("connect", nullptr);
    Events events(connection);
    connection.open(Localhost, blackhole.port());
    QTest::qWait(800);
    connection.open(Localhost, peer.port());
    QTRY_COMPARE(events.seen, QStringList { "up" });
    QTest::qWait(1200);
    QCOMPARE(events.seen, QStringList { "up" });
    QVERIFY(!MessageLog::lines().contains("connect timeout"));
    QVERIFY(connection.isConnected());
}

// A refused attempt ends at once with a socket error, well before the
// time-out, which then stays silent.
void TestServerConnection::refusedAttempt()
{
    quint16 closedPort = 0;
    {
        LoopbackPeer gone;
        closedPort = gone.port();
    }
    ServerConnection connection("connect", nullptr);
    Events events(connection);
    connection.open(Localhost, closedPort);
    QTRY_COMPARE_WITH_TIMEOUT(events.seen, QStringList { "down" }, 900);
    QTest::qWait(1200);
    QCOMPARE(events.seen, QStringList { "down" });
    QVERIFY(!MessageLog::lines().contains("connect timeout"));
    QVERIFY(connection.isWanted());
}

// Requests are due only while connected: a request wanted before the
// connection starts with it, a dropped connection pauses it, a close ends it.
void TestServerConnection::spectrumRequests()
{
    ServerConnection connection("connect", nullptr);
    QSignalSpy due(&connection, &ServerConnection::spectrumRequestDue);

    // A zero interval would be a busy loop: it asks for nothing.
    connection.startSpectrumRequests(0);
    QVERIFY(!connection.spectrumRequestsRunning());

    // Wanted, but nothing to send them over: the timer stays quiet.
    connection.startSpectrumRequests(20);
    QVERIFY(connection.spectrumRequestsRunning());
    QVERIFY(!connection.spectrumRequestsTicking());
    QTest::qWait(100);
    QCOMPARE(due.count(), 0);

    LoopbackPeer peer;
    connection.open(Localhost, peer.port());
    QTRY_VERIFY(connection.isConnected());
    QVERIFY(connection.spectrumRequestsTicking());
    QTRY_VERIFY(due.count() >= 3);
    // A later zero leaves running requests alone.
    connection.startSpectrumRequests(0);
    QVERIFY(connection.spectrumRequestsTicking());

    connection.stopSpectrumRequests();
    QVERIFY(!connection.spectrumRequestsRunning());
    int stopped = due.count();
    QTest::qWait(100);
    QCOMPARE(due.count(), stopped);

    // The server drops the connection: the wish stays, the ticking stops,
    // and the next connection picks the requests up again.
    connection.startSpectrumRequests(20);
    QTRY_VERIFY(peer.hasClient());
    peer.dropClient();
    QTRY_VERIFY(!connection.isConnected());
    QVERIFY(connection.spectrumRequestsRunning());
    QVERIFY(!connection.spectrumRequestsTicking());
    stopped = due.count();
    QTest::qWait(100);
    QCOMPARE(due.count(), stopped);
    connection.open(Localhost, peer.port());
    QTRY_VERIFY(connection.isConnected());
    QTRY_VERIFY(due.count() >= stopped + 3);

    // Closing ends them, and they do not come back with a later connection.
    connection.close();
    QVERIFY(!connection.spectrumRequestsRunning());
    QVERIFY(!connection.spectrumRequestsTicking());
    connection.open(Localhost, peer.port());
    QTRY_VERIFY(connection.isConnected());
    QVERIFY(!connection.spectrumRequestsTicking());
}

QTEST_GUILESS_MAIN(TestServerConnection)
#include "tst_serverconnection.moc"

void TestServerConnection::retryDelays_data()
{
    QTest::addColumn<int>("attempt");
    QTest::addColumn<int>("expectedMs");
    QTest::newRow("first") << 0 << 1000;
    QTest::newRow("second") << 1 << 2000;
    QTest::newRow("third") << 2 << 4000;
    QTest::newRow("fifth") << 4 << 16000;
    QTest::newRow("sixth, at the bound") << 5 << 30000;
    QTest::newRow("much later") << 40 << 30000;
}

void TestServerConnection::retryDelays()
{
    QFETCH(int, attempt);
    QFETCH(int, expectedMs);
    QCOMPARE(ServerConnection::retryDelayMs(attempt), expectedMs);
}

// The server drops the user's connection: a second later the connection is
// up again and will start the streams, as the first one did.
void TestServerConnection::droppedConnectionComesBack()
{
    LoopbackPeer peer;
    ServerConnection connection("connect", nullptr);
    connection.setAutoReconnect(true);
    Events events(connection);
    QSignalSpy waits(&connection, &ServerConnection::reconnecting);
    connection.open(Localhost, peer.port());
    QTRY_COMPARE(events.seen, QStringList { "up" });
    connection.setStartWanted(false);

    QElapsedTimer clock;
    clock.start();
    peer.dropClient();
    QTRY_COMPARE(events.seen.value(1), QStringLiteral("down"));
    QCOMPARE(waits.size(), 1);
    QCOMPARE(waits.first().first().toInt(), 1);
    QVERIFY(connection.isReconnecting());
    QVERIFY(connection.startWanted());
    // The socket error and the close it leads to are each reported.
    QTRY_COMPARE_WITH_TIMEOUT(events.seen.count(QStringLiteral("up")), 2, 3000);
    QCOMPARE(events.seen.last(), QStringLiteral("up"));
    QVERIFY2(clock.elapsed() >= 900, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(peer.connectionCount(), 2);
    QVERIFY(!connection.isReconnecting());
    QVERIFY(connection.isConnected());
}

// A server that went away: refused attempts after 1 and 2 s, then the
// server listens again on its port and the next attempt gets through.
void TestServerConnection::serverAwayBacksOffUntilItReturns()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    const quint16 port = server.serverPort();
    ServerConnection connection("connect", nullptr);
    connection.setAutoReconnect(true);
    Events events(connection);
    QSignalSpy waits(&connection, &ServerConnection::reconnecting);
    connection.open(Localhost, port);
    QTRY_VERIFY(server.hasPendingConnections());
    QTcpSocket* accepted = server.nextPendingConnection();
    QTRY_COMPARE(events.seen, QStringList { "up" });

    server.close();
    accepted->abort();
    QTRY_COMPARE_WITH_TIMEOUT(waits.size(), 2, 3000);
    QCOMPARE(waits.at(0).first().toInt(), 1);
    QCOMPARE(waits.at(1).first().toInt(), 2);
    QVERIFY(!connection.isConnected());
    QVERIFY(connection.isWanted());

    QVERIFY(server.listen(QHostAddress::LocalHost, port));
    QTRY_VERIFY_WITH_TIMEOUT(connection.isConnected(), 4000);
    QCOMPARE(events.seen.last(), QStringLiteral("up"));
    QCOMPARE(waits.size(), 2);
}

// Giving the connection up while it is being brought back ends the attempts.
void TestServerConnection::userCloseEndsReconnecting()
{
    LoopbackPeer peer;
    ServerConnection connection("connect", nullptr);
    connection.setAutoReconnect(true);
    Events events(connection);
    connection.open(Localhost, peer.port());
    QTRY_COMPARE(events.seen, QStringList { "up" });
    peer.dropClient();
    QTRY_VERIFY(connection.isReconnecting());
    connection.close();
    QVERIFY(!connection.isReconnecting());
    QTest::qWait(1500);
    QCOMPARE(peer.connectionCount(), 1);
    QVERIFY(!connection.isConnected());
}

void TestServerConnection::noReconnectionUnlessAsked_data()
{
    QTest::addColumn<bool>("autoReconnect");
    QTest::addColumn<bool>("firstAttemptFails");
    QTest::newRow("off, server drops the connection") << false << false;
    QTest::newRow("on, the first attempt is refused") << true << true;
}

// Today's behaviour: a dropped connection stays down; and even with the
// setting on, a connection that never came up is not pursued.
void TestServerConnection::noReconnectionUnlessAsked()
{
    QFETCH(bool, autoReconnect);
    QFETCH(bool, firstAttemptFails);
    LoopbackPeer peer;
    quint16 port = peer.port();
    if (firstAttemptFails) {
        LoopbackPeer gone;
        port = gone.port();
    }
    ServerConnection connection("connect", nullptr);
    connection.setAutoReconnect(autoReconnect);
    Events events(connection);
    QSignalSpy waits(&connection, &ServerConnection::reconnecting);
    connection.open(Localhost, port);
    if (!firstAttemptFails) {
        QTRY_COMPARE(events.seen, QStringList { "up" });
        peer.dropClient();
    }
    QTRY_COMPARE(events.seen.value(events.seen.size() - 1), QStringLiteral("down"));
    QTest::qWait(1500);
    QCOMPARE(waits.size(), 0);
    QVERIFY(!connection.isReconnecting());
    QCOMPARE(events.seen.last(), QStringLiteral("down"));
    QCOMPARE(peer.connectionCount(), firstAttemptFails ? 0 : 1);
}
