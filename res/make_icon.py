#!/usr/bin/env python3
"""Draws the program's icon and writes it as a .ico file in eight sizes.

The artwork is described here as shapes in a unit square: a page whose blue header
band and table rows stand for an image's headers and tables, and a magnifying glass
over it. Each size is rendered from the same shapes with supersampling, as 32-bit
BGRA images with straight alpha, so that no size is a scaled copy of another.

Usage: make_icon.py OUTPUT.ico
"""

import math
import struct
import sys

SIZES = (16, 24, 32, 48, 64, 72, 96, 128)
SAMPLES = 4  # per axis, per pixel


def rgb(hex_text, alpha=1.0):
    value = int(hex_text, 16)
    return ((value >> 16) / 255.0, ((value >> 8) & 0xFF) / 255.0, (value & 0xFF) / 255.0, alpha)


PAGE_BORDER = rgb("1F4E79")
PAGE_FILL = rgb("F4F7FB")
HEADER_BAND = rgb("2E75B6")
TABLE_ROW = rgb("8FAADC")
LENS = rgb("FFFFFF", 0.45)
RING = rgb("C55A11")
HANDLE = rgb("843C0C")


def rounded_box(x, y, left, top, right, bottom, radius):
    """Signed distance to a rounded rectangle (negative inside)."""
    cx, cy = (left + right) / 2, (top + bottom) / 2
    hx, hy = (right - left) / 2 - radius, (bottom - top) / 2 - radius
    dx, dy = abs(x - cx) - hx, abs(y - cy) - hy
    outside = math.hypot(max(dx, 0.0), max(dy, 0.0))
    return outside + min(max(dx, dy), 0.0) - radius


def capsule(x, y, ax, ay, bx, by, radius):
    """Signed distance to a line segment of the given half-thickness."""
    px, py, vx, vy = x - ax, y - ay, bx - ax, by - ay
    t = max(0.0, min(1.0, (px * vx + py * vy) / (vx * vx + vy * vy)))
    return math.hypot(px - vx * t, py - vy * t) - radius


def layers(x, y):
    """The colours that cover (x, y), from the bottom up."""
    page = rounded_box(x, y, 0.14, 0.05, 0.74, 0.92, 0.07)
    if page <= 0:
        yield PAGE_BORDER
        if page <= -0.04:
            if y < 0.25:
                yield HEADER_BAND
            else:
                yield PAGE_FILL
                for row_y in (0.37, 0.50, 0.63, 0.76):
                    if capsule(x, y, 0.26, row_y, 0.62, row_y, 0.025) <= 0:
                        yield TABLE_ROW
    if capsule(x, y, 0.77, 0.77, 0.92, 0.92, 0.06) <= 0:
        yield HANDLE
    centre = math.hypot(x - 0.62, y - 0.62)
    if centre <= 0.16:
        yield LENS
    if abs(centre - 0.19) <= 0.045:
        yield RING


def sample(x, y):
    """Premultiplied colour of one sample: the layers composited source-over."""
    r = g = b = a = 0.0
    for lr, lg, lb, la in layers(x, y):
        r = lr * la + r * (1 - la)
        g = lg * la + g * (1 - la)
        b = lb * la + b * (1 - la)
        a = la + a * (1 - la)
    return r, g, b, a


def render(size):
    """BGRA rows, top row first, straight alpha."""
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            r = g = b = a = 0.0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = (px + (sx + 0.5) / SAMPLES) / size
                    y = (py + (sy + 0.5) / SAMPLES) / size
                    sr, sg, sb, sa = sample(x, y)
                    r, g, b, a = r + sr, g + sg, b + sb, a + sa
            n = SAMPLES * SAMPLES
            r, g, b, a = r / n, g / n, b / n, a / n
            if a > 0:
                r, g, b = r / a, g / a, b / a

            def byte(value):
                return max(0, min(255, int(round(value * 255))))

            row += bytes((byte(b), byte(g), byte(r), byte(a)))
        rows.append(bytes(row))
    return rows


def icon_image(size):
    """One icon image: BITMAPINFOHEADER, bottom-up BGRA, then the AND mask."""
    rows = render(size)
    mask_stride = (size + 31) // 32 * 4
    mask_rows = []
    for row in rows:
        bits = bytearray(mask_stride)
        for px in range(size):
            if row[4 * px + 3] == 0:
                bits[px // 8] |= 0x80 >> (px % 8)
        mask_rows.append(bytes(bits))
    pixels = b"".join(reversed(rows))
    mask = b"".join(reversed(mask_rows))
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, len(pixels) + len(mask),
                         0, 0, 0, 0)
    return header + pixels + mask


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    images = [icon_image(size) for size in SIZES]
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b""
    for size, image in zip(SIZES, images):
        entries += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    with open(sys.argv[1], "wb") as out:
        out.write(directory + entries + b"".join(images))


if __name__ == "__main__":
    main()
