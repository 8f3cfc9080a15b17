// Atlas packing: sizing and growth of the atlas, rectangles (repeats, null and empty
// sources), the packing tree's block alignment, pixel copies, DXT block copies with the
// DXT1-in-DXT5 expansion, the 4444 atlas format, unreadable sources and giving up.

#include "Runtime/Textures/TextureAtlas.h"

#include "Runtime/Foundation/Log/LogControl.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/Textures/Texture2D.h"

#include "Runtime/Foundation/Tests/CapturedLogLines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace texture_atlas_tests
{
// Fixture shared by the atlas tests. It swaps in a null-renderer device, pins the global caps the
// packer may consult and owns the textures made through its helpers. MakeFilled and MakeDXT both
// go through MakeTexture, so a texture from any of the three is destroyed in TearDown and a test
// must not destroy it itself.
class AtlasTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // MakeTexture produces textures by class ID, so Texture2D has to be registered and the
        // classes initialised once before the first test runs.
        Object::StaticInitialize();
        CreateLogOnceSet();
        RegisterInitializeClassCallback(
            Texture2D::GetClassIDStatic(), [] { Texture2D::RegisterClass(); }, nullptr, nullptr, nullptr);
        Object::InitializeAllClasses();
        Object::CallInitializeClass();
    }
    void SetUp() override
    {
        ASSERT_TRUE(InitializeGfxDevice(true));
        // The previous device is kept because m_Device is a member of the fixture. TearDown puts
        // the old one back before DestroyGfxDevice, so m_Device is not the current device when
        // that call runs.
        m_Previous = SetGfxDevice(&m_Device);
        GraphicsCaps& caps = GetGraphicsCaps();
        // The caps are global to the process. The values changed here or in a test are saved
        // first, or they would leak into later tests.
        m_SavedMaxSize = caps.maxTextureSize;
        m_SavedARGB4444 = caps.supportsTextureFormat[kTexFormatARGB4444];
        m_SavedRGBA4444 = caps.supportsTextureFormat[kTexFormatRGBA4444];
        // Above the largest maximum the tests pass (2048), so the size limits seen in the results
        // come from the argument and not from the caps.
        caps.maxTextureSize = 4096;
        // Captured lines are shared between tests, and one test expects the list to be empty.
        logcapture::Lines().clear();
    }
    void TearDown() override
    {
        // Textures go first, while m_Device is still the current device.
        for (Texture2D* texture : m_Textures)
            Object::DestroyObjectLocked(texture);
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.maxTextureSize = m_SavedMaxSize;
        caps.supportsTextureFormat[kTexFormatARGB4444] = m_SavedARGB4444;
        caps.supportsTextureFormat[kTexFormatRGBA4444] = m_SavedRGBA4444;
        SetGfxDevice(m_Previous);
        DestroyGfxDevice();
    }
    // With both sides zero InitTexture is skipped and the format is ignored. The bare object then
    // serves as a destination atlas, which the packer sizes itself, or as an empty source. A
    // failed InitTexture marks the test as failed but still returns the texture.
    Texture2D* MakeTexture(int width, int height, TextureFormat format, bool mipmaps)
    {
        Texture2D* texture = static_cast<Texture2D*>(
            Object::Produce(Texture2D::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Textures.push_back(texture);
        if (width > 0 || height > 0)
        {
            EXPECT_TRUE(
                texture->InitTexture(width, height, format, mipmaps ? kTexture2DMipmap : 0, 1, -1, 0));
        }
        return texture;
    }
    // Single-level RGBA32 source of one colour, so a texel of the atlas tells which source it came
    // from.
    Texture2D* MakeFilled(int width, int height, ColorRGBA32 color)
    {
        Texture2D* texture = MakeTexture(width, height, kTexFormatRGBA32, false);
        std::vector<ColorRGBA32> pixels(size_t(width) * height, color);
        texture->SetPixels32(0, pixels.data(), int(pixels.size()));
        return texture;
    }
    // A DXT texture whose every 8-byte unit of level 0 holds `marker` in each byte.
    Texture2D* MakeDXT(int size, TextureFormat format, uint8_t marker)
    {
        Texture2D* texture = MakeTexture(size, size, format, false);
        // Fills exactly the bytes of level 0. A 64 x 64 texture has 16 x 16 blocks, so that is
        // 2048 bytes in DXT1 and 4096 in DXT5.
        std::memset(texture->GetWritableImageData(0), marker, CalculateImageSize(size, size, format));
        return texture;
    }
    GfxDevice m_Device{kGfxRendererNull};
    GfxDevice* m_Previous = nullptr;
    int m_SavedMaxSize = 0;
    bool m_SavedARGB4444 = false;
    bool m_SavedRGBA4444 = false;
    std::vector<Texture2D*> m_Textures;
};

// Compares a normalised rectangle, in fractions of the atlas size, within gtest's float tolerance.
// Failures are reported from inside this helper, so callers with several cases add a SCOPED_TRACE.
void ExpectAtlasRect(const RectT<float>& rect, float x, float y, float width, float height)
{
    EXPECT_FLOAT_EQ(rect.x, x);
    EXPECT_FLOAT_EQ(rect.y, y);
    EXPECT_FLOAT_EQ(rect.width, width);
    EXPECT_FLOAT_EQ(rect.height, height);
}

TEST_F(AtlasTest, AtlasSizeGrowsFromTheAreaAndRectanglesExcludePadding)
{
    struct Case
    {
        // Sides of square sources in the order they are passed. The expected rects use that same
        // order, whatever order the packer places them in.
        std::vector<int> sides;
        int padding, maxSize;
        int atlasWidth, atlasHeight;
        std::vector<RectT<float>> rects;
    };
    // The starting size follows the area: two 64 x 64 sources cover 8192 texels, which is 128 x
    // 64. Rectangles are divided by the final size, so a 64 wide source in a 128 wide atlas gets
    // 0.5. In the last case the 32 x 32 source sits right of the large one, at 64/128, and
    // measures 32/128 by 32/64.
    const Case cases[] = {
        {{64}, 0, 2048, 64, 64, {{0, 0, 1, 1}}},
        {{64, 64}, 0, 2048, 128, 64, {{0, 0, 0.5f, 1}, {0.5f, 0, 0.5f, 1}}},
        // 64 does not fit 64 - 2: the height doubles, then the width.
        {{64}, 2, 2048, 128, 128, {{0, 0, 0.5f, 0.5f}}},
        // Larger than the maximum: halved before packing.
        {{1024}, 0, 256, 256, 256, {{0, 0, 1, 1}}},
        // A negative padding counts as none.
        {{64, 64}, -8, 2048, 128, 64, {{0, 0, 0.5f, 1}, {0.5f, 0, 0.5f, 1}}},
        // A maximum below 8 counts as 8.
        {{16}, 0, 4, 8, 8, {{0, 0, 1, 1}}},
        // Largest first: the 32 x 32 is placed before the 64 x 64 listed after it.
        {{32, 64}, 0, 2048, 128, 64, {{0.5f, 0, 0.25f, 0.5f}, {0, 0, 0.5f, 1}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << "first side " << c.sides[0] << " padding " << c.padding << " max " << c.maxSize);
        std::vector<Texture2D*> sources;
        for (int side : c.sides)
            sources.push_back(MakeFilled(side, side, ColorRGBA32(1, 2, 3, 4)));
        Texture2D* atlas = MakeTexture(0, 0, 0, false);
        std::vector<RectT<float>> rects(sources.size());
        // Fatal on failure, since the size and rectangles checked below mean nothing if packing
        // gave up.
        ASSERT_TRUE(PackTextureAtlasSimple(atlas, c.maxSize, int(sources.size()), sources.data(),
                                           rects.data(), c.padding, false, false));
        EXPECT_EQ(atlas->GetDataWidth(), c.atlasWidth);
        EXPECT_EQ(atlas->GetDataHeight(), c.atlasHeight);
        // The sources are RGBA32, yet the uncompressed atlas comes out as ARGB32.
        EXPECT_EQ(atlas->GetTextureFormat(), kTexFormatARGB32);
        for (size_t i = 0; i < rects.size(); ++i)
            ExpectAtlasRect(rects[i], c.rects[i].x, c.rects[i].y, c.rects[i].width, c.rects[i].height);
    }
}

TEST_F(AtlasTest, RepeatsShareOneRectangleAndNullOrEmptySourcesGetNone)
{
    Texture2D* a = MakeFilled(64, 64, ColorRGBA32(255, 0, 0, 255));
    Texture2D* b = MakeFilled(64, 64, ColorRGBA32(0, 255, 0, 255));
    Texture2D* empty = MakeTexture(0, 0, 0, false);
    // The repeat of a stands after b, so it is not merely a neighbour that gets merged, and the
    // null and empty entries keep their own slots in the output.
    Texture2D* sources[] = {a, nullptr, b, a, empty};
    RectT<float> rects[5];
    // Nines can't come out of a packing, so a zero rectangle below proves that the packer wrote
    // it.
    for (RectT<float>& rect : rects)
        rect = RectT<float>(9, 9, 9, 9);
    Texture2D* atlas = MakeTexture(0, 0, 0, false);
    ASSERT_TRUE(PackTextureAtlasSimple(atlas, 2048, 5, sources, rects, 0, true, false));
    // The repeat is packed once: two 64 x 64 sources make a 128 x 64 atlas.
    EXPECT_EQ(atlas->GetDataWidth(), 128);
    EXPECT_EQ(atlas->GetDataHeight(), 64);
    ExpectAtlasRect(rects[0], 0, 0, 0.5f, 1);
    ExpectAtlasRect(rects[1], 0, 0, 0, 0);
    ExpectAtlasRect(rects[2], 0.5f, 0, 0.5f, 1);
    ExpectAtlasRect(rects[3], 0, 0, 0.5f, 1);
    ExpectAtlasRect(rects[4], 0, 0, 0, 0);

    // Every source empty or null: nothing packed, still a success.
    Texture2D* onlyEmpty[] = {empty, nullptr};
    RectT<float> emptyRects[2] = {RectT<float>(9, 9, 9, 9), RectT<float>(9, 9, 9, 9)};
    // The atlas from the packing above is passed again. Returning true here means callers can't
    // read success as proof that something was placed.
    EXPECT_TRUE(PackTextureAtlasSimple(atlas, 2048, 2, onlyEmpty, emptyRects, 0, false, false));
    ExpectAtlasRect(emptyRects[0], 0, 0, 0, 0);
    ExpectAtlasRect(emptyRects[1], 0, 0, 0, 0);
}

TEST_F(AtlasTest, PixelsLandInTheirRectanglesAndPaddingStaysClear)
{
    // Both colours are opaque, so neither can be mistaken for the cleared value 0, 0, 0, 0
    // expected in the padding.
    const ColorRGBA32 red(255, 0, 0, 255), green(0, 255, 0, 255);
    Texture2D* sources[] = {MakeFilled(32, 32, red), MakeFilled(32, 32, green)};
    RectT<float> rects[2];
    Texture2D* atlas = MakeTexture(0, 0, 0, false);
    // The area of two 32 x 32 sources gives 64 x 32 to start with. With 2 texels of padding each
    // source needs 34 rows, and 34 + 34 = 68 does not fit in 64, hence a height of 128.
    ASSERT_TRUE(PackTextureAtlasSimple(atlas, 2048, 2, sources, rects, 2, false, false));
    // 64 x 32 leaves no room for the padding below; 64 x 64 none for the second source.
    const int width = atlas->GetDataWidth(), height = atlas->GetDataHeight();
    ASSERT_EQ(width, 64);
    ASSERT_EQ(height, 128);
    std::vector<ColorRGBA32> pixels(size_t(width) * height);
    ASSERT_TRUE(atlas->GetPixels32(0, pixels.data(), int(pixels.size())));
    // Row-major lookup by texel. The pixels are captured by reference, so the lambda must not
    // outlive the vector.
    auto at = [&pixels, width](int x, int y) { return pixels[size_t(y) * width + size_t(x)]; };
    ExpectAtlasRect(rects[0], 0, 0, 0.5f, 0.25f);
    // The second source starts at row 34, after 32 rows of the first and 2 of padding, and ends at
    // row 66. Its height is therefore 32/128, with the padding left out.
    ExpectAtlasRect(rects[1], 0, 34.0f / 128, 0.5f, 66.0f / 128 - 34.0f / 128);
    for (int i = 0; i < 2; ++i)
    {
        // Turns the normalised origin back into texels. Adding 0.5 rounds to the nearest row, so a
        // y slightly below 34 after the division would still give 34 and not 33.
        const int x0 = int(rects[i].x * width), y0 = int(rects[i].y * height + 0.5f);
        const ColorRGBA32 expected = i == 0 ? red : green;
        SCOPED_TRACE(i);
        // The four corner texels are enough to catch a copy that is shifted or cut short.
        for (int y : {y0, y0 + 31})
            for (int x : {x0, x0 + 31})
                EXPECT_EQ(at(x, y), expected);
        // The padding column right of the texture keeps the cleared bytes.
        EXPECT_EQ(at(x0 + 32, y0), ColorRGBA32(0, 0, 0, 0));
    }
}

TEST_F(AtlasTest, MipmappedSourcesFillEveryAtlasLevelAndUploadCanDropReadability)
{
    const ColorRGBA32 blue(0, 0, 255, 255);
    Texture2D* source = MakeTexture(16, 16, kTexFormatRGBA32, true);
    // Levels are filled by hand, since SetPixels32 is given one level at a time. The sides run 16,
    // 8, 4, 2, 1.
    for (int mip = 0; mip < source->CountDataMipmaps(); ++mip)
    {
        const int side = std::max(16 >> mip, 1);
        std::vector<ColorRGBA32> pixels(size_t(side) * side, blue);
        source->SetPixels32(mip, pixels.data(), int(pixels.size()));
    }
    Texture2D* sources[] = {source};
    RectT<float> rects[1];
    Texture2D* atlas = MakeTexture(0, 0, 0, false);
    // The last two arguments are the upload flag and the flag that drops readability. Here the
    // atlas is uploaded but stays readable, which the GetPixels call below depends on.
    ASSERT_TRUE(PackTextureAtlasSimple(atlas, 2048, 1, sources, rects, 0, true, false));
    ASSERT_TRUE(atlas->HasMipMap());
    EXPECT_TRUE(atlas->GetIsUploaded());
    EXPECT_EQ(atlas->CountDataMipmaps(), 5);
    ColorRGBA32 smallest;
    // Level 4 is the single 1 x 1 texel at the end of the chain. Blue there shows that the packer
    // filled the smallest level too.
    ASSERT_TRUE(atlas->GetPixels(0, 0, 1, 1, 4, &smallest, 0));
    EXPECT_EQ(smallest, blue);

    // Done last, because an unreadable atlas could no longer be inspected.
    ASSERT_TRUE(PackTextureAtlasSimple(atlas, 2048, 1, sources, rects, 0, true, true));
    EXPECT_FALSE(atlas->GetIsReadable());
}

TEST_F(AtlasTest, TreeSplitsOnBlockEdgesWhenAligned)
{
    for (bool align : {false, true})
    {
        AtlasPackNode root;
        // The tree is used directly, without the packer: a free root covering the whole area is
        // all that Insert needs.
        root.rect = RectT<float>(0, 0, 128, 64);
        AtlasPackNode* first = root.Insert(30, 30, 0, align);
        AtlasPackNode* second = root.Insert(30, 30, 0, align);
        AtlasPackNode* third = root.Insert(30, 30, 0, align);
        // Fatal checks, because the nodes are dereferenced below.
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        ASSERT_NE(third, nullptr);
        // The first split runs across the width, the next one across the height of the left part.
        EXPECT_EQ(first->rect.x, 0);
        EXPECT_EQ(second->rect.x, 0);
        // Unaligned, the second rectangle starts right after the 30 rows of the first. Aligned,
        // the split moves up to the next multiple of 4, which is 32.
        EXPECT_EQ(second->rect.y, align ? 32 : 30);
        // Below the second rectangle at most 4 of the 64 rows are left, too few for 30, so the
        // third goes to the part right of the first split.
        EXPECT_EQ(third->rect.x, align ? 32 : 30);
        EXPECT_EQ(third->rect.y, 0);
        EXPECT_TRUE(first->taken);
        // A taken leaf refuses another rectangle; too large a one fits nowhere.
        EXPECT_EQ(root.Insert(200, 10, 0, align), nullptr);
    }
}

TEST_F(AtlasTest, DXTSourcesAreCopiedAsBlocksAndDXT1GetsOpaqueAlphaInADXT5Atlas)
{
    struct Case
    {
        // Formats of the two sources and the format expected for the atlas. One DXT5 source is
        // enough to make the whole atlas DXT5.
        TextureFormat first, second, atlasFormat;
    };
    const Case cases[] = {
        {kTexFormatDXT1, kTexFormatDXT1, kTexFormatDXT1},
        {kTexFormatDXT1, kTexFormatDXT5, kTexFormatDXT5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "formats " << c.first << ", " << c.second);
        // Different markers, so a block in the atlas shows which source it was copied from.
        Texture2D* sources[] = {MakeDXT(64, c.first, 0x11), MakeDXT(64, c.second, 0x22)};
        RectT<float> rects[2];
        Texture2D* atlas = MakeTexture(0, 0, 0, false);
        ASSERT_TRUE(PackTextureAtlasSimple(atlas, 2048, 2, sources, rects, 0, true, false));
        ASSERT_EQ(atlas->GetDataFormat(), c.atlasFormat);
        ASSERT_EQ(atlas->GetDataWidth(), 128);
        const uint8_t* bytes = atlas->GetImageData(0);
        // A DXT1 block takes 8 bytes and a DXT5 block 16, so the offsets below have to follow the
        // atlas format and not that of the source.
        const int blockBytes = c.atlasFormat == kTexFormatDXT1 ? 8 : 16;
        // Bytes in one row of blocks: 32 blocks across, so 256 in DXT1 and 512 in DXT5.
        const size_t pitch = size_t(128 / 4) * blockBytes;
        // The first block of each source, and the last block of the first source's top row.
        for (size_t offset : {size_t(0), size_t(15) * blockBytes, pitch * 15})
        {
            // The three offsets are blocks (0, 0), (15, 0) and (0, 15), corners of the first
            // source's 16 x 16 blocks, so they must carry its marker 0x11.
            const uint8_t* block = bytes + offset;
            if (c.atlasFormat == kTexFormatDXT5)
            {
                // In DXT5 the alpha half comes before the colour half. An expanded DXT1 block
                // therefore starts with these 8 bytes and its own data follows from byte 8.
                const uint8_t opaque[8] = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0};
                EXPECT_EQ(std::memcmp(block, opaque, 8), 0);
                EXPECT_EQ(block[8], 0x11);
            }
            else
                EXPECT_EQ(block[0], 0x11);
        }
        // Block 16 of the top row is the first one of the second source. That source already has
        // the atlas format, so its marker must reach from the first byte of the block to the last.
        const uint8_t* secondBlock = bytes + size_t(16) * blockBytes;
        EXPECT_EQ(secondBlock[0], 0x22);
        EXPECT_EQ(secondBlock[blockBytes - 1], 0x22);
    }
}

TEST_F(AtlasTest, UnreadableDXTSourceIsReportedAndLeftClear)
{
    Texture2D* readable = MakeDXT(64, kTexFormatDXT1, 0x33);
    Texture2D* unreadable = MakeDXT(64, kTexFormatDXT1, 0x44);
    unreadable->SetName("locked");
    // Locked only after MakeDXT has written the marker, so there is real data that the packer has
    // to leave alone.
    unreadable->SetIsReadable(false);
    Texture2D* sources[] = {readable, unreadable};
    RectT<float> rects[2];
    Texture2D* atlas = MakeTexture(0, 0, 0, false);
    // One unreadable source does not fail the packing, and it still gets its rectangle.
    ASSERT_TRUE(PackTextureAtlasSimple(atlas, 2048, 2, sources, rects, 0, false, false));
    ExpectAtlasRect(rects[1], 0.5f, 0, 0.5f, 1);
    EXPECT_TRUE(logcapture::Has("Could not read texture data for texture 'locked'"));
    const uint8_t* bytes = atlas->GetImageData(0);
    EXPECT_EQ(bytes[0], 0x33);
    // Byte 128 is block 16, where the second source would start. It holds zero and not 0x44, so
    // nothing was copied and the area was cleared.
    EXPECT_EQ(bytes[16 * 8], 0);
}

TEST_F(AtlasTest, All4444SourcesMakeA4444AtlasTheDeviceSupports)
{
    // With ARGB4444 unsupported the atlas has to fall back to the other 4444 layout. TearDown
    // restores both flags.
    GetGraphicsCaps().supportsTextureFormat[kTexFormatARGB4444] = false;
    GetGraphicsCaps().supportsTextureFormat[kTexFormatRGBA4444] = true;
    // The pixels are never filled, as the test looks at nothing but the format chosen.
    Texture2D* sources[] = {MakeTexture(16, 16, kTexFormatARGB4444, false),
                            MakeTexture(16, 16, kTexFormatRGBA4444, false)};
    RectT<float> rects[2];
    Texture2D* atlas = MakeTexture(0, 0, 0, false);
    ASSERT_TRUE(PackTextureAtlasSimple(atlas, 2048, 2, sources, rects, 0, false, false));
    EXPECT_EQ(atlas->GetDataFormat(), kTexFormatRGBA4444);

    // With both layouts supported ARGB4444 wins. The same atlas is packed again, so its format
    // must change as well.
    GetGraphicsCaps().supportsTextureFormat[kTexFormatARGB4444] = true;
    ASSERT_TRUE(PackTextureAtlasSimple(atlas, 2048, 2, sources, rects, 0, false, false));
    EXPECT_EQ(atlas->GetDataFormat(), kTexFormatARGB4444);
}

TEST_F(AtlasTest, GivesUpWhenSmallSourcesCannotShrinkToFit)
{
    // Five 4 x 4 sources never fit an 8 x 8 atlas and cannot be scaled down.
    std::vector<Texture2D*> sources;
    // Four 4 x 4 sources already fill the 64 texels of an 8 x 8 atlas, so the fifth can't be
    // placed.
    for (int i = 0; i < 5; ++i)
        sources.push_back(MakeFilled(4, 4, ColorRGBA32(1, 1, 1, 1)));
    std::vector<RectT<float>> rects(5, RectT<float>(9, 9, 9, 9));
    Texture2D* atlas = MakeTexture(0, 0, 0, false);
    EXPECT_FALSE(PackTextureAtlasSimple(atlas, 8, 5, sources.data(), rects.data(), 0, true, false));
    // On failure the caller's rectangles keep their old values.
    EXPECT_FLOAT_EQ(rects[0].x, 9);
    // Giving up is told by the return value alone, with nothing written to the log.
    EXPECT_TRUE(logcapture::Lines().empty());

    // Larger sources are scaled down instead: two 8 x 8 into a maximum of 8 become 6 x 6 then 4 x 4.
    Texture2D* large[] = {MakeFilled(8, 8, ColorRGBA32(1, 1, 1, 1)),
                          MakeFilled(8, 8, ColorRGBA32(2, 2, 2, 2))};
    RectT<float> largeRects[2];
    // At 6 x 6 the pair would need 12 texels side by side, at 4 x 4 it needs exactly 8. The atlas
    // that failed to pack above is reused, so a failure must leave it usable.
    ASSERT_TRUE(PackTextureAtlasSimple(atlas, 8, 2, large, largeRects, 0, false, false));
    EXPECT_EQ(atlas->GetDataWidth(), 8);
    EXPECT_EQ(atlas->GetDataHeight(), 8);
    ExpectAtlasRect(largeRects[0], 0, 0, 0.5f, 0.5f);
    ExpectAtlasRect(largeRects[1], 0.5f, 0, 0.5f, 0.5f);
}
} // namespace texture_atlas_tests
