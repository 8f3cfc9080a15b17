/*
 * Finds or builds the device vertex declaration that feeds a mesh's channels to a shader's wanted
 * channels. The cache holds one MeshVertexFormat per distinct channel array, and each format holds
 * its declarations in a list sorted by key. When a wanted channel is absent, the declaration may
 * read a lower texture coordinate or a default stream. The AddDefaultStreams functions append the
 * buffers for default streams at draw time, so their stream numbering and that of
 * BuildVertexDeclaration depend on each other.
 */
#include "Runtime/Meshes/VertexFormat.h"

#include "Runtime/Foundation/Startup/StartupCallbackRegistry.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"

#include <algorithm>

namespace
{
// The four texture-coordinate channels: they pass the wanted-mask reduction whether or not
// the format or the device has them, so a missing one can read a lower one.
constexpr uint32_t kVertexFormatTexCoordMask = 0x78;

MeshVertexFormatCache* s_MeshVertexFormatCache = nullptr;

void CreateMeshVertexFormatCache(void*)
{
    // GetMeshVertexFormatCache may have created the cache before start-up runs; a second one would
    // leak the first and strand pointers into it.
    if (s_MeshVertexFormatCache == nullptr)
        s_MeshVertexFormatCache = new MeshVertexFormatCache();
}

void DestroyMeshVertexFormatCache(void*)
{
    delete s_MeshVertexFormatCache;
    // Clearing the pointer lets a later GetMeshVertexFormatCache call create a new cache.
    s_MeshVertexFormatCache = nullptr;
}

StartupCallbackRegistrar s_MeshVertexFormatCacheRegistrar(&CreateMeshVertexFormatCache,
                                                          &DestroyMeshVertexFormatCache, 0);

bool IsTexCoordChannel(int channel)
{
    return channel >= kShaderChannelTexCoord0 && channel <= kShaderChannelTexCoord3;
}

// Normal and tangent read the kind-1 default stream, the other channels kind 0.
int DefaultStreamKind(int channel)
{
    return (channel == kShaderChannelNormal || channel == kShaderChannelTangent) ? 1 : 0;
}

// Whether bit i still lies within the mask (the walks stop past the highest set bit).
bool ChannelBitWithin(int channel, uint32_t mask)
{
    // Compares values, not bits: with mask 0x9 channel 1 passes (2 <= 9) although its bit is
    // clear, and channel 4 fails (16 > 9). Callers therefore test the bit itself as well.
    return (1u << channel) <= mask;
}
} // namespace

MeshVertexFormatCache& GetMeshVertexFormatCache()
{
    // Start-up creates the cache; a caller that runs before (a test program) creates it here.
    if (s_MeshVertexFormatCache == nullptr)
        CreateMeshVertexFormatCache(nullptr);
    return *s_MeshVertexFormatCache;
}

// Looks the format up on first use and keeps it, so a later change of channelMask has no effect
// while format is set.
VertexDeclaration* ChannelsVertexFormat::GetVertexDeclaration(uint32_t wantedChannels)
{
    if (format == nullptr)
        format = GetMeshVertexFormatCache().GetMeshVertexFormatForChannels(channelMask);
    return format != nullptr ? format->GetVertexDeclaration(wantedChannels, nullptr) : nullptr;
}

MeshVertexFormat* MeshVertexFormatCache::GetMeshVertexFormat(const ChannelInfoArray& channels)
{
    auto position = m_Formats.lower_bound(channels);
    // lower_bound gives the first key not less than channels, so the keys are equal if channels is
    // not less than it either. Otherwise the position serves as the insertion hint.
    if (position != m_Formats.end() && !(channels < position->first))
        return &position->second;
    // IDs must be unique and not 0, because GetVertexDeclaration puts them in its key and uses 0
    // for no extra format.
    ++m_LastID;
    position = m_Formats.emplace_hint(position, std::piecewise_construct, std::forward_as_tuple(channels),
                                      std::forward_as_tuple(m_LastID, channels, false));
    return &position->second;
}

