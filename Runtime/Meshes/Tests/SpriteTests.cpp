/*
 * Checks how a sprite turns a texture rectangle, a pivot and a pixels-per-unit scale into
 * vertices, texture coordinates and bounds, and what it does with meshes it is handed or reads
 * back. Each test makes its texture first, then a sprite from it, and reads the results through
 * the reference that GetRenderData returns. That reference is live, so some tests also write
 * through it to set packing bits or plant bad indices.
 */
#include "Runtime/Meshes/Tests/SpriteTestSupport.h"

#include <cmath>

using spritetest::ReadObject;
using spritetest::SpriteFixture;
using spritetest::WriteObject;

TEST_F(SpriteFixture, RectangleMeshPositionsIndicesAndUVs)
{
    Texture2D* texture = NewTexture(128, 64);
    Sprite* sprite = NewSprite(texture, Rectf(10, 20, 64, 32), Vector2f(0.5f, 0.5f));
    const SpriteRenderData& rd = sprite->GetRenderData();
    ASSERT_EQ(4u, rd.vertices.size());
    // Top left, top right, bottom left, bottom right, 32 by 16 pixels from the pivot at 100 per
    // unit; the index list relies on this order.
    const float expected[4][2] = {{-0.32f, 0.16f}, {0.32f, 0.16f}, {-0.32f, -0.16f}, {0.32f, -0.16f}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(expected[i][0], rd.vertices[i].pos.x) << i;
        EXPECT_FLOAT_EQ(expected[i][1], rd.vertices[i].pos.y) << i;
        EXPECT_EQ(0.0f, rd.vertices[i].pos.z);
    }
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 2, 1, 3}), rd.indices);
    // x and z hold the scale, y and w the pivot in texture pixels: 10 + 32 = 42 and 20 + 16 = 36.
    // Vertex 0 then has u = (-0.32 * 100 + 42) / 128 = 10 / 128 and v = (0.16 * 100 + 36) / 64 =
    // 52 / 64.
    EXPECT_FLOAT_EQ(100.0f, rd.uvTransform.x);
    EXPECT_FLOAT_EQ(42.0f, rd.uvTransform.y);
    EXPECT_FLOAT_EQ(100.0f, rd.uvTransform.z);
    EXPECT_FLOAT_EQ(36.0f, rd.uvTransform.w);
    EXPECT_FALSE(rd.uvDirty);
    EXPECT_FLOAT_EQ(10.0f / 128.0f, rd.vertices[0].uv.x);
    EXPECT_FLOAT_EQ(52.0f / 64.0f, rd.vertices[0].uv.y);
    EXPECT_FALSE(sprite->HasTightMesh());
    EXPECT_FLOAT_EQ(0.5f, sprite->GetPivotNormalized().x);
    EXPECT_FLOAT_EQ(32.0f, sprite->GetPivotInPixels().x);

    // Nine-slice values of the whole rectangle: no padding, outer UVs the rectangle.
    const Vector4f outer = sprite->GetOuterUVs();
    EXPECT_FLOAT_EQ(10.0f / 128.0f, outer.x);
    EXPECT_FLOAT_EQ(52.0f / 64.0f, outer.w);
    const Vector4f padding = sprite->GetPadding();
    EXPECT_EQ(0.0f, padding.x);
    EXPECT_EQ(0.0f, padding.z);
}

// Mesh type 1 on a 31 by 64 rectangle still gives four vertices. HasTightMesh is true all the
// same, so it does not tell what shape the mesh has.
TEST_F(SpriteFixture, TightRequestOnASmallRectangleKeepsTheRectangleMesh)
{
    Texture2D* texture = NewTexture(64, 64);
    Sprite* sprite = NewSprite(texture, Rectf(0, 0, 31, 64), Vector2f(0.5f, 0.5f), 100.0f, 1);
    const SpriteRenderData& rd = sprite->GetRenderData();
    EXPECT_EQ(4u, rd.vertices.size());
    EXPECT_TRUE(sprite->HasTightMesh());
    EXPECT_FLOAT_EQ(31.0f, rd.textureRect.width);
    EXPECT_FLOAT_EQ(64.0f, rd.textureRect.height);
}

TEST_F(SpriteFixture, TightMeshFollowsTheOpaquePixels)
{
    Texture2D* texture = NewTexture(64, 64, ColorRGBA32(0, 0, 0, 0));
    std::vector<ColorRGBA32> pixels(64 * 64, ColorRGBA32(0, 0, 0, 0));
    // The strict comparison fills columns 13 to 51, 39 pixels in all; the limits checked below
    // leave the outline some room around them. The pixels have to be set before the sprite is
    // made, since its mesh is built from them.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            if ((x - 32) * (x - 32) + (y - 32) * (y - 32) < 20 * 20)
                pixels[y * 64 + x] = ColorRGBA32(255, 255, 255, 255);
    texture->SetPixels32(0, pixels.data(), int(pixels.size()));
    Sprite* sprite = NewSprite(texture, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 64.0f, 1);
    const SpriteRenderData& rd = sprite->GetRenderData();
    EXPECT_TRUE(sprite->HasTightMesh());
    ASSERT_GT(rd.vertices.size(), 4u);
    ASSERT_EQ(0u, rd.indices.size() % 3);
    for (uint16_t index : rd.indices)
        ASSERT_LT(index, rd.vertices.size());
    // The covered rectangle sits around the disc, inside the sprite's rectangle.
    EXPECT_GT(rd.textureRect.x, 5.0f);
    EXPECT_LT(rd.textureRect.width, 54.0f);
    EXPECT_FLOAT_EQ(rd.textureRect.x, rd.textureRectOffset.x);
    for (const SpriteVertex& v : rd.vertices)
    {
        EXPECT_GE(v.uv.x, 0.0f);
        EXPECT_LE(v.uv.x, 1.0f);
    }
}

