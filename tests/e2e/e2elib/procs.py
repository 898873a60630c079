"""Processes the suite starts, each tracked by its PID and ended by that PID only."""

import ctypes
import os
import signal
import subprocess
import time

_PR_SET_PDEATHSIG = 1


def _die_with_parent():
    # A suite killed by CTest's time limit must not leave a display, a sound
    # server or a radio server behind.
    try:
        libc = ctypes.CDLL(None, use_errno=True)
        libc.prctl(_PR_SET_PDEATHSIG, signal.SIGTERM)
    except OSError:
        pass


class Skip(Exception):
    """The suite cannot run here yet (a program or tool is missing); not a failure."""


class StepFailure(Exception):
    """A check failed; evidence lists the files (screenshots, recordings, logs) that show it."""

    def __init__(self, message, evidence=()):
        super().__init__(message)
        self.evidence = list(evidence)


class Process:
    def __init__(self, name, popen, log_path):
        self.name = name
        self.popen = popen
        self.log_path = log_path

    @property
    def pid(self):
        return self.popen.pid

    def running(self):
        return self.popen.poll() is None

    def returncode(self):
        return self.popen.poll()

    def wait(self, timeout):
        """Exit code, or None when the process is still running after timeout seconds."""
        try:
            return self.popen.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None

    def log_text(self):
        if not self.log_path:
            return ""
        try:
            with open(self.log_path, "r", errors="replace") as f:
                return f.read()
        except OSError:
            return ""


class ProcessGroup:
    """Every process the suite starts; stop_all ends the ones still running, newest first."""

    def __init__(self):
        self.processes = []

    def start(self, name, argv, env=None, log_path=None, stdout_path=None, pass_fds=(), cwd=None):
        """Start argv; its standard error (and output, unless stdout_path is given) goes to log_path."""
        err = open(log_path, "ab") if log_path else subprocess.DEVNULL
        out = open(stdout_path, "ab") if stdout_path else err
        try:
            popen = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                     pass_fds=pass_fds, cwd=cwd, preexec_fn=_die_with_parent)
        finally:
            for f in {err, out}:
                if f is not subprocess.DEVNULL:
                    f.close()
        process = Process(name, popen, log_path)
        self.processes.append(process)
        return process

    def stop(self, process, sig=signal.SIGTERM, timeout=5.0):
        """Signal the process by its PID and reap it; SIGKILL when it outlives timeout. Returns its exit code."""
        if process.running():
            try:
                os.kill(process.pid, sig)
            except ProcessLookupError:
                pass
            if process.wait(timeout) is None:
                try:
                    os.kill(process.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                process.wait(timeout)
        return process.returncode()

    def stop_all(self):
        for process in reversed(self.processes):
            self.stop(process)


def run(argv, env=None, timeout=10.0):
    """Run a short command to its end; returns (exit code, output and error text)."""
    try:
        done = subprocess.run(argv, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=timeout, preexec_fn=_die_with_parent)
    except subprocess.TimeoutExpired:
        return None, "timed out after %.1f s" % timeout
    return done.returncode, done.stdout.decode(errors="replace")


def wait_until(predicate, timeout, interval=0.05):
    """Poll predicate until it returns a true value or timeout seconds pass; returns the last value."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(interval)
