// The batched draw of a run of mesh renderers: small meshes merged into one dynamic batch
// with the vertices where drawing them one by one puts them, the limits that cut a run into
// groups, and the parts of a combined static mesh drawn as several ranges of one draw.

#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/DynamicBatching.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/MeshBatching.h"
#include "Runtime/Meshes/MeshBuffers.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/Tests/MeshTestSupport.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The device below casts each buffer it is handed to one of these two types without a check, so
// they must come from its own Create methods.
class BatchTestVertexBuffer : public VertexBuffer
{
public:
    std::vector<uint8_t> bytes;
};
class BatchTestIndexBuffer : public IndexBuffer
{
public:
    std::vector<uint8_t> bytes;
};

// Keeps the bytes of every buffer (mesh uploads and the dynamic chunk) and records each draw
// with the matrix in force and the world positions of its indexed vertices, in index order.
class MeshBatchDevice : public GfxDevice
{
public:
    // Snapshot of one DrawBuffers call. Ranges, matrix and vertices are copied by value, so a test
    // can inspect them after later draws have changed the device state or overwritten the dynamic
    // chunk.
    struct Draw
    {
        std::vector<DrawBuffersRange> ranges;
        Matrix4x4f world;
        bool oddNegativeScale = false;
        std::vector<Vector3f> positions; // world space, one per index
        std::vector<Vector3f> normals;   // as written (batch) or as stored (single draws)
        VertexDeclaration* declaration = nullptr;
    };

