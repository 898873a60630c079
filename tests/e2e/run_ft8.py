#!/usr/bin/python3
"""FT8 through orvo, judged by WSJT-X's own decoder, as a digital-mode user runs it.

WSJT-X's ft8sim writes a 15 s FT8 transmission (a message at 2500 Hz, -20 dB SNR in 2500 Hz). The simulator
plays it as an upper-sideband station on 14.074 MHz with its band on UTC (--utc-clock), so the transmission
starts with every 15 s slot of UTC, as on the air. The real orvo (its window in a private X server, fresh
settings, its own ports) plays to a null sink of its own, "orvo-digital", beside the sound server's default
sink, and is tuned through its rig-control port as WSJT-X tunes a rig: "F 14074000", "M PKTUSB 3000". The
sink's monitor is recorded from just before a UTC slot boundary, each slot is cut out and resampled to 12 kHz
with sox, and jt9 -8 decodes it in a folder of its own at WSJT-X's "Normal" depth (-d 2): every slot must
give the message at 2500 +- 3 Hz.

A steady 1000 Hz pilot tone plays on the same dial beside the FT8 signal; its pitch in each second of the
recording, printed with each slot, tells a pitch glide (what FT8 cannot stand) from a jump in time.

Rows:
1. the simulator's sample clock true; orvo started with "-a orvo-digital";
2. the simulator's sample clock 3 % fast (--audio-ppm 30000); the sink chosen by the setting
   Audio/outputDevice.
In both, the first recorded slot begins at least 30 s after the stream started: the engine's first half minute
is its time to find the server's clock.

Exit codes: 0 passed, 1 a step failed, 77 skipped (a program or tool is missing).
"""

import cmath
import math
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import wave

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from e2elib.peers import SimServer  # noqa: E402
from e2elib.procs import Skip, StepFailure, run  # noqa: E402
from run_e2e import Suite, run_suite  # noqa: E402

MESSAGE = "K1ABC W9XYZ EN37"
AUDIO_HZ = 2500
SNR_DB = -20
DIAL_HZ = 14074000
SLOT_S = 15
SINK = "orvo-digital"
# The file's mean power on the band; the FT8 signal is 20 dB below its noise, and the built-in digital
# signals of the band (-85 dBm each) stay well below both.
STATION_DBM = -50
NOISE_DBM_HZ = -150
FREQUENCY_TOLERANCE_HZ = 3
# Time the audio engine has to settle on the server's clock before a recorded slot begins.
SETTLE_S = 30
PILOT_HZ = 1000
PILOT_DBM = -50

ROWS = [
    # (name, simulator clock in ppm, orvo arguments, extra settings, slots decoded)
    ("true clock, -a", 0, ["-a", SINK], "", 2),
    ("clock 3 % fast, setting", 30000, [], "[Audio]\noutputDevice=%s\n" % SINK, 2),
]

# "000001 -20  0.0 2500 ~  K1ABC W9XYZ EN37                      a2": time, SNR, DT, frequency, message and,
# after a wide gap, a flag of how it was decoded.
DECODE_LINE = re.compile(r"^\s*(?:\d{4,6}\s+)?(-?\d+)\s+(-?\d+\.\d+)\s+(\d+)\s+~\s+(.*?)\s*$")


def write_pilot(path, seconds=SLOT_S, rate=12000):
    """A tone of a whole number of cycles per slot, so the loop has no seam."""
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        step = 2 * math.pi * PILOT_HZ / rate
        w.writeframes(b"".join(int(16000 * math.sin(step * i)).to_bytes(2, "little", signed=True)
                               for i in range(int(seconds * rate))))


