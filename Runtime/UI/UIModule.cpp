#include "Runtime/UI/UIModule.h"

#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Objects/Modules/ModuleManager.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasRegistry.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/WindowsPlayer/PlayerLoopCallbacks.h"

#include <vector>

namespace
{
void RegisterClassesCallback(ClassRegistrationContext&)
{
    RegisterUIClasses();
}

void RegisterBindingsCallback()
{
    // The canvas script bindings are not built yet.
}

// Tells the scripts, then brings the canvases up to date.
void CanvasFrameHook()
{
    ScriptingInvocation invocation("ZelvaEngine.dll", "ZelvaEngine", "Canvas", "SendWillRenderCanvases");
    if (!invocation.method.IsEmpty())
        invocation.Invoke();
    UpdateCanvasRecords();
}

void InitializeCallback(ModuleManager&)
{
    SetPlayerLoopSlot(kPlayerLoopCanvasPostLateUpdate2, &CanvasFrameHook);
}

void CleanupCallback()
{
    ClearPlayerLoopSlot(kPlayerLoopCanvasPostLateUpdate2, &CanvasFrameHook);
}

void UpdateCanvas(Canvas& canvas)
{
    if (canvas.GetRenderData().HasFlags(CanvasRenderData::kCanvasRecollect))
        canvas.CollectRecords();
    GetCanvasRegistry().ApplyQueuedUpdates(&canvas);
    // A copy: collecting never changes the list, but a sync may reach script-visible state.
    const std::vector<Canvas*> nested = canvas.GetNestedCanvases();
    for (Canvas* child : nested)
        UpdateCanvas(*child);
}
} // namespace

void RegisterUIClasses()
{
    RegisterCanvasRendererClass();
    RegisterCanvasGroupClass();
    RegisterCanvasClass();
}

void UpdateCanvasRecords()
{
    const std::vector<Canvas*> canvases = GetCanvasRegistry().GetRootCanvases();
    for (Canvas* canvas : canvases)
        UpdateCanvas(*canvas);
}

extern "C" void RegisterModule_UI()
{
    ModuleManager& modules = ModuleManager::Get();
    modules.AddRegisterClassesCallback(&RegisterClassesCallback);
    modules.AddRegisterICallsCallback(&RegisterBindingsCallback);
    modules.AddInitCallback(&InitializeCallback);
    modules.AddCleanupAllModulesCallback(&CleanupCallback);
}
