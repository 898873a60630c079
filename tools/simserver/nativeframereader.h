#pragma once

#include <QByteArray>
#include <vector>

// Frames of the native protocol as the server reads them. Each frame is the
// magic "QJ", the payload length as a 16-bit little-endian count and the
// payload, one serialised message:
//   51 4A 02 00 18 03    -> payload 18 03 (command = REQFFT)
// Fed raw bytes, the reader hands back complete payloads; a wrong magic or a
// length above maxPayload is an error after which the stream is unusable.
class NativeFrameReader {
public:
    enum class Status { Ok, BadMagic, TooLong };

    static constexpr int headerSize = 4;
    static constexpr int maxPayload = 8192;

    Status feed(const char* data, int size, std::vector<QByteArray>& payloads);
    int buffered() const { return buffer.size(); }

    // A frame around one payload (at most 65535 bytes).
    static QByteArray frame(const QByteArray& payload);

private:
    QByteArray buffer;
    bool failed = false;
};
