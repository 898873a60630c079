#pragma once

// The radio back-end interface. The controller drives the active back-end
// through these operations; back-ends report spectrum frames, decoded audio
// and command triples (origin Sdr) through the three signals.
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
    virtual void setTXFreq(int frequency) = 0;
    virtual void setSampleRate(int rate) = 0;
    virtual void setAntenna(int antenna) = 0;
    virtual void setPreamp(int gain) = 0;
    virtual void setTXPower(int power) = 0;
    virtual void setTX(bool on) = 0;
    virtual void setFilter(int low, int high) = 0;
    virtual void setMode(int mode) = 0;
    virtual void setGain(int gain) = 0;
    virtual void setAGC(int agc) = 0;
    virtual void setFFT(int intervalMs, int size) = 0;
    virtual void setFFTSampleRate(int rate) = 0;
    virtual void setTwoToneTest(bool on, double freq1, double level1, double freq2, double level2) = 0;
    virtual void startRX() = 0;
    virtual void stopRX() = 0;
    virtual void setTXDelay(int delay) = 0;
    virtual void setNBLevel(int level) = 0;
    virtual void setNotch(int notch) = 0;
    virtual void setSquelch(int level) = 0;
    virtual void setAudioComp(int comp) = 0;
    virtual void setPresel(int presel) = 0;
    virtual void setQtRadioRX(int receiver) = 0;

    bool isRunning() const { return running.load(); }

public slots:
    // Hides QThread::terminate(): ends run() cleanly, never kills the thread.
    virtual void terminate();
    virtual void readServerTCPData() = 0;
    virtual void setServer(QString ip, uint16_t port) = 0;
    virtual void connectServer(bool connect) = 0;

signals:
    void fftData(QByteArray frame);
    void audioRX(QByteArray samples);
    void controlCommand(int origin, int cmd, int par);

protected:
    // Idles in 200 ms steps until terminate() clears the running flag.
    void run() override;

private:
    std::atomic<bool> running { true };
};
