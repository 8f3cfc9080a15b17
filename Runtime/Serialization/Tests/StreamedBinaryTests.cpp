#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Writes one value through the native or swapping writer and returns the bytes.
template <bool kSwap, typename T> std::vector<uint8_t> WriteValue(T& value)
{
    dynamic_array<uint8_t> bytes;
    MemoryCacheWriter cacher(bytes);
    StreamedBinaryWrite<kSwap> writer;
    writer.Init(0).StartWriting(cacher);
    writer.Transfer(value, "value");
    EXPECT_TRUE(writer.GetCachedWriter().FinishWriting());
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}
} // namespace

TEST(StreamedBinaryFormat, StringAtAlignedPositionIsLengthBytesAndPadding)
{
    std::string text = "abcde";
    std::vector<uint8_t> bytes = WriteValue<false>(text);
    std::vector<uint8_t> expected = {5, 0, 0, 0, 'a', 'b', 'c', 'd', 'e', 0, 0, 0};
    EXPECT_EQ(bytes, expected);
}
