#!/usr/bin/python3
"""The QtRadio path of orvo as a user meets it: -q on a first start, and back-end switches from the menu.

The simulator's QtRadio receivers rotate their spectra by an LO offset (9000 Hz unless --lo-offset says otherwise)
and state it in every spectrum packet, as most real QtRadio servers do. A user reaches both back-ends of one
server through "-p <address>" and the Connect button alone, on the standard ports 8000 (QtRadio) and 8008
(native): so the run goes into a network of its own (a private network namespace, as root), where the simulator
takes those ports. The real program runs in a private X server and sound server with fresh settings:

1. "orvo -q": Connect dials port 8000, not 8008; the waterfall draws a carrier at its true frequency; a carrier
   1 kHz inside the passband sounds as a 1 kHz tone (the audio stream was started); after OFF the settings file
   keeps QTRADIO_MODE 1.
2. Without -q: native first; then QtRadio "on" from the menu and Connect, then "off" and Connect again. Each
   back-end plays the tone on its first connection after the switch, without a restart.

Exit codes: 0 passed, 1 a step failed, 77 skipped (a program or tool is missing, or no private network).
"""

import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from e2elib import layout as L  # noqa: E402
from e2elib.image import changed_pixels, column_levels  # noqa: E402
from e2elib.netns import enter_private_network, in_private_network  # noqa: E402
from e2elib.peers import connected_to, pause, wait_connected  # noqa: E402
from e2elib.procs import Skip, StepFailure, wait_until  # noqa: E402
from run_e2e import CARRIER_20M, TONE_HZ, Suite, run_suite  # noqa: E402
from run_endings import command_values, read_settings  # noqa: E402

QTRADIO_PORT = 8000  # receiver 0 of a QtRadio server
NATIVE_PORT = 8008
PORTS = {"QtRadio": QTRADIO_PORT, "native": NATIVE_PORT}
SERVER = ["-p", "127.0.0.1"]
SPAN_HZ = 192000   # the simulator's spectrum sample rate
BINS = 1024        # the spectrum size of fresh settings
# Tuned 20 kHz above the carrier: its column stands clear of the passband drawn at the centre.
WATERFALL_TUNE = CARRIER_20M + 20000
# USB 1 kHz below the carrier: the carrier sounds as a 1 kHz tone.
TONE_TUNE = CARRIER_20M - TONE_HZ


