// The block buffer of object cloning: bytes written through a cached writer come back
// unchanged through a block reader, blocks are made on demand and reused by the next write.

#include "Runtime/Serialization/CachedReader.h"
#include "Runtime/Serialization/MemoryBlockWriter.h"
#include "Runtime/Serialization/MemoryCacheReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace
{
// Makes test bytes that depend on their position: with seed 3 they start 3, 10, 17. A shift by 1
// to 255 bytes changes every value, so misplaced data shows up.
std::vector<uint8_t> Pattern(size_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + seed);
    return bytes;
}

// Reads the buffer back in one call, bounded by the data size and not by the size of the blocks,
// whose unused tail holds no data.
std::vector<uint8_t> ReadBack(const MemoryBlockWriter& buffer)
{
    BlockMemoryCacheReader blocks(buffer.GetBlocks(), MemoryBlockWriter::kBlockSize, buffer.GetDataSize());
    CachedReader reader;
    reader.StartReading(blocks, 0, buffer.GetDataSize());
    std::vector<uint8_t> out(buffer.GetDataSize());
    // With no data there is nothing to read, and the vector's pointer may be null.
    if (!out.empty())
        reader.Read(out.data(), out.size());
    EXPECT_FALSE(reader.IsOutOfBounds());
    reader.End();
    return out;
}

void WriteAll(MemoryBlockWriter& buffer, const std::vector<uint8_t>& bytes)
{
    CachedWriter writer;
    writer.StartWriting(buffer);
    // Mixed piece sizes, so some values straddle two blocks.
    size_t at = 0;
    // The sizes run 1, 4, 13, 40, 121, 364, 492 and so on. The added 1 keeps a piece from ever
    // being 0, which would make the loop endless.
    for (size_t piece = 1; at < bytes.size(); piece = piece * 3 % 601 + 1)
    {
        // Cuts the last piece to what is left: of 255 bytes, 179 are written after five pieces, so
        // the sixth is 76 and not 364.
        const size_t size = std::min(piece, bytes.size() - at);
        writer.Write(bytes.data() + at, size);
        at += size;
    }
    EXPECT_TRUE(writer.FinishWriting());
}
} // namespace

TEST(MemoryBlockWriter, BytesComeBackUnchangedAcrossBlocksOfAnySize)
{
    // Covers nothing at all, a single byte, the sizes around 256 and a run over many pieces.
    for (size_t size : {size_t(0), size_t(1), size_t(255), size_t(256), size_t(257), size_t(5000)})
    {
        MemoryBlockWriter buffer;
        const std::vector<uint8_t> bytes = Pattern(size, 3);
        WriteAll(buffer, bytes);
        EXPECT_EQ(buffer.GetDataSize(), size);
        // Whole blocks are made, so their total may exceed the data but never fall short of it.
        EXPECT_GE(buffer.GetBlocks().size() * MemoryBlockWriter::kBlockSize, size);
        EXPECT_EQ(ReadBack(buffer), bytes) << size;
        for (uint8_t* block : buffer.GetBlocks())
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % MemoryBlockWriter::kBlockAlignment, 0u);
    }
}

TEST(MemoryBlockWriter, LockingABlockMakesEveryBlockUpToItAndASecondWriteReusesThem)
{
    MemoryBlockWriter buffer;
    uint8_t* start = nullptr;
    uint8_t* end = nullptr;
    buffer.LockBlock(3, &start, &end);
    // Block numbers start at 0, so asking for block 3 gives four blocks.
    ASSERT_EQ(buffer.GetBlocks().size(), 4u);
    EXPECT_EQ(start, buffer.GetBlocks()[3]);
    EXPECT_EQ(end - start, MemoryBlockWriter::kBlockSize);
    EXPECT_EQ(buffer.GetLockCount(), 1);

    // More blocks than the initial slots: the slot array grows.
    WriteAll(buffer, Pattern(300 * MemoryBlockWriter::kBlockSize, 1));
    // A copy of the pointers, to compare with after the next write.
    const std::vector<uint8_t*> blocks = buffer.GetBlocks();
    EXPECT_GE(blocks.size(), 300u);

    const std::vector<uint8_t> shorter = Pattern(700, 9);
    WriteAll(buffer, shorter);
    // The same pointers in the same number: a shorter write frees and moves no block. Only the
    // data size tells how much of them is valid.
    EXPECT_EQ(buffer.GetBlocks(), blocks);
    EXPECT_EQ(buffer.GetDataSize(), 700u);
    EXPECT_EQ(ReadBack(buffer), shorter);
}
