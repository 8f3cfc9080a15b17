/*
 * Assembles avatar constants, completes ones read in an older stored form, and checks that a read
 * one stays inside its arrays. Building and conversion meet in the index maps between skeletons: a
 * forward map gives the avatar node for each human or root-motion node, and the human map is then
 * inverted, so the forward one has to exist first. An entry of -1 means no counterpart. Records
 * and index arrays come from the caller's allocator and live as long as its memory. Checking
 * changes nothing in the constant.
 */
#include "Runtime/Animation/AvatarConstant.h"

#include "Runtime/Animation/HumanSetup.h"
#include "Runtime/Animation/HumanTables.h"
#include "Runtime/Serialization/SafeBinaryRead.h"

#include <cstring>
#include <new>

namespace
{
// Returns null when the allocator has no room, so callers test the result before setting fields.
template <class T> T* NewAvatarRecord(OffsetPtrArrayAllocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(T), alignof(T));
    if (memory == nullptr)
        return nullptr;
    // Zeroing has to come before construction: the constructor then writes defaults such as
    // m_RootMotionBoneIndex = -1, which a later memset would wipe out.
    std::memset(memory, 0, sizeof(T));
    return new (memory) T();
}

// `count` entries of -1; storage that cannot be had leaves the array empty (count 0).
int32_t* NewIndexArray(uint32_t& count, OffsetPtr<int32_t>& data, uint32_t requested,
                       OffsetPtrArrayAllocator& allocator)
{
    // Count and pointer are reset before any early return, so a failed request never leaves an old
    // count beside a missing array.
    count = 0;
    data.Set(nullptr);
    if (requested == 0)
        return nullptr;
    // Widening to size_t before the multiplication keeps a large count from wrapping in 32 bits
    // where size_t is wider.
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
    // The bound is the count NewIndexArray set, not from.m_Count; after a failed allocation it is
    // 0 and the null `entries` is never touched.
    for (uint32_t i = 0; i < count; ++i)
        entries[i] = FindSkeletonNodeIndex(to, from.m_ID.Get()[i]);
}

// Inverts the human-to-avatar map into one entry per avatar node. With four avatar nodes, forward
// {2, -1, 0} gives reverse {2, -1, 0, -1}. If two human nodes name the same avatar node, the later
// one wins. Without a forward array the entries all stay -1.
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
        // The range test matters during conversion, where the forward entries come straight from
        // stored data and would otherwise index the write unchecked.
        if (j >= 0 && uint32_t(j) < constant.m_HumanSkeletonReverseIndexCount)
            reverse[j] = int32_t(i);
    }
}
} // namespace

float HumanDefaultBoneMass(int bone)
{
    // Out-of-range bones get mass 0, so BodyBoneMass only sees indices below kHumanBodyBoneCount.
    return bone >= 0 && bone < kHumanBodyBoneCount ? BodyBoneMass(bone) : 0.0f;
}

Human::Human()
{
    // The in-class initialisers have already run here, so whatever HumanSetDefaults writes
    // replaces them.
    HumanSetDefaults(*this);
}

