// The skinned mesh renderer: its stored form, blend-shape weights, the animator binding's
// checks, and the skinning pass through a device that keeps buffer bytes (CPU geometry jobs,
// GPU stream output, immediate skinning at draw time, baking).

#include "Runtime/Foundation/Interfaces/IPhysics.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Foundation/Strings/StringCRC32.h"
#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshBuffers.h"
#include "Runtime/Meshes/MeshGeometryBuilder.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Meshes/SkinnedMeshSkinning.h"
#include "Runtime/Foundation/Interfaces/IAnimation.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/GameManagers/PlayerSettings.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/Tests/StreamRoundTrip.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Serialization/TypeTree.h"

#include "Runtime/Meshes/Tests/MeshTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
// Registers the classes these tests create, once per process. The order matters: mesh class first,
// then the renderer, then initialisation, and only then the factories that Object::Produce needs.
// The flag is set before the work, so a nested call returns at once.
void EnsureSkinnedTestClasses()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    meshtest::ScopedMesh warmUp; // registers the mesh class
    SkinnedMeshRenderer::RegisterClass();
    Object::InitializeAllClasses();
    classtest::FillFactories<SkinnedMeshRenderer>();
    classtest::EnsureClasses<PlayerSettings>();
    InstallMeshGpuBufferBuilder();
}

// Makes a renderer with default values. With a game object it becomes a component and goes away
// with that object's tree; with null it stays loose and the caller must destroy it with
// DestroySingleObject.
SkinnedMeshRenderer* NewSkinned(Zelva::GameObject* go)
{
    EnsureSkinnedTestClasses();
    gotest::RegisterMessageHandlersWith(+[] { SkinnedMeshRenderer::InitializeClass(); });
    auto* renderer = static_cast<SkinnedMeshRenderer*>(
        Object::Produce(SkinnedMeshRenderer::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    renderer->Reset();
    if (go != nullptr)
        go->AddComponentInternal(renderer);
    return renderer;
}

// A unit quad (x 0..1, y 0..1) with normals, skinned fully to bone `boneIndex`, with
// `bindposes` identity bind poses and one bone name hash per bind pose.
void MakeSkinnedQuad(Mesh& mesh, int boneIndex, int bindposes)
{
    const Vector3f positions[] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)};
    const Vector3f normals[] = {Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1)};
    const uint16_t indices[] = {0, 1, 2, 0, 2, 3};
    // A fatal assertion in a helper returns from the helper alone, so after a failure here the
    // calling test carries on with an incomplete mesh.
    ASSERT_TRUE(SetMeshTriangles(mesh, positions, normals, nullptr, 4, indices, 6));
    std::vector<Matrix4x4f> poses(static_cast<size_t>(bindposes), Matrix4x4f::identity);
    mesh.SetBindposes(poses.data(), poses.size());
    // The hashes are all the same value, 7, because most callers need only their count to match
    // the bind poses. Tests that map bones to a skeleton replace them with distinct ones.
    mesh.GetBonePathHashes().resize_initialized(size_t(bindposes), 7u);
    BoneInfluence weights[4];
    // Each vertex follows a single bone with weight 1, so its skinned position is simply that
    // bone's matrix applied to it. The index is not compared with `bindposes`, which lets a test
    // ask for one that does not fit.
    for (BoneInfluence& weight : weights)
    {
        weight.weight[0] = 1.0f;
        weight.boneIndex[0] = boneIndex;
    }
    ASSERT_TRUE(mesh.SetBoneWeights(weights, 4));
}

// Four blend-shape channels of one frame each (full weight 100, no vertex offsets).
void GiveFourChannels(Mesh& mesh)
{
    BlendShapeData& data = mesh.GetBlendShapeData();
    for (int c = 0; c < 4; ++c)
    {
        BlendShapeChannel channel;
        channel.SetName(("shape" + std::to_string(c)).c_str());
        // Channel c owns frame c because one shape and one full weight are pushed for each
        // channel. This holds only if the mesh has no blend-shape data on entry; otherwise the
        // indices would point at the older frames.
        channel.frameIndex = c;
        channel.frameCount = 1;
        data.channels.push_back(channel);
        data.shapes.push_back(BlendShape());
        data.fullWeights.push_back(100.0f);
    }
}

// Buffers that keep their bytes, so a test can read what the skinning wrote.
class StoredVertexBuffer : public VertexBuffer
{
public:
    // Sized and filled by the device's UpdateVertexBuffer, then written in place through the
    // pointer that BeginWriteVertices returns.
    std::vector<uint8_t> bytes;
};
// Keeps no bytes, since nothing in these tests reads indices back.
class StoredIndexBuffer : public IndexBuffer
{
};

// A device that is current from its construction to its destruction and records the calls made to
// it. A scene declared after it is torn down first, so the renderer's cleanup still finds this
// device installed.
class SkinTestDevice : public GfxDevice
{
public:
    explicit SkinTestDevice(bool canSkinOnGpu) : m_CanSkinOnGpu(canSkinOnGpu)
    {
        m_Previous = SetGfxDevice(this);
    }
    // The device remains current while it shuts down, and the previous one returns last. Because
    // these steps run in this destructor, any virtual call they make still reaches the overrides
    // below, which would no longer be so from the base destructor.
    ~SkinTestDevice() override
    {
        EndGeometryJobFrame();
        OnDelete();
        SetGfxDevice(m_Previous);
    }
    VertexBuffer* CreateVertexBuffer() override { return new StoredVertexBuffer(); }
    void UpdateVertexBuffer(VertexBuffer* buffer, GfxBufferMode mode, GfxBufferMode secondMode, int size,
                            const void* data, uint32_t) override
    {
        buffer->SetUpdateDescription(mode, secondMode, size_t(size));
        auto* stored = static_cast<StoredVertexBuffer*>(buffer);
        // Gives the buffer its full size in zero bytes even when `data` is null, which asks for
        // storage without contents. BeginWriteVertices measures its range against this size, so an
        // update has to come before a write.
        stored->bytes.assign(size_t(size), 0);
        if (data != nullptr)
            std::memcpy(stored->bytes.data(), data, size_t(size));
    }
    // Returns null if the range runs past the stored bytes: with 96 bytes, offset 48 and size 48
    // fit, but size 49 does not. The pointer leads into the vector and is good only until the next
    // update of the same buffer.
    void* BeginWriteVertices(VertexBuffer* buffer, size_t offset, size_t size) override
    {
        auto* stored = static_cast<StoredVertexBuffer*>(buffer);
        return offset + size <= stored->bytes.size() ? stored->bytes.data() + offset : nullptr;
    }
    void DeleteVertexBuffer(VertexBuffer* buffer) override { delete buffer; }
    IndexBuffer* CreateIndexBuffer() override { return new StoredIndexBuffer(); }
    void DeleteIndexBuffer(IndexBuffer* buffer) override { delete buffer; }
    // All layouts share one declaration, so a test cannot tell from it which layout was asked for.
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsLayout&) override
    {
        static VertexDeclaration shared;
        return &shared;
    }
    void DrawBuffers(IndexBuffer*, const VertexStreamSource* streams, int, const DrawBuffersRange*, int,
                     VertexDeclaration*, const ChannelAssigns&) override
    {
        // Only the first stream is kept, because that is where a renderer binds its skinned
        // vertices. The number of entries doubles as the number of draws.
        drawnStreams.push_back(streams[0].buffer);
    }
    void ScheduleGeometryJobs(GeometryJobFunc* function, GeometryJobInstruction* instructions,
                              int count) override
    {
        // The count is noted before the base class gets the batch, and a batch of 0 is noted too.
        // Without the forwarding no job would run and the skinned buffer would never be filled.
        scheduledCounts.push_back(count);
        GfxDevice::ScheduleGeometryJobs(function, instructions, count);
    }
    // A null result tells the caller that this device has no GPU skinning, so one class serves the
    // tests of both paths.
    GPUSkinPoseBuffer* CreateSkinPoseBuffer() override
    {
        return m_CanSkinOnGpu ? new GPUSkinPoseBuffer() : nullptr;
    }
    void DeleteSkinPoseBuffer(GPUSkinPoseBuffer* buffer) override { delete buffer; }
    void UpdateSkinPoseBuffer(GPUSkinPoseBuffer*, const Matrix4x4f* poses, int boneCount) override
    {
        // Copies the matrices, as the caller's array need not outlive the call. Each upload
        // replaces the last, so the list shows the most recent bone count.
        uploadedPoses.assign(poses, poses + boneCount);
    }
    // Records the request without skinning anything. The destination's bytes are left as they
    // were, so tests of the GPU path check this record and not vertex positions.
    void SkinOnGPU(const VertexStreamSource&, VertexBuffer* skinData, GPUSkinPoseBuffer*,
                   VertexBuffer* destination, int vertexCount, int, uint32_t, bool lastThisFrame) override
    {
        gpuSkins.push_back({skinData != nullptr, destination, vertexCount, lastThisFrame});
    }

    struct GpuSkin
    {
        bool hasSkinData;
        VertexBuffer* destination;
        int vertexCount;
        bool last;
    };
    std::vector<int> scheduledCounts;
    std::vector<GpuSkin> gpuSkins;
    std::vector<Matrix4x4f> uploadedPoses;
    std::vector<VertexBuffer*> drawnStreams;

