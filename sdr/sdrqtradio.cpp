#include "sdr/sdrqtradio.h"

#include "core/audioformat.h"
#include "core/commands.h"
#include "core/debug.h"
#include "wire/alaw.h"
#include "wire/qtradioanswer.h"
#include "wire/qtradiocommand.h"
#include "wire/qtradiospectrum.h"

#include <algorithm>
#include <cmath>

SdrQtRadio::SdrQtRadio(const QString& address, uint16_t port, QObject* parent)
    : Sdr(parent)
    , serverAddress(address)
    , basePort(port)
    , micBlocks(QtRadioCommand::MicSamplesPerBlock)
{
    // Both back-ends are made at every start and only one connects: the
    // controller logs the one in use, and the connection its address.
    debugPrint(1, "initial connect %s %d", qPrintable(serverAddress), basePort);
    connect(&connection, &ServerConnection::connected, this, &SdrQtRadio::connected);
    connect(&connection, &ServerConnection::disconnected, this, &SdrQtRadio::disconnected);
    connect(&connection, &ServerConnection::readyRead, this, &SdrQtRadio::readServerTCPData);
    connect(&connection, &ServerConnection::spectrumRequestDue, this, &SdrQtRadio::fftTime);
    connect(&connection, &ServerConnection::reconnecting, this, &Sdr::reconnecting);
    monotonic.start();
    answerWait.setSingleShot(true);
    connect(&answerWait, &QTimer::timeout, this, &SdrQtRadio::answerWaitEnded);
    connect(&roleTimer, &QTimer::timeout, this,
        [this] { sendCommand(QString::fromLatin1(QtRadioAnswer::roleQuestion())); });
    paceTimer.setSingleShot(true);
    paceTimer.setTimerType(Qt::PreciseTimer);
    connect(&paceTimer, &QTimer::timeout, this, &SdrQtRadio::pace);
}

SdrQtRadio::~SdrQtRadio() = default;

void SdrQtRadio::setRXFreq(uint32_t frequency)
{
    onThread([this, frequency] {
        rxFrequency = frequency;
        sendCommand(QStringLiteral("setFrequency %1").arg(frequency));
        askCanTransmit();
    });
}

void SdrQtRadio::setAntenna(int antenna)
{
    onThread([this, antenna] { sendCommand(QStringLiteral("*selectantenna %1").arg(antenna)); });
}

void SdrQtRadio::setPreamp(int gain)
{
    onThread([this, gain] {
        for (const QString& command : QtRadioCommand::preampCommands(gain))
            sendCommand(command);
    });
}

void SdrQtRadio::setFilter(int low, int high)
{
    onThread([this, low, high] {
        filterLow = low;
        filterHigh = high;
        sendCommand(QStringLiteral("setFilter %1 %2").arg(low).arg(high));
    });
}

void SdrQtRadio::setMode(int value)
{
    onThread([this, value] {
        mode = value;
        sendCommand(QStringLiteral("setMode %1").arg(value));
        askCanTransmit();
    });
}

void SdrQtRadio::setGain(int gain)
{
    onThread([this, gain] { sendCommand(QStringLiteral("*activatepreamp %1").arg(gain)); });
}

void SdrQtRadio::setAGC(int agc)
{
    onThread([this, agc] {
        agcValue = agc;
        // A server hands every "*" command to the radio hardware, which
        // normally rejects this one; "setagc" is the server DSP's own, on the
        // same scale.
        sendCommand(QStringLiteral("*SetAGC %1").arg(agc));
        sendCommand(QStringLiteral("setagc %1").arg(agc));
    });
}

void SdrQtRadio::setFFT(int intervalMs, int size)
{
    onThread([this, intervalMs, size] {
        fftIntervalMs = intervalMs;
        fftSize = size;
        // A zero interval leaves the requests as they are.
        connection.startSpectrumRequests(fftIntervalMs);
    });
}

void SdrQtRadio::startRX()
{
    onThread([this] {
        if (connection.isConnected())
            sendStart();
        else
            connection.setStartWanted(true);
    });
}

void SdrQtRadio::stopRX()
{
    onThread([this] {
        connection.setStartWanted(false);
        sendCommand(QStringLiteral("stopAudioStream"));
    });
}

void SdrQtRadio::setQtRadioRX(int receiver)
{
    QMutexLocker lock(&serverLock);
    receiverNumber = receiver;
}

QString SdrQtRadio::serverName() const
{
    QMutexLocker lock(&serverLock);
    return QStringLiteral("%1:%2").arg(serverAddress).arg(int(basePort) + receiverNumber);
}

// Set before the thread starts; read on the back-end's thread only.
void SdrQtRadio::setTXCredentials(const QString& user, const QString& password)
{
    txUser = user;
    txPassword = password;
}

