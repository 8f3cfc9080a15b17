/*
 * Wraps OpenGL and OpenGL ES behind setters that shadow context state and skip calls whose value
 * is already set. Functions are looked up in m_Entries when used, so one the driver lacks becomes
 * a no-op, a 0 or a null. Feature flags and the API level choose between direct state access,
 * immutable storage and plain bind-then-call paths. ResetState has to run with the context
 * current: it writes known values with caching off, then turns caching on. Deleting an object also
 * clears it from the shadows, because GL may hand out the same name again.
 */
#include "Runtime/GfxDevice/GLES/GLESApi.h"

#include "Platform/Win32/Wgl.h"
#include "Runtime/GfxDevice/GLES/GLESIncludes.h"
#include "Runtime/GfxDevice/TextureImage.h"

#include <algorithm>

// The entry of a GL function as its pointer type; null when the driver lacks it.
#define GLES_ENTRY(name, type) m_Entries.As<type>(kGLEntry_##name)
// Calls the function when the driver has it.
#define GLES_CALL(name, type, ...)                                                                           \
    do                                                                                                       \
    {                                                                                                        \
        if (auto function = GLES_ENTRY(name, type))                                                          \
            function(__VA_ARGS__);                                                                           \
    } while (false)

namespace
{
constexpr int kDefaultUnitDimension = 2; // 2D
// Trilinear filtering has no plain minification filter; without mipmaps it samples as
// bilinear instead of handing GL the invalid marker.
GLint MinFilterFor(int filter, bool mipmaps)
{
    const uint32_t value = TranslateMinFilter(filter, mipmaps);
    return GLint(value == kGLInvalidValue ? TranslateMinFilter(1, false) : value);
}

// Decides whether a shadowed binding needs a GL call. With caching off the answer is yes whatever
// the shadow holds, which is how ResetState forces its values through. A shadow of -1 means
// unknown: compared with value 0 it differs, so even an unbind is sent to GL.
bool Differs(bool caching, int shadow, uint32_t value)
{
    return !caching || shadow != int(value);
}
} // namespace

// The body makes no GL call, so it needs no current context. The units start out as 2D because
// BindTexture compares the dimension as well as the texture name.
GLESApi::GLESApi()
{
    std::fill(std::begin(m_TextureDimensions), std::end(m_TextureDimensions), kDefaultUnitDimension);
}

// Programs and shaders ---------------------------------------------------------------------

uint32_t GLESApi::CreateShader(int stage, const char* source)
{
    // Returns 0, which GL never uses for a shader, when the driver has no glCreateShader.
    // Otherwise the shader comes back with compilation requested but its status not queried; a
    // caller that cares has to ask GL.
    auto create = GLES_ENTRY(glCreateShader, PFNGLCREATESHADERPROC);
    if (create == nullptr)
        return 0;
    const GLuint shader = create(TranslateShaderStage(stage));
    // The null length array tells GL that the source is null-terminated, so the text must end in a
    // zero byte.
    GLES_CALL(glShaderSource, PFNGLSHADERSOURCEPROC, shader, 1, &source, nullptr);
    GLES_CALL(glCompileShader, PFNGLCOMPILESHADERPROC, shader);
    return shader;
}

void GLESApi::DeleteShader(int& shader)
{
    // Both 0 and -1 stand for no shader. The handle is set to -1 in each case, so a second delete
    // through the same variable does nothing.
    if (shader != 0 && shader != -1)
        GLES_CALL(glDeleteShader, PFNGLDELETESHADERPROC, GLuint(shader));
    shader = -1;
}

