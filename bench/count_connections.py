#!/usr/bin/env python3
"""A TCP forwarder on loopback that counts the connections it accepts.

    count_connections.py LISTEN_PORT TARGET_HOST TARGET_PORT

Prints "connections N" when it gets SIGTERM or SIGINT.
"""
import asyncio
import signal
import sys


async def pipe(reader, writer):
    try:
        while data := await reader.read(65536):
            writer.write(data)
            await writer.drain()
    except ConnectionError:
        pass
    finally:
        writer.close()


async def main(listen_port, host, port):
    accepted = 0

    async def forward(client_reader, client_writer):
        nonlocal accepted
        accepted += 1
        server_reader, server_writer = await asyncio.open_connection(host, port)
        await asyncio.gather(pipe(client_reader, server_writer), pipe(server_reader, client_writer))

    server = await asyncio.start_server(forward, "127.0.0.1", listen_port)
    stop = asyncio.Event()
    for sig in (signal.SIGTERM, signal.SIGINT):
        asyncio.get_running_loop().add_signal_handler(sig, stop.set)
    print("listening", flush=True)
    await stop.wait()
    server.close()
    print(f"connections {accepted}", flush=True)


if __name__ == "__main__":
    asyncio.run(main(int(sys.argv[1]), sys.argv[2], int(sys.argv[3])))
