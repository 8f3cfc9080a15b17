/*
 * Builds the Human record that retargeting reads, and derives its measurements from a global rest
 * pose. Memory comes from the caller's allocator, and bone indices must be filled in before the
 * set-up functions run, since a negative index marks a bone as absent. Masses should be folded
 * before HumanSetupAxes, because the centre of mass it measures is weighted by them.
 * HumanSetupColliders comes after the axes, whose lengths size the colliders. The axes go into the
 * skeleton the record points to, not into the record itself.
 */
#include "Runtime/Animation/HumanSetup.h"

#include "Runtime/Animation/HumanRetarget.h"
#include "Runtime/Animation/HumanTables.h"
#include "Runtime/Animation/SkeletonLimbs.h"
#include "Runtime/Animation/SkeletonOperations.h"
#include "Runtime/Animation/XformMath.h"

#include <cstring>
#include <new>

namespace
{
// `count` default-constructed elements, 16-byte aligned; null (and a zero count) when there
// are none or the allocator has no room.
template <class T>
void NewDefaultArray(OffsetPtr<T>& data, uint32_t& storedCount, uint32_t count,
                     OffsetPtrArrayAllocator& allocator)
{
    data.Set(nullptr);
    storedCount = 0;
    if (count == 0)
        return;
    void* memory = allocator.Allocate(size_t(count) * sizeof(T), 16);
    if (memory == nullptr)
        return;
    T* elements = static_cast<T*>(memory);
    // The pointer and count are published only after the elements are constructed, so a non-zero
    // count goes with a complete array.
    for (uint32_t i = 0; i < count; ++i)
        new (elements + i) T();
    data.Set(elements);
    storedCount = count;
}

// Moves the mass instead of copying it, so the total is kept and a second call adds 0. A present
// `from` bone keeps its own mass.
void FoldMass(Human& human, int from, int to)
{
    if (human.m_HumanBoneIndex[from] >= 0)
        return;
    human.m_HumanBoneMass[to] += human.m_HumanBoneMass[from];
    human.m_HumanBoneMass[from] = 0.0f;
}
} // namespace

// Pointers are dropped, not released: the memory behind them stays with its allocator. Each count
// is zeroed along with its array so the two agree.
void HumanSetDefaults(Human& human)
{
    human.m_RootX = xform();
    human.m_Skeleton.Set(nullptr);
    human.m_SkeletonPose.Set(nullptr);
    human.m_LeftHand.Set(nullptr);
    human.m_RightHand.Set(nullptr);
    human.m_HandlesCount = 0;
    human.m_Handles.Set(nullptr);
    human.m_ColliderCount = 0;
    human.m_ColliderArray.Set(nullptr);
    // The sum is accumulated in single precision; each share is the double quotient rounded.
    float sum = 0.0f;
    for (int b = 0; b < kHumanBodyBoneCount; ++b)
        sum += HumanDefaultBoneMass(b);
    for (int b = 0; b < kHumanBodyBoneCount; ++b)
    {
        // -1 marks the bone as absent until the rig assigns a node; 0 would be a valid node.
        human.m_HumanBoneIndex[b] = -1;
        human.m_ColliderIndex[b] = -1;
        // Dividing by the sum makes the shares total about 1, whatever unit the default masses
        // use.
        human.m_HumanBoneMass[b] = float(double(HumanDefaultBoneMass(b)) / double(sum));
    }
    human.m_Scale = 1.0f;
    human.m_ArmTwist = 0.5f;
    human.m_ForeArmTwist = 0.5f;
    human.m_UpperLegTwist = 0.5f;
    human.m_LegTwist = 0.5f;
    human.m_ArmStretch = 0.05f;
    human.m_LegStretch = 0.05f;
    human.m_FeetSpacing = 0.0f;
    human.m_HasLeftHand = false;
    human.m_HasRightHand = false;
    human.m_HasTDoF = false;
}

// Only failure to allocate the record itself returns null. If an array cannot be allocated, the
// record still comes back with that array null and its count 0, so a caller that needs the handles
// or colliders must check the counts. The skeleton and rest pose are referenced and later written
// by HumanSetupAxes.
Human* CreateHuman(Skeleton* skeleton, SkeletonPose* restPose, uint32_t handlesCount, uint32_t colliderCount,
                   OffsetPtrArrayAllocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(Human), 16);
    if (memory == nullptr)
        return nullptr;
    std::memset(memory, 0, sizeof(Human));
    Human* human = new (memory) Human();
    human->m_Skeleton.Set(skeleton);
    human->m_SkeletonPose.Set(restPose);
    NewDefaultArray(human->m_Handles, human->m_HandlesCount, handlesCount, allocator);
    NewDefaultArray(human->m_ColliderArray, human->m_ColliderCount, colliderCount, allocator);
    return human;
}

