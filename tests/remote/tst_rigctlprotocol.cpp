/*
 * Tests RigctlProtocol, which answers rigctl-style text commands against a plain RigState
 * snapshot. handle(line, state) returns a reply, a list of {command, value} pairs to route, an
 * optional mode request and a close flag. remember folds a mode request into the state's
 * ModeMemory, so that a later "m" reads back the width as it was asked for. feed and nextLine
 * split a byte stream into lines bounded by MaxLineLength. dumpState gives the fixed capability
 * block.
 */
#include <QtTest>

#include "core/commands.h"
#include "remote/rigctlprotocol.h"

using Command = RigctlProtocol::Command;
using Commands = QList<RigctlProtocol::Command>;
using RigState = RigctlProtocol::RigState;
// Needed so RigState and Command can serve as QTest data columns.
Q_DECLARE_METATYPE(RigState)
Q_DECLARE_METATYPE(Command)

class TestRigctlProtocol : public QObject {
    Q_OBJECT

private slots:
    void answers_data();
    void answers();
    void passbandFollowsTheFilterEdges_data();
    void passbandFollowsTheFilterEdges();
    void modeIsReadBackAsSet_data();
    void modeIsReadBackAsSet();
    void readBackEndsWhenTheRadioChanges_data();
    void readBackEndsWhenTheRadioChanges();
    void linesAreSplitAndBounded();
    void dumpStateAnnouncesRangeModesAndStrength();
};

namespace {
// The store's defaults, but in USB, with a signal at S9 + 20 dB.
RigState usbState()
{
    // Mode 1 is USB with edges 300 to 3000, so "m" reports 2700. An rssi of -53 reads back as
    // STRENGTH 20.
    RigState state;
    state.frequency = 7100000;
    state.mode = 1;
    state.filterLow = 300;
    state.filterHigh = 3000;
    state.tx = 0;
    state.rssi = -53;
    return state;
}

// A pointer to member lets one row change a single field of a copy, leaving the rest at the USB
// defaults.
template <typename Field> RigState with(RigState state, Field RigState::*field, int value)
{
    state.*field = value;
    return state;
}

// The stored values once a mode change has been routed: the store keeps the
// filter edges within their ranges (high 1500 to 3900, low 50 to 1000).
RigState routed(int mode, int filterLow, int filterHigh)
{
    // Only mode and edges change; modeMemory keeps its default.
    RigState state = usbState();
    state.mode = mode;
    state.filterLow = filterLow;
    state.filterHigh = filterHigh;
    return state;
}

// The fields are the mode, the filter edges the store held, the passband the client asked for, and
// whether a data mode was asked for.
RigctlProtocol::ModeMemory memoryOf(int mode, int filterLow, int filterHigh, int passband, bool data = false)
{
    return { mode, filterLow, filterHigh, passband, data };
}
} // namespace

