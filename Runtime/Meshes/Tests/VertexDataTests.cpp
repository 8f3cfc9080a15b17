// Vertex data: the stored form read back in both byte orders, older channel tables, and
// stored data that is cut short or describes an impossible layout.

#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Meshes/VertexData.h"
#include "Runtime/Serialization/Tests/StreamRoundTrip.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// Three vertices: float × 3 positions and half × 2 uv0 in stream 0, colours in stream 1.
VertexData MakeStoredTestVertices()
{
    VertexData data;
    VertexChannelsLayout layout = kVertexChannelsDefault;
    layout.channels[kShaderChannelTexCoord0] = {kChannelFormatFloat16, 2};
    VertexStreamsLayout streams;
    // Bits 0, 2 and 3 are position, colour and uv0. Stream 0 takes bits 0 and 3, 12 + 4 = 16 bytes
    // a vertex, and stream 1 takes bit 2, so the colours of three vertices start at 3 * 16 = 48.
    streams.channelMasks[0] = 0x09;
    streams.channelMasks[1] = 0x04;
    data.ResizeWithChannels(3, 0x0D, 0, streams, layout);
    // The pattern repeats after 256 bytes, so a misplaced byte shows up. Vertex 0 gets real
    // positions below; the others keep the pattern, which is enough for a bytewise comparison.
    for (size_t i = 0; i < data.GetDataSize(); ++i)
        data.GetDataPtr()[i] = uint8_t(i * 7 + 1);
    const float position[3] = {1.5f, -2.0f, 8.0f};
    std::memcpy(data.GetDataPtr() + data.GetChannelOffset(kShaderChannelVertex), position, sizeof(position));
    return data;
}

dynamic_array<uint8_t> WriteTestVertices(VertexData& data)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    streamtest::WriteStreamed(data, bytes);
    return bytes;
}

// The reader's out-of-bounds result is dropped here, so callers judge a cut stream by what the
// vertex data then holds.
VertexData ReadTestVertices(const uint8_t* bytes, size_t size)
{
    VertexData data;
    dynamic_array<uint8_t> copy(kMemTempAlloc);
    copy.assign(bytes, bytes + size);
    streamtest::ReadStreamed(data, copy);
    return data;
}

void ExpectSameTestVertices(const VertexData& a, const VertexData& b)
{
    EXPECT_EQ(a.GetVertexCount(), b.GetVertexCount());
    EXPECT_EQ(a.GetChannelMask(), b.GetChannelMask());
    for (int ch = 0; ch < kShaderChannelCount; ++ch)
        EXPECT_EQ(a.GetChannel(ch), b.GetChannel(ch)) << ch;
    for (int s = 0; s < kMaxVertexStreams; ++s)
        EXPECT_EQ(a.GetStream(s), b.GetStream(s)) << s;
    // Leaves this helper when the sizes differ, since memcmp would run past the shorter block; the
    // calling test carries on.
    ASSERT_EQ(a.GetDataSize(), b.GetDataSize());
    EXPECT_EQ(std::memcmp(a.GetDataPtr(), b.GetDataPtr(), a.GetDataSize()), 0);
}
} // namespace

TEST(VertexData, StoredFormRoundTripsAndSwapsPerComponent)
{
    VertexData source = MakeStoredTestVertices();
    EXPECT_EQ(source.GetStream(0).stride, 16u);
    EXPECT_EQ(source.GetStream(1).offset, 48u);
    dynamic_array<uint8_t> bytes = WriteTestVertices(source);
    VertexData read = ReadTestVertices(bytes.data(), bytes.size());
    ExpectSameTestVertices(source, read);

    // Big-endian data: floats and halves are reversed per component, colour bytes stay.
    std::vector<uint8_t> swapped(source.GetDataPtr(), source.GetDataPtr() + source.GetDataSize());
    // A vertex in stream 0 has floats at 0, 4 and 8 and halves at 12 and 14. Reversing the two
    // halves as one four-byte word would also exchange u and v. The colours from byte 48 on are
    // not touched.
    for (uint32_t v = 0; v < 3; ++v)
    {
        uint8_t* vertex = swapped.data() + v * 16;
        for (int c = 0; c < 3; ++c)
            std::reverse(vertex + c * 4, vertex + c * 4 + 4);
        for (int c = 0; c < 2; ++c)
            std::reverse(vertex + 12 + c * 2, vertex + 14 + c * 2);
    }
    VertexData fromSwapped;
    fromSwapped.AssignStoredData(source.GetChannelMask(), 3, source.GetChannels(), kShaderChannelCount,
                                 swapped.data(), swapped.size(), true);
    ExpectSameTestVertices(source, fromSwapped);
}

