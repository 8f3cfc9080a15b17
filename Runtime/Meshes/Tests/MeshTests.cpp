// Mesh data model: sharing and unsharing of the geometry block, the dirty flags and the
// notifications to users, channel layout and conversion, stream copies with their checks,
// colour byte order, sub-mesh queries and the renderer rules.

#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"

#include "Runtime/Meshes/Tests/MeshTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace
{
// The list is one static shared by the handler and the tests. It outlives a test, so each check
// clears it before the step it measures.
std::vector<std::string>& MeshTestReceived()
{
    static std::vector<std::string> received;
    return received;
}

// An entry reads "tag:message name", and gains ":no-mesh" when the message does not carry a
// non-null pointer typed as Mesh. Comparing with "user:OnDidModifyMesh" therefore checks the
// payload as well as the delivery.
void MeshTestOnMessage(void* receiver, int messageID, MessageData& data)
{
    // The cast holds because the handler is registered only for a class whose objects the test
    // creates as TestComponent.
    auto* component = static_cast<gotest::TestComponent*>(receiver);
    const bool fromMesh = data.type == Mesh::GetClassIDStatic() && data.GetDataPtr<Mesh>() != nullptr;
    MeshTestReceived().push_back(component->Tag() + ":" +
                                 Zelva::GameObject::GetMessageHandler().MessageIDToName(messageID) +
                                 (fromMesh ? "" : ":no-mesh"));
}

Mesh* NewTestMesh()
{
    return meshtest::NewMesh();
}

// Owns one mesh for the length of a scope. The destructor also runs when a failed ASSERT returns
// early from the test.
struct MeshTestHolder
{
    Mesh* mesh = NewTestMesh();
    ~MeshTestHolder() { Object::DestroySingleObject(mesh); }
};

// A mesh with positions 0..n-1 along x and the given extra channels, in the default layout.
void FillTestPositions(Mesh& mesh, uint32_t vertexCount, uint32_t extraChannels)
{
    // Bit 0 is forced on so that there is a position channel to write below. The layout is taken
    // from the mesh as it is now: a skin or blend shape added later changes the stored vertices
    // only when they are laid out again.
    mesh.GetVertexData().ResizeWithChannels(vertexCount, 1u | extraChannels, 0, mesh.CalculateStreamsLayout(),
                                            kVertexChannelsDefault);
    std::vector<Vector3f> positions;
    for (uint32_t i = 0; i < vertexCount; ++i)
        positions.push_back(Vector3f(float(i), 0.5f, -1.0f));
    // The source is tightly packed, so its stride is the size of one vector. With four vertices
    // the last one reads (3, 0.5, -1).
    mesh.WriteChannel(kShaderChannelVertex, positions.data(), sizeof(Vector3f), 0, vertexCount);
}

void SetTestSubMeshes(Mesh& mesh, const std::vector<SubMesh>& subs)
{
    // Clearing first also drops the empty sub-mesh that a new mesh starts with, so counts come
    // from the given list alone.
    mesh.GetSubMeshes().clear();
    for (const SubMesh& s : subs)
        mesh.GetSubMeshes().push_back(s);
}

// firstByte is an offset in bytes, not an index number: with 16-bit indices, a range starting at
// index 6 has firstByte 12. Fields not set here keep the defaults of SubMesh.
SubMesh MakeTestSubMesh(GfxPrimitiveType topology, uint32_t indexCount, uint32_t firstByte = 0)
{
    SubMesh sub;
    sub.topology = topology;
    sub.indexCount = indexCount;
    sub.firstByte = firstByte;
    return sub;
}

void SetTestIndices(Mesh& mesh, const std::vector<uint16_t>& indices)
{
    dynamic_array<uint8_t>& buffer = mesh.GetIndexBuffer();
    // The buffer is sized in bytes, two for each index.
    buffer.resize_initialized(indices.size() * 2, 0);
    // An empty vector may return a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!indices.empty())
        std::memcpy(buffer.data(), indices.data(), indices.size() * 2);
}
} // namespace

TEST(Mesh, NewMeshState)
{
    MeshTestHolder h;
    Mesh& mesh = *h.mesh;
    EXPECT_EQ(mesh.GetClassID(), 43);
    // Both parts start out dirty although there is no geometry yet, so tests that look at single
    // flags call ClearDirtyFlags first.
    EXPECT_EQ(mesh.GetFlags(), uint32_t(Mesh::kVertexDataDirty | Mesh::kIndexDataDirty));
    EXPECT_EQ(mesh.GetSubMeshCount(), 1u);
    EXPECT_EQ(mesh.GetSubMeshFast(0).indexCount, 0u);
    EXPECT_EQ(mesh.GetVertexCount(), 0u);
    EXPECT_FALSE(mesh.HasVertexData());
    EXPECT_TRUE(mesh.GetIsReadable());
    EXPECT_EQ(mesh.GetMeshCompression(), 0);
    EXPECT_EQ(mesh.GetMaxBoneIndexCache(), -1);
    EXPECT_EQ(mesh.GetInternalMeshID(), 0u);
    // The mesh itself is the one holder of its geometry block.
    EXPECT_EQ(mesh.GetSharedMeshData().GetRefCount(), 1);
    EXPECT_EQ(mesh.GetRuntimeMemorySize(), 0);
    EXPECT_EQ(mesh.GetLocalAABB().GetExtent().x, 0.0f);
}

