/*
 * Implements a seekable stream over memory that it either owns and can grow or merely views. The
 * factories all pass through Initialize, which picks the mode; after that, reads, writes and seeks
 * share one data pointer, length and position in both modes. Growth goes through Resize, which
 * updates pointer and length together. The position never exceeds the length, and Read relies on
 * this when it subtracts the two.
 */
#include "Plugin/kernel/IO/MemoryStream.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "Plugin/kernel/Logger/Log.h"

namespace nbprv
{
std::shared_ptr<MemoryStream> MemoryStream::Create(const char* name)
{
    auto stream = std::make_shared<Internal::MemoryStreamImpl>();
    stream->Initialize(nullptr, 0, true, false, name);
    return stream;
}

std::shared_ptr<MemoryStream> MemoryStream::Create(const void* bytes, uint32_t size, bool writable, bool copy,
                                                   const char* name)
{
    auto stream = std::make_shared<Internal::MemoryStreamImpl>();
    stream->Initialize(bytes, size, writable, copy, name);
    return stream;
}

std::shared_ptr<MemoryStream> MemoryStream::Create(uint32_t size, bool writable, const char* name)
{
    auto stream = std::make_shared<Internal::MemoryStreamImpl>();
    stream->Initialize(nullptr, size, writable, false, name);
    return stream;
}

namespace Internal
{
void MemoryStreamImpl::Initialize(const void* bytes, uint32_t size, bool writable, bool copy,
                                  const char* name)
{
    m_Position = 0;
    m_Name = name != nullptr ? name : "";
    m_Writable = writable;
    // Emptied first so that, when a stream is initialized again, Resize zero-fills every byte
    // instead of keeping old contents.
    m_Storage.clear();
    m_Data = nullptr;
    m_Length = 0;
    if (bytes != nullptr && !copy)
    {
        // A view of the caller's memory: the stream never writes past it nor frees it.
        m_Owned = false;
        m_Data = static_cast<uint8_t*>(const_cast<void*>(bytes));
        m_Length = size;
        return;
    }
    m_Owned = true;
    if (!Resize(size))
    {
        LogError(__FILE__, __LINE__, "nbprv::MemoryStream::Initialize", 0,
                 "Failed to allocate %u bytes for %s stream.", size, m_Name.c_str());
        // The factories still return this stream; it is empty, with length 0.
        return;
    }
    if (bytes != nullptr && size > 0)
        std::memcpy(m_Data, bytes, size);
}

bool MemoryStreamImpl::Resize(uint32_t length)
{
    try
    {
        m_Storage.resize(length);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    catch (const std::length_error&)
    {
        return false;
    }
    // Set only after the vector has grown, so a failed allocation leaves the old pointer and
    // length valid. A successful resize may move the storage, which makes pointers from an earlier
    // GetBuffer stale.
    m_Length = length;
    m_Data = m_Storage.empty() ? nullptr : m_Storage.data();
    return true;
}

uint32_t MemoryStreamImpl::Read(void* buffer, uint32_t count)
{
    const uint32_t n = std::min(count, m_Length - m_Position);
    if (n == 0 || buffer == nullptr)
        return 0;
    std::memcpy(buffer, m_Data + m_Position, n);
    m_Position += n;
    return n;
}

uint32_t MemoryStreamImpl::Write(const void* buffer, uint32_t count)
{
    // A stream made read-only may view memory the caller declared const: never write into it.
    if (!m_Writable || buffer == nullptr)
        return 0;
    // Positions are 32-bit: the stream cannot grow beyond 4 GiB - 1.
    count = std::min(count, std::numeric_limits<uint32_t>::max() - m_Position);
    // The sum is taken in 64 bits so it cannot wrap. At position 10 of 12, writing 5 bytes grows
    // an owned stream to 15, while a view takes only the 2 that fit.
    if (static_cast<uint64_t>(m_Position) + count > m_Length)
    {
        if (m_Owned)
        {
            if (!Resize(m_Position + count))
                return 0;
        }
        else
        {
            count = m_Length - m_Position;
        }
    }
    if (count == 0)
        return 0;
    // The source may overlap the target, for example when a view is written from the memory it
    // covers; memmove allows that.
    std::memmove(m_Data + m_Position, buffer, count);
    m_Position += count;
    return count;
}

bool MemoryStreamImpl::Seek(int32_t offset, SeekOrigin origin)
{
    uint32_t target = 0;
    if (!ResolveSeekTarget(m_Position, m_Length, offset, origin, target))
        return false;
    m_Position = target;
    return true;
}

bool MemoryStreamImpl::SetLength(uint32_t length)
{
    if (!m_Owned || !Resize(length))
        return false;
    // Shrinking may leave the position past the new end; it is pulled back to keep it within the
    // length.
    m_Position = std::min(m_Position, length);
    return true;
}
} // namespace Internal
} // namespace nbprv
