/*
 * Tests RemoteControl, a UDP listener that maps short text requests to command signals and answers
 * frequency queries, against a fresh settings file for each test. makeRemote binds to port 0 and
 * reads the current frequency through a lambda over the frequency member, so a test can change
 * what a query reports. Tests that send requests follow them with an "F" query and wait for its
 * reply, which shows the earlier datagrams were read. The command signals are captured with a
 * QSignalSpy and flattened to origin, command and value triples for comparison.
 */
#include <QtTest>

#include <QNetworkDatagram>
#include <QSettings>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <memory>

#include "control/remotecontrol.h"
#include "core/commands.h"

using Commands = QList<QList<int>>;

class TestRemoteControl : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void requests_data();
    void requests();
    void badFrequencyLeavesRadioAlone_data();
    void badFrequencyLeavesRadioAlone();
    void frequencyQueryRepliesToSender();
    void senderOutsideTheListGetsNothing();
    void defaultSettingsAreNotWritten();
    void portComesFromTheSettings_data();
    void portComesFromTheSettings();
    void allowedSenders_data();
    void allowedSenders();

private:
    std::unique_ptr<RemoteControl> makeRemote();
    Commands commandsOf(const QSignalSpy& spy) const;

    // One temporary directory for the whole case; init clears the file in it before each test.
    QTemporaryDir settingsDir;
    std::unique_ptr<QSettings> settings;
    // What the frequency getter returns; init resets it for every test.
    int frequency = 14000000;
};

void TestRemoteControl::init()
{
    QVERIFY(settingsDir.isValid());
    settings = std::make_unique<QSettings>(settingsDir.filePath("orvo.conf"), QSettings::IniFormat);
    // Clears keys a previous test left in the same file.
    settings->clear();
    frequency = 14000000;
}

void TestRemoteControl::cleanup()
{
    // Releases the settings after each test, so init builds a new object over the same file.
    settings.reset();
}

std::unique_ptr<RemoteControl> TestRemoteControl::makeRemote()
{
    // The getter captures this, so the remote must not outlive the test object.
    auto remote = std::make_unique<RemoteControl>(settings.get(), [this] { return frequency; });
    // Port 0 so that this test never collides with a running program.
    remote->bind(0);
    return remote;
}

Commands TestRemoteControl::commandsOf(const QSignalSpy& spy) const
{
    Commands result;
    // Each spy entry holds the three signal arguments: origin, command and value.
    for (const QList<QVariant>& args : spy)
        result.append({ args.at(0).toInt(), args.at(1).toInt(), args.at(2).toInt() });
    return result;
}

void TestRemoteControl::requests_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<Commands>("commands");

    // Every accepted request is attributed to CommandOrigin::Control.
    const int control = CommandOrigin::Control;
    QTest::newRow("tune sets both frequencies")
        << QByteArray("f 14000000") << Commands { { control, RX_FREQ, 14000000 }, { control, TX_FREQ, 14000000 } };
    // 61440000 Hz is the highest frequency accepted, as the warning text in
    // badFrequencyLeavesRadioAlone states.
    QTest::newRow("tune at the top") << QByteArray("f 61440000")
                                     << Commands { { control, RX_FREQ, 61440000 }, { control, TX_FREQ, 61440000 } };
    QTest::newRow("transmit") << QByteArray("t 1") << Commands { { control, TX, 1 } };
    // Leading spaces are skipped, any positive number keys as 1, and trailing words are ignored.
    QTest::newRow("transmit large number") << QByteArray("  t 7 extra") << Commands { { control, TX, 1 } };
    QTest::newRow("receive") << QByteArray("t") << Commands { { control, TX, 0 } };
    // A missing or non-positive argument means 0.
    QTest::newRow("receive on negative") << QByteArray("t -1") << Commands { { control, TX, 0 } };
    // Only the first request in a datagram is acted on.
    QTest::newRow("two requests, first counts") << QByteArray("t 1 f 7000000") << Commands { { control, TX, 1 } };
    QTest::newRow("upper-case T ignored") << QByteArray("T 1") << Commands {};
    QTest::newRow("record") << QByteArray("r 1") << Commands { { control, RECORD, 1 } };
    QTest::newRow("stop recording") << QByteArray("r 0") << Commands { { control, RECORD, 0 } };
    QTest::newRow("record without argument stops") << QByteArray("r") << Commands { { control, RECORD, 0 } };
    QTest::newRow("query sends no command") << QByteArray("F") << Commands {};
}

void TestRemoteControl::requests()
{
    QFETCH(QByteArray, datagram);
    QFETCH(Commands, commands);

    auto remote = makeRemote();
    QSignalSpy spy(remote.get(), &RemoteControl::command);
    QUdpSocket sender;
    QVERIFY(sender.bind(QHostAddress(QHostAddress::LocalHost), 0));
    sender.writeDatagram(datagram, QHostAddress::LocalHost, remote->localPort());
    // A marker request behind it proves that the first datagram was handled.
    sender.writeDatagram("F", QHostAddress::LocalHost, remote->localPort());
    // Both datagrams come from one socket, so the F answer arriving means the request ahead of it
    // was handled too.
    QTRY_VERIFY(sender.hasPendingDatagrams());
    QCOMPARE(commandsOf(spy), commands);
}

