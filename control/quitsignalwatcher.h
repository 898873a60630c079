#pragma once

// Turns SIGINT, SIGTERM and SIGHUP into a Qt signal, so that Ctrl+C in the
// console, a kill or a closed terminal quit the program through its normal
// path and the settings are saved. The handler only writes the signal number
// into a socket pair; a notifier reads it in the event loop. A second signal
// arriving before the program has quit ends the process at once.
//
// One instance at a time: the handlers are process-wide.

#include <QObject>
#include <csignal>

class QSocketNotifier;

class QuitSignalWatcher : public QObject {
    Q_OBJECT

public:
    explicit QuitSignalWatcher(QObject* parent = nullptr);
    ~QuitSignalWatcher() override;

    bool isActive() const { return notifier != nullptr; }

signals:
    void quitRequested(int signalNumber);

private:
    void readSignal();

    static constexpr int watchedSignals[] = { SIGINT, SIGTERM, SIGHUP };
    struct sigaction previousActions[3];
    int fds[2] = { -1, -1 };
    QSocketNotifier* notifier = nullptr;
};
