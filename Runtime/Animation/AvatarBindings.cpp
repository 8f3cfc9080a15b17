// Internal calls of ZelvaEngine.AvatarBuilder (the generic and the human build),
// ZelvaEngine.AnimatorUtility (optimising and de-optimising a character's transforms),
// ZelvaEngine.RuntimeAnimatorController (its clip list), ZelvaEngine.Avatar (validity, the
// human bone queries and edits) and ZelvaEngine.HumanTrait (the fixed human-body tables).

#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AvatarBuilder.h"
#include "Runtime/Animation/HumanDescriptionConversion.h"
#include "Runtime/Animation/HumanTables.h"
#include "Runtime/Animation/HumanTraits.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Animation/TransformHierarchyOptimization.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Mono/ScriptBindingSupport.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"

#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/Foundation/Math/Vector3.h"

#include <string>
#include <vector>

namespace
{
// A new avatar built from the description; a failed build is logged and the avatar returned
// without a constant.
MonoObject* BuildAvatarFromScript(Zelva::GameObject* root, const HumanDescription& description,
                                  AvatarBuilder::AvatarKind kind, bool useHierarchyAsReference,
                                  bool onlyDescribedTransforms)
{
    auto* avatar = static_cast<Avatar*>(
        Object::Produce(Avatar::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    if (avatar == nullptr)
        return nullptr;
    // BuildAvatar writes to the avatar only in its last step, so after a failed check the object
    // is still as Reset left it.
    avatar->Reset();
    std::string error;
    AvatarBuilder::BuildAvatar(error, *avatar, root, description, kind, useHierarchyAsReference,
                               onlyDescribedTransforms);
    // The string is the builder's sole failure signal: it returns void and clears the string on
    // entry, so an empty one means the constant was set.
    if (!error.empty())
        ErrorString(error.c_str());
    // Runs after the build on both paths, so a failed avatar goes through the same wake-up as a
    // good one and the wake-up sees the final constant.
    avatar->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return Scripting::ScriptingWrapperFor(avatar);
}

// Only the root-motion name is filled in. With onlyDescribedTransforms false, every transform
// under the root becomes a skeleton node; with useHierarchyAsReference false, the hierarchy's
// current pose goes into the default pose but not into the reference pose.
MonoObject* AvatarBuilder_BuildGenericAvatar(MonoObject* go, MonoString* rootMotionTransformName)
{
    Zelva::GameObject* root = ScriptingObjectOf<Zelva::GameObject>(go);
    // Here a missing object raises in the script, whereas the human build lets the builder log "No
    // root game object".
    if (root == nullptr)
        Scripting::RaiseNullException("go is null");
    HumanDescription description;
    // An empty name passes the builder's check and means no root motion is asked for; a name that
    // no transform bears ends the build with "Cannot find root motion transform".
    description.m_RootMotionTransformName = scripting_cpp_string_for(rootMotionTransformName);
    return BuildAvatarFromScript(root, description, AvatarBuilder::kGenericAvatar, false, false);
}

// Looks a class up by name in the engine image. The result is null when there is no scripting
// manager or no engine image yet.
MonoClass* EngineValueClass(const char* name)
{
    MonoManager* manager = GetScriptingManager();
    MonoImage* image = manager != nullptr ? manager->GetEngineImage() : nullptr;
    return image != nullptr ? scripting_class_from_name(image, "ZelvaEngine", name) : nullptr;
}

// The game object is not tested: a missing one reaches the builder, which reports it.
MonoObject* AvatarBuilder_BuildHumanAvatarMono(MonoObject* go, const void* managedDescription)
{
    HumanDescription description;
    ConvertHumanDescription(managedDescription, EngineValueClass("HumanDescription"), description);
    // The true flag limits the skeleton to transforms named in the description's skeleton bones,
    // so the hips' parent has to be described too. The false flag means the rest pose comes from
    // those described bones and not from how the hierarchy currently stands.
    return BuildAvatarFromScript(ScriptingObjectOf<Zelva::GameObject>(go), description,
                                 AvatarBuilder::kHumanAvatar, false, true);
}

// Turns the pointers into a script array typed as animation clips. No clips give an array of
// length 0; null comes back only when the class cannot be resolved or the array cannot be created.
MonoArray* ClipArrayFor(const std::vector<Object*>& clips)
{
    ScriptingManager* manager = GetScriptingManager();
    MonoClass* klass =
        manager != nullptr ? manager->ClassIDToScriptingClass(AnimationClip::GetClassIDStatic()) : nullptr;
    if (klass == nullptr)
        return nullptr;
    // The elements are object references, hence the pointer size: three clips on a 64-bit platform
    // ask for 3 elements of 8 bytes.
    MonoArray* array = scripting_array_new(klass, int32_t(sizeof(void*)), uint32_t(clips.size()));
    if (array != nullptr)
        ObjectListToScriptingArray(array, clips, 0);
    return array;
}

MonoArray* RuntimeAnimatorController_get_animationClips(MonoObject* self)
{
    RuntimeAnimatorController& controller = ScriptingSelf<RuntimeAnimatorController>(self);
    std::vector<Object*> clips;
    // Each entry is pushed without a filter, so the script array keeps the controller's order,
    // length and duplicates.
    for (const PPtr<AnimationClip>& clip : controller.GetAnimationClips())
        clips.push_back(static_cast<AnimationClip*>(clip));
    return ClipArrayFor(clips);
}

ManagedBool Avatar_get_isValid(MonoObject* self)
{
    // The bool is turned into an explicit 1 or 0, the two values a ManagedBool carries in this
    // table.
    return ScriptingSelf<Avatar>(self).IsValid() ? 1 : 0;
}

ManagedBool Avatar_get_isHuman(MonoObject* self)
{
    return ScriptingSelf<Avatar>(self).IsHuman() ? 1 : 0;
}

void Avatar_SetMuscleMinMax(MonoObject* self, int32_t muscle, float minimum, float maximum)
{
    // The limits are passed on with no unit conversion, unlike those in a human description, which
    // ApplyHumanLimit turns from degrees into radians.
    ScriptingSelf<Avatar>(self).SetMuscleMinMax(muscle, minimum, maximum);
}

void Avatar_SetParameter(MonoObject* self, int32_t parameter, float value)
{
    ScriptingSelf<Avatar>(self).SetParameter(parameter, value);
}

// The bone queries answer 0, identity or (1, 1, 1) for an unmapped bone and for an avatar
// without a built constant.
float Avatar_GetAxisLength(MonoObject* self, int32_t bone)
{
    return ScriptingSelf<Avatar>(self).GetAxisLength(bone);
}

// Copies lane by lane in x, y, z, w order, with the scalar part last. The two functions that take
// quaternions in pack them in the same order, so a value survives the round trip.
Quaternionf QuaternionOfLanes(const float4& q)
{
    return Quaternionf(q.x, q.y, q.z, q.w);
}

Quaternionf Avatar_GetPreRotation(MonoObject* self, int32_t bone)
{
    return QuaternionOfLanes(ScriptingSelf<Avatar>(self).GetPreRotation(bone));
}

Quaternionf Avatar_GetPostRotation(MonoObject* self, int32_t bone)
{
    return QuaternionOfLanes(ScriptingSelf<Avatar>(self).GetPostRotation(bone));
}

Quaternionf Avatar_GetZYPostQ(MonoObject* self, int32_t bone, const Quaternionf* parentQ,
                              const Quaternionf* q)
{
    // The quaternion arguments arrive by address, as the INTERNAL_CALL entries of the table pass
    // their structs; the result goes back by value.
    const Avatar& avatar = ScriptingSelf<Avatar>(self);
    return QuaternionOfLanes(avatar.GetZYPostQ(bone, float4(parentQ->x, parentQ->y, parentQ->z, parentQ->w),
                                               float4(q->x, q->y, q->z, q->w)));
}

Quaternionf Avatar_GetZYRoll(MonoObject* self, int32_t bone, const Vector3f* uvw)
{
    // The fourth lane is set to 0 because the script's vector has only three components.
    return QuaternionOfLanes(
        ScriptingSelf<Avatar>(self).GetZYRoll(bone, float4(uvw->x, uvw->y, uvw->z, 0.0f)));
}

Vector3f Avatar_GetLimitSign(MonoObject* self, int32_t bone)
{
    // The fourth lane has no place in a script vector and is dropped.
    const float4 sign = ScriptingSelf<Avatar>(self).GetLimitSign(bone);
    return Vector3f(sign.x, sign.y, sign.z);
}

int32_t HumanTrait_get_MuscleCount()
{
    return kHumanMuscleCount;
}

MonoArray* HumanTrait_get_MuscleName()
{
    return StringVectorToScriptingArray(GetMuscleNames());
}

int32_t HumanTrait_get_BoneCount()
{
    // Counts the body bones and the fingers of both hands, numbers 0 to 53, which is a wider range
    // than HumanTrait_HasCollider answers for.
    return kHumanBoneCount;
}

MonoArray* HumanTrait_get_BoneName()
{
    return StringVectorToScriptingArray(GetBoneNames());
}

int32_t HumanTrait_MuscleFromBone(int32_t bone, int32_t dof)
{
    return MuscleFromBone(bone, dof);
}

int32_t HumanTrait_BoneFromMuscle(int32_t muscle)
{
    return BoneFromMuscle(muscle);
}

ManagedBool HumanTrait_RequiredBone(int32_t bone)
{
    return IsRequiredBone(bone) ? 1 : 0;
}

int32_t HumanTrait_get_RequiredBoneCount()
{
    return RequiredBoneCount();
}

ManagedBool HumanTrait_HasCollider(MonoObject* avatar, int32_t bone)
{
    // The avatar is resolved before the bone is tested, so a bad avatar is treated alike whatever
    // the bone number.
    const Avatar& resolved = ScriptingSelf<Avatar>(avatar);
    // One unsigned comparison rejects both ends: -1 becomes 4294967295 and fails like a number
    // that is too large. Finger bones lie past this count as well and so answer 0.
    if (uint32_t(bone) >= uint32_t(kHumanBodyBoneCount))
        return 0;
    return resolved.HasCollider(bone) ? 1 : 0;
}

float HumanTrait_GetMuscleDefaultMin(int32_t muscle)
{
    return GetMuscleDefaultMin(muscle);
}

float HumanTrait_GetMuscleDefaultMax(int32_t muscle)
{
    return GetMuscleDefaultMax(muscle);
}

int32_t HumanTrait_GetParentBone(int32_t bone)
{
    // A negative result means the bone has no parent; BuildChecks::CheckHierarchy ends its climb
    // through the parents on it.
    return GetParentBone(bone);
}

// The exposed paths are converted before the game object is looked at; a null array, or null
// entries, expose nothing.
void AnimatorUtility_OptimizeTransformHierarchy(MonoObject* go, MonoArray* exposedTransforms)
{
    std::vector<std::string> paths;
    const uint32_t count = scripting_array_length_safe(exposedTransforms);
    // The length is an upper bound, because null entries are skipped: an array of "A", null, "B"
    // leaves two paths, packed together.
    paths.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
        if (MonoObject* path = scripting_array_get_object(exposedTransforms, i))
            paths.push_back(scripting_cpp_string_for(reinterpret_cast<MonoString*>(path)));
    // These pointers refer to the buffers owned by paths, so they are gathered only once paths is
    // complete; a later push_back could move the strings and leave the pointers dangling. For the
    // same reason paths has to outlive the optimise call.
    std::vector<const char*> names;
    names.reserve(paths.size());
    for (const std::string& path : paths)
        names.push_back(path.c_str());
    Zelva::GameObject& gameObject = ScriptingSelf<Zelva::GameObject>(go);
    // With nothing exposed the call gets a null pointer and a count of 0, not the data pointer of
    // an empty vector.
    OptimizeTransformHierarchy(gameObject, names.empty() ? nullptr : names.data(), int(names.size()));
}

void AnimatorUtility_DeoptimizeTransformHierarchy(MonoObject* go)
{
    DeoptimizeTransformHierarchy(ScriptingSelf<Zelva::GameObject>(go));
}

// Each row pairs the full script-side name with the native function that serves it, so a renamed
// script method needs its string changed here and a new binding needs its own row. The
// INTERNAL_CALL rows are the functions that take a struct by address; their parameter lists must
// stay in step with the script declarations, as a string cannot check them.
#define ZELVA_AVATAR_BINDINGS(X)                                                                             \
    X("ZelvaEngine.AnimatorUtility::OptimizeTransformHierarchy", AnimatorUtility_OptimizeTransformHierarchy) \
    X("ZelvaEngine.AnimatorUtility::DeoptimizeTransformHierarchy",                                           \
      AnimatorUtility_DeoptimizeTransformHierarchy)                                                          \
    X("ZelvaEngine.AvatarBuilder::INTERNAL_CALL_BuildHumanAvatarMono", AvatarBuilder_BuildHumanAvatarMono)   \
    X("ZelvaEngine.AvatarBuilder::BuildGenericAvatar", AvatarBuilder_BuildGenericAvatar)                     \
    X("ZelvaEngine.RuntimeAnimatorController::get_animationClips",                                           \
      RuntimeAnimatorController_get_animationClips)                                                          \
    X("ZelvaEngine.Avatar::get_isValid", Avatar_get_isValid)                                                 \
    X("ZelvaEngine.Avatar::get_isHuman", Avatar_get_isHuman)                                                 \
    X("ZelvaEngine.Avatar::SetMuscleMinMax", Avatar_SetMuscleMinMax)                                         \
    X("ZelvaEngine.Avatar::SetParameter", Avatar_SetParameter)                                               \
    X("ZelvaEngine.Avatar::GetAxisLength", Avatar_GetAxisLength)                                             \
    X("ZelvaEngine.Avatar::GetPreRotation", Avatar_GetPreRotation)                                           \
    X("ZelvaEngine.Avatar::GetPostRotation", Avatar_GetPostRotation)                                         \
    X("ZelvaEngine.Avatar::INTERNAL_CALL_GetZYPostQ", Avatar_GetZYPostQ)                                     \
    X("ZelvaEngine.Avatar::INTERNAL_CALL_GetZYRoll", Avatar_GetZYRoll)                                       \
    X("ZelvaEngine.Avatar::GetLimitSign", Avatar_GetLimitSign)                                               \
    X("ZelvaEngine.HumanTrait::get_MuscleCount", HumanTrait_get_MuscleCount)                                 \
    X("ZelvaEngine.HumanTrait::get_MuscleName", HumanTrait_get_MuscleName)                                   \
    X("ZelvaEngine.HumanTrait::get_BoneCount", HumanTrait_get_BoneCount)                                     \
    X("ZelvaEngine.HumanTrait::get_BoneName", HumanTrait_get_BoneName)                                       \
    X("ZelvaEngine.HumanTrait::MuscleFromBone", HumanTrait_MuscleFromBone)                                   \
    X("ZelvaEngine.HumanTrait::BoneFromMuscle", HumanTrait_BoneFromMuscle)                                   \
    X("ZelvaEngine.HumanTrait::RequiredBone", HumanTrait_RequiredBone)                                       \
    X("ZelvaEngine.HumanTrait::get_RequiredBoneCount", HumanTrait_get_RequiredBoneCount)                     \
    X("ZelvaEngine.HumanTrait::HasCollider", HumanTrait_HasCollider)                                         \
    X("ZelvaEngine.HumanTrait::GetMuscleDefaultMin", HumanTrait_GetMuscleDefaultMin)                         \
    X("ZelvaEngine.HumanTrait::GetMuscleDefaultMax", HumanTrait_GetMuscleDefaultMax)                         \
    X("ZelvaEngine.HumanTrait::GetParentBone", HumanTrait_GetParentBone)

ZELVA_DEFINE_BINDING_TABLE(kAvatarTable, ZELVA_AVATAR_BINDINGS)
} // namespace

// Placed outside the unnamed namespace because the getter is how other code reaches the table; the
// functions and the table itself have internal linkage.
ZELVA_DEFINE_BINDING_TABLE_GETTER(GetAvatarBindingTable, kAvatarTable)
