/*
 * Reads a 16-bit PCM mono WAV file into float samples. load() enforces a size cap, reads the whole
 * file and hands the bytes to parse(). parse() checks the RIFF/WAVE header, walks the chunks,
 * validates the format chunk and converts the first data chunk it meets. A data chunk before any
 * format chunk is an error.
 */
#include "wavfile.h"

#include <QFile>
#include <QtEndian>

namespace {
constexpr quint16 formatPcm = 1;
constexpr quint16 formatExtensible = 0xFFFE;
// The largest file read whole: 45 minutes of 12 kHz audio.
constexpr qint64 maxFileBytes = 64LL * 1024 * 1024;

quint16 u16(const char* p)
{
    return qFromLittleEndian<quint16>(p);
}

quint32 u32(const char* p)
{
    return qFromLittleEndian<quint32>(p);
}
} // namespace

bool WavFile::parse(const QByteArray& bytes, WavFile& out, QString& error)
{
    out = WavFile();
    const char* data = bytes.constData();
    const qint64 size = bytes.size();
    // The RIFF size field at offset 4 is not checked; the chunk walk is bounded by the real byte
    // count instead.
    if (size < 12 || bytes.left(4) != "RIFF" || bytes.mid(8, 4) != "WAVE") {
        error = "not a RIFF/WAVE file";
        return false;
    }
    bool haveFormat = false;
    qint64 pos = 12;
    // Each chunk needs its 8-byte id and length header; fewer trailing bytes end the walk.
    while (pos + 8 <= size) {
        const QByteArray id = bytes.mid(pos, 4);
        const qint64 length = u32(data + pos + 4);
        const qint64 body = pos + 8;
        // a streamed file may state more than it holds: take what is there
        const qint64 available = std::min(length, size - body);
        if (id == "fmt ") {
            if (available < 16) {
                error = "format chunk too short";
                return false;
            }
            quint16 format = u16(data + body);
            const int channels = u16(data + body + 2);
            const quint32 rate = u32(data + body + 4);
            const int bits = u16(data + body + 14);
            // For the extensible format, the sub-format's first two bytes, at offset 24 of the
            // chunk, hold the real format code.
            if (format == formatExtensible && available >= 26)
                format = u16(data + body + 24);
            if (format != formatPcm || bits != 16 || channels != 1) {
                error = QString("not 16-bit PCM mono (format %1, %2 bits, %3 channels)")
                            .arg(format)
                            .arg(bits)
                            .arg(channels);
                return false;
            }
            if (rate < 1000 || rate > 384000) {
                error = QString("sample rate %1 Hz out of range (1000 to 384000)").arg(rate);
                return false;
            }
            out.sampleRate = static_cast<int>(rate);
            haveFormat = true;
        } else if (id == "data") {
            if (!haveFormat) {
                error = "data before the format chunk";
                return false;
            }
            // An odd trailing byte in the data chunk is dropped.
            const qint64 count = available / 2;
            out.samples.resize(static_cast<size_t>(count));
            for (qint64 i = 0; i < count; ++i)
                out.samples[static_cast<size_t>(i)] = static_cast<qint16>(u16(data + body + 2 * i)) / 32768.0f;
            if (out.samples.empty()) {
                error = "no samples";
                return false;
            }
            return true;
        }
        // Odd-length chunks carry one pad byte, so a chunk of length 5 is followed by the next at
        // body + 6; a declared length past the end stops the loop.
        pos = body + length + (length & 1);
    }
    error = haveFormat ? "no data chunk" : "no format chunk";
    return false;
}

bool WavFile::load(const QString& path, WavFile& out, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return false;
    }
    // Checked before readAll() so an oversized file is never pulled into memory.
    if (file.size() > maxFileBytes) {
        error = QString("larger than %1 MB").arg(maxFileBytes / (1024 * 1024));
        return false;
    }
    return parse(file.readAll(), out, error);
}
