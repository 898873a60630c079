#include <QtTest>

#include <QNetworkDatagram>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

// The program as a user runs it: started from a console with its own
// settings directory, driven over its remote-control port, and ended by a
// signal. The settings file must hold the state it had.
//
// Every run gets ports of its own through its settings (remote control, rig
// control, directories): a program running beside the tests on the default
// ports is never reached.
class TestOrvoProcess : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void quitSignalSavesState_data();
    void quitSignalSavesState();
    void hamlibClientTunesProgram();
    void killedProgramKeepsChange_data();
    void killedProgramKeepsChange();
    void damagedSettingsFile_data();
    void damagedSettingsFile();
    void ownSettingsFileReadsQuietly();
    void unwritableSettings_data();
    void unwritableSettings();

private:
    // Writes the settings file of a run: contents, then the run's own ports.
    void writeSettings(const QTemporaryDir& home, const QByteArray& contents = {});
    QByteArray ask(QUdpSocket& socket, const QByteArray& request);
    // Starts the program with its settings and runtime files under home and
    // waits until its remote control answers on remote; false if it does not.
    bool startAnswering(QProcess& orvo, const QTemporaryDir& home, QUdpSocket& remote,
        QProcess::ProcessChannelMode channels = QProcess::ForwardedErrorChannel);
    QString program;
    quint16 udpPort = 0;
    quint16 rigctlPort = 0;
    // Nobody listens here: the directory downloads fail at once.
    quint16 closedPort = 0;
};

namespace {
quint16 freeUdpPort()
{
    QUdpSocket probe;
    return probe.bind(QHostAddress(QHostAddress::LocalHost), 0) ? probe.localPort() : 0;
}

quint16 freeTcpPort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress(QHostAddress::LocalHost), 0) ? probe.serverPort() : 0;
}

// The saved "Control" array: how many elements it has, and each element's
// "val" by its "name" (the last one wins).
struct StoredControl {
    int count = 0;
    QMap<QString, QVariant> values;
};

StoredControl storedControl(QSettings& saved)
{
    StoredControl stored;
    saved.beginGroup("Control");
    stored.count = saved.beginReadArray("Config");
    for (int i = 0; i < stored.count; ++i) {
        saved.setArrayIndex(i);
        stored.values.insert(saved.value("name").toString(), saved.value("val"));
    }
    saved.endArray();
    saved.endGroup();
    return stored;
}
} // namespace

void TestOrvoProcess::initTestCase()
{
    program = qEnvironmentVariable("ORVO_BINARY_DIR") + "/app/orvo";
    QVERIFY2(QFileInfo(program).isExecutable(), qPrintable(program));
    udpPort = freeUdpPort();
    rigctlPort = freeTcpPort();
    closedPort = freeTcpPort();
    QVERIFY(udpPort != 0 && rigctlPort != 0 && closedPort != 0 && rigctlPort != closedPort);
}

