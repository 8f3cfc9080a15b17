/*
 * Keeps a mesh's vertex block and the records that describe it in step while channels are added,
 * dropped, converted or loaded. LayOutVertexStreams turns channel records and stream masks into
 * offsets, strides and a block size; ResizeWithChannels and AssignStoredData both call it before
 * they size the block. ConvertVertexComponents passes values of differing formats through float
 * with the two helpers below. A resize fills a new block beside the old one and swaps them at the
 * end, because the copy still reads through the old records.
 */
#include "Runtime/Meshes/VertexData.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Math/HalfFloat.h"
#include "Runtime/Foundation/Strings/StringUtility.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
float ReadVertexComponentAsFloat(const uint8_t* src, int format)
{
    switch (format)
    {
    case kChannelFormatFloat:
    {
        float value;
        // memcpy lets the component sit at an address that is not aligned for its type.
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
        // -128 / 127 is about -1.008, so the lower bound makes -128 and -127 both read as -1.
        return std::max(float(int8_t(src[0])) / 127.0f, -1.0f);
    }
}

// Reverses ReadVertexComponentAsFloat up to rounding and range. The byte formats clamp first,
// since a value outside the byte's range would wrap in the cast: 1.2 as a colour would give 306
// and be stored as 50.
void WriteVertexComponentFromFloat(uint8_t* dst, int format, float value)
{
    switch (format)
    {
    case kChannelFormatFloat:
        std::memcpy(dst, &value, 4);
        break;
    case kChannelFormatFloat16:
    {
        const uint16_t half = FloatToHalf(value);
        std::memcpy(dst, &half, 2);
        break;
    }
    case kChannelFormatColor:
    {
        const float clamped = std::min(std::max(value, 0.0f), 1.0f);
        // lround rounds halves away from zero, so 0.5 gives 127.5 and is stored as 128.
        dst[0] = uint8_t(std::lround(clamped * 255.0f));
        break;
    }
    default:
    {
        const float clamped = std::min(std::max(value, -1.0f), 1.0f);
        // Scaling by 127 keeps the range symmetric: -1 is stored as -127, and this path never
        // produces -128.
        dst[0] = uint8_t(int8_t(std::lround(clamped * 127.0f)));
        break;
    }
    }
}
} // namespace

// Handles the element of a single vertex; callers step through the vertices. Source components
// past dstDimension are dropped, so four components written to three lose the last. The two ranges
// must not overlap.
bool ConvertVertexComponents(const uint8_t* src, int srcFormat, int srcDimension, uint8_t* dst, int dstFormat,
                             int dstDimension)
{
    const int srcSize = GetVertexChannelFormatSize(srcFormat);
    const int dstSize = GetVertexChannelFormatSize(dstFormat);
    // Both formats are checked before the loop, so a false return means that nothing was written
    // to dst.
    if (srcSize == 0 || dstSize == 0)
        return false;
    for (int i = 0; i < dstDimension; ++i)
    {
        if (i >= srcDimension)
        {
            std::memset(dst + i * dstSize, 0, size_t(dstSize));
            continue;
        }
        // Equal formats copy the raw bits and escape rounding and clamping: a signed byte of -128
        // stays -128, while the trip through float would turn it into -127.
        if (srcFormat == dstFormat)
            std::memcpy(dst + i * dstSize, src + i * srcSize, size_t(srcSize));
        else
            WriteVertexComponentFromFloat(dst + i * dstSize, dstFormat,
                                          ReadVertexComponentAsFloat(src + i * srcSize, srcFormat));
    }
    return true;
}

