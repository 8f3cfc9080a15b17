#pragma once
// Grab passes: a copy of the current render target in a temporary texture of the pool,
// published under the pass's grab name. A named grab is copied once per camera rendering
// (later passes of that name reuse it); an unnamed grab copies every time and hands its
// previous texture back to the pool. The render loops release the textures when a camera
// has finished rendering.

namespace ShaderLab
{
class Pass;

// What a grab needs of the camera that is rendering: the size of the active render
// texture (or the camera rectangle, each side rounded), whether it renders in HDR, and its
// render rectangle rounded to integers: the area copied into the grab texture.
struct GrabPassCamera
{
    int width = 0;
    int height = 0;
    bool hdr = false;
    int copyX = 0;
    int copyY = 0;
    int copyWidth = 0;
    int copyHeight = 0;
};
// Fills the rendering camera's description; false when no camera is rendering. The camera
// layer installs it (none: grab passes do nothing).
using GrabPassCameraProvider = bool (*)(GrabPassCamera& camera);
void SetGrabPassCameraProvider(GrabPassCameraProvider provider);

// The instance ID of the pooled texture holding the grab for the name (-1: unnamed), copied now unless a grab
// of that name was already made for this camera; -1 without a pool.
int GrabPassTexture(const GrabPassCamera& camera, int grabName);
// Hands the unnamed grab texture and every named one back to the pool.
void ReleaseGrabPassTextures();
// Forgets them without releasing (the pool goes away by itself at quit).
void ForgetGrabPassTextures();
int GetNamedGrabPassTextureCount();

// Applies a grab pass: with a camera rendering, its texture is grabbed. Returns the texture's instance ID,
// or -1 when nothing was grabbed.
int ApplyGrabPass(const Pass& pass);
} // namespace ShaderLab
