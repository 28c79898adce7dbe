#!/usr/bin/python3
"""Times picvane and picvanev against the image viewers nsxiv, feh and qimgv
on 20-megapixel JPEGs on a 1600x1000 screen, side by side in one run:

1. start to first paint in fit view, with the peak memory at that moment;
2. start to first paint one to one, with the peak memory at that moment;
3. the next picture of a folder of photos in fit view, from the key press
   until the next photo is painted, the program having gone idle first.

    python3 bench/viewers.py [--build DIR] [--repeat N]

It runs on an X server of its own (Xvfb with a 1600x1000 screen and openbox,
which gives the new window the keyboard focus), whatever $DISPLAY says.
Each photo is a mosaic of small tiles of one tint under fine grain,
every photo of another tint. A photo counts as shown once each of a few
8x8 patches near the screen's middle holds many colours and averages to
that photo's tint, fitted or not, so neither an empty window nor the photo
before it passes. Patches are read through Xlib every few milliseconds;
keys are pressed through XTEST, as a keyboard would. Peak memory is the
program's VmHWM when the photo is seen; CPU time is its user plus system
time from /proc/PID/stat. The programs take turns, round after round, and
medians are reported. Peers that are not installed (apt-get install feh
nsxiv qimgv) are left out.
"""

import argparse
import contextlib
import functools
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from window import peak_kb
from xscreen import Screen, cpu_seconds

OURS = ("picvane", "picvanev")
SCREEN = "1600x1000"
WIDTH, HEIGHT = 6028, 3391
TINTS = [(180, 60, 60), (60, 180, 60), (60, 60, 180), (180, 180, 60), (60, 180, 180),
         (180, 60, 180)]
PHOTOS = [f"photo{k + 1}.jpg" for k in range(len(TINTS))]
TILE = 16  # pixels; a fitted patch still spans several tiles
SPREAD = 40  # tiles vary this much about the tint
GRAIN = 32  # noise added to every pixel, 0 to GRAIN - 1
TOLERANCE = 60  # a patch's mean against its photo's; tints differ by 120
POINTS = [(560, 300), (800, 500), (1040, 700)]  # inside every program's picture
IDLE = 0.3  # seconds without CPU time before a key is pressed


