#pragma once
// The canvas UI module: its one entry point RegisterModule_UI hands the module manager the
// class registration (CanvasRenderer 222, CanvasGroup 225, Canvas 223, in that order), the
// script bindings (Canvas, CanvasGroup, CanvasRenderer, RectTransformUtility), the initialisation and the
// clean-up. The initialisation sets the canvas frame hooks (the player-loop slots
// kPlayerLoopCanvasPreMainThreadJob to kPlayerLoopCanvasPostLateUpdate2), the standalone-camera
// callback and the device-reset callback; the clean-up takes them away again. Main thread only.

#include <cstdint>

class Camera;

extern "C" void RegisterModule_UI();

// The module's class callback.
void RegisterUIClasses();
// The script bindings, registered by the module's binding callback in this order.
struct BindingTable;
const BindingTable& GetCanvasBindingTable();
const BindingTable& GetCanvasGroupBindingTable();
const BindingTable& GetCanvasRendererBindingTable();
const BindingTable& GetRectTransformUtilityBindingTable();
void InstallCanvasFrameHooks();
void RemoveCanvasFrameHooks();

// The frame hooks, in slot order.
// kPlayerLoopCanvasPreMainThreadJob: world-space canvases hand their batches to the scene
// (depth-test mode 4).
void EmitWorldSpaceCanvases();
// kPlayerLoopCanvasPostMainThreadJob: screen-space camera canvases hand their batches to their
// cameras (mode 4).
void EmitCameraCanvases();
// kPlayerLoopCanvasRender: overlay canvases draw over the whole screen (mode 8).
void DrawOverlayCanvases();
// kPlayerLoopCanvasInput: every listed canvas fits itself to the screen.
void FitCanvasesToScreen();
// kPlayerLoopCanvasPostLateUpdate: screen-space camera canvases follow their cameras.
void CanvasesFollowCameras();
// kPlayerLoopCanvasPostLateUpdate2: the scripts' "SendWillRenderCanvases", then every listed
// canvas updates its batches.
void UpdateCanvasBatches();

// A camera rendered on request: world-space canvases and the canvases of that camera.
void OnStandaloneCameraRender(const Camera& camera);
// Every loaded canvas releases its buffers and rebuilds everything on the next frame.
void OnCanvasDeviceReset();
// The value the UI shaders read as "zelva_GUIZTestMode".
void SetGUIZTestMode(float mode);
