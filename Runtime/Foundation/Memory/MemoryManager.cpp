#include "Runtime/Foundation/Memory/MemoryManager.h"

#include "Platform/Win32/Heap.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Memory/BaseAllocator.h"
#include "Runtime/Foundation/Memory/BucketAllocator.h"
#include "Runtime/Foundation/Memory/DualThreadAllocator.h"
#include "Runtime/Foundation/Memory/DynamicHeapAllocator.h"
#include "Runtime/Foundation/Memory/StackAllocator.h"
#include "Runtime/Foundation/Memory/TLSAllocator.h"
#include "Runtime/Foundation/Memory/TempJobAllocator.h"
#include "Runtime/Foundation/Threads/Thread.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <unistd.h>

// ---------------------------------------------------------------------------------------
// The manager and its standard allocators live in one static arena: building them makes
// no heap allocation and relies on no other static object being constructed.

namespace
{
// The dynamic heaps of the set, in construction order.
enum StandardHeap
{
    kDefaultMain,
    kDefaultThread,
    kGfxMain,
    kGfxThread,
    kCacheObjectsMain,
    kCacheObjectsThread,
    kTypeTreeMain,
    kTypeTreeThread,
    kProfilerMain,
    kProfilerThread,
    kStandardHeapCount
};

// The dual-thread allocators at list indices 0, 2, 3, 4 and 5.
enum StandardDual
{
    kDualDefault,
    kDualGfx,
    kDualCacheObjects,
    kDualTypeTree,
    kDualProfiler,
    kStandardDualCount
};

template <typename T> struct alignas(T) Slot
{
    unsigned char bytes[sizeof(T)];
};

struct ManagerArena
{
    Slot<MemoryManager> manager;
    Slot<DynamicHeapAllocator> fallback;
    Slot<BucketAllocator> bucket;
    Slot<DynamicHeapAllocator> heaps[kStandardHeapCount];
    Slot<DualThreadAllocator> duals[kStandardDualCount];
    Slot<TLSAllocator> tls;
    Slot<TempJobAllocator> tempJob;
};
ManagerArena g_Arena;

std::atomic<MemoryManager*> g_Manager{nullptr};
std::atomic<bool> g_BuildLock{false};

thread_local size_t t_RequestedStackSize = 0;

bool IsMainThread()
{
    if (Thread::mainThreadId != 0)
        return Thread::CurrentThreadIsMainThread();
    // Before the run-time initialisation records the main thread: the process's first thread.
    return gettid() == getpid();
}

inline BaseAllocator* ThreadStackAllocator()
{
    return TLSAllocator::GetCurrent();
}

// ((align - 1) | 15) + 1 makes every block at least 16-byte aligned and keeps power-of-two
// alignments above 16; 0 counts as 1 and any other value rounds up to a power of two.
inline size_t NormaliseAlignment(size_t align)
{
    if (__builtin_expect(align <= 16, 1))
        return 16;
    size_t a = ((align - 1) | 15) + 1;
    if ((a & (a - 1)) != 0)
        a = size_t(1) << (64 - __builtin_clzll(a));
    return a;
}

inline bool IsTemporaryLabel(int id)
{
    return id == kMemTempAllocId || id == kMemTempJobAllocId || id == kMemTempOverflowId;
}

thread_local bool t_ReportingOutOfMemory = false;

// Per label: its allocator when that is a dual-thread allocator with per-thread lists (the
// front then takes their hit paths inline), else null; null for every label while the manager
// is not active and for kMemTempAlloc. Beside the manager rather than in it, at a fixed
// address: the front's hit path follows no manager pointer.
DualThreadAllocator* g_CachedAllocatorOfLabel[kMemLabelCount] = {};
} // namespace

namespace
{
__attribute__((noinline)) MemoryManager& BuildMemoryManager()
{
    MemoryManager* manager;
    while (g_BuildLock.exchange(true, std::memory_order_acquire))
    {
    }
    manager = g_Manager.load(std::memory_order_relaxed);
    if (manager == nullptr)
    {
        InitializeMemoryLabels();
        manager = new (g_Arena.manager.bytes) MemoryManager();
        g_Manager.store(manager, std::memory_order_release);
    }
    g_BuildLock.store(false, std::memory_order_release);
    return *manager;
}

inline MemoryManager& Manager()
{
    MemoryManager* manager = g_Manager.load(std::memory_order_acquire);
    if (__builtin_expect(manager != nullptr, 1))
        return *manager;
    return BuildMemoryManager();
}
} // namespace

