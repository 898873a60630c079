// The QtRadio back-end against a real TCP peer on loopback: its 64-byte
// commands, the packets it turns into reports, and its connection handling.

#include "clientmessages.h"
#include "core/debug.h"
#include "loopbackpeer.h"
#include "messagelog.h"
#include "sdr/sdrqtradio.h"
#include "sdrrecorder.h"
#include "slowpeer.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtEndian>
#include <QtTest>
#include <atomic>
#include <cmath>
#include <functional>
#include <thread>

using Operation = std::function<void(SdrQtRadio&)>;
// Registers the std::function alias as a metatype so QTest data columns can carry a step to run
// against the back-end before or during a row.
Q_DECLARE_METATYPE(Operation)

namespace {

// Every peer listens on IPv4 loopback, and the log check in receiverNumberAddsToBasePort compares
// against this exact text.
const QString Localhost = QStringLiteral("127.0.0.1");
// The text commands that startRX sends. In commandsOnConnect they come after the two questions and
// before the restored tuning; when already connected, startRX sends just these.
const QStringList StartSequence { "SetIQEnable false", "setMode 0", "SetIQEnable true", "setClient QtRadio",
    "setpwsmode 0", "setEncoding 0", "startAudioStream 800 8000 1 0" };
// Asked at every connection, before anything else.
const QStringList Questions { "q-server", "q-master" };
// Each change of frequency or mode asks whether this user may transmit there.
QStringList restoreWithAgc(int agc, const QString& user = QString())
{
    // With an empty user the question ends in a bare '#': restoreWithAgc(2) gives "q-cantx#" and
    // restoreWithAgc(2, "op") gives "q-cantx#op".
    const QString question = QStringLiteral("q-cantx#") + user;
    return { "setFrequency 7100000", question, "setMode 0", question, "setFilter -3000 -300",
        QStringLiteral("*SetAGC %1").arg(agc), QStringLiteral("setagc %1").arg(agc) };
}
// What a fresh back-end restores at connect when nothing was set: 7100000 Hz, mode 0, filter
// -3000..-300 and AGC 2, sent both as the starred hardware command and as the DSP one.
const QStringList DefaultRestore = restoreWithAgc(2);

// Splits the raw bytes the peer received into the list of text commands, using the parsing in
// ClientMessages.
QStringList commands(const QByteArray& bytes)
{
    return ClientMessages::qtRadioCommands(bytes);
}

// Returns every command the peer received before a marker sent now. Commands go out in the order
// they are issued on one TCP stream, so once the marker has arrived, everything issued earlier has
// arrived too.
QStringList commandsBeforeMarker(SdrQtRadio& sdr, LoopbackPeer& peer)
{
    // A command the back-end does not remember for the next connection.
    const QString marker = QStringLiteral("*selectantenna 77");
    const QString markerEnd = marker;
    sdr.setAntenna(77);
    QStringList seen;
    QElapsedTimer clock;
    clock.start();
    // Polls every 5 ms for up to 5 s, re-parsing everything received so far on each pass.
    while (!(seen = commands(peer.received())).contains(markerEnd) && clock.elapsed() < 5000)
        QTest::qWait(5);
    // On a timeout the list gets an extra entry, so the caller's QCOMPARE fails and shows what did
    // arrive.
    if (!seen.contains(markerEnd))
        return seen << QStringLiteral("marker missing");
    // indexOf finds the first copy of the marker, so a "*selectantenna 77" issued earlier by the
    // row itself would cut the list at that point.
    return seen.mid(0, seen.indexOf(marker));
}

// A spectrum packet as real servers send it: header version, the meter as
// signed 16 bits, a second meter, the sample rate and the LO offset.
QByteArray spectrumPacket(int bins, int meter, quint32 rate, int loOffset = 9000, char level = char(0x50))
{
    // A 15-byte header followed by one byte per bin, every bin set to level: bin count at byte 3,
    // meter at 5, second meter at 7, a 4-byte rate at 9 and the offset at 13. For example, 1024
    // bins give a 1039-byte packet.
    QByteArray packet(15 + bins, level);
    auto* p = reinterpret_cast<uchar*>(packet.data());
    p[0] = 0;
    p[1] = 2;
    p[2] = 1;
    // All multi-byte fields are big-endian, and the meter is cast to 16 signed bits, so -75 goes
    // out as 0xFF 0xB5.
    qToBigEndian<quint16>(quint16(bins), p + 3);
    qToBigEndian<qint16>(qint16(meter), p + 5);
    // The second meter is fixed at -120 in every packet built here.
    qToBigEndian<qint16>(qint16(-120), p + 7);
    qToBigEndian<quint32>(rate, p + 9);
    qToBigEndian<qint16>(qint16(loOffset), p + 13);
    return packet;
}

QByteArray answerPacket(const QByteArray& text)
{
    // An answer is '4', then its length as two decimal digits, then the text: "OK" becomes "402OK"
    // and "Invalid Command" becomes "415Invalid Command". rightJustified does not truncate, so
    // text over 99 bytes would give three digits.
    return "4" + QByteArray::number(text.size()).rightJustified(2, '0') + text;
}

QByteArray audioPacket(int size, char alaw)
{
    // Five header bytes (type 1 at byte 0, then 2 and 1, then the count big-endian at byte 3)
    // followed by size bytes all equal to alaw, so audioPacket(800, x) is 805 bytes long.
    QByteArray packet(5 + size, alaw);
    auto* p = reinterpret_cast<uchar*>(packet.data());
    p[0] = 1;
    p[1] = 2;
    p[2] = 1;
    qToBigEndian<quint16>(quint16(size), p + 3);
    return packet;
}

} // namespace

