// The scene's overlap query against boxes and convex hulls, judged by a plain reference in
// double precision: the separating axes of two boxes, or the distance from a sphere's centre
// or a capsule's segment to a box. Each case finds where the two shapes touch along a line
// and asks the kit a little short of that (overlapping) and a little past it (apart): wide
// boxes against small ones, extents from a millimetre to ten kilometres, turned boxes, and
// shapes far from the origin.

#include "Platform/PhysicsKit/Tests/KitTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace physx;
using kittest::Stage;

namespace
{
struct V
{
    double x = 0.0, y = 0.0, z = 0.0;
    V operator+(const V& o) const { return {x + o.x, y + o.y, z + o.z}; }
    V operator-(const V& o) const { return {x - o.x, y - o.y, z - o.z}; }
    V operator*(double k) const { return {x * k, y * k, z * k}; }
    double dot(const V& o) const { return x * o.x + y * o.y + z * o.z; }
    V cross(const V& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
    double length() const { return std::sqrt(dot(*this)); }
};
V Of(const PxVec3& v)
{
    return {v.x, v.y, v.z};
}
PxVec3 ToPx(const V& v)
{
    return PxVec3(float(v.x), float(v.y), float(v.z));
}
PxVec3 Plus(const PxVec3& a, const PxVec3& b)
{
    return ToPx(Of(a) + Of(b));
}

// A placed shape as the reference sees it: a box's centre, axes and half extents, or a
// segment (a sphere's has no length) with a radius.
struct Placed
{
    V centre;
    V axes[3];
    double half[3] = {0, 0, 0};
};
Placed Place(const PxTransform& pose, const PxVec3& half)
{
    const double x = pose.q.x, y = pose.q.y, z = pose.q.z, w = pose.q.w;
    Placed p;
    p.centre = Of(pose.p);
    p.axes[0] = {1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y)};
    p.axes[1] = {2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x)};
    p.axes[2] = {2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)};
    p.half[0] = half.x;
    p.half[1] = half.y;
    p.half[2] = half.z;
    return p;
}

// Two boxes by their separating axes: the largest gap along any of the fifteen (negative
// while they overlap; 0 where they touch).
double BoxesGap(const Placed& a, const Placed& b)
{
    std::vector<V> axes(a.axes, a.axes + 3);
    axes.insert(axes.end(), b.axes, b.axes + 3);
    for (const V& i : a.axes)
        for (const V& j : b.axes)
            if (i.cross(j).length() > 1e-9)
                axes.push_back(i.cross(j) * (1.0 / i.cross(j).length()));
    const V between = b.centre - a.centre;
    double gap = -1e300;
    for (const V& axis : axes)
    {
        double reach = 0.0;
        for (int k = 0; k < 3; ++k)
            reach += std::fabs(a.axes[k].dot(axis)) * a.half[k] + std::fabs(b.axes[k].dot(axis)) * b.half[k];
        gap = std::max(gap, std::fabs(between.dot(axis)) - reach);
    }
    return gap;
}

double PointToBox(const V& point, const Placed& box)
{
    const V local = point - box.centre;
    double sum = 0.0;
    for (int k = 0; k < 3; ++k)
    {
        const double along = box.axes[k].dot(local);
        const double outside = std::max(std::fabs(along) - box.half[k], 0.0);
        sum += outside * outside;
    }
    return std::sqrt(sum);
}

// A segment against a box: the distance from the segment's points to the box is convex along
// it, so a ternary search finds its least.
double SegmentToBox(const V& from, const V& to, const Placed& box)
{
    double low = 0.0, high = 1.0;
    for (int i = 0; i < 200; ++i)
    {
        const double m1 = low + (high - low) / 3.0, m2 = high - (high - low) / 3.0;
        if (PointToBox(from + (to - from) * m1, box) <= PointToBox(from + (to - from) * m2, box))
            high = m2;
        else
            low = m1;
    }
    return PointToBox(from + (to - from) * ((low + high) * 0.5), box);
}

