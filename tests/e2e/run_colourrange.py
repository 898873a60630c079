#!/usr/bin/python3
"""The waterfall's automatic colour range on a first start, over quiet and noisy bands and a real server's levels.

A new user starts with the colour range following the noise floor. For each of three band noise densities of the
simulator (-150, -130 and -100 dBm/Hz, with a strong carrier of -50 dBm in view) and for the spectra of the field
recording of a real QtRadio server (replayed with their own headers and levels by bench/fieldpeer.py), the real
program is started on fresh settings, connected, and looked at 5 s later: the waterfall's median pixel must lie in
the lower third of the colour map and the strongest carrier's column in its top quarter. Then the Min slider is
moved (the range stays where the user put it, for that server) and the "A" key makes it follow the noise again.

The servers listen on the standard ports (8008 native, 8000 QtRadio), reached with "-p 127.0.0.1" and Connect, so
the run goes into a network of its own (a private network namespace, as root). A small picture of each waterfall is
kept in the output directory (colourrange-*.png); docs/ holds copies.

Exit codes: 0 passed, 1 a step failed, 77 skipped (a program or tool is missing, or no private network).
"""

import math
import os
import struct
import sys
import wave

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from e2elib import layout as L  # noqa: E402
from e2elib.image import Image, ramp_index  # noqa: E402
from e2elib.netns import enter_private_network, in_private_network  # noqa: E402
from e2elib.peers import SimServer, pause, wait_connected  # noqa: E402
from e2elib.procs import Skip, StepFailure, wait_until  # noqa: E402
from run_e2e import Suite, run_suite  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
FIELDPEER = os.path.join(HERE, "..", "..", "bench", "fieldpeer.py")
FIELD_DIR = next((p for p in (os.path.join(HERE, "..", "..", "..", "shared", "field"),
                              os.path.join(HERE, "..", "..", "..", "..", "shared", "field"))
                  if os.path.isdir(p)), None)
NATIVE_PORT = 8008
QTRADIO_PORT = 8000
START_FREQUENCY = 7100000
CARRIER_DIAL = 7079000        # a 1 kHz tone in USB: a carrier at 7080 kHz, 20 kHz below the start frequency
CARRIER_HZ = CARRIER_DIAL + 1000
CARRIER_DBM = -50
NOISE_DENSITIES = (-150, -130, -100)
SETTLE_S = 5.0
ROWS = 30                     # the newest 3 s of the waterfall (10 frames a second)
KEY_A = 38                    # X key code of "a"
ATT, ATT_MINUS_30 = 5, 2      # Root page "Att", and its "-30 dB"


def write_tone_wav(path, hz=1000, rate=8000, seconds=2):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(b"".join(struct.pack("<h", int(12000 * math.sin(2 * math.pi * hz * i / rate)))
                               for i in range(rate * seconds)))


