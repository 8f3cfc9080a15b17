// GI debug snapshots over a recorded GI runtime: which types give a picture, the input
// lighting layout, a chunked terrain assembled into one picture, and the hash that tells the
// debug view its picture is out of date.

#include "Runtime/Lighting/GISceneMapping.h"
#include "Runtime/Lighting/GISnapshots.h"
#include "Runtime/Lighting/Tests/LightingTestSupport.h"
#include "Runtime/Textures/Texture2D.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{
// RecordedGIRuntime looks a system up by byte 0 alone, so a tag is enough to tell systems apart.
// The fixed last byte keeps the hash from being all zero even for tag 0.
Hash128 SystemHash(uint8_t tag)
{
    Hash128 hash;
    hash.bytes[0] = tag;
    hash.bytes[15] = 0x5A;
    return hash;
}

// A GI runtime whose systems hold what the test gives them.
class RecordedGIRuntime : public IGISnapshotSource
{
public:
    struct System
    {
        int width = 0;
        int height = 0;
        std::vector<uint8_t> albedo;
        std::vector<GIInputLightingPoint> points;
    };
    int GetAlbedoBatches() const override { return albedoBatches; }
    int GetOutputVersion() const override { return outputVersion; }
    // Serves albedo only; every other type fails as if nothing had been recorded. The returned
    // pointer goes straight into the system's vector, so it is valid only until that albedo is
    // cleared or assigned again.
    bool GetInputBuffer(const Hash128& system, int type, int& width, int& height,
                        const uint8_t*& texels) override
    {
        auto found = systems.find(system.bytes[0]);
        // An empty albedo vector counts as missing data, which lets a test take away one system's
        // input while its record stays in the mapping.
        if (found == systems.end() || type != kGISnapshotAlbedo || found->second.albedo.empty())
            return false;
        width = found->second.width;
        height = found->second.height;
        texels = found->second.albedo.data();
        return true;
    }
    // Depends only on the system being known: the size is still reported after its albedo has been
    // cleared.
    bool GetOutputSize(const Hash128& system, int& width, int& height) override
    {
        auto found = systems.find(system.bytes[0]);
        if (found == systems.end())
            return false;
        width = found->second.width;
        height = found->second.height;
        return true;
    }
    // An unknown system and a system without points both give 0, so a caller cannot tell them
    // apart by the count.
    int GetInputPointCount(const Hash128& system) override
    {
        auto found = systems.find(system.bytes[0]);
        return found != systems.end() ? int(found->second.points.size()) : 0;
    }
    bool ReadInputLighting(const Hash128& system, std::vector<GIInputLightingPoint>& out) override
    {
        auto found = systems.find(system.bytes[0]);
        if (found == systems.end())
            return false;
        out = found->second.points;
        return true;
    }
    // Null for every system, so a snapshot that needs the system's output texture has nothing to
    // read here.
    Texture2D* GetSystemOutputTexture(const Hash128&, int) override { return nullptr; }
    const GISceneMapping* GetSceneMapping() override { return &mapping; }
    // Drops the albedo of every system but keeps sizes and points. GetInputBuffer fails after this
    // until a test fills albedo again.
    void ReleaseInputBuffers() override
    {
        for (auto& [tag, system] : systems)
            system.albedo.clear();
    }

    // A system record (and its one renderer) for the tag, owned by the instance ID.
    void AddSystem(uint8_t tag, int32_t rendererID, int width, int height, uint8_t fill)
    {
        GIRendererInformation renderer;
        renderer.renderer = PPtr<Object>::FromInstanceID(rendererID);
        // Both indices are taken before the push_back calls below, so they name the slots about to
        // be filled. The second system added gets systemId 1 and rendererIndex 1. Pushing first
        // would make each record point one past its partner.
        renderer.systemId = int(mapping.systems.size());
        GISystemInformation record;
        record.rendererIndex = uint32_t(mapping.renderers.size());
        record.rendererSize = 1;
        record.inputSystemHash = SystemHash(tag);
        mapping.renderers.push_back(renderer);
        mapping.systems.push_back(record);
        // The map entry is overwritten when a tag is used again, while the mapping gains another
        // record with the same hash, so give each system its own tag.
        System& system = systems[tag];
        system.width = width;
        system.height = height;
        // Four bytes per texel, all with the same value, alpha included: a 4x2 system holds 32
        // bytes.
        system.albedo.assign(size_t(width) * size_t(height) * 4, fill);
    }

