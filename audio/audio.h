#pragma once

// Plays received audio (signed 16-bit little-endian mono) on the sound
// server's sink the user named (-a or "Audio/outputDevice"), else on the
// server's default sink.
//
// Three threads meet here, and none waits for another across a call into
// the sound server:
// - The sender's (audioRX, called directly from the back-end's signal, on
//   whatever thread reads the server): it resamples each block to the sound
//   card's clock, queues it and wakes the sound server's thread.
// - The sound server's client thread (PulseLink, at real-time priority where
//   allowed): the playback stream's callbacks. Whenever the server has room,
//   or a block has come, it hands the stream what the queue holds (feed()).
// - The engine's thread (run()): the log lines ("# insert", the ratio
//   report, the trace), so that no real-time path writes to the log.
// The play queue (PlayQueue: its rules, pure) is shared under a lock held
// only while it is copied into or out of.
//
// The stream holds little (OutputTargetMs): the play queue is the reserve
// against late blocks, and what the stream holds already is heard whatever
// happens next. Its prebuffer is one period, so it starts on its first
// write and starts again by itself after running dry. How long a sample
// written now waits is read from the server (its timing reports), not
// guessed.
//
// A server's sample clock is never the sound card's. The drift loop
// (DriftController) estimates the server's clock from the arrivals over tens
// of seconds and resamples at that ratio, with a slow correction that keeps
// the queue and the stream near a latency target; the target follows how
// late blocks come. A stream starts at the ratio last measured for the
// server (startStream) as a first guess, which the first seconds' arrivals
// overrule when they disagree.
//
// The volume is the stream's volume at the sound server, which applies it
// to what the sink plays next: a mute at key-down is heard at once, not
// after whatever the stream and the queue hold.
//
// With ORVO_AUDIO_THRESHOLDS_ONLY=1 in the environment (for measurements
// side by side) the engine plays received samples as they are, with the
// queue's thresholds alone ("# skip" / "# insert", see PlayQueue). With
// ORVO_AUDIO_TRACE=1 it prints a line a second with the ratio and the
// latency (for the measurement runs).
//
// Without a sound server or a sink the engine warns once, drops every
// received block and leaves the rest of the program alone. When the sink
// goes away the server moves the stream to its default sink, and the stream
// goes back to the named sink when that comes back; a stream the server
// ends is opened again every ReopenMs. Capture for transmitting is not the
// engine's (AudioCapture).

#include "audio/audioengine.h"
#include "audio/driftcontroller.h"
#include "audio/playqueue.h"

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
struct pa_io_event;
struct pa_stream;
struct pa_time_event;

class PulseLink;

class Audio : public QThread, public AudioEngine {
    Q_OBJECT

public:
    // Pause between the engine thread's passes (its log lines).
    static constexpr int IdleSleepMs = 20;
    // What the stream itself holds at most, the sink's own buffer included.
    static constexpr int OutputTargetMs = 80;
    static constexpr int PeriodMs = 20;
    // A stream the server ended is opened again after this long.
    static constexpr int ReopenMs = 1000;

    // audioDevice names the sink (see DeviceMatcher; null or empty: the
    // server's default). The three mixer names come from the command line
    // and are not used.
    Audio(const char* audioDevice, const char* mixer, const char* volumeMixer, const char* micMixer, int sampleRate);
    ~Audio() override;

    Audio(const Audio&) = delete;
    Audio& operator=(const Audio&) = delete;

    bool hasOutput() const { return outputUsable.load(); }
    int queuedBytes() const;
    // The play queue and what the stream holds: how long a block arriving
    // now waits before the sink (whose own delay sinkLatencyBytes() adds).
    int latencyBytes() const;
    int sinkLatencyBytes() const { return sinkBytes.load(); }
    int startLevelBytes() const;
    qreal outputVolume() const { return volume.load() / 256.0; }
    int periodSize() const { return periodBytes; }
    int pollSleep() const { return IdleSleepMs; }
    int sampleRate() const { return rate; }
    bool compensates() const { return compensating; }
    bool isPlaying() const;
    double ratio() const;
    // The sink the stream plays on now (empty while there is none).
    QString sinkName() const;

    // Any thread: a new stream begins (a connection), at the ratio last
    // measured for its server and device (a value near 1), or 1 for none.
    void startStream(double ratio = 1.0);
    // The clocks' ratio measured for the current stream, once known to
    // better than MemorableError; nothing before.
    std::optional<double> measuredRatio() const;
    static constexpr double MemorableError = 0.0002;

public slots:
    // Any thread: queue a block of received samples.
    void audioRX(QByteArray data);
    void audioMute(bool mute);
    // Hides QThread::terminate(): the loop ends after its current pass; the
    // thread is never killed.
    void terminate();
    // Any thread: 0 to 256 (256 is the samples as received).
    void setVolume(int volume) override;

protected:
    void run() override;

private:
    // The sound server's thread (or with its lock held).
    bool openStream();
    void closeStream();
    void feed();
    void applyVolume();
    void scheduleReopen();
    void followNamedSink();
    void streamChanged();
    // What the stream holds beyond the sink's own buffer, and in all (the
    // latency of a sample written now), in bytes; false before the server
    // has reported its timing.
    bool streamFill(int* buffered, int* total) const;
    // Any thread: the sound server's thread has something to do.
    void wakeFeeder();
    static void wakeEventRead(int fd);

    void queueAsReceived(const QByteArray& data);
    void queueResampled(const QByteArray& data);
    QByteArray resample(const QByteArray& data, double ratio);
    // What the stream holds now, from what it held at the last feed.
    int estimatedFill(double now) const;
    double seconds() const { return streamClock.nsecsElapsed() * 1e-9; }
    void reportDrift();
    void traceSecond(double now);
    void logConcealments();

    const int rate;
    const int bytesPerSecond;
    const int periodBytes;
    std::unique_ptr<PulseLink> link;
    QString wantedSink;
    // The sound server's thread alone (or with its lock held).
    pa_stream* stream = nullptr;
    pa_io_event* wakeEvent = nullptr;
    pa_time_event* reopenTimer = nullptr;
    bool closing = false;
    bool reopening = false;
    int wakeFd = -1;
    std::atomic<bool> outputUsable { false };
    std::atomic<bool> running { false };
    std::atomic<int> volume { 256 };
    std::atomic<bool> volumeChanged { false };
    bool compensating = true;
    QElapsedTimer streamClock;

    // The queue, and what the stream held after the last feed: guarded by
    // queueLock, which is held for nothing but a copy.
    mutable QMutex queueLock;
    std::unique_ptr<PlayQueue> playQueue;
    int fillAfterFeed = 0;
    // The sink's own delay after the stream, as last reported.
    std::atomic<int> sinkBytes { 0 };
    double fedAt = 0;
    QString playingOn;

    // The sender's side: guarded by senderLock, which the sound server's
    // thread never takes.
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

    // The engine thread alone.
    QMutex wakeLock;
    QWaitCondition wake;
    int concealmentsLogged = 0;
    QElapsedTimer reportClock;
};
