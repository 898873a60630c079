/*
 * Tests the store that holds each state command's value with its range, clamps what is set into
 * that range, and saves and reads the values through a QSettings INI file. Each test gets a fresh
 * temporary directory and settings object from init. cleanup drops them again, settings first.
 * Most tests build a store on the shared settings and change or write values. They then replace
 * settings with a new object from openSettings, so the next store reads what reached the file.
 * Data-driven tests feed ids, values and prewritten arrays through QTest rows.
 */
#include "core/commands.h"
#include "core/commandstatestore.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// The store keeps the radio's state across restarts; its settings layout and
// the names in it are read back by later versions, so both are checked in
// the INI text QSettings writes.
class TestCommandStateStore : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void defaultsAndRanges_data();
    void defaultsAndRanges();
    void setClamps_data();
    void setClamps();
    void idsOutsideTheStore();
    void setEntryOrderAndInvertedRange();

    void saveWritesNamedArray();
    void roundTrip();
    void restoreByName_data();
    void restoreByName();
    void restoreIgnoresArraySize();
    void versionGate_data();
    void versionGate();

private:
    // The file lies inside the per-test temporary directory, so nothing one test writes is read by
    // another.
    QString iniPath() const { return dir->filePath("orvo.conf"); }
    // Each call returns a new object that the caller owns; the tests hand it to settings through
    // reset, which deletes the previous one.
    QSettings* openSettings() { return new QSettings(iniPath(), QSettings::IniFormat); }
    // Writes a "Config" array of (name, val) pairs in the given order and
    // the version number.
    void writeConfig(const QVector<QPair<QString, QVariant>>& elements, int verint);

    QScopedPointer<QTemporaryDir> dir;
    // Declared after dir, so it is destroyed before the directory is removed.
    QScopedPointer<QSettings> settings;
};

void TestCommandStateStore::init()
{
    // A new directory for every test function and every data row, so each row starts from an empty
    // file.
    dir.reset(new QTemporaryDir);
    QVERIFY(dir->isValid());
    settings.reset(openSettings());
}

void TestCommandStateStore::cleanup()
{
    // settings goes before dir, so QSettings can still flush into an existing directory; the
    // directory and its file are then removed.
    settings.reset();
    dir.reset();
}

void TestCommandStateStore::writeConfig(const QVector<QPair<QString, QVariant>>& elements, int verint)
{
    // verint is written in the Version group, outside Control, where versionGate and
    // saveWritesNamedArray expect the store to find it.
    settings->setValue("Version/verint", verint);
    settings->beginGroup("Control");
    // endArray records Config/size as the number of indices set, here elements.size().
    settings->beginWriteArray("Config");
    for (int i = 0; i < elements.size(); ++i) {
        settings->setArrayIndex(i);
        settings->setValue("name", elements[i].first);
        // An invalid value stands for an element without "val".
        if (elements[i].second.isValid())
            settings->setValue("val", elements[i].second);
    }
    settings->endArray();
    settings->endGroup();
    // The file must be on disk before a test reopens the settings and a store reads them.
    settings->sync();
}

