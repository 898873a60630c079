#!/usr/bin/python3
"""Transmitting through orvo as a digital-mode program does it: audio into a null sink, keyed over rig control.

The run has a network of its own (a private network namespace, as root), where the simulator takes the standard
ports 8000 (QtRadio) and 8008 (native) and "-p 127.0.0.1" with the Connect button reaches it. A second null
sink, "txsink", stands for the sound card a program such as WSJT-X plays into; orvo's input device
("Audio/inputDevice") is its monitor. A second client of the simulator, a plain QtRadio client written here on
receiver 1, watches the spectrum where orvo transmits.

1. Native back-end, Transmit/enabled true, a steady 1000 Hz tone into txsink: rig control "T 1" answers RPRT 0;
   the second client's spectrum shows the signal 1000 Hz above the transmit frequency (USB); the simulator
   records the tone at its pitch without gaps; "T 0" ends the transmission at the simulator within one bound
   (the client's own share: QtRadio's "mox off" at once, the native stream's end plus the simulator's 250 ms
   pause rule), measured once.
2. FT8: an ft8sim signal played into txsink while keyed for the 15 s slot; jt9 decodes the simulator's recording.
3. Safety: the Connect button while keyed and SIGTERM while keyed each end the transmission at the simulator
   (on QtRadio too, against a simulator that keeps a transmitter keyed when its client closes without
   "mox off").
4. Transmit/enabled false: "T 1" answers RPRT -11, the program holds no capture stream, nothing is transmitted.
5. QtRadio back-end against a server that checks rights (--tx op:password, QtRadio/txUser and txPassword set,
   --tx-keep-on-close): the same signal and recording, the safety steps of 3; the password appears in no output
   of orvo or the simulator.

Exit codes: 0 passed, 1 a step failed, 77 skipped (a program or tool is missing, or no private network).
"""

import math
import os
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import wave

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from e2elib import layout as L  # noqa: E402
from e2elib.netns import enter_private_network, in_private_network  # noqa: E402
from e2elib.peers import SimServer, pause, wait_connected  # noqa: E402
from e2elib.procs import Skip, StepFailure, wait_until  # noqa: E402
from e2elib.sound import Recording, rms_dbfs, strongest_tone  # noqa: E402
from run_e2e import Suite, run_suite  # noqa: E402

QTRADIO_PORT = 8000
NATIVE_PORT = 8008
OBSERVER_PORT = QTRADIO_PORT + 1      # QtRadio receiver 1: the second client
LO_OFFSET = 9000                      # the simulator's QtRadio receivers' offset
TX_FREQ = 14080000                    # a quiet place on 20 m
TONE_HZ = 1000
TX_SINK = "txsink"
PASSWORD = "Secret-77"
BIN_HZ = 192000 / 1024.0
FT8_MESSAGE = "K1ABC W9XYZ EN37"
TX_SETTINGS = ("\n[Transmit]\nenabled=%s\n[Audio]\ninputDevice=" + TX_SINK + ".monitor\n"
               "[QtRadio]\ntxUser=op\ntxPassword=" + PASSWORD + "\n")


