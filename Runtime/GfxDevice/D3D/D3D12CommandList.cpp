/*
 * Records GPU work while tracking resource states on two levels: a process-wide table with the
 * state each resource has after the last submission, and a per-list table with the first and
 * current state the list needs. Transition fills the local table, and Submit reconciles it with
 * the global one through a fix-up list executed ahead of the main list. A list cycles from idle
 * through recording to submitted, and Reset returns it to idle; the GPU must have finished with it
 * by then, which D3D12Fence lets the caller wait for. The main and fix-up lists share one
 * allocator, so only one of them may be open at a time.
 */
#include "Runtime/GfxDevice/D3D/D3D12CommandList.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/GfxDevice/D3D/D3D11Context.h"
#include "Runtime/GfxDevice/D3D/D3D12Context.h"

#include <atomic>

using namespace d3d;

namespace
{
// The all-ones address cannot belong to a real resource. The hash table reserves it to mark erased
// entries, so callers filter it out before touching the table.
ID3D12Resource* DeletedResourceKey()
{
    return reinterpret_cast<ID3D12Resource*>(~std::uintptr_t(0));
}

std::atomic<std::uint32_t> gFenceWaitTimeout{3000};
} // namespace

// ---- global resource states

GlobalResourceStates::GlobalResourceStates() : m_States(MemLabelId(kMemGfxDevice))
{
    // The table needs its empty key before the first insertion and its deleted key before the
    // first erase; neither may be stored as a real key.
    m_States.set_empty_key(nullptr);
    m_States.set_deleted_key(DeletedResourceKey());
}

void GlobalResourceStates::Set(ID3D12Resource* resource, std::uint16_t state)
{
    if (resource == nullptr || resource == DeletedResourceKey())
        return;
    m_States[resource] = state;
}

bool GlobalResourceStates::Get(ID3D12Resource* resource, std::uint16_t* state) const
{
    if (resource == nullptr || resource == DeletedResourceKey())
        return false;
    auto found = m_States.find(resource);
    if (found == m_States.end())
        return false;
    *state = found->second;
    return true;
}

std::uint16_t& GlobalResourceStates::FindOrInsert(ID3D12Resource* resource)
{
    // The returned reference points into the table and is invalidated when a later insertion makes
    // it grow. Unlike Set and Get, this does not filter the two reserved keys.
    return m_States[resource]; // inserted as 0, COMMON
}

void GlobalResourceStates::Forget(ID3D12Resource* resource)
{
    if (resource != nullptr && resource != DeletedResourceKey())
        m_States.erase(resource);
}

GlobalResourceStates& GetGlobalResourceStates()
{
    // Constructed on first use, so it does not depend on the initialization order of other
    // globals.
    static GlobalResourceStates states;
    return states;
}

void SetResourceState(ID3D12Resource* resource, D3D12_RESOURCE_STATES state)
{
    GetGlobalResourceStates().Set(resource, static_cast<std::uint16_t>(state));
}

bool GetResourceState(ID3D12Resource* resource, D3D12_RESOURCE_STATES* state)
{
    std::uint16_t value = 0;
    if (!GetGlobalResourceStates().Get(resource, &value))
        return false;
    *state = static_cast<D3D12_RESOURCE_STATES>(value);
    return true;
}

void ForgetResource(ID3D12Resource* resource)
{
    GetGlobalResourceStates().Forget(resource);
}

void RecordTransitionBarrier(ID3D12GraphicsCommandList* list, ID3D12Resource* resource,
                             D3D12_RESOURCE_STATES before, D3D12_RESOURCE_STATES after,
                             std::uint32_t subresource)
{
    D3D12_RESOURCE_BARRIER barrier;
    barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
    barrier.Flags = D3D12_RESOURCE_BARRIER_FLAG_NONE;
    barrier.Transition.pResource = resource;
    barrier.Transition.Subresource = subresource;
    barrier.Transition.StateBefore = before;
    barrier.Transition.StateAfter = after;
    list->ResourceBarrier(1, &barrier);
}

// ---- command lists

