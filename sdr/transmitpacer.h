#pragma once

// Paces captured audio out in whole blocks at the stream's own rate, as a
// radio's transmitter takes it: a server without a jitter buffer puts every
// gap between blocks on the air, and the capture hands audio over in periods
// of about 20 ms, with the jitter of a busy machine.
//
// At key-down the first block waits until a pre-roll (about 40 ms) is held,
// so that the next capture period arrives before the held audio runs out;
// from then on each block is due one block length after the one before. A
// block that could leave only more than a block length late (the queue ran
// dry, or this thread stalled) starts the count again where it is: no burst
// to catch up. While more than two pre-rolls are held (a capture clock
// faster than ours, audio held while the server's answer was awaited) blocks
// leave a tenth faster until the queue is back. At key-up every whole block
// still held leaves at once. At most MostHeldMs is held; older audio is
// dropped and counted.
//
// Pure code: samples and times (ms, monotonic) in, blocks out.

#include <QByteArray>

class TransmitPacer {
public:
    static constexpr int PrerollMs = 40;
    static constexpr int MostHeldMs = 500;

    // Blocks of samplesPerBlock 16-bit samples at AudioFormat::SampleRate.
    explicit TransmitPacer(int samplesPerBlock);

    // A new transmission: nothing held, the pre-roll begins again.
    void reset();
    // Little-endian signed 16-bit mono samples, appended to what is held;
    // returns how many of the oldest samples were dropped to stay bounded.
    int feed(const QByteArray& pcm);
    // The next block due at nowMs (its PCM bytes); false when none is.
    bool next(double nowMs, QByteArray* block);
    // The next whole block held, due or not (key-up).
    bool drain(QByteArray* block);
    // When the next block falls due; negative while none can be (nothing
    // whole held, or the pre-roll not complete).
    double nextDueMs() const;

    double blockMs() const { return blockLengthMs; }
    int heldSamples() const { return held.size() / 2; }

private:
    bool takeBlock(QByteArray* block);

    int blockBytes;
    int prerollBytes;
    double blockLengthMs;
    QByteArray held;
    bool started = false;
    double dueMs = 0;
};
