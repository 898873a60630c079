/*
 * Checks how RemoteRequest::parse turns one datagram into a kind and an integer argument, and how
 * RemoteRequest::frequencyReply formats the answer to a frequency query. Both are table-driven:
 * each row pairs input bytes with the expected result. The kind is carried as an int column and
 * compared as an int.
 */
#include <QtTest>

#include "remote/remoterequest.h"

class TestRemoteRequest : public QObject {
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void frequencyReply_data();
    void frequencyReply();
};

// The rows fix the rules. Leading blanks are skipped and only the first request letter counts.
// Letters are case-sensitive: 'F' is a query, 'f' a tune, and 'T' or 'R' are ignored. A tune is
// valid from 1 to 61440000 Hz; outside that it is BadFrequency, yet the parsed number is still
// kept as the argument.
void TestRemoteRequest::parse_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("argument");

    QTest::newRow("tune") << QByteArray("f 14000000") << int(RemoteRequest::SetFrequency) << 14000000;
    QTest::newRow("blanks and extra words")
        << QByteArray("   f   14000000 Hz please\n") << int(RemoteRequest::SetFrequency) << 14000000;
    QTest::newRow("number glued to letter") << QByteArray("f7050000") << int(RemoteRequest::SetFrequency) << 7050000;
    // A missing number, a non-number or a number with a unit glued on ("14MHz") gives argument 0.
    // Words after a blank, as in "Hz please", are allowed.
    QTest::newRow("tune without number") << QByteArray("f") << int(RemoteRequest::BadFrequency) << 0;
    QTest::newRow("tune to non-number") << QByteArray("f abc") << int(RemoteRequest::BadFrequency) << 0;
    QTest::newRow("tune to number with unit") << QByteArray("f 14MHz") << int(RemoteRequest::BadFrequency) << 0;
    QTest::newRow("tune to 0 Hz") << QByteArray("f 0") << int(RemoteRequest::BadFrequency) << 0;
    QTest::newRow("tune below 0 Hz") << QByteArray("f -7000000") << int(RemoteRequest::BadFrequency) << -7000000;
    QTest::newRow("tune to 1 Hz") << QByteArray("f 1") << int(RemoteRequest::SetFrequency) << 1;
    QTest::newRow("tune to the top") << QByteArray("f 61440000") << int(RemoteRequest::SetFrequency) << 61440000;
    QTest::newRow("tune above the top") << QByteArray("f 61440001") << int(RemoteRequest::BadFrequency) << 61440001;
    QTest::newRow("query") << QByteArray("F") << int(RemoteRequest::QueryFrequency) << 0;
    QTest::newRow("transmit on") << QByteArray("t 1") << int(RemoteRequest::Transmit) << 1;
    QTest::newRow("transmit without argument") << QByteArray("t") << int(RemoteRequest::Transmit) << 0;
    QTest::newRow("negative argument") << QByteArray("t -4") << int(RemoteRequest::Transmit) << -4;
    QTest::newRow("record") << QByteArray("r 1") << int(RemoteRequest::Record) << 1;
    QTest::newRow("stop recording") << QByteArray("r 0") << int(RemoteRequest::Record) << 0;
    // Ignored requests still carry the number after the letter: "R 1" gives 1 and "x 5" gives 5.
    QTest::newRow("upper-case R") << QByteArray("R 1") << int(RemoteRequest::Ignored) << 1;
    QTest::newRow("only the first request counts") << QByteArray("t 1\nf 7000000") << int(RemoteRequest::Transmit) << 1;
    // The explicit length keeps the bytes after the NUL in the array. Parsing stops at the NUL, so
    // " 123" is never read and the argument is 7000.
    QTest::newRow("text ends at NUL") << QByteArray("f 7000\0 123", 11) << int(RemoteRequest::SetFrequency) << 7000;
    // With NUL as the first byte, the text is empty and the request is Ignored.
    QTest::newRow("NUL first") << QByteArray("\0f 7000", 7) << int(RemoteRequest::Ignored) << 0;
    QTest::newRow("upper-case T") << QByteArray("T 1") << int(RemoteRequest::Ignored) << 1;
    QTest::newRow("unknown letter") << QByteArray("x 5") << int(RemoteRequest::Ignored) << 5;
    QTest::newRow("blanks only") << QByteArray(" \t\r\n") << int(RemoteRequest::Ignored) << 0;
    QTest::newRow("empty") << QByteArray() << int(RemoteRequest::Ignored) << 0;
    // A value too big for an int becomes BadFrequency with argument 0, unlike the in-range-of-int
    // cases above that keep their number.
    QTest::newRow("overflowing number") << QByteArray("f 99999999999") << int(RemoteRequest::BadFrequency) << 0;
}

void TestRemoteRequest::parse()
{
    QFETCH(QByteArray, datagram);
    QFETCH(int, kind);
    QFETCH(int, argument);
    const RemoteRequest request = RemoteRequest::parse(datagram);
    QCOMPARE(int(request.kind), kind);
    QCOMPARE(request.argument, argument);
}

void TestRemoteRequest::frequencyReply_data()
{
    QTest::addColumn<int>("frequency");
    QTest::addColumn<QByteArray>("reply");

    // The reply is "f", then the frequency right-aligned in 13 characters, then a newline. For
    // example, 14000000 gets five spaces of padding and 0 gets twelve.
    QTest::newRow("20 m") << 14000000 << QByteArray("f     14000000\n");
    QTest::newRow("zero") << 0 << QByteArray("f            0\n");
    QTest::newRow("upper bound") << 61440000 << QByteArray("f     61440000\n");
}

void TestRemoteRequest::frequencyReply()
{
    QFETCH(int, frequency);
    QFETCH(QByteArray, reply);
    QCOMPARE(RemoteRequest::frequencyReply(frequency), reply);
    // The length is checked on its own, so a row whose expected padding is off fails here too.
    QCOMPARE(reply.size(), 15);
}

QTEST_GUILESS_MAIN(TestRemoteRequest)
#include "tst_remoterequest.moc"