private:
    bool m_CanSkinOnGpu;
    GfxDevice* m_Previous = nullptr;
};

// The position of vertex i in the renderer's skinned buffer.
Vector3f SkinnedPosition(const SkinnedMeshRenderer& renderer, int vertex)
{
    // The cast holds only for buffers made by SkinTestDevice. The caller must also have finished
    // the skinning job first, or the bytes may not have been written yet.
    const auto* stored = static_cast<const StoredVertexBuffer*>(renderer.GetSkinnedVertexBuffer());
    const uint32_t stride = renderer.GetCachedMesh()->GetVertexData().GetStream(0).stride;
    Vector3f position;
    // Relies on the position being the first channel of stream 0. With a stride of 24 bytes,
    // vertex 2 starts at byte 48.
    std::memcpy(&position, stored->bytes.data() + size_t(vertex) * stride, sizeof(position));
    return position;
}

// A renderer on its own object with one bone placed at `bonePosition`, visible and queued.
struct SkinnedScene
{
    // Builds everything in the order the renderer needs: mesh and bones are in place before Setup,
    // and the object is active and awake before BecameVisible queues it. A test can therefore run
    // the skinning pass straight away.
    SkinnedScene(int boneIndex, int bindposes, const Vector3f& bonePosition)
    {
        MakeSkinnedQuad(*mesh, boneIndex, bindposes);
        owner = gotest::NewSceneObject("skinned");
        renderer = NewSkinned(owner);
        dynamic_array<PPtr<Transform>> bones;
        for (int i = 0; i < bindposes; ++i)
        {
            // The bones are children of the owner, so destroying the owner's tree takes them
            // along. There is one per bind pose, whatever `boneIndex` is.
            Zelva::GameObject* bone = gotest::NewSceneObject("bone", owner);
            bone->QueryComponentTransform()->SetPosition(bonePosition);
            boneObjects.push_back(bone);
            bones.push_back(PPtr<Transform>(bone->QueryComponentTransform()));
        }
        renderer->Setup(mesh.mesh, bones);
        owner->Activate();
        renderer->AwakeFromLoad(kDefaultAwakeFromLoad);
        renderer->BecameVisible();
    }
    ~SkinnedScene()
    {
        // The renderer is a component of the owner, so its cleanup has to run while it still
        // exists. The mesh member is destroyed after this body, and thus outlives the renderer
        // that refers to it.
        renderer->MainThreadCleanup();
        gotest::DestroyTree(owner);
    }
    meshtest::ScopedMesh mesh;
    Zelva::GameObject* owner = nullptr;
    SkinnedMeshRenderer* renderer = nullptr;
    std::vector<Zelva::GameObject*> boneObjects;
};

// Player settings with GPU skinning switched on or off, in the manager slot for the scope.
struct GpuSkinningSetting
{
    explicit GpuSkinningSetting(bool on)
    {
        EnsureSkinnedTestClasses();
        settings = static_cast<PlayerSettings*>(
            Object::Produce(PlayerSettings::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        settings->Reset();
        settings->gpuSkinning = on;
        // The old settings must be read before the slot is overwritten, or there would be nothing
        // to restore.
        previous = GetPlayerSettings();
        StoreManagerInContext(ManagerContext::kPlayerSettings, settings);
    }
    ~GpuSkinningSetting()
    {
        // Restores the slot before destroying the object, so that the manager slot never refers to
        // destroyed settings.
        StoreManagerInContext(ManagerContext::kPlayerSettings, previous);
        Object::DestroySingleObject(settings);
    }
    // Open to the tests, which can switch GPU skinning while the scope is alive.
    PlayerSettings* settings = nullptr;
    PlayerSettings* previous = nullptr;
};

// Looks through direct children only, comparing whole names. A missing name gives a null iterator.
TypeTreeIterator SkinnedChild(TypeTreeIterator node, const char* name)
{
    for (TypeTreeIterator child = node.Children(); !child.IsNull(); child = child.Next())
        if (std::strcmp(child.Name(), name) == 0)
            return child;
    return TypeTreeIterator();
}

// Records every reference the remapper hands over, with its meta flags.
class RecordingIDFunctor : public GenerateIDFunctor
{
public:
    // Handing back the ID it was given makes the remapping change nothing, so the object under
    // test still has its references afterwards.
    int32_t GenerateInstanceID(int32_t oldInstanceID, TransferMetaFlags metaFlags) override
    {
        seen.push_back({oldInstanceID, uint32_t(metaFlags)});
        return oldInstanceID;
    }
    std::vector<std::pair<int32_t, uint32_t>> seen;
};
} // namespace

TEST(SkinnedMeshRenderer, StoredFormFieldsOldNamesAndReferences)
{
    meshtest::ScopedMesh mesh;
    SkinnedMeshRenderer* source = NewSkinned(nullptr);
    SkinnedMeshRenderer* target = NewSkinned(nullptr);
    EXPECT_EQ(137, SkinnedMeshRenderer::GetClassIDStatic());
    EXPECT_EQ(kRendererSkinnedMesh, source->GetRendererType());
    EXPECT_TRUE(source->GetDirtyAABB());

    TypeTree tree;
    BuildTypeTreeForObject(*source, tree, 0);
    EXPECT_STREQ("SkinnedMeshRenderer", tree.Root().Type());
    EXPECT_EQ(2, tree.Root().GetNode().m_Version);
    std::vector<std::string> names;
    for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull(); child = child.Next())
        names.push_back(child.Name());
    const std::vector<std::string> expected = {"m_Quality",
                                               "m_UpdateWhenOffscreen",
                                               "m_Mesh",
                                               "m_Bones",
                                               "m_BlendShapeWeights",
                                               "m_RootBone",
                                               "m_AABB",
                                               "m_DirtyAABB"};
    // The base class's fields come first and are not listed here, so only the tail is compared.
    // The size check keeps the iterator below from stepping in front of the first name.
    ASSERT_GE(names.size(), expected.size());
    EXPECT_EQ(expected, std::vector<std::string>(names.end() - std::ptrdiff_t(expected.size()), names.end()));
    EXPECT_NE(0u, SkinnedChild(tree.Root(), "m_Quality").GetNode().m_MetaFlag & kDebugPropertyMask);
    EXPECT_NE(0u, SkinnedChild(tree.Root(), "m_UpdateWhenOffscreen").GetNode().m_MetaFlag & kAlignBytesFlag);

