/*
 * Turns the engine's device calls into legacy OpenGL ones and caches what was last sent, so that
 * some repeated state never reaches the driver. CreateGfxDeviceGL brings up the master context,
 * entry points and capabilities before the device, whose constructor already issues GL calls.
 * Binding a program records it with its parameters, and the matrix upload before a draw and the
 * property lists work on that record. Code that changes GL behind the cache must set the matching
 * field to an unknown value, -1 or null, or a later set may be skipped.
 */
#include "Runtime/GfxDevice/OpenGL/GfxDeviceGL.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/GfxDevice/OpenGL/GLCapsGL.h"
#include "Runtime/GfxDevice/OpenGL/GLExtensions.h"
#include "Runtime/GfxDevice/OpenGL/GLIncludes.h"
#include "Runtime/GfxDevice/OpenGL/GLSLProgramGL.h"
#include "Runtime/GfxDevice/OpenGL/GLWindowState.h"
#include "Runtime/GfxDevice/TextureImage.h"
#include "Runtime/GfxDevice/GfxDevicePluginEvents.h"
#include "Runtime/GfxDevice/OpenGL/GLContextSetup.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// Like the two look-ups after it, this gives an empty string for an unlisted value and never null,
// so GLDebugCallback can pass the result straight to %s.
const char* GLDebugSourceName(unsigned source)
{
    switch (source)
    {
    case GL_DEBUG_SOURCE_API_ARB:
        return "OpenGL";
    case GL_DEBUG_SOURCE_WINDOW_SYSTEM_ARB:
        return "Windows";
    case GL_DEBUG_SOURCE_SHADER_COMPILER_ARB:
        return "Shader Compiler";
    case GL_DEBUG_SOURCE_THIRD_PARTY_ARB:
        return "Third Party";
    case GL_DEBUG_SOURCE_APPLICATION_ARB:
        return "Application";
    case GL_DEBUG_SOURCE_OTHER_ARB:
        return "Other";
    default:
        return "";
    }
}

const char* GLDebugTypeName(unsigned type)
{
    switch (type)
    {
    case GL_DEBUG_TYPE_ERROR_ARB:
        return "error";
    case GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR_ARB:
        return "deprecated behavior";
    case GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR_ARB:
        return "undefined behavior";
    case GL_DEBUG_TYPE_PORTABILITY_ARB:
        return "portability";
    case GL_DEBUG_TYPE_PERFORMANCE_ARB:
        return "performance";
    case GL_DEBUG_TYPE_OTHER_ARB:
        return "message";
    case GL_DEBUG_TYPE_MARKER:
        return "marker";
    case GL_DEBUG_TYPE_PUSH_GROUP:
        return "push group";
    case GL_DEBUG_TYPE_POP_GROUP:
        return "pop group";
    default:
        return "";
    }
}

const char* GLDebugSeverityName(unsigned severity)
{
    switch (severity)
    {
    case GL_DEBUG_SEVERITY_HIGH_ARB:
        return "high";
    case GL_DEBUG_SEVERITY_MEDIUM_ARB:
        return "medium";
    case GL_DEBUG_SEVERITY_LOW_ARB:
        return "low";
    case GL_DEBUG_SEVERITY_NOTIFICATION:
        return "notification";
    default:
        return "";
    }
}

// Engine format of the RGBA32 rows a read-back produces.
constexpr int kGLReadbackFormatRGBA32 = 4;
// Engine format of four floats per pixel in the order A, R, G, B.
constexpr int kGLReadbackFormatARGBFloat = 6;

// The registry's activation flags that neither invalidate the cache nor reset bindings.
constexpr int kGLContextAdoptOnly = 7;
} // namespace

