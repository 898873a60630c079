/*
 * Brings up a private pulseaudio daemon for tests and tears it down again. start() writes the run
 * directory and start script (writeFiles), launches the daemon, polls "pactl info" until it
 * answers, then attaches a parec recorder to the null sink's monitor while the sink is suspended.
 * environment() derives every client variable from the one run directory, so pactl, the recorders
 * and, through exportToThisProcess(), the test itself all reach the same socket. Helper processes
 * are ChildProcess objects that get SIGTERM when the test process dies. stop() ends the recorder
 * before the daemon.
 */
#include "pulseserver.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>
#include <csignal>
#include <sys/prctl.h>

namespace {

constexpr int StartTimeoutMs = 10000;
constexpr int StopTimeoutMs = 5000;
// Unix socket paths are limited to 107 bytes.
constexpr int MaxSocketPathLength = 100;

bool writeTextFile(const QString& path, const QByteArray& text)
{
    QFile file(path);
    // Succeeds only when the whole text is written; a short write counts as failure.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// Does nothing for a null or stopped process. It sends SIGTERM first and kills only if the process
// has not ended within StopTimeoutMs, so one call can wait up to twice that long.
void endProcess(QProcess* process)
{
    if (!process || process->state() == QProcess::NotRunning)
        return;
    process->terminate();
    if (!process->waitForFinished(StopTimeoutMs)) {
        process->kill();
        process->waitForFinished(StopTimeoutMs);
    }
}

} // namespace

// A child that ends with the test: when a hung test is killed by its time
// limit, the daemon and the recorders must not outlive it.
class PulseServer::ChildProcess : public QProcess {
protected:
    // Runs in the child between fork and exec, so the kernel sends this child SIGTERM once its
    // parent dies, even when the parent is killed without running any destructor.
    void setupChildProcess() override { prctl(PR_SET_PDEATHSIG, SIGTERM); }
};

PulseServer::PulseServer() = default;

PulseServer::~PulseServer()
{
    stop();
}

QString PulseServer::runDirectory() const
{
    return dir ? dir->path() : QString();
}

QString PulseServer::socketPath() const
{
    return runDirectory() + QStringLiteral("/xdg/pulse/native");
}

bool PulseServer::isRunning() const
{
    // daemon is null before start() and after stop(), so this is false in both cases.
    return daemon && daemon->state() == QProcess::Running;
}

qint64 PulseServer::daemonPid() const
{
    return isRunning() ? daemon->processId() : 0;
}

QProcessEnvironment PulseServer::environment() const
{
    const QString r = runDirectory();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Clients started with this environment inherit no session bus address from the test's own
    // environment.
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), r + QStringLiteral("/xdg"));
    env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), r + QStringLiteral("/xdg/pulse"));
    env.insert(QStringLiteral("PULSE_STATE_PATH"), r + QStringLiteral("/state"));
    env.insert(QStringLiteral("PULSE_COOKIE"), r + QStringLiteral("/state/cookie"));
    env.insert(QStringLiteral("PULSE_CLIENTCONFIG"), r + QStringLiteral("/client.conf"));
    // Names the socket directly, so clients connect there rather than searching the runtime paths.
    env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + socketPath());
    return env;
}

void PulseServer::exportToThisProcess() const
{
    const QProcessEnvironment env = environment();
    // Sets the same variables as environment() gives to a child, but only these six; the rest of
    // this process's environment is left alone.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    for (const char* name : { "XDG_RUNTIME_DIR", "PULSE_RUNTIME_PATH", "PULSE_STATE_PATH", "PULSE_COOKIE",
             "PULSE_CLIENTCONFIG", "PULSE_SERVER" })
        qputenv(name, env.value(QString::fromLatin1(name)).toLocal8Bit());
}

