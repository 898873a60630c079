#pragma once

#include "audiotiming.h"
#include "band.h"
#include "directoryserver.h"
#include "transmitter.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <memory>
#include <vector>

class ClientSession;

// The simulated radio server: the native protocol on one port, the QtRadio
// protocol on one port per receiver, and the HTTP directory listing them,
// all sharing one band and one band clock.
class SimServer : public QObject {
    Q_OBJECT
public:
    struct Options {
        QHostAddress address = QHostAddress::LocalHost;
        quint16 nativePort = 8008;
        // Receiver k listens on qtRadioPort + k; port 0 lets each pick a free port.
        quint16 qtRadioPort = 8000;
        int receivers = 8;
        quint16 httpPort = 8080;
        qint64 maxQueue = 1024 * 1024;
        // LO offset of the QtRadio receivers, Hz; like most real servers'.
        int loOffset = 9000;
        AudioTiming audio;
        Transmitter::Options transmit;
        // Band time 0 on the 15 s boundary of UTC at or before the start, so
        // slot-based stations begin with UTC's slots.
        bool utcClock = false;
        // Every QtRadio client is a slave of its receiver.
        bool qtRadioSlaves = false;
    };

    explicit SimServer(const Options& options, QObject* parent = nullptr);
    ~SimServer() override;

    // Opens every listening socket; on failure errorString says which.
    bool start();
    QString errorString() const { return error; }

    quint16 nativePort() const { return native.serverPort(); }
    std::vector<quint16> qtRadioPorts() const;
    quint16 httpPort() const { return directory.port(); }
    int sessionCount() const { return static_cast<int>(sessions.size()); }
    // "listening address=127.0.0.1 native=8008 qtradio=8000,...,8007 http=8080"
    QString portsLine() const;

    const Band& band() const { return simBand; }
    const Transmitter& transmitter() const { return *serverTransmitter; }
    // Before start(): more stations, and a noise density for the whole band.
    void addStation(std::unique_ptr<Station> station) { simBand.addStation(std::move(station)); }
    void setNoiseDensity(double dbmHz) { simBand.setNoiseDensity(dbmHz); }
    // With utcClock: "utc-clock origin=2026-12-17T02:15:00.000Z", the UTC
    // time of band time 0; empty otherwise.
    QString timeOriginLine() const;

private:
    void acceptNative();
    void acceptQtRadio(int receiver);
    void adopt(ClientSession* session);
    void sessionFinished(ClientSession* session);

    Options options;
    Band simBand;
    QElapsedTimer clock;
    qint64 originMsUtc = 0;
    QTcpServer native;
    std::vector<std::unique_ptr<QTcpServer>> qtRadio;
    DirectoryServer directory;
    std::vector<ClientSession*> sessions;
    QString error;
    std::unique_ptr<Transmitter> serverTransmitter;
};
