"""Continuity of a recorded tone: its pitch over windows, its phase jumps and steps, and its gaps.

The recording holds one tone near 1 kHz. It is cut into 10 ms blocks; each block's phase against
a 1 kHz reference gives the tone's frequency offset (the phase advances by 2 pi df per second) and
its amplitude shows gaps. A repeated or dropped piece of audio shows as a jump of the phase
between two blocks, a gap or fade as a dip of the amplitude.
"""

import math
import struct
import wave

BLOCK_S = 0.01
JUMP_RAD = 0.35        # a change of the phase step this large between blocks is a discontinuity
DIP_SHARE = 0.5        # a block below this share of the median amplitude is a gap
MERGE_BLOCKS = 5       # events closer than this are one


def load_wav(path):
    with wave.open(path, "rb") as w:
        if w.getsampwidth() != 2 or w.getnchannels() != 1:
            raise ValueError("%s: expected 16-bit mono" % path)
        rate = w.getframerate()
        raw = w.readframes(w.getnframes())
    count = len(raw) // 2
    return list(struct.unpack("<%dh" % count, raw[:count * 2])), rate


def blocks(samples, rate, tone_hz=1000.0):
    """Per block: (amplitude, phase) against the reference tone."""
    n = int(rate * BLOCK_S)
    out = []
    for start in range(0, len(samples) - n + 1, n):
        w = 2 * math.pi * tone_hz / rate
        cos_t = [math.cos(w * (start + i)) for i in range(n)]
        sin_t = [math.sin(w * (start + i)) for i in range(n)]
        chunk = samples[start:start + n]
        i_sum = sum(x * c for x, c in zip(chunk, cos_t))
        q_sum = sum(x * s for x, s in zip(chunk, sin_t))
        out.append((2 * math.hypot(i_sum, q_sum) / n, math.atan2(-q_sum, i_sum)))
    return out


def _wrap(x):
    return (x + math.pi) % (2 * math.pi) - math.pi


def _merge(indices):
    events = []
    for k in indices:
        if not events or k - events[-1][-1] > MERGE_BLOCKS:
            events.append([k])
        else:
            events[-1].append(k)
    return [e[0] for e in events]


def analyse(samples, rate, settle_s=5.0, window_s=10.0, tone_hz=1000.0):
    """Returns a dict: start_s (first block of tone), pitch per window after settling, the worst pitch
    error, and the times of phase jumps and gaps after settling (seconds into the recording)."""
    bl = blocks(samples, rate, tone_hz)
    amps = sorted(a for a, _ in bl)
    loud = [a for a in amps if a > 0.05 * amps[-1]] if amps else []
    median = loud[len(loud) // 2] if loud else 0.0
    start = next((k for k, (a, _) in enumerate(bl) if median and a > 0.3 * median), len(bl))
    first = start + int(settle_s / BLOCK_S)
    steps = [_wrap(bl[k][1] - bl[k - 1][1]) for k in range(1, len(bl))]  # steps[k-1]: from k-1 to k
    dips = [k for k in range(first, len(bl)) if bl[k][0] < DIP_SHARE * median]
    # The step into block k against the step out of it; the three blocks must all hold the tone.
    jumps = [k for k in range(first + 1, len(bl) - 1)
             if abs(_wrap(steps[k] - steps[k - 1])) > JUMP_RAD
             and min(bl[k - 1][0], bl[k][0], bl[k + 1][0]) >= DIP_SHARE * median]
    per = int(window_s / BLOCK_S)
    windows = []
    for a in range(first, len(bl) - per + 1, per // 2):
        # The mean phase step over the window, steps across gaps left out.
        good = [steps[k - 1] for k in range(a + 1, a + per) if bl[k][0] >= DIP_SHARE * median
                and bl[k - 1][0] >= DIP_SHARE * median]
        if len(good) < per // 2:
            continue
        df = sum(good) / len(good) / (2 * math.pi * BLOCK_S)
        windows.append((round(a * BLOCK_S, 1), tone_hz + df))
    worst = max((abs(f - tone_hz) / tone_hz for _, f in windows), default=None)
    return {
        "start_s": round(start * BLOCK_S, 2),
        "level": median,
        "windows": windows,
        "worst_pitch_error": worst,
        "jumps_s": [round(k * BLOCK_S, 2) for k in _merge(jumps)],
        "gaps_s": [round(k * BLOCK_S, 2) for k in _merge(dips)],
    }


def steadiness(samples, rate, settle_s=30.0, tone_hz=1000.0, exempt=(), exempt_s=30.0):
    """The tone's steadiness as a decoder meets it: the pitch of each 1 s window (consecutive, not
    overlapping) and the change of the 10 ms phase step between blocks (a glide or a repeated piece
    shows there, in degrees), from settle_s after the tone starts. Windows and steps within exempt_s
    after a time in exempt (seconds into the recording: a stall, a reconnection) are left out, and so
    are those that touch a gap."""
    bl = blocks(samples, rate, tone_hz)
    amps = sorted(a for a, _ in bl)
    loud = [a for a in amps if a > 0.05 * amps[-1]] if amps else []
    median = loud[len(loud) // 2] if loud else 0.0
    start = next((k for k, (a, _) in enumerate(bl) if median and a > 0.3 * median), len(bl))
    first = start + int(settle_s / BLOCK_S)
    ok = [median and a >= DIP_SHARE * median for a, _ in bl]

    def free(k):
        t = k * BLOCK_S
        return not any(e <= t < e + exempt_s for e in exempt)

    steps = [None] + [_wrap(bl[k][1] - bl[k - 1][1]) if ok[k] and ok[k - 1] else None for k in range(1, len(bl))]
    changes = [abs(math.degrees(_wrap(steps[k] - steps[k - 1]))) for k in range(max(first, 2), len(bl))
               if steps[k] is not None and steps[k - 1] is not None and free(k)]
    per = int(1.0 / BLOCK_S)
    pitches = []
    for a in range(first, len(bl) - per + 1, per):
        good = [steps[k] for k in range(a + 1, a + per) if steps[k] is not None]
        if len(good) < per - 2 or not free(a) or not free(a + per - 1):
            continue
        pitches.append(tone_hz + sum(good) / len(good) / (2 * math.pi * BLOCK_S))
    n = len(pitches)
    mean = sum(pitches) / n if n else None
    std = math.sqrt(sum((f - mean) ** 2 for f in pitches) / n) if n else None
    return {
        "windows_1s": n,
        "pitch_mean_hz": mean,
        "pitch_std_rel": std / tone_hz if n else None,
        "pitch_worst_rel": max(abs(f - tone_hz) / tone_hz for f in pitches) if n else None,
        "phase_step_worst_deg": max(changes) if changes else None,
        "phase_steps_over_10deg": sum(1 for c in changes if c > 10.0),
    }


if __name__ == "__main__":
    import json
    import sys
    s, r = load_wav(sys.argv[1])
    print(json.dumps(analyse(s, r), indent=1))
