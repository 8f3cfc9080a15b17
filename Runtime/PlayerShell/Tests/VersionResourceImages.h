/*
 * Builds test files from the inside out: a tree of nodes becomes a version block, the block
 * becomes the resource section of a small PE image, and the image can be written to a temporary
 * file. The byte writers store little-endian values and extend the buffer when needed, so fields
 * can be written by offset. Lengths and offsets are worked out by hand and must agree across the
 * steps.
 */
#pragma once
// PE images with a version resource, built in memory for the tests of the version reader and
// of the display driver's version.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace versiontest
{
using PeBytes = std::vector<std::uint8_t>;

// Grows the buffer with zero bytes if the field lies past the end, and stores the low 16 bits, low
// byte first: 0x8664 becomes 64 86.
inline void PePut16(PeBytes& out, std::size_t at, std::uint32_t value)
{
    if (out.size() < at + 2)
        out.resize(at + 2);
    out[at] = std::uint8_t(value);
    out[at + 1] = std::uint8_t(value >> 8);
}

inline void PePut32(PeBytes& out, std::size_t at, std::uint32_t value)
{
    PePut16(out, at, value & 0xFFFF);
    PePut16(out, at + 2, value >> 16);
}

inline void PePadTo4(PeBytes& out)
{
    while (out.size() % 4 != 0)
        out.push_back(0);
}

// One node of a version block: key, value (text values in UTF-16 with their terminator) and
// children.
struct VersionTestNode
{
    std::string key;
    PeBytes value;
    bool isText = false;
    std::vector<VersionTestNode> children;
};

// Widening adds a zero high byte to each char, so this suits ASCII text. The terminator is part of
// the value: "ab" takes 6 bytes.
inline VersionTestNode VersionText(const std::string& key, const std::string& text)
{
    VersionTestNode node{key, {}, true, {}};
    for (char c : text + '\0')
    {
        node.value.push_back(std::uint8_t(c));
        node.value.push_back(0);
    }
    return node;
}

// Each node is built in its own buffer from offset 0. Its inner alignment still holds in the
// parent, because the parent pads to 4 before appending it.
inline PeBytes WriteVersionNode(const VersionTestNode& node)
{
    PeBytes out(6, 0);
    for (char c : node.key + '\0')
    {
        out.push_back(std::uint8_t(c));
        out.push_back(0);
    }
    PePadTo4(out);
    out.insert(out.end(), node.value.begin(), node.value.end());
    for (const VersionTestNode& child : node.children)
    {
        PePadTo4(out);
        const PeBytes bytes = WriteVersionNode(child);
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    // Written last, when the children are in; the total leaves out any padding that a parent adds
    // afterwards.
    PePut16(out, 0, std::uint32_t(out.size()));
    // Text lengths count UTF-16 units and binary lengths count bytes: "ab" with its terminator
    // gives 3, the fixed record 52.
    PePut16(out, 2, std::uint32_t(node.isText ? node.value.size() / 2 : node.value.size()));
    PePut16(out, 4, node.isText ? 1 : 0);
    return out;
}

// Each pair holds four 16-bit numbers, high half first: 0x00020003 and 0x00040005 mean 2.3.4.5.
inline PeBytes FixedVersionRecord(std::uint32_t fileMost, std::uint32_t fileLeast, std::uint32_t productMost,
                                  std::uint32_t productLeast)
{
    PeBytes record(52, 0);
    PePut32(record, 0, 0xFEEF04BDu);
    PePut32(record, 4, 0x00010000u);
    PePut32(record, 8, fileMost);
    PePut32(record, 12, fileLeast);
    PePut32(record, 16, productMost);
    PePut32(record, 20, productLeast);
    return record;
}

inline VersionTestNode FullVersionTree(const std::string& company)
{
    VersionTestNode table{"040904b0", {}, false, {}};
    table.children = {VersionText("CompanyName", company), VersionText("FileDescription", "Sample Tool"),
                      VersionText("ProductName", "Sample Product")};
    VersionTestNode strings{"StringFileInfo", {}, false, {table}};
    // Read as little-endian words these are 0x0409 and 0x04B0, matching the key of the string
    // table above.
    VersionTestNode translation{"Translation", {0x09, 0x04, 0xB0, 0x04}, false, {}};
    VersionTestNode variables{"VarFileInfo", {}, false, {translation}};
    return VersionTestNode{"VS_VERSION_INFO",
                           FixedVersionRecord(0x00020003, 0x00040005, 0x00060007, 0x00080009),
                           false,
                           {strings, variables}};
}

// A PE image (64-bit, or 32-bit) with one resource section holding the version block.
inline PeBytes BuildVersionImage(const PeBytes& block, bool wide = true)
{
    // Sixteen data directories of 8 bytes follow 112 or 96 bytes of other fields, which gives 240
    // or 224.
    const std::size_t optionalSize = wide ? 240 : 224;
    PeBytes image(0x200, 0);
    image[0] = 'M';
    image[1] = 'Z';
    PePut32(image, 0x3C, 0x40);
    std::memcpy(image.data() + 0x40, "PE\0\0", 4);
    PePut16(image, 0x44, wide ? 0x8664 : 0x14C);
    PePut16(image, 0x46, 1);
    PePut16(image, 0x54, std::uint32_t(optionalSize));
    const std::size_t optional = 0x58;
    PePut16(image, optional, wide ? 0x20B : 0x10B);
    PePut32(image, optional + (wide ? 108 : 92), 16);
    const std::size_t directories = optional + (wide ? 112 : 96);

    // Three directories of 16 + 8 bytes and one 16-byte data entry fill these 0x58 bytes; the
    // version block follows directly.
    PeBytes resources(0x58, 0);
    PePut16(resources, 0x0E, 1); // root: one id entry, the version type
    PePut32(resources, 0x10, 16);
    PePut32(resources, 0x14, 0x80000000u | 0x18);
    PePut16(resources, 0x18 + 0x0E, 1); // names: id 1
    PePut32(resources, 0x28, 1);
    PePut32(resources, 0x2C, 0x80000000u | 0x30);
    PePut16(resources, 0x30 + 0x0E, 1); // languages: 0x409, a data entry
    PePut32(resources, 0x40, 0x409);
    PePut32(resources, 0x44, 0x48);
    // Unlike the directory offsets, which count from the start of the section, this is an address
    // in the loaded image, so the section's 0x1000 is added.
    PePut32(resources, 0x48, 0x1000 + 0x58);
    PePut32(resources, 0x4C, std::uint32_t(block.size()));
    resources.insert(resources.end(), block.begin(), block.end());

    PePut32(image, directories + 16, 0x1000);
    PePut32(image, directories + 20, std::uint32_t(resources.size()));
    const std::size_t section = optional + optionalSize;
    std::memcpy(image.data() + section, ".rsrc", 5);
    PePut32(image, section + 8, std::uint32_t(resources.size()));
    PePut32(image, section + 12, 0x1000);
    PePut32(image, section + 16, std::uint32_t(resources.size()));
    PePut32(image, section + 20, 0x200);
    image.insert(image.end(), resources.begin(), resources.end());
    return image;
}

// The file stays on disk; removing it is up to the caller.
inline std::string VersionTestTempFile(const PeBytes& bytes)
{
    char path[] = "/tmp/zelva-version-XXXXXX";
    const int file = mkstemp(path);
    EXPECT_GE(file, 0);
    EXPECT_EQ(write(file, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    close(file);
    return path;
}
} // namespace versiontest
