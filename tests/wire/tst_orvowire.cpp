// Native framing and answer handling without sockets: the reader fed chunk by
// chunk, the writer's exact bytes, and the reports drawn from one answer.

#include "wire/orvoanswerparser.h"
#include "wire/orvoframereader.h"
#include "wire/orvoframewriter.h"
#include "wire/orvogui.pb.h"

#include <QtTest>
#include <cmath>
#include <limits>

using Answer = ORVOGuiProto::ORVOGuiMessageAnswer;
using Request = ORVOGuiProto::ORVOGuiMessage;

namespace {

// Prefixes the payload with a header from writeHeader that announces the payload's size, so rows
// need not spell out header bytes.
QByteArray frame(const QByteArray& payload)
{
    QByteArray header(OrvoFrameWriter::HeaderSize, '\0');
    OrvoFrameWriter::writeHeader(header.data(), payload.size());
    return header + payload;
}

// A header announcing length bytes, followed by fill bytes of payload.
QByteArray header(int length)
{
    QByteArray bytes(OrvoFrameWriter::HeaderSize, '\0');
    OrvoFrameWriter::writeHeader(bytes.data(), length);
    return bytes;
}

// Byte i is seed + 7 * i, wrapping in char. For example, pattern(8192, 1) begins 01 08 0f, which
// the 8192-byte row expects.
QByteArray pattern(int size, char seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char(seed + i * 7);
    return bytes;
}

// Feeds each chunk as one read, drains the reader after it, and lists what
// came out: "frame <size> <first bytes in hex>" or the error's debug line.
QStringList run(OrvoFrameReader& reader, const QList<QByteArray>& chunks)
{
    QStringList out;
    for (const QByteArray& chunk : chunks) {
        int offset = 0;
        do {
            // feed returns how many bytes it consumed. The loop drains the events and then feeds
            // the remainder, so a chunk the reader takes only in parts is still fully processed.
            // The do-while also makes an empty chunk produce one zero-length feed.
            offset += reader.feed(chunk.constData() + offset, chunk.size() - offset);
            OrvoFrameReader::Event event;
            while (reader.next(event)) {
                if (event.kind == OrvoFrameReader::EventKind::Frame)
                    out << QStringLiteral("frame %1 %2")
                               .arg(event.size)
                               .arg(QString::fromLatin1(QByteArray(event.payload, qMin(event.size, 3)).toHex()));
                else
                    out << QString::fromLatin1(OrvoFrameReader::message(event.kind));
            }
        } while (offset < chunk.size());
    }
    return out;
}

QByteArray serialised(const google::protobuf::MessageLite& message)
{
    const std::string bytes = message.SerializeAsString();
    // Copies the serialised bytes out of the temporary std::string into a QByteArray.
    return QByteArray(bytes.data(), int(bytes.size()));
}

} // namespace

class TestOrvoWire : public QObject {
    Q_OBJECT

private slots:
    void reader_data();
    void reader();
    void readerHandlesBurstLargerThanLimit();
    void readerRecoversAfterError();

    void writerBytes_data();
    void writerBytes();
    void writerSizeLimits();
    void writerRoundTripThroughReader();

    void answerReportsInOrder();
    void answerWithOnlyCommandReportsNothing();
    void answerAudioDecoding_data();
    void answerAudioDecoding();
    void rssi_data();
    void rssi();
    void transmitRefusal();
    void answerParseError();
};

