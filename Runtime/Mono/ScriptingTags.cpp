#include "Runtime/Mono/ScriptingTags.h"
#include "Runtime/Mono/ScriptingObjectServices.h"

#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Objects/BaseClasses/Behaviour.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/BaseClasses/GameObjectSearches.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/GameManagers/TagManager.h"

#include <string>
#include <vector>

using Zelva::Component;
using Zelva::GameObject;

uint32_t StringToTagChecked(MonoString* name)
{
    if (name == nullptr)
        Scripting::RaiseNullException("Tag: tag name is null.");
    const std::string utf8 = scripting_cpp_string_for(name);
    TagManager* tags = GetTagManager();
    const uint32_t tag = tags != nullptr ? tags->StringToTag(utf8) : TagManager::kUndefinedTag;
    if (tag == TagManager::kUndefinedTag)
        Scripting::RaiseZelvaException("Tag: %s is not defined.", utf8.c_str());
    return tag;
}

namespace
{
typedef uint8_t ManagedBool;

using Scripting::GameObjectOfComponent;
using Scripting::GameObjectOfSelf;
using Scripting::NativeOf;

MonoString* TagName(const GameObject& gameObject)
{
    TagManager* tags = GetTagManager();
    return scripting_string_new(tags != nullptr ? tags->TagToString(gameObject.GetTag()) : std::string());
}

MonoString* GameObject_get_tag(MonoObject* self)
{
    return TagName(*GameObjectOfSelf(self));
}

void GameObject_set_tag(MonoObject* self, MonoString* name)
{
    GameObject* gameObject = GameObjectOfSelf(self);
    gameObject->SetTag(StringToTagChecked(name));
}

ManagedBool GameObject_CompareTag(MonoObject* self, MonoString* name)
{
    GameObject* gameObject = GameObjectOfSelf(self);
    return gameObject->GetTag() == StringToTagChecked(name) ? 1 : 0;
}

MonoString* Component_get_tag(MonoObject* self)
{
    return TagName(*GameObjectOfComponent(self));
}

ManagedBool Component_CompareTag(MonoObject* self, MonoString* name)
{
    GameObject* gameObject = GameObjectOfComponent(self);
    return gameObject->GetTag() == StringToTagChecked(name) ? 1 : 0;
}

MonoObject* GameObject_FindGameObjectWithTag(MonoString* name)
{
    return Scripting::ScriptingWrapperFor(FindGameObjectWithTag(StringToTagChecked(name)));
}

MonoArray* GameObject_FindGameObjectsWithTag(MonoString* name)
{
    std::vector<GameObject*> found;
    FindGameObjectsWithTag(StringToTagChecked(name), found);
    MonoClass* klass = GetBuiltinMonoClass("GameObject", "ZelvaEngine", false);
    if (klass == nullptr)
        return nullptr;
    MonoArray* array = scripting_array_new(klass, sizeof(MonoObject*), static_cast<uint32_t>(found.size()));
    for (uint32_t i = 0; i < found.size(); ++i)
        scripting_array_set_object(array, i, Scripting::ScriptingWrapperFor(found[i]));
    return array;
}

MonoObject* Camera_get_main()
{
    return Scripting::ScriptingWrapperFor(FindMainCamera());
}

MonoString* Object_ToString(MonoObject* self)
{
    return scripting_string_new(GetObjectDescription(NativeOf(self)));
}

struct Binding
{
    const char* name;
    const void* function;
};
#define ZELVA_BINDING(name, function)                                                                        \
    {                                                                                                        \
        name, reinterpret_cast<const void*>(&function)                                                       \
    }
const Binding kTagBindings[] = {
    ZELVA_BINDING("ZelvaEngine.GameObject::get_tag", GameObject_get_tag),
    ZELVA_BINDING("ZelvaEngine.GameObject::set_tag", GameObject_set_tag),
    ZELVA_BINDING("ZelvaEngine.GameObject::CompareTag", GameObject_CompareTag),
    ZELVA_BINDING("ZelvaEngine.Component::get_tag", Component_get_tag),
    ZELVA_BINDING("ZelvaEngine.Component::CompareTag", Component_CompareTag),
    ZELVA_BINDING("ZelvaEngine.GameObject::FindGameObjectWithTag", GameObject_FindGameObjectWithTag),
    ZELVA_BINDING("ZelvaEngine.GameObject::FindGameObjectsWithTag", GameObject_FindGameObjectsWithTag),
    ZELVA_BINDING("ZelvaEngine.Camera::get_main", Camera_get_main),
    ZELVA_BINDING("ZelvaEngine.Object::ToString", Object_ToString),
};
#undef ZELVA_BINDING
} // namespace

void RegisterTagScriptBindings()
{
    if (gMonoFunctions.mono_add_internal_call == nullptr)
        return;
    for (const Binding& binding : kTagBindings)
        gMonoFunctions.mono_add_internal_call(binding.name, binding.function);
}
