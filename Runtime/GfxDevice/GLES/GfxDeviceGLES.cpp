/*
 * Drives an OpenGL core or ES context behind the engine's device interface, turning engine calls
 * into GL calls through one call layer and a shadow copy of GL state. Creation makes the master
 * context first, then loads entry points, reads capabilities and builds the translation tables,
 * since each step feeds the next. Setters record values in the shadow state and pass them to the
 * render-state cache or the active framebuffer manager, and some skip the GL call when nothing
 * changed. Because GL state belongs to a context, a context switch or a lost context forgets the
 * shadow and applies the default render states again. Buffers, textures and declarations are owned
 * here or in the shared buffer pool, and are released while the contexts still exist.
 */
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/GfxDevice/GLES/GLESBufferPool.h"
#include "Runtime/GfxDevice/GLES/GLESCaps.h"
#include "Runtime/GfxDevice/GLES/GLESDataBuffer.h"
#include "Runtime/GfxDevice/GLES/GLESIncludes.h"
#include "Runtime/GfxDevice/GLES/GLESVertexInput.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/TextureImage.h"
#include "Runtime/GfxDevice/OpenGL/GLContextSetup.h"

#include <algorithm>
#include <cstring>

namespace
{
// Calls a GL entry of the device's table when the driver has it.
// Object kinds of the call layer's labels.
enum
{
    kLabelBuffer = 0,
    kLabelTexture = 8,
};

// A range test, so it relies on the ES levels being numbered without a core level between the ES
// 2.0 and the ES 3.1 AEP constants. Zero, the value of a failed creation, is not meant to reach
// it.
bool IsESLevel(int level)
{
    return level >= kGfxLevelES2 && level <= kGfxLevelES31AEP;
}

// Renderer type of an obtained API level: 8 for ES 2.0, 11 for ES 3.x, 17 for the core
// levels.
GfxDeviceRenderer RendererForLevel(int level)
{
    // Tested before the ES range, because ES 2.0 lies inside that range too and would otherwise be
    // reported as ES 3.x.
    if (level == kGfxLevelES2)
        return kGfxRendererOpenGLES20;
    if (IsESLevel(level))
        return kGfxRendererOpenGLES3x;
    return kGfxRendererOpenGLCore;
}

} // namespace

// ---- Shadow state ----

void GLESDeviceState::Reset()
{
    // Forgets what is believed about GL without making a GL call. Requested values such as the
    // viewport, the scissor rectangle, the transforms and the wanted sRGB write are left as they
    // are, since they describe what the engine asked for.
    for (TextureUnit& unit : units)
        unit = TextureUnit();
    // Minus one stands for "unknown" here and in the stencil reference and sRGB fields below. Zero
    // would not do, as it is a valid unit, reference and "off" value.
    activeUnit = -1;
    unitsInUse = 0;
    stencilRef = -1;
    srgbWriteApplied = -1;
    oddNegativeScale = false;
    highestRandomWriteSlot = -1;
    std::fill(std::begin(randomWriteTextures), std::end(randomWriteTextures), TextureID());
    std::fill(std::begin(randomWriteBuffers), std::end(randomWriteBuffers), ComputeBufferID());
    pendingBarrierBits = 0;
    // The current stamp starts one above the issued stamps, which are zeroed on the next line, so
    // after a reset no barrier kind carries the current stamp.
    barrierStamp = 1;
    std::fill(std::begin(barrierIssuedStamps), std::end(barrierIssuedStamps), uint64_t(0));
    barrierFlushSet = kGLESDrawBarrierSet;
    matricesProgram = 0;
}

// ---- Creation and destruction ----

GfxDeviceGLES::GfxDeviceGLES() : GfxDevice(kGfxRendererOpenGLCore)
{
    // Passes bind their programs with prepared value buffers (SetShadersThreadable).
    m_IsThreadable = true;
    m_State.api = &m_Api;
}

