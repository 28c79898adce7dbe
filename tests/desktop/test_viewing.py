"""A 20-megapixel photo in both desktop programs under openbox on a 1600x1000
screen, as a user sees it: --fit shows it whole and area-averaged, 1 shows
the one-to-one display, + then - come back to the fitted view, Ctrl+wheel
zooms about the pointer, a drag moves the zoomed picture, F11 covers the
screen and Escape gives the window back, Space goes to the next photo;
fit and full screen at QT_SCALE_FACTOR=2 too.

Needs PICVANE and PICVANEV (the binaries), openbox, xdotool, xwininfo, djpeg
and ImageMagick's import.
"""
import io
import os
import subprocess
import sys
import tempfile
import unittest

from PIL import Image, ImageChops, ImageDraw, ImageStat

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from window_checks import (geometry, screenshot, settled_screenshot,  # noqa: E402
                           start_window_manager, stop_window_manager, wait_for,
                           wait_for_screen, window_named)

PROGRAMS = {"picvane": os.environ["PICVANE"], "picvanev": os.environ["PICVANEV"]}
SCREEN = (1600, 1000)
PHOTO = (6028, 3391)


def make_photo(path, size):
    """Smooth light, large discs and a band of one-pixel stripes, which
    point sampling would turn into moire."""
    width, height = size
    photo = Image.linear_gradient("L").resize(size).convert("RGB")
    draw = ImageDraw.Draw(photo)
    for i in range(24):
        x = (i * 977) % width
        y = (i * 613) % height
        r = 120 + (i * 37) % 260
        draw.ellipse([x - r, y - r, x + r, y + r],
                     fill=((i * 71) % 256, (i * 131) % 256, (i * 29 + 90) % 256))
    for x in range(0, width, 2):
        draw.line([(x, height - 300), (x, height - 1)], fill=(250, 250, 250))
    photo.save(path, quality=90)


class ViewingTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory()
        cls.openbox = start_window_manager()
        cls.photo_path = os.path.join(cls.work.name, "photo.jpg")
        make_photo(cls.photo_path, PHOTO)
        make_photo(os.path.join(cls.work.name, "second.jpg"), (2000, 1500))
        ppm = subprocess.run(["djpeg", "-ppm", cls.photo_path], capture_output=True,
                             check=True).stdout
        cls.decoded = Image.open(io.BytesIO(ppm)).convert("RGB")

    @classmethod
    def tearDownClass(cls):
        stop_window_manager(cls.openbox)
        cls.work.cleanup()

    def start(self, program, *arguments, scale=None):
        environment = dict(os.environ)
        if scale:
            environment["QT_SCALE_FACTOR"] = scale
        process = subprocess.Popen([PROGRAMS[program], *arguments], cwd=self.work.name,
                                   env=environment, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (process.terminate(), process.wait(timeout=10)))
        title = "Picvane - photo.jpg %dx%d" % PHOTO
        window = wait_for(title, lambda: process.poll() is None and window_named(title))
        subprocess.run(["xdotool", "windowactivate", "--sync", window])
        return window

    def painted(self, window):
        """The settled screen once the window shows a photo: its client area
        holds many colours (a window still decoding shows one)."""
        def probe(shot):
            x, top, width, height = self.picture_area(window, shot)
            sample = shot.crop((x, top, x + width, top + height)).resize((64, 64))
            return True if len(sample.getcolors(4096) or []) > 100 else None
        return wait_for_screen("the photo painted", probe)[1]

    def picture_area(self, window, shot):
        """The client area: the window's area below its menu bar. The
        photo's top left corner is a dark disc, so the first row there that
        is not the bar's light grey (or its edge) is the picture's."""
        x, y, width, height = geometry(window)

        def light_grey(pixel):
            return pixel[0] == pixel[1] == pixel[2] and pixel[0] >= 200

        top = y
        while top < y + height and light_grey(shot.getpixel((x + 1, top))):
            top += 1
        return x, top, width, y + height - top

    def assert_whole_and_averaged(self, window, aspect_delta, largest_mean):
        """The whole photo on the screen, its aspect kept, close to an area
        average of the decoded photo; the shown and expected pictures."""
        shot = self.painted(window)
        x, top, width, height = self.picture_area(window, shot)
        self.assertLessEqual(x + width, SCREEN[0])
        self.assertLessEqual(top + height, SCREEN[1])
        self.assertAlmostEqual(height / width, PHOTO[1] / PHOTO[0], delta=aspect_delta)
        shown = shot.crop((x, top, x + width, top + height))
        expected = self.decoded.resize((width, height), Image.BOX)
        difference = ImageStat.Stat(ImageChops.difference(shown, expected)).mean
        self.assertLess(max(difference), largest_mean, difference)
        return shown, expected

    def test_fit_shows_the_photo_whole_and_area_averaged(self):
        for program in PROGRAMS:
            with self.subTest(program=program):
                window = self.start(program, "--fit", "photo.jpg")
                shown, expected = self.assert_whole_and_averaged(window, 0.002, 3.0)
                width, height = shown.size
                # The stripes average out; picking one source pixel for each
                # shown one would turn them into bars.
                band = (0, height - 60, width, height - 10)
                averaged = ImageChops.difference(shown.crop(band), expected.crop(band))
                sampled = ImageChops.difference(
                    shown.crop(band), self.decoded.resize((width, height), Image.NEAREST)
                    .crop(band))
                # The fit comes from a decode reduced to 3/8 in the DCT,
                # averaged down: close to the box average, far from sampling.
                self.assertLess(max(ImageStat.Stat(averaged).mean), 4.0)
                self.assertGreater(max(ImageStat.Stat(sampled).mean), 8.0)

    def test_one_to_one_zoom_steps_wheel_and_drag(self):
        window = self.start("picvane", "--fit", "photo.jpg")
        fitted = self.painted(window)
        x, top, width, height = self.picture_area(window, fitted)

        subprocess.run(["xdotool", "key", "plus"])
        wait_for("zoomed in", lambda: ImageChops.difference(fitted, screenshot()).getbbox())
        subprocess.run(["xdotool", "key", "minus"])
        # The fitted view exactly again (a program that never gets there
        # fails the wait).
        wait_for("the fitted view again",
                 lambda: ImageChops.difference(fitted, screenshot()).getbbox() is None)

        # One-to-one: the decoded photo's own pixels from its top left.
        subprocess.run(["xdotool", "key", "1"])
        corner = self.decoded.crop((0, 0, 400, 300))

        def shows_corner():
            shot = screenshot()
            x, top, _, _ = self.picture_area(window, shot)
            block = shot.crop((x, top, x + 400, top + 300))
            return ImageChops.difference(block, corner).getbbox() is None

        wait_for("the photo's top left one to one", shows_corner)

        # Ctrl+wheel from the fitted view: the photo point under the pointer stays there.
        subprocess.run(["xdotool", "key", "0"])
        fitted = self.painted(window)
        x, top, width, height = self.picture_area(window, fitted)
        scale = width / PHOTO[0]
        pointer = (x + width * 3 // 5, top + height * 2 // 5)
        photo_point = ((pointer[0] - x) / scale, (pointer[1] - top) / scale)
        subprocess.run(["xdotool", "mousemove", str(pointer[0]), str(pointer[1])])
        subprocess.run(["xdotool", "keydown", "ctrl", "click", "--repeat", "2", "4", "keyup",
                        "ctrl"])
        wait_for("zoomed at the pointer",
                 lambda: ImageChops.difference(fitted, screenshot()).getbbox())
        zoomed = settled_screenshot()
        x, top, width, height = self.picture_area(window, zoomed)
        expected = self.decoded.getpixel((int(photo_point[0]), int(photo_point[1])))
        shown = zoomed.getpixel(pointer)
        self.assertLess(max(abs(a - b) for a, b in zip(shown, expected)), 24, (shown, expected))

        # A drag moves the zoomed picture with the pointer, pixel for pixel
        # (two steps in, it has room to move either way).
        start = (x + width // 2, top + height // 2)
        subprocess.run(["xdotool", "mousemove", str(start[0]), str(start[1]), "mousedown", "1",
                        "mousemove", str(start[0] - 150), str(start[1] - 100), "mouseup", "1"])
        before = zoomed.crop((start[0], start[1], start[0] + 200, start[1] + 150))
        wait_for("the picture moved with the pointer", lambda: ImageChops.difference(
            before, screenshot().crop((start[0] - 150, start[1] - 100, start[0] + 50,
                                       start[1] + 50))).getbbox() is None)

    def test_full_screen_covers_the_screen_and_escape_gives_the_window_back(self):
        window = self.start("picvanev", "--fit", "photo.jpg")
        self.painted(window)
        windowed = geometry(window)
        subprocess.run(["xdotool", "key", "F11"])
        wait_for("full screen", lambda: geometry(window) == (0, 0) + SCREEN)

        def on_black_in_the_middle():
            shot = screenshot()
            return (shot.getpixel((SCREEN[0] // 2, 2)) == (0, 0, 0)
                    and shot.getpixel((SCREEN[0] // 2, SCREEN[1] - 3)) == (0, 0, 0)
                    and shot.getpixel((SCREEN[0] // 2, SCREEN[1] // 2)) != (0, 0, 0))

        wait_for("the photo on black, in the middle", on_black_in_the_middle)
        subprocess.run(["xdotool", "key", "Escape"])
        wait_for("the window back", lambda: geometry(window) == windowed)

    def test_fit_and_full_screen_at_scale_factor_2(self):
        window = self.start("picvane", "--fit", "photo.jpg", scale="2")
        # Qt doubles each shown pixel: a coarser picture, but the same one.
        self.assert_whole_and_averaged(window, 0.01, 8.0)
        windowed = geometry(window)
        subprocess.run(["xdotool", "key", "F11"])
        wait_for("full screen", lambda: geometry(window) == (0, 0) + SCREEN)
        subprocess.run(["xdotool", "key", "Escape"])
        wait_for("the window back", lambda: geometry(window) == windowed)

    def test_space_shows_the_next_photo(self):
        window = self.start("picvane", "--fit", "photo.jpg")
        self.painted(window)
        subprocess.run(["xdotool", "key", "space"])
        self.assertTrue(wait_for("the next photo",
                                 lambda: window_named("Picvane - second.jpg 2000x1500")))
        self.assertIsNone(window_named("Picvane - photo.jpg %dx%d" % PHOTO))
        self.assertTrue(window)


if __name__ == "__main__":
    unittest.main()