enum class Probe
{
    kBox,
    kSphere,
    kCapsule,
};
enum class Target
{
    kBox,
    kHull, // a convex mesh of the box's eight corners
};

struct Case
{
    const char* name;
    Probe probe;
    PxVec3 probeSize; // box: half extents; sphere: (radius); capsule: (radius, half height)
    PxVec3 probeAt;
    PxQuat probeTurn;
    PxVec3 targetHalf;
    PxVec3 targetAt; // where the target starts: overlapping the probe
    PxQuat targetTurn;
    PxVec3 away; // the line the target is moved along until it touches
    double step; // how far short of touching and past it the kit is asked
    Target target = Target::kBox;
};

// The reference's gap between the probe and the target box: negative while they overlap.
double ReferenceGap(const Case& c, const PxVec3& targetAt)
{
    const Placed target = Place(PxTransform(targetAt, c.targetTurn), c.targetHalf);
    const PxTransform pose(c.probeAt, c.probeTurn);
    switch (c.probe)
    {
    case Probe::kBox:
        return BoxesGap(Place(pose, c.probeSize), target);
    case Probe::kSphere:
        return PointToBox(Of(c.probeAt), target) - c.probeSize.x;
    case Probe::kCapsule:
    {
        // The capsule's segment lies along its x axis.
        const Placed frame = Place(pose, PxVec3(0, 0, 0));
        const V half = frame.axes[0] * double(c.probeSize.y);
        return SegmentToBox(frame.centre - half, frame.centre + half, target) - c.probeSize.x;
    }
    }
    return 0.0;
}

PxGeometry ProbeGeometry(const Case& c)
{
    switch (c.probe)
    {
    case Probe::kBox:
        return PxBoxGeometry(c.probeSize.x, c.probeSize.y, c.probeSize.z);
    case Probe::kSphere:
        return PxSphereGeometry(c.probeSize.x);
    case Probe::kCapsule:
        return PxCapsuleGeometry(c.probeSize.x, c.probeSize.y);
    }
    return PxSphereGeometry(1.0f);
}

struct Bytes : PxOutputStream, PxInputStream
{
    std::vector<unsigned char> data;
    size_t at = 0;
    PxU32 write(const void* source, PxU32 count) override
    {
        data.insert(data.end(), static_cast<const unsigned char*>(source),
                    static_cast<const unsigned char*>(source) + count);
        return count;
    }
    PxU32 read(void* destination, PxU32 count) override
    {
        const PxU32 n = static_cast<PxU32>(std::min<size_t>(count, data.size() - at));
        std::memcpy(destination, data.data() + at, n);
        at += n;
        return n;
    }
};

// A convex mesh of a box's eight corners, the box standing at `centre` in the mesh's frame.
PxConvexMesh* BoxHull(const PxVec3& half, const PxVec3& centre = PxVec3(0.0f, 0.0f, 0.0f))
{
    std::vector<PxVec3> corners;
    for (int i = 0; i < 8; ++i)
        corners.push_back(Plus(
            centre, PxVec3(i & 1 ? half.x : -half.x, i & 2 ? half.y : -half.y, i & 4 ? half.z : -half.z)));
    PxConvexMeshDesc desc;
    desc.points.count = 8;
    desc.points.stride = sizeof(PxVec3);
    desc.points.data = corners.data();
    desc.flags = PxConvexFlag::eCOMPUTE_CONVEX;
    PxCooking* cooking = PxCreateCooking(PX_PHYSICS_VERSION, *kittest::TheKit().foundation,
                                         PxCookingParams(PxTolerancesScale()));
    Bytes bytes;
    const bool cooked = cooking->cookConvexMesh(desc, bytes);
    cooking->release();
    return cooked ? kittest::TheKit().physics->createConvexMesh(bytes) : nullptr;
}

