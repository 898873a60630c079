// The directory download and the UDP remote control against hostile peers,
// each a separate process on loopback: huge, binary, endless, slow and
// stalled directory replies and HTTP errors; floods of empty, maximal,
// binary and valid datagrams from an allowed and from a refused sender.

#include "control/directoryclient.h"
#include "control/remotecontrol.h"
#include "core/commands.h"
#include "peerprocess.h"
#include "remote/remoterequest.h"
#include "resourcewatch.h"

#include <QNetworkDatagram>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

namespace {

constexpr qint64 MaxGapMs = 1500;
constexpr double MaxGrowthMiB = 24;
constexpr int Frequency = 7074000;

QtMessageHandler passOn = nullptr;
QStringList debugLines;

// Floods make the code under test print one line per refused datagram;
// they are counted, not shown.
void collectDebugLines(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtDebugMsg)
        debugLines << message;
    else
        passOn(type, context, message);
}

} // namespace

class TestHostileServices : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void directoryReply_data();
    void directoryReply();
    void directoryTrickle_data();
    void directoryTrickle();
    void remoteFlood_data();
    void remoteFlood();

private:
    QTemporaryDir settingsDir;
};

void TestHostileServices::initTestCase()
{
    if (!QFile::exists(QStringLiteral("/usr/bin/python3")))
        QSKIP("needs /usr/bin/python3 for the peers");
    passOn = qInstallMessageHandler(collectDebugLines);
}

void TestHostileServices::init()
{
    debugLines.clear();
}

void TestHostileServices::directoryReply_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("rows"); // -1: no list published, the old one stays
    QTest::addColumn<QString>("message"); // part of the debug line that explains it
    QTest::addColumn<int>("timeoutMs");

    QTest::newRow("good") << "/good" << 1 << "" << 5000;
    QTest::newRow("huge, length announced") << "/huge" << -1 << "is larger than" << 10000;
    QTest::newRow("huge, length not announced") << "/huge-unannounced" << -1 << "is larger than" << 10000;
    QTest::newRow("endless") << "/endless" << -1 << "is larger than" << 10000;
    QTest::newRow("binary") << "/binary" << 0 << "" << 5000;
    QTest::newRow("slow but complete") << "/slow" << 3 << "" << 10000;
    QTest::newRow("HTTP 404") << "/status/404" << -1 << "ContentNotFoundError" << 5000;
    QTest::newRow("HTTP 500") << "/status/500" << -1 << "InternalServerError" << 5000;
    QTest::newRow("not HTTP") << "/not-http" << -1 << "Error" << 40000;
    // Waits out the client's transfer time-out of 30 s.
    QTest::newRow("stalled") << "/stalled" << -1 << "OperationCanceledError" << 40000;
}

void TestHostileServices::directoryReply()
{
    QFETCH(QString, path);
    QFETCH(int, rows);
    QFETCH(QString, message);
    QFETCH(int, timeoutMs);

    PeerProcess peer({ QStringLiteral("http") });
    QVERIFY(peer.port() != 0);
    DirectoryClient client;
    QSignalSpy published(&client, &DirectoryClient::serverListReceived);
    ResourceWatch watch;

    client.fetch(QStringLiteral("http://127.0.0.1:%1%2").arg(peer.port()).arg(path));
    const auto explained = [&] { return !debugLines.filter(message).isEmpty() && debugLines.size() > 1; };
    if (rows >= 0) {
        QTRY_COMPARE_WITH_TIMEOUT(published.count(), 1, timeoutMs);
        const auto list = published.first().first().value<QList<QStringList>>();
        if (rows > 0)
            QCOMPARE(list.size(), rows);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(explained(), timeoutMs);
        QTest::qWait(100);
        QCOMPARE(published.count(), 0);
    }

    QVERIFY2(watch.longestGapMs() < MaxGapMs, qPrintable(QString::number(watch.longestGapMs())));
    if (ResourceWatch::memoryIsMeaningful())
        QVERIFY2(watch.growthMiB() < MaxGrowthMiB, qPrintable(QString::number(watch.growthMiB())));
    qInfo("%s: stall %lld ms, memory %+.1f MiB, %s", qPrintable(path), watch.longestGapMs(), watch.growthMiB(),
        qPrintable(debugLines.value(1)));
}

