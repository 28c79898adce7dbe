"""picvane-convert against libjpeg-turbo's own djpeg, read back with Pillow."""

import os
import pty
import subprocess
import tempfile
import unittest

from PIL import Image

CONVERT = os.environ.get("PICVANE_CONVERT", "picvane-convert")


def run(*args, check=True):
    result = subprocess.run([CONVERT, *args], capture_output=True, text=True)
    if check and result.returncode != 0:
        raise AssertionError(f"picvane-convert {args} failed: {result.stderr}")
    return result


def kept_bad_inputs(data):
    """The data folder's table of kept bad inputs: file -> its fatal message."""
    messages = {}
    with open(os.path.join(data, "README.md")) as readme:
        for line in readme:
            cells = [cell.strip() for cell in line.split("|")]
            if len(cells) > 3 and "/malformed/" in cells[1]:
                messages[cells[1]] = cells[2]
    return messages


def make_ppm(path, width, height):
    """A smooth pattern with some texture, so quantizers have work to do."""
    img = Image.new("RGB", (width, height))
    img.putdata([((x * 255) // width, (y * 255) // height, (x * y * 7 + x * 31) % 256)
                 for y in range(height) for x in range(width)])
    img.save(path)


def cjpeg(src, dst, *args):
    with open(dst, "wb") as out:
        subprocess.run(["cjpeg", "-quality", "85", *args, src], stdout=out, check=True)


def djpeg(src, dst, *args):
    with open(dst, "wb") as out:
        subprocess.run(["djpeg", *args, src], stdout=out, check=True)


class ConvertTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.dir = cls.tmp.name
        ppm = os.path.join(cls.dir, "src.ppm")
        make_ppm(ppm, 57, 41)
        cls.colour = os.path.join(cls.dir, "colour.jpg")
        cls.progressive = os.path.join(cls.dir, "progressive.jpg")
        cls.grey = os.path.join(cls.dir, "grey.jpg")
        cjpeg(ppm, cls.colour)
        cjpeg(ppm, cls.progressive, "-progressive")
        cjpeg(ppm, cls.grey, "-grayscale")

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def path(self, name):
        return os.path.join(self.dir, name)

    def assert_padding_is_zero(self, ours, width):
        padded = ours.width
        self.assertEqual(padded, (width + 3) // 4 * 4)
        zero = (0, 0, 0) if ours.mode == "RGB" else 0
        for y in range(ours.height):
            for x in range(width, padded):
                self.assertEqual(ours.getpixel((x, y)), zero, f"padding at {x},{y}")

    def assert_same_as_djpeg(self, source, options, djpeg_args):
        ours_path = self.path("ours.bmp")
        theirs_path = self.path("theirs.bmp")
        run(*options, source, ours_path)
        djpeg(source, theirs_path, *djpeg_args, "-bmp")
        with Image.open(ours_path) as ours, Image.open(theirs_path) as theirs:
            self.assertEqual(ours.mode, theirs.mode)
            self.assertEqual(ours.height, theirs.height)
            self.assert_padding_is_zero(ours, theirs.width)
            cropped = ours.crop((0, 0, theirs.width, theirs.height))
            self.assertEqual(list(cropped.getdata()), list(theirs.getdata()))
            if ours.mode == "P":
                self.assertEqual(ours.getpalette(), theirs.getpalette())

    def test_same_pixels_as_djpeg(self):
        cases = [
            ("true colour", self.colour, [], []),
            ("true colour, progressive", self.progressive, [], []),
            ("256 colours", self.colour, ["--display-colors", "256"], ["-colors", "256"]),
            ("16 colours", self.colour, ["--display-colors", "16"], ["-colors", "16"]),
            ("8-bit on true colour", self.colour, ["--8bit"], ["-colors", "256"]),
            ("progressive, 256 colours", self.progressive, ["--display-colors", "256"],
             ["-colors", "256"]),
            ("one pass", self.colour, ["--display-colors", "256", "--one-pass"],
             ["-colors", "256", "-onepass"]),
            ("no dither", self.colour, ["--display-colors", "256", "--no-dither"],
             ["-colors", "256", "-dither", "none"]),
            ("preview", self.colour, ["--display-colors", "256", "--preview"],
             ["-colors", "256", "-onepass", "-dither", "none"]),
            ("grey on 256 colours", self.grey, ["--display-colors", "256"], []),
        ]
        for name, source, options, djpeg_args in cases:
            with self.subTest(name):
                self.assert_same_as_djpeg(source, options, djpeg_args)

    def test_grey_in_true_colour_is_equal_triples(self):
        ours_path = self.path("grey24.bmp")
        theirs_path = self.path("grey.pgm")
        run(self.grey, ours_path)
        djpeg(self.grey, theirs_path, "-pnm")
        with Image.open(ours_path) as ours, Image.open(theirs_path) as theirs:
            self.assertEqual(ours.mode, "RGB")
            cropped = ours.crop((0, 0, theirs.width, theirs.height))
            self.assertEqual(list(cropped.getdata()), [(v, v, v) for v in theirs.getdata()])

    def test_grey_on_256_colours_has_the_grey_ramp(self):
        ours_path = self.path("grey8.bmp")
        run("--display-colors", "256", self.grey, ours_path)
        with open(ours_path, "rb") as f:
            table = f.read()[54:1078]
        self.assertEqual(table, bytes(v for k in range(256) for v in (k, k, k, 0)))

    def test_os2_variant_differs_only_in_its_colour_table(self):
        win, os2 = self.path("win.bmp"), self.path("os2.bmp")
        run("--display-colors", "256", self.colour, win)
        run("--display-colors", "256", "-f", "o", self.colour, os2)
        a, b = open(win, "rb").read(), open(os2, "rb").read()
        self.assertEqual(len(a) - len(b), 256)
        self.assertEqual(int.from_bytes(b[10:14], "little"), 822)
        self.assertEqual(b[14:54], a[14:54])
        self.assertEqual(b[54:822], b"".join(a[54 + 4 * k:57 + 4 * k] for k in range(256)))
        self.assertEqual(b[822:], a[1078:])

    def test_bad_input_is_fatal_and_leaves_no_temporary_file(self):
        truncated = self.path("truncated.jpg")
        with open(self.colour, "rb") as f:
            head = f.read(100)
        with open(truncated, "wb") as f:
            f.write(head)
        not_jpeg = self.path("src.ppm")
        missing = self.path("missing.jpg")
        cases = [
            ("not a JPEG", not_jpeg, not_jpeg + ": Not a JPEG file: starts with 0x50 0x36"),
            ("truncated", truncated, truncated + ": JPEG datastream contains no image"),
            ("missing", missing, missing + ": No such file or directory"),
        ]
        temp_dir = self.path("temp")
        os.makedirs(temp_dir, exist_ok=True)
        for name, source, message in cases:
            with self.subTest(name):
                output = self.path("bad.bmp")
                result = run("--temp-file", "--temp-dir", temp_dir, source, output, check=False)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr.splitlines()[-1], "picvane-convert: " + message)
                self.assertEqual(os.listdir(temp_dir), [])
                self.assertFalse(os.path.exists(output))

    def test_data_cut_short_warns_and_still_converts(self):
        with open(self.colour, "rb") as f:
            data = f.read()
        cut = self.path("cut.jpg")
        with open(cut, "wb") as f:
            f.write(data[: len(data) * 2 // 3])
        result = run(cut, self.path("cut.bmp"))
        self.assertEqual(result.stderr, f"picvane-convert: {cut}: Premature end of JPEG file\n")
        self.assertTrue(os.path.exists(self.path("cut.bmp")))
        quiet = run("--quiet", cut, self.path("cut.bmp"))
        self.assertEqual(quiet.stderr, "")

    def test_truncated_targa_warns_and_still_converts(self):
        width, height = 20, 10
        header = bytes([0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, width, 0, height, 0, 24, 0x20])
        cut = self.path("cut.tga")
        with open(cut, "wb") as f:
            f.write(header + bytes(range(256)) + bytes(44))  # 300 of the 600 pixel bytes
        result = run(cut, self.path("cut-tga.bmp"))
        self.assertEqual(result.stderr, f"picvane-convert: {cut}: Premature EOF in Targa file\n")
        self.assertTrue(os.path.exists(self.path("cut-tga.bmp")))

    def test_kept_bad_files_end_with_a_message(self):
        data = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data")
        messages = kept_bad_inputs(data)
        for fmt, letter in (("gif", "g"), ("targa", "t"), ("jpeg", "j")):
            folder = os.path.join(data, fmt, "malformed")
            for name in sorted(os.listdir(folder)):
                listed = f"{fmt}/malformed/{name}"
                with self.subTest(listed):
                    self.assertIn(listed, messages, "not in tests/data/README.md")
                    source = os.path.join(folder, name)
                    result = run("-i", letter, source, self.path("bad.bmp"), check=False)
                    self.assertEqual(result.returncode, 1)
                    self.assertEqual(result.stderr,
                                     f"picvane-convert: {source}: {messages[listed]}\n")

    def test_picture_with_no_pixels_is_refused_for_every_output_and_in_a_batch(self):
        def gif(width, height):
            # A 2 x 2 screen with two colours; one image of the given size
            # whose data is a clear code and an end code.
            return (b"GIF89a" + bytes([2, 0, 2, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255])
                    + b"," + bytes([0, 0, 0, 0, width, 0, height, 0, 0])
                    + bytes([2, 1, 4 | 5 << 3, 0]) + b";")

        def targa(width, height):
            return bytes([0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                          width, 0, height, 0, 24, 0]) + bytes(12)

        folder = self.path("empty")
        os.mkdir(folder)
        sources = [("0x0.gif", gif(0, 0), "0 x 0"), ("0x2.gif", gif(0, 2), "0 x 2"),
                   ("2x0.gif", gif(2, 0), "2 x 0"), ("0x2.tga", targa(0, 2), "0 x 2"),
                   ("2x0.tga", targa(2, 0), "2 x 0")]
        for name, data, size in sources:
            source = os.path.join(folder, name)
            with open(source, "wb") as f:
                f.write(data)
            for extension in ("bmp", "gif", "tga", "jpg"):
                with self.subTest(name, output=extension):
                    output = os.path.join(folder, "out." + extension)
                    result = run(source, output, check=False)
                    self.assertEqual(result.returncode, 1)
                    self.assertEqual(result.stderr,
                                     f"picvane-convert: {source}: Empty image: {size} pixels\n")
                    self.assertFalse(os.path.exists(output))
            with self.subTest(name, output="batch"):
                result = subprocess.run([CONVERT, "--batch", name], cwd=folder,
                                        capture_output=True, text=True)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr,
                                 f"picvane-convert: {name}: Empty image: {size} pixels\n")
        self.assertEqual(sorted(os.listdir(folder)), sorted(name for name, _, _ in sources))

    def test_usage_errors_exit_2(self):
        cases = [
            ("no arguments", []),
            ("one argument", [self.colour]),
            ("unknown output extension", [self.colour, self.path("x.xyz")]),
            ("unknown option", ["--bogus", self.colour, self.path("x.bmp")]),
            ("bad colour count", ["--display-colors", "64", self.colour, self.path("x.bmp")]),
        ]
        for name, args in cases:
            with self.subTest(name):
                result = run(*args, check=False)
                self.assertEqual(result.returncode, 2)
                self.assertIn("usage: picvane-convert [options] INPUT OUTPUT", result.stderr)

    def test_progress_shows_on_a_terminal_only(self):
        result = run(self.colour, self.path("quiet.bmp"))
        self.assertEqual(result.stderr, "")
        master, slave = pty.openpty()
        try:
            subprocess.run([CONVERT, "--display-colors", "256", self.colour,
                            self.path("tty.bmp")], stderr=slave, check=True, timeout=60)
            os.close(slave)
            shown = b""
            while True:
                try:
                    chunk = os.read(master, 4096)
                except OSError:
                    break
                if not chunk:
                    break
                shown += chunk
        finally:
            os.close(master)
        self.assertIn(b"Picvane - " + self.colour.encode() + b": Pass 2/2 ", shown)


if __name__ == "__main__":
    unittest.main()
