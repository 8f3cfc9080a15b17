// The tree renderer: the distance rules of a frame, the squash of near trees, the partition of
// soft-occlusion instances (the one-point rule, the insertion limit), the far-to-near walk
// that sorts instances into near and far lists, and the bend of near trees in the wind.

#include "Runtime/Rendering/IntermediateRenderers.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Terrain/Tests/TreeTestSupport.h"
#include "Runtime/Terrain/Tests/WindZoneTestSupport.h"
#include "Runtime/Terrain/TreeBSP.h"
#include "Runtime/Terrain/TreeRenderer.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
using namespace treetest;

// Checks the static calculations of TreeRenderer with plain numbers, then whole renderers built
// over the tree database of the fixture's terrain. A renderer takes its trees from that database
// when it is constructed, so planting comes first, and later changes are announced with
// InjectTree, UpdateTreeInstance or ReloadTrees. ComputeDistances supplies the limits by which
// Traverse fills the near and far lists; Render runs a whole frame, after which CollectRenderers
// hands out renderers of near trees. Expected lists hold planting indices. The wind zones and the
// property sheet are global state, so the tests that change them put it back.
TEST(TreeDistancesTest, BillboardStartFadeAndMeshDistance)
{
    struct Case
    {
        const char* name;
        float d, b, f;
        bool imposters;
        float start, fade, mesh, tree;
    };
    // Inputs are tree distance, billboard distance, cross-fade and imposters; then the four
    // results. The start is the smaller of the two distances and the fade must fit in what
    // remains: with 60, 50 and 30 only 60 - 50 = 10 is left, so meshes end at 50 + 10 = 60.
    // Without imposters nothing takes over from the meshes, so the tree distance itself shrinks to
    // 50.
    const Case cases[] = {
        {"meshes to 55, squashed from 50, billboards to 2000", 2000, 50, 5, true, 50, 5, 55, 2000},
        {"billboards beyond the tree distance: all meshes", 100, 200, 5, true, 100, 0, 100, 100},
        {"negative cross-fade is none", 2000, 50, -3, true, 50, 0, 50, 2000},
        {"cross-fade cut to what is left", 60, 50, 30, true, 50, 10, 60, 60},
        {"no imposters: meshes to the billboard distance, nothing beyond", 2000, 50, 5, false, 50, 0, 50, 50},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const TreeDistances d = TreeRenderer::ComputeDistances(c.d, c.b, c.f, c.imposters);
        EXPECT_FLOAT_EQ(d.billboardStart, c.start);
        EXPECT_FLOAT_EQ(d.fade, c.fade);
        EXPECT_FLOAT_EQ(d.meshDistance, c.mesh);
        EXPECT_FLOAT_EQ(d.treeDistance, c.tree);
    }
}

TEST(TreeDistancesTest, NearTreesFlattenTowardsTheMeshDistance)
{
    const TreeDistances d = TreeRenderer::ComputeDistances(2000, 50, 5, true);
    struct Case
    {
        float distance, squash;
    };
    // The fade runs from 1 at the billboard start, 50, to 0 at the mesh distance, 55. At 52.5 it
    // is (55 - 52.5) / 5 = 0.5, which gives a squash of 0.04 + 0.96 * 0.5 = 0.52. A tree is never
    // thinner than 0.04 in this range.
    const Case cases[] = {{10, 1}, {50, 1}, {52.5f, 0.04f + 0.96f * 0.5f}, {55, 0.04f}};
    // FadeAmount takes the squared distance, the same form Traverse stores in the instances, so
    // the distance is multiplied by itself here.
    for (const Case& c : cases)
        EXPECT_NEAR(TreeRenderer::SquashAmount(TreeRenderer::FadeAmount(d, c.distance * c.distance)),
                    c.squash, 1e-5f)
            << c.distance;
    // A fade of 0 leaves no range to divide by, so this case must give exactly 1 and not a NaN or
    // a partial fade.
    const TreeDistances none = TreeRenderer::ComputeDistances(2000, 50, 0, true);
    EXPECT_EQ(TreeRenderer::FadeAmount(none, 49.0f * 49.0f), 1.0f) << "no cross-fade: never squashed";
}

