/*
 * Pins down how the box, sphere, plane, ray and triangle helpers behave at their edges: touching,
 * parallel, degenerate, empty and mirrored input. Each test is independent and works on inputs
 * small enough to compute by hand, mostly a box reaching from -1 to 1 on each axis. Where several
 * functions answer the same question, the same rows run through all of them, so a change to one
 * form that breaks agreement with the others shows up here. Expected values sit exactly on a
 * boundary or a hair to either side of it, which fixes whether a comparison is strict or
 * inclusive. Output arguments are often preset to odd values to show whether a call wrote them.
 */
#include <gtest/gtest.h>

#include "Runtime/Foundation/Math/Intersection.h"
#include "Runtime/Foundation/Math/Matrix3x3.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Math/Quaternion.h"

#include <cmath>
#include <vector>

namespace
{
// Built from a centre and half-extents, so it spans -1 to 1 on each axis and its edges are 2 long,
// not 1.
const AABB kUnitBox(Vector3f(0, 0, 0), Vector3f(1, 1, 1));

// Compares per axis with an absolute tolerance, for results that pass through rotations or
// divisions and so carry rounding.
void ExpectNear(const Vector3f& actual, const Vector3f& expected, float eps = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, eps);
    EXPECT_NEAR(actual.y, expected.y, eps);
    EXPECT_NEAR(actual.z, expected.z, eps);
}
} // namespace

TEST(BoundsBoxBox, TouchingFacesOnlyCountForTheInclusiveTests)
{
    // b touches a on the +x face; c overlaps a; d is apart on z only.
    const AABB a = kUnitBox;
    // Spans x 1 to 3, so it shares only the plane x = 1 with a, while y and z overlap properly.
    const AABB b(Vector3f(2, 0.5f, 0), Vector3f(1, 1, 1));
    const AABB c(Vector3f(1.5f, 0, 0), Vector3f(1, 1, 1));
    // Spans z 1.01 to 3.01, a gap of 0.01 to a, so even the inclusive tests must say no.
    const AABB d(Vector3f(0, 0, 2.01f), Vector3f(1, 1, 1));
    struct Case
    {
        const AABB& other;
        bool exclusive, inclusive;
    } cases[] = {{b, false, true}, {c, true, true}, {d, false, false}};
    for (const Case& k : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&k - cases));
        EXPECT_EQ(IntersectAABBAABB(a, k.other), k.exclusive);
        EXPECT_EQ(IntersectAABBAABBInclusive(a, k.other), k.inclusive);
        // The min/max form has no exclusive variant here: it must give the inclusive answer, so b
        // counts as a hit.
        EXPECT_EQ(IntersectMinMaxAABB(MinMaxAABB(a), MinMaxAABB(k.other)), k.inclusive);
    }

    // Preset to 7 so the checks below can pass only if the call writes both corners. The overlap
    // of a and b is x [1, 1], y [-0.5, 1], z [-1, 1]: a box of zero thickness is still a valid
    // intersection.
    MinMaxAABB flat(Vector3f(7, 7, 7), Vector3f(7, 7, 7));
    ASSERT_TRUE(CalculateIntersectionMinMaxAABB(MinMaxAABB(a), MinMaxAABB(b), flat));
    EXPECT_EQ(flat.m_Min, Vector3f(1, -0.5f, -1));
    EXPECT_EQ(flat.m_Max, Vector3f(1, 1, 1));

    // On a miss the output must keep what the caller put in it.
    MinMaxAABB untouched(Vector3f(7, 7, 7), Vector3f(8, 8, 8));
    EXPECT_FALSE(CalculateIntersectionMinMaxAABB(MinMaxAABB(a), MinMaxAABB(d), untouched));
    EXPECT_EQ(untouched.m_Min, Vector3f(7, 7, 7));
    EXPECT_EQ(untouched.m_Max, Vector3f(8, 8, 8));
}

