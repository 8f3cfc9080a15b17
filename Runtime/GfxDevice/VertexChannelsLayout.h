#pragma once
// How a vertex's channels (position, normal, colour, uv0-uv3, tangent) are laid out: each
// channel's component format and dimension, its stream and offset, and the streams' masks,
// offsets and strides. Meshes keep their vertices in this layout and the back ends build
// their vertex declarations from it. Plain values: any thread may use them.

#include "Runtime/GfxDevice/ChannelAssigns.h"

#include <cstdint>

// Component format of a channel: 32-bit float, 16-bit float, 8-bit unsigned normalised
// (value / 255, the vertex colour format) or 8-bit signed normalised (value / 127).
enum VertexChannelFormat : uint8_t
{
    kChannelFormatFloat = 0,
    kChannelFormatFloat16 = 1,
    kChannelFormatColor = 2,
    kChannelFormatByte = 3,
    kChannelFormatCount = 4
};

enum
{
    kMaxVertexStreams = 4,
    kShaderChannelsAllMask = (1 << kShaderChannelCount) - 1
};

// Bytes of one component of the format (0 for an unknown format).
int GetVertexChannelFormatSize(int format);

// One channel: its stream, byte offset inside the stream's vertex, format and dimension.
// A channel of dimension 0 is absent.
struct ChannelInfo
{
    uint8_t stream = 0;
    uint8_t offset = 0;
    uint8_t format = 0;
    uint8_t dimension = 0;

    bool IsValid() const { return dimension != 0; }
    uint32_t CalcSize() const { return uint32_t(GetVertexChannelFormatSize(format)) * dimension; }
    bool operator==(const ChannelInfo& o) const
    {
        return stream == o.stream && offset == o.offset && format == o.format && dimension == o.dimension;
    }

    static const char* GetTypeString() { return "ChannelInfo"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(stream, "stream");
        transfer.Transfer(offset, "offset");
        transfer.Transfer(format, "format");
        transfer.Transfer(dimension, "dimension");
    }
};

// One stream: the channels in it, its byte offset in the data block and its vertex stride.
struct StreamInfo
{
    uint32_t channelMask = 0;
    uint32_t offset = 0;
    uint32_t stride = 0;

    bool operator==(const StreamInfo& o) const
    {
        return channelMask == o.channelMask && offset == o.offset && stride == o.stride;
    }
};

// Which channels go into which stream.
struct VertexStreamsLayout
{
    uint32_t channelMasks[kMaxVertexStreams] = {0, 0, 0, 0};
};

// The format and dimension a channel is created with.
struct ChannelFormatDimension
{
    uint8_t format = 0;
    uint8_t dimension = 0;
    bool operator==(const ChannelFormatDimension& o) const
    {
        return format == o.format && dimension == o.dimension;
    }
};

struct VertexChannelsLayout
{
    ChannelFormatDimension channels[kShaderChannelCount];
};

// Lays out one interleaved stream (stream 0) for the channels of the mask, in channel order,
// each at the running offset with its format and dimension from `formats`; channels outside
// the mask are left as they are (callers pass zeroed records). Answers the vertex stride.
uint32_t BuildDefaultChannelInfo(uint32_t channelMask, const VertexChannelsLayout& formats,
                                 ChannelInfo channels[kShaderChannelCount]);

// Everything in stream 0.
extern const VertexStreamsLayout kVertexStreamsDefault;
// Position, normal, tangent in stream 0, colour and the uvs in stream 1: skinning reads
// and writes stream 0 only.
extern const VertexStreamsLayout kVertexStreamsSkinnedHotColdSplit;
// Float × 3 position and normal, colour bytes × 4, float × 2 uvs, float × 4 tangent.
extern const VertexChannelsLayout kVertexChannelsDefault;