// Attaches the stages that are present; a 0 marks a stage that is not used. The program is
// returned unlinked, so LinkProgram has to follow before it can be used, unlike
// CreateComputeProgram, which links at once.
uint32_t GLESApi::CreateProgram(uint32_t vertex, uint32_t tessControl, uint32_t tessEval, uint32_t geometry,
                                uint32_t fragment)
{
    auto create = GLES_ENTRY(glCreateProgram, PFNGLCREATEPROGRAMPROC);
    if (create == nullptr)
        return 0;
    const GLuint program = create();
    // The hint only takes effect at the next link, so it is set here, before the caller links.
    // Without it the driver need not keep a binary that can be read back.
    if (m_Features.programBinary)
        GLES_CALL(glProgramParameteri, PFNGLPROGRAMPARAMETERIPROC, program,
                  GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
    for (uint32_t shader : {vertex, tessControl, tessEval, geometry, fragment})
        if (shader != 0)
            GLES_CALL(glAttachShader, PFNGLATTACHSHADERPROC, program, shader);
    return program;
}

uint32_t GLESApi::CreateComputeProgram(uint32_t shader)
{
    auto create = GLES_ENTRY(glCreateProgram, PFNGLCREATEPROGRAMPROC);
    if (create == nullptr)
        return 0;
    const GLuint program = create();
    GLES_CALL(glAttachShader, PFNGLATTACHSHADERPROC, program, shader);
    LinkProgram(program);
    return program;
}

void GLESApi::LinkProgram(uint32_t program)
{
    GLES_CALL(glLinkProgram, PFNGLLINKPROGRAMPROC, program);
}

void GLESApi::UseProgram(uint32_t program, bool hasTessellation)
{
    // The tessellation flag is stored only when the program changes. Binding the current program
    // again with another flag returns here and keeps the old one, so a given program must be
    // passed with the same flag each time.
    if (!Differs(m_Caching, m_Program, program))
        return;
    m_Program = int(program);
    m_ProgramHasTessellation = hasTessellation;
    GLES_CALL(glUseProgram, PFNGLUSEPROGRAMPROC, program);
}

void GLESApi::DeleteProgram(int& program)
{
    if (program == 0 || program == -1)
    {
        program = -1;
        return;
    }
    // GL postpones deleting a program that is in use. Switching to program 0 first lets the delete
    // take effect, and resetting the shadow stops a later program that gets the same name from
    // being mistaken for the current one.
    if (m_Program == program)
    {
        GLES_CALL(glUseProgram, PFNGLUSEPROGRAMPROC, 0);
        m_Program = 0;
        m_ProgramHasTessellation = false;
    }
    GLES_CALL(glDeleteProgram, PFNGLDELETEPROGRAMPROC, GLuint(program));
    program = -1;
}

// Textures and samplers --------------------------------------------------------------------

void GLESApi::ActiveTexture(int unit)
{
    // The unit is a zero-based index added to GL_TEXTURE0, and it later indexes the per-unit
    // shadow arrays. It is not range-checked, so callers must keep it within kGLESMaxTextureUnits.
    if (m_Caching && m_ActiveUnit == unit)
        return;
    m_ActiveUnit = unit;
    GLES_CALL(glActiveTexture, PFNGLACTIVETEXTUREPROC, GLenum(GL_TEXTURE0 + unit));
}

// Binds on the active unit. GL keeps a separate binding for each target of a unit while the shadow
// holds just the last one, so name and dimension must both match to skip the call: texture 0 as 2D
// followed by texture 0 as 3D still reaches GL.
void GLESApi::BindTexture(uint32_t texture, int dimension)
{
    // A negative active unit means none has been selected yet. It counts as unit 0, which is the
    // unit a new GL context starts with.
    const int unit = m_ActiveUnit < 0 ? 0 : m_ActiveUnit;
    if (m_Caching && m_Textures[unit] == int(texture) && m_TextureDimensions[unit] == dimension)
        return;
    m_Textures[unit] = int(texture);
    m_TextureDimensions[unit] = dimension;
    GLES_CALL(glBindTexture, PFNGLBINDTEXTUREPROC, m_Translate.Target(dimension), texture);
}

// The order matters: BindTexture works on whichever unit is active, so the unit is selected first.
// It stays active afterwards.
void GLESApi::BindTextureOnUnit(int unit, uint32_t texture, int dimension)
{
    ActiveTexture(unit);
    BindTexture(texture, dimension);
}

// glCreateTextures makes a complete object of the given target, which the glTexture* functions
// need. glGenTextures only reserves a name, and the object comes into being at its first bind.
// Returns 0 when nothing was created.
uint32_t GLESApi::CreateTexture(int dimension)
{
    GLuint texture = 0;
    if (m_Features.directStateAccess == 2 && GLES_ENTRY(glCreateTextures, PFNGLCREATETEXTURESPROC) != nullptr)
        GLES_CALL(glCreateTextures, PFNGLCREATETEXTURESPROC, m_Translate.Target(dimension), 1, &texture);
    else
        GLES_CALL(glGenTextures, PFNGLGENTEXTURESPROC, 1, &texture);
    return texture;
}

void GLESApi::DeleteTexture(int& texture)
{
    if (texture == 0 || texture == -1)
    {
        texture = -1;
        return;
    }
    // Unbinding moves the active unit, so the current one is saved and selected again after the
    // loop. With texture 7 on units 0 and 3 and unit 1 active, units 0 and 3 are cleared and unit
    // 1 ends up active again.
    const int previousUnit = m_ActiveUnit;
    const int units = std::min<int>(m_Features.textureUnits, kGLESMaxTextureUnits);
    for (int unit = 0; unit < units; ++unit)
    {
        if (m_Textures[unit] != texture)
            continue;
        ActiveTexture(unit);
        // Uses the dimension recorded for the unit, because the zero has to go to the same target
        // the texture was bound to.
        BindTexture(0, m_TextureDimensions[unit]);
    }
    if (previousUnit >= 0)
        ActiveTexture(previousUnit);
    const GLuint name = GLuint(texture);
    GLES_CALL(glDeleteTextures, PFNGLDELETETEXTURESPROC, 1, &name);
    texture = -1;
}

// Works on the texture bound to the active unit for this dimension, so the caller binds it first.
// The table behind GetTextureSwizzle supplies four values, in the order red, green, blue, alpha.
void GLESApi::SetTextureSwizzle(int dimension, int kind)
{
    const uint32_t* swizzle = GetTextureSwizzle(kind);
    const GLenum names[4] = {GL_TEXTURE_SWIZZLE_R, GL_TEXTURE_SWIZZLE_G, GL_TEXTURE_SWIZZLE_B,
                             GL_TEXTURE_SWIZZLE_A};
    for (int i = 0; i < 4; ++i)
        GLES_CALL(glTexParameteri, PFNGLTEXPARAMETERIPROC, m_Translate.Target(dimension), names[i],
                  GLint(swizzle[i]));
}

// Writes the sampler settings into the texture bound to the active unit. One wrap mode serves all
// axes, and the R axis is set only where 3D textures exist, since GL would reject the parameter
// otherwise.
void GLESApi::ApplySamplerToTexture(int dimension, const GLESSamplerState& sampler)
{
    const GLenum target = m_Translate.Target(dimension);
    const GLint wrap = GLint(TranslateWrapMode(sampler.wrap));
    GLES_CALL(glTexParameteri, PFNGLTEXPARAMETERIPROC, target, GL_TEXTURE_WRAP_S, wrap);
    GLES_CALL(glTexParameteri, PFNGLTEXPARAMETERIPROC, target, GL_TEXTURE_WRAP_T, wrap);
    if (m_Features.textures3D)
        GLES_CALL(glTexParameteri, PFNGLTEXPARAMETERIPROC, target, GL_TEXTURE_WRAP_R, wrap);
    GLES_CALL(glTexParameteri, PFNGLTEXPARAMETERIPROC, target, GL_TEXTURE_MAG_FILTER,
              GLint(TranslateMagFilter(sampler.filter)));
    GLES_CALL(glTexParameteri, PFNGLTEXPARAMETERIPROC, target, GL_TEXTURE_MIN_FILTER,
              MinFilterFor(sampler.filter, sampler.hasMipmaps));
    // An anisotropy of 0 or less leaves the texture's current value alone. A larger one is capped
    // at the driver's limit: a request for 16 with a limit of 8 sets 8.
    if (m_Features.anisotropy && sampler.anisotropy > 0)
        GLES_CALL(glTexParameterf, PFNGLTEXPARAMETERFPROC, target, GL_TEXTURE_MAX_ANISOTROPY_EXT_VALUE,
                  float(std::min(sampler.anisotropy, m_Features.maxAnisotropy)));
    // The per-texture LOD bias is a desktop GL parameter that OpenGL ES does not have, hence the
    // level test.
    if (m_Level >= kGLApiLevelCore32)
        GLES_CALL(glTexParameterf, PFNGLTEXPARAMETERFPROC, target, GL_TEXTURE_LOD_BIAS, sampler.mipBias);
}

// Returns 0 when the driver has no sampler objects, because the name then stays 0. The
// minification filter is chosen as if there were no mipmaps, so textures sampled through this
// object read their base level.
uint32_t GLESApi::CreateSampler(int filter, int wrap, int anisotropy)
{
    GLuint sampler = 0;
    GLES_CALL(glGenSamplers, PFNGLGENSAMPLERSPROC, 1, &sampler);
    if (sampler == 0)
        return 0;
    const GLint wrapMode = GLint(TranslateWrapMode(wrap));
    GLES_CALL(glSamplerParameteri, PFNGLSAMPLERPARAMETERIPROC, sampler, GL_TEXTURE_WRAP_S, wrapMode);
    GLES_CALL(glSamplerParameteri, PFNGLSAMPLERPARAMETERIPROC, sampler, GL_TEXTURE_WRAP_T, wrapMode);
    if (m_Features.textures3D)
        GLES_CALL(glSamplerParameteri, PFNGLSAMPLERPARAMETERIPROC, sampler, GL_TEXTURE_WRAP_R, wrapMode);
    GLES_CALL(glSamplerParameteri, PFNGLSAMPLERPARAMETERIPROC, sampler, GL_TEXTURE_MAG_FILTER,
              GLint(TranslateMagFilter(filter)));
    GLES_CALL(glSamplerParameteri, PFNGLSAMPLERPARAMETERIPROC, sampler, GL_TEXTURE_MIN_FILTER,
              MinFilterFor(filter, false));
    if (m_Features.anisotropy && anisotropy > 0)
        GLES_CALL(glSamplerParameteri, PFNGLSAMPLERPARAMETERIPROC, sampler,
                  GL_TEXTURE_MAX_ANISOTROPY_EXT_VALUE, std::min(anisotropy, m_Features.maxAnisotropy));
    return sampler;
}

void GLESApi::BindSampler(int unit, uint32_t sampler)
{
    // The unit indexes m_Samplers directly and must be within the array. ResetState leaves units
    // beyond the driver's count at -1, so a first bind there is not skipped.
    if (m_Caching && m_Samplers[unit] == int(sampler))
        return;
    m_Samplers[unit] = int(sampler);
    GLES_CALL(glBindSampler, PFNGLBINDSAMPLERPROC, GLuint(unit), sampler);
}

void GLESApi::DeleteSampler(int& sampler)
{
    if (sampler != 0 && sampler != -1)
    {
        // GL itself unbinds a deleted sampler from its units. Marking those units -1 rather than 0
        // makes the next BindSampler call go through, whichever sampler it names.
        for (int& bound : m_Samplers)
            if (bound == sampler)
                bound = -1;
        const GLuint name = GLuint(sampler);
        GLES_CALL(glDeleteSamplers, PFNGLDELETESAMPLERSPROC, 1, &name);
    }
    sampler = -1;
}

// Borrows the active unit: binds the texture, builds the mipmaps, then puts the previous texture
// back with its own dimension. Nothing is restored when the previous binding was unknown (-1).
void GLESApi::GenerateMipmaps(uint32_t texture, int dimension)
{
    const int unit = m_ActiveUnit < 0 ? 0 : m_ActiveUnit;
    const int previousTexture = m_Textures[unit];
    const int previousDimension = m_TextureDimensions[unit];
    BindTexture(texture, dimension);
    GLES_CALL(glGenerateMipmap, PFNGLGENERATEMIPMAPPROC, m_Translate.Target(dimension));
    if (previousTexture != -1)
        BindTexture(uint32_t(previousTexture), previousDimension);
}

// Uploads one whole level to the texture already bound on the active unit; unlike
// UploadTextureSubImage it binds nothing. The target goes to GL unchanged, while the dimension
// only decides between the 2D and 3D calls. A format without a GL equivalent is silently ignored.
void GLESApi::UploadTextureImage(uint32_t target, int dimension, int level, int format, bool srgb, int width,
                                 int height, int depth, const void* data)
{
    const GLTextureFormatEntry& entry = m_Translate.TextureFormat(format);
    if (entry.linearFormat == kGLInvalidValue || entry.linearFormat == 0)
        return;
    const GLenum internalFormat = srgb ? entry.srgbFormat : entry.linearFormat;
    const bool compressed = (entry.flags & kGLTextureFlagCompressed) != 0;
    const GLsizei size = GLsizei(CalculateImageSize(width, height, format));
    const bool threeD = dimension == 3;
    // Immutable storage cannot be respecified by the glTexImage* calls, so such a texture is
    // filled with sub-image calls that cover the full level. Its storage must already exist, as
    // CreateTextureWithStorage provides.
    if (m_Features.immutableStorage && (entry.flags & kGLTextureFlagImmutable) != 0)
    {
        if (compressed)
            GLES_CALL(glCompressedTexSubImage2D, PFNGLCOMPRESSEDTEXSUBIMAGE2DPROC, target, level, 0, 0, width,
                      height, internalFormat, size, data);
        else if (threeD)
            GLES_CALL(glTexSubImage3D, PFNGLTEXSUBIMAGE3DPROC, target, level, 0, 0, 0, width, height, depth,
                      entry.pixelFormat, entry.pixelType, data);
        else
            GLES_CALL(glTexSubImage2D, PFNGLTEXSUBIMAGE2DPROC, target, level, 0, 0, width, height,
                      entry.pixelFormat, entry.pixelType, data);
        return;
    }
    if (compressed)
        GLES_CALL(glCompressedTexImage2D, PFNGLCOMPRESSEDTEXIMAGE2DPROC, target, level, internalFormat, width,
                  height, 0, size, data);
    else if (threeD && m_Features.textures3D)
        GLES_CALL(glTexImage3D, PFNGLTEXIMAGE3DPROC, target, level, GLint(internalFormat), width, height,
                  depth, 0, entry.pixelFormat, entry.pixelType, data);
    else if (!threeD)
        GLES_CALL(glTexImage2D, PFNGLTEXIMAGE2DPROC, target, level, GLint(internalFormat), width, height, 0,
                  entry.pixelFormat, entry.pixelType, data);
}

// Replaces a rectangle of one level, with x, y, width and height counted in texels of that level.
// The texture is bound on the active unit for the upload and the earlier binding is put back
// afterwards.
void GLESApi::UploadTextureSubImage(uint32_t texture, uint32_t target, int dimension, int level, int format,
                                    int x, int y, int width, int height, const void* data)
{
    const GLTextureFormatEntry& entry = m_Translate.TextureFormat(format);
    if (entry.linearFormat == kGLInvalidValue || entry.linearFormat == 0)
        return;
    const int unit = m_ActiveUnit < 0 ? 0 : m_ActiveUnit;
    const int previousTexture = m_Textures[unit];
    const int previousDimension = m_TextureDimensions[unit];
    BindTexture(texture, dimension);
    if ((entry.flags & kGLTextureFlagCompressed) != 0)
        GLES_CALL(glCompressedTexSubImage2D, PFNGLCOMPRESSEDTEXSUBIMAGE2DPROC, target, level, x, y, width,
                  height, entry.linearFormat, GLsizei(CalculateImageSize(width, height, format)), data);
    else
        GLES_CALL(glTexSubImage2D, PFNGLTEXSUBIMAGE2DPROC, target, level, x, y, width, height,
                  entry.pixelFormat, entry.pixelType, data);
    if (previousTexture != -1)
        BindTexture(uint32_t(previousTexture), previousDimension);
}

// Creates a texture with all its levels allocated but not filled, and returns 0 for an unsupported
// format, fewer than one level or a failed creation. The direct state access path leaves the
// bindings alone; the other borrows the active unit and restores it.
uint32_t GLESApi::CreateTextureWithStorage(int dimension, int levels, int format, bool srgb, int width,
                                           int height, int depth, bool generateMips)
{
    const GLTextureFormatEntry& entry = m_Translate.TextureFormat(format);
    if (entry.linearFormat == kGLInvalidValue || entry.linearFormat == 0 || levels < 1)
        return 0;
    const GLenum internalFormat = srgb ? entry.srgbFormat : entry.linearFormat;
    const bool threeD = dimension == 3;
    const GLenum target = m_Translate.Target(dimension);
    // A mipmapped minification filter is chosen only when there is more than one level to select
    // from.
    const GLint minFilter = levels > 1 ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST;
    const GLuint texture = CreateTexture(dimension);
    if (texture == 0)
        return 0;
    if (m_Features.directStateAccess == 2)
    {
        if (threeD)
            GLES_CALL(glTextureStorage3D, PFNGLTEXTURESTORAGE3DPROC, texture, levels, internalFormat, width,
                      height, depth);
        else
            GLES_CALL(glTextureStorage2D, PFNGLTEXTURESTORAGE2DPROC, texture, levels, internalFormat, width,
                      height);
        if (m_Level != kGLApiLevelES20)
            GLES_CALL(glTextureParameteri, PFNGLTEXTUREPARAMETERIPROC, texture, GL_TEXTURE_BASE_LEVEL, 0);
        // The highest level is levels - 1, so three levels give 2. GL's default maximum is far
        // higher, and a chain that stops before 1x1 would then count as incomplete when sampled
        // with a mipmapped filter.
        if (m_Features.textureMaxLevel)
            GLES_CALL(glTextureParameteri, PFNGLTEXTUREPARAMETERIPROC, texture, GL_TEXTURE_MAX_LEVEL,
                      levels - 1);
        GLES_CALL(glTextureParameteri, PFNGLTEXTUREPARAMETERIPROC, texture, GL_TEXTURE_MIN_FILTER, minFilter);
        GLES_CALL(glTextureParameteri, PFNGLTEXTUREPARAMETERIPROC, texture, GL_TEXTURE_MAG_FILTER,
                  GL_NEAREST);
        GLES_CALL(glTextureParameteri, PFNGLTEXTUREPARAMETERIPROC, texture, GL_TEXTURE_WRAP_S,
                  GL_CLAMP_TO_EDGE);
        GLES_CALL(glTextureParameteri, PFNGLTEXTUREPARAMETERIPROC, texture, GL_TEXTURE_WRAP_T,
                  GL_CLAMP_TO_EDGE);
        if (m_Features.textures3D)
            GLES_CALL(glTextureParameteri, PFNGLTEXTUREPARAMETERIPROC, texture, GL_TEXTURE_WRAP_R,
                      GL_CLAMP_TO_EDGE);
        if (generateMips)
            GLES_CALL(glGenerateTextureMipmap, PFNGLGENERATETEXTUREMIPMAPPROC, texture);
        return texture;
    }
    const int unit = m_ActiveUnit < 0 ? 0 : m_ActiveUnit;
    const int previousTexture = m_Textures[unit];
    const int previousDimension = m_TextureDimensions[unit];
    BindTexture(texture, dimension);
    if (m_Features.immutableStorage)
    {
        if (threeD)
            GLES_CALL(glTexStorage3D, PFNGLTEXSTORAGE3DPROC, target, levels, internalFormat, width, height,
                      depth);
        else
            GLES_CALL(glTexStorage2D, PFNGLTEXSTORAGE2DPROC, target, levels, internalFormat, width, height);
    }
    else
    {
        // Without immutable storage each level is specified by itself with null data, which
        // reserves memory only. Sizes halve and stop at 1: 8x2 with four levels gives 8x2, 4x1,
        // 2x1 and 1x1.
        int w = width, h = height, d = depth;
        for (int level = 0; level < levels; ++level)
        {
            if ((entry.flags & kGLTextureFlagCompressed) != 0)
                GLES_CALL(glCompressedTexImage2D, PFNGLCOMPRESSEDTEXIMAGE2DPROC, target, level,
                          internalFormat, w, h, 0, GLsizei(CalculateImageSize(w, h, format)), nullptr);
            else if (threeD)
                GLES_CALL(glTexImage3D, PFNGLTEXIMAGE3DPROC, target, level, GLint(internalFormat), w, h, d, 0,
                          entry.pixelFormat, entry.pixelType, nullptr);
            else
                GLES_CALL(glTexImage2D, PFNGLTEXIMAGE2DPROC, target, level, GLint(internalFormat), w, h, 0,
                          entry.pixelFormat, entry.pixelType, nullptr);
            w = std::max(1, w / 2);
            h = std::max(1, h / 2);
            d = std::max(1, d / 2);
        }
    }
    // OpenGL ES 2.0 has no base-level parameter, so setting it there would only raise a GL error.
    if (m_Level != kGLApiLevelES20)
        GLES_CALL(glTexParameteri, PFNGLTEXPARAMETERIPROC, target, GL_TEXTURE_BASE_LEVEL, 0);
    if (m_Features.textureMaxLevel)
        GLES_CALL(glTexParameteri, PFNGLTEXPARAMETERIPROC, target, GL_TEXTURE_MAX_LEVEL, levels - 1);
    if (generateMips)
        GLES_CALL(glGenerateMipmap, PFNGLGENERATEMIPMAPPROC, target);
    GLESSamplerState point;
    point.wrap = 1;
    ApplySamplerToTexture(dimension, point);
    if (previousTexture != -1)
        BindTexture(uint32_t(previousTexture), previousDimension);
    return texture;
}

// Buffers ----------------------------------------------------------------------------------

int GLESApi::UploadKind(int kind) const
{
    if (m_Features.isMali)
        return kind;
    return m_Features.copyBuffers ? kGLESBufferCopyWrite : kGLESBufferArray;
}

// Binds to exactly the point named by the kind, without the redirection that BindBuffer applies.
// Element array buffers take their own path because they also mark the vertex input dirty. Kinds
// at or beyond kGLESBufferKindCount have no shadow and are bound on every call.
void GLESApi::BindBufferTarget(uint32_t buffer, int kind)
{
    if (kind == kGLESBufferElementArray)
    {
        BindElementArrayBuffer(buffer);
        return;
    }
    if (kind < kGLESBufferKindCount)
    {
        if (!Differs(m_Caching, m_Buffers[kind], buffer))
            return;
        m_Buffers[kind] = int(buffer);
    }
    GLES_CALL(glBindBuffer, PFNGLBINDBUFFERPROC, TranslateBufferTarget(kind), buffer);
}

void GLESApi::BindBuffer(uint32_t buffer, int kind)
{
    BindBufferTarget(buffer, UploadKind(kind));
}

// Makes the buffer and fills it; null data reserves the size without contents. Returns 0 when no
// name could be obtained.
uint32_t GLESApi::CreateBuffer(int kind, size_t size, const void* data, uint32_t usage)
{
    GLuint buffer = 0;
    if (m_Features.directStateAccess == 2 && GLES_ENTRY(glCreateBuffers, PFNGLCREATEBUFFERSPROC) != nullptr)
        GLES_CALL(glCreateBuffers, PFNGLCREATEBUFFERSPROC, 1, &buffer);
    else
        GLES_CALL(glGenBuffers, PFNGLGENBUFFERSPROC, 1, &buffer);
    if (buffer == 0)
        return 0;
    // At level 1 the name comes from glGenBuffers, which only reserves it. One bind creates the
    // actual object, so that the glNamedBufferData call in BufferData has something to work on.
    if (m_Features.directStateAccess == 1)
        BindBuffer(buffer, kind);
    BufferData(buffer, kind, size, data, usage);
    return buffer;
}

void GLESApi::BufferData(uint32_t buffer, int kind, size_t size, const void* data, uint32_t usage)
{
    if (m_Features.directStateAccess != 0)
    {
        GLES_CALL(glNamedBufferData, PFNGLNAMEDBUFFERDATAPROC, buffer, GLsizeiptr(size), data, usage);
        return;
    }
    // The target given to GL must be the one BindBuffer has just used, so both go through
    // UploadKind with the same kind. Passing the plain kind to GL would address whatever buffer
    // happens to be bound there. The other upload and map methods follow the same rule.
    BindBuffer(buffer, kind);
    GLES_CALL(glBufferData, PFNGLBUFFERDATAPROC, TranslateBufferTarget(UploadKind(kind)), GLsizeiptr(size),
              data, usage);
}

void GLESApi::BufferSubData(uint32_t buffer, int kind, size_t offset, size_t size, const void* data)
{
    if (m_Features.directStateAccess != 0)
    {
        GLES_CALL(glNamedBufferSubData, PFNGLNAMEDBUFFERSUBDATAPROC, buffer, GLintptr(offset),
                  GLsizeiptr(size), data);
        return;
    }
    BindBuffer(buffer, kind);
    GLES_CALL(glBufferSubData, PFNGLBUFFERSUBDATAPROC, TranslateBufferTarget(UploadKind(kind)),
              GLintptr(offset), GLsizeiptr(size), data);
}

// Returns null when the driver lacks the function or GL refuses the mapping, so the result has to
// be checked. The pointer is valid until UnmapBuffer is called for the same buffer.
void* GLESApi::MapBufferRange(uint32_t buffer, int kind, size_t offset, size_t size, uint32_t access)
{
    if (m_Features.directStateAccess != 0)
    {
        auto map = GLES_ENTRY(glMapNamedBufferRange, PFNGLMAPNAMEDBUFFERRANGEPROC);
        return map != nullptr ? map(buffer, GLintptr(offset), GLsizeiptr(size), access) : nullptr;
    }
    BindBuffer(buffer, kind);
    auto map = GLES_ENTRY(glMapBufferRange, PFNGLMAPBUFFERRANGEPROC);
    return map != nullptr
               ? map(TranslateBufferTarget(UploadKind(kind)), GLintptr(offset), GLsizeiptr(size), access)
               : nullptr;
}

// False means that the function is missing or that GL reports the contents as lost while mapped;
// in the second case the data has to be written again.
bool GLESApi::UnmapBuffer(uint32_t buffer, int kind)
{
    if (m_Features.directStateAccess != 0)
    {
        auto unmap = GLES_ENTRY(glUnmapNamedBuffer, PFNGLUNMAPNAMEDBUFFERPROC);
        return unmap != nullptr && unmap(buffer) == GL_TRUE;
    }
    BindBuffer(buffer, kind);
    auto unmap = GLES_ENTRY(glUnmapBuffer, PFNGLUNMAPBUFFERPROC);
    return unmap != nullptr && unmap(TranslateBufferTarget(UploadKind(kind))) == GL_TRUE;
}

// The offset counts from the start of the mapped range, not of the buffer: with bytes 256 onwards
// mapped, offset 16 flushes from byte 272. GL accepts the call only for a range mapped with the
// explicit-flush bit.
void GLESApi::FlushMappedBufferRange(uint32_t buffer, int kind, size_t offset, size_t size)
{
    if (m_Features.directStateAccess != 0)
    {
        GLES_CALL(glFlushMappedNamedBufferRange, PFNGLFLUSHMAPPEDNAMEDBUFFERRANGEPROC, buffer,
                  GLintptr(offset), GLsizeiptr(size));
        return;
    }
    BindBuffer(buffer, kind);
    GLES_CALL(glFlushMappedBufferRange, PFNGLFLUSHMAPPEDBUFFERRANGEPROC,
              TranslateBufferTarget(UploadKind(kind)), GLintptr(offset), GLsizeiptr(size));
}

void GLESApi::CopyBufferSubData(uint32_t source, uint32_t destination, size_t readOffset, size_t writeOffset,
                                size_t size)
{
    BindBufferTarget(destination,
                     m_Features.isMali ? int(kGLESBufferCopyWrite) : UploadKind(kGLESBufferCopyWrite));
    BindBufferTarget(source, kGLESBufferCopyRead);
    GLES_CALL(glCopyBufferSubData, PFNGLCOPYBUFFERSUBDATAPROC, GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER,
              GLintptr(readOffset), GLintptr(writeOffset), GLsizeiptr(size));
}

// The dirty flag is raised before the cache test, so even a skipped bind makes the vertex input
// count as changed. The element array binding belongs to the bound vertex array object in GL, not
// to the context as a whole.
void GLESApi::BindElementArrayBuffer(uint32_t buffer)
{
    vertexInputDirty = true;
    if (!Differs(m_Caching, m_Buffers[kGLESBufferElementArray], buffer))
        return;
    m_Buffers[kGLESBufferElementArray] = int(buffer);
    GLES_CALL(glBindBuffer, PFNGLBINDBUFFERPROC, GL_ELEMENT_ARRAY_BUFFER, buffer);
}

void GLESApi::BindDrawIndirectBuffer(uint32_t buffer)
{
    BindBufferTarget(buffer, kGLESBufferDrawIndirect);
}

// Shared by the four indexed binding kinds, each of which passes its own GL target and shadow
// array. The index is used on the array unchecked, so it must be below that array's size.
void GLESApi::BindBufferBase(uint32_t target, int* shadow, int index, uint32_t buffer)
{
    if (!Differs(m_Caching, shadow[index], buffer))
        return;
    shadow[index] = int(buffer);
    GLES_CALL(glBindBufferBase, PFNGLBINDBUFFERBASEPROC, target, GLuint(index), buffer);
}

void GLESApi::BindUniformBuffer(int index, uint32_t buffer)
{
    BindBufferBase(GL_UNIFORM_BUFFER, m_UniformBuffers, index, buffer);
}
void GLESApi::BindTransformFeedbackBuffer(int index, uint32_t buffer)
{
    BindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, m_TransformFeedbackBuffers, index, buffer);
}
void GLESApi::BindShaderStorageBuffer(int index, uint32_t buffer)
{
    BindBufferBase(GL_SHADER_STORAGE_BUFFER, m_ShaderStorageBuffers, index, buffer);
}
void GLESApi::BindAtomicCounterBuffer(int index, uint32_t buffer)
{
    BindBufferBase(GL_ATOMIC_COUNTER_BUFFER, m_AtomicCounterBuffers, index, buffer);
}