TEST(BoundsDistance, SurfacePointIsContainedAtZeroDistanceAndIsItsOwnClosestPoint)
{
    const Vector3f onFace(1, 0.25f, -0.5f);
    EXPECT_TRUE(AABBContainsPoint(kUnitBox, onFace));
    EXPECT_EQ(CalculateSqrDistance(onFace, kUnitBox), 0.0f);
    Vector3f closest;
    // Starts negative, so the zero expected below must have been written by the call.
    float sqr = -1;
    CalculateClosestPoint(onFace, kUnitBox, closest, sqr);
    EXPECT_EQ(closest, onFace);
    EXPECT_EQ(sqr, 0.0f);

    // Outside on two axes: clamped onto the edge, squared distance summed over both.
    CalculateClosestPoint(Vector3f(3, -2, 0.5f), kUnitBox, closest, sqr);
    // x is clamped from 3 to 1 and y from -2 to -1, while z already lies inside and stays. The
    // offsets 2 and 1 give 4 + 1 = 5.
    EXPECT_EQ(closest, Vector3f(1, -1, 0.5f));
    EXPECT_FLOAT_EQ(sqr, 4 + 1);
    EXPECT_FALSE(AABBContainsPoint(kUnitBox, Vector3f(1.0001f, 0, 0)));

    // The first box spans x 0 to 1 and shares faces with the outer one, which still counts as
    // inside. The second spans x -0.1 to 1.1 and sticks out.
    EXPECT_TRUE(IsAABBInsideAABB(AABB(Vector3f(0.5f, 0, 0), Vector3f(0.5f, 1, 1)), kUnitBox));
    EXPECT_FALSE(IsAABBInsideAABB(AABB(Vector3f(0.5f, 0, 0), Vector3f(0.6f, 1, 1)), kUnitBox));
}

TEST(BoundsDistance, TriangleAreaAndSegmentDistance)
{
    EXPECT_FLOAT_EQ(TriangleArea(Vector3f(0, 0, 0), Vector3f(4, 0, 0), Vector3f(0, 3, 0)), 6.0f);
    // Rows two and three are 3-4-5 triangles measured to an end point, which shows that the
    // projection is clamped to the segment. In the last row a equals b, so the offset (2, 3) gives
    // the square root of 4 + 9.
    struct Case
    {
        Vector2f p, a, b;
        float expected;
    } cases[] = {
        {{1, 2}, {0, 0}, {4, 0}, 2},        // beside the middle
        {{-3, 4}, {0, 0}, {4, 0}, 5},       // before a: distance to a
        {{7, 4}, {0, 0}, {4, 0}, 5},        // past b: distance to b
        {{3, 4}, {1, 1}, {1, 1}, Sqrt(13)}, // degenerate segment: distance to the point
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        EXPECT_FLOAT_EQ(DistancePointToSegment2D(c.p, c.a, c.b), c.expected);
        // Exact equality on purpose: both functions must return the same float, not just a close
        // one.
        EXPECT_EQ(DistancePointSegment2D(c.p, c.a, c.b), DistancePointToSegment2D(c.p, c.a, c.b));
    }
}

TEST(BoundsSphere, TouchingSphereDoesNotIntersect)
{
    // The centre is 2 away from the face x = 1, equal to the radius, so the comparison must be
    // strict. The next line adds 0.001 and hits.
    EXPECT_FALSE(IntersectAABBSphere(kUnitBox, Sphere(Vector3f(3, 0, 0), 2)));
    EXPECT_TRUE(IntersectAABBSphere(kUnitBox, Sphere(Vector3f(3, 0, 0), 2.001f)));
    // A centre inside the box is at distance 0, so even a small sphere that reaches no face
    // intersects.
    EXPECT_TRUE(IntersectAABBSphere(kUnitBox, Sphere(Vector3f(0, 0, 0), 0.1f)));
}

