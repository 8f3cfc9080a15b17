/*
 * Connects the canvas system to the engine: registration callbacks give the module manager the
 * classes and script bindings, and the initialise and clean-up callbacks install and remove the
 * frame hooks. The hooks take a copy of the registry's root canvases, and those that draw or emit
 * pick the ones whose effective render mode they serve. The world-space, camera and standalone
 * hooks emit batch renderers, while the overlay hook draws directly. These four first set the
 * depth-test mode in the global property sheet, where it stays until another hook changes it.
 */
#include "Runtime/UI/UIModule.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/D3D9DeviceResetCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Objects/Modules/GlobalCallbacks.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/Modules/ModuleManager.h"
#include "Runtime/Objects/UI/RectTransform.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasRegistry.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/PlayerShell/Display/ScreenManager.h"
#include "Runtime/PlayerShell/PlayerLoopCallbacks.h"

#include <vector>

namespace
{
void RegisterClassesCallback(ClassRegistrationContext&)
{
    RegisterUIClasses();
}

void RegisterBindingsCallback()
{
    RegisterBindingTable(GetCanvasBindingTable());
    RegisterBindingTable(GetCanvasGroupBindingTable());
    RegisterBindingTable(GetCanvasRendererBindingTable());
    RegisterBindingTable(GetRectTransformUtilityBindingTable());
}

// The managed RectTransform.SendReapplyDrivenProperties with the transform's wrapper; only
// with a scripting runtime.
void ReapplyDrivenProperties(RectTransform& transform)
{
    // Without a scripting manager there is no managed side to search, so the call ends before the
    // lookup.
    if (GetMonoManager() == nullptr)
        return;
    const ScriptingMethodMono method = scripting_method_find("ZelvaEngine.dll", "ZelvaEngine",
                                                             "RectTransform", "SendReapplyDrivenProperties");
    if (method.IsEmpty())
        return;
    ScriptingInvocation invocation(method);
    invocation.arguments.AddObject(Scripting::ScriptingWrapperFor(&transform));
    MonoObject* exception = nullptr;
    invocation.Invoke(&exception);
}

void InitializeCallback(ModuleManager&)
{
    InstallCanvasFrameHooks();
    RectTransform::SetReapplyDrivenPropertiesCall(&ReapplyDrivenProperties);
}

void CleanupCallback()
{
    RemoveCanvasFrameHooks();
    RectTransform::SetReapplyDrivenPropertiesCall(nullptr);
}

void StandaloneCameraCallback(const Camera& camera)
{
    OnStandaloneCameraRender(camera);
}

// The root's camera, loaded from its file when it is not in memory yet.
Camera* ResolveCamera(const Canvas& canvas)
{
    return canvas.GetCamera();
}

// The hooks walk a copy: a canvas's work may reach scripts that change the list.
std::vector<Canvas*> ListedCanvases()
{
    return GetCanvasRegistry().GetRootCanvases();
}
} // namespace

void RegisterUIClasses()
{
    RegisterCanvasRendererClass();
    RegisterCanvasGroupClass();
    RegisterCanvasClass();
}

void SetGUIZTestMode(float mode)
{
    // The name is turned into its index once, on the first call, because the static outlives the
    // call. Without a global sheet the mode is dropped.
    static const ShaderLab::FastPropertyName s_Name("zelva_GUIZTestMode");
    if (ShaderLab::PropertySheet* sheet = ShaderLab::GetGlobalPropertySheet())
        sheet->SetFloat(s_Name.index, mode);
}

void EmitWorldSpaceCanvases()
{
    // The mode is set again on each pass because the overlay hook leaves 8 in the same global
    // sheet.
    SetGUIZTestMode(4.0f);
    // One counter, starting at 0 on each call, is handed to the canvases in list order.
    uint16_t counter = 0;
    for (Canvas* canvas : ListedCanvases())
        if (canvas->GetEffectiveRenderMode() == kCanvasWorldSpace)
            canvas->EmitBatchRenderers(nullptr, counter, false);
}

void EmitCameraCanvases()
{
    SetGUIZTestMode(4.0f);
    uint16_t counter = 0;
    for (Canvas* canvas : ListedCanvases())
        if (canvas->GetEffectiveRenderMode() == kCanvasScreenSpaceCamera)
            canvas->EmitBatchRenderers(ResolveCamera(canvas->GetRootCanvas()), counter, false);
}

void DrawOverlayCanvases()
{
    // The overlay covers the whole screen whatever viewport was set before. With no device or no
    // screen manager the viewport is not touched, and the canvases are still asked to draw.
    if (IsGfxDevice())
        if (ScreenManager* screen = GetScreenManagerPtr())
            GetGfxDevice().SetViewport(RectInt(0, 0, screen->GetWidth(), screen->GetHeight()));
    SetGUIZTestMode(8.0f);
    for (Canvas* canvas : ListedCanvases())
        if (canvas->GetEffectiveRenderMode() == kCanvasScreenSpaceOverlay)
            canvas->DrawOverlay();
}

void FitCanvasesToScreen()
{
    for (Canvas* canvas : ListedCanvases())
        canvas->FitToScreen(false);
}

void CanvasesFollowCameras()
{
    for (Canvas* canvas : ListedCanvases())
        if (canvas->GetEffectiveRenderMode() == kCanvasScreenSpaceCamera)
            canvas->FollowCamera();
}

