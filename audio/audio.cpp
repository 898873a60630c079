#include "audio/audio.h"

#include "audio/devicematcher.h"
#include "audio/devicethread.h"

#include <QAudioDeviceInfo>
#include <QAudioInput>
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
    , drift(ReserveMs / 1000.0)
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
    reserveBytes = evenBytes(qint64(audioFormat.sampleRate()) * 2 * ReserveMs / 1000);
    reportClock.start();
    capture = std::make_unique<AudioCapture>();
    connect(capture.get(), &AudioCapture::captured, this, &Audio::audioTX);
    connect(capture.get(), &AudioCapture::failed, this, &Audio::captureFailed);
    running.store(true);
}

Audio::~Audio()
{
    capture.reset();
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
    delete input;
    input = nullptr;
}

void Audio::openDevices(int sampleRate, const QString& outputName)
{
    const QAudioFormat requested = playbackFormat(sampleRate);
    const QAudioDeviceInfo inputInfo = DeviceMatcher::defaultDevice(QAudio::AudioInput);
    const QAudioDeviceInfo outputInfo = DeviceMatcher::choose(QAudio::AudioOutput, outputName);

    // The format warnings only matter when there is an output to play on;
    // without one a single line says what is going on.
    QStringList formatWarnings;

    // Capture is never started, so the input's nearest format is used for
    // the input alone and cannot change the rate the received audio plays at.
    QAudioFormat inputFormat = requested;
    if (!inputInfo.isNull() && !inputInfo.isFormatSupported(inputFormat)) {
        formatWarnings << QStringLiteral("AudioInput: default format not supported try to use nearest");
        inputFormat = inputInfo.nearestFormat(inputFormat);
    }
    audioFormat = requested;
    if (!outputInfo.isNull() && !outputInfo.isFormatSupported(audioFormat)) {
        formatWarnings << QStringLiteral("AudioOutput: default format not supported try to use nearest");
        audioFormat = outputInfo.nearestFormat(audioFormat);
    }

    if (!inputInfo.isNull())
        input = new QAudioInput(inputInfo, inputFormat);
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

qreal Audio::outputVolume() const
{
    return output ? output->volume() : 0.0;
}

qreal Audio::inputVolume() const
{
    return input ? input->volume() : 0.0;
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

void Audio::queueResampled(const QByteArray& data)
{
    QMutexLocker lock(mutex);
    const double elapsed = arrivalClock.isValid() ? arrivalClock.nsecsElapsed() * 1e-9 : 0.0;
    arrivalClock.start();
    const int queued = playBuffer.size();
    bool skipped = false;
    // Last resort for a burst the drift loop cannot absorb: play the newest
    // audio rather than lag behind for seconds. What stays is the reserve
    // and what the output takes at once (after a stall it has run dry), so
    // the drift loop finds the level it aims at.
    const int keep = evenBytes(reserveBytes + qint64(output->bytesFree()));
    // The rest of the burst is cut as well. It is over once a block finds
    // no more than half a block beyond what the cut kept: the queue has
    // drained since, as between regular arrivals. The time between the
    // burst's blocks cannot tell: on a busy machine the GUI thread is
    // preempted while it hands them over, and a block left uncut is heard
    // as pitch while the drift loop plays it away.
    if (trimming && queued <= keep + data.size() / 2)
        trimming = false;
    if (queued > SkipAboveBytes || trimming) {
        skipped = !trimming;
        trimming = true;
        playBuffer.remove(0, qMax(0, queued - keep));
    }
    // What the output has room for has been taken from the queue as far as
    // timing goes: the feed thread writes it within a period. Counting it
    // keeps the period-sized steps of the writes out of the level. Below
    // zero the output's own buffer is being drawn on (a late block under
    // jitter): how far is what the loop has to make up, so it is not cut
    // off at zero.
    const double bytesPerSecond = audioFormat.sampleRate() * 2.0;
    const int level = playBuffer.size() - output->bytesFree();
    double ratio = drift.ratio();
    if (playing)
        ratio = drift.update(level / bytesPerSecond, elapsed);
    else
        startWhenFilled();
    appendResampled(data, ratio);
    lock.unlock();
    if (skipped)
        qWarning() << "# skip" << queued;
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

void Audio::setTX(bool on)
{
    capture->setKeyed(on);
}

void Audio::setCaptureOpen(bool open)
{
    if (!open) {
        capture->close();
        return;
    }
    if (capture->isOpen())
        return;
    // Chosen anew at each opening: a sink made after the start is found.
    capture->open(DeviceMatcher::choose(QAudio::AudioInput, inputDeviceName));
}

void Audio::audioMute(bool mute)
{
    Q_UNUSED(mute)
}

void Audio::terminate()
{
    running.store(false);
}

void Audio::setVolume(int volume)
{
    if (output)
        output->setVolume(volume / 256.0);
}

void Audio::setMic(int mic)
{
    capture->setGain(mic);
    if (input)
        input->setVolume(mic / 256.0);
}

void Audio::run()
{
    while (running.load()) {
        const int freeBytes = feedOutput();
        if (inputDevice) {
            const QByteArray captured = inputDevice->readAll();
            if (!captured.isEmpty())
                emit audioTX(captured);
        }
        if (compensating && reportClock.elapsed() >= DriftReportMs)
            reportDrift();
        QThread::msleep(freeBytes < 0 ? pollSleepMs : feedSleepFor(freeBytes, feedSize(), audioFormat.sampleRate()));
    }
}

int Audio::feedOutput()
{
    QMutexLocker lock(mutex);
    if (!outputDevice)
        return -1;
    if (compensating && !playing)
        return -1;
    const int freeBytes = output->bytesFree();
    if (freeBytes < feedSize() || freeBytes <= 0)
        return freeBytes;
    if (playBuffer.isEmpty()) {
        if (compensating)
            concealGap(freeBytes);
        return -1;
    }
    // Offer only what fits: the sound-server output retries a write that
    // does not fit, and its failed retries leave the server connection
    // locked, which stalls the GUI thread at its next audio call. Only this
    // thread writes, so the free space cannot shrink in between.
    const qint64 written = outputDevice->write(playBuffer.constData(), qMin(playBuffer.size(), freeBytes));
    if (written <= 0)
        return freeBytes;
    if (compensating)
        lastPeriod = playBuffer.mid(evenBytes(qMax(qint64(0), written - periodBytes)), qMin(int(written), periodBytes));
    playBuffer.remove(0, int(written));
    return freeBytes - int(written);
}

// Playback (re)starts when a block finds the reserve and the output's own
// buffer queued: the next block then finds the reserve still in hand,
// whatever the block size. Anything beyond that is dropped unheard.
void Audio::startWhenFilled()
{
    const int wanted = reserveBytes + output->bufferSize();
    if (playBuffer.size() < wanted)
        return;
    playBuffer.remove(0, playBuffer.size() - wanted);
    playing = true;
}

// The queue ran dry: once the output is down to its last two periods, the last
// period heard is played again fading out, so the gap starts without a
// click; then playback waits for the reserve again.
void Audio::concealGap(int freeBytes)
{
    if (freeBytes < output->bufferSize() - 2 * periodBytes)
        return;
    QByteArray fade = lastPeriod;
    const int frames = fade.size() / 2;
    auto* samples = reinterpret_cast<qint16*>(fade.data());
    for (int i = 0; i < frames; ++i)
        samples[i] = qToLittleEndian(qint16(qFromLittleEndian(samples[i]) * (frames - i) / frames));
    if (!fade.isEmpty())
        outputDevice->write(fade.constData(), fade.size());
    playing = false;
    lastPeriod.clear();
    qWarning() << "# insert" << fade.size() << freeBytes;
}

void Audio::reportDrift()
{
    const qint64 elapsedNs = reportClock.nsecsElapsed();
    reportClock.restart();
    QMutexLocker lock(mutex);
    const double bytesPerMs = audioFormat.sampleRate() * 2 / 1000.0;
    const double ratioNow = drift.ratio();
    const int queueMs = int(playBuffer.size() / bytesPerMs);
    const int lowMs = int(drift.smoothedLevel() * 1000);
    const double costShare = 100.0 * resampleNs / qMax(elapsedNs, qint64(1));
    resampleNs = 0;
    lock.unlock();
    qInfo("Audio: ratio %.5f, queue %d ms, low-water %d ms, resampling %.4f %% of a core", ratioNow, queueMs, lowMs,
        costShare);
}
