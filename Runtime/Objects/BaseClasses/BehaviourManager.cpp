/*
 * Runs the per-frame calls of registered behaviours in ascending execution order. A new node waits
 * in its order's pending list until the next dispatch merges it into the active list, which
 * CommonUpdate then walks while the calls may add and remove nodes. The four managers sit behind
 * pointers shared by the whole file; the getters may be used only between InitializeClass and
 * CleanupClass.
 */
#include "Runtime/Objects/BaseClasses/BehaviourManager.h"

#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Objects/BaseClasses/Behaviour.h"

namespace
{
BaseBehaviourManager* s_BehaviourManager = nullptr;
BaseBehaviourManager* s_FixedBehaviourManager = nullptr;
BaseBehaviourManager* s_LateBehaviourManager = nullptr;
BaseBehaviourManager* s_UpdateManager = nullptr;

template <typename T> void Create(BaseBehaviourManager*& slot)
{
    if (slot == nullptr)
        slot = new (kMemManager, false, 16, __FILE__, __LINE__) T();
}

void Destroy(BaseBehaviourManager*& slot)
{
    delete_internal(slot, kMemManager);
    // Emptying the slot lets Create build a new manager after a clean-up.
    slot = nullptr;
}
} // namespace

BaseBehaviourManager::~BaseBehaviourManager() = default;

void BaseBehaviourManager::AddBehaviour(BehaviourListNode& node, int executionOrder)
{
    // The first use of an order inserts its lists; a map insertion leaves iterators valid, so this
    // may happen during a dispatch.
    Lists& lists = m_Lists[executionOrder];
    lists.pending.push_back(node);
}

void BaseBehaviourManager::RemoveBehaviour(BehaviourListNode& node)
{
    node.RemoveFromList();
}

void BaseBehaviourManager::IntegrateLists()
{
    for (ListMap::iterator it = m_Lists.begin(); it != m_Lists.end(); ++it)
        it->second.active.append(it->second.pending);
}

template <void (Behaviour::*Method)()> void BaseBehaviourManager::CommonUpdate()
{
    IntegrateLists();
    // Orders first used during the dispatch only have pending nodes: nothing runs for them.
    for (ListMap::iterator it = m_Lists.begin(); it != m_Lists.end(); ++it)
    {
        List<Behaviour>& active = it->second.active;
        // With A, B, C active, all three move here. If A's call removes B, B is unlinked from this
        // list and C comes next; if B is added again, it goes to pending and waits.
        List<Behaviour> running;
        running.append(active);
        while (!running.empty())
        {
            BehaviourListNode* node = running.front();
            // This also unlinks the node from the running list, which is what ends the loop. It
            // precedes the call because the call may remove or destroy the node.
            active.push_back(*node);
            (node->GetData()->*Method)();
        }
    }
}

void BehaviourManager::Update()
{
    CommonUpdate<&Behaviour::Update>();
}

void FixedBehaviourManager::Update()
{
    CommonUpdate<&Behaviour::FixedUpdate>();
}

void LateBehaviourManager::Update()
{
    CommonUpdate<&Behaviour::LateUpdate>();
}

void UpdateManager::Update()
{
    CommonUpdate<&Behaviour::Update>();
}

BaseBehaviourManager& GetBehaviourManager()
{
    return *s_BehaviourManager;
}

BaseBehaviourManager& GetFixedBehaviourManager()
{
    return *s_FixedBehaviourManager;
}

BaseBehaviourManager& GetLateBehaviourManager()
{
    return *s_LateBehaviourManager;
}

BaseBehaviourManager& GetUpdateManager()
{
    return *s_UpdateManager;
}

void Behaviour::InitializeClass()
{
    Create<BehaviourManager>(s_BehaviourManager);
    Create<FixedBehaviourManager>(s_FixedBehaviourManager);
    Create<LateBehaviourManager>(s_LateBehaviourManager);
    Create<UpdateManager>(s_UpdateManager);
}

void Behaviour::CleanupClass()
{
    Destroy(s_BehaviourManager);
    Destroy(s_FixedBehaviourManager);
    Destroy(s_LateBehaviourManager);
    Destroy(s_UpdateManager);
}
