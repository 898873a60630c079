#pragma once

// Back-end for a QtRadio server: 64-byte text commands to the server,
// spectrum and audio packets back (TCP port = base port + receiver number).
//
// Commands issued while disconnected are dropped; only the receive frequency,
// mode, filter edges and AGC are remembered and re-sent on every connection.
// Spectrum frames are re-centred on the tuned frequency by the LO offset the
// server states in each packet.
//
// Transmitting: the server is asked whether it lets this client transmit
// (TransmitRights); "mox on" keys it (with user and password when set), then
// captured audio goes out as 64-byte "mic " blocks of 58 A-law samples;
// "mox off" unkeys it. Nothing is sent while not keyed. While the answer for
// the current frequency is still on its way, "mox on" waits for it (at most
// TransmitRights::AnswerWaitMs) and the first audio waits with it.

#include "core/commandtable.h"
#include "sdr/sdr.h"
#include "sdr/serverconnection.h"
#include "sdr/transmitpacer.h"
#include "sdr/transmitrights.h"
#include "wire/alawblocks.h"
#include "wire/qtradiocommand.h"
#include "wire/qtradiopacketreader.h"

#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QTimer>
#include <array>
#include <atomic>

class SdrQtRadio : public Sdr {
    Q_OBJECT

public:
    // Microphone blocks waiting in the connection beyond this are dropped:
    // audio that late is of no use, and "mox off" must not wait behind it.
    static constexpr qint64 MaxQueuedMicBytes = 16 * 64;
    // How long an ending waits for "mox off" to reach the server.
    static constexpr int FinishMs = 500;
    // The role is asked again this often while connected: a server does not
    // say that its receiver's master left, and a former slave may transmit.
    static constexpr int RoleRefreshMs = 5000;

    SdrQtRadio(const QString& address, uint16_t basePort, QObject* parent = nullptr);
    ~SdrQtRadio() override;

    void setRXFreq(uint32_t frequency) override;
    void setAntenna(int antenna) override;
    void setPreamp(int gain) override;
    void setFilter(int low, int high) override;
    void setMode(int mode) override;
    void setGain(int gain) override;
    void setAGC(int agc) override;
    void setFFT(int intervalMs, int size) override;
    void startRX() override;
    void stopRX() override;
    void setQtRadioRX(int receiver) override;
    void setTX(bool on) override;
    void transmitAudio(const QByteArray& samples) override;
    bool isKeyed() const override { return keyed.load(); }
    QString transmitRefusal() const override;

    // User and password a server that checks rights expects after "mox on"
    // and "mox off"; both empty: none. They never appear in a debug line.
    void setTXCredentials(const QString& user, const QString& password);

public slots:
    void readServerTCPData() override;
    void setServer(QString ip, uint16_t port) override;
    void connectServer(bool connect) override;
    void setAutoReconnect(bool on) override;
    QString serverName() const override;

private slots:
    void fftTime();
    void connected();
    void disconnected();

protected:
    void sayGoodbye() override;

private:
    void keyHere(bool on);
    void unkeyHere();
    // Sends the whole blocks of what the capture handed over; at the key-up
    // (keyUp) also after the router's view went unkeyed.
    void sendQueuedAudio(bool keyUp);
    // Sends the blocks that are due and waits for the next.
    void pace();
    void sendBlock(const QByteArray& pcm);
    void publishRefusal();
    void reportStall();
    void sendCommand(const QString& text);
    void sendStart();
    void askCanTransmit();
    void keyNow();
    void answerWaitEnded();
    bool credentialsSet() const { return !txUser.isEmpty(); }
    void handle(const QtRadioPacketReader::Event& packet);
    void handleAnswer(const QtRadioAnswer& answer, const QtRadioPacketReader::Event& packet);
    static QByteArray printable(const char* text, int size);
    uint16_t port() const;

    ServerConnection connection { "connect", nullptr, this };
    QtRadioPacketReader receiver;
    std::array<char, 65536> readChunk;

    // The server, set from any thread and read on the back-end's.
    mutable QMutex serverLock;
    QString serverAddress;
    uint16_t basePort;
    int receiverNumber = 0;

    int fftSize = 1024;
    int fftIntervalMs = 0;

    // Until the router replays the stored state (at start-up and whenever
    // this back-end becomes the active one), the command table's start value.
    uint32_t rxFrequency = commandDefault(RX_FREQ);
    int mode = 0;
    int filterLow = -3000;
    int filterHigh = -300;
    int agcValue = commandDefault(AGC);

    QString txUser;
    QString txPassword;
    // Published for the router: keyed as it sees it, the connection, and
    // why keying would be refused now (under refusalLock).
    std::atomic<bool> keyed { false };
    std::atomic<bool> linkUp { false };
    mutable QMutex refusalLock;
    QString refusalNow;
    // Captured audio handed over from the capture's thread, waiting for the
    // back-end's thread (bounded: MaxQueuedMicBytes of A-law's worth).
    QMutex audioLock;
    QByteArray audioQueue;
    bool audioPosted = false;
    // Samples dropped because this thread fell behind (under audioLock).
    qint64 stalledSamples = 0;
    // "mox on" is on the wire.
    bool moxSent = false;
    AlawBlocks micBlocks;
    // Captured audio on its way out in whole blocks at the stream's pace;
    // held there while "mox on" waits for the server's answer.
    TransmitPacer pacer { QtRadioCommand::MicSamplesPerBlock };
    QTimer paceTimer { this };
    QTimer roleTimer { this };
    TransmitRights rights;
    QElapsedTimer monotonic;
    QTimer answerWait { this };
    bool passwordNoteGiven = false;
    // "mox off" was written; the connection's end must let it leave.
    bool moxOffWritten = false;
    int droppedMicBlocks = 0;
};
