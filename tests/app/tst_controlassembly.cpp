/*
 * Runs the whole program inside the test process, as main() assembles it, and checks what reaches
 * the touch display, the native test peer, the settings file and the remote-control port. Before
 * each test, init points user-scope settings at a fresh temporary directory, serves a three-row
 * directory file over HTTP whose row A names the peer's port, and writes free ports into the
 * settings. A test may store state with storeState, builds the program with startControl, and
 * drives it through the display or UDP datagrams via ask. stopControl destroys the Assembly, which
 * saves the state that savedState then reads back. cleanup undoes the setup in reverse order.
 */
#include <QtTest>

#include <QApplication>
#include <QNetworkDatagram>
#include <QNetworkReply>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUdpSocket>

#include "app/assembly.h"
#include "common/httpfileserver.h"
#include "common/pulseserver.h"
#include "control/control.h"
#include "control/directoryclient.h"
#include "core/commandline.h"
#include "core/commands.h"
#include "display/display_touch.h"
#include "items/label.h"
#include "nativetestpeer.h"

#include <memory>

using StoredValues = QMap<QString, int>;

// The whole program as main() builds it: real settings store (in a
// temporary directory), touch window (offscreen), both back-ends, audio,
// directory download from a real HTTP server and the remote-control port.
// The remote-control and rig-control ports are free ones given through the
// settings, so a program running beside the tests is never reached.
class TestControlAssembly : public QObject {
    Q_OBJECT

private slots:
    // A private sound server: the transmit capture must deliver before a key
    // is allowed.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void startupReplayReachesDisplayAndBackend();
    void defaultsOption_data();
    void defaultsOption();
    void windowOptions_data();
    void windowOptions();
    void qtRadioSwitchWinsOverStoredNativeMode();
    void switchedToBackEndStreamsOnConnect();
    void nativeSwitchTakesBackStoredQtRadioMode();
    void startAfterUncleanEndSaysSo_data();
    void startAfterUncleanEndSaysSo();
    void firstRunWritesSettingsSecondRunRestores();
    void directoryFillsMenuAndSelectsServer();
    void remoteControl();
    void remoteKeyingRefusedWhileTransmitOff();
    void remoteSenderOutsideListChangesNothing();

private:
    // Started once in initTestCase and stopped in cleanupTestCase; exported so the audio parts of
    // every Assembly built in this process use it.
    PulseServer sound;
    void storeState(const StoredValues& values);
    StoredValues savedState();
    void pointDirectoryAt(const QString& url);
    void giveOwnPorts();
    Control* startControl(bool qtRadio = false);
    void stopControl();
    Display_touch* display() const;
    void connectToSlot(int slot);
    QByteArray ask(QUdpSocket& socket, const QByteArray& request);

    // Recreated for each test, so every test begins with an empty settings store unless it writes
    // one first.
    QScopedPointer<QTemporaryDir> settingsDir;
    QScopedPointer<HttpFileServer> http;
    QScopedPointer<NativeTestPeer> peer;
    CommandLineOptions options;
    // Owns the running program; destroying it is what saves the state, so stopControl must come
    // before savedState is read.
    std::unique_ptr<Assembly> assembly;
    // Borrowed from assembly and cleared together with it.
    Control* control = nullptr;
    // The remote-control port written by giveOwnPorts; ask and the remote tests send here.
    quint16 udpPort = 0;
};

void TestControlAssembly::initTestCase()
{
    QVERIFY2(sound.start(), qPrintable(sound.errorString()));
    sound.exportToThisProcess();
}

void TestControlAssembly::cleanupTestCase()
{
    sound.stop();
}

