/*
 * Builds the simulated server from its options and serves every client from one band and one
 * clock. The constructor starts the band clock and makes the single transmitter that all sessions
 * share; with utcClock it also lines band time up with UTC. start() opens the native listener,
 * then one QtRadio listener per receiver, then the HTTP directory, which is told the ports the
 * first two actually got. Each accepted socket becomes a session parented to this server and is
 * given the audio timing and the transmitter. It stays in sessions until it emits finished, and is
 * then removed and deleted later.
 */
#include "simserver.h"

#include "nativesession.h"
#include "qtradiosession.h"

#include <QDateTime>
#include <QStringList>
#include <QTcpSocket>
#include <algorithm>
#include <chrono>

SimServer::SimServer(const Options& options, QObject* parent)
    : QObject(parent)
    , options(options)
{
    // The clock has to be running before the transmitter is built, because the transmitter places
    // and logs incoming audio by this clock's elapsed time.
    clock.start();
    serverTransmitter = std::make_unique<Transmitter>(simBand, clock, options.transmit);
    if (options.utcClock) {
        using namespace std::chrono;
        const qint64 nowNs = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
        constexpr qint64 slotNs = 15'000'000'000LL;
        // Rounds down to the last 15 s boundary. A start 22.4 s into a minute gives an origin at
        // second 15 of that minute, and a band time of 7.4 s at clock start.
        const qint64 originNs = nowNs - nowNs % slotNs;
        // Used only by timeOriginLine to show the UTC time of band time 0.
        originMsUtc = originNs / 1'000'000;
        simBand.setTimeAtClockStart((nowNs - originNs) * 1e-9);
    }
    connect(&native, &QTcpServer::newConnection, this, &SimServer::acceptNative);
}

SimServer::~SimServer()
{
    // sessions are children; they go with this object, after the transmitter
    for (ClientSession* session : sessions)
        session->setTransmitter(nullptr);
}

bool SimServer::start()
{
    if (!native.listen(options.address, options.nativePort)) {
        error = QString("native port %1: %2").arg(options.nativePort).arg(native.errorString());
        return false;
    }
    for (int k = 0; k < options.receivers; ++k) {
        auto server = std::make_unique<QTcpServer>();
        // With qtRadioPort 0 every receiver asks the system for a free port. Otherwise receiver k
        // gets qtRadioPort + k, so the defaults give 8000 to 8007 for eight receivers.
        const quint16 port = options.qtRadioPort == 0 ? 0 : static_cast<quint16>(options.qtRadioPort + k);
        if (!server->listen(options.address, port)) {
            error = QString("QtRadio port %1: %2").arg(port).arg(server->errorString());
            return false;
        }
        // k is captured by value, so each listener's connections go to its own receiver index.
        connect(server.get(), &QTcpServer::newConnection, this, [this, k] { acceptQtRadio(k); });
        qtRadio.push_back(std::move(server));
    }
    // The directory is given the ports actually bound, which differ from the options when port 0
    // was asked for.
    directory.setNativePort(native.serverPort());
    // Only the first QtRadio port is passed, together with the receiver count. It is 0 when there
    // are no receivers.
    directory.setQtRadio(qtRadio.empty() ? 0 : qtRadio.front()->serverPort(), options.receivers);
    if (!directory.listen(options.address, options.httpPort)) {
        error = QString("HTTP port %1: %2").arg(options.httpPort).arg(directory.errorString());
        return false;
    }
    return true;
}

std::vector<quint16> SimServer::qtRadioPorts() const
{
    std::vector<quint16> ports;
    for (const auto& server : qtRadio)
        ports.push_back(server->serverPort());
    return ports;
}

QString SimServer::portsLine() const
{
    QStringList qt;
    for (quint16 port : qtRadioPorts())
        qt << QString::number(port);
    return QString("listening address=%1 native=%2 qtradio=%3 http=%4")
        .arg(options.address.toString())
        .arg(nativePort())
        .arg(qt.join(','))
        .arg(httpPort());
}

void SimServer::acceptNative()
{
    // Drains every pending connection, since one newConnection signal can stand for several
    // sockets.
    while (QTcpSocket* socket = native.nextPendingConnection())
        adopt(new NativeSession(socket, simBand, clock, options.maxQueue, this));
}

void SimServer::acceptQtRadio(int receiver)
{
    while (QTcpSocket* socket = qtRadio[receiver]->nextPendingConnection()) {
        // Each QtRadio session is tied to the receiver index of the listener that accepted it and
        // to the server's LO offset.
        auto* session = new QtRadioSession(socket, receiver, simBand, clock, options.maxQueue, options.loOffset, this);
        session->setSlave(options.qtRadioSlaves);
        adopt(session);
    }
}

void SimServer::adopt(ClientSession* session)
{
    // Timing and transmitter are set before the session is tracked. The destructor relies on the
    // tracked list to detach every live session from the transmitter.
    session->setAudioTiming(options.audio);
    session->setTransmitter(serverTransmitter.get());
    sessions.push_back(session);
    connect(session, &ClientSession::finished, this, &SimServer::sessionFinished);
}

void SimServer::sessionFinished(ClientSession* session)
{
    // Removal is by value, so a second finished from the same session finds nothing to remove.
    sessions.erase(std::remove(sessions.begin(), sessions.end(), session), sessions.end());
    // deleteLater rather than delete, because finished is emitted from inside the session itself.
    session->deleteLater();
}

QString SimServer::timeOriginLine() const
{
    // Without UTC alignment band time has no calendar origin, so the line is empty.
    if (!options.utcClock)
        return QString();
    return QStringLiteral("utc-clock origin=")
        + QDateTime::fromMSecsSinceEpoch(originMsUtc, Qt::UTC).toString(Qt::ISODateWithMs);
}
