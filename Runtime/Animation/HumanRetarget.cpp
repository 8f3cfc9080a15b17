/*
 * Turns a muscle-space pose into local bone rotations and a root transform for one avatar's
 * skeleton. RetargetTo drives the work: it scales the root and goals, lays the muscles over the
 * rest pose, measures the resulting body centre and orientation, and re-expresses the hips
 * relative to them so that node 0 can carry the body. The measurements depend on the avatar's bone
 * masses and m_RootX.q, so changing either shifts the retargeted poses. Nothing is kept between
 * calls; results live in the caller's work, localPose and globalPose.
 */
#include "Runtime/Animation/HumanRetarget.h"

#include "Runtime/Animation/HumanPoseOperations.h"
#include "Runtime/Animation/HumanTables.h"
#include "Runtime/Animation/SkeletonLimbs.h"
#include "Runtime/Animation/SkeletonOperations.h"
#include "Runtime/Animation/XformMath.h"

#include <algorithm>

namespace
{
uint32_t HumanNodeCount(const Human& human)
{
    const Skeleton* skeleton = human.m_Skeleton.Get();
    return skeleton != nullptr ? skeleton->m_Count : 0;
}

bool BonePresent(const Human& human, int bone)
{
    return HumanBoneNode(human, bone) >= 0;
}

// The global translation of body bone `bone`; the origin for an absent bone, so that a broken
// record reads nothing outside the pose.
float4 BonePosition(const Human& human, const SkeletonPose& globalPose, int bone)
{
    const int32_t node = HumanBoneNode(human, bone);
    if (node < 0 || uint32_t(node) >= globalPose.m_Count)
        return float4();
    return globalPose.m_X.Get()[node].t;
}

float4 RetargetSplat(float v)
{
    return float4(v, v, v, v);
}

// The muscle triple of one bone from a muscle array: 0 for the axes without a muscle.
template <class MuscleOf> float4 BoneMuscleTriple(const float* muscles, int muscleCount, MuscleOf muscleOf)
{
    float m[3];
    for (int axis = 0; axis < 3; ++axis)
    {
        // A negative index means the axis has no muscle; the upper bound stops an index past the
        // end of the array from being read.
        const int index = muscleOf(axis);
        m[axis] = index >= 0 && index < muscleCount ? muscles[index] : 0.0f;
    }
    return float4(m[0], m[1], m[2], 0.0f);
}

// Needs a non-null skeleton, which MusclesToSkeleton has checked before calling. The smaller of
// the two node counts is the limit because a node indexes both the skeleton and the pose.
void HandMusclesToSkeleton(const Human& human, const Hand* hand, const HandPose& handPose,
                           SkeletonPose& localPose)
{
    if (hand == nullptr)
        return;
    const Skeleton& skeleton = *human.m_Skeleton.Get();
    const uint32_t count = std::min(skeleton.m_Count, localPose.m_Count);
    for (int finger = 0; finger < kHumanFingerBoneCount; ++finger)
    {
        const int32_t node = hand->m_HandBoneIndex[finger];
        if (node < 0 || uint32_t(node) >= count)
            continue;
        const float4 m = BoneMuscleTriple(handPose.m_DoFArray.data, kHandDoFCapacity,
                                          [finger](int axis) { return FingerMuscleFromBone(finger, axis); });
        SkeletonSetDoF(skeleton, localPose, m, node);
    }
}

const Axes* RetargetBoneAxes(const Human& human, int bone)
{
    // A node of 0 or more implies a skeleton, since HumanNodeCount gives 0 for a null one, so the
    // dereference below needs no check of its own.
    const int32_t node = HumanBoneNode(human, bone);
    return node >= 0 ? SkeletonNodeAxes(*human.m_Skeleton.Get(), node) : nullptr;
}
} // namespace

int32_t HumanBoneNode(const Human& human, int bone)
{
    if (bone < 0 || bone >= kHumanBodyBoneCount)
        return -1;
    const int32_t node = human.m_HumanBoneIndex[bone];
    // The sign is tested before the cast, which would turn -1 into a huge unsigned value. With 30
    // skeleton nodes a stored 29 is returned and a stored 30 becomes -1.
    return node >= 0 && uint32_t(node) < HumanNodeCount(human) ? node : -1;
}

