// The splat layer of the terrain asset: alpha textures per four layers, the resolution
// clamps, and the base map blended from the layer textures with the alpha-map weights.

#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Serialization/Tests/StreamRoundTrip.h"
#include "Runtime/Terrain/SplatDatabase.h"
#include "Runtime/Terrain/Tests/TerrainTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
class SplatDatabaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        terraintest::EnsureTerrain();
        data = terraintest::NewTerrainData(33, Vector3f(32, 10, 32));
        logcapture::Lines().clear();
    }
    void TearDown() override
    {
        Object::DestroySingleObject(data);
        // By ID: a test may have destroyed its texture already.
        for (int32_t id : textureIDs)
            if (Object* texture = Object::IDToPointer(id))
                Object::DestroySingleObject(texture);
    }
    SplatDatabase& Splats() { return data->GetSplatDatabase(); }

    // A w x h RGBA32 texture without mipmaps whose pixel (x, y) comes from the function.
    template <class Pixel> Texture2D* NewTexture(int w, int h, Pixel pixel)
    {
        auto* texture = static_cast<Texture2D*>(
            Object::Produce(Texture2D::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        texture->Reset();
        texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        EXPECT_TRUE(texture->InitTexture(w, h, kTexFormatRGBA32, 0, 1, -1, 0));
        std::vector<ColorRGBA32> colors;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                colors.push_back(pixel(x, y));
        texture->SetPixels32(0, colors.data(), static_cast<int>(colors.size()));
        textureIDs.push_back(texture->GetInstanceID());
        return texture;
    }
    static SplatPrototype Layer(Texture2D* texture, float tile)
    {
        SplatPrototype p;
        p.texture = PPtr<Texture2D>(texture);
        p.tileSize = Vector2f(tile, tile);
        return p;
    }
    static std::vector<ColorRGBA32> Pixels(Texture2D& texture)
    {
        std::vector<ColorRGBA32> out(size_t(texture.GetDataWidth()) * texture.GetDataHeight());
        EXPECT_TRUE(texture.GetPixels32(0, out.data(), static_cast<int>(out.size())));
        return out;
    }

    TerrainData* data = nullptr;
    std::vector<int32_t> textureIDs;
};

TEST_F(SplatDatabaseTest, NoSplatsGiveAnAllWhiteOpaqueBasemap)
{
    Splats().SetBaseMapResolution(32);
    Texture2D* basemap = Splats().GetBasemap();
    ASSERT_NE(basemap, nullptr);
    EXPECT_EQ(basemap->GetDataWidth(), 32);
    EXPECT_EQ(basemap->GetTextureFormat(), kTexFormatRGBA32);
    EXPECT_TRUE(basemap->HasMipMap());
    for (const ColorRGBA32& c : Pixels(*basemap))
        ASSERT_TRUE(c.r == 255 && c.g == 255 && c.b == 255 && c.a == 255);
    EXPECT_EQ(Splats().GetAlphaTextureCount(), 0);
    EXPECT_FALSE(Splats().IsBasemapDirty());
}

TEST_F(SplatDatabaseTest, ResolutionsAreClamped)
{
    struct Case
    {
        bool alphamap;
        int value, expected;
    };
    const Case cases[] = {{false, 8, 16},     {false, 4096, 2048}, {false, 100, 100},
                          {true, 3000, 2048}, {true, -5, 16},      {true, 64, 64}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        if (c.alphamap)
        {
            Splats().SetAlphamapResolution(c.value);
            EXPECT_EQ(Splats().GetAlphamapResolution(), c.expected) << c.value;
        }
        else
        {
            Splats().SetBaseMapResolution(c.value);
            EXPECT_EQ(Splats().GetBaseMapResolution(), c.expected) << c.value;
            ASSERT_NE(Splats().GetBasemap(), nullptr);
            EXPECT_EQ(Splats().GetBasemap()->GetDataWidth(), c.expected);
        }
    }
    // The specular/metallic base map is a quarter of the base map, at most the alpha map.
    Splats().SetBaseMapResolution(256);
    ASSERT_NE(Splats().GetSpecularMetallicBasemap(), nullptr);
    EXPECT_EQ(Splats().GetSpecularMetallicBasemap()->GetDataWidth(), 64);
}

TEST_F(SplatDatabaseTest, FiveSplatsUseTwoAlphaTexturesWithLayerFourInRed)
{
    Splats().SetAlphamapResolution(16);
    Splats().SetBaseMapResolution(16);
    Texture2D* white = NewTexture(4, 4, [](int, int) { return ColorRGBA32(255, 255, 255, 255); });
    std::vector<SplatPrototype> layers(5, Layer(white, 32));
    Splats().SetSplatPrototypes(layers);
    ASSERT_EQ(Splats().GetAlphaTextureCount(), 2);
    Texture2D* first = Splats().GetAlphaTexture(0);
    Texture2D* second = Splats().GetAlphaTexture(1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->GetTextureFormat(), kTexFormatARGB32);
    EXPECT_EQ(first->GetDataWidth(), 16);
    // A new first texture gives every weight to layer 0; the second starts at zero.
    std::vector<float> weights(16 * 16 * 5, -1.0f);
    Splats().GetAlphamaps(0, 0, 16, 16, weights.data());
    EXPECT_EQ(weights[0], 1.0f);
    EXPECT_EQ(*std::max_element(weights.begin() + 1, weights.begin() + 5), 0.0f);

    // Layer 4 alone at one texel lands in the red channel of the second texture.
    std::vector<float> one = {0.0f, 0.0f, 0.0f, 0.0f, 0.5f};
    Splats().SetAlphamaps(3, 2, 1, 1, one.data());
    EXPECT_TRUE(Splats().IsBasemapDirty());
    const std::vector<ColorRGBA32> pixels = Pixels(*second);
    const ColorRGBA32 at = pixels[2 * 16 + 3];
    EXPECT_NEAR(at.r, 128, 1);
    EXPECT_EQ(at.g, 0);
    EXPECT_EQ(at.b, 0);
    EXPECT_EQ(at.a, 0);
    std::vector<float> back(5, -1.0f);
    Splats().GetAlphamaps(3, 2, 1, 1, back.data());
    EXPECT_NEAR(back[4], 0.5f, 0.01f);
    EXPECT_EQ(back[0], 0.0f);

    // Down to one layer: the surplus alpha texture goes.
    const int secondID = second->GetInstanceID();
    Splats().SetSplatPrototypes(std::vector<SplatPrototype>(1, Layer(white, 32)));
    EXPECT_EQ(Splats().GetAlphaTextureCount(), 1);
    EXPECT_EQ(Object::IDToPointer(secondID), nullptr);
}

// Two layers over a 16 x 16 base map of a 32-unit terrain, each tiled once across it: a
// 4 x 4 texture whose pixel (i, j) has red 40 i + 10 and green 40 j + 10 on the left half,
// a flat yellow on the right half. Full weight scales a byte v to (v * 255) >> 8.
TEST_F(SplatDatabaseTest, TwoLayersBlendToKnownBasemapBytes)
{
    Splats().SetAlphamapResolution(16);
    Splats().SetBaseMapResolution(16);
    Texture2D* ramp = NewTexture(
        4, 4, [](int i, int j) { return ColorRGBA32(uint8_t(40 * i + 10), uint8_t(40 * j + 10), 200, 255); });
    Texture2D* yellow = NewTexture(4, 4, [](int, int) { return ColorRGBA32(255, 255, 0, 255); });
    Splats().SetSplatPrototypes({Layer(ramp, 32), Layer(yellow, 32)});
    std::vector<float> weights(16 * 16 * 2);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
        {
            weights[(y * 16 + x) * 2 + 0] = x < 8 ? 1.0f : 0.0f;
            weights[(y * 16 + x) * 2 + 1] = x < 8 ? 0.0f : 1.0f;
        }
    Splats().SetAlphamaps(0, 0, 16, 16, weights.data());
    Splats().RecalculateBasemapIfDirty();
    EXPECT_FALSE(Splats().IsBasemapDirty());
    const std::vector<ColorRGBA32> pixels = Pixels(*Splats().GetBasemap());
    struct Expect
    {
        int x, y;
        ColorRGBA32 c;
    };
    const Expect expect[] = {
        {0, 0, ColorRGBA32(9, 9, 199, 254)},     {3, 0, ColorRGBA32(9, 9, 199, 254)},
        {4, 0, ColorRGBA32(49, 9, 199, 254)},    {7, 15, ColorRGBA32(49, 129, 199, 254)},
        {5, 9, ColorRGBA32(49, 89, 199, 254)},   {8, 0, ColorRGBA32(254, 254, 0, 254)},
        {15, 15, ColorRGBA32(254, 254, 0, 254)},
    };
    for (const Expect& e : expect)
    {
        const ColorRGBA32 c = pixels[e.y * 16 + e.x];
        EXPECT_EQ(c.r, e.c.r) << e.x << "," << e.y;
        EXPECT_EQ(c.g, e.c.g) << e.x << "," << e.y;
        EXPECT_EQ(c.b, e.c.b) << e.x << "," << e.y;
        EXPECT_EQ(c.a, e.c.a) << e.x << "," << e.y;
    }
}

TEST_F(SplatDatabaseTest, AMissingSplatTextureIsLoggedAndWhite)
{
    Splats().SetAlphamapResolution(16);
    Splats().SetBaseMapResolution(16);
    Texture2D* black = NewTexture(4, 4, [](int, int) { return ColorRGBA32(0, 0, 0, 255); });
    Splats().SetSplatPrototypes({Layer(black, 32)});
    EXPECT_EQ(Pixels(*Splats().GetBasemap())[0].r, 0);
    Object::DestroySingleObject(black);
    logcapture::Lines().clear();
    Splats().SetBasemapDirty(true);
    Splats().RecalculateBasemapIfDirty();
    EXPECT_TRUE(logcapture::Has("TerrainData is missing splat texture 0."));
    for (const ColorRGBA32& c : Pixels(*Splats().GetBasemap()))
        ASSERT_TRUE(c.r == 254 && c.g == 254 && c.b == 254 && c.a == 254);
}

TEST_F(SplatDatabaseTest, AnAlphaTextureOfAnotherSizeTakesOverTheResolution)
{
    Splats().SetAlphamapResolution(16);
    Splats().SetBaseMapResolution(16);
    Texture2D* white = NewTexture(4, 4, [](int, int) { return ColorRGBA32(255, 255, 255, 255); });
    Splats().SetSplatPrototypes({Layer(white, 32)});
    Texture2D* alpha = Splats().GetAlphaTexture(0);
    ASSERT_NE(alpha, nullptr);
    ASSERT_TRUE(alpha->ResizeWithFormat(32, 32, kTexFormatARGB32, true));
    FillAlphaTexture(*alpha, ColorRGBAf(1.0f, 0.0f, 0.0f, 0.0f));
    logcapture::Lines().clear();
    Splats().SetBasemapDirty(true);
    Splats().RecalculateBasemapIfDirty();
    EXPECT_TRUE(
        logcapture::Has("splatdatabase alphamap 0 texture size doesn't match alphamap resolution setting"));
    EXPECT_EQ(Splats().GetAlphamapResolution(), 32);
    EXPECT_EQ(Pixels(*Splats().GetBasemap())[0].r, 254);
}

// A stored asset's resolutions end in the setters' range: a damaged one cannot ask for an
// enormous alpha map or base map.
TEST_F(SplatDatabaseTest, StoredResolutionsAreClampedOnRead)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(streamtest::WriteStreamed(*data, bytes));
    // Name (4 + 0 bytes), two empty arrays, then the alpha-map and base-map resolutions.
    int32_t stored[2];
    std::memcpy(stored, bytes.data() + 12, 8);
    ASSERT_EQ(stored[0], 512);
    ASSERT_EQ(stored[1], 512);
    const struct
    {
        int32_t alpha, base, expectedAlpha, expectedBase;
    } cases[] = {{100000, -3, 2048, 16}, {0, 2049, 16, 2048}, {64, 128, 64, 128}};
    for (const auto& c : cases)
    {
        const int32_t values[2] = {c.alpha, c.base};
        std::memcpy(bytes.data() + 12, values, 8);
        streamtest::ReadStreamed(*data, bytes);
        EXPECT_EQ(Splats().GetAlphamapResolution(), c.expectedAlpha) << c.alpha;
        EXPECT_EQ(Splats().GetBaseMapResolution(), c.expectedBase) << c.base;
    }
}

