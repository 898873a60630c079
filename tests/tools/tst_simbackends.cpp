// The client's two back-ends against the simulator process: connected, they
// stream spectrum frames, audio and signal strength, and a carrier shows in
// the bin its frequency implies (the QtRadio receivers run with the usual LO
// offset of 9000 Hz).

#include "core/commands.h"
#include "sdr/sdrorvo.h"
#include "sdr/sdrqtradio.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>
#include <cstdlib>
#include <memory>

class TestSimBackends : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void backendStreams_data();
    void backendStreams();

private:
    QProcess sim;
    quint16 nativePort = 0;
    quint16 qtRadioPort = 0;
};

void TestSimBackends::initTestCase()
{
    const QString program = qEnvironmentVariable("ORVO_BINARY_DIR") + "/tools/orvo-simserver";
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim.start(program, { "--native-port", "0", "--qtradio-port", "0", "--http-port", "0" });
    QVERIFY(sim.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(sim.canReadLine(), 10000);
    const QString line = QString::fromUtf8(sim.readLine());
    const auto m = QRegularExpression("native=(\\d+) qtradio=(\\d+),").match(line);
    QVERIFY2(m.hasMatch(), qPrintable(line));
    nativePort = quint16(m.captured(1).toUInt());
    qtRadioPort = quint16(m.captured(2).toUInt());
}

void TestSimBackends::cleanupTestCase()
{
    QCOMPARE(sim.state(), QProcess::Running);
    sim.terminate();
    QVERIFY(sim.waitForFinished(5000));
}

void TestSimBackends::backendStreams_data()
{
    QTest::addColumn<bool>("qtRadio");
    QTest::newRow("native") << false;
    QTest::newRow("QtRadio") << true;
}

void TestSimBackends::backendStreams()
{
    QFETCH(bool, qtRadio);
    std::unique_ptr<Sdr> sdr;
    if (qtRadio)
        sdr = std::make_unique<SdrQtRadio>("127.0.0.1", qtRadioPort);
    else
        sdr = std::make_unique<SdrORVO>("127.0.0.1", nativePort);
    QSignalSpy spectra(sdr.get(), &Sdr::fftData);
    QSignalSpy audio(sdr.get(), &Sdr::audioRX);
    QSignalSpy commands(sdr.get(), &Sdr::controlCommand);
    // as the controller sets a back-end up: settings first, then start and connect
    sdr->setFFT(100, 1024);
    sdr->setFFTSampleRate(192000);
    sdr->setRXFreq(7049000); // 1 kHz below the 40 m carrier
    sdr->setMode(1);
    sdr->setFilter(300, 3000);
    sdr->startRX();
    sdr->connectServer(true);
    QTRY_VERIFY_WITH_TIMEOUT(spectra.count() >= 3 && audio.count() >= 3, 10000);
    const QByteArray frame = spectra.last().at(0).toByteArray();
    QCOMPARE(frame.size(), 1024);
    // 1000 Hz above the tuned frequency at 187.5 Hz a bin; a spectrum left
    // centred 9000 Hz low would show the carrier 48 bins higher
    const int expected = 512 + 5;
    int best = expected - 60;
    for (int i = expected - 60; i <= expected + 60; ++i)
        if (uint8_t(frame[i]) < uint8_t(frame[best]))
            best = i;
    QVERIFY2(std::abs(best - expected) <= 1, qPrintable(QString("carrier in bin %1").arg(best)));
    QVERIFY(audio.last().at(0).toByteArray().size() >= 800);
    bool connected = false;
    int rssi = 0;
    for (const auto& c : commands) {
        if (c.at(1).toInt() == CONNECT)
            connected = c.at(2).toInt() == 1;
        if (c.at(1).toInt() == RSSI)
            rssi = c.at(2).toInt();
    }
    QVERIFY(connected);
    // the latest strength is the carrier's, not band noise (about -104 dBm)
    QVERIFY2(rssi > -90 && rssi < -70, qPrintable(QString::number(rssi)));
    sdr->connectServer(false);
}

QTEST_GUILESS_MAIN(TestSimBackends)
#include "tst_simbackends.moc"
