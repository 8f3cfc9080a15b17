/*
 * Routes navigation memory through five replaceable function pointers, bound either to the
 * engine's labelled heaps or to the C library. Installing a set overwrites all five at once, and
 * the dt functions then simply forward to them. A block must be freed through the same set and the
 * same kind, lasting or temporary, that allocated it, so sets must not be swapped while blocks are
 * alive.
 */
#include "Runtime/Navigation/NavMeshAlloc.h"

#include <cstdlib>

#include "Runtime/Foundation/Memory/MemLabels.h"

namespace
{
dtAllocFunc s_Alloc = nullptr;
dtFreeFunc s_Free = nullptr;
dtAllocFunc s_AllocTemp = nullptr;
dtFreeFunc s_FreeTemp = nullptr;
dtReallocFunc s_Realloc = nullptr;

// Exhausted memory yields null instead of ending the program, so callers have to check the result.
void* EngineAlloc(size_t size)
{
    return malloc_internal(size, 16, kMemAI, kAllocateOptionReturnNullIfOutOfMemory, "", 0);
}
void EngineFree(void* ptr)
{
    free_alloc_internal(ptr, kMemAI);
}
void* EngineAllocTemp(size_t size)
{
    return malloc_internal(size, 16, kMemTempAlloc, kAllocateOptionReturnNullIfOutOfMemory, "", 0);
}
void EngineFreeTemp(void* ptr)
{
    free_alloc_internal(ptr, kMemTempAlloc);
}
// Works under kMemAI, so it suits blocks from dtAlloc but not those from dtAllocTemp.
void* EngineRealloc(void* ptr, size_t size)
{
    return realloc_internal(ptr, size, 16, kMemAI, kAllocateOptionReturnNullIfOutOfMemory, "", 0);
}
} // namespace

void dtAllocSetCustom(dtAllocFunc allocFunc, dtFreeFunc freeFunc, dtAllocFunc allocTempFunc,
                      dtFreeFunc freeTempFunc, dtReallocFunc reallocFunc)
{
    s_Alloc = allocFunc;
    s_Free = freeFunc;
    s_AllocTemp = allocTempFunc;
    s_FreeTemp = freeTempFunc;
    s_Realloc = reallocFunc;
}

void* dtAlloc(size_t size)
{
    return s_Alloc(size);
}
void dtFree(void* ptr)
{
    s_Free(ptr);
}
void* dtAllocTemp(size_t size)
{
    return s_AllocTemp(size);
}
void dtFreeTemp(void* ptr)
{
    s_FreeTemp(ptr);
}
void* dtRealloc(void* ptr, size_t size)
{
    return s_Realloc(ptr, size);
}

void dtInstallEngineAllocHooks()
{
    dtAllocSetCustom(EngineAlloc, EngineFree, EngineAllocTemp, EngineFreeTemp, EngineRealloc);
}

void dtRemoveAllocHooks()
{
    dtAllocSetCustom(nullptr, nullptr, nullptr, nullptr, nullptr);
}

namespace
{
void* MallocHook(size_t size)
{
    return malloc(size);
}
void FreeHook(void* p)
{
    free(p);
}
void* ReallocHook(void* p, size_t size)
{
    return realloc(p, size);
}
} // namespace

// Lasting and temporary memory share one heap here.
void dtInstallMallocAllocHooks()
{
    dtAllocSetCustom(MallocHook, FreeHook, MallocHook, FreeHook, ReallocHook);
}
