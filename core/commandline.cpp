/*
 * Turns argv into one CommandLineOptions value with getopt_long, and prints the usage and version
 * texts. String options are kept as pointers into argv, and numbers go through atoi.
 * applyCommandLine copies only the debug level into the process-wide setting.
 */
#include "core/commandline.h"

#include "core/debug.h"
#include "core/version.h"

#include <cstdlib>
#include <getopt.h>
#include <unistd.h>

namespace {
// Returned by getopt_long for the long options without a short form.
constexpr int VersionOption = 256;

// The all-zero entry ends the table for getopt_long. --help maps to 'h' and is handled by the
// default branch.
const option longOptions[] = {
    { "help", no_argument, nullptr, 'h' },
    { "version", no_argument, nullptr, VersionOption },
    { nullptr, 0, nullptr, 0 },
};
} // namespace

CommandLineOptions parseCommandLine(int argc, char** argv)
{
    CommandLineOptions options;
    // 0 rather than 1 makes glibc reinitialise its scanning state as well.
    optind = 0;
    int letter;
    // The leading '+' stops scanning at the first non-option argument even under GNU getopt.
    // Letters followed by ':' take an argument, either in the same element or in the next one.
    while ((letter = getopt_long(argc, argv, "+hdtqnp:a:l:m:i:o:v:", longOptions, nullptr)) != -1) {
        switch (letter) {
        case 'd':
            options.startWithDefaults = true;
            break;
        case 't':
            options.touchscreenMode = true;
            break;
        case 'q':
            options.qtRadioMode = true;
            // -q and -n clear each other, so "-q -n" leaves only nativeMode set.
            options.nativeMode = false;
            break;
        case 'n':
            options.nativeMode = true;
            options.qtRadioMode = false;
            break;
        case 'p':
            options.serverAddress = optarg;
            break;
        case 'a':
            options.audioDevice = optarg;
            break;
        case 'l':
            // atoi yields 0 for text that is not a number, so "-l x" chooses layout 0 without any
            // message.
            options.layout = atoi(optarg);
            break;
        case 'm':
            options.mixerDevice = optarg;
            break;
        case 'i':
            options.mixerMic = optarg;
            break;
        case 'o':
            options.mixerVolume = optarg;
            break;
        case 'v':
            options.debugLevel = atoi(optarg);
            break;
        // Returning here leaves any later options unparsed, as the usage branch below does too.
        case VersionOption:
            options.showVersion = true;
            return options;
        default: // 'h', and '?' after getopt's diagnostic
            options.showUsage = true;
            return options;
        }
    }
    return options;
}

void applyCommandLine(const CommandLineOptions& options)
{
    debugLevel = options.debugLevel;
}

void printUsage(FILE* out, const char* program)
{
    // A null program name falls back to "orvo" in the usage line.
    fprintf(out,
        "usage: %s [-h] [-t] [-v debugLevel] [-q] [-p ip] [-a devive] [-m mixer] [-o mixer volume] [-i mixer mic]\n"
        "\n"
        "  -a <audiodev>          use audiodev\n"
        "  -d                     start with defaults\n"
        "  -h                     display this help\n"
        "  -i <mixer mic>         use mixer for mic\n"
        "  -m <mixerdev>          use mixerdev\n"
        "  -o <mixer volume>      use mixer for volume\n"
        "  -p <ip>                orvo ip\n"
        "  -l [0|1]               use layout n\n"
        "  -t                     touchscreen mode (fullscreen, no mouse pointer)\n"
        "  -q                     qtradio mode\n"
        "  -v <debugLevel (0..4)> debug output\n"
        "  -n                     native mode (the native back-end again after -q)\n"
        "  --help                 display this help\n"
        "  --version              display the version\n",
        program ? program : "orvo");
}

void printVersion(FILE* out)
{
    fprintf(out, "orvo %s\n", OrvoVersion);
}
