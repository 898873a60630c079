#include "app/settingsfile.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Warning and critical lines, as the user sees them on the console.
QStringList reported;

void recordMessage(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtWarningMsg || type == QtCriticalMsg)
        reported << message;
}

} // namespace

class TestSettingsFile : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void openAndSave_data();
    void openAndSave();
};

void TestSettingsFile::cleanup()
{
    qInstallMessageHandler(nullptr);
    reported.clear();
}

void TestSettingsFile::openAndSave_data()
{
    QTest::addColumn<QString>("folder"); // below the temporary directory
    QTest::addColumn<bool>("writable");
    QTest::newRow("writable folder") << "config" << true;
    QTest::newRow("missing folder is created") << "new/config" << true;
    // Even root cannot create a folder inside a plain file.
    QTest::newRow("folder inside a plain file") << "plain/config" << false;
}

void TestSettingsFile::openAndSave()
{
    QFETCH(QString, folder);
    QFETCH(bool, writable);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile plain(dir.filePath("plain"));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath(folder));
    qInstallMessageHandler(recordMessage);

    bool notSaved = false;
    QString fileName;
    {
        SettingsFile file(QStringLiteral("sdr"), QStringLiteral("orvo"));
        fileName = file.store()->fileName();
        QVERIFY(fileName.startsWith(dir.filePath(folder)));
        // Said at opening, before anything of the session is lost.
        QCOMPARE(reported.size(), writable ? 0 : 1);
        if (!writable)
            QVERIFY2(reported.value(0).startsWith(QStringLiteral("settings: %1 cannot be written: ").arg(fileName)),
                qPrintable(reported.value(0)));
        connect(&file, &SettingsFile::notSaved, this, [&notSaved] { notSaved = true; });
        file.store()->setValue("Control/value", 42);
    }

    QCOMPARE(notSaved, !writable);
    QCOMPARE(reported.size(), writable ? 0 : 2);
    if (!writable) {
        QVERIFY2(reported.value(1).startsWith(QStringLiteral("settings: could not save %1: ").arg(fileName)),
            qPrintable(reported.value(1)));
        QVERIFY(reported.value(1).endsWith("; the state of this session is lost"));
    }
    // Written out by the close itself, not left to a later sync.
    QCOMPARE(QSettings(fileName, QSettings::NativeFormat).value("Control/value").toInt(), writable ? 42 : 0);
}

QTEST_GUILESS_MAIN(TestSettingsFile)
#include "tst_settingsfile.moc"
