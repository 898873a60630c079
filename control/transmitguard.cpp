#include "control/transmitguard.h"

#include "core/settingsutil.h"

#include <QSettings>
#include <algorithm>

const QString TransmitGuard::EnabledKey = QStringLiteral("Transmit/enabled");
const QString TransmitGuard::TimeoutKey = QStringLiteral("Transmit/timeoutSeconds");

namespace {
// QTimer counts in int milliseconds.
constexpr int LongestTimeoutSeconds = 24 * 3600;
} // namespace

TransmitGuard::TransmitGuard(QSettings* settings, QObject* parent)
    : QObject(parent)
    , enabled(boolSetting(settings, EnabledKey, false))
    , timeoutS(std::clamp(settingToInt(settings, TimeoutKey, DefaultTimeoutSeconds), 0, LongestTimeoutSeconds))
{
    timeout.setSingleShot(true);
    // A coarse timer may fire 5 % early: 9 s of a 180 s limit.
    timeout.setTimerType(Qt::PreciseTimer);
    connect(&timeout, &QTimer::timeout, this, [this] {
        keyedNow = false;
        emit timedOut();
    });
}

QString TransmitGuard::refusal(bool connected) const
{
    if (!enabled)
        return QStringLiteral("transmit refused: %1 is off").arg(EnabledKey);
    if (!connected)
        return QStringLiteral("transmit refused: not connected");
    return QString();
}

void TransmitGuard::setKeyed(bool on)
{
    if (on == keyedNow)
        return;
    keyedNow = on;
    if (!on) {
        timeout.stop();
        return;
    }
    if (timeoutS > 0)
        timeout.start(timeoutS * 1000);
}
