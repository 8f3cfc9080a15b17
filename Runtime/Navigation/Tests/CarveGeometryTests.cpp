// Carving's small geometry: clipping by planes, edge planes, outline simplification and growth,
// and the 64-bucket welder.

#include "Runtime/Navigation/CarveGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
CarvePolygon Poly(std::initializer_list<Vector3f> points)
{
    CarvePolygon p(kMemTempAlloc);
    for (const Vector3f& v : points)
        p.push_back(v);
    return p;
}

CarveOutline2D Outline(std::initializer_list<Vector2f> points)
{
    CarveOutline2D p(kMemTempAlloc);
    for (const Vector2f& v : points)
        p.push_back(v);
    return p;
}
} // namespace

TEST(CarveGeometry, ClippingByOnePlane)
{
    // Inside is x <= 0.
    const Plane plane(1, 0, 0, 0);
    struct Case
    {
        const char* name;
        CarvePolygon in;
        int result;
        size_t outSize;
    };
    Case cases[] = {
        {"touching from inside", Poly({{0, 0, 0}, {-1, 0, 1}, {-1, 0, -1}}), -1, 0},
        // The vertex on the plane stays; the edges from it to outside points add nothing.
        {"touching from outside", Poly({{0, 0, 0}, {1, 0, 1}, {1, 0, -1}}), 0, 1},
        {"outside", Poly({{1, 0, 0}, {2, 0, 1}, {2, 0, -1}}), 1, 0},
        {"split", Poly({{-1, 0, 0}, {-1, 0, 1}, {1, 0, 1}, {1, 0, 0}}), 0, 4},
    };
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CarvePolygon out(kMemTempAlloc);
        EXPECT_EQ(c.result, ClipPolygonByPlane(plane, c.in, out));
        EXPECT_EQ(c.outSize, out.size());
        for (const Vector3f& v : out)
            EXPECT_LE(v.x, 0.0f);
    }
}

TEST(CarveGeometry, ClippingByPlanesStopsWhenEverythingIsGone)
{
    CarvePlanes planes(kMemTempAlloc);
    planes.push_back(Plane(1, 0, 0, -0.5f)); // x <= 0.5
    planes.push_back(Plane(-1, 0, 0, 2.0f)); // x >= 2: removes the rest
    planes.push_back(Plane(0, 0, 1, 0));
    CarvePolygon poly = Poly({{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}});
    CarvePolygon scratch(kMemTempAlloc);
    ClipPolygonByPlanes(poly, planes, scratch);
    EXPECT_TRUE(poly.empty());

    // More points than the fixed distance buffer holds.
    CarvePolygon circle(kMemTempAlloc);
    for (int i = 0; i < 40; ++i)
    {
        const float a = static_cast<float>(i) * 6.2831853f / 40.0f;
        circle.push_back(Vector3f(std::cos(a), 0, std::sin(a)));
    }
    planes.clear();
    planes.push_back(Plane(1, 0, 0, 0));
    ClipPolygonByPlanes(circle, planes, scratch);
    EXPECT_GT(circle.size(), 20u);
    for (const Vector3f& v : circle)
        EXPECT_LE(v.x, 1e-6f);
}

TEST(CarveGeometry, EdgePlanesPointOutOfTheWinding)
{
    // The tile winding (positive dtTriArea2D): (0,0) (0,1) (1,1) (1,0).
    CarvePolygon square = Poly({{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}, {1, 0, 0}});
    CarvePlanes planes(kMemTempAlloc);
    BuildPolygonEdgePlanes(planes, square);
    ASSERT_EQ(5u, planes.size());
    for (int i : {0, 1, 2, 4})
    {
        EXPECT_LT(planes[i].GetDistanceToPoint(Vector3f(0.5f, 0, 0.5f)), 0.0f) << i;
        EXPECT_GT(planes[i].GetDistanceToPoint(Vector3f(0.5f, 0, 0.5f) + planes[i].normal * 2.0f), 0.0f) << i;
    }
    EXPECT_EQ(Vector3f(0, 0, 0), planes[3].normal) << "a zero-length edge keeps every point";
    EXPECT_EQ(0.0f, planes[3].distance);
}

