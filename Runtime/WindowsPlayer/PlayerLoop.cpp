#include "Runtime/WindowsPlayer/PlayerLoop.h"

#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Foundation/Interfaces/IAudio.h"
#include "Runtime/Foundation/Interfaces/IVRDevice.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Threads/HighResolutionTimer.h"
#include "Runtime/Foundation/Threads/MainThreadCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/QualitySettings.h"
#include "Runtime/Meshes/RendererUpdate.h"
#include "Runtime/Mono/EventQueue.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Objects/BaseClasses/BatchDelete.h"
#include "Runtime/Objects/BaseClasses/BehaviourManager.h"
#include "Runtime/Objects/GameManagers/BuildSettings.h"
#include "Runtime/Objects/GameManagers/DelayedCallManager.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/GameManagers/TimeManager.h"
#include "Runtime/PlayerShell/Input/InputEventQueue.h"
#include "Runtime/SceneLoading/PreloadManager.h"
#include "Runtime/Shaders/ShaderSystem.h"
#include "Runtime/TexturesProcedural/SubstanceSystem.h"
#include "Runtime/Textures/TempRenderTexturePool.h"
#include "Runtime/Web/WWW.h"
#include "Runtime/WindowsPlayer/Display/ScreenManagerWin.h"
#include "Runtime/WindowsPlayer/Input/InputManager.h"
#include "Runtime/WindowsPlayer/Platform/Screenshot.h"
#include "Runtime/WindowsPlayer/PlayerApplicationSettings.h"

#include <cmath>

namespace
{
PlayerFrameStats s_Stats = {};
bool s_InFrame = false;
bool s_PresentPending = false;
bool s_ResolutionChanged = false;
bool s_SkipFrameRateWait = false;
int s_FrameCount = 0;

// The delayed-call pass that runs before the fixed steps: the entries whose mode mask has this
// bit. The other passes use the manager's own bits (fixed clock, in frame, at end of frame).
const int kDelayedCallsBeforeFixedSteps = 0x04;
// Frames a temporary render texture may stay unused before the pool releases it.
const int kTempRenderTextureMaximumAge = 15;

// Adds the ticks spent since construction to one counter of the frame statistics.
class PhaseTimer
{
public:
    explicit PhaseTimer(uint64_t& counter) : m_Counter(counter), m_Start(GetHighResolutionTicks()) {}
    ~PhaseTimer() { m_Counter += GetHighResolutionTicks() - m_Start; }
    PhaseTimer(const PhaseTimer&) = delete;
    PhaseTimer& operator=(const PhaseTimer&) = delete;

private:
    uint64_t& m_Counter;
    uint64_t m_Start;
};

// No device at all (tools, tests without graphics) counts as valid: nothing can be lost.
bool IsDeviceValid()
{
    return !IsGfxDevice() || GetGfxDevice().IsValidState();
}

void UpdateDelayedCalls(int mode)
{
    PhaseTimer timer(s_Stats.delayedCallTicks);
    if (DelayedCallManager* calls = GetDelayedCallManager())
        calls->Update(mode);
}

// Invokes a static managed method of the scripting manager's table; nothing when the method
// or the scripting manager is missing.
void InvokeCommonMethod(ScriptingMethodMono CommonScriptingClasses::*member, bool withIntArgument)
{
    MonoManager* scripting = GetScriptingManager();
    if (scripting == nullptr)
        return;
    const ScriptingMethodMono& method = scripting->GetCommonClasses().*member;
    if (method.IsEmpty())
        return;
    ScriptingInvocation invocation(method);
    if (withIntArgument)
        invocation.arguments.AddInt(1);
    invocation.Invoke();
}

// The legacy network manager and master-server client, when present, then the managed
// networking's static update.
void UpdateNetworking()
{
    if (Object* network = GetManagerPtrFromContext(ManagerContext::kNetworkManager))
        static_cast<GameManager*>(network)->NetworkUpdate();
    if (Object* masterServer = GetManagerPtrFromContext(ManagerContext::kMasterServerInterface))
        static_cast<GameManager*>(masterServer)->NetworkUpdate();
    InvokeCommonMethod(&CommonScriptingClasses::networkIdentityStaticUpdate, false);
}

bool IsVRPacingFrames()
{
    const IVRDevice* vr = GetIVRDevice();
    return vr != nullptr && vr->PacesFrames();
}

// Whether the cursor lies inside the screen manager's window: on it, and inside the
// full-screen rectangle or the client area.
bool IsCursorInsideWindow(ScreenManagerWin& screen)
{
    win32::Point point;
    if (!win32::GetCursorPos(&point))
        return false;
    win32::HWND window = screen.GetWindow();
    if (window == nullptr || win32::WindowFromPoint(point) != window)
        return false;
    if (screen.IsFullScreen())
    {
        win32::Rect rect;
        if (!win32::GetWindowRect(window, &rect))
            return false;
        return point.x >= rect.left && point.x < rect.right && point.y >= rect.top && point.y < rect.bottom;
    }
    if (!win32::ScreenToClient(window, &point))
        return false;
    return point.x >= 0 && point.y >= 0 && point.x < screen.GetWidth() && point.y < screen.GetHeight();
}

void ResetDeviceFrameStats()
{
    if (IsGfxDevice())
        GetGfxDevice().ResetFrameStats();
}

void ResetFrameStatistics()
{
    s_Stats = PlayerFrameStats{};
}

// The immediate-mode GUI repaint and the software cursor with sRGB writes off.
void RunGUIPass()
{
    const bool device = IsGfxDevice();
    const bool srgb = device && GetGfxDevice().GetSRGBWrite();
    if (device)
        GetGfxDevice().SetSRGBWrite(false);
    CallPlayerLoopSlot(kPlayerLoopIMGUIRepaint);
    DrawSoftwareCursor();
    if (device)
        GetGfxDevice().SetSRGBWrite(srgb);
}
} // namespace

