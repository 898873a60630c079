// QtRadio packets and commands without sockets.

#include "wire/qtradiocommand.h"
#include "wire/qtradiopacketreader.h"
#include "wire/qtradiospectrum.h"

#include <QtTest>
#include <cmath>

namespace {

// A spectrum packet as real servers send it: header version in bytes 1-2,
// the meter as signed 16-bit big-endian in 5-6, a second meter in 7-8, the
// sample rate in 9-12 and the LO offset in 13-14.
QByteArray spectrumPacket(const QByteArray& bins, int meter, quint32 rate, int loOffset = 9000)
{
    // The fields written below end at byte 14, and the raw rows in packets_data() show the bins
    // following at byte 15.
    QByteArray packet(QtRadioPacketReader::SpectrumHeaderSize, '\0');
    auto* p = reinterpret_cast<uchar*>(packet.data());
    // Byte 0 is the packet type. It is 0 for spectrum, 1 for audio in audioPacket(), and '4' for
    // answers in answerPacket().
    p[0] = 0;
    p[1] = 2;
    p[2] = 1;
    // This is the big-endian bin count. The reader uses it to find where the packet ends, so it
    // must equal bins.size().
    qToBigEndian<quint16>(quint16(bins.size()), p + 3);
    // The qint16 cast wraps values outside -32768..32767, so the rows keep their meters within
    // that range.
    qToBigEndian<qint16>(qint16(meter), p + 5);
    // The second meter is always -120 here. describe() never prints it, so no row checks it.
    qToBigEndian<qint16>(qint16(-120), p + 7);
    qToBigEndian<quint32>(rate, p + 9);
    qToBigEndian<qint16>(qint16(loOffset), p + 13);
    return packet + bins;
}

QByteArray answerPacket(const QByteArray& text)
{
    // Only lengths 0..99 fit the two ASCII digits; rightJustified pads a length of 2 to "02".
    return "4" + QByteArray::number(text.size()).rightJustified(2, '0') + text;
}

QByteArray audioPacket(const QByteArray& alaw)
{
    // The unknown-type row's 1610 is 2 × (header + 800), which gives a 5-byte audio header: type,
    // two version bytes and two length bytes.
    QByteArray packet(QtRadioPacketReader::AudioHeaderSize, '\0');
    auto* p = reinterpret_cast<uchar*>(packet.data());
    p[0] = 1;
    p[1] = 2;
    p[2] = 1;
    qToBigEndian<quint16>(quint16(alaw.size()), p + 3);
    return packet + alaw;
}

// Drains every event the reader can produce from the bytes fed so far and renders each as one
// line, so a row's expected list is the events in order.
QStringList describe(QtRadioPacketReader& reader)
{
    QStringList out;
    QtRadioPacketReader::Event event;
    // next() keeps returning events until no complete packet remains; the split-read rows expect
    // partial bytes to wait for the next feed.
    while (reader.next(event)) {
        switch (event.kind) {
        case QtRadioPacketReader::EventKind::Spectrum:
            // Only the first two payload bytes are printed, in hex, with qMin guarding shorter
            // payloads. An empty spectrum therefore prints an empty field, which is the double
            // blank in the empty-spectrum row.
            out << QStringLiteral("spectrum %1 %2 %3 %4 %5")
                       .arg(event.size)
                       .arg(QString::fromLatin1(QByteArray(event.payload, qMin(event.size, 2)).toHex()))
                       .arg(event.rssi)
                       .arg(event.sampleRate)
                       .arg(event.loOffset);
            break;
        case QtRadioPacketReader::EventKind::Audio:
            out << QStringLiteral("audio %1 %2")
                       .arg(event.size)
                       .arg(QString::fromLatin1(QByteArray(event.payload, qMin(event.size, 2)).toHex()));
            break;
        case QtRadioPacketReader::EventKind::Answer:
            out << QStringLiteral("answer '%1'").arg(QString::fromLatin1(event.payload, event.size));
            break;
        case QtRadioPacketReader::EventKind::UnknownType:
            // Prints the offending type byte as two hex digits, followed by the number of bytes
            // dropped with it.
            out << QStringLiteral("unknown 0x%1 %2").arg(event.type, 2, 16, QLatin1Char('0')).arg(event.size);
            break;
        case QtRadioPacketReader::EventKind::MalformedAnswer:
            // Here size is the count of bytes discarded, as the 810, 5 and 3 in the rows show.
            out << QStringLiteral("malformed answer %1").arg(event.size);
            break;
        }
    }
    return out;
}

} // namespace

