#pragma once

#include <cstddef>

// Five process-wide allocation hooks through which every navigation object takes its memory.
// They start empty; the owner of the navigation runtime installs them before any navigation
// object exists and removes them (five nulls) after the last one is gone.
typedef void* (*dtAllocFunc)(size_t size);
typedef void (*dtFreeFunc)(void* ptr);
typedef void* (*dtReallocFunc)(void* ptr, size_t size);

void dtAllocSetCustom(dtAllocFunc allocFunc, dtFreeFunc freeFunc, dtAllocFunc allocTempFunc,
                      dtFreeFunc freeTempFunc, dtReallocFunc reallocFunc);

// Forwarders; none checks that a function is installed.
void* dtAlloc(size_t size);
void dtFree(void* ptr);
void* dtAllocTemp(size_t size);
void dtFreeTemp(void* ptr);
void* dtRealloc(void* ptr, size_t size);

// The engine's binding of the hooks: lasting memory under kMemAI, short-lived memory under
// kMemTempAlloc, alignment 16. Installed and removed by the navigation runtime's owner.
void dtInstallEngineAllocHooks();
void dtRemoveAllocHooks();
// Plain malloc, realloc and free behind all five hooks (tools, benchmarks, fuzz targets).
void dtInstallMallocAllocHooks();

// A growable array of records whose free entries form a singly linked list through the
// records' int `next` field. Records are trivially copyable and addressed by index: a take
// may move the array.
template <typename T> struct dtFreeListPool
{
    int freeHead = -1;
    int capacity = 0;
    T* items = nullptr;

    // Grows the array to newCapacity records; a failed reallocation changes nothing.
    void grow(int newCapacity)
    {
        if (capacity >= newCapacity)
            return;
        T* p = static_cast<T*>(dtRealloc(items, static_cast<size_t>(newCapacity) * sizeof(T)));
        if (p == nullptr)
            return;
        items = p;
        for (int i = capacity; i < newCapacity; ++i)
        {
            items[i] = T();
            dtPoolInitRecord(items[i]);
            items[i].next = i + 1 < newCapacity ? i + 1 : -1;
        }
        freeHead = capacity;
        capacity = newCapacity;
    }

    // Index of a free record taken off the list, or -1 when the pool cannot grow.
    int take()
    {
        if (freeHead == -1)
            grow(capacity == 0 ? 4 : capacity * 2);
        if (freeHead == -1)
            return -1;
        const int i = freeHead;
        freeHead = items[i].next;
        items[i].next = 0;
        return i;
    }

    // Puts record i back at the head of the free list.
    void release(int i)
    {
        items[i].next = freeHead;
        freeHead = i;
    }

    void destroy()
    {
        dtFree(items);
        items = nullptr;
        capacity = 0;
        freeHead = -1;
    }
};
