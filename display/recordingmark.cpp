/*
 * Starts and stops a once-a-second timer as recording turns on and off. It emits the formatted
 * elapsed time on every tick and on every change of state.
 */
#include "display/recordingmark.h"

RecordingMark::RecordingMark(QObject* parent)
    : QObject(parent)
{
    connect(&timer, &QTimer::timeout, this, [this] { emit changed(text()); });
}

void RecordingMark::setRecording(bool on)
{
    // A second call with on keeps the running clock.
    if (on && !timer.isActive()) {
        clock.start();
        timer.start(1000);
    } else if (!on) {
        timer.stop();
    }
    emit changed(text());
}

QString RecordingMark::text() const
{
    if (!timer.isActive())
        return QString();
    // Short enough for the smallest button.
    const qint64 seconds = clock.elapsed() / 1000;
    const QString minutesAndSeconds
        = QStringLiteral("%1:%2").arg(seconds / 60 % 60).arg(seconds % 60, 2, 10, QChar('0'));
    if (seconds < 3600)
        return QStringLiteral("REC ") + minutesAndSeconds;
    // At 3723 s the minutes part is "2:03", padded to "02:03", which gives "REC 1:02:03".
    return QStringLiteral("REC %1:%2").arg(seconds / 3600).arg(minutesAndSeconds.rightJustified(5, QChar('0')));
}
