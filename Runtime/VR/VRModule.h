#pragma once
// The VR module: one current device (GetIVRDevice), created from the player settings and the
// command line when the graphics device is being created, replaced at a frame start when a
// script or a scene load asks for another type, destroyed at the module clean-up.
// Main thread only.

class AwakeFromLoadQueue;
class VRDevice;
// The device types (VRDevice.h). Scripts may pass any int: a value outside the types is kept
// as it is and gets the none device.
enum VRDeviceType : int;

// The load modes of the scene integration that the module acts on. The scene loader numbers
// them and passes its own values; any other value leaves the device alone.
enum VRSceneLoadMode : int
{
    kVRSceneLoadRestoreCameras = 0, // the cameras' transforms are restored
    kVRSceneLoadStartDevice = 2,    // the device starts, or the configured type is asked for
    kVRSceneLoadStopDevice = 3,     // the device stops
    kVRSceneLoadStartDevice2 = 4    // as kVRSceneLoadStartDevice
};

// The player's pause state as the module reads it, in the player's own numbering.
enum VRPlayerPause : int
{
    kVRPlayerRunning = 0,
    kVRPlayerPausing = 1, // paused at the message loop's next idle pass
    kVRPlayerPaused = 2
};

// Adds the module's callbacks to the module manager: an empty class registration, the
// script bindings, the initialisation and the clean-up (DestroyVRDevice).
extern "C" void RegisterModule_VR();

// Registers the creation of the configured device with the list run while the graphics
// device is created, the device's AfterGraphicsInitialized with the end of engine graphics
// initialisation, its BeforeShutdown with the player's clean-up, OnVRSceneLoaded with the
// scene integration, RecreatePendingVRDevice with the frame slot kPlayerLoopVRFrameStart, and
// the request function.
void InitializeVRModule();
// Undoes InitializeVRModule's registrations (tests; the player keeps them for the run).
void ShutdownVRModule();

// The module's current device (the one GetIVRDevice answers while the module owns it), or
// null.
VRDevice* GetVRDevice();

// Destroys the current device, creates the one of the type (none for a type without a
// device or when its Initialize fails), installs it and, for a type other than kVRDeviceNone,
// fills the frame slots kPlayerLoopVRPostLateUpdate, kPlayerLoopVRPostLateUpdate2 and
// kPlayerLoopVRPostRender.
void CreateVRDevice(VRDeviceType type);
// Empties the frame slots, waits for the render thread to finish with the device, deletes
// it; always ends with no device installed.
void DestroyVRDevice();
// kVRDeviceNone while unit tests run; else the name "oculus" (project VR-supported) or
// "none", replaced by "-vrmode"'s value, lower-cased, "stereo" when the player asks for
// stereoscopic 3D; the type of that name among the five, kVRDeviceNone for any other.
VRDeviceType GetConfiguredVRDeviceType();
// Logs "Virtual Reality is not supported ..." in a project without VR; else records a
// request for a type below kVRDeviceTypeCount that is forced or differs from the current one.
void RequestVRDevice(VRDeviceType type, bool force);
// Frame slot kPlayerLoopVRFrameStart: carries out a pending request unless the player is
// paused or the graphics device is the null device.
void RecreatePendingVRDevice();
// Scene integration of the scene with the handle: what each VRSceneLoadMode says.
void OnVRSceneLoaded(int sceneHandle, AwakeFromLoadQueue& objects, VRSceneLoadMode loadMode);
// Whether a request is pending, and its type (tests).
bool IsVRDeviceRequestPending();
VRDeviceType GetRequestedVRDeviceType();

// The player settings' "virtualRealitySupported" (false without settings).
bool IsVRSupportedByProject();

// What the module asks the player: its pause state, a VRPlayerPause value (the player's own
// query returns its int). The player installs it at start-up; without it the player counts as
// running.
typedef int (*VRPlayerPauseQuery)();
void SetVRPlayerPauseQuery(VRPlayerPauseQuery query);
VRPlayerPause GetVRPlayerPause();

// The internal calls of "ZelvaEngine.VR" (VRSettings, VRDevice, InputTracking).
void RegisterVRBindings();
