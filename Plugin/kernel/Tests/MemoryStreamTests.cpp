/*
 * Checks MemoryStream as a growing buffer, a private copy, a view of the caller's memory and a
 * zero-filled block. Reads and writes share one position, so the tests seek back before reading
 * what they wrote. A request that cannot be met shows in the return value, as false or a smaller
 * count. Contents looks at the whole buffer without moving the position.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <string>

#include "Plugin/kernel/IO/MemoryStream.h"

namespace
{
using nbprv::MemoryStream;
using nbprv::SeekOrigin;

// An empty stream reports a null buffer, which must not be passed to the std::string constructor.
// The length is given explicitly because the contents may include zero bytes.
std::string Contents(const std::shared_ptr<MemoryStream>& stream)
{
    const void* buffer = stream->GetBuffer();
    return buffer == nullptr ? std::string()
                             : std::string(static_cast<const char*>(buffer), stream->GetLength());
}

TEST(MemoryStreamTest, EmptyStreamGrowsAsItIsWritten)
{
    auto stream = MemoryStream::Create(nullptr);
    EXPECT_STREQ(stream->GetName(), "");
    EXPECT_EQ(stream->GetBuffer(), nullptr);
    EXPECT_FALSE(stream->CanRead());
    EXPECT_TRUE(stream->CanWrite());
    EXPECT_TRUE(stream->CanSeek());
    EXPECT_TRUE(stream->HasLength());
    EXPECT_TRUE(stream->IsEOF());

    EXPECT_EQ(stream->Write("0123456789", 10), 10u);
    EXPECT_EQ(stream->GetLength(), 10u);
    EXPECT_EQ(stream->GetPosition(), 10u);
    // CanRead depends on the position: at the end it is false, and it becomes true again after the
    // seek back.
    EXPECT_FALSE(stream->CanRead());
    EXPECT_EQ(stream->ReadByte(), -1);
    ASSERT_TRUE(stream->Seek(2, SeekOrigin::Begin));
    EXPECT_TRUE(stream->CanRead());
    EXPECT_EQ(stream->ReadByte(), '2');

    // Overwrite in the middle and extend past the end in one write.
    ASSERT_TRUE(stream->Seek(8, SeekOrigin::Begin));
    EXPECT_EQ(stream->Write("abcd", 4), 4u);
    // The write starts at 8 in a stream of 10, so "ab" replaces the last two digits and "cd"
    // extends the length to 12.
    EXPECT_EQ(Contents(stream), "01234567abcd");
    EXPECT_EQ(stream->WriteByte('!'), 1u);
    EXPECT_EQ(Contents(stream), "01234567abcd!");

    char buffer[32] = {};
    ASSERT_TRUE(stream->Seek(0, SeekOrigin::Begin));
    // Asking for 32 bytes returns the 13 that exist, and the next read returns 0.
    EXPECT_EQ(stream->Read(buffer, sizeof(buffer)), 13u);
    EXPECT_EQ(std::string(buffer, 13), "01234567abcd!");
    EXPECT_EQ(stream->Read(buffer, sizeof(buffer)), 0u);
    EXPECT_TRUE(stream->IsEOF());
}

TEST(MemoryStreamTest, FactoriesCopyViewOrZeroFill)
{
    char caller[4] = {'w', 'x', 'y', 'z'};

    auto copy = MemoryStream::Create(caller, 4, true, true, "copy");
    EXPECT_NE(copy->GetBuffer(), caller);
    EXPECT_EQ(Contents(copy), "wxyz");
    EXPECT_EQ(copy->Write("ABCDEF", 6), 6u); // owned: grows
    EXPECT_EQ(Contents(copy), "ABCDEF");
    // The caller's array is unchanged, which shows that the stream wrote to its own copy.
    EXPECT_EQ(std::string(caller, 4), "wxyz");

    auto view = MemoryStream::Create(caller, 4, true, false, "view");
    EXPECT_EQ(view->GetBuffer(), caller);
    ASSERT_TRUE(view->Seek(2, SeekOrigin::Begin));
    // From position 2 of 4 there is room for "12", so the "3" is dropped and the count says so.
    EXPECT_EQ(view->Write("123", 3), 2u); // fixed length: only up to its end
    EXPECT_EQ(std::string(caller, 4), "wx12");
    EXPECT_EQ(view->GetLength(), 4u);
    EXPECT_FALSE(view->SetLength(8));
    // A view refuses to shrink as well as to grow.
    EXPECT_FALSE(view->SetLength(1));
    EXPECT_EQ(view->Write("9", 1), 0u);

    // A null source with a length gives zeros, even for a stream that cannot be written to.
    auto zeros = MemoryStream::Create(nullptr, 5, false, false, "zeros");
    EXPECT_EQ(Contents(zeros), std::string(5, '\0'));
    EXPECT_FALSE(zeros->CanWrite());
    auto sized = MemoryStream::Create(3, true, "sized");
    EXPECT_EQ(Contents(sized), std::string(3, '\0'));
    EXPECT_EQ(sized->GetPosition(), 0u);
    EXPECT_STREQ(sized->GetName(), "sized");
}

TEST(MemoryStreamTest, ReadOnlyStreamRefusesWrites)
{
    const char text[] = "const";
    auto stream = MemoryStream::Create(text, 5, false, false, "ro");
    EXPECT_FALSE(stream->CanWrite());
    EXPECT_EQ(stream->Write("XX", 2), 0u);
    EXPECT_EQ(stream->WriteByte('X'), 0u);
    EXPECT_EQ(std::string(text), "const");
    EXPECT_EQ(stream->GetPosition(), 0u);
}

TEST(MemoryStreamTest, SeekFromEachOriginWithinBounds)
{
    struct Case
    {
        uint32_t start;
        int32_t offset;
        int origin;
        bool ok;
        uint32_t position;
    };
    // The length is 10 and the origins 0, 1 and 2 count from the begin, the current position and
    // the end. Offset -4 from the end gives 6. Offset 8 from position 3 would give 11, so it fails
    // and the position stays 3. Position 10, just past the last byte, is allowed. The extreme
    // offsets check that the sum does not wrap into the valid range.
    const Case cases[] = {
        {3, 0, 0, true, 0},          {3, 10, 0, true, 10}, {3, 11, 0, false, 3}, {3, -1, 0, false, 3},
        {3, 4, 1, true, 7},          {3, -3, 1, true, 0},  {3, -4, 1, false, 3}, {3, 8, 1, false, 3},
        {3, -4, 2, true, 6},         {3, 0, 2, true, 10},  {3, 1, 2, false, 3},  {3, -10, 2, true, 0},
        {3, -11, 2, false, 3},       {3, 0, 3, false, 3},  {3, 0, -1, false, 3}, {3, INT32_MIN, 1, false, 3},
        {3, INT32_MAX, 0, false, 3},
    };
    auto stream = MemoryStream::Create(nullptr, 10, true, false, nullptr);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset << " origin " << c.origin);
        // Each row starts again from its own position, so no result depends on the row before.
        ASSERT_TRUE(stream->Seek(static_cast<int32_t>(c.start), SeekOrigin::Begin));
        EXPECT_EQ(stream->Seek(c.offset, static_cast<SeekOrigin>(c.origin)), c.ok);
        EXPECT_EQ(stream->GetPosition(), c.position);
    }
}

TEST(MemoryStreamTest, SetLengthTruncatesOrAppendsZeros)
{
    auto stream = MemoryStream::Create("len");
    ASSERT_EQ(stream->Write("abcdefgh", 8), 8u);
    EXPECT_TRUE(stream->SetLength(5)); // below the position: the position follows
    EXPECT_EQ(stream->GetPosition(), 5u);
    EXPECT_EQ(Contents(stream), "abcde");
    EXPECT_TRUE(stream->SetLength(7));
    EXPECT_EQ(stream->GetPosition(), 5u);
    // The explicit length 7 is needed because a plain literal would end at the first zero byte.
    EXPECT_EQ(Contents(stream), std::string("abcde\0\0", 7));
    EXPECT_TRUE(stream->SetLength(0));
    EXPECT_EQ(stream->GetPosition(), 0u);
    EXPECT_EQ(stream->GetBuffer(), nullptr);
    EXPECT_TRUE(stream->IsEOF());

    // Writing beyond the end after a seek to the end fills nothing in between.
    ASSERT_EQ(stream->Write("xy", 2), 2u);
    EXPECT_EQ(Contents(stream), "xy");
}

TEST(MemoryStreamTest, CloseLeavesTheStreamWorking)
{
    auto stream = MemoryStream::Create("mem");
    ASSERT_EQ(stream->Write("abc", 3), 3u);
    stream->Close();
    stream->Close();
    ASSERT_TRUE(stream->Seek(0, SeekOrigin::Begin));
    EXPECT_EQ(stream->ReadByte(), 'a');
    EXPECT_EQ(stream->Write("Z", 1), 1u);
    // ReadByte moved the position to 1, so "Z" replaces the "b" that was stored before the two
    // Close calls.
    EXPECT_EQ(Contents(stream), "aZc");
}
} // namespace
