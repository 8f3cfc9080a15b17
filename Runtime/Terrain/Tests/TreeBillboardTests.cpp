// Tree billboards: the four vertices of a far tree's quad, the quad order of a leaf towards the
// camera's side, the life of leaf meshes over frames, and far trees split into meshes that
// 16-bit indices reach.

#include "Runtime/Camera/Camera.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/BaseClasses/GameObjectUtility.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/Terrain/Tests/TreeTestSupport.h"
#include "Runtime/Terrain/TreeBSP.h"
#include "Runtime/Terrain/TreeImposterTexture.h"
#include "Runtime/Terrain/TreeRenderer.h"
#include "Runtime/Textures/RenderTexture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
using namespace treetest;

// Plants trees on a 4000 x 10 x 4000 terrain, builds a TreeRenderer over them and reads back the
// meshes and shader properties it produces. Each tree becomes four vertices in list order; sorting
// a leaf then changes only the indices. Traverse finds the visible leaves and makes, keeps or
// destroys their meshes, while single far trees go through FillFarBillboardMeshes. The trees are
// planted before the renderer is constructed, because its partition is ready straight afterwards.
// The fixture overrides the process-wide graphics caps and puts them back in TearDown.
class TreeBillboardTest : public TreeFixture
{
protected:
    void SetUp() override
    {
        TreeFixture::SetUp();
        // The whole caps structure is copied before the overrides below; a later copy would make
        // TearDown restore the forced values.
        savedCaps = GetGraphicsCaps();
        classtest::EnsureRegistered<RenderTexture>();
        terraintest::UseRealFactory<RenderTexture>();
        terraintest::UseRealFactory<Transform>();
        // Render textures and their formats are reported as supported whatever the machine offers,
        // because the tests need an imposter texture that counts as supported.
        GetGraphicsCaps().supportsRenderTextures = true;
        std::fill(std::begin(GetGraphicsCaps().supportsRenderTextureFormat),
                  std::end(GetGraphicsCaps().supportsRenderTextureFormat), true);
        RenderTexture::SetEnabled(true);
        // Tree() divides by the same 4000, so this size and that divisor must change together or
        // the trees will stand elsewhere.
        data->GetHeightmap().SetSize(Vector3f(4000, 10, 4000));
        Shader* shader =
            NewShader("Shader \"Test/Tree Billboards\" { SubShader { Pass { " TREE_TEST_PROGRAMS " } } }");
        // Visible height 2 under a top at 4, width 1.9 x 2 = 3.8.
        TreePrototype prototype;
        // Centre 3 and extent 1 in y give the visible range 2 to 4. The picture is a square of
        // 3.8, so it adds a margin of (3.8 - 2) / 2 = 0.9 below and above.
        prototype.prefab = MeshPrefab(AABB(Vector3f(0, 3, 0), Vector3f(2, 1, 2)), {NewMaterial(shader)});
        Trees().SetTreePrototypes({prototype});
    }
    void TearDown() override
    {
        // GetGraphicsCaps returns a reference to shared state, so assigning through it undoes
        // every override at once.
        GetGraphicsCaps() = savedCaps;
        TreeFixture::TearDown();
    }
    static TreeInstance Tree(float x, float z, float width = 1, float height = 1)
    {
        // Positions are stored as fractions of the terrain's size: x = 100 is kept as 0.025, and
        // the y of 0.5 puts the root at height 5.
        TreeInstance tree = Planted(x / 4000.0f, 0.5f, z / 4000.0f, 0);
        tree.widthScale = width;
        tree.heightScale = height;
        // Two different colours are chosen so that their product shows both inputs: green 128
        // comes from the tree, alpha 128 from the light.
        tree.color = ColorRGBA32(255, 128, 0, 255);
        tree.lightmapColor = ColorRGBA32(255, 255, 255, 128);
        return tree;
    }
    static void OpenPlanes(Plane planes[6])
    {
        // With a zero normal and a distance of 1, each plane evaluates to 1 at any point, so
        // nothing is culled.
        for (int i = 0; i < 6; ++i)
            planes[i] = Plane(Vector3f(0, 0, 0), 1.0f);
    }
    static std::vector<uint32_t> Indices(const Mesh& mesh)
    {
        std::vector<uint32_t> indices;
        mesh.GetIndices(indices, 0);
        return indices;
    }
    GraphicsCaps savedCaps;
};

