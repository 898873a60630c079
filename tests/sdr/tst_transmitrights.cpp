// The refusal that follows from a QtRadio server's answers, and how long a
// keying waits for the answer about the current frequency.

#include "sdr/transmitrights.h"

#include <QtTest>

namespace {

// Passes the text's length along with its bytes, so QtRadioAnswer::parse gets exactly the
// characters of the answer line and no terminating zero is part of the input.
QtRadioAnswer answer(const QByteArray& text)
{
    return QtRadioAnswer::parse(text.constData(), text.size());
}

} // namespace

// Each test builds a fresh TransmitRights, feeds it answers in the order a server sends them, and
// reads back refusal() and awaitingAnswer() at a time in milliseconds.
class TestTransmitRights : public QObject {
    Q_OBJECT

private slots:
    void refusals_data();
    void refusals();
    void newerQuestionOutdatesOlderAnswer();
    void waitsOnlyForTheNewestQuestion();
    void silentServerIsNotWaitedForAgain();
    void resetForgetsEverything();
    void serverWithoutAnswersIsNotWaitedFor();
};

void TestTransmitRights::refusals_data()
{
    // The answers in the order they arrive, whether a transmit user and password are set, and the
    // expected refusal text, where an empty QString means transmitting is not refused.
    QTest::addColumn<QList<QByteArray>>("answers");
    QTest::addColumn<bool>("credentials");
    QTest::addColumn<QString>("refusal");

    const QString none;
    QTest::newRow("nothing answered") << QList<QByteArray> {} << false << none;
    QTest::newRow("open server, master, may")
        << QList<QByteArray> { "q-server:s Y", "q-master:master", "q-cantx:Y" } << false << none;
    QTest::newRow("receive only") << QList<QByteArray> { "q-server:s N", "q-master:master", "q-cantx:Y" } << true
                                  << "transmit refused: server allows no transmitting";
    QTest::newRow("slave") << QList<QByteArray> { "q-server:s Y", "q-master:slave" } << true
                           << "transmit refused: this client is the receiver's slave (another client came first)";
    // A password server with no credentials is refused on its q-server answer alone, before any
    // q-cantx arrives; the next row shows the same server with credentials and a "Y" refusing
    // nothing.
    QTest::newRow("password server, none set") << QList<QByteArray> { "q-server:s P" } << false
                                               << "transmit refused: server needs QtRadio/txUser and "
                                                  "QtRadio/txPassword";
    QTest::newRow("password server, set") << QList<QByteArray> { "q-server:s P", "q-cantx:Y" } << true << none;
    QTest::newRow("not this user here") << QList<QByteArray> { "q-server:s P", "q-cantx:N" } << true
                                        << "transmit refused: server does not let this user transmit here "
                                           "(frequency or mode)";
    // Values outside the known letters and words are ignored, so none of them can turn into a
    // refusal.
    QTest::newRow("malformed answers refuse nothing")
        << QList<QByteArray> { "q-server:s X", "q-master:boss", "q-cantx:maybe" } << false << none;
    QTest::newRow("hardware answers refuse nothing") << QList<QByteArray> { "Invalid Command", "OK" } << false << none;
}

void TestTransmitRights::refusals()
{
    QFETCH(QList<QByteArray>, answers);
    QFETCH(bool, credentials);
    QFETCH(QString, refusal);
    TransmitRights rights;
    for (const QByteArray& text : answers) {
        // Every q-cantx answer here follows a question asked at time 0, as the server's answer
        // follows the client's question; the answer is matched to that question.
        if (text.startsWith("q-cantx"))
            rights.canTransmitAsked(0);
        rights.answered(answer(text));
    }
    QCOMPARE(rights.refusal(credentials), refusal);
    // Once the rows' answers are in, nothing is waited for at time 0: either the question was
    // answered, or the server never said which kind it is.
    QVERIFY(!rights.awaitingAnswer(0));
}

void TestTransmitRights::newerQuestionOutdatesOlderAnswer()
{
    TransmitRights rights;
    rights.answered(answer("q-server:s Y"));
    rights.canTransmitAsked(0);
    rights.answered(answer("q-cantx:N"));
    QVERIFY(!rights.refusal(true).isEmpty());
    // Tuned elsewhere: the old "no" no longer speaks for it.
    rights.canTransmitAsked(1000);
    QCOMPARE(rights.refusal(true), QString());
    // The new question at 1000 is waited for from its own time, so the client holds the keying
    // while the server has not yet spoken for the new frequency.
    QVERIFY(rights.awaitingAnswer(1000));
}

void TestTransmitRights::waitsOnlyForTheNewestQuestion()
{
    TransmitRights rights;
    rights.answered(answer("q-server:s Y"));
    rights.canTransmitAsked(0);
    // Two questions in a row, at 0 and 10: answers are paired with questions in the order asked,
    // so only the second answer settles the wait.
    rights.canTransmitAsked(10);
    // The first answer is about the first frequency: still waiting, and its
    // "no" is not taken for the second.
    rights.answered(answer("q-cantx:N"));
    QVERIFY(rights.awaitingAnswer(20));
    QCOMPARE(rights.refusal(true), QString());
    rights.answered(answer("q-cantx:Y"));
    QVERIFY(!rights.awaitingAnswer(20));
    QCOMPARE(rights.refusal(true), QString());
    // Asking again at the same moment gives the same result, so awaitingAnswer() has no side
    // effect on the wait.
    QVERIFY(rights.awaitingAnswer(20) == false);
    // The wait is bounded.
    rights.canTransmitAsked(100);
    QVERIFY(rights.awaitingAnswer(100 + TransmitRights::AnswerWaitMs - 1));
    // The bound is exclusive: at 100 + AnswerWaitMs - 1 the question is still waited for, at
    // exactly 100 + AnswerWaitMs it no longer is.
    QVERIFY(!rights.awaitingAnswer(100 + TransmitRights::AnswerWaitMs));
}

void TestTransmitRights::silentServerIsNotWaitedForAgain()
{
    TransmitRights rights;
    rights.answered(answer("q-server:s Y"));
    rights.canTransmitAsked(0);
    // waitEnded() marks the server as one that let a question go unanswered; later questions, like
    // the one at 5000, are then not waited for at all.
    rights.waitEnded();
    rights.canTransmitAsked(5000);
    QVERIFY(!rights.awaitingAnswer(5000));
    QCOMPARE(rights.refusal(true), QString());
}

void TestTransmitRights::resetForgetsEverything()
{
    TransmitRights rights;
    rights.answered(answer("q-server:s N"));
    rights.answered(answer("q-master:slave"));
    rights.canTransmitAsked(0);
    rights.waitEnded();
    // reset() drops the server kind, the slave answer and the unanswered-question mark; after it a
    // q-server answer makes questions awaited again, as for a new connection.
    rights.reset();
    QCOMPARE(rights.refusal(false), QString());
    QVERIFY(!rights.serverAnswered());
    rights.answered(answer("q-server:s Y"));
    rights.canTransmitAsked(0);
    QVERIFY(rights.awaitingAnswer(0));
}

void TestTransmitRights::serverWithoutAnswersIsNotWaitedFor()
{
    // A server of the older kind answers none of the questions.
    TransmitRights rights;
    // Without a q-server answer the question at 0 starts no wait, so keying on such a server is
    // never held back.
    rights.canTransmitAsked(0);
    QVERIFY(!rights.awaitingAnswer(0));
    QCOMPARE(rights.refusal(false), QString());
}

QTEST_APPLESS_MAIN(TestTransmitRights)
#include "tst_transmitrights.moc"