class TestQtRadioWire : public QObject {
    Q_OBJECT

private slots:
    void packets_data();
    void packets();
    void steadyStreamLeavesNoBacklog();
    void shiftBins_data();
    void shiftBins();
    void measuredBins_data();
    void measuredBins();
    void recentred_data();
    void recentred();
    void carrierLandsOnItsFrequency_data();
    void carrierLandsOnItsFrequency();

    void encode_data();
    void encode();
    void preamp_data();
    void preamp();
    void startSequence();
    void mox_data();
    void mox();
    void credentials_data();
    void credentials();
    void micBlock_data();
    void micBlock();
};

void TestQtRadioWire::packets_data()
{
    // Each row is a sequence of separate feed() calls, together with the events all of them
    // produce, in order.
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<QStringList>("expected");

    // The 1024 bins are all 0x7f, so the printed payload prefix is 7f7f.
    const QByteArray bins(1024, char(0x7f));
    const QByteArray spectrum = spectrumPacket(bins, -75, 192000);
    const QByteArray audio = audioPacket(QByteArray(800, char(0xd5)));

    QTest::newRow("spectrum 1024 bins") << QList<QByteArray> { spectrum }
                                        << QStringList { "spectrum 1024 7f7f -75 192000 9000" };
    {
        // The documented byte layout: 00 02 EE 00 is 192000 Hz, FF B5 is -75 dBm.
        QByteArray raw = QByteArray::fromHex("00 0000 0003 ffb5 0000 0002ee00 0000 010203");
        // Traced layout: type 00, version 0000, length 0003, meter ffb5, second meter 0000, rate
        // 0002ee00, LO offset 0000, then the three bins 010203, whose first two print as 0102.
        QTest::newRow("raw spectrum bytes")
            << QList<QByteArray> { raw } << QStringList { "spectrum 3 0102 -75 192000 0" };
        // DC D8 is an LO offset of -9000 Hz, 23 28 one of +9000 Hz.
        raw[13] = char(0xdc);
        raw[14] = char(0xd8);
        QTest::newRow("raw spectrum bytes, offset -9000")
            << QList<QByteArray> { raw } << QStringList { "spectrum 3 0102 -75 192000 -9000" };
        raw[13] = char(0x23);
        raw[14] = char(0x28);
        QTest::newRow("raw spectrum bytes, offset 9000")
            << QList<QByteArray> { raw } << QStringList { "spectrum 3 0102 -75 192000 9000" };
    }
    // -217 lies outside the range of a signed byte, so this row passes only if both meter bytes
    // are combined.
    QTest::newRow("meter -217 needs both bytes")
        << QList<QByteArray> { spectrumPacket("ab", -217, 8000) } << QStringList { "spectrum 2 6162 -217 8000 9000" };
    QTest::newRow("meter +300") << QList<QByteArray> { spectrumPacket("ab", 300, 8000) }
                                << QStringList { "spectrum 2 6162 300 8000 9000" };
    // These are the extremes: the most negative 16-bit meter and the largest 32-bit rate, which
    // must print as unsigned.
    QTest::newRow("meter -32768") << QList<QByteArray> { spectrumPacket("ab", -32768, 0xffffffffu) }
                                  << QStringList { "spectrum 2 6162 -32768 4294967295 9000" };
    QTest::newRow("audio 800") << QList<QByteArray> { audio } << QStringList { "audio 800 d5d5" };
    // The length field decides the packet size, not the 800 that startSequence() asks for in
    // startAudioStream.
    QTest::newRow("audio 2000 though 800 were asked")
        << QList<QByteArray> { audioPacket(QByteArray(2000, 'x')) } << QStringList { "audio 2000 7878" };
    // Reads of 3, 20, 1000 and 16 bytes add up to the 1039-byte packet (15 header bytes plus 1024
    // bins), and the event appears only after the last read.
    QTest::newRow("split over reads, nothing before the last byte")
        << QList<QByteArray> { spectrum.left(3), spectrum.mid(3, 20), spectrum.mid(23, 1000), spectrum.mid(1023) }
        << QStringList { "spectrum 1024 7f7f -75 192000 9000" };
    QTest::newRow("two packets in one read are both handled")
        << QList<QByteArray> { audio + spectrum }
        << QStringList { "audio 800 d5d5", "spectrum 1024 7f7f -75 192000 9000" };
    QTest::newRow("one and a half, then the rest") << QList<QByteArray> { spectrum + audio.left(100),
        audio.mid(100) } << QStringList { "spectrum 1024 7f7f -75 192000 9000", "audio 800 d5d5" };
    QTest::newRow("empty spectrum") << QList<QByteArray> { spectrumPacket(QByteArray(), -1, 48000, -32768) }
                                    << QStringList { "spectrum 0  -1 48000 -32768" };
    QTest::newRow("odd offset") << QList<QByteArray> { spectrumPacket("ab", -90, 96000, 4501) }
                                << QStringList { "spectrum 2 6162 -90 96000 4501" };
    // The first byte is changed to type 2. The 1610 bytes dropped are the whole buffer of two
    // audio packets' worth, so the intact audio packet in the same read is lost too. Only the next
    // read's audio is handed out.
    QTest::newRow("unknown type drops the buffer") << QList<QByteArray> { "\x02" + audio.mid(1) + audio, audio }
                                                   << QStringList { "unknown 0x02 1610", "audio 800 d5d5" };
    // A lone unknown byte is dropped at once, as one byte, without waiting for more data.
    QTest::newRow("unknown type is dropped at its first byte")
        << QList<QByteArray> { "\x07", audio } << QStringList { "unknown 0x07 1", "audio 800 d5d5" };
    // Four bytes of a spectrum header leave the length at bytes 3-4 half read, so nothing is
    // emitted and nothing is dropped.
    QTest::newRow("a header without its length waits")
        << QList<QByteArray> { QByteArray::fromHex("00000000") } << QStringList {};

    // Answers: '4', the length in two ASCII digits, the text.
    const QByteArray invalid = answerPacket("Invalid Command");
    QTest::newRow("answer") << QList<QByteArray> { invalid } << QStringList { "answer 'Invalid Command'" };
    // This is the answer layout written as raw bytes: '4', the length "02", then the text.
    QTest::newRow("raw answer bytes") << QList<QByteArray> { QByteArray::fromHex("3430324f4b") }
                                      << QStringList { "answer 'OK'" };
    // A length of "00" is a complete, empty answer rather than a reason to wait.
    QTest::newRow("empty answer") << QList<QByteArray> { "400" } << QStringList { "answer ''" };
    QTest::newRow("answer of 99 bytes") << QList<QByteArray> { answerPacket(QByteArray(99, 'z')) }
                                        << QStringList { "answer '" + QString(99, 'z') + "'" };
    // Answers interleave freely with spectrum and audio packets in one read, and every event keeps
    // its place in the order.
    QTest::newRow("packets around an answer are all kept")
        << QList<QByteArray> { spectrum + invalid + audio + answerPacket("OK") + audio }
        << QStringList { "spectrum 1024 7f7f -75 192000 9000", "answer 'Invalid Command'", "audio 800 d5d5",
               "answer 'OK'", "audio 800 d5d5" };
    // The header splits after '4' and again between the two digits. The "15" is the length of
    // "Invalid Command".
    QTest::newRow("answer split in its header and its text") << QList<QByteArray> { audio + "4", "1", "5Invalid",
        " Command" + audio } << QStringList { "audio 800 d5d5", "answer 'Invalid Command'", "audio 800 d5d5" };
    // The answer text starts with an audio header's bytes. The reader must step over them by the
    // answer length instead of parsing them as a packet.
    QTest::newRow("answer text holding packet bytes")
        << QList<QByteArray> { answerPacket(audio.left(10)) + audio }
        << QStringList { "answer '" + QString::fromLatin1(audio.left(10)) + "'", "audio 800 d5d5" };
    // A non-digit in the length drops everything held: 5 answer bytes plus the 805-byte audio
    // packet make 810.
    QTest::newRow("letter in the length drops the buffer")
        << QList<QByteArray> { "4x2OK" + audio, audio } << QStringList { "malformed answer 810", "audio 800 d5d5" };
    QTest::newRow("space in the length drops the buffer")
        << QList<QByteArray> { "4 2OK", audio } << QStringList { "malformed answer 5", "audio 800 d5d5" };
    // A sign is not a digit either, so a negative length is refused rather than read.
    QTest::newRow("sign in the length drops the buffer")
        << QList<QByteArray> { "4-1" } << QStringList { "malformed answer 3" };
    // '4' then '0' is only one length digit, so the reader waits instead of reporting.
    QTest::newRow("answer header waits for both digits") << QList<QByteArray> { "4", "0" } << QStringList {};
}

