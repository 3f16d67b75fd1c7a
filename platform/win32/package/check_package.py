#!/usr/bin/env python3
"""Checks the zip handed to a booth:

    check_package.py exitwatch-<version>-win64.zip exitwatch.exe

It must hold exactly exitwatch.exe (the build's) and README.txt, at its top; README.txt must be
UTF-8 with a byte order mark and CRLF line ends (what Notepad shows right on every Windows), name
the version given in EXITWATCH_VERSION, and tell in Chinese and in English where to unzip.
"""

import os
import sys
import zipfile


def problems(zip_path, exe_path, version):
    if os.path.basename(zip_path) != "exitwatch-%s-win64.zip" % version:
        yield "the zip is not named for version %s" % version
    with zipfile.ZipFile(zip_path) as z:
        names = sorted(z.namelist())
        if names != ["README.txt", "exitwatch.exe"]:
            yield "the zip holds %s, wanted README.txt and exitwatch.exe" % names
            return
        if z.testzip() is not None:
            yield "the zip is damaged"
        with open(exe_path, "rb") as f:
            if z.read("exitwatch.exe") != f.read():
                yield "the zip's exitwatch.exe is not the build's"
        readme = z.read("README.txt")
    if not readme.startswith(b"\xef\xbb\xbf"):
        yield "README.txt has no UTF-8 byte order mark"
    if readme.count(b"\n") != readme.count(b"\r\n") or b"\r\r" in readme:
        yield "README.txt has line ends other than CRLF"
    try:
        text = readme.decode("utf-8-sig")
    except UnicodeDecodeError as error:
        yield "README.txt is not UTF-8: %s" % error
        return
    if "@" in text:
        yield "README.txt has a placeholder left: %s" % text[text.index("@"):][:30]
    for needed in ("exitwatch %s" % version, "rez.ini", "Program Files", "不要放在", "管理员", "administrator",
                   "--self-check", "self_check.txt"):
        if needed not in text:
            yield "README.txt does not say %r" % needed


def main(argv):
    version = os.environ.get("EXITWATCH_VERSION", "")
    if len(argv) != 3 or not version:
        print(__doc__, file=sys.stderr)
        return 2
    found = list(problems(argv[1], argv[2], version))
    for problem in found:
        print("%s: %s" % (argv[1], problem), file=sys.stderr)
    if not found:
        print("%s: exitwatch.exe and README.txt (UTF-8 with BOM, CRLF)" % argv[1])
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
