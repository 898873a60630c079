/*
 * Builds the single directory line served for each protocol. The fields are joined with "~",
 * converted to Latin-1 and ended with a newline. Only the address, the port and, for QtRadio, the
 * receiver count vary.
 */
#include "directorylisting.h"

#include <QStringList>

namespace {
QByteArray line(const QStringList& fields)
{
    return fields.join('~').toLatin1() + '\n';
}
} // namespace

QByteArray DirectoryListing::nativeDirectory(const QString& address, quint16 port)
{
    // The users field is always "0".
    return line({ "Online", "SIMSDR", "Loopback", "40m 20m", "orvo-simserver", "simulated dipole", "0", address,
        QString::number(port), "simulated band, native protocol" });
}

QByteArray DirectoryListing::qtRadioDirectory(const QString& address, quint16 basePort, int receivers)
{
    return line({ "Online", "SIMQTR", "Loopback", "40m 20m", "orvo-simserver", "simulated dipole", "0", address,
        QString::number(basePort), QString("simulated band, %1 receivers").arg(receivers) });
}
