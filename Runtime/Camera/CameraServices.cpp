#include "Runtime/Camera/CameraServices.h"

namespace
{
int s_CameraCleanups = 0;
} // namespace

void RendererScene::BeginFrame()
{
    m_InsideFrame = true;
}

void RendererScene::EndFrame()
{
    m_InsideFrame = false;
    ++m_FramesEnded;
}

RendererScene& GetRendererScene()
{
    static RendererScene scene;
    return scene;
}

void RendererSceneEndFrameCallback()
{
    GetRendererScene().EndFrame();
}

void RenderManager::RenderOffscreenCameras()
{
    ++m_OffscreenPasses;
}

void RenderManager::RenderCameras(int)
{
    ++m_OnscreenPasses;
}

void RenderManager::RenderCamerasBatchMode()
{
    ++m_BatchModePasses;
}

void RenderManager::OnScreenSizeChanged()
{
    ++m_ScreenSizeChanges;
}

RenderManager& GetRenderManager()
{
    static RenderManager manager;
    return manager;
}

void CleanupCameras()
{
    ++s_CameraCleanups;
}

int GetCameraCleanupCount()
{
    return s_CameraCleanups;
}
