#include "Runtime/Objects/BaseClasses/LoadRepair.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/AwakeFromLoadQueue.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <unordered_set>
#include <utility>
#include <vector>

namespace Zelva
{
namespace
{
void WarnAbout(const Object& object, const char* format, ...) __attribute__((format(printf, 2, 3)));

void WarnAbout(const Object& object, const char* format, ...)
{
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    WarningStringObject(text, object.GetInstanceID());
}

bool IsTransform(const Object& object)
{
    return object.IsDerivedFrom(Transform::GetClassIDStatic());
}

// Entries the first pass dropped because their object could not be loaded: a game object's
// component entry (with the class it named) or a transform's child entry. The second pass
// puts back the objects whose own link names their owner; what is left was lost.
struct LostEntries
{
    std::vector<std::pair<GameObject*, ClassIDType>> components;
    std::vector<Transform*> children;
    // Every child the first pass kept in its father's list (a hierarchy of many children is
    // checked without a search per child).
    std::unordered_set<const Transform*> listed;

    template <class List, class Entry> static bool Take(List& list, const Entry& entry)
    {
        const auto found = std::find(list.begin(), list.end(), entry);
        if (found == list.end())
            return false;
        list.erase(found);
        return true;
    }
};

// A transform's children: entries that could not be loaded (noted, not yet reported), that
// name the transform itself, that name a child with another father or that repeat an
// earlier entry are dropped.
void RepairChildren(Transform& transform, LostEntries& lost)
{
    Transform::TransformComList& children = transform.GetChildrenInternal();
    for (size_t i = 0; i < children.size();)
    {
        Transform* child = children[i];
        const char* problem = nullptr;
        if (child == nullptr)
            lost.children.push_back(&transform);
        else if (child == &transform)
            problem = "itself as a child";
        else if (child->GetParent() != &transform)
            problem = "a child that has another parent";
        else if (!lost.listed.insert(child).second)
            problem = "a child twice";
        else
        {
            ++i;
            continue;
        }
        if (problem != nullptr)
            WarnAbout(transform, "The transform of '%s' lists %s (damaged data); the entry is dropped.",
                      transform.GetName(), problem);
        children.erase(children.begin() + i);
    }
}

// An unused transform leaves its father's children.
void LeaveFather(Transform& transform)
{
    Transform*& father = transform.GetParentPtrInternal();
    if (father == nullptr)
        return;
    Transform::TransformComList& siblings = father->GetChildrenInternal();
    siblings.erase(std::remove(siblings.begin(), siblings.end(), &transform), siblings.end());
    father = nullptr;
}

// A transform whose father does not list it: listed there when that makes no cycle, else it
// becomes a root.
void RelinkToFather(Transform& transform, LostEntries& lost)
{
    Transform*& father = transform.GetParentPtrInternal();
    if (father == nullptr || lost.listed.count(&transform) != 0)
        return;
    Transform::TransformComList& siblings = father->GetChildrenInternal();
    if (std::find(siblings.begin(), siblings.end(), &transform) != siblings.end())
        return;
    bool cycle = false;
    for (const Transform* t = father; t != nullptr && !cycle; t = t->GetParent())
        cycle = t == &transform;
    if (cycle)
    {
        WarnAbout(transform, "The transform of '%s' is its own ancestor (damaged data); it becomes a root.",
                  transform.GetName());
        father = nullptr;
        return;
    }
    if (LostEntries::Take(lost.children, father))
        WarnAbout(*father, "The transform of '%s' had a damaged reference to its child '%s'; the child is listed "
                  "again.", father->GetName(), transform.GetName());
    else
        WarnAbout(transform, "The transform of '%s' is missing from its parent's children (damaged data); it is "
                  "listed there again.", transform.GetName());
    siblings.push_back(&transform);
}

// A component its game object does not list is listed again (the game object's entry was
// what the damage lost). One without a game object stays as it is: every component copes
// with none (it is inactive), and no game object's entry names it.
void RelinkToGameObject(Component& component, AwakeFromLoadQueue& queue, LostEntries& lost)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    if (gameObject == nullptr || gameObject->GetComponentIndex(&component) != -1)
        return;
    if (IsTransform(component) && gameObject->QueryComponentTransform() != nullptr)
    {
        WarnAbout(component, "A second Transform names '%s' as its game object (damaged data); it is not used.",
                  gameObject->GetName());
        component.SetGameObjectInternal(nullptr);
        LeaveFather(static_cast<Transform&>(component));
        queue.Drop(component);
        return;
    }
    if (LostEntries::Take(lost.components, std::make_pair(gameObject, component.GetClassID())))
        WarnAbout(*gameObject, "The game object '%s' had a damaged reference to its %s; it is listed again.",
                  gameObject->GetName(), component.GetClassName());
    else
        WarnAbout(*gameObject, "The game object '%s' does not list its %s (damaged data); it is listed again.",
                  gameObject->GetName(), component.GetClassName());
    gameObject->RelistLoadedComponent(component);
}
} // namespace

