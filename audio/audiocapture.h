#pragma once

// Captures the microphone (or any input device, such as the monitor of a
// PulseAudio sink that a digital-mode program plays into) for transmitting:
// 8000 samples/s, mono, 16 bit, scaled by the MIC gain (mic / 256).
//
// The device is held open only while a transmission is possible (the router
// asks for it while transmitting is enabled and a server is connected):
// opening one takes up to a second, a key press must not wait for it, and
// otherwise the program holds no microphone. While open, what the device
// delivers is read and thrown away; only while keyed does it leave, as
// captured() blocks, the first one period (about 20 ms) after the key.
//
// The capture clock is not the server's: CaptureClock measures it against
// the monotonic clock while the device is open, and the keyed stream is
// resampled by that ratio, so the server receives 8000 samples per second
// of real time, without gaps or a growing backlog, however long the
// transmission.
//
// The device and its timers live in a thread of their own with an event
// loop; every public function may be called from any thread, and the
// signals come from that thread (connect them queued or auto).

#include "audio/captureclock.h"
#include "audio/captureengine.h"
#include "core/audioformat.h"

#include <QAudioDeviceInfo>
#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QThread>
#include <atomic>

struct SRC_STATE_tag;
class QAudioInput;
class QIODevice;
class QTimer;

class AudioCapture : public QObject, public CaptureEngine {
    Q_OBJECT

public:
    static constexpr int SampleRate = AudioFormat::SampleRate;
    // The device's buffer: enough for a late wake-up, short enough that the
    // first block after a key press is fresh.
    static constexpr int BufferMs = 100;
    static constexpr int PollMs = 10;
    // A keyed capture that delivers nothing for this long has failed.
    static constexpr int StallMs = 1000;

    AudioCapture();
    ~AudioCapture() override;

    AudioCapture(const AudioCapture&) = delete;
    AudioCapture& operator=(const AudioCapture&) = delete;

    // Opens the device (a null one: the platform's default input) in the
    // capture thread, without waiting: isOpen() turns true once it is, or
    // failed() tells why not.
    void open(const QAudioDeviceInfo& device);
    // Closes it in the capture thread, without waiting (stopping a device
    // may take a round trip to the sound server).
    void close();
    bool isOpen() const { return opened.load(); }

    void setKeyed(bool on) { keyed.store(on); }
    // The MIC value 0 to 255; the gain is mic / 256.
    void setGain(int mic) { gain.store(qBound(0, mic, 255) / 256.0f); }
    float gainFactor() const { return gain.load(); }
    // Output samples per captured sample, as last measured.
    double clockRatio() const { return ratio.load(); }

    // The input device that setCaptureOpen(true) opens: the first whose name,
    // else description, contains the text; empty: the platform's default.
    void setInputDevice(const QString& name) { inputDeviceName = name; }
    void setCaptureOpen(bool open) override;
    void setTX(bool on) override { setKeyed(on); }
    void setMic(int mic) override { setGain(mic); }

signals:
    void captured(QByteArray samples);
    // The device could not be opened or stopped delivering; it is closed.
    void failed(QString reason);

private:
    void openHere(const QAudioDeviceInfo& device);
    void closeHere();
    void readAvailable();
    void checkStall();
    void fail(const QString& reason);

public:
    // Captured 16-bit samples scaled by gain and resampled by ratio through
    // resampler; without one, or when it fails, scaled only. Public for the
    // tests.
    static QByteArray process(const QByteArray& pcm, float gain, double ratio, SRC_STATE_tag* resampler);

private:
    QThread thread;
    // Used only by the thread that calls setCaptureOpen().
    QString inputDeviceName;
    bool wantOpen = false;
    QAudioInput* input = nullptr;
    QIODevice* device = nullptr;
    QTimer* pollTimer = nullptr;
    SRC_STATE_tag* resampler = nullptr;
    CaptureClock clock { SampleRate };
    QElapsedTimer monotonic;
    QElapsedTimer lastData;
    QByteArray oddByte;
    bool wasKeyed = false;
    std::atomic<bool> opened { false };
    std::atomic<bool> keyed { false };
    std::atomic<float> gain { 255 / 256.0f };
    std::atomic<double> ratio { 1.0 };
};