// A GL context must be current here, because InvalidateState issues GL calls through m_GL. The two
// back buffer surfaces are made after it and become the active targets, and the plugins hear of
// the device only once those are in place.
GfxDeviceGL::GfxDeviceGL(const GLLegacyCalls& calls) : GfxDevice(kGfxRendererOpenGL), m_GL(calls)
{
    std::fill(std::begin(m_TextureUnits), std::end(m_TextureUnits), -1);
    m_WorldMatrix.SetIdentity();
    InvalidateState();
    m_GlobalDepthBias = 0.0f;
    m_GlobalSlopeDepthBias = 0.0f;
    m_IsThreadable = true;
    m_MaxBufferedFrames = -1;
    // The window's own surfaces: never destroyed through DestroyRenderSurface.
    m_BackBufferColor = AllocRenderSurface(true);
    m_BackBufferColor->backBuffer = 1;
    m_BackBufferDepth = AllocRenderSurface(false);
    m_BackBufferDepth->backBuffer = 1;
    static_cast<RenderSurfaceGL*>(m_BackBufferDepth)->depthFormat = 2;
    m_ActiveColors[0] = m_BackBufferColor;
    m_ActiveDepth = m_BackBufferDepth;
    SendGfxPluginDeviceEvent(nullptr, kGfxRendererOpenGL, kZelvaGfxDeviceEventInitialize);
    InitSecondaryDisplays();
}

// The GL contexts go last, since the framebuffer deletions above them are GL calls that need a
// current context. The plugins get their shutdown event while the contexts still exist.
GfxDeviceGL::~GfxDeviceGL()
{
    DestroySecondaryDisplays();
    SendGfxPluginDeviceEvent(nullptr, kGfxRendererOpenGL, kZelvaGfxDeviceEventShutdown);
    if (m_RenderTargetFramebuffer != 0)
        m_GL.DeleteFramebuffers(1, &m_RenderTargetFramebuffer);
    if (m_ResolveFramebuffer != 0)
        m_GL.DeleteFramebuffers(1, &m_ResolveFramebuffer);
    ReleaseDynamicVBO();
    OnDelete();
    m_Declarations.Clear();
    DeallocRenderSurface(m_BackBufferColor);
    DeallocRenderSurface(m_BackBufferDepth);
    m_BackBufferColor = m_BackBufferDepth = nullptr;
    // Every GL context of the process goes with the device: the windows' first, then the
    // master.
    std::vector<GraphicsContextHandle> windows;
    // The handles are copied out first, so that the loop that destroys contexts does not walk the
    // registry's own list while it changes.
    for (GraphicsContextHandle context : GetGLContexts())
        if (context != GetMasterGraphicsContext())
            windows.push_back(context);
    for (GraphicsContextHandle context : windows)
        DestroyGraphicsContext(context);
    DestroyMasterGraphicsContext();
}

// Puts GL into a known base state where that is cheap, and marks the rest of the cache with values
// no real setting has, so that the next set of each differs and reaches GL. It needs a current
// context, and any context switch that leaves the cache describing another context has to come
// through here.
void GfxDeviceGL::InvalidateState()
{
    GfxDevice::InvalidateState();
    // Remembers the context that the rebuilt cache describes.
    m_OwningContext = CaptureCurrentGraphicsContext();
    m_PolygonOffset[0] = m_PolygonOffset[1] = -1000.0f;
    m_DepthFunction = -1;
    m_DepthWrite = -1;
    m_BlendingEnabled = -1;
    std::fill(std::begin(m_BlendFactors), std::end(m_BlendFactors), -1);
    std::fill(std::begin(m_BlendEquations), std::end(m_BlendEquations), -1);
    m_CullMode = -1;
    m_ScissorEnabled = -1;
    m_SRGBWriteCached = -1;
    m_TargetLinearOnly = -1;
    m_CurrentProgram = -1;
    m_ColorMask = -1;
    m_BoundProgram = nullptr;
    m_BoundParams = nullptr;
    // The depth object is forgotten and the stencil reference too, so both apply again; the
    // blend and raster objects are kept (a raster object is compared field by field anyway).
    m_CurrentDepth = nullptr;
    m_StencilRef = -1;
    std::fill(std::begin(m_TextureUnits), std::end(m_TextureUnits), -1);
    // What GL has enabled is unknown: every array slot is turned off.
    std::fill(std::begin(m_ArrayEnabled), std::end(m_ArrayEnabled), true);
    // With every slot marked as enabled, a keep-mask of 0 makes the helper turn all of them off;
    // the records are then set to disabled to match.
    DisableArraysOutside(0);
    std::fill(std::begin(m_ArrayEnabled), std::end(m_ArrayEnabled), false);
    std::fill(std::begin(m_ArrayRecords), std::end(m_ArrayRecords), ArrayRecord());
    m_GL.UseProgramObject(0);
    // The GL matrix and the recorded world, view and projection matrices are reset together, so
    // that none of them describes an earlier frame's transform.
    m_GL.LoadIdentity();
    m_WorldMatrix.SetIdentity();
    m_BuiltinParamValues.GetWritableMatrixParam(kShaderMatView).SetIdentity();
    m_BuiltinParamValues.GetWritableMatrixParam(kShaderMatProj).SetIdentity();
    m_BuiltinParamValues.GetWritableMatrixParam(kShaderMatViewProj).SetIdentity();
    m_GL.ActiveTexture(GL_TEXTURE0_ARB);
    m_ActiveTextureUnit = -1;
    m_GL.BindBuffer(GL_ARRAY_BUFFER_ARB, 0);
    m_GL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    // Although buffer 0 has just been bound, the cache says unknown, so the next bind is issued
    // whichever buffer it names.
    m_BoundIndexBuffer = -1;
    m_BoundVertexBuffer = -1;
    if (GetGraphicsCapsGL().hasSeamlessCubeMap)
        m_GL.Enable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
    m_GL.Enable(GL_NORMALIZE);
    ApplyFrontFace();
}

