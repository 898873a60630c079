#!/usr/bin/python3
"""Nothing is lost when orvo is ended while it streams: SIGTERM, SIGINT, the OFF button and SIGKILL.

For each ending, the real program starts with a fresh settings directory in a private X server and sound server,
connects to the simulator through its downloaded server menu, and receives spectra and audio. It is retuned over
the remote-control port and by clicks, a memory is stored and the band memory filled from the menus, and the last
state is set; then the program is ended that way while the spectrum still moves. The settings file it leaves
behind must hold that last state, the memory and the band memory. SIGKILL stands for a pulled plug: it comes 3 s
after the last change, and the program has no chance to write anything at its end.

Exit codes: 0 passed, 1 a step failed, 77 skipped (a program or tool is missing).
"""

import configparser
import os
import shutil
import signal
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from e2elib import layout as L  # noqa: E402
from e2elib.image import changed_pixels  # noqa: E402
from e2elib.peers import pause  # noqa: E402
from e2elib.procs import Skip, StepFailure, wait_until  # noqa: E402
from e2elib.sound import rms_dbfs  # noqa: E402
from run_e2e import Suite, run_suite  # noqa: E402

MODE_LSB, MODE_USB, MODE_DSB = 0, 1, 2
BAND_20M_SLOT = 5         # band memory slot of 20 m (band number 5), settings element 6
MEMORY_SLOT = 2           # memory chosen at position 2 of the store menu, settings element 3
FORTY_METRE_EDGE = 7000000  # the 40 m band memory's start: the band's lower edge, USB


def click_off(suite):
    suite.click(L.centre(L.OFF), settle=0)


def send_signal(number):
    return lambda suite: os.kill(suite.program.process.pid, number)


def pull_plug(suite):
    pause(3.0)
    os.kill(suite.program.process.pid, signal.SIGKILL)


# How the program is ended, its exit code then, and a frequency of its own for each, so no run can pass on
# another's file.
ENDINGS = [
    ("SIGTERM", send_signal(signal.SIGTERM), 0, 14121000),
    ("SIGINT", send_signal(signal.SIGINT), 0, 14132000),
    ("OFF button", click_off, 0, 14143000),
    ("SIGKILL 3 s after the last change", pull_plug, -signal.SIGKILL, 14154000),
]


def read_settings(path):
    """The settings file as {section: {key: value}}; the toolkit writes keys such as Config\\3\\val."""
    parser = configparser.ConfigParser(interpolation=None, strict=False)
    parser.optionxform = str
    with open(path, encoding="utf-8") as f:
        parser.read_file(f)
    return {section: dict(parser.items(section)) for section in parser.sections()}


def command_values(settings):
    control = settings.get("Control", {})
    values = {}
    for index in range(1, int(control.get("Config\\size", "0")) + 1):
        name = control.get("Config\\%d\\name" % index)
        if name is not None:
            values[name] = int(control.get("Config\\%d\\val" % index, "0"))
    return values


def slot(settings, array, index):
    """Slot index (from 0) of the array "Mem" or "MemBand" in group display_touch."""
    group = settings.get("display_touch", {})
    prefix = "%s\\%d\\" % (array, index + 1)
    return {key[len(prefix):]: int(value) for key, value in group.items() if key.startswith(prefix)}