float CalculatePlayerTargetFrameRate(int vSyncCount, int targetFrameRate, int refreshRate)
{
    float rate = static_cast<float>(targetFrameRate);
    if (vSyncCount > 0)
        rate = static_cast<float>(refreshRate > 0 ? refreshRate : 60) / static_cast<float>(vSyncCount);
    if (rate <= 0.0f)
        return 1000.0f;
    return rate < 1000.0f ? rate : 1000.0f;
}

void PlayerWaitForTargetFrameRate()
{
    const QualitySettings* quality = GetQualitySettings();
    const int vSyncCount = quality != nullptr ? quality->GetCurrent().vSyncCount : 0;
    int refreshRate = 0;
    if (vSyncCount > 0)
        if (ScreenManager* screen = GetScreenManagerPtr())
            refreshRate = screen->GetCurrentResolution().refreshRate;
    const float rate = CalculatePlayerTargetFrameRate(vSyncCount, GetTargetFrameRate(), refreshRate);

    TimeManager* time = GetTimeManager();
    if (time == nullptr)
        return;
    if (!s_SkipFrameRateWait && !IsVRPacingFrames())
        time->WaitForTargetFrameRate(rate);
    time->SetVSyncTiedFrameRate(vSyncCount > 0 ? static_cast<int>(rate) : 0);
    time->Update();
}

void PresentPlayerFrame()
{
    ScreenManagerWin* screen = GetScreenManagerWinPtr();
    if (screen == nullptr || !win32::IsWindowVisible(screen->GetWindow()))
        return;
    if (IsGfxDevice())
        GetGfxDevice().PresentFrame(nullptr);
    s_PresentPending = false;
    ResetFrameStatistics();
}

void HandleFramePresent(GfxPresentMode presentMode)
{
    if (presentMode == kGfxPresentThreadedClient)
        PresentPlayerFrame();
    else if (presentMode == kGfxPresentDirect && s_ResolutionChanged)
        PresentPlayerFrame();
    s_ResolutionChanged = false;
}