TEST(BoundsTransform, RotatedBoxGrowsToEncloseItsCornersForEveryForm)
{
    // 45 degrees about z.
    const Quaternionf rotation(0, 0, std::sin(0.3926990817f), std::cos(0.3926990817f));
    const Vector3f position(10, 0, 0);
    const AABB box(Vector3f(1, 0, 0), Vector3f(1, 2, 3));
    Matrix4x4f m;
    m.SetTR(position, rotation);

    AABB byMatrix, byRotation, byCorners;
    TransformAABB(box, m, byMatrix);
    TransformAABB(box, position, rotation, byRotation);
    TransformAABBByCorners(box, m, byCorners);
    // h is both the sine and cosine of 45 degrees. The centre (1, 0, 0) turns to (h, h, 0) and
    // then moves by 10 on x. Extents go through the absolute values of the rotation: x and y both
    // become h * 1 + h * 2 = 3h, and z stays 3.
    const float h = std::sqrt(0.5f);
    const AABB expected(Vector3f(10 + h, h, 0), Vector3f(3 * h, 3 * h, 3));
    for (const AABB* result : {&byMatrix, &byRotation, &byCorners})
    {
        ExpectNear(result->m_Center, expected.m_Center);
        ExpectNear(result->m_Extent, expected.m_Extent);
    }

    MinMaxAABB corners;
    TransformAABBCorners(MinMaxAABB(box), m, corners);
    ExpectNear(corners.m_Min, expected.GetMin());
    ExpectNear(corners.m_Max, expected.GetMax());

    // The inverse brings the centre back; the extent only grows (|R| of a rotation).
    AABB back;
    // The round trip does not restore the box: the x extent returns as h * 3h + h * 3h = 3, where
    // it started as 1, because each transform encloses the already enlarged box.
    InverseTransformAABB(byRotation, position, rotation, back);
    ExpectNear(back.m_Center, box.m_Center);
    EXPECT_GE(back.m_Extent.x, box.m_Extent.x);
}

TEST(BoundsTransform, AffineMatrixIgnoresTheProjectiveRow)
{
    Matrix4x4f m;
    m.SetScale(Vector3f(2, -3, 1));
    // With the point (1, 1, 1) a projective multiply would give w = 5 + 1 = 6 and divide by it.
    // The expected centre shows that this row plays no part.
    m.Get(3, 0) = 5; // would change w for a projective multiply
    AABB out;
    TransformAABB(AABB(Vector3f(1, 1, 1), Vector3f(1, 1, 1)), m, out);
    EXPECT_EQ(out.m_Center, Vector3f(2, -3, 1));
    // The scale of -3 mirrors the centre, but the extent must stay positive.
    EXPECT_EQ(out.m_Extent, Vector3f(2, 3, 1));
}