// Takes the buffer off each shadowed binding point that still holds it before deleting it. A stale
// shadow would otherwise match a new buffer that receives the same name, and its bind would be
// skipped.
void GLESApi::DeleteBuffer(int& buffer)
{
    if (buffer == 0 || buffer == -1)
    {
        buffer = -1;
        return;
    }
    // The flag keeps the method from naming a target the context does not know, which GL would
    // answer with an error.
    auto unbind = [&](int kind, bool exists)
    {
        if (exists && m_Buffers[kind] == buffer)
            BindBufferTarget(0, kind);
    };
    unbind(kGLESBufferArray, true);
    if (m_Buffers[kGLESBufferElementArray] == buffer)
        BindElementArrayBuffer(0);
    unbind(kGLESBufferQuery, m_Features.queryBuffers);
    unbind(kGLESBufferParameter, m_Features.indirectParameters);
    unbind(kGLESBufferCopyRead, m_Features.copyBuffers);
    unbind(kGLESBufferCopyWrite, m_Features.copyBuffers);
    unbind(kGLESBufferDispatchIndirect, m_Features.compute);
    unbind(kGLESBufferDrawIndirect, m_Features.indirectDraw);
    for (int i = 0; i < kGLESMaxUniformBufferBindings; ++i)
        if (m_UniformBuffers[i] == buffer)
            BindUniformBuffer(i, 0);
    for (int i = 0; i < kGLESMaxTransformFeedbackBindings; ++i)
        if (m_TransformFeedbackBuffers[i] == buffer)
            BindTransformFeedbackBuffer(i, 0);
    for (int i = 0; i < kGLESMaxShaderStorageBindings; ++i)
        if (m_ShaderStorageBuffers[i] == buffer)
            BindShaderStorageBuffer(i, 0);
    for (int i = 0; i < kGLESMaxAtomicCounterBindings; ++i)
        if (m_AtomicCounterBuffers[i] == buffer)
            BindAtomicCounterBuffer(i, 0);
    const GLuint name = GLuint(buffer);
    GLES_CALL(glDeleteBuffers, PFNGLDELETEBUFFERSPROC, 1, &name);
    buffer = -1;
}