    // The old name of the mesh reference reads into m_Mesh; a quality without a skin layout
    // reads as 0.
    source->SetMesh(mesh.mesh);
    source->SetQuality(3);
    const TypeTreeIterator field = SkinnedChild(tree.Root(), "m_Mesh");
    // Only the type tree is renamed, while the bytes are still written by the current code.
    // Reading them against this tree looks like loading data that was stored under the old field
    // name.
    tree.GetNodes()[field.GetNodeIndex()].m_NameStrOffset = tree.InternString("m_LodMesh");
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    EXPECT_TRUE(streamtest::WriteStreamed(*source, bytes));
    streamtest::ReadSafeBinary(*target, tree.Root(), bytes);
    // A missing mesh is turned into ID 0, so a failure shows up as a mismatch and not as a null
    // dereference.
    EXPECT_EQ(mesh->GetInstanceID(), target->GetMesh() != nullptr ? target->GetMesh()->GetInstanceID() : 0);
    EXPECT_EQ(0, target->GetQuality());

    // The remapper meets the mesh, each bone with meta flag 1, then the root bone.
    Zelva::GameObject* boneA = gotest::NewSceneObject("a");
    Zelva::GameObject* boneB = gotest::NewSceneObject("b");
    Zelva::GameObject* root = gotest::NewSceneObject("root");
    dynamic_array<PPtr<Transform>> bones;
    bones.push_back(PPtr<Transform>(boneA->QueryComponentTransform()));
    bones.push_back(PPtr<Transform>(boneB->QueryComponentTransform()));
    source->SetBones(bones);
    source->SetRootBone(root->QueryComponentTransform());
    RecordingIDFunctor functor;
    RemapPPtrTransfer remap(0, true);
    remap.SetGenerateIDFunctor(&functor);
    source->VirtualRedirectTransfer(remap);
    // References of the base class may come first, so the four expected ones are counted from the
    // end. Without this check `n - 4` would wrap round, since the size is unsigned.
    ASSERT_GE(functor.seen.size(), 4u);
    const size_t n = functor.seen.size();
    EXPECT_EQ(mesh->GetInstanceID(), functor.seen[n - 4].first);
    EXPECT_EQ(boneA->QueryComponentTransform()->GetInstanceID(), functor.seen[n - 3].first);
    EXPECT_NE(0u, functor.seen[n - 3].second & 1u);
    EXPECT_EQ(boneB->QueryComponentTransform()->GetInstanceID(), functor.seen[n - 2].first);
    EXPECT_EQ(root->QueryComponentTransform()->GetInstanceID(), functor.seen[n - 1].first);

    gotest::DestroyTree(boneA);
    gotest::DestroyTree(boneB);
    gotest::DestroyTree(root);
    Object::DestroySingleObject(source);
    Object::DestroySingleObject(target);
}

TEST(SkinnedMeshRenderer, BlendShapeWeightsGrowToTheChannelsAndRefuseIndicesPastThem)
{
    meshtest::ScopedMesh mesh;
    MakeSkinnedQuad(*mesh, 0, 1);
    GiveFourChannels(*mesh);
    SkinnedMeshRenderer* renderer = NewSkinned(nullptr);
    renderer->SetMesh(mesh.mesh);
    // No weight has been stored yet, and a read inside the channel range then gives 0 without
    // growing the array.
    EXPECT_EQ(0.0f, renderer->GetBlendShapeWeight(2));

    renderer->SetBlendShapeWeight(2, 50.0f);
    const std::vector<float> grown(renderer->GetBlendShapeWeights().begin(),
                                   renderer->GetBlendShapeWeights().end());
    // Writing index 2 grows the array to the mesh's four channels, not just to the three entries
    // the index needs, and the new entries start at 0.
    EXPECT_EQ((std::vector<float>{0.0f, 0.0f, 50.0f, 0.0f}), grown);
    EXPECT_EQ(50.0f, renderer->GetBlendShapeWeight(2));

    logcapture::Lines().clear();
    // With four channels, index 4 is the first one refused. The error is logged and the array
    // keeps its size.
    renderer->SetBlendShapeWeight(4, 1.0f);
    EXPECT_TRUE(logcapture::Has("Array index (4) is out of bounds (size=4)"));
    EXPECT_EQ(4u, renderer->GetBlendShapeWeights().size());

    // The count is one more than the last index whose weight exceeds 0.0001, so leading zeros are
    // included. In the first case 30 at index 1 gives 2, since 0.00005 is too small to count. In
    // the last, 0.0001 itself does not exceed the limit and the result is 0.
    struct CountCase
    {
        float weights[4];
        uint32_t count;
    } cases[] = {
        {{0, 30, 0.00005f, 0}, 2}, {{0, 0, 0, 0}, 0}, {{0, 0, 0, 0.00011f}, 4}, {{0.0001f, 0, 0, 0}, 0}};
    for (const CountCase& c : cases)
    {
        // All four weights are written for each case, so none is carried over from the case
        // before.
        for (uint32_t i = 0; i < 4; ++i)
            renderer->SetBlendShapeWeight(i, c.weights[i]);
        EXPECT_EQ(c.count, renderer->GetValidBlendShapeWeightCount()) << c.weights[1];
    }
    Object::DestroySingleObject(renderer);
}