void TestQtRadioWire::packets()
{
    QFETCH(QList<QByteArray>, reads);
    QFETCH(QStringList, expected);
    // Each row gets a fresh reader, so nothing held from one row reaches the next.
    QtRadioPacketReader reader;
    QStringList out;
    // Events are collected after every feed, read by read, as data would arrive from a socket.
    for (const QByteArray& read : reads) {
        reader.feed(read.constData(), read.size());
        out += describe(reader);
    }
    QCOMPARE(out, expected);
}

void TestQtRadioWire::steadyStreamLeavesNoBacklog()
{
    // Audio and spectrum packets arriving together, read after read: every
    // complete packet is handed out by the read it completes, so nothing piles up.
    const QByteArray pair
        = audioPacket(QByteArray(800, char(0xd5))) + spectrumPacket(QByteArray(2048, 'b'), -90, 96000);
    // The pair is 805 + 2063 = 2868 bytes. Each round feeds one pair plus the first read % 7 bytes
    // of the next, then the rest of that next pair: two pairs, four packets. After the first feed
    // only the 0..6 partial bytes may be held, and after the second nothing.
    QtRadioPacketReader reader;
    int handled = 0;
    for (int read = 0; read < 500; ++read) {
        const QByteArray chunk = pair + pair.left(read % 7);
        reader.feed(chunk.constData(), chunk.size());
        handled += describe(reader).size();
        QVERIFY(reader.held() < pair.size());
        reader.feed(pair.constData() + read % 7, pair.size() - read % 7);
        handled += describe(reader).size();
        QCOMPARE(reader.held(), 0);
    }
    // 500 rounds of two pairs, each pair one audio and one spectrum packet, make 2000 events.
    QCOMPARE(handled, 500 * 4);
}

