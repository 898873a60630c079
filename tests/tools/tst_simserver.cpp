// The simulator process on free loopback ports, driven by small clients that
// speak the real wire formats.

// The test clients parse with the client's own wire code, so a layout the
// client would misread fails here.

#include "wire/alaw.h"
#include "wire/orvoanswerparser.h"
#include "wire/orvoframereader.h"
#include "wire/orvoframewriter.h"
#include "wire/orvogui.pb.h"
#include "wire/qtradiocommand.h"
#include "wire/qtradiopacketreader.h"
#include "wire/qtradiospectrum.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QtEndian>
#include <QtTest>
#include <cmath>
#include <functional>

using ORVOGuiProto::ORVOGuiMessage;
using ORVOGuiProto::ORVOGuiMessageAnswer;

namespace {
constexpr double twoPi = 6.283185307179586;
constexpr int audioRate = 8000;
// stations of the built-in band the tests tune to
constexpr quint64 carrier40 = 7050000; // unmodulated, -80 dBm
constexpr quint64 am40 = 7160000; // 800 Hz tone
constexpr quint64 fm40 = 7182000; // 600 Hz tone

// Goertzel filter: the recurrence s = x + k·s1 − s2 with k = 2·cos(2π·hz/8000) runs over
// x[from..], and s1² + s2² − k·s1·s2 is the squared magnitude at hz. Dividing by n² gives A²/4 for
// a sine of amplitude A at exactly hz, which is half of its mean power A²/2. The caller must pass
// from below x.size(), or n is zero or wraps.
double tonePower(const std::vector<float>& x, size_t from, double hz)
{
    const double k = 2.0 * std::cos(twoPi * hz / audioRate);
    double s1 = 0, s2 = 0;
    for (size_t i = from; i < x.size(); ++i) {
        const double s = x[i] + k * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const double n = static_cast<double>(x.size() - from);
    return (s1 * s1 + s2 * s2 - k * s1 * s2) / (n * n);
}

// Mean square of x[from..], on the same scale as tonePower. For a pure tone of amplitude A it is
// A²/2, twice what tonePower reports. Needs from below x.size().
double meanPower(const std::vector<float>& x, size_t from)
{
    double sum = 0;
    for (size_t i = from; i < x.size(); ++i)
        sum += double(x[i]) * x[i];
    return sum / double(x.size() - from);
}

// Each A-law byte is decoded to a 16-bit value and divided by 32768, so both clients' audio is on
// one scale of roughly −1..1.
void appendAlaw(const char* alaw, int size, std::vector<float>& audio)
{
    for (int i = 0; i < size; ++i)
        audio.push_back(alawDecode(static_cast<uint8_t>(alaw[i])) / 32768.0f);
}

// Reads little-endian 16-bit samples pair by pair. The i + 1 < size test drops a trailing odd byte
// instead of reading past the end.
void appendPcm(const QByteArray& pcm, std::vector<float>& audio)
{
    for (int i = 0; i + 1 < pcm.size(); i += 2)
        audio.push_back(qFromLittleEndian<qint16>(pcm.constData() + i) / 32768.0f);
}

// On a writer failure this returns an empty array, so the socket write that follows sends nothing
// at all.
QByteArray frameOf(const ORVOGuiMessage& m)
{
    OrvoFrameWriter writer;
    if (writer.build(m) != OrvoFrameWriter::Result::Ok)
        return {};
    return QByteArray(writer.data(), writer.size());
}

// One entry per audio packet: the nanoseconds since connectTo and the total sample count including
// that packet. audioPacedInRealTime fits a line through these pairs.
struct Arrival {
    qint64 ns;
    qint64 totalSamples;
};

// What both test clients collect.
class TestClient : public QObject {
public:
    QTcpSocket socket;
    std::vector<float> audio;
    std::vector<Arrival> arrivals;
    std::vector<QByteArray> spectra;
    QElapsedTimer clock;
    // Last reported signal strength. The native client takes it from Rssi events; the QtRadio
    // client takes it from each spectrum packet's meter.
    double rssi = 0;
    // Incremented on every strength update, so waiters can tell a fresh value from one that was
    // already there.
    int rssiCount = 0;
    // Stays at −999 until a Preamp event arrives, so a comparison with a real gain fails until the
    // server has answered.
    int gain = -999;

    // The clock starts before the connection, so arrival times count from here. Every readyRead
    // hands all pending bytes to parse. Calling this twice would add a second handler.
    void connectTo(quint16 port)
    {
        clock.start();
        connect(&socket, &QTcpSocket::readyRead, this, [this] { parse(socket.readAll()); });
        socket.connectToHost(QHostAddress::LocalHost, port);
    }
    // Returns at once when already connected; otherwise blocks for up to 5 s waiting for the
    // connection.
    bool connected() { return socket.state() == QAbstractSocket::ConnectedState || socket.waitForConnected(5000); }
    size_t audioCount() const { return audio.size(); }
    // Clears both vectors together, so later Arrival::totalSamples counts restart from zero in
    // step with audio.size().
    void clearAudio()
    {
        audio.clear();
        arrivals.clear();
    }

protected:
    // Receives bytes in whatever chunks TCP delivers. A packet split across calls has to be held
    // by the subclass's reader.
    virtual void parse(const QByteArray& bytes) = 0;
    // Called after the samples are appended, so the recorded total includes this packet.
    void arrived() { arrivals.push_back({ clock.nsecsElapsed(), static_cast<qint64>(audio.size()) }); }
};

class NativeClient : public TestClient {
public:
    OrvoFrameReader reader;
    OrvoAnswerParser parser;
    QString version;

    void request(const ORVOGuiMessage& m) { socket.write(frameOf(m)); }
    // One STARTAUDIO message carries the whole setup: the same receive and transmit frequency,
    // spectrum rate and size, mode, filter edges, AGC mid, antenna 0 and notch 0. The mode int is
    // cast straight to the protocol enum. rate and size decide the spectrum's bin width,
    // 192000/1024 = 187.5 Hz by default.
    void start(quint64 freq, int mode, int lo, int hi, int rate = 192000, int size = 1024)
    {
        ORVOGuiMessage m;
        m.set_command(ORVOGuiMessage::STARTAUDIO);
        m.set_rxfreq(freq);
        m.set_txfreq(freq);
        m.set_fftrate(rate);
        m.set_fftsize(size);
        m.set_mode(ORVOGuiMessage::Mode(mode));
        m.set_filterlo(lo);
        m.set_filterhi(hi);
        m.set_agc(ORVOGuiMessage::mid);
        m.set_antenna(0);
        m.set_notch(0);
        request(m);
    }
    // Only the command is set; the server answers with one spectrum frame.
    void requestSpectrum()
    {
        ORVOGuiMessage m;
        m.set_command(ORVOGuiMessage::REQFFT);
        request(m);
    }

protected:
    // feed may take fewer bytes than offered, so the loop advances offset by what it took. It
    // drains complete frames after every feed. A failed QVERIFY here records the failure and
    // returns from parse only.
    void parse(const QByteArray& bytes) override
    {
        int offset = 0;
        while (offset < bytes.size()) {
            offset += reader.feed(bytes.constData() + offset, bytes.size() - offset);
            OrvoFrameReader::Event frame;
            while (reader.next(frame)) {
                QVERIFY2(frame.kind == OrvoFrameReader::EventKind::Frame, OrvoFrameReader::message(frame.kind));
                QVERIFY(parser.parse(frame.payload, frame.size));
                OrvoAnswerParser::Event e;
                while (parser.next(e))
                    handle(e);
            }
        }
    }

private:
    // Each answer event updates one field. Audio is decoded and followed by an arrival record;
    // Version keeps the text for demodulatedTones.
    void handle(const OrvoAnswerParser::Event& e)
    {
        switch (e.kind) {
        case OrvoAnswerParser::EventKind::Audio:
            appendPcm(e.data, audio);
            arrived();
            break;
        case OrvoAnswerParser::EventKind::Spectrum:
            spectra.push_back(e.data);
            break;
        case OrvoAnswerParser::EventKind::Rssi:
            rssi = e.value;
            ++rssiCount;
            break;
        case OrvoAnswerParser::EventKind::Preamp:
            gain = e.value;
            break;
        case OrvoAnswerParser::EventKind::Version:
            version = QString::fromUtf8(e.data);
            break;
        }
    }
};

class QtRadioClient : public TestClient {
public:
    QtRadioPacketReader reader;
    uint32_t sampleRate = 0;
    int loOffset = 0;
    QStringList answers;

    void command(const QString& text) { socket.write(QtRadioCommand::encode(text)); }
    // The fixed start sequence goes out first, then frequency, mode and filter, each as its own
    // encoded command.
    void start(quint64 freq, int mode, int lo, int hi)
    {
        for (const QString& c : QtRadioCommand::startSequence())
            command(c);
        command(QString("setFrequency %1").arg(freq));
        command(QString("setMode %1").arg(mode));
        command(QString("setFilter %1 %2").arg(lo).arg(hi));
    }

protected:
    // The packet reader keeps partial input itself, so each chunk is fed once and then drained. A
    // spectrum packet also brings sample rate, LO offset and meter, which is why rssiCount counts
    // spectra here.
    void parse(const QByteArray& bytes) override
    {
        reader.feed(bytes.constData(), bytes.size());
        QtRadioPacketReader::Event e;
        while (reader.next(e)) {
            switch (e.kind) {
            case QtRadioPacketReader::EventKind::Spectrum:
                spectra.push_back(QByteArray(e.payload, e.size));
                rssi = e.rssi;
                sampleRate = e.sampleRate;
                loOffset = e.loOffset;
                ++rssiCount;
                break;
            case QtRadioPacketReader::EventKind::Audio:
                appendAlaw(e.payload, e.size, audio);
                arrived();
                break;
            case QtRadioPacketReader::EventKind::Answer:
                answers << QString::fromUtf8(e.payload, e.size);
                break;
            // Any packet the reader cannot classify fails the running test.
            case QtRadioPacketReader::EventKind::UnknownType:
            case QtRadioPacketReader::EventKind::MalformedAnswer:
                QFAIL("packet type");
            }
        }
    }
};

// Collects audio until count samples arrived.
bool waitForAudio(TestClient& client, size_t count, int timeoutMs = 10000)
{
    // qWait runs the event loop, so readyRead handlers append audio while this polls every 20 ms.
    // The result is judged on the count alone, after the loop ends.
    QElapsedTimer t;
    t.start();
    while (client.audioCount() < count && t.elapsed() < timeoutMs)
        QTest::qWait(20);
    return client.audioCount() >= count;
}
} // namespace

// All slots share the one simulator process started in initTestCase. The slots spread over
// different QtRadio ports (indices 0 to 4), and cleanupTestCase checks that the process outlived
// all of them.
class TestSimServer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void directoryListsTheSimulator_data();
    void directoryListsTheSimulator();
    void spectrumPeakInStationBin_data();
    void spectrumPeakInStationBin();
    void qtRadioSpectrumCentredBelowTuning();
    void hardwareCommandsAreAnswered_data();
    void hardwareCommandsAreAnswered();
    void demodulatedTones_data();
    void demodulatedTones();
    void audioPacedInRealTime();
    void rssiFollowsTuningAndPreamp();
    void twoClientsHearTheirOwnTuning();
    void badInputClosesOnlyThatConnection_data();
    void badInputClosesOnlyThatConnection();
    void clientThatStopsReadingIsDropped();

private:
    QProcess sim;
    quint16 nativePort = 0;
    std::vector<quint16> qtRadioPorts;
    quint16 httpPort = 0;
};