// The formats themselves stay in the map, so pointers handed out by GetMeshVertexFormat remain
// usable.
void MeshVertexFormatCache::ForgetVertexDeclarations()
{
    for (auto& entry : m_Formats)
        entry.second.ForgetVertexDeclarations();
}

MeshVertexFormat* MeshVertexFormatCache::GetMeshVertexFormatForChannels(uint32_t channelMask)
{
    ChannelInfoArray channels;
    for (int i = 0; i < kShaderChannelCount; ++i)
        if ((channelMask & (1u << i)) != 0)
        {
            channels.channels[i].format = kVertexChannelsDefault.channels[i].format;
            channels.channels[i].dimension = kVertexChannelsDefault.channels[i].dimension;
        }
    VertexStreamsLayout streams;
    streams.channelMasks[0] = kShaderChannelsAllMask;
    StreamInfo streamInfo[kMaxVertexStreams];
    uint32_t vertexSize = 0;
    // The vertex count of 0 is enough here: the call is made for the stream and offset it writes
    // into the channel records, which are part of the lookup key.
    LayOutVertexStreams(channels.channels, streams, 0, streamInfo, vertexSize);
    return GetMeshVertexFormat(channels);
}

MeshVertexFormat::MeshVertexFormat(int id, const ChannelInfoArray& channels, bool useRealDevice)
    : m_ID(id), m_Channels(channels), m_UseRealDevice(useRealDevice)
{
    for (int i = 0; i < kShaderChannelCount; ++i)
        if (m_Channels.channels[i].dimension != 0)
            m_AvailableChannels |= 1u << i;
}

// Highest stream number plus one, not the number of streams in use: channels in streams 0 and 2
// give 3, and a format without channels gives 1.
int MeshVertexFormat::GetStreamCount() const
{
    int highest = 0;
    for (const ChannelInfo& channel : m_Channels.channels)
        if (channel.dimension != 0)
            highest = std::max(highest, int(channel.stream));
    return highest + 1;
}

VertexDeclaration* MeshVertexFormat::GetVertexDeclaration(uint32_t wantedChannels,
                                                          const MeshVertexFormat* extra)
{
    // Dropping bits that cannot be served lets requests that differ just in those bits share one
    // declaration.
    const uint32_t mask = wantedChannels & (m_AvailableChannels | GetGraphicsCaps().defaultStreamChannelMask |
                                            kVertexFormatTexCoordMask);
    // The extra format's ID fills the high half: ID 3 with mask 0x9 gives 0x300000009.
    const uint64_t key = (uint64_t(uint32_t(extra != nullptr ? extra->GetID() : 0)) << 32) | mask;
    auto position = std::lower_bound(m_Declarations.begin(), m_Declarations.end(), key,
                                     [](const std::pair<uint64_t, VertexDeclaration*>& entry, uint64_t value)
                                     { return entry.first < value; });
    if (position != m_Declarations.end() && position->first == key)
        return position->second;
    VertexDeclaration* declaration = BuildVertexDeclaration(mask, extra);
    // Inserting at the lower bound keeps the list sorted for the next search.
    m_Declarations.insert(position, std::make_pair(key, declaration));
    return declaration;
}

