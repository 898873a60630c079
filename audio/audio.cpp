/*
 * Plays received 16-bit mono audio through a PulseAudio playback stream. With compensation on,
 * each received block goes through the drift state, which picks a resampling ratio from how much
 * audio waits; libsamplerate converts the block and the play queue holds it. Without compensation,
 * blocks are queued as they come. The sound server's thread pulls from the queue in feed(), woken
 * by the stream's write callback or by an eventfd written after each block or volume change.
 * queueLock guards the queue, the fill bookkeeping and the sink name, and senderLock guards the
 * drift and trace state; where both are held, senderLock is taken first.
 */
#include "audio/audio.h"

#include "audio/pulselink.h"
#include "core/audioformat.h"

#include <QDebug>
#include <QMutexLocker>
#include <cmath>
#include <pulse/pulseaudio.h>
#include <samplerate.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

namespace {

// The least of the sinc converters: a 97 dB, band-limited conversion whose
// ratio may change from call to call, gliding within a call.
constexpr int ResamplerQuality = SRC_SINC_FASTEST;
constexpr int DriftReportMs = 10000;

// Set to 1, this switches compensation off, so blocks are queued as they come.
bool thresholdsOnly()
{
    return qEnvironmentVariableIntValue("ORVO_AUDIO_THRESHOLDS_ONLY") == 1;
}

int evenBytes(qint64 bytes)
{
    // Clears the lowest bit so a byte count never splits a 16-bit sample: 4801 becomes 4800.
    return int(bytes & ~qint64(1));
}

int bytesFor(int rate, qint64 milliseconds)
{
    // At 48000 Hz and 20 ms, with two bytes to a mono S16 sample: 48000 * 2 * 20 / 1000 = 1920
    // bytes; the product is taken in 64 bits before the division.
    return evenBytes(qint64(rate) * AudioFormat::BytesPerSample * milliseconds / 1000);
}

} // namespace

// A rate of 0 or below falls back to AudioFormat::SampleRate. The wake event and the stream are
// set up under the link's lock; the constructor then waits until the stream is ready or has
// failed, and only a ready stream makes the output usable. When it is not, nothing plays:
// audioRX() drops every block and run() returns at once.
Audio::Audio(const char* audioDevice, const char* mixer, const char* volumeMixer, const char* micMixer, int sampleRate)
    : QThread(nullptr)
    , rate(sampleRate > 0 ? sampleRate : AudioFormat::SampleRate)
    , bytesPerSecond(rate * AudioFormat::BytesPerSample)
    , periodBytes(bytesFor(rate, PeriodMs))
    , wantedSink(QString::fromLocal8Bit(audioDevice))
    , compensating(!thresholdsOnly())
    , drift(rate)
    , tracing(qEnvironmentVariableIntValue("ORVO_AUDIO_TRACE") == 1)
{
    Q_UNUSED(mixer)
    Q_UNUSED(volumeMixer)
    Q_UNUSED(micMixer)
    streamClock.start();
    reportClock.start();
    if (compensating) {
        int error = 0;
        // One channel; on failure the constructor turns compensation off instead of giving up.
        resampler = src_new(ResamplerQuality, 1, &error);
        if (!resampler) {
            qWarning("Audio: no resampler (%s), received audio plays as it comes", src_strerror(error));
            compensating = false;
        }
    }
    playQueue = std::make_unique<PlayQueue>(bytesPerSecond, periodBytes);
    link = std::make_unique<PulseLink>("orvo", "output");
    // Non-blocking, so a read with nothing pending does not stall the server's thread; writes add
    // to a counter, so several wakes before one read become a single event.
    wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd >= 0 && link->connect()) {
        // openStream() treats an empty name as the server's default sink.
        wantedSink = link->choose(DeviceMatcher::Mode::Output, wantedSink);
        PulseLink::Lock lock(*link);
        wakeEvent = link->api()->io_new(
            link->api(), wakeFd, PA_IO_EVENT_INPUT,
            [](pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t, void* userdata) {
                // Drained before the work, so a wake written during the work makes the event fire
                // again instead of being lost.
                wakeEventRead(fd);
                auto* audio = static_cast<Audio*>(userdata);
                audio->applyVolume();
                audio->feed();
            },
            this);
        // Subscribed before the stream opens, so a returning named sink is noticed from the start.
        followNamedSink();
        if (openStream())
            outputUsable.store(link->waitFor([this] {
                const pa_stream_state_t state = pa_stream_get_state(stream);
                return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
            }) && pa_stream_get_state(stream) == PA_STREAM_READY);
    }
    if (!outputUsable.load()) {
        qWarning("Audio: no usable audio output device, received audio is dropped");
        if (link->isConnected())
            qInfo("Audio: the sound server did not open a playback stream");
        else
            qInfo("Audio: no sound server (%s)", qPrintable(link->errorString()));
        // closing is set first, so neither a state change nor a timer opens the stream again.
        PulseLink::Lock lock(*link);
        closing = true;
        closeStream();
        return;
    }
    // Set last: until here, audioRX() drops every block.
    running.store(true);
}

