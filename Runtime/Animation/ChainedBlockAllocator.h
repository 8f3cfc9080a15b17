#pragma once
// A bump allocator over a chain of blocks taken under one memory label (kMemAnimation unless
// the owner names another), released only as a whole
// (FreeAll). Animation assets keep their blobs in one: a clip's muscle clip and every array in
// it live in the clip's allocator. Each block starts with a header {next, data start,
// capacity}; the data start is 16-byte aligned, so a block of capacity c always holds c bytes
// of aligned data. Readers of a blob find it as the transfer's user data (the allocator of
// offset-pointer arrays). Main thread or the loading thread of the owner; no lock.

#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Serialization/Files/OffsetPtrArray.h"

#include <cstddef>

class ChainedBlockAllocator : public OffsetPtrArrayAllocator
{
public:
    explicit ChainedBlockAllocator(size_t defaultBlockSize, MemLabelId label = kMemAnimation)
        : m_DefaultBlockSize(defaultBlockSize), m_Label(label)
    {
    }
    ~ChainedBlockAllocator() override { FreeAll(); }
    ChainedBlockAllocator(const ChainedBlockAllocator&) = delete;
    ChainedBlockAllocator& operator=(const ChainedBlockAllocator&) = delete;

    // Opens a block of at least `size` bytes (the first block exactly `size`, later ones at
    // least the default size) and makes it current; nothing for 0.
    void AddBlock(size_t size);
    // `size` bytes at a multiple of `alignment` (a power of two); opens a block when the
    // current one cannot hold them. Null when a block cannot be allocated.
    void* Allocate(size_t size, size_t alignment) override;
    void Free(void*) {}
    // Frees every block; the default block size stays.
    void FreeAll();

    bool HasBlocks() const { return m_Head != nullptr; }
    size_t GetDefaultBlockSize() const { return m_DefaultBlockSize; }
    // Number of blocks in the chain (for tests and statistics).
    int GetBlockCount() const;
    // Capacity of the current block, 0 without one.
    size_t GetCurrentCapacity() const;
    // Bytes handed out since the last FreeAll, alignment padding included: the size to reserve
    // so that the same allocations fit one block.
    size_t GetAllocatedSize() const { return m_Allocated; }

private:
    struct Block
    {
        Block* next;
        char* data;
        size_t capacity;
    };
    Block* NewBlock(size_t capacity);
    void LinkBlock(Block* block);

    Block* m_Head = nullptr;
    Block* m_Current = nullptr;
    char* m_Bump = nullptr;
    size_t m_Allocated = 0;
    size_t m_DefaultBlockSize;
    MemLabelId m_Label;
};
