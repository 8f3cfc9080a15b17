/*
 * Checks how lighting data files are named, opened and decoded, by writing hand-built bytes to a
 * temporary folder and loading them back. PutU32 and PutSection are the building blocks of
 * Container, which makes kit object files, while Texels makes the plain width, height and texel
 * layout. The fixture ties them to the disk: Write places a file under the same folder and hash
 * that the test then hands to a loader, and Logged searches the shared message list. That list
 * outlives a single load, so tests empty it before a step whose messages must stand alone.
 */
#include "Runtime/Lighting/GIDataFiles.h"
#include "Runtime/Objects/Tests/ObjectTestsSupport.h"
#include "Runtime/Serialization/Files/FileSystem.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
// All 32 hex digits are given, so the text can be pasted unchanged into expected paths. Its first
// two digits, 3f, name the subfolder.
const char* const kHashText = "3f00112233445566778899aabbccddee";

void PutU32(std::vector<unsigned char>& bytes, std::uint32_t value)
{
    // Lowest byte first: 5 becomes 05 00 00 00. Shifting keeps the written layout independent of
    // the byte order of the machine running the test.
    for (int i = 0; i < 4; ++i)
        bytes.push_back((unsigned char)(value >> (8 * i)));
}

// A section is an 8-byte prefix, two 16-bit values and a 32-bit body length, followed directly by
// the body. The length is taken from the body, so a test that wants a wrong one has to patch the
// bytes afterwards.
void PutSection(std::vector<unsigned char>& bytes, std::uint16_t first, std::uint16_t second,
                const std::vector<unsigned char>& body)
{
    bytes.push_back((unsigned char)first);
    bytes.push_back((unsigned char)(first >> 8));
    bytes.push_back((unsigned char)second);
    bytes.push_back((unsigned char)(second >> 8));
    PutU32(bytes, std::uint32_t(body.size()));
    bytes.insert(bytes.end(), body.begin(), body.end());
}

// A container: signature, version, a header block starting with our tag, then sections whose
// bodies are filled with their own index so a test can tell which were read.
std::vector<unsigned char> Container(std::uint32_t version, std::uint32_t headerSize, bool mandatory,
                                     int optional, std::uint32_t signature = Enlighten::kKitObjectSignature)
{
    std::vector<unsigned char> bytes;
    PutU32(bytes, signature);
    PutU32(bytes, version);
    std::vector<unsigned char> header(headerSize, 0);
    // The second condition keeps a header shorter than four bytes from being overrun; it then
    // holds only the low bytes of the tag.
    for (int i = 0; i < 4 && i < int(headerSize); ++i)
        header[i] = (unsigned char)(Enlighten::kKitHeaderTag >> (8 * i));
    bytes.insert(bytes.end(), header.begin(), header.end());
    // The two numbers differ so that a reader swapping the fields is caught, and 0xA0 cannot be
    // confused with the small indices that fill the optional bodies.
    if (mandatory)
        PutSection(bytes, 7, 8, std::vector<unsigned char>(24, 0xA0));
    // Length and content both identify a section: the third one, index 2, is 12 bytes of value 2.
    for (int i = 0; i < optional; ++i)
        PutSection(bytes, std::uint16_t(i), 0, std::vector<unsigned char>(10 + i, (unsigned char)i));
    return bytes;
}

// The texel count is separate from width x height so that a test can write too few texels or an
// impossible size. Texel i holds 0x01020300 + i, so a value read back also tells its position.
std::vector<unsigned char> Texels(std::int32_t width, std::int32_t height, int texelCount)
{
    std::vector<unsigned char> bytes;
    PutU32(bytes, std::uint32_t(width));
    PutU32(bytes, std::uint32_t(height));
    for (int i = 0; i < texelCount; ++i)
        PutU32(bytes, 0x01020300u + std::uint32_t(i));
    return bytes;
}

class GIDataFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/gidataXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
        m_Hash = StringToHash128(kHashText);
        // The message list is shared between tests; entries left by an earlier one would satisfy
        // or spoil the checks of the next.
        objtest::LoggedMessages().clear();
    }
    void TearDown() override
    {
        std::string command = "rm -rf '" + m_Folder + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
    void Write(const std::string& extension, const std::vector<unsigned char>& bytes)
    {
        const std::string relative = GetGIDataFilePath(m_Hash, extension);
        // The result is ignored because a second Write in the same test finds the subfolder
        // already there. If the folder really cannot be made, fopen fails next.
        mkdir((m_Folder + "/" + relative.substr(0, 2)).c_str(), 0755);
        // Opening for writing truncates, so a test can replace a file by a shorter one without an
        // old tail remaining.
        FILE* file = std::fopen((m_Folder + "/" + relative).c_str(), "wb");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
        // Closing flushes the buffered bytes, which must have reached the file before a loader
        // opens it.
        std::fclose(file);
    }
    bool Logged(const std::string& text) const
    {
        for (const std::string& message : objtest::LoggedMessages())
            if (message.find(text) != std::string::npos)
                return true;
        return false;
    }

    std::string m_Folder;
    Hash128 m_Hash;
};
} // namespace

