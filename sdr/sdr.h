#pragma once

// The radio back-end interface. The controller drives the active back-end
// through these operations; back-ends report spectrum frames, decoded audio
// and command triples (origin Sdr) through the three signals.
//
// Every back-end tunes, sets mode and filter, asks for spectrum frames,
// starts and stops the streams and connects; those operations are its to
// define. A setting its server has no use for is accepted and ignored, as the
// defaults here do, so a back-end overrides only what it implements.
//
// The object, its socket and timers live in the thread that created it (the
// GUI thread); the back-end's own thread only idles until terminate().

#include <QByteArray>
#include <QString>
#include <QThread>
#include <atomic>
#include <cstdint>

class Sdr : public QThread {
    Q_OBJECT

public:
    explicit Sdr(QObject* parent = nullptr);
    ~Sdr() override;

    virtual void setRXFreq(uint32_t frequency) = 0;
    virtual void setTXFreq(int /*frequency*/) { }
    virtual void setSampleRate(int /*rate*/) { }
    virtual void setAntenna(int /*antenna*/) { }
    virtual void setPreamp(int /*gain*/) { }
    virtual void setTXPower(int /*power*/) { }
    virtual void setTX(bool /*on*/) { }
    virtual void setFilter(int low, int high) = 0;
    virtual void setMode(int mode) = 0;
    virtual void setGain(int /*gain*/) { }
    virtual void setAGC(int /*agc*/) { }
    virtual void setFFT(int intervalMs, int size) = 0;
    virtual void setFFTSampleRate(int /*rate*/) { }
    virtual void setTwoToneTest(bool /*on*/, double /*freq1*/, double /*level1*/, double /*freq2*/, double /*level2*/)
    {
    }
    virtual void startRX() = 0;
    virtual void stopRX() = 0;
    virtual void setTXDelay(int /*delay*/) { }
    virtual void setNBLevel(int /*level*/) { }
    virtual void setNotch(int /*notch*/) { }
    virtual void setSquelch(int /*level*/) { }
    virtual void setAudioComp(int /*comp*/) { }
    virtual void setPresel(int /*presel*/) { }
    virtual void setQtRadioRX(int /*receiver*/) { }
    // Whether a connection the server drops is brought back on its own.
    virtual void setAutoReconnect(bool /*on*/) { }
    // Captured audio to transmit (16-bit little-endian mono,
    // AudioFormat::SampleRate). Sent only while keyed (setTX(true)) and
    // connected; dropped otherwise. Called from the capture's own thread,
    // not the router's: it only copies the samples into the back-end's
    // bounded transmit queue and returns, never waiting for the network.
    virtual void transmitAudio(const QByteArray& /*samples*/) { }
    // The server this back-end connects to ("address:port"), as a name
    // for what is remembered about it.
    virtual QString serverName() const { return QString(); }
    // Whether the transmitter is keyed at the server now: setTX(true) on a
    // live connection, until setTX(false) or the connection ends.
    virtual bool isKeyed() const { return false; }
    // Why the server will not let this client transmit now, as far as it
    // has said; empty when keying may go ahead.
    virtual QString transmitRefusal() const { return QString(); }

    bool isRunning() const { return running.load(); }

public slots:
    // Hides QThread::terminate(): ends run() cleanly, never kills the thread.
    virtual void terminate();
    virtual void readServerTCPData() = 0;
    virtual void setServer(QString ip, uint16_t port) = 0;
    virtual void connectServer(bool connect) = 0;

signals:
    void fftData(QByteArray frame);
    // Sent just before an fftData frame whose bins outside first to end
    // (exclusive) hold no measurement (a QtRadio frame re-centred by its LO
    // offset); the window draws them as background. Frames without it are
    // measured throughout.
    void fftMeasured(int first, int end);
    // Received audio (16-bit little-endian mono, AudioFormat::SampleRate),
    // emitted on whichever thread reads the socket. Receivers connect with
    // Qt::DirectConnection and must take it from any thread: copy it under a
    // short lock and return (the play queue, the recorder).
    void audioRX(QByteArray samples);
    void controlCommand(int origin, int cmd, int par);
    // The server dropped the connection the user opened; the next attempt
    // follows in seconds.
    void reconnecting(int seconds);
    // The server refused a keying after it had been asked for (its answer
    // came late): the back-end is unkeyed; reason is for the status line.
    void transmitRefused(QString reason);
    // Something the operator should know about a transmission that goes ahead.
    void transmitNote(QString text);

protected:
    // Idles in 200 ms steps until terminate() clears the running flag.
    void run() override;

private:
    std::atomic<bool> running { true };
};
