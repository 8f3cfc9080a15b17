// The vertex-format cache: shared formats by layout, declarations by wanted channels with
// the texture-coordinate fallback and default streams, and binding the default buffers.

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
struct RecordedFormatDeclaration : public VertexDeclaration
{
    ChannelInfoArray layout;
};

// A device that keeps every declaration it is asked for and makes plain vertex buffers. The
// process-wide cache keeps the declarations other tests' devices made, which are gone with their
// devices: the cache forgets them when this device starts, and forgets this one's when it goes.
class FormatDeclarationDevice : public GfxDevice
{
public:
    FormatDeclarationDevice()
    {
        m_Previous = SetGfxDevice(this);
        m_PreviousMask = GetGraphicsCaps().defaultStreamChannelMask;
        GetMeshVertexFormatCache().ForgetVertexDeclarations();
    }
    ~FormatDeclarationDevice() override
    {
        GetMeshVertexFormatCache().ForgetVertexDeclarations();
        OnDelete();
        GetGraphicsCaps().defaultStreamChannelMask = m_PreviousMask;
        SetGfxDevice(m_Previous);
    }
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsLayout& layout) override
    {
        auto declaration = std::make_unique<RecordedFormatDeclaration>();
        std::memcpy(declaration->layout.channels, &layout, sizeof(declaration->layout.channels));
        declarations.push_back(std::move(declaration));
        return declarations.back().get();
    }
    VertexBuffer* CreateVertexBuffer() override { return new VertexBuffer(); }
    void UpdateVertexBuffer(VertexBuffer* buffer, GfxBufferMode mode, GfxBufferMode secondMode,
                            int sizeInBytes, const void*, uint32_t) override
    {
        buffer->SetUpdateDescription(mode, secondMode, size_t(sizeInBytes));
    }
    void DeleteVertexBuffer(VertexBuffer* buffer) override { delete buffer; }

    std::vector<std::unique_ptr<RecordedFormatDeclaration>> declarations;

private:
    GfxDevice* m_Previous;
    uint32_t m_PreviousMask;
};

ChannelInfo FormatTestChannel(int stream, int offset, int format, int dimension)
{
    ChannelInfo channel;
    channel.stream = uint8_t(stream);
    channel.offset = uint8_t(offset);
    channel.format = uint8_t(format);
    channel.dimension = uint8_t(dimension);
    return channel;
}

// Position (12 bytes) and uv0 (8 bytes) interleaved in stream 0. The cache lives as long as
// the process, so every call makes a layout no earlier call made (uv0's offset differs).
ChannelInfoArray FreshPositionUV0Layout()
{
    static int s_FormatTestLayouts = 0;
    const int n = s_FormatTestLayouts++;
    ChannelInfoArray layout;
    layout.channels[kShaderChannelVertex] = FormatTestChannel(0, 0, kChannelFormatFloat, 3);
    layout.channels[kShaderChannelTexCoord0] = FormatTestChannel(0, 12 + n % 240, kChannelFormatFloat, 2);
    layout.channels[kShaderChannelVertex].stream = uint8_t(n / 240);
    layout.channels[kShaderChannelTexCoord0].stream = uint8_t(n / 240);
    return layout;
}

const ChannelInfoArray& DeclaredLayout(VertexDeclaration* declaration)
{
    return static_cast<RecordedFormatDeclaration*>(declaration)->layout;
}
} // namespace

