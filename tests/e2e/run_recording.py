#!/usr/bin/python3
"""Recording what is heard, as an operator and a remote program start and stop it.

The real program, connected to the simulator and tuned so that a carrier sounds as a 1 kHz tone, records for 10 s
on "r 1" / "r 0" from the UDP remote control: the file lands in "Record/folder" under its UTC start, frequency and
mode, is 16-bit mono PCM at 8000 samples/s, lasts 10 s and holds the 1 kHz tone; the Rec button shows "REC" and the
time meanwhile. The R key and the Rec button start and stop it too, a retune by more than the passband starts a new
file, the QtRadio back-end records the same way, and a folder that cannot be written stops the recording with one
line.

Exit codes: 0 passed, 1 a step failed, 77 skipped (a program or tool is missing).
"""

import glob
import os
import re
import sys
import time
import wave

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from e2elib import layout as L  # noqa: E402
from e2elib.image import changed_pixels  # noqa: E402
from e2elib.peers import connected_to, pause, wait_connected  # noqa: E402
from e2elib.procs import StepFailure, wait_until  # noqa: E402
from e2elib.sound import Recording, rms_dbfs, strongest_tone  # noqa: E402
from run_e2e import CARRIER_40M, TONE_HZ, Suite, run_suite  # noqa: E402

REC = (8, 368, 80, 40)       # the Rec button of the scaled layout
KEY_R = 27                   # X key code of "r"
NAME = re.compile(r"^orvo_(\d{8}T\d{6}Z)_(\d+)_([A-Z]+\d*)(_\d+)?\.wav$")


