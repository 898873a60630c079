#include "sdr/sdrorvo.h"

#include "core/commands.h"
#include "core/debug.h"

#include <QMutexLocker>
#include <cstdio>
#include <google/protobuf/text_format.h>

using ORVOGuiProto::ORVOGuiMessage;

namespace {

void setModeField(ORVOGuiMessage& request, int mode)
{
    // The generated setter asserts a known value; an unknown one would only
    // confuse the server, so it is left out of the request.
    if (ORVOGuiMessage::Mode_IsValid(mode))
        request.set_mode(static_cast<ORVOGuiMessage::Mode>(mode));
    else
        debugPrint(1, "invalid mode %d not sent", mode);
}

void setAgcField(ORVOGuiMessage& request, int agc)
{
    if (ORVOGuiMessage::AGC_IsValid(agc))
        request.set_agc(static_cast<ORVOGuiMessage::AGC>(agc));
    else
        debugPrint(1, "invalid agc %d not sent", agc);
}

void printProtocolDump(const char* title, const google::protobuf::Message& message)
{
    if (debugLevel < 5)
        return;
    std::string text;
    google::protobuf::TextFormat::PrintToString(message, &text);
    debugPrint(5, "%s\n%s", title, text.c_str());
}

} // namespace

SdrORVO::SdrORVO(const QString& address, uint16_t port, QObject* parent)
    : Sdr(parent)
    , connection("connect to", "diconnect req")
    , serverAddress(address)
    , serverPort(port)
{
    // Both back-ends are made at every start and only one connects: the
    // controller logs the one in use, and the connection its address.
    debugPrint(1, "sdr start %s %d", qPrintable(serverAddress), serverPort);
    connect(&connection, &ServerConnection::connected, this, &SdrORVO::connected);
    connect(&connection, &ServerConnection::disconnected, this, &SdrORVO::disconnected);
    connect(&connection, &ServerConnection::readyRead, this, &SdrORVO::readServerTCPData);
    connect(&connection, &ServerConnection::spectrumRequestDue, this, &SdrORVO::fftTime);
    connect(&connection, &ServerConnection::reconnecting, this, &Sdr::reconnecting);
}

SdrORVO::~SdrORVO() = default;

void SdrORVO::setRXFreq(uint32_t frequency)
{
    rxFrequency = frequency;
    request.set_rxfreq(frequency);
    send();
}

void SdrORVO::setTXFreq(int frequency)
{
    txFrequency = frequency;
    request.set_txfreq(static_cast<uint64_t>(static_cast<int64_t>(frequency)));
    send();
}

void SdrORVO::setAntenna(int value)
{
    antenna = value;
    request.set_antenna(static_cast<uint32_t>(value));
    send();
}

void SdrORVO::setPreamp(int gain)
{
    request.set_gain(gain);
    send();
}

void SdrORVO::setFilter(int low, int high)
{
    filterLow = low;
    filterHigh = high;
    request.set_filterlo(low);
    request.set_filterhi(high);
    send();
}

void SdrORVO::setMode(int value)
{
    mode = value;
    setModeField(request, value);
    send();
}

void SdrORVO::setAGC(int value)
{
    agc = value;
    setAgcField(request, value);
    send();
}

void SdrORVO::setFFT(int intervalMs, int size)
{
    fftIntervalMs = intervalMs;
    fftSize = size;
    // A zero interval stops the requests.
    connection.stopSpectrumRequests();
    connection.startSpectrumRequests(fftIntervalMs);
    request.set_fftsize(static_cast<uint32_t>(size));
    send();
}

void SdrORVO::setFFTSampleRate(int rate)
{
    fftSampleRate = rate;
    request.set_fftrate(static_cast<uint32_t>(rate));
    send();
}

void SdrORVO::setNotch(int value)
{
    notch = value;
    request.set_notch(value);
    send();
}

void SdrORVO::setTX(bool on)
{
    // Only a live connection can be keyed; a key press while disconnected
    // sends nothing now or later.
    const bool key = on && connection.isConnected();
    if (key == keyed)
        return;
    keyed = key;
    txBlocks.clear();
    debugPrint(0, "transmit %s", keyed ? "on" : "off");
}

void SdrORVO::transmitAudio(const QByteArray& samples)
{
    if (!keyed || !connection.isConnected())
        return;
    txBlocks.feed(samples);
    QByteArray block;
    while (txBlocks.next(&block)) {
        QMutexLocker lock(&requestLock);
        request.set_txdata(block.constData(), size_t(block.size()));
        send();
    }
}

void SdrORVO::startRX()
{
    if (connection.isConnected()) {
        sendStart();
        return;
    }
    debugPrint(0, "startRX");
    connection.setStartWanted(true);
}

void SdrORVO::stopRX()
{
    connection.setStartWanted(false);
    sendCommand(ORVOGuiMessage::STOPAUDIO);
}