// Each test builds its own peer, back-end and SdrRecorder, so no connection or recorded report
// carries over from one row to the next.
class TestSdrQtRadio : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void commandsOnConnect_data();
    void commandsOnConnect();
    void commandWhileConnected_data();
    void commandWhileConnected();
    void packets_data();
    void packets();
    void answersAreLogged_data();
    void answersAreLogged();
    void carrierAtItsFrequency_data();
    void carrierAtItsFrequency();
    void receiverNumberAddsToBasePort();
    void moxAndMicBlocks_data();
    void moxAndMicBlocks();
    void unkeyedOnDisconnect();
    void serverAnswersDecideKeying_data();
    void serverAnswersDecideKeying();
    void keyingWaitsForTheAnswer_data();
    void keyingWaitsForTheAnswer();
    void refusalWhileKeyedUnkeys();
    void roleAskedAgainWhileConnected();
    void worksOnItsOwnThread();
    void moxOffLeavesAtEveryEnding_data();
    void moxOffLeavesAtEveryEnding();

private:
    // Shared by the tests that need no credentials set before connecting.
    void connectTo(SdrQtRadio& sdr, LoopbackPeer& peer, SdrRecorder& recorder);
};

void TestSdrQtRadio::initTestCase()
{
    // Installs the log capture once for the whole run; init then empties it before each row.
    MessageLog::install();
}

void TestSdrQtRadio::init()
{
    // Emptied before every row, so filters over MessageLog::lines() see only what that row logged.
    MessageLog::clear();
}

void TestSdrQtRadio::connectTo(SdrQtRadio& sdr, LoopbackPeer& peer, SdrRecorder& recorder)
{
    // Points the back-end at the peer and connects, then waits for both sides: the recorder's
    // connect state reaching 1, and the peer having accepted the socket.
    sdr.setServer(Localhost, peer.port());
    sdr.connectServer(true);
    QTRY_COMPARE(recorder.lastConnect(), 1);
    QTRY_VERIFY(peer.hasClient());
}

void TestSdrQtRadio::commandsOnConnect_data()
{
    QTest::addColumn<Operation>("before");
    QTest::addColumn<QStringList>("expected");
    // Without startRX nothing of StartSequence is sent, only the two questions and the default
    // restore.
    QTest::newRow("no start wanted") << Operation([](SdrQtRadio&) {}) << Questions + DefaultRestore;
    QTest::newRow("start wanted, stored values follow") << Operation([](SdrQtRadio& sdr) {
        // Values set while disconnected: frequency, mode, filter and AGC reappear after
        // StartSequence in place of the defaults, while gain, antenna and FFT size leave no
        // command at all.
        sdr.setRXFreq(14074000);
        sdr.setMode(1);
        sdr.setFilter(100, 2800);
        // Remembered and sent at connect: the server's own AGC is not the
        // one the window shows.
        sdr.setAGC(3);
        // Not remembered while disconnected.
        sdr.setGain(1);
        sdr.setAntenna(1);
        sdr.setFFT(0, 2048);
        sdr.startRX();
    })
                                                        << Questions + StartSequence
            + QStringList { "setFrequency 14074000", "q-cantx#", "setMode 1", "q-cantx#", "setFilter 100 2800",
                  "*SetAGC 3", "setagc 3" };
    // startRX followed by stopRX before connecting leaves the connect output the same as never
    // starting.
    QTest::newRow("stopRX cancels the pending start") << Operation([](SdrQtRadio& sdr) {
        sdr.startRX();
        sdr.stopRX();
    }) << Questions + DefaultRestore;
}

void TestSdrQtRadio::commandsOnConnect()
{
    QFETCH(Operation, before);
    QFETCH(QStringList, expected);
    LoopbackPeer peer;
    SdrQtRadio sdr(Localhost, peer.port());
    SdrRecorder recorder(sdr);
    // Runs the row's setup before connecting, so only what the back-end stored can reach the wire.
    before(sdr);
    connectTo(sdr, peer, recorder);
    // The marker is sent after connecting, so the list is exactly what connecting produced.
    QCOMPARE(commandsBeforeMarker(sdr, peer), expected);
    // A single connect event with state 1, and a single "connected" log line, show that the setup
    // caused no extra connection.
    QCOMPARE(recorder.connects, QList<int> { 1 });
    QCOMPARE(MessageLog::lines().filter("connected"), QStringList { "connected" });
}

