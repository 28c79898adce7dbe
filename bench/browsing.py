#!/usr/bin/python3
"""Times what browsing and the fit view cost a 20-megapixel JPEG, side by
side in one run, on wall time and on the program's CPU time:

1. picvane --fit (and picvanev --fit) from the start until the picture is
   first painted, with the photo alone in its folder against the same photo
   in a folder of 20,000 files;
2. the refit after the window is resized in fit view, from the resize until
   the repainted picture is seen, against djpeg decoding the same file.

    xvfb-run -a -s "-screen 0 1600x1000x24" bench/browsing.py [--build DIR] [--repeat N]

Pictures are seen from outside, as bench/viewers.py sees them: small
patches of the screen are read through Xlib every few milliseconds. The
first paint is the first reading in which every patch holds many colours.
After a resize (xdotool windowsize, between two sizes in turn, so the scale
always changes) the refit is seen at the first reading in which every patch
differs from before the resize and holds many colours, provided the patches
then stay the same for a quarter of a second; if they change again, the
later reading counts. CPU time is the program's user plus system time from
/proc/PID/stat over the same span.
"""

import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

from PIL import Image

from xscreen import Screen, cpu_seconds

WIDTH, HEIGHT = 6028, 3391
OTHER_FILES = 19999
SIZES = [(1200, 760), (900, 600)]  # the resizes, in turn
WINDOW_PATCHES = [(80, 120), (420, 300), (760, 480)]  # from the window's corner, inside both sizes
SETTLED = 0.25
PATCHES = [(300, 300), (500, 350), (700, 400)]  # inside the fitted picture


def make_photo(path):
    """Gradients under film-grain noise: every small patch of it, even
    scaled down four times, holds many colours."""
    size = (WIDTH, HEIGHT)
    across = Image.linear_gradient("L").rotate(90).resize(size)
    down = Image.linear_gradient("L").resize(size)
    grain = Image.effect_noise(size, 40)
    Image.merge("RGB", (across, grain, down)).save(path, quality=90)


def make_crowd(folder, photo):
    """The photo and 19,999 other files: small JPEG and GIF pictures and
    files of other names, as links to three small files beside the folder."""
    small = Image.effect_noise((64, 48), 50).convert("RGB")
    sources = {kind: os.path.join(folder, "..", f"small.{kind}") for kind in ("jpg", "gif", "txt")}
    small.save(sources["jpg"])
    small.save(sources["gif"])
    with open(sources["txt"], "w") as text:
        text.write("notes\n")
    kinds = {"jpg": "jpg", "JPG": "jpg", "jpeg": "jpg", "gif": "gif", "txt": "txt", "png": "txt",
             "doc": "txt"}
    extensions = list(kinds)
    for i in range(OTHER_FILES):
        extension = extensions[i % len(extensions)]
        os.link(sources[kinds[extension]], os.path.join(folder, f"img{i:05d}.{extension}"))
    os.link(photo, os.path.join(folder, "photo.jpg"))


def start(command, work):
    return subprocess.Popen(command, cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def stop(screen, program):
    program.terminate()
    program.wait()
    while screen.picture_shown(PATCHES):  # the next program starts on a clear screen
        time.sleep(0.01)


def first_paint(screen, command, work):
    """Seconds from the start to the first paint, and the CPU seconds spent."""
    begin = time.perf_counter()
    program = start(command, work)
    try:
        while not screen.picture_shown(PATCHES):
            if program.poll() is not None:
                sys.exit(f"bench: {command[0]} ended before showing the picture")
            if time.perf_counter() - begin > 60:
                sys.exit(f"bench: {command[0]} showed nothing in a minute")
            time.sleep(0.003)
        return time.perf_counter() - begin, cpu_seconds(program.pid)
    finally:
        stop(screen, program)


def window_of(program, title):
    while True:
        if program.poll() is not None:
            sys.exit("bench: the program ended before showing the picture")
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name",
                                f"^{re.escape(title)}$"], capture_output=True, text=True)
        if found.stdout.split():
            return found.stdout.split()[0]
        time.sleep(0.01)


def corner(window):
    info = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True).stdout
    return tuple(int(re.search(f"Absolute upper-left {axis}:\\s+(-?\\d+)", info).group(1))
                 for axis in "XY")


