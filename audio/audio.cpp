#include "audio/audio.h"

#include "audio/devicematcher.h"
#include "audio/devicethread.h"

#include <QAudioDeviceInfo>
#include <QAudioOutput>
#include <QDebug>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QtEndian>
#include <cmath>
#include <samplerate.h>
#include <vector>

namespace {

QAudioFormat playbackFormat(int sampleRate)
{
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(1);
    format.setSampleSize(16);
    format.setCodec("audio/pcm");
    format.setByteOrder(QAudioFormat::LittleEndian);
    format.setSampleType(QAudioFormat::SignedInt);
    return format;
}

// An output whose device cannot be opened still hands out a push device on
// some platforms and only then turns Stopped with an error.
bool outputUsable(const QAudioOutput* output, const QIODevice* device)
{
    return device && output->error() == QAudio::NoError && output->state() != QAudio::StoppedState;
}

// The least of the sinc converters: a 97 dB, band-limited conversion whose
// ratio may change from call to call, gliding within a call.
constexpr int ResamplerQuality = SRC_SINC_FASTEST;
constexpr int DriftReportMs = 10000;

bool thresholdsOnly()
{
    return qEnvironmentVariableIntValue("ORVO_AUDIO_THRESHOLDS_ONLY") == 1;
}

int evenBytes(qint64 bytes)
{
    return int(bytes & ~qint64(1));
}

} // namespace

Audio::Audio(const char* audioDevice, const char* mixer, const char* volumeMixer, const char* micMixer, int sampleRate)
    : QThread(nullptr)
    , mutex(new QMutex)
    , compensating(!thresholdsOnly())
    , drift(sampleRate > 0 ? sampleRate : 8000)
    , tracing(qEnvironmentVariableIntValue("ORVO_AUDIO_TRACE") == 1)
{
    Q_UNUSED(mixer)
    Q_UNUSED(volumeMixer)
    Q_UNUSED(micMixer)
    devices = std::make_unique<DeviceThread>(
        [this, sampleRate, outputName = QString::fromLocal8Bit(audioDevice)] { openDevices(sampleRate, outputName); },
        [this] { closeDevices(); });
    if (compensating && outputDevice) {
        int error = 0;
        resampler = src_new(ResamplerQuality, 1, &error);
        if (!resampler) {
            qWarning("Audio: no resampler (%s), received audio plays as it comes", src_strerror(error));
            compensating = false;
        }
    }
    streamClock.start();
    reportClock.start();
    consumingClock.start();
    running.store(true);
}

Audio::~Audio()
{
    terminate();
    wait();
    devices.reset();
    delete mutex;
    if (resampler)
        src_delete(resampler);
}

void Audio::closeDevices()
{
    if (output)
        output->stop();
    delete output;
    output = nullptr;
    outputDevice = nullptr;
}

void Audio::openDevices(int sampleRate, const QString& outputName)
{
    const QAudioFormat requested = playbackFormat(sampleRate);
    const QAudioDeviceInfo outputInfo = DeviceMatcher::choose(QAudio::AudioOutput, outputName);

    // The format warnings only matter when there is an output to play on;
    // without one a single line says what is going on.
    QStringList formatWarnings;

    audioFormat = requested;
    if (!outputInfo.isNull() && !outputInfo.isFormatSupported(audioFormat)) {
        formatWarnings << QStringLiteral("AudioOutput: default format not supported try to use nearest");
        audioFormat = outputInfo.nearestFormat(audioFormat);
    }

    if (!outputInfo.isNull()) {
        output = new QAudioOutput(outputInfo, audioFormat);
        if (compensating)
            output->setBufferSize(evenBytes(qint64(audioFormat.sampleRate()) * 2 * OutputBufferMs / 1000));
        outputDevice = output->start();
    }

    if (!output || !outputUsable(output, outputDevice)) {
        outputDevice = nullptr;
        qWarning("Audio: no usable audio output device, received audio is dropped");
        return;
    }
    for (const QString& warning : qAsConst(formatWarnings))
        qWarning("%s", qPrintable(warning));

    periodBytes = output->periodSize();
    pollSleepMs = feedSleepFor(0, periodBytes, sampleRate);
}

int Audio::feedSleepFor(int freeBytes, int periodBytes, int sampleRate)
{
    if (sampleRate <= 0)
        return 1;
    const qint64 missing = qMax(qint64(periodBytes) - qMax(freeBytes, 0), qint64(0));
    const qint64 ms = missing * 1000 / (qint64(sampleRate) * 2);
    return ms < 1 ? 1 : int(ms);
}