size_t LayOutVertexStreams(ChannelInfo (&channels)[kShaderChannelCount], const VertexStreamsLayout& streams,
                           uint32_t vertexCount, StreamInfo (&outStreams)[kMaxVertexStreams],
                           uint32_t& vertexSize)
{
    // The union of the masks has to be complete before stream 0 is laid out, because stream 0 also
    // takes the channels that no later stream names.
    uint32_t claimed = 0;
    for (int t = 0; t < kMaxVertexStreams; ++t)
        claimed |= streams.channelMasks[t];
    uint32_t placed = 0;
    uint64_t offset = 0;
    vertexSize = 0;
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        // Removing the placed bits keeps a channel named by two streams in the lower-numbered one.
        uint32_t streamMask = streams.channelMasks[s] & ~placed;
        // Channels no stream claims land in stream 0.
        if (s == 0)
            streamMask |= kShaderChannelsAllMask & ~claimed;
        uint32_t stride = 0;
        uint32_t presentMask = 0;
        for (int ch = 0; ch < kShaderChannelCount; ++ch)
        {
            if ((streamMask & (1u << ch)) == 0 || !channels[ch].IsValid())
                continue;
            channels[ch].stream = uint8_t(s);
            // The stride so far is the channel's offset: three floats, three floats and four
            // colour bytes land at 0, 12 and 24 and leave a stride of 28.
            channels[ch].offset = uint8_t(stride);
            stride += channels[ch].CalcSize();
            presentMask |= 1u << ch;
        }
        placed |= streamMask;
        // Rounds up to a multiple of 16: three vertices of stride 28 take 84 bytes, so the next
        // stream starts at 96.
        offset = (offset + 15u) & ~uint64_t(15u);
        outStreams[s].channelMask = presentMask;
        // An empty stream reports 0 instead of the running offset, so its record does not vary
        // with the vertex count and cannot by itself make ResizeWithChannels see a changed layout.
        outStreams[s].offset = presentMask != 0 ? uint32_t(offset) : 0;
        outStreams[s].stride = stride;
        offset += uint64_t(stride) * vertexCount;
        vertexSize += stride;
    }
    // Strides and channel offsets are filled in even for zero vertices;
    // GetMeshVertexFormatForChannels uses the function for those alone.
    return vertexCount == 0 ? 0 : size_t((offset + 15u) & ~uint64_t(15u));
}

bool VertexData::ResizeWithChannels(uint32_t vertexCount, uint32_t addChannels, uint32_t removeChannels,
                                    const VertexStreamsLayout& streams, const VertexChannelsLayout& channels)
{
    // The additions are applied last, so a channel named in both masks ends up present.
    const uint32_t newMask = ((m_CurrentChannels & ~removeChannels) | addChannels) & kShaderChannelsAllMask;

    // The new channel records: kept channels keep format and dimension, added ones take the
    // layout's. A channel no stream names goes into stream 0.
    ChannelInfo newChannels[kShaderChannelCount];
    for (int ch = 0; ch < kShaderChannelCount; ++ch)
    {
        if ((newMask & (1u << ch)) == 0)
            continue;
        // A channel that is already present but also named in addChannels takes the layout's
        // format, which is how a caller changes the format of stored data.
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
    uint32_t vertexSize = 0;
    const size_t newSize = LayOutVertexStreams(newChannels, streams, vertexCount, newStreams, vertexSize);
    // Built from the records and not from newMask, since a wanted channel whose format or
    // dimension is unusable was cleared above.
    uint32_t present = 0;
    for (int ch = 0; ch < kShaderChannelCount; ++ch)
        if (newChannels[ch].IsValid())
            present |= 1u << ch;

    // Stream offsets count too. Growing a mesh with a single stream leaves it at offset 0 and
    // allows one block copy, but with two streams the second usually moves and the channels are
    // copied one by one.
    const bool sameLayout =
        std::equal(std::begin(newChannels), std::end(newChannels), std::begin(m_Channels)) &&
        std::equal(std::begin(newStreams), std::end(newStreams), std::begin(m_Streams));

    dynamic_array<uint8_t, 16> newData(kMemVertexData);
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
                // The copy goes vertex by vertex because the element's neighbours, and with them
                // the stride, may differ between the two layouts.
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

    // The new layout is taken over even when a conversion failed. The failed elements stay zero,
    // and the return value tells the caller.
    std::copy(std::begin(newChannels), std::end(newChannels), std::begin(m_Channels));
    std::copy(std::begin(newStreams), std::end(newStreams), std::begin(m_Streams));
    m_VertexSize = vertexSize;
    m_VertexCount = vertexCount;
    m_CurrentChannels = present;
    // Until here m_Data held the old block as the copy source; after the swap newData owns it and
    // frees it on return.
    m_Data.swap(newData);
    return converted;
}

// The caller's array must hold GetVertexCount() * component size * dstDimension bytes: 100
// vertices as three floats need 1200.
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
    // Subtracting keeps firstVertex + count from overflowing, so a huge count simply means up to
    // the last vertex.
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
            // White is 1.0 in each component, stored in the channel's own format: 255 in a colour
            // byte, 127 in a signed byte.
            if (ch == kShaderChannelColor)
                for (int c = 0; c < info.dimension; ++c)
                    WriteVertexComponentFromFloat(vertex + c * size, info.format, 1.0f);
            else
                std::memset(vertex, 0, info.CalcSize());
        }
    }
}

