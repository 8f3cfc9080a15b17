// Limb operations and axes set-up: two-bone IK with its weights, the bend hint, the stretch,
// bone axis alignment, the law of cosines and SetupAxes' records and frames.

#include "Runtime/Animation/ChainedBlockAllocator.h"
#include "Runtime/Animation/SkeletonLimbs.h"
#include "Runtime/Animation/Tests/EvaluationTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace evaltest;

namespace
{
constexpr float kPi = 3.14159265f;

// Root, upper leg (top), lower leg (middle), foot (end): each bone 1 long along −y, the knee bent
// by `knee` radians about x.
struct Leg
{
    ChainedBlockAllocator allocator{1 << 14};
    Skeleton* skeleton = nullptr;
    SkeletonPose* local = nullptr;
    SkeletonPose* global = nullptr;
    explicit Leg(float knee, float hipTwist = 0.0f)
    {
        skeleton = CreateSkeleton(4, 0, allocator);
        for (int32_t i = 0; i < 4; ++i)
        {
            skeleton->m_Node.Get()[i].m_ParentId = i - 1;
            skeleton->m_ID.Get()[i] = uint32_t(i);
        }
        local = CreateSkeletonPose(*skeleton, allocator);
        global = CreateSkeletonPose(*skeleton, allocator);
        xform* l = local->m_X.Get();
        l[0].t = float4(0.0f, 2.0f, 0.0f, 0.0f);
        l[1].q = FastNormalize(float4(0.0f, std::sin(hipTwist / 2), 0.0f, std::cos(hipTwist / 2)));
        l[2].t = float4(0.0f, -1.0f, 0.0f, 0.0f);
        l[2].q = float4(std::sin(knee / 2), 0.0f, 0.0f, std::cos(knee / 2));
        l[3].t = float4(0.0f, -1.0f, 0.0f, 0.0f);
        Refresh();
    }
    void Refresh() { SkeletonPoseComputeGlobal(*skeleton, *local, *global); }
    const xform& G(int i) const { return global->m_X.Get()[i]; }
    xform& L(int i) { return local->m_X.Get()[i]; }
};

// Same rotation, either sign.
void ExpectSameRotation(const float4& a, const float4& b, float tolerance = 1e-4f)
{
    EXPECT_NEAR(1.0f, std::fabs(Dot4(a, b)), tolerance) << a.x << " " << a.y << " " << a.z << " " << a.w;
}

float AngleBetween(const float4& a, const float4& b)
{
    return std::acos(std::min(1.0f, std::max(-1.0f, Dot4(a, b) / (Length4(a) * Length4(b)))));
}
} // namespace

TEST(SkeletonLimbs, LawOfCosinesAngle)
{
    const float4 angle = LawOfCosinesAngle(float4(3.0f, 1.0f, 1.0f, 1.0f), float4(4.0f, 1.0f, 1.0f, 1.0f),
                                           float4(5.0f, 1.0f, 3.0f, 0.0f));
    EXPECT_NEAR(kPi / 2, angle.x, 2e-3f) << "3, 4, 5";
    EXPECT_NEAR(kPi / 3, angle.y, 2e-3f) << "equilateral";
    EXPECT_NEAR(kPi, angle.z, 2e-3f) << "beyond reach: held straight";
    EXPECT_NEAR(0.0f, angle.w, 2e-3f) << "closed";
    // Sides of length 0 give a finite angle, so a collapsed limb cannot put NaN into a pose.
    const float4 collapsed = LawOfCosinesAngle(float4(0.0f, 0.0f, 1.0f, 0.0f), float4(0.0f, 1.0f, 0.0f, 0.0f),
                                               float4(0.0f, 2.0f, 2.0f, 1.0f));
    EXPECT_NEAR(kPi / 2, collapsed.x, 2e-3f);
    EXPECT_NEAR(kPi, collapsed.y, 2e-3f);
    EXPECT_NEAR(kPi, collapsed.z, 2e-3f);
    EXPECT_NEAR(kPi, collapsed.w, 2e-3f);
}

