/*
 * Implements the native-server back-end; every operation runs on the back-end's thread. Each
 * setter records its value and writes it into one shared protocol-buffer request under
 * requestLock, then calls send(), which frames and writes that request. Incoming bytes go from
 * readServerTCPData() through the frame reader and the answer parser into report(), which turns
 * each answer event into a signal or a refusal. Transmit audio crosses from the capture's thread
 * through audioQueue under audioLock. On the back-end's thread it then passes through the pacer
 * and txBlocks into txdata requests, timed by paceTimer. keyed and linkUp are atomics that any
 * thread may read, while transmitting, the pacer and txBlocks are touched only on the back-end's
 * thread.
 */
#include "sdr/sdrorvo.h"

#include "core/audioformat.h"
#include "core/commands.h"
#include "core/debug.h"

#include <QMutexLocker>
#include <algorithm>
#include <cmath>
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
    // Same rule as setModeField(): an AGC value the schema's enum does not know is logged and left
    // out of the request.
    if (ORVOGuiMessage::AGC_IsValid(agc))
        request.set_agc(static_cast<ORVOGuiMessage::AGC>(agc));
    else
        debugPrint(1, "invalid agc %d not sent", agc);
}

void printProtocolDump(const char* title, const google::protobuf::Message& message)
{
    // The text dump is built only at debug level 5 or above, so the formatting cost is skipped
    // otherwise.
    if (debugLevel < 5)
        return;
    std::string text;
    google::protobuf::TextFormat::PrintToString(message, &text);
    debugPrint(5, "%s\n%s", title, text.c_str());
}

} // namespace

// paceTimer is single-shot and precise because pace() rearms it for each block's due time;
// monotonic starts the clock that pace() reads in milliseconds.
SdrORVO::SdrORVO(const QString& address, uint16_t port, QObject* parent)
    : Sdr(parent)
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
    paceTimer.setSingleShot(true);
    paceTimer.setTimerType(Qt::PreciseTimer);
    connect(&paceTimer, &QTimer::timeout, this, &SdrORVO::pace);
    monotonic.start();
}

SdrORVO::~SdrORVO() = default;

void SdrORVO::setRXFreq(uint32_t frequency)
{
    onThread([this, frequency] {
        QMutexLocker lock(&requestLock);
        // Kept so that sendStart() can resend it after a connect; the request field alone would be
        // lost at the next Clear().
        rxFrequency = frequency;
        request.set_rxfreq(frequency);
        send();
    });
}

void SdrORVO::setTXFreq(int frequency)
{
    onThread([this, frequency] {
        QMutexLocker lock(&requestLock);
        txFrequency = frequency;
        // A negative frequency goes out as its sign-extended 64-bit pattern, so -1 becomes 2^64 -
        // 1.
        request.set_txfreq(static_cast<uint64_t>(static_cast<int64_t>(frequency)));
        send();
    });
}

void SdrORVO::setAntenna(int value)
{
    onThread([this, value] {
        QMutexLocker lock(&requestLock);
        antenna = value;
        request.set_antenna(static_cast<uint32_t>(value));
        send();
    });
}

void SdrORVO::setPreamp(int gain)
{
    onThread([this, gain] {
        QMutexLocker lock(&requestLock);
        // Unlike the other settings, the gain is not kept, so sendStart() does not include it.
        request.set_gain(gain);
        send();
    });
}

void SdrORVO::setFilter(int low, int high)
{
    onThread([this, low, high] {
        QMutexLocker lock(&requestLock);
        filterLow = low;
        filterHigh = high;
        request.set_filterlo(low);
        request.set_filterhi(high);
        send();
    });
}

void SdrORVO::setMode(int value)
{
    onThread([this, value] {
        QMutexLocker lock(&requestLock);
        mode = value;
        setModeField(request, value);
        send();
    });
}

void SdrORVO::setAGC(int value)
{
    onThread([this, value] {
        QMutexLocker lock(&requestLock);
        agc = value;
        setAgcField(request, value);
        send();
    });
}

