#!/usr/bin/env python3
"""Writes serialized files byte by byte, for the reader's tests.

Usage: write_serialized_file.py OUTPUT_FOLDER

Every header field, metadata record, type-tree record and object byte is laid out here by
hand, with the standard library only: nothing comes from the engine's own writer, so a
misreading shared by the engine's writer and reader shows up as a disagreement with these
files.

Valid files, named "v<version>-<le|be>-<trees|notrees>.assets", for format versions 0 and 2 to
15 (without type trees from version 7 on only, the first to carry the engine version text):
  - header: always big-endian; versions 9 and later keep the metadata right after it and the
    object data from DATA_OFFSET on (the gap is filled with 0xCC); versions 8 and earlier keep
    the object data from the start of the file and end with the byte-order byte and the
    metadata, their header's data-offset and byte-order fields hold junk that must not be read.
  - metadata, as far as the version has them: engine version text, target platform, two type
    records (class 302 and the script type -1), two objects, one script type entry (versions 11
    and later), two external references and the trailing text.
  - object 1 (class 302, type 302): the class's current layout, stored at an absolute position
    that is a multiple of 8.
  - object 2 (class 302, type -1): with type trees, an older layout (string, UInt16 with
    alignment, int, float) that only a type-tree-driven read can take apart; without type
    trees, the current layout. It is stored at an absolute position of 2 modulo 4, so that
    every alignment inside it counts from the start of the file, not from the object. It ends
    exactly where the object data ends.
  - format version 3 stores no meta flags in its type trees, so its objects hold no alignment
    padding at all.

Broken files, named "bad-*.assets", each break one acceptance rule.

The constants below are repeated by the C++ test that reads these files.
"""

import os
import struct
import sys

CLASS_ID = 302
SCRIPT_TYPE_ID = -1
TARGET_PLATFORM = 19
ENGINE_VERSION = "3.4.5b6"
# Files without type trees must name the player's format in the text after a line feed.
ENGINE_VERSION_NO_TREES = ENGINE_VERSION + "\n2"
DATA_OFFSET = 1024

TYPE_HASH_CURRENT = (0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10)
TYPE_HASH_SCRIPT = (0xA1A2A3A4, 0xB1B2B3B4, 0xC1C2C3C4, 0xD1D2D3D4)
SCRIPT_ID = (0x11111111, 0x22222222, 0x33333333, 0x44444444)

# Local IDs: 64-bit values with distinct words from version 14 on, 32-bit values before.
LOCAL_IDS_64 = (-0x100000002, 0x300000005)
LOCAL_IDS_32 = (-7, 0x12345678)
SCRIPT_ENTRY_FILE_INDEX = 2
SCRIPT_ENTRY_LOCAL_ID_64 = 0x700000009
SCRIPT_ENTRY_LOCAL_ID_32 = -9

EXTERNALS = (
    # (skipped text, GUID words, type, path)
    ("skip me", (0x00112233, 0x44556677, 0x8899AABB, 0xCCDDEEFF), 3, "library/shared fixture.assets"),
    ("", (1, 2, 3, 4), 0, "archive:/fixture/CAB-0001"),
)
TRAILING_TEXT = "trailing"

OBJECT1 = {"count": -123456789, "scale": -3.75, "label": "fixed", "after": 0x0A0B0C0D}
OBJECT2 = {"count": 42, "scale": 0.5, "label": "unalign", "flags": 0xBEEF, "after": 99}

# Offsets of names in the shared table of common type-tree strings.
COMMON_STRINGS = {
    "Array": 49,
    "Base": 55,
    "char": 81,
    "data": 106,
    "float": 161,
    "int": 222,
    "SInt32": 807,
    "size": 795,
    "string": 840,
    "UInt16": 907,
}
COMMON_BIT = 0x80000000


