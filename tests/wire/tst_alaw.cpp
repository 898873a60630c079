#include "wire/alaw.h"

#include <QSet>
#include <QtTest>

class TestAlaw : public QObject {
    Q_OBJECT

private slots:
    void listedValues_data();
    void listedValues();
    void allInputsDistinctAndSymmetric();
    void blockMatchesPerSample();
};

void TestAlaw::listedValues_data()
{
    QTest::addColumn<int>("input");
    QTest::addColumn<int>("expected");
    QTest::newRow("smallest positive") << 0xD5 << 8;
    QTest::newRow("smallest negative") << 0x55 << -8;
    QTest::newRow("largest positive") << 0xAA << 32256;
    QTest::newRow("largest negative") << 0x2A << -32256;
    QTest::newRow("0x80") << 0x80 << 5504;
    QTest::newRow("0x00") << 0x00 << -5504;
    QTest::newRow("0xFF") << 0xFF << 848;
    QTest::newRow("0x7F") << 0x7F << -848;
}

void TestAlaw::listedValues()
{
    QFETCH(int, input);
    QFETCH(int, expected);
    QCOMPARE(int(alawDecode(uint8_t(input))), expected);
}

void TestAlaw::allInputsDistinctAndSymmetric()
{
    QSet<int> seen;
    for (int i = 0; i < 256; ++i) {
        const int v = alawDecode(uint8_t(i));
        QVERIFY(v >= -32256 && v <= 32256);
        seen.insert(v);
        // Bit 7 is the sign: flipping it negates the sample.
        QCOMPARE(int(alawDecode(uint8_t(i ^ 0x80))), -v);
    }
    QCOMPARE(seen.size(), 256);
}

void TestAlaw::blockMatchesPerSample()
{
    QByteArray in(256, Qt::Uninitialized);
    for (int i = 0; i < 256; ++i)
        in[i] = char(i);
    const QByteArray pcm = alawDecodeToPcm(in.constData(), in.size());
    QCOMPARE(pcm.size(), 512);
    for (int i = 0; i < 256; ++i) {
        const int16_t s = int16_t(uint8_t(pcm[2 * i]) | (uint8_t(pcm[2 * i + 1]) << 8));
        QCOMPARE(int(s), int(alawDecode(uint8_t(i))));
    }
    QVERIFY(alawDecodeToPcm(in.constData(), 0).isEmpty());
}

QTEST_GUILESS_MAIN(TestAlaw)
#include "tst_alaw.moc"