// Whether the kit's overlap query finds the target standing at targetAt.
bool KitFinds(const Case& c, const PxVec3& targetAt)
{
    Stage stage(0);
    PxRigidStatic* actor = kittest::TheKit().physics->createRigidStatic(PxTransform(targetAt, c.targetTurn));
    PxConvexMesh* hull = c.target == Target::kHull ? BoxHull(c.targetHalf) : nullptr;
    const PxGeometry geometry = hull != nullptr
                                    ? PxConvexMeshGeometry(hull)
                                    : PxBoxGeometry(c.targetHalf.x, c.targetHalf.y, c.targetHalf.z);
    actor->createShape(geometry, &stage.material, 1,
                       PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE);
    if (hull != nullptr)
        hull->release();
    stage.scene->addActor(*actor);
    PxOverlapBuffer hits;
    stage.scene->overlap(ProbeGeometry(c), PxTransform(c.probeAt, c.probeTurn), hits, PxQueryFilterData());
    return hits.hasBlock;
}

// Where along the case's line (from its start) the target, as the kit places it, touches the
// probe by the reference.
double TouchingDistance(const Case& c)
{
    const V start = Of(c.targetAt), along = Of(c.away) * (1.0 / Of(c.away).length());
    double inside = 0.0, outside = 1.0;
    while (ReferenceGap(c, ToPx(start + along * outside)) <= 0.0)
        outside *= 2.0;
    for (int i = 0; i < 100; ++i)
    {
        const double middle = (inside + outside) * 0.5;
        (ReferenceGap(c, ToPx(start + along * middle)) <= 0.0 ? inside : outside) = middle;
    }
    return inside;
}

PxQuat Turn(double degrees, V axis)
{
    axis = axis * (1.0 / axis.length());
    const double half = degrees * M_PI / 360.0;
    return PxQuat(float(axis.x * std::sin(half)), float(axis.y * std::sin(half)),
                  float(axis.z * std::sin(half)), float(std::cos(half)));
}
} // namespace

