"""`cpack -G DEB`: the package's files, its dependencies, lintian and AppStream.

Needs PV_BUILD_DIR (a built tree), PV_VERSION (the project's version) and
PV_RELEASE_DATE (its release date).
"""

import email.utils
import os
import re
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

BUILD = os.environ.get("PV_BUILD_DIR", "")
VERSION = os.environ.get("PV_VERSION", "")
RELEASE_DATE = os.environ.get("PV_RELEASE_DATE", "")
LICENSE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "LICENSE")
PROGRAMS = ("picvane", "picvanev", "picvane-convert")


def output(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def expected_files():
    files = {f"usr/bin/{p}" for p in PROGRAMS}
    files |= {f"usr/share/man/man1/{p}.1.gz" for p in PROGRAMS}
    files |= {f"usr/share/bash-completion/completions/{p}" for p in PROGRAMS}
    files |= {"usr/share/applications/picvane.desktop",
              "usr/share/applications/picvanev.desktop",
              "usr/share/icons/hicolor/scalable/apps/picvane.svg",
              "usr/share/metainfo/org.picvane.picvane.metainfo.xml",
              "usr/share/doc/picvane/copyright",
              "usr/share/doc/picvane/changelog.gz"}
    files |= {f"usr/share/icons/hicolor/{s}x{s}/apps/picvane.png"
              for s in (16, 32, 48, 64, 128, 256)}
    return files


def packages_of_linked_libraries(program):
    """The installed Debian packages holding the shared libraries PROGRAM
    names itself (not those its libraries pull in), as the loader finds them."""
    dynamic = output("readelf", "-d", program)
    needed = set(re.findall(r"\(NEEDED\)\s+Shared library: \[(.+?)\]", dynamic))
    found = dict(re.findall(r"^\s*(\S+) => (\S+)", output("ldd", program), re.M))
    packages = set()
    for soname in needed:
        path = found.get(soname, soname)
        # merged /usr: dpkg knows a library under the path its package gives
        candidates = [path, path.removeprefix("/usr"), "/usr" + path]
        owners = [subprocess.run(["dpkg", "-S", c], capture_output=True, text=True).stdout
                  for c in candidates]
        owner = next((o for o in owners if o), f"none for {soname}: ")
        packages.add(owner.split(": ")[0].split(":")[0])
    return packages


class PackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        subprocess.run(["cpack", "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"),
                        "-B", cls.tmp.name], check=True, capture_output=True)
        arch = output("dpkg", "--print-architecture").strip()
        cls.deb = os.path.join(cls.tmp.name, f"picvane_{VERSION}_{arch}.deb")
        cls.tree = os.path.join(cls.tmp.name, "tree")
        subprocess.run(["dpkg-deb", "-x", cls.deb, cls.tree], check=True)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def field(self, name):
        return output("dpkg-deb", "-f", self.deb, name).strip()

    def test_holds_exactly_what_a_desktop_needs(self):
        listing = output("dpkg-deb", "-c", self.deb).splitlines()
        files = {line.split()[-1].removeprefix("./") for line in listing
                 if not line.startswith("d")}
        self.assertEqual(files, expected_files())
        for line in listing:
            mode, owner = line.split()[:2]
            self.assertEqual(owner, "root/root", line)
            self.assertIn(mode, ("drwxr-xr-x", "-rwxr-xr-x", "-rw-r--r--"), line)
        for program in PROGRAMS:
            kind = output("file", os.path.join(self.tree, "usr/bin", program))
            self.assertRegex(kind, r"ELF .*, stripped")
            page = os.path.join(self.tree, f"usr/share/man/man1/{program}.1.gz")
            self.assertIn(".SH EXIT STATUS", output("zcat", page))

    def test_names_the_project_version(self):
        self.assertEqual(self.field("Package"), "picvane")
        self.assertEqual(self.field("Version"), VERSION)
        changelog = output("zcat", os.path.join(self.tree, "usr/share/doc/picvane/changelog.gz"))
        self.assertTrue(changelog.startswith(f"picvane ({VERSION}) "), changelog)

    def test_depends_on_the_package_of_every_library_the_programs_link(self):
        depends = {}
        for item in self.field("Depends").split(", "):
            # A minimum version wherever the library's package states one.
            match = re.fullmatch(r"(\S+)(?: \(>= (\S+)\))?", item)
            self.assertIsNotNone(match, f"not a package dependency: {item}")
            depends[match.group(1)] = match.group(2)
        versioned = {name for name, version in depends.items() if version}
        self.assertTrue({"libjpeg62-turbo", "libqt6widgets6", "libc6"} <= versioned, depends)
        owners = set()
        for program in PROGRAMS:
            owners |= packages_of_linked_libraries(os.path.join(self.tree, "usr/bin", program))
        self.assertTrue({"libjpeg62-turbo", "libqt6widgets6", "libc6"} <= owners, owners)
        self.assertEqual(set(depends), owners)

    def test_apt_would_install_it_with_its_dependencies(self):
        # A simulation: nothing is installed, and no lock is taken.
        result = subprocess.run(["apt-get", "install", "--simulate", self.deb],
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertRegex(result.stdout, rf"(?m)^Inst picvane \({re.escape(VERSION)} ")

    def test_lintian_reports_no_error(self):
        result = subprocess.run(["lintian", "--allow-root", "--fail-on", "error", self.deb],
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertNotRegex(result.stdout, r"(?m)^E: ")

    def test_metainfo_validates_and_names_this_release_and_the_entries(self):
        metainfo = os.path.join(self.tree, "usr/share/metainfo/org.picvane.picvane.metainfo.xml")
        result = subprocess.run(["appstreamcli", "validate", "--no-net", metainfo],
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        root = ElementTree.parse(metainfo).getroot()
        self.assertEqual(root.find("releases/release").get("version"), VERSION)
        for launchable in root.findall("launchable"):
            entry = os.path.join(self.tree, "usr/share/applications", launchable.text)
            self.assertTrue(os.path.isfile(entry), launchable.text)
        self.assertEqual({b.text for b in root.findall("provides/binary")}, set(PROGRAMS))

    def test_every_place_says_this_release_and_the_mit_licence(self):
        for program in PROGRAMS:
            page = output("zcat", os.path.join(self.tree, f"usr/share/man/man1/{program}.1.gz"))
            self.assertEqual(page.splitlines()[0],
                             f'.TH {program.upper()} 1 "{RELEASE_DATE}" "Picvane {VERSION}" '
                             '"User Commands"')
        changelog = output("zcat", os.path.join(self.tree, "usr/share/doc/picvane/changelog.gz"))
        signed = re.search(r"(?m)^ -- .+>  (.+)$", changelog).group(1)
        self.assertEqual(email.utils.parsedate_to_datetime(signed).date().isoformat(),
                         RELEASE_DATE)
        metainfo = ElementTree.parse(
            os.path.join(self.tree, "usr/share/metainfo/org.picvane.picvane.metainfo.xml"))
        self.assertEqual(metainfo.find("releases/release").get("date"), RELEASE_DATE)
        self.assertEqual(metainfo.find("project_license").text, "MIT")
        # The copyright file's licence is the LICENSE file's, word for word.
        with open(os.path.join(self.tree, "usr/share/doc/picvane/copyright")) as f:
            copyright_text = f.read()
        self.assertIn("\nFiles: *\n", copyright_text)
        licence = copyright_text.split("\nLicense: MIT\n")[1]
        licence = "\n".join("" if line == " ." else line[1:] for line in licence.splitlines())
        with open(LICENSE) as f:
            original = f.read()
        self.assertTrue(original.startswith("MIT License\n"))
        self.assertEqual(licence.strip(), original.split("\n\n", 2)[2].strip())

    def test_each_completion_file_completes_its_program(self):
        for program in PROGRAMS:
            script = os.path.join(self.tree, "usr/share/bash-completion/completions", program)
            registration = output("bash", "-c", 'source "$1" && complete -p "$2"', "bash",
                                  script, program)
            self.assertRegex(registration, rf"complete -F \w+ {program}$")


if __name__ == "__main__":
    unittest.main()
