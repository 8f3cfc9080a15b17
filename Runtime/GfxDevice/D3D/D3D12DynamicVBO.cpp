/*
 * Serves short-lived geometry: GetChunk takes a record from a process-wide pool and cuts vertex
 * and index memory from mapped upload buffers, the caller fills it, ReleaseChunk trims the counts,
 * and DrawChunk turns the record into buffer views for the device. Memory and records go back
 * separately: ReleaseUploadBuffers returns the buffers with a fence value, and RecycleChunkRecords
 * returns the records, after which their handles must not be used. All DynamicVBOD3D12 objects
 * share the record pool, whose lists they work on under one lock; the upload buffer list belongs
 * to each object and has none.
 */
#include "Runtime/GfxDevice/D3D/D3D12DynamicVBO.h"

#include "Runtime/Foundation/Threads/Semaphore.h"
#include "Runtime/GfxDevice/D3D/GfxDeviceD3D12.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

using namespace d3d;

namespace
{
// A counter and a semaphore: the first locker passes, later ones wait until an unlock
// finds others still waiting and lets one through.
class ChunkRecordLock
{
public:
    void Lock()
    {
        // fetch_add returns the old count: the first thread sees 0 and passes, a second sees 1 and
        // waits. The lock is not recursive, so a holder that locks again would wait for itself.
        if (m_Count.fetch_add(1) != 0)
            m_Semaphore.WaitForSignal();
    }
    void Unlock()
    {
        // An old count of 2 means one thread is waiting and gets the signal; an old count of 1
        // means nobody is, and the semaphore stays untouched.
        if (m_Count.fetch_sub(1) > 1)
            m_Semaphore.Signal();
    }

private:
    std::atomic<int> m_Count{0};
    Semaphore m_Semaphore;
};

// Owns the blocks through `blocks`; `live` only threads together the records inside them that are
// handed out.
struct ChunkRecordPool
{
    D3D12ChunkRecordBlock* blocks = nullptr;
    D3D12ChunkRecord* live = nullptr;
    ChunkRecordLock lock;

    ~ChunkRecordPool()
    {
        while (blocks != nullptr)
        {
            D3D12ChunkRecordBlock* next = blocks->next;
            std::free(blocks);
            blocks = next;
        }
    }
};

ChunkRecordPool* gChunkPool = nullptr;

ChunkRecordPool& TheChunkPool()
{
    // Made by the first buffer and kept for the process (records may outlive a device).
    static ChunkRecordPool pool;
    return pool;
}

class ScopedChunkLock
{
public:
    explicit ScopedChunkLock(ChunkRecordPool& pool) : m_Pool(pool) { m_Pool.lock.Lock(); }
    ~ScopedChunkLock() { m_Pool.lock.Unlock(); }

private:
    ChunkRecordPool& m_Pool;
};

D3D12ChunkRecordBlock* NewBlock()
{
    void* memory = std::malloc(sizeof(D3D12ChunkRecordBlock));
    if (memory == nullptr)
        return nullptr;
    D3D12ChunkRecordBlock* block = static_cast<D3D12ChunkRecordBlock*>(memory);
    // A free record's first byte holds the index of the next free one, so the free list needs no
    // memory of its own. Record 0 holds 1, record 1 holds 2 and so on. The last link names no
    // record, but it is not followed, because freeCount has reached 0 by then.
    for (int i = 0; i < kD3D12ChunkRecordsPerBlock; ++i)
        *reinterpret_cast<std::uint8_t*>(&block->records[i]) = static_cast<std::uint8_t>(i + 1);
    block->next = nullptr;
    block->freeHead = 0;
    block->freeCount = kD3D12ChunkRecordsPerBlock;
    return block;
}

D3D12ChunkRecord* TakeRecord(ChunkRecordPool& pool)
{
    // Walking by the address of the link lets a new block be attached at the end of the list with
    // one assignment, including when the list is still empty.
    D3D12ChunkRecordBlock** link = &pool.blocks;
    while (*link != nullptr && (*link)->freeCount == 0)
        link = &(*link)->next;
    if (*link == nullptr)
        *link = NewBlock();
    D3D12ChunkRecordBlock* block = *link;
    if (block == nullptr)
        return nullptr;
    const std::uint8_t index = block->freeHead;
    D3D12ChunkRecord* record = &block->records[index];
    // The next index must be read before the constructor below overwrites the byte that holds it.
    block->freeHead = *reinterpret_cast<const std::uint8_t*>(record);
    --block->freeCount;
    return new (record) D3D12ChunkRecord();
}

void ReturnRecord(ChunkRecordPool& pool, D3D12ChunkRecord* record)
{
    // The owning block is found by address range. The record is destroyed before its first byte
    // becomes a link again, and it becomes the first one its block hands out next.
    for (D3D12ChunkRecordBlock* block = pool.blocks; block != nullptr; block = block->next)
    {
        if (record < block->records || record >= block->records + kD3D12ChunkRecordsPerBlock)
            continue;
        record->~D3D12ChunkRecord();
        *reinterpret_cast<std::uint8_t*>(record) = block->freeHead;
        block->freeHead = static_cast<std::uint8_t>(record - block->records);
        ++block->freeCount;
        return;
    }
}

std::uint32_t AlignToDynamicChunk(std::uint32_t value)
{
    // Rounds up to the next multiple; the mask works only for a power of two. With an alignment of
    // 16, for example, 20 becomes 32 and 32 stays 32.
    return (value + kD3D12DynamicAlignment - 1) & ~std::uint32_t(kD3D12DynamicAlignment - 1);
}
} // namespace

