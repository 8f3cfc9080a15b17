#pragma once
// A base for objects shared between threads and freed by whoever lets go last: a 32-bit
// atomic count (1 for a new object) right after the table of virtual operations. Release
// takes the memory label the object was allocated under: at zero the object's destructor runs
// and its block goes back under that label. Retain and Release may run on any thread.

#include "Runtime/Foundation/Memory/MemLabels.h"

#include <atomic>
#include <cstdint>

class RefCountedObject
{
public:
    RefCountedObject() = default;
    RefCountedObject(const RefCountedObject&) = delete;
    RefCountedObject& operator=(const RefCountedObject&) = delete;

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; the last one destroys the object and frees it under the label.
    void Release(MemLabelId label)
    {
        if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
            return;
        this->~RefCountedObject();
        free_alloc_internal(this, label);
    }
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

protected:
    // Objects go through Release, never through delete.
    virtual ~RefCountedObject() = default;

private:
    std::atomic<int32_t> m_RefCount{1};
};