// Vertex arrays and attributes -------------------------------------------------------------

uint32_t GLESApi::GenVertexArray()
{
    GLuint vertexArray = 0;
    GLES_CALL(glGenVertexArrays, PFNGLGENVERTEXARRAYSPROC, 1, &vertexArray);
    return vertexArray;
}

void GLESApi::DeleteVertexArray(uint32_t& vertexArray)
{
    if (vertexArray != 0)
    {
        // GL falls back to vertex array 0 when the bound one is deleted. The shadow becomes
        // unknown, so the next BindVertexArray is sent whatever it names. Being 64 bits wide, the
        // shadow can hold -1 without colliding with a 32-bit name.
        if (m_VertexArray == int64_t(vertexArray))
            m_VertexArray = -1;
        GLES_CALL(glDeleteVertexArrays, PFNGLDELETEVERTEXARRAYSPROC, 1, &vertexArray);
    }
    vertexArray = 0;
}

void GLESApi::BindVertexArray(uint32_t vertexArray)
{
    if (m_Caching && m_VertexArray == int64_t(vertexArray))
        return;
    m_VertexArray = vertexArray;
    GLES_CALL(glBindVertexArray, PFNGLBINDVERTEXARRAYPROC, vertexArray);
}

void GLESApi::DisableVertexAttrib(int index)
{
    // The mask holds one bit per attribute: disabling index 3 clears bit 8. The GL call is made
    // even if the bit was already clear.
    m_EnabledAttributes &= ~(1u << index);
    GLES_CALL(glDisableVertexAttribArray, PFNGLDISABLEVERTEXATTRIBARRAYPROC, GLuint(index));
}

