/*
 * Connects to a back-end's audio, spectrum and command signals and turns each one into a text
 * report or a CONNECT value. clear() empties all four records between test steps.
 */
#include "sdrrecorder.h"

#include "core/commands.h"

#include <QtEndian>

SdrRecorder::SdrRecorder(Sdr& sdr)
{
    connect(&sdr, &Sdr::audioRX, this, [this](const QByteArray& samples) {
        lastAudio = samples;
        // The first sample is read as signed 16-bit little-endian; a block shorter than two bytes
        // reports 0.
        const int first = samples.size() >= 2 ? qFromLittleEndian<qint16>(samples.constData()) : 0;
        reports << QStringLiteral("audio %1 %2").arg(samples.size()).arg(first);
    });
    connect(&sdr, &Sdr::fftData, this, [this](const QByteArray& frame) {
        lastSpectrum = frame;
        reports << QStringLiteral("fft %1").arg(frame.size());
    });
    connect(&sdr, &Sdr::controlCommand, this, [this](int origin, int cmd, int par) {
        // A command from another origin is flagged but is still recorded below.
        if (origin != CommandOrigin::Sdr)
            reports << QStringLiteral("wrong origin %1").arg(origin);
        if (cmd == CONNECT)
            connects << par;
        else
            reports << QStringLiteral("%1 %2").arg(QString::fromLatin1(commandName(cmd))).arg(par);
    });
}

void SdrRecorder::clear()
{
    reports.clear();
    connects.clear();
    lastAudio.clear();
    lastSpectrum.clear();
}
