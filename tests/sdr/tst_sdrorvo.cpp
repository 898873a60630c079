// The native back-end against a real TCP peer on loopback: what it sends,
// what it makes of the answers, and how it handles its connection.

#include "clientmessages.h"
#include "core/debug.h"
#include "loopbackpeer.h"
#include "messagelog.h"
#include "sdr/sdrorvo.h"
#include "sdrrecorder.h"
#include "wire/orvogui.pb.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryFile>
#include <QtTest>
#include <functional>
#include <unistd.h>

using Answer = ORVOGuiProto::ORVOGuiMessageAnswer;
using Request = ORVOGuiProto::ORVOGuiMessage;
using Operation = std::function<void(SdrORVO&)>;
// Lets a data row carry a callable that is applied to the back-end before its output is checked;
// startRequest and settingWhileConnected both use it.
Q_DECLARE_METATYPE(Operation)

namespace {

const QString Localhost = QStringLiteral("127.0.0.1");

// The start request as ClientMessages prints it when nothing has been set. It is also what startRX
// sends while connected.
const QString DefaultStart = QStringLiteral("command: STARTAUDIO rxFreq: 7100000 txFreq: 7100000 fftRate: 0 "
                                            "fftSize: 1024 mode: LSB antenna: 0 agc: fixed filterLo: -3000 "
                                            "filterHi: -300 notch: 0");

// Frames a payload by hand, independently of the code under test.
QByteArray frame(const QByteArray& payload)
{
    // The frame is "QJ", then the payload size as two bytes, low byte first, then the payload. A
    // 5-byte payload starts with 51 4a 05 00, as the hex in settingsCollectWhileDisconnected
    // expects. Only the low 16 bits of the size are written; every size used here stays below
    // 65536.
    QByteArray out("QJ");
    out += char(payload.size() & 0xff);
    out += char((payload.size() >> 8) & 0xff);
    return out + payload;
}

QByteArray answerFrame(const Answer& answer)
{
    // The answer is serialized with the protocol-buffer runtime, so the frames under test are
    // built without the code under test.
    const std::string bytes = answer.SerializeAsString();
    return frame(QByteArray(bytes.data(), int(bytes.size())));
}

// An answer with only the RSSI set. The expected reports show the value cut toward zero: -1.5 is
// reported as "RSSI -1".
QByteArray rssiFrame(double rssi)
{
    Answer answer;
    answer.set_rssi(rssi);
    return answerFrame(answer);
}

// All frames received on the peer's current connection, one text line per request.
QStringList requests(const QByteArray& bytes)
{
    return ClientMessages::nativeRequests(bytes);
}

// The log lines receiveStream counts. Filtering for just these keeps other log output out of the
// comparison.
const QStringList ProtocolErrors { "sync error: magic", "tcp sync error, resetting", "tcp sync error: magic",
    "invalid packet", "parse error" };

// Sends a marker setting and returns the requests that came before it.
QStringList requestsBeforeMarker(SdrORVO& sdr, LoopbackPeer& peer)
{
    // The marker must arrive as a request of its own: the match is on the whole line, not its
    // start.
    const QString marker = QStringLiteral("fftRate: 12345");
    sdr.setFFTSampleRate(12345);
    QStringList seen;
    QElapsedTimer clock;
    clock.start();
    // Polls every 5 ms for up to five seconds, decoding everything received so far on each pass.
    while (!(seen = requests(peer.received())).contains(marker) && clock.elapsed() < 5000)
        QTest::qWait(5);
    // On a time-out, "marker missing" is appended so that the failing comparison shows both what
    // did arrive and why.
    if (!seen.contains(marker))
        return seen << QStringLiteral("marker missing");
    // The marker itself is cut off, so an empty list means the operation sent nothing.
    return seen.mid(0, seen.indexOf(marker));
}

// Redirects standard output into a file while alive.
class StdoutCapture {
public:
    // Standard output is flushed first, so that text buffered earlier is not written into the
    // file. The original descriptor is duplicated and kept so it can be put back.
    StdoutCapture()
    {
        file.open();
        std::fflush(stdout);
        saved = ::dup(STDOUT_FILENO);
        ::dup2(file.handle(), STDOUT_FILENO);
    }
    // Puts standard output back even when text() was never called, for example when a test fails
    // early.
    ~StdoutCapture() { restore(); }
    // Restores first, which flushes everything written so far into the file; only then is the file
    // read from its start.
    QByteArray text()
    {
        restore();
        file.seek(0);
        return file.readAll();
    }

private:
    // Can be called more than once: after the first call, saved is -1 and later calls return at
    // once.
    void restore()
    {
        if (saved < 0)
            return;
        // The flush must come before the switch back, or buffered output would go to the real
        // standard output instead of the file.
        std::fflush(stdout);
        ::dup2(saved, STDOUT_FILENO);
        ::close(saved);
        saved = -1;
    }
    QTemporaryFile file;
    // -1 means standard output is not being redirected.
    int saved = -1;
};

} // namespace

