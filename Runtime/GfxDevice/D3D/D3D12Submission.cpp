/*
 * Keeps objects alive until the GPU has passed a given value, then frees them. Callers queue an
 * object with its value, and ReleaseCompletedObjects frees entries from the front of one shared
 * list. The list is created on first use and takes no lock, so callers must not use it from
 * several threads at once.
 */
#include "Runtime/GfxDevice/D3D/D3D12Submission.h"

#include "Platform/D3D/D3D12.h"
#include "Runtime/GfxDevice/D3D/D3D12CommandList.h"

#include <cstdlib>
#include <list>

using namespace d3d;

namespace
{
struct DeferredEntry
{
    DeferredReleaseKind kind;
    void* object;
    std::uint64_t value;
};
std::list<DeferredEntry>* gDeferred = nullptr;

void ReleaseEntry(const DeferredEntry& entry)
{
    if (entry.object == nullptr)
        return;
    switch (entry.kind)
    {
    case kDeferredReleaseObject:
        delete static_cast<D3D12DeferredObject*>(entry.object);
        break;
    case kDeferredReleaseCOM:
    {
        // A successful query adds a reference, so a resource is released twice here.
        // ForgetResource runs while the pointer is still valid.
        DXGIObject* object = static_cast<DXGIObject*>(entry.object);
        ID3D12Resource* resource = nullptr;
        if (SUCCEEDED(object->QueryInterface(IID_ID3D12Resource, reinterpret_cast<void**>(&resource))) &&
            resource != nullptr)
        {
            ForgetResource(resource);
            resource->Release();
        }
        object->Release();
        break;
    }
    case kDeferredReleaseHeapBlock:
        // The object is an allocated cell holding the block's address, so the block goes first.
        std::free(*static_cast<void**>(entry.object));
        std::free(entry.object);
        break;
    }
}
} // namespace

void QueueDeferredRelease(DeferredReleaseKind kind, void* object, std::uint64_t value)
{
    if (gDeferred == nullptr)
        gDeferred = new std::list<DeferredEntry>();
    gDeferred->push_back({kind, object, value});
}

void ReleaseCompletedObjects(std::uint64_t value)
{
    if (gDeferred == nullptr)
        return;
    // Stops at the first larger value: with 5, 7, 6 queued and 6 completed, only 5 is freed.
    while (!gDeferred->empty() && gDeferred->front().value <= value)
    {
        const DeferredEntry entry = gDeferred->front();
        gDeferred->pop_front();
        ReleaseEntry(entry);
    }
}

void ReleaseAllDeferred()
{
    // The largest value matches every entry, so the GPU must be finished.
    ReleaseCompletedObjects(~std::uint64_t(0));
    delete gDeferred;
    gDeferred = nullptr;
}

std::size_t GetDeferredReleaseCount()
{
    return gDeferred != nullptr ? gDeferred->size() : 0;
}