void TestControlAssembly::init()
{
    settingsDir.reset(new QTemporaryDir);
    QVERIFY(settingsDir->isValid());
    // Every QSettings("sdr", "orvo") made from here on, by the tests or the program, reads and
    // writes inside the temporary directory.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir->path());
    options = CommandLineOptions();
    options.serverAddress = "127.0.0.1";

    peer.reset(new NativeTestPeer);
    http.reset(new HttpFileServer);
    QVERIFY(http->start());
    // Row A reaches the peer; row B names port 1 on loopback; row C carries only two fields and no
    // address or port.
    http->writeFile("orvoreg/orvo.txt",
        QStringLiteral("A~PEER1~Loopback~40m~Test~Dummy~x~127.0.0.1~%1\n"
                       "B~PEER2~~20m~~~~127.0.0.1~1\n"
                       "C~SHORT\n")
            .arg(peer->port())
            .toLatin1());
    // Both back-ends download from the same file, so the menu fills the same way in either mode.
    pointDirectoryAt(http->url("orvoreg/orvo.txt"));
    giveOwnPorts();
}

// Binding to port 0 lets the system pick a free port; the probes close on return, so each port is
// free when chosen but held by nobody when the program later binds it.
void TestControlAssembly::giveOwnPorts()
{
    QUdpSocket udpProbe;
    QVERIFY(udpProbe.bind(QHostAddress(QHostAddress::LocalHost), 0));
    udpPort = udpProbe.localPort();
    QTcpServer tcpProbe;
    QVERIFY(tcpProbe.listen(QHostAddress(QHostAddress::LocalHost), 0));
    QSettings settings("sdr", "orvo");
    settings.setValue("Remote/udpPort", udpPort);
    settings.setValue("Remote/rigctlPort", tcpProbe.serverPort());
}

void TestControlAssembly::cleanup()
{
    // Stopping first lets the assembly save into the settings directory and talk to the peer and
    // HTTP server while they still exist.
    stopControl();
    // Touch-screen mode leaves a blank override cursor; every pushed cursor is popped so
    // windowOptions in the next test sees none unless it asks for it.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    peer.reset();
    http.reset();
    settingsDir.reset();
}

// Writes the version as 8 so the store reads as current; entries land at indices in QMap key
// order, e.g. AGC at 0 and VOLUME last.
void TestControlAssembly::storeState(const StoredValues& values)
{
    QSettings settings("sdr", "orvo");
    settings.setValue("Version/verint", 8);
    settings.beginGroup("Control");
    settings.beginWriteArray("Config");
    int i = 0;
    for (auto it = values.begin(); it != values.end(); ++it, ++i) {
        settings.setArrayIndex(i);
        settings.setValue("name", it.key());
        settings.setValue("val", it.value());
    }
    settings.endArray();
    settings.endGroup();
}

// Rebuilds the saved Control/Config array as name to value; a repeated name keeps its last value.
StoredValues TestControlAssembly::savedState()
{
    QSettings settings("sdr", "orvo");
    StoredValues values;
    settings.beginGroup("Control");
    // Yields 0 when the array is absent, giving an empty map.
    const int size = settings.beginReadArray("Config");
    for (int i = 0; i < size; ++i) {
        settings.setArrayIndex(i);
        values.insert(settings.value("name").toString(), settings.value("val").toInt());
    }
    settings.endArray();
    return values;
}

void TestControlAssembly::pointDirectoryAt(const QString& url)
{
    QSettings settings("sdr", "orvo");
    settings.setValue(DirectoryClient::nativeUrlKey, url);
    settings.setValue(DirectoryClient::qtRadioUrlKey, url);
}

Control* TestControlAssembly::startControl(bool qtRadio)
{
    options.qtRadioMode = qtRadio;
    assembly = std::make_unique<Assembly>(options);
    control = assembly->router();
    return control;
}

// As on quitting: the state is saved and every part goes.
void TestControlAssembly::stopControl()
{
    assembly.reset();
    control = nullptr;
}

// Takes the first top-level touch window; null when no Assembly is running.
Display_touch* TestControlAssembly::display() const
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* touch = qobject_cast<Display_touch*>(widget))
            return touch;
    }
    return nullptr;
}

