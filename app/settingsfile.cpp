#include "app/settingsfile.h"

#include <QDebug>
#include <QDir>
#include <QSettings>

#include "app/deferredsettings.h"
#include "app/settingswriter.h"
#include "core/settingsutil.h"

SettingsFile::SettingsFile(const QString& organisation, const QString& application)
    : settings(std::make_unique<DeferredSettings>(organisation, application))
{
    warnIfUnwritable();
}

SettingsFile::~SettingsFile()
{
    save();
}

void SettingsFile::warnIfUnwritable() const
{
    // Said at once, so nobody works a whole session on changes that are lost.
    const QString fileName = settings->fileName();
    const QString problem = settingsWriteProblem(fileName);
    if (!problem.isEmpty()) {
        qWarning().noquote() << QStringLiteral("settings: %1 cannot be written: %2; changes will not be kept")
                                    .arg(QDir::toNativeSeparators(fileName), problem);
    }
}

void SettingsFile::save()
{
    // Written now rather than by the store's destructor, which cannot report
    // a failure. A failed write leaves the file as it was.
    // The status keeps the first error met: a format error is left over from
    // reading a damaged file (reported then), only an access error is the write's.
    settings->sync();
    if (settings->status() != QSettings::AccessError) {
        const QString problem = SettingsWriter::syncFolder(settings->fileName());
        if (!problem.isEmpty())
            qWarning().noquote() << QStringLiteral("settings: could not sync the folder of %1: %2")
                                        .arg(QDir::toNativeSeparators(settings->fileName()), problem);
        return;
    }
    QString problem = settingsWriteProblem(settings->fileName());
    if (problem.isEmpty())
        problem = QStringLiteral("access denied");
    qCritical().noquote() << QStringLiteral("settings: could not save %1: %2; the state of this session is lost")
                                 .arg(QDir::toNativeSeparators(settings->fileName()), problem);
    emit notSaved();
}
