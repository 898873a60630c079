#include "audio/devicematcher.h"

#include <QDebug>
#include <QStringList>

namespace {

QVector<DeviceMatcher::Device> describe(const QList<QAudioDeviceInfo>& infos)
{
    // Qt 5 names a device but gives no description of it: the PulseAudio
    // back-end lists sinks and sources by their names.
    QVector<DeviceMatcher::Device> devices;
    devices.reserve(infos.size());
    for (const QAudioDeviceInfo& info : infos)
        devices.append({ info.deviceName(), QString() });
    return devices;
}

} // namespace

int DeviceMatcher::match(const QVector<Device>& devices, const QString& wanted)
{
    if (wanted.isEmpty())
        return -1;
    for (int i = 0; i < devices.size(); ++i) {
        if (devices[i].name == wanted)
            return i;
    }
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

QString DeviceMatcher::unknownDeviceWarning(QAudio::Mode mode, const QVector<Device>& devices, const QString& wanted)
{
    QStringList listed;
    for (const Device& device : devices) {
        if (device.name.isEmpty())
            continue;
        listed << (device.description.isEmpty() ? device.name
                                                : QStringLiteral("%1 (%2)").arg(device.name, device.description));
    }
    listed.removeDuplicates();
    const bool output = mode == QAudio::AudioOutput;
    return QStringLiteral("Audio: no %1 device matches \"%2\", using the default; %1 devices: %3")
        .arg(output ? QStringLiteral("output") : QStringLiteral("input"), wanted,
            listed.isEmpty() ? QStringLiteral("none") : listed.join(QStringLiteral(", ")));
}

QAudioDeviceInfo DeviceMatcher::choose(QAudio::Mode mode, const QString& wanted)
{
    if (wanted.isEmpty())
        return defaultDevice(mode);
    const QList<QAudioDeviceInfo> infos = QAudioDeviceInfo::availableDevices(mode);
    const QVector<Device> devices = describe(infos);
    const int index = match(devices, wanted);
    if (index >= 0)
        return infos.at(index);
    qWarning("%s", qPrintable(unknownDeviceWarning(mode, devices, wanted)));
    return defaultDevice(mode);
}

// Where a sound server runs, Qt lists the ALSA compatibility devices first;
// the first of them reaches the server through ALSA's bridge plugin, whose
// recovery after an underrun (every time the queue runs dry) can block the
// GUI thread for good. The default device talks to the server directly.
QAudioDeviceInfo DeviceMatcher::defaultDevice(QAudio::Mode mode)
{
    const QAudioDeviceInfo preferred = mode == QAudio::AudioOutput ? QAudioDeviceInfo::defaultOutputDevice()
                                                                   : QAudioDeviceInfo::defaultInputDevice();
    if (!preferred.isNull())
        return preferred;
    return QAudioDeviceInfo::availableDevices(mode).value(0);
}
