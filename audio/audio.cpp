#include "audio/audio.h"

#include "audio/devicematcher.h"
#include "audio/devicethread.h"
#include "audio/playbacksource.h"
#include "core/audioformat.h"

#include <QAudioDeviceInfo>
#include <QAudioOutput>
#include <QDebug>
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

// The least of the sinc converters: a 97 dB, band-limited conversion whose
// ratio may change from call to call, gliding within a call.
constexpr int ResamplerQuality = SRC_SINC_FASTEST;
constexpr int DriftReportMs = 10000;
// The period of 20 ms at the given rate, 16-bit mono, should the output not say.
constexpr int DefaultPeriodMs = 20;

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
    , compensating(!thresholdsOnly())
    , drift(sampleRate > 0 ? sampleRate : AudioFormat::SampleRate)
    , tracing(qEnvironmentVariableIntValue("ORVO_AUDIO_TRACE") == 1)
{
    Q_UNUSED(mixer)
    Q_UNUSED(volumeMixer)
    Q_UNUSED(micMixer)
    streamClock.start();
    reportClock.start();
    consumingClock.start();
    if (compensating) {
        int error = 0;
        resampler = src_new(ResamplerQuality, 1, &error);
        if (!resampler) {
            qWarning("Audio: no resampler (%s), received audio plays as it comes", src_strerror(error));
            compensating = false;
        }
    }
    devices = std::make_unique<DeviceThread>(
        [this, sampleRate, outputName = QString::fromLocal8Bit(audioDevice)] { openDevices(sampleRate, outputName); },
        [this] { closeDevices(); });
    running.store(true);
}

Audio::~Audio()
{
    terminate();
    wait();
    devices.reset();
    if (resampler)
        src_delete(resampler);
}

void Audio::closeDevices()
{
    if (output)
        output->stop();
    delete output;
    output = nullptr;
    delete source;
    source = nullptr;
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

    const int bytesPerSecond = qMax(audioFormat.sampleRate(), 1) * 2;
    periodBytes = evenBytes(qint64(bytesPerSecond) * DefaultPeriodMs / 1000);
    if (!outputInfo.isNull()) {
        output = new QAudioOutput(outputInfo, audioFormat);
        if (compensating)
            output->setBufferSize(evenBytes(qint64(bytesPerSecond) * OutputBufferMs / 1000));
        source = new PlaybackSource([this](char* out, int maxBytes) { return pull(out, maxBytes); });
        output->start(source);
        outputUsable = output->error() == QAudio::NoError && output->state() != QAudio::StoppedState;
    }
    if (!outputUsable) {
        qWarning("Audio: no usable audio output device, received audio is dropped");
        return;
    }
    for (const QString& warning : qAsConst(formatWarnings))
        qWarning("%s", qPrintable(warning));
    if (output->periodSize() > 0)
        periodBytes = output->periodSize();
    playQueue = std::make_unique<PlayQueue>(bytesPerSecond, periodBytes);
}

bool Audio::isPlaying() const
{
    QMutexLocker lock(&queueLock);
    return playQueue && playQueue->isPlaying();
}

double Audio::ratio() const
{
    QMutexLocker lock(&senderLock);
    return drift.ratio();
}

void Audio::startStream(double ratio)
{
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
    return playQueue ? playQueue->size() : 0;
}

int Audio::latencyBytes() const
{
    const double now = seconds();
    QMutexLocker lock(&queueLock);
    return playQueue ? playQueue->size() + estimatedFill(now) : 0;
}

int Audio::startLevelBytes() const
{
    QMutexLocker lock(&senderLock);
    return int(drift.startLevel() * audioFormat.sampleRate() * 2);
}

int Audio::estimatedFill(double now) const
{
    if (!outputStarted)
        return fillAfterPull;
    const double played = (now - pulledAt) * audioFormat.sampleRate() * 2;
    return qMax(0, evenBytes(qint64(fillAfterPull - played)));
}

