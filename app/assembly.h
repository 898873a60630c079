#pragma once

// The program's assembly: creates every part in the order start-up needs,
// wires them to the router, replays the stored state, and takes the system
// down again when it is destroyed. main() owns it and destroys it when the
// application is about to quit.
//
// The parts are members in construction order, so C++ destroys them in the
// shutdown order:
//  0. the state saver, after any write it has started;
//  1. (destructor body) save the command state into the settings store, end
//     and wait for the audio thread, then for both back-end threads (the
//     active one first), so that no thread outlives its object;
//  2. the rig-control server and the UDP remote control: no outside command
//     arrives any more;
//  3. the router, with its server-list timer and directory client: nothing is
//     routed any more;
//  4. the recorder, which closes its file, the transmit capture, the audio
//     engine, then both back-ends;
//  5. the window, which writes its memories and size into the settings store;
//  6. the command state store;
//  7. the settings file, which is written out last; a failure is reported and
//     emitted as stateNotSaved().

#include <QObject>
#include <QString>
#include <memory>

#include "core/audioformat.h"
#include "core/commandline.h"

class Audio;
class AudioCapture;
class AudioClockMemory;
class CommandStateStore;
class Control;
class DecodeService;
class Display_touch;
class Recorder;
class RemoteControl;
class RigctlServer;
class Sdr;
class SettingsFile;
class StateSaver;

class Assembly : public QObject {
    Q_OBJECT

public:
    // Where the bundled simulator listens: the local server without -p.
    static constexpr const char* DefaultServerAddress = "127.0.0.1";
    // The rate of the received audio, which every start begins with.
    static constexpr int AudioSampleRate = AudioFormat::SampleRate;

    // Builds and starts the whole program from the command-line options.
    explicit Assembly(const CommandLineOptions& options);
    ~Assembly() override;

    Assembly(const Assembly&) = delete;
    Assembly& operator=(const Assembly&) = delete;

    Control* router() const { return control.get(); }
    Display_touch* window() const { return display.get(); }

signals:
    // At shutdown: the settings file could not be written.
    void stateNotSaved();

private:
    void openSettings();
    void createStore(const CommandLineOptions& options);
    void createBackEnds(const QString& serverAddress);
    void connectParts();
    void startRemoteServices();
    void startDecoding();
    // Decoding follows the dial, the mode, the passband, the user's
    // choice per mode and the transmitter.
    void updateDecoding();
    void showServers();
    // A connection of the active back-end began or ended: its stream
    // starts at the clock ratio remembered for the server, and what was
    // measured is remembered.
    void connectionChanged(Sdr* sdr, bool connected);
    void rememberAudioClock(Sdr* sdr);
    void startSaving();
    void endThreads();

    std::unique_ptr<SettingsFile> settingsFile;
    std::unique_ptr<CommandStateStore> store;
    std::unique_ptr<Display_touch> display;
    std::unique_ptr<Sdr> qtRadioSdr;
    std::unique_ptr<Sdr> nativeSdr;
    std::unique_ptr<Audio> audio;
    std::unique_ptr<AudioClockMemory> audioClocks;
    std::unique_ptr<AudioCapture> capture;
    // Goes after the router and before the back-ends: it closes its file
    // once no back-end hands it audio any more.
    std::unique_ptr<Recorder> recorder;
    // Takes received audio like the recorder, from the back-ends' threads.
    std::unique_ptr<DecodeService> decoder;
    std::unique_ptr<Control> control;
    std::unique_ptr<RemoteControl> remote;
    std::unique_ptr<RigctlServer> rigctl;
    // First to go: no write runs while the parts it reads are taken down.
    std::unique_ptr<StateSaver> saver;
};
