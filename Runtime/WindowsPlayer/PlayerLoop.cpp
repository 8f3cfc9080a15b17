#include "Runtime/WindowsPlayer/PlayerLoop.h"

#include "Runtime/Foundation/Interfaces/IAudio.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Threads/HighResolutionTimer.h"
#include "Runtime/Foundation/Threads/MainThreadCallbacks.h"
#include "Runtime/Foundation/Interfaces/IVRDevice.h"
#include "Runtime/Lighting/QualitySettings.h"
#include "Runtime/Meshes/RendererUpdate.h"
#include "Runtime/Mono/EventQueue.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Objects/BaseClasses/BehaviourManager.h"
#include "Runtime/Objects/GameManagers/BuildSettings.h"
#include "Runtime/Objects/GameManagers/DelayedCallManager.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/GameManagers/TimeManager.h"
#include "Runtime/Serialization/Loading/PreloadManager.h"
#include "Runtime/Shaders/ShaderSystem.h"
#include "Runtime/Textures/TempRenderTexturePool.h"
#include "Runtime/Web/WWW.h"
#include "Runtime/WindowsPlayer/Display/ScreenManagerWin.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/PlayerShell/Input/InputEventQueue.h"
#include "Runtime/WindowsPlayer/Input/InputManager.h"
#include "Runtime/WindowsPlayer/Platform/Screenshot.h"
#include "Runtime/WindowsPlayer/PlayerApplicationSettings.h"
#include "Runtime/WindowsPlayer/PlayerPause.h"
#include "Runtime/Textures/Procedural/SubstanceSystem.h"

#include <cmath>

namespace
{
PlayerFrameStats s_Stats = {};
bool s_InFrame = false;
bool s_PresentPending = false;
bool s_ResolutionChanged = false;
bool s_SkipFrameRateWait = false;
int s_FrameCount = 0;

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

void HandleFramePresent(int presentMode)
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
    int presentMode = kGfxPresentDirect;
    bool worldPlaying = false;
    InputManager* input = nullptr;
    TimeManager* time = nullptr;
    IAudio* audio = nullptr;
    bool textFieldInputBefore = false;
    bool deviceValid = false;
};

// Steps 1-5; false when the frame is skipped (a recursive call, or a device that stays invalid).
bool BeginPlayerFrame()
{
    // 1. Frame rate.
    PlayerWaitForTargetFrameRate();

    // 2.
    CallPlayerLoopSlot(kPlayerLoopFrameStart1);
    CallPlayerLoopSlot(kPlayerLoopFrameStart2);

    // 3. Re-entry guard.
    if (s_InFrame)
    {
        ErrorString("PlayerLoop called recursively!");
        return false;
    }
    s_InFrame = true;

    // 4.
    CallPlayerLoopSlot(kPlayerLoopVRFrameStart);

    // 5. Device check.
    if (IsGfxDevice() && !GetGfxDevice().IsValidState() && !GetGfxDevice().HandleInvalidState())
    {
        WarningString("Skipped frame because GfxDevice is in invalid state (device lost)");
        s_InFrame = false;
        return false;
    }
    return true;
}

// Steps 7-11: the services that run first, the previous frame's present, and streaming.
void UpdateFrameServices(PlayerFrame& frame)
{
    // 7.
    CallPlayerLoopSlot(kPlayerLoopCloudWebServices);
    CallPlayerLoopSlot(kPlayerLoopScreenBridge);
    CallPlayerLoopSlot(kPlayerLoopWebRequests);

    // 8.
    if (!frame.batchMode)
        if (ScreenManagerWin* screen = GetScreenManagerWinPtr())
            screen->SetCursorInsideWindow(IsCursorInsideWindow(*screen));

    // 9.
    frame.worldPlaying = IsWorldPlaying();

    // 10.
    if (frame.presentMode == kGfxPresentDirect)
    {
        if (!frame.batchMode && s_PresentPending)
            PresentPlayerFrame();
        ResetDeviceFrameStats();
    }

    // 11. Downloads, background loading, the renderer scene's visibility, the render-texture pool.
    UpdateDownloads();
    GetPreloadManager().UpdatePreloading();
    GetRendererScene().EndFrameVisibility();
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
        pool->UpdateTempBuffers(15);
}

// Steps 12-16: input, delayed calls, and the events sent since the last frame.
void ProcessFrameInput(PlayerFrame& frame)
{
    // 12.
    CallPlayerLoopSlot(kPlayerLoopTextUpdate);
    CallPlayerLoopSlot(kPlayerLoopCanvasInput);

    // 13.
    frame.input = GetInputManager();
    if (frame.worldPlaying && frame.input != nullptr)
        frame.input->ProcessInput();

    // 14.
    UpdateDelayedCalls(4);

    // 15.
    frame.time = GetTimeManager();
    if (frame.time != nullptr && std::fabs(frame.time->GetTimeScale()) <= 1e-6f)
        CallPlayerLoopSlot(kPlayerLoopPhysicsTimeScaleZero);

    // 16. Then the events plug-ins and other threads sent since the last frame.
    ExecuteMainThreadCallbacks();
    if (EventQueue* queue = GetGlobalEventQueue())
        queue->DispatchEvents();
    CallPlayerLoopSlot(kPlayerLoopDirectorPendingWork);
}

// 17. Fixed steps.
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
        UpdateDelayedCalls(1);
    }
    s_Stats.fixedStepCount = fixedSteps;
}

