/*
 * Hands out aligned memory by moving a pointer through the newest block of a linked chain. A
 * request that does not fit links a new block at the tail, and the rest of the old block stays
 * unused. Single allocations leave no record, so memory returns to the heap only when FreeAll
 * walks the chain from its head.
 */
#include "Runtime/Animation/ChainedBlockAllocator.h"

#include "Runtime/Foundation/Memory/MemLabels.h"

#include <algorithm>
#include <cstdint>

namespace
{
char* AlignUp(char* pointer, size_t alignment)
{
    // Works only for a power of two: 0x1003 aligned to 16 gives 0x1010.
    const uintptr_t value = reinterpret_cast<uintptr_t>(pointer);
    return reinterpret_cast<char*>((value + alignment - 1) & ~uintptr_t(alignment - 1));
}
} // namespace

ChainedBlockAllocator::Block* ChainedBlockAllocator::NewBlock(size_t capacity)
{
    // The header, then up to 15 bytes to reach a 16-byte data start.
    void* memory = malloc_internal(sizeof(Block) + 15 + capacity, 16, m_Label,
                                   kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    if (memory == nullptr)
        return nullptr;
    Block* block = static_cast<Block*>(memory);
    block->next = nullptr;
    // With a 24-byte header the data starts at offset 32, using 8 of the 15 spare bytes.
    block->data = AlignUp(static_cast<char*>(memory) + sizeof(Block), 16);
    block->capacity = capacity;
    return block;
}

void ChainedBlockAllocator::LinkBlock(Block* block)
{
    if (m_Head == nullptr)
        m_Head = block;
    else
        m_Current->next = block;
    m_Current = block;
    m_Bump = block->data;
}

void ChainedBlockAllocator::AddBlock(size_t size)
{
    if (size == 0)
        return;
    Block* block = NewBlock(m_Head == nullptr ? size : std::max(size, m_DefaultBlockSize));
    if (block != nullptr)
        LinkBlock(block);
}

void* ChainedBlockAllocator::Allocate(size_t size, size_t alignment)
{
    if (alignment == 0)
        alignment = 1;
    if (m_Current == nullptr)
    {
        Block* block = NewBlock(std::max(m_DefaultBlockSize, size + alignment - 1));
        if (block == nullptr)
            return nullptr;
        LinkBlock(block);
    }
    // The aligned request itself decides, so a block reserved for exactly a set of
    // allocations holds them all (the data start is 16-aligned, as it was when they were
    // measured).
    const char* aligned = AlignUp(m_Bump, alignment);
    const char* end = m_Current->data + m_Current->capacity;
    // The first test must come first: a negative difference would turn into a huge size_t and seem
    // to fit.
    if (aligned > end || size_t(end - aligned) < size)
    {
        Block* block = NewBlock(std::max(size + alignment - 1, m_DefaultBlockSize));
        if (block == nullptr)
            return nullptr;
        LinkBlock(block);
    }
    // Aligned again because LinkBlock may have moved m_Bump to a new block.
    char* result = AlignUp(m_Bump, alignment);
    // Padding counts: from offset 5, 4 bytes aligned to 8 end at 12 and add 7.
    m_Allocated += size_t(result + size - m_Bump);
    m_Bump = result + size;
    return result;
}

void ChainedBlockAllocator::FreeAll()
{
    for (Block* block = m_Head; block != nullptr;)
    {
        Block* next = block->next;
        free_alloc_internal(block, m_Label);
        block = next;
    }
    m_Head = nullptr;
    m_Current = nullptr;
    m_Bump = nullptr;
    m_Allocated = 0;
}

int ChainedBlockAllocator::GetBlockCount() const
{
    int count = 0;
    for (const Block* block = m_Head; block != nullptr; block = block->next)
        ++count;
    return count;
}

size_t ChainedBlockAllocator::GetCurrentCapacity() const
{
    return m_Current != nullptr ? m_Current->capacity : 0;
}