// The object is emptied first and its members are set after the last check, so a refused input
// leaves an empty VertexData and not a mix of old and new fields.
void VertexData::AssignStoredData(uint32_t currentChannels, uint32_t vertexCount, const ChannelInfo* channels,
                                  size_t channelCount, const uint8_t* data, size_t dataSize, bool swapBytes)
{
    *this = VertexData();
    ChannelInfo records[kShaderChannelCount];
    uint32_t mask = currentChannels;
    if (channelCount == kShaderChannelCount)
    {
        std::copy(channels, channels + kShaderChannelCount, records);
    }
    else if (channelCount == 6)
    {
        // Vertex, normal, colour, uv0, uv1, tangent.
        static const int kOldChannelMap[6] = {0, 1, 2, 3, 4, 7};
        // Old record 5 is the tangent and moves to channel 7; channels 5 and 6 keep empty records.
        for (int i = 0; i < 6; ++i)
            records[kOldChannelMap[i]] = channels[i];
        mask = (mask & 0x1Fu) | ((mask & 0x20u) != 0 ? 0x80u : 0u);
    }
    else if (channelCount == 0)
    {
        // Bits 0 to 4 keep their place and old bit 5 moves to bit 7: 0x23 becomes 0x83.
        mask = (mask & 0x1Fu) | ((mask & 0x20u) != 0 ? 0x80u : 0u);
        for (int ch = 0; ch < kShaderChannelCount; ++ch)
            if ((mask & (1u << ch)) != 0)
            {
                records[ch].format = kVertexChannelsDefault.channels[ch].format;
                records[ch].dimension = kVertexChannelsDefault.channels[ch].dimension;
            }
    }
    else
    {
        ErrorString("Unknown shader channel count");
        return;
    }

    VertexStreamsLayout streams;
    for (int ch = 0; ch < kShaderChannelCount; ++ch)
    {
        if (!records[ch].IsValid())
        {
            // Resets leftover fields, so an absent channel holds the same default record that
            // ResizeWithChannels compares against.
            records[ch] = ChannelInfo();
            continue;
        }
        // The stream number is checked before it indexes channelMasks below.
        if (records[ch].stream >= kMaxVertexStreams || GetVertexChannelFormatSize(records[ch].format) == 0 ||
            records[ch].dimension > 4)
        {
            ErrorString("Vertex data has a channel outside the known formats and streams");
            return;
        }
        streams.channelMasks[records[ch].stream] |= 1u << ch;
    }
    StreamInfo laidStreams[kMaxVertexStreams];
    uint32_t vertexSize = 0;
    const size_t required = LayOutVertexStreams(records, streams, vertexCount, laidStreams, vertexSize);
    // The streams' bytes must be present; the padding after the last one may be missing.
    size_t used = 0;
    // Measures to the end of the last vertex, without the final rounding: three vertices of stride
    // 12 use 36 bytes while the block takes 48, so 36 stored bytes are accepted.
    for (const StreamInfo& stream : laidStreams)
        if (stream.channelMask != 0)
            used = std::max<size_t>(used, size_t(stream.offset) + size_t(stream.stride) * vertexCount);
    if (dataSize < used)
    {
        ErrorString(Format("Vertex data holds %zu bytes but its layout needs %zu", dataSize, used).c_str());
        return;
    }

    std::copy(std::begin(records), std::end(records), std::begin(m_Channels));
    std::copy(std::begin(laidStreams), std::end(laidStreams), std::begin(m_Streams));
    m_VertexSize = vertexSize;
    m_VertexCount = vertexCount;
    m_CurrentChannels = 0;
    for (int ch = 0; ch < kShaderChannelCount; ++ch)
        if (m_Channels[ch].IsValid())
            m_CurrentChannels |= 1u << ch;
    // With no vertices or no channels there is no block to fill, and data may then be null.
    if (required == 0)
        return;
    m_Data.resize_initialized(required, 0);
    // Bytes beyond the layout are ignored, and missing tail padding stays zero from the resize.
    std::memcpy(m_Data.data(), data, std::min(required, dataSize));

    // The swap walks m_Channels, m_Streams and m_VertexCount, so it has to follow their
    // assignment.
    if (swapBytes)
        SwapComponentBytes();
}

// Works in place and undoes itself when run twice, which lets Transfer use it on a copy for
// writing and AssignStoredData use it for reading.
void VertexData::SwapComponentBytes()
{
    if (m_Data.empty())
        return;
    for (int ch = 0; ch < kShaderChannelCount; ++ch)
    {
        const ChannelInfo& info = m_Channels[ch];
        const int size = GetVertexChannelFormatSize(info.format);
        // Single bytes have no order to reverse, so colour and signed byte channels are left
        // alone.
        if (!info.IsValid() || size < 2)
            continue;
        const uint32_t stride = m_Streams[info.stream].stride;
        uint8_t* base = m_Data.data() + GetChannelOffset(ch);
        for (uint32_t v = 0; v < m_VertexCount; ++v)
            for (int c = 0; c < info.dimension; ++c)
            {
                uint8_t* component = base + size_t(v) * stride + size_t(c) * size_t(size);
                std::reverse(component, component + size);
            }
    }
}
