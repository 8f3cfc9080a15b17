#include "Runtime/Serialization/SequentialCacherRead.h"

#include "Runtime/Foundation/Memory/MemoryManager.h"

#include <algorithm>

SequentialCacherRead::SequentialCacherRead(CacheReaderBase& source)
    : m_Source(source), m_BlockSize(source.GetBlockSize()), m_DataSize(source.GetDataSize())
{
    SetFixedLayout(m_BlockSize, m_DataSize);
}

SequentialCacherRead::~SequentialCacherRead()
{
    if (m_Window != nullptr)
        free_alloc_internal(m_Window, kMemFile);
}

void SequentialCacherRead::Fill(size_t block)
{
    // Reading on from the end of the window: the reads go front to back, so read more at once.
    if (m_HeldBlocks != 0 && block == m_FirstBlock + m_HeldBlocks)
        m_WindowBlocks = std::min<size_t>(m_WindowBlocks * 2, kLargestWindowBlocks);
    else
        m_WindowBlocks = 1;
    if (m_Window == nullptr)
        m_Window = static_cast<uint8_t*>(malloc_internal(m_BlockSize * kLargestWindowBlocks, 16, kMemFile,
                                                         kAllocateOptionNone, __FILE__, __LINE__));
    m_FirstBlock = block;
    m_HeldBlocks = 0;
    ClearAddressableBlocks();
    const size_t start = block * m_BlockSize;
    if (start >= m_DataSize)
        return;
    const size_t blocksLeft = (m_DataSize - start + m_BlockSize - 1) / m_BlockSize;
    m_HeldBlocks = std::min(m_WindowBlocks, blocksLeft);
    const size_t size = std::min(m_HeldBlocks * m_BlockSize, m_DataSize - start);
    m_Source.ReadRange(m_Window, start, size);
    ++m_FillCount;
    // Locking a block of the window only hands out its address (unlocking does nothing).
    SetAddressableBlocks(m_Window, start, start + size);
}

void SequentialCacherRead::LockBlock(size_t block, uint8_t** start, uint8_t** end)
{
    if (m_Window == nullptr || block < m_FirstBlock || block - m_FirstBlock >= m_HeldBlocks)
        Fill(block);
    const size_t position = block * m_BlockSize;
    uint8_t* first = m_Window + (block - m_FirstBlock) * m_BlockSize;
    // A block past the data is empty, as the source gives it.
    const size_t size =
        position < m_DataSize && m_HeldBlocks != 0 ? std::min(m_BlockSize, m_DataSize - position) : 0;
    *start = first;
    *end = first + size;
}

void SequentialCacherRead::UnlockBlock(size_t) {}

void SequentialCacherRead::ReadRange(void* destination, size_t position, size_t size)
{
    m_Source.ReadRange(destination, position, size);
}
