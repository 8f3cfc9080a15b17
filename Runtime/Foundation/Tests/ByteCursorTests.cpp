/*
 * Checks ByteCursor, a reader that walks a byte buffer by position and remembers failure, mostly
 * through tables of cases. In the width table, Do turns a row's Read into the matching cursor call
 * and WidthOf tells how far a successful read must move the position. Failure shows in three ways
 * that the tests check together: a zero or null result, Ok() turning false, and a position that
 * stays put. The order of calls inside a test matters, because each call starts where the last one
 * left the cursor.
 */
#include "Runtime/FoundationHash/ByteCursor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Bytes 0x01 0x02 ... 0x10, so that every width and order gives a distinct value.
const std::uint8_t kCounting[16] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
                                    0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10};

enum Read
{
    kU8,
    kU16BE,
    kU16LE,
    kU32BE,
    kU32LE,
    kU64BE,
    kU64LE
};

// The default case stands for both 64-bit reads, so a new enumerator needs its own case here and
// in Do, or it would count as eight bytes wide.
std::size_t WidthOf(Read read)
{
    switch (read)
    {
    case kU8:
        return 1;
    case kU16BE:
    case kU16LE:
        return 2;
    case kU32BE:
    case kU32LE:
        return 4;
    default:
        return 8;
    }
}

// Widens each result to 64 bits without sign extension, as the reads used here are unsigned, so
// one expected-value column serves every width.
std::uint64_t Do(ByteCursor& cursor, Read read)
{
    switch (read)
    {
    case kU8:
        return cursor.U8();
    case kU16BE:
        return cursor.U16BE();
    case kU16LE:
        return cursor.U16LE();
    case kU32BE:
        return cursor.U32BE();
    case kU32LE:
        return cursor.U32LE();
    case kU64BE:
        return cursor.U64BE();
    default:
        return cursor.U64LE();
    }
}
} // namespace

