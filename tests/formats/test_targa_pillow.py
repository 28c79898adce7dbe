"""Pillow reads every kind of Targa file our writer makes as the pixels it holds."""

import glob
import os
import subprocess
import tempfile
import unittest

from PIL import Image

CORE_TESTS = os.environ.get("PV_CORE_TESTS", "pv_core_tests")


class TargaInPillowTest(unittest.TestCase):
    def test_every_output_reads_as_written(self):
        with tempfile.TemporaryDirectory() as samples:
            subprocess.run([CORE_TESTS, "--gtest_filter=TargaWriterTest.WhatWeWriteReadsBackInOurReader"],
                           env={**os.environ, "PV_TARGA_SAMPLES": samples},
                           capture_output=True, check=True)
            files = sorted(glob.glob(os.path.join(samples, "*.tga")))
            self.assertEqual(len(files), 4)
            for tga in files:
                with self.subTest(os.path.basename(tga)):
                    with open(tga, "rb") as f:
                        grey = f.read(3)[2] == 3
                    with open(tga[:-4] + ".raw", "rb") as f:
                        expected = f.read()
                    with Image.open(tga) as img:
                        pixels = img.convert("L" if grey else "RGB").tobytes()
                    # Compared as a whole: a failure must not diff a million samples.
                    self.assertTrue(pixels == expected, "Pillow reads other pixels")


if __name__ == "__main__":
    unittest.main()
