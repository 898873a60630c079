/*
 * Tests the command line in two ways. parse() feeds argument lists through parseCommandLine() and
 * compares a one-line summary of every field. The usage and version tests run the built program
 * found under ORVO_BINARY_DIR and compare what it prints on standard output and standard error.
 * applyCommandLine() is checked for the global debug level it sets.
 */
#include "core/commandline.h"
#include "core/debug.h"
#include "core/version.h"

#include <QProcess>
#include <QtTest>

namespace {

// The option lines that every usage text ends with; expectedUsage() puts the synopsis line and a
// blank line before them.
const char* const usageBody = "  -a <audiodev>          use audiodev\n"
                              "  -d                     start with defaults\n"
                              "  -h                     display this help\n"
                              "  -i <mixer mic>         use mixer for mic\n"
                              "  -m <mixerdev>          use mixerdev\n"
                              "  -o <mixer volume>      use mixer for volume\n"
                              "  -p <ip>                orvo ip\n"
                              "  -l [0|1]               use layout n\n"
                              "  -t                     touchscreen mode (fullscreen, no mouse pointer)\n"
                              "  -q                     qtradio mode\n"
                              "  -v <debugLevel (0..4)> debug output\n"
                              "  -n                     native mode (the native back-end again after -q)\n"
                              "  --help                 display this help\n"
                              "  --version              display the version\n";

QByteArray expectedUsage(const QByteArray& program)
{
    // The program name in the usage is the path the process was started with, as the test passes
    // it in.
    return "usage: " + program
        + " [-h] [-t] [-v debugLevel] [-q] [-p ip] [-a devive] [-m mixer] [-o mixer volume] [-i mixer mic]\n\n"
        + usageBody;
}

QString text(const char* value)
{
    // A null string shows as "-", so an unset address or device reads p=- and so on.
    return value ? QString::fromUtf8(value) : QString("-");
}

// Every parsed field in one line, so a table row states all of them.
QString summary(const CommandLineOptions& o)
{
    // There are thirteen placeholders: the call with five strings fills %7 to %11 at once, and the
    // last two arg() calls fill %12 and %13.
    return QString("usage=%1 d=%2 t=%3 q=%4 l=%5 v=%6 p=%7 a=%8 m=%9 i=%10 o=%11 n=%12 version=%13")
        .arg(int(o.showUsage))
        .arg(int(o.startWithDefaults))
        .arg(int(o.touchscreenMode))
        .arg(int(o.qtRadioMode))
        .arg(o.layout)
        .arg(o.debugLevel)
        .arg(text(o.serverAddress), text(o.audioDevice), text(o.mixerDevice), text(o.mixerMic), text(o.mixerVolume))
        .arg(int(o.nativeMode))
        .arg(int(o.showVersion));
}

// The fields when no option is given: layout 1, and every other field off, zero or unset.
const QString defaults = "usage=0 d=0 t=0 q=0 l=1 v=0 p=- a=- m=- i=- o=- n=0 version=0";

} // namespace

class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void applySetsTheDebugLevel();
    void usageOfTheProgram_data();
    void usageOfTheProgram();
    void versionOfTheProgram();

private:
    CommandLineOptions parseArgs(const QStringList& args);
    QList<QByteArray> storage;
    QVector<char*> argv;
};

CommandLineOptions TestCommandLine::parseArgs(const QStringList& args)
{
    // Members, not locals: the strings stay alive after parseCommandLine() returns, until the next
    // parseArgs() clears them.
    storage.clear();
    argv.clear();
    // argv[0] is a program name, as the parser skips it.
    storage << "orvo";
    for (const QString& arg : args)
        storage << arg.toUtf8();
    for (QByteArray& arg : storage)
        argv << arg.data();
    // A null entry follows the last argument, as in a real argv; the count passed does not include
    // it.
    argv << nullptr;
    return parseCommandLine(argv.size() - 1, argv.data());
}

