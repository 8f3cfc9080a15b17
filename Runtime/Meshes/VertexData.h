#pragma once
// The CPU copy of a mesh's vertices: eight channels (position, normal, colour, uv0-uv3,
// tangent), each with a stream, an offset in its stream's vertex, a component format and a
// dimension, laid out in up to four interleaved streams inside one 16-byte aligned block.

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/VertexChannelsLayout.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class VertexData
{
public:
    VertexData() = default;
    // Copies are deep: channels, streams and data.
    VertexData(const VertexData& other) = default;
    VertexData& operator=(const VertexData& other) = default;
    VertexData(VertexData&& other) noexcept = default;
    VertexData& operator=(VertexData&& other) noexcept = default;

    const ChannelInfo& GetChannel(int channel) const { return m_Channels[channel]; }
    const ChannelInfo* GetChannels() const { return m_Channels; }
    const StreamInfo& GetStream(int stream) const { return m_Streams[stream]; }
    uint32_t GetChannelMask() const { return m_CurrentChannels; }
    bool HasChannel(int channel) const { return m_Channels[channel].IsValid(); }
    uint32_t GetVertexCount() const { return m_VertexCount; }
    // Bytes per vertex: the sum of the stream strides.
    uint32_t GetVertexSize() const { return m_VertexSize; }
    uint8_t* GetDataPtr() { return m_Data.empty() ? nullptr : m_Data.data(); }
    const uint8_t* GetDataPtr() const { return m_Data.empty() ? nullptr : m_Data.data(); }
    size_t GetDataSize() const { return m_Data.size(); }
    // The channel's stream stride.
    uint32_t GetChannelStride(int channel) const { return m_Streams[m_Channels[channel].stream].stride; }
    // The channel's element of a vertex and the byte stride of the channel's stream; {null, 1}
    // without a data block or without the channel.
    std::pair<uint8_t*, uint32_t> GetChannelStrideIterator(int channel, uint32_t firstVertex)
    {
        if (GetDataPtr() == nullptr || !HasChannel(channel))
            return {nullptr, 1u};
        const uint32_t stride = GetChannelStride(channel);
        return {GetDataPtr() + GetChannelOffset(channel) + size_t(firstVertex) * stride, stride};
    }
    std::pair<const uint8_t*, uint32_t> GetChannelStrideIterator(int channel, uint32_t firstVertex) const
    {
        return const_cast<VertexData*>(this)->GetChannelStrideIterator(channel, firstVertex);
    }
    // Byte offset of the channel's first vertex in the data block.
    uint32_t GetChannelOffset(int channel) const
    {
        return m_Streams[m_Channels[channel].stream].offset + m_Channels[channel].offset;
    }

    // Re-lays the data for a new vertex count and channel set ((current & ~remove) | add).
    // Added channels take format and dimension from the channels layout, kept ones keep
    // theirs. Data of channels present before and after is kept for min(old, new) vertices
    // (converted when a format changed), everything else is zero. A count of 0 frees the
    // block. False when a channel's format pair cannot be converted (logged).
    bool ResizeWithChannels(uint32_t vertexCount, uint32_t addChannels, uint32_t removeChannels,
                            const VertexStreamsLayout& streams, const VertexChannelsLayout& channels);
    // Copies one channel of every vertex into a packed caller array of the given format and
    // dimension. Components beyond the stored dimension are zero. False for an absent
    // channel or a pair that cannot be converted.
    bool CopyChannelsConverted(int channel, int dstFormat, int dstDimension, void* dst) const;
    // Writes default values (zero; white for colours) into a vertex range of the masked
    // channels. The range is clipped to the vertex count.
    void InitChannelsToDefaults(uint32_t firstVertex, uint32_t count, uint32_t channelMask);
    // Frees the data block; channels, streams and vertex count stay.
    void FreeData() { m_Data.clear_dealloc(); }

    static const char* GetTypeString() { return "VertexData"; }
    // m_CurrentChannels, m_VertexCount, the eight channel records, then the block as raw
    // bytes. Reading goes through AssignStoredData.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        uint32_t currentChannels = m_CurrentChannels;
        uint32_t vertexCount = m_VertexCount;
        transfer.Transfer(currentChannels, "m_CurrentChannels");
        transfer.Transfer(vertexCount, "m_VertexCount");
        std::vector<ChannelInfo> channels;
        if (!transfer.IsReading())
            channels.assign(std::begin(m_Channels), std::end(m_Channels));
        transfer.Transfer(channels, "m_Channels");
        transfer.Align();
        uint32_t dataSize = uint32_t(m_Data.size());
        transfer.TransferTypeless(&dataSize, "m_DataSize", 1);
        if (!transfer.IsReading())
        {
            if (transfer.IsWriting() && transfer.ConvertEndianess() && !m_Data.empty())
            {
                // Components go out in the file's byte order, as the reader swaps them back.
                VertexData swapped(*this);
                swapped.SwapComponentBytes();
                transfer.TransferTypelessData(dataSize, swapped.m_Data.data());
                return;
            }
            transfer.TransferTypelessData(dataSize, m_Data.empty() ? nullptr : m_Data.data());
            return;
        }
        std::vector<uint8_t> bytes(dataSize);
        transfer.TransferTypelessData(dataSize, bytes.empty() ? nullptr : bytes.data());
        AssignStoredData(currentChannels, vertexCount, channels.data(), channels.size(), bytes.data(),
                         bytes.size(), transfer.ConvertEndianess());
    }
    // Rebuilds the vertex data from stored fields: 8 channel records as they are, 6 (the
    // older table without uv2 and uv3) converted, 0 rebuilt with default formats from the
    // mask (whose old bit 5 was the tangent); any other count logs "Unknown shader channel
    // count" and leaves no channels. Streams and offsets are recomputed from the records, and
    // a block that does not hold the layout's bytes (or a record outside the formats and
    // streams) is refused with an error, leaving no vertices. Byte-swapped data is swapped
    // per component.
    void AssignStoredData(uint32_t currentChannels, uint32_t vertexCount, const ChannelInfo* channels,
                          size_t channelCount, const uint8_t* data, size_t dataSize, bool swapBytes);

private:
    // Reverses the bytes of every component of 2 or more bytes of every channel.
    void SwapComponentBytes();

    ChannelInfo m_Channels[kShaderChannelCount];
    StreamInfo m_Streams[kMaxVertexStreams];
    uint32_t m_VertexSize = 0;
    uint32_t m_VertexCount = 0;
    uint32_t m_CurrentChannels = 0;
    dynamic_array<uint8_t, 16> m_Data{kMemVertexData};
};

// Lays out the valid channels stream by stream in channel order (channels no stream names go
// into stream 0), streams at 16-byte aligned offsets; sets each channel's stream and offset.
// Returns the block size (0 for no vertices).
size_t LayOutVertexStreams(ChannelInfo (&channels)[kShaderChannelCount], const VertexStreamsLayout& streams,
                           uint32_t vertexCount, StreamInfo (&outStreams)[kMaxVertexStreams],
                           uint32_t& vertexSize);

// Converts `dimension` components between formats; unconvertible pairs return false.
bool ConvertVertexComponents(const uint8_t* src, int srcFormat, int srcDimension, uint8_t* dst, int dstFormat,
                             int dstDimension);
