/*
 * Runs the hostile peer script under python3 with the given arguments and forwards its error
 * output. Except in udp mode, it waits for the first output line and reads the listening port from
 * it, and the destructor kills a process still running.
 */
#include "peerprocess.h"

PeerProcess::PeerProcess(const QStringList& arguments)
{
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("/usr/bin/python3"), QStringList { script() } + arguments);
    if (!process.waitForStarted(10000))
        return;
    const QString mode = arguments.value(0);
    if (mode == QLatin1String("udp"))
        return;
    while (!process.canReadLine() && process.waitForReadyRead(10000)) { }
    // A missing or non-numeric line leaves the port at 0.
    listenPort = static_cast<quint16>(process.readLine().trimmed().toUInt());
}

PeerProcess::~PeerProcess()
{
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
    }
}

QByteArray PeerProcess::finish(int timeoutMs)
{
    process.waitForFinished(timeoutMs);
    return process.readAllStandardOutput();
}

QString PeerProcess::script()
{
    return qEnvironmentVariable("ORVO_SOURCE_DIR") + QStringLiteral("/tests/reliability/hostile_peer.py");
}
