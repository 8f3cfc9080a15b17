#pragma once
// The Direct3D 9 device object: it wraps the process-wide native device of D3D9Context
// (created by CreateGfxDeviceD3D9), keeps a cache of every render state it set so that a
// state reaches the device only when it changes, turns the engine's state objects into
// render states, keeps transforms, viewport and scissor, opens, closes and presents the
// frame with a bounded number of buffered frames, reports and recovers device loss, and
// drives the secondary displays: each activated display gets a borderless window and an
// additional swap chain of the one device, presented with the main frame and rebuilt around
// resets.

#include "Platform/D3D/D3D9.h"
#include "Runtime/GfxDevice/D3D/D3D9Buffers.h"
#include "Runtime/GfxDevice/D3D/D3D9Context.h"
#include "Runtime/GfxDevice/D3D/D3D9GpuPrograms.h"
#include "Runtime/GfxDevice/D3D/D3D9Textures.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"

#include "Runtime/GfxDevice/TransformState.h"

#include <map>
#include <memory>
#include <vector>

struct SecondaryDisplayD3D9
{
    std::int32_t displayIndex = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    win32::HWND window = nullptr;
    d3d::IDirect3DSwapChain9* swapChain = nullptr; // one reference owned
    d3d::D3DPRESENT_PARAMETERS params{};
    // The swap chain's back buffer (held without a reference of its own: the swap chain
    // keeps it) and the depth surface made for it (owned).
    RenderColorSurfaceD3D9* color = nullptr;
    RenderDepthSurfaceD3D9* depth = nullptr;
};

struct DeviceBlendStateD3D9 : DeviceBlendState
{
    std::uint32_t colorWriteMask = 0; // D3DCOLORWRITEENABLE bits
};
struct DeviceDepthStateD3D9 : DeviceDepthState
{
    d3d::D3DCMPFUNC depthFunc = d3d::D3DCMP_LESSEQUAL;
};
// Per face (0 front, 1 back): compare function, fail, depth-fail and pass operations.
struct StencilFaceD3D9
{
    std::uint32_t func = d3d::D3DCMP_ALWAYS;
    std::uint32_t fail = d3d::D3DSTENCILOP_KEEP;
    std::uint32_t zfail = d3d::D3DSTENCILOP_KEEP;
    std::uint32_t pass = d3d::D3DSTENCILOP_KEEP;
};
struct DeviceStencilStateD3D9 : DeviceStencilState
{
    StencilFaceD3D9 faces[2];
};
struct DeviceRasterStateD3D9 : DeviceRasterState
{
};

// What the device last sent; -1 (or the values InvalidateState names) means unknown, so the
// next use sends it.
struct DeviceStateD3D9
{
    RectInt viewport{0, 0, 0, 0};
    RectInt scissor{0, 0, 0, 0};
    int depthFunc = -1;
    int depthWrite = -1;
    int blending = -1;
    int srcBlend = -1;
    int destBlend = -1;
    int srcBlendAlpha = -1;
    int destBlendAlpha = -1;
    int blendOp = -1;
    int blendOpAlpha = -1;
    int cullMode = -1; // the engine cull mode applied last
    std::uint32_t d3dCullMode = 0xFFFFFFFFu;
    bool oddNegativeScale = false;
    bool wireframe = false;
    int scissorEnabled = -1;
    bool sRGBRequested = false;
    int sRGBApplied = -1;
    int sRGBForbidden = -1; // while -1 sRGB writes count as forbidden
    StencilFaceD3D9 stencilFaces[2];
    float depthBias = -1000.0f;
    float slopeDepthBias = -1000.0f;
    int colorWriteMask = -1;
    int stencilRef = -1;
    int samplerTextures[36];
};

class GfxDeviceD3D9 : public GfxDevice
{
public:
    // Per-frame geometry is appended into shared buffers of at least 4 MB (vertices) and 64 KB
    // (indices).
    DynamicVBO* CreateDynamicVBO() override { return CreateDynamicVBOForDevice(*this, 2, 4194304u, 65536u); }
    GfxDeviceD3D9();
    // Closes the secondary displays, then releases the native device and the library.
    ~GfxDeviceD3D9() override;
    // Binds through SetShadersThreadable (GraphicsHelper::SetShaders): the main-thread form is a misuse.
    void SetShadersMainThread(GpuProgram* const*, const GpuProgramParameters* const*,
                              const ShaderLab::PropertySheet*) override
    {
        ReportSetShadersMainThreadOnThreadableDevice();
    }