D3D12CommandList::D3D12CommandList(D3D12UploadBufferSource* uploads)
    : m_Uploads(uploads), m_LocalStates(MemLabelId(kMemGfxDevice))
{
    m_LocalStates.set_empty_key(nullptr);
    m_LocalStates.set_deleted_key(DeletedResourceKey());
    ID3D12Device* device = GetD3D12Device();
    if (device == nullptr)
        return;
    device->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, IID_ID3D12CommandAllocator,
                                   reinterpret_cast<void**>(&m_Allocator));
    if (m_Allocator == nullptr)
        return;
    device->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, m_Allocator, nullptr,
                              IID_ID3D12GraphicsCommandList, reinterpret_cast<void**>(&m_Fixup));
    // Lists are created open, and an allocator can serve only one open list. The fix-up list is
    // closed at once so that the main list can be created on the same allocator and stay open.
    if (m_Fixup != nullptr)
        m_Fixup->Close();
    device->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, m_Allocator, nullptr,
                              IID_ID3D12GraphicsCommandList, reinterpret_cast<void**>(&m_List));
}

D3D12CommandList::~D3D12CommandList()
{
    SafeRelease(&m_Fixup);
    SafeRelease(&m_List);
    SafeRelease(&m_Allocator);
}

ID3D12GraphicsCommandList* D3D12CommandList::GetList()
{
    MarkRecording();
    return m_List;
}

bool D3D12CommandList::GetLocalState(ID3D12Resource* resource, LocalState* state) const
{
    auto found = m_LocalStates.find(resource);
    if (found == m_LocalStates.end())
        return false;
    *state = found->second;
    return true;
}

void D3D12CommandList::Transition(ID3D12Resource* resource, D3D12_RESOURCE_STATES state)
{
    if (resource == nullptr || resource == DeletedResourceKey())
        return;
    auto found = m_LocalStates.find(resource);
    if (found == m_LocalStates.end())
    {
        // First use in this list: the earlier state is unknown here, so no barrier is recorded.
        // The state is stored as both first and current, and Submit adds the barrier that leads
        // into it.
        const std::uint16_t value = static_cast<std::uint16_t>(state);
        m_LocalStates.insert(std::make_pair(resource, LocalState{value, value}));
        return;
    }
    if (found->second.current == static_cast<std::uint16_t>(state))
        return;
    MarkRecording();
    if (m_List != nullptr)
        RecordTransitionBarrier(m_List, resource, static_cast<D3D12_RESOURCE_STATES>(found->second.current),
                                state, D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES);
    found->second.current = static_cast<std::uint16_t>(state);
}

// Records an explicit barrier, for instance for one subresource, without touching the local table.
// The caller must know the true state before it and keep Transition's view of the resource
// consistent. Equal states record nothing, as Direct3D rejects such a barrier.
bool D3D12CommandList::Barrier(ID3D12Resource* resource, D3D12_RESOURCE_STATES before,
                               D3D12_RESOURCE_STATES after, std::uint32_t subresource)
{
    if (before == after)
        return false;
    MarkRecording();
    if (m_List != nullptr)
        RecordTransitionBarrier(m_List, resource, before, after, subresource);
    return true;
}

D3D12UploadBuffer* D3D12CommandList::GetUploadBuffer(std::uint32_t size, std::uint32_t alignment, bool force)
{
    auto alignedOffset = [alignment](std::uint32_t used) -> std::uint64_t
    {
        if (alignment == 0)
            return used;
        // Rounds up by division, so the alignment need not be a power of two: used 100 with
        // alignment 48 gives 147 / 48 * 48 = 144. The 64-bit arithmetic keeps the sum from
        // wrapping.
        return (std::uint64_t(used) + alignment - 1) / alignment * alignment;
    };
    // First fit. `used` is not advanced here; whoever writes into the buffer has to do that.
    for (D3D12UploadBuffer* buffer : m_UploadBuffers)
        if (alignedOffset(buffer->used) + size <= buffer->capacity)
            return buffer;
    if (m_Uploads == nullptr)
        return nullptr;
    D3D12UploadBuffer* buffer = m_Uploads->AcquireUploadBuffer(size, force);
    if (buffer != nullptr)
        m_UploadBuffers.push_back(buffer);
    return buffer;
}

