#pragma once
// What keeps GPU work of the Direct3D 12 back end safe while the CPU runs ahead: pools whose
// items come back only once a fence passed the value they were submitted with, and the
// process-wide deferred-release queue of objects the GPU may still read.

#include <cstdint>
#include <utility>
#include <vector>

// A pool of items handed out again only once the fence reached their value.
template <class T> struct D3D12FencedPool
{
    std::vector<T*> free;
    std::vector<std::pair<std::uint64_t, T*>> pending; // in submission order

    void Push(std::uint64_t value, T* item)
    {
        if (pending.size() == pending.capacity())
            pending.reserve(pending.capacity() == 0 ? 1 : pending.capacity() * 2);
        pending.emplace_back(value, item);
    }
    // Moves the items whose value is at most `completed` to the free stack, keeping the order
    // of the rest.
    void MoveCompleted(std::uint64_t completed)
    {
        std::size_t moved = 0;
        while (moved < pending.size() && pending[moved].first <= completed)
            free.push_back(pending[moved++].second);
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(moved));
    }
};

enum DeferredReleaseKind
{
    kDeferredReleaseObject = 0,    // a D3D12DeferredObject: deleted
    kDeferredReleaseCOM = 1,       // a d3d::DXGIObject*: released (a resource leaves the state table first)
    kDeferredReleaseHeapBlock = 2, // a malloc'ed block whose first word points to another: both freed
};

class D3D12DeferredObject
{
public:
    virtual ~D3D12DeferredObject() = default;
};

// Released once ReleaseCompletedObjects passes `value` (callers use the frame fence's next
// value). A kind-1 object is passed as its d3d::DXGIObject* pointer.
void QueueDeferredRelease(DeferredReleaseKind kind, void* object, std::uint64_t value);
// Releases the entries up to the first whose value is larger than `value`.
void ReleaseCompletedObjects(std::uint64_t value);
void ReleaseAllDeferred();
std::size_t GetDeferredReleaseCount();
