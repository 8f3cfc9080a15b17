/*
 * Holds a rig as one constant whose memory belongs to the avatar's block allocator, together with
 * a table from node hash to transform path. The constant arrives either by Transfer, which checks
 * it after reading, or by SetAvatarConstant, which copies it as a blob; both replace what the bone
 * queries and limit setters then work on. Those go from human bone to skeleton node to axes, and
 * fall back to neutral values when a link is absent. Users registered in m_Users are messaged when
 * the constant may have changed, so pointers into it must not be kept across a replacement. Free
 * functions at the end serve path tables and node sets.
 */
#include "Runtime/Animation/Avatar.h"

#include "Runtime/Animation/HumanTables.h"
#include "Runtime/Animation/HumanTraits.h"
#include "Runtime/Animation/XformMath.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/StringCRC32.h"
#include "Runtime/Objects/BaseClasses/MessageIdentifier.h"
#include "Runtime/Serialization/Files/BlobWrite.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace
{
constexpr float kDegreesToRadians = 0.017453292f;

float& AxisLane(float4& v, int axis)
{
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}
} // namespace

Avatar::Avatar(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode), m_Users(this) {}

Avatar::~Avatar()
{
    m_Users.Clear();
    m_TOS.clear();
    // The constant was placed in allocator memory, so it is never deleted on its own; FreeAll
    // takes it and its arrays together.
    m_Avatar = nullptr;
    m_Allocator.FreeAll();
}

// Invalidates every pointer into the constant, including Axes and Skeleton pointers. The path
// table and m_AvatarSize are left alone, so a caller that needs them reset does it itself.
void Avatar::DropConstant()
{
    m_Avatar = nullptr;
    m_Allocator.FreeAll();
}

void Avatar::AwakeFromLoad(AwakeFromLoadMode mode)
{
    NamedObject::AwakeFromLoad(mode);
    m_Users.SendMessage(kDidModifyAvatar);
}

void Avatar::MainThreadCleanup()
{
    // Sent before the base clean-up, while the constant is still in place for users that respond
    // to the message.
    m_Users.SendMessage(kDidModifyAvatar);
    NamedObject::MainThreadCleanup();
}

void Avatar::CheckConsistency()
{
    NamedObject::CheckConsistency();
    if (m_Avatar == nullptr || m_Avatar->m_Human.IsNull())
        return;
    const Skeleton* human = m_Avatar->m_Human->m_Skeleton.Get();
    const Skeleton* avatar = m_Avatar->m_AvatarSkeleton.Get();
    // Only the count is compared: an array of the right length is kept whatever its entries are.
    if (human == nullptr || human->m_Count == 0 || m_Avatar->m_HumanSkeletonIndexCount == human->m_Count)
        return;
    // The new array comes from the same allocator as the constant and so lives as long as it does.
    // If the allocation fails, the old array and count stay as they were.
    auto* entries = static_cast<int32_t*>(m_Allocator.Allocate(size_t(human->m_Count) * sizeof(int32_t), 4));
    if (entries == nullptr)
        return;
    // Entry i is the avatar skeleton's index of human node i, matched by hash. Without an avatar
    // skeleton each entry is -1.
    for (uint32_t i = 0; i < human->m_Count; ++i)
        entries[i] = avatar != nullptr ? FindSkeletonNodeIndex(*avatar, human->m_ID.Get()[i]) : -1;
    m_Avatar->m_HumanSkeletonIndexArray.Set(entries);
    m_Avatar->m_HumanSkeletonIndexCount = human->m_Count;
}

bool Avatar::IsHuman() const
{
    return m_Avatar != nullptr && !m_Avatar->m_Human.IsNull() && !m_Avatar->m_Human->m_Skeleton.IsNull() &&
           m_Avatar->m_Human->m_Skeleton->m_Count > 0;
}

float Avatar::GetHumanScale() const
{
    return IsHuman() ? m_Avatar->m_Human->m_Scale : 1.0f;
}

// The height is the length stored in the foot bone's axes, hence 0 when the foot has no axes.
float Avatar::GetLeftFootBottomHeight() const
{
    return IsHuman() ? GetAxisLength(kLeftFoot) : 0.0f;
}

