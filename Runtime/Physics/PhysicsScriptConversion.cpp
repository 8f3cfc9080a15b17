#include "Runtime/Physics/PhysicsScriptConversion.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Physics/Collider.h"

#include <cstddef>
#include <cstring>

MonoArray* ConvertRaycastHitsToScript(const std::vector<RaycastHit>& hits)
{
    ScriptingManager* manager = GetScriptingManager();
    if (manager == nullptr)
        return nullptr;
    MonoClass* klass = manager->GetCommonClasses().raycastHit;
    if (klass == nullptr)
        return nullptr;
    MonoFunctionTable& mono = gMonoFunctions;
    // The managed struct lays its fields out as the native record does; a different layout
    // (an engine assembly of another shape) gives no array rather than scrambled hits.
    const int32_t elementSize = scripting_class_array_element_size(klass);
    MonoClassField* colliderField = mono.mono_class_get_field_from_name(klass, "m_Collider");
    // A value type's field offsets count the object header of its boxed form.
    const int32_t header = static_cast<int32_t>(2 * sizeof(void*));
    if (elementSize != static_cast<int32_t>(sizeof(RaycastHit)) || colliderField == nullptr ||
        static_cast<int32_t>(mono.mono_field_get_offset(colliderField)) - header !=
            static_cast<int32_t>(offsetof(RaycastHit, collider)))
    {
        ErrorString("The managed RaycastHit does not match the engine's hit record");
        return nullptr;
    }
    MonoArray* array = scripting_array_new(klass, elementSize, static_cast<uint32_t>(hits.size()));
    if (array == nullptr)
        return nullptr;
    for (size_t i = 0; i < hits.size(); ++i)
    {
        char* element =
            static_cast<char*>(scripting_array_element_ptr(array, static_cast<uint32_t>(i), elementSize));
        std::memcpy(element, &hits[i], offsetof(RaycastHit, collider));
        MonoObject* wrapper = Scripting::ScriptingWrapperFor(hits[i].collider);
        mono.mono_gc_wbarrier_generic_store(element + offsetof(RaycastHit, collider), wrapper);
    }
    return array;
}