void GfxDeviceGL::ApplyFrontFace()
{
    // The two flags cancel out: either one alone gives counter-clockwise front faces, while both
    // or neither give clockwise. Both are inputs, so this has to run again after a change to
    // either.
    m_GL.FrontFace(m_OddNegativeScale != m_UserBackfaceMode ? GL_CCW : GL_CW);
}

void GfxDeviceGL::Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, int stencil)
{
    GfxDevice::Clear(clearFlags, color, depth, stencil);
    // Dropping the bit here also leaves the colour mask and the clear colour untouched.
    if (ColorWritesSuppressed())
        clearFlags &= ~uint32_t(kGfxClearColor);
    GLbitfield bits = 0;
    if (clearFlags & kGfxClearColor)
    {
        // glClear obeys the colour mask, so a mask left by an earlier blend state would keep some
        // channels from being cleared. 15 stands for all four channels; the unknown value -1 also
        // leads here.
        if (m_ColorMask != 15)
        {
            m_GL.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            m_ColorMask = 15;
            // The current blend object no longer matches the mask in GL. Forgetting it makes the
            // next blend state apply in full, even if it is the same object.
            m_CurrentBlend = nullptr;
        }
        m_GL.ClearColor(color.r, color.g, color.b, color.a);
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if (clearFlags & kGfxClearDepth)
    {
        // Depth clears obey the depth mask in the same way, so writing is switched on first, and
        // the depth object is forgotten because its own write setting may now be overridden.
        m_GL.DepthMask(GL_TRUE);
        m_DepthWrite = 1;
        m_CurrentDepth = nullptr;
        m_GL.ClearDepth(depth);
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    if (clearFlags & kGfxClearStencil)
    {
        m_GL.ClearStencil(stencil);
        bits |= GL_STENCIL_BUFFER_BIT;
    }
    m_GL.Clear(bits);
}

void GfxDeviceGL::SetViewport(const RectInt& rect)
{
    m_Viewport = rect;
    m_GL.Viewport(rect.x, rect.y, rect.width, rect.height);
}

void GfxDeviceGL::SetScissorRect(const RectInt& rect)
{
    // After InvalidateState the cached value is -1, which is neither on nor off, so both this test
    // and the one in DisableScissor then issue their call.
    if (m_ScissorEnabled != 1)
    {
        m_GL.Enable(GL_SCISSOR_TEST);
        m_ScissorEnabled = 1;
    }
    m_Scissor = rect;
    m_GL.Scissor(rect.x, rect.y, rect.width, rect.height);
}

void GfxDeviceGL::DisableScissor()
{
    if (m_ScissorEnabled != 0)
    {
        m_GL.Disable(GL_SCISSOR_TEST);
        m_ScissorEnabled = 0;
    }
}

// The source is parsed by the shared front end, which calls back with the kind of program it
// found. Only legacy GLSL is built here; for another kind the callback returns null.
GpuProgram* GfxDeviceGL::CreateGpuProgram(const std::string& source, CreateGpuProgramOutput& output)
{
    GpuProgramTarget target = GetCurrentGpuProgramTarget();
    target.renderer = m_Renderer;
    return CreateGpuProgramFromSource(source, output, target,
                                      [this](GpuProgramSourceKind kind, int, const std::string& text,
                                             CreateGpuProgramOutput& out) -> GpuProgram*
                                      {
                                          if (kind != kGpuSourceLegacyGLSL)
                                              return nullptr;
                                          // Reflection binds the program: the cached one is no longer in use.
                                          m_BoundProgram = nullptr;
                                          m_BoundParams = nullptr;
                                          m_CurrentProgram = -1;
                                          return new GLSLProgramGL(m_GL, text, out.CreateParams(),
                                                                   out.CreateChannelAssigns());
                                      });
}

// One linked program holds both stages, so the first stage with a program supplies the program,
// parameters and values for all of them; later entries are not looked at. The parameters pointer
// is kept, not copied, and is read again by BeforeDrawCall and ApplyShaderPropertyList, so it must
// stay valid until another binding replaces it.
void GfxDeviceGL::SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount],
                                       const GpuProgramParameters* const params[kShaderTypeCount],
                                       uint8_t* const paramsBuffer[kShaderTypeCount])
{
    GpuProgram* program = nullptr;
    const GpuProgramParameters* parameters = nullptr;
    const uint8_t* values = nullptr;
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
        if (programs[stage] != nullptr)
        {
            program = programs[stage];
            parameters = params[stage];
            values = paramsBuffer[stage];
            break;
        }
    m_BoundProgram = program;
    m_BoundParams = parameters;
    if (program == nullptr)
    {
        // An unknown program (-1) also passes this test, so unbinding after an invalidation does
        // reach GL.
        if (m_CurrentProgram != 0)
        {
            m_GL.UseProgram(0);
            m_CurrentProgram = 0;
        }
        return;
    }
    GLSLProgramGL* glsl = static_cast<GLSLProgramGL*>(program);
    if (int(glsl->GetGLProgram()) != m_CurrentProgram)
    {
        m_GL.UseProgram(glsl->GetGLProgram());
        m_CurrentProgram = int(glsl->GetGLProgram());
    }
    // The values are applied even when the GL program was already bound, because the same program
    // may be set again with different parameter values.
    if (parameters != nullptr && values != nullptr)
        glsl->ApplyGpuProgram(*parameters, values);
}

