// Internal calls of ZelvaEngine.AnimationCurve that edit and evaluate the native curve: key
// insertion, moving, removal and reading by index, tangent smoothing and evaluation. A managed
// key starts with the native key's four floats (time, value, in slope, out slope).

#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/CurveEditing.h"
#include "Runtime/Foundation/Math/AnimationCurve.h"
#include "Runtime/Mono/ScriptBindingSupport.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Serialization/ScriptSerializationStructured.h"

#include <cstdint>

namespace
{
// The managed key record as the runtime lays it out: the native key's floats, then the
// tangent mode the engine neither reads nor writes.
struct ManagedKeyframe
{
    float time;
    float value;
    float inTangent;
    float outTangent;
    int32_t tangentMode;
};

AnimationCurve& CurveOrRaise(MonoObject* self)
{
    auto* curve = static_cast<AnimationCurve*>(GetStructuredRecord(self));
    if (curve == nullptr)
        Scripting::RaiseNullException("GetRef");
    return *curve;
}

KeyframeFloat NativeKey(const ManagedKeyframe& key)
{
    KeyframeFloat native(key.time, key.value);
    native.inSlope = key.inTangent;
    native.outSlope = key.outTangent;
    return native;
}

// A negative index is refused before the curve is looked up, an index past the keys after.
AnimationCurve& CurveForKeyIndex(MonoObject* self, int32_t index, const char* call)
{
    if (index < 0)
        Scripting::RaiseOutOfRangeException("%s", call);
    AnimationCurve& curve = CurveOrRaise(self);
    if (index >= curve.GetKeyCount())
        Scripting::RaiseOutOfRangeException("%s", call);
    return curve;
}

float AnimationCurve_Evaluate(MonoObject* self, float time)
{
    return CurveOrRaise(self).Evaluate(time);
}

int32_t AnimationCurve_AddKey(MonoObject* self, float time, float value)
{
    return AddKeySmoothTangents(CurveOrRaise(self), time, value);
}

int32_t AnimationCurve_AddKey_Internal(MonoObject* self, const ManagedKeyframe* key)
{
    return CurveOrRaise(self).AddKey(NativeKey(*key));
}

int32_t AnimationCurve_MoveKey(MonoObject* self, int32_t index, const ManagedKeyframe* key)
{
    return MoveCurveKey(CurveForKeyIndex(self, index, "MoveKey"), index, NativeKey(*key));
}

void AnimationCurve_RemoveKey(MonoObject* self, int32_t index)
{
    AnimationCurve& curve = CurveForKeyIndex(self, index, "RemoveKey");
    curve.RemoveKeys(curve.begin() + index, curve.begin() + index + 1);
}

ManagedKeyframe AnimationCurve_GetKey_Internal(MonoObject* self, int32_t index)
{
    const KeyframeFloat& key = CurveForKeyIndex(self, index, "GetKey").GetKey(index);
    return ManagedKeyframe{key.time, key.value, key.inSlope, key.outSlope, 0};
}

void AnimationCurve_SmoothTangents(MonoObject* self, int32_t index, float weight)
{
    SmoothTangents(CurveForKeyIndex(self, index, "SmoothTangents"), index, weight);
}

#define ZELVA_ANIMATION_CURVE_BINDINGS(X)                                                                    \
    X("ZelvaEngine.AnimationCurve::Evaluate", AnimationCurve_Evaluate)                                       \
    X("ZelvaEngine.AnimationCurve::AddKey", AnimationCurve_AddKey)                                           \
    X("ZelvaEngine.AnimationCurve::INTERNAL_CALL_AddKey_Internal", AnimationCurve_AddKey_Internal)           \
    X("ZelvaEngine.AnimationCurve::INTERNAL_CALL_MoveKey", AnimationCurve_MoveKey)                           \
    X("ZelvaEngine.AnimationCurve::RemoveKey", AnimationCurve_RemoveKey)                                     \
    X("ZelvaEngine.AnimationCurve::GetKey_Internal", AnimationCurve_GetKey_Internal)                         \
    X("ZelvaEngine.AnimationCurve::SmoothTangents", AnimationCurve_SmoothTangents)

ZELVA_DEFINE_BINDING_TABLE(kAnimationCurveTable, ZELVA_ANIMATION_CURVE_BINDINGS)
} // namespace

ZELVA_DEFINE_BINDING_TABLE_GETTER(GetAnimationCurveBindingTable, kAnimationCurveTable)