void TestRemoteControl::badFrequencyLeavesRadioAlone_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<QString>("shown"); // how the warning names what came
    QTest::newRow("no number") << QByteArray("f") << "no number";
    QTest::newRow("not a number") << QByteArray("f abc") << "\"abc\"";
    QTest::newRow("0 Hz") << QByteArray("f 0") << "\"0\"";
    QTest::newRow("negative") << QByteArray("f -14074000") << "\"-14074000\"";
    QTest::newRow("above the range") << QByteArray("f 61440001") << "\"61440001\"";
    QTest::newRow("beyond an int") << QByteArray("f 99999999999") << "\"99999999999\"";
    // The escape byte arrives raw and must appear in the log as \x1b.
    QTest::newRow("terminal escape, shown escaped") << QByteArray("f \x1b[2J") << "\"\\x1b[2J\"";
}

// No command at all, and one warning line naming what came.
void TestRemoteControl::badFrequencyLeavesRadioAlone()
{
    QFETCH(QByteArray, datagram);
    QFETCH(QString, shown);

    auto remote = makeRemote();
    QSignalSpy spy(remote.get(), &RemoteControl::command);
    // The warning must match exactly, built from one template with the shown part substituted.
    QTest::ignoreMessage(QtWarningMsg,
        qPrintable(QStringLiteral("remote control: \"f\" from 127.0.0.1 with %1, not a frequency from 1 to 61440000 "
                                  "Hz; the radio stays where it is")
                       .arg(shown)));
    QUdpSocket sender;
    QVERIFY(sender.bind(QHostAddress(QHostAddress::LocalHost), 0));
    sender.writeDatagram(datagram, QHostAddress::LocalHost, remote->localPort());
    sender.writeDatagram("F", QHostAddress::LocalHost, remote->localPort());
    QTRY_VERIFY(sender.hasPendingDatagrams());
    // The query still reports the untouched 14000000.
    QCOMPARE(sender.receiveDatagram().data(), QByteArray("f     14000000\n"));
    QCOMPARE(spy.count(), 0);
}

void TestRemoteControl::frequencyQueryRepliesToSender()
{
    auto remote = makeRemote();
    // Tried over IPv4 and IPv6 loopback with a different frequency each, so one reply cannot pass
    // for the other.
    for (const QHostAddress& from :
        { QHostAddress(QHostAddress::LocalHost), QHostAddress(QHostAddress::LocalHostIPv6) }) {
        QUdpSocket sender;
        // Without an IPv6 loopback the rest of the test is skipped, after the IPv4 half has run.
        if (!sender.bind(from, 0))
            QSKIP("no IPv6 loopback");
        frequency = from.protocol() == QAbstractSocket::IPv4Protocol ? 14000000 : 61440000;
        sender.writeDatagram("F", from, remote->localPort());
        QTRY_VERIFY(sender.hasPendingDatagrams());
        const QNetworkDatagram reply = sender.receiveDatagram();
        QCOMPARE(reply.data(),
            QByteArray(from.protocol() == QAbstractSocket::IPv4Protocol ? "f     14000000\n" : "f     61440000\n"));
        // The reply comes from the listening port itself.
        QCOMPARE(reply.senderPort(), int(remote->localPort()));
    }
}

void TestRemoteControl::senderOutsideTheListGetsNothing()
{
    settings->setValue("Remote/allowedSenders", QStringList { "127.0.0.1" });
    auto remote = makeRemote();
    QSignalSpy spy(remote.get(), &RemoteControl::command);

    QUdpSocket outsider;
    QVERIFY(outsider.bind(QHostAddress("127.0.0.2"), 0));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("remote control: datagram from 127.0.0.2 dropped"));
    outsider.writeDatagram("F", QHostAddress::LocalHost, remote->localPort());
    outsider.writeDatagram("t 1", QHostAddress::LocalHost, remote->localPort());
    outsider.writeDatagram("r 1", QHostAddress::LocalHost, remote->localPort());

    // The allowed sender's answer arrives after both outsider datagrams were read.
    QUdpSocket insider;
    QVERIFY(insider.bind(QHostAddress(QHostAddress::LocalHost), 0));
    insider.writeDatagram("F", QHostAddress::LocalHost, remote->localPort());
    QTRY_VERIFY(insider.hasPendingDatagrams());
    // Nothing for the outsider, not even an answer to its F query.
    QVERIFY(!outsider.hasPendingDatagrams());
    QCOMPARE(spy.count(), 0);
}

// The user's keys: without them the built-in defaults apply, and the file
// does not freeze them, so a later version's default reaches the user.
void TestRemoteControl::defaultSettingsAreNotWritten()
{
    // Makes sure the key is absent before the remote reads the settings.
    settings->remove("Remote/allowedSenders");
    auto remote = makeRemote();
    // Read without binding: binding the default port here would share it
    // with a program running beside the tests.
    QCOMPARE(RemoteControl::portSetting(settings.get()), 13222);
    // Flushes to disk so the second QSettings sees what the first would have written.
    settings->sync();
    QSettings reread(settings->fileName(), QSettings::IniFormat);
    QVERIFY(!reread.contains("Remote/allowedSenders"));
    QVERIFY(!reread.contains("Remote/udpPort"));
}

