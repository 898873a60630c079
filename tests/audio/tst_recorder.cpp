/*
 * Tests a Recorder that writes 16-bit mono PCM at 8000 samples/s to WAV files. Each test feeds it
 * blocks of one continuous 1 kHz tone through audioRX, parses the written file with readWav, and
 * compares the samples with the same tone regenerated from sample 0. The recorder signals from its
 * own thread, so signal checks use QTRY_ macros, and most file checks wait until the recorder has
 * gone out of scope. The crash and full-disk cases run in a forked child so that SIGKILL and the
 * file size limit touch only the child; the full-disk child sends its failure line back through a
 * pipe.
 */
#include <QtTest>

#include <cmath>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include "audio/recorder.h"
#include "audio/wavheader.h"

namespace {

// Also checked in the header as the byte rate Rate * 2, so one second of audio is 16000 data
// bytes.
constexpr int Rate = 8000;
// 160 samples is 20 ms at 8000/s, which matches the 20 ms sleep between blocks in the
// killed-program child.
constexpr int BlockSamples = 160;

// A block of a 1 kHz tone at half scale, continuing from sample `start`.
QByteArray toneBlock(qint64 start, int samples = BlockSamples)
{
    // Each sample depends only on its absolute index start + i, so consecutive blocks joined
    // together equal one long block from the same start, byte for byte.
    QByteArray block(samples * 2, '\0');
    for (int i = 0; i < samples; ++i) {
        const double t = double(start + i) / Rate;
        qToLittleEndian<qint16>(qint16(std::lround(16384 * std::sin(2 * M_PI * 1000 * t))), block.data() + 2 * i);
    }
    return block;
}

// fileSize counts the whole file, but data holds only the dataSize bytes the header covers, so
// bytes on disk past the header's end are seen only through fileSize.
struct WavFile {
    bool valid = false;
    QString problem;
    quint32 riffSize = 0;
    quint32 dataSize = 0;
    qint64 fileSize = 0;
    QByteArray data; // the samples the header covers
};

// Stops at the first failed check with valid false and problem set. Samples start at
// WavHeader::Size, with the data chunk's size read at offset 40.
WavFile readWav(const QString& path)
{
    WavFile wav;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        wav.problem = "cannot open " + path;
        return wav;
    }
    const QByteArray bytes = file.readAll();
    wav.fileSize = bytes.size();
    if (bytes.size() < WavHeader::Size) {
        wav.problem = "shorter than a header";
        return wav;
    }
    const auto u32 = [&](int at) { return qFromLittleEndian<quint32>(bytes.constData() + at); };
    const auto u16 = [&](int at) { return qFromLittleEndian<quint16>(bytes.constData() + at); };
    if (bytes.left(4) != "RIFF" || bytes.mid(8, 8) != "WAVEfmt " || bytes.mid(36, 4) != "data") {
        wav.problem = "not a WAV header";
        return wav;
    }
    // fmt chunk of 16 bytes, format 1 (PCM), 1 channel, 8000 samples/s, 16000 bytes/s, 2 bytes per
    // frame, 16 bits per sample.
    if (u32(16) != 16 || u16(20) != 1 || u16(22) != 1 || u32(24) != Rate || u32(28) != Rate * 2 || u16(32) != 2
        || u16(34) != 16) {
        wav.problem = "not 16-bit mono PCM at 8000/s";
        return wav;
    }
    wav.riffSize = u32(4);
    wav.dataSize = u32(40);
    // The RIFF size counts everything after its own first 8 bytes: 36 header bytes plus the data,
    // so one second of data (16000) gives 16036.
    if (wav.riffSize != 36 + wav.dataSize) {
        wav.problem = "sizes disagree";
        return wav;
    }
    // An odd size would split a sample, and a header may not cover more bytes than the file holds;
    // extra bytes past the covered part are allowed here.
    if (wav.dataSize % 2 != 0 || WavHeader::Size + qint64(wav.dataSize) > bytes.size()) {
        wav.problem = "the header claims samples that are not there";
        return wav;
    }
    wav.data = bytes.mid(WavHeader::Size, int(wav.dataSize));
    wav.valid = true;
    return wav;
}

// The tone's samples from sample 0 on, as the recorder was given them.
QByteArray toneFrom0(int samples)
{
    return toneBlock(0, samples);
}

} // namespace

class TestRecorder : public QObject {
    Q_OBJECT

private slots:
    void fileName_data();
    void fileName();
    void recordsTheSamplesGiven();
    void splitPutsEverySampleInOneFile();
    void neverReplacesAFile();
    void silencedKeepsTheTime();
    void unwritableFolderStopsWithOneLine();
    void killedProgramLeavesAPlayableFile();
    void fullDiskKeepsWhatWasWritten();
};

