/*
 * Runs DecodeService end to end. Audio blocks are played against a test clock, cut into 15 s
 * slots, and each slot is handed to an external decoder program. The results come back as decoded
 * signals, log lines and UDP datagrams. Helpers build FT8 audio with ft8sim, resampled to 8000
 * samples/s, or seeded noise, and write shell scripts that act as decoders that fail, hang or
 * print fixed lines. The tests cover a working decode, one failed slot followed by recovery, a
 * missing decoder, an unusable temporary folder and the removal of leftover folders.
 */
#include <QtTest>

#include <samplerate.h>
#include <unistd.h>

#include <QProcess>
#include <QTemporaryDir>
#include <QUdpSocket>

#include "core/passband.h"
#include "decode/decodemessage.h"
#include "decode/decodeservice.h"

namespace {
constexpr int Rate = 8000;
// 160 samples at 8000 samples/s is 20 ms, matching the 20 ms step that Player adds to the clock.
constexpr int Block = 160;
// 2026-12-17 14:30:00 UTC.
constexpr qint64 Boundary = 1797517800000LL;

// A slot of FT8 from the package's simulator, at the link's 8000 samples/s.
std::vector<qint16> simulatedSlot(const QString& dir, const QString& message, int offsetHz, int snr)
{
    // ft8sim writes its WAV file into its working directory, so it runs in the temporary folder
    // and the file name read below is the one it writes.
    QProcess sim;
    sim.setWorkingDirectory(dir);
    sim.start("ft8sim", { message, QString::number(offsetHz), "0", "0", "0", "1", QString::number(snr) });
    // A timeout or a missing file yields an empty vector, which the caller's size check then
    // catches.
    if (!sim.waitForFinished(30000))
        return {};
    QFile file(dir + "/000000_000001.wav");
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The first 44 bytes are skipped as the WAV header, and the rest is read as 16-bit samples.
    const QByteArray wav = file.readAll().mid(44);
    file.remove();
    const int frames = wav.size() / 2;
    std::vector<float> in(size_t(frames), 0.0f);
    src_short_to_float_array(reinterpret_cast<const short*>(wav.constData()), in.data(), frames);
    // The ratio of 2/3 brings the file's rate down to 8000 samples/s, and the buffer is 2/3 of the
    // input plus 16 frames of room.
    std::vector<float> out(size_t(frames) * 2 / 3 + 16);
    SRC_DATA data {};
    data.data_in = in.data();
    data.input_frames = frames;
    data.data_out = out.data();
    data.output_frames = long(out.size());
    data.src_ratio = 2.0 / 3.0;
    src_simple(&data, SRC_SINC_MEDIUM_QUALITY, 1);
    std::vector<qint16> samples(size_t(data.output_frames_gen));
    src_float_to_short_array(out.data(), samples.data(), int(samples.size()));
    // The result is cut or padded with silence to exactly 15 s, which is 120000 samples, one slot.
    samples.resize(size_t(15 * Rate), 0);
    return samples;
}

std::vector<qint16> noiseSlot()
{
    std::vector<qint16> samples(size_t(15 * Rate));
    quint32 seed = 1;
    for (qint16& s : samples) {
        // A linear congruential generator with a fixed seed gives the same noise on every call.
        // The top 12 bits minus 2048 give samples in -2048..2047.
        seed = seed * 1664525u + 1013904223u;
        s = qint16(int(seed >> 20) - 2048);
    }
    return samples;
}

// Plays slots into the service on a test clock, 20 ms a block, starting one
// second before a boundary (a slot the audio did not see from its start).
struct Player {
    DecodeService& service;
    qint64 now = Boundary - 1000;

    void play(const std::vector<qint16>& samples)
    {
        // The clock is advanced before each block is handed over, so it reads the block's end
        // time. A trailing part shorter than one block is not played.
        for (size_t i = 0; i + Block <= samples.size(); i += Block) {
            now += 20;
            service.audioRX(QByteArray(reinterpret_cast<const char*>(samples.data() + i), Block * 2));
        }
    }
    // One second of silence, 8000 samples, brings the clock up to Boundary.
    void lead() { play(std::vector<qint16>(size_t(Rate), 0)); }
};

QString writeScript(const QString& dir, const QString& name, const QString& body)
{
    const QString path = dir + "/" + name;
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(("#!/bin/sh\n" + body + "\n").toUtf8());
    file.close();
    // The script is made executable for its owner so that it can be run as the decoder program.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}
} // namespace

class TestDecodeService : public QObject {
    Q_OBJECT

private slots:
    void init();
    void decodesLogsAndSends();
    void brokenDecoderSkipsOneSlot_data();
    void brokenDecoderSkipsOneSlot();
    void missingDecoderSaysWhichPackage();
    void noTemporaryFolder();
    void leftoversRemoved();

private:
    // init runs before each test function and replaces this folder, so every test starts with an
    // empty one.
    std::unique_ptr<QTemporaryDir> dir;
};

void TestDecodeService::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
}

