/*
 * Picks one device from a list for a wanted text by three passes of falling strictness, and builds
 * the warning written when no pass finds one.
 */
#include "audio/devicematcher.h"

#include <QDebug>
#include <QStringList>

int DeviceMatcher::match(const QVector<Device>& devices, const QString& wanted)
{
    // An empty text is contained in every string, so without this check the second pass would
    // return index 0 whenever any device exists.
    if (wanted.isEmpty())
        return -1;
    for (int i = 0; i < devices.size(); ++i) {
        if (devices[i].name == wanted)
            return i;
    }
    // The passes run in order, so an exact name wins over an earlier partial one: for names
    // "a.monitor" and "a" and wanted "a", the result is 1.
    for (int i = 0; i < devices.size(); ++i) {
        if (devices[i].name.contains(wanted, Qt::CaseInsensitive))
            return i;
    }
    for (int i = 0; i < devices.size(); ++i) {
        if (devices[i].description.contains(wanted, Qt::CaseInsensitive))
            return i;
    }
    return -1;
}

QString DeviceMatcher::unknownDeviceWarning(Mode mode, const QVector<Device>& devices, const QString& wanted)
{
    QStringList listed;
    for (const Device& device : devices) {
        // Nameless devices cannot be asked for, so they are left out of the list.
        if (device.name.isEmpty())
            continue;
        listed << (device.description.isEmpty() ? device.name
                                                : QStringLiteral("%1 (%2)").arg(device.name, device.description));
    }
    // Keeps the first of identical entries, so devices sharing name and description are listed
    // once.
    listed.removeDuplicates();
    const bool output = mode == Mode::Output;
    return QStringLiteral("Audio: no %1 device matches \"%2\", using the default; %1 devices: %3")
        .arg(output ? QStringLiteral("output") : QStringLiteral("input"), wanted,
            listed.isEmpty() ? QStringLiteral("none") : listed.join(QStringLiteral(", ")));
}
