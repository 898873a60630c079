/*
 * Runs the built program as a child process with its own config and runtime directories and drives
 * it over the UDP remote-control port 13222. Where Hamlib's rigctl is installed, it also drives
 * the program over TCP. Each test then ends the program with a signal and reads the settings file
 * it left behind. startOrvo must come before ask, which retries until the program answers. Both
 * tests require a normal exit with code 0 and look up the tuned values in the saved Control/Config
 * array.
 */
#include <QtTest>

#include <QNetworkDatagram>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <csignal>

// The program as a user runs it: started from a console with its own
// settings directory, driven over its remote-control port, and ended by a
// signal. The settings file must hold the state it had.
class TestOrvoProcess : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void quitSignalSavesState_data();
    void quitSignalSavesState();
    void hamlibClientTunesProgram();

private:
    QByteArray ask(QUdpSocket& socket, const QByteArray& request);
    // Starts the program with its settings and runtime files under home.
    void startOrvo(QProcess& orvo, const QTemporaryDir& home);
    // Path of the binary under test, built from ORVO_BINARY_DIR; initTestCase fails the whole case
    // if it is not executable.
    QString program;
};

void TestOrvoProcess::initTestCase()
{
    program = qEnvironmentVariable("ORVO_BINARY_DIR") + "/app/orvo";
    QVERIFY2(QFileInfo(program).isExecutable(), qPrintable(program));
}

void TestOrvoProcess::startOrvo(QProcess& orvo, const QTemporaryDir& home)
{
    // Starts from the caller's environment, then points XDG_CONFIG_HOME and XDG_RUNTIME_DIR into
    // home so the user's own files are untouched; the offscreen platform lets it run with no
    // display.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
    environment.insert("XDG_RUNTIME_DIR", home.path());
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    orvo.setProcessEnvironment(environment);
    // Error output goes straight to the test's console, while standard output stays captured for
    // the check after exit.
    orvo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    orvo.start(program, { "-l", "0" });
}

QByteArray TestOrvoProcess::ask(QUdpSocket& socket, const QByteArray& request)
{
    // Repeated until answered: the program may still be starting. Answers
    // to earlier repeats are dropped first.
    while (socket.hasPendingDatagrams())
        socket.receiveDatagram();
    // At most 100 tries of up to 100 ms each, about ten seconds, before giving up with an empty
    // answer.
    for (int attempt = 0; attempt < 100; ++attempt) {
        socket.writeDatagram(request, QHostAddress::LocalHost, 13222);
        if (socket.waitForReadyRead(100))
            return socket.receiveDatagram().data();
    }
    return QByteArray();
}

void TestOrvoProcess::quitSignalSavesState_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP;
}

