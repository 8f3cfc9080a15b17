/*
 * Supplies the stock stream and format tables and packs a set of channels into one interleaved
 * vertex, sizing each channel by its component format.
 */
#include "Runtime/GfxDevice/VertexChannelsLayout.h"

const VertexStreamsLayout kVertexStreamsDefault = {{kShaderChannelsAllMask, 0, 0, 0}};
// 0x83 is bits 0, 1 and 7, 0x7C bits 2 to 6, so each of the eight channels lands in exactly one
// stream.
const VertexStreamsLayout kVertexStreamsSkinnedHotColdSplit = {{0x83, 0x7C, 0, 0}};
const VertexChannelsLayout kVertexChannelsDefault = {{
    {kChannelFormatFloat, 3},
    {kChannelFormatFloat, 3},
    {kChannelFormatColor, 4},
    {kChannelFormatFloat, 2},
    {kChannelFormatFloat, 2},
    {kChannelFormatFloat, 2},
    {kChannelFormatFloat, 2},
    {kChannelFormatFloat, 4},
}};

uint32_t BuildDefaultChannelInfo(uint32_t channelMask, const VertexChannelsLayout& formats,
                                 ChannelInfo channels[kShaderChannelCount])
{
    uint32_t offset = 0;
    for (int i = 0; i < kShaderChannelCount && (channelMask >> i) != 0; ++i)
    {
        if ((channelMask & (1u << i)) == 0)
            continue;
        ChannelInfo& channel = channels[i];
        channel.stream = 0;
        // With the default formats, mask 0x0B puts channels 0, 1 and 3 at offsets 0, 12 and 24 and
        // gives stride 32. The field has eight bits, so a channel must start below 256.
        channel.offset = static_cast<uint8_t>(offset);
        channel.format = formats.channels[i].format;
        channel.dimension = formats.channels[i].dimension;
        offset += static_cast<uint32_t>(GetVertexChannelFormatSize(channel.format)) * channel.dimension;
    }
    return offset;
}

int GetVertexChannelFormatSize(int format)
{
    switch (format)
    {
    case kChannelFormatFloat:
        return 4;
    case kChannelFormatFloat16:
        return 2;
    case kChannelFormatColor:
    case kChannelFormatByte:
        return 1;
    // A channel of unknown format adds nothing to the offset, so the next one starts at the same
    // byte.
    default:
        return 0;
    }
}
