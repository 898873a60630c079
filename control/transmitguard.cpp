/*
 * Decides whether keying may go ahead and runs a single-shot time-out while the transmitter is
 * keyed, with its three settings read once at construction. The caller asks refusal() before
 * keying and reports each key change through setKeyed(). timedOut is emitted once after timeoutS
 * seconds of unbroken keying; the guard itself only emits it.
 */
#include "control/transmitguard.h"

#include "core/settingsutil.h"

#include <QSettings>
#include <algorithm>

const QString TransmitGuard::EnabledKey = QStringLiteral("Transmit/enabled");
const QString TransmitGuard::TimeoutKey = QStringLiteral("Transmit/timeoutSeconds");
const QString TransmitGuard::MuteReceiveKey = QStringLiteral("Transmit/muteReceive");

namespace {
// QTimer counts in int milliseconds.
constexpr int LongestTimeoutSeconds = 24 * 3600;
} // namespace

// timeoutS is clamped to 0 to 86400, so timeoutS * 1000 is at most 86,400,000 ms and fits in int;
// a negative stored value becomes 0, meaning no limit.
TransmitGuard::TransmitGuard(QSettings* settings, QObject* parent)
    : QObject(parent)
    , enabled(boolSetting(settings, EnabledKey, false))
    , timeoutS(std::clamp(settingToInt(settings, TimeoutKey, DefaultTimeoutSeconds), 0, LongestTimeoutSeconds))
    , muteWhileKeyed(boolSetting(settings, MuteReceiveKey, true))
{
    timeout.setSingleShot(true);
    // A coarse timer may fire 5 % early: 9 s of a 180 s limit.
    timeout.setTimerType(Qt::PreciseTimer);
    connect(&timeout, &QTimer::timeout, this, &TransmitGuard::timedOut);
}

QString TransmitGuard::refusal(bool connected) const
{
    // Enabled is checked before connected, so with both false the text names the setting.
    if (!enabled)
        return QStringLiteral("transmit refused: %1 is off").arg(EnabledKey);
    if (!connected)
        return QStringLiteral("transmit refused: not connected");
    return QString();
}

void TransmitGuard::setKeyed(bool on)
{
    // Stopping an idle timer does nothing, and the next key press starts a full new time-out.
    if (!on) {
        timeout.stop();
        return;
    }
    // Keyed again while keyed: the running time-out stands.
    if (timeoutS > 0 && !timeout.isActive())
        timeout.start(timeoutS * 1000);
}
