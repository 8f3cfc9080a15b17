/*
 * Builds small Windows PE images in memory and checks what FileVersionInfo reads from them.
 * WriteVersionNode turns a VersionTestNode tree into a version block, BuildVersionImage wraps the
 * block in headers and a resource section, and the tests load the result from memory or through a
 * temporary file. The layout is fixed by hand, so the broken-image test can patch a single field
 * by its position. A change to the headers, the resource tree or the root key has to be carried
 * over to those positions.
 */
#include "Runtime/WindowsPlayer/Platform/FileVersionInfo.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
using PeBytes = std::vector<std::uint8_t>;

// Writes little-endian and grows the buffer when the field lies past its end. A wrong offset
// therefore lengthens the data instead of failing, which is why the broken-image test compares
// sizes after patching.
void PePut16(PeBytes& out, std::size_t at, std::uint32_t value)
{
    if (out.size() < at + 2)
        out.resize(at + 2);
    out[at] = std::uint8_t(value);
    out[at + 1] = std::uint8_t(value >> 8);
}

void PePut32(PeBytes& out, std::size_t at, std::uint32_t value)
{
    PePut16(out, at, value & 0xFFFF);
    PePut16(out, at + 2, value >> 16);
}

void PePadTo4(PeBytes& out)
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

// Widens each byte to one UTF-16 unit, low byte first. Adding '\0' to the text makes the loop
// write the terminator too, so "Acme" becomes 10 bytes.
VersionTestNode VersionText(const std::string& key, const std::string& text)
{
    VersionTestNode node{key, {}, true, {}};
    for (char c : text + '\0')
    {
        node.value.push_back(std::uint8_t(c));
        node.value.push_back(0);
    }
    return node;
}