// Names are the prefix, the UTC start time in basic ISO form ending in Z, the frequency in Hz,
// then the mode name or "mode" plus its number when there is no name.
void TestRecorder::fileName_data()
{
    QTest::addColumn<QDateTime>("utc");
    QTest::addColumn<int>("frequency");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("name");
    const QDateTime morning(QDate(2026, 12, 17), QTime(6, 45, 0), Qt::UTC);
    QTest::newRow("USB") << morning << 14074000 << 1 << "orvo_20261217T064500Z_14074000_USB.wav";
    QTest::newRow("LSB") << morning << 7100000 << 0 << "orvo_20261217T064500Z_7100000_LSB.wav";
    QTest::newRow("AM is 6") << morning << 7160000 << 6 << "orvo_20261217T064500Z_7160000_AM.wav";
    QTest::newRow("no name for 4") << morning << 7160000 << 4 << "orvo_20261217T064500Z_7160000_mode4.wav";
    // A local time is written in UTC.
    QTest::newRow("from local time") << morning.toOffsetFromUtc(3600) << 3573000 << 3
                                     << "orvo_20261217T064500Z_3573000_CW.wav";
}

void TestRecorder::fileName()
{
    QFETCH(QDateTime, utc);
    QFETCH(int, frequency);
    QFETCH(int, mode);
    QFETCH(QString, name);
    QCOMPARE(Recorder::fileName(utc, frequency, mode), name);
}

// One second (50 blocks, 16000 bytes) is fed while recording; the block fed after stop must not
// reach the file, since its size is checked to be exactly header plus 16000.
void TestRecorder::recordsTheSamplesGiven()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.wav");
    {
        Recorder recorder(Rate);
        // Queued into this thread: the recorder signals from its own.
        QStringList started;
        connect(&recorder, &Recorder::fileStarted, this, [&started](const QString& p) { started << p; });
        recorder.start(path);
        QVERIFY(recorder.isRecording());
        // Before start and after stop nothing is taken.
        for (qint64 n = 0; n < Rate; n += BlockSamples)
            recorder.audioRX(toneBlock(n));
        QTRY_COMPARE(started.count(), 1);
        QCOMPARE(started.first(), path);
        // The header follows the samples within a second.
        QTRY_COMPARE_WITH_TIMEOUT(readWav(path).dataSize, quint32(Rate * 2), 2000);
        recorder.stop();
        QVERIFY(!recorder.isRecording());
        recorder.audioRX(toneBlock(Rate));
    }
    const WavFile wav = readWav(path);
    QVERIFY2(wav.valid, qPrintable(wav.problem));
    QCOMPARE(wav.fileSize, qint64(WavHeader::Size + Rate * 2));
    QCOMPARE(wav.data, toneFrom0(Rate));
}

// 25 blocks of 160 make exactly 4000 samples before the split and 4000 after. Joined, the two
// files must equal the tone from 0 to 7999, so no sample is lost or written twice at the switch.
void TestRecorder::splitPutsEverySampleInOneFile()
{
    QTemporaryDir dir;
    {
        Recorder recorder(Rate);
        recorder.start(dir.filePath("first.wav"));
        for (qint64 n = 0; n < 4000; n += BlockSamples)
            recorder.audioRX(toneBlock(n));
        recorder.split(dir.filePath("second.wav"));
        for (qint64 n = 4000; n < 8000; n += BlockSamples)
            recorder.audioRX(toneBlock(n));
    }
    const WavFile first = readWav(dir.filePath("first.wav"));
    const WavFile second = readWav(dir.filePath("second.wav"));
    QVERIFY2(first.valid && second.valid, qPrintable(first.problem + second.problem));
    QCOMPARE(first.data + second.data, toneFrom0(8000));
    QCOMPARE(first.data.size(), 8000);
}

// A file already at the requested path must keep its bytes; the recorder writes to the same name
// with _2 added before the extension and reports that path through fileStarted.
void TestRecorder::neverReplacesAFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("same.wav");
    QFile existing(path);
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write("someone else's");
    existing.close();
    {
        Recorder recorder(Rate);
        // Queued into this thread: the recorder signals from its own.
        QStringList started;
        connect(&recorder, &Recorder::fileStarted, this, [&started](const QString& p) { started << p; });
        recorder.start(path);
        recorder.audioRX(toneBlock(0));
        QTRY_COMPARE(started.count(), 1);
        QCOMPARE(started.first(), dir.filePath("same_2.wav"));
    }
    QVERIFY(existing.open(QIODevice::ReadOnly));
    QCOMPARE(existing.readAll(), QByteArray("someone else's"));
    QVERIFY(readWav(dir.filePath("same_2.wav")).valid);
}

// The silenced block is written as 160 zero samples rather than dropped, so the block after it
// still lands at samples 320 to 479.
void TestRecorder::silencedKeepsTheTime()
{
    QTemporaryDir dir;
    {
        Recorder recorder(Rate);
        recorder.start(dir.filePath("tx.wav"));
        recorder.audioRX(toneBlock(0));
        recorder.setSilenced(true);
        recorder.audioRX(toneBlock(BlockSamples));
        recorder.setSilenced(false);
        recorder.audioRX(toneBlock(2 * BlockSamples));
    }
    const WavFile wav = readWav(dir.filePath("tx.wav"));
    QVERIFY(wav.valid);
    QCOMPARE(wav.data, toneBlock(0) + QByteArray(BlockSamples * 2, '\0') + toneBlock(2 * BlockSamples));
}