def pilot_pitches(path, tone_hz=PILOT_HZ, block=48):
    """The pilot's pitch in each whole second of a 16-bit mono WAV file: the slope of its phase against a
    reference at tone_hz, over blocks short enough (4 ms at 12 kHz) that a few per cent off cannot wrap."""
    with wave.open(path, "rb") as w:
        rate = w.getframerate()
        data = w.readframes(w.getnframes())
    samples = [int.from_bytes(data[i:i + 2], "little", signed=True) for i in range(0, len(data) - 1, 2)]
    rotor = [cmath.exp(-2j * math.pi * tone_hz * n / rate) for n in range(rate)]
    phases = []
    for start in range(0, len(samples) - block + 1, block):
        z = sum(samples[start + n] * rotor[(start + n) % rate] for n in range(block))
        phases.append(cmath.phase(z))
    unwrapped = []
    for p in phases:
        if unwrapped:
            p += 2 * math.pi * round((unwrapped[-1] - p) / (2 * math.pi))
        unwrapped.append(p)
    per_second = rate // block
    pitches = []
    for first in range(0, len(unwrapped) - per_second + 1, per_second):
        ys = unwrapped[first:first + per_second]
        xs = range(len(ys))
        mean_x, mean_y = (len(ys) - 1) / 2.0, sum(ys) / len(ys)
        slope = sum((x - mean_x) * (y - mean_y) for x, y in zip(xs, ys)) / sum((x - mean_x) ** 2 for x in xs)
        pitches.append(tone_hz + slope * rate / (2 * math.pi * block))
    return pitches


def decodes(text):
    """The decodes jt9 printed: (snr, dt, frequency, message, flag) each."""
    found = []
    for line in text.splitlines():
        match = DECODE_LINE.match(line)
        if match:
            parts = re.split(r"\s{2,}", match.group(4))
            found.append((int(match.group(1)), float(match.group(2)), int(match.group(3)), parts[0],
                          parts[1] if len(parts) > 1 else ""))
    return found