// Each test makes its own LoopbackPeer and SdrORVO on the peer's port, with an SdrRecorder
// collecting what the back-end reports.
class TestSdrORVO : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    // debugLevel 0 keeps protocol dumps out of the log that the tests compare.
    void init();
    // protocolDumps raises debugLevel to 5. A failing comparison returns before the end of the
    // test, so the level is also reset here.
    void cleanup();

    void startRequest_data();
    void startRequest();
    void settingWhileConnected_data();
    void settingWhileConnected();
    void settingsCollectWhileDisconnected();
    void answerReportsInOrder();
    void receiveStream_data();
    void receiveStream();
    void protocolDumps();
    void threadEndsOnTerminate();
    void independentPeer();
    void transmitAudioOnlyWhileKeyed();
    void serverRefusalUnkeys();

private:
    void connectTo(SdrORVO& sdr, LoopbackPeer& peer, SdrRecorder& recorder);
};

void TestSdrORVO::initTestCase()
{
    MessageLog::install();
}

void TestSdrORVO::init()
{
    MessageLog::clear();
    debugLevel = 0;
}

void TestSdrORVO::cleanup()
{
    debugLevel = 0;
}

// Points the back-end at the peer and returns only once it has reported the connection and the
// peer has accepted it.
void TestSdrORVO::connectTo(SdrORVO& sdr, LoopbackPeer& peer, SdrRecorder& recorder)
{
    sdr.setServer(Localhost, peer.port());
    sdr.connectServer(true);
    QTRY_COMPARE(recorder.lastConnect(), 1);
    QTRY_VERIFY(peer.hasClient());
}

// Settings are applied before startRX and before connecting, so they are stored and later sent
// inside the start request. In the second row, mode 1 appears as USB and AGC 3 as fast, while the
// gain set by setPreamp(20) is absent.
void TestSdrORVO::startRequest_data()
{
    QTest::addColumn<Operation>("settings");
    QTest::addColumn<QString>("expected");
    QTest::newRow("defaults") << Operation([](SdrORVO&) {}) << DefaultStart;
    QTest::newRow("stored settings, without the gain")
        << Operation([](SdrORVO& sdr) {
               sdr.setRXFreq(14074000);
               sdr.setTXFreq(21000000);
               sdr.setMode(1);
               sdr.setFilter(100, 2800);
               sdr.setAntenna(1);
               sdr.setAGC(3);
               sdr.setNotch(1);
               sdr.setFFTSampleRate(192000);
               sdr.setFFT(0, 2048);
               sdr.setPreamp(20);
           })
        << QStringLiteral("command: STARTAUDIO rxFreq: 14074000 txFreq: 21000000 fftRate: 192000 fftSize: 2048 "
                          "mode: USB antenna: 1 agc: fast filterLo: 100 filterHi: 2800 notch: 1");
}