TEST(GIDataFilePaths, NamesFollowTheHashTextKindAndPlatform)
{
    const Hash128 hash = StringToHash128(kHashText);
    EXPECT_EQ(GetGIDataFilePath(hash, GetGIDataFileExtension(kGIRadiosityCore, -1)),
              std::string("3f/") + kHashText + ".rsc.sse");
    // A short text fills the hash from the left and the remaining digits are zero, so 00ff is not
    // treated as a small number.
    EXPECT_EQ(GetGIDataFilePath(StringToHash128("00ff"), "rnt"), "00/00ff0000000000000000000000000000.rnt");
    // In these rows only the iws, rsc and rpc kinds carry a platform suffix; the others keep a
    // bare extension whatever platform is passed. Platforms -1 and 1 both give sse.
    struct
    {
        GIDataFileKind kind;
        int platform;
        const char* extension;
    } cases[] = {{kGIInputWorkspace, -1, "iws.sse"},
                 {kGIVisibilityData, -1, "vis"},
                 {kGIAlbedoWorkspaceMaterialData, 0, "taw"},
                 {kGIRadiosityNormalTexture, 1, "rnt"},
                 {kGIChartIdMap, 3, "ecm"},
                 {kGIProbeSetCore, 0, "rpc.ref"},
                 {kGIProbeSetCore, 3, "rpc.ps3"},
                 {kGIRadiosityCore, 5, "rsc.neo"},
                 {kGIRadiosityCore, 2, "rsc.nil"},
                 {kGIInputWorkspace, 1, "iws.sse"}};
    for (const auto& c : cases)
        EXPECT_EQ(GetGIDataFileExtension(c.kind, c.platform), c.extension) << c.extension;
}

TEST(GIDataFilePaths, AnArchiveFallsBackToItsLightmapsFolder)
{
    EXPECT_EQ(GetGIArchiveFallbackFolder("archive:/CAB-x/GI/scene"), "archive:/CAB-x/Lightmaps");
    // The trailing slash must not count as an empty last component: GI and scene are dropped
    // either way.
    EXPECT_EQ(GetGIArchiveFallbackFolder("archive:/CAB-x/GI/scene/"), "archive:/CAB-x/Lightmaps");
}

TEST_F(GIDataFilesTest, AMissingFileLogsItsRelativePath)
{
    Enlighten::KitObject* core = nullptr;
    EXPECT_FALSE(LoadGIRadiosityCore(m_Folder, m_Hash, -1, false, &core));
    EXPECT_EQ(core, nullptr);
    EXPECT_TRUE(Logged(std::string("Failed opening GI file: '3f/") + kHashText + ".rsc.sse'."));
    EXPECT_FALSE(Logged(m_Folder));

    objtest::LoggedMessages().clear();
    // The fourth argument asks for a quiet load. A missing file still returns false, only the
    // message is left out.
    EXPECT_FALSE(LoadGIRadiosityCore(m_Folder, m_Hash, -1, true, &core));
    EXPECT_TRUE(objtest::LoggedMessages().empty());
}

TEST_F(GIDataFilesTest, TheInputWorkspaceReadsItsMandatoryAndThirdOptionalSectionOnly)
{
    Write("iws.sse", Container(15, 16, true, 5));
    Enlighten::KitObject* workspace = nullptr;
    ASSERT_TRUE(LoadGIInputWorkspace(m_Folder, m_Hash, -1, false, &workspace));
    ASSERT_NE(workspace, nullptr);
    EXPECT_EQ(workspace->mandatory.length, 24u);
    EXPECT_EQ(workspace->mandatory.first, 7);
    EXPECT_EQ(workspace->mandatory.second, 8);
    ASSERT_NE(workspace->mandatory.data, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(workspace->mandatory.data) % 16, 0u);
    EXPECT_EQ(static_cast<unsigned char*>(workspace->mandatory.data)[23], 0xA0);
    for (int i = 0; i < 5; ++i)
    {
        // The length is recorded even for sections that are skipped, since the reader needs it to
        // step over the body. Only index 2 also gets data and the present flag.
        EXPECT_EQ(workspace->optional[i].length, std::uint32_t(10 + i)) << i;
        EXPECT_EQ(workspace->optional[i].present, i == 2) << i;
        EXPECT_EQ(workspace->optional[i].data != nullptr, i == 2) << i;
    }
    // Index 11 is the last byte of the 12-byte body, so this also shows that the body was read to
    // its end.
    EXPECT_EQ(static_cast<unsigned char*>(workspace->optional[2].data)[11], 2);
    Enlighten::FreeKitObject(workspace);
}

