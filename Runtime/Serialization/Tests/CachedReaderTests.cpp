/*
 * Known byte patterns are read through CachedReader from memory, block lists, files and a growing
 * window over another cacher, and are compared with the source. A reader is bound to a cacher and
 * a permitted range by StartReading, moved and read, and closed by End, which returns the final
 * position. Reads that leave the range must give zeros, keep the position and log one message per
 * reader, which LogCapture collects. CachedWriter is tested the same way in reverse, and its
 * output is examined after FinishWriting. Block division and resource images are checked on their
 * own.
 */
#include "Runtime/Serialization/CachedReader.h"
#include "Runtime/Serialization/CachedWriter.h"
#include "Runtime/Serialization/FileCacherRead.h"
#include "Runtime/Serialization/Files/FileSystem.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/SequentialCacherRead.h"
#include "Runtime/Serialization/Tests/SerializationLogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <numeric>
#include <string>
#include <unistd.h>
#include <vector>

using serialtest::LogCapture;

namespace
{
// Compared as a whole string, so a change to the logged wording or to the memory reader's source
// name has to be repeated here.
const char* const kMemoryCorruption =
    "The file 'MemoryStream' is corrupted! Remove it and launch zelva again!\n[Position out of bounds!]";

// Byte i is i * 7 + 3 modulo 256, giving 3, 10, 17 and so on. The pattern repeats every 256 bytes,
// so positions that are a multiple of 256 apart hold equal bytes; a test that must tell such
// blocks apart needs another pattern.
std::vector<uint8_t> Sequence(size_t size)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    return bytes;
}

// The process id keeps test processes running at the same time from sharing a file. Within one
// process the name alone separates the files, so each test needs its own.
std::string TempPath(const char* name)
{
    return std::string(::testing::TempDir()) + "zelva_serial_" + std::to_string(::getpid()) + "_" + name;
}
} // namespace

TEST(CachedReader, ValueStraddlingTwoBlocksReadsWholeAndAdvances)
{
    std::vector<uint8_t> bytes = Sequence(600);
    MemoryCacheReader cacher(bytes.data(), bytes.size());
    CachedReader reader;
    reader.StartReading(cacher, 0, bytes.size());
    // Each 4-byte read crosses a multiple of 256: 254 covers 254 to 257, 253 crosses with its last
    // byte only, and 510 crosses 512. The order also makes the reader step back, from 255 to 253.
    for (size_t start : {254u, 255u, 253u, 510u})
    {
        reader.SetPosition(start);
        uint32_t value = 0;
        reader.Read(value);
        uint32_t expected;
        std::memcpy(&expected, bytes.data() + start, 4);
        EXPECT_EQ(value, expected) << start;
        EXPECT_EQ(reader.GetPosition(), start + 4);
    }
    LogCapture log;
    // The last read began at 510, so the final position is 510 + 4 = 514.
    EXPECT_EQ(reader.End(), 514u);
    EXPECT_TRUE(log.Messages().empty());
    // End must give back the block the reader still holds, or the cacher's lock count would stay
    // above zero.
    EXPECT_EQ(cacher.GetLockCount(), 0);
}

TEST(CachedReader, ReadingPastTheEndZeroFillsAndReportsOnce)
{
    std::vector<uint8_t> bytes = Sequence(10);
    MemoryCacheReader cacher(bytes.data(), bytes.size());
    CachedReader reader;
    reader.StartReading(cacher, 0, bytes.size());
    LogCapture log;

    uint64_t first = 0;
    reader.Read(first); // bytes 0-7: fine
    EXPECT_TRUE(log.Messages().empty());
    // Starts with all bits set, so that a zero result proves the failed read wrote to it.
    uint32_t past = 0xFFFFFFFF;
    reader.Read(past); // bytes 8-11: two past the end
    // Bytes 8 and 9 do exist, but a read that doesn't fit gives zeros for the whole value rather
    // than a partial one.
    EXPECT_EQ(past, 0u);
    EXPECT_EQ(reader.GetPosition(), 8u) << "a bad read leaves the position";
    EXPECT_TRUE(reader.IsOutOfBounds());
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0], kMemoryCorruption);

    // At 300 bytes the request is larger than a 256-byte block, so the zero fill is checked for a
    // bulk read as well as for a single value.
    uint8_t block[300];
    std::memset(block, 0xAB, sizeof(block));
    reader.Read(block, sizeof(block)); // a large bad read logs nothing more
    for (uint8_t b : block)
        ASSERT_EQ(b, 0);
    // Neither Skip nor Align may bring a reader that has left its range back to reading data, and
    // neither may add a second message.
    reader.Skip(1000);
    uint16_t afterSkip = 7;
    reader.Read(afterSkip);
    EXPECT_EQ(afterSkip, 0);
    reader.Align();
    reader.Read(afterSkip);
    EXPECT_EQ(afterSkip, 0);
    EXPECT_EQ(log.Messages().size(), 1u);
    reader.End();
}

