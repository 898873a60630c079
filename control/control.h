#pragma once

// The one router of the system: every command triple from the display, the
// back-ends and the remote control enters controlCommand(), which drops a
// repeated state value, stores and clamps state values, echoes what the
// display did not send itself through displaySet(), and forwards the value to
// the active back-end, the audio engine or the transmit capture.
//
// The router is handed the parts it routes to and owns none of them: the
// program's assembly creates, wires and shuts them down, and tests hand it
// recording stand-ins, so the routing runs without a window, a network or a
// sound card. Of its own it keeps the server list with its refresh timer and
// directory client.

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>

#include "core/commands.h"
#include "core/repeatfilter.h"

class AudioEngine;
class CaptureEngine;
class CommandStateStore;
class DirectoryClient;
class QSettings;
class QTimer;
class Recorder;
class Sdr;
class TransmitGuard;

class Control : public QObject {
    Q_OBJECT

public:
    static constexpr int NativePort = 8008;
    static constexpr int QtRadioBasePort = 8000;
    static constexpr int ServerListRefreshMs = 120000;
    static constexpr int ServerListAfterConnectMs = 2000;

    // Routes to the given parts, which must outlive the router; audio and
    // capture may be null. With qtRadio the QtRadio back-end starts active and the choice is
    // stored. serverAddress is the local server, server slot 0.
    Control(QSettings* settings, CommandStateStore* store, Sdr* qtRadioSdr, Sdr* nativeSdr, AudioEngine* audio,
        CaptureEngine* capture, bool qtRadio, const QString& serverAddress, QObject* parent = nullptr);

    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    // The end of start-up: replays ids 1 to 35, marks start-up complete,
    // requests the server list, starts receive on the active back-end, sends
    // mode and filter and starts the server-list timer.
    void startUp();

    // Sends the mode and the filter edges that follow from it.
    void applyModeAndFilter();

    CommandStateStore* commandStore() const { return store; }
    Sdr* activeBackEnd() const { return activeSdr; }
    bool isQtRadioMode() const { return qtRadioMode; }
    bool isInitDone() const { return initDone; }
    QTimer* serverListTimer() const { return timer; }
    const QList<QStringList>& servers() const { return serverList; }
    const QString& localServerAddress() const { return serverAddress; }
    // A downloaded directory: the rows behind server slots 1 and up.
    void setServerList(const QList<QStringList>& rows);

    // The argument setGain receives for a GAIN value: e^(gain div 5),
    // truncated; 0 for 0, the largest int where the exponential exceeds it.
    static int gainToSdr(int gain);

    TransmitGuard* transmitGuard() const { return guard; }
    // Whether the active back-end reports a live connection.
    bool isConnected() const { return serverConnected; }
    // The window's status line shows text until the next status or server
    // selection: the one way any part puts a text there.
    void showStatus(const QString& text);

    // Unkeys the transmitter, if keyed, with a reason for the status line and
    // the log: every ending of the program, a lost link, a failed capture.
    void unkey(const QString& reason);

    // The recorder that RECORD starts and stops; may stay null.
    void setRecorder(Recorder* recorder);
    // Where recordings go: "Record/folder", else the music folder, else home.
    QString recordingFolder() const;
    // Which server the active back-end talks to, as "native 10.0.0.1:8008".
    QString serverIdentity() const;

signals:
    void displaySet(int origin, int cmd, int par);
    // The server list was replaced: the menus show the new rows.
    void serverListChanged();
    // A key request was refused; reason is what the status line shows.
    void transmitRefused(const QString& reason);
    // The window's status line shows text; empty: the selected server's
    // information again. The window owns the line; the router only says.
    void statusChanged(const QString& text);
    // The active back-end or its server changed (see serverIdentity()).
    void serverChanged(const QString& identity);

public slots:
    void controlCommand(int origin, int cmd, int par, bool inital);
    void controlCommand(int origin, int cmd, int par);

private slots:
    void timeout();
    void readServer();

private:
    void replayStoredState();
    void route(int origin, int cmd, int par);
    void twoToneTest();
    void switchBackEnd();
    void selectServer(int slot);
    void exitApplication();
    void showReconnecting(Sdr* sdr, int seconds);
    void showServerInfo();
    // False when a key request is refused (and reported).
    bool mayKey(int origin, int cmd, int par);
    void transmitChanged();
    void refusedLate(Sdr* sdr, const QString& reason);
    void muteReceive(bool mute);
    void updateCapture();
    void startRecording();
    void stopRecording();
    void splitRecordingOnTune();
    void recordingFailed(const QString& reason);
    QString recordingPath() const;
    void silenceRecordingWhileKeyed();

    QSettings* settings;
    CommandStateStore* store;
    Sdr* qtRadioSdr;
    Sdr* nativeSdr;
    AudioEngine* audio;
    CaptureEngine* capture;
    bool qtRadioMode;
    Sdr* activeSdr;
    QString serverAddress;
    QTimer* timer;
    DirectoryClient* directory;
    QList<QStringList> serverList;
    bool initDone = false;
    bool reconnecting = false;
    bool serverConnected = false;
    bool micWarningShown = false;
    bool receiveMuted = false;
    TransmitGuard* guard;
    // The routing lines of a value that repeats (the S-meter, a QtRadio
    // server's spectrum rate) appear at most once a second.
    RepeatFilter routeLines = RepeatFilter::forCommandLines();
    QElapsedTimer logClock;
    Recorder* recorder = nullptr;
    // The frequency the current recording file was started on.
    int recordingFrequency = 0;
    // The server each back-end was last pointed at: native, QtRadio.
    QString endpoints[2];
};
