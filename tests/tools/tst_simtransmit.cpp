// The simulator's transmit side against the client's back-ends: a keyed
// client's audio is radiated as a single-sideband signal that another
// client sees in its spectrum, the keyed client's own receive audio is
// muted, the audio is recorded, the policy of --tx holds, and the native
// protocol's txData is acknowledged.

#include "core/commands.h"
#include "sdr/sdrorvo.h"
#include "sdr/sdrqtradio.h"
#include "wire/orvoframereader.h"
#include "wire/orvoframewriter.h"
#include "wire/orvogui.pb.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>
#include <cmath>
#include <memory>

namespace {

constexpr int ToneHz = 1000;
constexpr quint32 Frequency = 14100000 - 20000; // a quiet place on 20 m

// 20 ms of a 0.5 amplitude tone, continuing the phase of the last block.
QByteArray toneBlock(qint64& sampleIndex)
{
    QByteArray block(320, Qt::Uninitialized);
    auto* p = reinterpret_cast<uchar*>(block.data());
    for (int i = 0; i < 160; ++i, ++sampleIndex) {
        const auto s = qint16(std::lround(16384 * std::sin(2 * M_PI * ToneHz * sampleIndex / 8000.0)));
        qToLittleEndian<qint16>(s, p + 2 * i);
    }
    return block;
}

// Power of one frequency in samples at 8000/s relative to the total (0..1).
double toneShare(const QVector<qint16>& samples, double hz)
{
    double re = 0;
    double im = 0;
    double total = 0;
    for (int i = 0; i < samples.size(); ++i) {
        re += samples[i] * std::cos(2 * M_PI * hz * i / 8000.0);
        im += samples[i] * std::sin(2 * M_PI * hz * i / 8000.0);
        total += double(samples[i]) * samples[i];
    }
    return total > 0 ? 2 * (re * re + im * im) / samples.size() / total : 0;
}

QVector<qint16> wavSamples(const QString& path, int* rate)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 44 || !bytes.startsWith("RIFF"))
        return {};
    *rate = int(qFromLittleEndian<quint32>(bytes.constData() + 24));
    const int dataBytes = int(qFromLittleEndian<quint32>(bytes.constData() + 40));
    QVector<qint16> samples;
    for (int at = 44; at + 1 < 44 + dataBytes && at + 1 < bytes.size(); at += 2)
        samples.append(qFromLittleEndian<qint16>(bytes.constData() + at));
    return samples;
}

} // namespace

class TestSimTransmit : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void keyedAudioIsRadiatedAndRecorded_data();
    void keyedAudioIsRadiatedAndRecorded();
    void policyRefuses_data();
    void policyRefuses();
    void txDataIsAcknowledged();

private:
    bool startSim(const QStringList& extra);
    std::unique_ptr<Sdr> makeClient(bool qtRadio);
    // Feeds the tone in real time for ms milliseconds.
    void transmitTone(Sdr& sdr, int ms);
    QString simOutput();

    QTemporaryDir dir;
    QProcess sim;
    QByteArray simLog;
    quint16 nativePort = 0;
    quint16 qtRadioPort = 0;
    qint64 toneIndex = 0;
};

bool TestSimTransmit::startSim(const QStringList& extra)
{
    const QString program = qEnvironmentVariable("ORVO_BINARY_DIR") + "/tools/orvo-simserver";
    sim.setProcessChannelMode(QProcess::SeparateChannels);
    sim.start(program, QStringList { "--native-port", "0", "--qtradio-port", "0", "--http-port", "0" } + extra);
    if (!sim.waitForStarted())
        return false;
    QElapsedTimer clock;
    clock.start();
    while (!sim.canReadLine() && clock.elapsed() < 10000)
        QTest::qWait(10);
    const QString line = QString::fromUtf8(sim.readLine());
    const auto m = QRegularExpression("native=(\\d+) qtradio=(\\d+),").match(line);
    nativePort = quint16(m.captured(1).toUInt());
    qtRadioPort = quint16(m.captured(2).toUInt());
    return m.hasMatch();
}

QString TestSimTransmit::simOutput()
{
    simLog += sim.readAllStandardError();
    return QString::fromUtf8(simLog);
}

void TestSimTransmit::init()
{
    simLog.clear();
    toneIndex = 0;
}

