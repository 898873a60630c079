/*
 * Checks the settings helpers and the band plan. Each test gets a fresh INI file in its own
 * temporary directory, and `iniText` reads back what was actually written. Some helpers write
 * their result back to the file (`readIntSetting`, `readStringSetting`, `readBandPlan`). Others
 * only read (`boolSetting`, `stringSetting`, `settingToInt`). The band plan lives in the
 * process-wide arrays `bandMin`, `bandMax` and `bandTxLevel`. `initTestCase` copies their built-in
 * values once, and `cleanup` copies them back after each test, so overrides from one test never
 * reach another.
 */
#include "core/bandplan.h"
#include "core/settingsutil.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <cstring>

class TestSettingsUtil : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void readIntSetting_data();
    void readIntSetting();
    void readStringSettingWritesBack();
    void boolSetting_data();
    void boolSetting();
    void usersKeysAreNotWritten();
    void clamp();
    void bandOfFrequency_data();
    void bandOfFrequency();
    void bandPlanKeysFromEmptySettings();
    void bandPlanOverrides();

private:
    // Syncs first so that pending writes reach the disk. It returns an empty string when the file
    // cannot be opened, for example when nothing has been written yet.
    QString iniText();

    // Created in `init` and released in `cleanup`, settings before the directory, so the file's
    // owner is gone before its directory is removed.
    QScopedPointer<QTemporaryDir> dir;
    QScopedPointer<QSettings> settings;
    // The built-in band plan as it was before any test ran, indexed by band number.
    int defaultMin[BandCount];
    int defaultMax[BandCount];
    int defaultTx[BandCount];
};

void TestSettingsUtil::initTestCase()
{
    memcpy(defaultMin, bandMin, sizeof defaultMin);
    memcpy(defaultMax, bandMax, sizeof defaultMax);
    memcpy(defaultTx, bandTxLevel, sizeof defaultTx);
}

void TestSettingsUtil::init()
{
    dir.reset(new QTemporaryDir);
    QVERIFY(dir->isValid());
    // An explicit path and INI format keep the tests away from the user's real settings.
    settings.reset(new QSettings(dir->filePath("orvo.conf"), QSettings::IniFormat));
}

void TestSettingsUtil::cleanup()
{
    settings.reset();
    dir.reset();
    // The band plan is process-wide: every test starts from the built-in plan.
    memcpy(bandMin, defaultMin, sizeof defaultMin);
    memcpy(bandMax, defaultMax, sizeof defaultMax);
    memcpy(bandTxLevel, defaultTx, sizeof defaultTx);
}

QString TestSettingsUtil::iniText()
{
    settings->sync();
    QFile file(dir->filePath("orvo.conf"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    return QString::fromUtf8(file.readAll());
}

void TestSettingsUtil::readIntSetting_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("expected");

    // An absent key gives the default. Text is parsed as a whole number, and text that does not
    // parse, including empty text, gives 0.
    QTest::newRow("absent gives the default") << QVariant() << 42;
    QTest::newRow("stored value wins") << QVariant(7) << 7;
    QTest::newRow("numeric text") << QVariant("-15") << -15;
    QTest::newRow("non-numeric text is 0") << QVariant("abc") << 0;
    QTest::newRow("empty text is 0") << QVariant("") << 0;
}

void TestSettingsUtil::readIntSetting()
{
    QFETCH(QVariant, stored);
    QFETCH(int, expected);

    if (stored.isValid())
        settings->setValue("display/fftScale", stored);
    QCOMPARE(::readIntSetting(settings.data(), "display/fftScale", 42), expected);
    // The result is written back, so the stored "-15" and the default 42 both end up as plain
    // numbers in the file.
    QCOMPARE(settings->value("display/fftScale").toString(), QString::number(expected));
    QVERIFY(iniText().contains(QString("[display]\nfftScale=%1\n").arg(expected)));
}

void TestSettingsUtil::readStringSettingWritesBack()
{
    // The default is written back when the key is absent.
    QCOMPARE(readStringSetting(settings.data(), "display/colorBackground", "#000000"), QString("#000000"));
    settings->setValue("General/serverUrl", "http://127.0.0.1:1/list");
    // Keys are relative to the open group.
    settings->beginGroup("General");
    QCOMPARE(readStringSetting(settings.data(), "serverUrl", "x"), QString("http://127.0.0.1:1/list"));
    settings->endGroup();

    const QString ini = iniText();
    QVERIFY2(ini.contains("[display]\ncolorBackground=#000000\n"), qPrintable(ini));
    // Either form is accepted: the URL may be written with or without quotes.
    QVERIFY(
        ini.contains("serverUrl=\"http://127.0.0.1:1/list\"\n") || ini.contains("serverUrl=http://127.0.0.1:1/list\n"));
}

void TestSettingsUtil::boolSetting_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("expected");
    QTest::addColumn<bool>("warns");

    // `true` and `false` match in any case, as do 1 and 0. Any other text triggers the warning
    // below.
    QTest::newRow("absent gives the default") << QVariant() << false << false;
    QTest::newRow("true") << QVariant("true") << true << false;
    QTest::newRow("TRUE") << QVariant("TRUE") << true << false;
    QTest::newRow("1") << QVariant(1) << true << false;
    QTest::newRow("false") << QVariant("false") << false << false;
    QTest::newRow("0") << QVariant("0") << false << false;
    QTest::newRow("yes is not a switch value") << QVariant("yes") << false << true;
}

