"""picvane-convert's edits against ImageMagick on the same pixels, and the
colour edits against the formulas written out here."""

import math
import os
import struct
import subprocess
import tempfile
import unittest

from PIL import Image

CONVERT = os.environ.get("PICVANE_CONVERT", "picvane-convert")
MAGICK = "convert"


def run(*args):
    return subprocess.run([CONVERT, *args], capture_output=True, text=True)


def make_picture(path, width, height):
    img = Image.new("RGB", (width, height))
    img.putdata([((x * 57 + y * 3) % 256, (y * 91 + x) % 256, (x * y * 13 + 7) % 256)
                 for y in range(height) for x in range(width)])
    img.save(path)


def pixels(path, width, height):
    """The visible pixels of a picture file, top row first."""
    with Image.open(path) as img:
        return list(img.convert("RGB").crop((0, 0, width, height)).getdata())


def jpeg_segments(data):
    """The marker segments of a JPEG before its first scan: (marker, payload)."""
    found, at = [], 2
    while data[at + 1] != 0xDA:
        length = int.from_bytes(data[at + 2:at + 4], "big")
        found.append((data[at + 1], data[at + 4:at + 2 + length]))
        at += 2 + length
    return found


def with_segments(jpeg, segments):
    """The JPEG with the segments put after its JFIF header."""
    after_jfif = 4 + int.from_bytes(jpeg[4:6], "big")
    added = b"".join(bytes([0xFF, marker]) + (len(payload) + 2).to_bytes(2, "big") + payload
                     for marker, payload in segments)
    return jpeg[:after_jfif] + added + jpeg[after_jfif:]


def exif(orientation, big_endian=False):
    """An APP1 EXIF payload: a Make tag, then the orientation, in IFD0."""
    order = ">" if big_endian else "<"
    tiff = (b"MM" if big_endian else b"II") + struct.pack(order + "HIH", 42, 8, 2)
    tiff += struct.pack(order + "HHI", 0x010F, 2, 4) + b"cam\0"
    tiff += struct.pack(order + "HHIHH", 0x0112, 3, 1, orientation, 0) + b"\0\0\0\0"
    return b"Exif\0\0" + tiff


# Pillow's transposition for each EXIF orientation.
UPRIGHT = {1: None, 2: Image.Transpose.FLIP_LEFT_RIGHT, 3: Image.Transpose.ROTATE_180,
           4: Image.Transpose.FLIP_TOP_BOTTOM, 5: Image.Transpose.TRANSPOSE,
           6: Image.Transpose.ROTATE_270, 7: Image.Transpose.TRANSVERSE,
           8: Image.Transpose.ROTATE_90}


def hsv_adjust(rgb, hue, saturation, brightness):
    """The HSV adjustment, step by step as the program's formulas go."""
    rd, gd, bd = (c / 255.0 for c in rgb)
    mx, mn = max(rd, gd, bd), min(rd, gd, bd)
    delta = mx - mn
    v = mx
    s = delta / mx if mx != 0 else 0.0
    if s == 0:
        h = -1.0
    else:
        rc, gc, bc = (mx - rd) / delta, (mx - gd) / delta, (mx - bd) / delta
        if rd == mx:
            h = bc - gc
        elif gd == mx:
            h = 2 + rc - bc
        else:
            h = 4 + gc - rc
        h = h * 60
        if h < 0:
            h = h + 360
    if h != -1:
        h = math.fmod(h + hue, 360.0)
        if h < 0:
            h = h + 360
    s = min(max(s + saturation / 100.0, 0.0), 1.0)
    v = min(max(v + brightness / 100.0, 0.0), 1.0)
    if h == -1 or s == 0:
        out = (v, v, v)
    else:
        if h == 360:
            h = 0.0
        h = h / 60
        j = math.floor(h)
        f = h - j
        p, q, t = v * (1 - s), v * (1 - s * f), v * (1 - s * (1 - f))
        out = {1: (q, v, p), 2: (p, v, t), 3: (p, q, v), 4: (t, p, v), 5: (v, p, q)}.get(
            j, (v, t, p))
    return tuple(math.floor(c * 255 + 0.5) for c in out)


