#!/usr/bin/python3
"""Times picvane-convert against peer tools on the same inputs, side by side.

    bench/bench.py [--build DIR] [--repeat N] [SUITE...]

Every command runs N times (after one warm-up run), the commands of a
comparison taking turns; the median wall time is reported with its ratio to
the peer. Inputs are made fresh in a temporary
directory from one plasma picture of ImageMagick.
"""

import argparse
import os
import shutil
import resource
import statistics
import subprocess
import sys
import tempfile
import time

MAGICK = "/usr/bin/convert"


def run_once(command):
    start = time.perf_counter()
    subprocess.run(command, shell=True, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


# Set by --before: a second build of picvane-convert timed beside ours.
BEFORE = {}


def our_variants(ours):
    """Our command, and the same with the --before build when there is one."""
    variants = [("picvane-convert", ours)]
    if BEFORE:
        variants.append(("picvane-convert (before)", ours.replace(BEFORE["tool"], BEFORE["old"])))
    return variants


def compare(title, ours, peers, repeat, goals):
    """Runs the commands in turn, round after round, so that drift in the
    machine's speed touches all of them alike; reports the median wall
    times, and the CPU times (user and system) beside them."""
    print(f"\n{title}")
    variants = our_variants(ours)
    commands = [command for _, command in variants] + [command for _, command in peers]
    for command in commands:
        run_once(command)  # warm-up
    times = [[] for _ in commands]
    for _ in range(repeat):
        for i, command in enumerate(commands):
            times[i].append(run_timed(command))
    walls = [statistics.median(w for w, _ in t) for t in times]
    cpus = [statistics.median(c for _, c in t) for t in times]
    for (name, _), wall, cpu in zip(variants, walls, cpus):
        print(f"  {name:<28} {wall * 1000:9.1f} ms  CPU {cpu * 1000:7.1f} ms")
    labels = ["ours/peer", "before/peer"]
    for i, (name, _) in enumerate(peers):
        wall, cpu = walls[len(variants) + i], cpus[len(variants) + i]
        ratios = "  ".join(f"{label} {w / wall:5.2f} (CPU {c / cpu:4.2f})"
                           for label, w, c in zip(labels, walls, cpus))
        goal = goals.get(name)
        verdict = "" if goal is None else ("  goal met" if walls[0] / wall <= goal else
                                           f"  GOAL MISSED (at most {goal})")
        print(f"  {name:<28} {wall * 1000:9.1f} ms  CPU {cpu * 1000:7.1f} ms   {ratios}{verdict}")


def gif_suite(tool, work, repeat):
    big = os.path.join(work, "big.ppm")
    jpeg = os.path.join(work, "big.jpg")
    for interlace in ("None", "GIF"):
        gif = os.path.join(work, f"big-{interlace}.gif")
        subprocess.run([MAGICK, big, "-colors", "256", "-interlace", interlace, gif], check=True)
        compare(f"GIF to BMP, 3000x2000, 256 colours, interlace {interlace}",
                f"{tool} {gif} {work}/ours.bmp",
                [("ImageMagick convert", f"{MAGICK} {gif} {work}/im.bmp"),
                 ("netpbm giftopnm", f"giftopnm {gif} > {work}/netpbm.ppm")],
                repeat, {"ImageMagick convert": 0.5, "netpbm giftopnm": 1.0})
    ours_gif, djpeg_gif = f"{work}/ours.gif", f"{work}/djpeg.gif"
    compare("JPEG to 256-colour GIF, 3000x2000 (decode, two-pass quantize, LZW)",
            f"{tool} --display-colors 256 {jpeg} {ours_gif}",
            [("djpeg -gif -colors 256", f"djpeg -gif -colors 256 {jpeg} > {djpeg_gif}")],
            repeat, {"djpeg -gif -colors 256": 1.0})
    ours_size, djpeg_size = os.path.getsize(ours_gif), os.path.getsize(djpeg_gif)
    print(f"  file size: ours {ours_size} bytes, djpeg {djpeg_size} bytes, "
          f"difference {100.0 * (ours_size - djpeg_size) / djpeg_size:+.2f} % (goal within 1 %)")


def peak_rss_kb(command):
    result = subprocess.run(["/usr/bin/time", "-f", "%M", "sh", "-c", command + " >/dev/null"],
                            capture_output=True, text=True, check=True)
    return int(result.stderr.strip().splitlines()[-1])


def pipeline_suite(tool, work, repeat):
    from PIL import Image  # Debian's python3-pil
    big = os.path.join(work, "big.ppm")
    jpeg = os.path.join(work, "big.jpg")
    tga = os.path.join(work, "big.tga")
    with Image.open(big) as img:
        img.save(tga)  # uncompressed, bottom-up: both readers preload it
        width, height = img.size
    compare("Targa to JPEG, 3000x2000, quality 75, optimized Huffman tables",
            f"{tool} {tga} {work}/ours.jpg",
            [("cjpeg -optimize -targa", f"cjpeg -optimize -targa {tga} > {work}/cjpeg.jpg")],
            repeat, {"cjpeg -optimize -targa": 1.05})
    compare("JPEG to GIF, one-pass dithered to 256 colours, 3000x2000",
            f"{tool} {jpeg} {work}/ours.gif",
            [("djpeg -gif -colors 256 -onepass",
              f"djpeg -gif -colors 256 -onepass {jpeg} > {work}/djpeg.gif")],
            repeat, {"djpeg -gif -colors 256 -onepass": 1.0})
    compare("JPEG to colour-mapped Targa, one-pass dithered to 256 colours, 3000x2000",
            f"{tool} {jpeg} {work}/ours.tga",
            [("djpeg -targa -colors 256 -onepass",
              f"djpeg -targa -colors 256 -onepass {jpeg} > {work}/djpeg.tga")],
            repeat, {"djpeg -targa -colors 256 -onepass": 1.0})
    picture_kb = 3 * ((width + 3) // 4 * 4 + 1) * height // 1024
    for name, command in [("JPEG to GIF", f"{tool} {jpeg} {work}/ours.gif"),
                          ("Targa to JPEG", f"{tool} {tga} {work}/ours.jpg")]:
        print(f"  peak memory, {name}: {peak_rss_kb(command)} KB; the picture alone "
              f"{picture_kb} KB")


def photo_like(path, width, height):
    """A plasma picture with film-grain noise: like a photograph, its
    neighbouring pixels are seldom exactly equal."""
    subprocess.run([MAGICK, "-seed", "9", "-size", f"{width}x{height}", "plasma:fractal",
                    "-seed", "9", "-attenuate", "0.3", "+noise", "Gaussian", "-depth", "8",
                    path], check=True)


def rle_suite(tool, work, repeat):
    from PIL import Image  # Debian's python3-pil
    width, height = 5472, 3648
    ppm = os.path.join(work, "photo-like.ppm")
    photo_like(ppm, width, height)
    tga = os.path.join(work, "rle.tga")
    with Image.open(ppm) as img:
        img.save(tga, compression="tga_rle")  # bottom-up, so the readers preload it
    print(f"\nrle: {width}x{height} (20 megapixels) run-length Targa written by Pillow, "
          f"{os.path.getsize(tga) // 1024} KB")
    compare("Run-length Targa to JPEG, quality 75, optimized Huffman tables",
            f"{tool} {tga} {work}/ours.jpg",
            [("cjpeg -optimize -targa", f"cjpeg -optimize -targa {tga} > {work}/cjpeg.jpg")],
            repeat, {"cjpeg -optimize -targa": 1.0})
    with open(f"{work}/ours.jpg", "rb") as a, open(f"{work}/cjpeg.jpg", "rb") as b:
        print(f"  our JPEG identical to cjpeg's: {'yes' if a.read() == b.read() else 'NO'}")
    compare("Run-length Targa to 24-bit BMP",
            f"{tool} {tga} {work}/ours.bmp",
            [("ImageMagick convert", f"{MAGICK} {tga} {work}/im.bmp")],
            repeat, {"ImageMagick convert": 0.8})
    # The bottom-up file is held once by the reader and once as the picture.
    row = (width * 3 + 3) // 4 * 4
    preload_kb, picture_kb = width * height * 3 // 1024, row * height // 1024
    print(f"  the preload {preload_kb} KB plus the picture {picture_kb} KB: "
          f"{preload_kb + picture_kb} KB")
    for name, command in [("to JPEG", f"{tool} {tga} {work}/ours.jpg"),
                          ("to BMP", f"{tool} {tga} {work}/ours.bmp"),
                          ("cjpeg -optimize -targa", f"cjpeg -optimize -targa {tga}"),
                          ("ImageMagick convert", f"{MAGICK} {tga} {work}/im.bmp")]:
        print(f"  peak memory, {name}: {peak_rss_kb(command)} KB")


# Real photographs from Debian's plasma-workspace-wallpapers, tiled 2 x 2 and
# scaled to 20 megapixels.
PHOTOS = ["BytheWater", "ColorfulCups", "FallenLeaf", "Path"]
PHOTO_DIR = "/usr/share/wallpapers/{}/contents/images/2560x1600.jpg"


def median_time(command, repeat):
    run_once(command)
    return statistics.median(run_once(command) for _ in range(repeat))


def edit_suite(tool, work, repeat):
    from PIL import Image  # Debian's python3-pil
    photos = [PHOTO_DIR.format(name) for name in PHOTOS]
    missing = [p for p in photos if not os.path.exists(p)]
    if missing or not shutil.which("vips"):
        print("\nedit: needs the Debian packages plasma-workspace-wallpapers (photos) and "
              "libvips-tools (vips); skipped")
        return
    photo = os.path.join(work, "photo.ppm")
    subprocess.run([MAGICK, photos[0], photos[1], "+append", "(", photos[2], photos[3],
                    "+append", ")", "-append", "-resize", "5472x3648!", photo], check=True)
    tga = os.path.join(work, "photo.tga")
    jpeg = os.path.join(work, "photo.jpg")
    with Image.open(photo) as img:
        img.save(tga)
    with open(jpeg, "wb") as out:
        subprocess.run(["cjpeg", "-quality", "90", photo], stdout=out, check=True)
    print("\nedit: 5472x3648 (20 megapixels) 24-bit, four photographs tiled")
    compare("Rotate a quarter turn, Targa to Targa (vips: PPM to PPM)",
            f"{tool} --rotate {tga} {work}/ours.tga",
            [("vips rot d90", f"vips rot {photo} {work}/vips.ppm d90"),
             ("ImageMagick -rotate 90", f"{MAGICK} {tga} -rotate 90 {work}/im.tga")],
            repeat, {"vips rot d90": 1.0, "ImageMagick -rotate 90": 0.5})
    # -modulate takes brightness and saturation in percent, hue in
    # hundredths of a half turn.
    compare("HSV adjustment 30,20,-10, Targa to Targa",
            f"{tool} --hsv 30,20,-10 {tga} {work}/ours.tga",
            [("ImageMagick -modulate", f"{MAGICK} {tga} -modulate 90,120,116.667 "
                                       f"{work}/im.tga")],
            repeat, {"ImageMagick -modulate": 0.5})
    for label, size, percent in [("half", "2736x1824", "50%"), ("double", "10944x7296", "200%")]:
        compare(f"Resize to {label} size, Targa to Targa",
                f"{tool} --resize {size} {tga} {work}/ours.tga",
                [("ImageMagick -sample", f"{MAGICK} {tga} -sample {percent} {work}/im.tga")],
                repeat, {"ImageMagick -sample": 0.5})
    # One slider step, timed inside a small program over the library: the
    # dialog builds its colour index once when it opens, then every step
    # recomputes the whole picture.
    stepper = os.path.join(os.path.dirname(tool), "..", "bench", "pv_bench_hsv_step")
    steps = []
    for _ in range(repeat):
        result = subprocess.run([stepper, photo, "9"], capture_output=True, text=True, check=True)
        steps.append([float(field) / 1000 for field in result.stdout.split()])
    opening = statistics.median(s[0] for s in steps)
    step = statistics.median(s[1] for s in steps)
    decode = median_time(f"djpeg {jpeg} > {work}/djpeg.ppm", repeat)
    ratio = step / decode
    verdict = "goal met" if ratio <= 0.25 else "GOAL MISSED (at most 0.25)"
    print(f"\nOne HSV application on the whole picture (a slider step)\n"
          f"  one step {step * 1000:9.1f} ms   djpeg decode {decode * 1000:9.1f} ms   "
          f"step/decode {ratio:5.2f}  {verdict}\n"
          f"  opening the dialog (copy and colour index) {opening * 1000:9.1f} ms")


BATCH_PHOTOS = "/usr/share/backgrounds/mate/nature"  # Debian's mate-backgrounds


def batch_photos(work):
    """The photos of Debian's mate-backgrounds when they are installed, else
    four photo-like pictures made here."""
    if os.path.isdir(BATCH_PHOTOS):
        return sorted(os.path.join(BATCH_PHOTOS, n) for n in os.listdir(BATCH_PHOTOS)
                      if n.endswith(".jpg"))
    photos = []
    for seed in range(4):
        path = os.path.join(work, f"base{seed}.ppm")
        subprocess.run([MAGICK, "-seed", str(seed + 1), "-size", "2400x1800", "plasma:fractal",
                        "-seed", str(seed + 1), "-attenuate", "0.3", "+noise", "Gaussian",
                        "-depth", "8", path], check=True)
        photos.append(path)
    return photos


def batch_sources(directory, photos, count=100):
    """`count` files from the photos, 1 to 4 megapixels: even ones GIF
    (256 colours, every other one interlaced), odd ones Targa (every other
    one run-length coded, either way up)."""
    from PIL import Image  # Debian's python3-pil
    names = []
    for i in range(count):
        megapixels = 1.0 + 3.0 * ((i * 37) % count) / (count - 1)
        with Image.open(photos[i % len(photos)]) as photo:
            photo = photo.convert("RGB")
            scale = (megapixels * 1e6 / (photo.width * photo.height)) ** 0.5
            size = (max(1, round(photo.width * scale)), max(1, round(photo.height * scale)))
            picture = photo.resize(size, Image.Resampling.LANCZOS)
        if i % 2 == 0:
            name = f"photo{i:03d}.gif"
            picture.quantize(256).save(os.path.join(directory, name), interlace=(i % 4 == 0))
        else:
            name = f"photo{i:03d}.tga"
            picture.save(os.path.join(directory, name),
                         compression="tga_rle" if i % 4 == 1 else None,
                         orientation=1 if i % 4 == 3 else -1)
        names.append(name)
    return names


def run_timed(command):
    """Wall time and the CPU time (user and system) of the command's processes."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    wall = run_once(command)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return wall, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def compare_rounds(title, commands, repeat):
    """Runs the named commands in turn, round after round; returns the
    median wall and CPU times."""
    print(f"\n{title}")
    for _, command in commands:
        run_once(command)  # warm-up
    times = {name: [] for name, _ in commands}
    for _ in range(repeat):
        for name, command in commands:
            times[name].append(run_timed(command))
    walls = {name: statistics.median(w for w, _ in t) for name, t in times.items()}
    cpus = {name: statistics.median(c for _, c in t) for name, t in times.items()}
    for name, _ in commands:
        print(f"  {name:<36} {walls[name]:7.2f} s wall {cpus[name]:7.2f} s CPU")
    return walls, cpus


def batch_suite(tool, work, repeat):
    photos = batch_photos(work)
    made = os.path.isdir(BATCH_PHOTOS)
    print("\nbatch: sources made from " + (BATCH_PHOTOS if made else
                                          "four photo-like plasma pictures with noise"))
    sources = os.path.join(work, "batch-sources")
    os.mkdir(sources)
    names = batch_sources(sources, photos)
    megapixels = 0.0
    from PIL import Image
    for name in names:
        with Image.open(os.path.join(sources, name)) as img:
            megapixels += img.width * img.height / 1e6
    # Each tool writes its JPEGs beside its own links to the same sources.
    dirs = {}
    for tool_name in ("ours", "cjpeg", "mogrify") + (("before",) if BEFORE else ()):
        dirs[tool_name] = os.path.join(work, f"batch-{tool_name}")
        os.mkdir(dirs[tool_name])
        for name in names:
            os.link(os.path.join(sources, name), os.path.join(dirs[tool_name], name))
    files = " ".join(names)
    cjpeg_loop = ("for f in *.gif; do cjpeg -quality 75 -optimize -outfile \"${f%.gif}.jpg\" "
                  "\"$f\"; done; for f in *.tga; do cjpeg -quality 75 -optimize -targa "
                  "-outfile \"${f%.tga}.jpg\" \"$f\"; done")
    ours = f"cd {dirs['ours']} && {tool} --batch --quality 75"
    commands = [("picvane-convert --batch -j 1", f"{ours} -j 1 {files}"),
                ("picvane-convert --batch -j 2", f"{ours} -j 2 {files}")]
    if BEFORE:
        commands.append(("picvane-convert --batch -j 2 (before)",
                         f"cd {dirs['before']} && {BEFORE['old']} --batch --quality 75 -j 2 "
                         f"{files}"))
    commands += [("shell loop of cjpeg", f"cd {dirs['cjpeg']} && {cjpeg_loop}"),
                 ("mogrify -format jpg", f"cd {dirs['mogrify']} && mogrify -format jpg "
                                         f"-quality 75 {files}")]
    walls, cpus = compare_rounds(
        f"Batch: {len(names)} photos to JPEG ({len(names) // 2} GIF, {len(names) - len(names) // 2} "
        f"Targa, {megapixels:.0f} megapixels in all), quality 75, optimized Huffman tables",
        commands, repeat)
    pairs = [("picvane-convert --batch -j 1", "shell loop of cjpeg", 1.0),
             ("picvane-convert --batch -j 2", "shell loop of cjpeg", 0.5),
             ("picvane-convert --batch -j 2", "mogrify -format jpg", 0.5)]
    if BEFORE:
        pairs += [("picvane-convert --batch -j 2 (before)", "shell loop of cjpeg", None),
                  ("picvane-convert --batch -j 2 (before)", "mogrify -format jpg", None)]
    for ours_name, peer, goal in pairs:
        wall, cpu = walls[ours_name] / walls[peer], cpus[ours_name] / cpus[peer]
        verdict = "" if goal is None else (
            "goal met" if max(wall, cpu) <= goal else f"GOAL MISSED (at most {goal})")
        print(f"  {ours_name} / {peer}: {wall:5.2f} wall, {cpu:5.2f} CPU  {verdict}")
    # The same encoding from PPM copies, whose reading costs next to
    # nothing: what the coder alone takes, which no reader can save.
    ppm_dir = os.path.join(work, "batch-ppm")
    os.mkdir(ppm_dir)
    for name in names:
        with Image.open(os.path.join(sources, name)) as img:
            img.convert("RGB").save(os.path.join(ppm_dir, name[:-4] + ".ppm"))
    floor = compare_rounds("The encoder alone: the cjpeg loop over PPM copies of the same pictures",
                           [("shell loop of cjpeg, PPM", f"cd {ppm_dir} && for f in *.ppm; do "
                             "cjpeg -quality 75 -optimize -outfile \"${f%.ppm}.jpg\" \"$f\"; "
                             "done")], repeat)[1]["shell loop of cjpeg, PPM"]
    print(f"  its CPU time is {floor / cpus['shell loop of cjpeg']:.2f} of the cjpeg loop's and "
          f"{floor / cpus['mogrify -format jpg']:.2f} of mogrify's")
    def jpeg(tool_name, name):
        with open(os.path.join(dirs[tool_name], name[:-3] + "jpg"), "rb") as f:
            return f.read()
    same = all(jpeg("ours", n) == jpeg("cjpeg", n) for n in names)
    print(f"  our JPEGs identical to cjpeg's: {'yes' if same else 'NO'}")


SUITES = {"gif": gif_suite, "pipeline": pipeline_suite, "rle": rle_suite,
          "edit": edit_suite, "batch": batch_suite}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    parser.add_argument("--before", help="a second build directory, timed beside --build")
    parser.add_argument("--repeat", type=int, default=7)
    parser.add_argument("suites", nargs="*", default=list(SUITES))
    args = parser.parse_args()
    tool = os.path.abspath(os.path.join(args.build, "src", "picvane-convert"))
    if not os.access(tool, os.X_OK):
        sys.exit(f"bench: build picvane-convert first ({tool} is missing)")
    if args.before:
        old = os.path.abspath(os.path.join(args.before, "src", "picvane-convert"))
        if not os.access(old, os.X_OK):
            sys.exit(f"bench: {old} is missing")
        BEFORE.update(tool=tool, old=old)
    with tempfile.TemporaryDirectory() as work:
        big = os.path.join(work, "big.ppm")
        subprocess.run([MAGICK, "-seed", "9", "-size", "3000x2000", "plasma:fractal",
                        "-depth", "8", big], check=True)
        with open(os.path.join(work, "big.jpg"), "wb") as out:
            subprocess.run(["cjpeg", "-quality", "90", big], stdout=out, check=True)
        for suite in args.suites:
            SUITES[suite](tool, work, args.repeat)


if __name__ == "__main__":
    main()
