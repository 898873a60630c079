/*
 * Splits a byte stream into QJ frame payloads and keeps partial frames buffered between feed
 * calls; frame builds the same layout for the other direction.
 */
#include "nativeframereader.h"

NativeFrameReader::Status NativeFrameReader::feed(const char* data, int size, std::vector<QByteArray>& payloads)
{
    // After any error, every later call reports BadMagic, whichever error came first, and takes no
    // bytes.
    if (failed)
        return Status::BadMagic;
    buffer.append(data, size);
    int pos = 0;
    Status status = Status::Ok;
    // Two bytes are enough to check the magic, so a wrong start is reported before a full header
    // has arrived.
    while (buffer.size() - pos >= 2) {
        if (buffer[pos] != 'Q' || buffer[pos + 1] != 'J') {
            status = Status::BadMagic;
            break;
        }
        if (buffer.size() - pos < headerSize)
            break;
        // The length is little-endian: bytes 02 00 give 2.
        const int length = static_cast<uint8_t>(buffer[pos + 2]) | static_cast<uint8_t>(buffer[pos + 3]) << 8;
        if (length > maxPayload) {
            status = Status::TooLong;
            break;
        }
        if (buffer.size() - pos < headerSize + length)
            break;
        payloads.push_back(buffer.mid(pos + headerSize, length));
        pos += headerSize + length;
    }
    // Payloads pushed before the error stay in the caller's vector.
    if (status != Status::Ok) {
        failed = true;
        buffer.clear();
        return status;
    }
    buffer.remove(0, pos);
    return Status::Ok;
}

QByteArray NativeFrameReader::frame(const QByteArray& payload)
{
    const int length = payload.size();
    QByteArray out;
    out.reserve(headerSize + length);
    out.append('Q');
    out.append('J');
    // The low byte goes first, matching the reader.
    out.append(static_cast<char>(length & 0xff));
    out.append(static_cast<char>((length >> 8) & 0xff));
    out.append(payload);
    return out;
}
