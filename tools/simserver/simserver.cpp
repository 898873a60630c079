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
    , options_(options)
{
    clock_.start();
    transmitter_ = std::make_unique<Transmitter>(band_, clock_, options_.transmit);
    if (options_.utcClock) {
        using namespace std::chrono;
        const qint64 nowNs = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
        constexpr qint64 slotNs = 15'000'000'000LL;
        const qint64 originNs = nowNs - nowNs % slotNs;
        originMsUtc_ = originNs / 1'000'000;
        band_.setTimeAtClockStart((nowNs - originNs) * 1e-9);
    }
    connect(&native_, &QTcpServer::newConnection, this, &SimServer::acceptNative);
}

SimServer::~SimServer()
{
    // sessions are children; they go with this object, after the transmitter
    for (ClientSession* session : sessions_)
        session->setTransmitter(nullptr);
}

bool SimServer::start()
{
    if (!native_.listen(options_.address, options_.nativePort)) {
        error_ = QString("native port %1: %2").arg(options_.nativePort).arg(native_.errorString());
        return false;
    }
    for (int k = 0; k < options_.receivers; ++k) {
        auto server = std::make_unique<QTcpServer>();
        const quint16 port = options_.qtRadioPort == 0 ? 0 : static_cast<quint16>(options_.qtRadioPort + k);
        if (!server->listen(options_.address, port)) {
            error_ = QString("QtRadio port %1: %2").arg(port).arg(server->errorString());
            return false;
        }
        connect(server.get(), &QTcpServer::newConnection, this, [this, k] { acceptQtRadio(k); });
        qtRadio_.push_back(std::move(server));
    }
    directory_.setNativePort(native_.serverPort());
    directory_.setQtRadio(qtRadio_.empty() ? 0 : qtRadio_.front()->serverPort(), options_.receivers);
    if (!directory_.listen(options_.address, options_.httpPort)) {
        error_ = QString("HTTP port %1: %2").arg(options_.httpPort).arg(directory_.errorString());
        return false;
    }
    return true;
}

std::vector<quint16> SimServer::qtRadioPorts() const
{
    std::vector<quint16> ports;
    for (const auto& server : qtRadio_)
        ports.push_back(server->serverPort());
    return ports;
}

QString SimServer::portsLine() const
{
    QStringList qt;
    for (quint16 port : qtRadioPorts())
        qt << QString::number(port);
    return QString("listening address=%1 native=%2 qtradio=%3 http=%4")
        .arg(options_.address.toString())
        .arg(nativePort())
        .arg(qt.join(','))
        .arg(httpPort());
}

void SimServer::acceptNative()
{
    while (QTcpSocket* socket = native_.nextPendingConnection())
        adopt(new NativeSession(socket, band_, clock_, options_.maxQueue, this));
}

void SimServer::acceptQtRadio(int receiver)
{
    while (QTcpSocket* socket = qtRadio_[receiver]->nextPendingConnection())
        adopt(new QtRadioSession(socket, receiver, band_, clock_, options_.maxQueue, options_.loOffset, this));
}

void SimServer::adopt(ClientSession* session)
{
    session->setAudioTiming(options_.audio);
    session->setTransmitter(transmitter_.get());
    sessions_.push_back(session);
    connect(session, &ClientSession::finished, this, &SimServer::sessionFinished);
}

void SimServer::sessionFinished(ClientSession* session)
{
    sessions_.erase(std::remove(sessions_.begin(), sessions_.end(), session), sessions_.end());
    session->deleteLater();
}

QString SimServer::timeOriginLine() const
{
    if (!options_.utcClock)
        return QString();
    return QStringLiteral("utc-clock origin=")
        + QDateTime::fromMSecsSinceEpoch(originMsUtc_, Qt::UTC).toString(Qt::ISODateWithMs);
}
