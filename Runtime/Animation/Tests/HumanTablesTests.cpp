// The humanoid rig tables and the muscle-space conversion of one bone.

#include "Runtime/Animation/HumanTables.h"
#include "Runtime/Animation/Tests/EvaluationTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace evaltest;

TEST(HumanTables, BonesMusclesAndTheirMaps)
{
    int required = 0;
    float mass = 0.0f;
    for (int b = 0; b < kHumanBodyBoneCount; ++b)
    {
        required += IsRequiredBodyBone(uint32_t(b)) ? 1 : 0;
        mass += BodyBoneMass(b);
    }
    EXPECT_EQ(kHumanRequiredBoneCount, required);
    EXPECT_NEAR(82.5f, mass, 1e-4f);
    EXPECT_FALSE(IsRequiredBodyBone(24));
    EXPECT_STREQ("LeftUpperArm", BodyBoneName(kLeftUpperArm));
    EXPECT_EQ(kChest, BodyBoneParent(kLeftShoulder));
    EXPECT_STREQ("Left Upper Leg Front-Back", BodyMuscleName(18));
    EXPECT_STREQ("Spread", FingerMuscleName(1));
    EXPECT_STREQ("Intermediate", PhalangeName(1));
    EXPECT_EQ(-90.0f, MuscleDefaultMin(18));
    EXPECT_EQ(50.0f, MuscleDefaultMax(18));
    EXPECT_EQ(-7.5f, MuscleDefaultMin(52 + 4 * 2 + 1)) << "left middle spread";
    EXPECT_EQ(35.0f, MuscleDefaultMax(72 + 3)) << "right thumb 3 stretched";

    EXPECT_EQ(-1, BodyMuscleFromBone(24, 0));
    EXPECT_EQ(-1, BodyMuscleFromBone(0, 3));
    EXPECT_EQ(-1, BodyMuscleFromBone(kHips, 0));
    EXPECT_EQ(-1, TDoFBone(7));
    EXPECT_EQ(kRightShoulder, TDoFBone(6));
    EXPECT_EQ(-1, BodyBoneFromMuscle(52));
    // Every muscle maps back to its bone, over the full spaces too.
    int muscles = 0;
    for (int bone = 0; bone < kHumanBoneCount; ++bone)
        for (int axis = 0; axis < 3; ++axis)
        {
            const int m = HumanMuscleFromBone(bone, axis);
            if (m == -1)
                continue;
            ++muscles;
            EXPECT_EQ(bone, HumanBoneFromMuscle(m)) << "muscle " << m;
        }
    EXPECT_EQ(kHumanMuscleCount, muscles);
    EXPECT_EQ(-1, HumanBoneFromMuscle(92));
    EXPECT_EQ(-1, HumanMuscleFromBone(54, 0));
}

TEST(HumanTables, LimitProjection)
{
    Limit limit;
    limit.m_Min = float4(-2.0f, 0.0f, 1.0f, 0.0f);
    limit.m_Max = float4(4.0f, 0.0f, -1.0f, 0.0f);
    ExpectNear4(float4(-1.0f, 0.0f, -0.5f, 0.0f), LimitProject(limit, float4(-0.5f, -0.5f, -0.5f, 0.0f)),
                0.0f);
    ExpectNear4(float4(2.0f, 0.0f, 0.5f, 0.0f), LimitProject(limit, float4(0.5f, 0.5f, 0.5f, 0.0f)), 0.0f);
    ExpectNear4(float4(-0.25f, 0.0f, -0.5f, 0.0f), LimitUnproject(limit, float4(-0.5f, -0.5f, -0.5f, 0.0f)),
                0.0f);
}

TEST(HumanTables, MuscleToRotationAndBack)
{
    // An upper-leg record (swing ⊗ twist) with a pre-rotation, the same as twist ⊗ swing, and the
    // record of a node without axes (Euler angles, limits passing through).
    Axes leg;
    leg.m_PreQ = FastNormalize(float4(-0.268f, 0.0f, 0.0f, 1.0f));
    leg.m_PostQ = FastNormalize(float4(0.0f, 0.1f, 0.0f, 1.0f));
    leg.m_Sgn = float4(1.0f, -1.0f, 1.0f, 1.0f);
    leg.m_Limit.m_Min = float4(-1.047f, -1.047f, -1.571f, 0.0f);
    leg.m_Limit.m_Max = float4(1.047f, 1.047f, 0.873f, 0.0f);
    Axes rolled = leg;
    rolled.m_Type = kAxesRollZY;
    const Axes none = NoAxes();
    struct Case
    {
        const char* name;
        const Axes* axes;
        float tolerance;
    };
    // The Euler decomposition goes through the polynomial atan2, whose error reaches 0.005 rad.
    const Case cases[] = {
        {"ZY roll", &leg, 0.003f}, {"roll ZY", &rolled, 0.003f}, {"no axes (Euler)", &none, 0.006f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        float worst = 0.0f;
        for (float x = -1.0f; x <= 1.0f; x += 0.25f)
            for (float y = -1.0f; y <= 1.0f; y += 0.25f)
                for (float z = -1.0f; z <= 1.0f; z += 0.25f)
                {
                    const float4 m(x, y, z, 0.0f);
                    const float4 back = RotationToMuscle(*c.axes, MuscleToRotation(*c.axes, m));
                    worst = std::max(
                        {worst, std::fabs(back.x - x), std::fabs(back.y - y), std::fabs(back.z - z)});
                    EXPECT_EQ(0.0f, back.w);
                }
        EXPECT_LE(worst, c.tolerance);
    }
    // Zero muscles give the pre-rotation times the inverse post-rotation.
    ExpectNear4(FastNormalize(QuatMul(leg.m_PreQ, QuatConj(leg.m_PostQ))), MuscleToRotation(leg, float4()));
    // A lane whose limit is 0 on both sides always yields 0 (the lower leg's y).
    Axes knee = leg;
    knee.m_Limit.m_Min.y = knee.m_Limit.m_Max.y = 0.0f;
    EXPECT_EQ(0.0f, RotationToMuscle(knee, MuscleToRotation(knee, float4(0.2f, 0.9f, 0.1f, 0.0f))).y);
    // Values far past the limits stay finite.
    const float4 q = MuscleToRotation(leg, float4(40.0f, -40.0f, 40.0f, 0.0f));
    EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.w));
    EXPECT_NEAR(1.0f, Dot4(q, q), 1e-3f);
}
