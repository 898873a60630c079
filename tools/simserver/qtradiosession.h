#pragma once

#include "clientsession.h"
#include "qtradiocommandreader.h"

// A client of the QtRadio protocol on one receiver's port: 64-byte text
// commands in, spectrum packets (on "getSpectrum") and audio packets
// (between "startAudioStream" and "stopAudioStream") out. Like a real server
// the receiver runs with an LO offset: spectra are centred on the tuned
// frequency minus the offset, which each spectrum packet states. Commands
// starting with "*" go to the simulated radio hardware, which answers each
// with an answer packet: "OK", or "Invalid Command" for one it does not know
// (such as "*SetAGC"; the DSP's AGC command is "setagc").
// "mox on" keys the transmitter (with user and password after it when the
// server checks rights; refused silently otherwise), "mox off" unkeys it;
// "mic " blocks carry the transmit audio, 58 A-law samples each (binary:
// any byte, 0x00 included). Questions ("q-server", "q-master",
// "q-cantx#<user>") are answered from the transmit policy and the session's
// role; a slave (a receiver's second client on a real server) may not
// transmit.
class QtRadioSession : public ClientSession {
    Q_OBJECT
public:
    QtRadioSession(QTcpSocket* socket, int receiverNumber, const Band& band, const QElapsedTimer& bandClock,
        qint64 maxQueue, int loOffsetHz, QObject* parent = nullptr);

    // The name this server gives in its answer to "q-server".
    static constexpr const char* serverName = "orvo-simserver";

    // Makes this client a slave of its receiver.
    void setSlave(bool on) { slave = on; }

    static constexpr int spectrumRate = 192000;
    static constexpr int preampGainDb = 20;
    static constexpr int minAudioBlock = 80;
    static constexpr int maxAudioBlock = 16000;

protected:
    void handleBytes(const char* data, int size) override;
    void sendAudio(const QByteArray& alaw) override;
    int audioBlockSamples() const override
    {
        return audioTiming().qtRadioBlock > 0 ? audioTiming().qtRadioBlock : audioBlock;
    }

private:
    void handleCommand(const QStringList& words);
    // True when the hardware knows the command and its argument.
    bool handleHardwareCommand(const QStringList& words);
    void startAudio(const QStringList& words);
    void updateGain();
    void mox(const QStringList& words);
    void answerQuestion(const QString& question);
    bool number(const QStringList& words, int index, qint64& value) const;

    QtRadioCommandReader reader;
    int receiverNumber;
    int audioBlock = 800;
    bool preamp = false;
    int attenuation = 0;
    bool slave = false;
};
