"""bash completion: each program's options, and file names by the formats it takes."""

import os
import subprocess
import tempfile
import unittest

SCRIPT = os.environ.get("PV_COMPLETION", "")

# Sources the completion file, finds the function `complete -p` gives the
# program, calls it on the words given and prints the answers NUL-terminated.
DRIVER = r'''
source "$1" || exit 1
read -r -a registration <<< "$(complete -p "$2")"
COMP_WORDS=("${@:2}")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
"${registration[2]}"
for answer in "${COMPREPLY[@]}"; do printf '%s\0' "$answer"; done
'''

FILES = ["a.jpg", "B.JPEG", "c.gif", "d.TGA", "e.bmp", "f.txt", "g h.jpe", "i.jfif"]
DIRECTORIES = {"sub", "two words"}
EVERYTHING = set(FILES) | DIRECTORIES

# program and words up to the one completed, and the answers expected
CASES = [
    (["picvane", ""], {"a.jpg", "B.JPEG", "c.gif", "d.TGA"} | DIRECTORIES),
    (["picvanev", ""], {"a.jpg", "B.JPEG", "c.gif"} | DIRECTORIES),
    (["picvanev", "d"], set()),
    (["picvane", "--v"], {"--version"}),
    (["picvanev", "-"], {"--help", "--version"}),
    (["picvane-convert", ""],
     {"a.jpg", "B.JPEG", "c.gif", "d.TGA", "g h.jpe", "i.jfif"} | DIRECTORIES),
    (["picvane-convert", "g"], {"g h.jpe"}),
    (["picvane-convert", "-i", "t", ""], EVERYTHING),
    (["picvane-convert", "a.jpg", ""], EVERYTHING - {"f.txt"}),
    (["picvane-convert", "-f", "b", "a.jpg", ""], {"e.bmp"} | DIRECTORIES),
    (["picvane-convert", "a.jpg", "-f", "g", ""], {"c.gif"} | DIRECTORIES),
    (["picvane-convert", "--quality", "9", "a.jpg", "x.gif", ""], set()),
    (["picvane-convert", "-f", ""], {"j", "g", "t", "b", "o"}),
    (["picvane-convert", "-i", ""], {"j", "g", "t"}),
    (["picvane-convert", "--display-colors", ""], {"16", "256", "true"}),
    (["picvane-convert", "--resize", ""], set()),
    (["picvane-convert", "--temp-dir", ""], DIRECTORIES),
    (["picvane-convert", "--no-d"], {"--no-dither"}),
    (["picvane-convert", "--batch", ""], {"c.gif", "d.TGA"} | DIRECTORIES),
    (["picvane-convert", "--batch", "-j", "2", "c.gif", ""], {"c.gif", "d.TGA"} | DIRECTORIES),
    (["picvane-convert", "--batch", "--files-from", ""], EVERYTHING),
    (["picvane-convert", "--batch", "--report", "s"], {"sub"}),
    (["picvane-convert", "--batch", "--s"], {"--skip-up-to-date"}),
    (["picvane-convert", "--batch", "-"], {"--batch", "--quality", "--no-optimize", "--temp-file",
                                          "--temp-dir", "--quiet", "--keep-metadata",
                                          "--auto-orient", "--help", "--version", "-j",
                                          "--files-from", "-0", "--null", "--report",
                                          "--skip-up-to-date"}),
    (["picvane-convert", "--re"], {"--resize"}),
    (["picvane-convert", "--a"], {"--auto-orient"}),
    (["picvane-convert", "--k"], {"--keep-metadata"}),
]


class CompletionTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        for name in FILES:
            open(os.path.join(cls.tmp.name, name), "wb").close()
        for name in DIRECTORIES:
            os.mkdir(os.path.join(cls.tmp.name, name))

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def complete(self, words):
        result = subprocess.run(["bash", "--norc", "-c", DRIVER, "bash", SCRIPT, *words],
                                cwd=self.tmp.name, capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout.split("\0")[:-1]

    def test_answers_by_program_and_words(self):
        for words, expected in CASES:
            with self.subTest(words=words):
                answers = self.complete(words)
                self.assertEqual(len(answers), len(set(answers)), answers)
                self.assertEqual(set(answers), expected)

    def test_a_name_in_a_directory_keeps_its_path(self):
        open(os.path.join(self.tmp.name, "sub", "x.gif"), "wb").close()
        self.addCleanup(os.remove, os.path.join(self.tmp.name, "sub", "x.gif"))
        self.assertEqual(self.complete(["picvanev", "sub/"]), ["sub/x.gif"])

    def test_a_name_with_a_newline_is_never_offered_in_pieces(self):
        path = os.path.join(self.tmp.name, "nl\nname.gif")
        open(path, "wb").close()
        self.addCleanup(os.remove, path)
        self.assertEqual(set(self.complete(["picvanev", ""])),
                         {"a.jpg", "B.JPEG", "c.gif"} | DIRECTORIES)
        self.assertEqual(self.complete(["picvanev", "n"]), [])


if __name__ == "__main__":
    unittest.main()
