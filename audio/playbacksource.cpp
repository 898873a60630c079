#include "audio/playbacksource.h"

#include <QtGlobal>

PlaybackSource::PlaybackSource(Pull pull, QObject* parent)
    : QIODevice(parent)
    , pull(std::move(pull))
{
    // Unbuffered: every read reaches the engine, none is read ahead.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

qint64 PlaybackSource::readData(char* data, qint64 maxSize)
{
    return pull(data, int(qMin(maxSize, qint64(1) << 30)));
}

qint64 PlaybackSource::writeData(const char*, qint64)
{
    return -1;
}
