// What both back-ends do alike with their connection, each against a real
// TCP peer on loopback: connecting, dropping, failing, timing out, being left
// mid-attempt, and asking for spectra at the interval. The rows differ only in
// the back-end and in what it says on the wire and in the log.

#include "blackholeport.h"
#include "clientmessages.h"
#include "core/debug.h"
#include "loopbackpeer.h"
#include "messagelog.h"
#include "sdr/sdrorvo.h"
#include "sdr/sdrqtradio.h"
#include "sdrrecorder.h"

#include <QElapsedTimer>
#include <QtTest>
#include <functional>
#include <memory>

namespace {

const QString Localhost = QStringLiteral("127.0.0.1");

// One back-end as the tests see it.
struct BackEnd {
    std::function<std::unique_ptr<Sdr>(const QString& address, quint16 port)> create;
    // The client's messages on the peer's current connection, one line each.
    std::function<QStringList(const QByteArray& bytes)> decode;
    // Sends a setting that shows up as the line marker, so that everything
    // sent before it can be checked without waiting for silence.
    std::function<void(Sdr& sdr)> sendMarker;
    QString marker;
    // What a connection that starts the stream sends first, with the default
    // settings and with a spectrum of 2048 bins.
    QStringList streamStart;
    QStringList streamStart2048;
    // What a connection sends after a drop (with the AGC set to 1 while
    // down), through the marker.
    QStringList afterDrop;
    // The start of the line every connection attempt logs.
    QString openLine;
    // One spectrum request of 2048 bins.
    QString spectrumRequest;
    // The lines a disconnect by request logs, in order.
    QStringList disconnectLines;
};

const QString NativeStart = QStringLiteral("command: STARTAUDIO rxFreq: 7100000 txFreq: 7100000 fftRate: 0 "
                                           "fftSize: 1024 mode: LSB antenna: 0 agc: fixed filterLo: -3000 "
                                           "filterHi: -300 notch: 0");
const QStringList QtRadioStart { "SetIQEnable false", "setMode 0", "SetIQEnable true", "setClient QtRadio",
    "setpwsmode 0", "setEncoding 0", "startAudioStream 800 8000 1 0" };
// Asked at every connection, before anything else.
const QStringList QtRadioQuestions { "q-server", "q-master" };
// Every connection sets frequency, mode, filter and AGC again; each change of
// frequency or mode asks whether this user may transmit there.
QStringList qtRadioRestore(int agc)
{
    return { "setFrequency 7100000", "q-cantx#", "setMode 0", "q-cantx#", "setFilter -3000 -300",
        QStringLiteral("*SetAGC %1").arg(agc), QStringLiteral("setagc %1").arg(agc) };
}

BackEnd native()
{
    BackEnd b;
    b.create = [](const QString& address, quint16 port) { return std::make_unique<SdrORVO>(address, port); };
    b.decode = ClientMessages::nativeRequests;
    b.sendMarker = [](Sdr& sdr) { sdr.setFFTSampleRate(12345); };
    b.marker = QStringLiteral("fftRate: 12345");
    b.streamStart = QStringList { NativeStart };
    b.streamStart2048 = QStringList { QString(NativeStart).replace("fftSize: 1024", "fftSize: 2048") };
    // The native back-end collects what was set while it was down and
    // sends it with the next request.
    b.afterDrop = QStringList { "fftRate: 12345 agc: slow" };
    b.openLine = QStringLiteral("connect to");
    b.spectrumRequest = QStringLiteral("command: REQFFT");
    b.disconnectLines = QStringList { "diconnect req", "disconnected" };
    return b;
}

BackEnd qtRadio()
{
    BackEnd b;
    b.create = [](const QString& address, quint16 port) { return std::make_unique<SdrQtRadio>(address, port); };
    b.decode = ClientMessages::qtRadioCommands;
    // A command the back-end does not remember for the next connection.
    b.sendMarker = [](Sdr& sdr) { sdr.setAntenna(77); };
    b.marker = QStringLiteral("*selectantenna 77");
    b.streamStart = QtRadioQuestions + QtRadioStart + qtRadioRestore(2);
    b.streamStart2048 = b.streamStart;
    // Remembered for the next connection's restore, not queued.
    b.afterDrop = QtRadioQuestions + qtRadioRestore(1) + QStringList { "*selectantenna 77" };
    b.openLine = QStringLiteral("connect");
    b.spectrumRequest = QStringLiteral("getSpectrum 2048");
    b.disconnectLines = QStringList { "disconnected" };
    return b;
}

} // namespace

Q_DECLARE_METATYPE(BackEnd)

class TestSdrBackEnds : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void connectionLifecycle_data() { backEndRows(); }
    void connectionLifecycle();
    void settingWhileDropped_data() { backEndRows(); }
    void settingWhileDropped();
    void failedConnect_data();
    void failedConnect();
    void connectTimeout_data() { backEndRows(); }
    void connectTimeout();
    void leftAttemptReportsNothing_data() { backEndRows(); }
    void leftAttemptReportsNothing();
    void spectrumRequestsAtInterval_data() { backEndRows(); }
    void spectrumRequestsAtInterval();

