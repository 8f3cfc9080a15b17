#pragma once
// The legacy desktop OpenGL device (renderer type 0): a compatibility-profile context at
// the legacy API level, made by CreateGfxDeviceGL on the hidden master window and drawing
// into the player window's context. It keeps a cache of the GL state it has set (the
// context it describes, the bound buffers and program, the active texture unit); every
// context activation of the registry invalidates it (GraphicsContextGL.h).
//
// What this device does: creation (master context, entry points, capabilities, the driver's
// debug output), state invalidation, the blend, depth, stencil and raster state objects,
// culling, winding, wireframe, sRGB writes, the fixed-function matrices, clearing, viewport and
// scissor, index and vertex buffers and drawing (GfxDeviceGLBuffers.cpp), textures, uploads and
// sparse textures (GfxDeviceGLTextures.cpp), render surfaces, framebuffers, resolve and grab
// (GfxDeviceGLTargets.cpp), "!!GLSL" programs (GLSLProgramGL.h), frames, presentation, screen
// read-back, windows on extra displays (GfxDeviceGLDisplays.cpp) and the context hooks of the
// registry.
//
// Every GL call of the state cache goes through the device's call table (GLLegacyCalls.h).

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/OpenGL/GLLegacyCalls.h"
#include "Runtime/GfxDevice/OpenGL/GraphicsContextGL.h"

#include "Runtime/GfxDevice/GpuProgram.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

// Descriptions ordered byte by byte: equal descriptions share one state object.
template <typename Description> struct GLStateDescriptionLess
{
    bool operator()(const Description& a, const Description& b) const
    {
        return std::memcmp(&a, &b, sizeof(Description)) < 0;
    }
};

struct GLDeviceDepthState : DeviceDepthState
{
    GLenum function = GL_NEVER;
};
struct GLDeviceStencilState : DeviceStencilState
{
    // Front function, stencil-fail, depth-fail and pass operations, then the same for the back.
    GLenum front[4] = {};
    GLenum back[4] = {};
};

// The device's record of one texture in the texture-id map: the GL name and the dimension.
struct GLTextureRecord
{
    GLuint name = 0;
    int dimension = 0;
};

// The GL internal format (linear or sRGB), pixel format and type of an engine texture format;
// zeros for formats the table lacks.
struct GLTextureFormatInfo
{
    GLenum linearInternal;
    GLenum srgbInternal;
    GLenum format;
    GLenum type;
};
GLTextureFormatInfo GetGLTextureFormatInfo(int format);

// A render surface of this device: the GL storage beside the engine's description. A surface
// with a texture id renders into that texture; one without renders into a renderbuffer.
struct RenderSurfaceGL : RenderSurfaceBase
{
    GLuint renderbuffer = 0;
    int depthFormat = 0; // depth surfaces: 0 none, 1 depth, 2 depth with stencil
};

// The storage of one index or vertex buffer: a GL buffer object, or for mode 4 plain process
// memory handed to GL as client arrays.
struct GLBufferStorage
{
    int mode = 0; // of the last update: 0 static, 4 client memory, else a streamed GL buffer
    int tag = 0;
    int size = 0;
    GLuint name = 0;
    std::vector<uint8_t> clientData;
    int mappedOffset = 0;
    int mappedSize = 0;
    bool streaming = false; // made without data in a non-static mode
    bool IsNull() const { return name == 0 && clientData.empty(); }
};
class IndexBufferGL : public IndexBuffer
{
public:
    GLBufferStorage storage;
};
class VertexBufferGL : public VertexBuffer
{
public:
    GLBufferStorage storage;
};

// Buffer mode whose data stays in client memory.
constexpr int kGLBufferModeClientMemory = 4;

// The vertex declaration: the channel layout it was made for (eight channels of stream,
// offset, format and dimension; a dimension of 0 means the mesh lacks the channel).
struct GLVertexChannel
{
    uint8_t stream = 0;
    uint8_t offset = 0;
    uint8_t format = 0;
    uint8_t dimension = 0;
};
class VertexDeclarationGL : public VertexDeclaration
{
public:
    GLVertexChannel channels[8];
};

// Primitives a draw of `count` indices or vertices makes with the topology (integer division;
// 0 for an unknown topology).
int GetGLPrimitiveCount(int topology, int count);

// Engine blend factors, blend operations, compare functions and stencil operations in GL.
GLenum TranslateGLBlendFactor(int factor);
GLenum TranslateGLBlendOperation(int operation);
GLenum TranslateGLCompareFunction(int function);
GLenum TranslateGLStencilOperation(int operation);