Hand* CreateHand(OffsetPtrArrayAllocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(Hand), 4);
    return memory != nullptr ? new (memory) Hand() : nullptr;
}

// The order matters: neck and shoulders fold into the chest before the chest folds into the spine.
// With neck and chest both absent, a neck mass of 0.02 and a chest mass of 0.2 add 0.22 to the
// spine. Reversed, the neck's share would end on the absent chest, which HumanCenterOfMass skips.
void FoldMissingBoneMasses(Human& human)
{
    FoldMass(human, kNeck, kChest);
    FoldMass(human, kLeftShoulder, kChest);
    FoldMass(human, kRightShoulder, kChest);
    FoldMass(human, kChest, kSpine);
    FoldMass(human, kLeftToes, kLeftFoot);
    FoldMass(human, kRightToes, kRightFoot);
}

Axes HumanBoneAxes(const Human& human, int bone)
{
    const Skeleton* skeleton = human.m_Skeleton.Get();
    if (skeleton == nullptr || bone < 0 || bone >= kHumanBodyBoneCount)
        return NoAxes();
    const Axes* axes = SkeletonNodeAxes(*skeleton, human.m_HumanBoneIndex[bone]);
    return axes != nullptr ? *axes : NoAxes();
}

// Resets m_RootX first because HumanBodyRotation multiplies by the conjugate of its rotation; with
// an earlier frame left in place, a repeated set-up would measure relative to that frame. Bone
// masses and indices must already be final.
void HumanSetupAxes(Human& human, const SkeletonPose& globalRestPose)
{
    human.m_RootX = xform();
    Skeleton* skeleton = human.m_Skeleton.Get();
    if (skeleton == nullptr)
        return;
    // Both are measured while the root frame is identity.
    const float4 centre = HumanCenterOfMass(human, globalRestPose);
    const float4 rotation = HumanBodyRotation(human, globalRestPose);
    human.m_RootX.t = centre;
    human.m_RootX.q = rotation;
    human.m_RootX.s = float4(1.0f, 1.0f, 1.0f, 1.0f);
    // The height of the centre of mass above y = 0 becomes the unit of length for muscle-space
    // translations. A centre at (0, 1.02, 0.01) gives a scale of 1.02.
    human.m_Scale = centre.y;
    // Stores the same rest pose in local form, which RetargetTo copies as its starting point.
    if (SkeletonPose* local = human.m_SkeletonPose.Get())
        SkeletonPoseComputeLocal(*skeleton, globalRestPose, *local);

    auto node = [&](int bone) { return human.m_HumanBoneIndex[bone]; };
    auto present = [&](int bone) { return node(bone) >= 0; };
    for (int b = 0; b < kHumanBodyBoneCount; ++b)
    {
        if (!present(b))
            continue;
        // The switch picks, per bone, a neighbour to aim at and a signed factor. A negative factor
        // goes with a neighbour that lies behind the bone, such as the neck for the head.
        int aim = -1;
        float factor = 1.0f;
        switch (b)
        {
        case kHips:
            aim = kSpine;
            break;
        case kLeftUpperLeg:
        case kRightUpperLeg:
        case kLeftLowerLeg:
        case kRightLowerLeg:
            // Relies on the bone numbering alternating left and right, so that adding 2 stays on
            // the same side; inserting a bone into the enum would break this and the other offsets
            // below.
            aim = b + 2; // the same side's lower leg, foot
            break;
        case kLeftFoot:
        case kRightFoot:
        {
            const int32_t n = node(b);
            // A foot has no aim bone; its factor is the ankle's height above y = 0, negated, so an
            // ankle at 0.09 gives -0.09. FootBottomHeight later reads the foot's axes length as
            // the sole distance.
            factor = uint32_t(n) < globalRestPose.m_Count ? -globalRestPose.m_X.Get()[n].t.y : 0.0f;
            break;
        }
        case kSpine:
            // Takes the first present bone up the line, so a rig without a chest or neck still
            // aims the spine at the head.
            aim = present(kChest) ? kChest : present(kNeck) ? kNeck : kHead;
            break;
        case kChest:
            aim = present(kNeck) ? kNeck : kHead;
            break;
        case kNeck:
            aim = kHead;
            break;
        case kHead:
            // Without a neck the head continues the line from the chest, or from the spine.
            if (present(kNeck))
                aim = kNeck, factor = -1.0f;
            else if (present(kChest))
                aim = kChest, factor = -0.5f;
            else
                aim = kSpine, factor = -0.25f;
            break;
        case kLeftShoulder:
        case kRightShoulder:
        case kLeftUpperArm:
        case kRightUpperArm:
        case kLeftLowerArm:
        case kRightLowerArm:
            aim = b + 2; // the same side's upper arm, lower arm, hand
            break;
        case kLeftHand:
        case kRightHand:
            aim = b - 2, factor = -0.5f;
            break;
        case kLeftToes:
        case kRightToes:
            aim = b - 14, factor = 0.5f; // the same side's foot
            break;
        default: // eyes and jaw
            factor = 0.1f;
            break;
        }
        // An aim bone that is itself absent also yields -1, the same value as for bones with no
        // aim.
        const int32_t aimNode = aim >= 0 ? node(aim) : -1;
        SetupAxes(*skeleton, globalRestPose, BodyBoneDefaults(b), node(b), aimNode, 1, factor);
    }
}

