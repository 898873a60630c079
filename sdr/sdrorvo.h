#pragma once

// Back-end for the native radio server: protocol-buffer requests and answers
// in "QJ" frames over one TCP connection (default port 8008).
//
// Every setting is kept and also written into the request being built; while
// connected the request goes out at once, while disconnected the fields
// collect and leave with the next request (the start request carries them
// all). Answers become audioRX, fftData and RSSI/PREAMP commands.
//
// Transmitting: while keyed, captured audio goes out as txData (one A-law
// byte per sample, 160 samples a request); the server acknowledges each
// with txDataAck. Nothing is sent while not keyed, and no audio is ever held
// back for a later connection.

#include "core/commandtable.h"
#include "sdr/sdr.h"
#include "sdr/serverconnection.h"
#include "sdr/transmitpacer.h"
#include "wire/alawblocks.h"
#include "wire/orvoanswerparser.h"
#include "wire/orvoframereader.h"
#include "wire/orvoframewriter.h"
#include "wire/orvogui.pb.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QTimer>
#include <array>
#include <atomic>

class SdrORVO : public Sdr {
    Q_OBJECT

public:
    SdrORVO(const QString& address, uint16_t port, QObject* parent = nullptr);
    ~SdrORVO() override;

    void setRXFreq(uint32_t frequency) override;
    void setTXFreq(int frequency) override;
    void setAntenna(int antenna) override;
    void setPreamp(int gain) override;
    void setFilter(int low, int high) override;
    void setMode(int mode) override;
    void setAGC(int agc) override;
    void setFFT(int intervalMs, int size) override;
    void setFFTSampleRate(int rate) override;
    void startRX() override;
    void stopRX() override;
    void setNotch(int notch) override;
    void setTX(bool on) override;
    void transmitAudio(const QByteArray& samples) override;
    bool isKeyed() const override { return keyed.load(); }
    // What the server said when it refused this client's transmit audio on
    // this connection; empty when it has not.
    QString transmitRefusal() const override;

    // Transmit audio leaves in blocks of at most 20 ms.
    static constexpr int TxBlockSamples = 160;
    // Transmit blocks waiting in the connection beyond this (about 0.3 s)
    // are dropped: audio that late is of no use.
    static constexpr qint64 MaxQueuedTxBytes = 16 * 200;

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
    // Sends the whole blocks of what the capture handed over; at the key-up
    // (keyUp) also after the router's view went unkeyed.
    void sendQueuedAudio(bool keyUp);
    // Sends the blocks that are due and waits for the next.
    void pace();
    void sendBlock(const QByteArray& pcm);
    void reportStall();
    void refuse(const QString& reason);
    void forgetRefusal();
    // With requestLock held.
    void send();
    void sendStart();
    void sendCommand(ORVOGuiProto::ORVOGuiMessage::Command command);
    bool handleFrame(const char* payload, int size);
    void report(const OrvoAnswerParser::Event& event);

    ServerConnection connection { "connect to", "diconnect req", this };
    // Always taken in this order: requestLock, then sendLock.
    QMutex sendLock;
    QMutex requestLock;

    // The server, set from any thread and read on the back-end's.
    mutable QMutex serverLock;
    QString serverAddress;
    uint16_t serverPort;
    ORVOGuiProto::ORVOGuiMessage request;
    OrvoAnswerParser answer;
    OrvoFrameReader receiver;
    OrvoFrameWriter frame;
    std::array<char, OrvoFrameReader::BufferSize> readChunk;

    int fftSize = 1024;
    int fftIntervalMs = 0;

    // Until the router replays the stored state (at start-up and whenever
    // this back-end becomes the active one), the command table's start values.
    uint32_t rxFrequency = commandDefault(RX_FREQ);
    int txFrequency = commandDefault(TX_FREQ);
    int antenna = 0;
    int mode = 0;
    int filterLow = -3000;
    int filterHigh = -300;
    int agc = 0;
    int notch = 0;
    int fftSampleRate = 0;

    // The schema has no key field: a stream of txData is what keying is.
    // Published for the router: keyed as it sees it, and the connection.
    std::atomic<bool> keyed { false };
    std::atomic<bool> linkUp { false };
    mutable QMutex refusalLock;
    QString refusalNow;
    // Keyed on the back-end's thread.
    bool transmitting = false;
    AlawBlocks txBlocks { TxBlockSamples };
    // Captured audio on its way out in whole blocks at the stream's pace.
    TransmitPacer pacer { TxBlockSamples };
    QTimer paceTimer { this };
    QElapsedTimer monotonic;
    // Captured audio handed over from the capture's thread (under audioLock).
    QMutex audioLock;
    QByteArray audioQueue;
    bool audioPosted = false;
    qint64 stalledSamples = 0;
    int droppedTxBlocks = 0;
};