// Stages 3, 4 and 5 are reported inactive whatever is bound. The other stages share one answer,
// since a bound program is not tied to the slot it came from.
bool GfxDeviceGL::IsShaderActive(ShaderType stage) const
{
    if (stage == 3 || stage == 4 || stage == 5)
        return false;
    return m_BoundProgram != nullptr;
}

// Programs reach this device through SetShadersThreadable, as m_IsThreadable announces, so a call
// here binds nothing and is only reported.
void GfxDeviceGL::SetShadersMainThread(GpuProgram* const[kShaderTypeCount],
                                       const GpuProgramParameters* const[kShaderTypeCount],
                                       const ShaderLab::PropertySheet*)
{
    ReportSetShadersMainThreadOnThreadableDevice();
}

// Forgets the program but does not delete it. GL can hand out a deleted program's name again, and
// a stale m_CurrentProgram would then match the new program and skip its UseProgram.
void GfxDeviceGL::DestroySubProgram(GpuProgram* program)
{
    if (program == nullptr)
        return;
    // The second test catches a program whose GL name is still current though another record is
    // bound. It needs a name above 0, which rules out unknown and unbound, and checks the type
    // before the cast.
    if (program == m_BoundProgram ||
        (m_CurrentProgram > 0 && program->GetType() == kGLSLProgramType &&
         int(static_cast<GLSLProgramGL*>(program)->GetGLProgram()) == m_CurrentProgram))
    {
        m_BoundProgram = nullptr;
        m_BoundParams = nullptr;
        m_CurrentProgram = -1;
    }
}