def current_tree(nested):
    """(level, type, name, byte size, is array, meta flags, version) in pre-order."""
    # The nested layout stores "SInt32" for one field; the reader takes it as "int".
    after_type = "SInt32" if nested else "int"
    return [
        (0, "FixtureThing", "Base", -1, 0, 0x8000, 3),
        (1, "int", "m_Count", 4, 0, 0, 1),
        (1, "float", "m_Scale", 4, 0, 0, 1),
        (1, "string", "m_Label", -1, 0, 0x8000, 1),
        (2, "Array", "Array", -1, 1, 0x4001, 1),
        (3, "int", "size", 4, 0, 0x1, 1),
        (3, "char", "data", 1, 0, 0x1, 1),
        (1, after_type, "m_After", 4, 0, 0, 1),
    ]


def older_tree(nested):
    count_type = "SInt32" if nested else "int"
    return [
        (0, "FixtureThing", "Base", -1, 0, 0x8000, 2),
        (1, "string", "m_Label", -1, 0, 0x8000, 1),
        (2, "Array", "Array", -1, 1, 0x4001, 1),
        (3, "int", "size", 4, 0, 0x1, 1),
        (3, "char", "data", 1, 0, 0x1, 1),
        (1, "UInt16", "m_Flags", 2, 0, 0x4000, 1),
        (1, count_type, "m_Count", 4, 0, 0, 1),
        (1, "float", "m_Scale", 4, 0, 0, 1),
    ]


class Bytes:
    """A growing byte buffer in one byte order."""

    def __init__(self, big_endian):
        self.data = bytearray()
        self.order = ">" if big_endian else "<"

    def put(self, fmt, value):
        self.data += struct.pack(self.order + fmt, value)

    def u8(self, v):
        self.put("B", v)

    def s16(self, v):
        self.put("h", v)

    def u16(self, v):
        self.put("H", v)

    def s32(self, v):
        self.put("i", v)

    def u32(self, v):
        self.put("I", v)

    def s64(self, v):
        self.put("q", v)

    def f32(self, v):
        self.put("f", v)

    def text(self, s):
        self.data += s.encode("ascii") + b"\0"

    def words(self, four):
        for w in four:
            self.u32(w)

    def pad4(self, origin=0, fill=0):
        """Pads to a multiple of 4 counted from position origin; answers the pad length."""
        n = (-(len(self.data) - origin)) % 4
        self.data += bytes([fill]) * n
        return n


def children_counts(nodes):
    counts = []
    for i, node in enumerate(nodes):
        n = 0
        for later in nodes[i + 1:]:
            if later[0] <= node[0]:
                break
            if later[0] == node[0] + 1:
                n += 1
        counts.append(n)
    return counts


def put_nested_tree(out, nodes, format_version):
    """One record per node, each followed by its children's records. Format version 2 has one
    more value after the byte size; format version 3 has neither index nor meta flags."""
    counts = children_counts(nodes)
    for index, (level, type_name, name, size, is_array, flags, version) in enumerate(nodes):
        out.text(type_name)
        out.text(name)
        out.s32(size)
        if format_version == 2:
            out.s32(0x2222)
        if format_version != 3:
            out.s32(index)
        out.s32(is_array)
        out.s32(version)
        if format_version != 3:
            out.u32(flags)
        out.s32(counts[index])


def put_flat_tree(out, nodes):
    """Node count, string-buffer size, 24-byte node records, then the string buffer."""
    strings = bytearray()
    local = {}

    def reference(text):
        if text in COMMON_STRINGS:
            return COMMON_BIT | COMMON_STRINGS[text]
        if text not in local:
            local[text] = len(strings)
            strings.extend(text.encode("ascii") + b"\0")
        return local[text]

    records = []
    for index, (level, type_name, name, size, is_array, flags, version) in enumerate(nodes):
        records.append((version, level, is_array, reference(type_name), reference(name), size, index, flags))
    out.u32(len(nodes))
    out.u32(len(strings))
    for version, level, is_array, type_ref, name_ref, size, index, flags in records:
        out.s16(version)
        out.u8(level)
        out.u8(is_array)
        out.u32(type_ref)
        out.u32(name_ref)
        out.s32(size)
        out.s32(index)
        out.u32(flags)
    out.data += strings


