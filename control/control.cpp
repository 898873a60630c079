#include "control/control.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "audio/audioengine.h"
#include "audio/captureengine.h"
#include "audio/recorder.h"
#include "control/directoryclient.h"
#include "control/transmitguard.h"
#include "core/commands.h"
#include "core/commandstatestore.h"
#include "core/debug.h"
#include "core/passband.h"
#include "core/settingsutil.h"
#include "remote/serverdirectory.h"
#include "sdr/sdr.h"

namespace {

const char* nameOf(const char* name)
{
    return name ? name : "?";
}

// Level of each of the two tones: half of 10^(dB/20) for -40 to 0 dB, so
// the pair together reaches the labelled level.
constexpr double TwoToneLevels[] = { 0.0, 0.005, 0.015811388300841896, 0.05, 0.15811388300841897, 0.5 };
constexpr int TwoToneLevelCount = int(sizeof TwoToneLevels / sizeof TwoToneLevels[0]);

} // namespace

Control::Control(QSettings* settings, CommandStateStore* store, Sdr* qtRadioSdr, Sdr* nativeSdr, AudioEngine* audio,
    CaptureEngine* capture, bool qtRadio, const QString& serverAddress, QObject* parent)
    : QObject(parent)
    , settings(settings)
    , store(store)
    , qtRadioSdr(qtRadioSdr)
    , nativeSdr(nativeSdr)
    , audio(audio)
    , capture(capture)
    , qtRadioMode(qtRadio)
    , activeSdr(qtRadio ? qtRadioSdr : nativeSdr)
    , serverAddress(serverAddress)
    , timer(new QTimer(this))
    , directory(new DirectoryClient(this))
    , guard(new TransmitGuard(settings, this))
{
    Q_ASSERT(settings && store && qtRadioSdr && nativeSdr);
    logClock.start();
    // The QtRadio switch is a choice for this start and the ones after it:
    // stored, the start-up replay keeps the QtRadio back-end and saving
    // remembers it. Without the switch the stored value decides.
    if (qtRadioMode)
        store->set(QTRADIO_MODE, 1);

    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, &Control::timeout);
    connect(directory, &DirectoryClient::serverListReceived, this, &Control::setServerList);
    for (Sdr* sdr : { qtRadioSdr, nativeSdr }) {
        connect(sdr, &Sdr::reconnecting, this, [this, sdr](int seconds) { showReconnecting(sdr, seconds); });
        connect(sdr, &Sdr::transmitRefused, this, [this, sdr](const QString& reason) { refusedLate(sdr, reason); });
        connect(sdr, &Sdr::transmitNote, this, [this, sdr](const QString& text) {
            if (sdr != activeSdr)
                return;
            qWarning("%s", qPrintable(text));
            showStatus(text);
        });
    }
    connect(guard, &TransmitGuard::timedOut, this,
        [this] { unkey(QStringLiteral("transmit time-out after %1 s: unkeyed").arg(guard->timeoutSeconds())); });
    // Every start begins receiving, whatever was saved.
    store->set(TX, 0);
    endpoints[0] = QStringLiteral("%1:%2").arg(serverAddress).arg(NativePort);
    endpoints[1] = QStringLiteral("%1:%2").arg(serverAddress).arg(QtRadioBasePort);
}

void Control::startUp()
{
    emit serverChanged(serverIdentity());
    replayStoredState();
    // The one back-end this start uses, after the stored choice was replayed
    // (both exist; the other stays idle).
    debugPrint(0, "back-end %s", qPrintable(serverIdentity()));
    initDone = true;
    readServer();
    activeSdr->setSampleRate(store->get(SAMPLE_RATE));
    activeSdr->startRX();
    applyModeAndFilter();
    timer->start(ServerListRefreshMs);
}

void Control::replayStoredState()
{
    for (int id = AGC; id < StateCommandCount; ++id)
        controlCommand(CommandOrigin::Control, id, store->get(id), true);
}