TEST(CachedReader, PermittedRangeIsEnforcedInsideALargerBuffer)
{
    std::vector<uint8_t> bytes = Sequence(1000);
    struct Case
    {
        size_t position;
        size_t size;
        bool valid;
    };
    // The permitted range is 100 up to, but not including, 150. A read of 4 at 146 ends exactly at
    // 150 and passes, one at 148 would end at 152 and fails, and 150 is already outside. Position
    // 90 lies before the range.
    const Case cases[] = {{90, 4, false}, {148, 4, false}, {146, 4, true}, {100, 50, true}, {150, 1, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        // Cacher and reader are new for each row, since the out-of-bounds state and the single
        // report belong to one reader.
        MemoryCacheReader cacher(bytes.data(), bytes.size());
        CachedReader reader;
        reader.StartReading(cacher, 100, 50);
        LogCapture log;
        // The filler differs from zero, so the zero fill of a refused read can be told from an
        // untouched buffer.
        std::vector<uint8_t> out(c.size, 0xEE);
        if (c.position < 100)
            reader.SetPosition(c.position); // the check of SetPosition reports it
        else
        {
            reader.SetPosition(c.position);
            reader.Read(out.data(), out.size());
        }
        EXPECT_EQ(reader.IsOutOfBounds(), !c.valid) << c.position << "+" << c.size;
        EXPECT_EQ(log.Messages().size(), c.valid ? 0u : 1u);
        if (c.valid)
            EXPECT_EQ(0, std::memcmp(out.data(), bytes.data() + c.position, c.size));
        else if (c.position >= 100)
            EXPECT_EQ(out, std::vector<uint8_t>(c.size, 0));
        reader.End();
    }
}

TEST(CachedReader, EndAfterTheExactRangeLogsNothing)
{
    std::vector<uint8_t> bytes = Sequence(1000);
    MemoryCacheReader cacher(bytes.data(), bytes.size());
    CachedReader reader;
    // The range covers 100 to 699 and crosses the block ends at 256 and 512. Stopping exactly at
    // 700 is a complete read and not an overrun.
    reader.StartReading(cacher, 100, 600);
    std::vector<uint8_t> out(600);
    LogCapture log;
    reader.Read(out.data(), out.size());
    EXPECT_EQ(reader.End(), 700u);
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_EQ(0, std::memcmp(out.data(), bytes.data() + 100, 600));
}

TEST(CachedReader, AlignRoundsTheReaderAndPadsTheWriter)
{
    std::vector<uint8_t> bytes = Sequence(64);
    MemoryCacheReader cacher(bytes.data(), bytes.size());
    // Align rounds up to the next multiple of 4 and leaves a multiple alone: 4 stays 4, while 5, 6
    // and 7 become 8.
    const size_t positions[] = {4, 5, 6, 7, 8};
    const size_t aligned[] = {4, 8, 8, 8, 8};
    for (size_t i = 0; i < 5; ++i)
    {
        CachedReader reader;
        reader.StartReading(cacher, 0, bytes.size());
        reader.SetPosition(positions[i]);
        reader.Align();
        EXPECT_EQ(reader.GetPosition(), aligned[i]);
        reader.End();
    }

    dynamic_array<uint8_t> written;
    MemoryCacheWriter sink(written);
    CachedWriter writer;
    writer.StartWriting(sink);
    const uint8_t five[5] = {1, 2, 3, 4, 5};
    writer.Write(five, 5);
    // Five bytes are followed by three zeros, where the reader's Align only moves its position.
    writer.Align();
    EXPECT_EQ(writer.GetPosition(), 8u);
    // The array is looked at only after FinishWriting, which brings it to its final size.
    ASSERT_TRUE(writer.FinishWriting());
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()),
              (std::vector<uint8_t>{1, 2, 3, 4, 5, 0, 0, 0}));
}