// Error replies follow Hamlib's RPRT codes: 0 ok, -1 invalid argument, -4 not implemented, -11 not
// available. Queries answer with the bare value and a newline.
void TestRigctlProtocol::answers_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<RigState>("state");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<Commands>("commands");

    const RigState usb = usbState();
    const Commands none;
    const QByteArray ok("RPRT 0\n");
    const QByteArray invalid("RPRT -1\n");
    const QByteArray notImplemented("RPRT -4\n");
    const QByteArray notAvailable("RPRT -11\n");

    QTest::newRow("get freq") << QByteArray("f") << usb << QByteArray("7100000\n") << none;
    QTest::newRow("get freq, long form, blanks")
        << QByteArray("  \\get_freq \t") << usb << QByteArray("7100000\n") << none;
    // A tune always sets RX_FREQ and TX_FREQ together. Decimals round to the nearest Hz (7000000.6
    // becomes 7000001, 0.5 becomes 1), and the result must lie in 1 to 61440000, so 0.4, rounding
    // to 0, is refused.
    QTest::newRow("set freq with decimals")
        << QByteArray("F 14074000.000000") << usb << ok << Commands { { RX_FREQ, 14074000 }, { TX_FREQ, 14074000 } };
    QTest::newRow("set freq rounds") << QByteArray("\\set_freq 7000000.6") << usb << ok
                                     << Commands { { RX_FREQ, 7000001 }, { TX_FREQ, 7000001 } };
    QTest::newRow("set freq at the top") << QByteArray("F 61440000") << usb << ok
                                         << Commands { { RX_FREQ, 61440000 }, { TX_FREQ, 61440000 } };
    QTest::newRow("set freq above the range") << QByteArray("F 61440001") << usb << invalid << none;
    QTest::newRow("set freq negative") << QByteArray("F -1") << usb << invalid << none;
    QTest::newRow("set freq 0 Hz") << QByteArray("F 0") << usb << invalid << none;
    QTest::newRow("set freq rounds to 0 Hz") << QByteArray("F 0.4") << usb << invalid << none;
    QTest::newRow("set freq 1 Hz") << QByteArray("F 0.5") << usb << ok << Commands { { RX_FREQ, 1 }, { TX_FREQ, 1 } };
    QTest::newRow("set freq not a number") << QByteArray("F 14MHz") << usb << invalid << none;
    QTest::newRow("set freq infinite") << QByteArray("F inf") << usb << invalid << none;
    QTest::newRow("set freq missing") << QByteArray("F") << usb << invalid << none;

    // Mode 4 has no Hamlib name, so reading it is "not available" rather than a reply.
    QTest::newRow("get mode") << QByteArray("m") << usb << QByteArray("USB\n2700\n") << none;
    QTest::newRow("get mode without Hamlib name")
        << QByteArray("\\get_mode") << with(usb, &RigState::mode, 4) << notAvailable << none;
    // For sidebands the width sets FILTER_RX_HI as width plus the low edge: 2400 + 300 = 2700. DSB
    // sends half the width (8000 gives 4000); CW and CWR send the width as FILTER_RX_LO. A width
    // of 0 or -1 sends MODE alone. The mode numbers are LSB 0, USB 1, DSB 2, CW 3, FM 5 and AM 6.
    QTest::newRow("set mode and width") << QByteArray("M USB 2400") << usb << ok
                                        << Commands { { MODE, 1 }, { FILTER_RX_HI, 2700 } };
    QTest::newRow("set mode, normal width") << QByteArray("\\set_mode LSB 0") << usb << ok << Commands { { MODE, 0 } };
    QTest::newRow("set mode, unchanged width") << QByteArray("M AM -1") << usb << ok << Commands { { MODE, 6 } };
    QTest::newRow("set mode, no width") << QByteArray("M FM") << usb << ok << Commands { { MODE, 5 } };
    QTest::newRow("set mode, lower case")
        << QByteArray("M dsb 8000") << usb << ok << Commands { { MODE, 2 }, { FILTER_RX_HI, 4000 } };
    QTest::newRow("CW width is the low edge")
        << QByteArray("M CW 500") << usb << ok << Commands { { MODE, 3 }, { FILTER_RX_LO, 500 } };
    QTest::newRow("CWR is CW") << QByteArray("M CWR 250") << usb << ok
                               << Commands { { MODE, 3 }, { FILTER_RX_LO, 250 } };
    // Data modes, both PKT names and Hamlib's "-D" spellings, route as their voice mode. PKTCW
    // does not exist.
    QTest::newRow("data mode USB") << QByteArray("M PKTUSB -1") << usb << ok << Commands { { MODE, 1 } };
    QTest::newRow("data mode LSB with width")
        << QByteArray("\\set_mode PKTLSB 2400") << usb << ok << Commands { { MODE, 0 }, { FILTER_RX_HI, 2700 } };
    QTest::newRow("data mode FM") << QByteArray("M PKTFM 0") << usb << ok << Commands { { MODE, 5 } };
    QTest::newRow("data mode AM, lower case") << QByteArray("M pktam") << usb << ok << Commands { { MODE, 6 } };
    QTest::newRow("data mode FM as Hamlib spells it")
        << QByteArray("M FM-D 0") << usb << ok << Commands { { MODE, 5 } };
    QTest::newRow("data mode AM as Hamlib spells it")
        << QByteArray("M AM-D 0") << usb << ok << Commands { { MODE, 6 } };
    QTest::newRow("data mode of CW unknown") << QByteArray("M PKTCW 0") << usb << invalid << none;
    QTest::newRow("set mode unknown") << QByteArray("M RTTY 0") << usb << invalid << none;
    // Here FILTER_RX_HI is expected to equal the width itself, not width plus 300 as in the 2400
    // row. Only -1 and 0 are special widths, so -2 is invalid.
    QTest::newRow("set mode, widest width")
        << QByteArray("M USB 2147483647") << usb << ok << Commands { { MODE, 1 }, { FILTER_RX_HI, 2147483647 } };
    QTest::newRow("set mode bad width") << QByteArray("M USB -2") << usb << invalid << none;
    QTest::newRow("set mode width not a number") << QByteArray("M USB wide") << usb << invalid << none;
    QTest::newRow("set mode missing") << QByteArray("M") << usb << invalid << none;

    QTest::newRow("get ptt, receiving") << QByteArray("t") << usb << QByteArray("0\n") << none;
    QTest::newRow("get ptt, transmitting")
        << QByteArray("\\get_ptt") << with(usb, &RigState::tx, 1) << QByteArray("1\n") << none;
    // PTT values 1 and 3 both key with TX 1, 0 unkeys, and anything above 3 is refused.
    QTest::newRow("key") << QByteArray("T 1") << usb << ok << Commands { { TX, 1 } };
    QTest::newRow("key for data") << QByteArray("\\set_ptt 3") << usb << ok << Commands { { TX, 1 } };
    QTest::newRow("unkey") << QByteArray("T 0") << usb << ok << Commands { { TX, 0 } };
    QTest::newRow("ptt out of range") << QByteArray("T 4") << usb << invalid << none;
    QTest::newRow("ptt missing") << QByteArray("T") << usb << invalid << none;

    // Only VFOA exists: choosing VFOB is invalid and split can only be off.
    QTest::newRow("get vfo") << QByteArray("v") << usb << QByteArray("VFOA\n") << none;
    QTest::newRow("set vfo A") << QByteArray("V VFOA") << usb << ok << none;
    QTest::newRow("set vfo B") << QByteArray("V VFOB") << usb << invalid << none;
    QTest::newRow("get split") << QByteArray("s") << usb << QByteArray("0\nVFOA\n") << none;
    QTest::newRow("split off") << QByteArray("S 0 VFOA") << usb << ok << none;
    QTest::newRow("split on") << QByteArray("S 1 VFOB") << usb << notAvailable << none;

    // STRENGTH is dB relative to -73: -53 gives 20 and -100 gives -27. Without any rssi it is not
    // available.
    QTest::newRow("strength above S9") << QByteArray("l STRENGTH") << usb << QByteArray("20\n") << none;
    QTest::newRow("strength below S9") << QByteArray("\\get_level STRENGTH") << with(usb, &RigState::rssi, -100)
                                       << QByteArray("-27\n") << none;
    RigState noReport = usb;
    noReport.rssi.reset();
    QTest::newRow("strength before any report") << QByteArray("l STRENGTH") << noReport << notAvailable << none;
    QTest::newRow("other level") << QByteArray("l AF") << usb << notImplemented << none;
    // MICGAIN maps 0 to 255 onto 0.0 to 1.0, printed with six decimals. Setting it rounds, so 0.5
    // gives 128, and values outside 0 to 1, or nan, are refused.
    QTest::newRow("mic gain read") << QByteArray("l MICGAIN") << with(usb, &RigState::mic, 255)
                                   << QByteArray("1.000000\n") << none;
    QTest::newRow("mic gain read, off") << QByteArray("\\get_level MICGAIN") << usb << QByteArray("0.000000\n") << none;
    QTest::newRow("mic gain half") << QByteArray("L MICGAIN 0.5") << usb << ok << Commands { { MIC, 128 } };
    QTest::newRow("mic gain full") << QByteArray("\\set_level MICGAIN 1.0") << usb << ok << Commands { { MIC, 255 } };
    QTest::newRow("mic gain off") << QByteArray("L MICGAIN 0") << usb << ok << Commands { { MIC, 0 } };
    QTest::newRow("mic gain above 1") << QByteArray("L MICGAIN 1.01") << usb << invalid << none;
    QTest::newRow("mic gain negative") << QByteArray("L MICGAIN -0.1") << usb << invalid << none;
    QTest::newRow("mic gain not a number") << QByteArray("L MICGAIN nan") << usb << invalid << none;
    QTest::newRow("mic gain missing") << QByteArray("L MICGAIN") << usb << invalid << none;
    QTest::newRow("other level set") << QByteArray("L AF 0.5") << usb << notImplemented << none;
    QTest::newRow("level missing") << QByteArray("l") << usb << invalid << none;

    QTest::newRow("check vfo") << QByteArray("\\chk_vfo") << usb << QByteArray("0\n") << none;
    QTest::newRow("power") << QByteArray("\\get_powerstat") << usb << QByteArray("1\n") << none;
    QTest::newRow("lock") << QByteArray("\\get_lock_mode") << usb << QByteArray("0\n") << none;

    // Unknown commands, the '+' extended-reply prefix and binary bytes all get "not implemented".
    // A blank line gets an empty reply.
    QTest::newRow("unknown letter") << QByteArray("x") << usb << notImplemented << none;
    QTest::newRow("unknown word") << QByteArray("foo bar") << usb << notImplemented << none;
    QTest::newRow("unknown long form") << QByteArray("\\set_powerstat 0") << usb << notImplemented << none;
    QTest::newRow("extended reply prefix") << QByteArray("+f") << usb << notImplemented << none;
    QTest::newRow("binary") << QByteArray("\x01\xff\x00 F 1", 7) << usb << notImplemented << none;
    QTest::newRow("blank") << QByteArray(" \t ") << usb << QByteArray() << none;
}

