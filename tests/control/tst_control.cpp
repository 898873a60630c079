/*
 * Tests the Control router by feeding controlCommand() commands from each origin and comparing
 * four results: the calls that reach the two recording back-ends and the audio engine (one shared
 * log), the displaySet echoes, the values kept in the command store, and the status line.
 * ControlFixture builds a fresh router for each case over a temporary INI file, with transmitting
 * enabled and a directory URL that fails at once. Cases that need a real server list serve one
 * with HttpFileServer. Helpers turn command and origin names into ids and render displaySet
 * emissions as "NAME=value" lines. Timing cases rely on the event loop through the QTRY macros.
 */
#include "audio/recorder.h"
#include "common/httpfileserver.h"
#include "control/control.h"
#include "control/directoryclient.h"
#include "control/transmitguard.h"
#include "core/commands.h"
#include "core/commandstatestore.h"
#include "core/debug.h"
#include "recordingaudio.h"
#include "recordingsdr.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <climits>
#include <memory>

namespace {

const QString LocalAddress = QStringLiteral("192.0.2.1");
// A port nothing listens on: directory requests fail at once, locally.
const QString NoDirectory = QStringLiteral("http://127.0.0.1:1/none.txt");

// Looks the name up in commandName() for ids 0 to LAST. A plain number such as "60" is taken as
// that id, so rows can name ids outside the table; anything else gives -1000.
int idOfName(const QString& name)
{
    for (int id = 0; id <= LAST; ++id) {
        if (name == QLatin1String(commandName(id)))
            return id;
    }
    bool ok = false;
    const int id = name.toInt(&ok);
    return ok ? id : -1000;
}

// An unknown origin name gives -1.
int originOfName(const QString& name)
{
    for (int origin = 0; origin < CommandOrigin::Count; ++origin) {
        if (name == QLatin1String(originName(origin)))
            return origin;
    }
    return -1;
}

// "MODE=3 FILTER_RX_LO=301": commands the display sends before the case.
QList<QPair<int, int>> parseCommands(const QString& text)
{
    // Splits on spaces, then each item on "="; an item without "=value" gets par 0, since the
    // empty second part converts to 0.
    QList<QPair<int, int>> commands;
    for (const QString& item : text.split(' ', Qt::SkipEmptyParts)) {
        const QStringList parts = item.split('=');
        commands.append({ idOfName(parts.value(0)), parts.value(1).toInt() });
    }
    return commands;
}

QString nameOfId(int id)
{
    const char* name = commandName(id);
    // commandName() gives null for an id outside the table, so such ids print as their number; id
    // 60 prints as "60".
    return name ? QString::fromLatin1(name) : QString::number(id);
}

QStringList echoes(const QSignalSpy& spy)
{
    QStringList lines;
    for (const QList<QVariant>& signal : spy) {
        const int origin = signal.at(0).toInt();
        // An echo to the Control origin prints bare, for example "AGC=9"; any other origin is
        // printed first, as "!origin" followed by its number, so a stray origin shows up in the
        // compare.
        lines << QStringLiteral("%1%2=%3")
                     .arg(origin == CommandOrigin::Control ? QString() : QStringLiteral("!origin%1 ").arg(origin),
                         nameOfId(signal.at(1).toInt()))
                     .arg(signal.at(2).toInt());
    }
    return lines;
}

} // namespace

// The router with recording stand-ins for both back-ends and the audio
// engine, its settings in a temporary file and a command state store of its
// own, all owned here as the program's assembly owns the real parts.
struct ControlFixture {
    // Members are built in declaration order. dir must come before settings, which opens a file
    // inside it, and settings before store, whose initializer reads settings.get(). control comes
    // last, so it is destroyed before the back-ends and audio engine it points to.
    QTemporaryDir dir;
    std::unique_ptr<QSettings> settings;
    CommandStateStore store { settings.get(), StateCommandCount };
    QStringList log;
    RecordingSdr qtRadio { QStringLiteral("qtradio"), &log };
    RecordingSdr native { QStringLiteral("native"), &log };
    RecordingAudio audio { &log };
    std::unique_ptr<Control> control;
    // The status texts the router handed the window's status line, in order.
    QStringList statuses;

    explicit ControlFixture(
        bool qtRadioMode = false, const QString& directoryUrl = NoDirectory, bool transmitEnabled = true)
        : settings(std::make_unique<QSettings>(dir.filePath("orvo.ini"), QSettings::IniFormat))
    {
        // Refusal cases pass false here to exercise the guard's setting.
        settings->setValue(TransmitGuard::EnabledKey, transmitEnabled);
        // Both directory URLs get the same address, so whichever back-end is active fetches the
        // same list.
        settings->setValue(DirectoryClient::nativeUrlKey, directoryUrl);
        settings->setValue(DirectoryClient::qtRadioUrlKey, directoryUrl);
        makeControl(qtRadioMode);
    }

    void makeControl(bool qtRadioMode = false)
    {
        // audio is passed twice, as the audio engine and as the transmit capture.
        control = std::make_unique<Control>(
            settings.get(), &store, &qtRadio, &native, &audio, &audio, qtRadioMode, LocalAddress);
        // Each new router gets its own connection, so statuses keeps collecting after
        // makeControl() replaces the router.
        QObject::connect(control.get(), &Control::statusChanged, [this](const QString& text) { statuses << text; });
    }
    // What the status line shows now: the last text, empty for none.
    QString status() const { return statuses.isEmpty() ? QString() : statuses.last(); }

    // inital is forwarded as given; set, it makes the router act even on a value equal to the
    // stored one.
    void send(int origin, int cmd, int par, bool inital = false) { control->controlCommand(origin, cmd, par, inital); }
    // Reads through the router's own store pointer, so a case sees exactly what the router keeps.
    int stored(int cmd) const { return control->commandStore()->get(cmd); }
};

class TestControl : public QObject {
    Q_OBJECT

private slots:
    void routing_data();
    void routing();
    void gainMapping_data();
    void gainMapping();
    void twoToneUsesStoredFrequencies();
    void backEndSwitchReplaysOnNewBackEnd();
    void recordingSplitsOnTune_data();
    void recordingSplitsOnTune();
    void recordingThatCannotStartIsReported();
    void serverIdentityFollowsTheChoice();
    void recordingFolder_data();
    void recordingFolder();
    void serverSelectionFollowsDownloadedList();
    void connectReportRestartsServerListTimer();
    void statusLineTellsReconnecting_data();
    void statusLineTellsReconnecting();
    void startUpChoosesBackEnd_data();
    void startUpChoosesBackEnd();
    void switchAfterStartUpStartsNewBackEnd();
    void layoutChangedReplaysOnlyAfterStartUp();
    void exitEndsEventLoop();
    void keyingRefused_data();
    void keyingRefused();
    void unkeyedOnEveryLoss_data();
    void unkeyedOnEveryLoss();
    void timeOutUnkeys();
    void backEndThatCannotKeyLeavesReceive();
    void keyingWithMicZeroWarns();
    void serverRefusesKeying();
    void serverRefusesLate();
    void keyRequestFromBackEndIsChecked();
    void receiveMutedWhileKeyed_data();
    void receiveMutedWhileKeyed();
    void newConnectionClearsStatus();
    void anyValueIsSafe_data();
    void anyValueIsSafe();
    void repeatedValueLoggedOncePerSecond();
};

