#pragma once
// The one process-wide record of what the running graphics device can do. The device back
// ends fill it when the device is created; shaders, render textures, cameras and the
// script API read it. Before any back end runs it holds the defaults of the constructor.
// It lives in a library of its own beneath both the graphics device and the shader
// runtime, which both read it.

#include <cstdint>
#include <string>

enum
{
    kGraphicsCapsTextureFormatCount = 62,
    kGraphicsCapsRenderTextureFormatCount = 22,
    kGraphicsCapsDepthFormatCount = 3,
};

struct GraphicsCaps
{
    GraphicsCaps();

    // The five description texts: renderer, vendor, version, driver and a fifth one.
    std::string rendererString;
    std::string vendorString;
    std::string fixedVersionString;  // the API version ("1.0")
    std::string driverVersionString; // the driver's text ("NULL 1.0 [1.0]")
    std::string extraString;
    int vendorID = 0;
    int rendererID = 0;
    // 0 until a back end reports it: the anti-aliasing clamp then keeps the request.
    float videoMemoryMB = 0.0f;
    // Shader model x 10.
    int shaderCaps = 20;
    int maxTextureSize = 256;
    int maxRenderTextureSize = 128;
    int maxCubeMapSize = 0;
    int supportedRenderTargetCount = 1;
    int maxTexUnits = 8;
    int maxTexCoords = 0;
    int maxTexImageUnits = 0;
    // OpenGL version: legacy major x 10 + minor; the core/ES device its major and minor.
    int glVersion = 0;
    int glMajor = 0;
    int glMinor = 0;
    int glLevel = 0;
    int esLevel = 0;
    // Direct3D 9 shader versions; the Direct3D 11 feature-level index.
    uint32_t d3d9VertexShaderVersion = 0;
    uint32_t d3d9PixelShaderVersion = 0;
    int d3d11FeatureLevel = 0;
    // The OpenGL core/ES device accepts ES 2.0, ES 3.0 and ES 3.1 program texts on other
    // levels.
    bool glAcceptsES2Programs = false;
    bool glAcceptsES3Programs = false;
    bool glAcceptsES31Programs = false;

    bool supportsTextureFormat[kGraphicsCapsTextureFormatCount];
    bool supportsRenderTextureFormat[kGraphicsCapsRenderTextureFormatCount];
    // Bit n allows n samples; per render-texture format, linear then sRGB targets.
    uint32_t colorSampleCountMask[2][kGraphicsCapsRenderTextureFormatCount];
    uint32_t depthSampleCountMask[kGraphicsCapsDepthFormatCount];

    bool supportsRenderTextures = false;
    bool supportsRenderToCubemap = false;
    bool supportsStencil = false;
    bool supports3DTextures = false;
    bool supportsComputeShaders = false;
    bool supportsInstancing = false;
    bool supportsSparseTextures = false;
    bool supportsMultisampling = false;
    bool supportsNativeDepthTexture = false;
    bool supportsNativeShadowMap = false;
    bool supportsProceduralInstancing = false;
    bool supportsIndirectDraw = false;
    bool hasRenderTargetStencil = false;
    bool hasStencil = false;
    bool hasPrePassRenderLoop = false;  // derived
    bool hasDeferredRenderLoop = false; // derived
    // Non-power-of-two textures and render textures: 0 none, 1 restricted, 2 full.
    int npotSupport = 2;
    int npotRenderTextureSupport = 0;
    // Immediate mode and batching.
    bool hasNativeQuads = false;
    bool useGenericAttributesForImmediate = false;
    bool hasDynamicVBOForImmediate = false;
    // The device's colour byte order differs from the engine's (default vertex colours).
    bool usesOtherColorByteOrder = false;
    uint32_t dynamicBatchingChannelMask = 0;

    // The player's own flags.
    bool hasStereoscopic3D = false;
    // A full-screen request may be served by a window covering the monitor (Direct3D 9).
    bool hasFullscreenWindow = true;
    bool hasRenderToTexture = false;
    bool hasDepthTexture = false;
    bool hasNativeShadowMap = false;
    // The device reads and writes sRGB textures and frame buffers; without it the player
    // renders in gamma colour space whatever the player settings ask.
    bool SRGBFrameBufferSupport = false;

    // The render-path flags, once the back end filled the record: pre-pass needs shader
    // level 30, render textures, depth render textures, both stencil flags and, when the
    // machine's memory is known (above 0 MB), at least 450 MB; deferred also 4 targets.
    void SharedCapsPostInitialize(int physicalMemoryMB);
    // Frees the description texts (at device destruction).
    void ReleaseStrings();
};

GraphicsCaps& GetGraphicsCaps();