void TestOrvoWire::reader_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QStringList>("expected");

    const QByteArray a = frame("abc");
    const QByteArray b = frame("xyz12");

    QTest::newRow("one frame") << QList<QByteArray> { a } << QStringList { "frame 3 616263" };
    QTest::newRow("header split after one byte")
        << QList<QByteArray> { a.left(1), a.mid(1) } << QStringList { "frame 3 616263" };
    QTest::newRow("header split after three bytes")
        << QList<QByteArray> { a.left(3), a.mid(3) } << QStringList { "frame 3 616263" };
    QTest::newRow("payload split, nothing before last byte")
        << QList<QByteArray> { a.left(6), QByteArray(), a.mid(6) } << QStringList { "frame 3 616263" };
    QTest::newRow("two frames in one read, in order")
        << QList<QByteArray> { a + b } << QStringList { "frame 3 616263", "frame 5 78797a" };
    QTest::newRow("frame and a half, then the rest")
        << QList<QByteArray> { a + b.left(5), b.mid(5) } << QStringList { "frame 3 616263", "frame 5 78797a" };
    QTest::newRow("length 0 is an empty frame")
        << QList<QByteArray> { frame(QByteArray()) + a } << QStringList { "frame 0 ", "frame 3 616263" };
    QTest::newRow("length 8192 accepted")
        << QList<QByteArray> { frame(pattern(8192, 1)) } << QStringList { "frame 8192 01080f" };
    // 8193 is one byte above the accepted size, yet the reader reports nothing until all 8193
    // payload bytes have arrived over two reads.
    QTest::newRow("length 8193 rejected once complete")
        << QList<QByteArray> { header(8193) + pattern(8000, 0), pattern(193, 0) } << QStringList { "invalid packet" };
    QTest::newRow("bad magic at the start of a read")
        << QList<QByteArray> { "XJ" + a.mid(2) } << QStringList { "sync error: magic" };
    QTest::newRow("magic broken across reads")
        << QList<QByteArray> { "Q", "X" + a } << QStringList { "sync error: magic" };
    QTest::newRow("single byte waits") << QList<QByteArray> { "Q" } << QStringList {};
    QTest::newRow("garbage after a good frame")
        << QList<QByteArray> { a + "zz" + a } << QStringList { "frame 3 616263", "tcp sync error: magic" };
    QTest::newRow("oversized frame overflows the limit") << QList<QByteArray> { header(40000) + pattern(31000, 0),
        pattern(1000, 0) } << QStringList { "tcp sync error, resetting" };
    QTest::newRow("exactly the limit still waits")
        << QList<QByteArray> { header(40000) + pattern(OrvoFrameReader::MaxHeld - 4, 0) } << QStringList {};
}

void TestOrvoWire::reader()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QStringList, expected);
    OrvoFrameReader reader;
    QCOMPARE(run(reader, chunks), expected);
}

void TestOrvoWire::readerHandlesBurstLargerThanLimit()
{
    // Twenty 4100-byte frames queued while the client was busy arrive as one
    // read of 82000 bytes: more than the 64 KiB buffer and far more than the
    // sync limit, yet every frame is valid and must come out.
    QByteArray burst;
    for (int i = 0; i < 20; ++i)
        burst += frame(pattern(4096, char(i)));
    OrvoFrameReader reader;
    const QStringList out = run(reader, { burst });
    QCOMPARE(out.size(), 20);
    for (int i = 0; i < 20; ++i)
        QCOMPARE(out.at(i), QStringLiteral("frame 4096 %1").arg(QString::fromLatin1(pattern(3, char(i)).toHex())));
    // All twenty frames are drained, so no bytes stay held.
    QCOMPARE(reader.held(), 0);
}

void TestOrvoWire::readerRecoversAfterError()
{
    // No search for the magic: reads that do not begin with it are dropped
    // whole, the first read that does is handled again.
    OrvoFrameReader reader;
    const QByteArray a = frame("abc");
    // "garbage" and the copy missing its first byte are each dropped whole. The full frame that
    // follows is decoded normally.
    QCOMPARE(run(reader, { "garbage", a.mid(1), a }),
        QStringList({ "sync error: magic", "sync error: magic", "frame 3 616263" }));
    // After an invalid packet, the next clean frame is decoded.
    QCOMPARE(run(reader, { header(8193) + pattern(8193, 0), a }), QStringList({ "invalid packet", "frame 3 616263" }));
    reader.feed(a.constData(), 5);
    // Five bytes of a frame are held at this point. Without reset, the next frame would be
    // appended after them and misread.
    reader.reset();
    QCOMPARE(reader.held(), 0);
    QCOMPARE(run(reader, { a }), QStringList({ "frame 3 616263" }));
}

