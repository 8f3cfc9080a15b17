// The mesh's stored form: a full mesh read back field for field through every back end, the
// exact bytes of a small mesh in both byte orders, the type tree, the older layouts (per-channel
// arrays, strip flags), colour byte order, compressed storage, damaged data from files, the
// after-load upload, the quad builder and the mesh filter's old field name.

#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshGeometryBuilder.h"
#include "Runtime/Meshes/MeshSerialization.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/Tests/StreamRoundTrip.h"
#include "Runtime/Serialization/TransferSmallTypes.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Serialization/TypeTree.h"

#include "Runtime/Meshes/Tests/MeshTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
Mesh* NewMeshSerTestMesh()
{
    return meshtest::NewMesh();
}

// Owns one mesh for the length of a scope, so a test that stops early at an ASSERT still destroys
// it.
struct MeshSerHolder
{
    Mesh* mesh = NewMeshSerTestMesh();
    ~MeshSerHolder() { Object::DestroySingleObject(mesh); }
    Mesh& operator*() const { return *mesh; }
    Mesh* operator->() const { return mesh; }
};

// The streamed readers take the members in their fixed order and know nothing of names. The
// tolerant ones follow a type tree that describes the data. The swapped forms use the opposite
// byte order.
enum MeshSerBackEnd
{
    kMeshSerStreamed,
    kMeshSerStreamedSwapped,
    kMeshSerTolerant,
    kMeshSerTolerantSwapped
};
// Indexed by the enum value, so the order here has to match the one above.
const char* const kMeshSerBackEndNames[] = {"streamed", "streamed swapped", "tolerant", "tolerant swapped"};

// The byte order is chosen at compile time. A failed write is reported but the bytes are still
// returned, so the test goes on with what was written.
template <bool kSwap> dynamic_array<uint8_t> WriteMeshSer(Object& object, uint32_t flags = 0)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    EXPECT_TRUE(streamtest::WriteStreamed<kSwap>(object, bytes, flags));
    return bytes;
}

// Reads through one back end; returns whether the reader stayed inside the data.
bool ReadMeshSer(Object& object, const dynamic_array<uint8_t>& bytes, MeshSerBackEnd backEnd,
                 const TypeTree* tree = nullptr, uint32_t flags = 0)
{
    if (backEnd == kMeshSerStreamed)
        return !streamtest::ReadStreamed<false>(object, bytes, flags).outOfBounds;
    if (backEnd == kMeshSerStreamedSwapped)
        return !streamtest::ReadStreamed<true>(object, bytes, flags).outOfBounds;
    // Declared outside the if because the pointer taken below is used until the end of the
    // function.
    TypeTree own;
    if (tree == nullptr)
    {
        // With no tree given, the data is taken to be in the object's present layout. Older or
        // renamed layouts must bring their own tree.
        BuildTypeTreeForObject(object, own, 0);
        tree = &own;
    }
    // The tolerant reader learns the byte order from a flag at run time, whereas the streamed one
    // gets it as a template argument.
    const uint32_t swap = backEnd == kMeshSerTolerantSwapped ? uint32_t(kSwapEndianess) : 0u;
    return !streamtest::ReadSafeBinary(object, tree->Root(), bytes, flags | swap).outOfBounds;
}

dynamic_array<uint8_t> WriteMeshSerFor(Object& object, MeshSerBackEnd backEnd)
{
    return backEnd == kMeshSerStreamedSwapped || backEnd == kMeshSerTolerantSwapped
               ? WriteMeshSer<true>(object)
               : WriteMeshSer<false>(object);
}

// The translation goes into the last column. The rest is what a default matrix holds, with 1 at
// the first diagonal element, as the bind pose test confirms.
Matrix4x4f MeshSerTranslation(float x, float y, float z)
{
    Matrix4x4f m;
    m.Get(0, 3) = x;
    m.Get(1, 3) = y;
    m.Get(2, 3) = z;
    return m;
}

// Four vertices in every kind of channel (uv1 as half floats), two sub-meshes, two bind
// poses, a skin, one blend-shape channel with two frames, bounds and settings.
void FillMeshSerFullMesh(Mesh& mesh)
{
    mesh.SetName("full");
    const uint32_t vertexCount = 4;
    mesh.GetSkin().resize_initialized(vertexCount);
    for (uint32_t v = 0; v < vertexCount; ++v)
        for (int k = 0; k < 4; ++k)
        {
            // Vertex 0 gets 0.25, 0.5, 0.75 and 1, and later vertices the same values divided by
            // 2, 3 and 4. They do not add up to 1, so a reader that normalised them would be
            // noticed.
            mesh.GetSkin()[v].weight[k] = 0.25f * float(k + 1) / float(v + 1);
            // Alternates between 0 and 1, the only two bones for which a bind pose is added below.
            mesh.GetSkin()[v].boneIndex[k] = int32_t((v + k) % 2);
        }
    VertexChannelsLayout layout = kVertexChannelsDefault;
    // Two 16-bit halves make 4 bytes per vertex, which is the source stride passed when this
    // channel is written.
    layout.channels[kShaderChannelTexCoord1] = {kChannelFormatFloat16, 2};
    const uint32_t channels = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) |
                              (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0) |
                              (1u << kShaderChannelTexCoord1) | (1u << kShaderChannelTangent);
    mesh.GetVertexData().ResizeWithChannels(vertexCount, channels, 0, mesh.CalculateStreamsLayout(), layout);
    std::vector<Vector3f> positions, normals;
    std::vector<Vector2f> uv0;
    std::vector<Vector4f> tangents;
    std::vector<ColorRGBA32> colors;
    std::vector<uint16_t> halves;
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        positions.push_back(Vector3f(float(v), float(v) * 2.0f, -1.5f));
        normals.push_back(Vector3f(0.0f, 1.0f, float(v) * 0.125f));
        uv0.push_back(Vector2f(float(v) * 0.25f, 1.0f - float(v) * 0.25f));
        tangents.push_back(Vector4f(1.0f, 0.0f, float(v), -1.0f));
        // Red, green and blue are 10 apart, so exchanged components cannot be mistaken for the
        // originals. The colour order test depends on this.
        colors.push_back(ColorRGBA32(uint8_t(10 + v), uint8_t(20 + v), uint8_t(30 + v), 255));
        // Read as half floats these are 1.0 and -1.0 with v added to the lowest bits, so each
        // vertex has its own pattern and a conversion that loses precision would show.
        halves.push_back(uint16_t(0x3C00 + v));
        halves.push_back(uint16_t(0xBC00 + v));
    }
    mesh.WriteChannel(kShaderChannelVertex, positions.data(), sizeof(Vector3f), 0, vertexCount);
    mesh.WriteChannel(kShaderChannelNormal, normals.data(), sizeof(Vector3f), 0, vertexCount);
    mesh.WriteChannel(kShaderChannelTexCoord0, uv0.data(), sizeof(Vector2f), 0, vertexCount);
    mesh.WriteChannel(kShaderChannelTexCoord1, halves.data(), 4, 0, vertexCount);
    mesh.WriteChannel(kShaderChannelTangent, tangents.data(), sizeof(Vector4f), 0, vertexCount);
    mesh.WriteChannel(kShaderChannelColor, colors.data(), sizeof(ColorRGBA32), 0, vertexCount);

    // The first six entries form a triangle list and the last four a strip. The second sub-mesh
    // therefore starts at byte 6 * 2 = 12 and the buffer is 20 bytes long.
    const uint16_t indices[] = {0, 1, 2, 2, 1, 3, 0, 1, 2, 3};
    mesh.GetIndexBuffer().resize_uninitialized(sizeof(indices));
    std::memcpy(mesh.GetIndexBuffer().data(), indices, sizeof(indices));
    SubMesh first;
    first.topology = kPrimitiveTriangles;
    first.firstByte = 0;
    first.indexCount = 6;
    first.firstVertex = 0;
    first.vertexCount = 4;
    // Positions run over x 0 to 3 and y 0 to 6 at z = -1.5, which gives this centre and a z extent
    // of 0.
    first.localAABB = AABB(Vector3f(1.5f, 3.0f, -1.5f), Vector3f(1.5f, 3.0f, 0.0f));
    // Copied so that it covers the same four vertices. Only the topology, index range and box are
    // changed below.
    SubMesh second = first;
    second.topology = kPrimitiveTriangleStrip;
    second.firstByte = 12;
    second.indexCount = 4;
    second.localAABB = AABB(Vector3f(1.0f, 2.0f, -1.5f), Vector3f(1.0f, 2.0f, 0.0f));
    mesh.GetSubMeshes().clear();
    mesh.GetSubMeshes().push_back(first);
    mesh.GetSubMeshes().push_back(second);

    mesh.GetBindpose().push_back(MeshSerTranslation(1.0f, 2.0f, 3.0f));
    mesh.GetBindpose().push_back(MeshSerTranslation(-4.0f, 5.5f, 0.25f));
    mesh.GetBonePathHashes().push_back(0x11111111u);
    mesh.GetBonePathHashes().push_back(0x22222222u);
    mesh.SetRootBonePathHash(0x33333333u);

    BlendShapeData& shapes = mesh.GetBlendShapeData();
    for (uint32_t i = 0; i < 3; ++i)
    {
        BlendShapeVertex vertex;
        vertex.vertex = Vector3f(0.1f * float(i), 0.0f, 0.0f);
        vertex.normal = Vector3f(0.0f, 0.2f * float(i), 0.0f);
        vertex.tangent = Vector3f(0.0f, 0.0f, 0.3f * float(i));
        // Each record names the mesh vertex it moves; here record i moves vertex i.
        vertex.index = i;
        shapes.vertices.push_back(vertex);
    }
    BlendShape frame;
    // The first frame takes records 0 and 1, the second record 2, so together they use all three.
    // One has normals only and the other tangents only, so mixed-up flags would show.
    frame.firstVertex = 0;
    frame.vertexCount = 2;
    frame.hasNormals = true;
    shapes.shapes.push_back(frame);
    frame.firstVertex = 2;
    frame.vertexCount = 1;
    frame.hasNormals = false;
    frame.hasTangents = true;
    shapes.shapes.push_back(frame);
    BlendShapeChannel channel;
    channel.name.assign("smile", kMemString);
    channel.nameHash = 0xABCDEF01u;
    // The channel spans both frames, and there is one full weight per frame: 50 for the first and
    // 100 for the second.
    channel.frameIndex = 0;
    channel.frameCount = 2;
    shapes.channels.push_back(channel);
    shapes.fullWeights.push_back(50.0f);
    shapes.fullWeights.push_back(100.0f);

    // The z extent of 0.25 sets this box apart from that of the first sub-mesh, so reading one in
    // place of the other would fail.
    mesh.SetLocalAABB(AABB(Vector3f(1.5f, 3.0f, -1.5f), Vector3f(1.5f, 3.0f, 0.25f)));
    mesh.SetMeshUsageFlags(0x6);
    // The three switches alternate between false and true, so exchanging two neighbours in the
    // stored order would be caught.
    mesh.SetIsReadable(false);
    mesh.SetKeepVertices(true);
    mesh.SetKeepIndices(false);
}

