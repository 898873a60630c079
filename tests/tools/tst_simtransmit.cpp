// The simulator's transmit side against the client's back-ends: a keyed
// client's audio is radiated as a single-sideband signal that another
// client sees in its spectrum, the keyed client's own receive audio is
// muted, the audio is recorded, the policy of --tx holds, and the native
// protocol's txData is acknowledged.

#include "core/commands.h"
#include "sdr/sdrorvo.h"
#include "sdr/sdrqtradio.h"
#include "wire/alaw.h"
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
    // 160 samples of 2 bytes make 320 bytes, 20 ms at 8000/s. The amplitude 16384 is half of
    // 16-bit full scale. sampleIndex keeps counting across calls, so blocks join without a phase
    // step.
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
    // Correlates with a cosine and a sine at hz. For a pure tone of amplitude A at hz over N
    // samples, re² + im² ≈ (A·N/2)² and total ≈ A²·N/2, so the result is about 1. Silence or an
    // empty vector gives 0.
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

// Reads a canonical 44-byte WAV header: the sample rate at offset 24, the data length at offset
// 40, and samples from offset 44. It stops at the stated length or at the file's end, whichever
// comes first. An unreadable or non-RIFF file gives an empty vector and leaves *rate untouched.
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

// Each slot starts its own simulator through startSim with its options, and cleanup stops it
// again, so policies never carry from one slot to the next.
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
    void questionsAnsweredFromPolicy_data();
    void questionsAnsweredFromPolicy();
    void micBlocksAreBinaryAndTimed();
    void closeWithoutMoxOffCanStayKeyed_data();
    void closeWithoutMoxOffCanStayKeyed();

private:
    bool startSim(const QStringList& extra);
    std::unique_ptr<Sdr> makeClient(bool qtRadio);
    // Feeds the tone in real time for ms milliseconds.
    void transmitTone(Sdr& sdr, int ms);
    QString simOutput();
    // A raw QtRadio connection to receiver 0.
    bool rawConnect(QTcpSocket& socket);
    // Sends a question and returns the text of the answer packet.
    QByteArray ask(QTcpSocket& socket, const QByteArray& question);

    QTemporaryDir dir;
    QProcess sim;
    // readAllStandardError consumes what it returns, so the whole log is kept here for the
    // contains checks.
    QByteArray simLog;
    quint16 nativePort = 0;
    quint16 qtRadioPort = 0;
    // Continues the tone's phase across transmitTone calls within a slot; init resets it to zero.
    qint64 toneIndex = 0;
};

