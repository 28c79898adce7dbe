"""Batch conversion spread by GNU Parallel and by a Slurm job array, as the
README's recipes run it: the same JPEGs as one `--batch -j 2` run, and
reports that join into its report."""

import json
import os
import shutil
import subprocess
import tempfile
import unittest

from test_batch import make_sources

CONVERT = os.path.abspath(os.environ.get("PICVANE_CONVERT", "picvane-convert"))
SLURM_SCRIPT = os.path.join(os.path.dirname(__file__), "..", "..", "contrib", "slurm",
                            "picvane-convert-array.sh")
# Report fields that differ between two runs of the same conversion.
TIMING_FIELDS = {"milliseconds"}


def build_archive(directory, copies):
    """COPIES of each source under numbered names, names with a space, a
    newline and a byte that is not UTF-8, and one file that fails; the list
    of them all, NUL-terminated, as find -print0 writes it."""
    sources = make_sources(directory)
    names = []
    for i in range(copies):
        for source in sources:
            name = f"{i:03d} {source}"
            shutil.copy(os.path.join(directory, source), os.path.join(directory, name))
            names.append(os.fsencode(name))
    for odd in (b"new\nline.gif", b"caf\xe9.tga"):
        shutil.copy(os.path.join(directory, sources[0 if odd.endswith(b"gif") else 3]),
                    os.path.join(os.fsencode(directory), odd))
        names.insert(len(names) // 2, odd)
    with open(os.path.join(directory, "broken.gif"), "wb") as f:
        f.write(b"GIF89a cut short")
    names.insert(3, b"broken.gif")
    for source in sources:
        os.remove(os.path.join(directory, source))
    return names


def run(command, **options):
    """COMMAND's result with its output as text, bytes of names that are not
    UTF-8 kept as Python's os.fsdecode keeps them."""
    return subprocess.run(command, capture_output=True, text=True, errors="surrogateescape",
                          **options)


def write_list(path, names, separator=b"\0"):
    with open(path, "wb") as f:
        f.write(b"".join(name + separator for name in names))


def jpegs(directory):
    result = {}
    for name in os.listdir(os.fsencode(directory)):
        if name.endswith(b".jpg"):
            with open(os.path.join(os.fsencode(directory), name), "rb") as f:
                result[name] = f.read()
    return result


def read_report(path):
    with open(path, encoding="utf-8") as f:
        return [json.loads(line) for line in f]


def without_timing(entries):
    return [{k: v for k, v in entry.items() if k not in TIMING_FIELDS} for entry in entries]


def joined_reports(directory, pattern_prefix):
    """The parts in the order `ls -v` gives them, joined as the README does."""
    parts = run(f"ls -v {pattern_prefix}*.jsonl", shell=True, cwd=directory,
                check=True).stdout.split()
    entries = []
    for part in parts:
        entries += read_report(os.path.join(directory, part))
    return entries


class RecipeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.archive = os.path.join(cls.tmp.name, "archive")
        os.mkdir(cls.archive)
        cls.names = build_archive(cls.archive, 6)
        write_list(os.path.join(cls.archive, "list"), cls.names)
        # The reference: one run on this machine with two workers.
        cls.reference_dir = cls.copy_archive("reference")
        cls.reference = run([CONVERT, "--batch", "-j", "2", "-0", "--files-from", "list",
                             "--quiet", "--report", "report.jsonl"], cwd=cls.reference_dir)
        cls.reference_report = read_report(os.path.join(cls.reference_dir, "report.jsonl"))
        cls.reference_jpegs = jpegs(cls.reference_dir)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    @classmethod
    def copy_archive(cls, name):
        return shutil.copytree(os.fsencode(cls.archive), os.fsencode(os.path.join(cls.tmp.name,
                                                                                 name))).decode()

    def test_reference_run_converts_all_but_the_broken_file(self):
        self.assertEqual(self.reference.returncode, 1, self.reference.stderr)
        statuses = [entry["status"] for entry in self.reference_report]
        self.assertEqual(len(statuses), len(self.names))
        self.assertEqual(statuses.count("failed"), 1)
        self.assertEqual(statuses.count("converted"), len(self.names) - 1)
        self.assertEqual(len(self.reference_jpegs), len(self.names) - 1)

    def assert_same_as_reference(self, directory, report):
        self.assertEqual(jpegs(directory), self.reference_jpegs)
        self.assertEqual(without_timing(report), without_timing(self.reference_report))

    def test_gnu_parallel_on_several_job_slots(self):
        directory = self.copy_archive("parallel")
        os.mkdir(os.path.join(directory, "reports"))
        # The README's command with this machine for the hosts: ":" runs
        # locally, "3/" gives it three job slots.
        command = ["parallel", "--will-cite", "--pipe-part", "-a", "list", "--recend", r"\0",
                   "--block", "-4", "-S", "3/:", "--wd", ".",
                   "picvane-convert", "--batch", "-j", "1", "-0", "--files-from", "-", "--quiet",
                   "--report", "reports/part-{#}.jsonl"]
        env = dict(os.environ, PATH=os.path.dirname(CONVERT) + os.pathsep + os.environ["PATH"])
        result = run(command, cwd=directory, env=env)
        # GNU Parallel's exit status counts the jobs that failed: the one
        # with the broken file.
        self.assertEqual(result.returncode, 1, result.stderr)
        parts = os.listdir(os.path.join(directory, "reports"))
        self.assertGreaterEqual(len(parts), 6, parts)
        self.assert_same_as_reference(directory, joined_reports(directory, "reports/part-"))

    def run_slurm_tasks(self, directory, count, first_id=0, list_flag=()):
        results = []
        for task in range(first_id, first_id + count):
            env = dict(os.environ, SLURM_ARRAY_TASK_ID=str(task),
                       SLURM_ARRAY_TASK_COUNT=str(count), SLURM_ARRAY_TASK_MIN=str(first_id),
                       SLURM_CPUS_PER_TASK="2", PICVANE_CONVERT=CONVERT)
            results.append(run(["bash", SLURM_SCRIPT, *list_flag, "list", "reports", "--quiet"],
                               cwd=directory, env=env))
        return results

    def test_slurm_tasks_share_the_list_once(self):
        # From one task per file and fewer, to more tasks than files.
        for count in (1, 4, len(self.names), len(self.names) + 5):
            with self.subTest(count=count):
                directory = self.copy_archive(f"slurm-{count}")
                results = self.run_slurm_tasks(directory, count, 0, ["-0"])
                failed = [r for r in results if r.returncode != 0]
                self.assertEqual(len(failed), 1, [r.stderr for r in failed])
                self.assertEqual(failed[0].returncode, 1)
                self.assertEqual(len(os.listdir(os.path.join(directory, "reports"))), count)
                self.assert_same_as_reference(directory, joined_reports(directory,
                                                                        "reports/part-"))

    def test_slurm_list_of_lines_with_ids_from_one(self):
        directory = self.copy_archive("slurm-lines")
        names = [name for name in self.names if b"\n" not in name]
        write_list(os.path.join(directory, "list"), names, b"\n")
        results = self.run_slurm_tasks(directory, 3, 1)
        self.assertEqual(sorted(r.returncode for r in results), [0, 0, 1])
        report = joined_reports(directory, "reports/part-")
        expected = [e for e in self.reference_report if "\n" not in e["source"]]
        self.assertEqual(without_timing(report), without_timing(expected))

    def test_slurm_values_are_decimal_numbers_and_cpus_beyond_the_limit_still_convert(self):
        directory = self.copy_archive("slurm-values")
        clean = {k: v for k, v in os.environ.items() if not k.startswith("SLURM_")}
        marker = os.path.join(directory, "ran")
        for name in ("SLURM_ARRAY_TASK_ID", "SLURM_ARRAY_TASK_COUNT", "SLURM_ARRAY_TASK_MIN",
                     "SLURM_CPUS_PER_TASK"):
            for value in (f"a[$(touch {marker})]", "1+1", "-1"):
                with self.subTest(name=name, value=value):
                    env = dict(clean, SLURM_ARRAY_TASK_ID="0", SLURM_ARRAY_TASK_COUNT="1",
                               PICVANE_CONVERT=CONVERT)
                    env[name] = value
                    result = run(["bash", SLURM_SCRIPT, "-0", "list", "reports"],
                                 cwd=directory, env=env)
                    self.assertEqual(result.returncode, 2)
                    self.assertIn(f"{name} is not a decimal number", result.stderr)
                    self.assertFalse(os.path.exists(marker))
                    self.assertFalse(os.path.exists(os.path.join(directory, "reports")))
        # A node with more CPUs than the converter takes workers.
        env = dict(clean, SLURM_ARRAY_TASK_ID="08", SLURM_ARRAY_TASK_COUNT="1",
                   SLURM_ARRAY_TASK_MIN="08", SLURM_CPUS_PER_TASK="512", PICVANE_CONVERT=CONVERT)
        result = run(["bash", SLURM_SCRIPT, "-0", "list", "reports", "--quiet"], cwd=directory,
                     env=env)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assert_same_as_reference(directory, joined_reports(directory, "reports/part-"))

    def test_slurm_refuses_what_is_not_its_array(self):
        directory = self.copy_archive("slurm-refused")
        for env in ({"SLURM_ARRAY_TASK_ID": "4", "SLURM_ARRAY_TASK_COUNT": "4"},
                    {"SLURM_ARRAY_TASK_ID": "0", "SLURM_ARRAY_TASK_COUNT": "0"},
                    {"SLURM_ARRAY_TASK_COUNT": "4"}):
            with self.subTest(env=env):
                clean = {k: v for k, v in os.environ.items() if not k.startswith("SLURM_")}
                result = run(["bash", SLURM_SCRIPT, "-0", "list", "reports"], cwd=directory,
                             env=dict(clean, **env))
                self.assertNotEqual(result.returncode, 0)
                self.assertRegex(result.stderr,
                                 r"not (a job array task|one of \d+ consecutive tasks)")
                self.assertFalse(os.path.exists(os.path.join(directory, "reports")))


if __name__ == "__main__":
    unittest.main()
