/*
 * Checks the reader of version resources in Windows executables, using images built in memory by
 * the helpers in VersionResourceImages.h. A test builds a tree of version nodes, turns it into
 * bytes with WriteVersionNode, wraps these with BuildVersionImage and loads the result from a file
 * or straight from memory. One FileVersionInfo is often loaded several times, so these tests also
 * show that a new load replaces the old result. The last test damages a good image in many places
 * and expects it to be refused.
 */
#include "Runtime/PlayerShell/Platform/FileVersionInfo.h"

#include "Runtime/PlayerShell/Tests/VersionResourceImages.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
using versiontest::BuildVersionImage;
using versiontest::FixedVersionRecord;
using versiontest::FullVersionTree;
using versiontest::PeBytes;
using versiontest::PePut16;
using versiontest::PePut32;
using versiontest::VersionTestNode;
using versiontest::VersionTestTempFile;
using versiontest::WriteVersionNode;

// Gives "<false>" when the getter fails, so a test can tell a failure from a company name that is
// present but blank.
std::string VersionTestCompanyOf(const FileVersionInfo& info, std::size_t bufferSize = 256)
{
    // Filled with 'x' so that the end of the returned text has to come from a terminator the
    // getter wrote.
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
        // Widening byte by byte is enough because the temporary path is plain ASCII.
        std::u16string widePath(path.begin(), path.end());
        info.Load(widePath.c_str());
        // Removed before the checks, so that a failed ASSERT leaves no file behind. The getters
        // below therefore have to answer from what Load kept.
        unlink(path.c_str());
        ASSERT_TRUE(info.IsValid()) << wide;
        EXPECT_EQ(std::u16string(info.GetFileName()), widePath);
        EXPECT_EQ(info.GetFileVersion(), (FileVersionInfo::Version{2, 3, 4, 5}));
        EXPECT_EQ(info.GetProductVersion(), (FileVersionInfo::Version{6, 7, 8, 9}));
        EXPECT_EQ(VersionTestCompanyOf(info), "Acme");
        char text[64];
        EXPECT_TRUE(info.GetProductName(text, sizeof(text)));
        EXPECT_STREQ(text, "Sample Product");
        EXPECT_TRUE(info.GetFileDescription(text, sizeof(text)));
        EXPECT_STREQ(text, "Sample Tool");
    }
}

TEST(FileVersionInfo, WithoutStringTableOrWithoutResource)
{
    // Only the fixed record and no child nodes: the versions can be read, and the company getter
    // succeeds with an empty text. 0x00010000 holds 1 in its upper half and 0 in its lower, which
    // gives 1.0.0.0.
    VersionTestNode bare{"VS_VERSION_INFO", FixedVersionRecord(0x00010000, 0, 0x00010000, 0), false, {}};
    FileVersionInfo info;
    const PeBytes image = BuildVersionImage(WriteVersionNode(bare));
    info.LoadFromImage(image.data(), image.size());
    ASSERT_TRUE(info.IsValid());
    EXPECT_EQ(info.GetFileVersion(), (FileVersionInfo::Version{1, 0, 0, 0}));
    EXPECT_EQ(VersionTestCompanyOf(info), "");

    // An ELF program and a missing file: not valid, getters false with a zero-filled buffer.
    for (const char* path : {"/proc/self/exe", "/nonexistent/zelva.dll"})
    {
        // The object still holds the valid image from above, so a failed load must also clear the
        // earlier versions and texts.
        info.LoadUtf8(path);
        EXPECT_FALSE(info.IsValid()) << path;
        EXPECT_EQ(info.GetFileVersion(), (FileVersionInfo::Version{0, 0, 0, 0}));
        char buffer[8];
        std::memset(buffer, 'x', sizeof(buffer));
        EXPECT_FALSE(info.GetFileDescription(buffer, sizeof(buffer)));
        // All eight bytes must be zero, not just the first.
        EXPECT_EQ(std::string(buffer, sizeof(buffer)), std::string(sizeof(buffer), '\0'));
    }
    EXPECT_FALSE(info.GetCompanyName(nullptr, 10));
}

