#pragma once
// The GI debug view: over each camera's picture, one GI snapshot texture of the selected
// renderer's system (full width, one-pixel white border) with the renderer's real-time
// lightmap layout as a wireframe on top, and the renderer's world bounds outlined in the
// scene. Scripts pick the texture type and step the selection by renderer or by system, or
// let it step every two seconds (cycle mode). One engine-wide state; main thread only.

#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Math/Rect.h"
#include "Runtime/Foundation/Utilities/Hash128.h"

#include <cstdint>
#include <vector>

class GfxDevice;
class MeshRenderer;
class Object;
class Texture2D;

struct GIDebugRendererItem
{
    Object* object = nullptr; // the renderer or terrain, none when it cannot be loaded
    Hash128 systemHash;       // input-system hash of its system
};
typedef std::vector<GIDebugRendererItem> GIDebugRendererList;

class GIDebugVisualisation
{
public:
    GIDebugVisualisation() = default;
    ~GIDebugVisualisation();
    GIDebugVisualisation(const GIDebugVisualisation&) = delete;
    GIDebugVisualisation& operator=(const GIDebugVisualisation&) = delete;

    // Switching resets the selection and the texture; switching on (or on again) starts the
    // timer and selects the item at the current index.
    void SetCycleMode(bool on);
    // Moves the selection by steps items, wrapping inside the list.
    void StepRenderers(int steps);
    // Moves the selection by steps systems: to the next item of another system each time.
    void StepSystems(int steps);
    void ResetTexture();
    // Remakes the texture when the selected system's snapshot hash changed.
    void UpdateTexture();
    // Draws the view for the current camera (nothing outside play or without the GI runtime).
    void Render();

    int32_t renderer = 0; // instance ID of the selected mesh renderer or terrain
    int32_t texType = 3;
    Hash128 systemHash;
    Hash128 snapshotHash;
    Texture2D* texture = nullptr; // owned
    int32_t filterMode = 0;
    bool cycleMode = false;
    bool paused = false;
    int32_t index = 0;
    float interval = 2.0f;
    double nextStepTime = 0.0;

private:
    void Select(const GIDebugRendererList& list, int item);
};

bool HasGIDebugVisualisation();
GIDebugVisualisation& GetGIDebugVisualisation();
// The state's life (the start-up list's callbacks; tests call them directly).
void CreateGIDebugVisualisation();
void DestroyGIDebugVisualisation();
// The clock of cycle mode, seconds since start-up (null: GetTimeSinceStartup).
typedef double (*GIDebugClock)();
void SetGIDebugVisualisationClock(GIDebugClock clock);
// The camera render step's call: the view over the camera's picture when the state exists.
void RenderGIDebugVisualisationForCamera();

// Every renderer of the lightmap settings' scene mapping, a chunked terrain once.
GIDebugRendererList CollectGIDebugRenderers();

void DrawGIDebugVisualisation(Object* rendererObject, Texture2D* texture, int texType, float scale);
// The box grown by 1 % of each extent on each side, as 12 lines in the bounds colour.
void DrawGIDebugBounds(const AABB& bounds);
void DrawGIDebugTextureOverlay(Texture2D* texture, Object* rendererObject, int texType, float scale);
bool DrawGIDebugTextureView(GfxDevice& device, Texture2D& texture, float scale, const ColorRGBAf& borderColor,
                            int texType);
void DrawGIDebugRendererUVs(MeshRenderer& renderer);
// The texture's viewport (5, 5, w, h) and the border's (4, 4, w + 2, h + 2) for a texture of
// tw x th on a screen of sw x sh, the width a fraction scale of the screen's.
void CalculateGIDebugViewports(int textureWidth, int textureHeight, int screenWidth, int screenHeight,
                               float scale, RectInt& textureViewport, RectInt& borderViewport);
