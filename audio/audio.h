#pragma once

// Plays received audio (signed 16-bit little-endian mono) on the output
// device the user named (-a or "Audio/outputDevice"), else on the platform's
// default output device (the first listed one when there is no default).
//
// Three threads meet here, and none waits for another across a device call:
// - The sender's (audioRX, called directly from the back-end's signal):
//   it resamples each block to the sound card's clock and queues it.
// - The devices' own thread (DeviceThread): the output plays in pull mode,
//   so the sound card's clock decides when samples leave the queue (pull).
// - The engine's thread (run()): the log lines ("# insert", the ratio
//   report, the trace), so that no real-time path writes to the log.
// The play queue (PlayQueue: its rules, pure) is shared under a lock held
// only while it is copied into or out of. The GUI thread never calls the
// device: the volume is applied to the samples as they are pulled.
//
// A server's sample clock is never the sound card's. The drift loop
// (DriftController) estimates the server's clock from the arrivals over tens
// of seconds and resamples at that ratio, with a slow correction that keeps
// the queue near a latency target; the target follows how late blocks come.
// A stream starts at the ratio last measured for the server (startStream),
// else at the nominal one, so the first second is on pitch.
//
// With ORVO_AUDIO_THRESHOLDS_ONLY=1 in the environment (for measurements
// side by side) the engine plays received samples as they are, with the
// queue's thresholds alone ("# skip" / "# insert", see PlayQueue). With
// ORVO_AUDIO_TRACE=1 it prints a line a second with the ratio and the
// latency (for the measurement runs).
//
// Without a usable output device (no sound server, no card) the engine warns
// once, drops every received block and leaves the rest of the program alone.
// Capture for transmitting is not the engine's (AudioCapture).

#include "audio/audioengine.h"
#include "audio/driftcontroller.h"
#include "audio/playqueue.h"

#include <QAudioFormat>
#include <QByteArray>
#include <QElapsedTimer>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>
#include <atomic>
#include <memory>
#include <optional>

struct SRC_STATE_tag;

class DeviceThread;
class PlaybackSource;
class QAudioOutput;
class QIODevice;

class Audio : public QThread, public AudioEngine {
    Q_OBJECT

public:
    // Pause between the engine thread's passes (its log lines).
    static constexpr int IdleSleepMs = 20;
    // The sound card's own buffer while resampling: the most it holds, not
    // the latency (that is the queue's target). It covers the devices'
    // thread not being scheduled in time on a busy machine.
    static constexpr int OutputBufferMs = 300;
    // An output holding at most this many periods whose content has not
    // fallen for StuckMs has stopped (it waits for a full buffer).
    static constexpr int StuckBelowPeriods = 3;
    static constexpr int StuckMs = 100;

    // audioDevice names the output device (see DeviceMatcher; null or empty:
    // the default one). The three mixer names come from the command line and
    // are not used.
    Audio(const char* audioDevice, const char* mixer, const char* volumeMixer, const char* micMixer, int sampleRate);
    ~Audio() override;

    Audio(const Audio&) = delete;
    Audio& operator=(const Audio&) = delete;

    bool hasOutput() const { return outputUsable; }
    int queuedBytes() const;
    // The play queue and what the output holds: how long a block arriving now waits.
    int latencyBytes() const;
    int startLevelBytes() const;
    qreal outputVolume() const { return volume.load() / 256.0; }
    int periodSize() const { return periodBytes; }
    int pollSleep() const { return pollSleepMs; }
    QAudioFormat format() const { return audioFormat; }
    bool compensates() const { return compensating; }
    bool isPlaying() const;
    double ratio() const;

    // Any thread: a new stream begins (a connection), at the ratio last
    // measured for its server and device (a value near 1), or 1 for none.
    void startStream(double ratio = 1.0);
    // The clocks' ratio measured for the current stream, once known to
    // better than MemorableError; nothing before.
    std::optional<double> measuredRatio() const;
    static constexpr double MemorableError = 0.0002;
    // An output that has asked for nothing this long while samples wait
    // has stopped; it is restarted at most once per this time.
    static constexpr double StalledOutputSeconds = 0.5;

public slots:
    // Any thread: queue a block of received samples.
    void audioRX(QByteArray data);
    void audioMute(bool mute);
    // Hides QThread::terminate(): the loop ends after its current pass; the
    // thread is never killed.
    void terminate();
    void setVolume(int volume) override;

protected:
    void run() override;

private:
    void openDevices(int sampleRate, const QString& outputName);
    void closeDevices();
    // The output asks for samples (devices' thread).
    int pull(char* out, int maxBytes);
    void watchOutput(int fillBytes, int written);
    void applyVolume(char* samples, int bytes) const;
    void queueAsReceived(const QByteArray& data);
    void queueResampled(const QByteArray& data);
    QByteArray resample(const QByteArray& data, double ratio);
    // What the output holds now, from what it held at the last pull.
    int estimatedFill(double now) const;
    double seconds() const { return streamClock.nsecsElapsed() * 1e-9; }
    void reportDrift();
    void traceSecond(double now);
    void logConcealments();
    void restartStalledOutput();

    // Made and destroyed in a thread of their own (see DeviceThread).
    std::unique_ptr<DeviceThread> devices;
    QAudioOutput* output = nullptr;
    PlaybackSource* source = nullptr;
    bool outputUsable = false;
    std::atomic<bool> running { false };
    std::atomic<int> volume { 256 };
    int periodBytes = 0;
    int pollSleepMs = IdleSleepMs;
    QAudioFormat audioFormat;
    bool compensating = true;
    QElapsedTimer streamClock;

    // The queue, and what the output held after the last pull: guarded by
    // queueLock, which is held for nothing but a copy.
    mutable QMutex queueLock;
    std::unique_ptr<PlayQueue> playQueue;
    int fillAfterPull = 0;
    double pulledAt = 0;
    bool outputStarted = false;
    // The engine thread's own: when it last restarted an output that had
    // stopped asking for samples.
    double stallRestartAt = -1e9;

    // The sender's side: guarded by senderLock, which the devices' thread
    // never takes.
    mutable QMutex senderLock;
    SRC_STATE_tag* resampler = nullptr;
    DriftController drift;
    int concealmentsSeen = 0;
    qint64 resampleNs = 0;
    bool tracing = false;
    double traceStart = 0;
    double traceRatioMin = 0;
    double traceRatioMax = 0;
    double traceLatencyMax = 0;
    double traceLowSum = 0;
    int traceBlocks = 0;
    std::atomic<double> startRatio { 1.0 };
    std::atomic<bool> newStream { false };

    // The devices' thread alone: whether the output plays.
    QElapsedTimer consumingClock;
    int lastFill = 0;

    // The engine thread alone.
    QMutex wakeLock;
    QWaitCondition wake;
    int concealmentsLogged = 0;
    QElapsedTimer reportClock;
};
