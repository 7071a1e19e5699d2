#!/usr/bin/env python3
"""Holds COUNT connected TCP sockets on loopback (COUNT/2 pairs through one listener) until its
standard input closes; prints "ready" once they are all open."""
import resource
import socket
import sys


def main():
    count = int(sys.argv[1])
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    want = count + 64
    if soft < want:
        resource.setrlimit(resource.RLIMIT_NOFILE, (min(want, hard), hard))
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1024)
    held = []
    for _ in range(count // 2):
        client = socket.create_connection(listener.getsockname())
        server, _ = listener.accept()
        held += [client, server]
    print("ready", flush=True)
    sys.stdin.read()


main()
