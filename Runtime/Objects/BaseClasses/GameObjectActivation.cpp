// Activeness of game objects and the recursive activation and deactivation of hierarchies.

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/BaseClasses/GameObjectTransformAccess.h"
#include "Runtime/Serialization/AwakeFromLoadQueue.h"

namespace Zelva
{
// The result is cached, and asking the father fills the caches up the chain as far as the own
// values hold. A later change of the flag or the father shows only after
// ActivateAwakeRecursivelyInternal has recomputed the cache.
bool GameObject::IsActive() const
{
    if (m_IsActiveCached != 255)
        return m_IsActiveCached != 0;
    // A persistent game object counts as inactive whatever its own flag says.
    const bool own = m_IsActive && !IsPersistent();
    m_IsActiveCached = own ? 1 : 0;
    // The father is asked only when the own value is true: a false one leaves its cache alone.
    if (own)
        if (GameObject* father = GetFatherGameObject(*this))
            m_IsActiveCached = father->IsActive() ? 1 : 0;
    return m_IsActiveCached != 0;
}

// Walks the whole father chain on each call, without the cache and without the test for
// persistence.
bool GameObject::IsActiveIgnoreImplicitPrefab() const
{
    if (!m_IsActive)
        return false;
    GameObject* father = GetFatherGameObject(*this);
    return father == nullptr || father->IsActiveIgnoreImplicitPrefab();
}

// Recomputes the cache from the father down, then handles components from the deepest children up.
// Example: a father cached 1 gets its flag cleared, so its cache becomes 0; a child cached 1 then
// reads that 0, counts as changed and is deactivated, while a child cached 0 stays 0 and its
// components are left alone.
void GameObject::ActivateAwakeRecursivelyInternal(DeactivateOperation operation, AwakeFromLoadQueue& queue)
{
    if (m_IsActivating)
    {
        ErrorStringObject("GameObject is already being activated or deactivated.", GetInstanceID());
        return;
    }
    m_IsActivating = true;

    bool changed;
    bool active;
    if (m_IsActiveCached == 255)
    {
        // Without a cached value there is nothing to compare with, so the components are handled
        // even when the result is inactive.
        active = IsActive();
        changed = true;
    }
    else
    {
        const bool before = m_IsActiveCached != 0;
        m_IsActiveCached = 255;
        active = IsActive();
        changed = active != before;
    }

    // This must follow the recomputation above, because each child's IsActive reads this object's
    // fresh cache.
    for (int i = 0; i < GetTransformChildCount(*this); ++i)
        if (GameObject* child = GetTransformChildGameObject(*this, i))
            child->ActivateAwakeRecursivelyInternal(operation, queue);

    if (changed)
    {
        for (size_t i = 0; i < m_Component.size(); ++i)
        {
            Component* component = m_Component[i].component;
            if (component == nullptr)
                continue;
            if (active)
            {
                component->SetGameObjectInternal(this);
                queue.Add(*component, nullptr, false, -1);
            }
            else
                component->Deactivate(operation);
        }
        if (active)
            UpdateActiveGONode();
        else
            m_ActiveGONode.RemoveFromList();
    }
    m_IsActivating = false;
}

void GameObject::ActivateAwakeRecursively(DeactivateOperation operation)
{
    AwakeFromLoadQueue queue(kMemTempAlloc);
    ActivateAwakeRecursivelyInternal(operation, queue);
    // Awaking waits until the walk is over and m_IsActivating is cleared, so a component that
    // toggles activity while waking is not refused by that guard.
    queue.AwakeAll(kActivateAwakeFromLoad, false);
}

void GameObject::Activate()
{
    if (IsActive())
        return;
    // Below an inactive father only the flag changes: the cache was 0, is recomputed as 0, and no
    // component is queued.
    m_IsActive = true;
    ActivateAwakeRecursively(kNormalDeactivate);
}

void GameObject::Deactivate(DeactivateOperation operation)
{
    if (IsActive())
    {
        m_IsActive = false;
        ActivateAwakeRecursively(operation);
    }
    else
        m_IsActive = false;
}

void GameObject::SetSelfActive(bool active)
{
    if (active)
        Activate();
    else
        Deactivate(kNormalDeactivate);
}

void GameObject::TransformParentHasChanged()
{
    // With no cached value, the next IsActive simply computes it from the new father.
    if (m_IsActiveCached == 255)
        return;
    ActivateAwakeRecursively(kNormalDeactivate);
}

void GameObject::MarkActiveRecursively(bool active)
{
    for (int i = 0; i < GetTransformChildCount(*this); ++i)
        if (GameObject* child = GetTransformChildGameObject(*this, i))
            child->MarkActiveRecursively(active);
    m_IsActive = active;
}

void GameObject::SetActiveRecursivelyDeprecated(bool active)
{
    // The marking leaves the caches alone, so the pass that follows can still compare old and new
    // activity.
    MarkActiveRecursively(active);
    ActivateAwakeRecursively(kNormalDeactivate);
}
} // namespace Zelva
