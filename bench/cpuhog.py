#!/usr/bin/python3
"""CPU load like the programs that run beside a radio client.

  decoder  every --period seconds (15) all --cores (2) are busy for --busy
           seconds (2), like a digital-mode decoder at the end of each slot
  steady   all --cores busy all the time, at normal priority

From the command line it runs until --duration has passed (forever without
it) or until it is sent SIGTERM / SIGINT, then ends its workers:

  bench/cpuhog.py --mode decoder --duration 600
  bench/cpuhog.py --mode steady

As a module:

  from cpuhog import CpuHog
  with CpuHog("decoder"):
      ...                      # the run under load
  hog = CpuHog("steady"); hog.start(); ...; hog.stop()

Each worker is a process of its own (one per core) started with this file's
--worker option; they are ended by their process id, and each worker also
ends by itself when its parent has gone, so a killed run leaves no hog behind.
"""

import argparse
import os
import signal
import subprocess
import sys
import time

MODES = ("decoder", "steady")
PARENT_CHECK = 0.1  # seconds between a worker's checks that its parent still lives


def spin_until(deadline, parent):
    """Keeps one core busy until the deadline (monotonic seconds) or until the parent has gone."""
    x = 0
    next_check = time.monotonic() + PARENT_CHECK
    while True:
        for _ in range(20000):
            x = (x * 1103515245 + 12345) & 0x7FFFFFFF
        now = time.monotonic()
        if now >= deadline:
            return True
        if now >= next_check:
            if os.getppid() != parent:
                return False
            next_check = now + PARENT_CHECK


def idle_until(deadline, parent):
    while True:
        now = time.monotonic()
        if now >= deadline:
            return True
        if os.getppid() != parent:
            return False
        time.sleep(min(PARENT_CHECK, deadline - now))


def run_worker(mode, start, period, busy, offset):
    """One worker: busy throughout (steady) or in bursts aligned on the common start (decoder).
    All workers share the start time (CLOCK_MONOTONIC is system-wide), so their bursts coincide."""
    parent = os.getppid()
    if mode == "steady":
        spin_until(float("inf"), parent)
        return
    burst = start + offset
    while True:
        if not idle_until(burst, parent):
            return
        if not spin_until(burst + busy, parent):
            return
        burst += period


class CpuHog:
    """Starts and stops the load; usable as a context manager."""

    def __init__(self, mode="decoder", cores=2, period=15.0, busy=2.0, offset=0.0):
        if mode not in MODES:
            raise ValueError("mode must be one of %s" % ", ".join(MODES))
        if busy > period:
            raise ValueError("the busy time must not exceed the period")
        self.mode = mode
        self.cores = cores
        self.period = period
        self.busy = busy
        self.offset = offset
        self.procs = []

    def start(self):
        if self.procs:
            return
        start = time.monotonic()
        for _ in range(self.cores):
            self.procs.append(subprocess.Popen(
                [sys.executable, os.path.abspath(__file__), "--worker", "--mode", self.mode,
                 "--start", repr(start), "--period", str(self.period), "--busy", str(self.busy),
                 "--offset", str(self.offset)],
                stdin=subprocess.DEVNULL))

    def stop(self):
        for proc in reversed(self.procs):
            if proc.poll() is None:
                os.kill(proc.pid, signal.SIGTERM)
        for proc in reversed(self.procs):
            try:
                proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                os.kill(proc.pid, signal.SIGKILL)
                proc.wait()
        self.procs = []

    def pids(self):
        return [proc.pid for proc in self.procs]

    def describe(self):
        if self.mode == "steady":
            return "steady hog: %d cores busy at normal priority" % self.cores
        return "decoder hog: %d cores busy %g s in every %g s" % (self.cores, self.busy, self.period)

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.stop()
        return False


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--mode", choices=MODES, default="decoder")
    parser.add_argument("--cores", type=int, default=os.cpu_count() and min(os.cpu_count(), 2) or 2,
                        help="busy processes (default 2)")
    parser.add_argument("--period", type=float, default=15.0, help="decoder: seconds from burst to burst")
    parser.add_argument("--busy", type=float, default=2.0, help="decoder: seconds of each burst")
    parser.add_argument("--offset", type=float, default=0.0, help="decoder: seconds before the first burst")
    parser.add_argument("--duration", type=float, help="seconds to run (default: until ended)")
    parser.add_argument("--worker", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("--start", type=float, help=argparse.SUPPRESS)
    args = parser.parse_args()

    if args.worker:
        signal.signal(signal.SIGINT, signal.SIG_IGN)  # the parent ends its workers itself
        run_worker(args.mode, args.start, args.period, args.busy, args.offset)
        return 0

    hog = CpuHog(args.mode, args.cores, args.period, args.busy, args.offset)
    stop = []
    signal.signal(signal.SIGTERM, lambda *_: stop.append(True))
    signal.signal(signal.SIGINT, lambda *_: stop.append(True))
    print(hog.describe(), flush=True)
    hog.start()
    try:
        end = time.monotonic() + args.duration if args.duration else float("inf")
        while not stop and time.monotonic() < end:
            time.sleep(0.1)
    finally:
        hog.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
