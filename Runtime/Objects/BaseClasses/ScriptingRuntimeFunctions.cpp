/*
 * Forwards gc handle and wrapper calls through one shared table pointer, s_Runtime. Each forwarder
 * tests that pointer and its object or handle first, so the installed functions never receive a
 * null object, a null wrapper or a zero handle.
 */
#include "Runtime/Objects/BaseClasses/ScriptingRuntimeFunctions.h"

namespace
{
// The table is kept by address and not copied, so it must stay alive for as long as it is
// installed.
const ScriptingRuntimeFunctions* s_Runtime = nullptr;
}

const ScriptingRuntimeFunctions* SetScriptingRuntimeFunctions(const ScriptingRuntimeFunctions* functions)
{
    const ScriptingRuntimeFunctions* previous = s_Runtime;
    s_Runtime = functions;
    return previous;
}

ScriptingGCHandle scripting_gchandle_new(MonoObject* object)
{
    return s_Runtime != nullptr && object != nullptr ? s_Runtime->gchandleNew(object) : 0;
}

ScriptingGCHandle scripting_gchandle_weak_new(MonoObject* object)
{
    return s_Runtime != nullptr && object != nullptr ? s_Runtime->gchandleWeakNew(object) : 0;
}

void scripting_gchandle_free(ScriptingGCHandle handle)
{
    if (s_Runtime != nullptr && handle != 0)
        s_Runtime->gchandleFree(handle);
}

MonoObject* scripting_gchandle_get_target(ScriptingGCHandle handle)
{
    return s_Runtime != nullptr && handle != 0 ? s_Runtime->gchandleGetTarget(handle) : nullptr;
}

namespace Scripting
{
void SetCachedPtrOnScriptingWrapper(MonoObject* wrapper, void* nativeObject)
{
    // Only the wrapper is tested: a null nativeObject is a valid value and is passed on.
    if (s_Runtime != nullptr && wrapper != nullptr)
        s_Runtime->setCachedPtr(wrapper, nativeObject);
}

void SetInstanceIDOnScriptingWrapper(MonoObject* wrapper, int32_t instanceID)
{
    if (s_Runtime != nullptr && wrapper != nullptr)
        s_Runtime->setInstanceID(wrapper, instanceID);
}

} // namespace Scripting
