// Internal calls of ZelvaEngine.GameObject: creation, component queries and additions,
// activation, layer and tag, searches by name and tag, and script messages. Argument checks
// raise before any object with a destructor lives in the frame.

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptBindingSupport.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Mono/ScriptBindings/MonoScriptBindings.h"
#include "Runtime/Mono/ScriptComponentBridge.h"
#include "Runtime/Mono/ScriptingObjectServices.h"
#include "Runtime/Mono/ScriptingTags.h"
#include "Runtime/Objects/BaseClasses/ComponentRequirement.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/BaseClasses/GameObjectSearches.h"
#include "Runtime/Objects/BaseClasses/GameObjectUtility.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/GameManagers/TagManager.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <cstdio>
#include <string>
#include <vector>

using Zelva::Component;
using Zelva::GameObject;

namespace
{
GameObject& SelfGameObject(MonoObject* self)
{
    return ScriptingSelf<GameObject>(self);
}

MonoObject* GameObject_CreatePrimitive(int32_t type)
{
    return Scripting::ScriptingWrapperFor(CreatePrimitive(type));
}

MonoObject* GameObject_GetComponent(MonoObject* self, MonoObject* type)
{
    ScriptingComponentQuery query;
    query.gameObject = &SelfGameObject(self);
    query.type = type;
    query.single = true;
    query.includeInactive = true;
    query.typedResult = true;
    return ScriptingGetComponentsOfType(query);
}

// The managed caller passes the address one pointer past its result slot.
void GameObject_GetComponentFastPath(MonoObject* self, MonoObject* type, uintptr_t oneFurtherThanResult)
{
    MonoObject** slot = reinterpret_cast<MonoObject**>(oneFurtherThanResult) - 1;
    GameObject* gameObject = ScriptingObjectOf<GameObject>(self);
    if (gameObject == nullptr)
    {
        *slot = nullptr;
        Scripting::RaiseNullExceptionObject(self);
    }
    if (type == nullptr)
        Scripting::RaiseArgumentException("Type cannot be null.");
    *slot = GetComponentFastPath(gameObject, type);
}

MonoObject* GameObject_GetComponentByName(MonoObject* self, MonoString* name)
{
    std::string utf8 = ICallString{name}.AsUTF8();
    GameObject* gameObject = ScriptingObjectOf<GameObject>(self);
    if (gameObject == nullptr)
    {
        std::string().swap(utf8);
        Scripting::RaiseNullExceptionObject(self);
    }
    return GetComponentByName(gameObject, utf8.c_str());
}

MonoObject* GameObject_GetComponentsInternal(MonoObject* self, MonoObject* type, ManagedBool typedResult,
                                             ManagedBool recursive, ManagedBool includeInactive,
                                             ManagedBool searchParents, MonoObject* resultList)
{
    ScriptingComponentQuery query;
    query.gameObject = &SelfGameObject(self);
    query.type = type;
    query.list = resultList;
    query.recursive = recursive != 0;
    query.includeInactive = includeInactive != 0;
    query.direction = searchParents != 0 ? 1 : 0;
    query.typedResult = typedResult != 0;
    return ScriptingGetComponentsOfType(query);
}

// A failure logs the engine's reason with the game object as context and gives null.
MonoObject* GameObject_AddComponentInternal(MonoObject* self, MonoString* className)
{
    GameObject& gameObject = SelfGameObject(self);
    const int32_t gameObjectID = gameObject.GetInstanceID();
    std::string error;
    Component* component = ::AddComponent(gameObject, ICallString{className}.AsUTF8().c_str(), &error);
    if (component != nullptr)
        return Scripting::ScriptingWrapperFor(component);
    const int32_t context = Object::IDToPointer(gameObjectID) != nullptr ? gameObjectID : 0;
    ZELVA_LOG_AT(error.c_str(), kLogModeLog, context);
    return nullptr;
}

MonoObject* GameObject_get_transform(MonoObject* self)
{
    GameObject& gameObject = SelfGameObject(self);
    return Scripting::ScriptingWrapperFor(
        gameObject.GetComponentCount() > 0 ? gameObject.GetComponentPtrAtIndex(0) : nullptr);
}

int32_t GameObject_get_layer(MonoObject* self)
{
    return static_cast<int32_t>(SelfGameObject(self).GetLayer());
}

void GameObject_set_layer(MonoObject* self, int32_t layer)
{
    SelfGameObject(self).SetLayer(layer);
}

ManagedBool GameObject_get_active(MonoObject* self)
{
    return SelfGameObject(self).IsActive() ? 1 : 0;
}

void GameObject_set_active(MonoObject* self, ManagedBool active)
{
    SelfGameObject(self).SetSelfActive(active != 0);
}

ManagedBool GameObject_get_activeSelf(MonoObject* self)
{
    return SelfGameObject(self).IsSelfActive() ? 1 : 0;
}

void GameObject_SetActiveRecursively(MonoObject* self, ManagedBool active)
{
    SelfGameObject(self).SetActiveRecursivelyDeprecated(active != 0);
}

// Static flags mean nothing in the player; the object is still checked.
ManagedBool GameObject_get_isStatic(MonoObject* self)
{
    SelfGameObject(self);
    return 0;
}

void GameObject_set_isStatic(MonoObject* self, ManagedBool)
{
    SelfGameObject(self);
}

MonoString* GameObject_get_tag(MonoObject* self)
{
    GameObject& gameObject = SelfGameObject(self);
    TagManager* tags = GetTagManager();
    const char* name = tags != nullptr ? tags->TagToString(gameObject.GetTag()).c_str() : "";
    if (name[0] == '\0')
        Scripting::RaiseZelvaException("GameObject has undefined tag!");
    return scripting_string_new(name);
}

void GameObject_set_tag(MonoObject* self, MonoString* tag)
{
    GameObject& gameObject = SelfGameObject(self);
    gameObject.SetTag(StringToTagChecked(tag));
}

ManagedBool GameObject_CompareTag(MonoObject* self, MonoString* tag)
{
    GameObject& gameObject = SelfGameObject(self);
    return gameObject.GetTag() == StringToTagChecked(tag) ? 1 : 0;
}

MonoObject* GameObject_FindGameObjectWithTag(MonoString* tag)
{
    return Scripting::ScriptingWrapperFor(FindGameObjectWithTag(StringToTagChecked(tag)));
}

MonoArray* GameObject_FindGameObjectsWithTag(MonoString* tag)
{
    const uint32_t number = StringToTagChecked(tag);
    std::vector<GameObject*> found;
    FindGameObjectsWithTag(number, found);
    MonoClass* klass = GetBuiltinMonoClass("GameObject", "ZelvaEngine", false);
    if (klass == nullptr)
        return nullptr;
    MonoArray* array = scripting_array_new(klass, sizeof(MonoObject*), static_cast<uint32_t>(found.size()));
    std::vector<Object*> objects(found.begin(), found.end());
    ObjectListToScriptingArray(array, objects, 0);
    return array;
}

// The method name is converted after the checks; options are not used.
typedef bool (*GameObjectMessageDelivery)(GameObject&, const char*, MonoObject*);
void DeliverGameObjectMessage(GameObject& gameObject, MonoString* methodName, MonoObject* value,
                              GameObjectMessageDelivery deliver)
{
    const std::string name = ICallString{methodName}.AsUTF8();
    deliver(gameObject, name.c_str(), value);
}

void GameObject_SendMessageUpwards(MonoObject* self, MonoString* methodName, MonoObject* value, int32_t)
{
    DeliverGameObjectMessage(SelfGameObject(self), methodName, value, &SendScriptMessageUpwards);
}

void GameObject_SendMessage(MonoObject* self, MonoString* methodName, MonoObject* value, int32_t)
{
    DeliverGameObjectMessage(SelfGameObject(self), methodName, value, &SendScriptMessage);
}

void GameObject_BroadcastMessage(MonoObject* self, MonoString* methodName, MonoObject* value, int32_t)
{
    DeliverGameObjectMessage(SelfGameObject(self), methodName, value, &BroadcastScriptMessage);
}

MonoObject* GameObject_Internal_AddComponentWithType(MonoObject* self, MonoObject* type)
{
    return AddComponentWithType(SelfGameObject(self), type);
}

// The managed constructor's call: a new active game object with a Transform, bound to the
// wrapper under construction. A null name gives "New Game Object".
void GameObject_Internal_CreateGameObject(MonoObject* self, MonoString* name)
{
    ICallString text{name};
    GameObject& gameObject =
        text.IsNull() ? CreateGameObjectForScript(nullptr) : CreateGameObjectForScript(text.AsUTF8().c_str());
    Scripting::ConnectScriptingWrapperToObject(self, &gameObject);
}

MonoObject* GameObject_Find(MonoString* path)
{
    Transform* found = FindActiveTransformWithPath(ICallString{path}.AsUTF8().c_str());
    return found != nullptr ? Scripting::ScriptingWrapperFor(found->GetGameObjectPtr()) : nullptr;
}

#define GAME_OBJECT_BINDINGS(X)                                                                              \
    X("ZelvaEngine.GameObject::CreatePrimitive", GameObject_CreatePrimitive)                                 \
    X("ZelvaEngine.GameObject::GetComponent", GameObject_GetComponent)                                       \
    X("ZelvaEngine.GameObject::GetComponentFastPath", GameObject_GetComponentFastPath)                       \
    X("ZelvaEngine.GameObject::GetComponentByName", GameObject_GetComponentByName)                           \
    X("ZelvaEngine.GameObject::GetComponentsInternal", GameObject_GetComponentsInternal)                     \
    X("ZelvaEngine.GameObject::AddComponentInternal", GameObject_AddComponentInternal)                       \
    X("ZelvaEngine.GameObject::get_transform", GameObject_get_transform)                                     \
    X("ZelvaEngine.GameObject::get_layer", GameObject_get_layer)                                             \
    X("ZelvaEngine.GameObject::set_layer", GameObject_set_layer)                                             \
    X("ZelvaEngine.GameObject::get_active", GameObject_get_active)                                           \
    X("ZelvaEngine.GameObject::set_active", GameObject_set_active)                                           \
    X("ZelvaEngine.GameObject::SetActive", GameObject_set_active)                                            \
    X("ZelvaEngine.GameObject::get_activeSelf", GameObject_get_activeSelf)                                   \
    X("ZelvaEngine.GameObject::get_activeInHierarchy", GameObject_get_active)                                \
    X("ZelvaEngine.GameObject::SetActiveRecursively", GameObject_SetActiveRecursively)                       \
    X("ZelvaEngine.GameObject::get_isStatic", GameObject_get_isStatic)                                       \
    X("ZelvaEngine.GameObject::set_isStatic", GameObject_set_isStatic)                                       \
    X("ZelvaEngine.GameObject::get_isStaticBatchable", GameObject_get_isStatic)                              \
    X("ZelvaEngine.GameObject::get_tag", GameObject_get_tag)                                                 \
    X("ZelvaEngine.GameObject::set_tag", GameObject_set_tag)                                                 \
    X("ZelvaEngine.GameObject::CompareTag", GameObject_CompareTag)                                           \
    X("ZelvaEngine.GameObject::FindGameObjectWithTag", GameObject_FindGameObjectWithTag)                     \
    X("ZelvaEngine.GameObject::FindGameObjectsWithTag", GameObject_FindGameObjectsWithTag)                   \
    X("ZelvaEngine.GameObject::SendMessageUpwards", GameObject_SendMessageUpwards)                           \
    X("ZelvaEngine.GameObject::SendMessage", GameObject_SendMessage)                                         \
    X("ZelvaEngine.GameObject::BroadcastMessage", GameObject_BroadcastMessage)                               \
    X("ZelvaEngine.GameObject::Internal_AddComponentWithType", GameObject_Internal_AddComponentWithType)     \
    X("ZelvaEngine.GameObject::Internal_CreateGameObject", GameObject_Internal_CreateGameObject)             \
    X("ZelvaEngine.GameObject::Find", GameObject_Find)

ZELVA_DEFINE_BINDING_TABLE(kGameObjectBindings, GAME_OBJECT_BINDINGS)
} // namespace

void AddGameObjectBindingTables()
{
    AddCoreBindingTable(kCoreTableGameObject, 0, &kGameObjectBindings);
}
