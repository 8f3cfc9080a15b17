#pragma once
// The Direct3D 12 device object: it owns the window's swap chain, the native objects of
// InitializeD3D12 (released in its destructor), the two fences, the pools of command lists,
// command contexts and upload buffers, the root-signature cache, the binding state and the
// samplers; it submits, finishes frames and presents, and its state operations store what
// the engine sets in the binding state the command context applies before each draw.

#include "Runtime/GfxDevice/D3D/D3D11States.h"
#include "Runtime/GfxDevice/D3D/D3D12BindingState.h"
#include "Runtime/GfxDevice/D3D/D3D12Buffers.h"
#include "Runtime/GfxDevice/D3D/D3D12CommandList.h"
#include "Runtime/GfxDevice/D3D/D3D12RootSignatures.h"
#include "Runtime/GfxDevice/D3D/D3D12Submission.h"
#include "Runtime/GfxDevice/D3D/D3D12SwapChain.h"
#include "Runtime/GfxDevice/D3D/D3D12VertexDeclarations.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/GfxDevice/TransformState.h"

#include <map>
#include <memory>
#include <set>
#include <vector>

struct RenderSurfaceRecordD3D12;
struct TextureD3D12;

// A compute program: a copy of its bytecode.
class ComputeProgramD3D12 : public D3D12ShaderProgram
{
public:
    ComputeProgramD3D12(const std::uint8_t* code, std::size_t size);

private:
    std::vector<std::uint8_t> m_Code;
};

// A compute buffer: the buffer, its views (empty for buffers made without views) and the
// 4-byte counter of append and counter buffers.
struct ComputeBufferD3D12
{
    std::unique_ptr<BufferD3D12> buffer;
    D3D12DescriptorAllocator::Descriptor shaderResourceView;
    D3D12DescriptorAllocator::Descriptor unorderedAccessView;
    std::unique_ptr<BufferD3D12> counter;
};

// The bone matrices of GPU skinning: 48 bytes (three rows) per bone in a structured buffer.
class GPUSkinningBufferD3D12 : public GPUSkinPoseBuffer
{
public:
    ~GPUSkinningBufferD3D12() override;
    d3d::ID3D12Resource* bones = nullptr;
    D3D12DescriptorAllocator::Descriptor view;
    int boneCount = 0;
};

class GfxDeviceD3D12 : public GfxDevice, public D3D12UploadBufferSource, public D3D12BindingResources
{
public:
    enum
    {
        kSubmitRecycle = 1,
    };
    static constexpr std::uint32_t kUploadBufferGranularity = 1u << 20;
    static constexpr std::uint64_t kUploadBytesLimit = 32ull << 20;

    // The native objects must exist (InitializeD3D12). The device keeps the display record it
    // is made with.
    explicit GfxDeviceD3D12(const GfxDisplaySettings& display = GfxDisplaySettings());
    ~GfxDeviceD3D12() override;
    // Binds through SetShadersThreadable (GraphicsHelper::SetShaders): the main-thread form is a misuse.
    void SetShadersMainThread(GpuProgram* const*, const GpuProgramParameters* const*,
                              const ShaderLab::PropertySheet*) override
    {
        ReportSetShadersMainThreadOnThreadableDevice();
    }

    void InvalidateState() override;
    // Submits what the current context recorded and opens a fresh one (the thread that
    // records next starts from an empty list).
    void AcquireThreadOwnership() override;
    void ReleaseThreadOwnership() override {}
    void SetInvertProjectionMatrix(bool enable) override;

    // State objects intern the engine description: equal descriptions give the same
    // object, which lives as long as the device.
    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    // The CPU copy of a program's constant buffer (name id, size), made on first use.
    D3D12ConstantBufferShadow* SetConstantBufferInfo(int nameId, int size);
    void RegisterConstantBuffer(int nameId, int size) override { SetConstantBufferInfo(nameId, size); }
    // Copies `size` bytes at `offset` into a shadow and marks it for upload; writes that
    // do not fit inside the shadow are dropped.
    void WriteConstantBufferShadow(D3D12ConstantBufferShadow* shadow, int offset, const void* data, int size);

