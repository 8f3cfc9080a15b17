#pragma once
// The built-in blit of the core/ES device: a small GLSL program that draws one textured
// triangle covering the viewport, used to copy a texture (or a rectangle of it) into the
// current framebuffer with scaling. The framebuffer manager owns one entry per variant.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>

class GfxDeviceGLES;
class GLESApi;

enum GLESBlitVariant
{
    kGLESBlitOpaque = 0, // writes the colour with alpha 1
    kGLESBlitCopy = 1,   // copies the texel unchanged
    kGLESBlitVariantCount = 2,
};

struct GLESBlitProgram
{
    uint32_t program = 0;
    uint32_t vertexBuffer = 0;
    uint32_t indexBuffer = 0;
    int textureLocation = -1;
    int uvOffsetAndScaleLocation = -1;
    const DeviceDepthState* depth = nullptr;
    const DeviceStencilState* stencil = nullptr;
    const DeviceBlendState* blend = nullptr;
    const DeviceRasterState* raster = nullptr;
};

// The two stage texts of a variant as they are compiled at `apiLevel`: on core levels,
// whose compilers need a version, "#version 100\n" goes in front.
const char* GetGLESBlitVertexText();
const char* GetGLESBlitFragmentTemplate();
void GetGLESBlitTexts(int variant, int apiLevel, char* vertex, size_t vertexSize, char* fragment,
                      size_t fragmentSize);

// Makes the program of the variant with its geometry and fixed states, once; true when the
// entry has a program.
bool CreateGLESBlitProgram(GLESBlitProgram& entry, int variant, GfxDeviceGLES& device);
// Draws the triangle with the source texture on unit 0 and the texture coordinate offset
// (x, y) and scale (z, w).
void DrawGLESBlit(GLESBlitProgram& entry, GfxDeviceGLES& device, TextureID texture,
                  const float uvOffsetAndScale[4]);
// Copies the source rectangle (texels) of the texture into the destination rectangle of the
// current framebuffer; the viewport and the scissor test come back as they were.
void BlitGLESTexture(GLESBlitProgram& entry, GfxDeviceGLES& device, int textureWidth, int textureHeight,
                     TextureID texture, int sourceX, int sourceY, int sourceWidth, int sourceHeight,
                     int destX, int destY, int destWidth, int destHeight);
// The offset and scale of a source rectangle: (x / width, y / height, w / width, h / height).
void GetGLESBlitUVOffsetAndScale(int textureWidth, int textureHeight, int x, int y, int width, int height,
                                 float out[4]);
// Deletes the program and buffers and clears the entry.
void ReleaseGLESBlitProgram(GLESBlitProgram& entry, GLESApi& api);