TEST(BoundsTransformedSphere, AgreesWithTheWorldBoxForEachTransformKind)
{
    const AABB local(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    struct Case
    {
        const char* name;
        Matrix4x4f matrix;
        // Handed to the function beside the matrix, so the two must match: the rows pair 0 with
        // pure translation, 1 with uniform scale, and values containing 2 with stretch or skew.
        int type;
        Sphere sphere;
        bool expected;
    };
    Matrix4x4f translate;
    // The moved box spans x 4 to 6, so a sphere of radius 1 at x = 7 only touches it and must
    // miss.
    translate.SetTranslate(Vector3f(5, 0, 0));
    Matrix4x4f uniform;
    uniform.SetTRS(Vector3f(5, 0, 0), Quaternionf::identity(), Vector3f(2, 2, 2));
    Matrix4x4f stretched;
    stretched.SetTRS(Vector3f(0, 0, 0), Quaternionf::identity(), Vector3f(4, 1, 1));
    // Shear: the y axis leans over x, so the box is a parallelepiped.
    Matrix4x4f skew;
    // A local point (x, y, z) lands at (x + y, y, z), so at y = 1 the solid covers x 0 to 2. The
    // sphere at x = -0.1 is about 0.07 from the slanted face and hits with radius 0.2, while the
    // one at x = -2.5 is far off.
    skew.SetBasis(Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 0, 1));
    const Case cases[] = {
        {"no scale, touching", translate, 0, Sphere(Vector3f(7, 0, 0), 1), false},
        {"no scale, overlapping", translate, 0, Sphere(Vector3f(7, 0, 0), 1.01f), true},
        {"uniform 2, reaches face at x=7", uniform, 1, Sphere(Vector3f(8, 0, 0), 1.01f), true},
        {"uniform 2, short of face", uniform, 1, Sphere(Vector3f(8, 0, 0), 0.99f), false},
        {"stretched x4, reaches x=4", stretched, 2 | 4, Sphere(Vector3f(5, 0, 0), 1.01f), true},
        {"stretched x4, short", stretched, 2 | 4, Sphere(Vector3f(5, 0, 0), 0.99f), false},
        {"stretched, centre inside sphere", stretched, 2, Sphere(Vector3f(0.5f, 0, 0), 1), true},
        {"skewed, beside the slanted face", skew, 2, Sphere(Vector3f(-2.5f, 1, 0), 0.2f), false},
        {"skewed, over the slanted face", skew, 2, Sphere(Vector3f(-0.1f, 1, 0), 0.2f), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IntersectTransformedAABBSphere(local, c.matrix, c.type, c.sphere), c.expected) << c.name;
}

TEST(BoundsPlanes, BoxTouchingFromBehindPassesAndEveryFormAgrees)
{
    // Planes of the slab x in [0, 10] plus y, z in [-10, 10].
    const Plane planes[6] = {Plane(1, 0, 0, 0),   Plane(-1, 0, 0, 10), Plane(0, 1, 0, 10),
                             Plane(0, -1, 0, 10), Plane(0, 0, 1, 10),  Plane(0, 0, -1, 10)};
    // Planes are packed in groups of four with four floats each, so six planes round up to eight
    // and need 32 floats.
    float packed[32];
    // The result is the padded count, and it is this 8, not 6, that the packed tests below are
    // given.
    ASSERT_EQ(PrepareOptimizedPlanes(planes, 6, packed), 8);
    struct Case
    {
        // A box is rejected when its centre's signed distance plus its reach along the normal is
        // negative. At x = -1 that is -1 + 1 = 0, which passes; at -1.01 it is -0.01, which fails.
        AABB box;
        bool expected;
    } cases[] = {
        {AABB(Vector3f(-1, 0, 0), Vector3f(1, 1, 1)), true},      // touches x = 0 from behind
        {AABB(Vector3f(-1.01f, 0, 0), Vector3f(1, 1, 1)), false}, // just behind
        {AABB(Vector3f(5, 0, 0), Vector3f(1, 1, 1)), true},
        {AABB(Vector3f(5, 0, 12), Vector3f(1, 1, 1)), false}, // behind the last plane only
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        EXPECT_EQ(IntersectAABBPlanes(c.box, planes, 6), c.expected);
        EXPECT_EQ(IntersectAABBFrustumFull(c.box, planes), c.expected);
        EXPECT_EQ(IntersectAABBPlaneArray(planes, 6, c.box), c.expected);
        // 63 sets the six lowest bits, one for each plane.
        EXPECT_EQ(IntersectAABBPlaneBits(c.box, planes, 63), c.expected);
        EXPECT_EQ(IntersectAABBOptimizedPlanes(c.box, packed, 8), c.expected);
    }
    const AABB farBehind(Vector3f(-50, 0, 0), Vector3f(1, 1, 1));
    // With no planes nothing can reject the box, so the answer is true however far out it lies.
    EXPECT_TRUE(IntersectAABBPlanes(farBehind, planes, 0));
    // Plane 0 masked out: only the others are tested.
    EXPECT_TRUE(IntersectAABBPlaneBits(farBehind, planes, 62));
    // Shows that plane 0 alone rejects this box, so the masked call above passes only because that
    // plane was left out.
    EXPECT_FALSE(IntersectAABBPlaneArray(planes, 1, farBehind));
    EXPECT_TRUE(IntersectAABBPlaneArray(planes + 1, 5, farBehind));

    // Spheres through the packed form: the padding repeats plane 5.
    EXPECT_TRUE(IntersectSphereOptimizedPlanes(Sphere(Vector3f(-1, 0, 0), 1), packed, 8));
    EXPECT_FALSE(IntersectSphereOptimizedPlanes(Sphere(Vector3f(-1.01f, 0, 0), 1), packed, 8));
}

TEST(BoundsPlanes, PackedGroupsArePaddedWithTheLastPlane)
{
    const Plane planes[5] = {Plane(1, 2, 3, 4), Plane(5, 6, 7, 8), Plane(9, 10, 11, 12),
                             Plane(13, 14, 15, 16), Plane(17, 18, 19, 20)};
    // Filled with -1, a value no plane holds, so a slot left unwritten would fail the comparison.
    std::vector<float> packed(GetOptimizedPlaneFloatCount(5), -1.0f);
    ASSERT_EQ(packed.size(), 32u);
    ASSERT_EQ(PrepareOptimizedPlanes(planes, 5, packed.data()), 8);
    // Each group stores four x components, then four y, four z and four distances, instead of
    // plane after plane.
    const float expectedGroup0[16] = {1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16};
    // Plane 4 fills all four lanes. Repeating a real plane cannot change a result, whereas
    // leftover values in spare lanes could.
    const float expectedGroup1[16] = {17, 17, 17, 17, 18, 18, 18, 18, 19, 19, 19, 19, 20, 20, 20, 20};
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(packed[i], expectedGroup0[i]) << i;
        EXPECT_EQ(packed[16 + i], expectedGroup1[i]) << i;
    }
    // With zero planes there is no last one to repeat, so nothing is written and the count is 0.
    float untouched = 3.0f;
    EXPECT_EQ(PrepareOptimizedPlanes(planes, 0, &untouched), 0);
    EXPECT_EQ(untouched, 3.0f);
}