// Brings the device up in dependency order and returns false when no master context can be made.
// On that path m_Contexts is still null, which the destructor and many setters test before
// touching GL.
bool GfxDeviceGLES::Init(int level)
{
    SetGLWindowClassName(u"WindowGLClassName");
    const int reached = CreateMasterGLContext(level, m_DisplaySettings);
    if (reached == 0)
        return false;
    GraphicsContextHandle master = GetMasterGraphicsContext();
    if (master == nullptr)
        return false;
    // The context has to be current on this thread before anything below, because entry points,
    // capability queries and extension checks all ask the current context.
    SetCurrentGraphicsContext(master);
    MakeGraphicsContextCurrent(master, kGLContextKeepDeviceState | kGLContextKeepBoundPrograms);
    m_Level = reached;
    m_Renderer = RendererForLevel(reached);
    m_Contexts = new GLESFramebufferRegistry(this);

    // The call layer: entry points, capabilities, translation tables, then the render-target
    // formats, which need the tables.
    m_Api.SetApiLevel(reached);
    // The display switches are stored in the entry table before it is loaded, so that they are
    // already in place while LoadEntryPoints runs.
    m_Api.Entries().switches = m_DisplaySettings.switches;
    LoadEntryPoints(m_Api.Entries(), reached);
    GraphicsCaps& caps = GetGraphicsCaps();
    // Fills the capabilities that the following steps read: the vendor string and major version go
    // into the translation caps, and the clamped, coverage and map-range flags are used further
    // down.
    InitGLESCaps(m_Api, caps, reached);
    m_Api.Translate().Init(
        DetectTranslationCaps(m_Api.Entries(), reached, caps.vendorString.c_str(), caps.gles.glMajor));
    InitRenderTextureFormatSupportGLES(m_Api, caps);
    m_State.api = &m_Api;

    // A default framebuffer of 5, 6 and 5 colour bits on an ES context renders as RGB565.
    DefaultFramebufferBits bits{};
    GetDefaultFramebufferBits(m_Api.Entries(), reached, false, false, bits);
    // Both conditions count: 5, 6 and 5 bits on an ES level give format 4, while the same bits on
    // a core level, or 8, 8 and 8 bits on ES, give format 0.
    m_BackBufferFormat = IsESLevel(reached) && bits.red == 5 && bits.green == 6 && bits.blue == 5 ? 4 : 0;

    // Queries of the driver that frames and barriers decide by, asked once.
    const GLEntryPoints& entries = m_Api.Entries();
    const bool advancedBlend = HasGLExtension(entries, reached, "GL_KHR_blend_equation_advanced") ||
                               HasGLExtension(entries, reached, "GL_NV_blend_equation_advanced");
    const bool coherentBlend = HasGLExtension(entries, reached, "GL_KHR_blend_equation_advanced_coherent") ||
                               HasGLExtension(entries, reached, "GL_NV_blend_equation_advanced_coherent");
    // Advanced blend equations read the destination colour, so overlapping draws need a barrier
    // between them unless the driver offers the coherent variant. With the plain extension alone
    // this is true; with both, or with neither, it is false and RenderTargetBarrier does nothing.
    m_NeedsBlendBarrier = advancedBlend && !coherentBlend;
    m_InvalidateAtFrameEnd = caps.gles.framebufferInvalidate;

    // What the state objects are applied by.
    const bool clamped = caps.gles.clamped;
    // When the capabilities are clamped to the requested level, the extension alone is not enough:
    // advanced blending then counts at the ES 3.1 AEP level and is off at the others, even if the
    // driver lists it.
    m_StateFeatures.advancedBlend = advancedBlend && (!clamped || reached == kGfxLevelES31AEP);
    // Here and in the next two features the level is tested first, so the extension strings matter
    // on ES 2.0 alone; higher levels get the feature without asking.
    m_StateFeatures.blendMinMax =
        reached != kGfxLevelES2 || HasGLExtension(entries, reached, "GL_EXT_blend_minmax");
    m_StateFeatures.twoSidedStencil = reached != kGfxLevelES2 ||
                                      HasGLExtension(entries, reached, "GL_OES_packed_depth_stencil") ||
                                      HasGLExtension(entries, reached, "GL_EXT_packed_depth_stencil");
    m_StateFeatures.srgbFramebuffer = reached != kGfxLevelES2 ||
                                      HasGLExtension(entries, reached, "GL_EXT_sRGB") ||
                                      HasGLExtension(entries, reached, "GL_ARB_framebuffer_sRGB");
    m_StateFeatures.coverageSample = caps.gles.coverageSampling;
    // The pool is shared through GetGLESBufferPool rather than held by the device, so it is given
    // this call layer before the first buffer is created from it.
    GetGLESBufferPool().Attach(&m_Api, caps.gles.mapBufferRange);

    // Makes the master's framebuffer manager the active one. It needs the registry created above,
    // and it must come before InvalidateState, which resets GL with the active context's vertex
    // array.
    SetActiveContext(master->glContext);

    int major = caps.gles.glMajor, minor = caps.gles.glMinor;
    // An ES 2.0 device is logged as 2.0 whatever version the capabilities hold, since a driver may
    // answer an ES 2.0 request with a higher version.
    if (reached == kGfxLevelES2)
    {
        major = 2;
        minor = 0;
    }
    printf_console("OPENGL LOG: Creating OpenGL%s%d.%d graphics device\n", IsESLevel(reached) ? " ES " : " ",
                   major, minor);

    // Applies the default states to GL for the first time. It comes after the state features are
    // filled in, because the render-state reset is applied according to them.
    InvalidateState();
    m_DepthBiasOffsets[0] = m_DepthBiasOffsets[1] = 0.0f;
    std::fill(std::begin(m_AtomicCounterBuffers), std::end(m_AtomicCounterBuffers), nullptr);
    return true;
}

