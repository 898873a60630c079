#!/usr/bin/python3
"""Load run of the whole client: a private X server, a private sound server
with a null sink, the simulator, and orvo connected to it in waterfall mode
with 4096 bins. For each case (a spectrum interval and a window size) it lets
the client stream for a while and reports the CPU it used (share of one core,
by thread), its peak resident memory and the audio queue's "# skip" /
"# insert" lines. With --floor, the floor program (bench/floorview.cpp: the
least Qt client of the same stream, with the same audio on the same sink and
the same waterfall rows at the same size) runs beside the client in the same
seconds on an X server of its own, and the client's CPU is also given as a
ratio to the floor's, measured under the same load. --runs repeats every case
and reports the spread.

  bench/loadrun.py --orvo build/app/orvo --simserver build/tools/orvo-simserver \
      --floor build/bench/orvo_floorview --duration 30 --runs 5 \
      --case 50 --case 20 --case 20:1280x720

A case is the spectrum interval in milliseconds and the window size
(800 x 480 unless given); these three (20 and 50 frames a second at
800 x 480, 50 at 1280 x 720) are the default.

The client under test has its remote and rig control switched off, and as
root the whole run takes place in a private network namespace: the client's
native port 8008 and the simulator then meet no program running on the
machine (as another user, the run skips while port 8008 is taken).

Exit codes: 0 measured, 1 failed (a process died, a limit exceeded with
--check), 77 cannot run here (a program or tool missing, no connection).
"""

import argparse
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))

from e2elib.xdisplay import read_display_number  # noqa: E402

SKIP = 77
CONNECT_BUTTON = (8 + 40, 416 + 20)  # centre of "Connect" in layout 0 at 800 x 480; it scales with the window
DESIGN_SIZE = (800, 480)
NATIVE_PORT = 8008  # the client's fixed port for the native protocol
TOOLS = ("Xvfb", "xdpyinfo", "xdotool", "pulseaudio", "pactl", "parec")
NULL_PA = """load-module module-null-sink sink_name=testsink rate=48000
load-module module-native-protocol-unix auth-anonymous=1 auth-cookie-enabled=0
set-default-sink testsink
set-default-source testsink.monitor
"""
CLK_TCK = os.sysconf("SC_CLK_TCK")
PRIVATE_NETWORK = "ORVO_LOADRUN_PRIVATE_NETWORK"  # set inside the private network namespace


class Skip(Exception):
    pass


class Failure(Exception):
    pass


def wait_until(predicate, timeout, step=0.05):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if predicate():
            return True
        time.sleep(step)
    return predicate()


