#include "app/settingswriter.h"

#include <QFileInfo>
#include <QSettings>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "core/settingsutil.h"

SettingsWriter::SettingsWriter(const QString& fileName)
    : fileName(fileName)
{
}

void SettingsWriter::write()
{
    // A store of its own in this thread: stores on the same file share its
    // pending changes, and Qt guards them with the file's own lock.
    QSettings file(fileName, QSettings::IniFormat);
    file.sync();
    if (file.status() == QSettings::AccessError) {
        QString problem = settingsWriteProblem(fileName);
        emit written(problem.isEmpty() ? QStringLiteral("access denied") : problem);
        return;
    }
    emit written(syncFolder(fileName));
}

QString SettingsWriter::syncFolder(const QString& fileName)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(fileName).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    const bool synced = ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    return synced ? QString() : QString::fromLocal8Bit(std::strerror(error));
}