TEST(CarveGeometry, SimplifyAndGrowOutlines)
{
    CarveOutline2D square = Outline({{0, 0}, {0, 0.5f}, {0, 1}, {1, 1}, {1, 0}});
    SimplifyPolygon2D(square, 0.01f);
    EXPECT_EQ(4u, square.size()) << "the mid-side point goes";
    CarveOutline2D triangle = Outline({{0, 0}, {0, 0.001f}, {0.001f, 0}});
    SimplifyPolygon2D(triangle, 1.0f);
    EXPECT_EQ(2u, triangle.size()) << "simplification stops at two points";

    CarveOutline2D grown(kMemTempAlloc);
    const float d = 0.25f;
    OffsetConvexPolygon2D(grown, Outline({{0, 0}, {0, 1}, {1, 1}, {1, 0}}), d);
    ASSERT_EQ(4u, grown.size());
    const Vector2f corners[] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(d * std::sqrt(2.0f), Magnitude(grown[i] - corners[i]), 1e-6f) << i;
        // Along the diagonal, away from the centre.
        EXPECT_NEAR((0.5f + d) * std::sqrt(2.0f), Magnitude(grown[i] - Vector2f(0.5f, 0.5f)), 1e-5f) << i;
    }
    // A spike turns by more than 90 degrees at its tip: two points there, one at every other corner.
    OffsetConvexPolygon2D(grown, Outline({{0, 0}, {0, 1}, {1, 1}, {5, 0.5f}, {1, 0}}), d);
    EXPECT_EQ(6u, grown.size());
}

TEST(CarveGeometry, WelderMergesWithinTheTolerance)
{
    dynamic_array<Vector3f> points(kMemTempAlloc);
    VertexWelder welder(0.01f);
    welder.Reset(0.01f, &points);
    const int a = welder.FindOrAdd(Vector3f(1, 0, 1));
    EXPECT_EQ(a, welder.FindOrAdd(Vector3f(1.005f, 0, 1)));
    EXPECT_NE(a, welder.FindOrAdd(Vector3f(1.02f, 0, 1)));
    // Across zero (cells twice as wide) and across a cell boundary (0.1 apart cells).
    const int z = welder.FindOrAdd(Vector3f(-0.003f, 0, 0));
    EXPECT_EQ(z, welder.FindOrAdd(Vector3f(0.003f, 0, 0)));
    const int b = welder.FindOrAdd(Vector3f(0.098f, 0, 0.5f));
    EXPECT_EQ(b, welder.FindOrAdd(Vector3f(0.104f, 0, 0.5f)));
    EXPECT_EQ(4u, points.size());
    welder.Reset(0.01f, &points);
    points.clear();
    EXPECT_EQ(0, welder.FindOrAdd(Vector3f(1, 0, 1))) << "a reset forgets every point";
}

// Cells of far or broken points are held at the grid's edge: they weld, and the search ends.
TEST(CarveGeometry, WeldGridCellsHoldFarAndBrokenPoints)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(WeldGridCell(0.25f, 0.1f), 2);
    EXPECT_EQ(WeldGridCell(-0.25f, 0.1f), -2);
    EXPECT_EQ(WeldGridCell(3e30f, 0.1f), 1073741824);
    EXPECT_EQ(WeldGridCell(-3e30f, 0.1f), -1073741824);
    EXPECT_EQ(WeldGridCell(nan, 0.1f), 0);
    dynamic_array<Vector3f> points(kMemTempAlloc);
    VertexWelder welder(0.01f);
    welder.Reset(0.01f, &points);
    const Vector3f far(2.26674e22f, -nan, -3e30f);
    const int a = welder.FindOrAdd(Vector3f(2.26674e22f, 0, -3e30f));
    EXPECT_EQ(a, welder.FindOrAdd(Vector3f(2.26674e22f, 0, -3e30f)));
    EXPECT_NE(welder.FindOrAdd(far), welder.FindOrAdd(far)) << "a NaN point equals nothing";
}
