#pragma once
// Command lists of the Direct3D 12 back end. Callers only declare which state a resource
// must be in (`Transition`); the list records the barriers inside itself, remembers the
// first state it needed per resource, and at submission a small fix-up list, executed just
// before it, moves each resource from its globally known state into that first state.
// `D3D12Fence` pairs a native fence with a counter and an event.

#include "Platform/D3D/D3D12.h"
#include "Runtime/Foundation/Containers/DenseHashMap.h"
#include "Runtime/GfxDevice/D3D/D3D12Descriptors.h"
#include "Runtime/GfxDevice/D3D/D3D12DrawState.h"

#include <cstdint>
#include <vector>

class RootSignatureCache;

struct D3D12ResourcePointerHash
{
    std::size_t operator()(const d3d::ID3D12Resource* resource) const
    {
        const std::uintptr_t value = reinterpret_cast<std::uintptr_t>(resource);
        return static_cast<std::size_t>(value ^ (value >> 17));
    }
};

// Resource to state; the null pointer is the empty key, the all-ones pointer the deleted
// key. A resource absent from the table counts as COMMON.
class GlobalResourceStates
{
public:
    GlobalResourceStates();
    void Set(d3d::ID3D12Resource* resource, std::uint16_t state);
    bool Get(d3d::ID3D12Resource* resource, std::uint16_t* state) const;
    // The entry, inserted as COMMON when absent.
    std::uint16_t& FindOrInsert(d3d::ID3D12Resource* resource);
    void Forget(d3d::ID3D12Resource* resource);
    std::size_t GetCount() const { return m_States.size(); }
    std::size_t GetDeletedCount() const { return m_States.num_deleted(); }

private:
    dense_hash_map<d3d::ID3D12Resource*, std::uint16_t, D3D12ResourcePointerHash> m_States;
};
// The process-wide table (the device's operations and the swap chain use it).
GlobalResourceStates& GetGlobalResourceStates();
void SetResourceState(d3d::ID3D12Resource* resource, d3d::D3D12_RESOURCE_STATES state);
bool GetResourceState(d3d::ID3D12Resource* resource, d3d::D3D12_RESOURCE_STATES* state);
void ForgetResource(d3d::ID3D12Resource* resource);

// One transition barrier, flags none.
void RecordTransitionBarrier(d3d::ID3D12GraphicsCommandList* list, d3d::ID3D12Resource* resource,
                             d3d::D3D12_RESOURCE_STATES before, d3d::D3D12_RESOURCE_STATES after,
                             std::uint32_t subresource);

// A block of CPU-writable GPU memory for uploads.
struct D3D12UploadBuffer
{
    std::uint32_t capacity = 0; // a multiple of 1 MiB
    std::uint32_t used = 0;
    d3d::ID3D12Resource* resource = nullptr;
    std::uint8_t* mapped = nullptr;
};

// Where a list asks for upload memory when its own buffers are full (the device).
class D3D12UploadBufferSource
{
public:
    virtual ~D3D12UploadBufferSource() = default;
    virtual D3D12UploadBuffer* AcquireUploadBuffer(std::uint32_t size, bool force) = 0;
};

class D3D12CommandList
{
public:
    enum State
    {
        kIdle = 0,
        kRecording = 1,
        kSubmitted = 2,
    };
    struct LocalState
    {
        std::uint16_t first;
        std::uint16_t current;
    };

    explicit D3D12CommandList(D3D12UploadBufferSource* uploads = nullptr);
    virtual ~D3D12CommandList();
    D3D12CommandList(const D3D12CommandList&) = delete;
    D3D12CommandList& operator=(const D3D12CommandList&) = delete;
    virtual bool IsPlainList() const { return true; }
    virtual void ResetState() {}

    // The main list; marks the list recording.
    d3d::ID3D12GraphicsCommandList* GetList();
    void Transition(d3d::ID3D12Resource* resource, d3d::D3D12_RESOURCE_STATES state);
    bool Barrier(d3d::ID3D12Resource* resource, d3d::D3D12_RESOURCE_STATES before,
                 d3d::D3D12_RESOURCE_STATES after, std::uint32_t subresource);
    // A buffer of this list with `size` bytes free at an offset aligned to `alignment`.
    D3D12UploadBuffer* GetUploadBuffer(std::uint32_t size, std::uint32_t alignment, bool force);
    bool Submit(d3d::ID3D12CommandQueue* queue, GlobalResourceStates& globalStates);
    void Reset();