class RecordingSuite(Suite):
    @property
    def folder(self):
        return os.path.join(self.private, "recordings")

    def write_first_settings(self):
        super().write_first_settings()
        with open(self.settings_path, "a") as f:
            f.write("\n[Record]\nfolder=%s\n" % self.folder)

    def files(self):
        return sorted(glob.glob(os.path.join(self.folder, "*.wav")))

    def wait_files(self, count, timeout=5.0):
        wait_until(lambda: len(self.files()) >= count, timeout)
        return self.files()

    def check_file(self, path, seconds, tolerance, tuned, mode):
        name = os.path.basename(path)
        match = NAME.match(name)
        if not match:
            raise StepFailure("recording named %r, not orvo_<UTC>_<Hz>_<mode>.wav" % name, [path])
        started = time.mktime(time.strptime(match.group(1), "%Y%m%dT%H%M%SZ")) - time.timezone
        if abs(started - time.time()) > 120:
            raise StepFailure("the name's start time %s is not now in UTC" % match.group(1), [path])
        if int(match.group(2)) != tuned or match.group(3) != mode:
            raise StepFailure("recording named %s, expected frequency %d and mode %s" % (name, tuned, mode), [path])
        with wave.open(path, "rb") as w:
            fmt = (w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getcomptype())
            frames = w.getnframes()
        if fmt != (1, 2, 8000, "NONE"):
            raise StepFailure("recording is %r, not 16-bit mono PCM at 8000 samples/s" % (fmt,), [path])
        length = frames / 8000.0
        if abs(length - seconds) > tolerance:
            raise StepFailure("recording lasts %.2f s, expected %.1f s" % (length, seconds), [path])
        return Recording.load(path)

    def rec_button(self, tag):
        return self.region(REC, tag)

    def run(self):
        with self.step("start Xvfb, a sound server, the simulator, and orvo with a recording folder"):
            self.set_up()
            self.fresh_start(1)
        with self.step("connect and tune USB 1 kHz below the 40 m carrier"):
            self.connect_to_simulator("server-menu")
            self.retune(CARRIER_40M - TONE_HZ)
            self.click(L.right_half(L.MODE))
            pause(1.0)
            idle, _ = self.rec_button("rec-idle")
        with self.step("\"r 1\" ... 10 s ... \"r 0\" from the remote control: one file of 10 s with the 1 kHz tone"):
            self.remote.send("r 1")
            started = time.monotonic()
            pause(2.5)
            showing, path = self.rec_button("rec-running")
            if changed_pixels(idle, showing) < 20:
                raise StepFailure("the Rec button shows no REC mark while recording", [path])
            pause(10.0 - (time.monotonic() - started))
            self.remote.send("r 0")
            pause(1.5)
            stopped, path = self.rec_button("rec-stopped")
            if changed_pixels(idle, stopped) > 10:
                raise StepFailure("the Rec button still shows the REC mark after \"r 0\"", [path])
            files = self.wait_files(1)
            if len(files) != 1:
                raise StepFailure("%d recordings in the folder, expected one" % len(files), files)
            rec = self.check_file(files[0], 10.0, 0.6, CARRIER_40M - TONE_HZ, "USB")
            middle = rec.window(1.0, rec.seconds - 2.0)
            freq, share = strongest_tone(middle.samples, middle.rate, low=300.0, high=3000.0)
            level = rms_dbfs(middle.samples)
            print("     %s: %.2f s, strongest tone %.1f Hz with %.0f %% of the power at %.1f dBFS"
                  % (os.path.basename(files[0]), rec.seconds, freq, 100 * share, level))
            if abs(freq - TONE_HZ) > 5 or share < 0.5 or level < -40:
                raise StepFailure("the recording holds %.1f Hz with %.0f %% of the power at %.1f dBFS, not the "
                                  "%d Hz tone" % (freq, 100 * share, level, TONE_HZ), files)
        with self.step("the R key starts and stops a second file"):
            self.win.key(KEY_R)
            pause(2.0)
            self.win.key(KEY_R)
            files = self.wait_files(2)
            if len(files) != 2:
                raise StepFailure("%d recordings after the R key, expected two" % len(files), files)
            self.check_file(files[-1] if files[-1] != files[0] else files[0], 2.0, 0.7, CARRIER_40M - TONE_HZ, "USB")
        with self.step("the Rec button starts one; a retune by 5 kHz goes on in a new file"):
            self.click(L.centre(REC))
            pause(1.5)
            self.retune(CARRIER_40M - TONE_HZ + 5000)
            pause(1.5)
            self.click(L.centre(REC))
            files = self.wait_files(4)
            if len(files) != 4:
                raise StepFailure("%d recordings, expected four" % len(files), files)
            names = [os.path.basename(p) for p in files]
            if not any("_%d_USB" % (CARRIER_40M - TONE_HZ + 5000) in n for n in names):
                raise StepFailure("no file named with the new frequency: %s" % ", ".join(names), files)
        with self.step("QtRadio back-end: \"r 1\" ... 3 s ... \"r 0\" records the tone as well"):
            self.menu(L.ROOT_NEXT, L.ROOT2_QTRADIO, L.QTRADIO_ON, L.BACK)
            pid = self.program.process.pid
            if not wait_until(lambda: not connected_to(pid, self.sim.ports["native"]), 3.0):
                raise StepFailure("the native back-end stays connected after the switch", [self.program.log_path])
            pause(2.5)  # the QtRadio directory arrives after the switch
            self.menu(L.ROOT_SERVER)
            _, menu_path = self.shot("qtradio-server-menu")
            self.menu(L.server_position(1), L.BACK)
            self.click(L.centre(L.CONNECT))
            if not wait_connected(pid, self.sim.ports["qtradio"][0], 8.0):
                raise StepFailure("no connection to the simulator's QtRadio port", [menu_path, self.program.log_path])
            self.retune(CARRIER_40M - TONE_HZ)
            pause(1.5)
            before = set(self.files())
            self.remote.send("r 1")
            pause(3.0)
            self.remote.send("r 0")
            wait_until(lambda: len(self.files()) > len(before), 5.0)
            new = [p for p in self.files() if p not in before]
            if len(new) != 1:
                raise StepFailure("%d new recordings from the QtRadio back-end, expected one" % len(new), new)
            rec = self.check_file(new[0], 3.0, 0.7, CARRIER_40M - TONE_HZ, "USB")
            middle = rec.window(0.5, rec.seconds - 1.0)
            freq, share = strongest_tone(middle.samples, middle.rate, low=300.0, high=3000.0)
            print("     %s: %.2f s, strongest tone %.1f Hz with %.0f %% of the power"
                  % (os.path.basename(new[0]), rec.seconds, freq, 100 * share))
            if abs(freq - TONE_HZ) > 5 or share < 0.5:
                raise StepFailure("the QtRadio recording holds %.1f Hz with %.0f %% of the power" % (freq, 100 * share),
                                  new)
        with self.step("a folder that cannot be written: the recording stops with one line"):
            blocker = os.path.join(self.private, "not-a-folder")
            with open(blocker, "w") as f:
                f.write("a file where the folder should be\n")
            self.program.stop()
            with open(self.settings_path) as f:
                text = f.read()
            with open(self.settings_path, "w") as f:
                f.write(text.replace("folder=%s" % self.folder, "folder=%s" % os.path.join(blocker, "sub")))
            self.start_program(2)
            if not wait_until(lambda: self.remote.ask_frequency(0.3), 5.0, interval=0.05):
                raise StepFailure("the remote control does not answer", [self.program.log_path])
            self.remote.send("r 1")
            if not wait_until(lambda: "recording stopped:" in self.program.process.log_text(), 5.0):
                raise StepFailure("no \"recording stopped\" line", [self.program.log_path])
            lines = [l for l in self.program.process.log_text().splitlines() if "recording stopped:" in l]
            if len(lines) != 1:
                raise StepFailure("%d \"recording stopped\" lines" % len(lines), [self.program.log_path])
            pause(0.5)
            shown, path = self.rec_button("rec-after-failure")
            if changed_pixels(idle, shown) > 10:
                raise StepFailure("the Rec button shows REC after the recording failed", [path])


def main():
    return run_suite(RecordingSuite, __doc__.splitlines()[0], "recording run passed; files in %s")


if __name__ == "__main__":
    sys.exit(main())