void TestQtRadioWire::shiftBins_data()
{
    // The rows expect offset × bins / rate rounded to the nearest bin, with halves going away from
    // zero, limited to ±bins, and 0 when the rate or the bin count is 0.
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("bins");
    QTest::addColumn<quint32>("rate");
    QTest::addColumn<int>("shift");
    QTest::newRow("no offset") << 0 << 4096 << 192000u << 0;
    // 9000 × 4096 / 192000 = 192 exactly.
    QTest::newRow("9000 Hz, 4096 bins") << 9000 << 4096 << 192000u << 192;
    QTest::newRow("-9000 Hz, 4096 bins") << -9000 << 4096 << 192000u << -192;
    QTest::newRow("9000 Hz, 1024 bins") << 9000 << 1024 << 192000u << 48;
    // 9000 × 2000 / 48000 = 375 exactly.
    QTest::newRow("9000 Hz, 2000 bins, 48 kHz") << 9000 << 2000 << 48000u << 375;
    // 4501 × 1024 / 192000 ≈ 24.005, which rounds to 24.
    QTest::newRow("odd 4501 Hz") << 4501 << 1024 << 192000u << 24;
    // 249 × 16 / 8000 = 0.498, just under half a bin.
    QTest::newRow("just under half a bin") << 249 << 16 << 8000u << 0;
    QTest::newRow("half a bin rounds up") << 250 << 16 << 8000u << 1;
    QTest::newRow("minus half a bin rounds down") << -250 << 16 << 8000u << -1;
    QTest::newRow("one and a half bins") << 750 << 16 << 8000u << 2;
    // 32767 × 65535 / 4000000 ≈ 536.87, which rounds to 537.
    QTest::newRow("largest offset, largest frame") << 32767 << 65535 << 4000000u << 537;
    // At 1000 Hz the shift would be about 2.1 million bins, which is limited to the 65535-bin
    // frame.
    QTest::newRow("beyond the frame is the whole frame") << 32767 << 65535 << 1000u << 65535;
    // -32768 × 100 / 1000 = -3276.8, which is limited to -100.
    QTest::newRow("beyond the frame below") << -32768 << 100 << 1000u << -100;
    QTest::newRow("rate unknown") << 9000 << 4096 << 0u << 0;
    QTest::newRow("empty frame") << 9000 << 0 << 192000u << 0;
}

