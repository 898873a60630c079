#!/usr/bin/python3
"""Continuous audio over real links: the real program plays a tone from the simulator through the link relay.

A carrier 1 kHz inside the passband, on the simulator's own (fast or slow) clock, is a 1 kHz tone in real time.
The run records what orvo plays on a private null sink and analyses the tone: its pitch per 10 s window, its
phase jumps (a repeated or dropped piece of audio) and gaps, and the "# skip" / "# insert" lines of the
program, all counted after the first seconds of audio (--settle). With --side-by-side it runs the program twice
at the same time, once as it is and once with ORVO_AUDIO_THRESHOLDS_ONLY=1 (received samples played as they
are, with the queue thresholds alone), each in a network of its own with its own simulator, relay, X server
and sound server, so the two figures are measured under the same load. CPU is the program's share of one core
from /proc/<pid>/task/*/schedstat over the recording.

  bench/audiorun.py --orvo build/app/orvo --simserver build/tools/orvo-simserver \\
      --scenario slow --duration 600 --side-by-side --out /tmp/audio-slow

Scenarios (--scenario): steady (true clock), slow / fast (3.3 % off), jitter (slow, and 150 ms random holds in
the relay), stall (a 2 s relay stall every 40 s, released as a burst), qtradio-slow (QtRadio, 2000-sample
packets, 3.3 % slow). With --check the exit code is 1 when the program as it is logs a skip or insert or the
tone jumps or breaks after settling (the stall scenario allows one concealed gap per stall).

Exit codes: 0 measured (and passed with --check), 1 failed, 77 cannot run here (a tool or program missing,
not root for a network of its own).
"""

import argparse
import json
import os
import re
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
sys.path.insert(0, HERE)

from e2elib import layout as L  # noqa: E402
from e2elib.netns import enter_private_network, in_private_network  # noqa: E402
from e2elib.peers import SimServer, wait_connected  # noqa: E402
from e2elib.procs import Skip, StepFailure, wait_until  # noqa: E402
from run_e2e import CARRIER_20M, TONE_HZ, Suite  # noqa: E402
import toneanalysis  # noqa: E402

SKIP = 77
SLOW_PPM = -32000   # 1/1.033 - 1: a server whose 8000 samples last 1.033 s
FAST_PPM = 33000
SCENARIOS = {
    "steady": {"sim": [], "relay": []},
    "slow": {"sim": ["--audio-ppm", str(SLOW_PPM)], "relay": []},
    "fast": {"sim": ["--audio-ppm", str(FAST_PPM)], "relay": []},
    "jitter": {"sim": ["--audio-ppm", str(SLOW_PPM)], "relay": ["--burst-ms", "150", "--random-burst"]},
    "stall": {"sim": ["--audio-ppm", str(SLOW_PPM)], "relay": ["--stall-ms", "2000", "--stall-period", "40"],
              "stall_period": 40},
    "qtradio-slow": {"sim": ["--audio-ppm", str(SLOW_PPM), "--qtradio-block", "2000"], "relay": [],
                     "qtradio": True},
}
TONE_TUNE = CARRIER_20M - TONE_HZ
SATURATED = 0.5  # CPU pressure: runnable tasks waited for a CPU half of the second or more
QUEUE_LINE = re.compile(r"^# (skip|insert)\b")
DRIFT_LINE = re.compile(r"Audio: ratio ([\d.]+), queue (\d+) ms, low-water (-?\d+) ms, resampling ([\d.]+) %")