void Control::setServerList(const QList<QStringList>& rows)
{
    serverList = rows;
    emit serverListChanged();
}

void Control::controlCommand(int origin, int cmd, int par)
{
    controlCommand(origin, cmd, par, false);
}

void Control::controlCommand(int origin, int cmd, int par, bool inital)
{
    if (debugLevel >= 2 && routeLines.admit(origin, cmd, par, logClock.elapsed()))
        debugPrint(2, "%s -> Control: %s, Par: %i", nameOf(originName(origin)), nameOf(commandName(cmd)), par);

    if (cmd == TX && !mayKey(origin, cmd, par))
        return;
    if (!inital && cmd < StateCommandCount && par == store->get(cmd))
        return;
    if (cmd < StateCommandCount)
        store->set(cmd, par);
    // The display already shows what it sent; everyone else's value reaches
    // it as received, before clamping.
    if (origin != CommandOrigin::Display)
        emit displaySet(CommandOrigin::Control, cmd, par);
    if (cmd >= LAST) {
        debugPrint(1, "Control: unhandled command: %s, par %i", nameOf(commandName(cmd)), par);
        return;
    }
    route(origin, cmd, par);
}

void Control::route(int origin, int cmd, int par)
{
    const bool fromSdr = origin == CommandOrigin::Sdr;
    switch (cmd) {
    case NONE:
    case INIT_END:
    case STORE_MEMORY:
    case RECALL_MEMORY:
        debugPrint(1, "Control: unhandled command: %s, par %i", nameOf(commandName(cmd)), par);
        break;
    case AGC:
        activeSdr->setAGC(store->get(AGC));
        break;
    case ANT:
        activeSdr->setAntenna(store->get(ANT));
        break;
    case FFT_SAMPLE_RATE:
        activeSdr->setFFTSampleRate(store->get(FFT_SAMPLE_RATE));
        break;
    case FFT_SIZE:
    case FFT_TIME:
        activeSdr->setFFT(store->get(FFT_TIME), store->get(FFT_SIZE));
        break;
    case FILTER_RX_HI:
    case FILTER_RX_LO:
    case MODE:
        applyModeAndFilter();
        break;
    case GAIN:
        activeSdr->setGain(gainToSdr(store->get(GAIN)));
        break;
    case PRESEL:
        activeSdr->setPresel(store->get(PRESEL));
        break;
    case PREAMP:
        // The back-end reported its own gain; sending it back would loop.
        if (!fromSdr)
            activeSdr->setPreamp(store->get(PREAMP));
        break;
    case RX_FREQ:
        activeSdr->setRXFreq(uint32_t(store->get(RX_FREQ)));
        splitRecordingOnTune();
        break;
    case SAMPLE_RATE:
        activeSdr->setSampleRate(store->get(SAMPLE_RATE));
        break;
    case TX:
        if (!fromSdr) {
            activeSdr->setTX(store->get(TX) != 0);
            // The back-end could not key (QtRadio without usable user and
            // password): receiving, and the sender is told so.
            if (store->get(TX) != 0 && !activeSdr->isKeyed()) {
                unkey(QStringLiteral("transmit refused: the back-end could not key"));
                break;
            }
        }
        if (capture)
            capture->setTX(store->get(TX) != 0);
        transmitChanged();
        break;
    case TX_FREQ:
        activeSdr->setTXFreq(store->get(TX_FREQ));
        break;
    case TX_POWER:
        activeSdr->setTXPower(store->get(TX_POWER));
        break;
    case VOLUME:
        // While muted for transmitting the new level waits for the unkeying.
        if (audio && !receiveMuted)
            audio->setVolume(store->get(VOLUME));
        break;
    case MIC:
        if (capture)
            capture->setMic(store->get(MIC));
        break;
    case TWO_TONE_TEST:
        twoToneTest();
        break;
    case TX_DELAY:
        activeSdr->setTXDelay(store->get(TX_DELAY));
        break;
    case NB_LEVEL:
        activeSdr->setNBLevel(store->get(NB_LEVEL));
        break;
    case NOTCH:
        activeSdr->setNotch(store->get(NOTCH));
        break;
    case SQUELCH:
        activeSdr->setSquelch(store->get(SQUELCH));
        break;
    case AUDIO_COMP:
        activeSdr->setAudioComp(store->get(AUDIO_COMP));
        break;
    case QTRADIO_MODE:
        switchBackEnd();
        break;
    case QTRADIO_RX:
        // The stored, clamped receiver: the back-end connects to base port
        // plus this number, which must stay one the display can show.
        activeSdr->setQtRadioRX(store->get(QTRADIO_RX));
        break;
    case EXIT:
        exitApplication();
        break;
    case FREQ_STEP_DOWN:
    case FREQ_STEP_UP:
        // The window owns the step grid: it turns a step into the frequency
        // it then shows and reports as RX_FREQ, which alone tunes the radio.
        // Tuning here as well sent the server a second, different frequency.
        break;
    case LAYOUT_CHANGED:
        if (initDone)
            replayStoredState();
        break;
    case CONNECT:
        if (fromSdr) {
            timer->start(ServerListAfterConnectMs);
            serverConnected = par > 0;
            if (!serverConnected)
                unkey(QStringLiteral("connection closed: unkeyed"));
            updateCapture();
            // A new connection: what the status line said of the last one is over.
            if (serverConnected && !reconnecting)
                showServerInfo();
        } else {
            // Unkeyed before the connection goes: the server hears it.
            if (par <= 0)
                unkey(QStringLiteral("disconnected: unkeyed"));
            activeSdr->connectServer(par > 0);
        }
        // Connected again, or given up: the status line shows the server.
        if (reconnecting && (fromSdr == (par > 0)))
            showServerInfo();
        break;
    case CONNECT_SERVER:
        selectServer(par);
        break;
    case RECORD:
        if (par > 0)
            startRecording();
        else
            stopRecording();
        break;
    default:
        break;
    }
}

