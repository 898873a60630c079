#pragma once

// Plays received audio (signed 16-bit little-endian mono) on the output
// device the user named (-a or "Audio/outputDevice"), else on the platform's
// default output device (the first listed one when there is no default).
//
// Blocks arrive from the active back-end in the GUI thread and are queued in
// playBuffer; run() feeds the queue to the output in push mode from the
// engine's own thread, waking once per output period (once per FeedPeriods
// periods while resampling).
//
// A server's sample clock is never the sound card's, so each block is
// resampled by a ratio that the drift loop (DriftController) chooses from
// the queue's low-water mark: the queue stays near ReserveMs of audio and
// a tone plays at its true pitch. Playback starts only once the reserve and
// the output's buffer are queued. When the queue does run dry (the link stalled), the
// last period is repeated fading out, once ("# insert"), and playback waits
// for the reserve again. A queue over SkipAboveBytes when a block arrives
// (a burst after a stall) is cut back to the reserve, and so is the rest of
// the same burst, with one "# skip" line.
//
// With ORVO_AUDIO_THRESHOLDS_ONLY=1 in the environment (for measurements
// side by side) the engine plays received samples as they are: a block that
// arrives while more than SkipAboveBytes are queued is dropped ("# skip"),
// and one that leaves at most InsertUpToBytes queued is appended a second
// time ("# insert").
//
// Without a usable output device (no sound server, no card) the engine warns
// once, drops every received block and leaves the rest of the program alone.
// The devices live in a thread of their own that runs none of their timers
// (DeviceThread). Capture for transmitting is AudioCapture's, opened only
// while the router asks for it; its blocks leave as audioTX while keyed.

#include "audio/audiocapture.h"
#include "audio/audioengine.h"
#include "audio/driftcontroller.h"

#include <QAudioFormat>
#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QThread>
#include <atomic>
#include <memory>

struct SRC_STATE_tag;

class DeviceThread;
class QAudioInput;
class QAudioOutput;
class QIODevice;
class QMutex;

class Audio : public QThread, public AudioEngine {
    Q_OBJECT

public:
    static constexpr int SkipAboveBytes = 8192;
    static constexpr int InsertUpToBytes = 4095;
    // Loop pause while no output exists: nothing to feed, only the stop flag.
    static constexpr int IdleSleepMs = 20;
    // Audio kept in hand at the queue's low-water mark against late blocks;
    // the output's buffer (less the two periods at which a dry queue is
    // concealed) covers them too.
    static constexpr int ReserveMs = 60;
    // The sound card's own buffer while resampling. It is what covers the
    // feed thread not being scheduled in time on a busy machine: a 100 ms
    // buffer ran dry under other programs' builds, 200 ms did not.
    static constexpr int OutputBufferMs = 200;
    // While resampling, the feed thread tops the output up once this many
    // periods are free, not every period: each write wakes the sound
    // server's client thread as well as this one, and the 200 ms buffer
    // still holds at least 140 ms when a write is due.
    static constexpr int FeedPeriods = 3;

    // audioDevice names the output device (see DeviceMatcher; null or empty:
    // the default one). The three mixer names come from the command line and
    // are not used.
    Audio(const char* audioDevice, const char* mixer, const char* volumeMixer, const char* micMixer, int sampleRate);
    ~Audio() override;

    Audio(const Audio&) = delete;
    Audio& operator=(const Audio&) = delete;

    bool hasOutput() const { return outputDevice != nullptr; }
    int queuedBytes() const;
    qreal outputVolume() const;
    qreal inputVolume() const;
    int periodSize() const { return periodBytes; }
    // Free space in the output at which the feed thread writes.
    int feedSize() const { return compensating ? FeedPeriods * periodBytes : periodBytes; }
    int pollSleep() const { return pollSleepMs; }
    QAudioFormat format() const { return audioFormat; }
    bool compensates() const { return compensating; }
    bool isPlaying() const;
    double ratio() const;

    // Time until one period is free in the output, for 16-bit mono: the rest
    // of a period when freeBytes are free now; never below 1 ms.
    static int feedSleepFor(int freeBytes, int periodBytes, int sampleRate);

    // The input device that setCaptureOpen(true) opens: the first whose name,
    // else description, contains the text; empty: the platform's default.
    void setInputDevice(const QString& name) { inputDeviceName = name; }
    void setCaptureOpen(bool open) override;
    bool isCaptureOpen() const { return capture && capture->isOpen(); }

signals:
    void audioTX(QByteArray samples);
    // The capture device failed or could not be opened.
    void captureFailed(QString reason);

public slots:
    void audioRX(QByteArray data);
    void setTX(bool on) override;
    void audioMute(bool mute);
    // Hides QThread::terminate(): the loop ends after its current pass; the
    // thread is never killed.
    void terminate();
    void setVolume(int volume) override;
    void setMic(int mic) override;

protected:
    void run() override;

private:
    void openDevices(int sampleRate, const QString& outputName);
    void closeDevices();
    // Returns the free bytes left in the output after feeding it.
    int feedOutput();
    void queueAsReceived(QByteArray data);
    void queueResampled(const QByteArray& data);
    void appendResampled(const QByteArray& data, double ratio);
    void startWhenFilled();
    void concealGap(int freeBytes);
    void reportDrift();

    // Made and destroyed in a thread of their own (see DeviceThread).
    std::unique_ptr<DeviceThread> devices;
    QAudioOutput* output = nullptr;
    QAudioInput* input = nullptr;
    QIODevice* outputDevice = nullptr;
    QIODevice* inputDevice = nullptr;
    QByteArray playBuffer;
    QMutex* mutex = nullptr;
    std::atomic<bool> running { false };
    int periodBytes = 0;
    int pollSleepMs = IdleSleepMs;
    QAudioFormat audioFormat;

    bool compensating = true;
    SRC_STATE_tag* resampler = nullptr;
    DriftController drift;
    QElapsedTimer arrivalClock;
    bool playing = false;
    bool trimming = false;
    int reserveBytes = 0;
    QByteArray lastPeriod;
    QElapsedTimer reportClock;
    qint64 resampleNs = 0;

    std::unique_ptr<AudioCapture> capture;
    QString inputDeviceName;
};