TEST(Mesh, PrimitiveAndTriangleCounts)
{
    MeshTestHolder h;
    Mesh& mesh = *h.mesh;
    struct Case
    {
        GfxPrimitiveType topology;
        uint32_t indices;
        uint32_t primitives;
    };
    // A quad counts as two triangles and incomplete primitives are dropped: 6 quad indices give 6
    // / 4 = 1 quad, so 2, and 7 triangle indices give 2. A triangle strip gives n - 2 and a line
    // strip n - 1, but not less than 0; without that floor, 0 or 2 strip indices would wrap around
    // or go wrong in unsigned arithmetic.
    const Case cases[] = {
        {kPrimitiveTriangleStrip, 2, 0}, {kPrimitiveQuads, 6, 2},      {kPrimitiveTriangles, 7, 2},
        {kPrimitiveTriangleStrip, 5, 3}, {kPrimitiveLines, 5, 2},      {kPrimitiveLineStrip, 1, 0},
        {kPrimitiveLineStrip, 4, 3},     {kPrimitivePoints, 9, 9},     {kPrimitiveQuads, 8, 4},
        {kPrimitiveTriangleStrip, 0, 0}, {kStoredTopologyUnknown, 12, 0},
    };
    for (const Case& c : cases)
    {
        SetTestSubMeshes(mesh, {MakeTestSubMesh(c.topology, c.indices)});
        EXPECT_EQ(mesh.GetPrimitiveCount(), c.primitives) << c.topology << " " << c.indices;
    }
    SetTestSubMeshes(mesh, {MakeTestSubMesh(kPrimitiveTriangles, 6), MakeTestSubMesh(kPrimitiveQuads, 6)});
    // The sum runs over both sub-meshes: 6 / 3 = 2 triangles, plus one whole quad counted as 2.
    EXPECT_EQ(mesh.GetPrimitiveCount(), 4u);
    // One bit is set for each topology in use, here bits 0 and 2.
    EXPECT_EQ(mesh.GetTopologyMask(), 0x5u);
    EXPECT_TRUE(mesh.HasTopology(kPrimitiveQuads));
    EXPECT_FALSE(mesh.HasTopology(kPrimitiveLines));

    // Triangles: 6 indices; strip 0 1 1 2 3 4: (0,1,1) and (1,1,2) degenerate, (1,2,3) and (2,3,4)
    // count; lines and points count nothing.
    SetTestIndices(mesh, {0, 1, 2, 2, 1, 3, 0, 1, 1, 2, 3, 4, 0, 1, 2, 3});
    // Offsets follow from two bytes an index: the strip starts after 6 indices at byte 12, the
    // lines after 12 indices at byte 24. Lines and points share the last four indices.
    SetTestSubMeshes(
        mesh, {MakeTestSubMesh(kPrimitiveTriangles, 6, 0), MakeTestSubMesh(kPrimitiveTriangleStrip, 6, 12),
               MakeTestSubMesh(kPrimitiveLines, 4, 24), MakeTestSubMesh(kPrimitivePoints, 4, 24)});
    // Two triangles from the list and two from the strip. Unlike GetPrimitiveCount, this reads the
    // indices, which is how it can leave out degenerate triangles.
    EXPECT_EQ(mesh.CalculateTriangleCount(), 4u);
    // A strip that claims more indices than the buffer holds is read only inside it.
    SetTestSubMeshes(mesh, {MakeTestSubMesh(kPrimitiveTriangleStrip, 1000, 24)});
    // The buffer has 16 indices, or 32 bytes, so four remain from byte 24: 0 1 2 3, which make two
    // triangles.
    EXPECT_EQ(mesh.CalculateTriangleCount(), 2u);
}