void TestControl::routing_data()
{
    QTest::addColumn<QString>("before"); // display commands applied first
    QTest::addColumn<QString>("origin");
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("par");
    QTest::addColumn<bool>("inital");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QStringList>("echo");

    const QStringList none;
    // Defaults: MODE 0 (LSB), FILTER_RX_LO 300, FILTER_RX_HI 3000, RX_FREQ 7100000, STEP 100.
    QTest::newRow("display AGC") << ""
                                 << "Display"
                                 << "AGC" << 3 << false << QStringList { "native.setAGC(3)" } << none;
    // The back-end gets AGC clamped to 4, while the echo to the remote control carries the 9 it
    // sent.
    QTest::newRow("remote AGC clamped, echoed raw")
        << ""
        << "Control"
        << "AGC" << 9 << false << QStringList { "native.setAGC(4)" } << QStringList { "AGC=9" };
    // The stored AGC is already 2, so the command counts as a repeat: no back-end call and no
    // echo.
    QTest::newRow("repeat dropped without echo") << ""
                                                 << "Control"
                                                 << "AGC" << 2 << false << none << none;
    // The same repeat with inital set reaches both the back-end and the echo.
    QTest::newRow("repeat replayed with inital")
        << ""
        << "Control"
        << "AGC" << 2 << true << QStringList { "native.setAGC(2)" } << QStringList { "AGC=2" };
    QTest::newRow("antenna") << ""
                             << "Display"
                             << "ANT" << 1 << false << QStringList { "native.setAntenna(1)" } << none;
    // The new size is combined with the stored interval 100, since setFFT takes both.
    QTest::newRow("FFT size keeps interval")
        << ""
        << "Display"
        << "FFT_SIZE" << 2048 << false << QStringList { "native.setFFT(100,2048)" } << none;
    QTest::newRow("FFT time keeps size") << "FFT_SIZE=512"
                                         << "Display"
                                         << "FFT_TIME" << 500 << false << QStringList { "native.setFFT(500,512)" }
                                         << none;
    QTest::newRow("FFT rate") << ""
                              << "Display"
                              << "FFT_SAMPLE_RATE" << 16000 << false << QStringList { "native.setFFTSampleRate(16000)" }
                              << none;

    // A mode change also retunes to the stored frequency and sends that mode's filter.
    const QString tuneAndMode = QStringLiteral("native.setRXFreq(7100000)");
    QTest::newRow("USB") << ""
                         << "Display"
                         << "MODE" << 1 << false
                         << QStringList { "native.setMode(1)", tuneAndMode, "native.setFilter(300,3000)" } << none;
    // In LSB the stored filter 300 to 3000 Hz is mirrored below the carrier, giving -3000 to -300.
    QTest::newRow("LSB") << "MODE=1"
                         << "Display"
                         << "MODE" << 0 << false
                         << QStringList { "native.setMode(0)", tuneAndMode, "native.setFilter(-3000,-300)" } << none;
    QTest::newRow("DSB") << ""
                         << "Display"
                         << "MODE" << 2 << false
                         << QStringList { "native.setMode(2)", tuneAndMode, "native.setFilter(-3000,3000)" } << none;
    QTest::newRow("CW odd width truncates")
        << "FILTER_RX_LO=301"
        << "Display"
        << "MODE" << 3 << false << QStringList { "native.setMode(3)", tuneAndMode, "native.setFilter(-150,150)" }
        << none;
    QTest::newRow("mode 4 has no filter") << ""
                                          << "Display"
                                          << "MODE" << 4 << false << QStringList { "native.setMode(4)" } << none;
    QTest::newRow("FM") << ""
                        << "Display"
                        << "MODE" << 5 << false
                        << QStringList { "native.setMode(5)", tuneAndMode, "native.setFilter(-3000,3000)" } << none;
    QTest::newRow("AM") << ""
                        << "Display"
                        << "MODE" << 6 << false
                        << QStringList { "native.setMode(6)", tuneAndMode, "native.setFilter(-3000,3000)" } << none;
    // MODE 40 is clamped to 6, so it behaves like the AM row, while the echo stays 40.
    QTest::newRow("mode above range clamps to AM")
        << ""
        << "Control"
        << "MODE" << 40 << false << QStringList { "native.setMode(6)", tuneAndMode, "native.setFilter(-3000,3000)" }
        << QStringList { "MODE=40" };
    QTest::newRow("filter high in USB") << "MODE=1"
                                        << "Display"
                                        << "FILTER_RX_HI" << 2400 << false
                                        << QStringList { "native.setMode(1)", tuneAndMode,
                                               "native.setFilter(300,2400)" }
                                        << none;
    // FILTER_RX_LO 5 is clamped to 50, and LSB mirrors it, so the filter is -3000 to -50.
    QTest::newRow("filter low clamped") << ""
                                        << "Display"
                                        << "FILTER_RX_LO" << 5 << false
                                        << QStringList { "native.setMode(0)", tuneAndMode,
                                               "native.setFilter(-3000,-50)" }
                                        << none;

    // A value reported by the back-end is not sent back to it, but the display is told.
    QTest::newRow("preamp from back-end not sent back")
        << ""
        << "Sdr"
        << "PREAMP" << 10 << false << none << QStringList { "PREAMP=10" };
    QTest::newRow("preamp from display clamped")
        << ""
        << "Display"
        << "PREAMP" << -40 << false << QStringList { "native.setPreamp(-30)" } << none;
    // Keying reported by the back-end mutes the receive audio through the audio engine alone.
    QTest::newRow("TX from back-end reaches audio only")
        << ""
        << "Sdr"
        << "TX" << 1 << false << QStringList { "audio.setTX(true)", "audio.setVolume(0)" } << QStringList { "TX=1" };
    QTest::newRow("TX from display") << ""
                                     << "Display"
                                     << "TX" << 1 << false
                                     << QStringList { "native.setTX(true)", "audio.setTX(true)", "audio.setVolume(0)" }
                                     << none;
    // Unkeying restores the volume stored before keying, 70 here, rather than leaving 0.
    QTest::newRow("TX off") << "VOLUME=70 TX=1"
                            << "Display"
                            << "TX" << 0 << false
                            << QStringList { "native.setTX(false)", "audio.setTX(false)", "audio.setVolume(70)" }
                            << none;
    QTest::newRow("volume") << ""
                            << "Display"
                            << "VOLUME" << 128 << false << QStringList { "audio.setVolume(128)" } << none;
    QTest::newRow("mic clamped") << ""
                                 << "Display"
                                 << "MIC" << 300 << false << QStringList { "audio.setMic(255)" } << none;

    // Mode 3 uses the default tone frequencies 721 and 1230 Hz at level 0.05 each.
    QTest::newRow("two-tone -20 dB") << ""
                                     << "Display"
                                     << "TWO_TONE_TEST" << 3 << false
                                     << QStringList { "native.setTwoToneTest(true,721,0.050000000000000003,1230,"
                                                      "0.050000000000000003)" }
                                     << none;
    QTest::newRow("single tone") << ""
                                 << "Display"
                                 << "TWO_TONE_TEST" << 6 << false
                                 << QStringList { "native.setTwoToneTest(true,1041,1,0,0)" } << none;
    QTest::newRow("two-tone off") << "TWO_TONE_TEST=3"
                                  << "Display"
                                  << "TWO_TONE_TEST" << 0 << false
                                  << QStringList { "native.setTwoToneTest(false,721,0,1230,0)" } << none;

    // The back-end gets the frequency clamped to 61440000 Hz, while the echo carries the raw
    // value.
    QTest::newRow("receive frequency clamped, echoed raw")
        << ""
        << "Control"
        << "RX_FREQ" << 99999999 << false << QStringList { "native.setRXFreq(61440000)" }
        << QStringList { "RX_FREQ=99999999" };
    QTest::newRow("transmit frequency") << ""
                                        << "Control"
                                        << "TX_FREQ" << 14000000 << false
                                        << QStringList { "native.setTXFreq(14000000)" }
                                        << QStringList { "TX_FREQ=14000000" };
    // The window resolves a step on its grid and reports the RX_FREQ it
    // shows; the step itself tunes nothing, so the server gets one tune.
    QTest::newRow("step up tunes nothing by itself") << ""
                                                     << "Display"
                                                     << "FREQ_STEP_UP" << 0 << false << QStringList {} << none;
    QTest::newRow("step down tunes nothing by itself") << "STEP=1000"
                                                       << "Display"
                                                       << "FREQ_STEP_DOWN" << 0 << false << QStringList {} << none;
    QTest::newRow("remote step reaches the window only")
        << ""
        << "Control"
        << "FREQ_STEP_UP" << 0 << false << QStringList {} << QStringList { "FREQ_STEP_UP=0" };

    QTest::newRow("presel") << ""
                            << "Display"
                            << "PRESEL" << 13 << false << QStringList { "native.setPresel(10)" } << none;
    QTest::newRow("sample rate") << ""
                                 << "Display"
                                 << "SAMPLE_RATE" << 16000 << false << QStringList { "native.setSampleRate(16000)" }
                                 << none;
    QTest::newRow("TX power") << ""
                              << "Display"
                              << "TX_POWER" << 50 << false << QStringList { "native.setTXPower(50)" } << none;
    QTest::newRow("TX delay") << ""
                              << "Display"
                              << "TX_DELAY" << 8 << false << QStringList { "native.setTXDelay(8)" } << none;
    QTest::newRow("noise blanker") << ""
                                   << "Display"
                                   << "NB_LEVEL" << 100 << false << QStringList { "native.setNBLevel(100)" } << none;
    QTest::newRow("notch") << ""
                           << "Display"
                           << "NOTCH" << 1 << false << QStringList { "native.setNotch(1)" } << none;
    QTest::newRow("squelch clamped") << ""
                                     << "Display"
                                     << "SQUELCH" << 200 << false << QStringList { "native.setSquelch(1)" } << none;
    QTest::newRow("audio compression") << ""
                                       << "Display"
                                       << "AUDIO_COMP" << 5 << false << QStringList { "native.setAudioComp(4)" }
                                       << none;
    QTest::newRow("QtRadio receiver clamped")
        << ""
        << "Display"
        << "QTRADIO_RX" << 9 << false << QStringList { "native.setQtRadioRX(7)" } << none;

    QTest::newRow("connect from display")
        << ""
        << "Display"
        << "CONNECT" << 1 << false << QStringList { "native.connectServer(true)" } << none;
    QTest::newRow("disconnect from display")
        << ""
        << "Display"
        << "CONNECT" << 0 << false << QStringList { "native.connectServer(false)" } << none;
    QTest::newRow("connect report not sent back") << ""
                                                  << "Sdr"
                                                  << "CONNECT" << 1 << false << none << QStringList { "CONNECT=1" };
    QTest::newRow("local server, native port")
        << ""
        << "Display"
        << "CONNECT_SERVER" << 0 << false << QStringList { "native.setServer(192.0.2.1,8008)" } << none;
    QTest::newRow("slot beyond an empty list")
        << ""
        << "Display"
        << "CONNECT_SERVER" << 1 << false << QStringList { "native.setServer(0.0.0.0,0)" } << none;
    // A negative slot reaches no back-end at all.
    QTest::newRow("negative slot") << ""
                                   << "Display"
                                   << "CONNECT_SERVER" << -1 << false << none << none;

    QTest::newRow("signal strength echoed") << ""
                                            << "Sdr"
                                            << "RSSI" << -73 << false << none << QStringList { "RSSI=-73" };
    QTest::newRow("display-only state stored") << ""
                                               << "Display"
                                               << "STEP" << 500 << false << none << none;
    // Only echoed: the router does nothing else with it.
    QTest::newRow("memory store unhandled") << ""
                                            << "Control"
                                            << "STORE_MEMORY" << 3 << false << none << QStringList { "STORE_MEMORY=3" };
    QTest::newRow("NONE from display") << ""
                                       << "Display"
                                       << "NONE" << 1 << false << none << none;
    // An id outside the table is still echoed to the remote control, printed as its number.
    QTest::newRow("id above the table") << ""
                                        << "Control"
                                        << "60" << 5 << false << none << QStringList { "60=5" };
    // Before startUp() a layout change replays nothing.
    QTest::newRow("layout change before start-up") << ""
                                                   << "Display"
                                                   << "LAYOUT_CHANGED" << 0 << false << none << none;
}

