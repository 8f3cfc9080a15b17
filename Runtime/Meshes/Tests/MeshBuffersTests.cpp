// Device copies of a mesh (vertex streams, index buffer with triangle-list copies of strips
// and quads, collecting one draw's buffers) and the immediate drawing helpers, against a
// device that records the calls.

#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/DrawUtil.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshBuffers.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"

#include "Runtime/Meshes/Tests/MeshTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// The buffer pointer tells uploads apart and must not be followed once the device has deleted that
// buffer. The size is in bytes. The flags are kept as the caller passed them: the tests expect 1
// for data passed by reference and 0 for data passed by value.
struct BufferUploadRecord
{
    const GfxBuffer* buffer;
    int size;
    uint32_t flags;
    std::vector<uint16_t> indices; // index uploads only
};

struct BufferDrawRecord
{
    IndexBuffer* indices;
    int streamCount;
    // The range is stored by value, so a test can read it after the draw call has returned.
    DrawBuffersRange range;
    VertexDeclaration* declaration;
};

// A dynamic vertex buffer that keeps the bytes of the last chunk and counts its draws.
class TextMeshRecordingVBO : public DynamicVBO
{
public:
    bool GetChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount, GfxPrimitiveType,
                  DynamicVBOChunkHandle& handle) override
    {
        // Both arrays get exactly the requested size and start zeroed: a stride of 12 with 3
        // vertices gives 36 bytes. The caller writes through the two pointers after this returns,
        // and they stay valid only until the next chunk resizes the arrays.
        vertices.assign(size_t(stride) * vertexCount, 0);
        indices.assign(indexCount, 0);
        chunkStride = stride;
        handle.vbPtr = vertices.data();
        handle.ibPtr = indices.data();
        return true;
    }
    // Nothing is freed or reset here, so that a test can still inspect the bytes after the draw.
    void ReleaseChunk(DynamicVBOChunkHandle&, uint32_t, uint32_t) override {}
    void DrawChunk(const DynamicVBOChunkHandle&, const ChannelAssigns&, VertexDeclaration*, uint32_t,
                   uint32_t, uint32_t, uint32_t, uint32_t) override
    {
        ++chunkDraws;
    }
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
    uint32_t chunkStride = 0;
    int chunkDraws = 0;
};

// Buffers whose contents a test can mark lost, as a threaded device does at a device reset;
// an update brings them back.
template <class Base> class LosableBuffer : public Base
{
public:
    bool IsContentsLost() const override { return lost; }
    bool lost = false;
};
// The recording device creates only these two buffer types, which is what makes its downcasts in
// the update calls valid.
typedef LosableBuffer<VertexBuffer> LosableVertexBuffer;
typedef LosableBuffer<IndexBuffer> LosableIndexBuffer;

// Records buffer traffic, draws and the view and world matrices.
class MeshBufferRecordingDevice : public GfxDevice
{
public:
    // Constructing the device installs it as the current one. The device it replaces is remembered
    // and comes back in the destructor, so devices must be destroyed in the reverse order of their
    // creation.
    MeshBufferRecordingDevice() { m_Previous = SetGfxDevice(this); }
    explicit MeshBufferRecordingDevice(GfxDeviceRenderer renderer) : GfxDevice(renderer)
    {
        m_Previous = SetGfxDevice(this);
    }
    DynamicVBO* CreateDynamicVBO() override
    {
        // Tests look into the buffer through this pointer. It stays null until a dynamic buffer is
        // asked for, so null also tells that no text was copied.
        textVBO = new TextMeshRecordingVBO();
        return textVBO;
    }
    ~MeshBufferRecordingDevice() override
    {
        // The clean-up has to run here and not in the base destructor, because by then virtual
        // calls would no longer reach the overrides of this class. The previous device is put back
        // only afterwards.
        OnDelete();
        SetGfxDevice(m_Previous);
    }
    VertexBuffer* CreateVertexBuffer() override
    {
        ++vertexBuffersCreated;
        return new LosableVertexBuffer();
    }
    void UpdateVertexBuffer(VertexBuffer* buffer, GfxBufferMode mode, GfxBufferMode secondMode, int size,
                            const void*, uint32_t flags) override
    {
        buffer->SetUpdateDescription(mode, secondMode, size_t(size));
        // A refill brings the contents back, so a buffer that still reports a loss was not
        // uploaded again.
        static_cast<LosableVertexBuffer*>(buffer)->lost = false;
        // Vertex bytes are not kept, only their size and flags, and the index list stays empty.
        vertexUploads.push_back({buffer, size, flags, {}});
    }
    void DeleteVertexBuffer(VertexBuffer* buffer) override
    {
        ++vertexBuffersDeleted;
        delete buffer;
    }
    IndexBuffer* CreateIndexBuffer() override { return new LosableIndexBuffer(); }
    void UpdateIndexBuffer(IndexBuffer* buffer, GfxBufferMode, GfxBufferMode, int size, const void* data,
                           uint32_t flags) override
    {
        static_cast<LosableIndexBuffer*>(buffer)->lost = false;
        // The size counts bytes and the indices are 16 bits wide, so 12 bytes give 6 entries. They
        // are copied at once, since the caller's array need not outlive the call.
        const uint16_t* words = static_cast<const uint16_t*>(data);
        indexUploads.push_back({buffer, size, flags, std::vector<uint16_t>(words, words + size / 2)});
    }
    void DeleteIndexBuffer(IndexBuffer* buffer) override { delete buffer; }
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsLayout&) override
    {
        // Formats are cached for the process: hand out one declaration that outlives devices.
        static VertexDeclaration shared;
        return &shared;
    }
    void DrawBuffers(IndexBuffer* indices, const VertexStreamSource*, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     const ChannelAssigns&) override
    {
        // One range per call is all this device records. With another count the test fails and the
        // function returns before it stores the draw.
        ASSERT_EQ(rangeCount, 1);
        draws.push_back({indices, streamCount, ranges[0], declaration});
        // The view is captured now because DrawUtil puts the old one back before the test can
        // look. Entry i belongs to draws[i], so a test that clears one list and reads the other by
        // index has to clear both.
        viewsAtDraw.push_back(view);
    }
    void DrawNullGeometry(GfxPrimitiveType, int vertexCount, int instanceCount) override
    {
        // The total over all instances is stored: 6 vertices in 1 instance are recorded as 6.
        nullDraws.push_back(vertexCount * instanceCount);
    }
    void DrawNullGeometryIndirect(GfxPrimitiveType, ComputeBufferID, uint32_t) override
    {
        // The counts of an indirect draw come from a buffer and are not known here, so -1 marks
        // such a draw.
        nullDraws.push_back(-1);
    }
    void SetWorldMatrix(const Matrix4x4f& m) override { world = m; }
    void SetViewMatrix(const Matrix4x4f& m) override { view = m; }
    const Matrix4x4f& GetWorldMatrix() const override { return world; }
    const Matrix4x4f& GetViewMatrix() const override { return view; }

    int vertexBuffersCreated = 0;
    int vertexBuffersDeleted = 0;
    std::vector<BufferUploadRecord> vertexUploads;
    std::vector<BufferUploadRecord> indexUploads;
    std::vector<BufferDrawRecord> draws;
    std::vector<Matrix4x4f> viewsAtDraw;
    std::vector<int> nullDraws;
    TextMeshRecordingVBO* textVBO = nullptr;
    Matrix4x4f world = Matrix4x4f::identity;
    Matrix4x4f view = Matrix4x4f::identity;