def put_tree(out, version, nodes_for):
    if version == 10 or version > 11:
        put_flat_tree(out, nodes_for(False))
    else:
        put_nested_tree(out, nodes_for(True), version)


def object_current(big_endian, absolute, values, aligned):
    """The class's current layout: int, float, string (aligned), int."""
    out = Bytes(big_endian)
    out.s32(values["count"])
    out.f32(values["scale"])
    label = values["label"].encode("ascii")
    out.s32(len(label))
    out.data += label
    if aligned:
        out.pad4(origin=-absolute)
    out.s32(values["after"])
    return bytes(out.data)


def object_older(big_endian, absolute, values, aligned):
    """The older layout: string (aligned), UInt16 (aligned), int, float."""
    out = Bytes(big_endian)
    label = values["label"].encode("ascii")
    out.s32(len(label))
    out.data += label
    if aligned:
        out.pad4(origin=-absolute)
    out.u16(values["flags"])
    if aligned:
        out.pad4(origin=-absolute)
    out.s32(values["count"])
    out.f32(values["scale"])
    return bytes(out.data)


def metadata(version, big_endian, trees, objects, engine_version, platform):
    """The metadata block; objects are (local ID, byte start, byte size, type ID, class ID,
    script type index, stripped)."""
    out = Bytes(big_endian)
    if version >= 7:
        out.text(engine_version)
    if version >= 8:
        out.s32(platform)

    types = [(CLASS_ID, TYPE_HASH_CURRENT, current_tree), (SCRIPT_TYPE_ID, TYPE_HASH_SCRIPT, older_tree)]
    if version >= 13:
        out.u8(1 if trees else 0)
        out.s32(len(types))
        for type_id, type_hash, nodes_for in types:
            out.s32(type_id)
            if type_id < 0:
                out.words(SCRIPT_ID)
            out.words(type_hash)
            if trees:
                put_tree(out, version, nodes_for)
    else:
        # Before version 13 a listed type always carries its tree.
        listed = types if trees else []
        out.s32(len(listed))
        for type_id, _, nodes_for in listed:
            out.s32(type_id)
            put_tree(out, version, nodes_for)

    if 7 <= version <= 13:
        out.s32(0x5EED)

    out.s32(len(objects))
    for n, (local_id, start, size, type_id, class_id, script_index, stripped) in enumerate(objects):
        if version >= 14:
            padded = out.pad4()
            if n == 0 and padded == 0:
                raise SystemExit("fixture layout lost the padding before the first 64-bit local ID")
            out.s64(local_id)
        else:
            out.s32(local_id)
        out.u32(start)
        out.u32(size)
        out.s32(type_id)
        out.s16(class_id)
        if version <= 10:
            out.data += b"\xEE\xEE"
        else:
            out.s16(script_index)
        if version >= 15:
            out.u8(stripped)

    if version >= 11:
        out.s32(1)
        out.s32(SCRIPT_ENTRY_FILE_INDEX)
        if version >= 14:
            out.pad4()
            out.s64(SCRIPT_ENTRY_LOCAL_ID_64)
        else:
            out.s32(SCRIPT_ENTRY_LOCAL_ID_32)

    out.s32(len(EXTERNALS))
    for skipped, guid, kind, path in EXTERNALS:
        if version >= 6:
            out.text(skipped)
        if version >= 5:
            out.words(guid)
            out.s32(kind)
        out.text(path)
    if version >= 5:
        out.text(TRAILING_TEXT)
    return bytes(out.data)


