#pragma once
// The avatar constant: the rig an avatar asset carries (its skeleton with the reference and
// default poses, the node-name hashes, the optional humanoid part with the index maps between
// the two skeletons, and the root-motion data), in its stored form (type version 3, with the
// conversions of versions 1 and 2 done by the tolerant reader) and its blob form (BlobWrite,
// running-process layout: the blob bytes are the record). Records are plain data in a blob
// allocator (a reader's user data) and are released with it.

#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animation/SkeletonFormat.h"
#include "Runtime/Serialization/Files/BlobWrite.h"
#include "Runtime/Serialization/Files/OffsetPtrArray.h"
#include "Runtime/Serialization/SerializeTraits.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <string>
#include <vector>

namespace rigformat
{
// Pads the blob up to `field`'s offset within `record` (the record began at `start`).
template <class R, class F>
void PadToField(BlobWrite& transfer, size_t start, const R* record, const F& field)
{
    const size_t offset =
        size_t(reinterpret_cast<const char*>(&field) - reinterpret_cast<const char*>(record));
    while (transfer.GetActiveOffset() - start < offset)
    {
        uint8_t zero = 0;
        transfer.Transfer(zero, "pad");
    }
}

template <class R, class F>
void BlobField(BlobWrite& transfer, size_t start, const R* record, F& field, const char* name)
{
    PadToField(transfer, start, record, field);
    transfer.Transfer(field, name);
}

template <class R, class T>
void BlobArray(BlobWrite& transfer, size_t start, const R* record, uint32_t& count, const char* countName,
               OffsetPtr<T>& data)
{
    BlobField(transfer, start, record, count, countName);
    PadToField(transfer, start, record, data);
    transfer.TransferOffsetPtrArray(data, count, RigElementAlignment<T>());
}

// A table of kCapacity entries stored inline: its elements one after another.
template <class R, class T, size_t kCapacity>
void BlobTable(BlobWrite& transfer, size_t start, const R* record, T (&table)[kCapacity])
{
    PadToField(transfer, start, record, table);
    for (T& element : table)
        transfer.Transfer(element, "data");
}
} // namespace rigformat

// A fixed table stored as a "staticvector": written at full capacity; a stored count above the
// capacity keeps the first kCapacity elements, a shorter one leaves the rest as they were.
template <class T, size_t kCapacity> struct InlineTable
{
    T (&table)[kCapacity];
};

template <class T, size_t kCapacity> struct SerializeTraits<InlineTable<T, kCapacity>>
{
    typedef T value_type;
    static const char* GetTypeString() { return "staticvector"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr size_t kMinimumSerializedSize = 4;
    template <class TransferFunction>
    static void Transfer(InlineTable<T, kCapacity>& data, TransferFunction& transfer)
    {
        std::vector<T> elements(data.table, data.table + kCapacity);
        transfer.TransferArray(elements, 0u);
        if (transfer.IsReading())
            std::copy(elements.begin(), elements.begin() + std::min(elements.size(), kCapacity), data.table);
    }
};

template <class T, size_t kCapacity, class TransferFunction>
void TransferInlineTable(TransferFunction& transfer, T (&table)[kCapacity], const char* name)
{
    InlineTable<T, kCapacity> view{table};
    transfer.Transfer(view, name);
}

struct Hand
{
    int32_t m_HandBoneIndex[15];
    Hand() { std::fill(m_HandBoneIndex, m_HandBoneIndex + 15, -1); }
    static const char* GetTypeString() { return "Hand"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        if constexpr (std::is_same_v<TransferFunction, BlobWrite>)
            rigformat::BlobTable(transfer, transfer.GetActiveOffset(), this, m_HandBoneIndex);
        else
            TransferInlineTable(transfer, m_HandBoneIndex, "m_HandBoneIndex");
    }
};

struct Handle
{
    xform m_X;
    uint32_t m_ParentHumanIndex = 0xFFFFFFFFu;
    uint32_t m_ID = 0xFFFFFFFFu;
    static const char* GetTypeString() { return "Handle"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_X, "m_X");
        transfer.Transfer(m_ParentHumanIndex, "m_ParentHumanIndex");
        transfer.Transfer(m_ID, "m_ID");
    }
};

