#pragma once
// The Direct3D 11 device object: it owns the native objects that InitializeD3D11 created
// (released last, in its destructor), the constant buffers, state objects, input layouts and
// index and vertex buffers, and caches what it last sent to the immediate context (blend
// state, input layout, topology, shaders per stage) so unchanged state costs no native call.
// It draws index and vertex buffers, stretches a back buffer of another size than the window
// into the screen's letterbox at present, opens extra displays and limits how many frames
// the GPU may queue. It keeps a registry of the textures it knows, binds them with shared
// samplers and uploads 2D, cube, 3D and sparse textures; it makes render textures, reads
// targets back, runs compute programs and skins meshes by stream output.

#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/D3D/D3D11Buffers.h"
#include "Runtime/GfxDevice/D3D/D3D11ConstantBuffers.h"
#include "Runtime/GfxDevice/D3D/D3D11Readback.h"
#include "Runtime/GfxDevice/D3D/D3D11SecondaryDisplays.h"
#include "Runtime/GfxDevice/D3D/D3D11Skinning.h"
#include "Runtime/GfxDevice/D3D/D3D11States.h"
#include "Runtime/GfxDevice/D3D/D3D11Textures.h"
#include "Runtime/GfxDevice/D3D/D3D11VertexDeclarations.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/GfxDevice/TransformState.h"

#include <vector>

class GpuProgramD3D11;

// The bone matrices of GPU skinning: three float4 rows per bone in a dynamic buffer read
// through a shader resource view.
class GPUSkinningBufferD3D11 : public GPUSkinPoseBuffer
{
public:
    ~GPUSkinningBufferD3D11() override;
    // Re-created when the bone count changes, then rows 0-2 of each matrix written.
    void Update(const Matrix4x4f* poses, int boneCount);
    int GetBoneCount() const { return m_BoneCount; }
    d3d::ID3D11Buffer* GetBuffer() const { return m_Buffer; }
    d3d::ID3D11ShaderResourceView* GetView() const { return m_View; }

private:
    int m_BoneCount = 0;
    d3d::ID3D11Buffer* m_Buffer = nullptr;
    d3d::ID3D11ShaderResourceView* m_View = nullptr;
};

enum
{
    kD3D11TextureUnits = 32,
    kD3D11MaxGpuCount = 4
};