void TestSdrQtRadio::commandWhileConnected_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("setRXFreq") << Operation([](SdrQtRadio& s) { s.setRXFreq(7100000); })
                               << QStringList { "setFrequency 7100000", "q-cantx#" };
    // 3000000000 is above the signed 32-bit range, and the command must still show it as an
    // unsigned number.
    QTest::newRow("setRXFreq unsigned") << Operation([](SdrQtRadio& s) { s.setRXFreq(3000000000u); })
                                        << QStringList { "setFrequency 3000000000", "q-cantx#" };
    // Negative filter edges go out as signed decimals, in the order given.
    QTest::newRow("setFilter negative") << Operation([](SdrQtRadio& s) { s.setFilter(-2700, -100); })
                                        << QStringList { "setFilter -2700 -100" };
    QTest::newRow("setMode") << Operation([](SdrQtRadio& s) { s.setMode(6); })
                             << QStringList { "setMode 6", "q-cantx#" };
    QTest::newRow("setGain") << Operation([](SdrQtRadio& s) { s.setGain(1); }) << QStringList { "*activatepreamp 1" };
    // One AGC value always yields two commands, the starred hardware one first.
    QTest::newRow("setAGC: hardware and DSP")
        << Operation([](SdrQtRadio& s) { s.setAGC(4); }) << QStringList { "*SetAGC 4", "setagc 4" };
    QTest::newRow("setAGC fixed") << Operation([](SdrQtRadio& s) { s.setAGC(0); })
                                  << QStringList { "*SetAGC 0", "setagc 0" };
    QTest::newRow("setAntenna") << Operation([](SdrQtRadio& s) { s.setAntenna(1); })
                                << QStringList { "*selectantenna 1" };
    // As these two rows show, -20 turns the preamp off with 20 of attenuation, and 10 turns it on
    // with 10 of attenuation.
    QTest::newRow("setPreamp -20") << Operation([](SdrQtRadio& s) { s.setPreamp(-20); })
                                   << QStringList { "*activatepreamp 0", "*setattenuator 20" };
    QTest::newRow("setPreamp 10") << Operation([](SdrQtRadio& s) { s.setPreamp(10); })
                                  << QStringList { "*activatepreamp 1", "*setattenuator 10" };
    QTest::newRow("stopRX") << Operation([](SdrQtRadio& s) { s.stopRX(); }) << QStringList { "stopAudioStream" };
    QTest::newRow("startRX") << Operation([](SdrQtRadio& s) { s.startRX(); }) << StartSequence;
    // Repeated keying states collapse: two setTX(true) give one "mox on", and two setTX(false)
    // give one "mox off".
    QTest::newRow("setTX") << Operation([](SdrQtRadio& s) {
        s.setTX(true);
        s.setTX(true);
        s.setTX(false);
        s.setTX(false);
    }) << QStringList { "mox on", "mox off" };
    // None of these calls produces a command, so the list before the marker is empty.
    QTest::newRow("ignored operations") << Operation([](SdrQtRadio& s) {
        s.setFFT(0, 512);
        s.setTXFreq(14000000);
        s.setFFTSampleRate(192000);
        s.setNotch(1);
        s.setSampleRate(48000);
        s.setTXPower(5);
        s.setTwoToneTest(true, 700, 0.5, 1900, 0.5);
        s.setTXDelay(10);
        s.setNBLevel(255);
        s.setSquelch(3);
        s.setAudioComp(2);
        s.setPresel(1);
        s.setQtRadioRX(3);
    }) << QStringList {};
}

void TestSdrQtRadio::commandWhileConnected()
{
    QFETCH(Operation, operation);
    QFETCH(QStringList, expected);
    LoopbackPeer peer;
    SdrQtRadio sdr(Localhost, peer.port());
    SdrRecorder recorder(sdr);
    connectTo(sdr, peer, recorder);
    // Drains and clears the connect output first, so the second marker call sees only what the
    // operation sent.
    QCOMPARE(commandsBeforeMarker(sdr, peer), Questions + DefaultRestore);
    peer.clearReceived();
    operation(sdr);
    QCOMPARE(commandsBeforeMarker(sdr, peer), expected);
}

void TestSdrQtRadio::packets_data()
{
    QTest::addColumn<QList<QByteArray>>("writes");
    QTest::addColumn<QStringList>("reports");
    QTest::addColumn<QStringList>("warnings");

    // A 1039-byte spectrum packet and an 805-byte audio packet, reused by most rows.
    const QByteArray spectrum = spectrumPacket(1024, -217, 192000);
    const QByteArray audio = audioPacket(800, char(0xd5));
    // The reports a spectrum packet turns into, in this order: bin count, meter, sample rate.
    const QStringList spectrumReports { "fft 1024", "RSSI -217", "FFT_SAMPLE_RATE 192000" };

    // Nothing follows these writes: a packet left for the next arrival would never come out.
    QTest::newRow("spectrum and audio in one write")
        << QList<QByteArray> { spectrum + audio } << spectrumReports + QStringList { "audio 1600 8" } << QStringList {};
    // Reports follow the order of the packets within a single write.
    QTest::newRow("audio and spectrum in one write")
        << QList<QByteArray> { audio + spectrum } << QStringList { "audio 1600 8" } + spectrumReports << QStringList {};
    // The cuts fall at byte 4, inside the bin count, and at byte 504, inside the bins, so both the
    // header and the body cross reads.
    QTest::newRow("packet split over writes") << QList<QByteArray> { spectrum.left(4), spectrum.mid(4, 500),
        spectrum.mid(504) } << spectrumReports << QStringList {};
    // -75 in 16 signed bits is 0xFFB5. Reading only the low byte, or reading it unsigned, would
    // not give -75.
    QTest::newRow("meter -75 in the low byte")
        << QList<QByteArray> { spectrumPacket(16, -75, 8000) }
        << QStringList { "fft 16", "RSSI -75", "FFT_SAMPLE_RATE 8000" } << QStringList {};
    QTest::newRow("audio of 2000 bytes") << QList<QByteArray> { audioPacket(2000, char(0x55)) }
                                         << QStringList { "audio 4000 -8" } << QStringList {};
    // The first write is audio with its type byte 1 replaced by 7, 805 bytes in all. All of it is
    // dropped with one warning, and the intact audio packet in the next write is still parsed.
    QTest::newRow("unknown type drops what is held")
        << QList<QByteArray> { "\x07" + audio.mid(1), audio } << QStringList { "audio 1600 8" }
        << QStringList { "QtRadio server sent unknown packet type 0x07; 805 bytes dropped" };
    const QByteArray invalid = answerPacket("Invalid Command");
    // Answers make no report, but the spectrum and audio between them still do, which shows the
    // parser steps over each answer by its length.
    QTest::newRow("answers among packets: every packet is handled")
        << QList<QByteArray> { invalid + spectrum + answerPacket("OK") + audio + invalid }
        << spectrumReports + QStringList { "audio 1600 8" } << QStringList {};
    QTest::newRow("answer alone, then packets") << QList<QByteArray> { answerPacket("OK"), audio + spectrum }
                                                << QStringList { "audio 1600 8" } + spectrumReports << QStringList {};
    // The '4' ends one write and its length starts the next, yet the audio after the answer is
    // still parsed.
    QTest::newRow("answer split after its type byte")
        << QList<QByteArray> { audio + "4", "15Invalid Command" + audio }
        << QStringList { "audio 1600 8", "audio 1600 8" } << QStringList {};
    // "4x2OK" has a non-digit where the length belongs. The 5 answer bytes and the 805 audio bytes
    // held behind them, 810 in all, are dropped.
    QTest::newRow("answer length not in digits drops what is held")
        << QList<QByteArray> { "4x2OK" + audio, audio } << QStringList { "audio 1600 8" }
        << QStringList { "QtRadio server sent an answer without a two-digit length; 810 bytes dropped" };
}