Audio::~Audio()
{
    // Stops run()'s loop and waits for it before anything it reads is torn down.
    terminate();
    wait();
    if (link) {
        {
            // Under the link's lock, as with every change to the stream made outside the server's
            // thread.
            PulseLink::Lock lock(*link);
            closing = true;
            closeStream();
            if (wakeEvent)
                link->api()->io_free(wakeEvent);
            wakeEvent = nullptr;
        }
        link.reset();
    }
    if (wakeFd >= 0)
        ::close(wakeFd);
    if (resampler)
        src_delete(resampler);
}

// The sound server's thread, or its lock held: a playback stream on the
// wanted sink (the default one when it is not there).
bool Audio::openStream()
{
    pa_sample_spec spec {};
    spec.format = PA_SAMPLE_S16LE;
    spec.rate = uint32_t(rate);
    spec.channels = 1;
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "phone");
    stream = pa_stream_new_with_proplist(link->context(), "received audio", &spec, nullptr, properties);
    pa_proplist_free(properties);
    if (!stream)
        return false;
    pa_stream_set_state_callback(
        stream, [](pa_stream*, void* userdata) { static_cast<Audio*>(userdata)->streamChanged(); }, this);
    pa_stream_set_write_callback(
        stream, [](pa_stream*, size_t, void* userdata) { static_cast<Audio*>(userdata)->feed(); }, this);
    // The server moves the stream to the default sink when its own goes away.
    pa_stream_set_moved_callback(
        stream,
        [](pa_stream* moved, void* userdata) {
            auto* audio = static_cast<Audio*>(userdata);
            const QString name = QString::fromUtf8(pa_stream_get_device_name(moved));
            qInfo("Audio: playing on %s", qPrintable(name));
            QMutexLocker lock(&audio->queueLock);
            audio->playingOn = name;
        },
        this);

    pa_buffer_attr attributes {};
    // -1 leaves maxlength and fragsize to the server; playback starts once one period is there
    // (prebuf), and the server asks for more once half a period has room (minreq).
    attributes.maxlength = uint32_t(-1);
    attributes.tlength = uint32_t(bytesFor(rate, OutputTargetMs));
    attributes.prebuf = uint32_t(periodBytes);
    attributes.minreq = uint32_t(periodBytes / 2);
    attributes.fragsize = uint32_t(-1);
    // With ADJUST_LATENCY, tlength is the whole latency including the sink; the timing updates
    // keep what streamFill() reads current.
    const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING
        | PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_START_UNMUTED);
    const QByteArray sink = wantedSink.toUtf8();
    pa_cvolume level;
    // The volume runs from 0 to 256 and maps linearly, so 128 is half. volumeChanged is cleared
    // because the stream starts at this level, so applyVolume() has nothing to resend.
    pa_cvolume_set(&level, 1, pa_sw_volume_from_linear(volume.load() / 256.0));
    volumeChanged.store(false);
    if (pa_stream_connect_playback(
            stream, sink.isEmpty() ? nullptr : sink.constData(), &attributes, flags, &level, nullptr)
        < 0) {
        // A failed connect frees the stream here; when the reopen timer called this, it arms
        // itself again.
        pa_stream_unref(stream);
        stream = nullptr;
        return false;
    }
    return true;
}

