/*
 * Holds a capture stream of the sound server open while it is wanted, reads everything the stream
 * delivers, and emits it scaled and resampled only while keyed. Calls from any thread
 * (setCaptureOpen, close) change the atomic wish in wanted and post openHere or closeHere to the
 * link. openHere connects the link when needed, chooseSource lists the sources only when a device
 * is named, and connectStream makes the record stream and starts the watch timer. readAvailable
 * hands each fragment to deliver, which feeds the CaptureClock and marks the capture open at its
 * first samples; watch fails a silent stream, and fail closes it, stores the refusal text and
 * schedules a retry. The refusal text and the device name are shared with other threads under
 * textLock.
 */
#include "audio/audiocapture.h"

#include "audio/pulselink.h"

#include <QDebug>
#include <QMutexLocker>
#include <cmath>
#include <pulse/pulseaudio.h>
#include <samplerate.h>
#include <vector>

AudioCapture::AudioCapture()
    : link(std::make_unique<PulseLink>("orvo capture", "capture"))
{
    // Started before any stream exists, because deliver and watch measure lastDataNs and the
    // clock's arrival times against this timer.
    monotonic.start();
    setRefusal(QStringLiteral("no audio to transmit: the capture is not open"));
}

AudioCapture::~AudioCapture()
{
    {
        // closeHere needs the link's lock. Clearing wanted first makes any openHere that is still
        // pending return without reopening.
        PulseLink::Lock lock(*link);
        wanted.store(false);
        closeHere();
    }
    // The resampler is freed only after the link is destroyed, because the link's callbacks reach
    // deliver, which uses it.
    link.reset();
    if (resampler)
        src_delete(resampler);
}

void AudioCapture::setInputDevice(const QString& name)
{
    QMutexLocker lock(&textLock);
    inputDeviceName = name;
}

QString AudioCapture::keyRefusal() const
{
    // An open capture has no refusal, whatever text was stored last.
    if (opened.load())
        return QString();
    QMutexLocker lock(&textLock);
    return refusal;
}

void AudioCapture::setRefusal(const QString& reason)
{
    QMutexLocker lock(&textLock);
    refusal = reason;
}

void AudioCapture::close()
{
    // Cleared before the post, so that an openHere or a retry already queued finds wanted false
    // and does nothing.
    wanted.store(false);
    link->post([this] { closeHere(); });
}

void AudioCapture::setCaptureOpen(bool held)
{
    // exchange returns the previous wish, so repeating the same value posts nothing. Calling true,
    // true, false posts one openHere and one closeHere.
    if (wanted.exchange(held) == held)
        return;
    if (held)
        link->post([this] { openHere(); });
    else
        link->post([this] { closeHere(); });
}

// The sound server's thread from here on.
void AudioCapture::openHere()
{
    // These guards make the duplicate calls (from setCaptureOpen, the retry timer and the connect
    // callback) open at most one stream: a pending listing counts as an opening in progress.
    if (!wanted.load() || stream || listing)
        return;
    switch (link->state()) {
    case PulseLink::State::Ready:
        chooseSource();
        return;
    // The callback given to startConnect calls openHere again once the link is ready.
    case PulseLink::State::Connecting:
        return;
    case PulseLink::State::Failed:
        break;
    }
    // Connected lazily, and again after the server went away: the stream
    // follows once the connection is ready.
    const bool started = link->startConnect([this] {
        // A failure is reported only while the capture is still wanted and no retry is pending, so
        // a pending retry is not doubled by a second fail.
        if (link->state() == PulseLink::State::Ready)
            openHere();
        else if (link->state() == PulseLink::State::Failed && wanted.load() && !retryTimer)
            fail(QStringLiteral("no sound server (%1)")
                     .arg(QString::fromUtf8(pa_strerror(pa_context_errno(link->context())))));
    });
    // Connecting could not even begin: fail reports the link's own error text and schedules the
    // retry.
    if (!started && !retryTimer)
        fail(QStringLiteral("no sound server (%1)").arg(link->errorString()));
}

