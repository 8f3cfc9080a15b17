#include "Runtime/Camera/CameraServices.h"

#include "Runtime/Camera/Skybox.h"

namespace
{
int s_CameraCleanups = 0;
} // namespace

void RendererSceneEndFrameCallback()
{
    if (RendererSceneExists())
        GetRendererScene().ClearFrameRenderers();
}

void InitializeCameraServices()
{
    CreateRenderManager();
    GetRendererScene();
}

void CleanupCameras()
{
    ++s_CameraCleanups;
    DestroyRenderManager();
    DestroyRendererScene();
    ReleaseSkyboxBuffers();
}

int GetCameraCleanupCount()
{
    return s_CameraCleanups;
}
