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
// The end-of-frame step as a plain callback.
void RendererSceneEndFrameCallback();

// The cameras' clean-up step at engine clean-up.
void CleanupCameras();
int GetCameraCleanupCount();
