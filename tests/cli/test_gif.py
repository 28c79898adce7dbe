"""GIF files of other encoders through picvane-convert, and ours through other decoders."""

import io
import os
import subprocess
import tempfile
import unittest

from PIL import Image

CONVERT = os.environ.get("PICVANE_CONVERT", "picvane-convert")
MAGICK = "/usr/bin/convert"


def run(*args):
    result = subprocess.run([CONVERT, *args], capture_output=True, text=True, timeout=60)
    if result.returncode != 0:
        raise AssertionError(f"picvane-convert {args} failed: {result.stderr}")
    return result


def pattern(width, height):
    img = Image.new("RGB", (width, height))
    img.putdata([((x * 255) // max(width - 1, 1), (y * 255) // max(height - 1, 1),
                  (x * 37 + y * 11) % 256) for y in range(height) for x in range(width)])
    return img


def pnm_pixels(data):
    """Size and RGB triples of a PNM stream (giftopnm writes PBM, PGM or PPM)."""
    with Image.open(io.BytesIO(data)) as img:
        return img.width, img.height, list(img.convert("RGB").getdata())


def move_global_table_to_local(data):
    """Rewrites a one-image GIF so that its colour table is local to the image."""
    flags = data[10]
    size = 3 * (2 << (flags & 7))
    table = data[13:13 + size]
    rest = bytearray(data[13 + size:])
    at = 0
    while rest[at] == 0x21:  # skip extensions
        at += 2
        while rest[at]:
            at += rest[at] + 1
        at += 1
    assert rest[at] == 0x2C
    rest[at + 9] |= 0x80 | (flags & 7)
    head = bytearray(data[:13])
    head[10] = 0
    return bytes(head) + bytes(rest[:at + 10]) + table + bytes(rest[at + 10:])


class GifTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.dir = cls.tmp.name

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def path(self, name):
        return os.path.join(self.dir, name)

    def assert_reads_like_peers(self, gif):
        """Indexes as Pillow sees them, colours as netpbm's giftopnm sees them."""
        ours = self.path("ours.bmp")
        run(gif, ours)
        top = subprocess.run(["giftopnm", gif], capture_output=True, check=True).stdout
        width, height, colours = pnm_pixels(top)
        with Image.open(ours) as picture:
            self.assertIn(picture.mode, ("P", "L"))
            self.assertEqual(picture.width, (width + 3) // 4 * 4)
            self.assertEqual(picture.height, height)
            rgb = picture.convert("RGB").crop((0, 0, width, height))
            self.assertEqual(list(rgb.getdata()), colours)
            with Image.open(gif) as theirs:
                # Pillow places the image on its screen; take the image's own area.
                box = theirs.tile[0][1] if theirs.tile else (0, 0, width, height)
                indexes = list(picture.crop((0, 0, width, height)).getdata())
                self.assertEqual(indexes, list(theirs.crop(box).getdata()))

    def test_files_of_other_encoders(self):
        cases = []
        for width, height in [(1, 1), (5, 5), (37, 23), (64, 3), (101, 67)]:
            src = pattern(width, height)
            src_png = self.path(f"src{width}x{height}.png")
            src.save(src_png)
            src_ppm = self.path(f"src{width}x{height}.ppm")
            src.save(src_ppm)
            for colours in (2, 16, 256):
                for interlace in (False, True):
                    tag = f"{width}x{height}-{colours}-{'i' if interlace else 'n'}"
                    pil = self.path(f"pil-{tag}.gif")
                    src.quantize(colors=colours).save(pil, interlace=interlace)
                    cases.append(("Pillow " + tag, pil))
                    magick = self.path(f"im-{tag}.gif")
                    subprocess.run([MAGICK, src_png, "-colors", str(colours)]
                                   + (["-interlace", "GIF"] if interlace else [])
                                   + [magick], check=True)
                    cases.append(("ImageMagick " + tag, magick))
                    netpbm = self.path(f"netpbm-{tag}.gif")
                    quant = subprocess.run(["pnmquant", str(colours), src_ppm],
                                           capture_output=True, check=True).stdout
                    with open(netpbm, "wb") as out:
                        subprocess.run(["pamtogif"] + (["-interlace"] if interlace else []),
                                       input=quant, stdout=out, stderr=subprocess.DEVNULL,
                                       check=True)
                    cases.append(("netpbm " + tag, netpbm))
        for name, gif in cases:
            with self.subTest(name):
                self.assert_reads_like_peers(gif)

    def test_extensions_offsets_and_local_tables(self):
        src = pattern(45, 31)
        src_png = self.path("src.png")
        src.save(src_png)
        comment = self.path("comment.gif")
        subprocess.run([MAGICK, src_png, "-colors", "64", "-comment", "made for a test",
                        "-set", "delay", "20", comment], check=True)
        offset = self.path("offset.gif")
        subprocess.run([MAGICK, src_png, "-colors", "64", "-repage", "80x60+7+5", offset],
                       check=True)
        transparent = self.path("transparent.gif")
        src.quantize(colors=32).save(transparent, transparency=3, comment=b"hello")
        local = self.path("local.gif")
        with open(comment, "rb") as f:
            data = f.read()
        with open(local, "wb") as f:
            f.write(move_global_table_to_local(data))
        for gif in (comment, offset, transparent, local):
            with self.subTest(os.path.basename(gif)):
                self.assert_reads_like_peers(gif)

    def test_encoder_writes_what_djpeg_writes(self):
        # Noise fills the 4096-entry code table many times over: every code
        # width, every table-full clear and the sub-block split must agree.
        noise = Image.merge("RGB", [Image.effect_noise((300, 200), sigma) for sigma in (90, 60, 120)])
        noise.save(self.path("noise.ppm"))
        jpeg = self.path("noise.jpg")
        with open(jpeg, "wb") as out:
            subprocess.run(["cjpeg", "-quality", "95", self.path("noise.ppm")], stdout=out,
                           check=True)
        ours = self.path("noise.gif")
        run("--display-colors", "256", jpeg, ours)
        theirs = subprocess.run(["djpeg", "-gif", "-colors", "256", jpeg], capture_output=True,
                                check=True).stdout
        with open(ours, "rb") as f:
            self.assertEqual(f.read(), theirs)

    def test_our_files_decode_to_our_picture(self):
        src = pattern(83, 59)
        jpeg = self.path("src.jpg")
        src.save(self.path("src.ppm"))
        with open(jpeg, "wb") as out:
            subprocess.run(["cjpeg", self.path("src.ppm")], stdout=out, check=True)
        bmp, gif = self.path("8bit.bmp"), self.path("8bit.gif")
        run("--display-colors", "256", jpeg, bmp)
        run("--display-colors", "256", jpeg, gif)
        gif_again = self.path("again.gif")
        run(gif, gif_again)
        with Image.open(bmp) as picture:
            expected = list(picture.convert("RGB").crop((0, 0, 83, 59)).getdata())
        for name in (gif, gif_again):
            with Image.open(name) as theirs:
                self.assertEqual(theirs.size, (83, 59))
                self.assertEqual(list(theirs.convert("RGB").getdata()), expected)
            magick = subprocess.run([MAGICK, name, "-depth", "8", "ppm:-"],
                                    capture_output=True, check=True).stdout
            self.assertEqual(pnm_pixels(magick)[2], expected)
        with open(gif, "rb") as f:
            data = f.read()
        self.assertEqual(data[:6], b"GIF87a")
        self.assertEqual(data[13 + 768 + 10], 8)


if __name__ == "__main__":
    unittest.main()