// Runs after the program is bound, because the world matrix can change from draw to draw while the
// program stays the same. The uploads go through the program's value cache, so an unchanged matrix
// can be left out unless the capabilities demand every upload.
void GfxDeviceGL::BeforeDrawCall()
{
    if (m_BoundProgram == nullptr || m_BoundParams == nullptr)
        return;
    // The third and fourth built-in instance matrices: the world matrix and its inverse.
    const BuiltinInstanceMatrixBindings& bindings = m_BoundParams->GetInstanceMatrixBindings();
    GLSLProgramGL* program = static_cast<GLSLProgramGL*>(m_BoundProgram);
    const bool alwaysUpload = GetGraphicsCapsGL().uniformsAlwaysUploaded;
    if (bindings.entries[2].location >= 0)
        UploadGLSLMatrix(m_GL, &program->GetValueCache(), alwaysUpload, bindings.entries[2].location,
                         m_WorldMatrix.GetPtr());
    // A negative location means that the program does not use the matrix, which also saves working
    // out the inverse.
    if (bindings.entries[3].location >= 0)
    {
        Matrix4x4f inverse;
        Matrix4x4f::Invert_General3D(m_WorldMatrix, inverse);
        UploadGLSLMatrix(m_GL, &program->GetValueCache(), alwaysUpload, bindings.entries[3].location,
                         inverse.GetPtr());
    }
}

// Overrides single parameters of the bound program from a packed list. An entry is skipped,
// without an error, when the program has no such parameter, when its kind does not fit or when its
// bytes run past the buffer.
void GfxDeviceGL::ApplyShaderPropertyList(const ShaderPropertyList& list)
{
    if (m_BoundProgram == nullptr || m_BoundParams == nullptr || list.entries == nullptr)
        return;
    GLSLProgramGL* program = static_cast<GLSLProgramGL*>(m_BoundProgram);
    const bool alwaysUpload = GetGraphicsCapsGL().uniformsAlwaysUploaded;
    // The value of an entry, when all of its bytes lie inside the buffer.
    auto valueAt = [&list](const ShaderPropertyListEntry& entry, size_t size) -> const uint8_t*
    {
        // The offset is tested first so that the subtraction cannot go below zero. With a 64-byte
        // buffer, a matrix at offset 0 fits exactly, while one at offset 16 has only 48 bytes left
        // and is refused.
        if (list.values == nullptr || entry.valueOffset > list.valueSize || size > list.valueSize - entry.valueOffset)
            return nullptr;
        return list.values + entry.valueOffset;
    };
    for (int i = 0; i < list.count; ++i)
    {
        const ShaderPropertyListEntry& entry = list.entries[i];
        if (entry.textureDimension != 0)
        {
            const GpuProgramParameters::TextureParameter* parameter =
                m_BoundParams->FindTextureParam(entry.nameId, TextureDimension(entry.textureDimension));
            const uint8_t* value = valueAt(entry, sizeof(TextureID));
            if (parameter == nullptr || value == nullptr)
                continue;
            GfxTextureParam texture;
            texture.nameIndex = parameter->bindIndex;
            texture.samplerUnit = parameter->samplerIndex;
            // Copied by bytes, as the buffer promises no alignment for the values inside it.
            std::memcpy(&texture.textureID, value, sizeof(TextureID));
            // Textures go in under the fragment stage whichever stage samples them; the linked
            // program has one set of samplers for both.
            SetTextures(kShaderFragment, 1, &texture);
            continue;
        }
        const GpuProgramParameters::ValueParameter* parameter = m_BoundParams->FindParam(entry.nameId, nullptr);
        if (parameter == nullptr)
            continue;
        const bool matrix = parameter->rows > 1 || parameter->isMatrix;
        // Entry and parameter must agree on being a matrix. A vector entry for a matrix parameter,
        // or the reverse, matches neither branch and leaves the uniform as it was.
        if (entry.kind == kShaderPropertyMatrix && matrix)
        {
            const uint8_t* value = valueAt(entry, sizeof(float) * 16);
            if (value == nullptr)
                continue;
            float values[16];
            std::memcpy(values, value, sizeof(values));
            UploadGLSLMatrix(m_GL, &program->GetValueCache(), alwaysUpload, parameter->index, values);
        }
        else if (entry.kind == kShaderPropertyVector && !matrix)
        {
            // A vector entry takes four floats in the buffer even when the parameter has fewer
            // columns; the column count only limits what is uploaded. For a non-zero parameter
            // type the floats are truncated, so 2.75 arrives as 2.
            const uint8_t* value = valueAt(entry, sizeof(float) * 4);
            if (value == nullptr)
                continue;
            float values[4];
            std::memcpy(values, value, sizeof(values));
            UploadGLSLVector(m_GL, &program->GetValueCache(), alwaysUpload, parameter->index,
                             parameter->columns, parameter->type != 0, values);
        }
    }
}