bool Audio::isPlaying() const
{
    QMutexLocker lock(mutex);
    return playing;
}

double Audio::ratio() const
{
    QMutexLocker lock(mutex);
    return drift.ratio();
}

int Audio::queuedBytes() const
{
    QMutexLocker lock(mutex);
    return playBuffer.size();
}

int Audio::latencyBytes() const
{
    QMutexLocker lock(mutex);
    return playBuffer.size() + (outputDevice ? outputFill() : 0);
}

int Audio::startLevelBytes() const
{
    QMutexLocker lock(mutex);
    return int(drift.startLevel() * audioFormat.sampleRate() * 2);
}

qreal Audio::outputVolume() const
{
    return output ? output->volume() : 0.0;
}

void Audio::audioRX(QByteArray data)
{
    if (!running.load() || !outputDevice)
        return;
    if (compensating)
        queueResampled(data);
    else
        queueAsReceived(data);
}

void Audio::queueAsReceived(QByteArray data)
{
    QMutexLocker lock(mutex);
    const int queued = playBuffer.size();
    if (queued > SkipAboveBytes) {
        lock.unlock();
        qWarning() << "# skip" << queued;
        return;
    }
    playBuffer.append(data);
    if (playBuffer.size() > InsertUpToBytes)
        return;
    playBuffer.append(data);
    lock.unlock();
    qWarning() << "# insert" << data.size() << output->bytesFree();
}

int Audio::outputFill() const
{
    return qMax(0, output->bufferSize() - output->bytesFree());
}

void Audio::queueResampled(const QByteArray& data)
{
    QMutexLocker lock(mutex);
    const double now = streamClock.nsecsElapsed() * 1e-9;
    const double bytesPerSecond = audioFormat.sampleRate() * 2.0;
    // What is in the output counts as queued: it is heard before this block.
    const int fill = outputFill();
    const double level = (playBuffer.size() + fill) / bytesPerSecond;
    const double ratio = drift.arrival(now, data.size() / 2, level, playing);
    const double blockSeconds = data.size() / bytesPerSecond;
    appendResampled(data, ratio);
    bool skipped = false;
    const double queued = (playBuffer.size() + fill) / bytesPerSecond;
    if (playing && concealing && queued < drift.startLevel()) {
        // Audio back after the queue ran dry: silence ahead of it restores
        // the start level, so the next late block finds a reserve again.
        const int pad = evenBytes(qint64((drift.startLevel() - queued) * bytesPerSecond));
        playBuffer.prepend(QByteArray(pad, '\0'));
        concealing = false;
    } else if (!playing) {
        if (queued >= drift.startLevel()) {
            // Whatever came beyond the start level is not worth its latency.
            trimTo(drift.startLevel(), fill);
            playing = true;
        }
    } else if (queued > drift.trimLevel()
        || (now - lastTrim < BurstSeconds && queued > drift.startLevel() + blockSeconds / 2)) {
        // A burst: cut back to the start level, and so is the rest of the
        // same burst, however the GUI thread's pauses split it.
        trimTo(drift.startLevel(), fill);
        skipped = now - lastTrim >= BurstSeconds;
        lastTrim = now;
    }
    if (tracing && playing) {
        if (traceBlocks == 0) {
            traceRatioMin = traceRatioMax = ratio;
            traceLatencyMax = traceLowSum = 0;
        }
        traceRatioMin = qMin(traceRatioMin, ratio);
        traceRatioMax = qMax(traceRatioMax, ratio);
        traceLatencyMax = qMax(traceLatencyMax, (playBuffer.size() + fill) / bytesPerSecond);
        traceLowSum += level;
        ++traceBlocks;
    }
    feedWake.wakeOne();
    lock.unlock();
    if (skipped)
        qWarning() << "# skip" << int(queued * bytesPerSecond);
}

// Drops the oldest queued audio until the queue and the output's content
// hold `seconds`.
void Audio::trimTo(double seconds, int fill)
{
    const int keep = evenBytes(qMax(qint64(0), qint64(seconds * audioFormat.sampleRate() * 2) - fill));
    if (playBuffer.size() > keep)
        playBuffer.remove(0, playBuffer.size() - keep);
}