void TestSimServer::initTestCase()
{
    const QString program = qEnvironmentVariable("ORVO_BINARY_DIR") + "/tools/orvo-simserver";
    QVERIFY2(QFileInfo::exists(program), qPrintable(program));
    // Standard error is forwarded to the test's own output, leaving standard output for the port
    // line.
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Port 0 lets the simulator choose free ports; it reports them on its first stdout line, which
    // is parsed below.
    sim.start(program, { "--native-port", "0", "--qtradio-port", "0", "--http-port", "0", "--max-queue", "262144" });
    QVERIFY(sim.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(sim.canReadLine(), 10000);
    const QString line = QString::fromUtf8(sim.readLine()).trimmed();
    // The QtRadio field is a comma-separated list, one port per receiver; the other two fields
    // hold one port each.
    const QRegularExpression re("^listening address=127\\.0\\.0\\.1 native=(\\d+) qtradio=([\\d,]+) http=(\\d+)$");
    const auto m = re.match(line);
    QVERIFY2(m.hasMatch(), qPrintable(line));
    nativePort = quint16(m.captured(1).toUInt());
    for (const QString& p : m.captured(2).split(','))
        qtRadioPorts.push_back(quint16(p.toUInt()));
    httpPort = quint16(m.captured(3).toUInt());
    QCOMPARE(int(qtRadioPorts.size()), 8);
    // Checks the native port, the HTTP port and the last QtRadio port for a failed zero parse.
    QVERIFY(nativePort && httpPort && qtRadioPorts[7]);
}

void TestSimServer::cleanupTestCase()
{
    // no client's misbehaviour took the simulator down
    QCOMPARE(sim.state(), QProcess::Running);
    // terminate asks the process to stop, and the wait bounds how long the suite hangs if it does
    // not.
    sim.terminate();
    QVERIFY(sim.waitForFinished(5000));
}

void TestSimServer::directoryListsTheSimulator_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("native");
    QTest::newRow("native") << "/orvoreg/orvo.txt" << 200 << true;
    QTest::newRow("QtRadio") << "/qtradio/qtradiolist.pl" << 200 << false;
    // A path under the right prefix but with another name must give 404; that row returns right
    // after the status check.
    QTest::newRow("unknown path") << "/orvoreg/other.txt" << 404 << false;
}

