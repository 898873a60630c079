// The answers to the transmit questions, as real servers word them, and
// every way a server's text can fail to be one.

#include "wire/qtradioanswer.h"

#include <QtTest>

Q_DECLARE_METATYPE(QtRadioAnswer::Kind)
Q_DECLARE_METATYPE(QtRadioAnswer::Policy)

class TestQtRadioAnswer : public QObject {
    Q_OBJECT

private slots:
    void answers_data();
    void answers();
    void serverNameKeepsItsBlanks();
    void questions();
};

void TestQtRadioAnswer::answers_data()
{
    using Kind = QtRadioAnswer::Kind;
    using Policy = QtRadioAnswer::Policy;
    // Every row fills all five columns, but answers() compares only the field that belongs to the
    // row's kind, so policy, master and canTransmit in the other rows are filler and go unchecked.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<Policy>("policy");
    QTest::addColumn<bool>("master");
    QTest::addColumn<bool>("canTransmit");

    // The letter after the last blank sets the transmit policy: Y is Everybody, P is WithPassword
    // and N is Nobody.
    QTest::newRow("open server") << QByteArray("q-server:dspserver Y") << Kind::Server << Policy::Everybody << true
                                 << true;
    QTest::newRow("password server") << QByteArray("q-server:dspserver P") << Kind::Server << Policy::WithPassword
                                     << true << true;
    QTest::newRow("receive-only server") << QByteArray("q-server:dspserver N") << Kind::Server << Policy::Nobody << true
                                         << true;
    // The explicit length 14 keeps the trailing zero byte, which a literal read up to its zero
    // would drop. The parse must still find N as the letter with a blank and a zero after it.
    QTest::newRow("trailing zero and blank")
        << QByteArray("q-server:x N \0", 14) << Kind::Server << Policy::Nobody << true << true;
    // A role answer is master or slave and sets the master flag; any other word, including none,
    // is Malformed.
    QTest::newRow("master") << QByteArray("q-master:master") << Kind::Role << Policy::Everybody << true << true;
    QTest::newRow("slave") << QByteArray("q-master:slave") << Kind::Role << Policy::Everybody << false << true;
    QTest::newRow("may transmit") << QByteArray("q-cantx:Y") << Kind::CanTransmit << Policy::Everybody << true << true;
    QTest::newRow("may not transmit") << QByteArray("q-cantx:N") << Kind::CanTransmit << Policy::Everybody << true
                                      << false;

    // Text without a recognised question prefix is NotAQuestion rather than Malformed, including
    // empty text and other q- questions.
    QTest::newRow("hardware OK") << QByteArray("OK") << Kind::NotAQuestion << Policy::Everybody << true << true;
    QTest::newRow("invalid command") << QByteArray("Invalid Command") << Kind::NotAQuestion << Policy::Everybody << true
                                     << true;
    QTest::newRow("empty") << QByteArray() << Kind::NotAQuestion << Policy::Everybody << true << true;
    QTest::newRow("other question") << QByteArray("q-info:x") << Kind::NotAQuestion << Policy::Everybody << true
                                    << true;

    // Malformed means a recognised prefix whose value is missing, unknown, lower-case, doubled or
    // preceded by a zero byte.
    QTest::newRow("server without letter")
        << QByteArray("q-server:dspserver") << Kind::Malformed << Policy::Everybody << true << true;
    QTest::newRow("server, unknown letter")
        << QByteArray("q-server:dspserver X") << Kind::Malformed << Policy::Everybody << true << true;
    QTest::newRow("server, two letters") << QByteArray("q-server:dspserver YN") << Kind::Malformed << Policy::Everybody
                                         << true << true;
    QTest::newRow("server, lower case") << QByteArray("q-server:dspserver y") << Kind::Malformed << Policy::Everybody
                                        << true << true;
    QTest::newRow("role unknown") << QByteArray("q-master:boss") << Kind::Malformed << Policy::Everybody << true
                                  << true;
    QTest::newRow("role empty") << QByteArray("q-master:") << Kind::Malformed << Policy::Everybody << true << true;
    QTest::newRow("cantx word") << QByteArray("q-cantx:yes") << Kind::Malformed << Policy::Everybody << true << true;
    // The length 10 keeps the zero byte, so it reaches the parser instead of ending the text
    // early.
    QTest::newRow("cantx zero byte inside")
        << QByteArray("q-cantx:\0Y", 10) << Kind::Malformed << Policy::Everybody << true << true;
}

void TestQtRadioAnswer::answers()
{
    QFETCH(QByteArray, text);
    QFETCH(QtRadioAnswer::Kind, kind);
    QFETCH(QtRadioAnswer::Policy, policy);
    QFETCH(bool, master);
    QFETCH(bool, canTransmit);
    // parse takes a pointer and a length rather than a zero-terminated string, which lets embedded
    // zero bytes reach it.
    const QtRadioAnswer answer = QtRadioAnswer::parse(text.constData(), text.size());
    // Both enums must be registered as metatypes for QTest::addColumn and QFETCH to carry them
    // through the data table.
    QCOMPARE(answer.kind, kind);
    if (kind == QtRadioAnswer::Kind::Server)
        QCOMPARE(answer.policy, policy);
    if (kind == QtRadioAnswer::Kind::Role)
        QCOMPARE(answer.master, master);
    if (kind == QtRadioAnswer::Kind::CanTransmit)
        QCOMPARE(answer.canTransmit, canTransmit);
}

void TestQtRadioAnswer::serverNameKeepsItsBlanks()
{
    // Only the final blank separates the policy letter, so the blanks inside the server name stay
    // in serverName.
    const QByteArray text("q-server:Club station 2 P");
    const QtRadioAnswer answer = QtRadioAnswer::parse(text.constData(), text.size());
    QCOMPARE(answer.kind, QtRadioAnswer::Kind::Server);
    QCOMPARE(answer.serverName, QByteArray("Club station 2"));
    QCOMPARE(answer.policy, QtRadioAnswer::Policy::WithPassword);
}

void TestQtRadioAnswer::questions()
{
    // The questions carry no argument, except the transmit question, which appends the user name
    // after '#'.
    QCOMPARE(QtRadioAnswer::serverQuestion(), QByteArray("q-server"));
    QCOMPARE(QtRadioAnswer::roleQuestion(), QByteArray("q-master"));
    QCOMPARE(QtRadioAnswer::canTransmitQuestion("op"), QByteArray("q-cantx#op"));
}

QTEST_APPLESS_MAIN(TestQtRadioAnswer)
#include "tst_qtradioanswer.moc"
