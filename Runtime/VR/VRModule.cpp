/*
 * Keeps one current VR device and takes it through its life: creation from the settings or from a
 * request, frame hooks, scene events and deletion. A request is only recorded;
 * RecreatePendingVRDevice carries it out at a frame start, so the device is not swapped under the
 * script or scene load that asked for it. Creation and deletion both go through InstallDevice,
 * which keeps the module's pointer equal to the one given to SetIVRDevice. InitializeVRModule has
 * to run before a request can be recorded, since it sets the request function.
 */
#include "Runtime/VR/VRModule.h"

#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Foundation/Strings/AsciiCase.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/GameManagers/PlayerSettings.h"
#include "Runtime/Objects/Modules/GlobalCallbacks.h"
#include "Runtime/Objects/Modules/ModuleManager.h"
#include "Runtime/PlayerShell/CommandLine.h"
#include "Runtime/PlayerShell/PlayerLoopCallbacks.h"
#include "Runtime/PlayerShell/PlayerPrefs.h"
#include "Runtime/VR/VRDevice.h"
#include "Runtime/VR/VRDeviceOculus.h"

#include <cstring>
#include <string>

namespace
{
// Owned by the module; InstallDevice is the one place that writes it.
VRDevice* s_Device = nullptr;
bool s_RequestPending = false;
// Keeps its value after the request has been carried out, so it counts only while s_RequestPending
// is true.
VRDeviceType s_RequestedType = kVRDeviceNone;
VRPlayerPauseQuery s_PauseQuery = nullptr;

typedef void (*RequestFunction)(VRDeviceType type);
// Null before InitializeVRModule and again after ShutdownVRModule; requests made then are dropped.
RequestFunction s_RequestFunction = nullptr;

// A later request overwrites one still pending: split and then oculus before the next frame start
// creates only the oculus device.
void RecordRequest(VRDeviceType type)
{
    s_RequestPending = true;
    s_RequestedType = type;
}

// The frame hooks of a stereo, split or head-set device and the callbacks registered at
// initialisation: each does nothing without a device.
void DeviceBeginFrame()
{
    if (s_Device != nullptr)
        s_Device->BeginFrame();
}
void DeviceUpdatePoses()
{
    if (s_Device != nullptr)
        s_Device->UpdatePoses();
}
void DeviceEndFrame()
{
    if (s_Device != nullptr)
        s_Device->EndFrame();
}
void DeviceAfterGraphicsInitialized()
{
    if (s_Device != nullptr)
        s_Device->AfterGraphicsInitialized();
}
void DeviceBeforeShutdown()
{
    if (s_Device != nullptr)
        s_Device->BeforeShutdown();
}
void CreateConfiguredVRDevice()
{
    CreateVRDevice(GetConfiguredVRDeviceType());
}

// Pairs each slot with the function that CreateVRDevice puts there; the two lists must stay in
// step, or a slot stays filled after its device has gone.
void ClearFrameSlots()
{
    ClearPlayerLoopSlot(kPlayerLoopVRPostLateUpdate, &DeviceBeginFrame);
    ClearPlayerLoopSlot(kPlayerLoopVRPostLateUpdate2, &DeviceUpdatePoses);
    ClearPlayerLoopSlot(kPlayerLoopVRPostRender, &DeviceEndFrame);
}

void RegisterVRClasses(ClassRegistrationContext&) {}

void InitializeVRModuleCallback(ModuleManager&)
{
    InitializeVRModule();
}

const char* const kNotSupported =
    "Virtual Reality is not supported in this project. Enable Virtual Reality Supported in Player Settings.";

VRDeviceType CurrentDeviceType()
{
    return s_Device != nullptr ? static_cast<VRDeviceType>(s_Device->GetDeviceType()) : kVRDeviceNone;
}

// Null means that the type has no device here, none included; CreateVRDevice then falls back to
// VRDeviceNone. The kMemVR label used here is the one the deletions pass to delete_internal.
VRDevice* MakeDevice(VRDeviceType type)
{
    switch (type)
    {
    case kVRDeviceStereo:
        return new (kMemVR, false, 16, __FILE__, __LINE__) VRDeviceStereo();
    case kVRDeviceSplit:
        return new (kMemVR, false, 16, __FILE__, __LINE__) VRDeviceSplit();
    case kVRDeviceOculus:
        return new (kMemVR, false, 16, __FILE__, __LINE__) VRDeviceOculus();
    default:
        return nullptr;
    }
}

void InstallDevice(VRDevice* device)
{
    s_Device = device;
    SetIVRDevice(device);
}

// The scene-awake callbacks pass the load mode as the int the scene loader keeps.
void OnSceneAwake(int sceneHandle, AwakeFromLoadQueue& objects, int loadMode)
{
    // The enum has int as its fixed underlying type, so any loader value converts unchanged, and
    // one without a case ends in the default branch of OnVRSceneLoaded.
    OnVRSceneLoaded(sceneHandle, objects, static_cast<VRSceneLoadMode>(loadMode));
}
} // namespace