class TreeRendererTest : public TreeFixture
{
protected:
    void SetUp() override
    {
        TreeFixture::SetUp();
        // Replaces the fixture's 32-unit terrain size, so that trees can stand on both sides of
        // the 2000-unit tree distance used below.
        data->GetHeightmap().SetSize(Vector3f(4000, 10, 4000));
        Shader* shader =
            NewShader("Shader \"Test/Tree Renderer\" { SubShader { Pass { " TREE_TEST_PROGRAMS " } } }");
        TreePrototype prototype;
        // The box has its centre at height 2 and a half-height of 2, so an unscaled tree reaches
        // from 0 to 4. The bounds checks further down rest on these numbers.
        prototype.prefab = MeshPrefab(AABB(Vector3f(0, 2, 0), Vector3f(1, 2, 1)), {NewMaterial(shader)});
        Trees().SetTreePrototypes({prototype});
    }
    // Instances at world x (along the terrain's x edge, z = 0).
    void PlantAt(const std::vector<float>& xs)
    {
        std::vector<TreeInstance> trees;
        // Instance positions are fractions of the terrain size: world x 10 becomes 10 / 4000 =
        // 0.0025. The index 0 is the single prototype made in SetUp.
        for (float x : xs)
            trees.push_back(Planted(x / 4000.0f, 0, 0, 0));
        Trees().SetTreeInstances(trees);
    }
    // Collects leaves depth first, front side before back. The null check covers both a missing
    // partition and a node without a child on one side.
    static void Leaves(const TreeBSPNode* node, std::vector<const TreeBSPNode*>& out)
    {
        if (node == nullptr)
            return;
        if (node->IsLeaf())
            out.push_back(node);
        Leaves(node->front, out);
        Leaves(node->back, out);
    }
    // Planes that hold every box.
    static void OpenPlanes(Plane planes[6])
    {
        // With a zero normal the signed distance is 1 for whatever point is tested, so no box can
        // fall outside.
        for (int i = 0; i < 6; ++i)
            planes[i] = Plane(Vector3f(0, 0, 0), 1.0f);
    }
};

TEST_F(TreeRendererTest, AnInertRendererWithoutRenderablePrototypes)
{
    TreePrototype empty;
    // Replaces the usable prototype from SetUp with one that has no prefab. The planted tree then
    // refers to something that cannot be drawn, and the renderer must keep neither a database nor
    // a partition.
    Trees().SetTreePrototypes({empty});
    PlantAt({10});
    TreeRenderer renderer(Trees(), Vector3f(0, 0, 0));
    EXPECT_EQ(renderer.GetDatabase(), nullptr);
    EXPECT_EQ(renderer.GetPartition(), nullptr);
}

TEST_F(TreeRendererTest, TreesOnOnePointStayInOneLeaf)
{
    // No plane can separate equal positions, so splitting would never end. The leaf may therefore
    // exceed the limit, although 1100 spread trees are split in the next test.
    PlantAt(std::vector<float>(1200, 100.0f));
    TreeRenderer renderer(Trees(), Vector3f(0, 0, 0));
    ASSERT_NE(renderer.GetPartition(), nullptr);
    EXPECT_TRUE(renderer.GetPartition()->IsLeaf());
    EXPECT_EQ(renderer.GetPartition()->instances.size(), 1200u);
}

TEST_F(TreeRendererTest, SpreadTreesSplitIntoLeavesOfAtMostTheLimit)
{
    std::vector<float> xs;
    // A spacing of 3 puts the last tree at 1099 * 3 = 3297, still within the 4000-unit terrain.
    for (int i = 0; i < 1100; ++i)
        xs.push_back(float(i) * 3.0f);
    PlantAt(xs);
    TreeRenderer renderer(Trees(), Vector3f(0, 0, 0));
    std::vector<const TreeBSPNode*> leaves;
    Leaves(renderer.GetPartition(), leaves);
    ASSERT_GE(leaves.size(), 3u);
    // Counts how often each instance index turns up in the leaves. Comparing with a vector of ones
    // catches lost instances as well as duplicates, which a plain total could let cancel out.
    std::vector<int> seen(1100, 0);
    for (const TreeBSPNode* leaf : leaves)
    {
        EXPECT_LE(leaf->instances.size(), size_t(TreeRenderer::kLeafLimit));
        for (int i : leaf->instances)
            ++seen[size_t(i)];
    }
    EXPECT_EQ(seen, std::vector<int>(1100, 1)) << "every instance in exactly one leaf";
}