void GLESApi::SetPatchVertices(int count)
{
    if (m_Caching && m_PatchVertices == count)
        return;
    m_PatchVertices = count;
    GLES_CALL(glPatchParameteri, PFNGLPATCHPARAMETERIPROC, GL_PATCH_VERTICES, count);
}

// Fixed-function state ---------------------------------------------------------------------

void GLESApi::EnableCapability(int capability)
{
    // A capability is a bit position in the 64-bit mask, so its value must be 0 to 63. Capability
    // 3 uses bit 8, for example.
    const uint64_t bit = uint64_t(1) << capability;
    if (m_Caching && (m_Capabilities & bit) != 0)
        return;
    m_Capabilities |= bit;
    GLES_CALL(glEnable, PFNGLENABLEPROC, TranslateCapability(capability));
}

void GLESApi::DisableCapability(int capability)
{
    const uint64_t bit = uint64_t(1) << capability;
    if (m_Caching && (m_Capabilities & bit) == 0)
        return;
    m_Capabilities &= ~bit;
    GLES_CALL(glDisable, PFNGLDISABLEPROC, TranslateCapability(capability));
}

// Mode 0 turns culling off, 1 culls front faces and any other value culls back faces. Culling
// should be changed through this method alone: toggling the capability directly leaves m_CullMode
// stale, and a later call with the same mode would be skipped.
void GLESApi::SetCullMode(int mode)
{
    if (m_Caching && m_CullMode == mode)
        return;
    m_CullMode = mode;
    if (mode == 0)
    {
        DisableCapability(kGLESCapCullFace);
        return;
    }
    GLES_CALL(glCullFace, PFNGLCULLFACEPROC, mode == 1 ? GL_FRONT : GL_BACK);
    EnableCapability(kGLESCapCullFace);
}