// A body collider of the human (its stored type keeps the name "Collider"; the C++ name is
// not the physics component's).
struct HumanCollider
{
    xform m_X;
    uint32_t m_Type = 1;
    uint32_t m_XMotionType = 0;
    uint32_t m_YMotionType = 0;
    uint32_t m_ZMotionType = 0;
    float m_MinLimitX = 0.0f;
    float m_MaxLimitX = 0.0f;
    float m_MaxLimitY = 0.0f;
    float m_MaxLimitZ = 0.0f;
    static const char* GetTypeString() { return "Collider"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_X, "m_X");
        transfer.Transfer(m_Type, "m_Type");
        transfer.Transfer(m_XMotionType, "m_XMotionType");
        transfer.Transfer(m_YMotionType, "m_YMotionType");
        transfer.Transfer(m_ZMotionType, "m_ZMotionType");
        transfer.Transfer(m_MinLimitX, "m_MinLimitX");
        transfer.Transfer(m_MaxLimitX, "m_MaxLimitX");
        transfer.Transfer(m_MaxLimitY, "m_MaxLimitY");
        transfer.Transfer(m_MaxLimitZ, "m_MaxLimitZ");
    }
};

// The default relative mass of body bone `bone` (the 24 values sum to 82.5).
float HumanDefaultBoneMass(int bone);

struct alignas(16) Human
{
    xform m_RootX;
    OffsetPtr<Skeleton> m_Skeleton;
    OffsetPtr<SkeletonPose> m_SkeletonPose;
    OffsetPtr<Hand> m_LeftHand;
    OffsetPtr<Hand> m_RightHand;
    uint32_t m_HandlesCount = 0;
    OffsetPtr<Handle> m_Handles;
    uint32_t m_ColliderCount = 0;
    OffsetPtr<HumanCollider> m_ColliderArray;
    int32_t m_HumanBoneIndex[24];
    float m_HumanBoneMass[24];
    int32_t m_ColliderIndex[24];
    float m_Scale = 1.0f;
    float m_ArmTwist = 0.5f;
    float m_ForeArmTwist = 0.5f;
    float m_UpperLegTwist = 0.5f;
    float m_LegTwist = 0.5f;
    float m_ArmStretch = 0.05f;
    float m_LegStretch = 0.05f;
    float m_FeetSpacing = 0.0f;
    bool m_HasLeftHand = false;
    bool m_HasRightHand = false;
    bool m_HasTDoF = false;

