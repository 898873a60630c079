#pragma once

#include "clientsession.h"
#include "nativeframereader.h"

namespace ORVOGuiProto {
class ORVOGuiMessage;
}

// A client of the native protocol: requests in "QJ" frames, each carrying
// the settings that changed and perhaps a command; answers carry spectrum
// frames (on REQFFT), audio blocks (between STARTAUDIO and STOPAUDIO), the
// signal strength, the gain and, once after the first start, the version.
// Transmit audio comes as txData (A-law, 8000 samples/s): a stream of it is
// what keying is; each request carrying it is acknowledged with txDataAck
// (the number of samples taken).
class NativeSession : public ClientSession {
    Q_OBJECT
public:
    NativeSession(QTcpSocket* socket, const Band& band, const QElapsedTimer& bandClock, qint64 maxQueue,
        QObject* parent = nullptr);

    static constexpr int audioBlock = 400; // 50 ms
    // Spectrum answers stay within the 8192-byte payload clients accept.
    static constexpr int maxSpectrumSize = 8000;

protected:
    void handleBytes(const char* data, int size) override;
    void sendAudio(const QByteArray& alaw) override;
    int audioBlockSamples() const override { return audioBlock; }

private:
    void handleRequest(const ORVOGuiProto::ORVOGuiMessage& request);
    void sendSpectrum();
    void sendInfo();
    void receiveTransmitAudio(const std::string& alaw);

    NativeFrameReader reader;
    bool versionSent = false;
    // The client's transmit frequency; its receive frequency until it sets one.
    quint64 txFrequency = 0;
    bool refusalLogged = false;
};