TEST(SkinnedMeshRenderer, OptimisedBindingChecksTheBoneHashesAndNeedsTheAnimationModule)
{
    meshtest::ScopedMesh mesh;
    MakeSkinnedQuad(*mesh, 0, 2);
    SkinnedMeshRenderer* renderer = NewSkinned(gotest::NewSceneObject("optimised"));
    renderer->SetMesh(mesh.mesh);
    EXPECT_TRUE(renderer->IsOptimized());

    // One hash against two bind poses: the mismatch is found before any animator matters, which is
    // why the error appears although the object has none.
    mesh->GetBonePathHashes().resize_uninitialized(1);
    logcapture::Lines().clear();
    EXPECT_TRUE(renderer->GetOptBones().empty());
    EXPECT_TRUE(logcapture::Has("Bones do not match bindpose."));

    // With matching hashes the binding still has no skeleton indices: the renderer is not
    // skinned (no record), and a bone array makes it a plain skinned renderer.
    mesh->GetBonePathHashes().resize_initialized(2, 7u);
    logcapture::Lines().clear();
    EXPECT_TRUE(renderer->GetOptBones().empty());
    EXPECT_FALSE(logcapture::Has("Bones do not match bindpose."));
    dynamic_array<PPtr<Transform>> bones;
    bones.push_back(PPtr<Transform>(renderer->GetGameObjectPtr()->QueryComponentTransform()));
    renderer->SetBones(bones);
    EXPECT_FALSE(renderer->IsOptimized());
    // Taken before the cleanup because the renderer disappears with the tree, and the owner could
    // not be reached through it afterwards.
    Zelva::GameObject* owner = renderer->GetGameObjectPtr();
    renderer->MainThreadCleanup();
    gotest::DestroyTree(owner);
}

// A physics module whose one cloth has fallen to a box below the renderer's mesh.
class FallenClothPhysics : public IPhysics
{
public:
    MonoObject* ConvertContactToMono(const MessageData&) override { return nullptr; }
    void ClothSkinning(Cloth* cloth, uint8_t*, uint8_t*, int, bool) override { handedOff.push_back(cloth); }
    bool GetClothWorldBounds(const Cloth* cloth, Vector3f& centre, Vector3f& extents) override
    {
        // For any other cloth the outputs stay untouched and the result is false. With
        // `simulating` null, no real cloth pointer can match.
        if (cloth != simulating)
            return false;
        centre = Vector3f(1.0f, -3.0f, 0.0f);
        extents = Vector3f(0.5f, 2.0f, 0.5f);
        return true;
    }
    const Cloth* simulating = nullptr;
    std::vector<Cloth*> handedOff;
};

TEST(SkinnedMeshRenderer, TheClothPassCullsByTheClothsWorldBounds)
{
    struct Case
    {
        const char* name;
        bool simulating;
    };
    // A cloth that is not simulating leaves the renderer's own box.
    const Case cases[] = {{"simulating cloth", true}, {"cloth without a simulation", false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SkinTestDevice device(false);
        SkinnedScene scene(0, 1, Vector3f(0.0f, 0.0f, 0.0f));
        // Only compared, never followed: the module owns what a cloth is.
        static int clothStandIn;
        Cloth* cloth = reinterpret_cast<Cloth*>(&clothStandIn);
        FallenClothPhysics physics;
        physics.simulating = c.simulating ? cloth : nullptr;
        IPhysics* previous = GetIPhysics();
        SetIPhysics(&physics);
        AABB before;
        // Measured while no cloth is set, as the value to expect when the module reports no
        // bounds.
        scene.renderer->GetSkinnedMeshLocalAABB(before);
        scene.renderer->SetCloth(cloth);
        dynamic_array<SkinnedMeshRenderer*> renderers;
        SkinnedMeshRenderer::UpdateAllSkinnedMeshes(SkinnedMeshRenderer::kUpdateCloth, &renderers);
        ASSERT_EQ(1u, renderers.size());
        EXPECT_EQ(std::vector<Cloth*>{cloth}, physics.handedOff);
        // The cloth pass has only handed the cloth over and collected the renderer. The box is
        // compared after this second step, so the two calls have to run in this order on the same
        // list.
        SkinnedMeshRenderer::UploadCloths(renderers);
        AABB after;
        scene.renderer->GetSkinnedMeshLocalAABB(after);
        // The root bone sits at the origin unscaled: the local box is the world one.
        const AABB expected =
            c.simulating ? AABB(Vector3f(1.0f, -3.0f, 0.0f), Vector3f(0.5f, 2.0f, 0.5f)) : before;
        EXPECT_EQ(expected.GetCenter(), after.GetCenter());
        EXPECT_EQ(expected.GetExtent(), after.GetExtent());
        // The pointer does not lead to a real Cloth, so it is taken off the renderer before the
        // physics module is restored and the scene is torn down.
        scene.renderer->SetCloth(nullptr);
        SetIPhysics(previous);
    }
}

TEST(SkinnedMeshRenderer, CpuPassSkinsIntoTheMappedBufferAndChecksBoneIndices)
{
    // Declared outside the blocks, so one device serves all three scenes and its recorded batches
    // add up across them.
    SkinTestDevice device(false);
    {
        SkinnedScene scene(0, 1, Vector3f(2.0f, 0.0f, 0.0f));
        EXPECT_TRUE(scene.renderer->IsInVisibleQueue());
        dynamic_array<SkinnedMeshRenderer*> skinned;
        SkinnedMeshRenderer::UpdateAllSkinnedMeshes(SkinnedMeshRenderer::kUpdateNormal, &skinned);
        ASSERT_EQ(1u, skinned.size());
        EXPECT_EQ(scene.renderer, skinned[0]);
        EXPECT_EQ((std::vector<int>{1}), device.scheduledCounts);
        // The pass returns with the job still pending. EndCurrentSkinningInstance has to come
        // before the buffer is read, since until then the job may still be writing.
        EXPECT_NE(0u, scene.renderer->GetPendingGeometryJob());
        scene.renderer->EndCurrentSkinningInstance();
        EXPECT_EQ(kGfxBufferModeDynamic, scene.renderer->GetSkinnedVertexBuffer()->GetMode());
        // The bone moves every vertex by its position.
        EXPECT_FLOAT_EQ(2.0f, SkinnedPosition(*scene.renderer, 0).x);
        // Vertex 2 is (1, 1, 0) in the mesh. With the bone at (2, 0, 0) and an identity bind pose
        // it ends up at (3, 1, 0).
        EXPECT_FLOAT_EQ(3.0f, SkinnedPosition(*scene.renderer, 2).x);
        EXPECT_FLOAT_EQ(1.0f, SkinnedPosition(*scene.renderer, 2).y);
        // Invisible renderers leave the queue and are not skinned.
        scene.renderer->BecameInvisible();
        // The output list may be null if the caller does not need the renderers. The batch count
        // stays at 1, so no empty batch is sent when nothing is queued.
        SkinnedMeshRenderer::UpdateAllSkinnedMeshes(SkinnedMeshRenderer::kUpdateNormal, nullptr);
        EXPECT_EQ(1u, device.scheduledCounts.size());
    }
    {
        // A bone index of 3 with 3 bind poses does not fit: no record, an error.
        SkinnedScene scene(3, 3, Vector3f(0.0f, 0.0f, 0.0f));
        logcapture::Lines().clear();
        // With three bind poses the valid bone indices are 0 to 2, so 3 is the first that does not
        // fit. Taking it would read past the pose array.
        EXPECT_EQ(nullptr, scene.renderer->PrepareSkinCommon(0, nullptr));
        EXPECT_TRUE(logcapture::Has("Bone influences do not match bones."));
    }
    {
        // Fewer bone transforms than bind poses: not skinned, no error.
        SkinnedScene scene(0, 2, Vector3f(0.0f, 0.0f, 0.0f));
        dynamic_array<PPtr<Transform>> one;
        one.push_back(scene.renderer->GetBones()[0]);
        scene.renderer->SetBones(one);
        EXPECT_EQ(nullptr, scene.renderer->PrepareSkinCommon(0, nullptr));
    }
}

TEST(SkinnedMeshRenderer, GpuPassUsesStreamOutUnlessBlendShapesAreWeighted)
{
    GpuSkinningSetting setting(true);
    SkinTestDevice device(true);
    SkinnedScene scene(0, 1, Vector3f(1.0f, 0.0f, 0.0f));
    // The channels are added after the scene has set up its renderer, so UpdateCachedMesh is
    // needed for the renderer to notice them. It still qualifies for the GPU because no channel
    // has a weight yet.
    GiveFourChannels(*scene.mesh);
    scene.renderer->UpdateCachedMesh();
    EXPECT_TRUE(scene.renderer->DoesQualifyForGPUSkinning());

    // Every record on the GPU: the geometry-job batch still goes out, with a count of 0.
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes(SkinnedMeshRenderer::kUpdateNormal, nullptr);
    ASSERT_EQ(1u, device.gpuSkins.size());
    EXPECT_TRUE(device.gpuSkins[0].hasSkinData);
    EXPECT_TRUE(device.gpuSkins[0].last);
    EXPECT_EQ(4, device.gpuSkins[0].vertexCount);
    EXPECT_EQ(scene.renderer->GetSkinnedVertexBuffer(), device.gpuSkins[0].destination);
    EXPECT_EQ(kGfxBufferModeStreamOut, scene.renderer->GetSkinnedVertexBuffer()->GetMode());
    EXPECT_EQ((std::vector<int>{0}), device.scheduledCounts);
    ASSERT_EQ(1u, device.uploadedPoses.size());
    // Row 0, column 3 holds the x translation, so the uploaded pose carries the bone's position of
    // 1.
    EXPECT_FLOAT_EQ(1.0f, device.uploadedPoses[0].Get(0, 3));

    // A weighted blend shape forces the CPU path.
    scene.renderer->SetBlendShapeWeight(1, 10.0f);
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes(SkinnedMeshRenderer::kUpdateNormal, nullptr);
    EXPECT_EQ(1u, device.gpuSkins.size());
    // The second pass adds a batch with one CPU job, while the GPU list stays at its one earlier
    // entry. The shapes have no vertex offsets, so the weight selects the path without moving the
    // result.
    EXPECT_EQ((std::vector<int>{0, 1}), device.scheduledCounts);
    scene.renderer->EndCurrentSkinningInstance();
    EXPECT_FLOAT_EQ(1.0f, SkinnedPosition(*scene.renderer, 0).x);

    // Without the player setting the renderer does not qualify.
    setting.settings->gpuSkinning = false;
    // The setting is read when the question is asked, so a change applies to a renderer that
    // already exists.
    EXPECT_FALSE(scene.renderer->DoesQualifyForGPUSkinning());
}

TEST(SkinnedMeshRenderer, DrawingSkinsARendererThatBecameVisibleAfterThePass)
{
    SkinTestDevice device(false);
    SkinnedScene scene(0, 1, Vector3f(0.0f, 5.0f, 0.0f));
    // The scene is visible, but no pass has run since, so the skinning is still owed when Render
    // is called.
    EXPECT_TRUE(scene.renderer->GetSkinNeeded());
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, 0);
    scene.renderer->Render(0, channels);
    EXPECT_FALSE(scene.renderer->GetSkinNeeded());
    EXPECT_EQ((std::vector<int>{1}), device.scheduledCounts);
    // Render schedules the job and also finishes it before drawing, so the buffer can be read
    // below without EndCurrentSkinningInstance.
    EXPECT_EQ(0u, scene.renderer->GetPendingGeometryJob());
    ASSERT_EQ(1u, device.drawnStreams.size());
    EXPECT_EQ(scene.renderer->GetSkinnedVertexBuffer(), device.drawnStreams[0]);
    // Vertex 2 has y = 1 in the mesh and the bone adds 5.
    EXPECT_FLOAT_EQ(6.0f, SkinnedPosition(*scene.renderer, 2).y);

    // A deleted mesh draws nothing.
    scene.renderer->OnMeshDeleted();
    scene.renderer->Render(0, channels);
    // The count covers both Render calls, so staying at 1 means that the second one drew nothing.
    EXPECT_EQ(1u, device.drawnStreams.size());
}