    Human();
    static const char* GetTypeString() { return "Human"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        if constexpr (std::is_same_v<TransferFunction, BlobWrite>)
        {
            const size_t start = transfer.GetActiveOffset();
            using rigformat::BlobField;
            BlobField(transfer, start, this, m_RootX, "m_RootX");
            BlobField(transfer, start, this, m_Skeleton, "m_Skeleton");
            BlobField(transfer, start, this, m_SkeletonPose, "m_SkeletonPose");
            BlobField(transfer, start, this, m_LeftHand, "m_LeftHand");
            BlobField(transfer, start, this, m_RightHand, "m_RightHand");
            rigformat::BlobArray(transfer, start, this, m_HandlesCount, "m_HandlesCount", m_Handles);
            rigformat::BlobArray(transfer, start, this, m_ColliderCount, "m_ColliderCount", m_ColliderArray);
            rigformat::BlobTable(transfer, start, this, m_HumanBoneIndex);
            rigformat::BlobTable(transfer, start, this, m_HumanBoneMass);
            rigformat::BlobTable(transfer, start, this, m_ColliderIndex);
            TransferSettings(transfer, start);
        }
        else
        {
            transfer.Transfer(m_RootX, "m_RootX");
            TransferBlobPointee(m_Skeleton, "m_Skeleton", transfer);
            TransferBlobPointee(m_SkeletonPose, "m_SkeletonPose", transfer);
            TransferBlobPointee(m_LeftHand, "m_LeftHand", transfer);
            TransferBlobPointee(m_RightHand, "m_RightHand", transfer);
            rigformat::TransferRigArray(transfer, m_Handles, m_HandlesCount, "m_Handles");
            rigformat::TransferRigArray(transfer, m_ColliderArray, m_ColliderCount, "m_ColliderArray");
            TransferInlineTable(transfer, m_HumanBoneIndex, "m_HumanBoneIndex");
            TransferInlineTable(transfer, m_HumanBoneMass, "m_HumanBoneMass");
            TransferInlineTable(transfer, m_ColliderIndex, "m_ColliderIndex");
            TransferSettings(transfer, 0);
            transfer.Align();
        }
    }

private:
    template <class TransferFunction> void TransferSettings(TransferFunction& transfer, size_t start)
    {
        auto field = [&](auto& value, const char* name)
        {
            if constexpr (std::is_same_v<TransferFunction, BlobWrite>)
                rigformat::BlobField(transfer, start, this, value, name);
            else
                transfer.Transfer(value, name);
        };
        field(m_Scale, "m_Scale");
        field(m_ArmTwist, "m_ArmTwist");
        field(m_ForeArmTwist, "m_ForeArmTwist");
        field(m_UpperLegTwist, "m_UpperLegTwist");
        field(m_LegTwist, "m_LegTwist");
        field(m_ArmStretch, "m_ArmStretch");
        field(m_LegStretch, "m_LegStretch");
        field(m_FeetSpacing, "m_FeetSpacing");
        field(m_HasLeftHand, "m_HasLeftHand");
        field(m_HasRightHand, "m_HasRightHand");
        field(m_HasTDoF, "m_HasTDoF");
    }
};

struct alignas(16) AvatarConstant;
// The tolerant reader's conversions of a stored version 1 or 2 constant, from `allocator`.
void ConvertOldAvatarConstant(AvatarConstant& constant, bool fromVersion1, bool fromVersion2,
                              OffsetPtrArrayAllocator* allocator);

struct alignas(16) AvatarConstant
{
    OffsetPtr<Skeleton> m_AvatarSkeleton;
    OffsetPtr<SkeletonPose> m_AvatarSkeletonPose;
    OffsetPtr<SkeletonPose> m_DefaultPose;
    uint32_t m_SkeletonNameIDCount = 0;
    OffsetPtr<uint32_t> m_SkeletonNameIDArray;
    OffsetPtr<Human> m_Human;
    uint32_t m_HumanSkeletonIndexCount = 0;
    OffsetPtr<int32_t> m_HumanSkeletonIndexArray;
    uint32_t m_HumanSkeletonReverseIndexCount = 0;
    OffsetPtr<int32_t> m_HumanSkeletonReverseIndexArray;
    int32_t m_RootMotionBoneIndex = -1;
    xform m_RootMotionBoneX;
    OffsetPtr<Skeleton> m_RootMotionSkeleton;
    OffsetPtr<SkeletonPose> m_RootMotionSkeletonPose;
    uint32_t m_RootMotionSkeletonIndexCount = 0;
    OffsetPtr<int32_t> m_RootMotionSkeletonIndexArray;