TEST_F(TreeBillboardTest, AQuadCarriesItsRootColourAreaAndCorners)
{
    // The first tree has unequal scales, so swapping width and height would show; the second has
    // unit scales and is checked through the indices and bounds.
    Trees().SetTreeInstances({Tree(100, 40, 2, 0.5f), Tree(200, 40)});
    TreeRenderer renderer(Trees(), Vector3f(10, 0, 0));
    ASSERT_TRUE(renderer.GetImposterTexture() != nullptr && renderer.GetImposterTexture()->IsSupported());
    const Rectf area = renderer.GetImposterTexture()->GetAreas().at(0);
    EXPECT_NEAR(area.x, 1.0f / 256.0f, 1e-7f) << "one square picture: 257 texels, a 256-wide texture";

    Mesh* mesh = CreateMesh(kInstantiateOrCreateFromCodeAwakeFromLoad, kMemBaseObject);
    objects.push_back(mesh);
    const int list[] = {0, 1};
    renderer.FillBillboardMesh(*mesh, list, 2, true);
    ASSERT_EQ(mesh->GetVertexCount(), 8u);

    // widthScale 2, heightScale 0.5: H = 3.8, R = 3.8, m = 0.9, bottom 0.55, top 2.45.
    struct Corner
    {
        // The fields follow the vertex layout: u and r are the first UV set, h and y the second.
        float u, r, h, y;
    };
    // Bit 0 of the corner number picks left or right, bit 1 bottom or top. Half the picture width
    // times widthScale is 1.9 * 2 = 3.8; the bottom is (2 - 0.9) * 0.5 = 0.55 and the top (4 +
    // 0.9) * 0.5 = 2.45.
    const Corner corners[4] = {{area.x, -3.8f, -3.8f, 0.55f},
                               {area.x + area.width, -3.8f, 3.8f, 0.55f},
                               {area.x, 3.8f, -3.8f, 2.45f},
                               {area.x + area.width, 3.8f, 3.8f, 2.45f}};
    // The mesh may hold its colours with red and blue exchanged, so the checks below ask the mesh
    // which byte is which.
    const bool swizzled = mesh->GetVertexColorsSwizzled();
    for (int k = 0; k < 4; ++k)
    {
        SCOPED_TRACE(k);
        // All four vertices sit at the tree's root, 10 + 100 = 110 in x; the spread of the quad
        // travels entirely in the UV sets.
        const Vector3f p = mesh->GetVertexBegin()[k];
        EXPECT_TRUE(p.x == 110.0f && p.y == 5.0f && p.z == 40.0f) << "the root, terrain at x = 10";
        const Vector2f uv0 = mesh->GetUvBegin(0)[k], uv1 = mesh->GetUvBegin(1)[k];
        EXPECT_FLOAT_EQ(uv0.x, corners[k].u);
        EXPECT_FLOAT_EQ(uv0.y, corners[k].r);
        EXPECT_FLOAT_EQ(uv1.x, corners[k].h);
        EXPECT_FLOAT_EQ(uv1.y, corners[k].y);
        const ColorRGBA32 c = mesh->GetColorBegin()[k];
        // Colour times light colour: (1, 0.502, 0, 0.502) in bytes.
        EXPECT_EQ(swizzled ? c.b : c.r, 255);
        EXPECT_EQ(c.g, 128);
        EXPECT_EQ(swizzled ? c.r : c.b, 0);
        EXPECT_EQ(c.a, 128);
    }
    // Each quad is the triangles 0, 1, 2 and 2, 1, 3, moved up by 4 for each quad before it.
    EXPECT_EQ(Indices(*mesh), (std::vector<uint32_t>{0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7}));
    // Bounds: the first quad's box spans x 106.2..113.8 and y 6..7 (centre 1.5 above the root),
    // the second (unit scales, H 1.9, centre 3 above its root) reaches x 211.9 and y 9.
    const AABB& bounds = mesh->GetLocalAABB();
    // The vertex positions alone would span only x 110 to 210 at y = 5, so the bounds have to come
    // from the trees' sizes: 110 - 3.8 = 106.2 and 210 + 1.9 = 211.9.
    EXPECT_NEAR(bounds.GetMin().x, 106.2f, 1e-4f);
    EXPECT_NEAR(bounds.GetMax().x, 211.9f, 1e-4f);
    EXPECT_NEAR(bounds.GetMin().y, 6.0f, 1e-4f);
    EXPECT_NEAR(bounds.GetMax().y, 9.0f, 1e-4f);
}

