/*
 * Writes decode lines to a text file: line formats one decode as a fixed-width row, and append
 * writes a whole slot's rows in one write, then flushes and fsyncs them before returning; any
 * failure keeps its reason for error().
 */
#include "decode/decodelog.h"

#include <unistd.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/passband.h"
#include "decode/decodeparser.h"

DecodeLog::DecodeLog(QString path)
    : filePath(std::move(path))
{
}

QString DecodeLog::line(const QDate& date, qint64 dialHz, int mode, const Decode& d)
{
    return QStringLiteral("%1 %2  %3 %4 %5 %6 %7 %8  %9")
        .arg(date.toString(Qt::ISODate), d.utc.toString(QStringLiteral("HH:mm:ss")))
        .arg(dialHz / 1e6, 10, 'f', 6)
        .arg(mode == Mode::Lsb ? QStringLiteral("LSB") : QStringLiteral("USB"))
        .arg(QString::fromLatin1(DecodeParser::name(d.mode)), -4)
        .arg(d.snr, 4)
        .arg(d.dt, 4, 'f', 1)
        .arg(d.offsetHz, 5)
        .arg(d.message);
}

bool DecodeLog::append(const QDate& date, qint64 dialHz, int mode, const std::vector<Decode>& decodes)
{
    if (decodes.empty())
        return true;
    // A missing parent folder is created; should that fail, the open below fails and reports it.
    QDir().mkpath(QFileInfo(filePath).absolutePath());
    QFile file(filePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        lastError = file.errorString();
        return false;
    }
    QByteArray text;
    for (const Decode& d : decodes)
        text += line(date, dialHz, mode, d).toUtf8() + '\n';
    // fsync on the file's descriptor after flush pushes the kernel's buffers to the disk; a short
    // write, a failed flush or a failed fsync all count as not written.
    if (file.write(text) != text.size() || !file.flush() || ::fsync(file.handle()) != 0) {
        lastError = file.errorString();
        return false;
    }
    return true;
}