class LinkSimServer(SimServer):
    """The simulator with the scenario's clock and packet options."""

    def __init__(self, group, binary, log_path, extra):
        super().__init__(group, binary, log_path)
        self.extra = extra

    def start(self):
        self.process = self.group.start(
            "orvo-simserver", [self.binary, "--address", "127.0.0.1", "--native-port", "0", "--qtradio-port", "0",
                               "--http-port", "0"] + self.extra,
            log_path=self.log_path, stdout_path=self.stdout_path)
        found = wait_until(lambda: self._ports() or not self.process.running(), 10.0)
        match = self._ports()
        if not match:
            raise StepFailure("the simulator printed no listening ports", [self.log_path])
        self.ports = {"native": int(match.group(1)), "qtradio": [int(p) for p in match.group(2).split(",")],
                      "http": int(match.group(3))}
        return found

    def _ports(self):
        try:
            with open(self.stdout_path) as f:
                return re.search(r"native=(\d+) qtradio=([\d,]+) http=(\d+)", f.read())
        except OSError:
            return None


class LogWatcher(threading.Thread):
    """Timestamps the program's log lines as they are written."""

    def __init__(self, path):
        super().__init__(daemon=True)
        self.path = path
        self.lines = []  # (monotonic time, text)
        self.done = threading.Event()

    def run(self):
        offset = 0
        pending = ""
        while not self.done.is_set():
            try:
                with open(self.path, "r", errors="replace") as f:
                    f.seek(offset)
                    text = f.read()
                    offset = f.tell()
            except OSError:
                text = ""
            now = time.monotonic()
            pending += text
            *complete, pending = pending.split("\n")
            self.lines.extend((now, line) for line in complete)
            time.sleep(0.1)


class MachineLoad(threading.Thread):
    """The machine's CPU pressure once a second: the share of the second in which some runnable task waited for
    a CPU (/proc/pressure/cpu, "some"). Events that coincide with high pressure (other programs' builds taking
    both cores) are told apart from the program's own."""

    PATH = "/proc/pressure/cpu"

    def __init__(self):
        super().__init__(daemon=True)
        self.samples = []  # (monotonic time, pressure 0..1 over the last second)
        self.done = threading.Event()

    @classmethod
    def _stalled_us(cls):
        try:
            with open(cls.PATH) as f:
                return int(re.search(r"total=(\d+)", f.readline()).group(1))
        except (OSError, AttributeError, ValueError):
            return None

    def run(self):
        before, t0 = self._stalled_us(), time.monotonic()
        while before is not None and not self.done.wait(1.0):
            after, t1 = self._stalled_us(), time.monotonic()
            if after is None:
                break
            self.samples.append((t1, min(1.0, (after - before) / ((t1 - t0) * 1e6))))
            before, t0 = after, t1

    def highest_near(self, t, seconds=3.0):
        near = [p for at, p in self.samples if abs(at - t) <= seconds]
        return round(max(near), 2) if near else None


def cpu_ns(pid):
    total = 0
    try:
        for task in os.listdir("/proc/%d/task" % pid):
            with open("/proc/%d/task/%s/schedstat" % (pid, task)) as f:
                total += int(f.read().split()[0])
    except OSError:
        pass
    return total