void TestQtRadioWire::shiftBins()
{
    QFETCH(int, offset);
    QFETCH(int, bins);
    QFETCH(quint32, rate);
    QFETCH(int, shift);
    QCOMPARE(QtRadioSpectrum::shiftBins(offset, bins, rate), shift);
}

void TestQtRadioWire::measuredBins_data()
{
    // first..end is the range of bins the server measured. The unsent bins are at the upper edge
    // for a positive offset and at the lower edge for a negative one.
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("end");
    // 9 kHz of 192 kHz over 4096 bins: 192 bins at the upper edge unsent.
    QTest::newRow("positive offset") << 4096 << 9000 << 192000 << 0 << 3904;
    // At -9000 Hz the 192 unsent bins are at the lower edge, so measurement starts at bin 192.
    QTest::newRow("negative offset") << 4096 << -9000 << 192000 << 192 << 4096;
    QTest::newRow("no offset") << 1024 << 0 << 192000 << 0 << 1024;
    // With no rate the shift is 0, so the whole frame counts.
    QTest::newRow("unknown rate") << 1024 << 9000 << 0 << 0 << 1024;
    // 30000 × 256 / 8000 = 960 bins, beyond the 256-bin frame, so nothing is measured.
    QTest::newRow("offset beyond the frame") << 256 << 30000 << 8000 << 0 << 0;
    QTest::newRow("empty frame") << 0 << 9000 << 192000 << 0 << 0;
}

void TestQtRadioWire::measuredBins()
{
    QFETCH(int, size);
    QFETCH(int, offset);
    QFETCH(int, rate);
    QFETCH(int, first);
    QFETCH(int, end);
    // The int rate column is converted to the uint32_t the function takes.
    const QtRadioSpectrum::Measured measured = QtRadioSpectrum::measuredBins(size, offset, uint32_t(rate));
    QCOMPARE(measured.first, first);
    QCOMPARE(measured.end, end);
}

