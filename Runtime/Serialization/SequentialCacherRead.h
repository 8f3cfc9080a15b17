#pragma once
// A cacher for reading a file front to back: it serves the blocks of another cacher (same
// block size, same positions) from one window in memory that is filled with a single range
// read per window. A run of reads of consecutive blocks doubles the window each time it is
// refilled, up to a limit, so that reading a whole file costs a few large reads instead of
// one read per block, while a jump to a distant block reads only a block or two.

#include "Runtime/Serialization/CachedReader.h"

#include <cstddef>
#include <cstdint>
#include <string>

class SequentialCacherRead : public CacheReaderBase
{
public:
    enum
    {
        // The window's largest size, in blocks of the source.
        kLargestWindowBlocks = 64
    };

    // The source must outlive this cacher.
    explicit SequentialCacherRead(CacheReaderBase& source);
    ~SequentialCacherRead() override;
    SequentialCacherRead(const SequentialCacherRead&) = delete;
    SequentialCacherRead& operator=(const SequentialCacherRead&) = delete;

    void ReadRange(void* destination, size_t position, size_t size) override;
    void LockBlock(size_t block, uint8_t** start, uint8_t** end) override;
    void UnlockBlock(size_t block) override;
    size_t GetBlockSize() const override { return m_BlockSize; }
    std::string GetSourceName() const override { return m_Source.GetSourceName(); }
    size_t GetDataSize() const override { return m_DataSize; }

    // Range reads made on the source to fill the window (tests, diagnostics).
    size_t GetWindowFillCount() const { return m_FillCount; }
    size_t GetWindowBlockCount() const { return m_WindowBlocks; }

private:
    void Fill(size_t block);

    CacheReaderBase& m_Source;
    size_t m_BlockSize;
    size_t m_DataSize;
    uint8_t* m_Window = nullptr;
    // The blocks the window holds: [m_FirstBlock, m_FirstBlock + m_HeldBlocks).
    size_t m_FirstBlock = 0;
    size_t m_HeldBlocks = 0;
    // The size of the next fill, in blocks.
    size_t m_WindowBlocks = 1;
    size_t m_FillCount = 0;
};
