#include "Runtime/Web/WebRequestHandlers.h"

#include "Runtime/Foundation/Memory/MemLabels.h"

#include <algorithm>
#include <cstring>

// Handlers are made with the labelled new under kMemWebRequest; the most-derived object
// starts where dynamic_cast<void*> says, which the free needs.
void UploadHandler::Release()
{
    if (m_RefCount.fetch_sub(1) != 1)
        return;
    void* memory = dynamic_cast<void*>(this);
    this->~UploadHandler();
    free_alloc_internal(memory, kMemWebRequest);
}

void DownloadHandler::Release()
{
    if (m_RefCount.fetch_sub(1) != 1)
        return;
    void* memory = dynamic_cast<void*>(this);
    this->~DownloadHandler();
    free_alloc_internal(memory, kMemWebRequest);
}

UploadHandlerRaw* UploadHandlerRaw::Create(const uint8_t* data, uint32_t length)
{
    return new (kMemWebRequest, false, 16, __FILE__, __LINE__) UploadHandlerRaw(data, length);
}

UploadHandlerRaw::UploadHandlerRaw(const uint8_t* data, uint32_t length)
{
    if (data == nullptr || length == 0)
        return;
    m_Payload = static_cast<uint8_t*>(
        malloc_internal(length, 16, kMemWebRequest, kAllocateOptionNone, __FILE__, __LINE__));
    if (m_Payload == nullptr)
        return;
    std::memcpy(m_Payload, data, length);
    m_Size = length;
}

UploadHandlerRaw::~UploadHandlerRaw()
{
    free_alloc_internal(m_Payload, kMemWebRequest);
}

int UploadHandlerRaw::Read(void* buffer, size_t size, size_t count)
{
    if (m_Payload == nullptr || m_Size == 0)
        return -1;
    if (m_Position >= m_Size)
        return 0;
    const size_t wanted = size * count;
    const size_t take = std::min<size_t>(wanted, m_Size - m_Position);
    std::memcpy(buffer, m_Payload + m_Position, take);
    m_Position += uint32_t(take);
    return int(take);
}

DownloadHandlerBuffer* DownloadHandlerBuffer::Create()
{
    return new (kMemWebRequest, false, 16, __FILE__, __LINE__) DownloadHandlerBuffer();
}

DownloadHandlerBuffer::DownloadHandlerBuffer() : m_Buffer(kMemWebRequest) {}

size_t DownloadHandlerBuffer::OnReceiveData(const uint8_t* bytes, size_t length)
{
    const size_t oldSize = m_Buffer.size();
    // The buffer's sizes are 32-bit figures (GetDataSize): refuse what would pass them.
    if (length > size_t(UINT32_MAX) - oldSize)
        return 0;
    const size_t needed = oldSize + length;
    if (needed > m_Buffer.capacity())
    {
        // Doubling is what is wanted; when that much cannot be had, exactly what is needed.
        const size_t doubled = std::min(std::max(m_Buffer.capacity() * 2, needed), size_t(UINT32_MAX));
        if (!ReserveBuffer(doubled) && !ReserveBuffer(needed))
        {
            SetOutOfMemory();
            return 0;
        }
    }
    m_Buffer.resize_uninitialized(needed);
    if (length > 0)
        std::memcpy(m_Buffer.data() + oldSize, bytes, length);
    AddReceivedBytes(uint32_t(length));
    return length;
}

void DownloadHandlerBuffer::OnReceiveContentLength(uint32_t length)
{
    // Only a hint: when it cannot be had the buffer grows as the bytes come.
    ReserveBuffer(std::min(length, kMaxReservation));
}

float DownloadHandlerBuffer::GetProgress()
{
    if (IsDone())
        return 1.0f;
    if (m_Buffer.capacity() == 0)
        return 0.5f;
    return float(m_Buffer.size()) / float(m_Buffer.capacity());
}