void Audio::audioRX(QByteArray data)
{
    if (!running.load() || !outputUsable)
        return;
    if (compensating)
        queueResampled(data);
    else
        queueAsReceived(data);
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
    QMutexLocker sender(&senderLock);
    const double bytesPerSecond = audioFormat.sampleRate() * 2.0;
    double now = seconds();
    QMutexLocker lock(&queueLock);
    const int found = playQueue->size() + estimatedFill(now);
    const bool playing = playQueue->isPlaying();
    const int concealments = playQueue->concealments();
    lock.unlock();

    if (concealments != concealmentsSeen) {
        concealmentsSeen = concealments;
        drift.concealed();
    }
    if (newStream.exchange(false)) {
        drift.setStartRatio(startRatio.load());
        drift.reset();
    }
    const double level = found / bytesPerSecond;
    const double ratio = drift.arrival(now, data.size() / 2, level, playing);
    const QByteArray resampled = resample(data, ratio);

    now = seconds();
    lock.relock();
    const int fill = estimatedFill(now);
    const int before = playQueue->size() + resampled.size() + fill;
    const bool skipped = playQueue->push(resampled, now, drift.startLevel(), drift.trimLevel(), fill);
    const int latency = playQueue->size() + fill;
    const bool nowPlaying = playQueue->isPlaying();
    lock.unlock();

    if (tracing && nowPlaying) {
        if (traceBlocks == 0) {
            traceRatioMin = traceRatioMax = ratio;
            traceLatencyMax = traceLowSum = 0;
        }
        traceRatioMin = qMin(traceRatioMin, ratio);
        traceRatioMax = qMax(traceRatioMax, ratio);
        traceLatencyMax = qMax(traceLatencyMax, latency / bytesPerSecond);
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
    std::vector<float> out(size_t(std::ceil(frames * ratio)) + 64);
    QByteArray result;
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
        const int offset = result.size();
        result.resize(offset + produced * 2);
        src_float_to_short_array(out.data(), reinterpret_cast<short*>(result.data() + offset), produced);
        if (job.input_frames_used == 0 && produced == 0)
            break;
        job.data_in += job.input_frames_used;
        job.input_frames -= job.input_frames_used;
    }
    resampleNs += cost.nsecsElapsed();
    return result;
}

// The devices' thread, from the output's own timer: the samples to play now.
int Audio::pull(char* out, int maxBytes)
{
    if (!output || !playQueue)
        return 0;
    // A call into the sound server's client library: outside the lock.
    const int fill = qMax(0, output->bufferSize() - output->bytesFree());
    const double now = seconds();
    QMutexLocker lock(&queueLock);
    const int written
        = compensating ? playQueue->pull(out, maxBytes, fill, now) : playQueue->pullAsReceived(out, maxBytes);
    const bool playing = playQueue->isPlaying();
    fillAfterPull = fill + written;
    pulledAt = now;
    lock.unlock();

    applyVolume(out, written);
    if (compensating && playing)
        watchOutput(fill, written);
    return written;
}

// A sound-server stream waits for its whole buffer before it plays, and
// again after it ran dry: it is started with what it holds. Its state does
// not tell (it reads idle while it plays), so an empty output, or a nearly
// empty one whose content has not fallen for a while, counts as stopped. A
// fuller one is left alone: a sound server starved by a busy machine reports
// late, and a restart would be heard.
void Audio::watchOutput(int fillBytes, int written)
{
    if (fillBytes < lastFill || fillBytes > StuckBelowPeriods * periodBytes)
        consumingClock.restart();
    const bool stopped = fillBytes == 0 || consumingClock.elapsed() > StuckMs;
    lastFill = fillBytes + written;
    // A stopped output holding a little is started too: it would wait for
    // its whole buffer, and this read gave it nothing to add.
    if (!stopped || lastFill == 0)
        return;
    consumingClock.restart();
    // After this read has been written: suspend and resume trigger the stream.
    devices->post([this] {
        if (!output)
            return;
        output->suspend();
        output->resume();
        QMutexLocker lock(&queueLock);
        outputStarted = true;
    });
}