TEST_F(TreeBillboardTest, LeafQuadsComeFarthestFromTheCameraSideFirst)
{
    // The x values are neither rising nor falling in list order, so each of the three orders
    // tested below is distinct.
    Trees().SetTreeInstances({Tree(1200, 0), Tree(400, 0), Tree(800, 0)});
    TreeRenderer renderer(Trees(), Vector3f(0, 0, 0));
    // The leaf is assembled by hand, which lets the sort be tested without a traversal. Quad k
    // owns vertices 4k to 4k + 3, so an index divided by 4 names the tree's place in the list.
    TreeBSPNode leaf(Trees());
    leaf.instances.push_back(0);
    leaf.instances.push_back(1);
    leaf.instances.push_back(2);
    leaf.billboardMesh = CreateMesh(kInstantiateOrCreateFromCodeAwakeFromLoad, kMemBaseObject);
    renderer.FillBillboardMesh(*leaf.billboardMesh, leaf.instances.data(), 3, false);
    // Camera on the +x side (cell 5): smallest x first, so quads 1, 2, 0.
    TreeRenderer::SortLeafQuads(leaf, 5);
    EXPECT_EQ(Indices(*leaf.billboardMesh),
              (std::vector<uint32_t>{4, 5, 6, 6, 5, 7, 8, 9, 10, 10, 9, 11, 0, 1, 2, 2, 1, 3}));
    // On the -x side (cell 3): largest x first.
    TreeRenderer::SortLeafQuads(leaf, 3);
    // Index 0 belongs to the tree at 1200; entry 6 opens the second quad, and its value 8 is quad
    // 2, the tree at 800.
    EXPECT_EQ(Indices(*leaf.billboardMesh)[0], 0u);
    EXPECT_EQ(Indices(*leaf.billboardMesh)[6], 8u);
    // Above the leaf (cell 4): list order.
    TreeRenderer::SortLeafQuads(leaf, 4);
    // The list order returns although the indices were last sorted for cell 3, so the result does
    // not depend on the previous sort.
    EXPECT_EQ(Indices(*leaf.billboardMesh),
              (std::vector<uint32_t>{0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7, 8, 9, 10, 10, 9, 11}));
}