// A loaded asset's base maps built on the loading thread are registered by the main-thread
// awake (hidden) with the same bytes a main-thread build gives; a loading-thread build waits
// while an alpha texture does not resolve: the awake then makes the missing alpha texture
// and builds the base map itself.
TEST_F(SplatDatabaseTest, LoadingThreadBuildIsRegisteredByTheAwake)
{
    Splats().SetAlphamapResolution(16);
    Splats().SetBaseMapResolution(16);
    Texture2D* ramp =
        NewTexture(4, 4, [](int i, int j) { return ColorRGBA32(uint8_t(60 * i), uint8_t(60 * j), 7, 255); });
    Splats().SetSplatPrototypes({Layer(ramp, 16)});
    const std::vector<ColorRGBA32> expected = Pixels(*Splats().GetBasemap());

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(streamtest::WriteStreamed(*data, bytes));
    for (const bool resolvable : {true, false})
    {
        TerrainData* loaded = terraintest::NewTerrainData(33, Vector3f(32, 10, 32));
        streamtest::ReadStreamed(*loaded, bytes);
        SplatDatabase& splats = loaded->GetSplatDatabase();
        if (!resolvable)
        {
            // The alpha texture is gone: the loading thread leaves the build to the awake,
            // which makes a new one (all weight on layer 0, as the original held).
            Object::DestroySingleObject(splats.GetAlphaTexture(0));
            ASSERT_EQ(splats.GetAlphaTexture(0), nullptr);
        }
        splats.AwakeFromLoadThreaded();
        EXPECT_EQ(splats.GetBasemap(), nullptr);
        loaded->AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_FALSE(splats.IsBasemapDirty()) << "the awake leaves nothing for the per-camera pass";
        splats.RecalculateBasemapIfDirty();
        Texture2D* basemap = splats.GetBasemap();
        ASSERT_NE(basemap, nullptr);
        EXPECT_NE(basemap->GetInstanceID(), 0);
        EXPECT_EQ(basemap->GetHideFlags(), int(SplatDatabase::kBasemapHideFlags));
        const std::vector<ColorRGBA32> got = Pixels(*basemap);
        ASSERT_EQ(got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_TRUE(got[i].r == expected[i].r && got[i].g == expected[i].g && got[i].a == expected[i].a)
                << i;
        Object::DestroySingleObject(loaded);
    }
}

TEST_F(SplatDatabaseTest, MaterialFlagsMarkDirtyOnlyOnChange)
{
    Splats().RecalculateBasemapIfDirty();
    ASSERT_FALSE(Splats().IsBasemapDirty());
    Splats().SetMaterialRequiresMetallic(true);
    EXPECT_FALSE(Splats().IsBasemapDirty());
    Splats().SetMaterialRequiresMetallic(false);
    EXPECT_TRUE(Splats().IsBasemapDirty());
    Splats().RecalculateBasemapIfDirty();
    Splats().SetMaterialRequiresSmoothness(false);
    EXPECT_TRUE(Splats().IsBasemapDirty());
}
} // namespace
