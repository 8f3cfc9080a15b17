/*
 * Serves bytes from memory, either one array cut into 256-byte blocks or a list of separate
 * blocks, with the last block cut at the end of the data.
 */
#include "Runtime/Serialization/MemoryCacheReader.h"

#include <algorithm>
#include <cstring>

void MemoryCacheReader::ReadRange(void* destination, size_t position, size_t size)
{
    // Tested first, because m_Size - position would wrap around for a position past the end.
    if (position > m_Size)
        return;
    std::memcpy(destination, m_Data + position, std::min(size, m_Size - position));
}

void MemoryCacheReader::LockBlock(size_t block, uint8_t** start, uint8_t** end)
{
    // A block past the data is empty: start and end both at the data's end.
    size_t first = std::min(block * kCacheSize, m_Size);
    // With 600 bytes, block 2 spans 512 to 600 and block 3 is empty at 600.
    size_t last = std::min(first + kCacheSize, m_Size);
    *start = const_cast<uint8_t*>(m_Data) + first;
    *end = const_cast<uint8_t*>(m_Data) + last;
    ++m_LockCount;
}

void MemoryCacheReader::UnlockBlock(size_t)
{
    --m_LockCount;
}

void BlockMemoryCacheReader::LockBlock(size_t block, uint8_t** start, uint8_t** end)
{
    if (block >= m_Blocks.size() || block * m_BlockSize >= m_DataSize)
    {
        *start = *end = nullptr;
        return;
    }
    *start = m_Blocks[block];
    *end = m_Blocks[block] + std::min(m_BlockSize, m_DataSize - block * m_BlockSize);
}

void BlockMemoryCacheReader::ReadRange(void* destination, size_t position, size_t size)
{
    ReadFromCacher(*this, destination, position, size);
}