void Audio::appendResampled(const QByteArray& data, double ratio)
{
    QElapsedTimer cost;
    cost.start();
    const int frames = data.size() / 2;
    std::vector<float> in(size_t(frames) + 1);
    src_short_to_float_array(reinterpret_cast<const short*>(data.constData()), in.data(), frames);
    std::vector<float> out(size_t(std::ceil(frames * ratio)) + 64);
    SRC_DATA job {};
    job.data_in = in.data();
    job.input_frames = frames;
    job.src_ratio = ratio;
    while (job.input_frames > 0) {
        job.data_out = out.data();
        job.output_frames = long(out.size());
        const int error = src_process(resampler, &job);
        if (error) {
            qWarning("Audio: resampling failed: %s", src_strerror(error));
            break;
        }
        const int produced = int(job.output_frames_gen);
        const int offset = playBuffer.size();
        playBuffer.resize(offset + produced * 2);
        src_float_to_short_array(out.data(), reinterpret_cast<short*>(playBuffer.data() + offset), produced);
        if (job.input_frames_used == 0 && produced == 0)
            break;
        job.data_in += job.input_frames_used;
        job.input_frames -= job.input_frames_used;
    }
    resampleNs += cost.nsecsElapsed();
}

void Audio::audioMute(bool mute)
{
    Q_UNUSED(mute)
}

void Audio::terminate()
{
    running.store(false);
    QMutexLocker lock(mutex);
    feedWake.wakeAll();
}

void Audio::setVolume(int volume)
{
    if (output)
        output->setVolume(volume / 256.0);
}

void Audio::run()
{
    QMutexLocker lock(mutex);
    while (running.load()) {
        int waitMs = pollSleepMs;
        if (compensating) {
            waitMs = feedResampled();
        } else {
            lock.unlock();
            const int freeBytes = feedOutput();
            waitMs = freeBytes < 0 ? pollSleepMs : feedSleepFor(freeBytes, feedSize(), audioFormat.sampleRate());
            lock.relock();
        }
        if (kickPending) {
            // Under the lock: a block arriving meanwhile would find the
            // output suspended and misread its level.
            kickPending = false;
            kickOutput();
        }
        if (insertPending) {
            insertPending = false;
            lock.unlock();
            qWarning() << "# insert" << periodBytes << 0;
            lock.relock();
        }
        if (compensating && reportClock.elapsed() >= DriftReportMs) {
            lock.unlock();
            reportDrift();
            lock.relock();
        }
        if (tracing && traceBlocks > 0 && streamClock.nsecsElapsed() * 1e-9 - traceStart >= 1.0) {
            const double now = streamClock.nsecsElapsed() * 1e-9;
            lock.unlock();
            traceSecond(now);
            lock.relock();
        }
        if (running.load())
            feedWake.wait(mutex, ulong(qMax(waitMs, 1)));
    }
}

// The thresholds-only feed: whatever fits once a period is free.
int Audio::feedOutput()
{
    QMutexLocker lock(mutex);
    if (!outputDevice)
        return -1;
    const int freeBytes = output->bytesFree();
    if (freeBytes < feedSize() || freeBytes <= 0 || playBuffer.isEmpty())
        return playBuffer.isEmpty() ? -1 : freeBytes;
    // Offer only what fits: the sound-server output retries a write that
    // does not fit, and its failed retries leave the server connection
    // locked, which stalls the GUI thread at its next audio call. Only this
    // thread writes, so the free space cannot shrink in between.
    const qint64 written = outputDevice->write(playBuffer.constData(), qMin(playBuffer.size(), freeBytes));
    if (written <= 0)
        return freeBytes;
    playBuffer.remove(0, int(written));
    return freeBytes - int(written);
}

int Audio::feedResampled()
{
    if (!outputDevice || !playing)
        return IdleSleepMs * 5;
    const double bytesPerMs = audioFormat.sampleRate() * 2 / 1000.0;
    const int freeBytes = output->bytesFree();
    const int fill = qMax(0, output->bufferSize() - freeBytes);
    // An output that ran dry waits for its whole buffer before it plays
    // again, holding what it has: start it. Its state does not tell (it
    // reads idle while it plays), so a nearly empty output that has not
    // played for a while counts as stopped. A fuller one is left alone: a
    // sound server starved by a busy machine reports late, and a restart
    // would be heard.
    if (fill < fillAfterWrite || fill > StuckBelowPeriods * periodBytes)
        consumingClock.restart();
    if (fill == 0 || consumingClock.elapsed() > StuckMs) {
        kickPending = true;
        consumingClock.restart();
    }
    fillAfterWrite = fill;
    if (playBuffer.isEmpty())
        return concealGap(fill);
    concealing = false;
    const int wanted = evenBytes(qMin(playBuffer.size(), freeBytes));
    if (wanted > 0) {
        // Offer only what fits: the sound-server output retries a write
        // that does not fit, and its failed retries leave the server
        // connection locked, which stalls the GUI thread at its next audio
        // call. Only this thread writes, so the free space cannot shrink in
        // between.
        const qint64 written = outputDevice->write(playBuffer.constData(), wanted);
        if (written > 0) {
            fillAfterWrite += int(written);
            lastPeriod
                = playBuffer.mid(evenBytes(qMax(qint64(0), written - periodBytes)), qMin(int(written), periodBytes));
            playBuffer.remove(0, int(written));
        }
    }
    if (!playBuffer.isEmpty())
        return feedSleepFor(output->bytesFree(), feedSize(), audioFormat.sampleRate());
    // Until an arrival wakes the thread, or the output nears its end.
    return int((fill + wanted - periodBytes) / bytesPerMs);
}

