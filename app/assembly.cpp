#include "app/assembly.h"

#include <QApplication>
#include <QDebug>
#include <QSettings>
#include <QStandardPaths>
#include <cstdio>

#include "app/audioclockmemory.h"
#include "app/settingsfile.h"
#include "app/statesaver.h"
#include "audio/audio.h"
#include "audio/audiocapture.h"
#include "audio/recorder.h"
#include "control/control.h"
#include "control/remotecontrol.h"
#include "control/rigctlserver.h"
#include "core/bandplan.h"
#include "core/commands.h"
#include "core/commandstatestore.h"
#include "core/debug.h"
#include "core/passband.h"
#include "core/settingsutil.h"
#include "core/version.h"
#include "decode/decodeplan.h"
#include "decode/decodeservice.h"
#include "display/display_touch.h"
#include "remote/serverdirectory.h"
#include "sdr/sdr.h"
#include "sdr/sdrorvo.h"
#include "sdr/sdrqtradio.h"

namespace {
// Present in the file while the program runs: found at a start, the last run
// ended without quitting (a crash, a kill, a power cut).
const QString RunningKey = QStringLiteral("Session/running");
} // namespace

Assembly::Assembly(const CommandLineOptions& options)
{
    qDebug() << "ORVO Version " << OrvoVersion;
    openSettings();
    const bool endedUnclean = settingsFile->store()->value(RunningKey).toBool();
    settingsFile->store()->setValue(RunningKey, true);
    const QString serverAddress
        = QString::fromLocal8Bit(options.serverAddress ? options.serverAddress : DefaultServerAddress);
    std::printf("orvo SVN: %s\n", OrvoBuildRevision);
    std::fflush(stdout);

    createStore(options);
    if (options.touchscreenMode)
        QApplication::setOverrideCursor(Qt::BlankCursor);

    display = std::make_unique<Display_touch>(settingsFile->store(), options.layout, options.touchscreenMode);
    createBackEnds(serverAddress);
    // -a wins over the stored choice of output device.
    const QByteArray outputDevice = options.audioDevice
        ? QByteArray(options.audioDevice)
        : stringSetting(settingsFile->store(), QStringLiteral("Audio/outputDevice"), QString()).toLocal8Bit();
    audio = std::make_unique<Audio>(
        outputDevice.constData(), options.mixerDevice, options.mixerVolume, options.mixerMic, store->get(SAMPLE_RATE));
    audioClocks = std::make_unique<AudioClockMemory>(settingsFile->store(), QString::fromLocal8Bit(outputDevice));
    capture = std::make_unique<AudioCapture>();
    capture->setInputDevice(stringSetting(settingsFile->store(), QStringLiteral("Audio/inputDevice"), QString()));
    recorder = std::make_unique<Recorder>(store->get(SAMPLE_RATE));
    control = std::make_unique<Control>(settingsFile->store(), store.get(), qtRadioSdr.get(), nativeSdr.get(),
        audio.get(), capture.get(), options.qtRadioMode, serverAddress);
    control->setRecorder(recorder.get());
    connectParts();
    startRemoteServices();
    startDecoding();

    audio->start(QThread::TimeCriticalPriority);
    control->startUp();
    startSaving();
    // The state restored is the one saved up to two seconds before that end,
    // which may be what ended it.
    if (endedUnclean && !options.startWithDefaults) {
        const QString warning = QStringLiteral(
            "the last run did not quit cleanly: its last saved state is restored; orvo -d starts with the defaults");
        qWarning().noquote() << warning;
        control->showStatus(warning);
    }
}

Assembly::~Assembly()
{
    // Every ending passes here (EXIT, the window closed, a quit signal):
    // the server is unkeyed before anything else goes.
    control->unkey(QStringLiteral("quit: unkeyed"));
    // The members go in the reverse order of their declaration; see the header.
    saver.reset();
    settingsFile->store()->remove(RunningKey);
    store->writeSettings();
    endThreads();
}

void Assembly::openSettings()
{
    settingsFile = std::make_unique<SettingsFile>(QStringLiteral("sdr"), QStringLiteral("orvo"));
    connect(settingsFile.get(), &SettingsFile::notSaved, this, &Assembly::stateNotSaved);
    readBandPlan(settingsFile->store());
}

void Assembly::createStore(const CommandLineOptions& options)
{
    store = std::make_unique<CommandStateStore>(settingsFile->store(), StateCommandCount);
    if (!options.startWithDefaults)
        store->readSettings();
    // -n takes back a -q of an earlier start: the stored choice is native
    // again (-q itself is stored by the router, which starts on it).
    if (options.nativeMode)
        store->set(QTRADIO_MODE, 0);
    // Every start begins with the program's audio rate, and transmits where
    // it receives.
    store->set(SAMPLE_RATE, AudioSampleRate);
    store->set(TX_FREQ, store->get(RX_FREQ));
}

