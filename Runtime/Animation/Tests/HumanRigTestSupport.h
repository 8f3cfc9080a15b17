#pragma once
// A small humanoid rig for the retargeting and IK tests: a skeleton of root + the body bones
// asked for (T-pose, y up, the right side at +x, 1.8 units tall), parents the nearest present
// body ancestor, axes set up from each bone's defaults with the rig set-up's aims, the default
// masses folded, and the rest body frame stored in m_RootX, so that the rest pose's centre of
// mass and body rotation are the human's root. Also local/global/scratch poses and a muscle
// pose with a spread of non-zero muscles. Free of the test framework, so benchmarks use it too.

#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Animation/ChainedBlockAllocator.h"
#include "Runtime/Animation/HumanRetarget.h"
#include "Runtime/Animation/HumanSetup.h"
#include "Runtime/Animation/HumanTables.h"
#include "Runtime/Animation/SkeletonLimbs.h"
#include "Runtime/Animation/SkeletonOperations.h"
#include "Runtime/Animation/XformMath.h"

#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

namespace humanrig
{
// Rest positions of the body bones (global, T-pose).
inline float4 RestPosition(int bone)
{
    static const float kPositions[kHumanBodyBoneCount][3] = {
        {0.0f, 1.0f, 0.0f},    {-0.1f, 0.95f, 0.0f},   {0.1f, 0.95f, 0.0f},   {-0.1f, 0.5f, 0.02f},
        {0.1f, 0.5f, 0.02f},   {-0.1f, 0.08f, 0.0f},   {0.1f, 0.08f, 0.0f},   {0.0f, 1.1f, 0.0f},
        {0.0f, 1.3f, 0.0f},    {0.0f, 1.55f, 0.0f},    {0.0f, 1.65f, 0.0f},   {-0.05f, 1.5f, 0.0f},
        {0.05f, 1.5f, 0.0f},   {-0.15f, 1.5f, 0.0f},   {0.15f, 1.5f, 0.0f},   {-0.45f, 1.5f, -0.02f},
        {0.45f, 1.5f, -0.02f}, {-0.7f, 1.5f, 0.0f},    {0.7f, 1.5f, 0.0f},    {-0.1f, 0.02f, 0.12f},
        {0.1f, 0.02f, 0.12f},  {-0.03f, 1.72f, 0.08f}, {0.03f, 1.72f, 0.08f}, {0.0f, 1.62f, 0.06f}};
    return float4(kPositions[bone][0], kPositions[bone][1], kPositions[bone][2], 0.0f);
}

// The rig set-up's aim bones (the first present of the candidates, each with its length
// factor) and the factor without one.
struct AxesAim
{
    std::vector<std::pair<int, float>> candidates;
    float factorWithoutAim;
};
inline AxesAim AimOf(int bone)
{
    switch (bone)
    {
    case kHips:
        return {{{kSpine, 1.0f}}, 1.0f};
    case kLeftUpperLeg:
        return {{{kLeftLowerLeg, 1.0f}}, 1.0f};
    case kRightUpperLeg:
        return {{{kRightLowerLeg, 1.0f}}, 1.0f};
    case kLeftLowerLeg:
        return {{{kLeftFoot, 1.0f}}, 1.0f};
    case kRightLowerLeg:
        return {{{kRightFoot, 1.0f}}, 1.0f};
    // The foot's length is its height: the sole below the ankle.
    case kLeftFoot:
    case kRightFoot:
        return {{}, -RestPosition(bone).y};
    case kSpine:
        return {{{kChest, 1.0f}, {kNeck, 1.0f}, {kHead, 1.0f}}, 1.0f};
    case kChest:
        return {{{kNeck, 1.0f}, {kHead, 1.0f}}, 1.0f};
    case kNeck:
        return {{{kHead, 1.0f}}, 1.0f};
    case kHead:
        return {{{kNeck, -1.0f}, {kChest, -0.5f}, {kSpine, -0.25f}}, 1.0f};
    case kLeftShoulder:
        return {{{kLeftUpperArm, 1.0f}}, 1.0f};
    case kRightShoulder:
        return {{{kRightUpperArm, 1.0f}}, 1.0f};
    case kLeftUpperArm:
        return {{{kLeftLowerArm, 1.0f}}, 1.0f};
    case kRightUpperArm:
        return {{{kRightLowerArm, 1.0f}}, 1.0f};
    case kLeftLowerArm:
        return {{{kLeftHand, 1.0f}}, 1.0f};
    case kRightLowerArm:
        return {{{kRightHand, 1.0f}}, 1.0f};
    case kLeftHand:
        return {{{kLeftLowerArm, -0.5f}}, 1.0f};
    case kRightHand:
        return {{{kRightLowerArm, -0.5f}}, 1.0f};
    case kLeftToes:
        return {{{kLeftFoot, 0.5f}}, 1.0f};
    case kRightToes:
        return {{{kRightFoot, 0.5f}}, 1.0f};
    default:
        return {{}, 0.1f};
    }
}

struct HumanRig
{
    ChainedBlockAllocator allocator{1 << 16};
    Human* human = nullptr;
    Skeleton* skeleton = nullptr;
    SkeletonPose* rest = nullptr;
    SkeletonPose* local = nullptr;
    SkeletonPose* global = nullptr;
    SkeletonPose* scratch = nullptr;