// The package's own simulator and decoder judge: three messages in one
// slot come back at their audio frequency, as RF above the dial, in the log
// and as UDP datagrams.
void TestDecodeService::decodesLogsAndSends()
{
    std::vector<qint16> slot(size_t(15 * Rate), 0);
    const QList<std::tuple<QString, int, int>> messages
        = { { "CQ K1ABC FN42", 600, -12 }, { "K1ABC W9XYZ EN37", 1300, -16 }, { "W9XYZ K1ABC -12", 2100, -19 } };
    for (const auto& [message, offset, snr] : messages) {
        // Each file carries its own noise: three of them hold three times
        // the noise power, which the files' 5 dB more signal makes up for.
        const std::vector<qint16> one = simulatedSlot(dir->path(), message, offset, snr + 5);
        QCOMPARE(one.size(), slot.size());
        for (size_t i = 0; i < slot.size(); ++i)
            slot[i] = qint16(std::clamp(slot[i] + one[i], -32768, 32767));
    }

    QUdpSocket listener;
    // Binding to port 0 lets the system choose a free port, which is then passed to the service.
    QVERIFY(listener.bind(QHostAddress(QHostAddress::LocalHost), 0));
    DecodeService service(nullptr, dir->path());
    Player player { service };
    // Slot times follow the played audio through player.now, not the wall clock.
    service.setClock([&player] { return player.now; });
    service.setLogPath(dir->path() + "/log/decodes.txt");
    service.setUdpTarget("127.0.0.1", listener.localPort());
    service.setTuning(14074000, Mode::Usb);
    service.setEnabled(DecodeMode::Ft8, true);
    QSignalSpy decodes(&service, &DecodeService::decoded);
    QSignalSpy done(&service, &DecodeService::slotDone);
    QSignalSpy warnings(&service, &DecodeService::warning);

    player.lead();
    player.play(slot);
    // The 200 ms of silence, Rate / 5 samples, carry the clock past the end of the slot.
    player.play(std::vector<qint16>(size_t(Rate / 5), 0));
    // The decoder runs as a real process, hence the long wait.
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 60000);
    // The second before the boundary was a slot heard in part.
    QCOMPARE(warnings.count(), 1);
    // The 14:29:45 slot held only the lead-in second.
    QVERIFY(warnings.first().first().toString().contains("14:29:45 skipped"));

    QCOMPARE(decodes.count(), 3);
    // jt9 estimates the SNR from each draw of noise, a few dB either way:
    // only the order of three signals 4 and 3 dB apart is sure.
    QList<int> snrs;
    for (const auto& [message, offset, snr] : messages) {
        // Decodes are found by their message, because the order in which they arrive is not
        // checked.
        const auto found = std::find_if(decodes.begin(), decodes.end(),
            [&message = message](const QList<QVariant>& args) { return args[0].value<Decode>().message == message; });
        QVERIFY2(found != decodes.end(), qPrintable(message));
        const Decode d = found->at(0).value<Decode>();
        // The decoded offset must lie within 2 Hz of the simulated one.
        QVERIFY2(std::abs(d.offsetHz - offset) <= 2, qPrintable(QString::number(d.offsetHz)));
        QCOMPARE(d.rfHz, 14074000 + d.offsetHz);
        QCOMPARE(d.utc, QTime(14, 30, 0));
        snrs.append(d.snr);
    }
    // Only the first and last signals, -12 and -19 dB and so 7 dB apart, are compared.
    QVERIFY2(snrs[0] > snrs[2], qPrintable(QString("%1 dB, %2 dB").arg(snrs[0]).arg(snrs[2])));

    QFile log(dir->path() + "/log/decodes.txt");
    QVERIFY(log.open(QIODevice::ReadOnly));
    // trimmed removes the final newline, so split gives one entry for each line.
    const QList<QByteArray> lines = log.readAll().trimmed().split('\n');
    QCOMPARE(lines.size(), 3);
    for (const QByteArray& line : lines) {
        QVERIFY2(line.startsWith("2026-12-17 14:30:00   14.074000 USB FT8"), line.constData());
    }

    // pendingDatagramSize is -1 while nothing has arrived, so this waits for the first datagram.
    QTRY_COMPARE(int(listener.pendingDatagramSize() > 0), 1);
    int datagrams = 0;
    while (listener.hasPendingDatagrams()) {
        QByteArray datagram(int(listener.pendingDatagramSize()), 0);
        listener.readDatagram(datagram.data(), datagram.size());
        // Every datagram starts with the same 12 header bytes that the message test pins for FT8.
        QCOMPARE(datagram.left(12).toHex(), QByteArray("adbccbda0000000200000002"));
        ++datagrams;
    }
    QCOMPARE(datagrams, 3);
}

