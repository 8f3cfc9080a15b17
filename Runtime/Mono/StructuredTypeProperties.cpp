/*
 * Backs the script-side keys, length, wrap modes and evaluation of AnimationCurve and Gradient
 * with their native records. A call finds the record behind the managed wrapper through
 * RecordOrRaise, takes the managed key class from PropertyClasses and copies keys one element at a
 * time, stepping by the managed element size. The gradient setters go through ConvertGradientKeys,
 * which fills a stack buffer and logs a refusal before the record is touched. Curve functions are
 * registered with Mono by name from kPropertyBindings, the gradient's through a core binding
 * table. No state is kept here between calls; it all lives in the records.
 */
#include "Runtime/Mono/StructuredTypeProperties.h"

#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/Serialization/ScriptSerializationStructured.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
// Callers use the reference without a check of their own. This relies on the raise leaving the
// function: if it returned, the last line would dereference null.
template <class T> T& RecordOrRaise(MonoObject* self)
{
    T* record = static_cast<T*>(GetStructuredRecord(self));
    if (record == nullptr)
        Scripting::RaiseNullException("GetRef");
    return *record;
}

// Null until the scripting manager exists, so callers test both this pointer and the class they
// need. The result points into the manager and is not owned by the caller.
const CommonScriptingClasses* PropertyClasses()
{
    MonoManager* manager = GetScriptingManager();
    return manager != nullptr ? &manager->GetCommonClasses() : nullptr;
}

// AnimationCurve. A managed key starts with the native key's four floats.
MonoArray* AnimationCurve_GetKeys(MonoObject* self)
{
    const AnimationCurve& curve = RecordOrRaise<AnimationCurve>(self);
    const CommonScriptingClasses* common = PropertyClasses();
    if (common == nullptr || common->keyframe == nullptr)
        return nullptr;
    // The stride comes from the runtime, not from the sixteen bytes copied per key, because a
    // managed key may have further fields after the four floats. Those further bytes are not
    // written here.
    const int32_t elementSize = scripting_class_array_element_size(common->keyframe);
    MonoArray* keys = scripting_array_new(common->keyframe, elementSize, uint32_t(curve.GetKeyCount()));
    for (int i = 0; i < curve.GetKeyCount(); ++i)
    {
        const AnimationCurve::Keyframe& key = curve.GetKey(i);
        const float fields[4] = {key.time, key.value, key.inSlope, key.outSlope};
        std::memcpy(scripting_array_element_ptr(keys, uint32_t(i), elementSize), fields, sizeof(fields));
    }
    return keys;
}
// Replaces the whole curve. A null array counts as zero keys and empties it, which is why Init
// tests for null before calling.
void AnimationCurve_SetKeys(MonoObject* self, MonoArray* keys)
{
    AnimationCurve& curve = RecordOrRaise<AnimationCurve>(self);
    const CommonScriptingClasses* common = PropertyClasses();
    const uint32_t count = keys != nullptr ? scripting_array_length(keys) : 0;
    // A missing key class gives size 0 and ends in the same early return as an element too small
    // for four floats. The return comes before the resize, so the curve keeps its old keys in both
    // cases.
    const int32_t elementSize = common != nullptr && common->keyframe != nullptr
                                    ? scripting_class_array_element_size(common->keyframe)
                                    : 0;
    if (elementSize < int32_t(4 * sizeof(float)))
        return;
    // The resize promises no key values, so the loop has to write the four floats of each key
    // before anything reads them.
    curve.ResizeUninitialized(int(count));
    for (uint32_t i = 0; i < count; ++i)
    {
        float fields[4];
        std::memcpy(fields, scripting_array_element_ptr(keys, i, elementSize), sizeof(fields));
        AnimationCurve::Keyframe& key = curve.GetKey(int(i));
        key.time = fields[0];
        key.value = fields[1];
        key.inSlope = fields[2];
        key.outSlope = fields[3];
    }
    // Scripts may pass keys in any order, and the sort can only run once the times are stored.
    // Keys given at times 1, 0, 0.5 end up as 0, 0.5, 1, so GetKeys may return another order than
    // was set.
    curve.Sort();
}
// A new curve, then the keys as SetKeys takes them (none for a null array).
void AnimationCurve_Init(MonoObject* self, MonoArray* keys)
{
    // The record has to exist first, since SetKeys looks it up again through the wrapper and would
    // raise without one.
    InitAnimationCurveRecord(self);
    if (keys != nullptr)
        AnimationCurve_SetKeys(self, keys);
}
int32_t AnimationCurve_get_length(MonoObject* self)
{
    return RecordOrRaise<AnimationCurve>(self).GetKeyCount();
}
int32_t AnimationCurve_get_preWrapMode(MonoObject* self)
{
    return RecordOrRaise<AnimationCurve>(self).GetPreInfinity();
}
// The mode crosses as a plain integer in both directions, with no range check or translation at
// this level.
void AnimationCurve_set_preWrapMode(MonoObject* self, int32_t mode)
{
    RecordOrRaise<AnimationCurve>(self).SetPreInfinity(mode);
}
int32_t AnimationCurve_get_postWrapMode(MonoObject* self)
{
    return RecordOrRaise<AnimationCurve>(self).GetPostInfinity();
}
void AnimationCurve_set_postWrapMode(MonoObject* self, int32_t mode)
{
    RecordOrRaise<AnimationCurve>(self).SetPostInfinity(mode);
}

