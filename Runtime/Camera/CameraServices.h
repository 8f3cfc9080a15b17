#pragma once
// The camera subsystem's services that start-up, shutdown and the frame loop call: the
// cameras' clean-up and the renderer scene's per-frame preparation and end of frame.

class RendererScene
{
public:
    void BeginFrame();
    // Registered as an engine-wide callback by the engine's graphics initialisation.
    void EndFrame();
    bool IsInsideFrame() const { return m_InsideFrame; }
    int GetFramesEnded() const { return m_FramesEnded; }

private:
    bool m_InsideFrame = false;
    int m_FramesEnded = 0;
};

RendererScene& GetRendererScene();

// The render passes the frame loop runs. Without camera components in this build, each pass
// renders nothing and only counts.
class RenderManager
{
public:
    void RenderOffscreenCameras();
    // 0: the on-screen cameras of the frame.
    void RenderCameras(int displayIndex);
    // Batch mode: the cameras' work without drawing.
    void RenderCamerasBatchMode();
    void OnScreenSizeChanged();
    int GetOffscreenPassCount() const { return m_OffscreenPasses; }
    int GetOnscreenPassCount() const { return m_OnscreenPasses; }
    int GetBatchModePassCount() const { return m_BatchModePasses; }
    int GetScreenSizeChangeCount() const { return m_ScreenSizeChanges; }

private:
    int m_OffscreenPasses = 0;
    int m_OnscreenPasses = 0;
    int m_BatchModePasses = 0;
    int m_ScreenSizeChanges = 0;
};
RenderManager& GetRenderManager();
// The end-of-frame step as a plain callback.
void RendererSceneEndFrameCallback();

// The cameras' clean-up step at engine clean-up.
void CleanupCameras();
int GetCameraCleanupCount();
