// The mesh renderer: the cached mesh and its change messages, local bounds from the mesh or
// from the sub-meshes of a static batch, batching answers and the stored form.

#include "Runtime/Rendering/BatchRenderer.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/RendererBounds.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/RendererUpdate.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"
#include "Runtime/Serialization/Tests/StreamRoundTrip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// The static flag makes every call after the first return at once, so each creating helper below
// can call this without caring which test runs first.
void EnsureMeshRendererTestClasses()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    gotest::EnsureGameObjectClasses();
    classtest::RegisterAbsent<Mesh>();
    // Mesh is registered only if it is absent, but the renderer is registered directly. The flag
    // above keeps that to one call from here, and it has to come before the class tables are
    // initialised.
    MeshRenderer::RegisterClass();
    Object::InitializeAllClasses();
    // Factories of classes registered after the table was first built are filled in here.
    classtest::FillFactories<Mesh, MeshRenderer>();
    classtest::EnsureClasses<MeshFilter>();
}

// Other tests start their own message tables: each test that needs the mesh messages
// registers the mesh renderer's handlers again.
void RegisterMeshRendererTestMessages()
{
    // The plus sign turns the lambda, which captures nothing, into a plain function pointer.
    gotest::RegisterMessageHandlersWith(+[] { MeshRenderer::InitializeClass(); });
}