TEST(VertexFormatCache, EqualLayoutsShareAFormatAndNewOnesAreNumberedInOrder)
{
    MeshVertexFormatCache& cache = GetMeshVertexFormatCache();
    const ChannelInfoArray layout = FreshPositionUV0Layout();
    MeshVertexFormat* first = cache.GetMeshVertexFormat(layout);
    EXPECT_EQ(cache.GetMeshVertexFormat(layout), first);
    EXPECT_EQ(first->GetChannels().channels[kShaderChannelTexCoord0],
              layout.channels[kShaderChannelTexCoord0]);
    EXPECT_EQ(first->GetAvailableChannels(), 0x9u);

    ChannelInfoArray shifted = FreshPositionUV0Layout();
    shifted.channels[kShaderChannelTexCoord0].offset =
        uint8_t(layout.channels[kShaderChannelTexCoord0].offset + 1);
    const size_t before = cache.GetFormatCount();
    MeshVertexFormat* other = cache.GetMeshVertexFormat(shifted);
    EXPECT_NE(other, first);
    EXPECT_EQ(cache.GetFormatCount(), before + 1);
    EXPECT_GT(other->GetID(), first->GetID());
    MeshVertexFormat* next = cache.GetMeshVertexFormat(FreshPositionUV0Layout());
    EXPECT_EQ(next->GetID(), other->GetID() + 1);

    // The default single-stream layout of position, normal and uv0: 32-byte vertices.
    MeshVertexFormat* defaults = cache.GetMeshVertexFormatForChannels(0xB);
    EXPECT_EQ(defaults->GetChannels().channels[kShaderChannelNormal].offset, 12);
    EXPECT_EQ(defaults->GetChannels().channels[kShaderChannelTexCoord0].offset, 24);
    EXPECT_EQ(cache.GetMeshVertexFormatForChannels(0xB), defaults);
}