void TestSimServer::directoryListsTheSimulator()
{
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(bool, native);
    QNetworkAccessManager http;
    QNetworkReply* reply = http.get(QNetworkRequest(QUrl(QString("http://127.0.0.1:%1%2").arg(httpPort).arg(path))));
    QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 5000);
    // deleteLater only takes effect in the event loop, so the reply can still be read below.
    reply->deleteLater();
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
    if (status != 200)
        return;
    const QList<QByteArray> lines = reply->readAll().split('\n');
    // The body must end with a newline, which makes the last split piece empty, and must hold at
    // least one entry.
    QVERIFY(lines.size() >= 2 && lines.last().isEmpty());
    // Each entry is '~'-separated. Field 7 is the address, and field 8, trimmed, is the port: the
    // native port for the native list and the first QtRadio port for the QtRadio list.
    for (int i = 0; i + 1 < lines.size(); ++i) {
        const QStringList fields = QString::fromLatin1(lines[i]).split('~');
        QVERIFY2(fields.size() >= 9, lines[i].constData());
        // the menu shows the status letter, ':' and the call in 8 characters
        QVERIFY(!fields[0].isEmpty() && fields[1].size() <= 6);
        QCOMPARE(fields[7], QString("127.0.0.1"));
        QCOMPARE(fields[8].trimmed().toInt(), int(native ? nativePort : qtRadioPorts[0]));
    }
}