class Observer:
    """A second QtRadio client on receiver 1: asks for spectra centred on the transmit frequency."""

    def __init__(self, port, frequency):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=5.0)
        self.sock.settimeout(0.2)
        self.buffer = b""
        self.last_request = 0.0
        # The receiver's spectrum is centred the LO offset below its frequency.
        self.command("setFrequency %d" % (frequency + LO_OFFSET))

    def command(self, text):
        block = text.encode()
        self.sock.sendall(block + b"\0" * (64 - len(block)))

    def request(self):
        # The simulator drops spectrum requests closer than 10 ms on its side.
        wait = self.last_request + 0.012 - time.monotonic()
        if wait > 0:
            time.sleep(wait)
        self.last_request = time.monotonic()
        self.command("getSpectrum 1024")

    def spectrum(self):
        """The next spectrum; a request the simulator dropped (two arrived together) is sent again."""
        deadline = time.monotonic() + 5.0
        self.request()
        while True:
            if len(self.buffer) >= 15 and self.buffer[0] == 0:
                length = struct.unpack(">H", self.buffer[3:5])[0]
                if len(self.buffer) >= 15 + length:
                    bins = self.buffer[15:15 + length]
                    self.buffer = self.buffer[15 + length:]
                    return bins
            elif len(self.buffer) >= 1 and self.buffer[0] != 0:
                self.buffer = b""  # answers and audio are not asked for; drop anything else
            try:
                self.buffer += self.sock.recv(65536)
            except socket.timeout:
                if time.monotonic() > deadline:
                    raise StepFailure("the simulator sends no spectrum to the second client", [])
                self.request()

    def level_above_floor(self, offset_hz):
        """How far (dB) the bin of the transmit frequency plus offset_hz stands above the spectrum's median."""
        bins = self.spectrum()
        at = 512 + int(round(offset_hz / BIN_HZ))
        level = -min(bins[at - 1:at + 2])
        floor = -sorted(bins)[len(bins) // 2]
        return level - floor

    def close(self):
        self.sock.close()


class RigControl:
    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=5.0)
        self.file = self.sock.makefile("rb")

    def ask(self, line):
        self.sock.sendall(line.encode() + b"\n")
        return self.file.readline().decode().strip()

    def close(self):
        self.sock.close()


def write_tone(path, seconds, rate=48000):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        frames = bytearray()
        for i in range(int(seconds * rate)):
            frames += struct.pack("<h", int(16384 * math.sin(2 * math.pi * TONE_HZ * i / rate)))
        w.writeframes(bytes(frames))