void GLESApi::SetDrawBuffers(int count, const uint32_t* buffers)
{
    // glDrawBuffer exists on desktop GL only, hence the level and entry tests. Other cases,
    // including several buffers or none, use the array form.
    if (m_Level >= kGLApiLevelCore32 && count == 1 &&
        GLES_ENTRY(glDrawBuffer, PFNGLDRAWBUFFERPROC) != nullptr)
    {
        GLES_CALL(glDrawBuffer, PFNGLDRAWBUFFERPROC, buffers[0]);
        return;
    }
    GLES_CALL(glDrawBuffers, PFNGLDRAWBUFFERSPROC, count, buffers);
}

// Sets clear values only for the buffers in the mask, then clears them together. glClear obeys the
// write masks and the scissor test, so depth writes must be on for a depth clear to work;
// ResetState leaves them off.
void GLESApi::ClearBuffers(uint32_t mask, const float color[4], float depth, int stencil)
{
    if ((mask & GL_COLOR_BUFFER_BIT) != 0)
        GLES_CALL(glClearColor, PFNGLCLEARCOLORPROC, color[0], color[1], color[2], color[3]);
    if ((mask & GL_DEPTH_BUFFER_BIT) != 0)
    {
        // glClearDepthf takes a float and comes from OpenGL ES, while older desktop contexts only
        // have the double version.
        if (m_Features.clearDepthf && GLES_ENTRY(glClearDepthf, PFNGLCLEARDEPTHFPROC) != nullptr)
            GLES_CALL(glClearDepthf, PFNGLCLEARDEPTHFPROC, depth);
        else
            GLES_CALL(glClearDepth, PFNGLCLEARDEPTHPROC, double(depth));
    }
    if ((mask & GL_STENCIL_BUFFER_BIT) != 0)
        GLES_CALL(glClearStencil, PFNGLCLEARSTENCILPROC, stencil);
    GLES_CALL(glClear, PFNGLCLEARPROC, mask);
}

