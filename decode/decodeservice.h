#pragma once

#include <array>
#include <deque>
#include <functional>
#include <memory>

#include <QByteArray>
#include <QDate>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>

#include "decode/decode.h"
#include "decode/decodelog.h"
#include "decode/slotcutter.h"

class DecoderProcess;
class QUdpSocket;

// Decodes FT8, FT4 and WSPR from the received audio. Audio arrives from any
// thread (audioRX copies under a short lock and returns); slots on the UTC
// clock go to the decoder programs, one at a time, in a child process at the
// lowest priority with a time limit, in a private temporary folder. Decodes
// leave as signals, in the log and as UDP datagrams.
class DecodeService : public QObject {
    Q_OBJECT

public:
    static constexpr int ModeCount = 3;
    // Slots waiting for the decoder beyond this are dropped: a decoder that
    // cannot keep up must not make memory grow.
    static constexpr int MaxWaitingSlots = 4;

    // tempParent: where the private folder is made (the system's by default).
    explicit DecodeService(QObject* parent = nullptr, const QString& tempParent = QString());
    ~DecodeService() override;

    // The program for a mode ("jt9", "wsprd" by default): a name on the
    // PATH or a path.
    void setProgram(DecodeMode mode, const QString& program);
    void setTimeLimitMs(int ms) { timeLimitMs = ms; }
    // Milliseconds since the epoch, UTC; the system clock by default.
    void setClock(std::function<qint64()> clock);
    void setLogPath(const QString& path);
    // Where UDP decode messages go; an empty host sends none.
    void setUdpTarget(const QString& host, quint16 port);

    // Decoding of one mode on or off; a missing program leaves it off with
    // one status line.
    void setEnabled(DecodeMode mode, bool on);
    bool enabled(DecodeMode mode) const;
    // Keyed: the received audio is no band to decode.
    void setTransmitting(bool on);
    void setTuning(qint64 dialHz, int mode);

    // Received audio, 16-bit mono at the link's rate; any thread.
    void audioRX(const QByteArray& samples);

    // Leftover private folders of earlier runs under tempParent.
    static int removeLeftovers(const QString& tempParent);

signals:
    void decoded(const Decode& decode);
    // One line for the user: a skipped slot, a failing decoder.
    void warning(const QString& text);
    // A lasting state: a decoder missing.
    void status(const QString& text);
    // A slot's decoding ended (decodes or none); for tests and benchmarks.
    void slotDone(DecodeMode mode, int decodes);

private:
    struct Waiting {
        DecodeMode mode;
        SlotCutter::Slot slot;
        qint64 dialHz;
        int sideband;
    };

    void takeSlots();
    void startNext();
    void finished();
    void timedOut();
    bool ensureFolder();
    QStringList arguments(DecodeMode mode, const QString& file) const;
    void publish(const Waiting& slot, std::vector<Decode> decodes);
    static int index(DecodeMode mode) { return int(mode); }
    static double childCpuSeconds();

    // Shared with audioRX's thread.
    mutable QMutex lock;
    std::array<std::unique_ptr<SlotCutter>, ModeCount> cutters;
    std::array<bool, ModeCount> on {};
    bool transmitting = false;
    qint64 dialHz = 0;
    int sideband = 1;
    std::deque<Waiting> ready;
    std::deque<QString> skipped;
    bool takePosted = false;
    std::function<qint64()> clock;

    // The GUI thread's own.
    std::deque<Waiting> waiting;
    std::array<QString, ModeCount> programs;
    std::array<bool, ModeCount> missingSaid {};
    QString tempParent;
    std::unique_ptr<QTemporaryDir> folder;
    bool folderWarned = false;
    DecoderProcess* process = nullptr;
    Waiting running {};
    QString runningFile;
    double childCpuAtStart = 0;
    QTimer limit;
    int timeLimitMs = 0;
    std::unique_ptr<DecodeLog> log;
    bool logWarned = false;
    QUdpSocket* udp = nullptr;
    QString udpHost;
    quint16 udpPort = 0;
};