MemoryManager& GetMemoryManager()
{
    return Manager();
}

// Set on the thread that built the allocator set: the one thread that allocates from the
// main-thread heaps. A fixed identity (not the changeable main-thread record) keeps the
// heaps that take no lock to one thread, whatever a caller records later.
__thread bool g_IsAllocatorMainThread __attribute__((tls_model("initial-exec"))) = false;

MemoryManager::MemoryManager()
    : m_Labels{}, m_Allocators{}, m_MainAllocators{}, m_ThreadAllocators{}, m_NumAllocators(0),
      m_BucketAllocator(nullptr), m_TempAllocator(nullptr), m_FallbackAllocator(nullptr),
      m_IsInitialized(false), m_IsActive(false)
{
    // "ALLOC_FALLBACK": serves everything before set-up and after shutdown.
    m_FallbackAllocator =
        new (g_Arena.fallback.bytes) DynamicHeapAllocator(1048576, 0, true, nullptr, "ALLOC_FALLBACK");
    RouteAllLabelsTo(m_FallbackAllocator);
}

MemoryManager::~MemoryManager() = default;

void MemoryManager::RouteAllLabelsTo(BaseAllocator* allocator)
{
    for (DualThreadAllocator*& cached : g_CachedAllocatorOfLabel)
        cached = nullptr;
    for (LabelInfo& info : m_Labels)
    {
        info.allocator = allocator;
        info.flags = 0;
    }
}

BaseAllocator* MemoryManager::GetAllocatorAt(int index) const
{
    return index >= 0 && index < m_NumAllocators ? m_Allocators[index] : nullptr;
}

BaseAllocator* MemoryManager::GetAllocator(MemLabelId label)
{
    unsigned id = unsigned(label.identifier);
    if (id < unsigned(kMemLabelCount))
        return m_Labels[id].allocator;
    // Identifiers above 114 address custom allocators; nothing installs one.
    return nullptr;
}

