#!/usr/bin/python3
"""Times picvane and picvanev against the image viewers feh, nsxiv and qimgv
from their start until a 6028x3391 JPEG is first painted, and compares
their peak memory at that moment, side by side in one run.

    xvfb-run -a -s "-screen 0 1280x1024x24" bench/viewers.py [--build DIR] [--repeat N]

The first paint is seen from outside: a few small patches of the screen
are read through Xlib every few milliseconds, and the picture (a plasma
with film-grain noise) counts as shown once every patch holds many
different colours, which no window background or menu does. Peak memory
is the program's VmHWM when the picture is first seen. The programs take
turns, round after round; medians are reported. Peers that are not
installed (apt-get install feh nsxiv qimgv) are left out.
"""

import argparse
import ctypes
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from window import peak_kb

WIDTH, HEIGHT = 6028, 3391
PATCHES = [(300, 300), (500, 350), (700, 400)]  # inside every window's picture
PATCH = 8
Z_PIXMAP = 2


class Screen:
    """Reads small patches of the root window through libX11."""

    def __init__(self):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x11.XGetImage.restype = ctypes.c_void_p
        self.x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                       ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x11.XGetPixel.restype = ctypes.c_ulong
        self.x11.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
        self.x11.XFree.argtypes = [ctypes.c_void_p]
        self.display = self.x11.XOpenDisplay(None)
        if not self.display:
            sys.exit("bench: cannot open the X display")
        self.root = self.x11.XDefaultRootWindow(self.display)

    def colours(self, x, y):
        image = self.x11.XGetImage(self.display, self.root, x, y, PATCH, PATCH, 0xFFFFFFFF,
                                   Z_PIXMAP)
        if not image:
            return 0
        seen = {self.x11.XGetPixel(image, i, j) for i in range(PATCH) for j in range(PATCH)}
        # XImage: width, height, xoffset, format (four ints), then its data.
        self.x11.XFree(ctypes.c_void_p.from_address(image + 16).value)
        self.x11.XFree(image)
        return len(seen)

    def picture_shown(self):
        return all(self.colours(x, y) >= PATCH * PATCH // 4 for x, y in PATCHES)


def first_paint(screen, command, work):
    """Seconds from the start to the first paint, and VmHWM then."""
    start = time.perf_counter()
    program = subprocess.Popen(command, cwd=work, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        while not screen.picture_shown():
            if program.poll() is not None:
                sys.exit(f"bench: {command[0]} ended before showing the picture")
            if time.perf_counter() - start > 60:
                sys.exit(f"bench: {command[0]} showed nothing in a minute")
            time.sleep(0.003)
        return time.perf_counter() - start, peak_kb(program.pid)
    finally:
        program.terminate()
        program.wait()
        while screen.picture_shown():  # the next program starts on a clear screen
            time.sleep(0.01)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    parser.add_argument("--repeat", type=int, default=5)
    args = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        sys.exit("bench: needs an X server; run it under xvfb-run")
    programs = []
    for name in ("picvane", "picvanev"):
        path = os.path.abspath(os.path.join(args.build, "src", name))
        if not os.access(path, os.X_OK):
            sys.exit(f"bench: build {name} first ({path} is missing)")
        programs.append((name, [path, "big.jpg"]))
    peers = {"feh": ["feh", "big.jpg"], "nsxiv": ["nsxiv", "big.jpg"],
             "qimgv": ["qimgv", "big.jpg"]}
    for name, command in peers.items():
        if shutil.which(command[0]):
            programs.append((name, command))
        else:
            print(f"bench: {name} is not installed; left out")
    screen = Screen()
    with tempfile.TemporaryDirectory() as work:
        ppm = os.path.join(work, "big.ppm")
        subprocess.run(["convert", "-seed", "9", "-size", f"{WIDTH}x{HEIGHT}", "plasma:fractal",
                        "-seed", "9", "-attenuate", "0.3", "+noise", "Gaussian", "-depth", "8",
                        ppm], check=True)
        with open(os.path.join(work, "big.jpg"), "wb") as out:
            subprocess.run(["cjpeg", "-quality", "90", ppm], stdout=out, check=True)
        os.remove(ppm)
        for _, command in programs:
            first_paint(screen, command, work)  # warm-up
        times = {name: [] for name, _ in programs}
        peaks = {name: [] for name, _ in programs}
        for _ in range(args.repeat):
            for name, command in programs:
                elapsed, peak = first_paint(screen, command, work)
                times[name].append(elapsed)
                peaks[name].append(peak)
    picture_kb = WIDTH * HEIGHT * 3 // 1024
    print(f"\nStart to first paint of a {WIDTH}x{HEIGHT} JPEG (median of {args.repeat}); "
          f"the picture alone {picture_kb} KB")
    medians = {name: statistics.median(t) for name, t in times.items()}
    memory = {name: statistics.median(p) for name, p in peaks.items()}
    for name, _ in programs:
        print(f"  {name:<10} {medians[name] * 1000:8.1f} ms   peak {memory[name]:7d} KB")
    for ours in ("picvane", "picvanev"):
        for peer in peers:
            if peer in medians:
                print(f"  {ours}/{peer}: time {medians[ours] / medians[peer]:5.2f}, "
                      f"peak memory {memory[ours] / memory[peer]:5.2f}")
        goals = []
        if "nsxiv" in medians:
            goals.append("time goal met" if medians[ours] <= medians["nsxiv"] else
                         "TIME GOAL MISSED (no slower than nsxiv)")
        if "feh" in medians:
            goals.append("memory goal met" if memory[ours] <= memory["feh"] else
                         "MEMORY GOAL MISSED (at most feh's peak)")
        print(f"  {ours}: {', '.join(goals)}")


if __name__ == "__main__":
    main()