class Ft8Suite(Suite):
    def __init__(self, args):
        super().__init__(args)
        self.sim_args = []
        self.sim_log = "simserver.log"
        self.results = []
        self.work = None

    def check_prerequisites(self):
        super().check_prerequisites()
        missing = [t for t in ("ft8sim", "jt9", "sox") if not shutil.which(t)]
        if missing:
            raise Skip("tools missing: %s (Debian packages wsjtx and sox)" % ", ".join(missing))

    def make_simserver(self):
        return SimServer(self.group, self.args.simserver, os.path.join(self.out, self.sim_log),
                         extra_args=self.sim_args, **self.sim_ports)

    def run(self):
        with self.step("ft8sim: \"%s\" at %d Hz, %d dB" % (MESSAGE, AUDIO_HZ, SNR_DB)):
            self.set_up_files()
        failures = []
        for number, row in enumerate(ROWS, start=1):
            failures += self.run_row(number, *row)
        print("decodes:")
        for line in self.results:
            print("  " + line)
        if failures:
            raise StepFailure("; ".join(failures), [self.program.log_path])

    def set_up_files(self):
        # ft8sim writes into the folder it runs in; the run's output folder is made afresh by set_up().
        self.work = tempfile.mkdtemp(prefix="orvo-ft8-", dir="/tmp")
        self.wav = os.path.join(self.work, "000000_000001.wav")
        # ft8sim draws new noise every time, and at -20 dB some draws decode only with jt9's a-priori
        # help (a flag such as "a2") or not at all. The run takes a draw that jt9 decodes from the file
        # itself at its fastest depth without help; the slots, decoded at the depth WSJT-X uses by default,
        # then fail for what the path through orvo does to the signal, not for the draw.
        found = []
        for attempt in range(1, 7):
            done = subprocess.run(["ft8sim", MESSAGE, str(AUDIO_HZ), "0", "0", "0", "1", str(SNR_DB)],
                                  cwd=self.work, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60,
                                  text=True)
            if done.returncode != 0 or not os.path.exists(self.wav):
                raise StepFailure("ft8sim wrote no file (exit %s): %s"
                                  % (done.returncode, done.stdout.strip()[-300:]))
            found = self.decode(self.wav, os.path.join(self.work, "jt9-file"), depth=1)
            if any(self.is_message(d) and not d[4] for d in found):
                print("     draw %d decodes from the file: %r" % (attempt, found), flush=True)
                self.pilot = os.path.join(self.work, "pilot.wav")
                write_pilot(self.pilot)
                return
        raise StepFailure("jt9 does not decode ft8sim's own files without help, last: %r" % (found,),
                          [os.path.join(self.work, "jt9-file", "jt9.out")])

    def tear_down(self):
        super().tear_down()
        if self.work:
            if os.path.isdir(self.out) and os.path.exists(self.wav):
                shutil.copy(self.wav, os.path.join(self.out, "ft8sim.wav"))
            shutil.copytree(self.work, os.path.join(self.out, "ft8sim"), dirs_exist_ok=True)
            shutil.rmtree(self.work, ignore_errors=True)

    # ----- one row ------------------------------------------------------------------------------------------------

    def run_row(self, number, name, ppm, orvo_args, settings, slots):
        with self.step("row %d (%s): sound server with the sink %s, simulator on UTC at %+d ppm"
                       % (number, name, SINK, ppm)):
            self.sim_args = ["--utc-clock", "--noise-dbm-hz", str(NOISE_DBM_HZ), "--audio-ppm", str(ppm),
                             "--audio-station", "%d,%s,%d,usb" % (DIAL_HZ, self.wav, STATION_DBM),
                             "--audio-station", "%d,%s,%d,usb" % (DIAL_HZ, self.pilot, PILOT_DBM)]
            self.sim_log = "simserver-row%d.log" % number
            if number == 1:
                self.set_up()
                self.pulse.add_null_sink(SINK)
            else:
                self.sim.stop()
                self.sim = self.make_simserver()
                self.sim.start()
            origin = self.time_origin()
            print("     simulator time origin: %s" % origin, flush=True)
        with self.step("row %d: orvo %s on fresh settings, connected, tuned by rig control"
                       % (number, " ".join(orvo_args) or "with Audio/outputDevice=" + SINK)):
            if self.program:
                self.program.stop()
            self.fresh_start(number, orvo_args, settings)
            self.connect_to_simulator("row%d-servers" % number)
            streaming_since = time.time()
            self.tune_as_wsjtx()
            self.expect_frequency(DIAL_HZ)
            sinks = self.pulse.sinks_of_streams()
            if sinks != [SINK]:
                raise StepFailure("orvo's playback streams go to %r, expected [%r]" % (sinks, SINK),
                                  [self.program.log_path])
        with self.step("row %d: record %d slot(s) of %s.monitor from a UTC boundary %d s or more into the stream, "
                       "decode with jt9 -8" % (number, slots, SINK, SETTLE_S)):
            # Every row runs, so a failure shows which rows and slots decode.
            return self.record_and_decode(number, name, streaming_since + SETTLE_S, slots)

    def time_origin(self):
        with open(self.sim.stdout_path) as f:
            match = re.search(r"utc-clock origin=(\S+)", f.read())
        if not match:
            raise StepFailure("the simulator printed no time origin", [self.sim.stdout_path])
        return match.group(1)

    def tune_as_wsjtx(self):
        with socket.create_connection(("127.0.0.1", self.rigctl_port), timeout=3.0) as rig:
            reader = rig.makefile("r")
            for command in ("F %d" % DIAL_HZ, "M PKTUSB 3000"):
                rig.sendall((command + "\n").encode())
                reply = reader.readline().strip()
                if reply != "RPRT 0":
                    raise StepFailure("rig control answered %r to %r" % (reply, command), [self.program.log_path])

    def record_and_decode(self, number, name, earliest, slots):
        boundary = self.next_boundary(earliest)
        path = os.path.join(self.out, "row%d-%s.wav" % (number, SINK))
        self.sleep_until(boundary - 1.0)
        started = time.time()
        recorder = self.pulse.start_recorder(path, rate=48000, monitor=SINK + ".monitor")
        self.sleep_until(boundary + slots * SLOT_S + 0.5)
        self.pulse.stop_recorder(recorder, path)
        failures = []
        for slot in range(slots):
            slot_start = boundary + slot * SLOT_S
            stamp = time.strftime("%H%M%S", time.gmtime(slot_start))
            cut = os.path.join(self.out, "row%d-slot%d" % (number, slot + 1), "%s_000001.wav" % stamp[:6])
            os.makedirs(os.path.dirname(cut))
            code, out = run(["sox", path, "-r", "12000", "-b", "16", "-c", "1", cut, "trim",
                             "%.3f" % (slot_start - started), str(SLOT_S)], timeout=30.0)
            if code != 0:
                raise StepFailure("sox could not cut the slot: %s" % out.strip(), [path])
            found = self.decode(cut, os.path.dirname(cut))
            ours = [d for d in found if d[3] == MESSAGE]
            where = "row %d (%s), slot %d (%s UTC)" % (number, name, slot + 1, stamp)
            pitches = pilot_pitches(cut)
            pilot = "pilot %.1f Hz, 1 s pitches %.1f to %.1f Hz" % (sum(pitches) / len(pitches), min(pitches),
                                                                     max(pitches))
            if not ours:
                failures.append("%s: no decode of the message (jt9: %r)" % (where, found))
                self.results.append("%s: not decoded; %s" % (where, pilot))
                print("     " + self.results[-1], flush=True)
                print("       pilot by second: " + " ".join("%.1f" % p for p in pitches), flush=True)
                continue
            snr, dt, freq, _, flag = ours[0]
            self.results.append("%s: decoded, %d Hz, DT %+.1f s, SNR %d dB%s; %s"
                                % (where, freq, dt, snr, " (jt9 flag %s)" % flag if flag else "", pilot))
            print("     " + self.results[-1], flush=True)
            if abs(freq - AUDIO_HZ) > FREQUENCY_TOLERANCE_HZ:
                failures.append("%s: decoded at %d Hz, expected %d +- %d Hz"
                                % (where, freq, AUDIO_HZ, FREQUENCY_TOLERANCE_HZ))
        if failures:
            print("     FAILED: " + "; ".join(failures) + " (see %s)" % path, flush=True)
            # What the engine said while it played: its ratio to the sound card's clock (a pitch glide
            # shows as a ratio that moves) and any sample inserted or skipped (a jump in time).
            for line in self.program.process.log_text().splitlines():
                if line.startswith("Audio:") or line.startswith("# "):
                    print("       orvo: " + line, flush=True)
        return failures

    @staticmethod
    def next_boundary(earliest):
        """The first UTC slot boundary at or after earliest and at least 3 s away (the recorder starts 1 s
        before it)."""
        return math.ceil(max(earliest, time.time() + 3.0) / SLOT_S) * SLOT_S

    @staticmethod
    def sleep_until(moment):
        while True:
            left = moment - time.time()
            if left <= 0:
                return
            time.sleep(min(left, 0.5))

    def decode(self, wav, folder, depth=2):
        """jt9 -8 on a 12 kHz file, in a folder of its own (it writes its work files where it runs)."""
        os.makedirs(folder, exist_ok=True)
        try:
            done = subprocess.run(["jt9", "-8", "-d", str(depth), os.path.abspath(wav)], cwd=folder,
                                  stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT, timeout=120, text=True)
        except subprocess.TimeoutExpired:
            raise StepFailure("jt9 did not finish within 120 s", [wav])
        with open(os.path.join(folder, "jt9.out"), "w") as f:
            f.write(done.stdout)
        return decodes(done.stdout)

    @staticmethod
    def is_message(decode):
        return decode[3] == MESSAGE and abs(decode[2] - AUDIO_HZ) <= FREQUENCY_TOLERANCE_HZ


def main():
    return run_suite(Ft8Suite, __doc__.splitlines()[0], "FT8 run passed; recordings and jt9 output in %s")


if __name__ == "__main__":
    sys.exit(main())
