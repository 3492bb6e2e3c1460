"""Draws the program's icon (a dark island pill with a glowing dot) and writes
icons/32x32.png, 128x128.png, 128x128@2x.png and icon.ico. Run once by hand
when the artwork changes; the results are committed."""
import math
import pathlib
import struct
import zlib

OUT = pathlib.Path(__file__).resolve().parent.parent / "icons"


def coverage(inside, x, y, samples=4):
    hits = 0
    for i in range(samples):
        for j in range(samples):
            if inside(x + (i + 0.5) / samples, y + (j + 0.5) / samples):
                hits += 1
    return hits / (samples * samples)


def draw(size):
    s = size / 32.0
    # pill: a rounded rectangle across the middle
    left, right, top, bottom = 2 * s, 30 * s, 9 * s, 23 * s
    r = (bottom - top) / 2

    def in_pill(x, y):
        if y < top or y > bottom:
            return False
        cx = min(max(x, left + r), right - r)
        return (x - cx) ** 2 + (y - (top + r)) ** 2 <= r * r

    dot_x, dot_y, dot_r = 10 * s, 16 * s, 3.2 * s

    def in_dot(x, y):
        return (x - dot_x) ** 2 + (y - dot_y) ** 2 <= dot_r * dot_r

    bar_l, bar_r, bar_t, bar_b = 16 * s, 25 * s, 14.6 * s, 17.4 * s

    def in_bar(x, y):
        return bar_l <= x <= bar_r and bar_t <= y <= bar_b

    rows = []
    for y in range(size):
        row = bytearray([0])
        for x in range(size):
            a = coverage(in_pill, x, y)
            color = [18, 18, 24]
            d = coverage(in_dot, x, y)
            b = coverage(in_bar, x, y)
            color = [c * (1 - d) + t * d for c, t in zip(color, (94, 200, 255))]
            color = [c * (1 - b) + t * b for c, t in zip(color, (235, 235, 245))]
            row += bytes([round(color[0]), round(color[1]), round(color[2]), round(a * 255)])
        rows.append(bytes(row))
    return png(size, b"".join(rows))


def png(size, raw):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def ico(images):
    head = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, blobs = b"", b""
    for size, data in images:
        dim = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset + len(blobs))
        blobs += data
    return head + entries + blobs


OUT.mkdir(exist_ok=True)
small, mid, big = draw(32), draw(128), draw(256)
(OUT / "32x32.png").write_bytes(small)
(OUT / "128x128.png").write_bytes(mid)
(OUT / "128x128@2x.png").write_bytes(big)
(OUT / "icon.ico").write_bytes(ico([(32, small), (128, mid), (256, big)]))
