#pragma once

#include "station.h"

#include <memory>
#include <random>
#include <vector>

// The simulated shortwave spectrum: the stations over the 40 m and 20 m
// bands and the band noise. Levels are in dBm: a sample of magnitude 1 is a
// power of 1 mW.
class Band {
public:
    // The built-in band plan of stations.
    Band();
    // An empty band with the given noise density everywhere (for tests).
    explicit Band(double noiseDensityDbmHz);

    void addStation(std::unique_ptr<Station> station);
    const std::vector<std::unique_ptr<Station>>& stations() const { return stationList; }
    const Station* station(const QString& name) const;

    // A client's transmission joins the band while keyed; the band does not
    // own it.
    void addTransmission(const Station* station);
    void removeTransmission(const Station* station);

    // Band noise power density at a frequency, dBm per Hz.
    double noiseDensity(double frequencyHz) const;
    // The same density everywhere from now on.
    void setNoiseDensity(double dbmHz);

    // Band time, s, when the server's band clock started: 0 unless the band
    // runs on UTC, where band time 0 is a 15 s boundary of UTC.
    double timeAtClockStart() const { return clockStartTime; }
    void setTimeAtClockStart(double seconds) { clockStartTime = seconds; }

    // Writes n complex samples at rate fs around centreHz starting at time
    // t0: noise plus every station inside the span. gainDb scales it all;
    // the second antenna hears the stations 6 dB weaker.
    void synthesize(Complex* out, int n, double t0, double fs, double centreHz, double gainDb, int antenna,
        std::minstd_rand& rng) const;

private:
    std::vector<std::unique_ptr<Station>> stationList;
    double fixedNoise = 0;
    bool builtIn = false;
    bool noiseSet = false;
    double clockStartTime = 0;
    std::vector<const Station*> transmissions;
};