TEST(CachedWriter, MemoryWriterEndsAtExactlyTheWrittenSize)
{
    // The sizes cover an empty stream, one byte, both sides of a 256-byte block end and streams of
    // many blocks.
    for (size_t total : {0u, 1u, 255u, 256u, 257u, 1000u, 5000u})
    {
        std::vector<uint8_t> source = Sequence(total);
        dynamic_array<uint8_t> written;
        MemoryCacheWriter sink(written);
        CachedWriter writer;
        writer.StartWriting(sink);
        // Mixed piece sizes so pieces cross block ends at every offset.
        size_t offset = 0;
        // The pieces run 1, 4, 13, 40, 121, 364, 482 and so on. The added 1 keeps a piece from
        // ever being zero, so the loop always moves forward.
        size_t piece = 1;
        while (offset < total)
        {
            size_t n = std::min(piece, total - offset);
            writer.Write(source.data() + offset, n);
            offset += n;
            piece = piece * 3 % 611 + 1;
        }
        ASSERT_TRUE(writer.FinishWriting());
        EXPECT_EQ(written.size(), total);
        EXPECT_EQ(written.capacity(), total) << "the array is trimmed once at completion";
        EXPECT_TRUE(std::equal(source.begin(), source.end(), written.begin()));
    }
}

TEST(CachedReader, LargeReadsMatchTheSourceFromEveryCacher)
{
    std::vector<uint8_t> bytes = Sequence(4096 + 77);
    // Equally sized blocks of 512 bytes for the block-list reader.
    std::vector<std::vector<uint8_t>> storage;
    std::vector<uint8_t*> blocks;
    // The 4173 bytes make eight full blocks and a ninth holding the last 77.
    for (size_t start = 0; start < bytes.size(); start += 512)
    {
        storage.emplace_back(bytes.begin() + start, bytes.begin() + std::min(bytes.size(), start + 512));
        // The short last block is padded to 512 because the list has one block size for all; the
        // data size given to the reader marks where the real bytes end.
        storage.back().resize(512);
    }
    // The addresses are collected once every block has its final size, because resize can move a
    // block's bytes.
    for (auto& block : storage)
        blocks.push_back(block.data());
    MemoryCacheReader memory(bytes.data(), bytes.size());
    BlockMemoryCacheReader list(blocks, 512, bytes.size());
    CacheReaderBase* cachers[] = {&memory, &list};
    for (CacheReaderBase* cacher : cachers)
        for (size_t start : {0u, 3u, 256u, 511u, 1000u})
            for (size_t size : {1u, 255u, 512u, 1500u, 3000u})
            {
                if (start + size > bytes.size())
                    continue;
                CachedReader reader;
                reader.StartReading(*cacher, 0, bytes.size());
                reader.SetPosition(start);
                std::vector<uint8_t> out(size);
                reader.Read(out.data(), size);
                EXPECT_EQ(0, std::memcmp(out.data(), bytes.data() + start, size)) << start << "+" << size;
                EXPECT_EQ(reader.GetPosition(), start + size);
                EXPECT_FALSE(reader.IsOutOfBounds());
                reader.End();
            }
    std::vector<uint8_t> copied(300);
    // Reads without a CachedReader. The range 400 to 699 takes 112 bytes from the first block and
    // 188 from the second.
    ReadFromCacher(list, copied.data(), 400, 300);
    EXPECT_EQ(0, std::memcmp(copied.data(), bytes.data() + 400, 300));
}

