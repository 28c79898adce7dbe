#!/usr/bin/python3
"""Times picvane from its start with a 20-megapixel JPEG on the command line
until the picture is shown, against `djpeg -bmp` of the same file, side by
side in one run; and compares their peak memory.

    xvfb-run -a -s "-screen 0 1280x1024x24" bench/window.py [--build DIR] [--repeat N]

"Shown" is the moment the window's caption becomes "Picvane - big.jpg WxH":
the load sets it as its last step, and the first paint of the picture is
the next message the program handles. The caption is read with xwininfo
every few milliseconds. picvane's peak memory is its VmHWM at that moment.
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

WIDTH, HEIGHT = 5472, 3648  # 20 megapixels


def shown(title):
    tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
    return f'"{title}"' in tree


def peak_kb(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def run_picvane(picvane, work, title):
    start = time.perf_counter()
    program = subprocess.Popen([picvane, "big.jpg"], cwd=work, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        while not shown(title):
            if program.poll() is not None:
                sys.exit("bench: picvane ended before showing the picture")
            time.sleep(0.003)
        elapsed = time.perf_counter() - start
        return elapsed, peak_kb(program.pid)
    finally:
        program.terminate()
        program.wait()


def run_djpeg(work):
    start = time.perf_counter()
    subprocess.run(f"djpeg -bmp big.jpg > djpeg.bmp", shell=True, cwd=work, check=True)
    return time.perf_counter() - start


def djpeg_peak_kb(work):
    result = subprocess.run(["/usr/bin/time", "-f", "%M", "sh", "-c", "djpeg -bmp big.jpg > d.bmp"],
                            cwd=work, capture_output=True, text=True, check=True)
    return int(result.stderr.strip().splitlines()[-1])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    parser.add_argument("--repeat", type=int, default=5)
    args = parser.parse_args()
    picvane = os.path.abspath(os.path.join(args.build, "src", "picvane"))
    if not os.access(picvane, os.X_OK):
        sys.exit(f"bench: build picvane first ({picvane} is missing)")
    if not os.environ.get("DISPLAY"):
        sys.exit("bench: needs an X server; run it under xvfb-run")
    with tempfile.TemporaryDirectory() as work:
        ppm = os.path.join(work, "big.ppm")
        subprocess.run(["convert", "-seed", "9", "-size", f"{WIDTH}x{HEIGHT}", "plasma:fractal",
                        "-depth", "8", ppm], check=True)
        with open(os.path.join(work, "big.jpg"), "wb") as out:
            subprocess.run(["cjpeg", "-quality", "90", ppm], stdout=out, check=True)
        os.remove(ppm)
        title = f"Picvane - big.jpg {WIDTH}x{HEIGHT}"
        run_picvane(picvane, work, title)  # warm-up
        run_djpeg(work)
        ours, theirs, peaks = [], [], []
        for _ in range(args.repeat):
            elapsed, peak = run_picvane(picvane, work, title)
            ours.append(elapsed)
            peaks.append(peak)
            theirs.append(run_djpeg(work))
        our_time, their_time = statistics.median(ours), statistics.median(theirs)
        our_peak, their_peak = max(peaks), djpeg_peak_kb(work)
        print(f"\nStart to first paint of a {WIDTH}x{HEIGHT} JPEG (median of {args.repeat})")
        print(f"  {'picvane big.jpg':<20} {our_time * 1000:9.1f} ms  peak {our_peak} KB")
        print(f"  {'djpeg -bmp big.jpg':<20} {their_time * 1000:9.1f} ms  peak {their_peak} KB")
        ratio, memory = our_time / their_time, our_peak / their_peak
        print(f"  time ours/djpeg {ratio:5.2f} "
              + ("goal met" if ratio <= 1.2 else "GOAL MISSED (at most 1.2)"))
        print(f"  peak memory ours/djpeg {memory:5.2f} "
              + ("goal met" if memory <= 1.3 else "GOAL MISSED (at most 1.3)"))


if __name__ == "__main__":
    main()