TEST_F(GIDataFilesTest, KitObjectsThatDoNotDecodeLogTheReadFailure)
{
    std::vector<unsigned char> truncated = Container(32, 48, true, 2);
    // The last section has a body of 11 bytes, of which 8 remain, while its length field still
    // says 11.
    truncated.resize(truncated.size() - 3);
    std::vector<unsigned char> hugeSection = Container(32, 48, false, 0);
    // No mandatory section was written, so this empty one stands where the reader expects the
    // mandatory one.
    PutSection(hugeSection, 0, 0, {});
    hugeSection[hugeSection.size() - 1] = 0x7F; // the length's top byte: far past the end
    const std::vector<unsigned char> cases[] = {
        Container(32, 48, true, 2, 0xAD105175u), // signature
        Container(31, 48, true, 2),              // version
        truncated,                               // short read in the last section
        hugeSection,                             // a length beyond the bytes left
        {0x74, 0x51},                            // shorter than the signature
    };
    for (const std::vector<unsigned char>& bytes : cases)
    {
        Write("rsc.sse", bytes);
        objtest::LoggedMessages().clear();
        Enlighten::KitObject* core = nullptr;
        EXPECT_FALSE(LoadGIRadiosityCore(m_Folder, m_Hash, -1, false, &core));
        EXPECT_EQ(core, nullptr);
        EXPECT_TRUE(Logged(std::string("Failed reading from: '3f/") + kHashText + ".rsc.sse'."));

        // Quiet: the file opened, so success without an object or a message.
        objtest::LoggedMessages().clear();
        // A quiet load of an undecodable file returns true with a null object, unlike a quiet load
        // of a missing file, which returns false. Callers therefore have to test the pointer as
        // well as the result.
        EXPECT_TRUE(LoadGIRadiosityCore(m_Folder, m_Hash, -1, true, &core));
        EXPECT_EQ(core, nullptr);
        EXPECT_TRUE(objtest::LoggedMessages().empty());
    }
}

TEST_F(GIDataFilesTest, EveryKitKindReadsItsOwnLayout)
{
    Write("rsc.sse", Container(32, 48, true, 2));
    Write("taw", Container(3, 16, true, 1));
    Write("rpc.sse", Container(27, 128, false, 5));
    // Visibility data has no signature or version, just a 32-bit length and then that many bytes.
    std::vector<unsigned char> vis;
    PutU32(vis, 5);
    vis.insert(vis.end(), {1, 2, 3, 4, 5});
    Write("vis", vis);

    Enlighten::KitObject* core = nullptr;
    ASSERT_TRUE(LoadGIRadiosityCore(m_Folder, m_Hash, -1, false, &core));
    EXPECT_TRUE(core->mandatory.present);
    // The file holds two optional sections, but this kind loads only the mandatory one.
    EXPECT_FALSE(core->optional[0].present || core->optional[1].present);
    Enlighten::FreeKitObject(core);

    Enlighten::KitObject* material = nullptr;
    ASSERT_TRUE(LoadGIAlbedoWorkspaceMaterialData(m_Folder, m_Hash, -1, false, &material));
    EXPECT_TRUE(material->mandatory.present && material->optional[0].present);
    Enlighten::FreeKitObject(material);

    Enlighten::KitObject* probes = nullptr;
    // The probe set file starts with its optional sections; a reader expecting a mandatory one
    // would take the first of them for it.
    ASSERT_TRUE(LoadGIProbeSetCore(m_Folder, m_Hash, -1, false, &probes));
    EXPECT_FALSE(probes->mandatory.present);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(probes->optional[i].present) << i;
    Enlighten::FreeKitObject(probes);

    Enlighten::KitBlock* visibility = nullptr;
    ASSERT_TRUE(LoadGIVisibilityData(m_Folder, m_Hash, -1, false, &visibility));
    ASSERT_EQ(visibility->length, 5u);
    EXPECT_EQ(static_cast<unsigned char*>(visibility->data)[4], 5);
    Enlighten::FreeKitBlock(visibility);
}