def refit(screen, program, window, size):
    """Seconds from the resize to the settled repaint, and the CPU seconds spent."""
    x, y = corner(window)
    points = [(x + dx, y + dy) for dx, dy in WINDOW_PATCHES]
    before, _ = screen.patches(points)
    cpu = cpu_seconds(program.pid)
    begin = time.perf_counter()
    subprocess.run(["xdotool", "windowsize", window, str(size[0]), str(size[1])], check=True)
    last, seen, seen_cpu = before, None, None
    while seen is None or time.perf_counter() - seen < SETTLED:
        if time.perf_counter() - begin > 30:
            sys.exit("bench: the picture was not repainted in 30 s")
        shots, picture = screen.patches(points)
        if shots != last:
            last, seen = shots, None
            if picture and all(a != b for a, b in zip(shots, before)):
                seen, seen_cpu = time.perf_counter(), cpu_seconds(program.pid)
        time.sleep(0.003)
    return seen - begin, seen_cpu - cpu


def run_djpeg(work):
    begin = time.perf_counter()
    with open(os.devnull, "wb") as null:
        child = subprocess.Popen(["djpeg", "photo.jpg"], cwd=work, stdout=null)
        _, status, usage = os.wait4(child.pid, 0)
    if status != 0:
        sys.exit("bench: djpeg failed")
    return time.perf_counter() - begin, usage.ru_utime + usage.ru_stime


def line(name, wall, cpu):
    print(f"  {name:<44} {statistics.median(wall) * 1000:8.1f} ms  "
          f"CPU {statistics.median(cpu) * 1000:8.1f} ms")


def ratio(name, ours, theirs, goal):
    value = statistics.median(ours) / statistics.median(theirs)
    verdict = "goal met" if value <= goal else f"GOAL MISSED (at most {goal})"
    print(f"    {name:<42} {value:6.2f}  {verdict}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    parser.add_argument("--repeat", type=int, default=5)
    args = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        sys.exit("bench: needs an X server; run it under xvfb-run")
    programs = {}
    for name in ("picvane", "picvanev"):
        programs[name] = os.path.abspath(os.path.join(args.build, "src", name))
        if not os.access(programs[name], os.X_OK):
            sys.exit(f"bench: build {name} first ({programs[name]} is missing)")
    screen = Screen()
    with tempfile.TemporaryDirectory() as work:
        alone, crowd = os.path.join(work, "alone"), os.path.join(work, "crowd")
        os.mkdir(alone)
        os.mkdir(crowd)
        make_photo(os.path.join(alone, "photo.jpg"))
        make_crowd(crowd, os.path.join(alone, "photo.jpg"))
        runs = {(name, folder): ([], []) for name in programs for folder in (alone, crowd)}
        for name, path in programs.items():
            for folder in (alone, crowd):
                first_paint(screen, [path, "--fit", "photo.jpg"], folder)  # warm-up
        run_djpeg(alone)
        refits = {name: ([], []) for name in programs}
        djpeg = ([], [])
        title = f"Picvane - photo.jpg {WIDTH}x{HEIGHT}"
        for _ in range(args.repeat):
            for (name, folder), (wall, cpu) in runs.items():
                elapsed, spent = first_paint(screen, [programs[name], "--fit", "photo.jpg"],
                                             folder)
                wall.append(elapsed)
                cpu.append(spent)
            for name, path in programs.items():
                program = start([path, "--fit", "photo.jpg"], alone)
                try:
                    window = window_of(program, title)
                    while not screen.picture_shown(PATCHES):
                        time.sleep(0.01)
                    for size in SIZES:
                        elapsed, spent = refit(screen, program, window, size)
                        refits[name][0].append(elapsed)
                        refits[name][1].append(spent)
                finally:
                    stop(screen, program)
            elapsed, spent = run_djpeg(alone)
            djpeg[0].append(elapsed)
            djpeg[1].append(spent)
    print(f"\nStart to first paint of a {WIDTH}x{HEIGHT} JPEG with --fit (median of {args.repeat})")
    for (name, folder), (wall, cpu) in runs.items():
        line(f"{name}, {'alone' if folder == alone else '20,000 files'} in its folder", wall, cpu)
    for name in programs:
        for index, measure in enumerate(("time", "CPU")):
            ratio(f"{name} {measure}, 20,000 files / alone", runs[(name, crowd)][index],
                  runs[(name, alone)][index], 1.1)
    print(f"\nRefit after a resize in fit view (median of {len(SIZES) * args.repeat}), "
          f"against djpeg decoding the file (median of {args.repeat})")
    for name, (wall, cpu) in refits.items():
        line(f"{name} resize to repaint", wall, cpu)
    line("djpeg photo.jpg > /dev/null", *djpeg)
    for name in programs:
        for index, measure in enumerate(("time", "CPU")):
            ratio(f"{name} refit {measure} / djpeg", refits[name][index], djpeg[index], 0.25)


if __name__ == "__main__":
    main()