// Also runs on a device whose Init failed, as CreateGfxDeviceGLES deletes it then. The steps that
// need GL objects are therefore guarded by m_Contexts, and the GL contexts go last so that the
// deletions before them still have a context to act on.
GfxDeviceGLES::~GfxDeviceGLES()
{
    OnDelete();
    ReleaseDynamicVBO();
    DestroyComputeObjects();
    if (m_Contexts != nullptr)
        ReleaseSkinningPrograms();
    DestroyGLESBufferPool();
    m_VertexDeclarations.Clear();
    if (m_Contexts != nullptr)
        m_ConstantBuffers.Clear(m_Api);
    // Sampler names live in GL, so they are deleted through the call layer before the registry and
    // the contexts go. Zero marks a sampler that was not created.
    if (m_Contexts != nullptr)
        for (uint32_t& sampler : m_State.builtinSamplers)
            if (sampler != 0)
            {
                int name = int(sampler);
                m_Api.DeleteSampler(name);
                sampler = 0;
            }
    delete m_Contexts;
    m_Contexts = nullptr;
    // Frees the bookkeeping records of textures still registered. No GL delete is issued here for
    // their names; GL objects end with the last context that shares them.
    for (GLESTextureRecord* record : m_TextureRecords)
        delete record;
    m_TextureRecords.clear();

    // Every GL context of the process goes with the device: the windows' first, then the
    // master.
    std::vector<GraphicsContextHandle> windows;
    // The window contexts are gathered into a separate list first, so the destroying loop does not
    // walk the context list while contexts are being taken down.
    for (GraphicsContextHandle context : GetGLContexts())
        if (context != GetMasterGraphicsContext())
            windows.push_back(context);
    for (GraphicsContextHandle context : windows)
        DestroyGraphicsContext(context);
    DestroyMasterGraphicsContext();
}

// Returns a ready device that the caller owns, or null when Init fails, in which case the
// half-built device is already deleted.
GfxDevice* CreateGfxDeviceGLES(int level, GfxDisplaySettings display)
{
    auto* device = new GfxDeviceGLES();
    // Set before Init, which reads these settings for the master context and for the entry table's
    // switches.
    device->SetDisplaySettings(display);
    if (!device->Init(level))
    {
        delete device;
        return nullptr;
    }
    return device;
}

// ---- State ----

void GfxDeviceGLES::ResetDeviceState(bool withGLReset)
{
    // The shadow is cleared even when there is no registry yet. With withGLReset false, GL's
    // general state is left alone and just the default render states are applied at the end, which
    // suits a context that has only been switched to.
    m_State.Reset();
    if (m_Contexts == nullptr)
        return;
    if (withGLReset)
    {
        // The reset is of the context current on this thread: one the registry has not
        // activated yet (a context switch the device hears of afterwards) becomes its active
        // one, so that no other context's vertex array is bound.
        void* current = win32::wglGetCurrentContext();
        // Without a current context there is nothing to send GL calls to, so the default states
        // are not applied either.
        if (current == nullptr)
            return;
        if (current != m_Contexts->GetActiveContext())
            ActivateContextManager(current);
        else
            m_Api.ResetState(m_Contexts->GetActiveVertexArray());
    }
    // The default states become current and are applied: what GL had is forgotten.
    m_State.renderStates.Reset(m_Api, m_StateFeatures);
}

void GfxDeviceGLES::ApplyFrontFace()
{
    ::ApplyFrontFace(m_Api, m_UserBackfaceMode, m_State.oddNegativeScale);
}

// Sends the current raster state again with the present global depth bias and forced cull mode.
// These are mixed in when a state is applied and are not part of the state object, so a change to
// them needs this call.
void GfxDeviceGLES::ApplyRasterState()
{
    m_State.renderStates.SetRasterState(m_State.renderStates.CurrentRaster(), m_GlobalDepthBias,
                                        m_GlobalSlopeDepthBias, m_ForcedCullMode);
}

// Used when GL's state can no longer be relied on to match the shadow.
void GfxDeviceGLES::InvalidateState()
{
    GfxDevice::InvalidateState();
    m_State.vertexInputDirty = GLESDeviceState::kVertexInputAllDirty;
    ResetDeviceState(true);
    // Needed after the reset, which puts oddNegativeScale back to false; the user's backface mode
    // survives, so the winding is worked out again from the two.
    ApplyFrontFace();
}

void GfxDeviceGLES::AcquireThreadOwnership()
{
    ++m_OwnershipDepth;
}

int GfxDeviceGLES::GetDeviceLevel() const
{
    return m_Level;
}

