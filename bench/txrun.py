#!/usr/bin/python3
"""Keyings through the real program as a digital-mode program keys it, measured at the simulator's end.

A 1000 Hz tone plays into the null sink "txsink", whose monitor is orvo's capture device; rig control keys
orvo (T 1 / T 0) --keyings times for --seconds each, on the native back-end or on QtRadio (--backend). The
simulator logs the time and size of every transmit block it receives (--tx-arrivals) and records the audio
(--tx-record). For every keying the run prints: the longest gap between two blocks, the tone's pitch error
(ppm, from the phase of 10 ms pieces of the recording), key-down to the first block (T 1 answered -> the first
block seen in the arrivals log), the tail (T 0 answered -> the last block) and the end after the tail (the last
block -> the simulator's "transmit off"; on the native protocol that line comes after the simulator's own 250 ms
pause rule, which the run subtracts). --hog adds the operator's load from before the first keying to the end:
"decoder" (bench/cpuhog.py: both cores for 2 s in every 15 s), "busy4" (four busy loops).

  bench/txrun.py --orvo build/app/orvo --simserver build/tools/orvo-simserver --backend qtradio \\
      --keyings 20 --seconds 10 --hog busy4 --out /tmp/tx-qtradio-busy4

With --check the exit code is 1 when a figure misses its bound: gap above one block + 10 ms (QtRadio 17 ms,
native 30 ms), pitch beyond 100 ppm, key-down above 60 ms, end above 100 ms after the tail.
Exit codes: 0 measured (and passed with --check), 1 failed, 77 cannot run here.
"""

import argparse
import math
import os
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
sys.path.insert(0, HERE)

import run_transmit as T  # noqa: E402
from e2elib.peers import pause  # noqa: E402
from e2elib.procs import Skip, StepFailure, wait_until  # noqa: E402
from run_e2e import run_suite  # noqa: E402
from toneanalysis import blocks as tone_blocks  # noqa: E402

NATIVE_PAUSE_RULE_S = 0.25
BLOCK_MS = {"qtradio": 58 / 8.0, "native": 160 / 8.0}
OPTIONS = None


