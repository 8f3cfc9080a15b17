/*
 * Pins the exact bytes of the streamed format, and the reader's behaviour on damaged input, for
 * both the native and the byte-swapping back ends. Write runs a fill callback against a fresh
 * writer and Read runs a visit callback against a fresh reader, so no stream state passes from one
 * call to the next except the bytes. The format tests compare against hand-written byte lists
 * whose low byte comes first, so they expect a little-endian host. The round-trip tests send Mixed
 * through both byte orders, and the reader tests feed hand-built streams and check the values, the
 * out-of-bounds flag, the captured log and the final position.
 */
#include "Runtime/Serialization/Files/FileSystem.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/PPtr.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Foundation/Utilities/BitField.h"
#include "Runtime/Serialization/Tests/SerializationLogCapture.h"
#include "Runtime/Serialization/TransferSmallTypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <unistd.h>
#include <vector>

using serialtest::LogCapture;

namespace
{
typedef std::vector<uint8_t> Bytes;

// Writes values through the native or swapping writer and returns the bytes.
template <bool kSwap, typename Fill> Bytes Write(Fill fill)
{
    // The array starts empty and the writer at position 0, so padding computed from absolute
    // positions can be read straight off the returned bytes.
    dynamic_array<uint8_t> bytes;
    MemoryCacheWriter cacher(bytes);
    StreamedBinaryWrite<kSwap> writer;
    writer.Init(0).StartWriting(cacher);
    fill(writer);
    // The bytes are copied out only after the writer has finished. EXPECT is used because gtest's
    // ASSERT macros return without a value and cannot stand in a function that returns one.
    EXPECT_TRUE(writer.GetCachedWriter().FinishWriting());
    return Bytes(bytes.begin(), bytes.end());
}

// The parameter is taken by value so that temporaries can be passed while Transfer still gets a
// modifiable variable. The generic lambda serves either writer type. The name "value" leaves no
// trace in the bytes.
template <bool kSwap, typename T> Bytes WriteValue(T value)
{
    return Write<kSwap>([&](auto& writer) { writer.Transfer(value, "value"); });
}

// Reads from the bytes through the native or swapping reader; answers the final position.
template <bool kSwap, typename Visit>
size_t Read(const Bytes& bytes, Visit visit, bool* outOfBounds = nullptr)
{
    MemoryCacheReader cacher(bytes.data(), bytes.size());
    StreamedBinaryRead<kSwap> reader;
    reader.Init(0).StartReading(cacher, 0, bytes.size());
    visit(reader);
    // Asked before End, so the flag tells only of the reads that visit made. End is called in any
    // case, also after a failed read, because it gives the final position.
    if (outOfBounds != nullptr)
        *outOfBounds = reader.GetCachedReader().IsOutOfBounds();
    return reader.GetCachedReader().End();
}

// Copies the value in the host's byte order, so it suits counts and values meant for the native
// reader. A stream for the swapping reader has to be spelled out byte by byte.
Bytes Int32(int32_t value)
{
    Bytes bytes(4);
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

// Joins the parts with nothing between them. Padding that the reader expects must be given as
// bytes of its own, for example three zeros after a five-byte block that starts on a multiple of
// four.
Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Serves as the class element of arrays. The same Transfer writes and reads, so the order of its
// two calls is the layout: from an aligned start {1, "one"} takes 4 bytes for id, 4 for the
// length, 3 characters and 1 padding byte, 12 in all.
struct Element
{
    int32_t id = 0;
    std::string label;
    static const char* GetTypeString() { return "Element"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(id, "id");
        transfer.Transfer(label, "label");
    }
    bool operator==(const Element& other) const { return id == other.id && label == other.label; }
};

// One field of every kind the streamed format knows.
struct Mixed
{
    // The scalars have initial values that differ from those in Sample, and the containers start
    // empty, so a field that the reader skips shows up in the comparison.
    bool enabled = false;
    uint8_t byte = 0;
    int16_t s16 = 0;
    uint16_t u16 = 0;
    int32_t i32 = 0;
    uint32_t u32 = 0;
    float f = 0;
    int64_t i64 = 0;
    uint64_t u64 = 0;
    double d = 0;
    std::string name;
    std::vector<int32_t> ints;
    dynamic_array<float> floats;
    std::vector<uint8_t> raw;
    std::vector<Element> elements;
    std::pair<int16_t, std::string> pair;
    std::vector<uint8_t> blob;

    static const char* GetTypeString() { return "Mixed"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(enabled, "m_Enabled");
        // The flag takes one byte and Align moves the position from 1 to 4. Reading and writing
        // must both make this call, or each later field would be read from the wrong place.
        transfer.Align();
        // This single byte, without an Align after it, puts the following scalars at odd
        // positions: s16 at 5, u16 at 7, i32 at 9 and so on up to d at 37. The length of name then
        // starts at 45, its five characters end at 54, and padding brings the position back to 56.
        transfer.Transfer(byte, "byte");
        transfer.Transfer(s16, "s16");
        transfer.Transfer(u16, "u16");
        transfer.Transfer(i32, "i32");
        transfer.Transfer(u32, "u32");
        transfer.Transfer(f, "f");
        transfer.Transfer(i64, "i64");
        transfer.Transfer(u64, "u64");
        transfer.Transfer(d, "d");
        transfer.Transfer(name, "name");
        transfer.Transfer(ints, "ints");
        transfer.Transfer(floats, "floats");
        transfer.Transfer(raw, "raw");
        transfer.Transfer(elements, "elements");
        transfer.Transfer(pair, "pair");
        // When writing, size carries the blob's length into the stream; when reading,
        // TransferTypeless replaces it with the stored count. The blob must be resized between the
        // two calls, since TransferTypelessData fills blob.data() and resizing may move that
        // storage.
        uint32_t size = static_cast<uint32_t>(blob.size());
        transfer.TransferTypeless(&size, "blob");
        if (transfer.IsReading())
            blob.resize(size);
        transfer.TransferTypelessData(size, blob.data());
    }

    // The wide integers have bytes that differ from one another, or a negative sign, so a wrong
    // byte order or a lost sign changes the value. One element has an empty label, to cover a
    // string that is only a length inside an array.
    static Mixed Sample()
    {
        Mixed m;
        m.enabled = true;
        m.byte = 0xA5;
        m.s16 = -12345;
        m.u16 = 0x1234;
        m.i32 = -2;
        m.u32 = 0xFFFFFFFE;
        m.f = 3.25f;
        m.i64 = -0x123456789ALL;
        m.u64 = 0x0102030405060708ULL;
        m.d = -1.0 / 3.0;
        m.name = "abcde";
        m.ints = {1, -1, 0x7FFFFFFF};
        m.floats = {0.5f, -2.0f};
        m.raw = {9, 8, 7};
        m.elements = {{1, "one"}, {2, ""}, {3, "three!"}};
        m.pair = {-7, "pair"};
        m.blob = {0xDE, 0xAD, 0xBE, 0xEF, 0x01};
        return m;
    }

    // Floats are compared exactly, which holds because the format carries their bytes unchanged
    // and no sample value is a NaN. The std::equal form with four iterators also compares the
    // lengths.
    bool operator==(const Mixed& o) const
    {
        return enabled == o.enabled && byte == o.byte && s16 == o.s16 && u16 == o.u16 && i32 == o.i32 &&
               u32 == o.u32 && f == o.f && i64 == o.i64 && u64 == o.u64 && d == o.d && name == o.name &&
               ints == o.ints && std::equal(floats.begin(), floats.end(), o.floats.begin(), o.floats.end()) &&
               raw == o.raw && elements == o.elements && pair == o.pair && blob == o.blob;
    }
};
} // namespace

TEST(StreamedBinaryFormat, StringsAreLengthBytesAndPadding)
{
    // Four length bytes and five characters make 9, padded with zeros to 12. The empty string is
    // just its length, and "abcd" already ends on 8, so neither gets padding.
    EXPECT_EQ(WriteValue<false>(std::string("abcde")), (Bytes{5, 0, 0, 0, 'a', 'b', 'c', 'd', 'e', 0, 0, 0}));
    EXPECT_EQ(WriteValue<false>(std::string()), (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(WriteValue<false>(std::string("abcd")), (Bytes{4, 0, 0, 0, 'a', 'b', 'c', 'd'}));
    // Positions are absolute: after one byte the string's length is unaligned, and the
    // padding rounds the absolute position.
    Bytes shifted = Write<false>(
        [](auto& writer)
        {
            uint8_t lead = 0x11;
            std::string text = "ab";
            writer.Transfer(lead, "lead");
            writer.Transfer(text, "text");
        });
    // One lead byte, four length bytes and two characters end at 7, so one zero follows. Padding
    // counted from the start of the string would have seen 6 bytes and added two.
    EXPECT_EQ(shifted, (Bytes{0x11, 2, 0, 0, 0, 'a', 'b', 0}));
}

TEST(StreamedBinaryFormat, BoolWithAndWithoutAlign)
{
    Bytes aligned = Write<false>(
        [](auto& writer)
        {
            bool enabled = true;
            writer.Transfer(enabled, "m_Enabled");
            writer.Align();
        });
    EXPECT_EQ(aligned, (Bytes{1, 0, 0, 0}));
    // A bool alone adds no padding: the three zeros above come from the explicit Align, so a class
    // that wants them must ask for them.
    EXPECT_EQ(WriteValue<false>(true), (Bytes{1}));
}

TEST(StreamedBinaryRead, AFlagByteOtherThanZeroOrOneReadsAsTrue)
{
    // Damaged data may hold any byte where a flag belongs; it must not be loaded into a bool.
    for (uint8_t stored : {uint8_t(0), uint8_t(1), uint8_t(56), uint8_t(255)})
    {
        // Starts as the opposite of the expected result, so a read that left the variable alone
        // would fail. For a stored 56 it starts false and must become true; for 0 it starts true
        // and must become false.
        bool native = !stored;
        Read<false>(Bytes{stored}, [&](auto& reader) { reader.Transfer(native, "value"); });
        EXPECT_EQ(native, stored != 0) << int(stored);
        bool swapped = !stored;
        Read<true>(Bytes{stored}, [&](auto& reader) { reader.Transfer(swapped, "value"); });
        EXPECT_EQ(swapped, stored != 0) << int(stored);
    }
}

TEST(StreamedBinaryFormat, ContainersAreCountThenElements)
{
    EXPECT_EQ(WriteValue<false>(std::vector<int32_t>()), Int32(0));
    // Arrays of single bytes are padded like strings: 4 count bytes and 3 elements end at 7, so
    // one zero is added.
    EXPECT_EQ(WriteValue<false>(std::vector<uint8_t>{1, 2, 3}), (Bytes{3, 0, 0, 0, 1, 2, 3, 0}));
    EXPECT_EQ(WriteValue<false>(std::vector<int16_t>{1, 2, 3}), (Bytes{3, 0, 0, 0, 1, 0, 2, 0, 3, 0}))
        << "wider elements are not followed by Align";
    // Each string pads itself: count 4, length 4, "a" and three zeros make 12, and the empty
    // string's length brings the total to 16.
    EXPECT_EQ(WriteValue<false>(std::vector<std::string>{"a", ""}),
              (Bytes{2, 0, 0, 0, 1, 0, 0, 0, 'a', 0, 0, 0, 0, 0, 0, 0}));
    // A pair is its two members in order, with no count and no alignment, so the int32 starts at
    // position 1.
    EXPECT_EQ(WriteValue<false>(std::pair<uint8_t, int32_t>(7, 9)), (Bytes{7, 9, 0, 0, 0}));
}

TEST(StreamedBinaryFormat, SwappingReversesEveryWideValueButNotBytes)
{
    // Each basic width: the swapped bytes are the native bytes reversed.
    auto check = [](auto value)
    {
        Bytes native = WriteValue<false>(value);
        Bytes swapped = WriteValue<true>(value);
        // This ASSERT leaves only the lambda, so the checks of the other widths still run.
        ASSERT_EQ(native.size(), sizeof(value));
        Bytes reversed(native.rbegin(), native.rend());
        EXPECT_EQ(swapped, reversed) << sizeof(value) << "-byte value";
        decltype(value) back{};
        Read<true>(swapped, [&](auto& reader) { reader.Transfer(back, "value"); });
        // Compares bit patterns, so the floating-point values must come back with every bit in
        // place and not merely equal.
        EXPECT_EQ(std::memcmp(&back, &value, sizeof(value)), 0);
    };
    check(uint8_t(0x12));
    check(int16_t(-2));
    check(uint16_t(0x1234));
    check(int32_t(-2));
    check(uint32_t(0x12345678));
    check(1.5f);
    check(int64_t(-0x123456789ALL));
    check(uint64_t(0x0102030405060708ULL));
    check(-1.0 / 3.0);

    // A string: only the length is swapped.
    Bytes native = WriteValue<false>(std::string("abcde"));
    Bytes swapped = WriteValue<true>(std::string("abcde"));
    EXPECT_EQ(swapped, (Bytes{0, 0, 0, 5, 'a', 'b', 'c', 'd', 'e', 0, 0, 0}));
    // Skips the four length bytes, the one part of the two streams that may differ.
    EXPECT_TRUE(std::equal(native.begin() + 4, native.end(), swapped.begin() + 4));

    // Typeless data: the count is swapped, the bytes are not.
    auto typeless = [](auto& writer)
    {
        uint8_t data[6] = {1, 2, 3, 4, 5, 6};
        uint32_t size = 6;
        writer.TransferTypeless(&size, "data");
        writer.TransferTypelessData(size, data);
    };
    EXPECT_EQ(Write<false>(typeless), (Bytes{6, 0, 0, 0, 1, 2, 3, 4, 5, 6, 0, 0}));
    EXPECT_EQ(Write<true>(typeless), (Bytes{0, 0, 0, 6, 1, 2, 3, 4, 5, 6, 0, 0}));

    // Arrays of 4-byte elements swap each element.
    EXPECT_EQ(WriteValue<true>(std::vector<int32_t>{1, 2}), (Bytes{0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 2}));
}

TEST(StreamedBinaryFormat, EveryFieldKindRoundTripsInBothByteOrders)
{
    Mixed sample = Mixed::Sample();
    Bytes native = Write<false>([&](auto& writer) { writer.Transfer(sample, "base"); });
    Bytes swapped = Write<true>([&](auto& writer) { writer.Transfer(sample, "base"); });
    // Swapping reorders bytes inside a value and never adds or drops any, so both streams must
    // have the same length.
    EXPECT_EQ(native.size(), swapped.size());
    EXPECT_NE(native, swapped);
    // The blob is the last field and its padding rounds the absolute position, so the whole stream
    // ends on a multiple of four.
    EXPECT_EQ(native.size() % 4, 0u);

    Mixed fromNative;
    // Starts true, so the first EXPECT_FALSE can pass only if Read has stored its answer here.
    bool bad = true;
    // The final position equals the stream size only if the reader consumed the same padding that
    // the writer added, including the bytes after the blob.
    EXPECT_EQ(Read<false>(
                  native, [&](auto& reader) { reader.Transfer(fromNative, "base"); }, &bad),
              native.size());
    EXPECT_FALSE(bad);
    EXPECT_TRUE(fromNative == sample);

    Mixed fromSwapped;
    EXPECT_EQ(Read<true>(
                  swapped, [&](auto& reader) { reader.Transfer(fromSwapped, "base"); }, &bad),
              swapped.size());
    EXPECT_FALSE(bad);
    EXPECT_TRUE(fromSwapped == sample);
}

TEST(StreamedBinaryFormat, LargeArraysCrossBlocksInBothByteOrders)
{
    std::vector<int32_t> ints(1000);
    std::vector<uint8_t> bytes(777);
    // The product is cut to 32 bits, which spreads the values over all four bytes; index 1 gives
    // -1640531535. The odd multiplier keeps the elements distinct, so a repeated or misplaced
    // element is noticed.
    for (size_t i = 0; i < ints.size(); ++i)
        ints[i] = static_cast<int32_t>(i * 2654435761u);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i);
    // The lead byte puts the first count at 1 and the integers at 5 to 4005; the second count ends
    // at 4009 and the bytes at 4786, padded to 4788. Both arrays are long enough to exercise bulk
    // copying, not just single values.
    auto fill = [&](auto& writer)
    {
        uint8_t lead = 1; // every element sits one byte off the block grid
        writer.Transfer(lead, "lead");
        writer.Transfer(ints, "ints");
        writer.Transfer(bytes, "bytes");
    };
    // The tag's value is unused; its type carries the byte order as a compile-time constant, which
    // Read needs as a template argument. The byte array is read into a dynamic_array though it was
    // written from a std::vector, so both containers must share one layout.
    auto check = [&](const Bytes& stream, auto tag)
    {
        constexpr bool kSwap = decltype(tag)::value;
        std::vector<int32_t> intsBack;
        dynamic_array<uint8_t> bytesBack;
        uint8_t lead = 0;
        Read<kSwap>(stream,
                    [&](auto& reader)
                    {
                        reader.Transfer(lead, "lead");
                        reader.Transfer(intsBack, "ints");
                        reader.Transfer(bytesBack, "bytes");
                    });
        EXPECT_EQ(intsBack, ints);
        EXPECT_TRUE(std::equal(bytesBack.begin(), bytesBack.end(), bytes.begin(), bytes.end()));
    };
    check(Write<false>(fill), std::false_type());
    check(Write<true>(fill), std::true_type());
}

TEST(StreamedBinaryRead, CountsAreCheckedAgainstWhatRemains)
{
    struct Case
    {
        const char* what;
        Bytes stream;
        // A count is accepted if its elements, at their smallest size, fit in the bytes after it.
        // With 8 bytes left, 3 integers need 12 and are refused, while 2 need exactly 8 and pass.
        // For 0x7FFFFFFF elements the byte size no longer fits in 32 bits, so the check must not
        // wrap around.
        bool accepted;
    };
    // Element sizes: int32 4, string at least 4, a class element at least 1 byte.
    const Case cases[] = {
        {"huge int count", Int32(0x7FFFFFFF), false},
        {"negative count", Int32(-1), false},
        {"count one past the data", Concat({Int32(3), Int32(1), Int32(2)}), false},
        {"count that fits exactly", Concat({Int32(2), Int32(1), Int32(2)}), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LogCapture log;
        // Filled beforehand to show that a refused count empties the container and does not leave
        // the old contents in place.
        std::vector<int32_t> values = {42};
        bool bad = false;
        Read<false>(
            c.stream, [&](auto& reader) { reader.Transfer(values, "values"); }, &bad);
        EXPECT_EQ(bad, !c.accepted) << c.what;
        // A refusal is logged once, not once per element, however large the count was.
        EXPECT_EQ(log.Messages().size(), c.accepted ? 0u : 1u) << c.what;
        if (c.accepted)
            EXPECT_EQ(values, (std::vector<int32_t>{1, 2}));
        else
        {
            EXPECT_TRUE(values.empty()) << c.what;
            // Stops here if nothing was logged, because the next line reads the first message.
            ASSERT_FALSE(log.Messages().empty());
            EXPECT_NE(log.Messages()[0].find("[Position out of bounds!]"), std::string::npos);
        }
    }

    // Strings: a length beyond the data leaves the string empty.
    {
        LogCapture log;
        // The length says 1000 but two bytes follow. The old text must not survive and the two
        // available characters must not be returned as a partial string.
        std::string text = "keep";
        bool bad = false;
        Read<false>(
            Concat({Int32(1000), Bytes{'a', 'b'}}), [&](auto& reader) { reader.Transfer(text, "text"); },
            &bad);
        EXPECT_TRUE(bad);
        EXPECT_TRUE(text.empty());
        EXPECT_EQ(log.Messages().size(), 1u);
    }
    // Strings as elements count at least 4 bytes each: 3 strings need 12 bytes.
    {
        // Only 8 bytes remain, enough for two empty strings. The result is an empty array, not the
        // two that could have been read, because the count is judged before any element.
        std::vector<std::string> names;
        bool bad = false;
        Read<false>(
            Concat({Int32(3), Int32(0), Int32(0)}), [&](auto& reader) { reader.Transfer(names, "names"); },
            &bad);
        EXPECT_TRUE(bad);
        EXPECT_TRUE(names.empty());
    }
    // Class elements count at least one byte each.
    {
        // Nine elements against 8 remaining bytes is the closest case that a minimum of one byte
        // per element refuses.
        std::vector<Element> elements;
        bool bad = false;
        Read<false>(
            Concat({Int32(9), Bytes(8, 0)}), [&](auto& reader) { reader.Transfer(elements, "e"); }, &bad);
        EXPECT_TRUE(bad);
        EXPECT_TRUE(elements.empty());
    }
    // A typeless byte count beyond the data reads as 0.
    {
        LogCapture log;
        // Starts at 77 so that the zero must come from the reader. Taken as unsigned, -5 is
        // 0xFFFFFFFB, far beyond the 4 bytes left; a caller that resizes a buffer to the returned
        // size, as Mixed does, then allocates nothing.
        uint32_t size = 77;
        bool bad = false;
        Read<false>(
            Concat({Int32(-5), Bytes(4, 0)}), [&](auto& reader) { reader.TransferTypeless(&size, "d"); },
            &bad);
        EXPECT_TRUE(bad);
        EXPECT_EQ(size, 0u);
        EXPECT_EQ(log.Messages().size(), 1u);
    }
    // The swapping reader checks the swapped count.
    {
        std::vector<int32_t> values;
        bool bad = false;
        Read<true>(
            Bytes{0x7F, 0xFF, 0xFF, 0xFF}, [&](auto& reader) { reader.Transfer(values, "v"); }, &bad);
        EXPECT_TRUE(bad);
        EXPECT_TRUE(values.empty());
    }
}

TEST(StreamedBinaryRead, TypelessDataWithoutDestinationIsSkipped)
{
    Bytes stream = Concat({Int32(5), Bytes{1, 2, 3, 4, 5, 0, 0, 0}, Int32(77)});
    int32_t after = 0;
    size_t end = Read<false>(stream,
                             [&](auto& reader)
                             {
                                 uint32_t size = 0;
                                 reader.TransferTypeless(&size, "data");
                                 EXPECT_EQ(size, 5u);
                                 // With a null destination the reader still moves past the 5 bytes
                                 // and their 3 padding bytes, from 4 to 12, which is where the 77
                                 // lies.
                                 reader.TransferTypelessData(size, nullptr);
                                 reader.Transfer(after, "after");
                             });
    EXPECT_EQ(after, 77);
    EXPECT_EQ(end, stream.size());
}

TEST(StreamedBinaryRead, ResourceImageArraysAreViewsCheckedAgainstTheImage)
{
    // The offset is in bytes from the start of the image and the count is in floats. A row is
    // accepted if neither is negative and offset + count * 4 is at most 16: {2, 8} ends at 16 and
    // passes, {1, 16} ends at 20 and fails. An empty array may sit right at the end. The large
    // rows need the sum to be checked without overflow.
    struct Case
    {
        int32_t count;
        int32_t offset;
        bool accepted;
    };
    const Case cases[] = {{4, 0, true},   {2, 8, true},           {0, 16, true},
                          {5, 0, false},  {1, 16, false},         {-1, 0, false},
                          {2, -4, false}, {0x7FFFFFFF, 0, false}, {1, 0x7FFFFFFF, false}};

    // The image: 16 bytes read from a file.
    std::vector<float> imageFloats = {1.f, 2.f, 3.f, 4.f};
    // The process ID keeps test processes that run at the same time from writing to the same file.
    std::string path = std::string(::testing::TempDir()) + "zelva_serial_image_" + std::to_string(::getpid());
    ASSERT_TRUE(WriteBytesToFile(imageFloats.data(), 16, path.c_str()));
    ResourceImage fileImage(path, true);
    ASSERT_EQ(fileImage.GetSize(), 16u);
    // The rows below go on using the image after its file is gone, so they rely on the
    // ResourceImage object and not on the path.
    DeleteFileOrDirectory(path.c_str());

    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        Bytes stream = Concat({Int32(c.count), Int32(c.offset), Int32(99)});
        MemoryCacheReader cacher(stream.data(), stream.size());
        StreamedBinaryRead<false> reader;
        reader.Init(0).StartReading(cacher, 0, stream.size());
        ResourceImageGroup group;
        group.resourceImages[kGPUResourceImage] = &fileImage;
        reader.GetCachedReader().SetResourceImageGroup(group);

        LogCapture log;
        dynamic_array<float> floats;
        // Must directly precede the container it is meant for. It switches the next array from
        // inline elements to a count and an offset into the image, and the transfer ends that mode
        // even when the row is refused.
        reader.EnableResourceImage(kGPUResourceImage);
        reader.Transfer(floats, "floats");
        EXPECT_EQ(reader.GetCachedReader().GetActiveResourceImage(), nullptr)
            << "one container per activation";
        int32_t after = 0;
        reader.Transfer(after, "after");
        EXPECT_EQ(after, 99) << "count and offset take 8 bytes";
        if (c.accepted)
        {
            EXPECT_TRUE(log.Messages().empty());
            ASSERT_EQ(floats.size(), static_cast<size_t>(c.count));
            // An accepted array points into the image and owns nothing, so the image has to
            // outlive it. This holds for the empty array too, though its pointer is not compared
            // below.
            EXPECT_FALSE(floats.owns_data());
            if (c.count > 0)
                EXPECT_EQ(floats.data(), reinterpret_cast<float*>(fileImage.GetData() + c.offset));
        }
        else
        {
            EXPECT_TRUE(floats.empty()) << c.count << " at " << c.offset;
            EXPECT_EQ(log.Messages().size(), 1u);
        }
        reader.GetCachedReader().End();
    }

    // Other containers consume the 8 bytes and stay unchanged.
    Bytes stream = Concat({Int32(2), Int32(0), Int32(5)});
    // Count 2 at offset 0 is valid for the image, so it is the container type that decides here: a
    // std::vector owns its storage and cannot be a view. The old 7 must stay, and the next field
    // must still be found after the 8 bytes.
    std::vector<int32_t> kept = {7};
    int32_t after = 0;
    MemoryCacheReader cacher(stream.data(), stream.size());
    StreamedBinaryRead<false> reader;
    reader.Init(0).StartReading(cacher, 0, stream.size());
    ResourceImageGroup group;
    group.resourceImages[kStreamingResourceImage] = &fileImage;
    reader.GetCachedReader().SetResourceImageGroup(group);
    reader.EnableResourceImage(kStreamingResourceImage);
    reader.Transfer(kept, "kept");
    reader.Transfer(after, "after");
    EXPECT_EQ(kept, std::vector<int32_t>{7});
    EXPECT_EQ(after, 5);
    reader.GetCachedReader().End();
}

TEST(StreamedBinaryRead, AnswersTheReadingQueries)
{
    // None of the four has had Init called, so the answers up to the writer's Init below, and the
    // null user data at the end, are those of freshly constructed transfers.
    StreamedBinaryRead<false> native;
    StreamedBinaryRead<true> swapped;
    StreamedBinaryWrite<false> writer;
    StreamedBinaryWrite<true> swappedWriter;
    EXPECT_TRUE(native.IsReading());
    EXPECT_TRUE(native.IsReadingPPtr());
    EXPECT_FALSE(native.IsWriting());
    EXPECT_FALSE(native.ConvertEndianess());
    EXPECT_TRUE(swapped.ConvertEndianess());
    EXPECT_TRUE(writer.IsWriting());
    EXPECT_TRUE(writer.IsWritingPPtr());
    EXPECT_FALSE(writer.IsReading());
    EXPECT_TRUE(swappedWriter.ConvertEndianess());
    EXPECT_TRUE(native.IsCurrentVersion());
    EXPECT_FALSE(native.IsOldVersion(1));
    EXPECT_TRUE(native.IsSerializingForGameRelease());
    EXPECT_EQ(native.GetBuildingTarget().platform, -2);
    // The flags and the target must come back just as they were passed in.
    writer.Init(0x4001, BuildTargetSelection{5, 1});
    EXPECT_EQ(writer.GetFlags(), 0x4001u);
    EXPECT_EQ(writer.GetBuildingTarget().platform, 5);
    EXPECT_EQ(native.GetUserData(), nullptr);
}

TEST(StreamedBinaryFormat, SmallSharedTypesInFieldOrder)
{
    Quaternionf q(1.f, 2.f, 3.f, 4.f);
    Bytes quaternion = WriteValue<false>(q);
    std::vector<float> floats(4);
    // Four floats and nothing else: no count, no padding. The size is asserted first because
    // memcpy below reads 16 bytes from the stream.
    ASSERT_EQ(quaternion.size(), 16u);
    std::memcpy(floats.data(), quaternion.data(), 16);
    EXPECT_EQ(floats, (std::vector<float>{1.f, 2.f, 3.f, 4.f}));

    // The two vectors follow each other in constructor order, six floats in 24 bytes.
    AABB box(Vector3f(1.f, 2.f, 3.f), Vector3f(4.f, 5.f, 6.f));
    Bytes boxBytes = WriteValue<false>(box);
    ASSERT_EQ(boxBytes.size(), 24u);
    floats.resize(6);
    std::memcpy(floats.data(), boxBytes.data(), 24);
    EXPECT_EQ(floats, (std::vector<float>{1.f, 2.f, 3.f, 4.f, 5.f, 6.f}));

    ConstantString text("abcde", kMemString);
    EXPECT_EQ(WriteValue<false>(text), WriteValue<false>(std::string("abcde")));
    ConstantString back;
    Bytes stream = WriteValue<false>(std::string("not common"));
    // The ten characters end at 14 and the padding brings the reader to 16, the full size of the
    // stream.
    EXPECT_EQ(Read<false>(stream, [&](auto& reader) { reader.Transfer(back, "m_Name"); }), stream.size());
    EXPECT_EQ(back, "not common");
    EXPECT_EQ(back.GetLabel(), MemLabelId(kMemStringId));

    // Written as one 32-bit value, so the swapping writer puts the 0x20 in the last byte.
    BitField mask(0x20);
    Bytes maskBytes = WriteValue<true>(mask);
    EXPECT_EQ(maskBytes, (Bytes{0, 0, 0, 0x20}));
    BitField maskBack;
    Read<true>(maskBytes, [&](auto& reader) { reader.Transfer(maskBack, "m_Mask"); });
    EXPECT_EQ(maskBack.m_Bits, 0x20u) << "current-version data reads unchanged";
}

TEST(StreamedBinaryFormat, ReferenceWithoutFileFlagIsInstanceIDAndEightZeroBytes)
{
    PPtr<Object> reference = PPtr<Object>::FromInstanceID(-1234);
    Bytes bytes = WriteValue<false>(reference);
    Bytes expected = Concat({Int32(-1234), Bytes(8, 0)});
    EXPECT_EQ(bytes, expected);

    // The reader ignores the 8 bytes after the instance ID.
    Bytes stream = Concat({Int32(77), Bytes{1, 2, 3, 4, 5, 6, 7, 8}});
    PPtr<Object> back;
    // The eight bytes are nonzero here so that any use of them would disturb the ID. They still
    // count as consumed: 4 + 8 = 12.
    EXPECT_EQ(Read<false>(stream, [&](auto& reader) { reader.Transfer(back, "m_Ref"); }), 12u);
    EXPECT_EQ(back.GetInstanceID(), 77);
    EXPECT_STREQ(SerializeTraits<PPtr<Object>>::GetTypeString(), "PPtr<Object>");
}