namespace
{
// The field order is part of the contract: ColliderShapeOf fills this by position, so moving a
// field would silently shift the values in the table.
struct ColliderShape
{
    // Translation x and y, size x, y and z: each a factor of L (the bone length), of H (the hip
    // width) or of S (the shoulder width), as `ColliderUnit` says; a size of 0 with unit kKeep
    // keeps the constructed value.
    float tx, ty, sx, sy, sz;
    uint8_t txUnit, tyUnit, sxUnit, syUnit, szUnit;
    uint32_t type, motionX, motionY, motionZ;
    float minX, maxX, maxY, maxZ;
};
enum ColliderUnit : uint8_t
{
    kL,
    kH,
    kS,
    kOne,
    kKeep
};

// Each row reads translation, size, their units, type, three motion types, then limits. For an
// upper leg with L = 0.4, the centre sits at x = 0.2 and the size is 0.4 by 0.07 by 0.07. The
// lower arms have separate rows because their x limits mirror each other: -130 to 0 on the left, 0
// to 130 on the right.
ColliderShape ColliderShapeOf(int bone)
{
    switch (bone)
    {
    case kHips:
        return {0, 0, 1, 1, 1.5f, kL, kL, kL, kH, kH, 1, 0, 0, 0, 0, 0, 0, 0};
    case kLeftUpperLeg:
    case kRightUpperLeg:
        return {0.5f, 0, 1, 0.175f, 0.175f, kL, kL, kL, kL, kL, 4, 2, 2, 2, -70, 10, 45, 60};
    case kLeftLowerLeg:
    case kRightLowerLeg:
        return {0.5f, 0, 1, 0.175f, 0.175f, kL, kL, kL, kL, kL, 4, 2, 1, 2, 0, 130, 0, 10};
    case kLeftFoot:
    case kRightFoot:
        return {0.5f, -0.2125f, 1, 0.85f, 0.4f, kL, kS, kL, kS, kS, 1, 2, 2, 2, -45, 20, 30, 50};
    case kSpine:
        return {0.5f, 0, 1, 0.8f, 1.2f, kL, kL, kL, kH, kH, 2, 2, 2, 2, -7, 7, 7, 7};
    case kChest:
        return {0.5f, 0, 1, 0.6f, 1, kL, kL, kL, kS, kS, 1, 2, 2, 2, -11, 11, 11, 11};
    case kNeck:
        return {0.5f, 0.1f, 1, 0.33f, 0.33f, kL, kL, kL, kL, kL, 2, 2, 2, 2, -10, 10, 20, 5};
    case kHead: // the translation along the bone uses its length, the size the shoulder width
        return {0.5f, 0.12f, 0.6f, 0.45f, 0.4f, kL, kS, kS, kS, kS, 2, 2, 2, 2, -5, 8, 20, 10};
    case kLeftShoulder:
    case kRightShoulder:
        return {0.5f, 0, 1, 0.2f, 0.1f, kL, kL, kL, kS, kS, 0, 0, 0, 0, 0, 0, 0, 0};
    case kLeftUpperArm:
    case kRightUpperArm:
        return {0.5f, 0, 1, 0.25f, 0.25f, kL, kL, kL, kL, kL, 4, 2, 2, 2, -100, 100, 20, 45};
    case kLeftLowerArm:
        return {0.5f, 0, 1, 0.25f, 0.25f, kL, kL, kL, kL, kL, 4, 2, 1, 2, -130, 0, 5, 20};
    case kRightLowerArm:
        return {0.5f, 0, 1, 0.25f, 0.25f, kL, kL, kL, kL, kL, 4, 2, 1, 2, 0, 130, 5, 20};
    case kLeftHand:
    case kRightHand:
        return {0.5f, 0, 1, 0.2f, 0.5f, kL, kL, kL, kL, kL, 1, 2, 2, 2, -30, 30, 40, 25};
    case kLeftToes:
    case kRightToes:
        return {0.5f, -0.1f, 1, 0.2f, 0.4f, kL, kS, kL, kS, kS, 0, 0, 0, 0, 0, 0, 0, 0};
    default: // eyes and jaw
        return {0.5f, 0, 1, 0, 0, kL, kL, kL, kKeep, kKeep, 0, 0, 0, 0, 0, 0, 0, 0};
    }
}

// A bone that is absent or outside the pose gives 0, so the sizes measured in that width also
// become 0.
float Distance(const SkeletonPose& pose, int32_t a, int32_t b)
{
    if (a < 0 || b < 0 || uint32_t(a) >= pose.m_Count || uint32_t(b) >= pose.m_Count)
        return 0.0f;
    return Length4(pose.m_X.Get()[a].t - pose.m_X.Get()[b].t);
}
} // namespace

