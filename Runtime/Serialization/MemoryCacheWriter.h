#pragma once
// A cacher that writes into a byte array in 256-byte blocks, growing it with capacity
// doubling and trimming it once when writing finishes.

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Serialization/CachedWriter.h"

class MemoryCacheWriter : public CacheWriterBase
{
public:
    enum
    {
        kCacheSize = 256
    };

    explicit MemoryCacheWriter(dynamic_array<uint8_t>& data) : m_Data(data), m_LockCount(0) {}

    bool FinishWriting(size_t finalSize) override;
    void LockBlock(size_t block, uint8_t** start, uint8_t** end) override;
    void UnlockBlock(size_t block) override;
    size_t GetBlockSize() const override { return kCacheSize; }
    std::string GetSourceName() const override { return "MemoryStream"; }
    size_t GetDataSize() const override { return m_Data.size(); }
    uint8_t* GetAddressOfMemory() override { return m_Data.data(); }

private:
    dynamic_array<uint8_t>& m_Data;
    int m_LockCount;
};
