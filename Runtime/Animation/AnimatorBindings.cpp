// Internal calls of ZelvaEngine.Animator (and AnimatorClipInfo's clip look-up), in the order of
// the animator binding table. Each call finds the Animator behind its wrapper (a dead or null
// one raises the empty null-reference exception), converts its arguments and forwards to one
// of the Animator's operations. Failed parameter calls end quietly: no exception, no message,
// getters answer 0 or false. Main thread.

#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorControllerPlayable.h"
#include "Runtime/Animation/AnimatorNameHash.h"
#include "Runtime/Animation/AnimatorScriptConversions.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Mono/ScriptBindingSupport.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <cstdint>
#include <string>

namespace
{
// Gives a reference, not a pointer, so the calls below use the result without a null test of their
// own. When the look-up raises, control does not come back to the binding, so the Animator's
// operation does not run and no out value is written.
Animator& Self(MonoObject* self)
{
    return ScriptingSelf<Animator>(self);
}

// Native bool goes out as exactly 1 or 0. The setters do the reverse with a "!= 0" test, so a
// managed 2 or 255 counts as true just as 1 does.
ManagedBool ToManaged(bool value)
{
    return value ? 1 : 0;
}

// 0 AnimatorClipInfo's clip
MonoObject* AnimatorClipInfo_ClipInstanceToScriptingObject(int32_t instanceID)
{
    // Needs no Animator: the instance ID held in the clip record is enough to find the wrapper.
    // This is why the function has no self argument and does not go through Self.
    return Scripting::ScriptingWrapperForInstanceID(instanceID);
}

// 1-6 avatar and binding state
ManagedBool Animator_get_isOptimizable(MonoObject* self)
{
    return ToManaged(Self(self).IsOptimizable());
}
ManagedBool Animator_get_isHuman(MonoObject* self)
{
    return ToManaged(Self(self).IsHuman());
}
ManagedBool Animator_get_hasRootMotion(MonoObject* self)
{
    return ToManaged(Self(self).HasRootMotion());
}
ManagedBool Animator_get_isRootPositionOrRotationControlledByCurves(MonoObject* self)
{
    return ToManaged(Self(self).IsRootPositionOrRotationControlledByCurves());
}
float Animator_get_humanScale(MonoObject* self)
{
    return Self(self).GetHumanScale();
}
ManagedBool Animator_get_isInitialized(MonoObject* self)
{
    // Managed code sees one property where the Animator keeps two conditions. Both must hold, and
    // IsBound is asked only once IsInitialized has said yes. The reference is kept in a local so
    // that the wrapper is looked up once for the two questions.
    Animator& animator = Self(self);
    return ToManaged(animator.IsInitialized() && animator.IsBound());
}

// 7-14 root motion and the evaluation's root
void Animator_INTERNAL_get_deltaPosition(MonoObject* self, Vector3f* value)
{
    *value = Self(self).GetDeltaPosition();
}
// The INTERNAL_get_ calls hand a struct back through a pointer that the caller supplies, which
// must point to room for the whole value. The pointer is written without a null test, and only
// after Self and the getter have both returned.
void Animator_INTERNAL_get_deltaRotation(MonoObject* self, Quaternionf* value)
{
    *value = Self(self).GetDeltaRotation();
}
void Animator_INTERNAL_get_velocity(MonoObject* self, Vector3f* value)
{
    *value = Self(self).GetVelocity();
}
void Animator_INTERNAL_get_angularVelocity(MonoObject* self, Vector3f* value)
{
    *value = Self(self).GetAngularVelocity();
}
void Animator_INTERNAL_get_rootPosition(MonoObject* self, Vector3f* value)
{
    *value = Self(self).GetRootPosition();
}
void Animator_INTERNAL_set_rootPosition(MonoObject* self, const Vector3f* value)
{
    // The INTERNAL_set_ calls receive the address of the caller's struct and read it during the
    // call. No range or normalisation step happens at this level; the Animator gets the components
    // as they came.
    Self(self).SetRootPosition(*value);
}
void Animator_INTERNAL_get_rootRotation(MonoObject* self, Quaternionf* value)
{
    *value = Self(self).GetRootRotation();
}
void Animator_INTERNAL_set_rootRotation(MonoObject* self, const Quaternionf* value)
{
    Self(self).SetRootRotation(*value);
}

// 15-24 settings
ManagedBool Animator_get_applyRootMotion(MonoObject* self)
{
    return ToManaged(Self(self).GetApplyRootMotion());
}
void Animator_set_applyRootMotion(MonoObject* self, ManagedBool value)
{
    Self(self).SetApplyRootMotion(value != 0);
}
ManagedBool Animator_get_linearVelocityBlending(MonoObject* self)
{
    return ToManaged(Self(self).GetLinearVelocityBlending());
}
void Animator_set_linearVelocityBlending(MonoObject* self, ManagedBool value)
{
    Self(self).SetLinearVelocityBlending(value != 0);
}
int32_t Animator_get_updateMode(MonoObject* self)
{
    // The mode crosses the boundary as a plain 32-bit integer, so the managed enum and the native
    // values must keep the same numbering. There is no translation table to adjust if one side
    // changes.
    return Self(self).GetUpdateMode();
}
void Animator_set_updateMode(MonoObject* self, int32_t value)
{
    // The number is handed on unchecked, so a managed cast of an arbitrary integer to the enum
    // reaches SetUpdateMode as it stands.
    Self(self).SetUpdateMode(value);
}
ManagedBool Animator_get_hasTransformHierarchy(MonoObject* self)
{
    // Read-only from managed code: the binding table has a getter row for this property and no
    // setter row. The gravity weight further down is bound the same way.
    return ToManaged(Self(self).GetHasTransformHierarchy());
}
ManagedBool Animator_get_allowConstantClipSamplingOptimization(MonoObject* self)
{
    return ToManaged(Self(self).GetAllowConstantClipSamplingOptimization());
}
void Animator_set_allowConstantClipSamplingOptimization(MonoObject* self, ManagedBool value)
{
    Self(self).SetAllowConstantClipSamplingOptimization(value != 0);
}
float Animator_get_gravityWeight(MonoObject* self)
{
    return Self(self).GetGravityWeight();
}

// 25-43 humanoid body, IK goals and hints, look-at and bone rotations
void Animator_INTERNAL_get_bodyPosition(MonoObject* self, Vector3f* value)
{
    *value = Self(self).GetBodyPosition();
}
void Animator_INTERNAL_set_bodyPosition(MonoObject* self, const Vector3f* value)
{
    Self(self).SetBodyPosition(*value);
}
void Animator_INTERNAL_get_bodyRotation(MonoObject* self, Quaternionf* value)
{
    // Looked up before *value is touched, so a wrapper that raises leaves the caller's quaternion
    // as it was.
    Animator& animator = Self(self);
    *value = Quaternionf();
    // This getter fills a reference instead of returning the rotation, unlike the position getter
    // above. The default quaternion stored just before is what the caller receives if
    // GetBodyRotation leaves its argument alone, so the two statements must stay in this order.
    animator.GetBodyRotation(*value);
}
void Animator_INTERNAL_set_bodyRotation(MonoObject* self, const Quaternionf* value)
{
    Self(self).SetBodyRotation(*value);
}
// IK getters return the struct by value while the matching setters take it by pointer, which is
// what the INTERNAL_CALL_ prefix marks. The two forms are different native signatures, so a getter
// cannot be switched to the pointer form without changing the managed declaration too.
Vector3f Animator_GetIKPositionInternal(MonoObject* self, int32_t goal)
{
    return Self(self).GetIKPosition(goal);
}
void Animator_INTERNAL_CALL_SetIKPositionInternal(MonoObject* self, int32_t goal, const Vector3f* position)
{
    // The goal index is passed on without a bounds test, here and in the other IK calls, so what
    // counts as a valid goal is decided by the Animator alone.
    Self(self).SetIKPosition(goal, *position);
}
Quaternionf Animator_GetIKRotationInternal(MonoObject* self, int32_t goal)
{
    return Self(self).GetIKRotation(goal);
}
void Animator_INTERNAL_CALL_SetIKRotationInternal(MonoObject* self, int32_t goal, const Quaternionf* rotation)
{
    Self(self).SetIKRotation(goal, *rotation);
}
float Animator_GetIKPositionWeightInternal(MonoObject* self, int32_t goal)
{
    return Self(self).GetIKPositionWeight(goal);
}
void Animator_SetIKPositionWeightInternal(MonoObject* self, int32_t goal, float weight)
{
    // The weight is not clamped to 0..1 at this level; a value such as 1.5 arrives in the Animator
    // as 1.5.
    Self(self).SetIKPositionWeight(goal, weight);
}
float Animator_GetIKRotationWeightInternal(MonoObject* self, int32_t goal)
{
    return Self(self).GetIKRotationWeight(goal);
}
void Animator_SetIKRotationWeightInternal(MonoObject* self, int32_t goal, float weight)
{
    Self(self).SetIKRotationWeight(goal, weight);
}
// Hints are indexed separately from goals: the same number given to GetIKPositionInternal and to
// this call goes to two different operations, so the two index kinds must not be mixed.
Vector3f Animator_GetIKHintPositionInternal(MonoObject* self, int32_t hint)
{
    return Self(self).GetIKHintPosition(hint);
}
void Animator_INTERNAL_CALL_SetIKHintPositionInternal(MonoObject* self, int32_t hint,
                                                      const Vector3f* position)
{
    Self(self).SetIKHintPosition(hint, *position);
}
// The words of this name stand in another order than in its setter,
// SetIKHintPositionWeightInternal, though both deal with the same weight. The row in the table
// spells it the same way, and the string there has to match the managed declaration letter for
// letter.
float Animator_GetHintWeightPositionInternal(MonoObject* self, int32_t hint)
{
    return Self(self).GetIKHintPositionWeight(hint);
}
void Animator_SetIKHintPositionWeightInternal(MonoObject* self, int32_t hint, float weight)
{
    Self(self).SetIKHintPositionWeight(hint, weight);
}
void Animator_INTERNAL_CALL_SetLookAtPositionInternal(MonoObject* self, const Vector3f* position)
{
    Self(self).SetLookAtPosition(*position);
}
// The overall weight scales body, head and eyes (each product in double, rounded to float); the
// clamp weight is stored as given.
void Animator_SetLookAtWeightInternal(MonoObject* self, float weight, float body, float head, float eyes,
                                      float clamp)
{
    // With weight 0.5, body 0.2, head 1, eyes 0.5 and clamp 0.7 the Animator gets 0.1, 0.5, 0.25
    // and 0.7. The overall weight is not passed on separately, so it cannot be read back from
    // these values. A weight of 0 brings body, head and eyes to 0 but still delivers the clamp
    // weight. The product of two floats fits a double exactly, so each result is rounded only
    // once.
    Self(self).SetLookAtWeight(float(double(weight) * double(body)), float(double(weight) * double(head)),
                               float(double(weight) * double(eyes)), clamp);
}
void Animator_INTERNAL_CALL_SetBoneLocalRotationInternal(MonoObject* self, int32_t humanBone,
                                                         const Quaternionf* rotation)
{
    // The bone arrives as a bare integer and is not compared with a bone count at this level.
    // GetBoneTransform takes its index in the same form.
    Self(self).SetBoneLocalRotation(humanBone, *rotation);
}

// 44-45 behaviours: the type is tested before the Animator.
MonoObject* Animator_GetBehaviour(MonoObject* self, MonoObject* type)
{
    // Comes first so that the class look-up on the next line is not given a null type. A call with
    // both a null type and a dead Animator therefore ends here, before Self is reached.
    Scripting::RaiseIfNull(type);
    MonoClass* klass = scripting_class_from_systemtype(type);
    // Self is evaluated only now, after the type has become a class. GetBehaviour yields a single
    // behaviour, so this path needs none of the pointer table that the plural call builds.
    return Scripting::ScriptingWrapperFor(Self(self).GetBehaviour(klass));
}
// The wrappers of the behaviours in a new array of the class; false (and no array) when one of
// them has no wrapper. Everything it allocates is freed before it returns.
bool BehaviourArray(Animator& animator, MonoClass* klass, MonoArray*& array)
{
    // The Animator answers with instance IDs and not with pointers, so a behaviour on the list
    // need not be loaded yet. The loop below turns each ID into an object and then into a wrapper.
    const dynamic_array<int32_t> ids = animator.GetBehaviours(klass);
    // One object pointer per ID, 16-byte aligned: on the stack while it stays small.
    constexpr size_t kStackBytes = 2000;
    // The extra 15 bytes are the most that rounding up to a multiple of 16 can skip. With 8-byte
    // pointers, 248 behaviours need 1984 + 15 = 1999 bytes and stay on the stack, while 249 need
    // 2007 and go to the heap. An empty list asks for just the 15 bytes.
    const size_t bytes = ids.size() * sizeof(MonoObject*) + 15;
    alignas(16) unsigned char stackTable[kStackBytes];
    // Doubles as the record of which storage is in use: it stays null for the stack table, and the
    // release at the end depends on that.
    void* heapTable = nullptr;
    unsigned char* raw = stackTable;
    if (bytes >= kStackBytes)
    {
        // The label given here must be the one given to free_alloc_internal below. The block lives
        // only until the managed array has been built from it.
        heapTable = malloc_internal(bytes, 16, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__);
        raw = static_cast<unsigned char*>(heapTable);
    }
    // Adding 15 and clearing the low four bits moves an address up to the next multiple of 16:
    // 0x1008 becomes 0x1010, while 0x1010 stays put. The result can differ from the start of the
    // block, so the release below uses heapTable and not this pointer.
    auto* objects = reinterpret_cast<MonoObject**>((reinterpret_cast<uintptr_t>(raw) + 15) & ~uintptr_t(15));
    bool complete = true;
    // Stops at the first behaviour without a wrapper. The entries after it then remain unwritten,
    // which does no harm because the table is read only when complete is still true.
    for (size_t i = 0; i < ids.size() && complete; ++i)
    {
        Object* object = nullptr;
        // ID 0 is not looked up at all, so object stays null for it and the wrapper call below
        // receives that null.
        if (ids[i] != 0)
        {
            // Tries the objects already in memory first and turns to the persistent manager only
            // when that finds nothing, so an object that is already loaded is not read again. If
            // both fail, object is still null when it reaches the wrapper call.
            object = Object::IDToPointer(ids[i]);
            if (object == nullptr)
                object = ReadObjectFromPersistentManager(ids[i]);
        }
        objects[i] = Scripting::ScriptingWrapperFor(object);
        // One missing wrapper spoils the whole result: with three behaviours of which the second
        // has none, the third is not visited and the caller gets no array instead of one with two
        // entries or a gap.
        complete = objects[i] != nullptr;
    }
    // Must come before the release, since the elements are taken from the table. An empty list
    // leaves complete true and so asks for an array of length 0, which the caller can tell apart
    // from the null of a failure.
    array = complete ? scripting_array_from_objects(objects, uint32_t(ids.size()), klass) : nullptr;
    // Reached on success and on failure alike, because the loop ends through its condition and not
    // through an early return. A new return added above would skip it and leak the heap table.
    if (heapTable != nullptr)
        free_alloc_internal(heapTable, kMemTempAlloc);
    return complete;
}
MonoArray* Animator_GetBehaviours(MonoObject* self, MonoObject* type)
{
    // Same order as in GetBehaviour: the type is tested and resolved before the wrapper of the
    // Animator is looked up.
    Scripting::RaiseIfNull(type);
    MonoClass* klass = scripting_class_from_systemtype(type);
    MonoArray* array = nullptr;
    // BehaviourArray reports failure by its result and leaves the raising to this caller. By the
    // time the null is passed to RaiseIfNull, which makes it raise unconditionally, the helper has
    // already freed its table. Raising inside the loop would leave before that release.
    if (!BehaviourArray(Self(self), klass, array))
        Scripting::RaiseIfNull(nullptr);
    // Reached only with a complete array, possibly of length 0 when the Animator has no behaviour
    // of the class.
    return array;
}

// 46-47 feet stabilisation
ManagedBool Animator_get_stabilizeFeet(MonoObject* self)
{
    return ToManaged(Self(self).GetStabilizeFeet());
}
void Animator_set_stabilizeFeet(MonoObject* self, ManagedBool value)
{
    Self(self).SetStabilizeFeet(value != 0);
}

// 48-60 layers, states, clip infos and parameter descriptions
int32_t Animator_get_layerCount(MonoObject* self)
{
    return Self(self).GetLayerCount();
}
MonoString* Animator_GetLayerName(MonoObject* self, int32_t layer)
{
    // Makes a new managed string on each call, so managed code that asks for the name every frame
    // creates garbage every frame.
    return scripting_string_new(Self(self).GetLayerName(layer));
}
int32_t Animator_GetLayerIndex(MonoObject* self, MonoString* name)
{
    // A statement of its own, so that the wrapper is checked before the name is converted. Written
    // as one expression, the order of the two would depend on the language standard in use.
    Animator& animator = Self(self);
    return animator.GetLayerIndex(scripting_cpp_string_for(name));
}
float Animator_GetLayerWeight(MonoObject* self, int32_t layer)
{
    // Layers are addressed by index in this group, and the index is passed on unchecked.
    // GetLayerIndex is the call that goes from a name to such an index.
    return Self(self).GetLayerWeight(layer);
}
void Animator_SetLayerWeight(MonoObject* self, int32_t layer, float weight)
{
    Self(self).SetLayerWeight(layer, weight);
}
AnimatorStateInfo Animator_GetCurrentAnimatorStateInfo(MonoObject* self, int32_t layer)
{
    AnimatorStateInfo info;
    // The record is returned whatever the look-up did with it; nothing here tells managed code
    // that the layer had no such state. This call and the next one differ only in the constant
    // that picks the current or the next state.
    Self(self).GetAnimatorStateInfo(layer, kAnimatorCurrentState, info);
    return info;
}
AnimatorStateInfo Animator_GetNextAnimatorStateInfo(MonoObject* self, int32_t layer)
{
    AnimatorStateInfo info;
    Self(self).GetAnimatorStateInfo(layer, kAnimatorNextState, info);
    return info;
}
AnimatorTransitionInfo Animator_GetAnimatorTransitionInfo(MonoObject* self, int32_t layer)
{
    AnimatorTransitionInfo info;
    // Takes no current/next selector, unlike the state look-ups above: the layer alone identifies
    // the transition. The record is again returned without a test of the outcome.
    Self(self).GetAnimatorTransitionInfo(layer, info);
    return info;
}
// Shared body of the two clip info calls and not itself a row of the table. The clips are first
// gathered in a native array and then converted in one step, so the size of the managed array is
// known before it is made.
MonoArray* ClipInfosOf(MonoObject* self, int32_t layer, bool current)
{
    Animator& animator = Self(self);
    // Temporary memory is enough because the list does not outlive this call: the conversion in
    // the return statement runs before the destructor releases it.
    dynamic_array<AnimatorClipInfo> clips(kMemTempAlloc);
    animator.GetAnimatorClipInfo(layer, current, clips);
    return AnimatorClipInfosToScripting(clips);
}
MonoArray* Animator_GetCurrentAnimatorClipInfo(MonoObject* self, int32_t layer)
{
    // True asks for the clips of the current state; the next binding passes false for those of the
    // next one. The flag is the only difference between the two.
    return ClipInfosOf(self, layer, true);
}
MonoArray* Animator_GetNextAnimatorClipInfo(MonoObject* self, int32_t layer)
{
    return ClipInfosOf(self, layer, false);
}
ManagedBool Animator_IsInTransition(MonoObject* self, int32_t layer)
{
    return ToManaged(Self(self).IsInTransition(layer));
}
MonoArray* Animator_get_parameters(MonoObject* self)
{
    Animator& animator = Self(self);
    // Builds new managed descriptions on each call, so a script that loops over the property
    // should read it once and keep the array.
    return AnimatorParametersToScripting(animator.GetParameters());
}
int32_t Animator_get_parameterCount(MonoObject* self)
{
    // Takes the size straight from the native list and so makes no managed objects, which makes it
    // much cheaper than reading the length of the parameters array. The cast narrows the unsigned
    // size to the signed integer that managed code expects.
    return static_cast<int32_t>(Self(self).GetParameters().size());
}

// 61-62 feet pivot
float Animator_get_feetPivotActive(MonoObject* self)
{
    Animator& animator = Self(self);
    // Before initialisation the Animator is not asked at all and the answer is 0.
    return animator.IsInitialized() ? animator.GetFeetPivotActive() : 0.0f;
}
void Animator_set_feetPivotActive(MonoObject* self, float value)
{
    // Has no counterpart to the getter's initialisation test. A value set early is handed to the
    // Animator, yet the getter still answers 0 until initialisation is done.
    Self(self).SetFeetPivotActive(value);
}

// 63-67 pivot and target matching
float Animator_get_pivotWeight(MonoObject* self)
{
    return Self(self).GetPivotWeight();
}
void Animator_INTERNAL_get_pivotPosition(MonoObject* self, Vector3f* value)
{
    *value = Self(self).GetPivotPosition();
}
// The weight mask as the managed record lays it out: three position weights, one rotation weight.
struct MatchTargetWeightMask
{
    // Must stay the first member. MatchTarget reads the caller's record through a pointer to this
    // struct, so moving a field or adding one in front would make the weights be read from the
    // wrong offsets, with no compile error.
    Vector3f m_PositionXYZWeight;
    // The default applies only to a mask constructed in C++. The binding looks at memory filled by
    // managed code, where no constructor of this struct runs.
    float m_RotationWeight = 0.0f;
};
void Animator_INTERNAL_CALL_MatchTarget(MonoObject* self, const Vector3f* position,
                                        const Quaternionf* rotation, int32_t target,
                                        const MatchTargetWeightMask* mask, float startNormalizedTime,
                                        float targetNormalizedTime)
{
    // The mask is split here: the Animator takes the position and rotation weights as two separate
    // arguments and does not know the struct. Position, rotation and mask are all dereferenced
    // without a test, so all three pointers must be valid. The start time comes before the target
    // time, and both are floats, so a swap would compile.
    Self(self).MatchTarget(*position, *rotation, target, mask->m_PositionXYZWeight, mask->m_RotationWeight,
                           startNormalizedTime, targetNormalizedTime);
}
void Animator_InterruptMatchTarget(MonoObject* self, ManagedBool completeMatch)
{
    Self(self).InterruptMatchTarget(completeMatch != 0);
}
ManagedBool Animator_get_isMatchingTarget(MonoObject* self)
{
    return ToManaged(Self(self).IsMatchingTarget());
}

// 68-73 speed and state changes
float Animator_get_speed(MonoObject* self)
{
    return Self(self).GetSpeed();
}
void Animator_set_speed(MonoObject* self, float value)
{
    Self(self).SetSpeed(value);
}
void Animator_CrossFadeInFixedTime(MonoObject* self, int32_t state, float duration, int32_t layer,
                                   float fixedTime)
{
    // GotoState takes layer, state, time, duration, while managed code passes state, duration,
    // layer, time. Each swapped pair has one type, two integers and two floats, so the compiler
    // would accept a wrong order without a word. The final true marks the fixed-time variant.
    Self(self).GotoState(layer, state, fixedTime, duration, true);
}
void Animator_CrossFade(MonoObject* self, int32_t state, float duration, int32_t layer, float normalizedTime)
{
    // CrossFade with state S, duration 0.25, layer 0 and time 0.5 becomes GotoState(0, S, 0.5,
    // 0.25, false). Apart from the flag it is the same call as the fixed-time variant above.
    Self(self).GotoState(layer, state, normalizedTime, duration, false);
}
void Animator_PlayInFixedTime(MonoObject* self, int32_t state, int32_t layer, float fixedTime)
{
    // Play is a cross-fade of zero duration: the same operation is used, with 0 in the duration's
    // place. The managed order here is state, layer, time, so it again has to be turned round for
    // GotoState.
    Self(self).GotoState(layer, state, fixedTime, 0.0f, true);
}
void Animator_Play(MonoObject* self, int32_t state, int32_t layer, float normalizedTime)
{
    // Play with state S, layer 1 and time 0.5 becomes GotoState(1, S, 0.5, 0, false). A change in
    // GotoState therefore affects all four of these bindings.
    Self(self).GotoState(layer, state, normalizedTime, 0.0f, false);
}

// 74-82 targets, bones, culling
void Animator_SetTarget(MonoObject* self, int32_t target, float targetNormalizedTime)
{
    // Picks the target whose pose is wanted; the two getters that follow take no target argument
    // of their own and read whatever the Animator holds for it.
    Self(self).SetTarget(target, targetNormalizedTime);
}
void Animator_INTERNAL_get_targetPosition(MonoObject* self, Vector3f* value)
{
    *value = Self(self).GetTargetPosition();
}
void Animator_INTERNAL_get_targetRotation(MonoObject* self, Quaternionf* value)
{
    *value = Self(self).GetTargetRotation();
}
// Answers false for any arguments. Neither wrapper is looked up, so a null or dead Animator does
// not raise here, unlike in the neighbouring calls.
ManagedBool Animator_IsControlled(MonoObject*, MonoObject*)
{
    return 0;
}
ManagedBool Animator_IsBoneTransform(MonoObject* self, MonoObject* transform)
{
    // The Animator is looked up first, so a dead one raises before the transform argument is
    // converted.
    Animator& animator = Self(self);
    return ToManaged(animator.IsBoneTransform(ScriptingObjectOf<Transform>(transform)));
}
MonoObject* Animator_get_avatarRoot(MonoObject* self)
{
    Animator& animator = Self(self);
    // The avatar's root is preferred. Only when there is none does the search fall back to the
    // Transform of the Animator's own game object.
    Transform* root = animator.GetAvatarRoot();
    // The game object is tested as well, so an Animator without one leaves root null instead of
    // dereferencing a null pointer. That null then goes to the wrapper call like any other result.
    if (root == nullptr)
        if (Zelva::GameObject* go = animator.GetGameObjectPtr())
            root = go->QueryComponentTransform();
    return Scripting::ScriptingWrapperFor(root);
}
MonoObject* Animator_GetBoneTransform(MonoObject* self, int32_t humanBone)
{
    return Scripting::ScriptingWrapperFor(Self(self).GetBoneTransform(humanBone));
}
int32_t Animator_get_cullingMode(MonoObject* self)
{
    // Passed as a bare integer like the update mode, so here too the managed and native numbering
    // must agree.
    return Self(self).GetCullingMode();
}
void Animator_set_cullingMode(MonoObject* self, int32_t value)
{
    Self(self).SetCullingMode(value);
}

// 83-93 recorder
void Animator_StartPlayback(MonoObject* self)
{
    // The recorder calls only forward. Whether starting playback is allowed in the present state,
    // for instance while recording, is for the Animator to decide, and no result comes back from
    // this call to tell the script.
    Self(self).StartPlayback();
}
void Animator_StopPlayback(MonoObject* self)
{
    Self(self).StopPlayback();
}
float Animator_get_playbackTime(MonoObject* self)
{
    return Self(self).GetPlaybackTime();
}
void Animator_set_playbackTime(MonoObject* self, float value)
{
    Self(self).SetPlaybackTime(value);
}
void Animator_StartRecording(MonoObject* self, int32_t frameCount)
{
    // The frame count is passed on as given, zero and negative numbers included; its meaning and
    // limits belong to the Animator.
    Self(self).StartRecording(frameCount);
}
void Animator_StopRecording(MonoObject* self)
{
    Self(self).StopRecording();
}
float Animator_get_recorderStartTime(MonoObject* self)
{
    return Self(self).GetRecorderStartTime();
}
// The recorded times are the recorder's own: their setters accept and ignore a value.
void Animator_set_recorderTime(MonoObject* self, float)
{
    // Called for its check alone, with the result dropped. Without it, assigning a time through a
    // dead or null wrapper would pass silently while the other recorder calls raise. Both the
    // start and the stop time setter rows of the table point to this one function.
    Self(self);
}
float Animator_get_recorderStopTime(MonoObject* self)
{
    return Self(self).GetRecorderStopTime();
}
int32_t Animator_get_recorderMode(MonoObject* self)
{
    // The mode goes out as its integer value, with the same need for matching numbering as the
    // update and culling modes. There is no setter row for it.
    return int32_t(Self(self).GetRecorderMode());
}

// 94-101 controller, avatar, hashes, statistics
MonoObject* Animator_get_runtimeAnimatorController(MonoObject* self)
{
    return Scripting::ScriptingWrapperFor(Self(self).GetRuntimeAnimatorController());
}
void Animator_set_runtimeAnimatorController(MonoObject* self, MonoObject* value)
{
    // The argument is converted to its native object first, and the outcome goes to the Animator
    // without a null test at this level. The avatar setter below works the same way.
    Self(self).SetRuntimeAnimatorController(ScriptingObjectOf<RuntimeAnimatorController>(value));
}
ManagedBool Animator_HasState(MonoObject* self, int32_t layer, int32_t stateID)
{
    // Here managed and native order agree, layer first and then state, unlike the Play and
    // CrossFade bindings where they have to be exchanged.
    return ToManaged(Self(self).HasState(layer, stateID));
}
int32_t Animator_StringToHash(MonoString* name)
{
    // Static, so no Animator is involved. It uses the same hash function as the calls by name,
    // which is why a stored result can be given to the ID calls in place of the name. The cast
    // keeps the bits: hash 4294967294 leaves as -2, and uint32_t(-2) in an ID call restores
    // 4294967294.
    return static_cast<int32_t>(AnimatorNameHash(name));
}
MonoObject* Animator_get_avatar(MonoObject* self)
{
    return Scripting::ScriptingWrapperFor(Self(self).GetAvatar());
}
void Animator_set_avatar(MonoObject* self, MonoObject* value)
{
    Self(self).SetAvatar(ScriptingObjectOf<Avatar>(value));
}
MonoString* Animator_GetStats(MonoObject* self)
{
    return scripting_string_new(Self(self).GetStats());
}
ManagedBool Animator_CheckIfInIKPassInternal(MonoObject* self)
{
    // Picks one flag out of the Animator's phase flags, so other phases being active at the same
    // time does not change the answer.
    return ToManaged((Self(self).GetPhaseFlags() & Animator::kInAnimatorIK) != 0);
}

// 102-121 parameters by name and by ID
void Animator_SetFloatString(MonoObject* self, MonoString* name, float value)
{
    // The name is reduced to its hash here and the Animator sees only that, so both forms of the
    // call end in the same operation. The name is hashed again on each call; a script that sets a
    // parameter often can hash once and use the ID form.
    Self(self).SetFloat(AnimatorNameHash(name), value);
}
void Animator_SetFloatID(MonoObject* self, int32_t id, float value)
{
    // The conversion to unsigned undoes the signed form in which managed code holds hashes. It
    // does not change the bits, and negative IDs are ordinary values here, not error marks.
    Self(self).SetFloat(uint32_t(id), value);
}
float Animator_GetFloatString(MonoObject* self, MonoString* name)
{
    // Supplies the answer for an unknown parameter: GetFloat reports through the reference and its
    // outcome is not examined, so this starting value is what remains when nothing is written.
    // Leaving it uninitialised would return stray memory in that case.
    float value = 0.0f;
    Self(self).GetFloat(AnimatorNameHash(name), value);
    return value;
}
float Animator_GetFloatID(MonoObject* self, int32_t id)
{
    float value = 0.0f;
    Self(self).GetFloat(uint32_t(id), value);
    return value;
}
void Animator_SetBoolString(MonoObject* self, MonoString* name, ManagedBool value)
{
    Self(self).SetBool(AnimatorNameHash(name), value != 0);
}
void Animator_SetBoolID(MonoObject* self, int32_t id, ManagedBool value)
{
    Self(self).SetBool(uint32_t(id), value != 0);
}
ManagedBool Animator_GetBoolString(MonoObject* self, MonoString* name)
{
    // Read into a native bool and converted afterwards, because GetBool fills a bool reference
    // while managed code expects a ManagedBool. False stands both for a parameter that is false
    // and for a failed look-up, and the caller cannot tell them apart.
    bool value = false;
    Self(self).GetBool(AnimatorNameHash(name), value);
    return ToManaged(value);
}
ManagedBool Animator_GetBoolID(MonoObject* self, int32_t id)
{
    bool value = false;
    Self(self).GetBool(uint32_t(id), value);
    return ToManaged(value);
}
void Animator_SetIntegerString(MonoObject* self, MonoString* name, int32_t value)
{
    Self(self).SetInteger(AnimatorNameHash(name), value);
}
void Animator_SetIntegerID(MonoObject* self, int32_t id, int32_t value)
{
    Self(self).SetInteger(uint32_t(id), value);
}
int32_t Animator_GetIntegerString(MonoObject* self, MonoString* name)
{
    // Same pattern as the float getter: 0 may mean a parameter whose value is 0 or one that could
    // not be read.
    int32_t value = 0;
    Self(self).GetInteger(AnimatorNameHash(name), value);
    return value;
}
int32_t Animator_GetIntegerID(MonoObject* self, int32_t id)
{
    int32_t value = 0;
    Self(self).GetInteger(uint32_t(id), value);
    return value;
}
void Animator_SetTriggerString(MonoObject* self, MonoString* name)
{
    // Triggers carry no value argument, only set and reset, and the table has no row that reads
    // one back.
    Self(self).SetTrigger(AnimatorNameHash(name));
}
void Animator_SetTriggerID(MonoObject* self, int32_t id)
{
    Self(self).SetTrigger(uint32_t(id));
}
void Animator_ResetTriggerString(MonoObject* self, MonoString* name)
{
    Self(self).ResetTrigger(AnimatorNameHash(name));
}
void Animator_ResetTriggerID(MonoObject* self, int32_t id)
{
    Self(self).ResetTrigger(uint32_t(id));
}
ManagedBool Animator_IsParameterControlledByCurveString(MonoObject* self, MonoString* name)
{
    // The Animator answers with a status, not a bool. Only the curve-driven status counts as true;
    // every other one, whatever its reason, comes out as false.
    return ToManaged(Self(self).IsParameterControlledByCurve(AnimatorNameHash(name)) ==
                     kParameterCurveDriven);
}
ManagedBool Animator_IsParameterControlledByCurveID(MonoObject* self, int32_t id)
{
    return ToManaged(Self(self).IsParameterControlledByCurve(uint32_t(id)) == kParameterCurveDriven);
}
void Animator_SetFloatStringDamp(MonoObject* self, MonoString* name, float value, float dampTime,
                                 float deltaTime)
{
    // The time step is supplied by the caller and not taken from the frame, so the script decides
    // how much time one call stands for. Nothing is returned: to see how far the damped value has
    // come, the script has to read the parameter.
    Self(self).SetFloatDamped(AnimatorNameHash(name), value, dampTime, deltaTime);
}
void Animator_SetFloatIDDamp(MonoObject* self, int32_t id, float value, float dampTime, float deltaTime)
{
    // Calls the same damped operation as the name form, with the ID's bits taken as the hash; the
    // three floats keep their order of value, damp time, time step.
    Self(self).SetFloatDamped(uint32_t(id), value, dampTime, deltaTime);
}

// 122-133 mass centre, feet, frame calls, hashes, flags
ManagedBool Animator_get_layersAffectMassCenter(MonoObject* self)
{
    return ToManaged(Self(self).GetLayersAffectMassCenter());
}
void Animator_set_layersAffectMassCenter(MonoObject* self, ManagedBool value)
{
    Self(self).SetLayersAffectMassCenter(value != 0);
}
float Animator_get_leftFeetBottomHeight(MonoObject* self)
{
    return Self(self).GetLeftFeetBottomHeight();
}
float Animator_get_rightFeetBottomHeight(MonoObject* self)
{
    return Self(self).GetRightFeetBottomHeight();
}
void Animator_Update(MonoObject* self, float deltaTime)
{
    // The step is whatever the script passes, not the engine's frame time. Zero and negative
    // values are not filtered here.
    Self(self).UpdateAnimator(deltaTime);
}
void Animator_Rebind(MonoObject* self)
{
    Self(self).Rebind();
}
void Animator_ApplyBuiltinRootMotion(MonoObject* self)
{
    Self(self).ApplyBuiltinRootMotion();
}
MonoString* Animator_ResolveHash(MonoObject* self, int32_t hash)
{
    // Here the hash is passed on as signed, without the uint32_t cast of the parameter calls, and
    // the text found becomes a new managed string.
    return scripting_string_new(Self(self).ResolveHash(hash));
}
ManagedBool Animator_get_logWarnings(MonoObject* self)
{
    return ToManaged(Self(self).GetLogWarnings());
}
void Animator_set_logWarnings(MonoObject* self, ManagedBool value)
{
    Self(self).SetLogWarnings(value != 0);
}
ManagedBool Animator_get_fireEvents(MonoObject* self)
{
    return ToManaged(Self(self).GetFireEvents());
}
void Animator_set_fireEvents(MonoObject* self, ManagedBool value)
{
    Self(self).SetFireEvents(value != 0);
}

// Joins two adjacent string literals at compile time: ANIMATOR("get_speed") becomes
// "ZelvaEngine.Animator::get_speed". It works only with a literal argument. The first row of the
// table writes its name in full because it belongs to another class.
#define ANIMATOR(name) "ZelvaEngine.Animator::" name
// The rows of the animator binding table, in order.
#define ZELVA_ANIMATOR_BINDINGS(X)                                                                           \
    X("ZelvaEngine.AnimatorClipInfo::ClipInstanceToScriptingObject",                                         \
      AnimatorClipInfo_ClipInstanceToScriptingObject)                                                        \
    X(ANIMATOR("get_isOptimizable"), Animator_get_isOptimizable)                                             \
    X(ANIMATOR("get_isHuman"), Animator_get_isHuman)                                                         \
    X(ANIMATOR("get_hasRootMotion"), Animator_get_hasRootMotion)                                             \
    X(ANIMATOR("get_isRootPositionOrRotationControlledByCurves"),                                            \
      Animator_get_isRootPositionOrRotationControlledByCurves)                                               \
    X(ANIMATOR("get_humanScale"), Animator_get_humanScale)                                                   \
    X(ANIMATOR("get_isInitialized"), Animator_get_isInitialized)                                             \
    X(ANIMATOR("INTERNAL_get_deltaPosition"), Animator_INTERNAL_get_deltaPosition)                           \
    X(ANIMATOR("INTERNAL_get_deltaRotation"), Animator_INTERNAL_get_deltaRotation)                           \
    X(ANIMATOR("INTERNAL_get_velocity"), Animator_INTERNAL_get_velocity)                                     \
    X(ANIMATOR("INTERNAL_get_angularVelocity"), Animator_INTERNAL_get_angularVelocity)                       \
    X(ANIMATOR("INTERNAL_get_rootPosition"), Animator_INTERNAL_get_rootPosition)                             \
    X(ANIMATOR("INTERNAL_set_rootPosition"), Animator_INTERNAL_set_rootPosition)                             \
    X(ANIMATOR("INTERNAL_get_rootRotation"), Animator_INTERNAL_get_rootRotation)                             \
    X(ANIMATOR("INTERNAL_set_rootRotation"), Animator_INTERNAL_set_rootRotation)                             \
    X(ANIMATOR("get_applyRootMotion"), Animator_get_applyRootMotion)                                         \
    X(ANIMATOR("set_applyRootMotion"), Animator_set_applyRootMotion)                                         \
    X(ANIMATOR("get_linearVelocityBlending"), Animator_get_linearVelocityBlending)                           \
    X(ANIMATOR("set_linearVelocityBlending"), Animator_set_linearVelocityBlending)                           \
    X(ANIMATOR("get_updateMode"), Animator_get_updateMode)                                                   \
    X(ANIMATOR("set_updateMode"), Animator_set_updateMode)                                                   \
    X(ANIMATOR("get_hasTransformHierarchy"), Animator_get_hasTransformHierarchy)                             \
    X(ANIMATOR("get_allowConstantClipSamplingOptimization"),                                                 \
      Animator_get_allowConstantClipSamplingOptimization)                                                    \
    X(ANIMATOR("set_allowConstantClipSamplingOptimization"),                                                 \
      Animator_set_allowConstantClipSamplingOptimization)                                                    \
    X(ANIMATOR("get_gravityWeight"), Animator_get_gravityWeight)                                             \
    X(ANIMATOR("INTERNAL_get_bodyPosition"), Animator_INTERNAL_get_bodyPosition)                             \
    X(ANIMATOR("INTERNAL_set_bodyPosition"), Animator_INTERNAL_set_bodyPosition)                             \
    X(ANIMATOR("INTERNAL_get_bodyRotation"), Animator_INTERNAL_get_bodyRotation)                             \
    X(ANIMATOR("INTERNAL_set_bodyRotation"), Animator_INTERNAL_set_bodyRotation)                             \
    X(ANIMATOR("GetIKPositionInternal"), Animator_GetIKPositionInternal)                                     \
    X(ANIMATOR("INTERNAL_CALL_SetIKPositionInternal"), Animator_INTERNAL_CALL_SetIKPositionInternal)         \
    X(ANIMATOR("GetIKRotationInternal"), Animator_GetIKRotationInternal)                                     \
    X(ANIMATOR("INTERNAL_CALL_SetIKRotationInternal"), Animator_INTERNAL_CALL_SetIKRotationInternal)         \
    X(ANIMATOR("GetIKPositionWeightInternal"), Animator_GetIKPositionWeightInternal)                         \
    X(ANIMATOR("SetIKPositionWeightInternal"), Animator_SetIKPositionWeightInternal)                         \
    X(ANIMATOR("GetIKRotationWeightInternal"), Animator_GetIKRotationWeightInternal)                         \
    X(ANIMATOR("SetIKRotationWeightInternal"), Animator_SetIKRotationWeightInternal)                         \
    X(ANIMATOR("GetIKHintPositionInternal"), Animator_GetIKHintPositionInternal)                             \
    X(ANIMATOR("INTERNAL_CALL_SetIKHintPositionInternal"), Animator_INTERNAL_CALL_SetIKHintPositionInternal) \
    X(ANIMATOR("GetHintWeightPositionInternal"), Animator_GetHintWeightPositionInternal)                     \
    X(ANIMATOR("SetIKHintPositionWeightInternal"), Animator_SetIKHintPositionWeightInternal)                 \
    X(ANIMATOR("INTERNAL_CALL_SetLookAtPositionInternal"), Animator_INTERNAL_CALL_SetLookAtPositionInternal) \
    X(ANIMATOR("SetLookAtWeightInternal"), Animator_SetLookAtWeightInternal)                                 \
    X(ANIMATOR("INTERNAL_CALL_SetBoneLocalRotationInternal"),                                                \
      Animator_INTERNAL_CALL_SetBoneLocalRotationInternal)                                                   \
    X(ANIMATOR("GetBehaviour"), Animator_GetBehaviour)                                                       \
    X(ANIMATOR("GetBehaviours"), Animator_GetBehaviours)                                                     \
    X(ANIMATOR("get_stabilizeFeet"), Animator_get_stabilizeFeet)                                             \
    X(ANIMATOR("set_stabilizeFeet"), Animator_set_stabilizeFeet)                                             \
    X(ANIMATOR("get_layerCount"), Animator_get_layerCount)                                                   \
    X(ANIMATOR("GetLayerName"), Animator_GetLayerName)                                                       \
    X(ANIMATOR("GetLayerIndex"), Animator_GetLayerIndex)                                                     \
    X(ANIMATOR("GetLayerWeight"), Animator_GetLayerWeight)                                                   \
    X(ANIMATOR("SetLayerWeight"), Animator_SetLayerWeight)                                                   \
    X(ANIMATOR("GetCurrentAnimatorStateInfo"), Animator_GetCurrentAnimatorStateInfo)                         \
    X(ANIMATOR("GetNextAnimatorStateInfo"), Animator_GetNextAnimatorStateInfo)                               \
    X(ANIMATOR("GetAnimatorTransitionInfo"), Animator_GetAnimatorTransitionInfo)                             \
    X(ANIMATOR("GetCurrentAnimatorClipInfo"), Animator_GetCurrentAnimatorClipInfo)                           \
    X(ANIMATOR("GetNextAnimatorClipInfo"), Animator_GetNextAnimatorClipInfo)                                 \
    X(ANIMATOR("IsInTransition"), Animator_IsInTransition)                                                   \
    X(ANIMATOR("get_parameters"), Animator_get_parameters)                                                   \
    X(ANIMATOR("get_parameterCount"), Animator_get_parameterCount)                                           \
    X(ANIMATOR("get_feetPivotActive"), Animator_get_feetPivotActive)                                         \
    X(ANIMATOR("set_feetPivotActive"), Animator_set_feetPivotActive)                                         \
    X(ANIMATOR("get_pivotWeight"), Animator_get_pivotWeight)                                                 \
    X(ANIMATOR("INTERNAL_get_pivotPosition"), Animator_INTERNAL_get_pivotPosition)                           \
    X(ANIMATOR("INTERNAL_CALL_MatchTarget"), Animator_INTERNAL_CALL_MatchTarget)                             \
    X(ANIMATOR("InterruptMatchTarget"), Animator_InterruptMatchTarget)                                       \
    X(ANIMATOR("get_isMatchingTarget"), Animator_get_isMatchingTarget)                                       \
    X(ANIMATOR("get_speed"), Animator_get_speed)                                                             \
    X(ANIMATOR("set_speed"), Animator_set_speed)                                                             \
    X(ANIMATOR("CrossFadeInFixedTime"), Animator_CrossFadeInFixedTime)                                       \
    X(ANIMATOR("CrossFade"), Animator_CrossFade)                                                             \
    X(ANIMATOR("PlayInFixedTime"), Animator_PlayInFixedTime)                                                 \
    X(ANIMATOR("Play"), Animator_Play)                                                                       \
    X(ANIMATOR("SetTarget"), Animator_SetTarget)                                                             \
    X(ANIMATOR("INTERNAL_get_targetPosition"), Animator_INTERNAL_get_targetPosition)                         \
    X(ANIMATOR("INTERNAL_get_targetRotation"), Animator_INTERNAL_get_targetRotation)                         \
    X(ANIMATOR("IsControlled"), Animator_IsControlled)                                                       \
    X(ANIMATOR("IsBoneTransform"), Animator_IsBoneTransform)                                                 \
    X(ANIMATOR("get_avatarRoot"), Animator_get_avatarRoot)                                                   \
    X(ANIMATOR("GetBoneTransform"), Animator_GetBoneTransform)                                               \
    X(ANIMATOR("get_cullingMode"), Animator_get_cullingMode)                                                 \
    X(ANIMATOR("set_cullingMode"), Animator_set_cullingMode)                                                 \
    X(ANIMATOR("StartPlayback"), Animator_StartPlayback)                                                     \
    X(ANIMATOR("StopPlayback"), Animator_StopPlayback)                                                       \
    X(ANIMATOR("get_playbackTime"), Animator_get_playbackTime)                                               \
    X(ANIMATOR("set_playbackTime"), Animator_set_playbackTime)                                               \
    X(ANIMATOR("StartRecording"), Animator_StartRecording)                                                   \
    X(ANIMATOR("StopRecording"), Animator_StopRecording)                                                     \
    X(ANIMATOR("get_recorderStartTime"), Animator_get_recorderStartTime)                                     \
    X(ANIMATOR("set_recorderStartTime"), Animator_set_recorderTime)                                          \
    X(ANIMATOR("get_recorderStopTime"), Animator_get_recorderStopTime)                                       \
    X(ANIMATOR("set_recorderStopTime"), Animator_set_recorderTime)                                           \
    X(ANIMATOR("get_recorderMode"), Animator_get_recorderMode)                                               \
    X(ANIMATOR("get_runtimeAnimatorController"), Animator_get_runtimeAnimatorController)                     \
    X(ANIMATOR("set_runtimeAnimatorController"), Animator_set_runtimeAnimatorController)                     \
    X(ANIMATOR("HasState"), Animator_HasState)                                                               \
    X(ANIMATOR("StringToHash"), Animator_StringToHash)                                                       \
    X(ANIMATOR("get_avatar"), Animator_get_avatar)                                                           \
    X(ANIMATOR("set_avatar"), Animator_set_avatar)                                                           \
    X(ANIMATOR("GetStats"), Animator_GetStats)                                                               \
    X(ANIMATOR("CheckIfInIKPassInternal"), Animator_CheckIfInIKPassInternal)                                 \
    X(ANIMATOR("SetFloatString"), Animator_SetFloatString)                                                   \
    X(ANIMATOR("SetFloatID"), Animator_SetFloatID)                                                           \
    X(ANIMATOR("GetFloatString"), Animator_GetFloatString)                                                   \
    X(ANIMATOR("GetFloatID"), Animator_GetFloatID)                                                           \
    X(ANIMATOR("SetBoolString"), Animator_SetBoolString)                                                     \
    X(ANIMATOR("SetBoolID"), Animator_SetBoolID)                                                             \
    X(ANIMATOR("GetBoolString"), Animator_GetBoolString)                                                     \
    X(ANIMATOR("GetBoolID"), Animator_GetBoolID)                                                             \
    X(ANIMATOR("SetIntegerString"), Animator_SetIntegerString)                                               \
    X(ANIMATOR("SetIntegerID"), Animator_SetIntegerID)                                                       \
    X(ANIMATOR("GetIntegerString"), Animator_GetIntegerString)                                               \
    X(ANIMATOR("GetIntegerID"), Animator_GetIntegerID)                                                       \
    X(ANIMATOR("SetTriggerString"), Animator_SetTriggerString)                                               \
    X(ANIMATOR("SetTriggerID"), Animator_SetTriggerID)                                                       \
    X(ANIMATOR("ResetTriggerString"), Animator_ResetTriggerString)                                           \
    X(ANIMATOR("ResetTriggerID"), Animator_ResetTriggerID)                                                   \
    X(ANIMATOR("IsParameterControlledByCurveString"), Animator_IsParameterControlledByCurveString)           \
    X(ANIMATOR("IsParameterControlledByCurveID"), Animator_IsParameterControlledByCurveID)                   \
    X(ANIMATOR("SetFloatStringDamp"), Animator_SetFloatStringDamp)                                           \
    X(ANIMATOR("SetFloatIDDamp"), Animator_SetFloatIDDamp)                                                   \
    X(ANIMATOR("get_layersAffectMassCenter"), Animator_get_layersAffectMassCenter)                           \
    X(ANIMATOR("set_layersAffectMassCenter"), Animator_set_layersAffectMassCenter)                           \
    X(ANIMATOR("get_leftFeetBottomHeight"), Animator_get_leftFeetBottomHeight)                               \
    X(ANIMATOR("get_rightFeetBottomHeight"), Animator_get_rightFeetBottomHeight)                             \
    X(ANIMATOR("Update"), Animator_Update)                                                                   \
    X(ANIMATOR("Rebind"), Animator_Rebind)                                                                   \
    X(ANIMATOR("ApplyBuiltinRootMotion"), Animator_ApplyBuiltinRootMotion)                                   \
    X(ANIMATOR("ResolveHash"), Animator_ResolveHash)                                                         \
    X(ANIMATOR("get_logWarnings"), Animator_get_logWarnings)                                                 \
    X(ANIMATOR("set_logWarnings"), Animator_set_logWarnings)                                                 \
    X(ANIMATOR("get_fireEvents"), Animator_get_fireEvents)                                                   \
    X(ANIMATOR("set_fireEvents"), Animator_set_fireEvents)

// Expands the row list into the table. The list has 134 rows, 0 to 133, and the numbers in the
// section comments above are positions in it, so a row inserted in the middle shifts all later
// ones. A binding that is written but not listed would be unreachable from managed code.
ZELVA_DEFINE_BINDING_TABLE(kAnimatorTable, ZELVA_ANIMATOR_BINDINGS)
} // namespace

// Stands outside the unnamed namespace on purpose of linkage: the table and the binding functions
// cannot be named from another source file, so other code gets at them through this getter.
ZELVA_DEFINE_BINDING_TABLE_GETTER(GetAnimatorBindingTable, kAnimatorTable)
