/*
 * Checks the A-law codec and the block cutter built on it, without audio devices. Per-sample
 * decoding is checked against listed levels and for table-wide properties: every code distinct,
 * and the sign bit mirroring the value. Block decoding must match the per-sample decoder. Encoding
 * is checked on listed samples, as the inverse of decoding, and within one segment step for every
 * 16-bit input. pcmOf builds little-endian PCM that is fed to AlawBlocks in varied chunk sizes,
 * and what comes out is compared with alawEncodeFromPcm over the same bytes.
 */
#include "wire/alaw.h"
#include "wire/alawblocks.h"

#include <QSet>
#include <QtTest>

class TestAlaw : public QObject {
    Q_OBJECT

private slots:
    void listedValues_data();
    void listedValues();
    void allInputsDistinctAndSymmetric();
    void blockMatchesPerSample();
    void encodeListed_data();
    void encodeListed();
    void encodeInvertsDecode();
    void encodeStaysWithinOneStep();
    void blocksCutAnyFeed_data();
    void blocksCutAnyFeed();
    void blocksClearForgetsTheRest();
};

namespace {
// Writes each sample low byte first. The uint16_t cast keeps the two's-complement bit pattern, so
// -1 becomes ff ff.
QByteArray pcmOf(const QVector<int16_t>& samples)
{
    QByteArray out;
    for (int16_t s : samples) {
        out.append(char(uint16_t(s) & 0xff));
        out.append(char(uint16_t(s) >> 8));
    }
    return out;
}
} // namespace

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
    // The uint8_t cast keeps the code in 0..255, so every table row reaches the decoder as a
    // single byte.
    QCOMPARE(int(alawDecode(uint8_t(input))), expected);
}

void TestAlaw::allInputsDistinctAndSymmetric()
{
    QSet<int> seen;
    for (int i = 0; i < 256; ++i) {
        const int v = alawDecode(uint8_t(i));
        // Any code decoding outside ±32256 would exceed the largest listed level.
        QVERIFY(v >= -32256 && v <= 32256);
        seen.insert(v);
        // Bit 7 is the sign: flipping it negates the sample.
        QCOMPARE(int(alawDecode(uint8_t(i ^ 0x80))), -v);
    }
    // 256 distinct levels mean no two codes share a value, so no code pair collapses onto zero.
    QCOMPARE(seen.size(), 256);
}

void TestAlaw::blockMatchesPerSample()
{
    QByteArray in(256, Qt::Uninitialized);
    for (int i = 0; i < 256; ++i)
        in[i] = char(i);
    // 256 input codes must give 512 bytes, two per sample.
    const QByteArray pcm = alawDecodeToPcm(in.constData(), in.size());
    QCOMPARE(pcm.size(), 512);
    for (int i = 0; i < 256; ++i) {
        // Reassembles each sample from its low and high byte, the same little-endian order that
        // pcmOf writes.
        const int16_t s = int16_t(uint8_t(pcm[2 * i]) | (uint8_t(pcm[2 * i + 1]) << 8));
        QCOMPARE(int(s), int(alawDecode(uint8_t(i))));
    }
    // A zero count must give an empty array, not a buffer of stale bytes.
    QVERIFY(alawDecodeToPcm(in.constData(), 0).isEmpty());
}

void TestAlaw::encodeListed_data()
{
    QTest::addColumn<int>("sample");
    QTest::addColumn<int>("expected");
    QTest::newRow("zero") << 0 << 0xD5;
    QTest::newRow("minus one") << -1 << 0x55;
    QTest::newRow("full scale") << 32767 << 0xAA;
    QTest::newRow("negative full scale") << -32768 << 0x2A;
    QTest::newRow("5504") << 5504 << 0x80;
    QTest::newRow("-5504") << -5504 << 0x00;
}

void TestAlaw::encodeListed()
{
    QFETCH(int, sample);
    QFETCH(int, expected);
    QCOMPARE(int(alawEncode(int16_t(sample))), expected);
}

void TestAlaw::encodeInvertsDecode()
{
    // Every code survives decode then encode, so the encoder picks the exact code for each level
    // the decoder can produce.
    for (int i = 0; i < 256; ++i)
        QCOMPARE(int(alawEncode(alawDecode(uint8_t(i)))), i);
}

void TestAlaw::encodeStaysWithinOneStep()
{
    // Every 16-bit sample comes back as a level of the same sign no further
    // away than the width of its A-law segment step.
    for (int s = -32768; s <= 32767; ++s) {
        const int back = alawDecode(alawEncode(int16_t(s)));
        const int magnitude = std::abs(s);
        // The step doubles with each power of two above 256. For s = 1000, the top set bit is 9,
        // so the step is 16 << 1 = 32. For s = -32768, the magnitude is 32768, the top bit is 15,
        // and the step is 2048. Below 512 the magnitude can be zero, and __builtin_clz is
        // undefined for zero, so that branch must stay first.
        const int step = magnitude < 512 ? 16 : 16 << (31 - __builtin_clz(unsigned(magnitude)) - 8);
        QVERIFY2(std::abs(back - s) <= step, qPrintable(QStringLiteral("%1 -> %2").arg(s).arg(back)));
    }
}

void TestAlaw::blocksCutAnyFeed_data()
{
    QTest::addColumn<int>("blockSamples");
    QTest::addColumn<int>("feedBytes");
    QTest::newRow("mic blocks from 20 ms feeds") << 58 << 320;
    QTest::newRow("mic blocks from odd feeds") << 58 << 7;
    QTest::newRow("txData blocks from 1 byte feeds") << 160 << 1;
    QTest::newRow("txData blocks from large feeds") << 160 << 4001;
}

void TestAlaw::blocksCutAnyFeed()
{
    QFETCH(int, blockSamples);
    QFETCH(int, feedBytes);
    QVector<int16_t> samples;
    for (int i = 0; i < 1000; ++i)
        samples.append(int16_t((i * 977) % 65536 - 32768));
    const QByteArray pcm = pcmOf(samples);
    AlawBlocks blocks(blockSamples);
    QByteArray sent;
    QByteArray block;
    // mid past the end returns only the bytes left, so the last feed may be short. Odd feed sizes
    // split a sample's two bytes across feeds.
    for (int at = 0; at < pcm.size(); at += feedBytes) {
        blocks.feed(pcm.mid(at, feedBytes));
        while (blocks.next(&block)) {
            QCOMPARE(block.size(), blockSamples);
            sent += block;
        }
    }
    // Every whole block went out in order; the rest waits for more samples.
    QCOMPARE(sent, alawEncodeFromPcm(pcm).left(1000 / blockSamples * blockSamples));
    QCOMPARE(blocks.waitingSamples(), 1000 % blockSamples);
}

void TestAlaw::blocksClearForgetsTheRest()
{
    AlawBlocks blocks(58);
    // 57 samples and then a lone byte leave a partial block and half a sample pending.
    blocks.feed(pcmOf(QVector<int16_t>(57, 1000)));
    blocks.feed(QByteArray(1, 'x'));
    blocks.clear();
    blocks.feed(pcmOf(QVector<int16_t>(58, 0)));
    QByteArray block;
    QVERIFY(blocks.next(&block));
    // 0xD5 is the code for zero. A stray byte kept across clear would shift the sample alignment
    // and change these bytes or the block count.
    QCOMPARE(block, QByteArray(58, char(0xD5)));
    QVERIFY(!blocks.next(&block));
}

QTEST_GUILESS_MAIN(TestAlaw)
#include "tst_alaw.moc"
