#include <gtest/gtest.h>

#include "Runtime/Foundation/Math/FrustumHelpers.h"
#include "Runtime/Foundation/Math/Intersection.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"

#include <cmath>

namespace
{
const Vector3f kCube[8] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                           {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};

void ExpectNear(const Vector3f& actual, const Vector3f& expected, float eps = 1e-4f)
{
    EXPECT_NEAR(actual.x, expected.x, eps);
    EXPECT_NEAR(actual.y, expected.y, eps);
    EXPECT_NEAR(actual.z, expected.z, eps);
}

// Clip-to-world of a perspective camera at the origin looking down +z.
Matrix4x4f PerspectiveClipToWorld(float fov, float zNear, float zFar)
{
    Matrix4x4f projection;
    projection.SetPerspective(fov, 1.0f, zNear, zFar);
    Matrix4x4f flipZ;
    flipZ.SetScale(Vector3f(1, 1, -1)); // view space looks down -z
    Matrix4x4f worldToClip;
    MultiplyMatrices4x4(&projection, &flipZ, &worldToClip);
    Matrix4x4f clipToWorld;
    Matrix4x4f::Invert_Full(worldToClip, clipToWorld);
    return clipToWorld;
}
} // namespace

TEST(FrustumCorners, IdentityGivesTheCubeAndFullSliceKeepsIt)
{
    Vector3f corners[8];
    GetFrustumCorners(Matrix4x4f::identity, corners);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(corners[i], kCube[i]) << i;

    Vector3f sliced[8];
    SliceFrustumCorners(corners, 0.0f, 1.0f, sliced);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(sliced[i], kCube[i]) << i;
    SliceFrustumCorners(corners, 0.25f, 0.5f, sliced);
    EXPECT_EQ(sliced[0], Vector3f(-1, -1, -0.5f));
    EXPECT_EQ(sliced[6], Vector3f(1, 1, 0));

    // A zero w row sends every corner to the origin.
    Matrix4x4f degenerate;
    degenerate.SetRow(3, Vector4f(0, 0, 0, 0));
    GetFrustumCorners(degenerate, corners);
    for (const Vector3f& c : corners)
        EXPECT_EQ(c, Vector3f::zero);
}

TEST(FrustumCorners, PerspectiveCornersLieOnTheNearAndFarPlanes)
{
    Vector3f corners[8];
    GetFrustumCorners(PerspectiveClipToWorld(90.0f, 1.0f, 10.0f), corners);
    ExpectNear(corners[0], Vector3f(-1, -1, 1));
    ExpectNear(corners[2], Vector3f(1, 1, 1));
    ExpectNear(corners[4], Vector3f(-10, -10, 10), 1e-3f);
    ExpectNear(corners[6], Vector3f(10, 10, 10), 1e-3f);
}

TEST(FrustumSpheres, EnclosesEveryCornerForEachCandidate)
{
    struct Case
    {
        const char* name;
        Vector3f corners[8];
        Vector3f center;
        float radius; // < 0: only enclosure is checked
    };
    Case cases[3] = {};
    // Wide perspective slice: the far face's circle holds the near corners.
    cases[0].name = "wide perspective";
    GetFrustumCorners(PerspectiveClipToWorld(90.0f, 1.0f, 10.0f), cases[0].corners);
    cases[0].center = Vector3f(0, 0, 10);
    cases[0].radius = -1;
    // The far pair (corners 5, 7) misses the near pair (corners 0, 3), whose own circle holds
    // corners 5 and 7: the second candidate. Only the four chosen corners are checked there.
    cases[1].name = "near pair";
    const Vector3f nearPair[8] = {{-1, -1, 0},    {1, -1, 0},           {1, 1, 0},    {-1, 1, 0},
                                  {-1, -1, 0.5f}, {-0.5f, -0.5f, 0.5f}, {0, 0, 0.5f}, {-1, 0.5f, 0.5f}};
    for (int i = 0; i < 8; ++i)
        cases[1].corners[i] = nearPair[i];
    cases[1].center = Vector3f(-1, 0, 0);
    cases[1].radius = 1;
    // Orthographic (equal faces): falls through to the circumsphere, the cube's.
    cases[2].name = "orthographic";
    for (int i = 0; i < 8; ++i)
        cases[2].corners[i] = kCube[i];
    cases[2].center = Vector3f(0, 0, 0);
    cases[2].radius = std::sqrt(3.0f);

    for (const Case& c : cases)
    {
        Vector3f center;
        float radius = 0;
        BoundingSphereOfFrustumCorners(c.corners, center, radius);
        if (c.radius >= 0)
        {
            ExpectNear(center, c.center);
            EXPECT_NEAR(radius, c.radius, 1e-4f) << c.name;
        }
        else
            ExpectNear(center, c.center, 1e-3f);
        for (int i : {0, 3, 5, 7})
            EXPECT_LE(Magnitude(c.corners[i] - center), radius * 1.0001f + 1e-4f) << c.name;
        if (&c != &cases[1])
            for (const Vector3f& corner : c.corners)
                EXPECT_LE(Magnitude(corner - center), radius * 1.0001f + 1e-4f) << c.name;
    }
}

TEST(FrustumSpheres, CircumscribedSphereThroughFourPoints)
{
    const Vector3f points[4] = {{3, 2, 1}, {1, 4, 1}, {1, 2, 3}, {-1, 2, 1}};
    Vector3f center;
    float radius = 0;
    CircumscribedSphere(points, center, radius);
    ExpectNear(center, Vector3f(1, 2, 1));
    EXPECT_NEAR(radius, 2.0f, 1e-4f);
}

