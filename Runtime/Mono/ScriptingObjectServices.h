#pragma once
// What scripts ask of engine objects: creating ScriptableObject instances, destroying and
// unloading objects, finding all objects of a managed type, component queries by managed
// type and by name, and SendMessage, BroadcastMessage and SendMessageUpwards. The internal
// calls convert their arguments and call these; the results are managed objects or arrays
// ready to hand back to the script. Main thread only.

#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Serialization/PPtr.h"

#include <cstdint>

class Object;
namespace Zelva
{
class GameObject;
}

// ScriptableObject instances: a MonoBehaviour without a game object whose managed instance is
// of the script class. Failures are logged and give null.
MonoObject* CreateScriptableObjectFromType(MonoObject* type);
MonoObject* CreateScriptableObjectFromName(const char* className);
// The managed ScriptableObject constructor's call: an object made with "new" (not by the two
// functions above) is warned about and adopted by a new behaviour.
void CreateScriptableObjectFromConstructor(MonoObject* object);

namespace Scripting
{
// Destroy(object, t): with t <= 0 a behaviour is disabled at once, and a game object's
// behaviours and those of its direct children; the destruction itself is a delayed call.
void DestroyObjectFromScripting(PPtr<Object> object, float t);

// The native object of a wrapper (null for a null wrapper or a destroyed object).
Object* NativeOf(MonoObject* wrapper);
// The native game object of a GameObject wrapper; raises the null-object exception when gone.
Zelva::GameObject* GameObjectOfSelf(MonoObject* self);
// The game object of a Component wrapper; raises when the component or its game object is gone.
Zelva::GameObject* GameObjectOfComponent(MonoObject* self);
} // namespace Scripting
void DestroyObjectFromScriptingImmediate(Object* object, bool allowDestroyingAssets);
// Deletes an asset from memory at once, without destroy messages; an asset stored in a file
// stays registered with it and loads again when referenced. Game objects and components are
// refused (logged): deleting them without their destruction steps would leave their
// hierarchy and managers pointing at freed memory.
void UnloadAssetFromScripting(Object* object);

// The three search modes of FindAllObjectsOfType.
enum FindObjectsMode
{
    kFindAssetsAndSceneObjects = 0, // all but those hidden with flag value 4
    kFindActiveSceneObjects = 1,    // as 0, and only active scene objects
    kFindAnything = 2               // everything loaded
};
// A managed array of the type's class, or null with the reason logged.
MonoArray* FindAllObjectsOfType(MonoObject* type, int mode);

struct ScriptingComponentQuery
{
    Zelva::GameObject* gameObject = nullptr;
    MonoObject* type = nullptr;   // System.Type of the requested class; must not be null
    MonoObject* list = nullptr;   // a managed List<T> to fill, or null
    bool recursive = false;       // children (direction 0) or parents (direction 1) too
    bool single = false;          // the first match only
    bool includeInactive = false; // match components of inactive game objects
    int32_t direction = 0;        // 0: the game object and its children; 1: and its parents
    bool typedResult = false;     // array of the requested class, else of Component
};
// Raises the argument exception "Type cannot be null." for a null type (internal calls only).
MonoObject* ScriptingGetComponentsOfType(const ScriptingComponentQuery& query);
MonoObject* GetComponentFastPath(Zelva::GameObject* gameObject, MonoObject* type);
MonoObject* GetComponentByName(Zelva::GameObject* gameObject, const char* name);

// True when at least one method was called (or a called method destroyed the game object).
bool SendScriptMessage(Zelva::GameObject& gameObject, const char* methodName, MonoObject* argument);
bool BroadcastScriptMessage(Zelva::GameObject& gameObject, const char* methodName, MonoObject* argument);
bool SendScriptMessageUpwards(Zelva::GameObject& gameObject, const char* methodName, MonoObject* argument);