// As the server menu and the connect button do it, once the directory is in.
void TestControlAssembly::connectToSlot(int slot)
{
    // Waits until the directory download has filled menu slot 1, then chooses the slot and presses
    // connect.
    QTRY_COMPARE(display()->serverMenu().name(1), QString("A:PEER1"));
    display()->displaySet(CommandOrigin::Display, CONNECT_SERVER, slot);
    display()->displaySet(CommandOrigin::Display, CONNECT, 1);
}

// Returns the first pending datagram, or an empty array after five seconds with no answer.
QByteArray TestControlAssembly::ask(QUdpSocket& socket, const QByteArray& request)
{
    // The controller answers from this event loop: wait without blocking it.
    socket.writeDatagram(request, QHostAddress::LocalHost, udpPort);
    QDeadlineTimer deadline(5000);
    while (!socket.hasPendingDatagrams() && !deadline.hasExpired())
        QTest::qWait(10);
    return socket.hasPendingDatagrams() ? socket.receiveDatagram().data() : QByteArray();
}

void TestControlAssembly::startupReplayReachesDisplayAndBackend()
{
    storeState({ { "RX_FREQ", 14100000 }, { "TX_FREQ", 7000000 }, { "MODE", 1 }, { "FILTER_RX_LO", 200 },
        { "FILTER_RX_HI", 2700 }, { "AGC", 3 }, { "SAMPLE_RATE", 16000 } });
    startControl();
    QVERIFY(display());
    QCOMPARE(display()->receiveFrequency(), 14100000);
    QCOMPARE(display()->commandValue(MODE), 1);
    QCOMPARE(display()->commandValue(AGC), 3);
    // The transmit frequency starts at the receive frequency, the audio rate at 8000.
    QCOMPARE(display()->commandValue(TX_FREQ), 14100000);
    // Stored as 16000, yet the display shows 8000: the start does not take the stored audio rate.
    QCOMPARE(display()->commandValue(SAMPLE_RATE), 8000);

    connectToSlot(1);
    // Waiting for STARTAUDIO means the tuning sent before it has arrived, so the checks below see
    // the stored values, e.g. MODE 1 arriving as USB.
    QTRY_VERIFY(peer->sawCommand(ORVOGuiProto::ORVOGuiMessage::STARTAUDIO));
    const ORVOGuiProto::ORVOGuiMessage request = peer->merged();
    QCOMPARE(request.rxfreq(), 14100000u);
    QCOMPARE(request.mode(), ORVOGuiProto::ORVOGuiMessage::USB);
    QCOMPARE(request.filterlo(), 200);
    QCOMPARE(request.filterhi(), 2700);
}

void TestControlAssembly::defaultsOption_data()
{
    QTest::addColumn<bool>("defaults");
    QTest::addColumn<int>("frequency");
    // Without -d the stored 3650000 is used; with -d the default 7100000, and VOLUME falls from
    // the stored 99 to 30.
    QTest::newRow("stored values") << false << 3650000;
    QTest::newRow("-d") << true << 7100000;
}

void TestControlAssembly::defaultsOption()
{
    QFETCH(bool, defaults);
    QFETCH(int, frequency);
    storeState({ { "RX_FREQ", 3650000 }, { "VOLUME", 99 } });
    options.startWithDefaults = defaults;
    startControl();
    QCOMPARE(display()->receiveFrequency(), frequency);
    QCOMPARE(display()->commandValue(VOLUME), defaults ? 30 : 99);
    connectToSlot(1);
    QTRY_VERIFY(peer->sawCommand(ORVOGuiProto::ORVOGuiMessage::STARTAUDIO));
    // The peer is tuned to the same frequency the display shows, in both rows.
    QCOMPARE(peer->merged().rxfreq(), quint64(frequency));
}

void TestControlAssembly::windowOptions_data()
{
    QTest::addColumn<int>("layout");
    QTest::addColumn<bool>("touchscreen");
    // Layout 1 is the default; full screen and the blank cursor both follow the touch-screen
    // switch alone.
    QTest::newRow("defaults") << 1 << false;
    QTest::newRow("-l 0") << 0 << false;
    QTest::newRow("-t -l 0") << 0 << true;
    QTest::newRow("-t") << 1 << true;
}