TEST(SkinnedMeshRenderer, BakeMeshWritesThePoseInTheRenderersSpaceAndKeepsTheRootBone)
{
    SkinTestDevice device(false);
    SkinnedScene scene(0, 1, Vector3f(0.0f, 0.0f, 4.0f));
    Zelva::GameObject* rootObject = gotest::NewSceneObject("root");
    // The root is placed far away on purpose for the check: if the bake used the root's space, the
    // x values below would be off by 100.
    rootObject->QueryComponentTransform()->SetPosition(Vector3f(100.0f, 0.0f, 0.0f));
    Transform* root = rootObject->QueryComponentTransform();
    scene.renderer->SetRootBone(root);
    meshtest::ScopedMesh baked;
    scene.renderer->BakeMesh(*baked);
    EXPECT_EQ(root, scene.renderer->GetRootBone());
    ASSERT_EQ(4u, baked->GetVertexCount());
    // The pose is already in the vertices. Bone weights left on the baked mesh would let it be
    // deformed a second time.
    EXPECT_TRUE(baked->GetSkin().empty());
    EXPECT_EQ(1u, baked->GetSubMeshCount());
    const Vector3f* positions = reinterpret_cast<const Vector3f*>(baked->GetVertexDataPointer());
    EXPECT_FLOAT_EQ(4.0f, positions[0].z);
    // Steps from vertex 0 to vertex 1 in units of Vector3f. If a vertex is a position and a
    // normal, the stride is 24 bytes and 24 / 12 = 2, so element 2 is the next position; element 1
    // would be the normal.
    EXPECT_FLOAT_EQ(1.0f, positions[0 + baked->GetVertexData().GetStream(0).stride / sizeof(Vector3f)].x);

    // A renderer without mesh leaves the target as it is.
    scene.renderer->OnMeshDeleted();
    meshtest::ScopedMesh untouched;
    scene.renderer->BakeMesh(*untouched);
    EXPECT_EQ(0u, untouched->GetVertexCount());
    gotest::DestroyTree(rootObject);
}

