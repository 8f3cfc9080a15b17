// Internal calls of ZelvaEngine.Animation (the legacy animation component: its clips, settings,
// playback and states) and ZelvaEngine.AnimationState (one state's settings, read and written
// through the state's script wrapper).

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationEvent.h"
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptBindingSupport.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <cstring>
#include <string>

namespace
{
// Each Animation binding below reaches its component through this call, so the wrapper is resolved
// in one place.
Animation& SelfAnimation(MonoObject* self)
{
    return ScriptingSelf<Animation>(self);
}

// Returns an own copy of the text, which the native calls can use independently of the managed
// string.
std::string Utf8(MonoString* text)
{
    return scripting_cpp_string_for(text);
}

// The state behind a managed AnimationState: its first field holds the state's wrapper slot.
AnimationState& SelfState(MonoObject* self)
{
    // Starts as null so that a null wrapper, a class without fields and an empty slot all end in
    // the same raise below.
    void* slot = nullptr;
    if (self != nullptr)
    {
        // A null iterator makes Mono begin its field enumeration, so a single call yields the
        // first field. The managed class must therefore keep the slot as its first field.
        void* iter = nullptr;
        // Mono's field offset counts from the start of the object, header included, so it is added
        // to the object pointer directly. The pointer value is copied out bytewise.
        if (MonoClassField* first =
                gMonoFunctions.mono_class_get_fields(scripting_object_get_class(self), &iter))
            std::memcpy(&slot, reinterpret_cast<char*>(self) + gMonoFunctions.mono_field_get_offset(first),
                        sizeof(slot));
    }
    // The raise has to leave this function, because the next statement uses the slot without a
    // further test.
    if (slot == nullptr)
        Scripting::RaiseNullException("GetRef");
    return *AnimationState::FromWrapperSlot(slot);
}

MonoObject* Animation_get_clip(MonoObject* self)
{
    return Scripting::ScriptingWrapperFor(SelfAnimation(self).GetClip());
}
void Animation_set_clip(MonoObject* self, MonoObject* clip)
{
    // The component takes the clip as an instance ID; a null wrapper is passed on as 0 and is not
    // looked up.
    const int32_t instanceID = clip != nullptr ? Scripting::GetInstanceIDFromScriptingWrapper(clip) : 0;
    SelfAnimation(self).SetClipInstanceID(instanceID);
}
ManagedBool Animation_get_playAutomatically(MonoObject* self)
{
    // Managed booleans are passed as an integer type, so getters return exactly 1 or 0 and setters
    // take any nonzero value as true.
    return SelfAnimation(self).GetPlayAutomatically() ? 1 : 0;
}
void Animation_set_playAutomatically(MonoObject* self, ManagedBool value)
{
    SelfAnimation(self).SetPlayAutomatically(value != 0);
}
int32_t Animation_get_wrapMode(MonoObject* self)
{
    return SelfAnimation(self).GetWrapMode();
}
void Animation_set_wrapMode(MonoObject* self, int32_t mode)
{
    // The managed enum arrives as a plain integer and is forwarded without a range test here; the
    // same holds for the other mode and layer arguments.
    SelfAnimation(self).SetWrapMode(mode);
}
void Animation_Stop(MonoObject* self)
{
    SelfAnimation(self).Stop();
}
void Animation_StopByName(MonoObject* self, MonoString* name)
{
    // Stops by name through the overload taking a string, while the binding above uses the one
    // without arguments.
    SelfAnimation(self).Stop(Utf8(name));
}
void Animation_RewindByName(MonoObject* self, MonoString* name)
{
    SelfAnimation(self).Rewind(Utf8(name));
}
void Animation_Rewind(MonoObject* self)
{
    SelfAnimation(self).Rewind();
}
void Animation_Sample(MonoObject* self)
{
    SelfAnimation(self).Sample();
}
ManagedBool Animation_get_isPlaying(MonoObject* self)
{
    return SelfAnimation(self).IsPlaying() ? 1 : 0;
}
ManagedBool Animation_IsPlaying(MonoObject* self, MonoString* name)
{
    // Asks about one named state, where get_isPlaying asks about the component as a whole.
    return SelfAnimation(self).IsPlaying(Utf8(name)) ? 1 : 0;
}
// Always true: a name without a state is reported by the component's log.
ManagedBool Animation_Play(MonoObject* self, MonoString* name, int32_t mode)
{
    Animation& animation = SelfAnimation(self);
    const std::string text = Utf8(name);
    // One value of mode asks for queueing instead of naming a play mode. It is turned into a
    // queued cross-fade of length 0 that waits for the others to complete and stops the same
    // layer; the queued state it yields is dropped.
    if (mode == Animation::kPlayQueuedDeprecated)
        animation.CrossFadeQueued(text, 0.0f, Animation::kCompleteOthers, Animation::kStopSameLayer);
    else
        animation.CrossFade(text, 0.0f, mode);
    return 1;
}
void Animation_CrossFade(MonoObject* self, MonoString* name, float fadeLength, int32_t mode)
{
    SelfAnimation(self).CrossFade(Utf8(name), fadeLength, mode);
}
void Animation_Blend(MonoObject* self, MonoString* name, float targetWeight, float fadeLength)
{
    SelfAnimation(self).Blend(Utf8(name), targetWeight, fadeLength);
}
MonoObject* Animation_CrossFadeQueued(MonoObject* self, MonoString* name, float fadeLength, int32_t queue,
                                      int32_t mode)
{
    // The native state is handed to script through its wrapper, the object that SelfState later
    // reads the slot from.
    return AnimationStateScriptWrapper(
        SelfAnimation(self).CrossFadeQueued(Utf8(name), fadeLength, queue, mode));
}
MonoObject* Animation_PlayQueued(MonoObject* self, MonoString* name, int32_t queue, int32_t mode)
{
    return AnimationStateScriptWrapper(SelfAnimation(self).PlayQueued(Utf8(name), queue, mode));
}
// The clip is tested before the component.
void Animation_AddClip(MonoObject* self, MonoObject* clipWrapper, MonoString* newName, int32_t firstFrame,
                       int32_t lastFrame, ManagedBool addLoopFrame)
{
    // Resolved in a statement of its own, which fixes the order of the two tests: with both
    // wrappers bad, the clip's error is the one reported.
    AnimationClip& clip = ScriptingSelf<AnimationClip>(clipWrapper);
    SelfAnimation(self).AddClip(clip, Utf8(newName), firstFrame, lastFrame, addLoopFrame != 0);
}
void Animation_RemoveClip(MonoObject* self, MonoObject* clipWrapper)
{
    // Same order as in AddClip: the clip wrapper is resolved first, then the component.
    AnimationClip& clip = ScriptingSelf<AnimationClip>(clipWrapper);
    SelfAnimation(self).RemoveClip(clip);
}
int32_t Animation_GetClipCount(MonoObject* self)
{
    // The container's size is narrowed to the 32-bit integer the script side expects.
    return int32_t(SelfAnimation(self).GetClips().size());
}
void Animation_RemoveClip2(MonoObject* self, MonoString* name)
{
    // Removes by name; script reaches it under the separate name RemoveClip2, since the table
    // binds each entry by its name.
    SelfAnimation(self).RemoveClip(Utf8(name));
}
ManagedBool Animation_PlayDefaultAnimation(MonoObject* self, int32_t mode)
{
    return SelfAnimation(self).PlayDefaultAnimation(mode) ? 1 : 0;
}
void Animation_SyncLayer(MonoObject* self, int32_t layer)
{
    SelfAnimation(self).SyncLayer(layer);
}
MonoObject* Animation_GetState(MonoObject* self, MonoString* name)
{
    // The lookup result goes straight to the wrapper function, with no test for an unknown name
    // here.
    return AnimationStateScriptWrapper(SelfAnimation(self).GetState(Utf8(name)));
}
MonoObject* Animation_GetStateAtIndex(MonoObject* self, int32_t index)
{
    Animation& animation = SelfAnimation(self);
    // With 3 states the indices 0 to 2 pass, while -1 and 3 raise. The raise must not return,
    // since GetStateAt follows with the same index.
    if (index < 0 || index >= animation.GetStateCount())
        Scripting::RaiseZelvaException("Animation State out of bounds!");
    return AnimationStateScriptWrapper(animation.GetStateAt(index));
}
int32_t Animation_GetStateCount(MonoObject* self)
{
    return SelfAnimation(self).GetStateCount();
}
ManagedBool Animation_get_animatePhysics(MonoObject* self)
{
    return SelfAnimation(self).GetAnimatePhysics() ? 1 : 0;
}
void Animation_set_animatePhysics(MonoObject* self, ManagedBool value)
{
    SelfAnimation(self).SetAnimatePhysics(value != 0);
}
ManagedBool Animation_get_animateOnlyIfVisible(MonoObject* self)
{
    // Reduces the culling type to a yes or no: only the renderer-based type reads as true, and
    // every other type reads as false.
    return SelfAnimation(self).GetCullingType() == Animation::kCullingBasedOnRenderers ? 1 : 0;
}
void Animation_set_animateOnlyIfVisible(MonoObject* self, ManagedBool value)
{
    // Writes one of two types, so setting false on a component with some third type replaces that
    // type with always-animate, although the getter had already read false.
    SelfAnimation(self).SetCullingType(value != 0 ? Animation::kCullingBasedOnRenderers
                                                  : Animation::kCullingAlwaysAnimate);
}
int32_t Animation_get_cullingType(MonoObject* self)
{
    // Gives the full culling type, which the boolean property above cannot express.
    return SelfAnimation(self).GetCullingType();
}
void Animation_set_cullingType(MonoObject* self, int32_t type)
{
    SelfAnimation(self).SetCullingType(type);
}
// The component keeps no bounds of its own: always the zero box.
void Animation_get_localBounds(MonoObject* self, float* bounds)
{
    // Called only for its check of the wrapper; the component itself is not used.
    SelfAnimation(self);
    // Fills six floats, so the caller's buffer must have room for that many.
    std::memset(bounds, 0, 6 * sizeof(float));
}
void Animation_set_localBounds(MonoObject* self, const float*)
{
    // The wrapper is still checked, but the bounds passed in are not read, and the getter goes on
    // returning zeros.
    SelfAnimation(self);
}

// From here on the bindings work on a single state and go through SelfState, which raises for a
// wrapper without a native state.
ManagedBool AnimationState_get_enabled(MonoObject* self)
{
    return SelfState(self).GetEnabled() ? 1 : 0;
}
void AnimationState_set_enabled(MonoObject* self, ManagedBool value)
{
    SelfState(self).SetEnabled(value != 0);
}
float AnimationState_get_weight(MonoObject* self)
{
    return SelfState(self).GetWeight();
}
void AnimationState_set_weight(MonoObject* self, float weight)
{
    SelfState(self).SetWeight(weight);
}
int32_t AnimationState_get_wrapMode(MonoObject* self)
{
    return SelfState(self).GetWrapMode();
}
void AnimationState_set_wrapMode(MonoObject* self, int32_t mode)
{
    SelfState(self).SetWrapMode(mode);
}
float AnimationState_get_time(MonoObject* self)
{
    // The state's time is narrowed to float for script, so a large time loses its finest digits on
    // the way out.
    return float(SelfState(self).GetTime());
}
void AnimationState_set_time(MonoObject* self, float time)
{
    SelfState(self).SetTime(time);
}
float AnimationState_get_normalizedTime(MonoObject* self)
{
    const AnimationState& state = SelfState(self);
    // Time as a share of the length, divided in double and rounded once at the end: time 1.5 in a
    // state of length 2 gives 0.75. Nothing here wraps the result, so time 5 gives 2.5.
    return float(state.GetTime() / double(state.GetLength()));
}
void AnimationState_set_normalizedTime(MonoObject* self, float value)
{
    AnimationState& state = SelfState(self);
    // The inverse of the getter: 0.75 at length 2 sets time 1.5. It goes through SetTime, as the
    // plain time property does.
    state.SetTime(float(double(state.GetLength()) * double(value)));
}
float AnimationState_get_speed(MonoObject* self)
{
    return SelfState(self).GetSpeed();
}
void AnimationState_set_speed(MonoObject* self, float speed)
{
    SelfState(self).SetSpeed(speed);
}
float AnimationState_get_normalizedSpeed(MonoObject* self)
{
    const AnimationState& state = SelfState(self);
    // Speed measured in state lengths: speed 1 at length 2 gives 0.5.
    return state.GetSpeed() / state.GetLength();
}
void AnimationState_set_normalizedSpeed(MonoObject* self, float value)
{
    AnimationState& state = SelfState(self);
    // The inverse of the getter, 0.5 at length 2 giving speed 1. It is stored through
    // SetSpeedDirect, whereas the speed property uses SetSpeed, so the two setters are not
    // interchangeable.
    state.SetSpeedDirect(float(double(state.GetLength()) * double(value)));
}
float AnimationState_get_length(MonoObject* self)
{
    return SelfState(self).GetLength();
}
int32_t AnimationState_get_layer(MonoObject* self)
{
    return SelfState(self).GetLayer();
}
void AnimationState_set_layer(MonoObject* self, int32_t layer)
{
    SelfState(self).SetLayer(layer);
}
MonoObject* AnimationState_get_clip(MonoObject* self)
{
    // Returns the script wrapper of the state's clip, in the same way as the component's own clip
    // property.
    return Scripting::ScriptingWrapperFor(SelfState(self).GetClip());
}
// The transform is tested before the state.
void AnimationState_AddMixingTransform(MonoObject* self, MonoObject* mix, ManagedBool recursive)
{
    // Resolved before SelfState is called, so a bad transform is reported even when the state is
    // bad as well.
    Transform& transform = ScriptingSelf<Transform>(mix);
    SelfState(self).AddMixingTransform(transform, recursive != 0);
}
void AnimationState_RemoveMixingTransform(MonoObject* self, MonoObject* mix)
{
    // Keeps the order of AddMixingTransform: transform first, state second.
    Transform& transform = ScriptingSelf<Transform>(mix);
    SelfState(self).RemoveMixingTransform(transform);
}
MonoString* AnimationState_get_name(MonoObject* self)
{
    // A new managed string is made on each read, so script code that reads the name often
    // allocates each time.
    return scripting_string_new(SelfState(self).GetName());
}
void AnimationState_set_name(MonoObject* self, MonoString* name)
{
    // The name is converted to a native string before the state receives it.
    SelfState(self).SetName(Utf8(name));
}
int32_t AnimationState_get_blendMode(MonoObject* self)
{
    return SelfState(self).GetBlendMode();
}
void AnimationState_set_blendMode(MonoObject* self, int32_t mode)
{
    SelfState(self).SetBlendMode(mode);
}

// Pairs each script method name with its function. The name is matched as text, so it must equal
// the managed declaration exactly, including prefixes such as INTERNAL_CALL_ that the function
// names here leave out. Mono does not compare signatures for internal calls, so parameter types
// and their order must be kept in step by hand. A new binding needs an entry here, and each entry
// but the last needs the trailing backslash.
#define ZELVA_LEGACY_ANIMATION_BINDINGS(X)                                                                   \
    X("ZelvaEngine.Animation::get_clip", Animation_get_clip)                                                 \
    X("ZelvaEngine.Animation::set_clip", Animation_set_clip)                                                 \
    X("ZelvaEngine.Animation::get_playAutomatically", Animation_get_playAutomatically)                       \
    X("ZelvaEngine.Animation::set_playAutomatically", Animation_set_playAutomatically)                       \
    X("ZelvaEngine.Animation::get_wrapMode", Animation_get_wrapMode)                                         \
    X("ZelvaEngine.Animation::set_wrapMode", Animation_set_wrapMode)                                         \
    X("ZelvaEngine.Animation::INTERNAL_CALL_Stop", Animation_Stop)                                           \
    X("ZelvaEngine.Animation::Internal_StopByName", Animation_StopByName)                                    \
    X("ZelvaEngine.Animation::Internal_RewindByName", Animation_RewindByName)                                \
    X("ZelvaEngine.Animation::INTERNAL_CALL_Rewind", Animation_Rewind)                                       \
    X("ZelvaEngine.Animation::INTERNAL_CALL_Sample", Animation_Sample)                                       \
    X("ZelvaEngine.Animation::get_isPlaying", Animation_get_isPlaying)                                       \
    X("ZelvaEngine.Animation::IsPlaying", Animation_IsPlaying)                                               \
    X("ZelvaEngine.Animation::Play", Animation_Play)                                                         \
    X("ZelvaEngine.Animation::CrossFade", Animation_CrossFade)                                               \
    X("ZelvaEngine.Animation::Blend", Animation_Blend)                                                       \
    X("ZelvaEngine.Animation::CrossFadeQueued", Animation_CrossFadeQueued)                                   \
    X("ZelvaEngine.Animation::PlayQueued", Animation_PlayQueued)                                             \
    X("ZelvaEngine.Animation::AddClip", Animation_AddClip)                                                   \
    X("ZelvaEngine.Animation::RemoveClip", Animation_RemoveClip)                                             \
    X("ZelvaEngine.Animation::GetClipCount", Animation_GetClipCount)                                         \
    X("ZelvaEngine.Animation::RemoveClip2", Animation_RemoveClip2)                                           \
    X("ZelvaEngine.Animation::PlayDefaultAnimation", Animation_PlayDefaultAnimation)                         \
    X("ZelvaEngine.Animation::INTERNAL_CALL_SyncLayer", Animation_SyncLayer)                                 \
    X("ZelvaEngine.Animation::GetState", Animation_GetState)                                                 \
    X("ZelvaEngine.Animation::GetStateAtIndex", Animation_GetStateAtIndex)                                   \
    X("ZelvaEngine.Animation::GetStateCount", Animation_GetStateCount)                                       \
    X("ZelvaEngine.Animation::get_animatePhysics", Animation_get_animatePhysics)                             \
    X("ZelvaEngine.Animation::set_animatePhysics", Animation_set_animatePhysics)                             \
    X("ZelvaEngine.Animation::get_animateOnlyIfVisible", Animation_get_animateOnlyIfVisible)                 \
    X("ZelvaEngine.Animation::set_animateOnlyIfVisible", Animation_set_animateOnlyIfVisible)                 \
    X("ZelvaEngine.Animation::get_cullingType", Animation_get_cullingType)                                   \
    X("ZelvaEngine.Animation::set_cullingType", Animation_set_cullingType)                                   \
    X("ZelvaEngine.Animation::INTERNAL_get_localBounds", Animation_get_localBounds)                          \
    X("ZelvaEngine.Animation::INTERNAL_set_localBounds", Animation_set_localBounds)                          \
    X("ZelvaEngine.AnimationState::get_enabled", AnimationState_get_enabled)                                 \
    X("ZelvaEngine.AnimationState::set_enabled", AnimationState_set_enabled)                                 \
    X("ZelvaEngine.AnimationState::get_weight", AnimationState_get_weight)                                   \
    X("ZelvaEngine.AnimationState::set_weight", AnimationState_set_weight)                                   \
    X("ZelvaEngine.AnimationState::get_wrapMode", AnimationState_get_wrapMode)                               \
    X("ZelvaEngine.AnimationState::set_wrapMode", AnimationState_set_wrapMode)                               \
    X("ZelvaEngine.AnimationState::get_time", AnimationState_get_time)                                       \
    X("ZelvaEngine.AnimationState::set_time", AnimationState_set_time)                                       \
    X("ZelvaEngine.AnimationState::get_normalizedTime", AnimationState_get_normalizedTime)                   \
    X("ZelvaEngine.AnimationState::set_normalizedTime", AnimationState_set_normalizedTime)                   \
    X("ZelvaEngine.AnimationState::get_speed", AnimationState_get_speed)                                     \
    X("ZelvaEngine.AnimationState::set_speed", AnimationState_set_speed)                                     \
    X("ZelvaEngine.AnimationState::get_normalizedSpeed", AnimationState_get_normalizedSpeed)                 \
    X("ZelvaEngine.AnimationState::set_normalizedSpeed", AnimationState_set_normalizedSpeed)                 \
    X("ZelvaEngine.AnimationState::get_length", AnimationState_get_length)                                   \
    X("ZelvaEngine.AnimationState::get_layer", AnimationState_get_layer)                                     \
    X("ZelvaEngine.AnimationState::set_layer", AnimationState_set_layer)                                     \
    X("ZelvaEngine.AnimationState::get_clip", AnimationState_get_clip)                                       \
    X("ZelvaEngine.AnimationState::AddMixingTransform", AnimationState_AddMixingTransform)                   \
    X("ZelvaEngine.AnimationState::RemoveMixingTransform", AnimationState_RemoveMixingTransform)             \
    X("ZelvaEngine.AnimationState::get_name", AnimationState_get_name)                                       \
    X("ZelvaEngine.AnimationState::set_name", AnimationState_set_name)                                       \
    X("ZelvaEngine.AnimationState::get_blendMode", AnimationState_get_blendMode)                             \
    X("ZelvaEngine.AnimationState::set_blendMode", AnimationState_set_blendMode)

// Expands the list into the table, inside the unnamed namespace like the functions it names, so
// neither is visible to other source files.
ZELVA_DEFINE_BINDING_TABLE(kLegacyAnimationTable, ZELVA_LEGACY_ANIMATION_BINDINGS)
} // namespace

// Stands outside the unnamed namespace because it is the way for other source files to reach the
// table.
ZELVA_DEFINE_BINDING_TABLE_GETTER(GetLegacyAnimationBindingTable, kLegacyAnimationTable)
