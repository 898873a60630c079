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
// Started (start()), the back-end is a worker on its own thread: the object,
// its socket, its timers and its answer waits live there, and every packet
// is read and handled there. The operations below may be called from any
// thread: each is carried out on the back-end's thread (at once when called
// there, queued otherwise), in the order called. What a caller must know at
// once (keyed, the refusal, the server's name) is a snapshot the back-end
// publishes. terminate() lets the back-end say goodbye to its server on its
// own thread; the thread then ends, and the object belongs again to the
// thread that created it. Never started, it lives in the creating thread and
// every operation runs at once.

#include <QByteArray>
#include <QMetaObject>
#include <QString>
#include <QThread>
#include <atomic>
#include <cstdint>
#include <utility>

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

    // Hides QThread::start(): the object moves to its own thread, which
    // runs an event loop until terminate().
    void start(QThread::Priority priority = QThread::InheritPriority);

public slots:
    // Hides QThread::terminate(): the back-end unkeys and says goodbye to
    // its server (bounded), then its thread ends; never kills the thread.
    void terminate();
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
    // Runs the event loop; once it ends, the object goes back to the thread
    // that created it.
    void run() override;

    // Runs work on the back-end's thread: at once when called there, queued
    // otherwise (in the order of the calls).
    template <typename Work> void onThread(Work&& work)
    {
        if (QThread::currentThread() == thread())
            work();
        else
            QMetaObject::invokeMethod(this, std::forward<Work>(work), Qt::QueuedConnection);
    }

    // On the back-end's thread, at terminate(): unkeys and ends the
    // connection so that what was said last reaches the server, then calls
    // done(). The default has nothing to say.
    virtual void sayGoodbye() { done(); }
    // The goodbye is over: the thread's event loop ends.
    void done();

private:
    QThread* home;
};
