// Internal calls of ZelvaEngine.Animator. Parameter, layer and state calls go to the controller
// playables of the animator's graph: readers ask the first one, writers each one in turn,
// OR-ing their result codes (64 without any); a code other than 1 is reported by name or hash.

#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Foundation/Strings/StringCRC32.h"
#include "Runtime/Mono/ScriptBindingSupport.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <string>

namespace
{
AnimatorControllerPlayable* FirstPlayable(Animator& animator)
{
    animator.Prepare();
    for (AnimationPlayable* node : animator.GetControllerPlayables())
        if (auto* playable = dynamic_cast<AnimatorControllerPlayable*>(node))
            return playable;
    return nullptr;
}

template <class Write> int32_t WriteEach(Animator& animator, Write write)
{
    animator.Prepare();
    int32_t result = 0;
    for (AnimationPlayable* node : animator.GetControllerPlayables())
        if (auto* playable = dynamic_cast<AnimatorControllerPlayable*>(node))
            result |= write(*playable);
    return result == 0 ? int32_t(kParameterNoPlayable) : result;
}

void Report(Animator& animator, int32_t code, const std::string& name)
{
    if (code == kParameterDone)
        return;
    if (AnimatorControllerPlayable* playable = FirstPlayable(animator))
        playable->ReportParameterError(code, name);
}

void Report(Animator& animator, int32_t code, int32_t id)
{
    if (code == kParameterDone)
        return;
    if (AnimatorControllerPlayable* playable = FirstPlayable(animator))
        playable->ReportParameterError(code, id);
}

uint32_t HashOf(MonoString* name)
{
    return CRC32OfString(scripting_cpp_string_for(name).c_str());
}

int32_t Animator_StringToHash(MonoString* name)
{
    return static_cast<int32_t>(HashOf(name));
}

// Parameters by name and by ID.
void Animator_SetFloatString(MonoObject* self, MonoString* name, float value)
{
    Animator& animator = ScriptingSelf<Animator>(self);
    const uint32_t id = HashOf(name);
    Report(animator, WriteEach(animator, [&](AnimatorControllerPlayable& p) { return p.SetFloat(id, value); }),
           scripting_cpp_string_for(name));
}
void Animator_SetFloatID(MonoObject* self, int32_t id, float value)
{
    Animator& animator = ScriptingSelf<Animator>(self);
    Report(animator,
           WriteEach(animator, [&](AnimatorControllerPlayable& p) { return p.SetFloat(uint32_t(id), value); }), id);
}
void Animator_SetIntegerString(MonoObject* self, MonoString* name, int32_t value)
{
    Animator& animator = ScriptingSelf<Animator>(self);
    const uint32_t id = HashOf(name);
    Report(animator, WriteEach(animator, [&](AnimatorControllerPlayable& p) { return p.SetInteger(id, value); }),
           scripting_cpp_string_for(name));
}
void Animator_SetIntegerID(MonoObject* self, int32_t id, int32_t value)
{
    Animator& animator = ScriptingSelf<Animator>(self);
    Report(animator,
           WriteEach(animator, [&](AnimatorControllerPlayable& p) { return p.SetInteger(uint32_t(id), value); }), id);
}
void Animator_SetBoolString(MonoObject* self, MonoString* name, ManagedBool value)
{
    Animator& animator = ScriptingSelf<Animator>(self);
    const uint32_t id = HashOf(name);
    Report(animator, WriteEach(animator, [&](AnimatorControllerPlayable& p) { return p.SetBool(id, value != 0); }),
           scripting_cpp_string_for(name));
}
void Animator_SetBoolID(MonoObject* self, int32_t id, ManagedBool value)
{
    Animator& animator = ScriptingSelf<Animator>(self);
    Report(animator,
           WriteEach(animator, [&](AnimatorControllerPlayable& p) { return p.SetBool(uint32_t(id), value != 0); }),
           id);
}
void Animator_SetTriggerString(MonoObject* self, MonoString* name)
{
    Animator& animator = ScriptingSelf<Animator>(self);
    const uint32_t id = HashOf(name);
    Report(animator, WriteEach(animator, [&](AnimatorControllerPlayable& p) { return p.SetTrigger(id); }),
           scripting_cpp_string_for(name));
}
void Animator_SetTriggerID(MonoObject* self, int32_t id)
{
    Animator& animator = ScriptingSelf<Animator>(self);
    Report(animator, WriteEach(animator, [&](AnimatorControllerPlayable& p) { return p.SetTrigger(uint32_t(id)); }),
           id);
}
void Animator_ResetTriggerString(MonoObject* self, MonoString* name)
{
    Animator& animator = ScriptingSelf<Animator>(self);
    const uint32_t id = HashOf(name);
    Report(animator, WriteEach(animator, [&](AnimatorControllerPlayable& p) { return p.ResetTrigger(id); }),
           scripting_cpp_string_for(name));
}
void Animator_ResetTriggerID(MonoObject* self, int32_t id)
{
    Animator& animator = ScriptingSelf<Animator>(self);
    Report(animator,
           WriteEach(animator, [&](AnimatorControllerPlayable& p) { return p.ResetTrigger(uint32_t(id)); }), id);
}

template <class T, class Read> T ReadFirst(Animator& animator, Read read, int32_t* code)
{
    T value{};
    AnimatorControllerPlayable* playable = FirstPlayable(animator);
    *code = playable != nullptr ? read(*playable, &value) : int32_t(kParameterNoPlayable);
    return value;
}
float Animator_GetFloatString(MonoObject* self, MonoString* name)
{
    Animator& animator = ScriptingSelf<Animator>(self);
    const uint32_t id = HashOf(name);
    int32_t code = 0;
    const float value = ReadFirst<float>(
        animator, [&](AnimatorControllerPlayable& p, float* v) { return p.GetFloat(id, v); }, &code);
    Report(animator, code, scripting_cpp_string_for(name));
    return value;
}
float Animator_GetFloatID(MonoObject* self, int32_t id)
{
    Animator& animator = ScriptingSelf<Animator>(self);
    int32_t code = 0;
    const float value = ReadFirst<float>(
        animator, [&](AnimatorControllerPlayable& p, float* v) { return p.GetFloat(uint32_t(id), v); }, &code);
    Report(animator, code, id);
    return value;
}
int32_t Animator_GetIntegerString(MonoObject* self, MonoString* name)
{
    Animator& animator = ScriptingSelf<Animator>(self);
    const uint32_t id = HashOf(name);
    int32_t code = 0;
    const int32_t value = ReadFirst<int32_t>(
        animator, [&](AnimatorControllerPlayable& p, int32_t* v) { return p.GetInteger(id, v); }, &code);
    Report(animator, code, scripting_cpp_string_for(name));
    return value;
}
int32_t Animator_GetIntegerID(MonoObject* self, int32_t id)
{
    Animator& animator = ScriptingSelf<Animator>(self);
    int32_t code = 0;
    const int32_t value = ReadFirst<int32_t>(
        animator, [&](AnimatorControllerPlayable& p, int32_t* v) { return p.GetInteger(uint32_t(id), v); }, &code);
    Report(animator, code, id);
    return value;
}
ManagedBool Animator_GetBoolString(MonoObject* self, MonoString* name)
{
    Animator& animator = ScriptingSelf<Animator>(self);
    const uint32_t id = HashOf(name);
    int32_t code = 0;
    const bool value = ReadFirst<bool>(
        animator, [&](AnimatorControllerPlayable& p, bool* v) { return p.GetBool(id, v); }, &code);
    Report(animator, code, scripting_cpp_string_for(name));
    return value ? 1 : 0;
}
ManagedBool Animator_GetBoolID(MonoObject* self, int32_t id)
{
    Animator& animator = ScriptingSelf<Animator>(self);
    int32_t code = 0;
    const bool value = ReadFirst<bool>(
        animator, [&](AnimatorControllerPlayable& p, bool* v) { return p.GetBool(uint32_t(id), v); }, &code);
    Report(animator, code, id);
    return value ? 1 : 0;
}

// States and layers (the first controller playable).
AnimatorStateInfo Animator_GetCurrentAnimatorStateInfo(MonoObject* self, int32_t layer)
{
    AnimatorStateInfo info;
    if (AnimatorControllerPlayable* playable = FirstPlayable(ScriptingSelf<Animator>(self)))
        playable->GetCurrentAnimatorStateInfo(layer, info);
    return info;
}
AnimatorStateInfo Animator_GetNextAnimatorStateInfo(MonoObject* self, int32_t layer)
{
    AnimatorStateInfo info;
    if (AnimatorControllerPlayable* playable = FirstPlayable(ScriptingSelf<Animator>(self)))
        playable->GetNextAnimatorStateInfo(layer, info);
    return info;
}
ManagedBool Animator_IsInTransition(MonoObject* self, int32_t layer)
{
    AnimatorControllerPlayable* playable = FirstPlayable(ScriptingSelf<Animator>(self));
    return playable != nullptr && playable->IsInTransition(layer) ? 1 : 0;
}
float Animator_GetLayerWeight(MonoObject* self, int32_t layer)
{
    AnimatorControllerPlayable* playable = FirstPlayable(ScriptingSelf<Animator>(self));
    return playable != nullptr ? playable->GetLayerWeight(layer) : 0.0f;
}
void Animator_SetLayerWeight(MonoObject* self, int32_t layer, float weight)
{
    WriteEach(ScriptingSelf<Animator>(self), [&](AnimatorControllerPlayable& p)
              {
                  p.SetLayerWeight(layer, weight);
                  return int32_t(kParameterDone);
              });
}
int32_t Animator_GetLayerIndex(MonoObject* self, MonoString* name)
{
    AnimatorControllerPlayable* playable = FirstPlayable(ScriptingSelf<Animator>(self));
    return playable != nullptr ? playable->GetLayerIndex(scripting_cpp_string_for(name)) : -1;
}
int32_t Animator_get_layerCount(MonoObject* self)
{
    AnimatorControllerPlayable* playable = FirstPlayable(ScriptingSelf<Animator>(self));
    return playable != nullptr ? playable->GetLayerCount() : 0;
}
void Animator_Play(MonoObject* self, int32_t state, int32_t layer, float normalizedTime)
{
    WriteEach(ScriptingSelf<Animator>(self), [&](AnimatorControllerPlayable& p)
              {
                  p.CrossFade(layer, state, normalizedTime, 0.0f, 0.0f);
                  return int32_t(kParameterDone);
              });
}
void Animator_CrossFade(MonoObject* self, int32_t state, float duration, int32_t layer, float normalizedTime)
{
    WriteEach(ScriptingSelf<Animator>(self), [&](AnimatorControllerPlayable& p)
              {
                  p.CrossFade(layer, state, normalizedTime, duration, 0.0f);
                  return int32_t(kParameterDone);
              });
}

// The component's settings.
MonoObject* Animator_get_runtimeAnimatorController(MonoObject* self)
{
    return Scripting::ScriptingWrapperFor(ScriptingSelf<Animator>(self).GetRuntimeAnimatorController());
}
void Animator_set_runtimeAnimatorController(MonoObject* self, MonoObject* value)
{
    ScriptingSelf<Animator>(self).SetRuntimeAnimatorController(ScriptingObjectOf<RuntimeAnimatorController>(value));
}
MonoObject* Animator_get_avatar(MonoObject* self)
{
    return Scripting::ScriptingWrapperFor(ScriptingSelf<Animator>(self).GetAvatar());
}
void Animator_set_avatar(MonoObject* self, MonoObject* value)
{
    ScriptingSelf<Animator>(self).SetAvatar(ScriptingObjectOf<Avatar>(value));
}
float Animator_get_speed(MonoObject* self)
{
    return ScriptingSelf<Animator>(self).GetSpeed();
}
void Animator_set_speed(MonoObject* self, float value)
{
    ScriptingSelf<Animator>(self).SetSpeed(value);
}
ManagedBool Animator_get_applyRootMotion(MonoObject* self)
{
    return ScriptingSelf<Animator>(self).GetApplyRootMotion() ? 1 : 0;
}
void Animator_set_applyRootMotion(MonoObject* self, ManagedBool value)
{
    ScriptingSelf<Animator>(self).SetApplyRootMotion(value != 0);
}
int32_t Animator_get_updateMode(MonoObject* self)
{
    return ScriptingSelf<Animator>(self).GetUpdateMode();
}
void Animator_set_updateMode(MonoObject* self, int32_t value)
{
    ScriptingSelf<Animator>(self).SetUpdateMode(value);
}
int32_t Animator_get_cullingMode(MonoObject* self)
{
    return ScriptingSelf<Animator>(self).GetCullingMode();
}
void Animator_set_cullingMode(MonoObject* self, int32_t value)
{
    ScriptingSelf<Animator>(self).SetCullingMode(value);
}
ManagedBool Animator_get_isHuman(MonoObject* self)
{
    return ScriptingSelf<Animator>(self).IsHuman() ? 1 : 0;
}
ManagedBool Animator_get_isInitialized(MonoObject* self)
{
    Animator& animator = ScriptingSelf<Animator>(self);
    return animator.IsInitialized() && animator.IsBound() ? 1 : 0;
}
void Animator_Update(MonoObject* self, float deltaTime)
{
    ScriptingSelf<Animator>(self).UpdateAnimator(deltaTime);
}
void Animator_Rebind(MonoObject* self)
{
    ScriptingSelf<Animator>(self).Rebind();
}
void Animator_ApplyBuiltinRootMotion(MonoObject* self)
{
    ScriptingSelf<Animator>(self).ApplyBuiltinRootMotion();
}

#define ZELVA_ANIMATOR_BINDINGS(X)                                                                           \
    X("ZelvaEngine.Animator::StringToHash", Animator_StringToHash)                                           \
    X("ZelvaEngine.Animator::SetFloatString", Animator_SetFloatString)                                       \
    X("ZelvaEngine.Animator::SetFloatID", Animator_SetFloatID)                                               \
    X("ZelvaEngine.Animator::GetFloatString", Animator_GetFloatString)                                       \
    X("ZelvaEngine.Animator::GetFloatID", Animator_GetFloatID)                                               \
    X("ZelvaEngine.Animator::SetIntegerString", Animator_SetIntegerString)                                   \
    X("ZelvaEngine.Animator::SetIntegerID", Animator_SetIntegerID)                                           \
    X("ZelvaEngine.Animator::GetIntegerString", Animator_GetIntegerString)                                   \
    X("ZelvaEngine.Animator::GetIntegerID", Animator_GetIntegerID)                                           \
    X("ZelvaEngine.Animator::SetBoolString", Animator_SetBoolString)                                         \
    X("ZelvaEngine.Animator::SetBoolID", Animator_SetBoolID)                                                 \
    X("ZelvaEngine.Animator::GetBoolString", Animator_GetBoolString)                                         \
    X("ZelvaEngine.Animator::GetBoolID", Animator_GetBoolID)                                                 \
    X("ZelvaEngine.Animator::SetTriggerString", Animator_SetTriggerString)                                   \
    X("ZelvaEngine.Animator::SetTriggerID", Animator_SetTriggerID)                                           \
    X("ZelvaEngine.Animator::ResetTriggerString", Animator_ResetTriggerString)                               \
    X("ZelvaEngine.Animator::ResetTriggerID", Animator_ResetTriggerID)                                       \
    X("ZelvaEngine.Animator::GetCurrentAnimatorStateInfo", Animator_GetCurrentAnimatorStateInfo)             \
    X("ZelvaEngine.Animator::GetNextAnimatorStateInfo", Animator_GetNextAnimatorStateInfo)                   \
    X("ZelvaEngine.Animator::IsInTransition", Animator_IsInTransition)                                       \
    X("ZelvaEngine.Animator::GetLayerWeight", Animator_GetLayerWeight)                                       \
    X("ZelvaEngine.Animator::SetLayerWeight", Animator_SetLayerWeight)                                       \
    X("ZelvaEngine.Animator::GetLayerIndex", Animator_GetLayerIndex)                                         \
    X("ZelvaEngine.Animator::get_layerCount", Animator_get_layerCount)                                       \
    X("ZelvaEngine.Animator::Play", Animator_Play)                                                           \
    X("ZelvaEngine.Animator::CrossFade", Animator_CrossFade)                                                 \
    X("ZelvaEngine.Animator::get_runtimeAnimatorController", Animator_get_runtimeAnimatorController)         \
    X("ZelvaEngine.Animator::set_runtimeAnimatorController", Animator_set_runtimeAnimatorController)         \
    X("ZelvaEngine.Animator::get_avatar", Animator_get_avatar)                                               \
    X("ZelvaEngine.Animator::set_avatar", Animator_set_avatar)                                               \
    X("ZelvaEngine.Animator::get_speed", Animator_get_speed)                                                 \
    X("ZelvaEngine.Animator::set_speed", Animator_set_speed)                                                 \
    X("ZelvaEngine.Animator::get_applyRootMotion", Animator_get_applyRootMotion)                             \
    X("ZelvaEngine.Animator::set_applyRootMotion", Animator_set_applyRootMotion)                             \
    X("ZelvaEngine.Animator::get_updateMode", Animator_get_updateMode)                                       \
    X("ZelvaEngine.Animator::set_updateMode", Animator_set_updateMode)                                       \
    X("ZelvaEngine.Animator::get_cullingMode", Animator_get_cullingMode)                                     \
    X("ZelvaEngine.Animator::set_cullingMode", Animator_set_cullingMode)                                     \
    X("ZelvaEngine.Animator::get_isHuman", Animator_get_isHuman)                                             \
    X("ZelvaEngine.Animator::get_isInitialized", Animator_get_isInitialized)                                 \
    X("ZelvaEngine.Animator::Update", Animator_Update)                                                       \
    X("ZelvaEngine.Animator::Rebind", Animator_Rebind)                                                       \
    X("ZelvaEngine.Animator::ApplyBuiltinRootMotion", Animator_ApplyBuiltinRootMotion)

ZELVA_DEFINE_BINDING_TABLE(kAnimatorTable, ZELVA_ANIMATOR_BINDINGS)
} // namespace

const BindingTable& GetAnimatorBindingTable()
{
    return kAnimatorTable;
}
