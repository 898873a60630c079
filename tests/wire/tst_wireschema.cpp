/*
 * Checks that the messages generated from the native protocol-buffer schema put each field on the
 * wire with the expected field number, wire type and value encoding. It serialises one field at a
 * time and compares the result against hex written from the encoding rules. A helper turns any
 * message into a QByteArray, and the data function builds one row per field by clearing and
 * reusing a single message. A last test runs the schema compiler on the schema source and requires
 * a zero exit code and nothing on standard error.
 */
#include "wire/orvogui.pb.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Field numbers, wire types and enum values of the native schema, seen in
// the bytes each field produces on its own. Expected bytes are written by
// hand from the protocol-buffer encoding rules.

using Request = ORVOGuiProto::ORVOGuiMessage;
using Answer = ORVOGuiProto::ORVOGuiMessageAnswer;

namespace {

QByteArray bytes(const google::protobuf::MessageLite& message)
{
    // The serialised std::string may hold zero bytes, so the copy uses its explicit size.
    const std::string out = message.SerializeAsString();
    return QByteArray(out.data(), static_cast<int>(out.size()));
}

} // namespace

class TestWireSchema : public QObject {
    Q_OBJECT

private slots:
    void emptyMessagesAreZeroBytes();
    void fieldBytes_data();
    void fieldBytes();
    void schemaCompilesWithoutWarnings();
};

void TestWireSchema::emptyMessagesAreZeroBytes()
{
    Request request;
    // An untouched message has no field present, so it serialises to nothing.
    QCOMPARE(request.ByteSizeLong(), size_t(0));
    QCOMPARE(bytes(request), QByteArray());

    // Presence, not value, decides: a zero that is set is sent.
    request.set_rxfreq(0);
    // 0x18 is field 3 with the varint wire type, 3 << 3 | 0, followed by the value 0.
    QCOMPARE(bytes(request), QByteArray::fromHex("1800"));
    // Clear() removes presence as well as value, so the message is empty again.
    request.Clear();
    QCOMPARE(bytes(request), QByteArray());

    Answer answer;
    QCOMPARE(bytes(answer), QByteArray());
}

void TestWireSchema::fieldBytes_data()
{
    QTest::addColumn<QByteArray>("actual");
    QTest::addColumn<QByteArray>("expected");

    // row serialises the message when it is called, so the caller can Clear() and reuse the same
    // message for the next row.
    auto row = [](const char* name, const google::protobuf::MessageLite& message, const char* hex) {
        QTest::newRow(name) << bytes(message) << QByteArray::fromHex(hex);
    };

    Request r;
    r.set_command(Request::STARTAUDIO);
    row("request 1 command STARTAUDIO", r, "0801");
    r.Clear();
    r.set_command(Request::GETINFO);
    row("request 1 command GETINFO", r, "0804");
    r.Clear();
    r.set_txdata("ab");
    row("request 2 txData", r, "12026162");
    r.Clear();
    r.set_rxfreq(7100000);
    // 7100000 as a varint, low seven bits first: 0x60, 0x2c and 0x31 with continuation bits give
    // e0 ac b1, then 03.
    row("request 3 rxFreq", r, "18e0acb103");
    r.Clear();
    r.set_txfreq(8589934592ULL);
    // 2^33 needs a 64-bit field: four continuation bytes of zero bits, then 0x20 for the bits
    // above 28.
    row("request 4 txFreq is 64-bit", r, "208080808020");
    r.Clear();
    r.set_fftrate(192000);
    row("request 5 fftRate", r, "2880dc0b");
    r.Clear();
    r.set_fftsize(4096);
    row("request 6 fftSize", r, "308020");
    r.Clear();
    r.set_mode(Request::AM);
    row("request 7 mode AM", r, "3806");
    r.Clear();
    r.set_mode(Request::CWL);
    row("request 7 mode CWL", r, "3803");
    r.Clear();
    r.set_mode(Request::DRM);
    row("request 7 mode DRM", r, "380b");
    r.Clear();
    r.set_gain(-30);
    // Plain int32 negatives are sign-extended to 64 bits, giving a ten-byte varint. e2 holds 128 -
    // 30 = 98 in its low seven bits.
    row("request 8 negative gain is ten bytes", r, "40e2ffffffffffffffff01");
    r.Clear();
    r.set_antenna(1);
    row("request 9 antenna", r, "4801");
    r.Clear();
    r.set_agc(Request::veryfast);
    row("request 10 agc veryfast", r, "5004");
    r.Clear();
    r.set_filterlo(200);
    row("request 11 filterLo", r, "58c801");
    r.Clear();
    r.set_filterhi(2800);
    row("request 12 filterHi", r, "60f015");
    r.Clear();
    r.set_version("1.1");
    row("request 13 version", r, "6a03312e31");
    r.Clear();
    r.set_notch(-1);
    row("request 14 negative notch is ten bytes", r, "70ffffffffffffffffff01");

    Answer a;
    a.set_command(Answer::NONE);
    row("answer 1 command", a, "0800");
    a.Clear();
    a.set_rxdata(std::string("\xd5", 1));
    row("answer 2 rxData", a, "1201d5");
    a.Clear();
    a.set_fftdata(std::string("\x00\x7f\xff", 3));
    row("answer 3 fftData", a, "1a03007fff");
    a.Clear();
    a.set_txdataack(300);
    row("answer 4 txDataAck", a, "20ac02");
    a.Clear();
    a.set_rssi(-73.5);
    // 0x29 is field 5 with wire type 1, followed by the eight little-endian bytes of the double.
    row("answer 5 rssi is a double", a, "2900000000006052c0");
    a.Clear();
    a.set_version("v");
    row("answer 6 version", a, "320176");
    a.Clear();
    a.set_fftrate(16000);
    row("answer 7 fftRate", a, "38807d");
    a.Clear();
    a.set_gain(-10);
    row("answer 8 negative gain is ten bytes", a, "40f6ffffffffffffffff01");
    a.Clear();
    a.set_txrefused("no");
    row("answer 9 txRefused (our transmit extension)", a, "4a026e6f");
}

void TestWireSchema::fieldBytes()
{
    QFETCH(QByteArray, actual);
    QFETCH(QByteArray, expected);
    QCOMPARE(actual.toHex(), expected.toHex());
}

void TestWireSchema::schemaCompilesWithoutWarnings()
{
    // Every build runs the schema compiler; a warning there hides new ones.
    QTemporaryDir out;
    QVERIFY(out.isValid());
    const QString wire = qEnvironmentVariable("ORVO_SOURCE_DIR") + "/wire";
    QProcess protoc;
    // The compiler writes into the temporary directory, so the build's generated files are
    // untouched.
    protoc.start(ORVO_PROTOC, { "--cpp_out=" + out.path(), "-I", wire, wire + "/orvogui.proto" });
    // waitForFinished waits up to 30 seconds and returns false on a timeout or a start failure.
    QVERIFY(protoc.waitForFinished(30000));
    QCOMPARE(protoc.exitStatus(), QProcess::NormalExit);
    // Standard error is compared before the exit code, so a failing run reports the compiler's own
    // message.
    QCOMPARE(QString::fromUtf8(protoc.readAllStandardError()), QString());
    QCOMPARE(protoc.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestWireSchema)
#include "tst_wireschema.moc"