void AudioCapture::chooseSource()
{
    QString wantedName;
    {
        QMutexLocker lock(&textLock);
        wantedName = inputDeviceName;
    }
    // No name means the server's default source, with no listing round trip.
    if (wantedName.isEmpty()) {
        connectStream(QString());
        return;
    }
    // Listed anew at each opening: a sink made after the start is found.
    sources.clear();
    // The server calls back once per source with eol 0, then once with eol set; the device is
    // chosen only at that last call.
    listing = pa_context_get_source_info_list(
        link->context(),
        [](pa_context*, const pa_source_info* info, int eol, void* userdata) {
            auto* capture = static_cast<AudioCapture*>(userdata);
            if (eol == 0) {
                if (info)
                    capture->sources.append({ QString::fromUtf8(info->name), QString::fromUtf8(info->description) });
                return;
            }
            // The finished operation is released and listing is cleared before connecting, so
            // openHere's listing guard stops blocking.
            pa_operation_unref(capture->listing);
            capture->listing = nullptr;
            // The name is read again here because setInputDevice may have changed it while the
            // list was coming in.
            QString name;
            {
                QMutexLocker lock(&capture->textLock);
                name = capture->inputDeviceName;
            }
            const int index = DeviceMatcher::match(capture->sources, name);
            // An unknown name gives a warning and the default source rather than no capture at
            // all.
            if (index < 0)
                qWarning("%s",
                    qPrintable(
                        DeviceMatcher::unknownDeviceWarning(DeviceMatcher::Mode::Input, capture->sources, name)));
            if (capture->wanted.load())
                capture->connectStream(index < 0 ? QString() : capture->sources.at(index).name);
        },
        this);
    // The listing could not be started, so the default source is used.
    if (!listing)
        connectStream(QString());
}

void AudioCapture::connectStream(const QString& source)
{
    // These guards repeat openHere's, because the listing callback can arrive after close or after
    // a stream has already been made.
    if (stream || !wanted.load())
        return;
    pa_sample_spec spec {};
    spec.format = PA_SAMPLE_S16LE;
    spec.rate = uint32_t(SampleRate);
    spec.channels = 1;
    stream = pa_stream_new(link->context(), "transmit audio", &spec, nullptr);
    if (!stream) {
        fail(QStringLiteral("the sound server refused a capture stream"));
        return;
    }
    pa_stream_set_state_callback(
        stream, [](pa_stream*, void* userdata) { static_cast<AudioCapture*>(userdata)->streamChanged(); }, this);
    pa_stream_set_read_callback(
        stream, [](pa_stream*, size_t, void* userdata) { static_cast<AudioCapture*>(userdata)->readAvailable(); },
        this);
    pa_buffer_attr attributes {};
    // maxlength of -1 leaves the server's default. fragsize is one period's bytes; at 8000
    // samples/s and 2 bytes per sample, 20 ms comes to 320 bytes. PA_STREAM_ADJUST_LATENCY lets
    // the server size its buffering to that.
    attributes.maxlength = uint32_t(-1);
    attributes.fragsize = uint32_t(SampleRate * AudioFormat::BytesPerSample * PeriodMs / 1000);
    const QByteArray name = source.toUtf8();
    if (pa_stream_connect_record(stream, name.isEmpty() ? nullptr : name.constData(), &attributes,
            pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY))
        < 0) {
        fail(QStringLiteral("capture source %1 does not open (%2)")
                 .arg(source.isEmpty() ? QStringLiteral("(default)") : source,
                     QString::fromUtf8(pa_strerror(pa_context_errno(link->context())))));
        return;
    }
    int error = 0;
    // The resampler is made once and kept across reopenings. If src_new fails it stays null, and
    // process then only scales the samples.
    if (!resampler)
        resampler = src_new(SRC_SINC_FASTEST, 1, &error);
    // Each opening starts a new clock measurement, drops any half sample left from the last
    // stream, and counts the stall time from now, so a new stream that stays silent fails after
    // StallMs.
    clock.reset();
    oddByte.clear();
    wasKeyed = false;
    delivered = false;
    openedNs = monotonic.nsecsElapsed();
    lastDataNs = openedNs;
    setRefusal(QStringLiteral("no audio to transmit: the capture is opening"));
    // Any older watch timer is cancelled first, so only one watch chain runs at a time.
    link->cancel(watchTimer);
    watchTimer = link->after(WatchMs, [this] {
        watchTimer = nullptr;
        watch();
    });
}

