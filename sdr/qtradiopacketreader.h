#pragma once

// Splits a QtRadio server's byte stream into packets.
//
// Every packet starts with a type byte and a big-endian payload length in
// bytes 3 and 4 that counts the bytes after the header.
//   spectrum (type 0), 15-byte header:
//     0 type | 1-2 header version | 3-4 length | 5-6 meter, signed dBm |
//     7-8 second meter | 9-12 sample rate, Hz | 13-14 offset | bins...
//   audio (type 1), 5-byte header:
//     0 type | 1-2 header version | 3-4 length | A-law bytes...
// Bytes 1-2, 7-8 and 13-14 are the server's business and are not read.
//
// feed() appends what arrived; next() hands back every complete packet in
// order (payload pointers stay valid until the next feed() or reset()). The
// handled bytes are dropped once, at the start of the next feed(), so the
// buffer holds at most one incomplete packet between reads.

#include <QByteArray>
#include <cstdint>

class QtRadioPacketReader {
public:
    static constexpr int SpectrumHeaderSize = 15;
    static constexpr int AudioHeaderSize = 5;
    // Bytes needed before the type and length are looked at.
    static constexpr int MinimumHeld = 6;

    enum class PacketType : uint8_t { Spectrum = 0, Audio = 1 };

    enum class EventKind {
        Spectrum,
        Audio,
        // A type byte other than 0 or 1: everything held was dropped.
        UnknownType,
    };

    struct Event {
        EventKind kind = EventKind::Spectrum;
        const char* payload = nullptr;
        int size = 0;
        int rssi = 0; // spectrum: dBm
        uint32_t sampleRate = 0; // spectrum: Hz
    };

    QtRadioPacketReader();

    void feed(const char* data, int size);
    bool next(Event& event);
    void reset();

    int held() const { return buffer.size() - position; }

private:
    // Room for the largest packet and a read behind it, reserved once so that
    // steady streaming does not reallocate.
    static constexpr int ReservedSize = 2 * (SpectrumHeaderSize + 65535);

    QByteArray buffer;
    int position = 0;
};
