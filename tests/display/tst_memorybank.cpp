/*
 * Tests MemoryBank, a fixed set of SlotCount memory slots. Each slot is named from a pattern whose
 * %1 is the slot number counted from 1. The bank is filled either with memory defaults or with
 * band defaults; store() then replaces single slots, and write() and read() move the bank to and
 * from QSettings under a key prefix. init() gives every test function its own INI file inside a
 * temporary directory.
 */
#include "core/bandplan.h"
#include "display/memorybank.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

class TestMemoryBank : public QObject {
    Q_OBJECT

private slots:
    void init();
    void memoryDefaults();
    void bandDefaults_data();
    void bandDefaults();
    void storeNamesTheSlotAndRejectsOthers();
    void writeThenReadRoundTrip();
    void readLeavesMissingKeysAndWritesNothing();

private:
    QTemporaryDir dir;
    QString fileName;
};

void TestMemoryBank::init()
{
    QVERIFY(dir.isValid());
    // The file is named after the test function, so no test sees keys that another test wrote.
    fileName = dir.filePath(QString("%1.conf").arg(QTest::currentTestFunction()));
}

void TestMemoryBank::memoryDefaults()
{
    // "%1" becomes n + 1, so slot 0 is named "mem 1".
    MemoryBank bank("mem %1");
    bank.setMemoryDefaults();
    for (int n = 0; n < MemoryBank::SlotCount; ++n) {
        const MemorySlot& s = bank.slot(n);
        QCOMPARE(s.name, QString("mem %1").arg(n + 1));
        QCOMPARE(s.mode, 0);
        QCOMPARE(s.rxFreq, 7000000);
        QCOMPARE(s.txFreq, 7000000);
        QCOMPARE(s.filterLo, 100);
        QCOMPARE(s.filterHi, 2700);
        QCOMPARE(s.preamp, 0);
        QCOMPARE(s.ant, 0);
    }
}

void TestMemoryBank::bandDefaults_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("frequency");
    // Slot 0 stands for no band: mode 0 and frequency 0.
    QTest::newRow("no band") << 0 << 0 << 0;
    QTest::newRow("160 m") << 1 << 0 << 1810000;
    QTest::newRow("80 m") << 2 << 1 << 3500000;
    QTest::newRow("30 m") << 4 << 1 << 10100000;
    QTest::newRow("6 m") << 10 << 1 << 50000000;
    // The 630 m band sits in the last slot, after 6 m, out of frequency order.
    QTest::newRow("630 m") << 11 << 1 << 472000;
}

void TestMemoryBank::bandDefaults()
{
    QFETCH(int, slot);
    QFETCH(int, mode);
    QFETCH(int, frequency);
    MemoryBank bank("memBand %1");
    bank.setBandDefaults();
    const MemorySlot& s = bank.slot(slot);
    QCOMPARE(s.name, QString("memBand %1").arg(slot + 1));
    QCOMPARE(s.mode, mode);
    QCOMPARE(s.rxFreq, frequency);
    QCOMPARE(s.txFreq, frequency);
    QCOMPARE(s.filterLo, 100);
    QCOMPARE(s.filterHi, 2700);
}

void TestMemoryBank::storeNamesTheSlotAndRejectsOthers()
{
    MemoryBank bank("mem %1");
    bank.setMemoryDefaults();
    MemorySlot state;
    state.name = "whatever";
    state.rxFreq = 14200000;
    // Index 11 is the last valid slot. The name in state is ignored; the slot keeps the name made
    // from the pattern.
    QVERIFY(bank.store(11, state));
    QCOMPARE(bank.slot(11).name, QString("mem 12"));
    QCOMPARE(bank.slot(11).rxFreq, 14200000);
    // Indexes below 0 and from 12 up are refused, and nothing is written for them: slot 0 keeps
    // its default.
    for (int n : { -1, 12, 25 })
        QVERIFY(!bank.store(n, state));
    QCOMPARE(bank.slot(0).rxFreq, 7000000);
}

void TestMemoryBank::writeThenReadRoundTrip()
{
    MemoryBank written("mem %1");
    written.setMemoryDefaults();
    for (int n = 0; n < MemoryBank::SlotCount; ++n) {
        MemorySlot s;
        // Every field differs from slot to slot, so a slot read back into the wrong place would
        // fail the comparison.
        s.mode = n % 6;
        s.rxFreq = 1000000 * (n + 1) + 1;
        s.txFreq = 1000000 * (n + 1) + 2;
        s.filterLo = 50 + n;
        s.filterHi = 3000 + n;
        s.preamp = -30 + n;
        s.ant = n % 2;
        written.store(n, s);
    }
    {
        // The inner scope ends this QSettings object before the file is opened again, so its
        // writes are synced to the file first.
        QSettings settings(fileName, QSettings::IniFormat);
        settings.beginGroup("display_touch");
        written.write(&settings, "Mem");
        settings.endGroup();
    }
    QSettings settings(fileName, QSettings::IniFormat);
    // The slots are written as an array numbered from 1. Worked case: key 12 is slot 11, whose
    // filterLo is 50 + 11 = 61; key 1 is slot 0, whose rxFreq is 1000000 * 1 + 1.
    QCOMPARE(settings.value("display_touch/Mem/size").toInt(), 12);
    QCOMPARE(settings.value("display_touch/Mem/12/filterLo").toInt(), 61);
    QCOMPARE(settings.value("display_touch/Mem/1/rxFreq").toInt(), 1000001);

    MemoryBank read("mem %1");
    read.setMemoryDefaults();
    settings.beginGroup("display_touch");
    read.read(&settings, "Mem");
    settings.endGroup();
    for (int n = 0; n < MemoryBank::SlotCount; ++n) {
        const MemorySlot& a = written.slot(n);
        const MemorySlot& b = read.slot(n);
        QCOMPARE(b.mode, a.mode);
        QCOMPARE(b.rxFreq, a.rxFreq);
        QCOMPARE(b.txFreq, a.txFreq);
        QCOMPARE(b.filterLo, a.filterLo);
        QCOMPARE(b.filterHi, a.filterHi);
        QCOMPARE(b.preamp, a.preamp);
        QCOMPARE(b.ant, a.ant);
    }
}

void TestMemoryBank::readLeavesMissingKeysAndWritesNothing()
{
    {
        QSettings settings(fileName, QSettings::IniFormat);
        // Only one key exists; its array number 3 is slot index 2.
        settings.setValue("MemBand/3/rxFreq", 3600000);
    }
    QSettings settings(fileName, QSettings::IniFormat);
    MemoryBank bank("memBand %1");
    bank.setBandDefaults();
    bank.read(&settings, "MemBand");
    QCOMPARE(bank.slot(2).rxFreq, 3600000);
    // Keys missing from the file keep the band defaults, so txFreq stays at bandMin[2].
    QCOMPARE(bank.slot(2).txFreq, bandMin[2]);
    QCOMPARE(bank.slot(5).rxFreq, bandMin[5]);
    // After sync, the file still holds only the key written above, so read() added nothing to it,
    // not even a size key.
    settings.sync();
    QCOMPARE(settings.allKeys(), QStringList { "MemBand/3/rxFreq" });
}

QTEST_GUILESS_MAIN(TestMemoryBank)
#include "tst_memorybank.moc"