namespace
{
// The managed Canvas.SendWillRenderCanvases, looked up once for each engine assembly the
// scripting manager loads (finding it by name every frame cost more than calling it). A domain
// reload forgets it. Without a scripting manager it is looked up on every call, as before.
struct WillRenderCanvasesLookup
{
    // Both fields are written together; a null image marks the pair as holding no usable lookup.
    ScriptingMethodMono method;
    const void* engineImage = nullptr;
};
WillRenderCanvasesLookup s_WillRenderCanvases;

// Clearing the image along with the method forces a new search, even if the next domain's image
// lands at the old address.
void ForgetWillRenderCanvases()
{
    s_WillRenderCanvases = WillRenderCanvasesLookup();
}

ScriptingMethodMono WillRenderCanvasesMethod()
{
    MonoManager* scripting = GetScriptingManager();
    const void* image = scripting != nullptr ? scripting->GetCommonClasses().engineImage : nullptr;
    // The null test is needed because an empty cache holds a null image too: null would equal null
    // and the empty method would come back without a search. A method that was not found is also
    // kept for its image, so a failed search is not repeated every frame.
    if (image != nullptr && image == s_WillRenderCanvases.engineImage)
        return s_WillRenderCanvases.method;
    const ScriptingMethodMono method =
        scripting_method_find("ZelvaEngine.dll", "ZelvaEngine", "Canvas", "SendWillRenderCanvases");
    s_WillRenderCanvases.method = method;
    s_WillRenderCanvases.engineImage = image;
    return method;
}
} // namespace

void UpdateCanvasBatches()
{
    // Scripts run before the list is copied, so canvases they add or change are batched in this
    // same frame.
    ScriptingInvocation invocation(WillRenderCanvasesMethod());
    if (!invocation.method.IsEmpty())
        invocation.Invoke();
    for (Canvas* canvas : ListedCanvases())
        canvas->UpdateBatches();
}

void OnStandaloneCameraRender(const Camera& camera)
{
    SetGUIZTestMode(4.0f);
    uint16_t counter = 0;
    for (Canvas* canvas : ListedCanvases())
    {
        // World-space canvases go to whichever camera was requested, camera canvases just to their
        // own: rendering camera A skips a canvas bound to camera B. Overlay canvases match neither
        // test and are left out.
        Camera* own = ResolveCamera(canvas->GetRootCanvas());
        const int mode = canvas->GetEffectiveRenderMode();
        if (mode == kCanvasWorldSpace || (mode == kCanvasScreenSpaceCamera && own == &camera))
            canvas->EmitBatchRenderers(const_cast<Camera*>(&camera), counter, true);
    }
}

void OnCanvasDeviceReset()
{
    std::vector<Object*> canvases;
    // The search goes by class because the registry is asked for root canvases only, and a nested
    // canvas has batch data to release as well.
    Object::FindObjectsOfType(Canvas::GetClassIDStatic(), canvases);
    for (Object* object : canvases)
    {
        Canvas& canvas = static_cast<Canvas&>(*object);
        canvas.GetBatchData().Release();
        canvas.GetRenderData().SetFlags(CanvasRenderData::kCanvasGeometryDirty |
                                        CanvasRenderData::kCanvasRecollect);
    }
}

// Each slot and function paired here must be cleared with the same pair in RemoveCanvasFrameHooks,
// or the hook outlives the clean-up.
void InstallCanvasFrameHooks()
{
    SetPlayerLoopSlot(kPlayerLoopCanvasPreMainThreadJob, &EmitWorldSpaceCanvases);
    SetPlayerLoopSlot(kPlayerLoopCanvasPostMainThreadJob, &EmitCameraCanvases);
    SetPlayerLoopSlot(kPlayerLoopCanvasRender, &DrawOverlayCanvases);
    SetPlayerLoopSlot(kPlayerLoopCanvasInput, &FitCanvasesToScreen);
    SetPlayerLoopSlot(kPlayerLoopCanvasPostLateUpdate, &CanvasesFollowCameras);
    SetPlayerLoopSlot(kPlayerLoopCanvasPostLateUpdate2, &UpdateCanvasBatches);
    GlobalCallbacks::Get().cameraStandaloneRender.Register(&StandaloneCameraCallback);
    GlobalCallbacks::Get().didReloadMonoDomain.Register(&ForgetWillRenderCanvases);
    D3D9DeviceResetCallbacks.Register(&OnCanvasDeviceReset);
}

void RemoveCanvasFrameHooks()
{
    D3D9DeviceResetCallbacks.Unregister(&OnCanvasDeviceReset);
    ClearPlayerLoopSlot(kPlayerLoopCanvasPreMainThreadJob, &EmitWorldSpaceCanvases);
    ClearPlayerLoopSlot(kPlayerLoopCanvasPostMainThreadJob, &EmitCameraCanvases);
    ClearPlayerLoopSlot(kPlayerLoopCanvasRender, &DrawOverlayCanvases);
    ClearPlayerLoopSlot(kPlayerLoopCanvasInput, &FitCanvasesToScreen);
    ClearPlayerLoopSlot(kPlayerLoopCanvasPostLateUpdate, &CanvasesFollowCameras);
    ClearPlayerLoopSlot(kPlayerLoopCanvasPostLateUpdate2, &UpdateCanvasBatches);
    GlobalCallbacks::Get().cameraStandaloneRender.Unregister(&StandaloneCameraCallback);
    GlobalCallbacks::Get().didReloadMonoDomain.Unregister(&ForgetWillRenderCanvases);
    // With the reload callback gone nothing else would clear the cached method, so it is dropped
    // here.
    ForgetWillRenderCanvases();
}

extern "C" void RegisterModule_UI()
{
    ModuleManager& modules = ModuleManager::Get();
    modules.AddRegisterClassesCallback(&RegisterClassesCallback);
    modules.AddRegisterICallsCallback(&RegisterBindingsCallback);
    modules.AddInitCallback(&InitializeCallback);
    modules.AddCleanupAllModulesCallback(&CleanupCallback);
}