TEST(Mesh, StreamsLayout)
{
    MeshTestHolder h;
    Mesh& mesh = *h.mesh;
    FillTestPositions(mesh, 4, 0x02);
    VertexStreamsLayout plain = mesh.CalculateStreamsLayout();
    // Without a skin, colours or blend shapes, all eight channels are assigned to stream 0,
    // whether or not the mesh has them.
    EXPECT_EQ(plain.channelMasks[0], 0xFFu);
    EXPECT_EQ(plain.channelMasks[1], 0u);

    // With a skin the hot/cold split, even without tangents or colours.
    mesh.GetSkin().resize_initialized(4, BoneInfluence());
    const VertexStreamsLayout skinned = mesh.CalculateStreamsLayout();
    // 0x83 holds bits 0, 1 and 7, and 0x7C holds bits 2 to 6. Together they cover the eight
    // channels with no overlap, so no channel is lost or stored twice.
    const uint32_t expected[4] = {0x83, 0x7C, 0, 0};
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(skinned.channelMasks[s], expected[s]) << s;

    // Adding a colour re-lays the vertices: stream 1 starts 16-byte aligned, positions stay.
    mesh.CreateDefaultFormatChannel(kShaderChannelColor);
    // Each stream gets the layout mask cut down to the channels present (0x07): 0x83 gives 0x03
    // and 0x7C gives 0x04. Stream 0 takes 12 + 12 = 24 bytes a vertex, so four vertices end at
    // byte 96, already a multiple of 16, and the 4-byte colours start there.
    const VertexData& data = mesh.GetVertexData();
    EXPECT_EQ(data.GetStream(0).channelMask, 0x03u);
    EXPECT_EQ(data.GetStream(0).stride, 24u);
    EXPECT_EQ(data.GetStream(1).channelMask, 0x04u);
    EXPECT_EQ(data.GetStream(1).offset, 96u);
    EXPECT_EQ(data.GetStream(1).stride, 4u);
    EXPECT_EQ(mesh.GetVertexSize(), 28u);
    EXPECT_EQ(data.GetDataSize() % 16, 0u);
    std::vector<Vector3f> positions(4);
    ASSERT_TRUE(mesh.ExtractVertexArray(positions.data()));
    EXPECT_EQ(positions[3].x, 3.0f);
    EXPECT_EQ(positions[3].z, -1.0f);

    // A blend-shape channel alone also asks for the split.
    mesh.GetSkin().clear();
    // The colour channel is still present after the skin is gone, and it alone keeps bit 2 out of
    // stream 0: 0xFF without 0x04 is 0xFB.
    EXPECT_EQ(mesh.CalculateStreamsLayout().channelMasks[0], 0xFBu);
    mesh.GetBlendShapeData().channels.push_back(BlendShapeChannel());
    EXPECT_EQ(mesh.CalculateStreamsLayout().channelMasks[0], 0x83u);
}

TEST(Mesh, DynamicBatchingHoldsUpTo300Vertices)
{
    MeshTestHolder h;
    Mesh& mesh = *h.mesh;
    for (uint32_t count : {0u, 299u, 300u, 301u})
    {
        // The small sub-mesh comes first, so a check that looked only at sub-mesh 0 would accept
        // 301 and fail here. The limit is inclusive.
        SubMesh small = MakeTestSubMesh(kPrimitiveTriangles, 3);
        small.vertexCount = 3;
        SubMesh sized = MakeTestSubMesh(kPrimitiveTriangles, 3);
        sized.vertexCount = count;
        SetTestSubMeshes(mesh, {small, sized});
        EXPECT_EQ(mesh.IsSuitableSizeForDynamicBatching(), count <= 300) << count;
    }
}

TEST(Mesh, UnsharedCopyIsIndependent)
{
    MeshTestHolder h;
    Mesh& mesh = *h.mesh;
    FillTestPositions(mesh, 3, 0);
    SetTestIndices(mesh, {0, 1, 2});
    mesh.GetSkin().resize_initialized(3, BoneInfluence());

    // Acquiring adds a reference that this test has to give back with Release at the end. With two
    // holders, UnshareMeshData must copy; the old block then stays alive through this reference
    // alone.
    SharedMeshGeometry* held = mesh.AcquireSharedMeshData();
    EXPECT_EQ(held->GetRefCount(), 2);
    mesh.UnshareMeshData();
    EXPECT_NE(&mesh.GetSharedMeshData(), held);
    EXPECT_EQ(held->GetRefCount(), 1);
    EXPECT_EQ(mesh.GetSharedMeshData().GetRefCount(), 1);

    const Vector3f moved(9.0f, 9.0f, 9.0f);
    // Writes one vertex, starting at vertex 1. This and the next two writes touch each part of the
    // block, vertices, indices and skin, so that a part still shared would show up in the held
    // block.
    mesh.WriteChannel(kShaderChannelVertex, &moved, sizeof(moved), 1, 1);
    mesh.GetIndexBuffer()[0] = 7;
    mesh.GetSkin()[0].weight[0] = 1.0f;

    std::vector<Vector3f> positions(3);
    ASSERT_TRUE(mesh.ExtractVertexArray(positions.data()));
    EXPECT_EQ(positions[1].x, 9.0f);
    Vector3f heldPosition;
    // Positions are the only channel, so the stride is 12 and byte 12 is the x of vertex 1, which
    // was filled with 1.
    std::memcpy(&heldPosition, held->m_VertexData.GetDataPtr() + 12, sizeof(heldPosition));
    EXPECT_EQ(heldPosition.x, 1.0f);
    EXPECT_EQ(held->m_IndexBuffer[0], 0);
    EXPECT_EQ(held->m_Skin[0].weight[0], 0.0f);
    EXPECT_EQ(held->m_Skin.size(), 3u);

    // Unsharing a block nobody else holds keeps it.
    const SharedMeshGeometry* own = &mesh.GetSharedMeshData();
    mesh.UnshareMeshData();
    EXPECT_EQ(&mesh.GetSharedMeshData(), own);
    // Gives back the reference from AcquireSharedMeshData, the last one on the old block.
    held->Release();
}