void MemoryManager::InitializeAllocators()
{
    if (m_IsInitialized)
        return;
    g_IsAllocatorMainThread = true;
    // The thread's heap changes: its notes of its heap's pools are dropped.
    DynamicHeapAllocator::AdvancePoolEpoch();
    BucketAllocator* bucket = new (g_Arena.bucket.bytes) BucketAllocator("ALLOC_BUCKET", 16, 8, 4194304, 1);
    m_BucketAllocator = bucket;

    auto heap = [](StandardHeap which, size_t poolSize, size_t splitSize, bool threadSafe, const char* name)
    {
        return new (g_Arena.heaps[which].bytes)
            DynamicHeapAllocator(poolSize, splitSize, threadSafe, nullptr, name);
    };
    auto dual = [&](StandardDual which, const char* name, DynamicHeapAllocator* mainHeap,
                    DynamicHeapAllocator* threadHeap, int index)
    {
        DualThreadAllocator* allocator =
            new (g_Arena.duals[which].bytes) DualThreadAllocator(name, bucket, mainHeap, threadHeap);
        m_Allocators[index] = allocator;
        m_MainAllocators[index] = mainHeap;
        m_ThreadAllocators[index] = threadHeap;
        return allocator;
    };

    DynamicHeapAllocator* defaultMain = heap(kDefaultMain, 4194304, 1024, false, "ALLOC_DEFAULT_MAIN");
    DynamicHeapAllocator* defaultThread = heap(kDefaultThread, 1048576, 1024, true, "ALLOC_DEFAULT_THREAD");
    DualThreadAllocator* defaultAlloc = dual(kDualDefault, "ALLOC_DEFAULT", defaultMain, defaultThread, 0);
    m_TempAllocator = new (g_Arena.tls.bytes) TLSAllocator("ALLOC_TEMP_THREAD");
    TempJobAllocator* tempJob = new (g_Arena.tempJob.bytes) TempJobAllocator(1048576, 64, "ALLOC_TEMP_JOB");
    m_Allocators[1] = tempJob;
    DynamicHeapAllocator* gfxMain = heap(kGfxMain, 4194304, 0, false, "ALLOC_GFX_MAIN");
    DynamicHeapAllocator* gfxThread = heap(kGfxThread, 1048576, 0, true, "ALLOC_GFX_THREAD");
    DualThreadAllocator* gfx = dual(kDualGfx, "ALLOC_GFX", gfxMain, gfxThread, 2);
    DualThreadAllocator* cacheObjects =
        dual(kDualCacheObjects, "ALLOC_CACHEOBJECTS",
             heap(kCacheObjectsMain, 8388608, 0, false, "ALLOC_CACHEOBJECTS_MAIN"),
             heap(kCacheObjectsThread, 2097152, 0, true, "ALLOC_CACHEOBJECTS_THREAD"), 3);
    DualThreadAllocator* typeTree =
        dual(kDualTypeTree, "ALLOC_TYPETREE", heap(kTypeTreeMain, 4194304, 0, false, "ALLOC_TYPETREE_MAIN"),
             heap(kTypeTreeThread, 1048576, 0, true, "ALLOC_TYPETREE_THREAD"), 4);
    DualThreadAllocator* profiler =
        dual(kDualProfiler, "ALLOC_PROFILER", heap(kProfilerMain, 4194304, 0, false, "ALLOC_PROFILER_MAIN"),
             heap(kProfilerThread, 4194304, 0, true, "ALLOC_PROFILER_THREAD"), 5);
    m_NumAllocators = 6;
    // Small blocks churned on one thread stay on that thread: no lock and no shared atomic in
    // the common allocation and free (ThreadBlockCache.h).
    bucket->EnableThreadCache();
    for (DualThreadAllocator* allocator : {defaultAlloc, gfx, cacheObjects, typeTree, profiler})
        allocator->EnableThreadCache();

    RouteAllLabelsTo(defaultAlloc);
    // kMemTempAlloc goes to the calling thread's stack allocator (see Allocate).
    m_Labels[kMemTempAllocId].allocator = m_TempAllocator;
    m_Labels[kMemTempJobAllocId].allocator = tempJob;
    for (int id : {kMemDynamicGeometryId, kMemVertexDataId, kMemImmediateGeometryId, kMemGeometryId,
                   kMemBatchedGeometryId, kMemTextureId})
        m_Labels[id].allocator = gfx;
    for (int id : {kMemTextureCacheId, kMemSerializationId, kMemFileId})
        m_Labels[id].allocator = cacheObjects;
    m_Labels[kMemTypeTreeId].allocator = typeTree;
    for (int id : {kMemProfilerId, kMemMemoryProfilerId, kMemMemoryProfilerStringId})
        m_Labels[id].allocator = profiler;
    m_Labels[kMemThreadId].allocator = defaultThread;
    m_Labels[kMemGfxThreadId].allocator = gfxThread;
    for (int id : {kMemTempAllocId, kMemTempJobAllocId, kMemTempOverflowId})
        m_Labels[id].flags |= kLabelTemporaryFlag;
    for (int id = 0; id < kMemLabelCount; ++id)
    {
        for (DualThreadAllocator* allocator : {defaultAlloc, gfx, cacheObjects, typeTree, profiler})
            if (m_Labels[id].allocator == allocator && allocator->HasThreadCache() &&
                allocator->HasGranule16Bucket())
                g_CachedAllocatorOfLabel[id] = allocator;
    }

    m_IsInitialized = true;
    m_IsActive = true;
}

// ---------------------------------------------------------------------------------------
// Allocation, reallocation, deallocation

// The fast paths below take only what the common case needs: a label whose dual-thread
// allocator's per-thread list serves the request or takes the block, inline and without a
// call (the misses end in a tail call, so the hit path saves no register either). Everything
// else goes to the out-of-line paths, which run the full order.

// Inline (vague linkage), so that the front functions below take the fast path without a call
// of their own even in position-independent code.
struct MemoryManagerFront
{
    // True for a request that Allocate offers to the label's lists: sizes 1 to the
    // largest the lists keep (size 0 is served as 1 by the full path), alignment 16 or less.
    __attribute__((always_inline)) static bool OffersToLists(size_t size, size_t align, unsigned id)
    {
        return size - 1 < DualThreadAllocator::kMaxCachedRequest && id < unsigned(kMemLabelCount) &&
               align <= 16;
    }