void TestCommandStateStore::defaultsAndRanges_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");

    // Each row holds the id, its default value, its minimum and its maximum.
    const int table[][4] = {
        { NONE, 0, 0, 1 },
        { AGC, 2, 0, 4 },
        { ANT, 0, 0, 1 },
        { DISP_MODE, 2, 0, 4 },
        { FFT_SAMPLE_RATE, 192000, 8000, 192000 },
        { FFT_SIZE, 1024, 256, 4096 },
        { FFT_TIME, 100, 20, 9999 },
        { FILTER_RX_HI, 3000, 1500, 3900 },
        { FILTER_RX_LO, 300, 50, 1000 },
        { FILTER_TX_HI, 3000, 1500, 3900 },
        { FILTER_TX_LO, 300, 50, 1000 },
        { GAIN, 0, 0, 255 },
        { MODE, 0, 0, 6 },
        { PRESEL, 0, 0, 10 },
        { PREAMP, 0, -30, 30 },
        { RX_FREQ, 7100000, 0, 61440000 },
        { SAMPLE_RATE, 8000, 8000, 16000 },
        { SMETER_MODE, 0, 0, 1 },
        { STEP, 100, 1, 1000000 },
        { TX, 0, 0, 1 },
        { TX_RX, 1, 0, 1 },
        { TX_FREQ, 7100000, 0, 61440000 },
        { TX_POWER, 100, 0, 100 },
        { VOLUME, 30, 0, 255 },
        { MIC, 255, 0, 255 },
        { WATERFALL_MAX, -20, -256, 256 },
        { WATERFALL_MIN, -140, -256, 256 },
        { TWO_TONE_TEST, 0, 0, 6 },
        { TX_DELAY, 0, 0, 1000 },
        { NB_LEVEL, 255, 0, 255 },
        { NOTCH, 0, 0, 1 },
        { SQUELCH, 0, 0, 1 },
        { DISP_COLOR, 1, 0, 4 },
        { AUDIO_COMP, 0, 0, 4 },
        { QTRADIO_MODE, 0, 0, 1 },
        { QTRADIO_RX, 0, 0, 7 },
    };
    // Ties the table to StateCommandCount, so a stored command without a row fails to compile.
    static_assert(sizeof table / sizeof table[0] == StateCommandCount, "one row per stored id");
    for (const auto& row : table)
        QTest::newRow(commandName(row[0])) << row[0] << row[1] << row[2] << row[3];
}

void TestCommandStateStore::defaultsAndRanges()
{
    QFETCH(int, id);
    QFETCH(int, value);
    QFETCH(int, min);
    QFETCH(int, max);

    CommandStateStore store(settings.data(), StateCommandCount);
    // 36 is the number of rows in the table, each a stored id.
    QCOMPARE(store.count(), 36);
    QCOMPARE(store.get(id), value);
    QCOMPARE(store.minimum(id), min);
    QCOMPARE(store.maximum(id), max);
    // set returns the value actually stored: one below the minimum comes back as the minimum, e.g.
    // AGC set to -1 returns 0, and one above the maximum returns the maximum.
    QCOMPARE(store.set(id, min - 1), min);
    QCOMPARE(store.set(id, max + 1), max);
}

void TestCommandStateStore::setClamps_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("stored");

    QTest::newRow("AGC above") << int(AGC) << 9 << 4;
    QTest::newRow("PREAMP below") << int(PREAMP) << -40 << -30;
    // STEP's minimum is 1, so a step of 0 is raised to 1.
    QTest::newRow("STEP zero") << int(STEP) << 0 << 1;
    QTest::newRow("FFT_SIZE above what the graphs draw") << int(FFT_SIZE) << 4192 << 4096;
    QTest::newRow("SQUELCH 0..1 only") << int(SQUELCH) << 200 << 1;
    QTest::newRow("AUDIO_COMP 5 listed but out of range") << int(AUDIO_COMP) << 5 << 4;
    QTest::newRow("TWO_TONE_TEST single tone") << int(TWO_TONE_TEST) << 6 << 6;
    QTest::newRow("PRESEL 13 listed but out of range") << int(PRESEL) << 13 << 10;
    // The extremes of int clamp to 0 and 61440000 without overflowing.
    QTest::newRow("RX_FREQ int min") << int(RX_FREQ) << std::numeric_limits<int>::min() << 0;
    QTest::newRow("RX_FREQ int max") << int(RX_FREQ) << std::numeric_limits<int>::max() << 61440000;
    QTest::newRow("WATERFALL_MIN negative inside") << int(WATERFALL_MIN) << -100 << -100;
}