float Avatar::GetRightFootBottomHeight() const
{
    return IsHuman() ? GetAxisLength(kRightFoot) : 0.0f;
}

int Avatar::HumanBoneToSkeletonIndex(int bone) const
{
    if (!IsHuman() || bone < 0 || bone >= kHumanBoneCount)
        return -1;
    const Human& human = *m_Avatar->m_Human;
    if (bone < kHumanBodyBoneCount)
        return human.m_HumanBoneIndex[bone];
    // Bones are numbered body first (0 to 23), then left fingers (24 to 38), then right fingers
    // (39 to 53). Bone 40 is thus entry 1 of the right hand.
    const bool left = bone < kHumanBodyBoneCount + kHumanFingerBoneCount;
    const Hand* hand = left ? human.m_LeftHand.Get() : human.m_RightHand.Get();
    const bool hasHand = left ? human.m_HasLeftHand : human.m_HasRightHand;
    if (hand == nullptr || !hasHand)
        return -1;
    return hand->m_HandBoneIndex[bone - (left ? 24 : 39)];
}

bool Avatar::HasCollider(int bone) const
{
    return IsHuman() && bone >= 0 && bone < kHumanBodyBoneCount &&
           m_Avatar->m_Human->m_ColliderIndex[bone] != -1;
}

// The node comes from the human skeleton, not the avatar skeleton. Both the node index and the
// axes id are checked against their counts, since either may be -1; null means that the bone has
// no axes.
const Axes* Avatar::BoneAxes(int bone) const
{
    const int node = HumanBoneToSkeletonIndex(bone);
    if (node < 0)
        return nullptr;
    const Skeleton& skeleton = *m_Avatar->m_Human->m_Skeleton;
    if (uint32_t(node) >= skeleton.m_Count)
        return nullptr;
    const int32_t axes = skeleton.m_Node.Get()[node].m_AxesId;
    return axes >= 0 && uint32_t(axes) < skeleton.m_AxesCount ? &skeleton.m_AxesArray.Get()[axes] : nullptr;
}

Axes* Avatar::BoneAxes(int bone)
{
    // Casting const away is sound here, as the axes are reached from a non-const avatar that owns
    // them through a non-const pointer.
    return const_cast<Axes*>(static_cast<const Avatar*>(this)->BoneAxes(bone));
}

float Avatar::GetAxisLength(int bone) const
{
    const Axes* axes = BoneAxes(bone);
    return axes != nullptr ? axes->m_Length : 0.0f;
}

float4 Avatar::GetPreRotation(int bone) const
{
    const Axes* axes = BoneAxes(bone);
    return axes != nullptr ? FastNormalize(axes->m_PreQ) : float4(0, 0, 0, 1);
}

float4 Avatar::GetPostRotation(int bone) const
{
    const Axes* axes = BoneAxes(bone);
    return axes != nullptr ? FastNormalize(axes->m_PostQ) : float4(0, 0, 0, 1);
}

float4 Avatar::GetLimitSign(int bone) const
{
    const Axes* axes = BoneAxes(bone);
    return axes != nullptr ? float4(axes->m_Sgn.x, axes->m_Sgn.y, axes->m_Sgn.z, 0) : float4(1, 1, 1, 0);
}

float4 Avatar::GetZYRoll(int bone, const float4& uvw) const
{
    const Axes* axes = BoneAxes(bone);
    if (axes == nullptr)
        return float4(0, 0, 0, 1);
    // The input is projected onto the bone's limits, giving angles, and then turned into
    // half-angle tangents, the form ZYRollToQuat takes. Axes with a negative sign are mirrored
    // afterwards, so the limits apply to the unmirrored values.
    const float4 t = HalfTan(LimitProject(axes->m_Limit, uvw));
    const float4 signedT(axes->m_Sgn.x < 0 ? -t.x : t.x, axes->m_Sgn.y < 0 ? -t.y : t.y,
                         axes->m_Sgn.z < 0 ? -t.z : t.z, 0);
    return ZYRollToQuat(signedT);
}

