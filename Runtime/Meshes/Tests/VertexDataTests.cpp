// Vertex data: the stored form read back in both byte orders, older channel tables, and
// stored data that is cut short or describes an impossible layout.

#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Meshes/VertexData.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"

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
    streams.channelMasks[0] = 0x09;
    streams.channelMasks[1] = 0x04;
    data.ResizeWithChannels(3, 0x0D, 0, streams, layout);
    for (size_t i = 0; i < data.GetDataSize(); ++i)
        data.GetDataPtr()[i] = uint8_t(i * 7 + 1);
    const float position[3] = {1.5f, -2.0f, 8.0f};
    std::memcpy(data.GetDataPtr() + data.GetChannelOffset(kShaderChannelVertex), position, sizeof(position));
    return data;
}

dynamic_array<uint8_t> WriteTestVertices(VertexData& data)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter cacher(bytes);
    StreamedBinaryWrite<0> writer;
    writer.Init(0).StartWriting(cacher);
    data.Transfer(writer);
    writer.GetCachedWriter().FinishWriting();
    return bytes;
}

VertexData ReadTestVertices(const uint8_t* bytes, size_t size)
{
    VertexData data;
    dynamic_array<uint8_t> copy(kMemTempAlloc);
    copy.assign(bytes, bytes + size);
    MemoryCacheReader cacher(copy);
    StreamedBinaryRead<0> reader;
    reader.Init(0).StartReading(cacher, 0, copy.size());
    data.Transfer(reader);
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
    fromSix.AssignStoredData(0x21, 1, six, 6, block.data(), 28, false);
    EXPECT_EQ(fromSix.GetChannelMask(), 0x81u);
    EXPECT_EQ(fromSix.GetChannel(kShaderChannelTangent).offset, 12);
    EXPECT_FALSE(fromSix.HasChannel(kShaderChannelTexCoord2));

    logcapture::Lines().clear();
    VertexData fromFive;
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