TEST(PhysicsKitSceneOverlap, BoxesAndHullsOverlapAsTheReferenceSays)
{
    const PxQuat none;
    const PxQuat aboutX = Turn(45, {1, 0, 0}), aboutY = Turn(45, {0, 1, 0}), aboutZ = Turn(45, {0, 0, 1});
    const PxQuat skew = Turn(45, {1, 2, 3}), otherSkew = Turn(30, {-2, 1, 1});
    const PxVec3 wide(105.5952f, 0.580669701f, 0.737452447f);
    const PxVec3 wideAt(-0.00489807129f, 0.926815569f, 0.00275361538f);
    const PxVec3 small(0.25f, 0.25f, 0.25f);
    const PxVec3 far(10000.0f, 40.0f, -10000.0f);
    const Case cases[] = {
        // The wheels' query box: a wide box over the floor whose far end reaches a small box by
        // 9 cm in x, 20 cm in y and 24 cm in z.
        {"wide box reaching a small one, moved out along x", Probe::kBox, wide, wideAt, none, small,
         PxVec3(105.75f, 0.3f, 0.75f), none, PxVec3(1, 0, 0), 1e-3},
        {"wide box reaching a small one, moved out along z", Probe::kBox, wide, wideAt, none, small,
         PxVec3(105.75f, 0.3f, 0.75f), none, PxVec3(0, 0, 1), 1e-3},
        {"wide box reaching a small one, moved out diagonally", Probe::kBox, wide, wideAt, none, small,
         PxVec3(105.75f, 0.3f, 0.75f), none, PxVec3(1, -1, 1), 1e-3},
        {"wide box reaching a small hull", Probe::kBox, wide, wideAt, none, small,
         PxVec3(105.75f, 0.3f, 0.75f), none, PxVec3(1, -1, 1), 1e-3, Target::kHull},
        {"millimetre boxes", Probe::kBox, PxVec3(1e-3f, 1e-3f, 1e-3f), PxVec3(0, 0, 0), none,
         PxVec3(1e-3f, 1e-3f, 1e-3f), PxVec3(1e-3f, 5e-4f, 0), none, PxVec3(1, 0.3f, 0.2f), 1e-5},
        {"a millimetre box against a ten-kilometre one", Probe::kBox, PxVec3(1e-3f, 1e-3f, 1e-3f),
         PxVec3(1e4f, 0.5f, 0.5f), none, PxVec3(1e4f, 1.0f, 1.0f), PxVec3(0, 0, 0), none, PxVec3(-1, -1, -1),
         2e-3},
        {"ten-kilometre boxes end to end", Probe::kBox, PxVec3(1e4f, 2.0f, 3.0f), PxVec3(0, 0, 0), none,
         PxVec3(1e4f, 1.0f, 1.0f), PxVec3(1e4f, 1.5f, 0.5f), none, PxVec3(1, 1, 0), 4e-3},
        {"a ten-kilometre box against a small one at its corner", Probe::kBox, PxVec3(1e4f, 0.5f, 0.5f),
         PxVec3(0, 0, 0), none, small, PxVec3(1e4f, 0.5f, 0.5f), none, PxVec3(1, 1, 1), 4e-3},
        {"turned 45 degrees about x", Probe::kBox, PxVec3(2.0f, 0.5f, 0.3f), PxVec3(0, 0, 0), aboutX, small,
         PxVec3(0.3f, 0.4f, 0.2f), none, PxVec3(0, 1, 1), 1e-3},
        {"turned 45 degrees about y", Probe::kBox, PxVec3(2.0f, 0.5f, 0.3f), PxVec3(0, 0, 0), aboutY, small,
         PxVec3(0.5f, 0.1f, 0.2f), none, PxVec3(1, 0, -1), 1e-3},
        {"turned 45 degrees about z", Probe::kBox, PxVec3(2.0f, 0.5f, 0.3f), PxVec3(0, 0, 0), aboutZ, small,
         PxVec3(0.5f, 0.3f, 0.1f), none, PxVec3(-1, 1, 0), 1e-3},
        {"both turned about skew axes, edge against edge", Probe::kBox, PxVec3(2.0f, 0.5f, 0.3f),
         PxVec3(0, 0, 0), skew, PxVec3(0.4f, 0.3f, 0.2f), PxVec3(0.2f, 0.1f, 0.1f), otherSkew,
         PxVec3(0.3f, 1, -0.4f), 1e-3},
        {"a turned wide box against a hull turned about a skew axis", Probe::kBox, PxVec3(50.0f, 0.5f, 0.5f),
         PxVec3(0, 0, 0), aboutY, small, PxVec3(35.0f, 0.2f, -35.0f), skew, PxVec3(1, 0.2f, -1), 1e-3,
         Target::kHull},
        {"nearly parallel edges", Probe::kBox, PxVec3(3.0f, 1.0f, 1.0f), PxVec3(0, 0, 0),
         Turn(1e-3, {0, 0, 1}), PxVec3(3.0f, 1.0f, 1.0f), PxVec3(0, 1.5f, 1.5f), none, PxVec3(0, 1, 1), 1e-3},
        {"turned boxes far from the origin", Probe::kBox, PxVec3(2.0f, 0.5f, 0.3f), far, skew, small,
         Plus(far, PxVec3(0.2f, 0.1f, 0.1f)), otherSkew, PxVec3(0.3f, 1, -0.4f), 4e-3},
        {"a wide box far from the origin", Probe::kBox, wide, Plus(far, wideAt), none, small,
         Plus(far, PxVec3(105.75f, 0.3f, 0.75f)), none, PxVec3(1, -1, 1), 4e-3},
        {"a sphere at a wide box's corner", Probe::kSphere, PxVec3(0.3f, 0, 0), PxVec3(105.7f, 0.6f, 0.8f),
         none, wide, wideAt, none, PxVec3(-1, 1, -1), 1e-3},
        {"a sphere against a turned box far out", Probe::kSphere, PxVec3(0.5f, 0, 0), far, none,
         PxVec3(3.0f, 0.2f, 0.4f), far, skew, PxVec3(1, 1, 1), 4e-3},
        {"a capsule across a wide box's end", Probe::kCapsule, PxVec3(0.2f, 1.0f, 0),
         PxVec3(105.6f, 1.0f, 0.5f), aboutZ, wide, wideAt, none, PxVec3(-1, 1, 1), 1e-3},
        {"a capsule beside a turned hull", Probe::kCapsule, PxVec3(0.3f, 0.8f, 0), PxVec3(0, 0, 0), aboutX,
         PxVec3(1.0f, 0.5f, 2.0f), PxVec3(0.5f, 0, 0), skew, PxVec3(1, 0.5f, 0), 1e-3, Target::kHull},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const double touching = TouchingDistance(c);
        const V start = Of(c.targetAt), along = Of(c.away) * (1.0 / Of(c.away).length());
        const PxVec3 overlapping = ToPx(start + along * (touching - c.step));
        const PxVec3 apart = ToPx(start + along * (touching + c.step));
        ASSERT_LT(ReferenceGap(c, c.targetAt), 0.0);
        ASSERT_LT(ReferenceGap(c, overlapping), 0.0);
        ASSERT_GT(ReferenceGap(c, apart), 0.0);
        EXPECT_TRUE(KitFinds(c, c.targetAt));
        EXPECT_TRUE(KitFinds(c, overlapping));
        EXPECT_FALSE(KitFinds(c, apart));
    }
}