float4 Avatar::GetZYPostQ(int bone, const float4& parentRotation, const float4& rotation) const
{
    const Axes* axes = BoneAxes(bone);
    if (axes == nullptr)
        return float4(0, 0, 0, 1);
    // Both rotations are in the same space; the conjugate of the parent's takes the bone's into
    // the parent's frame, which the muscle conversion works in.
    const float4 local = FastNormalize(QuatMul(QuatConj(parentRotation), rotation));
    float4 muscles = RotationToMuscle(*axes, local);
    // Clearing x drops the roll about the bone's own x axis, while y and z survive the trip back
    // to a rotation. The result returns to the parent's space with the post rotation applied.
    muscles.x = 0.0f;
    const float4 back = MuscleToRotation(*axes, muscles);
    return FastNormalize(QuatMul(parentRotation, QuatMul(back, axes->m_PostQ)));
}

int Avatar::SetMuscleMinMax(int muscle, float minDegrees, float maxDegrees)
{
    const int bone = BoneFromMuscle(muscle);
    if (bone < 0 || HumanBoneToSkeletonIndex(bone) < 0)
        return -1;
    Axes* axes = BoneAxes(bone);
    // A bone with a node but no axes also gives 0, so that result does not prove that a limit was
    // written.
    if (axes == nullptr)
        return 0;
    // A bone has up to three muscles, one for each axis, and only the lane of the matching one
    // changes. Limits are stored in radians: a maximum of 90 degrees becomes about 1.571.
    for (int axis = 0; axis < 3; ++axis)
        if (MuscleFromBone(bone, axis) == muscle)
        {
            AxisLane(axes->m_Limit.m_Min, axis) = minDegrees * kDegreesToRadians;
            AxisLane(axes->m_Limit.m_Max, axis) = maxDegrees * kDegreesToRadians;
        }
    return 0;
}

void Avatar::SetParameter(int which, float value)
{
    if (m_Avatar == nullptr || m_Avatar->m_Human.IsNull())
        return;
    Human& human = *m_Avatar->m_Human;
    // The position in this array is the public parameter number, so the order must not change.
    // Number 4, for example, writes m_ArmStretch.
    float* const parameters[] = {&human.m_ArmTwist,   &human.m_ForeArmTwist, &human.m_UpperLegTwist,
                                 &human.m_LegTwist,   &human.m_ArmStretch,   &human.m_LegStretch,
                                 &human.m_FeetSpacing};
    if (which >= 0 && which < int(sizeof(parameters) / sizeof(parameters[0])))
        *parameters[which] = value;
}

void Avatar::SetAvatarConstant(const AvatarConstant* constant, const IDToNameMap& tos)
{
    // The blob is written before anything is freed, because the given constant may be this
    // avatar's own; dropping first would leave the writer reading freed memory.
    BlobWrite::container blob(kMemTempAlloc);
    if (constant != nullptr)
    {
        BlobWrite writer(blob, 0, BlobWrite::kRunningProcessTarget);
        writer.SetReduceCopy(false);
        writer.Transfer(*const_cast<AvatarConstant*>(constant), "Base");
    }
    // The caller may pass the avatar's own table, which then needs no copy.
    if (&tos != &m_TOS)
        m_TOS = tos;
    DropConstant();
    m_AvatarSize = 0;
    if (!blob.empty())
    {
        void* copy = m_Allocator.Allocate(blob.size(), 16);
        if (copy != nullptr)
        {
            // The bytes are used in place after a plain copy, so the blob must hold no absolute
            // addresses into its source.
            std::memcpy(copy, blob.data(), blob.size());
            m_Avatar = static_cast<AvatarConstant*>(copy);
            m_AvatarSize = uint32_t(blob.size());
        }
        else
            ErrorString(("The avatar '" + std::string(GetName()) + "' could not hold its constant").c_str());
    }
    // Users are told on each path, also after a null constant or a failed allocation, when the
    // avatar is left without a constant and with size 0.
    m_Users.SendMessage(kDidModifyAvatar);
}

std::string Avatar::StringFromID(uint32_t id) const
{
    const auto found = m_TOS.find(id);
    return found != m_TOS.end() ? found->second : std::string();
}