TEST_F(GIDataFilesTest, TexelLayoutsNeedEveryTexelAndSaneSizes)
{
    Write("rnt", Texels(3, 2, 6));
    GIRadiosityNormalTexture* normals = nullptr;
    ASSERT_TRUE(LoadGIRadiosityNormalTexture(m_Folder, m_Hash, -1, false, &normals));
    EXPECT_EQ(normals->width, 3);
    EXPECT_EQ(normals->height, 2);
    EXPECT_EQ(normals->texels[5], 0x01020305u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(normals) % 16, 0u);
    FreeGIRadiosityNormalTexture(normals);

    // Fewer texels than width x height, a negative size, and a size whose texels would need
    // far more than the file holds (refused before allocating).
    const std::vector<unsigned char> bad[] = {
        Texels(3, 2, 5), Texels(-3, -2, 6), Texels(0x7FFFFFFF, 0x7FFFFFFF, 1), {1, 0, 0}};
    // In the negative case -3 x -2 gives 6, exactly the number of texels present, so only a check
    // of each size by itself can refuse it. The three-byte file ends inside the width field.
    for (const std::vector<unsigned char>& bytes : bad)
    {
        Write("rnt", bytes);
        Write("ecm", bytes);
        objtest::LoggedMessages().clear();
        EXPECT_FALSE(LoadGIRadiosityNormalTexture(m_Folder, m_Hash, -1, false, &normals));
        // The pointer still held the texture freed above, so this shows that a failed load clears
        // its output.
        EXPECT_EQ(normals, nullptr);
        EXPECT_TRUE(Logged("Failed reading from: '3f/"));
        GIChartIdMap* map = nullptr;
        EXPECT_FALSE(LoadGIChartIdMap(m_Folder, m_Hash, -1, false, &map));
        EXPECT_EQ(map, nullptr);
    }

    // A chart map of no texels succeeds without an array.
    Write("ecm", Texels(0, 4, 0));
    GIChartIdMap* map = nullptr;
    ASSERT_TRUE(LoadGIChartIdMap(m_Folder, m_Hash, -1, false, &map));
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->ids, nullptr);
    delete map;
    Write("ecm", Texels(2, 2, 4));
    ASSERT_TRUE(LoadGIChartIdMap(m_Folder, m_Hash, -1, false, &map));
    EXPECT_EQ(map->ids[3], 0x01020303u);
    delete map;
}

TEST_F(GIDataFilesTest, TheStreamServesSmallReadsFromItsPageAndLargeOnesDirectly)
{
    std::vector<unsigned char> bytes(3 * GIFileStream::kPageSize + 100);
    // Neighbouring bytes differ by 7, so a read that starts one byte off does not match.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = (unsigned char)(i * 7);
    Write("vis", bytes);
    FileAccessor accessor;
    ASSERT_TRUE(OpenGIDataFile(accessor, m_Folder, GetGIDataFilePath(m_Hash, "vis"), false));
    GIFileStream stream(accessor);
    unsigned char small[8];
    // A read crossing the page end goes to the file; one inside a page comes from the cache.
    ASSERT_TRUE(stream.Seek(GIFileStream::kPageSize - 4));
    EXPECT_EQ(stream.Read(small, 4, 2), 2u);
    // The 8 bytes start 4 before the page end, so the last one lies at offset 3 of the next page.
    EXPECT_EQ(small[7], bytes[GIFileStream::kPageSize + 3]);
    EXPECT_EQ(stream.Tell(), GIFileStream::kPageSize + 4);
    EXPECT_EQ(stream.Read(small, 1, 8), 8u);
    EXPECT_EQ(small[0], bytes[GIFileStream::kPageSize + 4]);
    std::vector<unsigned char> large(2 * GIFileStream::kPageSize);
    // From offset 10 the two-page read starts and ends in the middle of a page, leaving one page
    // and 90 bytes after it.
    ASSERT_TRUE(stream.Seek(10));
    EXPECT_EQ(stream.Read(large.data(), 1, large.size()), large.size());
    EXPECT_EQ(std::memcmp(large.data(), bytes.data() + 10, large.size()), 0);
    EXPECT_TRUE(stream.IsOk());
    EXPECT_EQ(stream.BytesLeft(), bytes.size() - 10 - large.size());
    // Past the end: whole elements received, and the stream is no longer healthy.
    ASSERT_TRUE(stream.Seek(std::int64_t(bytes.size()) - 6));
    // Six bytes remain and elements are 4 bytes, so one whole element counts and the two bytes
    // after it do not.
    EXPECT_EQ(stream.Read(small, 4, 2), 1u);
    EXPECT_FALSE(stream.IsOk());
    accessor.Close();
}