void SdrORVO::setServer(QString ip, uint16_t port)
{
    serverAddress = ip;
    serverPort = port;
}

void SdrORVO::setAutoReconnect(bool on)
{
    connection.setAutoReconnect(on);
}

void SdrORVO::connectServer(bool connect)
{
    setTX(false);
    if (connect)
        connection.open(serverAddress, serverPort);
    else
        connection.close();
}

void SdrORVO::readServerTCPData()
{
    while (connection.bytesAvailable() > 0) {
        const qint64 got = connection.read(readChunk.data(), qMin<qint64>(receiver.room(), readChunk.size()));
        if (got <= 0)
            return;
        receiver.feed(readChunk.data(), static_cast<int>(got));

        OrvoFrameReader::Event event;
        while (receiver.next(event)) {
            if (event.kind != OrvoFrameReader::EventKind::Frame) {
                debugPrint(0, "%s", OrvoFrameReader::message(event.kind));
                continue;
            }
            if (!handleFrame(event.payload, event.size)) {
                debugPrint(0, "%s", OrvoAnswerParser::ParseErrorMessage);
                receiver.reset();
                break;
            }
        }
    }
}

void SdrORVO::fftTime()
{
    sendCommand(ORVOGuiMessage::REQFFT);
}

// Spectrum requests wait for the start request, which starts them again.
void SdrORVO::connected()
{
    connection.stopSpectrumRequests();
    receiver.reset();
    if (connection.startWanted())
        sendStart();
    emit controlCommand(CommandOrigin::Sdr, CONNECT, 1);
}

// The spectrum requests go on: they are dropped by send() while disconnected.
void SdrORVO::disconnected()
{
    receiver.reset();
    // A new connection starts unkeyed.
    setTX(false);
    // While a dropped connection is being brought back the user's wish
    // stands: Connect stays on, and pressing it gives the connection up.
    if (!connection.isReconnecting())
        emit controlCommand(CommandOrigin::Sdr, CONNECT, 0);
}

void SdrORVO::send()
{
    if (!connection.isConnected())
        return;
    QMutexLocker lock(&sendLock);
    switch (frame.build(request)) {
    case OrvoFrameWriter::Result::Empty:
        return;
    case OrvoFrameWriter::Result::TooLarge:
        debugPrint(0, "request too large, not sent %zu", frame.payloadSize());
        request.Clear();
        return;
    case OrvoFrameWriter::Result::Ok:
        break;
    }
    // The dump's title is the one log readers know; the request goes to the
    // server.
    printProtocolDump("message to client", request);
    connection.write(frame.data(), frame.size());
    request.Clear();
}

void SdrORVO::sendStart()
{
    debugPrint(0, "send start");
    {
        QMutexLocker lock(&requestLock);
        request.Clear();
        request.set_rxfreq(rxFrequency);
        request.set_fftsize(static_cast<uint32_t>(fftSize));
        setModeField(request, mode);
        request.set_filterlo(filterLow);
        request.set_filterhi(filterHigh);
        request.set_antenna(static_cast<uint32_t>(antenna));
        setAgcField(request, agc);
        request.set_notch(notch);
        request.set_fftrate(static_cast<uint32_t>(fftSampleRate));
        request.set_txfreq(static_cast<uint64_t>(static_cast<int64_t>(txFrequency)));
        request.set_command(ORVOGuiMessage::STARTAUDIO);
        send();
    }
    connection.startSpectrumRequests(fftIntervalMs);
}

void SdrORVO::sendCommand(ORVOGuiMessage::Command command)
{
    QMutexLocker lock(&requestLock);
    request.set_command(command);
    send();
}

bool SdrORVO::handleFrame(const char* payload, int size)
{
    if (!answer.parse(payload, size))
        return false;
    printProtocolDump("message from client", answer.answer());
    OrvoAnswerParser::Event event;
    while (answer.next(event))
        report(event);
    return true;
}

void SdrORVO::report(const OrvoAnswerParser::Event& event)
{
    switch (event.kind) {
    case OrvoAnswerParser::EventKind::Audio:
        emit audioRX(event.data);
        break;
    case OrvoAnswerParser::EventKind::Spectrum:
        emit fftData(event.data);
        break;
    case OrvoAnswerParser::EventKind::Rssi:
        emit controlCommand(CommandOrigin::Sdr, RSSI, event.value);
        break;
    case OrvoAnswerParser::EventKind::Preamp:
        emit controlCommand(CommandOrigin::Sdr, PREAMP, event.value);
        break;
    case OrvoAnswerParser::EventKind::Version:
        std::fputs("connected to client version ", stdout);
        std::fwrite(event.data.constData(), 1, static_cast<size_t>(event.data.size()), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
        break;
    }
}