    State GetState() const { return m_State; }
    d3d::ID3D12GraphicsCommandList* GetMainList() const { return m_List; }
    d3d::ID3D12GraphicsCommandList* GetFixupList() const { return m_Fixup; }
    bool HasLocalStates() const { return !m_LocalStates.empty(); }
    bool GetLocalState(d3d::ID3D12Resource* resource, LocalState* state) const;
    std::vector<D3D12UploadBuffer*>& GetUploadBuffers() { return m_UploadBuffers; }
    void MarkRecording()
    {
        if (m_State == kIdle)
            m_State = kRecording;
    }

protected:
    D3D12UploadBufferSource* m_Uploads;

private:
    d3d::ID3D12CommandAllocator* m_Allocator = nullptr;
    d3d::ID3D12GraphicsCommandList* m_List = nullptr;
    d3d::ID3D12GraphicsCommandList* m_Fixup = nullptr;
    State m_State = kIdle;
    dense_hash_map<d3d::ID3D12Resource*, LocalState, D3D12ResourcePointerHash> m_LocalStates;
    std::vector<D3D12UploadBuffer*> m_UploadBuffers;
};

// Engine clear flags.
enum
{
    kD3D12ClearColor = 1,
    kD3D12ClearDepth = 2,
    kD3D12ClearStencil = 4,
};

class D3D12CommandContext : public D3D12CommandList
{
public:
    // The root-signature cache is the device's; null: draws and dispatches bind nothing.
    explicit D3D12CommandContext(D3D12UploadBufferSource* uploads = nullptr,
                                 RootSignatureCache* rootSignatures = nullptr);
    ~D3D12CommandContext() override;
    bool IsPlainList() const override { return false; }
    void ResetState() override;

    // Records what differs between the wanted and the recorded state (see the source).
    // False when the draw must be skipped: no root signature or no pipeline state object
    // exists for it (the null state is still recorded as the current one).
    bool ApplyGraphicsState(const D3D12DrawState& wanted, const D3D12BindingTables* tables);
    void Clear(const D3D12DrawState& wanted, std::uint32_t clearFlags, const float color[4], float depth,
               std::uint32_t stencil);
    // True when the root signature or the pipeline state changed. `ready` (may be null)
    // answers whether a dispatch can run (a pipeline state exists).
    bool ApplyComputeState(const D3D12ShaderProgram& program, const ShaderResourceLayout& layout,
                           const D3D12BindingTables* tables, bool* ready);

    const D3D12DrawState& GetRecordedDrawState() const { return m_Draw; }
    const D3D12ComputeState& GetRecordedComputeState() const { return m_Compute; }
    D3D12DescriptorHeap& GetRTVHeap() { return m_RTVHeap; }
    D3D12DescriptorHeap& GetDSVHeap() { return m_DSVHeap; }
    D3D12DescriptorHeapPool& GetViewHeapPool() { return m_ViewHeaps; }
    D3D12DescriptorHeapPool& GetSamplerHeapPool() { return m_SamplerHeaps; }
    D3D12UploadPagePool& GetUploadPagePool() { return m_UploadPages; }

private:
    void SetRenderTargets(const D3D12RenderTargetSet& targets, bool srgb);
    void DeclareTargets(const D3D12RenderTargetSet& targets);
    void FillKeyTargets(GraphicsPipelineKey& key, const D3D12RenderTargetSet& targets, bool srgb) const;
    void ApplyCommonState(const D3D12DrawState& wanted);
    bool SelectHeaps(const ShaderResourceLayout& layout, D3D12DescriptorHeap*& viewHeap,
                     D3D12DescriptorHeap*& samplerHeap);
    void BindTables(int pipeline, const RootSignatureInfo& info, const ShaderResourceLayout& layout,
                    const D3D12BindingTables& tables, D3D12DescriptorHeap* viewHeap,
                    D3D12DescriptorHeap* samplerHeap);
    void CopyConstantBuffers(const D3D12StageBindings& stage, int count, D3D12DescriptorHeap* heap);

    RootSignatureCache* m_RootSignatures;
    D3D12DrawState m_Draw;
    D3D12ComputeState m_Compute;
    D3D12DescriptorHeap m_RTVHeap;
    D3D12DescriptorHeap m_DSVHeap;
    D3D12DescriptorHeapPool m_ViewHeaps;
    D3D12DescriptorHeapPool m_SamplerHeaps;
    D3D12UploadPagePool m_UploadPages;
};

class D3D12Fence
{
public:
    explicit D3D12Fence(std::uint64_t initialValue);
    ~D3D12Fence();
    D3D12Fence(const D3D12Fence&) = delete;
    D3D12Fence& operator=(const D3D12Fence&) = delete;
    // Increments the value and signals it on the queue of the loaded device.
    std::uint64_t Signal();
    // Returns once the fence reached `value` or the time-out passed (then logs).
    void Wait(std::uint64_t value);
    std::uint64_t GetValue() const { return m_Value; }
    std::uint64_t GetNextValue() const { return m_Value + 1; }
    std::uint64_t GetCompletedValue() const;
    d3d::ID3D12Fence* GetFence() const { return m_Fence; }

private:
    d3d::ID3D12Fence* m_Fence = nullptr;
    std::uint64_t m_Value;
    win32::Handle m_Event = nullptr;
};
// The wait's time-out in milliseconds (3000; tests shorten it).
void SetD3D12FenceWaitTimeoutForTests(std::uint32_t milliseconds);
