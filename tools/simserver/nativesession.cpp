/*
 * Serves one native-protocol client. Raw bytes go through the frame reader, and each payload is
 * parsed as a request. The request's settings are applied to the session's receiver before its
 * command runs. Answers are serialised, framed and passed to send. Transmit audio keys the shared
 * transmitter on its first arrival, but only when the policy lets everybody transmit, and each
 * accepted block is acknowledged.
 */
#include "nativesession.h"

#include "core/version.h"
#include "transmitter.h"
#include "wire/orvogui.pb.h"

#include <QtDebug>
#include <cmath>

using ORVOGuiProto::ORVOGuiMessage;
using ORVOGuiProto::ORVOGuiMessageAnswer;

namespace {
// Serialises an answer and wraps it in a QJ frame.
QByteArray frameOf(const ORVOGuiMessageAnswer& answer)
{
    const std::string payload = answer.SerializeAsString();
    return NativeFrameReader::frame(QByteArray(payload.data(), static_cast<int>(payload.size())));
}
} // namespace

NativeSession::NativeSession(
    QTcpSocket* socket, const Band& band, const QElapsedTimer& bandClock, qint64 maxQueue, QObject* parent)
    : ClientSession(socket, band, bandClock, maxQueue, parent)
{
    qInfo().noquote() << "native client" << peer() << "connected";
}

void NativeSession::handleBytes(const char* data, int size)
{
    std::vector<QByteArray> payloads;
    const NativeFrameReader::Status status = reader.feed(data, size, payloads);
    // Payloads that arrived before a framing error are still handled, and the error closes the
    // session only after them. Handling stops as soon as the session is closed.
    for (const QByteArray& payload : payloads) {
        if (isClosed())
            return;
        ORVOGuiMessage request;
        // A request that fails to parse closes the session, and the remaining payloads of this
        // feed are dropped.
        if (!request.ParseFromArray(payload.constData(), payload.size())) {
            close("request does not parse");
            return;
        }
        handleRequest(request);
    }
    if (status == NativeFrameReader::Status::BadMagic)
        close("frame without the QJ magic");
    else if (status == NativeFrameReader::Status::TooLong)
        close(QString("frame longer than %1 bytes").arg(NativeFrameReader::maxPayload));
}

void NativeSession::handleRequest(const ORVOGuiMessage& request)
{
    SimReceiver& rx = receiver();
    // Settings are applied before the command, so a request carrying both rxFreq and REQFFT gets a
    // spectrum at the new frequency.
    if (request.has_rxfreq())
        rx.setFrequency(request.rxfreq());
    if (request.has_txfreq())
        txFrequency = request.txfreq();
    // Rate and size are capped here before the receiver sees them; the size cap keeps a spectrum
    // answer within the clients' payload limit.
    if (request.has_fftrate())
        rx.setSpectrumRate(static_cast<int>(std::min<quint32>(request.fftrate(), SimReceiver::maxRate)));
    if (request.has_fftsize())
        rx.setSpectrumSize(static_cast<int>(std::min<quint32>(request.fftsize(), maxSpectrumSize)));
    if (request.has_mode())
        rx.setMode(request.mode());
    if (request.has_gain())
        rx.setGain(request.gain());
    if (request.has_antenna())
        rx.setAntenna(static_cast<int>(request.antenna()));
    if (request.has_agc())
        rx.setAgc(request.agc());
    // A request may move just one filter edge, and the other keeps the demodulator's current
    // value: filterHi 3000 with a current low edge of 300 gives (300, 3000).
    if (request.has_filterlo() || request.has_filterhi()) {
        const int lo = request.has_filterlo() ? request.filterlo() : rx.demodulator().filterLow();
        const int hi = request.has_filterhi() ? request.filterhi() : rx.demodulator().filterHigh();
        rx.setFilter(lo, hi);
    }
    if (request.has_txdata())
        receiveTransmitAudio(request.txdata());
    if (!request.has_command())
        return;
    switch (request.command()) {
    case ORVOGuiMessage::STARTAUDIO:
        setStreaming(true);
        // Only the first STARTAUDIO sends the version unasked; GETINFO sends it at any time.
        if (!versionSent) {
            versionSent = true;
            sendInfo();
        }
        break;
    case ORVOGuiMessage::STOPAUDIO:
        setStreaming(false);
        break;
    case ORVOGuiMessage::REQFFT:
        if (spectrumAllowed())
            sendSpectrum();
        break;
    case ORVOGuiMessage::GETINFO:
        sendInfo();
        break;
    // Unknown commands are ignored and get no answer.
    default:
        break;
    }
}

void NativeSession::receiveTransmitAudio(const std::string& alaw)
{
    Transmitter* tx = transmitter();
    // Without a transmitter, the audio is dropped and not acknowledged.
    if (!tx)
        return;
    if (!tx->isKeyed(this)) {
        // The schema carries no user or password: only an open server lets
        // a native client transmit.
        if (tx->policy().kind() != TransmitPolicy::Kind::Everybody) {
            // The refusal answer and its log line come once per session. Later txData is dropped
            // without an acknowledgement.
            if (!refusalLogged) {
                qWarning().noquote() << "transmit refused from" << peer() << ": not allowed by --tx";
                // Said once, as the server's word on this client's keying.
                ORVOGuiMessageAnswer answer;
                answer.set_txrefused("the server allows no transmitting");
                send(frameOf(answer));
            }
            refusalLogged = true;
            return;
        }
        // Keys at the transmit frequency, or at the receive frequency until the client has set
        // one. The sideband follows the demodulator's mode.
        const quint64 frequency = txFrequency != 0 ? txFrequency : receiver().frequency();
        tx->key(this, peer(), double(frequency), Transmitter::lowerSidebandFor(receiver().demodulator().mode()), true);
    }
    tx->audio(this, QByteArray(alaw.data(), int(alaw.size())));
    ORVOGuiMessageAnswer answer;
    // A-law takes one byte per sample, so the byte count is the sample count.
    answer.set_txdataack(static_cast<quint32>(alaw.size()));
    send(frameOf(answer));
}

void NativeSession::sendSpectrum()
{
    SimReceiver& rx = receiver();
    // The spectrum is taken at the band clock's current time and sent together with the signal
    // strength, gain and rate.
    const QByteArray& bins = rx.spectrumFrame(bandTime());
    ORVOGuiMessageAnswer answer;
    answer.set_fftdata(bins.constData(), static_cast<size_t>(bins.size()));
    answer.set_rssi(rx.rssi());
    answer.set_gain(rx.gain());
    answer.set_fftrate(static_cast<quint32>(rx.spectrumRate()));
    send(frameOf(answer));
}

void NativeSession::sendInfo()
{
    ORVOGuiMessageAnswer answer;
    answer.set_version(std::string("orvo-simserver ") + OrvoVersion);
    answer.set_gain(receiver().gain());
    answer.set_fftrate(static_cast<quint32>(receiver().spectrumRate()));
    send(frameOf(answer));
}

void NativeSession::sendAudio(const QByteArray& alaw)
{
    ORVOGuiMessageAnswer answer;
    answer.set_rxdata(alaw.constData(), static_cast<size_t>(alaw.size()));
    // The signal strength goes with every audio block.
    answer.set_rssi(receiver().rssi());
    send(frameOf(answer));
}
