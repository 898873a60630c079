#include "audio/audiocapture.h"

#include "audio/devicematcher.h"

#include <QAudioInput>
#include <QTimer>
#include <cmath>
#include <samplerate.h>
#include <vector>

namespace {

QAudioFormat captureFormat()
{
    QAudioFormat format;
    format.setSampleRate(AudioCapture::SampleRate);
    format.setChannelCount(1);
    format.setSampleSize(16);
    format.setCodec("audio/pcm");
    format.setByteOrder(QAudioFormat::LittleEndian);
    format.setSampleType(QAudioFormat::SignedInt);
    return format;
}

} // namespace

AudioCapture::AudioCapture()
{
    thread.setObjectName(QStringLiteral("capture"));
    moveToThread(&thread);
    thread.start(QThread::TimeCriticalPriority);
    monotonic.start();
}

AudioCapture::~AudioCapture()
{
    if (thread.isRunning())
        QMetaObject::invokeMethod(
            this, [this] { closeHere(); }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
}

void AudioCapture::open(const QAudioDeviceInfo& info)
{
    QMetaObject::invokeMethod(
        this, [this, info] { openHere(info); }, Qt::QueuedConnection);
}

void AudioCapture::close()
{
    QMetaObject::invokeMethod(
        this, [this] { closeHere(); }, Qt::QueuedConnection);
}

void AudioCapture::setCaptureOpen(bool held)
{
    if (!held) {
        if (wantOpen)
            close();
        wantOpen = false;
        return;
    }
    // Open, or on its way: a failed device (closed since) is opened again.
    if (wantOpen && isOpen())
        return;
    wantOpen = true;
    // Chosen anew at each opening: a sink made after the start is found.
    open(DeviceMatcher::choose(QAudio::AudioInput, inputDeviceName));
}

void AudioCapture::openHere(const QAudioDeviceInfo& requested)
{
    if (input)
        return;
    const QAudioDeviceInfo info = requested.isNull() ? QAudioDeviceInfo::defaultInputDevice() : requested;
    if (info.isNull()) {
        fail(QStringLiteral("no capture device"));
        return;
    }
    const QAudioFormat format = captureFormat();
    if (!info.isFormatSupported(format)) {
        fail(
            QStringLiteral("capture device %1 cannot record %2 samples/s mono").arg(info.deviceName()).arg(SampleRate));
        return;
    }
    input = new QAudioInput(info, format);
    input->setBufferSize(SampleRate * 2 * BufferMs / 1000);
    device = input->start();
    if (!device || input->error() != QAudio::NoError) {
        fail(QStringLiteral("capture device %1 does not open").arg(info.deviceName()));
        return;
    }
    int error = 0;
    resampler = src_new(SRC_SINC_FASTEST, 1, &error);
    connect(device, &QIODevice::readyRead, this, &AudioCapture::readAvailable);
    connect(input, &QAudioInput::stateChanged, this, [this](QAudio::State state) {
        if (state == QAudio::StoppedState && input && input->error() != QAudio::NoError)
            fail(QStringLiteral("capture device stopped (error %1)").arg(int(input->error())));
    });
    // A wake-up of our own as well: some platforms signal new data late.
    pollTimer = new QTimer(this);
    pollTimer->setTimerType(Qt::PreciseTimer);
    connect(pollTimer, &QTimer::timeout, this, [this] {
        readAvailable();
        checkStall();
    });
    pollTimer->start(PollMs);
    clock.reset();
    lastData.start();
    wasKeyed = false;
    opened.store(true);
    qInfo("capture: %s open", qPrintable(info.deviceName()));
}

void AudioCapture::closeHere()
{
    const bool wasOpen = opened.exchange(false);
    delete pollTimer;
    pollTimer = nullptr;
    if (input) {
        input->stop();
        delete input;
    }
    input = nullptr;
    device = nullptr;
    if (resampler)
        src_delete(resampler);
    resampler = nullptr;
    oddByte.clear();
    if (wasOpen)
        qInfo("capture: closed");
}

void AudioCapture::fail(const QString& reason)
{
    closeHere();
    qWarning("capture: %s", qPrintable(reason));
    emit failed(reason);
}

void AudioCapture::checkStall()
{
    if (keyed.load() && lastData.isValid() && lastData.elapsed() > StallMs)
        fail(QStringLiteral("capture device delivers nothing"));
}

void AudioCapture::readAvailable()
{
    if (!device)
        return;
    QByteArray bytes = device->readAll();
    if (bytes.isEmpty())
        return;
    lastData.start();
    bytes.prepend(oddByte);
    oddByte.clear();
    if (bytes.size() % 2 != 0) {
        oddByte = bytes.right(1);
        bytes.chop(1);
    }
    clock.arrived(bytes.size() / 2, monotonic.nsecsElapsed() * 1e-9);
    ratio.store(clock.ratio());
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
        resampled.resize(size_t(std::ceil(count * ratio)) + 16);
        SRC_DATA data {};
        data.data_in = in.data();
        data.input_frames = count;
        data.data_out = resampled.data();
        data.output_frames = long(resampled.size());
        data.src_ratio = ratio;
        if (src_process(resampler, &data) == 0) {
            resampled.resize(size_t(data.output_frames_gen));
            out = &resampled;
        }
    }
    const int produced = int(out->size());
    QByteArray bytes(produced * 2, Qt::Uninitialized);
    auto* q = reinterpret_cast<uchar*>(bytes.data());
    for (int i = 0; i < produced; ++i) {
        const auto s = qint16(qBound(-32768L, std::lround((*out)[size_t(i)] * 32768.0f), 32767L));
        q[2 * i] = uchar(quint16(s) & 0xff);
        q[2 * i + 1] = uchar(quint16(s) >> 8);
    }
    return bytes;
}