void Audio::applyVolume(char* samples, int bytes) const
{
    const int gain = volume.load();
    if (gain >= 256)
        return;
    for (int i = 0; i + 1 < bytes; i += 2) {
        const qint16 sample = qFromLittleEndian<qint16>(samples + i);
        qToLittleEndian(qint16(sample * gain / 256), samples + i);
    }
}

void Audio::audioMute(bool mute)
{
    Q_UNUSED(mute)
}

void Audio::terminate()
{
    running.store(false);
    QMutexLocker lock(&wakeLock);
    wake.wakeAll();
}

// Any thread: the devices' thread applies it to the next samples it pulls.
void Audio::setVolume(int level)
{
    volume.store(qBound(0, level, 256));
}

void Audio::run()
{
    QMutexLocker lock(&wakeLock);
    while (running.load()) {
        lock.unlock();
        logConcealments();
        restartStalledOutput();
        if (compensating && reportClock.elapsed() >= DriftReportMs)
            reportDrift();
        if (tracing)
            traceSecond(seconds());
        lock.relock();
        if (running.load())
            wake.wait(&wakeLock, ulong(pollSleepMs));
    }
}

void Audio::logConcealments()
{
    const double now = seconds();
    QMutexLocker lock(&queueLock);
    if (playQueue)
        playQueue->expire(now);
    const int count = playQueue ? playQueue->concealments() : 0;
    lock.unlock();
    for (; concealmentsLogged < count; ++concealmentsLogged)
        qWarning() << "# insert" << periodBytes << 0;
}

// The output's own timer is what asks for samples; should the stream stop
// (a sound server that lost it, a stream left waiting for its buffer after a
// pause between two connections), nothing inside the pull path would notice,
// so this thread does: samples that wait while nobody asks for them restart
// the output the way a new stream is started.
void Audio::restartStalledOutput()
{
    const double now = seconds();
    QMutexLocker lock(&queueLock);
    const bool waiting = playQueue && playQueue->size() >= 2 * periodBytes;
    const bool stalled = waiting && now - pulledAt > StalledOutputSeconds;
    lock.unlock();
    if (!stalled || now - stallRestartAt < StalledOutputSeconds)
        return;
    stallRestartAt = now;
    qWarning("Audio: the output stopped taking samples; restarting it");
    devices->post([this] {
        if (!output)
            return;
        if (output->state() == QAudio::StoppedState) {
            output->start(source);
            return;
        }
        output->suspend();
        output->resume();
    });
}

void Audio::reportDrift()
{
    const qint64 elapsedNs = reportClock.nsecsElapsed();
    reportClock.restart();
    const double bytesPerMs = audioFormat.sampleRate() * 2 / 1000.0;
    const double now = seconds();
    QMutexLocker lock(&queueLock);
    const int queued = playQueue ? playQueue->size() : 0;
    const int fill = estimatedFill(now);
    lock.unlock();
    QMutexLocker sender(&senderLock);
    const double ratioNow = drift.ratio();
    const int lowMs = int(drift.smoothedLevel() * 1000);
    const int targetMs = int(drift.target() * 1000);
    const double costShare = 100.0 * resampleNs / qMax(elapsedNs, qint64(1));
    resampleNs = 0;
    sender.unlock();
    qInfo("Audio: ratio %.5f, queue %d ms, low-water %d ms, resampling %.4f %% of a core, latency %d ms, target %d ms",
        ratioNow, int(queued / bytesPerMs), lowMs, costShare, int((queued + fill) / bytesPerMs), targetMs);
}

void Audio::traceSecond(double now)
{
    QMutexLocker sender(&senderLock);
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
    traceBlocks = 0;
    traceStart = now;
    sender.unlock();
    qInfo("Audio: trace %.3f ratio %.7f min %.7f max %.7f clock %.7f latency %.1f ms low %.1f ms target %.1f ms "
          "late %.1f ms",
        now, ratioNow, lo, hi, clock, latency * 1000, low * 1000, target * 1000, lateness * 1000);
}
