#include "Runtime/Animation/AvatarConstant.h"

#include "Runtime/Animation/HumanTables.h"
#include "Runtime/Serialization/SafeBinaryRead.h"

#include <cstring>
#include <new>

namespace
{
template <class T> T* NewAvatarRecord(OffsetPtrArrayAllocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(T), alignof(T));
    if (memory == nullptr)
        return nullptr;
    std::memset(memory, 0, sizeof(T));
    return new (memory) T();
}

// `count` entries of -1; storage that cannot be had leaves the array empty (count 0).
int32_t* NewIndexArray(uint32_t& count, OffsetPtr<int32_t>& data, uint32_t requested,
                       OffsetPtrArrayAllocator& allocator)
{
    count = 0;
    data.Set(nullptr);
    if (requested == 0)
        return nullptr;
    auto* entries = static_cast<int32_t*>(allocator.Allocate(size_t(requested) * sizeof(int32_t), 4));
    if (entries == nullptr)
        return nullptr;
    std::fill(entries, entries + requested, -1);
    data.Set(entries);
    count = requested;
    return entries;
}

// Entry i: the node of `to` whose identifier is node i's of `from`, -1 when none.
void BuildIndexByIdentifier(const Skeleton& from, const Skeleton& to, uint32_t& count,
                            OffsetPtr<int32_t>& data, OffsetPtrArrayAllocator& allocator)
{
    int32_t* entries = NewIndexArray(count, data, from.m_Count, allocator);
    for (uint32_t i = 0; i < count; ++i)
        entries[i] = FindSkeletonNodeIndex(to, from.m_ID.Get()[i]);
}

void BuildReverseIndex(AvatarConstant& constant, OffsetPtrArrayAllocator& allocator)
{
    const Skeleton* avatar = constant.m_AvatarSkeleton.Get();
    int32_t* reverse =
        NewIndexArray(constant.m_HumanSkeletonReverseIndexCount, constant.m_HumanSkeletonReverseIndexArray,
                      avatar != nullptr ? avatar->m_Count : 0, allocator);
    const int32_t* forward = constant.m_HumanSkeletonIndexArray.Get();
    for (uint32_t i = 0; reverse != nullptr && forward != nullptr && i < constant.m_HumanSkeletonIndexCount;
         ++i)
    {
        const int32_t j = forward[i];
        if (j >= 0 && uint32_t(j) < constant.m_HumanSkeletonReverseIndexCount)
            reverse[j] = int32_t(i);
    }
}
} // namespace

float HumanDefaultBoneMass(int bone)
{
    return bone >= 0 && bone < kHumanBodyBoneCount ? BodyBoneMass(bone) : 0.0f;
}

Human::Human()
{
    float sum = 0.0f;
    for (int b = 0; b < kHumanBodyBoneCount; ++b)
        sum += HumanDefaultBoneMass(b);
    for (int b = 0; b < kHumanBodyBoneCount; ++b)
    {
        m_HumanBoneIndex[b] = -1;
        m_ColliderIndex[b] = -1;
        m_HumanBoneMass[b] = HumanDefaultBoneMass(b) / sum;
    }
}

void ConvertOldAvatarConstant(AvatarConstant& constant, bool fromVersion1, bool fromVersion2,
                              OffsetPtrArrayAllocator* allocator)
{
    if (allocator == nullptr)
        return;
    const Skeleton* avatar = constant.m_AvatarSkeleton.Get();
    if (fromVersion1 && constant.m_RootMotionBoneIndex != -1 && avatar != nullptr)
    {
        Skeleton* copy = CopySkeleton(*avatar, *allocator);
        constant.m_RootMotionSkeleton.Set(copy);
        if (copy != nullptr)
        {
            const SkeletonPose* reference = constant.m_AvatarSkeletonPose.Get();
            SkeletonPose* pose = CreateSkeletonPose(*copy, *allocator);
            for (uint32_t i = 0;
                 pose != nullptr && reference != nullptr && i < pose->m_Count && i < reference->m_Count; ++i)
                pose->m_X.Get()[i] = reference->m_X.Get()[i];
            constant.m_RootMotionSkeletonPose.Set(pose);
            int32_t* identity =
                NewIndexArray(constant.m_RootMotionSkeletonIndexCount,
                              constant.m_RootMotionSkeletonIndexArray, avatar->m_Count, *allocator);
            for (uint32_t i = 0; identity != nullptr && i < constant.m_RootMotionSkeletonIndexCount; ++i)
                identity[i] = int32_t(i);
        }
    }
    const Human* human = constant.m_Human.Get();
    if (fromVersion2 && human != nullptr && !human->m_Skeleton.IsNull() && human->m_Skeleton->m_Count > 0)
        BuildReverseIndex(constant, *allocator);
}

AvatarConstant* CreateAvatarConstant(Skeleton* skeleton, SkeletonPose* referencePose,
                                     SkeletonPose* defaultPose, Human* human, Skeleton* rootMotionSkeleton,
                                     int32_t rootMotionIndex, const xform& rootMotionX,
                                     OffsetPtrArrayAllocator& allocator)
{
    AvatarConstant* constant = NewAvatarRecord<AvatarConstant>(allocator);
    if (constant == nullptr)
        return nullptr;
    constant->m_AvatarSkeleton.Set(skeleton);
    constant->m_AvatarSkeletonPose.Set(referencePose);
    constant->m_DefaultPose.Set(defaultPose);
    constant->m_Human.Set(human);
    constant->m_RootMotionSkeleton.Set(rootMotionSkeleton);
    constant->m_RootMotionBoneIndex = rootMotionIndex;
    constant->m_RootMotionBoneX = rootMotionX;
    if (human != nullptr && !human->m_Skeleton.IsNull() && skeleton != nullptr)
    {
        BuildIndexByIdentifier(*human->m_Skeleton, *skeleton, constant->m_HumanSkeletonIndexCount,
                               constant->m_HumanSkeletonIndexArray, allocator);
        BuildReverseIndex(*constant, allocator);
    }
    else if (human == nullptr && rootMotionIndex != -1 && rootMotionSkeleton != nullptr &&
             skeleton != nullptr)
        BuildIndexByIdentifier(*rootMotionSkeleton, *skeleton, constant->m_RootMotionSkeletonIndexCount,
                               constant->m_RootMotionSkeletonIndexArray, allocator);
    return constant;
}

void RegisterAvatarConstantNameConversions()
{
    RegisterAllowNameConversion("AvatarConstant", "m_Skeleton", "m_AvatarSkeleton");
    RegisterAllowNameConversion("AvatarConstant", "m_SkeletonPose", "m_AvatarSkeletonPose");
}
