#pragma once
// The avatar builder: turns the transform hierarchy under a root game object, with a human
// description, into an AvatarConstant and installs it (with its path table) in an Avatar. A
// human build maps the description's bones onto transforms and derives the Human part; a
// generic build records the skeleton and, when named, a root-motion node. Every check runs
// before anything is built; the first that fails ends the build with one message
// ("AvatarBuilder '<root>': <message>") and leaves the avatar as it was. The builder keeps no
// state; records are built in a scratch allocator released before it returns. Main thread.

#include "Runtime/Animation/ControllerConstant.h"
#include "Runtime/Animation/SkeletonFormat.h"
#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/Foundation/Math/Vector3.h"

#include <cstdint>
#include <string>
#include <vector>

class Avatar;
class Transform;
struct Human;
namespace Zelva
{
class GameObject;
}

// Per-bone limits in degrees; the builder applies m_Min and m_Max when m_Modified is set.
struct HumanBoneLimit
{
    Vector3f m_Min;
    Vector3f m_Max;
    Vector3f m_Center;
    float m_AxisLength = 0.0f;
    bool m_Modified = false;
};

// Which transform plays which human bone ("Hips", or "Left "/"Right ", the finger, a space and
// the phalanx, as the human trait names give them).
struct HumanBone
{
    std::string m_TransformName;
    std::string m_HumanBoneName;
    HumanBoneLimit m_Limit;
};

// One transform of the reference pose, by name.
struct SkeletonBone
{
    std::string m_Name;
    Vector3f m_Position;
    Quaternionf m_Rotation;
    Vector3f m_Scale{1.0f, 1.0f, 1.0f};
    uint8_t m_Apply = 0;
};

struct HumanDescription
{
    std::vector<HumanBone> m_HumanBones;
    std::vector<SkeletonBone> m_SkeletonBones;
    float m_ArmTwist = 0.5f;
    float m_ForeArmTwist = 0.5f;
    float m_UpperLegTwist = 0.5f;
    float m_LegTwist = 0.5f;
    float m_ArmStretch = 0.05f;
    float m_LegStretch = 0.05f;
    float m_FeetSpacing = 0.0f;
    // The root-motion transform of a generic avatar; empty for none.
    std::string m_RootMotionTransformName;
    bool m_HasTDoF = false;
};

// One collected transform: its name, its path from just below the root ("" for the root) and
// the transform. Lists are in depth-first order (a transform, then each child subtree).
struct NamedTransform
{
    std::string name;
    std::string path;
    Transform* transform = nullptr;
};

namespace AvatarBuilder
{
// Any kind but kHumanAvatar builds a generic avatar; only kGenericAvatar checks the root-motion
// transform's name.
enum AvatarKind : int32_t
{
    kGenericAvatar = 2,
    kHumanAvatar = 3
};

// Builds into `avatar` from the hierarchy under `root` (null fails with a message).
// `useHierarchyAsReference` fills the reference pose from the transforms before the skeleton
// bones apply; `onlyDescribedTransforms` collects only transforms named by a skeleton bone.
// `error` is empty on success, else the message; a failed build leaves the avatar untouched.
void BuildAvatar(std::string& error, Avatar& avatar, Zelva::GameObject* root,
                 const HumanDescription& description, AvatarKind kind, bool useHierarchyAsReference,
                 bool onlyDescribedTransforms);
} // namespace AvatarBuilder

// One node per record, in order: parent the record of the parent transform (-1 when not
// listed), no axes, identifier the path hash entered into `tos` (a known hash keeps its path).
Skeleton* BuildSkeletonFromTransforms(const std::vector<NamedTransform>& records, IDToNameMap& tos,
                                      OffsetPtrArrayAllocator& allocator);
// Each record's local position (w 0), rotation and scale (w 1) into the pose's nodes.
void FillPoseFromTransforms(SkeletonPose& pose, const std::vector<NamedTransform>& records);
// With the modified flag set and a human skeleton node (not -1) that has axes: the limit's
// minimum and maximum (degrees) become those axes' m_Min and m_Max in radians (w 0).
void ApplyHumanLimit(Human& human, const HumanBoneLimit& limit, int node);
