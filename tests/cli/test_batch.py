"""picvane-convert --batch: GIF and Targa files to JPEG beside them, in workers."""

import json
import os
import pty
import resource
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from PIL import Image

CONVERT = os.environ.get("PICVANE_CONVERT", "picvane-convert")


def photo_like(width, height, seed):
    """Smooth shading with fine texture, deterministic."""
    img = Image.new("RGB", (width, height))
    img.putdata([((x * 255) // width, (y * 255) // height,
                  (x * x * seed + y * 13 + x * y) % 256)
                 for y in range(height) for x in range(width)])
    return img


def make_sources(directory):
    """GIFs (interlaced or not, one named in capitals) and Targa files
    (true colour, grey, run-length coded, either way up)."""
    names = []
    for i, (interlace, name) in enumerate([(True, "a.gif"), (False, "b.gif"),
                                           (True, "CAPS.GIF")]):
        img = photo_like(61 + i * 7, 47, i + 3).quantize(64 + i * 32)
        img.save(os.path.join(directory, name), interlace=interlace)
        names.append(name)
    for i, (mode, options, name) in enumerate([
            ("RGB", {}, "c.tga"),
            ("RGB", {"compression": "tga_rle", "orientation": 1}, "d.tga"),
            ("L", {}, "grey.tga")]):
        img = photo_like(53, 39 + i * 5, i + 7).convert(mode)
        img.save(os.path.join(directory, name), **options)
        names.append(name)
    return names


NOBODY = 65534


def as_ordinary_user():
    """Root may write any file; the checks of permissions need an ordinary user."""
    if os.geteuid() == 0:
        os.setgroups([])
        os.setgid(NOBODY)
        os.setuid(NOBODY)


def run(directory, *args, timeout=120, preexec_fn=None):
    # A hang fails the test: every run here takes well under a second.
    process = subprocess.Popen([CONVERT, "--batch", *args], cwd=directory,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                               start_new_session=True, preexec_fn=preexec_fn)
    try:
        out, err = process.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        process.communicate()
        raise
    return subprocess.CompletedProcess(process.args, process.returncode, out, err)


def jpegs(directory):
    result = {}
    for name in sorted(os.listdir(directory)):
        if name.endswith(".jpg"):
            with open(os.path.join(directory, name), "rb") as f:
                result[name] = f.read()
    return result


class BatchTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def sub(self, name):
        path = os.path.join(self.dir, name)
        os.mkdir(path)
        return path

    def on_terminal(self, *args):
        """Runs a batch with standard error on a pseudo-terminal and standard
        output in a file: what the terminal got, and the output."""
        master, slave = pty.openpty()
        out_path = os.path.join(self.dir, "stdout")
        try:
            with open(out_path, "wb") as out:
                process = subprocess.Popen([CONVERT, "--batch", *args], cwd=self.dir,
                                           stdout=out, stderr=slave)
            os.close(slave)
            shown = b""
            while True:
                try:
                    chunk = os.read(master, 4096)
                except OSError:  # the other end closed
                    break
                if not chunk:
                    break
                shown += chunk
            self.assertEqual(process.wait(timeout=120), 1)
        finally:
            os.close(master)
        with open(out_path, "rb") as f:
            return shown, f.read()

    def test_status_line_on_a_terminal_only(self):
        names = make_sources(self.dir)
        with open(os.path.join(self.dir, "bad.gif"), "wb") as f:
            f.write(b"not a gif")
        files = [*names, "bad.gif"]
        shown, out = self.on_terminal("-j", "2", "--report", "r.jsonl", *files)
        total = len(files)
        self.assertIn(f"picvane-convert: {total} of {total} files, 1 failed, ".encode(), shown)
        self.assertRegex(shown, rb"picvane-convert: \d of \d files, [01] failed, 0:\d\d elapsed, "
                                rb"about \d+:\d\d left")
        # Each message stands on a line of its own, and the line is cleared
        # at the end: after the last carriage return nothing is left.
        self.assertRegex(shown, rb"(^|\r *\r)picvane-convert: bad.gif: Not a GIF file\r\n")
        self.assertRegex(shown, rb"\r +\r$")
        # Never on standard output or in the report.
        self.assertEqual(out.decode().split(), [n[:-3] + "jpg" for n in names])
        with open(os.path.join(self.dir, "r.jsonl")) as f:
            self.assertEqual([json.loads(line)["source"] for line in f], files)

        quiet, _ = self.on_terminal("--quiet", *files)
        self.assertEqual(quiet, b"picvane-convert: bad.gif: Not a GIF file\r\n")
        result = run(self.dir, *files)
        self.assertEqual(result.stderr, "picvane-convert: bad.gif: Not a GIF file\n")

    def test_any_number_of_jobs_writes_the_same_files_as_cjpeg(self):
        one, two = self.sub("one"), self.sub("two")
        names = make_sources(one)
        for name in names:
            shutil.copy(os.path.join(one, name), two)
        args = ["--quality", "60", "--no-optimize", *names, names[0]]
        first = run(one, "-j", "1", *args)
        second = run(two, "-j2", *args)
        self.assertEqual(first.returncode, 0, first.stderr)
        self.assertEqual(second.returncode, 0, second.stderr)
        expected = [name[:-3] + "jpg" for name in names]
        self.assertEqual(first.stdout.splitlines(), expected)
        self.assertEqual(second.stdout, first.stdout)
        self.assertEqual(jpegs(one), jpegs(two))
        self.assertEqual(sorted(jpegs(one)), sorted(expected))
        for name in names:
            peer = subprocess.run(
                ["cjpeg", "-quality", "60", *(["-targa"] if name.endswith(".tga") else []),
                 os.path.join(one, name)], capture_output=True, check=True).stdout
            self.assertEqual(jpegs(one)[name[:-3] + "jpg"], peer, name)
        with Image.open(os.path.join(one, "grey.jpg")) as grey:
            self.assertEqual(grey.mode, "L")

    def test_failing_file_is_reported_and_the_others_convert(self):
        make_sources(self.dir)
        with open(os.path.join(self.dir, "a.gif"), "rb") as f:
            data = f.read()
        with open(os.path.join(self.dir, "broken.gif"), "wb") as f:
            f.write(data[:len(data) // 2])
        with open(os.path.join(self.dir, "broken.jpg"), "wb") as f:
            f.write(b"old picture")
        result = run(self.dir, "-j", "2", "a.gif", "broken.gif", "missing.tga", "notes.txt",
                     "c.tga")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout.splitlines(), ["a.jpg", "c.jpg"])
        self.assertEqual(result.stderr.splitlines(), [
            "picvane-convert: broken.gif: Premature EOF in GIF file",
            "picvane-convert: missing.tga: Couldn't open missing.tga for reading!"
            " (No such file or directory)",
            "picvane-convert: notes.txt: not a GIF or Targa file name",
        ])
        with open(os.path.join(self.dir, "broken.jpg"), "rb") as f:
            self.assertEqual(f.read(), b"old picture")
        self.assertEqual([n for n in os.listdir(self.dir) if n.startswith(".")], [])

    def test_interrupt_leaves_no_temporary_or_partial_file(self):
        big = photo_like(1600, 1200, 5).quantize(256)
        names = []
        for i in range(4):
            names.append(f"big{i}.gif")
            big.save(os.path.join(self.dir, names[-1]), interlace=True)
        for sig in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(sig=sig):
                for name in os.listdir(self.dir):
                    if name.endswith(".jpg"):
                        os.remove(os.path.join(self.dir, name))
                process = subprocess.Popen([CONVERT, "--batch", "-j", "2", *names],
                                           cwd=self.dir, stdout=subprocess.PIPE,
                                           stderr=subprocess.PIPE, start_new_session=True)
                deadline = time.monotonic() + 20
                writing = False
                while time.monotonic() < deadline and not writing:
                    # A new target is written under its own name, a replacement
                    # under a hidden one.
                    writing = any(n.startswith(".") or n.endswith(".jpg")
                                  for n in os.listdir(self.dir))
                    time.sleep(0.002)
                self.assertTrue(writing, "no worker started writing")
                # As Ctrl-C does: the signal reaches the whole process group.
                os.killpg(process.pid, sig)
                _, err = process.communicate(timeout=60)
                self.assertEqual(process.returncode, -sig)
                self.assertIn(b"interrupted", err)
                left = sorted(os.listdir(self.dir))
                self.assertEqual([n for n in left if n.startswith(".")], [])
                for name in left:
                    if name.endswith(".jpg"):
                        with open(os.path.join(self.dir, name), "rb") as f:
                            self.assertTrue(f.read().endswith(b"\xff\xd9"), name)

    def stopped_while_writing(self, name):
        """A batch of `name` frozen (SIGSTOP) while its worker writes the
        hidden temporary: the process, the worker's id and the temporary."""
        for _ in range(10):
            process = subprocess.Popen([CONVERT, "--batch", "-j", "1", name], cwd=self.dir,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                       start_new_session=True)
            deadline = time.monotonic() + 20
            hidden = []
            while not hidden and process.poll() is None:
                self.assertLess(time.monotonic(), deadline, "no temporary file appeared")
                hidden = [n for n in os.listdir(self.dir) if n.startswith(".")]
            if process.poll() is None:
                os.killpg(process.pid, signal.SIGSTOP)
                if hidden and os.path.exists(os.path.join(self.dir, hidden[0])):
                    # .NAME.PID.HOST.SUFFIX
                    return process, int(hidden[0].split(".")[-3]), hidden[0]
                os.killpg(process.pid, signal.SIGKILL)
            process.communicate()
            for name in os.listdir(self.dir):
                if name.endswith(".jpg"):
                    os.remove(os.path.join(self.dir, name))
        self.fail("the conversion always ended before it could be stopped")

    def test_temporary_of_a_worker_killed_outright_is_removed(self):
        photo_like(1600, 1200, 5).quantize(256).save(os.path.join(self.dir, "big.gif"),
                                                     interlace=True)
        # The worker alone is killed, as the out-of-memory killer does: its
        # parent removes what it left.
        process, worker, _ = self.stopped_while_writing("big.gif")
        os.kill(worker, signal.SIGKILL)
        os.killpg(process.pid, signal.SIGCONT)
        _, err = process.communicate(timeout=60)
        self.assertEqual(process.returncode, 1)
        self.assertEqual(err, b"picvane-convert: big.gif: worker ended by signal 9\n")
        self.assertEqual(os.listdir(self.dir), ["big.gif"])

        # The whole run is killed: the next run writing in that folder
        # removes the temporary, but never one of a live process.
        process, _, stale = self.stopped_while_writing("big.gif")
        os.killpg(process.pid, signal.SIGKILL)
        process.communicate()
        host = stale.split(".")[-2]
        live = f".other.jpg.{os.getpid()}.{host}.abcdef"
        open(os.path.join(self.dir, live), "wb").close()
        make_sources(self.dir)
        result = run(self.dir, "a.gif")
        self.assertEqual(result.returncode, 0, result.stderr)
        hidden = sorted(n for n in os.listdir(self.dir) if n.startswith("."))
        self.assertEqual(hidden, [live])

    def test_interrupted_run_never_removes_what_another_run_wrote(self):
        # Run A is frozen while it writes a new target, run B converts the
        # same files to the end, then A is interrupted: B's files must stay.
        big = photo_like(1200, 900, 5).quantize(256)
        names = [f"race{i}.gif" for i in range(4)]
        for name in names:
            big.save(os.path.join(self.dir, name), interlace=True)
        for attempt in range(6):
            with self.subTest(attempt=attempt):
                for name in os.listdir(self.dir):
                    if name.endswith(".jpg"):
                        os.remove(os.path.join(self.dir, name))
                first = subprocess.Popen([CONVERT, "--batch", "-j", "2", *names],
                                         cwd=self.dir, stdout=subprocess.DEVNULL,
                                         stderr=subprocess.DEVNULL, start_new_session=True)
                deadline = time.monotonic() + 20
                while not any(n.startswith(".") or n.endswith(".jpg")
                              for n in os.listdir(self.dir)):
                    self.assertLess(time.monotonic(), deadline, "run A wrote nothing")
                    time.sleep(0.001 * (attempt + 1))
                os.killpg(first.pid, signal.SIGSTOP)
                second = subprocess.run([CONVERT, "--batch", "-j", "2", *names], cwd=self.dir,
                                        capture_output=True, text=True, timeout=120)
                os.killpg(first.pid, signal.SIGINT)
                os.killpg(first.pid, signal.SIGCONT)
                first.wait(timeout=60)
                self.assertEqual(second.returncode, 0, second.stderr)
                printed = second.stdout.splitlines()
                self.assertEqual(printed, [name[:-3] + "jpg" for name in names])
                for name in printed:
                    path = os.path.join(self.dir, name)
                    self.assertTrue(os.path.exists(path), name + " is gone")
                    with open(path, "rb") as f:
                        self.assertTrue(f.read().endswith(b"\xff\xd9"), name)
                self.assertEqual([n for n in os.listdir(self.dir) if n.startswith(".")], [])

    def test_target_that_is_its_own_source_is_refused(self):
        def symlink(name, to):
            os.symlink(to, os.path.join(self.dir, name))

        def hard_link(name, to):
            os.link(os.path.join(self.dir, to), os.path.join(self.dir, name))

        cases = [  # name given, how the target reaches the source, message names
            ("d.tga", lambda: symlink("d.jpg", "d.tga"), "d.jpg", "d.tga"),
            ("./e.tga", lambda: symlink("e.jpg", "./e.tga"), "./e.jpg", "./e.tga"),
            ("f.gif", lambda: hard_link("f.jpg", "f.gif"), "f.jpg", "f.gif"),
            ("./sub/../g.gif", lambda: symlink("g.jpg", os.path.join(self.dir, "g.gif")),
             "./sub/../g.jpg", "./sub/../g.gif"),
        ]
        os.mkdir(os.path.join(self.dir, "sub"))
        make_sources(self.dir)
        for source, copies in (("c.tga", ["d.tga", "e.tga"]), ("a.gif", ["f.gif", "g.gif"])):
            for copy in copies:
                shutil.copy(os.path.join(self.dir, source), os.path.join(self.dir, copy))
        for name, make_link, target, shown in cases:
            with self.subTest(name):
                make_link()
                path = os.path.join(self.dir, name)
                with open(path, "rb") as f:
                    before = f.read()
                result = run(self.dir, name)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stdout, "")
                self.assertEqual(result.stderr, f"picvane-convert: {name}: Couldn't open "
                                 f"{target} for writing: it is {shown} itself!\n")
                with open(path, "rb") as f:
                    self.assertEqual(f.read(), before)
        self.assertEqual([n for n in os.listdir(self.dir) if n.startswith(".")], [])

    def test_read_only_target_is_refused(self):
        make_sources(self.dir)
        os.chmod(self.dir, 0o777)
        target = os.path.join(self.dir, "a.jpg")
        with open(target, "wb") as f:
            f.write(b"kept")
        os.chmod(target, 0o444)
        result = run(self.dir, "a.gif", "b.gif", preexec_fn=as_ordinary_user)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout, "b.jpg\n")
        self.assertEqual(result.stderr, "picvane-convert: a.gif: Couldn't open a.jpg for writing!"
                                        " (Permission denied)\n")
        with open(target, "rb") as f:
            self.assertEqual(f.read(), b"kept")

    def test_old_target_in_a_folder_that_takes_no_new_file_is_kept(self):
        # The user may write a.jpg but not add a file beside it; a failing
        # source, a file-size limit or a good source alike leave it as it was.
        make_sources(self.dir)
        with open(os.path.join(self.dir, "a.gif"), "r+b") as f:
            f.truncate(200)
        shutil.copy(os.path.join(self.dir, "b.gif"), os.path.join(self.dir, "good.gif"))
        targets = ("a.jpg", "c.jpg", "good.jpg")
        for name in targets:
            with open(os.path.join(self.dir, name), "wb") as f:
                f.write(b"old picture")
            if os.geteuid() == 0:
                os.chown(os.path.join(self.dir, name), NOBODY, NOBODY)
        os.chmod(self.dir, 0o755 if os.geteuid() == 0 else 0o555)
        try:
            def ordinary_and_limited():
                resource.setrlimit(resource.RLIMIT_FSIZE, (600, 600))
                as_ordinary_user()

            result = run(self.dir, "a.gif", "good.gif", preexec_fn=as_ordinary_user)
            limited = run(self.dir, "c.tga", preexec_fn=ordinary_and_limited)
        finally:
            os.chmod(self.dir, 0o755)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr.splitlines(), [
            "picvane-convert: a.gif: Couldn't open a.jpg for writing! (Permission denied)",
            "picvane-convert: good.gif: Couldn't open good.jpg for writing! (Permission denied)",
        ])
        self.assertEqual(limited.stderr, "picvane-convert: c.tga: Couldn't open c.jpg for "
                                         "writing! (Permission denied)\n")
        for name in targets:
            with open(os.path.join(self.dir, name), "rb") as f:
                self.assertEqual(f.read(), b"old picture", name)

    def test_special_files_are_refused_without_hanging(self):
        make_sources(self.dir)
        os.mkfifo(os.path.join(self.dir, "a.jpg"))
        os.mkfifo(os.path.join(self.dir, "pipe.gif"))
        result = run(self.dir, "a.gif", "pipe.gif", "c.tga", timeout=30)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout, "c.jpg\n")
        self.assertEqual(result.stderr.splitlines(), [
            "picvane-convert: a.gif: Couldn't open a.jpg for writing! (Invalid argument)",
            "picvane-convert: pipe.gif: Couldn't open pipe.gif for reading! (Invalid argument)",
        ])

    def test_file_size_limit_fails_the_file_and_leaves_nothing(self):
        make_sources(self.dir)

        def limited():
            resource.setrlimit(resource.RLIMIT_FSIZE, (600, 600))

        before = sorted(os.listdir(self.dir))
        result = run(self.dir, "a.gif", "c.tga", preexec_fn=limited)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout, "")
        lines = result.stderr.splitlines()
        self.assertEqual(len(lines), 2, result.stderr)
        for line, name in zip(lines, ("a.gif", "c.tga")):
            self.assertEqual(line, f"picvane-convert: {name}: Output file write error --- "
                                   "out of disk space? (File too large)")
        self.assertNotIn("signal", result.stderr)
        self.assertEqual(sorted(os.listdir(self.dir)), before)

    def test_usage_errors(self):
        for args in ([], ["-j", "0", "a.gif"], ["--quality", "101", "a.gif"],
                     ["--display-colors", "256", "a.gif"]):
            with self.subTest(args=args):
                result = run(self.dir, *args)
                self.assertEqual(result.returncode, 2)
                self.assertIn("usage: picvane-convert", result.stderr)


if __name__ == "__main__":
    unittest.main()