// Gradient. Keys read back as the gradient stores them: bytes over 255, times over 65535,
// colour keys with alpha 1.
MonoArray* Gradient_get_colorKeys(MonoObject* self)
{
    const Gradient& gradient = RecordOrRaise<Gradient>(self);
    const CommonScriptingClasses* common = PropertyClasses();
    if (common == nullptr || common->gradientColorKey == nullptr)
        return nullptr;
    const int32_t elementSize = scripting_class_array_element_size(common->gradientColorKey);
    MonoArray* keys = scripting_array_new(common->gradientColorKey, elementSize, gradient.m_NumColorKeys);
    for (uint32_t i = 0; i < gradient.m_NumColorKeys; ++i)
    {
        // Colour and alpha keys share the key array: red, green and blue of entry i belong to
        // colour key i, its alpha to alpha key i. The two have separate counts and times, so the
        // alpha found here may belong to another moment and is replaced by 1.
        const ColorRGBA32& color = gradient.key[i];
        // A stored byte of 51 reads back as 0.2 and a stored time of 13107 as 0.2. The struct is
        // then copied whole, so the managed key must start with the same layout, colour first and
        // time after it.
        const Gradient::ColorKey key{ColorRGBAf(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, 1.0f),
                                     gradient.ctime[i] / 65535.0f};
        std::memcpy(scripting_array_element_ptr(keys, i, elementSize), &key, sizeof(key));
    }
    return keys;
}
MonoArray* Gradient_get_alphaKeys(MonoObject* self)
{
    const Gradient& gradient = RecordOrRaise<Gradient>(self);
    const CommonScriptingClasses* common = PropertyClasses();
    if (common == nullptr || common->gradientAlphaKey == nullptr)
        return nullptr;
    const int32_t elementSize = scripting_class_array_element_size(common->gradientAlphaKey);
    MonoArray* keys = scripting_array_new(common->gradientAlphaKey, elementSize, gradient.m_NumAlphaKeys);
    for (uint32_t i = 0; i < gradient.m_NumAlphaKeys; ++i)
    {
        // Only the alpha byte of the shared entry is used, with the time from atime. The colour
        // bytes beside it belong to the colour key of the same index.
        const Gradient::AlphaKey key{gradient.key[i].a / 255.0f, gradient.atime[i] / 65535.0f};
        std::memcpy(scripting_array_element_ptr(keys, i, elementSize), &key, sizeof(key));
    }
    return keys;
}

// Copies a managed key array into a buffer of the gradient's eight keys; false (with the
// message logged) for a null array or one of more than eight keys.
template <class Key>
bool ConvertGradientKeys(MonoArray* keys, MonoClass* klass, const char* kind,
                         Key (&buffer)[Gradient::kMaxKeys], int& count)
{
    // A missing managed class is reported with the same text as a null array. An empty array is
    // not an error: it passes with a count of 0.
    if (keys == nullptr || klass == nullptr)
    {
        ErrorString((std::string("SetKeys: Invalid input ") + kind + " array").c_str());
        return false;
    }
    const uint32_t length = scripting_array_length(keys);
    if (length > uint32_t(Gradient::kMaxKeys))
    {
        char message[96];
        // The first letter of kind picks the word, so callers must pass "ColorKey" or "AlphaKey".
        // Nine colour keys give "Max number of color keys is 8 (given 9)".
        std::snprintf(message, sizeof(message), "Max number of %s keys is %d (given %u)",
                      kind[0] == 'C' ? "color" : "alpha", Gradient::kMaxKeys, length);
        ErrorString(message);
        return false;
    }
    const int32_t elementSize = scripting_class_array_element_size(klass);
    for (uint32_t i = 0; i < length; ++i)
        std::memcpy(&buffer[i], scripting_array_element_ptr(keys, i, elementSize), sizeof(Key));
    // Written only on success; after a refusal the caller's count keeps its starting value.
    count = int(length);
    return true;
}
void Gradient_set_colorKeys(MonoObject* self, MonoArray* keys)
{
    const CommonScriptingClasses* common = PropertyClasses();
    Gradient::ColorKey buffer[Gradient::kMaxKeys];
    int count = 0;
    if (!ConvertGradientKeys(keys, common != nullptr ? common->gradientColorKey : nullptr, "ColorKey", buffer,
                             count))
        return;
    // The record is looked up after the conversion, so a refused array is logged and returns
    // before a null wrapper could raise.
    RecordOrRaise<Gradient>(self).SetColorKeys(buffer, count);
}
void Gradient_set_alphaKeys(MonoObject* self, MonoArray* keys)
{
    const CommonScriptingClasses* common = PropertyClasses();
    Gradient::AlphaKey buffer[Gradient::kMaxKeys];
    int count = 0;
    if (!ConvertGradientKeys(keys, common != nullptr ? common->gradientAlphaKey : nullptr, "AlphaKey", buffer,
                             count))
        return;
    RecordOrRaise<Gradient>(self).SetAlphaKeys(buffer, count);
}

