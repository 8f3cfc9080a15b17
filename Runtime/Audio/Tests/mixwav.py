"""Reads the player's mix as the WAV-file output writes it: 32-bit float frames in the standard
form for a format other than integer PCM (a format chunk with its extension size, a fact chunk
with the frame count), every chunk found by walking the file, not by a fixed offset."""
import struct


def read_mix(path):
    data = open(path, "rb").read()
    assert len(data) >= 12 and data[:4] == b"RIFF" and data[8:12] == b"WAVE", "not a RIFF WAVE file"
    riff_size = struct.unpack("<I", data[4:8])[0]
    assert riff_size == len(data) - 8, "RIFF size %d for a file of %d bytes" % (riff_size, len(data))
    chunks, at = {}, 12
    while at + 8 <= len(data):
        name, size = struct.unpack("<4sI", data[at:at + 8])
        assert at + 8 + size <= len(data), "chunk %r runs past the end" % name
        chunks[name] = (at + 8, size)
        at += 8 + size + (size & 1)
    for name in (b"fmt ", b"fact", b"data"):
        assert name in chunks, "no %r chunk" % name
    start, size = chunks[b"fmt "]
    assert size == 18, "format chunk of %d bytes (the float form has 18)" % size
    tag, channels, rate, byte_rate, align, bits, extension = struct.unpack("<HHIIHHH", data[start:start + 18])
    assert (tag, bits, extension) == (3, 32, 0), (tag, bits, extension)
    assert align == channels * 4 and byte_rate == rate * align, "rates"
    start, size = chunks[b"data"]
    frames = size // align
    assert size == frames * align, "part of a frame"
    fact_start, fact_size = chunks[b"fact"]
    assert fact_size == 4 and struct.unpack("<I", data[fact_start:fact_start + 4])[0] == frames, "fact frames"
    samples = struct.unpack("<%df" % (size // 4), data[start:start + size])
    return {"rate": rate, "channels": channels, "frames": frames, "samples": samples}


def first_sound(samples, channels):
    """The index of the first frame that is not silent, or None."""
    first = next((i for i, v in enumerate(samples) if v != 0.0), None)
    return None if first is None else first // channels