private:
    static void backEndRows();
    static void connectTo(Sdr& sdr, LoopbackPeer& peer, SdrRecorder& recorder);
    static QStringList sentBeforeMarker(const BackEnd& backEnd, Sdr& sdr, LoopbackPeer& peer);
    static QStringList sentThroughMarker(const BackEnd& backEnd, Sdr& sdr, LoopbackPeer& peer);
};

void TestSdrBackEnds::initTestCase()
{
    MessageLog::install();
}

void TestSdrBackEnds::init()
{
    MessageLog::clear();
    debugLevel = 0;
}

void TestSdrBackEnds::backEndRows()
{
    QTest::addColumn<BackEnd>("backEnd");
    QTest::newRow("native") << native();
    QTest::newRow("QtRadio") << qtRadio();
}

void TestSdrBackEnds::connectTo(Sdr& sdr, LoopbackPeer& peer, SdrRecorder& recorder)
{
    sdr.setServer(Localhost, peer.port());
    sdr.connectServer(true);
    QTRY_COMPARE(recorder.lastConnect(), 1);
    QTRY_VERIFY(peer.hasClient());
}

// Everything sent up to the first message that begins with the marker, that
// message included.
QStringList TestSdrBackEnds::sentThroughMarker(const BackEnd& backEnd, Sdr& sdr, LoopbackPeer& peer)
{
    const auto markerAt = [&backEnd](const QStringList& lines) {
        for (int i = 0; i < lines.size(); ++i) {
            if (lines.at(i).startsWith(backEnd.marker))
                return i;
        }
        return -1;
    };
    backEnd.sendMarker(sdr);
    QStringList seen;
    QElapsedTimer clock;
    clock.start();
    while (markerAt(seen = backEnd.decode(peer.received())) < 0 && clock.elapsed() < 5000)
        QTest::qWait(5);
    const int at = markerAt(seen);
    if (at < 0)
        return seen << QStringLiteral("marker missing");
    return seen.mid(0, at + 1);
}

QStringList TestSdrBackEnds::sentBeforeMarker(const BackEnd& backEnd, Sdr& sdr, LoopbackPeer& peer)
{
    QStringList seen = sentThroughMarker(backEnd, sdr, peer);
    if (!seen.isEmpty())
        seen.removeLast();
    return seen;
}

void TestSdrBackEnds::connectionLifecycle()
{
    QFETCH(BackEnd, backEnd);
    LoopbackPeer peer;
    const std::unique_ptr<Sdr> sdr = backEnd.create(Localhost, peer.port());
    SdrRecorder recorder(*sdr);
    connectTo(*sdr, peer, recorder);

    peer.dropClient();
    QTRY_COMPARE(recorder.lastConnect(), 0);
    QVERIFY(MessageLog::lines().contains("disconnected"));

    connectTo(*sdr, peer, recorder);
    recorder.clear();
    MessageLog::clear();
    sdr->connectServer(false);
    QTRY_COMPARE(recorder.lastConnect(), 0);
    QCOMPARE(MessageLog::only(backEnd.disconnectLines), backEnd.disconnectLines);

    // The disconnect asked for a start on the next connection.
    connectTo(*sdr, peer, recorder);
    QTRY_COMPARE(backEnd.decode(peer.received()), backEnd.streamStart);

    // Reconnecting while connected closes the old connection first.
    recorder.clear();
    sdr->connectServer(true);
    QTRY_COMPARE(recorder.connects, QList<int>({ 0, 1 }));
    QTRY_COMPARE(peer.connectionCount(), 4);
    QTRY_COMPARE(backEnd.decode(peer.received()), backEnd.streamStart);
    const QStringList attempts = MessageLog::lines().filter(QRegularExpression("^" + backEnd.openLine + " "));
    QVERIFY(!attempts.isEmpty());
    QCOMPARE(attempts.last(), QStringLiteral("%1 127.0.0.1 %2").arg(backEnd.openLine).arg(peer.port()));
}

// A setting made while a dropped connection is down: QtRadio keeps it for the
// next connection's restore, the native back-end sends it with its next request.
void TestSdrBackEnds::settingWhileDropped()
{
    QFETCH(BackEnd, backEnd);
    LoopbackPeer peer;
    const std::unique_ptr<Sdr> sdr = backEnd.create(Localhost, peer.port());
    SdrRecorder recorder(*sdr);
    connectTo(*sdr, peer, recorder);
    peer.dropClient();
    QTRY_COMPARE(recorder.lastConnect(), 0);
    sdr->setAGC(1);
    connectTo(*sdr, peer, recorder);
    QCOMPARE(sentThroughMarker(backEnd, *sdr, peer), backEnd.afterDrop);
}