void TestSdrORVO::startRequest()
{
    QFETCH(Operation, settings);
    QFETCH(QString, expected);
    LoopbackPeer peer;
    SdrORVO sdr(Localhost, peer.port());
    SdrRecorder recorder(sdr);
    settings(sdr);
    sdr.startRX();
    // startRX while disconnected sends nothing; it only logs.
    QCOMPARE(MessageLog::lines().last(), QStringLiteral("startRX"));

    connectTo(sdr, peer, recorder);
    // The connection sends exactly one request: the start, carrying the stored values.
    QTRY_COMPARE(requests(peer.received()), QStringList { expected });
    // The connection is logged before the start is sent.
    QCOMPARE(MessageLog::only({ "connected", "send start" }), QStringList({ "connected", "send start" }));
    QCOMPARE(recorder.connects, QList<int> { 1 });
}

// Each row lists the requests its operation sends before the marker. 3000000000 is sent unchanged,
// a TX frequency of -1 is widened to 2^64-1, setFFT sends only the size, an unknown mode sends
// nothing, and none of the ignored operations sends anything.
void TestSdrORVO::settingWhileConnected_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("setRXFreq") << Operation([](SdrORVO& s) { s.setRXFreq(14000000); })
                               << QStringList { "rxFreq: 14000000" };
    QTest::newRow("setRXFreq above 2^31")
        << Operation([](SdrORVO& s) { s.setRXFreq(3000000000u); }) << QStringList { "rxFreq: 3000000000" };
    QTest::newRow("setTXFreq negative is sign-extended")
        << Operation([](SdrORVO& s) { s.setTXFreq(-1); }) << QStringList { "txFreq: 18446744073709551615" };
    QTest::newRow("setFilter in one request")
        << Operation([](SdrORVO& s) { s.setFilter(-2700, -100); }) << QStringList { "filterLo: -2700 filterHi: -100" };
    QTest::newRow("setMode CW") << Operation([](SdrORVO& s) { s.setMode(3); }) << QStringList { "mode: CWL" };
    QTest::newRow("setMode unknown value") << Operation([](SdrORVO& s) { s.setMode(12); }) << QStringList {};
    QTest::newRow("setAGC") << Operation([](SdrORVO& s) { s.setAGC(4); }) << QStringList { "agc: veryfast" };
    QTest::newRow("setAntenna") << Operation([](SdrORVO& s) { s.setAntenna(1); }) << QStringList { "antenna: 1" };
    QTest::newRow("setPreamp") << Operation([](SdrORVO& s) { s.setPreamp(-30); }) << QStringList { "gain: -30" };
    QTest::newRow("setNotch") << Operation([](SdrORVO& s) { s.setNotch(1); }) << QStringList { "notch: 1" };
    QTest::newRow("setFFT") << Operation([](SdrORVO& s) { s.setFFT(1000, 4096); }) << QStringList { "fftSize: 4096" };
    QTest::newRow("stopRX") << Operation([](SdrORVO& s) { s.stopRX(); }) << QStringList { "command: STOPAUDIO" };
    QTest::newRow("startRX while connected")
        << Operation([](SdrORVO& s) { s.startRX(); }) << QStringList { DefaultStart };
    QTest::newRow("ignored operations") << Operation([](SdrORVO& s) {
        s.setGain(5);
        s.setSampleRate(48000);
        s.setTX(true);
        s.setTXPower(50);
        s.setTwoToneTest(true, 700, 0.5, 1900, 0.5);
        s.setTXDelay(10);
        s.setNBLevel(255);
        s.setSquelch(3);
        s.setAudioComp(2);
        s.setPresel(1);
        s.setQtRadioRX(3);
    }) << QStringList {};
}

// Connecting without startRX sends nothing, so anything received before the marker comes from the
// operation alone.
void TestSdrORVO::settingWhileConnected()
{
    QFETCH(Operation, operation);
    QFETCH(QStringList, expected);
    LoopbackPeer peer;
    SdrORVO sdr(Localhost, peer.port());
    SdrRecorder recorder(sdr);
    connectTo(sdr, peer, recorder);
    operation(sdr);
    QCOMPARE(requestsBeforeMarker(sdr, peer), expected);
}

