#pragma once
// Tests of the network views and remote calls: network managers made in this process (each
// with its own peer), game objects with network views, and a frame pump for two peers.

#include "Platform/PeerKit/PeerKit.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"

#include <chrono>
#include <functional>
#include <initializer_list>
#include <thread>

namespace viewtest
{
inline void EnsureClasses()
{
    gotest::EnsureGameObjectClasses();
    classtest::RegisterAbsent<Behaviour, NetworkView, NetworkManager>();
    for (ClassIDType id : {NetworkView::GetClassIDStatic(), NetworkManager::GetClassIDStatic()})
    {
        Object::RTTI* record = Object::ClassIDToRTTI(id);
        if (record->factory == nullptr)
            record->factory =
                id == NetworkView::GetClassIDStatic() ? &NetworkView::PRODUCE : &NetworkManager::PRODUCE;
    }
}

// A manager of its own (not in the manager slot).
struct Manager
{
    NetworkManager* manager = nullptr;
    Manager()
    {
        EnsureClasses();
        manager = static_cast<NetworkManager*>(
            Object::Produce(NetworkManager::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    }
    ~Manager()
    {
        manager->MainThreadCleanup();
        Object::DestroySingleObject(manager);
    }
    NetworkManager* operator->() const { return manager; }
};

// Puts a manager in the manager slot for the lifetime of the object (views and remote calls
// reach the manager through it).
struct SlotManager : Manager
{
    Object* previous = nullptr;
    SlotManager()
    {
        previous = GetManagerPtrFromContext(ManagerContext::kNetworkManager);
        StoreManagerInContext(ManagerContext::kNetworkManager, manager);
    }
    ~SlotManager() { StoreManagerInContext(ManagerContext::kNetworkManager, previous); }
};

// Puts a manager in the slot while the object lives: with two managers in one process, the
// views of one peer are driven while its manager is the one in the slot.
struct InSlot
{
    Object* previous = nullptr;
    explicit InSlot(NetworkManager* manager)
    {
        previous = GetManagerPtrFromContext(ManagerContext::kNetworkManager);
        StoreManagerInContext(ManagerContext::kNetworkManager, manager);
    }
    ~InSlot() { StoreManagerInContext(ManagerContext::kNetworkManager, previous); }
};

// A network view on a new scene object; the object is activated unless asked not to.
inline NetworkView* NewView(const char* name, Zelva::GameObject** out, bool activate = true)
{
    EnsureClasses();
    Zelva::GameObject* go = gotest::NewSceneObject(name);
    auto* view = static_cast<NetworkView*>(
        Object::Produce(NetworkView::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    go->AddComponentInternal(view);
    view->Reset();
    if (activate)
        go->Activate();
    *out = go;
    return view;
}

// Runs the managers' frame steps until the condition holds (false after about 5 seconds).
inline bool Pump(std::initializer_list<NetworkManager*> managers, const std::function<bool()>& condition,
                 int frames = 1000)
{
    for (int i = 0; i < frames; ++i)
    {
        for (NetworkManager* manager : managers)
            manager->NetworkUpdate();
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}
} // namespace viewtest