void TestQtRadioWire::recentred_data()
{
    // Each row expects the bins slid by the shift, with the emptied end filled with the frame's
    // median level.
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("offset");
    QTest::addColumn<quint32>("rate");
    QTest::addColumn<QByteArray>("expected");
    // 8 bins at 8000 Hz: 1000 Hz a bin. The median of 0a..11 is 0d.
    const QByteArray ramp = QByteArray::fromHex("0a0b0c0d0e0f1011");
    QTest::newRow("no offset") << ramp << 0 << 8000u << ramp;
    // With a shift of 2, bins 2..7 move to 0..5 and the two vacated top bins take the floor 0d.
    QTest::newRow("2000 Hz: down two bins, floor above")
        << ramp << 2000 << 8000u << QByteArray::fromHex("0c0d0e0f10110d0d");
    // With a shift of -2, bins 0..5 move to 2..7 and the bottom two take the floor.
    QTest::newRow("-2000 Hz: up two bins, floor below")
        << ramp << -2000 << 8000u << QByteArray::fromHex("0d0d0a0b0c0d0e0f");
    // 1499 Hz is 1.499 bins, which rounds to a shift of 1.
    QTest::newRow("1499 Hz rounds to one bin") << ramp << 1499 << 8000u << QByteArray::fromHex("0b0c0d0e0f10110d");
    // A shift of 8 moves every bin out, leaving only the floor.
    QTest::newRow("a whole frame away") << ramp << 8000 << 8000u << QByteArray::fromHex("0d0d0d0d0d0d0d0d");
    // -30 bins is limited to the frame, so again only the floor remains.
    QTest::newRow("more than a frame away") << ramp << -30000 << 8000u << QByteArray::fromHex("0d0d0d0d0d0d0d0d");
    QTest::newRow("rate unknown: unchanged") << ramp << 2000 << 0u << ramp;
    QTest::newRow("empty frame") << QByteArray() << 9000 << 192000u << QByteArray();
    // The floor is the level most bins have, not the strongest or weakest one.
    QTest::newRow("floor ignores a carrier and a deep bin")
        << QByteArray::fromHex("6464ff6464146464") << 3000 << 8000u << QByteArray::fromHex("6464146464646464");
}

void TestQtRadioWire::recentred()
{
    QFETCH(QByteArray, frame);
    QFETCH(int, offset);
    QFETCH(quint32, rate);
    QFETCH(QByteArray, expected);
    // Comparing hex on both sides makes a failing row print readable bytes.
    QCOMPARE(QtRadioSpectrum::recentred(frame.constData(), frame.size(), offset, rate).toHex(), expected.toHex());
}

void TestQtRadioWire::carrierLandsOnItsFrequency_data()
{
    QTest::addColumn<int>("bins");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("carrierBins"); // from the tuned frequency, in bins
    // At 4096 bins a bin is 46.875 Hz, so 64 bins is 3000 Hz.
    QTest::newRow("4096, 9000 Hz, carrier 3000 Hz above") << 4096 << 9000 << 64;
    QTest::newRow("4096, -9000 Hz, carrier 3000 Hz below") << 4096 << -9000 << -64;
    QTest::newRow("4096, odd 4501 Hz, on the tuned frequency") << 4096 << 4501 << 0;
    // At 1024 bins (187.5 Hz each) the served carrier lands at bin 60, and the shift of 48 brings
    // it to 12, which is 512 - 500.
    QTest::newRow("1024, 9000 Hz, near the lower edge") << 1024 << 9000 << -500;
    QTest::newRow("1024, no offset") << 1024 << 0 << 17;
}

void TestQtRadioWire::carrierLandsOnItsFrequency()
{
    // A server frame centred on tuned - offset, as a real server sends it:
    // the carrier sits offset Hz higher than its own frequency implies.
    QFETCH(int, bins);
    QFETCH(int, offset);
    QFETCH(int, carrierBins);
    const quint32 rate = 192000;
    const double binHz = double(rate) / bins;
    QByteArray frame(bins, char(100));
    // Worked row: 4096 bins, 9000 Hz, carrier at 64. (3000 + 9000) / 46.875 = 256, so the served
    // carrier is at 2048 + 256 = 2304. Recentring by 192 bins shows it at 2112, which is 2048 +
    // 64.
    const int served = bins / 2 + int(std::lround((carrierBins * binHz + offset) / binHz));
    // This guards the row data, since a carrier outside the frame could not be placed.
    QVERIFY(served >= 0 && served < bins);
    frame[served] = char(40);

    const QByteArray shown = QtRadioSpectrum::recentred(frame.constData(), bins, offset, rate);
    QCOMPARE(shown.size(), bins);
    // After recentring, the carrier must sit at centre plus carrierBins.
    QCOMPARE(shown.indexOf(char(40)), bins / 2 + carrierBins);
    QCOMPARE(shown.count(char(40)), 1);
    // bins - 1 bins of 100 means the vacated edge was filled with the median 100 and no bin was
    // lost or duplicated.
    QCOMPARE(shown.count(char(100)), bins - 1);
}

