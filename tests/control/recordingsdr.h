#pragma once

// A back-end that only writes every operation it receives, with its
// arguments, into a shared log ("native.setFilter(-150,150)"), so a test sees
// which back-end got what and in which order.

#include "sdr/sdr.h"

#include <QStringList>

class RecordingSdr : public Sdr {
    Q_OBJECT

public:
    RecordingSdr(const QString& name, QStringList* log);

    void setRXFreq(uint32_t frequency) override;
    void setTXFreq(int frequency) override;
    void setSampleRate(int rate) override;
    void setAntenna(int antenna) override;
    void setPreamp(int gain) override;
    void setTXPower(int power) override;
    void setTX(bool on) override;
    void setFilter(int low, int high) override;
    void setMode(int mode) override;
    void setGain(int gain) override;
    void setAGC(int agc) override;
    void setFFT(int intervalMs, int size) override;
    void setFFTSampleRate(int rate) override;
    void setTwoToneTest(bool on, double freq1, double level1, double freq2, double level2) override;
    void startRX() override;
    void stopRX() override;
    void setTXDelay(int delay) override;
    void setNBLevel(int level) override;
    void setNotch(int notch) override;
    void setSquelch(int level) override;
    void setAudioComp(int comp) override;
    void setPresel(int presel) override;
    void setQtRadioRX(int receiver) override;
    // Recorded with the number of bytes.
    void transmitAudio(const QByteArray& samples) override;
    bool isKeyed() const override { return keyed; }
    // Keying then fails, as on a server connection that cannot be keyed.
    bool refuseKey = false;
    // What the server said about transmitting (empty: nothing against it).
    QString refusal;
    QString transmitRefusal() const override { return refusal; }

public slots:
    void readServerTCPData() override;
    void setServer(QString ip, uint16_t port) override;
    void connectServer(bool connect) override;

private:
    void record(const char* operation, const QStringList& arguments = {});

    QString name;
    QStringList* log;
    bool keyed = false;
};