def make_photo(path, tint, seed):
    """A JPEG of tiles of random colours about the tint, under grain."""
    rng = random.Random(seed)
    across, down = -(-WIDTH // TILE), -(-HEIGHT // TILE)
    tiles = rng.randbytes(across * down * 3)
    levels = [bytes(t - SPREAD + v * 2 * SPREAD // 256 for v in range(256)) for t in tint]
    rows = []
    for j in range(down):
        colours = bytearray(across * 3)
        for c in range(3):
            colours[c::3] = tiles[j * across * 3 + c:(j + 1) * across * 3:3].translate(levels[c])
        row = b"".join(bytes(colours[i:i + 3]) * TILE for i in range(0, across * 3, 3))
        rows.append(row[:WIDTH * 3] * min(TILE, HEIGHT - j * TILE))
    grain = rng.randbytes(WIDTH * HEIGHT * 3).translate(bytes(v * GRAIN // 256 for v in range(256)))
    # No sample of the tiles reaches 256 - GRAIN, so the sum carries into no other byte.
    pixels = (int.from_bytes(b"".join(rows), "little")
              + int.from_bytes(grain, "little")).to_bytes(WIDTH * HEIGHT * 3, "little")
    with open(path, "wb") as out:
        subprocess.run(["cjpeg", "-quality", "90"], input=b"P6\n%d %d\n255\n" % (WIDTH, HEIGHT)
                       + pixels, stdout=out, check=True)


def photo_shown(screen):
    """The index of the photo every patch shows, or None."""
    shots, many_colours = screen.patches(POINTS)
    if not many_colours:
        return None
    found = set()
    for shot in shots:
        means = [sum((pixel >> shift) & 0xFF for pixel in shot) / len(shot)
                 for shift in (16, 8, 0)]
        found.add(next((k for k, tint in enumerate(TINTS)
                        if all(abs(m - t - GRAIN / 2) <= TOLERANCE for m, t in zip(means, tint))),
                       None))
    return found.pop() if len(found) == 1 else None


@contextlib.contextmanager
def own_x_server():
    """Xvfb on a display number it picks itself, with openbox on it."""
    number_read, number_written = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(number_written), "-screen", "0",
                               SCREEN + "x24", "-nolisten", "tcp"], pass_fds=(number_written,),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(number_written)
    with os.fdopen(number_read) as numbers:
        number = numbers.readline().strip()
    if not number:
        server.wait()
        sys.exit("bench: Xvfb did not start")
    os.environ["DISPLAY"] = ":" + number
    openbox = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        while "window id" not in subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                                capture_output=True, text=True).stdout:
            if openbox.poll() is not None:
                sys.exit("bench: openbox did not start")
            time.sleep(0.05)
        # The pointer rests in a corner, away from the patches and any hover effect.
        subprocess.run(["xdotool", "mousemove", "0", "0"], check=True)
        yield
    finally:
        openbox.terminate()
        try:
            openbox.wait(timeout=10)
        except subprocess.TimeoutExpired:  # openbox now and then sits on SIGTERM
            openbox.kill()
            openbox.wait()
        server.terminate()
        server.wait()


class Viewer:
    """How one program is started in each view ("fit" or "one" to one) and
    which key shows the next photo; settings(view) gives the files it reads
    under $XDG_CONFIG_HOME, and views[view] names what they choose."""

    def __init__(self, name, options, key, browses_folder, settings=None, views=None,
                 path=None):
        self.name, self.options, self.key = name, options, key
        self.path = path or name
        self.browses_folder = browses_folder
        self.settings = settings or (lambda view: {})
        self.views = views or {"fit": "", "one": ""}

    def command(self, view, browsing=False):
        files = PHOTOS if browsing and not self.browses_folder else PHOTOS[:1]
        return [self.path] + self.options[view] + files

    def label(self, view):
        return " ".join([self.name] + self.options[view]) + self.views[view]


@functools.cache
def qimgv_version():
    """Its version, as "qimgv 1.0.2" says it; needs the X server."""
    words = subprocess.run(["qimgv", "--version"], capture_output=True, text=True).stdout.split()
    parts = words[-1].split(".")[:3] if words else []
    return parts + ["0"] * (3 - len(parts))


def qimgv_settings(view):
    """Maximised, in fit or original size, and not at its first start: no
    welcome or news of a new version over the picture."""
    fit_mode = 2 if view == "one" else 0
    major, minor, micro = qimgv_version()
    return {"qimgv/qimgv.conf": "[General]\nfirstRun=false\nshowChangelogs=false\n"
                                f"lastVerMajor={major}\nlastVerMinor={minor}\n"
                                f"lastVerMicro={micro}\ndefaultFitMode={fit_mode}\n",
            "qimgv/savedState.conf": "[General]\nmaximizedWindow=true\n"}


def viewers(build):
    """Ours, at paths of the build, and the peers that are installed."""
    found = []
    for name in OURS:
        path = os.path.abspath(os.path.join(build, "src", name))
        if not os.access(path, os.X_OK):
            sys.exit(f"bench: build {name} first ({path} is missing)")
        found.append(Viewer(name, {"fit": ["--fit"], "one": []}, "space", True, path=path))
    peers = [Viewer("nsxiv", {"fit": ["-g", SCREEN], "one": ["-g", SCREEN, "-z", "100"]}, "n",
                    False),
             Viewer("feh", {"fit": ["--scale-down"], "one": []}, "space", False),
             Viewer("qimgv", {"fit": [], "one": []}, "Right", True, qimgv_settings,
                    {"fit": " (fit window)", "one": " (original size)"})]
    for peer in peers:
        if shutil.which(peer.name):
            found.append(peer)
        else:
            print(f"bench: {peer.name} is not installed; left out")
    return found


class Session:
    """One run of a viewer, stopped on leaving; the screen is clear of every
    photo again by then."""

    def __init__(self, screen, viewer, view, work, config, browsing=False):
        self.screen, self.viewer = screen, viewer
        for name, text in viewer.settings(view).items():
            os.makedirs(os.path.dirname(os.path.join(config, name)), exist_ok=True)
            with open(os.path.join(config, name), "w") as out:
                out.write(text)
        self.command, self.work = viewer.command(view, browsing), work

    def __enter__(self):
        self.begin = time.perf_counter()
        self.program = subprocess.Popen(self.command, cwd=self.work, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        return self

    def __exit__(self, *_):
        self.program.terminate()
        self.program.wait()
        while photo_shown(self.screen) is not None:
            time.sleep(0.01)

    def cpu(self):
        return cpu_seconds(self.program.pid)

    def peak(self):
        return peak_kb(self.program.pid)

    def wait_for(self, photo, since):
        """Polls the screen until it shows the photo; the moment it is seen.
        Until then it may show the photo before it, or none."""
        while True:
            shown = photo_shown(self.screen)
            if shown == photo:
                return time.perf_counter()
            if shown is not None and shown != photo - 1:
                sys.exit(f"bench: {self.viewer.name} showed {PHOTOS[shown]}, "
                         f"not {PHOTOS[photo]}")
            if self.program.poll() is not None:
                sys.exit(f"bench: {self.viewer.name} ended before showing {PHOTOS[photo]}")
            if time.perf_counter() - since > 60:
                sys.exit(f"bench: {self.viewer.name} did not show {PHOTOS[photo]} in a minute")
            time.sleep(0.003)

    def wait_idle(self):
        """Returns once the program has spent no CPU time for IDLE seconds, as a
        user pausing on a photo lets it finish what it does in the background."""
        spent = self.cpu()
        begin = since = time.perf_counter()
        while time.perf_counter() - since < IDLE:
            time.sleep(0.01)
            if self.cpu() != spent:
                spent, since = self.cpu(), time.perf_counter()
            if time.perf_counter() - begin > 60:
                sys.exit(f"bench: {self.viewer.name} kept working for a minute")


def save_screen(shots, name):
    if shots:
        subprocess.run(["import", "-window", "root", os.path.join(shots, name + ".png")],
                       check=True)


def first_paint(screen, viewer, view, work, config, shots):
    """Wall and CPU seconds from the start to the first paint, and VmHWM then."""
    with Session(screen, viewer, view, work, config) as session:
        seen = session.wait_for(0, session.begin)
        measured = [(seen - session.begin, session.cpu())], session.peak()
        save_screen(shots, f"{viewer.name}-{view}")
        return measured


def browse(screen, viewer, work, config, shots):
    """Wall and CPU seconds from each key press to the next photo painted, and
    VmHWM once the last one is."""
    with Session(screen, viewer, "fit", work, config, browsing=True) as session:
        session.wait_for(0, session.begin)
        window = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid",
                                 str(session.program.pid)], capture_output=True,
                                text=True).stdout.split()
        if not window:
            sys.exit(f"bench: no window of {viewer.name} found")
        subprocess.run(["xdotool", "windowactivate", "--sync", window[0]], check=True)
        steps = []
        for photo in range(1, len(PHOTOS)):
            session.wait_idle()
            if photo_shown(screen) != photo - 1:
                sys.exit(f"bench: {viewer.name} no longer shows {PHOTOS[photo - 1]}")
            spent = session.cpu()
            pressed = time.perf_counter()
            screen.press(viewer.key)
            seen = session.wait_for(photo, pressed)
            steps.append((seen - pressed, session.cpu() - spent))
            if photo == 1:
                save_screen(shots, f"{viewer.name}-next")
        return steps, session.peak()


MEASURES = {"fit": "Fit view: start to first paint, peak memory then",
            "one": "One to one: start to first paint, peak memory then",
            "next": "Next picture in fit view: key press to painted, the program idle before it;"
                    f" peak memory after {len(PHOTOS) - 1} photos"}
GOALS = {"fit": [("time", "fastest", 0.6), ("peak", "smallest", 0.5)],
         "one": [("time", "nsxiv", 1.0), ("peak", "feh", 1.0)],
         "next": [("time", "qimgv", 1.0), ("time", "feh", 0.1), ("time", "nsxiv", 0.1)]}


def report(found, results):
    """One table of medians, each measure followed by our ratios to its goals;
    time ratios are judged on wall time, with CPU time's beside them."""
    median = {key: {what: statistics.median(values) for what, values in measured.items()}
              for key, measured in results.items()}
    ours = [viewer for viewer in found if viewer.name in OURS]
    peers = [viewer for viewer in found if viewer.name not in OURS]
    print(f"\n{'':<40} {'wall ms':>9} {'CPU ms':>9} {'peak MiB':>9}")
    for measure, title in MEASURES.items():
        print(title)
        for viewer in found:
            m = median[(measure, viewer.name)]
            label = viewer.label("fit") + f", {viewer.key}" if measure == "next" else \
                viewer.label(measure)
            print(f"  {label:<38} {m['wall'] * 1000:9.1f} {m['cpu'] * 1000:9.1f} "
                  f"{m['peak'] / 1024:9.1f}")
        for what, against, limit in GOALS[measure]:
            table = "wall" if what == "time" else "peak"
            if against in ("fastest", "smallest"):
                if not peers:
                    continue
                peer = min(peers, key=lambda p: median[(measure, p.name)][table]).name
                name = f"{against} peer ({peer})"
            elif any(p.name == against for p in peers):
                peer = name = against
            else:
                continue
            theirs = median[(measure, peer)]
            for viewer in ours:
                mine = median[(measure, viewer.name)]
                ratio = mine[table] / theirs[table]
                text = f"    {viewer.name} {what} / {name}"
                cpu = (f"CPU {mine['cpu'] / theirs['cpu']:.2f}"
                       if what == "time" and theirs["cpu"] else "")
                print(f"{text:<42} {ratio:6.2f}  {cpu:<9} <= {limit:<4} "
                      + ("met" if ratio <= limit else "MISSED"))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    parser.add_argument("--repeat", type=int, default=7)
    parser.add_argument("--screenshots", metavar="DIR",
                        help="saves the screen as each program first shows a photo")
    args = parser.parse_args()
    found = viewers(args.build)
    results = {(measure, viewer.name): {"wall": [], "cpu": [], "peak": []}
               for measure in MEASURES for viewer in found}
    with tempfile.TemporaryDirectory() as work, own_x_server():
        photos, config = os.path.join(work, "photos"), os.path.join(work, "config")
        os.mkdir(photos)
        os.environ["XDG_CONFIG_HOME"] = config
        os.environ["XDG_CACHE_HOME"] = os.path.join(work, "cache")
        for k, tint in enumerate(TINTS):
            make_photo(os.path.join(photos, PHOTOS[k]), tint, k + 1)
        screen = Screen()
        for counted in [False] + [True] * args.repeat:  # a warm-up round first
            shots = None if counted else args.screenshots
            for viewer in found:
                for measure in MEASURES:
                    if measure == "next":
                        steps, peak = browse(screen, viewer, photos, config, shots)
                    else:
                        steps, peak = first_paint(screen, viewer, measure, photos, config, shots)
                    if counted:
                        record = results[(measure, viewer.name)]
                        for wall, cpu in steps:
                            record["wall"].append(wall)
                            record["cpu"].append(cpu)
                        record["peak"].append(peak)
    print(f"{len(PHOTOS)} JPEGs of {WIDTH}x{HEIGHT}, {SCREEN} screen; medians of {args.repeat} "
          f"rounds, of {(len(PHOTOS) - 1) * args.repeat} key presses for the next picture")
    report(found, results)


if __name__ == "__main__":
    main()