void SdrORVO::setFFT(int intervalMs, int size)
{
    onThread([this, intervalMs, size] {
        // Kept so that sendStart() can restart the spectrum requests at this interval after each
        // connect.
        fftIntervalMs = intervalMs;
        fftSize = size;
        // A zero interval stops the requests.
        connection.stopSpectrumRequests();
        connection.startSpectrumRequests(fftIntervalMs);
        QMutexLocker lock(&requestLock);
        request.set_fftsize(static_cast<uint32_t>(size));
        send();
    });
}

void SdrORVO::setFFTSampleRate(int rate)
{
    onThread([this, rate] {
        QMutexLocker lock(&requestLock);
        fftSampleRate = rate;
        request.set_fftrate(static_cast<uint32_t>(rate));
        send();
    });
}

void SdrORVO::setNotch(int value)
{
    onThread([this, value] {
        QMutexLocker lock(&requestLock);
        notch = value;
        request.set_notch(value);
        send();
    });
}

// Decided at once, so that the caller knows whether it is keyed: only a
// live connection can be keyed; a key press while disconnected sends nothing
// now or later.
void SdrORVO::setTX(bool on)
{
    // The server said no on this connection: refused before anything is sent.
    const bool key = on && linkUp.load() && transmitRefusal().isEmpty();
    // A repeat of the current state does nothing. keyed is stored here, before the queued
    // keyHere() runs, so isKeyed() answers at once.
    if (key == keyed.load())
        return;
    keyed.store(key);
    onThread([this, key] { keyHere(key); });
}

void SdrORVO::keyHere(bool on)
{
    // A key-up or a lost connection may come between setTX() and this queued call; either one
    // cancels the keying here.
    if (on && (!keyed.load() || !connection.isConnected())) {
        keyed.store(false);
        return;
    }
    if (!on) {
        // What was captured before the key-up leaves first.
        if (transmitting)
            sendQueuedAudio(true);
        {
            QMutexLocker lock(&audioLock);
            audioQueue.clear();
        }
        // Blocks, pacer and timer are emptied so that a later keying starts from nothing, and the
        // losses of this transmission are reported once.
        txBlocks.clear();
        pacer.reset();
        paceTimer.stop();
        reportStall();
    }
    // Only a change of the back-end thread's own view is logged.
    if (on == transmitting)
        return;
    transmitting = on;
    debugPrint(0, "transmit %s", on ? "on" : "off");
}

// The capture's thread: the samples are copied into the queue and the
// back-end's thread is woken; nothing here waits for the network.
void SdrORVO::transmitAudio(const QByteArray& samples)
{
    // Checked without a lock; audio that slips in just before a key-up is cleared by keyHere() or
    // dropped by sendQueuedAudio().
    if (!keyed.load())
        return;
    bool post = false;
    {
        QMutexLocker lock(&audioLock);
        audioQueue.append(samples);
        // Bounded: a back-end thread that stalls loses the oldest audio,
        // never the memory.
        constexpr int Most = AudioFormat::BytesPerSecond / 2;
        // The queue keeps the newest half second, BytesPerSecond / 2 bytes; the excess is counted
        // in samples for reportStall().
        if (audioQueue.size() > Most) {
            stalledSamples += (audioQueue.size() - Most) / AudioFormat::BytesPerSample;
            audioQueue.remove(0, audioQueue.size() - Most);
        }
        // At most one sendQueuedAudio() is queued at a time: audioPosted stays true until that
        // call swaps the queue out, so a burst of captures costs one wake-up.
        post = !audioPosted;
        audioPosted = true;
    }
    if (post)
        onThread([this] { sendQueuedAudio(false); });
}

