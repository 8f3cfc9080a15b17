#pragma once
// Cachers over memory: a byte array in 256-byte blocks, and a list of equally sized memory
// blocks (object cloning).

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Serialization/CachedReader.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class MemoryCacheReader : public CacheReaderBase
{
public:
    enum
    {
        kCacheSize = 256
    };

    // The data stays where it is and as large for the reader's life: readers take its blocks
    // by address, without locking them (the lock count counts only LockBlock calls).
    MemoryCacheReader(const uint8_t* data, size_t size) : m_Data(data), m_Size(size), m_LockCount(0)
    {
        SetFixedLayout(kCacheSize, m_Size);
        SetAddressableBlocks(m_Data, 0, m_Data != nullptr ? m_Size : 0);
    }
    explicit MemoryCacheReader(const dynamic_array<uint8_t>& data)
        : MemoryCacheReader(data.data(), data.size())
    {
    }

    void ReadRange(void* destination, size_t position, size_t size) override;
    void LockBlock(size_t block, uint8_t** start, uint8_t** end) override;
    void UnlockBlock(size_t block) override;
    size_t GetBlockSize() const override { return kCacheSize; }
    std::string GetSourceName() const override { return "MemoryStream"; }
    size_t GetDataSize() const override { return m_Size; }
    const uint8_t* GetAddressOfMemory() override { return m_Data; }

    int GetLockCount() const { return m_LockCount; }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    int m_LockCount;
};

class BlockMemoryCacheReader : public CacheReaderBase
{
public:
    // Block b is blocks[b], each blockSize bytes; the data ends at dataSize.
    BlockMemoryCacheReader(const std::vector<uint8_t*>& blocks, size_t blockSize, size_t dataSize)
        : m_Blocks(blocks), m_BlockSize(blockSize), m_DataSize(dataSize)
    {
    }

    void ReadRange(void* destination, size_t position, size_t size) override;
    void LockBlock(size_t block, uint8_t** start, uint8_t** end) override;
    void UnlockBlock(size_t) override {}
    size_t GetBlockSize() const override { return m_BlockSize; }
    std::string GetSourceName() const override { return "none"; }
    size_t GetDataSize() const override { return m_DataSize; }
    const uint8_t* GetAddressOfMemory() override { return m_Blocks.empty() ? nullptr : m_Blocks[0]; }

private:
    std::vector<uint8_t*> m_Blocks;
    size_t m_BlockSize;
    size_t m_DataSize;
};