void AudioCapture::streamChanged()
{
    const pa_stream_state_t state = pa_stream_get_state(stream);
    // Reaching READY only logs; the capture counts as open only at its first samples (deliver).
    // Every failed or terminated state goes through fail.
    if (state == PA_STREAM_READY) {
        qInfo("capture: %s open", pa_stream_get_device_name(stream));
        return;
    }
    if (!PA_STREAM_IS_GOOD(state))
        fail(QStringLiteral("the sound server ended the capture stream (%1)")
                 .arg(QString::fromUtf8(pa_strerror(pa_context_errno(link->context())))));
}

void AudioCapture::closeHere()
{
    // The timers are cancelled first, so neither a watch nor a retry fires on a closed stream;
    // fail schedules its own retry after this.
    link->cancel(watchTimer);
    watchTimer = nullptr;
    link->cancel(retryTimer);
    retryTimer = nullptr;
    if (listing) {
        pa_operation_cancel(listing);
        pa_operation_unref(listing);
        listing = nullptr;
    }
    // The exchange both clears opened, so keyRefusal gives its text again, and tells whether a
    // close is worth logging.
    const bool wasOpen = opened.exchange(false);
    if (stream) {
        // The callbacks are detached before disconnecting; otherwise the state change the
        // disconnect causes would reach streamChanged and call fail again.
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_set_read_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
        stream = nullptr;
    }
    oddByte.clear();
    setRefusal(QStringLiteral("no audio to transmit: the capture is not open"));
    if (wasOpen)
        qInfo("capture: closed");
}

void AudioCapture::fail(const QString& reason)
{
    // The stream is closed first, then the generic refusal text is overwritten with the reason.
    // failed is emitted on the server's thread.
    closeHere();
    const QString text = QStringLiteral("no audio to transmit: %1").arg(reason);
    setRefusal(text);
    qWarning("capture: %s", qPrintable(reason));
    emit failed(reason);
    retryLater();
}

void AudioCapture::retryLater()
{
    // At most one retry is pending, and none once the capture is no longer wanted.
    if (!wanted.load() || retryTimer)
        return;
    retryTimer = link->after(RetryMs, [this] {
        retryTimer = nullptr;
        openHere();
    });
    // No connection to time it with: the next wish to open tries again.
}

void AudioCapture::watch()
{
    if (!stream)
        return;
    const qint64 silentNs = monotonic.nsecsElapsed() - lastDataNs;
    // StallMs is converted to nanoseconds: 1000 ms becomes 1e9 ns. delivered tells a source that
    // never sent anything from one that stopped.
    if (silentNs > qint64(StallMs) * 1000000) {
        fail(delivered ? QStringLiteral("the capture source stopped delivering")
                       : QStringLiteral("the capture source delivers nothing"));
        return;
    }
    // The timer is set again every WatchMs while data keeps coming, so a stall is noticed within
    // StallMs plus WatchMs.
    watchTimer = link->after(WatchMs, [this] {
        watchTimer = nullptr;
        watch();
    });
}

void AudioCapture::readAvailable()
{
    // Each callback drains every fragment that is readable. A peek error or an empty peek ends the
    // loop without a drop.
    while (stream && pa_stream_readable_size(stream) > 0) {
        const void* data = nullptr;
        size_t bytes = 0;
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0)
            return;
        // A hole (lost samples) is skipped; the clock sees the gap.
        if (data)
            deliver(static_cast<const char*>(data), int(bytes));
        // Every peek must be followed by a drop, holes included; otherwise the same fragment would
        // be peeked again.
        pa_stream_drop(stream);
    }
}