TEST(FileCacherRead, IssuesTheNextBlockBeforeItIsNeeded)
{
    const size_t kBlock = 7168;
    // Three full blocks and 100 bytes more make blocks 0 to 3, the last of them short.
    std::vector<uint8_t> bytes = Sequence(kBlock * 3 + 100);
    std::string path = TempPath("blocks.bin");
    ASSERT_TRUE(WriteBytesToFile(bytes.data(), bytes.size(), path.c_str()));
    {
        // The inner scope destroys the reader and then the cacher before the file is deleted.
        FileCacherRead cacher(path, kBlock);
        EXPECT_EQ(cacher.GetDataSize(), bytes.size());
        EXPECT_EQ(cacher.GetSourceName(), path);
        CachedReader reader;
        reader.StartReading(cacher, 0, bytes.size());
        // Block 0 is locked: block 1 has been issued already.
        ASSERT_GE(cacher.GetIssuedReadCount(), 2u);
        EXPECT_EQ(cacher.GetIssuedRead(0), 0);
        EXPECT_EQ(cacher.GetIssuedRead(1), 1);
        for (size_t block = 1; block <= 3; ++block)
        {
            // The count is taken before the move, so entries below it are reads issued ahead and
            // entries from it on were caused by the move itself.
            size_t issuedBefore = cacher.GetIssuedReadCount();
            std::vector<long> issued;
            for (size_t i = 0; i < issuedBefore; ++i)
                issued.push_back(cacher.GetIssuedRead(i));
            EXPECT_NE(std::find(issued.begin(), issued.end(), static_cast<long>(block)), issued.end())
                << "block " << block << " was issued before it was needed";
            reader.SetPosition(block * kBlock);
            // Moving onto the block issues no read of it again.
            for (size_t i = issuedBefore; i < cacher.GetIssuedReadCount(); ++i)
                EXPECT_NE(cacher.GetIssuedRead(i), static_cast<long>(block));
        }
        // Every byte reads back through the cache, small and large reads.
        reader.SetPosition(kBlock - 2);
        // Position 7166 is two bytes before the end of block 0, so the value needs blocks 0 and 1.
        // The reader was in block 3 before, which makes this a jump backwards too.
        uint32_t straddling = 0;
        reader.Read(straddling);
        uint32_t expected;
        std::memcpy(&expected, bytes.data() + kBlock - 2, 4);
        EXPECT_EQ(straddling, expected);
        reader.SetPosition(10);
        // One read from byte 10 to the end of the file passes through all four blocks, including
        // the short one.
        std::vector<uint8_t> all(bytes.size() - 10);
        reader.Read(all.data(), all.size());
        EXPECT_EQ(0, std::memcmp(all.data(), bytes.data() + 10, all.size()));
        EXPECT_EQ(reader.End(), bytes.size());
        EXPECT_FALSE(reader.IsOutOfBounds());
    }
    DeleteFileOrDirectory(path.c_str());
}

TEST(ResourceImage, ReadsTheWholeFileOrNothing)
{
    std::vector<uint8_t> bytes = Sequence(333);
    std::string path = TempPath("image.res");
    ASSERT_TRUE(WriteBytesToFile(bytes.data(), bytes.size(), path.c_str()));
    // The second argument asks for the contents to be loaded. Without it the image keeps size 0
    // and null data, even though the file exists.
    ResourceImage image(path, true);
    ASSERT_EQ(image.GetSize(), bytes.size());
    EXPECT_EQ(0, std::memcmp(image.GetData(), bytes.data(), bytes.size()));
    // The loaded data must start on a 16-byte boundary.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(image.GetData()) % 16, 0u);
    ResourceImage pathOnly(path);
    EXPECT_EQ(pathOnly.GetSize(), 0u);
    EXPECT_EQ(pathOnly.GetData(), nullptr);
    // A file that can't be found leaves an empty image, so callers can tell from the size.
    ResourceImage missing(path + ".missing", true);
    EXPECT_EQ(missing.GetSize(), 0u);
    DeleteFileOrDirectory(path.c_str());

    // Without an active image the reader reports and answers null.
    MemoryCacheReader cacher(bytes.data(), bytes.size());
    CachedReader reader;
    reader.StartReading(cacher, 0, bytes.size());
    LogCapture log;
    EXPECT_EQ(reader.GetResourceImageData(0, 4), nullptr);
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0], "Resource image for 'MemoryStream' couldn't be loaded!");
    reader.End();
}