void TestHostileServices::directoryTrickle_data()
{
    QTest::addColumn<bool>("fetchAgain");
    QTest::addColumn<QString>("message");

    QTest::newRow("deadline ends it") << false << "not complete after 2 s, ignored";
    QTest::newRow("a new fetch replaces it") << true << "replaced by a newer request";
}

void TestHostileServices::directoryTrickle()
{
    QFETCH(bool, fetchAgain);
    QFETCH(QString, message);

    PeerProcess peer({ QStringLiteral("http") });
    QVERIFY(peer.port() != 0);
    DirectoryClient client;
    client.setDownloadDeadline(2000);
    QSignalSpy published(&client, &DirectoryClient::serverListReceived);
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(peer.port());

    client.fetch(base + "/trickle");
    QTest::qWait(500); // the reply is under way
    if (fetchAgain)
        client.fetch(base + "/good");
    QTRY_VERIFY_WITH_TIMEOUT(!debugLines.filter("/trickle: " + message).isEmpty(), 10000);
    if (fetchAgain) {
        QTRY_COMPARE_WITH_TIMEOUT(published.count(), 1, 5000);
        QCOMPARE(published.first().first().value<QList<QStringList>>().size(), 1);
    } else {
        QTest::qWait(200);
        QCOMPARE(published.count(), 0);
    }
    // Abandoned for good: nothing more arrives from it, and the next refresh works.
    QTest::qWait(300);
    QCOMPARE(debugLines.filter("/trickle").size(), 2); // "read orvo from" and the reason
    client.fetch(base + "/good");
    QTRY_COMPARE_WITH_TIMEOUT(published.count(), fetchAgain ? 2 : 1, 5000);
}

void TestHostileServices::remoteFlood_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("allowed");

    for (const char* kind : { "empty", "maximal", "binary", "requests" }) {
        QTest::addRow("%s from an allowed sender", kind) << kind << "127.0.0.2" << true;
        QTest::addRow("%s from a refused sender", kind) << kind << "127.0.0.3" << false;
    }
}

void TestHostileServices::remoteFlood()
{
    QFETCH(QString, kind);
    QFETCH(QString, source);
    QFETCH(bool, allowed);

    QSettings settings(settingsDir.filePath(QStringLiteral("orvo.conf")), QSettings::IniFormat);
    settings.setValue(QStringLiteral("Remote/allowedSenders"), QStringList { "127.0.0.1", "127.0.0.2" });
    RemoteControl remote(&settings, [] { return Frequency; });
    QVERIFY(remote.bind(0));
    int commands = 0;
    connect(&remote, &RemoteControl::command, this, [&commands](int, int, int) { ++commands; });
    ResourceWatch watch;

    {
        PeerProcess flood({ QStringLiteral("udp"), QString::number(remote.localPort()), source, kind, "2" });
        QElapsedTimer clock;
        clock.start();
        // The flood runs while the event loop turns.
        QTRY_VERIFY_WITH_TIMEOUT(clock.elapsed() > 2500, 5000);
        QVERIFY(flood.finish(5000).trimmed().toInt() > 100);
    }
    QTest::qWait(200);

    // Anything from a refused sender is dropped; an allowed sender's garbage
    // may still hold a request letter ("t"; an "f" needs a frequency in range).
    if (!allowed || kind == QLatin1String("empty"))
        QCOMPARE(commands, 0);
    else if (kind == QLatin1String("requests"))
        QVERIFY(commands > 0);

    // A frequency query from an allowed sender is still answered.
    QUdpSocket query;
    QVERIFY(query.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    query.writeDatagram("F", QHostAddress::LocalHost, remote.localPort());
    QTRY_VERIFY(query.hasPendingDatagrams());
    QCOMPARE(query.receiveDatagram().data(), RemoteRequest::frequencyReply(Frequency));

    QVERIFY2(watch.longestGapMs() < MaxGapMs,
        qPrintable(QStringLiteral("event loop stalled %1 ms").arg(watch.longestGapMs())));
    if (ResourceWatch::memoryIsMeaningful())
        QVERIFY2(watch.growthMiB() < MaxGrowthMiB, qPrintable(QString::number(watch.growthMiB())));
    qInfo("%s from %s: %d commands, stall %lld ms, memory %+.1f MiB", qPrintable(kind), qPrintable(source), commands,
        watch.longestGapMs(), watch.growthMiB());
}

QTEST_GUILESS_MAIN(TestHostileServices)
#include "tst_hostileservices.moc"
