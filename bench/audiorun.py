#!/usr/bin/python3
"""Continuous audio over real links: the real program plays a tone from the simulator through the link relay.

A carrier 1 kHz inside the passband, on the simulator's own (fast or slow) clock, is a 1 kHz tone in real time.
The run records what orvo plays on a private null sink and analyses the tone: its pitch per 1 s window (mean,
standard deviation, worst), the change of its 10 ms phase step (a glide or a repeated piece of audio), its gaps,
and the "# skip" / "# insert" lines of the program, all counted after the first seconds of audio (--settle,
30 s). The program runs with ORVO_AUDIO_TRACE=1 and prints its resampling ratio and its latency (play queue and
output buffer) once a second: the run reports the ratio's slew (ppm per second) and the latency from them. The
engine's CPU is the share of one core of its threads (the feed thread "Audio", the device thread and the sound
server's client thread) plus its own clock around the resampler (in the GUI thread). With --side-by-side it runs the program twice
at the same time, once as it is and once with ORVO_AUDIO_THRESHOLDS_ONLY=1 (received samples played as they
are, with the queue thresholds alone), each in a network of its own with its own simulator, relay, X server
and sound server, so the two figures are measured under the same load. CPU is the program's share of one core
from /proc/<pid>/task/*/schedstat over the recording.

  bench/audiorun.py --orvo build/app/orvo --simserver build/tools/orvo-simserver \\
      --scenario slow --duration 600 --side-by-side --out /tmp/audio-slow

Scenarios (--scenario): steady (true clock: the quiet native link), slow / fast (3.3 % off), jitter (slow, and
150 ms random holds in the relay), stall (a 2 s relay stall every 40 s, released as a burst), reconnect (slow,
the relay cuts the connection every 60 s and the program reconnects by itself), qtradio-slow / qtradio-fast
(QtRadio, 2000-sample packets, 3.3 % off), field (a QtRadio peer, bench/fieldpeer.py, that replays a real
server's packet timing from the field recording, --field-csv, with a tone on that recording's mean clock). With --check the exit code is 1 when the program as it is logs a skip or insert or the
tone jumps or breaks after settling (the stall scenario allows one concealed gap per stall).

The user's load (--hog, bench/cpuhog.py) runs beside the client from before it connects to the end of the
recording: "decoder" takes both cores for 2 s in every 15 s, as a digital-mode decoder does at the end of each
slot; "steady" keeps both cores busy at normal priority. --pitch-limit and --latency-limit tighten what --check
holds the run to (every 1 s window's pitch, the latency of every second after settling).
--decode makes the client decode FT8 itself every 15 s wherever it is tuned (setting Decode/ft8=on): the result
lists the decoder's CPU seconds of each slot (decoder_cpu_s, from the client's log); cpu_share stays the client's
own, without the decoder it starts:

  bench/audiorun.py --orvo build/app/orvo --simserver build/tools/orvo-simserver \
      --scenario steady --hog decoder --duration 600 --check --pitch-limit 0.001 --latency-limit 250 \
      --out /tmp/audio-decoder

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
from cpuhog import CpuHog  # noqa: E402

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
    "reconnect": {"sim": ["--audio-ppm", str(SLOW_PPM)], "relay": ["--cut-after", "60"], "reconnect": True},
    "qtradio-slow": {"sim": ["--audio-ppm", str(SLOW_PPM), "--qtradio-block", "2000"], "relay": [],
                     "qtradio": True},
    "qtradio-fast": {"sim": ["--audio-ppm", str(FAST_PPM), "--qtradio-block", "2000"], "relay": [],
                     "qtradio": True},
    "field": {"sim": [], "relay": [], "qtradio": True, "field": True},
}
# The field recordings live in shared/ beside the repository (beside the worktrees' folder for a worktree).
FIELD_CSV = next((p for p in (os.path.join(HERE, "..", "..", "shared", "field", "real-qtradio-arrivals.csv"),
                              os.path.join(HERE, "..", "..", "..", "shared", "field", "real-qtradio-arrivals.csv"))
                  if os.path.exists(p)), None)
ENGINE_THREADS = ("Audio", "AudioDevices", "threaded-ml")
TONE_TUNE = CARRIER_20M - TONE_HZ
# "Decode: FT8 slot 14:35:15: 3 decodes, 0 unreadable lines, decoder CPU 1.23 s"
DECODER_CPU = re.compile(r"Decode: FT8 slot .* decoder CPU ([0-9.]+) s")
SATURATED = 0.5  # CPU pressure: runnable tasks waited for a CPU half of the second or more
QUEUE_LINE = re.compile(r"^# (skip|insert)\b")
DRIFT_LINE = re.compile(r"Audio: ratio ([\d.]+), queue (\d+) ms, low-water (-?\d+) ms, resampling ([\d.]+) %")
TRACE_LINE = re.compile(r"Audio: trace ([\d.]+) ratio ([\d.]+) min ([\d.]+) max ([\d.]+) clock ([\d.]+) "
                        r"latency ([\d.]+) ms low (-?[\d.]+) ms target ([\d.]+) ms")
STALL_LINE = re.compile(r"relay: (?:cut|stall) at [\d.]+ s monotonic=([\d.]+)")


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


def cpu_ns(pid, names=None):
    """CPU time of the process's threads (those named in names only, when given)."""
    total = 0
    try:
        for task in os.listdir("/proc/%d/task" % pid):
            try:
                if names is not None:
                    with open("/proc/%d/task/%s/comm" % (pid, task)) as f:
                        if f.read().strip() not in names:
                            continue
                with open("/proc/%d/task/%s/schedstat" % (pid, task)) as f:
                    total += int(f.read().split()[0])
            except OSError:
                continue
    except OSError:
        pass
    return total