DynamicVBOD3D12::DynamicVBOD3D12(GfxDeviceD3D12& device) : m_Device(device)
{
    gChunkPool = &TheChunkPool();
}

DynamicVBOD3D12::~DynamicVBOD3D12()
{
    // Buffers of an unfinished frame go back as if the frame had ended now.
    ReleaseUploadBuffers(m_Device.GetSubmissionFence().GetValue());
}

// The new record joins the live list under the same lock, so a recycle on another thread sees it
// either fully linked or not at all.
D3D12ChunkRecord* DynamicVBOD3D12::AllocateChunkRecord()
{
    ScopedChunkLock lock(*gChunkPool);
    D3D12ChunkRecord* record = TakeRecord(*gChunkPool);
    if (record == nullptr)
        return nullptr;
    record->topology = -1;
    record->next = gChunkPool->live;
    gChunkPool->live = record;
    return record;
}

void DynamicVBOD3D12::FreeRecord(D3D12ChunkRecord* record)
{
    ScopedChunkLock lock(*gChunkPool);
    // Only a record found in the live list is returned, so a pointer that is no longer live
    // changes nothing.
    for (D3D12ChunkRecord** link = &gChunkPool->live; *link != nullptr; link = &(*link)->next)
        if (*link == record)
        {
            *link = record->next;
            ReturnRecord(*gChunkPool, record);
            return;
        }
}

void DynamicVBOD3D12::RecycleChunkRecords()
{
    ScopedChunkLock lock(*gChunkPool);
    D3D12ChunkRecord** link = &gChunkPool->live;
    while (*link != nullptr)
    {
        D3D12ChunkRecord* record = *link;
        // A record without a vertex address has no memory yet, as between AllocateChunkRecord and
        // AllocateVertexMemory in GetChunk, so it stays live.
        if (record->vertexAddress == 0)
        {
            link = &record->next;
            continue;
        }
        *link = record->next;
        // `link` is not advanced here, since it already refers to the record that followed the
        // removed one.
        ReturnRecord(*gChunkPool, record);
    }
}

void* DynamicVBOD3D12::Allocate(std::uint32_t bytes, std::uint64_t& address)
{
    D3D12UploadBuffer* chosen = nullptr;
    // The first buffer with enough room after alignment wins. The sum is formed in 64 bits, so a
    // large request cannot wrap around and seem to fit.
    for (D3D12UploadBuffer* buffer : m_UploadBuffers)
        if (std::uint64_t(AlignToDynamicChunk(buffer->used)) + bytes <= buffer->capacity)
        {
            chosen = buffer;
            break;
        }
    if (chosen == nullptr)
    {
        // Forced: dynamic geometry is not held to the upload pool's size limit.
        chosen = m_Device.AcquireUploadBuffer(bytes, true);
        if (chosen == nullptr)
            return nullptr;
        m_UploadBuffers.push_back(chosen);
    }
    const std::uint32_t offset = AlignToDynamicChunk(chosen->used);
    chosen->used = offset + bytes;
    // The GPU address and the returned CPU pointer use the same offset, so what the caller writes
    // is what the draw reads. On failure `address` is left unchanged.
    address = chosen->resource->GetGPUVirtualAddress() + offset;
    return chosen->mapped + offset;
}

void* DynamicVBOD3D12::AllocateVertexMemory(std::uint32_t bytes, D3D12ChunkRecord& chunk)
{
    void* memory = Allocate(bytes, chunk.vertexAddress);
    if (memory != nullptr)
        chunk.vertexBytes = bytes;
    return memory;
}

void* DynamicVBOD3D12::AllocateIndexMemory(std::uint32_t bytes, D3D12ChunkRecord& chunk)
{
    void* memory = Allocate(bytes, chunk.indexAddress);
    if (memory != nullptr)
        chunk.indexBytes = bytes;
    return memory;
}

void DynamicVBOD3D12::ReleaseUploadBuffers(std::uint64_t fenceValue)
{
    for (D3D12UploadBuffer* buffer : m_UploadBuffers)
        m_Device.ReleaseUploadBuffer(buffer, fenceValue);
    // Swapping with an empty vector also gives up its storage, which clear() would keep.
    std::vector<D3D12UploadBuffer*>().swap(m_UploadBuffers);
}