void TestControlAssembly::windowOptions()
{
    QFETCH(int, layout);
    QFETCH(bool, touchscreen);
    options.layout = layout;
    options.touchscreenMode = touchscreen;
    startControl();
    QCOMPARE(assembly->window(), display());
    QCOMPARE(display()->layoutNumber(), layout);
    QCOMPARE(bool(display()->windowState() & Qt::WindowFullScreen), touchscreen);
    // A touch screen shows no mouse pointer.
    const QCursor* cursor = QApplication::overrideCursor();
    QCOMPARE(cursor && cursor->shape() == Qt::BlankCursor, touchscreen);
}

void TestControlAssembly::qtRadioSwitchWinsOverStoredNativeMode()
{
    // The -q switch overrides the stored native mode, and the override is what gets saved.
    storeState({ { "QTRADIO_MODE", 0 } });
    startControl(true);
    QVERIFY(control->isQtRadioMode());
    QCOMPARE(display()->commandValue(QTRADIO_MODE), 1);
    // The native peer stays untouched: the QtRadio back-end is the one that dials.
    stopControl();
    QCOMPARE(savedState().value("QTRADIO_MODE"), 1);
    // No connection was made to the native peer during the whole run.
    QCOMPARE(peer->connectionCount(), 0);
}

void TestControlAssembly::nativeSwitchTakesBackStoredQtRadioMode()
{
    // A start with -q left the QtRadio back-end stored; -n brings the native
    // one back for this start and the ones after it.
    storeState({ { "QTRADIO_MODE", 1 } });
    // Stands for -n: the stored QtRadio mode is replaced for this start and saved as 0.
    options.nativeMode = true;
    startControl();
    QVERIFY(!control->isQtRadioMode());
    QCOMPARE(display()->commandValue(QTRADIO_MODE), 0);
    stopControl();
    QCOMPARE(savedState().value("QTRADIO_MODE"), 0);

    // A plain start afterwards finds 0 stored and stays native.
    options.nativeMode = false;
    startControl();
    QVERIFY(!control->isQtRadioMode());
}

void TestControlAssembly::startAfterUncleanEndSaysSo_data()
{
    QTest::addColumn<bool>("unclean");
    QTest::addColumn<bool>("defaults");
    QTest::addColumn<bool>("warned");
    // With -d the stored state is not restored, so a crash mark brings no warning.
    QTest::newRow("after a clean end") << false << false << false;
    QTest::newRow("after a crash") << true << false << true;
    QTest::newRow("after a crash, with -d") << true << true << false;
}

// The file marks a run in progress; a start that finds the mark restores the
// state saved up to two seconds before the end, which may be what ended it,
// and says so on the status line with the way out.
void TestControlAssembly::startAfterUncleanEndSaysSo()
{
    QFETCH(bool, unclean);
    QFETCH(bool, defaults);
    QFETCH(bool, warned);
    // Leaves the mark a crashed run would have left.
    if (unclean)
        QSettings("sdr", "orvo").setValue("Session/running", true);
    if (warned)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("did not quit cleanly"));
    options.startWithDefaults = defaults;
    startControl();
    const QString shown = display()->labelSlot(0).item->shownText();
    if (warned) {
        QVERIFY2(shown.contains("did not quit cleanly") && shown.contains("orvo -d"), qPrintable(shown));
    } else {
        QVERIFY2(!shown.contains("quit"), qPrintable(shown));
    }
    // Each start sets the mark while it runs, whether or not one was found.
    QVERIFY(QSettings("sdr", "orvo").value("Session/running").toBool());
    stopControl();
    // A clean end clears the mark, in the file as well.
    QSettings reread(QSettings("sdr", "orvo").fileName(), QSettings::IniFormat);
    QVERIFY(!reread.contains("Session/running"));
}

