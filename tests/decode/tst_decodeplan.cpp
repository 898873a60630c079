/*
 * Checks DecodePlan::hears, which decides from the dial frequency, the sideband and the passband
 * edges in Hz whether each of FT8, FT4 and WSPR falls inside what is being received. Each row
 * states the expected answer for all three modes at once.
 */
#include <QtTest>

#include "core/passband.h"
#include "decode/decodeplan.h"

class TestDecodePlan : public QObject {
    Q_OBJECT

private slots:
    void hears_data();
    void hears();
};

void TestDecodePlan::hears_data()
{
    QTest::addColumn<qint64>("dial");
    QTest::addColumn<int>("sideband");
    QTest::addColumn<int>("low");
    QTest::addColumn<int>("high");
    QTest::addColumn<bool>("ft8");
    QTest::addColumn<bool>("ft4");
    QTest::addColumn<bool>("wspr");
    // At the 20 m FT8 dial in USB, with a 300..3000 Hz passband, only FT8 is heard.
    QTest::newRow("20 m FT8") << qint64(14074000) << int(Mode::Usb) << 300 << 3000 << true << false << false;
    QTest::newRow("20 m FT4") << qint64(14080000) << int(Mode::Usb) << 300 << 3000 << false << true << false;
    QTest::newRow("20 m WSPR") << qint64(14095600) << int(Mode::Usb) << 300 << 3000 << false << false << true;
    // Tuned 1 kHz above the 40 m FT8 dial, FT8 still counts, so the dial does not have to sit at
    // the usual frequency.
    QTest::newRow("40 m FT8 tuned 1 kHz up")
        << qint64(7075000) << int(Mode::Usb) << 300 << 3000 << true << false << false;
    // In LSB the passband edges are negative offsets, and FT8 is not heard there.
    QTest::newRow("FT8 in LSB") << qint64(14074000) << int(Mode::Lsb) << -3000 << -300 << false << false << false;
    // A 600 Hz filter at the FT8 dial is not enough to hear FT8.
    QTest::newRow("narrow filter beside it")
        << qint64(14074000) << int(Mode::Usb) << 1800 << 2400 << false << false << false;
    QTest::newRow("between bands") << qint64(14200000) << int(Mode::Usb) << 300 << 3000 << false << false << false;
    // 0..12000 Hz above 14.070 MHz covers 14.070..14.082 MHz, which takes in FT8 and FT4 but not
    // WSPR.
    QTest::newRow("wide passband hears both")
        << qint64(14070000) << int(Mode::Usb) << 0 << 12000 << true << true << false;
}

void TestDecodePlan::hears()
{
    QFETCH(qint64, dial);
    QFETCH(int, sideband);
    QFETCH(int, low);
    QFETCH(int, high);
    QTEST(DecodePlan::hears(DecodeMode::Ft8, dial, sideband, low, high), "ft8");
    QTEST(DecodePlan::hears(DecodeMode::Ft4, dial, sideband, low, high), "ft4");
    QTEST(DecodePlan::hears(DecodeMode::Wspr, dial, sideband, low, high), "wspr");
}

QTEST_GUILESS_MAIN(TestDecodePlan)
#include "tst_decodeplan.moc"
