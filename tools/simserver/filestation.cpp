#include "filestation.h"

#include "phaserotator.h"

#include <algorithm>
#include <cmath>
#include <fftw3.h>

namespace {

// The analytic signal of samples (at rate), resampled to tableRate: the
// positive half of the file's spectrum, doubled, without its DC, turned
// back over as many points as the file lasts at tableRate. The file is
// treated as one period of a loop, as it is played.
std::vector<std::complex<float>> analyticTable(const std::vector<float>& samples, int rate, int tableRate)
{
    const int n = static_cast<int>(samples.size());
    const int m = std::max(1, static_cast<int>(std::lround(static_cast<double>(n) * tableRate / rate)));
    std::vector<float> input(samples);
    std::vector<fftwf_complex> spectrum(static_cast<size_t>(n / 2 + 1));
    fftwf_plan forward = fftwf_plan_dft_r2c_1d(n, input.data(), spectrum.data(), FFTW_ESTIMATE);
    fftwf_execute(forward);
    fftwf_destroy_plan(forward);

    std::vector<std::complex<float>> table(static_cast<size_t>(m));
    auto* z = reinterpret_cast<fftwf_complex*>(table.data());
    // Bins below both Nyquist frequencies; the Nyquist bin itself has no
    // sideband of its own and is left out.
    const int top = std::min((n - 1) / 2, (m - 1) / 2);
    const float scale = 2.0f / static_cast<float>(n);
    for (int k = 1; k <= top; ++k) {
        z[k][0] = scale * spectrum[static_cast<size_t>(k)][0];
        z[k][1] = scale * spectrum[static_cast<size_t>(k)][1];
    }
    fftwf_plan backward = fftwf_plan_dft_1d(m, z, z, FFTW_BACKWARD, FFTW_ESTIMATE);
    fftwf_execute(backward);
    fftwf_destroy_plan(backward);

    // Mean power 1, so the station's power is the file's mean power.
    double power = 0;
    for (const auto& v : table)
        power += std::norm(v);
    power /= m;
    if (power > 0) {
        const float norm = static_cast<float>(1.0 / std::sqrt(power));
        for (auto& v : table)
            v *= norm;
    }
    return table;
}

} // namespace

FileStation::FileStation(const QString& name, double dialHz, double powerDbm, Sideband sideband,
    const std::vector<float>& samples, int rate, double loopS)
    : Station(name, dialHz, powerDbm, 0, 1)
    , side(sideband)
{
    const int fileRate = rate > 0 ? rate : tableRate;
    std::vector<float> kept(samples.begin(),
        samples.begin() + static_cast<std::ptrdiff_t>(std::min<double>(samples.size(), maxSeconds * fileRate)));
    if (kept.empty())
        kept.assign(1, 0.0f);
    spectrumTable = analyticTable(kept, fileRate, tableRate);
    loopLength = std::max(loopS, fileSeconds());
}

double FileStation::loopOver(double seconds, double period)
{
    if (period <= 0)
        return seconds;
    // a file of exactly one period (15 s at 12 kHz) is one period, not two
    return period * std::max(1.0, std::ceil(seconds / period - 1e-9));
}

std::complex<float> FileStation::at(double seconds) const
{
    const double position = seconds * tableRate;
    const auto index = static_cast<size_t>(position);
    if (index >= spectrumTable.size())
        return {};
    const auto fraction = static_cast<float>(position - static_cast<double>(index));
    std::complex<float> next;
    if (index + 1 < spectrumTable.size())
        next = spectrumTable[index + 1];
    else if (loopLength * tableRate - static_cast<double>(spectrumTable.size()) < 1.0)
        next = spectrumTable[0]; // the loop closes on the file's first sample
    return spectrumTable[index] + fraction * (next - spectrumTable[index]);
}

void FileStation::render(Complex* out, int n, double t0, double fs, double offsetHz, float a0, float a1) const
{
    PhaseRotator carrier(offsetHz * t0, offsetHz / fs);
    const float da = (a1 - a0) / n;
    const double step = 1.0 / fs;
    double u = std::fmod(t0, loopLength);
    if (u < 0)
        u += loopLength;
    const bool upper = side == Sideband::Upper;
    for (int i = 0; i < n; ++i) {
        const std::complex<float> z = at(u);
        out[i] += (a0 + da * i) * (upper ? z : std::conj(z)) * carrier.next();
        u += step;
        if (u >= loopLength)
            u -= loopLength;
    }
}
