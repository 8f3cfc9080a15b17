#!/usr/bin/env python3
"""Writes the PNG fixtures of the image-decoding tests (run from this folder)."""
import struct
import zlib


def chunk(kind, data, corrupt=False):
    crc = zlib.crc32(kind + data) & 0xFFFFFFFF
    if corrupt:
        crc ^= 0xFFFFFFFF
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", crc)


def png(width, height, depth, colour, rows, extra=b"", interlace=0, corrupt_idat=False):
    """rows: list of byte strings, one per image row (packed samples, no filter byte)."""
    header = struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, interlace)
    if interlace:
        raw = adam7(width, height, depth, colour, rows)
    else:
        raw = b"".join(b"\x00" + r for r in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + extra +
            chunk(b"IDAT", zlib.compress(raw), corrupt_idat) + chunk(b"IEND", b""))


def adam7(width, height, depth, colour, rows):
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]
    assert depth == 8
    passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
    out = b""
    for x0, y0, dx, dy in passes:
        for y in range(y0, height, dy):
            line = b""
            for x in range(x0, width, dx):
                line += rows[y][x * channels:(x + 1) * channels]
            if line:
                out += b"\x00" + line
    return out


def write(name, data):
    with open(name, "wb") as f:
        f.write(data)


# 4 x 2 RGB: pixel (x, y) = (x * 60, y * 100, 200 - x * 10).
rgb_rows = [bytes(v for x in range(4) for v in (x * 60, y * 100, 200 - x * 10)) for y in range(2)]
write("rgb4x2.png", png(4, 2, 8, 2, rgb_rows))
write("rgb4x2-badcrc.png", png(4, 2, 8, 2, rgb_rows, corrupt_idat=True))
# 2 x 1 RGBA, 16 bits: (0x1234, 0xFF00, 0x8080, 0x4000), (0xFFFF, 0, 0xFFFF, 0xFFFF).
write("rgba16.png", png(2, 1, 16, 6, [struct.pack(">8H", 0x1234, 0xFF00, 0x8080, 0x4000, 0xFFFF, 0, 0xFFFF, 0xFFFF)]))
# 3 x 1 paletted: red, green (transparent), blue.
palette = chunk(b"PLTE", bytes([255, 0, 0, 0, 255, 0, 0, 0, 255])) + chunk(b"tRNS", bytes([255, 0]))
write("palette-trns.png", png(3, 1, 8, 3, [bytes([0, 1, 2])], extra=palette))
# 8 x 1 grey, 1 bit: 10110001.
write("grey1.png", png(8, 1, 1, 0, [bytes([0b10110001])]))
# 3 x 3 RGB interlaced: pixel (x, y) = (x, y, x + 3 * y).
inter_rows = [bytes(v for x in range(3) for v in (x, y, x + 3 * y)) for y in range(3)]
write("interlaced3x3.png", png(3, 3, 8, 2, inter_rows, interlace=1))