void SdrORVO::sendQueuedAudio(bool keyUp)
{
    QByteArray samples;
    {
        QMutexLocker lock(&audioLock);
        samples.swap(audioQueue);
        audioPosted = false;
    }
    // At the key-up, keyed is already false, so keyUp lets the last audio through; with no
    // transmission or no connection, the swapped-out samples are discarded.
    if ((!keyed.load() && !keyUp) || !transmitting || !connection.isConnected())
        return;
    const int dropped = pacer.feed(samples);
    if (dropped > 0) {
        QMutexLocker lock(&audioLock);
        stalledSamples += dropped;
    }
    // While keyed, pace() sends only the blocks that are due; at the key-up, the drain loop sends
    // everything left at once.
    if (!keyUp) {
        pace();
        return;
    }
    QByteArray pcm;
    while (pacer.drain(&pcm))
        sendBlock(pcm);
}

void SdrORVO::pace()
{
    // Milliseconds as a double from the monotonic clock, the time base that pacer.next() and
    // nextDueMs() compare against.
    const double now = double(monotonic.nsecsElapsed()) / 1e6;
    QByteArray pcm;
    while (pacer.next(now, &pcm))
        sendBlock(pcm);
    const double due = pacer.nextDueMs();
    // A negative due time means nothing is waiting. Otherwise the timer waits until the next due
    // time, rounded up: due at 12.3 ms with now at 10.0 ms gives 3 ms, and an overdue block gives
    // 0.
    if (due < 0)
        paceTimer.stop();
    else
        paceTimer.start(int(std::max(0.0, std::ceil(due - now))));
}

void SdrORVO::sendBlock(const QByteArray& pcm)
{
    txBlocks.feed(pcm);
    QByteArray block;
    // Each complete block that txBlocks yields goes out as the txdata of its own request.
    while (txBlocks.next(&block)) {
        // Audio that waits in the connection beyond this is of no use and
        // would delay the requests behind it.
        if (connection.bytesToWrite() > MaxQueuedTxBytes) {
            ++droppedTxBlocks;
            continue;
        }
        // A block is written only while at most MaxQueuedTxBytes (3200) bytes still wait in the
        // connection.
        QMutexLocker lock(&requestLock);
        request.set_txdata(block.constData(), size_t(block.size()));
        send();
    }
}

void SdrORVO::reportStall()
{
    qint64 lost = 0;
    {
        QMutexLocker lock(&audioLock);
        // Swapped out under the lock, so the capture thread goes on counting from zero.
        std::swap(lost, stalledSamples);
    }
    // Our own thread fell behind, not the server.
    if (lost > 0)
        qWarning("native: the transmit thread fell behind; %lld ms of microphone audio dropped",
            static_cast<long long>(lost * 1000 / AudioFormat::SampleRate));
    if (droppedTxBlocks > 0)
        qWarning("native: the server took the microphone audio too slowly; %d blocks dropped", droppedTxBlocks);
    droppedTxBlocks = 0;
}

QString SdrORVO::transmitRefusal() const
{
    QMutexLocker lock(&refusalLock);
    return refusalNow;
}

// The server's no: kept for the next key press on this connection, and a
// transmission going on ends at once with the reason.
void SdrORVO::refuse(const QString& reason)
{
    {
        QMutexLocker lock(&refusalLock);
        refusalNow = reason;
    }
    // Read before keyed is cleared, so transmitRefused is emitted only when a keying was pending
    // or under way.
    const bool wasKeyed = keyed.load() || transmitting;
    keyed.store(false);
    keyHere(false);
    if (wasKeyed)
        emit transmitRefused(reason);
}

// Called at each connect and disconnect, so a refusal holds only for the connection it came on.
void SdrORVO::forgetRefusal()
{
    QMutexLocker lock(&refusalLock);
    refusalNow.clear();
}

void SdrORVO::startRX()
{
    onThread([this] {
        // When already connected, the start request goes out now; otherwise the wish stays with
        // the connection, and connected() sends the start request.
        if (connection.isConnected()) {
            sendStart();
            return;
        }
        debugPrint(0, "startRX");
        connection.setStartWanted(true);
    });
}