class EndingSuite(Suite):
    def run(self):
        with self.step("start Xvfb, a sound server with a null sink and the simulator on free ports"):
            self.set_up()
        for run_no, (name, end, exit_code, frequency) in enumerate(ENDINGS, start=1):
            self.run_ending(run_no, name, end, exit_code, frequency)

    def fresh_settings(self):
        shutil.rmtree(os.path.join(self.config_home, "sdr"), ignore_errors=True)
        self.write_first_settings()

    def spectrum_moves(self, tag):
        a, pa = self.region(L.SPECTRUM, tag + "-a")
        pause(0.5)
        b, pb = self.region(L.SPECTRUM, tag + "-b")
        changed = changed_pixels(a, b)
        if changed < 300:
            raise StepFailure("only %d pixels of the spectrum changed in 0.5 s" % changed, [pa, pb])

    def audio_flows(self, tag):
        if not wait_until(lambda: self.pulse.playing_streams() > 0, 5.0):
            raise StepFailure("orvo plays no stream on the sound server", [self.program.log_path])
        rec, path = self.record(tag, seconds=1.5)
        level = rms_dbfs(rec.samples)
        if level < -100.0:
            raise StepFailure("the null sink receives digital silence (%.1f dBFS)" % level, [path])

    def run_ending(self, run_no, name, end, exit_code, frequency):
        final = 7000000 + frequency % 100000  # somewhere on 40 m, away from the band's start
        with self.step("%s: fresh settings, start, connect; spectra and audio flow" % name):
            self.fresh_settings()
            self.start_program(run_no)
            if not wait_until(lambda: self.remote.ask_frequency(0.3), 5.0, interval=0.05):
                raise StepFailure("the remote control does not answer", [self.program.log_path])
            self.connect_to_simulator("%s-server-menu" % run_no)
            self.spectrum_moves("%d-streaming" % run_no)
            self.audio_flows("%d-audio" % run_no)
        with self.step("%s: retune to %d Hz USB and store memory %d" % (name, frequency, MEMORY_SLOT + 1)):
            self.retune(frequency)
            self.click(L.right_half(L.MODE))  # LSB -> USB
            self.menu(L.ROOT_STORE, MEMORY_SLOT)
        with self.step("%s: Band 40 m keeps the 20 m state in the band memory" % name):
            self.menu(L.ROOT_BAND, L.BAND_40M, L.BACK)
            self.expect_frequency(FORTY_METRE_EDGE)
        with self.step("%s: last state %d Hz DSB, still streaming, then the ending" % (name, final)):
            self.retune(final)
            self.click(L.right_half(L.MODE))  # USB -> DSB
            self.spectrum_moves("%d-before-end" % run_no)
            end(self)
            code = self.program.wait_exit(15.0)
            if code != exit_code:
                raise StepFailure("after %s the program %s" % (name, "still runs" if code is None else
                                                               "ended with code %d" % code),
                                  [self.program.log_path])
        with self.step("%s: the settings file holds the last state, the memory and the band memory" % name):
            saved = os.path.join(self.out, "orvo-run%d.conf" % run_no)
            shutil.copy(self.settings_path, saved)
            self.check_saved(read_settings(saved), frequency, final, saved)

    def check_saved(self, settings, frequency, final, path):
        problems = []

        def expect(what, got, wanted):
            if got != wanted:
                problems.append("%s is %r, expected %r" % (what, got, wanted))

        version = settings.get("Version", {})
        expect("Version/verint", version.get("verint"), "8")
        values = command_values(settings)
        expect("Control/Config size", len(values), 36)
        expect("RX_FREQ", values.get("RX_FREQ"), final)
        expect("TX_FREQ", values.get("TX_FREQ"), final)
        expect("MODE", values.get("MODE"), MODE_DSB)
        group = settings.get("display_touch", {})
        expect("display_touch/Mem size", group.get("Mem\\size"), "12")
        expect("display_touch/MemBand size", group.get("MemBand\\size"), "12")
        memory = slot(settings, "Mem", MEMORY_SLOT)
        expect("memory %d frequency" % (MEMORY_SLOT + 1), memory.get("rxFreq"), frequency)
        expect("memory %d mode" % (MEMORY_SLOT + 1), memory.get("mode"), MODE_USB)
        band = slot(settings, "MemBand", BAND_20M_SLOT)
        expect("20 m band memory frequency", band.get("rxFreq"), frequency)
        expect("20 m band memory mode", band.get("mode"), MODE_USB)
        # The other memories keep their defaults: nothing was shifted into a neighbouring slot.
        expect("memory 1 frequency", slot(settings, "Mem", 0).get("rxFreq"), 7000000)
        expect("memory 1 mode", slot(settings, "Mem", 0).get("mode"), MODE_LSB)
        if problems:
            raise StepFailure("; ".join(problems), [path, self.program.log_path])


def main():
    return run_suite(EndingSuite, __doc__.splitlines()[0], "every ending kept the state; files in %s")


if __name__ == "__main__":
    sys.exit(main())
