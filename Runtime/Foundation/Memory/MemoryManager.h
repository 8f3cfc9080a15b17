#pragma once
// The memory manager: the label table, the standard allocator set and the per-thread and
// per-frame hooks. Engine code allocates through the free functions of MemLabels.h.

#include "Runtime/Foundation/Memory/MemLabels.h"

class BaseAllocator;

class MemoryManager
{
public:
    enum
    {
        kMaxAllocators = 16,
        kLabelTemporaryFlag = 2
    };

    MemoryManager();
    ~MemoryManager();
    MemoryManager(const MemoryManager&) = delete;
    MemoryManager& operator=(const MemoryManager&) = delete;

    void* Allocate(size_t size, size_t align, MemLabelId label, int allocateOptions = 0,
                   const char* file = nullptr, int line = 0);
    void* Reallocate(void* ptr, size_t size, size_t align, MemLabelId label, int allocateOptions = 0,
                     const char* file = nullptr, int line = 0);
    void Deallocate(void* ptr, MemLabelId label);
    void DeallocateAnywhere(void* ptr);
    BaseAllocator* FindOwningAllocator(const void* ptr);
    // The allocator that serves a label; null for identifiers that address no allocator.
    BaseAllocator* GetAllocator(MemLabelId label);

    bool IsActive() const { return m_IsActive; }
    bool IsInitialized() const { return m_IsInitialized; }

    // The allocator list in order ("ALLOC_DEFAULT", "ALLOC_TEMP_JOB", ... after set-up).
    int GetAllocatorCount() const { return m_NumAllocators; }
    BaseAllocator* GetAllocatorAt(int index) const;
    BaseAllocator* GetFallbackAllocator() const { return m_FallbackAllocator; }
    // "ALLOC_BUCKET" (null before set-up and after shutdown).
    BaseAllocator* GetBucketAllocator() const { return m_BucketAllocator; }
    // "ALLOC_TEMP_THREAD" (null before set-up and after shutdown).
    BaseAllocator* GetTempAllocator() const { return m_TempAllocator; }

    void InitializeAllocators();

    // Per-thread and per-frame hooks, acting on the single manager.
    static void ThreadInitialize(size_t stackSize = 0);
    static void ThreadCleanup();
    static void FrameMaintenance(bool cleanup);
    static void ResizeThreadTempAllocator(size_t size);
    static void ThreadTempFrameMaintenance();

    // Open and close a batch of held frees on the default allocator's main-thread heap
    // (DynamicHeapAllocator::BeginFreeBatch) on the allocators' main thread; on any other
    // thread, and while the set is not active, nothing. A batch opened inside another joins
    // it: the held blocks are freed when the outermost one ends. MainThreadFreeBatch is the
    // scope that does both.
    static void BeginMainThreadFreeBatch();
    static void EndMainThreadFreeBatch();

    // Size the calling thread asked for in its last ThreadInitialize (0 when none).
    static size_t GetThreadTempAllocatorSize();

    static size_t GetTotalAllocatedMemory();
    static size_t GetTotalReservedMemory();
    static size_t GetTotalUnusedReservedMemory();

private:
    friend struct MemoryManagerFront;
    friend void ReportOutOfMemory(size_t size, size_t align, MemLabelId label, int line, const char* file);

    struct LabelInfo
    {
        BaseAllocator* allocator;
        int flags;
    };

    void RouteAllLabelsTo(BaseAllocator* allocator);
    __attribute__((noinline)) void* AllocateSlow(size_t size, size_t align, MemLabelId label,
                                                 int allocateOptions, const char* file, int line);
    __attribute__((noinline)) void* AllocationFailed(size_t size, size_t align, MemLabelId label,
                                                     int allocateOptions, const char* file, int line);
    __attribute__((noinline)) void DeallocateSlow(void* ptr, MemLabelId label);
    __attribute__((noinline)) void* AllocateUncached(size_t size, size_t align, MemLabelId label,
                                                     int allocateOptions, const char* file, int line);
    __attribute__((noinline)) void DeallocateUncached(void* ptr, MemLabelId label);

    LabelInfo m_Labels[kMemLabelCount];
    BaseAllocator* m_Allocators[kMaxAllocators];
    BaseAllocator* m_MainAllocators[kMaxAllocators];
    BaseAllocator* m_ThreadAllocators[kMaxAllocators];
    int m_NumAllocators;
    BaseAllocator* m_BucketAllocator;
    BaseAllocator* m_TempAllocator;
    BaseAllocator* m_FallbackAllocator;
    bool m_IsInitialized;
    bool m_IsActive;
    // The open batches of held frees (main thread only).
    int m_FreeBatchDepth = 0;
};

// Holds the main-thread heap's frees while it lives (MemoryManager::BeginMainThreadFreeBatch).
struct MainThreadFreeBatch
{
    MainThreadFreeBatch() { MemoryManager::BeginMainThreadFreeBatch(); }
    ~MainThreadFreeBatch() { MemoryManager::EndMainThreadFreeBatch(); }
    MainThreadFreeBatch(const MainThreadFreeBatch&) = delete;
    MainThreadFreeBatch& operator=(const MainThreadFreeBatch&) = delete;
};

// The single manager; built in a static arena on first use (no heap allocation, no dependency
// on other static objects), so it works from the first static initialiser on.
MemoryManager& GetMemoryManager();

// Writes the out-of-memory report (console and log). Does not end the program.
void ReportOutOfMemory(size_t size, size_t align, MemLabelId label, int line, const char* file);