TEST(SkinnedMeshRenderer, BoundsFollowTheRootBoneAndFallBackToTheMesh)
{
    SkinTestDevice device(false);
    SkinnedScene scene(0, 1, Vector3f(0.0f, 0.0f, 0.0f));
    Zelva::GameObject* rootObject = gotest::NewSceneObject("root");
    Transform* root = rootObject->QueryComponentTransform();
    root->SetPosition(Vector3f(10.0f, 0.0f, 0.0f));
    scene.renderer->SetRootBone(root);
    const AABB stored(Vector3f(0.0f, 1.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));
    // Storing a box by hand clears the dirty flag, so it is used as given and not worked out again
    // from the bones.
    scene.renderer->SetLocalAABB(stored);
    EXPECT_FALSE(scene.renderer->GetDirtyAABB());
    // The root bone is not the renderer's own object, so the test reports the change itself. The
    // stored box is relative to the root: centre (0, 1, 0) under a root at (10, 0, 0) gives (10,
    // 1, 0) in the world.
    scene.renderer->TransformChanged(1);
    AABB world;
    scene.renderer->GetWorldAABB(world);
    EXPECT_FLOAT_EQ(10.0f, world.GetCenter().x);
    EXPECT_FLOAT_EQ(1.0f, world.GetCenter().y);
    EXPECT_FLOAT_EQ(1.0f, world.GetExtent().x);

    // A uniformly scaled root scales the world bounds, not the stored box.
    root->SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
    scene.renderer->TransformChanged(1);
    scene.renderer->GetWorldAABB(world);
    EXPECT_FLOAT_EQ(2.0f, world.GetExtent().x);
    // The centre is scaled along with the extents: y = 1 in the root's space becomes 2, while the
    // root's own y of 0 adds nothing.
    EXPECT_FLOAT_EQ(2.0f, world.GetCenter().y);
    EXPECT_FLOAT_EQ(1.0f, scene.renderer->GetStoredAABB().GetExtent().x);

    // Without bone weights under a non-uniform root: the full matrix and the mesh's bounds.
    scene.mesh->SetBoneWeights(nullptr, 0);
    // Scaling one axis by 3 cannot be expressed as a single factor, so the scale has to appear in
    // the matrix itself, as 3 in the first diagonal element, with the transform type saying so.
    root->SetLocalScale(Vector3f(3.0f, 1.0f, 1.0f));
    scene.renderer->TransformChanged(1);
    const TransformInfo& info = scene.renderer->GetTransformInfo();
    EXPECT_FLOAT_EQ(3.0f, info.worldMatrix.Get(0, 0));
    EXPECT_NE(0u, info.transformType & kNonUniformScaleType);
    gotest::DestroyTree(rootObject);
}

// --- the animation module's side: optimised bones, skin matrices, blend-shape curves ---------

namespace
{
// Stands in for the animation module's animator component.
class TestAnimator : public Zelva::Component
{
    // AddAnimator uses the same class ID, 95, to look up the record and to produce the object.
    ZELVA_DECLARE_OBJECT_CLASS(TestAnimator, "Animator", Zelva::Component, 95, false, true)
public:
    TestAnimator(MemLabelId label, ObjectCreationMode mode) : Zelva::Component(label, mode) {}
};

// Registers the animator class on first use and attaches a new animator. The object owns the
// component, so it normally goes away with the object's tree.
TestAnimator* AddAnimator(Zelva::GameObject* go)
{
    static bool registered = false;
    if (!registered)
    {
        registered = true;
        TestAnimator::RegisterClass();
        Object::InitializeAllClasses();
        // Object::Produce needs a factory in the class record. One that is already there is kept.
        if (Object::RTTI* record = Object::ClassIDToRTTI(95); record->factory == nullptr)
            record->factory = &TestAnimator::PRODUCE;
    }
    auto* animator = static_cast<TestAnimator*>(Object::Produce(95, 0, kMemBaseObject, kCreateObjectDefault));
    go->AddComponentInternal(animator);
    return animator;
}

// Records what the renderer asks of the animation module; its avatar knows the hashes in
// `skeleton`.
class RecordingAnimation : public IAnimation
{
public:
    struct Registration
    {
        int classID;
        int bindingKind;
        IAnimationBinding* binding;
    };
    void RegisterCustomBindingHandler(int classID, int bindingKind, IAnimationBinding* binding) override
    {
        registrations.push_back({classID, bindingKind, binding});
    }
    bool MapBonesToSkeletonIndices(Object& animator, const uint32_t* hashes, int count,
                                   int16_t* indices) override
    {
        // Logged before the lookup, so a call that fails still counts as a mapping.
        mappedAnimators.push_back(&animator);
        mappings.emplace_back(hashes, hashes + count);
        for (int i = 0; i < count; ++i)
        {
            auto found = skeleton.find(hashes[i]);
            // Stops at the first unknown hash, with the earlier indices already written. For
            // hashes 11 and 44 the first index is filled in and the result is still false, so the
            // caller must not use the array after a failure.
            if (found == skeleton.end())
                return false;
            indices[i] = found->second;
        }
        return true;
    }
    JobFence* GetAnimatorJobFence(Object&) override
    {
        ++fenceRequests;
        return &animatorFence;
    }

    std::map<uint32_t, int16_t> skeleton;
    std::vector<Object*> mappedAnimators;
    std::vector<std::vector<uint32_t>> mappings;
    std::vector<Registration> registrations;
    JobFence animatorFence;
    int fenceRequests = 0;
};

// Installs the double (and, when given, a skin-matrix function) for the scope.
struct ScopedAnimation
{
    // The initialiser list reads the current module and function before the body replaces them. A
    // null function stands for a module that has installed no skin-matrix code.
    explicit ScopedAnimation(CalculateSkinMatricesFunc function = nullptr)
        : previous(GetIAnimation()), previousFunction(GetCalculateSkinMatricesFunction())
    {
        SetIAnimation(&module);
        SetCalculateSkinMatricesFunction(function);
    }
    ~ScopedAnimation()
    {
        SetIAnimation(previous);
        SetCalculateSkinMatricesFunction(previousFunction);
    }
    // The interface pointer leads to this member, so the scope object must stay where it is and
    // outlive the renderers that use the module.
    RecordingAnimation module;
    IAnimation* previous;
    CalculateSkinMatricesFunc previousFunction;
};

// The tasks the skin-matrix double ran: it writes a translation by (skeleton index + 1) on x
// for every bone and consumes the task as the module does.
struct SeenTask
{
    // For comparing identity only; the animator may be gone by the time a test looks at the entry.
    Object* animator;
    std::vector<int16_t> indices;
    int16_t root;
    int boneCount;
    bool heldMeshData;
};
// Kept for the life of the process, so a test clears it first. Entries for a pass are read only
// after the skinning has been ended, because the function adds them while the task runs.
std::vector<SeenTask>& SeenTasks()
{
    static std::vector<SeenTask> tasks;
    return tasks;
}
void TranslatingSkinMatrices(void* data)
{
    auto* task = static_cast<CalculateSkinMatricesTask*>(data);
    // Copies the indices, since the task and its arrays are not to be used after the release at
    // the end.
    SeenTasks().push_back(
        {task->animator, std::vector<int16_t>(task->skeletonIndices, task->skeletonIndices + task->boneCount),
         task->rootSkeletonIndex, task->boneCount, task->sharedMeshData != nullptr});
    for (int i = 0; i < task->boneCount; ++i)
    {
        task->outMatrices[i].SetIdentity();
        // Adding 1 keeps skeleton index 0 distinguishable from an untouched identity matrix: index
        // 0 moves by 1 and index 6 by 7.
        task->outMatrices[i].SetPosition(Vector3f(float(task->skeletonIndices[i] + 1), 0.0f, 0.0f));
    }
    // Must be the last step, as the function consumes the task and the matrices are written
    // through its pointers.
    ReleaseCalculateSkinMatricesTask(task);
}

// A rig object with an animator and a child "body" holding an optimised renderer whose mesh
// has two bind poses with bone hashes 11 and 22.
struct OptimisedRig
{
    OptimisedRig()
    {
        MakeSkinnedQuad(*mesh, 1, 2);
        // Removes the two equal hashes that MakeSkinnedQuad put in, so the list again has exactly
        // one hash per bind pose.
        mesh->GetBonePathHashes().clear();
        mesh->GetBonePathHashes().push_back(11u);
        mesh->GetBonePathHashes().push_back(22u);
        rig = gotest::NewSceneObject("rig");
        animator = AddAnimator(rig);
        // The name matters: "body" is the path from the animator down to the renderer, and its
        // hash is what the tests put into the skeleton.
        body = gotest::NewSceneObject("body", rig);
        renderer = NewSkinned(body);
        // The empty bone array is what makes the renderer optimised. It then finds its bones
        // through the mesh's hashes and the animator.
        renderer->Setup(mesh.mesh, dynamic_array<PPtr<Transform>>());
        rig->Activate();
        body->Activate();
        renderer->AwakeFromLoad(kDefaultAwakeFromLoad);
        renderer->BecameVisible();
    }
    ~OptimisedRig()
    {
        renderer->MainThreadCleanup();
        gotest::DestroyTree(rig);
    }
    meshtest::ScopedMesh mesh;
    Zelva::GameObject* rig = nullptr;
    Zelva::GameObject* body = nullptr;
    TestAnimator* animator = nullptr;
    SkinnedMeshRenderer* renderer = nullptr;
};
} // namespace