void TestSimServer::spectrumPeakInStationBin_data()
{
    QTest::addColumn<bool>("qtRadio");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("offset"); // of the carrier from the tuned frequency
    // Offsets land on whole bins: 4500·256/192000 = 6, so bin 134; −9000·1024/192000 = −48, so bin
    // 464; 1000·4096/16000 = 256, so bin 2304. The QtRadio rows' rate column only feeds this
    // arithmetic; the server's stated rate is checked separately.
    QTest::newRow("192k 256") << false << 192000 << 256 << 4500;
    QTest::newRow("192k 1024") << false << 192000 << 1024 << -9000;
    QTest::newRow("192k 4096") << false << 192000 << 4096 << 4500;
    QTest::newRow("16k 256") << false << 16000 << 256 << -3000;
    QTest::newRow("16k 1024") << false << 16000 << 1024 << 3000;
    QTest::newRow("16k 4096") << false << 16000 << 4096 << 1000;
    QTest::newRow("QtRadio 192k 2048") << true << 192000 << 2048 << 4500;
    QTest::newRow("QtRadio 192k 4096") << true << 192000 << 4096 << -3000;
}

void TestSimServer::spectrumPeakInStationBin()
{
    QFETCH(bool, qtRadio);
    QFETCH(int, rate);
    QFETCH(int, size);
    QFETCH(int, offset);
    // Tuning offset Hz below the carrier places the carrier offset Hz above the middle bin.
    const quint64 tuned = carrier40 - offset;
    std::unique_ptr<TestClient> client;
    if (qtRadio) {
        auto c = std::make_unique<QtRadioClient>();
        c->connectTo(qtRadioPorts[2]);
        QVERIFY(c->connected());
        c->start(tuned, 1, 300, 3000);
        c->command(QString("getSpectrum %1").arg(size));
        client = std::move(c);
    } else {
        auto c = std::make_unique<NativeClient>();
        c->connectTo(nativePort);
        QVERIFY(c->connected());
        c->start(tuned, 1, 300, 3000, rate, size);
        c->requestSpectrum();
        client = std::move(c);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!client->spectra.empty(), 5000);
    // Each byte is a level read as minus that many dB, so the strongest bin has the smallest byte.
    QByteArray frame = client->spectra.front();
    QCOMPARE(frame.size(), size);
    if (qtRadio) {
        // placed as the client places it: re-centred by the stated LO offset
        const auto* c = static_cast<QtRadioClient*>(client.get());
        QCOMPARE(c->sampleRate, quint32(192000));
        QCOMPARE(c->loOffset, 9000);
        // QtRadio frames arrive centred 9000 Hz below the tuned frequency; recentring with the
        // stated offset moves the tuned frequency back to bin size/2.
        frame = QtRadioSpectrum::recentred(frame.constData(), frame.size(), c->loOffset, c->sampleRate);
    }
    // bins run from the lowest frequency; the tuned one is bin size/2
    const int expected = size / 2 + offset * size / rate;
    int best = expected;
    // Searches 12 bins on each side of the expected bin, clipped to the frame, for the smallest
    // byte; it must be the expected bin itself.
    for (int i = std::max(0, expected - 12); i < std::min(size, expected + 13); ++i)
        if (uint8_t(frame[i]) < uint8_t(frame[best]))
            best = i;
    QCOMPARE(best, expected);
    std::vector<int> bytes;
    for (char c : frame)
        bytes.push_back(uint8_t(c));
    // The median byte serves as the noise floor. nth_element needs a copy because it reorders its
    // input.
    std::nth_element(bytes.begin(), bytes.begin() + size / 2, bytes.end());
    const int peak = uint8_t(frame[expected]);
    // The carrier is defined at −80 dBm, so its byte must be 78 to 82, and the floor must be at
    // least 20 dB weaker.
    QVERIFY2(std::abs(peak - 80) <= 2, qPrintable(QString("carrier at -%1 dB").arg(peak)));
    QVERIFY2(bytes[size / 2] - peak >= 20, qPrintable(QString("floor -%1, peak -%2").arg(bytes[size / 2]).arg(peak)));
}

