#include "Runtime/Meshes/PooledDynamicGeometryBuffer.h"

#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Foundation/Threads/Semaphore.h"

#include <atomic>
#include <cstring>
#include <new>

namespace
{
constexpr int kRecordsPerBlock = 255;
constexpr uint32_t kNeverStamped = 0xFFFFFFFFu;

struct PoolBlock
{
    DynamicVBOChunk records[kRecordsPerBlock];
    PoolBlock* next;
    uint8_t freeHead;
    uint8_t freeCount;
};

// The process-wide pool: the chain of blocks, the blocks last allocated from and freed
// into, and the frame counter, behind a lock of an atomic counter and a semaphore (a thread
// that finds the lock taken waits on the semaphore; the holder signals once on release when
// others were counted in).
struct ChunkPool
{
    std::atomic<int> lockCount{0};
    PlatformSemaphore semaphore;
    PoolBlock* first = nullptr;
    PoolBlock* lastAllocated = nullptr;
    PoolBlock* lastFreed = nullptr;
    uint32_t frame = 0;

    void Lock()
    {
        if (lockCount.fetch_add(1, std::memory_order_acquire) != 0)
            semaphore.WaitForSignal();
    }
    void Unlock()
    {
        if (lockCount.fetch_sub(1, std::memory_order_release) != 1)
            semaphore.Signal();
    }
};

// Never destroyed: records outlive every buffer that handed them out.
ChunkPool& GetPool()
{
    static ChunkPool* s_Pool = new ChunkPool();
    return *s_Pool;
}

struct PoolLockScope
{
    explicit PoolLockScope(ChunkPool& pool) : m_Pool(pool) { m_Pool.Lock(); }
    ~PoolLockScope() { m_Pool.Unlock(); }
    PoolLockScope(const PoolLockScope&) = delete;
    PoolLockScope& operator=(const PoolLockScope&) = delete;

private:
    ChunkPool& m_Pool;
};

// A free record keeps the index of the next free record in its first byte.
uint8_t& NextFreeIndex(DynamicVBOChunk& record)
{
    return *reinterpret_cast<uint8_t*>(&record);
}

PoolBlock* NewBlock()
{
    void* memory =
        malloc_internal(sizeof(PoolBlock), 16, kMemGfxDevice, kAllocateOptionNone, __FILE__, __LINE__);
    if (memory == nullptr)
        return nullptr;
    PoolBlock* block = static_cast<PoolBlock*>(memory);
    std::memset(static_cast<void*>(block), 0, sizeof(PoolBlock));
    for (int i = 0; i < kRecordsPerBlock; ++i)
        NextFreeIndex(block->records[i]) = uint8_t(i + 1);
    block->next = nullptr;
    block->freeHead = 0;
    block->freeCount = kRecordsPerBlock;
    return block;
}

PoolBlock* FindBlockWithFree(ChunkPool& pool)
{
    if (pool.lastAllocated != nullptr && pool.lastAllocated->freeCount > 0)
        return pool.lastAllocated;
    PoolBlock* last = nullptr;
    for (PoolBlock* block = pool.first; block != nullptr; block = block->next)
    {
        if (block->freeCount > 0)
            return block;
        last = block;
    }
    PoolBlock* created = NewBlock();
    if (created == nullptr)
        return nullptr;
    if (last != nullptr)
        last->next = created;
    else
        pool.first = created;
    return created;
}

bool BlockHolds(const PoolBlock* block, const DynamicVBOChunk* record)
{
    return record >= block->records && record < block->records + kRecordsPerBlock;
}

PoolBlock* FindOwningBlock(ChunkPool& pool, const DynamicVBOChunk* record)
{
    if (pool.lastFreed != nullptr && BlockHolds(pool.lastFreed, record))
        return pool.lastFreed;
    for (PoolBlock* block = pool.first; block != nullptr; block = block->next)
        if (BlockHolds(block, record))
            return block;
    return nullptr;
}

void GiveBackLocked(ChunkPool& pool, PoolBlock& block, DynamicVBOChunk* record)
{
    NextFreeIndex(*record) = block.freeHead;
    block.freeHead = uint8_t(record - block.records);
    ++block.freeCount;
    pool.lastFreed = &block;
}
} // namespace

bool IsChunkStampRecyclable(uint32_t stamp, uint32_t frame)
{
    return stamp != kNeverStamped && uint32_t(frame - stamp) < 0x80000000u;
}

