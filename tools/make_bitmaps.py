#!/usr/bin/env python3
"""Draws Voltrix's bitmaps and icon into resources/bitmaps/ (run from the project folder).

The images are committed; run this again only to change them. BMP files are written by hand here (4 bits per
pel uncompressed, or 8 bits per pel run-length encoded) so the script needs nothing beyond Python itself.
"""
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "bitmaps")

# The sixteen classic colours, in the order the program's colour indexes use.
CLASSIC16 = [
    (0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170), (170, 0, 0), (170, 0, 170), (170, 85, 0), (170, 170, 170),
    (85, 85, 85), (85, 85, 255), (85, 255, 85), (85, 255, 255), (255, 85, 85), (255, 85, 255), (255, 255, 0),
    (255, 255, 255),
]
BLACK, DARKRED, GREY, RED, YELLOW, WHITE = 0, 4, 7, 12, 14, 15
LIGHTGREY = 7  # (170,170,170) stands for the button face


def bmp(width, height, bits, palette, rows, rle=False):
    """rows: list of rows of palette indexes, top row first."""
    pal = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in palette)
    bottom_up = list(reversed(rows))
    if rle:
        data = bytearray()
        for row in bottom_up:
            x = 0
            while x < width:
                run = 1
                while x + run < width and row[x + run] == row[x] and run < 255:
                    run += 1
                data += bytes([run, row[x]])
                x += run
            data += b"\x00\x00"
        data += b"\x00\x01"
        data = bytes(data)
        compression = 1
    else:
        stride = ((width * bits + 31) // 32) * 4
        data = bytearray()
        for row in bottom_up:
            line = bytearray(stride)
            for x, idx in enumerate(row):
                if bits == 4:
                    line[x // 2] |= idx << (4 if x % 2 == 0 else 0)
                else:
                    line[x] = idx
            data += line
        data = bytes(data)
        compression = 0
    off = 14 + 40 + len(pal)
    header = struct.pack("<2sIHHI", b"BM", off + len(data), 0, 0, off)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression, len(data), 2835, 2835,
                       len(palette), 0)
    return header + info + pal + data


def save(name, content):
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(content)


def filled(width, height, idx):
    return [[idx] * width for _ in range(height)]


def bar_bitmaps():
    save("1067.bmp", bmp(20, 10, 4, CLASSIC16, filled(20, 10, YELLOW)))
    save("1068.bmp", bmp(20, 10, 4, CLASSIC16, filled(20, 10, DARKRED)))


def noise_picture(seed):
    """200 x 150: a noise waveform as white vertical strokes on blue."""
    palette = [(0, 0, 0)] * 256
    palette[1] = (0, 0, 170)
    palette[2] = (255, 255, 255)
    width, height = 200, 150
    rows = filled(width, height, 1)
    state = seed
    for x in range(4, width - 4, 2):
        state = (state * 20077 + 12345) % 65536
        amplitude = 8 + (state * 57) // 65536
        for y in range(height // 2 - amplitude, height // 2 + amplitude):
            rows[y][x] = 2
    return bmp(width, height, 8, palette, rows, rle=True)


def about_bitmaps():
    save("1060.bmp", noise_picture(1))
    save("1061.bmp", noise_picture(4711))


def play_arrow(width, height, left, scale):
    rows = filled(width, height, LIGHTGREY)
    top, tall = 2 * scale, height - 4 * scale
    for y in range(tall):
        half = min(y, tall - 1 - y)  # the arrow widens towards its middle row
        for x in range(left, left + half + 1):
            if 0 <= x < width:
                rows[top + y][x] = RED
    return rows


def button_bitmaps():
    for frame in range(5):
        for scale, (w, h) in ((1, (29, 15)), (2, (58, 30))):
            rows = play_arrow(w, h, (3 + 5 * frame) * scale, scale)
            save("%d-%dx%d.bmp" % (1200 + frame, w, h), bmp(w, h, 4, CLASSIC16, rows))
    for scale, side in ((1, 15), (2, 30)):
        rows = filled(side, side, LIGHTGREY)
        for y in range(3 * scale, side - 3 * scale):
            for x in range(3 * scale, side - 3 * scale):
                rows[y][x] = RED
        save("1210-%dx%d.bmp" % (side, side), bmp(side, side, 4, CLASSIC16, rows))


def png(width, height, pixels):
    """pixels: rows of (r, g, b, a), top row first."""
    raw = b"".join(b"\x00" + bytes(c for px in row for c in px) for row in pixels)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def icon():
    """The program's icon: a yellow trace over a red grid on black, with three octave bars."""
    import math
    for size in (48, 256):
        px = [[(0, 0, 0, 255)] * size for _ in range(size)]
        s = size / 48.0
        for i in range(1, 6):
            g = int(i * 8 * s)
            for t in range(size):
                px[g][t] = (170, 0, 0, 255)
                px[t][g] = (170, 0, 0, 255)
        for x in range(int(34 * s)):
            y = int(size / 2 - 12 * s * math.sin(x / (34 * s) * 4 * math.pi))
            for dy in range(max(1, int(s * 1.5))):
                if 0 <= y + dy < size:
                    px[y + dy][x] = (255, 255, 0, 255)
        for n, level in enumerate((30, 20, 12)):
            x0 = int((36 + 4 * n) * s)
            for x in range(x0, x0 + max(2, int(3 * s))):
                for y in range(size - int(level * s), size):
                    px[y][x] = (255, 255, 0, 255)
        save("voltrix-%d.png" % size, png(size, size, px))


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    bar_bitmaps()
    about_bitmaps()
    button_bitmaps()
    icon()