void PlayerRenderFrame(bool presentNow)
{
    if (IsGfxDevice())
    {
        GfxDevice& device = GetGfxDevice();
        while (!device.IsValidState())
        {
            if (!device.HandleInvalidState())
            {
                WarningString("Skipped rendering frame because GfxDevice is in invalid state (device lost)");
                GetRenderManager().ClearCameraIntermediateRenderers();
                return;
            }
        }
    }

    // Video textures refill and upload their images once per rendered frame, before the
    // cameras that may show them (through the audio module, which owns them).
    if (IAudio* audio = GetIAudio())
        audio->UpdateVideoTextures();
    GetRenderManager().RenderOffscreenCameras();
    GetRenderManager().RenderCameras(0);

    if (IsGfxDevice() && !GetGfxDevice().IsInsideFrame())
        GetGfxDevice().BeginFrame();
    CallPlayerLoopSlot(kPlayerLoopCanvasRender);

    // GUI pass, twice (second for eye 1) with stereoscopic output.
    ScreenManager* screen = GetScreenManagerPtr();
    if (screen != nullptr && screen->IsStereoscopic() && IsGfxDevice())
    {
        RunGUIPass();
        GetGfxDevice().SetStereoTarget(1);
        RunGUIPass();
        GetGfxDevice().SetStereoTarget(0);
    }
    else
    {
        RunGUIPass();
    }

    if (IsGfxDevice())
        GetGfxDevice().FinishRendering();
    s_PresentPending = true;
    if (presentNow)
    {
        if (IsGfxDevice())
        {
            GetGfxDevice().EndFrame();
            GetGfxDevice().PresentFrame(nullptr);
        }
        s_PresentPending = false;
    }
}

