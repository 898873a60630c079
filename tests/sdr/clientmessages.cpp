/*
 * Decodes bytes written by a back-end into readable lines. Native frames are parsed with the
 * generated protobuf type, and QtRadio blocks are checked byte by byte.
 */
#include "clientmessages.h"

#include "wire/orvogui.pb.h"

QStringList ClientMessages::nativeRequests(const QByteArray& bytes)
{
    QStringList out;
    int position = 0;
    // A frame is read only when its 4-byte header is present; a shorter tail ends the loop without
    // a report.
    while (bytes.size() - position >= 4) {
        // A wrong magic stops decoding, since no later frame boundary can be found.
        if (bytes.at(position) != 'Q' || bytes.at(position + 1) != 'J')
            return out << QStringLiteral("bad magic");
        // The length is little-endian: the bytes 2C 01 give 300.
        const int length = uchar(bytes.at(position + 2)) | (uchar(bytes.at(position + 3)) << 8);
        if (bytes.size() - position - 4 < length)
            break;
        ORVOGuiProto::ORVOGuiMessage request;
        // An empty frame is reported as bad.
        if (length == 0 || !request.ParseFromArray(bytes.constData() + position + 4, length))
            out << QStringLiteral("bad payload");
        else
            out << QString::fromStdString(request.ShortDebugString());
        position += 4 + length;
    }
    return out;
}

QStringList ClientMessages::qtRadioCommands(const QByteArray& bytes)
{
    QStringList out;
    for (int position = 0; position + 64 <= bytes.size(); position += 64) {
        const QByteArray block = bytes.mid(position, 64);
        const int end = block.indexOf('\0');
        // The text ends at the first zero, and every byte after it must also be zero; a block with
        // no zero at all is bad too.
        if (end < 0 || block.mid(end) != QByteArray(64 - end, '\0'))
            return out << QStringLiteral("bad block");
        out << QString::fromUtf8(block.left(end));
    }
    if (bytes.size() % 64 != 0)
        out << QStringLiteral("partial block");
    return out;
}