void GfxDeviceGLES::Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, int stencil)
{
    GfxDevice::Clear(clearFlags, color, depth, stencil);
    GLESFramebufferManager* manager = GetFramebufferManager();
    if (manager == nullptr)
        return;
    // Only the planes the bound surfaces have are cleared.
    const float rgba[4] = {color.r, color.g, color.b, color.a};
    // PrepareClear turns the requested flags into the planes to clear, and its result is what is
    // passed on, not the original flags.
    ClearPlanes(manager->PrepareClear(clearFlags), rgba, depth, stencil);
}

void GfxDeviceGLES::RenderTargetBarrier()
{
    if (m_NeedsBlendBarrier)
        GLES_API_CALL(m_Api, glBlendBarrier, PFNGLBLENDBARRIERNVPROC);
}

// ---- Render states ----

DeviceBlendState* GfxDeviceGLES::CreateBlendState(const GfxBlendState& state)
{
    return m_State.renderStates.CreateBlendState(state);
}

DeviceDepthState* GfxDeviceGLES::CreateDepthState(const GfxDepthState& state)
{
    return m_State.renderStates.CreateDepthState(state);
}

DeviceStencilState* GfxDeviceGLES::CreateStencilState(const GfxStencilState& state)
{
    return m_State.renderStates.CreateStencilState(state);
}

DeviceRasterState* GfxDeviceGLES::CreateRasterState(const GfxRasterState& state)
{
    return m_State.renderStates.CreateRasterState(state);
}

// The states handed in are objects this device made (Create*State).
void GfxDeviceGLES::SetBlendState(const DeviceBlendState* state)
{
    if (m_Contexts != nullptr)
        m_State.renderStates.SetBlendState(static_cast<const DeviceBlendStateGLES*>(state), false);
}

void GfxDeviceGLES::SetRasterState(const DeviceRasterState* state)
{
    if (m_Contexts != nullptr)
        m_State.renderStates.SetRasterState(static_cast<const DeviceRasterStateGLES*>(state),
                                            m_GlobalDepthBias, m_GlobalSlopeDepthBias, m_ForcedCullMode);
}

void GfxDeviceGLES::SetDepthState(const DeviceDepthState* state)
{
    if (m_Contexts != nullptr)
        m_State.renderStates.SetDepthState(static_cast<const DeviceDepthStateGLES*>(state), false);
}

void GfxDeviceGLES::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    if (m_Contexts != nullptr)
        m_State.renderStates.SetStencilState(static_cast<const DeviceStencilStateGLES*>(state), stencilRef);
    // Recorded even when there is no registry and nothing was sent to GL.
    m_State.stencilRef = stencilRef;
}

// Keeps two values apart: srgbWrite is what was asked for, srgbWriteApplied is what GL was last
// given (-1 unknown, 0 off, 1 on).
void GfxDeviceGLES::SetSRGBWrite(bool enable)
{
    m_State.srgbWrite = enable;
    if (m_Contexts == nullptr)
        return;
    // After a reset nothing is known of GL: any request is applied.
    bool applied = m_State.srgbWriteApplied < 0 ? !enable : m_State.srgbWriteApplied != 0;
    ApplySRGBWrite(m_Api, m_StateFeatures, enable, applied);
    m_State.srgbWriteApplied = applied ? 1 : 0;
}

bool GfxDeviceGLES::GetSRGBWrite()
{
    return IsSRGBWriteOn(m_Api, m_StateFeatures, m_State.srgbWrite);
}

void GfxDeviceGLES::SetUserBackfaceMode(bool enable)
{
    if (m_UserBackfaceMode == enable)
        return;
    m_UserBackfaceMode = enable;
    ApplyFrontFace();
}

void GfxDeviceGLES::SetForceCullMode(int cullMode)
{
    if (m_ForcedCullMode == cullMode)
        return;
    m_ForcedCullMode = cullMode;
    // Before any raster state is current there is nothing to apply again. The mode is stored
    // already, and the next SetRasterState passes it along.
    if (m_Contexts != nullptr && m_State.renderStates.CurrentRaster() != nullptr)
        ApplyRasterState();
}

// A world matrix with an odd number of negative scales mirrors the geometry and reverses its
// winding, so the front face has to be chosen again or the wrong side would be culled.
void GfxDeviceGLES::SetOddNegativeScale(bool negative)
{
    if (m_State.oddNegativeScale == negative)
        return;
    m_State.oddNegativeScale = negative;
    ApplyFrontFace();
}

// ---- Transforms ----

void GfxDeviceGLES::SetWorldMatrix(const Matrix4x4f& matrix)
{
    m_State.transform.SetWorldMatrix(matrix);
    // Dirty bits collect with |= until they are consumed, so several matrix changes between draws
    // do not cancel each other.
    m_State.vertexInputDirty |= GLESDeviceState::kVertexInputWorldDirty;
}