TEST(PhysicsKitSceneOverlap, BoxesThatTouchOverlap)
{
    const struct
    {
        const char* name;
        PxVec3 probeHalf, targetHalf, targetAt;
    } cases[] = {
        {"face to face", PxVec3(0.5f, 0.5f, 0.5f), PxVec3(0.25f, 0.25f, 0.25f), PxVec3(0.75f, 0.1f, 0.2f)},
        {"a wide box's end face", PxVec3(100.0f, 0.5f, 0.5f), PxVec3(0.25f, 0.25f, 0.25f),
         PxVec3(100.25f, 0.3f, 0.5f)},
        {"edge to edge", PxVec3(0.5f, 0.5f, 0.5f), PxVec3(0.5f, 0.5f, 0.5f), PxVec3(1.0f, 1.0f, 0.0f)},
        {"corner to corner", PxVec3(0.5f, 0.5f, 0.5f), PxVec3(0.25f, 0.25f, 0.25f),
         PxVec3(0.75f, 0.75f, 0.75f)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Stage stage(0);
        stage.Box(c.targetAt, c.targetHalf, false);
        PxOverlapBuffer hits;
        stage.scene->overlap(PxBoxGeometry(c.probeHalf.x, c.probeHalf.y, c.probeHalf.z), PxTransform(), hits,
                             PxQueryFilterData());
        EXPECT_TRUE(hits.hasBlock);
    }
}

// Two shapes standing at one origin need not overlap: a hull whose points lie off its origin
// (a mesh modelled away from its pivot) beside a probe at that same origin.
TEST(PhysicsKitSceneOverlap, AHullBesideAProbeAtItsOwnOriginIsApart)
{
    const struct
    {
        const char* name;
        PxGeometry probe;
        PxQuat probeTurn;
        PxVec3 hullCentre;
        bool overlaps;
    } cases[] = {
        // The hull lies in a corner of the probe's bounds, outside the probe itself.
        {"a sphere, the hull in its bounds' corner", PxSphereGeometry(1.0f), PxQuat(),
         PxVec3(0.9f, 0.9f, 0.9f), false},
        {"a box turned 45 degrees, the hull beyond its edge", PxBoxGeometry(1.0f, 1.0f, 1.0f),
         Turn(45.0, {0, 0, 1}), PxVec3(1.2f, 1.2f, 0.0f), false},
        {"a sphere reaching into the hull", PxSphereGeometry(1.0f), PxQuat(), PxVec3(0.6f, 0.6f, 0.6f), true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Stage stage(0);
        const PxVec3 origin(3.0f, 1.0f, -2.0f);
        PxRigidStatic* actor = kittest::TheKit().physics->createRigidStatic(PxTransform(origin, PxQuat()));
        PxConvexMesh* hull = BoxHull(PxVec3(0.1f, 0.1f, 0.1f), c.hullCentre);
        ASSERT_NE(hull, nullptr);
        actor->createShape(PxConvexMeshGeometry(hull), &stage.material, 1,
                           PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE);
        hull->release();
        stage.scene->addActor(*actor);
        PxOverlapBuffer hits;
        stage.scene->overlap(c.probe, PxTransform(origin, c.probeTurn), hits, PxQueryFilterData());
        EXPECT_EQ(c.overlaps, hits.hasBlock);
    }
}

// A sweep that starts inside a shape hits it at distance 0, whatever way it then moves: the
// same exact test decides that it starts inside.
TEST(PhysicsKitSceneOverlap, AWideBoxSweptFromInsideASmallBoxHitsItAtOnce)
{
    const struct
    {
        const char* name;
        PxVec3 direction;
    } cases[] = {
        {"moving away from it", PxVec3(-1, 0, 0)},
        {"moving up", PxVec3(0, 1, 0)},
        {"moving along the face it reaches into", PxVec3(0, 0, -1)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Stage stage(0);
        PxShape* small =
            Stage::ShapeOf(*stage.Box(PxVec3(105.75f, 0.3f, 0.75f), PxVec3(0.25f, 0.25f, 0.25f), false));
        PxSweepHit touches[4];
        PxSweepBuffer hits(touches, 4);
        stage.scene->sweep(PxBoxGeometry(105.5952f, 0.580669701f, 0.737452447f),
                           PxTransform(PxVec3(-0.00489807129f, 0.926815569f, 0.00275361538f), PxQuat()),
                           c.direction, 5.0f, hits, PxHitFlag::eDISTANCE, PxQueryFilterData());
        ASSERT_TRUE(hits.hasBlock);
        EXPECT_EQ(small, hits.block.shape);
        EXPECT_EQ(0.0f, hits.block.distance);
    }
}

// Pairs a seeded search of random boxes turned up, their figures as the search drew them.
TEST(PhysicsKitSceneOverlap, PairsFromARandomSearchOverlapAsTheReferenceSays)
{
    const struct
    {
        const char* name;
        PxVec3 probeHalf;
        PxTransform probe;
        PxVec3 targetHalf;
        PxTransform target;
    } cases[] = {
        // A thin bar 80 m long through a small plate, 0.5 mm deep, 10 km out: the search's
        // simplex became a sliver of a triangle, two corners 70 m apart either side of the
        // origin.
        {"a bar through a plate far out", PxVec3(0x1.e62f4ep-2f, 0x1.a69d6p-5f, 0x1.af987p-6f),
         PxTransform(PxVec3(0x1.f3b686p+11f, 0x1.18b86cp+13f, 0x1.b7feccp+12f),
                     PxQuat(-0x1.2953fep-3f, 0x1.e04d9cp-9f, -0x1.4747dp-5f, 0x1.fa28aep-1f)),
         PxVec3(0x1.3df6f8p+5f, 0x1.fd6f58p-7f, 0x1.511f5cp-7f),
         PxTransform(PxVec3(0x1.f3ae08p+11f, 0x1.18ba28p+13f, 0x1.b7fd2p+12f),
                     PxQuat(-0x1.c5408ap-4f, 0x1.80e9d8p-3f, 0x1.f5750cp-3f, 0x1.e3b126p-1f))},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const double gap = BoxesGap(Place(c.probe, c.probeHalf), Place(c.target, c.targetHalf));
        Stage stage(0);
        PxRigidStatic* actor = kittest::TheKit().physics->createRigidStatic(c.target);
        actor->createShape(PxBoxGeometry(c.targetHalf.x, c.targetHalf.y, c.targetHalf.z), &stage.material, 1,
                           PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE);
        stage.scene->addActor(*actor);
        PxOverlapBuffer hits;
        stage.scene->overlap(PxBoxGeometry(c.probeHalf.x, c.probeHalf.y, c.probeHalf.z), c.probe, hits,
                             PxQueryFilterData());
        EXPECT_EQ(gap <= 0.0, hits.hasBlock) << "the reference's gap: " << gap;
    }
}
