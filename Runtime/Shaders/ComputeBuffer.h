#pragma once
// ComputeBuffer: a block of device memory of a fixed element count and stride that compute
// kernels, materials and the global shader state refer to by its ComputeBufferID. The object
// remembers the shape, owns the device buffer and copies data in and out; every buffer with
// a device buffer sits in one process-wide list of live buffers, which a device reset walks to
// re-create their device buffers.

#include "Runtime/Foundation/Containers/ListElement.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstddef>
#include <cstdint>

class ComputeBuffer;

// A live buffer's link in the process-wide list.
struct ComputeBufferListNode : ListElement
{
    ComputeBuffer* owner = nullptr;
};

class ComputeBuffer
{
public:
    enum
    {
        // Type bits of buffers that carry a hidden counter (append and counter buffers).
        kComputeBufferTypeCounterMask = 2 | 4
    };

    // Takes a new ID from the real device and creates the device buffer. A negative count or
    // stride is refused with an error: the buffer keeps ID 0 and has no device buffer.
    ComputeBuffer(int count, int stride, uint32_t type);
    // Releases the device buffer.
    ~ComputeBuffer();
    ComputeBuffer(const ComputeBuffer&) = delete;
    ComputeBuffer& operator=(const ComputeBuffer&) = delete;

    // Destroys the device buffer, returns the ID, sets it to 0 and leaves the live list.
    void Release();

    // Copy the smaller of count x stride and byteSize, rounded down to whole elements, to or
    // from the device buffer. Nothing for a null pointer, a size of 0 or a buffer without ID.
    void SetData(const void* source, size_t byteSize);
    void GetData(void* destination, size_t byteSize);
    // The bytes SetData and GetData move for a given size.
    size_t GetCopySize(size_t byteSize) const;

    // Copies the source's hidden counter into the destination at the byte offset; nothing
    // unless both exist with IDs and the source's type carries a counter.
    static void CopyCount(ComputeBuffer* source, ComputeBuffer* destination, uint32_t destinationOffset);

    int GetCount() const { return m_Count; }
    int GetStride() const { return m_Stride; }
    uint32_t GetBufferType() const { return m_Type; }
    ComputeBufferID GetBufferID() const { return m_BufferID; }
    bool IsInLiveList() const { return m_ListNode.IsInList(); }

    // After a device reset: every live buffer gets a new device buffer of its shape under the
    // ID it already has, so materials and property sheets that refer to the ID stay valid.
    // The contents are not kept (the reset loses device memory); they read as zero until
    // the owner sets them again. Returns the number of buffers re-created.
    static size_t RecreateAllDeviceBuffers();

    // The root of the live list (its next is the first buffer, or the root itself when the
    // list is empty) and the number of buffers in it.
    static ListElement& GetLiveList();
    static size_t GetLiveCount();

private:
    int32_t m_Count = 0;
    int32_t m_Stride = 0;
    uint32_t m_Type = 0;
    ComputeBufferID m_BufferID = 0;
    ComputeBufferListNode m_ListNode;
};