void TestDecodeService::brokenDecoderSkipsOneSlot_data()
{
    // Each row pairs a shell snippet, which runs on the script's first call only, with text that
    // its warning must contain.
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("warning");
    // The shell kills itself with a signal, which must be reported as a crash.
    QTest::newRow("crashes") << "kill -SEGV $$"
                             << "the decoder failed (crashed)";
    QTest::newRow("fails") << "echo 'cannot open file' >&2; exit 1"
                           << "exit code 1";
    // Two lines that the parser refuses, with a clean exit, must be counted as unreadable.
    QTest::newRow("prints garbage") << "printf '\\377\\001 #### 12\\n~ ~ ~\\n'; exit 0"
                                    << "2 unreadable lines";
    // exec makes sleep the process itself, and the 2 s limit set below is the figure the warning
    // names.
    QTest::newRow("hangs") << "exec sleep 60"
                           << "took longer than 2 s";
}

// The first slot meets the failure, the second a decoder that works: one
// warning, and the next slot decodes.
void TestDecodeService::brokenDecoderSkipsOneSlot()
{
    QFETCH(QString, failure);
    const QString mark = dir->path() + "/failed-once";
    // On its first run the script creates the mark file and then meets the failure. Later runs
    // find the mark and print one FT8 line and the end mark.
    const QString script = writeScript(dir->path(), "decoder",
        QString("if [ ! -e '%1' ]; then touch '%1'; %2; fi\n"
                "echo '143015 -10  0.0 1500 ~  CQ K1ABC FN42'\necho '<DecodeFinished>   0   1        0'")
            .arg(mark, failure));
    DecodeService service(nullptr, dir->path());
    Player player { service };
    service.setClock([&player] { return player.now; });
    service.setProgram(DecodeMode::Ft8, script);
    service.setTimeLimitMs(2000);
    service.setTuning(14074000, Mode::Usb);
    service.setEnabled(DecodeMode::Ft8, true);
    QSignalSpy decodes(&service, &DecodeService::decoded);
    QSignalSpy done(&service, &DecodeService::slotDone);
    QSignalSpy warnings(&service, &DecodeService::warning);
    player.lead();
    player.play(noiseSlot());
    player.play(std::vector<qint16>(size_t(Rate / 5), 0));
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 10000);
    QCOMPARE(decodes.count(), 0);
    // One warning is for the partial 14:29:45 slot and one for the failed 14:30:00 slot, which is
    // checked last.
    QCOMPARE(warnings.count(), 2);
    const QString text = warnings.last().first().toString();
    QVERIFY2(text.startsWith("FT8 slot 14:30:00 skipped"), qPrintable(text));
    QFETCH(QString, warning);
    QVERIFY2(text.contains(warning), qPrintable(text));

    // The earlier 200 ms of silence already belong to the 14:30:15 slot, so this slot of noise
    // completes it and the script now decodes.
    player.play(noiseSlot());
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 2, 10000);
    QCOMPARE(decodes.count(), 1);
    // The recovered slot adds no warning.
    QCOMPARE(warnings.count(), 2);
}

