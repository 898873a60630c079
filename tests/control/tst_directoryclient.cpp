/*
 * Exercises DirectoryClient against a local HttpFileServer and hand-built TCP peers. It covers a
 * good list fetch, failing fetches, an endless body, a fetch replaced while in flight, the
 * directory URL taken from settings, and a host that never resolves. Each fetch test watches
 * serverListReceived with a QSignalSpy. It treats an empty set of QNetworkReply children of the
 * client as the sign that the request has ended and its reply has been disposed of. Two tests
 * install a message handler that records log lines, chains on to the handler that was there
 * before, and is removed again afterwards.
 */
#include <QtTest>

#include <QNetworkReply>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include "common/httpfileserver.h"
#include "control/directoryclient.h"

using Rows = QList<QStringList>;
// Lets QVariant carry Rows, so the spied signal argument can be read back with value<Rows>().
Q_DECLARE_METATYPE(Rows)

class TestDirectoryClient : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void downloadsAndParses();
    void failures_data();
    void failures();
    void endlessReplyIsCutOff();
    void replacedFetchEndsOnce_data();
    void replacedFetchEndsOnce();
    void directoryUrl_data();
    void directoryUrl();
    void unresolvedHostAskedOnce();

private:
    // Started once in initTestCase; every test writes the files it needs before fetching them.
    HttpFileServer http;
};

void TestDirectoryClient::initTestCase()
{
    qRegisterMetaType<Rows>();
    QVERIFY(http.start());
}

void TestDirectoryClient::downloadsAndParses()
{
    // Fields are separated by '~'; the second row has empty third and fifth fields, which must
    // come back as empty strings rather than be dropped.
    http.writeFile("orvoreg/orvo.txt",
        "A~DL1AB~Berlin~40m~Rig1~Dipole~x~192.0.2.7~8008\n"
        "B~K1XY~~20m~~Yagi~y~192.0.2.8~8009\n");
    DirectoryClient client;
    QSignalSpy spy(&client, &DirectoryClient::serverListReceived);
    client.fetch(http.url("orvoreg/orvo.txt"));
    // The QTRY_ macros spin the event loop until the condition holds or time runs out, which lets
    // the asynchronous reply finish.
    QTRY_COMPARE(spy.count(), 1);
    // The finished reply is disposed of.
    QTRY_VERIFY(client.findChildren<QNetworkReply*>().isEmpty());
    // First emission, first argument: the whole list as one Rows value.
    const Rows rows = spy.at(0).at(0).value<Rows>();
    QCOMPARE(rows.size(), 2);
    // The last field keeps its line feed, so "8009\n" is compared exactly as served.
    QCOMPARE(rows.at(1), (QStringList { "B", "K1XY", "", "20m", "", "Yagi", "y", "192.0.2.8", "8009\n" }));
}

void TestDirectoryClient::failures_data()
{
    // Each row gives a path, what to serve there (empty means nothing is written), and a piece of
    // the debug message the failure must log.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("message");

    QTest::newRow("HTTP 404") << "missing.txt" << QByteArray() << "missing.txt: ContentNotFoundError";
    // The file is one byte over maxReplySize, so the length the server announces already exceeds
    // the limit named in the message.
    QTest::newRow("announced length too large")
        << "huge.txt" << QByteArray(DirectoryClient::maxReplySize + 1, 'x') << "larger than 1048576 bytes, ignored";
    // "closed" and "nohost" are not served paths; failures() swaps in its own URL for them.
    QTest::newRow("server gone") << "closed" << QByteArray() << ": ConnectionRefusedError";
    // The reserved top-level domain never resolves.
    QTest::newRow("host not found") << "nohost" << QByteArray()
                                    << "http://nohost.invalid/x: HostNotFoundError (Host nohost.invalid not found)";
}

