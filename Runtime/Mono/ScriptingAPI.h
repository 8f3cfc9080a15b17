#pragma once
// The scripting bridge's services that engine objects call: GC handles on managed
// wrappers and the two wrapper fields the engine writes (native pointer, instance ID).
//
// The managed runtime plugs its implementation in as one table of functions
// (SetScriptingRuntimeFunctions). Until a runtime is loaded there are no managed objects:
// the handle functions return 0 / null and the wrapper stores do nothing.

#include <cstdint>

struct MonoObject;
typedef MonoObject* ScriptingObjectPtr;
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

// A strong, pinned handle that keeps the object alive (0 without a runtime).
ScriptingGCHandle scripting_gchandle_new(MonoObject* object);
// A weak handle that tracks the object without keeping it alive.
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