void GfxDeviceGLES::SetViewMatrix(const Matrix4x4f& matrix)
{
    m_State.transform.SetViewMatrix(matrix, m_BuiltinParamValues);
    // A new view also marks the world part dirty, because the combined world-view matrix depends
    // on both.
    m_State.vertexInputDirty |=
        GLESDeviceState::kVertexInputWorldDirty | GLESDeviceState::kVertexInputViewDirty;
}

void GfxDeviceGLES::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_State.transform.SetProjectionMatrix(matrix);
    // The projection is kept twice, in the transform state for the getters and in the built-in
    // parameters for shaders, so both must be written together.
    m_BuiltinParamValues.SetMatrixParam(kShaderMatProj, matrix);
    m_State.vertexInputDirty |= GLESDeviceState::kVertexInputProjectionDirty;
}

const Matrix4x4f& GfxDeviceGLES::GetWorldViewMatrix() const
{
    // The derived matrix is a cache of the transform state: refreshing it changes no state
    // a caller can see.
    auto& transform = const_cast<TransformState&>(m_State.transform);
    transform.UpdateWorldViewMatrix(m_BuiltinParamValues);
    return transform.worldViewMatrix;
}

const Matrix4x4f& GfxDeviceGLES::GetWorldMatrix() const
{
    return m_State.transform.worldMatrix;
}

const Matrix4x4f& GfxDeviceGLES::GetViewMatrix() const
{
    // Read from the built-in parameters and not from the transform state: SetViewMatrix hands them
    // to the transform state along with the matrix.
    return m_BuiltinParamValues.GetMatrixParam(kShaderMatView);
}

const Matrix4x4f& GfxDeviceGLES::GetProjectionMatrix() const
{
    return m_State.transform.projectionMatrix;
}

// The device projection is the engine's projection unchanged; no depth range or vertical flip is
// applied on the way.
const Matrix4x4f& GfxDeviceGLES::GetDeviceProjectionMatrix() const
{
    return GetProjectionMatrix();
}

// ---- Viewport and scissor ----

void GfxDeviceGLES::SetViewport(const RectInt& rect)
{
    m_State.viewport = rect;
    // The manager sends it with the framebuffer it belongs to; without one it goes at once.
    if (GLESFramebufferManager* manager = GetFramebufferManager())
        manager->SetViewport(rect);
    else
        GLES_API_CALL(m_Api, glViewport, PFNGLVIEWPORTPROC, rect.x, rect.y, rect.width, rect.height);
}

void GfxDeviceGLES::SetScissorRect(const RectInt& rect)
{
    // The scissor test is switched on at the first rectangle and stays on until DisableScissor, so
    // later rectangles cost no further enable call.
    if (!m_State.scissorEnabled)
    {
        m_Api.EnableCapability(kGLESCapScissorTest);
        m_State.scissorEnabled = true;
    }
    m_State.scissorRect = rect;
    // The manager sends it with the framebuffer it belongs to; without one it goes at once.
    if (GLESFramebufferManager* manager = GetFramebufferManager())
        manager->SetScissorRect(rect);
    else
        GLES_API_CALL(m_Api, glScissor, PFNGLSCISSORPROC, rect.x, rect.y, rect.width, rect.height);
}

void GfxDeviceGLES::DisableScissor()
{
    if (!m_State.scissorEnabled)
        return;
    m_Api.DisableCapability(kGLESCapScissorTest);
    m_State.scissorEnabled = false;
}

// ---- Programs and declarations ----

void GfxDeviceGLES::SetShadersMainThread(GpuProgram* const*, const GpuProgramParameters* const*,
                                         const ShaderLab::PropertySheet*)
{
    // This device declares itself threadable, so programs are bound with prepared value buffers. A
    // call arriving here is reported and binds nothing.
    ReportSetShadersMainThreadOnThreadableDevice();
}

VertexDeclaration* GfxDeviceGLES::GetVertexDeclaration(const VertexChannelsLayout& layout)
{
    return m_VertexDeclarations.GetVertexDecl(layout);
}

VertexDeclaration*
GfxDeviceGLES::DeclarationCache::CreateVertexDeclaration(const VertexChannelsLayout& layout)
{
    return new VertexDeclarationGLES(&layout);
}

void GfxDeviceGLES::DeclarationCache::DestroyVertexDeclaration(VertexDeclaration* declaration)
{
    delete declaration;
}

// ---- Index and vertex buffers ----

IndexBuffer* GfxDeviceGLES::CreateIndexBuffer()
{
    auto* buffer = new IndexBufferGLES(GetGLESBufferPool());
    RegisterIndexBuffer(buffer);
    return buffer;
}