void TestCommandStateStore::setClamps()
{
    QFETCH(int, id);
    QFETCH(int, value);
    QFETCH(int, stored);

    CommandStateStore store(settings.data(), StateCommandCount);
    QCOMPARE(store.set(id, value), stored);
    QCOMPARE(store.get(id), stored);
}

void TestCommandStateStore::idsOutsideTheStore()
{
    CommandStateStore store(settings.data(), StateCommandCount);
    // RSSI is not a stored command: it reads 0, and set returns 0 and leaves it at 0.
    QCOMPARE(store.get(RSSI), 0);
    QCOMPARE(store.set(RSSI, 5), 0);
    QCOMPARE(store.get(RSSI), 0);
    QCOMPARE(store.set(-1, 5), 0);
    QCOMPARE(store.get(-1), 0);
    QCOMPARE(store.get(100000), 0);
    // INIT_END is the first id past the stored ones, so setEntry on it is expected to change
    // nothing.
    store.setEntry(INIT_END, 5, 0, 10);
    QCOMPARE(store.get(INIT_END), 0);

    // A smaller store leaves the higher ids out, including their defaults.
    CommandStateStore small(settings.data(), 16);
    QCOMPARE(small.get(RX_FREQ), 7100000);
    QCOMPARE(small.get(TX_FREQ), 0);
    QCOMPARE(small.get(VOLUME), 0);

    // Counts beyond the arrays are bounded, never overrun them.
    CommandStateStore huge(settings.data(), 100000);
    // The count stops at MaxIds; id 255 is still kept and 7 is clamped to 1, while 256 reads 0
    // like any id outside.
    QCOMPARE(huge.count(), CommandStateStore::MaxIds);
    QCOMPARE(huge.set(255, 7), 1);
    QCOMPARE(huge.get(256), 0);
}

void TestCommandStateStore::setEntryOrderAndInvertedRange()
{
    CommandStateStore store(settings.data(), StateCommandCount);
    // The value is clamped into the new range as it is stored.
    store.setEntry(VOLUME, 500, 10, 20);
    QCOMPARE(store.get(VOLUME), 20);
    store.setEntry(VOLUME, -5, 10, 20);
    QCOMPARE(store.get(VOLUME), 10);
    // Raised to the minimum first, then lowered to the maximum: with an
    // inverted range the maximum wins.
    store.setEntry(VOLUME, 0, 50, 40);
    // 0 is raised to 50, then lowered to 40.
    QCOMPARE(store.get(VOLUME), 40);
}

void TestCommandStateStore::saveWritesNamedArray()
{
    {
        CommandStateStore store(settings.data(), StateCommandCount);
        store.set(RX_FREQ, 14074000);
        store.set(PREAMP, -20);
        store.writeSettings();
        // Flushes the written values so QFile below reads them from disk.
        settings->sync();
    }

    QFile file(iniPath());
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString ini = QString::fromUtf8(file.readAll());
    // The INI text is checked as written, with the version group holding ver and verint 8.
    QVERIFY2(ini.contains("[Version]\nver=1.1.0\nverint=8\n"), qPrintable(ini));
    QVERIFY(ini.contains("[Control]\n"));
    // QSettings numbers array elements from 1 in the file, so id 0, NONE, is Config\1 and RX_FREQ
    // is Config\16.
    QVERIFY(ini.contains("Config\\1\\name=NONE\n"));
    QVERIFY(ini.contains("Config\\16\\name=RX_FREQ\n"));
    QVERIFY(ini.contains("Config\\16\\val=14074000\n"));
    QVERIFY(ini.contains("Config\\15\\val=-20\n"));
    QVERIFY(ini.contains("Config\\36\\name=QTRADIO_RX\n"));
    // Only the stored ids are written; there is no element 37.
    QVERIFY(!ini.contains("Config\\37\\"));
    QVERIFY(ini.contains("Config\\size=36\n"));

    // Every element, in id order, with the printable name of its id.
    QSettings reread(iniPath(), QSettings::IniFormat);
    QCOMPARE(reread.value("Version/ver").toString(), QString("1.1.0"));
    QCOMPARE(reread.value("Version/verint").toInt(), 8);
    reread.beginGroup("Control");
    QCOMPARE(reread.beginReadArray("Config"), 36);
    for (int i = 0; i < 36; ++i) {
        reread.setArrayIndex(i);
        QCOMPARE(reread.value("name").toString(), QString(commandName(i)));
    }
    reread.endArray();
    reread.endGroup();
}

