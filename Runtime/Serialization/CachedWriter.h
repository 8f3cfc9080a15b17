#pragma once
// Writing through a block cache. A CacheWriterBase presents its sink as fixed-size blocks;
// a CachedWriter keeps one block locked, copies values into it and moves forward one block
// at a time.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

class CacheWriterBase
{
public:
    virtual ~CacheWriterBase() = default;
    // Finishes the data at that size; answers success.
    virtual bool FinishWriting(size_t finalSize) = 0;
    // A direct write of a whole range; unsupported (false) unless a sink offers it.
    virtual bool WriteDirect(size_t position, const void* data, size_t size);
    virtual void LockBlock(size_t block, uint8_t** start, uint8_t** end) = 0;
    virtual void UnlockBlock(size_t block) = 0;
    virtual size_t GetBlockSize() const = 0;
    virtual std::string GetSourceName() const = 0;
    virtual size_t GetDataSize() const = 0;
    // The whole data when contiguous in memory; the base logs and answers null.
    virtual uint8_t* GetAddressOfMemory();
};

class CachedWriter
{
public:
    CachedWriter();
    // Continues from a copy of another writer's cache state (same cacher, same block).
    CachedWriter(const CachedWriter& other) = default;
    CachedWriter& operator=(const CachedWriter& other) = default;

    // Locks block 0; the active pointer is its start.
    void StartWriting(CacheWriterBase& cacher);

    void Write(const void* data, size_t size)
    {
        if (size == 0)
            return; // an empty write may come without a buffer
        if (m_CacheEnd - m_ActivePosition > static_cast<ptrdiff_t>(size))
        {
            std::memcpy(m_ActivePosition, data, size);
            m_ActivePosition += size;
        }
        else
            WriteInPieces(data, size);
    }
    template <typename T> void Write(const T& value)
    {
        if (m_CacheEnd - m_ActivePosition > static_cast<ptrdiff_t>(sizeof(T)))
        {
            std::memcpy(m_ActivePosition, &value, sizeof(T));
            m_ActivePosition += sizeof(T);
        }
        else
            WriteAcrossBlocks(&value, sizeof(T));
    }
    // Writes zero bytes up to the next multiple of 4.
    void Align();
    size_t GetPosition() const
    {
        return m_Block * m_CacheSize + static_cast<size_t>(m_ActivePosition - m_CacheStart);
    }
    // Unlocks the block and finishes the cacher at the current position.
    bool FinishWriting();

    // The block-crossing path of one piece of at most one block; larger pieces are refused.
    void WriteAcrossBlocks(const void* data, size_t size);

    CacheWriterBase* GetCacher() const { return m_Cacher; }

    uint8_t* m_ActivePosition;
    uint8_t* m_CacheStart;
    uint8_t* m_CacheEnd;

private:
    void WriteInPieces(const void* data, size_t size);

    CacheWriterBase* m_Cacher;
    size_t m_Block;
    size_t m_CacheSize;
};