// A negative size is treated as zero, and a null buffer is ignored. The description is recorded on
// the base object first, then the GL-side update gets the same modes and size.
void GfxDeviceGLES::UpdateIndexBuffer(IndexBuffer* buffer, GfxBufferMode mode, GfxBufferMode secondMode,
                                      int sizeInBytes, const void* data, uint32_t)
{
    if (buffer == nullptr)
        return;
    const size_t size = sizeInBytes > 0 ? size_t(sizeInBytes) : 0;
    buffer->SetUpdateDescription(mode, secondMode, size);
    static_cast<IndexBufferGLES*>(buffer)->Update(mode, uint32_t(secondMode), size, data);
}

void* GfxDeviceGLES::BeginWriteIndices(IndexBuffer* buffer, size_t firstIndex, size_t count)
{
    if (buffer == nullptr)
        return nullptr;
    // Indices are 16-bit, so positions are doubled into bytes: firstIndex 6 and count 3 map 6
    // bytes starting at byte 12. EndWriteIndices converts its count in the same way.
    return static_cast<IndexBufferGLES*>(buffer)->BeginWrite(firstIndex * sizeof(uint16_t),
                                                             count * sizeof(uint16_t));
}

void GfxDeviceGLES::EndWriteIndices(IndexBuffer* buffer, size_t count)
{
    if (buffer != nullptr)
        static_cast<IndexBufferGLES*>(buffer)->EndWrite(count * sizeof(uint16_t));
}

void GfxDeviceGLES::DeleteIndexBuffer(IndexBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    // Taken out of the device's list before the delete, so the list does not keep a pointer to
    // freed memory. Vertex buffers follow the same order.
    UnregisterBuffer(buffer);
    delete static_cast<IndexBufferGLES*>(buffer);
}

VertexBuffer* GfxDeviceGLES::CreateVertexBuffer()
{
    auto* buffer = new VertexBufferGLES(GetGLESBufferPool());
    RegisterVertexBuffer(buffer);
    return buffer;
}

void GfxDeviceGLES::UpdateVertexBuffer(VertexBuffer* buffer, GfxBufferMode mode, GfxBufferMode secondMode,
                                       int sizeInBytes, const void* data, uint32_t)
{
    if (buffer == nullptr)
        return;
    const size_t size = sizeInBytes > 0 ? size_t(sizeInBytes) : 0;
    buffer->SetUpdateDescription(mode, secondMode, size);
    static_cast<VertexBufferGLES*>(buffer)->Update(mode, uint32_t(secondMode), size, data);
}

void* GfxDeviceGLES::BeginWriteVertices(VertexBuffer* buffer, size_t offset, size_t size)
{
    return buffer != nullptr ? static_cast<VertexBufferGLES*>(buffer)->BeginWrite(offset, size) : nullptr;
}

void GfxDeviceGLES::EndWriteVertices(VertexBuffer* buffer, size_t bytesWritten)
{
    if (buffer != nullptr)
        static_cast<VertexBufferGLES*>(buffer)->EndWrite(bytesWritten);
}

void GfxDeviceGLES::DeleteVertexBuffer(VertexBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    UnregisterBuffer(buffer);
    delete static_cast<VertexBufferGLES*>(buffer);
}

// ---- Native textures ----

GLESTextureRecord* GfxDeviceGLES::GetTextureRecord(TextureID texture)
{
    // Finds the record of a texture ID or creates an empty one. The ID map stores the record's
    // address in its native-texture slot, so values read from the map are record pointers and not
    // GL names.
    TextureIdMap::Initialize();
    TextureIdMap* map = TextureIdMap::Get();
    if (auto* record = reinterpret_cast<GLESTextureRecord*>(map->QueryNativeTexture(texture)))
        return record;
    auto* record = new GLESTextureRecord();
    // The set is what owns the records: unregistering deletes a record found in it, and the
    // destructor deletes those that remain.
    m_TextureRecords.insert(record);
    map->UpdateTexture(texture, reinterpret_cast<intptr_t>(record));
    return record;
}

void GfxDeviceGLES::RegisterNativeTexture(TextureID texture, intptr_t nativeTexture,
                                          TextureDimension dimension)
{
    GLESTextureRecord* record = GetTextureRecord(texture);
    record->texture = uint32_t(nativeTexture);
    record->dimension = int(dimension);
}

// Drops the ID and its record but leaves the GL texture alive, which matters for textures created
// elsewhere. DeleteTexture is the path that deletes the GL name as well.
void GfxDeviceGLES::UnregisterNativeTexture(TextureID texture)
{
    TextureIdMap* map = TextureIdMap::Get();
    if (map == nullptr)
        return;
    auto* record = reinterpret_cast<GLESTextureRecord*>(map->QueryNativeTexture(texture));
    map->RemoveTexture(texture);
    // The record is deleted only if this device's set held it, so a pointer the device does not
    // own is not freed.
    if (record != nullptr && m_TextureRecords.erase(record) != 0)
        delete record;
}

