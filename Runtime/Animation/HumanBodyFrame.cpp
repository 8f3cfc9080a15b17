/*
 * Measures where a human pose's body is and which way it faces, from node positions alone.
 * HumanCenterOfMass asks HumanBoneCentre for one point per mapped bone and averages the points by
 * bone mass, while HumanBodyRotation builds an axis frame from the four upper-limb positions. Both
 * read through BonePosition, which takes globals, so the pose must have been brought up to date
 * before the call. Nothing here writes to the pose or the Human record.
 */
#include "Runtime/Animation/HumanBodyFrame.h"

#include "Runtime/Animation/HumanTables.h"
#include "Runtime/Animation/SkeletonLimbs.h"
#include "Runtime/Animation/XformMath.h"

namespace
{
// The global position of the node of body bone `bone`; zero when the bone is unmapped or its
// node lies outside the pose (the callers only combine mapped bones).
float4 BonePosition(const Human& human, const SkeletonPose& pose, int bone)
{
    const int32_t node = human.m_HumanBoneIndex[bone];
    if (node < 0 || uint32_t(node) >= pose.m_Count)
        return float4(0.0f, 0.0f, 0.0f, 0.0f);
    return pose.m_X.Get()[node].t;
}

bool Mapped(const Human& human, int bone)
{
    return human.m_HumanBoneIndex[bone] >= 0;
}
} // namespace

float4 HumanBoneCentre(const Human& human, const SkeletonPose& globalPose, int bone)
{
    auto pos = [&](int b) { return BonePosition(human, globalPose, b); };
    switch (bone)
    {
    case kHips:
        return (pos(kLeftUpperLeg) + pos(kRightUpperLeg) + pos(kSpine)) * 0.33333334f;
    case kLeftUpperLeg:
    case kRightUpperLeg:
        // The step of 2 relies on left and right bones alternating in the numbering, so the next
        // joint on the same side is two entries on.
        return (pos(bone) + pos(bone + 2)) * 0.5f;
    case kLeftLowerLeg:
    case kRightLowerLeg:
        return (pos(bone) + pos(bone + 2)) * 0.5f;
    case kSpine:
        if (Mapped(human, kChest))
            return (pos(kSpine) + pos(kChest)) * 0.5f;
        // Without a chest the upper arms stand in for the segment's far end. The weights still sum
        // to one: 2 * 0.45 + 0.1.
        return (pos(kLeftUpperArm) + pos(kRightUpperArm)) * 0.45f + pos(kSpine) * 0.1f;
    case kChest:
        if (Mapped(human, kNeck) && Mapped(human, kLeftShoulder) && Mapped(human, kRightShoulder))
            return (pos(kChest) + pos(kNeck) + pos(kLeftShoulder) + pos(kRightShoulder)) * 0.25f;
        return (pos(kLeftUpperArm) + pos(kChest) + pos(kRightUpperArm)) * 0.33333334f;
    case kNeck:
        return (pos(kNeck) + pos(kHead)) * 0.5f;
    case kLeftShoulder:
    case kRightShoulder:
        return (pos(bone) + pos(bone + 2)) * 0.5f;
    case kLeftUpperArm:
    case kRightUpperArm:
        return (pos(bone) + pos(bone + 2)) * 0.5f;
    // The two lower arms differ on purpose: the stored rest frames of existing avatars were
    // measured this way.
    case kLeftLowerArm:
        return (pos(kLeftHand) + pos(kLeftUpperArm)) * 0.5f;
    case kRightLowerArm:
        return (pos(kRightHand) + pos(kRightLowerArm)) * 0.5f;
    default:
        return pos(bone);
    }
}

float4 HumanCenterOfMass(const Human& human, const SkeletonPose& globalPose)
{
    float4 sum(0.0f, 0.0f, 0.0f, 0.0f);
    float massSum = 0.0f;
    for (int b = 0; b < kHumanBodyBoneCount; ++b)
    {
        if (!Mapped(human, b))
            continue;
        sum = sum + HumanBoneCentre(human, globalPose, b) * human.m_HumanBoneMass[b];
        massSum += human.m_HumanBoneMass[b];
    }
    // No mapped bone, or only zero masses, gives the origin instead of a division by zero.
    if (massSum == 0.0f)
        return float4(0.0f, 0.0f, 0.0f, 0.0f);
    return sum / float4(massSum, massSum, massSum, massSum);
}

float4 HumanBodyRotation(const Human& human, const SkeletonPose& globalPose)
{
    auto pos = [&](int b) { return BonePosition(human, globalPose, b); };
    const float4 up = FastNormalize((pos(kLeftUpperArm) + pos(kRightUpperArm)) * 0.5f -
                                    (pos(kLeftUpperLeg) + pos(kRightUpperLeg)) * 0.5f);
    const float4 right = FastNormalize((pos(kRightUpperLeg) - pos(kLeftUpperLeg)) +
                                       (pos(kRightUpperArm) - pos(kLeftUpperArm)));
    // The measured right axis need not be perpendicular to up, so it only fixes the plane. Up is
    // kept exactly and the other two axes are rebuilt around it.
    const float4 z = FastNormalize(Cross3(right, up));
    // Up and z are perpendicular unit vectors here, so the product needs no normalising.
    const float4 x = Cross3(up, z);
    const float4 frame = QuatFromAxes(x, up, z);
    // The rest rotation is divided out on the right: a pose whose frame equals m_RootX.q gives
    // identity.
    return FastNormalize(QuatMul(frame, QuatConj(human.m_RootX.q)));
}
