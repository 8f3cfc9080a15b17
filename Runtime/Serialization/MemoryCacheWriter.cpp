/*
 * Grows the target array by whole blocks while writing and cuts it to the exact size at the end.
 */
#include "Runtime/Serialization/MemoryCacheWriter.h"

#include <algorithm>

void MemoryCacheWriter::LockBlock(size_t block, uint8_t** start, uint8_t** end)
{
    size_t needed = kCacheSize * (block + 1);
    if (m_Data.size() < needed)
    {
        // Growth may move the array, so a block's start and end hold only until a later block is
        // locked.
        if (m_Data.capacity() < needed || !m_Data.owns_data())
            m_Data.reserve(std::max(needed, m_Data.capacity() * 2));
        m_Data.resize_uninitialized(needed);
    }
    *start = m_Data.data() + kCacheSize * block;
    *end = *start + kCacheSize;
    ++m_LockCount;
}

void MemoryCacheWriter::UnlockBlock(size_t)
{
    --m_LockCount;
}

bool MemoryCacheWriter::FinishWriting(size_t finalSize)
{
    m_Data.resize_uninitialized(finalSize);
    if (m_Data.owns_data())
        m_Data.shrink_to_fit();
    return true;
}
