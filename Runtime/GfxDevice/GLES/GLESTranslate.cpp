/*
 * Maps small engine numbers to GL constants, and works out which texture features and formats
 * apply to a device. The plain lookups index constant tables without a range check, so the order
 * of a table is the engine's numbering and callers must pass a valid index. The device-dependent
 * part has two steps: DetectTranslationCaps reads level, vendor and extensions into a
 * GLTranslationCaps, and GLESTranslate::Init turns such a record into the object's tables of
 * targets, vertex types, depth formats, object labels and texture formats. Init must run before
 * those tables are read.
 */
#include "Runtime/GfxDevice/GLES/GLESTranslate.h"

#include "Runtime/GfxDevice/GLES/GLESEntryPoints.h"
#include "Runtime/GfxDevice/GLES/GLESIncludes.h"

#include <cstring>

namespace
{
// Marks a slot with no GL counterpart. It is kept apart from 0, which some tables hold as a real
// value such as GL_NONE or GL_ZERO.
constexpr uint32_t X = kGLInvalidValue;

const uint32_t kCompare[] = {GL_ALWAYS,  GL_NEVER,    GL_LESS,   GL_EQUAL, GL_LEQUAL,
                             GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
const uint32_t kStencil[] = {GL_KEEP, GL_ZERO,   GL_REPLACE,   GL_INCR,
                             GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
// The order is the engine's and not GL's numeric one: the usual alpha blend is source factor 5,
// GL_SRC_ALPHA, with destination factor 10, GL_ONE_MINUS_SRC_ALPHA.
const uint32_t kBlendFactor[] = {GL_ZERO,
                                 GL_ONE,
                                 GL_DST_COLOR,
                                 GL_SRC_COLOR,
                                 GL_ONE_MINUS_DST_COLOR,
                                 GL_SRC_ALPHA,
                                 GL_ONE_MINUS_SRC_COLOR,
                                 GL_DST_ALPHA,
                                 GL_ONE_MINUS_DST_ALPHA,
                                 GL_SRC_ALPHA_SATURATE,
                                 GL_ONE_MINUS_SRC_ALPHA};
// Indices 0 to 4 are the basic equations, 5 to 20 are invalid and 21 to 35 are the advanced ones.
// The invalid slots keep the later indices in place. The advanced GL values have gaps (0x929C is
// followed by 0x929E), so an offset cannot replace the table.
const uint32_t kBlendOperation[] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX,
                                    // The logical operations have no blend equation.
                                    X, X, X, X, X, X, X, X, X, X, X, X, X, X, X, X,
                                    // The advanced blend equations.
                                    0x9294, 0x9295, 0x9296, 0x9297, 0x9298, 0x9299, 0x929A, 0x929B, 0x929C,
                                    0x929E, 0x92A0, 0x92AD, 0x92AE, 0x92AF, 0x92B0};
const uint32_t kTopology[] = {GL_TRIANGLES, GL_TRIANGLE_STRIP, X, GL_LINES, GL_LINE_STRIP, GL_POINTS};
// Colour attachment n sits at index n + 3, up to attachment 7 at index 10.
const uint32_t kColorSurface[] = {GL_NONE,
                                  X,
                                  GL_BACK,
                                  GL_COLOR_ATTACHMENT0,
                                  GL_COLOR_ATTACHMENT1,
                                  GL_COLOR_ATTACHMENT2,
                                  GL_COLOR_ATTACHMENT3,
                                  GL_COLOR_ATTACHMENT4,
                                  GL_COLOR_ATTACHMENT5,
                                  GL_COLOR_ATTACHMENT6,
                                  GL_COLOR_ATTACHMENT7};
// Filter 2 blends between mip levels, which a texture without mips cannot do, so it is invalid
// here; kMagFilter maps it to GL_LINEAR because magnification does not use mips.
const uint32_t kMinFilter[] = {GL_NEAREST, GL_LINEAR, X};
const uint32_t kMinFilterMips[] = {GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST,
                                   GL_LINEAR_MIPMAP_LINEAR};
const uint32_t kMagFilter[] = {GL_NEAREST, GL_LINEAR, GL_LINEAR};
const uint32_t kWrap[] = {GL_REPEAT, GL_CLAMP_TO_EDGE};
const uint32_t kBlitMask[] = {GL_COLOR_BUFFER_BIT, GL_DEPTH_BUFFER_BIT, GL_STENCIL_BUFFER_BIT,
                              GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT};
// The explicit size makes a surplus entry a compile error, but a missing one would leave a silent
// 0 at the end.
const uint32_t kCapability[kGLCapabilityCount] = {GL_BLEND,
                                                  GL_COLOR_LOGIC_OP,
                                                  GL_CULL_FACE,
                                                  GL_DEBUG_OUTPUT,
                                                  GL_DEBUG_OUTPUT_SYNCHRONOUS,
                                                  GL_DEPTH_CLAMP,
                                                  GL_DEPTH_TEST,
                                                  GL_DITHER,
                                                  GL_FRAMEBUFFER_SRGB,
                                                  GL_LINE_SMOOTH,
                                                  GL_MULTISAMPLE,
                                                  GL_POLYGON_OFFSET_FILL,
                                                  GL_POLYGON_OFFSET_LINE,
                                                  GL_POLYGON_OFFSET_POINT,
                                                  GL_POLYGON_SMOOTH,
                                                  GL_PRIMITIVE_RESTART,
                                                  GL_PRIMITIVE_RESTART_FIXED_INDEX,
                                                  GL_RASTERIZER_DISCARD,
                                                  GL_SAMPLE_ALPHA_TO_COVERAGE,
                                                  GL_SAMPLE_ALPHA_TO_ONE,
                                                  GL_SAMPLE_COVERAGE,
                                                  GL_SAMPLE_SHADING,
                                                  GL_SAMPLE_MASK,
                                                  GL_SCISSOR_TEST,
                                                  GL_STENCIL_TEST,
                                                  GL_TEXTURE_CUBE_MAP_SEAMLESS,
                                                  GL_PROGRAM_POINT_SIZE};
const uint32_t kBarrier[] = {
    GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT, GL_ELEMENT_ARRAY_BARRIER_BIT,       GL_UNIFORM_BARRIER_BIT,
    GL_TEXTURE_FETCH_BARRIER_BIT,       GL_SHADER_IMAGE_ACCESS_BARRIER_BIT, GL_COMMAND_BARRIER_BIT,
    GL_PIXEL_BUFFER_BARRIER_BIT,        GL_TEXTURE_UPDATE_BARRIER_BIT,      GL_BUFFER_UPDATE_BARRIER_BIT,
    GL_FRAMEBUFFER_BARRIER_BIT,         GL_TRANSFORM_FEEDBACK_BARRIER_BIT,  GL_ATOMIC_COUNTER_BARRIER_BIT,
    GL_SHADER_STORAGE_BARRIER_BIT};
const uint32_t kStage[] = {GL_VERTEX_SHADER,   GL_TESS_CONTROL_SHADER, GL_TESS_EVALUATION_SHADER,
                           GL_GEOMETRY_SHADER, GL_FRAGMENT_SHADER,     GL_COMPUTE_SHADER};
const char* const kStageNames[] = {"vertex shader",
                                   "tessellation control shader",
                                   "tessellation evaluation shader",
                                   "geometry evaluation shader",
                                   "fragment evaluation shader",
                                   "compute evaluation shader"};
const uint32_t kBufferTarget[kGLBufferTargetCount] = {
    GL_ELEMENT_ARRAY_BUFFER,     GL_ARRAY_BUFFER,
    GL_COPY_WRITE_BUFFER,        GL_COPY_READ_BUFFER,
    GL_PIXEL_PACK_BUFFER,        GL_PIXEL_UNPACK_BUFFER,
    GL_DISPATCH_INDIRECT_BUFFER, GL_DRAW_INDIRECT_BUFFER,
    GL_PARAMETER_BUFFER_VALUE,   GL_QUERY_BUFFER,
    GL_UNIFORM_BUFFER,           GL_TRANSFORM_FEEDBACK_BUFFER,
    GL_SHADER_STORAGE_BUFFER,    GL_ATOMIC_COUNTER_BUFFER};
// A 0 marks an engine format with no GL format here. The non-zero values are distinct, which
// RenderTextureFormatFromGL needs to find the right index.
const uint32_t kRenderTextureFormat[] = {
    GL_RGBA8,    0,          GL_RGBA16F, 0,          GL_RGB565,          GL_RGBA4, GL_RGB5_A1, 0,
    GL_RGB10_A2, 0,          0,          GL_RGBA32F, GL_RG32F,           GL_RG16F, GL_R32F,    GL_R16F,
    GL_R8,       GL_RGBA32I, GL_RG32I,   GL_R32I,    GL_BGRA8_EXT_VALUE, 0};
// Each row names the sources of the red, green, blue and alpha that the shader sees. Row 7 shows a
// one-channel red texture as alpha with black colour, and row 6 exchanges red and blue for BGRA
// bytes uploaded as RGBA.
const uint32_t kSwizzle[9][4] = {{GL_ZERO, GL_ZERO, GL_ZERO, GL_ONE},   {GL_RED, GL_ZERO, GL_ZERO, GL_ONE},
                                 {GL_RED, GL_GREEN, GL_ZERO, GL_ONE},   {GL_RED, GL_GREEN, GL_BLUE, GL_ONE},
                                 {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, {GL_BLUE, GL_GREEN, GL_RED, GL_ONE},
                                 {GL_BLUE, GL_GREEN, GL_RED, GL_ALPHA}, {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED},
                                 {GL_ALPHA, GL_RED, GL_GREEN, GL_BLUE}};
// Component counts 1 to 4 become 0, 4, 8 and 12, which is (count - 1) * 4 in bits 2 and 3. A count
// of 0 gives 3, which lies in the low bits shared with the kind.
const uint32_t kAttributeCount[] = {3, 0, 4, 8, 12};
// Channel formats occupy bits 4 to 6. Formats 2 and 3 give 48 and 32, so the code is not simply
// index * 16.
const uint32_t kAttributeFormat[] = {0, 16, 48, 32, 64};
} // namespace

uint32_t TranslateCompareFunction(int function)
{
    return kCompare[function];
}
uint32_t TranslateStencilOperation(int operation)
{
    return kStencil[operation];
}
uint32_t TranslateBlendFactor(int factor)
{
    return kBlendFactor[factor];
}
uint32_t TranslateBlendOperation(int operation)
{
    return kBlendOperation[operation];
}
uint32_t TranslateTopology(int topology)
{
    return kTopology[topology];
}
uint32_t TranslateColorSurfaceBuffer(int surface)
{
    return kColorSurface[surface];
}
uint32_t TranslateMinFilter(int filter, bool mipmaps)
{
    return mipmaps ? kMinFilterMips[filter] : kMinFilter[filter];
}
uint32_t TranslateMagFilter(int filter)
{
    return kMagFilter[filter];
}
uint32_t TranslateWrapMode(int wrap)
{
    return kWrap[wrap];
}
uint32_t TranslateBlitMask(int kind)
{
    return kBlitMask[kind];
}
uint32_t TranslateCapability(int capability)
{
    return kCapability[capability];
}
uint32_t TranslateMemoryBarrier(int kind)
{
    return kBarrier[kind];
}
uint32_t TranslateShaderStage(int stage)
{
    return kStage[stage];
}
// Inverse of TranslateShaderStage by linear search: GL_FRAGMENT_SHADER gives 4. The result is
// unsigned, so a failure has to be tested against kGLInvalidValue and not as a negative number.
uint32_t ShaderStageFromGLType(uint32_t glType)
{
    for (uint32_t stage = 0; stage < sizeof(kStage) / sizeof(kStage[0]); ++stage)
        if (kStage[stage] == glType)
            return stage;
    return kGLInvalidValue;
}
const char* GetShaderStageName(int stage)
{
    return kStageNames[stage];
}
uint32_t TranslateBufferTarget(int kind)
{
    return kBufferTarget[kind];
}
uint32_t TranslateRenderTextureFormat(int format)
{
    return kRenderTextureFormat[format];
}
uint32_t RenderTextureFormatFromGL(uint32_t glFormat)
{
    // 0 stands in the table several times as an empty slot; without this test the search would
    // return index 1 as a match.
    if (glFormat == 0)
        return kGLInvalidValue;
    for (uint32_t i = 0; i < sizeof(kRenderTextureFormat) / sizeof(kRenderTextureFormat[0]); ++i)
        if (kRenderTextureFormat[i] == glFormat)
            return i;
    return kGLInvalidValue;
}
const uint32_t* GetTextureSwizzle(int kind)
{
    // Points at four consecutive values inside the constant table, so it stays valid for the whole
    // run and must not be freed.
    return kSwizzle[kind];
}
uint32_t VertexAttributeKey(int kind, int componentCount, int channelFormat)
{
    // Packs three fields into one number: kind 1 with 3 components and channel format 2 gives 1 |
    // 8 | 48 = 57. The fields stay apart only for kinds 0 to 3, which fit the two lowest bits.
    return uint32_t(kind) | kAttributeCount[componentCount] | kAttributeFormat[channelFormat];
}

// Members that no branch sets keep the defaults of GLTranslationCaps. The literal level ranges
// depend on the numeric order of the API levels, so renumbering those changes which features count
// as built in.
GLTranslationCaps DetectTranslationCaps(const GLEntryPoints& table, int level, const char* vendor,
                                        int glMajor)
{
    auto has = [&](const char* name) { return HasGLExtension(table, level, name); };
    const bool es2 = level == kGLApiLevelES20;
    const bool core = level >= kGLApiLevelCore32;
    GLTranslationCaps caps;
    caps.level = level;
    const bool clamped = table.switches.clamped;
    // A null vendor becomes empty text and matches neither name. The search is case-sensitive;
    // ignoring case would let longer words that contain the short name match too.
    const std::string vendorText = vendor != nullptr ? vendor : "";
    const bool oldAmd =
        (vendorText.find("AMD") != std::string::npos || vendorText.find("ATI") != std::string::npos) &&
        glMajor < 4;
    // The exclusions come first, so neither the API level nor an extension can turn immutable
    // storage back on. In the last branch ES 2.0 needs more than the storage extension: also the
    // maximum-level extension or a reported major version above 2.
    if (clamped || oldAmd)
        caps.immutableStorage = false;
    else if ((level >= 2 && level <= 4) || (level >= 10 && level <= 13))
        caps.immutableStorage = true;
    else if (has("GL_ARB_texture_storage"))
        caps.immutableStorage = true;
    else if (has("GL_EXT_texture_storage"))
        caps.immutableStorage = !es2 || has("GL_APPLE_texture_max_level") || glMajor > 2;
    // Swizzling is preferred to native BGRA, because mode 2 lets the sampler reorder channels for
    // several formats. Levels other than ES 2.0 take it unconditionally, so mode 1 can be chosen
    // only on ES 2.0.
    const bool swizzle = !es2 || has("GL_ARB_texture_swizzle") || has("GL_EXT_texture_swizzle");
    if (swizzle)
        caps.swizzleMode = 2;
    else if (has("GL_APPLE_texture_format_BGRA8888") || has("GL_EXT_texture_format_BGRA8888") ||
             has("GL_IMG_texture_format_BGRA8888"))
        caps.swizzleMode = 1;
    caps.srgbTextures = !es2 || has("GL_EXT_sRGB") || has("GL_EXT_texture_sRGB");
    caps.srgbDXT = has("GL_NV_sRGB_formats") ||
                   (core && (has("GL_EXT_texture_compression_s3tc") || has("WEBGL_compressed_texture_s3tc") ||
                             has("WEBKIT_WEBGL_compressed_texture_s3tc")));
    caps.srgbPVRTC = level >= 1 && level <= 4 && has("GL_EXT_pvrtc_sRGB");
    // Of the extension routes, the NV pair counts only when both parts are present, while either
    // of the other two suffices alone.
    caps.separateReadDrawFramebuffers =
        (level >= 2 && level <= 4) || core || (has("GL_NV_framebuffer_blit") && has("GL_NV_read_buffer")) ||
        has("GL_ARB_framebuffer_blit") || has("GL_APPLE_framebuffer_multisample");
    caps.textures3D = level >= 2 || has("GL_OES_texture_3D");
    caps.depthNonlinear = !clamped && has("GL_NV_depth_nonlinear");
    caps.packedDepthStencil =
        level > 1 || has("GL_OES_packed_depth_stencil") || has("GL_EXT_packed_depth_stencil");
    caps.depth24 = level > 1 || has("GL_OES_depth24");
    return caps;
}

// Order matters inside: the half-float type is read by the vertex types and by texture entries 15
// to 17, and depth format 1 by the fallback of depth format 2.
void GLESTranslate::Init(const GLTranslationCaps& caps)
{
    const bool es2 = caps.level == kGLApiLevelES20;
    const bool core = caps.level >= kGLApiLevelCore32;
    // Immutable storage accepts only sized formats, so ES 2.0 switches to the sized names too once
    // storage is available.
    const bool sized = !es2 || caps.immutableStorage;
    // S marks entries that may use immutable storage and is 0 without it;
    // GLESFormatUsesTextureStorage tests this flag. C and E include it for compressed entries, E
    // also marking the ETC and EAC formats.
    const uint32_t S = caps.immutableStorage ? kGLTextureFlagImmutable : 0;
    const uint32_t C = kGLTextureFlagCompressed | S;
    const uint32_t E = kGLTextureFlagCompressed | kGLTextureFlagETC | S;
    auto pick = [sized](uint32_t sizedFormat, uint32_t unsized) { return sized ? sizedFormat : unsized; };

    // Without separate bindings both slots fall back to GL_FRAMEBUFFER, so binding either one
    // replaces the other.
    m_Targets[0] = caps.separateReadDrawFramebuffers ? GL_DRAW_FRAMEBUFFER : GL_FRAMEBUFFER;
    m_Targets[1] = caps.separateReadDrawFramebuffers ? GL_READ_FRAMEBUFFER : GL_FRAMEBUFFER;
    m_Targets[2] = GL_TEXTURE_2D;
    m_Targets[3] = caps.textures3D ? GL_TEXTURE_3D : kGLInvalidValue;
    m_Targets[4] = GL_TEXTURE_CUBE_MAP;

    // The OES extension gave half floats a different value from the later core constant, so the
    // two cannot be exchanged.
    m_HalfType = es2 ? GL_HALF_FLOAT_OES_VALUE : GL_HALF_FLOAT;
    const uint32_t vertexTypes[kGLVertexFormatCount] = {GL_FLOAT, m_HalfType, GL_UNSIGNED_BYTE, GL_BYTE,
                                                        GL_UNSIGNED_INT};
    std::memcpy(m_VertexTypes, vertexTypes, sizeof(m_VertexTypes));

    m_DepthFormats[0] = 0;
    m_DepthFormats[1] = caps.depthNonlinear ? GL_DEPTH_COMPONENT16_NONLINEAR_NV_VALUE : GL_DEPTH_COMPONENT16;
    // Best available first: packed 24-bit depth with stencil, then 24-bit depth alone, then
    // whatever 16-bit format slot 1 received. The last two have no stencil bits.
    m_DepthFormats[2] = caps.packedDepthStencil ? GL_DEPTH24_STENCIL8
                        : caps.depth24          ? GL_DEPTH_COMPONENT24
                                                : m_DepthFormats[1];

    const uint32_t labels[11] = {GL_BUFFER_OBJECT_EXT_VALUE,
                                 GL_SHADER_OBJECT_EXT_VALUE,
                                 GL_PROGRAM_OBJECT_EXT_VALUE,
                                 GL_VERTEX_ARRAY_OBJECT_EXT_VALUE,
                                 GL_QUERY_OBJECT_EXT_VALUE,
                                 GL_PROGRAM_PIPELINE_OBJECT_EXT_VALUE,
                                 GL_TRANSFORM_FEEDBACK,
                                 GL_SAMPLER,
                                 GL_TEXTURE,
                                 GL_RENDERBUFFER,
                                 GL_FRAMEBUFFER};
    std::memcpy(m_ObjectLabels, labels, sizeof(m_ObjectLabels));

    GLTextureFormatEntry* t = m_TextureFormats;
    // Indices that are not assigned below, such as 21, 22 and 24 to 29, stay invalid in the five
    // GL fields and have no flags.
    for (int i = 0; i < kGLTextureFormatTableSize; ++i)
        t[i] = GLTextureFormatEntry{X, X, X, X, X, 0, 0};
    t[0] = GLTextureFormatEntry{0, 0, 0, 0, 0, 0, 0};

    const bool redAlpha = caps.swizzleMode == 2;
    // The columns are the sized format, the linear and the sRGB internal format, pixel format,
    // type, flags and the row of kSwizzle. With swizzles, alpha is stored as red and row 7 moves
    // it back. On ES 2.0 the storage flag is withheld, so this format goes through glTexImage
    // there.
    t[1] = {redAlpha ? uint32_t(GL_R8) : GL_ALPHA8,
            redAlpha ? uint32_t(GL_R8) : GL_ALPHA,
            redAlpha ? uint32_t(GL_R8) : GL_ALPHA,
            redAlpha ? uint32_t(GL_RED) : GL_ALPHA,
            GL_UNSIGNED_BYTE,
            es2 ? 0u : S,
            7};
    // Formats with no sRGB form repeat the linear one in the third column, so an sRGB request
    // still gets a usable format but no conversion on sampling.
    const uint32_t rgba4 = pick(GL_RGBA4, GL_RGBA);
    t[2] = {GL_RGBA4, rgba4, rgba4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, S, 6};
    const uint32_t rgb8 = pick(GL_RGB8, GL_RGB), srgb8 = pick(GL_SRGB8, GL_SRGB_EXT_VALUE);
    const uint32_t rgba8 = pick(GL_RGBA8, GL_RGBA), srgba8 = pick(GL_SRGB8_ALPHA8, GL_SRGB_ALPHA_EXT_VALUE);
    t[3] = {GL_RGB8, rgb8, srgb8, GL_RGB, GL_UNSIGNED_BYTE, S, 4};
    t[4] = {GL_RGBA8, rgba8, srgba8, GL_RGBA, GL_UNSIGNED_BYTE, S, 4};
    t[5] = {GL_RGBA8, rgba8, srgba8, GL_RGBA, GL_UNSIGNED_BYTE, S, 8};
    const uint32_t rgba32f = pick(GL_RGBA32F, GL_RGBA);
    t[6] = {GL_RGBA32F, rgba32f, rgba32f, GL_RGBA, GL_FLOAT, S, 4};
    const uint32_t rgb565 = pick(GL_RGB565, GL_RGB);
    t[7] = {GL_RGB565, rgb565, rgb565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, S, 3};
    t[8] = {GL_RGB8, rgb8, srgb8, GL_RGB, GL_UNSIGNED_BYTE, S, 5};
    t[9] = {GL_R16, GL_R16, GL_R16, GL_RED, GL_UNSIGNED_SHORT, S, 7};
    // Pixel format and type are 0 in the compressed entries because glCompressedTexImage takes no
    // such pair. Without sRGB support the third column falls back to the linear format.
    t[10] = {GL_COMPRESSED_RGB_S3TC_DXT1_VALUE,
             GL_COMPRESSED_RGB_S3TC_DXT1_VALUE,
             uint32_t(caps.srgbDXT ? GL_COMPRESSED_SRGB_S3TC_DXT1_VALUE : GL_COMPRESSED_RGB_S3TC_DXT1_VALUE),
             0,
             0,
             C,
             4};
    t[11] = {GL_COMPRESSED_RGBA_S3TC_DXT3_VALUE,
             GL_COMPRESSED_RGBA_S3TC_DXT3_VALUE,
             uint32_t(caps.srgbDXT ? GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_VALUE
                                   : GL_COMPRESSED_RGBA_S3TC_DXT3_VALUE),
             0,
             0,
             C,
             4};
    t[12] = {GL_COMPRESSED_RGBA_S3TC_DXT5_VALUE,
             GL_COMPRESSED_RGBA_S3TC_DXT5_VALUE,
             uint32_t(caps.srgbDXT ? GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_VALUE
                                   : GL_COMPRESSED_RGBA_S3TC_DXT5_VALUE),
             0,
             0,
             C,
             4};
    t[13] = {GL_RGBA4, rgba4, rgba4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, S, 4};
    {
        // Byte-ordered BGRA: native BGRA formats on ES 2.0 without swizzle, RGBA data that
        // the swizzle reorders otherwise.
        uint32_t linear, pixelFormat;
        if (caps.swizzleMode == 1)
        {
            pixelFormat = GL_BGRA;
            // In core contexts BGRA is only a transfer format, so the storage is GL_RGBA8.
            // Elsewhere immutable storage requires the sized BGRA name, while glTexImage gets the
            // same unsized GL_BGRA as internal and pixel format.
            linear = core                    ? uint32_t(GL_RGBA8)
                     : caps.immutableStorage ? GL_BGRA8_EXT_VALUE
                                             : uint32_t(GL_BGRA);
        }
        else
        {
            pixelFormat = GL_RGBA;
            linear = rgba8;
        }
        const uint32_t srgb = caps.srgbTextures ? srgba8 : rgba8;
        t[14] = {GL_BGRA8_EXT_VALUE, linear, srgb, pixelFormat, GL_UNSIGNED_BYTE, S, 6};
    }
    const uint32_t r16f = pick(GL_R16F, GL_RED), rg16f = pick(GL_RG16F, GL_RG),
                   rgba16f = pick(GL_RGBA16F, GL_RGBA);
    t[15] = {GL_R16F, r16f, r16f, GL_RED, m_HalfType, S, 1};
    t[16] = {GL_RG16F, rg16f, rg16f, GL_RG, m_HalfType, S, 2};
    t[17] = {GL_RGBA16F, rgba16f, rgba16f, GL_RGBA, m_HalfType, S, 4};
    const uint32_t r32f = pick(GL_R32F, GL_RED), rg32f = pick(GL_RG32F, GL_RG),
                   rgb32f = pick(GL_RGB32F, GL_RGB);
    t[18] = {GL_R32F, r32f, r32f, GL_RED, GL_FLOAT, S, 1};
    t[19] = {GL_RG32F, rg32f, rg32f, GL_RG, GL_FLOAT, S, 2};
    t[20] = {GL_RGBA32F, rgba32f, rgba32f, GL_RGBA, GL_FLOAT, S, 4};
    t[23] = {GL_RGB32F, rgb32f, rgb32f, GL_RGB, GL_FLOAT, S, 3};
    // Block formats use one GL name for the first two columns, as they have no unsized variant to
    // pick.
    auto compressed = [&](int format, uint32_t gl, uint32_t srgb, uint32_t flags, uint32_t swizzle)
    { t[format] = {gl, gl, srgb, 0, 0, flags, swizzle}; };
    const bool pvrtcSrgb = caps.srgbPVRTC;
    compressed(30, GL_COMPRESSED_RGB_PVRTC_2BPPV1_VALUE,
               pvrtcSrgb ? GL_COMPRESSED_SRGB_PVRTC_2BPPV1_VALUE : GL_COMPRESSED_RGB_PVRTC_2BPPV1_VALUE, C,
               3);
    compressed(31, GL_COMPRESSED_RGBA_PVRTC_2BPPV1_VALUE,
               pvrtcSrgb ? GL_COMPRESSED_SRGB_ALPHA_PVRTC_2BPPV1_VALUE
                         : GL_COMPRESSED_RGBA_PVRTC_2BPPV1_VALUE,
               C, 4);
    compressed(32, GL_COMPRESSED_RGB_PVRTC_4BPPV1_VALUE,
               pvrtcSrgb ? GL_COMPRESSED_SRGB_PVRTC_4BPPV1_VALUE : GL_COMPRESSED_RGB_PVRTC_4BPPV1_VALUE, C,
               3);
    compressed(33, GL_COMPRESSED_RGBA_PVRTC_4BPPV1_VALUE,
               pvrtcSrgb ? GL_COMPRESSED_SRGB_ALPHA_PVRTC_4BPPV1_VALUE
                         : GL_COMPRESSED_RGBA_PVRTC_4BPPV1_VALUE,
               C, 4);
    // ETC2 decoders read ETC1 data unchanged, so outside ES 2.0 the built-in ETC2 format takes the
    // place of the extension's ETC1 format, which remains in the first column.
    const uint32_t etc1 = es2 ? GL_ETC1_RGB8_VALUE : uint32_t(GL_COMPRESSED_RGB8_ETC2);
    t[34] = {GL_ETC1_RGB8_VALUE, etc1, etc1, 0, 0, E, 3};
    compressed(35, GL_ATC_RGB_VALUE, GL_ATC_RGB_VALUE, C, 3);
    compressed(36, GL_ATC_RGBA_INTERPOLATED_ALPHA_VALUE, GL_ATC_RGBA_INTERPOLATED_ALPHA_VALUE, C, 4);
    compressed(41, GL_COMPRESSED_R11_EAC, GL_COMPRESSED_R11_EAC, E, 1);
    compressed(42, GL_COMPRESSED_SIGNED_R11_EAC, GL_COMPRESSED_SIGNED_R11_EAC, E, 1);
    compressed(43, GL_COMPRESSED_RG11_EAC, GL_COMPRESSED_RG11_EAC, E, 2);
    compressed(44, GL_COMPRESSED_SIGNED_RG11_EAC, GL_COMPRESSED_SIGNED_RG11_EAC, E, 2);
    compressed(45, GL_COMPRESSED_RGB8_ETC2, GL_COMPRESSED_RGB8_ETC2, E, 3);
    compressed(46, GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2, GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2,
               E, 4);
    compressed(47, GL_COMPRESSED_RGBA8_ETC2_EAC, GL_COMPRESSED_RGBA8_ETC2_EAC, E, 4);
    const uint32_t astc[6] = {GL_COMPRESSED_RGBA_ASTC_4x4_VALUE,   GL_COMPRESSED_RGBA_ASTC_5x5_VALUE,
                              GL_COMPRESSED_RGBA_ASTC_6x6_VALUE,   GL_COMPRESSED_RGBA_ASTC_8x8_VALUE,
                              GL_COMPRESSED_RGBA_ASTC_10x10_VALUE, GL_COMPRESSED_RGBA_ASTC_12x12_VALUE};
    // Each block size fills two engine formats with the same GL format: for 6 x 6, i is 2 and
    // gives 50 and 56. They differ in the swizzle row: 3 forces alpha to one, 4 passes it through.
    for (int i = 0; i < 6; ++i)
    {
        compressed(48 + i, astc[i], astc[i], C, 3);
        compressed(54 + i, astc[i], astc[i], C, 4);
    }
}