void ExpectMeshSerSameSubMesh(const SubMesh& a, const SubMesh& b)
{
    EXPECT_EQ(a.topology, b.topology);
    EXPECT_EQ(a.firstByte, b.firstByte);
    EXPECT_EQ(a.indexCount, b.indexCount);
    EXPECT_EQ(a.firstVertex, b.firstVertex);
    EXPECT_EQ(a.vertexCount, b.vertexCount);
    EXPECT_EQ(a.localAABB, b.localAABB);
}

// Compares what goes through the stored form and leaves out run-time state such as the dirty
// flags. The sizes are asserted before each loop, since the loops index both meshes with the first
// one's count. A failed ASSERT leaves only this helper; the calling test goes on.
void ExpectMeshSerSameStoredFields(const Mesh& a, const Mesh& b)
{
    EXPECT_STREQ(a.GetName(), b.GetName());
    const VertexData& va = a.GetVertexData();
    const VertexData& vb = b.GetVertexData();
    EXPECT_EQ(va.GetVertexCount(), vb.GetVertexCount());
    EXPECT_EQ(va.GetChannelMask(), vb.GetChannelMask());
    for (int ch = 0; ch < kShaderChannelCount; ++ch)
        EXPECT_EQ(va.GetChannel(ch), vb.GetChannel(ch)) << ch;
    for (int s = 0; s < kMaxVertexStreams; ++s)
        EXPECT_EQ(va.GetStream(s), vb.GetStream(s)) << s;
    ASSERT_EQ(va.GetDataSize(), vb.GetDataSize());
    // Skipped for an empty block, where there may be no data pointer to compare.
    if (va.GetDataSize() != 0)
        EXPECT_EQ(0, std::memcmp(va.GetDataPtr(), vb.GetDataPtr(), va.GetDataSize()));
    EXPECT_EQ(std::vector<uint8_t>(a.GetIndexBuffer().begin(), a.GetIndexBuffer().end()),
              std::vector<uint8_t>(b.GetIndexBuffer().begin(), b.GetIndexBuffer().end()));
    ASSERT_EQ(a.GetSubMeshCount(), b.GetSubMeshCount());
    for (size_t i = 0; i < a.GetSubMeshCount(); ++i)
        ExpectMeshSerSameSubMesh(a.GetSubMeshFast(i), b.GetSubMeshFast(i));
    ASSERT_EQ(a.GetBindposeCount(), b.GetBindposeCount());
    // A matrix is 16 floats, 64 bytes. Comparing bytes demands the exact same bits and not merely
    // close values.
    for (size_t i = 0; i < a.GetBindposeCount(); ++i)
        EXPECT_EQ(0, std::memcmp(a.GetBindpose()[i].GetPtr(), b.GetBindpose()[i].GetPtr(), 64)) << i;
    EXPECT_EQ(std::vector<uint32_t>(a.GetBonePathHashes().begin(), a.GetBonePathHashes().end()),
              std::vector<uint32_t>(b.GetBonePathHashes().begin(), b.GetBonePathHashes().end()));
    EXPECT_EQ(a.GetRootBonePathHash(), b.GetRootBonePathHash());
    ASSERT_EQ(a.GetSkin().size(), b.GetSkin().size());
    if (!a.GetSkin().empty())
        EXPECT_EQ(0, std::memcmp(a.GetSkin().data(), b.GetSkin().data(),
                                 a.GetSkin().size() * sizeof(BoneInfluence)));
    const BlendShapeData& sa = a.GetBlendShapeData();
    const BlendShapeData& sb = b.GetBlendShapeData();
    ASSERT_EQ(sa.vertices.size(), sb.vertices.size());
    for (size_t i = 0; i < sa.vertices.size(); ++i)
    {
        EXPECT_EQ(sa.vertices[i].vertex, sb.vertices[i].vertex);
        EXPECT_EQ(sa.vertices[i].normal, sb.vertices[i].normal);
        EXPECT_EQ(sa.vertices[i].tangent, sb.vertices[i].tangent);
        EXPECT_EQ(sa.vertices[i].index, sb.vertices[i].index);
    }
    ASSERT_EQ(sa.shapes.size(), sb.shapes.size());
    for (size_t i = 0; i < sa.shapes.size(); ++i)
    {
        EXPECT_EQ(sa.shapes[i].firstVertex, sb.shapes[i].firstVertex);
        EXPECT_EQ(sa.shapes[i].vertexCount, sb.shapes[i].vertexCount);
        EXPECT_EQ(sa.shapes[i].hasNormals, sb.shapes[i].hasNormals);
        EXPECT_EQ(sa.shapes[i].hasTangents, sb.shapes[i].hasTangents);
    }
    ASSERT_EQ(sa.channels.size(), sb.channels.size());
    for (size_t i = 0; i < sa.channels.size(); ++i)
    {
        EXPECT_STREQ(sa.channels[i].name.c_str(), sb.channels[i].name.c_str());
        EXPECT_EQ(sa.channels[i].nameHash, sb.channels[i].nameHash);
        EXPECT_EQ(sa.channels[i].frameIndex, sb.channels[i].frameIndex);
        EXPECT_EQ(sa.channels[i].frameCount, sb.channels[i].frameCount);
    }
    EXPECT_EQ(std::vector<float>(sa.fullWeights.begin(), sa.fullWeights.end()),
              std::vector<float>(sb.fullWeights.begin(), sb.fullWeights.end()));
    EXPECT_EQ(a.GetLocalAABB(), b.GetLocalAABB());
    EXPECT_EQ(a.GetMeshUsageFlags(), b.GetMeshUsageFlags());
    EXPECT_EQ(a.GetMeshCompression(), b.GetMeshCompression());
    EXPECT_EQ(a.GetIsReadable(), b.GetIsReadable());
    EXPECT_EQ(a.GetKeepVertices(), b.GetKeepVertices());
    EXPECT_EQ(a.GetKeepIndices(), b.GetKeepIndices());
}

