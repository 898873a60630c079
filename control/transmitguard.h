#pragma once

// The transmit rules, as a radio would have them. Keying is refused unless
// "Transmit/enabled" is true (default false: nothing transmits the room's
// microphone by surprise) and a server is connected; a transmitter keyed
// longer than "Transmit/timeoutSeconds" (default 180, 0 = no limit) is
// unkeyed by the time-out and needs a new key press; while keyed the receive
// audio is muted unless "Transmit/muteReceive" is false (default true: a
// microphone would hear the speaker). The router asks it before it stores a
// key request and tells it every change of the state, which it does not keep
// a copy of: the time-out runs while keyed.

#include <QObject>
#include <QString>
#include <QTimer>

class QSettings;

class TransmitGuard : public QObject {
    Q_OBJECT

public:
    static const QString EnabledKey;
    static const QString TimeoutKey;
    static const QString MuteReceiveKey;
    static constexpr int DefaultTimeoutSeconds = 180;

    // Reads the settings (and writes their effective values back).
    explicit TransmitGuard(QSettings* settings, QObject* parent = nullptr);

    bool isEnabled() const { return enabled; }
    int timeoutSeconds() const { return timeoutS; }
    bool mutesReceive() const { return muteWhileKeyed; }

    // Why keying must be refused now; empty when it may go ahead.
    QString refusal(bool connected) const;

    // The transmitter was keyed or unkeyed: starts or stops the time-out.
    // Keying again while keyed keeps the running time-out.
    void setKeyed(bool on);

signals:
    // Keyed for timeoutSeconds() without a break.
    void timedOut();

private:
    bool enabled;
    int timeoutS;
    bool muteWhileKeyed;
    QTimer timeout;
};
