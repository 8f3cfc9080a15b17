#include "Runtime/WindowsPlayer/Install/PlayerWiring.h"

#include "Runtime/Foundation/Files/DataPaths.h"
#include "Runtime/Foundation/Log/LogControl.h"
#include "Runtime/GfxDevice/D3D/D3D11Context.h"
#include "Runtime/GfxDevice/D3D/D3D12Context.h"
#include "Runtime/GfxDevice/D3D/D3D12SwapChain.h"
#include "Runtime/GfxDevice/D3D/D3D9Context.h"
#include "Runtime/GfxDevice/D3D/GfxDeviceD3D12.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/Mono/NativePlugin.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Objects/GameManagers/BuildSettings.h"
#include "Runtime/Objects/GameManagers/PlayerSettings.h"
#include "Runtime/Objects/GameManagers/TimeManager.h"
#include "Runtime/PlayerShell/CommandLine.h"
#include "Runtime/PlayerShell/GraphicsBackendOptions.h"
#include "Runtime/PlayerShell/PlayerServices.h"
#include "Runtime/PlayerShell/StackWalker.h"
#include "Runtime/Serialization/Files/ArchiveStorageReader.h"
#include "Runtime/Shaders/ComputeBuffer.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/WindowsPlayer/Display/HardwareCursor.h"
#include "Runtime/WindowsPlayer/Input/InputManager.h"
#include "Runtime/WindowsPlayer/Platform/SystemInfo.h"
#include "Runtime/WindowsPlayer/Platform/WinUtils.h"
#include "Runtime/WindowsPlayer/PlayerWinMain.h"
#include "Runtime/WindowsPlayer/VRPlayerHooks.h"

#include <cstdint>
#include <string>

namespace
{
// The log's question before its first console write: whether the player settings exist yet
// and ask for the player log.
LogPlayerSettingsState QueryLogPlayerSettings()
{
    const PlayerSettings* settings = GetPlayerSettings();
    if (settings == nullptr)
        return kLogPlayerSettingsMissing;
    return settings->usePlayerLog ? kLogPlayerSettingsUsePlayerLog : kLogPlayerSettingsNoPlayerLog;
}

// What the plug-ins' Direct3D interfaces answer: the Direct3D back ends' objects (null for a
// back end not in use).
PluginD3DQueries MakePluginD3DQueries()
{
    PluginD3DQueries queries;
    queries.d3d9Object = [] { return static_cast<void*>(GetD3D9Object()); };
    queries.d3d9Device = [] { return static_cast<void*>(GetD3DDevice()); };
    queries.d3d11Device = [] { return static_cast<void*>(GetD3D11Device()); };
    queries.d3d12Device = [] { return static_cast<void*>(GetD3D12Device()); };
    queries.d3d12CommandQueue = [] { return static_cast<void*>(GetD3D12CommandQueue()); };
    queries.d3d12FrameFence = [] { return static_cast<void*>(GetD3D12FrameFence()); };
    queries.d3d12FrameFenceLastValue = [] { return GetD3D12FrameFenceValue(); };
    queries.d3d12GetResourceState = [](void* resource, int32_t* state)
    {
        d3d::D3D12_RESOURCE_STATES recorded{};
        if (!GetResourceState(static_cast<d3d::ID3D12Resource*>(resource), &recorded))
            return false;
        *state = static_cast<int32_t>(recorded);
        return true;
    };
    queries.d3d12SetResourceState = [](void* resource, int32_t state)
    {
        SetResourceState(static_cast<d3d::ID3D12Resource*>(resource),
                         static_cast<d3d::D3D12_RESOURCE_STATES>(state));
    };
    return queries;
}

// What a device reset loses: the render textures' surfaces are released (made again on next
// use) and every live compute buffer gets its device buffer again under its ID.
void ReleaseAndRecreateDeviceLostResources()
{
    RenderTexture::ReleaseAll();
    ComputeBuffer::RecreateAllDeviceBuffers();
}
} // namespace

