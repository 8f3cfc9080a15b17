// Internal calls of ZelvaEngine.Object, Component, Behaviour and RuntimeUndo, and the
// scripting bridge's names of Resources and Camera. Argument checks raise before any object
// with a destructor lives in the frame: a raise leaves the frame without unwinding it.

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptBindingSupport.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Mono/ScriptBindings/MonoScriptBindings.h"
#include "Runtime/Mono/ScriptingObjectServices.h"
#include "Runtime/Mono/ScriptingTags.h"
#include "Runtime/Objects/BaseClasses/Behaviour.h"
#include "Runtime/Objects/BaseClasses/CloneObject.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/BaseClasses/GameObjectSearches.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/SceneLoading/SceneManager.h"
#include "Runtime/Serialization/PersistentManager.h"

#include <string>

using Zelva::Component;
using Zelva::GameObject;

namespace
{
using Scripting::NativeOf;

// Object

MonoObject* Object_Internal_CloneSingle(MonoObject* data)
{
    Object* source = NativeOf(data);
    if (source == nullptr)
        Scripting::RaiseNullExceptionObject(data);
    return Scripting::ScriptingWrapperFor(CloneObjectWithSuffix(source));
}

MonoObject* Object_INTERNAL_CALL_Internal_InstantiateSingle(MonoObject* data, const Vector3f* position,
                                                            const Quaternionf* rotation)
{
    Object* source = NativeOf(data);
    if (source == nullptr)
        Scripting::RaiseNullExceptionObject(data);
    return Scripting::ScriptingWrapperFor(InstantiateObject(source, *position, *rotation));
}

// Works on the instance ID: a destroyed or null object (ID 0) is ignored.
void Object_Destroy(MonoObject* object, float t)
{
    PPtr<Object> reference;
    reference.SetInstanceID(Scripting::GetInstanceIDFromScriptingWrapper(object));
    Scripting::DestroyObjectFromScripting(reference, t);
}

// A null or destroyed object is ignored; the flag has no effect in the player.
void Object_DestroyImmediate(MonoObject* object, ManagedBool allowDestroyingAssets)
{
    Object* native = NativeOf(object);
    if (native != nullptr)
        DestroyObjectFromScriptingImmediate(native, allowDestroyingAssets != 0);
}

MonoArray* Object_FindObjectsOfType(MonoObject* type)
{
    return FindAllObjectsOfType(type, kFindActiveSceneObjects);
}

MonoArray* Object_FindObjectsOfTypeIncludingAssets(MonoObject* type)
{
    return FindAllObjectsOfType(type, kFindAssetsAndSceneObjects);
}

MonoString* Object_get_name(MonoObject* self)
{
    return scripting_string_new(ScriptingSelf<Object>(self).GetName());
}

void Object_set_name(MonoObject* self, MonoString* name)
{
    Object& object = ScriptingSelf<Object>(self);
    object.SetName(ICallString{name}.AsUTF8().c_str());
}

int32_t Object_get_hideFlags(MonoObject* self)
{
    return ScriptingSelf<Object>(self).GetHideFlags();
}

void Object_set_hideFlags(MonoObject* self, int32_t flags)
{
    ScriptingSelf<Object>(self).SetHideFlags(flags);
}

MonoString* Object_ToString(MonoObject* self)
{
    return scripting_string_new(GetObjectDescription(NativeOf(self)));
}

ManagedBool Object_DoesObjectWithInstanceIDExist(int32_t instanceID)
{
    if (instanceID == 0)
        return 0;
    LockObjectCreation();
    const bool loaded = Object::IDToPointer(instanceID) != nullptr;
    UnlockObjectCreation();
    if (loaded)
        return 1;
    PersistentManager* manager = GetPersistentManagerPtr();
    return manager != nullptr && manager->IsObjectAvailable(instanceID) ? 1 : 0;
}

#define OBJECT_BINDINGS(X)                                                                                   \
    X("ZelvaEngine.Object::Internal_CloneSingle", Object_Internal_CloneSingle)                               \
    X("ZelvaEngine.Object::INTERNAL_CALL_Internal_InstantiateSingle",                                        \
      Object_INTERNAL_CALL_Internal_InstantiateSingle)                                                       \
    X("ZelvaEngine.Object::Destroy", Object_Destroy)                                                         \
    X("ZelvaEngine.Object::DestroyImmediate", Object_DestroyImmediate)                                       \
    X("ZelvaEngine.Object::FindObjectsOfType", Object_FindObjectsOfType)                                     \
    X("ZelvaEngine.Object::get_name", Object_get_name)                                                       \
    X("ZelvaEngine.Object::set_name", Object_set_name)                                                       \
    X("ZelvaEngine.Object::DontDestroyOnLoad", Object_DontDestroyOnLoad)                                     \
    X("ZelvaEngine.Object::get_hideFlags", Object_get_hideFlags)                                             \
    X("ZelvaEngine.Object::set_hideFlags", Object_set_hideFlags)                                             \
    X("ZelvaEngine.Object::DestroyObject", Object_Destroy)                                                   \
    X("ZelvaEngine.Object::FindSceneObjectsOfType", Object_FindObjectsOfType)                                \
    X("ZelvaEngine.Object::FindObjectsOfTypeIncludingAssets", Object_FindObjectsOfTypeIncludingAssets)       \
    X("ZelvaEngine.Object::ToString", Object_ToString)                                                       \
    X("ZelvaEngine.Object::DoesObjectWithInstanceIDExist", Object_DoesObjectWithInstanceIDExist)

// Component

Component& SelfComponent(MonoObject* self)
{
    return ScriptingSelf<Component>(self);
}

MonoObject* Component_get_transform(MonoObject* self)
{
    GameObject* gameObject = SelfComponent(self).GetGameObjectPtr();
    if (gameObject == nullptr)
        Scripting::RaiseZelvaException("The component is not attached to any game object!");
    // The first component is always the transform.
    return Scripting::ScriptingWrapperFor(
        gameObject->GetComponentCount() > 0 ? gameObject->GetComponentPtrAtIndex(0) : nullptr);
}

MonoObject* Component_get_gameObject(MonoObject* self)
{
    return Scripting::ScriptingWrapperFor(SelfComponent(self).GetGameObjectPtr());
}

// The managed caller passes the address one pointer past its result slot.
void Component_GetComponentFastPath(MonoObject* self, MonoObject* type, uintptr_t oneFurtherThanResult)
{
    MonoObject** slot = reinterpret_cast<MonoObject**>(oneFurtherThanResult) - 1;
    Component* component = ScriptingObjectOf<Component>(self);
    if (component == nullptr)
    {
        *slot = nullptr;
        Scripting::RaiseNullExceptionObject(self);
    }
    GameObject* gameObject = component->GetGameObjectPtr();
    if (gameObject == nullptr)
        Scripting::RaiseZelvaException("The component is not attached to any game object!");
    if (type == nullptr)
        Scripting::RaiseArgumentException("Type cannot be null.");
    *slot = GetComponentFastPath(gameObject, type);
}

MonoObject* Component_GetComponent(MonoObject* self, MonoString* name)
{
    std::string utf8 = ICallString{name}.AsUTF8();
    Component* component = ScriptingObjectOf<Component>(self);
    if (component == nullptr || component->GetGameObjectPtr() == nullptr)
    {
        std::string().swap(utf8);
        if (component == nullptr)
            Scripting::RaiseNullExceptionObject(self);
        Scripting::RaiseZelvaException("The component is not attached to any game object!");
    }
    return GetComponentByName(component->GetGameObjectPtr(), utf8.c_str());
}

void Component_GetComponentsForListInternal(MonoObject* self, MonoObject* type, MonoObject* resultList)
{
    GameObject* gameObject = Scripting::GameObjectOfComponent(self);
    ScriptingComponentQuery query;
    query.gameObject = gameObject;
    query.type = type;
    query.list = resultList;
    query.includeInactive = true;
    query.typedResult = false;
    ScriptingGetComponentsOfType(query);
}

ManagedBool Component_CompareTag(MonoObject* self, MonoString* tag)
{
    GameObject* gameObject = Scripting::GameObjectOfComponent(self);
    return gameObject->GetTag() == StringToTagChecked(tag) ? 1 : 0;
}

// The method name is converted after the checks; options are not used.
typedef bool (*ComponentMessageDelivery)(GameObject&, const char*, MonoObject*);
void DeliverComponentMessage(GameObject& gameObject, MonoString* methodName, MonoObject* value,
                             ComponentMessageDelivery deliver)
{
    const std::string name = ICallString{methodName}.AsUTF8();
    deliver(gameObject, name.c_str(), value);
}

void Component_SendMessageUpwards(MonoObject* self, MonoString* methodName, MonoObject* value, int32_t)
{
    DeliverComponentMessage(*Scripting::GameObjectOfComponent(self), methodName, value,
                            &SendScriptMessageUpwards);
}

void Component_SendMessage(MonoObject* self, MonoString* methodName, MonoObject* value, int32_t)
{
    DeliverComponentMessage(*Scripting::GameObjectOfComponent(self), methodName, value, &SendScriptMessage);
}

void Component_BroadcastMessage(MonoObject* self, MonoString* methodName, MonoObject* value, int32_t)
{
    DeliverComponentMessage(*Scripting::GameObjectOfComponent(self), methodName, value,
                            &BroadcastScriptMessage);
}

#define COMPONENT_BINDINGS(X)                                                                                \
    X("ZelvaEngine.Component::get_transform", Component_get_transform)                                       \
    X("ZelvaEngine.Component::get_gameObject", Component_get_gameObject)                                     \
    X("ZelvaEngine.Component::GetComponentFastPath", Component_GetComponentFastPath)                         \
    X("ZelvaEngine.Component::GetComponent", Component_GetComponent)                                         \
    X("ZelvaEngine.Component::GetComponentsForListInternal", Component_GetComponentsForListInternal)         \
    X("ZelvaEngine.Component::CompareTag", Component_CompareTag)                                             \
    X("ZelvaEngine.Component::SendMessageUpwards", Component_SendMessageUpwards)                             \
    X("ZelvaEngine.Component::SendMessage", Component_SendMessage)                                           \
    X("ZelvaEngine.Component::BroadcastMessage", Component_BroadcastMessage)

// Behaviour

ManagedBool Behaviour_get_enabled(MonoObject* self)
{
    return ScriptingSelf<Behaviour>(self).GetEnabled() ? 1 : 0;
}

void Behaviour_set_enabled(MonoObject* self, ManagedBool enabled)
{
    ScriptingSelf<Behaviour>(self).SetEnabled(enabled != 0);
}

ManagedBool Behaviour_get_isActiveAndEnabled(MonoObject* self)
{
    return ScriptingSelf<Behaviour>(self).IsAddedToManager() ? 1 : 0;
}

#define BEHAVIOUR_BINDINGS(X)                                                                                \
    X("ZelvaEngine.Behaviour::get_enabled", Behaviour_get_enabled)                                           \
    X("ZelvaEngine.Behaviour::set_enabled", Behaviour_set_enabled)                                           \
    X("ZelvaEngine.Behaviour::get_isActiveAndEnabled", Behaviour_get_isActiveAndEnabled)

// RuntimeUndo: nothing to record in the player.
#define RUNTIME_UNDO_BINDINGS(X)                                                                             \
    X("ZelvaEngine.RuntimeUndo::SetTransformParent", ScriptingConstant::Nothing)                             \
    X("ZelvaEngine.RuntimeUndo::RecordObject", ScriptingConstant::Nothing)                                   \
    X("ZelvaEngine.RuntimeUndo::RecordObjects", ScriptingConstant::Nothing)

// Resources (the object services' part of its table).
MonoArray* Resources_FindObjectsOfTypeAll(MonoObject* type)
{
    return FindAllObjectsOfType(type, kFindAnything);
}

void Resources_UnloadAsset(MonoObject* asset)
{
    UnloadAssetFromScripting(NativeOf(asset));
}

#define RESOURCES_BINDINGS(X)                                                                                \
    X("ZelvaEngine.Resources::FindObjectsOfTypeAll", Resources_FindObjectsOfTypeAll)                         \
    X("ZelvaEngine.Resources::UnloadAsset", Resources_UnloadAsset)

// Camera (the tag search's part of its table).
MonoObject* Camera_get_main()
{
    return Scripting::ScriptingWrapperFor(FindMainCamera());
}

#define CAMERA_BINDINGS(X) X("ZelvaEngine.Camera::get_main", Camera_get_main)

ZELVA_DEFINE_BINDING_TABLE(kObjectBindings, OBJECT_BINDINGS)
ZELVA_DEFINE_BINDING_TABLE(kComponentBindings, COMPONENT_BINDINGS)
ZELVA_DEFINE_BINDING_TABLE(kBehaviourBindings, BEHAVIOUR_BINDINGS)
ZELVA_DEFINE_BINDING_TABLE(kRuntimeUndoBindings, RUNTIME_UNDO_BINDINGS)
ZELVA_DEFINE_BINDING_TABLE(kResourcesBindings, RESOURCES_BINDINGS)
ZELVA_DEFINE_BINDING_TABLE(kCameraBindings, CAMERA_BINDINGS)
} // namespace

// A null or destroyed object is ignored, without an exception.
void Object_DontDestroyOnLoad(MonoObject* target)
{
    Object* object = NativeOf(target);
    SceneManager* scenes = GetSceneManagerPtr();
    if (object != nullptr && scenes != nullptr)
        scenes->DontDestroyOnLoad(*object);
}

void AddObjectBindingTables()
{
    AddCoreBindingTable(kCoreTableObject, 0, &kObjectBindings);
    AddCoreBindingTable(kCoreTableCamera, kCameraPlaceMain, &kCameraBindings);
    AddCoreBindingTable(kCoreTableComponent, 0, &kComponentBindings);
    AddCoreBindingTable(kCoreTableBehaviour, 0, &kBehaviourBindings);
    AddCoreBindingTable(kCoreTableRuntimeUndo, 0, &kRuntimeUndoBindings);
    AddCoreBindingTable(kCoreTableResources, kResourcesPlaceObjects, &kResourcesBindings);
}
