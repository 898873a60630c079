"""The program's peers: the radio server simulator, a remote-control client on UDP, and socket inspection."""

import os
import re
import socket
import time

from .procs import StepFailure, wait_until



def free_port(kind=socket.SOCK_DGRAM):
    """A loopback port free at the time of asking (UDP by default), for the program under test to use."""
    with socket.socket(socket.AF_INET, kind) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class SimServer:
    def __init__(self, group, binary, log_path, native_port=0, qtradio_port=0, extra_args=()):
        self.group = group
        self.extra_args = list(extra_args)
        self.binary = binary
        self.extra_args = list(extra_args)
        self.log_path = log_path
        # 0 (a free port) unless the run has a network of its own.
        self.wanted = {"native": native_port, "qtradio": qtradio_port}
        self.stdout_path = log_path + ".out"
        self.process = None
        self.ports = {}

    def start(self):
        # Port 0 for free ports, read back from the line the simulator prints.
        self.process = self.group.start(
            "orvo-simserver", [self.binary, "--address", "127.0.0.1", "--native-port", str(self.wanted["native"]),
                               "--qtradio-port", str(self.wanted["qtradio"]), "--http-port", "0"] + self.extra_args,
            log_path=self.log_path, stdout_path=self.stdout_path)

        def ports_line():
            try:
                with open(self.stdout_path) as f:
                    text = f.read()
            except OSError:
                return None
            return re.search(r"native=(\d+) qtradio=([\d,]+) http=(\d+)", text)

        found = wait_until(lambda: ports_line() or not self.process.running(), 10.0)
        match = ports_line()
        if not match:
            raise StepFailure("the simulator printed no listening ports", [self.log_path, self.stdout_path])
        self.ports = {"native": int(match.group(1)), "qtradio": [int(p) for p in match.group(2).split(",")],
                      "http": int(match.group(3))}
        return found

    def directory_url(self, native=True):
        path = "/orvoreg/orvo.txt" if native else "/qtradio/qtradiolist.pl"
        return "http://127.0.0.1:%d%s" % (self.ports["http"], path)

    def stop(self):
        if self.process:
            self.group.stop(self.process)


class RemoteControl:
    """A program on the same machine that speaks the remote-control datagrams to the given port."""

    def __init__(self, port):
        self.port = port
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", 0))

    def send(self, text):
        self.sock.sendto(text.encode("latin-1"), ("127.0.0.1", self.port))

    def ask_frequency(self, timeout=1.0):
        """Raw reply to "F", or None when none comes."""
        while True:  # drop stale replies
            self.sock.settimeout(0.0)
            try:
                self.sock.recvfrom(256)
            except (BlockingIOError, socket.timeout):
                break
        self.send("F")
        self.sock.settimeout(timeout)
        try:
            data, _ = self.sock.recvfrom(256)
            return data
        except socket.timeout:
            return None

    def frequency(self, timeout=1.0):
        data = self.ask_frequency(timeout)
        match = re.fullmatch(rb"f +(\d+)\n", data or b"")
        return int(match.group(1)) if match else None

    def wait_frequency(self, expected, timeout=3.0):
        """Polls "F" until it answers expected; returns the last answer."""
        last = [None]

        def check():
            last[0] = self.frequency(0.5)
            return last[0] == expected

        wait_until(check, timeout, interval=0.1)
        return last[0]

    def close(self):
        self.sock.close()


def _socket_inodes(pid):
    inodes = set()
    try:
        for fd in os.listdir("/proc/%d/fd" % pid):
            try:
                target = os.readlink("/proc/%d/fd/%s" % (pid, fd))
            except OSError:
                continue
            if target.startswith("socket:["):
                inodes.add(target[8:-1])
    except OSError:
        pass
    return inodes


def _tcp_table():
    rows = []
    for name in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(name) as f:
                lines = f.readlines()[1:]
        except OSError:
            continue
        for line in lines:
            fields = line.split()
            remote_port = int(fields[2].rsplit(":", 1)[1], 16)
            rows.append((remote_port, fields[3], fields[9]))
    return rows


def connected_to(pid, port):
    """True when process pid holds an established TCP connection to port."""
    inodes = _socket_inodes(pid)
    return any(rp == port and state == "01" and inode in inodes for rp, state, inode in _tcp_table())


def wait_connected(pid, port, timeout):
    return wait_until(lambda: connected_to(pid, port), timeout, interval=0.1)


def pause(seconds):
    time.sleep(seconds)