void GfxDeviceGLES::DeleteTexture(TextureID texture)
{
    GfxDevice::DeleteTexture(texture);
    TextureIdMap* map = TextureIdMap::Get();
    if (map == nullptr)
        return;
    auto* record = reinterpret_cast<GLESTextureRecord*>(map->QueryNativeTexture(texture));
    if (record == nullptr)
        return;
    if (record->texture != 0)
    {
        // Units that hold the name forget it: GL may give the name to a new texture, which
        // must then be bound again.
        for (GLESDeviceState::TextureUnit& unit : m_State.units)
            if (unit.texture == int(record->texture))
                unit = GLESDeviceState::TextureUnit();
        int name = int(record->texture);
        m_Api.DeleteTexture(name);
    }
    // Comes last because it frees the record, whose GL name is used above.
    UnregisterNativeTexture(texture);
}

void* GfxDeviceGLES::GetNativeTexturePointer(TextureID texture)
{
    TextureIdMap* map = TextureIdMap::Get();
    auto* record =
        map != nullptr ? reinterpret_cast<GLESTextureRecord*>(map->QueryNativeTexture(texture)) : nullptr;
    // The pointer is the GL name itself widened to pointer size, not an address: texture name 7
    // comes back as the pointer value 7. An unknown ID gives null, and so does a record whose name
    // is still 0.
    return record != nullptr ? reinterpret_cast<void*>(uintptr_t(record->texture)) : nullptr;
}

void GfxDeviceGLES::SetTextureName(TextureID texture, const char* name)
{
    if (name == nullptr)
        return;
    GLESTextureRecord* record = GetTextureRecord(texture);
    m_Api.SetObjectLabel(kLabelTexture, record->texture, int(std::strlen(name)), name);
}

void GfxDeviceGLES::SetVertexBufferName(VertexBuffer* buffer, const char* name)
{
    DataBufferGLES* data =
        buffer != nullptr ? static_cast<VertexBufferGLES*>(buffer)->GetDataBuffer() : nullptr;
    // A label is attached to a GL object, so a buffer that has no GL name yet is skipped, and the
    // label is not remembered for later.
    if (data != nullptr && data->GetGLBuffer() != 0 && name != nullptr)
        m_Api.SetObjectLabel(kLabelBuffer, data->GetGLBuffer(), int(std::strlen(name)), name);
}

void GfxDeviceGLES::SetIndexBufferName(IndexBuffer* buffer, const char* name)
{
    DataBufferGLES* data =
        buffer != nullptr ? static_cast<IndexBufferGLES*>(buffer)->GetDataBuffer() : nullptr;
    if (data != nullptr && data->GetGLBuffer() != 0 && name != nullptr)
        m_Api.SetObjectLabel(kLabelBuffer, data->GetGLBuffer(), int(std::strlen(name)), name);
}

// ---- Frames ----

void GfxDeviceGLES::BeginFrame()
{
    GfxDevice::BeginFrame();
    if (GLESFramebufferManager* manager = GetFramebufferManager())
        manager->BeginFrame();
}

void GfxDeviceGLES::EndFrame()
{
    // Depth and stencil of the back buffer are not needed after the frame: the manager
    // invalidates them, which saves their write-back on tiled GPUs.
    if (GLESFramebufferManager* manager = GetFramebufferManager())
        manager->EndFrame();
    // The pool is asked for without creating it, so a frame end does not bring an empty pool to
    // life.
    if (GLESBufferPool* pool = GetGLESBufferPoolIfExists())
        pool->FrameTick();
    GfxDevice::EndFrame();
}

void GfxDeviceGLES::PresentBackBuffer()
{
    GfxDevice::PresentBackBuffer();
    PresentGraphicsContext(GetCurrentGraphicsContext());
}

bool GfxDeviceGLES::IsValidState()
{
    return GetMasterGraphicsContext() != nullptr;
}

bool GfxDeviceGLES::HandleInvalidState()
{
    InvalidateState();
    // The back buffer has the size of the display record applied last.
    if (GLESFramebufferManager* manager = GetFramebufferManager())
        if (m_DisplaySettings.width > 0 && m_DisplaySettings.height > 0)
            manager->HandleInvalidState(m_DisplaySettings.width, m_DisplaySettings.height);
    return true;
}

void GfxDeviceGLES::FinishRendering()
{
    GLES_API_CALL(m_Api, glFinish, PFNGLFINISHPROC);
}

void GfxDeviceGLES::Flush()
{
    GLES_API_CALL(m_Api, glFlush, PFNGLFLUSHPROC);
}