TEST(SkinnedMeshRenderer, OptimisedBindingMapsBoneHashesThroughTheAnimatorsAvatar)
{
    const uint32_t bodyPath = CRC32OfString("body");
    {
        ScopedAnimation animation;
        animation.module.skeleton = {{bodyPath, 5}, {11u, 1}, {22u, 2}};
        OptimisedRig scene;
        ASSERT_TRUE(scene.renderer->IsOptimized());
        // Asking for the bones builds the binding if there is none. GetOptBonesWritable, used
        // below, returns what is stored and so can show that a binding was dropped.
        const dynamic_array<int16_t>& indices = scene.renderer->GetOptBones();
        EXPECT_EQ((std::vector<int16_t>{1, 2}), std::vector<int16_t>(indices.begin(), indices.end()));
        // Without a root bone hash the root is the path from the animator down to the renderer.
        EXPECT_EQ(5, scene.renderer->GetRootSkeletonIndex());
        // The root is mapped first, in a call of its own, and the two bones follow in a second
        // call.
        EXPECT_EQ((std::vector<std::vector<uint32_t>>{{bodyPath}, {11u, 22u}}), animation.module.mappings);
        EXPECT_EQ(std::vector<Object*>(2, scene.animator), animation.module.mappedAnimators);
        EXPECT_EQ(scene.animator, scene.renderer->GetCachedAnimator());
        EXPECT_TRUE(scene.animator->HasEvent(&SkinnedMeshRenderer::AnimatorModifiedCallback, scene.renderer));

        // Other events keep the binding; the avatar's change (event 3) drops it.
        scene.animator->InvokeEvent(7);
        EXPECT_EQ(2u, scene.renderer->GetOptBonesWritable().size());
        scene.animator->InvokeEvent(3);
        EXPECT_EQ(nullptr, scene.renderer->GetCachedAnimator());
        EXPECT_TRUE(scene.renderer->GetOptBonesWritable().empty());
        EXPECT_FALSE(
            scene.animator->HasEvent(&SkinnedMeshRenderer::AnimatorModifiedCallback, scene.renderer));

        // The mesh's root bone hash is used when it has one; a root or a bone the avatar does
        // not know leaves the binding without skeleton indices.
        struct Case
        {
            uint32_t rootHash;
            uint32_t secondBone;
            size_t mappings;
            size_t indices;
            int16_t root;
        };
        // In the first case hash 22 gives root 2 and both bones map. In the second, root 33 is
        // unknown, so the bones are not even tried: one mapping, no indices, root 0. In the third,
        // the root falls back to the path and gives 5, but bone 44 fails, so the indices are empty
        // while the root remains.
        const Case cases[] = {{22u, 22u, 2, 2, 2}, {33u, 22u, 1, 0, 0}, {0u, 44u, 2, 0, 5}};
        for (const Case& c : cases)
        {
            scene.mesh->SetRootBonePathHash(c.rootHash);
            scene.mesh->GetBonePathHashes()[1] = c.secondBone;
            animation.module.mappings.clear();
            // Editing the mesh's hashes does not by itself renew the binding, so it is dropped
            // here and the next GetOptBones call maps again.
            scene.renderer->ClearCachedAnimatorBinding();
            EXPECT_EQ(c.indices, scene.renderer->GetOptBones().size()) << c.rootHash << " " << c.secondBone;
            EXPECT_EQ(c.mappings, animation.module.mappings.size()) << c.rootHash;
            EXPECT_EQ(c.root, scene.renderer->GetRootSkeletonIndex()) << c.rootHash;
        }

        // An animator on the renderer's own object is the skeleton's root: only the bones map.
        scene.mesh->SetRootBonePathHash(0u);
        // Undoes the last case above, whose unknown hash 44 would make the bone mapping fail.
        scene.mesh->GetBonePathHashes()[1] = 22u;
        // There are now two animators above or on the renderer's object. The nearer one, on the
        // object itself, has to win over the one on the rig.
        TestAnimator* own = AddAnimator(scene.body);
        animation.module.mappings.clear();
        scene.renderer->ClearCachedAnimatorBinding();
        EXPECT_EQ(2u, scene.renderer->GetOptBones().size());
        EXPECT_EQ(own, scene.renderer->GetCachedAnimator());
        EXPECT_EQ(0, scene.renderer->GetRootSkeletonIndex());
        EXPECT_EQ((std::vector<std::vector<uint32_t>>{{11u, 22u}}), animation.module.mappings);

        // Destroying the bound animator drops the binding before the animator is gone (the
        // renderer keeps no pointer to it).
        Zelva::GameObject::RemoveComponentFromGameObjectInternal(*own);
        Object::DestroySingleObject(own);
        EXPECT_EQ(nullptr, scene.renderer->GetCachedAnimator());
        EXPECT_TRUE(scene.renderer->GetOptBonesWritable().empty());
    }
    {
        // The player has no animation module: the animator is found, nothing maps, and the
        // optimised renderer gets no record (nothing is skinned).
        ASSERT_EQ(nullptr, GetIAnimation());
        OptimisedRig scene;
        EXPECT_TRUE(scene.renderer->GetOptBones().empty());
        EXPECT_EQ(scene.animator, scene.renderer->GetCachedAnimator());
        // The callback is attached only to a binding that succeeded, although the animator itself
        // is remembered even when nothing maps.
        EXPECT_FALSE(
            scene.animator->HasEvent(&SkinnedMeshRenderer::AnimatorModifiedCallback, scene.renderer));
        EXPECT_EQ(nullptr, scene.renderer->CreateSkinMatricesTask(nullptr, 2, false));
        // Optimised renderers without skeleton indices get an unskinned record.
        SkinTestDevice device(false);
        SkinMeshInfo* info = scene.renderer->PrepareSkinCommon(0, nullptr);
        ASSERT_NE(nullptr, info);
        EXPECT_EQ(0, info->boneCount);
        // No pass takes this record over, so the test has to release it.
        SkinMeshInfo::Release(info);
    }
}