bool TestSimTransmit::startSim(const QStringList& extra)
{
    const QString program = qEnvironmentVariable("ORVO_BINARY_DIR") + "/tools/orvo-simserver";
    // With separate channels, standard output brings the port line and standard error the log that
    // simOutput reads.
    sim.setProcessChannelMode(QProcess::SeparateChannels);
    sim.start(program, QStringList { "--native-port", "0", "--qtradio-port", "0", "--http-port", "0" } + extra);
    if (!sim.waitForStarted())
        return false;
    QElapsedTimer clock;
    clock.start();
    while (!sim.canReadLine() && clock.elapsed() < 10000)
        QTest::qWait(10);
    const QString line = QString::fromUtf8(sim.readLine());
    // Takes the native port and only the first QtRadio port, the one before the comma. Without a
    // match this returns false and both ports are 0.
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
    // The spectrum is set to 1024 bins at 192000/s, which makes bins of 187.5 Hz. The client then
    // listens in USB with a 300 to 3000 Hz filter on the quiet frequency before it starts
    // receiving and connects.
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
        // Sends one block for each 20 ms elapsed, with the first at once, and catches up after a
        // late wakeup, so the average stays at 8000 samples/s.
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
    // Credentials apply only to the QtRadio back-end, and they are empty when the row sets no
    // policy.
    if (auto* q = dynamic_cast<SdrQtRadio*>(sender.get()))
        q->setTXCredentials(policy.isEmpty() ? QString() : "op", policy.isEmpty() ? QString() : "Secret-77");
    QSignalSpy spectra(observer.get(), &Sdr::fftData);
    QSignalSpy ownAudio(sender.get(), &Sdr::audioRX);
    // Both streams must be running before keying, so the checks below see the change from keyed to
    // unkeyed.
    QTRY_VERIFY_WITH_TIMEOUT(spectra.count() >= 3 && ownAudio.count() >= 3, 10000);

    sender->setTX(true);
    QVERIFY(sender->isKeyed());
    transmitTone(*sender, 300);
    // The spectra and audio from the first 300 ms are thrown away, so the checks below see only
    // the steady keyed state.
    spectra.clear();
    ownAudio.clear();
    // Together with the first 300 ms this is 1.5 s of tone, the 12000 samples the recording check
    // expects.
    transmitTone(*sender, 1200);
    QTRY_VERIFY_WITH_TIMEOUT(simOutput().contains("transmit on from 127.0.0.1"), 5000);

    // USB: the tone shows 1000 Hz above the transmit frequency, 187.5 Hz a
    // bin, far above the noise; the bins around it stay low.
    QVERIFY(spectra.count() >= 5);
    const QByteArray frame = spectra.last().at(0).toByteArray();
    // 1000 Hz at 187.5 Hz per bin is 5.3 bins above the middle bin 512, so the peak may fall one
    // bin either side of 517.
    const int toneBin = 512 + 5;
    int best = 0;
    for (int i = 0; i < frame.size(); ++i)
        if (uchar(frame[i]) < uchar(frame[best]))
            best = i;
    QVERIFY2(std::abs(best - toneBin) <= 1, qPrintable(QString("peak in bin %1").arg(best)));
    // Twenty bins below the tone, the level must be more than 30 dB weaker than the peak.
    QVERIFY2(uchar(frame[toneBin - 20]) - uchar(frame[best]) > 30,
        qPrintable(QString("peak -%1 dB, beside it -%2 dB").arg(uchar(frame[best])).arg(uchar(frame[toneBin - 20]))));

    // The keyed client hears nothing of the band: A-law silence decodes to +-8.
    QVERIFY(ownAudio.count() >= 3);
    // Every receive block delivered while keyed must be silent, not just the last one.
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
    // The tone bin must become more than 30 dB weaker than in the keyed frame, and must do so
    // within 270 ms of unkeying.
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
    // 1.5 s at 8000/s is 12000 samples; a tolerance of 320 samples is two 20 ms blocks.
    QVERIFY2(std::abs(recorded.size() - 12000) <= 320, qPrintable(QString::number(recorded.size())));
    QVERIFY(toneShare(recorded, ToneHz) > 0.95);
    QVERIFY(toneShare(recorded, ToneHz + 20) < 0.05);
    // The password passed with --tx must never appear in the simulator's log.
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
    // Empty: the client keys and the server refuses.
    QTest::addColumn<QString>("clientRefusal");
    QTest::newRow("QtRadio, nobody") << true << "no" << QString() << QString()
                                     << "transmit refused: server allows no transmitting";
    QTest::newRow("QtRadio, no password given")
        << true << "op:pw" << QString() << QString()
        << "transmit refused: server needs QtRadio/txUser and QtRadio/txPassword";
    QTest::newRow("QtRadio, user the server does not know")
        << true << "op:pw"
        << "intruder"
        << "pw"
        << "transmit refused: server does not let this user transmit here (frequency or mode)";
    QTest::newRow("QtRadio, slave") << true << "yes" << QString() << QString()
                                    << "transmit refused: this client is the receiver's slave (another client came "
                                       "first)";
    QTest::newRow("QtRadio, wrong password") << true << "op:pw"
                                             << "op"
                                             << "wrong" << QString();
    QTest::newRow("native, nobody") << false << "no" << QString() << QString() << QString();
    QTest::newRow("native, password needed") << false << "op:pw" << QString() << QString() << QString();
}

