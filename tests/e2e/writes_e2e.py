#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""What dotrel-lcd writes never stops it, its recordings outlive what goes wrong, and a start that
fails leaves nothing behind. Each case runs dotrel-lcd --headless as a user would and plays the
part of what goes wrong: a FIFO reader that reads nothing, a standard error nobody drains or
nobody holds, a flood of bad --keys lines, a file size limit, a cut recording, and starts that
fail on a port, a --keys file or the web view's port.

usage: writes_e2e.py DOTREL_LCD DOTREL_RENDER CASE [--http]
    DOTREL_RENDER: replays the recordings, to a GIF
    --http: dotrel-lcd was built with its web view
"""
import fcntl
import os
import re
import resource
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from lcdproc_e2e import Failure, user_env  # noqa: E402

SEND_DATA, GET_FIRMWARE = 0x02, 0x06
# Generous: a loaded machine may be slow, a module that hangs never ends at all.
ENDS_WITHIN = 10
OLD_RECORDING = (b"dotrel-recording 1\nsize 20x4\nrom A00\ncolours 203030 80a070 90b080\n"
                 b"0 i 0 38\n0 i 0 0c\n5 d 0 41\n9 end\n")


class Module:
    """dotrel-lcd --headless on a free ethlcd port."""

    def __init__(self, app, *options, stderr=None, preexec_fn=None):
        self.proc = subprocess.Popen(
            [app, "--headless", "--size", "20x4", "--listen", "127.0.0.1:0", *options],
            stdout=subprocess.PIPE, stderr=stderr, env=user_env(), preexec_fn=preexec_fn)
        self.started = time.monotonic()
        if not select.select([self.proc.stdout], [], [], 15)[0]:
            self.proc.kill()
            raise Failure("dotrel-lcd did not start")
        line = self.proc.stdout.readline().decode()
        match = re.search(r"listening on 127\.0\.0\.1:(\d+)", line)
        if not match:
            self.proc.kill()
            raise Failure(f"dotrel-lcd did not start listening: {line!r}")
        self.port = int(match.group(1))

    def connect(self):
        return socket.create_connection(("127.0.0.1", self.port), timeout=ENDS_WITHIN)

    def answers(self):
        """A new client is answered: the module is not stuck."""
        with self.connect() as client:
            client.sendall(bytes([GET_FIRMWARE]))
            reply = b""
            while len(reply) < 2:
                chunk = client.recv(2 - len(reply))
                if not chunk:
                    break
                reply += chunk
        if reply != bytes([GET_FIRMWARE, 0x01]):
            raise Failure(f"a new client got {reply!r}, not the firmware's version")

    def send_text(self, count):
        """count data bytes through one client, each answered before the client goes."""
        with self.connect() as client:
            batch = 16384
            for start in range(0, count, batch):
                n = min(batch, count - start)
                client.sendall(bytes([SEND_DATA, 0x41]) * n)
                got = 0
                while got < n:
                    chunk = client.recv(n - got)
                    if not chunk:
                        raise Failure("the module dropped the client")
                    got += len(chunk)

    def come_and_go(self, count):
        for _ in range(count):
            self.connect().close()

    def end(self):
        """SIGTERM ends it cleanly, whatever its outputs do."""
        self.proc.send_signal(signal.SIGTERM)
        try:
            code = self.proc.wait(ENDS_WITHIN)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            raise Failure(f"dotrel-lcd did not end within {ENDS_WITHIN} s of SIGTERM")
        if code != 0:
            raise Failure(f"dotrel-lcd ended with {code} on SIGTERM")
        return time.monotonic() - self.started


def text_of(path):
    with open(path, "rb") as f:
        return f.read()


def ends_whole(recording, end_line=True):
    text = text_of(recording)
    if not text.endswith(b"\n"):
        raise Failure(f"{recording} ends mid-line: {text[-20:]!r}")
    if end_line and not text.endswith(b" end\n"):
        raise Failure(f"{recording} has no end line: {text[-20:]!r}")
    return text


def stalled_pipe():
    """A pipe already full that nobody will read: the read end, the write end."""
    read_end, write_end = os.pipe()
    flags = fcntl.fcntl(write_end, fcntl.F_GETFL)
    fcntl.fcntl(write_end, fcntl.F_SETFL, flags | os.O_NONBLOCK)
    try:
        while True:
            os.write(write_end, b"x" * 4096)
    except BlockingIOError:
        pass
    fcntl.fcntl(write_end, fcntl.F_SETFL, flags)
    return read_end, write_end


def fifo_nobody_reads(app, render, tmp, http):
    """--record to a FIFO whose reader reads nothing: the recording stops, once, the module not."""
    fifo = os.path.join(tmp, "session.fifo")
    os.mkfifo(fifo)
    reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
    log = os.path.join(tmp, "stderr")
    with open(log, "w") as stderr:
        module = Module(app, "--record", fifo, stderr=stderr)
    try:
        # At least 9 bytes a line ("5 d 0 41"), however fast the module: well past the 4 MiB
        # that may wait and the pipe's own buffer.
        module.send_text(1000000)
        module.answers()
        # The module takes the text at its own pace; a loaded machine may need a while.
        deadline = time.monotonic() + 6 * ENDS_WITHIN
        while "recording stopped" not in text_of(log).decode() and time.monotonic() < deadline:
            time.sleep(0.1)
        module.answers()
        module.end()
    finally:
        os.close(reader)
    stopped = text_of(log).decode().count("recording stopped")
    if stopped != 1:
        raise Failure(f"'recording stopped' told {stopped} times:\n{text_of(log).decode()}")


def stderr_not_drained(app, render, tmp, http):
    """Standard error a full pipe nobody reads: clients still come and go, SIGTERM still ends
    it, and the recording has its end line."""
    recording = os.path.join(tmp, "session.rec")
    keys = os.path.join(tmp, "keys")
    with open(keys, "w") as f:
        f.write("bogus\n" * 5000)
    read_end, write_end = stalled_pipe()
    try:
        module = Module(app, "--record", recording, "--keys", keys, stderr=write_end)
        os.close(write_end)
        module.come_and_go(300)
        module.send_text(100)
        module.answers()
        module.end()
    finally:
        os.close(read_end)
    ends_whole(recording)


def stderr_reader_gone(app, render, tmp, http):
    """Standard error a pipe whose reader has gone: no SIGPIPE ends the module."""
    recording = os.path.join(tmp, "session.rec")
    read_end, write_end = os.pipe()
    module = Module(app, "--record", recording, stderr=write_end)
    os.close(write_end)
    os.close(read_end)
    module.come_and_go(20)
    module.send_text(100)
    module.answers()
    module.end()
    if b" d 0 41\n" not in ends_whole(recording):
        raise Failure("the recording lacks the client's text")


def keys_flood(app, render, tmp, http):
    """20000 bad --keys lines: a few told, then one a second, the rest counted, none lost."""
    keys = os.path.join(tmp, "keys")
    bad = 20000
    with open(keys, "w") as f:
        f.write("bogus\n" * bad)
    size = os.path.getsize(keys)
    log = os.path.join(tmp, "stderr")
    with open(log, "w") as stderr:
        module = Module(app, "--keys", keys, stderr=stderr)
    # Read to its end: the module's read position in the file is its size.
    deadline = time.monotonic() + ENDS_WITHIN
    while not read_through(module.proc.pid, keys, size):
        if time.monotonic() > deadline:
            module.proc.kill()
            raise Failure("the module did not read the --keys file through")
        time.sleep(0.1)
    module.answers()
    lasted = module.end()
    lines = [line for line in text_of(log).decode().splitlines() if keys in line]
    left_out = sum(int(n) for line in lines for n in re.findall(r"(\d+) more like", line))
    summaries = sum(1 for line in lines if ", the last: " in line)
    told = len(lines) - summaries
    if told + left_out != bad:
        raise Failure(f"{told} told and {left_out} left out of {bad} bad lines")
    if len(lines) > 5 + lasted + 2:
        raise Failure(f"{len(lines)} lines in {lasted:.1f} s:\n" + "\n".join(lines[:20]))
    print(f"ok: {bad} bad lines, {len(lines)} told in {lasted:.1f} s")


def read_through(pid, path, size):
    fds = f"/proc/{pid}/fd"
    for fd in os.listdir(fds):
        try:
            if os.readlink(os.path.join(fds, fd)) != path:
                continue
            with open(f"/proc/{pid}/fdinfo/{fd}") as info:
                pos = int(info.readline().split()[1])
            return pos == size
        except OSError:
            continue
    return False


def size_limit(app, render, tmp, http):
    """A file that can take no more (RLIMIT_FSIZE, as a full disk): the recording stops at a
    whole line, says why, and replays."""
    recording = os.path.join(tmp, "session.rec")
    limit = 3000

    def limited():
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)

    module = Module(app, "--record", recording, stderr=subprocess.PIPE, preexec_fn=limited)
    module.send_text(1000)
    module.answers()
    module.end()
    told = module.proc.stderr.read().decode()
    if "recording stopped" not in told:
        raise Failure(f"the full file was not told:\n{told}")
    text = ends_whole(recording, end_line=False)
    if not limit - 20 < len(text) <= limit:
        raise Failure(f"the recording is {len(text)} bytes, the limit {limit}")
    out = replay(render, recording, tmp)
    if "warning" in out:
        raise Failure(f"a recording of whole lines replays with a warning: {out}")


def cut_recording(app, render, tmp, http):
    """A recording cut mid-line replays to the line before, with a warning naming the line."""
    recording = os.path.join(tmp, "session.rec")
    module = Module(app, "--record", recording, stderr=subprocess.DEVNULL)
    module.send_text(10)
    module.answers()
    module.end()
    lines = ends_whole(recording).split(b"\n")[:-1]
    cut = os.path.join(tmp, "cut.rec")
    with open(cut, "wb") as f:
        f.write(b"\n".join(lines[:-2]) + b"\n" + lines[-2][:-3])  # no end, the last half gone
    out = replay(render, cut, tmp)
    if f"{cut}:{len(lines) - 1}: the last line is cut short" not in out:
        raise Failure(f"no warning naming the cut line: {out!r}")


def replay(render, recording, tmp):
    out = subprocess.run([render, "--replay", recording, "-o", os.path.join(tmp, "out.gif")],
                         capture_output=True, text=True, timeout=120)
    if out.returncode != 0:
        raise Failure(f"dotrel-render --replay {recording}: {out.stderr.strip()}")
    return out.stderr


# A start that fails at each step after the recording opened: what it is given, and what it
# says. Each listens on a port of its own, so that nothing else's port makes it fail.
FAILED_STARTS = {
    "port-taken": (lambda tmp, taken: ["--listen", f"127.0.0.1:{taken}"], "cannot listen"),
    "keys-missing": (lambda tmp, taken: ["--listen", "127.0.0.1:0",
                                         "--keys", os.path.join(tmp, "missing")], "--keys"),
    "http-taken": (lambda tmp, taken: ["--listen", "127.0.0.1:0",
                                       "--http", f"127.0.0.1:{taken}"], "--http"),
    "serial-http-taken": (lambda tmp, taken: ["--serial", os.path.join(tmp, "serial"),
                                              "--http", f"127.0.0.1:{taken}"], "--http"),
}


def failed_start(name):
    def case(app, render, tmp, http):
        """A start that fails keeps the old recording byte for byte and leaves nothing beside."""
        if "http" in name and not http:
            print("skip: dotrel-lcd has no web view")
            return
        recording = os.path.join(tmp, "session.rec")
        with open(recording, "wb") as f:
            f.write(OLD_RECORDING)
        options, told = FAILED_STARTS[name]
        with socket.socket() as taken:
            taken.bind(("127.0.0.1", 0))
            taken.listen()
            out = subprocess.run([app, "--headless", "--record", recording,
                                  *options(tmp, taken.getsockname()[1])],
                                 capture_output=True, text=True, env=user_env(),
                                 timeout=ENDS_WITHIN)
        if out.returncode != 2 or told not in out.stderr:
            raise Failure(f"the start ended with {out.returncode}: {out.stderr.strip()}")
        if text_of(recording) != OLD_RECORDING:
            raise Failure("the old recording changed")
        left = sorted(os.listdir(tmp))
        if left != ["session.rec"]:
            raise Failure(f"left behind: {left}")
        print(f"ok: {out.stderr.strip()}")
    return case


CASES = {
    "fifo-nobody-reads": fifo_nobody_reads,
    "stderr-not-drained": stderr_not_drained,
    "stderr-reader-gone": stderr_reader_gone,
    "keys-flood": keys_flood,
    "size-limit": size_limit,
    "cut-recording": cut_recording,
    **{f"failed-start-{name}": failed_start(name) for name in FAILED_STARTS},
}


def main():
    app, render, name = sys.argv[1:4]
    http = "--http" in sys.argv[4:]
    tmp = tempfile.mkdtemp(prefix="writes-e2e-")
    ok = False
    try:
        CASES[name](app, render, tmp, http)
        ok = True
    except Failure as failure:
        print(f"FAIL: {failure}")
    finally:
        if ok:
            shutil.rmtree(tmp, ignore_errors=True)
        else:
            print(f"kept: {tmp}")
    print("PASS" if ok else "FAIL")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