void TestControl::routing()
{
    QFETCH(QString, before);
    QFETCH(QString, origin);
    QFETCH(QString, command);
    QFETCH(int, par);
    QFETCH(bool, inital);
    QFETCH(QStringList, calls);
    QFETCH(QStringList, echo);

    ControlFixture f;
    // Keying needs a server.
    if (idOfName(command) == TX)
        f.send(CommandOrigin::Sdr, CONNECT, 1);
    // The commands in "before" are applied from Display, then the log is cleared and the spy made,
    // so only the case's own calls and echoes are compared.
    for (const auto& c : parseCommands(before))
        f.send(CommandOrigin::Display, c.first, c.second);
    f.log.clear();
    QSignalSpy spy(f.control.get(), &Control::displaySet);

    f.send(originOfName(origin), idOfName(command), par, inital);

    QCOMPARE(f.log, calls);
    QCOMPARE(echoes(spy), echo);
}

void TestControl::gainMapping_data()
{
    QTest::addColumn<int>("gain");
    QTest::addColumn<int>("expected");
    QTest::newRow("0") << 0 << 0;
    QTest::newRow("4") << 4 << 1;
    QTest::newRow("5") << 5 << 2;
    QTest::newRow("10") << 10 << 7;
    QTest::newRow("100") << 100 << 485165195; // e^20
    QTest::newRow("109, largest that fits") << 109 << 1318815734; // e^21
    QTest::newRow("110") << 110 << INT_MAX;
    QTest::newRow("120") << 120 << INT_MAX;
    QTest::newRow("255") << 255 << INT_MAX;
    QTest::newRow("above range clamps to 255") << 1000 << INT_MAX;
}