QString SdrQtRadio::transmitRefusal() const
{
    QMutexLocker lock(&refusalLock);
    return refusalNow;
}

void SdrQtRadio::publishRefusal()
{
    const QString reason = connection.isConnected() ? rights.refusal(credentialsSet()) : QString();
    QMutexLocker lock(&refusalLock);
    refusalNow = reason;
}

// Decided at once, on what the back-end's thread last published, so that the
// caller knows whether it is keyed; the keying itself follows on that thread.
void SdrQtRadio::setTX(bool on)
{
    if (on == keyed.load())
        return;
    if (on && !linkUp.load())
        return;
    if (on && !QtRadioCommand::credentialsUsable(txUser, txPassword)) {
        qWarning("QtRadio: transmit user and password must be given together, without blanks, and fit one "
                 "command; not keyed");
        return;
    }
    if (on && !transmitRefusal().isEmpty())
        return;
    keyed.store(on);
    onThread([this, on] { keyHere(on); });
}

void SdrQtRadio::keyHere(bool on)
{
    // Unkeyed meanwhile (the connection ended, the server refused): a key
    // press that was overtaken goes nowhere.
    if (on && (!keyed.load() || !connection.isConnected())) {
        keyed.store(false);
        return;
    }
    const bool answerAwaited = answerWait.isActive();
    answerWait.stop();
    if (on) {
        const qint64 now = monotonic.elapsed();
        if (rights.awaitingAnswer(now)) {
            debugPrint(0, "transmit: waiting for the server's answer");
            answerWait.start(int(TransmitRights::AnswerWaitMs - (now - rights.askedAt().value_or(now))));
            return;
        }
        keyNow();
        return;
    }
    // What was captured before the key-up leaves before "mox off"; a
    // partial block is the end of the transmission and is dropped.
    if (moxSent)
        sendQueuedAudio(true);
    micBlocks.clear();
    pacer.reset();
    paceTimer.stop();
    {
        QMutexLocker lock(&audioLock);
        audioQueue.clear();
    }
    if (!moxSent) {
        if (answerAwaited)
            debugPrint(0, "transmit off before the server answered: \"mox on\" was not sent");
        return;
    }
    moxSent = false;
    debugPrint(0, "transmit off (%s)", qPrintable(QtRadioCommand::moxForLog(false, txUser, txPassword)));
    if (droppedMicBlocks > 0)
        qWarning("QtRadio: the server took the microphone audio too slowly; %d blocks dropped", droppedMicBlocks);
    droppedMicBlocks = 0;
    reportStall();
    sendCommand(QtRadioCommand::mox(false, txUser, txPassword));
    if (connection.isConnected()) {
        moxOffWritten = true;
        connection.flush();
    }
}

void SdrQtRadio::keyNow()
{
    moxSent = true;
    moxOffWritten = false;
    debugPrint(0, "transmit on (%s)", qPrintable(QtRadioCommand::moxForLog(true, txUser, txPassword)));
    sendCommand(QtRadioCommand::mox(true, txUser, txPassword));
    // What was captured while the answer was awaited leaves at the pace of
    // the stream, after the pre-roll.
    pace();
    if (rights.passwordUnconfirmed() && !passwordNoteGiven) {
        passwordNoteGiven = true;
        emit transmitNote(QStringLiteral("transmitting: the server does not confirm the password; "
                                         "a wrong one sends nothing"));
    }
}

void SdrQtRadio::answerWaitEnded()
{
    rights.waitEnded();
    if (keyed && !moxSent) {
        debugPrint(0, "transmit: no answer from the server; keying as asked");
        keyNow();
    }
}

// The capture's thread: the samples are copied into the queue and the
// back-end's thread is woken; nothing here waits for the network.
void SdrQtRadio::transmitAudio(const QByteArray& samples)
{
    if (!keyed.load())
        return;
    bool post = false;
    {
        QMutexLocker lock(&audioLock);
        audioQueue.append(samples);
        // Bounded: a back-end thread that stalls loses the oldest audio,
        // never the memory.
        constexpr int Most = AudioFormat::BytesPerSecond / 2;
        if (audioQueue.size() > Most) {
            stalledSamples += (audioQueue.size() - Most) / AudioFormat::BytesPerSample;
            audioQueue.remove(0, audioQueue.size() - Most);
        }
        post = !audioPosted;
        audioPosted = true;
    }
    if (post)
        onThread([this] { sendQueuedAudio(false); });
}

