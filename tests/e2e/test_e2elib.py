#!/usr/bin/python3
"""Checks of the end-to-end suite's own measurements, on synthesized sound and pictures.

A wrong tone detector or pixel reader would let the end-to-end run pass or fail for the wrong reason.
"""

import math
import os
import random
import struct
import sys
import tempfile
import unittest
import wave
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from e2elib import layout as L  # noqa: E402
from e2elib.image import Image, changed_pixels, column_levels, count_colour_run, ramp_colour  # noqa: E402
from e2elib.sound import Recording, rms_dbfs, strongest_tone, tone_fraction  # noqa: E402
from run_ft8 import decodes, pilot_pitches  # noqa: E402

RATE = 8000


def sine(freq, amplitude=0.5, seconds=1.0, phase=0.3):
    return [amplitude * math.sin(2 * math.pi * freq * i / RATE + phase) for i in range(int(seconds * RATE))]


def noise(amplitude=0.1, seconds=1.0, seed=7):
    rng = random.Random(seed)
    return [rng.gauss(0.0, amplitude) for _ in range(int(seconds * RATE))]


class SoundTest(unittest.TestCase):
    def test_level_of_a_half_scale_sine_and_of_silence(self):
        self.assertAlmostEqual(rms_dbfs(sine(1000)), -9.03, delta=0.05)
        self.assertEqual(rms_dbfs([0.0] * 100), -200.0)
        self.assertEqual(rms_dbfs([]), -200.0)

    def test_tone_fraction_separates_tone_from_noise(self):
        cases = [
            # (signal, frequency asked for, lowest, highest)
            ("clean tone on frequency", sine(1000), 1000, 0.95, 1.0),
            ("tone 2.5 Hz off, within tolerance", sine(1002.5), 1000, 0.9, 1.0),
            ("tone elsewhere", sine(1400), 1000, 0.0, 0.01),
            ("white noise", noise(), 1000, 0.0, 0.05),
            ("tone in noise at +11 dB", [a + b for a, b in zip(sine(1000, 0.5), noise(0.1))], 1000, 0.85, 1.0),
            ("silence", [0.0] * RATE, 1000, 0.0, 0.0),
        ]
        for name, samples, freq, low, high in cases:
            with self.subTest(name):
                fraction = tone_fraction(samples, RATE, freq)
                self.assertGreaterEqual(fraction, low)
                self.assertLessEqual(fraction, high)

    def test_strongest_tone_is_found_to_the_hertz(self):
        for freq in (440.0, 777.0, 1000.0, 2850.0):
            with self.subTest(freq=freq):
                samples = [a + b for a, b in zip(sine(freq, 0.3), sine(freq * 0.61, 0.05, phase=1.0))]
                found, share = strongest_tone(samples, RATE)
                self.assertAlmostEqual(found, freq, delta=1.0)
                self.assertGreater(share, 0.9)

    def test_wav_round_trip_and_window(self):
        samples = sine(1000, 0.25, seconds=2.0)
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "t.wav")
            with wave.open(path, "wb") as w:
                w.setnchannels(1)
                w.setsampwidth(2)
                w.setframerate(RATE)
                w.writeframes(struct.pack("<%dh" % len(samples), *[int(v * 32767) for v in samples]))
            rec = Recording.load(path)
        self.assertEqual(rec.rate, RATE)
        self.assertAlmostEqual(rec.seconds, 2.0)
        part = rec.window(0.5, 1.0)
        self.assertEqual(len(part.samples), RATE)
        self.assertAlmostEqual(part.samples[0], samples[RATE // 2], delta=1e-4)


def solid(width, height, colour):
    return Image(width, height, bytes(colour) * (width * height))


class Ft8RunTest(unittest.TestCase):
    def test_jt9_lines_are_read_with_and_without_a_flag(self):
        text = ("000001 -20  0.0 2500 ~  K1ABC W9XYZ EN37                      a2\n"
                "000001 -7 -1.3 1012 ~  CQ K1ABC FN42                        \n"
                "<DecodeFinished>   0   2        0\n")
        self.assertEqual(decodes(text), [(-20, 0.0, 2500, "K1ABC W9XYZ EN37", "a2"),
                                          (-7, -1.3, 1012, "CQ K1ABC FN42", "")])
        self.assertEqual(decodes("<DecodeFinished>   0   0        0\n"), [])

    def test_pilot_pitch_per_second_follows_a_glide(self):
        # One second at 1000 Hz, one at 1010 Hz, one at 985 Hz, in noise, at 12 kHz.
        rate = 12000
        rng = random.Random(3)
        samples, phase = [], 0.0
        for hz in (1000.0, 1010.0, 985.0):
            for _ in range(rate):
                phase += 2 * math.pi * hz / rate
                samples.append(int(8000 * math.sin(phase) + rng.gauss(0.0, 3000)))
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "pilot.wav")
            with wave.open(path, "wb") as w:
                w.setnchannels(1)
                w.setsampwidth(2)
                w.setframerate(rate)
                w.writeframes(struct.pack("<%dh" % len(samples), *samples))
            pitches = pilot_pitches(path)
        self.assertEqual(len(pitches), 3)
        for got, want in zip(pitches, (1000.0, 1010.0, 985.0)):
            self.assertAlmostEqual(got, want, delta=0.3)


class ImageTest(unittest.TestCase):
    def test_ppm_with_comment_parses_and_crops(self):
        pixels = bytes(range(2 * 3 * 3))  # 3 x 2 pixels
        img = Image.from_ppm(b"P6\n# made by hand\n3 2\n255\n" + pixels)
        self.assertEqual((img.width, img.height), (3, 2))
        self.assertEqual(img.pixel(2, 1), (15, 16, 17))
        part = img.crop(1, 1, 5, 5)  # clipped at the image's edge
        self.assertEqual((part.width, part.height), (2, 1))
        self.assertEqual(part.pixel(0, 0), (12, 13, 14))

    def test_sixteen_bit_and_truncated_ppm_are_refused(self):
        with self.assertRaises(ValueError):
            Image.from_ppm(b"P6\n1 1\n65535\n\x00\x00\x00\x00\x00\x00")
        with self.assertRaises(ValueError):
            Image.from_ppm(b"P6\n2 2\n255\n\x00\x00\x00")

    def test_png_holds_the_pixels(self):
        img = Image(2, 2, bytes([255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9]))
        data = img.png()
        self.assertTrue(data.startswith(b"\x89PNG\r\n\x1a\n"))
        idat = data.index(b"IDAT")
        length = struct.unpack(">I", data[idat - 4:idat])[0]
        raw = zlib.decompress(data[idat + 4:idat + 4 + length])
        self.assertEqual(raw, b"\x00" + img.rgb[:6] + b"\x00" + img.rgb[6:])

    def test_changed_pixels_counts_only_real_changes(self):
        a = solid(10, 10, (100, 100, 100))
        b = Image(10, 10, bytearray(a.rgb))
        b.rgb[3 * 55] = 110  # below the threshold
        b.rgb[3 * 56 + 2] = 200
        b.rgb[3 * 99 + 1] = 0
        self.assertEqual(changed_pixels(a, Image(10, 10, bytes(b.rgb))), 2)
        with self.assertRaises(ValueError):
            changed_pixels(a, solid(10, 9, (0, 0, 0)))

    def test_ramp_colours_at_the_scheme_boundaries(self):
        self.assertEqual(ramp_colour(0), (0, 0, 0))
        self.assertEqual(ramp_colour(43), (0, 0, 255))
        self.assertEqual(ramp_colour(87), (0, 255, 255))
        self.assertEqual(ramp_colour(119), (0, 255, 0))
        self.assertEqual(ramp_colour(100), (0, 255, 152))
        self.assertEqual(ramp_colour(154), (255, 255, 0))
        self.assertEqual(ramp_colour(217), (255, 0, 0))
        self.assertEqual(ramp_colour(255), (255, 0, 128))

    def test_column_levels_find_a_bright_column_and_skip_foreign_colours(self):
        width, height = 20, 6
        rgb = bytearray(ramp_colour(50) * (width * height))
        for y in range(height):
            i = (y * width + 7) * 3
            rgb[i:i + 3] = bytes(ramp_colour(130))
            i = (y * width + 12) * 3
            rgb[i:i + 3] = b"\xff\xff\xff"  # the tuned-frequency line is not a ramp colour
        levels = column_levels(Image(width, height, bytes(rgb)), 0, 0, width, height)
        self.assertAlmostEqual(levels[7], 130, delta=1)
        self.assertAlmostEqual(levels[3], 50, delta=1)
        self.assertIsNone(levels[12])

    def test_colour_run_measures_a_bar(self):
        img = solid(30, 3, (60, 60, 60))
        rgb = bytearray(img.rgb)
        for x in range(1, 12):
            i = (1 * 30 + x) * 3
            rgb[i:i + 3] = bytes(L.SMETER_BAR_COLOUR)
        self.assertEqual(count_colour_run(Image(30, 3, bytes(rgb)), 1, 0, 30, L.SMETER_BAR_COLOUR), 11)


class LayoutTest(unittest.TestCase):
    def test_spectrum_positions(self):
        # 1024 bins over 192 kHz, 584 of them visible from window x = 8: the
        # tuned frequency sits at bin 512, which is x = 8 + 512 - 220.
        self.assertEqual(L.spectrum_x(7100000, 7100000), 300)
        self.assertAlmostEqual(L.spectrum_x(7100000 + 18750, 7100000), 400)
        self.assertAlmostEqual(L.spectrum_x(7100000 - 187.5 * 292, 7100000), 8)

    def test_menu_positions_of_the_keypad(self):
        self.assertEqual(L.menu_centre(11), (156, 340))
        self.assertEqual(L.menu_centre(L.number_pad_position(9)), (528, 340))
        self.assertEqual(L.menu_centre(L.number_pad_position(0)), (156, 388))
        self.assertEqual(L.menu_centre(L.server_position(1)), (280, 436))


if __name__ == "__main__":
    unittest.main()