void InstallRuntimeServices()
{
    // The lower layers ask the player for what only it knows: the log its stack walker and
    // whether the player settings want the log file, the time manager (and the archive
    // readers' block cache) the clock counted from start-up and whether a human is playing.
    SetNativeStackTraceWalker(&WalkStackForLog);
    SetLogPlayerSettingsQuery(&QueryLogPlayerSettings);
    TimeManager::SetRealtimeSource(&GetTimeSinceStartup);
    ArchiveStorageReader::SetClock(&GetTimeSinceStartup);
    TimeManager::SetInteractiveQuery(&IsHumanControllingUs);
    // The network manager's application-quit step acts only when the input manager asks to quit.
    NetworkManager::SetQuitRequestedQuery(
        []
        {
            const InputManager* input = GetInputManager();
            return input != nullptr && input->GetShouldQuit();
        });
    // The data paths start from the player's folders and the settings' names.
    SetDataPathQueries({.dataFolder = &FindDataFolder,
                        .userLocalLowFolder = &GetUserLocalLowFolder,
                        .userTempFolder = &GetUserTempFolder,
                        .companyAndProductNames = [](std::string& company, std::string& product)
                        {
                            const PlayerSettings* settings = GetPlayerSettings();
                            if (settings == nullptr)
                                return false;
                            company = settings->companyName;
                            product = settings->productName;
                            return true;
                        }});
    // The graphics device choice asks the machine for its processors and memory.
    SetGfxDeviceMachineQueries({.processorCount = &systeminfo::GetProcessorCount,
                                .systemMemoryMB = &systeminfo::GetSystemMemorySizeMB});
    // Native plug-ins: names resolve in the data folder's "Plugins" folder, the build
    // settings' preloaded list loads through the plug-in loader, the Direct3D interfaces
    // answer from the back ends.
    SetNativePluginPathResolver(&ResolveNativePluginPath);
    BuildSettings::SetLoadNativePluginFunction(&LoadPreloadedPlugin);
    SetPluginD3DQueries(MakePluginD3DQueries());
    // The VR module asks for the pause state, the Direct3D 11 adapter and the GPU wait.
    InstallVRPlayerHooks();
    // A device reset or display change rebuilds every shader's runtime form from its source,
    // releases the render textures' surfaces (made again on next use) and re-creates the
    // compute buffers' device buffers. Textures have no reload of their own in this build.
    SetGfxDeviceResourceReloadHooks({.recreateShaderPrograms = &Shader::ReloadAllShaders,
                                     .releaseRenderTextures = &ReleaseAndRecreateDeviceLostResources});
}

void UninstallRuntimeServices()
{
    SetLogPlayerSettingsQuery(nullptr);
    TimeManager::SetRealtimeSource(nullptr);
    ArchiveStorageReader::SetClock(nullptr);
    TimeManager::SetInteractiveQuery(nullptr);
    NetworkManager::SetQuitRequestedQuery(nullptr);
    SetNativePluginPathResolver(nullptr);
    BuildSettings::SetLoadNativePluginFunction(nullptr);
    SetPluginD3DQueries(PluginD3DQueries());
    UninstallVRPlayerHooks();
    SetGfxDeviceResourceReloadHooks(GfxDeviceResourceReloadHooks());
    // The stack walker stays: a crash or a log entry during the last clean-up steps still
    // gets its trace.
}

void InstallGUIClientCalls()
{
    // The GUI repaint clears the input manager's text-field flag (set again by a focused field).
    GetGUIClientCalls().clearTextFieldInput = []
    {
        if (InputManager* input = GetInputManager())
            input->SetTextFieldInput(false);
    };
    // Scripts read and write the flag (GUIUtility.textFieldInput) and the system clipboard's
    // text (GUIUtility.systemCopyBuffer).
    GetGUIClientCalls().getTextFieldInput = []
    {
        InputManager* input = GetInputManager();
        return input != nullptr && input->GetTextFieldInput();
    };
    GetGUIClientCalls().setTextFieldInput = [](bool value)
    {
        if (InputManager* input = GetInputManager())
            input->SetTextFieldInput(value);
    };
    GetGUIClientCalls().getCopyBuffer = &GetClipboardText;
    GetGUIClientCalls().setCopyBuffer = &SetClipboardText;
}

void InstallPlayerSettingsQueries()
{
    PlayerSettings::SetGraphicsQueries(&IsGfxDevice, []
                                       { return IsGfxDevice() && GetGraphicsCaps().SRGBFrameBufferSupport; });
    // The player settings' default cursor becomes the hardware cursor.
    PlayerSettings::SetDefaultCursorHook(&SetDefaultCursorFromSettings);
}

void UninstallPlayerSettingsQueries()
{
    PlayerSettings::SetDefaultCursorHook(nullptr);
}
