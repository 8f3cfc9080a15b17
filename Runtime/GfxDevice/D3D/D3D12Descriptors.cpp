/*
 * Hands out descriptors and mapped upload memory, either by a rising used count or by popping a
 * free index. Both pools follow one scheme: a request is tried against the newest entry in use,
 * then takes the oldest free one, and only then is a native object made. Callers raise the used
 * count themselves. Recycle returns the whole in-use list at once, so it must wait until the GPU
 * has finished with the lists that read those heaps or pages. The allocator instead takes
 * descriptors back singly, into the block they came from.
 */
#include "Runtime/GfxDevice/D3D/D3D12Descriptors.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/GfxDevice/D3D/D3D11Context.h"
#include "Runtime/GfxDevice/D3D/D3D12CommandList.h"
#include "Runtime/GfxDevice/D3D/D3D12Context.h"
#include "Runtime/GfxDevice/D3D/D3D12Helpers.h"

#include <algorithm>

using namespace d3d;

namespace
{
ID3D12DescriptorHeap* CreateNativeHeap(std::uint32_t count, D3D12_DESCRIPTOR_HEAP_TYPE type,
                                       std::uint32_t flags)
{
    ID3D12Device* device = GetD3D12Device();
    if (device == nullptr)
        return nullptr;
    D3D12_DESCRIPTOR_HEAP_DESC desc;
    desc.Type = type;
    desc.NumDescriptors = count;
    desc.Flags = flags;
    desc.NodeMask = 0;
    ID3D12DescriptorHeap* heap = nullptr;
    if (FAILED(
            device->CreateDescriptorHeap(&desc, IID_ID3D12DescriptorHeap, reinterpret_cast<void**>(&heap))))
        return nullptr;
    return heap;
}
} // namespace

D3D12DescriptorHeap::D3D12DescriptorHeap(std::uint32_t count, D3D12_DESCRIPTOR_HEAP_TYPE type,
                                         bool shaderVisible)
    : m_Capacity(count)
{
    // Only shader-visible heaps have GPU addresses, so the GPU start is fetched below for that
    // kind alone.
    m_Heap = CreateNativeHeap(count, type,
                              shaderVisible ? D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE
                                            : D3D12_DESCRIPTOR_HEAP_FLAG_NONE);
    m_Increment = GetD3D12DescriptorSize(type);
    if (m_Heap != nullptr)
    {
        m_CPUStart = m_Heap->GetCPUDescriptorHandleForHeapStart();
        if (shaderVisible)
            m_GPUStart = m_Heap->GetGPUDescriptorHandleForHeapStart();
    }
    else
        m_Capacity = 0; // a heap that could not be made has no room
}

D3D12DescriptorHeap::~D3D12DescriptorHeap()
{
    SafeRelease(&m_Heap);
}

D3D12_CPU_DESCRIPTOR_HANDLE D3D12DescriptorHeap::GetCPUHandle(std::uint32_t index) const
{
    D3D12_CPU_DESCRIPTOR_HANDLE handle;
    // The index is widened before the multiplication, so the offset is computed at pointer width;
    // with an increment of 32, index 3 lies 96 bytes past the start.
    handle.ptr = m_CPUStart.ptr + std::size_t(index) * m_Increment;
    return handle;
}

D3D12_GPU_DESCRIPTOR_HANDLE D3D12DescriptorHeap::GetGPUHandle(std::uint32_t index) const
{
    D3D12_GPU_DESCRIPTOR_HANDLE handle;
    handle.ptr = m_GPUStart.ptr + std::uint64_t(index) * m_Increment;
    return handle;
}

// ---- heap pool

D3D12DescriptorHeapPool::~D3D12DescriptorHeapPool()
{
    for (D3D12DescriptorHeap* heap : m_Free)
        delete heap;
    for (D3D12DescriptorHeap* heap : m_InUse)
        delete heap;
}