DynamicVBO* GfxDeviceGL::CreateDynamicVBO()
{
    return CreateDynamicVBOForDevice(*this, kGLBufferModeClientMemory, 0, 0);
}

// Unlike DestroySubProgram this deletes the object, so the bound pointers are cleared first;
// otherwise the next draw would read a freed program.
void GfxDeviceGL::DestroyGpuProgram(GpuProgram* program)
{
    if (program == nullptr)
        return;
    if (program == m_BoundProgram)
    {
        m_BoundProgram = nullptr;
        m_BoundParams = nullptr;
        m_CurrentProgram = -1;
    }
    delete program;
}

// Secondary displays are presented before the current context. Presenting that context is also
// what stretches an offscreen framebuffer into the window.
void GfxDeviceGL::PresentBackBuffer()
{
    GfxDevice::PresentBackBuffer();
    PresentSecondaryDisplays();
    PresentGraphicsContext(GetCurrentGraphicsContext());
}

// Blocks until GL has completed all commands issued so far, not merely passed them on.
void GfxDeviceGL::FinishRendering()
{
    glFinish();
}

// Reads a rectangle of the bound framebuffer into tightly packed rows, bottom row first. The
// destination must hold the whole rectangle in the given format and type. The extension checks
// come before any object is created, so a false return leaves GL as it was.
bool GfxDeviceGL::ReadPixelsFromFramebuffer(int x, int y, int width, int height, GLenum format, GLenum type,
                                            void* destination)
{
    GLint bound = 0, samples = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
    glGetIntegerv(GL_SAMPLES, &samples);
    const GLuint backBufferFramebuffer =
        gCurrentOffscreenFramebuffer != nullptr ? gCurrentOffscreenFramebuffer->framebuffer : 0;
    // An offscreen back buffer or a multisampled one is read through a single-sampled copy.
    const bool blit = (backBufferFramebuffer != 0 && GLuint(bound) == backBufferFramebuffer) || samples > 1;
    if (blit && (!GetGraphicsCapsGL().hasFramebufferBlit || glBlitFramebufferEXT == nullptr))
    {
        ErrorString("Cannot read from image without framebuffer blit extension!");
        return false;
    }
    // The intermediate texture is RGBA32F for float reads, so the device must support that format;
    // index 6 is the same engine format as kGLReadbackFormatARGBFloat.
    if (blit && type == GL_FLOAT && !GetGraphicsCaps().supportsTextureFormat[6])
    {
        ErrorString("Cannot read from image without floating texture extension!");
        return false;
    }
    GLint boundTexture = 0;
    GLuint texture = 0, framebuffer = 0;
    int readX = x, readY = y;
    if (blit)
    {
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &boundTexture);
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, type == GL_FLOAT ? GL_RGBA32F_ARB : GL_RGBA, width, height, 0, GL_RGBA,
                     type, nullptr);
        // The texture has one level only, while GL's default filter expects a mipmap chain.
        // Limiting the range to level 0 makes the texture complete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glGenFramebuffersEXT(1, &framebuffer);
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
        glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, texture, 0);
        // The source goes on the read binding and the copy on the draw binding, so that the blit
        // takes its direction from them.
        glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, GLuint(bound));
        glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, framebuffer);
        // Both rectangles have the same size, as GL requires when it resolves a multisampled
        // source. Reading 64 by 32 at (100, 50) copies (100, 50)-(164, 82) to (0, 0)-(64, 32),
        // which is why the read below starts at the origin.
        glBlitFramebufferEXT(x, y, x + width, y + height, 0, 0, width, height, GL_COLOR_BUFFER_BIT,
                             GL_NEAREST);
        // The blit left the multisampled or offscreen image on the read binding; glReadPixels has
        // to take the copy instead.
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
        readX = readY = 0;
    }
    // GL pads rows to 4 bytes by default. With an alignment of 1, a row of 5 three-byte pixels
    // takes 15 bytes and not 16.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(readX, readY, width, height, format, type, destination);
    if (blit)
    {
        // The earlier bindings return before the deletions, since deleting a bound object would
        // drop its binding to 0.
        glBindTexture(GL_TEXTURE_2D, GLuint(boundTexture));
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, GLuint(bound));
        glDeleteFramebuffersEXT(1, &framebuffer);
        glDeleteTextures(1, &texture);
        // The unit's cached texture is what it was before the copy.
    }
    return true;
}