void TestControl::gainMapping()
{
    QFETCH(int, gain);
    QFETCH(int, expected);
    ControlFixture f;
    // Step away from the default 0 first, so GAIN 0 is not a dropped repeat.
    f.send(CommandOrigin::Display, GAIN, gain == 0 ? 50 : 0, gain != 0);
    f.log.clear();
    // inital is set so the value reaches the back-end even if it equals the stored one.
    f.send(CommandOrigin::Display, GAIN, gain, true);
    QCOMPARE(f.log, QStringList { QStringLiteral("native.setGain(%1)").arg(expected) });
}

void TestControl::twoToneUsesStoredFrequencies()
{
    ControlFixture f;
    f.settings->setValue("Common/testToneFreq1", 700);
    f.settings->setValue("Common/testToneFreq2", 1900);
    // A value that is not a number is read as 0, which gives the second expected call,
    // "setTwoToneTest(true,0,1,0,0)".
    f.settings->setValue("Common/testToneFreqSingle", "not a number");

    // Mode 5 sends the two stored frequencies at level 0.5 each; mode 6 sends the single tone at
    // level 1.
    f.send(CommandOrigin::Display, TWO_TONE_TEST, 5);
    f.send(CommandOrigin::Display, TWO_TONE_TEST, 6);
    QCOMPARE(
        f.log, (QStringList { "native.setTwoToneTest(true,700,0.5,1900,0.5)", "native.setTwoToneTest(true,0,1,0,0)" }));
    // The effective values are written back.
    QCOMPARE(f.settings->value("Common/testToneFreqSingle").toInt(), 0);

    // With no stored tone frequencies, the first test tone writes the defaults 721, 1230 and 1041
    // Hz into the settings.
    ControlFixture fresh;
    fresh.send(CommandOrigin::Display, TWO_TONE_TEST, 1);
    QCOMPARE(fresh.settings->value("Common/testToneFreq1").toInt(), 721);
    QCOMPARE(fresh.settings->value("Common/testToneFreq2").toInt(), 1230);
    QCOMPARE(fresh.settings->value("Common/testToneFreqSingle").toInt(), 1041);
}

void TestControl::backEndSwitchReplaysOnNewBackEnd()
{
    HttpFileServer http;
    QVERIFY(http.start());
    // One directory line with nine "~"-separated fields, so the list gives one server.
    http.writeFile("list.txt", "A~DL1ABC~Berlin~40m~Rig~Dipole~x~192.0.2.7~8010\n");
    ControlFixture f(false, http.url("list.txt"));
    f.send(CommandOrigin::Display, AGC, 4);
    f.send(CommandOrigin::Display, VOLUME, 99);

    // What a replay of the stored state sends to the native back-end.
    f.log.clear();
    QSignalSpy replaySpy(f.control.get(), &Control::displaySet);
    f.send(CommandOrigin::Display, LAYOUT_CHANGED, 0); // nothing before start-up
    QVERIFY(f.log.isEmpty());
    // Resends every id from AGC through QTRADIO_RX from Control with inital set, recording what a
    // full replay sends to the native back-end. The case compares a later switch against this.
    for (int id = AGC; id <= QTRADIO_RX; ++id)
        f.send(CommandOrigin::Control, id, f.stored(id), true);
    QStringList replayOnNative = f.log;
    const QStringList replayEcho = echoes(replaySpy);
    // 35 echoes, one for each id in the replayed range.
    QCOMPARE(replayEcho.size(), 35);

    f.log.clear();
    QSignalSpy spy(f.control.get(), &Control::displaySet);
    // The switch disconnects the native back-end first, then gives the QtRadio back-end the same
    // replay.
    f.send(CommandOrigin::Display, QTRADIO_MODE, 1);

    QVERIFY(f.control->isQtRadioMode());
    QCOMPARE(f.control->activeBackEnd(), &f.qtRadio);
    QCOMPARE(f.log.value(0), QStringLiteral("native.connectServer(false)"));
    QStringList expected = replayOnNative.replaceInStrings(QRegularExpression("^native\\."), "qtradio.");
    QCOMPARE(f.log.mid(1), expected);
    // The native back-end hears only the disconnect.
    QVERIFY(f.log.filter("native.").size() == 1);
    // The echoes match the earlier replay except that QTRADIO_MODE is now 1.
    QCOMPARE(echoes(spy), QStringList(replayEcho).replaceInStrings("QTRADIO_MODE=0", "QTRADIO_MODE=1"));

    // The new back-end's directory is fetched right away.
    QTRY_COMPARE(f.control->servers().size(), 1);

    f.log.clear();
    // Switching to the mode already active sends nothing.
    f.send(CommandOrigin::Display, QTRADIO_MODE, 1);
    QVERIFY(f.log.isEmpty());

    // And back: the QtRadio back-end is left, the native one gets the replay.
    f.send(CommandOrigin::Control, QTRADIO_MODE, 0);
    QCOMPARE(f.log.value(0), QStringLiteral("qtradio.connectServer(false)"));
    QCOMPARE(f.log.filter("qtradio.").size(), 1);
    QCOMPARE(f.log.filter("native.setAGC(4)").size(), 1);
    QCOMPARE(f.control->activeBackEnd(), &f.native);
}

void TestControl::serverSelectionFollowsDownloadedList()
{
    HttpFileServer http;
    QVERIFY(http.start());
    http.writeFile("list.txt",
        "A~DL1ABC~Berlin~40m~Rig~Dipole~x~192.0.2.7~8010\n"
        "B~K1XYZ~Boston~20m~Rig~Yagi~x~2001:db8::5~70000\n"
        "C~SHORT~Row\n");
    ControlFixture f(false, http.url("list.txt"));
    f.send(CommandOrigin::Display, QTRADIO_MODE, 1); // fetches the QtRadio directory
    // All three lines are kept in the list, even the short one; only choosing a slot checks its
    // fields.
    QTRY_COMPARE(f.control->servers().size(), 3);

    struct Case {
        int slot;
        const char* call;
    };
    const Case cases[] = {
        { 0, "qtradio.setServer(192.0.2.1,8000)" }, // local server, QtRadio port
        { 1, "qtradio.setServer(192.0.2.7,8010)" }, // port with its line break
        { 2, "qtradio.setServer(2001:db8::5,4464)" }, // port cut to 16 bits
        { 3, "qtradio.setServer(0.0.0.0,0)" }, // fewer than nine fields
        { 4, "qtradio.setServer(0.0.0.0,0)" }, // beyond the list
    };
    for (const Case& c : cases) {
        f.log.clear();
        f.send(CommandOrigin::Display, CONNECT_SERVER, c.slot);
        QCOMPARE(f.log, QStringList { QString::fromLatin1(c.call) });
    }
}

