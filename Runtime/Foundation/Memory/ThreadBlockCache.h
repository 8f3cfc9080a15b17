#pragma once
// Per-thread free lists in front of a shared allocator. A block freed on a thread is kept in
// that thread's list of its size class and handed out again by the next request of the class
// on the same thread, so the common allocation and free touch no lock, no shared atomic and
// no cache line of another thread. The shared allocator still counts a cached block as live;
// the owner subtracts the cached figures (summed over every thread's cache) from its own.
//
// An owner registers once and gets a slot; each thread's cache of that slot is made on its
// first use and given back to the owner when the thread ends, when the owner asks
// (`FlushCallingThread`, the per-thread clean-up) or when the owner unregisters.

#include <atomic>
#include <cstddef>
#include <cstdint>

class ThreadBlockCache;

// The allocator behind a cache: takes back every block a cache holds, says the size of a
// class's blocks (for the figures) and how many blocks a thread's list of the class keeps.
class ThreadBlockCacheOwner
{
public:
    virtual void ReturnCachedBlocks(ThreadBlockCache& cache) = 0;
    virtual size_t CachedBlockSize(int c) const = 0;
    virtual std::uint32_t CachedBlockLimit(int c) const = 0;

protected:
    ~ThreadBlockCacheOwner() = default;
};

// Cache-line aligned (and made so by Attach): the lists of one thread share no line with
// another thread's, whose writes would otherwise stall every access.
class alignas(64) ThreadBlockCache
{
public:
    static constexpr int kClassCount = 64;
    static constexpr int kSlotCount = 64;

    struct List
    {
        void* head = nullptr;
        // Written only by the owning thread; read by others for the figures.
        std::atomic<std::uint32_t> count{0};
        // The owner's limit for the class, beside the count that is compared with it.
        std::uint32_t limit = 0;
    };

    // A registration: slot kSlotCount means no cache (every slot taken); its thread entry is
    // never set, so the look-ups need no test of their own for it.
    struct Handle
    {
        int slot = kSlotCount;
        std::uint64_t generation = 0;
        // Where the slot's thread entry lies for the look-ups (EntryAt).
        std::intptr_t entry = EntryAt(kSlotCount);
        bool IsValid() const { return unsigned(slot) < unsigned(kSlotCount); }
    };

    // Takes a block of class c, or null when the list is empty.
    void* Pop(size_t c)
    {
        // The list's address is formed once and held in one register for the head and the
        // count; left alone, the compiler keeps the count's address in a second register,
        // which makes the label front's allocation save and restore one.
        List* listAddress = &m_Lists[c];
        asm("" : "+r"(listAddress));
        List& list = *listAddress;
        void* p = list.head;
        if (p == nullptr)
            return nullptr;
        list.head = *static_cast<void**>(p);
        AddToCount(list, std::uint32_t(-1));
        return p;
    }
    // Keeps a block of class c; false (block not kept) when the list holds the owner's limit
    // of blocks (CachedBlockLimit).
    bool Push(size_t c, void* p)
    {
        // One register for the list, as in Pop.
        List* listAddress = &m_Lists[c];
        asm("" : "+r"(listAddress));
        List& list = *listAddress;
        std::uint32_t count = list.count.load(std::memory_order_relaxed);
        if (count >= list.limit)
            return false;
        *static_cast<void**>(p) = list.head;
        list.head = p;
        AddToCount(list, 1);
        return true;
    }
    // Takes up to n blocks from the top of class c's list, as a chain ending at `last` (whose
    // link is null), linked through each block's first word.
    void* TakeSome(int c, std::uint32_t n, std::uint32_t& count, void*& last);
    // Puts a chain of `count` blocks of class c.
    void PutChain(int c, void* first, void* last, std::uint32_t count);
    std::uint32_t Count(int c) const { return m_Lists[c].count.load(std::memory_order_relaxed); }

