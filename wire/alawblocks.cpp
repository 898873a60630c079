/*
 * Accumulates A-law bytes between feeds. feed() encodes whole samples and holds back an odd byte
 * for the next call. next() pops fixed-size blocks off the front.
 */
#include "wire/alawblocks.h"

#include "wire/alaw.h"

#include <algorithm>

AlawBlocks::AlawBlocks(int samplesPerBlock)
    : blockSize(std::max(1, samplesPerBlock))
{
}

void AlawBlocks::feed(const QByteArray& pcm)
{
    // A sample split between two feeds is put back together.
    QByteArray bytes = oddByte + pcm;
    oddByte.clear();
    if (bytes.size() % 2 != 0) {
        oddByte = bytes.right(1);
        bytes.chop(1);
    }
    pending.append(alawEncodeFromPcm(bytes));
}

bool AlawBlocks::next(QByteArray* block)
{
    // One A-law byte per sample, so pending's byte count is its sample count.
    if (pending.size() < blockSize)
        return false;
    *block = pending.left(blockSize);
    pending.remove(0, blockSize);
    return true;
}

void AlawBlocks::clear()
{
    pending.clear();
    oddByte.clear();
}
