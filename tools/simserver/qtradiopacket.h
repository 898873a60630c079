#pragma once

#include <QByteArray>
#include <cstdint>

// Packets a QtRadio server sends. Spectrum (type 0), 15-byte header:
//   00 | version 2 0 | length BE16 | meter dBm, signed BE16 | 00 00
//   | sample rate BE32 | LO offset Hz, signed BE16 | one byte per bin (-dB)
// The bins are centred on the tuned frequency minus the LO offset.
// Audio (type 1), 5-byte header:
//   01 | version 2 0 | length BE16 | one A-law byte per sample
// Answer ('4'), 3-byte header: the text's length as two ASCII digits, then
// the text: "4" "02" "OK".
class QtRadioPacket {
public:
    enum Type : uint8_t { Spectrum = 0, Audio = 1, Answer = '4' };

    static constexpr int spectrumHeaderSize = 15;
    static constexpr int audioHeaderSize = 5;
    static constexpr int answerHeaderSize = 3;
    static constexpr int maxAnswer = 99;
    static constexpr int maxPayload = 65535;
    static constexpr uint8_t versionMajor = 2;
    static constexpr uint8_t versionMinor = 0;

    static QByteArray spectrum(const QByteArray& bins, int meterDbm, uint32_t sampleRate, int loOffsetHz);
    static QByteArray audio(const QByteArray& alaw);
    // Texts longer than two digits can count are cut to maxAnswer bytes.
    static QByteArray answer(const QByteArray& text);
};