void Audio::closeStream()
{
    // The reopen timer goes first so it cannot open a new stream after this.
    if (reopenTimer)
        link->api()->time_free(reopenTimer);
    reopenTimer = nullptr;
    if (!stream)
        return;
    // The callbacks are cleared before disconnecting, so the state change this causes never
    // reaches streamChanged() and schedules a reopen.
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_set_write_callback(stream, nullptr, nullptr);
    pa_stream_set_moved_callback(stream, nullptr, nullptr);
    pa_stream_disconnect(stream);
    pa_stream_unref(stream);
    stream = nullptr;
    QMutexLocker lock(&queueLock);
    playingOn.clear();
}

void Audio::streamChanged()
{
    const pa_stream_state_t state = pa_stream_get_state(stream);
    // Lets a wait on the link, such as the constructor's, look at the new state.
    link->signal();
    if (state == PA_STREAM_READY) {
        if (reopening)
            qInfo("Audio: playing on %s again", pa_stream_get_device_name(stream));
        reopening = false;
        QMutexLocker lock(&queueLock);
        playingOn = QString::fromUtf8(pa_stream_get_device_name(stream));
        return;
    }
    // States short of ready (still connecting) need nothing. A stream that fails while closing, or
    // during the constructor's wait before the output counts as usable, is not reopened.
    if (PA_STREAM_IS_GOOD(state) || closing || !outputUsable.load())
        return;
    // The server ended the stream (its sink went away), or refused a new
    // one: what was queued is stale by the time another one plays. One line
    // however long the sink stays away.
    if (!reopening)
        qWarning("Audio: the sound server ended the playback stream (%s); opening it again",
            pa_strerror(pa_context_errno(link->context())));
    reopening = true;
    // The stream is not disconnected, since it has already failed or terminated; the callbacks are
    // dropped before the last reference goes.
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_set_write_callback(stream, nullptr, nullptr);
    pa_stream_set_moved_callback(stream, nullptr, nullptr);
    pa_stream_unref(stream);
    stream = nullptr;
    {
        QMutexLocker lock(&queueLock);
        playingOn.clear();
        // The queue and the fill figures start from zero, so the next stream gets no stale audio
        // and estimatedFill() counts nothing that no sink holds.
        playQueue->clear();
        fillAfterFeed = 0;
        sinkBytes.store(0);
    }
    scheduleReopen();
}

// A named sink that comes (back) takes the stream (back): the server had
// moved it to the default sink when the named one went away.
void Audio::followNamedSink()
{
    if (wantedSink.isEmpty())
        return;
    pa_context_set_subscribe_callback(
        link->context(),
        [](pa_context* context, pa_subscription_event_type_t type, uint32_t, void* userdata) {
            auto* audio = static_cast<Audio*>(userdata);
            // Only the arrival of a sink matters, and only while the stream plays.
            if ((type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) != PA_SUBSCRIPTION_EVENT_NEW || !audio->stream
                || pa_stream_get_state(audio->stream) != PA_STREAM_READY)
                return;
            const QByteArray sink = audio->wantedSink.toUtf8();
            // Already on the wanted sink, for example when some other sink appears.
            if (sink == pa_stream_get_device_name(audio->stream))
                return;
            // Refused harmlessly when the new sink is another one.
            pa_operation* operation = pa_context_move_sink_input_by_name(
                context, pa_stream_get_index(audio->stream), sink.constData(), nullptr, nullptr);
            if (operation)
                pa_operation_unref(operation);
        },
        this);
    // Sink events only; the callback above sorts them.
    pa_operation* operation = pa_context_subscribe(link->context(), PA_SUBSCRIPTION_MASK_SINK, nullptr, nullptr);
    if (operation)
        pa_operation_unref(operation);
}