void TestSettingsUtil::boolSetting()
{
    QFETCH(QVariant, stored);
    QFETCH(bool, expected);
    QFETCH(bool, warns);

    if (stored.isValid())
        settings->setValue("Network/autoReconnect", stored);
    // The expected warning must be registered before the call that emits it, or the test fails on
    // an unexpected message.
    if (warns)
        QTest::ignoreMessage(QtWarningMsg,
            QRegularExpression("settings: Network/autoReconnect holds .*yes.*neither true nor false; using false"));
    QCOMPARE(::boolSetting(settings.data(), "Network/autoReconnect", false), expected);
    // The file keeps what it held: a user's key is never rewritten.
    settings->sync();
    // A separate `QSettings` reads the file itself rather than the first object's cache.
    QSettings reread(settings->fileName(), QSettings::IniFormat);
    QCOMPARE(reread.value("Network/autoReconnect"), stored);
}

// A key the user never set stays out of the file, so a later version's
// default reaches an existing user; a key the user set is read as it is.
void TestSettingsUtil::usersKeysAreNotWritten()
{
    QCOMPARE(::boolSetting(settings.data(), "Transmit/enabled", true), true);
    QCOMPARE(stringSetting(settings.data(), "Audio/outputDevice", "fallback"), QString("fallback"));
    QCOMPARE(settingToInt(settings.data(), "Remote/udpPort", 13222), 13222);
    settings->sync();
    // The three reads above wrote nothing, so the file is empty or absent.
    QCOMPARE(iniText(), QString());

    settings->setValue("Audio/outputDevice", "orvo-digital");
    QCOMPARE(stringSetting(settings.data(), "Audio/outputDevice", QString()), QString("orvo-digital"));
    // The program's tables are listed with their effective values.
    QCOMPARE(::readIntSetting(settings.data(), "Common/testToneFreq1", 721), 721);
    const QString ini = iniText();
    QVERIFY2(ini.contains("[Common]\ntestToneFreq1=721\n"), qPrintable(ini));
    QVERIFY2(!ini.contains("Transmit") && !ini.contains("Remote"), qPrintable(ini));
}

void TestSettingsUtil::clamp()
{
    QCOMPARE(clampInt(5, 0, 10), 5);
    QCOMPARE(clampInt(-1, 0, 10), 0);
    QCOMPARE(clampInt(11, 0, 10), 10);
    // The upper bound is tested first.
    QCOMPARE(clampInt(5, 10, 1), 1);
    QCOMPARE(clampInt(0, 10, 1), 10);

    QCOMPARE(clampDouble(0.5, 0.0, 1.0), 0.5);
    QCOMPARE(clampDouble(-0.5, 0.0, 1.0), 0.0);
    QCOMPARE(clampDouble(1.5, 0.0, 1.0), 1.0);
    QCOMPARE(clampDouble(5.0, 10.0, 1.0), 1.0);
    // A NaN passes through unchanged, since every comparison with it is false.
    QVERIFY(std::isnan(clampDouble(std::nan(""), 0.0, 1.0)));
}

