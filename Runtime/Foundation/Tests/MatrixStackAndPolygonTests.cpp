// The matrix stack's depth limits and saved matrices; polygon paths and their bounds checks.

#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Foundation/Math/MatrixStack.h"
#include "Runtime/Foundation/Math/Polygon2D.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Sixteen 4x4 float slots, then the depth.
static_assert(sizeof(MatrixStack) == 16 * 64 + 4);

namespace
{
// The X offset at row 0, column 3 serves as a label that tells which matrix is on top.
Matrix4x4f TranslationX(float x)
{
    Matrix4x4f m = Matrix4x4f::identity;
    m.Get(0, 3) = x;
    return m;
}

// Copies the path into a plain vector so that it can be compared and printed.
std::vector<Vector2f> PathPoints(const Polygon2D::Path& path)
{
    return std::vector<Vector2f>(path.begin(), path.end());
}
} // namespace

TEST(MatrixStack, PushesAndPopsWithinItsDepth)
{
    logcapture::ScopedCapture capture;
    MatrixStack stack;
    EXPECT_TRUE(stack.GetMatrix().IsIdentity(0.0f));
    // Depth 1 is the floor: popping there logs a line and changes nothing.
    stack.Pop();
    EXPECT_EQ(stack.GetDepth(), 1);
    EXPECT_EQ(capture.Lines(), (std::vector<std::string>{"Matrix stack empty"}));

    // Push stores the matrix that its matching Pop brings back. After pushing 1 and 2, the first
    // Pop therefore shows 2 and the second shows 1.
    stack.Push(TranslationX(1));
    stack.Push(TranslationX(2));
    stack.Pop();
    EXPECT_EQ(stack.GetMatrix().Get(0, 3), 2.0f);
    stack.Pop();
    EXPECT_EQ(stack.GetMatrix().Get(0, 3), 1.0f);

    capture.Clear();
    // Fifteen pushes take the depth from 1 to 16, the last slot, without a log line.
    for (int i = 0; i < 15; ++i)
        stack.Push(TranslationX(float(i)));
    EXPECT_TRUE(capture.Empty());
    EXPECT_EQ(stack.GetDepth(), 16);
    // A push on a full stack is refused and its matrix is lost, so the next Pop returns 14 and not
    // 99.
    stack.Push(TranslationX(99));
    EXPECT_EQ(capture.Lines(), (std::vector<std::string>{"Matrix stack full depth reached"}));
    EXPECT_EQ(stack.GetDepth(), 16);
    stack.Pop();
    EXPECT_EQ(stack.GetMatrix().Get(0, 3), 14.0f);
    stack.Reset();
    EXPECT_EQ(stack.GetDepth(), 1);
    EXPECT_TRUE(stack.GetMatrix().IsIdentity(0.0f));
    EXPECT_TRUE(GetWorldMatrixStack().GetMatrix().IsIdentity(0.0f));
}

TEST(Polygon2D, PathsAreSetWithinBoundsOnly)
{
    logcapture::ScopedCapture capture;
    Polygon2D polygon;
    // A new polygon is not empty: it starts with one square path, two units wide and centred on
    // the origin.
    ASSERT_EQ(polygon.GetPathCount(), 1u);
    EXPECT_EQ(PathPoints(polygon.GetPath(0)),
              (std::vector<Vector2f>{Vector2f(-1, -1), Vector2f(-1, 1), Vector2f(1, 1), Vector2f(1, -1)}));
    const Vector2f tri[3] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1)};
    polygon.SetPathCount(0);
    // Index 0 is accepted even with no paths, and the path is created. Other indices must already
    // exist.
    polygon.SetPath(0, tri, 3);
    ASSERT_EQ(polygon.GetPathCount(), 1u);
    EXPECT_EQ(PathPoints(polygon.GetPath(0)), std::vector<Vector2f>(tri, tri + 3));

    polygon.SetPathCount(3);
    EXPECT_TRUE(polygon.GetPath(2).empty());
    EXPECT_EQ(polygon.GetPath(2).get_memory_label(), MemLabelId(kMemDynamicArray));
    // With three paths, 3 is the first index past the end and -1 lies below the start. Both log
    // one line and leave the count alone.
    for (int index : {3, -1})
    {
        capture.Clear();
        polygon.SetPath(index, tri, 2);
        EXPECT_EQ(capture.Lines(),
                  (std::vector<std::string>{"Failed setting path. Index is out of bounds."}));
        EXPECT_EQ(polygon.GetPathCount(), 3u);
    }
    polygon.SetPath(2, tri, 2);
    EXPECT_EQ(polygon.GetPath(2).size(), 2u);

    // SetPoints replaces the whole polygon, so three paths shrink to one.
    polygon.SetPoints(tri + 1, 2);
    ASSERT_EQ(polygon.GetPathCount(), 1u);
    EXPECT_EQ(PathPoints(polygon.GetPath(0)), std::vector<Vector2f>(tri + 1, tri + 3));
    polygon.SetPathCount(0);
    polygon.SetPoints(tri, 1);
    // A path created by SetPoints carries the physics label, unlike the paths SetPathCount added
    // above.
    EXPECT_EQ(polygon.GetPath(0).get_memory_label(), MemLabelId(kMemPhysics));
}

TEST(Polygon2D, SpriteOutlineIsMovedByTheOffset)
{
    struct Outline : Polygon2D::OutlineSource
    {
        // The fields are mutable because GenerateOutline is const yet has to record its arguments.
        mutable float detail = 0;
        mutable int tolerance = 0;
        mutable bool holes = false;
        void GenerateOutline(float d, unsigned char t, bool h, Polygon2D& polygon) const override
        {
            detail = d;
            tolerance = t;
            holes = h;
            // The polygon arrives with its default path on the first call and two paths on the
            // second, so the caller must clear it both times.
            EXPECT_EQ(polygon.GetPathCount(), 0u) << "old paths are removed first";
            const Vector2f a[2] = {Vector2f(1, 2), Vector2f(3, 4)};
            polygon.SetPathCount(2);
            polygon.SetPath(0, a, 2);
            polygon.SetPath(1, a + 1, 1);
        }
    } sprite;
    Polygon2D polygon;
    polygon.GenerateFromSprite(sprite, Vector2f(0, 0), 0.25f, 200, true);
    EXPECT_EQ(sprite.detail, 0.25f);
    // 200 fits an unsigned char but not a signed one, so a sign error on the way would show.
    EXPECT_EQ(sprite.tolerance, 200);
    EXPECT_TRUE(sprite.holes);
    EXPECT_EQ(PathPoints(polygon.GetPath(0)), (std::vector<Vector2f>{Vector2f(1, 2), Vector2f(3, 4)}));
    // The offset is added to the points of both paths: (1, 2) + (10, -1) = (11, 1) and (3, 4) +
    // (10, -1) = (13, 3).
    polygon.GenerateFromSprite(sprite, Vector2f(10, -1), 0.5f, 0, false);
    EXPECT_EQ(PathPoints(polygon.GetPath(0)), (std::vector<Vector2f>{Vector2f(11, 1), Vector2f(13, 3)}));
    EXPECT_EQ(PathPoints(polygon.GetPath(1)), (std::vector<Vector2f>{Vector2f(13, 3)}));
}
