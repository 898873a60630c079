/*
 * Builds the header field by field in file order, with every number written little-endian through
 * sizeField or the two-byte helper, reserving the 44 bytes first.
 */
#include "audio/wavheader.h"

#include <QtEndian>

QByteArray WavHeader::sizeField(quint32 value)
{
    QByteArray field(4, '\0');
    qToLittleEndian<quint32>(value, field.data());
    return field;
}

QByteArray WavHeader::make(int sampleRate, quint32 dataBytes)
{
    QByteArray header;
    header.reserve(Size);
    const auto u16 = [&header](quint16 v) {
        char b[2];
        qToLittleEndian<quint16>(v, b);
        header.append(b, 2);
    };
    header.append("RIFF");
    header.append(sizeField(36 + dataBytes));
    header.append("WAVEfmt ");
    header.append(sizeField(16));
    u16(1); // PCM
    u16(1); // mono
    header.append(sizeField(quint32(sampleRate)));
    // Bytes per second: 8000 Hz gives 16000.
    header.append(sizeField(quint32(sampleRate) * BytesPerSample));
    u16(BytesPerSample);
    u16(16);
    header.append("data");
    header.append(sizeField(dataBytes));
    return header;
}
