#!/usr/bin/env python3
"""Saves what an X display shows as a PNG: `xwd -root` read and re-encoded with the standard library.

    python3 demo/screenshot.py OUT.png [--display :N] [--window ID]

Only the 24/32-bit TrueColor layout Xvfb uses is read (the program itself never relies on it).
"""

import argparse
import os
import struct
import subprocess
import sys
import zlib


def xwd_to_rgb(data):
    """Returns (width, height, rows of RGB bytes) from an XWD image of a TrueColor visual."""
    fields = struct.unpack(">25I", data[:100])
    header_size, version = fields[0], fields[1]
    if version != 7:
        raise ValueError("not an XWD version 7 image")
    width, height = fields[4], fields[5]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    red_mask, green_mask, blue_mask = fields[14], fields[15], fields[16]
    ncolors = fields[19]
    if bits_per_pixel not in (24, 32):
        raise ValueError("only 24- and 32-bit pixels are read, not %d" % bits_per_pixel)
    step = bits_per_pixel // 8
    pixels = data[header_size + 12 * ncolors:]
    order = "<" if byte_order == 0 else ">"

    def shift_of(mask):
        return (mask & -mask).bit_length() - 1

    rs, gs, bs = shift_of(red_mask), shift_of(green_mask), shift_of(blue_mask)
    rows = []
    for y in range(height):
        line = pixels[y * bytes_per_line:y * bytes_per_line + step * width]
        if step == 3:  # packed: widen each pixel to a 32-bit word in the image's byte order
            pad = b"\0"
            line = b"".join(line[i:i + 3] + pad if order == "<" else pad + line[i:i + 3]
                            for i in range(0, len(line), 3))
        words = struct.unpack(order + "%dI" % width, line)
        out = bytearray(3 * width)
        out[0::3] = bytes((w >> rs) & 0xFF for w in words)
        out[1::3] = bytes((w >> gs) & 0xFF for w in words)
        out[2::3] = bytes((w >> bs) & 0xFF for w in words)
        rows.append(bytes(out))
    return width, height, rows


def png_bytes(width, height, rows):
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    raw = b"".join(b"\0" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def capture(out_path, display=None, window="root"):
    """Writes the screen (or one window) of `display` to `out_path` as PNG; returns the path."""
    env = dict(os.environ)
    if display:
        env["DISPLAY"] = display
    args = ["xwd", "-silent"] + (["-root"] if window == "root" else ["-id", str(window)])
    data = subprocess.run(args, env=env, check=True, capture_output=True, timeout=30).stdout
    width, height, rows = xwd_to_rgb(data)
    with open(out_path, "wb") as f:
        f.write(png_bytes(width, height, rows))
    return out_path


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out")
    parser.add_argument("--display")
    parser.add_argument("--window", default="root")
    args = parser.parse_args()
    capture(args.out, args.display, args.window)
    return 0


if __name__ == "__main__":
    sys.exit(main())
