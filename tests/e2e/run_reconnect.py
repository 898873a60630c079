#!/usr/bin/python3
"""Reconnection as a user meets it: the server goes away under a live connection and comes back.

The simulator serves the native protocol on its standard port 8008, so the run goes into a network of its own
(a private network namespace, as root). The real program runs in a private X server and sound server:

1. With "Network/autoReconnect=true" in the settings: Connect, a 1 kHz tone; the simulator is killed: the program
   says it reconnects after 1 s, then 2 s; the simulator is started again on the same port: the program is
   connected again and the tone plays, so audio was started and the frequency and mode were sent again; Connect
   gives the connection up and the next restart of the simulator is not dialled; after OFF the key stays true.
2. Fresh settings (the key absent): the same drop is not followed by an attempt, and after OFF the settings file
   still has no such key (the user's keys are never written with their defaults).

Exit codes: 0 passed, 1 a step failed, 77 skipped (a program or tool is missing, or no private network).
"""

import os
import re
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from e2elib import layout as L  # noqa: E402
from e2elib.netns import enter_private_network, in_private_network  # noqa: E402
from e2elib.peers import connected_to, pause, wait_connected  # noqa: E402
from e2elib.procs import Skip, StepFailure, wait_until  # noqa: E402
from run_e2e import CARRIER_20M, TONE_HZ, Suite, run_suite  # noqa: E402
from run_endings import read_settings  # noqa: E402

NATIVE_PORT = 8008
TONE_TUNE = CARRIER_20M - TONE_HZ
SERVER = ["-p", "127.0.0.1"]


class ReconnectSuite(Suite):
    def __init__(self, args):
        super().__init__(args)
        # QtRadio receivers on free ports: only the native port is fixed.
        self.sim_ports = {"native_port": NATIVE_PORT, "qtradio_port": 0}

    def check_prerequisites(self):
        super().check_prerequisites()
        if not in_private_network():
            raise Skip("the standard port 8008 needs a network of the run's own: run as root, with unshare and ip")

    def run(self):
        with self.step("start Xvfb, a sound server with a null sink and the simulator on 8008"):
            self.set_up()
        self.run_with_reconnection()
        self.run_default_off()

    def fresh_start_reconnecting(self, run_no, auto_reconnect):
        # None leaves the setting out, so its default is what runs.
        extra = "" if auto_reconnect is None else (
            "\n[Network]\nautoReconnect=%s\n" % ("true" if auto_reconnect else "false"))
        self.fresh_start(run_no, SERVER, extra)

    def connect_and_hear(self, tag):
        self.click(L.centre(L.CONNECT))
        if not wait_connected(self.program.process.pid, NATIVE_PORT, 5.0):
            raise StepFailure("Connect dialled no port %d" % NATIVE_PORT, [self.program.log_path])
        self.retune(TONE_TUNE)
        self.click(L.right_half(L.MODE))  # LSB -> USB
        pause(0.8)
        self.expect_tone(tag)

    def kill_server(self):
        self.sim.stop()
        if not wait_until(lambda: not connected_to(self.program.process.pid, NATIVE_PORT), 3.0):
            raise StepFailure("orvo still holds a connection after the server ended", [self.program.log_path])

    def log_lines(self, pattern):
        return re.findall(pattern, self.program.process.log_text())

    def off_and_read(self, saved_name):
        self.click(L.centre(L.OFF), settle=0)
        code = self.program.wait_exit(15.0)
        if code != 0:
            raise StepFailure("after OFF the program %s" % ("still runs" if code is None else
                                                           "ended with code %d" % code), [self.program.log_path])
        saved = os.path.join(self.out, saved_name)
        shutil.copy(self.settings_path, saved)
        return read_settings(saved).get("Network", {}).get("autoReconnect"), saved

    def run_with_reconnection(self):
        with self.step("autoReconnect=true: Connect, the tone"):
            self.fresh_start_reconnecting(1, True)
            self.connect_and_hear("before-drop")
        with self.step("the server is killed: attempts after 1 s, then 2 s"):
            self.kill_server()
            if not wait_until(lambda: len(self.log_lines(r"reconnecting in (\d+) s")) >= 2, 6.0):
                raise StepFailure("no reconnection attempts announced: %s"
                                  % self.log_lines(r"reconnecting in \d+ s"), [self.program.log_path])
            waits = self.log_lines(r"reconnecting in (\d+) s")
            if waits[:2] != ["1", "2"]:
                raise StepFailure("waits before the attempts were %s s, expected 1, 2, ..." % waits,
                                  [self.program.log_path])
            self.shot("reconnecting")
        with self.step("the server is back on 8008: connected again within the next wait, and the tone plays"):
            self.sim.start()
            if not wait_connected(self.program.process.pid, NATIVE_PORT, 10.0):
                raise StepFailure("orvo did not reconnect to the restarted server", [self.program.log_path])
            pause(1.0)
            self.expect_tone("after-reconnect")
            self.expect_frequency(TONE_TUNE)
        with self.step("Connect gives the connection up: no attempt after the next drop"):
            self.click(L.centre(L.CONNECT))
            if not wait_until(lambda: not connected_to(self.program.process.pid, NATIVE_PORT), 3.0):
                raise StepFailure("Connect did not give the connection up", [self.program.log_path])
            before = len(self.log_lines(r"reconnecting in \d+ s"))
            self.kill_server()
            self.sim.start()
            pause(2.5)
            if connected_to(self.program.process.pid, NATIVE_PORT) \
                    or len(self.log_lines(r"reconnecting in \d+ s")) != before:
                raise StepFailure("a connection given up was dialled again", [self.program.log_path])
        with self.step("OFF: the settings file keeps autoReconnect=true"):
            value, saved = self.off_and_read("orvo-run1.conf")
            if value != "true":
                raise StepFailure("Network/autoReconnect is %r, expected true" % value, [saved])

    def run_default_off(self):
        with self.step("fresh settings: Connect, the tone"):
            self.fresh_start_reconnecting(2, None)
            self.connect_and_hear("default-before-drop")
        with self.step("the server is killed and restarted: no attempt"):
            self.kill_server()
            self.sim.start()
            pause(3.0)
            if connected_to(self.program.process.pid, NATIVE_PORT) or self.log_lines(r"reconnecting in \d+ s"):
                raise StepFailure("orvo reconnected although the setting is off", [self.program.log_path])
        with self.step("OFF: the settings file still has no Network/autoReconnect"):
            value, saved = self.off_and_read("orvo-run2.conf")
            if value is not None:
                raise StepFailure("Network/autoReconnect is %r, expected absent" % value, [saved])


def main():
    enter_private_network()
    return run_suite(ReconnectSuite, __doc__.splitlines()[0], "the reconnection run passed; files in %s")


if __name__ == "__main__":
    sys.exit(main())