void TestDirectoryClient::failures()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, contents);
    QFETCH(QString, message);

    QString url = http.url(path);
    if (path == "closed") {
        // The server is destroyed at the end of this block, so the port it held is closed by the
        // time of the fetch and the connection is refused.
        QTcpServer unused;
        QVERIFY(unused.listen(QHostAddress::LocalHost));
        url = QStringLiteral("http://127.0.0.1:%1/x").arg(unused.serverPort());
    } else if (path == "nohost") {
        url = QStringLiteral("http://nohost.invalid/x");
    } else if (!contents.isEmpty()) {
        http.writeFile(path, contents);
    }

    DirectoryClient client;
    QSignalSpy spy(&client, &DirectoryClient::serverListReceived);
    // ignoreMessage silences the expected debug line and fails the test if it never comes; escape
    // makes the text a literal pattern, since it holds parentheses and dots.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QRegularExpression::escape(message)));
    client.fetch(url);
    // A reply exists right after fetch, so the empty check that follows proves it was disposed of,
    // not that none was ever made.
    QVERIFY(!client.findChildren<QNetworkReply*>().isEmpty());
    QTRY_VERIFY(client.findChildren<QNetworkReply*>().isEmpty());
    // No list is delivered on any failure.
    QCOMPARE(spy.count(), 0);
}

void TestDirectoryClient::endlessReplyIsCutOff()
{
    // A peer that answers with an endless body and no length.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QTcpSocket* peer = nullptr;
    qint64 sent = 0;
    // The first read is answered with a header that has no Content-Length, then another 64 KiB is
    // queued each time the write buffer drains, so the body only ends when the client drops the
    // connection.
    connect(&server, &QTcpServer::newConnection, this, [&] {
        peer = server.nextPendingConnection();
        connect(peer, &QTcpSocket::readyRead, peer, [&] {
            peer->readAll();
            peer->write("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n");
            peer->write(QByteArray(64 * 1024, 'x'));
        });
        connect(peer, &QTcpSocket::bytesWritten, peer, [&](qint64 bytes) {
            // Bytes taken by the socket, an upper bound on what the client could have read.
            sent += bytes;
            // Writing stops once the client has closed, so the loop ends with the connection.
            if (peer->state() == QAbstractSocket::ConnectedState && peer->bytesToWrite() == 0)
                peer->write(QByteArray(64 * 1024, 'A'));
        });
    });

    DirectoryClient client;
    QSignalSpy spy(&client, &DirectoryClient::serverListReceived);
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("larger than 1048576 bytes, ignored"));
    client.fetch(QStringLiteral("http://127.0.0.1:%1/orvoreg/orvo.txt").arg(server.serverPort()));
    // The peer reaching UnconnectedState shows the client hung up instead of waiting for an end
    // that never comes.
    QTRY_VERIFY(peer && peer->state() == QAbstractSocket::UnconnectedState);
    QCOMPARE(spy.count(), 0);
    // More than the limit was sent, so the cut-off was caused by size; fewer than 64 times the
    // limit shows the client stopped soon after passing it.
    QVERIFY(sent > DirectoryClient::maxReplySize);
    QVERIFY(sent < 64 * DirectoryClient::maxReplySize);
}

namespace {
// Qt warnings seen while replacedFetchEndsOnce runs; that test requires none.
QStringList qtWarnings;
QtMessageHandler previousHandler = nullptr;

void recordQtWarning(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg)
        qtWarnings.append(message);
    // Every message is passed on, so the test framework still sees it.
    previousHandler(type, context, message);
}
} // namespace

void TestDirectoryClient::replacedFetchEndsOnce_data()
{
    QTest::addColumn<bool>("serverUp");
    QTest::newRow("directory served") << true;
    QTest::newRow("directory refused") << false;
}

void TestDirectoryClient::replacedFetchEndsOnce()
{
    // A back-end switch asks for a new directory while the last request may
    // be anywhere between being sent and being answered.
    QFETCH(bool, serverUp);
    http.writeFile("orvoreg/orvo.txt", "A~DL1AB~Berlin~40m~Rig1~Dipole~x~192.0.2.7~8008\n");
    QString url = http.url("orvoreg/orvo.txt");
    QTcpServer unused;
    // A port that was listened on and then closed, so the request is refused.
    if (!serverUp) {
        QVERIFY(unused.listen(QHostAddress::LocalHost));
        url = QStringLiteral("http://127.0.0.1:%1/x").arg(unused.serverPort());
        unused.close();
    }

    qtWarnings.clear();
    previousHandler = qInstallMessageHandler(recordQtWarning);
    DirectoryClient client;
    QSignalSpy spy(&client, &DirectoryClient::serverListReceived);
    // The second fetch replaces the first after a delay growing from 0 to 29 ms, so the
    // replacement lands at many points of the first request's life.
    for (int delayMs = 0; delayMs < 30; ++delayMs) {
        client.fetch(url);
        QTest::qWait(delayMs);
        client.fetch(url);
    }
    // Every reply, replaced ones included, must be disposed of.
    QTRY_VERIFY(client.findChildren<QNetworkReply*>().isEmpty());
    qInstallMessageHandler(previousHandler);

    QVERIFY2(qtWarnings.isEmpty(), qPrintable(qtWarnings.join('\n')));
    // Only the served case must deliver a list; with the refused URL the test checks only that no
    // warnings appeared.
    if (serverUp)
        QVERIFY(spy.count() >= 1);
}

