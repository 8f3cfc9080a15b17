#include "Runtime/Meshes/VertexData.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Meshes/HalfToFloat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

const VertexStreamsLayout kVertexStreamsDefault = {{kShaderChannelsAllMask, 0, 0, 0}};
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
    default:
        return 0;
    }
}

namespace
{
float ReadVertexComponentAsFloat(const uint8_t* src, int format)
{
    switch (format)
    {
    case kChannelFormatFloat:
    {
        float value;
        std::memcpy(&value, src, 4);
        return value;
    }
    case kChannelFormatFloat16:
    {
        uint16_t half;
        std::memcpy(&half, src, 2);
        float value;
        HalfToFloat(half, value);
        return value;
    }
    case kChannelFormatColor:
        return float(src[0]) / 255.0f;
    default:
        return std::max(float(int8_t(src[0])) / 127.0f, -1.0f);
    }
}

void WriteVertexComponentFromFloat(uint8_t* dst, int format, float value)
{
    switch (format)
    {
    case kChannelFormatFloat:
        std::memcpy(dst, &value, 4);
        break;
    case kChannelFormatFloat16:
    {
        const uint16_t half = Blitter::FloatToHalf(value);
        std::memcpy(dst, &half, 2);
        break;
    }
    case kChannelFormatColor:
    {
        const float clamped = std::min(std::max(value, 0.0f), 1.0f);
        dst[0] = uint8_t(std::lround(clamped * 255.0f));
        break;
    }
    default:
    {
        const float clamped = std::min(std::max(value, -1.0f), 1.0f);
        dst[0] = uint8_t(int8_t(std::lround(clamped * 127.0f)));
        break;
    }
    }
}
} // namespace

bool ConvertVertexComponents(const uint8_t* src, int srcFormat, int srcDimension, uint8_t* dst, int dstFormat,
                             int dstDimension)
{
    const int srcSize = GetVertexChannelFormatSize(srcFormat);
    const int dstSize = GetVertexChannelFormatSize(dstFormat);
    if (srcSize == 0 || dstSize == 0)
        return false;
    for (int i = 0; i < dstDimension; ++i)
    {
        if (i >= srcDimension)
        {
            std::memset(dst + i * dstSize, 0, size_t(dstSize));
            continue;
        }
        if (srcFormat == dstFormat)
            std::memcpy(dst + i * dstSize, src + i * srcSize, size_t(srcSize));
        else
            WriteVertexComponentFromFloat(dst + i * dstSize, dstFormat,
                                          ReadVertexComponentAsFloat(src + i * srcSize, srcFormat));
    }
    return true;
}

