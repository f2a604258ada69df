#!/usr/bin/python3
"""Makes web/static/favicon.png, the 128 x 128 brand mark: an ink drop with a check mark on a
rounded indigo square. Plain Python (zlib and struct only) so the output is the same everywhere:

    /usr/bin/python3 tools/favicon/make_favicon.py
"""

import struct
import sys
import zlib
from pathlib import Path

SIZE = 128
SAMPLES = 4  # supersampling per axis, for smooth edges
CORNER = 28
SURFACE = (0x63, 0x66, 0xF1)  # indigo
DROP = (0xFF, 0xFF, 0xFF)
CHECK = (0x63, 0x66, 0xF1)
OUTPUT = Path(__file__).resolve().parents[2] / "web" / "static" / "favicon.png"

# The ink drop "M50 12C36 19 22 40 29 59S53 88 66 81s29-18 23-36S64 12 50 12Z" in a 100-unit
# box, written out as absolute cubic segments.
DROP_CURVES = [
    ((50, 12), (36, 19), (22, 40), (29, 59)),
    ((29, 59), (36, 78), (53, 88), (66, 81)),
    ((66, 81), (79, 74), (95, 63), (89, 45)),
    ((89, 45), (83, 27), (64, 12), (50, 12)),
]
CHECK_POINTS = [(44, 56), (54, 66), (72, 46)]  # in the drop's 100-unit box
CHECK_WIDTH = 8


def cubic(p0, p1, p2, p3, steps=48):
    for i in range(steps):
        t = i / steps
        u = 1 - t
        yield (
            u**3 * p0[0] + 3 * u * u * t * p1[0] + 3 * u * t * t * p2[0] + t**3 * p3[0],
            u**3 * p0[1] + 3 * u * u * t * p1[1] + 3 * u * t * t * p2[1] + t**3 * p3[1],
        )


def drop_polygon(scale, dx, dy):
    return [(x * scale + dx, y * scale + dy) for curve in DROP_CURVES for x, y in cubic(*curve)]


def inside_polygon(x, y, polygon):
    inside = False
    j = len(polygon) - 1
    for i, (xi, yi) in enumerate(polygon):
        xj, yj = polygon[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return inside


def inside_rounded_square(x, y):
    cx = min(max(x, CORNER), SIZE - CORNER)
    cy = min(max(y, CORNER), SIZE - CORNER)
    return (x - cx) ** 2 + (y - cy) ** 2 <= CORNER**2


def near_polyline(x, y, points, half_width):
    for (ax, ay), (bx, by) in zip(points, points[1:]):
        vx, vy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * vx + (y - ay) * vy) / (vx * vx + vy * vy)))
        if (x - ax - t * vx) ** 2 + (y - ay - t * vy) ** 2 <= half_width**2:
            return True
    return False


def render():
    scale, offset = 1.1, 9.0  # the drop spans about 80 % of the square
    drop = drop_polygon(scale, offset, offset - 2)
    check = [(x * scale + offset, y * scale + offset - 2) for x, y in CHECK_POINTS]
    rows = []
    for py in range(SIZE):
        row = bytearray([0])  # filter type: none
        for px in range(SIZE):
            total = [0, 0, 0, 0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = px + (sx + 0.5) / SAMPLES
                    y = py + (sy + 0.5) / SAMPLES
                    if not inside_rounded_square(x, y):
                        continue
                    colour = SURFACE
                    if inside_polygon(x, y, drop):
                        colour = CHECK if near_polyline(x, y, check, CHECK_WIDTH * scale / 2) else DROP
                    total[0] += colour[0]
                    total[1] += colour[1]
                    total[2] += colour[2]
                    total[3] += 255
            covered = total[3] // 255
            if covered == 0:
                row += bytes(4)
            else:
                row += bytes([total[0] // covered, total[1] // covered, total[2] // covered, total[3] // SAMPLES**2])
        rows.append(bytes(row))
    return b"".join(rows)


def png(width, height, rgba):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rgba, 9)) + chunk(b"IEND", b"")


def main() -> int:
    OUTPUT.parent.mkdir(parents=True, exist_ok=True)
    OUTPUT.write_bytes(png(SIZE, SIZE, render()))
    return 0


if __name__ == "__main__":
    sys.exit(main())