    // The whole allocation: the label's per-thread list when it serves the request, else one
    // of the misses below, reached by a jump.
    __attribute__((always_inline)) static void* Allocate(size_t size, size_t align, MemLabelId label,
                                                         int allocateOptions, const char* file, int line)
    {
        unsigned id = unsigned(label.identifier);
        if (__builtin_expect(OffersToLists(size, align, id), 1))
        {
            // Null while the manager is not active and for kMemTempAlloc.
            if (DualThreadAllocator* allocator = g_CachedAllocatorOfLabel[id])
            {
                if (void* p = allocator->AllocateCached16(size))
                    return p;
                return ListMiss(allocator, size, label, allocateOptions, file, line);
            }
        }
        return AllocateMiss(size, align, label, allocateOptions, file, line);
    }

    // The whole free: the label's per-thread list when it takes the block, else the pool
    // look-up or the full path, each reached by a jump (the hit keeps no frame).
    __attribute__((always_inline)) static void Deallocate(void* ptr, MemLabelId label)
    {
        unsigned id = unsigned(label.identifier);
        if (__builtin_expect(id < unsigned(kMemLabelCount), 1))
        {
            if (DualThreadAllocator* allocator = g_CachedAllocatorOfLabel[id])
            {
                ThreadBlockCache* cache;
                DualThreadAllocator::CachedFree step = allocator->DeallocateCachedStep(ptr, cache);
                if (step == DualThreadAllocator::CachedFree::kKept)
                    return;
                if (step == DualThreadAllocator::CachedFree::kLookUp)
                    return DeallocateLookUp(allocator, *cache, ptr, label);
                if (step == DualThreadAllocator::CachedFree::kOwnHeap)
                    return DeallocateToOwnHeap(allocator, ptr, label);
            }
        }
        DeallocateMiss(ptr, label);
    }
    __attribute__((noinline)) static void DeallocateToOwnHeap(DualThreadAllocator* allocator, void* ptr,
                                                             MemLabelId label)
    {
        if (!allocator->DeallocateToOwnHeap(ptr))
            DeallocateMiss(ptr, label);
    }
    __attribute__((noinline)) static void DeallocateLookUp(DualThreadAllocator* allocator,
                                                          ThreadBlockCache& cache, void* ptr, MemLabelId label)
    {
        if (!allocator->DeallocateCachedLookUp(cache, ptr))
            DeallocateMiss(ptr, label);
    }

    struct FailedRequest
    {
        size_t size;
        MemLabelId label;
        int allocateOptions;
        const char* file;
        int line;
    };
    // A request that the label's lists were offered and could not serve continues in the
    // label's dual-thread allocator: the size needs no adjustment, the alignment is 16 once
    // normalised, and the allocator is the label's (the table is null for every label while
    // the manager is not active), so the full path would only repeat the checks and the
    // lists' look-ups before reaching it through a virtual call.
    __attribute__((noinline)) static void* ListMiss(DualThreadAllocator* allocator, size_t size,
                                                    MemLabelId label, int allocateOptions, const char* file,
                                                    int line)
    {
        // The request is kept in memory for the report: nothing stays in a register across
        // the call into the heap, so the common case saves and restores none.
        FailedRequest request{size, label, allocateOptions, file, line};
        asm volatile("" : : "m"(request));
        if (void* p = allocator->AllocateAfterListMiss(size))
            return p;
        return ListMissFailed(request);
    }
    __attribute__((noinline, cold)) static void* ListMissFailed(const FailedRequest& request)
    {
        return Manager().AllocationFailed(request.size, 16, request.label, request.allocateOptions,
                                          request.file, request.line);
    }
    // Every other request: the full path, with the arguments of malloc_internal.
    __attribute__((noinline)) static void* AllocateMiss(size_t size, size_t align, MemLabelId label,
                                                        int allocateOptions, const char* file, int line)
    {
        return Manager().AllocateUncached(size, align, label, allocateOptions, file, line);
    }
    __attribute__((noinline)) static void DeallocateMiss(void* ptr, MemLabelId label)
    {
        Manager().DeallocateUncached(ptr, label);
    }
};

void* MemoryManager::AllocateUncached(size_t size, size_t align, MemLabelId label, int allocateOptions,
                                      const char* file, int line)
{
    size = size != 0 ? size : 1;
    align = NormaliseAlignment(align);
    unsigned id = unsigned(label.identifier);
    if (__builtin_expect(m_IsActive && id < unsigned(kMemLabelCount) && id != unsigned(kMemTempAllocId), 1))
    {
        void* p = m_Labels[id].allocator->Allocate(size, align);
        if (__builtin_expect(p != nullptr, 1))
            return p;
        return AllocationFailed(size, align, label, allocateOptions, file, line);
    }
    return AllocateSlow(size, align, label, allocateOptions, file, line);
}

