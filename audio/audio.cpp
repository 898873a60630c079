#include "audio/audio.h"

#include <QAudioDeviceInfo>
#include <QAudioInput>
#include <QAudioOutput>
#include <QDebug>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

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

// The platform's default device when it has one, else the first listed.
// Where a sound server runs, Qt lists the ALSA compatibility devices first;
// the first of them reaches the server through ALSA's bridge plugin, whose
// recovery after an underrun (every time the queue runs dry) can block the
// GUI thread for good. The default device talks to the server directly.
QAudioDeviceInfo chooseDevice(QAudio::Mode mode)
{
    const QAudioDeviceInfo preferred = mode == QAudio::AudioOutput ? QAudioDeviceInfo::defaultOutputDevice()
                                                                   : QAudioDeviceInfo::defaultInputDevice();
    if (!preferred.isNull())
        return preferred;
    return QAudioDeviceInfo::availableDevices(mode).value(0);
}

// An output whose device cannot be opened still hands out a push device on
// some platforms and only then turns Stopped with an error.
bool outputUsable(const QAudioOutput* output, const QIODevice* device)
{
    return device && output->error() == QAudio::NoError && output->state() != QAudio::StoppedState;
}

} // namespace

Audio::Audio(const char* audioDevice, const char* mixer, const char* volumeMixer, const char* micMixer, int sampleRate)
    : QThread(nullptr)
    , mutex(new QMutex)
{
    Q_UNUSED(audioDevice)
    Q_UNUSED(mixer)
    Q_UNUSED(volumeMixer)
    Q_UNUSED(micMixer)
    openDevices(sampleRate);
    running.store(true);
}

Audio::~Audio()
{
    terminate();
    wait();
    if (output)
        output->stop();
    delete output;
    delete input;
    delete mutex;
}

void Audio::openDevices(int sampleRate)
{
    const QAudioFormat requested = playbackFormat(sampleRate);
    const QAudioDeviceInfo inputInfo = chooseDevice(QAudio::AudioInput);
    const QAudioDeviceInfo outputInfo = chooseDevice(QAudio::AudioOutput);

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
    pollSleepMs = pollSleepFor(periodBytes, sampleRate);
}

int Audio::pollSleepFor(int periodBytes, int sampleRate)
{
    if (sampleRate <= 0)
        return 1;
    const qint64 ms = qint64(periodBytes) * 1000 / (qint64(sampleRate) * 8) - 1;
    return ms < 1 ? 1 : int(ms);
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

void Audio::setTX(bool on)
{
    Q_UNUSED(on)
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
    if (input)
        input->setVolume(mic / 256.0);
}

void Audio::run()
{
    while (running.load()) {
        feedOutput();
        if (inputDevice) {
            const QByteArray captured = inputDevice->readAll();
            if (!captured.isEmpty())
                emit audioTX(captured);
        }
        QThread::msleep(pollSleepMs);
    }
}

void Audio::feedOutput()
{
    QMutexLocker lock(mutex);
    if (!outputDevice || playBuffer.isEmpty())
        return;
    const int freeBytes = output->bytesFree();
    if (freeBytes < periodBytes || freeBytes <= 0)
        return;
    // Offer only what fits: the sound-server output retries a write that
    // does not fit, and its failed retries leave the server connection
    // locked, which stalls the GUI thread at its next audio call. Only this
    // thread writes, so the free space cannot shrink in between.
    const qint64 written = outputDevice->write(playBuffer.constData(), qMin(playBuffer.size(), freeBytes));
    if (written > 0)
        playBuffer.remove(0, int(written));
}
