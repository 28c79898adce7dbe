"""picvane-convert loses no file: failed, refused and interrupted runs leave
neither a partial output nor a temporary file, and never cut an existing file."""

import os
import resource
import signal
import stat
import subprocess
import tempfile
import time
import unittest

CONVERT = os.environ.get("PICVANE_CONVERT", "picvane-convert")

# A write past this many bytes fails, as on a full disk.
SMALL_LIMIT = 1000


def limited_to(limit):
    def set_limit():
        # SIGXFSZ keeps its default action: the program itself must turn it
        # into a failed write.
        signal.signal(signal.SIGXFSZ, signal.SIG_DFL)
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
    return set_limit


def as_ordinary_user():
    """Root may write any file; the checks of permissions need an ordinary user."""
    if os.geteuid() == 0:
        os.setgroups([])
        os.setgid(65534)
        os.setuid(65534)


def run(*args, limit=None, preexec_fn=None):
    return subprocess.run([CONVERT, *args], capture_output=True, text=True, timeout=300,
                          preexec_fn=limited_to(limit) if limit else preexec_fn)


def write_targa(path, width, height):
    """An uncompressed 24-bit Targa stored bottom-up, so the reader preloads it."""
    header = bytes([0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                    width & 0xFF, width >> 8, height & 0xFF, height >> 8, 24, 0])
    row = bytes((x * 7 + (x >> 3)) & 0xFF for x in range(width * 3))
    with open(path, "wb") as f:
        f.write(header)
        for y in range(height):
            f.write(row[y % 3:] + row[:y % 3])


def read(path):
    with open(path, "rb") as f:
        return f.read()


class OutputSafetyTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.source = os.path.join(cls.tmp.name, "src.tga")
        write_targa(cls.source, 60, 40)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def setUp(self):
        self.work = tempfile.TemporaryDirectory(dir=self.tmp.name)
        self.dir = self.work.name

    def tearDown(self):
        self.work.cleanup()

    def path(self, name):
        return os.path.join(self.dir, name)

    def test_failed_save_leaves_no_partial_output(self):
        for extension in ("bmp", "gif", "tga", "jpg"):
            with self.subTest(extension):
                output = self.path("new." + extension)
                result = run(self.source, output, limit=SMALL_LIMIT)
                self.assertEqual(result.returncode, 1)
                self.assertRegex(result.stderr, r"picvane-convert: \S")
                self.assertEqual(os.listdir(self.dir), [])

    def test_failed_save_keeps_the_previous_file(self):
        for extension in ("bmp", "gif", "tga", "jpg"):
            with self.subTest(extension):
                output = self.path("old." + extension)
                with open(output, "wb") as f:
                    f.write(b"previous contents")
                result = run(self.source, output, limit=SMALL_LIMIT)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(read(output), b"previous contents")
                self.assertEqual(os.listdir(self.dir), ["old." + extension])
                os.remove(output)

    def test_output_that_is_the_input_survives_a_failed_write(self):
        same = self.path("same.tga")
        write_targa(same, 60, 40)
        before = read(same)
        result = run(same, same, limit=SMALL_LIMIT)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(read(same), before)
        self.assertEqual(os.listdir(self.dir), ["same.tga"])

    def test_complete_save_replaces_the_file_and_keeps_its_permissions(self):
        output = self.path("kept.bmp")
        with open(output, "wb") as f:
            f.write(b"old")
        os.chmod(output, 0o640)
        link = self.path("link.bmp")
        os.symlink("kept.bmp", link)
        run(self.source, link)
        self.assertEqual(read(output)[:2], b"BM")
        self.assertEqual(stat.S_IMODE(os.stat(output).st_mode), 0o640)
        self.assertTrue(os.path.islink(link))
        self.assertEqual(sorted(os.listdir(self.dir)), ["kept.bmp", "link.bmp"])

    def test_read_only_target_is_refused_and_kept(self):
        os.chmod(self.tmp.name, 0o755)
        os.chmod(self.dir, 0o777)
        for name in ("ro.bmp", "ro.jpg"):
            with self.subTest(name):
                output = self.path(name)
                with open(output, "wb") as f:
                    f.write(b"read only")
                os.chmod(output, 0o444)
                result = run(self.source, output, preexec_fn=as_ordinary_user)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr,
                                 f"picvane-convert: {output}: cannot create: Permission denied\n")
                self.assertEqual(read(output), b"read only")
        self.assertEqual(sorted(os.listdir(self.dir)), ["ro.bmp", "ro.jpg"])

    def test_writable_file_in_a_folder_that_takes_no_new_file_is_refused_and_kept(self):
        # The user may write the file but not add one beside it: a save in
        # place would cut the file when it fails, so it is refused.
        os.chmod(self.tmp.name, 0o755)
        closed = self.path("closed")
        os.mkdir(closed)
        for name in ("out.bmp", "out.jpg"):
            output = os.path.join(closed, name)
            with open(output, "wb") as f:
                f.write(b"old")
            if os.geteuid() == 0:
                os.chown(output, 65534, 65534)
        os.chmod(self.dir, 0o755)
        os.chmod(closed, 0o755 if os.geteuid() == 0 else 0o555)
        try:
            for name, limit in (("out.bmp", None), ("out.jpg", SMALL_LIMIT)):
                with self.subTest(name):
                    output = os.path.join(closed, name)

                    def ordinary_and_limited(limit=limit):
                        if limit:
                            limited_to(limit)()
                        as_ordinary_user()

                    result = run(self.source, output, preexec_fn=ordinary_and_limited)
                    self.assertEqual(result.returncode, 1)
                    self.assertEqual(
                        result.stderr,
                        f"picvane-convert: {output}: cannot create: Permission denied\n")
                    self.assertEqual(read(output), b"old")
            self.assertEqual(sorted(os.listdir(closed)), ["out.bmp", "out.jpg"])
        finally:
            os.chmod(closed, 0o755)

    def test_quiet_never_hides_the_error_that_ends_the_run(self):
        output = self.path("full.bmp")
        result = run("--quiet", self.source, output, limit=SMALL_LIMIT)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr,
                         f"picvane-convert: {output}: Unable to write to output file!\n")


