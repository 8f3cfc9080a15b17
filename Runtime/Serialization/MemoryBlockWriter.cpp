/*
 * Hands out 256-byte blocks that are allocated when first locked and freed by the destructor, so
 * an address given to a caller stays good while later blocks are added.
 */
#include "Runtime/Serialization/MemoryBlockWriter.h"

#include "Runtime/Foundation/Memory/MemLabels.h"

MemoryBlockWriter::MemoryBlockWriter() : m_Size(0), m_LockCount(0)
{
    m_Blocks.reserve(kInitialBlockSlots);
}

MemoryBlockWriter::~MemoryBlockWriter()
{
    for (uint8_t* block : m_Blocks)
        free_alloc_internal(block, kMemTempAlloc);
}

bool MemoryBlockWriter::FinishWriting(size_t finalSize)
{
    m_Size = finalSize;
    return true;
}

void MemoryBlockWriter::LockBlock(size_t block, uint8_t** start, uint8_t** end)
{
    while (m_Blocks.size() <= block)
    {
        // Growth moves the list of pointers, not the blocks; the 256 slots reserved at the start
        // cover 64 KB.
        if (m_Blocks.size() == m_Blocks.capacity())
            m_Blocks.reserve(m_Blocks.capacity() * 2);
        m_Blocks.push_back(static_cast<uint8_t*>(malloc_internal(kBlockSize, kBlockAlignment, kMemTempAlloc,
                                                                 kAllocateOptionNone, __FILE__, __LINE__)));
    }
    *start = m_Blocks[block];
    *end = *start + kBlockSize;
    ++m_LockCount;
}