void TestSimServer::qtRadioSpectrumCentredBelowTuning()
{
    // Like a real server's, the frame as sent is centred on tuned - 9000 Hz:
    // the carrier on the tuned frequency sits 9000 Hz above the middle bin.
    QtRadioClient c;
    c.connectTo(qtRadioPorts[3]);
    QVERIFY(c.connected());
    c.start(carrier40, 1, 300, 3000);
    c.command("getSpectrum 1024");
    QTRY_VERIFY_WITH_TIMEOUT(!c.spectra.empty(), 5000);
    const QByteArray frame = c.spectra.front();
    // 9000·1024/192000 = 48, so the carrier is expected in bin 560. The window from 500 to 590
    // also covers bin 512, where an uncentred frame would put it.
    const int expected = 512 + 9000 * 1024 / 192000;
    // the strongest bin near it; a frame centred on the tuned frequency puts
    // the carrier 48 bins lower, inside this window
    int best = expected - 60;
    for (int i = expected - 60; i <= expected + 30; ++i)
        if (uint8_t(frame[i]) < uint8_t(frame[best]))
            best = i;
    QCOMPARE(best, expected);
}

void TestSimServer::hardwareCommandsAreAnswered_data()
{
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QStringList>("answers");
    QTest::newRow("known hardware commands") << QStringList { "*activatepreamp 1", "*setattenuator 10",
        "*selectantenna 0" } << QStringList { "OK", "OK", "OK" };
    QTest::newRow("the hardware has no AGC command")
        << QStringList { "*SetAGC 2", "*selectantenna 0" } << QStringList { "Invalid Command", "OK" };
    // setagc belongs to the DSP, not the hardware, so it gets no answer and only the antenna
    // command's OK is expected.
    QTest::newRow("the DSP's AGC command is not answered")
        << QStringList { "setagc 2", "*selectantenna 0" } << QStringList { "OK" };
    QTest::newRow("bad argument") << QStringList { "*setattenuator x" } << QStringList { "Invalid Command" };
}

void TestSimServer::hardwareCommandsAreAnswered()
{
    QFETCH(QStringList, commands);
    QFETCH(QStringList, answers);
    QtRadioClient c;
    c.connectTo(qtRadioPorts[4]);
    QVERIFY(c.connected());
    c.start(carrier40, 1, 300, 3000);
    for (const QString& command : commands)
        c.command(command);
    // The spectrum is requested last so it can mark the end of the answers.
    c.command("getSpectrum 256");
    // the spectrum follows every answer, so all of them are in by then
    QTRY_VERIFY_WITH_TIMEOUT(!c.spectra.empty(), 5000);
    // Exact list comparison: an extra, missing or reordered answer fails.
    QCOMPARE(c.answers, answers);
}

void TestSimServer::demodulatedTones_data()
{
    QTest::addColumn<quint64>("frequency");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("low");
    QTest::addColumn<int>("high");
    QTest::addColumn<double>("tone");
    // The mode ints follow the row names: 0 LSB, 1 USB, 3 CW, 5 FM, 6 AM. Tuning 1000 Hz on the
    // far side of the carrier gives a 1000 Hz tone in either sideband.
    QTest::newRow("USB 1 kHz below a carrier") << carrier40 - 1000 << 1 << 300 << 3000 << 1000.0;
    QTest::newRow("LSB 1 kHz above a carrier") << carrier40 + 1000 << 0 << -3000 << -300 << 1000.0;
    QTest::newRow("CW on a carrier") << carrier40 << 3 << -150 << 150 << 700.0;
    QTest::newRow("AM station") << am40 << 6 << -4000 << 4000 << 800.0;
    QTest::newRow("FM station") << fm40 << 5 << -3900 << 3900 << 600.0;
}