def trace_figures(lines, started, settled_at, exempt=(), exempt_s=30.0):
    """Slew and latency from the program's once-a-second trace lines (after settling, exempt times left out)."""
    points = []
    for t, text in lines:
        m = TRACE_LINE.search(text)
        if m:
            points.append((t, float(m.group(2)), float(m.group(3)), float(m.group(4)), float(m.group(6)),
                           float(m.group(7)), float(m.group(8)), float(m.group(1))))

    def free(t):
        return t >= settled_at and not any(e <= t - started < e + exempt_s for e in exempt)

    slews = []
    # Spans from the program's own clock: under load a trace line can come late and cover more than 1 s.
    for (t0, r0, *_a, e0), (t1, r1, lo, hi, *_b, e1) in zip(points, points[1:]):
        if free(t0) and free(t1) and e1 > e0:
            slews.append(max(abs(r1 - r0), hi - lo) / max(e1 - e0, 1.0))
    settled = [p for p in points if free(p[0])]
    return {
        "ratio_slew_worst_ppm_s": 1e6 * max(slews) if slews else None,
        "ratio_last": points[-1][1] if points else None,
        "latency_max_ms": max(p[4] for p in settled) if settled else None,
        "latency_mean_max_ms": sum(p[4] for p in settled) / len(settled) if settled else None,
        "latency_low_mean_ms": sum(p[5] for p in settled) / len(settled) if settled else None,
        "target_ms": (min(p[6] for p in settled), max(p[6] for p in settled)) if settled else None,
        "latency_max_first_30s_ms": max((p[4] for p in points if p[0] < settled_at), default=None),
    }