void PulseServer::exportNoServer(const QString& directory)
{
    QDir(directory).mkpath(QStringLiteral("xdg"));
    // Restricted to the owner, as writeFiles() does for a real run directory.
    QFile::setPermissions(directory + QStringLiteral("/xdg"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    writeClientConfig(directory + QStringLiteral("/client.conf"));
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(directory + QStringLiteral("/xdg")));
    qputenv("PULSE_RUNTIME_PATH", QFile::encodeName(directory + QStringLiteral("/xdg/pulse")));
    qputenv("PULSE_STATE_PATH", QFile::encodeName(directory + QStringLiteral("/state")));
    qputenv("PULSE_COOKIE", QFile::encodeName(directory + QStringLiteral("/state/cookie")));
    qputenv("PULSE_CLIENTCONFIG", QFile::encodeName(directory + QStringLiteral("/client.conf")));
    // Points at a socket nothing creates, so connections fail. With autospawn off in client.conf,
    // clients do not start a daemon of their own in its place.
    qputenv("PULSE_SERVER", QFile::encodeName(QStringLiteral("unix:") + directory + QStringLiteral("/no-server")));
}

void PulseServer::writeClientConfig(const QString& path)
{
    // With autospawn off, a client that finds no daemon reports the failure instead of starting
    // one.
    writeTextFile(path, "autospawn = no\n");
}

QStringList PulseServer::recorderArguments(int sampleRate)
{
    return { QStringLiteral("--device=%1").arg(QLatin1String(MonitorName)), QStringLiteral("--raw"),
        QStringLiteral("--format=s16le"), QStringLiteral("--channels=1"), QStringLiteral("--rate=%1").arg(sampleRate),
        QStringLiteral("--latency-msec=10") };
}

bool PulseServer::pactl(const QStringList& arguments, QByteArray* output) const
{
    // A ChildProcess, so a pactl that hangs is ended with the test.
    ChildProcess process;
    process.setProcessEnvironment(environment());
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(QStringLiteral("pactl"), arguments);
    // On time-out the process is ended, false is returned and *output is left untouched.
    if (!process.waitForFinished(StopTimeoutMs)) {
        endProcess(&process);
        return false;
    }
    if (output)
        *output = process.readAllStandardOutput();
    // True only for a normal exit with code 0; a crash counts as failure even when it exits with
    // 0.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool PulseServer::writeFiles()
{
    // The socket path is the run directory plus "/xdg/pulse/native". The 40 characters cover the
    // "/orvo-pa-XXXXXX" name, that suffix and a margin. For example, a temporary path 70
    // characters long gives 110, which is above 100, so "/tmp" is used instead.
    QString base = QDir::tempPath();
    if (base.size() + 40 > MaxSocketPathLength)
        base = QStringLiteral("/tmp");
    dir = std::make_unique<QTemporaryDir>(base + QStringLiteral("/orvo-pa-XXXXXX"));
    if (!dir->isValid()) {
        error = QStringLiteral("cannot create a run directory: ") + dir->errorString();
        return false;
    }
    const QString r = dir->path();
    QDir(r).mkpath(QStringLiteral("xdg"));
    QDir(r).mkpath(QStringLiteral("state"));
    QFile::setPermissions(r + QStringLiteral("/xdg"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    writeClientConfig(r + QStringLiteral("/client.conf"));
    // The script makes a null sink named SinkName at 48000 Hz and opens the unix socket with
    // anonymous access and no cookie, so any client holding this environment can connect. It then
    // makes the sink the default output and its monitor the default input.
    const QByteArray script = QByteArray("load-module module-null-sink sink_name=") + SinkName
        + " rate=48000\n"
          "load-module module-native-protocol-unix auth-anonymous=1 auth-cookie-enabled=0\n"
          "set-default-sink "
        + SinkName + "\nset-default-source " + MonitorName + "\n";
    if (!writeTextFile(r + QStringLiteral("/null.pa"), script)) {
        error = QStringLiteral("cannot write the daemon's start script");
        return false;
    }
    return true;
}

bool PulseServer::start()
{
    // Calling start() again while the daemon runs changes nothing.
    if (isRunning())
        return true;
    // Cleared so errorString() describes only this attempt.
    error.clear();
    if (!writeFiles())
        return false;

    const QString r = runDirectory();
    daemon = std::make_unique<ChildProcess>();
    daemon->setProcessEnvironment(environment());
    // The daemon's stderr reaches the test's stderr and stdout is discarded; its log goes to
    // pa.log in the run directory.
    daemon->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    daemon->setStandardOutputFile(QProcess::nullDevice());
    // "--daemonize=no" keeps the real daemon as the tracked child, so daemonPid() and stop() act
    // on it. "-n" skips the default script and "-F" loads null.pa instead. An idle time of -1
    // keeps the daemon running with no clients.
    daemon->start(QStringLiteral("pulseaudio"),
        { QStringLiteral("--daemonize=no"), QStringLiteral("--system=false"), QStringLiteral("--exit-idle-time=-1"),
            QStringLiteral("-n"), QStringLiteral("-F"), r + QStringLiteral("/null.pa"),
            QStringLiteral("--log-target=file:") + r + QStringLiteral("/pa.log") });
    if (!daemon->waitForStarted(StartTimeoutMs)) {
        error = QStringLiteral("cannot start pulseaudio: ") + daemon->errorString();
        // Resetting daemon keeps isRunning() false after a failed launch.
        daemon.reset();
        return false;
    }
    // stop() ends whatever did start, including a recorder; error keeps the message set by the
    // step that failed.
    if (!waitUntilAnswering() || !attachPermanentRecorder()) {
        stop();
        return false;
    }
    return true;
}

bool PulseServer::waitUntilAnswering()
{
    const QDeadlineTimer deadline(StartTimeoutMs);
    // Checks isRunning() before each pactl call, so a daemon that crashed fails at once with the
    // path of its log instead of waiting out the deadline. Polls every 50 ms.
    while (!deadline.hasExpired()) {
        if (!isRunning()) {
            error = QStringLiteral("pulseaudio exited early, see ") + runDirectory() + QStringLiteral("/pa.log");
            return false;
        }
        if (pactl({ QStringLiteral("info") }))
            return true;
        QThread::msleep(50);
    }
    error = QStringLiteral("pulseaudio did not answer in time");
    return false;
}

bool PulseServer::attachPermanentRecorder()
{
    // Suspended first, so the sink is resumed only once the recorder's stream is attached.
    if (!pactl({ QStringLiteral("suspend-sink"), QLatin1String(SinkName), QStringLiteral("1") })) {
        error = QStringLiteral("cannot suspend the null sink");
        return false;
    }
    recorder = std::make_unique<ChildProcess>();
    recorder->setProcessEnvironment(environment());
    recorder->setStandardOutputFile(QProcess::nullDevice());
    recorder->start(QStringLiteral("parec"),
        { QStringLiteral("-d"), QLatin1String(MonitorName), QStringLiteral("--latency-msec=10"),
            QStringLiteral("--raw") });
    // On failure start() calls stop(), which ends this recorder as well.
    if (!recorder->waitForStarted(StartTimeoutMs)) {
        error = QStringLiteral("cannot start parec: ") + recorder->errorString();
        return false;
    }
    // Resume only once the recorder's stream exists, or the sink starts in
    // its bursty mode.
    const QDeadlineTimer deadline(StartTimeoutMs);
    QByteArray streams;
    // Waits until pactl lists at least one source output, meaning the recorder's stream exists. If
    // the deadline passes first, the loop ends and the sink is resumed anyway.
    while (!deadline.hasExpired()) {
        if (pactl({ QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs") }, &streams)
            && !streams.trimmed().isEmpty())
            break;
        QThread::msleep(20);
    }
    if (!pactl({ QStringLiteral("suspend-sink"), QLatin1String(SinkName), QStringLiteral("0") })) {
        error = QStringLiteral("cannot resume the null sink");
        return false;
    }
    return true;
}

void PulseServer::stop()
{
    // The recorder is a client of the daemon, so it is ended first.
    endProcess(recorder.get());
    recorder.reset();
    endProcess(daemon.get());
    daemon.reset();
}

// Gives callers outside the class a process with the parent-death signal, since ChildProcess
// itself is private.
std::unique_ptr<QProcess> PulseServer::makeChildProcess()
{
    return std::make_unique<ChildProcess>();
}
