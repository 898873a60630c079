/*
 * Parses the buffered stream in place. feed() compacts the buffer and appends, next() reads one
 * packet at position and advances past it, and dropAll() with reset() empties the buffer when a
 * type or answer length cannot be trusted. Events point into the buffer, so each payload must be
 * used before the next feed() or reset(). A false return from next() means more bytes are needed,
 * not an error.
 */
#include "wire/qtradiopacketreader.h"

#include <QtEndian>

namespace {
int asciiDigit(uchar c)
{
    return c >= '0' && c <= '9' ? c - '0' : -1;
}
} // namespace

QtRadioPacketReader::QtRadioPacketReader()
{
    buffer.reserve(ReservedSize);
}

void QtRadioPacketReader::feed(const char* data, int size)
{
    // Consumed bytes are removed here rather than in next(), so payload pointers handed out since
    // the last feed stay valid.
    if (position > 0) {
        buffer.remove(0, position);
        position = 0;
    }
    if (size > 0)
        buffer.append(data, size);
}

bool QtRadioPacketReader::next(Event& event)
{
    // Clearing first keeps fields from an earlier spectrum event out of audio and answer events.
    event = Event();
    const int remaining = buffer.size() - position;
    if (remaining < 1)
        return false;

    const auto* packet = reinterpret_cast<const uchar*>(buffer.constData() + position);
    event.type = packet[0];
    int headerSize = 0;
    int length = 0;
    switch (packet[0]) {
    case uint8_t(PacketType::Spectrum):
    case uint8_t(PacketType::Audio):
        if (remaining < LengthEnd)
            return false;
        event.kind = packet[0] == uint8_t(PacketType::Spectrum) ? EventKind::Spectrum : EventKind::Audio;
        headerSize = event.kind == EventKind::Spectrum ? SpectrumHeaderSize : AudioHeaderSize;
        // The length sits big-endian in bytes 3-4: 0x10 0x00 gives 4096.
        length = qFromBigEndian<quint16>(packet + 3);
        break;
    case uint8_t(PacketType::Answer): {
        if (remaining < AnswerHeaderSize)
            return false;
        const int tens = asciiDigit(packet[1]);
        const int ones = asciiDigit(packet[2]);
        if (tens < 0 || ones < 0)
            return dropAll(event, EventKind::MalformedAnswer);
        event.kind = EventKind::Answer;
        headerSize = AnswerHeaderSize;
        // The ASCII digits "15" give 10 * 1 + 5 = 15.
        length = 10 * tens + ones;
        break;
    }
    default:
        return dropAll(event, EventKind::UnknownType);
    }

    // For an incomplete packet position stays put, so the next call after feed() reads the same
    // header again.
    if (remaining < headerSize + length)
        return false;

    event.payload = reinterpret_cast<const char*>(packet) + headerSize;
    event.size = length;
    if (event.kind == EventKind::Spectrum) {
        event.rssi = qFromBigEndian<qint16>(packet + 5);
        event.sampleRate = qFromBigEndian<quint32>(packet + 9);
        event.loOffset = qFromBigEndian<qint16>(packet + 13);
    }
    position += headerSize + length;
    return true;
}

bool QtRadioPacketReader::dropAll(Event& event, EventKind kind)
{
    event.kind = kind;
    // size reports how many bytes were discarded, and payload stays null.
    event.size = held();
    reset();
    return true;
}

void QtRadioPacketReader::reset()
{
    // resize keeps the reserved capacity where clear would free it.
    buffer.resize(0);
    position = 0;
}
