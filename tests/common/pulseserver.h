#pragma once

// A private PulseAudio daemon with one null sink, for tests that play real
// audio on a machine without a sound card.
//
// Everything lives under one short temporary run directory: the socket,
// cookie, state and client configuration, so neither the daemon nor the
// clients touch ~/.config/pulse, and autospawn is off so a stopped daemon is
// never replaced behind the test's back. environment() hands the settings to
// a child process; exportToThisProcess() applies them to the test itself
// (before Qt first looks at its audio devices).
//
// The null sink delivers in bursts of up to 2 s until a low-latency client is
// attached, so start() parks a permanent recorder on the monitor while the
// sink is suspended. Recordings of what was played come from
// recorderArguments(), a raw s16le mono stream of the sink's monitor.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

class PulseServer {
public:
    static constexpr const char* SinkName = "testsink";
    static constexpr const char* MonitorName = "testsink.monitor";

    PulseServer();
    ~PulseServer();

    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    // Starts the daemon and waits until it answers; false with
    // errorString() set when it does not come up within a few seconds.
    bool start();
    // Ends the recorder and the daemon this object started, by their PIDs.
    void stop();

    bool isRunning() const;
    // The daemon's process id (0 when it does not run), for tests that
    // stop and continue it.
    qint64 daemonPid() const;
    QString errorString() const { return error; }
    QString runDirectory() const;
    QString socketPath() const;

    // The variables a client needs to find this daemon and nothing else.
    QProcessEnvironment environment() const;
    void exportToThisProcess() const;

    // Points this process at a socket where no server listens, with
    // autospawn off: the case of a machine without any sound server.
    static void exportNoServer(const QString& directory);

    // Arguments for "parec" recording the sink's monitor as raw mono s16le.
    static QStringList recorderArguments(int sampleRate);
    // A QProcess that is ended when the test process dies; use it for
    // recorders and other helpers attached to this daemon.
    static std::unique_ptr<QProcess> makeChildProcess();

    // Runs pactl against this daemon; true when it exits with 0.
    bool pactl(const QStringList& arguments, QByteArray* output = nullptr) const;

private:
    class ChildProcess;

    bool writeFiles();
    bool waitUntilAnswering();
    bool attachPermanentRecorder();
    static void writeClientConfig(const QString& path);

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<QProcess> daemon;
    std::unique_ptr<QProcess> recorder;
    QString error;
};