TEST_F(SpriteFixture, BoundsFollowTheRectangleAndPivot)
{
    Texture2D* texture = NewTexture(64, 32);
    Sprite* sprite = NewSprite(texture, Rectf(0, 0, 64, 32), Vector2f(0.0f, 0.0f));
    // The offset is in pixels from the rectangle's centre, (0 - 0.5) * 64 = -32, while the bounds
    // are in units, with their centre at 32 / 100 = 0.32.
    EXPECT_FLOAT_EQ(-32.0f, sprite->GetOffset().x);
    const AABB bounds = sprite->GetBounds();
    EXPECT_FLOAT_EQ(0.32f, bounds.GetCenter().x);
    EXPECT_FLOAT_EQ(0.16f, bounds.GetCenter().y);
    EXPECT_FLOAT_EQ(0.0f, bounds.GetCenter().z);
    EXPECT_FLOAT_EQ(0.32f, bounds.GetExtent().x);
    EXPECT_FLOAT_EQ(0.16f, bounds.GetExtent().y);
    EXPECT_FLOAT_EQ(0.1f, bounds.GetExtent().z);
}

TEST_F(SpriteFixture, OverrideGeometryChecksCountsIndicesAndTheRectangle)
{
    Texture2D* texture = NewTexture(64, 64);
    Sprite* sprite = NewSprite(texture, Rectf(0, 0, 64, 32), Vector2f(0.5f, 0.5f));
    // One vertex above the limit; row 4 passes the same array with 65535. All points coincide, so
    // a mesh without area is accepted.
    std::vector<Vector2f> many(65536, Vector2f(1, 1));
    const uint16_t triangle[3] = {0, 1, 2};
    const uint16_t outside[3] = {0, 1, 3};
    const Vector2f corners[3] = {Vector2f(0, 0), Vector2f(64, 32), Vector2f(64, 0)};
    // A thousandth of a pixel below zero is refused, while the far corner (64, 32) itself counts
    // as inside.
    const Vector2f negative[3] = {Vector2f(-0.001f, 0), Vector2f(64, 32), Vector2f(64, 0)};
    struct Case
    {
        const Vector2f* vertices;
        int vertexCount;
        const uint16_t* indices;
        int indexCount;
        bool accepted;
        const char* message;
    };
    const Case cases[] = {
        {many.data(), 65536, triangle, 3, false,
         "Vertex array is too large. A sprite mesh may not have more than 65535 vertices."},
        {corners, 3, triangle, 2, false,
         "Invalid triangle index count. The number of supplied triangle indices must "
         "be a multiple of 3."},
        {corners, 3, outside, 3, false,
         "Invalid triangle index array. Some indices are referencing out of bounds "
         "vertices. IndexCount: 3, VertexCount: 3."},
        {negative, 3, triangle, 3, false,
         "Invalid vertex array. Some vertices are outside of the Sprite rectangle: (64.000000, 32.000000)."},
        {many.data(), 65535, triangle, 3, true, nullptr},
        {corners, 3, triangle, 3, true, nullptr},
    };
    // The rows share one sprite, so their order matters: a refused row must keep the vertex count
    // it found, and the checks after the loop need the triangle of the last row.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        objtest::LoggedMessages().clear();
        const std::vector<SpriteVertex> before = sprite->GetRenderData().vertices;
        EXPECT_EQ(c.accepted, sprite->OverrideGeometry(c.vertices, c.vertexCount, c.indices, c.indexCount))
            << c.vertexCount;
        const SpriteRenderData& rd = sprite->GetRenderData();
        if (c.accepted)
        {
            EXPECT_EQ(size_t(c.vertexCount), rd.vertices.size());
            EXPECT_EQ(size_t(c.indexCount), rd.indices.size());
            EXPECT_TRUE(objtest::LoggedMessages().empty());
        }
        else
        {
            EXPECT_EQ(1, gotest::CountLogged(c.message)) << c.message;
            EXPECT_EQ(before.size(), rd.vertices.size());
        }
    }
    // The last accepted mesh: pixel positions around the pivot (32, 16), texture coordinates
    // from the rectangle.
    const SpriteRenderData& rd = sprite->GetRenderData();
    // Corner 0 gives (0 - 32) / 100, corner 1 gives (32 - 16) / 100 with texture coordinates 64 /
    // 64 and 32 / 64.
    EXPECT_FLOAT_EQ(-0.32f, rd.vertices[0].pos.x);
    EXPECT_FLOAT_EQ(0.16f, rd.vertices[1].pos.y);
    EXPECT_FLOAT_EQ(1.0f, rd.vertices[1].uv.x);
    EXPECT_FLOAT_EQ(0.5f, rd.vertices[1].uv.y);
}

