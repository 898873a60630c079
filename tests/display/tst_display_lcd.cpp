/*
 * Checks the console display by capturing what it writes to standard output. Each show call must
 * print exactly one line, compared byte for byte against the data rows. The meta-object test fixes
 * which signals and slots the base class and the console class each declare themselves. The last
 * test connects by signature to the concrete object and shows that a signal emitted through a base
 * pointer still reaches it, while every slot of the contract, invoked by name, prints nothing and
 * emits nothing.
 */
#include "core/commands.h"
#include "display/display_lcd.h"

#include <QSet>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QtTest>
#include <climits>
#include <cstdio>
#include <functional>
#include <unistd.h>

namespace {

// Runs `body` with file descriptor 1 redirected into a temporary file and
// returns what was written to standard output.
QByteArray captureStdout(const std::function<void()>& body)
{
    QTemporaryFile file;
    // Without a temporary file, the returned text matches no expected row, so the comparison fails
    // with a readable value instead of touching an unopened file.
    if (!file.open())
        return "<no temporary file>";
    // Output already buffered by stdio is flushed to the real standard output first; otherwise it
    // would end up inside the capture.
    fflush(stdout);
    // A duplicate of the original descriptor is kept so that standard output can be put back after
    // the body has run.
    const int saved = dup(STDOUT_FILENO);
    dup2(file.handle(), STDOUT_FILENO);
    body();
    // Bytes the body left in the stdio buffer must reach the file before descriptor 1 is switched
    // back; otherwise they would be lost or go to the terminal.
    fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    // Closing the saved duplicate keeps each call from leaking one descriptor.
    close(saved);
    // The body wrote through a duplicate of the file's descriptor, which shares the file offset,
    // so the read starts back at the beginning.
    file.seek(0);
    return file.readAll();
}

// "signal name(args)" / "slot name(args)" for the methods a class declares
// itself, without those of its bases.
QSet<QString> ownMethods(const QMetaObject& meta)
{
    QSet<QString> methods;
    // Starting at methodOffset skips every method inherited from the bases, QObject's own
    // included, so only the class's own declarations are listed.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        // Any method that is not a signal is labelled "slot", so invokable methods would appear as
        // slots as well.
        const char* kind = method.methodType() == QMetaMethod::Signal ? "signal" : "slot";
        methods.insert(QString("%1 %2").arg(kind, QString::fromLatin1(method.methodSignature())));
    }
    return methods;
}

} // namespace

class TestDisplayLcd : public QObject {
    Q_OBJECT

private slots:
    void lines_data();
    void lines();
    void metaObjects();
    void concreteSignalAndSlotsBySignature();
};

void TestDisplayLcd::lines_data()
{
    QTest::addColumn<char>("kind");
    QTest::addColumn<int>("value");
    QTest::addColumn<QByteArray>("expected");

    // The letter, a space, then the value right-aligned in eight characters: 7100000 has seven
    // digits and gets one pad space, while 28074000 fills the field exactly.
    QTest::newRow("rx 7.1 MHz") << 'R' << 7100000 << QByteArray("R  7100000\n");
    QTest::newRow("tx 123") << 'T' << 123 << QByteArray("T      123\n");
    QTest::newRow("rx eight digits") << 'R' << 28074000 << QByteArray("R 28074000\n");
    // Values wider than eight characters, such as ten digits or INT_MIN, are printed whole rather
    // than cut to the field.
    QTest::newRow("rx ten digits in full") << 'R' << 1234567890 << QByteArray("R 1234567890\n");
    QTest::newRow("tx negative") << 'T' << -5 << QByteArray("T       -5\n");
    QTest::newRow("rx int min") << 'R' << INT_MIN << QByteArray("R -2147483648\n");
    QTest::newRow("LSB") << 'M' << 0 << QByteArray("LSB\n");
    QTest::newRow("USB") << 'M' << 1 << QByteArray("USB\n");
    QTest::newRow("DSB has no name") << 'M' << 2 << QByteArray("???\n");
    QTest::newRow("CW") << 'M' << 3 << QByteArray(" CW\n");
    QTest::newRow("unused 4") << 'M' << 4 << QByteArray("???\n");
    QTest::newRow("FM has no name") << 'M' << 5 << QByteArray("???\n");
    QTest::newRow("AM") << 'M' << 6 << QByteArray(" AM\n");
    QTest::newRow("negative mode") << 'M' << -1 << QByteArray("???\n");
    QTest::newRow("beyond the modes") << 'M' << 7 << QByteArray("???\n");
}