class AudioRun(Suite):
    def __init__(self, args):
        super().__init__(args)
        self.scenario = SCENARIOS[args.scenario]
        self.relay = None
        self.hog = None

    def tear_down(self):
        if self.hog:
            self.hog.stop()
        super().tear_down()

    def check_prerequisites(self):
        super().check_prerequisites()
        if not in_private_network():
            raise Skip("the program's fixed server ports need a network of the run's own: run as root, with "
                       "unshare and ip")

    def make_simserver(self):
        # As the end-to-end suite, with the scenario's simulator.
        return LinkSimServer(self.group, self.args.simserver, os.path.join(self.out, "simserver.log"),
                             self.scenario["sim"])

    def write_first_settings(self):
        super().write_first_settings()
        if self.scenario.get("reconnect"):
            with open(self.settings_path, "a") as f:
                f.write("\n[Network]\nautoReconnect=true\n")
        if self.args.decode:
            with open(self.settings_path, "a") as f:
                f.write("\n[Decode]\nft8=on\n")

    def start_field_peer(self):
        if not self.args.field_csv or not os.path.exists(self.args.field_csv):
            raise Skip("no field recording (--field-csv)")
        log = os.path.join(self.out, "fieldpeer.log")
        self.relay = self.group.start(
            "fieldpeer", [sys.executable, "-W", "ignore", os.path.join(HERE, "fieldpeer.py"), "--arrivals",
                          self.args.field_csv, "--listen", "8000"], log_path=log)
        if not wait_until(lambda: "port=" in open(log).read() or not self.relay.running(), 30.0):
            raise StepFailure("the field peer did not start", [log])
        return 8000

    def start_relay(self):
        if self.scenario.get("field"):
            return self.start_field_peer()
        qtradio = self.scenario.get("qtradio", False)
        listen = 8000 if qtradio else 8008
        target = self.sim.ports["qtradio"][0] if qtradio else self.sim.ports["native"]
        log = os.path.join(self.out, "relay.log")
        self.relay = self.group.start(
            "relay", [sys.executable, os.path.join(HERE, "linkrelay.py"), "--listen", str(listen), "--target",
                      "127.0.0.1:%d" % target] + self.scenario["relay"], log_path=log)
        # A busy machine takes seconds to start Python.
        if not wait_until(lambda: "port=" in open(log).read() or not self.relay.running(), 30.0):
            raise StepFailure("the relay did not start", [log])
        return listen

    def run(self):
        a = self.args
        with self.step("Xvfb, a sound server, the simulator (%s) and the relay" % a.scenario):
            self.set_up()
            port = self.start_relay()
        env_note = "thresholds alone" if a.thresholds_only else "as it is"
        if a.hog != "none":
            self.hog = CpuHog(a.hog)
            self.hog.start()
        with self.step("orvo (%s) connects through the relay and plays the tone" % env_note):
            if a.thresholds_only:
                os.environ["ORVO_AUDIO_THRESHOLDS_ONLY"] = "1"
            os.environ["ORVO_AUDIO_TRACE"] = "1"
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
            cpu0, engine0 = cpu_ns(pid), cpu_ns(pid, ENGINE_THREADS)
            load0 = os.getloadavg()
            self.pulse.record(path, a.duration)
            elapsed = time.monotonic() - started
            cpu = (cpu_ns(pid) - cpu0) / (elapsed * 1e9)
            engine_cpu = (cpu_ns(pid, ENGINE_THREADS) - engine0) / (elapsed * 1e9)
            load = os.getloadavg()[0]
            watcher.done.set()
            watcher.join(1.0)
            machine.done.set()
            machine.join(2.0)
        with self.step("analyse"):
            samples, rate = toneanalysis.load_wav(path)
            result = toneanalysis.analyse(samples, rate, settle_s=a.settle)
            settled_at = started + result["start_s"] + a.settle
            # Stalls and cuts as the relay printed them, in seconds into the recording.
            relay_log = os.path.join(self.out, "relay.log")
            exempt = []
            if os.path.exists(relay_log) and not self.scenario.get("field"):
                exempt = [round(float(m.group(1)) - started, 2) for m in STALL_LINE.finditer(open(relay_log).read())]
            result["exempt_s"] = exempt
            result.update(toneanalysis.steadiness(samples, rate, settle_s=a.settle, exempt=exempt))
            result.update(trace_figures(watcher.lines, started, settled_at, exempt))
            lines = [(t - started, text) for t, text in watcher.lines if QUEUE_LINE.match(text)]
            late = [(round(t, 1), text) for t, text in lines if t + started >= settled_at]
            drift = [DRIFT_LINE.search(text) for _, text in watcher.lines]
            drift = [m for m in drift if m]
            result.update({
                "variant": "thresholds alone" if a.thresholds_only else "compensated",
                "settle_s": int(a.settle),
                "scenario": a.scenario,
                "hog": a.hog,
                "decode": a.decode,
                # The decoder's CPU seconds of each slot, as the client logs them.
                "decoder_cpu_s": [float(m.group(1)) for m in
                                  (DECODER_CPU.search(text) for _, text in watcher.lines) if m],
                "duration_s": a.duration,
                "cpu_share": cpu,
                "engine_cpu_share": engine_cpu,
                "load_average": load,
                "load_average_start": load0[0],
                "inserts_first_30s": sum(1 for t, x in lines if t + started < settled_at and x.startswith("# insert")),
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
                check(result, self.scenario, self.program.log_path, a.pitch_limit, a.latency_limit)


def _fmt(value, pattern, scale=1.0):
    return "n/a" if value is None else pattern % (scale * value)


def summary(r):
    share = r["resampling_share"]
    return ("%-16s %-13s %s after %d s: 1 s pitch mean %s Hz, std %s %%, worst %s %% (%d windows); ratio slew worst %s "
            "ppm/s; phase steps > 10 deg: %d (worst %s deg); skips %d, inserts %d, gaps %d; inserts in the first "
            "%d s: %d; latency max %s ms (mean of per-second max %s, found by a block %s, target %s); engine CPU "
            "%s %% of a core + resampling %s %%, program %.2f %%; load %.1f..%.1f; %d events within 3 s of CPU "
            "pressure >= 50 %% (pressure %s on average)"
            % (r["variant"], r["scenario"], "hog " + r.get("hog", "none"), r["settle_s"], _fmt(r["pitch_mean_hz"], "%.3f"),
               _fmt(r["pitch_std_rel"], "%.3f", 100), _fmt(r["pitch_worst_rel"], "%.3f", 100), r["windows_1s"],
               _fmt(r["ratio_slew_worst_ppm_s"], "%.0f"), r["phase_steps_over_10deg"],
               _fmt(r["phase_step_worst_deg"], "%.1f"), r["skips_after_settling"], r["inserts_after_settling"],
               len(r["gaps_s"]), r["settle_s"], r["inserts_first_30s"], _fmt(r["latency_max_ms"], "%.0f"),
               _fmt(r["latency_mean_max_ms"], "%.0f"), _fmt(r["latency_low_mean_ms"], "%.0f"),
               "n/a" if not r["target_ms"] else "%.0f..%.0f" % tuple(r["target_ms"]),
               _fmt(r["engine_cpu_share"], "%.2f", 100), "n/a" if not share else "%.3f" % (sum(share) / len(share)),
               100 * r["cpu_share"], r["load_average_start"], r["load_average"],
               r.get("events_on_saturated_machine", 0),
               "n/a" if r.get("cpu_pressure_mean") is None else "%.0f %%" % (100 * r["cpu_pressure_mean"])))


def check(r, scenario, log_path, pitch_limit=0.005, latency_limit=None):
    """The targets after settling; a stall or a cut allows its own gap, insert and skip."""
    stalls = len(r["exempt_s"])
    problems = []
    if r["skips_after_settling"] > stalls:
        problems.append("%d skip lines" % r["skips_after_settling"])
    if r["inserts_after_settling"] > stalls:
        problems.append("%d insert lines" % r["inserts_after_settling"])
    if len(r["gaps_s"]) > stalls:
        problems.append("gaps at %s s" % r["gaps_s"])
    if r["pitch_worst_rel"] is None or r["pitch_worst_rel"] > pitch_limit:
        problems.append("1 s pitch off by %s" % r["pitch_worst_rel"])
    if r["phase_steps_over_10deg"] > 0:
        problems.append("%d phase steps over 10 degrees" % r["phase_steps_over_10deg"])
    if r["ratio_slew_worst_ppm_s"] is not None and r["ratio_slew_worst_ppm_s"] > 100:
        problems.append("ratio slew %.0f ppm/s" % r["ratio_slew_worst_ppm_s"])
    if latency_limit is not None and (r["latency_max_ms"] is None or r["latency_max_ms"] > latency_limit):
        problems.append("latency up to %s ms" % r["latency_max_ms"])
    if problems:
        raise StepFailure("after settling: " + "; ".join(problems), [log_path])


def side_by_side(args):
    """Both variants at once, each in a process (and network) of its own."""
    children = []
    for variant in ("compensated", "thresholds"):
        out = os.path.join(args.out, variant)
        argv = [sys.executable, os.path.abspath(__file__), "--orvo", args.orvo, "--simserver", args.simserver,
                "--scenario", args.scenario, "--duration", str(args.duration), "--settle", str(args.settle),
                "--field-csv", args.field_csv,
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
    parser.add_argument("--settle", type=float, default=30.0)
    parser.add_argument("--field-csv", default=FIELD_CSV, help="the field recording's CSV of packet arrivals")
    parser.add_argument("--thresholds-only", action="store_true")
    parser.add_argument("--side-by-side", action="store_true")
    parser.add_argument("--check", action="store_true")
    parser.add_argument("--decode", action="store_true",
                        help="the client decodes FT8 every 15 s wherever it is tuned (setting Decode/ft8=on)")
    parser.add_argument("--hog", choices=("none", "decoder", "steady"), default="none",
                        help="CPU load beside the client (bench/cpuhog.py)")
    parser.add_argument("--pitch-limit", type=float, default=0.005,
                        help="--check: the most a 1 s window's pitch may be off, relative (default 0.005)")
    parser.add_argument("--latency-limit", type=float,
                        help="--check: the most any second's latency may be after settling, ms")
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
