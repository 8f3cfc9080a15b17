/*
 * Keeps the registry that ties owners to slots, and creates, drains and frees the per-thread
 * caches that hang off each slot. Register claims a slot under a fresh generation; Attach then
 * makes the calling thread's cache, links it into the slot's list and sets the thread's entry. A
 * cache goes away when its thread ends, through the reaper, or when its owner unregisters. The
 * registry lock covers the slots and their lists and is held during owner callbacks, while Pop and
 * Push work without it on the cache's own thread.
 */
#include "Runtime/Foundation/Memory/ThreadBlockCache.h"

#include "Runtime/Foundation/Memory/BaseAllocator.h"
#include "Runtime/Foundation/Threads/Mutex.h"

#include <new>

__thread ThreadBlockCache* ThreadBlockCache::t_Caches[kSlotCount + 1]
    __attribute__((tls_model("initial-exec"))) = {};

namespace
{
// System blocks are 16-byte aligned: room to align a cache to its line.
constexpr size_t kCacheBlockBytes = sizeof(ThreadBlockCache) + alignof(ThreadBlockCache) - 16;

// A free slot has a null owner and generation 0. Registered generations start at 1, so the handle
// of a departed owner matches neither a free slot nor a reused one.
struct SlotRecord
{
    ThreadBlockCacheOwner* owner = nullptr;
    std::uint64_t generation = 0;
    ThreadBlockCache* caches = nullptr; // linked through m_NextInSlot
};

struct Registry
{
    Mutex lock;
    SlotRecord slots[ThreadBlockCache::kSlotCount];
    std::uint64_t nextGeneration = 1;
};

// Never destroyed: threads that end after static destruction still give their caches back.
Registry& GetRegistry()
{
    alignas(Registry) static unsigned char storage[sizeof(Registry)];
    static Registry* registry = new (storage) Registry();
    return *registry;
}
} // namespace

namespace
{
// Set once the ending thread's caches are gone: frees made by later thread-exit code go
// straight to the shared allocators.
__attribute__((tls_model("initial-exec"))) thread_local bool t_Reaped = false;
} // namespace

// Gives the ending thread's caches back to their owners and frees them.
struct ThreadBlockCacheReaper
{
    bool armed = false;
    ~ThreadBlockCacheReaper()
    {
        // Set before any cache is given back, so that Attach makes no new cache on this thread
        // from here on.
        t_Reaped = true;
        Registry& registry = GetRegistry();
        // Held for the whole walk: it keeps Unregister from freeing the same caches, and Sum from
        // reading one that is being freed.
        Mutex::AutoLock lock(registry.lock);
        for (int slot = 0; slot < ThreadBlockCache::kSlotCount; ++slot)
        {
            ThreadBlockCache* cache = ThreadBlockCache::t_Caches[slot];
            if (cache == nullptr)
                continue;
            ThreadBlockCache::t_Caches[slot] = nullptr;
            SlotRecord& record = registry.slots[slot];
            if (cache->m_Generation == record.generation) // always, while the entry is set
            {
                record.owner->ReturnCachedBlocks(*cache);
                // Walks the links themselves and not the caches, so that removing the first cache
                // and a later one is the same assignment.
                for (ThreadBlockCache** link = &record.caches; *link != nullptr;
                     link = &(*link)->m_NextInSlot)
                {
                    if (*link == cache)
                    {
                        *link = cache->m_NextInSlot;
                        break;
                    }
                }
            }
            cache->Free();
        }
    }
};

namespace
{
// The first touch of this object on a thread, the write in Attach, is what gets its destructor run
// at thread exit. Threads that never attach a cache pay nothing.
thread_local ThreadBlockCacheReaper t_Reaper;
} // namespace

void ThreadBlockCache::Free()
{
    // Read before the destructor ends the object's life. The system block must be freed by its own
    // start, which can lie up to 48 bytes below the aligned cache.
    void* memory = m_Memory;
    this->~ThreadBlockCache();
    SystemFree(memory, kCacheBlockBytes);
}

// Cuts the first n blocks off in one piece. From A, B, C with n = 2 it returns A with last = B and
// count = 2, leaves C as the head and ends B's link with null. An empty list or n = 0 gives null
// and a count of 0.
void* ThreadBlockCache::TakeSome(int c, std::uint32_t n, std::uint32_t& count, void*& last)
{
    List& list = m_Lists[c];
    void* head = list.head;
    last = nullptr;
    count = 0;
    for (void* p = head; p != nullptr && count < n; p = *static_cast<void**>(p))
    {
        last = p;
        ++count;
    }
    if (last == nullptr)
        return nullptr;
    list.head = *static_cast<void**>(last);
    // A separate load and store is enough, because no other thread may be changing this list at
    // the same time.
    list.count.store(list.count.load(std::memory_order_relaxed) - count, std::memory_order_relaxed);
    *static_cast<void**>(last) = nullptr;
    return head;
}

// The chain needs at least one block, since last is written through. The limit is not checked
// here, unlike in Push, so keeping within it is up to the caller.
void ThreadBlockCache::PutChain(int c, void* first, void* last, std::uint32_t count)
{
    List& list = m_Lists[c];
    *static_cast<void**>(last) = list.head;
    list.head = first;
    list.count.store(list.count.load(std::memory_order_relaxed) + count, std::memory_order_relaxed);
}