void TestCommandLine::parse_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("expected");

    QTest::newRow("none") << QStringList {} << defaults;
    QTest::newRow("flags") << QStringList { "-d", "-t", "-q" }
                           << "usage=0 d=1 t=1 q=1 l=1 v=0 p=- a=- m=- i=- o=- n=0 version=0";
    // One argument may carry several flags, as getopt allows.
    QTest::newRow("grouped flags") << QStringList { "-dtq" }
                                   << "usage=0 d=1 t=1 q=1 l=1 v=0 p=- a=- m=- i=- o=- n=0 version=0";
    QTest::newRow("devices") << QStringList { "-p", "10.0.0.5", "-a", "hw:1", "-m", "mix", "-i", "mic", "-o", "vol" }
                             << "usage=0 d=0 t=0 q=0 l=1 v=0 p=10.0.0.5 a=hw:1 m=mix i=mic o=vol n=0 version=0";
    // An argument may follow its option without a space.
    QTest::newRow("attached arguments") << QStringList { "-v2", "-l0", "-plocalhost" }
                                        << "usage=0 d=0 t=0 q=0 l=0 v=2 p=localhost a=- m=- i=- o=- n=0 version=0";
    // A layout that is no number reads as 0, not as the default 1.
    QTest::newRow("layout not a number") << QStringList { "-l", "x" }
                                         << "usage=0 d=0 t=0 q=0 l=0 v=0 p=- a=- m=- i=- o=- n=0 version=0";
    // As with atoi, leading blanks are skipped and reading stops at the first non-digit: "12abc"
    // gives 12 and " 3x" gives 3.
    QTest::newRow("atoi takes the leading digits") << QStringList { "-l", "12abc", "-v", " 3x" }
                                                   << "usage=0 d=0 t=0 q=0 l=12 v=3 p=- a=- m=- i=- o=- n=0 version=0";
    // After -v, "-1" is taken as the argument, not as an option, so the level is -1.
    QTest::newRow("negative level is an argument")
        << QStringList { "-v", "-1" } << "usage=0 d=0 t=0 q=0 l=1 v=-1 p=- a=- m=- i=- o=- n=0 version=0";
    QTest::newRow("an option as argument")
        << QStringList { "-p", "-d" } << "usage=0 d=0 t=0 q=0 l=1 v=0 p=-d a=- m=- i=- o=- n=0 version=0";
    QTest::newRow("repeated option: last wins") << QStringList { "-v", "1", "-p", "a", "-v", "4", "-p", "b" }
                                                << "usage=0 d=0 t=0 q=0 l=1 v=4 p=b a=- m=- i=- o=- n=0 version=0";
    // Parsing stops at "file": the -d and the unknown -x after it change nothing, not even usage.
    QTest::newRow("stops at first non-option")
        << QStringList { "-t", "file", "-d", "-x" } << "usage=0 d=0 t=1 q=0 l=1 v=0 p=- a=- m=- i=- o=- n=0 version=0";
    // "--" ends the options, so the -d after it is not read.
    QTest::newRow("stops at --") << QStringList { "--", "-d" } << defaults;
    QTest::newRow("help") << QStringList { "-h" } << "usage=1 d=0 t=0 q=0 l=1 v=0 p=- a=- m=- i=- o=- n=0 version=0";
    // -h ends parsing: the -v 3 before it counts, and the -l 0 after it does not.
    QTest::newRow("help stops parsing") << QStringList { "-v", "3", "-h", "-l", "0" }
                                        << "usage=1 d=0 t=0 q=0 l=1 v=3 p=- a=- m=- i=- o=- n=0 version=0";
    QTest::newRow("unknown option") << QStringList { "-x" }
                                    << "usage=1 d=0 t=0 q=0 l=1 v=0 p=- a=- m=- i=- o=- n=0 version=0";
    QTest::newRow("--help") << QStringList { "--help" }
                            << "usage=1 d=0 t=0 q=0 l=1 v=0 p=- a=- m=- i=- o=- n=0 version=0";
    // Options given before --help still count.
    QTest::newRow("--help after options")
        << QStringList { "-d", "--help" } << "usage=1 d=1 t=0 q=0 l=1 v=0 p=- a=- m=- i=- o=- n=0 version=0";
    QTest::newRow("--version") << QStringList { "--version" }
                               << "usage=0 d=0 t=0 q=0 l=1 v=0 p=- a=- m=- i=- o=- n=0 version=1";
    // A long option that only starts like --help is unknown and leads to the usage.
    QTest::newRow("unknown long option") << QStringList { "--helpme" }
                                         << "usage=1 d=0 t=0 q=0 l=1 v=0 p=- a=- m=- i=- o=- n=0 version=0";
    QTest::newRow("-n") << QStringList { "-n" } << "usage=0 d=0 t=0 q=0 l=1 v=0 p=- a=- m=- i=- o=- n=1 version=0";
    // -q and -n undo each other: the last one given wins, and at most one of q and n is set.
    QTest::newRow("-q then -n: native") << QStringList { "-q", "-n" }
                                        << "usage=0 d=0 t=0 q=0 l=1 v=0 p=- a=- m=- i=- o=- n=1 version=0";
    QTest::newRow("-n then -q: QtRadio") << QStringList { "-n", "-q" }
                                         << "usage=0 d=0 t=0 q=1 l=1 v=0 p=- a=- m=- i=- o=- n=0 version=0";
    // -v with nothing after it is an error: usage is shown, and the -d before it still counts.
    QTest::newRow("missing argument") << QStringList { "-d", "-v" }
                                      << "usage=1 d=1 t=0 q=0 l=1 v=0 p=- a=- m=- i=- o=- n=0 version=0";
}

