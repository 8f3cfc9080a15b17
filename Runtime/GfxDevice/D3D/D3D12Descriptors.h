#pragma once
// Descriptors and constant memory of the Direct3D 12 back end in their three lifetimes:
// long-lived descriptors handed out one at a time from CPU-only heaps
// (`D3D12DescriptorAllocator`); per-list shader-visible heaps filled linearly and recycled
// whole (`D3D12DescriptorHeap`, `D3D12DescriptorHeapPool`); and per-list constant data in
// persistently mapped upload pages (`D3D12UploadPagePool`). A request larger than a whole
// heap or page is refused (logged, null), so nothing is ever written past one.

#include "Platform/D3D/D3D12.h"

#include <cstdint>
#include <vector>

class D3D12DescriptorHeap
{
public:
    D3D12DescriptorHeap(std::uint32_t count, d3d::D3D12_DESCRIPTOR_HEAP_TYPE type, bool shaderVisible);
    virtual ~D3D12DescriptorHeap();
    D3D12DescriptorHeap(const D3D12DescriptorHeap&) = delete;
    D3D12DescriptorHeap& operator=(const D3D12DescriptorHeap&) = delete;
    virtual void Reset() { m_Used = 0; }

    d3d::ID3D12DescriptorHeap* GetHeap() const { return m_Heap; }
    std::uint32_t GetIncrement() const { return m_Increment; }
    std::uint32_t GetUsed() const { return m_Used; }
    std::uint32_t GetCapacity() const { return m_Capacity; }
    std::uint32_t GetRoom() const { return m_Used < m_Capacity ? m_Capacity - m_Used : 0; }
    void Advance(std::uint32_t count) { m_Used += count; }
    d3d::D3D12_CPU_DESCRIPTOR_HANDLE GetCPUHandle(std::uint32_t index) const;
    d3d::D3D12_GPU_DESCRIPTOR_HANDLE GetGPUHandle(std::uint32_t index) const;

private:
    d3d::ID3D12DescriptorHeap* m_Heap = nullptr;
    std::uint32_t m_Increment = 0;
    d3d::D3D12_CPU_DESCRIPTOR_HANDLE m_CPUStart;
    d3d::D3D12_GPU_DESCRIPTOR_HANDLE m_GPUStart;
    std::uint32_t m_Used = 0;
    std::uint32_t m_Capacity = 0;
};

class D3D12DescriptorHeapPool
{
public:
    D3D12DescriptorHeapPool(std::uint32_t heapCapacity, bool shaderVisible)
        : m_HeapCapacity(heapCapacity), m_ShaderVisible(shaderVisible)
    {
    }
    ~D3D12DescriptorHeapPool();
    D3D12DescriptorHeapPool(const D3D12DescriptorHeapPool&) = delete;
    D3D12DescriptorHeapPool& operator=(const D3D12DescriptorHeapPool&) = delete;

    // A heap with room for `needed` descriptors: the last heap in use when it has the room,
    // else a free or a new one (the old one stays in use until Recycle). Null, with a logged
    // error, when `needed` exceeds a whole heap.
    D3D12DescriptorHeap* AcquireViewHeap(std::uint32_t needed);
    D3D12DescriptorHeap* AcquireSamplerHeap(std::uint32_t needed);
    // Every heap in use is reset and goes to the end of the free list.
    void Recycle();
    std::size_t GetInUseCount() const { return m_InUse.size(); }
    std::size_t GetFreeCount() const { return m_Free.size(); }

private:
    D3D12DescriptorHeap* Acquire(std::uint32_t needed, d3d::D3D12_DESCRIPTOR_HEAP_TYPE type);
    std::uint32_t m_HeapCapacity;
    bool m_ShaderVisible;
    std::vector<D3D12DescriptorHeap*> m_Free;
    std::vector<D3D12DescriptorHeap*> m_InUse;
};

// A buffer of `size` bytes in an upload heap, mapped for its whole life and registered in
// the global resource-state table as generic read.
struct D3D12UploadPage
{
    std::uint32_t used = 0;
    std::uint32_t size = 0;
    d3d::ID3D12Resource* resource = nullptr;
    std::uint8_t* mapped = nullptr;
};
// Null when the buffer cannot be created or mapped (logged).
D3D12UploadPage* CreateD3D12UploadPage(std::uint32_t size);
void DestroyD3D12UploadPage(D3D12UploadPage* page);

class D3D12UploadPagePool
{
public:
    explicit D3D12UploadPagePool(std::uint32_t pageSize) : m_PageSize(pageSize) {}
    ~D3D12UploadPagePool();
    D3D12UploadPagePool(const D3D12UploadPagePool&) = delete;
    D3D12UploadPagePool& operator=(const D3D12UploadPagePool&) = delete;

    // As the heap pool: null when `needed` exceeds a page or a page cannot be made.
    D3D12UploadPage* AcquirePage(std::uint32_t needed);
    void Recycle();
    std::uint32_t GetPageSize() const { return m_PageSize; }
    std::size_t GetInUseCount() const { return m_InUse.size(); }

private:
    std::uint32_t m_PageSize;
    std::uint8_t m_Flags = 1;
    std::vector<D3D12UploadPage*> m_Free;
    std::vector<D3D12UploadPage*> m_InUse;
};

// CPU-only descriptors handed out one at a time from blocks of 256.
class D3D12DescriptorAllocator
{
public:
    struct Block
    {
        d3d::ID3D12DescriptorHeap* heap = nullptr;
        std::vector<std::uint8_t> freeIndices; // a stack: the back is popped first
    };
    struct Descriptor
    {
        d3d::D3D12_CPU_DESCRIPTOR_HANDLE handle;
        Block* block = nullptr;
    };
    enum
    {
        kBlockSize = 256
    };

    D3D12DescriptorAllocator(d3d::D3D12_DESCRIPTOR_HEAP_TYPE type, std::uint32_t flags)
        : m_Type(type), m_Flags(flags)
    {
    }
    ~D3D12DescriptorAllocator();
    D3D12DescriptorAllocator(const D3D12DescriptorAllocator&) = delete;
    D3D12DescriptorAllocator& operator=(const D3D12DescriptorAllocator&) = delete;

    // A zero pair when no heap can be made.
    Descriptor Allocate();
    // Gives the descriptor back and zeroes the caller's pair; a pair that is not this
    // allocator's is ignored.
    void Free(Descriptor& descriptor);
    std::size_t GetBlockCount() const { return m_Blocks.size(); }
    const Block* GetCurrentBlock() const { return m_Current; }
    // The index of a handed-out descriptor inside its block.
    std::uint32_t IndexOf(const Descriptor& descriptor) const;

private:
    d3d::D3D12_DESCRIPTOR_HEAP_TYPE m_Type;
    std::uint32_t m_Flags;
    std::vector<Block*> m_Blocks;
    Block* m_Current = nullptr;
};