void TestControl::connectReportRestartsServerListTimer()
{
    ControlFixture f;
    f.control->startUp();
    // After startUp() the server list refresh is a single shot due in 120 s.
    QTimer* timer = f.control->serverListTimer();
    QVERIFY(timer->isActive());
    QVERIFY(timer->isSingleShot());
    QCOMPARE(timer->interval(), 120000);

    // A connect report of either state shortens the wait to 2 s and calls no back-end.
    for (int state : { 1, 0 }) {
        timer->stop();
        f.log.clear();
        f.send(CommandOrigin::Sdr, CONNECT, state);
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 2000);
        QVERIFY(f.log.isEmpty());
    }
    // The refresh itself re-arms the long interval.
    QTRY_COMPARE_WITH_TIMEOUT(timer->interval(), 120000, 5000);
    QVERIFY(timer->isActive());
}

void TestControl::statusLineTellsReconnecting_data()
{
    QTest::addColumn<bool>("userGivesUp");
    QTest::newRow("connected again") << false;
    QTest::newRow("user gives up") << true;
}

// While the active back-end brings a dropped connection back, the server
// information line shows it; once connected again, or given up, the line
// shows the chosen server's information again. The other back-end is not heard.
void TestControl::statusLineTellsReconnecting()
{
    QFETCH(bool, userGivesUp);
    ControlFixture f;
    f.control->startUp();
    f.send(CommandOrigin::Display, CONNECT_SERVER, 0);
    QSignalSpy spy(f.control.get(), &Control::displaySet);

    // A reconnect from the inactive back-end changes neither the echoes nor the status line.
    emit f.qtRadio.reconnecting(4);
    QVERIFY(spy.isEmpty());

    QVERIFY(f.statuses.isEmpty());

    emit f.native.reconnecting(4);
    // The status goes to the window's status line, not through the commands.
    QVERIFY(spy.isEmpty());
    QCOMPARE(f.statuses, QStringList { QStringLiteral("connection lost, reconnecting in 4 s") });

    if (userGivesUp)
        f.send(CommandOrigin::Display, CONNECT, 0);
    else
        f.send(CommandOrigin::Sdr, CONNECT, 1);
    // Exactly one more status arrives in both branches, and it is empty.
    QCOMPARE(f.statuses.size(), 2);
    QCOMPARE(f.status(), QString());
}

void TestControl::startUpChoosesBackEnd_data()
{
    QTest::addColumn<bool>("qtRadioSwitch");
    QTest::addColumn<int>("storedMode");
    QTest::addColumn<QString>("active");
    QTest::newRow("no switch, stored native") << false << 0 << "native";
    QTest::newRow("no switch, stored QtRadio") << false << 1 << "qtradio";
    QTest::newRow("switch over stored native") << true << 0 << "qtradio";
    QTest::newRow("switch, stored QtRadio") << true << 1 << "qtradio";
}

void TestControl::startUpChoosesBackEnd()
{
    QFETCH(bool, qtRadioSwitch);
    QFETCH(int, storedMode);
    QFETCH(QString, active);

    ControlFixture f(qtRadioSwitch);
    // The stored mode is set before startUp(), as if loaded from an earlier run.
    if (storedMode)
        f.control->commandStore()->set(QTRADIO_MODE, storedMode);
    QSignalSpy spy(f.control.get(), &Control::displaySet);
    f.control->startUp();

    QVERIFY(f.control->isInitDone());
    QCOMPARE(f.control->isQtRadioMode(), active == "qtradio");
    QCOMPARE(f.control->activeBackEnd(), active == "qtradio" ? &f.qtRadio : &f.native);
    // The switch is remembered: the store, and so the saved state, holds it.
    QCOMPARE(f.stored(QTRADIO_MODE), active == "qtradio" ? 1 : 0);
    const QString left = active == "qtradio" ? "native." : "qtradio.";
    // Only a stored QtRadio mode without the switch makes the replay switch.
    if (qtRadioSwitch || storedMode == 0) {
        // The replay confirms the back-end chosen at construction: the other is never touched.
        QVERIFY2(f.log.filter(left).isEmpty(), qPrintable(f.log.filter(left).join(' ')));
    } else {
        // The replay switched: the first back-end got it up to QTRADIO_MODE, then was left.
        QCOMPARE(f.log.filter(left).last(), left + "connectServer(false)");
        QCOMPARE(f.log.filter(left + "setQtRadioRX").size(), 0);
    }
    // The active one gets the full replay and then the start.
    const QStringList tail = f.log.mid(f.log.size() - 5);
    QCOMPARE(tail,
        (QStringList {
             "setSampleRate(8000)", "startRX()", "setMode(0)", "setRXFreq(7100000)", "setFilter(-3000,-300)" })
            .replaceInStrings(QRegularExpression("^"), active + "."));
    QCOMPARE(f.log.filter(active + ".startRX()").size(), 1);
    // At least the 35 replay echoes; a replay that switches back-ends may add more.
    QVERIFY(spy.size() >= 35);
}

void TestControl::switchAfterStartUpStartsNewBackEnd()
{
    // Each back-end taken over by a switch streams on its next connection,
    // whichever was active at start-up.
    ControlFixture f;
    f.control->startUp();
    // Three switches in a row, so each back-end is taken over at least once after start-up.
    for (const QString name : { "qtradio", "native", "qtradio" }) {
        f.log.clear();
        f.send(CommandOrigin::Display, QTRADIO_MODE, name == "qtradio" ? 1 : 0);
        QCOMPARE(f.log.filter(".startRX()"), QStringList { name + ".startRX()" });
        // After the replay, so the start carries the replayed settings.
        QCOMPARE(f.log.last(), name + ".startRX()");
    }
}

void TestControl::layoutChangedReplaysOnlyAfterStartUp()
{
    ControlFixture f;
    f.control->startUp();
    f.log.clear();
    QSignalSpy spy(f.control.get(), &Control::displaySet);
    f.send(CommandOrigin::Display, LAYOUT_CHANGED, 0);
    QCOMPARE(spy.size(), 35);
    // The replay echoes ids 1 to 35 in order, each with its stored value.
    for (int i = 0; i < spy.size(); ++i) {
        QCOMPARE(spy.at(i).at(1).toInt(), i + 1);
        QCOMPARE(spy.at(i).at(2).toInt(), f.stored(i + 1));
    }
    QVERIFY(f.log.contains("native.setAGC(2)"));
    QVERIFY(f.log.contains("audio.setVolume(30)"));
}