bool D3D12CommandList::Submit(ID3D12CommandQueue* queue, GlobalResourceStates& globalStates)
{
    if (m_State == kSubmitted)
        return false;
    // Closing the main list also frees the shared allocator for the fix-up list, which is reopened
    // below.
    if (m_List != nullptr)
        m_List->Close();
    bool fixupUsed = false;
    // Example: a resource globally in COMMON that this list moved to COPY_DEST and then to
    // GENERIC_READ has first = COPY_DEST and current = GENERIC_READ. The fix-up list gets COMMON
    // to COPY_DEST, the main list already holds the second barrier, and the table ends at
    // GENERIC_READ.
    for (auto& entry : m_LocalStates)
    {
        std::uint16_t& global = globalStates.FindOrInsert(entry.first);
        if (global != entry.second.first && m_Fixup != nullptr)
        {
            if (!fixupUsed)
            {
                m_Fixup->Reset(m_Allocator, nullptr);
                fixupUsed = true;
            }
            RecordTransitionBarrier(m_Fixup, entry.first, static_cast<D3D12_RESOURCE_STATES>(global),
                                    static_cast<D3D12_RESOURCE_STATES>(entry.second.first),
                                    D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES);
        }
        // Later lists compare against this value, so lists must be submitted in the order in which
        // they execute.
        global = entry.second.current;
    }
    if (queue != nullptr && m_List != nullptr)
    {
        if (fixupUsed)
        {
            m_Fixup->Close();
            // The fix-up list goes first in the same call, so its barriers take effect before the
            // main list's commands.
            ID3D12GraphicsCommandList* lists[2] = {m_Fixup, m_List};
            queue->ExecuteCommandLists(2, lists);
        }
        else
            queue->ExecuteCommandLists(1, &m_List);
    }
    m_State = kSubmitted;
    return true;
}

void D3D12CommandList::Reset()
{
    if (m_State != kSubmitted)
        return;
    // Resetting the allocator recycles the memory of recorded commands, so the GPU must be done
    // with the submission. The main list is reopened on it, while the fix-up list stays closed
    // until a Submit needs it.
    if (m_Allocator != nullptr)
        m_Allocator->Reset();
    if (m_List != nullptr)
        m_List->Reset(m_Allocator, nullptr);
    m_LocalStates.clear();
    ResetState();
    m_State = kIdle;
}

// ---- fences

void SetD3D12FenceWaitTimeoutForTests(std::uint32_t milliseconds)
{
    gFenceWaitTimeout.store(milliseconds);
}

D3D12Fence::D3D12Fence(std::uint64_t initialValue) : m_Value(initialValue)
{
    if (ID3D12Device* device = GetD3D12Device())
        device->CreateFence(initialValue, 0, IID_ID3D12Fence, reinterpret_cast<void**>(&m_Fence));
    m_Event = win32::CreateEvent(false, false);
}

D3D12Fence::~D3D12Fence()
{
    if (m_Event != nullptr)
        win32::CloseHandle(m_Event);
    SafeRelease(&m_Fence);
}

std::uint64_t D3D12Fence::GetCompletedValue() const
{
    // Without a native fence, every value handed out so far counts as completed.
    return m_Fence != nullptr ? m_Fence->GetCompletedValue() : m_Value;
}

std::uint64_t D3D12Fence::Signal()
{
    // Increments first, so the signalled value equals what GetNextValue returned beforehand. Work
    // tagged with that value is covered if it was submitted before this call.
    ++m_Value;
    if (ID3D12CommandQueue* queue = GetD3D12CommandQueue())
        queue->Signal(m_Fence, m_Value);
    return m_Value;
}

void D3D12Fence::Wait(std::uint64_t value)
{
    if (m_Fence == nullptr || m_Fence->GetCompletedValue() >= value)
        return;
    m_Fence->SetEventOnCompletion(value, m_Event);
    win32::WaitForSingleObject(m_Event, gFenceWaitTimeout.load());
    // Read again because the wait may have ended by time-out. The function returns either way, so
    // a caller that depends on completion must check GetCompletedValue.
    const std::uint64_t completed = m_Fence->GetCompletedValue();
    if (completed < value)
        printf_console("D3D12Fence::Wait(%llu) error: got %llu. Possible device removal.\n",
                       static_cast<unsigned long long>(value), static_cast<unsigned long long>(completed));
}
