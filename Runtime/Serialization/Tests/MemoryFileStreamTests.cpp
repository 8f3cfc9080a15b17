/*
 * Checks file data held in memory, first as bare data objects and then through the streams and
 * accessors that use them. The data is reference counted: a stream holds a reference of its own,
 * so several streams can share one data object and outlast the code that made it. The chunked kind
 * allocates storage where it is written, while the flat kind wraps one buffer that it either owns
 * or borrows. Position and access mode belong to the stream, not to the data.
 */
#include "Runtime/Serialization/Files/FileStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
TEST(MemoryFileDataTest, ChunkedWriteFarAheadLeavesEarlierChunksUnallocatedAndZero)
{
    ChunkedMemoryFileData* data =
        new (kMemFile, false, 16, __FILE__, __LINE__) ChunkedMemoryFileData(kMemFile);
    const char text[] = "far";
    // Offset 20000 lies in the third chunk, so the two before it stay without storage. The size
    // still becomes 20000 + 3.
    EXPECT_EQ(data->WriteAt(20000, 3, text), 3u);
    EXPECT_EQ(data->Size(), 20003u);
    EXPECT_FALSE(data->IsChunkAllocated(0));
    EXPECT_FALSE(data->IsChunkAllocated(1));
    EXPECT_TRUE(data->IsChunkAllocated(2));
    // Filled with a value other than zero, so the zeros checked below must have been written by
    // ReadAt for the chunks that do not exist.
    std::vector<uint8_t> out(20003, 0xEE);
    EXPECT_EQ(data->ReadAt(0, out.size() + 50, out.data()), 20003u) << "capped at the size";
    for (size_t i = 0; i < 20000; ++i)
        ASSERT_EQ(out[i], 0) << i;
    EXPECT_EQ(0, std::memcmp(out.data() + 20000, "far", 3));

    // Shortening keeps the bytes below the new length; growing again reads zeros after it.
    std::vector<uint8_t> pattern(300);
    // Starts at 1, so the byte at index 5 is 6, which the check of the view relies on.
    for (size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = uint8_t(i + 1);
    data->WriteAt(0, pattern.size(), pattern.data());
    // Bytes 100 to 299 held the pattern until here. They must not come back when the length grows
    // to 200.
    data->SetLength(100);
    EXPECT_EQ(data->Size(), 100u);
    EXPECT_FALSE(data->IsChunkAllocated(2));
    data->SetLength(200);
    std::vector<uint8_t> back(200);
    EXPECT_EQ(data->ReadAt(0, 200, back.data()), 200u);
    EXPECT_EQ(0, std::memcmp(back.data(), pattern.data(), 100));
    EXPECT_EQ(back[100], 0);
    EXPECT_EQ(back[199], 0);

    // A view in one piece: the first chunk itself, or a copy across chunks.
    data->WriteAt(9000, 1, "x");
    void* view = nullptr;
    ASSERT_TRUE(data->LockData(&view));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(static_cast<uint8_t*>(view)[9000], 'x');
    EXPECT_EQ(static_cast<uint8_t*>(view)[5], 6);
    // The view may be a temporary copy, so each LockData needs its UnlockData with the same
    // pointer.
    data->UnlockData(view);
    data->Release();
}

TEST(MemoryFileDataTest, BorrowedFlatBufferNeverGrowsOwnedOneDoes)
{
    uint8_t borrowed[10] = {};
    MemoryFileStream* stream = nullptr;
    {
        // The last argument says that the data does not own the buffer, which lives on this
        // function's stack.
        FlatMemoryFileData* data =
            new (kMemFile, false, 16, __FILE__, __LINE__) FlatMemoryFileData(kMemFile, borrowed, 10, false);
        stream =
            new (kMemFile, false, 16, __FILE__, __LINE__) MemoryFileStream(data, kFileReadWrite, kMemFile);
        // Drops the reference of this function. The stream's own reference keeps the data alive
        // until the stream is deleted.
        data->Release();
    }
    uint64_t written = 0;
    // From offset 4 only 6 of the 10 bytes are left. Those are written and counted, and the result
    // is still false, so a caller has to look at the count as well.
    EXPECT_FALSE(stream->WriteAt(4, 8, "abcdefgh", &written)) << "what does not fit is no success";
    EXPECT_EQ(written, 6u);
    EXPECT_EQ(0, std::memcmp(borrowed + 4, "abcdef", 6));
    EXPECT_FALSE(stream->WriteAt(10, 1, "z", &written));
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(stream->Size(), 10u);
    // Growing the length replaces the borrowed buffer by an owned copy.
    EXPECT_TRUE(stream->SetLength(40));
    EXPECT_TRUE(stream->WriteAt(30, 4, "tail", &written));
    // The six letters filled offsets 4 to 9 of the borrowed buffer. They stay there after the data
    // has moved to its own copy.
    EXPECT_EQ(borrowed[9], 'f');
    uint8_t out[40];
    uint64_t read = 0;
    EXPECT_TRUE(stream->ReadAt(0, 40, out, &read));
    EXPECT_EQ(read, 40u);
    EXPECT_EQ(0, std::memcmp(out + 4, "abcdef", 6));
    EXPECT_EQ(0, std::memcmp(out + 30, "tail", 4));
    delete_internal(stream, kMemFile);
}

TEST(MemoryFileStreamTest, SeekReadAndModeRules)
{
    // Given no data, the stream makes its own, which GetData then hands to the second stream.
    MemoryFileStream writer(nullptr, kFileWrite, kMemFile);
    ASSERT_TRUE(writer.IsValid());
    uint64_t count = 0;
    EXPECT_TRUE(writer.Write(5, "hello", &count));
    uint8_t buffer[8];
    EXPECT_FALSE(writer.ReadAt(0, 5, buffer, &count)) << "a write-only stream does not read";

    // Shares the data instead of copying it, so the five bytes written before are visible at once.
    MemoryFileStream reader(writer.GetData(), kFileRead, kMemFile);
    EXPECT_EQ(writer.GetData()->GetReferenceCount(), 2);
    EXPECT_FALSE(reader.Write(1, "x", &count));
    EXPECT_FALSE(reader.SetLength(0));
    // The cases run in order on one reader, and a refused seek leaves the position where it was.
    // An offset from the end counts backwards: 2 from the end of 5 bytes is position 3. From there
    // 1 forward gives 4, and 2 more would be 6, past the end, so the position stays 4.
    struct SeekCase
    {
        int64_t offset;
        FileSeekOrigin origin;
        bool ok;
        uint64_t position;
    } const cases[] = {{5, kSeekBegin, true, 5},    {6, kSeekBegin, false, 5}, {-1, kSeekBegin, false, 5},
                       {2, kSeekEnd, true, 3},      {-1, kSeekEnd, false, 3},  {1, kSeekCurrent, true, 4},
                       {2, kSeekCurrent, false, 4}, {0, kSeekEnd, true, 5}};
    for (const SeekCase& c : cases)
    {
        EXPECT_EQ(reader.Seek(c.offset, c.origin), c.ok) << c.offset << " " << c.origin;
        EXPECT_EQ(reader.Position(), c.position) << c.offset << " " << c.origin;
    }
    EXPECT_TRUE(reader.Read(8, buffer, &count)) << "at the end: true with nothing";
    EXPECT_EQ(count, 0u);
    // Reads 4 of the 8 bytes asked for, from offset 1 to the end. The stream's own position stays
    // at 5.
    EXPECT_TRUE(reader.ReadAt(1, 8, buffer, &count));
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(reader.Position(), 5u);
    EXPECT_TRUE(reader.Close());
    EXPECT_FALSE(reader.IsValid());
    EXPECT_FALSE(reader.Seek(0, kSeekBegin));
}

TEST(MemoryFileStreamTest, BufferEntryOpensOnceAndFreesAnOwnedBuffer)
{
    char* owned =
        static_cast<char*>(malloc_internal(6, 16, kMemFile, kAllocateOptionNone, __FILE__, __LINE__));
    // Six bytes without a terminator, so the length has to travel beside the pointer.
    std::memcpy(owned, "buffer", 6);
    FileSystemEntry entry;
    // The final argument passes the allocated buffer on, so this test does not free it. The entry
    // has neither path nor handler: it stands for the bytes themselves.
    MakeMemoryBufferEntry(entry, kMemFile, kFileRead, owned, 6, true);
    EXPECT_EQ(entry.Handler(), nullptr);
    EXPECT_STREQ(entry.Path(), "");
    FileAccessor accessor;
    ASSERT_TRUE(accessor.Open(entry, kFileRead));
    EXPECT_EQ(accessor.Size(), 6u);
    EXPECT_TRUE(accessor.Seek(2, kSeekBegin));
    // Zeroed, so that the four bytes read form a terminated string for the comparison below.
    char out[8] = {};
    uint64_t read = 0;
    EXPECT_TRUE(accessor.Read(8, out, &read));
    EXPECT_EQ(read, 4u);
    EXPECT_STREQ(out, "ffer");
    EXPECT_TRUE(accessor.Close());
    EXPECT_EQ(accessor.Entry().AccessorHandler(), nullptr);
}
} // namespace
