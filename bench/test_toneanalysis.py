#!/usr/bin/python3
"""Checks of the tone analysis on synthetic recordings: pitch, phase jumps and gaps are found where they are."""

import math
import os
import random
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import toneanalysis  # noqa: E402

RATE = 8000


def tone(seconds, hz, jumps=(), gap=None, noise=100):
    rng = random.Random(3)
    out, phase = [], 0.0
    jump_samples = {int(t * RATE) for t in jumps}
    for n in range(int(seconds * RATE)):
        if n in jump_samples:
            phase += 1.5
        phase += 2 * math.pi * hz / RATE
        t = n / RATE
        amplitude = 0 if gap and gap[0] <= t < gap[1] else 10000
        out.append(int(amplitude * math.sin(phase) + rng.gauss(0, noise)))
    return out


class ToneAnalysis(unittest.TestCase):
    def test_clean_tone(self):
        r = toneanalysis.analyse(tone(30, 1000), RATE)
        self.assertLess(r["worst_pitch_error"], 1e-4)
        self.assertEqual(r["jumps_s"], [])
        self.assertEqual(r["gaps_s"], [])

    def test_off_pitch_tone_with_jumps_and_a_gap(self):
        r = toneanalysis.analyse(tone(30, 1033, jumps=(12.3, 20.0), gap=(25.0, 25.2)), RATE)
        self.assertAlmostEqual(r["worst_pitch_error"], 0.033, places=3)
        self.assertEqual(len(r["jumps_s"]), 2)
        self.assertAlmostEqual(r["jumps_s"][0], 12.3, delta=0.02)
        self.assertEqual(len(r["gaps_s"]), 1)
        self.assertAlmostEqual(r["gaps_s"][0], 25.0, delta=0.02)

    def test_events_before_settling_are_not_counted(self):
        r = toneanalysis.analyse(tone(20, 1000, jumps=(2.0,), gap=(3.0, 3.1)), RATE, settle_s=5.0)
        self.assertEqual(r["jumps_s"], [])
        self.assertEqual(r["gaps_s"], [])

    def test_steadiness_finds_glides_and_steps_and_leaves_exempt_times_out(self):
        steady = toneanalysis.steadiness(tone(40, 1001), RATE, settle_s=5.0)
        self.assertEqual(steady["windows_1s"], 35)
        self.assertAlmostEqual(steady["pitch_mean_hz"], 1001, delta=0.05)
        self.assertLess(steady["pitch_std_rel"], 2e-5)
        self.assertLess(steady["phase_step_worst_deg"], 5)
        jumped = toneanalysis.steadiness(tone(40, 1000, jumps=(20.0,)), RATE, settle_s=5.0)
        self.assertEqual(jumped["phase_steps_over_10deg"], 2)  # into the jump and out of it
        exempt = toneanalysis.steadiness(tone(40, 1000, jumps=(20.0,)), RATE, settle_s=5.0, exempt=(19.0,),
                                         exempt_s=5.0)
        self.assertEqual(exempt["phase_steps_over_10deg"], 0)
        self.assertEqual(exempt["windows_1s"], 30)


if __name__ == "__main__":
    unittest.main()
