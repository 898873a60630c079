#include "app/deferredsettings.h"
#include "app/statesaver.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QStringList warnings;

void recordMessage(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtWarningMsg || type == QtCriticalMsg)
        warnings << message;
}

QByteArray fileContents(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The saver against a real settings file in a temporary folder: what reaches
// the disk, how often, and what is said when it cannot.
class TestStateSaver : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void changeReachesDiskWithoutSync();
    void draggingWritesEveryTwoSeconds();
    void failedWriteSaysOneLine();

private:
    QTemporaryDir dir;
};

void TestStateSaver::init()
{
    QVERIFY(dir.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath("config"));
    warnings.clear();
    qInstallMessageHandler(recordMessage);
}

void TestStateSaver::cleanup()
{
    qInstallMessageHandler(nullptr);
}

void TestStateSaver::changeReachesDiskWithoutSync()
{
    DeferredSettings settings("sdr", "orvo");
    int value = 0;
    StateSaver saver(settings.fileName(), [&] { settings.setValue("Control/value", value); });

    value = 14074000;
    saver.changed();
    // The store alone writes nothing, even when the event loop runs.
    settings.setValue("Other/key", 1);
    QTest::qWait(StateSaver::SettleMs / 2);
    QVERIFY(!fileContents(settings.fileName()).contains("key=1"));
    QTRY_VERIFY_WITH_TIMEOUT(fileContents(settings.fileName()).contains("value=14074000"), 10000);
    QVERIFY(fileContents(settings.fileName()).contains("key=1"));
    // Only the file: the new copy is written unnamed and linked over the old one.
    const QStringList files = QDir(QFileInfo(settings.fileName()).path()).entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : files)
        QVERIFY2(name == "orvo.conf" || name == "orvo.conf.lock", qPrintable(name));
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
}

void TestStateSaver::draggingWritesEveryTwoSeconds()
{
    DeferredSettings settings("sdr", "orvo");
    int value = 0;
    QList<qint64> staged;
    QElapsedTimer clock;
    clock.start();
    StateSaver saver(settings.fileName(), [&] {
        staged << clock.elapsed();
        settings.setValue("Control/value", value);
    });

    // A drag: a new frequency every 50 ms for 5 s.
    QTimer drag;
    connect(&drag, &QTimer::timeout, this, [&] {
        value += 10;
        saver.changed();
    });
    drag.start(50);
    QTest::qWait(5000);
    drag.stop();
    const int last = value;

    QTRY_VERIFY_WITH_TIMEOUT(fileContents(settings.fileName()).contains("value=" + QByteArray::number(last)), 10000);
    // The first write comes soon, then at most one per 2 s: timers only ever
    // fire late, so the gaps hold on a busy machine too.
    QVERIFY(staged.size() >= 2);
    QVERIFY2(staged.size() <= 4, qPrintable(QString::number(staged.size())));
    for (int i = 1; i < staged.size(); ++i)
        QVERIFY2(staged[i] - staged[i - 1] >= StateSaver::SpacingMs - 5, qPrintable(QString::number(staged[i])));
    QVERIFY(warnings.isEmpty());
}

void TestStateSaver::failedWriteSaysOneLine()
{
    // Even root cannot create a folder inside a plain file.
    QFile plain(dir.filePath("plain"));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath("plain/config"));
    DeferredSettings settings("sdr", "orvo");
    int writes = 0;
    StateSaver saver(settings.fileName(), [&] { settings.setValue("Control/value", ++writes); });

    for (int change = 1; change <= 3; ++change) {
        saver.changed();
        QTRY_COMPARE_WITH_TIMEOUT(writes, change, 10000);
        QTest::qWait(200); // the writer's answer
    }
    QTRY_COMPARE(warnings.size(), 1);
    QTest::qWait(500);
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings.first().startsWith("settings: could not write "), qPrintable(warnings.first()));
    QVERIFY2(warnings.first().contains("plain/config/sdr/orvo.conf"), qPrintable(warnings.first()));
}

QTEST_GUILESS_MAIN(TestStateSaver)
#include "tst_statesaver.moc"
