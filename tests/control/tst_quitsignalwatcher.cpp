/*
 * Checks that QuitSignalWatcher turns SIGINT, SIGTERM and SIGHUP into a quitRequested signal
 * carrying the signal number, emitted later from the event loop. It also checks that destroying
 * the watcher puts back the disposition the signal had before.
 */
#include <QtTest>

#include <csignal>

#include "control/quitsignalwatcher.h"

class TestQuitSignalWatcher : public QObject {
    Q_OBJECT

private slots:
    void signalArrivesInEventLoop_data();
    void signalArrivesInEventLoop();
    void previousHandlerIsRestored();
};

void TestQuitSignalWatcher::signalArrivesInEventLoop_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGHUP") << SIGHUP;
}

void TestQuitSignalWatcher::signalArrivesInEventLoop()
{
    QFETCH(int, signalNumber);
    QuitSignalWatcher watcher;
    QVERIFY(watcher.isActive());
    QSignalSpy spy(&watcher, &QuitSignalWatcher::quitRequested);
    QTest::ignoreMessage(
        QtDebugMsg, QRegularExpression(QStringLiteral("signal %1 received, quitting").arg(signalNumber)));
    ::raise(signalNumber);
    // Delivered through the event loop, never from inside the handler.
    QCOMPARE(spy.count(), 0);
    // QTRY_ runs the event loop, which is where the emission must happen.
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), signalNumber);
}

void TestQuitSignalWatcher::previousHandlerIsRestored()
{
    // SIGHUP is set to ignore before the watcher exists, and the old action is saved, so the
    // watcher has a non-default disposition to restore.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction saved;
    ::sigaction(SIGHUP, &ignore, &saved);
    {
        QuitSignalWatcher watcher;
    }
    struct sigaction now;
    ::sigaction(SIGHUP, nullptr, &now);
    ::sigaction(SIGHUP, &saved, nullptr);
    QVERIFY(now.sa_handler == SIG_IGN);
}

QTEST_GUILESS_MAIN(TestQuitSignalWatcher)
#include "tst_quitsignalwatcher.moc"
