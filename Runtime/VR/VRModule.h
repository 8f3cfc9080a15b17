#pragma once
// The VR module: one current device (GetIVRDevice), created from the player settings and the
// command line when the graphics device is being created, replaced at a frame start when a
// script or a scene load asks for another type, destroyed at the module clean-up.
// Main thread only.

class AwakeFromLoadQueue;
class VRDevice;

// Adds the module's callbacks to the module manager: an empty class registration, the
// script bindings, the initialisation and the clean-up (DestroyVRDevice).
extern "C" void RegisterModule_VR();

// Registers the creation of the configured device with the list run while the graphics
// device is created, the device's AfterGraphicsInitialized with the end of engine graphics
// initialisation, its BeforeShutdown with the player's clean-up, OnVRSceneLoaded with the
// scene integration, RecreatePendingVRDevice with frame slot 39, and the request function.
void InitializeVRModule();
// Undoes InitializeVRModule's registrations (tests; the player keeps them for the run).
void ShutdownVRModule();

// The module's current device (the one GetIVRDevice answers while the module owns it), or
// null.
VRDevice* GetVRDevice();

// Destroys the current device, creates the one of the type (none for a type without a
// device or when its Initialize fails), installs it and, for a type other than 0, fills frame
// slots 38, 40 and 41.
void CreateVRDevice(int type);
// Empties the frame slots, waits for the render thread to finish with the device, deletes
// it; always ends with no device installed.
void DestroyVRDevice();
// 0 while unit tests run; else the name "oculus" (project VR-supported) or "none", replaced
// by "-vrmode"'s value, lower-cased, "stereo" when the player asks for stereoscopic 3D; the
// index of the name among the five, 0 for any other.
int GetConfiguredVRDeviceType();
// Logs "Virtual Reality is not supported ..." in a project without VR; else records a
// request for a type below 5 that is forced or differs from the current one.
void RequestVRDevice(int type, bool force);
// Frame slot 39: carries out a pending request unless the player is paused or the graphics
// device is the null device.
void RecreatePendingVRDevice();
// Scene integration: 0 restores the camera transforms; 2 and 4 start the device (or ask for
// the configured type); 3 stops it.
void OnVRSceneLoaded(int scene, AwakeFromLoadQueue& objects, int loadMode);
// Whether a request is pending, and its type (tests).
bool IsVRDeviceRequestPending();
int GetRequestedVRDeviceType();

// The player settings' "virtualRealitySupported" (false without settings).
bool IsVRSupportedByProject();

// What the module asks the player: its pause state (0 running, 2 paused). The player installs
// it at start-up; without it the player counts as running.
typedef int (*VRPlayerPauseQuery)();
void SetVRPlayerPauseQuery(VRPlayerPauseQuery query);
int GetVRPlayerPause();

// The internal calls of "ZelvaEngine.VR" (VRSettings, VRDevice, InputTracking).
void RegisterVRBindings();