void TestSimServer::demodulatedTones()
{
    QFETCH(quint64, frequency);
    QFETCH(int, mode);
    QFETCH(int, low);
    QFETCH(int, high);
    QFETCH(double, tone);
    NativeClient client;
    client.connectTo(nativePort);
    QVERIFY(client.connected());
    client.start(frequency, mode, low, high);
    // the first half second lets filter and AGC settle
    QVERIFY(waitForAudio(client, 12000));
    const size_t settle = 4000;
    const double total = meanPower(client.audio, settle);
    const double wanted = tonePower(client.audio, settle, tone);
    // a sine's power is its squared amplitude over two; most audio is the tone
    QVERIFY2(wanted > 0.25 * total, qPrintable(QString("tone %1 of %2").arg(wanted).arg(total)));
    // Neighbours at 0.8 and 1.25 times the tone, and at two fixed frequencies, must each stay
    // below a tenth of the tone.
    for (double other : { 450.0, tone * 0.8, tone * 1.25, 2000.0 })
        QVERIFY2(tonePower(client.audio, settle, other) < 0.1 * wanted, qPrintable(QString::number(other)));
    // By the time 1.5 s of audio has arrived, the server's version answer must have come, naming
    // the simulator.
    QVERIFY(client.version.startsWith("orvo-simserver"));
}

void TestSimServer::audioPacedInRealTime()
{
    NativeClient native;
    QtRadioClient qtRadio;
    native.connectTo(nativePort);
    qtRadio.connectTo(qtRadioPorts[0]);
    QVERIFY(native.connected() && qtRadio.connected());
    native.start(7100000, 0, -3000, -300);
    qtRadio.start(7100000, 0, -3000, -300);
    // Waits for the first 800 samples on both streams, so the clear below starts a steady stream
    // rather than connection setup.
    QVERIFY(waitForAudio(native, 800) && waitForAudio(qtRadio, 800));
    native.clearAudio();
    qtRadio.clearAudio();
    // 3.5 s gives about 28000 samples and, at 800-sample blocks, about 35 arrivals, comfortably
    // above the 20 required.
    QTest::qWait(3500);
    for (TestClient* client : { static_cast<TestClient*>(&native), static_cast<TestClient*>(&qtRadio) }) {
        const auto& a = client->arrivals;
        QVERIFY(a.size() >= 20);
        // least-squares slope of samples over time: jitter of single packets averages out
        double st = 0, ss = 0, stt = 0, sts = 0;
        for (const Arrival& x : a) {
            const double t = x.ns * 1e-9;
            st += t;
            ss += x.totalSamples;
            stt += t * t;
            sts += t * x.totalSamples;
        }
        const double n = double(a.size());
        // Least-squares slope, (n·Σts − Σt·Σs)/(n·Σt² − (Σt)²), in samples per second. It must lie
        // within 1 %, so between 7920 and 8080.
        const double rate = (n * sts - st * ss) / (n * stt - st * st);
        QVERIFY2(std::abs(rate - audioRate) < 0.01 * audioRate, qPrintable(QString("%1 samples/s").arg(rate)));
    }
    // the QtRadio stream keeps the block size the client asked for
    QCOMPARE(qtRadio.arrivals.front().totalSamples, qint64(800));
}