void TestSettingsUtil::bandOfFrequency_data()
{
    QTest::addColumn<int>("frequency");
    QTest::addColumn<int>("band");

    // Band numbers index the band plan arrays, and 0 means no band. Both edges count as inside:
    // 1810000 and 2000000 are 160 m, but 1809999 is not.
    QTest::newRow("40 m") << 7100000 << 3;
    QTest::newRow("160 m lower edge") << 1810000 << 1;
    QTest::newRow("160 m upper edge") << 2000000 << 1;
    QTest::newRow("just below 160 m") << 1809999 << 0;
    QTest::newRow("between 80 m and 40 m") << 5000000 << 0;
    QTest::newRow("6 m upper edge") << 51000000 << 10;
    QTest::newRow("630 m") << 472000 << 11;
    QTest::newRow("2200 m") << 137000 << 12;
    QTest::newRow("zero is band 0") << 0 << 0;
    QTest::newRow("negative") << -5 << 0;
}

void TestSettingsUtil::bandOfFrequency()
{
    QFETCH(int, frequency);
    QFETCH(int, band);
    QCOMPARE(::bandOfFrequency(frequency), band);
}

void TestSettingsUtil::bandPlanKeysFromEmptySettings()
{
    // With nothing stored, the built-in plan stays and is written out under `Common`, at HamBand
    // elements 1 up to `BandCount`, one higher than the band number.
    readBandPlan(settings.data());
    QCOMPARE(bandMin[3], 7000000);

    const QString ini = iniText();
    QVERIFY2(ini.startsWith("[Common]\n"), qPrintable(ini));
    for (int k = 0; k < BandCount; ++k) {
        const QString prefix = QString("HamBand\\%1\\").arg(k + 1);
        QVERIFY2(ini.contains(QString("%1bandMin=%2\n").arg(prefix).arg(defaultMin[k])), qPrintable(prefix));
        QVERIFY2(ini.contains(QString("%1bandMax=%2\n").arg(prefix).arg(defaultMax[k])), qPrintable(prefix));
        // Every band is written with a transmit level of 100.
        QVERIFY2(ini.contains(QString("%1bandTxLevel=100\n").arg(prefix)), qPrintable(prefix));
    }
    QVERIFY(!ini.contains("HamBand\\14\\"));
    // Read, not written, as an array: no size entry.
    QVERIFY(!ini.contains("HamBand\\size"));
}

void TestSettingsUtil::bandPlanOverrides()
{
    // Band 3 (40 m) is element 4; a non-numeric cell becomes 0.
    settings->setValue("Common/HamBand/4/bandMin", 7050000);
    // The non-numeric text becomes 0 and is written back as 0, as checked at the end.
    settings->setValue("Common/HamBand/12/bandMax", "wide");
    QTest::ignoreMessage(
        QtWarningMsg, "settings: Common/HamBand/12/bandMax holds \"wide\", which is not a whole number; using 0");
    // A band whose limits cross is kept, and reported.
    QTest::ignoreMessage(
        QtWarningMsg, "settings: Common/HamBand/12/bandMin is 472000, above bandMax 0; no frequency is in band 11");
    readBandPlan(settings.data());

    QCOMPARE(bandMin[3], 7050000);
    // Only `bandMin` of 40 m was overridden, so its built-in `bandMax` stays.
    QCOMPARE(bandMax[3], 7200000);
    QCOMPARE(bandMax[11], 0);
    // 7010000 is now below the raised minimum of 7050000, so it falls in no band. 472000 fails
    // because band 11's limits now cross.
    QCOMPARE(::bandOfFrequency(7010000), 0);
    QCOMPARE(::bandOfFrequency(7100000), 3);
    QCOMPARE(::bandOfFrequency(472000), 0);
    QCOMPARE(settings->value("Common/HamBand/12/bandMax").toString(), QString("0"));
}

QTEST_GUILESS_MAIN(TestSettingsUtil)
#include "tst_settingsutil.moc"
