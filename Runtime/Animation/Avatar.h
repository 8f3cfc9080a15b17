#pragma once
// Avatar (class 90, base NamedObject): the asset that carries a rig, one AvatarConstant blob
// in the avatar's own block allocator, and m_TOS, the transform path of every node hash. Its
// users (animators) are told kDidModifyAvatar on every load, replacement and unload. A stored
// constant that points outside its own arrays is refused with an error: the avatar is then
// left without a constant. Main thread (reading may run on the loading thread).

#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Animation/ControllerConstant.h"
#include "Runtime/Animation/SkeletonFormat.h"
#include "Runtime/Objects/BaseClasses/NamedObject.h"
#include "Runtime/Objects/BaseClasses/UserList.h"

#include <cstdint>
#include <string>
#include <vector>

class Avatar : public NamedObject
{
    ZELVA_DECLARE_OBJECT_CLASS(Avatar, "Avatar", NamedObject, 90, false, false)
public:
    static constexpr size_t kDefaultBlockSize = 4096;
    // A stored size reserves the first block; outside data may claim up to 4 GB, so the
    // reservation is held to this (a larger constant only chains further blocks).
    static constexpr uint32_t kMaxAvatarReservation = 64u << 20;

    Avatar(MemLabelId label, ObjectCreationMode mode);
    ~Avatar() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    // Rebuilds a human index array whose count differs from the human skeleton's node count.
    void CheckConsistency() override;

    bool IsValid() const { return m_Avatar != nullptr; }
    bool HasRootMotionBone() const { return m_Avatar != nullptr && m_Avatar->m_RootMotionBoneIndex != -1; }
    bool IsHuman() const;
    float GetHumanScale() const;
    float GetLeftFootBottomHeight() const;
    float GetRightFootBottomHeight() const;
    // The human skeleton node of human bone 0..53, -1 when none.
    int HumanBoneToSkeletonIndex(int bone) const;
    bool HasCollider(int bone) const;
    float GetAxisLength(int bone) const;
    float4 GetPreRotation(int bone) const;
    float4 GetPostRotation(int bone) const;
    float4 GetLimitSign(int bone) const;
    float4 GetZYRoll(int bone, const float4& uvw) const;
    float4 GetZYPostQ(int bone, const float4& parentRotation, const float4& rotation) const;
    // Degrees; -1 when the muscle's bone has no node, else 0.
    int SetMuscleMinMax(int muscle, float minDegrees, float maxDegrees);
    // 0 arm twist … 6 feet spacing; any other index does nothing.
    void SetParameter(int which, float value);

    // Replaces the constant with a blob copy of `constant` (which may live anywhere) and the
    // path table with `tos`, then tells the users.
    void SetAvatarConstant(const AvatarConstant* constant, const IDToNameMap& tos);
    const AvatarConstant* GetAsset() const { return m_Avatar; }
    uint32_t GetAvatarSize() const { return m_AvatarSize; }
    const IDToNameMap& GetTOS() const { return m_TOS; }
    std::string StringFromID(uint32_t id) const;
    UserList& GetUserList() { return m_Users; }

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    const Axes* BoneAxes(int bone) const;
    Axes* BoneAxes(int bone);
    template <class TransferFunction> void TransferConstant(TransferFunction& transfer);
    void DropConstant();

    RigReadAllocator m_Allocator{kDefaultBlockSize};
    AvatarConstant* m_Avatar = nullptr;
    uint32_t m_AvatarSize = 0;
    IDToNameMap m_TOS;
    UserList m_Users;
};

// The builder's helpers over the path table and the bone sets.
// CRC32OfString of the path; inserted unless the hash is already a key (never replaced).
uint32_t AddTransformPath(IDToNameMap& tos, const std::string& path);
// Sets the bit of node `from` and of each parent up to and including `to`.
void MarkNodeChain(const Skeleton& skeleton, std::vector<bool>& bits, int from, int to);
bool ContainsName(const std::vector<std::string>& names, const std::string& name);
inline int BodyBoneCount()
{
    return 24;
}
inline int HandBoneCount()
{
    return 15;
}
