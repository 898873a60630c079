#!/usr/bin/env python3
"""Hostile and failing peers for the reliability tests, as a separate process.

  hostile_peer.py orvo <scenario>      native radio server on 127.0.0.1
  hostile_peer.py qtradio <scenario>   QtRadio server on 127.0.0.1
  hostile_peer.py http                 directory server on 127.0.0.1
  hostile_peer.py udp <port> <source> <kind> <seconds>   datagram flood

The servers listen on port 0 and print the port on the first line of
standard output. After its scenario, the first connection (and every later
one) gets a marker every 200 ms: a spectrum report with a signal strength
of -42 dBm, so the test can see that the client still understands its peer.
"""

import http.server
import os
import random
import socket
import socketserver
import struct
import sys
import threading
import time

MARKER_RSSI = -42
FLOOD_SECONDS = 3.0


def varint(value):
    value &= (1 << 64) - 1
    out = bytearray()
    while True:
        byte = value & 0x7F
        value >>= 7
        out.append(byte | (0x80 if value else 0))
        if not value:
            return bytes(out)


def orvo_frame(payload, magic=b'QJ'):
    return magic + struct.pack('<H', len(payload)) + payload


def orvo_answer(rx=b'', fft=b'', rssi=None):
    out = b''
    if rx:
        out += b'\x12' + varint(len(rx)) + rx
    if fft:
        out += b'\x1a' + varint(len(fft)) + fft
    if rssi is not None:
        out += b'\x29' + struct.pack('<d', rssi)
    return out


def qtradio_spectrum(bins, rssi=-75):
    # Bytes 5-6 carry the meter; -42 reads the same as a 16-bit or an 8-bit value.
    return (bytes([0, 0, 0]) + struct.pack('>H', len(bins)) + struct.pack('>h', rssi) + b'\0\0' +
            struct.pack('>I', 192000) + b'\0\0' + bins)


def qtradio_audio(alaw):
    return bytes([1, 0, 0]) + struct.pack('>H', len(alaw)) + alaw


ORVO_MARKER = orvo_frame(orvo_answer(fft=bytes(64), rssi=MARKER_RSSI))
QTRADIO_MARKER = qtradio_spectrum(bytes(64), rssi=MARKER_RSSI)


def flood(conn, chunk):
    end = time.monotonic() + FLOOD_SECONDS
    while time.monotonic() < end:
        conn.sendall(chunk)


def garbage(conn, size):
    rng = random.Random(1)
    sent = 0
    while sent < size:
        block = rng.randbytes(4096) * 16
        conn.sendall(block)
        sent += len(block)


def orvo_scenario(conn, name):
    """Returns False when the connection is to be closed after the scenario."""
    good = orvo_frame(orvo_answer(rx=bytes(range(256)) * 3, fft=bytes(1024), rssi=-1.5))
    if name == 'garbage':
        garbage(conn, 8 << 20)
    elif name == 'badmagic':
        conn.sendall(good * 20 + orvo_frame(orvo_answer(rssi=-7), magic=b'QK') + good * 20)
    elif name == 'length65535':
        for _ in range(20):
            conn.sendall(b'QJ\xff\xff' + bytes(65535))
    elif name == 'flood':
        # The largest frames the client takes: just under 8192 bytes of payload.
        big = orvo_frame(orvo_answer(rx=bytes(4000), fft=bytes(range(256)) * 16, rssi=-3))
        flood(conn, (good + big) * 8)
    else:
        return connection_scenario(conn, name, good)
    return True


def qtradio_scenario(conn, name):
    good = qtradio_spectrum(bytes(1024)) + qtradio_audio(bytes(range(256)) * 4)
    if name == 'garbage':
        garbage(conn, 8 << 20)
    elif name == 'unknowntypes':
        rng = random.Random(2)
        for _ in range(2000):
            conn.sendall(bytes([rng.randrange(2, 256)]) + rng.randbytes(40) + good)
    elif name == 'maxlength':
        for _ in range(20):
            conn.sendall(qtradio_spectrum(bytes(65535)) + qtradio_audio(bytes(65535)))
    elif name == 'bytewise':
        for byte in QTRADIO_MARKER:
            conn.sendall(bytes([byte]))
            time.sleep(0.002)
    elif name == 'flood':
        flood(conn, good * 16)
    else:
        return connection_scenario(conn, name, good)
    return True