TEST(BoundsPlanes, LongPlaneArraysAndHighMaskBitsAreTested)
{
    // 40 planes, only the last one rejects the box: a 32-bit mask would miss it.
    std::vector<Plane> planes(40, Plane(1, 0, 0, 100));
    // At index 39, past what 32 bits can address. The box gets -100 + 1 = -99 here and about +101
    // from the others.
    planes[39] = Plane(1, 0, 0, -100);
    const AABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    EXPECT_FALSE(IntersectAABBPlaneArray(planes.data(), 40, box));
    // Bit 31 is tested and the walk ends (no endless loop once the bit value wraps).
    std::vector<Plane> thirtyTwo(32, Plane(1, 0, 0, 100));
    thirtyTwo[31] = Plane(1, 0, 0, -100);
    EXPECT_FALSE(IntersectAABBPlaneBits(box, thirtyTwo.data(), 0x80000000u));
    // This mask holds bits 0 to 30, so the rejecting plane is skipped and the box passes.
    EXPECT_TRUE(IntersectAABBPlaneBits(box, thirtyTwo.data(), 0x7fffffffu));
}

TEST(BoundsPlanes, DistanceBehindPlanesIsTheNearestNegativeOne)
{
    const Plane planes[3] = {Plane(1, 0, 0, 0), Plane(0, 1, 0, 0), Plane(0, 0, 1, 0)};
    // The distances are -3, -0.5 and 2. The negative one closest to zero is returned with its sign
    // dropped.
    EXPECT_FLOAT_EQ(DistanceBehindPlanes(Vector3f(-3, -0.5f, 2), planes, 3), 0.5f);
    // A point on a plane is not behind it, so with no negative distance the result is 0.
    EXPECT_EQ(DistanceBehindPlanes(Vector3f(0, 1, 2), planes, 3), 0.0f);
}

