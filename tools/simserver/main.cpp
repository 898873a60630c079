// orvo-simserver: a simulated shortwave receiver server for the client's
// two protocols, with an HTTP directory of itself.

#include "audiostationoption.h"
#include "simserver.h"

#include "core/version.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>
#include <cmath>
#include <cstdio>

namespace {
// Port 0 is accepted and means any free port; the 65535 check is needed because toUInt accepts
// larger values.
bool portOption(const QCommandLineParser& parser, const QString& name, quint16& port)
{
    bool ok = false;
    const uint value = parser.value(name).toUInt(&ok);
    if (!ok || value > 65535) {
        std::fprintf(stderr, "orvo-simserver: --%s needs a port number from 0 to 65535\n", qPrintable(name));
        return false;
    }
    port = static_cast<quint16>(value);
    return true;
}
// value is written even when out of range, but every caller stops as soon as this returns false.
bool intOption(const QCommandLineParser& parser, const QString& name, int low, int high, int& value)
{
    bool ok = false;
    value = parser.value(name).toInt(&ok);
    if (!ok || value < low || value > high) {
        std::fprintf(stderr, "orvo-simserver: --%s needs a whole number from %d to %d\n", qPrintable(name), low, high);
        return false;
    }
    return true;
}

bool audioTimingOptions(const QCommandLineParser& parser, AudioTiming& timing)
{
    int ppm = 0;
    // The checks short-circuit: only the first bad option is reported, and the options after it
    // are not checked.
    if (!intOption(parser, "audio-ppm", -50000, 50000, ppm)
        || !intOption(parser, "qtradio-block", 0, 16000, timing.qtRadioBlock)
        || !intOption(parser, "burst-ms", 0, 10000, timing.burstMs)
        || !intOption(parser, "stall-ms", 0, 60000, timing.stallMs)
        || !intOption(parser, "stall-period", 1, 3600, timing.stallPeriodS))
        return false;
    // 0 means the block size the client asks for; 1 to 79 is refused.
    if (timing.qtRadioBlock > 0 && timing.qtRadioBlock < 80) {
        std::fprintf(stderr, "orvo-simserver: --qtradio-block needs 0 or 80 to 16000 samples\n");
        return false;
    }
    // ppm goes into clockPpm only after every timing option has passed its checks.
    timing.clockPpm = ppm;
    return true;
}

bool transmitOptions(const QCommandLineParser& parser, Transmitter::Options& transmit)
{
    // An empty optional means the text was none of the three accepted forms.
    const std::optional<TransmitPolicy> policy = TransmitPolicy::parse(parser.value("tx"));
    if (!policy) {
        std::fprintf(stderr, "orvo-simserver: --tx needs no, yes or user:password\n");
        return false;
    }
    transmit.policy = *policy;
    transmit.recordPath = parser.value("tx-record");
    transmit.arrivalsPath = parser.value("tx-arrivals");
    transmit.keepKeyedOnClose = parser.isSet("tx-keep-on-close");
    return true;
}

// --audio-station (repeatable) and --noise-dbm-hz, into the server's band.
bool bandOptions(const QCommandLineParser& parser, bool utcClock, SimServer& server)
{
    // Each repeat of --audio-station adds one station, in the order given; the first bad one ends
    // the program with exit code 2.
    for (const QString& text : parser.values("audio-station")) {
        AudioStationOption option;
        QString error;
        std::unique_ptr<Station> station;
        // makeStation runs only if parsing succeeded; either failure leaves station null with
        // error filled in.
        if (AudioStationOption::parse(text, option, error))
            station = option.makeStation(utcClock, error);
        if (!station) {
            std::fprintf(stderr, "orvo-simserver: --audio-station %s: %s\n", qPrintable(text), qPrintable(error));
            return false;
        }
        server.addStation(std::move(station));
    }
    // Without the option, the server keeps its own default noise density.
    if (parser.isSet("noise-dbm-hz")) {
        bool ok = false;
        const double density = parser.value("noise-dbm-hz").toDouble(&ok);
        if (!ok || !std::isfinite(density) || density < -200 || density > -60) {
            std::fprintf(stderr, "orvo-simserver: --noise-dbm-hz needs a number of dBm/Hz from -200 to -60\n");
            return false;
        }
        server.setNoiseDensity(density);
    }
    return true;
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("orvo-simserver");
    QCoreApplication::setApplicationVersion(QString::fromLatin1(OrvoVersion));

    QCommandLineParser parser;
    parser.setApplicationDescription("Simulated shortwave receiver server (40 m and 20 m bands) for orvo.\n"
                                     "A port of 0 picks a free port; the chosen ports are printed on one line.");
    parser.addHelpOption();
    parser.addVersionOption();
    // The defaults object feeds the help text, so the defaults shown there are the Options
    // defaults themselves.
    const SimServer::Options defaults;
    parser.addOptions({
        { "address", "Address to listen on.", "ip", defaults.address.toString() },
        { "native-port", "TCP port of the native protocol.", "port", QString::number(defaults.nativePort) },
        { "qtradio-port", "TCP port of QtRadio receiver 0; receiver k listens on this plus k.", "port",
            QString::number(defaults.qtRadioPort) },
        { "http-port", "TCP port of the HTTP server directory.", "port", QString::number(defaults.httpPort) },
        { "max-queue", "Bytes that may queue for one client before it is dropped.", "bytes",
            QString::number(defaults.maxQueue) },
        { "lo-offset",
            "LO offset of the QtRadio receivers, Hz (-32768 to 32767): their spectra are centred on the tuned "
            "frequency minus this, as each spectrum packet states. Default 9000, as on most real servers.",
            "hz", QString::number(defaults.loOffset) },
        { "audio-ppm",
            "Audio sample clock off by this many parts per million (-50000 to 50000; negative: slow). Samples are "
            "taken on that clock, so a tone keeps its pitch in real time.",
            "ppm", "0" },
        { "qtradio-block",
            "QtRadio audio packets of this many samples whatever the client asks (80 to 16000; 0: "
            "as asked).",
            "samples", "0" },
        { "burst-ms", "Hold each session's audio and release it every this many ms (0: off).", "ms", "0" },
        { "stall-ms", "Stop each session's audio for this many ms once per stall period; its samples are lost.", "ms",
            "0" },
        { "stall-period", "Seconds between the stalls of --stall-ms, the first one period after the start.", "seconds",
            "30" },
        { "tx",
            "Who may transmit: no, yes, or user:password (QtRadio clients name them after \"mox on\"; native "
            "clients, which cannot, may not transmit then).",
            "policy", "yes" },
        { "tx-record", "Write the transmit audio received into this WAV file (8000 samples/s).", "file" },
        { "tx-arrivals",
            "Write one line per transmit audio block received into this file: its arrival in seconds since the "
            "start and its sample count.",
            "file" },
        { "tx-keep-on-close",
            "A QtRadio client that closes its connection while keyed leaves the transmitter on (only \"mox off\" "
            "unkeys it), as some real servers do." },
        { "slave", "Every QtRadio client is a slave of its receiver (as a second client is): it may not transmit." },
        { "audio-station",
            "A station playing a 16-bit mono WAV file (any rate) looped as single sideband above (usb, the default) "
            "or below (lsb) the dial; power is the file's mean power (default -73 dBm). Repeatable.",
            "dial-hz,file.wav[,dbm[,usb|lsb]]" },
        { "utc-clock",
            "Band time on UTC: slots of 15 s (digital stations, audio stations' files) start on UTC's 15 s "
            "boundaries. The time origin is printed." },
        { "noise-dbm-hz", "Band noise density everywhere, dBm/Hz (-200 to -60).", "dbm" },
    });
    // process exits on its own for --help, --version and unknown options.
    parser.process(app);

    SimServer::Options options;
    // setAddress accepts only numeric addresses, not host names.
    if (!options.address.setAddress(parser.value("address"))) {
        std::fprintf(stderr, "orvo-simserver: --address needs a numeric IP address\n");
        // Exit code 2 means bad arguments; 1 means the server could not start or open its files.
        return 2;
    }
    if (!portOption(parser, "native-port", options.nativePort)
        || !portOption(parser, "qtradio-port", options.qtRadioPort)
        || !portOption(parser, "http-port", options.httpPort))
        return 2;
    bool ok = false;
    options.maxQueue = parser.value("max-queue").toLongLong(&ok);
    // Below 1024 bytes is refused.
    if (!ok || options.maxQueue < 1024) {
        std::fprintf(stderr, "orvo-simserver: --max-queue needs a number of bytes, at least 1024\n");
        return 2;
    }
    const int loOffset = parser.value("lo-offset").toInt(&ok);
    if (!ok || loOffset < -32768 || loOffset > 32767) {
        std::fprintf(stderr, "orvo-simserver: --lo-offset needs a number of Hz from -32768 to 32767\n");
        return 2;
    }
    options.loOffset = loOffset;
    if (!audioTimingOptions(parser, options.audio))
        return 2;
    if (!transmitOptions(parser, options.transmit))
        return 2;
    // Receivers take ports base to base plus receivers minus 1; quint16 is promoted to int, so
    // 65530 with 8 receivers gives 65537 rather than wrapping. Port 0 skips the check because the
    // ports are picked at start.
    if (options.qtRadioPort != 0 && options.qtRadioPort + options.receivers - 1 > 65535) {
        std::fprintf(stderr, "orvo-simserver: --qtradio-port leaves no room for %d receivers\n", options.receivers);
        return 2;
    }

    options.utcClock = parser.isSet("utc-clock");
    options.qtRadioSlaves = parser.isSet("slave");

    // Stations and noise are added to the server after it is constructed and before start.
    SimServer server(options);
    if (!bandOptions(parser, options.utcClock, server))
        return 2;
    if (!server.start()) {
        std::fprintf(stderr, "orvo-simserver: cannot listen: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    // The record and arrivals files are checked only after start has succeeded.
    if (!options.transmit.recordPath.isEmpty() && !server.transmitter().isRecording()) {
        std::fprintf(stderr, "orvo-simserver: cannot write --tx-record %s\n", qPrintable(options.transmit.recordPath));
        return 1;
    }
    if (!options.transmit.arrivalsPath.isEmpty() && !server.transmitter().isLoggingArrivals()) {
        std::fprintf(
            stderr, "orvo-simserver: cannot write --tx-arrivals %s\n", qPrintable(options.transmit.arrivalsPath));
        return 1;
    }
    QTextStream out(stdout);
    // Printed after listening, so ports given as 0 appear as the real ports; endl flushes, so a
    // process reading stdout sees the line at once.
    out << server.portsLine() << Qt::endl;
    if (options.utcClock)
        out << server.timeOriginLine() << Qt::endl;
    return app.exec();
}