PeBytes WriteVersionNode(const VersionTestNode& node)
{
    // Room for the length, the value length and the type, which are filled in at the end once the
    // sizes are known.
    PeBytes out(6, 0);
    for (char c : node.key + '\0')
    {
        out.push_back(std::uint8_t(c));
        out.push_back(0);
    }
    // For the root key VS_VERSION_INFO this pads 6 + 32 = 38 bytes to 40, which is where the fixed
    // record starts.
    PePadTo4(out);
    out.insert(out.end(), node.value.begin(), node.value.end());
    for (const VersionTestNode& child : node.children)
    {
        // Every child starts on a multiple of four, so the padding it computed from its own start
        // stays right inside the parent. No padding follows the last child.
        PePadTo4(out);
        const PeBytes bytes = WriteVersionNode(child);
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    PePut16(out, 0, std::uint32_t(out.size()));
    // Text values are counted in UTF-16 units and binary ones in bytes: "Acme" gives 5, the fixed
    // record 52.
    PePut16(out, 2, std::uint32_t(node.isText ? node.value.size() / 2 : node.value.size()));
    PePut16(out, 4, node.isText ? 1 : 0);
    return out;
}

// Each argument packs two version numbers, the leading one in the upper half: 0x00020003 and
// 0x00040005 read back as 2, 3, 4, 5.
PeBytes FixedVersionRecord(std::uint32_t fileMost, std::uint32_t fileLeast, std::uint32_t productMost,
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

VersionTestNode FullVersionTree(const std::string& company)
{
    VersionTestNode table{"040904b0", {}, false, {}};
    table.children = {VersionText("CompanyName", company), VersionText("FileDescription", "Sample Tool"),
                      VersionText("ProductName", "Sample Product")};
    VersionTestNode strings{"StringFileInfo", {}, false, {table}};
    // Language 0x0409 and code page 0x04B0 as two little-endian words, matching the table key
    // 040904b0.
    VersionTestNode translation{"Translation", {0x09, 0x04, 0xB0, 0x04}, false, {}};
    VersionTestNode variables{"VarFileInfo", {}, false, {translation}};
    return VersionTestNode{"VS_VERSION_INFO",
                           FixedVersionRecord(0x00020003, 0x00040005, 0x00060007, 0x00080009),
                           false,
                           {strings, variables}};
}

// A PE image (64-bit, or 32-bit) with one resource section holding the version block.
PeBytes BuildVersionImage(const PeBytes& block, bool wide = true)
{
    // The fixed fields plus 16 directories of 8 bytes: 112 + 128 = 240, or 96 + 128 = 224.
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

    // Three directories of 0x18 bytes (a 16-byte header and one 8-byte entry) start at 0, 0x18 and
    // 0x30, followed by the data entry at 0x48 and the block at 0x58. The high bit of an entry's
    // offset marks a subdirectory; without it the offset leads to a data entry.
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
    // Directory offsets count from the start of the section, but this is an address in the loaded
    // image, so the section's 0x1000 is added.
    PePut32(resources, 0x48, 0x1000 + 0x58);
    PePut32(resources, 0x4C, std::uint32_t(block.size()));
    resources.insert(resources.end(), block.begin(), block.end());

    // The resource directory has index 2, hence 2 * 8 = 16 bytes into the table.
    PePut32(image, directories + 16, 0x1000);
    PePut32(image, directories + 20, std::uint32_t(resources.size()));
    const std::size_t section = optional + optionalSize;
    std::memcpy(image.data() + section, ".rsrc", 5);
    PePut32(image, section + 8, std::uint32_t(resources.size()));
    PePut32(image, section + 12, 0x1000);
    PePut32(image, section + 16, std::uint32_t(resources.size()));
    PePut32(image, section + 20, 0x200);
    // The headers take exactly 0x200 bytes, so the section lands at the raw position given in its
    // section header.
    image.insert(image.end(), resources.begin(), resources.end());
    return image;
}

// mkstemp replaces the XXXXXX in place, so the returned name is that of the created file. The
// caller has to unlink it.
std::string VersionTestTempFile(const PeBytes& bytes)
{
    char path[] = "/tmp/zelva-version-XXXXXX";
    const int file = mkstemp(path);
    EXPECT_GE(file, 0);
    EXPECT_EQ(write(file, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    close(file);
    return path;
}

// Answers "<false>" when the getter fails, so that a failure can be told from a successful call
// that gives an empty text.
std::string CompanyOf(const FileVersionInfo& info, std::size_t bufferSize = 256)
{
    std::vector<char> buffer(bufferSize, 'x');
    if (!info.GetCompanyName(buffer.data(), buffer.size()))
        return "<false>";
    return buffer.data();
}
} // namespace

TEST(FileVersionInfo, ReadsVersionsAndTextsOfAFile)
{
    for (bool wide : {true, false})
    {
        const std::string path =
            VersionTestTempFile(BuildVersionImage(WriteVersionNode(FullVersionTree("Acme")), wide));
        FileVersionInfo info;
        std::u16string widePath(path.begin(), path.end());
        info.Load(widePath.c_str());
        // The file is gone before the getters run, so they have to answer from what Load kept.
        unlink(path.c_str());
        ASSERT_TRUE(info.IsValid()) << wide;
        EXPECT_EQ(std::u16string(info.GetFileName()), widePath);
        EXPECT_EQ(info.GetFileVersion(), (FileVersionInfo::Version{2, 3, 4, 5}));
        EXPECT_EQ(info.GetProductVersion(), (FileVersionInfo::Version{6, 7, 8, 9}));
        EXPECT_EQ(CompanyOf(info), "Acme");
        char text[64];
        EXPECT_TRUE(info.GetProductName(text, sizeof(text)));
        EXPECT_STREQ(text, "Sample Product");
        EXPECT_TRUE(info.GetFileDescription(text, sizeof(text)));
        EXPECT_STREQ(text, "Sample Tool");
    }
}

TEST(FileVersionInfo, WithoutStringTableOrWithoutResource)
{
    // A root node with just the fixed record is enough to be valid, and the company getter then
    // succeeds with an empty text.
    VersionTestNode bare{"VS_VERSION_INFO", FixedVersionRecord(0x00010000, 0, 0x00010000, 0), false, {}};
    FileVersionInfo info;
    const PeBytes image = BuildVersionImage(WriteVersionNode(bare));
    info.LoadFromImage(image.data(), image.size());
    ASSERT_TRUE(info.IsValid());
    EXPECT_EQ(info.GetFileVersion(), (FileVersionInfo::Version{1, 0, 0, 0}));
    EXPECT_EQ(CompanyOf(info), "");

    // An ELF program and a missing file: not valid, getters false with a zero-filled buffer.
    for (const char* path : {"/proc/self/exe", "/nonexistent/zelva.dll"})
    {
        // The same object held a valid version before, so a failed load also has to clear the
        // earlier result.
        info.LoadUtf8(path);
        EXPECT_FALSE(info.IsValid()) << path;
        EXPECT_EQ(info.GetFileVersion(), (FileVersionInfo::Version{0, 0, 0, 0}));
        char buffer[8];
        std::memset(buffer, 'x', sizeof(buffer));
        EXPECT_FALSE(info.GetFileDescription(buffer, sizeof(buffer)));
        EXPECT_EQ(std::string(buffer, sizeof(buffer)), std::string(sizeof(buffer), '\0'));
    }
    EXPECT_FALSE(info.GetCompanyName(nullptr, 10));
}

TEST(FileVersionInfo, TextsAreCutToTheBuffer)
{
    FileVersionInfo info;
    const PeBytes image = BuildVersionImage(WriteVersionNode(FullVersionTree(std::string(300, 'c'))));
    info.LoadFromImage(image.data(), image.size());
    // The text may take two bytes less than the buffer, so 200 gives 198. With a one-byte buffer
    // the call still succeeds, with an empty text.
    EXPECT_EQ(CompanyOf(info, 200), std::string(198, 'c'));
    EXPECT_EQ(CompanyOf(info, 1), "");
    // Longer values are kept up to 1039 characters; a UTF-8 character is never cut in two.
    const PeBytes longImage = BuildVersionImage(WriteVersionNode(FullVersionTree(std::string(2000, 'd'))));
    info.LoadFromImage(longImage.data(), longImage.size());
    EXPECT_EQ(CompanyOf(info, 4000).size(), FileVersionInfo::kMaxTextLength);
    VersionTestNode tree = FullVersionTree("");
    // Replaces CompanyName, reached through StringFileInfo and its table, with "a" and a u-umlaut
    // in UTF-16. That is three bytes in UTF-8; a buffer of 4 leaves room for two, so the umlaut is
    // dropped whole.
    tree.children[0].children[0].children[0] =
        VersionTestNode{"CompanyName", {'a', 0, 0xFC, 0, 0, 0}, true, {}};
    const PeBytes accented = BuildVersionImage(WriteVersionNode(tree));
    info.LoadFromImage(accented.data(), accented.size());
    EXPECT_EQ(CompanyOf(info), "a\xc3\xbc");
    EXPECT_EQ(CompanyOf(info, 4), "a");
}

TEST(FileVersionInfo, QueryKeysIgnoreCase)
{
    const PeBytes block = WriteVersionNode(FullVersionTree("Acme"));
    const std::uint8_t* value;
    std::size_t length;
    bool isText;
    ASSERT_TRUE(FileVersionInfo::QueryVersionValue(
        block.data(), block.size(), "\\stringfileinfo\\040904B0\\companyname", value, length, isText));
    EXPECT_TRUE(isText);
    // The length comes back in bytes, (4 + 1) * 2, although the node stores it as 5 units.
    EXPECT_EQ(length, 10u); // "Acme" and its terminator
    EXPECT_FALSE(FileVersionInfo::QueryVersionValue(block.data(), block.size(), "\\StringFileInfo\\Missing",
                                                    value, length, isText));
}

// Images cut short or with directories that point back, beyond the section or beyond the
// file: never valid, never a read outside the image (the address sanitizer build checks).
TEST(FileVersionInfo, BrokenImagesAreNotValid)
{
    const PeBytes good = BuildVersionImage(WriteVersionNode(FullVersionTree("Acme")));
    FileVersionInfo info;
    // The block ends with the last byte of the image, so losing even one byte has to make it
    // invalid.
    for (std::size_t size = 0; size < good.size(); ++size)
    {
        // Exactly sized copies, so that a read past the end is a sanitizer error.
        const PeBytes cut(good.begin(), good.begin() + std::ptrdiff_t(size));
        info.LoadFromImage(cut.data(), cut.size());
        EXPECT_FALSE(info.IsValid()) << size;
    }
    // Each row overwrites one field of a good image. Positions from 0x200 on lie in the resource
    // section, and 0x200 + 0x58 is the start of the version block.
    const struct
    {
        const char* what;
        std::size_t at;
        std::uint32_t value;
    } breaks[] = {
        {"names directory is the root again", 0x200 + 0x2C, 0x80000000u | 0x00},
        {"languages directory points at itself", 0x200 + 0x44, 0x80000000u | 0x30},
        {"directory beyond the section", 0x200 + 0x14, 0x80000000u | 0x7FFFFFF0u},
        {"data larger than the section", 0x200 + 0x4C, 0x10000},
        {"data outside every section", 0x200 + 0x48, 0x9000},
        {"PE header beyond the file", 0x3C, 0xFFFFFFF0u},
        {"unknown optional header", 0x58, 0x1234},
        {"too many sections", 0x46, 0xFFFF},
        {"version node longer than the data", 0x200 + 0x58, 0xFFFF},
        {"fixed record signature", 0x200 + 0x58 + 40, 0x12345678},
    };
    for (const auto& b : breaks)
    {
        PeBytes image = good;
        // These three fields are 16 bits wide; a 32-bit write would also change what follows them,
        // and the row would test more than one fault.
        if (b.at == 0x46 || b.at == 0x58 || b.at == 0x200 + 0x58)
            PePut16(image, b.at, b.value);
        else
            PePut32(image, b.at, b.value);
        ASSERT_EQ(image.size(), good.size()) << b.what;
        info.LoadFromImage(image.data(), image.size());
        EXPECT_FALSE(info.IsValid()) << b.what;
    }
    // An entry count larger than the section is cut to the entries that fit.
    PeBytes counted = good;
    // The root now claims 65535 entries of 8 bytes, far more than the section holds, but the
    // version entry comes first and is still found.
    PePut16(counted, 0x200 + 0x0E, 0xFFFF);
    info.LoadFromImage(counted.data(), counted.size());
    EXPECT_TRUE(info.IsValid());
}
