#!/usr/bin/python3
"""Decoding in the client: three FT8 stations on 14.074 MHz, decoded by orvo itself, logged and sent over UDP.

Debian's ft8sim writes three noiseless 15 s FT8 transmissions (600, 1300 and 2100 Hz); the simulator plays them
as upper-sideband stations on its UTC clock, at -12, -16 and -19 dB against its band noise in 2500 Hz. The real
orvo (fresh settings, its own ports, a private home) is tuned to 14.074 MHz USB by rig control and starts
decoding by itself. Every slot after the first whole one must give all three messages, each at its RF frequency
within 2 Hz of the dial plus ft8sim's offset, as lines of the decode log in the private home's data folder and
as UDP decode messages to a listener named by the setting Decode/udpAddress.

Exit codes: 0 passed, 1 a step failed, 77 skipped (a program or tool is missing).
"""

import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from e2elib.procs import Skip, StepFailure  # noqa: E402
from run_e2e import run_suite  # noqa: E402
from run_ft8 import Ft8Suite  # noqa: E402

DIAL_HZ = 14074000
SLOT_S = 15
NOISE_DBM_HZ = -100
# Noise in 2500 Hz: -100 dBm/Hz + 34 dB, near the level of run_ft8.py's file station.
NOISE_DBM_2500 = NOISE_DBM_HZ + 33.98
STATIONS = [("CQ K1ABC FN42", 600, -12), ("K1ABC W9XYZ EN37", 1300, -16), ("W9XYZ K1ABC -12", 2100, -19)]
TOLERANCE_HZ = 2
# Slots after the first whole one that must decode.
SLOTS = 2


def read_datagram(data):
    """(type, message, offset Hz) of a decode datagram; raises ValueError on anything else."""
    magic, schema, kind = struct.unpack(">III", data[:12])
    if magic != 0xADBCCBDA or schema != 2:
        raise ValueError("magic %x schema %d" % (magic, schema))
    pos = 12

    def utf8():
        nonlocal pos
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        pos += 4
        if length == 0xFFFFFFFF:
            return ""
        text = data[pos:pos + length].decode()
        pos += length
        return text

    utf8()  # id
    pos += 1 + 4 + 4 + 8  # new, time, snr, dt
    (offset,) = struct.unpack(">I", data[pos:pos + 4])
    pos += 4
    utf8()  # mode
    return kind, utf8(), offset


class DecodeSuite(Ft8Suite):
    def check_prerequisites(self):
        super().check_prerequisites()
        if not shutil.which("jt9"):
            raise Skip("jt9 missing (Debian package wsjtx)")

    def run(self):
        with self.step("ft8sim: three noiseless transmissions"):
            self.make_files()
        with self.step("sound server, simulator on UTC with three FT8 stations on %d Hz" % DIAL_HZ):
            self.sim_args = ["--utc-clock", "--noise-dbm-hz", str(NOISE_DBM_HZ)]
            for (message, offset, snr), path in zip(STATIONS, self.files):
                self.sim_args += ["--audio-station", "%d,%s,%.1f,usb" % (DIAL_HZ, path, NOISE_DBM_2500 + snr)]
            self.set_up()
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.settimeout(0.2)
        with self.step("orvo on fresh settings with Decode/udpAddress, tuned to %d Hz USB by rig control" % DIAL_HZ):
            self.fresh_start(1, [], "[Decode]\nudpAddress=127.0.0.1:%d\n" % self.listener.getsockname()[1])
            self.connect_to_simulator("decode-servers")
            started = time.time()
            self.tune_as_wsjtx()
            self.expect_frequency(DIAL_HZ)
        # The first whole slot starts after the tuning; the next SLOTS slots are judged.
        first_whole = self.next_boundary(started + 0.5)
        judged = [first_whole + SLOT_S * (n + 1) for n in range(SLOTS)]
        log_path = os.path.join(self.home, ".local", "share", "orvo", "decodes.txt")
        with self.step("%d slots from %s UTC: all three messages in the log and over UDP"
                       % (SLOTS, time.strftime("%H:%M:%S", time.gmtime(judged[0])))):
            datagrams = []
            deadline = judged[-1] + SLOT_S + 12
            while time.time() < deadline:
                try:
                    datagrams.append(read_datagram(self.listener.recv(2048)))
                except socket.timeout:
                    pass
            self.check_log(log_path, judged)
            self.check_datagrams(datagrams)

    def make_files(self):
        self.work = tempfile.mkdtemp(prefix="orvo-decode-e2e-", dir="/tmp")
        self.wav = os.path.join(self.work, "unused.wav")
        self.files = []
        for n, (message, offset, _) in enumerate(STATIONS):
            folder = os.path.join(self.work, "s%d" % n)
            os.makedirs(folder)
            done = subprocess.run(["ft8sim", message, str(offset), "0", "0", "0", "1", "99"], cwd=folder,
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60, text=True)
            path = os.path.join(folder, "000000_000001.wav")
            if done.returncode != 0 or not os.path.exists(path):
                raise StepFailure("ft8sim wrote no file: %s" % done.stdout[-300:])
            self.files.append(path)

    def check_log(self, path, judged):
        if not os.path.exists(path):
            raise StepFailure("no decode log at %s" % path, [self.program.log_path])
        with open(path) as f:
            lines = f.read().splitlines()
        print("     decode log:\n       " + "\n       ".join(lines), flush=True)
        for slot in judged:
            stamp = time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime(slot))
            mine = [line for line in lines if line.startswith(stamp)]
            for message, offset, _ in STATIONS:
                found = [line for line in mine if line.endswith(" " + message)]
                if not found:
                    raise StepFailure("slot %s: no decode of %r" % (stamp, message), [path, self.program.log_path])
                fields = found[0].split()
                # date time dial mode FT8 snr dt offset message...
                if fields[2] != "14.074000" or fields[3] != "USB":
                    raise StepFailure("slot %s: %r" % (stamp, found[0]), [path])
                heard = int(fields[7])
                if abs(heard - offset) > TOLERANCE_HZ:
                    raise StepFailure("slot %s: %r at %d Hz (RF %d), expected %d +- %d Hz"
                                      % (stamp, message, heard, DIAL_HZ + heard, offset, TOLERANCE_HZ), [path])

    def check_datagrams(self, datagrams):
        print("     UDP: %d decode messages" % len(datagrams), flush=True)
        for message, offset, _ in STATIONS:
            found = [d for d in datagrams if d[0] == 2 and d[1] == message]
            if len(found) < SLOTS:
                raise StepFailure("UDP: %d decode messages of %r, expected %d or more" % (len(found), message, SLOTS))
            if any(abs(d[2] - offset) > TOLERANCE_HZ for d in found):
                raise StepFailure("UDP: %r at %r" % (message, [d[2] for d in found]))


def main():
    return run_suite(DecodeSuite, __doc__.splitlines()[0], "decoding run passed; logs in %s")


if __name__ == "__main__":
    sys.exit(main())
