// Flare element rectangles of the texture layouts, and the flare records the lights release.

#include "Runtime/Camera/FlareTextureRect.h"
#include "Runtime/Lighting/HaloAndFlareManagers.h"

#include <gtest/gtest.h>

TEST(FlareTextureRect, EveryLayoutPlacesItsImages)
{
    const float px = 0.01f;
    const float py = 0.02f;
    const float inset[2] = {px, py};
    struct RectCase
    {
        int layout, image;
        float minX, minY, maxX, maxY;
    } cases[] = {
        {3, 3, 0.5f + px, 0.5f + py, 1 - px, 1 - py},          // 2x2 grid, last cell
        {2, 0, px, py, 1 - px, 1 - py},                        // one image
        {0, 0, px, py, 1 - px, 0.5f - py},                     // the large image
        {0, 4, 0.5f + px, 0.75f + py, 1 - px, 1 - py},         // upper row, right
        {0, 1, px, 0.5f + py, 0.5f - px, 0.75f - py},          // lower small row, left
        {1, 0, 0, 0, 1 - px, 0.5f - py},                       // no inset at the minimum
        {1, 2, 0, 0.75f, 0.5f - px, 1 - py},                   // second medium image
        {1, 3, 0.5f + px, 0.5f + py, 0.75f - px, 0.625f - py}, // first small image
        {1, 10, 0.75f + px, 0.875f + py, 1 - px, 1 - py},      // last small image
        {5, 5, 0.25f + px, 0.25f + py, 0.5f - px, 0.5f - py},  // 4x4 grid
    };
    for (const RectCase& c : cases)
    {
        float min[2];
        float max[2];
        GetFlareTextureRect(c.image, inset, max, min, c.layout);
        EXPECT_FLOAT_EQ(c.minX, min[0]) << c.layout << "/" << c.image;
        EXPECT_FLOAT_EQ(c.minY, min[1]) << c.layout << "/" << c.image;
        EXPECT_FLOAT_EQ(c.maxX, max[0]) << c.layout << "/" << c.image;
        EXPECT_FLOAT_EQ(c.maxY, max[1]) << c.layout << "/" << c.image;
    }
}

TEST(FlareTextureRect, ARemovedFlareRecordStaysRemoved)
{
    FlareManager flares;
    const int handle = flares.AddFlare();
    ASSERT_NE(nullptr, flares.FindFlare(handle));
    flares.DeleteFlare(handle);
    flares.DeleteFlare(handle);
    EXPECT_EQ(nullptr, flares.FindFlare(handle));
    EXPECT_EQ(0, flares.GetFlareCount());
}
