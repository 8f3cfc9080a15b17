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
    GfxDevice& device = GetRealGfxDevice();
    m_BufferID = device.CreateComputeBufferID();
    device.CreateComputeBuffer(m_BufferID, size_t(count), size_t(stride), type);
}

ComputeBuffer::~ComputeBuffer()
{
    Release();
}

void ComputeBuffer::Release()
{
    if (m_BufferID != 0 && IsGfxDevice())
    {
        GfxDevice& device = GetRealGfxDevice();
        device.DestroyComputeBuffer(m_BufferID);
        device.FreeComputeBufferID(m_BufferID);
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