void TestOrvoProcess::writeSettings(const QTemporaryDir& home, const QByteArray& contents)
{
    QVERIFY(QDir().mkpath(home.filePath("config/sdr")));
    QFile file(home.filePath("config/sdr/orvo.conf"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    const QByteArray directory = "http://127.0.0.1:" + QByteArray::number(closedPort) + "/orvoreg/orvo.txt";
    file.write(contents);
    file.write("\n[Remote]\nudpPort=" + QByteArray::number(udpPort) + "\nrigctlPort=" + QByteArray::number(rigctlPort)
        + "\n\n[%General]\nserverUrl=" + directory + "\nserverUrlQtRadio=" + directory + "\n");
}

bool TestOrvoProcess::startAnswering(
    QProcess& orvo, const QTemporaryDir& home, QUdpSocket& remote, QProcess::ProcessChannelMode channels)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
    environment.insert("XDG_RUNTIME_DIR", home.path());
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    orvo.setProcessEnvironment(environment);
    orvo.setProcessChannelMode(channels);
    orvo.start(program, { "-l", "0" });
    return orvo.waitForStarted(5000) && remote.bind(QHostAddress(QHostAddress::LocalHost), 0)
        && !ask(remote, "F").isEmpty();
}

QByteArray TestOrvoProcess::ask(QUdpSocket& socket, const QByteArray& request)
{
    // Repeated until answered: the program may still be starting. Answers
    // to earlier repeats are dropped first.
    while (socket.hasPendingDatagrams())
        socket.receiveDatagram();
    for (int attempt = 0; attempt < 100; ++attempt) {
        socket.writeDatagram(request, QHostAddress::LocalHost, udpPort);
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
    writeSettings(home);
    QProcess orvo;
    QUdpSocket remote;
    QVERIFY2(startAnswering(orvo, home, remote), "the program did not start or does not answer");
    remote.writeDatagram("f 14074000", QHostAddress::LocalHost, udpPort);
    QTest::qWait(300);
    QCOMPARE(ask(remote, "F"), QByteArray("f     14074000\n"));

    ::kill(static_cast<pid_t>(orvo.processId()), signalNumber);
    QVERIFY(orvo.waitForFinished(15000));
    QCOMPARE(orvo.exitStatus(), QProcess::NormalExit);
    QCOMPARE(orvo.exitCode(), 0);
    const QByteArray output = orvo.readAllStandardOutput();
    QVERIFY2(output.contains("orvo SVN: 396M\n"), output.constData());

    QSettings saved(home.filePath("config/sdr/orvo.conf"), QSettings::IniFormat);
    QCOMPARE(saved.value("Version/ver").toString(), QString("1.1.0"));
    QCOMPARE(saved.value("Version/verint").toInt(), 8);
    const StoredControl stored = storedControl(saved);
    QCOMPARE(stored.count, 36);
    QCOMPARE(stored.values.value("RX_FREQ").toInt(), 14074000);
    QCOMPARE(stored.values.value("TX_FREQ").toInt(), 14074000);
    QCOMPARE(stored.values.value("MODE").toInt(), 0);
    // The program's tables and what it owns are listed, the window's among
    // them; the user's keys only when set.
    QVERIFY(saved.contains("General/serverUrlQtRadio"));
    QVERIFY(saved.contains("Common/HamBand/1/bandMin"));
    QVERIFY(saved.contains("display/colorLabelText"));
    QVERIFY(saved.contains("Size"));
    QVERIFY(!saved.contains("Remote/allowedSenders"));
    QVERIFY(!saved.contains("Audio/outputDevice"));
    QVERIFY(!saved.contains("Transmit/enabled"));
}

void TestOrvoProcess::hamlibClientTunesProgram()
{
    const QString rigctl = QStandardPaths::findExecutable("rigctl");
    if (rigctl.isEmpty())
        QSKIP("Hamlib's rigctl is not installed");

    QTemporaryDir home;
    QVERIFY(home.isValid());
    writeSettings(home);
    QProcess orvo;
    QUdpSocket remote;
    QVERIFY2(startAnswering(orvo, home, remote), "the program did not start or does not answer");

    QProcess client;
    client.start(rigctl,
        { "-m", "2", "-r", QString("127.0.0.1:%1").arg(rigctlPort), "F", "14074000", "M", "USB", "2400", "f", "m" });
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
    const StoredControl stored = storedControl(saved);
    QCOMPARE(stored.values.value("MODE").toInt(), 1);
    QCOMPARE(stored.values.value("RX_FREQ").toInt(), 14074000);
}

void TestOrvoProcess::killedProgramKeepsChange_data()
{
    QTest::addColumn<QByteArray>("datagram"); // to the remote control, when not empty
    QTest::addColumn<QByteArray>("rigctlLines"); // to rig control, when not empty
    QTest::addColumn<int>("mode");
    QTest::newRow("remote control") << QByteArray("f 14074000") << QByteArray() << 0;
    QTest::newRow("rig control") << QByteArray() << QByteArray("F 14074000\nM USB 2400\n") << 1;
}

// A plug pulled 3 s after a change: the state is already in the file.
void TestOrvoProcess::killedProgramKeepsChange()
{
    QFETCH(QByteArray, datagram);
    QFETCH(QByteArray, rigctlLines);
    QFETCH(int, mode);

    QTemporaryDir home;
    QVERIFY(home.isValid());
    writeSettings(home);
    QProcess orvo;
    QUdpSocket remote;
    QVERIFY2(startAnswering(orvo, home, remote), "the program did not start or does not answer");

    if (!datagram.isEmpty())
        remote.writeDatagram(datagram, QHostAddress::LocalHost, udpPort);
    if (!rigctlLines.isEmpty()) {
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, rigctlPort);
        QVERIFY(client.waitForConnected(5000));
        client.write(rigctlLines);
        QByteArray answers;
        while (answers.count("RPRT") < rigctlLines.count('\n') && client.waitForReadyRead(5000))
            answers += client.readAll();
        QCOMPARE(answers, QByteArray("RPRT 0\nRPRT 0\n"));
    }
    QTRY_COMPARE_WITH_TIMEOUT(ask(remote, "F"), QByteArray("f     14074000\n"), 5000);

    QTest::qWait(3000);
    ::kill(static_cast<pid_t>(orvo.processId()), SIGKILL);
    QVERIFY(orvo.waitForFinished(15000));
    QCOMPARE(orvo.exitStatus(), QProcess::CrashExit);

    QSettings saved(home.filePath("config/sdr/orvo.conf"), QSettings::IniFormat);
    QCOMPARE(saved.value("Version/verint").toInt(), 8);
    const StoredControl stored = storedControl(saved);
    QCOMPARE(stored.count, 36);
    QCOMPARE(stored.values.value("RX_FREQ").toInt(), 14074000);
    QCOMPARE(stored.values.value("TX_FREQ").toInt(), 14074000);
    QCOMPARE(stored.values.value("MODE").toInt(), mode);
    QCOMPARE(saved.value("display_touch/Mem/size").toInt(), 12);
    // No half-written copy is left beside the file (the lock may be).
    for (const QString& name : QDir(home.filePath("config/sdr")).entryList(QDir::Files | QDir::Hidden))
        QVERIFY2(name == "orvo.conf" || name == "orvo.conf.lock", qPrintable(name));
}

namespace {
// A settings file as the program writes it (version 8) around the given
// "Control" elements, display memories and extra lines.
QByteArray settingsFile(const QByteArray& version, const QByteArray& control, const QByteArray& rest = {})
{
    return "[Version]\nver=1.1.0\nverint=" + version + "\n\n[Control]\n" + control + "\n" + rest;
}

// The saved value of a key; "Control:NAME" is the "val" of the "Config"
// element named NAME, wherever it stands in the array.
QVariant savedValue(QSettings& saved, const QString& key)
{
    if (!key.startsWith("Control:"))
        return saved.value(key);
    return storedControl(saved).values.value(key.mid(int(qstrlen("Control:"))));
}
} // namespace

void TestOrvoProcess::damagedSettingsFile_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("warning"); // part of a warning line; empty: none expected
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("saved"); // key's value in the file the program leaves

    const QByteArray tuned = "Config\\1\\name=RX_FREQ\nConfig\\1\\val=14074000\nConfig\\2\\name=MODE\n"
                             "Config\\2\\val=1\nConfig\\size=2\n";
    QTest::newRow("newer version: read, with a warning")
        << settingsFile("99", tuned) << "version 99 is newer than this program's 8"
        << "Control:RX_FREQ" << QVariant(14074000);
    QTest::newRow("version not a number: defaults")
        << settingsFile("\"next\"", tuned) << "Version/verint holds \"next\", which is not a whole number"
        << "Control:RX_FREQ" << QVariant(7100000);
    QTest::newRow("short Config array: the rest keeps defaults")
        << settingsFile("8", tuned) << "Control/Config lacks 34 of 36 commands"
        << "Control:AGC" << QVariant(2);
    QTest::newRow("value out of range clamped")
        << settingsFile("8", "Config\\1\\name=MODE\nConfig\\1\\val=99\nConfig\\size=1\n")
        << "Control/Config MODE = 99 is outside 0 to 6; using 6"
        << "Control:MODE" << QVariant(6);
    QTest::newRow("text where a number belongs")
        << settingsFile("8", "Config\\1\\name=FFT_SIZE\nConfig\\1\\val=big\nConfig\\size=1\n")
        << "Control/Config/1/val holds \"big\", which is not a whole number"
        // 0, then raised to the smallest spectrum.
        << "Control:FFT_SIZE" << QVariant(256);
    QTest::newRow("list where a number belongs")
        << settingsFile("8", "Config\\1\\name=VOLUME\nConfig\\1\\val=1, 2, 3\nConfig\\size=1\n")
        << "Control/Config/1/val holds \"1, 2, 3\", which is not a whole number"
        << "Control:VOLUME" << QVariant(0);
    QTest::newRow("memory slot with text")
        << settingsFile("8", tuned, "[display_touch]\nMem\\2\\rxFreq=near 7 MHz\nMem\\2\\mode=1\nMem\\size=12\n")
        << "display_touch/Mem/2/rxFreq holds \"near 7 MHz\""
        << "display_touch/Mem/2/mode" << QVariant(1);
    QTest::newRow("memory array of the wrong size keeps its slots")
        << settingsFile("8", tuned, "[display_touch]\nMem\\5\\rxFreq=3600000\nMem\\size=3\nMemBand\\size=-1\n")
        << "display_touch/Mem records 3 slots instead of 12"
        << "display_touch/Mem/5/rxFreq" << QVariant(3600000);
    QTest::newRow("band plan cell with text")
        << settingsFile("8", tuned, "[Common]\nHamBand\\4\\bandMin=xyz\n") << "Common/HamBand/4/bandMin holds \"xyz\""
        << "Common/HamBand/4/bandMin" << QVariant(0);
    // Laid out at full size, such a window took 15 s and 430 MB to start.
    QTest::newRow("window size beyond any screen")
        << settingsFile("8", tuned, "[General]\nSize=@Size(100000 100000)\n")
        << "Size is 100000 x 100000, outside 640 x 400 to 7680 x 4320; using 7680 x 4320"
        << "Size" << QVariant(QSize(7680, 4320));
    QTest::newRow("window size that is no size")
        << settingsFile("8", tuned, "[General]\nSize=wide\n") << "Size holds \"wide\", which is not a size"
        << "Size" << QVariant(QSize(800, 480));
    QByteArray noise(4096, '\0');
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + 13) % 251);
    QTest::newRow("binary noise: defaults") << noise << ""
                                            << "Control:RX_FREQ" << QVariant(7100000);
}