    // Installs itself as the current device for its lifetime and remembers the one before, so a
    // test only has to declare it.
    MeshBatchDevice() { m_Previous = SetGfxDevice(this); }
    ~MeshBatchDevice() override
    {
        // Cleanup runs here and not in the base destructor because virtual calls still reach this
        // class's Delete overrides at this point. The previous device is put back last, after this
        // one has let go of its buffers.
        ReleaseDynamicVBO();
        OnDelete();
        SetGfxDevice(m_Previous);
    }
    VertexBuffer* CreateVertexBuffer() override { return new BatchTestVertexBuffer(); }
    IndexBuffer* CreateIndexBuffer() override { return new BatchTestIndexBuffer(); }
    void DeleteVertexBuffer(VertexBuffer* buffer) override { delete buffer; }
    void DeleteIndexBuffer(IndexBuffer* buffer) override { delete buffer; }
    void UpdateVertexBuffer(VertexBuffer* buffer, GfxBufferMode mode, GfxBufferMode secondMode, int size,
                            const void* data, uint32_t) override
    {
        auto& bytes = static_cast<BatchTestVertexBuffer*>(buffer)->bytes;
        // Null data means the buffer is only reserved: it gets its full size in zeros, to be
        // filled later through BeginWriteVertices. Assigning may move the storage, so a pointer
        // handed out earlier must not be used after an update.
        bytes.assign(size_t(size), 0);
        if (data != nullptr)
            std::memcpy(bytes.data(), data, size_t(size));
        buffer->SetUpdateDescription(mode, secondMode, size_t(size));
    }
    void UpdateIndexBuffer(IndexBuffer* buffer, GfxBufferMode mode, GfxBufferMode secondMode, int size,
                           const void* data, uint32_t) override
    {
        auto& bytes = static_cast<BatchTestIndexBuffer*>(buffer)->bytes;
        bytes.assign(size_t(size), 0);
        if (data != nullptr)
            std::memcpy(bytes.data(), data, size_t(size));
        buffer->SetUpdateDescription(mode, secondMode, size_t(size));
    }
    void* BeginWriteVertices(VertexBuffer* buffer, size_t offset, size_t size) override
    {
        auto& bytes = static_cast<BatchTestVertexBuffer*>(buffer)->bytes;
        // A write that ends exactly at the buffer's end is allowed; one byte more yields null. The
        // pointer goes straight into the stored bytes, so what is written is what a later draw
        // reads.
        return offset + size <= bytes.size() ? bytes.data() + offset : nullptr;
    }
    void* BeginWriteIndices(IndexBuffer* buffer, size_t first, size_t count) override
    {
        auto& bytes = static_cast<BatchTestIndexBuffer*>(buffer)->bytes;
        // Unlike the vertex version, `first` and `count` are in indices of two bytes each: first =
        // 10 starts at byte 20.
        return (first + count) * 2 <= bytes.size() ? bytes.data() + first * 2 : nullptr;
    }
    // One for the process: the mesh vertex formats keep the declarations they were given.
    static VertexDeclaration& SharedDeclaration()
    {
        static VertexDeclaration shared;
        return shared;
    }
    // Every layout gets the same object, so tests can recognise a declaration by its address.
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsLayout&) override
    {
        return &SharedDeclaration();
    }
    void SetWorldMatrix(const Matrix4x4f& m) override { world = m; }
    const Matrix4x4f& GetWorldMatrix() const override { return world; }
    void SetOddNegativeScale(bool negative) override { oddNegativeScale = negative; }

    // Position first and, with normals, the normal after it: the default layout of a mesh and
    // the batch layout alike.
    void DrawBuffers(IndexBuffer* indices, const VertexStreamSource* streams, int,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     const ChannelAssigns& channels) override
    {
        // The matrix and the mirror flag are whatever the last setter calls left behind, so they
        // show the state the batching code had established at the moment of the draw.
        Draw d;
        d.declaration = declaration;
        d.world = world;
        d.oddNegativeScale = oddNegativeScale;
        const auto& vb = static_cast<BatchTestVertexBuffer*>(streams[0].buffer)->bytes;
        const auto& ib = static_cast<BatchTestIndexBuffer*>(indices)->bytes;
        // Decides how much of each vertex is read: 24 bytes for position and normal, or 12 for the
        // position alone, in which case the recorded normal stays zero.
        const bool normals = (channels.GetSourceMap() & (1u << kShaderChannelNormal)) != 0;
        int primitives = 0;
        for (int r = 0; r < rangeCount; ++r)
        {
            d.ranges.push_back(ranges[r]);
            primitives += int(ranges[r].indexCount) / 3;
            for (uint32_t i = 0; i < ranges[r].indexCount; ++i)
            {
                uint16_t index;
                // Copied through memcpy because the index lives in a byte array at a byte offset.
                // `firstIndexByte` already counts bytes, while i counts two-byte indices.
                std::memcpy(&index, ib.data() + ranges[r].firstIndexByte + i * 2, 2);
                // The base vertex is added before scaling by the stride: index 2 with base vertex
                // 6 and a stride of 32 reads from byte 256.
                const size_t at = size_t(index + ranges[r].baseVertex) * streams[0].stride;
                float p[6] = {};
                std::memcpy(p, vb.data() + at, normals ? 24 : 12);
                // Applying the matrix in force makes the two kinds of draw comparable: a single
                // draw is moved by its own matrix, while a batch under identity keeps the
                // positions that were written. Normals are not transformed, so they show exactly
                // what the batch wrote.
                d.positions.push_back(world.MultiplyPoint3(Vector3f(p[0], p[1], p[2])));
                d.normals.push_back(Vector3f(p[3], p[4], p[5]));
            }
        }
        draws.push_back(d);
        // As the OpenGL device counts its draws.
        AddDrawCallStats(primitives, 0, rangeCount);
    }

    std::vector<Draw> draws;
    Matrix4x4f world;
    bool oddNegativeScale = false;

private:
    GfxDevice* m_Previous;
};

constexpr uint32_t kPositionNormalUV =
    (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelTexCoord0);

