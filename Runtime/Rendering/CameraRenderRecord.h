#pragma once
// The record of one camera render: what the render pipeline reads besides the view's own
// values (the scene's ambient, its lights as records, the quality level, the light-map,
// graphics and build settings' values and the camera's command-buffer service). It sits below
// the render loop so that the culling and the shadows read it without the loop. Main thread
// only.

#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Math/Vector4.h"
#include "Runtime/Lighting/LightRenderData.h"

class CameraView;
class GraphicsSettings;
class LightmapSettings;
class Texture2D;
struct QualitySetting;

// What one render of a camera reads besides the view's own values. The camera library builds it
// before each render (Camera::BuildRenderRecord), the loop carries it, and the pipeline reads its
// inputs from it rather than from the managers' globals: the culling and the shadows reach it
// through the view (CameraView::GetRenderRecord), the loops through the loop they are handed.
struct CameraRenderRecord
{
    // Runs the command buffers attached to the view for one of its render events (the camera's
    // render services); null runs none.
    void (*executeCommandBuffers)(CameraView& camera, int eventType) = nullptr;
    // The scene's ambient, when there are render settings: their final spherical-harmonics
    // probe (all zero without settings) and the legacy constants the device's built-in values
    // take (the sky colour halved, the sky, equator and ground colours).
    bool hasAmbient = false;
    float ambientProbe[27] = {};
    Vector4f ambientHalfSky, ambientSky, ambientEquator, ambientGround;
    // The flat ambient colour (sky colour times intensity, linear; zero without settings), which
    // the deferred loops' final pass takes, and the render settings' default spot cookie.
    ColorRGBAf ambientFlat = ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
    Texture2D* defaultSpotCookie = nullptr;
    // The scene's lights: the light manager's records (empty without it).
    LightRenderRecords lights;
    // The current quality level's pixel light count (0 without quality settings) and shadows
    // (0 none, 1 hard only, 2 all; 2 without quality settings).
    int pixelLightCount = 0;
    int qualityShadows = 2;
    // The current quality level itself (null without quality settings), whose shadow
    // projection, distance, cascades and soft vegetation the shadows and the pass choice read.
    const QualitySetting* quality = nullptr;
    // The light-map settings (null without them) and whether they hold light probes.
    const LightmapSettings* lightmaps = nullptr;
    bool lightProbesAvailable = false;
    // The graphics settings (null without them): the shaders of the deferred passes.
    const GraphicsSettings* graphics = nullptr;
    // The project's dynamic-batching switch of the build settings (on without them).
    bool dynamicBatching = true;
};