class GfxDeviceGL : public GfxDevice, public GLContextDeviceHooks
{
public:
    // The device issues its GL calls through `calls` (the live table for the real device).
    explicit GfxDeviceGL(const GLLegacyCalls& calls);
    ~GfxDeviceGL() override;

    void InvalidateState() override;
    int GetDeviceLevel() const override { return kGfxLevelLegacy; }
    // Colour, depth and stencil of the bound target (glClear also without a flag); opening
    // the colour and depth masks forgets the current blend and depth objects, so that the
    // next set restores their masks. The scissor test stays as it is.
    void Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, int stencil) override;
    // The projection is never flipped on this device.
    void SetInvertProjectionMatrix(bool enable) override {}

    // State objects: one per distinct description, kept until the device goes.
    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    // Applies everything again unless both the object and the reference are the current ones.
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetSRGBWrite(bool enable) override;
    bool GetSRGBWrite() override;
    void SetUserBackfaceMode(bool enable) override;
    void SetOddNegativeScale(bool negative) override;
    void SetForceCullMode(int cullMode) override;
    void SetWireframe(bool wire) override;
    bool GetWireframe() override { return m_Wireframe; }
    // The fixed-function model-view matrix holds view x world.
    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    // Read back from GL into one process-wide matrix (each call overwrites it).
    const Matrix4x4f& GetWorldViewMatrix() const override;
    const Matrix4x4f& GetWorldMatrix() const override { return m_WorldMatrix; }
    const Matrix4x4f& GetViewMatrix() const override;
    const Matrix4x4f& GetProjectionMatrix() const override;
    const Matrix4x4f& GetDeviceProjectionMatrix() const override { return GetProjectionMatrix(); }
    void SetViewport(const RectInt& rect) override;
    RectInt GetViewport() const override { return m_Viewport; }
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override { return m_ScissorEnabled == 1; }
    RectInt GetScissorRect() const override { return m_Scissor; }
    // Buffers (GfxDeviceGLBuffers.cpp). Mode 4 keeps the data in client memory and makes no
    // GL buffer call; other modes keep a GL buffer object, re-created when mode or size change.
    IndexBuffer* CreateIndexBuffer() override;
    void UpdateIndexBuffer(IndexBuffer* buffer, GfxBufferMode mode, GfxBufferMode secondMode, int sizeInBytes,
                           const void* data, uint32_t flags) override;
    // A write pointer at the offset (a count or size of 0: the whole buffer); null for a null buffer.
    void* BeginWriteIndices(IndexBuffer* buffer, size_t firstIndex, size_t count) override;
    void EndWriteIndices(IndexBuffer* buffer, size_t count) override;
    void DeleteIndexBuffer(IndexBuffer* buffer) override;
    VertexBuffer* CreateVertexBuffer() override;
    void UpdateVertexBuffer(VertexBuffer* buffer, GfxBufferMode mode, GfxBufferMode secondMode,
                            int sizeInBytes, const void* data, uint32_t flags) override;
    void* BeginWriteVertices(VertexBuffer* buffer, size_t offset, size_t size) override;
    void EndWriteVertices(VertexBuffer* buffer, size_t bytesWritten) override;
    void DeleteVertexBuffer(VertexBuffer* buffer) override;
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsLayout& layout) override;
    // Binds the channels the assigns ask for to fixed-function arrays or generic attributes,
    // then one GL draw per range (16-bit indices); a null index buffer draws nothing.
    void DrawBuffers(IndexBuffer* indices, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     const ChannelAssigns& channels) override;
    // Turns off every enabled array slot outside `usedMask` (0: all of them).
    void DisableArraysOutside(uint32_t usedMask);

    // Textures (GfxDeviceGLTextures.cpp): engine texture ids map to GL textures through the
    // texture-id map; units and their bound textures are cached.
    void SetTextures(ShaderType stage, int count, const GfxTextureParam* textures) override;
    // A mip bias of exactly 1337 turns shadow comparison on, -1337 off.
    void SetTextureParams(TextureID texture, TextureDimension dimension, int filterMode, int wrapMode,
                          int anisoLevel, float mipBias, bool hasMipMap,
                          TextureColorSpace colorSpace) override;
    void RegisterNativeTexture(TextureID texture, intptr_t nativeTexture,
                               TextureDimension dimension) override;
    void UnregisterNativeTexture(TextureID texture) override;
    // Every level, largest first; formats the driver cannot take are decompressed to RGBA32.
    void UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* data, int dataSize,
                         int width, int height, TextureFormat format, int mipCount, uint32_t uploadFlags,
                         TextureUsageMode usageMode, TextureColorSpace colorSpace) override;
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x,
                                int y, int width, int height, TextureFormat format,
                                TextureColorSpace colorSpace) override;
    // Six faces (+X, -X, +Y, -Y, +Z, -Z) of faceDataSize bytes, every level allocated.
    void UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size,
                           TextureFormat format, int mipCount, uint32_t uploadFlags,
                           TextureColorSpace colorSpace) override;
    // Nothing without 3D texture support.
    void UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height,
                         int depth, TextureFormat format, int mipCount, uint32_t uploadFlags) override;
    void DeleteTexture(TextureID texture) override;
    // A texture of driver-committed tiles; 1 x 1 (with an error) for Alpha8 or a size off the
    // tile grid.
    SparseTextureInfo CreateSparseTexture(TextureID texture, int width, int height, TextureFormat format,
                                          int mipCount, TextureColorSpace colorSpace) override;
    // Commits the tile and fills it; null data releases it.
    void UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data,
                                 int dataSize, int rowBytes) override;
    void* GetNativeTexturePointer(TextureID texture) override;

    // Render surfaces and framebuffers (GfxDeviceGLTargets.cpp).
    RenderSurfaceHandle CreateRenderColorSurface(TextureID texture, int width, int height, int samples,
                                                 int depth, TextureDimension dimension,
                                                 RenderTextureFormat format, uint32_t createFlags) override;
    RenderSurfaceHandle CreateRenderDepthSurface(TextureID texture, int width, int height, int samples,
                                                 TextureDimension dimension, DepthBufferFormat depthFormat,
                                                 uint32_t createFlags) override;
    // Destroying an active surface logs a warning and binds the back buffer first.
    void DestroyRenderSurface(RenderSurfaceHandle& surface) override;
    // Binds the setup to the render-target framebuffer; nothing when it is the active one
    // unless kRenderTargetForceBind is set.
    void SetRenderTargets(const RenderSurfaceSetup& setup) override;
    // A multisampled colour renderbuffer into the destination's texture.
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override;
    // The depth surface's texture gets the depth of the render-target framebuffer.
    void ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth) override;
    // The rectangle of the bound framebuffer into the colour surface's texture: blitted from
    // an offscreen or multisampled target, else copied into the texture's corner.
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width,
                               int height) override;
    RenderSurfaceHandle GetActiveRenderColorSurface(int index) override;
    RenderSurfaceHandle GetActiveRenderDepthSurface() override;
    int GetActiveRenderTargetCount() override { return m_ActiveColorCount; }
    RenderSurfaceBase* AllocRenderSurface(bool colour) override;
    void CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source) override;
    void DeallocRenderSurface(RenderSurfaceBase* surface) override;
    // The number of setups bound since the device was made (a change reached GL).
    int GetRenderTargetBindCount() const { return m_RenderTargetBinds; }

    // GLSL programs (GLSLProgramGL.h): "!!GLSL" texts make a program of both stages.
    GpuProgram* CreateGpuProgram(const std::string& source, CreateGpuProgramOutput& output) override;
    // Binds the program of the first stage entry (it carries every stage) and applies its
    // values; none: no program in use.
    void SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount],
                              const GpuProgramParameters* const params[kShaderTypeCount],
                              uint8_t* const paramsBuffer[kShaderTypeCount]) override;
    bool IsShaderActive(ShaderType stage) const override;
    // Programs reach this device through SetShadersThreadable only: this logs the misuse.
    void SetShadersMainThread(GpuProgram* const programs[kShaderTypeCount],
                              const GpuProgramParameters* const params[kShaderTypeCount],
                              const ShaderLab::PropertySheet* properties) override;
    // A sub-program about to go (its owner deletes it afterwards): when its program is the
    // one in use, the bound program and the cached GL program are forgotten.
    void DestroySubProgram(GpuProgram* program) override;
    // Uploads the world matrix and its inverse to the bound program's built-in matrix slots.
    void BeforeDrawCall() override;
    // Textures of the bound parameters by name and dimension go to their units; values of
    // the matching kind go to their uniforms with the program's upload rules. Entries whose
    // value lies outside the list's buffer are skipped.
    void ApplyShaderPropertyList(const ShaderPropertyList& list) override;
    // Per-frame geometry lives in client memory (buffer mode 4): no GL buffer copies.
    DynamicVBO* CreateDynamicVBO() override;
    void DestroyGpuProgram(GpuProgram* program) override;

    // Windows on extra displays (GfxDeviceGLDisplays.cpp). OpenExtraDisplay opens a popup with
    // a context of its own at the display's monitor position and rendering size (false for the
    // first-enumerated or primary display, an unavailable one, or one already open);
    // SetRenderTargetDisplay makes that display's context current and its viewport the whole
    // window. Presenting shows every open display's window, then the main one.
    bool OpenExtraDisplay(int index) override;
    bool SetRenderTargetDisplay(int index) override;
    // The extra displays' windows present first, then the current context's.
    void PresentBackBuffer() override;
    void FinishRendering() override;
    // The bottom-left origin rectangle of the bound framebuffer as RGBA32 rows, bottom first;
    // an offscreen or multisampled back buffer is read through a single-sampled copy. False
    // when nothing could be read (the copy needs the framebuffer blit).
    bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) override;
    // The same rectangle into the image at (destX, destY), converted to the image's format;
    // false for a rectangle outside the image.
    bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX,
                       int destY) override;

    // GLContextDeviceHooks: a context the registry activated becomes current on this
    // device's thread without invalidating or resetting anything.
    void SetActiveContext(void* context) override;
    void ResetBoundProgramsAndBuffers() override;
    // The thread now owning the device (the creating thread, then the worker) makes the
    // current context its own; the cache is invalidated there.
    void OnThreadedClientAttached(int fromWorker) override;

    // Outside a frame another context may have changed the buffer bindings: the cached ones
    // are forgotten. Every buffer bind goes through this first.
    void ResetBufferBindingsOutsideFrame();

    // The GL call table in use; tests and benchmarks wrap the live one to count calls.
    const GLLegacyCalls& GetGLCalls() const { return m_GL; }
    void SetGLCalls(const GLLegacyCalls& calls) { m_GL = calls; }

    // The state cache, for the layers of this device and their tests.
    const GraphicsContext& GetOwningContext() const { return m_OwningContext; }
    int GetBoundIndexBuffer() const { return m_BoundIndexBuffer; }
    int GetBoundVertexBuffer() const { return m_BoundVertexBuffer; }
    int GetCurrentProgram() const { return m_CurrentProgram; }
    int GetActiveTextureUnit() const { return m_ActiveTextureUnit; }
    int GetCachedColorMask() const { return m_ColorMask; }
    int GetCachedCullMode() const { return m_CullMode; }
    int GetCachedBlendEquation(int index) const { return m_BlendEquations[index]; }
    const DeviceBlendState* GetCurrentBlendState() const { return m_CurrentBlend; }
    const DeviceDepthState* GetCurrentDepthState() const { return m_CurrentDepth; }