class InterruptTest(unittest.TestCase):
    """A signal during a run removes its temporary files and partial output,
    then ends the program as the signal would."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.source = os.path.join(cls.tmp.name, "big.tga")
        write_targa(cls.source, 3000, 3000)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def interrupt_when(self, args, appeared, signal_number, work):
        process = subprocess.Popen([CONVERT, *args], stderr=subprocess.PIPE)
        deadline = time.monotonic() + 60
        while not appeared(os.listdir(work)):
            self.assertIsNone(process.poll(), "the run ended before it could be interrupted")
            self.assertLess(time.monotonic(), deadline)
            time.sleep(0.001)
        process.send_signal(signal_number)
        process.communicate(timeout=60)
        self.assertEqual(process.returncode, -signal_number)

    def test_signal_while_spilling_removes_the_temporary_files(self):
        for signal_number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal_number), tempfile.TemporaryDirectory() as work:
                output = os.path.join(work, "out.jpg")
                self.interrupt_when(
                    ["--temp-file", "--temp-dir", work, self.source, output],
                    lambda names: any(n.startswith("JPG") for n in names), signal_number, work)
                self.assertEqual(os.listdir(work), [])

    def test_signal_while_saving_removes_the_partial_output(self):
        with tempfile.TemporaryDirectory() as work:
            output = os.path.join(work, "out.jpg")
            self.interrupt_when([self.source, output],
                                lambda names: any(n.startswith(".out.jpg.") for n in names),
                                signal.SIGTERM, work)
            self.assertEqual(os.listdir(work), [])
            with open(output, "wb") as f:
                f.write(b"previous contents")
            self.interrupt_when([self.source, output],
                                lambda names: any(n.startswith(".out.jpg.") for n in names),
                                signal.SIGINT, work)
            self.assertEqual(os.listdir(work), ["out.jpg"])
            self.assertEqual(read(output), b"previous contents")


if __name__ == "__main__":
    unittest.main()