// Runs at the end of a tolerant read, once the fields it derives from are loaded. A version 1
// constant sets both flags and goes through both steps; version 2 takes only the second. With no
// allocator the constant stays as read.
void ConvertOldAvatarConstant(AvatarConstant& constant, bool fromVersion1, bool fromVersion2,
                              OffsetPtrArrayAllocator* allocator)
{
    if (allocator == nullptr)
        return;
    const Skeleton* avatar = constant.m_AvatarSkeleton.Get();
    if (fromVersion1 && constant.m_RootMotionBoneIndex != -1 && avatar != nullptr)
    {
        // The root-motion skeleton becomes a copy of the whole avatar skeleton, so node numbers
        // agree between the two and the index map below can be the identity, with no identifier
        // lookup.
        Skeleton* copy = CopySkeleton(*avatar, *allocator);
        constant.m_RootMotionSkeleton.Set(copy);
        if (copy != nullptr)
        {
            const SkeletonPose* reference = constant.m_AvatarSkeletonPose.Get();
            SkeletonPose* pose = CreateSkeletonPose(*copy, *allocator);
            // Both counts bound the copy because the stored reference pose may be shorter than the
            // skeleton; nodes past its end keep what CreateSkeletonPose gave them.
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
    // The reverse map is derived afresh from the stored forward map, replacing any that was read.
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
    // The parts are linked, not copied, so they must outlive the constant. The root-motion pose is
    // not among the parameters and stays unset here.
    constant->m_AvatarSkeleton.Set(skeleton);
    constant->m_AvatarSkeletonPose.Set(referencePose);
    constant->m_DefaultPose.Set(defaultPose);
    constant->m_Human.Set(human);
    constant->m_RootMotionSkeleton.Set(rootMotionSkeleton);
    constant->m_RootMotionBoneIndex = rootMotionIndex;
    constant->m_RootMotionBoneX = rootMotionX;
    if (human != nullptr && !human->m_Skeleton.IsNull() && skeleton != nullptr)
    {
        // A human constant gets its forward map and then the reverse built from it. The
        // root-motion map is built only when there is no human and a root-motion node was given.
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
    // Transfer asks only for the current names; these pairs let data stored under the older names
    // reach the same fields.
    RegisterAllowNameConversion("AvatarConstant", "m_Skeleton", "m_AvatarSkeleton");
    RegisterAllowNameConversion("AvatarConstant", "m_SkeletonPose", "m_AvatarSkeletonPose");
}

namespace
{
bool CheckSkeleton(const Skeleton* skeleton, const char* which, std::string* problem)
{
    // An absent skeleton is valid; NodeCount then reports 0 nodes, which leaves -1 as the only
    // legal index into it.
    if (skeleton == nullptr)
        return true;
    // Storage is tested before the loop reads the nodes. The identifiers are included because
    // BuildIndexByIdentifier reads them without a null test.
    if (skeleton->m_Count != 0 && (skeleton->m_Node.IsNull() || skeleton->m_ID.IsNull()))
    {
        *problem = std::string(which) + " has nodes without storage";
        return false;
    }
    if (skeleton->m_AxesCount != 0 && skeleton->m_AxesArray.IsNull())
    {
        *problem = std::string(which) + " has axes without storage";
        return false;
    }
    for (uint32_t i = 0; i < skeleton->m_Count; ++i)
    {
        const SkeletonNode& node = skeleton->m_Node.Get()[i];
        // A parent must come before its child, which rules out cycles and lets a single forward
        // pass meet parents first. Node 0 can only have -1; node 3 may have -1 to 2.
        if (node.m_ParentId < -1 || node.m_ParentId >= int32_t(i))
        {
            *problem = std::string(which) + " node " + std::to_string(i) + " has parent " +
                       std::to_string(node.m_ParentId) + " outside the nodes before it";
            return false;
        }
        if (node.m_AxesId < -1 || (node.m_AxesId >= 0 && uint32_t(node.m_AxesId) >= skeleton->m_AxesCount))
        {
            *problem = std::string(which) + " node " + std::to_string(i) + " has axes " +
                       std::to_string(node.m_AxesId) + " outside its axes array";
            return false;
        }
    }
    return true;
}

// Only storage is tested. The pose's length is not compared with its skeleton's, so code walking
// both must bound by both counts.
bool CheckPose(const SkeletonPose* pose, const char* which, std::string* problem)
{
    if (pose != nullptr && pose->m_Count != 0 && pose->m_X.IsNull())
    {
        *problem = std::string(which) + " has transforms without storage";
        return false;
    }
    return true;
}

// Every entry is -1 or below `limit`.
bool CheckIndices(const int32_t* entries, uint32_t count, uint32_t limit, const char* which,
                  std::string* problem)
{
    if (count != 0 && entries == nullptr)
    {
        *problem = std::string(which) + " has entries without storage";
        return false;
    }
    for (uint32_t i = 0; i < count; ++i)
        if (entries[i] < -1 || (entries[i] >= 0 && uint32_t(entries[i]) >= limit))
        {
            *problem = std::string(which) + " entry " + std::to_string(i) + " (" +
                       std::to_string(entries[i]) + ") is outside its target";
            return false;
        }
    return true;
}

uint32_t NodeCount(const Skeleton* skeleton)
{
    return skeleton != nullptr ? skeleton->m_Count : 0;
}
} // namespace

// The tests run in order and stop at the first failure. `problem` must not be null, because a
// failure writes through it untested; on success it is left alone.
bool CheckAvatarConstant(const AvatarConstant& constant, std::string* problem)
{
    const Skeleton* avatar = constant.m_AvatarSkeleton.Get();
    if (!CheckSkeleton(avatar, "the avatar skeleton", problem) ||
        !CheckSkeleton(constant.m_RootMotionSkeleton.Get(), "the root-motion skeleton", problem) ||
        !CheckPose(constant.m_AvatarSkeletonPose.Get(), "the reference pose", problem) ||
        !CheckPose(constant.m_DefaultPose.Get(), "the default pose", problem) ||
        !CheckPose(constant.m_RootMotionSkeletonPose.Get(), "the root-motion pose", problem))
        return false;
    const uint32_t avatarNodes = NodeCount(avatar);
    if (constant.m_SkeletonNameIDCount != 0 && constant.m_SkeletonNameIDArray.IsNull())
    {
        *problem = "the node name hashes have no storage";
        return false;
    }
    if (constant.m_RootMotionBoneIndex < -1 ||
        (constant.m_RootMotionBoneIndex >= 0 && uint32_t(constant.m_RootMotionBoneIndex) >= avatarNodes))
    {
        *problem = "the root-motion node is outside the avatar skeleton";
        return false;
    }
    if (!CheckIndices(constant.m_RootMotionSkeletonIndexArray.Get(), constant.m_RootMotionSkeletonIndexCount,
                      avatarNodes, "the root-motion index array", problem) ||
        !CheckIndices(constant.m_HumanSkeletonIndexArray.Get(), constant.m_HumanSkeletonIndexCount,
                      avatarNodes, "the human index array", problem))
        return false;
    const Human* human = constant.m_Human.Get();
    // With no human there are no human nodes to point at, so the limit of 0 accepts a reverse
    // array only if its entries are all -1.
    if (human == nullptr)
        return CheckIndices(constant.m_HumanSkeletonReverseIndexArray.Get(),
                            constant.m_HumanSkeletonReverseIndexCount, 0, "the human reverse index array",
                            problem);
    const Skeleton* humanSkeleton = human->m_Skeleton.Get();
    const uint32_t humanNodes = NodeCount(humanSkeleton);
    // The limits differ by target: reverse and bone entries index human nodes, while collider
    // entries index the collider array. The constants 24 match the inline tables in Human.
    if (!CheckSkeleton(humanSkeleton, "the human skeleton", problem) ||
        !CheckPose(human->m_SkeletonPose.Get(), "the human pose", problem) ||
        !CheckIndices(constant.m_HumanSkeletonReverseIndexArray.Get(),
                      constant.m_HumanSkeletonReverseIndexCount, humanNodes, "the human reverse index array",
                      problem) ||
        !CheckIndices(human->m_HumanBoneIndex, 24, humanNodes, "the human bone index", problem) ||
        !CheckIndices(human->m_ColliderIndex, 24, human->m_ColliderCount, "the collider index", problem))
        return false;
    if ((human->m_HandlesCount != 0 && human->m_Handles.IsNull()) ||
        (human->m_ColliderCount != 0 && human->m_ColliderArray.IsNull()))
    {
        *problem = "the human's handles or colliders have no storage";
        return false;
    }
    // A missing hand is accepted. Both hands share one message, so it does not tell which side
    // failed.
    for (const Hand* hand : {human->m_LeftHand.Get(), human->m_RightHand.Get()})
        if (hand != nullptr &&
            !CheckIndices(hand->m_HandBoneIndex, 15, humanNodes, "a hand bone index", problem))
            return false;
    return true;
}