TEST_F(TreeBillboardTest, ALeafMeshLivesWhileTheLeafIsSeenInConsecutiveFrames)
{
    Trees().SetTreeInstances({Tree(1000, 0), Tree(1001, 0), Tree(1002, 0)});
    TreeRenderer renderer(Trees(), Vector3f(0, 0, 0));
    // The rest of the test treats the root as the leaf, which holds only while these three close
    // trees are not split.
    ASSERT_TRUE(renderer.GetPartition() != nullptr && renderer.GetPartition()->IsLeaf());
    const TreeBSPNode& leaf = *renderer.GetPartition();
    Plane planes[6];
    OpenPlanes(planes);
    // The trees stand about 1000 away, beyond the 50 and within the 2000, so the leaf can be drawn
    // as one billboard mesh.
    const TreeDistances distances = TreeRenderer::ComputeDistances(2000, 50, 5, true);

    renderer.Traverse(planes, Vector3f(0, 0, 0), distances);
    ASSERT_EQ(renderer.GetVisibleLeaves().size(), 1u);
    ASSERT_NE(leaf.billboardMesh, nullptr);
    EXPECT_EQ(leaf.billboardMesh->GetVertexCount(), 12u);
    EXPECT_EQ(leaf.meshState, 1);
    EXPECT_EQ(leaf.sortedCell, 3) << "camera on the -x side, within the leaf's z extent";
    // A leaf drawn as a whole does not list its trees singly as well; otherwise they would be
    // drawn twice.
    EXPECT_TRUE(renderer.GetNearInstances().empty() && renderer.GetFarInstances().empty());
    // The ID is kept instead of the pointer because the mesh is destroyed later, and an ID can
    // still be looked up then.
    const int32_t firstMesh = leaf.billboardMesh->GetInstanceID();

    renderer.Traverse(planes, Vector3f(0, 0, 0), distances);
    EXPECT_EQ(leaf.billboardMesh->GetInstanceID(), firstMesh) << "seen again: the mesh is kept";

    // Out of view for one frame: the mesh goes.
    planes[0] = Plane(Vector3f(-1, 0, 0), 60.0f);
    // The changed plane evaluates to 60 - x, which is about -940 at the trees, so the leaf falls
    // outside.
    renderer.Traverse(planes, Vector3f(0, 0, 0), distances);
    EXPECT_TRUE(renderer.GetVisibleLeaves().empty());
    EXPECT_EQ(leaf.billboardMesh, nullptr);
    EXPECT_EQ(leaf.meshState, 0);
    // The mesh object itself is gone, not just the leaf's pointer to it.
    EXPECT_EQ(Object::IDToPointer(firstMesh), nullptr);

    // Seen from the +x side: a new mesh with a fresh order.
    OpenPlanes(planes);
    renderer.Traverse(planes, Vector3f(3000, 0, 0), distances);
    ASSERT_NE(leaf.billboardMesh, nullptr);
    EXPECT_EQ(leaf.sortedCell, 5);
    // From the -x side tree 2 would come first and this index would be 8, so a 0 shows that the
    // order was worked out again.
    EXPECT_EQ(Indices(*leaf.billboardMesh)[0], 0u) << "the smallest x first";
    renderer.DestroyBillboardMeshes();
    EXPECT_EQ(leaf.billboardMesh, nullptr);
    EXPECT_TRUE(renderer.GetVisibleLeaves().empty());
}

