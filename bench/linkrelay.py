#!/usr/bin/python3
"""A TCP relay on loopback that behaves like a poor internet link, for the audio runs.

Every connection to --listen is forwarded to --target. What the server sends can be
  --delay-ms N        delayed by N ms,
  --burst-ms N        held and released in bursts every N ms (jitter; with --random-burst
                      each hold lasts a random share of N ms),
  --rate-bps N        capped at N bytes per second,
  --stall-ms N        held for N ms once every --stall-period seconds, then released at once,
  --cut-after S       cut: both sides of every connection closed S seconds after it opened.
What the client sends passes with the delay alone. The chosen port is printed as
"relay listening port=N" (a --listen of 0 picks a free one); each stall and cut is
printed with its time since the start and on the system's monotonic clock.
"""

import argparse
import asyncio
import random
import sys
import time

CHUNK = 65536


class Link:
    def __init__(self, args):
        self.args = args
        self.started = time.monotonic()
        self.rng = random.Random(args.seed)
        self.next_gate = self.started
        self.stalls = set()

    def release_time(self, arrived):
        """When a chunk that arrived at `arrived` may leave: delay, then the next burst gate, outside stalls."""
        a = self.args
        at = arrived + a.delay_ms / 1000.0
        if a.burst_ms > 0:
            while self.next_gate < at:
                hold = a.burst_ms / 1000.0
                self.next_gate += hold * self.rng.random() if a.random_burst else hold
            at = self.next_gate
        if a.stall_ms > 0:
            period = a.stall_period
            since = at - self.started
            k = int(since // period)
            if k >= 1 and since - k * period < a.stall_ms / 1000.0:
                at = self.started + k * period + a.stall_ms / 1000.0
                if k not in self.stalls:
                    self.stalls.add(k)
                    begins = self.started + k * period
                    print("relay: stall at %.1f s monotonic=%.3f" % (begins - START, begins), flush=True)
        return at


async def pump(reader, writer, link, downstream, log):
    """Copies one direction; chunks leave in order, each no earlier than its release time."""
    queue = asyncio.Queue()
    a = link.args

    async def receive():
        try:
            while True:
                data = await reader.read(CHUNK)
                if not data:
                    break
                now = time.monotonic()
                due = link.release_time(now) if downstream else now + a.delay_ms / 1000.0
                await queue.put((due, data))
        finally:
            await queue.put((None, None))

    async def send():
        sent_until = time.monotonic()
        while True:
            due, data = await queue.get()
            if data is None:
                break
            wait = due - time.monotonic()
            if wait > 0:
                await asyncio.sleep(wait)
            if downstream and a.rate_bps > 0:
                # The cap: this chunk leaves no sooner than the link could carry it.
                sent_until = max(sent_until, time.monotonic()) + len(data) / float(a.rate_bps)
                wait = sent_until - time.monotonic()
                if wait > 0:
                    await asyncio.sleep(wait)
            writer.write(data)
            await writer.drain()
        writer.close()

    await asyncio.gather(receive(), send(), return_exceptions=True)


async def serve(args):
    host, port = args.target.rsplit(":", 1)

    async def handle(client_reader, client_writer):
        link = Link(args)
        try:
            server_reader, server_writer = await asyncio.open_connection(host, int(port))
        except OSError as error:
            print("relay: cannot reach %s: %s" % (args.target, error), flush=True)
            client_writer.close()
            return
        print("relay: connection at %.1f s" % (time.monotonic() - START), flush=True)
        tasks = [asyncio.ensure_future(pump(server_reader, client_writer, link, True, print)),
                 asyncio.ensure_future(pump(client_reader, server_writer, link, False, print))]
        if args.cut_after > 0:
            done, _ = await asyncio.wait(tasks, timeout=args.cut_after)
            if len(done) < len(tasks):
                print("relay: cut at %.1f s monotonic=%.3f" % (time.monotonic() - START, time.monotonic()),
                      flush=True)
                for t in tasks:
                    t.cancel()
                for w in (client_writer, server_writer):
                    w.transport.abort()
        else:
            await asyncio.gather(*tasks, return_exceptions=True)

    server = await asyncio.start_server(handle, "127.0.0.1", args.listen)
    print("relay listening port=%d" % server.sockets[0].getsockname()[1], flush=True)
    async with server:
        await server.serve_forever()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--listen", type=int, default=0)
    parser.add_argument("--target", required=True, help="host:port of the server")
    parser.add_argument("--delay-ms", type=float, default=0)
    parser.add_argument("--burst-ms", type=float, default=0)
    parser.add_argument("--random-burst", action="store_true")
    parser.add_argument("--rate-bps", type=float, default=0)
    parser.add_argument("--stall-ms", type=float, default=0)
    parser.add_argument("--stall-period", type=float, default=30.0)
    parser.add_argument("--cut-after", type=float, default=0)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    try:
        asyncio.run(serve(args))
    except KeyboardInterrupt:
        pass
    return 0


START = time.monotonic()

if __name__ == "__main__":
    sys.exit(main())