void TestSimTransmit::policyRefuses()
{
    QFETCH(bool, qtRadio);
    QFETCH(QString, policy);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, clientRefusal);
    const QString record = dir.filePath("refused.wav");
    QStringList options { "--tx", policy, "--tx-record", record };
    // Rows whose data tag ends in "slave" also start the simulator with --slave.
    if (QByteArray(QTest::currentDataTag()).endsWith("slave"))
        options << "--slave";
    QVERIFY(startSim(options));
    auto sender = makeClient(qtRadio);
    if (auto* q = dynamic_cast<SdrQtRadio*>(sender.get()))
        q->setTXCredentials(user, password);
    QSignalSpy audio(sender.get(), &Sdr::audioRX);
    QTRY_VERIFY_WITH_TIMEOUT(audio.count() >= 2, 10000);
    // The answers to the questions asked at connect have come with the audio.
    QCOMPARE(sender->transmitRefusal(), clientRefusal);
    sender->setTX(true);
    // The client keys only when it has found no refusal in the answers it received at connect.
    QCOMPARE(sender->isKeyed(), clientRefusal.isEmpty());
    transmitTone(*sender, 300);
    if (clientRefusal.isEmpty())
        QTRY_VERIFY_WITH_TIMEOUT(simOutput().contains("transmit refused from 127.0.0.1"), 5000);
    else
        QTest::qWait(200);
    // In every row, refused by the client or by the server, nothing is transmitted. The recording
    // stays empty; wavSamples also gives empty for a missing file.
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
    // One txData of 160 bytes; the acknowledgement must report that same count of 160.
    request.set_txdata(std::string(160, char(0xD5)));
    OrvoFrameWriter writer;
    QCOMPARE(writer.build(request), OrvoFrameWriter::Result::Ok);
    socket.write(writer.data(), writer.size());
    OrvoFrameReader reader;
    QElapsedTimer clock;
    clock.start();
    quint32 ack = 0;
    // Reads for up to 5 s, skipping answers without a txData acknowledgement, until one carries
    // it.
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

bool TestSimTransmit::rawConnect(QTcpSocket& socket)
{
    socket.connectToHost(QHostAddress::LocalHost, qtRadioPort);
    return socket.waitForConnected(5000);
}

QByteArray TestSimTransmit::ask(QTcpSocket& socket, const QByteArray& question)
{
    // Questions go out padded with NUL bytes to a 64-byte block.
    socket.write(question + QByteArray(64 - question.size(), '\0'));
    QByteArray bytes;
    QElapsedTimer clock;
    clock.start();
    // Nothing else comes unasked: no audio stream was started.
    while (clock.elapsed() < 5000) {
        socket.waitForReadyRead(50);
        bytes += socket.readAll();
        // An answer packet starts with '4' and two ASCII digits giving the text length, then the
        // text. Bytes are collected until a whole answer is in.
        if (bytes.size() >= 3 && bytes[0] == '4') {
            const int length = bytes.mid(1, 2).toInt();
            if (bytes.size() >= 3 + length)
                return bytes.mid(3, length);
        }
    }
    // On timeout the returned text contains the received bytes in hex, so the failing comparison
    // shows what arrived.
    return "no answer: " + bytes.toHex();
}

void TestSimTransmit::questionsAnsweredFromPolicy_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("server");
    QTest::addColumn<QByteArray>("role");
    QTest::addColumn<QByteArray>("cantxOp");
    QTest::addColumn<QByteArray>("cantxOther");
    // cantxOther: the empty user name, which a real server refuses whatever
    // its policy.
    QTest::newRow("everybody") << QStringList { "--tx", "yes" } << QByteArray("Y") << QByteArray("master")
                               << QByteArray("Y") << QByteArray("N");
    QTest::newRow("nobody") << QStringList { "--tx", "no" } << QByteArray("N") << QByteArray("master")
                            << QByteArray("N") << QByteArray("N");
    QTest::newRow("with password") << QStringList { "--tx", "op:pw" } << QByteArray("P") << QByteArray("master")
                                   << QByteArray("Y") << QByteArray("N");
    QTest::newRow("slave") << QStringList { "--tx", "yes", "--slave" } << QByteArray("Y") << QByteArray("slave")
                           << QByteArray("Y") << QByteArray("N");
}

void TestSimTransmit::questionsAnsweredFromPolicy()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, server);
    QFETCH(QByteArray, role);
    QFETCH(QByteArray, cantxOp);
    QFETCH(QByteArray, cantxOther);
    const QString record = dir.filePath("questions.wav");
    QVERIFY(startSim(options + QStringList { "--tx-record", record }));
    QTcpSocket socket;
    QVERIFY(rawConnect(socket));
    QCOMPARE(ask(socket, "q-server"), "q-server:orvo-simserver " + server);
    QCOMPARE(ask(socket, "q-master"), "q-master:" + role);
    QCOMPARE(ask(socket, "q-cantx#op"), "q-cantx:" + cantxOp);
    // The question with an empty user name after '#' must always get N, whatever the policy.
    QCOMPARE(ask(socket, "q-cantx#"), "q-cantx:" + cantxOther);

    // A slave's "mox on" is refused like the policy's.
    socket.write(QByteArray("mox on op pw").leftJustified(64, '\0'));
    socket.write(QByteArray("mic ") + QByteArray(58, '\x55') + QByteArray(2, '\0'));
    socket.flush();
    // The key is refused when the policy lets nobody transmit or when this connection is the
    // receiver's slave.
    const bool refused = server == "N" || role == "slave";
    if (refused) {
        QTRY_VERIFY_WITH_TIMEOUT(simOutput().contains("transmit refused from 127.0.0.1"), 5000);
        QVERIFY(!simOutput().contains("transmit on"));
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(simOutput().contains("transmit on from 127.0.0.1"), 5000);
    }
}