namespace
{
// What the phases of a frame share, each value taken where the frame comes to it.
struct PlayerFrame
{
    bool batchMode = false;
    GfxPresentMode presentMode = kGfxPresentDirect;
    bool worldPlaying = false;
    InputManager* input = nullptr;
    TimeManager* time = nullptr;
    IAudio* audio = nullptr;
    bool textFieldInputBefore = false;
    bool deviceValid = false;
};

// The start of a frame, up to the device check; false when the frame is skipped (a recursive
// call, or a device that stays invalid).
bool BeginPlayerFrame()
{
    // Waits out the rest of the frame time, then advances the time manager's clocks.
    PlayerWaitForTargetFrameRate();

    // The two frame-start hooks, the first one's slot before the second's.
    CallPlayerLoopSlot(kPlayerLoopFrameStart1);
    CallPlayerLoopSlot(kPlayerLoopFrameStart2);

    // Re-entry guard: a frame never runs inside another; cleared at the end of the frame.
    if (s_InFrame)
    {
        ErrorString("PlayerLoop called recursively!");
        return false;
    }
    s_InFrame = true;

    // A pending change of VR device is carried out before the graphics device is checked.
    CallPlayerLoopSlot(kPlayerLoopVRFrameStart);

    // Device check: a device that is lost and cannot recover now skips the whole frame.
    if (IsGfxDevice() && !GetGfxDevice().IsValidState() && !GetGfxDevice().HandleInvalidState())
    {
        WarningString("Skipped frame because GfxDevice is in invalid state (device lost)");
        s_InFrame = false;
        return false;
    }
    return true;
}

// The services that run first, the previous frame's present, and streaming.
void UpdateFrameServices(PlayerFrame& frame)
{
    // The services polled at the start of the frame: cloud web services, the screen bridge,
    // web requests.
    CallPlayerLoopSlot(kPlayerLoopCloudWebServices);
    CallPlayerLoopSlot(kPlayerLoopScreenBridge);
    CallPlayerLoopSlot(kPlayerLoopWebRequests);

    // The screen manager learns whether the cursor is over the window (not in batch mode).
    if (!frame.batchMode)
        if (ScreenManagerWin* screen = GetScreenManagerWinPtr())
            screen->SetCursorInsideWindow(IsCursorInsideWindow(*screen));

    // Whether the game world plays, read once for the whole frame.
    frame.worldPlaying = IsWorldPlaying();

    // A device that presents itself shows the previous frame now, after the frame-rate wait,
    // and starts this frame's statistics.
    if (frame.presentMode == kGfxPresentDirect)
    {
        if (!frame.batchMode && s_PresentPending)
            PresentPlayerFrame();
        ResetDeviceFrameStats();
    }

    // Downloads, background loading, the renderer scene's visibility, the render-texture pool.
    UpdateDownloads();
    GetPreloadManager().UpdatePreloading();
    GetRendererScene().EndFrameVisibility();
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
        pool->UpdateTempBuffers(kTempRenderTextureMaximumAge);
}

// Input, delayed calls, and the events sent since the last frame.
void ProcessFrameInput(PlayerFrame& frame)
{
    // The text module's frame hook and the canvas input hook, before input is processed.
    CallPlayerLoopSlot(kPlayerLoopTextUpdate);
    CallPlayerLoopSlot(kPlayerLoopCanvasInput);

    // Input, only while the world plays.
    frame.input = GetInputManager();
    if (frame.worldPlaying && frame.input != nullptr)
        frame.input->ProcessInput();

    // The delayed calls due before the fixed steps.
    UpdateDelayedCalls(kDelayedCallsBeforeFixedSteps);

    // The 3D physics' hook for a stopped clock (a time scale of zero).
    frame.time = GetTimeManager();
    if (frame.time != nullptr && std::fabs(frame.time->GetTimeScale()) <= 1e-6f)
        CallPlayerLoopSlot(kPlayerLoopPhysicsTimeScaleZero);

    // The calls and events plug-ins and other threads sent since the last frame, then the
    // director's pending work.
    ExecuteMainThreadCallbacks();
    if (EventQueue* queue = GetGlobalEventQueue())
        queue->DispatchEvents();
    CallPlayerLoopSlot(kPlayerLoopDirectorPendingWork);
}

// The fixed steps the time manager grants this frame: each is counted, and runs the fixed-step
// hooks, FixedUpdate, animation, physics and the fixed-clock delayed calls while the world plays.
void RunFixedSteps(PlayerFrame& frame)
{
    frame.audio = GetIAudio();
    int fixedSteps = 0;
    while (frame.time != nullptr && frame.time->StepFixedTime())
    {
        ++fixedSteps;
        if (!frame.worldPlaying)
            continue;
        CallPlayerLoopSlot(kPlayerLoopDirectorFixedStepStart);
        if (fixedSteps == 1)
            CallPlayerLoopSlot(kPlayerLoopPhysicsPreFixedUpdate);
        if (frame.audio != nullptr)
            frame.audio->FixedUpdate();
        {
            PhaseTimer timer(s_Stats.fixedUpdateTicks);
            GetFixedBehaviourManager().Update();
            CallPlayerLoopSlot(kPlayerLoopDirectorPhase0);
        }
        {
            PhaseTimer timer(s_Stats.animationTicks);
            CallPlayerLoopSlot(kPlayerLoopAnimationUpdate);
        }
        {
            PhaseTimer timer(s_Stats.physicsTicks);
            CallPlayerLoopSlot(kPlayerLoopPhysicsFixedUpdate);
            CallPlayerLoopSlot(kPlayerLoopPhysics2DFixedUpdate);
        }
        CallPlayerLoopSlot(kPlayerLoopDirectorPhase1);
        UpdateDelayedCalls(DelayedCallManager::kCallFixedClock);
    }
    s_Stats.fixedStepCount = fixedSteps;
}

// Physics, scripts' updates, animation, networking and late updates.
void RunFrameUpdates(PlayerFrame& frame)
{
    // The physics' per-frame step after the fixed steps, 3D then 2D, while the world plays.
    if (frame.worldPlaying)
    {
        CallPlayerLoopSlot(kPlayerLoopPhysicsUpdate);
        CallPlayerLoopSlot(kPlayerLoopPhysics2DUpdate);
    }

    // Whether a text field takes the input before this frame's GUI events (compared at the end
    // of the frame).
    frame.textFieldInputBefore = frame.input != nullptr && frame.input->GetTextFieldInput();

    // The immediate-mode GUI's input events.
    CallPlayerLoopSlot(kPlayerLoopIMGUIInput);

    // The scripts' mouse events, when the build says a script uses them.
    if (frame.worldPlaying)
    {
        const BuildSettings* build = GetBuildSettings();
        if (build != nullptr && build->usesOnMouseEvents)
            InvokeCommonMethod(&CommonScriptingClasses::doSendMouseEvents, true);
    }

    // Navigation and wind, before Update.
    CallPlayerLoopSlot(kPlayerLoopNavMeshPreUpdate);
    CallPlayerLoopSlot(kPlayerLoopWind);

    // The behaviours' Update, and the director's phase after it.
    {
        PhaseTimer timer(s_Stats.updateTicks);
        GetBehaviourManager().Update();
        CallPlayerLoopSlot(kPlayerLoopDirectorPhase2);
    }

    // The frame's delayed calls (coroutines, Invoke), then navigation's post-update.
    UpdateDelayedCalls(DelayedCallManager::kCallInFrame);
    CallPlayerLoopSlot(kPlayerLoopNavMeshPostUpdate);

    // While the world plays: the frame's animation between two director phases, then the
    // networking.
    if (frame.worldPlaying)
    {
        {
            PhaseTimer timer(s_Stats.animationTicks);
            CallPlayerLoopSlot(kPlayerLoopDirectorPhase3);
            CallPlayerLoopSlot(kPlayerLoopAnimationUpdate);
            CallPlayerLoopSlot(kPlayerLoopDirectorPhase4);
        }
        UpdateNetworking();
    }

    // The particles' update jobs start; LateUpdate and the hooks that follow it.
    CallPlayerLoopSlot(kPlayerLoopParticlesBegin);
    {
        PhaseTimer timer(s_Stats.updateTicks);
        GetLateBehaviourManager().Update();
        CallPlayerLoopSlot(kPlayerLoopCanvasInput);
        CallPlayerLoopSlot(kPlayerLoopCanvasPostLateUpdate);
        CallPlayerLoopSlot(kPlayerLoopCanvasPostLateUpdate2);
        CallPlayerLoopSlot(kPlayerLoopVRPostLateUpdate);
        CallPlayerLoopSlot(kPlayerLoopVRPostLateUpdate2);
        CallPlayerLoopSlot(kPlayerLoopDirectorPhase5);
    }

    // The frame's delayed calls again, after LateUpdate.
    UpdateDelayedCalls(DelayedCallManager::kCallInFrame);
}

// Audio, particles, renderers and skinning, ready for rendering.
void PrepareFrameRendering(PlayerFrame& frame)
{
    // Audio, then the legacy particles.
    if (frame.audio != nullptr)
        frame.audio->Update();
    CallPlayerLoopSlot(kPlayerLoopLegacyParticles);

    // 3D physics before rendering, only with a usable device (read once for the rest).
    frame.deviceValid = IsDeviceValid();
    if (frame.deviceValid)
        CallPlayerLoopSlot(kPlayerLoopPhysicsPreRender);

    // The particles' update jobs end.
    CallPlayerLoopSlot(kPlayerLoopParticlesEnd);

    // Procedural materials: computed outputs are brought into their textures.
    if (SubstanceSystem* substance = GetSubstanceSystem())
        substance->Update(false);

    // The renderers' per-frame update, then real-time global illumination.
    UpdateAllRenderers();
    CallPlayerLoopSlot(kPlayerLoopRealtimeGI);

    // Skinning of the visible skinned meshes, only with a usable device.
    if (frame.deviceValid)
    {
        PhaseTimer timer(s_Stats.skinnedMeshTicks);
        SkinnedMeshRenderer::UpdateAllSkinnedMeshes(SkinnedMeshRenderer::kUpdateNormal, nullptr);
    }

    // The fourth behaviour manager's update.
    GetUpdateManager().Update();

    // The audio's late step and the director's phase after it, only with a usable device.
    if (frame.deviceValid)
    {
        if (frame.audio != nullptr)
            frame.audio->LateUpdate();
        CallPlayerLoopSlot(kPlayerLoopDirectorPhase6);
    }

    // One job of the main-thread job queue, between the canvas hooks around it.
    CallPlayerLoopSlot(kPlayerLoopCanvasPreMainThreadJob);
    ExecuteMainThreadJob();
    CallPlayerLoopSlot(kPlayerLoopCanvasPostMainThreadJob);
}

// Rendering (in batch mode, only what rendering advances), the delayed calls at the end of the
// frame, the VR device's post-render hook, a requested screenshot, and the present.
void RenderPlayerFrame(const PlayerFrame& frame)
{
    {
        PhaseTimer timer(s_Stats.renderingTicks);
        if (!frame.batchMode)
            PlayerRenderFrame(false);
        else
        {
            // Nothing is drawn, but movies and cameras still advance (their state and images
            // are read by scripts), as they would in a rendered frame.
            if (IAudio* videoTextures = GetIAudio())
                videoTextures->UpdateVideoTextures();
            GetRenderManager().ClearCameraIntermediateRenderers();
        }
        UpdateDelayedCalls(DelayedCallManager::kCallAtEndOfFrame);
        CallPlayerLoopSlot(kPlayerLoopVRPostRender);
        CaptureScreenshotIfRequested();
        if (!frame.batchMode)
        {
            if (IsGfxDevice())
                GetGfxDevice().EndFrame();
            HandleFramePresent(frame.presentMode);
        }
    }
}

// What the frame leaves behind is cleared.
void EndPlayerFrame(const PlayerFrame& frame)
{
    // The renderers drawn for this frame only.
    GetRendererScene().ClearFrameRenderers();

    // A pending resolution request; after a change the next frame presents at its own end
    // (HandleFramePresent).
    if (ScreenManager* screen = GetScreenManagerPtr())
    {
        if (screen->ApplyPendingResolution())
        {
            s_PresentPending = false;
            s_ResolutionChanged = true;
        }
    }

    // Input's end of frame, the GUI events, and the shader passes removed during the frame.
    if (frame.input != nullptr)
        frame.input->InputEndFrame();
    GetGUIEventQueue().ClearEvents();
    Shader::ProcessPendingShaderPassRemovals();

    // A text field that took the input during this frame resets the input axes.
    if (frame.input != nullptr && frame.input->GetTextFieldInput() && !frame.textFieldInputBefore)
        frame.input->ResetInputAxes();

    // The frame's temporary allocations are released, and what was destroyed while it
    // rendered goes to the deletion thread.
    MemoryManager::FrameMaintenance(false);
    WakeBatchDeleteThread();

    // The device's dynamic geometry buffer ends its frame; a threaded device's statistics
    // start again.
    if (IsGfxDevice())
    {
        GetGfxDevice().EndDynamicVBOFrame();
        if (frame.presentMode == kGfxPresentThreadedClient)
            GetGfxDevice().ResetFrameStats();
    }

    // The script nursery, when the next frame would fill it: every script of the frame has run
    // (the late updates, the coroutines and the calls at the end of the frame included), so
    // the objects the frame made and dropped are dead and the collection moves almost nothing.
    // What it costs falls before the next frame's wait for the frame rate.
    CollectScriptNurseryAtFrameEnd();
}
} // namespace

