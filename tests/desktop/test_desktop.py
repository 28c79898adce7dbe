"""Starts picvane and picvanev under openbox on an X server of their own
(a 1600x1000 screen) and checks from outside what a user sees: the whole
frame of a large picture's window on the screen, tiny and small pictures
pixel-exact in a screenshot, the window's icon, numbers typed into the Resize
dialog, and the wheel and Page Down moving a large picture.

Needs PICVANE and PICVANEV (the binaries), openbox, xdotool, xprop, xwininfo,
djpeg and ImageMagick's import.
"""
import io
import os
import re
import subprocess
import sys
import tempfile
import unittest

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from window_checks import (geometry, output, settled_screenshot,  # noqa: E402
                           start_window_manager, stop_window_manager, wait_for,
                           wait_for_screen, window_named)

PROGRAMS = {"picvane": os.environ["PICVANE"], "picvanev": os.environ["PICVANEV"]}
SCREEN = (1600, 1000)


def frame_extents(window):
    """Left, right, top, bottom as the window manager reports them."""
    line = output("xprop", "-id", window, "_NET_FRAME_EXTENTS")
    numbers = re.findall(r"\d+", line.split("=")[-1]) if "=" in line else []
    return tuple(int(n) for n in numbers) if len(numbers) == 4 else None


def find_block(shot, expected, area):
    """Where `expected` lies pixel-exact inside `area` of the shot, or None."""
    x0, y0, width, height = area
    shot_pixels = shot.load()
    pixels = expected.load()
    w, h = expected.size
    first = [pixels[x, 0] for x in range(w)]
    for top in range(y0, y0 + height - h + 1):
        for left in range(x0, x0 + width - w + 1):
            if all(shot_pixels[left + x, top] == first[x] for x in range(w)) and all(
                    shot_pixels[left + x, top + y] == pixels[x, y]
                    for y in range(h) for x in range(w)):
                return left, top
    return None


def first_shown_row(shot, window, decoded):
    """The picture row at the top of the window's client area."""
    x, y, width, height = geometry(window)
    pixels = decoded.load()
    shot_pixels = shot.load()
    columns = range(0, min(width - 40, decoded.size[0]), 13)
    for top in range(y, y + 60):
        for row in range(decoded.size[1]):
            if all(shot_pixels[x + c, top] == pixels[c, row] for c in columns):
                return row
    return None


def make_gif(path, width, height):
    picture = Image.new("P", (width, height))
    palette = []
    for i in range(256):
        palette += [(i * 37) % 256, (i * 91) % 256, (i * 53) % 256]
    picture.putpalette(palette)
    picture.putdata([(x * 7 + y * 13) % 256 for y in range(height) for x in range(width)])
    picture.save(path)