    void InvalidateState() override;
    void Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, int stencil) override;
    void SetInvertProjectionMatrix(bool enable) override;
    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetSRGBWrite(bool enable) override;
    bool GetSRGBWrite() override { return m_State.sRGBRequested; }
    void SetUserBackfaceMode(bool enable) override;
    void SetForceCullMode(int cullMode) override;
    void SetWireframe(bool wire) override;
    bool GetWireframe() override { return m_State.wireframe; }
    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    const Matrix4x4f& GetWorldViewMatrix() const override;
    const Matrix4x4f& GetWorldMatrix() const override { return m_Transform.worldMatrix; }
    const Matrix4x4f& GetViewMatrix() const override;
    const Matrix4x4f& GetProjectionMatrix() const override { return m_Transform.projectionMatrix; }
    const Matrix4x4f& GetDeviceProjectionMatrix() const override;
    void SetOddNegativeScale(bool negative) override;
    void SetViewport(const RectInt& rect) override;
    RectInt GetViewport() const override { return m_State.viewport; }
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override { return m_State.scissorEnabled == 1; }
    RectInt GetScissorRect() const override { return m_State.scissor; }
    void BeginFrame() override;
    void EndFrame() override;
    void PresentBackBuffer() override;
    void ReleaseResourcesForReset() override;

    IndexBuffer* CreateIndexBuffer() override;
    void UpdateIndexBuffer(IndexBuffer* buffer, GfxBufferMode mode, GfxBufferMode secondMode, int sizeInBytes,
                           const void* data, uint32_t flags) override;
    void* BeginWriteIndices(IndexBuffer* buffer, size_t firstIndex, size_t count) override;
    void EndWriteIndices(IndexBuffer* buffer, size_t count) override;
    void DeleteIndexBuffer(IndexBuffer* buffer) override;
    VertexBuffer* CreateVertexBuffer() override;
    void UpdateVertexBuffer(VertexBuffer* buffer, GfxBufferMode mode, GfxBufferMode secondMode,
                            int sizeInBytes, const void* data, uint32_t flags) override;
    void* BeginWriteVertices(VertexBuffer* buffer, size_t offset, size_t size) override;
    void EndWriteVertices(VertexBuffer* buffer, size_t bytesWritten) override;
    void DeleteVertexBuffer(VertexBuffer* buffer) override;
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsLayout& layout) override
    {
        return m_VertexDeclarations.GetVertexDecl(layout);
    }
    VertexDeclarationCacheD3D9& GetVertexDeclarationCache() { return m_VertexDeclarations; }
    // Binds the streams and the declaration, then draws each range; a stream or index
    // buffer without its native buffer draws nothing.
    void DrawBuffers(IndexBuffer* indices, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     const ChannelAssigns& channels) override;
    // Presents the main swap chain after the secondary displays, stretching an offscreen
    // engine back buffer into the screen manager's rectangle; a present that answers loss
    // marks the device lost.
    void PresentToSwapChain();
    // After a present: one event query per frame; waits for the oldest while more than the
    // maximum number of buffered frames are pending (none with a negative maximum).
    void WaitForBufferedFrames();
    int GetPendingFrameQueryCount() const { return static_cast<int>(m_FrameQueries.size()); }
    const DeviceStateD3D9& GetDeviceState() const { return m_State; }
    // The three Direct3D cull values for the engine's off, front and back.
    const std::uint32_t* GetCullTable() const { return m_CullTable; }

    GpuProgram* CreateGpuProgram(const std::string& source, CreateGpuProgramOutput& output) override;
    void SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount],
                              const GpuProgramParameters* const params[kShaderTypeCount],
                              uint8_t* const paramsBuffer[kShaderTypeCount]) override;
    bool IsShaderActive(ShaderType stage) const override;
    void DestroyGpuProgram(GpuProgram* program) override;
    // Forgets the sub-program's native shader where it is set, so the next bind sets it again.
    void DestroySubProgram(GpuProgram* program) override;
    // Property values into the bound programs' registers and samplers, by parameter name.
    void ApplyShaderPropertyList(const ShaderPropertyList& list) override;
    // Sends the built-in matrices the bound programs use, then both constant caches.
    void BeforeDrawCall() override;
    ShaderConstantCacheD3D9& GetConstantCache(bool pixel)
    {
        return pixel ? m_PixelConstants : m_VertexConstants;
    }

    void UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* data, int dataSize,
                         int width, int height, TextureFormat format, int mipCount, uint32_t uploadFlags,
                         TextureUsageMode usageMode, TextureColorSpace colorSpace) override;
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x,
                                int y, int width, int height, TextureFormat format,
                                TextureColorSpace colorSpace) override;
    void UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size,
                           TextureFormat format, int mipCount, uint32_t uploadFlags,
                           TextureColorSpace colorSpace) override;
    void UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height,
                         int depth, TextureFormat format, int mipCount, uint32_t uploadFlags) override;
    void DeleteTexture(TextureID texture) override;
    void SetTextures(ShaderType stage, int count, const GfxTextureParam* textures) override;
    void SetTextureParams(TextureID texture, TextureDimension dimension, int filterMode, int wrapMode,
                          int anisoLevel, float mipBias, bool hasMipMap,
                          TextureColorSpace colorSpace) override;
    void RegisterNativeTexture(TextureID texture, intptr_t nativeTexture,
                               TextureDimension dimension) override;
    void UnregisterNativeTexture(TextureID texture) override;
    void* GetNativeTexturePointer(TextureID texture) override;
    // Every sampler showing the texture gets none (SetTexture NULL).
    void UnbindTextureFromSamplers(TextureID texture);

    RenderSurfaceHandle CreateRenderColorSurface(TextureID texture, int width, int height, int samples,
                                                 int depth, TextureDimension dimension,
                                                 RenderTextureFormat format, uint32_t createFlags) override;
    RenderSurfaceHandle CreateRenderDepthSurface(TextureID texture, int width, int height, int samples,
                                                 TextureDimension dimension, DepthBufferFormat depthFormat,
                                                 uint32_t createFlags) override;
    // Switches to the back buffer (with a warning) when the surface is bound.
    void DestroyRenderSurface(RenderSurfaceHandle& surface) override;
    // Records of this device: a new empty colour or depth record; a copy of every field of
    // another, native pointers included without taking references (the dimension only into
    // colour records; each record keeps its kind); freeing without releasing anything.
    RenderSurfaceBase* AllocRenderSurface(bool colour) override;
    void CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source) override;
    void DeallocRenderSurface(RenderSurfaceBase* surface) override;
    // Nothing is discarded, nothing waited for: the device keeps no tile memory and the
    // frame pacing (buffered-frame queries) already bounds the GPU.
    void DiscardContents(RenderSurfaceHandle&) override {}
    void FinishRendering() override {}
    // The state a frame starts in (the engine's device base has no such operation): 0.
    int GetFrameStartState() const { return 0; }
    void SetRenderTargets(const RenderSurfaceSetup& setup) override;
    RenderSurfaceHandle GetActiveRenderColorSurface(int index) override;
    RenderSurfaceHandle GetActiveRenderDepthSurface() override;
    int GetActiveRenderTargetCount() override { return m_ActiveCount; }
    // Binds colours and depth (the engine-facing back-buffer handles stand for the real
    // back-buffer records); false when nothing changed. Cube faces are clamped to 0..5.
    bool BindRenderTargetsD3D9(int count, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth, int mip,
                               int face, bool force);
    // The engine-facing back-buffer records.
    RenderColorSurfaceD3D9* BackBufferColorHandle();
    RenderDepthSurfaceD3D9* BackBufferDepthHandle();

    // Logs (mode 512) and copies nothing unless both are colour surfaces with native
    // surfaces of the same dimension, format and size.
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override;
    void ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth) override;
    // Copies a rectangle of render target 0 into level 0 of the render texture of `color`.
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width,
                               int height) override;

    // Read render target 0 (rectangles in the engine's bottom-left terms).
    bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) override;
    bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX,
                       int destY) override;

    bool IsValidState() override { return !IsD3D9DeviceLost(); }
    // Render textures lose their surfaces with the device: they are released before the
    // recovery (and made again on next use), then the device's cached state is dropped.
    bool HandleInvalidState() override
    {
        ReloadGfxDeviceResources(kGfxReloadRenderTextures);
        ReleaseResourcesForReset();
        const bool recovered = HandleD3DDeviceLost();
        InvalidateState();
        return recovered;
    }
    bool OpenExtraDisplay(int displayIndex) override { return ActivateDisplay(displayIndex); }

    // Secondary displays (indexes of the player's display list, which are also the
    // Direct3D 9 adapters of the displays).
    void InitSecondaryDisplays();
    bool ActivateDisplay(int index) override;
    // Makes the display's back buffer and depth surface the render target; false when the
    // display is not active.
    bool SetDisplayTarget(int index);
    // The first step of presenting a frame: shows every secondary display, then makes the
    // main back buffer current again.
    void PresentSecondaryDisplays();
    void ReleaseDisplaySwapChains();
    void RecreateDisplaySwapChains();
    void DestroySecondaryDisplays();
    const std::vector<SecondaryDisplayD3D9>& GetSecondaryDisplays() const { return m_Displays; }