void SdrORVO::stopRX()
{
    onThread([this] {
        // The wish is withdrawn first, so a later reconnect does not start audio again; send()
        // drops STOPAUDIO while disconnected.
        connection.setStartWanted(false);
        sendCommand(ORVOGuiMessage::STOPAUDIO);
    });
}

QString SdrORVO::serverName() const
{
    QMutexLocker lock(&serverLock);
    return QStringLiteral("%1:%2").arg(serverAddress).arg(serverPort);
}

void SdrORVO::setServer(QString ip, uint16_t port)
{
    // Only stored: the new server is used at the next connectServer(true), not by a connection
    // that is already open.
    QMutexLocker lock(&serverLock);
    serverAddress = ip;
    serverPort = port;
}

void SdrORVO::setAutoReconnect(bool on)
{
    onThread([this, on] { connection.setAutoReconnect(on); });
}

void SdrORVO::connectServer(bool connect)
{
    onThread([this, connect] {
        // Any keying ends before the connection opens or closes, so no transmission carries over
        // to another connection.
        keyed.store(false);
        keyHere(false);
        if (!connect) {
            connection.close();
            return;
        }
        // Copied under serverLock and released before open(), so a setServer() from another thread
        // is not held up by the connect.
        QMutexLocker lock(&serverLock);
        const QString address = serverAddress;
        const uint16_t port = serverPort;
        lock.unlock();
        connection.open(address, port);
    });
}

void SdrORVO::sayGoodbye()
{
    keyed.store(false);
    // Unkeying before close() lets the last captured audio leave on the open connection.
    keyHere(false);
    connection.close();
    done();
}

void SdrORVO::readServerTCPData()
{
    while (connection.bytesAvailable() > 0) {
        // Each read is capped by receiver.room() and by the size of readChunk.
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
                // An answer that fails to parse discards everything the reader holds, and reading
                // goes on with the next bytes.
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
    forgetRefusal();
    linkUp.store(true);
    connection.stopSpectrumRequests();
    // Bytes left from the previous connection would otherwise be framed together with the new
    // stream.
    receiver.reset();
    if (connection.startWanted())
        sendStart();
    emit controlCommand(CommandOrigin::Sdr, CONNECT, 1);
}

// The spectrum requests go on: they are dropped by send() while disconnected.
void SdrORVO::disconnected()
{
    linkUp.store(false);
    forgetRefusal();
    receiver.reset();
    // A new connection starts unkeyed.
    keyed.store(false);
    keyHere(false);
    // While a dropped connection is being brought back the user's wish
    // stands: Connect stays on, and pressing it gives the connection up.
    if (!connection.isReconnecting())
        emit controlCommand(CommandOrigin::Sdr, CONNECT, 0);
}

void SdrORVO::send()
{
    // Returns before Clear(), so while disconnected the fields stay in the request and leave with
    // the next one.
    if (!connection.isConnected())
        return;
    QMutexLocker lock(&sendLock);
    switch (frame.build(request)) {
    case OrvoFrameWriter::Result::Empty:
        return;
    case OrvoFrameWriter::Result::TooLarge:
        debugPrint(0, "request too large, not sent %zu", frame.payloadSize());
        // An oversized request is discarded whole, settings included, so the next request starts
        // empty.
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
        // Rebuilt from the kept values, so every setting made before the connection reaches the
        // server together with STARTAUDIO.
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
    // Spectrum requests resume only after the start request has gone out, at the interval setFFT()
    // last chose.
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
    // false makes readServerTCPData() drop the reader's buffer; one answer may yield several
    // events, reported in order.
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
    case OrvoAnswerParser::EventKind::TransmitRefused:
        // The server's reason is read as UTF-8 and prefixed for the status line.
        refuse(QStringLiteral("transmit refused: %1").arg(QString::fromUtf8(event.data)));
        break;
    case OrvoAnswerParser::EventKind::Version:
        // The version bytes are written raw to stdout and flushed at once, apart from the debug
        // log.
        std::fputs("connected to client version ", stdout);
        std::fwrite(event.data.constData(), 1, static_cast<size_t>(event.data.size()), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
        break;
    }
}