// Packs colliders in bone order without gaps and records each slot in m_ColliderIndex: if bones 0
// and 2 are present and 1 is not, they take slots 0 and 1. Once the array is full, the remaining
// bones keep -1.
void HumanSetupColliders(Human& human, const SkeletonPose& globalRestPose)
{
    const float H = Distance(globalRestPose, human.m_HumanBoneIndex[kLeftUpperLeg],
                             human.m_HumanBoneIndex[kRightUpperLeg]);
    const float S = Distance(globalRestPose, human.m_HumanBoneIndex[kLeftUpperArm],
                             human.m_HumanBoneIndex[kRightUpperArm]);
    HumanCollider* colliders = human.m_ColliderArray.Get();
    uint32_t slot = 0;
    for (int b = 0; b < kHumanBodyBoneCount; ++b)
    {
        human.m_ColliderIndex[b] = -1;
        if (human.m_HumanBoneIndex[b] < 0 || slot >= human.m_ColliderCount || colliders == nullptr)
            continue;
        human.m_ColliderIndex[b] = int32_t(slot);
        HumanCollider& c = colliders[slot++];
        // Resetting the slot clears values from an earlier set-up, and gives the kept sizes below
        // their constructed values.
        c = HumanCollider();
        const float L = HumanBoneAxes(human, b).m_Length;
        const ColliderShape shape = ColliderShapeOf(b);
        auto scaled = [&](float factor, uint8_t unit, float kept)
        {
            switch (unit)
            {
            case kL:
                return factor * L;
            case kH:
                return factor * H;
            case kS:
                return factor * S;
            case kOne:
                return factor;
            default:
                return kept;
            }
        };
        c.m_X.t.x = scaled(shape.tx, shape.txUnit, 0.0f);
        c.m_X.t.y = scaled(shape.ty, shape.tyUnit, 0.0f);
        // The current size is passed as the value to keep, which is how eyes and jaw retain their
        // y and z sizes.
        c.m_X.s.x = scaled(shape.sx, shape.sxUnit, c.m_X.s.x);
        c.m_X.s.y = scaled(shape.sy, shape.syUnit, c.m_X.s.y);
        c.m_X.s.z = scaled(shape.sz, shape.szUnit, c.m_X.s.z);
        c.m_Type = shape.type;
        c.m_XMotionType = shape.motionX;
        c.m_YMotionType = shape.motionY;
        c.m_ZMotionType = shape.motionZ;
        c.m_MinLimitX = shape.minX;
        c.m_MaxLimitX = shape.maxX;
        c.m_MaxLimitY = shape.maxY;
        c.m_MaxLimitZ = shape.maxZ;
    }
}

// Bones are stored three to a finger, so finger 2, joint 1 is bone 7 and aims at bone 8. The tests
// on p keep the search inside the finger: without them bone 8 would aim at bone 9, the next
// finger's first joint. A joint with no following bone uses the previous one with a factor of
// -0.75, and a lone joint has no aim.
void HandSetupAxes(Hand& hand, const SkeletonPose& globalRestPose, Skeleton& skeleton, bool left)
{
    for (int f = 0; f < 5; ++f)
        for (int p = 0; p < 3; ++p)
        {
            const int bone = 3 * f + p;
            const int32_t node = hand.m_HandBoneIndex[bone];
            if (node < 0)
                continue;
            int32_t aim = -1;
            float factor = 1.0f;
            if (p < 2 && hand.m_HandBoneIndex[bone + 1] >= 0)
                aim = hand.m_HandBoneIndex[bone + 1];
            else if (p > 0 && hand.m_HandBoneIndex[bone - 1] >= 0)
                aim = hand.m_HandBoneIndex[bone - 1], factor = -0.75f;
            SetupAxes(skeleton, globalRestPose, FingerBoneDefaults(bone), node, aim, left ? 1 : 0, factor);
        }
}
