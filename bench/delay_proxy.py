#!/usr/bin/env python3
"""A TCP proxy on 127.0.0.1 that holds every piece a client sends for a fixed delay before
passing it on (a request's round trip over a slow link); answers pass at once, in order.

delay_proxy.py LISTEN_PORT UPSTREAM_PORT [DELAY_MS] [LIFETIME_S]
Loopback only; it stops by itself after LIFETIME_S seconds (default 600).
"""
import asyncio
import sys


async def pipe(reader, writer, delay):
    try:
        while True:
            data = await reader.read(65536)
            if not data:
                break
            if delay:
                await asyncio.sleep(delay)
            writer.write(data)
            await writer.drain()
    except (ConnectionError, asyncio.CancelledError):
        pass
    finally:
        writer.close()


async def main(listen_port, upstream_port, delay, lifetime):
    async def client(reader, writer):
        try:
            up_reader, up_writer = await asyncio.open_connection("127.0.0.1", upstream_port)
        except OSError:
            writer.close()
            return
        await asyncio.gather(pipe(reader, up_writer, delay), pipe(up_reader, writer, 0))

    server = await asyncio.start_server(client, "127.0.0.1", listen_port)
    async with server:
        await asyncio.sleep(lifetime)


if __name__ == "__main__":
    listen, upstream = int(sys.argv[1]), int(sys.argv[2])
    delay_ms = float(sys.argv[3]) if len(sys.argv) > 3 else 50.0
    lifetime = float(sys.argv[4]) if len(sys.argv) > 4 else 600.0
    asyncio.run(main(listen, upstream, delay_ms / 1000.0, lifetime))