TEST(CachedReader, AlignPastTheDataEndNeverReadsOutside)
{
    // The data ends at 10, inside its block: Align moves the pointer past the block's end,
    // and the next read must take the checked path instead of copying from beyond the data.
    std::vector<uint8_t> storage = Sequence(16);
    // Sixteen bytes are allocated but only ten are declared as data. An unchecked read at 12 would
    // return real memory, starting with 12 * 7 + 3 = 87, and not the expected zero.
    MemoryCacheReader cacher(storage.data(), 10);
    CachedReader reader;
    reader.StartReading(cacher, 0, 10);
    uint8_t head[10];
    reader.Read(head, 10);
    LogCapture log;
    reader.Align();
    EXPECT_EQ(reader.GetPosition(), 12u);
    uint32_t value = 0xFFFFFFFF;
    reader.Read(value);
    EXPECT_EQ(value, 0u) << "bytes 12-15 exist in memory but not in the data";
    EXPECT_TRUE(reader.IsOutOfBounds());
    EXPECT_EQ(log.Messages().size(), 1u);
    reader.End();
}

// Reading a file front to back through the window gives every byte the block reader gives,
// with few range reads; a jump back reads only what it needs and starts the doubling anew.
TEST(SequentialCacherRead, ServesTheSourcesBlocksFromAGrowingWindow)
{
    const size_t kBlock = 7168;
    // With the 1234 extra bytes the file has 151 blocks. Seven fills of 1, 2, 4 up to 64 blocks
    // cover 127 of them, and the eighth covers the remaining 24.
    const size_t kBlocks = 150;
    std::vector<uint8_t> bytes = Sequence(kBlock * kBlocks + 1234);
    std::string path = TempPath("sequential.bin");
    ASSERT_TRUE(WriteBytesToFile(bytes.data(), bytes.size(), path.c_str()));
    {
        FileCacherRead file(path, kBlock);
        // The window is built over the file cacher and declared after it, so it is destroyed
        // first.
        SequentialCacherRead window(file);
        EXPECT_EQ(window.GetBlockSize(), kBlock);
        EXPECT_EQ(window.GetDataSize(), bytes.size());
        EXPECT_EQ(window.GetSourceName(), path);

        // Objects of 52 bytes one after the other, each its own reader as a file's objects
        // are read: values straddle block and window ends.
        const size_t kObject = 52;
        size_t position = 0;
        // 7168 is not a multiple of 52, so block ends fall inside objects: the one at 7124 runs to
        // 7176, across the first block end at 7168. The loop stops with 34 bytes left, well inside
        // the last block.
        for (; position + kObject <= bytes.size(); position += kObject)
        {
            // The readers come and go while the window stays, so its blocks and its fill count
            // carry over from one object to the next.
            CachedReader reader;
            reader.StartReading(window, position, kObject);
            uint8_t object[kObject];
            uint32_t head = 0;
            reader.Read(head);
            reader.Read(object, kObject - 4);
            ASSERT_EQ(reader.End(), position + kObject);
            ASSERT_EQ(0, std::memcmp(&head, bytes.data() + position, 4)) << position;
            ASSERT_EQ(0, std::memcmp(object, bytes.data() + position + 4, kObject - 4)) << position;
        }
        // 1 + 2 + 4 + ... + 64 blocks, then 64 at a time: 151 blocks in 8 fills.
        EXPECT_EQ(window.GetWindowFillCount(), 8u);

        // The last, short block ends at the end of the data; a block past it is empty.
        uint8_t* start = nullptr;
        uint8_t* end = nullptr;
        window.LockBlock(kBlocks, &start, &end);
        EXPECT_EQ(size_t(end - start), size_t(1234));
        EXPECT_EQ(0, std::memcmp(start, bytes.data() + kBlocks * kBlock, 1234));
        // A block number past the data gives an empty span and not an error, so start and end must
        // be equal.
        window.LockBlock(kBlocks + 1, &start, &end);
        EXPECT_EQ(start, end);

        // A jump back reads one block.
        const size_t fills = window.GetWindowFillCount();
        // The window has moved to the end of the file by now, so block 3 needs a new fill. A
        // window of one block afterwards shows that the doubling has started over.
        window.LockBlock(3, &start, &end);
        EXPECT_EQ(window.GetWindowFillCount(), fills + 1);
        EXPECT_EQ(window.GetWindowBlockCount(), 1u);
        ASSERT_EQ(size_t(end - start), kBlock);
        EXPECT_EQ(0, std::memcmp(start, bytes.data() + 3 * kBlock, kBlock));
        std::vector<uint8_t> range(5000);
        // The range lies in blocks 13 and 14, crossing at 100352, while the window holds block 3:
        // ReadRange must not depend on what the window holds.
        window.ReadRange(range.data(), 100000, range.size());
        EXPECT_EQ(0, std::memcmp(range.data(), bytes.data() + 100000, range.size()));
    }
    std::remove(path.c_str());
}