// Copies a rectangle, measured from the bottom left corner, into rgba32, which must hold width *
// height * 4 bytes. Returns false without touching the buffer when an argument is unusable or
// glReadPixels is absent.
bool GfxDeviceGLES::CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32)
{
    auto readPixels = m_Api.Entries().As<PFNGLREADPIXELSPROC>(kGLEntry_glReadPixels);
    if (readPixels == nullptr || rgba32 == nullptr || width <= 0 || height <= 0)
        return false;
    // Read from what is being drawn to.
    if (m_Level != kGfxLevelES2)
    {
        const int drawFramebuffer = GetGLInteger(m_Api.Entries(), GL_DRAW_FRAMEBUFFER_BINDING);
        GLES_API_CALL(m_Api, glBindFramebuffer, PFNGLBINDFRAMEBUFFERPROC, GL_READ_FRAMEBUFFER,
                      GLuint(drawFramebuffer));
        // A multisampled target is resolved into a one-sample copy first, as the other
        // devices do: how a driver combines the samples of a multisampled back buffer in
        // glReadPixels is its own choice (one driver reads a single sample), and the picture
        // must be the one the resolve shows, the same one a grab of the screen copies.
        if (GetGLInteger(m_Api.Entries(), GL_SAMPLE_BUFFERS) > 0)
            if (GLESFramebufferManager* manager = GetFramebufferManager())
            {
                ImageReference image(width, height, width * 4, kTexFormatRGBA32, rgba32);
                return manager->Readback(image, left, bottom, width, height, 0, 0);
            }
    }
    // A row of RGBA bytes is a multiple of 4 long, so alignment 4 adds no padding: a width of 3
    // gives rows of 12 bytes. It is set explicitly because another caller may have left a
    // different alignment.
    GLES_API_CALL(m_Api, glPixelStorei, PFNGLPIXELSTOREIPROC, GL_PACK_ALIGNMENT, 4);
    readPixels(left, bottom, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba32);
    return true;
}

// ---- Contexts ----

void GfxDeviceGLES::SetActiveContext(void* context)
{
    // A null context is ignored and the previous manager stays active.
    if (m_Contexts == nullptr || context == nullptr)
        return;
    ActivateContextManager(context);
    // The shadow described the previous context, so it is forgotten; otherwise bindings would be
    // skipped as already made in a context that does not have them.
    ResetDeviceState(false);
}

// ---- Formats, stereo, line smoothing ----

RenderTextureFormat GfxDeviceGLES::GetDefaultRTFormat() const
{
    return m_BackBufferFormat;
}

RenderTextureFormat GfxDeviceGLES::GetDefaultHDRRTFormat() const
{
    // Format 2 is used when the capabilities mark it as renderable; otherwise HDR targets fall
    // back to the back buffer's format.
    return GetGraphicsCaps().supportsRenderTextureFormat[2] ? 2 : GetDefaultRTFormat();
}

void GfxDeviceGLES::SetStereoTarget(int eye)
{
    GfxDevice::SetStereoTarget(eye);
    // Eye 0 selects the left back buffer, and any other value selects the right.
    const uint32_t buffer = eye == 0 ? GL_BACK_LEFT : GL_BACK_RIGHT;
    m_Api.SetDrawBuffers(1, &buffer);
}

// Rebuilds what lived in a lost context. The old GL names mean nothing in the new one, so buffers,
// constant buffers and framebuffers are forgotten, not deleted: deleting them could hit new
// objects that were given the same numbers.
void GfxDeviceGLES::RecreateDeviceObjects()
{
    if (GLESBufferPool* pool = GetGLESBufferPoolIfExists())
        pool->ForgetAllBuffers();
    ReleaseDynamicVBO();
    // Creates the dynamic vertex buffer again at once. The pool has already forgotten its old
    // buffers by now, so the new one cannot be built from a dead name.
    GetDynamicVBO();
    m_ConstantBuffers.Forget();
    ReleaseSkinningPrograms(false);
    ReloadGfxDeviceResources(kGfxReloadRenderTextures | kGfxReloadShaders | kGfxReloadTextures);
    if (m_Contexts != nullptr)
        m_Contexts->ForgetAllFramebuffers(m_Api);
    // Last, so that bindings made while the resources were reloading do not linger in the shadow
    // state.
    InvalidateState();
}

void GfxDeviceGLES::SetLineSmoothing(bool enable)
{
    // Line smoothing is a desktop capability; ES does not know GL_LINE_SMOOTH and would raise an
    // error for it.
    if (IsESLevel(m_Level))
        return;
    if (enable)
        GLES_API_CALL(m_Api, glEnable, PFNGLENABLEPROC, GL_LINE_SMOOTH);
    else
        GLES_API_CALL(m_Api, glDisable, PFNGLDISABLEPROC, GL_LINE_SMOOTH);
}
