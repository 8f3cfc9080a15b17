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

// The OpenGL core/ES device's own section of the record: the GL API level (1 to 4 ES 2.0 to
// ES 3.1 AEP, 5 legacy desktop, 6 to 13 core 3.2 to 4.5), its limits, vendor and feature
// switches. All zero, level 0 and one sample until the device's detection fills it.
struct GraphicsCapsGLES
{
    int32_t apiLevel = 0;
    bool clamped = false; // "force-clamped": only what the level guarantees
    int32_t maxVertexAttributes = 0;
    int32_t maxSamples = 1;
    bool vertexTextureFetch = false;
    int32_t maxUniformBufferBindings = 0;
    int32_t maxTransformFeedbackBuffers = 0;
    int32_t maxShaderStorageBindings = 0;
    int32_t maxAtomicCounterBindings = 0;
    int32_t maxUniformBlockSize = 0;
    int32_t maxVertexUniformComponents = 0;
    int32_t esMajorVersion = 0;
    int32_t directStateAccess = 0; // 0 none, 1 the EXT functions, 2 full
    // Platform keywords of the GPU programs this device runs ("glcore ", "gles ", "gles3 ").
    const char* shaderPrefixes[10] = {};
    int32_t shaderPrefixCount = 0;
    int32_t backBufferFormat = 0; // the render-texture format of the default framebuffer
    uint32_t maxSamplesQuery = 0;
    uint32_t halfFloatType = 0;
    uint32_t srgbAlphaFormat = 0;
    int32_t bufferCopyMode = 0; // 2 buffer copies, 1 none
    bool isPowerVR = false;
    bool isMali = false;
    bool isAdreno = false;
    bool isTegra = false;
    bool isIntel = false;
    bool isAMD = false;
    bool isVivante = false;
    bool isPowerVROrAdreno = false;
    bool invalidateOnDontCareLoad = false;
    bool clearOnDontCareLoad = false;
    bool srgbTextures = false;
    bool srgbDecode = false;
    bool srgbDXT = false;
    bool srgbPVRTC = false;
    bool arbES2Compatibility = false;
    bool arbES3Compatibility = false;
    bool arbES31Compatibility = false;
    bool programBinary = false;
    bool geometryShaders = false;
    bool tessellationShaders = false;
    bool uniformBuffers = false;
    bool uniformBufferSkinning = false;
    bool debugLabel = false;
    bool framebufferBlit = false;
    bool multisampleResolve = false;
    bool srgbWriteControl = false;
    bool scaledMultisampleBlit = false;
    bool framebufferInvalidate = false;
    bool multipleRenderTargets = false;
    bool depthOnlyDrawBuffers = false; // such framebuffers need their draw buffer set to none
    bool depth24 = false;
    int32_t textureSwizzleMode = 0; // 2 swizzle, 1 BGRA upload format, 0 neither
    bool textureStorage = false;
    bool isES = false;
    bool halfFloatLinearFiltering = false;
    bool floatLinearFiltering = false;
    bool multisampleTextures = false;
    bool notES2 = false;
    bool desktopContext = false;
    bool es2TextureStorage = false;
    bool samplerObjects = false;
    bool mapBuffer = false;
    bool mapBufferRange = false;
    bool queryBufferObjects = false;
    bool copyBuffer = false;
    bool indirectParameters = false;
    bool vertexArrayObjects = false;
    bool drawIndirect = false;
    bool multiDrawIndirect = false;
    bool drawBaseVertex = false;
    bool stencilTexturing = false;
    bool defaultHighpFloat = false;
    bool maliPaths = false; // the Mali flag again, where program and buffer code read it
    bool isCore = false;
    bool es2Compatibility = false;
    bool disjointTimerQuery = false;
    bool implementationReadFormat = false;
    bool internalFormatQuery = false;
    bool nonLinearDepth = false;
    bool coverageSampling = false;
    int32_t glMajor = 0;
    int32_t glMinor = 0;
    // Cleared by the detection and set by nothing.
    bool uniformBuffersAlternative = false;
    bool textureLodWorkaround = false;
    bool geometryShaderCache = false;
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
    // Until a back end reports the adapter's memory.
    float videoMemoryMB = 16.0f;
    // Shader model x 10.
    int shaderCaps = 20;
    int maxTextureSize = 256;
    // Dynamic font textures are written through the texture's CPU image and applied, instead
    // of sub-uploads to the device (no back end needs it today; both paths place the same pixels).
    bool fontTextureUsesCpuImage = false;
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
    int npotSupport = 0;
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

