#include "Runtime/Foundation/Memory/DualThreadAllocator.h"

#include "Runtime/Foundation/Memory/BucketAllocator.h"
#include "Runtime/Foundation/Memory/DynamicHeapAllocator.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Foundation/Threads/Mutex.h"

#include <atomic>
#include <cstring>
#include <new>

struct DualThreadAllocator::DeferredFreeQueue
{
    void** blocks = nullptr;
    size_t count = 0;
    size_t capacity = 0;
    DynamicHeapAllocator* target = nullptr;
    DynamicHeapAllocator* storage = nullptr;
    Mutex lock;
};

namespace
{
Mutex& QueueCreationLock()
{
    static Mutex lock;
    return lock;
}
} // namespace

DualThreadAllocator::DualThreadAllocator(const char* name, BucketAllocator* bucket,
                                         DynamicHeapAllocator* mainHeap, DynamicHeapAllocator* threadHeap)
    : BaseAllocator(name), m_MainHeap(mainHeap), m_ThreadHeap(threadHeap), m_Bucket(bucket)
{
    if (m_Bucket != nullptr)
        m_BucketHit = m_Bucket->GetHitView();
}

DualThreadAllocator::~DualThreadAllocator()
{
    // The heaps outlive this allocator: every thread's cached blocks go back to them.
    ThreadBlockCache::Unregister(m_Cache, true);
    if (m_Queue != nullptr && IsAllocatorMainThread())
        ThreadCleanup();
}

DynamicHeapAllocator* DualThreadAllocator::CurrentHeap() const
{
    return IsAllocatorMainThread() ? m_MainHeap : m_ThreadHeap;
}

DynamicHeapAllocator* DualThreadAllocator::OtherHeap() const
{
    return IsAllocatorMainThread() ? m_ThreadHeap : m_MainHeap;
}

void* DualThreadAllocator::AllocateSlow(size_t size, size_t align)
{
    if (m_Bucket != nullptr && m_Bucket->CanServe(size, align))
    {
        // AllocateCached has popped the bucket's list of the calling thread through the view
        // when the view holds the bucket's registration (its lists were on first): the list
        // was empty, so only the shared stack is left to try.
        void* p = m_BucketHit.cache.IsValid() ? m_Bucket->AllocateAfterListMiss(size)
                                              : m_Bucket->Allocate(size, align);
        if (p != nullptr)
            return p;
    }
    bool main = IsAllocatorMainThread();
    if (main && m_QueuePending.load(std::memory_order_acquire))
        FlushQueue(kAllocationFlushBlocks);
    if (m_Cache.IsValid() && align <= 16 && size <= kMaxCachedRequest)
    {
        size_t block = CachedRequestBlockSize(size, align);
        if (block <= kMaxCachedBlockSize)
        {
            if (ThreadBlockCache* cache = ThreadBlockCache::Get(m_Cache))
            {
                if (void* p = cache->Pop(CacheClass(block)))
                    return p;
            }
        }
    }
    return main ? m_MainHeap->Allocate(size, align) : m_ThreadHeap->Allocate(size, align);
}

bool DualThreadAllocator::DeallocateCachedLookUp(ThreadBlockCache& cache, void* p)
{
    DynamicHeapAllocator* current = CurrentHeap();
    if (current == nullptr)
        return false;
    // The epoch is read first: a pool given back after the look-up leaves the note stale.
    std::uint64_t epoch = DynamicHeapAllocator::PoolEpoch();
    std::uintptr_t start = current->PublishedPoolOf(p);
    if (start == 0)
        return false;
    cache.OwnRange() = ThreadBlockCache::Range{start + 1, current->GetPoolSize() - 1, epoch};
    return KeepOwnPoolBlock(cache, p);
}

bool DualThreadAllocator::DeallocateToOwnHeap(void* p)
{
    DynamicHeapAllocator* own = CurrentHeap();
    return (own != nullptr && own->TryDeallocate(p)) || TryDeallocateSlow(p);
}

