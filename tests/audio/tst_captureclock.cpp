// The capture clock measure: a sound card off by up to 1 % delivering in
// jittery periods is resampled so that a three-minute transmission leaves
// at the nominal rate within a few milliseconds of real time.

#include "audio/captureclock.h"

#include <QtTest>
#include <random>

class TestCaptureClock : public QObject {
    Q_OBJECT

private slots:
    void followsTheCard_data();
    void followsTheCard();
    void staysAtOneUntilMeasured();
};

void TestCaptureClock::followsTheCard_data()
{
    QTest::addColumn<double>("ppm");
    QTest::addColumn<double>("jitterMs");
    QTest::newRow("exact") << 0.0 << 0.0;
    QTest::newRow("100 ppm slow, 15 ms late wake-ups") << -100.0 << 15.0;
    QTest::newRow("1000 ppm fast, 15 ms late wake-ups") << 1000.0 << 15.0;
    QTest::newRow("0.5 % slow, 40 ms late wake-ups") << -5000.0 << 40.0;
}

// The card delivers 20 ms periods at its own rate, each read some random
// time late. After ten seconds open (the device is open before the key),
// a 180 s transmission resampled by the ratio stays within 10 ms of what
// the server consumes at 8000 samples/s.
void TestCaptureClock::followsTheCard()
{
    QFETCH(double, ppm);
    QFETCH(double, jitterMs);
    CaptureClock clock(8000);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> late(0.0, jitterMs / 1000.0);
    const double cardRate = 8000.0 * (1.0 + ppm * 1e-6);
    const qint64 period = 160;
    double produced = 0;
    double keyedAt = -1;
    qint64 captured = 0;
    double worst = 0;
    for (int k = 1; k * period / cardRate < 190.0; ++k) {
        captured += period;
        const double due = captured / cardRate;
        const double t = due + late(random);
        clock.arrived(period, t);
        if (due < 10.0)
            continue;
        if (keyedAt < 0)
            keyedAt = due - period / cardRate;
        produced += period * clock.ratio();
        // What the server has consumed by the time this block arrives.
        const double consumed = (due - keyedAt) * 8000.0;
        worst = std::max(worst, std::abs(produced - consumed) / 8.0);
    }
    QVERIFY2(worst < 10.0, qPrintable(QStringLiteral("%1 ms off").arg(worst)));
    QVERIFY2(std::abs(clock.measuredRate() - cardRate) < 0.5, qPrintable(QString::number(clock.measuredRate())));
}

void TestCaptureClock::staysAtOneUntilMeasured()
{
    CaptureClock clock(8000);
    for (int k = 1; k <= 300; ++k)
        clock.arrived(160, k * 160 / 8080.0); // 1 % fast, but only 6 s of it
    QCOMPARE(clock.ratio(), 1.0);
    for (int k = 301; k <= 600; ++k)
        clock.arrived(160, k * 160 / 8080.0);
    QVERIFY(std::abs(clock.ratio() - 8000.0 / 8080.0) < 1e-5);
    clock.reset();
    QCOMPARE(clock.ratio(), 1.0);
}

QTEST_GUILESS_MAIN(TestCaptureClock)
#include "tst_captureclock.moc"
