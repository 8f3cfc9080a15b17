#include "Runtime/Web/WebRequestModule.h"

#include "Runtime/Foundation/Jobs/JobQueue.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/Objects/Modules/GlobalCallbacks.h"
#include "Runtime/Objects/Modules/ModuleManager.h"
#include "Runtime/Web/WebRequest.h"
#include "Runtime/Web/CachingManager.h"
#include "Runtime/Web/WWW.h"
#include "Runtime/PlayerShell/PlayerLoopCallbacks.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace
{
bool s_Initialized = false;
std::vector<ScriptDownloadPumpEntry*> s_PumpList;
JobQueue* s_JobQueue = nullptr;
std::atomic<int> s_RunningJobs{0};
WebRequestScriptHooks s_ScriptHooks;

void RegisterWebRequestBindings()
{
    if (s_ScriptHooks.registerBindings != nullptr)
        s_ScriptHooks.registerBindings();
}

void WebRequestDomainReloaded()
{
    if (s_ScriptHooks.domainReloaded != nullptr)
        s_ScriptHooks.domainReloaded();
}

void EmptyClassRegistration(ClassRegistrationContext&) {}

void InitializeWebRequestModule(ModuleManager&)
{
    InitializeWebRequestSystem();
    SetPlayerLoopSlot(kPlayerLoopWebRequests, &UpdateScriptDownloadHandlers);
    InstallCachingManagerHooks();
}

void CleanupWebRequestModule()
{
    UninstallCachingManagerHooks();
    CleanupWebRequestSystem();
}
} // namespace

extern "C" void RegisterModule_ZelvaWebRequest()
{
    ModuleManager& modules = ModuleManager::Get();
    modules.AddRegisterClassesCallback(&EmptyClassRegistration);
    modules.AddRegisterICallsCallback(&RegisterWebRequestBindings);
    modules.AddInitCallback(&InitializeWebRequestModule);
    modules.AddCleanupAllModulesCallback(&CleanupWebRequestModule);
}

void InitializeWebRequestSystem()
{
    if (s_Initialized)
        return;
    // libcurl is loaded by the first request or download, not here: most games never use it.
    KeepCurlGlobal(true);
    GlobalCallbacks::Get().initializedEngineGraphics.Register(&CreateWebRequestJobQueue);
    GlobalCallbacks::Get().didReloadMonoDomain.Register(&WebRequestDomainReloaded);
    s_Initialized = true;
}

void CleanupWebRequestSystem()
{
    if (!s_Initialized)
        return;
    ClearPlayerLoopSlot(kPlayerLoopWebRequests, &UpdateScriptDownloadHandlers);
    ZelvaWebRequest::AbortAllRunning();
    GlobalCallbacks::Get().initializedEngineGraphics.Unregister(&CreateWebRequestJobQueue);
    GlobalCallbacks::Get().didReloadMonoDomain.Unregister(&WebRequestDomainReloaded);
    // A finishing request waits for its completion call on the main thread's job queue:
    // run those here until every job has ended, then the queue's workers can be joined.
    while (s_RunningJobs.load() > 0)
    {
        if (!ExecuteOneJobOnMainThreadGlobal())
            Thread::Sleep(0.001);
    }
    if (s_JobQueue != nullptr)
    {
        delete_internal(s_JobQueue, kMemWebRequest);
        s_JobQueue = nullptr;
    }
    s_PumpList.clear();
    KeepCurlGlobal(false);
    s_Initialized = false;
}

bool IsWebRequestSystemInitialized()
{
    return s_Initialized;
}

void CreateWebRequestJobQueue()
{
    if (s_JobQueue != nullptr)
        return;
    // Its workers start with the requests that need them: a game that makes none (or one) does
    // not start, wake and join sixteen threads at start-up and shut-down.
    s_JobQueue = new (kMemWebRequest, false, 16, __FILE__, __LINE__)
        JobQueue(16, -1, 2, "ZelvaWebRequestJobs", JobQueue::kStartWorkersOnFirstUse);
    if (s_JobQueue != nullptr)
        s_JobQueue->SetThreadPriority(kNormalPriority);
}

JobQueue* GetWebRequestJobQueue()
{
    return s_JobQueue;
}

void WebRequestJobStarted()
{
    s_RunningJobs.fetch_add(1);
}

void WebRequestJobEnded()
{
    s_RunningJobs.fetch_sub(1);
}

int GetRunningWebRequestJobCount()
{
    return s_RunningJobs.load();
}

void SetWebRequestScriptHooks(const WebRequestScriptHooks& hooks)
{
    s_ScriptHooks = hooks;
}

void AddScriptDownloadHandler(ScriptDownloadPumpEntry* entry)
{
    if (entry != nullptr && std::find(s_PumpList.begin(), s_PumpList.end(), entry) == s_PumpList.end())
        s_PumpList.push_back(entry);
}

void RemoveScriptDownloadHandler(ScriptDownloadPumpEntry* entry)
{
    s_PumpList.erase(std::remove(s_PumpList.begin(), s_PumpList.end(), entry), s_PumpList.end());
}

int GetScriptDownloadHandlerCount()
{
    return int(s_PumpList.size());
}

void UpdateScriptDownloadHandlers()
{
    // A handler may leave the list from inside its own pump (unbinding): walk a copy and
    // skip entries that are gone by the time their turn comes.
    const std::vector<ScriptDownloadPumpEntry*> entries = s_PumpList;
    for (ScriptDownloadPumpEntry* entry : entries)
    {
        if (std::find(s_PumpList.begin(), s_PumpList.end(), entry) == s_PumpList.end())
            continue;
        if (!entry->Pump())
            RemoveScriptDownloadHandler(entry);
    }
}