    // Registration of an owner; Unregister gives every thread's blocks back to the owner when
    // `returnBlocks` is set (else they are dropped, for an owner whose memory goes away), and
    // must run while no other thread uses the owner. A thread's entry of a slot points at its
    // cache of the slot's current owner or is null: Unregister clears every thread's entry and
    // frees the caches, so the look-ups below compare no generation.
    static Handle Register(ThreadBlockCacheOwner* owner);
    static void Unregister(Handle& handle, bool returnBlocks);
    // The calling thread's cache of the owner, made on first use; null without a slot or memory.
    static ThreadBlockCache* Get(const Handle& handle)
    {
        ThreadBlockCache* cache = Find(handle);
        if (__builtin_expect(cache != nullptr, 1))
            return cache;
        return Attach(handle);
    }
    // The calling thread's cache of the owner when it has one already (no call, for fast paths
    // whose slow path calls Get).
    static ThreadBlockCache* Find(const Handle& handle)
    {
#if defined(__x86_64__)
        // One load relative to the thread pointer. Volatile: the statement reads an entry the
        // compiler does not see, so no two of them may be merged across a change of the entry.
        ThreadBlockCache* cache;
        asm volatile("movq %%fs:(%1), %0" : "=r"(cache) : "r"(handle.entry));
        return cache;
#else
        return t_Caches[handle.slot];
#endif
    }
    // Gives the calling thread's blocks of the owner back.
    static void FlushCallingThread(const Handle& handle);
    // The cached bytes and blocks of the owner over every thread.
    static void Sum(const Handle& handle, size_t& bytes, size_t& count);

    // The owner's note of an address range it has found to be its own for this thread (the
    // last one it matched), so that the next free in it is known with one comparison:
    // p - first < span. Valid while `epoch` equals the owner's current epoch, which moves
    // whenever such a range may stop being what it was. A new cache's span is 0: nothing
    // matches.
    struct Range
    {
        std::uintptr_t first = 0;
        std::uintptr_t span = 0;
        std::uint64_t epoch = 0;
    };
    Range& OwnRange() { return m_OwnRange; }

private:
    friend struct ThreadBlockCacheReaper;
    // Only the owning thread writes a count, and other threads only read it, so the update
    // needs no locked read-modify-write: on x86-64 it is one add to memory (which a reader
    // sees whole, before or after), elsewhere a relaxed load and store. The add is kept out of
    // the compiler's sight of the atomic, which would split it into a load and a store.
    static void AddToCount(List& list, std::uint32_t delta)
    {
#if defined(__x86_64__)
        static_assert(sizeof(list.count) == sizeof(std::uint32_t), "the count is a plain 32-bit word");
        asm("addl %1, %0" : "+m"(*reinterpret_cast<std::uint32_t*>(&list.count)) : "ri"(delta) : "cc");
#else
        list.count.store(list.count.load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
#endif
    }

    static ThreadBlockCache* Attach(const Handle& handle);
    // A slot's thread entry for Find: on x86-64 its offset from the thread pointer, the same
    // on every thread since the entries are initial-exec thread-locals (in the static block).
    static std::intptr_t EntryAt(int slot)
    {
#if defined(__x86_64__)
        std::uintptr_t threadPointer;
        asm("movq %%fs:0, %0" : "=r"(threadPointer));
        return std::intptr_t(reinterpret_cast<std::uintptr_t>(&t_Caches[slot]) - threadPointer);
#else
        return slot;
#endif
    }
    // Destroys the cache and gives its memory back (its blocks are the owner's again, or gone
    // with it).
    void Free();

    List m_Lists[kClassCount];
    Range m_OwnRange;
    std::uint64_t m_Generation = 0; // the owner's generation
    int m_Slot = -1;
    ThreadBlockCache* m_NextInSlot = nullptr;
    ThreadBlockCache** m_Entry = nullptr; // the owning thread's entry pointing here
    void* m_Memory = nullptr;             // the system block holding this cache

    // __thread: a plain array needs no initialisation check on each access. The last entry
    // (an invalid handle's) stays null.
    static __thread ThreadBlockCache* t_Caches[kSlotCount + 1] __attribute__((tls_model("initial-exec")));
};