    // Tests set these two counters by hand to play a frame that uploaded albedo or output; nothing
    // in this class changes them.
    int albedoBatches = 0;
    int outputVersion = 0;
    std::map<uint8_t, System> systems;
    GISceneMapping mapping;
};

class GISnapshotsTest : public ::testing::Test, public lighttest::LightingFixtureBase
{
protected:
    // The fixture owns every picture made through Snapshot and destroys them after the test body,
    // so a test may keep several pictures and compare them without freeing any.
    ~GISnapshotsTest() override
    {
        for (Texture2D* texture : made)
            Object::DestroySingleObject(texture);
    }
    Texture2D* Snapshot(uint8_t tag, int type)
    {
        // Goes through the same SystemHash as AddSystem, so the tag given here finds the system
        // added under it. A null result is handed back but not recorded, which keeps the
        // destructor's list free of nulls.
        Texture2D* texture = CreateGISnapshotTexture(runtime, SystemHash(tag), type);
        if (texture != nullptr)
            made.push_back(texture);
        return texture;
    }
    std::vector<ColorRGBA32> Texels(Texture2D& texture)
    {
        // Sized for mip 0 alone. Texel (x, y) is at index y * width + x, which the checks below
        // rely on.
        std::vector<ColorRGBA32> texels(size_t(texture.GetDataWidth()) * size_t(texture.GetDataHeight()));
        EXPECT_TRUE(texture.GetPixels32(0, texels.data(), int(texels.size())));
        return texels;
    }
    RecordedGIRuntime runtime;
    std::vector<Texture2D*> made;
};

TEST_F(GISnapshotsTest, OnlyAlbedoEmissionOutputsAndInputLightingMakeAPicture)
{
    runtime.AddSystem(1, 500, 4, 2, 0x40);
    // Ten is not a multiple of the three columns, so the last row ends up partly filled and the
    // padding can be checked.
    for (int i = 0; i < 10; ++i)
    {
        GIInputLightingPoint point;
        point.lighting = ColorRGBAf(1.0f, 0.5f, 0.0f, 1.0f);
        runtime.systems[1].points.push_back(point);
    }
    for (int type : {0, 5, 6, 8, -1, 2})
        EXPECT_EQ(Snapshot(1, type), nullptr) << "type " << type;
    EXPECT_EQ(Snapshot(9, kGISnapshotAlbedo), nullptr) << "a system the mapping does not have";

    Texture2D* albedo = Snapshot(1, kGISnapshotAlbedo);
    ASSERT_NE(albedo, nullptr);
    EXPECT_STREQ(albedo->GetName(), "Zelva GI textype:1 (4x2)");
    EXPECT_EQ(albedo->GetTextureFormat(), kTexFormatRGBA32);
    // Index 7 is the last texel of 4x2, column 3 of row 1, so a copy that stopped early would show
    // here.
    EXPECT_EQ(Texels(*albedo)[7], ColorRGBA32(0x40, 0x40, 0x40, 0x40));

    // Ten points: three columns, floor(10 / 3 + 1) = 4 rows; texels past the tenth are zero.
    Texture2D* lighting = Snapshot(1, kGISnapshotInputLighting);
    ASSERT_NE(lighting, nullptr);
    EXPECT_STREQ(lighting->GetName(), "Zelva GI textype:7 (3x4)");
    const std::vector<ColorRGBA32> texels = Texels(*lighting);
    ASSERT_EQ(texels.size(), 12u);
    // Index 9 is the tenth point, column 0 of row 3. Its green of 0.5 becomes 127.5 and is rounded
    // up to 128.
    EXPECT_EQ(texels[9], ColorRGBA32(255, 128, 0, 255));
    EXPECT_EQ(texels[10], ColorRGBA32(0, 0, 0, 0));
    EXPECT_EQ(texels[11], ColorRGBA32(0, 0, 0, 0));
    // Only the points go; the system and its size stay, so the null comes from the count of 0.
    runtime.systems[1].points.clear();
    EXPECT_EQ(Snapshot(1, kGISnapshotInputLighting), nullptr) << "no input points";
}

TEST_F(GISnapshotsTest, InputLightingLayoutForPointCounts)
{
    // The width is the whole part of the square root of the count, the height floor(points / width
    // + 1). An exact multiple therefore still gets a spare row: 16 points give 4 x 5, which is 20
    // texels with 4 unused. Zero and negative counts are refused.
    const struct
    {
        int points;
        bool ok;
        int width, height;
    } cases[] = {{0, false, 0, 0}, {-3, false, 0, 0}, {1, true, 1, 2}, {3, true, 1, 4},
                 {4, true, 2, 3},  {10, true, 3, 4},  {16, true, 4, 5}};
    for (const auto& c : cases)
    {
        int width = 0;
        int height = 0;
        EXPECT_EQ(GetGIInputLightingSnapshotSize(c.points, width, height), c.ok) << c.points;
        // Width and height are compared only for accepted counts; what a refused count leaves in
        // them is not part of the contract tested here.
        if (c.ok)
        {
            EXPECT_EQ(width, c.width) << c.points;
            EXPECT_EQ(height, c.height) << c.points;
        }
    }
}

