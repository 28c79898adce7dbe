"""What the window tests of both desktop programs look at from outside:
the screen, a picture on it, windows by title and their places, and how a
running program treats SIGXFSZ."""

import io
import re
import signal
import subprocess
import time

from PIL import Image


def output(*command):
    return subprocess.run(command, capture_output=True, text=True).stdout


def wait_for(what, probe, seconds=20):
    deadline = time.time() + seconds
    while time.time() < deadline:
        found = probe()
        if found:
            return found
        time.sleep(0.1)
    raise AssertionError("timed out waiting for " + what)


def window_named(title, pid=None):
    """A window with that title; with pid, one of that process (an earlier
    program may still show the same title)."""
    owner = ["--all", "--pid", str(pid)] if pid else []
    ids = output("xdotool", "search", *owner, "--name", "^%s$" % re.escape(title)).split()
    return ids[0] if ids else None


def geometry(window):
    """The window's own area (menu bar and client) as x, y, width, height."""
    info = output("xwininfo", "-id", window)
    values = [int(re.search(pattern + r":\s+(-?\d+)", info).group(1))
              for pattern in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")]
    return tuple(values)


def start_window_manager():
    """openbox on the display, once it has taken the screen."""
    openbox = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    wait_for("openbox", lambda: "window id" in output("xprop", "-root",
                                                       "_NET_SUPPORTING_WM_CHECK"))
    return openbox


def stop_window_manager(openbox):
    # openbox now and then sits on SIGTERM; the tests are done by then.
    openbox.terminate()
    try:
        openbox.wait(timeout=10)
    except subprocess.TimeoutExpired:
        openbox.kill()
        openbox.wait()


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
