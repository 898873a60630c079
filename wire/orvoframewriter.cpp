/*
 * Wraps one protobuf message in a "QJ" frame inside the owned 8 KiB buffer. build() zeroes
 * frameSize first, so after Empty or TooLarge size() is 0.
 */
#include "wire/orvoframewriter.h"

#include <google/protobuf/message_lite.h>

OrvoFrameWriter::OrvoFrameWriter()
    : buffer(new char[BufferSize])
{
}

OrvoFrameWriter::~OrvoFrameWriter()
{
    delete[] buffer;
}

OrvoFrameWriter::Result OrvoFrameWriter::build(const google::protobuf::MessageLite& message)
{
    frameSize = 0;
    const size_t length = message.ByteSizeLong();
    lastPayloadSize = length;
    // A message with no fields serialises to zero bytes and is reported as Empty instead of being
    // framed.
    if (length == 0)
        return Result::Empty;
    // MaxPayload is 8188, so header and payload always fit in the buffer.
    if (length > size_t(MaxPayload))
        return Result::TooLarge;

    writeHeader(buffer, static_cast<int>(length));
    // ByteSizeLong() above cached the sizes this call relies on.
    message.SerializeWithCachedSizesToArray(reinterpret_cast<uint8_t*>(buffer + HeaderSize));
    frameSize = HeaderSize + static_cast<int>(length);
    return Result::Ok;
}

void OrvoFrameWriter::writeHeader(char* out, int length)
{
    out[0] = 'Q';
    out[1] = 'J';
    // The length is stored low byte first: 5 gives 05 00, and 300 gives 2C 01.
    out[2] = static_cast<char>(length & 0xff);
    out[3] = static_cast<char>((length >> 8) & 0xff);
}
