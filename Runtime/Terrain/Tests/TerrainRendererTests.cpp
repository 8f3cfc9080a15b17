// The patch quadtree: the 16 edge-mask triangle lists, level-of-detail selection, stitching
// across a terrain border, and the node renderers queued on a camera.

#include "Runtime/Rendering/IntermediateRenderers.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/Tests/ByteBufferTestDevice.h"
#include "Runtime/Terrain/QuadTreeNodeRenderer.h"
#include "Runtime/Terrain/Tests/TerrainTestSupport.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

namespace
{
// The patch triangle lists are checked purely as geometry: each index becomes a point on a 17 x 17
// vertex grid, and the triangles must face up and cover the patch without gaps or overlaps. The
// other tests use a fixture that makes bumpy terrain data and renderers, runs ComputeLOD with
// chosen inputs and reads the state of the quadtree nodes. ComputeLOD comes first in each of them,
// because neighbour enforcement and Render work on the nodes it selected. The last test puts its
// own graphics device in place to count buffer uploads, and restores the previous one after
// everything drawn with it is gone.
struct Point
{
    double s, t;
};

Point VertexPoint(uint32_t index)
{
    // An index is s * 17 + t, so index 20 is the vertex s = 1, t = 3.
    return Point{double(index / 17), double(index % 17)};
}

// Twice the signed area with x = s and z = t, positive when the normal points to +y.
double Cross(Point a, Point b, Point c)
{
    // For a = (0, 0), b = (0, 1), c = (1, 0) this gives 1 * 1 - 0 * 0 = 1, facing up; with b and c
    // swapped it gives -1.
    return (b.t - a.t) * (c.s - a.s) - (b.s - a.s) * (c.t - a.t);
}

// A set bit in the mask means that edge is at full resolution, and a clear bit that it is stitched
// to a coarser neighbour. The index type is a parameter so that the built list and the stored list
// can go through the same checks.
template <class Index> void CheckPatchTriangles(const std::vector<Index>& list, int mask, const char* what)
{
    SCOPED_TRACE(what);
    int stitched = 0;
    for (int d = 0; d < 4; ++d)
        stitched += (mask & (1 << d)) == 0;
    // This one is an assertion because the loops below read three indices at a time.
    ASSERT_EQ(list.size() % 3, 0u);
    // A full patch has 16 * 16 * 2 = 512 triangles. A stitched edge has 8 segments in place of 16
    // and so loses 8 triangles; with all four stitched, 480 remain.
    EXPECT_EQ(list.size() / 3, size_t(512 - 8 * stitched));
    for (size_t i = 0; i < list.size(); i += 3)
        EXPECT_GT(Cross(VertexPoint(list[i]), VertexPoint(list[i + 1]), VertexPoint(list[i + 2])), 0.0)
            << "triangle " << i / 3 << " faces down or is degenerate";
    // Every probe point (never on an edge) lies in exactly one triangle.
    int holes = 0, overlaps = 0;
    // Six steps per grid cell in each direction give 36 probes per cell. They run from about 0.05
    // to 15.93, so all of them lie inside the patch.
    for (int a = 0; a < 96; ++a)
        for (int b = 0; b < 96; ++b)
        {
            const Point p{(a + 0.31) / 6.0, (b + 0.57) / 6.0};
            int inside = 0;
            for (size_t i = 0; i < list.size(); i += 3)
            {
                const Point v0 = VertexPoint(list[i]), v1 = VertexPoint(list[i + 1]),
                            v2 = VertexPoint(list[i + 2]);
                // The three tests share the winding checked above, so a triangle that faces down
                // would contain no point and show up as a hole.
                if (Cross(v0, v1, p) > 0 && Cross(v1, v2, p) > 0 && Cross(v2, v0, p) > 0)
                    ++inside;
            }
            holes += inside == 0;
            overlaps += inside > 1;
        }
    EXPECT_EQ(holes, 0);
    EXPECT_EQ(overlaps, 0);
    // A stitched edge uses only its even vertices.
    for (uint32_t index : list)
    {
        const int s = int(index / 17), t = int(index % 17);
        // The order matches the mask bits: bit 0 is s = 0, bit 1 is s = 16, bit 2 is t = 16 and
        // bit 3 is t = 0.
        const bool onEdge[4] = {s == 0, s == 16, t == 16, t == 0};
        // The coordinate that runs along each edge. A corner lies on two edges, but there it is 0
        // or 16, so corners pass on both.
        const int along[4] = {t, t, s, s};
        for (int d = 0; d < 4; ++d)
            if ((mask & (1 << d)) == 0 && onEdge[d])
                EXPECT_EQ(along[d] % 2, 0) << "odd vertex " << s << "," << t << " on stitched edge " << d;
    }
}

TEST(TerrainPatchTriangles, EveryMaskCoversThePatchOnceFacingUp)
{
    for (int mask = 0; mask < 16; ++mask)
    {
        SCOPED_TRACE(mask);
        std::vector<uint32_t> triangles;
        TerrainRenderer::BuildPatchTriangles(mask, triangles);
        CheckPatchTriangles(triangles, mask, "built list");
        // The stored list may order its triangles differently from the built one, so it is judged
        // by the same geometry and not compared index by index.
        CheckPatchTriangles(TerrainRenderer::GetPatchIndexList(mask), mask, "after the strip round trip");
    }
}

class TerrainRendererTest : public ::testing::Test
{
protected:
    void SetUp() override { terraintest::EnsureTerrain(); }
    void TearDown() override
    {
        // The renderers refer to the terrain data, so they go before the data is destroyed.
        renderers.clear();
        for (Object* object : objects)
            Object::DestroySingleObject(object);
    }
    // A bumpy 65 x 65 grid (levels 0-2) whose coarse patches all have errors.
    TerrainData* Bumpy()
    {
        TerrainData* data = terraintest::NewTerrainData(65, Vector3f(64, 20, 64));
        // The heights stay between 0.25 and 0.75 of the full height, which is 5 to 15 units here.
        // Rows run along j, with i as the column.
        std::vector<float> heights(65 * 65);
        for (int i = 0; i < 65; ++i)
            for (int j = 0; j < 65; ++j)
                heights[size_t(j) * 65 + i] =
                    0.5f + 0.25f * std::sin(float(i) * 1.3f) * std::cos(float(j) * 0.7f);
        data->GetHeightmap().SetHeights(0, 0, 65, 65, heights.data(), false);
        objects.push_back(data);
        return data;
    }
    TerrainRenderer& Renderer(TerrainData* data, const Vector3f& position)
    {
        // Each renderer has its own allocation, so the returned reference stays valid when the
        // vector grows for a second one.
        renderers.push_back(std::make_unique<TerrainRenderer>(0, PPtr<TerrainData>(data), position));
        return *renderers.back();
    }
    static TerrainLODInputs Inputs(const Vector3f& camera, int maximumLOD, float pixelError = 5.0f,
                                   float basemapDistance = 1000.0f)
    {
        TerrainLODInputs inputs;
        inputs.cameraPosition = camera;
        inputs.fieldOfView = 60.0f;
        inputs.nearClip = 0.3f;
        inputs.pixelHeight = 600.0f;
        inputs.maximumLOD = maximumLOD;
        inputs.pixelError = pixelError;
        inputs.basemapDistance = basemapDistance;
        return inputs;
    }
    // "level:count" of the drawn nodes, finest level first.
    static std::vector<int> DrawnPerLevel(const TerrainRenderer& r)
    {
        // The slot is the node's level, with 0 the finest. A 65 x 65 grid has 16, 4 and 1 nodes on
        // levels 0, 1 and 2, so {16, 0, 0} is a terrain drawn wholly at full resolution.
        std::vector<int> counts(size_t(r.GetLevels() + 1), 0);
        for (const QuadTreeNode& node : r.GetNodes())
            if (node.state == QuadTreeNode::kDrawn)
                ++counts[size_t(node.level)];
        return counts;
    }
    std::vector<Object*> objects;
    std::vector<std::unique_ptr<TerrainRenderer>> renderers;
};

TEST_F(TerrainRendererTest, TheMaximumLODBoundsTheRefinement)
{
    TerrainData* data = Bumpy();
    TerrainRenderer& r = Renderer(data, Vector3f(0, 0, 0));
    // The expected counts in the table hold only for three levels, so the test stops here if there
    // are more or fewer.
    ASSERT_EQ(r.GetLevels(), 2);
    // A camera inside the terrain with a tiny pixel error refines everything it may.
    struct Case
    {
        const char* name;
        int maximumLOD;
        std::vector<int> drawn;
    } cases[] = {
        {"full resolution", 0, {16, 0, 0}},
        {"-1 acts as 0", -1, {16, 0, 0}},
        {"level 1 at the finest", 1, {0, 4, 0}},
        {"above the level count only the root", 7, {0, 0, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // One renderer serves all the cases, so each call must choose its nodes afresh and keep
        // nothing from the case before.
        r.ComputeLOD(Inputs(Vector3f(10, 10, 10), c.maximumLOD, 0.0001f));
        EXPECT_EQ(DrawnPerLevel(r), c.drawn);
    }
    // Far away the root's projected error is below the pixel error.
    r.ComputeLOD(Inputs(Vector3f(100000, 0, 0), 0));
    EXPECT_EQ(DrawnPerLevel(r), (std::vector<int>{0, 0, 1}));
    // A camera inside a patch refines that patch down to the finest level whatever the error.
    r.ComputeLOD(Inputs(Vector3f(8, 10, 8), 0, 1e9f));
    // The finest node at column 0, row 0 covers 0 to 16 on both axes and contains the camera at
    // (8, 10, 8). By its error alone, the huge limit would have let the root be drawn.
    const QuadTreeNode* corner = r.FindNode(0, 0, 0);
    EXPECT_EQ(corner->state, QuadTreeNode::kDrawn);
}

TEST_F(TerrainRendererTest, TheBasemapDistanceChoosesTheMaterials)
{
    TerrainData* data = Bumpy();
    TerrainRenderer& r = Renderer(data, Vector3f(0, 0, 0));
    // These are the two extremes: with 0 no drawn patch may be near, and with FLT_MAX every drawn
    // patch must be.
    for (float distance : {0.0f, FLT_MAX})
    {
        r.ComputeLOD(Inputs(Vector3f(10, 10, 10), 0, 0.0001f, distance));
        for (const QuadTreeNode& node : r.GetNodes())
            if (node.state == QuadTreeNode::kDrawn)
                EXPECT_EQ((node.flags & QuadTreeNode::kNear) != 0, distance > 0.0f) << distance;
    }
}

TEST_F(TerrainRendererTest, NeighboursAtLevelsZeroAndTwoEndOneLevelApart)
{
    TerrainData* leftData = Bumpy();
    TerrainData* rightData = Bumpy();
    TerrainRenderer& left = Renderer(leftData, Vector3f(0, 0, 0));
    TerrainRenderer& right = Renderer(rightData, Vector3f(64, 0, 0));
    left.ComputeLOD(Inputs(Vector3f(10, 10, 10), 0, 0.0001f));
    // A maximum LOD of 2 leaves the right terrain with its root only, two levels coarser than the
    // left one along the shared border at x = 64.
    right.ComputeLOD(Inputs(Vector3f(10, 10, 10), 2));
    ASSERT_EQ(DrawnPerLevel(left), (std::vector<int>{16, 0, 0}));
    ASSERT_EQ(DrawnPerLevel(right), (std::vector<int>{0, 0, 1}));
    // Without neighbours every outer edge is full resolution.
    EXPECT_EQ(left.CalculateEdgeMask(*left.FindNode(3, 1, 0)), 15);

    // The link is set on both renderers, since the finer side needs it to stitch and the coarser
    // side to split.
    left.SetNeighbors(nullptr, nullptr, &right, nullptr);
    right.SetNeighbors(&left, nullptr, nullptr, nullptr);
    left.EnforceNeighbourLevels();
    right.EnforceNeighbourLevels();
    EXPECT_EQ(DrawnPerLevel(left), (std::vector<int>{16, 0, 0}));
    // Splitting the root gives four nodes of level 1, which is one level from the left terrain's
    // level 0 and is close enough to stitch.
    EXPECT_EQ(DrawnPerLevel(right), (std::vector<int>{0, 4, 0})) << "the root was split once";
    // The finer side stitches its +x edge; the coarser side's edge toward it stays full.
    EXPECT_EQ(left.CalculateEdgeMask(*left.FindNode(3, 1, 0)), 15 & ~2);
    // Column 2 is one in from the border. Its +x neighbour is a level 0 node of the same terrain,
    // so nothing is stitched.
    EXPECT_EQ(left.CalculateEdgeMask(*left.FindNode(2, 1, 0)), 15);
    EXPECT_EQ(right.CalculateEdgeMask(*right.FindNode(0, 0, 1)), 15);
}

TEST_F(TerrainRendererTest, RenderQueuesOneNodeRendererPerDrawnNodeAndMaterial)
{
    TerrainData* data = Bumpy();
    Zelva::GameObject* owner = nullptr;
    Camera* camera = camtest::NewSceneCamera(owner);
    TerrainRenderer& r = Renderer(data, Vector3f(5, 0, 0));
    // Level 1 is the finest allowed here, and the distance of 30 is meant to leave some patches
    // near and others beyond it.
    r.ComputeLOD(Inputs(Vector3f(10, 10, 10), 1, 0.0001f, 30.0f));
    int near = 0, far = 0;
    for (const QuadTreeNode& node : r.GetNodes())
        if (node.state == QuadTreeNode::kDrawn)
            ((node.flags & QuadTreeNode::kNear) != 0 ? near : far)++;
    // Both kinds must occur, or the count below would not cover both the splat passes and the base
    // map.
    ASSERT_GT(near, 0);
    ASSERT_GT(far, 0);
    // Two splat passes (null materials still queue a renderer) and the base map.
    dynamic_array<Zelva::Material*> splats;
    splats.push_back(nullptr);
    splats.push_back(nullptr);
    r.Render(camera, 3, true, 1, nullptr, splats, nullptr);
    IntermediateRenderers& queue = camera->GetIntermediateRenderers();
    // A near node queues one renderer for each of the two splat passes and a far node queues one
    // for the base map. One near and three far nodes would give 2 * 1 + 3 = 5.
    ASSERT_EQ(queue.GetRendererCount(), 2 * near + far);
    const auto* first = static_cast<QuadTreeNodeRenderer*>(queue.GetSceneNodes()[0].renderer);
    EXPECT_EQ(first->GetTerrainRenderer(), &r);
    EXPECT_EQ(first->GetLayer(), 3);
    EXPECT_EQ(first->GetShadowCastingMode(), kShadowCastingTwoSided);
    // The bounds are the patch's moved by the terrain position.
    const QuadTreeNode* node = first->GetQuadTreeNode();
    EXPECT_FLOAT_EQ(queue.GetBounds()[0].GetCenter().x, node->localBounds.GetCenter().x + 5.0f);
    // Rebuilding the nodes detaches what is still queued; it then draws nothing.
    r.Reload();
    EXPECT_EQ(first->GetQuadTreeNode(), nullptr);
    // The queued renderer read above belongs to this queue and must not be used after this. The
    // camera's object is unknown to the fixture, so the test destroys it itself.
    camera->ClearIntermediateRenderers();
    gotest::DestroyWithComponents(owner);
}
// A device whose buffers lose their contents in its lost-device reset, counting uploads.
class LosingDevice : public gfxtest::ByteBufferDevice<NullGfxDevice>
{
public:
    // Adds a lost flag to a byte buffer. A device reset sets it, and only an upload through the
    // device clears it.
    template <class Base> class Losing : public Base
    {
    public:
        bool lost = false;
        void ResetForLostDevice() override { lost = true; }
        bool IsContentsLost() const override { return lost; }
    };
    IndexBuffer* CreateIndexBuffer() override
    {
        auto* buffer = new Losing<gfxtest::BytesIndexBuffer>();
        // Registration is what lets the device's reset calls reach the buffer.
        RegisterIndexBuffer(buffer);
        return buffer;
    }
    VertexBuffer* CreateVertexBuffer() override
    {
        auto* buffer = new Losing<gfxtest::BytesVertexBuffer>();
        RegisterVertexBuffer(buffer);
        // Counting the buffers made lets the test tell a reused buffer from a new one.
        ++vertexBuffersMade;
        return buffer;
    }
    void UpdateVertexBuffer(VertexBuffer* buffer, GfxBufferMode mode, GfxBufferMode secondMode, int size,
                            const void* data, uint32_t flags) override
    {
        ByteBufferDevice::UpdateVertexBuffer(buffer, mode, secondMode, size, data, flags);
        // The cast holds because every vertex buffer of this device comes from CreateVertexBuffer
        // above.
        static_cast<Losing<gfxtest::BytesVertexBuffer>*>(buffer)->lost = false;
        ++vertexUploads;
    }
    void UpdateIndexBuffer(IndexBuffer* buffer, GfxBufferMode mode, GfxBufferMode secondMode, int size,
                           const void* data, uint32_t flags) override
    {
        ByteBufferDevice::UpdateIndexBuffer(buffer, mode, secondMode, size, data, flags);
        static_cast<Losing<gfxtest::BytesIndexBuffer>*>(buffer)->lost = false;
        ++indexUploads;
    }
    int vertexBuffersMade = 0;
    int vertexUploads = 0;
    int indexUploads = 0;
};

TEST_F(TerrainRendererTest, PatchBuffersLostWithTheDeviceAreFilledAgainBeforeTheNextDraw)
{
    LosingDevice device;
    // The device is swapped in before the terrain and the camera exist, so every buffer they use
    // is made by it.
    GfxDevice* previous = SetGfxDevice(&device);
    TerrainData* data = Bumpy();
    Zelva::GameObject* owner = nullptr;
    Camera* camera = camtest::NewSceneCamera(owner);
    TerrainRenderer& r = Renderer(data, Vector3f(0, 0, 0));
    r.ComputeLOD(Inputs(Vector3f(10, 10, 10), 0, 5.0f, 1000.0f));
    dynamic_array<Zelva::Material*> splats;
    splats.push_back(nullptr);
    r.Render(camera, 0, true, 1, nullptr, splats, nullptr);
    IntermediateRenderers& queue = camera->GetIntermediateRenderers();
    ASSERT_GT(queue.GetRendererCount(), 0u);
    auto* first = static_cast<QuadTreeNodeRenderer*>(queue.GetSceneNodes()[0].renderer);
    // The reference stays good through the test because the nodes are not rebuilt while it is in
    // use.
    const QuadTreeNode& node = *first->GetQuadTreeNode();
    first->Render(0, ChannelAssigns());
    ASSERT_NE(node.vertexBuffer, nullptr);
    ASSERT_NE(node.indexBuffer, nullptr);
    // The first draw fills one vertex buffer and one index buffer, and the counts below build on
    // that.
    EXPECT_EQ(device.vertexUploads, 1);
    EXPECT_EQ(device.indexUploads, 1);
    // Drawn again with its buffers intact: nothing is uploaded.
    first->Render(0, ChannelAssigns());
    EXPECT_EQ(device.vertexUploads, 1);
    EXPECT_EQ(device.indexUploads, 1);

    struct Case
    {
        const char* name;
        // The reset to run, as a member function pointer, so that both cases share the same loop
        // body.
        void (GfxDevice::*reset)();
        int vertexUploads, indexUploads; // added by the next draw
    } cases[] = {
        // The patch vertices are uploaded as dynamic data; the index lists as static.
        {"the dynamic buffers unloaded", &GfxDevice::UnloadAllBuffers, 1, 0},
        {"every buffer reloaded", &GfxDevice::ReloadAllBuffers, 1, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The device's counters keep running across the cases, so each case measures the
        // difference from here.
        const int vertexBefore = device.vertexUploads, indexBefore = device.indexUploads;
        (device.*c.reset)();
        EXPECT_TRUE(node.vertexBuffer->NeedsRefill());
        first->Render(0, ChannelAssigns());
        EXPECT_EQ(device.vertexUploads - vertexBefore, c.vertexUploads);
        EXPECT_EQ(device.indexUploads - indexBefore, c.indexUploads);
        ASSERT_NE(node.vertexBuffer, nullptr);
        EXPECT_FALSE(node.vertexBuffer->NeedsRefill());
        EXPECT_FALSE(node.indexBuffer->IsContentsLost());
        // The lost buffer went back to the free list and was taken again: none was made.
        EXPECT_EQ(device.vertexBuffersMade, 1);
        // A patch has 17 * 17 = 289 vertices of 32 bytes each, so the refill must write the whole
        // buffer.
        EXPECT_EQ(static_cast<gfxtest::BytesVertexBuffer*>(node.vertexBuffer)->bytes.size(), 289u * 32u);
    }
    camera->ClearIntermediateRenderers();
    // The renderers are dropped here and not in TearDown, because their buffers come from the
    // local device, which ends with this function. The previous device returns only after that.
    renderers.clear();
    gotest::DestroyWithComponents(owner);
    SetGfxDevice(previous);
}
} // namespace
