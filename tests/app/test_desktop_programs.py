"""The desktop programs as started from a shell: --version answers without a
window, and a signal during a decode removes the temporary files and ends the
program with the signal's status.

PICVANE and PICVANEV name the binaries, PV_VERSION the project's version.
The programs run on Qt's offscreen platform.
"""
import glob
import os
import signal
import subprocess
import tempfile
import time
import unittest

from PIL import Image

PROGRAMS = {"picvane": os.environ["PICVANE"], "picvanev": os.environ["PICVANEV"]}
VERSION = os.environ["PV_VERSION"]


def options_file(program, temp_dir):
    """The options in "Temporary file" mode, with temp_dir for its files."""
    use_tmpfile = 1
    if program == "picvane":
        fields = [1, 1, ord("g"), ord("j"), 1, 75, 0, 1, 0, 0, use_tmpfile]
    else:
        fields = [1, 1, ord("g"), 0, 1, 0, use_tmpfile]
    return bytes(fields) + temp_dir.encode() + b"\n"


def make_large_gif(path):
    """An interlaced GIF: its reader keeps the whole picture in an array,
    which "Temporary file" mode puts in a file."""
    Image.effect_noise((8000, 6000), 60).convert("P").save(path, interlace=True)


class DesktopProgramsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory()
        cls.picture = os.path.join(cls.scratch.name, "large.gif")
        make_large_gif(cls.picture)

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def test_version_is_printed_without_a_window(self):
        environment = {k: v for k, v in os.environ.items()
                       if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        for name, binary in PROGRAMS.items():
            with self.subTest(program=name):
                result = subprocess.run([binary, "--version"], capture_output=True, text=True,
                                        env=environment, timeout=30)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout, "%s %s\n" % (name, VERSION))

    def test_a_signal_during_a_decode_removes_the_temporary_files(self):
        cases = [("picvane", signal.SIGTERM), ("picvanev", signal.SIGINT)]
        for name, number in cases:
            with self.subTest(program=name, signal=number.name), \
                    tempfile.TemporaryDirectory() as work:
                temp_dir = os.path.join(work, "temp")
                os.mkdir(temp_dir)
                with open(os.path.join(work, name + ".sav"), "wb") as saved:
                    saved.write(options_file(name, temp_dir))
                environment = dict(os.environ, QT_QPA_PLATFORM="offscreen")
                program = subprocess.Popen([PROGRAMS[name], self.picture], cwd=work,
                                           env=environment, stdout=subprocess.DEVNULL,
                                           stderr=subprocess.DEVNULL)
                try:
                    pattern = os.path.join(temp_dir, "JPG*.TMP")
                    deadline = time.monotonic() + 60
                    while not glob.glob(pattern) and program.poll() is None \
                            and time.monotonic() < deadline:
                        time.sleep(0.01)
                    self.assertTrue(glob.glob(pattern), "no temporary file was made")
                    program.send_signal(number)
                    self.assertEqual(program.wait(timeout=30), -number)
                finally:
                    if program.poll() is None:
                        program.kill()
                        program.wait()
                self.assertEqual(glob.glob(pattern), [])


if __name__ == "__main__":
    unittest.main()