void Control::applyModeAndFilter()
{
    const int mode = store->get(MODE);
    const int lo = store->get(FILTER_RX_LO);
    const int hi = store->get(FILTER_RX_HI);
    activeSdr->setMode(mode);
    // A value that names no mode has no passband to send.
    const std::optional<Passband> passband = passbandOf(mode, lo, hi);
    if (!passband)
        return;
    activeSdr->setRXFreq(uint32_t(store->get(RX_FREQ)));
    activeSdr->setFilter(passband->low, passband->high);
}

int Control::gainToSdr(int gain)
{
    if (gain == 0)
        return 0;
    const double value = std::exp(double(gain / 5));
    if (!(value < double(INT_MAX)))
        return INT_MAX;
    return int(value);
}

void Control::twoToneTest()
{
    const double freq1 = readIntSetting(settings, QStringLiteral("Common/testToneFreq1"), 721);
    const double freq2 = readIntSetting(settings, QStringLiteral("Common/testToneFreq2"), 1230);
    const double single = readIntSetting(settings, QStringLiteral("Common/testToneFreqSingle"), 1041);
    const int test = store->get(TWO_TONE_TEST);

    if (test >= 0 && test < TwoToneLevelCount) {
        const double level = TwoToneLevels[test];
        activeSdr->setTwoToneTest(test > 0, freq1, level, freq2, level);
    } else {
        activeSdr->setTwoToneTest(test > 0, single, 1.0, 0.0, 0.0);
    }
}