template <class TransferFunction> void Avatar::TransferConstant(TransferFunction& transfer)
{
    // A ProxyTransfer gets a temporary empty constant, so the avatar's own data and allocator are
    // not touched.
    if constexpr (std::is_same_v<TransferFunction, ProxyTransfer>)
    {
        transfer.SetUserData(nullptr);
        AvatarConstant standIn;
        transfer.Transfer(standIn, "m_Avatar");
        return;
    }
    // Array reads take their memory from this allocator, which keeps the arrays alive exactly as
    // long as the constant. The cast to the base fixes which address is passed on as user data.
    transfer.SetUserData(static_cast<OffsetPtrArrayAllocator*>(&m_Allocator));
    if (m_Avatar == nullptr && transfer.IsReading())
    {
        // The stored size is only a hint. A claim of 3 GB reserves 64 MB here, while a claim of 10
        // KB reserves just that.
        m_Allocator.AddBlock(std::min(m_AvatarSize, kMaxAvatarReservation));
        void* memory = m_Allocator.Allocate(sizeof(AvatarConstant), 16);
        if (memory != nullptr)
        {
            std::memset(memory, 0, sizeof(AvatarConstant));
            m_Avatar = new (memory) AvatarConstant();
        }
    }
    if (m_Avatar != nullptr)
    {
        // Clears the mark of earlier reads, so that Refused below speaks for this transfer alone.
        m_Allocator.ClearRefused();
        transfer.Transfer(*m_Avatar, "m_Avatar");
        if (transfer.IsReading())
        {
            std::string problem;
            if (m_Allocator.Refused())
                problem = "a skeleton's node and identifier counts differ";
            // The content check runs only if the allocator refused nothing, so it does not walk
            // arrays known to be incomplete. A failed constant is dropped at once, before the bone
            // queries can follow its indices.
            if (m_Allocator.Refused() || !CheckAvatarConstant(*m_Avatar, &problem))
            {
                ErrorString(("The avatar '" + std::string(GetName()) +
                             "' holds a broken constant and is not used: " + problem)
                                .c_str());
                DropConstant();
            }
        }
    }
    else
    {
        // An empty constant is still transferred, which keeps the field in the data and the path
        // table after it in its expected place.
        transfer.SetUserData(nullptr);
        AvatarConstant standIn;
        transfer.Transfer(standIn, "m_Avatar");
    }
}

template <class TransferFunction> void Avatar::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Must come before the constant: when reading, TransferConstant sizes its first block from
    // this value.
    transfer.Transfer(m_AvatarSize, "m_AvatarSize");
    // The constant and the path table hold no object references.
    if (transfer.IsRemapPPtrTransfer())
        return;
    // TransferConstant overwrites the transfer's user data, so the caller's value is saved here
    // and put back before the path table is handled.
    void* userData = transfer.GetUserData();
    TransferConstant(transfer);
    transfer.SetUserData(userData);
    TransferIDToNameMap(m_TOS, transfer);
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(Avatar)

uint32_t AddTransformPath(IDToNameMap& tos, const std::string& path)
{
    const uint32_t hash = CRC32OfString(path.c_str());
    // If two paths share a hash, the first stays in the table, yet the second call still returns
    // that hash.
    tos.emplace(hash, path);
    return hash;
}

void MarkNodeChain(const Skeleton& skeleton, std::vector<bool>& bits, int from, int to)
{
    // The set only grows and earlier bits stay, so several chains can be gathered in one set.
    if (bits.size() < skeleton.m_Count)
        bits.resize(skeleton.m_Count, false);
    int node = from;
    // Each step goes to a smaller index, so the walk ends.
    while (node >= 0 && uint32_t(node) < skeleton.m_Count)
    {
        bits[size_t(node)] = true;
        // Tested after the bit is set, so `to` is included. With parents 4 to 2 to 0, going from 4
        // to 2 marks 4 and 2; if `to` is not on the chain, for example -1, the walk marks
        // everything up to the root.
        if (node == to)
            break;
        const int parent = skeleton.m_Node.Get()[node].m_ParentId;
        node = parent < node ? parent : -1;
    }
}

bool ContainsName(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}