void TestRemoteControl::portComesFromTheSettings_data()
{
    QTest::addColumn<QString>("setting"); // "free": a port free at the time
    QTest::addColumn<bool>("started");
    QTest::addColumn<bool>("listening");

    // Port 0 means the remote starts but binds nothing, so start succeeds and localPort stays 0.
    QTest::newRow("0 switches it off") << "0" << true << false;
    QTest::newRow("a free port") << "free" << true << true;
    // Values outside 0 to 65535 make start fail and log a debug line.
    QTest::newRow("negative") << "-1" << false << false;
    QTest::newRow("beyond 65535") << "65536" << false << false;
}

void TestRemoteControl::portComesFromTheSettings()
{
    QFETCH(QString, setting);
    QFETCH(bool, started);
    QFETCH(bool, listening);

    quint16 freePort = 0;
    if (setting == "free") {
        QUdpSocket probe;
        QVERIFY(probe.bind(QHostAddress(QHostAddress::LocalHost), 0));
        freePort = probe.localPort();
        // The probe closes at the end of the block, leaving the port free for the remote.
        setting = QString::number(freePort);
    }
    settings->setValue("Remote/udpPort", setting);
    RemoteControl remote(settings.get(), [this] { return frequency; });
    if (!started)
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("remote control: off, Remote/udpPort .* is no port"));
    QCOMPARE(remote.start(), started);
    // freePort stays 0 for every row but "free".
    QCOMPARE(remote.localPort(), freePort);
    // start leaves the stored string as it was, even when it is no port.
    QCOMPARE(settings->value("Remote/udpPort").toString(), setting);
    if (!listening)
        return;
    QUdpSocket sender;
    QVERIFY(sender.bind(QHostAddress(QHostAddress::LocalHost), 0));
    sender.writeDatagram("F", QHostAddress::LocalHost, freePort);
    QTRY_VERIFY(sender.hasPendingDatagrams());
    QCOMPARE(sender.receiveDatagram().data(), QByteArray("f     14000000\n"));
}

void TestRemoteControl::allowedSenders_data()
{
    QTest::addColumn<QVariant>("setting");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<bool>("allowed");

    const QVariant defaults; // not set: the default list
    QTest::newRow("default: loopback") << defaults << "127.0.0.2" << true;
    QTest::newRow("default: IPv6 loopback") << defaults << "::1" << true;
    // IPv4 loopback written as an IPv4-mapped IPv6 address still counts as loopback.
    QTest::newRow("default: mapped IPv4 loopback") << defaults << "::ffff:127.0.0.1" << true;
    QTest::newRow("default: LAN") << defaults << "192.168.1.20" << false;
    QTest::newRow("default: IPv6 peer") << defaults << "2001:db8::1" << false;
    const QVariant lan(QStringList { "192.168.1.0/24", "2001:db8::/32" });
    QTest::newRow("subnet inside") << lan << "192.168.1.77" << true;
    QTest::newRow("subnet outside") << lan << "192.168.2.1" << false;
    QTest::newRow("IPv6 subnet") << lan << "2001:db8:5::9" << true;
    // A configured list replaces the default, so loopback is allowed only if listed.
    QTest::newRow("list replaces loopback") << lan << "127.0.0.1" << false;
    // A bare address means that host only, not the network it looks like.
    QTest::newRow("bare address") << QVariant(QStringList { "10.0.0.0" }) << "10.0.0.5" << false;
    // A plain string is accepted as a one-entry list.
    QTest::newRow("single string") << QVariant(QString("10.1.2.3")) << "10.1.2.3" << true;
    QTest::newRow("empty list allows none") << QVariant(QStringList {}) << "127.0.0.1" << false;
    // An unparsable entry is logged and skipped; the spaces around the next entry are trimmed.
    QTest::newRow("bad entry skipped") << QVariant(QStringList { "nonsense", " 10.1.2.3 " }) << "10.1.2.3" << true;
}

void TestRemoteControl::allowedSenders()
{
    QFETCH(QVariant, setting);
    QFETCH(QString, sender);
    QFETCH(bool, allowed);

    if (setting.isValid())
        settings->setValue("Remote/allowedSenders", setting);
    // toStringList gives an empty list for the unset rows, so only the row holding "nonsense"
    // expects the log line.
    if (setting.toStringList().contains("nonsense"))
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("ignoring \"nonsense\" in Remote/allowedSenders"));
    RemoteControl remote(settings.get(), [] { return 0; });
    // The check is called directly, with no socket bound.
    QCOMPARE(remote.isAllowedSender(QHostAddress(sender)), allowed);
}

QTEST_GUILESS_MAIN(TestRemoteControl)
#include "tst_remotecontrol.moc"
