#include "Runtime/Shaders/ComputeBuffer.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"

ListElement& ComputeBuffer::GetLiveList()
{
    static ListElement* root = []
    {
        ListElement* made = new ListElement();
        made->InitializeAsRoot();
        return made;
    }();
    return *root;
}

size_t ComputeBuffer::GetLiveCount()
{
    ListElement& root = GetLiveList();
    size_t count = 0;
    for (ListElement* node = root.GetNext(); node != &root; node = node->GetNext())
        ++count;
    return count;
}

size_t ComputeBuffer::RecreateAllDeviceBuffers()
{
    if (!IsGfxDevice())
        return 0;
    GfxDevice& device = GetGfxDevice();
    ListElement& root = GetLiveList();
    size_t recreated = 0;
    for (ListElement* node = root.GetNext(); node != &root; node = node->GetNext())
    {
        const ComputeBuffer& buffer = *static_cast<ComputeBufferListNode*>(node)->owner;
        if (buffer.m_BufferID == 0)
            continue;
        // Whatever the device still holds under the ID goes first; a device that lost it
        // ignores the destroy.
        device.DestroyComputeBuffer(buffer.m_BufferID);
        device.CreateComputeBuffer(buffer.m_BufferID, size_t(buffer.m_Count), size_t(buffer.m_Stride),
                                   buffer.m_Type);
        ++recreated;
    }
    return recreated;
}

ComputeBuffer::ComputeBuffer(int count, int stride, uint32_t type)
    : m_Count(count), m_Stride(stride), m_Type(type)
{
    m_ListNode.owner = this;
    if (count < 0 || stride < 0)
    {
        ErrorString("ComputeBuffer: the count and the stride must not be negative");
        return;
    }
    if (!IsGfxDevice())
        return;
    m_ListNode.InsertInList(&GetLiveList());
    // The ID comes from the executing device's allocator; the buffer itself is made through
    // the current device, so that with a device thread it is made in stream order with the
    // data copies and dispatches that use it.
    m_BufferID = GetRealGfxDevice().CreateComputeBufferID();
    GetGfxDevice().CreateComputeBuffer(m_BufferID, size_t(count), size_t(stride), type);
}

ComputeBuffer::~ComputeBuffer()
{
    Release();
}

void ComputeBuffer::Release()
{
    if (m_BufferID != 0 && IsGfxDevice())
    {
        // Destroyed after every command already queued for it; the ID is free at once, and a
        // buffer that takes it again is created after this destruction in the stream.
        GetGfxDevice().DestroyComputeBuffer(m_BufferID);
        GetRealGfxDevice().FreeComputeBufferID(m_BufferID);
        m_BufferID = 0;
    }
    m_ListNode.RemoveFromList();
}

size_t ComputeBuffer::GetCopySize(size_t byteSize) const
{
    if (m_Count <= 0 || m_Stride <= 0)
        return 0;
    // Both are below 2^31: the product fits in 64 bits.
    const uint64_t capacity = uint64_t(m_Count) * uint64_t(m_Stride);
    uint64_t bytes = capacity < byteSize ? capacity : uint64_t(byteSize);
    bytes -= bytes % uint64_t(m_Stride);
    return size_t(bytes);
}

void ComputeBuffer::SetData(const void* source, size_t byteSize)
{
    if (source == nullptr || byteSize == 0 || m_BufferID == 0)
        return;
    const size_t bytes = GetCopySize(byteSize);
    if (bytes != 0)
        GetGfxDevice().SetComputeBufferData(m_BufferID, source, bytes);
}

void ComputeBuffer::GetData(void* destination, size_t byteSize)
{
    if (destination == nullptr || byteSize == 0 || m_BufferID == 0)
        return;
    const size_t bytes = GetCopySize(byteSize);
    if (bytes != 0)
        GetGfxDevice().GetComputeBufferData(m_BufferID, destination, bytes);
}

void ComputeBuffer::CopyCount(ComputeBuffer* source, ComputeBuffer* destination, uint32_t destinationOffset)
{
    if (source == nullptr || destination == nullptr || source->m_BufferID == 0 ||
        destination->m_BufferID == 0)
        return;
    if ((source->m_Type & kComputeBufferTypeCounterMask) == 0)
        return;
    GetGfxDevice().CopyComputeBufferCount(source->m_BufferID, destination->m_BufferID, destinationOffset);
}