void Audio::scheduleReopen()
{
    // One timer at a time, and none after closing.
    if (reopenTimer || closing)
        return;
    reopenTimer = pa_context_rttime_new(
        link->context(), pa_rtclock_now() + ReopenMs * PA_USEC_PER_MSEC,
        [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata) {
            auto* audio = static_cast<Audio*>(userdata);
            // Freed in its own callback so reopenTimer is null again and a further
            // scheduleReopen() can arm a new timer.
            audio->link->api()->time_free(audio->reopenTimer);
            audio->reopenTimer = nullptr;
            if (audio->closing || audio->stream)
                return;
            // While the connection to the server is down, wait another ReopenMs instead of trying
            // to open.
            if (pa_context_get_state(audio->link->context()) != PA_CONTEXT_READY) {
                audio->scheduleReopen();
                return;
            }
            if (!audio->openStream())
                audio->scheduleReopen();
        },
        this);
}

void Audio::wakeEventRead(int fd)
{
    eventfd_t count = 0;
    eventfd_read(fd, &count);
}

void Audio::wakeFeeder()
{
    if (wakeFd >= 0)
        eventfd_write(wakeFd, 1);
}

// Splits the stream's latency. total is all the audio between the write pointer and the speaker;
// buffered is total less the sink's and the transport's share. At 96000 bytes a second, a 60 ms
// latency with a 40 ms sink part gives total 5760 and buffered 1920. A negative latency counts as
// none, and a sink part above the latency leaves buffered at 0.
bool Audio::streamFill(int* buffered, int* total) const
{
    pa_usec_t latency = 0;
    int negative = 0;
    const pa_timing_info* timing = pa_stream_get_timing_info(stream);
    if (!timing || pa_stream_get_latency(stream, &latency, &negative) < 0)
        return false;
    if (negative)
        latency = 0;
    const pa_usec_t sink = timing->sink_usec + timing->transport_usec;
    const auto bytesOf = [this](pa_usec_t usec) { return evenBytes(qint64(usec) * bytesPerSecond / 1000000); };
    *total = bytesOf(latency);
    *buffered = bytesOf(latency > sink ? latency - sink : 0);
    return true;
}

// The sound server's thread: hands the stream what the queue has for it.
// The work is a copy into the server's own buffer, nothing more.
void Audio::feed()
{
    if (!stream || pa_stream_get_state(stream) != PA_STREAM_READY)
        return;
    const size_t writable = pa_stream_writable_size(stream);
    // -1 is the library's error value; fewer than 2 bytes cannot hold one sample.
    if (writable == size_t(-1) || writable < 2)
        return;
    const double now = seconds();
    int buffered = 0;
    int total = 0;
    bool timed = streamFill(&buffered, &total);
    if (!timed || total == 0) {
        // The server has not yet reported on what it was given (the first
        // tens of milliseconds of a stream): our own account until it does.
        QMutexLocker lock(&queueLock);
        // What was left after the last feed, less what has played since.
        buffered = estimatedFill(now);
        total = buffered + sinkBytes.load();
        timed = false;
    }
    void* buffer = nullptr;
    size_t size = writable;
    if (pa_stream_begin_write(stream, &buffer, &size) < 0 || !buffer)
        return;
    // begin_write may offer more or less than was asked; the smaller amount is used, rounded down
    // to whole samples.
    const int maxBytes = int(qMin(size, writable)) & ~1;
    auto* out = static_cast<char*>(buffer);
    QMutexLocker lock(&queueLock);
    int written = 0;
    if (compensating) {
        // Whatever the queue holds; once it is dry, the concealment when
        // the stream is down to its last period.
        written = playQueue->pull(out, maxBytes, buffered, now);
        // The second pull sees the level raised by what the first one wrote, and the queue decides
        // from that whether to conceal.
        if (written > 0 && written < maxBytes && playQueue->size() == 0)
            written += playQueue->pull(out + written, maxBytes - written, buffered + written, now);
    } else {
        written = playQueue->pullAsReceived(out, maxBytes);
    }
    // The drift loop keeps what waits before the sink near its target; the
    // sink's own buffer is a fixed delay after that, reported beside it.
    fillAfterFeed = buffered + written;
    // fillAfterFeed and fedAt are the basis of estimatedFill() until the next feed.
    fedAt = now;
    // In the estimated case, total - buffered is sinkBytes already.
    if (timed)
        sinkBytes.store(total - buffered);
    // Unlocked before the server call, so block producers are not held up by it.
    lock.unlock();
    if (written > 0)
        pa_stream_write(stream, buffer, size_t(written), nullptr, 0, PA_SEEK_RELATIVE);
    else
        pa_stream_cancel_write(stream);
}