void TestOrvoProcess::damagedSettingsFile()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, warning);
    QFETCH(QString, key);
    QFETCH(QVariant, saved);

    QTemporaryDir home;
    QVERIFY(home.isValid());
    writeSettings(home, contents);

    QProcess orvo;
    QUdpSocket remote;
    QVERIFY2(
        startAnswering(orvo, home, remote, QProcess::SeparateChannels), "the program did not start or does not answer");
    ::kill(static_cast<pid_t>(orvo.processId()), SIGTERM);
    QVERIFY(orvo.waitForFinished(15000));
    QCOMPARE(orvo.exitStatus(), QProcess::NormalExit);
    QCOMPARE(orvo.exitCode(), 0);

    const QString errors = QString::fromUtf8(orvo.readAllStandardError());
    if (!warning.isEmpty())
        QVERIFY2(errors.contains("settings: " + warning), qPrintable(errors));
    QSettings written(home.filePath("config/sdr/orvo.conf"), QSettings::IniFormat);
    QCOMPARE(written.value("Version/verint").toInt(), 8);
    const QVariant value = savedValue(written, key);
    if (saved.type() == QVariant::Size)
        QCOMPARE(value.toSize(), saved.toSize());
    else
        QCOMPARE(value.toInt(), saved.toInt());
}