// The queue ran dry: once the output is down to its last period, the last
// period heard is played again fading out, so the gap starts without a
// click; then silence keeps the output running for a while, so that audio
// coming back is heard at once, not after a restart.
int Audio::concealGap(int fillBytes)
{
    const double bytesPerMs = audioFormat.sampleRate() * 2 / 1000.0;
    if (fillBytes > periodBytes)
        return int((fillBytes - periodBytes) / bytesPerMs) + 1;
    QByteArray fill;
    if (!concealing) {
        concealing = true;
        concealClock.start();
        fill = lastPeriod;
        const int frames = fill.size() / 2;
        auto* samples = reinterpret_cast<qint16*>(fill.data());
        for (int i = 0; i < frames; ++i)
            samples[i] = qToLittleEndian(qint16(qFromLittleEndian(samples[i]) * (frames - i) / frames));
        lastPeriod.clear();
        insertPending = true;
        drift.concealed();
    } else if (concealClock.elapsed() > KeepAliveMs) {
        // The stream has ended or stalled for long: start afresh.
        playing = false;
        concealing = false;
        return IdleSleepMs * 5;
    }
    if (fill.isEmpty())
        fill = QByteArray(periodBytes, '\0');
    fillAfterWrite
        += int(qMax(qint64(0), outputDevice->write(fill.constData(), qMin(fill.size(), output->bytesFree()))));
    return int(qMax(1.0, fill.size() / bytesPerMs - 1));
}

// Starts a stopped output with what it holds (it would wait for a full
// buffer). Suspend and resume start and stop the output's timer, so they
// run in the devices' own thread.
void Audio::kickOutput()
{
    devices->call([this] {
        output->suspend();
        output->resume();
    });
}

void Audio::reportDrift()
{
    const qint64 elapsedNs = reportClock.nsecsElapsed();
    reportClock.restart();
    QMutexLocker lock(mutex);
    const double bytesPerMs = audioFormat.sampleRate() * 2 / 1000.0;
    const double ratioNow = drift.ratio();
    const int fill = outputDevice ? outputFill() : 0;
    const int queueMs = int(playBuffer.size() / bytesPerMs);
    const int latencyMs = int((playBuffer.size() + fill) / bytesPerMs);
    const int lowMs = int(drift.smoothedLevel() * 1000);
    const int targetMs = int(drift.target() * 1000);
    const double costShare = 100.0 * resampleNs / qMax(elapsedNs, qint64(1));
    resampleNs = 0;
    lock.unlock();
    qInfo("Audio: ratio %.5f, queue %d ms, low-water %d ms, resampling %.4f %% of a core, latency %d ms, target %d ms",
        ratioNow, queueMs, lowMs, costShare, latencyMs, targetMs);
}

void Audio::traceSecond(double now)
{
    QMutexLocker lock(mutex);
    const double ratioNow = drift.ratio();
    const double clock = drift.clockRatio();
    const double lo = traceRatioMin;
    const double hi = traceRatioMax;
    const double latency = traceLatencyMax;
    const double low = traceLowSum / qMax(traceBlocks, 1);
    const double target = drift.target();
    const double lateness = drift.lateness();
    traceBlocks = 0;
    traceStart = now;
    lock.unlock();
    qInfo("Audio: trace %.3f ratio %.7f min %.7f max %.7f clock %.7f latency %.1f ms low %.1f ms target %.1f ms "
          "late %.1f ms",
        now, ratioNow, lo, hi, clock, latency * 1000, low * 1000, target * 1000, lateness * 1000);
}
