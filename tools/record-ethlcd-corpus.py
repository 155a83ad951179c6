#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Records what Debian's LCDd (hd44780 driver, ethlcd connection) and the lcdproc client send to
dotrel-lcd, as a seed for the ethlcd fuzz target: fuzz/corpus/ethlcd_fuzz/lcdd-lcdproc, in the
form fuzz/serialfuzz.h reads (the bytes, then each read's length less one from the last back,
then the module: 0, a 20 x 4 with the A00 ROM).

LCDd's ethlcd driver connects to port 2425, so dotrel-lcd listens on another port and a relay of
ours on 2425 passes the bytes both ways and keeps what LCDd sent, read by read.

usage: tools/record-ethlcd-corpus.py [BUILD_DIR]   (default build; needs its dotrel-lcd)
"""
import os
import select
import socket
import subprocess
import sys
import tempfile
import time

LIMIT = 4096  # seeds stay small; the start of a session holds the set-up and the first screens
MODULE_PORT = 2426
SECONDS = 6


def relay(listener, module_port, deadline):
    client, _ = listener.accept()
    module = socket.create_connection(("127.0.0.1", module_port))
    reads = []
    while time.monotonic() < deadline:
        ready = select.select([client, module], [], [], 0.2)[0]
        if client in ready:
            chunk = client.recv(4096)
            if not chunk:
                break
            reads.append(chunk)
            module.sendall(chunk)
        if module in ready:
            chunk = module.recv(4096)
            if not chunk:
                break
            client.sendall(chunk)
    client.close()
    module.close()
    return reads


def seed(reads):
    line, lengths = b"", []
    for chunk in reads:
        chunk = chunk[:LIMIT - len(line)]
        for start in range(0, len(chunk), 256):
            piece = chunk[start:start + 256]
            line += piece
            lengths.append(len(piece) - 1)
    return line + bytes(reversed(lengths)) + b"\0"


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build"))
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    module = subprocess.Popen([os.path.join(build, "lcd", "dotrel-lcd"),
                               "--listen", f"127.0.0.1:{MODULE_PORT}"],
                              env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    module.stdout.readline()  # listening
    listener = socket.create_server(("127.0.0.1", 2425))
    with tempfile.TemporaryDirectory() as work:
        conf = os.path.join(work, "LCDd.conf")
        with open(os.path.join(build, "lcd", "LCDd.conf")) as f:
            open(conf, "w").write(f.read())
        lcdd = subprocess.Popen(["LCDd", "-f", "-c", conf], stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        client = None
        try:
            time.sleep(1)
            client = subprocess.Popen(["lcdproc", "-f", "C", "M"], stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL)
            reads = relay(listener, MODULE_PORT, time.monotonic() + SECONDS)
        finally:
            for process in (client, lcdd, module):
                if process:
                    process.terminate()
                    process.wait()
    path = os.path.join(root, "fuzz", "corpus", "ethlcd_fuzz", "lcdd-lcdproc")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    data = seed(reads)
    open(path, "wb").write(data)
    print(f"ok: recorded {sum(map(len, reads))} bytes in {len(reads)} reads to {path}")


if __name__ == "__main__":
    main()