private:
    bool CreateDisplaySwapChain(SecondaryDisplayD3D9& display);
    void ReleaseDisplaySurfaces(SecondaryDisplayD3D9& display);
    // Re-derives the cull table from the face flip and applies the forced or last cull mode
    // and the stencil faces.
    void UpdateCullingAndStencilFaces();
    void ApplyCullMode(int engineMode);
    void ApplyStencilFaces();
    bool FaceFlip() const;
    bool ActiveTargetHasColor() const;
    void SetRenderStateCached(d3d::D3DRENDERSTATETYPE state, std::uint32_t value);
    void ReleaseFrameQueries();
    void SwitchToBackBuffer();
    RectInt ToTargetRect(const RectInt& rect) const;
    // Sampler bindings of the texture become unknown, so the next SetTextures binds it anew.
    void ForgetSamplerBindings(TextureID texture);

    std::vector<SecondaryDisplayD3D9> m_Displays;
    DeviceStateD3D9 m_State;
    std::uint32_t m_CullTable[3] = {d3d::D3DCULL_NONE, d3d::D3DCULL_CW, d3d::D3DCULL_CCW};
    TransformState m_Transform;
    Matrix4x4f m_DeviceProjection;
    const DeviceBlendStateD3D9* m_CurrentBlend = nullptr;
    const DeviceDepthStateD3D9* m_CurrentDepth = nullptr;
    const DeviceStencilStateD3D9* m_CurrentStencil = nullptr;
    const DeviceRasterStateD3D9* m_CurrentRaster = nullptr;
    // State objects by their description's bytes; they live as long as the device.
    std::map<std::vector<std::uint8_t>, std::unique_ptr<DeviceBlendStateD3D9>> m_BlendStates;
    std::map<std::vector<std::uint8_t>, std::unique_ptr<DeviceDepthStateD3D9>> m_DepthStates;
    std::map<std::vector<std::uint8_t>, std::unique_ptr<DeviceStencilStateD3D9>> m_StencilStates;
    std::map<std::vector<std::uint8_t>, std::unique_ptr<DeviceRasterStateD3D9>> m_RasterStates;
    std::vector<d3d::IDirect3DQuery9*> m_FrameQueries; // oldest first
    VertexDeclarationCacheD3D9 m_VertexDeclarations;
    RenderSurfaceBase* m_ActiveColors[8] = {};
    int m_ActiveCount = 0;
    RenderSurfaceBase* m_ActiveDepth = nullptr;
    int m_ActiveMip = 0;
    int m_ActiveFace = -1;
    RenderColorSurfaceD3D9* m_RealBackColor = nullptr;
    RenderDepthSurfaceD3D9* m_RealBackDepth = nullptr;
    RenderColorSurfaceD3D9 m_ColorHandle;
    RenderDepthSurfaceD3D9 m_DepthHandle;
    ShaderConstantCacheD3D9 m_VertexConstants;
    ShaderConstantCacheD3D9 m_PixelConstants;
    GpuProgram* m_Programs[kShaderTypeCount] = {};
    const GpuProgramParameters* m_ProgramParams[kShaderTypeCount] = {};
    d3d::D3D9Shader* m_NativeShaders[kShaderTypeCount] = {}; // what the device has set (vertex, pixel)
};

// The native creation of a render-texture record (colour: a surface, a 2D or a cube
// texture; depth: a depth texture or surface of the depth kind); false (logged) on failure.
bool CreateColorSurfaceD3D9(RenderColorSurfaceD3D9& record);
bool CreateDepthSurfaceD3D9(RenderDepthSurfaceD3D9& record, int depthKind);

// The largest count from `samples` down to 1 that the adapter can multisample the format
// with (windowed unless the Direct3D 9 device's display record is full screen); 1 always
// works; 0 for counts below 1.
int GetSupportedSampleCountD3D9(int samples, d3d::D3DFORMAT format);

// The process-wide device as the Direct3D 9 device (null when it is another one).
GfxDeviceD3D9* GetGfxDeviceD3D9();

// Creates the Direct3D 9 device for the given window at the given size (the player passes
// its screen manager's) on the given adapter (its display record's "adapter" switch), the
// reference rasterizer when asked; null (with the reason logged) when the library, the object
// or the native device cannot be made.
GfxDeviceD3D9* CreateGfxDeviceD3D9(bool forceReference, win32::HWND window, int width, int height,
                                   int adapterIndex = 0);