// Readers take the window's blocks by their address, the next reader often the block the
// previous one took: what they read stays the source's bytes however the window moved in
// between, and the permitted range still ends their fast reads.
TEST(SequentialCacherRead, ReadersOfTheWindowGetTheSourcesBytesWhereverTheWindowMoved)
{
    const size_t kBlock = MemoryCacheReader::kCacheSize;
    // Unlike Sequence, no two blocks hold the same bytes.
    std::vector<uint8_t> bytes(kBlock * 40 + 100);
    // The block number adds a further 31 to the pattern for each block, so bytes taken from the
    // wrong block, or left from an earlier window, show up in the comparison.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + (i / kBlock) * 31 + 3);
    MemoryCacheReader source(bytes.data(), bytes.size());
    SequentialCacherRead window(source);
    // The largest size_t marks rows without a lock, since block 0 is a valid block to lock.
    const size_t kNoJump = size_t(-1);
    struct Case
    {
        const char* what;
        // A block locked straight on the window before the read (the window refills for it).
        size_t lockFirst;
        size_t position;
        size_t size;
    };
    // The order of the rows matters, because they share one window and each starts from where the
    // previous row left it. The second row relies on the first having taken the same block.
    const Case cases[] = {
        {"the first block", kNoJump, 8, 16},
        {"the block the previous reader took", kNoJump, 40, 16},
        {"that block after the window moved away from it", 30, 48, 16},
        {"a value across a block end", kNoJump, kBlock - 6, 12},
        {"the window's next block", kNoJump, kBlock + 20, 8},
        {"a jump back after reading on", kNoJump, 60, 4},
        {"the last, short block", kNoJump, kBlock * 40 + 80, 20},
        {"nothing at the end of the data", kNoJump, bytes.size(), 0},
    };
    for (const Case& c : cases)
    {
        // Locking and unlocking at once serves only to move the window. In the third row it goes
        // to block 30, and the reader then wants block 0 again.
        if (c.lockFirst != kNoJump)
        {
            uint8_t* start = nullptr;
            uint8_t* end = nullptr;
            window.LockBlock(c.lockFirst, &start, &end);
            window.UnlockBlock(c.lockFirst);
        }
        LogCapture log;
        CachedReader reader;
        reader.StartReading(window, c.position, c.size);
        // The extra byte keeps the vector non-empty in the row of size 0, so memcmp still gets a
        // valid pointer.
        std::vector<uint8_t> read(c.size + 1, 0xEE);
        // Small pieces exercise the fast reads. In the row that starts 6 bytes before a block end,
        // the second piece has two bytes on either side of it.
        for (size_t i = 0; i < c.size; i += 4)
            reader.Read(read.data() + i, std::min<size_t>(4, c.size - i));
        EXPECT_EQ(reader.End(), c.position + c.size) << c.what;
        EXPECT_EQ(0, std::memcmp(read.data(), bytes.data() + c.position, c.size)) << c.what;
        EXPECT_TRUE(log.Messages().empty()) << c.what;
    }

    // A range that ends inside a block the reader took by its address.
    LogCapture log;
    CachedReader reader;
    // The range is 100 to 105. The first read takes 100 to 103; the second would reach 107 and
    // must fail, although the block holds those bytes.
    reader.StartReading(window, 100, 6);
    uint32_t inside = 0;
    reader.Read(inside);
    uint32_t past = 0xFFFFFFFF;
    reader.Read(past);
    EXPECT_EQ(0, std::memcmp(&inside, bytes.data() + 100, 4));
    EXPECT_EQ(past, 0u);
    EXPECT_TRUE(reader.IsOutOfBounds());
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0], kMemoryCorruption);
    // The failed read didn't move the reader, so End still gives the position after the first
    // value.
    EXPECT_EQ(reader.End(), 104u);
}

