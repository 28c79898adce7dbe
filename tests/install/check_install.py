#!/usr/bin/env python3
"""Installs the build into a fresh prefix and checks what a desktop needs is there.

Usage: check_install.py BUILD_DIR PROGRAM...
"""
import os
import subprocess
import sys
import tempfile


def main():
    build, programs = sys.argv[1], sys.argv[2:]
    with tempfile.TemporaryDirectory() as prefix:
        subprocess.run(["cmake", "--install", build, "--prefix", prefix],
                       check=True, capture_output=True)
        expected = [f"bin/{p}" for p in programs]
        expected += [f"share/man/man1/{p}.1" for p in ("picvane", "picvanev", "picvane-convert")]
        expected += ["share/applications/picvane.desktop", "share/applications/picvanev.desktop",
                     "share/icons/hicolor/scalable/apps/picvane.svg"]
        expected += [f"share/icons/hicolor/{s}x{s}/apps/picvane.png"
                     for s in (16, 32, 48, 64, 128, 256)]
        missing = [e for e in expected if not os.path.isfile(os.path.join(prefix, e))]
        not_runnable = [p for p in programs
                        if not os.access(os.path.join(prefix, "bin", p), os.X_OK)]
        desktop = os.path.join(prefix, "share", "applications")
        entries = [os.path.join(desktop, n) for n in sorted(os.listdir(desktop))]
        validation = subprocess.run(["desktop-file-validate", *entries],
                                    capture_output=True, text=True)
        problems = [f"missing: {m}" for m in missing]
        problems += [f"not executable: bin/{p}" for p in not_runnable]
        if validation.returncode != 0 or "error" in validation.stdout:
            problems.append("desktop-file-validate: " + validation.stdout + validation.stderr)
        for line in problems:
            print(line)
        return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