void TestSdrQtRadio::packets()
{
    QFETCH(QList<QByteArray>, writes);
    QFETCH(QStringList, reports);
    QFETCH(QStringList, warnings);
    LoopbackPeer peer;
    SdrQtRadio sdr(Localhost, peer.port());
    SdrRecorder recorder(sdr);
    connectTo(sdr, peer, recorder);
    // The 100 ms pause gives the back-end time to read each piece before the next is sent, so the
    // split rows reach it in pieces.
    for (const QByteArray& write : writes) {
        peer.send(write);
        QTest::qWait(100);
    }
    // The recorder's list must match in full, so a packet held back waiting for more bytes fails
    // the row.
    QTRY_COMPARE(recorder.reports, reports);
    QCOMPARE(recorder.connects, QList<int> { 1 });
    // Rows without a fault expect an empty list, so any stray warning fails them.
    QCOMPARE(MessageLog::lines().filter("QtRadio server sent"), warnings);
}

void TestSdrQtRadio::answersAreLogged_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QStringList>("logged");
    QTest::newRow("debug level 2") << 2 << QStringList { "answer: Invalid Command", "answer: OK", "answer: a?b?" };
    QTest::newRow("debug level 1") << 1 << QStringList {};
}

void TestSdrQtRadio::answersAreLogged()
{
    QFETCH(int, level);
    QFETCH(QStringList, logged);
    // debugLevel is a global, so its old value is saved and put back for later tests.
    const int oldLevel = debugLevel;
    debugLevel = level;
    LoopbackPeer peer;
    SdrQtRadio sdr(Localhost, peer.port());
    SdrRecorder recorder(sdr);
    connectTo(sdr, peer, recorder);
    // Control bytes of the text do not reach the terminal.
    peer.send(answerPacket("Invalid Command") + answerPacket("OK")
        + answerPacket("a\x1b"
                       "b\n")
        + audioPacket(80, 0));
    // The audio packet comes last, so its report means every answer before it has been handled and
    // logged.
    QTRY_COMPARE(recorder.reports.size(), 1);
    debugLevel = oldLevel;
    // At level 2 each answer is logged with its control bytes shown as '?'; at level 1 none is
    // logged.
    QCOMPARE(MessageLog::lines().filter("answer:"), logged);
}

void TestSdrQtRadio::carrierAtItsFrequency_data()
{
    QTest::addColumn<int>("bins");
    QTest::addColumn<int>("offset");
    QTest::newRow("4096 bins, 9000 Hz") << 4096 << 9000;
    QTest::newRow("1024 bins, 9000 Hz") << 1024 << 9000;
    QTest::newRow("4096 bins, -9000 Hz") << 4096 << -9000;
    QTest::newRow("2048 bins, odd 1001 Hz") << 2048 << 1001;
    QTest::newRow("no offset") << 4096 << 0;
}

void TestSdrQtRadio::carrierAtItsFrequency()
{
    // The server centres its frame on tuned - offset: a carrier 1500 Hz above
    // the tuned frequency arrives (1500 + offset) Hz above the middle bin and
    // must be shown 1500 Hz above it.
    QFETCH(int, bins);
    QFETCH(int, offset);
    const quint32 rate = 192000;
    // Worked for 4096 bins and offset 9000: binHz is 46.875, so the carrier is written into bin
    // 2048 + 224 and must be shown at 2048 + 32.
    const double binHz = double(rate) / bins;
    QByteArray packet = spectrumPacket(bins, -73, rate, offset, char(110));
    // Every bin reads 110 except one set to 60, placed (1500 + offset) Hz above the middle; the 15
    // skips the header.
    packet[15 + bins / 2 + int(std::lround((1500 + offset) / binHz))] = char(60);

    LoopbackPeer peer;
    SdrQtRadio sdr(Localhost, peer.port());
    SdrRecorder recorder(sdr);
    QSignalSpy measured(&sdr, &Sdr::fftMeasured);
    connectTo(sdr, peer, recorder);
    peer.send(packet);
    QTRY_COMPARE(recorder.lastSpectrum.size(), bins);
    // For 2048 bins and offset 1001, binHz is 93.75: the carrier is sent at bin 1024 + 27 and
    // expected at 1024 + 16.
    QCOMPARE(recorder.lastSpectrum.indexOf(char(60)), bins / 2 + int(std::lround(1500 / binHz)));
    // Exactly one bin is 60, and all the others, including those the shift brings in, read 110.
    QCOMPARE(recorder.lastSpectrum.count(char(110)), bins - 1);
    // The strip the server did not send is reported before the frame.
    const int unsent = int(std::lround(std::abs(offset) / binHz));
    QCOMPARE(measured.size(), unsent == 0 ? 0 : 1);
    if (unsent > 0) {
        // A positive offset gives the arguments 0 and bins - unsent, e.g. 0 and 3904 for 4096
        // bins; a negative one gives unsent and bins.
        QCOMPARE(measured.at(0).at(0).toInt(), offset > 0 ? 0 : unsent);
        QCOMPARE(measured.at(0).at(1).toInt(), offset > 0 ? bins - unsent : bins);
    }
}

