#include "sdr/sdrqtradio.h"

#include "core/commands.h"
#include "core/debug.h"
#include "wire/alaw.h"
#include "wire/qtradioanswer.h"
#include "wire/qtradiocommand.h"
#include "wire/qtradiospectrum.h"

SdrQtRadio::SdrQtRadio(const QString& address, uint16_t port, QObject* parent)
    : Sdr(parent)
    , connection("connect", nullptr)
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
}

SdrQtRadio::~SdrQtRadio()
{
    // The program ends: unkeyed, and "mox off" still reaches the server.
    setTX(false);
    if (moxOffWritten)
        connection.finish(FinishMs);
}

void SdrQtRadio::setRXFreq(uint32_t frequency)
{
    rxFrequency = frequency;
    sendCommand(QStringLiteral("setFrequency %1").arg(frequency));
    askCanTransmit();
}

void SdrQtRadio::setAntenna(int antenna)
{
    sendCommand(QStringLiteral("*selectantenna %1").arg(antenna));
}

void SdrQtRadio::setPreamp(int gain)
{
    for (const QString& command : QtRadioCommand::preampCommands(gain))
        sendCommand(command);
}

void SdrQtRadio::setFilter(int low, int high)
{
    filterLow = low;
    filterHigh = high;
    sendCommand(QStringLiteral("setFilter %1 %2").arg(low).arg(high));
}

void SdrQtRadio::setMode(int value)
{
    mode = value;
    sendCommand(QStringLiteral("setMode %1").arg(value));
    askCanTransmit();
}

void SdrQtRadio::setGain(int gain)
{
    sendCommand(QStringLiteral("*activatepreamp %1").arg(gain));
}

void SdrQtRadio::setAGC(int agc)
{
    agcValue = agc;
    // A server hands every "*" command to the radio hardware, which normally
    // rejects this one; "setagc" is the server DSP's own, on the same scale.
    sendCommand(QStringLiteral("*SetAGC %1").arg(agc));
    sendCommand(QStringLiteral("setagc %1").arg(agc));
}

void SdrQtRadio::setFFT(int intervalMs, int size)
{
    fftIntervalMs = intervalMs;
    fftSize = size;
    // A zero interval leaves the requests as they are.
    connection.startSpectrumRequests(fftIntervalMs);
}

void SdrQtRadio::startRX()
{
    if (connection.isConnected())
        sendStart();
    else
        connection.setStartWanted(true);
}

void SdrQtRadio::stopRX()
{
    connection.setStartWanted(false);
    sendCommand(QStringLiteral("stopAudioStream"));
}

void SdrQtRadio::setQtRadioRX(int receiver)
{
    receiverNumber = receiver;
}

void SdrQtRadio::setTXCredentials(const QString& user, const QString& password)
{
    txUser = user;
    txPassword = password;
}

QString SdrQtRadio::transmitRefusal() const
{
    return connection.isConnected() ? rights.refusal(credentialsSet()) : QString();
}

void SdrQtRadio::setTX(bool on)
{
    if (on == keyed)
        return;
    if (on && !connection.isConnected())
        return;
    if (on && !QtRadioCommand::credentialsUsable(txUser, txPassword)) {
        qWarning("QtRadio: transmit user and password must be given together, without blanks, and fit one "
                 "command; not keyed");
        return;
    }
    if (on && !transmitRefusal().isEmpty())
        return;
    keyed = on;
    micBlocks.clear();
    heldBlocks.clear();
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
    if (!moxSent)
        return;
    moxSent = false;
    debugPrint(0, "transmit off (%s)", qPrintable(QtRadioCommand::moxForLog(false, txUser, txPassword)));
    if (droppedMicBlocks > 0)
        qWarning("QtRadio: the server took the microphone audio too slowly; %d blocks dropped", droppedMicBlocks);
    droppedMicBlocks = 0;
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
    for (const QByteArray& block : qAsConst(heldBlocks))
        connection.write(block);
    heldBlocks.clear();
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

void SdrQtRadio::transmitAudio(const QByteArray& samples)
{
    if (!keyed || !connection.isConnected())
        return;
    micBlocks.feed(samples);
    QByteArray alaw;
    while (micBlocks.next(&alaw)) {
        if (!moxSent)
            heldBlocks.append(QtRadioCommand::micBlock(alaw));
        else if (connection.bytesToWrite() > MaxQueuedMicBytes)
            ++droppedMicBlocks;
        else
            connection.write(QtRadioCommand::micBlock(alaw));
    }
}

void SdrQtRadio::setServer(QString ip, uint16_t port)
{
    serverAddress = ip;
    basePort = port;
}

void SdrQtRadio::setAutoReconnect(bool on)
{
    connection.setAutoReconnect(on);
}

void SdrQtRadio::connectServer(bool connect)
{
    // Unkeyed while the connection still stands: "mox off" reaches the server
    // before the connection ends.
    setTX(false);
    if (moxOffWritten) {
        connection.finish(FinishMs);
        moxOffWritten = false;
    }
    if (connect)
        connection.open(serverAddress, port());
    else
        connection.close();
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
    receiver.reset();
    rights.reset();
    passwordNoteGiven = false;
    sendCommand(QString::fromLatin1(QtRadioAnswer::serverQuestion()));
    sendCommand(QString::fromLatin1(QtRadioAnswer::roleQuestion()));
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
    receiver.reset();
    // A new connection starts unkeyed.
    keyed = false;
    moxSent = false;
    moxOffWritten = false;
    answerWait.stop();
    micBlocks.clear();
    heldBlocks.clear();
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
    rights.answered(answer);
    if (answer.kind != QtRadioAnswer::Kind::CanTransmit || !keyed || moxSent
        || rights.awaitingAnswer(monotonic.elapsed()))
        return;
    // The answer "mox on" waited for.
    answerWait.stop();
    const QString reason = transmitRefusal();
    if (reason.isEmpty()) {
        keyNow();
        return;
    }
    keyed = false;
    heldBlocks.clear();
    micBlocks.clear();
    emit transmitRefused(reason);
}

void SdrQtRadio::askCanTransmit()
{
    if (!connection.isConnected())
        return;
    sendCommand(QString::fromLatin1(QtRadioAnswer::canTransmitQuestion(txUser.toUtf8())));
    rights.canTransmitAsked(monotonic.elapsed());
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
    return static_cast<uint16_t>(basePort + receiverNumber);
}