private:
    GfxDevice* m_Previous;
};

Mesh* NewBufferTestMesh()
{
    return meshtest::NewMesh();
}

// Destroys the mesh at the end of the scope. The tests declare the holder after the device, so the
// mesh goes first, while the recording device is still installed.
struct BufferTestMeshHolder
{
    Mesh* mesh = NewBufferTestMesh();
    ~BufferTestMeshHolder() { Object::DestroySingleObject(mesh); }
};

// Callers count in indices and the sub-mesh stores bytes, so a first index of 4 becomes byte 8.
// The triangle-list fields keep their defaults.
SubMesh BufferTestSubMesh(GfxPrimitiveType topology, uint32_t firstIndex, uint32_t indexCount)
{
    SubMesh sub;
    sub.topology = topology;
    sub.firstByte = firstIndex * 2;
    sub.indexCount = indexCount;
    sub.vertexCount = 4;
    return sub;
}

// Positions (and the given extra channels) for vertexCount vertices, the indices and sub-meshes.
void FillBufferTestMesh(Mesh& mesh, uint32_t vertexCount, uint32_t extraChannels,
                        const std::vector<uint16_t>& indices, const std::vector<SubMesh>& subs,
                        const VertexStreamsLayout& streams = kVertexStreamsDefault)
{
    // Bit 0, the position channel, is always added, so passing 0 for the extra channels still
    // gives a mesh with positions. Only the layout and the size are set; the helper writes no
    // vertex values.
    mesh.GetVertexData().ResizeWithChannels(vertexCount, 1u | extraChannels, 0, streams,
                                            kVertexChannelsDefault);
    dynamic_array<uint8_t>& bytes = mesh.GetIndexBuffer();
    bytes.resize_uninitialized(indices.size() * 2);
    // An empty array may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!indices.empty())
        std::memcpy(bytes.data(), indices.data(), indices.size() * 2);
    // The helper is also used to refill a mesh that already has sub-meshes, so the old ones go
    // first.
    mesh.GetSubMeshes().clear();
    for (const SubMesh& s : subs)
        mesh.GetSubMeshes().push_back(s);
    // Marks the vertex channels and the indices as changed. Without it a refilled mesh would keep
    // the device copies made from its earlier contents.
    mesh.SetChannelsDirty(kShaderChannelsAllMask, true);
}
MeshRenderer* NewDrawTestMeshRenderer(Zelva::GameObject& go)
{
    // The classes have to be registered before Object::Produce can make an instance from the class
    // ID.
    gotest::EnsureGameObjectClasses();
    classtest::EnsureClasses<MeshRenderer>();
    auto* renderer = static_cast<MeshRenderer*>(
        Object::Produce(MeshRenderer::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    go.AddComponentInternal(renderer);
    return renderer;
}
} // namespace

TEST(MeshGpuBuffers, TriangleListCopiesOfStripsAndQuads)
{
    struct Case
    {
        const char* name;
        GfxPrimitiveType topology;
        std::vector<uint16_t> indices;
        std::vector<uint16_t> expected;
        bool copied;
    };
    // In the first strip the windows 1,2,2 and 2,2,3 repeat an index, so only 0,1,2 is left. In
    // the second, the odd window 1,2,3 is written as 2,1,3 to keep the facing of its neighbours. A
    // quad a,b,c,d becomes a,b,c and a,c,d, and the leftover indices 4 and 5 make no triangle.
    const Case cases[] = {
        // Degenerate triangles are skipped but still count for the winding parity.
        {"strip with a repeated index", kPrimitiveTriangleStrip, {0, 1, 2, 2, 3}, {0, 1, 2}, true},
        {"strip winding alternates",
         kPrimitiveTriangleStrip,
         {0, 1, 2, 3, 4},
         {0, 1, 2, 2, 1, 3, 2, 3, 4},
         true},
        {"quad with a trailing partial group", kPrimitiveQuads, {0, 1, 2, 3, 4, 5}, {0, 1, 2, 0, 2, 3}, true},
        {"two quads", kPrimitiveQuads, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}, true},
        {"strip below three indices", kPrimitiveTriangleStrip, {0, 1}, {}, false},
        {"quad below four indices", kPrimitiveQuads, {0, 1, 2}, {}, false},
        {"triangles are left alone", kPrimitiveTriangles, {0, 1, 2}, {}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The copy follows ten indices already in the output, which its first byte counts.
        dynamic_array<uint16_t> out;
        out.resize_initialized(10, 0);
        SubMesh sub = BufferTestSubMesh(c.topology, 0, uint32_t(c.indices.size()));
        // These two values could not come from a copy in any of the rows, so finding them
        // afterwards shows that the fields were left alone.
        sub.triangleListFirstByte = 77;
        sub.triangleListIndexCount = 99;
        AppendTriangleListCopies(&sub, 1, c.indices.data(), c.indices.size(), out);
        ASSERT_EQ(out.size(), 10 + c.expected.size());
        EXPECT_EQ(std::vector<uint16_t>(out.begin() + 10, out.end()), c.expected);
        // Ten 16-bit indices are already in the output, so a copy starts at byte 20.
        EXPECT_EQ(sub.triangleListFirstByte, c.copied ? 20u : 77u);
        EXPECT_EQ(sub.triangleListIndexCount, c.copied ? uint32_t(c.expected.size()) : 99u);
    }
}

TEST(MeshGpuBuffers, SubMeshRangePastTheIndicesIsSkippedWithAnError)
{
    const uint16_t indices[6] = {0, 1, 2, 3, 4, 5};
    // The first sub-mesh asks for indices 4 to 11 out of six. The second one lies fully inside and
    // must not suffer from the error before it.
    SubMesh subs[2] = {BufferTestSubMesh(kPrimitiveQuads, 4, 8), BufferTestSubMesh(kPrimitiveQuads, 0, 4)};
    dynamic_array<uint16_t> out;
    logcapture::Lines().clear();
    AppendTriangleListCopies(subs, 2, indices, 6, out);
    EXPECT_TRUE(logcapture::Has("outside the index buffer"));
    // The count is set to zero, so no triangle list is left that could point at indices which were
    // never written.
    EXPECT_EQ(subs[0].triangleListIndexCount, 0u);
    // The next sub-mesh is still copied.
    EXPECT_EQ(std::vector<uint16_t>(out.begin(), out.end()), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
    // The skipped sub-mesh added nothing to the output, so this copy begins at byte 0.
    EXPECT_EQ(subs[1].triangleListFirstByte, 0u);
}

TEST(MeshGpuBuffers, UploadsStreamsAndIndices)
{
    MeshBufferRecordingDevice device;
    BufferTestMeshHolder holder;
    Mesh& mesh = *holder.mesh;

    // Triangles only: exactly the CPU index bytes, by reference, triangle-list fields untouched.
    FillBufferTestMesh(mesh, 4, 1u << kShaderChannelNormal, {0, 1, 2, 2, 1, 3},
                       {BufferTestSubMesh(kPrimitiveTriangles, 0, 6)});
    MeshGpuBuffers::CreateMesh(mesh);
    ASSERT_EQ(device.indexUploads.size(), 1u);
    // Six indices of two bytes each.
    EXPECT_EQ(device.indexUploads[0].size, 12);
    EXPECT_EQ(device.indexUploads[0].flags, 1u);
    EXPECT_EQ(device.indexUploads[0].indices, (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
    EXPECT_EQ(mesh.GetSubMeshFast(0).triangleListIndexCount, 0u);
    ASSERT_EQ(device.vertexUploads.size(), 1u);
    // Positions and normals share one stream here, so a single upload covers the four vertices at
    // the combined stride.
    EXPECT_EQ(device.vertexUploads[0].size, int(mesh.GetVertexData().GetStream(0).stride * 4));
    EXPECT_EQ(device.vertexUploads[0].flags, 1u);
    // A successful upload clears both marks. If they stayed set, the next use of the mesh would
    // upload it again.
    EXPECT_EQ(mesh.GetFlags() & (Mesh::kVertexDataDirty | Mesh::kIndexDataDirty), 0u);

    // A strip: own indices then the copy, uploaded by value; the vertex buffer is reused.
    device.indexUploads.clear();
    FillBufferTestMesh(mesh, 4, 0, {0, 1, 2, 2, 3}, {BufferTestSubMesh(kPrimitiveTriangleStrip, 0, 5)});
    MeshGpuBuffers::CreateMesh(mesh);
    ASSERT_EQ(device.indexUploads.size(), 1u);
    EXPECT_EQ(device.indexUploads[0].flags, 0u);
    EXPECT_EQ(device.indexUploads[0].indices, (std::vector<uint16_t>{0, 1, 2, 2, 3, 0, 1, 2}));
    // The five indices of the strip take 10 bytes and the copy follows right after them. It has 3
    // indices, because the other two windows of the strip are degenerate.
    EXPECT_EQ(mesh.GetSubMeshFast(0).triangleListFirstByte, 10u);
    EXPECT_EQ(mesh.GetSubMeshFast(0).triangleListIndexCount, 3u);
    // The count is still 1 after the second CreateMesh, although the vertex layout lost its
    // normals in between.
    EXPECT_EQ(device.vertexBuffersCreated, 1);

    // Drawing the strip without tessellation reads the mesh's own range.
    MeshBuffers buffers;
    ASSERT_TRUE(MeshGpuBuffers::GetMeshBuffers(mesh, buffers, 1u, nullptr, false));
    EXPECT_NE(buffers.indexBuffer, nullptr);
    EXPECT_EQ(buffers.vertexStreamCount, 1);
    EXPECT_NE(buffers.vertexDecl, nullptr);
}

TEST(MeshGpuBuffers, DynamicMeshUploadsAgainWhatTheDeviceLost)
{
    MeshBufferRecordingDevice device;
    BufferTestMeshHolder holder;
    Mesh& mesh = *holder.mesh;
    FillBufferTestMesh(mesh, 3, 0, {0, 1, 2}, {BufferTestSubMesh(kPrimitiveTriangles, 0, 3)});
    mesh.SetIsReadable(true);
    MeshBuffers buffers;
    // The first collection finds the mesh marked as changed and makes both device copies; the
    // counts below build on that.
    ASSERT_TRUE(MeshGpuBuffers::GetMeshBuffers(mesh, buffers, 1u, nullptr, false));
    ASSERT_EQ(device.vertexUploads.size(), 1u);
    ASSERT_EQ(device.indexUploads.size(), 1u);
    auto* vertices = static_cast<LosableVertexBuffer*>(buffers.vertexStreams[0].buffer);
    auto* indices = static_cast<LosableIndexBuffer*>(buffers.indexBuffer);

    // A static mesh keeps its buffers whatever they report.
    vertices->lost = indices->lost = true;
    // The lost marks are set on both buffers, yet the upload counts stay at 1.
    ASSERT_TRUE(MeshGpuBuffers::GetMeshBuffers(mesh, buffers, 1u, nullptr, false));
    EXPECT_EQ(device.vertexUploads.size(), 1u);
    EXPECT_EQ(device.indexUploads.size(), 1u);

    // A dynamic one uploads again exactly the copy that was lost, then draws as before.
    mesh.MarkDynamic();
    struct Case
    {
        bool vertexLost, indexLost;
        size_t vertexUploads, indexUploads;
    };
    // Each row gives what is lost and then how many vertex and index uploads must follow. The last
    // row, with nothing lost, shows that a dynamic mesh is not uploaded on every use.
    const Case cases[] = {{true, false, 1, 0}, {false, true, 0, 1}, {true, true, 1, 1}, {false, false, 0, 0}};
    for (const Case& c : cases)
    {
        // The loop variable is a reference into the array, so the pointer difference is the row
        // number.
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        vertices->lost = c.vertexLost;
        indices->lost = c.indexLost;
        // Uploads of earlier rows stay in the lists, so each row compares against the counts from
        // just before its own call.
        const size_t vertexBefore = device.vertexUploads.size(), indexBefore = device.indexUploads.size();
        ASSERT_TRUE(MeshGpuBuffers::GetMeshBuffers(mesh, buffers, 1u, nullptr, false));
        EXPECT_EQ(device.vertexUploads.size() - vertexBefore, c.vertexUploads) << c.vertexLost << c.indexLost;
        EXPECT_EQ(device.indexUploads.size() - indexBefore, c.indexUploads) << c.vertexLost << c.indexLost;
        // Only an update clears the marks, so this confirms that the uploads reached these very
        // buffers.
        EXPECT_FALSE(vertices->lost || indices->lost);
        EXPECT_EQ(buffers.vertexStreams[0].buffer, vertices) << "the same buffers are refilled";
        EXPECT_EQ(buffers.indexBuffer, indices);
    }
}

TEST(MeshGpuBuffers, StreamThatLostItsChannelsIsDeleted)
{
    MeshBufferRecordingDevice device;
    BufferTestMeshHolder holder;
    Mesh& mesh = *holder.mesh;
    VertexStreamsLayout twoStreams;
    twoStreams.channelMasks[0] = 1u << kShaderChannelVertex;
    twoStreams.channelMasks[1] = 1u << kShaderChannelNormal;
    FillBufferTestMesh(mesh, 3, 1u << kShaderChannelNormal, {0, 1, 2},
                       {BufferTestSubMesh(kPrimitiveTriangles, 0, 3)}, twoStreams);
    MeshGpuBuffers::CreateMesh(mesh);
    EXPECT_EQ(device.vertexBuffersCreated, 2);
    MeshBuffers before;
    // The mask 3 asks for positions and normals, which lie in separate streams, so both streams
    // have to be returned.
    ASSERT_TRUE(MeshGpuBuffers::GetMeshBuffers(mesh, before, 3u, nullptr, true));
    EXPECT_EQ(before.vertexStreamCount, 2);

    // The second argument names the channels to add and the third those to remove. Dropping the
    // normals leaves the second stream without any channel.
    mesh.GetVertexData().ResizeWithChannels(3, 0, 1u << kShaderChannelNormal, twoStreams,
                                            kVertexChannelsDefault);
    // Only the normals are marked as changed, not the indices.
    mesh.SetChannelsDirty(1u << kShaderChannelNormal, false);
    MeshGpuBuffers::CreateMesh(mesh);
    // The buffer of the emptied stream is deleted, so a later draw cannot pick up its old
    // contents.
    EXPECT_EQ(device.vertexBuffersDeleted, 1);
    MeshBuffers after;
    ASSERT_TRUE(MeshGpuBuffers::GetMeshBuffers(mesh, after, 1u, nullptr, true));
    EXPECT_EQ(after.vertexStreamCount, 1);
}

TEST(MeshGpuBuffers, CollectingBuffers)
{
    MeshBufferRecordingDevice device;
    BufferTestMeshHolder empty;
    MeshBuffers buffers;
    // A leftover value goes in first, to show that the record is reset even when the call reports
    // nothing to draw.
    buffers.vertexStreamCount = 3;
    // No vertices: nothing to draw and a cleared record.
    EXPECT_FALSE(MeshGpuBuffers::GetMeshBuffers(*empty.mesh, buffers, 1u, nullptr, false));
    EXPECT_EQ(buffers.vertexStreamCount, 0);
    EXPECT_EQ(buffers.indexBuffer, nullptr);

    // Two streams of the mesh plus one of the additional mesh.
    BufferTestMeshHolder main, extra;
    VertexStreamsLayout twoStreams;
    twoStreams.channelMasks[0] = 1u << kShaderChannelVertex;
    twoStreams.channelMasks[1] = 1u << kShaderChannelNormal;
    FillBufferTestMesh(*main.mesh, 3, 1u << kShaderChannelNormal, {0, 1, 2},
                       {BufferTestSubMesh(kPrimitiveTriangles, 0, 3)}, twoStreams);
    // The additional mesh has no indices and no sub-meshes. It only contributes its vertex stream,
    // while the index buffer comes from the main mesh.
    FillBufferTestMesh(*extra.mesh, 3, 0, {}, {});
    MeshBuffers combined;
    ASSERT_TRUE(MeshGpuBuffers::GetMeshBuffers(*main.mesh, combined, 3u, extra.mesh, false));
    EXPECT_EQ(combined.vertexStreamCount, 3);
    EXPECT_NE(combined.indexBuffer, nullptr);

    // Unloading deletes everything and marks the copies stale; the next collection rebuilds.
    MeshGpuBuffers::UnloadFromGfxDevice(*main.mesh);
    // Both marks must be set, since they are what makes the next collection build the buffers
    // again.
    EXPECT_EQ(main.mesh->GetFlags() & (Mesh::kVertexDataDirty | Mesh::kIndexDataDirty),
              uint32_t(Mesh::kVertexDataDirty | Mesh::kIndexDataDirty));
    MeshBuffers rebuilt;
    EXPECT_TRUE(MeshGpuBuffers::GetMeshBuffers(*main.mesh, rebuilt, 3u, nullptr, false));
    // Without the additional mesh only the two streams of the mesh itself remain.
    EXPECT_EQ(rebuilt.vertexStreamCount, 2);
}

TEST(MeshGpuBuffers, InstalledBuilderServesCreateMeshIfNeeded)
{
    MeshBufferRecordingDevice device;
    BufferTestMeshHolder holder;
    FillBufferTestMesh(*holder.mesh, 3, 0, {0, 1, 2}, {BufferTestSubMesh(kPrimitiveTriangles, 0, 3)});
    // The builder is a setting of the whole process, so it is removed again after use; otherwise
    // later tests would upload through it.
    InstallMeshGpuBufferBuilder();
    holder.mesh->CreateMeshIfNeeded();
    Mesh::SetBufferBuilder(nullptr);
    EXPECT_EQ(device.indexUploads.size(), 1u);
    EXPECT_EQ(device.vertexUploads.size(), 1u);
    EXPECT_EQ(holder.mesh->GetFlags() & (Mesh::kVertexDataDirty | Mesh::kIndexDataDirty), 0u);
}

// The installed builder with no device (a mesh read before the device exists, or after it
// went): nothing is uploaded and the mesh stays marked, so that the next upload with a device
// makes its buffers.
TEST(MeshGpuBuffers, WithoutADeviceTheBuilderLeavesTheMeshMarked)
{
    MeshBufferRecordingDevice device;
    BufferTestMeshHolder holder;
    FillBufferTestMesh(*holder.mesh, 3, 0, {0, 1, 2}, {BufferTestSubMesh(kPrimitiveTriangles, 0, 3)});
    InstallMeshGpuBufferBuilder();
    // SetGfxDevice returns the device it replaces, and that pointer is needed to put the recording
    // device back.
    GfxDevice* installed = SetGfxDevice(nullptr);
    holder.mesh->CreateMeshIfNeeded();
    SetGfxDevice(installed);
    EXPECT_EQ(device.vertexUploads.size(), 0u);
    EXPECT_EQ(holder.mesh->GetFlags() & (Mesh::kVertexDataDirty | Mesh::kIndexDataDirty),
              uint32_t(Mesh::kVertexDataDirty | Mesh::kIndexDataDirty));
    // The mesh is not touched in between. The marks that were left set are enough for this second
    // call to upload it.
    holder.mesh->CreateMeshIfNeeded();
    Mesh::SetBufferBuilder(nullptr);
    EXPECT_EQ(device.vertexUploads.size(), 1u);
    EXPECT_EQ(holder.mesh->GetFlags() & (Mesh::kVertexDataDirty | Mesh::kIndexDataDirty), 0u);
}

TEST(MeshGpuBuffers, IndicesPastTheVerticesAreNotUploaded)
{
    MeshBufferRecordingDevice device;
    BufferTestMeshHolder holder;
    Mesh& mesh = *holder.mesh;
    FillBufferTestMesh(mesh, 3, 0, {0, 1, 2}, {BufferTestSubMesh(kPrimitiveTriangles, 0, 3)});
    MeshGpuBuffers::CreateMesh(mesh);
    // There has to be a good device copy first, so that the refused upload below has something to
    // drop.
    ASSERT_EQ(device.indexUploads.size(), 1u);

    // Index 3 of three vertices: refused with an error, and the old device copy is dropped.
    logcapture::Lines().clear();
    FillBufferTestMesh(mesh, 3, 0, {0, 1, 3}, {BufferTestSubMesh(kPrimitiveTriangles, 0, 3)});
    MeshBuffers buffers;
    // The return value is not checked here; what matters is that the record carries no index
    // buffer.
    MeshGpuBuffers::GetMeshBuffers(mesh, buffers, 1u, nullptr, false);
    // Three vertices allow indices 0 to 2, so the index 3 stops the upload and the count stays at
    // 1.
    EXPECT_EQ(device.indexUploads.size(), 1u);
    EXPECT_TRUE(logcapture::Has("index at or past its vertex count"));
    EXPECT_EQ(buffers.indexBuffer, nullptr);
    ChannelAssigns channels;
    // Drawing the same mesh must not fall back on the earlier index buffer, so no draw may reach
    // the device.
    DrawUtil::DrawMeshRaw(channels, mesh, 0, 0, nullptr);
    EXPECT_TRUE(device.draws.empty());
}

TEST(MeshGpuBuffers, SkinSourceBufferIsMadeOncePerVertexChange)
{
    MeshBufferRecordingDevice device;
    BufferTestMeshHolder holder;
    Mesh& mesh = *holder.mesh;
    FillBufferTestMesh(mesh, 3, 0, {0, 1, 2}, {BufferTestSubMesh(kPrimitiveTriangles, 0, 3)});
    // No skin: no buffer.
    EXPECT_EQ(MeshGpuBuffers::QueryGpuSkinSourceBuffer(mesh, 4), nullptr);

    // Zeroed influences are enough here, because the test looks only at when the buffer is made
    // and at its size.
    mesh.GetSkin().resize_initialized(3);
    MeshGpuBuffers::CreateMesh(mesh);
    // The count is taken after the mesh has its own vertex buffer, so a further creation can only
    // be the skin buffer.
    const int createdBefore = device.vertexBuffersCreated;
    VertexBuffer* first = MeshGpuBuffers::QueryGpuSkinSourceBuffer(mesh, 4);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(MeshGpuBuffers::QueryGpuSkinSourceBuffer(mesh, 4), first);
    EXPECT_EQ(device.vertexBuffersCreated, createdBefore + 1);
    // Three vertices at 32 bytes each in the four-bone layout.
    EXPECT_EQ(device.vertexUploads.back().size, 3 * 32);
    EXPECT_EQ(device.vertexUploads.back().flags, 0u);

    // A vertex change rebuilds the mesh and drops the skin buffer; the next query makes it again.
    mesh.SetChannelsDirty(1u << kShaderChannelVertex, false);
    MeshGpuBuffers::CreateMesh(mesh);
    ASSERT_NE(MeshGpuBuffers::QueryGpuSkinSourceBuffer(mesh, 4), nullptr);
    // Just one more buffer was created. The vertex buffer of the mesh was filled again in place,
    // and only the skin buffer was made anew.
    EXPECT_EQ(device.vertexBuffersCreated, createdBefore + 2);
}

TEST(MeshGpuBuffers, ReloadMarksCopiesStaleAndRebuildsOnNextUse)
{
    // Without the installed builder (an earlier test of the process may have left it): the
    // reload's awake would upload at once, and the copies are to stay stale until used.
    struct WithoutBuilder
    {
        // The member initialiser runs before the constructor body, so the old builder is saved
        // before it is replaced. The destructor restores it even if an assertion ends the test
        // early.
        Mesh::MeshBufferBuilder saved = Mesh::GetBufferBuilder();
        WithoutBuilder() { Mesh::SetBufferBuilder(nullptr); }
        ~WithoutBuilder() { Mesh::SetBufferBuilder(saved); }
    } withoutBuilder;
    MeshBufferRecordingDevice device;
    BufferTestMeshHolder holder;
    Mesh& mesh = *holder.mesh;
    FillBufferTestMesh(mesh, 3, 0, {0, 1, 2}, {BufferTestSubMesh(kPrimitiveTriangles, 0, 3)});
    MeshGpuBuffers::CreateMesh(mesh);
    MeshGpuBuffers::ReloadToGfxDevice(mesh);
    EXPECT_EQ(mesh.GetFlags() & (Mesh::kVertexDataDirty | Mesh::kIndexDataDirty),
              uint32_t(Mesh::kVertexDataDirty | Mesh::kIndexDataDirty));
    MeshBuffers buffers;
    EXPECT_TRUE(MeshGpuBuffers::GetMeshBuffers(mesh, buffers, 1u, nullptr, false));
    // One upload comes from CreateMesh and one from the collection just above; the reload itself
    // made none.
    EXPECT_EQ(device.indexUploads.size(), 2u);
}

TEST(DrawUtil, SubMeshIndexIsClampedToTheLast)
{
    MeshBufferRecordingDevice device;
    BufferTestMeshHolder holder;
    Mesh& mesh = *holder.mesh;
    FillBufferTestMesh(mesh, 4, 0, {0, 1, 2, 1, 2, 3, 0, 2, 3},
                       {BufferTestSubMesh(kPrimitiveTriangles, 0, 3),
                        BufferTestSubMesh(kPrimitiveTriangles, 3, 3),
                        BufferTestSubMesh(kPrimitiveTriangles, 6, 3)});
    ChannelAssigns channels;
    MeshBuffers buffers;
    ASSERT_TRUE(MeshGpuBuffers::GetMeshBuffers(mesh, buffers, channels.GetSourceMap(), nullptr, false));
    // The raw draw treats -1 like any other index out of range and takes the last sub-mesh, while
    // DrawMesh reads -1 as a request for all of them.
    for (int index : {7, -1, 2})
    {
        SCOPED_TRACE(index);
        device.draws.clear();
        DrawUtil::DrawMeshBuffersRaw(buffers, mesh, channels, index, 0);
        ASSERT_EQ(device.draws.size(), 1u);
        // The last sub-mesh starts at index 6, which is byte 12.
        EXPECT_EQ(device.draws[0].range.firstIndexByte, 12u);
        EXPECT_EQ(device.draws[0].range.indexCount, 3u);
    }
    // Through DrawMeshRaw as well.
    device.draws.clear();
    DrawUtil::DrawMeshRaw(channels, mesh, 7, 0, nullptr);
    ASSERT_EQ(device.draws.size(), 1u);
    EXPECT_EQ(device.draws[0].range.firstIndexByte, 12u);
}

TEST(DrawUtil, DrawMeshRestoresMatricesAndMinusOneDrawsAll)
{
    MeshBufferRecordingDevice device;
    BufferTestMeshHolder holder;
    Mesh& mesh = *holder.mesh;
    FillBufferTestMesh(
        mesh, 4, 0, {0, 1, 2, 1, 2, 3},
        {BufferTestSubMesh(kPrimitiveTriangles, 0, 3), BufferTestSubMesh(kPrimitiveTriangles, 3, 3)});
    // View and world get different translations, so that a matrix that was not restored, or was
    // swapped with the other, would show.
    Matrix4x4f view, world;
    view.SetTranslate(Vector3f(1, 2, 3));
    world.SetTranslate(Vector3f(-4, 5, 6));
    device.view = view;
    device.world = world;
    ChannelAssigns channels;

    Matrix4x4f object;
    object.SetTranslate(Vector3f(7, 8, 9));
    DrawUtil::DrawMesh(channels, mesh, object, -1);
    ASSERT_EQ(device.draws.size(), 2u);
    // Without a current camera the device's view stays during the draw.
    EXPECT_EQ(std::memcmp(&device.viewsAtDraw[0], &view, sizeof(view)), 0);
    EXPECT_EQ(device.draws[0].range.firstIndexByte, 0u);
    // The second sub-mesh starts at index 3, which is byte 6.
    EXPECT_EQ(device.draws[1].range.firstIndexByte, 6u);
    // The comparison is bytewise: the saved matrix itself has to return, not a recomputed one that
    // is merely close.
    EXPECT_EQ(std::memcmp(&device.view, &view, sizeof(view)), 0);
    EXPECT_EQ(std::memcmp(&device.world, &world, sizeof(world)), 0);

    // With one, its world-to-camera matrix is the view while drawing, then the old one returns.
    device.draws.clear();
    device.viewsAtDraw.clear();
    // The hook takes a plain function pointer, so the lambda must not capture anything. It
    // outlives this call, so it is removed right after the draw.
    SetDrawUtilCurrentCameraViewQuery(
        [](Matrix4x4f& worldToCamera)
        {
            worldToCamera.SetTranslate(Vector3f(0, 0, -10));
            return true;
        });
    DrawUtil::DrawMesh(channels, mesh, Vector3f(1, 0, 0), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), 1);
    SetDrawUtilCurrentCameraViewQuery(nullptr);
    ASSERT_EQ(device.draws.size(), 1u);
    EXPECT_EQ(device.draws[0].range.firstIndexByte, 6u);
    // Row 2, column 3 is the z translation, which holds the -10 set by the hook and not the 3 of
    // the device's own view.
    EXPECT_EQ(device.viewsAtDraw[0].Get(2, 3), -10.0f);
    EXPECT_EQ(std::memcmp(&device.view, &view, sizeof(view)), 0);
    EXPECT_EQ(std::memcmp(&device.world, &world, sizeof(world)), 0);
}

TEST(DrawUtil, TextMeshCopiedOnlyOnDevicesThatNeedIt)
{
    struct Case
    {
        GfxDeviceRenderer renderer;
        bool copied;
    };
    for (const Case& c : {Case{kGfxRendererOpenGL, true}, Case{kGfxRendererD3D12, true},
                          Case{kGfxRendererOpenGLCore, false}, Case{kGfxRendererD3D11, false}})
    {
        SCOPED_TRACE(int(c.renderer));
        // Each row has its own device, so the text buffer pointer starts as null and the draw list
        // is empty.
        MeshBufferRecordingDevice device(c.renderer);
        BufferTestMeshHolder holder;
        Mesh& mesh = *holder.mesh;
        FillBufferTestMesh(mesh, 3, 0, {0, 1, 2}, {BufferTestSubMesh(kPrimitiveTriangles, 0, 3)});
        ChannelAssigns channels;
        DrawUtil::DrawTextMeshRaw(channels, mesh, 1u << kShaderChannelVertex);
        if (c.copied)
        {
            ASSERT_NE(device.textVBO, nullptr);
            EXPECT_EQ(device.textVBO->chunkDraws, 1);
            // Only positions are requested, which makes 12 bytes per vertex and 36 for the three
            // of them.
            EXPECT_EQ(device.textVBO->chunkStride, 12u);
            ASSERT_EQ(device.textVBO->vertices.size(), 36u);
            EXPECT_EQ(std::memcmp(device.textVBO->vertices.data(), mesh.GetVertexDataPointer(), 36), 0);
            EXPECT_EQ(device.textVBO->indices, (std::vector<uint16_t>{0, 1, 2}));
            // The copy replaces the draw from the mesh's buffers; doing both would draw the text
            // twice.
            EXPECT_TRUE(device.draws.empty());
        }
        else
        {
            // On these devices the mesh's own buffers are drawn and no dynamic buffer is even
            // created.
            EXPECT_EQ(device.textVBO, nullptr);
            EXPECT_EQ(device.draws.size(), 1u);
        }
    }
}

TEST(DrawUtil, ProceduralDrawsFollowTheDeviceCaps)
{
    MeshBufferRecordingDevice device;
    GraphicsCaps& caps = GetGraphicsCaps();
    // The caps are shared by the whole process, so the old values are put back at the end. The
    // checks in between are all non-fatal, so a failing one does not skip that step.
    const bool savedInstancing = caps.supportsInstancing;
    const bool savedCompute = caps.supportsComputeShaders;
    caps.supportsInstancing = false;
    caps.supportsComputeShaders = false;
    logcapture::Lines().clear();

    DrawUtil::DrawProcedural(kPrimitiveTriangles, 6, 1);
    // A single instance needs no instancing support, so this draw goes through with both caps off.
    EXPECT_EQ(device.nullDraws, std::vector<int>{6});
    DrawUtil::DrawProcedural(kPrimitiveTriangles, 6, 2);
    // The refused draw is not recorded, so the list keeps its one entry.
    EXPECT_EQ(device.nullDraws.size(), 1u);
    EXPECT_TRUE(logcapture::Has("Can't do instanced Graphics.DrawProcedural"));

    caps.supportsInstancing = true;
    // Instancing alone is not enough for an indirect draw: with compute shaders still off, it is
    // refused.
    DrawUtil::DrawProceduralIndirect(kPrimitiveTriangles, 5, 0);
    EXPECT_TRUE(logcapture::Has("Can't do indirect Graphics.DrawProcedural"));
    caps.supportsComputeShaders = true;
    // Now that the caps allow it, the buffer itself is checked, and ID 0 counts as invalid.
    DrawUtil::DrawProceduralIndirect(kPrimitiveTriangles, 0, 0);
    EXPECT_TRUE(logcapture::Has("Graphics.DrawProcedural with invalid buffer"));
    // All three refusals so far left only an error in the log. The next call, with a non-zero
    // buffer ID and both caps on, is the first to add a draw.
    EXPECT_EQ(device.nullDraws.size(), 1u);
    DrawUtil::DrawProceduralIndirect(kPrimitiveTriangles, 5, 0);
    EXPECT_EQ(device.nullDraws.size(), 2u);
    caps.supportsInstancing = savedInstancing;
    caps.supportsComputeShaders = savedCompute;
}

TEST(MeshRendererDraw, DrawsItsMeshUntilTheMeshIsDeleted)
{
    MeshBufferRecordingDevice device;
    // No holder is used here, because the object with the renderer has to be destroyed before the
    // mesh, at the end of the test.
    Mesh* mesh = NewBufferTestMesh();
    FillBufferTestMesh(
        *mesh, 4, 0, {0, 1, 2, 1, 2, 3},
        {BufferTestSubMesh(kPrimitiveTriangles, 0, 3), BufferTestSubMesh(kPrimitiveTriangles, 3, 3)});
    Zelva::GameObject* go = gotest::NewSceneObject("drawn mesh");
    MeshRenderer* renderer = NewDrawTestMeshRenderer(*go);
    gotest::RegisterMessageHandlersWith(+[] { MeshRenderer::InitializeClass(); });
    ChannelAssigns channels;

    // Without a mesh nothing is drawn.
    renderer->Render(0, channels);
    EXPECT_TRUE(device.draws.empty());

    // A subset index past the sub-meshes draws the last one.
    renderer->SetSharedMesh(PPtr<Mesh>(mesh));
    renderer->Render(5, channels);
    ASSERT_EQ(device.draws.size(), 1u);
    // Index 5 is clamped to sub-mesh 1, whose first index is 3, so the range starts at byte 6.
    EXPECT_EQ(device.draws[0].range.firstIndexByte, 6u);
    EXPECT_EQ(device.draws[0].streamCount, 1);

    // The message is sent while the mesh still exists, so the renderer has to let go of it because
    // of the message and not because the pointer no longer resolves.
    mesh->NotifyObjectUsers(kDidDeleteMesh);
    renderer->Render(0, channels);
    // The count is still that of the earlier draw, so the last Render added nothing.
    EXPECT_EQ(device.draws.size(), 1u);

    gotest::DestroyWithComponents(go);
    Object::DestroySingleObject(mesh);
}