void TestControl::exitEndsEventLoop()
{
    ControlFixture f;
    f.send(CommandOrigin::Sdr, CONNECT, 1);
    f.send(CommandOrigin::Display, TX, 1);
    f.log.clear();
    // EXIT is sent from inside the event loop, as the running program would receive it.
    QTimer::singleShot(0, f.control.get(), [&f] { f.send(CommandOrigin::Display, EXIT, 0); });
    // A fallback that ends the loop with 99 after 5 s, so a router that never exits fails the
    // compare instead of hanging the test.
    QTimer::singleShot(5000, QCoreApplication::instance(), [] { QCoreApplication::exit(99); });
    // Exit code 0 shows the router itself ended the loop.
    QCOMPARE(QCoreApplication::exec(), 0);
    // Unkeyed and stored as receiving before the program goes.
    QCOMPARE(f.log,
        (QStringList { "native.setTX(false)", "audio.setTX(false)",
            QStringLiteral("audio.setVolume(%1)").arg(f.stored(VOLUME)), "native.setTX(false)",
            "native.setNBLevel(255)" }));
    QCOMPARE(f.stored(TX), 0);
}

void TestControl::keyingRefused_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QString>("origin");
    QTest::addColumn<QString>("reason");
    QTest::newRow("off, panel") << false << true << "Display"
                                << "transmit refused: Transmit/enabled is off";
    QTest::newRow("off, key") << false << true << "DisplayKey"
                              << "transmit refused: Transmit/enabled is off";
    QTest::newRow("off, remote") << false << true << "Control"
                                 << "transmit refused: Transmit/enabled is off";
    QTest::newRow("off and not connected") << false << false << "Control"
                                           << "transmit refused: Transmit/enabled is off";
    QTest::newRow("on, not connected") << true << false << "Display"
                                       << "transmit refused: not connected";
}

// A refused key request stores nothing, calls no back-end, puts the panel's
// button back to receive and tells why on the status line and in the log.
void TestControl::keyingRefused()
{
    QFETCH(bool, enabled);
    QFETCH(bool, connected);
    QFETCH(QString, origin);
    QFETCH(QString, reason);
    ControlFixture f(false, NoDirectory, enabled);
    if (connected)
        f.send(CommandOrigin::Sdr, CONNECT, 1);
    f.log.clear();
    f.statuses.clear();
    QSignalSpy echo(f.control.get(), &Control::displaySet);
    QSignalSpy refused(f.control.get(), &Control::transmitRefused);

    // The warning must start with the reason text, or the test fails on an unexpected message.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^" + QRegularExpression::escape(reason)));
    f.send(originOfName(origin), TX, 1);

    QCOMPARE(f.log, QStringList());
    QCOMPARE(f.stored(TX), 0);
    QCOMPARE(refused.count(), 1);
    QCOMPARE(refused.at(0).at(0).toString(), reason);
    // The echo of TX=0 puts the panel's button back to receive.
    QCOMPARE(echoes(echo), QStringList { "TX=0" });
    QCOMPARE(f.statuses, QStringList { reason });
}

void TestControl::unkeyedOnEveryLoss_data()
{
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("status");
    QTest::newRow("user disconnects") << "disconnect"
                                      << "disconnected: unkeyed";
    QTest::newRow("server closes") << "closed"
                                   << "connection closed: unkeyed";
    QTest::newRow("link drops, reconnecting") << "drop"
                                              << "connection lost, reconnecting in 2 s";
    QTest::newRow("back-end switch") << "switch"
                                     << "back-end switched: unkeyed";
    QTest::newRow("capture fails") << "capture"
                                   << "capture failed: unkeyed";
}

void TestControl::unkeyedOnEveryLoss()
{
    QFETCH(QString, event);
    QFETCH(QString, status);
    ControlFixture f;
    f.send(CommandOrigin::Sdr, CONNECT, 1);
    f.send(CommandOrigin::Display, TX, 1);
    QCOMPARE(f.stored(TX), 1);
    QVERIFY(f.log.contains("native.setTX(true)"));
    f.log.clear();

    // Five ways the key is lost: the user disconnects, the server closes, the link drops, the
    // back-end is switched, or capture fails.
    if (event == "disconnect")
        f.send(CommandOrigin::Display, CONNECT, 0);
    else if (event == "closed")
        f.send(CommandOrigin::Sdr, CONNECT, 0);
    else if (event == "drop")
        emit f.native.reconnecting(2);
    else if (event == "switch")
        f.send(CommandOrigin::Display, QTRADIO_MODE, 1);
    else
        f.control->unkey(QStringLiteral("capture failed: unkeyed"));

    // In every case the first call unkeys the native back-end that was keyed.
    QCOMPARE(f.log.value(0), QStringLiteral("native.setTX(false)"));
    QCOMPARE(f.stored(TX), 0);
    QVERIFY(!f.log.contains("qtradio.setTX(true)"));
    // A dropped link shows the reconnecting text, which replaces the unkeyed message.
    QCOMPARE(f.status(), status);
}