void TestDirectoryClient::directoryUrl_data()
{
    // key is the one the active back-end reads; an empty stored value means nothing is written
    // before the call.
    QTest::addColumn<bool>("qtRadio");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("url");

    QTest::newRow("native default") << false << QString() << "General/serverUrlQtRadio"
                                    << "http://127.0.0.1:8080/orvoreg/orvo.txt";
    QTest::newRow("QtRadio default") << true << QString() << "General/serverUrl"
                                     << "http://qtradio.napan.ca/qtradio/qtradiolist.pl";
    // A stored value wins over the default.
    QTest::newRow("native stored") << false << "http://10.0.0.1/list.txt"
                                   << "General/serverUrlQtRadio"
                                   << "http://10.0.0.1/list.txt";
}

void TestDirectoryClient::directoryUrl()
{
    QFETCH(bool, qtRadio);
    QFETCH(QString, stored);
    QFETCH(QString, key);
    QFETCH(QString, url);

    // A fresh temporary file for each row, so no key from another row is present.
    QTemporaryDir dir;
    QSettings settings(dir.filePath("orvo.conf"), QSettings::IniFormat);
    if (!stored.isEmpty())
        settings.setValue(key, stored);
    QCOMPARE(DirectoryClient::directoryUrl(&settings, qtRadio), url);
    // When nothing was stored, the default is written back under the key.
    QCOMPARE(settings.value(key).toString(), url);
    // Only the active back-end's key is read, and so written.
    QCOMPARE(settings.allKeys(), QStringList { key });
}

namespace {
// Messages of every type, kept for unresolvedHostAskedOnce.
QStringList debugLines;
QtMessageHandler handlerBefore = nullptr;

void recordDebugLine(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    debugLines.append(message);
    handlerBefore(type, context, message);
}
} // namespace

// Without a network the directory host never resolves: it is looked up once,
// the failure is said once, and the refreshes after it stay quiet. Another
// host is still asked.
void TestDirectoryClient::unresolvedHostAskedOnce()
{
    http.writeFile("orvoreg/orvo.txt", "A~DL1AB~Berlin~40m~Rig1~Dipole~x~192.0.2.7~8008\n");
    const QString nowhere = QStringLiteral("http://orvo-no-such-host.invalid/qtradio/qtradiolist.pl");
    debugLines.clear();
    handlerBefore = qInstallMessageHandler(recordDebugLine);
    DirectoryClient client;
    QSignalSpy spy(&client, &DirectoryClient::serverListReceived);
    for (int refresh = 0; refresh < 3; ++refresh) {
        client.fetch(nowhere);
        // Up to 20 s for each reply to end, since a failing lookup may take long.
        QTRY_VERIFY_WITH_TIMEOUT(client.findChildren<QNetworkReply*>().isEmpty(), 20000);
    }
    // A reachable host afterwards must still be asked and must answer.
    client.fetch(http.url("orvoreg/orvo.txt"));
    QTRY_COMPARE(spy.count(), 1);
    qInstallMessageHandler(handlerBefore);

    // Three refreshes, yet the read from the unresolved host is logged once, as is the failure.
    QCOMPARE(debugLines.filter(QStringLiteral("read orvo from ") + nowhere).size(), 1);
    QCOMPARE(debugLines.filter(QStringLiteral("not found); not looked up again until the next start")).size(), 1);
}

QTEST_GUILESS_MAIN(TestDirectoryClient)
#include "tst_directoryclient.moc"