void TestOrvoWire::writerBytes_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("expected");

    Request rx;
    // The frame holds one tag byte and then 14000000 as a four-byte varint, so the header
    // announces 5 bytes.
    rx.set_rxfreq(14000000);
    QTest::newRow("rxFreq only") << serialised(rx)
                                 << QByteArray::fromHex("514a0500"
                                                        "1880bfd606");

    Request filter;
    filter.set_filterlo(-2700);
    filter.set_filterhi(-100);
    // Negative int32 values take the full ten-byte varint.
    QTest::newRow("negative filter edges") << serialised(filter)
                                           << QByteArray::fromHex("514a1600"
                                                                  "58f4eaffffffffffffff01"
                                                                  "609cffffffffffffffff01");

    Request fft;
    fft.set_command(Request::REQFFT);
    QTest::newRow("spectrum request") << serialised(fft)
                                      << QByteArray::fromHex("514a0200"
                                                             "0803");

    Request big;
    big.set_txdata(std::string(300, 'x'));
    // One tag byte, a two-byte varint for 300 (0xac 0x02, that is 44 + 2 * 128), and 300 data
    // bytes give 303, or 0x012f. The header stores it low byte first.
    QTest::newRow("length above 255 is little-endian") << serialised(big)
                                                       << QByteArray::fromHex("514a2f01"
                                                                              "12ac02")
            + QByteArray(300, 'x');
}

void TestOrvoWire::writerBytes()
{
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, expected);
    Request request;
    // The payload is parsed back into a Request so that build is exercised on a message. The bytes
    // it emits must then match exactly, header included.
    QVERIFY(request.ParseFromArray(payload.constData(), payload.size()));
    OrvoFrameWriter writer;
    QCOMPARE(writer.build(request), OrvoFrameWriter::Result::Ok);
    QCOMPARE(QByteArray(writer.data(), writer.size()), expected);
}

void TestOrvoWire::writerSizeLimits()
{
    OrvoFrameWriter writer;
    Request request;
    // A message with no fields serialises to nothing and is refused as Empty, with no bytes left
    // to send.
    QCOMPARE(writer.build(request), OrvoFrameWriter::Result::Empty);
    QCOMPARE(writer.size(), 0);

    // Tag, two-byte length, data: 8185 bytes of data make an 8188-byte payload.
    request.set_txdata(std::string(8185, 'a'));
    QCOMPARE(writer.build(request), OrvoFrameWriter::Result::Ok);
    // The 8188-byte payload plus the header fill BufferSize exactly.
    QCOMPARE(writer.size(), OrvoFrameWriter::BufferSize);

    request.set_txdata(std::string(8186, 'a'));
    // One more data byte keeps the two-byte length, so the payload becomes 8189 and is refused.
    // The buffer is emptied, but payloadSize still reports the size that did not fit.
    QCOMPARE(writer.build(request), OrvoFrameWriter::Result::TooLarge);
    QCOMPARE(writer.size(), 0);
    QCOMPARE(writer.payloadSize(), size_t(8189));
}

void TestOrvoWire::writerRoundTripThroughReader()
{
    Answer answer;
    answer.set_fftdata(std::string(4096, char(0x80)));
    answer.set_rssi(-101.25);
    OrvoFrameWriter writer;
    QCOMPARE(writer.build(answer), OrvoFrameWriter::Result::Ok);

    OrvoFrameReader reader;
    // The whole frame is taken in one feed call.
    QCOMPARE(reader.feed(writer.data(), writer.size()), writer.size());
    OrvoFrameReader::Event event;
    QVERIFY(reader.next(event));
    QCOMPARE(event.kind, OrvoFrameReader::EventKind::Frame);
    Answer back;
    QVERIFY(back.ParseFromArray(event.payload, event.size));
    QCOMPARE(back.SerializeAsString(), answer.SerializeAsString());
    // Exactly one frame came out of the writer's bytes.
    QVERIFY(!reader.next(event));
}

