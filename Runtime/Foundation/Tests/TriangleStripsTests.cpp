// Strips to lists and lists to one strip: exact strips for small meshes, and a grid whose
// strip draws exactly its triangles with their winding.

#include "Runtime/Foundation/Utilities/TriangleStrips.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

using StripIndices = std::vector<uint32_t>;

TEST(TriangleStrips, DestripifyAppendsNonDegenerateWindowsWithTheirWinding)
{
    struct Case
    {
        StripIndices strip;
        StripIndices expected;
    };
    const Case cases[] = {
        {{0, 1, 2, 3}, {0, 1, 2, 2, 1, 3}},
        {{0, 1, 1, 2}, {}},
        {{0, 1}, {}},
        {{0, 1, 2, 2, 5, 5, 3, 4}, {0, 1, 2, 3, 5, 4}}, // window 5 is odd: reversed
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        StripIndices out = {9, 9, 9};
        Destripify(c.strip.data(), int(c.strip.size()), out);
        StripIndices expected = {9, 9, 9};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(out, expected);
        EXPECT_EQ(CountTrianglesInStrip(c.strip.data(), int(c.strip.size())), int(c.expected.size() / 3));

        // The 16-bit forms give the same triangles.
        const std::vector<uint16_t> strip16(c.strip.begin(), c.strip.end());
        std::vector<uint16_t> out16;
        Destripify(strip16.data(), int(strip16.size()), out16);
        EXPECT_EQ(StripIndices(out16.begin(), out16.end()), c.expected);
        StripIndices out32;
        Destripify(strip16.data(), int(strip16.size()), out32);
        EXPECT_EQ(out32, c.expected);
    }
}

TEST(TriangleStrips, StripifyOfSmallMeshes)
{
    struct Case
    {
        StripIndices triangles;
        bool ok;
        StripIndices strip;
    };
    const Case cases[] = {
        {{0, 1, 2}, true, {2, 0, 1}},
        {{0, 1, 2, 2, 1, 3}, true, {3, 2, 1, 0}},
        {{0, 1, 2, 3, 4, 5}, true, {2, 0, 1, 1, 5, 5, 5, 3, 4}},
        {{0, 1, 2, 1, 0, 3, 0, 1, 4}, false, {}}, // three triangles on the edge {0, 1}
        {{}, false, {}},
        {{0, 1}, false, {}}, // not a whole triangle
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        StripIndices out = {7};
        EXPECT_EQ(Stripify(c.triangles.data(), int(c.triangles.size()), out), c.ok);
        EXPECT_EQ(out, c.strip);
    }
}

namespace
{
// A triangle with its smallest index first, keeping the winding.
std::array<uint32_t, 3> CanonicalStripTriangle(uint32_t a, uint32_t b, uint32_t c)
{
    if (b < a && b < c)
        return {b, c, a};
    if (c < a && c < b)
        return {c, a, b};
    return {a, b, c};
}

std::vector<std::array<uint32_t, 3>> SortedStripTriangles(const StripIndices& list)
{
    std::vector<std::array<uint32_t, 3>> triangles;
    for (size_t i = 0; i + 2 < list.size(); i += 3)
        triangles.push_back(CanonicalStripTriangle(list[i], list[i + 1], list[i + 2]));
    std::sort(triangles.begin(), triangles.end());
    return triangles;
}
} // namespace

TEST(TriangleStrips, StripOfAGridDrawsExactlyItsTriangles)
{
    // An 8 x 6 quad grid plus a separate triangle and a loose quad.
    const uint32_t w = 9, h = 7;
    StripIndices list;
    for (uint32_t y = 0; y + 1 < h; ++y)
        for (uint32_t x = 0; x + 1 < w; ++x)
        {
            const uint32_t a = y * w + x, b = a + 1, c = a + w, d = c + 1;
            list.insert(list.end(), {a, c, b, b, c, d});
        }
    list.insert(list.end(), {100, 101, 102, 200, 201, 202, 202, 201, 203});
    StripIndices strip;
    ASSERT_TRUE(Stripify(list.data(), int(list.size()), strip));
    EXPECT_EQ(strip.capacity(), strip.size());
    StripIndices drawn;
    Destripify(strip.data(), int(strip.size()), drawn);
    EXPECT_EQ(SortedStripTriangles(drawn), SortedStripTriangles(list));
    // Long strips: far fewer indices than the list.
    EXPECT_LT(strip.size(), list.size() * 2 / 3);
}