extern "C" void RegisterModule_VR()
{
    ModuleManager& modules = ModuleManager::Get();
    modules.AddRegisterClassesCallback(&RegisterVRClasses);
    modules.AddRegisterICallsCallback(&RegisterVRBindings);
    modules.AddInitCallback(&InitializeVRModuleCallback);
    modules.AddCleanupAllModulesCallback(&DestroyVRDevice);
}

void InitializeVRModule()
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.createGfxDevice.Register(&CreateConfiguredVRDevice);
    callbacks.initializedEngineGraphics.Register(&DeviceAfterGraphicsInitialized);
    callbacks.playerQuit.Register(&DeviceBeforeShutdown);
    callbacks.beforeSceneAwake.Register(&OnSceneAwake);
    SetPlayerLoopSlot(kPlayerLoopVRFrameStart, &RecreatePendingVRDevice);
    s_RequestFunction = &RecordRequest;
}

// Leaves the device itself in place: deleting it is DestroyVRDevice's work. A pending request is
// dropped, because nothing carries it out once the frame-start slot is empty.
void ShutdownVRModule()
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.createGfxDevice.Unregister(&CreateConfiguredVRDevice);
    callbacks.initializedEngineGraphics.Unregister(&DeviceAfterGraphicsInitialized);
    callbacks.playerQuit.Unregister(&DeviceBeforeShutdown);
    callbacks.beforeSceneAwake.Unregister(&OnSceneAwake);
    ClearPlayerLoopSlot(kPlayerLoopVRFrameStart, &RecreatePendingVRDevice);
    s_RequestFunction = nullptr;
    s_RequestPending = false;
    s_RequestedType = kVRDeviceNone;
}

VRDevice* GetVRDevice()
{
    return s_Device;
}

void CreateVRDevice(VRDeviceType type)
{
    DestroyVRDevice();
    VRDevice* device = MakeDevice(type);
    // Installed before Initialize runs, so that code reached from that call already finds the
    // device through GetVRDevice.
    InstallDevice(device);
    if (device == nullptr)
    {
        // The none device gets no Initialize call. Setting the type to none as well keeps the
        // frame slots below empty.
        device = new (kMemVR, false, 16, __FILE__, __LINE__) VRDeviceNone();
        type = kVRDeviceNone;
    }
    else if (!device->Initialize())
    {
        printf_console("[VRDevice] Initialization of device %s failed.\n", GetDeviceTypeName(type));
        delete_internal(device, kMemVR);
        // Clears both pointers at once, so that neither refers to the deleted device while the
        // none device is being constructed.
        InstallDevice(nullptr);
        device = new (kMemVR, false, 16, __FILE__, __LINE__) VRDeviceNone();
        type = kVRDeviceNone;
    }
    InstallDevice(device);
    if (type != kVRDeviceNone)
    {
        printf_console("[VRDevice] Successfully created device %s.\n", GetDeviceTypeName(type));
        SetPlayerLoopSlot(kPlayerLoopVRPostLateUpdate, &DeviceBeginFrame);
        SetPlayerLoopSlot(kPlayerLoopVRPostLateUpdate2, &DeviceUpdatePoses);
        SetPlayerLoopSlot(kPlayerLoopVRPostRender, &DeviceEndFrame);
    }
}

void DestroyVRDevice()
{
    if (s_Device != nullptr)
    {
        ClearFrameSlots();
        // No render-thread call into the device may still be queued when it goes.
        if (IsGfxDevice())
        {
            GfxDevice& device = GetGfxDevice();
            device.WaitOnCPUFence(device.InsertCPUFence());
        }
        // The device stays installed while it is deleted: its clean-up still sends the
        // render-thread events that close the head-set's window and shut its kit down (and
        // waits for them).
        delete_internal(s_Device, kMemVR);
    }
    InstallDevice(nullptr);
}