    // Filled by the OpenGL core/ES device (the others leave the defaults).
    GraphicsCapsGLES gles;
    bool hasAnisoFilter = false;
    int maxAnisoLevel = 1;
    int npotImageEffectSupport = 0; // as npotSupport
    bool supports3DRenderTextures = false;
    bool supportsTransformFeedback = false;
    bool hasPackedDepthStencil = false;
    bool hasDepthStencilTexture = false;
    bool hasShadows = false;
    bool hasBlendMinMax = false;
    bool hasBlendAdvanced = false;
    bool hasBlendAdvancedCoherent = false;
    bool hasTimerQuery = false;
    bool hasMultisampledRenderToTexture = false;
    bool hasMipMaxLevel = false;
    bool hasStereo = false;
    // Lightmaps may be stored RGBM-encoded (used together with shader level 3 or more).
    bool hasRGBMLightmaps = false;
    bool hasVertexHalfFloats = false;
    bool hasS3TC = false;
    bool isES2 = false;
    bool isNotES2 = false;
    bool isGLCore = false;
    bool isGLCoreRenderer = false;
    bool isES = false;
    bool isTileBasedGPU = false;
    bool isPowerVRGPU = false;
    // Per render-texture format: usable as a read-write image.
    bool supportsRandomWriteFormat[kGraphicsCapsRenderTextureFormatCount] = {};
    // Vertex channels that always get a default stream when a mesh lacks them.
    uint32_t defaultStreamChannelMask = 0;
    // Render textures are stored bottom row first (read when correcting texel sizes and binding).
    bool usesBottomUpRenderTextures = false;
    bool hasBlendSrcColor = false;
    bool hasSeparateAlphaBlend = false;
    bool hasBlendSubtract = false;
    // Logical blend operations (5 to 20) as the colour operation.
    bool hasBlendLogicOps = false;
    bool hasAutoMipMapGeneration = false;
    bool clearsOnlyInViewport = false;

    // Filled by the Direct3D 11 device.
    bool hasHDRRendering = false;
    // The largest vertical-sync count the device presents with; a larger quality-level count
    // makes the player loop limit the frame rate itself.
    int maxVSyncCount = 0;
    // Presenting needs the final blit: PresentFrame receives the screen's channel assignments.
    bool presentNeedsFinalBlit = false;
    bool hasMipLevelBias = false;
    bool hasDXTCompression = false;
    bool cubeMapsNeedMipmaps = false; // set: cube-map textures without mipmaps are unsupported
    bool textures3DNeedMipmaps = false;
    // The partial-precision flags of level-9 bytecode are stripped before creation.
    bool d3d11Adreno3Workaround = false;
    bool hasWindowedStereo = false;
    // 0 none, 1 tier 1, 2 tier 2 or higher.
    int sparseTextureTier = 0;

    // The render-path flags, once the back end filled the record: pre-pass needs shader
    // level 30, render textures, depth render textures, both stencil flags and, when the
    // machine's memory is known (above 0 MB), at least 450 MB; deferred also 4 targets.
    void SharedCapsPostInitialize(int physicalMemoryMB);
    // Frees the description texts (at device destruction).
    void ReleaseStrings();
};

GraphicsCaps& GetGraphicsCaps();