// Owner read and execute only, so creating a file fails. Root ignores the permissions, so it gets
// a path whose folders do not exist.
void TestRecorder::unwritableFolderStopsWithOneLine()
{
    QTemporaryDir dir;
    QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const bool rootMayWriteAnyway = ::geteuid() == 0;
    const QString path = rootMayWriteAnyway ? dir.filePath("no/such/folder/x.wav") : dir.filePath("x.wav");
    Recorder recorder(Rate);
    QStringList failed;
    connect(&recorder, &Recorder::failed, this, [&failed](const QString& reason) { failed << reason; });
    recorder.start(path);
    recorder.audioRX(toneBlock(0));
    QTRY_COMPARE(failed.count(), 1);
    // Waiting a little longer confirms that no second failure line arrives.
    QTest::qWait(100);
    QCOMPARE(failed.count(), 1);
    const QString line = failed.first();
    QVERIFY2(line.startsWith("recording stopped: cannot create " + path + ": "), qPrintable(line));
    QVERIFY(!line.contains('\n'));
    QVERIFY(!recorder.isRecording());
    QVERIFY(!QFile::exists(path));
    // Gives write access back so that QTemporaryDir can remove the folder.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// A program killed while recording (kill -9, or a power cut after the last
// header update) leaves a WAV file whose header covers all but at most the
// last second.
void TestRecorder::killedProgramLeavesAPlayableFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("killed.wav");
    // The child records in real time and never leaves the loop; only SIGKILL ends it.
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        Recorder recorder(Rate);
        recorder.start(path);
        // Real time: a block every 20 ms, until killed.
        for (qint64 n = 0;; n += BlockSamples) {
            recorder.audioRX(toneBlock(n));
            ::usleep(20000);
        }
    }
    // About 2.6 s of blocks are written before the kill, so at least one header update must cover
    // a full second.
    QTest::qWait(2600);
    ::kill(child, SIGKILL);
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFSIGNALED(status));

    const WavFile wav = readWav(path);
    QVERIFY2(wav.valid, qPrintable(wav.problem));
    const qint64 onDisk = wav.fileSize - WavHeader::Size;
    // Bytes past the header's end may be at most one second plus one block, which bounds how stale
    // the header may get.
    QVERIFY2(onDisk - qint64(wav.dataSize) <= Rate * 2 + BlockSamples * 2,
        qPrintable(QString("%1 bytes after the header's end").arg(onDisk - qint64(wav.dataSize))));
    QVERIFY2(wav.dataSize >= Rate * 2, qPrintable(QString("only %1 bytes").arg(wav.dataSize)));
    QCOMPARE(wav.data, toneFrom0(int(wav.dataSize / 2)));
}

// A full disk, made small by a file size limit with SIGXFSZ ignored: the
// recording stops with one line, and the file holds every whole sample that
// fitted, with a header that says so.
void TestRecorder::fullDiskKeepsWhatWasWritten()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("full.wav");
    int pipeFds[2];
    QVERIFY(::pipe(pipeFds) == 0);
    // The limit leaves room for half a sample at the end.
    constexpr rlim_t Limit = WavHeader::Size + 9957;
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of killing the
        // child.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit { Limit, Limit };
        ::setrlimit(RLIMIT_FSIZE, &limit);
        Recorder recorder(Rate);
        const int out = pipeFds[1];
        // Direct connection because the child never runs an event loop, so a queued call would
        // never run; the line is written straight from the recorder's thread.
        QObject::connect(
            &recorder, &Recorder::failed, &recorder,
            [out](const QString& reason) {
                const QByteArray line = reason.toUtf8();
                (void)!::write(out, line.constData(), size_t(line.size()));
                ::close(out);
            },
            Qt::DirectConnection);
        recorder.start(path);
        // Two seconds (32000 bytes) is far more than the limit allows.
        for (qint64 n = 0; n < 2 * Rate; n += BlockSamples)
            recorder.audioRX(toneBlock(n));
        // Polls for up to 2 s (200 × 10 ms); exit status 1 means the recorder never stopped on its
        // own.
        for (int i = 0; i < 200 && recorder.isRecording(); ++i)
            ::usleep(10000);
        ::_exit(recorder.isRecording() ? 1 : 0);
    }
    ::close(pipeFds[1]);
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    QByteArray line(512, '\0');
    const ssize_t n = ::read(pipeFds[0], line.data(), size_t(line.size()));
    ::close(pipeFds[0]);
    QVERIFY(n > 0);
    line.truncate(int(n));
    QVERIFY2(line.startsWith("recording stopped: cannot write " + path.toUtf8() + ": "), line.constData());
    QVERIFY(!line.contains('\n'));

    const WavFile wav = readWav(path);
    QVERIFY2(wav.valid, qPrintable(wav.problem));
    QCOMPARE(wav.dataSize, quint32(9956));
    QCOMPARE(wav.fileSize, qint64(WavHeader::Size + 9956));
    QCOMPARE(wav.data, toneFrom0(9956 / 2));
}

QTEST_GUILESS_MAIN(TestRecorder)
#include "tst_recorder.moc"
