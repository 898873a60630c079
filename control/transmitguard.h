#pragma once

// The transmit rules, as a radio would have them. Keying is refused unless
// "Transmit/enabled" is true (default false: nothing transmits the room's
// microphone by surprise) and a server is connected; a transmitter keyed
// longer than "Transmit/timeoutSeconds" (default 180, 0 = no limit) is
// unkeyed by the time-out and needs a new key press. The router asks it
// before it stores a key request and tells it every change of the state.

#include <QObject>
#include <QString>
#include <QTimer>

class QSettings;

class TransmitGuard : public QObject {
    Q_OBJECT

public:
    static const QString EnabledKey;
    static const QString TimeoutKey;
    static constexpr int DefaultTimeoutSeconds = 180;

    // Reads both settings (and writes their effective values back).
    explicit TransmitGuard(QSettings* settings, QObject* parent = nullptr);

    bool isEnabled() const { return enabled; }
    int timeoutSeconds() const { return timeoutS; }
    bool isKeyed() const { return keyedNow; }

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
    bool keyedNow = false;
    QTimer timeout;
};