class GfxDeviceD3D11 : public GfxDevice
{
public:
    // Per-frame geometry is appended into shared buffers of at least 4 MB (vertices) and 64 KB
    // (indices).
    DynamicVBO* CreateDynamicVBO() override { return CreateDynamicVBOForDevice(*this, 2, 4194304u, 65536u); }
    // The native device must exist (InitializeD3D11); the display records are sized to the
    // shell's display list. The device keeps the display record it is made with.
    explicit GfxDeviceD3D11(const GfxDisplaySettings& display = GfxDisplaySettings());
    ~GfxDeviceD3D11() override;
    // Binds through SetShadersThreadable (GraphicsHelper::SetShaders): the main-thread form is a misuse.
    void SetShadersMainThread(GpuProgram* const*, const GpuProgramParameters* const*,
                              const ShaderLab::PropertySheet*) override
    {
        ReportSetShadersMainThreadOnThreadableDevice();
    }
    void SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount],
                              const GpuProgramParameters* const params[kShaderTypeCount],
                              uint8_t* const paramsBuffer[kShaderTypeCount]) override;
    bool IsShaderActive(ShaderType stage) const override;
    void DestroyGpuProgram(GpuProgram* program) override;

    // Forgets every cached binding (states, programs, shaders, layout, topology, constant
    // buffers) and unbinds the five shader stages, so the next draw binds everything.
    void InvalidateState() override;
    void Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, int stencil) override;
    ConstantBuffersD3D11& GetConstantBuffers() { return m_ConstantBuffers; }
    StatesD3D11& GetStates() { return m_States; }
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsLayout& layout) override
    {
        return m_VertexDeclarations.GetVertexDecl(layout);
    }
    VertexDeclarationCacheD3D11& GetVertexDeclarationCache() { return m_VertexDeclarations; }

    // Direct3D 11 program texts become the stage classes of D3D11GpuPrograms.h.
    GpuProgram* CreateGpuProgram(const std::string& source, CreateGpuProgramOutput& output) override;
    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetBlendState(const DeviceBlendState* state) override { m_States.SetBlendState(state); }
    void SetRasterState(const DeviceRasterState* state) override { m_States.SetRasterState(state); }
    void SetDepthState(const DeviceDepthState* state) override { m_States.SetDepthState(state); }
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override
    {
        m_States.SetStencilState(state, stencilRef);
    }
    void SetUserBackfaceMode(bool enable) override;
    void SetForceCullMode(int cullMode) override;
    void SetWireframe(bool wire) override { m_States.SetWireframe(wire); }
    bool GetWireframe() override { return m_States.GetWireframe(); }
    void SetOddNegativeScale(bool negative) override { m_States.SetOddNegativeScale(negative); }
    void SetInvertProjectionMatrix(bool enable) override;
    void SetGlobalDepthBias(float bias, float slopeBias) override;
    void SetConstantBufferInfo(int nameId, int size) { m_ConstantBuffers.SetCBInfo(nameId, size); }
    void RegisterConstantBuffer(int nameId, int size) override { SetConstantBufferInfo(nameId, size); }
    // Per entry and per stage with a current program: textures through SetTextures, vectors
    // and matrices into the program's constant buffers (entries whose value lies past the
    // list's values are skipped).
    void ApplyShaderPropertyList(const ShaderPropertyList& list) override;

    // Transforms: the world and projection in the transform state, the view in the built-in
    // values; the device projection is the projection in Direct3D clip space.
    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    const Matrix4x4f& GetWorldViewMatrix() const override;
    const Matrix4x4f& GetWorldMatrix() const override { return m_Transform.worldMatrix; }
    const Matrix4x4f& GetViewMatrix() const override;
    const Matrix4x4f& GetProjectionMatrix() const override { return m_Transform.projectionMatrix; }
    const Matrix4x4f& GetDeviceProjectionMatrix() const override { return m_DeviceProjection; }

    // Rectangles have a bottom-left origin; on the back buffer they are flipped into its
    // top-left one (render textures keep them: their projection is flipped instead).
    void SetViewport(const RectInt& rect) override;
    RectInt GetViewport() const override { return m_Viewport; }
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override { return m_ScissorEnabled; }
    RectInt GetScissorRect() const override { return m_Scissor; }

    // Textures: bindings per stage and unit are cached; a texture is unbound from every stage
    // before it is re-parameterised, re-uploaded or deleted.
    void SetTextures(ShaderType stage, int count, const GfxTextureParam* textures) override;
    void SetTextureParams(TextureID texture, TextureDimension dimension, int filterMode, int wrapMode,
                          int anisoLevel, float mipBias, bool hasMipMap,
                          TextureColorSpace colorSpace) override;
    void UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* data, int dataSize,
                         int width, int height, TextureFormat format, int mipCount, uint32_t uploadFlags,
                         TextureUsageMode usageMode, TextureColorSpace colorSpace) override;
    void UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size,
                           TextureFormat format, int mipCount, uint32_t uploadFlags,
                           TextureColorSpace colorSpace) override;
    void UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height,
                         int depth, TextureFormat format, int mipCount, uint32_t uploadFlags) override;
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x,
                                int y, int width, int height, TextureFormat format,
                                TextureColorSpace colorSpace) override;
    void DeleteTexture(TextureID texture) override;
    SparseTextureInfo CreateSparseTexture(TextureID texture, int width, int height, TextureFormat format,
                                          int mipCount, TextureColorSpace colorSpace) override;
    void UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data,
                                 int dataSize, int rowBytes) override;
    // `nativeTexture` is a plug-in's ID3D11ShaderResourceView.
    void RegisterNativeTexture(TextureID texture, intptr_t nativeTexture,
                               TextureDimension dimension) override;
    void UnregisterNativeTexture(TextureID texture) override { m_Textures.DeleteTexture(texture); }
    void UpdateNativeTexture(TextureID texture, d3d::ID3D11ShaderResourceView* view);
    void* GetNativeTexturePointer(TextureID texture) override;
    void SetTextureName(TextureID texture, const char* name) override;
    TexturesD3D11& GetTextures() { return m_Textures; }
    TextureID GetBoundTexture(int stage, int unit) const { return m_BoundTextures[stage][unit]; }

    // Buffers of D3D11Buffers.h, linked into the device's lists.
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

    void DrawBuffers(IndexBuffer* indices, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     const ChannelAssigns& channels) override;
    void DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount) override;
    // Before every native draw: the render targets' sRGB views, the combined depth-stencil
    // and rasterizer objects, the stage shaders that changed, the six per-object matrices
    // into the constant buffers of the stages that use them, then the dirty constant buffers.
    void BeforeDrawCall() override;
    // The depth-stencil and rasterizer part of BeforeDrawCall followed by the constant-buffer
    // upload (for callers that bind no programs).
    void ApplyDrawState();

    // Render targets: the surfaces the device allocates are the Direct3D 11 surface records.
    void SetRenderTargets(const RenderSurfaceSetup& setup) override;
    RenderSurfaceHandle GetActiveRenderColorSurface(int index) override;
    RenderSurfaceHandle GetActiveRenderDepthSurface() override;
    int GetActiveRenderTargetCount() override;
    // Render textures: 2D and cube colour surfaces (one view pair per level and face, a shader
    // view and, with random-write access at level 11.0, an unordered-access view), depth
    // surfaces with a depth-stencil view; registered for their texture id.
    RenderSurfaceHandle CreateRenderColorSurface(TextureID texture, int width, int height, int samples,
                                                 int depth, TextureDimension dimension,
                                                 RenderTextureFormat format, uint32_t createFlags) override;
    RenderSurfaceHandle CreateRenderDepthSurface(TextureID texture, int width, int height, int samples,
                                                 TextureDimension dimension, DepthBufferFormat depthFormat,
                                                 uint32_t createFlags) override;
    // Destroying a bound surface warns and binds the back buffer first.
    void DestroyRenderSurface(RenderSurfaceHandle& surface) override;
    void SetRandomWriteTargetTexture(int index, TextureID texture) override;
    void SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer) override;
    void ClearRandomWriteTargets() override;
    bool HasActiveRandomWriteTarget() const override { return HasD3D11RandomWriteTargets(); }
    RenderSurfaceBase* AllocRenderSurface(bool colour) override;
    void CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source) override;
    void DeallocRenderSurface(RenderSurfaceBase* surface) override;
    // Copies (single-sampled) or resolves (multisampled) between two colour surfaces of the
    // same kind, format and size; anything else is logged and changes nothing.
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override;
    // The active depth surface's texture into the render texture's own.
    void ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth) override;
    void SetStereoTarget(int eye) override;

    // Skinning bone buffers, from feature level 10.0 (null below), and skinning by stream
    // output: the pipeline is saved at the first draw of a run and restored after the last.
    GPUSkinPoseBuffer* CreateSkinPoseBuffer() override;
    void DeleteSkinPoseBuffer(GPUSkinPoseBuffer* buffer) override { delete buffer; }
    void UpdateSkinPoseBuffer(GPUSkinPoseBuffer* buffer, const Matrix4x4f* poses, int boneCount) override;
    void SkinOnGPU(const VertexStreamSource& source, VertexBuffer* skinData, GPUSkinPoseBuffer* poses,
                   VertexBuffer* destination, int vertexCount, int bonesPerVertex, uint32_t channelMask,
                   bool lastThisFrame) override;
    SkinningCacheD3D11& GetSkinningCache() { return m_Skinning; }

    // Readback of colour target 0 (multisampled targets through the resolve cache). Engine
    // rectangles count y from the bottom; rectangles outside the target (or the image) give
    // false, or nothing for a grab.
    bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) override;
    bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX,
                       int destY) override;
    // Copies into the render texture when both formats have one pixel size (the blit path for
    // other formats is not built).
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width,
                               int height) override;
    D3D11ResolveCache& GetResolveCache() { return m_ResolveCache; }
    // Draws the view over the current viewport with texture coordinates (ua, va)-(ub, vb):
    // opaque, no depth, no culling, the internal blit shaders (made on first use).
    void InternalBlit(float ua, float va, float ub, float vb, d3d::ID3D11ShaderResourceView* view);

    // Compute: programs need level 11.0 (null below); buffers of TexturesD3D11; a dispatch
    // empties compute unordered-access slots 0-7 afterwards.
    ComputeProgramHandle CreateComputeProgram(const uint8_t* code, size_t codeSize) override;
    void DestroyComputeProgram(ComputeProgramHandle& program) override;
    void CreateComputeBuffer(ComputeBufferID buffer, size_t count, size_t stride, uint32_t flags) override
    {
        m_Textures.CreateComputeBuffer(buffer, count, stride, flags);
    }
    void DestroyComputeBuffer(ComputeBufferID buffer) override { m_Textures.DestroyComputeBuffer(buffer); }
    void GetComputeBufferData(ComputeBufferID buffer, void* dest, size_t size) override
    {
        m_Textures.GetComputeBufferData(buffer, dest, size);
    }
    void SetComputeBufferData(ComputeBufferID buffer, const void* data, size_t size) override;
    void CreateComputeConstantBuffers(unsigned count, const uint32_t* sizes,
                                      ConstantBufferHandle* outBuffers) override;
    void DestroyComputeConstantBuffers(unsigned count, ConstantBufferHandle* buffers) override;
    // Dirty buffers (bit i mod 32) are rewritten from the data block, then every buffer with a
    // bind slot is bound; a buffer whose bytes lie outside the block is not written.
    void UpdateComputeConstantBuffers(unsigned count, ConstantBufferHandle* buffers, uint32_t dirtyMask,
                                      size_t dataSize, const uint8_t* data, const uint32_t* sizes,
                                      const uint32_t* offsets, const int* bindPoints) override;
    // Textures (unit word: low 16 bits the view slot, high 16 the sampler slot, 0xFFFF none),
    // built-in samplers (slot | kind << 16), input buffers and random-write outputs (slot word
    // bit 31: a texture) of the compute stage.
    void UpdateComputeResources(unsigned textureCount, const TextureID* textures,
                                const TextureDimension* textureDimensions, const int* textureUnits,
                                unsigned samplerCount, const unsigned* samplers, unsigned inputBufferCount,
                                const ComputeBufferID* inputBuffers, const int* inputBindPoints,
                                const int* inputCounterBindPoints, unsigned outputCount,
                                const ComputeBufferID* outputBuffers, const TextureID* outputTextures,
                                const TextureDimension* outputDimensions, const uint32_t* outputBindPoints,
                                const uint32_t* outputFlags) override;
    void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination,
                                uint32_t destinationOffset) override;
    void DispatchComputeProgram(ComputeProgramHandle program, unsigned threadGroupsX, unsigned threadGroupsY,
                                unsigned threadGroupsZ) override;
    // Below level 11.0 nothing is drawn.
    void DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID buffer,
                                  uint32_t argumentsOffset) override;

    void* GetNativeGfxDevice() override;
    void SetVertexBufferName(VertexBuffer* buffer, const char* name) override;
    void SetIndexBufferName(IndexBuffer* buffer, const char* name) override;
    void SetGpuProgramName(GpuProgram* program, const char* name) override;
    void SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name) override;

    // Alternate-frame rendering: "force-multigpu" N (1 to 4) GPUs, the frame index advanced
    // at each present.
    int GetActiveGPUCount() const { return m_GpuCount; }
    int GetActiveGPUIndex() const { return m_GpuIndex; }

    bool OpenExtraDisplay(int displayIndex) override;
    bool SetDisplayTarget(int displayIndex);
    bool SetRenderTargetDisplay(int display) override { return SetDisplayTarget(display); }
    // `target` is the screen's channel assignments (null: no stretch). Resolves each eye's
    // multisampled back buffer, stretches a back buffer of another size into the letterbox
    // rectangle, then presents.
    void PresentFrame(void* target) override;
    // Secondary displays first (no vertical sync), then the VR device or the main swap chain,
    // then the wait for the GPU when more frames are queued than allowed.
    void PresentToSwapChain();
    // SetMaxBufferedFrames: negative, no limit; 0, each present waits for its own frame (default 1).
    size_t GetQueuedFrameQueryCount() const { return m_FrameQueries.size(); }
    std::vector<SecondaryDisplayD3D11>& GetSecondaryDisplays() { return m_Displays; }