bool VertexData::ResizeWithChannels(uint32_t vertexCount, uint32_t addChannels, uint32_t removeChannels,
                                    const VertexStreamsLayout& streams, const VertexChannelsLayout& channels)
{
    const uint32_t newMask = ((m_CurrentChannels & ~removeChannels) | addChannels) & kShaderChannelsAllMask;

    // The new channel records: kept channels keep format and dimension, added ones take the
    // layout's. A channel no stream names goes into stream 0.
    ChannelInfo newChannels[kShaderChannelCount];
    for (int ch = 0; ch < kShaderChannelCount; ++ch)
    {
        if ((newMask & (1u << ch)) == 0)
            continue;
        if ((m_CurrentChannels & (1u << ch)) != 0 && (addChannels & (1u << ch)) == 0 &&
            m_Channels[ch].IsValid())
        {
            newChannels[ch].format = m_Channels[ch].format;
            newChannels[ch].dimension = m_Channels[ch].dimension;
        }
        else
        {
            newChannels[ch].format = channels.channels[ch].format;
            newChannels[ch].dimension = channels.channels[ch].dimension;
        }
        if (GetVertexChannelFormatSize(newChannels[ch].format) == 0 || newChannels[ch].dimension == 0)
            newChannels[ch] = ChannelInfo();
    }

    StreamInfo newStreams[kMaxVertexStreams];
    uint32_t placed = 0;
    uint32_t offset = 0;
    uint32_t vertexSize = 0;
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        uint32_t streamMask = streams.channelMasks[s] & ~placed;
        if (s == 0)
        {
            // Channels no stream claims land in stream 0.
            uint32_t claimed = 0;
            for (int t = 0; t < kMaxVertexStreams; ++t)
                claimed |= streams.channelMasks[t];
            streamMask |= kShaderChannelsAllMask & ~claimed;
        }
        uint32_t stride = 0;
        uint32_t presentMask = 0;
        for (int ch = 0; ch < kShaderChannelCount; ++ch)
        {
            if ((streamMask & (1u << ch)) == 0 || !newChannels[ch].IsValid())
                continue;
            newChannels[ch].stream = uint8_t(s);
            newChannels[ch].offset = uint8_t(stride);
            stride += newChannels[ch].CalcSize();
            presentMask |= 1u << ch;
        }
        placed |= streamMask;
        offset = (offset + 15u) & ~15u;
        newStreams[s].channelMask = presentMask;
        newStreams[s].offset = presentMask != 0 ? offset : 0;
        newStreams[s].stride = stride;
        offset += stride * vertexCount;
        vertexSize += stride;
    }
    uint32_t present = 0;
    for (int ch = 0; ch < kShaderChannelCount; ++ch)
        if (newChannels[ch].IsValid())
            present |= 1u << ch;

    const bool sameLayout =
        std::equal(std::begin(newChannels), std::end(newChannels), std::begin(m_Channels)) &&
        std::equal(std::begin(newStreams), std::end(newStreams), std::begin(m_Streams));

    dynamic_array<uint8_t, 16> newData(kMemVertexData);
    const size_t newSize = vertexCount == 0 ? 0 : size_t((offset + 15u) & ~15u);
    newData.resize_initialized(newSize, 0);

    bool converted = true;
    const uint32_t keep = std::min(vertexCount, m_VertexCount);
    if (!m_Data.empty() && newSize != 0 && keep != 0)
    {
        if (sameLayout)
            std::memcpy(newData.data(), m_Data.data(), std::min(newSize, m_Data.size()));
        for (int ch = 0; ch < kShaderChannelCount && !sameLayout; ++ch)
        {
            const ChannelInfo& from = m_Channels[ch];
            const ChannelInfo& to = newChannels[ch];
            if (!from.IsValid() || !to.IsValid())
                continue;
            const StreamInfo& fromStream = m_Streams[from.stream];
            const StreamInfo& toStream = newStreams[to.stream];
            const uint8_t* src = m_Data.data() + fromStream.offset + from.offset;
            uint8_t* dst = newData.data() + toStream.offset + to.offset;
            if (from.format == to.format && from.dimension == to.dimension)
            {
                for (uint32_t v = 0; v < keep; ++v)
                    std::memcpy(dst + size_t(v) * toStream.stride, src + size_t(v) * fromStream.stride,
                                to.CalcSize());
                continue;
            }
            for (uint32_t v = 0; v < keep && converted; ++v)
                converted =
                    ConvertVertexComponents(src + size_t(v) * fromStream.stride, from.format, from.dimension,
                                            dst + size_t(v) * toStream.stride, to.format, to.dimension);
            if (!converted)
                ErrorString("Unsupported conversion of vertex formats");
        }
    }

    std::copy(std::begin(newChannels), std::end(newChannels), std::begin(m_Channels));
    std::copy(std::begin(newStreams), std::end(newStreams), std::begin(m_Streams));
    m_VertexSize = vertexSize;
    m_VertexCount = vertexCount;
    m_CurrentChannels = present;
    m_Data.swap(newData);
    return converted;
}

bool VertexData::CopyChannelsConverted(int channel, int dstFormat, int dstDimension, void* dst) const
{
    if (channel < 0 || channel >= kShaderChannelCount || !m_Channels[channel].IsValid() || m_Data.empty())
        return false;
    const int dstSize = GetVertexChannelFormatSize(dstFormat);
    if (dstSize == 0 || dstDimension <= 0)
        return false;
    const ChannelInfo& info = m_Channels[channel];
    const uint32_t stride = m_Streams[info.stream].stride;
    const uint8_t* src = m_Data.data() + GetChannelOffset(channel);
    uint8_t* out = static_cast<uint8_t*>(dst);
    const size_t outStride = size_t(dstSize) * size_t(dstDimension);
    for (uint32_t v = 0; v < m_VertexCount; ++v)
        if (!ConvertVertexComponents(src + size_t(v) * stride, info.format, info.dimension,
                                     out + v * outStride, dstFormat, dstDimension))
            return false;
    return true;
}

void VertexData::InitChannelsToDefaults(uint32_t firstVertex, uint32_t count, uint32_t channelMask)
{
    if (m_Data.empty() || firstVertex >= m_VertexCount)
        return;
    count = std::min(count, m_VertexCount - firstVertex);
    for (int ch = 0; ch < kShaderChannelCount; ++ch)
    {
        if ((channelMask & (1u << ch)) == 0 || !m_Channels[ch].IsValid())
            continue;
        const ChannelInfo& info = m_Channels[ch];
        const uint32_t stride = m_Streams[info.stream].stride;
        uint8_t* base = m_Data.data() + GetChannelOffset(ch) + size_t(firstVertex) * stride;
        const int size = GetVertexChannelFormatSize(info.format);
        for (uint32_t v = 0; v < count; ++v)
        {
            uint8_t* vertex = base + size_t(v) * stride;
            if (ch == kShaderChannelColor)
                for (int c = 0; c < info.dimension; ++c)
                    WriteVertexComponentFromFloat(vertex + c * size, info.format, 1.0f);
            else
                std::memset(vertex, 0, info.CalcSize());
        }
    }
}
