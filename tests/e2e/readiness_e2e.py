#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""dotrel-lcd says when it is ready, so that no script sleeps: --background returns once the
module takes clients (or with the status of a start that failed), --pid-file names the process
while it runs, and under systemd the notify socket hears READY=1 and, at the end, STOPPING=1.

usage: readiness_e2e.py DOTREL_LCD CASE
"""
import os
import re
import signal
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from lcdproc_e2e import Failure, user_env  # noqa: E402

GET_FIRMWARE = 0x06
# Generous: a loaded machine may be slow; a module that never gets ready never returns at all.
WITHIN = 20


def answers(port):
    """An ethlcd client is answered at once: no retry, no sleep."""
    with socket.create_connection(("127.0.0.1", port), timeout=WITHIN) as client:
        client.sendall(bytes([GET_FIRMWARE]))
        if len(client.recv(2)) < 1:
            raise Failure("the module took the connection but did not answer")


def gone(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return True
    return False


def wait_gone(pid):
    deadline = time.monotonic() + WITHIN
    while not gone(pid):
        if time.monotonic() > deadline:
            os.kill(pid, signal.SIGKILL)
            raise Failure(f"the module (pid {pid}) did not end on SIGTERM")
        time.sleep(0.05)


def background(app, folder, *options):
    """dotrel-lcd --background as a shell's $(...) runs it: its standard output read to the end
    (standard error, which the module keeps for its log, goes to a file)."""
    pid_file = os.path.join(folder, "lcd.pid")
    with open(os.path.join(folder, "stderr"), "w+b") as log:
        done = subprocess.run([app, "--headless", "--background", "--pid-file", pid_file, *options],
                              stdout=subprocess.PIPE, stderr=log, env=user_env(), timeout=WITHIN)
        log.seek(0)
        done.stderr = log.read()
    return done, pid_file


def case_background_ready(app, folder):
    done, pid_file = background(app, folder, "--listen", "127.0.0.1:0")
    if done.returncode != 0:
        raise Failure(f"--background returned {done.returncode}: {done.stderr.decode()!r}")
    match = re.search(rb"listening on 127\.0\.0\.1:(\d+)", done.stdout)
    if not match:
        raise Failure(f"no listening line: {done.stdout!r}")
    pid = int(open(pid_file).read())
    try:
        answers(int(match.group(1)))
        if gone(pid):
            raise Failure("the pid file names no running process")
    finally:
        os.kill(pid, signal.SIGTERM)
    wait_gone(pid)
    if os.path.exists(pid_file):
        raise Failure("the pid file outlived the module")


def case_background_failed_start(app, folder):
    with socket.socket() as taken:
        taken.bind(("127.0.0.1", 0))
        taken.listen()
        done, pid_file = background(app, folder, "--listen", f"127.0.0.1:{taken.getsockname()[1]}")
    if done.returncode != 2:
        raise Failure(f"a start on a taken port returned {done.returncode}, not 2")
    if b"cannot listen" not in done.stderr:
        raise Failure(f"the failure was not told: {done.stderr!r}")
    if os.path.exists(pid_file):
        raise Failure("a failed start left a pid file")


def case_pid_file_exists(app, folder):
    pid_file = os.path.join(folder, "lcd.pid")
    with open(pid_file, "w") as f:
        f.write("12345\n")
    done, _ = background(app, folder, "--listen", "127.0.0.1:0")
    if done.returncode != 2 or b"exists" not in done.stderr:
        raise Failure(f"an existing pid file was not refused: {done.returncode} {done.stderr!r}")
    if open(pid_file).read() != "12345\n":
        raise Failure("the existing pid file was changed")


def case_systemd_notify(app, folder):
    path = os.path.join(folder, "notify")
    with socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM) as notify:
        notify.bind(path)
        notify.settimeout(WITHIN)
        env = dict(user_env(), NOTIFY_SOCKET=path)
        proc = subprocess.Popen([app, "--headless", "--listen", "127.0.0.1:0"],
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env)
        try:
            message = notify.recv(4096).decode()
            if "READY=1" not in message.split("\n") or f"MAINPID={proc.pid}" not in message:
                raise Failure(f"not READY=1 with the module's pid: {message!r}")
            # Ready means the line's address is told and clients are taken.
            line = proc.stdout.readline().decode()
            answers(int(re.search(r":(\d+)$", line.strip()).group(1)))
            proc.send_signal(signal.SIGTERM)
            message = notify.recv(4096).decode()
            if "STOPPING=1" not in message.split("\n"):
                raise Failure(f"not STOPPING=1 at the end: {message!r}")
            if proc.wait(WITHIN) != 0:
                raise Failure(f"the module ended with {proc.returncode}")
        finally:
            if proc.poll() is None:
                proc.kill()


CASES = {
    "background-ready": case_background_ready,
    "background-failed-start": case_background_failed_start,
    "pid-file-exists": case_pid_file_exists,
    "systemd-notify": case_systemd_notify,
}


def main():
    app, case = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as folder:
        try:
            CASES[case](app, folder)
        except Failure as failure:
            print(f"FAIL: {failure}")
            return 1
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
