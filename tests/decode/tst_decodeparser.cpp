/*
 * Tests three static helpers of DecodeParser with data-driven rows. parse turns one line of
 * decoder output into a Decode or refuses it. rfFrequency applies the audio offset to the dial
 * frequency according to the sideband. shortLabel picks one word of a message to use as a label.
 * The parse rows cover the FT8, FT4 and WSPR layouts, with trailing blanks, carriage returns and
 * the marks that decoders append. The refusal rows cover end markers, truncation, out-of-range
 * fields, non-ASCII bytes and lines in another layout.
 */
#include <QtTest>

#include "core/passband.h"
#include "decode/decodeparser.h"

class TestDecodeParser : public QObject {
    Q_OBJECT

private slots:
    void decodes_data();
    void decodes();
    void noDecode_data();
    void noDecode();
    void rfFrequency_data();
    void rfFrequency();
    void shortLabel_data();
    void shortLabel();
};

void TestDecodeParser::decodes_data()
{
    QTest::addColumn<DecodeMode>("mode");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QTime>("utc");
    QTest::addColumn<int>("snr");
    QTest::addColumn<double>("dt");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("message");

    // Lines as jt9 and wsprd print them (trailing blanks included).
    QTest::newRow("ft8") << DecodeMode::Ft8
                         << QByteArray("000001 -10  0.0 1500 ~  K1ABC W9XYZ EN37                        ")
                         << QTime(0, 0, 1) << -10 << 0.0 << 1500 << "K1ABC W9XYZ EN37";
    // A trailing \r is dropped, and a negative dt next to a positive two-digit SNR still parses.
    QTest::newRow("ft8 late, strong") << DecodeMode::Ft8 << QByteArray("143015  12 -1.4  312 ~  CQ DX K1ABC FN42\r")
                                      << QTime(14, 30, 15) << 12 << -1.4 << 312 << "CQ DX K1ABC FN42";
    // The trailing " ?" is stripped and does not become part of the message text.
    QTest::newRow("ft8 low confidence") << DecodeMode::Ft8 << QByteArray("143015 -21  0.3 2210 ~  W9XYZ K1ABC R-05 ?")
                                        << QTime(14, 30, 15) << -21 << 0.3 << 2210 << "W9XYZ K1ABC R-05";
    // The "a2" suffix is likewise removed from the message.
    QTest::newRow("ft8 a priori") << DecodeMode::Ft8 << QByteArray("143015 -19  0.1  800 ~  K1ABC W9XYZ RR73 a2")
                                  << QTime(14, 30, 15) << -19 << 0.1 << 800 << "K1ABC W9XYZ RR73";
    // FT4 lines use "+" where FT8 lines have "~".
    QTest::newRow("ft4") << DecodeMode::Ft4 << QByteArray("143007  -5  0.2 1023 +  CQ K1ABC FN42") << QTime(14, 30, 7)
                         << -5 << 0.2 << 1023 << "CQ K1ABC FN42";
    // A WSPR line has a four-digit HHMM time and, after dt, the audio offset in MHz: 0.001510 MHz
    // becomes an offset of 1510 Hz.
    QTest::newRow("wspr") << DecodeMode::Wspr << QByteArray("1400 -20 -0.0   0.001510  0  K1ABC FN42 33 ")
                          << QTime(14, 0) << -20 << 0.0 << 1510 << "K1ABC FN42 33";
    // The angle brackets of a hashed call stay in the message.
    QTest::newRow("wspr hashed") << DecodeMode::Wspr << QByteArray("2358 -28  1.2   0.001432 -1  <PJ4/K1ABC> FK52UD 37")
                                 << QTime(23, 58) << -28 << 1.2 << 1432 << "<PJ4/K1ABC> FK52UD 37";
}

void TestDecodeParser::decodes()
{
    QFETCH(DecodeMode, mode);
    QFETCH(QByteArray, line);
    const std::optional<Decode> d = DecodeParser::parse(mode, line);
    QVERIFY(d);
    QTEST(d->utc, "utc");
    QTEST(d->snr, "snr");
    QTEST(d->dt, "dt");
    QTEST(d->offsetHz, "offset");
    QTEST(d->message, "message");
    // The stored mode is the one the caller passed in.
    QCOMPARE(d->mode, mode);
}