TEST(SkeletonLimbs, TwoBoneIKWeights)
{
    const float knee = 0.6f;
    const float4 goal(0.0f, 0.6f, 0.5f, 0.0f);

    Leg full(knee, 0.3f);
    SolveTwoBoneIK(*full.skeleton, 1, 2, 3, goal, 1.0f, *full.local, *full.global);
    full.Refresh();
    EXPECT_LT(Length4(full.G(3).t - goal), 0.02f) << "the foot reaches the goal";

    Leg none(knee, 0.3f);
    const float4 top = none.L(1).q, middle = none.L(2).q;
    SolveTwoBoneIK(*none.skeleton, 1, 2, 3, goal, 0.0f, *none.local, *none.global);
    ExpectSameRotation(top, none.L(1).q);
    ExpectSameRotation(middle, none.L(2).q);

    // Half weight: the knee half-way between its incoming and its solved rotation.
    Leg half(knee, 0.3f);
    SolveTwoBoneIK(*half.skeleton, 1, 2, 3, goal, 0.5f, *half.local, *half.global);
    ExpectSameRotation(QuatLerp(middle, full.L(2).q, 0.5f), half.L(2).q);
}

TEST(SkeletonLimbs, TwoBoneIKTopBlendAtHalfWeight)
{
    // A goal at the foot's own distance from the hip: the knee keeps its bend (it bends about x
    // only, so it loses nothing to the DoF reduction) and only the hip turns, whatever the
    // weight. At 0.5 the hip goes 1 − 0.5^4 of the way.
    const float knee = 0.8f;
    Leg probe(knee);
    const float reach = Length4(probe.G(3).t - probe.G(1).t);
    const float4 goal = probe.G(1).t + float4(reach * std::sin(0.7f), -reach * std::cos(0.7f), 0.0f, 0.0f);

    Leg full(knee), half(knee);
    const float4 incoming = half.L(1).q;
    SolveTwoBoneIK(*full.skeleton, 1, 2, 3, goal, 1.0f, *full.local, *full.global);
    SolveTwoBoneIK(*half.skeleton, 1, 2, 3, goal, 0.5f, *half.local, *half.global);
    ExpectSameRotation(full.L(2).q, half.L(2).q);
    ExpectSameRotation(QuatLerp(full.L(1).q, incoming, 0.0625f), half.L(1).q);
    EXPECT_GT(std::fabs(Dot4(full.L(1).q, incoming)), 0.0f);
    EXPECT_LT(std::fabs(Dot4(full.L(1).q, incoming)), 0.99f) << "the hip does turn";
}

TEST(SkeletonLimbs, TwoBoneIKBeyondReachStraightens)
{
    Leg leg(0.9f);
    const float4 goal(0.0f, -5.0f, 3.0f, 0.0f);
    SolveTwoBoneIK(*leg.skeleton, 1, 2, 3, goal, 1.0f, *leg.local, *leg.global);
    leg.Refresh();
    const float4 upper = leg.G(2).t - leg.G(1).t;
    const float4 lower = leg.G(3).t - leg.G(2).t;
    EXPECT_LT(AngleBetween(upper, lower), 0.01f) << "straight";
    EXPECT_LT(AngleBetween(leg.G(3).t - leg.G(1).t, goal - leg.G(1).t), 0.01f) << "aimed at the goal";
}

