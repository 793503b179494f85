#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A TCP forwarder that puts a round trip between two ends on one machine.

Usage: delay_forwarder.py LISTEN_PORT TARGET_PORT RTT_MS

Listens on 127.0.0.1:LISTEN_PORT and, for each connection, opens one to
127.0.0.1:TARGET_PORT. Each chunk read on one side is written to the other
half the round trip later, in the order it was read, so a request and its
answer are held back by RTT_MS together, as over a link to a NAS that far
away. The bandwidth is left alone: only the wait is added. Prints "ready"
once it listens, so a script can wait for it.
"""

import collections
import socket
import sys
import threading
import time


def pump(src, dst, delay):
    """Reads src and writes each chunk to dst `delay` seconds after it came."""
    queue = collections.deque()
    cond = threading.Condition()
    done = [False]

    def reader():
        try:
            while True:
                data = src.recv(262144)
                if not data:
                    break
                with cond:
                    queue.append((time.monotonic() + delay, data))
                    cond.notify()
        except OSError:
            pass
        with cond:
            done[0] = True
            cond.notify()

    def writer():
        try:
            while True:
                with cond:
                    while not queue and not done[0]:
                        cond.wait()
                    if not queue:
                        break
                    due, data = queue.popleft()
                wait = due - time.monotonic()
                if wait > 0:
                    time.sleep(wait)
                dst.sendall(data)
            # The other side sees the end only after the last byte's delay.
            dst.shutdown(socket.SHUT_WR)
        except OSError:
            # The far end went away: stop reading what would go to it.
            try:
                src.shutdown(socket.SHUT_RD)
            except OSError:
                pass

    threads = [threading.Thread(target=reader, daemon=True),
               threading.Thread(target=writer, daemon=True)]
    for t in threads:
        t.start()
    return threads


def serve(client, target_port, delay):
    try:
        upstream = socket.create_connection(("127.0.0.1", target_port))
    except OSError as e:
        print(f"delay_forwarder: connecting to port {target_port}: {e}", file=sys.stderr)
        client.close()
        return
    for s in (client, upstream):
        s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    threads = pump(client, upstream, delay) + pump(upstream, client, delay)
    for t in threads:
        t.join()
    client.close()
    upstream.close()


def main():
    if len(sys.argv) != 4:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        sys.exit(2)
    listen_port, target_port = int(sys.argv[1]), int(sys.argv[2])
    delay = float(sys.argv[3]) / 2000.0
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", listen_port))
    server.listen(16)
    print("ready", flush=True)
    while True:
        client, _ = server.accept()
        threading.Thread(target=serve, args=(client, target_port, delay), daemon=True).start()


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        pass