private:
    // One array slot's pointer arguments as last set.
    struct ArrayRecord
    {
        GLuint buffer = 0;
        int components = 0;
        GLenum type = 0;
        int stride = 0;
        const void* pointer = nullptr;
        bool operator==(const ArrayRecord& o) const
        {
            return buffer == o.buffer && components == o.components && type == o.type && stride == o.stride &&
                   pointer == o.pointer;
        }
    };
    class DeclarationCache : public VertexDeclarationCache
    {
    protected:
        VertexDeclaration* CreateVertexDeclaration(const VertexChannelsLayout& layout) override;
        void DestroyVertexDeclaration(VertexDeclaration* declaration) override;
    };

    void UpdateBuffer(GLBufferStorage& buffer, GLenum target, int mode, int tag, int size, const void* data);
    void* MapBuffer(GLBufferStorage& buffer, GLenum target, int offset, int size);
    void UnmapBuffer(GLBufferStorage& buffer, GLenum target);
    void DestroyBuffer(GLBufferStorage& buffer, GLenum target);
    // Binds through the cache: GL only when the name differs from the cached one.
    void BindBufferCached(GLenum target, GLuint name);
    void BindArraySlot(int slot, const ArrayRecord& record);
    // Binds the colour surfaces and the depth surface; false when the setup was already active.
    bool BindRenderTargets(int count, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth,
                           int mipLevel, int cubeFace, uint32_t flags);
    void BindBackBuffer();
    void EnsureRenderTargetFramebuffer();
    bool ReadPixelsFromFramebuffer(int x, int y, int width, int height, GLenum format, GLenum type,
                                   void* destination);
    // The GL texture record of the id, made when missing.
    struct GLTextureRecord* GetOrCreateGLTexture(TextureID texture, TextureDimension dimension);
    void BindTextureOnUnit(int unit, const struct GLTextureRecord& record);
    void ApplyFrontFace();
    void InitSecondaryDisplays();
    void PresentSecondaryDisplays();
    void DestroySecondaryDisplays();
    // Colour writes are off while the first colour target is a depth-format render texture.
    bool ColorWritesSuppressed() const;

    GLLegacyCalls m_GL;
    GraphicsContext m_OwningContext;
    uint32_t m_RenderTargetFramebuffer = 0;
    uint32_t m_ResolveFramebuffer = 0;
    int m_BoundIndexBuffer = -1;
    int m_BoundVertexBuffer = -1;
    int m_DepthFunction = -1;
    int m_DepthWrite = -1;
    int m_BlendingEnabled = -1;
    int m_BlendFactors[4] = {-1, -1, -1, -1};
    int m_BlendEquations[2] = {-1, -1};
    int m_CullMode = -1;
    bool m_Wireframe = false;
    int m_ScissorEnabled = -1;
    float m_PolygonOffset[2] = {-1000.0f, -1000.0f};
    int m_ColorMask = -1;
    int m_SRGBWriteCached = -1;
    int m_TargetLinearOnly = -1;
    int m_CurrentProgram = -1;
    int m_ActiveTextureUnit = -1;
    int m_TextureUnits[32];
    bool m_OddNegativeScale = false;
    RectInt m_Viewport{0, 0, 0, 0};
    RectInt m_Scissor{0, 0, 0, 0};
    std::map<GfxBlendState, std::unique_ptr<DeviceBlendState>, GLStateDescriptionLess<GfxBlendState>>
        m_BlendStates;
    std::map<GfxDepthState, std::unique_ptr<GLDeviceDepthState>, GLStateDescriptionLess<GfxDepthState>>
        m_DepthStates;
    std::map<GfxStencilState, std::unique_ptr<GLDeviceStencilState>, GLStateDescriptionLess<GfxStencilState>>
        m_StencilStates;
    std::map<GfxRasterState, std::unique_ptr<DeviceRasterState>, GLStateDescriptionLess<GfxRasterState>>
        m_RasterStates;
    const DeviceBlendState* m_CurrentBlend = nullptr;
    const DeviceDepthState* m_CurrentDepth = nullptr;
    const DeviceStencilState* m_CurrentStencil = nullptr;
    GpuProgram* m_BoundProgram = nullptr;
    const GpuProgramParameters* m_BoundParams = nullptr;
    int m_StencilRef = -1;
    const DeviceRasterState* m_CurrentRaster = nullptr;
    Matrix4x4f m_WorldMatrix;
    bool m_ArrayEnabled[28] = {};
    ArrayRecord m_ArrayRecords[28];
    DeclarationCache m_Declarations;
    RenderSurfaceBase* m_ActiveColors[kMaxSupportedRenderTargets] = {};
    int m_ActiveColorCount = 1;
    int m_AttachedColorCount = 0;
    RenderSurfaceBase* m_ActiveDepth = nullptr;
    int m_ActiveMipLevel = 0;
    int m_ActiveCubeFace = -1;
    int m_RenderTargetBinds = 0;
    struct SparseRecord
    {
        int width, height, tileWidth, tileHeight, sparseLevels;
        GLenum format, type;
    };
    std::map<TextureID, SparseRecord> m_SparseTextures;
    // One record per display of the display list; a window and context once opened.
    struct SecondaryDisplayGL
    {
        int displayIndex = 0;
        int width = 0;
        int height = 0;
        win32::HWND window = nullptr;
        GraphicsContextHandle context = nullptr;
    };
    std::vector<SecondaryDisplayGL> m_Displays;
};

// Creates the device: the master context at the legacy level, the entry points, the
// capability record (GLCapsGL.h) and the debug output, with the display record the device
// keeps; null when the master context cannot be made.
GfxDevice* CreateGfxDeviceGL(GfxDisplaySettings display = GfxDisplaySettings());

// With "GL_ARB_debug_output": synchronous debug output with every message enabled, each one
// printed by GLDebugCallback. Nothing without the extension.
void EnableGLDebugOutput();
// Prints "GLDebug: <source>: <type>(<severity>) <id>: <message>" (an unknown value prints
// as an empty name).
void GLDebugCallback(unsigned source, unsigned type, unsigned id, unsigned severity, int length,
                     const char* message, const void* userData);