void SdrQtRadio::sendQueuedAudio(bool keyUp)
{
    QByteArray samples;
    {
        QMutexLocker lock(&audioLock);
        samples.swap(audioQueue);
        audioPosted = false;
    }
    if ((!keyed.load() && !keyUp) || !connection.isConnected())
        return;
    const int dropped = pacer.feed(samples);
    if (dropped > 0) {
        QMutexLocker lock(&audioLock);
        stalledSamples += dropped;
    }
    if (!keyUp) {
        pace();
        return;
    }
    QByteArray pcm;
    while (pacer.drain(&pcm))
        sendBlock(pcm);
}

void SdrQtRadio::pace()
{
    // Held until "mox on" has gone out.
    if (!moxSent)
        return;
    const double now = double(monotonic.nsecsElapsed()) / 1e6;
    QByteArray pcm;
    while (pacer.next(now, &pcm))
        sendBlock(pcm);
    const double due = pacer.nextDueMs();
    if (due < 0)
        paceTimer.stop();
    else
        paceTimer.start(int(std::max(0.0, std::ceil(due - now))));
}

void SdrQtRadio::sendBlock(const QByteArray& pcm)
{
    micBlocks.feed(pcm);
    QByteArray alaw;
    while (micBlocks.next(&alaw)) {
        if (connection.bytesToWrite() > MaxQueuedMicBytes)
            ++droppedMicBlocks;
        else
            connection.write(QtRadioCommand::micBlock(alaw));
    }
}

void SdrQtRadio::setServer(QString ip, uint16_t port)
{
    QMutexLocker lock(&serverLock);
    serverAddress = ip;
    basePort = port;
}

void SdrQtRadio::setAutoReconnect(bool on)
{
    onThread([this, on] { connection.setAutoReconnect(on); });
}

void SdrQtRadio::unkeyHere()
{
    keyed.store(false);
    keyHere(false);
}

void SdrQtRadio::connectServer(bool connect)
{
    onThread([this, connect] {
        // Unkeyed while the connection still stands: "mox off" reaches the
        // server before the connection ends.
        unkeyHere();
        if (moxOffWritten) {
            moxOffWritten = false;
            connection.finish(FinishMs);
        }
        if (connect) {
            QMutexLocker lock(&serverLock);
            const QString address = serverAddress;
            lock.unlock();
            connection.open(address, port());
        } else {
            connection.close();
        }
    });
}

void SdrQtRadio::sayGoodbye()
{
    unkeyHere();
    if (!moxOffWritten || !connection.isConnected()) {
        connection.close();
        done();
        return;
    }
    moxOffWritten = false;
    // The program ends: "mox off" reaches the server before the thread goes.
    connect(&connection, &ServerConnection::finished, this, &SdrQtRadio::done, Qt::UniqueConnection);
    connection.finish(FinishMs);
}

void SdrQtRadio::readServerTCPData()
{
    // Every complete packet is handled on each call, so that packets arriving
    // together never wait for the next read and nothing piles up.
    while (connection.bytesAvailable() > 0) {
        const qint64 got = connection.read(readChunk.data(), qint64(readChunk.size()));
        if (got <= 0)
            return;
        receiver.feed(readChunk.data(), static_cast<int>(got));
        QtRadioPacketReader::Event packet;
        while (receiver.next(packet))
            handle(packet);
    }
}

void SdrQtRadio::fftTime()
{
    sendCommand(QStringLiteral("getSpectrum %1").arg(fftSize));
}

void SdrQtRadio::connected()
{
    linkUp.store(true);
    receiver.reset();
    rights.reset();
    publishRefusal();
    passwordNoteGiven = false;
    sendCommand(QString::fromLatin1(QtRadioAnswer::serverQuestion()));
    sendCommand(QString::fromLatin1(QtRadioAnswer::roleQuestion()));
    roleTimer.start(RoleRefreshMs);
    if (connection.startWanted())
        sendStart();
    // After the start sequence's "setMode 0", so that the stored values win;
    // each asks "q-cantx" anew.
    setRXFreq(rxFrequency);
    setMode(mode);
    setFilter(filterLow, filterHigh);
    // The server's own AGC setting is not the one the window shows.
    setAGC(agcValue);
    emit controlCommand(CommandOrigin::Sdr, CONNECT, 1);
}

// Unlike the native server's, the spectrum requests stop with the connection.
void SdrQtRadio::disconnected()
{
    linkUp.store(false);
    roleTimer.stop();
    receiver.reset();
    // A new connection starts unkeyed.
    keyed.store(false);
    moxSent = false;
    publishRefusal();
    moxOffWritten = false;
    answerWait.stop();
    micBlocks.clear();
    pacer.reset();
    paceTimer.stop();
    connection.stopSpectrumRequests();
    // While a dropped connection is being brought back the user's wish
    // stands: Connect stays on, and pressing it gives the connection up.
    if (!connection.isReconnecting())
        emit controlCommand(CommandOrigin::Sdr, CONNECT, 0);
}

