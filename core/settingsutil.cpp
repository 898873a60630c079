/*
 * Helpers around QSettings: each reader falls back to a default for an absent key and warns
 * through qWarning when a stored value cannot be read, and the read... variants also write the
 * effective value back. settingPath and describeSetting only shape the key and the value for those
 * warnings. settingsWriteProblem checks, before a save, that the folder exists or can be made,
 * that an existing file opens for writing, and that a new file can be created beside it.
 */
#include "core/settingsutil.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <QTemporaryFile>
#include <QVariant>
#include <cerrno>
#include <cstring>

namespace {
// Longer texts are cut to this many characters and followed by "...", so a warning stays one
// readable line.
constexpr int DescribedLength = 40;
}

QString settingPath(const QSettings* settings, const QString& key)
{
    // group() includes every nested group and any open array index, so prefixing it gives the key
    // as the file holds it; with no group open the key stands alone.
    const QString group = settings->group();
    return group.isEmpty() ? key : group + QLatin1Char('/') + key;
}

QString describeSetting(const QVariant& value)
{
    QString text;
    // A string list is joined item by item instead of converted as a whole: ["a", "b"] shows as
    // "a, b".
    if (value.type() == QVariant::StringList)
        text = value.toStringList().join(QStringLiteral(", "));
    else if (value.canConvert<QString>())
        text = value.toString();
    else
        return QStringLiteral("a value of type %1").arg(QString::fromLatin1(value.typeName()));
    if (text.size() > DescribedLength)
        text = text.left(DescribedLength) + QStringLiteral("...");
    return QLatin1Char('"') + text + QLatin1Char('"');
}

int settingToInt(QSettings* settings, const QString& key, int defaultValue)
{
    const QVariant stored = settings->value(key);
    // Only an invalid QVariant means the key is absent; a stored empty text is valid, fails toInt
    // and takes the warning path.
    if (!stored.isValid())
        return defaultValue;
    bool ok = false;
    const int value = stored.toInt(&ok);
    if (!ok) {
        qWarning().noquote() << QStringLiteral("settings: %1 holds %2, which is not a whole number; using 0")
                                    .arg(settingPath(settings, key), describeSetting(stored));
        return 0;
    }
    return value;
}

int readIntSetting(QSettings* settings, const QString& key, int defaultValue)
{
    const int value = settingToInt(settings, key, defaultValue);
    // Writing back puts the key in the file even when it was absent; a stored non-number is
    // replaced there by the 0 settingToInt returns.
    settings->setValue(key, value);
    return value;
}

QSize readSizeSetting(
    QSettings* settings, const QString& key, const QSize& defaultSize, const QSize& minimum, const QSize& maximum)
{
    const QVariant stored = settings->value(key);
    if (!stored.isValid())
        return defaultSize;
    // A value that holds no size converts to a default QSize, whose width and height are -1, so
    // isValid rejects it.
    const QSize size = stored.toSize();
    if (!size.isValid()) {
        qWarning().noquote() << QStringLiteral("settings: %1 holds %2, which is not a size; using %3 x %4")
                                    .arg(settingPath(settings, key), describeSetting(stored))
                                    .arg(defaultSize.width())
                                    .arg(defaultSize.height());
        return defaultSize;
    }
    // Raising first and lowering second lets maximum win where the two overlap: with minimum 200 x
    // 150 and maximum 4000 x 3000, a stored 100 x 5000 becomes 200 x 3000.
    const QSize bounded = size.expandedTo(minimum).boundedTo(maximum);
    // Only a size that had to change warns; one already in range returns silently.
    if (bounded != size) {
        qWarning().noquote() << QStringLiteral("settings: %1 is %2 x %3, outside %4 x %5 to %6 x %7; using %8 x %9")
                                    .arg(settingPath(settings, key))
                                    .arg(size.width())
                                    .arg(size.height())
                                    .arg(minimum.width())
                                    .arg(minimum.height())
                                    .arg(maximum.width())
                                    .arg(maximum.height())
                                    .arg(bounded.width())
                                    .arg(bounded.height());
    }
    return bounded;
}

QString readStringSetting(QSettings* settings, const QString& key, const QString& defaultValue)
{
    // defaultValue is used only for an absent key; whatever text is stored, or the default, is
    // written back.
    const QString value = settings->value(key, defaultValue).toString();
    settings->setValue(key, value);
    return value;
}

QString stringSetting(QSettings* settings, const QString& key, const QString& defaultValue)
{
    return settings->value(key, defaultValue).toString();
}

bool boolSetting(QSettings* settings, const QString& key, bool defaultValue)
{
    bool value = defaultValue;
    const QVariant stored = settings->value(key);
    if (stored.isValid()) {
        // The text is trimmed and lower-cased first, so " TRUE " and "True" both count as true.
        const QString text = stored.toString().trimmed().toLower();
        if (text == QLatin1String("true") || text == QLatin1String("1")) {
            value = true;
        } else if (text == QLatin1String("false") || text == QLatin1String("0")) {
            value = false;
        } else {
            qWarning().noquote() << QStringLiteral("settings: %1 holds %2, which is neither true nor false; using %3")
                                        .arg(settingPath(settings, key), describeSetting(stored),
                                            defaultValue ? QStringLiteral("true") : QStringLiteral("false"));
        }
    }
    return value;
}

int clampInt(int value, int min, int max)
{
    if (value > max)
        return max;
    if (value < min)
        return min;
    return value;
}

double clampDouble(double value, double min, double max)
{
    if (value > max)
        return max;
    if (value < min)
        return min;
    return value;
}

QString settingsWriteProblem(const QString& fileName)
{
    const QFileInfo file(fileName);
    const QString folder = file.absolutePath();
    // mkpath is tried only when the folder is missing; errno is read at once, before another call
    // can overwrite it, and strerror turns it into the reason shown.
    if (!QDir(folder).exists() && !QDir().mkpath(folder)) {
        const int reason = errno;
        return QStringLiteral("the folder %1 cannot be created (%2)")
            .arg(QDir::toNativeSeparators(folder), QString::fromLocal8Bit(std::strerror(reason)));
    }
    if (file.exists()) {
        // Opened for appending and closed untouched: the file keeps its contents.
        QFile existing(fileName);
        // Append mode tests the permission to write without truncating; the file closes when
        // existing goes out of scope.
        if (!existing.open(QIODevice::WriteOnly | QIODevice::Append))
            return existing.errorString();
    }
    // QTemporaryFile replaces XXXXXX with a unique suffix and removes the file when probe goes out
    // of scope, so the check leaves nothing in the folder.
    QTemporaryFile probe(folder + QStringLiteral("/.orvo-write-test-XXXXXX"));
    if (!probe.open()) {
        return QStringLiteral("the folder %1 takes no new files (%2)")
            .arg(QDir::toNativeSeparators(folder), probe.errorString());
    }
    // An empty text means every check passed.
    return QString();
}