void TestSdrQtRadio::receiverNumberAddsToBasePort()
{
    LoopbackPeer peer;
    // The base port is three below the peer's, so only receiver number 3 added to it reaches the
    // peer.
    const quint16 base = quint16(peer.port() - 3);
    const int linesBefore = MessageLog::lines().size();
    SdrQtRadio sdr(Localhost, base);
    SdrRecorder recorder(sdr);
    // Made but not connected: nothing to say at the default level.
    QCOMPARE(MessageLog::lines().size(), linesBefore);
    sdr.setQtRadioRX(3);
    sdr.connectServer(true);
    QCOMPARE(MessageLog::lines().last(), QStringLiteral("connect 127.0.0.1 %1").arg(peer.port()));
    QTRY_COMPARE(recorder.lastConnect(), 1);
    // The peer sees exactly one connection.
    QTRY_COMPARE(peer.connectionCount(), 1);
}

// The transmitter's commands and audio as 64-byte blocks: text, or "mic "
// with its 58 binary samples.
QStringList blocks(const QByteArray& bytes)
{
    QStringList out;
    // Only whole 64-byte blocks are read; a trailing partial block is ignored.
    for (int position = 0; position + 64 <= bytes.size(); position += 64) {
        const QByteArray block = bytes.mid(position, 64);
        // A mic block is 4 bytes of "mic " and 58 sample bytes. Only its first four bytes, as 8
        // hex digits, are kept for comparison; a text block is cut at its first NUL.
        if (block.startsWith("mic "))
            out << QStringLiteral("mic %1").arg(QString::fromLatin1(block.mid(4, 58).toHex()).left(8));
        else
            out << QString::fromUtf8(block.left(block.indexOf('\0')));
    }
    return out;
}

void TestSdrQtRadio::moxAndMicBlocks_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("on");
    QTest::addColumn<QString>("off");
    QTest::addColumn<QString>("logged");
    // With no credentials the mox commands are bare.
    QTest::newRow("open server") << QString() << QString() << "mox on"
                                 << "mox off"
                                 << "transmit on (mox on)";
    // With credentials, both mox commands carry user and password, while the log shows the
    // password as asterisks.
    QTest::newRow("server checking rights") << "op"
                                            << "Secret-77"
                                            << "mox on op Secret-77"
                                            << "mox off op Secret-77"
                                            << "transmit on (mox on op *****)";
}

void TestSdrQtRadio::moxAndMicBlocks()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, on);
    QFETCH(QString, off);
    QFETCH(QString, logged);
    LoopbackPeer peer;
    SdrQtRadio sdr(Localhost, peer.port());
    SdrRecorder recorder(sdr);
    // Credentials set before connecting also change the q-cantx questions, which then carry the
    // user name.
    sdr.setTXCredentials(user, password);
    sdr.setServer(Localhost, peer.port());
    sdr.connectServer(true);
    QTRY_COMPARE(recorder.lastConnect(), 1);
    QTRY_VERIFY(peer.hasClient());
    QTRY_COMPARE(commands(peer.received()), Questions + restoreWithAgc(2, user));
    peer.clearReceived();

    // Not keyed: nothing goes out.
    sdr.transmitAudio(QByteArray(400, '\0'));
    sdr.setTX(true);
    // 100 samples of 4096 (A-law 0x85) in odd pieces: one block now.
    QByteArray samples;
    for (int i = 0; i < 100; ++i)
        samples += QByteArray::fromHex("0010"); // 4096
    // The 100 samples are 200 bytes; cutting at byte 33 splits a sample in two, and the back-end
    // must join the halves.
    sdr.transmitAudio(samples.left(33));
    sdr.transmitAudio(samples.mid(33));
    sdr.transmitAudio(samples.left(32)); // 16 more: 116 in all, two blocks
    sdr.setTX(false);
    // After "mox off" audio is dropped, so nothing more reaches the wire.
    sdr.transmitAudio(samples);
    const QString mic = QStringLiteral("mic ") + QString("85").repeated(4);
    QTRY_COMPARE(blocks(peer.received()), (QStringList { on, mic, mic, off }));
    // Exactly 256 bytes: each command and mic block is one 64-byte block, so nothing else and no
    // partial block was sent.
    QCOMPARE(peer.received().size(), 4 * 64);
    QVERIFY(MessageLog::lines().contains(logged));
    // Every log line is scanned for the raw password; the check applies only when a row sets one.
    for (const QString& line : MessageLog::lines())
        QVERIFY2(password.isEmpty() || !line.contains(password), qPrintable(line));
}

void TestSdrQtRadio::unkeyedOnDisconnect()
{
    LoopbackPeer peer;
    SdrQtRadio sdr(Localhost, peer.port());
    SdrRecorder recorder(sdr);
    sdr.setServer(Localhost, peer.port());
    sdr.connectServer(true);
    QTRY_VERIFY(peer.hasClient());
    // No answers have been sent, yet keying takes effect at once.
    sdr.setTX(true);
    QVERIFY(sdr.isKeyed());
    sdr.connectServer(false);
    // Disconnecting unkeys, and "mox off" is the last command the peer received.
    QTRY_COMPARE(recorder.lastConnect(), 0);
    QVERIFY(!sdr.isKeyed());
    // The failure message joins all received commands with '|'.
    QTRY_VERIFY2(
        commands(peer.received()).endsWith(QStringLiteral("mox off")), qPrintable(commands(peer.received()).join('|')));
    // Keying while disconnected does nothing.
    sdr.setTX(true);
    QVERIFY(!sdr.isKeyed());
}