// Takes the first free slot and stores the owner's address, so the owner must stay alive until
// Unregister. With all 64 slots taken the handle returned is invalid, and Get then gives null.
ThreadBlockCache::Handle ThreadBlockCache::Register(ThreadBlockCacheOwner* owner)
{
    Registry& registry = GetRegistry();
    Mutex::AutoLock lock(registry.lock);
    Handle handle;
    for (int slot = 0; slot < kSlotCount; ++slot)
    {
        SlotRecord& record = registry.slots[slot];
        if (record.owner != nullptr)
            continue;
        record.owner = owner;
        record.generation = registry.nextGeneration++;
        record.caches = nullptr;
        handle.slot = slot;
        handle.generation = record.generation;
        handle.entry = EntryAt(slot);
        break;
    }
    return handle;
}

void ThreadBlockCache::Unregister(Handle& handle, bool returnBlocks)
{
    if (!handle.IsValid())
        return;
    Registry& registry = GetRegistry();
    Mutex::AutoLock lock(registry.lock);
    SlotRecord& record = registry.slots[handle.slot];
    // A mismatch means the slot has passed on, so its present owner's caches are left alone.
    if (record.generation == handle.generation)
    {
        // No thread uses the owner now: each thread's entry is cleared (a thread that ended
        // has unlinked its cache already) and the cache freed, so that a later owner of the
        // slot starts from a null entry.
        for (ThreadBlockCache* cache = record.caches; cache != nullptr;)
        {
            // Read first, because Free destroys the cache that holds the link.
            ThreadBlockCache* next = cache->m_NextInSlot;
            if (returnBlocks)
                record.owner->ReturnCachedBlocks(*cache);
            *cache->m_Entry = nullptr;
            cache->Free();
            cache = next;
        }
        // Clears owner and generation together, which frees the slot and makes remaining copies of
        // the handle stale.
        record = SlotRecord();
    }
    // The caller's handle becomes invalid, so a second Unregister with it does nothing.
    handle = Handle();
}

ThreadBlockCache* ThreadBlockCache::Attach(const Handle& handle)
{
    if (!handle.IsValid())
        return nullptr;
    Registry& registry = GetRegistry();
    Mutex::AutoLock lock(registry.lock);
    SlotRecord& record = registry.slots[handle.slot];
    if (record.generation != handle.generation || record.owner == nullptr || t_Reaped)
        return nullptr;
    if (ThreadBlockCache* cache = t_Caches[handle.slot])
        return cache; // linked to the current owner (a null entry is the only other state)
    void* memory = SystemAllocate(kCacheBlockBytes);
    if (memory == nullptr)
        return nullptr;
    // Rounds up to the 64-byte line: 0x1010 becomes 0x1040, a shift of 48 bytes, the most a
    // 16-byte aligned block can need and what kCacheBlockBytes adds.
    std::uintptr_t at = (reinterpret_cast<std::uintptr_t>(memory) + alignof(ThreadBlockCache) - 1) &
                        ~std::uintptr_t(alignof(ThreadBlockCache) - 1);
    ThreadBlockCache* cache = new (reinterpret_cast<void*>(at)) ThreadBlockCache();
    cache->m_Memory = memory;
    // Limits are copied once, so an owner that changes its limits later affects only caches made
    // after that.
    for (int c = 0; c < kClassCount; ++c)
        cache->m_Lists[c].limit = record.owner->CachedBlockLimit(c);
    cache->m_Slot = handle.slot;
    cache->m_Generation = handle.generation;
    cache->m_Entry = &t_Caches[handle.slot];
    // Linked under the lock, so that Sum and Unregister can reach this cache from other threads.
    cache->m_NextInSlot = record.caches;
    record.caches = cache;
    t_Caches[handle.slot] = cache;
    t_Reaper.armed = true; // makes the thread's reaper run at its end
    return cache;
}

// Empties the calling thread's cache through the owner but leaves it attached, so the thread can
// go on using it.
void ThreadBlockCache::FlushCallingThread(const Handle& handle)
{
    if (!handle.IsValid())
        return;
    // The entry belongs to this thread, so it can be read before taking the lock; a thread without
    // a cache returns early.
    ThreadBlockCache* cache = t_Caches[handle.slot];
    if (cache == nullptr || cache->m_Generation != handle.generation)
        return;
    Registry& registry = GetRegistry();
    Mutex::AutoLock lock(registry.lock);
    SlotRecord& record = registry.slots[handle.slot];
    if (record.generation == handle.generation && record.owner != nullptr)
        record.owner->ReturnCachedBlocks(*cache);
}

void ThreadBlockCache::Sum(const Handle& handle, size_t& bytes, size_t& count)
{
    // An invalid or stale handle reports zeros.
    bytes = count = 0;
    if (!handle.IsValid())
        return;
    Registry& registry = GetRegistry();
    Mutex::AutoLock lock(registry.lock);
    SlotRecord& record = registry.slots[handle.slot];
    if (record.generation != handle.generation)
        return;
    // Sizes are asked for once per class and not again for each cache.
    size_t classSize[kClassCount];
    for (int c = 0; c < kClassCount; ++c)
        classSize[c] = record.owner->CachedBlockSize(c);
    for (ThreadBlockCache* cache = record.caches; cache != nullptr; cache = cache->m_NextInSlot)
    {
        for (int c = 0; c < kClassCount; ++c)
        {
            // Owning threads may change their counts during the walk, so the totals are a snapshot
            // of each list at a slightly different moment. Three cached blocks of a 64-byte class
            // add 3 to count and 192 to bytes.
            size_t n = cache->Count(c);
            count += n;
            bytes += n * classSize[c];
        }
    }
}
