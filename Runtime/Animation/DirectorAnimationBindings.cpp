// Internal calls of the animation playables scripts make (ZelvaEngine.Experimental.Director):
// AnimationPlayable, AnimationMixerPlayable, AnimationClipPlayable and AnimatorControllerPlayable.
// Each managed playable
// owns one native node in its "m_Ptr"; a call on a null playable or one whose node is gone
// raises the null-reference exception "GetRef". Main thread only.

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/AnimationPlayable.h"
#include "Runtime/Animation/AnimatorControllerPlayable.h"
#include "Runtime/Animation/AnimatorNameHash.h"
#include "Runtime/Animation/AnimatorScriptConversions.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/ScriptBindingSupport.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingManager.h"

#include <new>
#include <string>

namespace
{
// A node of class T for the managed object, under the director's label; null (and no failure)
// when there is no memory.
template <class T> T* NewScriptNode(MonoObject* self)
{
    // The block is requested by label and alignment, so its release has to go through the same
    // allocator. The flag lets a failed request come back as null, and each caller then has to
    // cope with a missing node.
    void* memory = malloc_internal(sizeof(T), 16, kMemDirector, kAllocateOptionReturnNullIfOutOfMemory,
                                   __FILE__, __LINE__);
    // The null test must come before placement new, which would otherwise run the constructor at
    // address zero. The node learns its managed object here; the link in the other direction is
    // set afterwards by InstantiateNode.
    return memory != nullptr ? new (memory) T(self) : nullptr;
}

// A lookup that does not raise: the result is null both for a null managed object and for one
// whose native pointer is empty. The pointer is read as Playable first because InstantiateNode
// stores it in that form, and only then cast down. static_cast does not check the class, so T must
// be the class the node was created as, or a base of it.
template <class T> T* NodeOf(MonoObject* self)
{
    return self != nullptr ? static_cast<T*>(static_cast<Playable*>(GetNativePointerOfManaged(self)))
                           : nullptr;
}

// The step from managed object to node that the calls below share. The reference is good only
// while the node lives, so it is fetched anew for each use and must not be kept across code that
// can run scripts; ByName and ByID follow this rule.
template <class T> T& SelfNode(MonoObject* self)
{
    T* node = NodeOf<T>(self);
    // One test covers both a null playable and a playable without a node. The raise has to leave
    // this function, because the return below dereferences the pointer.
    if (node == nullptr)
        Scripting::RaiseNullException("GetRef");
    return *node;
}

// Creates the node and links it to its managed object. The result may be null when memory runs
// out, so a caller that goes on to fill the node fetches it through SelfNode instead of using the
// return value.
template <class T> T* InstantiateNode(MonoObject* self)
{
    // Checked before the allocation, so that a null object does not leave behind a node nobody
    // owns.
    if (self == nullptr)
        Scripting::RaiseNullException("GetRef");
    T* node = NewScriptNode<T>(self);
    // The pointer is converted to Playable before it is stored, matching the cast in NodeOf;
    // storing the T pointer directly would break that lookup if the base sat at another address. A
    // null node is stored as well, so a later SelfNode raises instead of finding an old pointer.
    SetNativePointerOfManaged(self, static_cast<Playable*>(node));
    return node;
}

// A failed allocation passes silently here: the native pointer is left null, and the exception
// comes from the first later call that goes through SelfNode.
void AnimationMixerPlayable_InstantiateEnginePlayable(MonoObject* self)
{
    InstantiateNode<AnimationMixerPlayable>(self);
}

void AnimationPlayable_InstantiateEnginePlayable(MonoObject* self)
{
    InstantiateNode<AnimationPlayable>(self);
}

void AnimationClipPlayable_InstantiateEnginePlayable(MonoObject* self, MonoObject* clip)
{
    InstantiateNode<AnimationClipPlayable>(self);
    AnimationClip* native = ScriptingObjectOf<AnimationClip>(clip);
    // Fetching the node again, not using the result of InstantiateNode, turns a failed allocation
    // into the "GetRef" exception instead of a write through null. Unlike the mixer, a clip
    // playable therefore reports lack of memory at creation.
    SelfNode<AnimationClipPlayable>(self).m_Clip = native;
}

MonoObject* AnimationClipPlayable_get_clip(MonoObject* self)
{
    // The clip is the one given at instantiation, as no other call in this table writes m_Clip.
    return Scripting::ScriptingWrapperFor(SelfNode<AnimationClipPlayable>(self).m_Clip);
}

float AnimationClipPlayable_get_speed(MonoObject* self)
{
    return SelfNode<AnimationClipPlayable>(self).m_Speed;
}

void AnimationClipPlayable_set_speed(MonoObject* self, float speed)
{
    // The value is stored as given, without clamping, so zero, negative and NaN speeds reach the
    // node and are read back unchanged by get_speed.
    SelfNode<AnimationClipPlayable>(self).m_Speed = speed;
}

// The controller playable: a node over a controller, asked directly (no animator between).
using ControllerNode = AnimatorControllerPlayable;

void AnimatorControllerPlayable_InstantiateEnginePlayable(MonoObject* self, MonoObject* controller)
{
    InstantiateNode<ControllerNode>(self);
    RuntimeAnimatorController* native = ScriptingObjectOf<RuntimeAnimatorController>(controller);
    // As with the clip playable, SelfNode raises here if the node could not be allocated. The
    // controller goes in through SetController, not by writing a field, so whatever the node must
    // do when its controller changes belongs in that method.
    SelfNode<ControllerNode>(self).SetController(native);
}

MonoObject* AnimatorControllerPlayable_get_animatorController(MonoObject* self)
{
    return Scripting::ScriptingWrapperFor(SelfNode<ControllerNode>(self).GetController());
}

int32_t AnimatorControllerPlayable_get_layerCount(MonoObject* self)
{
    return SelfNode<ControllerNode>(self).GetLayerCount();
}
// Here and in the other layer calls the index is handed on as given; any rule about its range, and
// the answer for a layer that does not exist, is the node's.
MonoString* AnimatorControllerPlayable_GetLayerName(MonoObject* self, int32_t layer)
{
    return scripting_string_new(SelfNode<ControllerNode>(self).GetLayerName(layer));
}
int32_t AnimatorControllerPlayable_GetLayerIndex(MonoObject* self, MonoString* name)
{
    // The node is fetched in its own statement, so a null playable raises before the name is
    // converted.
    ControllerNode& node = SelfNode<ControllerNode>(self);
    return node.GetLayerIndex(scripting_cpp_string_for(name));
}
float AnimatorControllerPlayable_GetLayerWeight(MonoObject* self, int32_t layer)
{
    return SelfNode<ControllerNode>(self).GetLayerWeight(layer);
}
void AnimatorControllerPlayable_SetLayerWeight(MonoObject* self, int32_t layer, float weight)
{
    SelfNode<ControllerNode>(self).SetLayerWeight(layer, weight);
}

// The struct crosses to the script by value, so its field layout has to stay equal to that of the
// script-side struct; adding or reordering a field on one side alone would shift the values read
// on the other. The same holds for the next state and the transition below.
AnimatorStateInfo AnimatorControllerPlayable_GetCurrentAnimatorStateInfo(MonoObject* self, int32_t layer)
{
    AnimatorStateInfo info;
    SelfNode<ControllerNode>(self).GetCurrentAnimatorStateInfo(layer, info);
    return info;
}
AnimatorStateInfo AnimatorControllerPlayable_GetNextAnimatorStateInfo(MonoObject* self, int32_t layer)
{
    AnimatorStateInfo info;
    SelfNode<ControllerNode>(self).GetNextAnimatorStateInfo(layer, info);
    return info;
}
AnimatorTransitionInfo AnimatorControllerPlayable_GetAnimatorTransitionInfo(MonoObject* self, int32_t layer)
{
    AnimatorTransitionInfo info;
    SelfNode<ControllerNode>(self).GetAnimatorTransitionInfo(layer, info);
    return info;
}
// Shared body of the two clip info calls; the flag picks the current state's clips (true) or the
// next state's (false).
MonoArray* ControllerClipInfos(MonoObject* self, int32_t layer, bool current)
{
    ControllerNode& node = SelfNode<ControllerNode>(self);
    dynamic_array<AnimatorClipInfo> clips(kMemTempAlloc);
    node.GetAnimatorClipInfo(layer, current, clips);
    // The managed array has to be built before returning, since the temporary list is released
    // when this function ends.
    return AnimatorClipInfosToScripting(clips);
}
MonoArray* AnimatorControllerPlayable_GetCurrentAnimatorClipInfo(MonoObject* self, int32_t layer)
{
    return ControllerClipInfos(self, layer, true);
}
MonoArray* AnimatorControllerPlayable_GetNextAnimatorClipInfo(MonoObject* self, int32_t layer)
{
    return ControllerClipInfos(self, layer, false);
}
MonoString* AnimatorControllerPlayable_ResolveHash(MonoObject* self, int32_t hash)
{
    return scripting_string_new(SelfNode<ControllerNode>(self).ResolveHash(hash));
}
ManagedBool AnimatorControllerPlayable_IsInTransition(MonoObject* self, int32_t layer)
{
    return SelfNode<ControllerNode>(self).IsInTransition(layer) ? 1 : 0;
}
int32_t AnimatorControllerPlayable_get_parameterCount(MonoObject* self)
{
    // Counts the same list that get_parameters converts, so a script can use the count as the
    // length of that array while the parameters stay unchanged.
    return static_cast<int32_t>(SelfNode<ControllerNode>(self).GetParameters().size());
}
MonoArray* AnimatorControllerPlayable_get_parameters(MonoObject* self)
{
    ControllerNode& node = SelfNode<ControllerNode>(self);
    return AnimatorParametersToScripting(node.GetParameters());
}
// Needs no playable, so it cannot raise "GetRef". The unsigned hash is returned as a signed
// integer with the same bits, and ByID casts it back: hash 4294967295 reaches the script as -1 and
// becomes 4294967295 again. Negative IDs are thus ordinary values and must not be rejected.
int32_t AnimatorControllerPlayable_StringToHash(MonoString* name)
{
    return static_cast<int32_t>(AnimatorNameHash(name));
}

void AnimatorControllerPlayable_CrossFadeInFixedTime(MonoObject* self, int32_t state, float duration,
                                                     int32_t layer, float fixedTime)
{
    // The script order (state, duration, layer, time) differs from the node's (layer, state, time,
    // duration). Both pairs share a type, so a swapped argument would still compile. With duration
    // 0.25, layer 1 and time 0.5 the node gets (1, state, 0.5, 0.25, 0). Scripts have no argument
    // for the last value, which is fixed at 0.
    SelfNode<ControllerNode>(self).CrossFadeInFixedTime(layer, state, fixedTime, duration, 0.0f);
}
void AnimatorControllerPlayable_CrossFade(MonoObject* self, int32_t state, float duration, int32_t layer,
                                          float normalizedTime)
{
    // Same reordering as in the fixed-time variant; here the third argument is a normalised time.
    SelfNode<ControllerNode>(self).CrossFade(layer, state, normalizedTime, duration, 0.0f);
}
void AnimatorControllerPlayable_PlayInFixedTime(MonoObject* self, int32_t state, int32_t layer,
                                                float fixedTime)
{
    // State and layer change places on the way to the node, here and in Play. HasState already
    // takes the layer first, so its arguments pass straight through.
    SelfNode<ControllerNode>(self).PlayInFixedTime(layer, state, fixedTime);
}
void AnimatorControllerPlayable_Play(MonoObject* self, int32_t state, int32_t layer, float normalizedTime)
{
    SelfNode<ControllerNode>(self).Play(layer, state, normalizedTime);
}
ManagedBool AnimatorControllerPlayable_HasState(MonoObject* self, int32_t layer, int32_t stateID)
{
    return SelfNode<ControllerNode>(self).HasState(layer, stateID) ? 1 : 0;
}

// Parameter calls: the operation answers a result code; anything but "done" is reported by the
// node (resolved again: a behaviour the warning reaches may have released it) under the name,
// or "Hash <id>" for the ID variants.
template <class Operation> int32_t ByName(MonoObject* self, MonoString* name, Operation operation)
{
    // A curve-driven answer gets no special treatment here: it is not "done", so it is reported
    // like any other code. The curve tests below, for which it is a valid answer, therefore do not
    // go through this function.
    const int32_t code = operation(SelfNode<ControllerNode>(self), AnimatorNameHash(name));
    if (code != kParameterDone)
    {
        // The text is built only on failure, so a successful call needs just the hash. It is
        // complete before the node is fetched again, which leaves nothing between that fetch and
        // its use.
        const std::string text = scripting_cpp_string_for(name);
        SelfNode<ControllerNode>(self).ReportParameterError(code, text);
    }
    // The generated entry points drop this code, so a script learns of a failure only through the
    // report, not through a return value.
    return code;
}
template <class Operation> int32_t ByID(MonoObject* self, int32_t id, Operation operation)
{
    // Undoes the signed cast of StringToHash, so an ID from there selects the same parameter as
    // the name it was made from.
    const int32_t code = operation(SelfNode<ControllerNode>(self), static_cast<uint32_t>(id));
    // The report gets the signed ID as the script passed it; its integer type also picks the
    // ReportParameterError overload for IDs over the one for names.
    if (code != kParameterDone)
        SelfNode<ControllerNode>(self).ReportParameterError(code, id);
    return code;
}

// One String and one ID entry point per parameter operation.
#define CONTROLLER_PARAMETER_SET(Name, Type, Native, Convert)                                                \
    void AnimatorControllerPlayable_##Name##String(MonoObject* self, MonoString* name, Type value)           \
    {                                                                                                        \
        ByName(self, name,                                                                                   \
               [&](ControllerNode& node, uint32_t id) { return node.Native(id, Convert(value)); });          \
    }                                                                                                        \
    void AnimatorControllerPlayable_##Name##ID(MonoObject* self, int32_t id, Type value)                     \
    {                                                                                                        \
        ByID(self, id,                                                                                       \
             [&](ControllerNode& node, uint32_t hash) { return node.Native(hash, Convert(value)); });        \
    }
// The value starts at zero because a failing operation may leave it unwritten; after the report
// the script then reads 0 or false. NativeType is separate from Type since the node writes through
// a pointer: GetBool needs a real bool to write to, which is converted to ManagedBool only on
// return.
#define CONTROLLER_PARAMETER_GET(Name, Type, NativeType, Native, Convert)                                    \
    Type AnimatorControllerPlayable_##Name##String(MonoObject* self, MonoString* name)                       \
    {                                                                                                        \
        NativeType value{};                                                                                  \
        ByName(self, name, [&](ControllerNode& node, uint32_t id) { return node.Native(id, &value); });      \
        return Convert(value);                                                                               \
    }                                                                                                        \
    Type AnimatorControllerPlayable_##Name##ID(MonoObject* self, int32_t id)                                 \
    {                                                                                                        \
        NativeType value{};                                                                                  \
        ByID(self, id, [&](ControllerNode& node, uint32_t hash) { return node.Native(hash, &value); });      \
        return Convert(value);                                                                               \
    }
// Triggers carry no value, so there is nothing to convert and the lambdas capture nothing.
// Failures are reported the same way as for the value parameters.
#define CONTROLLER_TRIGGER(Name, Native)                                                                     \
    void AnimatorControllerPlayable_##Name##String(MonoObject* self, MonoString* name)                       \
    {                                                                                                        \
        ByName(self, name, [](ControllerNode& node, uint32_t id) { return node.Native(id); });               \
    }                                                                                                        \
    void AnimatorControllerPlayable_##Name##ID(MonoObject* self, int32_t id)                                 \
    {                                                                                                        \
        ByID(self, id, [](ControllerNode& node, uint32_t hash) { return node.Native(hash); });               \
    }

// Identity conversion for types that are the same on both sides; it lets the macros apply Convert
// in every case.
template <class T> T Same(T value)
{
    return value;
}
// Any non-zero value counts as true, so 2 and 1 give the node the same bool.
bool FromManaged(ManagedBool value)
{
    return value != 0;
}
// Gives exactly 1 or 0, the same two values the hand-written bool calls return.
ManagedBool ToManaged(bool value)
{
    return value ? 1 : 0;
}

// Each line expands to two functions, one ending in String and one in ID; SetFloat gives
// AnimatorControllerPlayable_SetFloatString and AnimatorControllerPlayable_SetFloatID. The binding
// table names these functions, so renaming a first argument here means changing its table entries
// too. The conversion helpers must be declared above, as the expansions call them.
CONTROLLER_PARAMETER_SET(SetFloat, float, SetFloat, Same)
CONTROLLER_PARAMETER_SET(SetInteger, int32_t, SetInteger, Same)
CONTROLLER_PARAMETER_SET(SetBool, ManagedBool, SetBool, FromManaged)
CONTROLLER_PARAMETER_GET(GetFloat, float, float, GetFloat, Same)
CONTROLLER_PARAMETER_GET(GetInteger, int32_t, int32_t, GetInteger, Same)
CONTROLLER_PARAMETER_GET(GetBool, ManagedBool, bool, GetBool, ToManaged)
CONTROLLER_TRIGGER(SetTrigger, SetTrigger)
CONTROLLER_TRIGGER(ResetTrigger, ResetTrigger)

// Curve tests: "curve driven" answers true, "done" false, any other code false after its warning.
template <class Name> ManagedBool CurveAnswer(MonoObject* self, int32_t code, const Name& name)
{
    // Tested first because it is a real answer and must not be reported. An unknown parameter, for
    // example, falls to the next test and ends as false with a report, so false alone does not
    // prove that the parameter exists.
    if (code == kParameterCurveDriven)
        return 1;
    // The node is fetched again for the report, as in ByName. Name is either a string or an
    // integer ID, and its type selects the matching overload.
    if (code != kParameterDone)
        SelfNode<ControllerNode>(self).ReportParameterError(code, name);
    return 0;
}
ManagedBool AnimatorControllerPlayable_IsParameterControlledByCurveString(MonoObject* self, MonoString* name)
{
    const int32_t code = SelfNode<ControllerNode>(self).IsParameterControlledByCurve(AnimatorNameHash(name));
    // The name is converted whatever the code is, unlike in ByName; the temporary string lives
    // until CurveAnswer has returned, so passing it by reference holds.
    return CurveAnswer(self, code, scripting_cpp_string_for(name));
}
ManagedBool AnimatorControllerPlayable_IsParameterControlledByCurveID(MonoObject* self, int32_t id)
{
    // The ID goes back to unsigned for the lookup, while the signed form is kept for a possible
    // report.
    const int32_t code =
        SelfNode<ControllerNode>(self).IsParameterControlledByCurve(static_cast<uint32_t>(id));
    return CurveAnswer(self, code, id);
}

// The prefix and the method name are joined as adjacent string literals at compile time, so the
// argument must be a literal and not a variable.
#define MIXER_PLAYABLE(name) "ZelvaEngine.Experimental.Director.AnimationMixerPlayable::" name
#define CLIP_PLAYABLE(name) "ZelvaEngine.Experimental.Director.AnimationClipPlayable::" name
#define ANIMATION_PLAYABLE(name) "ZelvaEngine.Experimental.Director.AnimationPlayable::" name
#define CONTROLLER_PLAYABLE(name) "ZelvaEngine.Experimental.Director.AnimatorControllerPlayable::" name
// Each entry pairs the full script-side method name with the function that serves it. Scripts are
// matched by this string, so it has to follow the managed declaration exactly. Overloads are kept
// apart by the String and ID endings, which gives each entry its own name. The parameters and
// return type of the function must fit the managed signature as well. A new call needs its
// function above and one entry here, with a backslash on every line but the last.
#define DIRECTOR_ANIMATION_BINDINGS(X)                                                                       \
    X(MIXER_PLAYABLE("InstantiateEnginePlayable"), AnimationMixerPlayable_InstantiateEnginePlayable)         \
    X(CLIP_PLAYABLE("InstantiateEnginePlayable"), AnimationClipPlayable_InstantiateEnginePlayable)           \
    X(CLIP_PLAYABLE("get_clip"), AnimationClipPlayable_get_clip)                                             \
    X(CLIP_PLAYABLE("get_speed"), AnimationClipPlayable_get_speed)                                           \
    X(CLIP_PLAYABLE("set_speed"), AnimationClipPlayable_set_speed)                                           \
    X(ANIMATION_PLAYABLE("InstantiateEnginePlayable"), AnimationPlayable_InstantiateEnginePlayable)          \
    X(CONTROLLER_PLAYABLE("InstantiateEnginePlayable"),                                                      \
      AnimatorControllerPlayable_InstantiateEnginePlayable)                                                  \
    X(CONTROLLER_PLAYABLE("get_animatorController"), AnimatorControllerPlayable_get_animatorController)      \
    X(CONTROLLER_PLAYABLE("get_layerCount"), AnimatorControllerPlayable_get_layerCount)                      \
    X(CONTROLLER_PLAYABLE("GetLayerName"), AnimatorControllerPlayable_GetLayerName)                          \
    X(CONTROLLER_PLAYABLE("GetLayerIndex"), AnimatorControllerPlayable_GetLayerIndex)                        \
    X(CONTROLLER_PLAYABLE("GetLayerWeight"), AnimatorControllerPlayable_GetLayerWeight)                      \
    X(CONTROLLER_PLAYABLE("SetLayerWeight"), AnimatorControllerPlayable_SetLayerWeight)                      \
    X(CONTROLLER_PLAYABLE("GetCurrentAnimatorStateInfo"),                                                    \
      AnimatorControllerPlayable_GetCurrentAnimatorStateInfo)                                                \
    X(CONTROLLER_PLAYABLE("GetNextAnimatorStateInfo"), AnimatorControllerPlayable_GetNextAnimatorStateInfo)  \
    X(CONTROLLER_PLAYABLE("GetAnimatorTransitionInfo"),                                                      \
      AnimatorControllerPlayable_GetAnimatorTransitionInfo)                                                  \
    X(CONTROLLER_PLAYABLE("GetCurrentAnimatorClipInfo"),                                                     \
      AnimatorControllerPlayable_GetCurrentAnimatorClipInfo)                                                 \
    X(CONTROLLER_PLAYABLE("GetNextAnimatorClipInfo"), AnimatorControllerPlayable_GetNextAnimatorClipInfo)    \
    X(CONTROLLER_PLAYABLE("ResolveHash"), AnimatorControllerPlayable_ResolveHash)                            \
    X(CONTROLLER_PLAYABLE("IsInTransition"), AnimatorControllerPlayable_IsInTransition)                      \
    X(CONTROLLER_PLAYABLE("get_parameterCount"), AnimatorControllerPlayable_get_parameterCount)              \
    X(CONTROLLER_PLAYABLE("get_parameters"), AnimatorControllerPlayable_get_parameters)                      \
    X(CONTROLLER_PLAYABLE("StringToHash"), AnimatorControllerPlayable_StringToHash)                          \
    X(CONTROLLER_PLAYABLE("CrossFadeInFixedTime"), AnimatorControllerPlayable_CrossFadeInFixedTime)          \
    X(CONTROLLER_PLAYABLE("CrossFade"), AnimatorControllerPlayable_CrossFade)                                \
    X(CONTROLLER_PLAYABLE("PlayInFixedTime"), AnimatorControllerPlayable_PlayInFixedTime)                    \
    X(CONTROLLER_PLAYABLE("Play"), AnimatorControllerPlayable_Play)                                          \
    X(CONTROLLER_PLAYABLE("HasState"), AnimatorControllerPlayable_HasState)                                  \
    X(CONTROLLER_PLAYABLE("SetFloatString"), AnimatorControllerPlayable_SetFloatString)                      \
    X(CONTROLLER_PLAYABLE("SetFloatID"), AnimatorControllerPlayable_SetFloatID)                              \
    X(CONTROLLER_PLAYABLE("GetFloatString"), AnimatorControllerPlayable_GetFloatString)                      \
    X(CONTROLLER_PLAYABLE("GetFloatID"), AnimatorControllerPlayable_GetFloatID)                              \
    X(CONTROLLER_PLAYABLE("SetBoolString"), AnimatorControllerPlayable_SetBoolString)                        \
    X(CONTROLLER_PLAYABLE("SetBoolID"), AnimatorControllerPlayable_SetBoolID)                                \
    X(CONTROLLER_PLAYABLE("GetBoolString"), AnimatorControllerPlayable_GetBoolString)                        \
    X(CONTROLLER_PLAYABLE("GetBoolID"), AnimatorControllerPlayable_GetBoolID)                                \
    X(CONTROLLER_PLAYABLE("SetIntegerString"), AnimatorControllerPlayable_SetIntegerString)                  \
    X(CONTROLLER_PLAYABLE("SetIntegerID"), AnimatorControllerPlayable_SetIntegerID)                          \
    X(CONTROLLER_PLAYABLE("GetIntegerString"), AnimatorControllerPlayable_GetIntegerString)                  \
    X(CONTROLLER_PLAYABLE("GetIntegerID"), AnimatorControllerPlayable_GetIntegerID)                          \
    X(CONTROLLER_PLAYABLE("SetTriggerString"), AnimatorControllerPlayable_SetTriggerString)                  \
    X(CONTROLLER_PLAYABLE("SetTriggerID"), AnimatorControllerPlayable_SetTriggerID)                          \
    X(CONTROLLER_PLAYABLE("ResetTriggerString"), AnimatorControllerPlayable_ResetTriggerString)              \
    X(CONTROLLER_PLAYABLE("ResetTriggerID"), AnimatorControllerPlayable_ResetTriggerID)                      \
    X(CONTROLLER_PLAYABLE("IsParameterControlledByCurveString"),                                             \
      AnimatorControllerPlayable_IsParameterControlledByCurveString)                                         \
    X(CONTROLLER_PLAYABLE("IsParameterControlledByCurveID"),                                                 \
      AnimatorControllerPlayable_IsParameterControlledByCurveID)

// Placed after the functions and inside the same unnamed namespace, because the entries refer to
// them by plain name and they cannot be seen from other source files.
ZELVA_DEFINE_BINDING_TABLE(kDirectorAnimationBindings, DIRECTOR_ANIMATION_BINDINGS)
} // namespace

// Stands outside the unnamed namespace so that other source files can link to it; it is the way to
// the functions above, which have internal linkage.
ZELVA_DEFINE_BINDING_TABLE_GETTER(GetDirectorAnimationBindingTable, kDirectorAnimationBindings)