void SdrQtRadio::sendCommand(const QString& text)
{
    if (!connection.isConnected())
        return;
    connection.write(QtRadioCommand::encode(text));
}

void SdrQtRadio::sendStart()
{
    for (const QString& command : QtRadioCommand::startSequence())
        sendCommand(command);
    connection.startSpectrumRequests(fftIntervalMs);
}

void SdrQtRadio::handle(const QtRadioPacketReader::Event& packet)
{
    switch (packet.kind) {
    case QtRadioPacketReader::EventKind::Spectrum: {
        const QtRadioSpectrum::Measured measured
            = QtRadioSpectrum::measuredBins(packet.size, packet.loOffset, packet.sampleRate);
        if (measured.first > 0 || measured.end < packet.size)
            emit fftMeasured(measured.first, measured.end);
        emit fftData(QtRadioSpectrum::recentred(packet.payload, packet.size, packet.loOffset, packet.sampleRate));
        emit controlCommand(CommandOrigin::Sdr, RSSI, packet.rssi);
        emit controlCommand(CommandOrigin::Sdr, FFT_SAMPLE_RATE, static_cast<int>(packet.sampleRate));
        break;
    }
    case QtRadioPacketReader::EventKind::Audio:
        emit audioRX(alawDecodeToPcm(packet.payload, packet.size));
        break;
    case QtRadioPacketReader::EventKind::Answer:
        debugPrint(2, "answer: %s", printable(packet.payload, packet.size).constData());
        handleAnswer(QtRadioAnswer::parse(packet.payload, packet.size), packet);
        break;
    case QtRadioPacketReader::EventKind::UnknownType:
        qWarning("QtRadio server sent unknown packet type 0x%02x; %d bytes dropped", packet.type, packet.size);
        break;
    case QtRadioPacketReader::EventKind::MalformedAnswer:
        qWarning("QtRadio server sent an answer without a two-digit length; %d bytes dropped", packet.size);
        break;
    }
}

void SdrQtRadio::handleAnswer(const QtRadioAnswer& answer, const QtRadioPacketReader::Event& packet)
{
    if (answer.kind == QtRadioAnswer::Kind::Malformed) {
        qWarning("QtRadio server answered a transmit question in an unknown form: %s",
            printable(packet.payload, packet.size).constData());
        return;
    }
    if (answer.kind == QtRadioAnswer::Kind::CanTransmit && txUser.isEmpty())
        return;
    rights.answered(answer);
    publishRefusal();
    if (!keyed.load() || rights.awaitingAnswer(monotonic.elapsed()))
        return;
    const QString reason = transmitRefusal();
    if (moxSent) {
        // Keyed already: a refusal that comes now (a retune onto a frequency
        // the server keeps from this user) unkeys at once.
        if (!reason.isEmpty()) {
            unkeyHere();
            emit transmitRefused(reason);
        }
        return;
    }
    if (answer.kind != QtRadioAnswer::Kind::CanTransmit)
        return;
    // The answer "mox on" waited for.
    answerWait.stop();
    if (reason.isEmpty()) {
        keyNow();
        return;
    }
    keyed.store(false);
    pacer.reset();
    paceTimer.stop();
    micBlocks.clear();
    emit transmitRefused(reason);
}

void SdrQtRadio::reportStall()
{
    qint64 lost = 0;
    {
        QMutexLocker lock(&audioLock);
        std::swap(lost, stalledSamples);
    }
    // Our own thread fell behind, not the server.
    if (lost > 0)
        qWarning("QtRadio: the transmit thread fell behind; %lld ms of microphone audio dropped",
            static_cast<long long>(lost * 1000 / AudioFormat::SampleRate));
}

void SdrQtRadio::askCanTransmit()
{
    if (!connection.isConnected())
        return;
    sendCommand(QString::fromLatin1(QtRadioAnswer::canTransmitQuestion(txUser.toUtf8())));
    // A server answers no for an empty user name whatever its policy: without
    // a name its policy and the role decide, and nothing is waited for.
    if (!txUser.isEmpty())
        rights.canTransmitAsked(monotonic.elapsed());
    publishRefusal();
}

QByteArray SdrQtRadio::printable(const char* text, int size)
{
    // The server's text goes to a terminal: control bytes must not reach it.
    QByteArray out(text, size);
    for (char& c : out)
        if (uchar(c) < 0x20 || uchar(c) == 0x7f)
            c = '?';
    return out;
}

uint16_t SdrQtRadio::port() const
{
    QMutexLocker lock(&serverLock);
    return static_cast<uint16_t>(basePort + receiverNumber);
}