class QtRadioSuite(Suite):
    def __init__(self, args):
        super().__init__(args)
        self.sim_ports = {"native_port": NATIVE_PORT, "qtradio_port": QTRADIO_PORT}

    def check_prerequisites(self):
        super().check_prerequisites()
        if not in_private_network():
            raise Skip("the standard ports 8000 and 8008 need a network of the run's own: run as root, with "
                       "unshare and ip")

    def run(self):
        with self.step("start Xvfb, a sound server with a null sink and the simulator on 8000 and 8008"):
            self.set_up()
        self.run_first_start_with_q()
        self.run_switches()

    def press_connect(self, back_end):
        """Connect, and nothing else: the back-end dials the -p address on its own standard port."""
        self.click(L.centre(L.CONNECT))
        pid = self.program.process.pid
        other = "native" if back_end == "QtRadio" else "QtRadio"
        if not wait_connected(pid, PORTS[back_end], 5.0):
            raise StepFailure("Connect dialled no %s port %d%s" % (
                back_end, PORTS[back_end], "; orvo is connected to the %s port %d instead" % (other, PORTS[other])
                if connected_to(pid, PORTS[other]) else ""), [self.program.log_path])
        if connected_to(pid, PORTS[other]):
            raise StepFailure("orvo is connected to the %s port as well" % other, [self.program.log_path])

    # ----- 1: -q on fresh settings ------------------------------------------------------------------------------

    def run_first_start_with_q(self):
        with self.step("orvo -q on fresh settings: Connect dials the QtRadio port 8000"):
            self.fresh_start(1, ["-q"] + SERVER)
            self.press_connect("QtRadio")
        with self.step("the waterfall draws the 20 m carrier at its true frequency, not the LO offset away"):
            self.retune(WATERFALL_TUNE)
            self.click(L.right_half(L.MODE))  # LSB -> USB
            pause(6.0)  # thirty rows of waterfall after the retune
            img, path = self.shot("qtradio-waterfall")
            self.check_carrier_column(img, WATERFALL_TUNE, CARRIER_20M, path)
        with self.step("USB 1 kHz below the carrier: a 1 kHz tone, so the audio stream was started"):
            self.retune(TONE_TUNE)
            pause(0.8)
            self.expect_tone("qtradio-tone")
        with self.step("OFF: the settings file keeps QTRADIO_MODE 1"):
            self.off_and_check_mode(1, "orvo-run1.conf")

    def check_carrier_column(self, img, tuned, station, path):
        """The carrier's waterfall column lies where its frequency implies; else says how far off it is drawn."""
        levels = column_levels(img, self.win.left + L.SPECTRUM[0], self.win.top + L.WATERFALL_TOP + 2,
                               L.SPECTRUM[2], 30)
        known = sorted(v for v in levels if v is not None)
        if len(known) < L.SPECTRUM[2] // 2:
            raise StepFailure("the waterfall area shows no waterfall colours", [path])
        median = known[len(known) // 2]
        expected = int(round(L.spectrum_x(station, tuned, SPAN_HZ, BINS))) - L.SPECTRUM[0]
        # Wide enough to find the column drawn an LO offset of 9 kHz (48 bins) away.
        near = range(max(0, expected - 80), min(len(levels), expected + 81))
        peak = max(near, key=lambda i: levels[i] if levels[i] is not None else -1)
        if levels[peak] is None or levels[peak] < median + 15:
            raise StepFailure("no carrier column within 80 pixels of x=%d (median level %.0f)"
                              % (expected + L.SPECTRUM[0], median), [path])
        if abs(peak - expected) > 3:
            raise StepFailure("the carrier of %d Hz is drawn at x=%d, expected x=%d: %+.0f Hz off"
                              % (station, peak + L.SPECTRUM[0], expected + L.SPECTRUM[0],
                                 (peak - expected) * SPAN_HZ / float(BINS)), [path])

    def off_and_check_mode(self, wanted, saved_name):
        self.click(L.centre(L.OFF), settle=0)
        code = self.program.wait_exit(15.0)
        if code != 0:
            raise StepFailure("after OFF the program %s" % ("still runs" if code is None else
                                                           "ended with code %d" % code), [self.program.log_path])
        saved = os.path.join(self.out, saved_name)
        shutil.copy(self.settings_path, saved)
        got = command_values(read_settings(saved)).get("QTRADIO_MODE")
        if got != wanted:
            raise StepFailure("the settings file holds QTRADIO_MODE %r, expected %d" % (got, wanted), [saved])

    # ----- 2: back-end switches from the menu -------------------------------------------------------------------

    def run_switches(self):
        with self.step("without -q: Connect dials the native port 8008, USB 1 kHz below the carrier gives the tone"):
            self.fresh_start(2, SERVER)
            self.press_connect("native")
            self.retune(TONE_TUNE)
            self.click(L.right_half(L.MODE))  # LSB -> USB
            pause(0.8)
            self.expect_tone("native-tone")
        self.switch_and_hear(L.QTRADIO_ON, "QtRadio", "native")
        self.switch_and_hear(L.QTRADIO_OFF, "native", "QtRadio")
        with self.step("OFF: the settings file keeps QTRADIO_MODE 0"):
            self.off_and_check_mode(0, "orvo-run2.conf")

    def switch_and_hear(self, choice, to, left):
        with self.step("menu QtRadio \"%s\", then Connect: spectra and the tone from the %s back-end"
                       % ("on" if choice == L.QTRADIO_ON else "off", to)):
            self.menu(L.ROOT_NEXT, L.ROOT2_QTRADIO, choice)
            self.shot("menu-%s" % to)
            self.menu(L.BACK)
            if not wait_until(lambda: not connected_to(self.program.process.pid, PORTS[left]), 3.0):
                raise StepFailure("the %s back-end stays connected after the switch" % left,
                                  [self.program.log_path])
            pause(0.5)  # the Connect button shows the disconnect
            self.press_connect(to)
            pause(0.8)
            self.expect_frequency(TONE_TUNE)
            a, pa = self.region(L.SPECTRUM, "%s-spectrum-a" % to)
            pause(0.5)
            b, pb = self.region(L.SPECTRUM, "%s-spectrum-b" % to)
            if changed_pixels(a, b) < 300:
                raise StepFailure("the spectrum stands still after connecting the %s back-end" % to, [pa, pb])
            self.expect_tone("%s-tone-after-switch" % to)


def main():
    enter_private_network()
    return run_suite(QtRadioSuite, __doc__.splitlines()[0], "the QtRadio run passed; files in %s")


if __name__ == "__main__":
    sys.exit(main())