void MusclesToSkeleton(const Human& human, const HumanPose& pose, SkeletonPose& localPose)
{
    const Skeleton* skeleton = human.m_Skeleton.Get();
    if (skeleton == nullptr)
        return;
    // Bone 0 takes no rotation from the muscles; RetargetTo places the hips from the body frame
    // instead.
    for (int bone = 1; bone < kHumanBodyBoneCount; ++bone)
    {
        const int32_t node = HumanBoneNode(human, bone);
        if (node < 0 || uint32_t(node) >= localPose.m_Count)
            continue;
        const float4 m =
            BoneMuscleTriple(pose.m_DoFArray.data, kHumanDoFCapacity,
                             [bone](int axis) { return BodyMuscleFromBone(uint32_t(bone), uint32_t(axis)); });
        SkeletonSetDoF(*skeleton, localPose, m, node);
    }
    // The flag decides whether a hand is driven, whatever its pointer holds; a null record behind
    // a set flag is skipped in the callee.
    if (human.m_HasLeftHand)
        HandMusclesToSkeleton(human, human.m_LeftHand.Get(), pose.m_LeftHandPose, localPose);
    if (human.m_HasRightHand)
        HandMusclesToSkeleton(human, human.m_RightHand.Get(), pose.m_RightHandPose, localPose);
}

// Works bone by bone: rebuilds the chain from the measuring bone to the moved bone out of
// localPose, shifts the moved bone there, then converts that one node back to local. As each round
// reads localPose again, later rounds see earlier shifts. Nodes below a moved bone keep their
// locals and so travel with it.
void ApplyTranslationDoF(const Human& human, const HumanPose& pose, SkeletonPose& localPose,
                         SkeletonPose& globalPose)
{
    const Skeleton* skeleton = human.m_Skeleton.Get();
    if (skeleton == nullptr || localPose.m_Count < skeleton->m_Count ||
        globalPose.m_Count < skeleton->m_Count)
        return;
    xform* local = localPose.m_X.Get();
    xform* global = globalPose.m_X.Get();
    for (uint32_t k = 0; k < kHumanTDoFCount; ++k)
    {
        const int bone = TDoFBone(k);
        const int measuring = TDoFParentBone(k);
        const int32_t c = HumanBoneNode(human, bone);
        const int32_t p = HumanBoneNode(human, measuring);
        if (c < 0 || p < 0)
            continue;
        // The chain from the measuring bone down to the moved bone, relative to the measuring
        // bone's parent: the translation is along the measuring bone's own axes.
        const int32_t parent = skeleton->m_Node.Get()[p].m_ParentId;
        // With an identity parent, local[p] can serve directly as the global transform of p. A
        // measuring bone at the top has parent -1 and nothing to reset.
        if (parent >= 0 && parent < p)
            global[parent] = xform();
        global[p] = local[p];
        SkeletonPoseComputeGlobalChain(*skeleton, localPose, globalPose, c, p);
        const float4 q = BoneAxesRotation(human, measuring, global[p].q);
        // The stored translation is in units of the rig's scale: with m_Scale 0.9, a bone scale of
        // 1 and a value of 0.1, the shift is 0.09 before q turns it.
        global[c].t = global[c].t + QuatRotate(q, (human.m_Scale * pose.m_TDoFArray[k]) * global[p].s);
        SkeletonPoseComputeLocalChain(*skeleton, globalPose, localPose, c, c);
    }
}

