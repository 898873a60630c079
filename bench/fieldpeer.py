#!/usr/bin/python3
"""A QtRadio server that replays a real server's packet timing, for the audio runs.

Every connection gets the spectrum and audio packets of a recorded real server
(--arrivals, the field recording's CSV of packet arrivals: t_seconds, kind, bytes) at
their recorded times, looped for as long as the connection lasts. The audio packets carry
a steady tone (--tone-hz, A-law) made on the recording's own mean clock: the samples the
recording delivered over its length, so a faithful client plays the tone at its true pitch
however irregular the packets come. The spectrum packets carry a flat floor, or with
--spectra the recorded server's own spectrum packets (headers, LO offset and levels as
they came), taken in order from the field recording's capture. Commands from the client
are read and ignored. The chosen port is printed as "field peer listening
port=N", the clock as "clock=R samples/s".
"""

import argparse
import asyncio
import audioop
import csv
import lzma
import math
import struct
import sys
import time


def load(path):
    packets = []
    with open(path, newline="") as f:
        for row in csv.DictReader(f):
            if row["kind"] in ("spectrum", "audio"):
                packets.append((float(row["t_seconds"]), row["kind"], int(row["bytes"])))
    audio = [(t, n) for t, kind, n in packets if kind == "audio"]
    # Samples delivered between the first and the last audio packet over that time.
    clock = sum(n for _, n in audio[1:]) / (audio[-1][0] - audio[0][0])
    length = packets[-1][0] - packets[0][0]
    gaps = [b[0] - a[0] for a, b in zip(packets, packets[1:])]
    return packets, clock, length + sum(gaps) / len(gaps)


def spectrum_packet(bins):
    header = struct.pack(">BBBHhHIh", 0, 2, 0, bins, -80, 0, 48000, 0)
    return header + bytes([110]) * bins


def recorded_spectra(path, server_port=8000):
    """The spectrum packets, whole, that the server sent in a capture (pcap, xz-compressed or plain)."""
    opener = lzma.open if path.endswith(".xz") else open
    with opener(path, "rb") as f:
        data = f.read()
    endian = "<" if struct.unpack("<I", data[:4])[0] in (0xA1B2C3D4, 0xA1B23C4D) else ">"
    link_header = {0: 4, 1: 14, 113: 16, 276: 20}.get(struct.unpack(endian + "I", data[20:24])[0], 14)
    stream = bytearray()
    pos = 24
    while pos + 16 <= len(data):
        included = struct.unpack(endian + "I", data[pos + 8:pos + 12])[0]
        frame = data[pos + 16:pos + 16 + included]
        pos += 16 + included
        ip = frame[link_header:]
        if len(ip) < 20 or ip[0] >> 4 != 4 or ip[9] != 6:
            continue
        tcp = ip[(ip[0] & 15) * 4:]
        if struct.unpack(">H", tcp[:2])[0] == server_port:
            stream += tcp[(tcp[12] >> 4) * 4:]
    packets = []
    i = 0
    while i + 5 <= len(stream):
        kind = stream[i]
        if kind == 0:
            size = 15 + struct.unpack(">H", stream[i + 3:i + 5])[0]
            packets.append(bytes(stream[i:i + size]))
        elif kind == 1:
            size = 5 + struct.unpack(">H", stream[i + 3:i + 5])[0]
        elif kind == ord("4"):
            size = 3 + int(stream[i + 1:i + 3])
        else:
            break
        i += size
    return packets


class Tone:
    def __init__(self, hz, clock, amplitude=0.5):
        self.step = 2 * math.pi * hz / clock
        self.amplitude = amplitude * 32767
        self.n = 0

    def packet(self, samples):
        values = [int(self.amplitude * math.sin(self.step * (self.n + i))) for i in range(samples)]
        self.n += samples
        linear = struct.pack("<%dh" % samples, *values)
        alaw = audioop.lin2alaw(linear, 2)
        return struct.pack(">BBBH", 1, 2, 0, len(alaw)) + alaw


async def serve(args):
    packets, clock, round_length = load(args.arrivals)
    print("clock=%.2f samples/s" % clock, flush=True)

    spectra = recorded_spectra(args.spectra) if args.spectra else []
    if args.spectra:
        print("spectra=%d recorded packets" % len(spectra), flush=True)

    async def handle(reader, writer):
        tone = Tone(args.tone_hz, clock)
        spectrum_no = 0

        def next_spectrum(size):
            nonlocal spectrum_no
            if not spectra:
                return spectrum_packet(size)
            spectrum_no += 1
            return spectra[(spectrum_no - 1) % len(spectra)]
        started = time.monotonic()

        async def drain_commands():
            while await reader.read(4096):
                pass

        commands = asyncio.ensure_future(drain_commands())
        try:
            offset = 0.0
            while not commands.done():
                for t, kind, size in packets:
                    wait = started + offset + t - packets[0][0] - time.monotonic()
                    if wait > 0:
                        await asyncio.sleep(wait)
                    writer.write(next_spectrum(size) if kind == "spectrum" else tone.packet(size))
                    await writer.drain()
                offset += round_length
        except (ConnectionError, OSError):
            pass
        finally:
            commands.cancel()
            writer.close()

    server = await asyncio.start_server(handle, "127.0.0.1", args.listen)
    print("field peer listening port=%d" % server.sockets[0].getsockname()[1], flush=True)
    async with server:
        await server.serve_forever()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--arrivals", required=True, help="the field recording's CSV of packet arrivals")
    parser.add_argument("--listen", type=int, default=0)
    parser.add_argument("--tone-hz", type=float, default=1000.0)
    parser.add_argument("--spectra", help="the field recording's capture (real-qtradio.pcap.xz): replay its spectra")
    args = parser.parse_args()
    try:
        asyncio.run(serve(args))
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
