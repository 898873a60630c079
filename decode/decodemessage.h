#pragma once

#include <QByteArray>
#include <QString>

#include "decode/decode.h"

// The UDP datagrams loggers and maps read from digital-mode programs: a
// QDataStream (big-endian, Qt 5.4 layout) of
//   magic 0xadbccbda, schema 2, type, id (utf8), then the type's fields:
//   Decode (2):      new, time (ms since midnight), snr, dt (double),
//                    offset Hz, mode ("~" FT8, "+" FT4), message,
//                    low confidence, off air
//   WSPRDecode (10): new, time, snr, dt, frequency Hz (quint64), drift,
//                    callsign, grid, power dBm, off air
// Pure.
class DecodeMessage {
public:
    static constexpr quint32 Magic = 0xadbccbda;
    static constexpr quint32 Schema = 2;
    static constexpr quint32 DecodeType = 2;
    static constexpr quint32 WsprDecodeType = 10;

    static QByteArray encode(const QString& id, const Decode& decode);
};