void GameObject::RepairLoadedComponentList(std::vector<std::pair<GameObject*, ClassIDType>>& lost)
{
    for (size_t i = 0; i < m_Component.size();)
    {
        ComponentPair& pair = m_Component[i];
        Component* component = pair.component;
        const char* problem = nullptr;
        if (component == nullptr)
        {
            // Reported once the second pass knows whether the component names this game
            // object itself.
            lost.emplace_back(this, pair.classID);
            m_Component.erase(m_Component.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        if (component->GetGameObjectPtr() != nullptr && component->GetGameObjectPtr() != this)
            problem = "belongs to another game object";
        else
            for (size_t j = 0; j < i && problem == nullptr; ++j)
                if (m_Component[j].component == component)
                    problem = "is listed twice";
        if (problem != nullptr)
        {
            WarnAbout(*this, "The game object '%s' lists a %s component that %s (damaged data); the entry is "
                      "dropped.", GetName(), Object::ClassIDToString(pair.classID), problem);
            m_Component.erase(m_Component.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        if (pair.classID != component->GetClassID())
        {
            WarnAbout(*this, "The game object '%s' lists its %s as a %s (damaged data); the entry is corrected.",
                      GetName(), component->GetClassName(), Object::ClassIDToString(pair.classID));
            pair.classID = component->GetClassID();
        }
        if (component->GetGameObjectPtr() == nullptr)
        {
            WarnAbout(*this, "The %s of '%s' lost its game object (damaged data); it is linked back.",
                      component->GetClassName(), GetName());
            component->SetGameObjectInternal(this);
        }
        ++i;
    }
}

void GameObject::RelistLoadedComponent(Component& component)
{
    // A transform goes first, where every look-up expects it.
    m_Component.push_back(ComponentPair{component.GetClassID(), &component});
    if (IsTransform(component))
        std::rotate(m_Component.begin(), m_Component.end() - 1, m_Component.end());
}

void RepairLoadedReferences(AwakeFromLoadQueue& queue)
{
    // First every list drops what it cannot keep, then whatever lost its place in a list is
    // put back: a game object's entry or a transform's child may be the damaged side of a
    // link whose other side is sound.
    LostEntries lost;
    for (int bucket = 0; bucket < AwakeFromLoadQueue::kMaxQueues; ++bucket)
        for (const AwakeFromLoadQueue::Item& item : queue.GetBucket(bucket))
        {
            if (item.object == nullptr)
                continue;
            if (GameObject* gameObject = dynamic_zelva_object_cast<GameObject>(item.object))
                gameObject->RepairLoadedComponentList(lost.components);
            else if (IsTransform(*item.object))
                RepairChildren(*static_cast<Transform*>(item.object), lost);
        }
    for (int bucket = 0; bucket < AwakeFromLoadQueue::kMaxQueues; ++bucket)
        for (const AwakeFromLoadQueue::Item& item : queue.GetBucket(bucket))
        {
            Component* component = dynamic_zelva_object_cast<Component>(item.object);
            if (component == nullptr)
                continue;
            RelinkToGameObject(*component, queue, lost);
            if (IsTransform(*component) && component->GetGameObjectPtr() != nullptr)
                RelinkToFather(*static_cast<Transform*>(component), lost);
        }
    for (const auto& entry : lost.components)
        WarnAbout(*entry.first, "The game object '%s' lists a %s component that could not be loaded (damaged "
                  "data); the entry is dropped.", entry.first->GetName(), Object::ClassIDToString(entry.second));
    for (Transform* transform : lost.children)
        WarnAbout(*transform, "The transform of '%s' lists a child that could not be loaded (damaged data); the "
                  "entry is dropped.", transform->GetName());
}
} // namespace Zelva