void TestRigctlProtocol::answers()
{
    QFETCH(QByteArray, line);
    QFETCH(RigState, state);
    QFETCH(QByteArray, reply);
    QFETCH(Commands, commands);

    // No row in this table may close the connection; only the quit commands tested below do.
    const RigctlProtocol::Result result = RigctlProtocol::handle(line, state);
    QCOMPARE(result.reply, reply);
    QCOMPARE(result.commands, commands);
    QVERIFY(!result.closeConnection);
}

// Without a remembered mode, the width comes from the filter edges. Sidebands give high minus low
// (3000 - 1000 = 2000), DSB, FM and AM give twice the high edge (6000), and CW gives the low edge
// made even.
void TestRigctlProtocol::passbandFollowsTheFilterEdges_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("low");
    QTest::addColumn<QByteArray>("reply");

    QTest::newRow("LSB") << 0 << 300 << QByteArray("LSB\n2700\n");
    QTest::newRow("USB, narrow") << 1 << 1000 << QByteArray("USB\n2000\n");
    QTest::newRow("DSB") << 2 << 300 << QByteArray("DSB\n6000\n");
    // The controller halves the low edge, truncating: 301 gives -150..150.
    QTest::newRow("CW, odd edge") << 3 << 301 << QByteArray("CW\n300\n");
    QTest::newRow("FM") << 5 << 300 << QByteArray("FM\n6000\n");
    QTest::newRow("AM") << 6 << 300 << QByteArray("AM\n6000\n");
}

