#pragma once

#include <vector>

#include <QString>

#include "decode/decode.h"

// The decode log: one line per decode,
//   "2026-12-17 14:30:15  14.074000 USB FT8  -12  0.3  1234  CQ K1ABC FN42"
// appended a slot at a time and pushed to the disk before the next slot, so
// that a power cut loses at most the last slot.
class DecodeLog {
public:
    explicit DecodeLog(QString path);

    // The slot's decodes, with its date (the decodes carry only the time);
    // false with the reason in error() if the file could not be written.
    bool append(const QDate& date, qint64 dialHz, int mode, const std::vector<Decode>& decodes);
    QString error() const { return lastError; }
    QString path() const { return filePath; }

    static QString line(const QDate& date, qint64 dialHz, int mode, const Decode& decode);

private:
    QString filePath;
    QString lastError;
};
