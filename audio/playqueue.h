#pragma once

// The play queue's rules, apart from any thread or device: what a received
// block does to the queue (start, cut a burst, fill after a dry spell) and
// what the output is handed when it asks (the queue, a faded repeat of the
// last period when it ran dry, silence while waiting for audio to come
// back). Pure code: samples, levels and times in, samples and events out.
// The engine guards it with a lock held only while it is called.
//
// Compensated playback (the engine resamples to the server's clock):
// - Playback starts once the queue and the output hold the start level;
//   whatever came beyond it is dropped, it is not worth its latency.
// - A queue beyond the trim level (a burst after a stall) is cut back to the
//   start level, and so is every block within BurstSeconds after a cut,
//   however the burst is split; one "skip" per burst.
// - When the queue runs dry and the output is down to its last period, the
//   last period heard is played again fading out, once (an "insert"); then
//   silence keeps the output running for KeepAliveSeconds, so audio coming
//   back plays at once, behind silence that restores the start level. After
//   that playback waits for the start level again.
//
// Thresholds only (received samples played as they are, for measurements
// side by side): a block that arrives while more than SkipAboveBytes are
// queued is dropped; one that leaves at most InsertUpToBytes queued is
// queued a second time.

#include <QByteArray>

class PlayQueue {
public:
    static constexpr int SkipAboveBytes = 8192;
    static constexpr int InsertUpToBytes = 4095;
    static constexpr double KeepAliveSeconds = 3.0;
    static constexpr double BurstSeconds = 1.0;

    enum class Threshold { Queued, Skipped, Inserted };

    // bytesPerSecond: of the played stream (16-bit mono); periodBytes: what
    // a faded repeat and a piece of silence hold.
    PlayQueue(int bytesPerSecond, int periodBytes);

    int size() const { return queue.size(); }
    bool isPlaying() const { return playing; }
    bool isConcealing() const { return concealing; }
    // Faded repeats so far; each is one "insert".
    int concealments() const { return concealCount; }
    int periodSize() const { return periodBytes; }

    // A resampled block arrives at `now` (seconds) while the output holds
    // fillBytes; levels in seconds of queue and output together. Returns
    // true when it began cutting a burst.
    bool push(const QByteArray& samples, double now, double startLevel, double trimLevel, int fillBytes);
    // The same block played as it came, by the thresholds alone.
    Threshold pushAsReceived(const QByteArray& samples);

    // The output asks for up to maxBytes while it holds fillBytes: returns
    // how many bytes were written to out (even, possibly 0).
    int pull(char* out, int maxBytes, int fillBytes, double now);
    // Thresholds only: whatever is queued, up to maxBytes.
    int pullAsReceived(char* out, int maxBytes);

    // Ends a concealment that has lasted KeepAliveSeconds even while the
    // output asks for nothing (a stalled sound server).
    void expire(double now);

    void clear();

private:
    void trimTo(double seconds, int fillBytes);
    int conceal(char* out, int maxBytes, int fillBytes, double now);
    int evenBytes(double bytes) const;

    int bytesPerSecond;
    int periodBytes;
    QByteArray queue;
    bool playing = false;
    bool concealing = false;
    double concealStart = 0;
    double lastTrim = -1e9;
    QByteArray lastPeriod;
    int concealCount = 0;
};