void MemoryManager::DeallocateUncached(void* ptr, MemLabelId label)
{
    if (ptr == nullptr)
        return;
    unsigned id = unsigned(label.identifier);
    if (__builtin_expect(m_IsActive && id < unsigned(kMemLabelCount) && id != unsigned(kMemTempAllocId), 1))
    {
        if (__builtin_expect(m_Labels[id].allocator->TryDeallocate(ptr), 1))
            return;
        DeallocateAnywhere(ptr);
        return;
    }
    DeallocateSlow(ptr, label);
}

void* MemoryManager::Allocate(size_t size, size_t align, MemLabelId label, int allocateOptions,
                              const char* file, int line)
{
    return MemoryManagerFront::Allocate(size, align, label, allocateOptions, file, line);
}

void* MemoryManager::AllocationFailed(size_t size, size_t align, MemLabelId label, int allocateOptions,
                                      const char* file, int line)
{
    if ((allocateOptions & kAllocateOptionReturnNullIfOutOfMemory) == 0)
        ReportOutOfMemory(size, align, label, line, file);
    return nullptr;
}

void* MemoryManager::AllocateSlow(size_t size, size_t align, MemLabelId label, int allocateOptions,
                                  const char* file, int line)
{
    if (!m_IsActive)
        return m_FallbackAllocator->Allocate(size, align);
    if (label.identifier == kMemTempAllocId)
    {
        BaseAllocator* stack = ThreadStackAllocator();
        if (stack != nullptr)
        {
            if (void* p = stack->Allocate(size, align))
                return p;
        }
        label = MemLabelId(kMemDefaultId);
    }
    BaseAllocator* allocator = GetAllocator(label);
    void* p = allocator != nullptr ? allocator->Allocate(size, align) : nullptr;
    if (p == nullptr)
        return AllocationFailed(size, align, label, allocateOptions, file, line);
    return p;
}

void MemoryManager::Deallocate(void* ptr, MemLabelId label)
{
    MemoryManagerFront::Deallocate(ptr, label);
}

void MemoryManager::DeallocateSlow(void* ptr, MemLabelId label)
{
    if (!m_IsActive)
    {
        DeallocateAnywhere(ptr);
        return;
    }
    if (label.identifier == kMemTempAllocId)
    {
        BaseAllocator* stack = ThreadStackAllocator();
        if (stack != nullptr && stack->TryDeallocate(ptr))
            return;
        label = MemLabelId(kMemDefaultId);
    }
    BaseAllocator* allocator = GetAllocator(label);
    if (allocator != nullptr && allocator->TryDeallocate(ptr))
        return;
    DeallocateAnywhere(ptr);
}

BaseAllocator* MemoryManager::FindOwningAllocator(const void* ptr)
{
    if (ptr == nullptr)
        return nullptr;
    for (int i = 0; i < m_NumAllocators; ++i)
    {
        BaseAllocator* allocator = m_Allocators[i];
        if (allocator->IsUsableOnCurrentThread() && allocator->Contains(ptr))
            return allocator;
    }
    if (m_FallbackAllocator->Contains(ptr))
        return m_FallbackAllocator;
    if (m_TempAllocator != nullptr && m_TempAllocator->Contains(ptr))
        return m_TempAllocator;
    return nullptr;
}

void MemoryManager::DeallocateAnywhere(void* ptr)
{
    if (BaseAllocator* owner = FindOwningAllocator(ptr))
    {
        owner->Deallocate(ptr);
        return;
    }
    // No allocator claims the block. A block of our system heap (one made by SystemAllocate,
    // or one whose allocator was torn down at shutdown) is released there; anything else is
    // not ours to free: the C runtime would abort on it.
    win32::AlignedHeapBlockInfo info;
    if (win32::GetAlignedHeapBlockInfo(ptr, &info))
    {
        if (info.ownerTag == 0)
            SystemFree(ptr, info.size); // keeps the system-bytes counter right
        else
            win32::AlignedFreeOwnBlock(ptr, info);
        return;
    }
    if (m_IsActive)
    {
        char message[128];
        std::snprintf(message, sizeof(message), "Trying to free a pointer no allocator owns: %p", ptr);
        ErrorString(message);
    }
}

