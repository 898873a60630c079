#pragma once

// Splits a QtRadio server's byte stream into packets.
//
// Spectrum and audio packets carry a big-endian payload length in bytes 3
// and 4 that counts the bytes after the header.
//   spectrum (type 0), 15-byte header:
//     0 type | 1-2 header version | 3-4 length | 5-6 meter, signed dBm |
//     7-8 second meter | 9-12 sample rate, Hz | 13-14 LO offset, signed Hz |
//     bins...
//   audio (type 1), 5-byte header:
//     0 type | 1-2 header version | 3-4 length | A-law bytes...
//   answer ('4'), 3-byte header: the server's reply to a question or a
//   hardware command, its length as two ASCII digits:
//     "4" "15" "Invalid Command" (34 31 35, then the 15 bytes of text)
// Bytes 1-2 and 7-8 are the server's business and are not read.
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
    static constexpr int AnswerHeaderSize = 3;
    // Bytes a spectrum or audio packet needs before its length can be read.
    static constexpr int LengthEnd = 5;

    enum class PacketType : uint8_t { Spectrum = 0, Audio = 1, Answer = '4' };

    enum class EventKind {
        Spectrum,
        Audio,
        // payload/size: the answer's text.
        Answer,
        // The stream is out of step and everything held was dropped (size
        // says how many bytes): a type byte other than 0, 1 or '4' ...
        UnknownType,
        // ... or an answer whose length is not two ASCII digits.
        MalformedAnswer,
    };

    struct Event {
        EventKind kind = EventKind::Spectrum;
        const char* payload = nullptr;
        int size = 0;
        uint8_t type = 0;
        int rssi = 0; // spectrum: dBm
        uint32_t sampleRate = 0; // spectrum: Hz
        int loOffset = 0; // spectrum: Hz; the frame is centred on the tuned frequency minus this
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

    // Drops everything held and reports it as the given fault.
    bool dropAll(Event& event, EventKind kind);

    QByteArray buffer;
    int position = 0;
};