// What any later reader relies on after a read, whatever the data said.
void ExpectMeshSerGeometryUsable(const Mesh& mesh)
{
    // Indices are 16 bits wide, so an odd number of bytes would leave half an index at the end.
    const size_t indexBytes = mesh.GetIndexBuffer().size();
    EXPECT_EQ(0u, indexBytes % 2);
    for (size_t i = 0; i < mesh.GetSubMeshCount(); ++i)
    {
        const SubMesh& sub = mesh.GetSubMeshFast(i);
        EXPECT_EQ(0u, sub.firstByte % 2) << i;
        // Added up in 64 bits so the sum cannot wrap. A start of 0xFFFFFFFE plus 6 bytes would
        // come out as 4 in 32 bits and wrongly pass for a 6-byte buffer.
        EXPECT_LE(uint64_t(sub.firstByte) + uint64_t(sub.indexCount) * 2, indexBytes) << i;
        EXPECT_LE(uint64_t(sub.firstVertex) + sub.vertexCount, mesh.GetVertexCount()) << i;
        EXPECT_LE(int(sub.topology), int(kPrimitivePoints)) << i;
    }
    // The skin holds either no weights or one entry per vertex, so a reader may index it by vertex
    // once it is not empty.
    EXPECT_TRUE(mesh.GetSkin().empty() || mesh.GetSkin().size() == mesh.GetVertexCount());
    const VertexData& data = mesh.GetVertexData();
    // Each stream in use must fit its stride times the vertex count behind its offset. Without a
    // data pointer there is nothing to overrun, so only the layout remains and the check is
    // skipped.
    for (int s = 0; s < kMaxVertexStreams; ++s)
        if (data.GetStream(s).channelMask != 0 && data.GetDataPtr() != nullptr)
            EXPECT_LE(uint64_t(data.GetStream(s).offset) +
                          uint64_t(data.GetStream(s).stride) * data.GetVertexCount(),
                      data.GetDataSize());
    const BlendShapeData& shapes = mesh.GetBlendShapeData();
    for (const BlendShape& frame : shapes.shapes)
        EXPECT_LE(uint64_t(frame.firstVertex) + frame.vertexCount, shapes.vertices.size());
    for (const BlendShapeChannel& channel : shapes.channels)
        EXPECT_LE(int64_t(channel.frameIndex) + channel.frameCount, int64_t(shapes.shapes.size()));
    // Both dirty flags must be set after a read. Without them, device buffers built from earlier
    // contents would not be known to be out of date.
    EXPECT_NE(0u, mesh.GetFlags() & Mesh::kVertexDataDirty);
    EXPECT_NE(0u, mesh.GetFlags() & Mesh::kIndexDataDirty);
}

// --- An independent statement of the stored bytes of a small mesh ---

struct MeshSerStoredChannel
{
    // Four single bytes per channel, in the order in which the builder writes them.
    uint8_t stream = 0, offset = 0, format = 0, dimension = 0;
};

struct MeshSerStoredFrame
{
    uint32_t firstVertex = 0, vertexCount = 0;
};

struct MeshSerStoredShapeChannel
{
    int32_t frameIndex = 0, frameCount = 0;
};

// A mesh of float x3 positions only, as the stream should hold it.
struct MeshSerStoredMesh
{
    // The defaults describe the mesh made by FillMeshSerTriangle. A test either compares against
    // them unchanged or damages single fields before the bytes are built.
    std::string name = "tri";
    struct Sub
    {
        uint32_t firstByte = 0, indexCount = 3;
        int32_t topology = 0;
        uint32_t firstVertex = 0, vertexCount = 3;
        float aabb[6] = {0.5f, 0.5f, 0.0f, 0.5f, 0.5f, 0.0f};
    };
    std::vector<Sub> subs{Sub()};
    uint32_t blendVertexCount = 0;
    std::vector<MeshSerStoredFrame> frames;
    std::vector<MeshSerStoredShapeChannel> shapeChannels;
    uint32_t fullWeightCount = 0;
    uint8_t compression = 0;
    // The indices 0, 1 and 2 as 16-bit values with the low byte first. A damage case that changes
    // byte 4 therefore changes the third index.
    std::vector<uint8_t> indexBytes{0, 0, 1, 0, 2, 0};
    int32_t indexCountField = -1; // the stored byte count; -1: the real one
    uint32_t skinCount = 0;
    // Bit 0 alone: the mesh has positions and nothing else.
    uint32_t currentChannels = 1;
    uint32_t vertexCount = 3;
    // A record is stored for all eight channels, used or not. Those not in use are all zero.
    std::vector<MeshSerStoredChannel> channels = std::vector<MeshSerStoredChannel>(8);
    std::vector<float> positions{0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f};
    // Nine floats take 36 bytes, and the block is padded to the next multiple of 16, which is 48.
    uint32_t vertexDataSize = 48;
    float bounds[6] = {0.5f, 0.5f, 0.0f, 0.5f, 0.5f, 0.0f};
    int32_t usageFlags = 0;

    MeshSerStoredMesh() { channels[0] = {0, 0, 0, 3}; }
};

// Puts values together byte by byte, using neither the machine's byte order nor the serialization
// code. An error there can thus not cancel itself out in the comparison.
class MeshSerByteBuilder
{
public:
    explicit MeshSerByteBuilder(bool bigEndian) : m_BigEndian(bigEndian) {}
    void U8(uint8_t v) { m_Bytes.push_back(v); }
    void U32(uint32_t v)
    {
        // For 0x01020304 the big-endian form takes the shifts 24, 16, 8, 0 and gives 01 02 03 04.
        // The other takes 0, 8, 16, 24 and gives 04 03 02 01.
        for (int i = 0; i < 4; ++i)
            m_Bytes.push_back(uint8_t(m_BigEndian ? v >> (24 - 8 * i) : v >> (8 * i)));
    }
    void F32(float f)
    {
        uint32_t v;
        // Copies the float's bits into an integer, so that U32 orders its bytes like those of any
        // other value.
        std::memcpy(&v, &f, 4);
        U32(v);
    }
    void Raw(const void* data, size_t size)
    {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        m_Bytes.insert(m_Bytes.end(), p, p + size);
    }
    void Align()
    {
        // Pads with zeros to a multiple of four counted from the start of the stream, and adds
        // nothing when the position is already aligned.
        while (m_Bytes.size() % 4 != 0)
            m_Bytes.push_back(0);
    }
    // From an aligned position this takes 20 bytes: four 4-byte values, one single byte and three
    // bytes of padding. The integer form below has two 4-byte values and takes 12.
    void EmptyFloatVector()
    {
        U32(0);
        F32(0.0f);
        F32(0.0f);
        U32(0);
        U8(0);
        Align();
    }
    void EmptyIntVector()
    {
        U32(0);
        U32(0);
        U8(0);
        Align();
    }
    bool BigEndian() const { return m_BigEndian; }
    dynamic_array<uint8_t> Take() const
    {
        dynamic_array<uint8_t> out(kMemTempAlloc);
        out.assign(m_Bytes.begin(), m_Bytes.end());
        return out;
    }

private:
    bool m_BigEndian;
    std::vector<uint8_t> m_Bytes;
};