void TestDecodeParser::noDecode_data()
{
    QTest::addColumn<DecodeMode>("mode");
    QTest::addColumn<QByteArray>("line");

    // The decoder's end mark starts with '<' and must give no decode.
    QTest::newRow("end mark") << DecodeMode::Ft8 << QByteArray("<DecodeFinished>   0   1        0");
    QTest::newRow("empty") << DecodeMode::Ft8 << QByteArray();
    QTest::newRow("blanks") << DecodeMode::Wspr << QByteArray("   \t ");
    QTest::newRow("truncated after marker") << DecodeMode::Ft8 << QByteArray("143015 -12  0.3 1234 ~");
    QTest::newRow("truncated in number") << DecodeMode::Ft8 << QByteArray("143015 -1");
    // An FT4 "+" line parsed as FT8 is refused, so the marker has to match the mode.
    QTest::newRow("ft4 line read as ft8") << DecodeMode::Ft8 << QByteArray("143007  -5  0.2 1023 +  CQ K1ABC FN42");
    // Hour 25 is refused, so the time is range-checked and not only read as digits.
    QTest::newRow("hour 25") << DecodeMode::Ft8 << QByteArray("250000 -10  0.0 1500 ~  CQ K1ABC FN42");
    // A time of five digits is refused, so the time field must have exactly six digits for FT8.
    QTest::newRow("five-digit time") << DecodeMode::Ft8 << QByteArray("14301 -10  0.0 1500 ~  CQ K1ABC FN42");
    // 99999 Hz lies beyond any audio offset, so offsets have an upper bound.
    QTest::newRow("offset beyond audio") << DecodeMode::Ft8 << QByteArray("143015 -10  0.0 99999 ~  CQ K1ABC FN42");
    QTest::newRow("snr not a number") << DecodeMode::Ft8 << QByteArray("143015 abc  0.0 1500 ~  CQ K1ABC FN42");
    // dt must be a real number, and the text "nan" is refused.
    QTest::newRow("dt nan") << DecodeMode::Ft8 << QByteArray("143015 -10  nan 1500 ~  CQ K1ABC FN42");
    // This row and the next refuse control bytes and UTF-8 bytes, so a message may hold only
    // printable seven-bit characters.
    QTest::newRow("control bytes in message")
        << DecodeMode::Ft8 << QByteArray("143015 -10  0.0 1500 ~  CQ \x01\x7f FN42");
    QTest::newRow("eight-bit message") << DecodeMode::Ft8 << QByteArray("143015 -10  0.0 1500 ~  CQ K1\xc3\xa9 FN42");
    // 70 A's plus " B C" make a 74-character message, which is refused as too long.
    QTest::newRow("overlong message") << DecodeMode::Ft8
                                      << QByteArray("143015 -10  0.0 1500 ~  ") + QByteArray(70, 'A') + " B C";
    // The WSPR column holds the offset in MHz, so a dial-sized value of 14.097110 is refused
    // rather than read as a huge offset.
    QTest::newRow("wspr frequency in MHz of a dial")
        << DecodeMode::Wspr << QByteArray("1400 -20 -0.0  14.097110  0  K1ABC FN42 33");
    // A line in the layout of a spots file, with a date in front, is refused.
    QTest::newRow("wspr spots-file line")
        << DecodeMode::Wspr << QByteArray("261217 1400   4 -20 -0.0  10.140210  K1ABC FN42 33  0 1 0");
    // Fortran prints asterisks when a number overflows its field, and such a line is refused.
    QTest::newRow("fortran overflow") << DecodeMode::Ft8 << QByteArray("143015 *** ***** 1500 ~  CQ K1ABC FN42");
}

void TestDecodeParser::noDecode()
{
    QFETCH(DecodeMode, mode);
    QFETCH(QByteArray, line);
    QVERIFY(!DecodeParser::parse(mode, line));
}

void TestDecodeParser::rfFrequency_data()
{
    QTest::addColumn<qint64>("dial");
    // The sideband is passed as an int, so rfFrequency takes the Mode value as an int.
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("offset");
    QTest::addColumn<qint64>("rf");
    // In USB the offset is added: 14074000 + 1500 = 14075500 Hz.
    QTest::newRow("usb") << qint64(14074000) << int(Mode::Usb) << 1500 << qint64(14075500);
    // In LSB the offset is subtracted: 7074000 - 1500 = 7072500 Hz.
    QTest::newRow("lsb") << qint64(7074000) << int(Mode::Lsb) << 1500 << qint64(7072500);
    // 2.4 GHz is beyond the range of a 32-bit int, so both the dial and the result need 64 bits.
    QTest::newRow("above 2 GHz") << qint64(2400000000LL) << int(Mode::Usb) << 10 << qint64(2400000010LL);
}

void TestDecodeParser::rfFrequency()
{
    QFETCH(qint64, dial);
    QFETCH(int, mode);
    QFETCH(int, offset);
    QTEST(DecodeParser::rfFrequency(dial, mode, offset), "rf");
}

void TestDecodeParser::shortLabel_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("label");
    // In a CQ message the label is the call after CQ, and a word such as DX between them is passed
    // over.
    QTest::newRow("cq") << "CQ K1ABC FN42"
                        << "K1ABC";
    QTest::newRow("directed cq") << "CQ DX K1ABC FN42"
                                 << "K1ABC";
    // In a message with two calls, the second call is the label.
    QTest::newRow("answer: the caller") << "K1ABC W9XYZ EN37"
                                        << "W9XYZ";
    QTest::newRow("report") << "W9XYZ K1ABC -12"
                            << "K1ABC";
    QTest::newRow("hashed call") << "<PJ4/K1ABC> W9XYZ RR73"
                                 << "W9XYZ";
    // A WSPR message and free text both give their first word.
    QTest::newRow("wspr") << "K1ABC FN42 33"
                          << "K1ABC";
    QTest::newRow("free text") << "TNX BOB 73 GL"
                               << "TNX";
}

// Only the message is set, so each row's label has to follow from the text alone.
void TestDecodeParser::shortLabel()
{
    QFETCH(QString, message);
    Decode d;
    d.message = message;
    QTEST(DecodeParser::shortLabel(d), "label");
}

QTEST_GUILESS_MAIN(TestDecodeParser)
#include "tst_decodeparser.moc"