TEST_F(TreeRendererTest, AFullLeafRefusesAnInsertAndTheRendererRebuilds)
{
    PlantAt(std::vector<float>(1000, 100.0f));
    TreeRenderer renderer(Trees(), Vector3f(0, 0, 0));
    ASSERT_TRUE(renderer.GetPartition()->IsLeaf());
    // The database now holds 1001 trees while the partition still holds 1000; the renderer has not
    // been told yet.
    ASSERT_TRUE(Trees().AddTree(Planted(100.0f / 4000.0f, 0, 0, 0)));
    // The renderer exposes its partition as const; the cast lets the test try the insertion
    // directly and see the refusal that InjectTree has to handle.
    TreeBSPNode* root = const_cast<TreeBSPNode*>(renderer.GetPartition());
    EXPECT_FALSE(
        root->InsertLastInstance(Vector3f(0, 0, 0), Vector3f(4000, 10, 4000), TreeRenderer::kLeafLimit));
    EXPECT_EQ(root->instances.size(), 1000u) << "nothing added";
    renderer.InjectTree(Trees().GetInstances().back());
    // Reads the partition from the renderer again and not through root, since a rebuild may have
    // replaced the nodes. The new tree shares the point of the others, so the rebuilt partition
    // can hold 1001 in one leaf.
    EXPECT_EQ(renderer.GetPartition()->instances.size(), 1001u) << "rebuilt from the database";
}

TEST_F(TreeRendererTest, TheFirstInjectedTreeBuildsThePartition)
{
    // Nothing is planted yet, so there is no partition to insert into; InjectTree has to create it
    // from the database.
    TreeRenderer renderer(Trees(), Vector3f(0, 0, 0));
    EXPECT_EQ(renderer.GetPartition(), nullptr);
    ASSERT_TRUE(Trees().AddTree(Planted(0.5f, 0, 0.5f, 0)));
    renderer.InjectTree(Trees().GetInstances().back());
    ASSERT_NE(renderer.GetPartition(), nullptr);
    EXPECT_EQ(renderer.GetPartition()->instances.size(), 1u);
}

TEST_F(TreeRendererTest, TheWalkSortsNearAndFarTreesAndSkipsTheRest)
{
    // The values straddle the limits: the mesh distance is 50 + 5 = 55 and the tree distance 2000.
    // Both are exclusive, so the tree at exactly 55 is far and the one at exactly 2000 is dropped.
    PlantAt({10, 52.5f, 54.9f, 55, 100, 1999, 2000, 3000});
    TreeRenderer renderer(Trees(), Vector3f(0, 0, 0));
    Plane planes[6];
    OpenPlanes(planes);
    renderer.Traverse(planes, Vector3f(0, 0, 0), TreeRenderer::ComputeDistances(2000, 50, 5, true));
    std::vector<int> nearTrees(renderer.GetNearInstances().begin(), renderer.GetNearInstances().end());
    // The order of the near list is not part of what is tested, so it is sorted first. The far
    // list is compared as it comes, because its order matters.
    std::sort(nearTrees.begin(), nearTrees.end());
    EXPECT_EQ(nearTrees, (std::vector<int>{0, 1, 2}));
    const std::vector<int> farTrees(renderer.GetFarInstances().begin(), renderer.GetFarInstances().end());
    EXPECT_EQ(farTrees, (std::vector<int>{5, 4, 3})) << "farthest first, 2000 and beyond dropped";
    // The walk writes the squared distance back into the database's own instances.
    EXPECT_FLOAT_EQ(Trees().GetInstances()[4].temporaryDistance, 100.0f * 100.0f);

    // Far trees outside the frustum are not billboarded: they join the near list, which the
    // drawing filters by the mesh distance.
    planes[0] = Plane(Vector3f(-1, 0, 0), 60.0f); // keeps x < 60
    renderer.Traverse(planes, Vector3f(0, 0, 0), TreeRenderer::ComputeDistances(2000, 50, 5, true));
    EXPECT_EQ(std::vector<int>(renderer.GetFarInstances().begin(), renderer.GetFarInstances().end()),
              std::vector<int>{3});
    // Trees 0, 1 and 2 plus the two culled far ones, 4 and 5. The trees from 2000 on are still
    // dropped, and the count shows that the second walk does not add to the lists of the first.
    EXPECT_EQ(renderer.GetNearInstances().size(), 5u);
}

