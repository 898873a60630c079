#pragma once

#include "transmitpolicy.h"
#include "wavrecorder.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <map>
#include <memory>

class Band;
class TransmitStation;

// The server's transmit side. A session keys for its client (QtRadio's
// "mox on", or the first native txData) when the policy allows it; while
// keyed, the client's audio is radiated into the band as a station of its
// own at the transmit frequency, so every receiver's spectrum and audio have
// it, and recorded when asked (8000 samples/s). Unkeying ("mox off", a
// native client that stops sending txData, a closed connection) takes the
// station off the band.
class Transmitter : public QObject {
    Q_OBJECT
public:
    struct Options {
        TransmitPolicy policy;
        // Empty: no recording.
        QString recordPath;
    };
    // A native client is unkeyed when its txData pause this long.
    static constexpr int streamPauseMs = 250;

    Transmitter(Band& band, const QElapsedTimer& bandClock, const Options& options, QObject* parent = nullptr);
    ~Transmitter() override;

    const TransmitPolicy& policy() const { return options_.policy; }
    bool isRecording() const { return recorder_ && recorder_->isOpen(); }

    // Keys a session's transmission; byStream: it ends when the audio
    // pauses (the native protocol has no key command).
    void key(const QObject* session, const QString& peer, double frequencyHz, bool lowerSideband, bool byStream);
    void unkey(const QObject* session);
    bool isKeyed(const QObject* session) const { return keyed_.count(session) != 0; }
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

    Band& band_;
    const QElapsedTimer& bandClock_;
    Options options_;
    std::unique_ptr<WavRecorder> recorder_;
    std::map<const QObject*, Keyed> keyed_;
    QTimer pauseTimer_;
};