TEST(FileVersionInfo, TextsAreCutToTheBuffer)
{
    FileVersionInfo info;
    const PeBytes image = BuildVersionImage(WriteVersionNode(FullVersionTree(std::string(300, 'c'))));
    info.LoadFromImage(image.data(), image.size());
    // A cut text fills at most the buffer size less two bytes: 200 gives 198 characters, and a
    // buffer of one byte has room for the terminator alone.
    EXPECT_EQ(VersionTestCompanyOf(info, 200), std::string(198, 'c'));
    EXPECT_EQ(VersionTestCompanyOf(info, 1), "");
    // Longer values are kept up to 1039 characters; a UTF-8 character is never cut in two.
    const PeBytes longImage = BuildVersionImage(WriteVersionNode(FullVersionTree(std::string(2000, 'd'))));
    info.LoadFromImage(longImage.data(), longImage.size());
    EXPECT_EQ(VersionTestCompanyOf(info, 4000).size(), FileVersionInfo::kMaxTextLength);
    VersionTestNode tree = FullVersionTree("");
    // Replaces the company entry by UTF-16 bytes for "a", u with diaeresis (0x00FC) and the
    // terminator. The second character takes two bytes in UTF-8.
    tree.children[0].children[0].children[0] =
        VersionTestNode{"CompanyName", {'a', 0, 0xFC, 0, 0, 0}, true, {}};
    const PeBytes accented = BuildVersionImage(WriteVersionNode(tree));
    info.LoadFromImage(accented.data(), accented.size());
    EXPECT_EQ(VersionTestCompanyOf(info), "a\xc3\xbc");
    // Four bytes leave room for two of text. That would be "a" and half of the next character, so
    // the half is dropped too.
    EXPECT_EQ(VersionTestCompanyOf(info, 4), "a");
}

TEST(FileVersionInfo, QueryKeysIgnoreCase)
{
    const PeBytes block = WriteVersionNode(FullVersionTree("Acme"));
    const std::uint8_t* value;
    std::size_t length;
    bool isText;
    // The path goes from the string block through the language table to the entry, written here in
    // a different case from the stored keys.
    ASSERT_TRUE(FileVersionInfo::QueryVersionValue(
        block.data(), block.size(), "\\stringfileinfo\\040904B0\\companyname", value, length, isText));
    EXPECT_TRUE(isText);
    // The length counts bytes: five UTF-16 units of two bytes each.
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
    // Every length short of the whole image is tried, from no bytes at all to one byte missing.
    for (std::size_t size = 0; size < good.size(); ++size)
    {
        // Exactly sized copies, so that a read past the end is a sanitizer error.
        const PeBytes cut(good.begin(), good.begin() + std::ptrdiff_t(size));
        info.LoadFromImage(cut.data(), cut.size());
        EXPECT_FALSE(info.IsValid()) << size;
    }
    // Offsets from 0x200 on lie in the resource section, the smaller ones in the headers. In a
    // directory entry the top bit 0x80000000 marks a link to another directory and the other bits
    // are its offset from the start of the section. An offset of 0x00 therefore leads back to the
    // root, and 0x30 from the languages directory leads to itself: loops that the reader must not
    // follow for ever.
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
        // These three fields are 16 bits wide. A 32-bit write would also damage the field behind
        // them, and the row would no longer test one fault alone.
        if (b.at == 0x46 || b.at == 0x58 || b.at == 0x200 + 0x58)
            PePut16(image, b.at, b.value);
        else
            PePut32(image, b.at, b.value);
        // The damage must overwrite bytes in place. An image that had grown would be a different
        // test.
        ASSERT_EQ(image.size(), good.size()) << b.what;
        info.LoadFromImage(image.data(), image.size());
        EXPECT_FALSE(info.IsValid()) << b.what;
    }
    // An entry count larger than the section is cut to the entries that fit.
    PeBytes counted = good;
    // A wrong count alone does not make an image invalid, because the one real entry still comes
    // first and can be found.
    PePut16(counted, 0x200 + 0x0E, 0xFFFF);
    info.LoadFromImage(counted.data(), counted.size());
    EXPECT_TRUE(info.IsValid());
}