TEST(Mesh, GetVertexDataChecksBeforeCopying)
{
    MeshTestHolder h;
    Mesh& mesh = *h.mesh;
    FillTestPositions(mesh, 4, 0x02);
    const uint32_t stride = mesh.GetVertexData().GetStream(0).stride;
    ASSERT_EQ(stride, 24u);

    struct Case
    {
        size_t elementSize;
        size_t count;
        int stream;
        const char* message;
    };
    // The messages show the order of the checks: stream index, then element size, then count.
    // Stream 1 is a valid index but holds no channels, so its stride is 0 and the element size is
    // what fails.
    const Case cases[] = {
        {24, 4, 4, "stream index 4 is out of range"},
        {24, 4, -1, "stream index -1 is out of range"},
        {12, 4, 0, "Array in GetVertexData() has wrong element size. Got 12 but expected 24."},
        {24, 5, 0, "Array in GetVertexData() has wrong size. Got 5 but expected 4."},
        {24, 4, 1, "Array in GetVertexData() has wrong element size. Got 24 but expected 0."},
    };
    for (const Case& c : cases)
    {
        // The buffer is filled with a marker and is larger than the 96 bytes of vertex data, so a
        // copy made before or despite a failed check changes the count of markers.
        std::vector<uint8_t> out(256, 0xAB);
        // Cleared for each case, so that a message logged by an earlier one cannot satisfy the
        // check.
        logcapture::Lines().clear();
        EXPECT_FALSE(mesh.GetVertexData(out.data(), c.elementSize, c.count, c.stream)) << c.message;
        EXPECT_TRUE(logcapture::Has(c.message)) << c.message;
        EXPECT_EQ(std::count(out.begin(), out.end(), 0xAB), 256) << c.message;
    }

    // Reading vertices must leave the flags as they were.
    const uint32_t flagsBefore = mesh.GetFlags();
    std::vector<uint8_t> out(96, 0);
    logcapture::Lines().clear();
    ASSERT_TRUE(mesh.GetVertexData(out.data(), 24, 4, 0));
    EXPECT_TRUE(logcapture::Lines().empty());
    // Stream 0 starts the vertex block and is the only one in use, so the copy equals the first 4
    // * 24 bytes.
    EXPECT_EQ(std::memcmp(out.data(), mesh.GetVertexDataPointer(), 96), 0);
    EXPECT_EQ(mesh.GetFlags(), flagsBefore);
}