void TestQtRadioWire::encode_data()
{
    // Text shorter than 64 bytes is zero-padded to 64, and longer text is passed through
    // unchanged.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("expected");
    // "setFrequency 7100000" is 20 bytes, so 44 zeros follow.
    QTest::newRow("frequency") << "setFrequency 7100000" << QByteArray("setFrequency 7100000") + QByteArray(44, '\0');
    QTest::newRow("negative filter") << "setFilter -2700 -100"
                                     << QByteArray("setFilter -2700 -100") + QByteArray(44, '\0');
    // 63 bytes leave room for exactly one zero.
    QTest::newRow("63 bytes get one zero") << QString(63, 'a') << QByteArray(63, 'a') + QByteArray(1, '\0');
    QTest::newRow("64 bytes unchanged") << QString(64, 'a') << QByteArray(64, 'a');
    QTest::newRow("70 bytes unchanged") << QString(70, 'a') << QByteArray(70, 'a');
    // Padding counts UTF-8 bytes, not characters. é is two bytes, so 62 zeros follow.
    QTest::newRow("UTF-8 counts bytes") << QString::fromUtf8("\xc3\xa9")
                                        << QByteArray("\xc3\xa9") + QByteArray(62, '\0');
    QTest::newRow("empty") << QString() << QByteArray(64, '\0');
}

void TestQtRadioWire::encode()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, expected);
    QCOMPARE(QtRadioCommand::encode(text), expected);
}

void TestQtRadioWire::preamp_data()
{
    // The rows expect the preamp on from gain 10 upward. With it off the attenuator is -gain; with
    // it on the attenuator is 10 below gain 20 and 0 from gain 20.
    QTest::addColumn<int>("gain");
    QTest::addColumn<QStringList>("commands");
    const QString on = "*activatepreamp 1";
    const QString off = "*activatepreamp 0";
    QTest::newRow("-30") << -30 << QStringList { off, "*setattenuator 30" };
    QTest::newRow("-20") << -20 << QStringList { off, "*setattenuator 20" };
    QTest::newRow("-10") << -10 << QStringList { off, "*setattenuator 10" };
    QTest::newRow("0") << 0 << QStringList { off, "*setattenuator 0" };
    QTest::newRow("9") << 9 << QStringList { off, "*setattenuator -9" };
    QTest::newRow("10") << 10 << QStringList { on, "*setattenuator 10" };
    QTest::newRow("19") << 19 << QStringList { on, "*setattenuator 10" };
    QTest::newRow("20") << 20 << QStringList { on, "*setattenuator 0" };
    QTest::newRow("30") << 30 << QStringList { on, "*setattenuator 0" };
    // Negating INT_MIN in int overflows, yet the row expects exactly 2147483648 in the text.
    QTest::newRow("INT_MIN does not overflow")
        << std::numeric_limits<int>::min() << QStringList { off, "*setattenuator 2147483648" };
}

void TestQtRadioWire::preamp()
{
    QFETCH(int, gain);
    QFETCH(QStringList, commands);
    QCOMPARE(QtRadioCommand::preampCommands(gain), commands);
}

void TestQtRadioWire::startSequence()
{
    // QStringList comparison is order-sensitive, so this also checks the order of the start
    // commands.
    QCOMPARE(QtRadioCommand::startSequence(),
        QStringList({ "SetIQEnable false", "setMode 0", "SetIQEnable true", "setClient QtRadio", "setpwsmode 0",
            "setEncoding 0", "startAudioStream 800 8000 1 0" }));
}

