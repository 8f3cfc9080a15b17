#pragma once
// A cacher that keeps written bytes in separate 256-byte blocks of temporary memory, so an
// object of any size is copied without one contiguous allocation. Blocks are made when the
// writer locks them and kept (and reused) until the cacher is destroyed; a
// BlockMemoryCacheReader over GetBlocks() and GetDataSize() reads the bytes back.

#include "Runtime/Serialization/CachedWriter.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class MemoryBlockWriter : public CacheWriterBase
{
public:
    enum
    {
        kBlockSize = 256,
        kInitialBlockSlots = 256,
        kBlockAlignment = 16
    };

    MemoryBlockWriter();
    ~MemoryBlockWriter() override;
    MemoryBlockWriter(const MemoryBlockWriter&) = delete;
    MemoryBlockWriter& operator=(const MemoryBlockWriter&) = delete;

    // Records the size written; the blocks stay for the reader.
    bool FinishWriting(size_t finalSize) override;
    // Makes every block up to this one when missing.
    void LockBlock(size_t block, uint8_t** start, uint8_t** end) override;
    void UnlockBlock(size_t) override {}
    size_t GetBlockSize() const override { return kBlockSize; }
    std::string GetSourceName() const override { return "MemoryBlockWriter"; }
    // The size recorded by the last FinishWriting.
    size_t GetDataSize() const override { return m_Size; }

    const std::vector<uint8_t*>& GetBlocks() const { return m_Blocks; }
    int GetLockCount() const { return m_LockCount; }

private:
    std::vector<uint8_t*> m_Blocks;
    size_t m_Size;
    int m_LockCount;
};