// Streams are numbered in the order own, extra, default. For a wanted channel the extra format's
// record wins over the own one, then comes the nearest lower texture coordinate, then a default
// stream; failing these, the entry stays empty.
VertexDeclaration* MeshVertexFormat::BuildVertexDeclaration(uint32_t mask,
                                                            const MeshVertexFormat* extra) const
{
    int nextStream = GetStreamCount();
    ChannelInfoArray extraChannels;
    if (extra != nullptr)
    {
        extraChannels = extra->GetChannels();
        int highest = 0;
        for (int i = 0; i < kShaderChannelCount; ++i)
        {
            ChannelInfo& channel = extraChannels.channels[i];
            if (channel.dimension == 0)
                continue;
            if (ChannelBitWithin(i, extra->GetAvailableChannels()))
                highest = std::max(highest, int(channel.stream));
            // Moves the extra streams behind the own ones: with two own streams, extra stream 0
            // becomes 2.
            channel.stream = uint8_t(channel.stream + nextStream);
        }
        nextStream += highest + 1;
    }

    const uint32_t defaultMask = GetGraphicsCaps().defaultStreamChannelMask;
    ChannelInfoArray result;
    const ChannelInfo* lastTexCoord = nullptr;
    int defaultStreams[2] = {-1, -1};
    for (int i = 0; i < kShaderChannelCount && ChannelBitWithin(i, mask); ++i)
    {
        const ChannelInfo* candidate = &m_Channels.channels[i];
        if (extra != nullptr && extraChannels.channels[i].dimension != 0)
            candidate = &extraChannels.channels[i];
        // Noted before the mask test, so a texture coordinate that was not wanted can still stand
        // in for a higher one that is missing.
        if (IsTexCoordChannel(i) && candidate->dimension != 0)
            lastTexCoord = candidate;
        if ((mask & (1u << i)) == 0)
            continue;
        if (candidate->dimension != 0)
            result.channels[i] = *candidate;
        else if (IsTexCoordChannel(i) && lastTexCoord != nullptr)
            result.channels[i] = *lastTexCoord;
        else if ((defaultMask & (1u << i)) != 0)
        {
            // Channels of one kind share a stream, numbered when the first of them needs it. With
            // normal, colour and tangent missing and nextStream at 1, normal takes stream 1,
            // colour stream 2, and tangent joins stream 1 at offset 4.
            int& stream = defaultStreams[DefaultStreamKind(i)];
            if (stream == -1)
                stream = nextStream++;
            ChannelInfo& entry = result.channels[i];
            entry.stream = uint8_t(stream);
            entry.offset = (i == kShaderChannelNormal || i == kShaderChannelColor) ? 0 : 4;
            entry.format = kChannelFormatColor;
            entry.dimension = 4;
        }
    }
    GfxDevice& device = m_UseRealDevice ? GetRealGfxDevice() : GetGfxDevice();
    return device.GetVertexDeclaration(*reinterpret_cast<const VertexChannelsLayout*>(result.channels));
}

// The mesh's own and extra streams must already be in buffers, since default streams are appended
// at vertexStreamCount and the declaration numbers them after those.
void AddDefaultStreamsToMeshBuffersForCount(MeshBuffers& buffers, uint32_t vertexCount,
                                            uint32_t wantedChannels, uint32_t availableChannels)
{
    const uint32_t missing = wantedChannels & GetGraphicsCaps().defaultStreamChannelMask & ~availableChannels;
    int streams[2] = {-1, -1};
    for (int i = 0; i < kShaderChannelCount && ChannelBitWithin(i, missing); ++i)
    {
        if ((missing & (1u << i)) == 0)
            continue;
        const int kind = DefaultStreamKind(i);
        // One buffer serves a whole kind, and once the stream table is full the remaining channels
        // get none.
        if (streams[kind] != -1 || buffers.vertexStreamCount >= kMaxVertexStreams)
            continue;
        streams[kind] = buffers.vertexStreamCount++;
        MeshBuffers::Stream& stream = buffers.vertexStreams[streams[kind]];
        stream.buffer = GetGfxDevice().GetDefaultVertexBuffer(kind, int(vertexCount), &stream.stride);
    }
}

void AddDefaultStreamsToMeshBuffers(MeshBuffers& buffers, const DrawBuffersRange& range,
                                    uint32_t wantedChannels, uint32_t availableChannels)
{
    // The sum is one past the highest vertex the range reaches: base 100, first 20 and count 30
    // ask for 150 vertices.
    AddDefaultStreamsToMeshBuffersForCount(buffers, range.baseVertex + range.firstVertex + range.vertexCount,
                                           wantedChannels, availableChannels);
}