TEST(BoundsRays, SlabTestReportsEntryAndExit)
{
    float tNear = 0, tFar = 0;
    // From inside: negative tNear.
    ASSERT_TRUE(IntersectRayAABB(Ray(Vector3f(0, 0, 0), Vector3f(1, 0, 0)), kUnitBox, tNear, tFar));
    // The box is entered at x = -1, behind the origin. This still counts as a hit, so a caller
    // starting inside must expect a negative entry value.
    EXPECT_FLOAT_EQ(tNear, -1);
    EXPECT_FLOAT_EQ(tFar, 1);
    // From outside, unnormalised direction: parameters in units of its length.
    ASSERT_TRUE(IntersectRayAABB(Ray(Vector3f(-5, 0.5f, 0), Vector3f(2, 0, 0)), kUnitBox, tNear, tFar));
    // From x = -5 at 2 per unit, x = -1 is reached at 4 / 2 = 2 and x = 1 at 6 / 2 = 3. The
    // travelled distance would be twice that.
    EXPECT_FLOAT_EQ(tNear, 2);
    EXPECT_FLOAT_EQ(tFar, 3);
    float onlyNear = 0;
    EXPECT_TRUE(IntersectRayAABB(Ray(Vector3f(-5, 0.5f, 0), Vector3f(2, 0, 0)), kUnitBox, onlyNear));
    EXPECT_FLOAT_EQ(onlyNear, 2);
    // Pointing away from a box behind it; parallel outside the slab.
    EXPECT_FALSE(IntersectRayAABB(Ray(Vector3f(5, 0, 0), Vector3f(1, 0, 0)), kUnitBox, tNear, tFar));
    // y stays at 2 all along the ray, outside -1 to 1, so no overlap on x can make it a hit.
    EXPECT_FALSE(IntersectRayAABB(Ray(Vector3f(-5, 2, 0), Vector3f(1, 0, 0)), kUnitBox, tNear, tFar));
}

TEST(BoundsRays, PlaneAndSegmentEdges)
{
    const Plane ground(0, 1, 0, 0);
    float t = 42;
    // A ray starting on the plane is no hit, unlike a segment that starts on it, further down.
    EXPECT_FALSE(IntersectRayPlane(Ray(Vector3f(0, 0, 0), Vector3f(0, 1, 0)), ground, t));
    EXPECT_EQ(t, 0.0f); // written even though the result is false
    t = 42;
    EXPECT_FALSE(IntersectRayPlane(Ray(Vector3f(0, 1, 0), Vector3f(1, 0, 0)), ground, t));
    EXPECT_EQ(t, 42.0f); // parallel: untouched
    EXPECT_TRUE(IntersectRayPlane(Ray(Vector3f(0, 4, 0), Vector3f(0, -2, 0)), ground, t));
    EXPECT_FLOAT_EQ(t, 2);

    Vector3f hit;
    ASSERT_TRUE(IntersectSegmentPlane(Vector3f(1, 0, 2), Vector3f(1, 5, 2), ground, hit));
    EXPECT_EQ(hit, Vector3f(1, 0, 2));
    // The segment crosses from behind the plane, a quarter of the way along, so direction does not
    // matter.
    ASSERT_TRUE(IntersectSegmentPlane(Vector3f(1, -1, 2), Vector3f(1, 3, 2), ground, hit));
    EXPECT_EQ(hit, Vector3f(1, 0, 2));
    EXPECT_FALSE(IntersectSegmentPlane(Vector3f(1, 1, 2), Vector3f(1, 3, 2), ground, hit));
    EXPECT_FALSE(IntersectSegmentPlane(Vector3f(0, 1, 0), Vector3f(5, 1, 0), ground, hit));
}