void Audio::applyVolume()
{
    if (!volumeChanged.exchange(false) || !stream || pa_stream_get_state(stream) != PA_STREAM_READY)
        return;
    pa_cvolume level;
    pa_cvolume_set(&level, 1, pa_sw_volume_from_linear(volume.load() / 256.0));
    pa_operation* operation
        = pa_context_set_sink_input_volume(link->context(), pa_stream_get_index(stream), &level, nullptr, nullptr);
    if (operation)
        pa_operation_unref(operation);
}

bool Audio::isPlaying() const
{
    QMutexLocker lock(&queueLock);
    return playQueue->isPlaying();
}

QString Audio::sinkName() const
{
    QMutexLocker lock(&queueLock);
    return playingOn;
}

double Audio::ratio() const
{
    QMutexLocker lock(&senderLock);
    return drift.ratio();
}

void Audio::startStream(double ratio)
{
    // Ratios outside 0.9 to 1.1, and values that are not a number, fall back to 1.0. The next
    // queueResampled() applies the ratio and resets the drift state.
    startRatio.store(ratio > 0.9 && ratio < 1.1 ? ratio : 1.0);
    newStream.store(true);
}

std::optional<double> Audio::measuredRatio() const
{
    QMutexLocker lock(&senderLock);
    if (!compensating || !drift.clockKnown() || drift.clockError() > MemorableError)
        return std::nullopt;
    return drift.clockRatio();
}

int Audio::queuedBytes() const
{
    QMutexLocker lock(&queueLock);
    return playQueue->size();
}

int Audio::latencyBytes() const
{
    const double now = seconds();
    QMutexLocker lock(&queueLock);
    // The queue plus what the stream is estimated to hold; the sink's own share is left out.
    return playQueue->size() + estimatedFill(now);
}

int Audio::startLevelBytes() const
{
    QMutexLocker lock(&senderLock);
    return int(drift.startLevel() * bytesPerSecond);
}

int Audio::estimatedFill(double now) const
{
    // With 1920 bytes left at the last feed, at 96000 bytes a second, 10 ms later: 1920 - 960 =
    // 960; never below 0.
    const double played = (now - fedAt) * bytesPerSecond;
    return qMax(0, evenBytes(qint64(fillAfterFeed - played)));
}

void Audio::audioRX(QByteArray data)
{
    // Blocks are dropped until the constructor has finished and after terminate().
    if (!running.load() || !outputUsable.load())
        return;
    if (compensating)
        queueResampled(data);
    else
        queueAsReceived(data);
    // The server's thread feeds the new block at once instead of waiting for the stream to ask.
    wakeFeeder();
}