void TestOrvoWire::answerReportsInOrder()
{
    Answer answer;
    // Set in the reverse of the order the reports must come in.
    answer.set_version("2.1");
    answer.set_gain(-20);
    answer.set_rssi(-73.9);
    answer.set_fftdata("\x01\x02\xff");
    answer.set_rxdata("\xd5\x55");
    answer.set_fftrate(192000);
    answer.set_txdataack(7);
    answer.set_command(Answer::NONE);
    const QByteArray payload = serialised(answer);

    OrvoAnswerParser parser;
    QVERIFY(parser.parse(payload.constData(), payload.size()));
    QStringList reports;
    OrvoAnswerParser::Event event;
    while (parser.next(event))
        reports << QStringLiteral("%1 %2 %3")
                       .arg(int(event.kind))
                       .arg(QString::fromLatin1(event.data.toHex()))
                       .arg(event.value);
    // Reports come in order of kind. The audio event carries the decoded rxdata: 0xd5 gives 8 (08
    // 00) and 0x55 gives -8 (f8 ff). Next come the raw spectrum bytes, the RSSI truncated to -73,
    // the gain, and the version's bytes. txdataack, fftrate and command produce no report.
    QCOMPARE(reports, QStringList({ "0 0800f8ff 0", "1 0102ff 0", "2  -73", "3  -20", "4 322e31 0" }));
    QVERIFY(!parser.next(event));
    // fftrate is only readable through answer(), not as an event.
    QCOMPARE(parser.answer().fftrate(), 192000u);
}

void TestOrvoWire::answerWithOnlyCommandReportsNothing()
{
    OrvoAnswerParser parser;
    Answer answer;
    answer.set_command(Answer::NONE);
    const QByteArray payload = serialised(answer);
    OrvoAnswerParser::Event event;
    QVERIFY(parser.parse(payload.constData(), payload.size()));
    QVERIFY(!parser.next(event));
    // A zero-length payload is a valid, empty answer.
    QVERIFY(parser.parse(nullptr, 0));
    QVERIFY(!parser.next(event));
}

void TestOrvoWire::answerAudioDecoding_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("alaw");
    QTest::addColumn<int>("firstSample");
    QTest::addColumn<int>("decodedBytes");
    QTest::newRow("400 x 0xD5") << 400 << 0xD5 << 8 << 800;
    QTest::newRow("400 x 0x55") << 400 << 0x55 << -8 << 800;
    // Even an empty rxdata field must yield one Audio event, with no data.
    QTest::newRow("present but empty") << 0 << 0xD5 << 0 << 0;
    // 20000 codes are cut to 16384 samples, which is 32768 bytes at two bytes per sample.
    QTest::newRow("capped at 16384 samples") << 20000 << 0xAA << 32256 << 32768;
}

void TestOrvoWire::answerAudioDecoding()
{
    QFETCH(int, count);
    QFETCH(int, alaw);
    QFETCH(int, firstSample);
    QFETCH(int, decodedBytes);
    Answer answer;
    answer.set_rxdata(std::string(size_t(count), char(alaw)));
    const QByteArray payload = serialised(answer);
    OrvoAnswerParser parser;
    QVERIFY(parser.parse(payload.constData(), payload.size()));
    OrvoAnswerParser::Event event;
    QVERIFY(parser.next(event));
    QCOMPARE(event.kind, OrvoAnswerParser::EventKind::Audio);
    QCOMPARE(event.data.size(), decodedBytes);
    if (decodedBytes > 0) {
        QCOMPARE(int(qFromLittleEndian<qint16>(event.data.constData())), firstSample);
        // Checking the last sample as well as the first shows every code up to the cap was
        // decoded.
        QCOMPARE(int(qFromLittleEndian<qint16>(event.data.constData() + decodedBytes - 2)), firstSample);
    }
    QVERIFY(!parser.next(event));
}