void Assembly::createBackEnds(const QString& serverAddress)
{
    auto qtRadio = std::make_unique<SdrQtRadio>(serverAddress, Control::QtRadioBasePort);
    // Servers that check rights want these after "mox on"; empty: none.
    QSettings* settings = settingsFile->store();
    qtRadio->setTXCredentials(stringSetting(settings, QStringLiteral("QtRadio/txUser"), QString()),
        stringSetting(settings, QStringLiteral("QtRadio/txPassword"), QString()));
    qtRadioSdr = std::move(qtRadio);
    nativeSdr = std::make_unique<SdrORVO>(serverAddress, Control::NativePort);
    // Off unless asked for: a server that drops its clients on purpose must
    // not be called back every 30 s for ever.
    const bool autoReconnect = boolSetting(settingsFile->store(), QStringLiteral("Network/autoReconnect"), false);
    for (Sdr* sdr : { qtRadioSdr.get(), nativeSdr.get() }) {
        sdr->setAutoReconnect(autoReconnect);
        sdr->setSampleRate(store->get(SAMPLE_RATE));
        sdr->setFFT(store->get(FFT_TIME), store->get(FFT_SIZE));
        sdr->start(QThread::InheritPriority);
    }
}

void Assembly::connectParts()
{
    Control* router = control.get();
    // By signature: each display class declares command() and its slots anew.
    connect(display.get(), SIGNAL(command(int, int, int)), router, SLOT(controlCommand(int, int, int)));
    connect(router, SIGNAL(displaySet(int, int, int)), display.get(), SLOT(displaySet(int, int, int)));
    for (Sdr* sdr : { qtRadioSdr.get(), nativeSdr.get() }) {
        // Direct: the samples go to the audio path in the thread that
        // received them, never through another thread's event loop.
        connect(sdr, &Sdr::audioRX, audio.get(), &Audio::audioRX, Qt::DirectConnection);
        connect(sdr, &Sdr::controlCommand, this, [this, sdr](int origin, int cmd, int par) {
            if (origin == CommandOrigin::Sdr && cmd == CONNECT)
                connectionChanged(sdr, par > 0);
        });
        // Direct: the recorder copies each block into a queue of its own
        // wherever the block is emitted; its thread writes the file.
        connect(sdr, &Sdr::audioRX, recorder.get(), &Recorder::audioRX, Qt::DirectConnection);
        // Queued: a spectrum frame is drawn after the back-end's handler returns.
        // Queued as the frame it describes, so it arrives just before it.
        connect(sdr, &Sdr::fftMeasured, display.get(), &Display_touch::fftMeasured, Qt::QueuedConnection);
        connect(sdr, &Sdr::fftData, display.get(), &Display_touch::fftData, Qt::QueuedConnection);
        connect(sdr, &Sdr::controlCommand, router, qOverload<int, int, int>(&Control::controlCommand));
    }
    connect(router, &Control::serverListChanged, this, &Assembly::showServers);
    connect(router, &Control::statusChanged, display.get(), &Display_touch::showStatus);
    // The colour range is kept per server.
    connect(router, &Control::serverChanged, display.get(), &Display_touch::setServerIdentity);
    // Captured audio goes from the capture's thread straight to the
    // back-ends, which copy it and send it from their own threads; the router
    // keys them (setTX) and the samples follow that decision: only the keyed
    // back-end takes them.
    for (Sdr* sdr : { qtRadioSdr.get(), nativeSdr.get() })
        connect(capture.get(), &AudioCapture::captured, sdr, &Sdr::transmitAudio, Qt::DirectConnection);
    connect(capture.get(), &AudioCapture::failed, router,
        [router](const QString& reason) { router->unkey(QStringLiteral("capture failed (%1): unkeyed").arg(reason)); });
}

void Assembly::startRemoteServices()
{
    Control* router = control.get();
    QSettings* settings = settingsFile->store();
    CommandStateStore* state = store.get();

    remote = std::make_unique<RemoteControl>(settings, [state] { return state->get(RX_FREQ); });
    remote->start();
    connect(remote.get(), &RemoteControl::command, router, qOverload<int, int, int>(&Control::controlCommand));

    // Hamlib programs reach the radio through the same routing as the UDP
    // remote control; the echo feeds it the signal strength.
    rigctl = std::make_unique<RigctlServer>(settings, [state](int id) { return state->get(id); });
    connect(rigctl.get(), &RigctlServer::command, router, qOverload<int, int, int>(&Control::controlCommand));
    connect(router, &Control::displaySet, rigctl.get(), &RigctlServer::observe);
    rigctl->start();
}

