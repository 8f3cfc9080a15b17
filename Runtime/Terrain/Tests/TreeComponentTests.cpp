// The Tree component without a tree wind asset: every will-render gives its renderer a fresh
// block holding only "_Wind" (the zones' force in the tree's local space, zero without zones),
// and the mesh renderer's tree-wind flag stays off; the clean-up empties the block. With an
// asset: the wind comes from the tree wind manager, once per frame per LOD group leader, and
// the other level copies the leader's block.

#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/Terrain/Tests/TreeTestSupport.h"
#include "Runtime/Terrain/Tests/WindZoneTestSupport.h"
#include "Runtime/Objects/GameManagers/TimeManager.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Terrain/SpeedTreeWindManager.h"
#include "Runtime/Terrain/Tree.h"
#include "Runtime/Meshes/BillboardRenderer.h"

#include <gtest/gtest.h>

namespace
{
using namespace treetest;

// Fixture with one prefab that carries a mesh renderer and a Tree, built afresh before each test.
// The tests call OnWillRenderObject by hand in place of a camera, then read the outcome back from
// the renderer: its property block, its tree-wind flag, its batching answer. Zones, frames and the
// wind manager are shared state outside the fixture, so a test that sets them up also takes them
// down.
class TreeComponentTest : public TreeFixture
{
protected:
    void SetUp() override
    {
        TreeFixture::SetUp();
        windtest::EnsureWindZones();
        // SetUp runs before each test while a registered class stays for the whole process, so the
        // lookup keeps the second test from registering Tree again.
        if (Object::ClassIDToRTTI(Tree::GetClassIDStatic()) == nullptr)
            TreeRegisterClass();
        terraintest::UseRealFactory<Tree>();
        prefab = Prefab("tree");
        renderer = Add<MeshRenderer>(prefab);
        tree = Add<Tree>(prefab);
    }
    // Reads "_Wind" back from the renderer's block. A missing block or a missing property gives
    // (-1, -1, -1, -1), so an absent wind cannot pass for the zero wind that the first test
    // expects.
    Vector4f Wind() const
    {
        const MaterialPropertyBlock* block = renderer->GetCustomProperties();
        static const ShaderLab::FastPropertyName kWind("_Wind");
        const float* w = block != nullptr ? block->FindVector(kWind) : nullptr;
        return w != nullptr ? Vector4f(w[0], w[1], w[2], w[3]) : Vector4f(-1, -1, -1, -1);
    }
    Zelva::GameObject* prefab = nullptr;
    MeshRenderer* renderer = nullptr;
    Tree* tree = nullptr;
};

TEST_F(TreeComponentTest, WithoutAssetOrZonesTheRendererStillGetsAZeroWind)
{
    // 16 is a single bit, so the tree asks for one message and no other.
    EXPECT_EQ(tree->CalculateSupportedMessages(), 16u) << "the will-render message";
    tree->OnWillRenderObject();
    EXPECT_EQ(Wind(), Vector4f(0, 0, 0, 0));
    // Together with the zero wind above, a count of one shows that the zero was really stored and
    // that nothing else came with it.
    EXPECT_EQ(renderer->GetCustomProperties()->GetPropertyCount(), 1u);
    EXPECT_FALSE(renderer->GetTreeWind());
    EXPECT_TRUE(renderer->AllowsBatching());
    EXPECT_FALSE(tree->HasSpeedTreeWind());
}

TEST_F(TreeComponentTest, ZoneWindIsTurnedIntoTheTreesLocalSpace)
{
    Zelva::GameObject* zoneObject = nullptr;
    WindZone* zone = windtest::NewZone("zone", Vector3f(0, 0, 0), &zoneObject);
    // Without a pulse the expected force is a fixed number, whatever the time is when the test
    // runs.
    zone->SetWindPulseMagnitude(0.0f);
    // The zone blows along +z; the tree is turned 90 degrees about y, so +z world is -x local.
    prefab->QueryComponentTransform()->SetRotation(FromToQuaternion(Vector3f(0, 0, 1), Vector3f(1, 0, 0)));
    tree->OnWillRenderObject();
    const Vector4f wind = Wind();
    // The rotation takes local z to world x and local x to world -z. Going back, a world wind of
    // (0, 0, 1) becomes (-1, 0, 0).
    EXPECT_NEAR(wind.x, -1.0f, 1e-5f);
    EXPECT_NEAR(wind.z, 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(wind.w, 1.0f) << "turbulence kept";
    tree->OnWillRenderObject();
    EXPECT_EQ(renderer->GetCustomProperties()->GetPropertyCount(), 1u) << "rebuilt, not appended";

    tree->Cleanup();
    // Either outcome counts as clean: the renderer has no block at all, or it has one with no
    // properties.
    EXPECT_TRUE(renderer->GetCustomProperties() == nullptr ||
                renderer->GetCustomProperties()->GetPropertyCount() == 0);
    // The zero-wind test relies on no zone being alive, so the zone must not outlast this test.
    gotest::DestroyWithComponents(zoneObject);
}
// Two trees share one asset and one LOD group. The call on the LOD 1 tree goes through the group
// to the LOD 0 tree, which computes and fills its own block, and LOD 1 then copies that block.
TEST_F(TreeComponentTest, TheLODLeaderComputesTheWindOnceAndTheOtherLevelCopiesIt)
{
    // The manager exists before the asset wakes, and it is cleaned up after the asset's own
    // clean-up at the end. The billboard test keeps the same order.
    InitializeSpeedTreeWindManager();
    if (Object::ClassIDToRTTI(SpeedTreeWindAsset::GetClassIDStatic()) == nullptr)
        RegisterSpeedTreeWindAssetClass();
    terraintest::UseRealFactory<SpeedTreeWindAsset>();
    auto* asset = Produce<SpeedTreeWindAsset>();
    objects.push_back(asset);
    asset->AwakeFromLoad(kDefaultAwakeFromLoad);
    Zelva::GameObject* zoneObject = nullptr;
    windtest::NewZone("zone", Vector3f(0, 0, 0), &zoneObject); // directional: the shared wind is used
    GetSpeedTreeWindManager()->Update(1.0f);                   // the global wind of this time
    // This counter is not advanced anywhere in the test, so all the renders below fall into one
    // frame.
    terraintest::FrameCounter frames;

    Shader* shader = NewShader("Shader \"Test/Tree Wind\" { Properties { _WindQuality (\"Q\", Float) = 3 }"
                               " SubShader { Pass { " TREE_TEST_PROGRAMS " } } }");
    Zelva::Material* material = NewMaterial(shader);
    // LOD 0 is this prefab's renderer; LOD 1 a child object with its own tree.
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(PPtr<Material>::FromInstanceID(material->GetInstanceID()), 0);
    tree->SetSpeedTreeWindAsset(PPtr<SpeedTreeWindAsset>(asset));
    Zelva::GameObject* lod1 = Prefab("lod 1");
    MeshRenderer* renderer1 = Add<MeshRenderer>(lod1);
    renderer1->SetMaterialCount(1);
    renderer1->SetMaterial(PPtr<Material>::FromInstanceID(material->GetInstanceID()), 0);
    Tree* tree1 = Add<Tree>(lod1);
    tree1->SetSpeedTreeWindAsset(PPtr<SpeedTreeWindAsset>(asset));
    LODGroup* group = Add<LODGroup>(prefab);
    std::vector<LOD> lods(2);
    lods[0].renderers.push_back(LODRenderer{PPtr<Renderer>(renderer)});
    lods[1].renderers.push_back(LODRenderer{PPtr<Renderer>(renderer1)});
    group->SetLODs(lods);
    // The group already lists the renderers, but each renderer also needs its own link back: the
    // tree starts from its renderer and finds the leader through the group.
    renderer->SetLODGroup(group);
    renderer1->SetLODGroup(group);

    tree1->OnWillRenderObject(); // LOD 1 first: the leader (LOD 0) computes for it
    EXPECT_EQ(tree->GetLastWindTime(), float(GetTimeManager()->GetCurTime()));
    // -1 is the time of a tree that has not computed any wind, so the copy leaves the time of LOD
    // 1 untouched.
    EXPECT_EQ(tree1->GetLastWindTime(), -1.0f) << "LOD 1 never computes";
    ASSERT_NE(renderer->GetCustomProperties(), nullptr);
    ASSERT_NE(renderer1->GetCustomProperties(), nullptr);
    EXPECT_EQ(renderer->GetCustomProperties()->GetPropertyCount(), 16u);
    // Equal hashes compare the two blocks as a whole, without naming each of the sixteen
    // properties.
    EXPECT_EQ(renderer1->GetCustomProperties()->GetHash(), renderer->GetCustomProperties()->GetHash());
    EXPECT_EQ(renderer->GetCustomProperties()->GetBufferBegin()[0], 1.0f) << "_WindEnabled";
    // The flag and the batching answer move together: with tree wind on, the renderer no longer
    // batches, the reverse of the test without an asset.
    EXPECT_TRUE(renderer1->GetTreeWind());
    EXPECT_FALSE(renderer1->AllowsBatching());
    // The same frame again (a second camera): the leader only copies.
    const WindPhaseCache before = tree->GetPhases();
    // The phases were copied by value just before this call, so a second step within the frame
    // would show up as a different time.
    tree->OnWillRenderObject();
    EXPECT_EQ(tree->GetPhases().time, before.time);

    renderer->SetLODGroup(nullptr);
    renderer1->SetLODGroup(nullptr);
    asset->MainThreadCleanup();
    gotest::DestroyWithComponents(zoneObject);
    CleanupSpeedTreeWindManager();
    // The tree is cleaned up with the manager already gone, so this path has to work without one.
    tree->Cleanup();
    EXPECT_EQ(tree->GetLocalWind(), nullptr) << "after the manager's clean-up only the slot is cleared";
}
// Two billboards that differ only in position run for four frames. The near one feels both zones
// and the far one the directional zone alone, so their phases advance at different rates and the
// values on their renderers drift apart.
TEST_F(TreeComponentTest, BillboardTreesSwayWithTheirOwnPhases)
{
    InitializeSpeedTreeWindManager();
    if (Object::ClassIDToRTTI(SpeedTreeWindAsset::GetClassIDStatic()) == nullptr)
        RegisterSpeedTreeWindAssetClass();
    terraintest::UseRealFactory<SpeedTreeWindAsset>();
    auto* asset = Produce<SpeedTreeWindAsset>();
    objects.push_back(asset);
    // Oscillation that grows with the wind's strength, so trees in stronger wind step faster.
    for (auto& curve : asset->GetWind().m_sParams.m_afOscillation)
        for (int point = 0; point < 10; ++point)
            curve[point] = 1.0f + float(point);
    // The curves are filled before the asset wakes. They run from 1 at the first point to 10 at
    // the last, so even the weakest wind moves a phase forward.
    asset->AwakeFromLoad(kDefaultAwakeFromLoad);
    Zelva::GameObject* directional = nullptr;
    windtest::NewZone("directional", Vector3f(0, 0, 0), &directional);
    // A spherical zone reaches the near tree only.
    Zelva::GameObject* spherical = nullptr;
    WindZone* gust = windtest::NewZone("gust", Vector3f(0, 0, 0), &spherical);
    gust->SetMode(kWindZoneSpherical);
    // The zone sits at the origin: the tree at x = 2 is inside the radius of 20, the one at x =
    // 400 far outside.
    gust->SetRadius(20.0f);
    gust->SetWindMain(3.0f);
    terraintest::FrameCounter frames;

    Shader* shader =
        NewShader("Shader \"Test/Billboard Wind\" { Properties { _WindQuality (\"Q\", Float) = 3 }"
                  " SubShader { Pass { " TREE_TEST_PROGRAMS " } } }");
    Zelva::Material* material = NewMaterial(shader);
    struct Billboard
    {
        BillboardRenderer* renderer;
        Tree* tree;
    };
    // Each call makes a separate object with its own billboard renderer and tree. Material and
    // asset are shared, so that a difference between the results can come only from the position.
    const auto plant = [&](const char* name, const Vector3f& position)
    {
        Zelva::GameObject* go = Prefab(name);
        go->QueryComponentTransform()->SetPosition(position);
        auto* billboard = Add<BillboardRenderer>(go);
        billboard->SetBatchMaterial(material);
        Tree* t = Add<Tree>(go);
        t->SetSpeedTreeWindAsset(PPtr<SpeedTreeWindAsset>(asset));
        return Billboard{billboard, t};
    };
    const Billboard near = plant("near", Vector3f(2, 0, 0));
    const Billboard far = plant("far", Vector3f(400, 0, 0));

    for (int frame = 1; frame <= 4; ++frame)
    {
        // The frame moves on before the renders. Within the same frame a tree does not step its
        // phases again, so without this line only the first pass would count.
        frames.Advance(1);
        // The times are 0.25, 0.5, 0.75 and 1.0, a quarter of a second for each frame.
        GetSpeedTreeWindManager()->Update(0.25f * float(frame));
        near.tree->OnWillRenderObject();
        far.tree->OnWillRenderObject();
    }
    for (const Billboard& b : {near, far})
    {
        SCOPED_TRACE(b.renderer->GetGameObject().GetName());
        // Exact equality is right here, because the renderer is handed the phase itself and not a
        // value worked out again.
        EXPECT_EQ(b.renderer->GetExtra(), b.tree->GetPhases().phases[0]) << "the tree's first phase";
        // Without this check two zeros would satisfy the line above, even if no phase had ever
        // moved.
        EXPECT_GT(b.renderer->GetExtra(), 0.0f);
    }
    EXPECT_NE(near.renderer->GetExtra(), far.renderer->GetExtra());

    asset->MainThreadCleanup();
    gotest::DestroyWithComponents(directional);
    gotest::DestroyWithComponents(spherical);
    CleanupSpeedTreeWindManager();
    near.tree->Cleanup();
    far.tree->Cleanup();
}
} // namespace