TEST(BlockDivision, MatchesPlainDivisionAroundBlockEdgesAndPast32Bits)
{
    // The divisors include 1, powers of two, odd numbers and values on both sides of the 31-bit
    // and 32-bit limits, with 2^32 itself no longer fitting in 32 bits.
    const size_t divisors[] = {1,     3,          4,          7,          4096,           7168,
                               65537, 0x7FFFFFFF, 0x80000001, 0xFFFFFFFF, size_t(1) << 32};
    for (size_t divisor : divisors)
    {
        const BlockDivision division(divisor);
        ASSERT_EQ(division.GetDivisor(), divisor);
        std::vector<size_t> positions = {
            0, 1, 0xFFFFFFFE, 0xFFFFFFFF, size_t(1) << 32, (size_t(1) << 40) + 5};
        // The last multiple is the largest that fits in 32 bits. For the divisor 2^32 it is 0, and
        // subtracting 1 then wraps to the largest size_t, which is a valid position to divide as
        // well.
        for (size_t multiple : {size_t(1), size_t(2), size_t(1000), 0xFFFFFFFF / divisor})
            for (size_t offset : {size_t(0), size_t(1)})
            {
                // Quotients change at multiples, so both neighbours are tested: for 7168 the
                // positions 7167, 7168 and 7169 must give 0, 1 and 1.
                positions.push_back(divisor * multiple - offset);
                positions.push_back(divisor * multiple + offset);
            }
        // A fixed start value gives the same positions on every run, so a failure can be repeated.
        uint64_t state = 0x9E3779B97F4A7C15ull;
        for (int i = 0; i < 1000; ++i)
        {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            // Only the upper half of the state is used, which keeps these positions below 2^32;
            // the larger ones come from the list above.
            positions.push_back(size_t(state >> 32));
        }
        // Plain must agree with the normal constructor for every position, so both are held to the
        // built-in division.
        const BlockDivision plain = BlockDivision::Plain(divisor);
        for (size_t position : positions)
        {
            ASSERT_EQ(division.Divide(position), position / divisor) << position << " / " << divisor;
            ASSERT_EQ(plain.Divide(position), position / divisor) << position << " / " << divisor;
        }
    }
}

// Short reads (each way of copying a few bytes) at the boundaries of 256-byte blocks: from
// memory, whose blocks a reader takes as one span, and from a list of separate blocks, which
// crosses each boundary through the slow path. A permitted range that ends several blocks
// after the start still stops a read that would cross its end.
TEST(CachedReader, ShortReadsAcrossBlockBoundariesMatchTheSourceAndStopAtTheRangeEnd)
{
    std::vector<uint8_t> bytes = Sequence(1024);
    std::vector<uint8_t*> blocks;
    // The blocks point into the source itself, so the list hands out 256 bytes at a time without a
    // copy, and bytes must outlive it.
    for (size_t start = 0; start < bytes.size(); start += 256)
        blocks.push_back(bytes.data() + start);
    MemoryCacheReader memory(bytes.data(), bytes.size());
    BlockMemoryCacheReader list(blocks, 256, bytes.size());
    const std::pair<const char*, CacheReaderBase*> cachers[] = {{"memory", &memory}, {"block list", &list}};
    for (const auto& [name, cacher] : cachers)
    {
        SCOPED_TRACE(name);
        // The starts lie just before, on and just after 256, and just before 512. With sizes from
        // 0 to 40, reads stop short of a boundary, end on it or cross it.
        for (size_t start : {250u, 253u, 255u, 256u, 257u, 509u, 511u})
            for (size_t size = 0; size <= 40; ++size)
            {
                CachedReader reader;
                reader.StartReading(*cacher, 0, bytes.size());
                reader.SetPosition(start);
                // One filler byte on each side of the target reveals a copy that writes too far in
                // either direction.
                std::vector<uint8_t> out(size + 2, 0xEE);
                reader.Read(out.data() + 1, size);
                EXPECT_EQ(0, std::memcmp(out.data() + 1, bytes.data() + start, size)) << start << "+" << size;
                EXPECT_EQ(out.front(), 0xEE);
                EXPECT_EQ(out.back(), 0xEE) << "nothing written past the read";
                EXPECT_EQ(reader.GetPosition(), start + size);
                reader.End();
            }
        CachedReader reader;
        // The range ends at 700, in the middle of the block from 512 to 767. The read at 698 would
        // end at 702, so the range has to stop it, as the block still has bytes there.
        reader.StartReading(*cacher, 0, 700);
        LogCapture log;
        reader.SetPosition(698);
        uint32_t value = 0xFFFFFFFF;
        reader.Read(value);
        EXPECT_EQ(value, 0u);
        EXPECT_TRUE(reader.IsOutOfBounds());
        ASSERT_EQ(log.Messages().size(), 1u);
        // The source name comes from the cacher, so one expectation serves both kinds.
        EXPECT_EQ(log.Messages()[0],
                  "The file '" + cacher->GetSourceName() +
                      "' is corrupted! Remove it and launch zelva again!\n[Position out of bounds!]");
        reader.End();
    }
}