TEST(Mesh, SetChannelsDirtyMarksAndNotifies)
{
    // The unary plus turns the captureless lambda into a plain function pointer.
    gotest::RegisterMessageHandlersWith(
        +[]
        {
            Zelva::GameObject::RegisterMessageHandler(gotest::kTestComponentA, kDidModifyMesh,
                                                      &MeshTestOnMessage, 0);
            Zelva::GameObject::RegisterMessageHandler(gotest::kTestComponentA, kDidDeleteMesh,
                                                      &MeshTestOnMessage, 43);
        });
    MeshTestReceived().clear();

    gotest::TestComponent* user = gotest::NewComponent(gotest::kTestComponentA, "user");
    // No handler is registered for this component's class here. It is linked as a user all the
    // same, to show that it gets no message and is still unlinked at clean-up.
    gotest::TestComponent* deaf = gotest::NewComponent(gotest::kTestComponentB, "deaf");
    {
        MeshTestHolder h;
        Mesh& mesh = *h.mesh;
        // The nodes are declared after the holder, so they go before the mesh does, and the
        // components they point to are destroyed only after this block.
        ListNode<Object> userNode(user), deafNode(deaf);
        mesh.AddObjectUser(userNode);
        mesh.AddObjectUser(deafNode);
        mesh.ClearDirtyFlags();
        mesh.GetCachedBonesBoundsStorage().push_back(MinMaxAABB());

        struct Case
        {
            uint32_t mask;
            bool indices;
            uint32_t flags;
            bool dropsCaches;
        };
        // Bit 0 of the mask, positions, or changed indices drop the cached bone bounds, while
        // another channel such as 0x02 only marks the vertices. A call with nothing changed sets
        // no flag but still notifies the users.
        const Case cases[] = {
            {0, false, 0, false},
            {0x02, false, Mesh::kVertexDataDirty, false},
            {0, true, Mesh::kIndexDataDirty, true},
            {0x01, false, Mesh::kVertexDataDirty, true},
        };
        for (const Case& c : cases)
        {
            mesh.ClearDirtyFlags();
            // The cache needs an entry before each case, or an empty one would look as if the call
            // had dropped it.
            if (mesh.GetCachedBonesBoundsStorage().empty())
                mesh.GetCachedBonesBoundsStorage().push_back(MinMaxAABB());
            MeshTestReceived().clear();
            mesh.SetChannelsDirty(c.mask, c.indices);
            EXPECT_EQ(mesh.GetFlags(), c.flags) << c.mask << c.indices;
            EXPECT_EQ(mesh.GetCachedBonesBoundsStorage().empty(), c.dropsCaches) << c.mask << c.indices;
            EXPECT_EQ(MeshTestReceived(), std::vector<std::string>{"user:OnDidModifyMesh"})
                << c.mask << c.indices;
        }
        // Marking never clears: a second call with nothing keeps both bits.
        mesh.SetChannelsDirty(0x01, true);
        mesh.SetChannelsDirty(0, false);
        EXPECT_EQ(mesh.GetFlags(), uint32_t(Mesh::kVertexDataDirty | Mesh::kIndexDataDirty));

        // Clean-up tells the users once and unlinks them.
        MeshTestReceived().clear();
        mesh.MainThreadCleanup();
        EXPECT_EQ(MeshTestReceived(), std::vector<std::string>{"user:OnDidModifyMeshDelete"});
        EXPECT_FALSE(userNode.IsInList());
        EXPECT_FALSE(deafNode.IsInList());
        EXPECT_TRUE(mesh.GetObjectUserList().empty());
    }
    Object::DestroySingleObject(user);
    Object::DestroySingleObject(deaf);
}

TEST(Mesh, ChannelResizeConvertsAndKeepsData)
{
    MeshTestHolder h;
    Mesh& mesh = *h.mesh;
    FillTestPositions(mesh, 3, 0);
    // A half-float uv0 of dimension 2, then values written through the channel.
    mesh.CreateCustomFormatChannel(kShaderChannelTexCoord0, kChannelFormatFloat16, 2);
    EXPECT_EQ(mesh.GetChannelType(kShaderChannelTexCoord0),
              (ChannelFormatDimension{kChannelFormatFloat16, 2}));
    // 12 bytes of position plus two 2-byte halves.
    EXPECT_EQ(mesh.GetVertexSize(), 16u);
    const uint16_t halves[6] = {0x3C00, 0x3800, 0xBC00, 0x0000, 0x4000, 0x3400}; // 1, .5, -1, 0, 2, .25
    mesh.WriteChannel(kShaderChannelTexCoord0, halves, 4, 0, 3);
    // The typed float iterators do not read half data.
    EXPECT_TRUE(mesh.GetUvBegin(0) == mesh.GetUvEnd(0));
    EXPECT_EQ(mesh.GetUvBegin(0).GetPointer(), nullptr);
    // Extraction writes three floats for each vertex, so the missing third component of a
    // two-dimensional uv comes out as 0.
    float uvs[9];
    ASSERT_TRUE(mesh.ExtractUvArray(0, uvs, 3));
    const float expectedUv[9] = {1.0f, 0.5f, 0.0f, -1.0f, 0.0f, 0.0f, 2.0f, 0.25f, 0.0f};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(uvs[i], expectedUv[i]) << i;

    // A device without half-float vertices: uv0 becomes float and keeps its values.
    GraphicsCaps& caps = GetGraphicsCaps();
    const bool hadHalves = caps.hasVertexHalfFloats;
    // The caps object is shared by the whole program, so the old value goes back right after the
    // call, before an ASSERT can leave the test.
    caps.hasVertexHalfFloats = false;
    mesh.UpdateVertexFormat();
    caps.hasVertexHalfFloats = hadHalves;
    EXPECT_EQ(mesh.GetChannelType(kShaderChannelTexCoord0), (ChannelFormatDimension{kChannelFormatFloat, 2}));
    ASSERT_FALSE(mesh.GetUvBegin(0) == mesh.GetUvEnd(0));
    EXPECT_EQ(mesh.GetUvBegin(0)[2].y, 0.25f);
    EXPECT_EQ(mesh.GetVertexBegin()[2].x, 2.0f);

    mesh.RemoveChannel(kShaderChannelTexCoord0);
    EXPECT_FALSE(mesh.HasChannel(kShaderChannelTexCoord0));
    EXPECT_EQ(mesh.GetAvailableChannels(), 0x01u);
    EXPECT_EQ(mesh.GetVertexBegin()[1].x, 1.0f);
    // Without normals the call fails before it needs its destination, so null is accepted here.
    EXPECT_FALSE(mesh.ExtractNormalArray(nullptr));

    // Growing the vertex count keeps old vertices and zeroes new ones; 0 frees the block.
    VertexData& data = mesh.GetVertexData();
    // A channel mask of 0 adds nothing and removes nothing: the positions are carried over.
    data.ResizeWithChannels(5, 0, 0, kVertexStreamsDefault, kVertexChannelsDefault);
    EXPECT_EQ(mesh.GetVertexBegin()[2].x, 2.0f);
    EXPECT_EQ(mesh.GetVertexBegin()[4].y, 0.0f);
    data.ResizeWithChannels(0, 0, 0, kVertexStreamsDefault, kVertexChannelsDefault);
    EXPECT_FALSE(mesh.HasVertexData());
    // The position channel stays declared with no vertices left, so the channel mask alone does
    // not tell whether there is data.
    EXPECT_EQ(mesh.GetAvailableChannels(), 0x01u);
}