void TestControlAssembly::switchedToBackEndStreamsOnConnect()
{
    // Started on the QtRadio back-end, the native one has never streamed;
    // chosen from the menu, its first connection must start the stream.
    storeState({ { "QTRADIO_MODE", 1 }, { "RX_FREQ", 14100000 } });
    startControl(true);
    QVERIFY(control->isQtRadioMode());
    // Changing the mode through the display switches the back-end at once.
    display()->displaySet(CommandOrigin::Display, QTRADIO_MODE, 0);
    QVERIFY(!control->isQtRadioMode());
    connectToSlot(1);
    QTRY_VERIFY(peer->sawCommand(ORVOGuiProto::ORVOGuiMessage::STARTAUDIO));
    QCOMPARE(peer->merged().rxfreq(), 14100000u);
}

// A first run with no stored state writes a complete file: version, 13 band rows, window section
// and 36 Control entries.
void TestControlAssembly::firstRunWritesSettingsSecondRunRestores()
{
    startControl();
    control->controlCommand(CommandOrigin::Display, RX_FREQ, 3650000);
    control->controlCommand(CommandOrigin::Display, MODE, 6);
    stopControl();

    QSettings settings("sdr", "orvo");
    // The window's memories and size are in the file as well: it went before the file was written.
    QFile file(settings.fileName());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    QVERIFY(written.contains("[display_touch]") && written.contains("\nSize="));
    QCOMPARE(settings.value("Version/ver").toString(), QString("1.1.0"));
    QCOMPARE(settings.value("Version/verint").toInt(), 8);
    settings.beginGroup("Common");
    settings.beginReadArray("HamBand");
    for (int band = 0; band < 13; ++band) {
        settings.setArrayIndex(band);
        QVERIFY(settings.contains("bandMin") && settings.contains("bandMax") && settings.contains("bandTxLevel"));
    }
    // Index 5 is the sixth band row; its lower edge is 14000000.
    settings.setArrayIndex(5);
    QCOMPARE(settings.value("bandMin").toInt(), 14000000);
    settings.endArray();
    settings.endGroup();

    const StoredValues saved = savedState();
    // Every command is saved, NONE and QTRADIO_RX among them, not only those the test changed.
    QCOMPARE(saved.size(), 36);
    QVERIFY(saved.contains("NONE") && saved.contains("QTRADIO_RX"));
    QCOMPARE(saved.value("RX_FREQ"), 3650000);
    QCOMPARE(saved.value("MODE"), 6);

    startControl();
    QCOMPARE(display()->receiveFrequency(), 3650000);
    QCOMPARE(display()->commandValue(MODE), 6);
}

void TestControlAssembly::directoryFillsMenuAndSelectsServer()
{
    startControl();
    const ServerMenuModel& menu = display()->serverMenu();
    QTRY_COMPARE(menu.name(1), QString("A:PEER1"));
    QCOMPARE(menu.name(0), QString("local"));
    QCOMPARE(menu.name(2), QString("B:PEER2"));
    // Slot 4, past the three directory rows, shows "-".
    QCOMPARE(menu.name(4), QString("-"));
    QCOMPARE(menu.info(0), QString("local ip: 127.0.0.1"));
    QCOMPARE(menu.info(1), QString("A | Call: PEER1 | Location: Loopback | Band: 40m | Rig: Test | Ant: Dummy"));
    // Empty directory fields stay empty after their labels.
    QCOMPARE(menu.info(2), QString("B | Call: PEER2 | Location:  | Band: 20m | Rig:  | Ant: "));
    // The status line shows the selected slot's information, slot 0 at first.
    QCOMPARE(display()->labelSlot(0).item->shownText(), QString("local ip: 127.0.0.1"));

    // A failed download later on keeps the list and the menu.
    pointDirectoryAt(http->url("orvoreg/missing.txt"));
    auto* directory = control->findChild<DirectoryClient*>();
    QVERIFY(directory);
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("ContentNotFoundError"));
    QVERIFY(QMetaObject::invokeMethod(control, "readServer"));
    // The download has ended once the client owns no reply objects.
    QTRY_VERIFY(directory->findChildren<QNetworkReply*>().isEmpty());
    QCOMPARE(menu.name(1), QString("A:PEER1"));

    // The row without address and port selects nothing reachable; slot 1 the peer.
    connectToSlot(3);
    connectToSlot(1);
    QTRY_VERIFY(peer->sawCommand(ORVOGuiProto::ORVOGuiMessage::STARTAUDIO));
}