void TestSdrORVO::settingsCollectWhileDisconnected()
{
    LoopbackPeer peer;
    SdrORVO sdr(Localhost, peer.port());
    SdrRecorder recorder(sdr);
    // Made while disconnected, so both values are collected rather than sent.
    sdr.setRXFreq(14000000);
    sdr.setPreamp(10);
    connectTo(sdr, peer, recorder);
    // No start wanted: the connection itself sends nothing; the collected
    // fields ride along with the next request.
    sdr.stopRX();
    // The collected fields are merged into the next request, the stop, as a single message.
    QCOMPARE(requestsBeforeMarker(sdr, peer), QStringList { "command: STOPAUDIO rxFreq: 14000000 gain: 10" });

    // Setting the same frequency again is still sent. The whole write is one frame with a
    // five-byte payload, so the gain collected earlier is not sent again.
    peer.clearReceived();
    sdr.setRXFreq(14000000);
    QTRY_COMPARE(peer.received(),
        QByteArray::fromHex("514a0500"
                            "1880bfd606"));
}

// A single answer that sets many fields. The reports come in a fixed order, fftrate and txdataack
// produce no report, and the version is printed rather than reported.
void TestSdrORVO::answerReportsInOrder()
{
    LoopbackPeer peer;
    SdrORVO sdr(Localhost, peer.port());
    SdrRecorder recorder(sdr);
    connectTo(sdr, peer, recorder);

    Answer answer;
    answer.set_version("2.1");
    answer.set_gain(-20);
    answer.set_rssi(-73.9);
    answer.set_fftdata(std::string(1024, char(0x40)));
    answer.set_rxdata(std::string(400, char(0xd5)));
    answer.set_fftrate(16000);
    answer.set_txdataack(1);

    // The capture must start before the answer is sent, because the version is printed when the
    // answer is read.
    StdoutCapture output;
    peer.send(answerFrame(answer));
    QTRY_COMPARE(recorder.reports.size(), 4);
    QCOMPARE(recorder.reports, QStringList({ "audio 800 8", "fft 1024", "RSSI -73", "PREAMP -20" }));
    QCOMPARE(recorder.lastSpectrum, QByteArray(1024, char(0x40)));
    // The test log shares standard output; the version is a line of its own.
    QVERIFY(output.text().split('\n').contains("connected to client version 2.1"));
}

// Each row lists the peer's separate writes, the protocol errors expected in the log, and the
// reports expected.
void TestSdrORVO::receiveStream_data()
{
    QTest::addColumn<QList<QByteArray>>("writes");
    QTest::addColumn<QStringList>("errors");
    QTest::addColumn<QStringList>("reports");

    const QByteArray one = rssiFrame(-1.5);
    const QByteArray two = rssiFrame(-2);
    QByteArray commandOnly;
    {
        Answer answer;
        answer.set_command(Answer::NONE);
        commandOnly = answerFrame(answer);
    }
    QTest::newRow("two frames in one write")
        << QList<QByteArray> { one + two } << QStringList {} << QStringList { "RSSI -1", "RSSI -2" };
    QTest::newRow("frame split over writes")
        << QList<QByteArray> { one.left(3), one.mid(3, 2), one.mid(5) } << QStringList {} << QStringList { "RSSI -1" };
    // A frame of length 0 and an answer that carries only the NONE command both pass without a
    // report, and the frame after them in the same write is still read.
    QTest::newRow("length 0 and command only emit nothing")
        << QList<QByteArray> { frame(QByteArray()) + commandOnly + two } << QStringList {} << QStringList { "RSSI -2" };
    // A length of 8193 is rejected as an invalid packet; the frame in the next write is read
    // normally.
    QTest::newRow("length 8193") << QList<QByteArray> { frame(QByteArray(8193, '\0')), two }
                                 << QStringList { "invalid packet" } << QStringList { "RSSI -2" };
    QTest::newRow("bad magic") << QList<QByteArray> { "QK" + one.mid(2), two } << QStringList { "sync error: magic" }
                               << QStringList { "RSSI -2" };
    // The frame before the garbage is reported, but the frame right after it is lost with it. Only
    // the frame in the next write gives "RSSI -2".
    QTest::newRow("garbage after a frame")
        << QList<QByteArray> { one + "garbage" + two, two } << QStringList { "tcp sync error: magic" }
        << QStringList { "RSSI -1", "RSSI -2" };
    QTest::newRow("payload does not parse")
        << QList<QByteArray> { frame("\x0f") + two, two } << QStringList { "parse error" } << QStringList { "RSSI -2" };
    // Only 33000 of the announced 40000 bytes ever arrive; the reader gives up with a reset rather
    // than waiting for the rest.
    QTest::newRow("length beyond the sync limit")
        << QList<QByteArray> { frame(QByteArray(40000, 'x')).left(33000), two }
        << QStringList { "tcp sync error, resetting" } << QStringList { "RSSI -2" };
}

