#pragma once
// The fixed tables that turn the engine's enumerations into GL values for the core/ES back
// end, and the texture-format, depth-format, vertex-type and target tables that depend on the
// GL API level and on what the driver offers. Callers pass valid engine values; a slot
// without a GL equivalent holds kGLInvalidValue, which correct callers never pass to GL.

#include <cstdint>

struct GLEntryPoints;

constexpr uint32_t kGLInvalidValue = 0xBEEFBEEF;

uint32_t TranslateCompareFunction(int function);
uint32_t TranslateStencilOperation(int operation);
uint32_t TranslateBlendFactor(int factor);
uint32_t TranslateBlendOperation(int operation);
uint32_t TranslateTopology(int topology);
uint32_t TranslateColorSurfaceBuffer(int surface);
uint32_t TranslateMinFilter(int filter, bool mipmaps);
uint32_t TranslateMagFilter(int filter);
uint32_t TranslateWrapMode(int wrap);
uint32_t TranslateBlitMask(int kind);
// The 27 capabilities of the enable cache.
enum
{
    kGLCapabilityCount = 27
};
uint32_t TranslateCapability(int capability);
uint32_t TranslateMemoryBarrier(int kind);
uint32_t TranslateShaderStage(int stage);
// GL shader type to stage index; kGLInvalidValue for a type that is no stage.
uint32_t ShaderStageFromGLType(uint32_t glType);
const char* GetShaderStageName(int stage);
enum
{
    kGLBufferTargetCount = 14
};
uint32_t TranslateBufferTarget(int kind);
uint32_t TranslateRenderTextureFormat(int format);
// GL internal format to render-texture format; kGLInvalidValue when absent.
uint32_t RenderTextureFormatFromGL(uint32_t glFormat);
// The values for GL_TEXTURE_SWIZZLE_R, _G, _B and _A of a swizzle kind 0 to 8.
const uint32_t* GetTextureSwizzle(int kind);
// The vertex attribute cache key of an attribute kind, component count and channel format.
uint32_t VertexAttributeKey(int kind, int componentCount, int channelFormat);

// What the level-dependent tables depend on.
struct GLTranslationCaps
{
    int level = 0;
    bool immutableStorage = false;
    // 0 none, 1 byte-ordered BGRA formats on ES 2.0 without swizzle, 2 texture swizzle.
    int swizzleMode = 0;
    bool srgbTextures = false;
    bool srgbDXT = false;
    bool srgbPVRTC = false;
    bool separateReadDrawFramebuffers = false;
    bool textures3D = false;
    bool depthNonlinear = false;
    bool packedDepthStencil = false;
    bool depth24 = false;
};
// The driver's answers for the caps above; `vendor` and `glVersion` decide the AMD storage
// rule (no immutable storage on AMD or ATI drivers below GL 4.0).
GLTranslationCaps DetectTranslationCaps(const GLEntryPoints& table, int level, const char* vendor,
                                        int glMajor);

struct GLTextureFormatEntry
{
    uint32_t storageFormat;
    uint32_t linearFormat;
    uint32_t srgbFormat;
    uint32_t pixelFormat;
    uint32_t pixelType;
    uint32_t flags; // 1 compressed, 2 ETC/EAC family, 4 immutable storage
    uint32_t swizzleKind;
};
enum
{
    kGLTextureFlagCompressed = 1,
    kGLTextureFlagETC = 2,
    kGLTextureFlagImmutable = 4,
    kGLTextureFormatTableSize = 62,
    kGLVertexFormatCount = 5,
};

// The level-dependent tables of one device, built at its initialisation.
class GLESTranslate
{
public:
    void Init(const GLTranslationCaps& caps);

    // Indices 0 and 1 the draw and read framebuffer targets, 2 to 4 the texture targets of
    // the engine dimensions 2D, 3D and cube.
    uint32_t Target(int index) const { return m_Targets[index]; }
    const GLTextureFormatEntry& TextureFormat(int format) const { return m_TextureFormats[format]; }
    uint32_t DepthFormat(int kind) const { return m_DepthFormats[kind]; }
    uint32_t VertexComponentType(int channelFormat) const { return m_VertexTypes[channelFormat]; }
    uint32_t HalfType() const { return m_HalfType; }
    // Buffer, shader, program, vertex array, query, program pipeline, transform feedback,
    // sampler, texture, renderbuffer, framebuffer.
    uint32_t ObjectLabelIdentifier(int kind) const { return m_ObjectLabels[kind]; }

private:
    uint32_t m_Targets[5] = {};
    GLTextureFormatEntry m_TextureFormats[kGLTextureFormatTableSize] = {};
    uint32_t m_DepthFormats[3] = {};
    uint32_t m_VertexTypes[kGLVertexFormatCount] = {};
    uint32_t m_HalfType = 0;
    uint32_t m_ObjectLabels[11] = {};
};