D3D12DescriptorHeap* D3D12DescriptorHeapPool::AcquireViewHeap(std::uint32_t needed)
{
    return Acquire(needed, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
}

D3D12DescriptorHeap* D3D12DescriptorHeapPool::AcquireSamplerHeap(std::uint32_t needed)
{
    return Acquire(needed, D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER);
}

// The type matters only when a new heap is made: heaps in use or free are handed back without
// comparing it, so one pool must serve a single descriptor type.
D3D12DescriptorHeap* D3D12DescriptorHeapPool::Acquire(std::uint32_t needed, D3D12_DESCRIPTOR_HEAP_TYPE type)
{
    if (needed > m_HeapCapacity)
    {
        printf_console("d3d12: %u descriptors do not fit a heap of %u.\n", needed, m_HeapCapacity);
        return nullptr;
    }
    // Only the newest heap is tried. With a capacity of 1024 and 1000 used, a request for 30 moves
    // on to another heap, and the 24 left over stay unused until Recycle.
    if (!m_InUse.empty() && m_InUse.back()->GetRoom() >= needed)
        return m_InUse.back();
    D3D12DescriptorHeap* heap = nullptr;
    if (!m_Free.empty())
    {
        heap = m_Free.front();
        m_Free.erase(m_Free.begin());
    }
    else
        heap = new D3D12DescriptorHeap(m_HeapCapacity, type, m_ShaderVisible);
    // Listed before the room check, so the pool owns the object and deletes it later even when its
    // native heap failed.
    m_InUse.push_back(heap);
    if (heap->GetRoom() < needed)
        return nullptr; // the native heap could not be made
    return heap;
}

void D3D12DescriptorHeapPool::Recycle()
{
    for (D3D12DescriptorHeap* heap : m_InUse)
    {
        heap->Reset();
        m_Free.push_back(heap);
    }
    m_InUse.clear();
}

// ---- upload pages

D3D12UploadPage* CreateD3D12UploadPage(std::uint32_t size)
{
    ID3D12Device* device = GetD3D12Device();
    if (device == nullptr)
        return nullptr;
    D3D12_HEAP_PROPERTIES heap;
    heap.Type = D3D12_HEAP_TYPE_UPLOAD;
    const D3D12_RESOURCE_DESC desc = BuildBufferResourceDesc(size, D3D12_RESOURCE_FLAG_NONE, 0);
    ID3D12Resource* resource = nullptr;
    HRESULT result =
        device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_GENERIC_READ,
                                        nullptr, IID_ID3D12Resource, reinterpret_cast<void**>(&resource));
    void* mapped = nullptr;
    if (SUCCEEDED(result))
    {
        // Registered before mapping, which is why the failure path below has to take the resource
        // out of the table again before releasing it.
        SetResourceState(resource, D3D12_RESOURCE_STATE_GENERIC_READ);
        result = resource->Map(0, nullptr, &mapped);
    }
    if (FAILED(result) || mapped == nullptr)
    {
        printf_console("d3d12: could not create an upload page of %u bytes [%x]\n", size,
                       static_cast<unsigned>(result));
        if (resource != nullptr)
            ForgetResource(resource);
        SafeRelease(&resource);
        return nullptr;
    }
    D3D12UploadPage* page = new D3D12UploadPage();
    page->size = size;
    page->resource = resource;
    page->mapped = static_cast<std::uint8_t*>(mapped);
    return page;
}

void DestroyD3D12UploadPage(D3D12UploadPage* page)
{
    if (page == nullptr)
        return;
    // The state-table entry goes while the pointer still names this resource; after the release
    // the address could belong to another one.
    page->resource->Unmap(0, nullptr);
    ForgetResource(page->resource);
    SafeRelease(&page->resource);
    delete page;
}

D3D12UploadPagePool::~D3D12UploadPagePool()
{
    for (D3D12UploadPage* page : m_Free)
        DestroyD3D12UploadPage(page);
    for (D3D12UploadPage* page : m_InUse)
        DestroyD3D12UploadPage(page);
}

