"""Starts the real picvanev on an X server of its own with a JPEG
and with a GIF named on its command line, and checks the painted client
area pixel by pixel: the JPEG against djpeg's decoding, the GIF against its
own colours as Pillow reads them.

Needs PICVANEV (the binary), djpeg, xwininfo and ImageMagick's import.
"""
import io
import os
import subprocess
import sys
import tempfile
import time
import unittest

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from window_checks import find_picture, ignores_file_size_signal, wait_for_screen  # noqa: E402

PICVANEV = os.environ["PICVANEV"]
WIDTH, HEIGHT = 230, 150


def bands():
    picture = Image.new("RGB", (WIDTH, HEIGHT))
    picture.putdata([(x * 255 // WIDTH, y * 255 // HEIGHT, (x // 16 + y // 16) % 2 * 200)
                     for y in range(HEIGHT) for x in range(WIDTH)])
    return picture


def window_with_title(title):
    tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
    return any('"%s"' % title in line for line in tree.splitlines())


class ViewerWindowTest(unittest.TestCase):
    def show(self, work, name, expected):
        program = subprocess.Popen([PICVANEV, name], cwd=work, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        try:
            title = "Picvane - %s %dx%d" % (name, WIDTH, HEIGHT)
            deadline = time.time() + 20
            while not window_with_title(title):
                self.assertIsNone(program.poll(), "picvanev ended early")
                self.assertLess(time.time(), deadline, "no window titled " + title)
                time.sleep(0.1)
            origin, shot = wait_for_screen("the picture",
                                           lambda shot: find_picture(shot, expected))
            left, top = origin
            mismatches = [(x, y) for y in range(HEIGHT) for x in range(WIDTH)
                          if shot.getpixel((left + x, top + y)) != expected.getpixel((x, y))]
            self.assertEqual(mismatches[:5], [])
            # Right of the picture only the black background (bmWidth pads
            # 230 to 232 columns).
            self.assertEqual(shot.getpixel((left + WIDTH + 2, top)), (0, 0, 0))
            self.assertTrue(ignores_file_size_signal(program.pid))
            # The viewer writes no options file of its own accord.
            self.assertEqual(os.listdir(work), [name])
        finally:
            program.terminate()
            program.wait(timeout=10)

    def test_a_jpeg_is_painted_as_djpeg_decodes_it(self):
        with tempfile.TemporaryDirectory() as work:
            jpeg = os.path.join(work, "pic.jpg")
            bands().save(jpeg, quality=90)
            ppm = subprocess.run(["djpeg", "-ppm", jpeg], capture_output=True, check=True).stdout
            self.show(work, "pic.jpg", Image.open(io.BytesIO(ppm)).convert("RGB"))

    def test_a_gif_is_painted_in_its_own_colours(self):
        with tempfile.TemporaryDirectory() as work:
            gif = os.path.join(work, "pic.gif")
            bands().quantize(colors=64, dither=Image.Dither.NONE).save(gif)
            self.show(work, "pic.gif", Image.open(gif).convert("RGB"))


if __name__ == "__main__":
    unittest.main()