void TestOrvoWire::rssi_data()
{
    QTest::addColumn<double>("rssi");
    QTest::addColumn<int>("dbm");
    // RSSI is truncated toward zero and then clamped to ±200. Values beyond int range are clamped
    // rather than overflowing, and NaN maps to the lower bound.
    QTest::newRow("-73.9 truncates toward zero") << -73.9 << -73;
    QTest::newRow("0.5") << 0.5 << 0;
    QTest::newRow("-0.5") << -0.5 << 0;
    QTest::newRow("-217.0 clamped") << -217.0 << -200;
    QTest::newRow("199.99") << 199.99 << 199;
    QTest::newRow("1e300") << 1e300 << 200;
    QTest::newRow("-3e9 beyond int") << -3e9 << -200;
    QTest::newRow("+inf") << std::numeric_limits<double>::infinity() << 200;
    QTest::newRow("-inf") << -std::numeric_limits<double>::infinity() << -200;
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << -200;
}

void TestOrvoWire::rssi()
{
    QFETCH(double, rssi);
    QFETCH(int, dbm);
    // Through the wire, so that the double survives encoding as the server sends it.
    Answer answer;
    answer.set_rssi(rssi);
    const QByteArray payload = serialised(answer);
    OrvoAnswerParser parser;
    QVERIFY(parser.parse(payload.constData(), payload.size()));
    OrvoAnswerParser::Event event;
    QVERIFY(parser.next(event));
    QCOMPARE(event.kind, OrvoAnswerParser::EventKind::Rssi);
    QCOMPARE(event.value, dbm);
}

// The server's refusal of transmit audio becomes one printable line of
// bounded length, whatever bytes it holds.
void TestOrvoWire::transmitRefusal()
{
    // The newline and the escape byte must each become a '?', and the 400 'x' bytes push the
    // reason past MaxReasonBytes.
    QByteArray reason("the server allows no transmitting\n\x1b[2J");
    reason += QByteArray(400, 'x');
    Answer answer;
    answer.set_txrefused(reason.toStdString());
    answer.set_txdataack(160);
    const QByteArray payload = serialised(answer);
    OrvoAnswerParser parser;
    QVERIFY(parser.parse(payload.constData(), payload.size()));
    OrvoAnswerParser::Event event;
    QVERIFY(parser.next(event));
    QCOMPARE(event.kind, OrvoAnswerParser::EventKind::TransmitRefused);
    QCOMPARE(event.data.size(), OrvoAnswerParser::MaxReasonBytes);
    QVERIFY(event.data.startsWith("the server allows no transmitting??[2J"));
    // The txdataack in the same answer adds no event of its own.
    QVERIFY(!parser.next(event));
}

void TestOrvoWire::answerParseError()
{
    OrvoAnswerParser parser;
    OrvoAnswerParser::Event event;
    const QByteArray good = serialised([] {
        Answer a;
        a.set_gain(10);
        return a;
    }());
    // This parse leaves a gain event pending. Each failing parse below must discard it, so next
    // then finds nothing.
    QVERIFY(parser.parse(good.constData(), good.size()));

    // A truncated varint, a field with wire type 7, a length running past the end.
    for (const QByteArray& bad :
        { QByteArray::fromHex("40ff"), QByteArray::fromHex("0f"), QByteArray::fromHex("1205aa") }) {
        QVERIFY2(!parser.parse(bad.constData(), bad.size()), bad.toHex().constData());
        QVERIFY(!parser.next(event));
    }
}

QTEST_GUILESS_MAIN(TestOrvoWire)
#include "tst_orvowire.moc"