TEST_F(TreeRendererTest, WindBendsAboutTheHorizontalWindAndWobblesWithTurbulence)
{
    const AABB bounds(Vector3f(3, 2, 7), Vector3f(1, 2, 1));
    Vector4f wind;
    Matrix4x4f bend;
    TreeRenderer::ComputeBendMatrix(bounds, 1.0f, 2.0f, wind, bend);
    EXPECT_EQ(wind, Vector4f(0, 0, 0, 0));
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(bend.m_Data[i], Matrix4x4f::identity.m_Data[i], 1e-6f) << "no zones, no bend";

    // Turbulence only: no main bend, but a wobble that grows with the turbulence.
    Zelva::GameObject* go = nullptr;
    WindZone* zone = windtest::NewZone("turbulence", Vector3f(0, 0, 0), &go);
    zone->SetWindMain(0.0f);
    // Without a pulse the strength is not modulated over time, so the turbulence part, w, is
    // exactly the zone's default of 1.
    zone->SetWindPulseMagnitude(0.0f);
    TreeRenderer::ComputeBendMatrix(bounds, 1.0f, 2.0f, wind, bend);
    EXPECT_EQ(wind, Vector4f(0, 0, 0, 1));
    const Vector3f up = bend.MultiplyVector3(Vector3f(0, 1, 0));
    // For a rotated unit vector y is the cosine of its lean: below 1 means the tree leans at all,
    // above 0.999 that it leans only slightly.
    EXPECT_LT(up.y, 1.0f);
    EXPECT_GT(up.y, 0.999f) << "a wobble of well under a degree";
    // The zone is in the global wind list; left there, it would blow in later tests that expect
    // none.
    gotest::DestroyWithComponents(go);
}
TEST_F(TreeRendererTest, ThreeLightsSetThreeColoursAndClearTheFourth)
{
    ShaderLab::PropertySheet sheet;
    ShaderLab::PropertySheet* previous = ShaderLab::GetGlobalPropertySheet();
    // SetTreeLights is given no sheet and writes to the global one, so a local sheet stands in for
    // it and can be read back. The previous one is restored as the last step.
    ShaderLab::SetGlobalPropertySheet(&sheet);
    classtest::RegisterAbsent<Light>();
    terraintest::UseRealFactory<Light>();
    const ShaderLab::FastPropertyName colour3("_TerrainTreeLightColors3");
    const ShaderLab::FastPropertyName direction3("_TerrainTreeLightDirections3");
    // Marker values in the fourth slot tell a cleared colour from one never written, and an
    // untouched direction from a zeroed one.
    sheet.SetVector(colour3.index, Vector4f(9, 9, 9, 9));
    sheet.SetVector(direction3.index, Vector4f(7, 7, 7, 7));
    std::vector<Light*> lights;
    for (int i = 0; i < 3; ++i)
    {
        Light* light = Produce<Light>();
        objects.push_back(light);
        light->SetColor(ColorRGBAf(0.25f * float(i + 1), 0.5f, 0.75f, 1.0f));
        lights.push_back(light);
    }
    TreeRenderer::SetTreeLights(lights);
    for (int i = 0; i < 3; ++i)
    {
        Vector4f c;
        ASSERT_TRUE(sheet.GetVector(
            ShaderLab::FastPropertyName((std::string("_TerrainTreeLightColors") + char('0' + i)).c_str())
                .index,
            c));
        // The expectation is the light's final colour, not the value passed to SetColor.
        const ColorRGBAf& expected = lights[size_t(i)]->GetFinalColor();
        EXPECT_EQ(c, Vector4f(expected.r, expected.g, expected.b, expected.a)) << i;
    }
    Vector4f c, d;
    ASSERT_TRUE(sheet.GetVector(colour3.index, c));
    EXPECT_EQ(c, Vector4f(0, 0, 0, 0));
    ASSERT_TRUE(sheet.GetVector(direction3.index, d));
    EXPECT_EQ(d, Vector4f(7, 7, 7, 7)) << "the unused direction is left as it was";
    ShaderLab::SetGlobalPropertySheet(previous);
}
// Near soft-occlusion trees: one renderer per tree made with the renderer set, handed to
// culling (not queued on the camera) only while the tree is near and not flattened to nothing.
TEST_F(TreeRendererTest, NearSoftOcclusionTreesAreLastingRenderersHandedToCulling)
{
    PlantAt({10, 20, 3000});
    std::vector<TreeInstance> trees = Trees().GetInstances();
    // A height of 0 disables the tree's node, yet the node is still made, so instance indices and
    // slots keep matching.
    trees[1].heightScale = 0.0f;
    Trees().SetTreeInstances(trees);
    TreeRenderer renderer(Trees(), Vector3f(0, 0, 0));
    ASSERT_EQ(renderer.GetSoftOcclusionNodes().size(), 3u);
    EXPECT_EQ(renderer.GetInstanceSlots(), (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(renderer.IsSoftOcclusionNodeDisabled(1));

    Zelva::GameObject* owner = nullptr;
    Camera* camera = camtest::NewSceneCamera(owner);
    // Render must come before CollectRenderers, which hands out what the last frame found near.
    // Clearing both vectors makes the counts below those of a single frame.
    auto frame = [&](std::vector<SceneNode>& nodes, std::vector<AABB>& bounds)
    {
        nodes.clear();
        bounds.clear();
        renderer.Render(*camera, {}, 2000, 50, 5, 50, 5);
        renderer.CollectRenderers(nodes, bounds);
    };
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    frame(nodes, bounds);
    EXPECT_EQ(camera->GetIntermediateRenderers().GetRendererCount(), 0);
    ASSERT_EQ(nodes.size(), 1u) << "the zero-height tree and the far one are left out";
    // Copied, because the next frame clears the vector and the renderer pointer is compared again
    // after that.
    SceneNode first = nodes[0];
    EXPECT_EQ(first.renderer, renderer.GetSoftOcclusionNodes()[0].renderer);
    EXPECT_EQ(first.layer, 5);
    EXPECT_EQ(first.lodMask, 0) << "not LOD-controlled";
    EXPECT_NEAR(bounds[0].GetCenter().x, 10.0f, 1e-3f);
    EXPECT_NEAR(bounds[0].GetCenter().y, 2.0f, 1e-3f);
    const auto* tree = static_cast<const SoftOcclusionTreeRenderer*>(first.renderer);
    EXPECT_EQ(tree->GetKind(), LODTreeRendererBase::kSoftOcclusion);
    EXPECT_EQ(tree->GetInstance(), 0);
    EXPECT_EQ(tree->GetMesh(), static_cast<Mesh*>(Trees().GetPrototypes()[0].mesh));
    ASSERT_EQ(tree->GetMaterialCount(), 1);
    EXPECT_EQ(tree->GetMaterial(0).GetInstanceID(), Trees().GetPrototypes()[0].materials[0]->GetInstanceID());
    EXPECT_EQ(tree->GetShadowCastingMode(), kShadowCastingOn) << "a full tree casts and receives";
    EXPECT_TRUE(tree->GetReceiveShadows());
    const float* squash = tree->GetPropertyBlock().FindFloat(ShaderLab::FastPropertyName("_SquashAmount"));
    ASSERT_NE(squash, nullptr);
    // At 10 units the tree is well before the billboard start of 50, so it is not flattened.
    EXPECT_EQ(*squash, 1.0f);
    EXPECT_NE(tree->GetPropertyBlock().FindMatrix(ShaderLab::FastPropertyName("_TerrainEngineBendTree")),
              nullptr);

    // The next frame hands over the same renderer; a rescaled tree takes new bounds.
    trees = Trees().GetInstances();
    trees[0].widthScale = 2.0f;
    trees[0].heightScale = 2.0f;
    trees[1].heightScale = 1.0f;
    // The database changes first: UpdateTreeInstance receives only an index and has to read the
    // new values from there.
    Trees().SetTreeInstance(0, trees[0]);
    Trees().SetTreeInstance(1, trees[1]);
    renderer.UpdateTreeInstance(0);
    renderer.UpdateTreeInstance(1);
    frame(nodes, bounds);
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0].renderer, first.renderer);
    // Doubling the scale moves the box centre from 2 to 4 and widens its half-width from 1 to 2.
    // Tree 1 has its height back, hence two nodes.
    EXPECT_NEAR(bounds[0].GetCenter().y, 4.0f, 1e-3f);
    EXPECT_NEAR(bounds[0].GetExtent().x, 2.0f, 1e-3f);

    // A planted tree gets its renderer without a rebuild.
    Trees().AddTree(Planted(15.0f / 4000.0f, 0, 0, 0));
    renderer.InjectTree(Trees().GetInstances().back());
    EXPECT_EQ(renderer.GetSoftOcclusionNodes().size(), 4u);
    EXPECT_EQ(renderer.GetInstanceSlots().back(), 3);
    frame(nodes, bounds);
    // The trees at 10, 20 and 15; the one at 3000 stays beyond the tree distance.
    EXPECT_EQ(nodes.size(), 3u);

    // Reloading rebuilds every renderer on the next frame.
    renderer.ReloadTrees();
    nodes.clear();
    renderer.CollectRenderers(nodes, bounds);
    EXPECT_TRUE(nodes.empty()) << "no near trees until the next frame";
    frame(nodes, bounds);
    EXPECT_EQ(nodes.size(), 3u);
    gotest::DestroyWithComponents(owner);
}
} // namespace