// A mesh of `vertexCount` vertices in the default layout of `channels`: vertex v at
// (v, v * v / 16, 1) with the normal (0, 0, 1) and texture coordinates (v, 0.5); one sub-mesh
// per index list.
Mesh* NewBatchTestMesh(int vertexCount, uint32_t channels,
                       const std::vector<std::vector<uint16_t>>& subMeshes,
                       GfxPrimitiveType topology = kPrimitiveTriangles)
{
    Mesh* mesh = meshtest::NewMesh();
    // The vertex storage must be laid out before the loop asks for channel pointers into it.
    mesh->GetVertexData().ResizeWithChannels(uint32_t(vertexCount), channels, 0, kVertexStreamsDefault,
                                             kVertexChannelsDefault);
    for (int v = 0; v < vertexCount; ++v)
    {
        // The quadratic y gives vertices different heights as well as different x, so a mixed-up
        // index shows in the positions: vertex 4 is at (4, 1, 1).
        const float position[3] = {float(v), float(v * v) / 16.0f, 1.0f};
        std::memcpy(mesh->GetChannelPointer(kShaderChannelVertex, size_t(v)), position, sizeof(position));
        if (channels & (1u << kShaderChannelNormal))
        {
            const float normal[3] = {0.0f, 0.0f, 1.0f};
            std::memcpy(mesh->GetChannelPointer(kShaderChannelNormal, size_t(v)), normal, sizeof(normal));
        }
        if (channels & (1u << kShaderChannelTexCoord0))
        {
            const float uv[2] = {float(v), 0.5f};
            std::memcpy(mesh->GetChannelPointer(kShaderChannelTexCoord0, size_t(v)), uv, sizeof(uv));
        }
    }
    size_t total = 0;
    for (const auto& list : subMeshes)
        total += list.size();
    dynamic_array<uint8_t>& bytes = mesh->GetIndexBuffer();
    // Left uninitialised because the loop below copies every list into it back to back, two bytes
    // per index.
    bytes.resize_uninitialized(total * 2);
    mesh->GetSubMeshes().clear();
    size_t at = 0;
    for (const auto& list : subMeshes)
    {
        SubMesh sub;
        sub.topology = topology;
        sub.firstByte = uint32_t(at * 2);
        sub.indexCount = uint32_t(list.size());
        // Starting at the opposite extremes lets the first index replace both. The list {5, 6, 7,
        // 7, 6, 5} gives first vertex 5 and a count of 3; an empty list would leave the extremes
        // in place, so it gets zeros instead.
        uint16_t low = 0xFFFF, high = 0;
        for (uint16_t index : list)
        {
            low = std::min(low, index);
            high = std::max(high, index);
        }
        sub.firstVertex = list.empty() ? 0 : low;
        sub.vertexCount = list.empty() ? 0 : uint32_t(high - low + 1);
        if (!list.empty())
            std::memcpy(bytes.data() + at * 2, list.data(), list.size() * 2);
        at += list.size();
        mesh->GetSubMeshes().push_back(sub);
    }
    // The data was written straight into the mesh's storage, so the mesh has to be told that its
    // channels and indices changed.
    mesh->SetChannelsDirty(kShaderChannelsAllMask, true);
    return mesh;
}

// A triangle list over every vertex of a fan of `vertexCount` vertices.
std::vector<uint16_t> FanIndices(int vertexCount)
{
    // Each step joins vertex 0 with two neighbours, giving vertexCount - 2 triangles: 6 vertices
    // make 12 indices and 300 make 894. Fewer than three vertices give an empty list.
    std::vector<uint16_t> indices;
    for (int v = 1; v + 1 < vertexCount; ++v)
        indices.insert(indices.end(), {0, uint16_t(v), uint16_t(v + 1)});
    return indices;
}

