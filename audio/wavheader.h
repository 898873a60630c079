#pragma once

#include <QByteArray>
#include <QtGlobal>

// The 44-byte header of a 16-bit mono PCM WAV file:
//   "RIFF" <36 + data bytes> "WAVE" "fmt " <16> <1 PCM> <1 channel> <rate>
//   <rate * 2 bytes/s> <2 block align> <16 bits> "data" <data bytes>
// all numbers little-endian. Only the two sizes change while a file grows.
class WavHeader {
public:
    static constexpr int Size = 44;
    static constexpr int RiffSizeOffset = 4;
    static constexpr int DataSizeOffset = 40;
    static constexpr int BytesPerSample = 2;
    // The largest data size both size fields can hold.
    static constexpr quint32 MaxDataBytes = 0xFFFFFFFFu - 36u - 1u;

    static QByteArray make(int sampleRate, quint32 dataBytes);
    // The four bytes of a size field.
    static QByteArray sizeField(quint32 value);
};