void TestSimServer::rssiFollowsTuningAndPreamp()
{
    NativeClient client;
    client.connectTo(nativePort);
    QVERIFY(client.connected());
    // Each audio block carries the strength of its own 50 ms, and blocks made
    // before a change may still be on their way: wait for the strength the
    // change gives (or for fresh blocks, before any change), not for a time,
    // so a starved simulator only takes longer.
    constexpr int SettleTimeoutMs = 15000;
    // Waits for six strength updates newer than the call and returns the latest one. On timeout it
    // returns 999, which then fails the comparison against the on-station value.
    auto freshRssi = [&client] {
        const int seen = client.rssiCount;
        QElapsedTimer t;
        t.start();
        while (client.rssiCount < seen + 6 && t.elapsed() < SettleTimeoutMs)
            QTest::qWait(20);
        return client.rssiCount >= seen + 6 ? client.rssi : 999.0;
    };
    // Polls until the predicate accepts the current strength or the timeout passes, and returns
    // the last value either way; the checks after each call judge it.
    auto rssiOnceTrue = [&client](const std::function<bool(double)>& settled) {
        QElapsedTimer t;
        t.start();
        while (!settled(client.rssi) && t.elapsed() < SettleTimeoutMs)
            QTest::qWait(20);
        return client.rssi;
    };
    // Tuned 6000 Hz below the carrier, the carrier lies outside the 300 to 3000 Hz USB passband.
    client.start(carrier40 - 6000, 1, 300, 3000); // nothing in the passband
    QVERIFY(waitForAudio(client, 2000));
    const double empty = freshRssi();
    // The message carries only the receive frequency. Tuning 1000 Hz below the carrier puts it
    // inside the passband, where the meter should read about −80.
    ORVOGuiMessage tune;
    tune.set_rxfreq(carrier40 - 1000);
    client.request(tune);
    const double onStation = rssiOnceTrue([](double rssi) { return std::abs(rssi + 80) < 3; });
    QVERIFY2(onStation > empty + 15, qPrintable(QString("%1 -> %2").arg(empty).arg(onStation)));
    QVERIFY2(std::abs(onStation + 80) < 3, qPrintable(QString::number(onStation)));

    ORVOGuiMessage preamp;
    // The gain message carries only gain = 20, and the strength must then rise by 20 ± 3 dB over
    // the on-station reading.
    preamp.set_gain(20);
    client.request(preamp);
    client.requestSpectrum();
    const double amplified = rssiOnceTrue([onStation](double rssi) { return std::abs(rssi - onStation - 20) < 3; });
    QVERIFY2(std::abs(amplified - onStation - 20) < 3, qPrintable(QString("%1 -> %2").arg(onStation).arg(amplified)));
    // Waits until a Preamp answer reports the new gain of 20.
    QTRY_COMPARE_WITH_TIMEOUT(client.gain, 20, SettleTimeoutMs);

    // QtRadio: preamplifier on, no attenuation is +20 dB on the meter. The
    // meter rides on the spectrum answers: ask until it shows the change.
    QtRadioClient qt;
    qt.connectTo(qtRadioPorts[1]);
    QVERIFY(qt.connected());
    qt.start(carrier40 - 1000, 1, 300, 3000);
    // Each round sends one getSpectrum and waits for the spectrum count to grow, because the
    // QtRadio meter arrives only with spectra. It then checks the predicate and pauses 50 ms
    // before the next round.
    auto meterOnceTrue = [&qt](const std::function<bool(double)>& settled) {
        QElapsedTimer t;
        t.start();
        do {
            const size_t before = qt.spectra.size();
            qt.command("getSpectrum 512");
            while (qt.spectra.size() == before && t.elapsed() < SettleTimeoutMs)
                QTest::qWait(20);
            if (settled(qt.rssi))
                break;
            QTest::qWait(50);
        } while (t.elapsed() < SettleTimeoutMs);
        return double(qt.rssi);
    };
    const double plain = meterOnceTrue([](double rssi) { return std::abs(rssi + 80) < 3; });
    QVERIFY2(std::abs(plain + 80) < 3, qPrintable(QString::number(plain)));
    // The preamplifier commands for 20 dB are sent as separate encoded commands.
    for (const QString& c : QtRadioCommand::preampCommands(20))
        qt.command(c);
    const double amplifiedQt = meterOnceTrue([plain](double rssi) { return std::abs(rssi - plain - 20) < 3; });
    QVERIFY2(std::abs(amplifiedQt - plain - 20) < 3, qPrintable(QString("%1 -> %2").arg(plain).arg(amplifiedQt)));
}

void TestSimServer::twoClientsHearTheirOwnTuning()
{
    NativeClient a;
    QtRadioClient b;
    a.connectTo(nativePort);
    b.connectTo(qtRadioPorts[3]);
    QVERIFY(a.connected() && b.connected());
    a.start(carrier40 - 1000, 1, 300, 3000);
    // Client a hears the carrier as a 1000 Hz USB tone; client b hears the AM station's 800 Hz
    // tone. Each stream must carry its own tone at ten times the other's, so neither connection's
    // tuning leaks into the other.
    b.start(am40, 6, -4000, 4000);
    QVERIFY(waitForAudio(a, 12000) && waitForAudio(b, 12000));
    const size_t settle = 4000;
    QVERIFY(tonePower(a.audio, settle, 1000) > 10 * tonePower(a.audio, settle, 800));
    QVERIFY(tonePower(b.audio, settle, 800) > 10 * tonePower(b.audio, settle, 1000));
}