def connection_scenario(conn, name, good):
    """The faults of the connection itself, the same for both protocols; False closes it."""
    if name == 'cut':
        conn.sendall(good + good[:len(good) // 2])
        return False
    if name == 'closeatonce':
        return False
    if name == 'silent':
        time.sleep(3600)
    return True


def drain(conn):
    """Reads and drops what the client sends, so its writes never block."""
    try:
        while conn.recv(65536):
            pass
    except OSError:
        pass


def serve_tcp(protocol, name):
    scenario = orvo_scenario if protocol == 'orvo' else qtradio_scenario
    marker = ORVO_MARKER if protocol == 'orvo' else QTRADIO_MARKER
    listener = socket.socket()
    listener.bind(('127.0.0.1', 0))
    listener.listen(8)
    print(listener.getsockname()[1], flush=True)
    first = True
    while True:
        conn, _ = listener.accept()
        conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        if name != 'silent':
            threading.Thread(target=drain, args=(conn,), daemon=True).start()
        threading.Thread(target=talk, args=(conn, scenario, name if first else None, marker), daemon=True).start()
        first = False


def talk(conn, scenario, name, marker):
    try:
        if name is not None and not scenario(conn, name):
            conn.close()
            return
        while True:
            time.sleep(0.2)
            conn.sendall(marker)
    except OSError:
        conn.close()


class DirectoryHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'
    ROW = b'A~DL1ABC~Berlin~40m~Home-made~Dipole~x~192.0.2.7~8008\n'

    def log_message(self, *args):
        pass

    def head(self, length=None, status=200):
        self.send_response(status)
        self.send_header('Content-Type', 'text/plain')
        if length is None:
            self.send_header('Connection', 'close')
        else:
            self.send_header('Content-Length', str(length))
        self.end_headers()

    def do_GET(self):
        path = self.path
        try:
            if path == '/good':
                self.head(len(self.ROW))
                self.wfile.write(self.ROW)
            elif path in ('/huge', '/huge-unannounced'):
                body = self.ROW * (40 * (1 << 20) // len(self.ROW))
                self.head(len(body) if path == '/huge' else None)
                for start in range(0, len(body), 1 << 16):
                    self.wfile.write(body[start:start + (1 << 16)])
            elif path == '/binary':
                body = random.Random(3).randbytes(200000)
                self.head(len(body))
                self.wfile.write(body)
            elif path == '/endless':
                self.head(None)
                while True:
                    self.wfile.write(self.ROW * 1000)
            elif path == '/slow':
                self.head(len(self.ROW) * 3)
                for byte in self.ROW * 3:
                    self.wfile.write(bytes([byte]))
                    self.wfile.flush()
                    time.sleep(0.01)
            elif path == '/trickle':
                # Below every size limit and never pausing long enough for a
                # transfer time-out: only a deadline ends it.
                self.head(None)
                while True:
                    for byte in self.ROW:
                        self.wfile.write(bytes([byte]))
                        self.wfile.flush()
                        time.sleep(0.05)
            elif path == '/stalled':
                self.head(len(self.ROW) * 2)
                self.wfile.write(self.ROW)
                self.wfile.flush()
                time.sleep(3600)
            elif path.startswith('/status/'):
                status = int(path.split('/')[2])
                self.head(0, status)
            elif path == '/not-http':
                self.wfile.write(random.Random(4).randbytes(5000))
                self.close_connection = True
        except OSError:
            self.close_connection = True


class ThreadingServer(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def serve_http():
    server = ThreadingServer(('127.0.0.1', 0), DirectoryHandler)
    print(server.server_address[1], flush=True)
    server.serve_forever()


def flood_udp(port, source, kind, seconds):
    rng = random.Random(5)
    payloads = {
        'empty': [b''],
        'maximal': [b'f ' + b'9' * 65505],
        'binary': [rng.randbytes(rng.randrange(1, 1400)) for _ in range(64)],
        'requests': [b'f 7100000', b't 0', b'F', b'  f 14000000 x'],
    }[kind]
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 1 << 20)
    sock.bind((source, 0))
    end = time.monotonic() + seconds
    sent = 0
    while time.monotonic() < end:
        for payload in payloads:
            try:
                sock.sendto(payload, ('127.0.0.1', port))
                sent += 1
            except OSError:
                pass
    print(sent, flush=True)


def main():
    mode = sys.argv[1]
    if mode in ('orvo', 'qtradio'):
        serve_tcp(mode, sys.argv[2])
    elif mode == 'http':
        serve_http()
    elif mode == 'udp':
        flood_udp(int(sys.argv[2]), sys.argv[3], sys.argv[4], float(sys.argv[5]))


if __name__ == '__main__':
    main()