def balance_adjust(rgb, red, green, blue):
    return tuple(min(max(c + o, 0), 255) for c, o in zip(rgb, (red, green, blue)))


class EditTest(unittest.TestCase):
    WIDTH, HEIGHT = 37, 23

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.dir = cls.tmp.name
        cls.ppm = os.path.join(cls.dir, "src.ppm")
        make_picture(cls.ppm, cls.WIDTH, cls.HEIGHT)
        cls.tga = os.path.join(cls.dir, "src.tga")
        with Image.open(cls.ppm) as img:
            img.save(cls.tga)  # uncompressed, as Pillow writes it
        cls.gif = os.path.join(cls.dir, "src.gif")
        subprocess.run([MAGICK, cls.ppm, "-colors", "200", cls.gif], check=True)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def path(self, name):
        return os.path.join(self.dir, name)

    def edit(self, *edits, source=None, name="ours.bmp"):
        out = self.path(name)
        result = run(*edits, source or self.tga, out)
        self.assertEqual(result.returncode, 0, result.stderr)
        return out

    def magick(self, *operations):
        out = self.path("theirs.ppm")
        subprocess.run([MAGICK, self.ppm, *operations, out], check=True)
        return out

    def assert_padding_is(self, path, width, value):
        with Image.open(path) as img:
            rgb = img.convert("RGB")
            self.assertEqual(rgb.width, (width + 3) // 4 * 4)
            for y in range(rgb.height):
                for x in range(width, rgb.width):
                    self.assertEqual(rgb.getpixel((x, y)), value, f"padding at {x},{y}")

    def test_geometry_matches_imagemagick(self):
        w, h = self.WIDTH, self.HEIGHT
        cases = [
            (["--rotate"], ["-rotate", "90"], h, w),
            (["--rotate"] * 3, ["-rotate", "270"], h, w),
            (["--flip-h"], ["-flop"], w, h),
            (["--flip-v"], ["-flip"], w, h),
            (["--rotate", "--flip-h"], ["-rotate", "90", "-flop"], h, w),
            (["--flip-h", "--rotate"], ["-flop", "-rotate", "90"], h, w),
            # Enlarging by a whole factor samples as -sample does.
            (["--resize", f"{2 * w}x{2 * h}"], ["-sample", f"{2 * w}x{2 * h}!"], 2 * w, 2 * h),
            (["--resize", f"{3 * w}x{h}"], ["-sample", f"{3 * w}x{h}!"], 3 * w, h),
            # Reducing: columns from the left, rows from the bottom, with
            # sizes that share no factor, where -sample's rounding is exact.
            (["--resize", "10x7"], ["-flip", "-define", "sample:offset=0", "-sample", "10x7!",
                                    "-flip"], 10, 7),
            (["--resize", f"{w}x{h}"], [], w, h),
        ]
        for edits, operations, width, height in cases:
            with self.subTest(edits=edits):
                ours = self.edit(*edits)
                self.assertEqual(pixels(ours, width, height),
                                 pixels(self.magick(*operations), width, height))
                self.assert_padding_is(ours, width, (0, 0, 0))

    def test_resize_follows_the_sampling_rule(self):
        w, h = self.WIDTH, self.HEIGHT
        source = pixels(self.ppm, w, h)
        for nw, nh in [(16, 10), (50, 9), (3, 40), (1, 1)]:
            with self.subTest(size=(nw, nh)):
                ours = pixels(self.edit("--resize", f"{nw}x{nh}"), nw, nh)
                for y in range(nh):
                    sy = h - 1 - (h * (nh - 1 - y)) // nh
                    for x in range(nw):
                        self.assertEqual(ours[y * nw + x], source[sy * w + (w * x) // nw])

    def test_colour_edits_follow_the_formulas(self):
        source = pixels(self.ppm, self.WIDTH, self.HEIGHT)
        cases = [
            ("--hsv", (30, 20, -10), hsv_adjust),
            ("--hsv", (-180, -100, 100), hsv_adjust),
            ("--hsv", (97, 55, 3), hsv_adjust),
            ("--balance", (100, -7, -255), balance_adjust),
        ]
        for option, offsets, formula in cases:
            with self.subTest(option=option, offsets=offsets):
                ours = self.edit(option, ",".join(map(str, offsets)))
                self.assertEqual(pixels(ours, self.WIDTH, self.HEIGHT),
                                 [formula(p, *offsets) for p in source])
                # The padding is adjusted with the rest of the rows.
                self.assert_padding_is(ours, self.WIDTH, formula((0, 0, 0), *offsets))

    def test_colour_edits_of_an_eight_bit_picture_change_its_colour_table(self):
        plain = self.edit(source=self.gif, name="plain.bmp")
        adjusted = self.edit("--hsv", "-40,30,10", source=self.gif, name="hsv.bmp")
        with Image.open(plain) as before, Image.open(adjusted) as after:
            self.assertEqual(after.mode, "P")
            self.assertEqual(list(after.getdata()), list(before.getdata()))
            old = before.getpalette()
            new = after.getpalette()
            for k in range(len(old) // 3):
                self.assertEqual(tuple(new[3 * k:3 * k + 3]),
                                 hsv_adjust(tuple(old[3 * k:3 * k + 3]), -40, 30, 10))

    def test_bad_values_are_usage_errors_naming_the_option(self):
        cases = [
            ("--hsv", "181,0,0"), ("--hsv", "0,-101,0"), ("--hsv", "0,0"), ("--hsv", "1,2,3,4"),
            ("--hsv", "a,b,c"), ("--hsv", "1.5,0,0"), ("--hsv", None),
            ("--balance", "256,0,0"), ("--balance", "0,0,-256"), ("--balance", "1;2;3"),
            ("--resize", "0x10"), ("--resize", "10x-5"), ("--resize", "32768x1"),
            ("--resize", "10"), ("--resize", "10x"), ("--resize", "x10"), ("--resize", None),
        ]
        for option, value in cases:
            with self.subTest(option=option, value=value):
                args = [option] + ([value] if value is not None else [])
                if value is None:
                    result = run(self.tga, self.path("x.bmp"), option)
                else:
                    result = run(*args, self.tga, self.path("x.bmp"))
                self.assertEqual(result.returncode, 2)
                self.assertIn(option, result.stderr)


class MetadataTest(unittest.TestCase):
    """--keep-metadata and --auto-orient on JPEGs made here with each marker."""
    WIDTH, HEIGHT = 13, 6
    XMP = (0xE1, b"http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>")
    ICC = [(0xE2, b"ICC_PROFILE\0\x01\x02" + bytes(range(200))),
           (0xE2, b"ICC_PROFILE\0\x02\x02" + bytes(100))]
    COMMENT = (0xFE, b"a comment")
    OTHER = [(0xED, b"Photoshop 3.0\0"), (0xE1, b"NotExif\0")]

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.dir = cls.tmp.name
        ppm = os.path.join(cls.dir, "src.ppm")
        make_picture(ppm, cls.WIDTH, cls.HEIGHT)
        with Image.open(ppm) as img:
            img.save(os.path.join(cls.dir, "plain.jpg"), quality=90)
        with open(os.path.join(cls.dir, "plain.jpg"), "rb") as f:
            cls.plain = f.read()

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def path(self, name):
        return os.path.join(self.dir, name)

    def convert(self, source_bytes, *options, name="out.jpg"):
        source = self.path("source.jpg")
        with open(source, "wb") as f:
            f.write(source_bytes)
        out = self.path(name)
        result = run(*options, source, out)
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        with open(out, "rb") as f:
            return f.read()

    def test_kept_markers_follow_the_jfif_header_in_order(self):
        kept = [self.COMMENT, (0xE1, exif(3, True)), self.ICC[0], self.XMP, self.ICC[1]]
        tagged = with_segments(self.plain, [kept[0], self.OTHER[0], *kept[1:4], self.OTHER[1],
                                            kept[4]])
        plain_out = self.convert(self.plain)
        out = self.convert(tagged, "--keep-metadata")
        segments = jpeg_segments(out)
        self.assertEqual(segments[0][0], 0xE0)
        self.assertEqual(segments[0][1][:5], b"JFIF\0")
        self.assertEqual(segments[1:1 + len(kept)], kept)
        self.assertEqual(out, with_segments(plain_out, kept))
        # Without the option, the file of a source without metadata.
        self.assertEqual(self.convert(tagged), plain_out)
        self.assertEqual(self.convert(tagged, "--auto-orient", "--rotate"),
                         self.convert(self.plain, "--flip-h", "--flip-v", "--rotate"))
        # Other formats have no place for it.
        self.assertEqual(self.convert(tagged, "--keep-metadata", name="out.bmp"),
                         self.convert(self.plain, name="out.bmp"))

    def test_auto_orient_turns_each_orientation_upright(self):
        self.convert(self.plain, name="stored.bmp")
        stored = pixels(self.path("stored.bmp"), self.WIDTH, self.HEIGHT)
        stored_image = Image.new("RGB", (self.WIDTH, self.HEIGHT))
        stored_image.putdata(stored)
        for orientation, method in UPRIGHT.items():
            with self.subTest(orientation=orientation):
                expected = stored_image if method is None else stored_image.transpose(method)
                source = with_segments(self.plain, [(0xE1, exif(orientation, orientation > 4))])
                self.convert(source, "--auto-orient", name="upright.bmp")
                self.assertEqual(pixels(self.path("upright.bmp"), *expected.size),
                                 list(expected.getdata()))
                # With the metadata kept, the EXIF says upright and is
                # otherwise the source's.
                out = self.convert(source, "--auto-orient", "--keep-metadata")
                self.assertEqual(jpeg_segments(out)[1], (0xE1, exif(1, orientation > 4)))
                out = self.convert(source, "--keep-metadata")
                self.assertEqual(jpeg_segments(out)[1], (0xE1, exif(orientation, orientation > 4)))

    def test_broken_or_hostile_exif_is_ignored_quietly(self):
        good = exif(6)
        cases = {
            "cut in the IFD": good[:30],
            "IFD offset past the end": good[:10] + b"\xff\xff\xff\x7f" + good[14:],
            "entry count 65535": good[:14] + b"\xff\xff" + good[16:28],
            "orientation 9": good[:36] + b"\x09\x00" + good[38:],
            "orientation as LONG": good[:30] + b"\x04\x00" + good[32:],
            "byte order XX": good[:6] + b"XX" + good[8:],
            "identifier only": b"Exif\0\0",
        }
        plain_out = self.convert(self.plain, "--auto-orient", name="out.bmp")
        for name, block in cases.items():
            with self.subTest(name):
                source = with_segments(self.plain, [(0xE1, block)])
                self.assertEqual(self.convert(source, "--auto-orient", name="out.bmp"), plain_out)
                out = self.convert(source, "--auto-orient", "--keep-metadata")
                self.assertEqual(jpeg_segments(out)[1], (0xE1, block))

    def test_batch_takes_both_and_gif_sources_are_unchanged(self):
        gif = self.path("batch.gif")
        with Image.open(self.path("plain.jpg")) as img:
            img.convert("P").save(gif)
        outputs = []
        for options in ([], ["--keep-metadata", "--auto-orient"]):
            result = run("--batch", "-j", "1", *options, gif)
            self.assertEqual(result.returncode, 0, result.stderr)
            with open(self.path("batch.jpg"), "rb") as f:
                outputs.append(f.read())
        self.assertEqual(outputs[0], outputs[1])


if __name__ == "__main__":
    unittest.main()
