#!/usr/bin/env python3
"""Draws the page's icons, icon-192.png and icon-512.png: python3 icon.py FOLDER

A disc in four quarters, one colour for each season, on the terminal's
black, in plain Python (zlib, struct)."""
import struct
import sys
import zlib

SEASONS = [(85, 255, 85), (255, 255, 85), (170, 85, 0), (85, 255, 255)]  # spring, summer, autumn, winter
BLACK = (0, 0, 0)
SAMPLES = 4  # per side of a pixel, for smooth edges


def colour(x, y):
    dx, dy = x - 0.5, y - 0.5
    r2 = dx * dx + dy * dy
    if r2 > 0.40 * 0.40:
        return BLACK
    if abs(dx) < 0.012 or abs(dy) < 0.012:  # the lines between the quarters
        return BLACK
    quarter = (0 if dx >= 0 else 1) if dy < 0 else (2 if dx < 0 else 3)
    return SEASONS[quarter]


def png(size):
    rows = []
    for py in range(size):
        row = bytearray([0])
        for px in range(size):
            total = [0, 0, 0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    c = colour((px + (sx + 0.5) / SAMPLES) / size, (py + (sy + 0.5) / SAMPLES) / size)
                    total[0] += c[0]
                    total[1] += c[1]
                    total[2] += c[2]
            row += bytes(round(t / (SAMPLES * SAMPLES)) for t in total)
        rows.append(bytes(row))

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))

    header = struct.pack('>IIBBBBB', size, size, 8, 2, 0, 0, 0)
    return b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', zlib.compress(b''.join(rows), 9)) + \
        chunk(b'IEND', b'')


if __name__ == '__main__':
    folder = sys.argv[1] if len(sys.argv) > 1 else '.'
    for size in (192, 512):
        with open(f'{folder}/icon-{size}.png', 'wb') as out:
            out.write(png(size))