class TransmitSuite(Suite):
    def __init__(self, args):
        super().__init__(args)
        self.sim_ports = {"native_port": NATIVE_PORT, "qtradio_port": QTRADIO_PORT}
        self.sim_args = []
        self.players = []
        self.rig = None

    def check_prerequisites(self):
        super().check_prerequisites()
        if not in_private_network():
            raise Skip("the standard ports 8000 and 8008 need a network of the run's own: run as root, with "
                       "unshare and ip")
        missing = [t for t in ("paplay", "ft8sim", "jt9", "sox") if not shutil.which(t)]
        if missing:
            raise Skip("tools missing: %s" % ", ".join(missing))

    def make_simserver(self):
        return SimServer(self.group, self.args.simserver, os.path.join(self.out, "simserver.log"),
                         extra_args=self.sim_args, **self.sim_ports)

    def restart_simulator(self, tag, policy, extra=()):
        if self.sim:
            self.sim.stop()
        self.record_path = os.path.join(self.out, "tx-%s.wav" % tag)
        self.sim_args = ["--tx", policy, "--tx-record", self.record_path] + list(extra)
        self.sim = SimServer(self.group, self.args.simserver, os.path.join(self.out, "simserver-%s.log" % tag),
                             extra_args=self.sim_args, **self.sim_ports)
        self.sim.start()

    def sim_log(self):
        with open(self.sim.log_path, errors="replace") as f:
            return f.read()

    def program_log(self):
        with open(self.program.log_path, errors="replace") as f:
            return f.read()

    def play(self, path):
        env = self.pulse.client_env(os.environ)
        self.players.append(self.group.start("paplay", ["paplay", "--device=" + TX_SINK, "--latency-msec=300", path],
                                             env=env, log_path=path + ".log"))

    def stop_players(self):
        for p in self.players:
            self.group.stop(p)
        self.players = []

    def capture_streams(self):
        ok, out = self.pulse.pactl("list", "short", "source-outputs")
        return len([line for line in out.splitlines() if line.strip()]) if ok else 0

    def start_and_connect(self, run_no, enabled, qtradio):
        self.fresh_start(run_no, (["-q"] if qtradio else []) + ["-p", "127.0.0.1"],
                         extra_settings=TX_SETTINGS % ("true" if enabled else "false"))
        port = QTRADIO_PORT if qtradio else NATIVE_PORT
        self.click(L.centre(L.CONNECT))
        if not wait_connected(self.program.process.pid, port, 5.0):
            raise StepFailure("Connect dialled no port %d" % port, [self.program.log_path])
        self.rig = RigControl(self.rigctl_port)
        for line in ("F %d" % TX_FREQ, "M USB 0"):
            if self.rig.ask(line) != "RPRT 0":
                raise StepFailure("rig control refused %r" % line, [self.program.log_path])

    def set_up(self):
        super().set_up()
        ok, out = self.pulse.pactl("load-module", "module-null-sink", "sink_name=" + TX_SINK, "rate=48000")
        if not ok:
            raise StepFailure("cannot add the null sink %s: %s" % (TX_SINK, out), [self.pulse.log_path])
        # As for testsink: a permanent low-latency recorder, attached while the
        # sink is suspended, keeps the null sink in real time, not in bursts.
        env = self.pulse.client_env(os.environ)
        self.pulse.pactl("suspend-sink", TX_SINK, "1")
        self.group.start("parec txsink keeper", ["parec", "-d", TX_SINK + ".monitor", "--latency-msec=10", "--raw"],
                         env=env, stdout_path=os.devnull, log_path=os.path.join(self.private, "txkeeper.log"))
        if not wait_until(lambda: self.capture_streams() >= 2, 10.0):
            raise StepFailure("the recorder did not attach to %s" % TX_SINK, [self.pulse.log_path])
        self.pulse.pactl("suspend-sink", TX_SINK, "0")
        self.keepers = self.capture_streams()
        self.tone_path = os.path.join(self.private, "tone.wav")
        write_tone(self.tone_path, 120)

    def tear_down(self):
        if self.rig:
            self.rig.close()
        super().tear_down()

    # ----- the scenario -----------------------------------------------------------------------------------------

    def run(self):
        with self.step("start Xvfb, a sound server with the null sinks testsink and txsink, the simulator"):
            self.sim_args = []
            self.set_up()
            self.restart_simulator("native", "yes")
            self.play(self.tone_path)
        with self.step("native back-end, Transmit/enabled true: Connect opens the capture device"):
            self.start_and_connect(1, True, False)
            if not wait_until(lambda: self.capture_streams() > self.keepers, 5.0):
                raise StepFailure("no capture stream besides the null sinks' keepers", [self.program.log_path])
        self.transmit_tone("native")
        self.transmit_ft8()
        self.safety()
        self.disabled()
        self.qtradio()

    def transmit_tone(self, tag):
        observer = Observer(OBSERVER_PORT, TX_FREQ)
        try:
            with self.step("%s: rig control T 1 answers RPRT 0; the second client sees the tone 1000 Hz above "
                           "the transmit frequency" % tag):
                before = observer.level_above_floor(TONE_HZ)
                reply = self.rig.ask("T 1")
                if reply != "RPRT 0":
                    raise StepFailure("T 1 answered %r" % reply, [self.program.log_path])
                keyed_at = time.monotonic()
                if not wait_until(lambda: "transmit on from" in self.sim_log(), 2.0):
                    raise StepFailure("the simulator reports no transmission", [self.sim.log_path])
                first = time.monotonic() - keyed_at
                pause(2.0)
                level = observer.level_above_floor(TONE_HZ)
                beside = observer.level_above_floor(TONE_HZ - 20 * BIN_HZ)
                print("    key to first audio at the simulator %.0f ms; tone %.0f dB above the floor (before "
                      "keying %.0f dB, 20 bins away %.0f dB)" % (first * 1000, level, before, beside), flush=True)
                if level < 40 or before > 10 or beside > 10:
                    raise StepFailure("tone bin %.0f dB above the floor (before keying %.0f, beside %.0f)"
                                      % (level, before, beside), [self.sim.log_path])
                pause(1.0)
            with self.step("%s: T 0 ends the transmission at the simulator, measured once" % tag):
                self.unkey_latency(observer, tag)
            with self.step("%s: the simulator's recording holds the 1000 Hz tone at its pitch without gaps" % tag):
                self.check_tone_recording(self.record_path)
        finally:
            observer.close()

    def unkey_latency(self, observer, tag):
        """T 0, then the time until the simulator logs the end of the transmission: the client's own share (the
        simulator logs "mox off" as it reads it; a native stream ends when its blocks pause for 250 ms)."""
        ends = self.sim_log().count("transmit off from")
        reply = self.rig.ask("T 0")
        unkeyed_at = time.monotonic()
        if reply != "RPRT 0":
            raise StepFailure("T 0 answered %r" % reply, [self.program.log_path])
        bound_ms = 100 if tag == "QtRadio" else 250 + 50 + 100
        ended = wait_until(lambda: self.sim_log().count("transmit off from") > ends, 2.0, interval=0.002)
        took = (time.monotonic() - unkeyed_at) * 1000
        print("    T 0 to the simulator's \"transmit off\" %.0f ms (bound %d ms)" % (took, bound_ms), flush=True)
        if not ended or took > bound_ms:
            raise StepFailure("the transmission ended %.0f ms after T 0 (bound %d ms)" % (took, bound_ms),
                              [self.sim.log_path, self.program.log_path])
        if not wait_until(lambda: observer.level_above_floor(TONE_HZ) < 10, 2.0, interval=0.01):
            raise StepFailure("the signal stays in the spectrum after T 0", [self.sim.log_path])

    def check_tone_recording(self, path):
        rec = Recording.load(path)
        if rec.rate != 8000 or rec.seconds < 3.0:
            raise StepFailure("recording of %.2f s at %d samples/s" % (rec.seconds, rec.rate), [path])
        body = rec.window(0.1, rec.seconds - 0.2)
        freq, share = strongest_tone(body.samples, body.rate)
        # 10 ms windows: a gap of a few samples of silence shows as a low window.
        window = 80
        quietest = min(rms_dbfs(body.samples[i:i + window]) for i in range(0, len(body.samples) - window, window))
        print("    %.2f s recorded, strongest tone %.1f Hz with %.0f %% of the power, quietest 10 ms %.1f dBFS"
              % (rec.seconds, freq, 100 * share, quietest), flush=True)
        if abs(freq - TONE_HZ) > 2.0 or share < 0.9:
            raise StepFailure("strongest tone %.1f Hz with %.0f %% of the power" % (freq, 100 * share), [path])
        if quietest < -20.0:
            raise StepFailure("a gap: a 10 ms window at %.1f dBFS" % quietest, [path])

    def transmit_ft8(self):
        with self.step("FT8: an ft8sim signal into txsink, keyed for the 15 s slot; jt9 decodes the recording"):
            self.stop_players()
            work = tempfile.mkdtemp(prefix="ft8-", dir=self.private)
            subprocess.run(["ft8sim", FT8_MESSAGE, "1500", "0", "0", "0", "1", "-10"], cwd=work,
                           capture_output=True, timeout=60)
            signal_path = os.path.join(work, "000000_000001.wav")
            if not os.path.exists(signal_path):
                raise StepFailure("ft8sim wrote no signal", [])
            self.restart_simulator("ft8", "yes")
            # The connection dropped with the old simulator: Connect again.
            pause(1.0)
            self.click(L.centre(L.CONNECT))
            if not wait_connected(self.program.process.pid, NATIVE_PORT, 5.0):
                raise StepFailure("no connection to the restarted simulator", [self.program.log_path])
            pause(1.0)
            self.play(signal_path)
            if self.rig.ask("T 1") != "RPRT 0":
                raise StepFailure("T 1 refused", [self.program.log_path])
            pause(15.2)
            self.rig.ask("T 0")
            self.stop_players()
            pause(0.5)
            decoded_path = os.path.join(work, "tx12k.wav")
            subprocess.run(["sox", self.record_path, "-r", "12000", decoded_path], capture_output=True, timeout=30)
            jt9 = subprocess.run(["jt9", "-8", decoded_path], cwd=work, capture_output=True, timeout=60)
            out = jt9.stdout.decode(errors="replace")
            with open(os.path.join(self.out, "jt9.txt"), "w") as f:
                f.write(out)
            print("    jt9: %s" % " | ".join(line.strip() for line in out.splitlines() if "~" in line), flush=True)
            if FT8_MESSAGE not in out:
                raise StepFailure("jt9 did not decode %r from the recording" % FT8_MESSAGE,
                                  [self.record_path, os.path.join(self.out, "jt9.txt")])
            self.play(self.tone_path)

    def safety(self, port=NATIVE_PORT):
        tag = "QtRadio" if port == QTRADIO_PORT else "native"
        with self.step("%s: Connect pressed while keyed: the transmission ends at the simulator" % tag):
            ends = self.sim_log().count("transmit off from")
            if self.rig.ask("T 1") != "RPRT 0":
                raise StepFailure("T 1 refused", [self.program.log_path])
            if not wait_until(lambda: self.sim_log().count("transmit on from") > ends, 2.0):
                raise StepFailure("no transmission", [self.sim.log_path])
            self.click(L.centre(L.CONNECT))
            if not wait_until(lambda: self.sim_log().count("transmit off from") > ends, 1.0):
                raise StepFailure("the simulator stays keyed after the disconnect", [self.sim.log_path])
            if self.rig.ask("t") != "0":
                raise StepFailure("rig control reads PTT on after the disconnect", [self.program.log_path])
        with self.step("%s: SIGTERM while keyed: the transmission ends at the simulator, orvo exits 0" % tag):
            self.click(L.centre(L.CONNECT))
            if not wait_connected(self.program.process.pid, port, 5.0):
                raise StepFailure("no connection", [self.program.log_path])
            pause(1.0)
            ends = self.sim_log().count("transmit off from")
            if self.rig.ask("T 1") != "RPRT 0":
                raise StepFailure("T 1 refused", [self.program.log_path])
            pause(1.0)
            self.program.process.popen.send_signal(signal.SIGTERM)
            code = self.program.wait_exit(10.0)
            if code != 0:
                raise StepFailure("orvo ended with %r" % code, [self.program.log_path])
            if not wait_until(lambda: self.sim_log().count("transmit off from") > ends, 1.0):
                raise StepFailure("the simulator stays keyed after SIGTERM", [self.sim.log_path])
            if "transmit left on" in self.sim_log():
                raise StepFailure("a connection closed without \"mox off\"", [self.sim.log_path])
            self.rig.close()
            self.rig = None

    def disabled(self):
        with self.step("Transmit/enabled false: no capture stream; T 1 answers RPRT -11; nothing is transmitted"):
            keyed_before = self.sim_log().count("transmit on from")
            recorded_before = os.path.getsize(self.record_path)
            self.start_and_connect(2, False, False)
            pause(1.0)
            if self.capture_streams() != self.keepers:
                raise StepFailure("%d capture streams besides the keepers: orvo holds one although transmitting "
                                  "is off" % (self.capture_streams() - self.keepers), [self.program.log_path])
            reply = self.rig.ask("T 1")
            if reply != "RPRT -11":
                raise StepFailure("T 1 answered %r" % reply, [self.program.log_path])
            if self.rig.ask("t") != "0":
                raise StepFailure("rig control reads PTT on", [self.program.log_path])
            pause(1.0)
            if self.sim_log().count("transmit on from") != keyed_before \
                    or os.path.getsize(self.record_path) != recorded_before:
                raise StepFailure("the simulator received transmit audio", [self.sim.log_path])
            if "transmit refused" not in self.program_log():
                raise StepFailure("orvo logged no refusal", [self.program.log_path])
            self.click(L.centre(L.OFF), settle=0)
            self.program.wait_exit(10.0)
            self.rig.close()
            self.rig = None

    def qtradio(self):
        with self.step("QtRadio back-end, a server that checks rights: the simulator restarted with --tx op:..."):
            # A server that unkeys only on "mox off": every ending must send it.
            self.restart_simulator("qtradio", "op:" + PASSWORD, ["--tx-keep-on-close"])
            self.start_and_connect(3, True, True)
            if not wait_until(lambda: self.capture_streams() > self.keepers, 5.0):
                raise StepFailure("no capture stream", [self.program.log_path])
        self.transmit_tone("QtRadio")
        self.safety(QTRADIO_PORT)
        with self.step("the password appears in no output of orvo or the simulator"):
            for path in (self.program.log_path, self.sim.log_path, self.sim.stdout_path):
                with open(path, errors="replace") as f:
                    if PASSWORD in f.read():
                        raise StepFailure("the password is in %s" % path, [path])
            if "mox on op *****" not in self.program_log():
                raise StepFailure("orvo's log shows no masked mox command", [self.program.log_path])


def main():
    enter_private_network()
    return run_suite(TransmitSuite, __doc__.splitlines()[0], "the transmit run passed; files in %s")


if __name__ == "__main__":
    sys.exit(main())
