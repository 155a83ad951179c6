#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Record and replay end to end: Debian's LCDd, hd44780 driver on the ethlcd connection, drives
dotrel-lcd --headless --record while a client of LCDd's protocol shows two screens, the second
with the backlight off; LCDd then leaves. dotrel-render --replay makes a GIF and an animated WebP
of the recording, which giflib and libwebp read back (animation_frames): the pictures that
--dump took of each screen, and of the display at the end, must be frames, in that order, the
last frame the last picture; the frames last as long as the session. A second dotrel-lcd is
killed (SIGKILL) while LCDd drives it: its recording still replays; a third is interrupted
(SIGINT): its recording has its end line.

usage: record_replay_e2e.py DOTREL_LCD LCDD_CONF DOTREL_RENDER ANIMATION_FRAMES
"""
import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import lcdproc_e2e as e2e  # noqa: E402  (the same LCDd and dotrel-lcd set-up)

Failure = e2e.Failure


def pixels(ppm_path):
    with open(ppm_path, "rb") as f:
        data = f.read()
    try:
        return e2e.read_ppm(data)
    except ValueError:
        raise Failure(f"{ppm_path} is not a binary PPM") from None


def holds(path, data):
    with open(path, "rb") as f:
        return data in f.read()


def steady_picture(run, what):
    """A dump whose picture is the same 0.4 s later: a screen that stays, not one being drawn."""
    deadline = time.monotonic() + 15
    while time.monotonic() < deadline:
        run.dump()
        first = pixels(run.dump_path + ".ppm")
        time.sleep(0.4)  # an absence: the picture does not change meanwhile
        run.dump()
        second = pixels(run.dump_path + ".ppm")
        if first == second:
            print(f"ok: {what} stays on the display")
            return second
    raise Failure(f"{what} does not stay on the display")


def frames_of(tool, animation, directory):
    os.makedirs(directory)
    out = subprocess.run([tool, animation, directory], capture_output=True, text=True, timeout=60)
    if out.returncode != 0:
        raise Failure(f"{animation} does not read back: {out.stderr.strip()}")
    frames = []
    for line in out.stdout.split("\n"):
        if line:
            name, duration = line.split()
            frames.append((pixels(os.path.join(directory, name + ".ppm")), int(duration)))
    return frames


def replay(render, recording, output):
    out = subprocess.run([render, "--replay", recording, "-o", output], capture_output=True,
                         text=True, timeout=120)
    if out.returncode != 0:
        raise Failure(f"dotrel-render --replay {recording} -o {output}: {out.stderr.strip()}")
    print(f"ok: {os.path.basename(output)}, {os.path.getsize(output)} bytes")


def end_of(recording):
    with open(recording) as f:
        last = f.read().rstrip("\n").split("\n")[-1]
    if not last.endswith(" end"):
        raise Failure(f"the recording does not end with its end line but {last!r}")
    return int(last.split()[0])


def check_frames(frames, pictures, end, gif):
    """Each picture a frame, in order; the last frame the last picture; the whole duration."""
    at = 0
    for name, picture in pictures:
        while at < len(frames) and frames[at][0] != picture:
            at += 1
        if at == len(frames):
            raise Failure(f"no frame (in order) shows {name}")
    if frames[-1][0] != pictures[-1][1]:
        raise Failure("the last frame is not the display's last picture")
    total = sum(duration for _, duration in frames)
    # GIF delays are hundredths of a second, rounded on the running total.
    if abs(total - end) > (5 if gif else 0):
        raise Failure(f"the frames last {total} ms, the recording {end} ms")
    print(f"ok: {len(frames)} frames, {total} ms, showing each screen in turn")


def main():
    app, conf, render, frames_tool = sys.argv[1:5]
    run = e2e.Run(app, conf, headless=True)
    recording = os.path.join(run.tmp, "session.rec")
    ok = False
    try:
        started = time.monotonic()
        run.start_app(None, "--record", recording)
        port = str(e2e.free_port())
        run.start_lcdd(conf, port)
        run.wait_for("LCDd's server screen", 20, e2e.server_screen)

        client = e2e.Client(port)
        client.send("screen_set s -heartbeat off -backlight on")
        client.send("widget_add s t string")
        client.send("widget_set s t 1 1 {Recorded by dotrel}")
        run.wait_for("the client's first screen", 20, e2e.shows_text(0, b"Recorded by dotrel"))
        first = steady_picture(run, "the first screen")

        client.send("screen_set s -backlight off")
        client.send("widget_set s t 1 2 {Replayed, backlight off}")
        run.wait_for("the client's second screen", 20, e2e.shows_text(1, b"Replayed, backlight"))
        second = steady_picture(run, "the second screen, backlight off")
        if second == first:
            raise Failure("the two screens look the same")
        client.close()

        run.stop("LCDd")
        run.wait_for("LCDd gone", 10, lambda d: "client left" in run.stderr_of("dotrel-lcd"))
        last = steady_picture(run, "the display after LCDd left")
        run.stop("dotrel-lcd")
        session = (time.monotonic() - started) * 1000
        if run.procs["dotrel-lcd"].returncode != 0:
            raise Failure(f"dotrel-lcd exited with {run.procs['dotrel-lcd'].returncode}")

        end = end_of(recording)
        if not 0 < session - end < 5000:
            raise Failure(f"the recording lasts {end} ms of a {session:.0f} ms session")
        with open(recording) as f:
            text = f.read()
        if " light 50\n" not in text:
            raise Failure("the backlight going off is not in the recording")
        pictures = [("the first screen", first), ("the second screen", second),
                    ("the display after LCDd left", last)]
        for suffix in ("gif", "webp"):
            animation = os.path.join(run.tmp, "session." + suffix)
            replay(render, recording, animation)
            check_frames(frames_of(frames_tool, animation, os.path.join(run.tmp, suffix)),
                         pictures, end, suffix == "gif")

        # Killed outright while LCDd drives it: the recording reads to its last whole line.
        killed = os.path.join(run.tmp, "killed.rec")
        run.start_app(None, "--record", killed)
        run.start_lcdd(conf, port)
        run.wait_for("LCDd's server screen again", 20, e2e.server_screen)
        # Killed once LCDd's drawing has reached the recording.
        deadline = time.monotonic() + 10
        while not holds(killed, b" d 0 "):
            if time.monotonic() > deadline:
                raise Failure("the module's recording holds no data write of LCDd's")
            time.sleep(0.05)
        run.stopped.add("dotrel-lcd")
        run.procs["dotrel-lcd"].send_signal(signal.SIGKILL)
        run.procs["dotrel-lcd"].wait()
        run.stop("LCDd", expect_clean=False)
        with open(killed, "rb") as f:
            text = f.read()
        if not text.endswith(b"\n") or b" d 0 " not in text:
            raise Failure("the killed module's recording is empty or ends mid-line")
        replay(render, killed, os.path.join(run.tmp, "killed.gif"))
        print("ok: a killed module's recording replays")

        # Interrupted (Ctrl-C): the recording gets its end line.
        interrupted = os.path.join(run.tmp, "interrupted.rec")
        run.start_app(None, "--record", interrupted)
        run.start_lcdd(conf, port)
        run.wait_for("LCDd's server screen once more", 20, e2e.server_screen)
        run.stopped.add("dotrel-lcd")
        run.procs["dotrel-lcd"].send_signal(signal.SIGINT)
        if run.procs["dotrel-lcd"].wait(10) != 0:
            raise Failure("dotrel-lcd did not end cleanly on SIGINT")
        run.stop("LCDd", expect_clean=False)
        end_of(interrupted)
        replay(render, interrupted, os.path.join(run.tmp, "interrupted.webp"))
        print("ok: an interrupted module's recording ends with its end line and replays")
        ok = True
    except Failure as failure:
        print(f"FAIL: {failure}")
    finally:
        run.cleanup(keep=not ok)
    print("PASS" if ok else "FAIL")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
