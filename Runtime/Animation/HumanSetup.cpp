#include "Runtime/Animation/HumanSetup.h"

#include "Runtime/Animation/HumanTables.h"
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
    for (uint32_t i = 0; i < count; ++i)
        new (elements + i) T();
    data.Set(elements);
    storedCount = count;
}

void FoldMass(Human& human, int from, int to)
{
    if (human.m_HumanBoneIndex[from] >= 0)
        return;
    human.m_HumanBoneMass[to] += human.m_HumanBoneMass[from];
    human.m_HumanBoneMass[from] = 0.0f;
}
} // namespace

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
        human.m_HumanBoneIndex[b] = -1;
        human.m_ColliderIndex[b] = -1;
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

void FoldMissingBoneMasses(Human& human)
{
    FoldMass(human, kNeck, kChest);
    FoldMass(human, kLeftShoulder, kChest);
    FoldMass(human, kRightShoulder, kChest);
    FoldMass(human, kChest, kSpine);
    FoldMass(human, kLeftToes, kLeftFoot);
    FoldMass(human, kRightToes, kRightFoot);
}

void HumanSetupAxes(Human& human, const SkeletonPose& globalRestPose)
{
    human.m_RootX = xform();
    const Skeleton* skeleton = human.m_Skeleton.Get();
    SkeletonPose* local = human.m_SkeletonPose.Get();
    if (skeleton == nullptr)
        return;
    const int hips = human.m_HumanBoneIndex[kHips];
    if (hips >= 0 && uint32_t(hips) < globalRestPose.m_Count)
    {
        const float4 position = globalRestPose.m_X.Get()[hips].t;
        human.m_RootX.t = float4(position.x, position.y, position.z, 0.0f);
        human.m_Scale = position.y;
    }
    if (local != nullptr)
        SkeletonPoseComputeLocal(*skeleton, globalRestPose, *local);
}

void HumanSetupColliders(Human& human, const SkeletonPose&)
{
    uint32_t slot = 0;
    for (int b = 0; b < kHumanBodyBoneCount; ++b)
    {
        human.m_ColliderIndex[b] = -1;
        if (human.m_HumanBoneIndex[b] >= 0 && slot < human.m_ColliderCount)
            human.m_ColliderIndex[b] = int32_t(slot++);
    }
}

void HandSetupAxes(Hand&, const SkeletonPose&, const Skeleton&, bool) {}
