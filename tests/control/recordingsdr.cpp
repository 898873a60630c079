/*
 * Implements the recording back-end. Every override passes its name and arguments through record()
 * into the shared log as "name.operation(args)" and sends nothing anywhere. The text() overloads
 * fix how each type is printed, so tests can compare the log as exact strings. setTX is the only
 * operation that also changes state: it sets keyed, which isKeyed() reports.
 */
#include "recordingsdr.h"

namespace {

QString text(int value)
{
    return QString::number(value);
}

QString text(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString text(double value)
{
    // Seventeen significant digits let a double print exactly as stored; 0.05, for example, prints
    // as 0.050000000000000003, and the routing test expects that text.
    return QString::number(value, 'g', 17);
}

} // namespace

RecordingSdr::RecordingSdr(const QString& name, QStringList* log)
    : name(name)
    , log(log)
{
}

void RecordingSdr::record(const char* operation, const QStringList& arguments)
{
    // Arguments are joined by commas with no spaces. For name "native" and setFilter(-150,150)
    // this gives "native.setFilter(-150,150)"; an operation with no arguments gives
    // "native.startRX()".
    log->append(QStringLiteral("%1.%2(%3)").arg(name, QLatin1String(operation), arguments.join(',')));
}

void RecordingSdr::setRXFreq(uint32_t frequency)
{
    // Formatted from the unsigned value itself, since text(int) would need a narrowing conversion.
    record("setRXFreq", { QString::number(frequency) });
}

void RecordingSdr::setTXFreq(int frequency)
{
    record("setTXFreq", { text(frequency) });
}

void RecordingSdr::setSampleRate(int rate)
{
    record("setSampleRate", { text(rate) });
}

void RecordingSdr::setAntenna(int antenna)
{
    record("setAntenna", { text(antenna) });
}

void RecordingSdr::setPreamp(int gain)
{
    record("setPreamp", { text(gain) });
}

void RecordingSdr::setTXPower(int power)
{
    record("setTXPower", { text(power) });
}

void RecordingSdr::setTX(bool on)
{
    // With refuseKey set, keyed stays false, so isKeyed() reports that keying failed; the request
    // is still logged.
    keyed = on && !refuseKey;
    record("setTX", { text(on) });
}

void RecordingSdr::transmitAudio(const QByteArray& samples)
{
    // Only the byte count is logged; 320 bytes gives "transmitAudio(320)".
    record("transmitAudio", { text(samples.size()) });
}

void RecordingSdr::setFilter(int low, int high)
{
    record("setFilter", { text(low), text(high) });
}

void RecordingSdr::setMode(int mode)
{
    record("setMode", { text(mode) });
}

void RecordingSdr::setGain(int gain)
{
    record("setGain", { text(gain) });
}

void RecordingSdr::setAGC(int agc)
{
    record("setAGC", { text(agc) });
}

void RecordingSdr::setFFT(int intervalMs, int size)
{
    record("setFFT", { text(intervalMs), text(size) });
}

void RecordingSdr::setFFTSampleRate(int rate)
{
    record("setFFTSampleRate", { text(rate) });
}

void RecordingSdr::setTwoToneTest(bool on, double freq1, double level1, double freq2, double level2)
{
    record("setTwoToneTest", { text(on), text(freq1), text(level1), text(freq2), text(level2) });
}

void RecordingSdr::startRX()
{
    record("startRX");
}

void RecordingSdr::stopRX()
{
    record("stopRX");
}

void RecordingSdr::setTXDelay(int delay)
{
    record("setTXDelay", { text(delay) });
}

void RecordingSdr::setNBLevel(int level)
{
    record("setNBLevel", { text(level) });
}

void RecordingSdr::setNotch(int notch)
{
    record("setNotch", { text(notch) });
}

void RecordingSdr::setSquelch(int level)
{
    record("setSquelch", { text(level) });
}

void RecordingSdr::setAudioComp(int comp)
{
    record("setAudioComp", { text(comp) });
}

void RecordingSdr::setPresel(int presel)
{
    record("setPresel", { text(presel) });
}

void RecordingSdr::setQtRadioRX(int receiver)
{
    record("setQtRadioRX", { text(receiver) });
}

void RecordingSdr::readServerTCPData()
{
    record("readServerTCPData");
}

void RecordingSdr::setServer(QString ip, uint16_t port)
{
    record("setServer", { ip, text(int(port)) });
}

void RecordingSdr::connectServer(bool connect)
{
    record("connectServer", { text(connect) });
}
