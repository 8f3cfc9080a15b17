/*
 * Builds managed arrays from native clip infos and controller parameters, one element for each
 * input entry and in the same order. Clip infos are plain values copied straight into the array,
 * while each parameter becomes a managed object whose fields are set one by one. Both conversions
 * give up with null when the managed class or the array cannot be had.
 */
#include "Runtime/Animation/AnimatorScriptConversions.h"

#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Objects/BaseClasses/BaseObject.h"

#include <cstring>

namespace
{
// The clip's ID while it resolves (loading it when it is not in memory), else 0.
int32_t ResolvedInstanceID(int32_t instanceID)
{
    if (instanceID == 0)
        return 0;
    // Objects already in memory are tried first, so the persistent manager is asked only for those
    // that are not.
    Object* object = Object::IDToPointer(instanceID);
    if (object == nullptr)
        object = ReadObjectFromPersistentManager(instanceID);
    return object != nullptr ? instanceID : 0;
}

void SetField(MonoObject* object, MonoClass* klass, const char* name, void* value)
{
    // A field the class lacks is skipped silently. Mono expects the address of the data for a
    // value type but the reference itself for an object, which is why callers pass &type yet plain
    // name.
    if (MonoClassField* field = gMonoFunctions.mono_class_get_field_from_name(klass, name))
        gMonoFunctions.mono_field_set_value(object, field, value);
}
} // namespace

MonoArray* AnimatorClipInfosToScripting(const dynamic_array<AnimatorClipInfo>& clips)
{
    ScriptingManager* manager = GetScriptingManager();
    MonoClass* klass = manager != nullptr ? manager->GetCommonClasses().animatorClipInfo : nullptr;
    if (klass == nullptr)
        return nullptr;
    static_assert(sizeof(AnimatorClipInfo) == 8, "the managed record is an int and a float");
    MonoArray* array = scripting_array_new(klass, int32_t(sizeof(AnimatorClipInfo)), uint32_t(clips.size()));
    // The array is tested in the loop condition, so a failed allocation skips the loop and null is
    // returned.
    for (size_t i = 0; array != nullptr && i < clips.size(); ++i)
    {
        // A clip that no longer resolves keeps its place and its weight, so indexes still match
        // the input.
        const AnimatorClipInfo element{ResolvedInstanceID(clips[i].m_ClipInstanceID), clips[i].m_Weight};
        std::memcpy(scripting_array_element_ptr(array, uint32_t(i), int32_t(sizeof(AnimatorClipInfo))),
                    &element, sizeof(element));
    }
    return array;
}

MonoArray* AnimatorParametersToScripting(const std::vector<AnimatorControllerParameter>& parameters)
{
    MonoClass* klass = scripting_class_find("ZelvaEngine.dll", "ZelvaEngine", "AnimatorControllerParameter");
    if (klass == nullptr)
        return nullptr;
    MonoArray* array = scripting_array_new(klass, int32_t(sizeof(void*)), uint32_t(parameters.size()));
    for (size_t i = 0; array != nullptr && i < parameters.size(); ++i)
    {
        const AnimatorControllerParameter& parameter = parameters[i];
        MonoObject* object = scripting_object_new(klass);
        // The slot of a failed object is left unset and later parameters keep their own indexes.
        if (object == nullptr)
            continue;
        MonoString* name = scripting_string_new(parameter.m_Name);
        int32_t type = parameter.m_Type;
        float defaultFloat = parameter.m_DefaultFloat;
        int32_t defaultInt = parameter.m_DefaultInt;
        // A managed bool field is one byte, so the value is passed as a byte of exactly 0 or 1.
        uint8_t defaultBool = parameter.m_DefaultBool ? 1 : 0;
        SetField(object, klass, "m_Name", name);
        SetField(object, klass, "m_Type", &type);
        SetField(object, klass, "m_DefaultFloat", &defaultFloat);
        SetField(object, klass, "m_DefaultInt", &defaultInt);
        SetField(object, klass, "m_DefaultBool", &defaultBool);
        // The elements are references, so they are stored through the array call and not by a raw
        // copy as the clip infos are.
        scripting_array_set_object(array, uint32_t(i), object);
    }
    return array;
}