void TestSdrORVO::receiveStream()
{
    QFETCH(QList<QByteArray>, writes);
    QFETCH(QStringList, errors);
    QFETCH(QStringList, reports);
    LoopbackPeer peer;
    SdrORVO sdr(Localhost, peer.port());
    SdrRecorder recorder(sdr);
    connectTo(sdr, peer, recorder);

    // Each write is given time to arrive as a read of its own; after a write
    // that breaks the stream, the next waits for the error to be reported.
    for (const QByteArray& write : writes) {
        // While the row still expects more errors than have been logged, the loop waits for a new
        // error or any report before the next write. This keeps the next write out of the same
        // read as the broken data.
        const int errorsBefore = MessageLog::only(ProtocolErrors).size();
        peer.send(write);
        if (MessageLog::only(ProtocolErrors).size() < errors.size())
            QTRY_VERIFY(MessageLog::only(ProtocolErrors).size() > errorsBefore || !recorder.reports.isEmpty());
        QTest::qWait(100);
    }
    QTRY_COMPARE(recorder.reports, reports);
    QCOMPARE(MessageLog::only(ProtocolErrors), errors);
    // No protocol error closes the connection: it was reported as connected once and never as
    // dropped.
    QCOMPARE(recorder.connects, QList<int> { 1 });
}

void TestSdrORVO::protocolDumps()
{
    LoopbackPeer peer;
    SdrORVO sdr(Localhost, peer.port());
    SdrRecorder recorder(sdr);
    connectTo(sdr, peer, recorder);

    // At debugLevel 0, requests are not dumped to the log.
    sdr.setRXFreq(14000000);
    QVERIFY(!MessageLog::lines().join('|').contains("message to client"));

    // At level 5, each request and each answer is logged as a text dump.
    debugLevel = 5;
    sdr.setRXFreq(14000000);
    QCOMPARE(MessageLog::lines().last(), QStringLiteral("message to client\nrxFreq: 14000000\n"));
    Answer answer;
    answer.set_gain(10);
    peer.send(answerFrame(answer));
    QTRY_COMPARE(recorder.reports, QStringList { "PREAMP 10" });
    QVERIFY(MessageLog::lines().contains("message from client\ngain: 10\n"));
}

// No peer is needed. Only the end of the back-end's thread is checked, and wait returns true only
// if the thread ends within a second.
void TestSdrORVO::threadEndsOnTerminate()
{
    SdrORVO sdr(Localhost, 8008);
    sdr.start();
    QTest::qWait(50);
    sdr.terminate();
    QVERIFY(sdr.wait(1000));
}