void TestRigctlProtocol::passbandFollowsTheFilterEdges()
{
    QFETCH(int, mode);
    QFETCH(int, low);
    QFETCH(QByteArray, reply);

    // The high edge stays at the default 3000 in every row.
    RigState state = usbState();
    state.mode = mode;
    state.filterLow = low;
    QCOMPARE(RigctlProtocol::handle("m", state).reply, reply);
}

// Each row sets a mode and width, then stands in for the store with the edges it would keep. The
// read-back must still report the width the client asked for, even where the edges could not hold
// it.
void TestRigctlProtocol::modeIsReadBackAsSet_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<RigState>("before");
    QTest::addColumn<RigState>("after"); // the stored values once the commands were routed
    QTest::addColumn<QByteArray>("reply"); // to "m" from then on

    const RigState usb = usbState();
    // The widths the filter edges cannot hold, and one they can.
    QTest::newRow("AM 2700: high edge 1350 raised to 1500")
        << QByteArray("M AM 2700") << usb << routed(6, 300, 1500) << QByteArray("AM\n2700\n");
    // 1000 + 300 = 1300 is below the 1500 floor, yet the read-back is still 1000.
    QTest::newRow("USB 1000: high edge 1300 raised to 1500")
        << QByteArray("M USB 1000") << usb << routed(1, 300, 1500) << QByteArray("USB\n1000\n");
    QTest::newRow("LSB 5000: high edge lowered to 3900")
        << QByteArray("M LSB 5000") << usb << routed(0, 300, 3900) << QByteArray("LSB\n5000\n");
    QTest::newRow("CW 2400: low edge lowered to 1000")
        << QByteArray("M CW 2400") << usb << routed(3, 1000, 3000) << QByteArray("CW\n2400\n");
    QTest::newRow("CWR 250") << QByteArray("M CWR 250") << usb << routed(3, 250, 3000) << QByteArray("CW\n250\n");
    QTest::newRow("FM 12000") << QByteArray("M FM 12000") << usb << routed(5, 300, 3900) << QByteArray("FM\n12000\n");
    QTest::newRow("DSB 2701, odd") << QByteArray("M DSB 2701") << usb << routed(2, 300, 1500)
                                   << QByteArray("DSB\n2701\n");
    QTest::newRow("USB 2400, held exactly")
        << QByteArray("M USB 2400") << usb << routed(1, 300, 2700) << QByteArray("USB\n2400\n");

    // Data modes read back as data modes.
    QTest::newRow("PKTUSB, width kept") << QByteArray("M PKTUSB -1") << usb << routed(1, 300, 3000)
                                        << QByteArray("PKTUSB\n2700\n");
    QTest::newRow("PKTLSB 2400") << QByteArray("M PKTLSB 2400") << usb << routed(0, 300, 2700)
                                 << QByteArray("PKTLSB\n2400\n");
    QTest::newRow("PKTFM, normal width") << QByteArray("M PKTFM 0") << usb << routed(5, 300, 3000)
                                         << QByteArray("PKTFM\n6000\n");
    QTest::newRow("AM-D is PKTAM") << QByteArray("M AM-D 2700") << usb << routed(6, 300, 1500)
                                   << QByteArray("PKTAM\n2700\n");
    // The memory says PKTUSB. A plain USB request then reads back without the PKT prefix.
    RigState pktUsb = usb;
    pktUsb.modeMemory = memoryOf(1, 300, 3000, 2700, true);
    QTest::newRow("USB after PKTUSB is no data mode")
        << QByteArray("M USB 0") << pktUsb << routed(1, 300, 3000) << QByteArray("USB\n2700\n");

    // "Keep the width" keeps the one set before, while the mode stays.
    RigState am2700 = routed(6, 300, 1500);
    // After AM 2700 on edges 300 to 1500, a -1 or 0 for AM keeps reading 2700. USB -1 falls back
    // to the edges: 1500 - 300 = 1200.
    am2700.modeMemory = memoryOf(6, 300, 1500, 2700);
    QTest::newRow("AM -1 after AM 2700") << QByteArray("M AM -1") << am2700 << routed(6, 300, 1500)
                                         << QByteArray("AM\n2700\n");
    QTest::newRow("PKTAM 0 after AM 2700")
        << QByteArray("M PKTAM 0") << am2700 << routed(6, 300, 1500) << QByteArray("PKTAM\n2700\n");
    QTest::newRow("USB -1 after AM 2700: the filter's width")
        << QByteArray("M USB -1") << am2700 << routed(1, 300, 1500) << QByteArray("USB\n1200\n");
}

