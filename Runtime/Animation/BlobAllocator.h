#pragma once
// The allocate(size, alignment) / free(pointer) interface through which the animation
// evaluation records (value arrays, blend-tree records, clip memories, controller memory)
// are made and released, and the default one over the labelled heap. Records made through
// one allocator are freed through the same one. An allocator is used by one thread at a time.

#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Foundation/Utilities/PrefetchMemory.h"
#include "Runtime/Serialization/Files/OffsetPtrArray.h"

#include <cstddef>
#include <initializer_list>

class BlobAllocator : public OffsetPtrArrayAllocator
{
public:
    // Null when the memory cannot be had.
    void* Allocate(size_t size, size_t alignment) override = 0;
    // Null is ignored.
    virtual void Free(void* pointer) = 0;
};

// Allocations under one memory label, 16-byte aligned at least when asked for more.
class HeapBlobAllocator : public BlobAllocator
{
public:
    explicit HeapBlobAllocator(MemLabelId label) : m_Label(label) {}
    void* Allocate(size_t size, size_t alignment) override
    {
        return malloc_internal(size == 0 ? 1 : size, alignment < 4 ? 4 : alignment, m_Label,
                               kAllocateOptionReturnNullIfOutOfMemory, "", 0);
    }
    void Free(void* pointer) override
    {
        if (pointer != nullptr)
            free_alloc_internal(pointer, m_Label);
    }

private:
    MemLabelId m_Label;
};

// Asks for the first line of each record and the line before it (where the heap keeps the
// block's header, which freeing reads), so that a teardown that frees several records whose
// memory has gone cold waits for their misses together rather than one after another.
inline void PrefetchBlobs(std::initializer_list<const void*> records)
{
    for (const void* record : records)
        if (record != nullptr)
        {
            PrefetchForRead(record);
            PrefetchForRead(static_cast<const char*>(record) - 1);
        }
}

// Gives the record back unless it is null.
inline void ReleaseBlob(void* pointer, BlobAllocator& allocator)
{
    if (pointer != nullptr)
        allocator.Free(pointer);
}
