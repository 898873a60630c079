/*
 * Builds the byte layouts of the three packet kinds a QtRadio server sends. Spectrum and audio
 * packets share a five-byte header start, and each payload is cut to what its length field can
 * hold.
 */
#include "qtradiopacket.h"

#include <QtEndian>
#include <algorithm>

namespace {
void putHeaderStart(char* p, uint8_t type, int length)
{
    p[0] = static_cast<char>(type);
    p[1] = static_cast<char>(QtRadioPacket::versionMajor);
    p[2] = static_cast<char>(QtRadioPacket::versionMinor);
    // The length field sits in bytes 3 and 4, high byte first.
    qToBigEndian<uint16_t>(static_cast<uint16_t>(length), p + 3);
}
} // namespace

QByteArray QtRadioPacket::spectrum(const QByteArray& bins, int meterDbm, uint32_t sampleRate, int loOffsetHz)
{
    // Bins beyond 65535 bytes are cut so that the length field stays exact.
    const int length = std::min(bins.size(), maxPayload);
    QByteArray out(spectrumHeaderSize + length, '\0');
    char* p = out.data();
    putHeaderStart(p, Spectrum, length);
    // a client that reads only byte 6 as a signed byte still sees the meter
    const int meter = std::clamp(meterDbm, -128, 127);
    qToBigEndian<int16_t>(static_cast<int16_t>(meter), p + 5);
    // Bytes 7 and 8 stay zero.
    qToBigEndian<uint16_t>(0, p + 7);
    qToBigEndian<uint32_t>(sampleRate, p + 9);
    // The LO offset is clamped to the signed 16-bit range.
    qToBigEndian<int16_t>(static_cast<int16_t>(std::clamp(loOffsetHz, -32768, 32767)), p + 13);
    std::copy(bins.constBegin(), bins.constBegin() + length, p + spectrumHeaderSize);
    return out;
}

QByteArray QtRadioPacket::audio(const QByteArray& alaw)
{
    // Audio above 65535 bytes is cut in the same way.
    const int length = std::min(alaw.size(), maxPayload);
    QByteArray out(audioHeaderSize + length, '\0');
    char* p = out.data();
    putHeaderStart(p, Audio, length);
    std::copy(alaw.constBegin(), alaw.constBegin() + length, p + audioHeaderSize);
    return out;
}

QByteArray QtRadioPacket::answer(const QByteArray& text)
{
    const QByteArray body = text.left(maxAnswer);
    // The length is written as two ASCII digits: "Invalid Command" has 15 bytes and gives '4' '1'
    // '5'.
    char header[answerHeaderSize] = { static_cast<char>(Answer), static_cast<char>('0' + body.size() / 10),
        static_cast<char>('0' + body.size() % 10) };
    return QByteArray(header, answerHeaderSize) + body;
}