// The caller's buffer takes width * height * 4 bytes without row padding, bottom row first: 320 by
// 200 pixels need 256000 bytes.
bool GfxDeviceGL::CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32)
{
    if (rgba32 == nullptr || width <= 0 || height <= 0)
        return false;
    return ReadPixelsFromFramebuffer(left, bottom, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba32);
}

// Copies a framebuffer rectangle into part of an image, with the bottom row landing in row destY.
// The rectangle must fit the image entirely; it is refused, not clipped, when it does not.
bool GfxDeviceGL::ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX,
                                int destY)
{
    if (image.GetImageData() == nullptr || width <= 0 || height <= 0 || destX < 0 || destY < 0 ||
        destX + width > image.GetWidth() || destY + height > image.GetHeight())
        return false;
    if (image.GetFormat() == kGLReadbackFormatARGBFloat)
    {
        // Float images are read as floats (a float target keeps its range and precision),
        // each pixel turned from R, G, B, A into A, R, G, B.
        std::vector<float> floats(size_t(width) * size_t(height) * 4);
        if (!ReadPixelsFromFramebuffer(left, bottom, width, height, GL_RGBA, GL_FLOAT, floats.data()))
            return false;
        for (int row = 0; row < height; ++row)
        {
            // The image's rows may be longer than the rectangle, so each destination row is looked
            // up afresh, while the source is packed. A pixel takes 16 bytes, so destX 2 starts 32
            // bytes into the row.
            uint8_t* destination = image.GetRowPtr(destY + row) + size_t(destX) * sizeof(float) * 4;
            const float* source = floats.data() + size_t(row) * size_t(width) * 4;
            for (int x = 0; x < width; ++x, source += 4, destination += sizeof(float) * 4)
            {
                const float pixel[4] = {source[3], source[0], source[1], source[2]};
                std::memcpy(destination, pixel, sizeof(pixel));
            }
        }
        return true;
    }
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    if (!ReadPixelsFromFramebuffer(left, bottom, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data()))
        return false;
    // The rectangle of the destination image, in its own format.
    const size_t offset = CalculateImageSize(destX, 1, image.GetFormat());
    // This view covers just the target rectangle but keeps the full image's row stride, so that
    // stepping down a row stays in the same column. The blit into it converts from RGBA32 to the
    // image's format.
    ImageReference destination(width, height, image.GetRowBytes(), image.GetFormat(),
                               image.GetRowPtr(destY) + offset);
    return destination.BlitImage(
        ImageReference(width, height, width * 4, kGLReadbackFormatRGBA32, pixels.data()));
}