void TestControlAssembly::remoteControl()
{
    // Keying over remote control needs this setting on.
    QSettings("sdr", "orvo").setValue("Transmit/enabled", true);
    startControl();
    connectToSlot(1);
    QTRY_VERIFY(peer->sawCommand(ORVOGuiProto::ORVOGuiMessage::STARTAUDIO));

    QUdpSocket remote;
    QVERIFY(remote.bind(QHostAddress(QHostAddress::LocalHost), 0));
    remote.writeDatagram("f 14000000", QHostAddress::LocalHost, udpPort);
    // The answer pads the frequency so 14000000 here and 7100000 below both end thirteen
    // characters after the f.
    QCOMPARE(ask(remote, "F"), QByteArray("f     14000000\n"));
    QCOMPARE(display()->receiveFrequency(), 14000000);
    QCOMPARE(display()->commandValue(TX_FREQ), 14000000);
    QTRY_COMPARE(peer->merged().rxfreq(), 14000000u);

    const struct {
        QByteArray request;
        int tx;
    } steps[] = { { "t 1", 1 }, { "T 0", 1 }, { "t", 0 }, { "  t 3 and more", 1 }, { "t 0 t 1", 0 } };
    for (const auto& step : steps) {
        remote.writeDatagram(step.request, QHostAddress::LocalHost, udpPort);
        // Each key request is followed by an F query, and the display is checked only after that
        // answer arrives.
        QVERIFY(!ask(remote, "F").isEmpty());
        QVERIFY2(display()->commandValue(TX) == step.tx, step.request.constData());
    }
}

// With transmitting off (the default) a remote key request is refused with
// a warning line, and the server gets no transmit audio.
void TestControlAssembly::remoteKeyingRefusedWhileTransmitOff()
{
    startControl();
    connectToSlot(1);
    QTRY_VERIFY(peer->sawCommand(ORVOGuiProto::ORVOGuiMessage::STARTAUDIO));
    QUdpSocket remote;
    QVERIFY(remote.bind(QHostAddress(QHostAddress::LocalHost), 0));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^transmit refused: Transmit/enabled is off"));
    remote.writeDatagram("t 1", QHostAddress::LocalHost, udpPort);
    QVERIFY(!ask(remote, "F").isEmpty());
    QCOMPARE(display()->commandValue(TX), 0);
    // Besides TX staying 0, no transmit audio reached the peer.
    QVERIFY(!peer->merged().has_txdata());
}

void TestControlAssembly::remoteSenderOutsideListChangesNothing()
{
    QSettings("sdr", "orvo").setValue("Remote/allowedSenders", QStringList { "127.0.0.1" });
    startControl();

    QUdpSocket outsider;
    QVERIFY(outsider.bind(QHostAddress("127.0.0.2"), 0));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("datagram from 127.0.0.2 dropped"));
    outsider.writeDatagram("f 14000000", QHostAddress::LocalHost, udpPort);
    outsider.writeDatagram("F", QHostAddress::LocalHost, udpPort);

    QUdpSocket insider;
    QVERIFY(insider.bind(QHostAddress(QHostAddress::LocalHost), 0));
    // The frequency is still the default 7100000, and the outsider's F got no reply.
    QCOMPARE(ask(insider, "F"), QByteArray("f      7100000\n"));
    QVERIFY(!outsider.hasPendingDatagrams());
    QCOMPARE(display()->receiveFrequency(), 7100000);
}

// Builds a QApplication, which the touch window needs.
QTEST_MAIN(TestControlAssembly)
#include "tst_controlassembly.moc"
