/*
 * Keeps one WAV file open through a raw descriptor. create() picks a free name and writes a full
 * header with zero sizes, and append() adds whole samples at the end. writeSizes() patches only
 * the two size fields, in place with pwrite, so the append position is untouched. sync() and
 * close() call writeSizes() before fdatasync, and a failed append goes through makeWhole() to trim
 * a partial sample and match the header. written counts data bytes on the disk, inHeader what the
 * header last said.
 */
#include "audio/recordingfile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <QFile>

#include "audio/wavheader.h"

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The whole buffer, or -1 with errno set; a short write leaves the count in
// done.
bool writeAll(int fd, const char* data, size_t size, size_t* done)
{
    *done = 0;
    // Loops because write may take only part of the buffer; EINTR is retried, and a write of zero
    // bytes is reported as ENOSPC so the caller has an errno to print.
    while (*done < size) {
        const ssize_t n = ::write(fd, data + *done, size - *done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        *done += size_t(n);
    }
    return true;
}

bool pwriteAll(int fd, const QByteArray& bytes, off_t offset)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        // Positional writes leave the descriptor's offset where append() needs it.
        const ssize_t n = ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), offset + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

QString withNumber(const QString& path, int n)
{
    // The first try keeps the name; later tries put the number before ".wav", e.g. "a.wav" with 2
    // gives "a_2.wav", and "a" gives "a_2.wav" too.
    if (n == 1)
        return path;
    const QString suffix = QStringLiteral(".wav");
    const QString stem = path.endsWith(suffix) ? path.left(path.size() - suffix.size()) : path;
    return QStringLiteral("%1_%2%3").arg(stem).arg(n).arg(suffix);
}

} // namespace

RecordingFile::~RecordingFile()
{
    close();
}

bool RecordingFile::create(const QString& path, int sampleRate, QString* error)
{
    close();
    rate = sampleRate;
    written = 0;
    inHeader = 0;
    // O_EXCL makes an existing file fail with EEXIST, which moves on to the next number; any other
    // error ends the attempt at once. At most 99 names are tried.
    for (int n = 1; n < 100 && fd < 0; ++n) {
        filePath = withNumber(path, n);
        fd = ::open(QFile::encodeName(filePath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST) {
            *error = QStringLiteral("cannot create %1: %2").arg(filePath, systemError(errno));
            return false;
        }
    }
    if (fd < 0) {
        *error = QStringLiteral("cannot create %1: too many files of that name").arg(path);
        return false;
    }
    // Both sizes start at zero and are patched as data arrives.
    const QByteArray header = WavHeader::make(sampleRate, 0);
    size_t done = 0;
    if (!writeAll(fd, header.constData(), size_t(header.size()), &done)) {
        // Not even a header fits: nothing worth keeping.
        *error = QStringLiteral("cannot write %1: %2").arg(filePath, systemError(errno));
        ::close(fd);
        fd = -1;
        ::unlink(QFile::encodeName(filePath).constData());
        return false;
    }
    return true;
}

bool RecordingFile::append(const char* samples, int bytes, QString* error)
{
    // Nothing to write counts as success only while a file is open.
    if (fd < 0 || bytes <= 0)
        return fd >= 0;
    const quint32 room = WavHeader::MaxDataBytes - written;
    // The write is clipped to whole samples of the room left, e.g. 5 bytes of room allow 4.
    const size_t size = std::min<size_t>(size_t(bytes), room - room % WavHeader::BytesPerSample);
    size_t done = 0;
    const bool ok = writeAll(fd, samples, size, &done);
    // Saved at once: makeWhole below makes further system calls that can change errno.
    const int writeError = errno;
    // Counted even on failure, since a short write leaves its bytes on the disk.
    written += quint32(done);
    if (!ok) {
        *error = QStringLiteral("cannot write %1: %2").arg(filePath, systemError(writeError));
        makeWhole();
        return false;
    }
    if (size < size_t(bytes)) {
        *error = QStringLiteral("%1 has reached the largest size a WAV file can have").arg(filePath);
        makeWhole();
        return false;
    }
    return true;
}

void RecordingFile::makeWhole()
{
    // An odd byte left by a short write is dropped, e.g. 1001 written becomes 1000 and the file is
    // cut to 1044 bytes.
    written -= written % WavHeader::BytesPerSample;
    // Shrinking never needs room on the disk.
    if (::ftruncate(fd, off_t(WavHeader::Size) + off_t(written)) != 0) {
        // The header below still names only whole samples that are there.
    }
    writeSizes();
}

bool RecordingFile::writeSizes()
{
    if (fd < 0)
        return false;
    // Skips both writes when the header already matches, e.g. when close() follows a sync with no
    // new data.
    if (written == inHeader)
        return true;
    // Both fields lie inside the header, which exists whole: rewriting them
    // never grows the file and so never meets a full disk or a size limit.
    if (!pwriteAll(fd, WavHeader::sizeField(36 + written), WavHeader::RiffSizeOffset)
        || !pwriteAll(fd, WavHeader::sizeField(written), WavHeader::DataSizeOffset))
        return false;
    // Moved only once both fields are written, so a failed update is tried again the next time.
    inHeader = written;
    return true;
}

bool RecordingFile::sync(QString* error)
{
    if (fd < 0)
        return false;
    // When writeSizes fails, errno comes from pwrite.
    if (!writeSizes() || ::fdatasync(fd) != 0) {
        *error = QStringLiteral("cannot update %1: %2").arg(filePath, systemError(errno));
        return false;
    }
    return true;
}

void RecordingFile::close()
{
    if (fd < 0)
        return;
    // Errors are ignored here; setting fd to -1 makes a second close, as from the destructor, do
    // nothing.
    writeSizes();
    ::fdatasync(fd);
    ::close(fd);
    fd = -1;
}