void TestQtRadioWire::mox_data()
{
    QTest::addColumn<bool>("on");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("logged");
    QTest::newRow("on") << true << QString() << QString() << "mox on"
                        << "mox on";
    QTest::newRow("off") << false << QString() << QString() << "mox off"
                         << "mox off";
    // With rights, user and password follow on/off. The log form masks the password with five
    // stars whatever its length: "s3cret" has six characters.
    QTest::newRow("on with rights") << true << "op"
                                    << "s3cret"
                                    << "mox on op s3cret"
                                    << "mox on op *****";
    QTest::newRow("off with rights") << false << "op"
                                     << "s3cret"
                                     << "mox off op s3cret"
                                     << "mox off op *****";
}

void TestQtRadioWire::mox()
{
    QFETCH(bool, on);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, text);
    QFETCH(QString, logged);
    QCOMPARE(QtRadioCommand::mox(on, user, password), text);
    QCOMPARE(QtRadioCommand::moxForLog(on, user, password), logged);
    // Every mox command must encode to exactly one BlockSize block.
    const QByteArray block = QtRadioCommand::encode(QtRadioCommand::mox(on, user, password));
    QCOMPARE(block.size(), QtRadioCommand::BlockSize);
}

void TestQtRadioWire::credentials_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("usable");
    // Usable means both are empty or both are set, and neither contains a blank, tab or line end.
    QTest::newRow("none") << QString() << QString() << true;
    QTest::newRow("both") << "op"
                          << "pw" << true;
    QTest::newRow("user only") << "op" << QString() << false;
    QTest::newRow("password only") << QString() << "pw" << false;
    QTest::newRow("blank in password") << "op"
                                       << "a b" << false;
    QTest::newRow("tab in user") << "o\tp"
                                 << "pw" << false;
    QTest::newRow("line end") << "op"
                              << "pw\n"
                              << false;
    // The longest mox is "mox off " (8) + 27 + a blank + 27 = 63 bytes, which leaves the one zero
    // encode adds within the 64-byte block. A 28-byte user reaches 64 bytes with no zero.
    QTest::newRow("longest that fits") << QString(27, 'u') << QString(27, 'p') << true;
    QTest::newRow("too long for a block") << QString(28, 'u') << QString(27, 'p') << false;
}

void TestQtRadioWire::credentials()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, usable);
    QCOMPARE(QtRadioCommand::credentialsUsable(user, password), usable);
}

void TestQtRadioWire::micBlock_data()
{
    QTest::addColumn<QByteArray>("alaw");
    QTest::addColumn<QByteArray>("samples");
    // A mic block is "mic ", 58 A-law samples and two zero bytes. Zero bytes are valid samples and
    // must be carried, not treated as an end.
    QByteArray withZeros(58, '\0');
    withZeros[10] = char(0x80);
    QTest::newRow("58 samples, zero bytes kept") << withZeros << withZeros;
    // Short input is padded with 0xD5, the A-law silence code, up to 58 samples.
    QTest::newRow("short block padded with silence")
        << QByteArray(10, char(0x11)) << QByteArray(10, char(0x11)) + QByteArray(48, char(0xD5));
    // Samples beyond 58 are dropped.
    QTest::newRow("long block cut") << QByteArray(70, char(0x22)) << QByteArray(58, char(0x22));
}

void TestQtRadioWire::micBlock()
{
    QFETCH(QByteArray, alaw);
    QFETCH(QByteArray, samples);
    const QByteArray block = QtRadioCommand::micBlock(alaw);
    QCOMPARE(block.size(), 64);
    QCOMPARE(block.left(4), QByteArray("mic "));
    QCOMPARE(block.mid(4, 58), samples);
    QCOMPARE(block.mid(62), QByteArray(2, '\0'));
}

QTEST_GUILESS_MAIN(TestQtRadioWire)
#include "tst_qtradiowire.moc"
