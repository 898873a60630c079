// Both back-ends against hostile and failing radio servers, each a separate
// process on loopback: garbage, broken framing, maximal lengths, floods,
// cut and silent connections. Afterwards the back-end must still understand
// its server (a marker report gets through), its memory must not have grown
// with what it was sent, and the event loop must have kept turning.

#include "core/commands.h"
#include "peerprocess.h"
#include "resourcewatch.h"
#include "sdr/sdrorvo.h"
#include "sdr/sdrqtradio.h"

#include <QtTest>
#include <memory>

namespace {

const QString Localhost = QStringLiteral("127.0.0.1");
constexpr int MarkerRssi = -42;
// Longest acceptable stall of the event loop. Generous, because the machine
// running the tests is shared; a back-end stuck in a read loop stalls for the
// whole flood (3 s) or for ever.
constexpr qint64 MaxGapMs = 1500;
// Nothing of the streams may stay behind: a few MiB for Qt's socket buffers
// and the allocator's slack, far below what the peers send (8 MiB of garbage,
// hundreds of MiB in a flood).
constexpr double MaxGrowthMiB = 24;

// What a back-end reports, reduced to what these tests look at.
struct Reports {
    QList<int> connects;
    int markers = 0;
    int spectra = 0;
    int audio = 0;
    int oversizedAudio = 0;
};

std::unique_ptr<Sdr> makeBackEnd(const QString& protocol, quint16 port, Reports& reports)
{
    std::unique_ptr<Sdr> sdr;
    if (protocol == QLatin1String("orvo"))
        sdr = std::make_unique<SdrORVO>(Localhost, port);
    else
        sdr = std::make_unique<SdrQtRadio>(Localhost, port);
    QObject::connect(sdr.get(), &Sdr::controlCommand, [&reports](int, int cmd, int par) {
        if (cmd == CONNECT)
            reports.connects << par;
        else if (cmd == RSSI && par == MarkerRssi)
            ++reports.markers;
    });
    QObject::connect(sdr.get(), &Sdr::fftData, [&reports](const QByteArray&) { ++reports.spectra; });
    QObject::connect(sdr.get(), &Sdr::audioRX, [&reports](const QByteArray& samples) {
        ++reports.audio;
        // The QtRadio maximum: a 16-bit length of A-law bytes, two bytes each decoded.
        if (samples.size() > 2 * 65535)
            ++reports.oversizedAudio;
    });
    return sdr;
}

} // namespace

class TestHostilePeers : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void hostileServer_data();
    void hostileServer();
};

namespace {
QtMessageHandler passOn = nullptr;

// Hostile streams make the back-ends print one line per error; only the
// test's own findings are shown.
void dropDebugLines(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtDebugMsg)
        passOn(type, context, message);
}
} // namespace

void TestHostilePeers::initTestCase()
{
    passOn = qInstallMessageHandler(dropDebugLines);
    if (!QFile::exists(QStringLiteral("/usr/bin/python3")))
        QSKIP("needs /usr/bin/python3 for the peers");
}

void TestHostilePeers::hostileServer_data()
{
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QString>("scenario");
    // The peer drops the first connection; the back-end is connected again.
    QTest::addColumn<bool>("dropsConnection");
    // The peer never writes a byte; the connection has to stay up regardless.
    QTest::addColumn<bool>("silent");
    // Valid frames the peer sends before its markers: they must all be handled.
    QTest::addColumn<int>("minimumSpectra");

    for (const QString protocol : { "orvo", "qtradio" }) {
        const auto row = [&](const char* scenario, bool drops, bool silent, int spectra) {
            QTest::addRow("%s %s", qPrintable(protocol), scenario)
                << protocol << scenario << drops << silent << spectra;
        };
        row("garbage", false, false, 0);
        row("flood", false, false, 1000);
        row("cut", true, false, 1);
        row("closeatonce", true, false, 0);
        row("silent", false, true, 0);
    }
    // 20 good frames before the broken one survive; the rest of that read is lost.
    QTest::newRow("orvo wrong magic mid-stream") << "orvo"
                                                 << "badmagic" << false << false << 20;
    QTest::newRow("orvo length 65535") << "orvo"
                                       << "length65535" << false << false << 0;
    QTest::newRow("qtradio unknown types") << "qtradio"
                                           << "unknowntypes" << false << false << 0;
    QTest::newRow("qtradio maximal lengths") << "qtradio"
                                             << "maxlength" << false << false << 20;
    QTest::newRow("qtradio split into single bytes") << "qtradio"
                                                     << "bytewise" << false << false << 1;
}

void TestHostilePeers::hostileServer()
{
    QFETCH(QString, protocol);
    QFETCH(QString, scenario);
    QFETCH(bool, dropsConnection);
    QFETCH(bool, silent);
    QFETCH(int, minimumSpectra);

    PeerProcess peer({ protocol, scenario });
    QVERIFY(peer.port() != 0);
    Reports reports;
    std::unique_ptr<Sdr> sdr = makeBackEnd(protocol, peer.port(), reports);
    ResourceWatch watch;
    // Spectrum requests at the fastest interval the program allows.
    sdr->setFFT(20, 4096);
    sdr->startRX();
    sdr->connectServer(true);
    QTRY_VERIFY(!reports.connects.isEmpty());
    QCOMPARE(reports.connects.first(), 1);

    if (dropsConnection) {
        QTRY_COMPARE(reports.connects.last(), 0);
        sdr->connectServer(true);
        QTRY_COMPARE(reports.connects.last(), 1);
    }
    if (silent) {
        QTest::qWait(2000);
        QCOMPARE(reports.connects, QList<int> { 1 });
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(reports.markers >= 3, 30000);
    }

    QCOMPARE(reports.oversizedAudio, 0);
    QVERIFY2(reports.spectra >= minimumSpectra, qPrintable(QString::number(reports.spectra)));
    QVERIFY2(watch.longestGapMs() < MaxGapMs,
        qPrintable(QStringLiteral("event loop stalled %1 ms").arg(watch.longestGapMs())));
    if (ResourceWatch::memoryIsMeaningful())
        QVERIFY2(watch.growthMiB() < MaxGrowthMiB, qPrintable(QStringLiteral("grew %1 MiB").arg(watch.growthMiB())));
    qInfo("%s: %d spectra, %d audio blocks, longest stall %lld ms, memory %+.1f MiB", qPrintable(scenario),
        reports.spectra, reports.audio, watch.longestGapMs(), watch.growthMiB());

    sdr->terminate();
}

QTEST_GUILESS_MAIN(TestHostilePeers)
#include "tst_hostilepeers.moc"
