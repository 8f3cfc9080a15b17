#pragma once
// The Direct3D 12 device object, as far as it is built: it owns the window's swap chain, the
// native objects of InitializeD3D12 (released in its destructor), the two fences, the pools
// of command lists, command contexts and upload buffers, the root-signature cache, the
// binding state and the samplers, and it submits, finishes frames and presents. Its drawing,
// state, buffer, texture and shader operations are not built yet: those are the null
// device's (they keep the frame state and draw nothing).

#include "Runtime/GfxDevice/D3D/D3D12BindingState.h"
#include "Runtime/GfxDevice/D3D/D3D12CommandList.h"
#include "Runtime/GfxDevice/D3D/D3D12RootSignatures.h"
#include "Runtime/GfxDevice/D3D/D3D12Submission.h"
#include "Runtime/GfxDevice/D3D/D3D12SwapChain.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"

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
    SwapChainD3D12 m_SwapChain;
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
