#pragma once

// Wraps one serialised message in a native frame: "QJ", the payload length as
// a 16-bit little-endian count, then the payload. A request holding only
// rxFreq = 14000000 goes out as
//   51 4A 05 00 | 18 80 BF D6 06
//
// The frame is built in one fixed buffer so that it leaves in a single write;
// nothing is allocated per frame.

#include <cstddef>
#include <cstdint>

namespace google::protobuf {
class MessageLite;
}

class OrvoFrameWriter {
public:
    static constexpr int BufferSize = 8192;
    static constexpr int HeaderSize = 4;
    static constexpr int MaxPayload = BufferSize - HeaderSize;

    enum class Result {
        Ok,
        // A message with no field present serialises to nothing; it is not sent.
        Empty,
        // Payload above MaxPayload bytes; no frame was built.
        TooLarge,
    };

    OrvoFrameWriter();
    ~OrvoFrameWriter();
    OrvoFrameWriter(const OrvoFrameWriter&) = delete;
    OrvoFrameWriter& operator=(const OrvoFrameWriter&) = delete;

    // Builds the frame of message; data()/size() hold it when Ok.
    Result build(const google::protobuf::MessageLite& message);

    const char* data() const { return buffer; }
    int size() const { return frameSize; }
    // Serialised size of the message given to the last build().
    size_t payloadSize() const { return lastPayloadSize; }

    // Writes the four header bytes for a payload of length bytes (0 to 65535).
    static void writeHeader(char* out, int length);

private:
    char* buffer;
    int frameSize = 0;
    size_t lastPayloadSize = 0;
};
