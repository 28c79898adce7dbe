"""Batch conversion spread by GNU Parallel and by a Slurm job array, as the
README's recipes run it: the same JPEGs as one `--batch -j 2` run, and
reports that join into its report. GNU Parallel also runs through an sshd,
and the array on a one-node Slurm with munged, both started here in the
test's own folder and stopped by their pids."""

import json
import os
import shutil
import socket
import subprocess
import tempfile
import time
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


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Daemons:
    """Daemons run in the foreground, each logging to a file of its own, and
    stopped by their pids, the last started first."""

    def __init__(self, folder):
        self.folder = folder
        self.processes = []

    def start(self, name, command, env=None):
        with open(os.path.join(self.folder, f"{name}.out"), "wb") as log:
            process = subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT,
                                       stdin=subprocess.DEVNULL, env=env,
                                       start_new_session=True)
        self.processes.append((name, process))

    def stop(self):
        for _, process in reversed(self.processes):
            process.terminate()
            try:
                process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        self.processes = []

    def logs(self):
        text = ""
        for name in sorted(os.listdir(self.folder)):
            if name.endswith((".out", ".log")):
                with open(os.path.join(self.folder, name), errors="replace") as f:
                    text += f"--- {name}\n{f.read()[-3000:]}"
        return text

    def wait_until(self, ready, what, timeout=60):
        deadline = time.monotonic() + timeout
        while not ready():
            for name, process in self.processes:
                if process.poll() is not None:
                    raise AssertionError(f"{name} ended while waiting for {what}\n{self.logs()}")
            if time.monotonic() > deadline:
                raise AssertionError(f"no {what} after {timeout} s\n{self.logs()}")
            time.sleep(0.05)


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

    def daemons_in(self, name):
        folder = os.path.join(self.tmp.name, name)
        os.mkdir(folder)
        daemons = Daemons(folder)
        self.addCleanup(daemons.stop)
        return folder, daemons

    @unittest.skipUnless(os.geteuid() == 0, "sshd serves logins as root only")
    def test_gnu_parallel_through_ssh(self):
        directory = self.copy_archive("parallel-ssh")
        os.mkdir(os.path.join(directory, "reports"))
        folder, daemons = self.daemons_in("sshd")
        for key in ("host_key", "user_key"):
            subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f",
                            os.path.join(folder, key)], check=True)
        shutil.copy(os.path.join(folder, "user_key.pub"), os.path.join(folder, "authorized_keys"))
        port = free_port()
        with open(os.path.join(folder, "sshd_config"), "w") as f:
            f.write(f"""Port {port}
ListenAddress 127.0.0.1
HostKey {folder}/host_key
PidFile {folder}/sshd.pid
AuthorizedKeysFile {folder}/authorized_keys
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
PermitRootLogin prohibit-password
SetEnv PATH={os.path.dirname(CONVERT)}:/usr/bin:/bin
""")
        with open(os.path.join(folder, "host_key.pub")) as f:
            host_key = f.read()
        with open(os.path.join(folder, "known_hosts"), "w") as f:
            f.write(f"[127.0.0.1]:{port} {host_key}")
        with open(os.path.join(folder, "ssh_config"), "w") as f:
            f.write(f"""Host picvane-test
  HostName 127.0.0.1
  Port {port}
  User root
  IdentityFile {folder}/user_key
  IdentitiesOnly yes
  UserKnownHostsFile {folder}/known_hosts
  StrictHostKeyChecking yes
  BatchMode yes
""")
        # sshd's privilege separation directory is fixed where it was built;
        # it stays, as a run of the same test at once may need it.
        os.makedirs("/run/sshd", mode=0o755, exist_ok=True)
        daemons.start("sshd", ["/usr/sbin/sshd", "-D", "-e", "-f",
                               os.path.join(folder, "sshd_config")])
        ssh = ["ssh", "-F", os.path.join(folder, "ssh_config")]
        daemons.wait_until(lambda: run([*ssh, "picvane-test", "true"]).returncode == 0,
                           "login through sshd")
        # The README's command, with that login and this machine for the hosts.
        command = ["parallel", "--will-cite", "--ssh", " ".join(ssh), "--pipe-part", "-a",
                   "list", "--recend", r"\0", "--block", "-4", "-S", "2/picvane-test,1/:",
                   "--wd", ".", "picvane-convert", "--batch", "-j", "1", "-0", "--files-from",
                   "-", "--quiet", "--report", "reports/part-{#}.jsonl"]
        env = dict(os.environ, PATH=os.path.dirname(CONVERT) + os.pathsep + os.environ["PATH"])
        result = run(command, cwd=directory, env=env, timeout=300)
        self.assertEqual(result.returncode, 1, result.stderr + daemons.logs())
        self.assert_same_as_reference(directory, joined_reports(directory, "reports/part-"))
        daemons.stop()
        with open(os.path.join(folder, "sshd.out")) as f:
            logins = f.read().count("Accepted publickey for root")
        # The login that checked sshd was up, and the jobs sent through it.
        self.assertGreaterEqual(logins, 2)

    @unittest.skipUnless(os.geteuid() == 0, "slurmd runs jobs as root only")
    def test_slurm_array_on_a_real_one_node_cluster(self):
        directory = self.copy_archive("slurm-cluster-archive")
        folder, daemons = self.daemons_in("slurm")
        # munged wants every directory on its socket's path open to all.
        for path in (self.tmp.name, folder):
            os.chmod(path, 0o755)
        munge = os.path.join(folder, "munge")
        os.mkdir(munge, 0o755)
        subprocess.run(["mungekey", "--create", "--keyfile", os.path.join(munge, "key")],
                       check=True)
        socket_path = os.path.join(munge, "socket")
        daemons.start("munged", ["munged", "--foreground", "--key-file", os.path.join(munge, "key"),
                                 "--socket", socket_path, "--pid-file",
                                 os.path.join(munge, "pid"), "--log-file",
                                 os.path.join(folder, "munged.log"), "--seed-file",
                                 os.path.join(munge, "seed")])
        daemons.wait_until(lambda: os.path.exists(socket_path), "munge socket")

        host = run(["hostname", "-s"], check=True).stdout.strip()
        node = run(["slurmd", "-C"], check=True).stdout.splitlines()[0]
        self.assertTrue(node.startswith(f"NodeName={host} "), node)
        for sub in ("state", "spool"):
            os.mkdir(os.path.join(folder, sub))
        config = os.path.join(folder, "slurm.conf")
        with open(config, "w") as f:
            f.write(f"""ClusterName=picvanetest
SlurmctldHost={host}
SlurmctldPort={free_port()}
SlurmdPort={free_port()}
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket={socket_path}
StateSaveLocation={folder}/state
SlurmdSpoolDir={folder}/spool
SlurmctldPidFile={folder}/slurmctld.pid
SlurmdPidFile={folder}/slurmd.pid
SlurmctldLogFile={folder}/slurmctld.log
SlurmdLogFile={folder}/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SwitchType=switch/none
MpiDefault=none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
{node} State=UNKNOWN
PartitionName=picvane Nodes={host} Default=YES MaxTime=INFINITE State=UP
""")
        env = dict(os.environ, SLURM_CONF=config, PICVANE_CONVERT=CONVERT)
        daemons.start("slurmctld", ["slurmctld", "-D", "-f", config], env=env)
        daemons.start("slurmd", ["slurmd", "-D", "-f", config], env=env)
        daemons.wait_until(
            lambda: run(["sinfo", "-h", "-n", host, "-o", "%T"], env=env).stdout.strip() == "idle",
            "idle node")

        tasks = 4
        result = run(["sbatch", "--wait", f"--array=0-{tasks - 1}", "--cpus-per-task=1",
                      f"--chdir={directory}", os.path.abspath(SLURM_SCRIPT), "-0", "list",
                      "reports", "--quiet"], env=env, timeout=300)
        # The task with the broken file ends with status 1, and so does sbatch.
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr + daemons.logs())
        self.assertEqual(len(os.listdir(os.path.join(directory, "reports"))), tasks)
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
