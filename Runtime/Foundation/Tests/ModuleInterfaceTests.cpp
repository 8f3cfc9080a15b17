#include "Runtime/Foundation/Interfaces/IRaycast.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"

#include <gtest/gtest.h>

// A stand-in for a module's implementation of its interface.
class IAudio
{
public:
    virtual ~IAudio() {}
    virtual int Volume() const = 0;
};

namespace
{
class TestAudio : public IAudio
{
public:
    int Volume() const override { return 7; }
};

// What a caller of an optional module does: use it when present, fall back otherwise.
int VolumeOrDefault()
{
    IAudio* audio = GetIAudio();
    return audio != nullptr ? audio->Volume() : -1;
}
} // namespace

TEST(ModuleInterfaces, SlotsStartEmptyAndSetterInstallsAndClears)
{
    EXPECT_EQ(nullptr, GetIApplication());
    EXPECT_EQ(nullptr, GetIClusterRenderer());
    EXPECT_EQ(nullptr, GetIPhysics());
    EXPECT_EQ(nullptr, GetRaycastInterface());
    EXPECT_EQ(-1, VolumeOrDefault());

    TestAudio audio;
    SetIAudio(&audio);
    EXPECT_EQ(&audio, GetIAudio());
    EXPECT_EQ(7, VolumeOrDefault());
    TestAudio replacement;
    SetIAudio(&replacement);
    EXPECT_EQ(&replacement, GetIAudio());
    // The module's clean-up installs null; callers fall back again.
    SetIAudio(nullptr);
    EXPECT_EQ(nullptr, GetIAudio());
    EXPECT_EQ(-1, VolumeOrDefault());

    // Slots are independent of each other.
    IRaycast raycast;
    SetRaycastInterface(&raycast);
    EXPECT_EQ(&raycast, GetRaycastInterface());
    EXPECT_EQ(nullptr, GetIPhysics());
    SetRaycastInterface(nullptr);
    EXPECT_EQ(nullptr, GetRaycastInterface());
}

TEST(IRaycast, SegmentBoxAgainstBoxes)
{
    const Vector3f origin(0.0f, 0.0f, 0.0f);
    const Vector3f direction(1.0f, 0.0f, 0.0f);
    struct Case
    {
        AABB box;
        float distance;
        bool hit;
    } cases[] = {
        {AABB(Vector3f(5.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)), 10.0f, true},   // on the segment
        {AABB(Vector3f(12.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)), 10.0f, false}, // past its end
        {AABB(Vector3f(11.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)), 10.0f, true},  // face touches the end
        {AABB(Vector3f(0.0f, 2.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)), 0.0f, false}, // zero box at the origin
        {AABB(Vector3f(0.0f, 1.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)), 0.0f,
         true}, // touches the origin point
        {AABB(Vector3f(-5.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)), -10.0f, true}, // negative distance
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.hit, IRaycast::IntersectAny(origin, direction, c.distance, &c.box, 1))
            << c.box.m_Center.x << "," << c.box.m_Center.y << " d=" << c.distance;

    const AABB boxes[] = {AABB(Vector3f(50.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)),
                          AABB(Vector3f(3.0f, 0.05f, 0.0f), Vector3f(0.1f, 0.1f, 0.1f))};
    EXPECT_TRUE(IRaycast::IntersectAny(origin, direction, 10.0f, boxes, 2));
    EXPECT_FALSE(IRaycast::IntersectAny(origin, direction, 10.0f, boxes, 1));
    EXPECT_FALSE(IRaycast::IntersectAny(origin, direction, 10.0f, boxes, 0));

    const BatchedRaycast ray(0, Vector3f(10.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_TRUE(IRaycast::IntersectAny(ray, boxes, 2));
    EXPECT_FALSE(IRaycast::IntersectAny(ray, boxes, 1));
    EXPECT_FALSE(IRaycast::IntersectAny(ray, boxes, 0));
}

TEST(IRaycast, ComputeBatchAABB)
{
    MinMaxAABB none = IRaycast::ComputeBatchAABB(nullptr, 0);
    EXPECT_FALSE(none.IsValid());

    const BatchedRaycast point(3, Vector3f(1.0f, 2.0f, 3.0f), Vector3f(1.0f, 2.0f, 3.0f));
    MinMaxAABB single = IRaycast::ComputeBatchAABB(&point, 1);
    EXPECT_TRUE(single.GetMin() == Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_TRUE(single.GetMax() == Vector3f(1.0f, 2.0f, 3.0f));

    const BatchedRaycast rays[] = {
        BatchedRaycast(0, Vector3f(0.0f, 5.0f, -1.0f), Vector3f(2.0f, -3.0f, 4.0f)),
        BatchedRaycast(1, Vector3f(-6.0f, 1.0f, 0.0f), Vector3f(1.0f, 1.0f, 9.0f))};
    MinMaxAABB both = IRaycast::ComputeBatchAABB(rays, 2);
    EXPECT_TRUE(both.GetMin() == Vector3f(-6.0f, -3.0f, -1.0f));
    EXPECT_TRUE(both.GetMax() == Vector3f(2.0f, 5.0f, 9.0f));
}
