#pragma once

// The one router of the system: every command triple from the display, the
// back-ends and the remote control enters controlCommand(), which drops a
// repeated state value, stores and clamps state values, echoes what the
// display did not send itself through displaySet(), and forwards the value to
// the active back-end or the audio engine.
//
// Construction from given parts (settings, both back-ends, an audio engine)
// keeps the routing testable without a window, a network or a sound card;
// the program's assembly creates those parts itself and shares everything
// below through createStore(), attachParts() and startUp().

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>

class Audio;
class AudioEngine;
class CommandStateStore;
class DirectoryClient;
class Display_touch;
class QSettings;
class QTimer;
class RemoteControl;
class RigctlServer;
class Sdr;

class Control : public QObject {
    Q_OBJECT

public:
    static constexpr int NativePort = 8008;
    static constexpr int QtRadioBasePort = 8000;
    static constexpr int ServerListRefreshMs = 120000;
    static constexpr int ServerListAfterConnectMs = 2000;
    // Where the bundled simulator listens.
    static constexpr const char* DefaultServerAddress = "127.0.0.1";

    // The program's own assembly: creates and owns the settings store
    // ("sdr", "orvo"), the touch window, both back-ends with their threads,
    // the audio engine with its thread and the remote-control socket, wires
    // them and replays the stored state. Each string may be null.
    Control(const char* serverAddress, const char* audioDevice, const char* mixer, const char* volumeMixer,
        const char* micMixer, int sampleRate, bool qtRadio);

    // Routes to the given parts, which stay owned by the caller. The command
    // state store starts from its defaults (readSettings() restores it).
    Control(QSettings* settings, Sdr* qtRadioSdr, Sdr* nativeSdr, AudioEngine* audio, bool qtRadio,
        const QString& serverAddress, QObject* parent = nullptr);
    ~Control() override;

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
    // A downloaded directory: the rows behind server slots 1 and up.
    void setServerList(const QList<QStringList>& rows);

    // The argument setGain receives for a GAIN value: e^(gain div 5),
    // truncated; 0 for 0, the largest int where the exponential exceeds it.
    static int gainToSdr(int gain);

signals:
    void displaySet(int origin, int cmd, int par);
    // At shutdown: the settings file could not be written.
    void stateNotSaved();

public slots:
    void controlCommand(int origin, int cmd, int par, bool inital);
    void controlCommand(int origin, int cmd, int par);
    // Deletes the controller, which saves the state and shuts everything down.
    void cleanup();

private slots:
    void timeout();
    void readSettings();
    void writeSettings();
    void readServer();
    void smtrVal(int16_t v);

protected:
    void createStore(QSettings* settingsStore);
    void attachParts(Sdr* qtRadioBackEnd, Sdr* nativeBackEnd, AudioEngine* audioEngine, bool qtRadio);
    void replayStoredState();

    QTimer* timer = nullptr;
    QString serverAddress;
    Sdr* activeSdr = nullptr;
    Sdr* qtRadioSdr = nullptr;
    Sdr* nativeSdr = nullptr;
    AudioEngine* audio = nullptr;
    CommandStateStore* store = nullptr;
    QList<QStringList> serverList;
    bool initDone = false;
    bool qtRadioMode = false;
    QSettings* settings = nullptr;
    DirectoryClient* directory = nullptr;
    // Only with the program's own assembly: the parts this controller owns.
    bool ownsParts = false;
    Display_touch* display = nullptr;
    Audio* audioPlayer = nullptr;
    RemoteControl* remote = nullptr;
    RigctlServer* rigctl = nullptr;

private:
    void createParts(const char* audioDevice, const char* mixer, const char* volumeMixer, const char* micMixer);
    void connectParts();
    void showServers();
    void shutDown();
    static void warnIfUnwritable(const QString& fileName);
    void saveSettingsFile();

    void route(int origin, int cmd, int par);
    void twoToneTest();
    void switchBackEnd();
    void selectServer(int slot);
    void stepFrequency(int direction);
    void exitApplication();
};
