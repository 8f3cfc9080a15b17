// Output cache files: folder names from the hash, loading instead of computing, files that
// do not hold their mip chain, and saving once until an input changes.

#include "Runtime/TexturesProcedural/Tests/ProceduralTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

using proctest::CountLines;
using proctest::ProceduralTest;

namespace
{
// The file is named after the number that the fill graph gives its output, 21, so a material with
// other outputs would need another name here. The folder comes from the material's own data, so
// the path can be asked for whether or not anything has been saved.
std::string CacheFile(const ProceduralMaterial& material)
{
    return material.GetData().CacheFolder(false) + "/21.cache";
}
} // namespace

TEST(ProceduralCacheNameTest, FolderNameIsTheHashBytesInDecimal)
{
    Hash128 hash;
    hash.bytes[0] = 0x00;
    hash.bytes[1] = 0x0A;
    hash.bytes[2] = 0xFF;
    // Bytes are written without padding: 0 gives "0", 10 gives "10" and 255 gives "255", hence
    // "010255". The other thirteen bytes are zero and add one digit each, so this name has 19
    // characters; its length varies with the hash.
    const std::string name = ProceduralCacheFolderName(hash);
    EXPECT_EQ(name.substr(0, 6), "010255");
    EXPECT_EQ(name, "010255" + std::string(13, '0'));
}

TEST_F(ProceduralTest, CachedMaterialSavesOnceAndIsReadBackWithoutTheEngine)
{
    ProceduralMaterial* material = MakeMaterial(kSubstanceCache);
    Settle(material);
    const std::string path = CacheFile(*material);
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    // Twelve bytes of header, then a single 4 x 4 level at 4 bytes a pixel, which is 64.
    EXPECT_EQ(std::filesystem::file_size(path), 12u + 64u);
    EXPECT_NE(material->GetFlags() & kProceduralOutputsCached, 0u);
    EXPECT_TRUE(material->IsCachedDataAvailable());
    const uint32_t computed = substanceKitHandleGetComputeCount(material->GetData().handle->engineHandle);
    EXPECT_EQ(computed, 1u);

    // A second save does nothing: the file keeps its time and content.
    std::filesystem::last_write_time(path, std::filesystem::file_time_type());
    material->RebuildTexturesImmediately();
    // The epoch set above serves as a marker: a rewrite would stamp the current time, so this
    // comparison doesn't depend on the resolution of the file clock.
    EXPECT_EQ(std::filesystem::last_write_time(path), std::filesystem::file_time_type());
    EXPECT_EQ(substanceKitHandleGetComputeCount(material->GetData().handle->engineHandle), computed)
        << "every output came from the cache";
    const auto uploads = GeneratedUploads(TextureOf(material));
    ASSERT_EQ(uploads.size(), 2u);
    // The first upload was computed and the second was read from the file, so equal bytes show
    // that the round trip through the cache loses nothing.
    EXPECT_EQ(uploads[1]->bytes, uploads[0]->bytes);

    // An input change makes the cache stale: it is neither read nor written.
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    material->SetProceduralColor("color", red);
    EXPECT_NE(material->GetFlags() & kProceduralInputsChanged, 0u);
    material->RebuildTexturesImmediately();
    EXPECT_EQ(substanceKitHandleGetComputeCount(material->GetData().handle->engineHandle), computed + 1);
    EXPECT_EQ(GeneratedUploads(TextureOf(material)).back()->bytes[0], 255);
    // The marker is still there, so the red result reached the device without replacing the stored
    // picture.
    EXPECT_EQ(std::filesystem::last_write_time(path), std::filesystem::file_time_type());
}

TEST_F(ProceduralTest, CacheFileOfTheWrongSizeIsDeletedAndComputedAgain)
{
    struct Case
    {
        const char* what;
        int extraBytes;
        uint8_t width;
    };
    // A size that disagrees with the file, and a header whose mip chain the data is not.
    const Case cases[] = {{"truncated", -3, 4}, {"header names 8 x 4", 0, 8}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ProceduralMaterial* material = MakeMaterial(kSubstanceCache);
        Settle(material);
        const std::string path = CacheFile(*material);
        std::vector<char> bytes(std::filesystem::file_size(path));
        // The unnamed stream closes at the end of this statement, so the file is no longer open
        // when it is truncated and written below.
        std::ifstream(path, std::ios::binary).read(bytes.data(), std::streamsize(bytes.size()));
        bytes[0] = char(c.width);
        bytes.resize(size_t(int(bytes.size()) + c.extraBytes));
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(bytes.data(), std::streamsize(bytes.size()));
        // The flag is set once the outputs have been saved. Clearing it returns the material to
        // its state before the save, so the rebuild can write the file again.
        material->SetFlags(material->GetFlags() & ~uint32_t(kProceduralOutputsCached));
        const uint32_t before = substanceKitHandleGetComputeCount(material->GetData().handle->engineHandle);
        material->RebuildTexturesImmediately();
        EXPECT_EQ(substanceKitHandleGetComputeCount(material->GetData().handle->engineHandle), before + 1);
        ASSERT_TRUE(std::filesystem::exists(path)) << "written again after the computation";
        EXPECT_EQ(std::filesystem::file_size(path), 76u);
        EXPECT_EQ(GeneratedUploads(TextureOf(material)).back()->width, 4);
    }
    // Rejecting a file is silent: falling back to the computation logs nothing.
    EXPECT_TRUE(logcapture::Lines().empty());
}

TEST_F(ProceduralTest, OrdinaryMaterialNeverTouchesTheCache)
{
    ProceduralMaterial* material = MakeMaterial(kSubstanceGenerate);
    Settle(material);
    EXPECT_FALSE(std::filesystem::exists(CacheFile(*material)));
    EXPECT_FALSE(material->IsCachedDataAvailable());
}
