#!/usr/bin/python3
"""End-to-end run of orvo as a person and other programs meet it.

Starts a private X server, a private sound server with a null sink, the radio server simulator with its HTTP
directory on free loopback ports and the real orvo binary with a private settings directory, then works the
window with mouse clicks and key presses, looks at screenshots, listens to the null sink and talks to the
remote-control port. Every process started here is ended here, by its PID.

Exit codes: 0 passed, 1 a step failed (the step and the files that show it are printed), 77 skipped (a program
or tool is missing, or the program is not complete yet).
"""

import argparse
import contextlib
import os
import shutil
import signal
import socket
import sys
import tempfile
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from e2elib import layout as L  # noqa: E402
from e2elib.image import changed_pixels, column_levels, count_colour_run  # noqa: E402
from e2elib.peers import RemoteControl, SimServer, free_port, pause, wait_connected  # noqa: E402
from e2elib.procs import ProcessGroup, Skip, StepFailure, wait_until  # noqa: E402
from e2elib.pulse import PulseServer  # noqa: E402
from e2elib.sound import Recording, rms_dbfs, strongest_tone, tone_fraction  # noqa: E402
from e2elib.xdisplay import Window, XServer  # noqa: E402

SKIP = 77
TOOLS = ["Xvfb", "xdotool", "import", "pulseaudio", "pactl", "parec", "parecord"]

# Stations of the simulated band used below, and where they sound.
CARRIER_40M = 7050000    # an unmodulated carrier
CARRIER_20M = 14150000
EMPTY_40M = 7140000      # nothing within a passband of it
TONE_HZ = 1000           # a carrier 1 kHz inside the passband sounds as a 1 kHz tone


class Program:
    """One run of the orvo binary in the suite's display, sound server and settings directory."""

    def __init__(self, suite, run_no, extra_args=()):
        self.suite = suite
        self.run_no = run_no
        self.extra_args = list(extra_args)
        self.log_path = os.path.join(suite.out, "orvo-run%d.log" % run_no)
        self.process = None
        self.window = None

    def start(self):
        s = self.suite
        env = s.pulse.client_env(s.xserver.env(os.environ))
        env.pop("QT_QPA_PLATFORM", None)
        env["XDG_CONFIG_HOME"] = s.config_home
        env["HOME"] = s.home
        argv = [s.args.orvo, "-l", "0", "-v", "1"] + self.extra_args
        self.process = s.group.start("orvo", argv, env=env, log_path=self.log_path)
        wid = s.xserver.find_window("ORVO", self.process.running, timeout=20.0)
        if wid is None:
            code = self.process.wait(2.0)
            raise StepFailure("orvo showed no window titled \"ORVO\" (exit code %s)" % code, [self.log_path])
        self.window = Window(s.xserver, wid)
        return self.window

    def running(self):
        return self.process is not None and self.process.running()

    def wait_exit(self, timeout):
        return self.process.wait(timeout)

    def stop(self):
        if self.process:
            self.suite.group.stop(self.process)