def half_size(img):
    """Every other pixel of every other row: a small picture for the documentation."""
    rows = []
    for y in range(0, img.height, 2):
        row = img.rgb[y * img.width * 3:(y + 1) * img.width * 3]
        rows.append(b"".join(row[x * 3:x * 3 + 3] for x in range(0, img.width, 2)))
    return Image((img.width + 1) // 2, (img.height + 1) // 2, b"".join(rows))


class ColourRangeSuite(Suite):
    def __init__(self, args):
        super().__init__(args)
        self.sim_ports = {"native_port": NATIVE_PORT, "qtradio_port": 0}
        self.sim_extra = []
        self.field_peer = None
        self.pictures = {}

    def check_prerequisites(self):
        super().check_prerequisites()
        if not in_private_network():
            raise Skip("the standard ports 8000 and 8008 need a network of the run's own: run as root, with "
                       "unshare and ip")

    def make_simserver(self):
        return SimServer(self.group, self.args.simserver, os.path.join(self.out, "simserver.log"),
                         extra_args=self.sim_extra, **self.sim_ports)

    # ----- measuring the waterfall ------------------------------------------------------------------------------

    def waterfall(self, tag):
        img, path = self.shot(tag)
        x0 = self.win.left + L.SPECTRUM[0]
        y0 = self.win.top + L.WATERFALL_TOP + 1
        region = img.crop(x0, self.win.top + L.SPECTRUM[1], L.SPECTRUM[2], L.SPECTRUM[3])
        small = half_size(region)
        small.save_png(os.path.join(self.out, "colourrange-%s.png" % tag))
        self.pictures[tag] = small
        cache = {}
        columns = []
        everything = []
        for x in range(x0, x0 + L.SPECTRUM[2]):
            values = []
            for y in range(y0, y0 + ROWS):
                p = img.pixel(x, y)
                if p not in cache:
                    cache[p] = ramp_index(p)
                if cache[p] is not None:
                    values.append(cache[p])
            everything.extend(values)
            columns.append(sum(values) / len(values) if len(values) > ROWS // 2 else None)
        if len(everything) < L.SPECTRUM[2] * ROWS // 2:
            raise StepFailure("the waterfall shows no colours of the colour map", [path])
        everything.sort()
        return everything[len(everything) // 2], columns, path

    def expect_readable(self, tag, carrier_x=None):
        median, columns, path = self.waterfall(tag)
        if carrier_x is None:
            known = [(v, i) for i, v in enumerate(columns) if v is not None]
            carrier, at = max(known)
        else:
            near = [(columns[i], i) for i in range(max(0, carrier_x - 3), min(len(columns), carrier_x + 4))
                    if columns[i] is not None]
            if not near:
                raise StepFailure("no waterfall colours at the carrier's column x=%d" % carrier_x, [path])
            carrier, at = max(near)
        print("     %s: median pixel %.0f of 255, strongest carrier %.0f at x=%d" % (tag, median, carrier, at))
        if median >= 256 / 3.0:
            raise StepFailure("%s: the waterfall's median pixel is colour %.0f of 255, not in the lower third"
                              % (tag, median), [path])
        if carrier < 192:
            raise StepFailure("%s: the strongest carrier's column is colour %.0f of 255, not in the top quarter"
                              % (tag, carrier), [path])
        return median, carrier

    # ----- the scenario -----------------------------------------------------------------------------------------

    def connect(self, port):
        self.click(L.centre(L.CONNECT))
        if not wait_connected(self.program.process.pid, port, 8.0):
            raise StepFailure("orvo did not connect to port %d" % port, [self.program.log_path])

    def run(self):
        wav = None
        for n, density in enumerate(NOISE_DENSITIES):
            with self.step("simulator at %d dBm/Hz with a %d dBm carrier: readable 5 s after Connect"
                           % (density, CARRIER_DBM)):
                if wav is None:
                    self.set_up_run_directory()
                    wav = os.path.join(self.private, "carrier.wav")
                    write_tone_wav(wav)
                self.sim_extra = ["--noise-dbm-hz", str(density),
                                  "--audio-station", "%d,%s,%d,usb" % (CARRIER_DIAL, wav, CARRIER_DBM)]
                self.restart_simulator()
                self.fresh_start(n + 1, ["-p", "127.0.0.1"])
                self.connect(NATIVE_PORT)
                pause(SETTLE_S)
                x = int(round(L.spectrum_x(CARRIER_HZ, START_FREQUENCY))) - L.SPECTRUM[0]
                self.expect_readable("sim%d" % -density, x)
            if density == -130:
                self.run_steady_and_attenuated(x)
                self.run_manual_and_back(x)
            self.program.stop()
        self.run_field(len(NOISE_DENSITIES) + 1)

    def set_up_run_directory(self):
        self.set_up()

    def restart_simulator(self):
        if self.sim:
            self.group.stop(self.sim.process)
        self.sim = self.make_simserver()
        self.sim.start()

    def run_steady_and_attenuated(self, carrier_x):
        with self.step("the range holds still on a steady band"):
            first, _, path = self.waterfall("steady-a")
            pause(3.0)
            second, _, path2 = self.waterfall("steady-b")
            if abs(first - second) > 6:
                raise StepFailure("the waterfall's median moved from colour %.0f to %.0f on a steady band"
                                  % (first, second), [path, path2])
        with self.step("the attenuator at -30 dB: readable again within 3 s"):
            self.menu(ATT, ATT_MINUS_30, 0)
            pause(3.0)
            self.expect_readable("attenuated", carrier_x)

    def run_manual_and_back(self, carrier_x):
        with self.step("moving Min by hand keeps the range where the user put it"):
            # The bottom of the Min slider: its lowest value, far below the noise.
            x, y, w, h = 736, 160, 48, 144
            self.click((x + w // 2, y + h - 4))
            pause(2.0)
            median, _, path = self.waterfall("manual-min")
            pause(2.0)
            again, _, path2 = self.waterfall("manual-min-later")
            if abs(median - again) > 12:
                raise StepFailure("the range moved by itself after Min was set: median %.0f, then %.0f"
                                  % (median, again), [path, path2])
        with self.step("the A key makes the range follow the noise again"):
            self.win.key(KEY_A)
            pause(SETTLE_S)
            self.expect_readable("auto-again", carrier_x)

    def run_field(self, run_no):
        capture = os.path.join(FIELD_DIR, "real-qtradio.pcap.xz") if FIELD_DIR else None
        arrivals = os.path.join(FIELD_DIR, "real-qtradio-arrivals.csv") if FIELD_DIR else None
        if not capture or not os.path.exists(capture) or not os.path.exists(arrivals):
            raise Skip("no field recording next to the source tree (shared/field)")
        with self.step("a real QtRadio server's spectra (field recording): readable 5 s after Connect"):
            log = os.path.join(self.out, "fieldpeer.log")
            self.field_peer = self.group.start(
                "fieldpeer", [sys.executable, "-W", "ignore", FIELDPEER, "--arrivals", arrivals, "--spectra", capture,
                              "--listen", str(QTRADIO_PORT)], log_path=log)
            if not wait_until(lambda: "port=" in open(log).read() or not self.field_peer.running(), 30.0):
                raise StepFailure("the field peer did not start", [log])
            self.fresh_start(run_no, ["-q", "-p", "127.0.0.1"])
            self.connect(QTRADIO_PORT)
            pause(SETTLE_S)
            self.expect_readable("field")
        # The four first views one above the other, for the documentation.
        shown = [self.pictures[t] for t in ("sim150", "sim130", "sim100", "field") if t in self.pictures]
        Image(shown[0].width, sum(p.height for p in shown), b"".join(p.rgb for p in shown)).save_png(
            os.path.join(self.out, "colourrange.png"))


def main():
    enter_private_network()
    return run_suite(ColourRangeSuite, __doc__.splitlines()[0],
                     "colour range run passed; pictures of each waterfall in %s")


if __name__ == "__main__":
    sys.exit(main())