void TestControl::timeOutUnkeys()
{
    ControlFixture f;
    f.settings->setValue(TransmitGuard::TimeoutKey, 1);
    // The guard reads its settings when the router is made.
    f.makeControl();
    QCOMPARE(f.control->transmitGuard()->timeoutSeconds(), 1);
    f.send(CommandOrigin::Sdr, CONNECT, 1);
    QElapsedTimer clock;
    clock.start();
    f.send(CommandOrigin::Control, TX, 1);
    QCOMPARE(f.stored(TX), 1);
    QTRY_COMPARE_WITH_TIMEOUT(f.stored(TX), 0, 5000);
    // The unkeying must not come earlier than the time-out; 10 ms are allowed for timer
    // granularity.
    QVERIFY2(clock.elapsed() >= 990, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(f.log.contains("native.setTX(false)"));
    QCOMPARE(f.status(), QStringLiteral("transmit time-out after 1 s: unkeyed"));
    // A new key press starts a new time-out.
    f.send(CommandOrigin::Control, TX, 1);
    QCOMPARE(f.stored(TX), 1);
}

void TestControl::backEndThatCannotKeyLeavesReceive()
{
    ControlFixture f;
    // The recording back-end then reports isKeyed() false after setTX, which the router has to
    // notice.
    f.native.refuseKey = true;
    f.send(CommandOrigin::Sdr, CONNECT, 1);
    f.send(CommandOrigin::Control, TX, 1);
    QCOMPARE(f.stored(TX), 0);
    QVERIFY(!f.log.contains("audio.setTX(true)"));
    QCOMPARE(f.status(), QStringLiteral("transmit refused: the back-end could not key"));
}

void TestControl::keyingWithMicZeroWarns()
{
    ControlFixture f;
    f.send(CommandOrigin::Sdr, CONNECT, 1);
    f.send(CommandOrigin::Display, MIC, 0);
    f.send(CommandOrigin::Display, TX, 1);
    QCOMPARE(f.status(), QStringLiteral("transmitting with MIC 0: the server gets silence"));
    f.send(CommandOrigin::Display, TX, 0);
    QCOMPARE(f.status(), QString());
}

// The server's answers refuse before anything is stored or sent: rig
// control reads TX 0 and answers its refusal, the status line says why.
void TestControl::serverRefusesKeying()
{
    ControlFixture f;
    f.send(CommandOrigin::Sdr, CONNECT, 1);
    // Set before the key press, so the router reads the refusal through transmitRefusal() and acts
    // before storing or sending anything.
    f.native.refusal = QStringLiteral("transmit refused: server allows no transmitting");
    f.log.clear();
    QSignalSpy refused(f.control.get(), &Control::transmitRefused);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^transmit refused: server allows no transmitting"));
    f.send(CommandOrigin::Control, TX, 1);
    QCOMPARE(f.stored(TX), 0);
    QCOMPARE(f.log, QStringList());
    QCOMPARE(refused.count(), 1);
    QCOMPARE(f.status(), f.native.refusal);
}

// An answer that came after the key press: unkeyed, with its reason.
void TestControl::serverRefusesLate()
{
    ControlFixture f;
    f.send(CommandOrigin::Sdr, CONNECT, 1);
    f.send(CommandOrigin::Display, TX, 1);
    QCOMPARE(f.stored(TX), 1);
    const QString reason = QStringLiteral("transmit refused: server does not let this user transmit here");
    // The warning is expected once, from the active back-end's refusal only.
    QTest::ignoreMessage(QtWarningMsg, qPrintable(reason));
    // The inactive back-end's word counts for nothing.
    emit f.qtRadio.transmitRefused(reason);
    QCOMPARE(f.stored(TX), 1);
    emit f.native.transmitRefused(reason);
    QCOMPARE(f.stored(TX), 0);
    QVERIFY(f.log.contains("native.setTX(false)"));
    QCOMPARE(f.status(), reason);
}

// Only an unkeying passes unchecked, whoever sends it.
void TestControl::keyRequestFromBackEndIsChecked()
{
    ControlFixture f(false, NoDirectory, false);
    f.send(CommandOrigin::Sdr, CONNECT, 1);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^transmit refused: Transmit/enabled is off"));
    // A key request from the back-end itself is still checked against Transmit/enabled.
    f.send(CommandOrigin::Sdr, TX, 1);
    QCOMPARE(f.stored(TX), 0);
}

void TestControl::receiveMutedWhileKeyed_data()
{
    QTest::addColumn<QVariant>("setting");
    QTest::addColumn<bool>("mutes");
    QTest::newRow("default") << QVariant() << true;
    QTest::newRow("muteReceive false") << QVariant(false) << false;
}

void TestControl::receiveMutedWhileKeyed()
{
    QFETCH(QVariant, setting);
    QFETCH(bool, mutes);
    ControlFixture f;
    if (setting.isValid()) {
        f.settings->setValue(TransmitGuard::MuteReceiveKey, setting);
        // Rebuilt so the guard reads the mute setting just stored.
        f.control = std::make_unique<Control>(
            f.settings.get(), &f.store, &f.qtRadio, &f.native, &f.audio, &f.audio, false, LocalAddress);
    }
    Recorder recorder(8000);
    f.control->setRecorder(&recorder);
    f.send(CommandOrigin::Sdr, CONNECT, 1);
    f.send(CommandOrigin::Display, VOLUME, 40);
    f.log.clear();
    f.send(CommandOrigin::Display, TX, 1);
    QCOMPARE(f.log.contains("audio.setVolume(0)"), mutes);
    // A recording holds what the speaker plays: silence while muted.
    QCOMPARE(recorder.isSilenced(), mutes);
    f.log.clear();
    // Turned up while transmitting: heard after the unkeying.
    f.send(CommandOrigin::Display, VOLUME, 60);
    QCOMPARE(f.log.filter("setVolume"), mutes ? QStringList() : QStringList { "audio.setVolume(60)" });
    f.log.clear();
    f.control->unkey(QStringLiteral("unkeyed"));
    QCOMPARE(f.log.filter("setVolume"), mutes ? QStringList { "audio.setVolume(60)" } : QStringList());
    QVERIFY(!recorder.isSilenced());
}

void TestControl::newConnectionClearsStatus()
{
    ControlFixture f;
    f.send(CommandOrigin::Sdr, CONNECT, 1);
    f.send(CommandOrigin::Display, TX, 1);
    f.send(CommandOrigin::Sdr, CONNECT, 0);
    QCOMPARE(f.status(), QStringLiteral("connection closed: unkeyed"));
    f.send(CommandOrigin::Display, CONNECT, 1);
    f.send(CommandOrigin::Sdr, CONNECT, 1);
    QCOMPARE(f.status(), QString());
}

void TestControl::anyValueIsSafe_data()
{
    QTest::addColumn<int>("origin");
    QTest::addColumn<int>("par");
    // Seven origins, including -1 and 99 outside the known range, times four extreme values: 28
    // rows.
    for (int origin : { -1, 0, 1, 2, 3, 4, 99 })
        for (int par : { INT_MIN, -1, 1, INT_MAX })
            QTest::addRow("origin %d par %d", origin, par) << origin << par;
}

void TestControl::anyValueIsSafe()
{
    QFETCH(int, origin);
    QFETCH(int, par);
    ControlFixture f;
    // A two-field entry and an empty entry, so CONNECT_SERVER meets server rows too short to use.
    f.control->setServerList({ { "A", "B" }, {} });
    // Ids from five below zero to five past LAST also cover ids outside the table.
    for (int id = -5; id <= LAST + 5; ++id) {
        if (id == EXIT)
            continue; // would end the test's event loop
        f.send(origin, id, par);
        // Sent a second time with inital set, so a value equal to the stored one is acted on
        // rather than dropped.
        f.send(origin, id, par, true);
    }
    // Every stored value stayed in its range.
    CommandStateStore* store = f.control->commandStore();
    // Every stored value must stay between the store's minimum and maximum for its id.
    for (int id = 0; id < StateCommandCount; ++id) {
        QVERIFY(store->get(id) >= store->minimum(id));
        QVERIFY(store->get(id) <= store->maximum(id));
    }
}

namespace {
// File-scope storage, because a lambda that captures cannot convert to the function pointer
// QtMessageHandler needs.
QStringList loggedLines;
} // namespace

// At the level that shows every routed command, a value that keeps coming
// unchanged (a QtRadio server's spectrum rate) is logged at most once a
// second; a changed value at once, and the signal strength once it moved by
// more than an S-unit (a wandering noise floor counts as unchanged).
void TestControl::repeatedValueLoggedOncePerSecond()
{
    ControlFixture f;
    loggedLines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& line) { loggedLines << line; });
    // Level 2 logs every routed command; it is set back to 0 before the handler is restored.
    debugLevel = 2;
    for (int i = 0; i < 25; ++i)
        f.send(CommandOrigin::Sdr, RSSI, -73);
    f.send(CommandOrigin::Sdr, RSSI, -70);
    f.send(CommandOrigin::Sdr, RSSI, -60);
    for (int i = 0; i < 10; ++i)
        f.send(CommandOrigin::Sdr, FFT_SAMPLE_RATE, 96000);
    f.send(CommandOrigin::Display, RSSI, -73);
    debugLevel = 0;
    qInstallMessageHandler(previous);

    // Twenty-five repeats of -73 are logged once. -70 differs by 3 dB and counts as unchanged, so
    // it is not logged; -60 differs by 13 dB and is logged.
    QCOMPARE(loggedLines.filter(QRegularExpression(" Sdr -> Control: RSSI, Par: -73$")).size(), 1);
    QCOMPARE(loggedLines.filter(QRegularExpression(" Sdr -> Control: RSSI, Par: -70$")).size(), 0);
    QCOMPARE(loggedLines.filter(QRegularExpression(" Sdr -> Control: RSSI, Par: -60$")).size(), 1);
    QCOMPARE(loggedLines.filter(QRegularExpression(" Sdr -> Control: FFT_SAMPLE_RATE, Par: 96000$")).size(), 1);
    // Repeats are tracked per origin, so the same RSSI from Display is logged although the Sdr one
    // was.
    QCOMPARE(loggedLines.filter(QRegularExpression(" Display -> Control: RSSI, Par: -73$")).size(), 1);
}

