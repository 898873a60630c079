#pragma once

// Captures the microphone (or any source of the sound server, such as the
// monitor of a sink that a digital-mode program plays into) for
// transmitting: AudioFormat's rate, mono, 16 bit, scaled by the MIC gain
// (mic / 256).
//
// The source is held open only while a transmission is possible (the router
// asks for it while transmitting is enabled and a server is connected):
// opening one takes a round trip or two to the sound server, a key press
// must not wait for it, and otherwise the program holds no microphone.
// While open, what the source delivers is read and thrown away; only while
// keyed does it leave, as captured() blocks of the stream's period (about
// 20 ms), the first one period after the key.
//
// The capture clock is not the server's: CaptureClock measures it against
// the monotonic clock while the source is open, and the keyed stream is
// resampled by that ratio, so the server receives AudioFormat::SampleRate
// samples per second of real time, without gaps or a growing backlog,
// however long the transmission.
//
// A capture that cannot deliver never keys silently: until the stream has
// delivered its first samples, and after it fails or stops delivering
// (StallMs), keyRefusal() gives the reason the router refuses a key with.
// A failed or stalled stream is opened again (RetryMs) while it is wanted,
// and failed() tells the router, which unkeys.
//
// The stream lives in the sound server's client thread (PulseLink); every
// public function may be called from any thread, and the signals come from
// that thread (captured() is meant for a direct connection to a receiver
// that only copies).

#include "audio/captureclock.h"
#include "audio/captureengine.h"
#include "audio/devicematcher.h"
#include "core/audioformat.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QVector>
#include <atomic>
#include <memory>

struct SRC_STATE_tag;
struct pa_operation;
struct pa_stream;
struct pa_time_event;
class PulseLink;

class AudioCapture : public QObject, public CaptureEngine {
    Q_OBJECT

public:
    static constexpr int SampleRate = AudioFormat::SampleRate;
    static constexpr int PeriodMs = 20;
    // An open stream that delivers nothing for this long has stalled.
    static constexpr int StallMs = 1000;
    static constexpr int WatchMs = 100;
    // A failed or stalled stream is opened again after this long.
    static constexpr int RetryMs = 1000;

    AudioCapture();
    ~AudioCapture() override;

    AudioCapture(const AudioCapture&) = delete;
    AudioCapture& operator=(const AudioCapture&) = delete;

    // Closes the stream without waiting and forgets the wish to hold it.
    void close();
    // The stream delivers samples.
    bool isOpen() const { return opened.load(); }

    void setKeyed(bool on) { keyed.store(on); }
    // The MIC value 0 to 255; the gain is mic / 256.
    void setGain(int mic) { gain.store(qBound(0, mic, 255) / 256.0f); }
    float gainFactor() const { return gain.load(); }
    // Output samples per captured sample, as last measured.
    double clockRatio() const { return ratio.load(); }

    // The source that setCaptureOpen(true) opens (DeviceMatcher's rules);
    // empty: the sound server's default.
    void setInputDevice(const QString& name);
    void setCaptureOpen(bool open) override;
    void setTX(bool on) override { setKeyed(on); }
    void setMic(int mic) override { setGain(mic); }
    QString keyRefusal() const override;

signals:
    void captured(QByteArray samples);
    // The stream could not be opened or stopped delivering; it is opened
    // again while it is wanted.
    void failed(QString reason);

public:
    // Captured 16-bit samples scaled by gain and resampled by ratio through
    // resampler; without one, or when it fails, scaled only. Public for the
    // tests.
    static QByteArray process(const QByteArray& pcm, float gain, double ratio, SRC_STATE_tag* resampler);

private:
    // The sound server's thread (or with its lock held).
    void openHere();
    void closeHere();
    void chooseSource();
    void connectStream(const QString& source);
    void streamChanged();
    void readAvailable();
    void deliver(const char* data, int bytes);
    void watch();
    void fail(const QString& reason);
    void retryLater();
    void setRefusal(const QString& reason);

    std::unique_ptr<PulseLink> link;
    std::atomic<bool> wanted { false };
    // The sound server's thread alone.
    pa_stream* stream = nullptr;
    pa_time_event* watchTimer = nullptr;
    pa_time_event* retryTimer = nullptr;
    QVector<DeviceMatcher::Device> sources;
    pa_operation* listing = nullptr;
    SRC_STATE_tag* resampler = nullptr;
    CaptureClock clock { SampleRate };
    QElapsedTimer monotonic;
    qint64 lastDataNs = 0;
    qint64 openedNs = 0;
    QByteArray oddByte;
    bool wasKeyed = false;
    bool delivered = false;

    mutable QMutex textLock;
    QString inputDeviceName;
    QString refusal;

    std::atomic<bool> opened { false };
    std::atomic<bool> keyed { false };
    std::atomic<float> gain { 255 / 256.0f };
    std::atomic<double> ratio { 1.0 };
};