// The order of the calls is the format itself and follows the member list that the type tree test
// spells out. A stored member added, removed or moved in the mesh has to be changed here too.
dynamic_array<uint8_t> BuildMeshSerStoredBytes(const MeshSerStoredMesh& m, bool bigEndian)
{
    MeshSerByteBuilder b(bigEndian);
    // Strings are a length, the characters and padding. "tri" takes 4 + 3 + 1 bytes.
    b.U32(uint32_t(m.name.size()));
    b.Raw(m.name.data(), m.name.size());
    b.Align();
    b.U32(uint32_t(m.subs.size()));
    for (const MeshSerStoredMesh::Sub& s : m.subs)
    {
        b.U32(s.firstByte);
        b.U32(s.indexCount);
        b.U32(uint32_t(s.topology));
        b.U32(s.firstVertex);
        b.U32(s.vertexCount);
        for (float f : s.aabb)
            b.F32(f);
    }
    // Blend shapes.
    b.U32(m.blendVertexCount);
    for (uint32_t i = 0; i < m.blendVertexCount; ++i)
    {
        // Nine floats are the three vectors of a blend-shape record (vertex, normal, tangent),
        // followed by the index of the vertex they belong to.
        for (int k = 0; k < 9; ++k)
            b.F32(0.0f);
        b.U32(i);
    }
    b.U32(uint32_t(m.frames.size()));
    for (const MeshSerStoredFrame& f : m.frames)
    {
        b.U32(f.firstVertex);
        b.U32(f.vertexCount);
        // The two flags, for normals and tangents, take a byte each, so padding brings a frame to
        // 12 bytes.
        b.U8(0);
        b.U8(0);
        b.Align();
    }
    b.U32(uint32_t(m.shapeChannels.size()));
    for (const MeshSerStoredShapeChannel& c : m.shapeChannels)
    {
        // Every shape channel is named "c", stored as its length, one character and three padding
        // bytes, and is followed by a fixed name hash.
        b.U32(1);
        b.U8('c');
        b.Align();
        b.U32(7);
        b.U32(uint32_t(c.frameIndex));
        b.U32(uint32_t(c.frameCount));
    }
    b.U32(m.fullWeightCount);
    for (uint32_t i = 0; i < m.fullWeightCount; ++i)
        b.F32(100.0f);
    b.U32(0); // bind poses
    b.U32(0); // bone name hashes
    b.U32(0); // root bone name hash
    b.U8(m.compression);
    b.U8(1); // readable
    b.U8(0);
    b.U8(0);
    b.Align();
    // The count can be made to differ from the number of bytes that follow, which is how a damage
    // case claims more data than the stream has.
    b.U32(m.indexCountField >= 0 ? uint32_t(m.indexCountField) : uint32_t(m.indexBytes.size()));
    for (size_t i = 0; i < m.indexBytes.size(); ++i)
        b.U8(m.indexBytes[bigEndian ? (i ^ 1u) : i]);
    b.Align();
    b.U32(m.skinCount);
    // Each entry is 32 bytes: four weights, of which the first is 1, and then four bone indices of
    // 0.
    for (uint32_t i = 0; i < m.skinCount; ++i)
    {
        for (int k = 0; k < 4; ++k)
            b.F32(k == 0 ? 1.0f : 0.0f);
        for (int k = 0; k < 4; ++k)
            b.U32(0);
    }
    // Vertex data.
    b.U32(m.currentChannels);
    b.U32(m.vertexCount);
    b.U32(uint32_t(m.channels.size()));
    for (const MeshSerStoredChannel& c : m.channels)
    {
        b.U8(c.stream);
        b.U8(c.offset);
        b.U8(c.format);
        b.U8(c.dimension);
    }
    b.Align();
    b.U32(m.vertexDataSize);
    // 48 bytes are 12 floats: the nine position values and then three zeros as padding. The size
    // does not follow vertexCount, so raising the count alone describes more vertices than there
    // is data for.
    for (size_t i = 0; i < m.vertexDataSize / 4; ++i)
        b.F32(i < m.positions.size() ? m.positions[i] : 0.0f);
    b.Align();
    // Compressed mesh, all empty.
    for (int i = 0; i < 4; ++i)
        b.EmptyFloatVector();
    for (int i = 0; i < 3; ++i)
        b.EmptyIntVector();
    b.EmptyFloatVector();
    b.EmptyIntVector();
    b.EmptyIntVector();
    b.U32(0);
    for (float f : m.bounds)
        b.F32(f);
    b.U32(uint32_t(m.usageFlags));
    // The last two zeros are the lengths of the two baked collision arrays, which are empty.
    b.U32(0);
    b.U32(0);
    return b.Take();
}

// Produces the mesh that the defaults of MeshSerStoredMesh describe. The two have to be changed
// together, or the byte comparison fails.
void FillMeshSerTriangle(Mesh& mesh)
{
    const Vector3f positions[] = {Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f),
                                  Vector3f(0.0f, 1.0f, 0.0f)};
    const uint16_t indices[] = {0, 1, 2};
    ASSERT_TRUE(SetMeshTriangles(mesh, positions, nullptr, nullptr, 3, indices, 3));
    mesh.SetName("tri");
}

// Searches the direct children only and returns a null iterator when none has the name. Callers
// that are not sure of the member test for that first.
TypeTreeIterator MeshSerChild(TypeTreeIterator node, const char* name)
{
    for (TypeTreeIterator child = node.Children(); !child.IsNull(); child = child.Next())
        if (std::strcmp(child.Name(), name) == 0)
            return child;
    return TypeTreeIterator();
}
} // namespace

TEST(MeshSerialization, WrittenMeshReadsBackFieldForFieldThroughEveryBackEnd)
{
    MeshSerHolder source;
    FillMeshSerFullMesh(*source);
    for (MeshSerBackEnd backEnd :
         {kMeshSerStreamed, kMeshSerStreamedSwapped, kMeshSerTolerant, kMeshSerTolerantSwapped})
    {
        SCOPED_TRACE(kMeshSerBackEndNames[backEnd]);
        const dynamic_array<uint8_t> bytes = WriteMeshSerFor(*source, backEnd);
        MeshSerHolder target;
        // Cleared before the read, so that the dirty flags found by ExpectMeshSerGeometryUsable
        // must have been set by the read itself.
        target->ClearDirtyFlags();
        EXPECT_TRUE(ReadMeshSer(*target, bytes, backEnd));
        ExpectMeshSerSameStoredFields(*source, *target);
        ExpectMeshSerGeometryUsable(*target);
        // And what it read writes the same bytes again.
        const dynamic_array<uint8_t> again = WriteMeshSerFor(*target, backEnd);
        // With both end iterators given, std::equal also returns false for different lengths, so a
        // second write that is merely longer does not pass.
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), again.begin(), again.end()));
    }
}

TEST(MeshSerialization, SmallMeshHasExactlyTheStoredBytesInBothByteOrders)
{
    MeshSerHolder mesh;
    FillMeshSerTriangle(*mesh);
    // Three float x3 positions: 36 bytes, the block padded to 16.
    ASSERT_EQ(48u, mesh->GetVertexDataSize());
    const MeshSerStoredMesh expected;
    const dynamic_array<uint8_t> little = WriteMeshSer<false>(*mesh);
    // The expected bytes come from the hand-written builder and not from an earlier write. A
    // change to the stored layout therefore fails here even if writer and reader still agree with
    // each other.
    const dynamic_array<uint8_t> goldenLittle = BuildMeshSerStoredBytes(expected, false);
    EXPECT_EQ(std::vector<uint8_t>(goldenLittle.begin(), goldenLittle.end()),
              std::vector<uint8_t>(little.begin(), little.end()));
    const dynamic_array<uint8_t> big = WriteMeshSer<true>(*mesh);
    const dynamic_array<uint8_t> goldenBig = BuildMeshSerStoredBytes(expected, true);
    EXPECT_EQ(std::vector<uint8_t>(goldenBig.begin(), goldenBig.end()),
              std::vector<uint8_t>(big.begin(), big.end()));

    // Big-endian data reads back with every index and component swapped back.
    MeshSerHolder target;
    // Reads the builder's bytes and not the mesh's own output, so the reader is checked
    // independently of the writer.
    EXPECT_TRUE(ReadMeshSer(*target, goldenBig, kMeshSerStreamedSwapped));
    ExpectMeshSerSameStoredFields(*mesh, *target);
}