void TestOrvoProcess::ownSettingsFileReadsQuietly()
{
    // The file the program writes must pass its own checks: a warning at
    // every start would teach users to ignore them.
    QTemporaryDir home;
    QVERIFY(home.isValid());
    writeSettings(home);
    for (int run = 0; run < 2; ++run) {
        QProcess orvo;
        QUdpSocket remote;
        QVERIFY2(startAnswering(orvo, home, remote, QProcess::SeparateChannels),
            "the program did not start or does not answer");
        ::kill(static_cast<pid_t>(orvo.processId()), SIGTERM);
        QVERIFY(orvo.waitForFinished(15000));
        QCOMPARE(orvo.exitCode(), 0);
        const QByteArray errors = orvo.readAllStandardError();
        QVERIFY2(!errors.contains("settings:"), errors.constData());
    }
}

namespace {
// Hands path to the user the program runs as and sets its mode. As root the
// program runs as "nobody": root writes whatever the modes say.
bool prepare(const QString& path, mode_t mode)
{
    if (::geteuid() == 0 && ::chown(QFile::encodeName(path).constData(), 65534, 65534) != 0)
        return false;
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}
} // namespace

void TestOrvoProcess::unwritableSettings_data()
{
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<int>("fileMode");
    QTest::addColumn<int>("folderMode"); // of config/sdr, or of config when sdr is missing
    QTest::addColumn<QString>("reason"); // empty: the state is saved

    QTest::newRow("writable") << true << 0644 << 0755 << QString();
    QTest::newRow("read-only file") << true << 0444 << 0755 << "Permission denied";
    // The file itself could be opened for writing, but it is replaced by a
    // new one written beside it.
    QTest::newRow("read-only folder") << true << 0644 << 0555 << "takes no new files";
    QTest::newRow("folder cannot be created") << false << 0 << 0555 << "cannot be created";
}

