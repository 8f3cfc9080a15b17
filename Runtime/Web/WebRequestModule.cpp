#include "Runtime/Web/WebRequestModule.h"

#include "Runtime/Objects/Modules/ModuleManager.h"
#include "Runtime/Web/CachingManager.h"
#include "Runtime/Web/WWW.h"
#include "Runtime/WindowsPlayer/PlayerLoopCallbacks.h"

#include <algorithm>
#include <vector>

namespace
{
bool s_Initialized = false;
bool s_HoldsCurlGlobal = false;
std::vector<ScriptDownloadPumpEntry*> s_PumpList;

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
    modules.AddInitCallback(&InitializeWebRequestModule);
    modules.AddCleanupAllModulesCallback(&CleanupWebRequestModule);
}

void InitializeWebRequestSystem()
{
    if (s_Initialized)
        return;
    s_HoldsCurlGlobal = AcquireCurlGlobal();
    s_Initialized = true;
}

void CleanupWebRequestSystem()
{
    if (!s_Initialized)
        return;
    ClearPlayerLoopSlot(kPlayerLoopWebRequests, &UpdateScriptDownloadHandlers);
    s_PumpList.clear();
    if (s_HoldsCurlGlobal)
        ReleaseCurlGlobal();
    s_HoldsCurlGlobal = false;
    s_Initialized = false;
}

bool IsWebRequestSystemInitialized()
{
    return s_Initialized;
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