void TestSdrQtRadio::serverAnswersDecideKeying_data()
{
    QTest::addColumn<QList<QByteArray>>("answers");
    QTest::addColumn<bool>("credentials");
    QTest::addColumn<QString>("refusal");
    // Across the rows, the letter in the q-server answer sets the policy (Y lets anyone, N refuses
    // all, P needs credentials), q-master gives the role, and q-cantx gives the per-user answer.
    QTest::newRow("open server") << QList<QByteArray> { "q-server:sim Y", "q-master:master", "q-cantx:Y" } << false
                                 << QString();
    // A server says no to an empty user name whatever its policy.
    QTest::newRow("open server, no user named")
        << QList<QByteArray> { "q-server:sim Y", "q-master:master", "q-cantx:N" } << false << QString();
    QTest::newRow("open server, the named user not here")
        << QList<QByteArray> { "q-server:sim Y", "q-master:master", "q-cantx:N" } << true
        << "transmit refused: server does not let this user "
           "transmit here (frequency or mode)";
    QTest::newRow("receive only") << QList<QByteArray> { "q-server:sim N", "q-master:master", "q-cantx:N" } << false
                                  << "transmit refused: server allows no transmitting";
    // The slave role refuses keying even when every other answer is yes.
    QTest::newRow("slave") << QList<QByteArray> { "q-server:sim Y", "q-master:slave", "q-cantx:Y" } << false
                           << "transmit refused: this client is the receiver's slave (another client came first)";
    // With P and no credentials, the refusal names the settings keys instead of blaming the user.
    QTest::newRow("password wanted, none set") << QList<QByteArray> { "q-server:sim P", "q-master:master",
        "q-cantx:N" } << false << "transmit refused: server needs QtRadio/txUser and QtRadio/txPassword";
    QTest::newRow("user may not") << QList<QByteArray> { "q-server:sim P", "q-master:master", "q-cantx:N" } << true
                                  << "transmit refused: server does not let this user transmit here (frequency or "
                                     "mode)";
}

// A server that answers every question at connect: a refusal is known
// before the key press, and nothing goes on the wire.
void TestSdrQtRadio::serverAnswersDecideKeying()
{
    QFETCH(QList<QByteArray>, answers);
    QFETCH(bool, credentials);
    QFETCH(QString, refusal);
    LoopbackPeer peer;
    SdrQtRadio sdr(Localhost, peer.port());
    SdrRecorder recorder(sdr);
    QSignalSpy notes(&sdr, &Sdr::transmitNote);
    if (credentials)
        sdr.setTXCredentials("op", "Secret-77");
    connectTo(sdr, peer, recorder);
    // Waits for all nine connect commands, so the questions are out before any answer arrives.
    QTRY_COMPARE(commands(peer.received()).size(), (Questions + DefaultRestore).size());
    // Index 3 is the first q-cantx, after the two questions and setFrequency.
    QCOMPARE(commands(peer.received()).at(3), credentials ? QStringLiteral("q-cantx#op") : QStringLiteral("q-cantx#"));
    // Both q-cantx (frequency, then mode) are answered.
    for (const QByteArray& text : answers)
        peer.send(answerPacket(text));
    // The last answer is q-cantx, sent again because two q-cantx questions were asked.
    peer.send(answerPacket(answers.last()));
    // The refusal is decided from the answers alone, before any key press.
    QTRY_COMPARE(sdr.transmitRefusal(), refusal);
    peer.clearReceived();
    sdr.setTX(true);
    QCOMPARE(sdr.isKeyed(), refusal.isEmpty());
    // 116 bytes are 58 samples, exactly one mic block, so a permitted key gives "mox on", mic and
    // "mox off".
    sdr.transmitAudio(QByteArray(2 * 58, '\0'));
    sdr.setTX(false);
    if (refusal.isEmpty()) {
        QTRY_COMPARE(blocks(peer.received()).size(), 3);
        QCOMPARE(blocks(peer.received()).first(), QStringLiteral("mox on"));
    } else {
        // A refused key press sends nothing: the test waits briefly, then expects an empty buffer.
        QTest::qWait(50);
        QCOMPARE(peer.received(), QByteArray());
    }
    // None of these rows raises a transmit note.
    QCOMPARE(notes.count(), 0);
}

void TestSdrQtRadio::keyingWaitsForTheAnswer_data()
{
    QTest::addColumn<QByteArray>("policy");
    QTest::addColumn<QByteArray>("cantx");
    QTest::addColumn<bool>("keys");
    QTest::addColumn<int>("notes");
    QTest::newRow("may") << QByteArray("q-server:sim Y") << QByteArray("q-cantx:Y") << true << 0;
    QTest::newRow("may not") << QByteArray("q-server:sim Y") << QByteArray("q-cantx:N") << false << 0;
    QTest::newRow("password checked, never confirmed")
        << QByteArray("q-server:sim P") << QByteArray("q-cantx:Y") << true << 1;
    // With no answer, keying goes ahead once AnswerWaitMs has passed.
    QTest::newRow("no answer: keyed after the wait") << QByteArray("q-server:sim Y") << QByteArray() << true << 0;
}

