"""What the window tests of both desktop programs look at from outside:
the screen, a picture on it, and how a running program treats SIGXFSZ."""

import io
import signal
import subprocess
import time

from PIL import Image


def screenshot():
    png = subprocess.run(["import", "-window", "root", "png:-"], capture_output=True,
                         check=True).stdout
    return Image.open(io.BytesIO(png)).convert("RGB")


def settled_screenshot(seconds=30):
    """The screen once painting has ended: two screenshots in a row alike.
    Each shot takes a while, so a window still painting or being fitted
    shows as a difference."""
    deadline = time.monotonic() + seconds
    previous = screenshot()
    while True:
        shot = screenshot()
        if shot.tobytes() == previous.tobytes():
            return shot
        if time.monotonic() > deadline:
            raise AssertionError("the screen kept changing for %d seconds" % seconds)
        previous = shot


def wait_for_screen(what, probe, seconds=30):
    """probe(shot) on settled screenshots until it gives something; that,
    with the shot."""
    deadline = time.monotonic() + seconds
    while True:
        shot = settled_screenshot(seconds)
        found = probe(shot)
        if found is not None:
            return found, shot
        if time.monotonic() > deadline:
            raise AssertionError("the screen never showed " + what)


def find_picture(shot, expected):
    """Where the picture's first row lies in the screenshot, or None."""
    width, _ = expected.size
    first_row = [expected.getpixel((x, 0)) for x in range(width)]
    for top in range(0, 120):
        for left in range(0, 20):
            if all(shot.getpixel((left + x, top)) == first_row[x] for x in range(0, width, 7)):
                return left, top
    return None


def ignores_file_size_signal(pid):
    """Whether the process ignores SIGXFSZ, so a write past ulimit -f fails
    as a full disk does instead of ending the program."""
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("SigIgn:"):
                return (int(line.split()[1], 16) >> (signal.SIGXFSZ - 1)) & 1 == 1
    return False
