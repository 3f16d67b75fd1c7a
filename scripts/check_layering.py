#!/usr/bin/env python3
"""Keeps the folders of exitwatch layered: fails, naming the file, the line and the include, when a
folder includes a header of a folder above it.

Includes point down: a file may include headers of its own folder and of any floor below it. A
folder includes another folder of its own floor only where the code needs it today (SIDEWAYS),
and never a folder above. Only `#include "folder/..."` lines count. Tests (*_test.cpp and
*_test.h) stand above every floor, since they start the whole program on the sim, and are not
checked.

Usage: check_layering.py [REPOSITORY_ROOT]   (the default is the folder above this script)
"""
import os
import re
import sys

# Top to bottom.
FLOORS = [
    # Program entry, start-up, menu commands, window presence, system integration.
    ["app"],
    # The pages in the browser panes and the exit lanes watched on them.
    ["page", "monitor"],
    # Record files and GBK text, the settings file, the main window's design as data, helpers,
    # and the chain's evader list (its own library, linked by the programs, for its ODBC).
    ["records", "settings", "design", "support", "evaders"],
    # What exitwatch needs from an operating system, and the backends that give it.
    ["platform"],
]

# (folder, folder of its own floor it may include), each for a reason of today's code.
SIDEWAYS = {
    ("monitor", "page"),      # the lanes read and drive the pages through the page driver
    ("settings", "records"),  # INI names compare as GBK text without regard to ASCII case
    ("evaders", "records"),   # the record files' lines are what the evader list receives
    ("evaders", "support"),   # site.ini names the car park and the list
}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"/]+)/[^"]*"')
SOURCE_ENDINGS = (".cpp", ".h", ".inc")


def floor_of(folder):
    for number, folders in enumerate(FLOORS):
        if folder in folders:
            return number
    return None


def why_not(folder, included):
    """None when `folder` may include headers of `included`, otherwise the reason."""
    if included == folder:
        return None
    here, there = floor_of(folder), floor_of(included)
    if there is None:
        return f"{included}/ is on no floor"
    if there > here:
        return None
    if there < here:
        return f"{included}/ is on a floor above {folder}/"
    if (folder, included) in SIDEWAYS:
        return None
    return f"{included}/ is on the floor of {folder}/ and not in SIDEWAYS for it"


def source_files(root, folder):
    for directory, _, names in sorted(os.walk(os.path.join(root, folder))):
        for name in sorted(names):
            if name.endswith(SOURCE_ENDINGS) and not name.endswith(("_test.cpp", "_test.h")):
                yield os.path.join(directory, name)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    faults = []
    files = 0
    includes = 0
    for folders in FLOORS:
        for folder in folders:
            if not os.path.isdir(os.path.join(root, folder)):
                faults.append(f"{folder}/: the folder is missing; the floors in {__file__} name it")
                continue
            for path in source_files(root, folder):
                files += 1
                with open(path, encoding="utf-8") as source:
                    for line_number, line in enumerate(source, 1):
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        includes += 1
                        reason = why_not(folder, match.group(1))
                        if reason:
                            shown = os.path.relpath(path, root)
                            faults.append(f"{shown}:{line_number}: {line.strip()}: {reason}")
    for fault in faults:
        print(fault)
    if faults:
        print(f"layering: {len(faults)} include(s) point the wrong way")
        return 1
    print(f"layering: the {includes} includes of {files} files keep to the floors")
    return 0


if __name__ == "__main__":
    sys.exit(main())