void TestDecodeService::missingDecoderSaysWhichPackage()
{
    DecodeService service(nullptr, dir->path());
    service.setProgram(DecodeMode::Wspr, "no-such-decoder-here");
    QSignalSpy status(&service, &DecodeService::status);
    service.setEnabled(DecodeMode::Wspr, true);
    // Enabling a decoder that cannot be found emits one status naming the wsjtx package and leaves
    // the mode off.
    QCOMPARE(status.count(), 1);
    QVERIFY(status.first().first().toString().contains("wsjtx"));
    QVERIFY(!service.enabled(DecodeMode::Wspr));
    // The other modes are untouched.
    service.setEnabled(DecodeMode::Ft8, true);
    QVERIFY(service.enabled(DecodeMode::Ft8));
}

// A temporary "folder" that is a file: no slot decodes, one warning for
// the whole outage, no crash.
void TestDecodeService::noTemporaryFolder()
{
    const QString notAFolder = dir->path() + "/file";
    // A plain file at this path is passed as the temporary folder.
    QFile(notAFolder).open(QIODevice::WriteOnly);
    DecodeService service(nullptr, notAFolder);
    Player player { service };
    service.setClock([&player] { return player.now; });
    service.setProgram(
        DecodeMode::Ft8, writeScript(dir->path(), "decoder", "echo '143015 -10  0.0 1500 ~  CQ K1ABC FN42'"));
    service.setEnabled(DecodeMode::Ft8, true);
    QSignalSpy warnings(&service, &DecodeService::warning);
    QSignalSpy decodes(&service, &DecodeService::decoded);
    player.lead();
    player.play(noiseSlot());
    player.play(noiseSlot());
    player.play(std::vector<qint16>(size_t(Rate / 5), 0));
    QTRY_COMPARE(warnings.count(), 2);
    // Waiting 200 ms and counting again shows that the second slot adds no further warning.
    QTest::qWait(200);
    QCOMPARE(warnings.count(), 2);
    QVERIFY(warnings.last().first().toString().contains("no temporary folder"));
    QCOMPARE(decodes.count(), 0);
}

void TestDecodeService::leftoversRemoved()
{
    // The folder of a copy that is gone, of one that still runs (this
    // test), and a stranger's.
    QProcess gone;
    // A process that has finished supplies a pid for the folder of a copy that is gone, and 999999
    // is used when no pid is reported.
    gone.start("true", QStringList());
    QVERIFY(gone.waitForFinished());
    const qint64 deadPid = gone.processId() ? gone.processId() : 999999;
    QDir parent(dir->path());
    const QString dead = QString("orvo-decode-%1-aaaaaa").arg(deadPid == 0 ? 999999 : deadPid);
    QVERIFY(parent.mkpath(dead + "/sub"));
    // The parent process's pid stays alive while this test runs.
    const QString alive = QString("orvo-decode-%1-bbbbbb").arg(getppid());
    QVERIFY(parent.mkpath(alive));
    // "stranger" does not follow the service's folder naming.
    QVERIFY(parent.mkpath("stranger"));
    QString own;
    {
        // Constructing the service removes the dead copy's folder with its contents and keeps the
        // other two.
        DecodeService service(nullptr, dir->path());
        QVERIFY(!parent.exists(dead));
        QVERIFY(parent.exists(alive));
        QVERIFY(parent.exists("stranger"));
        Player player { service };
        service.setClock([&player] { return player.now; });
        // This decoder only sleeps for 0.2 s and prints nothing.
        service.setProgram(DecodeMode::Ft8, writeScript(dir->path(), "decoder", "sleep 0.2"));
        service.setEnabled(DecodeMode::Ft8, true);
        QSignalSpy done(&service, &DecodeService::slotDone);
        player.lead();
        player.play(noiseSlot());
        player.play(std::vector<qint16>(size_t(Rate / 5), 0));
        QTRY_COMPARE(done.count(), 1);
        // This matches the service's own folder: this process's pid with any suffix.
        own = QString("orvo-decode-%1-*").arg(QCoreApplication::applicationPid());
        QCOMPARE(parent.entryList({ own }, QDir::Dirs).size(), 1);
        // The slot's file went with its decoding.
        QCOMPARE(QDir(parent.filePath(parent.entryList({ own }, QDir::Dirs).first())).entryList({ "*.wav" }).size(), 0);
    }
    // Destroying the service at the end of the block removes its own folder.
    QCOMPARE(parent.entryList({ own }, QDir::Dirs).size(), 0);
}

QTEST_MAIN(TestDecodeService)
#include "tst_decodeservice.moc"
