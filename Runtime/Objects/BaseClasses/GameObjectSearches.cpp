/*
 * Answers searches by walking either the circular list of active tagged game objects or the
 * transform hierarchy, and builds the texts that name what was found. The tag searches and the
 * main camera share one list walk that a visitor can stop early, and both component collections
 * share one recursive collector. Questions about script classes go through the table from
 * GetScriptComponentFunctions; the table and the entries used are tested for null before a call,
 * so a missing one leads to an empty result or a fallback name. Searches that fill a vector append
 * to it and do not clear it.
 */
#include "Runtime/Objects/BaseClasses/GameObjectSearches.h"

#include "Runtime/Objects/BaseClasses/Behaviour.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/BaseClasses/ScriptComponentFunctions.h"
#include "Runtime/Objects/Transform/Transform.h"

using Zelva::Component;
using Zelva::GameObject;

namespace
{
const ClassIDType kMonoBehaviourClassID = 114;
const ClassIDType kCameraClassID = 20;
const ClassIDType kBehaviourClassID = 8;

bool IsScriptComponent(const Object& object)
{
    return object.IsDerivedFrom(kMonoBehaviourClassID);
}

// Calls visit for each tagged active game object, from the back of the list (the first to
// become active) to the front, until visit answers false.
template <class Visit> void ForEachTaggedGameObject(Visit visit)
{
    GameObject::ActiveGameObjectLists* lists = GameObject::GetActiveGameObjectLists();
    // A root that was never linked has null pointers, and the walk below would follow them. An
    // empty list whose root links to itself passes this test, but the loop then ends at once
    // because root->prev is the root.
    if (lists == nullptr || !lists->tagged.IsInList())
        return;
    const GameObject::ActiveNode* root = &lists->tagged;
    for (const GameObject::ActiveNode* node = root->prev; node != root;)
    {
        // The next node is read first: visit may not change the list, but this keeps the walk
        // independent of what the visited object is.
        const GameObject::ActiveNode* previous = node->prev;
        if (node->owner != nullptr && !visit(*node->owner))
            return;
        node = previous;
    }
}

// Filters by the class ID stored beside each pointer, so components of other classes are not
// touched. Entries without a component are skipped, and matches keep the list order.
void AppendDerivedComponents(const GameObject& gameObject, ClassIDType classID,
                             std::vector<Component*>& output)
{
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component* component = gameObject.GetComponentPtrAtIndex(i);
        if (component != nullptr &&
            Object::IsDerivedFromClassID(gameObject.GetComponentClassIDAtIndex(i), classID))
            output.push_back(component);
    }
}

void CollectInHierarchy(const GameObject& gameObject, bool testActive, ClassIDType classID,
                        std::vector<Component*>& output)
{
    // A child of an inactive game object is inactive too: nothing below it qualifies.
    if (testActive && !gameObject.IsActive())
        return;
    AppendDerivedComponents(gameObject, classID, output);
    // Children are reached only through the transform, so a game object without one contributes
    // just its own components.
    Transform* transform = gameObject.QueryComponentTransform();
    if (transform == nullptr)
        return;
    for (int i = 0; i < transform->GetChildrenCount(); ++i)
    {
        GameObject* child = transform->GetChild(i).GetGameObjectPtr();
        if (child != nullptr)
            CollectInHierarchy(*child, testActive, classID, output);
    }
}

// Accepts a game object or a component. The result is null for other objects and also for a
// component that has no game object.
GameObject* GameObjectOf(Object* object)
{
    if (object == nullptr)
        return nullptr;
    if (GameObject* gameObject = dynamic_zelva_object_cast<GameObject>(object))
        return gameObject;
    if (Component* component = dynamic_zelva_object_cast<Component>(object))
        return component->GetGameObjectPtr();
    return nullptr;
}

// An empty string means the script class is unknown; the callers test for it and use the engine's
// class name instead.
std::string ScriptClassNameOf(Component& component)
{
    const ScriptComponentFunctions* functions = GetScriptComponentFunctions();
    if (functions == nullptr || functions->componentScriptClassName == nullptr)
        return std::string();
    return functions->componentScriptClassName(component);
}
} // namespace

GameObject* FindGameObjectWithTag(uint32_t tag)
{
    // Only the low 16 bits take part in the comparison: 65541 (65536 + 5) finds the same game
    // objects as 5, and 65536 becomes 0.
    const uint16_t wanted = static_cast<uint16_t>(tag);
    GameObject* found = nullptr;
    ForEachTaggedGameObject(
        [&](GameObject& gameObject)
        {
            if (static_cast<uint16_t>(gameObject.GetTag()) != wanted)
                return true;
            found = &gameObject;
            // False ends the walk, so the match that became active first wins.
            return false;
        });
    return found;
}

void FindGameObjectsWithTag(uint32_t tag, std::vector<GameObject*>& output)
{
    const uint16_t wanted = static_cast<uint16_t>(tag);
    ForEachTaggedGameObject(
        [&](GameObject& gameObject)
        {
            if (static_cast<uint16_t>(gameObject.GetTag()) == wanted)
                output.push_back(&gameObject);
            return true;
        });
}

// A tagged game object without a usable camera does not end the search. With three tagged ones,
// the first lacking a camera and the second having a disabled one, the enabled camera of the third
// is returned.
Behaviour* FindMainCamera()
{
    Behaviour* found = nullptr;
    ForEachTaggedGameObject(
        [&](GameObject& gameObject)
        {
            if (gameObject.GetTag() != kMainCameraTag)
                return true;
            Component* camera = gameObject.QueryComponentExactTypeImplementation(kCameraClassID);
            // The class test comes before the cast, since GetEnabled may be called only on a
            // component that really is a Behaviour.
            if (camera == nullptr || !camera->IsDerivedFrom(kBehaviourClassID) ||
                !static_cast<Behaviour*>(camera)->GetEnabled())
                return true;
            found = static_cast<Behaviour*>(camera);
            return false;
        });
    return found;
}

