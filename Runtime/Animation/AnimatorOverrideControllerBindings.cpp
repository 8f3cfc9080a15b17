// Internal calls of ZelvaEngine.AnimatorOverrideController: creation from a script, the base
// controller, the override of a base clip by name or by clip, and the base and override clip
// lists. Clip and controller arguments are taken by the instance ID their wrappers hold, read
// before the override controller itself is looked up.

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimatorOverrideController.h"
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptBindingSupport.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingManager.h"

#include <string>
#include <vector>

namespace
{
// The way from a script object to its controller for every call except creation, where the wrapper
// has no controller yet.
AnimatorOverrideController& SelfOverride(MonoObject* self)
{
    return ScriptingSelf<AnimatorOverrideController>(self);
}

// A null wrapper gives ID 0, the null reference. Passing IDs on instead of pointers lets a setter
// store a reference whose object no longer resolves.
int32_t HeldInstanceID(MonoObject* wrapper)
{
    return wrapper != nullptr ? Scripting::GetInstanceIDFromScriptingWrapper(wrapper) : 0;
}

// References that resolve to null keep their place, so entry n of the override array belongs to
// entry n of the original array as long as base and pairs do not change between the two calls. An
// empty list gives an array of length 0. Null is returned only when the clip class or the array
// itself cannot be had.
MonoArray* OverrideClipArray(const dynamic_array<PPtr<AnimationClip>>& references)
{
    ScriptingManager* manager = GetScriptingManager();
    MonoClass* klass =
        manager != nullptr ? manager->ClassIDToScriptingClass(AnimationClip::GetClassIDStatic()) : nullptr;
    if (klass == nullptr)
        return nullptr;
    std::vector<Object*> clips;
    clips.reserve(references.size());
    for (const PPtr<AnimationClip>& reference : references)
        clips.push_back(static_cast<AnimationClip*>(reference));
    MonoArray* array = scripting_array_new(klass, int32_t(sizeof(void*)), uint32_t(clips.size()));
    if (array != nullptr)
        ObjectListToScriptingArray(array, clips, 0);
    return array;
}

// The wrapper is connected before AwakeFromLoad, so the controller already has its script object
// when it links to its base and messages its users. If no object is produced, self stays
// unconnected.
void AnimatorOverrideController_Internal_CreateAnimationSet(MonoObject* self)
{
    auto* controller = static_cast<AnimatorOverrideController*>(Object::Produce(
        AnimatorOverrideController::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    if (controller == nullptr)
        return;
    controller->Reset();
    Scripting::ConnectScriptingWrapperToObject(self, controller);
    controller->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
}

// Gives the direct base, which may itself be an override controller, not the controller at the end
// of the chain.
MonoObject* AnimatorOverrideController_get_runtimeAnimatorController(MonoObject* self)
{
    RuntimeAnimatorController* base = SelfOverride(self).GetController();
    return Scripting::ScriptingWrapperFor(base);
}

// A null controller removes the base. Assigning the ID already held changes nothing and tells no
// users, as SetController returns early.
void AnimatorOverrideController_set_runtimeAnimatorController(MonoObject* self, MonoObject* controller)
{
    const int32_t instanceID = HeldInstanceID(controller);
    SelfOverride(self).SetController(PPtr<RuntimeAnimatorController>::FromInstanceID(instanceID));
}

// The name is looked up among the direct base's effective clips. Any non-zero effective asks for
// the clip that really plays, zero for the override stored in the pair.
MonoObject* AnimatorOverrideController_Internal_GetClipByName(MonoObject* self, MonoString* name,
                                                              ManagedBool effective)
{
    const std::string text = scripting_cpp_string_for(name);
    return Scripting::ScriptingWrapperFor(SelfOverride(self).GetClipByName(text, effective != 0));
}

// A null clip arrives as ID 0 and clears the override. A name that no base clip has changes
// nothing.
void AnimatorOverrideController_Internal_SetClipByName(MonoObject* self, MonoString* name, MonoObject* clip)
{
    const int32_t clipID = HeldInstanceID(clip);
    const std::string text = scripting_cpp_string_for(name);
    SelfOverride(self).SetClipByName(text, PPtr<AnimationClip>::FromInstanceID(clipID));
}

// The base clip only supplies a name, so a clip called Walk from elsewhere finds this controller's
// Walk. The controller is looked up before the null test, so that lookup happens for a null base
// clip too.
MonoObject* AnimatorOverrideController_Internal_GetClip(MonoObject* self, MonoObject* baseClip,
                                                        ManagedBool effective)
{
    AnimationClip* base = PPtr<AnimationClip>::FromInstanceID(HeldInstanceID(baseClip));
    AnimatorOverrideController& controller = SelfOverride(self);
    if (base == nullptr)
        return nullptr;
    return Scripting::ScriptingWrapperFor(controller.GetClipByName(base->GetName(), effective != 0));
}

void AnimatorOverrideController_Internal_SetClip(MonoObject* self, MonoObject* baseClip, MonoObject* clip)
{
    // Both IDs are read before self is looked up, but the base clip must still resolve, since its
    // name is needed. The override goes on as an ID and need not resolve.
    const int32_t baseID = HeldInstanceID(baseClip);
    const int32_t clipID = HeldInstanceID(clip);
    AnimatorOverrideController& controller = SelfOverride(self);
    if (AnimationClip* base = PPtr<AnimationClip>::FromInstanceID(baseID))
        controller.SetClipByName(base->GetName(), PPtr<AnimationClip>::FromInstanceID(clipID));
}

MonoArray* AnimatorOverrideController_GetOriginalClips(MonoObject* self)
{
    return OverrideClipArray(SelfOverride(self).GetOriginalClips());
}

// A cleared override shows up as null in the array, while a base clip without a pair appears as
// itself.
MonoArray* AnimatorOverrideController_GetOverrideClips(MonoObject* self)
{
    const dynamic_array<PPtr<AnimationClip>> overrides = SelfOverride(self).GetOverrideClips();
    return OverrideClipArray(overrides);
}

// Each entry joins the full managed method name to its function. The string has to match the
// script declaration exactly, and a new internal call needs an entry here as well as a function
// above.
#define ZELVA_OVERRIDE_CONTROLLER_BINDINGS(X)                                                                \
    X("ZelvaEngine.AnimatorOverrideController::Internal_CreateAnimationSet",                                 \
      AnimatorOverrideController_Internal_CreateAnimationSet)                                                \
    X("ZelvaEngine.AnimatorOverrideController::get_runtimeAnimatorController",                               \
      AnimatorOverrideController_get_runtimeAnimatorController)                                              \
    X("ZelvaEngine.AnimatorOverrideController::set_runtimeAnimatorController",                               \
      AnimatorOverrideController_set_runtimeAnimatorController)                                              \
    X("ZelvaEngine.AnimatorOverrideController::Internal_GetClipByName",                                      \
      AnimatorOverrideController_Internal_GetClipByName)                                                     \
    X("ZelvaEngine.AnimatorOverrideController::Internal_SetClipByName",                                      \
      AnimatorOverrideController_Internal_SetClipByName)                                                     \
    X("ZelvaEngine.AnimatorOverrideController::Internal_GetClip",                                            \
      AnimatorOverrideController_Internal_GetClip)                                                           \
    X("ZelvaEngine.AnimatorOverrideController::Internal_SetClip",                                            \
      AnimatorOverrideController_Internal_SetClip)                                                           \
    X("ZelvaEngine.AnimatorOverrideController::GetOriginalClips",                                            \
      AnimatorOverrideController_GetOriginalClips)                                                           \
    X("ZelvaEngine.AnimatorOverrideController::GetOverrideClips", AnimatorOverrideController_GetOverrideClips)

ZELVA_DEFINE_BINDING_TABLE(kOverrideControllerTable, ZELVA_OVERRIDE_CONTROLLER_BINDINGS)
} // namespace

// Stands outside the unnamed namespace, because the names inside it, the table included, cannot be
// reached from other source files.
ZELVA_DEFINE_BINDING_TABLE_GETTER(GetAnimatorOverrideControllerBindingTable, kOverrideControllerTable)