void TestOrvoProcess::quitSignalSavesState()
{
    QFETCH(int, signalNumber);

    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcess orvo;
    startOrvo(orvo, home);
    QVERIFY(orvo.waitForStarted(5000));

    QUdpSocket remote;
    QVERIFY(remote.bind(QHostAddress(QHostAddress::LocalHost), 0));
    // The first answered query proves the program is up and listening.
    QVERIFY(!ask(remote, "F").isEmpty());
    // A tune request gets no reply, so a short wait lets it be applied before the query.
    remote.writeDatagram("f 14074000", QHostAddress::LocalHost, 13222);
    QTest::qWait(300);
    QCOMPARE(ask(remote, "F"), QByteArray("f     14074000\n"));

    ::kill(static_cast<pid_t>(orvo.processId()), signalNumber);
    // Up to 15 s to save its state and exit; a crash would show as CrashExit or a nonzero code.
    QVERIFY(orvo.waitForFinished(15000));
    QCOMPARE(orvo.exitStatus(), QProcess::NormalExit);
    QCOMPARE(orvo.exitCode(), 0);
    const QByteArray output = orvo.readAllStandardOutput();
    QVERIFY2(output.contains("orvo SVN: 396M\n"), output.constData());

    QSettings saved(home.filePath("config/sdr/orvo.conf"), QSettings::IniFormat);
    QCOMPARE(saved.value("Version/ver").toString(), QString("1.1.0"));
    QCOMPARE(saved.value("Version/verint").toInt(), 8);
    saved.beginGroup("Control");
    // Exactly 36 entries are expected; each name/val pair goes into a map, so their order does not
    // matter.
    QCOMPARE(saved.beginReadArray("Config"), 36);
    QMap<QString, int> values;
    for (int i = 0; i < 36; ++i) {
        saved.setArrayIndex(i);
        values.insert(saved.value("name").toString(), saved.value("val").toInt());
    }
    saved.endArray();
    saved.endGroup();
    // The one tune from the remote control reached both RX_FREQ and TX_FREQ.
    QCOMPARE(values.value("RX_FREQ"), 14074000);
    QCOMPARE(values.value("TX_FREQ"), 14074000);
    QCOMPARE(values.value("MODE"), 0);
    // Every setting in use is written back, the window's among them.
    QVERIFY(saved.contains("General/serverUrlQtRadio"));
    QVERIFY(saved.contains("Remote/allowedSenders"));
    QVERIFY(saved.contains("Size"));
}

void TestOrvoProcess::hamlibClientTunesProgram()
{
    // Skipped, not failed, where Hamlib's utilities are missing.
    const QString rigctl = QStandardPaths::findExecutable("rigctl");
    if (rigctl.isEmpty())
        QSKIP("Hamlib's rigctl is not installed");

    quint16 port = 0;
    {
        // Listening on port 0 picks a free port; the listener closes at the end of the block,
        // freeing that port for the program.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    QTemporaryDir home;
    QVERIFY(home.isValid());
    {
        // Written before the start so the program reads its rigctl port from it; leaving the scope
        // writes the file out first.
        QSettings prepared(home.filePath("config/sdr/orvo.conf"), QSettings::IniFormat);
        prepared.setValue("Remote/rigctlPort", port);
    }
    QProcess orvo;
    startOrvo(orvo, home);
    QVERIFY(orvo.waitForStarted(5000));
    QUdpSocket remote;
    QVERIFY(remote.bind(QHostAddress(QHostAddress::LocalHost), 0));
    // A UDP answer shows the program is running before rigctl connects.
    QVERIFY(!ask(remote, "F").isEmpty());

    QProcess client;
    client.start(
        rigctl, { "-m", "2", "-r", QString("127.0.0.1:%1").arg(port), "F", "14074000", "M", "USB", "2400", "f", "m" });
    QVERIFY(client.waitForFinished(20000));
    const QByteArray answers = client.readAllStandardOutput();
    QCOMPARE(client.exitCode(), 0);
    QVERIFY2(answers.contains("14074000\nUSB\n2400\n"), answers.constData());
    // The remote control reads the same state: the change went through the routing.
    QCOMPARE(ask(remote, "F"), QByteArray("f     14074000\n"));

    ::kill(static_cast<pid_t>(orvo.processId()), SIGTERM);
    QVERIFY(orvo.waitForFinished(15000));
    QCOMPARE(orvo.exitCode(), 0);
    QSettings saved(home.filePath("config/sdr/orvo.conf"), QSettings::IniFormat);
    saved.beginGroup("Control");
    const int size = saved.beginReadArray("Config");
    QMap<QString, int> values;
    for (int i = 0; i < size; ++i) {
        saved.setArrayIndex(i);
        values.insert(saved.value("name").toString(), saved.value("val").toInt());
    }
    saved.endArray();
    saved.endGroup();
    // After USB was set, the saved MODE is 1.
    QCOMPARE(values.value("MODE"), 1);
    QCOMPARE(values.value("RX_FREQ"), 14074000);
}

QTEST_GUILESS_MAIN(TestOrvoProcess)
#include "tst_orvoprocess.moc"
