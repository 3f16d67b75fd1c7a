#!/usr/bin/env python3
"""Writes the GBK copy of one UTF-8 source file for the clang build of the fuzz harnesses.

clang reads sources as UTF-8 and knows no execution character set but UTF-8, yet it keeps the
bytes of a narrow string literal that are not UTF-8 exactly as they stand. A copy converted to
GBK therefore compiles every literal to the bytes gcc's -fexec-charset=GBK gives the original.
The conversion is glibc's iconv, the converter gcc itself uses for that option.

One GBK byte could change what the copy means: a second byte 0x5C, which is '\\' in ASCII and
would start an escape inside a literal or join lines after a comment. Such a character is
refused with its place in the original, and the copy is not written.

The copy starts with a #line directive naming the original, so that compiler messages and
sanitizer reports point at the file that is edited.

Usage: gbk_source_copy.py SOURCE COPY
"""
import os
import subprocess
import sys


def main():
    source, copy = sys.argv[1], sys.argv[2]
    converted = subprocess.run(["iconv", "-f", "UTF-8", "-t", "GBK", source],
                               capture_output=True)
    if converted.returncode != 0:
        sys.exit(f"{source}: cannot be converted to GBK: {converted.stderr.decode().strip()}")
    data = converted.stdout
    line = 1
    i = 0
    while i < len(data):
        byte = data[i]
        if byte == 0x0A:
            line += 1
        if byte >= 0x80:
            if i + 1 < len(data) and data[i + 1] == 0x5C:
                character = data[i:i + 2].decode("gbk", errors="replace")
                sys.exit(f"{source}:{line}: '{character}' ends in the byte 0x5C ('\\') in GBK, "
                         "which clang would read as a backslash; write it as a \\x escape")
            i += 2
        else:
            i += 1
    os.makedirs(os.path.dirname(copy), exist_ok=True)
    quoted = source.replace("\\", "\\\\").replace('"', '\\"')
    with open(copy + ".part", "wb") as out:
        out.write(f'#line 1 "{quoted}"\n'.encode())
        out.write(data)
    os.replace(copy + ".part", copy)


if __name__ == "__main__":
    main()