bool DualThreadAllocator::TryDeallocateAfterLookUp(ThreadBlockCache& cache, void* p)
{
    return DeallocateCachedLookUp(cache, p) || TryDeallocateSlow(p);
}

void DualThreadAllocator::EnableThreadCache()
{
    if (!m_Cache.IsValid())
        m_Cache = ThreadBlockCache::Register(this);
    if (m_Bucket != nullptr)
        m_BucketHit = m_Bucket->GetHitView();
}

void DualThreadAllocator::ReturnCachedBlocks(ThreadBlockCache& cache)
{
    for (int c = 0; c < ThreadBlockCache::kClassCount; ++c)
    {
        if (cache.Count(c) == 0)
            continue;
        std::uint32_t count;
        void* last;
        void* block = cache.TakeSome(c, ~std::uint32_t(0), count, last);
        while (block != nullptr)
        {
            void* next = *static_cast<void**>(block);
            // A thread's cache holds blocks of its own heap; this may run on another thread
            // (unregistering), so the heap is found from the block.
            if (m_ThreadHeap != nullptr && m_ThreadHeap->OwnedPoolBlockSize(block) != 0)
                m_ThreadHeap->Deallocate(block);
            else
                m_MainHeap->Deallocate(block);
            block = next;
        }
    }
}

void DualThreadAllocator::EnsureQueue()
{
    if (__atomic_load_n(&m_Queue, __ATOMIC_ACQUIRE) != nullptr)
        return;
    Mutex::AutoLock lock(QueueCreationLock());
    if (m_Queue != nullptr)
        return;
    void* memory =
        malloc_internal(sizeof(DeferredFreeQueue), 16, kMemManager, kAllocateOptionNone, __FILE__, __LINE__);
    if (memory == nullptr)
        return;
    DeferredFreeQueue* queue = new (memory) DeferredFreeQueue();
    queue->target = m_MainHeap;
    queue->storage = m_ThreadHeap;
    __atomic_store_n(&m_Queue, queue, __ATOMIC_RELEASE);
}

void DualThreadAllocator::FlushQueue(size_t maxBlocks)
{
    DeferredFreeQueue* queue = __atomic_load_n(&m_Queue, __ATOMIC_ACQUIRE);
    if (queue == nullptr)
        return;
    Mutex::AutoLock lock(queue->lock);
    const size_t freed = queue->count < maxBlocks ? queue->count : maxBlocks;
    for (size_t i = queue->count - freed; i < queue->count; ++i)
        queue->target->Deallocate(queue->blocks[i]);
    queue->count -= freed;
    // Under the lock every queuing takes: a block queued after this raises the flag again.
    m_QueuePending.store(false, std::memory_order_release);
    m_QueueLeftOver.store(queue->count != 0, std::memory_order_release);
}