// Tuned just before the key press: "mox on" and the first audio wait for the
// answer about the new frequency, and a "no" unkeys with its reason.
void TestSdrQtRadio::keyingWaitsForTheAnswer()
{
    QFETCH(QByteArray, policy);
    QFETCH(QByteArray, cantx);
    QFETCH(bool, keys);
    QFETCH(int, notes);
    LoopbackPeer peer;
    SdrQtRadio sdr(Localhost, peer.port());
    SdrRecorder recorder(sdr);
    QSignalSpy refused(&sdr, &Sdr::transmitRefused);
    QSignalSpy noted(&sdr, &Sdr::transmitNote);
    sdr.setTXCredentials("op", "Secret-77");
    connectTo(sdr, peer, recorder);
    QTRY_COMPARE(commands(peer.received()).size(), (Questions + DefaultRestore).size());
    // The first round of answers, all yes, clears any refusal before the retune.
    peer.send(
        answerPacket(policy) + answerPacket("q-master:master") + answerPacket("q-cantx:Y") + answerPacket("q-cantx:Y"));
    QTRY_VERIFY(sdr.transmitRefusal().isEmpty() && !sdr.isKeyed());
    QTest::qWait(50);
    // Retuning sends a fresh q-cantx#op, whose answer is still pending at the key press.
    sdr.setRXFreq(14074000);
    QTRY_COMPARE(commands(peer.received()).last(), QStringLiteral("q-cantx#op"));
    peer.clearReceived();

    QElapsedTimer clock;
    clock.start();
    sdr.setTX(true);
    // Keying reads as on at once, although nothing has left yet.
    QVERIFY(sdr.isKeyed());
    // More than the pre-roll: the first block leaves once "mox on" has.
    sdr.transmitAudio(QByteArray(2 * 58 * 6, '\0'));
    QTest::qWait(50);
    // While the answer is pending, neither "mox on" nor any audio is on the wire.
    QCOMPARE(peer.received(), QByteArray());
    if (!cantx.isEmpty())
        peer.send(answerPacket(cantx));
    if (keys) {
        QTRY_VERIFY(blocks(peer.received()).size() >= 2);
        QCOMPARE(blocks(peer.received()).at(0), QStringLiteral("mox on op Secret-77"));
        QVERIFY(blocks(peer.received()).at(1).startsWith("mic "));
        QVERIFY(sdr.isKeyed());
        if (cantx.isEmpty())
            QVERIFY2(clock.elapsed() >= TransmitRights::AnswerWaitMs - 5, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(refused.count(), 0);
    } else {
        QTRY_COMPARE(refused.count(), 1);
        QVERIFY(refused.at(0).at(0).toString().startsWith("transmit refused: server does not let"));
        QVERIFY(!sdr.isKeyed());
        // Waits out the whole answer period to show that the held "mox on" and audio are dropped,
        // not sent late.
        QTest::qWait(TransmitRights::AnswerWaitMs + 50);
        QCOMPARE(peer.received(), QByteArray());
    }
    QCOMPARE(noted.count(), notes);
    // Said once per connection.
    sdr.setTX(false);
    sdr.setTX(true);
    sdr.setTX(false);
    QCOMPARE(noted.count(), notes);
}

// Keyed and transmitting, then retuned where the server keeps this user
// from transmitting: its "no" unkeys at once, with "mox off" and one reason.
void TestSdrQtRadio::refusalWhileKeyedUnkeys()
{
    LoopbackPeer peer;
    SdrQtRadio sdr(Localhost, peer.port());
    SdrRecorder recorder(sdr);
    QSignalSpy refused(&sdr, &Sdr::transmitRefused);
    sdr.setTXCredentials("op", "Secret-77");
    connectTo(sdr, peer, recorder);
    QTRY_COMPARE(commands(peer.received()).size(), (Questions + DefaultRestore).size());
    peer.send(answerPacket("q-server:sim P") + answerPacket("q-master:master") + answerPacket("q-cantx:Y")
        + answerPacket("q-cantx:Y"));
    QTRY_VERIFY(sdr.transmitRefusal().isEmpty());
    QTest::qWait(50);
    sdr.setTX(true);
    // Permitted, so exactly one "mox on" goes out.
    QTRY_COMPARE(blocks(peer.received()).filter("mox on").size(), 1);
    sdr.setRXFreq(14074000);
    QTRY_COMPARE(commands(peer.received()).last(), QStringLiteral("q-cantx#op"));
    // The "no" to the retune question, arriving while keyed, unkeys at once.
    peer.send(answerPacket("q-cantx:N"));
    QTRY_COMPARE(refused.count(), 1);
    QVERIFY(refused.at(0).at(0).toString().startsWith("transmit refused: server does not let"));
    QVERIFY(!sdr.isKeyed());
    // Matched as a prefix because this "mox off" carries user and password.
    QTRY_COMPARE(blocks(peer.received()).filter(QRegularExpression("^mox off")).size(), 1);
    // The router's own key-up that follows sends nothing more.
    sdr.setTX(false);
    QTest::qWait(50);
    // Still only one.
    QCOMPARE(blocks(peer.received()).filter(QRegularExpression("^mox off")).size(), 1);
}

// A slave whose master left: the role asked again while connected lets it
// transmit without a new connection.
void TestSdrQtRadio::roleAskedAgainWhileConnected()
{
    LoopbackPeer peer;
    SdrQtRadio sdr(Localhost, peer.port());
    SdrRecorder recorder(sdr);
    connectTo(sdr, peer, recorder);
    QTRY_COMPARE(commands(peer.received()).size(), (Questions + DefaultRestore).size());
    // Only the policy and the role are answered here; the q-cantx questions stay unanswered.
    peer.send(answerPacket("q-server:sim Y") + answerPacket("q-master:slave"));
    QTRY_VERIFY(sdr.transmitRefusal().contains("slave"));
    sdr.setTX(true);
    // Keying as a slave is refused and leaves the back-end unkeyed.
    QVERIFY(!sdr.isKeyed());
    // The back-end asks q-master again while still connected; RoleRefreshMs plus 2 s is allowed
    // for the second question.
    QTRY_VERIFY_WITH_TIMEOUT(commands(peer.received()).count("q-master") == 2, SdrQtRadio::RoleRefreshMs + 2000);
    // A master answer clears the refusal, so the next key press takes.
    peer.send(answerPacket("q-master:master"));
    QTRY_COMPARE(sdr.transmitRefusal(), QString());
    sdr.setTX(true);
    QVERIFY(sdr.isKeyed());
}

// Started, the back-end reads and answers on a thread of its own: received
// audio is handed over on that thread, captured audio is taken from any
// thread, keying is known to the caller at once, and at the end "mox off"
// leaves before the thread ends and the object is home again.
void TestSdrQtRadio::worksOnItsOwnThread()
{
    LoopbackPeer peer;
    // SdrQtRadio is used as a QThread here: start, wait and the cast below all treat it as one.
    auto sdr = std::make_unique<SdrQtRadio>(Localhost, peer.port());
    SdrRecorder recorder(*sdr);
    std::atomic<QThread*> audioThread { nullptr };
    // DirectConnection runs the lambda on the emitting thread, so it records where audioRX came
    // from; the atomic is needed because that thread writes it.
    connect(
        sdr.get(), &Sdr::audioRX, this, [&audioThread](const QByteArray&) { audioThread = QThread::currentThread(); },
        Qt::DirectConnection);
    sdr->start();
    connectTo(*sdr, peer, recorder);
    peer.send(audioPacket(800, char(0xd5)));
    QTRY_VERIFY(audioThread.load() != nullptr);
    // audioRX came from the back-end's own thread, not from the test thread.
    QCOMPARE(audioThread.load(), static_cast<QThread*>(sdr.get()));
    QVERIFY(audioThread.load() != QThread::currentThread());

    sdr->setTX(true);
    QVERIFY(sdr->isKeyed());
    // Ten blocks from a thread of its own, as the capture hands them over.
    std::thread capture([&sdr] {
        for (int k = 0; k < 10; ++k)
            sdr->transmitAudio(QByteArray(2 * 58, '\0'));
    });
    capture.join();
    QTRY_COMPARE(blocks(peer.received()).filter("mic ").size(), 10);
    sdr->terminate();
    // wait returns false if the thread is still running after FinishMs + 1000 ms.
    QVERIFY(sdr->wait(SdrQtRadio::FinishMs + 1000));
    // Once the thread has ended, the object belongs to the test thread again.
    QCOMPARE(sdr->thread(), QThread::currentThread());
    // "mox off" is the last block even after terminate.
    QTRY_COMPARE(blocks(peer.received()).last(), QStringLiteral("mox off"));
}

void TestSdrQtRadio::moxOffLeavesAtEveryEnding_data()
{
    QTest::addColumn<QString>("ending");
    QTest::newRow("Connect off") << "disconnect";
    QTest::newRow("Connect again") << "reconnect";
    QTest::newRow("program ends") << "destroyed";
}

// A server slow to read, with the client's send buffer full of microphone
// audio and received audio unread: at the ending "mox off" still reaches the
// server, behind no more than what the system already held, and the
// connection ends with a close, not a reset. The back-end runs on its own
// thread, as in the program; the caller never waits for the goodbye.
void TestSdrQtRadio::moxOffLeavesAtEveryEnding()
{
    QFETCH(QString, ending);
    SlowPeer peer;
    auto sdr = std::make_unique<SdrQtRadio>(Localhost, peer.port());
    SdrRecorder recorder(*sdr);
    sdr->setServer(Localhost, peer.port());
    sdr->start();
    sdr->connectServer(true);
    QTRY_COMPARE(recorder.lastConnect(), 1);
    sdr->setTX(true);
    QVERIFY(sdr->isKeyed());
    // Ten minutes of audio offered in a few seconds: far more than the
    // system's buffers hold; the rest is dropped.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^QtRadio: the server took the microphone audio too slowly"));
    // 600 pieces of 16000 bytes, 9,600,000 bytes in all; the 1 ms wait keeps the event loop
    // turning between them.
    const QByteArray second(16000, '\x10');
    for (int k = 0; k < 600; ++k) {
        sdr->transmitAudio(second);
        QTest::qWait(1);
    }
    QElapsedTimer clock;
    clock.start();
    peer.readAfter(150);
    // Three endings: connect off, connect again while connected, and terminate then destroy.
    if (ending == "disconnect") {
        sdr->connectServer(false);
    } else if (ending == "reconnect") {
        sdr->connectServer(true);
    } else {
        sdr->terminate();
        // Bounded, whatever the server does.
        QVERIFY(sdr->wait(SdrQtRadio::FinishMs + 1000));
        // Destroying the object after its thread has ended is the third ending; sdr is then null,
        // so the cleanup below is skipped.
        sdr.reset();
    }
    // The caller's ending call must return within FinishMs + 1000 ms, even with the server reading
    // slowly.
    QVERIFY2(clock.elapsed() < SdrQtRadio::FinishMs + 1000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(peer.waitForEnd(5000));
    QVERIFY(peer.endedCleanly());
    const QStringList sent = blocks(peer.received());
    QVERIFY(sent.size() > 2);
    // The first block is the first question, so the stream is parsed in 64-byte blocks from its
    // very start.
    QCOMPARE(sent.first(), QStringLiteral("q-server"));
    QVERIFY(sent.contains(QStringLiteral("mox on")));
    // Exactly one "mox off" in all, whichever ending is used.
    QCOMPARE(sent.filter(QRegularExpression("^mox off")).size(), 1);
    // Nothing but the questions, receive commands and the dropped remainder
    // of the microphone audio goes after it.
    const int off = sent.indexOf(QStringLiteral("mox off"));
    // No mic block may follow "mox off".
    for (const QString& block : sent.mid(off + 1))
        QVERIFY2(!block.startsWith("mic "), qPrintable(block));
    // The disconnect and reconnect endings leave the object alive, so it is stopped here.
    if (sdr) {
        sdr->terminate();
        QVERIFY(sdr->wait(SdrQtRadio::FinishMs + 1000));
    }
}

// Creates a QCoreApplication with no GUI and runs every private slot of the class in order.
QTEST_GUILESS_MAIN(TestSdrQtRadio)
#include "tst_sdrqtradio.moc"