void TestSimTransmit::cleanup()
{
    if (sim.state() == QProcess::Running) {
        sim.terminate();
        sim.waitForFinished(5000);
    }
}

std::unique_ptr<Sdr> TestSimTransmit::makeClient(bool qtRadio)
{
    std::unique_ptr<Sdr> sdr;
    if (qtRadio)
        sdr = std::make_unique<SdrQtRadio>("127.0.0.1", qtRadioPort);
    else
        sdr = std::make_unique<SdrORVO>("127.0.0.1", nativePort);
    sdr->setFFT(50, 1024);
    sdr->setFFTSampleRate(192000);
    sdr->setRXFreq(Frequency);
    sdr->setTXFreq(int(Frequency));
    sdr->setMode(1);
    sdr->setFilter(300, 3000);
    sdr->startRX();
    sdr->connectServer(true);
    return sdr;
}

void TestSimTransmit::transmitTone(Sdr& sdr, int ms)
{
    QElapsedTimer clock;
    clock.start();
    qint64 sent = 0;
    while (clock.elapsed() < ms) {
        while (sent * 20 <= clock.elapsed()) {
            sdr.transmitAudio(toneBlock(toneIndex));
            ++sent;
        }
        QTest::qWait(5);
    }
}

void TestSimTransmit::keyedAudioIsRadiatedAndRecorded_data()
{
    QTest::addColumn<bool>("qtRadio");
    QTest::addColumn<QStringList>("policy");
    QTest::newRow("native") << false << QStringList();
    QTest::newRow("QtRadio") << true << QStringList();
    QTest::newRow("QtRadio with user and password") << true << QStringList { "--tx", "op:Secret-77" };
}

void TestSimTransmit::keyedAudioIsRadiatedAndRecorded()
{
    QFETCH(bool, qtRadio);
    QFETCH(QStringList, policy);
    const QString record = dir.filePath("tx.wav");
    QVERIFY(startSim(policy + QStringList { "--tx-record", record }));

    auto observer = makeClient(false);
    auto sender = makeClient(qtRadio);
    if (auto* q = dynamic_cast<SdrQtRadio*>(sender.get()))
        q->setTXCredentials(policy.isEmpty() ? QString() : "op", policy.isEmpty() ? QString() : "Secret-77");
    QSignalSpy spectra(observer.get(), &Sdr::fftData);
    QSignalSpy ownAudio(sender.get(), &Sdr::audioRX);
    QTRY_VERIFY_WITH_TIMEOUT(spectra.count() >= 3 && ownAudio.count() >= 3, 10000);

    sender->setTX(true);
    QVERIFY(sender->isKeyed());
    transmitTone(*sender, 300);
    spectra.clear();
    ownAudio.clear();
    transmitTone(*sender, 1200);
    QTRY_VERIFY_WITH_TIMEOUT(simOutput().contains("transmit on from 127.0.0.1"), 5000);

    // USB: the tone shows 1000 Hz above the transmit frequency, 187.5 Hz a
    // bin, far above the noise; the bins around it stay low.
    QVERIFY(spectra.count() >= 5);
    const QByteArray frame = spectra.last().at(0).toByteArray();
    const int toneBin = 512 + 5;
    int best = 0;
    for (int i = 0; i < frame.size(); ++i)
        if (uchar(frame[i]) < uchar(frame[best]))
            best = i;
    QVERIFY2(std::abs(best - toneBin) <= 1, qPrintable(QString("peak in bin %1").arg(best)));
    QVERIFY2(uchar(frame[toneBin - 20]) - uchar(frame[best]) > 30,
        qPrintable(QString("peak -%1 dB, beside it -%2 dB").arg(uchar(frame[best])).arg(uchar(frame[toneBin - 20]))));

    // The keyed client hears nothing of the band: A-law silence decodes to +-8.
    QVERIFY(ownAudio.count() >= 3);
    for (const auto& block : ownAudio) {
        const QByteArray pcm = block.at(0).toByteArray();
        for (int i = 0; i + 1 < pcm.size(); i += 2)
            QVERIFY(std::abs(qFromLittleEndian<qint16>(pcm.constData() + i)) <= 8);
    }

    // Unkeyed, the signal leaves the spectrum within 200 ms.
    sender->setTX(false);
    QElapsedTimer sinceUnkey;
    sinceUnkey.start();
    spectra.clear();
    QTRY_VERIFY_WITH_TIMEOUT(
        !spectra.isEmpty() && uchar(spectra.last().at(0).toByteArray()[toneBin]) > uchar(frame[toneBin]) + 30, 2000);
    QVERIFY2(sinceUnkey.elapsed() < 200 + 50 + 20, qPrintable(QString::number(sinceUnkey.elapsed())));
    if (qtRadio)
        QTRY_VERIFY_WITH_TIMEOUT(simOutput().contains("transmit off from 127.0.0.1"), 2000);
    else // the native stream ends by pausing
        QTRY_VERIFY_WITH_TIMEOUT(simOutput().contains("transmit off from 127.0.0.1"), 2000);

    // The recording holds the tone, 1.5 s of it, at its pitch.
    int rate = 0;
    const QVector<qint16> recorded = wavSamples(record, &rate);
    QCOMPARE(rate, 8000);
    QVERIFY2(std::abs(recorded.size() - 12000) <= 320, qPrintable(QString::number(recorded.size())));
    QVERIFY(toneShare(recorded, ToneHz) > 0.95);
    QVERIFY(toneShare(recorded, ToneHz + 20) < 0.05);
    QVERIFY(!simOutput().contains("Secret-77"));
    observer->connectServer(false);
    sender->connectServer(false);
}