void GfxDeviceGL::SetActiveContext(void* context)
{
    MakeGraphicsContextCurrent(static_cast<GraphicsContextHandle>(context), kGLContextAdoptOnly);
}

// A GL context is current per thread, so the context in use is activated again when a threaded
// client attaches.
void GfxDeviceGL::OnThreadedClientAttached(int)
{
    ActivateGraphicsContext(GetCurrentGraphicsContext(), true, 0);
}

void GfxDeviceGL::ResetBoundProgramsAndBuffers()
{
    // No program on any stage, through the binding front end as a pass would do it; the
    // forgotten cache makes the unbinding reach the context made current.
    m_CurrentProgram = -1;
    GpuProgram* const programs[kShaderTypeCount] = {};
    GpuProgramParameters* const params[kShaderTypeCount] = {};
    GraphicsHelper::SetShaders(*this, programs, params, nullptr);
    // Both caches stay unknown although 0 is bound below, so the next buffer bind is always
    // issued.
    m_BoundIndexBuffer = -1;
    m_BoundVertexBuffer = -1;
    m_GL.BindBuffer(GL_ARRAY_BUFFER_ARB, 0);
    m_GL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
}

// Only the cache is reset, with no GL call: the next bind outside a frame is forced, while inside
// a frame the recorded bindings are kept.
void GfxDeviceGL::ResetBufferBindingsOutsideFrame()
{
    if (!IsInsideFrame())
    {
        m_BoundIndexBuffer = -1;
        m_BoundVertexBuffer = -1;
    }
}

// Called by the driver, with userData unused. An API error of high severity with id 1280 prints as
// "GLDebug: OpenGL: error(high) 1280: " and the message text.
void GLDebugCallback(unsigned source, unsigned type, unsigned id, unsigned severity, int length,
                     const char* message, const void* userData)
{
    printf_console("GLDebug: %s: %s(%s) %d: %s\n", GLDebugSourceName(source), GLDebugTypeName(type),
                   GLDebugSeverityName(severity), int(id), message != nullptr ? message : "");
}

void EnableGLDebugOutput()
{
    if (!HasGLExtension("GL_ARB_debug_output"))
        return;
    // The driver may list the extension while the entry points were not loaded, so both pointers
    // are tested before use.
    if (glDebugMessageControlARB == nullptr || glDebugMessageCallbackARB == nullptr)
        return;
    // Synchronous output runs the callback inside the GL call that caused the message, on the same
    // thread, so a breakpoint there shows the caller.
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS_ARB);
    // A context made without the debug flag keeps its messages to itself until debug output
    // is switched on; drivers that know the switch get it, or the callback would never run.
    if (HasGLExtension("GL_KHR_debug"))
        glEnable(GL_DEBUG_OUTPUT);
    // No filter on source, type or severity and an empty id list select every message, including
    // those that are off by default.
    glDebugMessageControlARB(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_TRUE);
    glDebugMessageCallbackARB(&GLDebugCallback, nullptr);
}

// The steps depend on each other: entry points and capabilities need an active context, and the
// device constructor reads the capabilities through InvalidateState. Null is returned when the
// master context cannot be made, before anything else is set up.
GfxDevice* CreateGfxDeviceGL(GfxDisplaySettings display)
{
    SetGLWindowClassName(u"WindowGLClassName");
    if (CreateMasterGLContext(kGfxLevelLegacy, display) == 0)
        return nullptr;
    GraphicsContextHandle master = GetMasterGraphicsContext();
    if (master == nullptr)
        return nullptr;
    SetCurrentGraphicsContext(master);
    ActivateGraphicsContext(master, true, 0);
    // GLEW with its experimental flag, then the window layer's look-up for the framebuffer
    // functions GLEW leaves null over the headless contexts.
    LoadGLExtensionEntryPoints();
    // Must come before the constructor, which decides on seamless cube maps from these
    // capabilities.
    FillCapsGL(GetGraphicsCaps(), GetCurrentGLDriverQueries());
    EnableGLDebugOutput();
    GfxDevice* device = new GfxDeviceGL(MakeCurrentGLLegacyCalls());
    device->SetDisplaySettings(display);
    return device;
}
