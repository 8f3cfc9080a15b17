#include "Runtime/Network/CloudWebServicesManager.h"

#include "Runtime/Network/CloudServiceHandler.h"
#include "Runtime/Objects/Modules/GlobalCallbacks.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/PlayerShell/PlayerLoopCallbacks.h"

#include <vector>

namespace
{
// The callbacks and the frame slot are shared by every instance (the object model makes
// short-lived ones too): the first instance installs them, the last removes them.
int s_InstanceCount = 0;
} // namespace

CloudWebServicesManager::CloudWebServicesManager(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
{
    if (s_InstanceCount++ == 0)
    {
        GlobalCallbacks::Get().didReloadMonoDomain.Register(&ShutdownHandlersOnReload);
        GlobalCallbacks::Get().notRaisedInPlayer.Register(&ShutdownHandlersOnReload);
        SetPlayerLoopSlot(kPlayerLoopCloudWebServices, &CloudWebServicesManager::Update);
    }
}

CloudWebServicesManager::~CloudWebServicesManager()
{
    if (--s_InstanceCount == 0)
    {
        GlobalCallbacks::Get().didReloadMonoDomain.Unregister(&ShutdownHandlersOnReload);
        GlobalCallbacks::Get().notRaisedInPlayer.Unregister(&ShutdownHandlersOnReload);
        ClearPlayerLoopSlot(kPlayerLoopCloudWebServices, &CloudWebServicesManager::Update);
    }
    const std::map<int, CloudServiceHandler*> handlers = m_Handlers;
    for (const auto& entry : handlers)
    {
        entry.second->Shutdown();
        entry.second->DetachManager();
        entry.second->Release();
    }
    m_Handlers.clear();
    m_Running.clear();
}

template <class TransferFunction> void CloudWebServicesManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(CloudWebServicesManager)

CloudServiceHandler* CloudWebServicesManager::GetOrCreateHandler(int serviceType)
{
    const std::map<int, CloudServiceHandler*>::const_iterator found = m_Handlers.find(serviceType);
    if (found != m_Handlers.end())
        return found->second;
    // Types above the name table have no service either.
    if (serviceType <= kCloudServiceUnknown || serviceType > kCloudServiceEditorAnalytics)
        return nullptr;
    CloudServiceHandler* handler = CloudServiceHandler::Create(this);
    if (handler == nullptr)
        return nullptr;
    m_Handlers[serviceType] = handler;
    handler->SetServiceType(serviceType);
    return handler;
}

void CloudWebServicesManager::AddRunningHandler(CloudServiceHandler* handler)
{
    for (CloudServiceHandler* running : m_Running)
        if (running == handler)
            return;
    m_Running.push_back(handler);
}

void CloudWebServicesManager::RemoveRunningHandler(CloudServiceHandler* handler)
{
    m_Running.remove(handler);
}

void CloudWebServicesManager::Update()
{
    if (CloudWebServicesManager* manager = GetCloudWebServicesManager())
        manager->UpdateHandlers();
}

void CloudWebServicesManager::UpdateHandlers()
{
    // A handler's step may shut a handler down (a script callback): walk a copy.
    const std::vector<CloudServiceHandler*> running(m_Running.begin(), m_Running.end());
    for (CloudServiceHandler* handler : running)
    {
        if (!handler->IsInitialized())
        {
            m_Running.remove(handler);
            continue;
        }
        handler->Update();
    }
}

void CloudWebServicesManager::ShutdownHandlersOnReload()
{
    CloudWebServicesManager* manager = GetCloudWebServicesManager();
    if (manager == nullptr)
        return;
    for (const auto& entry : manager->m_Handlers)
        if (entry.second->GetServiceType() != kCloudServiceEditorAnalytics)
            entry.second->Shutdown();
}

CloudWebServicesManager* GetCloudWebServicesManager()
{
    // Asked every frame: the class-ID test, not the language's cast through the type tree.
    return dynamic_zelva_object_cast<CloudWebServicesManager>(
        GetManagerPtrFromContext(ManagerContext::kCloudWebServicesManager));
}

void RegisterCloudWebServicesManagerClass()
{
    if (Object::ClassIDToRTTI(GlobalGameManager::GetClassIDStatic()) == nullptr)
        GlobalGameManager::RegisterClass();
    CloudWebServicesManager::RegisterClass();
}
