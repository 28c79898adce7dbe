"""Starts the real picvane on an X server of its own, opens a
picture given on the command line, and checks the painted client area pixel
by pixel against djpeg's decoding of the same file.

Needs PICVANE (the binary), djpeg, xwininfo and ImageMagick's import.
"""
import io
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from window_checks import find_picture, ignores_file_size_signal, wait_for_screen  # noqa: E402

PICVANE = os.environ["PICVANE"]
WIDTH, HEIGHT = 230, 150


def make_jpeg(path):
    picture = Image.new("RGB", (WIDTH, HEIGHT))
    picture.putdata([(x * 255 // WIDTH, y * 255 // HEIGHT, (x // 16 + y // 16) % 2 * 200)
                     for y in range(HEIGHT) for x in range(WIDTH)])
    picture.save(path, quality=90)


def window_with_title(title):
    tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
    for line in tree.splitlines():
        if '"%s"' % title in line:
            return line.split()[0]
    return None


class PicvaneWindowTest(unittest.TestCase):
    def test_a_jpeg_from_the_command_line_is_painted_exactly(self):
        with tempfile.TemporaryDirectory() as work:
            jpeg = os.path.join(work, "pic.jpg")
            make_jpeg(jpeg)
            ppm = subprocess.run(["djpeg", "-ppm", jpeg], capture_output=True, check=True).stdout
            expected = Image.open(io.BytesIO(ppm)).convert("RGB")
            program = subprocess.Popen([PICVANE, "pic.jpg"], cwd=work,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                title = "Picvane - pic.jpg %dx%d" % (WIDTH, HEIGHT)
                deadline = time.time() + 20
                while window_with_title(title) is None:
                    self.assertIsNone(program.poll(), "picvane ended early")
                    self.assertLess(time.time(), deadline, "no window titled " + title)
                    time.sleep(0.1)
                # Painting follows the caption.
                origin, shot = wait_for_screen("the picture",
                                               lambda shot: find_picture(shot, expected))
                left, top = origin
                mismatches = [(x, y) for y in range(HEIGHT) for x in range(WIDTH)
                              if shot.getpixel((left + x, top + y)) != expected.getpixel((x, y))]
                self.assertEqual(mismatches[:5], [])
                self.assertTrue(ignores_file_size_signal(program.pid))
                # Right of and below the picture only the black background
                # (bmWidth pads 230 to 232 columns).
                self.assertEqual(shot.getpixel((left + WIDTH + 2, top)), (0, 0, 0))
            finally:
                program.terminate()
                program.wait(timeout=10)


if __name__ == "__main__":
    unittest.main()
