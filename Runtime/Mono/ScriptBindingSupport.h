#pragma once
// What the internal calls share: the native object behind a wrapper argument, found through
// the wrapper's cached native pointer only, and the raise of the empty-message null-reference
// exception when there is none (a null wrapper, a destroyed object, or an object of another
// class than the binding serves).

#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/BaseClasses/BaseObject.h"

#include <cstdint>

typedef uint8_t ManagedBool;

// The native object of type T behind the wrapper, or null.
template <class T> inline T* ScriptingObjectOf(MonoObject* wrapper)
{
    if (wrapper == nullptr)
        return nullptr;
    return dynamic_zelva_object_cast<T>(
        static_cast<Object*>(Scripting::GetCachedPtrFromScriptingWrapper(wrapper)));
}

// The native object of type T behind `self`; raises the empty null-reference exception
// instead of returning when there is none.
template <class T> inline T& ScriptingSelf(MonoObject* self)
{
    T* object = ScriptingObjectOf<T>(self);
    if (object == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    return *object;
}