void TestRigctlProtocol::modeIsReadBackAsSet()
{
    QFETCH(QByteArray, line);
    QFETCH(RigState, before);
    QFETCH(RigState, after);
    QFETCH(QByteArray, reply);

    // The request must succeed and carry a modeRequest for remember to fold in.
    const RigctlProtocol::Result result = RigctlProtocol::handle(line, before);
    QCOMPARE(result.reply, QByteArray("RPRT 0\n"));
    QVERIFY(result.modeRequest);
    // remember sees the earlier memory, which is what lets "keep the width" rows such as AM -1
    // recall 2700.
    after.modeMemory = before.modeMemory;
    after.modeMemory = RigctlProtocol::remember(*result.modeRequest, after);
    QCOMPARE(RigctlProtocol::handle("m", after).reply, reply);
    // Read as often as a program polls: the answer stays.
    QCOMPARE(RigctlProtocol::handle("\\get_mode", after).reply, reply);
}

// The memory counts only while mode and both edges still match the store. Any change falls back to
// the filters: high 1800 gives 1500, low 500 gives 1000, and LSB gives 1200 without PKT.
void TestRigctlProtocol::readBackEndsWhenTheRadioChanges_data()
{
    QTest::addColumn<RigState>("state");
    QTest::addColumn<QByteArray>("reply");

    // Set with "M PKTUSB 1000", which left the high edge at 1500.
    const RigctlProtocol::ModeMemory set = memoryOf(1, 300, 1500, 1000, true);
    RigState unchanged = routed(1, 300, 1500);
    unchanged.modeMemory = set;
    QTest::newRow("unchanged") << unchanged << QByteArray("PKTUSB\n1000\n");
    QTest::newRow("high edge changed on the panel")
        << with(unchanged, &RigState::filterHigh, 1800) << QByteArray("USB\n1500\n");
    QTest::newRow("low edge changed on the panel")
        << with(unchanged, &RigState::filterLow, 500) << QByteArray("USB\n1000\n");
    QTest::newRow("mode changed on the panel") << with(unchanged, &RigState::mode, 0) << QByteArray("LSB\n1200\n");
}

