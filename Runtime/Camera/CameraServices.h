#pragma once
// The camera subsystem's services that start-up, shutdown and the frame loop call: the render
// manager and the renderer scene (their own headers), the end-of-frame callback and the
// cameras' clean-up.

#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Rendering/RendererScene.h"

// The end-of-frame step (the scene's one-frame renderers go) as a plain callback; registered
// as an engine-wide callback by the engine's graphics initialisation.
void RendererSceneEndFrameCallback();

// Engine start-up: creates the render manager (installed as the cameras' manager, so that
// cameras loaded with the first scene join its lists) and the renderer scene.
void InitializeCameraServices();

// The cameras' clean-up step at engine clean-up: the render manager and the renderer scene
// are destroyed.
void CleanupCameras();
int GetCameraCleanupCount();
