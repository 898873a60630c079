/*
 * Holds the simulated spectrum: the stations the band owns, the transmissions it only points to,
 * and a noise density. The default constructor fills in the 40 m and 20 m plan and uses per-band
 * noise. The noise-only constructor leaves builtIn false, so noiseDensity returns its fixed value.
 * synthesize overwrites the buffer with Gaussian noise at the density for the centre frequency,
 * then lets each station overlapping the span add itself.
 */
#include "band.h"

#include "amstation.h"
#include "carrierstation.h"
#include "digitalstation.h"
#include "fmstation.h"
#include "morsestation.h"
#include "voicestation.h"

#include <algorithm>
#include <cmath>

Band::Band()
    : builtIn(true)
{
    using Sb = VoiceStation::Sideband;
    // 40 m
    addStation(std::make_unique<MorseStation>(
        "beacon40", 7010500, -82, "VVV VVV DE SIM40 SIM40 BEACON 5 W = QRV 7010.5", 18, 4));
    addStation(std::make_unique<MorseStation>("cq40", 7023200, -76, "CQ CQ CQ DE DK0SIM DK0SIM K", 24, 3));
    addStation(std::make_unique<MorseStation>(
        "qso40", 7031800, -88, "R R TNX UR RST 579 579 = NAME IS ANNA = QTH NEAR THE SEA = HW? BK", 15, 2));
    addStation(std::make_unique<CarrierStation>("carrier40", 7050000, -80));
    addStation(std::make_unique<DigitalStation>("digital40", 7074000, -88, 8));
    // On 40 m the voice stations use lower sideband, and on 20 m they use upper.
    addStation(std::make_unique<VoiceStation>("ssb40a", 7088000, -92, Sb::Lower, 140));
    addStation(std::make_unique<VoiceStation>("ssb40b", 7100000, -70, Sb::Lower, 120));
    addStation(std::make_unique<VoiceStation>("ssb40c", 7123500, -84, Sb::Lower, 190));
    addStation(std::make_unique<AmStation>("am40", 7160000, -68, 800, false));
    addStation(std::make_unique<FmStation>("fm40", 7182000, -78, 600, 2500));
    // 20 m
    addStation(std::make_unique<MorseStation>("cq20", 14025000, -79, "CQ DX CQ DX DE VK0SIM VK0SIM K", 25, 3));
    addStation(std::make_unique<MorseStation>(
        "qso20", 14042000, -90, "TNX FER CALL UR RST 599 599 = QTH ANTARCTICA = OP TOM = HW? AR", 20, 2));
    addStation(std::make_unique<DigitalStation>("digital20", 14074000, -85, 12));
    addStation(std::make_unique<MorseStation>("beacon20", 14100000, -85, "QST QST DE SIM20 BEACON", 22, 3));
    addStation(std::make_unique<CarrierStation>("carrier20", 14150000, -83));
    addStation(std::make_unique<VoiceStation>("ssb20a", 14205000, -72, Sb::Upper, 110));
    addStation(std::make_unique<VoiceStation>("ssb20b", 14250000, -80, Sb::Upper, 200));
    addStation(std::make_unique<VoiceStation>("ssb20c", 14270000, -88, Sb::Upper, 150));
    addStation(std::make_unique<AmStation>("am20", 14286000, -74, 440, true));
    addStation(std::make_unique<FmStation>("fm20", 14330000, -82, 1000, 3000));
}

Band::Band(double noiseDensityDbmHz)
    : fixedNoise(noiseDensityDbmHz)
{
}

void Band::addStation(std::unique_ptr<Station> station)
{
    stationList.push_back(std::move(station));
}

const Station* Band::station(const QString& name) const
{
    for (const auto& s : stationList)
        if (s->name() == name)
            return s.get();
    return nullptr;
}

void Band::addTransmission(const Station* station)
{
    transmissions.push_back(station);
}

void Band::removeTransmission(const Station* station)
{
    // Erase-remove drops every entry equal to the pointer, so a station added twice goes entirely.
    // An absent one changes nothing.
    transmissions.erase(std::remove(transmissions.begin(), transmissions.end(), station), transmissions.end());
}

void Band::setNoiseDensity(double dbmHz)
{
    fixedNoise = dbmHz;
    noiseSet = true;
}

double Band::noiseDensity(double frequencyHz) const
{
    // Once setNoiseDensity has been called, the built-in plan also uses its one flat value.
    if (!builtIn || noiseSet)
        return fixedNoise;
    // atmospheric noise is stronger on the lower band
    if (frequencyHz >= 6.9e6 && frequencyHz <= 7.4e6)
        return -138;
    if (frequencyHz >= 13.9e6 && frequencyHz <= 14.45e6)
        return -143;
    return -150;
}

void Band::synthesize(
    Complex* out, int n, double t0, double fs, double centreHz, double gainDb, int antenna, std::minstd_rand& rng) const
{
    // Converts dB to amplitude: a gainDb of 20 gives 10.
    const float gain = static_cast<float>(std::pow(10.0, gainDb / 20.0));
    // Density times bandwidth gives the total noise power in mW. At -150 dBm/Hz and fs 16000 that
    // is 1e-15 × 16000 = 1.6e-11 mW.
    const double noisePower = std::pow(10.0, noiseDensity(centreHz) / 10.0) * fs;
    const float sigma = gain * static_cast<float>(std::sqrt(noisePower / 2.0));
    std::normal_distribution<float> normal(0.0f, 1.0f);
    for (int i = 0; i < n; ++i)
        out[i] = Complex(sigma * normal(rng), sigma * normal(rng));
    // Half amplitude is the 6 dB drop for antenna 1. The noise keeps the full gain.
    const float stationGain = antenna == 1 ? gain * 0.5f : gain;
    // The span edges: fs 16000 around 7100000 covers 7092000 to 7108000 Hz.
    const double low = centreHz - fs / 2;
    const double high = centreHz + fs / 2;
    for (const auto& s : stationList)
        if (s->overlaps(low, high))
            s->addTo(out, n, t0, fs, centreHz, stationGain);
    // Transmissions go through the same overlap test and gain as the owned stations.
    for (const Station* s : transmissions)
        if (s->overlaps(low, high))
            s->addTo(out, n, t0, fs, centreHz, stationGain);
}
