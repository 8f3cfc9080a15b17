// The GUI element registry's queue and the GUI texture's nine-slice grid.

#include "Runtime/Text/GUIElement.h"
#include "Runtime/Text/GUITexture.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
TEST(GUIElementRegistry, QueuedChangesApplyInOrder)
{
    GUIElementRegistry registry;
    registry.elements = {5};
    // 7 disabled and enabled again stays; 9 enabled and disabled again goes; 5 leaves; an
    // absent removal is ignored.
    registry.pending = {{false, 7}, {true, 7}, {true, 9}, {false, 9}, {false, 5}, {false, 11}, {true, 7}};
    registry.ApplyPendingChanges();
    EXPECT_EQ(registry.elements, (std::set<int32_t>{7}));
    EXPECT_TRUE(registry.pending.empty());
}

TEST(GUITextureNineSlice, EdgesSnapHalvesUpwardAndBordersKeepTheirPixels)
{
    GUITextureVertex v[16];
    const ColorRGBA32 white(255, 255, 255, 255);
    // Edges at 10.5 and 40.5 go to 11 and 41; -0.5 to 0 and -1.5 to -1.
    BuildGUITextureNineSlice(Rectf(10.5f, -0.5f, 30.0f, -1.0f), 64, 32, Rectf(0.0f, 0.0f, 1.0f, 1.0f), 8, 16,
                             4, 2, white, v);
    EXPECT_EQ(v[0].x, 11.0f);
    EXPECT_EQ(v[3].x, 41.0f);
    EXPECT_EQ(v[0].y, 0.0f);
    EXPECT_EQ(v[12].y, -1.0f);
    // Columns at the left and right borders, rows at the bottom and top ones.
    EXPECT_EQ(v[1].x, 19.0f);
    EXPECT_EQ(v[2].x, 25.0f);
    EXPECT_EQ(v[4].y, 2.0f);
    EXPECT_EQ(v[8].y, -5.0f) << "borders wider than the rectangle cross";
    // Texture coordinates in texels of the source rectangle.
    EXPECT_EQ(v[1].u, 8.0f / 64.0f);
    EXPECT_EQ(v[2].u, 1.0f - 16.0f / 64.0f);
    EXPECT_EQ(v[4].v, 2.0f / 32.0f);
    EXPECT_EQ(v[8].v, 1.0f - 4.0f / 32.0f);
    EXPECT_EQ(v[15].u, 1.0f);
    EXPECT_EQ(v[15].v, 1.0f);
    EXPECT_EQ(v[5].z, 0.0f);
    EXPECT_EQ(v[5].color.a, 255);
}

TEST(GUITextureNineSlice, WithoutBordersTheInnerLinesMeetTheOuterOnes)
{
    GUITextureVertex v[16];
    BuildGUITextureNineSlice(Rectf(0.0f, 0.0f, 100.0f, 50.0f), 128, 64, Rectf(0.25f, 0.5f, 0.5f, 0.25f), 0, 0,
                             0, 0, ColorRGBA32(1, 2, 3, 4), v);
    EXPECT_EQ(v[1].x, v[0].x);
    EXPECT_EQ(v[2].x, v[3].x);
    EXPECT_EQ(v[0].u, 0.25f);
    EXPECT_EQ(v[3].u, 0.75f);
    EXPECT_EQ(v[12].v, 0.75f);
}
TEST(GUITextureNPOTScale, APaddedCopyIsSampledOnlyWhereTheDataLies)
{
    const struct
    {
        int dataWidth, dataHeight, deviceWidth, deviceHeight, mipSkip;
        float x, y;
    } cases[] = {
        {100, 60, 128, 64, 0, 0.78125f, 0.9375f}, // padded to powers of two
        {128, 64, 128, 64, 0, 1.0f, 1.0f},
        {100, 60, 128, 64, 1, 50.0f / 64.0f, 30.0f / 32.0f}, // both sizes at the skipped level
        {3, 3, 0, 0, 0, 1.0f, 1.0f},                         // no device copy
    };
    for (const auto& c : cases)
    {
        const Vector2f scale =
            GUITextureNPOTScale(c.dataWidth, c.dataHeight, c.deviceWidth, c.deviceHeight, c.mipSkip);
        EXPECT_EQ(scale.x, c.x) << c.dataWidth << "x" << c.dataHeight << " skip " << c.mipSkip;
        EXPECT_EQ(scale.y, c.y) << c.dataWidth << "x" << c.dataHeight << " skip " << c.mipSkip;
    }
}
} // namespace

// A texture drawn into a screen rectangle whose y grows downward: without borders a quad whose
// source bottom sits on the rectangle's bottom edge; with any border the nine-slice grid with
// the bottom border next to that edge.
TEST(DrawTextureGeometry, AQuadWithoutBordersAndTheGridWithThemBothUpsideDown)
{
    GUITextureVertex v[16];
    uint16_t indices[54];
    int indexCount = 0;
    const Rectf source(0.25f, 0.5f, 0.5f, 0.25f);
    const ColorRGBA32 color(10, 20, 30, 40);
    struct Case
    {
        int left, right, top, bottom;
        int vertices, indices;
    } cases[] = {{0, 0, 0, 0, 4, 6}, {0, 0, 0, 1, 16, 54}, {4, 8, 2, 6, 16, 54}};
    for (const Case& c : cases)
    {
        const int count = BuildDrawTextureGeometry(Rectf(10.4f, 20.5f, 30.0f, 10.0f), 64, 32, source, c.left,
                                                   c.right, c.top, c.bottom, color, v, indices, indexCount);
        ASSERT_EQ(count, c.vertices) << c.bottom;
        ASSERT_EQ(indexCount, c.indices);
        // Edges snap halves upward: x 10 to 40, y 21 to 31.
        EXPECT_EQ(v[0].x, 10.0f);
        EXPECT_EQ(v[0].y, 31.0f) << "the source's lower edge is on the screen rectangle's lower edge";
        EXPECT_EQ(v[0].u, 0.25f);
        EXPECT_EQ(v[0].v, 0.5f);
        EXPECT_EQ(v[count - 1].x, 40.0f);
        EXPECT_EQ(v[count - 1].y, 21.0f);
        EXPECT_EQ(v[count - 1].u, 0.75f);
        EXPECT_EQ(v[count - 1].v, 0.75f);
        EXPECT_EQ(v[count - 1].color.b, 30);
    }
    // The last case's inner rows: the bottom border (6) up from the lower edge, the top (2) down
    // from the upper one, in texels of the 32-texel height.
    EXPECT_EQ(v[4].y, 25.0f);
    EXPECT_EQ(v[8].y, 23.0f);
    EXPECT_EQ(v[4].v, 0.5f + 6.0f / 32.0f);
    EXPECT_EQ(v[8].v, 0.75f - 2.0f / 32.0f);
    EXPECT_EQ(v[1].x, 14.0f);
    EXPECT_EQ(v[2].x, 32.0f);
    EXPECT_EQ(indices[0], 0);
    EXPECT_EQ(indices[1], 4);
    EXPECT_EQ(indices[53], 15);

    BuildDrawTextureGeometry(Rectf(0.0f, 0.0f, 2.0f, 2.0f), 1, 1, Rectf(0.0f, 0.0f, 1.0f, 1.0f), 0, 0, 0, 0,
                             color, v, indices, indexCount);
    EXPECT_EQ(std::vector<uint16_t>(indices, indices + 6), (std::vector<uint16_t>{0, 2, 1, 1, 2, 3}));
}