TEST(MeshSerialization, TypeTreeDeclaresTheMembersInOrderWithTheirFlagsAndVersions)
{
    MeshSerHolder mesh;
    TypeTree tree;
    BuildTypeTreeForObject(*mesh, tree, 0);
    const TypeTreeIterator root = tree.Root();
    EXPECT_STREQ("Base", root.Name());
    EXPECT_STREQ("Mesh", root.Type());
    // Readers tell the layouts apart by this number; the older layout further down declares
    // version 5.
    EXPECT_EQ(8, root.GetNode().m_Version);
    const std::vector<std::string> expected = {"m_Name",
                                               "m_SubMeshes",
                                               "m_Shapes",
                                               "m_BindPose",
                                               "m_BoneNameHashes",
                                               "m_RootBoneNameHash",
                                               "m_MeshCompression",
                                               "m_IsReadable",
                                               "m_KeepVertices",
                                               "m_KeepIndices",
                                               "m_IndexBuffer",
                                               "m_Skin",
                                               "m_VertexData",
                                               "m_CompressedMesh",
                                               "m_LocalAABB",
                                               "m_MeshUsageFlags",
                                               "m_BakedConvexCollisionMesh",
                                               "m_BakedTriangleCollisionMesh"};
    std::vector<std::string> names;
    for (TypeTreeIterator child = root.Children(); !child.IsNull(); child = child.Next())
    {
        names.push_back(child.Name());
        // The name is the one member without this flag bit, so checking starts with the second
        // entry.
        if (names.size() > 1)
            EXPECT_NE(0u, child.GetNode().m_MetaFlag & 1u) << child.Name();
    }
    EXPECT_EQ(expected, names);
    // The alignment steps mark the member before them.
    EXPECT_NE(0u, MeshSerChild(root, "m_KeepIndices").GetNode().m_MetaFlag & kAlignBytesFlag);
    EXPECT_NE(0u, MeshSerChild(root, "m_VertexData").GetNode().m_MetaFlag & kAlignBytesFlag);
    EXPECT_STREQ("BlendShapeData", MeshSerChild(root, "m_Shapes").Type());
    EXPECT_STREQ("VertexData", MeshSerChild(root, "m_VertexData").Type());
    EXPECT_STREQ("CompressedMesh", MeshSerChild(root, "m_CompressedMesh").Type());

    // SubMesh is version 2; a bind pose's members go row by row.
    const TypeTreeIterator subElement = MeshSerChild(root, "m_SubMeshes").Children().Children().Next();
    EXPECT_STREQ("SubMesh", subElement.Type());
    EXPECT_EQ(2, subElement.GetNode().m_Version);
    EXPECT_FALSE(MeshSerChild(subElement, "topology").IsNull());
    const TypeTreeIterator matrix = MeshSerChild(root, "m_BindPose").Children().Children().Next();
    EXPECT_STREQ("Matrix4x4f", matrix.Type());
    std::vector<std::string> elements;
    for (TypeTreeIterator child = matrix.Children(); !child.IsNull(); child = child.Next())
        elements.push_back(child.Name());
    // Element names are row then column, so position 3 is e03, the end of the first row, and
    // position 4 starts the second row with e10.
    ASSERT_EQ(16u, elements.size());
    EXPECT_EQ("e03", elements[3]);
    EXPECT_EQ("e10", elements[4]);
    EXPECT_EQ("e33", elements[15]);
}

TEST(MeshSerialization, BindPoseTranslationIsStoredAsE03E13E23)
{
    dynamic_array<Matrix4x4f> poses(kMemTempAlloc);
    poses.push_back(MeshSerTranslation(1.0f, 2.0f, 3.0f));
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(streamtest::WriteStreamed(poses, bytes));
    // An array is a 4-byte count followed by its elements, here one matrix of 64 bytes. The floats
    // are thus copied from offset 4.
    ASSERT_EQ(4u + 64u, bytes.size());
    float stored[16];
    std::memcpy(stored, bytes.data() + 4, 64);
    // Stored row by row, the last column falls on positions 3, 7 and 11. Position 12, which would
    // hold the x translation if columns came first, is 0.
    EXPECT_EQ(1.0f, stored[3]);
    EXPECT_EQ(2.0f, stored[7]);
    EXPECT_EQ(3.0f, stored[11]);
    EXPECT_EQ(1.0f, stored[0]);
    EXPECT_EQ(0.0f, stored[12]);
}

namespace
{
// The older layout: a version-1 sub-mesh with a strip flag and per-channel arrays in place of
// the vertex data block.
struct MeshSerLegacySubMesh
{
    // Where the present sub-mesh has a topology, this one has a strip flag. The other member names
    // match, so the tolerant reader finds them by name.
    uint32_t firstByte = 0, indexCount = 0, isTriStrip = 0, firstVertex = 0, vertexCount = 0;
    AABB localAABB{Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)};
    // Must be the type name the present class uses, because this struct stands in for it in the
    // stored data.
    static const char* GetTypeString() { return "SubMesh"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // Version 1 makes the reader convert the strip flag; the present layout declares version
        // 2.
        transfer.SetVersion(1);
        transfer.Transfer(firstByte, "firstByte");
        transfer.Transfer(indexCount, "indexCount");
        transfer.Transfer(isTriStrip, "isTriStrip");
        transfer.Transfer(firstVertex, "firstVertex");
        transfer.Transfer(vertexCount, "vertexCount");
        transfer.Transfer(localAABB, "localAABB");
    }
};

struct MeshSerLegacyVector2
{
    float x = 0.0f, y = 0.0f;
    static const char* GetTypeString() { return "Vector2f"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
    }
};

// Only the members this test needs are declared. Everything else a mesh stores is absent from the
// tree, and the tolerant reader has to cope without it.
struct MeshSerLegacyLayout
{
    std::string name = "old";
    std::vector<MeshSerLegacySubMesh> subMeshes;
    std::vector<uint8_t> indexBuffer;
    std::vector<Vector3f> vertices;
    std::vector<MeshSerLegacyVector2> uv;
    AABB bounds{Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)};
    static const char* GetTypeString() { return "Mesh"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // Selects the path that builds the vertex data from the separate arrays below.
        transfer.SetVersion(5);
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(subMeshes, "m_SubMeshes", 1);
        transfer.Transfer(indexBuffer, "m_IndexBuffer", 1);
        transfer.Transfer(vertices, "m_Vertices", 1);
        transfer.Transfer(uv, "m_UV", 1);
        transfer.Transfer(bounds, "m_LocalAABB", 1);
    }
};
} // namespace

TEST(MeshSerialization, VersionFiveArraysAndVersionOneStripFlagsAreConverted)
{
    MeshSerLegacyLayout legacy;
    for (int i = 0; i < 10; ++i)
        legacy.vertices.push_back(Vector3f(float(i), 0.0f, 0.0f));
    // Two fewer than the ten positions, to show what happens to vertices for which the older array
    // has no entry.
    for (int i = 0; i < 8; ++i)
        legacy.uv.push_back({float(i) + 0.5f, 1.0f});
    for (uint16_t i = 0; i < 4; ++i)
    {
        // Each index is written as two bytes, low byte first, giving 0, 1, 2, 3.
        legacy.indexBuffer.push_back(uint8_t(i));
        legacy.indexBuffer.push_back(0);
    }
    MeshSerLegacySubMesh strip;
    strip.indexCount = 4;
    strip.isTriStrip = 1;
    strip.vertexCount = 4;
    // Both sub-meshes start at byte 0 and share the indices. One reads four of them as a strip,
    // the other the first three as a list, so the flag has to be converted for each sub-mesh
    // separately.
    MeshSerLegacySubMesh list = strip;
    list.isTriStrip = 0;
    list.indexCount = 3;
    legacy.subMeshes = {strip, list};

    TypeTree tree;
    {
        // Runs the legacy struct through the proxy to obtain the tree for its layout. The block
        // ends the proxy before the tree is used.
        ProxyTransfer proxy(tree, 0, nullptr, 0);
        proxy.Transfer(legacy, "Base");
    }
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(streamtest::WriteStreamed(legacy, bytes));
    MeshSerHolder mesh;
    // The tree describes the older layout, so it must be handed over. A tree built from the mesh
    // itself would not match these bytes.
    EXPECT_TRUE(ReadMeshSer(*mesh, bytes, kMeshSerTolerant, &tree));
    EXPECT_STREQ("old", mesh->GetName());
    EXPECT_EQ(10u, mesh->GetVertexCount());
    EXPECT_EQ((1u << kShaderChannelVertex) | (1u << kShaderChannelTexCoord0), mesh->GetAvailableChannels());
    std::vector<Vector3f> positions(10);
    ASSERT_TRUE(mesh->ExtractVertexArray(positions.data()));
    EXPECT_EQ(Vector3f(9.0f, 0.0f, 0.0f), positions[9]);
    std::vector<float> uv(20);
    ASSERT_TRUE(mesh->ExtractUvArray(0, uv.data(), 2));
    // Two floats per vertex: entry 14 is the u of vertex 7, that is 7 + 0.5. Entries 16 to 19
    // belong to vertices 8 and 9, which had no stored value and are filled with 0.
    EXPECT_EQ(7.5f, uv[14]);
    EXPECT_EQ(0.0f, uv[16]);
    EXPECT_EQ(0.0f, uv[19]);
    ASSERT_EQ(2u, mesh->GetSubMeshCount());
    EXPECT_EQ(kPrimitiveTriangleStrip, mesh->GetSubMeshFast(0).topology);
    EXPECT_EQ(kPrimitiveTriangles, mesh->GetSubMeshFast(1).topology);
    EXPECT_EQ(Vector3f(1.0f, 1.0f, 1.0f), mesh->GetLocalAABB().GetExtent());
    ExpectMeshSerGeometryUsable(*mesh);
}

