#include "audio/playqueue.h"

#include <QtEndian>
#include <QtTest>

namespace {

constexpr int BytesPerSecond = 16000; // 8000 samples/s, 16-bit mono
constexpr int Period = 320; // 20 ms

QByteArray filled(int bytes, qint16 value = 1000)
{
    QByteArray block(bytes, '\0');
    for (int i = 0; i + 1 < bytes; i += 2)
        qToLittleEndian(value, block.data() + i);
    return block;
}

qint16 sampleAt(const QByteArray& bytes, int index)
{
    return qFromLittleEndian<qint16>(bytes.constData() + 2 * index);
}

// Pulls up to maxBytes and returns what was handed out.
QByteArray pulled(PlayQueue& queue, int maxBytes, int fillBytes, double now)
{
    QByteArray out(maxBytes, '\x55');
    out.resize(queue.pull(out.data(), maxBytes, fillBytes, now));
    return out;
}

} // namespace

class TestPlayQueue : public QObject {
    Q_OBJECT

private slots:
    void thresholds_data();
    void thresholds();
    void startsAtStartLevelKeepingTheNewest();
    void concealsOnceThenSilenceThenStops();
    void waitsWhileTheOutputStillHolds();
    void audioBackAfterConcealmentRestoresStartLevel();
    void burstCutOnceAcrossPauses();
    void pullHandsOutEvenBytes();
};

void TestPlayQueue::thresholds_data()
{
    QTest::addColumn<QVector<int>>("before"); // blocks queued first
    QTest::addColumn<int>("block");
    QTest::addColumn<int>("expectedQueued");
    QTest::addColumn<int>("expected");

    const int queued = int(PlayQueue::Threshold::Queued);
    const int skipped = int(PlayQueue::Threshold::Skipped);
    const int inserted = int(PlayQueue::Threshold::Inserted);
    QTest::newRow("empty queue doubles a block") << QVector<int> {} << 320 << 640 << inserted;
    QTest::newRow("4095 after append doubles") << QVector<int> { 2000 } << 95 << 4190 << inserted;
    QTest::newRow("4096 after append queues once") << QVector<int> { 2000 } << 96 << 4096 << queued;
    QTest::newRow("8192 queued still accepts") << QVector<int> { 4096, 4096 } << 100 << 8292 << queued;
    QTest::newRow("8193 queued drops") << QVector<int> { 4096, 4097 } << 100 << 8193 << skipped;
}

void TestPlayQueue::thresholds()
{
    QFETCH(QVector<int>, before);
    QFETCH(int, block);
    QFETCH(int, expectedQueued);
    QFETCH(int, expected);
    PlayQueue queue(BytesPerSecond, Period);
    for (int size : before)
        queue.pushAsReceived(filled(size));
    QCOMPARE(int(queue.pushAsReceived(filled(block))), expected);
    QCOMPARE(queue.size(), expectedQueued);
}

void TestPlayQueue::startsAtStartLevelKeepingTheNewest()
{
    PlayQueue queue(BytesPerSecond, Period);
    const double start = 0.1; // 1600 bytes
    for (int i = 0; i < 4; ++i)
        QVERIFY(!queue.push(filled(320, qint16(i)), i * 0.02, start, start + 0.3, 0));
    QVERIFY(!queue.isPlaying());
    QCOMPARE(pulled(queue, 640, 0, 0.1).size(), 0); // nothing before the start
    // A larger block takes the queue past the start level: what came
    // first is dropped, the newest is kept.
    queue.push(filled(640, 4), 0.08, start, start + 0.3, 0);
    QVERIFY(queue.isPlaying());
    QCOMPARE(queue.size(), 1600);
    const QByteArray out = pulled(queue, 4000, 0, 0.1);
    QCOMPARE(out.size(), 1600);
    QCOMPARE(sampleAt(out, 0), qint16(1));
    QCOMPARE(sampleAt(out, 799), qint16(4));
    // With the output's content counted, less is kept in the queue.
    PlayQueue withFill(BytesPerSecond, Period);
    withFill.push(filled(2000), 0, start, start + 0.3, 600);
    QCOMPARE(withFill.size(), 1000);
}

