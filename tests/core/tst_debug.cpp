/*
 * Checks the debug log. Each test installs `capture` as the Qt message handler, so every line that
 * `debugPrint` emits lands in the shared `captured` list. `debugLevel` and `startTime` are also
 * shared with the code under test. `debugLevel` decides which levels are shown, and `startTime`
 * feeds the time stamp that begins each line. `cleanup` puts the previous handler back and resets
 * `debugLevel` to 0, so no test inherits another's threshold. `printableExcerpt` and
 * `formatDebugStamp` are called directly with fixed inputs, without going through the handler.
 */
#include "core/debug.h"

#include <QRegularExpression>
#include <QtTest>

namespace {

// One message as the handler received it, kept so a test can check its type, category and text
// after the call.
struct Captured {
    QtMsgType type;
    QString category;
    QString text;
};

// Filled by `capture` and emptied by `init`. Each test therefore sees only the lines its own calls
// produced.
QList<Captured> captured;

void capture(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // The category arrives as a UTF-8 C string. `lineFormat` expects "default" for a plain
    // `debugPrint`.
    captured.append({ type, QString::fromUtf8(context.category), text });
}

// Moves the program start `seconds` into the past.
void startAgo(long seconds)
{
    // The stamp is measured from `startTime`. Setting it to now minus `seconds` makes the next
    // stamp read `seconds` plus however long the test has run so far.
    gettimeofday(&startTime, nullptr);
    startTime.tv_sec -= seconds;
}

} // namespace

class TestDebug : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void levels_data();
    void levels();
    void lineFormat();
    void longMessageIsCut();
    void printableExcerpt_data();
    void printableExcerpt();
    void stamp_data();
    void stamp();

private:
    QtMessageHandler previous = nullptr;
};

void TestDebug::init()
{
    captured.clear();
    // The handler in place before is saved here so that `cleanup` can restore it.
    previous = qInstallMessageHandler(capture);
}

void TestDebug::cleanup()
{
    qInstallMessageHandler(previous);
    // `debugLevel` is global, so a threshold set by one `levels` row would otherwise carry into
    // the next test.
    debugLevel = 0;
}

void TestDebug::levels_data()
{
    QTest::addColumn<int>("threshold");
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("shown");

    // A message is shown when its level is at most the threshold. For example, threshold 2 with
    // level 1 is shown, and threshold 4 with level 5 is hidden. A negative threshold hides even
    // level 0.
    QTest::newRow("default level shows level 0") << 0 << 0 << true;
    QTest::newRow("default level hides unhandled") << 0 << 1 << false;
    QTest::newRow("-v 1 shows unhandled") << 1 << 1 << true;
    QTest::newRow("-v 1 hides routing") << 1 << 2 << false;
    QTest::newRow("-v 2 shows routing") << 2 << 2 << true;
    QTest::newRow("-v 2 shows unhandled") << 2 << 1 << true;
    QTest::newRow("-v 4 hides dumps") << 4 << 5 << false;
    QTest::newRow("-v 5 shows dumps") << 5 << 5 << true;
    QTest::newRow("negative level hides level 0") << -1 << 0 << false;
}

void TestDebug::levels()
{
    QFETCH(int, threshold);
    QFETCH(int, level);
    QFETCH(bool, shown);

    debugLevel = threshold;
    // The format arguments play no part in the result; only the number of lines captured is
    // compared.
    debugPrint(level, "Control: unhandled command: %s, par %i", "INIT_END", 0);
    QCOMPARE(captured.size(), shown ? 1 : 0);
}

void TestDebug::lineFormat()
{
    // The regex below allows 2 or 3 seconds, in case a second boundary passes between this call
    // and the print.
    startAgo(2);
    debugPrint(0, "%s -> Control: %s, Par: %i", "Display", "MODE", -3);
    // A message that itself looks like a format is printed as it is.
    debugPrint(0, "%s", "100%s %n");

    QCOMPARE(captured.size(), 2);
    QCOMPARE(captured[0].type, QtDebugMsg);
    QCOMPARE(captured[0].category, QString("default"));
    // The stamp is 11 characters: the seconds right-aligned in four places, a dot and six digits,
    // as in "   2.000123". One space then separates it from the text.
    const QRegularExpression line("^   [23]\\.\\d{6} Display -> Control: MODE, Par: -3$");
    QVERIFY2(line.match(captured[0].text).hasMatch(), qPrintable(captured[0].text));
    // `mid(12)` skips the 11-character stamp and its space. The literal "%s %n" shows that the
    // argument is copied as text and not read again as a format.
    QCOMPARE(captured[1].text.mid(12), QString("100%s %n"));
}

