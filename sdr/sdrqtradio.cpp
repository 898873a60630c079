#include "sdr/sdrqtradio.h"

#include "core/commands.h"
#include "core/debug.h"
#include "sdr/serversocket.h"
#include "wire/alaw.h"
#include "wire/qtradiocommand.h"
#include "wire/qtradiospectrum.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

SdrQtRadio::SdrQtRadio(const QString& address, uint16_t port, QObject* parent)
    : Sdr(parent)
    , fftTimer(new QTimer(this))
    , connectTimer(new QTimer(this))
    , serverAddress(address)
    , basePort(port)
{
    debugPrint(0, "initial connect %s %d", qPrintable(serverAddress), basePort);
    createSocket();
    connect(fftTimer, &QTimer::timeout, this, &SdrQtRadio::fftTime);
    connectTimer->setSingleShot(true);
    connect(connectTimer, &QTimer::timeout, this, &SdrQtRadio::tcpTimeout);
}

SdrQtRadio::~SdrQtRadio()
{
    fftTimer->stop();
    connectTimer->stop();
    socket->disconnect(this);
    delete socket;
}

void SdrQtRadio::setRXFreq(uint32_t frequency)
{
    rxFrequency = frequency;
    sendCommand(QStringLiteral("setFrequency %1").arg(frequency));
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
}

void SdrQtRadio::setGain(int gain)
{
    sendCommand(QStringLiteral("*activatepreamp %1").arg(gain));
}

void SdrQtRadio::setAGC(int agc)
{
    // A server hands every "*" command to the radio hardware, which normally
    // rejects this one; "setagc" is the server DSP's own, on the same scale.
    sendCommand(QStringLiteral("*SetAGC %1").arg(agc));
    sendCommand(QStringLiteral("setagc %1").arg(agc));
}

void SdrQtRadio::setFFT(int intervalMs, int size)
{
    fftIntervalMs = intervalMs;
    fftSize = size;
    if (fftIntervalMs > 0)
        fftTimer->start(fftIntervalMs);
}

void SdrQtRadio::startRX()
{
    if (isConnected)
        sendStart();
    else
        startWanted = true;
}

void SdrQtRadio::stopRX()
{
    startWanted = false;
    sendCommand(QStringLiteral("stopAudioStream"));
}

void SdrQtRadio::setQtRadioRX(int receiver)
{
    receiverNumber = receiver;
}

void SdrQtRadio::setServer(QString ip, uint16_t port)
{
    serverAddress = ip;
    basePort = port;
}

void SdrQtRadio::connectServer(bool connect)
{
    if (!connect) {
        startWanted = true;
        fftTimer->stop();
        // An attempt given up here must not report a time-out later, when
        // another back-end may already be connected.
        connectTimer->stop();
        // A pending attempt is abandoned outright; left alone it could still
        // connect after the caller has given up on it.
        if (socket->state() < QAbstractSocket::ConnectedState)
            socket->abort();
        else
            socket->disconnectFromHost();
        return;
    }

    debugPrint(0, "connect %s %d", qPrintable(serverAddress), port());
    if (isConnected) {
        socket->disconnectFromHost();
        QThread::msleep(ReconnectPauseMs);
    }
    replaceSocket();
    socket->connectToHost(QHostAddress(serverAddress), port(), QIODevice::ReadWrite);
    connectTimer->start(ConnectTimeoutMs);
}

void SdrQtRadio::readServerTCPData()
{
    // Every complete packet is handled on each call, so that packets arriving
    // together never wait for the next read and nothing piles up.
    while (socket->bytesAvailable() > 0) {
        const qint64 got = socket->read(readChunk.data(), qint64(readChunk.size()));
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

void SdrQtRadio::tcpTimeout()
{
    debugPrint(0, "connect timeout");
    connectServer(false);
    disconnected();
}

void SdrQtRadio::error(QAbstractSocket::SocketError)
{
    disconnected();
}

void SdrQtRadio::connected()
{
    debugPrint(0, "connected");
    connectTimer->stop();
    receiver.reset();
    isConnected = true;
    if (startWanted)
        sendStart();
    // After the start sequence's "setMode 0", so that the stored values win.
    setRXFreq(rxFrequency);
    setMode(mode);
    setFilter(filterLow, filterHigh);
    emit controlCommand(CommandOrigin::Sdr, CONNECT, 1);
}

void SdrQtRadio::disconnected()
{
    receiver.reset();
    connectTimer->stop();
    fftTimer->stop();
    isConnected = false;
    debugPrint(0, "disconnected");
    emit controlCommand(CommandOrigin::Sdr, CONNECT, 0);
}

void SdrQtRadio::createSocket()
{
    socket = ServerSocket::create(
        this, &SdrQtRadio::connected, &SdrQtRadio::disconnected, &SdrQtRadio::error, &SdrQtRadio::readServerTCPData);
}

void SdrQtRadio::replaceSocket()
{
    ServerSocket::retire(socket, this);
    if (isConnected)
        disconnected();
    createSocket();
}

void SdrQtRadio::sendCommand(const QString& text)
{
    if (!isConnected)
        return;
    socket->write(QtRadioCommand::encode(text));
}

void SdrQtRadio::sendStart()
{
    for (const QString& command : QtRadioCommand::startSequence())
        sendCommand(command);
    if (fftIntervalMs > 0)
        fftTimer->start(fftIntervalMs);
}

void SdrQtRadio::handle(const QtRadioPacketReader::Event& packet)
{
    switch (packet.kind) {
    case QtRadioPacketReader::EventKind::Spectrum:
        emit fftData(QtRadioSpectrum::recentred(packet.payload, packet.size, packet.loOffset, packet.sampleRate));
        emit controlCommand(CommandOrigin::Sdr, RSSI, packet.rssi);
        emit controlCommand(CommandOrigin::Sdr, FFT_SAMPLE_RATE, static_cast<int>(packet.sampleRate));
        break;
    case QtRadioPacketReader::EventKind::Audio:
        emit audioRX(alawDecodeToPcm(packet.payload, packet.size));
        break;
    case QtRadioPacketReader::EventKind::Answer:
        debugPrint(2, "answer: %s", printable(packet.payload, packet.size).constData());
        break;
    case QtRadioPacketReader::EventKind::UnknownType:
        qWarning("QtRadio server sent unknown packet type 0x%02x; %d bytes dropped", packet.type, packet.size);
        break;
    case QtRadioPacketReader::EventKind::MalformedAnswer:
        qWarning("QtRadio server sent an answer without a two-digit length; %d bytes dropped", packet.size);
        break;
    }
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