// Steps 18-27: physics, scripts' updates, animation, networking and late updates.
void RunFrameUpdates(PlayerFrame& frame)
{
    // 18.
    if (frame.worldPlaying)
    {
        CallPlayerLoopSlot(kPlayerLoopPhysicsUpdate);
        CallPlayerLoopSlot(kPlayerLoopPhysics2DUpdate);
    }

    // 19.
    frame.textFieldInputBefore = frame.input != nullptr && frame.input->GetTextFieldInput();

    // 20.
    CallPlayerLoopSlot(kPlayerLoopIMGUIInput);

    // 21.
    if (frame.worldPlaying)
    {
        const BuildSettings* build = GetBuildSettings();
        if (build != nullptr && build->usesOnMouseEvents)
            InvokeCommonMethod(&CommonScriptingClasses::doSendMouseEvents, true);
    }

    // 22.
    CallPlayerLoopSlot(kPlayerLoopNavMeshPreUpdate);
    CallPlayerLoopSlot(kPlayerLoopWind);

    // 23.
    {
        PhaseTimer timer(s_Stats.updateTicks);
        GetBehaviourManager().Update();
        CallPlayerLoopSlot(kPlayerLoopDirectorPhase2);
    }

    // 24.
    UpdateDelayedCalls(2);
    CallPlayerLoopSlot(kPlayerLoopNavMeshPostUpdate);

    // 25.
    if (frame.worldPlaying)
    {
        {
            PhaseTimer timer(s_Stats.animationTicks);
            CallPlayerLoopSlot(kPlayerLoopDirectorPhase3);
            CallPlayerLoopSlot(kPlayerLoopAnimationUpdate);
            CallPlayerLoopSlot(kPlayerLoopDirectorPhase4);
        }
        if (Object* network = GetManagerPtrFromContext(ManagerContext::kNetworkManager))
            static_cast<GameManager*>(network)->NetworkUpdate();
        if (Object* masterServer = GetManagerPtrFromContext(ManagerContext::kMasterServerInterface))
            static_cast<GameManager*>(masterServer)->NetworkUpdate();
        InvokeCommonMethod(&CommonScriptingClasses::networkIdentityStaticUpdate, false);
    }

    // 26.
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

    // 27.
    UpdateDelayedCalls(2);
}

// Steps 28-36: audio, particles, renderers and skinning, ready for rendering.
void PrepareFrameRendering(PlayerFrame& frame)
{
    // 28.
    if (frame.audio != nullptr)
        frame.audio->Update();
    CallPlayerLoopSlot(kPlayerLoopLegacyParticles);

    // 29.
    frame.deviceValid = IsDeviceValid();
    if (frame.deviceValid)
        CallPlayerLoopSlot(kPlayerLoopPhysicsPreRender);

    // 30.
    CallPlayerLoopSlot(kPlayerLoopParticlesEnd);

    // 31. Procedural materials: computed outputs are brought into their textures.
    if (SubstanceSystem* substance = GetSubstanceSystem())
        substance->Update(false);

    // 32.
    UpdateAllRenderers();
    CallPlayerLoopSlot(kPlayerLoopRealtimeGI);

    // 33.
    if (frame.deviceValid)
    {
        PhaseTimer timer(s_Stats.skinnedMeshTicks);
        SkinnedMeshRenderer::UpdateAllSkinnedMeshes(1, nullptr);
    }

    // 34.
    GetUpdateManager().Update();

    // 35.
    if (frame.deviceValid)
    {
        if (frame.audio != nullptr)
            frame.audio->LateUpdate();
        CallPlayerLoopSlot(kPlayerLoopDirectorPhase6);
    }

    // 36.
    CallPlayerLoopSlot(kPlayerLoopCanvasPreMainThreadJob);
    ExecuteMainThreadJob();
    CallPlayerLoopSlot(kPlayerLoopCanvasPostMainThreadJob);
}

// 37. Rendering, and the present.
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
        UpdateDelayedCalls(32);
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

// Steps 38-43: what the frame leaves behind is cleared.
void EndPlayerFrame(const PlayerFrame& frame)
{
    // 38. The renderers drawn for this frame only.
    GetRendererScene().ClearFrameRenderers();

    // 39. Pending resolution request.
    if (ScreenManager* screen = GetScreenManagerPtr())
    {
        if (screen->ApplyPendingResolution())
        {
            s_PresentPending = false;
            s_ResolutionChanged = true;
        }
    }

    // 40.
    if (frame.input != nullptr)
        frame.input->InputEndFrame();
    GetGUIEventQueue().ClearEvents();
    Shader::ProcessPendingShaderPassRemovals();

    // 41.
    if (frame.input != nullptr && frame.input->GetTextFieldInput() && !frame.textFieldInputBefore)
        frame.input->ResetInputAxes();

    // 42.
    MemoryManager::FrameMaintenance(false);

    // 43.
    if (IsGfxDevice())
    {
        GetGfxDevice().EndDynamicVBOFrame();
        if (frame.presentMode == kGfxPresentThreadedClient)
            GetGfxDevice().ResetFrameStats();
    }
}
} // namespace

void PlayerLoop(bool batchMode)
{
    if (!BeginPlayerFrame()) // 1-5
        return;

    // 6.
    PlayerFrame frame;
    frame.batchMode = batchMode;
    frame.presentMode = IsGfxDevice() ? GetGfxDevice().GetPresentMode() : kGfxPresentDirect;

    UpdateFrameServices(frame);   // 7-11
    ProcessFrameInput(frame);     // 12-16
    RunFixedSteps(frame);         // 17
    RunFrameUpdates(frame);       // 18-27
    PrepareFrameRendering(frame); // 28-36
    RenderPlayerFrame(frame);     // 37
    EndPlayerFrame(frame);        // 38-43

    // 44.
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