TEST_F(GISnapshotsTest, AChunkedTerrainIsOnePictureWithAChunkPerQuadrant)
{
    const int32_t terrain = 900;
    // The four systems share one renderer ID, as chunks of one terrain. Tags 10 to 13 get the
    // fills 0x10, 0x20, 0x30 and 0x40, so each texel tells which chunk it came from.
    for (uint8_t k = 0; k < 4; ++k)
        runtime.AddSystem(uint8_t(10 + k), terrain, 2, 3, uint8_t(0x10 * (k + 1)));
    GITerrainChunksInformation chunks;
    // This is an index into mapping.systems, not a tag. It is 0 because the chunks are the first
    // systems added to a fresh runtime.
    chunks.firstSystemId = 0;
    chunks.numChunksInX = 2;
    chunks.numChunksInY = 2;
    runtime.mapping.terrainChunks.push_back(chunks);

    // The request names one chunk, yet the picture covers the terrain: 2 x 2 chunks of 2x3 texels
    // make 4x6.
    Texture2D* picture = Snapshot(10, kGISnapshotAlbedo);
    ASSERT_NE(picture, nullptr);
    EXPECT_STREQ(picture->GetName(), "Zelva GI textype:1 (4x6)");
    const std::vector<ColorRGBA32> texels = Texels(*picture);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 4; ++x)
        {
            // Chunks run along x first, then y. Texel (3, 4) gives (4 / 3) * 2 + 3 / 2 = 3, so its
            // red must be 0x40.
            const int chunk = (y / 3) * 2 + x / 2;
            EXPECT_EQ(texels[size_t(y * 4 + x)].r, 0x10 * (chunk + 1)) << x << "," << y;
        }

    // A chunk without data spoils the whole picture.
    runtime.systems[12].albedo.clear();
    // The request still names tag 10, while the emptied albedo is that of tag 12.
    EXPECT_EQ(Snapshot(10, kGISnapshotAlbedo), nullptr);
}

TEST_F(GISnapshotsTest, TheHashFollowsTheTypeAndTheUploadsItDependsOn)
{
    // No system is added in this test, so the hashes have to work without a system record or
    // buffers.
    const Hash128 system = SystemHash(3);
    const Hash128 albedo = GetGISnapshotHash(runtime, system, kGISnapshotAlbedo);
    const Hash128 emission = GetGISnapshotHash(runtime, system, kGISnapshotEmission);
    const Hash128 output = GetGISnapshotHash(runtime, system, kGISnapshotOutput0);
    const Hash128 none = GetGISnapshotHash(runtime, system, kGISnapshotNone);
    EXPECT_NE(albedo, emission);
    EXPECT_NE(albedo, output);
    // The type is mixed in even for kGISnapshotNone, so the result differs from the plain system
    // hash.
    EXPECT_NE(none, system);
    EXPECT_NE(GetGISnapshotHash(runtime, SystemHash(4), kGISnapshotAlbedo), albedo);

    // A frame that uploaded albedo changes the input types only.
    runtime.albedoBatches = 1;
    EXPECT_NE(GetGISnapshotHash(runtime, system, kGISnapshotAlbedo), albedo);
    EXPECT_NE(GetGISnapshotHash(runtime, system, kGISnapshotEmission), emission);
    EXPECT_EQ(GetGISnapshotHash(runtime, system, kGISnapshotOutput0), output);
    EXPECT_EQ(GetGISnapshotHash(runtime, system, kGISnapshotNone), none);
    // Re-uploaded output changes the output and input-lighting types.
    const Hash128 lighting = GetGISnapshotHash(runtime, system, kGISnapshotInputLighting);
    runtime.outputVersion = 5;
    EXPECT_NE(GetGISnapshotHash(runtime, system, kGISnapshotOutput0), output);
    EXPECT_NE(GetGISnapshotHash(runtime, system, kGISnapshotInputLighting), lighting);
    EXPECT_EQ(GetGISnapshotHash(runtime, system, kGISnapshotNone), none);
}
} // namespace
