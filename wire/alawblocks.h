#pragma once

// Cuts a stream of captured 16-bit samples into A-law blocks of a fixed
// number of samples, whatever the size of the blocks the capture hands
// over: 58 samples for a QtRadio "mic " block, 160 (20 ms) for a native
// txData field. Samples that do not fill a block wait for the next feed, so
// no sample is lost or sent twice while the transmitter stays keyed.

#include <QByteArray>

class AlawBlocks {
public:
    explicit AlawBlocks(int samplesPerBlock);

    // Little-endian signed 16-bit mono samples.
    void feed(const QByteArray& pcm);
    // The next complete block of A-law bytes; false when none is complete.
    bool next(QByteArray* block);
    // Forgets what waits (at unkeying: the rest of a transmission must not
    // start the next one).
    void clear();

    int samplesPerBlock() const { return blockSize; }
    int waitingSamples() const { return pending.size(); }

private:
    int blockSize;
    QByteArray pending;
    QByteArray oddByte;
};