void Control::switchBackEnd()
{
    // The stored value, so the mode always matches what is saved.
    const bool wantQtRadio = store->get(QTRADIO_MODE) != 0;
    if (wantQtRadio == qtRadioMode)
        return;
    // Unkeyed on the back-end being left, and the replay below must not key
    // the other one.
    unkey(QStringLiteral("back-end switched: unkeyed"));
    qtRadioMode = wantQtRadio;
    activeSdr->connectServer(false);
    serverConnected = false;
    updateCapture();
    activeSdr = qtRadioMode ? qtRadioSdr : nativeSdr;
    if (initDone)
        debugPrint(0, "back-end %s", qPrintable(serverIdentity()));
    emit serverChanged(serverIdentity());
    replayStoredState();
    // The back-end taken over may never have streamed: its next connection
    // must start audio and spectrum. During start-up, startUp() does that.
    if (initDone)
        activeSdr->startRX();
    readServer();
}

void Control::selectServer(int slot)
{
    if (slot < 0)
        return;
    QString address = serverAddress;
    uint16_t port = uint16_t(qtRadioMode ? QtRadioBasePort : NativePort);
    if (slot != 0) {
        const ServerDirectory::Endpoint endpoint = ServerDirectory::endpointOfSlot(serverList, slot);
        address = endpoint.address;
        port = endpoint.port;
    }
    activeSdr->setServer(address, port);
    QString& endpoint = endpoints[qtRadioMode ? 1 : 0];
    const QString chosen = QStringLiteral("%1:%2").arg(address).arg(port);
    if (chosen != endpoint) {
        endpoint = chosen;
        emit serverChanged(serverIdentity());
    }
}

QString Control::serverIdentity() const
{
    return QStringLiteral("%1 %2").arg(qtRadioMode ? "qtradio" : "native", endpoints[qtRadioMode ? 1 : 0]);
}

// ---- Recording ----

void Control::setRecorder(Recorder* r)
{
    recorder = r;
    if (recorder)
        connect(recorder, &Recorder::failed, this, &Control::recordingFailed);
}

QString Control::recordingFolder() const
{
    QString chosen = QDir::fromNativeSeparators(settings->value(QStringLiteral("Record/folder")).toString().trimmed());
    // Written by hand in the settings file, "~/Recordings" means the home's.
    if (chosen == QLatin1String("~") || chosen.startsWith(QLatin1String("~/")))
        chosen = QDir::homePath() + chosen.mid(1);
    if (!chosen.isEmpty())
        return QDir::cleanPath(chosen);
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    if (!music.isEmpty() && QDir(music).exists())
        return music;
    return QDir::homePath();
}

QString Control::recordingPath() const
{
    return QDir(recordingFolder())
        .filePath(Recorder::fileName(QDateTime::currentDateTimeUtc(), store->get(RX_FREQ), store->get(MODE)));
}

void Control::startRecording()
{
    if (!recorder) {
        emit displaySet(CommandOrigin::Control, RECORD, 0);
        return;
    }
    // A repeated start (a second "r 1") keeps the file being written.
    if (recorder->isRecording())
        return;
    QDir().mkpath(recordingFolder());
    recordingFrequency = store->get(RX_FREQ);
    silenceRecordingWhileKeyed();
    const QString path = recordingPath();
    debugPrint(0, "recording to %s", qPrintable(QDir::toNativeSeparators(path)));
    recorder->start(path);
}

void Control::stopRecording()
{
    if (recorder && recorder->isRecording()) {
        recorder->stop();
        debugPrint(0, "recording stopped");
    }
}

void Control::splitRecordingOnTune()
{
    if (!recorder || !recorder->isRecording())
        return;
    if (!settings->value(QStringLiteral("Record/splitOnTune"), true).toBool())
        return;
    const int frequency = store->get(RX_FREQ);
    const std::optional<Passband> passband
        = passbandOf(store->get(MODE), store->get(FILTER_RX_LO), store->get(FILTER_RX_HI));
    const int width = passband ? std::abs(passband->high - passband->low) : 0;
    if (std::abs(qint64(frequency) - recordingFrequency) <= width)
        return;
    recordingFrequency = frequency;
    const QString path = recordingPath();
    debugPrint(0, "recording to %s", qPrintable(QDir::toNativeSeparators(path)));
    recorder->split(path);
}