// Later steps win over earlier ones: the project setting, then "-vrmode", then stereoscopic 3D.
// With VR support on and "-vrmode Split", the name goes from "oculus" to "Split" to "split"; with
// stereoscopic 3D on too, "stereo" replaces it.
VRDeviceType GetConfiguredVRDeviceType()
{
    if (IsRunningUnitTests())
        return kVRDeviceNone;
    const PlayerSettings* settings = GetPlayerSettings();
    std::string name = settings != nullptr && settings->virtualRealitySupported ? "oculus" : "none";
    if (HasARGV("vrmode"))
        name = GetFirstValueForARGV("vrmode");
    ToLowerASCII(name);
    if (settings != nullptr && settings->m_Stereoscopic3D &&
        PlayerPrefs::GetInt("Screenmanager Stereo 3D", 1) != 0)
        name = "stereo";
    for (int type = kVRDeviceNone; type < kVRDeviceTypeCount; ++type)
        if (name == GetDeviceTypeName(type))
            return static_cast<VRDeviceType>(type);
    return kVRDeviceNone;
}

bool IsVRSupportedByProject()
{
    const PlayerSettings* settings = GetPlayerSettings();
    return settings != nullptr && settings->virtualRealitySupported;
}

// The type is compared with the device in use, not with a pending request: while oculus is current
// and split is pending, asking for oculus without force leaves the split request standing.
void RequestVRDevice(VRDeviceType type, bool force)
{
    if (!IsVRSupportedByProject())
    {
        ZELVA_LOG_WITH_FILE(kNotSupported, __LINE__, kLogModeWarning, 0);
        return;
    }
    // Negative values pass on to the creation, which gives them the none device.
    if (type < kVRDeviceTypeCount && (force || type != CurrentDeviceType()) && s_RequestFunction != nullptr)
        s_RequestFunction(type);
}

void RecreatePendingVRDevice()
{
    // Both early returns leave the request pending, so it is tried again at the next frame start.
    // kVRPlayerPausing does not hold it back.
    if (!s_RequestPending || GetVRPlayerPause() == kVRPlayerPaused)
        return;
    if (IsGfxDevice() && GetGfxDevice().GetRenderer() == kGfxRendererNull)
        return;
    if (s_Device != nullptr)
    {
        s_Device->StopForScene();
        s_Device->BeforeShutdown();
    }
    CreateVRDevice(s_RequestedType);
    if (s_Device != nullptr)
    {
        // The engine's graphics callback belongs to start-up, so a device created later gets its
        // call from here, before it is started for the scene.
        s_Device->AfterGraphicsInitialized();
        s_Device->StartForScene();
    }
    s_RequestPending = false;
}

void OnVRSceneLoaded(int sceneHandle, AwakeFromLoadQueue& objects, VRSceneLoadMode loadMode)
{
    if (s_Device == nullptr)
        return;
    switch (loadMode)
    {
    case kVRSceneLoadRestoreCameras:
        s_Device->RestoreCameraTransforms();
        break;
    case kVRSceneLoadStartDevice:
    case kVRSceneLoadStartDevice2:
    {
        const VRDeviceType configured = GetConfiguredVRDeviceType();
        if (configured == s_Device->GetDeviceType())
        {
            // When the project supports VR but the device is disabled, enabling it takes the place
            // of the StartForScene call.
            if (!IsVRSupportedByProject() || s_Device->GetEnabled())
                s_Device->StartForScene();
            else
                s_Device->SetEnabled(true);
        }
        else
        {
            s_Device->SetEnabled(false);
            // Goes straight to the request function, past the project check and the warning in
            // RequestVRDevice. The present device stays installed, disabled, until the request is
            // carried out.
            if (s_RequestFunction != nullptr)
                s_RequestFunction(configured);
        }
        break;
    }
    case kVRSceneLoadStopDevice:
        s_Device->StopForScene();
        break;
    default:
        break;
    }
}

bool IsVRDeviceRequestPending()
{
    return s_RequestPending;
}

VRDeviceType GetRequestedVRDeviceType()
{
    return s_RequestedType;
}

void SetVRPlayerPauseQuery(VRPlayerPauseQuery query)
{
    s_PauseQuery = query;
}

VRPlayerPause GetVRPlayerPause()
{
    return s_PauseQuery != nullptr ? static_cast<VRPlayerPause>(s_PauseQuery()) : kVRPlayerRunning;
}

const char* GetDeviceTypeName(int type)
{
    static const char* const kNames[kVRDeviceTypeCount] = {"none", "stereo", "split", "oculus", "morpheus"};
    // The range is checked because the type may be any int: -1 and kVRDeviceTypeCount both give
    // "unknown". GetConfiguredVRDeviceType searches these same names, so their order has to match
    // the type values.
    return type >= 0 && type < kVRDeviceTypeCount ? kNames[type] : "unknown";
}