void TestSdrBackEnds::failedConnect_data()
{
    QTest::addColumn<BackEnd>("backEnd");
    QTest::addColumn<QString>("address");
    QTest::newRow("native, refused") << native() << Localhost;
    QTest::newRow("native, host name, not looked up") << native() << QStringLiteral("radio.invalid");
    QTest::newRow("QtRadio, refused") << qtRadio() << Localhost;
    QTest::newRow("QtRadio, host name, not looked up") << qtRadio() << QStringLiteral("radio.invalid");
}

void TestSdrBackEnds::failedConnect()
{
    QFETCH(BackEnd, backEnd);
    QFETCH(QString, address);
    quint16 closedPort = 0;
    {
        LoopbackPeer gone;
        closedPort = gone.port();
    }
    const std::unique_ptr<Sdr> sdr = backEnd.create(address, closedPort);
    SdrRecorder recorder(*sdr);
    sdr->connectServer(true);
    QTRY_COMPARE_WITH_TIMEOUT(recorder.connects, QList<int> { 0 }, 900);
    QVERIFY(!MessageLog::lines().contains("connect timeout"));
    QVERIFY(MessageLog::lines().contains("disconnected"));
    // Settings go nowhere while the connection is down.
    sdr->setRXFreq(14000000);
    sdr->stopRX();
    QCOMPARE(recorder.connects, QList<int> { 0 });
}

void TestSdrBackEnds::connectTimeout()
{
    QFETCH(BackEnd, backEnd);
    BlackholePort blackhole;
    if (!blackhole.isValid())
        QSKIP("the kernel accepted a connection beyond a full backlog");
    const std::unique_ptr<Sdr> sdr = backEnd.create(Localhost, blackhole.port());
    SdrRecorder recorder(*sdr);
    QElapsedTimer clock;
    clock.start();
    sdr->connectServer(true);
    QTRY_COMPARE_WITH_TIMEOUT(recorder.connects, QList<int> { 0 }, 3000);
    QVERIFY2(clock.elapsed() >= 950, qPrintable(QString::number(clock.elapsed())));
    const QStringList lines = QStringList { "connect timeout" } + backEnd.disconnectLines;
    QCOMPARE(MessageLog::only(lines), lines);

    // The time-out asked for a start on the next connection.
    LoopbackPeer peer;
    connectTo(*sdr, peer, recorder);
    QCOMPARE(sentBeforeMarker(backEnd, *sdr, peer), backEnd.streamStart);
    QCOMPARE(recorder.connects, QList<int>({ 0, 1 }));
}

void TestSdrBackEnds::leftAttemptReportsNothing()
{
    // A back-end switch leaves this back-end while its attempt still hangs;
    // nothing may come of it once another back-end has taken over.
    QFETCH(BackEnd, backEnd);
    BlackholePort blackhole;
    if (!blackhole.isValid())
        QSKIP("the kernel accepted a connection beyond a full backlog");
    const std::unique_ptr<Sdr> sdr = backEnd.create(Localhost, blackhole.port());
    SdrRecorder recorder(*sdr);
    sdr->connectServer(true);
    QTest::qWait(100);
    sdr->connectServer(false);
    QTest::qWait(1500);
    QCOMPARE(recorder.connects, QList<int> {});
    QVERIFY(!MessageLog::lines().contains("connect timeout"));
}

void TestSdrBackEnds::spectrumRequestsAtInterval()
{
    QFETCH(BackEnd, backEnd);
    LoopbackPeer peer;
    const std::unique_ptr<Sdr> sdr = backEnd.create(Localhost, peer.port());
    SdrRecorder recorder(*sdr);
    sdr->setFFT(50, 2048);
    sdr->startRX();
    connectTo(*sdr, peer, recorder);
    QElapsedTimer clock;
    clock.start();

    const int startSize = backEnd.streamStart2048.size();
    QTRY_VERIFY(backEnd.decode(peer.received()).size() >= startSize + 5);
    const QStringList seen = backEnd.decode(peer.received());
    const qint64 elapsed = clock.elapsed();
    QCOMPARE(seen.mid(0, startSize), backEnd.streamStart2048);
    for (const QString& request : seen.mid(startSize))
        QCOMPARE(request, backEnd.spectrumRequest);
    // 50 ms apart: not a busy loop of requests.
    QVERIFY2(seen.size() - startSize <= elapsed / 50 + 2, qPrintable(QString::number(elapsed)));

    // Disconnected, the timer's requests are dropped rather than collected,
    // and no setting is queued: the next connection starts afresh.
    sdr->connectServer(false);
    QTRY_COMPARE(recorder.lastConnect(), 0);
    QTest::qWait(120);
    connectTo(*sdr, peer, recorder);
    const QStringList again = sentBeforeMarker(backEnd, *sdr, peer);
    QCOMPARE(again.mid(0, startSize), backEnd.streamStart2048);
    for (const QString& request : again.mid(startSize))
        QCOMPARE(request, backEnd.spectrumRequest);
}

QTEST_GUILESS_MAIN(TestSdrBackEnds)
#include "tst_sdrbackends.moc"
