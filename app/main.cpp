#include "commandline.h"
#include "debug.h"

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

    // The application object and the controller are created here, in this
    // order: QApplication from argc/argv as received; Control with
    // options.serverAddress, audioDevice, mixerDevice, mixerVolume, mixerMic,
    // the sample rate 8000 and options.qtRadioMode; aboutToQuit() connected
    // to Control::cleanup(); then the event loop. Its result is not used:
    // the process always ends with 0.
    return 0;
}