    static const char* GetTypeString() { return "AvatarConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        if constexpr (std::is_same_v<TransferFunction, BlobWrite>)
        {
            const size_t start = transfer.GetActiveOffset();
            using rigformat::BlobArray;
            using rigformat::BlobField;
            BlobField(transfer, start, this, m_AvatarSkeleton, "m_AvatarSkeleton");
            BlobField(transfer, start, this, m_AvatarSkeletonPose, "m_AvatarSkeletonPose");
            BlobField(transfer, start, this, m_DefaultPose, "m_DefaultPose");
            BlobArray(transfer, start, this, m_SkeletonNameIDCount, "m_SkeletonNameIDCount",
                      m_SkeletonNameIDArray);
            BlobField(transfer, start, this, m_Human, "m_Human");
            BlobArray(transfer, start, this, m_HumanSkeletonIndexCount, "m_HumanSkeletonIndexCount",
                      m_HumanSkeletonIndexArray);
            BlobArray(transfer, start, this, m_HumanSkeletonReverseIndexCount,
                      "m_HumanSkeletonReverseIndexCount", m_HumanSkeletonReverseIndexArray);
            BlobField(transfer, start, this, m_RootMotionBoneIndex, "m_RootMotionBoneIndex");
            BlobField(transfer, start, this, m_RootMotionBoneX, "m_RootMotionBoneX");
            BlobField(transfer, start, this, m_RootMotionSkeleton, "m_RootMotionSkeleton");
            BlobField(transfer, start, this, m_RootMotionSkeletonPose, "m_RootMotionSkeletonPose");
            BlobArray(transfer, start, this, m_RootMotionSkeletonIndexCount, "m_RootMotionSkeletonIndexCount",
                      m_RootMotionSkeletonIndexArray);
        }
        else
        {
            transfer.SetVersion(3);
            TransferBlobPointee(m_AvatarSkeleton, "m_AvatarSkeleton", transfer);
            TransferBlobPointee(m_AvatarSkeletonPose, "m_AvatarSkeletonPose", transfer);
            TransferBlobPointee(m_DefaultPose, "m_DefaultPose", transfer);
            rigformat::TransferRigArray(transfer, m_SkeletonNameIDArray, m_SkeletonNameIDCount,
                                        "m_SkeletonNameIDArray");
            TransferBlobPointee(m_Human, "m_Human", transfer);
            rigformat::TransferRigArray(transfer, m_HumanSkeletonIndexArray, m_HumanSkeletonIndexCount,
                                        "m_HumanSkeletonIndexArray");
            rigformat::TransferRigArray(transfer, m_HumanSkeletonReverseIndexArray,
                                        m_HumanSkeletonReverseIndexCount, "m_HumanSkeletonReverseIndexArray");
            transfer.Transfer(m_RootMotionBoneIndex, "m_RootMotionBoneIndex");
            transfer.Transfer(m_RootMotionBoneX, "m_RootMotionBoneX");
            TransferBlobPointee(m_RootMotionSkeleton, "m_RootMotionSkeleton", transfer);
            TransferBlobPointee(m_RootMotionSkeletonPose, "m_RootMotionSkeletonPose", transfer);
            rigformat::TransferRigArray(transfer, m_RootMotionSkeletonIndexArray,
                                        m_RootMotionSkeletonIndexCount, "m_RootMotionSkeletonIndexArray");
            transfer.Align();
            if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(2))
                ConvertOldAvatarConstant(*this, transfer.IsVersionSmallerOrEqual(1), true,
                                         static_cast<OffsetPtrArrayAllocator*>(transfer.GetUserData()));
        }
    }
};

// A new constant at its defaults from `allocator` holding the given parts, with the human and
// root-motion index maps built by node identifier (see the header comment); null when the
// allocator has no room. m_SkeletonNameIDArray is left for the caller.
AvatarConstant* CreateAvatarConstant(Skeleton* skeleton, SkeletonPose* referencePose,
                                     SkeletonPose* defaultPose, Human* human, Skeleton* rootMotionSkeleton,
                                     int32_t rootMotionIndex, const xform& rootMotionX,
                                     OffsetPtrArrayAllocator& allocator);

// The tolerant reader's old field names of the avatar constant.
void RegisterAvatarConstantNameConversions();

// Whether every parent, axes, bone, hand, collider and index entry of a read constant points
// inside its array; `problem` receives the first that does not.
bool CheckAvatarConstant(const AvatarConstant& constant, std::string* problem);
