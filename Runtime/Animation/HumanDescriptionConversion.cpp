/*
 * Copies a managed human description into native records by looking up each field's offset by name
 * and copying the raw bytes found there. ConvertHumanDescription reads the settings directly and
 * hands the two arrays to ConvertArray, which calls the per-element converter on each unboxed
 * element. A failed lookup travels as offset -1 through Read, which then leaves the destination as
 * it was, so each destination must hold its default before it is read.
 */
#include "Runtime/Animation/HumanDescriptionConversion.h"

#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstring>

namespace
{
// A value type's field offsets count the object header of its boxed form; the unboxed data
// (an array element, a value passed by reference) starts right after it.
constexpr int32_t kBoxedHeader = int32_t(2 * sizeof(void*));

// The field's offset within the unboxed value, -1 when the class has no such field.
int32_t ValueFieldOffset(MonoClass* klass, const char* name)
{
    if (klass == nullptr)
        return -1;
    MonoClassField* field = gMonoFunctions.mono_class_get_field_from_name(klass, name);
    // With 8-byte pointers the header is 16 bytes, so a first field reported at offset 16 becomes
    // 0. The result fits only pointers to unboxed data, not a boxed object.
    return field != nullptr ? gMonoFunctions.mono_field_get_offset(field) - kBoxedHeader : -1;
}

MonoClass* FieldClass(MonoClass* klass, const char* name)
{
    if (klass == nullptr)
        return nullptr;
    MonoClassField* field = gMonoFunctions.mono_class_get_field_from_name(klass, name);
    return field != nullptr
               ? gMonoFunctions.mono_class_from_mono_type(gMonoFunctions.mono_field_get_type(field))
               : nullptr;
}

template <class T> void Read(const void* base, int32_t offset, T& out)
{
    // The byte count comes from the native type, so T must have the width of the managed field.
    // memcpy also avoids any alignment demand on the source.
    if (offset >= 0)
        std::memcpy(&out, static_cast<const char*>(base) + offset, sizeof(T));
}

std::string ReadString(const void* base, int32_t offset)
{
    MonoString* string = nullptr;
    // The field holds a reference, so this fetches the string object's pointer. A missing field
    // leaves it null, and both cases end as an empty string.
    Read(base, offset, string);
    return string != nullptr ? scripting_cpp_string_for(string) : std::string();
}

template <class T, class Convert>
void ConvertArray(const void* managed, int32_t offset, std::vector<T>& out, Convert convert)
{
    // Cleared before the null check, so elements of an earlier conversion do not survive a null
    // array or a missing field.
    out.clear();
    MonoArray* array = nullptr;
    Read(managed, offset, array);
    if (array == nullptr)
        return;
    // The element class is taken from the array object itself, and the converters look up their
    // field names in it.
    MonoClass* elementClass = gMonoFunctions.mono_class_get_element_class(
        scripting_object_get_class(reinterpret_cast<MonoObject*>(array)));
    const int32_t elementSize = scripting_class_array_element_size(elementClass);
    const uint32_t length = scripting_array_length(array);
    // The elements are created first and then filled in place, so each converter gets a reference
    // to a finished slot.
    out.resize(length);
    for (uint32_t i = 0; i < length; ++i)
        convert(scripting_array_element_ptr(array, i, elementSize), elementClass, out[i]);
}
} // namespace

void ConvertSkeletonBone(const void* element, MonoClass* klass, SkeletonBone& native)
{
    // Resets the record first, so a field missing from the managed class ends with its native
    // default.
    native = SkeletonBone();
    native.m_Name = ReadString(element, ValueFieldOffset(klass, "name"));
    Read(element, ValueFieldOffset(klass, "position"), native.m_Position);
    Read(element, ValueFieldOffset(klass, "rotation"), native.m_Rotation);
    Read(element, ValueFieldOffset(klass, "scale"), native.m_Scale);
    // Read through a 32-bit integer and then reduced to 0 or 1, so any non-zero managed value sets
    // m_Apply.
    int32_t modified = 0;
    Read(element, ValueFieldOffset(klass, "transformModified"), modified);
    native.m_Apply = modified != 0 ? 1 : 0;
}

void ConvertHumanBone(const void* element, MonoClass* klass, HumanBone& native)
{
    native = HumanBone();
    native.m_TransformName = ReadString(element, ValueFieldOffset(klass, "m_BoneName"));
    native.m_HumanBoneName = ReadString(element, ValueFieldOffset(klass, "m_HumanName"));
    const int32_t limitOffset = ValueFieldOffset(klass, "limit");
    MonoClass* limitClass = FieldClass(klass, "limit");
    // Without a limit field the names are kept and m_Limit stays at its defaults.
    if (limitOffset < 0 || limitClass == nullptr)
        return;
    // The limit is a value nested inside the element, so its own field offsets count from here and
    // not from the element's start.
    const char* limit = static_cast<const char*>(element) + limitOffset;
    Read(limit, ValueFieldOffset(limitClass, "m_Min"), native.m_Limit.m_Min);
    Read(limit, ValueFieldOffset(limitClass, "m_Max"), native.m_Limit.m_Max);
    Read(limit, ValueFieldOffset(limitClass, "m_Center"), native.m_Limit.m_Center);
    Read(limit, ValueFieldOffset(limitClass, "m_AxisLength"), native.m_Limit.m_AxisLength);
    // Only the managed "use the defaults" value 1 keeps the default limits.
    int32_t useDefaults = 1;
    Read(limit, ValueFieldOffset(limitClass, "m_UseDefaultValues"), useDefaults);
    native.m_Limit.m_Modified = useDefaults != 1;
}

void ConvertHumanDescription(const void* managed, MonoClass* descriptionClass, HumanDescription& native)
{
    // The lists are emptied before the argument check; a null description therefore clears the
    // bones but leaves the twist, stretch and spacing settings untouched.
    native.m_HumanBones.clear();
    native.m_SkeletonBones.clear();
    if (managed == nullptr || descriptionClass == nullptr)
        return;
    ConvertArray(managed, ValueFieldOffset(descriptionClass, "skeleton"), native.m_SkeletonBones,
                 ConvertSkeletonBone);
    ConvertArray(managed, ValueFieldOffset(descriptionClass, "human"), native.m_HumanBones, ConvertHumanBone);
    Read(managed, ValueFieldOffset(descriptionClass, "m_ArmTwist"), native.m_ArmTwist);
    Read(managed, ValueFieldOffset(descriptionClass, "m_ForeArmTwist"), native.m_ForeArmTwist);
    Read(managed, ValueFieldOffset(descriptionClass, "m_UpperLegTwist"), native.m_UpperLegTwist);
    Read(managed, ValueFieldOffset(descriptionClass, "m_LegTwist"), native.m_LegTwist);
    Read(managed, ValueFieldOffset(descriptionClass, "m_ArmStretch"), native.m_ArmStretch);
    Read(managed, ValueFieldOffset(descriptionClass, "m_LegStretch"), native.m_LegStretch);
    Read(managed, ValueFieldOffset(descriptionClass, "m_FeetSpacing"), native.m_FeetSpacing);
    // A managed bool field takes one byte, so it is read as uint8_t and then tested.
    uint8_t translation = 0;
    Read(managed, ValueFieldOffset(descriptionClass, "m_HasTranslationDoF"), translation);
    native.m_HasTDoF = translation != 0;
}