TEST(VertexData, OlderChannelTables)
{
    // No records: default formats from the mask, whose bit 5 was the tangent.
    VertexData fromMask;
    std::vector<uint8_t> block(2 * (12 + 4 + 16), 0);
    // 0x25 has bits 0, 2 and 5; bit 5 moves to bit 7, which gives 0x85. Position, colour and
    // tangent take 12 + 4 + 16 = 32 bytes, and the block holds two such vertices.
    fromMask.AssignStoredData(0x25, 2, nullptr, 0, block.data(), block.size(), false);
    EXPECT_EQ(fromMask.GetChannelMask(), 0x85u);
    EXPECT_EQ(fromMask.GetChannel(kShaderChannelTangent).dimension, 4);
    EXPECT_EQ(fromMask.GetChannel(kShaderChannelColor).format, kChannelFormatColor);
    EXPECT_EQ(fromMask.GetVertexSize(), 32u);

    // Six records: vertex, normal, colour, uv0, uv1, tangent.
    ChannelInfo six[6];
    six[0] = {0, 0, kChannelFormatFloat, 3};
    six[5] = {0, 12, kChannelFormatFloat, 4};
    VertexData fromSix;
    // One vertex takes 12 + 16 = 28 bytes, exactly the size passed. The sixth record becomes the
    // tangent with its offset kept, and must not turn up as TexCoord2.
    fromSix.AssignStoredData(0x21, 1, six, 6, block.data(), 28, false);
    EXPECT_EQ(fromSix.GetChannelMask(), 0x81u);
    EXPECT_EQ(fromSix.GetChannel(kShaderChannelTangent).offset, 12);
    EXPECT_FALSE(fromSix.HasChannel(kShaderChannelTexCoord2));

    logcapture::Lines().clear();
    VertexData fromFive;
    // Five records are refused even though the mask names just the first, and the object stays
    // empty.
    fromFive.AssignStoredData(0x01, 1, six, 5, block.data(), block.size(), false);
    EXPECT_TRUE(logcapture::Has("Unknown shader channel count"));
    EXPECT_EQ(fromFive.GetChannelMask(), 0u);
    EXPECT_EQ(fromFive.GetDataPtr(), nullptr);
}

TEST(VertexData, StoredDataNeverReadPastItsEnd)
{
    VertexData source = MakeStoredTestVertices();
    dynamic_array<uint8_t> bytes = WriteTestVertices(source);
    // Every cut of the stored form reads without touching bytes beyond it and keeps no
    // vertices it could not fill.
    for (size_t cut = 0; cut < bytes.size(); ++cut)
    {
        std::vector<uint8_t> shortBytes(bytes.data(), bytes.data() + cut);
        VertexData read = ReadTestVertices(shortBytes.data(), shortBytes.size());
        // Null data is accepted as long as nothing needs storing: no vertices, or vertices of size
        // zero.
        if (read.GetDataPtr() != nullptr)
            EXPECT_GE(read.GetDataSize(), size_t(read.GetVertexCount()) * read.GetVertexSize()) << cut;
        else
            EXPECT_TRUE(read.GetVertexCount() == 0 || read.GetVertexSize() == 0) << cut;
    }

    struct Case
    {
        uint32_t vertexCount;
        ChannelInfo position;
        size_t dataSize;
        const char* message;
    };
    // A record is stream, offset, format, dimension. Row 0 needs 4 * 12 = 48 bytes and has 47. In
    // row 1 the product 0x40000000 * 12 is exactly 3 * 2^32, which a 32-bit multiplication would
    // turn into 0 and let through. The other rows need 24 of their 48 bytes, so it is stream 4,
    // format 9 or dimension 200 that gets them refused.
    const Case cases[] = {
        {4, {0, 0, kChannelFormatFloat, 3}, 47, "layout needs 48"},
        {0x40000000u, {0, 0, kChannelFormatFloat, 3}, 48, "layout needs"},
        {2, {4, 0, kChannelFormatFloat, 3}, 48, "outside the known formats and streams"},
        {2, {0, 0, 9, 3}, 48, "outside the known formats and streams"},
        {2, {0, 0, kChannelFormatFloat, 200}, 48, "outside the known formats and streams"},
    };
    std::vector<uint8_t> block(64, 0x11);
    for (const Case& c : cases)
    {
        ChannelInfo records[kShaderChannelCount];
        records[0] = c.position;
        logcapture::Lines().clear();
        VertexData read;
        read.AssignStoredData(0x01, c.vertexCount, records, kShaderChannelCount, block.data(), c.dataSize,
                              false);
        EXPECT_TRUE(logcapture::Has(c.message)) << c.message;
        EXPECT_EQ(read.GetVertexCount(), 0u) << c.message;
        EXPECT_EQ(read.GetDataPtr(), nullptr) << c.message;
    }
}