def serialized_file(version, big_endian, trees, engine_version=None, platform=TARGET_PLATFORM,
                    object2_extra_size=0, header_version=None, endianness_byte=None):
    if engine_version is None:
        engine_version = ENGINE_VERSION if trees else ENGINE_VERSION_NO_TREES
    ids = LOCAL_IDS_64 if version >= 14 else LOCAL_IDS_32

    # Absolute positions: object 1 on a multiple of 8, then 6 junk bytes, object 2 on 2 mod 4.
    # The type trees of format version 3 carry no meta flags, so nothing says "align": its
    # objects hold no padding.
    aligned = version != 3
    data_start = DATA_OFFSET if version >= 9 else 24
    absolute1 = data_start
    object1 = object_current(big_endian, absolute1, OBJECT1, aligned)
    absolute2 = absolute1 + len(object1) + 6
    assert absolute1 % 8 == 0 and (absolute2 % 4 == 2 or not aligned)
    layout2 = object_older if trees else object_current
    object2 = layout2(big_endian, absolute2, OBJECT2, aligned)
    data_end = absolute2 + len(object2)

    # Byte starts count from the data offset (version 9 on) or from the start of the file.
    origin = DATA_OFFSET if version >= 9 else 0
    script_index = 0 if version >= 11 else -1
    objects = [
        (ids[0], absolute1 - origin, len(object1), CLASS_ID, CLASS_ID, -1, 0),
        (ids[1], absolute2 - origin, len(object2) + object2_extra_size, SCRIPT_TYPE_ID, CLASS_ID,
         script_index, 1),
    ]
    meta = metadata(version, big_endian, trees, objects, engine_version, platform)

    body = bytearray(b"\xCC" * data_end)
    body[absolute1:absolute1 + len(object1)] = object1
    body[absolute2:absolute2 + len(object2)] = object2
    order = 1 if big_endian else 0
    if endianness_byte is None:
        endianness_byte = order
    stored_version = version if header_version is None else header_version

    if version >= 9:
        if 20 + len(meta) > DATA_OFFSET:
            raise SystemExit("fixture metadata does not fit before the data offset")
        body[20:20 + len(meta)] = meta
        header = struct.pack(">IIII", len(meta), data_end, stored_version, DATA_OFFSET)
        header += bytes([endianness_byte]) + b"\xA5\xA5\xA5"
    else:
        # The byte-order byte and the metadata end the file; the metadata size counts the byte.
        body += bytes([endianness_byte]) + meta
        header = struct.pack(">IIII", len(meta) + 1, len(body), stored_version, 0xDEADBEEF)
        header += b"\x7F\x5A\x5A\x5A"
    body[0:20] = header
    return bytes(body)


def main():
    if len(sys.argv) != 2:
        sys.stderr.write("usage: write_serialized_file.py OUTPUT_FOLDER\n")
        return 2
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)

    files = {}
    for version in [0] + list(range(2, 16)):
        for big_endian in (False, True):
            # Without type trees a file must carry the engine version text (version 7 on).
            for trees in (True, False) if version >= 7 else (True,):
                name = "v%d-%s-%s.assets" % (version, "be" if big_endian else "le",
                                            "trees" if trees else "notrees")
                files[name] = serialized_file(version, big_endian, trees)

    files["bad-v15-past-end.assets"] = serialized_file(15, False, True, object2_extra_size=1)
    files["bad-v8-past-end.assets"] = serialized_file(8, True, False, object2_extra_size=1)
    files["bad-v16.assets"] = serialized_file(15, False, True, header_version=16)
    files["bad-v1.assets"] = serialized_file(15, False, True, header_version=1)
    files["bad-v9-byte-order-2.assets"] = serialized_file(9, False, True, endianness_byte=2)
    files["bad-v15-engine-version.assets"] = serialized_file(15, False, False, engine_version=ENGINE_VERSION)
    files["bad-v6-notrees.assets"] = serialized_file(6, False, False)
    files["bad-v12-platform.assets"] = serialized_file(12, True, True, platform=1)

    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
