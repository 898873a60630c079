#pragma once

// Picks the sound device a user asked for by name, for output and input alike.
//
// The wanted text (from -a or a setting such as "Audio/outputDevice") picks
// the first device whose name is exactly that text; failing that, the first
// whose name, then the first whose description, contains it, ignoring case.
// So "orvo-digital" finds the PulseAudio sink of that name, and for input
// also its monitor "orvo-digital.monitor". An empty text means the platform's
// default device. A text that matches nothing gives one warning line that
// lists the devices, and the default is used.
//
// Pure code: PulseLink::choose() applies it to the sound server's lists of
// sinks and sources.

#include <QString>
#include <QVector>

class DeviceMatcher {
public:
    enum class Mode { Output, Input };

    struct Device {
        QString name;
        QString description;
    };

    // The index into devices of the wanted device, or -1 when wanted is empty
    // or matches none.
    static int match(const QVector<Device>& devices, const QString& wanted);

    // The one line written when wanted matches none of devices.
    static QString unknownDeviceWarning(Mode mode, const QVector<Device>& devices, const QString& wanted);
};
