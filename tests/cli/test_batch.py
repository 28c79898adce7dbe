"""picvane-convert --batch: GIF and Targa files to JPEG beside them, in workers."""

import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from PIL import Image

CONVERT = os.environ.get("PICVANE_CONVERT", "picvane-convert")


def photo_like(width, height, seed):
    """Smooth shading with fine texture, deterministic."""
    img = Image.new("RGB", (width, height))
    img.putdata([((x * 255) // width, (y * 255) // height,
                  (x * x * seed + y * 13 + x * y) % 256)
                 for y in range(height) for x in range(width)])
    return img


def make_sources(directory):
    """GIFs (interlaced or not, one named in capitals) and Targa files
    (true colour, grey, run-length coded, either way up)."""
    names = []
    for i, (interlace, name) in enumerate([(True, "a.gif"), (False, "b.gif"),
                                           (True, "CAPS.GIF")]):
        img = photo_like(61 + i * 7, 47, i + 3).quantize(64 + i * 32)
        img.save(os.path.join(directory, name), interlace=interlace)
        names.append(name)
    for i, (mode, options, name) in enumerate([
            ("RGB", {}, "c.tga"),
            ("RGB", {"compression": "tga_rle", "orientation": 1}, "d.tga"),
            ("L", {}, "grey.tga")]):
        img = photo_like(53, 39 + i * 5, i + 7).convert(mode)
        img.save(os.path.join(directory, name), **options)
        names.append(name)
    return names


def run(directory, *args):
    return subprocess.run([CONVERT, "--batch", *args], cwd=directory, capture_output=True,
                          text=True)


def jpegs(directory):
    result = {}
    for name in sorted(os.listdir(directory)):
        if name.endswith(".jpg"):
            with open(os.path.join(directory, name), "rb") as f:
                result[name] = f.read()
    return result


class BatchTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def sub(self, name):
        path = os.path.join(self.dir, name)
        os.mkdir(path)
        return path

    def test_any_number_of_jobs_writes_the_same_files_as_cjpeg(self):
        one, two = self.sub("one"), self.sub("two")
        names = make_sources(one)
        for name in names:
            shutil.copy(os.path.join(one, name), two)
        args = ["--quality", "60", "--no-optimize", *names, names[0]]
        first = run(one, "-j", "1", *args)
        second = run(two, "-j2", *args)
        self.assertEqual(first.returncode, 0, first.stderr)
        self.assertEqual(second.returncode, 0, second.stderr)
        expected = [name[:-3] + "jpg" for name in names]
        self.assertEqual(first.stdout.splitlines(), expected)
        self.assertEqual(second.stdout, first.stdout)
        self.assertEqual(jpegs(one), jpegs(two))
        self.assertEqual(sorted(jpegs(one)), sorted(expected))
        for name in names:
            peer = subprocess.run(
                ["cjpeg", "-quality", "60", *(["-targa"] if name.endswith(".tga") else []),
                 os.path.join(one, name)], capture_output=True, check=True).stdout
            self.assertEqual(jpegs(one)[name[:-3] + "jpg"], peer, name)
        with Image.open(os.path.join(one, "grey.jpg")) as grey:
            self.assertEqual(grey.mode, "L")

    def test_failing_file_is_reported_and_the_others_convert(self):
        make_sources(self.dir)
        with open(os.path.join(self.dir, "a.gif"), "rb") as f:
            data = f.read()
        with open(os.path.join(self.dir, "broken.gif"), "wb") as f:
            f.write(data[:len(data) // 2])
        with open(os.path.join(self.dir, "broken.jpg"), "wb") as f:
            f.write(b"old picture")
        result = run(self.dir, "-j", "2", "a.gif", "broken.gif", "missing.tga", "notes.txt",
                     "c.tga")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout.splitlines(), ["a.jpg", "c.jpg"])
        self.assertEqual(result.stderr.splitlines(), [
            "picvane-convert: broken.gif: Premature EOF in GIF file",
            "picvane-convert: missing.tga: Couldn't open missing.tga for reading!",
            "picvane-convert: notes.txt: not a GIF or Targa file name",
        ])
        with open(os.path.join(self.dir, "broken.jpg"), "rb") as f:
            self.assertEqual(f.read(), b"old picture")
        self.assertEqual([n for n in os.listdir(self.dir) if n.startswith(".")], [])

    def test_interrupt_leaves_no_temporary_or_partial_file(self):
        big = photo_like(1600, 1200, 5).quantize(256)
        names = []
        for i in range(4):
            names.append(f"big{i}.gif")
            big.save(os.path.join(self.dir, names[-1]), interlace=True)
        for sig in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(sig=sig):
                for name in os.listdir(self.dir):
                    if name.endswith(".jpg"):
                        os.remove(os.path.join(self.dir, name))
                process = subprocess.Popen([CONVERT, "--batch", "-j", "2", *names],
                                           cwd=self.dir, stdout=subprocess.PIPE,
                                           stderr=subprocess.PIPE, start_new_session=True)
                deadline = time.monotonic() + 20
                writing = False
                while time.monotonic() < deadline and not writing:
                    # A new target is written under its own name, a replacement
                    # under a hidden one.
                    writing = any(n.startswith(".") or n.endswith(".jpg")
                                  for n in os.listdir(self.dir))
                    time.sleep(0.002)
                self.assertTrue(writing, "no worker started writing")
                # As Ctrl-C does: the signal reaches the whole process group.
                os.killpg(process.pid, sig)
                _, err = process.communicate(timeout=60)
                self.assertEqual(process.returncode, -sig)
                self.assertIn(b"interrupted", err)
                left = sorted(os.listdir(self.dir))
                self.assertEqual([n for n in left if n.startswith(".")], [])
                for name in left:
                    if name.endswith(".jpg"):
                        with open(os.path.join(self.dir, name), "rb") as f:
                            self.assertTrue(f.read().endswith(b"\xff\xd9"), name)

    def test_usage_errors(self):
        for args in ([], ["-j", "0", "a.gif"], ["--quality", "101", "a.gif"],
                     ["--display-colors", "256", "a.gif"]):
            with self.subTest(args=args):
                result = run(self.dir, *args)
                self.assertEqual(result.returncode, 2)
                self.assertIn("usage: picvane-convert", result.stderr)


if __name__ == "__main__":
    unittest.main()
