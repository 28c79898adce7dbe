"""picvane-convert as scripts use it: messages that name the file and the
system's reason, --version, batch lists of any names, the JSON lines report,
resuming an interrupted batch, and standard input and output as files."""

import json
import os
import re
import select
import shutil
import signal
import subprocess
import tempfile
import threading
import time
import unittest

from PIL import Image

from test_batch import photo_like

CONVERT = os.environ.get("PICVANE_CONVERT", "picvane-convert")
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")


def project_version():
    with open(os.path.join(ROOT, "CMakeLists.txt")) as f:
        return re.search(r"project\(picvane VERSION (\S+)", f.read()).group(1)


def read(path):
    with open(path, "rb") as f:
        return f.read()


class ScriptingTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def path(self, name):
        return os.path.join(os.fsencode(self.dir), os.fsencode(name))

    def run_here(self, *args, stdin=None):
        return subprocess.run([CONVERT, *args], cwd=self.dir, input=stdin, capture_output=True,
                              timeout=300)

    def gif(self, name, seed=3, size=(61, 47)):
        photo_like(*size, seed).quantize(64).save(self.path(name), format="GIF")

    def test_each_message_names_its_file_and_the_reason_with_its_exit_status(self):
        Image.new("RGB", (20, 10), (200, 40, 10)).save(self.path("ok.jpg"), format="JPEG")
        with open(self.path("bad.jpg"), "w") as f:
            f.write("garbage, not a picture\n")
        os.mkdir(self.path("folder"))
        cases = [
            ("missing input", ["nonexist.jpg", "o.bmp"], 1,
             "picvane-convert: nonexist.jpg: No such file or directory\n"),
            ("not a JPEG", ["bad.jpg", "o.bmp"], 1,
             "picvane-convert: bad.jpg: Not a JPEG file: starts with 0x67 0x61\n"),
            ("output cannot be created", ["ok.jpg", "/nonexist/o.bmp"], 1,
             "picvane-convert: /nonexist/o.bmp: cannot create: No such file or directory\n"),
            ("input is a directory", ["folder", "o.bmp"], 1,
             "picvane-convert: folder: Is a directory\n"),
            ("batch line", ["--batch", "missing.gif"], 1,
             "picvane-convert: missing.gif: Couldn't open missing.gif for reading!"
             " (No such file or directory)\n"),
            ("list cannot be opened", ["--batch", "--files-from", "nolist"], 1,
             "picvane-convert: nolist: No such file or directory\n"),
            ("report cannot be created", ["--batch", "--report", "/nonexist/r.jsonl", "a.gif"],
             1, "picvane-convert: /nonexist/r.jsonl: cannot create: No such file or directory\n"),
        ]
        for name, args, status, stderr in cases:
            with self.subTest(name):
                result = self.run_here(*args)
                self.assertEqual(result.returncode, status)
                self.assertEqual(result.stderr.decode(), stderr)
                self.assertEqual(result.stdout, b"")
        self.assertFalse(os.path.exists(self.path("o.bmp")))
        usage = self.run_here("--batch", "-0")
        self.assertEqual(usage.returncode, 2)
        self.assertTrue(usage.stderr.startswith(
            b"picvane-convert: --batch needs at least one FILE or --files-from\nusage: "))

    def test_version_is_the_projects_and_help_names_every_scripting_option(self):
        for args in (["--version"], ["--batch", "--version"]):
            result = self.run_here(*args)
            self.assertEqual(result.returncode, 0)
            self.assertEqual(result.stdout.decode(), f"picvane-convert {project_version()}\n")
        shown = self.run_here("--help").stdout.decode()
        for option in ("--version", "--files-from", "-0", "--report", "--skip-up-to-date",
                       "--keep-metadata", "--auto-orient", "standard input"):
            self.assertIn(option, shown)

    def test_files_from_takes_any_bytes_in_names(self):
        names = [b"line\nbreak.gif", b"caf\xe9.gif", b"with space.gif", b"-dash.gif"]
        for k, name in enumerate(names):
            self.gif(name, seed=k + 3)
        # The same names given on the command line give the reference files.
        reference = os.path.join(os.fsencode(self.dir), b"reference")
        os.mkdir(reference)
        for name in names:
            shutil.copy(self.path(name), reference)
        direct = subprocess.run([CONVERT, "--batch", "-j", "2", "--", *names], cwd=reference,
                                capture_output=True, timeout=300)
        self.assertEqual(direct.returncode, 0, direct.stderr)

        listed = b"".join(name + b"\0" for name in names) + b"\0"
        with open(self.path("list0"), "wb") as f:
            f.write(listed)
        for source in (["--files-from", "-"], ["--files-from", "list0"]):
            with self.subTest(source[1]):
                for name in names:
                    target = self.path(name[:-3] + b"jpg")
                    if os.path.exists(target):
                        os.remove(target)
                result = self.run_here("--batch", "-j", "2", "-0", *source, stdin=listed)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout, b"".join(n[:-3] + b"jpg\n" for n in names))
                for name in names:
                    jpeg = name[:-3] + b"jpg"
                    self.assertEqual(read(self.path(jpeg)), read(os.path.join(reference, jpeg)))
        # One a line: a space and a Latin-1 byte are part of the name, an
        # empty line is skipped.
        os.remove(self.path(b"with space.jpg"))
        os.remove(self.path(b"caf\xe9.jpg"))
        result = self.run_here("--batch", "--files-from", "-",
                               stdin=b"with space.gif\n\ncaf\xe9.gif\n")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, b"with space.jpg\ncaf\xe9.jpg\n")

    def test_report_lines_are_json_and_agree_with_the_files(self):
        for name in ("a.gif", "b.gif", b"caf\xe9.gif"):
            self.gif(name)
        with Image.open(self.path("a.gif")) as img:
            img.convert("RGB").save(self.path("c.tga"), format="TGA")
        data = read(self.path("a.gif"))
        with open(self.path("broken.gif"), "wb") as f:
            f.write(data[:len(data) // 2])
        listed = [b"a.gif", b"broken.gif", b"missing.tga", b"notes.txt", b"caf\xe9.gif",
                  b"c.tga", b"a.gif", b"sub/../b.gif"]
        result = self.run_here("--batch", "-j", "3", "--report", "report.jsonl",
                               "--files-from", "-", stdin=b"\n".join(listed))
        self.assertEqual(result.returncode, 1)
        raw = read(self.path("report.jsonl"))
        raw.decode("utf-8")  # valid UTF-8 whatever the names
        lines = [json.loads(line) for line in raw.splitlines()]
        # Each name once, in list order.
        self.assertEqual([os.fsencode(line["source"]) for line in lines],
                         [b"a.gif", b"broken.gif", b"missing.tga", b"notes.txt",
                          b"caf\xe9.gif", b"c.tga", b"sub/../b.gif"])
        expected = {
            b"a.gif": ("converted", ""),
            b"broken.gif": ("failed", "Premature EOF in GIF file"),
            b"missing.tga": ("failed", "Couldn't open missing.tga for reading!"
                                      " (No such file or directory)"),
            b"notes.txt": ("failed", "not a GIF or Targa file name"),
            b"caf\xe9.gif": ("converted", ""),
            b"c.tga": ("converted", ""),
            b"sub/../b.gif": ("failed", "Couldn't open sub/../b.gif for reading!"
                                       " (No such file or directory)"),
        }
        for line in lines:
            source = os.fsencode(line["source"])
            with self.subTest(source):
                self.assertEqual(set(line), {"source", "target", "status", "message", "bytes",
                                             "milliseconds"})
                status, message = expected[source]
                self.assertEqual((line["status"], line["message"]), (status, message))
                self.assertIsInstance(line["milliseconds"], int)
                self.assertGreaterEqual(line["milliseconds"], 0)
                if source == b"notes.txt":
                    self.assertIsNone(line["target"])
                    continue
                target = os.fsencode(line["target"])
                self.assertEqual(target, source[:-3] + b"jpg")
                if status == "converted":
                    self.assertEqual(line["bytes"], os.path.getsize(self.path(target)))
                else:
                    self.assertEqual(line["bytes"], 0)
        self.assertEqual(result.stdout, b"a.jpg\ncaf\xe9.jpg\nc.jpg\n")

    def test_report_line_is_written_as_its_file_ends(self):
        for name in ("a.gif", "b.gif", "c.gif"):
            self.gif(name)
        report = self.path("follow.jsonl")
        process = subprocess.Popen([CONVERT, "--batch", "-j", "1", "--files-from", "-",
                                    "--report", report], cwd=self.dir, stdin=subprocess.PIPE,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            for count, name in enumerate((b"a.gif", b"b.gif", b"c.gif"), 1):
                # The next name is not written until the report shows this one.
                process.stdin.write(name + b"\n")
                process.stdin.flush()
                deadline = time.monotonic() + 60
                while (not os.path.exists(report)
                       or read(report).count(b"\n") < count):
                    self.assertLess(time.monotonic(), deadline, f"no line for {name}")
                    time.sleep(0.01)
                last = json.loads(read(report).splitlines()[-1])
                self.assertEqual((last["source"], last["status"]), (name.decode(), "converted"))
            process.stdin.close()
            self.assertEqual(process.wait(timeout=60), 0)
        finally:
            process.kill()
            process.wait()

    def test_report_never_replaces_a_file_of_the_run_or_one_that_is_no_report(self):
        for name in ("a.gif", "b.gif"):
            self.gif(name)
        with Image.open(self.path("a.gif")) as img:
            img.convert("RGB").save(self.path("c.tga"), format="TGA")
            img.convert("RGB").save(self.path("d.tga"), format="TGA")
            img.convert("RGB").save(self.path("c.jpg"), format="JPEG")
        with open(self.path("list.txt"), "wb") as f:
            f.write(b"a.gif\n")
        os.link(self.path("list.txt"), self.path("list-link.txt"))
        not_a_report = "refused as the report: it is neither empty nor a report"
        of_the_run = "refused as the report: it is a file of the run"
        cases = [
            # --report's name forgotten before a glob: the first Targa.
            ("another picture", ["--report", "c.tga", "d.tga"], "c.tga", not_a_report),
            ("the list", ["--files-from", "list.txt", "--report", "list.txt"], "list.txt",
             of_the_run),
            ("the list by another link",
             ["--files-from", "list.txt", "--report", "list-link.txt"], "list-link.txt",
             of_the_run),
            ("an older target", ["--report", "c.jpg", "c.tga"], "c.jpg", of_the_run),
            ("an older file, not a target", ["--report", "c.jpg", "d.tga"], "c.jpg",
             not_a_report),
            ("a source", ["--report", "b.gif", "b.gif"], "b.gif", of_the_run),
            ("a new target", ["--report", "d.jpg", "d.tga"], "d.jpg", of_the_run),
        ]
        for label, args, report, message in cases:
            with self.subTest(label):
                before = {n: read(self.path(n)) for n in os.listdir(self.dir)}
                result = self.run_here("--batch", *args)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stdout, b"")
                self.assertEqual(result.stderr.decode(),
                                 f"picvane-convert: {report}: {message}\n")
                self.assertEqual({n: read(self.path(n)) for n in os.listdir(self.dir)}, before)

        # An earlier report is replaced; a listed name whose target is the
        # report fails and leaves the report whole.
        result = self.run_here("--batch", "--report", "run.jsonl", "a.gif")
        self.assertEqual(result.returncode, 0, result.stderr)
        result = self.run_here("--batch", "--report", "run.jsonl", "--files-from", "-",
                               stdin=b"b.gif\nrun.gif\n")
        self.assertEqual(result.returncode, 1)
        os.rename(self.path("run.jsonl"), self.path("run.tga"))
        result = self.run_here("--batch", "--report", "run.jpg", "--files-from", "-",
                               stdin=b"b.gif\nrun.tga\n")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, b"picvane-convert: run.tga: its target is the report\n")
        lines = [json.loads(line) for line in read(self.path("run.jpg")).splitlines()]
        self.assertEqual([(line["source"], line["status"]) for line in lines],
                         [("b.gif", "converted"), ("run.tga", "failed")])

    def test_a_second_run_never_writes_the_report_a_first_one_is_writing(self):
        self.gif("a.gif")
        self.gif("b.gif")
        report = self.path("shared.jsonl")
        first = subprocess.Popen([CONVERT, "--batch", "--files-from", "-", "--report", report],
                                 cwd=self.dir, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        try:
            first.stdin.write(b"a.gif\n")
            first.stdin.flush()
            deadline = time.monotonic() + 60
            while not os.path.exists(report) or read(report).count(b"\n") < 1:
                self.assertLess(time.monotonic(), deadline, "no line for a.gif")
                time.sleep(0.01)
            second = self.run_here("--batch", "--report", report, "b.gif")
            self.assertEqual(second.returncode, 1)
            self.assertEqual(second.stderr, b"picvane-convert: " + report +
                             b": refused as the report: another run is writing it\n")
            first.stdin.close()
            self.assertEqual(first.wait(timeout=60), 0)
        finally:
            first.kill()
            first.wait()
        self.assertEqual([json.loads(line)["source"] for line in read(report).splitlines()],
                         ["a.gif"])
        self.assertFalse(os.path.exists(self.path("b.jpg")))

    def test_ctrl_c_while_waiting_for_names_stops_the_run(self):
        process = subprocess.Popen([CONVERT, "--batch", "--files-from", "-"], cwd=self.dir,
                                   stdin=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            time.sleep(0.3)
            process.send_signal(signal.SIGINT)
            # The list stays open: the signal alone ends the run.
            self.assertEqual(process.wait(timeout=30), -signal.SIGINT)
            self.assertEqual(process.stderr.read(), b"picvane-convert: interrupted\n")
        finally:
            process.kill()
            process.communicate()

    def test_skip_up_to_date_takes_only_a_jpeg_with_content(self):
        # Targets newer than their sources that are no JPEG: each is tried
        # (and fails, or is replaced), never skipped.
        for name in ("folder", "fifo", "empty", "real"):
            self.gif(name + ".gif")
        os.mkdir(self.path("folder.jpg"))
        os.mkfifo(self.path("fifo.jpg"))
        open(self.path("empty.jpg"), "wb").close()
        self.run_here("--batch", "real.gif")
        later = time.time() + 100
        for name in ("folder.jpg", "fifo.jpg", "empty.jpg", "real.jpg"):
            os.utime(self.path(name), (later, later))
        result = self.run_here("--batch", "--skip-up-to-date", "--report", "r.jsonl",
                               "folder.gif", "fifo.gif", "empty.gif", "real.gif")
        statuses = {json.loads(line)["source"]: json.loads(line)["status"]
                    for line in read(self.path("r.jsonl")).splitlines()}
        self.assertEqual(statuses, {"folder.gif": "failed", "fifo.gif": "failed",
                                    "empty.gif": "converted", "real.gif": "skipped"})
        self.assertEqual(result.stdout, b"empty.jpg\n")
        self.assertGreater(os.path.getsize(self.path("empty.jpg")), 0)

    def test_closed_standard_output_or_error_never_reaches_the_report(self):
        self.gif("a.gif")
        with open(self.path("broken.gif"), "wb") as f:
            f.write(b"GIF89a")
        for closed in (1, 2):
            with self.subTest(closed=closed):
                result = subprocess.run(
                    [CONVERT, "--batch", "--report", "r.jsonl", "a.gif", "broken.gif"],
                    cwd=self.dir, capture_output=True, timeout=300,
                    preexec_fn=lambda fd=closed: os.close(fd))
                self.assertEqual(result.returncode, 1)
                lines = read(self.path("r.jsonl")).splitlines()
                self.assertEqual([json.loads(line)["source"] for line in lines],
                                 ["a.gif", "broken.gif"])

    def start(self, *args, stdin=subprocess.DEVNULL):
        # Unbuffered, so closing a list the run has stopped reading flushes nothing.
        return subprocess.Popen([CONVERT, "--batch", *args], cwd=self.dir, stdin=stdin,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, bufsize=0,
                                start_new_session=True)

    def wait_until_signals_are_held(self, process):
        """The run holds its stop signals once its pool has started."""
        deadline = time.monotonic() + 60
        while True:
            with open(f"/proc/{process.pid}/status") as f:
                blocked = next(int(line.split()[1], 16) for line in f
                               if line.startswith("SigBlk:"))
            if blocked & (1 << (signal.SIGINT - 1)):
                return
            self.assertLess(time.monotonic(), deadline, "the pool never started")
            time.sleep(0.01)

    def test_endless_lists_end_or_stop_on_a_signal(self):
        # Bytes without a newline are no list: the run ends at once.
        result = self.run_here("--batch", "--files-from", "/dev/zero")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr,
                         b"picvane-convert: /dev/zero: cannot read: File name too long\n")

        # Endless empty names, endless names that need no worker, and one
        # name given for ever: each stops on a signal.
        self.gif("s.gif")
        for label, args, stdin in (
                ("empty names", ["-0", "--files-from", "/dev/zero"], None),
                ("not convertible", ["--files-from", "-"], b"notes.txt\n"),
                ("one name", ["--files-from", "-"], b"s.gif\n")):
            for stop in (signal.SIGINT, signal.SIGTERM):
                with self.subTest(label, signal=stop):
                    process = self.start(*args, stdin=subprocess.PIPE if stdin else None)
                    feeder = None
                    if stdin:
                        def feed(pipe=process.stdin, line=stdin):
                            try:
                                while True:
                                    pipe.write(line * 1000)
                            except (BrokenPipeError, ValueError, OSError):
                                pass
                        feeder = threading.Thread(target=feed, daemon=True)
                        feeder.start()
                    try:
                        if label == "one name":
                            # Its JPEG is printed while the list goes on.
                            ready, _, _ = select.select([process.stdout], [], [], 60)
                            self.assertTrue(ready, "s.jpg never printed")
                            self.assertEqual(process.stdout.readline(), b"s.jpg\n")
                        self.wait_until_signals_are_held(process)
                        os.killpg(process.pid, stop)
                        self.assertEqual(process.wait(timeout=30), -stop)
                    finally:
                        if process.poll() is None:
                            os.killpg(process.pid, signal.SIGKILL)
                        process.wait()
                        if feeder:
                            process.stdin.close()
                            feeder.join()

    def test_memory_does_not_grow_with_the_list(self):
        # A million different names, none of which needs a worker.
        def names(count):
            return b"".join(b"dir/a name of some length %07d.txt\n" % k for k in range(count))

        # A sanitizer build sets freed memory aside for a while; without that
        # quarantine it is reused as in a release build.
        environment = dict(os.environ)
        environment["ASAN_OPTIONS"] = ":".join(
            filter(None, [environment.get("ASAN_OPTIONS"), "quarantine_size_mb=0"]))
        peaks = []
        for count in (10_000, 1_000_000):
            process = subprocess.Popen([CONVERT, "--batch", "--files-from", "-"], cwd=self.dir,
                                       env=environment, stdin=subprocess.PIPE,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            process.stdin.write(names(count))
            process.stdin.close()
            _, status, usage = os.wait4(process.pid, 0)
            process.returncode = os.waitstatus_to_exitcode(status)
            self.assertEqual(process.returncode, 1)
            peaks.append(usage.ru_maxrss)
        # Kilobytes: the long list may cost a little more, never by its length.
        self.assertLess(peaks[1], peaks[0] + 8 * 1024, peaks)

    def test_skip_up_to_date_resumes_an_interrupted_run(self):
        names = [f"p{k:02d}.gif" for k in range(12)]
        for k, name in enumerate(names):
            self.gif(name, seed=k + 3, size=(1600, 1200) if k == 3 else (160, 120))
        listed = "".join(name + "\n" for name in names).encode()
        with open(self.path("list"), "wb") as f:
            f.write(listed)
        # The first run gets four names, the fourth a large one, and is
        # interrupted as it converts that one or waits for more.
        process = subprocess.Popen([CONVERT, "--batch", "-j", "1", "--files-from", "-"],
                                   cwd=self.dir, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, start_new_session=True)
        process.stdin.write(listed[:listed.index(b"p04")])
        process.stdin.flush()
        deadline = time.monotonic() + 60
        while not os.path.exists(self.path("p03.jpg")):
            self.assertLess(time.monotonic(), deadline, "the large file was never started")
            time.sleep(0.001)
        os.killpg(process.pid, signal.SIGINT)
        out, err = process.communicate(timeout=60)
        self.assertEqual(process.returncode, -signal.SIGINT)
        self.assertIn(b"interrupted", err)
        done = sorted(n for n in os.listdir(self.dir) if n.endswith(".jpg"))
        self.assertEqual(out.decode().split(), done)
        self.assertIn("p02.jpg", done)
        self.assertNotIn("p04.jpg", done)
        before = {n: os.stat(self.path(n)).st_mtime_ns for n in done}
        for name in done:
            self.assertTrue(read(self.path(name)).endswith(b"\xff\xd9"), name)

        result = self.run_here("--batch", "-j", "2", "--skip-up-to-date", "--files-from",
                               "list", "--report", "again.jsonl")
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = [json.loads(line) for line in read(self.path("again.jsonl")).splitlines()]
        self.assertEqual([line["source"] for line in lines], names)
        skipped = sorted(line["target"] for line in lines if line["status"] == "skipped")
        converted = [line["target"] for line in lines if line["status"] == "converted"]
        self.assertEqual(skipped, done)
        self.assertEqual(sorted(skipped + converted), [n[:-3] + "jpg" for n in names])
        self.assertEqual(result.stdout.decode().split(), converted)
        for name in done:
            self.assertEqual(os.stat(self.path(name)).st_mtime_ns, before[name], name)

        # A source changed since its JPEG was written is converted again;
        # without the option every file is.
        os.utime(self.path("p00.gif"))
        again = self.run_here("--batch", "--skip-up-to-date", "--files-from", "list")
        self.assertEqual(again.stdout, b"p00.jpg\n")
        everything = self.run_here("--batch", "--files-from", "list")
        self.assertEqual(everything.stdout.decode().split(), [n[:-3] + "jpg" for n in names])


class StreamsTest(unittest.TestCase):
    """"-" as INPUT and OUTPUT: the bytes files give, temporary files gone."""
    INPUTS = {"j": ("src.jpg", "JPEG"), "g": ("src.gif", "GIF"), "t": ("src.tga", "TGA")}

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name
        self.temp = os.path.join(self.dir, "temp")
        os.mkdir(self.temp)
        picture = photo_like(23, 17, 5)
        for name, kind in self.INPUTS.values():
            (picture.quantize(64) if kind == "GIF" else picture).save(
                os.path.join(self.dir, name), format=kind)

    def tearDown(self):
        self.tmp.cleanup()

    def run_here(self, *args, stdin=None, stdout=subprocess.PIPE):
        return subprocess.run([CONVERT, "--temp-dir", self.temp, *args], cwd=self.dir,
                              input=stdin, stdout=stdout, stderr=subprocess.PIPE, timeout=300)

    def assert_no_temporary_file(self):
        self.assertEqual(os.listdir(self.temp), [])

    def test_pipes_give_the_bytes_files_give_in_every_format(self):
        for letter, (source, _) in self.INPUTS.items():
            source_bytes = read(os.path.join(self.dir, source))
            for out in "jgtbo":
                with self.subTest(input=letter, output=out):
                    result = self.run_here("-f", out, source, "file.out")
                    self.assertEqual((result.returncode, result.stderr), (0, b""))
                    expected = read(os.path.join(self.dir, "file.out"))
                    piped_in = self.run_here("-i", letter, "-f", out, "-", "in.out",
                                             stdin=source_bytes)
                    self.assertEqual((piped_in.returncode, piped_in.stderr), (0, b""))
                    self.assertEqual(read(os.path.join(self.dir, "in.out")), expected)
                    piped_out = self.run_here("-f", out, source, "-")
                    self.assertEqual((piped_out.returncode, piped_out.stderr), (0, b""))
                    self.assertEqual(piped_out.stdout, expected)
                    both = self.run_here("-i", letter, "-f", out, "-", "-", stdin=source_bytes)
                    self.assertEqual((both.returncode, both.stderr, both.stdout),
                                     (0, b"", expected))
                    self.assert_no_temporary_file()

    def test_messages_name_the_streams_and_leave_nothing_behind(self):
        cases = [
            ("not a picture", ["-", "o.bmp"], b"garbage\n", 1,
             "picvane-convert: standard input: Not a JPEG file: starts with 0x67 0x61\n"),
            ("empty", ["-i", "g", "-", "o.bmp"], b"", 1,
             "picvane-convert: standard input: Not a GIF file\n"),
            ("no output format", ["src.jpg", "-"], None, 2,
             "picvane-convert: cannot tell the output format of standard output; use -f\n"),
            ("no temporary directory", ["--temp-dir", "/nonexist", "-", "o.bmp"], b"x", 1,
             "picvane-convert: standard input: cannot create a temporary file in /nonexist: "
             "No such file or directory\n"),
            ("no temporary directory for the output", ["--temp-dir", "/nonexist", "src.jpg",
                                                       "-f", "b", "-"], None, 1,
             "picvane-convert: standard output: cannot create a temporary file in /nonexist: "
             "No such file or directory\n"),
        ]
        for name, args, stdin, status, message in cases:
            with self.subTest(name):
                result = self.run_here(*args, stdin=stdin)
                self.assertEqual(result.returncode, status)
                self.assertEqual(result.stderr.decode().split("usage:")[0], message)
                self.assertEqual(result.stdout, b"")
                self.assertFalse(os.path.exists(os.path.join(self.dir, "o.bmp")))
                self.assert_no_temporary_file()

    def test_interrupt_while_reading_standard_input_removes_the_spool(self):
        process = subprocess.Popen([CONVERT, "--temp-dir", self.temp, "-", "o.bmp"],
                                   cwd=self.dir, stdin=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            source = read(os.path.join(self.dir, "src.jpg"))
            process.stdin.write(source[:len(source) // 2])
            process.stdin.flush()
            deadline = time.monotonic() + 60
            while not os.listdir(self.temp):
                self.assertLess(time.monotonic(), deadline, "standard input was never spooled")
                time.sleep(0.001)
            process.send_signal(signal.SIGINT)
            # The pipe stays open: the signal alone ends the run.
            self.assertEqual(process.wait(timeout=30), -signal.SIGINT)
        finally:
            process.kill()
            process.communicate()
        self.assert_no_temporary_file()
        self.assertFalse(os.path.exists(os.path.join(self.dir, "o.bmp")))

    def test_a_closed_pipe_ends_with_a_message_and_status_1(self):
        for k in range(3):
            photo_like(40, 30, k).quantize(64).save(os.path.join(self.dir, f"b{k}.gif"))
        cases = [
            ("conversion", ["-f", "b", "src.jpg", "-"],
             "picvane-convert: standard output: cannot write: Broken pipe\n"),
            ("help", ["--help"], "picvane-convert: standard output: Broken pipe\n"),
            ("batch", ["--batch", "-j", "1", "b0.gif", "b1.gif", "b2.gif"],
             "picvane-convert: standard output: Broken pipe\n"),
        ]
        for name, args, message in cases:
            with self.subTest(name):
                reader, writer = os.pipe()
                os.close(reader)
                try:
                    result = self.run_here(*args, stdout=writer)
                finally:
                    os.close(writer)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr.decode(), message)
                self.assert_no_temporary_file()


if __name__ == "__main__":
    unittest.main()
