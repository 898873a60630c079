/*
 * Buffers a QtRadio byte stream and hands back its spectrum and audio packets one at a time.
 * feed() first drops what earlier next() calls consumed, then appends the new bytes. next() reads
 * in place from position, so each event's payload points into the buffer.
 */
#include "qtradiopacketreader.h"

#include <QtEndian>

QtRadioPacketReader::QtRadioPacketReader()
{
    buffer.reserve(ReservedSize);
}

void QtRadioPacketReader::feed(const char* data, int size)
{
    if (position > 0) {
        buffer.remove(0, position);
        position = 0;
    }
    if (size > 0)
        buffer.append(data, size);
}

bool QtRadioPacketReader::next(Event& event)
{
    event = Event();
    const int remaining = buffer.size() - position;
    if (remaining < MinimumHeld)
        return false;

    const auto* packet = reinterpret_cast<const uchar*>(buffer.constData() + position);
    int headerSize = 0;
    switch (packet[0]) {
    case uint8_t(PacketType::Spectrum):
        headerSize = SpectrumHeaderSize;
        event.kind = EventKind::Spectrum;
        break;
    case uint8_t(PacketType::Audio):
        headerSize = AudioHeaderSize;
        event.kind = EventKind::Audio;
        break;
    default:
        reset();
        event.kind = EventKind::UnknownType;
        return true;
    }

    const int length = qFromBigEndian<quint16>(packet + 3);
    // An incomplete packet leaves position unchanged, so a later feed() can complete it; an audio
    // packet of length 160 needs 165 bytes held.
    if (remaining < headerSize + length)
        return false;

    event.payload = reinterpret_cast<const char*>(packet) + headerSize;
    event.size = length;
    if (event.kind == EventKind::Spectrum) {
        event.rssi = qFromBigEndian<qint16>(packet + 5);
        event.sampleRate = qFromBigEndian<quint32>(packet + 9);
    }
    position += headerSize + length;
    return true;
}

void QtRadioPacketReader::reset()
{
    // resize keeps the reserved capacity where clear would free it.
    buffer.resize(0);
    position = 0;
}
