#pragma once

#include <QByteArray>
#include <cstdint>

// Packets a QtRadio server sends. Spectrum (type 0), 15-byte header:
//   00 | version 2 0 | length BE16 | meter dBm, signed BE16 | LO offset BE16
//   | sample rate BE32 | 00 00 | one byte per bin (-dB)
// Audio (type 1), 5-byte header:
//   01 | version 2 0 | length BE16 | one A-law byte per sample
class QtRadioPacket {
public:
    enum Type : uint8_t { Spectrum = 0, Audio = 1 };

    static constexpr int spectrumHeaderSize = 15;
    static constexpr int audioHeaderSize = 5;
    static constexpr int maxPayload = 65535;
    static constexpr uint8_t versionMajor = 2;
    static constexpr uint8_t versionMinor = 0;

    static QByteArray spectrum(const QByteArray& bins, int meterDbm, uint32_t sampleRate);
    static QByteArray audio(const QByteArray& alaw);
};
