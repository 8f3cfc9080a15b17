// One-frame renderers: initialisation (layer, sub-mesh, bounds, shadows), what each kind
// draws, the asset notifications and the queues that own them.

#include "Runtime/Rendering/IntermediateRenderers.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Foundation/Memory/MemoryPool.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/IntermediateRenderer.h"
#include "Runtime/Meshes/Tests/MeshTestSupport.h"
#include "Runtime/GfxDevice/FastPropertyName.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// Records the draws (index buffer, first index byte, count) and the property blocks applied.
class IntermediateDrawDevice : public GfxDevice
{
public:
    // lastBlock is the block applied most recently before the draw, not necessarily one meant for
    // it. Only its address is kept, so it can be compared but says nothing about the contents at
    // draw time.
    struct Draw
    {
        IndexBuffer* indices;
        uint32_t firstIndexByte;
        uint32_t indexCount;
        const MaterialPropertyRecords* lastBlock;
    };
    // The device puts itself in the global slot for its lifetime. Tests declare it before their
    // meshes, so that those are destroyed first, while this device is still installed.
    IntermediateDrawDevice() { m_Previous = SetGfxDevice(this); }
    ~IntermediateDrawDevice() override
    {
        // Runs while this object is still complete, so virtual calls made during clean-up reach
        // the overrides below. In the base destructor they no longer would.
        OnDelete();
        SetGfxDevice(m_Previous);
    }
    VertexBuffer* CreateVertexBuffer() override { return new VertexBuffer(); }
    void UpdateVertexBuffer(VertexBuffer* buffer, GfxBufferMode mode, GfxBufferMode secondMode, int size,
                            const void*, uint32_t) override
    {
        // Only the modes and the size are noted. The vertex bytes are dropped, since the tests
        // look at which ranges are drawn and not at their contents.
        buffer->SetUpdateDescription(mode, secondMode, size_t(size));
    }
    void DeleteVertexBuffer(VertexBuffer* buffer) override { delete buffer; }
    IndexBuffer* CreateIndexBuffer() override { return new IndexBuffer(); }
    void UpdateIndexBuffer(IndexBuffer*, GfxBufferMode, GfxBufferMode, int, const void*, uint32_t) override {}
    void DeleteIndexBuffer(IndexBuffer* buffer) override { delete buffer; }
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsLayout&) override
    {
        // One declaration serves every layout, as no test here looks at vertex formats.
        static VertexDeclaration shared;
        return &shared;
    }
    void DrawBuffers(IndexBuffer* indices, const VertexStreamSource*, int, const DrawBuffersRange* ranges,
                     int rangeCount, VertexDeclaration*, const ChannelAssigns&) override
    {
        // One entry is recorded per range and not per call, so draws.size() counts ranges even
        // when several arrive together.
        for (int i = 0; i < rangeCount; ++i)
            draws.push_back({indices, ranges[i].firstIndexByte, ranges[i].indexCount, lastBlock});
    }
    void SetMaterialProperties(const MaterialPropertyRecords& block) override
    {
        // The block stays current until another one is applied. A draw that sets none therefore
        // shows the previous block, and blocksApplied is what tells the two situations apart.
        lastBlock = &block;
        ++blocksApplied;
    }

    std::vector<Draw> draws;
    const MaterialPropertyRecords* lastBlock = nullptr;
    int blocksApplied = 0;

private:
    GfxDevice* m_Previous;
};

// Two triangle sub-meshes: indices 0-2 and 3-5 (bytes 0 and 6).
void FillTwoSubMeshes(Mesh& mesh)
{
    mesh.GetVertexData().ResizeWithChannels(4, 1u << kShaderChannelVertex, 0, kVertexStreamsDefault,
                                            kVertexChannelsDefault);
    const uint16_t indices[6] = {0, 1, 2, 1, 2, 3};
    dynamic_array<uint8_t>& bytes = mesh.GetIndexBuffer();
    bytes.resize_uninitialized(sizeof(indices));
    std::memcpy(bytes.data(), indices, sizeof(indices));
    mesh.GetSubMeshes().clear();
    for (int i = 0; i < 2; ++i)
    {
        SubMesh sub;
        // Three 16-bit indices take 6 bytes, so the second sub-mesh starts at byte 6. Tests divide
        // the byte offset by 6 to get back to the sub-mesh number.
        sub.firstByte = uint32_t(i * 6);
        sub.indexCount = 3;
        sub.vertexCount = 4;
        mesh.GetSubMeshes().push_back(sub);
    }
    mesh.SetLocalAABB(AABB(Vector3f(0.0f, 1.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)));
    // The vertices and indices were written straight into the mesh's storage, so the change has to
    // be announced by hand.
    mesh.SetChannelsDirty(kShaderChannelsAllMask, true);
}

