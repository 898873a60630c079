#include "control/control.h"
#include "control/quitsignalwatcher.h"
#include "core/commandline.h"
#include "core/commands.h"
#include "core/debug.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    gettimeofday(&startTime, nullptr);

    const CommandLineOptions options = parseCommandLine(argc, argv);
    if (options.showUsage) {
        printUsage(stdout, argc > 0 ? argv[0] : nullptr);
        return 0;
    }
    applyCommandLine(options);

    QApplication application(argc, argv);
    // Before the controller, so that a signal during start-up waits for the
    // event loop instead of ending the process unsaved.
    QuitSignalWatcher quitSignals;

    Control* control = new Control(options.serverAddress, options.audioDevice, options.mixerDevice, options.mixerVolume,
        options.mixerMic, 8000, options.qtRadioMode);
    QObject::connect(&application, SIGNAL(aboutToQuit()), control, SLOT(cleanup()));
    // Ctrl+C, SIGTERM and SIGHUP quit like the OFF button: transmit off, state saved.
    QObject::connect(&quitSignals, &QuitSignalWatcher::quitRequested, control,
        [control] { control->controlCommand(CommandOrigin::Control, EXIT, 0); });

    // The loop's result is not used: the process ends with 0 unless the
    // state could not be saved, so a script sees that the session was lost.
    bool stateSaved = true;
    QObject::connect(control, &Control::stateNotSaved, &application, [&stateSaved] { stateSaved = false; });
    application.exec();
    return stateSaved ? 0 : 1;
}