void TestDisplayLcd::lines()
{
    QFETCH(char, kind);
    QFETCH(int, value);
    QFETCH(QByteArray, expected);

    // A new display for each row, so that nothing printed or kept by an earlier row can affect
    // this one.
    Display_lcd display;
    const QByteArray out = captureStdout([&] {
        if (kind == 'R')
            display.showRxFrequency(value);
        else if (kind == 'T')
            display.showTxFrequency(value);
        else
            display.showMode(value);
    });
    QCOMPARE(out, expected);
}

void TestDisplayLcd::metaObjects()
{
    const QSet<QString> base = { "signal command(int,int,int)", "slot displaySet(int,int,int)",
        "slot fftData(QByteArray)", "slot setServers(QStringList,QStringList)", "slot start()" };
    // Comparing sets ignores declaration order, but any added, removed or renamed method makes the
    // comparison fail.
    QCOMPARE(ownMethods(Display_base::staticMetaObject), base);

    // The console display repeats the signal and its own slots; setServers
    // stays the base's slot.
    const QSet<QString> lcd
        = { "signal command(int,int,int)", "slot displaySet(int,int,int)", "slot fftData(QByteArray)", "slot start()" };
    QCOMPARE(ownMethods(Display_lcd::staticMetaObject), lcd);
}

void TestDisplayLcd::concreteSignalAndSlotsBySignature()
{
    Display_lcd display;
    // Without a parent and with window type Qt::Window, the console display is a top-level widget.
    QVERIFY(!display.parent());
    QCOMPARE(display.windowType(), Qt::Window);

    const QMetaObject* meta = display.metaObject();
    // An index at or above methodOffset means that Display_lcd redeclares command itself, not only
    // through its base.
    QVERIFY(meta->indexOfSignal("command(int,int,int)") >= meta->methodOffset());

    // A connection by signature on the concrete object receives the signal
    // also when it is emitted through the base class.
    QSignalSpy spy(&display, SIGNAL(command(int, int, int)));
    QVERIFY(spy.isValid());
    Display_base* asBase = &display;
    // The emission goes through the base-class pointer while the spy is connected by signature on
    // the concrete object.
    emit asBase->command(CommandOrigin::Display, MODE, 3);
    QCOMPARE(spy.count(), 1);
    // The spy records the Display origin as 0.
    QCOMPARE(spy.at(0), QVariantList({ 0, int(MODE), 3 }));

    // Every slot of the contract can be invoked by name and does nothing.
    const QByteArray out = captureStdout([&] {
        QVERIFY(QMetaObject::invokeMethod(
            &display, "displaySet", Q_ARG(int, CommandOrigin::Control), Q_ARG(int, RX_FREQ), Q_ARG(int, 7100000)));
        QVERIFY(QMetaObject::invokeMethod(&display, "fftData", Q_ARG(QByteArray, QByteArray(512, '\x40'))));
        QVERIFY(QMetaObject::invokeMethod(
            &display, "setServers", Q_ARG(QStringList, QStringList { "a" }), Q_ARG(QStringList, QStringList { "b" })));
        QVERIFY(QMetaObject::invokeMethod(&display, "start"));
    });
    // None of the slots printed anything.
    QCOMPARE(out, QByteArray());
    // None of the slots emitted command: the count is still the single emission from above.
    QCOMPARE(spy.count(), 1);
}

QTEST_MAIN(TestDisplayLcd)
#include "tst_display_lcd.moc"
