#pragma once

// The command line: "+hdtqnp:a:l:m:i:o:v:" with the POSIX getopt rules, so
// parsing stops at the first argument that is not an option, and the GNU long
// options --help and --version. The parsed options are one value, handed to
// the program's assembly, which gives each part what it needs.

#include <cstdio>

struct CommandLineOptions {
    // -h, --help, an unknown option or a missing argument: print the usage
    // text and end with code 0.
    bool showUsage = false;
    // --version: print the program's name and version and end with code 0.
    bool showVersion = false;

    bool startWithDefaults = false; // -d
    bool touchscreenMode = false; // -t
    // -q and -n choose the back-end for this start and the later ones (the
    // choice is stored); the last of them wins. Neither: the stored choice.
    bool qtRadioMode = false; // -q
    bool nativeMode = false; // -n
    int layout = 1; // -l, atoi
    int debugLevel = 0; // -v, atoi

    // Null when the option is absent; they point into argv.
    const char* serverAddress = nullptr; // -p
    const char* audioDevice = nullptr; // -a
    const char* mixerDevice = nullptr; // -m
    const char* mixerMic = nullptr; // -i
    const char* mixerVolume = nullptr; // -o
};

// Parses argv in order; a repeated option overwrites the earlier value.
// Stops at the first option that asks for the usage text, after getopt's own
// diagnostic on standard error for a bad one. Resets getopt first, so it can
// run more than once in a process.
CommandLineOptions parseCommandLine(int argc, char** argv);

// Sets the process-wide debug level of debug.h from the options; the rest of
// the options value is handed to the program's assembly.
void applyCommandLine(const CommandLineOptions& options);

// The usage text; program is the path from argv[0].
void printUsage(FILE* out, const char* program);

// "orvo <version>", as --version prints it.
void printVersion(FILE* out);