// Time limited to 0..1; the stored bytes over 255.
ColorRGBAf Gradient_Evaluate(MonoObject* self, float time)
{
    // A time of -0.5 evaluates as 0 and 2.5 as 1. The result comes back in bytes, so each channel
    // can take at most 256 different values.
    const ColorRGBA32 color = RecordOrRaise<Gradient>(self).Evaluate(std::min(std::max(time, 0.0f), 1.0f));
    return ColorRGBAf(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f);
}
// Both arrays are converted before anything is set: a refused one changes nothing.
void Gradient_SetKeys(MonoObject* self, MonoArray* colorKeys, MonoArray* alphaKeys)
{
    const CommonScriptingClasses* common = PropertyClasses();
    Gradient::ColorKey colors[Gradient::kMaxKeys];
    Gradient::AlphaKey alphas[Gradient::kMaxKeys];
    int colorCount = 0, alphaCount = 0;
    // The test stops at the first refusal: when the colour array is bad the alpha array is not
    // looked at, and one message is logged rather than two.
    if (!ConvertGradientKeys(colorKeys, common != nullptr ? common->gradientColorKey : nullptr, "ColorKey",
                             colors, colorCount) ||
        !ConvertGradientKeys(alphaKeys, common != nullptr ? common->gradientAlphaKey : nullptr, "AlphaKey",
                             alphas, alphaCount))
        return;
    RecordOrRaise<Gradient>(self).SetKeys(colors, colorCount, alphas, alphaCount);
}

struct PropertyBinding
{
    const char* name;
    const void* function;
};
// Builds the managed name and the C++ function name from the same two words: (AnimationCurve,
// Init) gives "ZelvaEngine.AnimationCurve::Init" and &AnimationCurve_Init. A function added to the
// table must therefore be named Class_Method.
#define ZELVA_PROPERTY_BINDING(klass, method)                                                                \
    {                                                                                                        \
        "ZelvaEngine." #klass "::" #method, reinterpret_cast<const void*>(&klass##_##method)                 \
    }
// Mono finds the function by this text and does not compare argument types, so each C++ signature
// has to be kept in step with its managed declaration by hand.
const PropertyBinding kPropertyBindings[] = {
    ZELVA_PROPERTY_BINDING(AnimationCurve, Init),
    ZELVA_PROPERTY_BINDING(AnimationCurve, get_length),
    ZELVA_PROPERTY_BINDING(AnimationCurve, SetKeys),
    ZELVA_PROPERTY_BINDING(AnimationCurve, GetKeys),
    ZELVA_PROPERTY_BINDING(AnimationCurve, get_preWrapMode),
    ZELVA_PROPERTY_BINDING(AnimationCurve, set_preWrapMode),
    ZELVA_PROPERTY_BINDING(AnimationCurve, get_postWrapMode),
    ZELVA_PROPERTY_BINDING(AnimationCurve, set_postWrapMode),
};
#undef ZELVA_PROPERTY_BINDING

// The rest of core table 7 after the gradient's record calls.
#define GRADIENT_BINDINGS(X)                                                                                 \
    X("ZelvaEngine.Gradient::Evaluate", Gradient_Evaluate)                                                   \
    X("ZelvaEngine.Gradient::get_colorKeys", Gradient_get_colorKeys)                                         \
    X("ZelvaEngine.Gradient::set_colorKeys", Gradient_set_colorKeys)                                         \
    X("ZelvaEngine.Gradient::get_alphaKeys", Gradient_get_alphaKeys)                                         \
    X("ZelvaEngine.Gradient::set_alphaKeys", Gradient_set_alphaKeys)                                         \
    X("ZelvaEngine.Gradient::SetKeys", Gradient_SetKeys)
ZELVA_DEFINE_BINDING_TABLE(kGradientBindings, GRADIENT_BINDINGS)
} // namespace

// Both parts go into the same core table and differ only in their place.
void AddGradientBindingTables()
{
    AddCoreBindingTable(kCoreTableGradient, kGradientPlaceRecord, &GetGradientRecordBindingTable());
    AddCoreBindingTable(kCoreTableGradient, kGradientPlaceGradient, &kGradientBindings);
}

void RegisterStructuredTypePropertyBindings()
{
    // The Mono entry points are reached through pointers. Called before this one is filled in, the
    // function registers nothing and reports nothing, so it belongs after Mono has been loaded.
    if (gMonoFunctions.mono_add_internal_call == nullptr)
        return;
    for (const PropertyBinding& binding : kPropertyBindings)
        gMonoFunctions.mono_add_internal_call(binding.name, binding.function);
}
