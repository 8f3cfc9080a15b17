#pragma once
// Rendering a camera outside the frame's camera loop: a script's render now (with or without a
// replacement shader, with or without putting the previous render state back), the set-up for
// immediate drawing, the six faces of a cube map from the camera's position, and stereo
// rendering through the VR device (one cull, one render per eye). The Camera members live in
// CameraStandaloneRender.cpp; this header holds the render-state snapshot that lighting code
// uses as well and the cube-face matrices.

#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Math/Rect.h"
#include "Runtime/Foundation/Math/Vector3.h"

#include <cstdint>

namespace ShaderLab
{
class ShaderPassContext;
}

// The device and render-manager state a standalone render changes.
struct SavedCameraRenderState
{
    RectInt viewport;
    int32_t currentCamera = 0;       // instance ID, 0 for none
    int32_t activeRenderTexture = 0; // instance ID, 0 for the screen
    bool sRGBWrite = false;
    Matrix4x4f view;
    Matrix4x4f world;
    Matrix4x4f projection;
};
void SaveCameraRenderState(SavedCameraRenderState& state);
// The saved camera becomes current again (and sets itself up) when it still exists, else no
// camera is current; then the render texture, sRGB writes, viewport and matrices come back.
void RestoreCameraRenderState(const SavedCameraRenderState& state, ShaderLab::ShaderPassContext& context);

// Cube faces 0-5 are +X, -X, +Y, -Y, +Z, -Z; bit f of a face mask renders face f.
enum
{
    kCubeFaceCount = 6,
    kCubeFaceMaskAll = 63
};
// The world-to-camera matrix of a cube face seen from `position`.
void GetCubemapFaceViewMatrix(int face, const Vector3f& position, Matrix4x4f& out);

// Installs the camera layer's real-time reflection-probe rendering (cube faces through
// StandaloneRenderToCubemap, card probes through StandaloneRender, the cube convolution and
// blend passes) and the skybox draw of the ambient probe; the player calls it at start-up.
void InstallCameraLightingHooks();
// Uninstalls both and destroys the probe camera (player clean-up).
void RemoveCameraLightingHooks();