TEST_F(SpriteFixture, PackingRotationChoosesTheTextureCoordinates)
{
    Texture2D* texture = NewTexture(128, 128);
    Sprite* sprite = NewSprite(texture, Rectf(0, 0, 64, 32), Vector2f(0.5f, 0.5f));
    SpriteRenderData& rd = sprite->GetRenderData();
    const Vector2f before = rd.vertices[0].uv;

    // Rotation value 5 leaves u of vertex 0 as it was without packing. AwakeFromLoad finds the
    // dirty flag set and clears it.
    rd.settingsRaw = kSpritePackedBit | (5u << kSpritePackingRotationShift);
    rd.uvDirty = true;
    sprite->AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_FALSE(rd.uvDirty);
    EXPECT_EQ(before.x, rd.vertices[0].uv.x);

    // Here u = (16 + 32) / 128 = 0.375 and v = (-32 + 16) / 128 = -0.125, so the result is not
    // clamped to the texture.
    rd.settingsRaw = kSpritePackedBit | (4u << kSpritePackingRotationShift);
    rd.UpdateUVs(true, sprite->GetPivotNormalized(), sprite->GetRect());
    // Vertex 0 is (-0.32, 0.16): u from y, v from x.
    EXPECT_FLOAT_EQ((0.16f * 100.0f + 32.0f) / 128.0f, rd.vertices[0].uv.x);
    EXPECT_FLOAT_EQ((-0.32f * 100.0f + 16.0f) / 128.0f, rd.vertices[0].uv.y);

    rd.settingsRaw = kSpritePackedBit | (1u << kSpritePackingRotationShift);
    rd.UpdateUVs(true, sprite->GetPivotNormalized(), sprite->GetRect());
    EXPECT_FLOAT_EQ(64.0f / 128.0f, rd.vertices[0].uv.x); // mirrored from 0
    // The flag was false after the reload above; this call has to reach the sprite without being
    // handed it.
    MarkAllSpritesUVDirty();
    EXPECT_TRUE(rd.uvDirty);
}

TEST_F(SpriteFixture, StoredSpriteReadsBackAndBadMeshesAreDropped)
{
    Texture2D* texture = NewTexture(128, 64);
    // A centred pivot would make the offset 0 and hide its loss. At 0.25 the pivot is 16 pixels
    // in, and vertex 3 lies at (64 - 16) / 100 = 0.48.
    Sprite* source = NewSprite(texture, Rectf(10, 20, 64, 32), Vector2f(0.25f, 0.5f));
    dynamic_array<uint8_t> bytes = WriteObject(*source);
    Sprite* copy = NewSprite();
    ASSERT_TRUE(ReadObject(*copy, bytes));
    EXPECT_EQ(source->GetRenderData().vertices.size(), copy->GetRenderData().vertices.size());
    EXPECT_EQ(source->GetRenderData().indices, copy->GetRenderData().indices);
    EXPECT_FLOAT_EQ(source->GetOffset().x, copy->GetOffset().x);
    EXPECT_FLOAT_EQ(source->GetRenderData().vertices[3].pos.x, copy->GetRenderData().vertices[3].pos.x);
    EXPECT_TRUE(objtest::LoggedMessages().empty());

    // An index past the vertex count, or a count that is not whole triangles.
    struct Case
    {
        std::vector<uint16_t> indices;
    };
    // The source has four vertices, so index 4 is one too far; the second row stays in range but
    // has four indices.
    const Case cases[] = {{{0, 1, 4}}, {{0, 1, 2, 2}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        // Written straight into the render data, without the checks of OverrideGeometry, so the
        // bad list reaches the stream.
        source->GetRenderData().indices = c.indices;
        bytes = WriteObject(*source);
        objtest::LoggedMessages().clear();
        Sprite* bad = NewSprite();
        // The stream itself is complete, so the read reports success, although the mesh is dropped
        // with one message.
        EXPECT_TRUE(ReadObject(*bad, bytes));
        EXPECT_TRUE(bad->GetRenderData().vertices.empty());
        EXPECT_TRUE(bad->GetRenderData().indices.empty());
        EXPECT_EQ(1, gotest::CountLogged("has an invalid mesh"));
    }

    // A short stream is an error of the reader.
    bytes.resize(bytes.size() / 2);
    Sprite* shortRead = NewSprite();
    EXPECT_FALSE(ReadObject(*shortRead, bytes));
    // Indices that survive the short read must still refer to existing vertices; an empty list
    // passes.
    for (uint16_t index : shortRead->GetRenderData().indices)
        EXPECT_LT(index, shortRead->GetRenderData().vertices.size());
}
