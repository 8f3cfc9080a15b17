/*
 * Destroys objects immediately, choosing a path by class: components, whole game object subtrees,
 * and other objects, with class 142 refused. A component is deactivated, notified, unlinked from
 * its game object and then destroyed on its own. A game object's subtree is walked twice: the
 * first walk runs callbacks and counts objects, the second fills one delete batch opened with that
 * count. Callbacks run in the middle of both paths and may destroy things themselves, so state is
 * tested before them and, for components, again after them. Nothing is returned to the caller; a
 * refusal shows up at most as a log entry.
 */
#include "Runtime/Objects/BaseClasses/DestroyObject.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Objects/BaseClasses/BatchDelete.h"
#include "Runtime/Objects/BaseClasses/ComponentRequirement.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/BaseClasses/ScriptComponentFunctions.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/PersistentManager.h"

#include <string>

namespace Zelva
{
namespace
{
constexpr ClassIDType kScriptComponentClassID = 114;
const char kDestroyingMultipleTimes[] = "Destroying object multiple times. Don't use DestroyImmediate on the "
                                        "same object in OnDisable or OnDestroy.";
const char kCannotDestroyActivatingGameObject[] =
    "Cannot destroy GameObject while it is being activated or deactivated.";

// Looks the ID up again and compares addresses only, so the pointer may already be dangling when
// it is passed in.
bool IsStill(int32_t instanceID, const Object* object)
{
    return Object::IDToPointer(instanceID) == object;
}

// A script component marks itself as being destroyed before its destruction callbacks run;
// destroying it again from those callbacks is refused.
bool IsScriptComponentBeingDestroyed(Component& component)
{
    const ScriptComponentFunctions* scripts = GetScriptComponentFunctions();
    // Without a scripting bridge, or for a component not derived from class 114, the answer is
    // false and destruction goes on.
    return scripts != nullptr && component.IsDerivedFrom(kScriptComponentClassID) &&
           scripts->isScriptComponentBeingDestroyed(component);
}

// The refusals all come before Deactivate, so a refused component stays attached. After that point
// the only early exits are for a component that a callback has already destroyed.
void DestroyComponent(Component& component, bool skipRemovalCheck)
{
    if (IsScriptComponentBeingDestroyed(component))
    {
        ErrorString(kDestroyingMultipleTimes);
        return;
    }
    // A true result ends the call without a message and without destroying the component here.
    if (component.DeferImmediateDestruction())
        return;
    GameObject* go = component.GetGameObjectPtr();
    // With no owner there is no component list to leave and no sibling that could need this
    // component, so it is notified and destroyed straight away.
    if (go == nullptr)
    {
        component.WillDestroyComponent();
        Object::DestroySingleObject(&component);
        return;
    }
    if (Object::GetDisableImmediateDestruction())
    {
        ErrorStringObject(
            "Destroying components immediately is not permitted during physics trigger/contact, "
            "animation event callbacks or OnValidate. You must use Destroy instead.",
            component.GetInstanceID());
        return;
    }
    // WillDestroyGameObject sets this flag before it notifies the components, so a component
    // destroyed from one of those callbacks ends here and is left to the batch that takes its game
    // object.
    if (go->IsDestroying())
    {
        ErrorString(kDestroyingMultipleTimes);
        return;
    }
    if (go->IsActivating())
    {
        ErrorStringObject("Cannot destroy Component while GameObject is being activated or deactivated.",
                          go->GetInstanceID());
        return;
    }
    // The flag switches off this check alone; the RectTransform refusal below still applies.
    if (!skipRemovalCheck)
    {
        std::string text;
        if (!CanRemoveComponent(component, &text))
        {
            // A refusal with empty text keeps the component and logs nothing.
            if (!text.empty())
                ErrorStringObject(text.c_str(), component.GetInstanceID());
            return;
        }
    }
    if (component.GetClassID() == 224)
    {
        ErrorStringObject(
            Format("Can't destroy RectTransform component of '%s'. If you want to destroy the game "
                   "object, please call 'Destroy' on the game object instead. Destroying the "
                   "RectTransform component is not allowed.",
                   go->GetName())
                .c_str(),
            component.GetInstanceID());
        return;
    }
    // Callbacks may destroy the component themselves; its instance ID tells.
    const int32_t instanceID = component.GetInstanceID();
    // The game object may be gone once these callbacks have run, so go is not used after this
    // call; the owner is read again from the component below.
    if (go->IsActive())
        component.Deactivate(kDestroyComponentDeactivate);
    if (!IsStill(instanceID, &component))
        return;
    component.WillDestroyComponent();
    if (!IsStill(instanceID, &component))
        return;
    GameObject* owner = component.GetGameObjectPtr();
    const int index = owner != nullptr ? owner->GetComponentIndex(&component) : -1;
    // A missing list entry is logged but does not stop the destruction. In the normal case
    // RemoveComponentAtIndex also clears the owner link, so the component is destroyed detached.
    if (index < 0)
        ErrorString("Component Removing internal failure");
    else
        owner->RemoveComponentAtIndex(index);
    Object::DestroySingleObject(&component);
}

// Tests the direct father only, and is false for a root. Destroying the object would take it out
// of that father's children list in the middle of the father's activation.
bool IsFatherActivating(const GameObject& go)
{
    Transform* transform = go.QueryComponentTransform();
    Transform* father = transform != nullptr ? transform->GetParent() : nullptr;
    GameObject* fatherGO = father != nullptr ? father->GetGameObjectPtr() : nullptr;
    return fatherGO != nullptr && fatherGO->IsActivating();
}

// Pre-order: a game object before its children. Returns the objects to delete.
std::uint32_t MarkHierarchy(GameObject& go)
{
    // A 0 for the top object makes DestroyGameObjectHierarchy stop before it opens a batch.
    if (go.IsActivating())
    {
        ErrorStringObject(kCannotDestroyActivatingGameObject, go.GetInstanceID());
        return 0;
    }
    GameObject::InvokeDestroyedCallback(&go);
    // The object is marked before its children are visited, so a callback further down that tries
    // to destroy it again is refused.
    go.WillDestroyGameObject();
    // The extra 1 is the game object itself: one with 3 components and a child with 2 gives 4 + 3
    // = 7.
    std::uint32_t count = std::uint32_t(go.GetComponentCount()) + 1;
    if (Transform* transform = go.QueryComponentTransform())
        for (int i = 0; i < transform->GetChildrenCount(); ++i)
            if (GameObject* child = transform->GetChild(i).GetGameObjectPtr())
                count += MarkHierarchy(*child);
    return count;
}

// The recursion comes before the object's own entries, so the batch receives children before their
// father, and components before the game object that lists them.
void DeleteHierarchyIntoBatch(GameObject& go, BatchDelete& batch)
{
    Transform* transform = go.QueryComponentTransform();
    if (transform != nullptr)
    {
        // Children first; a child refused here leaves its father's list, so walk a copy.
        std::vector<GameObject*> children;
        for (int i = 0; i < transform->GetChildrenCount(); ++i)
            if (GameObject* child = transform->GetChild(i).GetGameObjectPtr())
                children.push_back(child);
        for (GameObject* child : children)
            DeleteHierarchyIntoBatch(*child, batch);
    }
    if (go.IsActivating())
    {
        // The refused object stays alive, so it must not remain linked to a father that is about
        // to enter the batch.
        if (transform != nullptr)
            transform->RemoveFromParent(true);
        ErrorStringObject(kCannotDestroyActivatingGameObject, go.GetInstanceID());
        return;
    }
    PersistentManager* persistent = GetPersistentManagerPtr();
    for (int i = 0; i < go.GetComponentCount(); ++i)
    {
        Component* component = go.GetComponentPtrAtIndex(i);
        if (component == nullptr)
            continue;
        // The file mapping is cleared by instance ID while the component is still ours to read;
        // after AddToDeleteBatch it belongs to the batch.
        if (component->IsPersistent() && persistent != nullptr)
            persistent->RemoveObjectFromFileMapping(component->GetInstanceID(), true);
        AddToDeleteBatch(batch, component);
    }
    if (go.IsPersistent() && persistent != nullptr)
        persistent->RemoveObjectFromFileMapping(go.GetInstanceID(), true);
    AddToDeleteBatch(batch, &go);
}
} // namespace

void DestroyGameObjectHierarchy(GameObject& go)
{
    go.Deactivate(kWillDestroyGameObjectDeactivate);
    const std::uint32_t count = MarkHierarchy(go);
    // The father survives, so its children list must not keep a transform that is about to be
    // deleted.
    if (Transform* transform = go.QueryComponentTransform())
        transform->RemoveFromParent(true);
    if (count == 0)
        return;
    BatchDelete batch = BeginDeleteBatch(count);
    DeleteHierarchyIntoBatch(go, batch);
    CommitDeleteBatch(batch);
}

// skipRemovalCheck has an effect on components only; the other paths ignore it.
void DestroyObjectHighLevelImpl(Object* object, bool skipRemovalCheck)
{
    if (object == nullptr)
        return;
    if (object->IsDerivedFrom(Component::GetClassIDStatic()))
    {
        DestroyComponent(*static_cast<Component*>(object), skipRemovalCheck);
        return;
    }
    if (object->IsDerivedFrom(GameObject::GetClassIDStatic()))
    {
        GameObject& go = *static_cast<GameObject*>(object);
        if (Object::GetDisableImmediateDestruction())
        {
            ErrorStringObject(
                "Destroying GameObjects immediately is not permitted during physics "
                "trigger/contact, animation event callbacks or OnValidate. You must use Destroy "
                "instead.",
                go.GetInstanceID());
            return;
        }
        if (go.IsDestroying())
        {
            ErrorString(kDestroyingMultipleTimes);
            return;
        }
        if (go.IsActivating() || IsFatherActivating(go))
        {
            ErrorStringObject(kCannotDestroyActivatingGameObject, go.GetInstanceID());
            return;
        }
        DestroyGameObjectHierarchy(go);
        return;
    }
    if (object->IsDerivedFrom(142))
    {
        ErrorStringObject(
            "Destroying AssetBundle directly is not permitted.\nUse AssetBundle.UnloadBundle to "
            "destroy an AssetBundle.",
            object->GetInstanceID());
        return;
    }
    // Whatever is left has no owner list or subtree to take care of here.
    Object::DestroySingleObject(object);
}
} // namespace Zelva
