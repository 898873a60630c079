#include "wire/orvoframereader.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr char Magic0 = 'Q';
constexpr char Magic1 = 'J';
} // namespace

OrvoFrameReader::OrvoFrameReader()
    : buffer(new char[BufferSize])
{
}

OrvoFrameReader::~OrvoFrameReader()
{
    delete[] buffer;
}

int OrvoFrameReader::feed(const char* data, int size)
{
    // The unhandled tail moves to the front only when the read would not fit
    // behind it: with reads shorter than a frame, moving it every time would
    // copy most bytes twice.
    if (BufferSize - fill < size)
        compact();
    const int taken = std::clamp(size, 0, BufferSize - fill);
    if (taken == 0)
        return 0;
    std::memcpy(buffer + fill, data, static_cast<size_t>(taken));
    fill += taken;

    // Once a read has completed the first two bytes they must be the magic.
    if (held() >= 2 && !magicAt(position))
        fail(EventKind::SyncErrorMagic);
    return taken;
}

bool OrvoFrameReader::next(Event& event)
{
    event = Event();
    if (pendingError) {
        pendingError = false;
        event.kind = pendingKind;
        return true;
    }

    const int remaining = fill - position;
    if (remaining >= 2 && !magicAt(position)) {
        reset();
        event.kind = EventKind::SyncErrorFrameMagic;
        return true;
    }
    if (remaining < HeaderSize)
        return false;
    const auto* header = reinterpret_cast<const uint8_t*>(buffer + position);
    const int length = header[2] | (header[3] << 8);
    if (remaining < HeaderSize + length)
        return waitForMore(event);
    if (length > MaxPayload) {
        reset();
        event.kind = EventKind::InvalidPacket;
        return true;
    }

    event.kind = EventKind::Frame;
    event.payload = buffer + position + HeaderSize;
    event.size = length;
    position += HeaderSize + length;
    return true;
}

bool OrvoFrameReader::waitForMore(Event& event)
{
    // Only bytes that cannot yet form a frame count: a burst of complete frames
    // larger than the limit is handled, not dropped.
    if (held() <= MaxHeld)
        return false;
    reset();
    event.kind = EventKind::SyncErrorOverflow;
    return true;
}

void OrvoFrameReader::reset()
{
    position = 0;
    fill = 0;
}

const char* OrvoFrameReader::message(EventKind kind)
{
    switch (kind) {
    case EventKind::Frame:
        return nullptr;
    case EventKind::SyncErrorMagic:
        return "sync error: magic";
    case EventKind::SyncErrorOverflow:
        return "tcp sync error, resetting";
    case EventKind::SyncErrorFrameMagic:
        return "tcp sync error: magic";
    case EventKind::InvalidPacket:
        return "invalid packet";
    }
    return nullptr;
}

void OrvoFrameReader::compact()
{
    if (position == 0)
        return;
    const int remaining = fill - position;
    if (remaining > 0)
        std::memmove(buffer, buffer + position, static_cast<size_t>(remaining));
    position = 0;
    fill = remaining;
}

void OrvoFrameReader::fail(EventKind kind)
{
    reset();
    pendingError = true;
    pendingKind = kind;
}

bool OrvoFrameReader::magicAt(int offset) const
{
    return buffer[offset] == Magic0 && buffer[offset + 1] == Magic1;
}
