// The GUI element registry's queue and the GUI texture's nine-slice grid.

#include "Runtime/Text/GUIElement.h"
#include "Runtime/Text/GUITexture.h"

#include <gtest/gtest.h>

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
