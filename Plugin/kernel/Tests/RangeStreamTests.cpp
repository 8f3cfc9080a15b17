/*
 * Checks RangeStream, a read-only window onto part of another stream. A range keeps its own
 * position and moves the inner stream to the right place for each read, so several ranges can
 * share one inner stream; across threads they also need a common lock. Creation demands an inner
 * stream that can be read and seeked at that moment, but does not compare the window with the
 * inner length. The leaveOpen flag decides whether closing or destroying the range also closes the
 * inner stream.
 */
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Plugin/kernel/IO/FileStream.h"
#include "Plugin/kernel/IO/MemoryStream.h"
#include "Plugin/kernel/IO/RangeStream.h"
#include "Plugin/kernel/Tests/StreamTestsSupport.h"
#include "Plugin/kernel/Threading/CriticalSection.h"

namespace
{
using nbprv::MemoryStream;
using nbprv::RangeStream;
using nbprv::SeekOrigin;

// The tests rely on these offsets: "first-entry" is 11 bytes at 6, "second" 6 bytes at 18 and
// "tail" the last 4 at 25, for 29 bytes in total.
const std::string kArchive = "HEADERfirst-entry|second|tail";

std::shared_ptr<MemoryStream> Archive()
{
    return MemoryStream::Create(kArchive.data(), static_cast<uint32_t>(kArchive.size()), false, true,
                                "archive");
}

// Reads until a read returns 0, which is also what a failed read gives. The chunk may be at most
// 64, the size of the buffer.
std::string ReadAll(const std::shared_ptr<RangeStream>& range, uint32_t chunk)
{
    std::string result;
    char buffer[64];
    uint32_t n;
    while ((n = range->Read(buffer, chunk)) != 0)
        result.append(buffer, n);
    return result;
}

TEST(RangeStreamTest, ReadsOnlyItsWindow)
{
    auto inner = Archive();
    auto range = RangeStream::Create(inner, 6, 11, true);
    ASSERT_TRUE(range);
    EXPECT_EQ(range->GetLength(), 11u);
    EXPECT_TRUE(range->HasLength());
    EXPECT_TRUE(range->CanRead());
    EXPECT_TRUE(range->CanSeek());
    EXPECT_FALSE(range->CanWrite());
    EXPECT_STREQ(range->GetName(), "archive");
    // The buffer is the inner stream's whole buffer, not a pointer to the start of the window.
    EXPECT_EQ(range->GetBuffer(), inner->GetBuffer());
    EXPECT_FALSE(range->IsEOF());
    EXPECT_EQ(ReadAll(range, 4), "first-entry");
    EXPECT_TRUE(range->IsEOF());
    EXPECT_EQ(range->GetPosition(), 11u);

    // Seeks are the range's own and do not move the inner stream.
    const uint32_t innerPosition = inner->GetPosition();
    // Five back from the end of 11 is position 6, where "entry" begins.
    ASSERT_TRUE(range->Seek(-5, SeekOrigin::End));
    EXPECT_EQ(inner->GetPosition(), innerPosition);
    EXPECT_EQ(ReadAll(range, 64), "entry");
    // Position 11, the end itself, is allowed, so 12 is the first refused offset. The refused
    // seeks leave the position at 11.
    EXPECT_FALSE(range->Seek(12, SeekOrigin::Begin));
    EXPECT_FALSE(range->Seek(-1, SeekOrigin::Begin));
    EXPECT_FALSE(range->Seek(0, static_cast<SeekOrigin>(7)));
    EXPECT_EQ(range->GetPosition(), 11u);

    // Writing is refused even though the inner stream would accept it.
    auto writableInner = MemoryStream::Create("w");
    ASSERT_EQ(writableInner->Write("abcdef", 6), 6u);
    ASSERT_TRUE(writableInner->Seek(0, SeekOrigin::Begin)); // at its end it could not be read
    // The window covers "bcd", and its length must still be 3 after the refused writes and the
    // refused SetLength.
    auto readOnly = RangeStream::Create(writableInner, 1, 3, true);
    ASSERT_TRUE(readOnly);
    EXPECT_EQ(readOnly->Write("zz", 2), 0u);
    EXPECT_EQ(readOnly->WriteByte('z'), 0u);
    EXPECT_FALSE(readOnly->SetLength(1));
    EXPECT_EQ(readOnly->GetLength(), 3u);
}

TEST(RangeStreamTest, InterleavedRangesOverOneInnerStreamStayCorrect)
{
    auto inner = Archive();
    auto first = RangeStream::Create(inner, 6, 11, true);
    auto second = RangeStream::Create(inner, 18, 6, true);
    std::string a, b;
    char byte;
    // The loop runs 11 times for the first entry. The second has 6 bytes, so its last 5 reads
    // return -1, which must not end up in the text.
    for (int i = 0; i < 11; ++i)
    {
        ASSERT_EQ(first->Read(&byte, 1), 1u);
        a += byte;
        // Another reader moves the inner stream between our reads.
        inner->Seek(0, SeekOrigin::Begin);
        const int32_t value = second->ReadByte();
        if (value != -1)
            b += static_cast<char>(value);
    }
    EXPECT_EQ(a, "first-entry");
    EXPECT_EQ(b, "second");
    EXPECT_EQ(second->ReadByte(), -1);
    EXPECT_TRUE(second->IsEOF());
}

TEST(RangeStreamTest, EmptyWindowAndWindowsPastTheInnerEnd)
{
    auto inner = Archive();
    // A window of length 0 is valid and is at its end from the start.
    auto empty = RangeStream::Create(inner, 3, 0, true);
    ASSERT_TRUE(empty);
    char buffer[8];
    EXPECT_TRUE(empty->IsEOF());
    EXPECT_EQ(empty->Read(buffer, 8), 0u);
    EXPECT_EQ(empty->ReadByte(), -1);

    // start and length are not checked at creation; reads past the inner end just stop.
    const auto size = static_cast<uint32_t>(kArchive.size());
    // The window claims 10 bytes from offset 25, but the archive has only 4 left. The position
    // counts bytes actually read, so it stops at 4.
    auto overhanging = RangeStream::Create(inner, size - 4, 10, true);
    ASSERT_TRUE(overhanging);
    EXPECT_EQ(ReadAll(overhanging, 8), "tail");
    EXPECT_EQ(overhanging->GetPosition(), 4u);
    // The inner memory stream is now at its end and cannot be read: no range can be made on it
    // until it is moved back.
    EXPECT_FALSE(RangeStream::Create(inner, 0, 4, true));
    ASSERT_TRUE(inner->Seek(0, SeekOrigin::Begin));
    auto beyond = RangeStream::Create(inner, size + 5, 10, true);
    ASSERT_TRUE(beyond);
    EXPECT_EQ(beyond->Read(buffer, 8), 0u);
    EXPECT_EQ(beyond->ReadByte(), -1);
    EXPECT_EQ(beyond->GetPosition(), 0u);
    // A window whose end lies beyond 4 GiB cannot be reached with 32-bit positions.
    auto wrapping = RangeStream::Create(inner, UINT32_MAX - 1, 10, true);
    ASSERT_TRUE(wrapping);
    // In 32 bits the start plus 3 would wrap around to 1, which lies inside the archive. The read
    // must return nothing instead of the bytes found there.
    ASSERT_TRUE(wrapping->Seek(3, SeekOrigin::Begin));
    EXPECT_EQ(wrapping->Read(buffer, 8), 0u);
}

TEST(RangeStreamTest, CreationNeedsAReadableSeekableInnerStream)
{
    EXPECT_FALSE(RangeStream::Create(nullptr, 0, 1, true));
    // Each scripted stream lacks a single ability, so each refusal has one possible cause.
    auto cannotSeek = std::make_shared<nbtest::ScriptedStream>("abc");
    cannotSeek->seekable = false;
    EXPECT_FALSE(RangeStream::Create(cannotSeek, 0, 1, true));
    auto cannotRead = std::make_shared<nbtest::ScriptedStream>("abc");
    cannotRead->readable = false;
    EXPECT_FALSE(RangeStream::Create(cannotRead, 0, 1, true));
    EXPECT_FALSE(RangeStream::Create(MemoryStream::Create("empty"), 0, 0, true)); // nothing to read

    // A file opened only for writing cannot carry a range.
    const auto path = std::filesystem::temp_directory_path() / ("nbkernel-range-" + std::to_string(getpid()));
    auto writeOnly = nbprv::FileStream::OpenWrite(path.c_str());
    ASSERT_TRUE(writeOnly);
    ASSERT_EQ(writeOnly->Write("abc", 3), 3u);
    EXPECT_FALSE(RangeStream::Create(writeOnly, 0, 3, true));
    writeOnly->Close();
    std::filesystem::remove(path);
}

// In the rows that close first, the range is closed twice and then destroyed, yet the inner stream
// may be closed once at most. The rows without a close show that the destructor follows the same
// flag.
TEST(RangeStreamTest, CloseAndDestructionCloseTheInnerUnlessLeftOpen)
{
    struct Case
    {
        bool leaveOpen;
        bool closeFirst;
        int innerCloses;
    };
    for (const Case c :
         {Case{true, true, 0}, Case{true, false, 0}, Case{false, true, 1}, Case{false, false, 1}})
    {
        SCOPED_TRACE(testing::Message() << c.leaveOpen << c.closeFirst);
        auto inner = std::make_shared<nbtest::ScriptedStream>("0123456789");
        {
            auto range = RangeStream::Create(inner, 2, 5, c.leaveOpen);
            ASSERT_TRUE(range);
            if (c.closeFirst)
            {
                range->Close();
                range->Close();
                char buffer[4];
                // The inner stream may still be open here, so the refusals have to come from the
                // range itself.
                EXPECT_EQ(range->Read(buffer, 4), 0u);
                EXPECT_EQ(range->ReadByte(), -1);
                EXPECT_FALSE(range->Seek(0, SeekOrigin::Begin));
                EXPECT_FALSE(range->CanRead());
            }
        }
        EXPECT_EQ(inner->closeCalls, c.innerCloses);
    }
}

TEST(RangeStreamTest, SharedLockKeepsConcurrentRangesApart)
{
    // Four ranges over one inner stream, read byte by byte and in chunks from four threads.
    std::string bytes;
    for (int entry = 0; entry < 4; ++entry)
        bytes += std::string(5000, static_cast<char>('a' + entry));
    // The four entries lie back to back, 5000 equal letters each, so a byte read at another
    // range's position shows up as a wrong letter.
    auto inner =
        MemoryStream::Create(bytes.data(), static_cast<uint32_t>(bytes.size()), false, false, "shared");
    // A read is a seek and a read on the shared inner stream, and the lock must cover both, or
    // another thread could move the position in between. The same lock goes to all four ranges,
    // and it is declared before them so that it outlives them.
    nbprv::CriticalSection lock("ranges");
    // Sized before the threads start and never resized, because each thread keeps a reference to
    // its own element.
    std::vector<std::string> results(4);
    std::vector<std::shared_ptr<RangeStream>> ranges;
    for (int entry = 0; entry < 4; ++entry)
    {
        ranges.push_back(RangeStream::Create(inner, entry * 5000, 5000, &lock, true));
        ASSERT_TRUE(ranges.back());
    }
    std::vector<std::thread> threads;
    for (int entry = 0; entry < 4; ++entry)
    {
        threads.emplace_back(
            [range = ranges[entry], &out = results[entry]]
            {
                // A pass takes up to 1 + 37 bytes. After 131 full passes 22 of the 5000 bytes
                // remain, so the last Read is a short one with 21, and the next ReadByte returns
                // -1.
                char buffer[37];
                for (;;)
                {
                    const int32_t value = range->ReadByte();
                    if (value == -1)
                        break;
                    out += static_cast<char>(value);
                    const uint32_t n = range->Read(buffer, sizeof(buffer));
                    out.append(buffer, n);
                }
            });
    }
    // The results may be compared only after the threads have finished writing them.
    for (std::thread& thread : threads)
        thread.join();
    for (int entry = 0; entry < 4; ++entry)
        EXPECT_EQ(results[entry], std::string(5000, static_cast<char>('a' + entry))) << entry;
}

TEST(RangeStreamTest, RangeOverAFileStream)
{
    const auto path =
        std::filesystem::temp_directory_path() / ("nbkernel-range-file-" + std::to_string(getpid()));
    // The temporary stream is destroyed at the end of the statement, which writes the data out
    // before the file is opened for reading.
    std::ofstream(path, std::ios::binary) << kArchive;
    auto file = nbprv::FileStream::OpenRead(path.c_str());
    ASSERT_TRUE(file);
    auto range = RangeStream::Create(file, 18, 6, false);
    ASSERT_TRUE(range);
    EXPECT_EQ(ReadAll(range, 2), "second");
    range.reset(); // not left open: the file is closed with the range
    char byte;
    // The test still holds the file object, so the call is valid and returns 0 because the file
    // was closed.
    EXPECT_EQ(file->Read(&byte, 1), 0u);
    std::filesystem::remove(path);
}
} // namespace
