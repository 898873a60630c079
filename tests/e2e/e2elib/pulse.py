"""A private PulseAudio daemon whose only sound card is a null sink, and recordings of what it plays."""

import os
import signal
import time

from .procs import StepFailure, run, wait_until

SINK = "testsink"
MONITOR = SINK + ".monitor"

_NULL_PA = """load-module module-null-sink sink_name={sink} rate=48000
load-module module-native-protocol-unix auth-anonymous=1 auth-cookie-enabled=0
set-default-sink {sink}
set-default-source {sink}.monitor
""".format(sink=SINK)


class PulseServer:
    def __init__(self, group, run_dir):
        # The socket path R/xdg/pulse/native must fit in 107 bytes, so run_dir
        # must be short (a directory under /tmp, not the build tree).
        self.group = group
        self.dir = run_dir
        self.daemon = None
        self.keepers = []
        self.env = {}

    @property
    def log_path(self):
        return os.path.join(self.dir, "pa.log")

    def environment(self):
        """Variables that point a client (pactl, parecord, the program) at this daemon and nowhere else."""
        r = self.dir
        return {
            "XDG_RUNTIME_DIR": r + "/xdg",
            "PULSE_RUNTIME_PATH": r + "/xdg/pulse",
            "PULSE_STATE_PATH": r + "/state",
            "PULSE_COOKIE": r + "/state/cookie",
            "PULSE_CLIENTCONFIG": r + "/client.conf",
            "PULSE_SERVER": "unix:" + r + "/xdg/pulse/native",
        }

    def client_env(self, base):
        env = dict(base)
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        env.update(self.environment())
        return env

    def pactl(self, *args):
        code, out = run(["pactl"] + list(args), env=self.client_env(os.environ), timeout=5.0)
        return code == 0, out

    def start(self):
        os.makedirs(self.dir + "/xdg", mode=0o700, exist_ok=True)
        os.chmod(self.dir + "/xdg", 0o700)
        os.makedirs(self.dir + "/state", exist_ok=True)
        with open(self.dir + "/client.conf", "w") as f:
            f.write("autospawn = no\n")
        with open(self.dir + "/null.pa", "w") as f:
            f.write(_NULL_PA)
        self.daemon = self.group.start(
            "pulseaudio",
            ["pulseaudio", "--daemonize=no", "--system=false", "--exit-idle-time=-1", "-n",
             "-F", self.dir + "/null.pa", "--log-target=file:" + self.log_path],
            env=self.client_env(os.environ), log_path=self.dir + "/pa.stderr")
        if not wait_until(lambda: not self.daemon.running() or self.pactl("info")[0], 10.0) \
                or not self.daemon.running():
            raise StepFailure("the sound server did not start", [self.log_path, self.dir + "/pa.stderr"])
        self._attach_keeper(SINK)

    def add_null_sink(self, name):
        """A second null sink beside the default one, running in real time like it."""
        if not self.pactl("load-module", "module-null-sink", "sink_name=" + name, "rate=48000")[0]:
            raise StepFailure("cannot load a null sink named %s" % name, [self.log_path])
        self._attach_keeper(name)

    def _attach_keeper(self, sink):
        # Until a low-latency client listens, the null sink plays in bursts of
        # up to 2 s; a permanent recorder attached while the sink is suspended
        # makes it run in real time.
        if not self.pactl("suspend-sink", sink, "1")[0]:
            raise StepFailure("cannot suspend the null sink %s" % sink, [self.log_path])
        before = self._source_outputs()
        log_path = "%s/keeper-%s.log" % (self.dir, sink)
        self.keepers.append(self.group.start(
            "parec keeper", ["parec", "-d", sink + ".monitor", "--latency-msec=10", "--raw"],
            env=self.client_env(os.environ), stdout_path=os.devnull, log_path=log_path))
        attached = wait_until(lambda: self._source_outputs() > before, 10.0)
        if not attached:
            raise StepFailure("the permanent recorder did not attach to the null sink %s" % sink, [log_path])
        if not self.pactl("suspend-sink", sink, "0")[0]:
            raise StepFailure("cannot resume the null sink %s" % sink, [self.log_path])

    def _source_outputs(self):
        ok, out = self.pactl("list", "short", "source-outputs")
        return len([line for line in out.splitlines() if line.strip()]) if ok else 0

    def sinks_of_streams(self):
        """The sink name of each playback stream on the server."""
        ok, sinks = self.pactl("list", "short", "sinks")
        ok2, inputs = self.pactl("list", "short", "sink-inputs")
        if not (ok and ok2):
            return []
        names = {line.split("\t")[0]: line.split("\t")[1] for line in sinks.splitlines() if "\t" in line}
        return [names.get(line.split("\t")[1], "?") for line in inputs.splitlines() if "\t" in line]

    def playing_streams(self):
        """Number of playback streams on the server (the program's output shows up here)."""
        ok, out = self.pactl("list", "short", "sink-inputs")
        return len([line for line in out.splitlines() if line.strip()]) if ok else 0

    def start_recorder(self, path, rate=8000, monitor=MONITOR):
        """A recorder of a monitor into a mono 16-bit WAV file; stop_recorder() ends it."""
        return self.group.start(
            "parecord", ["parecord", "--device=" + monitor, "--rate=%d" % rate, "--channels=1", "--format=s16le",
                         "--file-format=wav", "--latency-msec=20", path],
            env=self.client_env(os.environ), log_path=path + ".log")

    def stop_recorder(self, recorder, path):
        self.group.stop(recorder, sig=signal.SIGINT, timeout=3.0)
        if not os.path.exists(path) or os.path.getsize(path) <= 44:
            raise StepFailure("the recorder wrote no audio", [path + ".log"])
        return path

    def record(self, path, seconds, rate=8000):
        """Record the null sink's monitor for about seconds into a mono 16-bit WAV file."""
        recorder = self.group.start(
            "parecord", ["parecord", "--device=" + MONITOR, "--rate=%d" % rate, "--channels=1", "--format=s16le",
                         "--file-format=wav", "--latency-msec=20", path],
            env=self.client_env(os.environ), log_path=path + ".log")
        time.sleep(seconds)
        self.group.stop(recorder, sig=signal.SIGINT, timeout=3.0)
        if not os.path.exists(path) or os.path.getsize(path) <= 44:
            raise StepFailure("the recorder wrote no audio", [path + ".log"])
        return path

    def stop(self):
        for process in self.keepers + [self.daemon]:
            if process:
                self.group.stop(process)