void PlayerLoop(bool batchMode)
{
    if (!BeginPlayerFrame())
        return;

    // What the phases read from the start: batch mode, and how the device presents.
    PlayerFrame frame;
    frame.batchMode = batchMode;
    frame.presentMode = IsGfxDevice() ? GetGfxDevice().GetPresentMode() : kGfxPresentDirect;

    UpdateFrameServices(frame);
    ProcessFrameInput(frame);
    RunFixedSteps(frame);
    RunFrameUpdates(frame);
    // What the frame's scripts destroyed is deleted on the deletion thread while it renders.
    WakeBatchDeleteThread();
    PrepareFrameRendering(frame);
    RenderPlayerFrame(frame);
    EndPlayerFrame(frame);

    // The frame is over: the re-entry guard opens again.
    s_InFrame = false;
    ++s_FrameCount;
}

const PlayerFrameStats& GetPlayerFrameStats()
{
    return s_Stats;
}

int GetPlayerLoopFrameCount()
{
    return s_FrameCount;
}

bool IsPlayerLoopInFrame()
{
    return s_InFrame;
}

bool IsPlayerFramePresentPending()
{
    return s_PresentPending;
}

bool IsPlayerResolutionChanged()
{
    return s_ResolutionChanged;
}

void SetPlayerSkipFrameRateWait(bool skip)
{
    s_SkipFrameRateWait = skip;
}