class AudioRun(Suite):
    def __init__(self, args):
        super().__init__(args)
        self.scenario = SCENARIOS[args.scenario]
        self.relay = None

    def check_prerequisites(self):
        super().check_prerequisites()
        if not in_private_network():
            raise Skip("the program's fixed server ports need a network of the run's own: run as root, with "
                       "unshare and ip")

    def make_simserver(self):
        # As the end-to-end suite, with the scenario's simulator.
        return LinkSimServer(self.group, self.args.simserver, os.path.join(self.out, "simserver.log"),
                             self.scenario["sim"])

    def start_relay(self):
        qtradio = self.scenario.get("qtradio", False)
        listen = 8000 if qtradio else 8008
        target = self.sim.ports["qtradio"][0] if qtradio else self.sim.ports["native"]
        log = os.path.join(self.out, "relay.log")
        self.relay = self.group.start(
            "relay", [sys.executable, os.path.join(HERE, "linkrelay.py"), "--listen", str(listen), "--target",
                      "127.0.0.1:%d" % target] + self.scenario["relay"], log_path=log)
        if not wait_until(lambda: "port=" in open(log).read() or not self.relay.running(), 5.0):
            raise StepFailure("the relay did not start", [log])
        return listen

    def run(self):
        a = self.args
        with self.step("Xvfb, a sound server, the simulator (%s) and the relay" % a.scenario):
            self.set_up()
            port = self.start_relay()
        env_note = "thresholds alone" if a.thresholds_only else "as it is"
        with self.step("orvo (%s) connects through the relay and plays the tone" % env_note):
            if a.thresholds_only:
                os.environ["ORVO_AUDIO_THRESHOLDS_ONLY"] = "1"
            extra = ["-p", "127.0.0.1"] + (["-q"] if self.scenario.get("qtradio") else [])
            self.start_program(1, extra)
            if not wait_until(lambda: self.remote.ask_frequency(0.3), 5.0, interval=0.05):
                raise StepFailure("the remote control does not answer", [self.program.log_path])
            self.retune(TONE_TUNE)
            self.click(L.right_half(L.MODE))  # LSB -> USB: the carrier sounds 1 kHz
            watcher = LogWatcher(self.program.log_path)
            watcher.start()
            self.click(L.centre(L.CONNECT))
            if not wait_connected(self.program.process.pid, port, 8.0):
                raise StepFailure("orvo did not connect to the relay", [self.program.log_path])
        with self.step("record %d s" % a.duration):
            path = os.path.join(self.out, "tone.wav")
            pid = self.program.process.pid
            machine = MachineLoad()
            machine.start()
            started = time.monotonic()
            cpu0 = cpu_ns(pid)
            self.pulse.record(path, a.duration)
            elapsed = time.monotonic() - started
            cpu = (cpu_ns(pid) - cpu0) / (elapsed * 1e9)
            load = os.getloadavg()[0]
            watcher.done.set()
            watcher.join(1.0)
            machine.done.set()
            machine.join(2.0)
        with self.step("analyse"):
            samples, rate = toneanalysis.load_wav(path)
            result = toneanalysis.analyse(samples, rate, settle_s=a.settle)
            settled_at = started + result["start_s"] + a.settle
            lines = [(t - started, text) for t, text in watcher.lines if QUEUE_LINE.match(text)]
            late = [(round(t, 1), text) for t, text in lines if t + started >= settled_at]
            drift = [DRIFT_LINE.search(text) for _, text in watcher.lines]
            drift = [m for m in drift if m]
            result.update({
                "variant": "thresholds alone" if a.thresholds_only else "compensated",
                "scenario": a.scenario,
                "duration_s": a.duration,
                "cpu_share": cpu,
                "load_average": load,
                "queue_lines": len(lines),
                "queue_lines_after_settling": late[:50],
                "skips_after_settling": sum(1 for _, t in late if t.startswith("# skip")),
                "inserts_after_settling": sum(1 for _, t in late if t.startswith("# insert")),
                "ratios": [float(m.group(1)) for m in drift],
                "queue_ms": [int(m.group(2)) for m in drift],
                "resampling_share": [float(m.group(4)) for m in drift],
            })
            # Each event with the highest CPU pressure near it.
            events = sorted(set(result["jumps_s"] + result["gaps_s"] + [t for t, _ in late]))
            result["events_cpu_pressure"] = [(t, machine.highest_near(started + t)) for t in events]
            result["cpu_pressure_mean"] = (sum(p for _, p in machine.samples) / len(machine.samples)
                                           if machine.samples else None)
            result["events_on_saturated_machine"] = sum(
                1 for _, p in result["events_cpu_pressure"] if p is not None and p >= SATURATED)
            with open(os.path.join(self.out, "result.json"), "w") as f:
                json.dump(result, f, indent=1)
            print(summary(result))
            if a.check:
                check(result, self.scenario, self.program.log_path)