void TestSdrORVO::independentPeer()
{
    // The peer encodes and decodes with Python's protocol-buffer runtime and
    // classes generated from the same schema: it checks the client's frames
    // byte for byte and answers with frames of its own making.
    const QString python = QStringLiteral(ORVO_SYSTEM_PYTHON);
    // The script and its generated modules are found through environment variables and passed to
    // the script as arguments.
    const QString script = qEnvironmentVariable("ORVO_SOURCE_DIR") + "/tests/sdr/orvo_peer.py";
    const QString modules = qEnvironmentVariable("ORVO_BINARY_DIR") + "/tests/sdr/python";
    QProcess process;
    // The script's error output goes straight to the test's error output, so its standard output
    // carries only the lines read below.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(python, { script, modules });
    QVERIFY2(process.waitForStarted(), qPrintable(process.errorString()));
    // Python and its protocol-buffer runtime take seconds to start on a busy
    // machine: the port line is waited for, not timed.
    QTRY_VERIFY_WITH_TIMEOUT(process.canReadLine(), 60000);
    const QByteArray first = process.readLine().trimmed();
    QVERIFY2(first.startsWith("port "), first.constData());
    // The first line is "port " followed by the number the peer listens on.
    const quint16 port = quint16(first.mid(5).toUInt());

    SdrORVO sdr(Localhost, port);
    SdrRecorder recorder(sdr);
    // Set before connecting, so all of it rides in the start request. The peer prints the enum
    // values as numbers: mode=1, agc=3.
    sdr.setRXFreq(14074000);
    sdr.setTXFreq(14074000);
    sdr.setMode(1);
    sdr.setFilter(-2700, -100);
    sdr.setAGC(3);
    sdr.setNotch(1);
    sdr.setFFTSampleRate(192000);
    sdr.setFFT(0, 2048);
    sdr.startRX();

    StdoutCapture output;
    sdr.connectServer(true);
    QTRY_COMPARE_WITH_TIMEOUT(recorder.lastConnect(), 1, 30000);
    // Two answers in one write, then one split over two writes.
    QTRY_COMPARE_WITH_TIMEOUT(recorder.reports.size(), 7, 30000);
    QCOMPARE(recorder.reports,
        QStringList(
            { "audio 800 8", "fft 1024", "RSSI -73", "PREAMP -10", "RSSI -5", "PREAMP 30", "audio 320 32256" }));
    // The expected spectrum has 1024 bins counting 0 to 255 and wrapping, four times over.
    QByteArray bins;
    for (int i = 0; i < 1024; ++i)
        bins += char(i & 0xff);
    QCOMPARE(recorder.lastSpectrum, bins);

    // Two more requests follow the start. The peer exits after checking them, and its exit code 0
    // shows that every check passed.
    sdr.setFilter(-1500, 1500);
    sdr.stopRX();
    QTRY_COMPARE_WITH_TIMEOUT(process.state(), QProcess::NotRunning, 30000);
    QCOMPARE(process.exitCode(), 0);
    // Each request the peer decodes is followed by its verdict on the client's encoding, and
    // "done" comes last.
    const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines,
        QStringList({ "request command=1 rxFreq=14074000 txFreq=14074000 fftRate=192000 fftSize=2048 mode=1 "
                      "antenna=0 agc=3 filterLo=-2700 filterHi=-100 notch=1",
            "encoding identical", "request filterLo=-1500 filterHi=1500", "encoding identical", "request command=2",
            "encoding identical", "done" }));
    QVERIFY(output.text().split('\n').contains("connected to client version peer 1.0"));
}