void TestCommandStateStore::roundTrip()
{
    {
        CommandStateStore store(settings.data(), StateCommandCount);
        // Id 0 is left out, every other id goes to its maximum, and PREAMP and WATERFALL_MIN go to
        // their negative minimum, so both ends and negative numbers go through the file.
        for (int id = 1; id < StateCommandCount; ++id)
            store.set(id, store.maximum(id));
        store.set(PREAMP, -30);
        store.set(WATERFALL_MIN, -256);
        store.writeSettings();
    }
    // A new settings object makes the second store read the file, not the first store's values.
    settings.reset(openSettings());
    CommandStateStore store(settings.data(), StateCommandCount);
    QVERIFY(store.readSettings());
    for (int id = 1; id < StateCommandCount; ++id) {
        const int expected = id == PREAMP ? -30 : id == WATERFALL_MIN ? -256 : store.maximum(id);
        QCOMPARE(store.get(id), expected);
    }
}

void TestCommandStateStore::restoreByName_data()
{
    using Elements = QVector<QPair<QString, QVariant>>;
    QTest::addColumn<Elements>("elements");
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("expected");

    Elements reversed;
    // Written from the highest id down, so restoring must match elements by name, not by position;
    // all but three values are 0, which STEP's range raises to 1.
    for (int i = StateCommandCount - 1; i >= 0; --i)
        reversed.append({ commandName(i), i == RX_FREQ ? 3550000 : i == MODE ? 3 : i == VOLUME ? 99 : 0 });
    QTest::newRow("reverse order: RX_FREQ") << reversed << int(RX_FREQ) << 3550000;
    QTest::newRow("reverse order: MODE") << reversed << int(MODE) << 3;
    QTest::newRow("reverse order: VOLUME") << reversed << int(VOLUME) << 99;
    QTest::newRow("reverse order: STEP clamped from 0") << reversed << int(STEP) << 1;

    // MODE appears twice; the later element wins.
    const Elements duplicate = { { "MODE", 1 }, { "AGC", 4 }, { "MODE", 6 } };
    QTest::newRow("duplicate: later wins") << duplicate << int(MODE) << 6;
    QTest::newRow("duplicate: others kept") << duplicate << int(AGC) << 4;

    // Holds an unknown name, a lower-case name, a name of a command that is not stored, and an
    // empty name; none of them changes a stored value.
    const Elements unknown = { { "BOGUS", 5 }, { "mode", 5 }, { "RSSI", 5 }, { "VOLUME", 40 }, { "", 7 } };
    QTest::newRow("unknown and lower-case names ignored") << unknown << int(MODE) << 0;
    QTest::newRow("event names are not stored") << unknown << int(RSSI) << 0;
    QTest::newRow("known name beside unknown") << unknown << int(VOLUME) << 40;
    QTest::newRow("missing element keeps default") << unknown << int(RX_FREQ) << 7100000;

    // Text that is not a number reads as 0 and is then clamped, so RX_FREQ stays 0 and STEP rises
    // to 1.
    const Elements bad = { { "RX_FREQ", "abc" }, { "AGC", 99 }, { "PREAMP", -99 }, { "STEP", "" } };
    QTest::newRow("non-numeric value reads 0") << bad << int(RX_FREQ) << 0;
    QTest::newRow("too high clamped") << bad << int(AGC) << 4;
    QTest::newRow("too low clamped") << bad << int(PREAMP) << -30;
    QTest::newRow("empty value reads 0 then clamped") << bad << int(STEP) << 1;

    // An invalid QVariant makes writeConfig leave out val, so VOLUME keeps its default 30.
    const Elements noValue = { { "VOLUME", QVariant() } };
    QTest::newRow("element without val keeps the value") << noValue << int(VOLUME) << 30;
}