TEST(SkinnedMeshRenderer, OptimisedRendererSkinsWithTheAnimationModulesSkinMatrices)
{
    SkinTestDevice device(false);
    {
        // The module is present but has installed no skin-matrix function: no task, no record.
        ScopedAnimation animation;
        animation.module.skeleton = {{CRC32OfString("body"), 0}, {11u, 3}, {22u, 6}};
        OptimisedRig scene;
        EXPECT_EQ(nullptr, scene.renderer->CreateSkinMatricesTask(nullptr, 2, false));
        EXPECT_EQ(nullptr, scene.renderer->PrepareSkinCommon(0, nullptr));
    }
    ScopedAnimation animation(&TranslatingSkinMatrices);
    animation.module.skeleton = {{CRC32OfString("body"), 4}, {11u, 3}, {22u, 6}};
    OptimisedRig scene;
    // The list may hold tasks from earlier tests, and the count below is exact.
    SeenTasks().clear();
    ASSERT_TRUE(scene.renderer->IsInVisibleQueue());
    dynamic_array<SkinnedMeshRenderer*> skinned;
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes(SkinnedMeshRenderer::kUpdateNormal, &skinned);
    ASSERT_EQ(1u, skinned.size());
    scene.renderer->EndCurrentSkinningInstance();
    // One task for both bones after the animator's evaluation, holding the mesh data; the quad
    // is skinned to bone 1 (skeleton index 6): moved by 7 on x.
    ASSERT_EQ(1u, SeenTasks().size());
    EXPECT_EQ(scene.animator, SeenTasks()[0].animator);
    EXPECT_EQ((std::vector<int16_t>{3, 6}), SeenTasks()[0].indices);
    EXPECT_EQ(4, SeenTasks()[0].root);
    EXPECT_TRUE(SeenTasks()[0].heldMeshData);
    // The animator's fence was asked for once for the whole pass, not once per bone.
    EXPECT_EQ(1, animation.module.fenceRequests);
    // The quad follows mesh bone 1, whose skeleton index is 6, so the matrix moves it by 6 + 1 =
    // 7. Vertex 0 goes from x = 0 to 7 and vertex 2 from 1 to 8.
    EXPECT_FLOAT_EQ(7.0f, SkinnedPosition(*scene.renderer, 0).x);
    EXPECT_FLOAT_EQ(8.0f, SkinnedPosition(*scene.renderer, 2).x);

    // Poses for the bounds come from the same function at once, without mesh data.
    Matrix4x4f poses[2];
    EXPECT_TRUE(scene.renderer->CalculateAnimatedPoses(poses, 2));
    ASSERT_EQ(2u, SeenTasks().size());
    EXPECT_FALSE(SeenTasks()[1].heldMeshData);
    // The poses come in mesh bone order, not skeleton order: bone 0 has skeleton index 3 and moves
    // by 4, bone 1 has index 6 and moves by 7.
    EXPECT_FLOAT_EQ(4.0f, poses[0].GetPosition().x);
    EXPECT_FLOAT_EQ(7.0f, poses[1].GetPosition().x);
}

TEST(SkinnedMeshRenderer, BlendShapeCurvesBindToTheMeshChannelsByNameHash)
{
    // Has to be installed before the renderer is made, because the test reads the binding handler
    // that has been registered with it by then.
    ScopedAnimation animation;
    meshtest::ScopedMesh mesh;
    MakeSkinnedQuad(*mesh, 0, 1);
    GiveFourChannels(*mesh);
    SkinnedMeshRenderer* renderer = NewSkinned(nullptr);
    renderer->SetMesh(mesh.mesh);
    // Registered for the renderer's class under binding type 20.
    ASSERT_FALSE(animation.module.registrations.empty());
    // The latest registration is taken. The module keeps only a pointer to the binding and does
    // not own it.
    const RecordingAnimation::Registration& registration = animation.module.registrations.back();
    EXPECT_EQ(137, registration.classID);
    EXPECT_EQ(20, registration.bindingKind);
    const IAnimationBinding& binding = *registration.binding;

    GenericBinding generic;
    EXPECT_FALSE(binding.GenerateBinding("blendShape.shape2", true, generic)); // object-reference curve
    EXPECT_FALSE(binding.GenerateBinding("m_Enabled", false, generic));
    ASSERT_TRUE(binding.GenerateBinding("blendShape.shape2", false, generic));
    // Only the part after the "blendShape." prefix is hashed, so the attribute can be compared
    // with the channel's own name.
    EXPECT_EQ(CRC32OfString("shape2"), generic.attribute);

    AnimationBoundCurve bound;
    EXPECT_EQ(100002, binding.BindValue(*renderer, generic, bound));
    // The hash is resolved to the channel's position here, and the float calls below then use that
    // index directly.
    EXPECT_EQ(2, bound.index);
    binding.SetBoundFloatValue(bound, 40.0f);
    EXPECT_EQ(40.0f, renderer->GetBlendShapeWeight(2));
    EXPECT_EQ(40.0f, binding.GetBoundFloatValue(bound));
    binding.SetBoundReferenceValue(bound, 9);
    // Weights are floats, so the reference calls do nothing: 9 was set just before, and 0 comes
    // back.
    EXPECT_EQ(0, binding.GetBoundReferenceValue(bound));
    EXPECT_EQ("m_BlendShapeWeights.Array.data[2]", binding.BoundCurveToSerializedPropertyPath(bound));

    GenericBinding missing;
    // Generating a binding looks at the prefix and not at a mesh, so an unknown channel name
    // passes here. It is refused only by BindValue, which knows the renderer.
    ASSERT_TRUE(binding.GenerateBinding("blendShape.nothing", false, missing));
    AnimationBoundCurve unbound;
    EXPECT_EQ(-1, binding.BindValue(*renderer, missing, unbound));

    // Indices 0 and 3 are the ends of the valid range. Index 4 is one past the last channel, the
    // fourth path has no number, and the fifth belongs to another property; these three give an
    // empty attribute.
    const struct
    {
        const char* path;
        const char* attribute;
    } paths[] = {{"m_BlendShapeWeights.Array.data[3]", "blendShape.shape3"},
                 {"m_BlendShapeWeights.Array.data[0]", "blendShape.shape0"},
                 {"m_BlendShapeWeights.Array.data[4]", ""},
                 {"m_BlendShapeWeights.Array.data[]", ""},
                 {"m_Materials.Array.data[0]", ""}};
    for (const auto& c : paths)
        EXPECT_EQ(c.attribute, binding.SerializedPropertyPathToAttribute(*renderer, c.path)) << c.path;

    // Without a mesh nothing binds and no path names a channel.
    renderer->SetMesh(nullptr);
    // The same binding resolved to channel 2 earlier. The channel is looked up again on each call,
    // so it now gives -1.
    EXPECT_EQ(-1, binding.BindValue(*renderer, generic, unbound));
    EXPECT_EQ("", binding.SerializedPropertyPathToAttribute(*renderer, "m_BlendShapeWeights.Array.data[0]"));
    Object::DestroySingleObject(renderer);
}
