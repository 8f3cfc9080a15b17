#pragma once
// The cloud web services' global game manager (class 301, context slot 19): one service
// handler per service type, made on first request and kept in a map, and the list of the
// initialised ones, which its frame step (player-loop slot kPlayerLoopCloudWebServices)
// drives. It stores nothing of its own in the game data. A script domain reload, and the
// engine event the sound layer also listens to, shut every handler down except the
// editor-analytics one. Main thread only.

#include "Runtime/Objects/GameManagers/GameManager.h"

#include <list>
#include <map>

class CloudServiceHandler;

class CloudWebServicesManager : public GlobalGameManager
{
    ZELVA_DECLARE_OBJECT_CLASS(CloudWebServicesManager, "CloudWebServicesManager", GlobalGameManager, 301,
                               false, false)
public:
    CloudWebServicesManager(MemLabelId label, ObjectCreationMode mode);
    ~CloudWebServicesManager() override;
    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // The type's handler (made and given its type on first request); null for types 0
    // and 3.
    CloudServiceHandler* GetOrCreateHandler(int serviceType);
    void AddRunningHandler(CloudServiceHandler* handler);
    void RemoveRunningHandler(CloudServiceHandler* handler);
    size_t GetRunningHandlerCount() const { return m_Running.size(); }

    // Every frame: each initialised handler's step; a handler no longer initialised leaves
    // the list.
    static void Update();
    void UpdateHandlers();

private:
    static void ShutdownHandlersOnReload();

    std::map<int, CloudServiceHandler*> m_Handlers;
    std::list<CloudServiceHandler*> m_Running;
};

// The manager of context slot 19, or null.
CloudWebServicesManager* GetCloudWebServicesManager();
// Registers class 301 (after GlobalGameManager when that is not registered yet).
void RegisterCloudWebServicesManagerClass();