TEST(BoundsRays, TriangleIsTwoSidedAndIncludesItsEdges)
{
    const Vector3f a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    struct Case
    {
        Ray ray;
        bool expected;
        float t;
    } cases[] = {
        {Ray(Vector3f(0.25f, 0.25f, 1), Vector3f(0, 0, -1)), true, 1}, // front
        {Ray(Vector3f(0.25f, 0.25f, -2), Vector3f(0, 0, 1)), true, 2}, // back
        {Ray(Vector3f(0, 0.5f, 1), Vector3f(0, 0, -1)), true, 1},      // edge u = 0
        {Ray(Vector3f(0.5f, 0.5f, 1), Vector3f(0, 0, -1)), true, 1},   // edge u + v = 1
        {Ray(Vector3f(0.6f, 0.6f, 1), Vector3f(0, 0, -1)), false, 0},  // outside
        {Ray(Vector3f(0.25f, 0.25f, 1), Vector3f(0, 0, 1)), false, 0}, // pointing away
        {Ray(Vector3f(0.25f, 0.25f, 1), Vector3f(1, 0, 0)), false, 0}, // parallel
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&k - cases));
        // Compared only in rows that hit; what a miss leaves here is deliberately not checked.
        float t = -1;
        EXPECT_EQ(IntersectRayTriangle(k.ray, a, b, c, t), k.expected);
        EXPECT_EQ(IntersectRayTriangle(k.ray, a, b, c), k.expected);
        if (k.expected)
            EXPECT_FLOAT_EQ(t, k.t);
    }
}

TEST(BoundsRays, ExitPointOfAMinMaxBox)
{
    const MinMaxAABB box(Vector3f(0, 0, 0), Vector3f(2, 2, 2));
    Vector3f exitPoint;
    ASSERT_TRUE(IntersectRayMinMaxAABBExit(Vector3f(1, 1, 1), Vector3f(0, 0, -1), box, exitPoint));
    ExpectNear(exitPoint, Vector3f(1, 1, 0));
    // Starts outside and enters at x = 0. y reaches 2 at t = 2, before x reaches 2 at t = 3, so
    // the exit lies on the y face at (1, 2, 1).
    ASSERT_TRUE(IntersectRayMinMaxAABBExit(Vector3f(-1, 1, 1), Vector3f(1, 0.5f, 0), box, exitPoint));
    ExpectNear(exitPoint, Vector3f(1, 2, 1));
    // Parallel to the y faces and above the box.
    EXPECT_FALSE(IntersectRayMinMaxAABBExit(Vector3f(1, 3, 1), Vector3f(1, 0, 0), box, exitPoint));
    // Leaving away from the box.
    EXPECT_FALSE(IntersectRayMinMaxAABBExit(Vector3f(3, 1, 1), Vector3f(1, 0, 0), box, exitPoint));
}

TEST(BoundsCorners, BothCornerOrders)
{
    Vector3f corners[8];
    GetAABBCorners(kUnitBox, corners);
    // The index bits choose the side: bit 0 for x, bit 1 for y, bit 2 for z. Index 5 is binary
    // 101, giving (1, -1, 1).
    const Vector3f bitOrder[8] = {{-1, -1, -1}, {1, -1, -1}, {-1, 1, -1}, {1, 1, -1},
                                  {-1, -1, 1},  {1, -1, 1},  {-1, 1, 1},  {1, 1, 1}};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(corners[i], bitOrder[i]) << i;
    GetMinMaxAABBCorners(MinMaxAABB(kUnitBox), corners);
    // Walks around each z face, so neighbours in a group of four share an edge. Compared with the
    // bit order, entries 2 and 3 and entries 6 and 7 are swapped, so the two layouts cannot share
    // index tables.
    const Vector3f aroundOrder[8] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                     {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(corners[i], aroundOrder[i]) << i;
}