// Each read of each width and order, over inputs that hold exactly its bytes, one byte less,
// and its bytes after a skip: the value, whether it succeeded and where the cursor stands.
TEST(ByteCursor, ReadsEachWidthInItsOrderAndRefusesAShortInput)
{
    struct Case
    {
        const char* name;
        Read read;
        std::size_t skip;  // bytes skipped first
        std::size_t bytes; // of kCounting the cursor sees
        bool ok;
        // Zero in the rows that fail, because a failed read returns zero.
        std::uint64_t value;
    };
    // For example, skipping 13 of 16 bytes leaves 3, so a u32 fails and the position stays at 13;
    // skipping 12 leaves exactly 4 and the read ends at 16.
    const Case cases[] = {
        {"u8 at the exact end", kU8, 0, 1, true, 0x01},
        {"u8 of nothing", kU8, 0, 0, false, 0},
        {"u16 big-endian, exact", kU16BE, 0, 2, true, 0x0102},
        {"u16 little-endian, exact", kU16LE, 0, 2, true, 0x0201},
        {"u16 one byte short", kU16BE, 0, 1, false, 0},
        {"u32 big-endian, exact", kU32BE, 0, 4, true, 0x01020304},
        {"u32 little-endian, exact", kU32LE, 0, 4, true, 0x04030201},
        {"u32 little-endian one byte short", kU32LE, 0, 3, false, 0},
        {"u64 big-endian, exact", kU64BE, 0, 8, true, 0x0102030405060708ull},
        {"u64 little-endian, exact", kU64LE, 0, 8, true, 0x0807060504030201ull},
        {"u64 big-endian one byte short", kU64BE, 0, 7, false, 0},
        // After a skip the remaining bytes, not the whole size, decide.
        {"u32 after a skip, exact", kU32BE, 12, 16, true, 0x0D0E0F10},
        {"u32 after a skip, one short", kU32LE, 13, 16, false, 0},
        {"u64 little-endian after a skip", kU64LE, 8, 16, true, 0x100F0E0D0C0B0A09ull},
        {"u16 after skipping to the end", kU16LE, 16, 16, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ByteCursor cursor(kCounting, c.bytes);
        // The skip itself must succeed even when it is zero on an empty input or lands exactly on
        // the end, so that a failure below belongs to the read.
        ASSERT_TRUE(cursor.Skip(c.skip));
        EXPECT_EQ(Do(cursor, c.read), c.value);
        EXPECT_EQ(cursor.Ok(), c.ok);
        // A failed read leaves the position where it began.
        EXPECT_EQ(cursor.Position(), c.ok ? c.skip + WidthOf(c.read) : c.skip);
        EXPECT_EQ(cursor.Remaining(), c.bytes - cursor.Position());
    }
}

// Once a read fails, every later read fails and gives zero, even one that would fit.
TEST(ByteCursor, AFailedReadSticks)
{
    struct Case
    {
        const char* name;
        void (*fail)(ByteCursor&);
    };
    // Each row asks for more than the four bytes given, except the last, where the caller itself
    // marks the cursor as failed.
    const Case cases[] = {
        {"a read too wide", [](ByteCursor& c) { c.U64BE(); }},
        {"a skip too far", [](ByteCursor& c) { c.Skip(5); }},
        {"a span too long", [](ByteCursor& c) { EXPECT_EQ(c.Bytes(5), nullptr); }},
        {"a seek past the end", [](ByteCursor& c) { c.Seek(5); }},
        {"a refused value", [](ByteCursor& c) { c.Fail(); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ByteCursor cursor(kCounting, 4);
        c.fail(cursor);
        EXPECT_FALSE(cursor.Ok());
        EXPECT_EQ(cursor.U8(), 0);
        EXPECT_EQ(cursor.U16LE(), 0);
        EXPECT_EQ(cursor.U32BE(), 0u);
        EXPECT_EQ(cursor.F32LE(), 0.0f);
        EXPECT_EQ(cursor.Bytes(1), nullptr);
        EXPECT_EQ(cursor.Current(), nullptr);
        // Asking for zero bytes needs no input left, so the refusals here come from the earlier
        // failure and not from a lack of bytes.
        EXPECT_FALSE(cursor.Has(0));
        EXPECT_FALSE(cursor.Skip(0));
        // Going back to the start does not clear the failure either.
        EXPECT_FALSE(cursor.Seek(0));
        EXPECT_FALSE(cursor.Ok());
    }
}

TEST(ByteCursor, ReadsSignedValuesAndFloatsInBothOrders)
{
    // In order: -2 as two bytes each way, 1.0f as four bytes each way, then -2.0 as eight
    // big-endian bytes. That makes 2 + 2 + 4 + 4 + 8 = 20 bytes, so the F64LE at the end finds
    // nothing left.
    const std::uint8_t bytes[] = {0xFF, 0xFE, 0xFE, 0xFF, 0x3F, 0x80, 0x00, 0x00, 0x00, 0x00,
                                  0x80, 0x3F, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    ByteCursor cursor(bytes, sizeof(bytes));
    EXPECT_EQ(cursor.I16BE(), -2);
    EXPECT_EQ(cursor.I16LE(), -2);
    EXPECT_EQ(cursor.F32BE(), 1.0f);
    EXPECT_EQ(cursor.F32LE(), 1.0f);
    EXPECT_EQ(cursor.F64BE(), -2.0);
    EXPECT_TRUE(cursor.Ok());
    EXPECT_EQ(cursor.Remaining(), 0u);
    EXPECT_EQ(cursor.F64LE(), 0.0);
    EXPECT_FALSE(cursor.Ok());
}

TEST(ByteCursor, SpansSkipsAndSeeksStayInsideTheInput)
{
    ByteCursor cursor(kCounting, sizeof(kCounting));
    const std::uint8_t* span = cursor.Bytes(3);
    ASSERT_EQ(span, kCounting);
    EXPECT_EQ(cursor.Current(), kCounting + 3);
    // Three bytes are consumed, so 13 of the 16 remain and 14 is one too many.
    EXPECT_TRUE(cursor.Has(13));
    EXPECT_FALSE(cursor.Has(14));
    EXPECT_TRUE(cursor.Ok()); // Has only asks
    EXPECT_TRUE(cursor.Seek(16));
    // At the end Current() is null although the cursor is still good, so null there does not by
    // itself mean failure.
    EXPECT_EQ(cursor.Current(), nullptr);
    EXPECT_EQ(cursor.Bytes(0), kCounting + 16); // an empty span at the end is no failure
    EXPECT_TRUE(cursor.Ok());
    EXPECT_TRUE(cursor.Seek(2));
    EXPECT_EQ(cursor.U8(), 0x03);

    std::uint8_t out[4] = {9, 9, 9, 9};
    EXPECT_TRUE(cursor.Copy(out, 4));
    EXPECT_EQ(std::memcmp(out, kCounting + 3, 4), 0);
    std::uint8_t longOut[16];
    // Filled with nonzero bytes so that the zeros checked below can only come from Copy: with 9
    // bytes left it cannot supply 16, and it clears the destination instead of leaving part of it
    // filled.
    std::memset(longOut, 9, sizeof(longOut));
    EXPECT_FALSE(cursor.Copy(longOut, 16));
    EXPECT_EQ(longOut[0], 0);
    EXPECT_EQ(longOut[15], 0);
    // Three bytes up to the U8 and four from the first Copy; the failed one moved nothing.
    EXPECT_EQ(cursor.Position(), 7u);
}

TEST(ByteCursor, ReadsTextsUpToTheirZeroByte)
{
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool ok;
        const char* text;
        // A successful read steps past the zero byte, so "ab" ends at 3; a failed one stays at 0.
        std::size_t position;
    };
    const Case cases[] = {
        {"a text ending at the input's end", {'a', 'b', 0}, true, "ab", 3},
        {"a text with bytes after it", {'a', 0, 'x'}, true, "a", 2},
        {"an empty text", {0, 'x'}, true, "", 1},
        {"no zero byte", {'a', 'b'}, false, "", 0},
        {"nothing", {}, false, "", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ByteCursor cursor(c.bytes.data(), c.bytes.size());
        // Starts nonempty to show that a failed Text empties the string too.
        std::string text = "left over";
        EXPECT_EQ(cursor.Text(text), c.ok);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(cursor.Ok(), c.ok);
        EXPECT_EQ(cursor.Position(), c.position);
    }
}

TEST(ByteCursor, AnEmptyOrNullInputHoldsNothing)
{
    ByteCursor none;
    EXPECT_TRUE(none.Ok());
    EXPECT_EQ(none.Size(), 0u);
    // An empty cursor starts out good, and only a request for an actual byte makes it fail.
    EXPECT_TRUE(none.Skip(0));
    EXPECT_EQ(none.U8(), 0);
    EXPECT_FALSE(none.Ok());

    ByteCursor null(nullptr, 100); // a null pointer holds no bytes whatever the size says
    EXPECT_EQ(null.Size(), 0u);
    EXPECT_EQ(null.U16BE(), 0);
    EXPECT_FALSE(null.Ok());
}
