// The batch query of the suspension rays: every ray finds the nearest shape it meets, however
// far apart the rays of one batch lie.

#include "Platform/PhysicsKit/PxVehicle.h"
#include "Platform/PhysicsKit/Tests/KitTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace physx;
using kittest::Stage;

// The 32 suspension rays of eight cars parked 30 m apart along x, as one step cast them: the
// box around them is 211 m long and 1.5 m wide, and the half-metre box under the last car's
// right front wheel (ray 30) lies 9 cm inside its end. That ray meets the box's top; the others
// the floor.
TEST(PxBatchQuery, ARayAtTheEndOfALongBatchFindsTheBoxUnderIt)
{
    // Four rays per car follow one another, so ray i belongs to car i / 4: ray 30 is the third ray
    // of car 7, the last. In each car the pair with negative z comes first, and in each pair the
    // ray with the larger x. The check on ray 30 below depends on this order. Nine significant
    // digits are enough to give back the same float.
    const struct
    {
        // The direction has unit length within float rounding, even for the tilted cars: 0.99915²
        // + 0.04125² is about 1. The length can therefore be read as a distance in metres.
        PxVec3 origin, direction;
        // From heights of 1.45 to 1.51, a reach of 1.1 ends at 0.35 to 0.41, below the floor's top
        // at 0.5, so each ray has something to hit.
        float length;
    } rays[] = {
        {PxVec3(-104.400002f, 1.45000005f, -0.699999988f), PxVec3(1.13880407e-08f, -1.0f, -5.2399642e-08f),
         1.10000002f},
        {PxVec3(-105.599998f, 1.45000005f, -0.699999988f), PxVec3(1.13880407e-08f, -1.0f, -5.2399642e-08f),
         1.10000002f},
        {PxVec3(-104.400002f, 1.45000005f, 0.699999988f), PxVec3(1.13880407e-08f, -1.0f, -5.2399642e-08f),
         1.10000002f},
        {PxVec3(-105.599998f, 1.45000005f, 0.699999988f), PxVec3(1.13880407e-08f, -1.0f, -5.2399642e-08f),
         1.10000002f},
        {PxVec3(-74.4000015f, 1.45000005f, -0.699999988f), PxVec3(1.13136185e-08f, -1.0f, 3.95975022e-08f),
         1.10000002f},
        {PxVec3(-75.5999985f, 1.45000005f, -0.699999988f), PxVec3(1.13136185e-08f, -1.0f, 3.95975022e-08f),
         1.10000002f},
        {PxVec3(-74.4000015f, 1.45000005f, 0.699999988f), PxVec3(1.13136185e-08f, -1.0f, 3.95975022e-08f),
         1.10000002f},
        {PxVec3(-75.5999985f, 1.45000005f, 0.699999988f), PxVec3(1.13136185e-08f, -1.0f, 3.95975022e-08f),
         1.10000002f},
        {PxVec3(-44.4000015f, 1.5f, -0.699999869f), PxVec3(1.63376583e-08f, -1.0f, -7.71109683e-08f),
         1.10000002f},
        {PxVec3(-45.5999985f, 1.5f, -0.699999869f), PxVec3(1.63376583e-08f, -1.0f, -7.71109683e-08f),
         1.10000002f},
        {PxVec3(-44.4000015f, 1.5f, 0.700000107f), PxVec3(1.63376583e-08f, -1.0f, -7.71109683e-08f),
         1.10000002f},
        {PxVec3(-45.5999985f, 1.5f, 0.700000107f), PxVec3(1.63376583e-08f, -1.0f, -7.71109683e-08f),
         1.10000002f},
        {PxVec3(-14.3999996f, 1.5f, -0.699999988f), PxVec3(1.98358894e-08f, -1.0f, -5.39627116e-08f),
         1.10000002f},
        {PxVec3(-15.6000004f, 1.5f, -0.699999988f), PxVec3(1.98358894e-08f, -1.0f, -5.39627116e-08f),
         1.10000002f},
        {PxVec3(-14.3999996f, 1.5f, 0.699999988f), PxVec3(1.98358894e-08f, -1.0f, -5.39627116e-08f),
         1.10000002f},
        {PxVec3(-15.6000004f, 1.5f, 0.699999988f), PxVec3(1.98358894e-08f, -1.0f, -5.39627116e-08f),
         1.10000002f},
        {PxVec3(15.6000004f, 1.5030663f, -0.658702075f),
         PxVec3(3.58094326e-07f, -0.999148726f, -0.041254513f), 1.10000002f},
        {PxVec3(14.3999996f, 1.50306582f, -0.658702075f),
         PxVec3(3.58094326e-07f, -0.999148726f, -0.041254513f), 1.10000002f},
        {PxVec3(15.6000004f, 1.44531f, 0.740106046f), PxVec3(3.58094326e-07f, -0.999148726f, -0.041254513f),
         1.10000002f},
        {PxVec3(14.3999996f, 1.44530952f, 0.740106046f),
         PxVec3(3.58094326e-07f, -0.999148726f, -0.041254513f), 1.10000002f},
        {PxVec3(45.5999985f, 1.50306606f, -0.68921876f),
         PxVec3(3.46245457e-07f, -0.999148667f, -0.0412546024f), 1.10000002f},
        {PxVec3(44.4000015f, 1.50306582f, -0.68921876f),
         PxVec3(3.46245457e-07f, -0.999148667f, -0.0412546024f), 1.10000002f},
        {PxVec3(45.5999985f, 1.44530964f, 0.709589362f),
         PxVec3(3.46245457e-07f, -0.999148667f, -0.0412546024f), 1.10000002f},
        {PxVec3(44.4000015f, 1.4453094f, 0.709589362f),
         PxVec3(3.46245457e-07f, -0.999148667f, -0.0412546024f), 1.10000002f},
        {PxVec3(75.5999985f, 1.49984908f, -0.700074494f), PxVec3(-1.58887961e-08f, -1.0f, 0.00023149632f),
         1.10000002f},
        {PxVec3(74.4000015f, 1.49984908f, -0.700074494f), PxVec3(-1.58887961e-08f, -1.0f, 0.00023149632f),
         1.10000002f},
        {PxVec3(75.5999985f, 1.50017333f, 0.699925482f), PxVec3(-1.58887961e-08f, -1.0f, 0.00023149632f),
         1.10000002f},
        {PxVec3(74.4000015f, 1.50017333f, 0.699925423f), PxVec3(-1.58887961e-08f, -1.0f, 0.00023149632f),
         1.10000002f},
        {PxVec3(105.580513f, 1.50738525f, -0.698445797f),
         PxVec3(0.00880673155f, -0.999961019f, -0.000623685424f), 1.10000002f},
        {PxVec3(104.380562f, 1.49681902f, -0.701030314f),
         PxVec3(0.00880673155f, -0.999961019f, -0.000623685424f), 1.10000002f},
        {PxVec3(105.577507f, 1.5064857f, 0.701550722f),
         PxVec3(0.00880673155f, -0.999961019f, -0.000623685424f), 1.10000002f},
        {PxVec3(104.377556f, 1.49591923f, 0.698966205f),
         PxVec3(0.00880673155f, -0.999961019f, -0.000623685424f), 1.10000002f},
    };
    Stage stage(0);
    // The second vector holds half extents: the floor's top is at 0 + 0.5 = 0.5, and it runs to x
    // = ±150, well past the outermost rays near ±105.6.
    stage.Box(PxVec3(0.0f, 0.0f, 0.0f), PxVec3(150.0f, 0.5f, 150.0f), false);
    // It spans x 105.5 to 106 and z 0.5 to 1, with its top at 0.3 + 0.25 = 0.55. Ray 30 starts at
    // x 105.578 and drifts to about 105.586 on the way down, so it enters through the top. Ray 28
    // has nearly the same x but lies at z -0.7, and ray 31 is over a metre short in x.
    PxRigidActor* box = stage.Box(PxVec3(105.75f, 0.3f, 0.75f), PxVec3(0.25f, 0.25f, 0.25f), false);
    const PxU32 count = sizeof(rays) / sizeof(rays[0]);
    // Sized before its address is taken: the batch writes through the raw pointer, so the vector
    // must not grow or go away until the results are read.
    std::vector<PxRaycastQueryResult> results(count);
    PxBatchQueryDesc desc(count);
    desc.userRaycastResultBuffer = results.data();
    PxBatchQuery* batch = PxCreateBatchQuery(*stage.scene, desc);
    ASSERT_NE(batch, nullptr);
    // All rays go into one batch, since the distance between them is what is tested. They are
    // queued in array order, so results[i] answers rays[i].
    for (const auto& ray : rays)
        batch->raycast(ray.origin, ray.direction, ray.length, PxFilterData());
    batch->execute();
    for (PxU32 i = 0; i < count; ++i)
    {
        SCOPED_TRACE(i);
        // The block's fields mean something only after a hit, hence an assertion that stops here.
        ASSERT_TRUE(results[i].hasBlock);
        // A ray that missed the box would still report the floor, 5 cm lower, and the tolerance of
        // 0.1 mm tells the two apart.
        EXPECT_NEAR(results[i].block.position.y, i == 30 ? 0.55f : 0.5f, 1e-4f);
    }
    EXPECT_EQ(results[30].block.actor, box);
    // Released while the stage, whose scene the batch was made on, still exists.
    batch->release();
}