    // Every body bone but the ones in `absent` (Jaw is always left out).
    explicit HumanRig(std::initializer_list<int> absent = {})
    {
        std::vector<bool> present(kHumanBodyBoneCount, true);
        present[kJaw] = false;
        for (int bone : absent)
            present[size_t(bone)] = false;
        std::vector<int> bones;
        for (int bone = 0; bone < kHumanBodyBoneCount; ++bone)
            if (present[size_t(bone)])
                bones.push_back(bone);
        const uint32_t count = uint32_t(bones.size()) + 1;
        skeleton = CreateSkeleton(count, count - 1, allocator);
        rest = CreateSkeletonPose(*skeleton, allocator);
        SkeletonPose* restGlobal = CreateSkeletonPose(*skeleton, allocator);
        human = CreateHuman(skeleton, rest, 0, 0, allocator);
        std::vector<int32_t> nodeOf(kHumanBodyBoneCount, -1);
        for (size_t i = 0; i < bones.size(); ++i)
            nodeOf[size_t(bones[i])] = int32_t(i) + 1;
        for (size_t i = 0; i < bones.size(); ++i)
        {
            const int bone = bones[i];
            const int32_t node = int32_t(i) + 1;
            int parentBone = BodyBoneParent(bone);
            while (parentBone >= 0 && nodeOf[size_t(parentBone)] < 0)
                parentBone = BodyBoneParent(parentBone);
            const int32_t parent = parentBone >= 0 ? nodeOf[size_t(parentBone)] : 0;
            skeleton->m_Node.Get()[node].m_ParentId = parent;
            skeleton->m_Node.Get()[node].m_AxesId = node - 1;
            skeleton->m_ID.Get()[node] = 1000u + uint32_t(bone);
            const float4 parentPosition = parentBone >= 0 ? RestPosition(parentBone) : float4();
            rest->m_X.Get()[node].t = RestPosition(bone) - parentPosition;
            human->m_HumanBoneIndex[bone] = node;
        }
        SkeletonPoseComputeGlobal(*skeleton, *rest, *restGlobal);
        for (int bone : bones)
        {
            const AxesAim aim = AimOf(bone);
            int32_t child = -1;
            float factor = aim.factorWithoutAim;
            for (const auto& [candidate, candidateFactor] : aim.candidates)
                if (nodeOf[size_t(candidate)] >= 0)
                {
                    child = nodeOf[size_t(candidate)];
                    factor = candidateFactor;
                    break;
                }
            SetupAxes(*skeleton, *restGlobal, BodyBoneDefaults(bone), nodeOf[size_t(bone)], child, 1, factor);
        }
        FoldMissingBoneMasses(*human);
        human->m_RootX.t = HumanCenterOfMass(*human, *restGlobal);
        human->m_RootX.q = HumanBodyRotation(*human, *restGlobal);
        local = CreateSkeletonPose(*skeleton, allocator);
        global = CreateSkeletonPose(*skeleton, allocator);
        scratch = CreateSkeletonPose(*skeleton, allocator);
    }

    int32_t Node(int bone) const { return human->m_HumanBoneIndex[bone]; }
    const xform& L(int bone) const { return local->m_X.Get()[Node(bone)]; }
    const xform& G(int bone) const { return global->m_X.Get()[Node(bone)]; }
    void ComputeGlobal() { SkeletonPoseComputeGlobal(*skeleton, *local, *global); }
    std::vector<xform> LocalCopy() const
    {
        return std::vector<xform>(local->m_X.Get(), local->m_X.Get() + local->m_Count);
    }
};

// A pose bending every body muscle a little (and the fingers and translations), deterministic.
inline HumanPose SpreadPose(float amount = 0.3f)
{
    HumanPose pose;
    for (int m = 0; m < kHumanDoFCapacity; ++m)
        pose.m_DoFArray[m] = amount * std::sin(1.7f * float(m) + 0.4f);
    for (int m = 0; m < kHandDoFCapacity; ++m)
    {
        pose.m_LeftHandPose.m_DoFArray[m] = amount * std::cos(0.9f * float(m));
        pose.m_RightHandPose.m_DoFArray[m] = amount * std::sin(0.7f * float(m) + 1.0f);
    }
    for (int k = 0; k < kHumanTDoFCapacity; ++k)
        pose.m_TDoFArray[k] = float4(0.01f * float(k + 1), -0.02f, 0.015f, 0.0f);
    pose.m_RootX.t = float4(0.2f, 0.9f, -0.3f, 0.0f);
    pose.m_RootX.q = FastNormalize(float4(0.0f, 0.38f, 0.0f, 0.92f));
    return pose;
}

inline bool SameXforms(const SkeletonPose& pose, const std::vector<xform>& expected)
{
    if (pose.m_Count != expected.size())
        return false;
    for (uint32_t i = 0; i < pose.m_Count; ++i)
    {
        const xform& a = pose.m_X.Get()[i];
        const xform& b = expected[i];
        if (!(a.t == b.t && a.q == b.q && a.s == b.s))
            return false;
    }
    return true;
}
} // namespace humanrig
