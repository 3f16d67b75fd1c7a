#!/usr/bin/env python3
"""Saves what an X display shows as a PNG: the screen read with XGetImage and encoded with the standard library.

    python3 demo/screenshot.py OUT.png [--display :N] [--window ID]

The screen is read the way the X server holds it, in one XGetImage of the root window (libX11
through ctypes). `xwd -root` is not used: it rebuilds the image window by window, and where
windows of another visual overlap (exitwatch's windows under a window manager's frames) it
reads them as black although the screen shows them. Only the 24/32-bit TrueColor layout Xvfb
uses is read (the program itself never relies on it).
"""

import argparse
import ctypes
import os
import struct
import sys
import zlib


class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
                ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong)]
    # The function table that follows is not needed here.


_ALL_PLANES = (1 << 64) - 1 if ctypes.sizeof(ctypes.c_ulong) == 8 else (1 << 32) - 1
_Z_PIXMAP = 2
_x11 = None


def _libx11():
    global _x11
    if _x11 is None:
        lib = ctypes.CDLL("libX11.so.6")
        lib.XOpenDisplay.restype = ctypes.c_void_p
        lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        lib.XDefaultRootWindow.restype = ctypes.c_ulong
        lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        lib.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong)] + \
            [ctypes.POINTER(ctypes.c_int)] * 2 + [ctypes.POINTER(ctypes.c_uint)] * 4
        lib.XGetImage.restype = ctypes.POINTER(_XImage)
        lib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                  ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        lib.XDestroyImage.argtypes = [ctypes.POINTER(_XImage)]
        _x11 = lib
    return _x11


def capture_rgb(display=None, window="root"):
    """(width, height, rows of RGB bytes, top row first) of the screen or of one window."""
    x11 = _libx11()
    name = (display or os.environ.get("DISPLAY", "")).encode()
    dpy = x11.XOpenDisplay(name)
    if not dpy:
        raise RuntimeError("cannot open X display %r" % name.decode())
    try:
        drawable = x11.XDefaultRootWindow(dpy) if window == "root" else int(str(window), 0)
        root = ctypes.c_ulong()
        x, y = ctypes.c_int(), ctypes.c_int()
        width, height, border, depth = (ctypes.c_uint() for _ in range(4))
        if not x11.XGetGeometry(dpy, drawable, ctypes.byref(root), ctypes.byref(x), ctypes.byref(y),
                                ctypes.byref(width), ctypes.byref(height), ctypes.byref(border), ctypes.byref(depth)):
            raise RuntimeError("no such window: %s" % window)
        image_ptr = x11.XGetImage(dpy, drawable, 0, 0, width.value, height.value, _ALL_PLANES, _Z_PIXMAP)
        if not image_ptr:
            raise RuntimeError("XGetImage failed for %s" % window)
        try:
            return _image_to_rgb(image_ptr.contents)
        finally:
            x11.XDestroyImage(image_ptr)
    finally:
        x11.XCloseDisplay(dpy)


def _image_to_rgb(image):
    if image.bits_per_pixel != 32:
        raise ValueError("only 32-bit pixels are read, not %d" % image.bits_per_pixel)
    width, height, stride = image.width, image.height, image.bytes_per_line
    data = ctypes.string_at(image.data, stride * height)

    def byte_of(mask):  # which byte of a pixel holds the channel
        shift = (mask & -mask).bit_length() - 1
        return shift // 8 if image.byte_order == 0 else 3 - shift // 8

    r, g, b = byte_of(image.red_mask), byte_of(image.green_mask), byte_of(image.blue_mask)
    rows = []
    for y in range(height):
        line = data[y * stride:y * stride + 4 * width]
        out = bytearray(3 * width)
        out[0::3], out[1::3], out[2::3] = line[r::4], line[g::4], line[b::4]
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
    width, height, rows = capture_rgb(display, window)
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