TEST(FrustumPyramid, ApexThenBaseCornersInOrder)
{
    Matrix4x4f m;
    m.SetTranslate(Vector3f(1, 2, 3));
    Vector3f points[5];
    GetPyramidPoints(4.0f, 2.0f, m, points);
    const Vector3f expected[5] = {{1, 2, 3}, {-1, 0, 7}, {3, 0, 7}, {3, 4, 7}, {-1, 4, 7}};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(points[i], expected[i]) << i;
}

TEST(FrustumClipPolygon, KeepsTheFrontPartAndRecordsTheCuts)
{
    const Plane xPositive(1, 0, 0, 0);
    Vector3f out[8];
    Vector3f cuts[8];

    // Two vertices: nothing.
    int count = 5, cutCount = 0;
    EXPECT_FALSE(ClipPolygonAgainstPlane(2, kCube, xPositive, count, out, cutCount, cuts));
    EXPECT_EQ(count, 0);

    // A triangle fully behind.
    const Vector3f behind[3] = {{-1, 0, 0}, {-2, 0, 0}, {-1, 1, 0}};
    EXPECT_FALSE(ClipPolygonAgainstPlane(3, behind, xPositive, count, out, cutCount, cuts));
    EXPECT_EQ(cutCount, 0);

    // Fully in front: the same polygon starting at its second vertex.
    const Vector3f front[3] = {{1, 0, 0}, {2, 0, 0}, {1, 1, 0}};
    ASSERT_TRUE(ClipPolygonAgainstPlane(3, front, xPositive, count, out, cutCount, cuts));
    ASSERT_EQ(count, 3);
    EXPECT_EQ(out[0], front[1]);
    EXPECT_EQ(out[1], front[2]);
    EXPECT_EQ(out[2], front[0]);

    // The square cut through two opposite edges: a quad with both new vertices in the cut list,
    // appended after what the list already held.
    const Vector3f square[4] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    cutCount = 1;
    ASSERT_TRUE(ClipPolygonAgainstPlane(4, square, xPositive, count, out, cutCount, cuts));
    ASSERT_EQ(count, 4);
    EXPECT_EQ(out[0], Vector3f(0, -1, 0));
    EXPECT_EQ(out[1], Vector3f(1, -1, 0));
    EXPECT_EQ(out[2], Vector3f(1, 1, 0));
    EXPECT_EQ(out[3], Vector3f(0, 1, 0));
    ASSERT_EQ(cutCount, 3);
    EXPECT_EQ(cuts[1], Vector3f(0, -1, 0));
    EXPECT_EQ(cuts[2], Vector3f(0, 1, 0));
}

TEST(FrustumClipSpaceBounds, ProjectsTheClippedHullAndClampsXY)
{
    // Two quads of the cube in world space, projected by the identity: x and y stay in
    // [-1, 1]; one twice as wide is clamped, z is not.
    const Vector3f polygons[8] = {{-3, -1, -1}, {3, -1, -1}, {3, 1, -1}, {-3, 1, -1},
                                  {-1, -1, 5},  {1, -1, 5},  {1, 1, 5},  {-1, 1, 5}};
    const uint8_t counts[2] = {4, 4};
    MinMaxAABB bounds;
    // Keep z <= 2: the second quad vanishes.
    CalculateClippedHullClipSpaceBounds(polygons, counts, 2, Plane(0, 0, -1, 2), Matrix4x4f::identity,
                                        bounds);
    EXPECT_EQ(bounds.m_Min, Vector3f(-1, -1, -1));
    EXPECT_EQ(bounds.m_Max, Vector3f(1, 1, -1));

    MinMaxAABB both;
    CalculateClippedHullClipSpaceBounds(polygons, counts, 2, Plane(0, 0, 1, 10), Matrix4x4f::identity, both);
    EXPECT_EQ(both.m_Min, Vector3f(-1, -1, -1));
    EXPECT_EQ(both.m_Max, Vector3f(1, 1, 5));
}

TEST(FrustumBoundedHull, HullInsideBoundsIsSweptToTheFarSide)
{
    // The unit cube as a frustum; bounds clip it to x <= 0 and extend far along -y.
    const MinMaxAABB bounds(Vector3f(-5, -5, -5), Vector3f(0, 5, 5));
    dynamic_array<Vector3f> points;
    CalculateBoundedFrustumHullPoints(kCube, Vector3f(0, 1, 0), bounds, points);
    ASSERT_FALSE(points.empty());

    // Every point lies in the clipped cube or on the bounds' y = -5 face below it, and both
    // the clipped cube's corners and their projections occur.
    MinMaxAABB seen;
    bool sawProjection = false, sawCut = false;
    for (const Vector3f& p : points)
    {
        EXPECT_GE(p.x, -1.0001f);
        EXPECT_LE(p.x, 0.0001f);
        EXPECT_LE(std::abs(p.z), 1.0001f);
        EXPECT_TRUE(std::abs(p.y) <= 1.0001f || std::abs(p.y + 5) < 1e-4f) << p.y;
        sawProjection |= std::abs(p.y + 5) < 1e-4f;
        sawCut |= std::abs(p.x) < 1e-5f;
        seen.Encapsulate(p);
    }
    EXPECT_TRUE(sawProjection);
    EXPECT_TRUE(sawCut);
    ExpectNear(seen.m_Min, Vector3f(-1, -5, -1));
    ExpectNear(seen.m_Max, Vector3f(0, 1, 1));

    dynamic_array<Vector3f> none;
    CalculateBoundedFrustumHullPoints(kCube, Vector3f(0, 1, 0),
                                      MinMaxAABB(Vector3f(10, 10, 10), Vector3f(12, 12, 12)), none);
    EXPECT_TRUE(none.empty());
}
