/*
 * Forwards memory requests to the calling thread's stack allocator, which a thread-local pointer
 * names, so the request path takes no lock here. A thread must pass through ThreadInitialize
 * before it can allocate; until then, and again after ThreadCleanup, allocations give null and
 * pointer queries give false or 0. The byte figures cross threads: they walk a shared registry
 * under a lock that installing and cleaning up take as well.
 */
#include "Runtime/Foundation/Memory/TLSAllocator.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Foundation/Memory/StackAllocator.h"
#include "Runtime/Foundation/Threads/Mutex.h"

#include <atomic>
#include <new>

namespace
{
// The engine links this library into the executable, so the fast TLS model is available.
__attribute__((tls_model("initial-exec"))) thread_local StackAllocator* t_StackAllocator = nullptr;
std::atomic<int> g_InstanceCount{0};
// Guarded by RegistryLock. A null entry is free, and the next thread to be initialized may take
// it.
StackAllocator* g_Registry[TLSAllocator::kRegistrySize];

// Never destroyed: a thread that starts or ends after static destruction (the managed
// runtime's, a driver's) still installs or takes out its stack allocator under it.
Mutex& RegistryLock()
{
    alignas(Mutex) static unsigned char storage[sizeof(Mutex)];
    static Mutex* lock = new (storage) Mutex();
    return *lock;
}

// Adds up one figure over the registered stack allocators. The lock stays held while get runs, so
// ThreadCleanup cannot destroy an allocator in the middle of the walk.
template <typename Getter> size_t SumRegistry(Getter get)
{
    Mutex::AutoLock lock(RegistryLock());
    size_t sum = 0;
    for (StackAllocator* stack : g_Registry)
        if (stack != nullptr)
            sum += get(stack);
    return sum;
}
} // namespace

TLSAllocator::TLSAllocator(const char* name) : BaseAllocator(name)
{
    if (g_InstanceCount.fetch_add(1) != 0)
    {
        // The slot and the registry are shared: a second instance must not clear the
        // registry the first one still reports from.
        ZELVA_LOG_WITH_FILE("Only one instance of the TLS allocator is allowed because of TLS implementation",
                            __LINE__, kLogModeError, 0);
        return;
    }
    Mutex::AutoLock lock(RegistryLock());
    for (StackAllocator*& entry : g_Registry)
        entry = nullptr;
}

TLSAllocator::~TLSAllocator()
{
    // Runs for a turned-away instance too, since the constructor counts it before it returns
    // early.
    g_InstanceCount.fetch_sub(1);
}

StackAllocator* TLSAllocator::GetCurrent()
{
    return t_StackAllocator;
}

void* TLSAllocator::Allocate(size_t size, size_t align)
{
    StackAllocator* stack = t_StackAllocator;
    return stack != nullptr ? stack->Allocate(size, align) : nullptr;
}

void* TLSAllocator::Reallocate(void* p, size_t size, size_t align)
{
    StackAllocator* stack = t_StackAllocator;
    return stack != nullptr ? stack->Reallocate(p, size, align) : nullptr;
}

void TLSAllocator::Deallocate(void* p)
{
    if (StackAllocator* stack = t_StackAllocator)
        stack->TryDeallocate(p);
}

bool TLSAllocator::TryDeallocate(void* p)
{
    StackAllocator* stack = t_StackAllocator;
    return stack != nullptr && stack->TryDeallocate(p);
}

bool TLSAllocator::Contains(const void* p) const
{
    StackAllocator* stack = t_StackAllocator;
    return stack != nullptr && stack->Contains(p);
}

size_t TLSAllocator::GetPtrSize(const void* p) const
{
    StackAllocator* stack = t_StackAllocator;
    return stack != nullptr ? stack->GetPtrSize(p) : 0;
}

void TLSAllocator::ThreadInitialize(BaseAllocator* allocator)
{
    // The cast checks nothing, so the caller must pass a StackAllocator or null.
    StackAllocator* stack = static_cast<StackAllocator*>(allocator);
    t_StackAllocator = stack;
    if (stack == nullptr)
        return;
    Mutex::AutoLock lock(RegistryLock());
    // Takes the first free entry. With all 128 taken, the thread still allocates from its stack
    // allocator, but the sums leave its bytes out.
    for (StackAllocator*& entry : g_Registry)
    {
        if (entry == nullptr)
        {
            entry = stack;
            break;
        }
    }
}

void TLSAllocator::ThreadCleanup()
{
    StackAllocator* stack = t_StackAllocator;
    // Cleared first, so that a later request on this thread gets null and not an allocator being
    // torn down.
    t_StackAllocator = nullptr;
    if (stack == nullptr)
        return;
    {
        // The entry must go before the object does, because SumRegistry calls into every non-null
        // entry.
        Mutex::AutoLock lock(RegistryLock());
        for (StackAllocator*& entry : g_Registry)
            if (entry == stack)
                entry = nullptr;
    }
    // Destruction and release are separate steps, so the object must have been constructed in
    // memory allocated under kMemManager.
    stack->~StackAllocator();
    free_alloc_internal(stack, kMemManager);
}

void TLSAllocator::FrameMaintenance(bool cleanup)
{
    if (StackAllocator* stack = t_StackAllocator)
        stack->FrameMaintenance(cleanup);
}

size_t TLSAllocator::GetUsedBytes() const
{
    return SumRegistry([](StackAllocator* s) { return s->GetUsedBytes(); });
}

size_t TLSAllocator::GetReservedBytes() const
{
    return SumRegistry([](StackAllocator* s) { return s->GetReservedBytes(); });
}

size_t TLSAllocator::GetOverheadBytes() const
{
    return SumRegistry([](StackAllocator* s) { return s->GetOverheadBytes(); });
}