bool DualThreadAllocator::TryDeallocateSlow(void* p)
{
    if (p == nullptr)
        return true;
    if (m_Bucket != nullptr && m_Bucket->TryDeallocate(p))
        return true;
    bool main = IsAllocatorMainThread();
    if (m_Cache.IsValid())
    {
        // The same as the fast path, with the calling thread's cache made when missing.
        DynamicHeapAllocator* current = main ? m_MainHeap : m_ThreadHeap;
        size_t block = current != nullptr ? current->OwnedPoolBlockSize(p) : 0;
        if (IsCacheable(block))
        {
            ThreadBlockCache* cache = ThreadBlockCache::Get(m_Cache);
            size_t c = CacheClass(block);
            if (cache != nullptr && cache->Push(c, p))
                return true;
        }
    }
    if (main)
    {
        // A worker's block in a published pool of the thread heap goes there at once: the main
        // heap would search its pools and then, under its lock, its big blocks first (the
        // animation jobs' outputs and clip memory, freed by each animator's teardown).
        if (m_ThreadHeap != nullptr && m_ThreadHeap->PublishedPoolOf(p) != 0)
            return m_ThreadHeap->TryDeallocate(p);
        return m_MainHeap->TryDeallocate(p) || (m_ThreadHeap != nullptr && m_ThreadHeap->TryDeallocate(p));
    }
    if (m_ThreadHeap != nullptr && m_ThreadHeap->TryDeallocate(p))
        return true;
    // Only a block the main heap holds is queued for the main thread; any other block is
    // declined so that the caller can find its real owner (queuing it would lose it).
    if (!m_MainHeap->Contains(p))
        return false;
    EnsureQueue();
    DeferredFreeQueue* queue = __atomic_load_n(&m_Queue, __ATOMIC_ACQUIRE);
    if (queue == nullptr)
        return false;
    Mutex::AutoLock lock(queue->lock);
    if (queue->count + 1 > queue->capacity)
    {
        size_t capacity =
            queue->capacity * 2 > kInitialQueueCapacity ? queue->capacity * 2 : kInitialQueueCapacity;
        void** blocks =
            static_cast<void**>(queue->storage->Reallocate(queue->blocks, capacity * sizeof(void*), 16));
        if (blocks == nullptr)
            return false;
        queue->blocks = blocks;
        queue->capacity = capacity;
    }
    queue->blocks[queue->count++] = p;
    m_QueuePending.store(true, std::memory_order_release);
    return true;
}

void* DualThreadAllocator::Reallocate(void* p, size_t size, size_t align)
{
    if (p == nullptr)
        return Allocate(size, align);
    if (size == 0)
    {
        Deallocate(p);
        return nullptr;
    }
    if (m_Bucket != nullptr && m_Bucket->Contains(p))
    {
        if (m_Bucket->CanServe(size, align))
        {
            if (void* q = m_Bucket->Reallocate(p, size, align))
                return q;
        }
        void* q = Allocate(size, align);
        if (q != nullptr)
        {
            size_t old = m_Bucket->GetPtrSize(p);
            std::memcpy(q, p, old < size ? old : size);
            m_Bucket->Deallocate(p);
        }
        return q;
    }
    DynamicHeapAllocator* current = CurrentHeap();
    if (current->Contains(p))
        return current->Reallocate(p, size, align);
    DynamicHeapAllocator* other = OtherHeap();
    if (other == nullptr || !other->Contains(p))
        return nullptr; // not a block of this allocator
    size_t old = other->GetPtrSize(p);
    void* q = current->Allocate(size, align);
    if (q != nullptr)
    {
        std::memcpy(q, p, old < size ? old : size);
        Deallocate(p);
    }
    return q;
}

bool DualThreadAllocator::Contains(const void* p) const
{
    if (m_Bucket != nullptr && m_Bucket->Contains(p))
        return true;
    DynamicHeapAllocator* current = CurrentHeap();
    DynamicHeapAllocator* other = OtherHeap();
    return (current != nullptr && current->Contains(p)) || (other != nullptr && other->Contains(p));
}

size_t DualThreadAllocator::GetPtrSize(const void* p) const
{
    if (m_Bucket != nullptr && m_Bucket->Contains(p))
        return m_Bucket->GetPtrSize(p);
    for (DynamicHeapAllocator* heap : {CurrentHeap(), OtherHeap()})
        if (heap != nullptr && heap->Contains(p))
            return heap->GetPtrSize(p);
    return 0;
}

bool DualThreadAllocator::CheckIntegrity()
{
    bool ok = m_ThreadHeap == nullptr || m_ThreadHeap->CheckIntegrity();
    if (IsAllocatorMainThread())
        ok = m_MainHeap->CheckIntegrity() && ok;
    return ok;
}