// Every byte after "mic " is a sample, 0x00 (a loud one) included, and each
// block's arrival is written down.
void TestSimTransmit::micBlocksAreBinaryAndTimed()
{
    const QString record = dir.filePath("binary.wav");
    const QString arrivals = dir.filePath("arrivals.txt");
    QVERIFY(startSim({ "--tx-record", record, "--tx-arrivals", arrivals }));
    QTcpSocket socket;
    QVERIFY(rawConnect(socket));
    socket.write(QByteArray("mox on").leftJustified(64, '\0'));
    constexpr int Blocks = 20;
    for (int k = 0; k < Blocks; ++k) {
        QByteArray samples(58, '\0');
        // Block k carries its single 0xD5 at position k, so the recording shows where each block's
        // samples landed.
        samples[k] = char(0xD5); // zero level, somewhere in the block
        socket.write(QByteArray("mic ") + samples + QByteArray(2, '\0'));
        socket.flush();
        QTest::qWait(5);
    }
    socket.write(QByteArray("mox off").leftJustified(64, '\0'));
    socket.flush();
    QTRY_VERIFY_WITH_TIMEOUT(simOutput().contains("transmit off from 127.0.0.1"), 5000);
    int rate = 0;
    const QVector<qint16> recorded = wavSamples(record, &rate);
    // Twenty blocks of 58 samples make exactly 1160 recorded samples, with the NUL bytes of every
    // block included.
    QCOMPARE(recorded.size(), Blocks * 58);
    // Each block's one 0xD5 where it was sent, the loud 0x00 samples around it.
    QCOMPARE(recorded.at(0), alawDecode(0xD5));
    QCOMPARE(recorded.at(1), alawDecode(0x00));
    QVERIFY(std::abs(recorded.at(1)) > 4000);
    // Index 59 is block 1 at position 1, where its 0xD5 was sent; index 58 is block 1's first
    // sample, a 0x00.
    QCOMPARE(recorded.at(58 + 1), alawDecode(0xD5));
    QCOMPARE(recorded.at(58), alawDecode(0x00));

    QFile file(arrivals);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The arrivals file has one line per mic block, holding a time and the 58 samples it carried.
    // The times must never go backwards.
    const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
    QCOMPARE(lines.size(), Blocks);
    double last = 0;
    for (const QByteArray& line : lines) {
        const QList<QByteArray> fields = line.split(' ');
        QCOMPARE(fields.size(), 2);
        QCOMPARE(fields[1], QByteArray("58"));
        const double t = fields[0].toDouble();
        QVERIFY(t >= last);
        last = t;
    }
}

void TestSimTransmit::closeWithoutMoxOffCanStayKeyed_data()
{
    QTest::addColumn<bool>("keep");
    QTest::newRow("closing unkeys") << false;
    QTest::newRow("--tx-keep-on-close") << true;
}

void TestSimTransmit::closeWithoutMoxOffCanStayKeyed()
{
    QFETCH(bool, keep);
    QVERIFY(startSim(keep ? QStringList { "--tx-keep-on-close" } : QStringList {}));
    {
        // The socket lives only inside this block, so the connection is gone before the log is
        // checked, whether the key stays on or not.
        QTcpSocket socket;
        QVERIFY(rawConnect(socket));
        socket.write(QByteArray("mox on").leftJustified(64, '\0'));
        socket.flush();
        QTRY_VERIFY_WITH_TIMEOUT(simOutput().contains("transmit on from 127.0.0.1"), 5000);
        socket.disconnectFromHost();
    }
    if (keep) {
        QTRY_VERIFY_WITH_TIMEOUT(simOutput().contains("transmit left on by 127.0.0.1"), 5000);
        // With --tx-keep-on-close the log must report the key left on and never a transmit off.
        // Without it, closing must unkey.
        QVERIFY(!simOutput().contains("transmit off"));
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(simOutput().contains("transmit off from 127.0.0.1"), 5000);
        QVERIFY(!simOutput().contains("transmit left on"));
    }
}

QTEST_GUILESS_MAIN(TestSimTransmit)
#include "tst_simtransmit.moc"