// `work` must not be `limbPose`, which is read again after `work` has been overwritten. When a
// guard fails, the outputs are left untouched.
void RetargetTo(const Human& human, const HumanPose& pose, const HumanPose* limbPose, const xform& rootX,
                HumanPose& work, SkeletonPose& localPose, SkeletonPose& globalPose)
{
    const Skeleton* skeleton = human.m_Skeleton.Get();
    const SkeletonPose* restPose = human.m_SkeletonPose.Get();
    if (skeleton == nullptr || restPose == nullptr || localPose.m_Count < skeleton->m_Count ||
        globalPose.m_Count < skeleton->m_Count || skeleton->m_Count == 0)
        return;

    HumanPoseCopy(work, pose, false);
    // Scaling comes before rootX, so rootX stays in the avatar's own units. HumanSetupAxes sets
    // m_Scale to the rest height of the centre of mass, so a root height of 1 becomes 0.95 on a
    // rig whose centre rests at 0.95.
    work.m_RootX.t = work.m_RootX.t * RetargetSplat(human.m_Scale);
    work.m_RootX = XformMul(rootX, work.m_RootX);

    const HumanPose& goalSource = limbPose != nullptr ? *limbPose : pose;
    for (int goal = 0; goal < kHumanGoalCapacity; ++goal)
    {
        xform x = goalSource.m_GoalArray[goal].m_X;
        x.t = x.t * RetargetSplat(human.m_Scale);
        x = XformMul(rootX, x);
        if (goal == kLeftFootGoal || goal == kRightFootGoal)
        {
            // The goal holds the sole; the limb reaches for the ankle above it.
            const float length = FootBottomHeight(human, goal == kLeftFootGoal);
            // With a length of 0.08, a goal scale of 1 and no rotation, the target moves by -0.08
            // along x; x.q turns that shift with the foot.
            x.t = x.t + QuatRotate(x.q, float4(-length * x.s.x, 0.0f, 0.0f, 0.0f));
        }
        work.m_GoalArray[goal].m_X = x;
    }

    // The muscles rotate mapped bones only, so the other nodes, and the translations and scales,
    // come from this copy. Folding must run before the muscles are read from `work`.
    SkeletonPoseCopy(*restPose, localPose);
    FoldMissingBoneMuscles(human.m_HumanBoneIndex, work);
    MusclesToSkeleton(human, work, localPose);
    SkeletonPoseComputeGlobal(*skeleton, localPose, globalPose);

    // Storing the hips relative to the measured body frame makes node 0 stand for the centre of
    // mass, so the skeleton's centre and orientation land on work.m_RootX. The measurement needs
    // the global pose of these same muscles, hence the order.
    xform body;
    body.t = HumanCenterOfMass(human, globalPose);
    body.q = HumanBodyRotation(human, globalPose);
    const int32_t hips = HumanBoneNode(human, kHips);
    if (hips >= 0)
    {
        const xform& globalHips = globalPose.m_X.Get()[hips];
        xform x = XformInvMulNoScale(body, globalHips);
        x.s = globalHips.s;
        localPose.m_X.Get()[hips] = x;
    }

    if (limbPose != nullptr)
    {
        // The body stays where the base pose put it; the limbs take the full pose's muscles.
        HumanPoseCopy(work, *limbPose, true);
        // The copy replaced the folded muscles, so folding runs again. The hips are not placed a
        // second time, so the final centre of mass may drift from the root as the limbs change.
        FoldMissingBoneMuscles(human.m_HumanBoneIndex, work);
        MusclesToSkeleton(human, work, localPose);
    }
    if (human.m_HasTDoF)
        ApplyTranslationDoF(human, work, localPose, globalPose);
    // Until here node 0 held its rest transform. That cancels out of the hips step, where body and
    // hips were both measured under it.
    localPose.m_X.Get()[0] = work.m_RootX;
}

