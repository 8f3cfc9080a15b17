#pragma once
// What the object model asks of the scripting runtime for the managed wrappers of engine
// objects: gc handles and the two wrapper fields (native pointer, instance ID). The runtime
// sits above the object model, so it installs its functions here when it starts
// (SetScriptingRuntimeFunctions); without a runtime there are no managed objects, the handle
// functions return 0 / null and the wrapper stores do nothing.

#include <cstdint>

struct MonoObject;
typedef uint32_t ScriptingGCHandle;

struct ScriptingRuntimeFunctions
{
    ScriptingGCHandle (*gchandleNew)(MonoObject* object);
    ScriptingGCHandle (*gchandleWeakNew)(MonoObject* object);
    void (*gchandleFree)(ScriptingGCHandle handle);
    MonoObject* (*gchandleGetTarget)(ScriptingGCHandle handle);
    void (*setCachedPtr)(MonoObject* wrapper, void* nativeObject);
    void (*setInstanceID)(MonoObject* wrapper, int32_t instanceID);
};

// Installs the runtime's functions (null removes them); returns the previous table.
const ScriptingRuntimeFunctions* SetScriptingRuntimeFunctions(const ScriptingRuntimeFunctions* functions);

// A strong, pinned handle that keeps the object alive and in place (0 without a runtime).
ScriptingGCHandle scripting_gchandle_new(MonoObject* object);
// A weak handle that tracks the object (with resurrection) without keeping it alive.
ScriptingGCHandle scripting_gchandle_weak_new(MonoObject* object);
void scripting_gchandle_free(ScriptingGCHandle handle);
// The handle's object, or null when it was collected.
MonoObject* scripting_gchandle_get_target(ScriptingGCHandle handle);

namespace Scripting
{
// Stores the native object pointer in the wrapper (null makes the wrapper forget it).
void SetCachedPtrOnScriptingWrapper(MonoObject* wrapper, void* nativeObject);
void SetInstanceIDOnScriptingWrapper(MonoObject* wrapper, int32_t instanceID);
} // namespace Scripting
