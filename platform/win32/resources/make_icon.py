#!/usr/bin/env python3
"""Draws exitwatch.ico, the program's icon, at 16, 32 and 48 pixels (32-bit with alpha).

    make_icon.py [OUTPUT.ico]        write the icon (default: exitwatch.ico beside this script)
    make_icon.py --check FILE.ico    exit 1 unless FILE.ico is what this script draws

The picture is the one the Linux program draws for its window and tray icon: a blue parking
sign with rounded corners, a white P, and a red-and-white barrier arm along the bottom. It is
drawn here without any graphics library, by testing 8 x 8 points inside each pixel against the
shapes, so the bytes come out the same on every machine and the icon can be kept in the
repository: the Windows build then needs no Python step.
"""

import math
import struct
import sys

SIZES = (16, 32, 48)
SAMPLES = 8  # per pixel and axis

BLUE = (0.09, 0.36, 0.75)
WHITE = (1.0, 1.0, 1.0)
RED = (0.85, 0.1, 0.1)

# Shapes in units of the icon's side (0..1, y downwards), painted in this order.
CORNER = 0.18  # radius of the sign's rounded corners
P_WIDTH = 0.14  # the P's stroke
P_STEM_X, P_TOP, P_BOTTOM, P_WAIST = 0.32, 0.18, 0.80, 0.54
BOWL_X, BOWL_Y, BOWL_R = 0.52, 0.36, 0.18  # the P's bowl: a half circle on the right
ARM_Y, ARM_WIDTH = 0.90, 0.08  # the barrier arm: four stripes, red first


def in_sign(x, y):
    """Inside the rounded square that fills the icon."""
    cx = min(max(x, CORNER), 1 - CORNER)
    cy = min(max(y, CORNER), 1 - CORNER)
    return 0 <= x <= 1 and 0 <= y <= 1 and (x - cx) ** 2 + (y - cy) ** 2 <= CORNER ** 2


def in_band(x, y, x0, y0, x1, y1, width):
    """Inside a straight stroke from (x0, y0) to (x1, y1) with square-cut ends."""
    dx, dy = x1 - x0, y1 - y0
    length = math.hypot(dx, dy)
    along = ((x - x0) * dx + (y - y0) * dy) / length
    across = ((x - x0) * dy - (y - y0) * dx) / length
    return 0 <= along <= length and abs(across) <= width / 2


def in_letter_p(x, y):
    """Inside the P: stem up, across the top, the bowl round to the waist, back to the stem. The
    two square corners of the stroke are filled as mitred joins are."""
    half = P_WIDTH / 2
    if in_band(x, y, P_STEM_X, P_BOTTOM, P_STEM_X, P_TOP, P_WIDTH):
        return True
    if in_band(x, y, P_STEM_X, P_TOP, BOWL_X, P_TOP, P_WIDTH):
        return True
    if abs(x - P_STEM_X) <= half and abs(y - P_TOP) <= half:
        return True
    if x >= BOWL_X and abs(math.hypot(x - BOWL_X, y - BOWL_Y) - BOWL_R) <= half:
        return True
    return in_band(x, y, BOWL_X, P_WAIST, P_STEM_X, P_WAIST, P_WIDTH)


def colour_at(x, y):
    """The colour of the topmost shape at a point, or None where the icon is transparent."""
    for i in range(4):
        if in_band(x, y, 0.10 + 0.2 * i, ARM_Y, 0.30 + 0.2 * i, ARM_Y, ARM_WIDTH):
            return RED if i % 2 == 0 else WHITE
    if in_letter_p(x, y):
        return WHITE
    if in_sign(x, y):
        return BLUE
    return None


def draw(size):
    """Rows of (blue, green, red, alpha) bytes, top row first, straight (not premultiplied)
    alpha as icons want it."""
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            covered, total = 0, [0.0, 0.0, 0.0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    colour = colour_at((px + (sx + 0.5) / SAMPLES) / size, (py + (sy + 0.5) / SAMPLES) / size)
                    if colour is not None:
                        covered += 1
                        for c in range(3):
                            total[c] += colour[c]
            if covered == 0:
                row += b"\0\0\0\0"
                continue
            r, g, b = (round(255 * t / covered) for t in total)
            row += bytes((b, g, r, round(255 * covered / SAMPLES ** 2)))
        rows.append(bytes(row))
    return rows


def icon_image(size):
    """One image of an .ico file: a BITMAPINFOHEADER of twice the height, the colour rows bottom
    up, then the 1-bit mask (set where the icon is fully transparent) for old readers."""
    rows = draw(size)
    mask_stride = (size + 31) // 32 * 4
    mask = bytearray()
    for row in reversed(rows):
        line = bytearray(mask_stride)
        for px in range(size):
            if row[4 * px + 3] == 0:
                line[px // 8] |= 0x80 >> (px % 8)
        mask += line
    colours = b"".join(reversed(rows))
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, len(colours) + len(mask), 0, 0, 0, 0)
    return header + colours + bytes(mask)


def icon_file():
    images = [icon_image(size) for size in SIZES]
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for size, image in zip(SIZES, images):
        out += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    for image in images:
        out += image
    return bytes(out)


def main(argv):
    default = __file__.rsplit("/", 1)[0] + "/exitwatch.ico" if "/" in __file__ else "exitwatch.ico"
    if len(argv) == 3 and argv[1] == "--check":
        with open(argv[2], "rb") as f:
            if f.read() != icon_file():
                print("%s differs from what make_icon.py draws: run make_icon.py and commit the result" % argv[2],
                      file=sys.stderr)
                return 1
        return 0
    if len(argv) > 2 or (len(argv) == 2 and argv[1].startswith("-")):
        print(__doc__, file=sys.stderr)
        return 2
    with open(argv[1] if len(argv) == 2 else default, "wb") as f:
        f.write(icon_file())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