DynamicVBOChunk* AllocatePooledChunk()
{
    ChunkPool& pool = GetPool();
    PoolLockScope lock(pool);
    PoolBlock* block = FindBlockWithFree(pool);
    if (block == nullptr)
        return nullptr;
    DynamicVBOChunk* record = &block->records[block->freeHead];
    block->freeHead = NextFreeIndex(*record);
    --block->freeCount;
    pool.lastAllocated = block;
    return new (record) DynamicVBOChunk();
}

void ReleasePooledChunk(DynamicVBOChunk* chunk)
{
    if (chunk == nullptr)
        return;
    ChunkPool& pool = GetPool();
    {
        PoolLockScope lock(pool);
        if (PoolBlock* block = FindOwningBlock(pool, chunk))
        {
            GiveBackLocked(pool, *block, chunk);
            return;
        }
    }
    delete chunk;
}

bool IsPooledChunk(const DynamicVBOChunk* chunk)
{
    ChunkPool& pool = GetPool();
    PoolLockScope lock(pool);
    return chunk != nullptr && FindOwningBlock(pool, chunk) != nullptr;
}

PooledDynamicGeometryBuffer::PooledDynamicGeometryBuffer(GfxDevice& device, int mode, uint32_t minVertexBytes,
                                                         uint32_t minIndexBytes)
    : DynamicGeometryBuffer(device, mode, minVertexBytes, minIndexBytes)
{
}

PooledDynamicGeometryBuffer::~PooledDynamicGeometryBuffer()
{
    for (DynamicVBOChunk* chunk : m_Pending)
        ReleasePooledChunk(chunk);
}

DynamicVBO* PooledDynamicGeometryBuffer::Create(GfxDevice& device, int mode, uint32_t minVertexBytes,
                                                uint32_t minIndexBytes)
{
    return new PooledDynamicGeometryBuffer(device, mode, minVertexBytes, minIndexBytes);
}

bool PooledDynamicGeometryBuffer::GetChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount,
                                           GfxPrimitiveType topology, DynamicVBOChunkHandle& handle)
{
    if (handle.chunk == nullptr)
    {
        handle.chunk = AllocatePooledChunk();
        if (handle.chunk == nullptr)
        {
            handle.vbPtr = nullptr;
            handle.ibPtr = nullptr;
            return false;
        }
    }
    if (!DynamicGeometryBuffer::GetChunk(stride, vertexCount, indexCount, topology, handle))
        return false;
    handle.chunk->frame = GetSharedFrame();
    return true;
}

void PooledDynamicGeometryBuffer::FreeChunk(DynamicVBOChunkHandle& handle)
{
    if (handle.chunk != nullptr)
    {
        if (IsPooledChunk(handle.chunk))
            m_Pending.push_back(handle.chunk);
        else
            delete handle.chunk;
    }
    handle = DynamicVBOChunkHandle();
}

void PooledDynamicGeometryBuffer::EndFrame()
{
    const uint32_t frame = GetSharedFrame();
    size_t kept = 0;
    for (DynamicVBOChunk* chunk : m_Pending)
    {
        if (chunk->frame == kNeverStamped || IsChunkStampRecyclable(chunk->frame, frame))
            ReleasePooledChunk(chunk);
        else
            m_Pending[kept++] = chunk;
    }
    m_Pending.resize(kept);
    {
        ChunkPool& pool = GetPool();
        PoolLockScope lock(pool);
        pool.frame = pool.frame + 1 == kNeverStamped ? 0 : pool.frame + 1;
    }
    DynamicGeometryBuffer::EndFrame();
}

uint32_t PooledDynamicGeometryBuffer::GetSharedFrame()
{
    ChunkPool& pool = GetPool();
    PoolLockScope lock(pool);
    return pool.frame;
}

void PooledDynamicGeometryBuffer::SetSharedFrame(uint32_t frame)
{
    ChunkPool& pool = GetPool();
    PoolLockScope lock(pool);
    pool.frame = frame;
}

size_t PooledDynamicGeometryBuffer::GetPoolBlockCount()
{
    ChunkPool& pool = GetPool();
    PoolLockScope lock(pool);
    size_t count = 0;
    for (PoolBlock* block = pool.first; block != nullptr; block = block->next)
        ++count;
    return count;
}

size_t PooledDynamicGeometryBuffer::GetPoolFreeRecordCount()
{
    ChunkPool& pool = GetPool();
    PoolLockScope lock(pool);
    size_t count = 0;
    for (PoolBlock* block = pool.first; block != nullptr; block = block->next)
        count += block->freeCount;
    return count;
}