void TestDebug::longMessageIsCut()
{
    // Zero seconds keeps the seconds field inside its four places, so the stamp stays exactly 11
    // characters long.
    startAgo(0);
    const QByteArray longText(2000, 'a');
    debugPrint(0, "%s", longText.constData());
    // Exactly 1023 characters is at the limit, so this line must come through whole.
    debugPrint(0, "%s", QByteArray(1023, 'b').constData());
    QCOMPARE(captured.size(), 2);
    // Stamp, one space, then at most 1023 characters.
    QCOMPARE(captured[0].text.size(), 11 + 1 + 1023);
    QCOMPARE(captured[0].text.mid(12), QString(1023, 'a'));
    QCOMPARE(captured[1].text.mid(12), QString(1023, 'b'));
}

void TestDebug::printableExcerpt_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("maxBytes");
    QTest::addColumn<QByteArray>("shown");
    // Any byte outside printable ASCII, and the backslash, becomes a lowercase `\xNN` escape. The
    // limit applies to the output. With `"\n\n"` and a limit of 5, the first escape uses 4
    // characters, and the second would reach 8, so it is dropped whole.
    QTest::newRow("plain text") << QByteArray("f 14074000") << 40 << QByteArray("f 14074000");
    QTest::newRow("line break") << QByteArray("1\nfake line") << 40 << QByteArray("1\\x0afake line");
    QTest::newRow("terminal escape") << QByteArray("\x1b[2J") << 40 << QByteArray("\\x1b[2J");
    QTest::newRow("zero and high bytes") << QByteArray("a\0\xff", 3) << 40 << QByteArray("a\\x00\\xff");
    // Escaping the backslash keeps a literal "\x41" in the input from reading like an escape in
    // the output.
    QTest::newRow("backslash is escaped too") << QByteArray("\\x41") << 40 << QByteArray("\\x5cx41");
    QTest::newRow("cut at the limit") << QByteArray("abc\n") << 3 << QByteArray("abc");
    QTest::newRow("an escape counts as shown") << QByteArray("\n\n") << 5 << QByteArray("\\x0a");
}

void TestDebug::printableExcerpt()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, maxBytes);
    QFETCH(QByteArray, shown);
    QCOMPARE(::printableExcerpt(bytes, maxBytes), shown);
}

void TestDebug::stamp_data()
{
    QTest::addColumn<qint64>("nowSec");
    QTest::addColumn<qint64>("nowUsec");
    QTest::addColumn<qint64>("startSec");
    QTest::addColumn<qint64>("startUsec");
    QTest::addColumn<QString>("expected");

    // The stamp is now minus start, borrowing a second when the microseconds would go negative.
    // For example, 1010.000100 − 1003.000200 gives 6 s and 999900 µs. Seconds wider than four
    // digits are printed in full, not cut.
    QTest::newRow("plain") << qint64(1010) << qint64(500000) << qint64(1003) << qint64(200000) << "   7.300000";
    QTest::newRow("equal microseconds") << qint64(1010) << qint64(250) << qint64(1003) << qint64(250) << "   7.000000";
    QTest::newRow("borrow a second") << qint64(1010) << qint64(100) << qint64(1003) << qint64(200) << "   6.999900";
    QTest::newRow("leading zeros") << qint64(1000) << qint64(42) << qint64(1000) << qint64(0) << "   0.000042";
    QTest::newRow("wider than four") << qint64(20000) << qint64(999999) << qint64(0) << qint64(0) << "20000.999999";
}

void TestDebug::stamp()
{
    QFETCH(qint64, nowSec);
    QFETCH(qint64, nowUsec);
    QFETCH(qint64, startSec);
    QFETCH(qint64, startUsec);
    QFETCH(QString, expected);

    struct timeval now;
    now.tv_sec = nowSec;
    now.tv_usec = nowUsec;
    struct timeval start;
    start.tv_sec = startSec;
    start.tv_usec = startUsec;
    // 32 characters hold the widest row, "20000.999999", with its terminating NUL.
    char out[32];
    formatDebugStamp(out, sizeof out, now, start);
    QCOMPARE(QString(out), expected);
}

// Builds a `main` that runs `TestDebug` without creating a GUI application.
QTEST_GUILESS_MAIN(TestDebug)
#include "tst_debug.moc"