void TestCommandStateStore::restoreByName()
{
    using Elements = QVector<QPair<QString, QVariant>>;
    QFETCH(Elements, elements);
    QFETCH(int, id);
    QFETCH(int, expected);

    // verint 8 passes the version check, so the elements are read.
    writeConfig(elements, 8);
    settings.reset(openSettings());
    CommandStateStore store(settings.data(), StateCommandCount);
    QVERIFY(store.readSettings());
    QCOMPARE(store.get(id), expected);
}

void TestCommandStateStore::restoreIgnoresArraySize()
{
    // A size entry smaller than the elements present does not hide them.
    writeConfig({ { "AGC", 1 }, { "ANT", 1 }, { "MODE", 5 } }, 8);
    // Overwrites the size that endArray wrote (3) with 1 while all three elements stay in the
    // file.
    settings->setValue("Control/Config/size", 1);
    settings->sync();
    settings.reset(openSettings());
    CommandStateStore store(settings.data(), StateCommandCount);
    store.restore();
    QCOMPARE(store.get(MODE), 5);
    QCOMPARE(store.get(ANT), 1);
}

void TestCommandStateStore::versionGate_data()
{
    QTest::addColumn<QVariant>("verint");
    QTest::addColumn<bool>("restored");
    QTest::addColumn<QString>("message");

    QTest::newRow("8 restores") << QVariant(8) << true << QString();
    QTest::newRow("9 restores") << QVariant(9) << true << QString();
    // Each message must match the store's debug output word for word, or ignoreMessage fails the
    // test.
    QTest::newRow("7 too old") << QVariant(7) << false << "old settings version is to old ( 7 ), skip";
    // A missing or non-numeric verint reads as 0 and counts as too old.
    QTest::newRow("absent is 0") << QVariant() << false << "old settings version is to old ( 0 ), skip";
    QTest::newRow("text is 0") << QVariant("eight") << false << "old settings version is to old ( 0 ), skip";
    // Has the same invalid verint as "absent is 0", but its settings are cleared first, so another
    // message is expected.
    QTest::newRow("first start") << QVariant() << false << "no stored state yet, starting with the defaults";
}

void TestCommandStateStore::versionGate()
{
    QFETCH(QVariant, verint);
    QFETCH(bool, restored);
    QFETCH(QString, message);

    // The data tag tells the first-start row apart, since its verint column matches the absent
    // row.
    const bool firstStart = QByteArray(QTest::currentDataTag()) == "first start";
    // RX_FREQ 14200000 is written with verint 0; the lines below replace or remove the version.
    writeConfig({ { "RX_FREQ", 14200000 } }, 0);
    if (firstStart)
        settings->clear();
    if (verint.isValid())
        settings->setValue("Version/verint", verint);
    else
        settings->remove("Version");
    settings->sync();
    settings.reset(openSettings());

    CommandStateStore store(settings.data(), StateCommandCount);
    if (!message.isEmpty())
        QTest::ignoreMessage(QtDebugMsg, qPrintable(message));
    QCOMPARE(store.readSettings(), restored);
    // When nothing is restored, RX_FREQ keeps its default 7100000.
    QCOMPARE(store.get(RX_FREQ), restored ? 14200000 : 7100000);
    // Reading never writes: the version key is not created by the check.
    QCOMPARE(settings->contains("Version/verint"), verint.isValid());
}

QTEST_GUILESS_MAIN(TestCommandStateStore)
#include "tst_commandstatestore.moc"