TEST(Mesh, VertexColourByteOrder)
{
    MeshTestHolder h;
    Mesh& mesh = *h.mesh;
    GraphicsCaps& caps = GetGraphicsCaps();
    const bool hadOrder = caps.usesOtherColorByteOrder;

    // No colour channel: the flag is cleared whatever the device wants.
    FillTestPositions(mesh, 2, 0);
    // Set by hand to build the state of a flag without colours to match it.
    mesh.SetVertexColorsSwizzled(true);
    caps.usesOtherColorByteOrder = true;
    mesh.SwizzleVertexColorsIfNeeded(true);
    EXPECT_FALSE(mesh.GetVertexColorsSwizzled());

    mesh.CreateDefaultFormatChannel(kShaderChannelColor);
    const ColorRGBA32 colours[2] = {ColorRGBA32(10, 20, 30, 40), ColorRGBA32(1, 2, 3, 4)};
    mesh.WriteChannel(kShaderChannelColor, colours, 4, 0, 2);
    mesh.SwizzleVertexColorsIfNeeded(true);
    // The second call must do nothing. Swapping again would bring back the original order while
    // the flag said otherwise.
    mesh.SwizzleVertexColorsIfNeeded(true);
    EXPECT_TRUE(mesh.GetVertexColorsSwizzled());
    // Red and blue change places and alpha stays: (10, 20, 30, 40) is stored as (30, 20, 10, 40).
    EXPECT_EQ(mesh.GetColorBegin()[0].GetUInt32(), ColorRGBA32(30, 20, 10, 40).GetUInt32());
    // Extraction gives the colours as written.
    ColorRGBA32 extracted[2];
    ColorRGBAf extractedFloat[2];
    // Both overloads undo the swap in their output only; the stored colours stay swapped until the
    // explicit call below.
    ASSERT_TRUE(mesh.ExtractColorArray(extracted));
    ASSERT_TRUE(mesh.ExtractColorArray(extractedFloat));
    EXPECT_EQ(extracted[1].GetUInt32(), colours[1].GetUInt32());
    EXPECT_FLOAT_EQ(extractedFloat[0].r, 10.0f / 255.0f);

    mesh.UnswizzleVertexColors(true);
    EXPECT_FALSE(mesh.GetVertexColorsSwizzled());
    EXPECT_EQ(mesh.GetColorBegin()[0].GetUInt32(), colours[0].GetUInt32());
    EXPECT_EQ(mesh.GetColorBegin()[1].GetUInt32(), colours[1].GetUInt32());
    caps.usesOtherColorByteOrder = hadOrder;
}

