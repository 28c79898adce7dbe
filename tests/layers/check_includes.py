#!/usr/bin/env python3
"""Fails when a folder under src/ includes a folder it may not depend on.

Usage: check_includes.py SRC_DIR
Each folder may include itself and the folders listed for it; a header of
the windowing layer's backends or Qt is never included below src/app.
"""
import os
import re
import sys

# Lowest first. A folder may include the folders listed for it.
ALLOWED = {
    "core": set(),
    "jpeghost": {"core"},
    "picture": {"core", "jpeghost"},
    "formats": {"core", "jpeghost", "picture"},
    "pipeline": {"core", "jpeghost", "picture", "formats"},
    "io": {"core", "jpeghost", "picture", "formats", "pipeline"},
    "edit": {"core", "picture"},
    "batch": {"core", "jpeghost", "picture", "formats", "pipeline", "io"},
    "platform": {"core"},
    "app": {"core", "jpeghost", "picture", "formats", "pipeline", "io", "platform"},
    "shell": {"core", "jpeghost", "picture", "formats", "pipeline", "io", "edit", "batch",
              "platform", "app"},
    # The viewer turns photos upright with the edit engines; it edits nothing.
    "viewer": {"core", "jpeghost", "picture", "formats", "pipeline", "io", "edit", "platform",
               "app"},
    "cli": {"core", "jpeghost", "picture", "formats", "pipeline", "io", "edit", "batch"},
}
# Only the Qt backend talks to Qt.
QT_FOLDERS = {"platform/qt"}

QUOTED = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
ANGLED_QT = re.compile(r'^\s*#\s*include\s+<Q')


def violations(src):
    found = []
    for directory, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(directory, name)
            relative = os.path.relpath(path, src)
            folder = relative.split(os.sep)[0]
            if folder not in ALLOWED:
                found.append(f"{relative}: folder '{folder}' is not in the table of layers")
                continue
            in_qt = any(relative.startswith(q + os.sep) for q in QT_FOLDERS)
            with open(path, errors="replace") as text:
                for number, line in enumerate(text, 1):
                    if ANGLED_QT.match(line) and not in_qt:
                        found.append(f"{relative}:{number}: includes Qt outside the Qt backend")
                    match = QUOTED.match(line)
                    if not match:
                        continue
                    target = match.group(1)
                    if "/" not in target:
                        continue  # a file beside it
                    target_folder = target.split("/")[0]
                    if target_folder == folder:
                        if folder == "platform" and not in_qt and target.startswith("platform/qt/"):
                            found.append(f"{relative}:{number}: includes the Qt backend")
                        continue
                    if target_folder not in ALLOWED[folder]:
                        found.append(f"{relative}:{number}: {folder} may not include {target}")
    return found


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    found = violations(sys.argv[1])
    for line in found:
        print(line)
    print(f"{len(found)} include(s) against the layers")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