TEST(MeshSerialization, SwizzledColoursAreStoredInTheirNaturalOrderAndSwizzledAgain)
{
    MeshSerHolder mesh;
    FillMeshSerFullMesh(*mesh);
    std::vector<ColorRGBA32> natural(4);
    ASSERT_TRUE(mesh->ExtractColorArray(natural.data()));
    // Put the colours in the other byte order, as a device that wants it would.
    mesh->SwizzleVertexColorsIfNeeded(false);
    std::vector<ColorRGBA32> swapped = natural;
    // Exchanging red and blue gives the other byte order. Green and alpha are in the same place in
    // both.
    for (ColorRGBA32& c : swapped)
        std::swap(c.r, c.b);
    // The bytes and the flag have to change together, because the flag is all the writer has to
    // know that the colours need turning back.
    mesh->WriteChannel(kShaderChannelColor, swapped.data(), sizeof(ColorRGBA32), 0, 4);
    mesh->SetVertexColorsSwizzled(true);

    const dynamic_array<uint8_t> stored = WriteMeshSer<false>(*mesh);
    // Writing must not disturb the mesh in memory: the flag is still set and the 16 colour bytes
    // are still in the swapped order.
    EXPECT_TRUE(mesh->GetVertexColorsSwizzled());
    std::vector<ColorRGBA32> inMemory(4);
    mesh->ReadChannel(kShaderChannelColor, inMemory.data(), sizeof(ColorRGBA32), 0, 4);
    EXPECT_EQ(0, std::memcmp(inMemory.data(), swapped.data(), 16));

    MeshSerHolder plain;
    FillMeshSerFullMesh(*plain);
    // A mesh that was never swizzled writes the same bytes, so the stored form does not depend on
    // which device the mesh was last used with.
    const dynamic_array<uint8_t> expected = WriteMeshSer<false>(*plain);
    EXPECT_TRUE(std::equal(stored.begin(), stored.end(), expected.begin(), expected.end()));
}

// The stream position of a mesh's m_MeshCompression byte: it follows the root bone hash.
size_t MeshSerCompressionByte(const dynamic_array<uint8_t>& bytes, uint32_t rootHash)
{
    // The hash is searched for in the machine's own byte order, so this works only on streams
    // written without swapping. The first match counts, which is why the hash should not occur
    // earlier in the data.
    uint8_t pattern[4];
    std::memcpy(pattern, &rootHash, 4);
    const auto found = std::search(bytes.begin(), bytes.end(), pattern, pattern + 4);
    // Returns the stream's size when the hash is not found, so the caller must compare the result
    // with the size before using it as an index.
    return found == bytes.end() ? bytes.size() : size_t(found - bytes.begin()) + 4;
}

TEST(MeshSerialization, CompressedStorage)
{
    MeshSerHolder source;
    FillMeshSerFullMesh(*source);
    source->SetMeshCompression(2);
    const dynamic_array<uint8_t> written = WriteMeshSer<false>(*source);

    // Read as plain storage (the level byte set to 0), the stored index buffer, bone weights
    // and vertex data are empty: the geometry went into m_CompressedMesh.
    {
        dynamic_array<uint8_t> asPlain(written);
        const size_t level = MeshSerCompressionByte(asPlain, source->GetRootBonePathHash());
        ASSERT_LT(level, asPlain.size());
        ASSERT_EQ(2, asPlain[level]);
        asPlain[level] = 0;
        MeshSerHolder target;
        // The target starts with a triangle in it, so empty arrays afterwards prove that the read
        // replaced them and did not simply leave a new mesh alone.
        FillMeshSerTriangle(*target);
        EXPECT_TRUE(ReadMeshSer(*target, asPlain, kMeshSerStreamed));
        EXPECT_EQ(0u, target->GetVertexCount());
        EXPECT_EQ(0u, target->GetVertexData().GetChannelMask());
        EXPECT_TRUE(target->GetIndexBuffer().empty());
        EXPECT_TRUE(target->GetSkin().empty());
        // Sub-meshes are stored as they are, whatever the compression level, so both are still
        // there.
        EXPECT_EQ(2u, target->GetSubMeshCount());
    }

    // Every reader, in both byte orders, rebuilds the mesh from m_CompressedMesh alone (the
    // packed bytes are stored as they are, only the counts and floats are swapped).
    for (MeshSerBackEnd backEnd :
         {kMeshSerStreamed, kMeshSerStreamedSwapped, kMeshSerTolerant, kMeshSerTolerantSwapped})
    {
        SCOPED_TRACE(kMeshSerBackEndNames[backEnd]);
        MeshSerHolder target;
        logcapture::Lines().clear();
        EXPECT_TRUE(ReadMeshSer(*target, WriteMeshSerFor(*source, backEnd), backEnd));
        EXPECT_FALSE(logcapture::Has("Corrupt compressed mesh"));
        EXPECT_EQ(2, target->GetMeshCompression());
        ASSERT_EQ(4u, target->GetVertexCount());
        // Indices must come back exactly, whereas positions and colours are packed with loss and
        // are compared with a tolerance below.
        EXPECT_EQ(std::vector<uint8_t>(source->GetIndexBuffer().begin(), source->GetIndexBuffer().end()),
                  std::vector<uint8_t>(target->GetIndexBuffer().begin(), target->GetIndexBuffer().end()));
        std::vector<Vector3f> expected(4), actual(4);
        source->ExtractVertexArray(expected.data());
        target->ExtractVertexArray(actual.data());
        for (int v = 0; v < 4; ++v)
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(expected[v][k], actual[v][k], 1e-3f) << v << " " << k;
        std::vector<ColorRGBA32> colors(4);
        ASSERT_TRUE(target->ExtractColorArray(colors.data()));
        EXPECT_NEAR(11, colors[1].r, 3);
        EXPECT_NEAR(255, colors[1].a, 0);
        EXPECT_TRUE(target->HasChannel(kShaderChannelTexCoord1));
        EXPECT_TRUE(target->HasChannel(kShaderChannelTangent));
        // The source weight is 0.25, and 0.25 * 31 = 7.75. The expected 7/31 shows that the
        // fraction is dropped and not rounded up to 8/31.
        ASSERT_EQ(4u, target->GetSkin().size());
        // Weights come back in steps of 1/31.
        EXPECT_FLOAT_EQ(7.0f / 31.0f, target->GetSkin()[0].weight[0]);
        ExpectMeshSerGeometryUsable(*target);
    }

    // An object copy carries the level and the plain data, bit for bit.
    const dynamic_array<uint8_t> copied = WriteMeshSer<false>(*source, kCloningTransfer);
    {
        MeshSerHolder target;
        // The flag is given to the writer and the reader alike, so both treat the geometry as
        // plain although the level is 2.
        EXPECT_TRUE(ReadMeshSer(*target, copied, kMeshSerStreamed, nullptr, kCloningTransfer));
        ExpectMeshSerSameStoredFields(*source, *target);
    }

    // A level the compressor does not know is stored plain under level 0, with a warning.
    source->SetMeshCompression(7);
    logcapture::Lines().clear();
    const dynamic_array<uint8_t> unknown = WriteMeshSer<false>(*source);
    EXPECT_TRUE(logcapture::Has("is stored uncompressed"));
    {
        MeshSerHolder target;
        EXPECT_TRUE(ReadMeshSer(*target, unknown, kMeshSerStreamed));
        // The level read back is 0 and not 7, so the reader does not look for packed data that was
        // never written.
        EXPECT_EQ(0, target->GetMeshCompression());
        EXPECT_EQ(source->GetVertexCount(), target->GetVertexCount());
    }
}