class Suite:
    def __init__(self, args):
        self.args = args
        self.out = args.out
        self.group = ProcessGroup()
        self.step_no = 0
        self.shot_no = 0
        self.private = None
        self.xserver = None
        self.pulse = None
        self.sim = None
        self.remote = None
        self.udp_port = None
        self.rigctl_port = None
        self.program = None
        self.references = {}
        self.docs_shot = None
        self.sim_ports = {}  # free ports; a run in a network of its own may name fixed ones

    # ----- plumbing -------------------------------------------------------------------------------------------

    @contextlib.contextmanager
    def step(self, name):
        self.step_no += 1
        started = time.monotonic()
        print("[%2d] %s ..." % (self.step_no, name), flush=True)
        try:
            yield
        except StepFailure as failure:
            failure.step = "%d (%s)" % (self.step_no, name)
            raise
        print("[%2d] ok (%.1f s)" % (self.step_no, time.monotonic() - started), flush=True)

    def shot(self, tag):
        self.shot_no += 1
        img = self.xserver.screenshot()
        path = os.path.join(self.out, "%02d-%s.png" % (self.shot_no, tag))
        img.save_png(path)
        return img, path

    def record(self, tag, seconds=2.0):
        self.shot_no += 1
        path = os.path.join(self.out, "%02d-%s.wav" % (self.shot_no, tag))
        self.pulse.record(path, seconds)
        rec = Recording.load(path)
        # The first half second may still hold sound from before the change.
        return rec.window(0.5, rec.seconds - 0.5), path

    @property
    def win(self):
        return self.program.window

    def click(self, point, settle=0.25):
        self.win.click(*point, settle=settle)

    def menu(self, *positions):
        for p in positions:
            self.click(L.menu_centre(p))

    def expect_frequency(self, expected, evidence=(), timeout=3.0):
        got = self.remote.wait_frequency(expected, timeout)
        if got != expected:
            raise StepFailure("the remote control answers %s Hz, expected %d Hz" % (got, expected), evidence)

    def retune(self, hz):
        self.remote.send("f %d" % hz)
        self.expect_frequency(hz)

    # ----- set-up and tear-down ---------------------------------------------------------------------------------

    def check_prerequisites(self):
        for path, what in ((self.args.orvo, "orvo"), (self.args.simserver, "orvo-simserver")):
            if not os.access(path, os.X_OK):
                raise Skip("%s is not built (%s)" % (what, path))
        missing = [t for t in TOOLS if not shutil.which(t)]
        if missing:
            raise Skip("tools missing: %s (scripts/setup.sh installs them)" % ", ".join(missing))

    def set_up(self):
        if os.path.isdir(self.out):
            shutil.rmtree(self.out)
        os.makedirs(self.out)
        # Socket paths must stay short, so the run directory lives under /tmp.
        self.private = tempfile.mkdtemp(prefix="orvo-e2e-", dir="/tmp")
        self.config_home = os.path.join(self.private, "config")
        self.home = os.path.join(self.private, "home")
        os.makedirs(self.config_home)
        os.makedirs(self.home)
        self.xserver = XServer(self.group, os.path.join(self.out, "xvfb.log"))
        self.xserver.start()
        self.pulse = PulseServer(self.group, os.path.join(self.private, "pa"))
        self.pulse.start()
        self.sim = self.make_simserver()
        self.sim.start()
        # Ports of the run's own: a program running beside it on the default
        # ports (13222, 4532) is never reached, and cannot take the datagrams.
        self.udp_port = free_port()
        self.rigctl_port = free_port(socket.SOCK_STREAM)
        self.write_first_settings()
        self.remote = RemoteControl(self.udp_port)

    def make_simserver(self):
        return SimServer(self.group, self.args.simserver, os.path.join(self.out, "simserver.log"), **self.sim_ports)

    def write_first_settings(self):
        # The only settings written by hand: both directory addresses point at
        # the simulator (the native directory's key is the one ending in
        # "QtRadio"), so nothing is fetched from outside this machine, and the
        # remote and rig control use the run's own ports. The settings file
        # keeps the group "General" in the section "[%General]"; a plain
        # "[General]" holds keys without a group.
        os.makedirs(os.path.join(self.config_home, "sdr"))
        with open(self.settings_path, "w") as f:
            f.write("[%%General]\nserverUrl=%s\nserverUrlQtRadio=%s\n\n"
                    % (self.sim.directory_url(native=False), self.sim.directory_url(native=True)))
            f.write("[Remote]\nudpPort=%d\nrigctlPort=%d\n" % (self.udp_port, self.rigctl_port))

    @property
    def settings_path(self):
        return os.path.join(self.config_home, "sdr", "orvo.conf")

    def tear_down(self):
        if self.remote:
            self.remote.close()
        self.group.stop_all()
        if self.private:
            for name in ("pa.log",):
                src = os.path.join(self.private, "pa", name)
                if os.path.exists(src):
                    shutil.copy(src, os.path.join(self.out, "pulseaudio.log"))
            if os.path.exists(self.settings_path):
                shutil.copy(self.settings_path, os.path.join(self.out, "orvo.conf"))
            shutil.rmtree(self.private, ignore_errors=True)

    # ----- what the user sees -----------------------------------------------------------------------------------

    def region(self, rect, tag):
        img, path = self.shot(tag)
        return self.win.crop(img, rect), path

    def smeter_bar(self, tag):
        img, path = self.shot(tag)
        left = self.win.left + L.SMETER[0]
        length = count_colour_run(img, self.win.top + L.SMETER_BAR_ROW, left, left + L.SMETER[2],
                                  L.SMETER_BAR_COLOUR)
        return length, path

    def start_program(self, run_no, extra_args=()):
        self.program = Program(self, run_no, extra_args)
        self.program.start()
        return self.program

    def fresh_start(self, run_no, extra_args=(), extra_settings=""):
        """Starts the program on fresh settings (plus extra_settings) and waits for its remote control."""
        shutil.rmtree(os.path.join(self.config_home, "sdr"), ignore_errors=True)
        self.write_first_settings()
        if extra_settings:
            with open(self.settings_path, "a") as f:
                f.write(extra_settings)
        self.start_program(run_no, extra_args)
        if not wait_until(lambda: self.remote.ask_frequency(0.3), 5.0, interval=0.05):
            raise StepFailure("the remote control does not answer", [self.program.log_path])

    # ----- the scenario -----------------------------------------------------------------------------------------

    def run(self):
        with self.step("start Xvfb, a sound server with a null sink and the simulator on free ports"):
            self.set_up()
        with self.step("first start: a window titled ORVO of 800 x 480"):
            self.start_program(1)
            if (self.win.width, self.win.height) != (800, 480):
                raise StepFailure("window is %d x %d" % (self.win.width, self.win.height), [self.shot("window")[1]])
        with self.step("remote control answers the start frequency"):
            # The window can appear before the remote-control socket is bound.
            reply = wait_until(lambda: self.remote.ask_frequency(0.3), 5.0, interval=0.05)
            if reply != b"f      7100000\n":
                raise StepFailure("reply to \"F\" was %r" % reply, [self.program.log_path])
        self.run_first_start()
        self.run_after_off()
        self.run_after_sigterm()

    def run_first_start(self):
        with self.step("spectrum stands still before Connect"):
            pause(1.5)  # the first layout pass and paints after the window appears
            a, pa = self.region(L.SPECTRUM, "before-connect-a")
            pause(0.6)
            b, pb = self.region(L.SPECTRUM, "before-connect-b")
            if changed_pixels(a, b) > 50:
                raise StepFailure("the spectrum area changed without a server", [pa, pb])
        with self.step("choose the simulator from the downloaded directory and press Connect"):
            self.connect_to_simulator("server-menu")
        with self.step("spectrum moves from frame to frame"):
            a, pa = self.region(L.SPECTRUM, "connected-a")
            pause(0.5)
            b, pb = self.region(L.SPECTRUM, "connected-b")
            changed = changed_pixels(a, b)
            if changed < 300:
                raise StepFailure("only %d pixels of the spectrum changed in 0.5 s" % changed, [pa, pb])
        with self.step("a remote retune moves the frequency readout"):
            before, pb = self.region(L.RX_READOUT, "readout-before")
            self.retune(CARRIER_40M - TONE_HZ)
            pause(0.3)
            after, pa = self.region(L.RX_READOUT, "readout-after")
            if changed_pixels(before, after) < 20:
                raise StepFailure("the frequency readout did not change", [pb, pa])
        with self.step("Mode button to USB: the carrier 1 kHz above sounds as a 1 kHz tone"):
            lsb, _ = self.region(L.MODE, "mode-lsb")
            self.references["mode-lsb"] = lsb
            self.click(L.right_half(L.MODE))
            usb, path = self.region(L.MODE, "mode-usb")
            if changed_pixels(lsb, usb) < 10:
                raise StepFailure("the Mode button did not change", [path])
            self.references["mode-usb"] = usb
            pause(0.8)
            self.references["tone"] = self.expect_tone("usb-on-carrier")
        with self.step("Mode button back to LSB: the carrier above the passband is not heard"):
            self.click(L.left_half(L.MODE))
            lsb_again, path = self.region(L.MODE, "mode-lsb-again")
            if changed_pixels(lsb_again, self.references["mode-lsb"]) > 5:
                raise StepFailure("the Mode button does not show LSB again", [path])
            pause(0.8)
            self.expect_no_tone("lsb-beside-carrier")
        with self.step("keyboard: digits and Return tune to 7051 kHz, LSB hears the carrier below"):
            for digit in (7, 0, 5, 1):
                self.win.key(L.MAIN_ROW_DIGIT[digit])
            self.win.key(L.KEY_RETURN)
            self.expect_frequency(CARRIER_40M + TONE_HZ)
            pause(0.8)
            self.expect_tone("lsb-on-carrier")
            on_station, self.references["smeter-on"] = self.smeter_bar("smeter-on-station")
        with self.step("empty band: silence-level audio and a shorter S-meter bar"):
            self.retune(EMPTY_40M)
            pause(1.5)
            rec, path = self.record("empty-band")
            level = rms_dbfs(rec.samples)
            tone_level = self.references["tone"]
            if level > tone_level - 8.0:
                raise StepFailure("empty band plays at %.1f dBFS, the station at %.1f dBFS" % (level, tone_level),
                                  [path])
            empty, path_empty = self.smeter_bar("smeter-empty")
            if on_station < empty + 6:
                raise StepFailure("S-meter bar %d px on the station, %d px on empty band" % (on_station, empty),
                                  [self.references["smeter-on"], path_empty])
        with self.step("step buttons and arrow keys move by the 100 Hz step"):
            self.click(L.centre(L.STEP_UP))
            self.expect_frequency(EMPTY_40M + 100)
            self.win.key(L.KEY_RIGHT)
            self.expect_frequency(EMPTY_40M + 200)
            self.win.key(L.KEY_LEFT)
            self.expect_frequency(EMPTY_40M + 100)
            self.click(L.centre(L.STEP_DOWN))
            self.expect_frequency(EMPTY_40M)
        with self.step("number pad: Freq, 1 4 2 0 0, kHz"):
            self.menu(L.ROOT_FREQ)
            self.shot("number-pad")
            self.menu(*[L.number_pad_position(d) for d in (1, 4, 2, 0, 0)])
            self.menu(L.NUMBER_PAD_KHZ)
            self.expect_frequency(14200000)
        with self.step("keypad keys: KP0 opens the number pad, 1 4 . 7 4 Enter tune to 14074 kHz"):
            for key in ("0", "1", "4", ".", "7", "4", "enter"):
                self.win.key(L.KP[key])
            self.expect_frequency(14074000)
        with self.step("band menu: 40 m returns to the last 40 m frequency, 20 m to the last 20 m one"):
            self.menu(L.ROOT_BAND)
            self.shot("band-menu")
            self.menu(L.BAND_40M)
            self.expect_frequency(EMPTY_40M)
            self.menu(L.BAND_20M)
            self.expect_frequency(14074000)
            self.menu(L.BACK)
        with self.step("waterfall shows the 20 m carrier's column where its frequency implies"):
            tuned = CARRIER_20M + 20000
            self.retune(tuned)
            self.click(L.right_half(L.MODE))  # LSB -> USB
            pause(6.0)
            img, path = self.shot("waterfall")
            self.check_station_column(img, tuned, CARRIER_20M, path)
            self.docs_shot = self.win.crop(img, (0, 0, self.win.width, self.win.height))
            self.docs_shot.save_png(os.path.join(self.out, "program-at-work.png"))
        with self.step("memory: store in slot 3, retune, recall slot 3"):
            self.menu(L.ROOT_STORE, 3)
            self.retune(EMPTY_40M)
            self.click(L.left_half(L.MODE))  # USB -> LSB
            self.menu(L.ROOT_RECALL, 3)
            self.expect_frequency(CARRIER_20M + 20000)
            mode, path = self.region(L.MODE, "recalled-mode")
            if changed_pixels(mode, self.references["mode-usb"]) > 5:
                raise StepFailure("the recalled memory does not show USB", [path])
        with self.step("OFF ends the program with its state saved"):
            self.references["readout-before-off"], _ = self.region(L.RX_READOUT, "readout-before-off")
            self.click(L.centre(L.OFF), settle=0)
            code = self.program.wait_exit(15.0)
            if code != 0:
                raise StepFailure("after OFF the program %s" % ("still runs" if code is None else
                                                               "ended with code %d" % code),
                                  [self.program.log_path])
            if not os.path.exists(self.settings_path):
                raise StepFailure("no settings file after OFF", [self.program.log_path])

    def run_after_off(self):
        with self.step("second start after OFF: same frequency, mode and readout"):
            self.start_program(2)
            self.expect_frequency(CARRIER_20M + 20000)
            pause(0.5)
            readout, path = self.region(L.RX_READOUT, "readout-after-restart")
            if changed_pixels(readout, self.references["readout-before-off"]) > 5:
                raise StepFailure("the readout differs from the one before OFF", [path])
            mode, path = self.region(L.MODE, "mode-after-restart")
            if changed_pixels(mode, self.references["mode-usb"]) > 5:
                raise StepFailure("the Mode button does not show USB after the restart", [path])
        with self.step("memory 3 survives the restart"):
            self.retune(EMPTY_40M)
            self.menu(L.ROOT_RECALL, 3)
            self.expect_frequency(CARRIER_20M + 20000)
        with self.step("store LSB on 7051 kHz in slot 5, reconnect and hear the carrier"):
            self.retune(CARRIER_40M + TONE_HZ)
            self.click(L.left_half(L.MODE))  # USB -> LSB
            self.menu(L.ROOT_STORE, 5)
            self.connect_to_simulator("server-menu-run2")
            pause(0.8)
            self.expect_tone("after-restart")
        with self.step("SIGTERM ends the program with its state saved"):
            self.references["mode-before-term"], _ = self.region(L.MODE, "mode-before-term")
            os.kill(self.program.process.pid, signal.SIGTERM)
            code = self.program.wait_exit(15.0)
            if code != 0:
                raise StepFailure("after SIGTERM the program %s" % ("still runs" if code is None else
                                                                   "ended with code %d" % code),
                                  [self.program.log_path])

    def run_after_sigterm(self):
        with self.step("third start after SIGTERM: same frequency, mode and memories"):
            self.start_program(3)
            self.expect_frequency(CARRIER_40M + TONE_HZ)
            mode, path = self.region(L.MODE, "mode-after-term")
            if changed_pixels(mode, self.references["mode-lsb"]) > 5:
                raise StepFailure("the Mode button does not show LSB after the restart", [path])
            self.retune(EMPTY_40M)
            self.menu(L.ROOT_RECALL, 5)
            self.expect_frequency(CARRIER_40M + TONE_HZ)
            self.menu(L.ROOT_RECALL, 3)
            self.expect_frequency(CARRIER_20M + 20000)
        with self.step("OFF again"):
            self.click(L.centre(L.OFF), settle=0)
            if self.program.wait_exit(15.0) != 0:
                raise StepFailure("the program did not end cleanly after OFF", [self.program.log_path])

    # ----- checks used by several steps -------------------------------------------------------------------------

    def connect_to_simulator(self, tag):
        # Slot 1 of the server menu is the first line of the directory the
        # program downloaded from the simulator; only that line knows the
        # simulator's free port.
        self.menu(L.ROOT_SERVER)
        _, menu_path = self.shot(tag)
        self.menu(L.server_position(1), L.BACK)
        self.click(L.centre(L.CONNECT))
        if not wait_connected(self.program.process.pid, self.sim.ports["native"], 8.0):
            raise StepFailure("no TCP connection from orvo to the simulator's native port %d; see %s, %s"
                       % (self.sim.ports["native"], menu_path, self.program.log_path), [menu_path, self.program.log_path])

    def expect_tone(self, tag):
        rec, path = self.record(tag)
        fraction = tone_fraction(rec.samples, rec.rate, TONE_HZ)
        level = rms_dbfs(rec.samples)
        if fraction < 0.5 or level < -60.0:
            freq, share = strongest_tone(rec.samples, rec.rate)
            raise StepFailure("expected a %d Hz tone: it holds %.0f %% of the power at %.1f dBFS (strongest "
                              "tone %.0f Hz with %.0f %%)" % (TONE_HZ, 100 * fraction, level, freq, 100 * share),
                              [path])
        return level

    def expect_no_tone(self, tag):
        rec, path = self.record(tag)
        fraction = tone_fraction(rec.samples, rec.rate, TONE_HZ)
        level = rms_dbfs(rec.samples)
        if fraction > 0.2 and level > self.references["tone"] - 20.0:
            raise StepFailure("a %d Hz tone is still heard: %.0f %% of the power at %.1f dBFS"
                              % (TONE_HZ, 100 * fraction, level), [path])

    def check_station_column(self, img, tuned, station, path):
        levels = column_levels(img, self.win.left + L.SPECTRUM[0], self.win.top + L.WATERFALL_TOP + 2,
                               L.SPECTRUM[2], 30)
        known = sorted(v for v in levels if v is not None)
        if len(known) < L.SPECTRUM[2] // 2:
            raise StepFailure("the waterfall area shows no waterfall colours", [path])
        median = known[len(known) // 2]
        expected = int(round(L.spectrum_x(station, tuned))) - L.SPECTRUM[0]
        window = range(max(0, expected - 40), min(len(levels), expected + 41))
        peak = max(window, key=lambda i: levels[i] if levels[i] is not None else -1)
        if abs(peak - expected) > 3 or levels[peak] < median + 15:
            raise StepFailure("waterfall column of the carrier expected at x=%d: brightest column nearby is x=%d "
                              "with level %.0f against a median of %.0f"
                              % (expected + L.SPECTRUM[0], peak + L.SPECTRUM[0], levels[peak] or -1, median),
                              [path])


def run_suite(suite_class, description, passed):
    """Runs one suite from the command line; returns the process exit code (77: skipped)."""
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--orvo", required=True)
    parser.add_argument("--simserver", required=True)
    parser.add_argument("--out", required=True, help="directory for the screenshots, recordings and logs")
    args = parser.parse_args()
    suite = suite_class(args)
    code = 0
    try:
        suite.check_prerequisites()
        suite.run()
        print(passed % args.out)
    except Skip as skip:
        print("SKIPPED: %s" % skip)
        code = SKIP
    except StepFailure as failure:
        print("FAILED at step %s: %s" % (getattr(failure, "step", "?"), failure))
        for path in failure.evidence:
            print("  see %s" % path)
        print("  all files of this run: %s" % args.out)
        code = 1
    except Exception:  # a fault of the suite itself still ends every process
        traceback.print_exc()
        code = 1
    finally:
        suite.tear_down()
    return code


def main():
    return run_suite(Suite, __doc__.splitlines()[0], "end-to-end run passed; screenshots and recordings in %s")


if __name__ == "__main__":
    sys.exit(main())