void AudioCapture::deliver(const char* data, int size)
{
    const qint64 now = monotonic.nsecsElapsed();
    lastDataNs = now;
    // The first samples mark the capture open, so keyRefusal returns empty from then on.
    if (!delivered) {
        delivered = true;
        opened.store(true);
    }
    // A fragment can split a 16-bit sample, so the odd trailing byte is held back and put in front
    // of the next fragment. For example, 321 bytes give 160 samples and keep 1 byte; the next 319
    // bytes plus that byte give 320 bytes.
    QByteArray bytes = oddByte + QByteArray::fromRawData(data, size);
    oddByte.clear();
    if (bytes.size() % 2 != 0) {
        oddByte = bytes.right(1);
        bytes.chop(1);
    }
    // The clock is fed while unkeyed too, so the ratio is already measured when the key comes. It
    // is stored atomically for clockRatio callers on other threads.
    clock.arrived(bytes.size() / 2, now * 1e-9);
    ratio.store(clock.ratio());
    // Unkeyed blocks are thrown away, and wasKeyed is reset so that the next key starts the
    // resampler from a clean state.
    if (!keyed.load()) {
        wasKeyed = false;
        return;
    }
    if (!wasKeyed) {
        // A new transmission: nothing of the last one's filter state.
        if (resampler)
            src_reset(resampler);
        wasKeyed = true;
    }
    const QByteArray out = process(bytes, gain.load(), clock.ratio(), resampler);
    if (!out.isEmpty())
        emit captured(out);
}

QByteArray AudioCapture::process(const QByteArray& pcm, float gain, double ratio, SRC_STATE_tag* resampler)
{
    // Each little-endian sample becomes a float in [-1, 1) times the gain. Bytes 0x00 0x40 give
    // 16384, which becomes 0.5 × gain.
    const int count = pcm.size() / 2;
    const float scale = gain / 32768.0f;
    std::vector<float> in(static_cast<size_t>(count));
    const auto* p = reinterpret_cast<const uchar*>(pcm.constData());
    for (int i = 0; i < count; ++i)
        in[size_t(i)] = float(int16_t(quint16(p[2 * i]) | quint16(p[2 * i + 1]) << 8)) * scale;

    // Without a usable resampler the samples leave as captured, so the
    // output is the input's size whatever the ratio.
    std::vector<float> resampled;
    const std::vector<float>* out = &in;
    if (resampler && count > 0) {
        // Room for ceil(count × ratio) frames plus 16 as a margin. 160 samples at a ratio of 1.001
        // give 161 + 16 = 177.
        resampled.resize(size_t(std::ceil(count * ratio)) + 16);
        SRC_DATA data {};
        data.data_in = in.data();
        data.input_frames = count;
        data.data_out = resampled.data();
        data.output_frames = long(resampled.size());
        data.src_ratio = ratio;
        // If src_process reports an error, the scaled input is emitted instead.
        if (src_process(resampler, &data) == 0) {
            resampled.resize(size_t(data.output_frames_gen));
            out = &resampled;
        }
    }
    const int produced = int(out->size());
    QByteArray bytes(produced * 2, Qt::Uninitialized);
    auto* q = reinterpret_cast<uchar*>(bytes.data());
    for (int i = 0; i < produced; ++i) {
        // Scaled back by 32768 and clamped, so 1.0 gives 32768 and is clamped to 32767.
        const auto s = qint16(qBound(-32768L, std::lround((*out)[size_t(i)] * 32768.0f), 32767L));
        q[2 * i] = uchar(quint16(s) & 0xff);
        q[2 * i + 1] = uchar(quint16(s) >> 8);
    }
    return bytes;
}