class Run:
    def __init__(self, args):
        self.args = args
        self.procs = []  # started by this run, stopped by PID in reverse order
        self.dir = tempfile.mkdtemp(prefix="orvo-load-", dir="/tmp")
        self.env = dict(os.environ)
        self.env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        self.env.pop("QT_QPA_PLATFORM", None)
        xdg = os.path.join(self.dir, "xdg")
        os.makedirs(xdg, mode=0o700)
        os.makedirs(os.path.join(self.dir, "state"))
        with open(os.path.join(self.dir, "client.conf"), "w") as f:
            f.write("autospawn = no\n")
        self.env.update({
            "XDG_RUNTIME_DIR": xdg,
            "XDG_CONFIG_HOME": os.path.join(self.dir, "config"),
            "PULSE_RUNTIME_PATH": xdg + "/pulse",
            "PULSE_STATE_PATH": self.dir + "/state",
            "PULSE_COOKIE": self.dir + "/state/cookie",
            "PULSE_CLIENTCONFIG": self.dir + "/client.conf",
            "PULSE_SERVER": "unix:" + xdg + "/pulse/native",
        })

    def start(self, name, argv, **kw):
        log = open(os.path.join(self.dir, name + ".log"), "w")
        p = subprocess.Popen(argv, env=self.env, stdout=kw.get("stdout", log), stderr=log,
                             pass_fds=kw.get("pass_fds", ()), start_new_session=True)
        self.procs.append(p)
        return p

    def log(self, name):
        try:
            with open(os.path.join(self.dir, name + ".log"), errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def stop(self, p):
        if p.poll() is None:
            p.send_signal(signal.SIGTERM)
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()

    def close(self):
        for p in reversed(self.procs):
            self.stop(p)
        if self.args.keep:
            print("run directory kept: " + self.dir)
        else:
            shutil.rmtree(self.dir, ignore_errors=True)

    def pactl(self, *args):
        return subprocess.run(["pactl"] + list(args), env=self.env, capture_output=True, text=True,
                              timeout=5).returncode == 0

    def start_xvfb(self, name="xvfb"):
        """Starts an X server that answers and returns its process and display name (":N"). X servers of other
        runs start and stop beside this one, and a display number just freed or just taken can make a new server
        fail or not answer: it is then replaced, a few times."""
        for _ in range(5):
            xvfb, display = self.try_xvfb(name)
            if display and wait_until(lambda: self.display_answers(display), 5, 0.2):
                return xvfb, display
            self.stop(xvfb)
            time.sleep(0.3)
        raise Failure("no X server started: " + self.log(name))

    def try_xvfb(self, name):
        r, w = os.pipe()
        xvfb = self.start(name, ["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x800x24", "-nolisten", "tcp",
                            "-noreset"], pass_fds=(w,))
        os.close(w)
        try:
            number = read_display_number(r)
        finally:
            os.close(r)
        return xvfb, ":" + number if number else None

    def start_client_display(self):
        self.xvfb, self.env["DISPLAY"] = self.start_xvfb()

    def display_answers(self, display=None):
        env = dict(self.env, DISPLAY=display) if display else self.env
        try:
            return subprocess.run(["xdpyinfo"], env=env, capture_output=True, timeout=5).returncode == 0
        except (OSError, subprocess.TimeoutExpired):
            return False

    def ensure_display(self):
        # A display number freed a moment ago can be handed out while the
        # server that had it is still removing its socket; a display that
        # does not answer is replaced once.
        end = time.monotonic() + 5
        while time.monotonic() < end:
            if self.display_answers():
                return
            time.sleep(0.2)
        self.start_client_display()
        if not self.display_answers():
            raise Failure("X display %s does not answer: %s" % (self.env["DISPLAY"], self.log("xvfb")))

    def start_pulse(self):
        with open(os.path.join(self.dir, "null.pa"), "w") as f:
            f.write(NULL_PA)
        pa = self.start("pulseaudio", ["pulseaudio", "--daemonize=no", "--system=false", "--exit-idle-time=-1",
                                       "-n", "-F", os.path.join(self.dir, "null.pa")])
        if not wait_until(lambda: pa.poll() is not None or self.pactl("info"), 10) or pa.poll() is not None:
            raise Failure("the sound server did not start: " + self.log("pulseaudio"))
        # The null sink runs in bursts until a low-latency client is attached.
        self.pactl("suspend-sink", "testsink", "1")
        self.start("parec", ["parec", "-d", "testsink.monitor", "--latency-msec=10", "--raw"],
                   stdout=subprocess.DEVNULL)
        time.sleep(0.3)
        self.pactl("suspend-sink", "testsink", "0")

    def start_simulator(self):
        sim = self.start("simserver", [self.args.simserver, "--native-port", str(NATIVE_PORT), "--qtradio-port", "0",
                                       "--http-port", "0"])
        if not wait_until(lambda: sim.poll() is not None or "listening" in self.log("simserver"), 10) \
                or sim.poll() is not None:
            text = self.log("simserver")
            if "cannot listen" in text:
                raise Skip("the simulator cannot listen on port %d: %s" % (NATIVE_PORT, text.strip()))
            raise Failure("the simulator did not start: " + text)
        self.http_port = int(re.search(r"http=(\d+)", self.log("simserver")).group(1))

    def write_settings(self, case):
        # Values of the command state store, matched by name; the directories
        # point at the simulator so that nothing is fetched from outside; the
        # remote and rig control are off, so nothing can reach a program
        # running beside the run on their default ports.
        values = [("DISP_MODE", 0), ("FFT_SIZE", 4096), ("FFT_TIME", case.interval)]
        conf = os.path.join(self.env["XDG_CONFIG_HOME"], "sdr")
        os.makedirs(conf, exist_ok=True)
        url = "http://127.0.0.1:%d" % self.http_port
        with open(os.path.join(conf, "orvo.conf"), "w") as f:
            # [General] holds the keys outside any group (the window size),
            # [%General] the group named "General".
            f.write("[General]\nSize=@Size(%d %d)\n\n" % (case.width, case.height))
            f.write("[%%General]\nserverUrl=%s/qtradio/qtradiolist.pl\nserverUrlQtRadio=%s/orvoreg/orvo.txt\n\n"
                    % (url, url))
            f.write("[Remote]\nudpPort=0\nrigctlPort=0\n\n")
            f.write("[Version]\nver=1.1.0\nverint=8\n\n[Control]\n")
            for i, (name, value) in enumerate(values, 1):
                f.write("Config\\%d\\name=%s\nConfig\\%d\\val=%d\n" % (i, name, i, value))
            f.write("Config\\size=%d\n" % len(values))

    def xdotool(self, *args):
        return subprocess.run(["xdotool"] + [str(a) for a in args], env=self.env, capture_output=True, text=True,
                              timeout=10)

    def measure(self, case, number):
        self.write_settings(case)
        name = "orvo-%s-%d" % (case.label().replace("/", ""), number)
        self.ensure_display()
        floor = self.start_floor(case, number) if self.args.floor else None
        orvo = self.start(name, [self.args.orvo, "-l", "0", "-p", "127.0.0.1"])
        try:
            wid = None
            end = time.monotonic() + 15
            while wid is None and time.monotonic() < end and orvo.poll() is None:
                out = self.xdotool("search", "--onlyvisible", "--name", "^ORVO$").stdout.split()
                wid = out[0] if out else None
                time.sleep(0.1)
            if wid is None and orvo.poll() == 0:
                raise Skip("orvo ended without showing its window (not assembled yet?)")
            if wid is None:
                raise Failure("no ORVO window (exit %s): %s" % (orvo.poll(), self.log(name)[-2000:]))
            time.sleep(0.5)
            button = [c * size // design for c, size, design in
                      zip(CONNECT_BUTTON, (case.width, case.height), DESIGN_SIZE)]
            self.xdotool("mousemove", "--window", wid, *button, "click", "1")
            if not wait_until(lambda: re.search(r"^\s*(\d+\.\d+\s+)?connected$", self.log(name), re.M), 10):
                raise Skip("orvo did not connect to the simulator: " + self.log(name)[-1500:])
            if floor and not wait_until(lambda: floor[0].poll() is not None or "streaming" in self.log(floor[2]), 10):
                raise Failure("the floor program did not connect: " + self.log(floor[2]))
            time.sleep(self.args.settle)
            log_before = self.log(name)
            # The floor and both X servers are measured over the same seconds.
            watched = {"orvo": orvo, "xorvo": self.xvfb}
            if floor:
                watched.update({"floor": floor[0], "xfloor": floor[1]})
            load0 = os.getloadavg()[0]
            cpu0, t0 = {k: cpu_ns(p.pid) for k, p in watched.items()}, time.monotonic()
            threads0 = {k: thread_ns(watched[k].pid) for k in ("orvo", "floor") if k in watched}
            self.wait_measuring(name, orvo, floor[0] if floor else None)
            cpu1, t1 = {k: cpu_ns(p.pid) for k, p in watched.items()}, time.monotonic()
            threads1 = {k: thread_ns(watched[k].pid) for k in threads0}
            load1 = os.getloadavg()[0]
            if orvo.poll() is not None:
                raise Failure("orvo exited with %s during the run: %s" % (orvo.returncode, self.log(name)[-2000:]))
            if floor and floor[0].poll() is not None:
                raise Failure("the floor program exited during the run: " + self.log(floor[2]))
            shares = {k: 100.0 * (cpu1[k] - cpu0[k]) / 1e9 / (t1 - t0) for k in watched}
            steady = self.log(name)[len(log_before):]
            return {
                "case": case.label(),
                "run": number,
                "load": [load0, load1],
                "seconds": t1 - t0,
                "cpu": shares["orvo"],
                "floor": shares.get("floor"),
                "x": shares["xorvo"],
                "xfloor": shares.get("xfloor"),
                "rss_mib": peak_rss_kib(orvo.pid) / 1024.0,
                "floor_rss_mib": peak_rss_kib(floor[0].pid) / 1024.0 if floor else None,
                "skip": count_lines(steady, "# skip"),
                "insert": count_lines(steady, "# insert"),
                "skip_start": count_lines(log_before, "# skip"),
                "insert_start": count_lines(log_before, "# insert"),
                "threads": thread_shares(threads0["orvo"], threads1["orvo"], t1 - t0, orvo.pid),
                "floor_threads": thread_shares(threads0["floor"], threads1["floor"], t1 - t0, floor[0].pid)
                if floor else None,
            }
        finally:
            self.stop(orvo)
            for p in floor[:2] if floor else ():
                self.stop(p)

    def wait_measuring(self, name, orvo, floor):
        """Sleeps for the duration; with --perf, records both programs' call graphs meanwhile (perf's own CPU
        is no part of either figure, but its sampling slows both a little)."""
        if not self.args.perf:
            time.sleep(self.args.duration)
            return
        os.makedirs(self.args.perf, exist_ok=True)
        recorders = []
        for program, p in (("orvo", orvo), ("floor", floor)):
            if p is None:
                continue
            out = os.path.join(self.args.perf, "%s.%s.data" % (name.replace("orvo-", ""), program))
            recorders.append(subprocess.Popen(
                ["perf", "record", "-q", "-F", "2999", "--call-graph", "dwarf,16384", "-p", str(p.pid), "-o", out,
                 "--", "sleep", str(self.args.duration)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        for r in recorders:
            r.wait()

    def start_floor(self, case, number):
        name = "floor-%s-%d" % (case.label().replace("/", ""), number)
        xvfb, display = self.start_xvfb("x" + name)
        env = dict(self.env, DISPLAY=display)
        # The floor is a stock Qt program: Qt's default (GLib) event
        # dispatcher, whatever the client chooses for itself.
        env.pop("QT_NO_GLIB", None)
        log = open(os.path.join(self.dir, name + ".log"), "w")
        floor = subprocess.Popen([self.args.floor, "--interval", str(case.interval), "--port", str(NATIVE_PORT),
                                  "--size", "%dx%d" % (case.width, case.height), "--fft-size", "4096"],
                                 env=env, stdout=log, stderr=log, start_new_session=True)
        self.procs.append(floor)
        return floor, xvfb, name


class Case:
    """A spectrum interval in milliseconds and a window size: "50:1280x720"."""

    def __init__(self, text):
        m = re.fullmatch(r"(\d+)(?::(\d+)x(\d+))?", text)
        if not m:
            raise argparse.ArgumentTypeError("a case is INTERVAL or INTERVAL:WIDTHxHEIGHT, not %r" % text)
        self.interval = int(m.group(1))
        self.width = int(m.group(2) or DESIGN_SIZE[0])
        self.height = int(m.group(3) or DESIGN_SIZE[1])

    def label(self):
        return "%g/s-%dx%d" % (round(1000.0 / self.interval, 1), self.width, self.height)


def cpu_ns(pid):
    # Nanoseconds on a CPU, all threads: finer than the 10 ms ticks of stat.
    return sum(thread_ns(pid).values())


def thread_ns(pid):
    # Nanoseconds on a CPU of each thread, by thread id and name.
    times = {}
    for tid in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, tid)) as f:
                ns = int(f.read().split()[0])
            with open("/proc/%d/task/%s/comm" % (pid, tid)) as f:
                name = f.read().strip()
        except OSError:
            continue
        times[(int(tid), name)] = ns
    return times


# The groups the report splits a process's CPU into: the GUI thread (the
# process's main thread), the audio engine's feed loop, Qt Multimedia's
# PulseAudio client thread, and every other thread.
THREAD_GROUPS = ("GUI", "audio feed", "sound server", "others")


def thread_group(tid, name, pid):
    if tid == pid:
        return "GUI"
    if name == "Audio":
        return "audio feed"
    if name == "threaded-ml":
        return "sound server"
    return "others"


def thread_shares(before, after, seconds, pid):
    shares = dict.fromkeys(THREAD_GROUPS, 0.0)
    for key, ns in after.items():
        tid, name = key
        shares[thread_group(tid, name, pid)] += 100.0 * (ns - before.get(key, 0)) / 1e9 / seconds
    return shares


def peak_rss_kib(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def count_lines(text, marker):
    return sum(1 for line in text.splitlines() if marker in line)


LIMITS = {50: 2.0, 20: 4.5}  # per cent of one core at intervals of 50 and 20 ms, without a floor
RATIO_LIMIT = 1.10  # client over floor, where the floor ran beside it, in a majority of runs
RSS_LIMIT_MIB = 120


def enter_private_network():
    """As root, runs this script again in a private network namespace with its own loopback (the process is
    replaced, so a time limit still ends it). Returns only where that is not possible."""
    if os.environ.get(PRIVATE_NETWORK) or os.geteuid() != 0 or not shutil.which("unshare") or not shutil.which("ip"):
        return
    if subprocess.run(["unshare", "-n", "true"], capture_output=True).returncode != 0:
        return
    env = dict(os.environ, **{PRIVATE_NETWORK: "1"})
    script = 'ip link set lo up && exec "$0" "$@"'
    os.execvpe("unshare", ["unshare", "-n", "--", "sh", "-c", script, sys.executable, os.path.abspath(__file__)]
               + sys.argv[1:], env)


def ratio_of(r):
    return r["cpu"] / r["floor"] if r["floor"] else float("inf")


def split_text(shares):
    return " / ".join("%.2f" % shares[g] for g in THREAD_GROUPS)


def print_run(r):
    print("%-18s run %d  load %.2f-%.2f  %.1f s  client %.2f %%  peak RSS %.1f MiB  # skip %d  # insert %d "
          "(at start-up: %d skip, %d insert)" % (r["case"], r["run"], r["load"][0], r["load"][1], r["seconds"],
                                                  r["cpu"], r["rss_mib"], r["skip"], r["insert"], r["skip_start"],
                                                  r["insert_start"]))
    print("    client threads (%s): %s" % (", ".join(THREAD_GROUPS), split_text(r["threads"])))
    if r["threads"]["sound server"] < 0.1:
        print("    the client's sound-server thread hardly ran: its output stood idle for much of the run")
    if r["floor"] is None:
        print("    X server %.2f %%" % r["x"])
        return
    print("    floor %.2f %% (threads %s), RSS %.1f MiB; client/floor %.2f; X server for the client %.2f %%, "
          "for the floor %.2f %%" % (r["floor"], split_text(r["floor_threads"]), r["floor_rss_mib"], ratio_of(r),
                                     r["x"], r["xfloor"]))


def median(values):
    ordered = sorted(values)
    middle = len(ordered) // 2
    return ordered[middle] if len(ordered) % 2 else (ordered[middle - 1] + ordered[middle]) / 2


def summarise(case, runs):
    """Prints the spread of a case's runs; returns whether it misses a target."""
    loads = [x for r in runs for x in r["load"]]
    rss = max(r["rss_mib"] for r in runs)
    events = sum(r["skip"] + r["insert"] for r in runs)
    print("%-18s %d runs, load %.2f-%.2f, peak RSS %.1f MiB, %d skip/insert" % (
        case.label(), len(runs), min(loads), max(loads), rss, events))
    cpu = [r["cpu"] for r in runs]
    print("    client %.2f-%.2f %% (median %.2f)" % (min(cpu), max(cpu), median(cpu)))
    for group in THREAD_GROUPS:
        shares = [r["threads"][group] for r in runs]
        print("      %-13s %.2f-%.2f %%" % (group, min(shares), max(shares)))
    missed = rss > RSS_LIMIT_MIB or events > 0
    if runs[0]["floor"] is None:
        limit = LIMITS.get(case.interval)
        return missed or (limit is not None and median(cpu) > limit)
    floor = [r["floor"] for r in runs]
    print("    floor  %.2f-%.2f %% (median %.2f)" % (min(floor), max(floor), median(floor)))
    for group in THREAD_GROUPS:
        shares = [r["floor_threads"][group] for r in runs]
        print("      %-13s %.2f-%.2f %%" % (group, min(shares), max(shares)))
    ratios = [ratio_of(r) for r in runs]
    met = sum(1 for x in ratios if x <= RATIO_LIMIT)
    print("    client/floor %.2f-%.2f (median %.2f), at most %.2f in %d of %d runs: %s" % (
        min(ratios), max(ratios), median(ratios), RATIO_LIMIT, met, len(runs),
        " ".join("%.2f" % x for x in ratios)))
    return missed or met * 2 <= len(runs)


def main():
    enter_private_network()
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--orvo", required=True)
    parser.add_argument("--simserver", required=True)
    parser.add_argument("--floor", help="the floor program (bench/floorview.cpp) to run beside the client")
    parser.add_argument("--duration", type=float, default=60.0, help="seconds of steady streaming per run")
    parser.add_argument("--settle", type=float, default=3.0, help="seconds after connecting before measuring")
    parser.add_argument("--case", type=Case, action="append", default=[],
                        help="INTERVAL[:WIDTHxHEIGHT], spectrum interval in ms and window size (repeatable; "
                             "default 800x480)")
    parser.add_argument("--interval", type=int, action="append", default=[],
                        help="spectrum interval in ms at 800 x 480 (repeatable; the same as --case INTERVAL)")
    parser.add_argument("--runs", type=int, default=1, help="runs of every case, one case after the other")
    parser.add_argument("--json", help="write every run's figures to this file")
    parser.add_argument("--perf", metavar="DIR", help="record both programs with perf into DIR while measuring")
    parser.add_argument("--check", action="store_true", help="fail when a figure misses its target")
    parser.add_argument("--keep", action="store_true", help="keep the run directory with the logs")
    args = parser.parse_args()
    cases = args.case + [Case(str(i)) for i in args.interval]
    if not cases:
        cases = [Case("50"), Case("20"), Case("20:1280x720")]

    for path in (args.orvo, args.simserver) + ((args.floor,) if args.floor else ()):
        if not os.access(path, os.X_OK):
            print("SKIP: %s is not built" % path)
            return SKIP
    missing = [t for t in TOOLS if not shutil.which(t)]
    if missing:
        print("SKIP: tools missing: " + ", ".join(missing))
        return SKIP

    run = Run(args)
    results = []
    try:
        run.start_client_display()
        run.start_pulse()
        run.start_simulator()
        for number in range(1, args.runs + 1):
            for case in cases:
                result = run.measure(case, number)
                results.append(result)
                print_run(result)
                sys.stdout.flush()
    except Skip as e:
        print("SKIP: %s" % e)
        return SKIP
    except Failure as e:
        print("FAIL: %s" % e)
        return 1
    finally:
        run.close()

    if args.json:
        with open(args.json, "w") as f:
            json.dump(results, f, indent=1)
    print()
    failed = False
    for case in cases:
        failed |= summarise(case, [r for r in results if r["case"] == case.label()])
    if args.check and failed:
        print("FAIL: a figure misses its target (at most %.2f times the floor in most runs, or without it %s %% "
              "of one core; %d MiB, no skip/insert)" % (RATIO_LIMIT, LIMITS, RSS_LIMIT_MIB))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
