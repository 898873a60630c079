/*
 * Keeps all audio in one byte array. feed() appends and trims from the front, next() times whole
 * blocks off the front once the pre-roll is held, drain() takes them whatever the time, and
 * nextDueMs() tells the caller when next() can give one. started and dueMs carry the schedule
 * between calls; reset() clears them along with the audio.
 */
#include "sdr/transmitpacer.h"

#include "core/audioformat.h"

#include <algorithm>

TransmitPacer::TransmitPacer(int samplesPerBlock)
    : blockBytes(samplesPerBlock * AudioFormat::BytesPerSample)
    , blockLengthMs(1000.0 * samplesPerBlock / AudioFormat::SampleRate)
{
    // At least one block: a block longer than the pre-roll is the pre-roll.
    prerollBytes = std::max(blockBytes, PrerollMs * AudioFormat::BytesPerSecond / 1000);
}

void TransmitPacer::reset()
{
    held.clear();
    started = false;
}

int TransmitPacer::feed(const QByteArray& pcm)
{
    held.append(pcm);
    constexpr int Most = MostHeldMs * AudioFormat::BytesPerSecond / 1000;
    if (held.size() <= Most)
        return 0;
    // Whole samples only, so that the stream stays aligned.
    const int excess = (held.size() - Most + 1) / 2 * 2;
    // The oldest audio goes: 3 bytes over the bound round up to 4 removed, which is two samples.
    held.remove(0, excess);
    return excess / AudioFormat::BytesPerSample;
}

bool TransmitPacer::takeBlock(QByteArray* block)
{
    if (held.size() < blockBytes)
        return false;
    *block = held.left(blockBytes);
    held.remove(0, blockBytes);
    return true;
}

bool TransmitPacer::next(double nowMs, QByteArray* block)
{
    if (!started) {
        if (held.size() < prerollBytes)
            return false;
        started = true;
        // The first block leaves at once; from here dueMs steps one block length per block.
        dueMs = nowMs;
    }
    if (held.size() < blockBytes || nowMs < dueMs)
        return false;
    // Late by more than a block: no burst to catch up.
    if (nowMs - dueMs > blockLengthMs)
        dueMs = nowMs;
    takeBlock(block);
    const bool behind = held.size() > 2 * prerollBytes;
    // With 20 ms blocks and more than two pre-rolls held, the next block falls due 18 ms later
    // instead of 20.
    dueMs += behind ? blockLengthMs * 0.9 : blockLengthMs;
    return true;
}

bool TransmitPacer::drain(QByteArray* block)
{
    return takeBlock(block);
}

double TransmitPacer::nextDueMs() const
{
    if (!started)
        return held.size() >= prerollBytes ? 0 : -1;
    return held.size() >= blockBytes ? dueMs : -1;
}
