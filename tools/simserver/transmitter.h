#pragma once

#include "transmitpolicy.h"
#include "wavrecorder.h"

#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QTimer>
#include <map>
#include <memory>
#include <vector>

class Band;
class TransmitStation;

// The server's transmit side. A session keys for its client (QtRadio's
// "mox on", or the first native txData) when the policy allows it; while
// keyed, the client's audio is radiated into the band as a station of its
// own at the transmit frequency, so every receiver's spectrum and audio have
// it, and recorded when asked (8000 samples/s). Unkeying ("mox off", a
// native client that stops sending txData, a closed connection) takes the
// station off the band. Each block's arrival time can be logged, to judge
// how steadily a client sends.
class Transmitter : public QObject {
    Q_OBJECT
public:
    struct Options {
        TransmitPolicy policy;
        // Empty: no recording.
        QString recordPath;
        // Empty: none. One line per block received while keyed: its arrival
        // (seconds on the server's clock) and its sample count.
        QString arrivalsPath;
        // A QtRadio client that closes its connection while keyed leaves the
        // transmitter on, as servers that wait for "mox off" do.
        bool keepKeyedOnClose = false;
    };
    // A native client is unkeyed when its txData pause this long.
    static constexpr int streamPauseMs = 250;

    Transmitter(Band& band, const QElapsedTimer& bandClock, const Options& options, QObject* parent = nullptr);
    ~Transmitter() override;

    const TransmitPolicy& policy() const { return settings.policy; }
    bool isRecording() const { return recorder && recorder->isOpen(); }
    bool isLoggingArrivals() const { return arrivals.isOpen(); }

    // Keys a session's transmission; byStream: it ends when the audio
    // pauses (the native protocol has no key command).
    void key(const QObject* session, const QString& peer, double frequencyHz, bool lowerSideband, bool byStream);
    void unkey(const QObject* session);
    // The session's connection ended: it is unkeyed, unless the options keep
    // a transmitter keyed by command on.
    void sessionClosed(const QObject* session);
    bool isKeyed(const QObject* session) const { return keyedSessions.count(session) != 0; }
    // The sideband a client's mode (the wire schema's numbers) transmits.
    static bool lowerSidebandFor(int mode);
    // A-law samples from a keyed session; dropped otherwise.
    void audio(const QObject* session, const QByteArray& alaw);

private:
    struct Keyed {
        QString peer;
        std::unique_ptr<TransmitStation> station;
        QElapsedTimer lastAudio;
        bool byStream = false;
    };
    void checkPauses();

    Band& band;
    const QElapsedTimer& bandClock;
    Options settings;
    std::unique_ptr<WavRecorder> recorder;
    std::map<const QObject*, Keyed> keyedSessions;
    // Transmissions whose client went away keyed; on air until the end.
    std::vector<Keyed> leftKeyed;
    QFile arrivals;
    QTimer pauseTimer;
};
