"""Targa in and out, GIF from true colour, and JPEG encoding, end to end."""

import io
import os
import subprocess
import tempfile
import unittest

from PIL import Image

CONVERT = os.environ.get("PICVANE_CONVERT", "picvane-convert")
MAGICK = "/usr/bin/convert"


def run(*args, check=True):
    result = subprocess.run([CONVERT, *args], capture_output=True, text=True, timeout=120)
    if check and result.returncode != 0:
        raise AssertionError(f"picvane-convert {args} failed: {result.stderr}")
    return result


def pattern(width, height):
    img = Image.new("RGB", (width, height))
    img.putdata([((x * 255) // max(width - 1, 1), (y * 255) // max(height - 1, 1),
                  (x * 29 + y * 13) % 256) for y in range(height) for x in range(width)])
    return img


def picture_rgb(bmp, width, height):
    """The picture's pixels without its padding columns."""
    with Image.open(bmp) as img:
        return list(img.convert("RGB").crop((0, 0, width, height)).getdata())


def decoded_rgb(path):
    with Image.open(path) as img:
        return img.size, list(img.convert("RGB").getdata())


class PipelineTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.dir = cls.tmp.name
        cls.width, cls.height = 61, 43
        cls.source = pattern(cls.width, cls.height)
        cls.tga = cls.path("src.tga")
        cls.source.save(cls.tga)  # Pillow: uncompressed, bottom-up
        cls.rle_tga = cls.path("src-rle.tga")
        cls.source.save(cls.rle_tga, compression="tga_rle")

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    @classmethod
    def path(cls, name):
        return os.path.join(cls.dir, name)

    def cjpeg(self, source, *args):
        return subprocess.run(["cjpeg", *args, source], capture_output=True, check=True).stdout

    def ppm_of_picture(self, bmp):
        ppm = bmp + ".ppm"
        with Image.open(bmp) as img:
            img.convert("RGB").crop((0, 0, self.width, self.height)).save(ppm)
        return ppm

    def test_targa_opens_with_the_files_colours(self):
        for tga in (self.tga, self.rle_tga):
            with self.subTest(os.path.basename(tga)):
                bmp = self.path("true.bmp")
                run(tga, bmp)
                self.assertEqual(picture_rgb(bmp, self.width, self.height),
                                 list(self.source.getdata()))

    def test_grey_targa_cannot_be_opened(self):
        grey = self.path("grey.tga")
        self.source.convert("L").save(grey)
        result = run(grey, self.path("grey.bmp"), check=False)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr,
                         f"picvane-convert: {grey}: Unsupported color conversion request\n")

    def test_jpeg_output_equals_cjpeg(self):
        cases = [
            ("default: quality 75, optimized", [], ["-quality", "75", "-optimize"]),
            ("quality 90, not optimized", ["--quality", "90", "--no-optimize"],
             ["-quality", "90"]),
            ("quality 10", ["--quality", "10"], ["-quality", "10", "-optimize"]),
        ]
        for name, ours_args, cjpeg_args in cases:
            with self.subTest("24-bit, " + name):
                out = self.path("ours.jpg")
                run(*ours_args, self.tga, out)
                with open(out, "rb") as f:
                    self.assertEqual(f.read(), self.cjpeg(self.tga, *cjpeg_args, "-targa"))
            with self.subTest("8-bit, " + name):
                out, bmp = self.path("ours8.jpg"), self.path("pic8.bmp")
                run("--8bit", *ours_args, self.tga, out)
                run("--8bit", self.tga, bmp)
                with open(out, "rb") as f:
                    self.assertEqual(f.read(), self.cjpeg(self.ppm_of_picture(bmp), *cjpeg_args))

    def test_grey_picture_makes_a_three_component_jpeg(self):
        grey_jpeg = self.path("grey.jpg")
        self.source.convert("L").save(self.path("grey.pgm"))
        with open(grey_jpeg, "wb") as f:
            f.write(self.cjpeg(self.path("grey.pgm")))
        out, bmp = self.path("grey-out.jpg"), self.path("grey8.bmp")
        run("--display-colors", "256", grey_jpeg, out)
        run("--display-colors", "256", grey_jpeg, bmp)
        with Image.open(out) as img:
            self.assertEqual(img.mode, "RGB")
            self.assertEqual(img.layers, 3)
        with open(out, "rb") as f:
            self.assertEqual(f.read(), self.cjpeg(self.ppm_of_picture(bmp), "-optimize"))

    def test_every_save_path_reads_back(self):
        # The pipeline quantizes saves with the grid map and the same dithering
        # as a view of the same rows, so an 8-bit view shows what a save writes.
        view8 = self.path("view8.bmp")
        run("--8bit", self.tga, view8)
        quantized = picture_rgb(view8, self.width, self.height)
        cases = [
            ("GIF from 24-bit", [], "g", quantized),
            ("GIF from 8-bit", ["--8bit"], "g", quantized),
            ("Targa from 24-bit", [], "t", quantized),
            ("Targa from 8-bit", ["--8bit"], "t", quantized),
        ]
        for name, args, letter, expected in cases:
            with self.subTest(name):
                out = self.path("save." + ("gif" if letter == "g" else "tga"))
                run(*args, self.tga, out)
                size, pixels = decoded_rgb(out)
                self.assertEqual(size, (self.width, self.height))
                self.assertEqual(pixels, expected)
                magick = subprocess.run([MAGICK, out, "-auto-orient", "-depth", "8", "ppm:-"],
                                        capture_output=True, check=True).stdout
                with Image.open(io.BytesIO(magick)) as img:
                    self.assertEqual(list(img.getdata()), expected)
                if letter == "t":
                    with open(out, "rb") as f:
                        data = f.read()
                    self.assertEqual(len(data), 18 + 3 * 256 + self.width * self.height)
                    self.assertEqual([data[i] for i in (1, 2, 5, 6, 7, 16, 17)],
                                     [1, 1, 0, 1, 24, 8, 0x20])
                    self.assertEqual(data[12] | data[13] << 8, self.width)
                if letter == "g":
                    with open(out, "rb") as f:
                        data = f.read()
                    grid = bytes(v for i in range(256) for v in (
                        (i // 32 * 255 + 3) // 7, ((i // 4) % 8 * 255 + 3) // 7,
                        (i % 4 * 255 + 1) // 3))
                    self.assertEqual(data[13:13 + 768], grid)

    def test_targa_cannot_be_created(self):
        result = run(self.tga, os.path.join(self.dir, "missing", "x.tga"), check=False)
        self.assertEqual(result.returncode, 1)


if __name__ == "__main__":
    unittest.main()