void Audio::queueAsReceived(const QByteArray& data)
{
    QMutexLocker lock(&queueLock);
    const int queued = playQueue->size();
    const PlayQueue::Threshold result = playQueue->pushAsReceived(data);
    lock.unlock();
    if (result == PlayQueue::Threshold::Skipped)
        qWarning() << "# skip" << queued;
    else if (result == PlayQueue::Threshold::Inserted)
        qWarning() << "# insert" << data.size() << 0;
}

void Audio::queueResampled(const QByteArray& data)
{
    // senderLock is held throughout, so the drift state, the concealment count and the trace
    // figures see one block at a time. queueLock is taken only around reading and pushing, not
    // while resampling.
    QMutexLocker sender(&senderLock);
    double now = seconds();
    QMutexLocker lock(&queueLock);
    const int found = playQueue->size() + estimatedFill(now);
    const bool playing = playQueue->isPlaying();
    const int concealments = playQueue->concealments();
    lock.unlock();

    // Each change in the queue's concealment count is passed to the drift state once, before this
    // block's arrival.
    if (concealments != concealmentsSeen) {
        concealmentsSeen = concealments;
        drift.concealed();
    }
    if (newStream.exchange(false)) {
        drift.setStartRatio(startRatio.load());
        drift.reset();
    }
    // In seconds: 4800 bytes at 96000 bytes a second is 0.05 s.
    const double level = double(found) / bytesPerSecond;
    const double ratio = drift.arrival(now, data.size() / 2, level, playing);
    const QByteArray resampled = resample(data, ratio);

    // Read again after resampling, so the fill and the push use the moment of pushing.
    now = seconds();
    lock.relock();
    const int fill = estimatedFill(now);
    // What there would be with nothing skipped; it is logged when the push skips.
    const int before = playQueue->size() + resampled.size() + fill;
    const bool skipped = playQueue->push(resampled, now, drift.startLevel(), drift.trimLevel(), fill);
    const int latency = playQueue->size() + fill + sinkBytes.load();
    const bool nowPlaying = playQueue->isPlaying();
    lock.unlock();

    // Each trace window starts with the first block after traceSecond(), which seeds min and max.
    if (tracing && nowPlaying) {
        if (traceBlocks == 0) {
            traceRatioMin = traceRatioMax = ratio;
            traceLatencyMax = traceLowSum = 0;
        }
        traceRatioMin = qMin(traceRatioMin, ratio);
        traceRatioMax = qMax(traceRatioMax, ratio);
        traceLatencyMax = qMax(traceLatencyMax, double(latency) / bytesPerSecond);
        traceLowSum += level;
        ++traceBlocks;
    }
    sender.unlock();
    if (skipped)
        qWarning() << "# skip" << before;
}

QByteArray Audio::resample(const QByteArray& data, double ratio)
{
    QElapsedTimer cost;
    cost.start();
    const int frames = data.size() / 2;
    std::vector<float> in(size_t(frames) + 1);
    src_short_to_float_array(reinterpret_cast<const short*>(data.constData()), in.data(), frames);
    // Room for frames * ratio plus slack; any excess is produced in further passes of the loop.
    std::vector<float> out(size_t(std::ceil(frames * ratio)) + 64);
    QByteArray result;
    SRC_DATA job {};
    job.data_in = in.data();
    job.input_frames = frames;
    job.src_ratio = ratio;
    // One src_process() call may not use all the input when its output is full; the next pass
    // continues from where it stopped.
    while (job.input_frames > 0) {
        job.data_out = out.data();
        job.output_frames = long(out.size());
        const int error = src_process(resampler, &job);
        if (error) {
            qWarning("Audio: resampling failed: %s", src_strerror(error));
            break;
        }
        const int produced = int(job.output_frames_gen);
        const int offset = result.size();
        result.resize(offset + produced * 2);
        src_float_to_short_array(out.data(), reinterpret_cast<short*>(result.data() + offset), produced);
        // No input used and no output made: no pass can make progress, so the loop stops instead
        // of spinning.
        if (job.input_frames_used == 0 && produced == 0)
            break;
        job.data_in += job.input_frames_used;
        job.input_frames -= job.input_frames_used;
    }
    // Summed for reportDrift()'s share of a core, which clears it.
    resampleNs += cost.nsecsElapsed();
    return result;
}