Matrix4x4f TranslationMatrix(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetTranslate(Vector3f(x, y, z));
    return m;
}
} // namespace

TEST(IntermediateRenderer, NullMeshQueuesAZeroBoxAtTheTranslationAndDrawsNothing)
{
    IntermediateDrawDevice device;
    IntermediateRenderers& global = GetGlobalIntermediateRenderers();
    // The global queue is shared by the whole process, so it is emptied first to make the count
    // and index 0 below refer to this test's renderer.
    global.Clear(0);
    // The material is given by ID alone and only the ID is read back, so no material object has to
    // exist.
    MeshIntermediateRenderer* renderer = AddMeshIntermediateRenderer(
        TranslationMatrix(1.0f, 2.0f, 3.0f), nullptr, PPtr<Material>::FromInstanceID(77), 4, kShadowCastingOn,
        true, 9, nullptr);
    ASSERT_EQ(global.GetRendererCount(), 1);
    EXPECT_EQ(global.GetSceneNodes()[0].renderer, renderer);
    EXPECT_EQ(global.GetSceneNodes()[0].layer, 4);
    EXPECT_EQ(global.GetSceneNodes()[0].occlusionIndex, -1);
    // Without a mesh the local box has no size, and the matrix moves it to its translation. The
    // renderer is queued all the same, even though it will draw nothing.
    const AABB& bounds = global.GetBounds()[0];
    EXPECT_EQ(bounds.GetCenter(), Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(bounds.GetExtent(), Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_FALSE(renderer->AllowsBatching());
    EXPECT_TRUE(renderer->IsVisibleInScene());
    EXPECT_FALSE(renderer->IsTransformDirty());
    EXPECT_FALSE(renderer->IsBoundsDirty());
    EXPECT_EQ(renderer->GetRendererType(), kRendererIntermediate);
    // No mesh: the sub-mesh index is kept as given and nothing is drawn.
    EXPECT_EQ(renderer->GetSubsetIndex(0), 9);
    ChannelAssigns channels;
    renderer->Render(0, channels);
    EXPECT_TRUE(device.draws.empty());
    EXPECT_EQ(renderer->GetMaterialCount(), 1);
    // The one material is returned for any index, including those past the material count of 1.
    for (int index : {0, 1, 5})
        EXPECT_EQ(renderer->GetMaterial(index).GetInstanceID(), 77);
    global.Clear(0);
    EXPECT_EQ(global.GetRendererCount(), 0);
}

TEST(IntermediateRenderer, OutOfRangeSubMeshAndLayerFallBackToZero)
{
    IntermediateDrawDevice device;
    meshtest::ScopedMesh mesh;
    FillTwoSubMeshes(*mesh);
    struct Case
    {
        int subMesh, layer;
        uint32_t expectedFirstByte;
        int expectedLayer;
    };
    // Valid values are 0 to 1 for the sub-mesh and 0 to 31 for the layer. The two fall back
    // separately: in the last row sub-mesh 2, one past the end, becomes 0 while layer 7 is kept.
    // The third row holds the highest valid value of both.
    const Case cases[] = {{5, 40, 0, 0}, {-1, -3, 0, 0}, {1, 31, 6, 31}, {2, 7, 0, 7}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        // This renderer lives on the stack and is never queued, because a queue frees the
        // renderers it holds.
        MeshIntermediateRenderer renderer;
        renderer.Initialize(Matrix4x4f(), mesh.mesh, mesh->GetLocalAABB(), PPtr<Material>(), c.layer,
                            kShadowCastingOn, true, c.subMesh);
        EXPECT_EQ(renderer.GetLayer(), c.expectedLayer) << c.layer;
        EXPECT_EQ(renderer.GetLayerMask(), 1u << c.expectedLayer) << c.layer;
        EXPECT_TRUE(renderer.AllowsBatching());
        // The subset argument is ignored: the renderer's own sub-mesh is drawn.
        device.draws.clear();
        ChannelAssigns channels;
        renderer.Render(1, channels);
        ASSERT_EQ(device.draws.size(), 1u) << c.subMesh;
        EXPECT_EQ(device.draws[0].firstIndexByte, c.expectedFirstByte) << c.subMesh;
        EXPECT_EQ(renderer.GetSubsetIndex(1), int(c.expectedFirstByte / 6));
    }
}

TEST(IntermediateRenderer, DeletedMeshIsForgottenAndTheQueueStillFreesTheRenderer)
{
    IntermediateDrawDevice device;
    IntermediateRendererStaticInitialize();
    // A plain pointer instead of the scoped holder, since the test destroys the mesh itself
    // halfway through.
    Mesh* mesh = meshtest::NewMesh();
    FillTwoSubMeshes(*mesh);
    IntermediateRenderers queue;
    Matrix4x4f scaled;
    scaled.SetScale(Vector3f(2.0f, 2.0f, 2.0f));
    MeshIntermediateRenderer* renderer = new MeshIntermediateRenderer();
    renderer->Initialize(scaled, mesh, mesh->GetLocalAABB(), PPtr<Material>(), 0, kShadowCastingOn, true, 0);
    // From here on the queue owns the renderer, so the test does not delete it.
    queue.Add(renderer);
    EXPECT_EQ(renderer->GetTransformInfoDoNotUpdate().transformType, uint32_t(kUniformScaleType));
    // The box is scaled about the origin, not about its own centre: the centre moves from height 1
    // to 2 while the extents double from 1 to 2.
    EXPECT_EQ(queue.GetBounds()[0].GetCenter(), Vector3f(0.0f, 2.0f, 0.0f));
    EXPECT_EQ(queue.GetBounds()[0].GetExtent(), Vector3f(2.0f, 2.0f, 2.0f));
    // Initialize has entered the renderer in the mesh's user list. This is the link through which
    // the deletion below reaches it.
    EXPECT_EQ(mesh->GetIntermediateUserList().size_slow(), 1);

    // A bounds change does nothing; a deletion makes the renderer draw nothing.
    mesh->NotifyIntermediateUsers(Mesh::kIntermediateUserBoundsChanged);
    EXPECT_EQ(renderer->GetMesh(), mesh);
    Object::DestroySingleObject(mesh);
    EXPECT_EQ(renderer->GetMesh(), nullptr);
    EXPECT_FALSE(renderer->AllowsBatching());
    ChannelAssigns channels;
    renderer->Render(0, channels);
    EXPECT_TRUE(device.draws.empty());
    // The renderer outlives its mesh in the queue, so freeing it now must not depend on the mesh.
    queue.Clear(0);
    EXPECT_EQ(queue.GetRendererCount(), 0);
}

TEST(IntermediateRenderer, ClearFromAnIndexKeepsTheFirstRenderersAndTheirBounds)
{
    IntermediateRenderers queue;
    for (int i = 0; i < 4; ++i)
    {
        MeshIntermediateRenderer* renderer = new MeshIntermediateRenderer();
        // The loop index serves as both x position and layer, so each renderer can be recognised
        // in the node array and in the bounds array after the clear.
        renderer->Initialize(TranslationMatrix(float(i), 0.0f, 0.0f), nullptr, AABB(), PPtr<Material>(), i,
                             kShadowCastingOn, true, 0);
        queue.Add(renderer);
    }
    const BaseRenderer* first = queue.GetSceneNodes()[0].renderer;
    const BaseRenderer* second = queue.GetSceneNodes()[1].renderer;
    // The argument is the first index to remove: 2 and 3 go, 0 and 1 stay.
    queue.Clear(2);
    ASSERT_EQ(queue.GetRendererCount(), 2);
    EXPECT_EQ(queue.GetSceneNodes()[0].renderer, first);
    EXPECT_EQ(queue.GetSceneNodes()[1].renderer, second);
    EXPECT_EQ(queue.GetSceneNodes()[1].layer, 1);
    // Bounds and nodes are matched by index, so both arrays have to be cut at the same place.
    EXPECT_EQ(queue.GetBounds()[1].GetCenter().x, 1.0f);
    // Past the end: nothing happens.
    queue.Clear(7);
    EXPECT_EQ(queue.GetRendererCount(), 2);
    const RendererCullData cull = queue.GetCullData();
    EXPECT_EQ(cull.count, 2);
    // The cull data points into the queue's own array and is not a copy, so it describes the queue
    // only until the next change.
    EXPECT_EQ(cull.nodes, queue.GetSceneNodes());
}

TEST(IntermediateRenderer, SpriteNeverCastsOrReceivesShadowsAndTakesItsTintAsFloats)
{
    IntermediateDrawDevice device;
    SpriteIntermediateRenderer* renderer = new SpriteIntermediateRenderer();
    renderer->Initialize(Matrix4x4f(), nullptr, AABB(Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.5f, 0.5f, 0.0f)),
                         PPtr<Material>(), 3, ColorRGBA32(255, 0, 51, 255));
    EXPECT_EQ(renderer->GetShadowCastingMode(), kShadowCastingOff);
    EXPECT_FALSE(renderer->GetReceiveShadows());
    EXPECT_FLOAT_EQ(renderer->GetColor().r, 1.0f);
    // Colour bytes are divided by 255: 51 / 255 = 0.2.
    EXPECT_FLOAT_EQ(renderer->GetColor().b, 0.2f);
    // A null sprite keeps the given bounds and draws nothing.
    AABB world;
    renderer->GetWorldAABB(world);
    EXPECT_EQ(world.GetCenter().x, 1.0f);
    ChannelAssigns channels;
    renderer->Render(0, channels);
    EXPECT_TRUE(device.draws.empty());
    // This renderer was never given to a queue, so the test has to free it.
    delete renderer;
}

TEST(IntermediateRenderer, CanvasBatchDrawsItsSubBatchesInOrderWithTheirOwnBlocks)
{
    IntermediateDrawDevice device;
    IndexBuffer indices;
    CanvasBatchIntermediateRenderer* renderer = new CanvasBatchIntermediateRenderer();
    renderer->Initialize(nullptr, nullptr, 24, &indices, Matrix4x4f(), 5, AABB(), PPtr<Material>(), 0,
                         kShadowCastingOff, false);
    EXPECT_EQ(renderer->GetDistanceSortPriority(), 5);
    ChannelAssigns channels;
    // An index buffer alone draws nothing; draws come only from sub-batches added later.
    renderer->Render(0, channels);
    EXPECT_TRUE(device.draws.empty());

    // The renderer keeps the addresses of these blocks, as the checks on lastBlock show, so they
    // have to live until the last Render call.
    MaterialPropertyBlock a, b;
    DrawBuffersRange range;
    for (uint32_t i = 0; i < 3; ++i)
    {
        // Six 16-bit indices take 12 bytes, so the ranges start at 0, 12 and 24. The same range
        // object is reused for each sub-batch, which works because AddSubBatch takes its values
        // and not its address.
        range.firstIndexByte = i * 12;
        range.indexCount = 6;
        renderer->AddSubBatch(range, i == 0 ? &a : (i == 1 ? nullptr : &b));
    }
    renderer->Render(0, channels);
    ASSERT_EQ(device.draws.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(device.draws[i].indices, &indices);
        EXPECT_EQ(device.draws[i].firstIndexByte, uint32_t(i * 12));
    }
    EXPECT_EQ(device.draws[0].lastBlock, &a);
    EXPECT_EQ(device.draws[1].lastBlock, &a); // no block of its own: none applied
    EXPECT_EQ(device.draws[2].lastBlock, &b);
    // Three draws but two blocks: the middle sub-batch caused no call at all, not even one to
    // reset the block.
    EXPECT_EQ(device.blocksApplied, 2);
    renderer->SetDistanceSortPriority(9);
    EXPECT_EQ(renderer->GetDistanceSortPriority(), 9);
    renderer->OnAssetDeleted();
    // Losing the asset drops all sub-batches at once, leaving nothing that refers to the lost
    // buffers.
    EXPECT_EQ(renderer->GetSubBatchCount(), 0u);
    delete renderer;
}

TEST(IntermediateRenderer, PropertyBlockIsCopiedWithItsHash)
{
    IntermediateDrawDevice device;
    meshtest::ScopedMesh mesh;
    FillTwoSubMeshes(*mesh);
    MeshIntermediateRenderer renderer;
    renderer.Initialize(Matrix4x4f(), mesh.mesh, AABB(), PPtr<Material>(), 0, kShadowCastingOn, true, 0);
    // Until a block is set the getter returns null, while the stored block exists and carries the
    // hash of an empty one.
    EXPECT_EQ(renderer.GetCustomProperties(), nullptr);
    EXPECT_EQ(renderer.GetPropertyBlock().GetHash(), MaterialPropertyBlock::s_ZeroHash);
    MaterialPropertyBlock block;
    block.AddPropertyFloat(ShaderLab::FastPropertyName("_Glow"), 2.0f);
    renderer.SetPropertyBlock(block);
    // Clearing the source shows that the renderer holds its own copy: the count below is still 1.
    // Canvas sub-batches, by contrast, keep a pointer to the caller's block.
    block.Clear();
    ASSERT_EQ(renderer.GetCustomProperties(), &renderer.GetPropertyBlock());
    EXPECT_EQ(renderer.GetPropertyBlock().GetPropertyCount(), 1u);
    EXPECT_NE(renderer.GetPropertyBlock().GetHash(), MaterialPropertyBlock::s_ZeroHash);
    ChannelAssigns channels;
    renderer.Render(0, channels);
    ASSERT_EQ(device.draws.size(), 1u);
    // The device receives the address of the renderer's copy, not of the cleared local block.
    EXPECT_EQ(device.draws[0].lastBlock, &renderer.GetPropertyBlock());
}

TEST(IntermediateRenderer, EachKindComesFromItsOwnPool)
{
    IntermediateRendererStaticInitialize();
    ASSERT_NE(MeshIntermediateRenderer::s_PoolAllocator, nullptr);
    EXPECT_EQ(MeshIntermediateRenderer::s_PoolAllocator->GetBlockSize() >= sizeof(MeshIntermediateRenderer),
              true);
    EXPECT_EQ(MeshIntermediateRenderer::s_PoolAllocator->GetBubbleSize(), 65536u);
    EXPECT_EQ(CanvasBatchIntermediateRenderer::s_PoolAllocator->GetBubbleSize(), 65536u);
    EXPECT_NE(SpriteIntermediateRenderer::s_PoolAllocator, MeshIntermediateRenderer::s_PoolAllocator);
    const size_t before = MeshIntermediateRenderer::s_PoolAllocator->GetAllocatedBytes();
    std::vector<MeshIntermediateRenderer*> made;
    // An earlier run in the process leaves its bubbles to the pool, free: more renderers than
    // those bubbles hold make it grow.
    const size_t blocks = before / MeshIntermediateRenderer::s_PoolAllocator->GetBlockSize();
    const size_t perBubble = MeshIntermediateRenderer::s_PoolAllocator->GetBlocksPerBubble();
    // The first term covers what existing bubbles can hold, and a full bubble plus one block goes
    // beyond it. With no bubbles yet, the first term is 0 and perBubble + 1 objects need two of
    // them.
    for (size_t i = 0; i < blocks + perBubble + 1; ++i)
        made.push_back(new MeshIntermediateRenderer());
    EXPECT_GT(MeshIntermediateRenderer::s_PoolAllocator->GetAllocatedBytes(), before);
    for (MeshIntermediateRenderer* r : made)
        delete r;
}