namespace {

QStringList recordings(const QString& folder)
{
    // Sorted by name, so a case compares the recordings in a fixed order.
    return QDir(folder).entryList({ "*.wav" }, QDir::Files, QDir::Name);
}

} // namespace

void TestControl::recordingSplitsOnTune_data()
{
    QTest::addColumn<QVariant>("splitOnTune");
    QTest::addColumn<int>("retune");
    QTest::addColumn<QStringList>("names");
    // USB with the filter 300 to 3000 Hz: a passband 2700 Hz wide.
    const QString first = "_7100000_USB.wav";
    QTest::newRow("within the passband") << QVariant() << 2700 << QStringList { first };
    // 7100000 minus 2701 is 7097299, one hertz beyond the 2700 Hz passband, so a second file
    // starts; the 2700 row stays within it.
    QTest::newRow("beyond the passband") << QVariant() << -2701 << QStringList { first, "_7097299_USB.wav" };
    // With splitting off, even a 50 kHz retune keeps a single file; the default rows show
    // splitting is on.
    QTest::newRow("beyond, split off") << QVariant(false) << 50000 << QStringList { first };
    QTest::newRow("beyond, split on") << QVariant(true) << 50000 << QStringList { first, "_7150000_USB.wav" };
}

void TestControl::recordingSplitsOnTune()
{
    QFETCH(QVariant, splitOnTune);
    QFETCH(int, retune);
    QFETCH(QStringList, names);
    ControlFixture f;
    const QString folder = f.dir.filePath("recordings/new");
    f.settings->setValue("Record/folder", folder);
    if (splitOnTune.isValid())
        f.settings->setValue("Record/splitOnTune", splitOnTune);
    Recorder recorder(8000);
    f.control->setRecorder(&recorder);
    f.send(CommandOrigin::Display, MODE, 1);
    QCOMPARE(f.control->recordingFolder(), folder);

    f.send(CommandOrigin::Control, RECORD, 1);
    // Audio written to each part, so each file has content.
    recorder.audioRX(QByteArray(320, '\1'));
    // A second start from the remote control keeps the file being written.
    f.send(CommandOrigin::Control, RECORD, 1);
    f.send(CommandOrigin::Display, RX_FREQ, 7100000 + retune);
    recorder.audioRX(QByteArray(320, '\2'));
    f.send(CommandOrigin::Display, RECORD, 0);
    QVERIFY(!recorder.isRecording());
    // Waits up to the default QTRY time-out for the expected number of files.
    QTRY_COMPARE(recordings(folder).size(), names.size());
    const QStringList found = recordings(folder);
    for (int i = 0; i < names.size(); ++i)
        QVERIFY2(found.filter(names.at(i)).size() == 1, qPrintable(found.join(", ")));
}

// A folder that cannot be written: one warning, the status line, and the
// window's Rec button back to off.
void TestControl::recordingThatCannotStartIsReported()
{
    ControlFixture f;
    // A plain file used as the parent folder makes the recording folder impossible to create.
    QFile blocker(f.dir.filePath("file"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    f.settings->setValue("Record/folder", blocker.fileName() + "/sub");
    Recorder recorder(8000);
    f.control->setRecorder(&recorder);
    QSignalSpy spy(f.control.get(), &Control::displaySet);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^recording stopped: cannot create .*/file/sub/orvo_"));
    f.send(CommandOrigin::Display, RECORD, 1);
    QTRY_VERIFY(echoes(spy).contains("RECORD=0"));
    QVERIFY(!recorder.isRecording());
    // The router echoes RECORD only once, to turn the button off.
    QCOMPARE(echoes(spy).filter("RECORD").size(), 1);
}

void TestControl::serverIdentityFollowsTheChoice()
{
    ControlFixture f;
    QSignalSpy spy(f.control.get(), &Control::serverChanged);
    QCOMPARE(f.control->serverIdentity(), QString("native 192.0.2.1:8008"));
    // A ten-field entry; slot 0 is the local server, so this entry is slot 1.
    f.control->setServerList({ { "Online", "X", "Here", "40m", "rig", "ant", "0", "10.0.0.7", "8123", "info" } });
    f.send(CommandOrigin::Display, CONNECT_SERVER, 1);
    QCOMPARE(f.control->serverIdentity(), QString("native 10.0.0.7:8123"));
    // The same server again changes nothing.
    f.send(CommandOrigin::Display, CONNECT_SERVER, 1);
    f.send(CommandOrigin::Display, QTRADIO_MODE, 1);
    QCOMPARE(f.control->serverIdentity(), QString("qtradio 192.0.2.1:8000"));
    // Two changes: choosing slot 1 and switching back-ends; choosing the same server again emitted
    // nothing.
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(1).at(0).toString(), QString("qtradio 192.0.2.1:8000"));
}

void TestControl::recordingFolder_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("folder");
    // Doubled and trailing slashes are removed.
    QTest::newRow("as written") << "/srv/radio//logs/"
                                << "/srv/radio/logs";
    // A leading "~/" expands to the home folder.
    QTest::newRow("home") << "~/Recordings" << QDir::homePath() + "/Recordings";
    QTest::newRow("blanks around") << "  /srv/radio "
                                   << "/srv/radio";
    // Only a leading tilde expands; one inside the path is kept as written.
    QTest::newRow("a tilde inside stays") << "/srv/~/radio"
                                          << "/srv/~/radio";
}

void TestControl::recordingFolder()
{
    QFETCH(QString, setting);
    QFETCH(QString, folder);
    ControlFixture f;
    f.settings->setValue("Record/folder", setting);
    QCOMPARE(f.control->recordingFolder(), folder);
}

QTEST_GUILESS_MAIN(TestControl)
#include "tst_control.moc"
