#pragma once
// One MeshVertexFormat per distinct channel layout, numbered and shared by every mesh with
// that layout. Each format builds and remembers the device vertex declarations it is asked
// for, keyed by the wanted channels and an optional second format whose streams follow its
// own; channels a shader wants but the mesh lacks read device-provided default streams.

#include "Runtime/Meshes/VertexData.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

class IndexBuffer;
class VertexBuffer;
class VertexDeclaration;
struct DrawBuffersRange;

// The eight channel records of a layout, ordered byte-wise.
struct ChannelInfoArray
{
    ChannelInfo channels[kShaderChannelCount];

    bool operator<(const ChannelInfoArray& other) const
    {
        return std::memcmp(channels, other.channels, sizeof(channels)) < 0;
    }
};
static_assert(sizeof(ChannelInfoArray) == 32, "a layout is eight 4-byte channel records");

// One draw's buffers: the index buffer, up to four (vertex buffer, stride) streams and the
// declaration.
struct MeshBuffers
{
    struct Stream
    {
        VertexBuffer* buffer = nullptr;
        uint32_t stride = 0;
    };
    IndexBuffer* indexBuffer = nullptr;
    int vertexStreamCount = 0;
    Stream vertexStreams[kMaxVertexStreams];
    VertexDeclaration* vertexDecl = nullptr;
};

class MeshVertexFormat
{
public:
    MeshVertexFormat(int id, const ChannelInfoArray& channels, bool useRealDevice);
    MeshVertexFormat(const MeshVertexFormat&) = delete;
    MeshVertexFormat& operator=(const MeshVertexFormat&) = delete;

    int GetID() const { return m_ID; }
    uint32_t GetAvailableChannels() const { return m_AvailableChannels; }
    const ChannelInfoArray& GetChannels() const { return m_Channels; }
    // One more than the highest stream a present channel uses; at least 1.
    int GetStreamCount() const;
    // The declaration for the wanted channels (those the format, the device's default streams
    // or the texture-coordinate fallback can serve), with extra's streams after this format's.
    // Built once per key and kept as long as the format.
    VertexDeclaration* GetVertexDeclaration(uint32_t wantedChannels, const MeshVertexFormat* extra);
    size_t GetDeclarationCount() const { return m_Declarations.size(); }
    // Forgets the declarations kept (the device that made them owns them).
    void ForgetVertexDeclarations() { m_Declarations.clear(); }

private:
    VertexDeclaration* BuildVertexDeclaration(uint32_t mask, const MeshVertexFormat* extra) const;

    int m_ID;
    uint32_t m_AvailableChannels = 0;
    ChannelInfoArray m_Channels;
    std::vector<std::pair<uint64_t, VertexDeclaration*>> m_Declarations; // ascending keys
    bool m_UseRealDevice;
};

class MeshVertexFormatCache
{
public:
    // The layout's format, created (with the next ID) on first request.
    MeshVertexFormat* GetMeshVertexFormat(const ChannelInfoArray& channels);
    // The format of the single interleaved stream of the masked channels in the default layout.
    MeshVertexFormat* GetMeshVertexFormatForChannels(uint32_t channelMask);
    size_t GetFormatCount() const { return m_Formats.size(); }
    // Every format forgets its declarations, which belong to the device that made them: for a
    // device that goes while the cache stays (the player's one device lives as long as the
    // cache; a test's does not). The formats themselves stay.
    void ForgetVertexDeclarations();

private:
    std::map<ChannelInfoArray, MeshVertexFormat> m_Formats;
    int m_LastID = 0;
};

// The process-wide cache, created at start-up and destroyed at shutdown.
MeshVertexFormatCache& GetMeshVertexFormatCache();

// The channel mask of some vertex data and the format of that mask's default single-stream
// layout, fetched from the cache on the first declaration asked for and kept.
struct ChannelsVertexFormat
{
    explicit ChannelsVertexFormat(uint32_t mask) : channelMask(mask) {}
    // The declaration of the wanted channels over this layout; null without a format.
    VertexDeclaration* GetVertexDeclaration(uint32_t wantedChannels);

    uint32_t channelMask;
    MeshVertexFormat* format = nullptr;
};

// Binds default streams (after the buffers' current streams) for the wanted channels that
// the device can default and the mesh lacks: one kind-1 stream for normal and tangent, one
// kind-0 stream for the others.
void AddDefaultStreamsToMeshBuffersForCount(MeshBuffers& buffers, uint32_t vertexCount,
                                            uint32_t wantedChannels, uint32_t availableChannels);
void AddDefaultStreamsToMeshBuffers(MeshBuffers& buffers, const DrawBuffersRange& range,
                                    uint32_t wantedChannels, uint32_t availableChannels);