void TestSimServer::badInputClosesOnlyThatConnection_data()
{
    QTest::addColumn<bool>("qtRadio");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("closes");
    QTest::newRow("native: no magic") << false << QByteArray("GET / HTTP/1.1\r\n\r\n") << true;
    // A length field over the limit must close the connection, with trailing bytes sent after the
    // header.
    QTest::newRow("native: length over 8192") << false << QByteArray("QJ\xff\xff", 4) + QByteArray(100, 'x') << true;
    QTest::newRow("native: payload does not parse") << false << QByteArray("QJ\x03\x00\xff\xff\xff", 7) << true;
    // Sixty-four bytes of 0x01, the size of one command block, with no text command in them.
    QTest::newRow("QtRadio: binary block") << true << QByteArray(64, '\x01') << true;
    // "setMode " (8 bytes), an invalid two-byte UTF-8 sequence and 54 NUL bytes make one 64-byte
    // command block.
    QTest::newRow("QtRadio: not UTF-8") << true << QByteArray("setMode \xc3\x28") + QByteArray(54, '\0') << true;
    // Unknown commands and bad numbers leave the connection open; the else branch below proves it
    // still answers.
    QTest::newRow("QtRadio: unknown command") << true << QtRadioCommand::encode("fooBar 1") << false;
    QTest::newRow("QtRadio: bad number") << true << QtRadioCommand::encode("setFrequency 7x") << false;
}

void TestSimServer::badInputClosesOnlyThatConnection()
{
    QFETCH(bool, qtRadio);
    QFETCH(QByteArray, input);
    QFETCH(bool, closes);
    NativeClient bystander;
    bystander.connectTo(nativePort);
    QVERIFY(bystander.connected());
    // The bystander streams before the bad input arrives, so its survival shows the server's other
    // connections were not disturbed.
    bystander.start(7100000, 0, -3000, -300);

    QTcpSocket victim;
    victim.connectToHost(QHostAddress::LocalHost, qtRadio ? qtRadioPorts[4] : nativePort);
    QVERIFY(victim.waitForConnected(5000));
    victim.write(input);
    if (closes) {
        QTRY_COMPARE_WITH_TIMEOUT(victim.state(), QAbstractSocket::UnconnectedState, 5000);
    } else {
        victim.write(QtRadioCommand::encode("getSpectrum 256"));
        // Waits for a spectrum reply of at least 256 data bytes before checking that the
        // connection is still up.
        QTRY_VERIFY_WITH_TIMEOUT(victim.bytesAvailable() >= 15 + 256, 5000);
        QCOMPARE(victim.state(), QAbstractSocket::ConnectedState);
    }
    // A fresh spectrum request must still be served on the bystander's connection after the other
    // connection was closed or kept.
    bystander.requestSpectrum();
    QTRY_VERIFY_WITH_TIMEOUT(!bystander.spectra.empty(), 5000);
    QCOMPARE(bystander.socket.state(), QAbstractSocket::ConnectedState);
}

void TestSimServer::clientThatStopsReadingIsDropped()
{
    NativeClient bystander;
    bystander.connectTo(nativePort);
    QVERIFY(bystander.connected());
    bystander.start(7100000, 0, -3000, -300);

    // a client whose socket takes in no more than a few kilobytes
    QTcpSocket stuck;
    // With a 4096-byte read buffer, QTcpSocket stops taking data from the OS once the buffer is
    // full; the receive buffer option limits the kernel side too. The server's writes to this
    // client then back up.
    stuck.setReadBufferSize(4096);
    stuck.connectToHost(QHostAddress::LocalHost, nativePort);
    QVERIFY(stuck.waitForConnected(5000));
    stuck.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
    auto send = [&stuck](const ORVOGuiMessage& m) { stuck.write(frameOf(m)); };
    ORVOGuiMessage start;
    start.set_command(ORVOGuiMessage::STARTAUDIO);
    // STARTAUDIO with a spectrum size of 8000 makes every REQFFT reply large.
    start.set_fftsize(8000);
    send(start);
    ORVOGuiMessage req;
    req.set_command(ORVOGuiMessage::REQFFT);
    QElapsedTimer t;
    t.start();
    // Sends a spectrum request every 15 ms until the server drops the connection or 20 s pass;
    // nothing here reads from the socket.
    while (stuck.state() == QAbstractSocket::ConnectedState && t.elapsed() < 20000) {
        send(req);
        QTest::qWait(15);
    }
    QVERIFY2(stuck.state() != QAbstractSocket::ConnectedState, "the stuck client was never dropped");
    bystander.requestSpectrum();
    QTRY_VERIFY_WITH_TIMEOUT(!bystander.spectra.empty(), 5000);
    QCOMPARE(bystander.socket.state(), QAbstractSocket::ConnectedState);
}

QTEST_GUILESS_MAIN(TestSimServer)
#include "tst_simserver.moc"