void TestRigctlProtocol::readBackEndsWhenTheRadioChanges()
{
    QFETCH(RigState, state);
    QFETCH(QByteArray, reply);
    QCOMPARE(RigctlProtocol::handle("m", state).reply, reply);
}

void TestRigctlProtocol::linesAreSplitAndBounded()
{
    // nextLine returns only finished lines, so "m" waits for its newline. "\r\n" ends a line
    // without leaving the '\r', and the lone "\n" after it yields an empty line.
    RigctlProtocol protocol;
    QByteArray line;
    QVERIFY(protocol.feed("f\nm"));
    QVERIFY(protocol.nextLine(&line));
    QCOMPARE(line, QByteArray("f"));
    QVERIFY(!protocol.nextLine(&line));
    QVERIFY(protocol.feed("\r\n\n"));
    QVERIFY(protocol.nextLine(&line));
    QCOMPARE(line, QByteArray("m"));
    QVERIFY(protocol.nextLine(&line));
    QCOMPARE(line, QByteArray());
    QVERIFY(!protocol.nextLine(&line));

    // Exactly at the bound, unfinished, is still fine; one byte more is not.
    RigctlProtocol atBound;
    // An unfinished line of exactly MaxLineLength bytes is accepted; the next byte makes feed
    // fail.
    QVERIFY(atBound.feed(QByteArray(RigctlProtocol::MaxLineLength, 'a')));
    QVERIFY(!atBound.feed("a"));

    // A finished line over the bound is refused as well, even after a good one.
    RigctlProtocol longLine;
    // The over-long line fails the feed even though a good line comes before it.
    QVERIFY(!longLine.feed("f\n" + QByteArray(RigctlProtocol::MaxLineLength + 1, 'a') + "\nf\n"));

    // Many short lines arriving at once are no long line.
    RigctlProtocol manyLines;
    // The bound applies to each line, not to the bytes in one feed.
    QVERIFY(manyLines.feed(QByteArray(4000, '\n')));

    // All three quit spellings close the connection.
    for (const QByteArray& quit : { QByteArray("q"), QByteArray("Q"), QByteArray("\\quit") }) {
        const RigctlProtocol::Result result = RigctlProtocol::handle(quit, usbState());
        QVERIFY2(result.closeConnection, quit.constData());
        // Hamlib's client waits for this answer before it closes its side.
        QCOMPARE(result.reply, QByteArray("RPRT 0\n"));
    }
}

void TestRigctlProtocol::dumpStateAnnouncesRangeModesAndStrength()
{
    // The reply to \dump_state must be exactly dumpState().
    const QByteArray block = RigctlProtocol::handle("\\dump_state", usbState()).reply;
    QCOMPARE(block, RigctlProtocol::dumpState());
    const QList<QByteArray> lines = block.split('\n');
    QCOMPARE(lines.value(0), QByteArray("0")); // protocol version
    // AM, CW, USB, LSB, FM, CWR, DSB and the data modes PKTLSB, PKTUSB, PKTFM
    // and PKTAM in Hamlib's mode bits.
    QCOMPARE(lines.value(3), QByteArray("0.000000 61440000.000000 0x481caf -1 -1 0x1 0x0"));
    // The data modes have the filters of their voice modes.
    QVERIFY2(block.contains("\n0xc0c 2700\n"), block.constData());
    // 2700 matches the USB and LSB passband, and 6000 the AM and FM one.
    QVERIFY2(block.contains("\n0x481021 6000\n"), block.constData());
    QCOMPARE(lines.value(4), QByteArray("0 0 0 0 0 0 0"));
    // 25 lines, the last one ended too: a line more or less shifts every
    // field after it for the reader.
    QCOMPARE(lines.size(), 26);
    // The block ends with a newline, so split leaves one empty element after the last line: 25
    // lines give 26 elements.
    QCOMPARE(lines.last(), QByteArray());
    // Levels read: STRENGTH and MICGAIN; set: MICGAIN.
    QCOMPARE(lines.value(lines.size() - 5), QByteArray("0x40002000"));
    // These are counted from the end: the fifth-last element is the mask of levels read, the
    // fourth-last the mask of levels set.
    QCOMPARE(lines.value(lines.size() - 4), QByteArray("0x2000"));
}

QTEST_GUILESS_MAIN(TestRigctlProtocol)
#include "tst_rigctlprotocol.moc"