void Control::recordingFailed(const QString& reason)
{
    qWarning("%s", qPrintable(reason));
    showStatus(reason);
    emit displaySet(CommandOrigin::Control, RECORD, 0);
}

void Control::silenceRecordingWhileKeyed()
{
    // The file keeps the time of the QSO: while the receiver is muted for
    // transmitting, the recording holds silence of the same length rather
    // than sounds the speaker never played.
    if (recorder)
        recorder->setSilenced(receiveMuted);
}

void Control::showReconnecting(Sdr* sdr, int seconds)
{
    if (sdr != activeSdr)
        return;
    unkey(QStringLiteral("connection lost: unkeyed"));
    reconnecting = true;
    showStatus(QStringLiteral("connection lost, reconnecting in %1 s").arg(seconds));
}

// The one way a status text reaches the window's status line.
void Control::showStatus(const QString& text)
{
    emit statusChanged(text);
}

bool Control::mayKey(int origin, int cmd, int par)
{
    // Unkeying is always allowed, whoever asks.
    if (par == 0)
        return true;
    QString reason = guard->refusal(serverConnected);
    if (reason.isEmpty())
        reason = activeSdr->transmitRefusal();
    if (reason.isEmpty() && capture)
        reason = capture->keyRefusal();
    if (reason.isEmpty())
        return true;
    qWarning("%s (%s, %s %i)", qPrintable(reason), nameOf(originName(origin)), nameOf(commandName(cmd)), par);
    showStatus(reason);
    // The panel's transmit button shows receive again.
    emit displaySet(CommandOrigin::Control, TX, 0);
    emit transmitRefused(reason);
    return false;
}

void Control::refusedLate(Sdr* sdr, const QString& reason)
{
    if (sdr != activeSdr)
        return;
    qWarning("%s", qPrintable(reason));
    unkey(reason);
}

void Control::transmitChanged()
{
    // The store's TX is the one record of the transmit state; the guard,
    // the capture and the receive volume are told.
    const bool keyed = store->get(TX) != 0;
    guard->setKeyed(keyed);
    muteReceive(keyed && guard->mutesReceive());
    if (keyed && store->get(MIC) == 0) {
        showStatus(QStringLiteral("transmitting with MIC 0: the server gets silence"));
        micWarningShown = true;
    } else if (!keyed && micWarningShown && !reconnecting) {
        showServerInfo();
    }
}

void Control::unkey(const QString& reason)
{
    if (store->get(TX) == 0 && !activeSdr->isKeyed())
        return;
    debugPrint(0, "%s", qPrintable(reason));
    controlCommand(CommandOrigin::Control, TX, 0, true);
    showStatus(reason);
}

void Control::muteReceive(bool mute)
{
    if (mute == receiveMuted)
        return;
    receiveMuted = mute;
    if (audio)
        audio->setVolume(mute ? 0 : store->get(VOLUME));
    silenceRecordingWhileKeyed();
}

void Control::updateCapture()
{
    // The microphone is held only while a transmission is possible.
    if (capture)
        capture->setCaptureOpen(guard->isEnabled() && serverConnected);
}

void Control::showServerInfo()
{
    reconnecting = false;
    micWarningShown = false;
    emit statusChanged(QString());
}

void Control::exitApplication()
{
    unkey(QStringLiteral("quit: unkeyed"));
    activeSdr->setTX(false);
    activeSdr->setNBLevel(255);
    QCoreApplication::exit(0);
}

void Control::timeout()
{
    readServer();
    timer->start(ServerListRefreshMs);
}

void Control::readServer()
{
    directory->fetch(DirectoryClient::directoryUrl(settings, qtRadioMode));
}
