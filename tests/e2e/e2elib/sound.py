"""Measurements of recorded sound: level, the strength of one tone, the strongest tone."""

import math
import struct
import wave


class Recording:
    def __init__(self, samples, rate, path=""):
        self.samples = samples  # floats, full scale 1.0
        self.rate = rate
        self.path = path

    @classmethod
    def load(cls, path):
        with wave.open(path, "rb") as w:
            if w.getsampwidth() != 2 or w.getnchannels() != 1:
                raise ValueError("%s: expected 16-bit mono" % path)
            rate = w.getframerate()
            raw = w.readframes(w.getnframes())
        count = len(raw) // 2
        samples = [v / 32768.0 for v in struct.unpack("<%dh" % count, raw[:count * 2])]
        return cls(samples, rate, path)

    @property
    def seconds(self):
        return len(self.samples) / float(self.rate)

    def window(self, start_s, length_s):
        a = int(start_s * self.rate)
        b = min(len(self.samples), a + int(length_s * self.rate))
        return Recording(self.samples[a:b], self.rate, self.path)


def rms_dbfs(samples):
    """RMS level in dB relative to full scale (a full-scale sine is -3 dBFS); -200 for silence."""
    if not samples:
        return -200.0
    power = sum(v * v for v in samples) / len(samples)
    return 10.0 * math.log10(power) if power > 0 else -200.0


def _hann(n):
    return [0.5 - 0.5 * math.cos(2.0 * math.pi * i / (n - 1)) for i in range(n)] if n > 1 else [1.0] * n


def _tone_power(windowed, weight_sum, rate, freq):
    # Goertzel: the power of a sine at freq, scaled so that a sine of
    # amplitude A reads A*A/2 whatever the window.
    coeff = 2.0 * math.cos(2.0 * math.pi * freq / rate)
    s1 = s2 = 0.0
    for v in windowed:
        s0 = v + coeff * s1 - s2
        s2 = s1
        s1 = s0
    magnitude2 = s1 * s1 + s2 * s2 - coeff * s1 * s2
    amplitude = 2.0 * math.sqrt(max(magnitude2, 0.0)) / weight_sum
    return amplitude * amplitude / 2.0


def tone_fraction(samples, rate, freq, tolerance_hz=3.0):
    """Share of the recording's power that a sine near freq holds: about 1 for a clean tone, near 0 for noise."""
    n = len(samples)
    if n < 16:
        return 0.0
    total = sum(v * v for v in samples) / n
    if total <= 0:
        return 0.0
    w = _hann(n)
    windowed = [a * b for a, b in zip(samples, w)]
    weight_sum = sum(w)
    # Steps of a quarter of the frequency resolution lose at most a few
    # percent to a tone that falls between them.
    step = rate / float(n) / 4.0
    best = 0.0
    f = freq - tolerance_hz
    while f <= freq + tolerance_hz + 1e-9:
        best = max(best, _tone_power(windowed, weight_sum, rate, f))
        f += step
    return min(best / total, 1.0)


def strongest_tone(samples, rate, low=100.0, high=3500.0, coarse_step=10.0):
    """(frequency in Hz, share of power) of the strongest sine between low and high."""
    n = len(samples)
    if n < 16:
        return 0.0, 0.0
    total = sum(v * v for v in samples) / n
    # Coarse search on a short block, whose wide main lobe cannot fall between
    # the grid points; then refine on the whole recording.
    block = min(n, int(2 * rate / coarse_step))
    w = _hann(block)
    windowed = [a * b for a, b in zip(samples[:block], w)]
    weight_sum = sum(w)
    best_f, best_p = low, -1.0
    f = low
    while f <= high:
        p = _tone_power(windowed, weight_sum, rate, f)
        if p > best_p:
            best_f, best_p = f, p
        f += coarse_step
    w = _hann(n)
    windowed = [a * b for a, b in zip(samples, w)]
    weight_sum = sum(w)
    centre = best_f
    step = rate / float(n) / 4.0
    best_p = -1.0
    f = centre - coarse_step
    while f <= centre + coarse_step:
        p = _tone_power(windowed, weight_sum, rate, f)
        if p > best_p:
            best_f, best_p = f, p
        f += step
    return best_f, (min(best_p / total, 1.0) if total > 0 else 0.0)
