#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The software under test of this example: a status screen for LCDd, in LCDd's client protocol.

usage: status_client.py HOST PORT MESSAGE
"""
import socket
import sys
import time


def connect(host, port, within=10):
    deadline = time.monotonic() + within
    while True:
        try:
            return socket.create_connection((host, port))
        except OSError:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.1)


def main():
    host, port, message = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    with connect(host, port) as server:
        for request in ('hello', 'client_set -name status',
                        'screen_add status',
                        'screen_set status -name Status -priority foreground -heartbeat off',
                        'widget_add status title title', 'widget_set status title Backup',
                        'widget_add status line string',
                        'widget_set status line 1 2 "%s"' % message.replace('"', "'")):
            server.sendall(request.encode() + b'\n')
        # On until LCDd goes or the test ends it.
        while server.recv(4096):
            pass
    return 0


if __name__ == '__main__':
    sys.exit(main())