def summary(r):
    worst = r["worst_pitch_error"]
    q = r["queue_ms"]
    return ("%-16s %-13s skips %d, inserts %d, phase jumps %d, gaps %d (after settling); worst 10 s pitch "
            "%s; queue %s ms; ratio %s; CPU %.2f %% of a core (load %.1f); resampling %s %%; %d of the events "
            "within 3 s of CPU pressure >= 50 %% (pressure %s on average)"
            % (r["variant"], r["scenario"], r["skips_after_settling"], r["inserts_after_settling"],
               len(r["jumps_s"]), len(r["gaps_s"]),
               "n/a" if worst is None else "%.3f %%" % (100 * worst),
               "n/a" if not q else "%d..%d (mean %d)" % (min(q), max(q), sum(q) / len(q)),
               "n/a" if not r["ratios"] else "%.4f..%.4f" % (min(r["ratios"]), max(r["ratios"])),
               100 * r["cpu_share"], r["load_average"],
               "n/a" if not r["resampling_share"] else "%.4f" % max(r["resampling_share"]),
               r.get("events_on_saturated_machine", 0),
               "n/a" if r.get("cpu_pressure_mean") is None else "%.0f %%" % (100 * r["cpu_pressure_mean"])))


def check(r, scenario, log_path):
    stalls = r["duration_s"] // scenario["stall_period"] if "stall_period" in scenario else 0
    problems = []
    if r["skips_after_settling"] > stalls:
        problems.append("%d skip lines" % r["skips_after_settling"])
    if r["inserts_after_settling"] > stalls:
        problems.append("%d insert lines" % r["inserts_after_settling"])
    if len(r["jumps_s"]) + len(r["gaps_s"]) > stalls:
        problems.append("discontinuities at %s s" % (r["jumps_s"] + r["gaps_s"]))
    if r["worst_pitch_error"] is None or r["worst_pitch_error"] > 0.005:
        problems.append("pitch off by %s" % r["worst_pitch_error"])
    if problems:
        raise StepFailure("after settling: " + "; ".join(problems), [log_path])


def side_by_side(args):
    """Both variants at once, each in a process (and network) of its own."""
    children = []
    for variant in ("compensated", "thresholds"):
        out = os.path.join(args.out, variant)
        argv = [sys.executable, os.path.abspath(__file__), "--orvo", args.orvo, "--simserver", args.simserver,
                "--scenario", args.scenario, "--duration", str(args.duration), "--settle", str(args.settle),
                "--out", out] + (["--thresholds-only"] if variant == "thresholds" else [])
        children.append((variant, out, subprocess.Popen(argv)))
    codes = [(variant, out, p.wait()) for variant, out, p in children]
    results = []
    for variant, out, code in codes:
        if code == SKIP:
            return SKIP
        try:
            with open(os.path.join(out, "result.json")) as f:
                results.append(json.load(f))
        except OSError:
            print("the %s run failed (code %d); see %s" % (variant, code, out))
            return 1
    print("\nside by side, %s, %d s:" % (args.scenario, args.duration))
    for r in results:
        print("  " + summary(r))
    a, b = results
    print("  CPU added by the compensation: %.3f %% of a core" % (100 * (a["cpu_share"] - b["cpu_share"])))
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--orvo", required=True)
    parser.add_argument("--simserver", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--scenario", choices=sorted(SCENARIOS), default="slow")
    parser.add_argument("--duration", type=int, default=60)
    parser.add_argument("--settle", type=float, default=5.0)
    parser.add_argument("--thresholds-only", action="store_true")
    parser.add_argument("--side-by-side", action="store_true")
    parser.add_argument("--check", action="store_true")
    args = parser.parse_args()
    if args.side_by_side:
        os.makedirs(args.out, exist_ok=True)
        return side_by_side(args)
    enter_private_network()
    suite = AudioRun(args)
    code = 0
    try:
        suite.check_prerequisites()
        suite.run()
    except Skip as skip:
        print("SKIPPED: %s" % skip)
        code = SKIP
    except StepFailure as failure:
        print("FAILED at step %s: %s" % (getattr(failure, "step", "?"), failure))
        for path in failure.evidence:
            print("  see %s" % path)
        code = 1
    finally:
        suite.tear_down()
    return code


if __name__ == "__main__":
    sys.exit(main())