// A value returned by ReadValue is what Read stores: inside a block, straddling two blocks of
// a cacher that locks them one by one, and zero (reported once) when it runs past the range.
TEST(CachedReader, ReturnedValuesMatchTheStoredReadsAndAreZeroPastTheRange)
{
    std::vector<uint8_t> bytes = Sequence(1024);
    std::vector<uint8_t*> blocks;
    for (size_t start = 0; start < bytes.size(); start += 256)
        blocks.push_back(bytes.data() + start);
    MemoryCacheReader memory(bytes.data(), bytes.size());
    BlockMemoryCacheReader list(blocks, 256, bytes.size());
    const std::pair<const char*, CacheReaderBase*> cachers[] = {{"memory", &memory}, {"block list", &list}};
    for (const auto& [name, cacher] : cachers)
    {
        SCOPED_TRACE(name);
        // Starts 253, 254 and 255 make the 4-byte value cross 256, and 766 makes it cross 768.
        // From 252 on, the one-byte read that follows begins in the next block.
        for (size_t start : {0u, 100u, 253u, 254u, 255u, 256u, 766u})
        {
            // Both readers are open on the same cacher at once and hold blocks at the same time,
            // so neither may disturb the other.
            CachedReader stored, returned;
            stored.StartReading(*cacher, 0, bytes.size());
            returned.StartReading(*cacher, 0, bytes.size());
            stored.SetPosition(start);
            returned.SetPosition(start);
            int32_t count = 0;
            uint8_t flag = 0;
            stored.Read(count);
            stored.Read(flag);
            EXPECT_EQ(returned.ReadValue<int32_t>(), count) << start;
            EXPECT_EQ(returned.ReadValue<uint8_t>(), flag) << start;
            // Four bytes and then one must advance the reader by 5, just as the stored reads do.
            EXPECT_EQ(returned.GetPosition(), start + 5);
            EXPECT_EQ(returned.GetPosition(), stored.GetPosition());
            stored.End();
            returned.End();
        }
        CachedReader reader;
        reader.StartReading(*cacher, 0, 700);
        LogCapture log;
        reader.SetPosition(698);
        EXPECT_EQ(reader.ReadValue<int32_t>(), 0);
        EXPECT_TRUE(reader.IsOutOfBounds());
        // The failed read left the position where it was: the range's last two bytes still read.
        EXPECT_EQ(reader.ReadValue<uint8_t>(), bytes[698]);
        EXPECT_EQ(reader.ReadValue<uint8_t>(), bytes[699]);
        EXPECT_EQ(reader.ReadValue<uint8_t>(), 0) << "past the range";
        // Two reads failed, at 698 and at 700, with successful ones in between; the second failure
        // adds no message.
        EXPECT_EQ(log.Messages().size(), 1u);
        reader.End();
    }
}
