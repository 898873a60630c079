#!/usr/bin/python3
"""A QtRadio server that replays a real server's packet timing, for the audio runs.

Every connection gets the spectrum and audio packets of a recorded real server
(--arrivals, the field recording's CSV of packet arrivals: t_seconds, kind, bytes) at
their recorded times, looped for as long as the connection lasts. The audio packets carry
a steady tone (--tone-hz, A-law) made on the recording's own mean clock: the samples the
recording delivered over its length, so a faithful client plays the tone at its true pitch
however irregular the packets come. The spectrum packets carry a flat floor. Commands from
the client are read and ignored. The chosen port is printed as "field peer listening
port=N", the clock as "clock=R samples/s".
"""

import argparse
import asyncio
import audioop
import csv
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

    async def handle(reader, writer):
        tone = Tone(args.tone_hz, clock)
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
                    writer.write(spectrum_packet(size) if kind == "spectrum" else tone.packet(size))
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
    args = parser.parse_args()
    try:
        asyncio.run(serve(args))
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