void TestSimTransmit::policyRefuses_data()
{
    QTest::addColumn<bool>("qtRadio");
    QTest::addColumn<QString>("policy");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::newRow("QtRadio, nobody") << true << "no" << QString() << QString();
    QTest::newRow("QtRadio, no password given") << true << "op:pw" << QString() << QString();
    QTest::newRow("QtRadio, wrong password") << true << "op:pw"
                                             << "op"
                                             << "wrong";
    QTest::newRow("native, nobody") << false << "no" << QString() << QString();
    QTest::newRow("native, password needed") << false << "op:pw" << QString() << QString();
}

void TestSimTransmit::policyRefuses()
{
    QFETCH(bool, qtRadio);
    QFETCH(QString, policy);
    QFETCH(QString, user);
    QFETCH(QString, password);
    const QString record = dir.filePath("refused.wav");
    QVERIFY(startSim({ "--tx", policy, "--tx-record", record }));
    auto sender = makeClient(qtRadio);
    if (auto* q = dynamic_cast<SdrQtRadio*>(sender.get()))
        q->setTXCredentials(user, password);
    QSignalSpy audio(sender.get(), &Sdr::audioRX);
    QTRY_VERIFY_WITH_TIMEOUT(audio.count() >= 2, 10000);
    sender->setTX(true);
    transmitTone(*sender, 300);
    QTRY_VERIFY_WITH_TIMEOUT(simOutput().contains("transmit refused from 127.0.0.1"), 5000);
    QVERIFY(!simOutput().contains("transmit on"));
    int rate = 0;
    QVERIFY(wavSamples(record, &rate).isEmpty());
}

void TestSimTransmit::txDataIsAcknowledged()
{
    QVERIFY(startSim({}));
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, nativePort);
    QVERIFY(socket.waitForConnected(5000));
    ORVOGuiProto::ORVOGuiMessage request;
    request.set_txdata(std::string(160, char(0xD5)));
    OrvoFrameWriter writer;
    QCOMPARE(writer.build(request), OrvoFrameWriter::Result::Ok);
    socket.write(writer.data(), writer.size());
    OrvoFrameReader reader;
    QElapsedTimer clock;
    clock.start();
    quint32 ack = 0;
    while (ack == 0 && clock.elapsed() < 5000) {
        socket.waitForReadyRead(100);
        const QByteArray bytes = socket.readAll();
        reader.feed(bytes.constData(), bytes.size());
        OrvoFrameReader::Event event;
        while (reader.next(event)) {
            ORVOGuiProto::ORVOGuiMessageAnswer answer;
            if (event.kind == OrvoFrameReader::EventKind::Frame && answer.ParseFromArray(event.payload, event.size)
                && answer.has_txdataack())
                ack = answer.txdataack();
        }
    }
    QCOMPARE(ack, 160u);
}

QTEST_GUILESS_MAIN(TestSimTransmit)
#include "tst_simtransmit.moc"