void* MemoryManager::Reallocate(void* ptr, size_t size, size_t align, MemLabelId label, int allocateOptions,
                                const char* file, int line)
{
    if (ptr == nullptr)
        return Allocate(size, align, label, allocateOptions, file, line);
    if (size == 0)
    {
        Deallocate(ptr, label);
        return nullptr;
    }
    align = NormaliseAlignment(align);

    BaseAllocator* allocator;
    if (!m_IsActive)
        allocator = m_FallbackAllocator;
    else if (label.identifier == kMemTempAllocId && ThreadStackAllocator() == nullptr)
    {
        label = MemLabelId(kMemDefaultId);
        allocator = GetAllocator(label);
    }
    else if (label.identifier == kMemTempAllocId)
        allocator = ThreadStackAllocator();
    else
        allocator = GetAllocator(label);

    if (allocator != nullptr && allocator->Contains(ptr))
    {
        void* p = allocator->Reallocate(ptr, size, align);
        if (p != nullptr || !m_IsActive)
            return p;
        if (IsTemporaryLabel(label.identifier))
            return Reallocate(ptr, size, align, MemLabelId(kMemDefaultId), allocateOptions, file, line);
        if ((allocateOptions & kAllocateOptionReturnNullIfOutOfMemory) == 0)
            ReportOutOfMemory(size, align, label, line, file);
        return nullptr;
    }

    // Move the block: the label's allocator does not hold it.
    size_t oldSize;
    if (BaseAllocator* owner = FindOwningAllocator(ptr))
        oldSize = owner->GetPtrSize(ptr);
    else if (win32::IsAlignedHeapBlock(ptr))
        oldSize = win32::AlignedMsize(ptr);
    else
    {
        ErrorString("Trying to reallocate a pointer no allocator owns");
        return nullptr;
    }
    void* p = Allocate(size, align, label, allocateOptions, file, line);
    if (p == nullptr)
        return nullptr;
    std::memcpy(p, ptr, oldSize < size ? oldSize : size);
    DeallocateAnywhere(ptr);
    return p;
}

// ---------------------------------------------------------------------------------------
// The allocation front (kept beside the manager so its fast path inlines)

void* malloc_internal(size_t size, size_t align, MemLabelId label, int allocateOptions, const char* file,
                      int line)
{
    return MemoryManagerFront::Allocate(size, align, label, allocateOptions, file, line);
}

void* calloc_internal(size_t count, size_t size, size_t align, MemLabelId label, int allocateOptions,
                      const char* file, int line)
{
    size_t total;
    // An overflowing product is a request no heap can serve.
    if (__builtin_mul_overflow(count, size, &total))
        total = SIZE_MAX;
    void* p = Manager().Allocate(total, align, label, allocateOptions, file, line);
    if (p != nullptr)
        std::memset(p, 0, total);
    return p;
}

void* realloc_internal(void* ptr, size_t size, size_t align, MemLabelId label, int allocateOptions,
                       const char* file, int line)
{
    return Manager().Reallocate(ptr, size, align, label, allocateOptions, file, line);
}

void free_alloc_internal(void* ptr, MemLabelId label)
{
    // Null is taken by no list and ignored by the miss.
    MemoryManagerFront::Deallocate(ptr, label);
}

// ---------------------------------------------------------------------------------------
// Out-of-memory report