private:
    void UnbindTextureEverywhere(TextureID texture);
    // Colour target 0's texture (a reference the caller releases) and its description, its
    // multisampled contents resolved through the cache (then `source` is the cache's).
    d3d::ID3D11Texture2D* BoundTargetForReadback(d3d::ID3D11Texture2D** source, bool sRGB);
    void ApplySRGBWrite();
    void ApplyShaders();
    void ApplyBuiltinMatrices();
    // The topology of an engine primitive (patch lists while a hull or domain program is
    // current); 0 when it cannot be drawn.
    d3d::D3D11_PRIMITIVE_TOPOLOGY TopologyFor(GfxPrimitiveType type) const;
    void SetTopology(d3d::D3D11_PRIMITIVE_TOPOLOGY topology);
    void SetInputLayout(d3d::ID3D11InputLayout* layout);
    // Stream 0 unbound, the draw-time state, no input layout and the topology; false when the
    // primitive cannot be drawn.
    bool PrepareNullGeometry(GfxPrimitiveType type);

    ConstantBuffersD3D11 m_ConstantBuffers;
    StatesD3D11 m_States;
    VertexDeclarationCacheD3D11 m_VertexDeclarations;
    TexturesD3D11 m_Textures;
    D3D11ResolveCache m_ResolveCache;
    SkinningCacheD3D11 m_Skinning;
    d3d::ID3D11VertexShader* m_BlitVertexShader = nullptr;
    d3d::ID3D11PixelShader* m_BlitPixelShader = nullptr;
    const D3D11InputSignature* m_BlitSignature = nullptr;
    // While the blit draws, its shaders stay bound and its signature picks the input layout.
    bool m_InBlit = false;
    TransformState m_Transform;
    Matrix4x4f m_DeviceProjection;
    GpuProgramD3D11* m_Programs[kShaderTypeCount] = {};
    const GpuProgramParameters* m_ProgramParams[kShaderTypeCount] = {};
    d3d::ID3D11DeviceChild* m_AppliedShaders[kShaderTypeCount] = {};
    TextureID m_BoundTextures[kShaderTypeCount][kD3D11TextureUnits];
    TextureID m_BoundSamplerTextures[kShaderTypeCount][kD3D11TextureUnits];
    d3d::ID3D11InputLayout* m_CurrentLayout = nullptr;
    d3d::D3D11_PRIMITIVE_TOPOLOGY m_CurrentTopology = d3d::D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
    bool m_LayoutKnown = false;
    bool m_TopologyKnown = false;
    bool m_AppliedSRGBWrite = false;
    RectInt m_Viewport = RectInt(0, 0, 0, 0);
    RectInt m_Scissor = RectInt(0, 0, 0, 0);
    bool m_ScissorEnabled = false;
    int m_GpuCount = 1;
    int m_GpuIndex = 0;
    std::vector<SecondaryDisplayD3D11> m_Displays;
    std::vector<d3d::ID3D11Query*> m_FrameQueries;
};

// The device factory's entry for renderer type 2: the native objects, then the device
// object; null (nothing left alive but the loaded libraries) when they cannot be made. The
// display record's switches choose how the native device is made; the device keeps it.
GfxDevice* CreateGfxDeviceD3D11(GfxDisplaySettings display = GfxDisplaySettings());

// The GPU count the switches' "force-multigpu" asks for: absent 1, clamped to 1..4.
int GetD3D11ForcedGpuCount(const GfxDeviceSwitches& switches);