TEST(Mesh, TexCoordPreference)
{
    MeshTestHolder h;
    Mesh& mesh = *h.mesh;
    FillTestPositions(mesh, 1, 0);
    EXPECT_EQ(mesh.GetPreferredTexCoordChannel(kShaderChannelTexCoord2), -1);
    EXPECT_EQ(mesh.GetPreferredTexCoordChannel(kShaderChannelVertex), -1);
    mesh.CreateDefaultFormatChannel(kShaderChannelTexCoord0);
    struct Case
    {
        int asked;
        int answer;
    };
    // The missing uv2 falls back to uv0, and uv0 answers for itself. Colour gets -1 even though
    // uv0 exists, so the fallback does not simply take whichever tex coord is there.
    for (const Case& c :
         {Case{kShaderChannelTexCoord2, kShaderChannelTexCoord0}, Case{kShaderChannelColor, -1},
          Case{kShaderChannelTexCoord0, kShaderChannelTexCoord0}})
        EXPECT_EQ(mesh.GetPreferredTexCoordChannel(c.asked), c.answer) << c.asked;
    mesh.CreateDefaultFormatChannel(kShaderChannelTexCoord1);
    EXPECT_EQ(mesh.GetTexCoordChannelForAlbedo(), kShaderChannelTexCoord0);
    EXPECT_EQ(mesh.GetTexCoordChannelForBakedGI(), kShaderChannelTexCoord1);
    EXPECT_EQ(mesh.GetTexCoordChannelForRealtimeGI(), kShaderChannelTexCoord1);
    // With two sets present the tangent channel leads to uv1, not to the first one found from uv0
    // up.
    EXPECT_EQ(mesh.GetPreferredTexCoordChannel(kShaderChannelTangent), kShaderChannelTexCoord1);
}

TEST(Mesh, SubMeshQueries)
{
    MeshTestHolder h;
    Mesh& mesh = *h.mesh;
    SetTestIndices(mesh, {0, 1, 2, 3, 0x0102, 5});
    SubMesh quads = MakeTestSubMesh(kPrimitiveQuads, 4, 0);
    quads.triangleListFirstByte = 12;
    quads.triangleListIndexCount = 6;
    quads.extraWord = 77;
    // Byte 4 is index 2 of the buffer. The strip's four indices run up to byte 12, the end of the
    // buffer, where the third sub-mesh starts.
    SubMesh strip = MakeTestSubMesh(kPrimitiveTriangleStrip, 4, 4);
    strip.triangleListFirstByte = 40;
    strip.triangleListIndexCount = 6;
    SetTestSubMeshes(mesh, {quads, strip, MakeTestSubMesh(kPrimitiveTriangles, 3, 12)});

    // A sub-mesh index past the end is clamped to the last one, so 7 and 9 both lead to sub-mesh
    // 2.
    EXPECT_EQ(mesh.GetSubMeshIndex(7), 2u);
    EXPECT_EQ(mesh.GetSubMesh(9).firstByte, 12u);
    EXPECT_EQ(mesh.GetSubMeshBuffer16(1)[0], 2);
    // A range that starts at the end of the buffer has nothing to point to and gives null.
    EXPECT_EQ(mesh.GetSubMeshBuffer16(2), nullptr);
    // Counted from the buffer, 12 bytes / 2, and not from the sub-meshes, whose counts add up to
    // 11.
    EXPECT_EQ(mesh.GetTotalIndexCount(), 6u);
    EXPECT_EQ(mesh.GetSubMeshBufferByteSize(1), 8u);

    // The second argument chooses between a sub-mesh's own indices and its triangle list, and
    // works in opposite ways for the two topologies: false turns quads into triangles and keeps
    // strips, true keeps quads and turns strips into triangles.
    const DrawBuffersRange quadPlain = mesh.GetSubMeshDrawBuffersRange(0, false);
    EXPECT_EQ(quadPlain.topology, kPrimitiveTriangles);
    EXPECT_EQ(quadPlain.firstIndexByte, 12u);
    EXPECT_EQ(quadPlain.indexCount, 6u);
    EXPECT_EQ(mesh.GetSubMeshDrawBuffersRange(0, true).topology, kPrimitiveQuads);
    EXPECT_EQ(mesh.GetSubMeshDrawBuffersRange(1, false).topology, kPrimitiveTriangleStrip);
    const DrawBuffersRange stripTess = mesh.GetSubMeshDrawBuffersRange(1, true);
    EXPECT_EQ(stripTess.topology, kPrimitiveTriangles);
    EXPECT_EQ(stripTess.firstIndexByte, 40u);

    // Every index must be below the vertex count. The largest in the mesh is 0x0102, so 0x0103
    // vertices suffice and 0x0102 do not. A null list means the mesh's own indices; the list below
    // has 4 as its largest and needs 5.
    EXPECT_TRUE(mesh.ValidateVertexCount(0x0103, nullptr, 0));
    EXPECT_FALSE(mesh.ValidateVertexCount(0x0102, nullptr, 0));
    const uint16_t own[3] = {0, 4, 2};
    EXPECT_TRUE(mesh.ValidateVertexCount(5, own, 3));
    EXPECT_FALSE(mesh.ValidateVertexCount(4, own, 3));

    mesh.ByteSwapIndices();
    EXPECT_EQ(mesh.GetSubMeshBuffer16(0)[1], 0x0100);
    // The pointer runs on through the whole buffer, so entry 4 lies past the four indices of
    // sub-mesh 0 and is the fifth index, 0x0102 with its bytes swapped.
    EXPECT_EQ(mesh.GetSubMeshBuffer16(0)[4], 0x0201);
}