TEST(VertexData, ComponentConversions)
{
    struct Case
    {
        int srcFormat;
        std::vector<uint8_t> src;
        int dstFormat;
        float expected; // the destination read back as float
    };
    auto floatBytes = [](float f)
    {
        std::vector<uint8_t> bytes(4);
        std::memcpy(bytes.data(), &f, 4);
        return bytes;
    };
    // Float to colour clamps to 0..1 and scales by 255: 0.5 gives 127.5, rounded to 128. Float to
    // byte clamps to -1..1 and scales by 127: 0.5 gives 63.5, rounded to 64. Going back, 0x80 is
    // -128, and -128 / 127 is held at -1. The half 0x3C00, low byte first, is 1.
    const Case cases[] = {
        {kChannelFormatFloat, floatBytes(0.5f), kChannelFormatColor, 128.0f},
        {kChannelFormatFloat, floatBytes(2.0f), kChannelFormatColor, 255.0f},
        {kChannelFormatFloat, floatBytes(-1.0f), kChannelFormatColor, 0.0f},
        {kChannelFormatFloat, floatBytes(-3.0f), kChannelFormatByte, -127.0f},
        {kChannelFormatFloat, floatBytes(0.5f), kChannelFormatByte, 64.0f},
        {kChannelFormatByte, {0x80}, kChannelFormatFloat, -1.0f},
        {kChannelFormatByte, {0x7F}, kChannelFormatFloat, 1.0f},
        {kChannelFormatColor, {51}, kChannelFormatFloat, 0.2f},
        {kChannelFormatFloat, floatBytes(-2.5f), kChannelFormatFloat16, -2.5f},
        {kChannelFormatFloat16, {0x00, 0x3C}, kChannelFormatFloat, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        // The 0xEE filling keeps a byte that the conversion did not write from passing as zero.
        uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        ASSERT_TRUE(ConvertVertexComponents(c.src.data(), c.srcFormat, 1, out, c.dstFormat, 1));
        float value = 0.0f;
        if (c.dstFormat == kChannelFormatFloat)
            std::memcpy(&value, out, 4);
        else if (c.dstFormat == kChannelFormatColor)
            value = float(out[0]);
        else if (c.dstFormat == kChannelFormatByte)
            value = float(int8_t(out[0]));
        else
        {
            // The half is put into a channel of one vertex and one component, so that
            // CopyChannelsConverted can turn it back into a float.
            VertexData halfData;
            VertexChannelsLayout layout = kVertexChannelsDefault;
            layout.channels[0] = {kChannelFormatFloat16, 1};
            halfData.ResizeWithChannels(1, 1, 0, kVertexStreamsDefault, layout);
            std::memcpy(halfData.GetDataPtr(), out, 2);
            ASSERT_TRUE(halfData.CopyChannelsConverted(0, kChannelFormatFloat, 1, &value));
        }
        EXPECT_FLOAT_EQ(value, c.expected) << c.srcFormat << "->" << c.dstFormat;
    }
    uint8_t scratch[8] = {};
    // An unknown format number makes the conversion return false, be it the source (7) or the
    // destination (4).
    EXPECT_FALSE(ConvertVertexComponents(scratch, 7, 1, scratch + 4, kChannelFormatFloat, 1));
    EXPECT_FALSE(ConvertVertexComponents(scratch, kChannelFormatFloat, 1, scratch + 4, 4, 1));
}

TEST(VertexData, DefaultsAndWiderCopies)
{
    VertexData data;
    data.ResizeWithChannels(4, 0x85, 0, kVertexStreamsDefault, kVertexChannelsDefault);
    // 0x5A differs from the defaults, 0xFF for colour and 0 in the tangent byte checked, so
    // untouched bytes can be told apart.
    std::memset(data.GetDataPtr(), 0x5A, data.GetDataSize());
    // Vertices 2 and 3 (the count is clipped), colour and tangent only.
    data.InitChannelsToDefaults(2, 10, 0x84);
    const uint32_t stride = data.GetStream(0).stride;
    const uint8_t* colour = data.GetDataPtr() + data.GetChannelOffset(kShaderChannelColor);
    const uint8_t* tangent = data.GetDataPtr() + data.GetChannelOffset(kShaderChannelTangent);
    const uint8_t* position = data.GetDataPtr() + data.GetChannelOffset(kShaderChannelVertex);
    EXPECT_EQ(colour[1 * stride], 0x5A);
    EXPECT_EQ(colour[2 * stride], 0xFF);
    EXPECT_EQ(colour[3 * stride + 3], 0xFF);
    EXPECT_EQ(tangent[3 * stride + 15], 0);
    EXPECT_EQ(position[3 * stride], 0x5A);
    // Vertex 4 is one past the end, so nothing is written even with all mask bits set.
    data.InitChannelsToDefaults(4, 1, 0xFF);
    EXPECT_EQ(position[3 * stride], 0x5A);

    // A copy wider than the stored dimension fills the extra components with zero.
    data.InitChannelsToDefaults(0, 4, 0x01);
    // Room for four vertices of four floats. The positions have just been set to zero and the
    // buffer starts as 0x7F bytes, so a fourth component left unwritten would fail the check.
    float wide[16];
    std::memset(wide, 0x7F, sizeof(wide));
    ASSERT_TRUE(data.CopyChannelsConverted(kShaderChannelVertex, kChannelFormatFloat, 4, wide));
    for (float f : wide)
        EXPECT_EQ(f, 0.0f);
    // Mask 0x85 has no normal, so the copy is refused.
    EXPECT_FALSE(data.CopyChannelsConverted(kShaderChannelNormal, kChannelFormatFloat, 3, wide));
}