// Each case spoils one aspect of an otherwise valid triangle, and its check states what is dropped
// and what survives. Checks common to all cases are left to ExpectMeshSerGeometryUsable.
TEST(MeshSerialization, DamagedDataIsRefusedPartByPartWithAnError)
{
    struct Case
    {
        const char* what;
        void (*damage)(MeshSerStoredMesh&);
        const char* message;
        void (*check)(const Mesh&);
    };
    const Case cases[] = {
        {"odd index bytes", [](MeshSerStoredMesh& m) { m.indexBytes.push_back(0); },
         "not a whole number of 16-bit indices",
         [](const Mesh& mesh)
         {
             // Seven bytes do not make whole indices, so the buffer goes and the sub-mesh that
             // used it is emptied. The vertices are not affected.
             EXPECT_TRUE(mesh.GetIndexBuffer().empty());
             EXPECT_EQ(0u, mesh.GetSubMeshFast(0).indexCount);
             EXPECT_EQ(3u, mesh.GetVertexCount());
         }},
        {"an index at the vertex count",
         [](MeshSerStoredMesh& m)
         {
             // Changes the third index from 2 to 3, the first value that is not valid for three
             // vertices.
             m.indexBytes[4] = 3;
             // Adds a second, empty sub-mesh that starts at byte 6, the end of the buffer. When
             // the indices are refused, the list is expected to shrink to a single empty sub-mesh.
             m.subs.push_back(m.subs[0]);
             m.subs[1].indexCount = 0;
             m.subs[1].firstByte = 6;
         },
         "has indices at or past its 3 vertices",
         [](const Mesh& mesh)
         {
             EXPECT_TRUE(mesh.GetIndexBuffer().empty());
             ASSERT_EQ(1u, mesh.GetSubMeshCount());
             EXPECT_EQ(0u, mesh.GetSubMeshFast(0).indexCount);
             EXPECT_EQ(3u, mesh.GetVertexCount());
         }},
        {"sub-mesh past the indices", [](MeshSerStoredMesh& m) { m.subs[0].indexCount = 300; },
         "lie outside its 3 indices",
         [](const Mesh& mesh)
         {
             // Only the offending sub-mesh is emptied. The index buffer is sound and keeps its 6
             // bytes.
             EXPECT_EQ(6u, mesh.GetIndexBuffer().size());
             EXPECT_EQ(0u, mesh.GetSubMeshFast(0).indexCount);
         }},
        {"sub-mesh starting past the indices",
         [](MeshSerStoredMesh& m) { m.subs[0].firstByte = 0xFFFFFFFEu; }, "lie outside",
         [](const Mesh& mesh) { EXPECT_EQ(0u, mesh.GetSubMeshFast(0).firstByte); }},
        {"odd sub-mesh start", [](MeshSerStoredMesh& m) { m.subs[0].firstByte = 1; }, "lie outside",
         [](const Mesh& mesh) { EXPECT_EQ(0u, mesh.GetSubMeshFast(0).indexCount); }},
        {"unknown topology", [](MeshSerStoredMesh& m) { m.subs[0].topology = 9; }, "unknown topology",
         [](const Mesh& mesh) { EXPECT_EQ(kPrimitiveTriangles, mesh.GetSubMeshFast(0).topology); }},
        {"sub-mesh past the vertices",
         [](MeshSerStoredMesh& m)
         {
             // Vertices 2 to 6 are claimed, but only 0 to 2 exist.
             m.subs[0].firstVertex = 2;
             m.subs[0].vertexCount = 5;
         },
         "lie outside", [](const Mesh& mesh) { EXPECT_EQ(0u, mesh.GetSubMeshFast(0).vertexCount); }},
        {"one bone weight per vertex missing", [](MeshSerStoredMesh& m) { m.skinCount = 2; },
         "has 2 bone weights for 3 vertices", [](const Mesh& mesh) { EXPECT_TRUE(mesh.GetSkin().empty()); }},
        {"vertex count beyond the data", [](MeshSerStoredMesh& m) { m.vertexCount = 100; },
         "Vertex data holds 48 bytes",
         [](const Mesh& mesh)
         {
             // 100 vertices of 12 bytes need 1200 bytes and 48 are there. With the vertices gone,
             // the indices have nothing to refer to, so the sub-mesh is emptied as well.
             EXPECT_EQ(0u, mesh.GetVertexCount());
             EXPECT_EQ(0u, mesh.GetSubMeshFast(0).indexCount);
         }},
        {"channel of an unknown format", [](MeshSerStoredMesh& m) { m.channels[0].format = 7; },
         "outside the known formats", [](const Mesh& mesh) { EXPECT_EQ(0u, mesh.GetVertexCount()); }},
        {"five channel records", [](MeshSerStoredMesh& m) { m.channels.resize(5); },
         "Unknown shader channel count",
         [](const Mesh& mesh) { EXPECT_EQ(0u, mesh.GetAvailableChannels()); }},
        {"blend-shape frame past its records",
         [](MeshSerStoredMesh& m)
         {
             // The frame starts at record 1 and takes two, so it ends at 3 although there are only
             // two records. The whole blend-shape data is dropped, not just this frame.
             m.blendVertexCount = 2;
             m.frames = {{1, 2}};
             m.fullWeightCount = 1;
         },
         "blend-shape frames or channels outside",
         [](const Mesh& mesh)
         {
             EXPECT_TRUE(mesh.GetBlendShapeData().shapes.empty());
             EXPECT_TRUE(mesh.GetBlendShapeData().vertices.empty());
         }},
        {"blend-shape channel past its frames",
         [](MeshSerStoredMesh& m)
         {
             m.blendVertexCount = 2;
             // This frame is valid and uses both records. The fault lies in the channel, which
             // asks for two frames when there is one.
             m.frames = {{0, 2}};
             m.fullWeightCount = 1;
             m.shapeChannels = {{0, 2}};
         },
         "blend-shape frames or channels outside",
         [](const Mesh& mesh) { EXPECT_TRUE(mesh.GetBlendShapeData().channels.empty()); }},
        {"index count beyond the stream", [](MeshSerStoredMesh& m) { m.indexCountField = 0x7FFFFFF0; },
         nullptr, [](const Mesh& mesh) { EXPECT_TRUE(mesh.GetIndexBuffer().empty()); }},
    };
    for (const Case& c : cases)
    {
        for (bool bigEndian : {false, true})
        {
            SCOPED_TRACE(std::string(c.what) + (bigEndian ? " (big-endian)" : ""));
            MeshSerStoredMesh stored;
            c.damage(stored);
            const dynamic_array<uint8_t> bytes = BuildMeshSerStoredBytes(stored, bigEndian);
            MeshSerHolder mesh;
            logcapture::Lines().clear();
            // Whether the reader ran out of data is not checked. What counts is the message and
            // the state the mesh is left in.
            ReadMeshSer(*mesh, bytes, bigEndian ? kMeshSerStreamedSwapped : kMeshSerStreamed);
            // A null message means the case requires no particular log line; only the resulting
            // mesh is judged.
            if (c.message != nullptr)
                EXPECT_TRUE(logcapture::Has(c.message));
            c.check(*mesh);
            ExpectMeshSerGeometryUsable(*mesh);
        }
    }
}

TEST(MeshSerialization, CutStreamsNeverLeaveGeometryThatReadsPastItsArrays)
{
    MeshSerHolder source;
    FillMeshSerFullMesh(*source);
    const dynamic_array<uint8_t> full = WriteMeshSer<false>(*source);
    TypeTree tree;
    BuildTypeTreeForObject(*source, tree, 0);
    // The step of 3 shares no factor with the 4-byte alignment, so successive cuts fall on every
    // offset within a word. Length 0 is included and the full length is not, so each read has to
    // report missing data.
    for (size_t length = 0; length < full.size(); length += 3)
    {
        dynamic_array<uint8_t> cut(kMemTempAlloc);
        cut.assign(full.begin(), full.begin() + length);
        for (MeshSerBackEnd backEnd : {kMeshSerStreamed, kMeshSerTolerant})
        {
            SCOPED_TRACE(std::string(kMeshSerBackEndNames[backEnd]) + " cut at " + std::to_string(length));
            MeshSerHolder mesh;
            // The tree describes the complete mesh. It serves the tolerant reader, while the
            // streamed one does not look at it.
            EXPECT_FALSE(ReadMeshSer(*mesh, cut, backEnd, &tree));
            ExpectMeshSerGeometryUsable(*mesh);
        }
    }
}

namespace
{
// Global because the builder is installed as a plain function pointer and cannot carry state of
// its own.
int g_MeshSerBuilds = 0;
void MeshSerCountingBuilder(Mesh& mesh)
{
    ++g_MeshSerBuilds;
    // Stands in for an upload by marking the data as clean, without creating device buffers.
    mesh.ClearDirtyFlags();
}
} // namespace