D3D12UploadPage* D3D12UploadPagePool::AcquirePage(std::uint32_t needed)
{
    if (needed > m_PageSize)
    {
        printf_console("d3d12: %u bytes of constants do not fit an upload page of %u.\n", needed, m_PageSize);
        return nullptr;
    }
    // The subtraction is unsigned and relies on callers never raising `used` above `size`.
    if (!m_InUse.empty() && m_InUse.back()->size - m_InUse.back()->used >= needed)
        return m_InUse.back();
    D3D12UploadPage* page = nullptr;
    if (!m_Free.empty())
    {
        page = m_Free.front();
        m_Free.erase(m_Free.begin());
    }
    else if ((page = CreateD3D12UploadPage(m_PageSize)) == nullptr)
        return nullptr;
    m_InUse.push_back(page);
    return page;
}

void D3D12UploadPagePool::Recycle()
{
    for (D3D12UploadPage* page : m_InUse)
    {
        page->used = 0;
        m_Free.push_back(page);
    }
    m_InUse.clear();
}

// ---- descriptor allocator

D3D12DescriptorAllocator::~D3D12DescriptorAllocator()
{
    // Releasing the heaps invalidates every descriptor still handed out, so their users must be
    // done by now.
    for (Block* block : m_Blocks)
    {
        SafeRelease(&block->heap);
        delete block;
    }
}

D3D12DescriptorAllocator::Descriptor D3D12DescriptorAllocator::Allocate()
{
    // m_Current is either null or a block with at least one free index, which lets the pop below
    // go unchecked. When it is null, the first block with a returned index is preferred to making
    // a new heap.
    if (m_Current == nullptr)
    {
        for (Block* block : m_Blocks)
            if (!block->freeIndices.empty())
            {
                m_Current = block;
                break;
            }
        if (m_Current == nullptr)
        {
            ID3D12DescriptorHeap* heap = CreateNativeHeap(kBlockSize, m_Type, m_Flags);
            if (heap == nullptr)
            {
                printf_console("d3d12: could not create a descriptor block.\n");
                return Descriptor();
            }
            Block* block = new Block();
            block->heap = heap;
            block->freeIndices.reserve(kBlockSize);
            // Pushed from 255 down to 0, so a new block hands out index 0 first, then 1. The 256
            // indices exactly fill the range of the 8-bit entries.
            for (int index = kBlockSize - 1; index >= 0; --index)
                block->freeIndices.push_back(static_cast<std::uint8_t>(index));
            m_Blocks.push_back(block);
            m_Current = block;
        }
    }
    Descriptor descriptor;
    const std::uint8_t index = m_Current->freeIndices.back();
    m_Current->freeIndices.pop_back();
    descriptor.handle.ptr = m_Current->heap->GetCPUDescriptorHandleForHeapStart().ptr +
                            std::size_t(index) * GetD3D12DescriptorSize(m_Type);
    descriptor.block = m_Current;
    // An exhausted block is dropped at once to keep that rule; the next Allocate searches again.
    if (m_Current->freeIndices.empty())
        m_Current = nullptr;
    return descriptor;
}

std::uint32_t D3D12DescriptorAllocator::IndexOf(const Descriptor& descriptor) const
{
    const std::uint32_t increment = GetD3D12DescriptorSize(m_Type);
    if (descriptor.block == nullptr || increment == 0)
        return 0;
    // Reverses the address computation in Allocate: 96 bytes past the start with an increment of
    // 32 gives index 3.
    return static_cast<std::uint32_t>(
        (descriptor.handle.ptr - descriptor.block->heap->GetCPUDescriptorHandleForHeapStart().ptr) /
        increment);
}

void D3D12DescriptorAllocator::Free(Descriptor& descriptor)
{
    // The block pointer is looked up among this allocator's blocks before it is dereferenced. The
    // index goes on top of the stack, so it is the next one popped from that block.
    Block* block = descriptor.block;
    if (block != nullptr && std::find(m_Blocks.begin(), m_Blocks.end(), block) != m_Blocks.end() &&
        block->freeIndices.size() < kBlockSize)
        block->freeIndices.push_back(static_cast<std::uint8_t>(IndexOf(descriptor)));
    descriptor = Descriptor();
}