__attribute__((noinline, cold)) void ReportOutOfMemory(size_t size, size_t align, MemLabelId label, int line,
                                                       const char* file)
{
    // The log may allocate while writing the report; a failure there must not report again.
    if (t_ReportingOutOfMemory)
        return;
    t_ReportingOutOfMemory = true;

    constexpr size_t kReportCapacity = 30720;
    constexpr size_t kLineCapacity = 10240;
    static char s_EmergencyBuffer[kReportCapacity];
    static std::atomic<bool> s_EmergencyInUse{false};

    MemoryManager& manager = GetMemoryManager();
    char* text =
        static_cast<char*>(manager.Allocate(kReportCapacity, 16, MemLabelId(kMemTempAllocId),
                                            kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    bool emergency = false;
    if (text == nullptr && !s_EmergencyInUse.exchange(true, std::memory_order_acquire))
    {
        text = s_EmergencyBuffer;
        emergency = true;
    }
    if (text != nullptr)
    {
        size_t length = 0;
        auto append = [&](const char* format, auto... args)
        {
            char formatted[kLineCapacity];
            int n = std::snprintf(formatted, sizeof(formatted), format, args...);
            if (n <= 0)
                return;
            size_t count = size_t(n) < sizeof(formatted) ? size_t(n) : sizeof(formatted) - 1;
            if (count > kReportCapacity - 1 - length)
                count = kReportCapacity - 1 - length;
            std::memcpy(text + length, formatted, count);
            length += count;
            text[length] = '\0';
        };
        text[0] = '\0';
        append("%s", "Could not allocate memory: System out of memory!\n");
        append("Trying to allocate: %zuB with %d alignment. MemoryLabel: %s\n", size, int(align),
               GetMemoryLabelName(label));
        append("Allocation happend at: Line:%d in %s\n", line, file != nullptr ? file : "");
        append("%s", "Memory overview\n\n");
        for (int i = 0; i < manager.m_NumAllocators; ++i)
        {
            BaseAllocator* allocator = manager.m_Allocators[i];
            append("[ %s ] used: %zuB | peak: %zuB | reserved: %zuB \n", allocator->GetName(),
                   allocator->GetUsedBytes(), allocator->GetPeakUsedBytes(), allocator->GetReservedBytes());
        }
        // The log allocates through the global operator new, which throws when memory is
        // still short; the report then stops there, and the state below is restored.
        try
        {
            printf_console("%s", text);
            ZELVA_LOG_AT_LINE(text, 980, kLogModeFatalError, 0);
        }
        catch (...)
        {
        }
        if (emergency)
            s_EmergencyInUse.store(false, std::memory_order_release);
        else
            manager.Deallocate(text, MemLabelId(kMemTempAllocId));
    }
    else
    {
        // Everything is exhausted: the three fixed lines still reach the console.
        printf_console("Could not allocate memory: System out of memory!\n"
                       "Trying to allocate: %zuB with %d alignment. MemoryLabel: %s\n"
                       "Allocation happend at: Line:%d in %s\n",
                       size, int(align), GetMemoryLabelName(label), line, file != nullptr ? file : "");
    }
    t_ReportingOutOfMemory = false;
}

// ---------------------------------------------------------------------------------------
// Per-thread and per-frame hooks, totals

void MemoryManager::ThreadInitialize(size_t stackSize)
{
    MemoryManager& manager = GetMemoryManager();
    size_t size = 64 * 1024;
    if (IsMainThread() && !manager.m_IsInitialized)
    {
        manager.InitializeAllocators();
        size = 512 * 1024;
    }
    if (stackSize != 0)
        size = stackSize;
    t_RequestedStackSize = size;
    TLSAllocator* tls = static_cast<TLSAllocator*>(manager.m_TempAllocator);
    if (tls == nullptr)
        return;
    // A thread initialised again gets a stack of the new size; one still holding
    // temporary blocks keeps its stack, so no live block is lost.
    if (StackAllocator* current = TLSAllocator::GetCurrent())
    {
        if (!current->IsEmpty())
            return;
        tls->ThreadCleanup();
    }
    void* memory = manager.Allocate(sizeof(StackAllocator), 16, MemLabelId(kMemManagerId),
                                    kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    // Without an object the thread's temporary requests are served as kMemDefault.
    tls->ThreadInitialize(memory != nullptr ? new (memory) StackAllocator(size, "ALLOC_TEMP_THREAD")
                                            : nullptr);
}

void MemoryManager::ThreadCleanup()
{
    MemoryManager& manager = GetMemoryManager();
    for (int i = 0; i < manager.m_NumAllocators; ++i)
        manager.m_Allocators[i]->ThreadCleanup();
    t_RequestedStackSize = 0;
    if (!IsMainThread())
    {
        if (manager.m_BucketAllocator != nullptr)
            manager.m_BucketAllocator->ThreadCleanup();
        if (manager.m_TempAllocator != nullptr)
            manager.m_TempAllocator->ThreadCleanup();
        return;
    }
    if (manager.m_TempAllocator != nullptr)
        manager.m_TempAllocator->ThreadCleanup();
    // A batch still open lets go of its held blocks before the heaps go.
    if (manager.m_FreeBatchDepth != 0)
    {
        manager.m_FreeBatchDepth = 1;
        EndMainThreadFreeBatch();
    }
    BaseAllocator* tls = manager.m_TempAllocator;
    manager.m_TempAllocator = nullptr;
    manager.m_IsActive = false;
    // Every label goes back to the fallback before the set is torn down.
    manager.RouteAllLabelsTo(manager.m_FallbackAllocator);
    for (int i = manager.m_NumAllocators - 1; i >= 0; --i)
    {
        manager.m_Allocators[i]->~BaseAllocator();
        if (manager.m_ThreadAllocators[i] != nullptr)
            manager.m_ThreadAllocators[i]->~BaseAllocator();
        if (manager.m_MainAllocators[i] != nullptr)
            manager.m_MainAllocators[i]->~BaseAllocator();
        manager.m_Allocators[i] = manager.m_MainAllocators[i] = manager.m_ThreadAllocators[i] = nullptr;
    }
    manager.m_NumAllocators = 0;
    if (manager.m_BucketAllocator != nullptr)
        manager.m_BucketAllocator->~BaseAllocator();
    manager.m_BucketAllocator = nullptr;
    if (tls != nullptr)
        tls->~BaseAllocator();
}

void MemoryManager::BeginMainThreadFreeBatch()
{
    // The default allocator's main heap only: the objects' and components' memory lies there,
    // and a call per heap of the set cost more than a small object's teardown gained.
    MemoryManager& manager = GetMemoryManager();
    if (!manager.m_IsActive || !IsAllocatorMainThread())
        return;
    if (manager.m_FreeBatchDepth++ == 0)
        static_cast<DynamicHeapAllocator*>(manager.m_MainAllocators[0])->BeginFreeBatch();
}

void MemoryManager::EndMainThreadFreeBatch()
{
    MemoryManager& manager = GetMemoryManager();
    if (manager.m_FreeBatchDepth == 0 || !IsAllocatorMainThread())
        return;
    if (--manager.m_FreeBatchDepth == 0)
        static_cast<DynamicHeapAllocator*>(manager.m_MainAllocators[0])->EndFreeBatch();
}

void MemoryManager::FrameMaintenance(bool cleanup)
{
    MemoryManager& manager = GetMemoryManager();
    if (manager.m_TempAllocator != nullptr)
        manager.m_TempAllocator->FrameMaintenance(cleanup);
    for (int i = 0; i < manager.m_NumAllocators; ++i)
        manager.m_Allocators[i]->FrameMaintenance(cleanup);
}

void MemoryManager::ResizeThreadTempAllocator(size_t size)
{
    // Moves the thread's (empty) stack to a block of the new size.
    t_RequestedStackSize = size;
    if (StackAllocator* stack = TLSAllocator::GetCurrent())
        stack->ResizeBlock(size);
}

void MemoryManager::ThreadTempFrameMaintenance()
{
    if (BaseAllocator* stack = ThreadStackAllocator())
        stack->FrameMaintenance(false);
}

size_t MemoryManager::GetThreadTempAllocatorSize()
{
    return t_RequestedStackSize;
}

namespace
{
template <typename Getter> size_t SumOverAllocators(Getter get)
{
    MemoryManager& manager = GetMemoryManager();
    size_t total = 0;
    for (int i = 0; i < manager.GetAllocatorCount(); ++i)
        total += get(manager.GetAllocatorAt(i));
    return total;
}
} // namespace

size_t MemoryManager::GetTotalAllocatedMemory()
{
    MemoryManager& manager = GetMemoryManager();
    size_t total = SumOverAllocators([](BaseAllocator* a) { return a->GetUsedBytes(); });
    if (manager.m_TempAllocator != nullptr)
        total += manager.m_TempAllocator->GetUsedBytes();
    if (manager.m_BucketAllocator != nullptr)
        total += manager.m_BucketAllocator->GetUsedBytes();
    return total;
}

size_t MemoryManager::GetTotalReservedMemory()
{
    MemoryManager& manager = GetMemoryManager();
    size_t total = SumOverAllocators([](BaseAllocator* a) { return a->GetReservedBytes(); });
    if (manager.m_TempAllocator != nullptr)
        total += manager.m_TempAllocator->GetReservedBytes();
    if (manager.m_BucketAllocator != nullptr)
        total += manager.m_BucketAllocator->GetReservedBytes();
    return total;
}

size_t MemoryManager::GetTotalUnusedReservedMemory()
{
    size_t reserved = GetTotalReservedMemory();
    size_t used = GetTotalAllocatedMemory();
    return reserved > used ? reserved - used : 0;
}
