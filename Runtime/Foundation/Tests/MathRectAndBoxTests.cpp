/*
 * Pins down the edge conventions of the rectangle and bounding box types: how a float rectangle
 * becomes an integer one, which borders count as inside, and how a box grows from empty. Expected
 * values are compared exactly, so a changed rounding rule shows up at once.
 */
#include <gtest/gtest.h>

#include <climits>

#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Rect.h"

TEST(MathRectfToRectInt, RoundsOriginHalfUpAndTruncatesEdges)
{
    struct Case
    {
        // The origin is floor(v + 0.5), the far edge is v + size + 0.5 cut toward zero, and the
        // size is their difference. For -3.7 with size 1 the origin is floor(-3.2) = -4, the edge
        // is -2.2 cut to -2, and the size is 2.
        Rectf in;
        RectInt expected;
    } cases[] = {
        {{0.0f, 0.0f, 10.0f, 20.0f}, {0, 0, 10, 20}},
        {{-0.5f, -0.5f, 1.0f, 1.0f}, {0, 0, 1, 1}},
        {{-3.7f, -3.7f, 1.0f, 1.0f}, {-4, -4, 2, 2}},
        {{1.5f, 2.49f, 3.0f, 3.0f}, {2, 2, 3, 3}},
        {{0.4f, 0.6f, 0.4f, 0.4f}, {0, 1, 1, 0}},
        // The far edge truncates toward zero, not down: (-2.6 + 0.5) -> -2.
        {{-5.0f, -5.0f, 2.4f, 2.4f}, {-5, -5, 3, 3}},
        {{-1.6f, 0.0f, 0.0f, 0.0f}, {-2, 0, 1, 0}},
    };
    for (const Case& c : cases)
    {
        RectInt r = RectfToRectInt(c.in);
        EXPECT_EQ(r, c.expected) << c.in.x << " " << c.in.y << " " << c.in.width << " " << c.in.height
                                 << " -> " << r.x << " " << r.y << " " << r.width << " " << r.height;
    }
}

TEST(MathRectfToRectInt, OutOfRangeValuesDoNotOverflow)
{
    // NaN and a value far above the int range both end at INT_MIN, so a huge positive origin does
    // not become INT_MAX.
    RectInt r = RectfToRectInt(Rectf(std::numeric_limits<float>::quiet_NaN(), 1e20f, 5.0f, 1.0f));
    EXPECT_EQ(r.x, INT_MIN);
    EXPECT_EQ(r.y, INT_MIN);
}

TEST(MathRect, Accessors)
{
    Rectf r(1, 2, 3, 4);
    EXPECT_EQ(r.GetXMax(), 4.0f);
    EXPECT_EQ(r.GetYMax(), 6.0f);
    // The minimum corner is inside and the maximum edge is outside: x = 4 equals 1 + 3 and is
    // rejected.
    EXPECT_TRUE(r.Contains(1, 2));
    EXPECT_FALSE(r.Contains(4, 2));
    // A zero width is enough to be empty, even with height 5.
    EXPECT_TRUE(RectInt(0, 0, 0, 5).IsEmpty());
}

TEST(MathRect, PositionAndCentre)
{
    const Rectf r(10, 20, 4, 6);
    EXPECT_EQ(r.GetPosition(), Vector2f(10, 20));
    EXPECT_EQ(r.GetCenterPos(), Vector2f(12, 23));
    // A negative size puts the centre before the origin.
    EXPECT_EQ(Rectf(1, 1, -2, -4).GetCenterPos(), Vector2f(0, -1));
}

TEST(MathMinMaxAABB, EncapsulateGrowsFromEmpty)
{
    MinMaxAABB box;
    EXPECT_FALSE(box.IsValid());
    // The empty box is inverted, with min at +infinity and max at -infinity, so the first point
    // replaces both.
    EXPECT_EQ(box.GetMin(), Vector3f::infinityVec);
    EXPECT_EQ(box.GetMax(), -Vector3f::infinityVec);

    box.Encapsulate(Vector3f(1, -2, 3));
    EXPECT_TRUE(box.IsValid());
    EXPECT_EQ(box.GetMin(), Vector3f(1, -2, 3));
    EXPECT_EQ(box.GetMax(), Vector3f(1, -2, 3));

    // The second AABB argument is a half size, so this box spans (-0.5, -1, -4) to (0.5, 1, 4) and
    // widens just the sides it passes.
    box.Encapsulate(AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 1, 4)));
    EXPECT_EQ(box.GetMin(), Vector3f(-0.5f, -2, -4));
    EXPECT_EQ(box.GetMax(), Vector3f(1, 1, 4));

    AABB asAABB = MinMaxToAABB(box);
    EXPECT_EQ(asAABB.GetCenter(), Vector3f(0.25f, -0.5f, 0));
    EXPECT_EQ(asAABB.GetExtent(), Vector3f(0.75f, 1.5f, 4));
    EXPECT_EQ(MinMaxAABB(asAABB).GetMin(), box.GetMin());

    box.Init();
    EXPECT_FALSE(box.IsValid());
}