void TestOrvoProcess::unwritableSettings()
{
    QFETCH(bool, fileExists);
    QFETCH(int, fileMode);
    QFETCH(int, folderMode);
    QFETCH(QString, reason);

    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString config = home.filePath("config");
    const QString folder = config + "/sdr";
    const QString fileName = folder + "/orvo.conf";
    QVERIFY(QDir().mkpath(config));
    // The run's own ports and a closed directory port come with the file.
    const QByteArray directory = "http://127.0.0.1:" + QByteArray::number(closedPort) + "/orvoreg/orvo.txt";
    const QByteArray contents = "[Version]\nver=1.1.0\nverint=8\n\n[Control]\nConfig\\1\\name=RX_FREQ\n"
                                "Config\\1\\val=3650000\nConfig\\size=1\n\n[Remote]\nudpPort="
        + QByteArray::number(udpPort) + "\nrigctlPort=" + QByteArray::number(rigctlPort)
        + "\n\n[%General]\nserverUrl=" + directory + "\nserverUrlQtRadio=" + directory + "\n";
    if (fileExists) {
        QVERIFY(QDir().mkpath(folder));
        QFile file(fileName);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
        file.close();
        QVERIFY(prepare(fileName, mode_t(fileMode)));
        QVERIFY(prepare(folder, mode_t(folderMode)));
        QVERIFY(prepare(config, 0755));
    } else {
        QVERIFY(prepare(config, mode_t(folderMode)));
    }
    QVERIFY(prepare(home.path(), 0700));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_CONFIG_HOME", config);
    environment.insert("XDG_RUNTIME_DIR", home.path());
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess orvo;
    orvo.setProcessEnvironment(environment);
    if (::geteuid() == 0)
        orvo.start("setpriv", { "--reuid=nobody", "--regid=nogroup", "--clear-groups", program, "-l", "0" });
    else
        orvo.start(program, { "-l", "0" });
    QVERIFY(orvo.waitForStarted(5000));
    QByteArray errorOutput;
    if (fileExists) {
        QUdpSocket remote;
        QVERIFY(remote.bind(QHostAddress(QHostAddress::LocalHost), 0));
        QVERIFY2(!ask(remote, "F").isEmpty(), "the program does not answer");
        // Tuned during the session: a change that must either be saved or reported lost.
        remote.writeDatagram("f 14074000", QHostAddress::LocalHost, udpPort);
        QTRY_COMPARE(ask(remote, "F"), QByteArray("f     14074000\n"));
    } else {
        // Without a file there are no ports of the run's own to ask on, and
        // nothing is sent to the default ones (another copy of the program
        // may own them): the start-up warning shows the program is running.
        QElapsedTimer waited;
        waited.start();
        while (!errorOutput.contains("cannot be written") && waited.elapsed() < 15000) {
            orvo.waitForReadyRead(100);
            errorOutput += orvo.readAllStandardError();
        }
    }
    ::kill(static_cast<pid_t>(orvo.processId()), SIGTERM);
    QVERIFY(orvo.waitForFinished(15000));
    QCOMPARE(orvo.exitStatus(), QProcess::NormalExit);
    const QString errors = QString::fromUtf8(errorOutput + orvo.readAllStandardError());

    if (reason.isEmpty()) {
        QCOMPARE(orvo.exitCode(), 0);
        QVERIFY2(!errors.contains("cannot be written") && !errors.contains("could not save"), qPrintable(errors));
        QSettings saved(fileName, QSettings::IniFormat);
        QCOMPARE(savedValue(saved, "Control:RX_FREQ").toInt(), 14074000);
        return;
    }
    QVERIFY2(orvo.exitCode() != 0, qPrintable(errors));
    QVERIFY2(errors.contains(QStringLiteral("settings: %1 cannot be written: ").arg(fileName)), qPrintable(errors));
    QVERIFY2(errors.contains(reason), qPrintable(errors));
    QVERIFY2(errors.contains(QStringLiteral("settings: could not save %1").arg(fileName)), qPrintable(errors));
    // What was there before is still there, untouched.
    if (fileExists) {
        QFile file(fileName);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), contents);
    } else {
        QVERIFY(!QFileInfo::exists(fileName));
    }
}

QTEST_GUILESS_MAIN(TestOrvoProcess)
#include "tst_orvoprocess.moc"
