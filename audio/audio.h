#pragma once

// Plays received audio (signed 16-bit little-endian mono) on the output
// device the user named (-a or "Audio/outputDevice"), else on the platform's
// default output device (the first listed one when there is no default).
//
// Blocks arrive from the active back-end in the GUI thread, are resampled
// and queued in playBuffer; run() moves the queue into the output from the
// engine's own thread as soon as the output has room, so the output's own
// buffer holds most of what is queued and a late wake-up of this thread
// costs nothing.
//
// A server's sample clock is never the sound card's. The drift loop
// (DriftController) estimates the server's clock from the arrivals over tens
// of seconds and resamples at that ratio, with a slow correction that keeps
// the queue near a latency target; the target follows how late blocks come.
//
// Playback starts once the target and one block are queued. The output is
// started at once with what there is (it would otherwise wait for its whole
// buffer to fill). When the queue runs dry (the link stalled) the last
// period is repeated fading out, once ("# insert"), and silence keeps the
// output running for KeepAliveMs, so that audio coming back plays at once;
// after that playback waits for the start level again. A queue far above the
// target (the burst after a stall) is cut back to the start level, with one
// "# skip" line per burst.
//
// With ORVO_AUDIO_THRESHOLDS_ONLY=1 in the environment (for measurements
// side by side) the engine plays received samples as they are: a block that
// arrives while more than SkipAboveBytes are queued is dropped ("# skip"),
// and one that leaves at most InsertUpToBytes queued is appended a second
// time ("# insert"). With ORVO_AUDIO_TRACE=1 it prints a line a second with
// the ratio and the latency (for the measurement runs).
//
// Without a usable output device (no sound server, no card) the engine warns
// once, drops every received block and leaves the rest of the program alone.
// The devices live in a thread of their own that runs none of their timers
// (DeviceThread). Capture for transmitting is not the engine's (AudioCapture).

#include "audio/audioengine.h"
#include "audio/driftcontroller.h"

#include <QAudioFormat>
#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QThread>
#include <QWaitCondition>
#include <atomic>
#include <memory>

struct SRC_STATE_tag;

class DeviceThread;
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
    // The sound card's own buffer while resampling: the most it holds, not
    // the latency (that is the queue's target). It is what covers the feed
    // thread not being scheduled in time on a busy machine when more than
    // it is queued.
    static constexpr int OutputBufferMs = 300;
    // While more is queued than the output takes, the feed thread tops the
    // output up once this many periods are free, not every period: each
    // write wakes the sound server's client thread as well as this one.
    static constexpr int FeedPeriods = 3;
    // Silence keeps the output running this long after the queue ran dry.
    static constexpr int KeepAliveMs = 3000;
    // After a burst was cut, blocks within this time belong to it.
    static constexpr double BurstSeconds = 1.0;
    // An output holding at most this many periods whose content has not
    // fallen for StuckMs has stopped.
    static constexpr int StuckBelowPeriods = 3;
    static constexpr int StuckMs = 100;

    // audioDevice names the output device (see DeviceMatcher; null or empty:
    // the default one). The three mixer names come from the command line and
    // are not used.
    Audio(const char* audioDevice, const char* mixer, const char* volumeMixer, const char* micMixer, int sampleRate);
    ~Audio() override;

    Audio(const Audio&) = delete;
    Audio& operator=(const Audio&) = delete;

    bool hasOutput() const { return outputDevice != nullptr; }
    int queuedBytes() const;
    // The play queue and what the output holds: how long a block arriving now waits.
    int latencyBytes() const;
    int startLevelBytes() const;
    qreal outputVolume() const;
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

public slots:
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
    // Returns the free bytes left in the output after feeding it.
    int feedOutput();
    void queueAsReceived(QByteArray data);
    void queueResampled(const QByteArray& data);
    void appendResampled(const QByteArray& data, double ratio);
    void trimTo(double seconds, int outputFill);
    // One pass of the feed thread while resampling: returns how long to wait.
    int feedResampled();
    int concealGap(int fillBytes);
    void kickOutput();
    void reportDrift();
    void traceSecond(double now);
    int outputFill() const;

    // Made and destroyed in a thread of their own (see DeviceThread).
    std::unique_ptr<DeviceThread> devices;
    QAudioOutput* output = nullptr;
    QIODevice* outputDevice = nullptr;
    QByteArray playBuffer;
    QMutex* mutex = nullptr;
    std::atomic<bool> running { false };
    int periodBytes = 0;
    int pollSleepMs = IdleSleepMs;
    QAudioFormat audioFormat;

    bool compensating = true;
    SRC_STATE_tag* resampler = nullptr;
    DriftController drift;
    QElapsedTimer streamClock;
    QWaitCondition feedWake;
    bool playing = false;
    bool concealing = false;
    bool insertPending = false;
    bool kickPending = false;
    QElapsedTimer concealClock;
    // Whether the output plays: its content after the last write, and since
    // when it has not fallen.
    int fillAfterWrite = 0;
    QElapsedTimer consumingClock;
    double lastTrim = -1e9;
    QByteArray lastPeriod;
    QElapsedTimer reportClock;
    qint64 resampleNs = 0;

    // The ORVO_AUDIO_TRACE line: the second's ratio range and latency.
    bool tracing = false;
    double traceStart = 0;
    double traceRatioMin = 0;
    double traceRatioMax = 0;
    double traceLatencyMax = 0;
    double traceLowSum = 0;
    int traceBlocks = 0;
};