// The classes are registered before Produce is called, since it creates the renderer from its
// class ID. The caller owns the result and hands it to OwnedRenderers.
MeshRenderer* NewBatchTestRenderer(Mesh* mesh)
{
    gotest::EnsureGameObjectClasses();
    classtest::EnsureClasses<MeshRenderer>();
    auto* renderer = static_cast<MeshRenderer*>(
        Object::Produce(MeshRenderer::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    renderer->SetSharedMesh(PPtr<Mesh>(mesh));
    return renderer;
}

BatchInstance Instance(MeshRenderer* renderer, float x, int subset = 0, uint32_t transformType = 0,
                       uint32_t flags = 0)
{
    // Moved along x and stretched on y by 2; mirrored on x for an odd negative scale.
    BatchInstance instance;
    // Column 3 holds the translation. With x = 3, mesh point (4, 1, 1) lands at (7, 2, 1), so a
    // batch that skipped the matrix would be noticed on two axes.
    instance.worldMatrix.SetIdentity();
    instance.worldMatrix.Get(0, 3) = x;
    instance.worldMatrix.Get(1, 1) = 2.0f;
    // The matrix is mirrored together with the type flag so that the two agree; the batching code
    // is given both.
    if (transformType & kOddNegativeScaleType)
        instance.worldMatrix.Get(0, 0) = -1.0f;
    instance.renderer = renderer;
    instance.subsetIndex = subset;
    instance.transformType = transformType;
    instance.batchFlags = flags;
    return instance;
}

// Binds each requested channel to itself. The set of bits stands for what the shader pass reads,
// which may differ from what a mesh holds.
ChannelAssigns Bindings(uint32_t channels)
{
    ChannelAssigns assigns;
    for (int c = 0; c < kShaderChannelCount; ++c)
        if (channels & (1u << c))
            assigns.Bind(c, c);
    return assigns;
}

void Render(const std::vector<BatchInstance>& instances, const ChannelAssigns& assigns, bool dynamicBatching)
{
    RenderMultipleMeshData run;
    // Only a pointer to the instances is passed on. A braced list at the call site lives until the
    // call returns, which is long enough.
    run.instances = instances.data();
    run.count = instances.size();
    run.dynamicBatching = dynamicBatching;
    RenderMultipleMeshes(run, assigns);
}

// Joins the positions in draw order, so a run drawn singly and the same run batched can be
// compared index by index.
std::vector<Vector3f> AllPositions(const std::vector<MeshBatchDevice::Draw>& draws)
{
    std::vector<Vector3f> all;
    for (const auto& d : draws)
        all.insert(all.end(), d.positions.begin(), d.positions.end());
    return all;
}

// Destroys what it was given, in the order it was given. The tests declare it after the device, so
// it is destroyed first, while the test device is still the current one.
struct OwnedRenderers
{
    std::vector<Object*> objects;
    ~OwnedRenderers()
    {
        for (Object* o : objects)
            Object::DestroySingleObject(o);
    }
    template <class T> T* Keep(T* object)
    {
        objects.push_back(object);
        return object;
    }
};
} // namespace

TEST(MeshBatching, ARunOfSmallMeshesIsOneDrawWithTheVerticesWhereSingleDrawsPutThem)
{
    MeshBatchDevice device;
    OwnedRenderers owned;
    // Two meshes of different sizes, one using a later part of its vertices.
    Mesh* fan = owned.Keep(NewBatchTestMesh(6, kPositionNormalUV, {FanIndices(6)}));
    // Only vertices 5 to 7 of the eight are referenced, so the batch should copy three vertices
    // and shift the indices to match.
    Mesh* tail = owned.Keep(NewBatchTestMesh(8, kPositionNormalUV, {{5, 6, 7, 7, 6, 5}}));
    MeshRenderer* a = owned.Keep(NewBatchTestRenderer(fan));
    MeshRenderer* b = owned.Keep(NewBatchTestRenderer(tail));
    // The two meshes alternate, so every step from one instance to the next changes the mesh as
    // well as the matrix.
    const std::vector<BatchInstance> run = {Instance(a, 3.0f), Instance(b, -2.0f), Instance(a, 10.0f),
                                            Instance(b, 0.5f)};
    const ChannelAssigns assigns = Bindings(kPositionNormalUV);

    // The unbatched pass is the reference: its positions are what the batch has to reproduce.
    Render(run, assigns, false);
    ASSERT_EQ(device.draws.size(), 4u) << "without dynamic batching every renderer is drawn alone";
    const std::vector<Vector3f> single = AllPositions(device.draws);
    EXPECT_EQ(device.draws[1].world.Get(0, 3), -2.0f);

    device.draws.clear();
    // Counting starts after the reference pass, so its four draws do not enter the numbers below.
    device.BeginFrameStats();
    Render(run, assigns, true);
    ASSERT_EQ(device.draws.size(), 1u);
    const GfxDeviceStats& stats = device.GetFrameStats();
    EXPECT_EQ(stats.plain.calls, 1) << "the batch counts once, its own draw is not counted again";
    EXPECT_EQ(stats.plain.drawCalls, 4) << "as the four meshes it holds";
    // The fan has 6 - 2 = 4 triangles and the tail has 2, each drawn twice, for 12 in all. The
    // vertices add up the same way to 18, with the tail counted by the 3 it uses and not the 8 it
    // holds.
    EXPECT_EQ(stats.plain.primitives, 4 + 2 + 4 + 2);
    EXPECT_EQ(stats.plain.vertices, 6 + 3 + 6 + 3);
    EXPECT_TRUE(device.draws[0].world.IsIdentity()) << "batched vertices are already in world space";
    EXPECT_EQ(device.draws[0].declaration, &MeshBatchDevice::SharedDeclaration())
        << "the batch layout's declaration";
    EXPECT_EQ(device.draws[0].ranges[0].vertexCount, 18u);
    const std::vector<Vector3f> batched = device.draws[0].positions;
    // Stops the test on a size mismatch, since the loop indexes both lists with one counter.
    ASSERT_EQ(batched.size(), single.size());
    for (size_t i = 0; i < single.size(); ++i)
    {
        // Compared with a tolerance because the batch and the recorder may round the same
        // transform differently.
        EXPECT_NEAR(batched[i].x, single[i].x, 1e-5f) << i;
        EXPECT_NEAR(batched[i].y, single[i].y, 1e-5f) << i;
        EXPECT_NEAR(batched[i].z, single[i].z, 1e-5f) << i;
    }
    device.EndFrameStats();

    // A run of one qualifying renderer is drawn alone, under its own matrix.
    device.draws.clear();
    Render({Instance(a, 3.0f)}, assigns, true);
    ASSERT_EQ(device.draws.size(), 1u);
    EXPECT_EQ(device.draws[0].world.Get(0, 3), 3.0f);
}

// A crowd of one mesh: its buffers and vertex layout are looked at once for the run, not once
// per instance, and the batch still holds every instance where its own draw would put it.
TEST(MeshBatching, ARunOfOneMeshAsksForTheMeshBuffersOnce)
{
    MeshBatchDevice device;
    OwnedRenderers owned;
    Mesh* fan = owned.Keep(NewBatchTestMesh(6, kPositionNormalUV, {FanIndices(6)}));
    MeshRenderer* renderer = owned.Keep(NewBatchTestRenderer(fan));
    std::vector<BatchInstance> run;
    // Instances stand one unit apart, so each one's x offset tells which it is.
    for (int i = 0; i < 50; ++i)
        run.push_back(Instance(renderer, float(i)));
    const ChannelAssigns assigns = Bindings(kPositionNormalUV);
    Render({Instance(renderer, 0.0f)}, assigns, true); // uploads the mesh

    // Drops the draw made by the upload above, leaving only the batch to be counted.
    device.draws.clear();
    // The counter is static and keeps running, so the test takes the difference around the one
    // call it measures.
    const uint64_t before = MeshGpuBuffers::GetMeshBuffersCalls();
    Render(run, assigns, true);
    EXPECT_EQ(MeshGpuBuffers::GetMeshBuffersCalls() - before, 1u);
    ASSERT_EQ(device.draws.size(), 1u);
    const std::vector<Vector3f>& positions = device.draws[0].positions;
    // A fan of 6 vertices has 12 indices, so 50 instances give 600 positions and the last instance
    // starts at 49 * 12 = 588.
    ASSERT_EQ(positions.size(), 50u * 12u);
    // The last instance's first index is vertex 0 of the fan, moved along x by 49.
    EXPECT_EQ(positions[49 * 12].x, 49.0f);
    EXPECT_EQ(positions[49 * 12].z, 1.0f);
}

// Each case is a run of three renderers whose middle one (or all, or the totals) breaks the
// batch: the draws the run takes.
TEST(MeshBatching, LimitsCutTheRunIntoGroups)
{
    MeshBatchDevice device;
    OwnedRenderers owned;
    const uint32_t withColor = kPositionNormalUV | (1u << kShaderChannelColor);
    Mesh* small = owned.Keep(NewBatchTestMesh(4, kPositionNormalUV, {FanIndices(4)}));
    // 300 vertices times 3 channels is exactly 900, the largest product expected to batch here.
    // The coloured version below reaches 1200 with its fourth channel.
    Mesh* full = owned.Keep(NewBatchTestMesh(300, kPositionNormalUV, {FanIndices(300)}));
    Mesh* fullColored = owned.Keep(NewBatchTestMesh(300, withColor, {FanIndices(300)}));
    Mesh* smallColored = owned.Keep(NewBatchTestMesh(4, withColor, {FanIndices(4)}));
    // Three indices span all 300 vertices, so many copies reach the vertex limit while the index
    // total stays small.
    Mesh* sparse = owned.Keep(NewBatchTestMesh(300, kPositionNormalUV, {{0, 150, 299}}));
    // With one channel the product is only 301, so this case tests the limit on the vertex count
    // by itself.
    Mesh* tooMany = owned.Keep(NewBatchTestMesh(301, 1u << kShaderChannelVertex, {FanIndices(301)}));
    Mesh* strip = owned.Keep(NewBatchTestMesh(4, kPositionNormalUV, {{0, 1, 2, 3}}, kPrimitiveLineStrip));
    Mesh* noNormals = owned.Keep(
        NewBatchTestMesh(4, 1u << kShaderChannelVertex | 1u << kShaderChannelTexCoord0, {FanIndices(4)}));
    // One triangle repeated 1000 times is the reverse of the sparse mesh: 3000 indices on 3
    // vertices, so the index limit is met long before the vertex limit.
    std::vector<uint16_t> manyIndices;
    for (int i = 0; i < 1000; ++i)
        manyIndices.insert(manyIndices.end(), {0, 1, 2});
    Mesh* heavy = owned.Keep(NewBatchTestMesh(3, kPositionNormalUV, {manyIndices})); // 3000 indices
    MeshRenderer* rSmall = owned.Keep(NewBatchTestRenderer(small));
    MeshRenderer* rFull = owned.Keep(NewBatchTestRenderer(full));
    MeshRenderer* rFullColored = owned.Keep(NewBatchTestRenderer(fullColored));
    MeshRenderer* rSmallColored = owned.Keep(NewBatchTestRenderer(smallColored));
    MeshRenderer* rSparse = owned.Keep(NewBatchTestRenderer(sparse));
    MeshRenderer* rTooMany = owned.Keep(NewBatchTestRenderer(tooMany));
    MeshRenderer* rStrip = owned.Keep(NewBatchTestRenderer(strip));
    MeshRenderer* rNoNormals = owned.Keep(NewBatchTestRenderer(noNormals));
    MeshRenderer* rHeavy = owned.Keep(NewBatchTestRenderer(heavy));

    // `passChannels` is what the pass reads, and `draws` is the number of draw calls expected for
    // the whole run.
    struct Case
    {
        const char* what;
        std::vector<BatchInstance> run;
        uint32_t passChannels;
        size_t draws;
    };
    // 218 * 300 = 65400 vertices still fit under 65535, while 219 would make 65700. In the same
    // way 10 * 3000 = 30000 indices fit under 32000 and 11 would make 33000. The one left over
    // forms a group of its own.
    std::vector<BatchInstance> vertexTotal(219, Instance(rSparse, 0.0f));
    std::vector<BatchInstance> indexTotal(11, Instance(rHeavy, 0.0f));
    // Only neighbours are merged. When the middle instance cannot join, the third does not go back
    // to the first, so such a run takes three draws and not two. In the case without normals the
    // last two share a mesh but still stay apart, because the pass reads normals that neither has.
    const Case cases[] = {
        {"300 vertices x 3 channels (900) qualify",
         {Instance(rSmall, 0), Instance(rFull, 1), Instance(rSmall, 2)},
         kPositionNormalUV,
         1},
        {"meshes with colours batch", {Instance(rSmallColored, 0), Instance(rSmallColored, 1)}, withColor, 1},
        {"300 vertices x 4 channels (1200) do not",
         {Instance(rSmallColored, 0), Instance(rFullColored, 1), Instance(rSmallColored, 2)},
         withColor,
         3},
        {"301 vertices of one channel do not",
         {Instance(rSmall, 0), Instance(rTooMany, 1), Instance(rSmall, 2)},
         1u << kShaderChannelVertex,
         3},
        {"an instance marked not batchable is drawn alone",
         {Instance(rSmall, 0), Instance(rSmall, 1, 0, 0, kBatchInstanceNotBatchable), Instance(rSmall, 2)},
         kPositionNormalUV,
         3},
        {"a mirrored instance does not join an unmirrored batch",
         {Instance(rSmall, 0), Instance(rSmall, 1, 0, kOddNegativeScaleType), Instance(rSmall, 2)},
         kPositionNormalUV,
         3},
        {"two mirrored instances batch together",
         {Instance(rSmall, 0, 0, kOddNegativeScaleType), Instance(rSmall, 1, 0, kOddNegativeScaleType)},
         kPositionNormalUV,
         1},
        {"line strips never batch", {Instance(rStrip, 0), Instance(rStrip, 1)}, kPositionNormalUV, 2},
        {"a channel the pass reads and a mesh lacks ends the group",
         {Instance(rSmall, 0), Instance(rNoNormals, 1), Instance(rNoNormals, 2)},
         kPositionNormalUV,
         3},
        {"218 meshes of 300 vertices fill 65535 vertices, the 219th is drawn alone", vertexTotal,
         kPositionNormalUV, 2},
        {"ten parts of 3000 indices fill 32000 indices, the eleventh is drawn alone", indexTotal,
         kPositionNormalUV, 2},
    };
    for (const Case& c : cases)
    {
        // Adds the case's description to a failure message, as all cases share the same checks.
        SCOPED_TRACE(c.what);
        device.draws.clear();
        Render(c.run, Bindings(c.passChannels), true);
        EXPECT_EQ(device.draws.size(), c.draws);
        // Nothing is lost: every index of every instance is drawn.
        size_t expected = 0;
        // The instances all use subset 0, so its index count is what each must contribute. The
        // first case expects 6 + 894 + 6 = 906 positions, however the run was split.
        for (const BatchInstance& instance : c.run)
            expected +=
                static_cast<MeshRenderer*>(instance.renderer)->GetCachedMesh()->GetSubMeshFast(0).indexCount;
        EXPECT_EQ(AllPositions(device.draws).size(), expected);
    }
    // The mirrored batch keeps its culling flipped.
    device.draws.clear();
    Render({Instance(rSmall, 0, 0, kOddNegativeScaleType), Instance(rSmall, 1, 0, kOddNegativeScaleType)},
           Bindings(kPositionNormalUV), true);
    ASSERT_EQ(device.draws.size(), 1u);
    // The batch's vertices are already mirrored, which reverses their winding, but its identity
    // matrix no longer shows that. The flag therefore has to be set separately for the draw.
    EXPECT_TRUE(device.draws[0].oddNegativeScale);
}

TEST(MeshBatching, MirroredNormalsGoThroughTheInverseTranspose)
{
    MeshBatchDevice device;
    OwnedRenderers owned;
    Mesh* mesh = owned.Keep(NewBatchTestMesh(3, kPositionNormalUV, {{0, 1, 2}}));
    MeshRenderer* renderer = owned.Keep(NewBatchTestRenderer(mesh));
    // Mirrored on x, stretched on y by 2 and z sheared into y: the inverse transpose keeps
    // the normal (0, 0, 1), the plain 3x3 part would turn it into (0, 3, 1).
    BatchInstance a = Instance(renderer, 0.0f, 0, kOddNegativeScaleType);
    // A second instance is needed to get a batch at all: a lone one is drawn singly and its
    // normals are recorded as stored, which would prove nothing. Its different x offset must not
    // affect the normals.
    BatchInstance b = Instance(renderer, 4.0f, 0, kOddNegativeScaleType);
    a.worldMatrix.Get(1, 2) = 3.0f; // a shear of z into y
    b.worldMatrix.Get(1, 2) = 3.0f;
    Render({a, b}, Bindings(kPositionNormalUV), true);
    ASSERT_EQ(device.draws.size(), 1u);
    // Two instances of three indices each.
    ASSERT_EQ(device.draws[0].normals.size(), 6u);
    for (const Vector3f& n : device.draws[0].normals)
    {
        EXPECT_NEAR(n.x, 0.0f, 1e-5f);
        EXPECT_NEAR(n.y, 0.0f, 1e-5f);
        EXPECT_NEAR(n.z, 1.0f, 1e-5f);
    }
}

TEST(MeshBatching, PartsOfACombinedMeshAreRangesOfOneDraw)
{
    MeshBatchDevice device;
    OwnedRenderers owned;
    // A combined mesh of four sub-meshes: 12000, 12000, 6000 and 9000 indices.
    auto part = [](int triangles, uint16_t first)
    {
        std::vector<uint16_t> indices;
        // Repeats one triangle to reach the wanted index count with just three vertices, so index
        // totals can be large while the combined mesh has only 12 vertices.
        for (int t = 0; t < triangles; ++t)
            indices.insert(indices.end(), {first, uint16_t(first + 1), uint16_t(first + 2)});
        return indices;
    };
    Mesh* combined = owned.Keep(NewBatchTestMesh(
        12, kPositionNormalUV, {part(4000, 0), part(4000, 3), part(2000, 6), part(3000, 9)}));
    std::vector<MeshRenderer*> renderers;
    for (int i = 0; i < 4; ++i)
    {
        MeshRenderer* r = owned.Keep(NewBatchTestRenderer(combined));
        // Ties renderer i to sub-mesh i of the combined mesh, matching the subset its instance
        // passes below. The static batch index is asserted here so that a renderer not seen as
        // part of a combined mesh fails at once and not in the range counts.
        r->GetSubsetIndices().push_back(uint32_t(i));
        ASSERT_NE(r->GetStaticBatchIndex(), 0);
        renderers.push_back(r);
    }
    const std::vector<BatchInstance> run = {Instance(renderers[0], 7.0f, 0), Instance(renderers[1], 7.0f, 1),
                                            Instance(renderers[2], 7.0f, 2), Instance(renderers[3], 7.0f, 3)};
    device.BeginFrameStats();
    Render(run, Bindings(kPositionNormalUV), true);
    device.EndFrameStats();
    // 12000 + 12000 + 6000 fit into 32000; the fourth part would take the total to 39000.
    ASSERT_EQ(device.draws.size(), 2u);
    // Both range counts are asserted before the ranges are indexed.
    ASSERT_EQ(device.draws[0].ranges.size(), 3u);
    ASSERT_EQ(device.draws[1].ranges.size(), 1u);
    // Byte offsets of the parts, two bytes per index: 12000 * 2 = 24000, 24000 * 2 = 48000 and
    // 30000 * 2 = 60000.
    const uint32_t firstBytes[4] = {0, 24000, 48000, 60000};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(device.draws[0].ranges[size_t(i)].firstIndexByte, firstBytes[i]);
        // Part i uses vertices 3i to 3i + 2, so the ranges keep their place in the shared vertex
        // buffer and nothing is copied or renumbered.
        EXPECT_EQ(device.draws[0].ranges[size_t(i)].firstVertex, uint32_t(3 * i));
    }
    EXPECT_EQ(device.draws[1].ranges[0].firstIndexByte, firstBytes[3]);
    EXPECT_EQ(device.draws[0].world.Get(0, 3), 7.0f) << "under the first part's matrix";
    EXPECT_FALSE(device.draws[0].oddNegativeScale);
    const GfxDeviceStats& stats = device.GetFrameStats();
    // These draws are counted under `batched`, where the dynamic batch was counted under `plain`.
    // Two calls stand for four parts, with 13000 triangles and 4 * 3 = 12 vertices.
    EXPECT_EQ(stats.batched.calls, 2);
    EXPECT_EQ(stats.batched.drawCalls, 4);
    EXPECT_EQ(stats.batched.primitives, 4000 + 4000 + 2000 + 3000);
    EXPECT_EQ(stats.batched.vertices, 12);
}