void DualThreadAllocator::ThreadCleanup()
{
    ThreadBlockCache::FlushCallingThread(m_Cache);
    if (!IsAllocatorMainThread())
        return;
    DeferredFreeQueue* queue = __atomic_load_n(&m_Queue, __ATOMIC_ACQUIRE);
    if (queue == nullptr)
        return;
    FlushQueue();
    if (queue->blocks != nullptr)
        queue->storage->Deallocate(queue->blocks);
    __atomic_store_n(&m_Queue, static_cast<DeferredFreeQueue*>(nullptr), __ATOMIC_RELEASE);
    queue->~DeferredFreeQueue();
    free_alloc_internal(queue, kMemManager);
}

void DualThreadAllocator::FrameMaintenance(bool cleanup)
{
    DeferredFreeQueue* queue = __atomic_load_n(&m_Queue, __ATOMIC_ACQUIRE);
    if (queue == nullptr)
        return;
    // The flags are raised under the queue's lock, one with every block queued and the other
    // by a flush that left blocks, and lowered by the flush, so two clear flags mean an empty
    // queue (a block queued meanwhile is the next frame's, as it would be had it come after the
    // flush): most frames take no lock.
    if (cleanup || m_QueuePending.load(std::memory_order_acquire) ||
        m_QueueLeftOver.load(std::memory_order_acquire))
        FlushQueue();
    if (cleanup)
    {
        {
            Mutex::AutoLock lock(queue->lock);
            if (queue->blocks != nullptr)
                queue->storage->Deallocate(queue->blocks);
            queue->blocks = nullptr;
            queue->count = queue->capacity = 0;
        }
        ThreadCleanup();
    }
}

size_t DualThreadAllocator::GetQueuedCount() const
{
    DeferredFreeQueue* queue = __atomic_load_n(&m_Queue, __ATOMIC_ACQUIRE);
    if (queue == nullptr)
        return 0;
    Mutex::AutoLock lock(queue->lock);
    return queue->count;
}

size_t DualThreadAllocator::GetQueueCapacity() const
{
    DeferredFreeQueue* queue = __atomic_load_n(&m_Queue, __ATOMIC_ACQUIRE);
    if (queue == nullptr)
        return 0;
    Mutex::AutoLock lock(queue->lock);
    return queue->capacity;
}

// The figures are the sums of the two heaps; the buckets are counted by the manager apart.
// Cached blocks are still live in their heaps; they are left out of the figures.
size_t DualThreadAllocator::GetUsedBytes() const
{
    size_t used = m_MainHeap->GetUsedBytes() + (m_ThreadHeap != nullptr ? m_ThreadHeap->GetUsedBytes() : 0);
    size_t cachedBytes, cachedCount;
    ThreadBlockCache::Sum(m_Cache, cachedBytes, cachedCount);
    return used > cachedBytes ? used - cachedBytes : 0;
}

size_t DualThreadAllocator::GetReservedBytes() const
{
    return m_MainHeap->GetReservedBytes() + (m_ThreadHeap != nullptr ? m_ThreadHeap->GetReservedBytes() : 0);
}

size_t DualThreadAllocator::GetOverheadBytes() const
{
    return m_MainHeap->GetOverheadBytes() + (m_ThreadHeap != nullptr ? m_ThreadHeap->GetOverheadBytes() : 0);
}

size_t DualThreadAllocator::GetPeakUsedBytes() const
{
    // The sum of the two heaps' peaks: an upper bound of the peak over both.
    return m_MainHeap->GetPeakUsedBytes() + (m_ThreadHeap != nullptr ? m_ThreadHeap->GetPeakUsedBytes() : 0);
}

size_t DualThreadAllocator::GetAllocationCount() const
{
    size_t count =
        m_MainHeap->GetAllocationCount() + (m_ThreadHeap != nullptr ? m_ThreadHeap->GetAllocationCount() : 0);
    size_t cachedBytes, cachedCount;
    ThreadBlockCache::Sum(m_Cache, cachedBytes, cachedCount);
    return count > cachedCount ? count - cachedCount : 0;
}
