// QtRadio packets and commands without sockets.

#include "qtradiocommand.h"
#include "qtradiopacketreader.h"

#include <QtTest>

namespace {

// A spectrum packet as real servers send it: header version in bytes 1-2,
// the meter as signed 16-bit big-endian in 5-6, a second meter in 7-8, the
// sample rate in 9-12 and an offset in 13-14.
QByteArray spectrumPacket(const QByteArray& bins, int meter, quint32 rate)
{
    QByteArray packet(QtRadioPacketReader::SpectrumHeaderSize, '\0');
    auto* p = reinterpret_cast<uchar*>(packet.data());
    // Type byte 0 marks a spectrum packet, against 1 for audio below.
    p[0] = 0;
    p[1] = 2;
    p[2] = 1;
    // The bin count in bytes 3-4 is the payload length, so 1024 bins are written as 04 00.
    qToBigEndian<quint16>(quint16(bins.size()), p + 3);
    qToBigEndian<qint16>(qint16(meter), p + 5);
    // The second meter is fixed at -120, so a reader that used it instead of bytes 5-6 would show
    // -120.
    qToBigEndian<qint16>(qint16(-120), p + 7);
    qToBigEndian<quint32>(rate, p + 9);
    // A nonzero offset means a reader that took the wrong bytes for the rate would get a wrong
    // value, not zeros.
    qToBigEndian<quint16>(quint16(0x1234), p + 13);
    return packet + bins;
}

QByteArray audioPacket(const QByteArray& alaw)
{
    QByteArray packet(QtRadioPacketReader::AudioHeaderSize, '\0');
    auto* p = reinterpret_cast<uchar*>(packet.data());
    p[0] = 1;
    p[1] = 2;
    p[2] = 1;
    // The audio length is the A-law byte count, big-endian in bytes 3-4, after the same type and
    // version bytes.
    qToBigEndian<quint16>(quint16(alaw.size()), p + 3);
    return packet + alaw;
}

// Drains every event the reader has ready and formats it. A payload shows as the hex of at most
// its first two bytes, so an empty payload leaves an empty field and a double space.
QStringList describe(QtRadioPacketReader& reader)
{
    QStringList out;
    QtRadioPacketReader::Event event;
    // next fails once no complete packet is held, so all events of one feed come out here in
    // order.
    while (reader.next(event)) {
        switch (event.kind) {
        case QtRadioPacketReader::EventKind::Spectrum:
            out << QStringLiteral("spectrum %1 %2 %3 %4")
                       .arg(event.size)
                       .arg(QString::fromLatin1(QByteArray(event.payload, qMin(event.size, 2)).toHex()))
                       .arg(event.rssi)
                       .arg(event.sampleRate);
            break;
        case QtRadioPacketReader::EventKind::Audio:
            out << QStringLiteral("audio %1 %2")
                       .arg(event.size)
                       .arg(QString::fromLatin1(QByteArray(event.payload, qMin(event.size, 2)).toHex()));
            break;
        case QtRadioPacketReader::EventKind::UnknownType:
            out << QStringLiteral("unknown");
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

    void encode_data();
    void encode();
    void preamp_data();
    void preamp();
    void startSequence();
};

void TestQtRadioWire::packets_data()
{
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<QStringList>("expected");

    // The 1024 bins of 0x7f give the "7f7f" in each expected spectrum line.
    const QByteArray bins(1024, char(0x7f));
    const QByteArray spectrum = spectrumPacket(bins, -75, 192000);
    const QByteArray audio = audioPacket(QByteArray(800, char(0xd5)));

    QTest::newRow("spectrum 1024 bins") << QList<QByteArray> { spectrum }
                                        << QStringList { "spectrum 1024 7f7f -75 192000" };
    {
        // The documented byte layout: 00 02 EE 00 is 192000 Hz, FF B5 is -75 dBm.
        QByteArray raw = QByteArray::fromHex("00 0000 0003 ffb5 0000 0002ee00 0000 010203");
        // The version bytes, the second meter and the offset are all zero here, and the packet
        // still decodes.
        QTest::newRow("raw spectrum bytes")
            << QList<QByteArray> { raw } << QStringList { "spectrum 3 0102 -75 192000" };
    }
    // In 16 bits, -217 is FF27; it is outside the signed-byte range, so reading only one meter
    // byte gives a wrong value.
    QTest::newRow("meter -217 needs both bytes")
        << QList<QByteArray> { spectrumPacket("ab", -217, 8000) } << QStringList { "spectrum 2 6162 -217 8000" };
    QTest::newRow("meter +300") << QList<QByteArray> { spectrumPacket("ab", 300, 8000) }
                                << QStringList { "spectrum 2 6162 300 8000" };
    // These are the extremes: the lowest 16-bit meter, and a rate with all 32 bits set, printed
    // unsigned.
    QTest::newRow("meter -32768") << QList<QByteArray> { spectrumPacket("ab", -32768, 0xffffffffu) }
                                  << QStringList { "spectrum 2 6162 -32768 4294967295" };
    QTest::newRow("audio 800") << QList<QByteArray> { audio } << QStringList { "audio 800 d5d5" };
    // The length comes from the header, not from the 800 samples that the start sequence asks for.
    QTest::newRow("audio 2000 though 800 were asked")
        << QList<QByteArray> { audioPacket(QByteArray(2000, 'x')) } << QStringList { "audio 2000 7878" };
    // The packet arrives in pieces of 3, 20 and 1000 bytes, then the rest; no event may come out
    // before the piece that holds its last byte.
    QTest::newRow("split over reads, nothing before the last byte")
        << QList<QByteArray> { spectrum.left(3), spectrum.mid(3, 20), spectrum.mid(23, 1000), spectrum.mid(1023) }
        << QStringList { "spectrum 1024 7f7f -75 192000" };
    QTest::newRow("two packets in one read are both handled")
        << QList<QByteArray> { audio + spectrum } << QStringList { "audio 800 d5d5", "spectrum 1024 7f7f -75 192000" };
    // The half audio packet stays held after the spectrum is handed out, and completes with the
    // next read.
    QTest::newRow("one and a half, then the rest") << QList<QByteArray> { spectrum + audio.left(100), audio.mid(100) }
                                                   << QStringList { "spectrum 1024 7f7f -75 192000", "audio 800 d5d5" };
    // An empty spectrum is still an event, with size 0.
    QTest::newRow("empty spectrum") << QList<QByteArray> { spectrumPacket(QByteArray(), -1, 48000) }
                                    << QStringList { "spectrum 0  -1 48000" };
    // The first read holds a packet of type 2 followed by a whole audio packet. Only "unknown"
    // comes out, so everything held is dropped, and only the second read's audio is decoded.
    QTest::newRow("unknown type drops the buffer")
        << QList<QByteArray> { "\x02" + audio.mid(1) + audio, audio } << QStringList { "unknown", "audio 800 d5d5" };
    // Five bytes of an unknown type yield nothing, not even "unknown".
    QTest::newRow("fewer than six bytes wait")
        << QList<QByteArray> { QByteArray::fromHex("0700000000") } << QStringList {};
}

void TestQtRadioWire::packets()
{
    QFETCH(QList<QByteArray>, reads);
    QFETCH(QStringList, expected);
    QtRadioPacketReader reader;
    QStringList out;
    // Draining after every read is what lets the split rows check that nothing comes out early.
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
    QtRadioPacketReader reader;
    int handled = 0;
    for (int read = 0; read < 500; ++read) {
        // Each round feeds a whole pair plus the first read % 7 bytes of the next pair, then the
        // rest of that pair. For example, round 3 leaves a 3-byte prefix held between the two
        // feeds.
        const QByteArray chunk = pair + pair.left(read % 7);
        reader.feed(chunk.constData(), chunk.size());
        handled += describe(reader).size();
        // Less than a pair may be held: both packets of the full pair must already be out, and
        // only the prefix waits.
        QVERIFY(reader.held() < pair.size());
        reader.feed(pair.constData() + read % 7, pair.size() - read % 7);
        handled += describe(reader).size();
        // Once the rest arrives, the second pair is complete and nothing may remain.
        QCOMPARE(reader.held(), 0);
    }
    // Each round brings two pairs of two packets each, so 500 rounds give 2000 events.
    QCOMPARE(handled, 500 * 4);
}

void TestQtRadioWire::encode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("expected");
    // Commands are zero-padded to 64 bytes: 20 characters plus 44 zeros.
    QTest::newRow("frequency") << "setFrequency 7100000" << QByteArray("setFrequency 7100000") + QByteArray(44, '\0');
    QTest::newRow("negative filter") << "setFilter -2700 -100"
                                     << QByteArray("setFilter -2700 -100") + QByteArray(44, '\0');
    QTest::newRow("63 bytes get one zero") << QString(63, 'a') << QByteArray(63, 'a') + QByteArray(1, '\0');
    // Texts of 64 bytes or more get no terminating zero and are not cut.
    QTest::newRow("64 bytes unchanged") << QString(64, 'a') << QByteArray(64, 'a');
    QTest::newRow("70 bytes unchanged") << QString(70, 'a') << QByteArray(70, 'a');
    // Padding counts encoded bytes: é is two UTF-8 bytes, so 62 zeros follow.
    QTest::newRow("UTF-8 counts bytes") << QString::fromUtf8("\xc3\xa9")
                                        << QByteArray("\xc3\xa9") + QByteArray(62, '\0');
    // An empty text becomes a block of 64 zeros.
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
    QTest::addColumn<int>("gain");
    QTest::addColumn<QStringList>("commands");
    const QString on = "*activatepreamp 1";
    const QString off = "*activatepreamp 0";
    // Below gain 10 the preamp is off and the attenuator is set to minus the gain, which is
    // negative from gain 1 upward. From 10 to 19 the preamp is on with 10, and from 20 it is on
    // with 0.
    QTest::newRow("-30") << -30 << QStringList { off, "*setattenuator 30" };
    QTest::newRow("-20") << -20 << QStringList { off, "*setattenuator 20" };
    QTest::newRow("-10") << -10 << QStringList { off, "*setattenuator 10" };
    QTest::newRow("0") << 0 << QStringList { off, "*setattenuator 0" };
    QTest::newRow("9") << 9 << QStringList { off, "*setattenuator -9" };
    QTest::newRow("10") << 10 << QStringList { on, "*setattenuator 10" };
    QTest::newRow("19") << 19 << QStringList { on, "*setattenuator 10" };
    QTest::newRow("20") << 20 << QStringList { on, "*setattenuator 0" };
    QTest::newRow("30") << 30 << QStringList { on, "*setattenuator 0" };
    // The expected value is one past INT_MAX, so negating the lowest int must not wrap.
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
    // The order is compared as a whole: IQ is switched off before the mode is set and on again
    // after it, and the audio stream starts last.
    QCOMPARE(QtRadioCommand::startSequence(),
        QStringList({ "SetIQEnable false", "setMode 0", "SetIQEnable true", "setClient QtRadio", "setpwsmode 0",
            "setEncoding 0", "startAudioStream 800 8000 1 0" }));
}

QTEST_GUILESS_MAIN(TestQtRadioWire)
#include "tst_qtradiowire.moc"