void Audio::audioMute(bool mute)
{
    Q_UNUSED(mute)
}

void Audio::terminate()
{
    // Wakes run() now instead of after up to IdleSleepMs.
    running.store(false);
    QMutexLocker lock(&wakeLock);
    wake.wakeAll();
}

// Any thread: the sound server applies it to what the sink plays next.
void Audio::setVolume(int level)
{
    // 256 is full linear gain in openStream() and applyVolume().
    volume.store(qBound(0, level, 256));
    volumeChanged.store(true);
    wakeFeeder();
}

void Audio::run()
{
    QMutexLocker lock(&wakeLock);
    while (running.load()) {
        lock.unlock();
        logConcealments();
        if (compensating && reportClock.elapsed() >= DriftReportMs)
            reportDrift();
        if (tracing)
            traceSecond(seconds());
        lock.relock();
        // Checked again under the lock, since terminate() takes the same lock before waking;
        // without this, a terminate() between the check and the wait would go unseen until the
        // timeout.
        if (running.load())
            wake.wait(&wakeLock, ulong(IdleSleepMs));
    }
}

void Audio::logConcealments()
{
    const double now = seconds();
    QMutexLocker lock(&queueLock);
    playQueue->expire(now);
    const int count = playQueue->concealments();
    lock.unlock();
    // One line for each concealment since the last call, in the form queueAsReceived() uses for an
    // insert.
    for (; concealmentsLogged < count; ++concealmentsLogged)
        qWarning() << "# insert" << periodBytes << 0;
}

void Audio::reportDrift()
{
    const qint64 elapsedNs = reportClock.nsecsElapsed();
    // Restarted so the next report covers the next interval alone.
    reportClock.restart();
    const double bytesPerMs = bytesPerSecond / 1000.0;
    const double now = seconds();
    QMutexLocker lock(&queueLock);
    const int queued = playQueue->size();
    const int fill = estimatedFill(now) + sinkBytes.load();
    lock.unlock();
    QMutexLocker sender(&senderLock);
    const double ratioNow = drift.ratio();
    const int lowMs = int(drift.smoothedLevel() * 1000);
    const int targetMs = int(drift.target() * 1000);
    // Resampling time as a share of the wall time since the last report: 5 ms over 10 s is 0.05 %.
    const double costShare = 100.0 * resampleNs / qMax(elapsedNs, qint64(1));
    resampleNs = 0;
    sender.unlock();
    qInfo("Audio: ratio %.5f, queue %d ms, low-water %d ms, resampling %.4f %% of a core, latency %d ms, target %d ms",
        ratioNow, int(queued / bytesPerMs), lowMs, costShare, int((queued + fill) / bytesPerMs), targetMs);
}

void Audio::traceSecond(double now)
{
    QMutexLocker sender(&senderLock);
    // At most one line a second, and only after blocks were traced.
    if (traceBlocks == 0 || now - traceStart < 1.0)
        return;
    const double ratioNow = drift.ratio();
    const double clock = drift.clockRatio();
    const double lo = traceRatioMin;
    const double hi = traceRatioMax;
    const double latency = traceLatencyMax;
    const double low = traceLowSum / qMax(traceBlocks, 1);
    const double target = drift.target();
    const double lateness = drift.lateness();
    // Clearing the count opens the next window; the next traced block re-seeds min and max.
    traceBlocks = 0;
    traceStart = now;
    sender.unlock();
    qInfo("Audio: trace %.3f ratio %.7f min %.7f max %.7f clock %.7f latency %.1f ms low %.1f ms target %.1f ms "
          "late %.1f ms",
        now, ratioNow, lo, hi, clock, latency * 1000, low * 1000, target * 1000, lateness * 1000);
}