TEST_F(TreeBillboardTest, MoreQuadsThanSixteenBitIndicesReachAreDrawnInSeveralMeshes)
{
    // 20000 trees on one point stay one leaf: its quads fill one mesh of 16384 and a second.
    Trees().SetTreeInstances(std::vector<TreeInstance>(20000, Tree(1000, 0)));
    // Identical positions give a split nothing to separate, so even 20000 trees remain in the root
    // leaf.
    TreeRenderer renderer(Trees(), Vector3f(0, 0, 0));
    ASSERT_TRUE(renderer.GetPartition() != nullptr && renderer.GetPartition()->IsLeaf());
    Plane planes[6];
    OpenPlanes(planes);
    renderer.Traverse(planes, Vector3f(0, 0, 0), TreeRenderer::ComputeDistances(2000, 50, 5, true));
    const TreeBSPNode& leaf = *renderer.GetPartition();
    ASSERT_NE(leaf.billboardMesh, nullptr);
    // The leaf's first mesh stays in billboardMesh and the overflow goes to billboardParts;
    // drawing only the former would lose 20000 - 16384 = 3616 trees.
    ASSERT_EQ(leaf.billboardParts.size(), 1u);
    EXPECT_EQ(leaf.billboardMesh->GetVertexCount(), 65536u);
    EXPECT_EQ(leaf.billboardParts[0]->GetVertexCount(), 4u * 3616u);

    // The far trees of one frame likewise, with their quads in list order in each mesh.
    std::vector<int> far(20000);
    for (int i = 0; i < 20000; ++i)
        far[size_t(i)] = i;
    // The return value is the number of meshes filled for this call.
    ASSERT_EQ(renderer.FillFarBillboardMeshes(far.data(), far.size()), 2);
    const std::vector<Mesh*>& meshes = renderer.GetFarBillboardMeshes();
    EXPECT_EQ(meshes[0]->GetVertexCount(), 65536u);
    EXPECT_EQ(meshes[1]->GetVertexCount(), 4u * 3616u);
    const std::vector<uint32_t> second = Indices(*meshes[1]);
    ASSERT_EQ(second.size(), 6u * 3616u);
    // Indices start again at 0 in each mesh, so the largest is 14463; counting on from the first
    // mesh would pass 65535.
    EXPECT_EQ(*std::max_element(second.begin(), second.end()), 4u * 3616u - 1u);
    const std::vector<uint32_t> first = Indices(*meshes[0]);
    // 16384 quads use 65536 vertices, and the last one is exactly the highest that a 16-bit index
    // can name.
    EXPECT_EQ(*std::max_element(first.begin(), first.end()), 65535u);
    // A smaller frame reuses the first mesh only.
    EXPECT_EQ(renderer.FillFarBillboardMeshes(far.data(), 10), 1);
    // Ten trees need 40 vertices. The list was sized by the larger frame, so the returned count,
    // not the list's length, says what belongs to this frame.
    EXPECT_EQ(meshes[0]->GetVertexCount(), 40u);
}
TEST_F(TreeBillboardTest, TheBillboardShaderGetsTheImposterCameraTheViewAndTheFactors)
{
    Trees().SetTreeInstances({Tree(1000, 0)});
    TreeRenderer renderer(Trees(), Vector3f(0, 0, 0));
    Zelva::GameObject& view = CreateGameObjectWithHideFlags("view", true, 0, "Transform", "Camera", nullptr);
    Camera* camera = view.QueryComponent<Camera>();
    Transform* transform = view.QueryComponentTransform();
    ASSERT_TRUE(camera != nullptr && transform != nullptr);
    transform->SetPosition(Vector3f(1, 2, 3));
    // A pitch of 65 with a yaw of 90 makes the expected axes easy to tell apart and gives both
    // angle-dependent factors a value other than 0 or 1.
    transform->SetLocalEulerAngles(Vector3f(65, 90, 0));
    renderer.GetImposterTexture()->UpdateImposters(*camera);
    renderer.SetBillboardCameraProperties(*camera, 400.0f);

    const MaterialPropertyBlock& block = renderer.GetBillboardProperties();
    ASSERT_EQ(block.GetPropertyCount(), 5u);
    const auto vector = [&](const char* name)
    {
        // A property that was not set yields -9 in each component, a value no check expects, so
        // the test fails with a message and does not read through null.
        const float* v = block.FindVector(ShaderLab::FastPropertyName(name));
        return v != nullptr ? Vector4f(v[0], v[1], v[2], v[3]) : Vector4f(-9, -9, -9, -9);
    };
    // Turned 90 degrees about y: the imposter camera's right is -z and its front +x (tilted
    // down by the 65 degree pitch).
    const Vector4f right = vector("_TreeBillboardCameraRight");
    // The fourth components of up and position carry extra factors, while that of right stays 0.
    EXPECT_NEAR(right.z, -1.0f, 1e-5f);
    EXPECT_EQ(right.w, 0.0f);
    const Vector4f up = vector("_TreeBillboardCameraUp");
    EXPECT_NEAR(up.w, 0.5f, 1e-4f) << "the offset factor of 65 degrees";
    const Vector4f front = vector("_TreeBillboardCameraFront");
    // The front is (cos 65, -sin 65, 0), about (0.423, -0.906, 0).
    EXPECT_NEAR(front.x, std::cos(65.0f * 3.1415927f / 180.0f), 1e-4f);
    EXPECT_NEAR(front.y, -std::sin(65.0f * 3.1415927f / 180.0f), 1e-4f);
    const Vector4f position = vector("_TreeBillboardCameraPos");
    EXPECT_TRUE(position.x == 1 && position.y == 2 && position.z == 3);
    // 1 - cos 65 is about 0.577.
    EXPECT_NEAR(position.w, 1.0f - std::cos(65.0f * 3.1415927f / 180.0f), 1e-4f) << "the angle factor";
    EXPECT_EQ(vector("_TreeBillboardDistances").x, 400.0f);
    // The view was created outside the fixture's helpers, so the test destroys it itself.
    Zelva::DestroyObjectHighLevel(&view);
}
} // namespace