void GetComponentsInChildren(const GameObject& gameObject, bool includeInactive, ClassIDType classID,
                             std::vector<Component*>& output)
{
    // The flag is inverted here, as the collector asks whether to test activity. IsActive counts
    // persistent game objects as inactive, so finding components on those needs includeInactive.
    CollectInHierarchy(gameObject, !includeInactive, classID, output);
}

void GetComponentsInHierarchy(const GameObject& gameObject, ClassIDType classID,
                              std::vector<Component*>& output)
{
    CollectInHierarchy(gameObject, false, classID, output);
}

// Starts with the game object's own components and ignores activity. The stored class must match
// exactly, so a component of a derived class is passed over.
Component* FindAncestorComponentExactType(const GameObject& gameObject, ClassIDType classID)
{
    Transform* transform = gameObject.QueryComponentTransform();
    if (transform == nullptr)
        return gameObject.QueryComponentExactTypeImplementation(classID);
    for (; transform != nullptr; transform = transform->GetParent())
    {
        GameObject* owner = transform->GetGameObjectPtr();
        // A transform without a game object is skipped, and the loop still moves on to its father.
        if (owner == nullptr)
            continue;
        if (Component* component = owner->QueryComponentExactTypeImplementation(classID))
            return component;
    }
    return nullptr;
}

Component* QueryComponentOfScriptType(const GameObject& gameObject, ClassIDType classID, void* scriptClass)
{
    // For other class IDs scriptClass is ignored, even when it is not null.
    if (classID != kMonoBehaviourClassID)
        return gameObject.QueryComponentImplementation(classID);
    const ScriptComponentFunctions* functions = GetScriptComponentFunctions();
    if (scriptClass == nullptr || functions == nullptr || functions->componentScriptClass == nullptr ||
        functions->isDerivedFrom == nullptr)
        return nullptr;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component* component = gameObject.GetComponentPtrAtIndex(i);
        // The script object is tested before the class is asked for, so a script component that
        // has none cannot match, whatever its class.
        if (component == nullptr ||
            !Object::IsDerivedFromClassID(gameObject.GetComponentClassIDAtIndex(i), kMonoBehaviourClassID) ||
            component->GetCachedScriptingObject() == nullptr)
            continue;
        void* klass = functions->componentScriptClass(*component);
        if (klass != nullptr && functions->isDerivedFrom(klass, scriptClass))
            return component;
    }
    return nullptr;
}

Object* DynamicCastToMonoBehaviour(Object* object)
{
    return object != nullptr && IsScriptComponent(*object) ? object : nullptr;
}

// The class comes from one of two sources: the component itself for a script component, or its
// class ID for the rest. If the needed function is missing, klass stays null and the answer is
// false. Unlike QueryComponentOfScriptType, this does not require a script object to exist.
bool IsComponentOfScriptingType(Component& component, void* scriptClass)
{
    const ScriptComponentFunctions* functions = GetScriptComponentFunctions();
    if (scriptClass == nullptr || functions == nullptr || functions->isDerivedFrom == nullptr)
        return false;
    void* klass = nullptr;
    if (IsScriptComponent(component))
        klass =
            functions->componentScriptClass != nullptr ? functions->componentScriptClass(component) : nullptr;
    else if (functions->classIDToScriptingClass != nullptr)
        klass = functions->classIDToScriptingClass(component.GetClassID());
    return klass != nullptr && functions->isDerivedFrom(klass, scriptClass);
}

std::string GetComponentDisplayName(Component& component)
{
    if (IsScriptComponent(component))
    {
        // The suffix is added only when a script class name is known; otherwise the engine's class
        // name is returned without it.
        const std::string name = ScriptClassNameOf(component);
        if (!name.empty())
            return name + " (Script)";
    }
    return component.GetClassName();
}

std::string GetObjectDescription(Object* object)
{
    if (object == nullptr)
        return "null";
    std::string type;
    // The exact class ID guarantees that the object is a component, which makes the unchecked cast
    // valid. A class derived from MonoBehaviour keeps the engine form of the name.
    if (object->GetClassID() == kMonoBehaviourClassID)
        type = ScriptClassNameOf(*static_cast<Component*>(object));
    // Without the bridge the script class is unknown: the engine class names the object.
    if (type.empty())
        type = std::string("ZelvaEngine.") + object->GetClassName();
    // A game object named Door gives "Door (ZelvaEngine.GameObject)".
    return std::string(object->GetName()) + " (" + type + ")";
}

std::string GetTransformPathOfObject(Object* object)
{
    GameObject* gameObject = GameObjectOf(object);
    if (gameObject == nullptr)
        return std::string();
    Transform* transform = gameObject->QueryComponentTransform();
    if (transform == nullptr)
        return std::string();
    std::string path = transform->GetName();
    // Each father's name is put in front while climbing: for Hand below Arm below Root the path
    // grows from "Hand" to "Arm/Hand" to "Root/Arm/Hand".
    for (Transform* father = transform->GetParent(); father != nullptr; father = father->GetParent())
        path = std::string(father->GetName()) + "/" + path;
    return path;
}

std::string GetSceneHierarchyPathText(Object* object)
{
    const std::string path = GetTransformPathOfObject(object);
    // Without a path the label is left out too, so a caller can append the result to a message
    // without testing it.
    if (path.empty())
        return path;
    return "Scene hierarchy path \"" + path + "\"";
}