    VertexDeclaration* GetVertexDeclaration(const VertexChannelsLayout& layout) override
    {
        return m_VertexDeclarations.GetVertexDecl(layout);
    }

    // Programs: Direct3D 11 texts with the root-signature counts (GpuProgramD3D12).
    GpuProgram* CreateGpuProgram(const std::string& source, CreateGpuProgramOutput& output) override;
    // Stores each stage's program in the binding state and lets it write its values.
    void SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount],
                              const GpuProgramParameters* const params[kShaderTypeCount],
                              uint8_t* const paramsBuffer[kShaderTypeCount]) override;
    // Drops the program's pipelines and deletes it once the frames in flight are done.
    void DestroyGpuProgram(GpuProgram* program) override;

    // Index and vertex buffers (BufferD3D12); begin-write maps, end-write unmaps.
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

    void Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, int stencil) override;
    void DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount) override;
    // Brings the world-view matrix up to date and writes the per-object matrices the bound
    // programs use into their constant-buffer shadows.
    void BeforeDrawCall() override;
    // Writes a property list's values into the bound programs' shadows and binds its textures.
    void ApplyShaderPropertyList(const ShaderPropertyList& list) override;
    // The dynamic geometry buffer's draw: one range from the given views (no index view:
    // not indexed). Returns the primitive count; 0 when the draw state cannot be applied.
    int DrawDynamicGeometry(const d3d::D3D12_VERTEX_BUFFER_VIEW& vertices,
                            const d3d::D3D12_INDEX_BUFFER_VIEW* indices, const DrawBuffersRange& range,
                            VertexDeclaration* declaration);
    DynamicVBO* CreateDynamicVBO() override;

    // Render state: stored in the binding state and applied before the next draw.
    void SetBlendState(const DeviceBlendState* state) override { m_Binding.SetBlendState(state); }
    void SetRasterState(const DeviceRasterState* state) override { m_Binding.SetRasterState(state); }
    void SetDepthState(const DeviceDepthState* state) override { m_Binding.SetDepthState(state); }
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override
    {
        m_Binding.SetStencilState(state, stencilRef);
    }
    void SetSRGBWrite(bool enable) override { m_Binding.SetSRGBWrite(enable); }
    bool GetSRGBWrite() override { return m_Binding.GetSRGBWrite(); }
    void SetUserBackfaceMode(bool enable) override;
    void SetForceCullMode(int cullMode) override;
    void SetWireframe(bool wire) override { m_Binding.SetWireframe(wire); }
    bool GetWireframe() override { return m_Binding.GetWireframe(); }
    void SetOddNegativeScale(bool negative) override { m_Binding.SetOddNegativeScale(negative); }
    void SetGlobalDepthBias(float bias, float slopeBias) override;

    // Transforms: the world and projection in the transform state, the view in the built-in
    // values; the device projection is the projection for this API's clip space.
    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    const Matrix4x4f& GetWorldViewMatrix() const override;
    const Matrix4x4f& GetWorldMatrix() const override { return m_Transform.worldMatrix; }
    const Matrix4x4f& GetViewMatrix() const override;
    const Matrix4x4f& GetProjectionMatrix() const override { return m_Transform.projectionMatrix; }
    const Matrix4x4f& GetDeviceProjectionMatrix() const override { return m_DeviceProjection; }

    void SetViewport(const RectInt& rect) override;
    RectInt GetViewport() const override;
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override { m_Binding.DisableScissor(); }
    bool IsScissorEnabled() const override { return m_Binding.IsScissorEnabled(); }
    RectInt GetScissorRect() const override;
    void SetTextures(ShaderType stage, int count, const GfxTextureParam* textures) override;
    bool IsShaderActive(ShaderType stage) const override;

    void SetRandomWriteTargetTexture(int index, TextureID texture) override
    {
        m_Binding.SetRandomWriteTexture(index, texture);
    }
    void SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer) override;
    void ClearRandomWriteTargets() override { m_Binding.ClearRandomWriteTargets(); }
    bool HasActiveRandomWriteTarget() const override { return m_Binding.HasRandomWriteTargets(); }

    // Foreign textures are not taken over by this back end: both log and change nothing.
    void RegisterNativeTexture(TextureID texture, intptr_t nativeTexture,
                               TextureDimension dimension) override;
    void UpdateNativeTexture(TextureID texture, d3d::ID3D12Resource* resource);
    // Sparse textures are not supported: an empty result (both sizes 0).
    SparseTextureInfo CreateSparseTexture(TextureID, int, int, TextureFormat, int, TextureColorSpace) override
    {
        SparseTextureInfo info;
        info.tileWidth = info.tileHeight = 0;
        return info;
    }
    void* GetNativeGfxDevice() override;
    // The state a frame starts in (the engine's device base has no such operation): 1.
    int GetFrameStartState() const { return 1; }

    // Textures (TextureD3D12 records in the texture-id map). Every operation first takes the
    // id out of the binding state's slots. An upload into an id whose texture has another
    // size or format re-creates it.
    void UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* data, int dataSize,
                         int width, int height, TextureFormat format, int mipCount, uint32_t uploadFlags,
                         TextureUsageMode usageMode, TextureColorSpace colorSpace) override;
    void UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size,
                           TextureFormat format, int mipCount, uint32_t uploadFlags,
                           TextureColorSpace colorSpace) override;
    void UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height,
                         int depth, TextureFormat format, int mipCount, uint32_t uploadFlags) override;
    // A rectangle outside the level is refused (logged).
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x,
                                int y, int width, int height, TextureFormat format,
                                TextureColorSpace colorSpace) override;
    void SetTextureParams(TextureID texture, TextureDimension dimension, int filterMode, int wrapMode,
                          int anisoLevel, float mipBias, bool hasMipMap,
                          TextureColorSpace colorSpace) override;
    void DeleteTexture(TextureID texture) override;
    void* GetNativeTexturePointer(TextureID texture) override;
    // Upload memory of the current context at an aligned offset (0: none), taken for the
    // caller; when the limit refuses it, what was recorded is flushed and it is forced. Null
    // when none can be had.
    std::uint8_t* TakeUploadMemory(std::uint32_t size, std::uint32_t alignment, bool force,
                                   D3D12UploadBuffer** buffer, std::uint32_t* offset);

    // Render surfaces (RenderSurfaceRecordD3D12).
    RenderSurfaceBase* AllocRenderSurface(bool colour) override;
    void CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source) override;
    void DeallocRenderSurface(RenderSurfaceBase* surface) override;
    RenderSurfaceHandle CreateRenderColorSurface(TextureID texture, int width, int height, int samples,
                                                 int depth, TextureDimension dimension,
                                                 RenderTextureFormat format, uint32_t createFlags) override;
    RenderSurfaceHandle CreateRenderDepthSurface(TextureID texture, int width, int height, int samples,
                                                 TextureDimension dimension, DepthBufferFormat depthFormat,
                                                 uint32_t createFlags) override;
    void DestroyRenderSurface(RenderSurfaceHandle& surface) override;
    // Generates the mip chain of an automatic-mip target that stops being the first target.
    void SetRenderTargets(const RenderSurfaceSetup& setup) override;
    RenderSurfaceHandle GetActiveRenderColorSurface(int index) override;
    RenderSurfaceHandle GetActiveRenderDepthSurface() override;
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override;
    // Copies the active depth surface into the depth texture's surface.
    void ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth) override;
    void GenerateRenderSurfaceMips(RenderSurfaceRecordD3D12* surface, int face);
    // A textured quad over the whole destination, reading [left, right] x [bottom, top].
    void BlitQuad(RenderSurfaceD3D12* destination, float left, float bottom, float right, float top,
                  d3d::D3D12_CPU_DESCRIPTOR_HANDLE source, d3d::ID3D12Resource* sourceResource);
    // One-sample texture of a render-texture format, state COMMON, registered (one reference).
    d3d::ID3D12Resource* CreateResolveTexture(int width, int height, int format);
    // The blits' quad (index 0 only; empty views otherwise), made on first use.
    d3d::D3D12_VERTEX_BUFFER_VIEW GetQuadVertexBufferView(int index);
    d3d::D3D12_INDEX_BUFFER_VIEW GetQuadIndexBufferView(int index);

    // Read-backs of the first colour target; false for rectangles outside the target (or,
    // for ReadbackImage, the image) and for formats that cannot be read so.
    bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) override;
    bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX,
                       int destY) override;
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width,
                               int height) override;
    // A buffer of a read-back heap in state COPY_DEST, registered (one reference).
    d3d::ID3D12Resource* CreateReadbackBuffer(std::uint64_t size);

    // Compute.
    ComputeProgramHandle CreateComputeProgram(const uint8_t* code, size_t codeSize) override;
    void DestroyComputeProgram(ComputeProgramHandle& program) override;
    void CreateComputeConstantBuffers(unsigned count, const uint32_t* sizes,
                                      ConstantBufferHandle* outBuffers) override;
    void DestroyComputeConstantBuffers(unsigned count, ConstantBufferHandle* buffers) override;
    void CreateComputeBuffer(ComputeBufferID buffer, size_t count, size_t stride, uint32_t flags) override;
    void DestroyComputeBuffer(ComputeBufferID buffer) override;
    void SetComputeBufferData(ComputeBufferID buffer, const void* data, size_t size) override;
    // Copies at most the buffer's size.
    void GetComputeBufferData(ComputeBufferID buffer, void* dest, size_t size) override;
    void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination,
                                uint32_t destinationOffset) override;
    void UpdateComputeConstantBuffers(unsigned count, ConstantBufferHandle* buffers, uint32_t dirtyMask,
                                      size_t dataSize, const uint8_t* data, const uint32_t* sizes,
                                      const uint32_t* offsets, const int* bindPoints) override;
    void UpdateComputeResources(unsigned textureCount, const TextureID* textures,
                                const TextureDimension* textureDimensions, const int* textureUnits,
                                unsigned samplerCount, const unsigned* samplers, unsigned inputBufferCount,
                                const ComputeBufferID* inputBuffers, const int* inputBindPoints,
                                const int* inputCounterBindPoints, unsigned outputCount,
                                const ComputeBufferID* outputBuffers, const TextureID* outputTextures,
                                const TextureDimension* outputDimensions, const uint32_t* outputBindPoints,
                                const uint32_t* outputFlags) override;
    void DispatchComputeProgram(ComputeProgramHandle program, unsigned threadGroupsX, unsigned threadGroupsY,
                                unsigned threadGroupsZ) override;
    void SetComputeBufferForStage(ShaderType stage, int slot, ComputeBufferID buffer);
    ComputeBufferD3D12* LookupComputeBuffer(ComputeBufferID buffer);
    // Draws with the four arguments at the offset of a compute buffer (nothing for an unknown
    // buffer, or arguments that do not fit it).
    void DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID buffer,
                                  uint32_t argumentsOffset) override;

    // GPU skinning into unordered-access vertex buffers.
    GPUSkinPoseBuffer* CreateSkinPoseBuffer() override;
    void DeleteSkinPoseBuffer(GPUSkinPoseBuffer* buffer) override { delete buffer; }
    void UpdateSkinPoseBuffer(GPUSkinPoseBuffer* buffer, const Matrix4x4f* poses, int boneCount) override;
    void SkinOnGPU(const VertexStreamSource& source, VertexBuffer* skinData, GPUSkinPoseBuffer* poses,
                   VertexBuffer* destination, int vertexCount, int bonesPerVertex, uint32_t channelMask,
                   bool lastThisFrame) override;

    // The compute binding block (row 0 and the random-write slots) and its counters.
    struct ComputeBindings
    {
        D3D12BindingTables tables;
        std::uint8_t shaderResources = 0;
        std::uint8_t constantBuffers = 0; // never reset: the highest slot any update used + 1
        std::uint8_t samplers = 0;
        std::uint8_t randomWrites = 0;
    };
    const ComputeBindings& GetComputeBindings() const { return m_Compute; }
    D3D12DescriptorAllocator& GetViewDescriptors() { return *m_ViewDescriptors; }

    // The binding state's look-ups.
    bool FindTexture(TextureID id, d3d::D3D12_CPU_DESCRIPTOR_HANDLE* view, d3d::ID3D12Resource** resource,
                     D3D12SamplerState** sampler) override;
    bool FindBuffer(int id, d3d::D3D12_CPU_DESCRIPTOR_HANDLE* view, d3d::ID3D12Resource** resource) override;
    bool FindRandomWriteTexture(TextureID id, d3d::D3D12_CPU_DESCRIPTOR_HANDLE* view,
                                d3d::ID3D12Resource** resource) override;
    bool FindRandomWriteBuffer(int id, d3d::D3D12_CPU_DESCRIPTOR_HANDLE* view,
                               d3d::ID3D12Resource** resource) override;
    // Secondary displays are not supported: nothing happens, and that succeeds.
    bool ActivateDisplay(int) override { return true; }
    bool SetRenderTargetDisplay(int) override { return true; }
    // "force-multigpu" N (1 to 4); rendering always uses the first.
    int GetActiveGPUCount() const { return m_GpuCount; }
    int GetActiveGPUIndex() const { return 0; }

    // Prepares the swap chain, submits the current context, presents and finishes the frame.
    void PresentFrame(void* target) override;
    SwapChainD3D12& GetSwapChain() { return m_SwapChain; }

    // Submission and frames.
    std::uint64_t SubmitCommandList(D3D12CommandList* list, std::uint32_t flags);
    std::uint64_t FlushCommandList(D3D12CommandList* list);
    D3D12CommandContext* TakeCommandContext();
    D3D12UploadBuffer* AcquireUploadBuffer(std::uint32_t size, bool force) override;
    void ReleaseUploadBuffer(D3D12UploadBuffer* buffer, std::uint64_t value);
    void FinishFrame();
    D3D12CommandContext* GetCurrentContext() const { return m_CurrentContext; }
    D3D12Fence& GetSubmissionFence() { return *m_SubmissionFence; }
    D3D12Fence& GetFrameFence() { return *m_FrameFence; }
    std::uint64_t GetUploadBytes() const { return m_UploadBytes; }

    // The resource-state table.
    void SetResourceState(d3d::ID3D12Resource* resource, d3d::D3D12_RESOURCE_STATES state);
    bool GetResourceState(d3d::ID3D12Resource* resource, d3d::D3D12_RESOURCE_STATES* state);
    void ForgetResource(d3d::ID3D12Resource* resource);
    // Names a native object (the text widened one byte a character); 0 for a null object.
    d3d::HRESULT SetDebugName(d3d::ID3D12Object* object, const char* text);

    RootSignatureCache& GetRootSignatureCache() { return m_RootSignatures; }
    // The programs' constant-buffer shadows by (size << 16 | name id).
    D3D12ConstantBufferShadowMap& GetConstantBufferShadows() { return m_ConstantBufferShadows; }
    D3D12BindingState& GetBindingState() { return m_Binding; }