bool DynamicVBOD3D12::GetChunk(std::uint32_t stride, std::uint32_t vertexCount, std::uint32_t indexCount,
                               GfxPrimitiveType topology, DynamicVBOChunkHandle& handle)
{
    handle = DynamicVBOChunkHandle();
    // Multiplied in 64 bits: a stride of 65536 with 65536 vertices gives 4294967296 and is refused
    // below, where 32 bits would wrap to 0. Indices take two bytes each, matching the R16 format
    // in DrawChunk.
    const std::uint64_t vertexBytes = std::uint64_t(stride) * vertexCount;
    const std::uint64_t indexBytes = std::uint64_t(indexCount) * 2u;
    // Nothing to draw, or more than one upload buffer can hold.
    if (vertexBytes == 0 || vertexBytes > 0xFFFFFFFFu - kD3D12DynamicAlignment ||
        indexBytes > 0xFFFFFFFFu - kD3D12DynamicAlignment)
        return false;
    D3D12ChunkRecord* record = AllocateChunkRecord();
    if (record == nullptr)
        return false;
    record->indexed = indexCount != 0;
    record->stride = stride;
    record->vertexCount = vertexCount;
    record->indexCount = indexCount;
    record->topology = topology;
    void* vertices = AllocateVertexMemory(static_cast<std::uint32_t>(vertexBytes), *record);
    void* indices = nullptr;
    if (vertices != nullptr && indexCount != 0)
        indices = AllocateIndexMemory(static_cast<std::uint32_t>(indexBytes), *record);
    if (vertices == nullptr || (indexCount != 0 && indices == nullptr))
    {
        // Its memory (if any) stays in this frame's buffers; the record goes at once.
        FreeRecord(record);
        return false;
    }
    handle.chunk = record;
    handle.vbPtr = vertices;
    handle.ibPtr = static_cast<std::uint16_t*>(indices);
    return true;
}

void DynamicVBOD3D12::ReleaseChunk(DynamicVBOChunkHandle& handle, std::uint32_t actualVertices,
                                   std::uint32_t actualIndices)
{
    if (handle.chunk == nullptr)
        return;
    DynamicVBOChunk& chunk = *handle.chunk;
    // Counts can only shrink: of 100 reserved vertices, 60 written leave 60, while a claim of 120
    // stays at 100. The chunk stays in the handle so that it can still be drawn.
    chunk.vertexCount = std::min(actualVertices, chunk.vertexCount);
    chunk.indexCount = std::min(actualIndices, chunk.indexCount);
    handle.vbPtr = nullptr;
    handle.ibPtr = nullptr;
}

void DynamicVBOD3D12::DrawChunk(const DynamicVBOChunkHandle& handle, const ChannelAssigns&,
                                VertexDeclaration* declaration, std::uint32_t stride,
                                std::uint32_t firstVertex, std::uint32_t vertexCount,
                                std::uint32_t firstIndexByte, std::uint32_t indexCount)
{
    if (handle.chunk == nullptr)
        return;
    const D3D12ChunkRecord& chunk = static_cast<const D3D12ChunkRecord&>(*handle.chunk);
    if (chunk.vertexCount == 0 || (chunk.indexed && chunk.indexCount == 0))
        return;
    // A zero stride, vertex count or index count means the value stored in the chunk.
    stride = stride != 0 ? stride : chunk.stride;
    DrawBuffersRange range;
    range.topology = static_cast<GfxPrimitiveType>(chunk.topology);
    range.vertexCount = vertexCount != 0 ? vertexCount : chunk.vertexCount;
    if (chunk.indexed)
    {
        range.indexCount = indexCount != 0 ? indexCount : chunk.indexCount;
        range.firstIndexByte = firstIndexByte;
        // For indexed chunks the first vertex is an offset added to each index; otherwise it is
        // where the draw starts.
        range.baseVertex = firstVertex;
    }
    else
    {
        range.firstVertex = firstVertex;
    }
    D3D12_VERTEX_BUFFER_VIEW vertices;
    vertices.BufferLocation = chunk.vertexAddress;
    // The views span the bytes reserved by GetChunk, not the counts trimmed by ReleaseChunk; the
    // range limits what is drawn.
    vertices.SizeInBytes = chunk.vertexBytes;
    vertices.StrideInBytes = stride;
    D3D12_INDEX_BUFFER_VIEW indices;
    indices.BufferLocation = chunk.indexAddress;
    indices.SizeInBytes = chunk.indexBytes;
    indices.Format = DXGI_FORMAT_R16_UINT;
    m_Device.DrawDynamicGeometry(vertices, chunk.indexed ? &indices : nullptr, range, declaration);
}

std::size_t GetD3D12LiveChunkRecordCount()
{
    // The pool pointer is null until the first DynamicVBOD3D12 is constructed.
    if (gChunkPool == nullptr)
        return 0;
    ScopedChunkLock lock(*gChunkPool);
    std::size_t count = 0;
    for (const D3D12ChunkRecord* record = gChunkPool->live; record != nullptr; record = record->next)
        ++count;
    return count;
}

std::size_t GetD3D12ChunkRecordBlockCount()
{
    if (gChunkPool == nullptr)
        return 0;
    ScopedChunkLock lock(*gChunkPool);
    std::size_t count = 0;
    for (const D3D12ChunkRecordBlock* block = gChunkPool->blocks; block != nullptr; block = block->next)
        ++count;
    return count;
}