def make_jpeg(path, width, height):
    picture = Image.new("RGB", (width, height))
    picture.putdata([((x * 3) % 256, (y * 5) % 256, ((x + y) // 9) % 256)
                     for y in range(height) for x in range(width)])
    picture.save(path, quality=90)


class DesktopTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory()
        cls.openbox = start_window_manager()
        folder = cls.work.name
        make_jpeg(os.path.join(folder, "big.jpg"), 2400, 1600)
        make_jpeg(os.path.join(folder, "mid.jpg"), 800, 450)
        make_gif(os.path.join(folder, "tiny.gif"), 19, 11)
        make_gif(os.path.join(folder, "small.gif"), 64, 64)
        ppm = subprocess.run(["djpeg", "-ppm", os.path.join(folder, "big.jpg")],
                             capture_output=True, check=True).stdout
        cls.big = Image.open(io.BytesIO(ppm)).convert("RGB")

    @classmethod
    def tearDownClass(cls):
        stop_window_manager(cls.openbox)
        cls.work.cleanup()

    def start(self, program, name, title, scale=None):
        environment = dict(os.environ)
        if scale:
            environment["QT_SCALE_FACTOR"] = scale
        process = subprocess.Popen([PROGRAMS[program], name], cwd=self.work.name, env=environment,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (process.terminate(), process.wait(timeout=10)))
        window = wait_for(title, lambda: process.poll() is None and window_named(title,
                                                                                  process.pid))
        # Painting and the last refit follow the caption.
        settled_screenshot()
        return window

    def assert_frame_on_screen(self, window):
        extents = wait_for("frame extents", lambda: frame_extents(window))
        left, right, top, bottom = extents
        x, y, width, height = geometry(window)
        frame = (x - left, y - top, x + width + right, y + height + bottom)
        self.assertGreaterEqual(frame[0], 0, frame)
        self.assertGreaterEqual(frame[1], 0, frame)
        self.assertLessEqual(frame[2], SCREEN[0], frame)
        self.assertLessEqual(frame[3], SCREEN[1], frame)

    def test_a_large_picture_stays_on_the_screen_and_scrolls(self):
        for program in PROGRAMS:
            with self.subTest(program=program):
                window = self.start(program, "big.jpg", "Picvane - big.jpg 2400x1600")
                self.assert_frame_on_screen(window)
                x, y, width, height = geometry(window)
                shown, _ = wait_for_screen("the picture", lambda shot: first_shown_row(
                    shot, window, self.big))
                self.assertEqual(shown, 0)
                subprocess.run(["xdotool", "mousemove", str(x + width // 2),
                                str(y + height // 2), "click", "5"])
                after_wheel, _ = wait_for_screen("the wheel's scroll", lambda shot: (
                    lambda row: row or None)(first_shown_row(shot, window, self.big)))
                subprocess.run(["xdotool", "key", "Next"])
                after_page, _ = wait_for_screen("Page Down's scroll", lambda shot: (
                    lambda row: row if row and row > after_wheel else None)(
                        first_shown_row(shot, window, self.big)))
                self.assertGreater(after_wheel, 0)
                self.assertGreater(after_page, after_wheel)

    def test_the_frame_stays_on_the_screen_at_scale_factor_2(self):
        window = self.start("picvane", "big.jpg", "Picvane - big.jpg 2400x1600", scale="2")
        self.assert_frame_on_screen(window)

    def test_tiny_and_small_pictures_show_whole(self):
        for program in PROGRAMS:
            for name, size in (("tiny.gif", "19x11"), ("small.gif", "64x64")):
                with self.subTest(program=program, picture=name):
                    window = self.start(program, name, "Picvane - %s %s" % (name, size))
                    self.assert_frame_on_screen(window)
                    with Image.open(os.path.join(self.work.name, name)) as picture:
                        expected = picture.convert("RGB")
                    area = geometry(window)
                    wait_for_screen(name, lambda shot: find_block(shot, expected, area))

    def test_the_window_shows_the_programs_icon(self):
        for program in PROGRAMS:
            with self.subTest(program=program):
                window = self.start(program, "tiny.gif", "Picvane - tiny.gif 19x11")
                icon = output("xprop", "-id", window, "_NET_WM_ICON")
                self.assertIn("Icon (16 x 16)", icon)
                self.assertIn("Icon (128 x 128)", icon)

    def test_numbers_typed_into_the_resize_dialog_are_taken_whole(self):
        window = self.start("picvane", "mid.jpg", "Picvane - mid.jpg 800x450")
        subprocess.run(["xdotool", "windowactivate", "--sync", window])
        subprocess.run(["xdotool", "key", "alt+e", "s"])
        wait_for("the Resize dialog", lambda: window_named("Resize"))
        subprocess.run(["xdotool", "type", "--delay", "20", "400"])
        subprocess.run(["xdotool", "key", "Tab"])
        subprocess.run(["xdotool", "type", "--delay", "20", "225"])
        subprocess.run(["xdotool", "key", "Return"])
        self.assertTrue(wait_for("the resized caption",
                                 lambda: window_named("Picvane - mid.jpg 400x225")))


if __name__ == "__main__":
    unittest.main()