TEST(MeshSerialization, AwakeFromLoadUploadsAndDropsTheCpuCopyOfUnreadableMeshes)
{
    struct Case
    {
        const char* what;
        bool readable, keepVertices, keepIndices, skinned, builder;
        bool vertsKept, indicesKept;
    };
    // The CPU copy is dropped only when the mesh is unreadable, has no skin and a builder exists.
    // Even then each keep switch saves its own half, so vertices and indices are decided
    // separately.
    const Case cases[] = {
        {"readable", true, false, false, false, true, true, true},
        {"unreadable", false, false, false, false, true, false, false},
        {"unreadable keeping indices", false, false, true, false, true, false, true},
        {"unreadable keeping vertices", false, true, false, false, true, true, false},
        {"unreadable skinned", false, false, false, true, true, true, true},
        {"unreadable without device buffers", false, false, false, false, false, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        MeshSerHolder source;
        FillMeshSerFullMesh(*source);
        // The full mesh comes with a skin, and a skin alone keeps the data. It has to go for the
        // other rows to show anything.
        if (!c.skinned)
            source->GetSkin().clear();
        source->SetIsReadable(c.readable);
        source->SetKeepVertices(c.keepVertices);
        source->SetKeepIndices(c.keepIndices);
        const dynamic_array<uint8_t> bytes = WriteMeshSer<false>(*source);

        MeshSerHolder mesh;
        ASSERT_TRUE(ReadMeshSer(*mesh, bytes, kMeshSerStreamed));
        // Reset for each row, so the count below belongs to this row's load alone.
        g_MeshSerBuilds = 0;
        Mesh::SetBufferBuilder(c.builder ? &MeshSerCountingBuilder : nullptr);
        mesh->AwakeFromLoad(kDefaultAwakeFromLoad);
        // The builder is shared by all meshes, so it is removed right after the load, before the
        // checks and before other tests run.
        Mesh::SetBufferBuilder(nullptr);
        EXPECT_EQ(c.builder ? 1 : 0, g_MeshSerBuilds);
        EXPECT_EQ(c.readable, mesh->GetIsReadable());
        EXPECT_NE(0u, mesh->GetInternalMeshID());
        EXPECT_EQ(c.vertsKept, mesh->HasVertexData());
        // Asks for the index bytes themselves, since the sub-meshes keep their counts even when
        // the buffer has been dropped.
        EXPECT_EQ(c.indicesKept, !mesh->GetIndexBuffer().empty());
        // The layout and bounds stay whatever happens to the data.
        EXPECT_EQ(4u, mesh->GetVertexCount());
        EXPECT_EQ(source->GetLocalAABB(), mesh->GetLocalAABB());
        EXPECT_EQ(2u, mesh->GetSubMeshCount());
    }
}

TEST(MeshSerialization, QuadBuilderFillsADrawableMesh)
{
    // The last corner is raised to z = 2, which gives the box a depth: z runs from 0 to 2, so both
    // its centre and its extent are 1 there.
    const Vector3f positions[] = {Vector3f(-1.0f, -1.0f, 0.0f), Vector3f(1.0f, -1.0f, 0.0f),
                                  Vector3f(-1.0f, 1.0f, 0.0f), Vector3f(1.0f, 1.0f, 2.0f)};
    const Vector3f normals[] = {Vector3f(0.0f, 0.0f, 1.0f), Vector3f(0.0f, 0.0f, 1.0f),
                                Vector3f(0.0f, 0.0f, 1.0f), Vector3f(0.0f, 0.0f, 1.0f)};
    const Vector2f uv[] = {Vector2f(0.0f, 0.0f), Vector2f(1.0f, 0.0f), Vector2f(0.0f, 1.0f),
                           Vector2f(1.0f, 1.0f)};
    const uint16_t indices[] = {0, 2, 1, 2, 3, 1};
    MeshSerHolder mesh;
    // Cleared so that the flags tested further down must have been set by SetMeshTriangles.
    mesh->ClearDirtyFlags();
    ASSERT_TRUE(SetMeshTriangles(*mesh, positions, normals, uv, 4, indices, 6));
    EXPECT_EQ(4u, mesh->GetVertexCount());
    EXPECT_EQ((1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelTexCoord0),
              mesh->GetAvailableChannels());
    ASSERT_EQ(1u, mesh->GetSubMeshCount());
    const SubMesh& sub = mesh->GetSubMeshFast(0);
    EXPECT_EQ(kPrimitiveTriangles, sub.topology);
    EXPECT_EQ(6u, sub.indexCount);
    EXPECT_EQ(0u, sub.firstVertex);
    EXPECT_EQ(4u, sub.vertexCount);
    EXPECT_EQ(AABB(Vector3f(0.0f, 0.0f, 1.0f), Vector3f(1.0f, 1.0f, 1.0f)), sub.localAABB);
    EXPECT_EQ(sub.localAABB, mesh->GetLocalAABB());
    EXPECT_EQ(0, std::memcmp(mesh->GetIndexBuffer().data(), indices, sizeof(indices)));
    std::vector<float> uvOut(8);
    ASSERT_TRUE(mesh->ExtractUvArray(0, uvOut.data(), 2));
    // Two floats per vertex put the u of vertex 3 at entry 6.
    EXPECT_EQ(1.0f, uvOut[6]);
    EXPECT_NE(0u, mesh->GetFlags() & Mesh::kVertexDataDirty);
    EXPECT_NE(0u, mesh->GetFlags() & Mesh::kIndexDataDirty);
    // It survives the stored form.
    const dynamic_array<uint8_t> bytes = WriteMeshSer<false>(*mesh);
    MeshSerHolder again;
    EXPECT_TRUE(ReadMeshSer(*again, bytes, kMeshSerStreamed));
    ExpectMeshSerSameStoredFields(*mesh, *again);

    // Indices past the vertices and missing positions are refused; the mesh is unchanged.
    const uint16_t bad[] = {0, 1, 4};
    // Index 4 is one past the last of the four vertices. The call has to be refused before
    // anything is written, as the old counts below confirm.
    logcapture::Lines().clear();
    EXPECT_FALSE(SetMeshTriangles(*mesh, positions, normals, uv, 4, bad, 3));
    EXPECT_TRUE(logcapture::Has("past the 4 vertices"));
    EXPECT_FALSE(SetMeshTriangles(*mesh, nullptr, nullptr, nullptr, 4, indices, 6));
    EXPECT_EQ(6u, mesh->GetSubMeshFast(0).indexCount);
    EXPECT_EQ(4u, mesh->GetVertexCount());
}

TEST(MeshSerialization, MeshFilterReadsItsReferenceUnderTheOldName)
{
    gotest::EnsureGameObjectClasses();
    classtest::EnsureClasses<MeshFilter>();
    // Lets the tolerant reader accept stored data named "m_LodMesh" for the member "m_Mesh" of
    // this class.
    RegisterAllowNameConversion(MeshFilter::GetClassStringStatic(), "m_LodMesh", "m_Mesh");
    MeshSerHolder mesh;
    auto* source = static_cast<MeshFilter*>(
        Object::Produce(MeshFilter::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    auto* target = static_cast<MeshFilter*>(
        Object::Produce(MeshFilter::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    source->SetSharedMesh(PPtr<Mesh>(mesh.mesh));

    TypeTree tree;
    BuildTypeTreeForObject(*source, tree, 0);
    const TypeTreeIterator field = MeshSerChild(tree.Root(), "m_Mesh");
    // Asserted because the node index is used below to change the tree.
    ASSERT_FALSE(field.IsNull());
    EXPECT_STREQ("PPtr<Mesh>", field.Type());
    EXPECT_NE(0u, field.GetNode().m_MetaFlag & kDebugPropertyMask);
    // Renames the field in the tree only. The stored bytes hold no names, so data written today
    // together with this tree looks like data from the older layout.
    tree.GetNodes()[field.GetNodeIndex()].m_NameStrOffset = tree.InternString("m_LodMesh");

    const dynamic_array<uint8_t> bytes = WriteMeshSer<false>(*source);
    // Only a tolerant read goes by names; a streamed one would succeed without testing the
    // conversion.
    EXPECT_TRUE(ReadMeshSer(*target, bytes, kMeshSerTolerant, &tree));
    EXPECT_EQ(mesh->GetInstanceID(), target->GetSharedMesh().GetInstanceID());
    // Both filters go while the mesh they refer to is still alive; its holder destroys it at the
    // end of the scope.
    Object::DestroySingleObject(source);
    Object::DestroySingleObject(target);
}
