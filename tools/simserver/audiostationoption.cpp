/*
 * Parses one comma-separated audio-station argument into a dial frequency, a WAV path, a power and
 * a sideband, then builds a FileStation from it. parse checks the fields in order and stops at the
 * first bad one, with its message in error. makeStation loads the WAV, rejects files longer than
 * FileStation::maxSeconds, and names the station after the file and the dial frequency.
 */
#include "audiostationoption.h"

#include "filestation.h"
#include "wavfile.h"

#include <QFileInfo>
#include <QStringList>
#include <cmath>

namespace {
constexpr double maxDialHz = 1e9;
constexpr double minPowerDbm = -200;
constexpr double maxPowerDbm = 30;
// A band on UTC rounds the loop length to whole slots of this many seconds.
constexpr double slotS = 15.0;
} // namespace

bool AudioStationOption::parse(const QString& text, AudioStationOption& out, QString& error)
{
    // Resetting first means omitted fields take the defaults, -73 dBm and upper sideband, rather
    // than values left from an earlier parse.
    out = AudioStationOption();
    const QStringList fields = text.split(QLatin1Char(','));
    if (fields.size() < 2 || fields.size() > 4) {
        error = "needs <dial Hz>,<file.wav>[,<power dBm>[,usb|lsb]]";
        return false;
    }
    bool ok = false;
    out.dialHz = fields[0].trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(out.dialHz) || out.dialHz <= 0 || out.dialHz > maxDialHz) {
        error = QString("the dial frequency needs a number of Hz above 0 and up to %1").arg(maxDialHz, 0, 'f', 0);
        return false;
    }
    // The path is not trimmed, so any spaces around it stay part of it.
    out.path = fields[1];
    if (out.path.isEmpty()) {
        error = "a WAV file is needed after the dial frequency";
        return false;
    }
    if (fields.size() >= 3) {
        out.powerDbm = fields[2].trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(out.powerDbm) || out.powerDbm < minPowerDbm || out.powerDbm > maxPowerDbm) {
            error = QString("the power needs a number of dBm from %1 to %2").arg(minPowerDbm).arg(maxPowerDbm);
            return false;
        }
    }
    if (fields.size() == 4) {
        const QString sideband = fields[3].trimmed().toLower();
        if (sideband != QLatin1String("usb") && sideband != QLatin1String("lsb")) {
            error = "the sideband needs usb or lsb";
            return false;
        }
        out.upperSideband = sideband == QLatin1String("usb");
    }
    return true;
}

std::unique_ptr<Station> AudioStationOption::makeStation(bool utcClock, QString& error) const
{
    WavFile file;
    if (!WavFile::load(path, file, error)) {
        error = QString("%1: %2").arg(path, error);
        return nullptr;
    }
    // For example, 120000 samples at 8000 Hz is 15 s.
    const double seconds = static_cast<double>(file.samples.size()) / file.sampleRate;
    if (seconds > FileStation::maxSeconds) {
        error = QString("%1: longer than %2 s").arg(path).arg(FileStation::maxSeconds);
        return nullptr;
    }
    const QString name = QString("file:%1@%2").arg(QFileInfo(path).fileName()).arg(dialHz, 0, 'f', 0);
    return std::make_unique<FileStation>(name, dialHz, powerDbm,
        upperSideband ? FileStation::Sideband::Upper : FileStation::Sideband::Lower, file.samples, file.sampleRate,
        utcClock ? FileStation::loopOver(seconds, slotS) : 0);
}