private:
    // Stores the declaration and topology, resolves the constant buffers, applies the draw
    // state and sets the topology; false: the draw is skipped.
    bool PrepareDraw(GfxPrimitiveType topology, VertexDeclaration* declaration);

    // Textures.
    TextureD3D12* CreateTextureRecord(TextureID id, const d3d::D3D12_RESOURCE_DESC& desc,
                                      d3d::D3D12_SRV_DIMENSION viewDimension);
    void UploadTextureLevel(const std::uint8_t* data, std::size_t dataSize, int format, int width, int height,
                            bool decompress, d3d::ID3D12Resource* texture, d3d::DXGI_FORMAT dxgiFormat,
                            int usageMode, int colorSpace, bool bgra, d3d::UINT subresource);
    // Rows of a 3D level or a sub-rectangle at a 256-byte pitch in upload memory (converted to
    // RGBA32 for R8G8B8A8 textures).
    bool UploadRows(const std::uint8_t* data, std::size_t dataSize, int format, int width, int height,
                    int depth, d3d::DXGI_FORMAT dxgiFormat, std::vector<std::uint8_t>& temporary,
                    d3d::D3D12_PLACED_SUBRESOURCE_FOOTPRINT* footprint, D3D12UploadBuffer** upload);
    void CopyIntoTexture(d3d::ID3D12Resource* texture, d3d::UINT subresource, d3d::UINT x, d3d::UINT y,
                         D3D12UploadBuffer* upload, const d3d::D3D12_PLACED_SUBRESOURCE_FOOTPRINT& footprint);
    // Unregisters and frees the id's record; its resource goes to the deferred queue when
    // `releaseResource`.
    void ReleaseTextureRecord(TextureID texture, bool releaseResource);

    // Surfaces and read-backs.
    void BindBackBuffer();
    RenderSurfaceD3D12* NativeSurfaceFor(RenderSurfaceBase* surface, bool color);
    int GetActiveColorHeight() const;
    void EnsureQuadBuffers();
    bool ApplyBlitState(RenderSurfaceD3D12* target, int level, int face, int width, int height,
                        d3d::D3D12_CPU_DESCRIPTOR_HANDLE source, d3d::ID3D12Resource* sourceResource);
    struct ReadbackResult
    {
        d3d::ID3D12Resource* buffer = nullptr;
        const std::uint8_t* rows = nullptr;
        std::uint32_t pitch = 0;
        bool bgra = false;
        bool half = false;
    };
    bool ReadBackTarget(int left, int bottom, int width, int height, bool forCapture, ReadbackResult* result);
    void EndReadBack(ReadbackResult& result);
    struct BlitState
    {
        D3D12ShaderProgram vertex;
        D3D12ShaderProgram pixel;
        D3D12BindingState binding;
        const D3D12VertexDeclaration* declaration = nullptr;
    };
    struct SkinningState
    {
        D3D12ShaderProgram vertex;
        D3D12BindingState binding;
    };

    struct OwnedShadow;
    VertexDeclarationCacheD3D12 m_VertexDeclarations;
    SwapChainD3D12 m_SwapChain;
    std::map<GfxBlendState, DeviceBlendState, BytewiseLess<GfxBlendState>> m_BlendStates;
    std::map<GfxDepthState, DeviceDepthState, BytewiseLess<GfxDepthState>> m_DepthStates;
    std::map<GfxStencilState, DeviceStencilState, BytewiseLess<GfxStencilState>> m_StencilStates;
    std::map<GfxRasterState, DeviceRasterState, BytewiseLess<GfxRasterState>> m_RasterStates;
    std::vector<std::unique_ptr<OwnedShadow>> m_OwnedShadows;
    TransformState m_Transform;
    Matrix4x4f m_DeviceProjection;
    int m_GpuCount = 1;
    std::unique_ptr<D3D12Fence> m_SubmissionFence;
    std::unique_ptr<D3D12Fence> m_FrameFence;
    D3D12FencedPool<D3D12CommandList> m_PlainLists;
    D3D12FencedPool<D3D12CommandContext> m_Contexts;
    D3D12FencedPool<D3D12UploadBuffer> m_UploadBuffers;
    std::uint64_t m_UploadBytes = 0;
    D3D12CommandContext* m_CurrentContext = nullptr;
    RootSignatureCache m_RootSignatures;
    D3D12ConstantBufferShadowMap m_ConstantBufferShadows;
    D3D12BindingState m_Binding;
    // CPU-only view descriptors: the null views, textures, surfaces and compute buffers.
    std::unique_ptr<D3D12DescriptorAllocator> m_ViewDescriptors;
    ComputeBindings m_Compute;
    std::map<ComputeBufferID, std::unique_ptr<ComputeBufferD3D12>> m_ComputeBuffers;
    d3d::ID3D12CommandSignature* m_DrawSignature = nullptr;
    std::unique_ptr<BufferD3D12> m_QuadVertices;
    std::unique_ptr<BufferD3D12> m_QuadIndices;
    std::unique_ptr<BlitState> m_Blit;
    std::unique_ptr<SkinningState> m_Skinning;
    // Ids this device registered a texture record for (released with the device).
    std::set<TextureID> m_Textures;
};

// The live Direct3D 12 device, or null.
GfxDeviceD3D12* GetLiveD3D12Device();

// The live device's frame fence and its last signalled value (null and 0 without a
// Direct3D 12 device): what native plug-ins are handed.
d3d::ID3D12Fence* GetD3D12FrameFence();
std::uint64_t GetD3D12FrameFenceValue();

// The device factory's entry for renderer type 18: null when the native objects cannot be
// made (everything released, both libraries freed). The display record's switches choose the
// debug layer and the adapter; the device keeps it.
GfxDevice* CreateGfxDeviceD3D12(GfxDisplaySettings display = GfxDisplaySettings());