void Assembly::startDecoding()
{
    QSettings* settings = settingsFile->store();
    decoder = std::make_unique<DecodeService>();
    decoder->setLogPath(
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/orvo/decodes.txt"));
    // "host:port" of a logger reading decode datagrams; none by default.
    const QString udp = stringSetting(settings, QStringLiteral("Decode/udpAddress"), QString());
    bool portOk = false;
    const int port = udp.section(':', -1).toInt(&portOk);
    if (!udp.isEmpty() && portOk && port > 0 && port < 65536)
        decoder->setUdpTarget(udp.section(':', 0, -2), quint16(port));
    for (Sdr* sdr : { qtRadioSdr.get(), nativeSdr.get() })
        connect(sdr, &Sdr::audioRX, decoder.get(), &DecodeService::audioRX, Qt::DirectConnection);
    Control* router = control.get();
    connect(router, &Control::displaySet, this, [this](int, int id, int) {
        if (id == RX_FREQ || id == MODE || id == FILTER_RX_LO || id == FILTER_RX_HI || id == TX)
            updateDecoding();
    });
    connect(decoder.get(), &DecodeService::status, router, &Control::showStatus);
    connect(decoder.get(), &DecodeService::warning, this,
        [](const QString& text) { qWarning().noquote() << "decode:" << text; });
    connect(decoder.get(), &DecodeService::decoded, display.get(), &Display_touch::showDecode);
    connect(decoder.get(), &DecodeService::decoded, this, [](const Decode& d) {
        debugPrint(1, "Decode: %s %d %.1f %d %s", qPrintable(d.utc.toString()), d.snr, d.dt, d.offsetHz,
            qPrintable(d.message));
    });
    updateDecoding();
}

void Assembly::updateDecoding()
{
    const int mode = store->get(MODE);
    const std::optional<Passband> band = passbandOf(mode, store->get(FILTER_RX_LO), store->get(FILTER_RX_HI));
    decoder->setTuning(store->get(RX_FREQ), mode);
    decoder->setTransmitting(store->get(TX) != 0);
    QSettings* settings = settingsFile->store();
    for (const auto& [decodeMode, key] : { std::pair { DecodeMode::Ft8, "Decode/ft8" },
             std::pair { DecodeMode::Ft4, "Decode/ft4" }, std::pair { DecodeMode::Wspr, "Decode/wspr" } }) {
        // "false" (or "off"): never; "on": wherever the receiver is; else
        // where the band plan has the mode.
        const QString choice = stringSetting(settings, QString::fromLatin1(key), QStringLiteral("true")).toLower();
        const bool heard = band && DecodePlan::hears(decodeMode, store->get(RX_FREQ), mode, band->low, band->high);
        decoder->setEnabled(decodeMode, choice == "on" || (choice != "false" && choice != "off" && heard));
    }
}

void Assembly::startSaving()
{
    saver = std::make_unique<StateSaver>(settingsFile->store()->fileName(), [this] {
        store->writeSettings();
        display->writeSettings();
    });
    // Whatever the window reports (values, memory and band stores) and every
    // state value that reaches it from elsewhere (remote control, rig
    // control, the servers' reports). Events such as the signal strength are
    // not kept and do not wake the saver.
    StateSaver* s = saver.get();
    connect(display.get(), &Display_touch::command, s, &StateSaver::changed);
    connect(control.get(), &Control::displaySet, s, [s](int, int id, int) {
        if (id > NONE && id < StateCommandCount)
            s->changed();
    });
    // The start-up values and the keys read with their defaults.
    saver->changed();
}

void Assembly::showServers()
{
    const QList<QStringList>& rows = control->servers();
    display->setServers(
        ServerDirectory::menuNames(rows), ServerDirectory::infoLines(rows, control->localServerAddress()));
}

void Assembly::connectionChanged(Sdr* sdr, bool connected)
{
    if (sdr != control->activeBackEnd())
        return;
    if (connected)
        audio->startStream(audioClocks->recall(sdr->serverName()).value_or(1.0));
    else
        rememberAudioClock(sdr);
}

void Assembly::rememberAudioClock(Sdr* sdr)
{
    if (const std::optional<double> ratio = audio->measuredRatio())
        audioClocks->remember(sdr->serverName(), *ratio);
}

void Assembly::endThreads()
{
    rememberAudioClock(control->activeBackEnd());
    audio->terminate();
    audio->wait();
    Sdr* active = control->activeBackEnd();
    Sdr* inactive = active == qtRadioSdr.get() ? nativeSdr.get() : qtRadioSdr.get();
    // Each says goodbye to its server on its own thread (bounded), both at
    // once; once their threads have ended nothing they report reaches the
    // parts that go next.
    for (Sdr* sdr : { active, inactive })
        sdr->terminate();
    for (Sdr* sdr : { active, inactive }) {
        sdr->wait();
        sdr->disconnect();
    }
}
