#include "app/assembly.h"
#include "control/control.h"
#include "control/quitsignalwatcher.h"
#include "core/commandline.h"
#include "core/commands.h"
#include "core/debug.h"

#include <QApplication>

#include <cstdio>
#include <memory>

namespace {

// Qt's own event dispatcher instead of the GLib one: the window wakes some
// eighty times a second (spectrum and audio answers, request timer, X
// events), and each GLib pass prepares, polls and checks every source again,
// about a tenth of the GUI thread's time. Nothing here needs GLib's loop. A
// QT_NO_GLIB already in the environment wins; set empty, it keeps GLib.
void preferQtEventDispatcher()
{
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
}

} // namespace

int main(int argc, char** argv)
{
    gettimeofday(&startTime, nullptr);

    const CommandLineOptions options = parseCommandLine(argc, argv);
    if (options.showUsage) {
        printUsage(stdout, argc > 0 ? argv[0] : nullptr);
        return 0;
    }
    if (options.showVersion) {
        printVersion(stdout);
        return 0;
    }
    applyCommandLine(options);

    preferQtEventDispatcher();
    QApplication application(argc, argv);
    // Before the assembly, so that a signal during start-up waits for the
    // event loop instead of ending the process unsaved.
    QuitSignalWatcher quitSignals;

    // The loop's result is not used: the process ends with 0 unless the
    // state could not be saved, so a script sees that the session was lost.
    bool stateSaved = true;
    auto assembly = std::make_unique<Assembly>(options);
    QObject::connect(assembly.get(), &Assembly::stateNotSaved, &application, [&stateSaved] { stateSaved = false; });
    // Shutdown while the application still runs its quit: the assembly
    // saves the state and takes every part down in order.
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &application, [&assembly] { assembly.reset(); });
    // Ctrl+C, SIGTERM and SIGHUP quit like the OFF button: transmit off, state saved.
    Control* router = assembly->router();
    QObject::connect(&quitSignals, &QuitSignalWatcher::quitRequested, router,
        [router] { router->controlCommand(CommandOrigin::Control, EXIT, 0); });

    application.exec();
    return stateSaved ? 0 : 1;
}
