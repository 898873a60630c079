/*
 * Stores and recalls clock ratios per server and output device in the settings store, and rejects
 * an empty server, a value that is not a finite number, or a ratio more than 0.1 from 1, both on
 * reading and on writing.
 */
#include "app/audioclockmemory.h"

#include <QSettings>
#include <QUrl>
#include <cmath>

AudioClockMemory::AudioClockMemory(QSettings* settings, const QString& outputDevice)
    : settings(settings)
    , outputDevice(outputDevice)
{
}

QString AudioClockMemory::keyFor(const QString& server, const QString& outputDevice)
{
    const QString name = server + QLatin1Char('@') + outputDevice;
    return QStringLiteral("AudioClock/") + QString::fromLatin1(QUrl::toPercentEncoding(name));
}

std::optional<double> AudioClockMemory::recall(const QString& server) const
{
    if (server.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double ratio = settings->value(keyFor(server, outputDevice)).toDouble(&ok);
    if (!ok || !std::isfinite(ratio) || std::abs(ratio - 1) > MaxDeviation)
        return std::nullopt;
    return ratio;
}

void AudioClockMemory::remember(const QString& server, double ratio)
{
    if (server.isEmpty() || !std::isfinite(ratio) || std::abs(ratio - 1) > MaxDeviation)
        return;
    // Seven decimals keep steps of 0.0000001, a tenth of a part per million.
    settings->setValue(keyFor(server, outputDevice), QString::number(ratio, 'f', 7));
}