void GLESApi::SetObjectLabel(int kind, uint32_t object, int length, const char* name)
{
    using LabelObjectProc = void(APIENTRYP)(GLenum, GLuint, GLsizei, const GLchar*);
    if (!m_Features.debugLabel)
        return;
    GLES_CALL(glLabelObjectEXT, LabelObjectProc, m_Translate.ObjectLabelIdentifier(kind), object, length,
              name);
}

// Returns the label's length without its terminating zero. The result is 0, with the buffer
// untouched, when labels are unsupported, the size is not positive or the buffer is null.
int GLESApi::GetObjectLabel(int kind, uint32_t object, int size, char* name)
{
    using GetObjectLabelProc = void(APIENTRYP)(GLenum, GLuint, GLsizei, GLsizei*, GLchar*);
    GLsizei length = 0;
    if (m_Features.debugLabel && size > 0 && name != nullptr)
        GLES_CALL(glGetObjectLabelEXT, GetObjectLabelProc, m_Translate.ObjectLabelIdentifier(kind), object,
                  size, &length, name);
    return length;
}

// State reset ------------------------------------------------------------------------------

void GLESApi::ResetState(uint32_t defaultVertexArray)
{
    const bool core = m_Level >= kGLApiLevelCore32;
    m_ResetContext = win32::wglGetCurrentContext();
    // With caching off the setters below write to GL even where a shadow already holds the wanted
    // value. Caching comes back on in the last step, once shadows and context agree.
    m_Caching = false;
    m_Capabilities = 0;

    DisableCapability(kGLESCapDepthTest);
    DisableCapability(kGLESCapBlend);
    DisableCapability(kGLESCapStencilTest);
    DisableCapability(kGLESCapPolygonOffsetFill);
    DisableCapability(kGLESCapScissorTest);
    if (m_Features.srgbWriteControl)
        DisableCapability(kGLESCapFramebufferSRGB);
    EnableCapability(kGLESCapDither);
    if (core && m_Features.multisampling)
        EnableCapability(kGLESCapMultisample);
    // Seamless cube map filtering is a switch on desktop contexts, including a desktop context
    // that stands in for ES. ES itself has no such capability to enable.
    if (core || m_Features.desktopContextForES)
        EnableCapability(kGLESCapCubeMapSeamless);

    GLES_CALL(glDepthFunc, PFNGLDEPTHFUNCPROC, GL_NEVER);
    GLES_CALL(glDepthMask, PFNGLDEPTHMASKPROC, GL_FALSE);
    GLES_CALL(glColorMask, PFNGLCOLORMASKPROC, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    GLES_CALL(glBlendFuncSeparate, PFNGLBLENDFUNCSEPARATEPROC, GL_ONE, GL_ZERO, GL_ONE, GL_ZERO);
    GLES_CALL(glBlendEquationSeparate, PFNGLBLENDEQUATIONSEPARATEPROC, GL_FUNC_ADD, GL_FUNC_ADD);
    for (GLenum face : {GLenum(GL_FRONT), GLenum(GL_BACK)})
    {
        GLES_CALL(glStencilFuncSeparate, PFNGLSTENCILFUNCSEPARATEPROC, face, GL_ALWAYS, 0, 255);
        GLES_CALL(glStencilOpSeparate, PFNGLSTENCILOPSEPARATEPROC, face, GL_KEEP, GL_KEEP, GL_KEEP);
    }
    GLES_CALL(glStencilMask, PFNGLSTENCILMASKPROC, 255);

    // Mode 2 selects back faces and enables culling. Together with the clockwise front face set
    // next, triangles that appear counter-clockwise are dropped.
    m_CullMode = -1;
    SetCullMode(2);
    GLES_CALL(glFrontFace, PFNGLFRONTFACEPROC, GL_CW);

    if (core)
    {
        m_Wireframe = false;
        DisableCapability(kGLESCapPolygonOffsetLine);
        GLES_CALL(glPolygonMode, PFNGLPOLYGONMODEPROC, GL_FRONT_AND_BACK, GL_FILL);
    }

    // Shadows are first marked unknown, then the units the driver has are set to 0. Entries past
    // the driver's limit stay at -1, so nothing is claimed about them. The buffer arrays below
    // follow the same pattern.
    std::fill(std::begin(m_Samplers), std::end(m_Samplers), -1);
    const int units = std::min<int>(m_Features.textureUnits, kGLESMaxTextureUnits);
    if (m_Features.samplerObjects)
        for (int unit = 0; unit < units; ++unit)
            BindSampler(unit, 0);

    std::fill(std::begin(m_Buffers), std::end(m_Buffers), -1);
    BindElementArrayBuffer(0);
    BindBufferTarget(0, kGLESBufferArray);
    // Clears these targets in GL without touching m_Buffers, whose entries stay at -1. The next
    // bind to one of them is therefore sent, even if it is for buffer 0.
    auto zeroTarget = [&](GLenum target, bool exists)
    {
        if (exists)
            GLES_CALL(glBindBuffer, PFNGLBINDBUFFERPROC, target, 0);
    };
    zeroTarget(GL_QUERY_BUFFER, m_Features.queryBuffers);
    zeroTarget(GL_PARAMETER_BUFFER_VALUE, m_Features.indirectParameters);
    zeroTarget(GL_DRAW_INDIRECT_BUFFER, m_Features.indirectDraw);
    zeroTarget(GL_COPY_READ_BUFFER, m_Features.copyBuffers);
    zeroTarget(GL_COPY_WRITE_BUFFER, m_Features.copyBuffers);
    std::fill(std::begin(m_UniformBuffers), std::end(m_UniformBuffers), -1);
    std::fill(std::begin(m_TransformFeedbackBuffers), std::end(m_TransformFeedbackBuffers), -1);
    std::fill(std::begin(m_ShaderStorageBuffers), std::end(m_ShaderStorageBuffers), -1);
    std::fill(std::begin(m_AtomicCounterBuffers), std::end(m_AtomicCounterBuffers), -1);
    if (m_Features.uniformBuffers)
        for (int i = 0; i < std::min<int>(m_Features.uniformBufferBindings, kGLESMaxUniformBufferBindings);
             ++i)
            BindUniformBuffer(i, 0);
    if (m_Features.transformFeedback)
        for (int i = 0;
             i < std::min<int>(m_Features.transformFeedbackBindings, kGLESMaxTransformFeedbackBindings); ++i)
            BindTransformFeedbackBuffer(i, 0);
    if (m_Features.compute)
    {
        for (int i = 0; i < std::min<int>(m_Features.shaderStorageBindings, kGLESMaxShaderStorageBindings);
             ++i)
            BindShaderStorageBuffer(i, 0);
        for (int i = 0; i < std::min<int>(m_Features.atomicCounterBindings, kGLESMaxAtomicCounterBindings);
             ++i)
            BindAtomicCounterBuffer(i, 0);
        BindBufferTarget(0, kGLESBufferDispatchIndirect);
    }

    GLES_CALL(glUseProgram, PFNGLUSEPROGRAMPROC, 0);
    m_Program = 0;
    m_ProgramHasTessellation = false;

    m_ActiveUnit = -1;
    // Counts down so that unit 0 is cleared last and remains active. With no units to clear,
    // ActiveTexture(0) below selects it instead.
    for (int unit = units - 1; unit >= 0; --unit)
    {
        ActiveTexture(unit);
        GLES_CALL(glBindTexture, PFNGLBINDTEXTUREPROC, GL_TEXTURE_2D, 0);
        m_Textures[unit] = 0;
        m_TextureDimensions[unit] = kDefaultUnitDimension;
    }
    if (units == 0)
        ActiveTexture(0);

    // Alignment 1 means rows are tightly packed. Under GL's default of 4, a row of three RGB
    // pixels, 9 bytes, would be read as 12 and the following rows would shift.
    GLES_CALL(glPixelStorei, PFNGLPIXELSTOREIPROC, GL_PACK_ALIGNMENT, 1);
    GLES_CALL(glPixelStorei, PFNGLPIXELSTOREIPROC, GL_UNPACK_ALIGNMENT, 1);

    // The framebuffers are read back rather than reset, so whatever is bound stays bound and the
    // shadows adopt it. Without separate read and draw bindings, both shadows hold the same name.
    m_DrawFramebuffer = GetGLInteger(m_Entries, GL_FRAMEBUFFER_BINDING);
    m_ReadFramebuffer = m_Features.separateReadDrawFramebuffers
                            ? GetGLInteger(m_Entries, GL_READ_FRAMEBUFFER_BINDING)
                            : m_DrawFramebuffer;

    m_DefaultVertexArray = defaultVertexArray;
    m_VertexArray = defaultVertexArray;
    if (m_Features.vertexArrayObjects)
        GLES_CALL(glBindVertexArray, PFNGLBINDVERTEXARRAYPROC, defaultVertexArray);

    // Attribute switches belong to the bound vertex array, so they are turned off only after the
    // default one has been bound. The empty mask and the default entries below then describe that
    // array.
    for (int i = 0; i < std::min<int>(m_Features.vertexAttributes, kGLESMaxVertexAttributes); ++i)
        GLES_CALL(glDisableVertexAttribArray, PFNGLDISABLEVERTEXATTRIBARRAYPROC, GLuint(i));
    m_EnabledAttributes = 0;
    for (VertexAttribEntry& entry : m_VertexAttribs)
        entry = VertexAttribEntry();
    // Zero is not a patch size GL accepts, so the first real SetPatchVertices call cannot match it
    // and is sent.
    m_PatchVertices = 0;

    m_Caching = true;
}