void TestCommandLine::parse()
{
    QFETCH(QStringList, args);
    QFETCH(QString, expected);

    // Twice: the second run must not inherit getopt's state from the first.
    QCOMPARE(summary(parseArgs(args)), expected);
    QCOMPARE(summary(parseArgs(args)), expected);
}

void TestCommandLine::applySetsTheDebugLevel()
{
    CommandLineOptions options;
    options.debugLevel = 4;
    // The global debug level follows the options.
    applyCommandLine(options);
    QCOMPARE(debugLevel, 4);

    // A default CommandLineOptions has debug level 0, so applying it brings the global back from
    // 4.
    applyCommandLine(CommandLineOptions());
    QCOMPARE(debugLevel, 0);
}

void TestCommandLine::usageOfTheProgram_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("diagnostic");

    // An empty diagnostic means standard error must stay empty; otherwise standard error must
    // contain that text.
    QTest::newRow("-h") << QStringList { "-h" } << QByteArray();
    QTest::newRow("--help") << QStringList { "--help" } << QByteArray();
    // The diagnostics are getopt's own wording, quoting the option that was not understood.
    QTest::newRow("unknown long option") << QStringList { "--bogus" } << QByteArray("unrecognized option '--bogus'");
    QTest::newRow("-h after options") << QStringList { "-d", "-v", "2", "-h" } << QByteArray();
    QTest::newRow("unknown option") << QStringList { "-x" } << QByteArray("invalid option -- 'x'");
    QTest::newRow("missing argument") << QStringList { "-p" } << QByteArray("option requires an argument -- 'p'");
    QTest::newRow("missing level") << QStringList { "-t", "-v" } << QByteArray("option requires an argument -- 'v'");
}

void TestCommandLine::usageOfTheProgram()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, diagnostic);

    // ORVO_BINARY_DIR must be set for the run; QVERIFY2 prints the path when nothing executable is
    // there.
    const QString program = qEnvironmentVariable("ORVO_BINARY_DIR") + "/app/orvo";
    QVERIFY2(QFileInfo(program).isExecutable(), qPrintable(program));

    QProcess process;
    process.start(program, args);
    // Waits up to 30 s, so a program that hangs fails the test instead of blocking it.
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // A request for help and a bad option alike end with exit code 0 and the usage on standard
    // output.
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(process.readAllStandardOutput(), expectedUsage(program.toUtf8()));
    const QByteArray errors = process.readAllStandardError();
    if (diagnostic.isEmpty())
        QCOMPARE(errors, QByteArray());
    else
        QVERIFY2(errors.contains(diagnostic), errors.constData());
}

void TestCommandLine::versionOfTheProgram()
{
    const QString program = qEnvironmentVariable("ORVO_BINARY_DIR") + "/app/orvo";
    QProcess process;
    process.start(program, { "--version" });
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    // The version line is "orvo", a space, OrvoVersion and a newline, with no usage text and
    // nothing on standard error.
    QCOMPARE(process.readAllStandardOutput(), QByteArray("orvo ") + OrvoVersion + "\n");
    QCOMPARE(process.readAllStandardError(), QByteArray());
}

// The main needs no display, since none of these tests shows a window.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