TEST(VertexFormatCache, DeclarationsFallBackAndAddDefaultStreams)
{
    FormatDeclarationDevice device;
    // The device defaults normals, colours and tangents.
    GetGraphicsCaps().defaultStreamChannelMask = 0x86;
    MeshVertexFormat* format = GetMeshVertexFormatCache().GetMeshVertexFormat(FreshPositionUV0Layout());
    const ChannelInfo uv0 = format->GetChannels().channels[kShaderChannelTexCoord0];

    struct Case
    {
        uint32_t wanted;
        int channel;
        ChannelInfo expected;
    };
    const Case cases[] = {
        // uv1 missing: reads uv0's entry.
        {0x19, kShaderChannelTexCoord1, uv0},
        // Normal missing: a kind-1 default stream after the mesh's one stream.
        {0x0B, kShaderChannelNormal, FormatTestChannel(1, 0, kChannelFormatColor, 4)},
        // Tangent with normal: the same stream at offset 4.
        {0x8B, kShaderChannelTangent, FormatTestChannel(1, 4, kChannelFormatColor, 4)},
        // Colour and normal: one stream of each kind, in channel order.
        {0x0F, kShaderChannelColor, FormatTestChannel(2, 0, kChannelFormatColor, 4)},
        {0x0F, kShaderChannelNormal, FormatTestChannel(1, 0, kChannelFormatColor, 4)},
        // uv2 missing as well: it reads the nearest lower present one, uv0.
        {0x21, kShaderChannelTexCoord2, uv0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        VertexDeclaration* declaration = format->GetVertexDeclaration(c.wanted, nullptr);
        ASSERT_NE(declaration, nullptr);
        EXPECT_EQ(DeclaredLayout(declaration).channels[c.channel], c.expected)
            << c.wanted << " " << c.channel;
        // The same request answers the same declaration without building another.
        const size_t built = device.declarations.size();
        EXPECT_EQ(format->GetVertexDeclaration(c.wanted, nullptr), declaration);
        EXPECT_EQ(device.declarations.size(), built);
    }

    // Without a device default a missing channel stays out of the declaration.
    GetGraphicsCaps().defaultStreamChannelMask = 0x2;
    MeshVertexFormat* plain = GetMeshVertexFormatCache().GetMeshVertexFormat(FreshPositionUV0Layout());
    VertexDeclaration* noColour = plain->GetVertexDeclaration(0x0D, nullptr);
    EXPECT_EQ(DeclaredLayout(noColour).channels[kShaderChannelColor].dimension, 0);
    EXPECT_EQ(DeclaredLayout(noColour).channels[kShaderChannelVertex], plain->GetChannels().channels[0]);
}

TEST(VertexFormatCache, AChannelsPairFetchesItsFormatOnceAndDeclaresOverIt)
{
    FormatDeclarationDevice device;
    ChannelsVertexFormat pair(0x0D); // position, colour, uv0
    EXPECT_EQ(pair.format, nullptr) << "nothing is fetched before the first declaration";
    VertexDeclaration* declaration = pair.GetVertexDeclaration(0x0D);
    ASSERT_NE(declaration, nullptr);
    EXPECT_EQ(pair.format, GetMeshVertexFormatCache().GetMeshVertexFormatForChannels(0x0D));
    EXPECT_EQ(declaration, pair.format->GetVertexDeclaration(0x0D, nullptr));
    EXPECT_EQ(DeclaredLayout(declaration).channels[kShaderChannelColor],
              pair.format->GetChannels().channels[kShaderChannelColor]);
}

TEST(VertexFormatCache, ExtraFormatStreamsFollowAndDefaultBuffersBindAtTheDeclaredStreams)
{
    FormatDeclarationDevice device;
    GetGraphicsCaps().defaultStreamChannelMask = 0x86;
    MeshVertexFormat* format = GetMeshVertexFormatCache().GetMeshVertexFormat(FreshPositionUV0Layout());
    ChannelInfoArray colours;
    colours.channels[kShaderChannelColor] = FormatTestChannel(0, 0, kChannelFormatColor, 4);
    MeshVertexFormat* extra = GetMeshVertexFormatCache().GetMeshVertexFormat(colours);

    VertexDeclaration* alone = format->GetVertexDeclaration(0x8F, nullptr);
    VertexDeclaration* withExtra = format->GetVertexDeclaration(0x8F, extra);
    EXPECT_NE(alone, withExtra);
    const ChannelInfoArray& layout = DeclaredLayout(withExtra);
    // The extra colours take stream 1; the normal/tangent default stream follows as 2.
    EXPECT_EQ(layout.channels[kShaderChannelColor], FormatTestChannel(1, 0, kChannelFormatColor, 4));
    EXPECT_EQ(layout.channels[kShaderChannelNormal], FormatTestChannel(2, 0, kChannelFormatColor, 4));
    EXPECT_EQ(layout.channels[kShaderChannelTangent], FormatTestChannel(2, 4, kChannelFormatColor, 4));

    // The buffers of the mesh's one stream get the default streams the declaration names.
    MeshBuffers buffers;
    buffers.vertexStreamCount = 1;
    AddDefaultStreamsToMeshBuffersForCount(buffers, 3, 0x8F, format->GetAvailableChannels());
    ASSERT_EQ(buffers.vertexStreamCount, 3);
    EXPECT_EQ(buffers.vertexStreams[1].buffer, device.GetDefaultVertexBuffer(1, 3));
    EXPECT_EQ(buffers.vertexStreams[2].buffer, device.GetDefaultVertexBuffer(0, 3));
    EXPECT_EQ(buffers.vertexStreams[1].stride, 8u);
    EXPECT_NE(buffers.vertexStreams[1].buffer, buffers.vertexStreams[2].buffer);
    const ChannelInfoArray& own = DeclaredLayout(alone);
    EXPECT_EQ(own.channels[kShaderChannelNormal].stream, 1);
    EXPECT_EQ(own.channels[kShaderChannelColor].stream, 2);

    // A range counts base, first and count vertices; the buffer covers them all.
    MeshBuffers ranged;
    ranged.vertexStreamCount = 1;
    DrawBuffersRange range;
    range.baseVertex = 10;
    range.firstVertex = 5;
    range.vertexCount = 20;
    AddDefaultStreamsToMeshBuffers(ranged, range, 0x3, format->GetAvailableChannels());
    ASSERT_EQ(ranged.vertexStreamCount, 2);
    EXPECT_GE(ranged.vertexStreams[1].buffer->GetBufferSize(), 35u * 8u);
}