// The ID is 0 until the first AwakeFromLoad, survives a second one unchanged, and returns to 0 in
// MainThreadCleanup.
TEST(Mesh, LoadedMeshHoldsAUniqueInternalID)
{
    MeshTestHolder a, b;
    a.mesh->AwakeFromLoad(kDefaultAwakeFromLoad);
    b.mesh->AwakeFromLoad(kDefaultAwakeFromLoad);
    const uint32_t first = a.mesh->GetInternalMeshID();
    EXPECT_NE(first, 0u);
    EXPECT_NE(b.mesh->GetInternalMeshID(), 0u);
    EXPECT_NE(b.mesh->GetInternalMeshID(), first);
    a.mesh->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(a.mesh->GetInternalMeshID(), first);
    a.mesh->MainThreadCleanup();
    EXPECT_EQ(a.mesh->GetInternalMeshID(), 0u);
}

TEST(Mesh, NormalsAndTangentsThroughAMatrix)
{
    Matrix3x3f scale;
    scale.SetScale(Vector3f(2.0f, 0.5f, 1.0f));
    const Vector3f n = TransformMeshNormal(scale, Vector3f(0.6f, 0.0f, 0.8f));
    EXPECT_NEAR(Magnitude(n), 1.0f, 1e-6f);
    // The scaled vector is (1.2, 0, 0.8), with squared length 1.44 + 0.64, and is brought back to
    // length 1.
    EXPECT_NEAR(n.x, 1.2f / std::sqrt(1.2f * 1.2f + 0.64f), 1e-6f);

    // A normal the matrix flattens to (nearly) nothing becomes zero instead of a huge vector.
    Matrix3x3f flatten;
    flatten.SetScale(Vector3f(1.0f, 0.000001f, 1.0f));
    const Vector3f gone = TransformMeshNormal(flatten, Vector3f(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(gone.x, 0.0f);
    EXPECT_EQ(gone.y, 0.0f);
    EXPECT_EQ(gone.z, 0.0f);

    // y becomes 3 * 0.5 = 1.5 and is normalised to 1, while w passes through untouched by matrix
    // and normalisation.
    const Vector4f t = TransformMeshTangent(scale, Vector4f(0.0f, 3.0f, 0.0f, -1.0f));
    EXPECT_FLOAT_EQ(t.y, 1.0f);
    EXPECT_EQ(t.w, -1.0f);
}

TEST(Mesh, CleanupTellsIntermediateUsersAndUnlinksThem)
{
    // Static, because the lambda below has no captures. It keeps its contents between runs of the
    // test, hence the clear.
    static std::vector<std::pair<const void*, int>> seen;
    seen.clear();
    Mesh::SetIntermediateUserNotifier([](IntermediateRenderer& user, Mesh::IntermediateUserEvent event)
                                      { seen.emplace_back(&user, int(event)); });
    // The ints only supply two distinct addresses, and the notifier records nothing but the
    // address of its user.
    int first = 0, second = 0;
    ListNode<IntermediateRenderer> a(reinterpret_cast<IntermediateRenderer*>(&first));
    ListNode<IntermediateRenderer> b(reinterpret_cast<IntermediateRenderer*>(&second));
    {
        MeshTestHolder h;
        h.mesh->AddIntermediateUser(a);
        h.mesh->AddIntermediateUser(b);
        // Adding again moves the node to the end instead of listing it twice.
        h.mesh->AddIntermediateUser(a);
        EXPECT_EQ(h.mesh->GetIntermediateUserList().size_slow(), 2);
        h.mesh->MainThreadCleanup();
        EXPECT_FALSE(a.IsInList());
        EXPECT_FALSE(b.IsInList());
        EXPECT_EQ(h.mesh->GetFlags() & 3u, 3u);
    }
    // The notifier is shared by all meshes and has to be reset, or it would go on recording for
    // later tests.
    Mesh::SetIntermediateUserNotifier(nullptr);
    // Adding the first node again moved it behind the second, so the second is told first.
    const std::vector<std::pair<const void*, int>> expected = {{&second, Mesh::kIntermediateUserAssetDeleted},
                                                               {&first, Mesh::kIntermediateUserAssetDeleted}};
    EXPECT_EQ(seen, expected);
}