void TestPlayQueue::concealsOnceThenSilenceThenStops()
{
    PlayQueue queue(BytesPerSecond, Period);
    queue.push(filled(1600, 8000), 0, 0.1, 0.4, 0);
    QVERIFY(queue.isPlaying());
    QCOMPARE(pulled(queue, 1600, 0, 0.0).size(), 1600);
    // Dry: the last period again, fading out, once.
    const QByteArray fade = pulled(queue, 1600, 0, 0.1);
    QCOMPARE(fade.size(), Period);
    QCOMPARE(sampleAt(fade, 0), qint16(8000));
    QVERIFY(sampleAt(fade, Period / 2 - 1) < 100);
    QVERIFY(sampleAt(fade, 40) > sampleAt(fade, 80));
    QCOMPARE(queue.concealments(), 1);
    // Then silence, a period at a time, for the keep-alive time.
    const QByteArray silence = pulled(queue, 1600, 0, 0.2);
    QCOMPARE(silence, QByteArray(Period, '\0'));
    QCOMPARE(pulled(queue, 1600, 0, 0.1 + PlayQueue::KeepAliveSeconds - 0.01).size(), Period);
    QCOMPARE(queue.concealments(), 1);
    QVERIFY(queue.isPlaying());
    // After it, playback waits for the start level again.
    QCOMPARE(pulled(queue, 1600, 0, 0.1 + PlayQueue::KeepAliveSeconds + 0.01).size(), 0);
    QVERIFY(!queue.isPlaying());
    QCOMPARE(pulled(queue, 1600, 0, 10).size(), 0);

    // The same end when the output asks for nothing meanwhile.
    PlayQueue unasked(BytesPerSecond, Period);
    unasked.push(filled(1600), 0, 0.1, 0.4, 0);
    pulled(unasked, 1600, 0, 0);
    pulled(unasked, 1600, 0, 0.1);
    unasked.expire(0.1 + PlayQueue::KeepAliveSeconds - 0.01);
    QVERIFY(unasked.isPlaying());
    unasked.expire(0.1 + PlayQueue::KeepAliveSeconds + 0.01);
    QVERIFY(!unasked.isPlaying());
}

void TestPlayQueue::waitsWhileTheOutputStillHolds()
{
    PlayQueue queue(BytesPerSecond, Period);
    queue.push(filled(1600), 0, 0.1, 0.4, 0);
    pulled(queue, 1600, 0, 0);
    // More than a period still to play: nothing yet, no concealment.
    QCOMPARE(pulled(queue, 1600, Period + 2, 0.05).size(), 0);
    QCOMPARE(queue.concealments(), 0);
    QCOMPARE(pulled(queue, 1600, Period, 0.06).size(), Period);
    QCOMPARE(queue.concealments(), 1);
}

void TestPlayQueue::audioBackAfterConcealmentRestoresStartLevel()
{
    PlayQueue queue(BytesPerSecond, Period);
    queue.push(filled(1600), 0, 0.1, 0.4, 0);
    pulled(queue, 1600, 0, 0);
    pulled(queue, 1600, 0, 0.1); // concealed
    QVERIFY(queue.isConcealing());
    // A block comes back while the output holds 160 bytes: silence ahead
    // of it makes up the start level (1600 bytes in all).
    queue.push(filled(320, 7), 0.5, 0.1, 0.4, 160);
    QCOMPARE(queue.size(), 1600 - 160);
    QVERIFY(!queue.isConcealing());
    const QByteArray out = pulled(queue, 4000, 160, 0.5);
    QCOMPARE(sampleAt(out, 0), qint16(0));
    QCOMPARE(sampleAt(out, out.size() / 2 - 1), qint16(7));
}

void TestPlayQueue::burstCutOnceAcrossPauses()
{
    PlayQueue queue(BytesPerSecond, Period);
    const double start = 0.1;
    const double trim = start + 0.3;
    queue.push(filled(1600), 0, start, trim, 0);
    QVERIFY(queue.isPlaying());
    // Two seconds released at once in 100 ms blocks, with a pause inside:
    // one cut that lasts the whole burst.
    int cuts = 0;
    for (int i = 0; i < 20; ++i)
        cuts += queue.push(filled(1600, qint16(i)), 1.0 + i * 0.001 + (i >= 10 ? 0.05 : 0), start, trim, 0) ? 1 : 0;
    QCOMPARE(cuts, 1);
    QVERIFY2(queue.size() <= 1600 + 1600 / 2, qPrintable(QString::number(queue.size())));
    const QByteArray out = pulled(queue, 8000, 0, 1.1);
    QCOMPARE(sampleAt(out, out.size() / 2 - 1), qint16(19));
    // A later burst is a new one.
    for (int i = 0; i < 5; ++i)
        cuts += queue.push(filled(1600), 5.0 + i * 0.001, start, trim, 0) ? 1 : 0;
    QCOMPARE(cuts, 2);
}

void TestPlayQueue::pullHandsOutEvenBytes()
{
    PlayQueue queue(BytesPerSecond, Period);
    queue.push(filled(1600), 0, 0.1, 0.4, 0);
    QCOMPARE(pulled(queue, 333, 0, 0).size(), 332);
    QCOMPARE(pulled(queue, 1, 0, 0).size(), 0);
    QCOMPARE(queue.size(), 1600 - 332);
}

QTEST_GUILESS_MAIN(TestPlayQueue)
#include "tst_playqueue.moc"