def pitch_ppm(samples, rate=8000, tone_hz=1000.0):
    """The tone's frequency error in ppm: the slope of its phase over 10 ms pieces (steady ones only)."""
    pieces = tone_blocks(samples, rate, tone_hz)
    if len(pieces) < 20:
        return None
    amps = sorted(a for a, _ in pieces)
    floor = amps[len(amps) // 2] * 0.5
    times, phases, unwrapped, last = [], [], 0.0, None
    for k, (amp, phase) in enumerate(pieces):
        if amp < floor:
            last = None
            continue
        if last is not None:
            unwrapped += (phase - last + math.pi) % (2 * math.pi) - math.pi
        last = phase
        times.append(k * 0.01)
        phases.append(unwrapped)
    n = len(times)
    if n < 20:
        return None
    mt, mp = sum(times) / n, sum(phases) / n
    slope = sum((t - mt) * (p - mp) for t, p in zip(times, phases)) / sum((t - mt) ** 2 for t in times)
    return slope / (2 * math.pi) / tone_hz * 1e6


def read_arrivals(path):
    out = []
    with open(path) as f:
        for line in f:
            parts = line.split()
            if len(parts) == 2:
                out.append((float(parts[0]), int(parts[1])))
    return out


def count_lines(path):
    try:
        with open(path, "rb") as f:
            return f.read().count(b"\n")
    except OSError:
        return 0


class TxRun(T.TransmitSuite):
    def check_prerequisites(self):
        if not T.in_private_network():
            raise Skip("needs a network of its own: run as root, with unshare and ip")

    def run(self):
        opt = OPTIONS
        qtradio = opt.backend == "qtradio"
        self.arrivals_path = os.path.join(self.out, "arrivals.txt")
        with self.step("set up: Xvfb, sound server, txsink, the simulator logging arrivals"):
            self.sim_args = []
            self.set_up()
            T.write_tone(self.tone_path, int(opt.keyings * (opt.seconds + 3) + 60))
            self.restart_simulator(opt.backend, "yes", ["--tx-arrivals", self.arrivals_path])
            self.play(self.tone_path)
        with self.step("start orvo on the %s back-end and connect" % opt.backend):
            self.start_and_connect(1, True, qtradio)
            if not wait_until(lambda: self.capture_streams() > self.keepers, 5.0):
                raise StepFailure("no capture stream", [self.program.log_path])
        hogs = self.start_hogs(opt.hog)
        results = []
        try:
            for k in range(opt.keyings):
                with self.step("keying %d of %d (%d s)" % (k + 1, opt.keyings, opt.seconds)):
                    results.append(self.keying(opt.seconds, qtradio))
        finally:
            for stop in hogs:
                stop()
        self.report(results, qtradio)

    def start_hogs(self, kind):
        if kind == "decoder":
            from cpuhog import CpuHog
            hog = CpuHog(mode="decoder")
            hog.start()
            return [hog.stop]
        if kind == "busy4":
            procs = [self.group.start("busy loop", ["sh", "-c", "while :; do :; done"]) for _ in range(4)]
            return [lambda p=p: self.group.stop(p) for p in procs]
        return []

    def keying(self, seconds, qtradio):
        pause(1.5)
        lines_before = count_lines(self.arrivals_path)
        record_before = os.path.getsize(self.record_path)
        offs_before = self.sim_log().count("transmit off from")
        if self.rig.ask("T 1") != "RPRT 0":
            raise StepFailure("T 1 refused", [self.program.log_path])
        keyed_at = time.monotonic()
        first_at = None
        while time.monotonic() - keyed_at < 2.0:
            if count_lines(self.arrivals_path) > lines_before:
                first_at = time.monotonic()
                break
            time.sleep(0.001)
        if first_at is None:
            raise StepFailure("no block reached the simulator within 2 s", [self.sim.log_path])
        pause(max(0.0, seconds - (time.monotonic() - keyed_at)))
        if self.rig.ask("T 0") != "RPRT 0":
            raise StepFailure("T 0 refused", [self.program.log_path])
        unkeyed_at = time.monotonic()
        last_count, last_at, off_at = count_lines(self.arrivals_path), unkeyed_at, None
        while time.monotonic() - unkeyed_at < 3.0:
            now = time.monotonic()
            n = count_lines(self.arrivals_path)
            if n > last_count:
                last_count, last_at = n, now
            if self.sim_log().count("transmit off from") > offs_before:
                off_at = now
                break
            time.sleep(0.001)
        if off_at is None:
            raise StepFailure("the simulator stays keyed after T 0", [self.sim.log_path])
        end_after_tail = off_at - last_at - (0 if qtradio else NATIVE_PAUSE_RULE_S)
        pause(0.3)
        return {"lines": (lines_before, count_lines(self.arrivals_path)),
                "record": (record_before, os.path.getsize(self.record_path)),
                "keydown_ms": 1000 * (first_at - keyed_at), "tail_ms": 1000 * (last_at - unkeyed_at),
                "end_ms": 1000 * end_after_tail}

    def report(self, results, qtradio):
        arrivals = read_arrivals(self.arrivals_path)
        with open(self.record_path, "rb") as f:
            raw = f.read()
        block_ms = BLOCK_MS[OPTIONS.backend]
        print("keying  gap_ms  pitch_ppm  keydown_ms  tail_ms  end_after_tail_ms")
        worst = {"gap": 0.0, "pitch": 0.0, "keydown": 0.0, "end": -1e9}
        for k, r in enumerate(results):
            times = [t for t, _ in arrivals[r["lines"][0]:r["lines"][1]]]
            gap = max((b - a for a, b in zip(times, times[1:])), default=0.0) * 1000
            start, end = max(44, r["record"][0]), r["record"][1]
            piece = raw[start:end - (end - start) % 2]
            samples = [int.from_bytes(piece[i:i + 2], "little", signed=True) for i in range(0, len(piece), 2)]
            ppm = pitch_ppm(samples[800:-800])
            print("%6d  %6.1f  %9s  %10.1f  %7.1f  %17.1f" % (k + 1, gap, "-" if ppm is None else "%+.0f" % ppm,
                                                           r["keydown_ms"], r["tail_ms"], r["end_ms"]))
            worst["gap"] = max(worst["gap"], gap)
            worst["pitch"] = max(worst["pitch"], abs(ppm) if ppm is not None else 1e9)
            worst["keydown"] = max(worst["keydown"], r["keydown_ms"])
            worst["end"] = max(worst["end"], r["end_ms"])
        print("worst: gap %.1f ms (bound %.0f), pitch %.0f ppm (100), key-down %.1f ms (60), end after the tail "
              "%.1f ms (100)" % (worst["gap"], block_ms + 10, worst["pitch"], worst["keydown"], worst["end"]))
        self.passed = (worst["gap"] <= block_ms + 10 and worst["pitch"] <= 100 and worst["keydown"] <= 60
                       and worst["end"] <= 100)
        if OPTIONS.check and not self.passed:
            raise StepFailure("a figure misses its bound", [self.arrivals_path])


def main():
    global OPTIONS
    # Before the options are taken out: the script runs again in the namespace.
    T.enter_private_network()
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--backend", choices=("native", "qtradio"), default="native")
    parser.add_argument("--keyings", type=int, default=20)
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("--hog", choices=("none", "decoder", "busy4"), default="none")
    parser.add_argument("--check", action="store_true")
    OPTIONS, rest = parser.parse_known_args()
    sys.argv = [sys.argv[0]] + rest
    return run_suite(TxRun, __doc__.splitlines()[0], "the keying run is done; files in %s")


if __name__ == "__main__":
    sys.exit(main())