// Absent bones read as the origin through `pos`, so the spine and chest cases test for optional
// bones first; a missing neck averaged in would drag the centre towards the origin.
float4 HumanBoneCentre(const Human& human, const SkeletonPose& globalPose, int bone)
{
    auto pos = [&](int b) { return BonePosition(human, globalPose, b); };
    switch (bone)
    {
    case kHips:
        return (pos(kLeftUpperLeg) + pos(kRightUpperLeg) + pos(kSpine)) * 0.33333334f;
    case kLeftUpperLeg:
        return (pos(kLeftUpperLeg) + pos(kLeftLowerLeg)) * 0.5f;
    case kRightUpperLeg:
        return (pos(kRightUpperLeg) + pos(kRightLowerLeg)) * 0.5f;
    case kLeftLowerLeg:
        return (pos(kLeftLowerLeg) + pos(kLeftFoot)) * 0.5f;
    case kRightLowerLeg:
        return (pos(kRightLowerLeg) + pos(kRightFoot)) * 0.5f;
    case kSpine:
        if (BonePresent(human, kChest))
            return (pos(kSpine) + pos(kChest)) * 0.5f;
        // The weights sum to 1. With both upper arms at height 1.4 and the spine at 1.0, the
        // centre lies at 1.36.
        return (pos(kLeftUpperArm) + pos(kRightUpperArm)) * 0.45f + pos(kSpine) * 0.1f;
    case kChest:
        if (BonePresent(human, kNeck) && BonePresent(human, kLeftShoulder) &&
            BonePresent(human, kRightShoulder))
            return (pos(kChest) + pos(kNeck) + pos(kLeftShoulder) + pos(kRightShoulder)) * 0.25f;
        return (pos(kLeftUpperArm) + pos(kChest) + pos(kRightUpperArm)) * 0.33333334f;
    case kNeck:
        return (pos(kNeck) + pos(kHead)) * 0.5f;
    case kLeftShoulder:
        return (pos(kLeftShoulder) + pos(kLeftUpperArm)) * 0.5f;
    case kRightShoulder:
        return (pos(kRightShoulder) + pos(kRightUpperArm)) * 0.5f;
    case kLeftUpperArm:
        return (pos(kLeftUpperArm) + pos(kLeftLowerArm)) * 0.5f;
    case kRightUpperArm:
        return (pos(kRightUpperArm) + pos(kRightLowerArm)) * 0.5f;
    // The two lower arms differ on purpose: the stored rest-pose body frames of existing
    // avatars were computed with these two formulas, and the retargeted pose must match them.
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
    float4 sum;
    float massSum = 0.0f;
    for (int bone = 0; bone < kHumanBodyBoneCount; ++bone)
    {
        if (!BonePresent(human, bone))
            continue;
        sum = sum + HumanBoneCentre(human, globalPose, bone) * human.m_HumanBoneMass[bone];
        massSum += human.m_HumanBoneMass[bone];
    }
    // Dividing by the mass actually summed means the masses need not total 1: 0.5 at height 1.0
    // and 0.3 at height 0.5 give 0.65 / 0.8 = 0.8125.
    if (massSum == 0.0f)
        return float4();
    return sum / RetargetSplat(massSum);
}

// The right vector adds the hip and shoulder lines, so a twist between them is shared. It need not
// be perpendicular to up, so x is rebuilt from up and z. The conjugate of m_RootX.q cancels the
// rest frame, so the rest pose gives identity; while m_RootX.q is identity the raw frame comes
// out, as HumanSetupAxes requires.
float4 HumanBodyRotation(const Human& human, const SkeletonPose& globalPose)
{
    auto pos = [&](int b) { return BonePosition(human, globalPose, b); };
    const float4 up = FastNormalize((pos(kLeftUpperArm) + pos(kRightUpperArm)) * 0.5f -
                                    (pos(kLeftUpperLeg) + pos(kRightUpperLeg)) * 0.5f);
    const float4 right = FastNormalize((pos(kRightUpperLeg) - pos(kLeftUpperLeg)) +
                                       (pos(kRightUpperArm) - pos(kLeftUpperArm)));
    const float4 z = FastNormalize(Cross3(right, up));
    const float4 x = Cross3(up, z);
    const float4 frame = QuatFromAxes(x, up, z);
    return FastNormalize(QuatMul(frame, QuatConj(human.m_RootX.q)));
}

float4 BoneAxesRotation(const Human& human, int bone, const float4& q)
{
    const Axes* axes = RetargetBoneAxes(human, bone);
    return FastNormalize(QuatMul(q, axes != nullptr ? axes->m_PostQ : QuatIdentity()));
}

// Undoes BoneAxesRotation for a unit m_PostQ. Both must use the same fallback for a bone without
// axes, or the pair would stop being inverse.
float4 BoneRotationFromAxes(const Human& human, int bone, const float4& qa)
{
    const Axes* axes = RetargetBoneAxes(human, bone);
    return FastNormalize(QuatMul(qa, QuatConj(axes != nullptr ? axes->m_PostQ : QuatIdentity())));
}

float4 DefaultGoalHint(const Human& human, const SkeletonPose& globalPose, int goal)
{
    switch (goal)
    {
    case kLeftHandGoal:
        return BonePosition(human, globalPose, kLeftLowerArm);
    case kRightHandGoal:
        return BonePosition(human, globalPose, kRightLowerArm);
    case kLeftFootGoal:
    case kRightFootGoal:
    {
        const bool left = goal == kLeftFootGoal;
        const int foot = left ? kLeftFoot : kRightFoot;
        const int32_t node = HumanBoneNode(human, foot);
        const float4 footRotation =
            node >= 0 && uint32_t(node) < globalPose.m_Count ? globalPose.m_X.Get()[node].q : QuatIdentity();
        const float4 a = BoneAxesRotation(human, foot, footRotation);
        // The y axis of rotation `a`, written out as the second column of its matrix. Identity
        // gives (0, 1, 0), so with a scale of 1 the hint lies 0.25 from the lower leg along
        // negative y.
        const float4 y(2.0f * (a.x * a.y - a.w * a.z), 2.0f * (a.w * a.w + a.y * a.y) - 1.0f,
                       2.0f * (a.y * a.z + a.w * a.x), 0.0f);
        return BonePosition(human, globalPose, left ? kLeftLowerLeg : kRightLowerLeg) -
               y * (0.25f * human.m_Scale);
    }
    default:
        return float4();
    }
}

// A result of 0 makes RetargetTo leave the foot goal's position as it is.
float FootBottomHeight(const Human& human, bool left)
{
    const Axes* axes = RetargetBoneAxes(human, left ? kLeftFoot : kRightFoot);
    return axes != nullptr ? axes->m_Length : 0.0f;
}