TEST(SkeletonLimbs, LimbStretch)
{
    struct Case
    {
        const char* name;
        float reach; // target distance over the limb's length
        float factor;
    };
    const Case cases[] = {{"within the start of the stretch", 0.7f, 1.0f},
                          {"at 0.9 of the limb", 0.9f, 1.0125f},
                          {"far beyond", 3.0f, 1.2f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Leg leg(0.0f);
        const float4 target = leg.G(1).t + float4(0.0f, -2.0f * c.reach, 0.0f, 0.0f);
        LimbStretch(*leg.skeleton, 1, 2, 3, target, float4(0.2f, 0.2f, 0.2f, 0.2f), *leg.local, *leg.global);
        EXPECT_NEAR(-c.factor, leg.L(2).t.y, 1e-5f);
        EXPECT_NEAR(-c.factor, leg.L(3).t.y, 1e-5f);
    }
    // A limb of length 0, and a lane without stretch, change nothing and stay finite.
    Leg folded(0.0f);
    for (int i = 1; i < 4; ++i)
        folded.global->m_X.Get()[i].t = float4(0.0f, 1.0f, 0.0f, 0.0f);
    LimbStretch(*folded.skeleton, 1, 2, 3, float4(0.0f, 5.0f, 0.0f, 0.0f), float4(0.2f, 0.2f, 0.2f, 0.2f),
                *folded.local, *folded.global);
    EXPECT_EQ(-1.0f, folded.L(2).t.y);
    Leg partial(0.0f);
    const float4 atReach = partial.G(1).t + float4(0.0f, -2.0f, 0.0f, 0.0f);
    LimbStretch(*partial.skeleton, 1, 2, 3, atReach, float4(0.2f, 0.0f, 0.2f, 0.2f), *partial.local,
                *partial.global);
    EXPECT_EQ(-1.0f, partial.L(2).t.y) << "y has no stretch";
}

TEST(SkeletonLimbs, LimbHint)
{
    struct Case
    {
        const char* name;
        float knee;
        float turned; // expected share of the turn toward the hint
    };
    // The bend fraction 0.05 of the limb length 2: lim 0.1. The knee's offset from the hip-foot
    // line is sin(knee / 2) × 1.
    const Case cases[] = {{"nearly straight", 0.1f, 0.0f}, {"well bent", 1.0f, 1.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Leg leg(c.knee);
        const float4 hint = leg.G(2).t + float4(1.0f, 0.0f, 0.0f, 0.0f);
        const float4 axis = FastNormalize(leg.G(3).t - leg.G(1).t);
        auto bendOf = [&](const Leg& l)
        {
            const float4 b = l.G(2).t - l.G(1).t;
            return b - axis * Dot4(b, axis);
        };
        const float4 before = bendOf(leg);
        const float4 wanted = (hint - leg.G(1).t) - axis * Dot4(hint - leg.G(1).t, axis);
        LimbHint(*leg.skeleton, 1, 2, 3, hint, 1.0f, *leg.local, *leg.global, 0.05f);
        leg.Refresh();
        const float4 after = bendOf(leg);
        EXPECT_NEAR(AngleBetween(before, wanted) * (1.0f - c.turned), AngleBetween(after, wanted), 0.02f);
    }
}

TEST(SkeletonLimbs, AlignBoneAxis)
{
    ChainedBlockAllocator allocator(4096);
    Skeleton* s = CreateSkeleton(1, 1, allocator);
    s->m_Node.Get()[0].m_AxesId = 0;
    s->m_AxesArray.Get()[0].m_PostQ = FastNormalize(float4(0.0f, 0.0f, 0.3f, 1.0f));
    const float4 reference = FastNormalize(float4(0.2f, 0.4f, 0.1f, 1.0f));
    float4 rotation = FastNormalize(float4(-0.5f, 0.1f, 0.3f, 1.0f));
    AlignBoneAxis(*s, reference, rotation, 0);
    const float4 x(1.0f, 0.0f, 0.0f, 0.0f);
    const float4& post = s->m_AxesArray.Get()[0].m_PostQ;
    ExpectNear4(QuatRotate(QuatMul(reference, post), x), QuatRotate(QuatMul(rotation, post), x), 1e-3f);

    // A node without axes is left alone.
    s->m_Node.Get()[0].m_AxesId = -1;
    float4 untouched = rotation;
    AlignBoneAxis(*s, reference, untouched, 0);
    ExpectNear4(rotation, untouched, 0.0f);
}

TEST(SkeletonLimbs, QuatFromAxes)
{
    const float4 rotations[] = {FastNormalize(float4(0.1f, 0.2f, 0.3f, 0.9f)), float4(1.0f, 0.0f, 0.0f, 0.0f),
                                float4(0.0f, 1.0f, 0.0f, 0.0f), float4(0.0f, 0.0f, 1.0f, 0.0f),
                                FastNormalize(float4(0.7f, -0.6f, 0.2f, 0.1f))};
    for (const float4& q : rotations)
    {
        SCOPED_TRACE(testing::Message() << q.x << " " << q.y << " " << q.z << " " << q.w);
        const float4 x = QuatRotate(q, float4(1.0f, 0.0f, 0.0f, 0.0f));
        const float4 y = QuatRotate(q, float4(0.0f, 1.0f, 0.0f, 0.0f));
        const float4 z = QuatRotate(q, float4(0.0f, 0.0f, 1.0f, 0.0f));
        ExpectSameRotation(q, QuatFromAxes(x, y, z));
    }
}

TEST(SkeletonLimbs, SetupAxes)
{
    ChainedBlockAllocator allocator(1 << 14);
    Skeleton* s = CreateSkeleton(3, 2, allocator);
    s->m_Node.Get()[1].m_ParentId = 0;
    s->m_Node.Get()[2].m_ParentId = 1;
    s->m_Node.Get()[1].m_AxesId = 0;
    s->m_Node.Get()[2].m_AxesId = 1;
    SkeletonPose* pose = CreateSkeletonPose(*s, allocator);
    pose->m_X.Get()[1].t = float4(0.0f, 1.0f, 0.0f, 0.0f);
    pose->m_X.Get()[2].t = float4(0.0f, 3.0f, 0.0f, 0.0f);

    HumanBoneDefaults d{};
    d.preSeed = FastNormalize(float4(0.1f, 0.2f, 0.3f, 0.9f));
    d.referenceAxis = float4(0.0f, 0.0f, 1.0f, 0.0f);
    d.minimum = float4(-90.0f, -45.0f, -10.0f, 7.0f);
    d.maximum = float4(90.0f, 45.0f, 20.0f, 7.0f);
    d.sign = float4(1.0f, -1.0f, 1.0f, 5.0f);
    d.axesType = kAxesRollZY;
    d.mainAxis = 1;

    // Main axis +X with identity poses: the frame is the identity and the pre-rotation stays.
    SetupAxes(*s, *pose, d, 1, 2, 1, 0.5f);
    const Axes side = s->m_AxesArray.Get()[0];
    ExpectNear4(d.preSeed, side.m_PreQ);
    ExpectNear4(QuatIdentity(), side.m_PostQ);
    ExpectNear4(float4(1.0f, -1.0f, 1.0f, 1.0f), side.m_Sgn, 0.0f);
    ExpectNear4(float4(-kPi / 2, -kPi / 4, -kPi / 18, 0.0f), side.m_Limit.m_Min);
    ExpectNear4(float4(kPi / 2, kPi / 4, kPi / 9, 0.0f), side.m_Limit.m_Max);
    EXPECT_NEAR(1.0f, side.m_Length, 1e-6f) << "the child's distance 2 × |0.5|";
    EXPECT_EQ(uint32_t(kAxesRollZY), side.m_Type);

    // The side flag clear: the pre-rotation's w and the signs' x, z (and fourth lane) negated.
    SetupAxes(*s, *pose, d, 1, 2, 0, 0.5f);
    const Axes other = s->m_AxesArray.Get()[0];
    ExpectNear4(FastNormalize(float4(d.preSeed.x, d.preSeed.y, d.preSeed.z, -d.preSeed.w)), other.m_PreQ);
    ExpectNear4(float4(-1.0f, -1.0f, -1.0f, -1.0f), other.m_Sgn, 0.0f);

    // Aimed at the child (no main axis): x along +y, y = reference × x.
    d.mainAxis = 0;
    SetupAxes(*s, *pose, d, 1, 2, 1, 1.0f);
    const Axes aimed = s->m_AxesArray.Get()[0];
    ExpectNear4(float4(0.0f, 1.0f, 0.0f, 0.0f), QuatRotate(aimed.m_PostQ, float4(1.0f, 0.0f, 0.0f, 0.0f)));
    ExpectNear4(float4(-1.0f, 0.0f, 0.0f, 0.0f), QuatRotate(aimed.m_PostQ, float4(0.0f, 1.0f, 0.0f, 0.0f)));
    EXPECT_NEAR(2.0f, aimed.m_Length, 1e-6f);

    // Neither child nor main axis: x (1, 0, 0), y (0, 0, 1) and z = x × y = (0, −1, 0), a
    // rotation (not a mirror) of a quarter turn about x.
    SetupAxes(*s, *pose, d, 2, -1, 1, 1.0f);
    const Axes tip = s->m_AxesArray.Get()[1];
    ExpectSameRotation(FastNormalize(float4(1.0f, 0.0f, 0.0f, 1.0f)), tip.m_PostQ);
    ExpectNear4(float4(0.0f, -1.0f, 0.0f, 0.0f), QuatRotate(tip.m_PostQ, float4(0.0f, 0.0f, 1.0f, 0.0f)));
    EXPECT_EQ(1.0f, tip.m_Length);

    // The parent's rotation is taken out of the pre-rotation, the node's own out of the post.
    pose->m_X.Get()[0].q = FastNormalize(float4(0.0f, 0.0f, 0.5f, 1.0f));
    pose->m_X.Get()[1].q = FastNormalize(float4(0.3f, 0.0f, 0.0f, 1.0f));
    d.mainAxis = 1;
    SetupAxes(*s, *pose, d, 1, 2, 1, 1.0f);
    const Axes turned = s->m_AxesArray.Get()[0];
    ExpectSameRotation(FastNormalize(QuatMul(QuatConj(pose->m_X.Get()[0].q), d.preSeed)), turned.m_PreQ);
    ExpectSameRotation(QuatConj(pose->m_X.Get()[1].q), turned.m_PostQ);

    // A node without axes is left alone.
    s->m_Node.Get()[2].m_AxesId = -1;
    s->m_AxesArray.Get()[1].m_Length = 42.0f;
    SetupAxes(*s, *pose, d, 2, -1, 1, 1.0f);
    EXPECT_EQ(42.0f, s->m_AxesArray.Get()[1].m_Length);
}
