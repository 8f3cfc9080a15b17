#pragma once
// The Direct3D 12 device object: it owns the window's swap chain, the native objects of
// InitializeD3D12 (released in its destructor), the two fences, the pools of command lists,
// command contexts and upload buffers, the root-signature cache, the binding state and the
// samplers; it submits, finishes frames and presents, and its state operations store what
// the engine sets in the binding state the command context applies before each draw.

#include "Runtime/GfxDevice/D3D/D3D11States.h"
#include "Runtime/GfxDevice/D3D/D3D12BindingState.h"
#include "Runtime/GfxDevice/D3D/D3D12CommandList.h"
#include "Runtime/GfxDevice/D3D/D3D12RootSignatures.h"
#include "Runtime/GfxDevice/D3D/D3D12Submission.h"
#include "Runtime/GfxDevice/D3D/D3D12SwapChain.h"
#include "Runtime/GfxDevice/D3D/D3D12VertexDeclarations.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/GfxDevice/TransformState.h"

#include <memory>

class GfxDeviceD3D12 : public GfxDevice, public D3D12UploadBufferSource
{
public:
    enum
    {
        kSubmitRecycle = 1,
    };
    static constexpr std::uint32_t kUploadBufferGranularity = 1u << 20;
    static constexpr std::uint64_t kUploadBytesLimit = 32ull << 20;

    // The native objects must exist (InitializeD3D12).
    GfxDeviceD3D12();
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
    // CPU-only view descriptors (the null views now; the texture code's later).
    std::unique_ptr<D3D12DescriptorAllocator> m_ViewDescriptors;
};

// The live device's frame fence and its last signalled value (null and 0 without a
// Direct3D 12 device): what native plug-ins are handed.
d3d::ID3D12Fence* GetD3D12FrameFence();
std::uint64_t GetD3D12FrameFenceValue();

// The device factory's entry for renderer type 18: null when the native objects cannot be
// made (everything released, both libraries freed).
GfxDevice* CreateGfxDeviceD3D12();
