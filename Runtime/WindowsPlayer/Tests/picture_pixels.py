# Reads a screenshot the player wrote (PNG, 8-bit RGB or RGBA, not interlaced) for the picture
# checks: load(path) gives the width, the height and pixel(x, y), an (r, g, b) tuple, with y
# running up from the bottom row as the screen's does.
import struct
import zlib


def load(path):
    data = open(path, "rb").read()
    at, idat = 8, b""
    while at < len(data):
        size, = struct.unpack(">I", data[at:at + 4])
        kind, body = data[at + 4:at + 8], data[at + 8:at + 8 + size]
        at += 12 + size
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
        elif kind == b"IDAT":
            idat += body
    raw, step = zlib.decompress(idat), {2: 3, 6: 4}[colour]
    stride, previous, at, image = width * step, bytearray(width * step), 0, []
    for y in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for x in range(stride):
            a = line[x - step] if x >= step else 0
            b, c = previous[x], previous[x - step] if x >= step else 0
            if kind == 1:
                line[x] = (line[x] + a) & 255
            elif kind == 2:
                line[x] = (line[x] + b) & 255
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif kind == 4:
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        image.append([tuple(line[x * step:x * step + 3]) for x in range(width)])
        previous = line
    return width, height, lambda x, y: image[height - 1 - int(y)][int(x)]