// The caller owns the result and destroys it with DestroySingleObject, after the renderers and
// filters that refer to it.
Mesh* NewMeshRendererTestMesh()
{
    EnsureMeshRendererTestClasses();
    return static_cast<Mesh*>(
        Object::Produce(Mesh::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
}

// With a null game object the renderer stands alone and the test destroys it directly. Otherwise
// it becomes a component and goes away together with its game object.
MeshRenderer* NewTestMeshRenderer(Zelva::GameObject* go)
{
    EnsureMeshRendererTestClasses();
    auto* renderer = static_cast<MeshRenderer*>(
        Object::Produce(MeshRenderer::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    if (go != nullptr)
        go->AddComponentInternal(renderer);
    return renderer;
}

// Sub-mesh i spans [i, i + 1] on x.
void GiveMeshRendererTestSubMeshes(Mesh& mesh, int count)
{
    mesh.GetSubMeshes().clear();
    for (int i = 0; i < count; ++i)
    {
        SubMesh sub;
        sub.localAABB = AABB(Vector3f(float(i) + 0.5f, 0.0f, 0.0f), Vector3f(0.5f, 0.5f, 0.5f));
        mesh.GetSubMeshes().push_back(sub);
    }
    // The whole-mesh box sits at y = 9 while every sub-mesh box sits at y = 0, so a test can tell
    // from the centre which of the two the renderer used.
    mesh.SetLocalAABB(AABB(Vector3f(0.0f, 9.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)));
}

// Records every draw with the world matrix and handedness in force when it is made; hands
// out device buffers so that meshes can be drawn.
class MeshRendererBatchDevice : public GfxDevice
{
public:
    // The matrix and the handedness are copied, because the device's current values are
    // overwritten before the next draw.
    struct Draw
    {
        IndexBuffer* indices;
        uint32_t indexCount;
        Matrix4x4f world;
        bool oddNegativeScale;
    };

    // Installs itself as the current device and remembers the one it replaced. Instances must
    // therefore be nested, the last created destroyed first, for the right device to come back.
    MeshRendererBatchDevice() { m_Previous = SetGfxDevice(this); }
    ~MeshRendererBatchDevice() override
    {
        // Called from this destructor, and not left to the base class, because virtual calls stop
        // reaching this class's overrides, such as the buffer deletions, once it has finished.
        OnDelete();
        SetGfxDevice(m_Previous);
    }
    VertexBuffer* CreateVertexBuffer() override { return new VertexBuffer(); }
    void UpdateVertexBuffer(VertexBuffer* buffer, GfxBufferMode mode, GfxBufferMode secondMode, int size,
                            const void*, uint32_t) override
    {
        // Only the modes and the size are noted. The vertex bytes are ignored, as no test looks at
        // them through the device.
        buffer->SetUpdateDescription(mode, secondMode, size_t(size));
    }
    void DeleteVertexBuffer(VertexBuffer* buffer) override { delete buffer; }
    IndexBuffer* CreateIndexBuffer() override { return new IndexBuffer(); }
    void UpdateIndexBuffer(IndexBuffer*, GfxBufferMode, GfxBufferMode, int, const void*, uint32_t) override {}
    void DeleteIndexBuffer(IndexBuffer* buffer) override { delete buffer; }
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsLayout&) override
    {
        // One declaration serves every layout, so draws cannot be told apart by it. Being static,
        // it outlives each device and is not deleted by anyone.
        static VertexDeclaration shared;
        return &shared;
    }
    void DrawBuffers(IndexBuffer* indices, const VertexStreamSource*, int, const DrawBuffersRange* ranges,
                     int rangeCount, VertexDeclaration*, const ChannelAssigns&) override
    {
        // A call with several ranges is recorded as several draws, so the length of the list
        // counts ranges and not calls.
        for (int i = 0; i < rangeCount; ++i)
            draws.push_back({indices, ranges[i].indexCount, world, oddNegativeScale});
    }
    void SetWorldMatrix(const Matrix4x4f& m) override { world = m; }
    const Matrix4x4f& GetWorldMatrix() const override { return world; }
    void SetOddNegativeScale(bool negative) override { oddNegativeScale = negative; }

    std::vector<Draw> draws;
    Matrix4x4f world;
    // Keeps its value until the next SetOddNegativeScale call, just like the world matrix. A draw
    // that follows a mirrored one is recorded as mirrored unless the flag is set back.
    bool oddNegativeScale = false;

private:
    GfxDevice* m_Previous;
};

// One triangle sub-mesh over `indices` (positions only, all at the origin).
void FillMeshRendererBatchMesh(Mesh& mesh, const std::vector<uint16_t>& indices)
{
    mesh.GetVertexData().ResizeWithChannels(4, 1u << kShaderChannelVertex, 0, kVertexStreamsDefault,
                                            kVertexChannelsDefault);
    dynamic_array<uint8_t>& bytes = mesh.GetIndexBuffer();
    // Two bytes per index. The memcpy below fills all of them, so the uninitialised resize leaves
    // nothing undefined.
    bytes.resize_uninitialized(indices.size() * 2);
    std::memcpy(bytes.data(), indices.data(), indices.size() * 2);
    mesh.GetSubMeshes().clear();
    SubMesh sub;
    sub.indexCount = uint32_t(indices.size());
    sub.vertexCount = 4;
    mesh.GetSubMeshes().push_back(sub);
    // The index buffer and sub-mesh list were filled directly and not through the setters, so the
    // mesh has to be told that its contents changed.
    mesh.SetChannelsDirty(kShaderChannelsAllMask, true);
}

// The x translation doubles as a label: it can be read back from element (0, 3) of the matrix
// recorded with a draw.
TransformInfo MeshRendererBatchPlacement(float x, uint32_t transformType)
{
    TransformInfo info;
    info.worldMatrix.SetTranslate(Vector3f(x, 0.0f, 0.0f));
    info.transformType = transformType;
    return info;
}

// Marks the bounds as changed before asking for them, so the answer reflects the present mesh,
// materials and sub-mesh slots and not a box worked out earlier.
AABB MeshRendererLocalBounds(MeshRenderer& renderer)
{
    renderer.BoundsChanged();
    AABB box;
    renderer.GetLocalAABB(box);
    return box;
}
} // namespace

TEST(MeshRenderer, ClassAndMeshlessRenderer)
{
    MeshRenderer* renderer = NewTestMeshRenderer(nullptr);
    EXPECT_EQ(MeshRenderer::GetClassIDStatic(), 23);
    EXPECT_TRUE(renderer->IsDerivedFrom(Renderer::GetClassIDStatic()));
    EXPECT_EQ(renderer->GetRendererType(), kRendererMesh);
    EXPECT_EQ(renderer->GetCachedMesh(), nullptr);
    // Without a mesh the box is a zero box at the origin, which is finite. This differs from the
    // box of a static batch member without materials, tested further down.
    const AABB box = MeshRendererLocalBounds(*renderer);
    EXPECT_EQ(box.GetCenter().x, 0.0f);
    EXPECT_EQ(box.GetExtent().x, 0.0f);
    EXPECT_EQ(renderer->GetMeshIDSmall(), 0u);
    EXPECT_EQ(renderer->GetStaticBatchIndex(), 0);
    EXPECT_TRUE(renderer->AllowsBatching());
    renderer->SetBatchingDisabled(true);
    EXPECT_FALSE(renderer->AllowsBatching());
    Object::DestroySingleObject(renderer);
}

TEST(MeshRenderer, CachedMeshFollowsTheReferenceAndTheMeshMessages)
{
    Mesh* mesh = NewMeshRendererTestMesh();
    Mesh* other = NewMeshRendererTestMesh();
    // Must precede the notifications below, since the renderer reacts to them only through
    // registered handlers.
    RegisterMeshRendererTestMessages();
    GiveMeshRendererTestSubMeshes(*mesh, 3);
    MeshRenderer* renderer = NewTestMeshRenderer(gotest::NewSceneObject("mesh renderer"));

    renderer->SetSharedMesh(PPtr<Mesh>(mesh));
    EXPECT_EQ(renderer->GetCachedMesh(), mesh);
    EXPECT_EQ(renderer->GetMeshIDSmall(), mesh->GetInternalMeshID());
    // y = 9 is the box of the whole mesh. The renderer has no sub-mesh slots yet, so the sub-mesh
    // boxes play no part.
    EXPECT_EQ(MeshRendererLocalBounds(*renderer).GetCenter().y, 9.0f);

    // A changed mesh marks the renderer's bounds stale.
    renderer->GetTransformInfo();
    // Nothing is called on the renderer itself. It is reached as a user of the mesh, and both its
    // bounds and its transform are expected to be marked dirty.
    mesh->NotifyObjectUsers(kDidModifyBounds);
    EXPECT_TRUE(renderer->IsBoundsDirty());
    EXPECT_TRUE(renderer->IsTransformDirty());

    // A deleted mesh is dropped until the reference resolves again.
    mesh->NotifyObjectUsers(kDidDeleteMesh);
    // Only the cached pointer is dropped, while the reference stays. The mesh was merely announced
    // as deleted and still exists, so UpdateCachedMesh finds it again.
    EXPECT_EQ(renderer->GetCachedMesh(), nullptr);
    EXPECT_EQ(MeshRendererLocalBounds(*renderer).GetExtent().x, 0.0f);
    renderer->UpdateCachedMesh();
    EXPECT_EQ(renderer->GetCachedMesh(), mesh);

    // A static batch member that changes mesh leaves the batch and the old mesh's users.
    renderer->SetMaterialCount(1);
    // Slot 0 now draws sub-mesh 2. Setting a slot also makes the renderer a static batch member,
    // which the batch index, equal to the mesh's instance ID, shows.
    renderer->SetSubsetIndex(0, 2);
    EXPECT_EQ(renderer->GetStaticBatchIndex(), mesh->GetInstanceID());
    renderer->SetSharedMesh(PPtr<Mesh>(other));
    EXPECT_TRUE(renderer->GetSubsetIndices().empty());
    EXPECT_EQ(renderer->GetStaticBatchIndex(), 0);
    // Leaving the old mesh's user list matters for later notifications: a mesh must not go on
    // messaging a renderer that has moved to another one.
    EXPECT_TRUE(mesh->GetObjectUserList().empty());
    EXPECT_FALSE(other->GetObjectUserList().empty());

    Zelva::GameObject* go = renderer->GetGameObjectPtr();
    // Goes before the meshes, so that the check below can show the renderer signing off from the
    // mesh it was using while that mesh still exists.
    gotest::DestroyWithComponents(go);
    EXPECT_TRUE(other->GetObjectUserList().empty());
    Object::DestroySingleObject(mesh);
    Object::DestroySingleObject(other);
}

TEST(MeshRenderer, StaticBatchBoundsFromTheSlotsSubMeshes)
{
    Mesh* mesh = NewMeshRendererTestMesh();
    // Six unit boxes side by side cover x from 0 to 6, so the ends of a joined box name the
    // sub-meshes in it.
    GiveMeshRendererTestSubMeshes(*mesh, 6);
    MeshRenderer* renderer = NewTestMeshRenderer(nullptr);
    renderer->SetSharedMesh(PPtr<Mesh>(mesh));

    struct Case
    {
        std::vector<int> subsets;
        float minX, maxX;
    };
    // Slots 3 and 5 join [3, 4] and [5, 6] to [3, 6], gap included. A slot past the end falls back
    // to sub-mesh 5, so 0 and 40 join [0, 1] and [5, 6] to [0, 6].
    const Case cases[] = {
        {{3, 5}, 3.0f, 6.0f},
        {{4}, 4.0f, 5.0f},
        // Past the sub-meshes: the last one, as drawing uses.
        {{9}, 5.0f, 6.0f},
        {{0, 40}, 0.0f, 6.0f},
    };
    for (const Case& c : cases)
    {
        // The slots of the previous case are removed first; otherwise a longer earlier list would
        // leave its second entry in the next box.
        renderer->ClearSubsetIndices();
        renderer->SetMaterialCount(int(c.subsets.size()));
        for (size_t i = 0; i < c.subsets.size(); ++i)
            renderer->SetSubsetIndex(int(i), c.subsets[i]);
        const AABB box = MeshRendererLocalBounds(*renderer);
        // The box holds a centre and half sizes, so its ends are centre minus and plus extent. All
        // values are multiples of 0.5, which floats hold exactly, so exact comparison works.
        EXPECT_EQ(box.GetCenter().x - box.GetExtent().x, c.minX) << c.subsets.size();
        EXPECT_EQ(box.GetCenter().x + box.GetExtent().x, c.maxX) << c.subsets.size();
    }

    // No materials: the empty box, which is not finite.
    renderer->SetMaterialCount(0);
    // Added to the list directly, as there is no material slot to set it through. The list is then
    // not empty but no slot contributes a box.
    renderer->GetSubsetIndices().push_back(1);
    const AABB empty = MeshRendererLocalBounds(*renderer);
    EXPECT_FALSE(std::isfinite(empty.GetExtent().x));
    Object::DestroySingleObject(renderer);
    Object::DestroySingleObject(mesh);
}

TEST(MeshRenderer, StoredFormKeepsTheAdditionalStreams)
{
    Mesh* streams = NewMeshRendererTestMesh();
    MeshRenderer* source = NewTestMeshRenderer(nullptr);
    source->SetAdditionalVertexStreams(streams);
    EXPECT_EQ(source->GetAdditionalVertexStreams(), streams);
    source->SetMaterialCount(1);

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    streamtest::WriteStreamed(*source, bytes);
    MeshRenderer* copy = NewTestMeshRenderer(nullptr);
    streamtest::ReadStreamed(*copy, bytes);
    // The stream carries a reference and not the vertex data, so the copy ends up with the very
    // same mesh object. That mesh must still be alive when the copy is read.
    EXPECT_EQ(copy->GetAdditionalVertexStreams(), streams);
    EXPECT_EQ(copy->GetMaterialCount(), 1);
    source->SetAdditionalVertexStreams(nullptr);
    EXPECT_EQ(source->GetAdditionalVertexStreams(), nullptr);
    Object::DestroySingleObject(source);
    Object::DestroySingleObject(copy);
    Object::DestroySingleObject(streams);
}

TEST(MeshRenderer, MeshlessRendererStaysInTheScene)
{
    // Static, so the lambdas below can use it without capturing anything.
    static int s_MeshlessSceneNodes = 0;
    RendererSceneHooks hooks;
    // Hands out the count before the increase as the node number, so the first renderer gets 0,
    // and the counter is the number of renderers now in the scene.
    hooks.addRenderer = [](BaseRenderer*) { return s_MeshlessSceneNodes++; };
    hooks.removeRenderer = [](int) { --s_MeshlessSceneNodes; };
    SetRendererSceneHooks(hooks);
    // Lets changes still pending from earlier tests go through before counting starts. The counter
    // is set to zero afterwards, so nothing they added is included.
    for (int i = 0; i < 4; ++i)
        Renderer::UpdateAllRenderersInternal(true);
    s_MeshlessSceneNodes = 0;

    Zelva::GameObject* go = gotest::NewSceneObject("meshless");
    go->Activate();
    MeshRenderer* renderer = NewTestMeshRenderer(go);
    renderer->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    UpdateAllRenderers();
    EXPECT_TRUE(renderer->IsInScene());
    // The box has no size, and yet the renderer is in the scene: an empty box is not a reason to
    // leave it out.
    EXPECT_EQ(MeshRendererLocalBounds(*renderer).GetExtent().y, 0.0f);
    // A second update with nothing changed must neither remove the renderer nor add it again,
    // which the count of 1 confirms.
    UpdateAllRenderers();
    EXPECT_TRUE(renderer->IsInScene());
    EXPECT_EQ(s_MeshlessSceneNodes, 1);
    gotest::DestroyWithComponents(go);
    // Empty hooks go back in, so later tests do not count into this one's variable.
    SetRendererSceneHooks(RendererSceneHooks());
}

TEST(MeshFilter, HandsItsMeshToTheMeshRenderer)
{
    Mesh* mesh = NewMeshRendererTestMesh();
    Mesh* other = NewMeshRendererTestMesh();
    Zelva::GameObject* go = gotest::NewSceneObject("filtered");
    auto* filter = static_cast<MeshFilter*>(
        Object::Produce(MeshFilter::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    go->AddComponentInternal(filter);
    EXPECT_EQ(MeshFilter::GetClassIDStatic(), 33);

    // Without a renderer the reference is only kept.
    filter->SetSharedMesh(PPtr<Mesh>(mesh));
    EXPECT_EQ(filter->GetSharedMesh().GetInstanceID(), mesh->GetInstanceID());

    // A renderer added later gets the filter's mesh when the filter is asked to assign it.
    MeshRenderer* renderer = NewTestMeshRenderer(go);
    // Loading makes the filter push its mesh to the renderer on the same game object. The next
    // test gets the same result from adding the renderer.
    filter->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(renderer->GetCachedMesh(), mesh);

    filter->SetSharedMesh(PPtr<Mesh>(other));
    EXPECT_EQ(renderer->GetCachedMesh(), other);
    // Passing null clears the renderer's reference as well as its cached mesh, so nothing remains
    // that UpdateCachedMesh could resolve.
    filter->SetInstantiatedMesh(nullptr);
    EXPECT_TRUE(renderer->GetSharedMesh().IsNull());
    EXPECT_EQ(renderer->GetCachedMesh(), nullptr);
    gotest::DestroyWithComponents(go);
    Object::DestroySingleObject(mesh);
    Object::DestroySingleObject(other);
}

TEST(MeshFilter, ARendererAddedLaterAndPerObjectCopies)
{
    Mesh* mesh = NewMeshRendererTestMesh();
    mesh->SetName("Crate");
    const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
    mesh->SetVertices(positions, 3);
    // Both classes are needed here: the filter has to hear that a component was added, and the
    // renderer has to hear about its mesh.
    gotest::RegisterMessageHandlersWith(+[]
                                        {
                                            MeshRenderer::InitializeClass();
                                            MeshFilter::InitializeClass();
                                        });
    Zelva::GameObject* go = gotest::NewSceneObject("filtered");
    auto* filter = static_cast<MeshFilter*>(
        Object::Produce(MeshFilter::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    go->AddComponentInternal(filter);
    filter->SetSharedMesh(PPtr<Mesh>(mesh));

    // Adding the renderer afterwards hands it the filter's mesh (the did-add message).
    MeshRenderer* renderer = NewTestMeshRenderer(go);
    EXPECT_EQ(renderer->GetCachedMesh(), mesh);

    // The per-object copy is made once, named after the mesh, and handed to the renderer.
    Mesh* copy = filter->GetInstantiatedMesh();
    // Stops the test here on null, because the next lines read through the pointer.
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, mesh);
    EXPECT_STREQ("Crate Instance", copy->GetName());
    EXPECT_EQ(3u, copy->GetVertexCount());
    EXPECT_EQ(renderer->GetCachedMesh(), copy);
    EXPECT_EQ(filter->GetInstantiatedMesh(), copy);
    // The filter's own reference has moved to the copy. That is why the second request finds it
    // instead of making another.
    EXPECT_EQ(filter->GetSharedMesh().GetInstanceID(), copy->GetInstanceID());

    gotest::DestroyWithComponents(go);
    // The copy does not belong to the game object and is still alive after it, so it is destroyed
    // separately.
    Object::DestroySingleObject(copy);
    Object::DestroySingleObject(mesh);
    // Sets the table up again with the mesh renderer's handlers alone, the state the other tests
    // here work with.
    RegisterMeshRendererTestMessages();
}

TEST(MeshRenderer, RunOfOneMaterialQueuedInABatchDrawsEveryRendererUnderItsOwnMatrix)
{
    // Declared first so that it outlives the meshes destroyed at the end of the test, whose device
    // buffers were made by it.
    MeshRendererBatchDevice device;
    Mesh* triangle = NewMeshRendererTestMesh();
    Mesh* quad = NewMeshRendererTestMesh();
    // Three indices against six let the recorded index count tell which mesh a draw belongs to.
    FillMeshRendererBatchMesh(*triangle, {0, 1, 2});
    FillMeshRendererBatchMesh(*quad, {0, 1, 2, 2, 1, 3});
    MeshRenderer* first = NewTestMeshRenderer(nullptr);
    MeshRenderer* second = NewTestMeshRenderer(nullptr);
    MeshRenderer* meshless = NewTestMeshRenderer(nullptr);
    first->SetSharedMesh(PPtr<Mesh>(triangle));
    second->SetSharedMesh(PPtr<Mesh>(quad));
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, 0);

    // Merging allowed or not, every queued renderer's geometry reaches the device; one
    // without a mesh in the run draws nothing and costs the others nothing.
    for (bool dynamicBatching : {true, false})
    {
        // Names the batching setting in any failure message, as both rounds run the same checks.
        SCOPED_TRACE(dynamicBatching);
        device.draws.clear();
        {
            BatchRenderer batch(device);
            batch.SetDynamicBatchingAllowed(dynamicBatching);
            batch.Add(first, MeshRendererBatchPlacement(3.0f, kNoScaleType), 0, &channels);
            batch.Add(meshless, MeshRendererBatchPlacement(5.0f, kNoScaleType), 0, &channels);
            batch.Add(second, MeshRendererBatchPlacement(-7.0f, kOddNegativeScaleType), 0, &channels);
            // The renderer without a mesh is accepted into the queue and counted. It is only at
            // the flush that it turns out to have nothing to draw.
            EXPECT_EQ(batch.GetQueuedCount(), 3u);
            batch.Flush();
        }
        // Three queued, two drawn. The order of the two is the order in which they were added, and
        // the size is asserted because the lines below index into the list.
        ASSERT_EQ(device.draws.size(), 2u);
        EXPECT_EQ(device.draws[0].indexCount, 3u);
        EXPECT_EQ(device.draws[0].world.Get(0, 3), 3.0f);
        EXPECT_FALSE(device.draws[0].oddNegativeScale);
        EXPECT_EQ(device.draws[1].indexCount, 6u);
        EXPECT_EQ(device.draws[1].world.Get(0, 3), -7.0f);
        // Only the second placement is mirrored. In the second round this also shows that the flag
        // was reset before the first draw, which expects false.
        EXPECT_TRUE(device.draws[1].oddNegativeScale);
        EXPECT_NE(device.draws[0].indices, device.draws[1].indices);
    }

    Object::DestroySingleObject(first);
    Object::DestroySingleObject(second);
    Object::DestroySingleObject(meshless);
    Object::DestroySingleObject(triangle);
    Object::DestroySingleObject(quad);
}

// A game object's bounds through its renderer: none without one or with a zero extent; the
// local bounds are in the game object's own space, the world bounds where it stands.
TEST(MeshRenderer, GameObjectBoundsComeFromItsRenderer)
{
    Mesh* mesh = NewMeshRendererTestMesh();
    RegisterMeshRendererTestMessages();
    Zelva::GameObject* go = gotest::NewSceneObject("bounded");
    go->GetComponentTransform().SetLocalPosition(Vector3f(5.0f, 0.0f, 0.0f));
    // Starts with a size and a centre that are not zero, so the checks below prove that a failed
    // call resets the box instead of leaving it alone.
    AABB box(Vector3f(1.0f, 1.0f, 1.0f), Vector3f(1.0f, 1.0f, 1.0f));
    EXPECT_FALSE(CalculateLocalAABB(*go, box)) << "no renderer";
    EXPECT_EQ(box.GetExtent(), Vector3f::zero);
    EXPECT_EQ(box.GetCenter(), Vector3f::zero);
    EXPECT_FALSE(CalculateWorldAABB(*go, box));

    MeshRenderer* renderer = NewTestMeshRenderer(go);
    renderer->SetSharedMesh(PPtr<Mesh>(mesh));
    EXPECT_FALSE(CalculateLocalAABB(*go, box)) << "a mesh without bounds";

    // The bounds are written straight into the mesh, which tells no one. The renderer goes on with
    // its old box until the message on the next line reaches it.
    GiveMeshRendererTestSubMeshes(*mesh, 1);
    mesh->NotifyObjectUsers(kDidModifyBounds);
    ASSERT_TRUE(CalculateLocalAABB(*go, box));
    EXPECT_NEAR(box.GetCenter().y, 9.0f, 1e-5f);
    EXPECT_NEAR(box.GetCenter().x, 0.0f, 1e-5f) << "in the game object's own space";
    EXPECT_NEAR(box.GetExtent().x, 1.0f, 1e-5f);
    ASSERT_TRUE(CalculateWorldAABB(*go, box));
    // The mesh box is centred on x = 0 and the game object stands at x = 5, so the world centre is
    // 5. The local result above stays at 0.
    EXPECT_NEAR(box.GetCenter().x, 5.0f, 1e-5f) << "where the game object stands";
    EXPECT_NEAR(box.GetCenter().y, 9.0f, 1e-5f);

    gotest::DestroyWithComponents(go);
    Object::DestroySingleObject(mesh);
}
