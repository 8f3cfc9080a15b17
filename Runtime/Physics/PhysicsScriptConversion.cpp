/*
 * Turns native physics results into managed objects for scripts. Query hits go out as raw memory:
 * once the managed struct is known to match the native record's size and collider offset, the
 * bytes before the collider are copied and the collider is replaced by its managed wrapper.
 * Controller touches are written field by field, by name, so they need no layout check. The store
 * and clear helpers do not check the layout themselves; their caller must have done so.
 */
#include "Runtime/Physics/PhysicsScriptConversion.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/Collider.h"

#include <cstddef>
#include <cstring>

namespace
{
MonoClass* RaycastHitClass()
{
    ScriptingManager* manager = GetScriptingManager();
    return manager != nullptr ? manager->GetCommonClasses().raycastHit : nullptr;
}
} // namespace

bool ScriptRaycastHitMatches()
{
    // The check is made again when the engine assembly (and with it the class) changes.
    static MonoClass* s_Checked = nullptr;
    static bool s_Matches = false;
    MonoClass* klass = RaycastHitClass();
    if (klass == nullptr)
        return false;
    // The verdict is reused while the class pointer stays the same, so a mismatch is logged once
    // per class and not at each query. A null class returns earlier and leaves the kept verdict
    // alone.
    if (klass == s_Checked)
        return s_Matches;
    MonoFunctionTable& mono = gMonoFunctions;
    // The managed struct lays its fields out as the native record does; a different layout
    // (an engine assembly of another shape) gives no hits rather than scrambled ones.
    const int32_t elementSize = scripting_class_array_element_size(klass);
    MonoClassField* colliderField = mono.mono_class_get_field_from_name(klass, "m_Collider");
    // A value type's field offsets count the object header of its boxed form.
    const int32_t header = static_cast<int32_t>(2 * sizeof(void*));
    // On a 64-bit build the header is 16 bytes, so a reported offset of 56 would mean 40 inside
    // the struct. Only the total size and the collider's offset are compared, not the fields
    // before it.
    s_Matches = elementSize == static_cast<int32_t>(sizeof(RaycastHit)) && colliderField != nullptr &&
                static_cast<int32_t>(mono.mono_field_get_offset(colliderField)) - header ==
                    static_cast<int32_t>(offsetof(RaycastHit, collider));
    s_Checked = klass;
    if (!s_Matches)
        ErrorString("The managed RaycastHit does not match the engine's hit record");
    return s_Matches;
}

void StoreRaycastHitToScript(void* element, const RaycastHit& hit, MonoObject* wrapper)
{
    char* bytes = static_cast<char*>(element);
    // The copy stops short of the collider, so the native pointer never lands in a slot that the
    // garbage collector reads as a managed reference.
    std::memcpy(bytes, &hit, offsetof(RaycastHit, collider));
    gMonoFunctions.mono_gc_wbarrier_generic_store(bytes + offsetof(RaycastHit, collider), wrapper);
}

void ClearRaycastHitColliderInScript(void* element)
{
    gMonoFunctions.mono_gc_wbarrier_generic_store(
        static_cast<char*>(element) + offsetof(RaycastHit, collider), nullptr);
}

// Null also comes back on a layout mismatch or a failed array allocation, which a caller can tell
// from no hits, as those give an array of length zero.
MonoArray* ConvertRaycastHitsToScript(const std::vector<RaycastHit>& hits)
{
    MonoClass* klass = RaycastHitClass();
    if (klass == nullptr || !ScriptRaycastHitMatches())
        return nullptr;
    const int32_t elementSize = static_cast<int32_t>(sizeof(RaycastHit));
    MonoArray* array = scripting_array_new(klass, elementSize, static_cast<uint32_t>(hits.size()));
    if (array == nullptr)
        return nullptr;
    for (size_t i = 0; i < hits.size(); ++i)
        StoreRaycastHitToScript(scripting_array_element_ptr(array, static_cast<uint32_t>(i), elementSize),
                                hits[i], Scripting::ScriptingWrapperFor(hits[i].collider));
    return array;
}

MonoObject* ConvertControllerHitToScript(CharacterController& controller, Collider* collider,
                                         const Vector3f& point, const Vector3f& normal,
                                         const Vector3f& moveDirection, float moveLength)
{
    ScriptingManager* manager = GetScriptingManager();
    MonoClass* klass = manager != nullptr ? manager->GetCommonClasses().controllerColliderHit : nullptr;
    if (klass == nullptr)
        return nullptr;
    MonoFunctionTable& mono = gMonoFunctions;
    // The fields by name, so that the managed class may order them as it likes; the runtime
    // writes the references through its write barrier.
    MonoClassField* fields[7] = {mono.mono_class_get_field_from_name(klass, "m_Controller"),
                                 mono.mono_class_get_field_from_name(klass, "m_Collider"),
                                 mono.mono_class_get_field_from_name(klass, "m_Point"),
                                 mono.mono_class_get_field_from_name(klass, "m_Normal"),
                                 mono.mono_class_get_field_from_name(klass, "m_MoveDirection"),
                                 mono.mono_class_get_field_from_name(klass, "m_MoveLength"),
                                 mono.mono_class_get_field_from_name(klass, "m_Push")};
    // All the names are checked before the object is made, so a missing field never leaves a
    // half-filled one.
    for (MonoClassField* field : fields)
        if (field == nullptr)
        {
            ErrorString("The managed ControllerColliderHit does not match the engine's hit record");
            return nullptr;
        }
    MonoObject* result = scripting_object_new(klass);
    if (result == nullptr)
        return nullptr;
    Vector3f values[3] = {point, normal, moveDirection};
    float length = moveLength;
    int32_t push = 0;
    // For a reference field the runtime takes the object itself, for a value field the address of
    // the value; hence the wrappers go in directly and the rest by pointer.
    mono.mono_field_set_value(result, fields[0], Scripting::ScriptingWrapperFor(&controller));
    mono.mono_field_set_value(result, fields[1], Scripting::ScriptingWrapperFor(collider));
    for (int i = 0; i < 3; ++i)
        mono.mono_field_set_value(result, fields[2 + i], &values[i]);
    mono.mono_field_set_value(result, fields[5], &length);
    mono.mono_field_set_value(result, fields[6], &push);
    return result;
}
