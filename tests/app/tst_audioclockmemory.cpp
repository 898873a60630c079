/*
 * Tests AudioClockMemory against a settings file in a fresh temporary directory for each test.
 * Values are kept per server and per device name and survive a reopened file. Stored values that
 * are no usable clock read as absent and are not overwritten, and any names make a single key in
 * one group.
 */
#include "app/audioclockmemory.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

class TestAudioClockMemory : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void remembersPerServerAndDevice();
    void keepsAcrossAStart();
    void ignoresWhatIsNoClock_data();
    void ignoresWhatIsNoClock();
    void keyIsOneEntryWhateverTheNames();

private:
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<QSettings> settings;
};

void TestAudioClockMemory::init()
{
    // init() and cleanup() run around every test, so each one starts from an empty file.
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    settings = std::make_unique<QSettings>(dir->filePath("orvo.conf"), QSettings::IniFormat);
}

void TestAudioClockMemory::cleanup()
{
    // The settings object goes before the directory its file lives in.
    settings.reset();
    dir.reset();
}

void TestAudioClockMemory::remembersPerServerAndDevice()
{
    AudioClockMemory card(settings.get(), QStringLiteral("card"));
    AudioClockMemory headset(settings.get(), QStringLiteral("headset"));
    QVERIFY(!card.recall(QStringLiteral("10.0.0.2:8008")));
    card.remember(QStringLiteral("10.0.0.2:8008"), 1.0331);
    card.remember(QStringLiteral("10.0.0.3:8000"), 0.9871);
    QCOMPARE(*card.recall(QStringLiteral("10.0.0.2:8008")), 1.0331);
    QCOMPARE(*card.recall(QStringLiteral("10.0.0.3:8000")), 0.9871);
    // Another sound card has a clock of its own.
    QVERIFY(!headset.recall(QStringLiteral("10.0.0.2:8008")));
    // An empty server name recalls nothing.
    QVERIFY(!card.recall(QString()));
}

void TestAudioClockMemory::keepsAcrossAStart()
{
    AudioClockMemory(settings.get(), QString()).remember(QStringLiteral("sdr.example.org:8008"), 1.000123);
    // sync() writes the file, so a second QSettings on the same path reads it as the next start
    // would.
    settings->sync();
    QSettings again(settings->fileName(), QSettings::IniFormat);
    QCOMPARE(*AudioClockMemory(&again, QString()).recall(QStringLiteral("sdr.example.org:8008")), 1.000123);
}

void TestAudioClockMemory::ignoresWhatIsNoClock_data()
{
    QTest::addColumn<QString>("stored");
    QTest::newRow("text") << "fast";
    QTest::newRow("far off") << "1.5";
    QTest::newRow("zero") << "0";
    QTest::newRow("not a number") << "nan";
    QTest::newRow("infinite") << "inf";
}

void TestAudioClockMemory::ignoresWhatIsNoClock()
{
    QFETCH(QString, stored);
    const QString server = QStringLiteral("10.0.0.2:8008");
    // keyFor() gives the entry that the class reads, so the stored text lands exactly where
    // recall() looks.
    settings->setValue(AudioClockMemory::keyFor(server, QString()), stored);
    AudioClockMemory memory(settings.get(), QString());
    QVERIFY(!memory.recall(server));
    // Remembering over such an entry leaves it as it was: the stored text compares unchanged
    // afterwards.
    memory.remember(server, 2.0);
    QCOMPARE(settings->value(AudioClockMemory::keyFor(server, QString())).toString(), stored);
}

void TestAudioClockMemory::keyIsOneEntryWhateverTheNames()
{
    // The device name has a slash, an equals sign and brackets, and the server name has a slash
    // and a backslash; none of them may open a subgroup or split the key.
    AudioClockMemory memory(settings.get(), QStringLiteral("alsa/out=[x]"));
    memory.remember(QStringLiteral("a/b\\c:8008"), 1.01);
    // AudioClock is the only top-level group, with one key in it and no groups below.
    QCOMPARE(settings->childGroups(), QStringList { "AudioClock" });
    settings->beginGroup(QStringLiteral("AudioClock"));
    QCOMPARE(settings->childKeys().size(), 1);
    QCOMPARE(settings->childGroups(), QStringList());
    settings->endGroup();
    QCOMPARE(*memory.recall(QStringLiteral("a/b\\c:8008")), 1.01);
}

QTEST_GUILESS_MAIN(TestAudioClockMemory)
#include "tst_audioclockmemory.moc"
