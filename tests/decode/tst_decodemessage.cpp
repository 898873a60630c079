/*
 * Checks the datagrams DecodeMessage::encode builds from a Decode by reading them back with a
 * QDataStream at version Qt_5_4, as a listening logger would. The FT8 test pins the header bytes
 * and the sender id, then reads each field after them. The WSPR test reads from byte 0, header
 * included, and checks its own set of fields. Both tests require the stream to end right after the
 * last field, so an extra or missing field makes them fail.
 */
#include <QtTest>

#include "decode/decodemessage.h"

// The bytes are checked field by field as a logger reads them.
class TestDecodeMessage : public QObject {
    Q_OBJECT

private slots:
    void decodeMessage();
    void wsprMessage();
};

void TestDecodeMessage::decodeMessage()
{
    Decode d;
    d.mode = DecodeMode::Ft8;
    d.utc = QTime(14, 30, 15);
    d.snr = -12;
    d.dt = 0.3;
    d.offsetHz = 1234;
    d.message = "CQ K1ABC FN42";
    const QByteArray bytes = DecodeMessage::encode("ORVO", d);
    QCOMPARE(bytes.left(12).toHex(), QByteArray("adbccbda0000000200000002"));
    // Bytes 12..19 carry the sender id as a QDataStream byte array: a 32-bit length of 4, then the
    // four characters.
    QCOMPARE(bytes.mid(12, 8), QByteArray("\x00\x00\x00\x04ORVO", 8));

    // The decode's fields start after the 20-byte header, which is 12 fixed bytes plus 8 bytes of
    // id.
    QDataStream in(bytes.mid(20));
    in.setVersion(QDataStream::Qt_5_4);
    bool isNew = false;
    quint32 ms = 0;
    qint32 snr = 0;
    double dt = 0;
    quint32 offset = 0;
    QByteArray mode, message;
    // Both flags start true, so the checks below prove that the stream wrote false rather than
    // leaving them untouched.
    bool lowConfidence = true, offAir = true;
    in >> isNew >> ms >> snr >> dt >> offset >> mode >> message >> lowConfidence >> offAir;
    QCOMPARE(in.status(), QDataStream::Ok);
    QVERIFY(in.atEnd());
    QVERIFY(isNew);
    // The UTC time travels as milliseconds since midnight: 14:30:15 is 52215 s, so 52,215,000 ms.
    QCOMPARE(ms, quint32((14 * 3600 + 30 * 60 + 15) * 1000));
    QCOMPARE(snr, -12);
    QCOMPARE(dt, 0.3);
    QCOMPARE(offset, 1234u);
    // FT8 is written with the mode "~", the marker that FT8 lines carry in the parser tests.
    QCOMPARE(mode, QByteArray("~"));
    QCOMPARE(message, QByteArray("CQ K1ABC FN42"));
    QVERIFY(!lowConfidence);
    QVERIFY(!offAir);
}

void TestDecodeMessage::wsprMessage()
{
    Decode d;
    d.mode = DecodeMode::Wspr;
    d.utc = QTime(14, 0);
    d.snr = -20;
    d.drift = -1;
    d.rfHz = 14097110;
    d.message = "K1ABC FN42 33";
    const QByteArray bytes = DecodeMessage::encode("ORVO", d);
    // Reading from byte 0 lets the message type in the header be checked too.
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_5_4);
    quint32 magic = 0, schema = 0, type = 0;
    QByteArray id, call, grid;
    bool isNew = false, offAir = true;
    quint32 ms = 0;
    qint32 snr = 0, drift = 0, power = 0;
    double dt = 1;
    // The WSPR record carries a 64-bit RF frequency and a drift, and it splits the message into
    // call, grid and power. It has no offset or mode field.
    quint64 frequency = 0;
    in >> magic >> schema >> type >> id >> isNew >> ms >> snr >> dt >> frequency >> drift >> call >> grid >> power
        >> offAir;
    QCOMPARE(in.status(), QDataStream::Ok);
    QVERIFY(in.atEnd());
    QCOMPARE(type, 10u);
    QCOMPARE(frequency, quint64(14097110));
    QCOMPARE(drift, -1);
    QCOMPARE(call, QByteArray("K1ABC"));
    QCOMPARE(grid, QByteArray("FN42"));
    // "K1ABC FN42 33" is split at its blanks into the call, the grid and a power of 33.
    QCOMPARE(power, 33);
}

QTEST_GUILESS_MAIN(TestDecodeMessage)
#include "tst_decodemessage.moc"