// Transmit audio leaves as txData, 160 A-law samples (20 ms) a request, only
// while keyed and connected; nothing collects for a later request.
void TestSdrORVO::transmitAudioOnlyWhileKeyed()
{
    LoopbackPeer peer;
    SdrORVO sdr(Localhost, peer.port());
    SdrRecorder recorder(sdr);
    // Input audio is two bytes a sample, so a 160-sample block takes 320 input bytes.
    const QByteArray tenMs(160, '\0'); // 80 samples of silence
    sdr.setTX(true);
    // Keying while disconnected does not take effect, and, as the log check below shows, logs
    // nothing.
    QVERIFY(!sdr.isKeyed());
    // Audio sent while not keyed is dropped, both before and after connecting.
    sdr.transmitAudio(tenMs);
    connectTo(sdr, peer, recorder);
    sdr.transmitAudio(tenMs);
    QCOMPARE(requestsBeforeMarker(sdr, peer), QStringList());

    peer.clearReceived();
    sdr.setTX(true);
    QVERIFY(sdr.isKeyed());
    // 250 samples: short of a block and of the 40 ms pre-roll; 70 more fill
    // both: one block leaves now, the second one block length later.
    sdr.transmitAudio(QByteArray(500, '\0'));
    sdr.transmitAudio(QByteArray(140, '\0'));
    // The expected request repeats one encoded silence byte 160 times, written as an octal escape
    // in the decoder's text.
    const QString block = QStringLiteral("txData: \"%1\"").arg(QString("\\325").repeated(160));
    QTRY_COMPARE(ClientMessages::nativeRequests(peer.received()), (QStringList { block, block }));
    QCOMPARE(requestsBeforeMarker(sdr, peer), (QStringList { block, block }));

    peer.clearReceived();
    // 300 bytes make 150 samples, short of a block, so nothing leaves before unkeying.
    sdr.transmitAudio(QByteArray(300, '\0'));
    sdr.setTX(false);
    sdr.transmitAudio(QByteArray(400, '\0'));
    // The 150 samples waiting at unkeying are dropped, not sent later.
    sdr.setTX(true);
    // 20 bytes make 10 samples, far short of a block, so nothing is sent.
    sdr.transmitAudio(QByteArray(20, '\0'));
    QCOMPARE(requestsBeforeMarker(sdr, peer), QStringList());
    // The log is not cleared in this test, so the three lines come from the three connected key
    // changes only.
    QCOMPARE(MessageLog::only({ "transmit on", "transmit off" }),
        (QStringList { "transmit on", "transmit off", "transmit on" }));

    // A dropped connection unkeys.
    peer.dropClient();
    QTRY_COMPARE(recorder.lastConnect(), 0);
    QVERIFY(!sdr.isKeyed());
}

// The server's no to transmit audio: the transmission ends at once with its
// reason, the next key press is refused before anything is sent, and a new
// connection starts without it.
void TestSdrORVO::serverRefusalUnkeys()
{
    LoopbackPeer peer;
    SdrORVO sdr(Localhost, peer.port());
    SdrRecorder recorder(sdr);
    // Counts the refusal signal and keeps its argument, the reason shown to the user.
    QSignalSpy refused(&sdr, &Sdr::transmitRefused);
    connectTo(sdr, peer, recorder);
    sdr.setTX(true);
    QVERIFY(sdr.isKeyed());
    // Two blocks of samples, enough for at least one txData to leave.
    sdr.transmitAudio(QByteArray(2 * 320, '\0'));
    QTRY_VERIFY(ClientMessages::nativeRequests(peer.received()).filter("txData").size() >= 1);
    Answer answer;
    answer.set_txrefused("the server allows no transmitting");
    peer.send(answerFrame(answer));
    QTRY_COMPARE(refused.count(), 1);
    const QString reason = QStringLiteral("transmit refused: the server allows no transmitting");
    // The server's text is passed on with "transmit refused: " in front.
    QCOMPARE(refused.at(0).at(0).toString(), reason);
    QVERIFY(!sdr.isKeyed());
    QCOMPARE(sdr.transmitRefusal(), reason);
    peer.clearReceived();
    // Once refused, keying fails at once and any audio given is dropped.
    sdr.setTX(true);
    QVERIFY(!sdr.isKeyed());
    sdr.transmitAudio(QByteArray(2 * 320, '\0'));
    QCOMPARE(requestsBeforeMarker(sdr, peer), QStringList());

    peer.dropClient();
    QTRY_COMPARE(recorder.lastConnect(), 0);
    connectTo(sdr, peer, recorder);
    // A new connection clears the refusal.
    QCOMPARE(sdr.transmitRefusal(), QString());
}

// Runs the tests with a core application, without a GUI.
QTEST_GUILESS_MAIN(TestSdrORVO)
#include "tst_sdrorvo.moc"
